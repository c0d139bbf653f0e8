// 净化 in the main window: the replace rules of the book on show applied to what the view shows,
// 查看 → 净化规则 (the page 净化 of 设置), the view's "净化此文本", and the status bar's word on
// how many rules are at work.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

#include "cleaning/replace_rules.h"
#include "reader/open_book.h"
#include "reader/reader_parts.h"
#include "settings/options.h"

class QAction;
class QMenu;

namespace txt {

// One's own rules and the built-in ones as Config.ini keeps them.
struct StoredRules {
    std::vector<ReplaceRule> rules;    // built-in ones first (on or off), then one's own, in order
    std::vector<RefusedRule> damaged;  // entries of [replace_rules] that could not be read
};
StoredRules LoadStoredRules(const OptionStore& store);
// Writes one's own rules (those without `builtin`) and which built-in ones are on.
void SaveStoredRules(const OptionStore& store, const std::vector<ReplaceRule>& rules);

class TextCleaning : public QObject {
    Q_OBJECT
public:
    explicit TextCleaning(ReaderParts parts, OptionStore store = OptionStore::ForRun());

    // Compiles the stored rules for the book on show and shows its text through them.
    void Apply();
    // The rules at work in the book on show (after Apply), and those refused with the reason.
    int ActiveRules() const { return compiled_ ? compiled_->Count() : 0; }
    const std::vector<RefusedRule>& Refused() const { return refused_; }
    std::shared_ptr<const CompiledRules> Rules() const { return compiled_; }
    // The status bar's line for the book on show.
    QString StatusLine() const;

    // "净化此文本": a plain rule removing `text`, for the book on show or (`allBooks`) every book.
    void AddRuleRemoving(const QString& text, bool allBooks);
    // 文件 → 另存为净化后文本: what the view shows, in the book's encoding (GB18030 where a
    // character does not fit).
    void SaveCleanText();
    // 查看 → 净化规则: the settings dialog at the page 净化.
    void ShowRulesPage();

    QAction* MenuAction() const { return menuAction_; }

private:
    void ExtendContextMenu(QMenu* menu);

    ReaderParts parts_;
    OptionStore store_;
    OpenBook::Subscription subscription_;
    std::shared_ptr<const CompiledRules> compiled_;
    std::vector<RefusedRule> refused_;
    QAction* menuAction_ = nullptr;
};

}  // namespace txt
