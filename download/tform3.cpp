#include "download/tform3.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <cstdio>

#include "app/tform1.h"
#include "download/anti_freeze.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "platform/qtext.h"

namespace txt {

namespace {

constexpr int kClientWidth = 639;
constexpr int kClientHeight = 493;
constexpr int kItemHeight = 12;

const QString kWaitingForDownload = QStringLiteral("等待下载");

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(x, y, w, h);
    button->setAutoDefault(true);  // a button with the focus takes Enter itself
    return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int x, int y)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(x, y);
    label->adjustSize();
    return label;
}

}  // namespace

// --- DownloadList ---

DownloadList::DownloadList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setMouseTracking(false);
}

void DownloadList::AddEntry(const Text& entry)
{
    auto* item = new QListWidgetItem(ToQ(entry));
    item->setData(Qt::UserRole, QByteArray(entry.data(), static_cast<qsizetype>(entry.size())));
    item->setSizeHint(QSize(0, kItemHeight));
    addItem(item);
}

Text DownloadList::EntryAt(int row) const
{
    const QListWidgetItem* it = item(row);
    if (!it) return {};
    return it->data(Qt::UserRole).toByteArray().toStdString();
}

bool DownloadList::HasChosenLine() const
{
    const QListWidgetItem* it = currentItem();
    return it && it->isSelected();
}

Text DownloadList::ChosenEntry() const
{
    if (!HasChosenLine()) throw Error("List index out of bounds (-1)");
    return EntryAt(currentRow());
}

bool DownloadList::ShowPlainToolTip(QEvent* event)
{
    if (event->type() != QEvent::ToolTip || toolTip().isEmpty()) return false;
    // The hint holds a line from the site: shown as plain text, whatever markup it holds.
    QToolTip::showText(
        static_cast<QHelpEvent*>(event)->globalPos(),
        QStringLiteral("<p style='white-space:pre'>") + toolTip().toHtmlEscaped() + QStringLiteral("</p>"), this);
    return true;
}

bool DownloadList::event(QEvent* event)
{
    return ShowPlainToolTip(event) || QListWidget::event(event);
}

bool DownloadList::viewportEvent(QEvent* event)
{
    return ShowPlainToolTip(event) || QListWidget::viewportEvent(event);
}

void DownloadList::mousePressEvent(QMouseEvent* event)
{
    // The right button opens the menu and leaves the chosen line alone, as a list box does.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

void DownloadList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        event->accept();
    else
        QListWidget::mouseReleaseEvent(event);
    emit mouseUp();
}

void DownloadList::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

// --- SinglePanelStatusBar ---

SinglePanelStatusBar::SinglePanelStatusBar(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    panel_ = new QLabel(this);
    panel_->setObjectName(QStringLiteral("panel0"));
    panel_->setFrameShape(QFrame::StyledPanel);
    panel_->setFrameShadow(QFrame::Sunken);
    panel_->setTextFormat(Qt::PlainText);
    panel_->setMinimumWidth(0);
    layout->addWidget(panel_, 1);
}

QString SinglePanelStatusBar::PanelText(int index) const
{
    return index == 0 ? panel_->text() : QString();
}

void SinglePanelStatusBar::SetPanelText(int index, const QString& text)
{
    if (index == 0) panel_->setText(text);
}

// --- TForm3 ---

TForm3::TForm3(TForm1* mainWindow, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      idhtp1(std::make_unique<HttpClient>()),
      idhtp2(std::make_unique<HttpClient>()),
      form1_(mainWindow)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("小说下载 双击可以下载"));
    // Closing this window only hides it; it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(kClientWidth, kClientHeight);
    BuildControls();
    FormCreate();
}

TForm3::~TForm3() = default;

