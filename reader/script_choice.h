// The 繁简 choice of the main window: which script the book on show is read in. It converts
// what the view shows, the chapter list's titles and the book's name in the caption and the
// status bar; the book's text and every position in it stay the book's own.
#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "reader/reader_parts.h"
#include "reader/script_convert.h"
#include "settings/options.h"

class QAction;
class QActionGroup;
class QMenu;

namespace txt {

class ScriptChoice : public QObject {
    Q_OBJECT
public:
    // Adds the submenu 繁简 to the view menu and the page 繁简 to the settings dialog. The data
    // folder is OpenCC's own when empty.
    explicit ScriptChoice(ReaderParts parts, OptionStore store = OptionStore::ForRun(), std::string dataFolder = {});

    Script Current() const { return current_; }
    // The conversion of what is shown; nullptr for the book's own text.
    std::shared_ptr<const ScriptConverter> ShownConverter() const { return converter_; }
    QAction* Action(Script script) const;
    QMenu* Menu() const { return menu_; }

    // A book was opened: its own choice (or the default) applies.
    void BookOpened();
    // The user's choice from the menu: applied and remembered for the book on show.
    void Choose(Script script);
    // A chapter was shown: its heading in the caption is shown converted.
    void ChapterShown();

    // A title as shown in the current script.
    QString Shown(const QString& text) const;

    // Why a script cannot be chosen (its data missing or unreadable); empty when it can.
    QString Unavailable(Script script) const;

signals:
    // The script of what is shown changed (a book opened, a choice made).
    void Changed();

private:
    // Shows the book in `script`; false (and the original text) when its data cannot be read.
    bool Apply(Script script);
    std::shared_ptr<const ScriptConverter> Converter(Script script);
    void RefreshTitles();
    void UpdateMenu();

    ReaderParts parts_;
    OptionStore store_;
    std::string dataFolder_;
    QMenu* menu_ = nullptr;
    QActionGroup* group_ = nullptr;
    std::map<Script, QAction*> actions_;
    std::map<Script, std::shared_ptr<const ScriptConverter>> loaded_;
    std::map<Script, QString> failed_;  // scripts whose data could not be read, with the reason
    Script current_ = Script::Original;
    std::shared_ptr<const ScriptConverter> converter_;
    bool bookOpen_ = false;
    std::optional<QString> heading_;  // the heading of the chapter caption, as the book holds it
};

}  // namespace txt
