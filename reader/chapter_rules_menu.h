// The window side of the chapter rules: the menu 查看 → 目录规则, the dialog for one's own
// pattern, the settings page 目录, and the chapter list's entries that are cut by places.
#pragma once

#include <QDialog>
#include <QObject>

#include <array>
#include <optional>
#include <string_view>

#include "reader/chapter_rules.h"
#include "reader/reader_parts.h"
#include "reader/bookmark.h"
#include "settings/option_table.h"
#include "settings/settings_dialog.h"

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

namespace txt {

// The settings (kDefaultRuleOption, kDeduplicateOption) and a book's own choice (kBookRuleOption,
// kBookPatternOption) are entries of settings/option_table.h.

// The rule a book opens with: its own choice, else the setting. A stored name that is no rule
// (hand-edited, or from a newer version) is 默认.
RuleChoice RuleChoiceFor(const OptionStore& store, std::string_view bookName);
// Each chapter once: the setting, or the book's own wish (kBookDedupOption).
bool DeduplicateChapters(const OptionStore& store, std::string_view bookName = {});

// The chapter list's entries. Entries cut by places carry their place in the book.
void AddChapterEntry(QComboBox* list, const HeadingEntry& entry, bool byPlace);
bool ListCutsByPlace(const QComboBox* list);
// The list's entries as a ChapterList (texts and places).
ChapterList ChapterListOf(const QComboBox* list);
// Chapter k of a list cut by places; nothing for a list cut by 默认's rule.
std::optional<ChapterCut> CutChapterByPlace(const QComboBox* list, std::string_view book, int k);
// The restore's text for entry b of a list cut by places (b outside the list: the text before
// the first heading for -1, the whole book beyond the end); nothing for 默认's list.
std::optional<RestoredChapter> RestoreChapterByPlace(const QComboBox* list, std::string_view book, int b);
// The empty chapter list says where the rules are (its texts stay as they are otherwise).
void UpdateEmptyListHint(QComboBox* list, bool bookOpen);

// The list the open command fills for a book with a rule other than 默认 (or de-duplication):
// a pattern that fails on this book gives 默认's list.
ChapterList ScanForOpening(std::string_view book, const RuleChoice& choice, bool deduplicate);

// The dialog for one's own pattern: shows how many headings it finds in the open book and the
// first few; a pattern that cannot be used says why and cannot be kept.
class CustomRuleDialog : public QDialog {
    Q_OBJECT
public:
    CustomRuleDialog(QWidget* parent, std::string_view book, const QString& pattern);
    QString Pattern() const;
    void SetPattern(const QString& pattern);
    // Checks the pattern now (it is checked a moment after each change anyway).
    void CheckNow();
    QString Status() const;
    bool CanKeep() const;

private:
    std::string_view book_;
    QLineEdit* edit_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* ok_ = nullptr;
    QTimer* delay_ = nullptr;
};

// The submenu 目录规则 of 查看 and what its items do.
class ChapterRulesMenu : public QObject {
    Q_OBJECT
public:
    // The submenu goes into the view menu.
    explicit ChapterRulesMenu(ReaderParts parts);

    // Stores the choice for the open book and applies it: the list is made again, the same
    // text stays on screen, and the chapter that now holds it is the one selected. A pattern that
    // fails leaves the list as it was, says why, and is not stored.
    bool Choose(const RuleChoice& choice);
    // 自定义…: the dialog, then Choose.
    void CustomClick();
    // The open book is scanned again by the rule it now has (after the settings changed).
    void Reapply();
    QMenu* Menu() const { return menu_; }

private:
    bool Apply(const RuleChoice& choice);
    void Refresh();

    ReaderParts parts_;
    QMenu* menu_ = nullptr;
    QActionGroup* group_ = nullptr;
    bool busy_ = false;
};

// The settings page 目录: the rule for books without their own choice, and de-duplication.
SettingsPageFactory ChapterRulesPage(ChapterRulesMenu* menu);

}  // namespace txt
