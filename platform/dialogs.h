// Every modal interaction of the reader goes through here: file dialogs, font and colour
// dialogs, message boxes. Production shows Qt's own dialogs; a test installs a script that
// answers them in advance and records what was asked.
#pragma once

#include <functional>
#include <string>

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

class QWidget;

namespace txt {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No, Cancel };

struct FontChoice {
    QFont font;
    QColor color;
};

// One modal interaction as the program asked for it.
struct DialogRecord {
    enum class Kind { Message, OpenFile, SaveFile, Font, Color } kind;
    QString text;   // message text, or the filter of a file dialog
    QString title;  // message title, or the default extension of the save dialog
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    QWidget* owner = nullptr;
};

// Answers given in advance, consumed in order. An interaction with no answer left is
// answered as a cancel (No for a question), so a test never hangs on a dialog.
struct DialogScript {
    std::deque<MessageAnswer> messages;
    std::deque<std::optional<QString>> files;  // open and save dialogs; nullopt = cancel
    std::deque<std::optional<FontChoice>> fonts;
    std::deque<std::optional<QColor>> colors;
    std::vector<DialogRecord> asked;
    // Runs while a message box is open, before its answer: the user taking their time.
    std::function<void()> whileAsked;

    int Count(DialogRecord::Kind kind) const;
    const DialogRecord* Last(DialogRecord::Kind kind) const;
};

class Dialogs {
public:
    static MessageAnswer Message(QWidget* owner, const QString& text, const QString& title, MessageIcon icon,
                                 MessageButtons buttons = MessageButtons::Ok);
    // Run around every message box: what moves or sounds holds still while the user is asked.
    static void SetModalHooks(std::function<void()> opening, std::function<void()> closed);
    // `filter` in the reader's own form "description|patterns", several pairs joined by "|".
    static std::optional<QString> OpenFile(QWidget* owner, const QString& filter);
    // A name typed without an extension gets ".<defaultExt>".
    static std::optional<QString> SaveFile(QWidget* owner, const QString& filter, const QString& defaultExt);
    static std::optional<FontChoice> ChooseFont(QWidget* owner, const FontChoice& initial);
    static std::optional<QColor> ChooseColor(QWidget* owner, const QColor& initial);

    // Tests: install a script (nullptr removes it); the script outlives its use.
    static void SetScript(DialogScript* script);
    static DialogScript* Script();

    // Turns "a|b|c|d" into Qt's "a (b);;c (d)".
    static QString QtFilter(const QString& filter);
};

// Shows the general error report for a message in GBK.
void ReportError(const std::string& gbkMessage);

}  // namespace txt
