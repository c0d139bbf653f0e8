// The download window's lists: the TOP60 rankings and the category rankings.
#include "download/tform3.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>

#include "download/anti_freeze.h"

namespace txt {

void TForm3::ListInto(DownloadList* list, Listing listing, const Text& page)
{
    ListNovels(
        listing, page, SiteBase, [this](const std::string& address) { return FetchPageAntiFrozen(*idhtp2, address); },
        [list](const Text& entry) {
            list->AddEntry(entry);
            // Each entry appears as soon as it is read. Because processEvents also handles input,
            // RankTop60 and btn7Click disable the buttons beforehand.
            QCoreApplication::processEvents();
        });
}

// --- Rankings ---

void TForm3::RankTop60(QPushButton* button, Listing listing, const QString& caption, const QString& doneCaption)
{
    // idhtp1 carries one exchange at a time: while a download holds it, a list command is refused.
    if (idhtp1->Busy()) return;
    // The list is cleared first, so after a failure it keeps only the entries added before the
    // error.
    lst1->clear();
    grp1->setTitle(QStringLiteral("正在更新，请稍候..."));
    button->setText(QStringLiteral("正在更新..."));
    SetBusy(true);
    try {
        // All four TOP60 listings cut their items from this same page, each between its own
        // headings.
        const Text page = FetchPageAntiFrozen(*idhtp1, SiteBase + "top.aspx");
        ListInto(lst1, listing, page);
        button->setText(caption);
        grp1->setTitle(doneCaption);
    } catch (...) {
        ErrorBox(QStringLiteral("更新热门小说失败！"));
    }
    SetBusy(false);
}

void TForm3::btn4Click()
{
    RankTop60(btn4, Listing::Newest, QStringLiteral("最新TOP60"), QStringLiteral("最新TOP60更新完成"));
}
void TForm3::btn1Click()
{
    RankTop60(btn1, Listing::Today, QStringLiteral("今日TOP60"), QStringLiteral("今日TOP60更新完成"));
}
void TForm3::btn5Click()
{
    RankTop60(btn5, Listing::Week, QStringLiteral("本周TOP60"), QStringLiteral("本周TOP60更新完成"));
}
void TForm3::btn6Click()
{
    RankTop60(btn6, Listing::Total, QStringLiteral("总榜TOP60"), QStringLiteral("总榜TOP60更新完成"));
}

// A popup entry is its button's click; while the buttons are disabled it does nothing.
void TForm3::OP601Click()
{
    if (btn4->isEnabled()) btn4Click();
}
void TForm3::OP60T1Click()
{
    if (btn1->isEnabled()) btn1Click();
}
void TForm3::OP60W1Click()
{
    if (btn5->isEnabled()) btn5Click();
}
void TForm3::OP60O1Click()
{
    if (btn6->isEnabled()) btn6Click();
}

void TForm3::btn7Click()
{
    if (idhtp1->Busy()) return;
    const QString name = cbb2->currentText();
    lst1->clear();
    grp1->setTitle(QStringLiteral("正在更新“") + name + QStringLiteral("”,请稍候..."));
    btn7->setText(QStringLiteral("更新\"") + name + QStringLiteral("\""));
    SetBusy(true);
    try {
        // CategoryUrl follows cbb2 through cbb2Change, so it matches the name shown in the titles.
        const Text page = FetchPageAntiFrozen(*idhtp1, CategoryUrl);
        ListInto(lst1, Listing::Category, page);
        btn7->setText(QStringLiteral("更新排行榜"));
        grp1->setTitle(QStringLiteral("“") + name + QStringLiteral("”更新完成"));
    } catch (...) {
        ErrorBox(QStringLiteral("更新排行榜失败！"));
    }
    SetBusy(false);
}

}  // namespace txt
