// The main reader window: chapter list, text view, status bar, main menu, timers.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <memory>

#include "platform/dialogs.h"
#include "platform/hotkeys.h"
#include "reader/book_view.h"
#include "reader/encoding.h"
#include "reader/text_utils.h"
#include "settings/settings_dialog.h"

class QAction;
class QComboBox;
class QPlainTextEdit;

namespace txt {

class TForm3;
class ReadingComfort;
class ScriptChoice;
class ChapterRulesMenu;
class PlaceCommands;
class MediaDevice;
class TrayIcon;
class HttpClient;
class ReadAloud;
class ReaderKeys;
class BossKey;
class DiscreetMode;

// The status bar: three panels of 200 and 150 pixels, the last one running to the right end.
class StatusPanels : public QWidget {
    Q_OBJECT
public:
    explicit StatusPanels(QWidget* parent);
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);

private:
    QLabel* panels_[3] = {};
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // --- The reader's state, held for the whole run ---
    Text BookText;
    Text BookName;
    TextEncoding BookEncoding;  // the book file's own encoding, which Save writes
    QString BookPath;           // the book file opened last
    Text CurrentHeading;
    Text NextHeading;
    Text ChapterText;
    Text RestoredText;
    Text VersionTitle;
    unsigned short HotKeyAtom = 0;

    // --- Controls (object names as in the form) ---
    QGroupBox* grp1 = nullptr;
    QComboBox* cbb1 = nullptr;
    QGroupBox* grp2 = nullptr;
    BookView* redt1 = nullptr;
    StatusPanels* stat1 = nullptr;
    QPlainTextEdit* mmo1 = nullptr;
    QPushButton* btn1 = nullptr;
    QTimer* tmr1 = nullptr;
    QTimer* tmr2 = nullptr;
    QTimer* tmr3 = nullptr;
    QTimer* tmr4 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    ScriptChoice* scripts = nullptr;  // 查看 → 繁简: the script the book is read in
    ChapterRulesMenu* chapterRules = nullptr;  // 查看 → 目录规则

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

    // Find, go to, bookmarks, recent books, dropped books, another encoding.
    PlaceCommands* places = nullptr;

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
    void AddSettingsPage(SettingsPageFactory page) { settingsPages_.push_back(std::move(page)); }
    const std::vector<SettingsPageFactory>& SettingsPages() const { return settingsPages_; }
    ReadingComfort* Comfort() const { return comfort_; }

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
signals:
    // The open command has read a book file and is about to replace BookText.
    void BookChanging();
    // The open command has shown the new book and run the restore.
    void BookOpened();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // Runs a command as the message loop does: an uncaught error goes to the general error report.
    void RunCommand(void (TForm1::*command)());

private:
    void BuildControls();
    void BuildMenu();
    void BuildTimers();
    QAction* AddItem(QMenu* menu, const char* name, const char* caption, void (TForm1::*command)(),
                     const QKeySequence& shortcut = {});

    TForm3* form3_ = nullptr;
    std::vector<SettingsPageFactory> settingsPages_;
    ReadingComfort* comfort_ = nullptr;  // continuous reading, auto-scroll, full screen, typesetting, themes
    bool destroyed_ = false;
    unsigned openGeneration_ = 0;  // a newer open command ends an older one's scan
    bool bookLoading_ = false;     // from the chosen file's loading until the new book's first showing
    // The BookText that full-text mode put into the view, when the view's text converts back to
    // exactly its bytes: saving then writes them without reading the view back.
    bool ViewHoldsBook() const;
    // The encoding of the book whose text the view shows (an empty book leaves the last one's).
    TextEncoding shownEncoding_;

    // --- State of the shell and appearance parts (owned as children of this window) ---
public:
    TrayIcon* trayIcon = nullptr;
    MediaDevice* mp1 = nullptr;
    ReadAloud* readAloud = nullptr;      // 听书: reading the book aloud
    std::shared_ptr<HttpClient> idhtp1;  // made at the first update check
    bool ordinaryMinimize = false;       // a minimise that must not hide to the tray
    bool updateCheckRunning = false;     // idhtp1 carries one request at a time
    FontChoice dlgFont1;                 // the font dialog's own font and colour
    QColor dlgColor1 = Qt::black;        // the colour dialog's own colour
    ReaderKeys* readerKeys = nullptr;
    BossKey* bossKey = nullptr;
    DiscreetMode* discreetMode = nullptr;
};

// The application title, which names the taskbar button and titles the general error report.
QString ApplicationTitle();

}  // namespace txt
