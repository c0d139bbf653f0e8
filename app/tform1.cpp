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
#include "comfort/full_screen.h"
#include "app/look.h"
#include "comfort/reading_comfort.h"
#include "download/tform3.h"
#include "platform/program_folder.h"
#include "platform/qtext.h"
#include "reader/chapter_rules_menu.h"
#include "chapters/chapter_panel.h"
#include "chapters/rule_advice_bar.h"
#include "chapters/saved_rules_page.h"
#include "places/find_bar.h"
#include "places/first_window_hint.h"
#include "places/place_commands.h"
#include "places/whole_book_place_keeper.h"
#include "reader/script_choice.h"
#include "cleaning/text_cleaning.h"
#include "shell/discreet_mode.h"
#include "shell/keys_page.h"
#include "shell/read_aloud.h"
#include "shell/reader_keys.h"
#include "shell/user_guide.h"
#include "sync/sync_page.h"
#include "sync/sync_service.h"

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
    dlgFont1_.font = font;
    dlgFont1_.color = Qt::black;
    BuildControls();
    BuildMenu();
    BuildTimers();
    // The features, each given the window's parts; each adds its own menu items and pages,
    // which land where the menu order and the page order put them.
    scripts_ = new ScriptChoice(Parts());
    cleaning_ = new TextCleaning(Parts());
    chapterRules_ = new ChapterRulesMenu(Parts());
    pages_.Add("chapters", ChapterRulesPage(chapterRules_));
    new SavedChapterRulesMenu(Parts(), chapterRules_);  // one's own saved rules, in 目录规则
    pages_.Add("saved_chapter_rules", SavedChapterRulesPage());
    readAloud_ = ReadAloud::Install(Parts());
    discreetMode_ = new DiscreetMode(Parts());
    pages_.Add("keys", [this](QWidget* parent) { return new KeysPage(parent, readerKeys_, this); });
    places_ = new PlaceCommands(Parts());
    // The find bar finds what is on screen: in either script while the book is shown converted.
    connect(scripts_, &ScriptChoice::Changed, places_->findBar,
            [this] { places_->findBar->SetShownConverter(scripts_->ShownConverter()); });
    firstWindowHint_ = new FirstWindowHint(Parts(), [this](const QString& path) { places_->OpenRecent(path); });
    userGuide_ = new UserGuide(Parts());
    ruleAdvice_ = new RuleAdviceBar(Parts(), chapterRules_);
    chapterPanel_ = new ChapterPanel(Parts());
    resize(kDesignClientWidth, kDesignClientHeight + menuBar()->sizeHint().height());
    FormCreate();
    comfort_ = new ReadingComfort(Parts());
    // WebDAV sync of places and bookmarks; another machine's place is shown as a bookmark's is.
    sync_ = new SyncService(Parts(), [this](std::size_t offset) { places_->GoToOffset(offset); });
    pages_.Add("sync", [this](QWidget* parent) { return new SyncPage(parent, sync_); });
    BuildActivities();
}

ReaderParts TForm1::Parts()
{
    return ReaderParts{book_,  activities_, *this, *this, menus_, pages_, this,
                       redt1_, cbb1_,       grp1_, grp2_, stat1_};
}

void TForm1::BuildActivities()
{
    // The music is the window's own; reading aloud and auto-scroll register themselves.
    activityRegistrations_.push_back(activities_.Register(
        {"music", [this] { return MusicPlaying(); }, [this] { PauseMusic(); }, [this] { PlayMusicOn(); }}));
    // The reading place follows the caret (and the sentence spoken) in the text on show.
    connect(redt1_, &BookView::cursorPositionChanged, this, [this] { UpdatePlace(); });
    if (readAloud_) connect(readAloud_, &ReadAloud::SentenceStarted, this, [this] { UpdatePlace(); });
    // 全文阅读 shows whether the whole book is on show.
    bookListener_ = book_.Listen([this](BookChange change) {
        if (change != BookChange::Shown) return;
        if (QAction* fullText = Item("A3")) fullText->setChecked(book_.ShowsWholeBook());
    });
    // A message box holds still what moves or sounds until it is answered.
    Dialogs::SetModalHooks([this] { activities_.Suspend(); }, [this] { activities_.Resume(); });
    // Full-text mode keeps its place in a key of its own.
    wholeBookPlace_ = new WholeBookPlaceKeeper(Parts(), [this]() -> std::optional<int> {
        if (readAloud_ && readAloud_->Active()) return readAloud_->SentenceStart();
        return std::nullopt;
    });
}

void TForm1::SaveState()
{
    // What 退出 keeps: the recent books with their progress and the reading place.
    if (places_) places_->RememberProgress();
    if (book_.RestorePending()) return;
    if (tmr2_->isActive()) tmr2Timer();
    if (wholeBookPlace_) wholeBookPlace_->Write(true);
}

