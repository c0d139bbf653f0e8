#include "app/tform1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "app/application.h"
#include "app/full_screen.h"
#include "app/look.h"
#include "app/reading_comfort.h"
#include "download/tform3.h"
#include "platform/program_folder.h"
#include "platform/qtext.h"
#include "reader/chapter_rules_menu.h"
#include "reader/find_bar.h"
#include "reader/place_commands.h"
#include "reader/script_choice.h"
#include "shell/discreet_mode.h"
#include "shell/keys_page.h"
#include "shell/read_aloud.h"
#include "shell/reader_keys.h"

namespace txt {

namespace {
// The layout was designed for a window frame 4 pixels wide on each side: the outer width is
// the client width + 8, and the client area of the design size is 685 x 477.
constexpr int kFrameAllowance = 8;
constexpr int kDesignClientWidth = 685;
constexpr int kDesignClientHeight = 477;
}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("澜舟墨影TXT小说阅读器 V2.1  Sail With Me!"));
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    setFont(font);
    dlgFont1.font = font;
    dlgFont1.color = Qt::black;
    BuildControls();
    BuildMenu();
    chapterRules = new ChapterRulesMenu(this, findChild<QMenu*>(QStringLiteral("V1")), Item("A3"));
    AddSettingsPage(ChapterRulesPage(chapterRules));
    BuildTimers();
    readAloud = ReadAloud::Install(*this);
    discreetMode = new DiscreetMode(this);
    AddSettingsPage([this](QWidget* parent) { return new KeysPage(parent, readerKeys, this); });
    places = new PlaceCommands(this);
    // The find bar finds what is on screen: in either script while the book is shown converted.
    connect(scripts, &ScriptChoice::Changed, places->findBar,
            [this] { places->findBar->SetShownConverter(scripts->ShownConverter()); });
    resize(kDesignClientWidth, kDesignClientHeight + menuBar()->sizeHint().height());
    FormCreate();
    comfort_ = new ReadingComfort(this);
}

TForm1::~TForm1()
{
    delete places;  // before the book's text goes: a search may still read it
    FormDestroy();
    // The view shows BookText, ChapterText or RestoredText without a copy: it goes before
    // them, not with the other controls after this window's own members.
    delete redt1;
    redt1 = nullptr;
}

void TForm1::BuildControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    ApplyFrameStyle(client);
    setCentralWidget(client);

    grp1 = new QGroupBox(QStringLiteral("章节列表"), client);
    grp1->setObjectName(QStringLiteral("grp1"));
    grp1->setGeometry(8, 8, 673, 41);
    cbb1 = new QComboBox(grp1);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    cbb1->setEditable(false);  // choose only, no typing
    cbb1->setGeometry(8, 13, 657, 20);
    cbb1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Only a choice made by the user runs the selection command, never one made by the program.
    connect(cbb1, qOverload<int>(&QComboBox::activated), this, [this](int index) { cbb1Select(index); });

    grp2 = new QGroupBox(QStringLiteral("正文内容"), client);
    grp2->setObjectName(QStringLiteral("grp2"));
    grp2->setGeometry(8, 56, 673, 417);
    auto* layout = new QVBoxLayout(grp2);
    layout->setContentsMargins(2, 10, 2, 2);
    layout->setSpacing(0);

    // Read-only, but the user moves a caret, selects and copies; lines wrap at its width.
    redt1 = new BookView(grp2);
    redt1->setObjectName(QStringLiteral("redt1"));
    redt1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    redt1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont viewFont(QStringLiteral("宋体"));
    viewFont.setPixelSize(12);
    redt1->setFont(viewFont);
    layout->addWidget(redt1, 1);

    stat1 = new StatusPanels(grp2);
    stat1->setObjectName(QStringLiteral("stat1"));
    stat1->SetPanelText(0, QStringLiteral("Sail With Me,Just Like A Wave!"));
    stat1->SetPanelText(2, QStringLiteral("阅读：无"));
    layout->addWidget(stat1);

    mmo1 = new QPlainTextEdit(grp2);
    mmo1->setObjectName(QStringLiteral("mmo1"));
    mmo1->hide();
    btn1 = new QPushButton(QStringLiteral("打开书签"), grp2);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->hide();
    connect(btn1, &QPushButton::clicked, this, [this] { RunCommand(&TForm1::btn1Click); });
}

QAction* TForm1::AddItem(QMenu* menu, const char* name, const char* caption, void (TForm1::*command)(),
                         const QKeySequence& shortcut)
{
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    if (command) connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    return action;
}

