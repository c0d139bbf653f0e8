// The main reader window: chapter list, text view, status bar, main menu, timers. It holds the
// open book and the session's activities and wires the features to them; the features get the
// window's parts (ReaderParts), never the window.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <memory>

#include "platform/application_title.h"
#include "platform/dialogs.h"
#include "platform/hotkeys.h"
#include "platform/menu_registry.h"
#include "reader/activities.h"
#include "platform/status_panels.h"
#include "reader/book_view.h"
#include "reader/encoding.h"
#include "reader/open_book.h"
#include "reader/reader_parts.h"
#include "base/text_utils.h"
#include "settings/settings_dialog.h"

class QAction;
class QComboBox;
class QPlainTextEdit;

namespace txt {

class TForm3;
class ReadingComfort;
class ScriptChoice;
class TextCleaning;
class ChapterRulesMenu;
class PlaceCommands;
class RuleAdviceBar;
class ChapterPanel;
class MediaDevice;
class TrayIcon;
class HttpClient;
class ReadAloud;
class ReaderKeys;
class BossKey;
class DiscreetMode;
class WholeBookPlaceKeeper;
class FirstWindowHint;
class UserGuide;
class SyncService;

class TForm1 : public QMainWindow, private ReaderWindow, private BackgroundMusic {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // --- The open book, what is shown, the reading place; the session's activities ---
    OpenBook& Book() { return book_; }
    const OpenBook& Book() const { return book_; }
    Activities& SessionActivities() { return activities_; }
    // What the features work with.
    ReaderParts Parts();

    // --- The reader's state, as the original design names it (read from the open book) ---
    const Text& BookText() const { return book_.BookText(); }
    const Text& BookName() const { return book_.BookName(); }
    const TextEncoding& BookEncoding() const { return book_.Encoding(); }  // which Save writes
    QString BookPath() const;  // the book file opened last
    const Text& CurrentHeading() const { return book_.CurrentHeading; }
    const Text& NextHeading() const { return book_.NextHeading; }
    const Text& ChapterText() const { return book_.ChapterText; }
    const Text& RestoredText() const { return book_.RestoredText; }
    const Text& VersionTitle() const { return versionTitle_; }
    unsigned short HotKeyAtom() const { return hotKeyAtom_; }

    // --- Controls (object names as in the form) ---
    QGroupBox* grp1() const { return grp1_; }
    QComboBox* cbb1() const { return cbb1_; }
    QGroupBox* grp2() const { return grp2_; }
    BookView* redt1() const { return redt1_; }
    StatusPanels* stat1() const { return stat1_; }
    QPlainTextEdit* mmo1() const { return mmo1_; }
    QPushButton* btn1() const { return btn1_; }
    QTimer* tmr1() const { return tmr1_; }
    QTimer* tmr2() const { return tmr2_; }
    QTimer* tmr3() const { return tmr3_; }
    QTimer* tmr4() const { return tmr4_; }
    QMenu* PopupMenu1() const { return popupMenu1_; }

    // --- The features, as the window wired them ---
    ScriptChoice* scripts() const { return scripts_; }            // 查看 → 繁简
    TextCleaning* cleaning() const { return cleaning_; }          // 查看 → 净化规则
    ChapterRulesMenu* chapterRules() const { return chapterRules_; }  // 查看 → 目录规则
    PlaceCommands* places() const { return places_; }  // find, go to, bookmarks, recent books
    TrayIcon* trayIcon() const { return trayIcon_; }
    MediaDevice* mp1() const { return mp1_; }
    ReadAloud* readAloud() const { return readAloud_; }  // 听书
    ReaderKeys* readerKeys() const { return readerKeys_; }
    BossKey* bossKey() const { return bossKey_; }
    DiscreetMode* discreetMode() const { return discreetMode_; }
    ReadingComfort* Comfort() const { return comfort_; }
    FirstWindowHint* firstWindowHint() const { return firstWindowHint_; }  // with no book open
    UserGuide* userGuide() const { return userGuide_; }  // 帮助 → 用户手册 (F1)
    FontChoice& dlgFont1() { return dlgFont1_; }  // the font dialog's own font and colour
    QColor& dlgColor1() { return dlgColor1_; }    // the colour dialog's own colour
    bool& ordinaryMinimize() { return ordinaryMinimize_; }  // a minimise that must not hide to the tray

