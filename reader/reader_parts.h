// What a feature of the main window works with instead of the window itself: the open book and
// the session's activities, the few controls it works on, the window's commands that change
// what is shown, and the registries where it adds its menu items and settings pages. A feature
// gets these and talks back through them; it never takes the window class.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QMainWindow>
#include <QString>

namespace txt {

class Activities;
class BookView;
class MenuRegistry;
class OpenBook;
class SettingsPageRegistry;

// The main window's commands that features may run, as the window's own menu items and keys
// run them.
class ReaderWindow {
public:
    virtual ~ReaderWindow() = default;
    // Shows chapter k as the chapter list does (the list selects it too).
    virtual void GoToChapter(int k, bool scrollToTop) = 0;
    // The previous (-1) or next (1) chapter, as Ctrl+Left and Ctrl+Right step.
    virtual void StepChapter(int direction) = 0;
    // 全文阅读.
    virtual void ShowWholeBook() = 0;
    // The open command's steps after its dialog, for a chosen file.
    virtual void OpenBookFile(const QString& path) = 0;
    // The book's name as shown (in the chosen script) in the window caption and status bar.
    virtual void ShowBookName(const QString& shownName) = 0;
    // Lays the controls out again for the window's size (after full screen).
    virtual void Relayout() = 0;
    // The text colour chosen by a theme, which the font dialog offers next.
    virtual void TextColorChosen(const QColor& color) = 0;
    // Writes the reading place of chapter mode now, as the auto-save's tick does.
    virtual void StorePlace() = 0;
    // A short message in the status bar (what a command did that the user may not see).
    virtual void Say(const QString& message) = 0;
};

// The background music, as features that must quiet it see it.
class BackgroundMusic {
public:
    virtual ~BackgroundMusic() = default;
    virtual bool MusicPlaying() const = 0;
    // Stops it where it is, and the loop with it.
    virtual void PauseMusic() = 0;
    // Plays on from there, unless the user stopped it (停止) or opened no music meanwhile.
    virtual void PlayMusicOn() = 0;
};

struct ReaderParts {
    OpenBook& book;
    Activities& activities;
    ReaderWindow& commands;
    BackgroundMusic& music;
    MenuRegistry& menus;
    SettingsPageRegistry& pages;
    QMainWindow* window;     // parent of dialogs; its menu bar, its central widget
    BookView* view;          // redt1
    QComboBox* chapterList;  // cbb1
    QGroupBox* listFrame;    // grp1
    QGroupBox* textFrame;    // grp2: its caption names the chapter on show
    QWidget* statusBar;      // stat1
};

}  // namespace txt