void TForm1::BuildMenu()
{
    QMenuBar* mm1 = menuBar();
    mm1->setObjectName(QStringLiteral("mm1"));
    const auto entry = [&](const char* name, const char* caption) {
        QMenu* menu = mm1->addMenu(QString::fromUtf8(caption));
        menu->setObjectName(QString::fromLatin1(name));
        menu->menuAction()->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    QMenu* file = entry("File1", "文件(&F)");
    AddItem(file, "Open1", "打开(&O)", &TForm1::Open1Click, QKeySequence(Qt::CTRL | Qt::Key_O));
    AddItem(file, "Save1", "保存当前(&S)", &TForm1::Save1Click, QKeySequence(Qt::CTRL | Qt::Key_S));
    AddItem(file, "mniM2", "星桥网络域名注册风暴(&M)", &TForm1::mniM2Click);
    file->addSeparator()->setObjectName(QStringLiteral("N2"));
    AddItem(file, "Exit1", "退出(&X)", &TForm1::Exit1Click);

    QMenu* view = entry("V1", "查看(&V)");
    AddItem(view, "F1", "字体(&F)", &TForm1::F1Click);
    AddItem(view, "B1", "背景(&B)", &TForm1::B1Click);
    AddItem(view, "A3", "全文阅读(&A)", &TForm1::A3Click);
    scripts = new ScriptChoice(this, view);
    // Also on the window itself: the key works while the mode hides the menu bar.
    addAction(AddItem(view, "Discreet1", "摸鱼模式(&Y)", &TForm1::Discreet1Click, QKeySequence(Qt::Key_F12)));
    view->addSeparator();
    AddItem(view, "Settings1", "设置(&P)...", &TForm1::Settings1Click);

    QMenu* download = entry("D1", "下载(&D)");
    AddItem(download, "D2", "下载(&L)", &TForm1::D2Click);
    AddItem(download, "U1", "检查更新(&U)", &TForm1::U1Click);

    QMenu* music = entry("U2", "歌曲(&G)");
    AddItem(music, "O1", "打开(&O)", &TForm1::O1Click);
    AddItem(music, "N3", "当前播放：无&", nullptr);
    AddItem(music, "S2", "停止(&S)", &TForm1::S2Click);

    QMenu* help = entry("H1", "帮助(&H)");
    AddItem(help, "A1", "关于(&A)", &TForm1::A1Click);
    AddItem(help, "O2", "官方博客(&O)", &TForm1::O2Click);
    AddItem(help, "C1", "联系我们(&C)", &TForm1::C1Click);
    AddItem(help, "Keys1", "快捷键(&K)...", &TForm1::Keys1Click);

    // A top-level entry with a command of its own and no items.
    QAction* m1 = mm1->addAction(QStringLiteral("星桥网络域名注册风暴(&M)"));
    m1->setObjectName(QStringLiteral("M1"));
    connect(m1, &QAction::triggered, this, [this] { RunCommand(&TForm1::M1Click); });

    // The tray menu, attached to no control.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    AddItem(PopupMenu1, "S1", "显示(&S)", &TForm1::S1Click);
    AddItem(PopupMenu1, "D3", "下载(&D)", &TForm1::D3Click);
    AddItem(PopupMenu1, "A2", "关于(&A)", &TForm1::A2Click);
    AddItem(PopupMenu1, "Discreet2", "摸鱼模式(&Y)", &TForm1::Discreet2Click);
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N1"));
    AddItem(PopupMenu1, "X1", "退出(&X)", &TForm1::X1Click);
}

void TForm1::BuildTimers()
{
    const auto timer = [this](const char* name, int interval, void (TForm1::*handler)()) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(interval);
        connect(t, &QTimer::timeout, this, [this, handler] { RunCommand(handler); });
        return t;
    };
    tmr1 = timer("tmr1", 1000, &TForm1::tmr1Timer);
    tmr2 = timer("tmr2", 1000, &TForm1::tmr2Timer);
    tmr3 = timer("tmr3", 1000, &TForm1::tmr3Timer);
    tmr4 = timer("tmr4", 20000, &TForm1::tmr4Timer);
    tmr1->start();
    tmr4->start();
}

void TForm1::RunCommand(void (TForm1::*command)())
{
    // Every command of a menu item, timer or button starts here: an error it does not catch
    // itself ends it and goes to the general error report, and the program runs on.
    try {
        (this->*command)();
    } catch (const std::exception& e) {
        ReportError(e.what());
    } catch (...) {
        ReportError("Unknown error");
    }
}

QAction* TForm1::Item(const char* name) const
{
    return findChild<QAction*>(QString::fromLatin1(name));
}

void TForm1::FormCreate()
{
    try {
        VersionTitle = G("澜舟墨影TXT小说阅读器 V2.1");

        HotKeyAtom = AddGlobalAtom("HotKey");
        StartReaderKeys();

        AddTrayIcon();

        // The result is ignored: an existing folder, or one that cannot be made, changes nothing.
        // An installed reader makes its folder below the user's downloads at the first download.
        const StorageLayout storage = RunStorage();
        if (storage.portableDownloads)
            QDir().mkdir(QFile::decodeName(QByteArray::fromStdString(storage.downloadFolder)));

        WriteClock();
        ApplyStoredAppearance();
    } catch (...) {
        // Start-up goes on without the remaining steps, and without a word.
    }
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm1::FormResize()
{
    if (!grp1 || !centralWidget()) return;
    if (comfort_ && comfort_->FullScreen().Layout()) return;
    const QSize client = centralWidget()->size();
    grp1->resize(client.width() + kFrameAllowance - 20, grp1->height());
    cbb1->resize(grp1->width() - 12, cbb1->height());
    // grp2 keeps its distances to all four edges of the design.
    grp2->setGeometry(8, 56, client.width() - 8 - (kDesignClientWidth - 681),
                      client.height() - 56 - (kDesignClientHeight - 473));
}

void TForm1::FormDestroy()
{
    if (destroyed_) return;
    destroyed_ = true;
    RemoveTrayIcon();
    if (readerKeys) readerKeys->Release();
}

void TForm1::Exit1Click()
{
    close();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Closing the main window ends the program, whatever other window is open.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TForm1::D2Click()
{
    if (!form3_) return;
    form3_->show();
    form3_->raise();
    form3_->activateWindow();
}

}  // namespace txt