TForm1::~TForm1()
{
    Dialogs::SetModalHooks({}, {});
    delete places_;  // before the book's text goes: a search may still read it
    places_ = nullptr;
    delete ruleAdvice_;  // its check reads a copy; it listens to the book
    ruleAdvice_ = nullptr;
    delete chapterPanel_;
    chapterPanel_ = nullptr;
    FormDestroy();
    // The features listen to the open book and register with the session's activities: they go
    // before those do (this window's members go before its children).
    delete comfort_;
    comfort_ = nullptr;
    delete sync_;
    sync_ = nullptr;
    delete readAloud_;
    readAloud_ = nullptr;
    delete chapterRules_;
    chapterRules_ = nullptr;
    delete scripts_;
    scripts_ = nullptr;
    delete cleaning_;
    cleaning_ = nullptr;
    delete wholeBookPlace_;
    wholeBookPlace_ = nullptr;
    activityRegistrations_.clear();
    // The view shows BookText(), ChapterText() or RestoredText() without a copy: it goes before
    // them, not with the other controls after this window's own members.
    delete redt1_;
    redt1_ = nullptr;
}

void TForm1::BuildControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    ApplyFrameStyle(client);
    setCentralWidget(client);

    grp1_ = new QGroupBox(QStringLiteral("章节列表"), client);
    grp1_->setObjectName(QStringLiteral("grp1"));
    grp1_->setGeometry(8, 8, 673, 41);
    cbb1_ = new QComboBox(grp1_);
    cbb1_->setObjectName(QStringLiteral("cbb1"));
    cbb1_->setEditable(false);  // choose only, no typing
    cbb1_->setGeometry(8, 13, 657, 20);
    cbb1_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Only a choice made by the user runs the selection command, never one made by the program.
    connect(cbb1_, qOverload<int>(&QComboBox::activated), this, [this](int index) { cbb1Select(index); });

    grp2_ = new QGroupBox(QStringLiteral("正文内容"), client);
    grp2_->setObjectName(QStringLiteral("grp2"));
    grp2_->setGeometry(8, 56, 673, 417);
    auto* layout = new QVBoxLayout(grp2_);
    layout->setContentsMargins(2, 10, 2, 2);
    layout->setSpacing(0);

    // Read-only, but the user moves a caret, selects and copies; lines wrap at its width.
    redt1_ = new BookView(grp2_);
    redt1_->setObjectName(QStringLiteral("redt1"));
    redt1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    redt1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont viewFont(QStringLiteral("宋体"));
    viewFont.setPixelSize(12);
    redt1_->setFont(viewFont);
    layout->addWidget(redt1_, 1);

    stat1_ = new StatusPanels(grp2_);
    stat1_->setObjectName(QStringLiteral("stat1"));
    stat1_->SetPanelText(0, QStringLiteral("Sail With Me,Just Like A Wave!"));
    stat1_->SetPanelText(2, QStringLiteral("阅读：无"));
    layout->addWidget(stat1_);

    mmo1_ = new QPlainTextEdit(grp2_);
    mmo1_->setObjectName(QStringLiteral("mmo1"));
    mmo1_->hide();
    btn1_ = new QPushButton(QStringLiteral("打开书签"), grp2_);
    btn1_->setObjectName(QStringLiteral("btn1"));
    btn1_->hide();
    connect(btn1_, &QPushButton::clicked, this, [this] { RunCommand(&TForm1::btn1Click); });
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
    AddItem(view, "A3", "全文阅读(&A)", &TForm1::FullTextToggled)->setCheckable(true);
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
    popupMenu1_ = new QMenu(this);
    popupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
    AddItem(popupMenu1_, "S1", "显示(&S)", &TForm1::S1Click);
    AddItem(popupMenu1_, "D3", "下载(&D)", &TForm1::D3Click);
    AddItem(popupMenu1_, "A2", "关于(&A)", &TForm1::A2Click);
    AddItem(popupMenu1_, "Discreet2", "摸鱼模式(&Y)", &TForm1::Discreet2Click);
    popupMenu1_->addSeparator()->setObjectName(QStringLiteral("N1"));
    AddItem(popupMenu1_, "X1", "退出(&X)", &TForm1::X1Click);

    // The features put their items into these menus through the registry, in its order.
    for (QMenu* menu : {file, view, download, music, help, popupMenu1_}) menus_.AddMenu(menu);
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
    tmr1_ = timer("tmr1", 1000, &TForm1::tmr1Timer);
    tmr2_ = timer("tmr2", 1000, &TForm1::tmr2Timer);
    tmr3_ = timer("tmr3", 1000, &TForm1::tmr3Timer);
    tmr4_ = timer("tmr4", 20000, &TForm1::tmr4Timer);
    tmr1_->start();
    tmr4_->start();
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
        versionTitle_ = G("澜舟墨影TXT小说阅读器 V2.1");

        hotKeyAtom_ = AddGlobalAtom("HotKey");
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
    if (!grp1_ || !centralWidget()) return;
    if (discreetMode_ && discreetMode_->Layout()) return;
    if (comfort_ && comfort_->FullScreen().Layout()) return;
    const QSize client = centralWidget()->size();
    grp1_->resize(client.width() + kFrameAllowance - 20, grp1_->height());
    cbb1_->resize(grp1_->width() - 12, cbb1_->height());
    // grp2_ keeps its distances to all four edges of the design.
    grp2_->setGeometry(8, 56, client.width() - 8 - (kDesignClientWidth - 681),
                      client.height() - 56 - (kDesignClientHeight - 473));
}

void TForm1::FormDestroy()
{
    if (destroyed_) return;
    destroyed_ = true;
    RemoveTrayIcon();
    if (readerKeys_) readerKeys_->Release();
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