    // Menu items by their names (File1, Open1, Save1, mniM2, Exit1, V1, F1, B1, A3, D1, D2, U1,
    // U2, O1, N3, S2, H1, A1, O2, C1, M1; the tray menu's S1, D3, A2, N1, X1).
    QAction* Item(const char* name) const;

    // The download window, created hidden after this window.
    void SetDownloadWindow(TForm3* form) { form3_ = form; }
    TForm3* DownloadWindow() const { return form3_; }

    // --- Start-up and main window ---
    void FormCreate();
    void FormResize();
    void FormDestroy();
    void Exit1Click();
    // Writes what the reader keeps of this session (the reading place, the recent books), as
    // 退出 does: also when the session ends otherwise (a signal, the end of the desktop session,
    // the display going away).
    void SaveState();
    void D2Click();

    // --- Book loading and chapter view ---
    void Open1Click();
    // The open command's steps after its dialog, for the chosen file (also a book named on the
    // command line).
    void OpenChosenBook(const QString& chosenFile);
    void ShowChapter(int k, bool scrollToTop = false);
    void cbb1Select(int index);
    void HandleHotKey(unsigned wParam, unsigned lParam);
    void A3Click();
    void Save1Click();
    // Entry i of the chapter list; empty outside the list.
    Text ChapterEntry(int i) const;
    int ChapterCount() const;
    Text ViewText() const;                 // the view's whole text, GBK, CR LF line breaks
    std::u16string ViewTextUtf16() const;  // the text as shown (in the chosen script), CR LF line breaks
    // The bytes Save writes: the shown bytes in the book's own encoding, every line break as
    // CR LF; the shown bytes themselves for a GBK book, else the converted text, kept in `buffer`.
    // Text shown in another script is that text, in the book's encoding where it fits.
    std::string_view ViewBytes(Text& buffer) const;
    void SetViewText(const Text& text);  // empties the view, then puts a copy of the text in

    // --- Settings file, bookmark, appearance ---
    Text ReadConfig(const Text& section, const Text& key);
    void WriteConfig(const Text& section, const Text& key, const Text& value);
    void tmr2Timer();
    void btn1Click();
    void F1Click();
    void B1Click();
    void ApplyStoredAppearance();  // the last step of FormCreate
    // 设置: the settings dialog with the pages the reader's features add.
    void Settings1Click();
    // A page of one's own, after the reader's pages.
    void AddSettingsPage(SettingsPageFactory page) { pages_.Add({}, std::move(page)); }
    const std::vector<SettingsPageFactory>& SettingsPages() const { return pages_.Pages(); }

    // --- Tray icon ---
    void AddTrayIcon();
    void RemoveTrayIcon();
    void HandleSysCommand(unsigned command);
    void HandleTrayCallback(unsigned lParam);
    void ShowFromTray();  // shows the window hidden in the tray, not minimised
    void S1Click();
    void D3Click();
    void A2Click();
    void X1Click();

    // --- Clock, tips, music, About, update check, links ---
    void WriteClock();
    void tmr1Timer();
    void tmr4Timer();
    void O1Click();
    void tmr3Timer();
    void S2Click();
    void A1Click();
    void U1Click();
    void O2Click();
    void C1Click();
    void M1Click();
    void mniM2Click();

    // --- The reader's own keys: global keys as bound in [keys], boss key, 摸鱼模式 ---
    void StartReaderKeys();  // registers the bound keys (start-up, step 2)
    void SayKeyProblems();   // once, after start-up, when a key could not be registered
    void Discreet1Click();   // 摸鱼模式 on and off (F12)
    void Discreet2Click();   // the same from the tray menu
    void Keys1Click();       // 快捷键: the keys page with the list of every key

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // Runs a command as the message loop does: an uncaught error goes to the general error report.
    void RunCommand(void (TForm1::*command)());

private:
    // ReaderWindow: the commands the features may run.
    void GoToChapter(int k, bool scrollToTop) override;
    void StepChapter(int direction) override;
    void ShowWholeBook() override { A3Click(); }
    void OpenBookFile(const QString& path) override { OpenChosenBook(path); }
    void ShowBookName(const QString& shownName) override;
    void Relayout() override { FormResize(); }
    void TextColorChosen(const QColor& color) override { dlgFont1_.color = color; }
    void Say(const QString& message) override;
    void StorePlace() override { tmr2Timer(); }
    // BackgroundMusic.
    bool MusicPlaying() const override;
    void PauseMusic() override;
    void PlayMusicOn() override;
    MediaDevice& Player();  // mp1, made at the first music
    // The boss key holds the session still, and lets it go on.
    void SuspendForBossKey();
    void ResumeAfterBossKey();
    std::optional<std::pair<int, BookView::Cursor>> bossView_;

