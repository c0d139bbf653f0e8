// The page 净化 of 设置: the replace rules on or off, the built-in ones each on its own, one's own
// rules in their order (new, removed, moved, imported from and exported to JSON).
#pragma once

#include <functional>
#include <vector>

#include "cleaning/replace_rules.h"
#include "settings/options.h"
#include "settings/settings_dialog.h"

class QCheckBox;
class QLabel;
class QTableWidget;

namespace txt {

class CleaningPage : public SettingsPage {
    Q_OBJECT
public:
    // `applied` runs after the values were kept (the view shows the book through them again).
    CleaningPage(QWidget* parent, OptionStore store, std::function<void()> applied);
    QString Title() const override { return QStringLiteral("净化"); }
    void Load() override;
    void Save() override;
    QString Problem() const override;

    // The rules as the page holds them: the built-in ones, then the table's.
    std::vector<ReplaceRule> Rules() const;
    // Adds rules at the table's end; what was refused is shown under it.
    void AddRules(const std::vector<ReplaceRule>& rules, const std::vector<RefusedRule>& refused);
    void Import();
    void Export();

private:
    void AddRow(const ReplaceRule& rule);
    void MoveRow(int by);
    void ShowProblems(const std::vector<RefusedRule>& refused);

    OptionStore store_;
    std::function<void()> applied_;
    QCheckBox* on_ = nullptr;
    std::vector<std::pair<ReplaceRule, QCheckBox*>> builtins_;
    QTableWidget* table_ = nullptr;
    QLabel* problems_ = nullptr;
};

}  // namespace txt