void TForm3::BuildControls()
{
    grp1 = new QGroupBox(QStringLiteral("等待更新"), this);
    grp1->setObjectName(QStringLiteral("grp1"));
    grp1->setGeometry(8, 8, 625, 169);
    lst1 = new DownloadList(grp1);
    lst1->setObjectName(QStringLiteral("lst1"));
    auto* layout1 = new QVBoxLayout(grp1);
    layout1->setContentsMargins(2, 2, 2, 2);
    layout1->addWidget(lst1);

    grp3 = new QGroupBox(QStringLiteral("更新与搜索"), this);
    grp3->setObjectName(QStringLiteral("grp3"));
    grp3->setGeometry(8, 184, 625, 81);
    lbl1 = MakeLabel(grp3, "lbl1", QStringLiteral("搜索："), 8, 22);
    edt1 = new QLineEdit(grp3);
    edt1->setObjectName(QStringLiteral("edt1"));
    edt1->setGeometry(48, 16, 361, 20);
    cbb1 = new QComboBox(grp3);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    cbb1->setEditable(false);
    cbb1->addItems({QStringLiteral("标题"), QStringLiteral("内容")});
    cbb1->setCurrentIndex(0);
    cbb1->setGeometry(416, 16, 89, 20);
    btn2 = MakeButton(grp3, "btn2", QStringLiteral("搜索"), 510, 12, 107, 25);
    btn2->setDefault(true);
    btn4 = MakeButton(grp3, "btn4", QStringLiteral("最新TOP60"), 8, 48, 80, 25);
    btn1 = MakeButton(grp3, "btn1", QStringLiteral("今日TOP60"), 90, 48, 80, 25);
    btn5 = MakeButton(grp3, "btn5", QStringLiteral("本周TOP60"), 174, 48, 80, 25);
    btn6 = MakeButton(grp3, "btn6", QStringLiteral("总榜TOP60"), 259, 48, 80, 25);
    lbl2 = MakeLabel(grp3, "lbl2", QStringLiteral("分类排行榜："), 344, 55);
    cbb2 = new QComboBox(grp3);
    cbb2->setObjectName(QStringLiteral("cbb2"));
    cbb2->setEditable(false);
    for (int i = 0; i < kCategoryCount; ++i) cbb2->addItem(ToQ(CategoryName(i)));
    cbb2->setCurrentIndex(0);
    cbb2->setGeometry(416, 49, 89, 20);
    btn7 = MakeButton(grp3, "btn7", QStringLiteral("更新排行榜"), 510, 48, 107, 25);

    grp2 = new QGroupBox(QStringLiteral("搜索下载"), this);
    grp2->setObjectName(QStringLiteral("grp2"));
    grp2->setGeometry(8, 272, 625, 201);
    lst2 = new DownloadList(grp2);
    lst2->setObjectName(QStringLiteral("lst2"));
    auto* layout2 = new QVBoxLayout(grp2);
    layout2->setContentsMargins(2, 2, 2, 2);
    layout2->addWidget(lst2);

    stat1 = new SinglePanelStatusBar(this);
    stat1->setObjectName(QStringLiteral("stat1"));
    stat1->setGeometry(0, kClientHeight - 19, kClientWidth, 19);
    stat1->SetPanelText(0, kWaitingForDownload);

    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    const auto addEntry = [this](const char* name, const QString& caption, void (TForm3::*handler)()) {
        QAction* action = pm1->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return action;
    };
    OP601 = addEntry("OP601", QStringLiteral("最新TOP60(&N)"), &TForm3::OP601Click);
    OP60T1 = addEntry("OP60T1", QStringLiteral("今日TOP60(&T)"), &TForm3::OP60T1Click);
    OP60W1 = addEntry("OP60W1", QStringLiteral("本周TOP60(&W)"), &TForm3::OP60W1Click);
    OP60O1 = addEntry("OP60O1", QStringLiteral("总榜TOP60(&O)"), &TForm3::OP60O1Click);

    for (DownloadList* list : {lst1, lst2}) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, list](const QPoint& at) { pm1->popup(list->viewport()->mapToGlobal(at)); });
    }
    connect(lst1, &DownloadList::mouseUp, this, [this] { lst1MouseUp(); });
    connect(lst2, &DownloadList::mouseUp, this, [this] { lst2MouseUp(); });
    connect(lst1, &DownloadList::doubleClicked, this, [this] { lst1DblClick(); });
    connect(lst2, &DownloadList::doubleClicked, this, [this] { lst2DblClick(); });
    connect(cbb2, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) { cbb2Change(); });
    connect(btn2, &QPushButton::clicked, this, [this] { btn2Click(); });
    connect(btn4, &QPushButton::clicked, this, [this] { btn4Click(); });
    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    connect(btn5, &QPushButton::clicked, this, [this] { btn5Click(); });
    connect(btn6, &QPushButton::clicked, this, [this] { btn6Click(); });
    connect(btn7, &QPushButton::clicked, this, [this] { btn7Click(); });

    // The keyboard order: the upper list, then within the search group, then the lower list.
    QWidget* order[] = {lst1, edt1, cbb1, btn2, btn4, btn1, btn5, btn6, cbb2, btn7, lst2};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

