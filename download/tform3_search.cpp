// The download window's search of the novel site.
#include "download/tform3.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "download/anti_freeze.h"
#include "platform/qtext.h"

namespace txt {

// --- Search ---

void TForm3::btn2Click()
{
    if (idhtp1->Busy()) return;
    SetBusy(true);
    try {
        const Text keyword = TrimBlanks(FromQ(edt1->text()));
        if (keyword.empty()) {
            PlainBox(QStringLiteral("请输入搜索内容"));
        } else {
            const Text address = SearchAddress(SiteBase, keyword, FromQ(cbb1->currentText()));
            const Text firstPage = FetchPageAntiFrozen(*idhtp1, address);
            const PageCount pages = SearchPageCount(firstPage);
            btn2->setText(QStringLiteral("正在搜索..."));
            lst2->clear();
            if (pages.count < 2) {
                ListInto(lst2, Listing::Search, firstPage);
                stat1->SetPanelText(0, WaitingForDownload());
                btn2->setText(QStringLiteral("搜索"));
            } else {
                for (std::int32_t n = 1; n <= pages.count; ++n) {
                    stat1->SetPanelText(0, QStringLiteral("搜索 ") + edt1->text() + QStringLiteral(" 共找到 ") +
                                               ToQ(pages.text) + QStringLiteral(" 页,当前第 ") + ToQ(IntegerToText(n)) +
                                               QStringLiteral(" 页."));
                    const Text page = FetchPageAntiFrozen(*idhtp1, address + "&page=" + IntegerToText(n));
                    ListInto(lst2, Listing::Search, page);
                    stat1->SetPanelText(0, WaitingForDownload());
                    btn2->setText(QStringLiteral("搜索"));
                }
            }
        }
    } catch (...) {
        ErrorBox(QStringLiteral("发生错误，搜索的小说没有找到或您没有连接到网络！"));
    }
    SetBusy(false);
}

}  // namespace txt
