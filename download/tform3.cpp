/*
 * Builds the download window by hand at fixed pixel positions. It holds an upper list, a search
 * group (keyword, mode, four TOP60 buttons, category choice, category button), a lower list, a
 * one-panel status bar, and a popup menu that mirrors the TOP60 buttons. BuildControls wires the
 * signals to handlers defined in the listing and download files. FormCreate then reads the site
 * base and copies the main text view's background. SetBusy disables all six buttons at once, and
 * Enter and the popup entries honour the same enabled state.
 */
#include "download/tform3.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/application_title.h"
#include "platform/dialogs.h"
#include "platform/qtext.h"
#include "settings/options.h"

namespace txt {

namespace {

// The status bar is placed from these, across the bottom 19 pixels.
constexpr int kClientWidth = 639;
constexpr int kClientHeight = 493;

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
    // Only the position is given, so the label sizes itself to its caption.
    label->adjustSize();
    return label;
}

}  // namespace

TForm3::TForm3(QWidget* mainWindow, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      idhtp1(std::make_unique<HttpClient>()),
      idhtp2(std::make_unique<HttpClient>()),
      mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("小说下载 双击可以下载"));
    // Closing this window only hides it; it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(kClientWidth, kClientHeight);
    // BuildControls must run first, because FormCreate reaches cbb2's current index through
    // UseSiteBase.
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
    // The layout stretches the list over the group inside a 2-pixel margin.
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
    // Rows are added in index order, so cbb2's index is the index CategoryPath expects. Its change
    // signal is connected further below, so filling and selecting row 0 here does not run
    // cbb2Change before SiteBase is set.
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

    stat1 = new StatusPanels(this, {});
    stat1->setObjectName(QStringLiteral("stat1"));
    stat1->setGeometry(0, kClientHeight - 19, kClientWidth, 19);
    // Download compares the panel with this text to decide whether a download may start.
    stat1->SetPanelText(0, WaitingForDownload());

    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    // Each entry calls its handler through a member pointer; those handlers check the matching
    // button's enabled state.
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
        // The position arrives in viewport coordinates and is mapped to the screen for the popup.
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
    // Each call links one control to the next, so the chain follows the array's order.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

void TForm3::FormCreate()
{
    // Read once at creation; a later change reaches the window only through UseSiteBase.
    UseSiteBase(SiteBaseOrDefault(ReadRunConfig(kSiteSection, kSiteBaseKey)));
    // The lists take the text view's background as it is now; a later choice does not reach them.
    const QWidget* view = mainWindow_ ? mainWindow_->findChild<QWidget*>(QStringLiteral("redt1")) : nullptr;
    if (view) {
        const QColor background = view->palette().color(QPalette::Base);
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
    // Changing the base also rebuilds the chosen category's address, keeping the two in step.
    CategoryUrl = CategoryAddress(SiteBase, cbb2->currentIndex());
}

void TForm3::cbb2Change()
{
    CategoryUrl = CategoryAddress(SiteBase, cbb2->currentIndex());
}

void TForm3::showEvent(QShowEvent* event)
{
    // Placed over the centre of the main window each time it is shown.
    if (mainWindow_ && !event->spontaneous()) {
        const QRect main = mainWindow_->frameGeometry();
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
        // SetBusy(false) re-enables btn2, so Enter cannot start a search while a list command is
        // fetching.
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
    // ListInto calls processEvents between entries, so clicks arrive during a listing; disabling
    // these buttons keeps a second listing from starting.
    if (busy) {
        for (QPushButton* b : {btn4, btn1, btn2, btn5, btn6, btn7}) b->setEnabled(false);
    } else {
        for (QPushButton* b : {btn1, btn2, btn4, btn5, btn6, btn7}) b->setEnabled(true);
    }
}

}  // namespace txt