void TForm3::FormCreate()
{
    UseSiteBase(SiteBaseOrDefault(form1_ ? form1_->ReadConfig(kSiteSection, kSiteBaseKey) : Text()));
    // The lists take the text view's background as it is now; a later choice does not reach them.
    if (form1_ && form1_->redt1) {
        const QColor background = form1_->redt1->palette().color(QPalette::Base);
        for (DownloadList* list : {lst1, lst2}) {
            QPalette palette = list->palette();
            palette.setColor(QPalette::Base, background);
            list->setPalette(palette);
        }
    }
}

void TForm3::UseSiteBase(const Text& siteBase)
{
    SiteBase = siteBase;
    CategoryUrl = CategoryAddress(SiteBase, cbb2->currentIndex());
}

void TForm3::cbb2Change()
{
    CategoryUrl = CategoryAddress(SiteBase, cbb2->currentIndex());
}

void TForm3::showEvent(QShowEvent* event)
{
    // Placed over the centre of the main window each time it is shown.
    if (form1_ && !event->spontaneous()) {
        const QRect main = form1_->frameGeometry();
        move(main.center() - QPoint(width() / 2, height() / 2));
    }
    QWidget::showEvent(event);
}

void TForm3::keyPressEvent(QKeyEvent* event)
{
    // Enter reaches the window when no button with the focus took it: the search runs.
    // The keypad's Enter carries the keypad modifier and runs the search as Return does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (btn2->isEnabled()) btn2Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm3::ErrorBox(const QString& text)
{
    Dialogs::Message(this, text, QStringLiteral("错误"), MessageIcon::Error);
}

void TForm3::PlainBox(const QString& text)
{
    Dialogs::Message(this, text, ApplicationTitle(), MessageIcon::None);
}

void TForm3::SetBusy(bool busy)
{
    if (busy) {
        for (QPushButton* b : {btn4, btn1, btn2, btn5, btn6, btn7}) b->setEnabled(false);
    } else {
        for (QPushButton* b : {btn1, btn2, btn4, btn5, btn6, btn7}) b->setEnabled(true);
    }
}

void TForm3::ListInto(DownloadList* list, Listing listing, const Text& page)
{
    ListNovels(
        listing, page, SiteBase, [this](const std::string& address) { return FetchPageAntiFrozen(*idhtp2, address); },
        [list](const Text& entry) {
            list->AddEntry(entry);
            QCoreApplication::processEvents();
        });
}

// --- Rankings ---

void TForm3::RankTop60(QPushButton* button, Listing listing, const QString& caption, const QString& doneCaption)
{
    // idhtp1 carries one exchange at a time: while a download holds it, a list command is refused.
    if (idhtp1->Busy()) return;
    lst1->clear();
    grp1->setTitle(QStringLiteral("正在更新，请稍候..."));
    button->setText(QStringLiteral("正在更新..."));
    SetBusy(true);
    try {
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
        const Text page = FetchPageAntiFrozen(*idhtp1, CategoryUrl);
        ListInto(lst1, Listing::Category, page);
        btn7->setText(QStringLiteral("更新排行榜"));
        grp1->setTitle(QStringLiteral("“") + name + QStringLiteral("”更新完成"));
    } catch (...) {
        ErrorBox(QStringLiteral("更新排行榜失败！"));
    }
    SetBusy(false);
}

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
                stat1->SetPanelText(0, kWaitingForDownload);
                btn2->setText(QStringLiteral("搜索"));
            } else {
                for (std::int32_t n = 1; n <= pages.count; ++n) {
                    stat1->SetPanelText(0, QStringLiteral("搜索 ") + edt1->text() + QStringLiteral(" 共找到 ") +
                                               ToQ(pages.text) + QStringLiteral(" 页,当前第 ") + ToQ(IntegerToText(n)) +
                                               QStringLiteral(" 页."));
                    const Text page = FetchPageAntiFrozen(*idhtp1, address + "&page=" + IntegerToText(n));
                    ListInto(lst2, Listing::Search, page);
                    stat1->SetPanelText(0, kWaitingForDownload);
                    btn2->setText(QStringLiteral("搜索"));
                }
            }
        }
    } catch (...) {
        ErrorBox(QStringLiteral("发生错误，搜索的小说没有找到或您没有连接到网络！"));
    }
    SetBusy(false);
}