    void BuildControls();
    void BuildMenu();
    void BuildTimers();
    void BuildActivities();
    QAction* AddItem(QMenu* menu, const char* name, const char* caption, void (TForm1::*command)(),
                     const QKeySequence& shortcut = {});
    // The reading place from the caret (or the sentence spoken) in the text on show.
    void UpdatePlace();
    // 全文阅读 from the menu: the whole book, or back to the chapter that holds the place.
    void FullTextToggled();
    WholeBookPlaceKeeper* wholeBookPlace_ = nullptr;  // the place of full-text mode
    FirstWindowHint* firstWindowHint_ = nullptr;  // the view with no book open: what to do
    UserGuide* userGuide_ = nullptr;              // 帮助 → 用户手册

    OpenBook book_;
    OpenBook::Subscription bookListener_;
    Activities activities_;
    std::vector<Activities::Registration> activityRegistrations_;
    MenuRegistry menus_;
    SettingsPageRegistry pages_;
    Text versionTitle_;
    unsigned short hotKeyAtom_ = 0;

    QGroupBox* grp1_ = nullptr;
    QComboBox* cbb1_ = nullptr;
    QGroupBox* grp2_ = nullptr;
    BookView* redt1_ = nullptr;
    StatusPanels* stat1_ = nullptr;
    QPlainTextEdit* mmo1_ = nullptr;
    QPushButton* btn1_ = nullptr;
    QTimer* tmr1_ = nullptr;
    QTimer* tmr2_ = nullptr;
    QTimer* tmr3_ = nullptr;
    QTimer* tmr4_ = nullptr;
    QMenu* popupMenu1_ = nullptr;

    ScriptChoice* scripts_ = nullptr;
    TextCleaning* cleaning_ = nullptr;  // 净化
    ChapterRulesMenu* chapterRules_ = nullptr;
    PlaceCommands* places_ = nullptr;
    RuleAdviceBar* ruleAdvice_ = nullptr;   // the bar that offers a better chapter rule
    ChapterPanel* chapterPanel_ = nullptr;  // 目录面板
    SyncService* sync_ = nullptr;  // WebDAV sync of places and bookmarks
    TForm3* form3_ = nullptr;
    ReadingComfort* comfort_ = nullptr;  // continuous reading, auto-scroll, full screen, typesetting, themes
    bool destroyed_ = false;
    unsigned openGeneration_ = 0;  // a newer open command ends an older one's scan
    // The BookText that full-text mode put into the view, when the view's text converts back to
    // exactly its bytes: saving then writes them without reading the view back.
    bool ViewHoldsBook() const;
    // The encoding of the book whose text the view shows (an empty book leaves the last one's).
    TextEncoding shownEncoding_;

    // --- The shell and appearance parts (owned as children of this window) ---
public:
    std::shared_ptr<HttpClient>& idhtp1() { return idhtp1_; }  // made at the first update check
    bool& updateCheckRunning() { return updateCheckRunning_; }  // idhtp1 carries one request at a time

private:
    TrayIcon* trayIcon_ = nullptr;
    MediaDevice* mp1_ = nullptr;
    ReadAloud* readAloud_ = nullptr;
    std::shared_ptr<HttpClient> idhtp1_;
    bool ordinaryMinimize_ = false;
    bool updateCheckRunning_ = false;
    FontChoice dlgFont1_;
    QColor dlgColor1_ = Qt::black;
    ReaderKeys* readerKeys_ = nullptr;
    BossKey* bossKey_ = nullptr;
    DiscreetMode* discreetMode_ = nullptr;
};

}  // namespace txt