// --- Hint and download ---

void TForm3::ShowHint(DownloadList* list)
{
    if (!list->HasChosenLine()) return;
    list->setToolTip(QStringLiteral("双击下载 ") + ToQ(list->EntryAt(list->currentRow())));
}

void TForm3::lst1MouseUp()
{
    ShowHint(lst1);
}
void TForm3::lst2MouseUp()
{
    ShowHint(lst2);
}
void TForm3::lst1DblClick()
{
    Download(lst1);
}
void TForm3::lst2DblClick()
{
    Download(lst2);
}

void TForm3::Download(DownloadList* list)
{
    // Downloads run one at a time, and none while a list command's request holds idhtp1.
    if (stat1->PanelText(0) != kWaitingForDownload) return;
    if (idhtp1->Busy()) return;
    std::FILE* file = nullptr;
    try {
        const Text entry = list->ChosenEntry();
        const DownloadTarget target = ParseDownloadEntry(entry);
        // The name comes from the site's page: it must not lead out of the download folder.
        const QString name = GbkToFileName(target.fileName);
        if (!IsSafeFileName(target.fileName) || name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
            throw Error("Unsafe file name");
        const std::string folder = DownloadFolder();
        const Text path =
            FileNameToGbk(QFile::decodeName(QByteArray::fromStdString(folder))) + kPathSeparator + target.fileName;
        stat1->SetPanelText(0, QStringLiteral("正在下载：") + ToQ(path));
        // "down" is made at start-up; the folder below the user's downloads when it is first used.
        if (!RunStorage().portableDownloads) QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(folder)));
        const std::string native = folder + kPathSeparator + QFile::encodeName(name).toStdString();
        file = std::fopen(native.c_str(), "wb");
        if (!file) throw Error("Cannot create file " + path);
        FetchToFileAntiFrozen(*idhtp1, target.address, file);
        const int closed = std::fclose(file);
        file = nullptr;
        if (closed != 0) throw Error("Cannot write file " + path);
        PlainBox(ToQ(path) + QStringLiteral(" 下载完成."));
        stat1->SetPanelText(0, kWaitingForDownload);
    } catch (...) {
        // The file stays, empty or with the bytes that had arrived; the error box says that the
        // download failed, and the next double-click replaces the file.
        if (file) std::fclose(file);
        ErrorBox(QStringLiteral("发生错误，请稍候再试！"));
        stat1->SetPanelText(0, kWaitingForDownload);
    }
}

}  // namespace txt
