#include "cleaning/text_cleaning.h"

#include <QAction>
#include <QFile>
#include <QMenu>

#include <set>
#include <sstream>

#include "cleaning/builtin_rules.h"
#include "cleaning/cleaning_page.h"
#include "cleaning/rules_json.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/menu_registry.h"
#include "reader/book_view.h"
#include "reader/display_transform.h"
#include "reader/file_replace.h"
#include "reader/shown_text_save.h"
#include "settings/option_table.h"
#include "settings/settings_dialog.h"

namespace txt {

namespace {

constexpr int kMaxStoredRules = 2000;

TextOption RuleEntry(const std::string& key)
{
    static std::set<std::string, std::less<>> keys;  // the keys outlive the views into them
    return {kReplaceRulesSection, *keys.insert(key).first, "", 64 * 1024};
}

// The view's paragraphs through the book's replace rules.
class RulesTransform : public DisplayTransform {
public:
    explicit RulesTransform(std::shared_ptr<const CompiledRules> rules) : rules_(std::move(rules)) {}
    QString Display(const QString& text, PositionMap& map) const override
    {
        const std::u16string shown = rules_->Apply(
            std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())),
            map);
        return QString(reinterpret_cast<const QChar*>(shown.data()), static_cast<qsizetype>(shown.size()));
    }

private:
    std::shared_ptr<const CompiledRules> rules_;
};

}  // namespace

StoredRules LoadStoredRules(const OptionStore& store)
{
    StoredRules stored;
    std::set<std::string> on;
    std::stringstream ids(store.Get(kBuiltinRulesOn));
    for (std::string id; std::getline(ids, id, ',');) on.insert(id);
    for (ReplaceRule rule : BuiltinRules()) {
        rule.enabled = on.count(rule.builtin) > 0;
        stored.rules.push_back(std::move(rule));
    }
    int count = 0;
    if (!ParseIntValue(store.Raw(kReplaceRulesSection, "count"), count)) count = 0;
    count = std::clamp(count, 0, kMaxStoredRules);
    for (int i = 1; i <= count; ++i) {
        const std::string line = store.Get(RuleEntry(std::to_string(i)));
        ReplaceRule rule;
        if (line.empty()) continue;
        if (!RuleFromLine(line, rule) || !rule.builtin.empty()) {
            stored.damaged.push_back({"第 " + std::to_string(i) + " 条", "Config.ini 中的这条规则已损坏，未载入"});
            continue;
        }
        stored.rules.push_back(std::move(rule));
    }
    return stored;
}

void SaveStoredRules(const OptionStore& store, const std::vector<ReplaceRule>& rules)
{
    std::string on;
    int count = 0;
    for (const ReplaceRule& rule : rules) {
        if (!rule.builtin.empty()) {
            if (rule.enabled) on += (on.empty() ? "" : ",") + rule.builtin;
            continue;
        }
        if (count == kMaxStoredRules) break;
        store.Set(RuleEntry(std::to_string(++count)), RuleToLine(rule));
    }
    // Entries past the new end are emptied, so that a shorter list reads back as it is.
    int old = 0;
    if (ParseIntValue(store.Raw(kReplaceRulesSection, "count"), old))
        for (int i = count + 1; i <= std::min(old, kMaxStoredRules); ++i) store.Set(RuleEntry(std::to_string(i)), "");
    store.Set(RuleEntry("count"), std::to_string(count));
    store.Set(kBuiltinRulesOn, on);
}

TextCleaning::TextCleaning(ReaderParts parts, OptionStore store)
    : QObject(parts.window), parts_(parts), store_(std::move(store))
{
    setObjectName(QStringLiteral("TextCleaning"));
    menuAction_ = new QAction(QStringLiteral("净化规则(&Q)..."), parts_.window);
    menuAction_->setObjectName(QStringLiteral("Cleaning1"));
    connect(menuAction_, &QAction::triggered, this, [this] { ShowRulesPage(); });
    parts_.menus.Add("V1", menuAction_);
    auto* save = new QAction(QStringLiteral("另存为净化后文本(&C)..."), parts_.window);
    save->setObjectName(QStringLiteral("SaveClean1"));
    connect(save, &QAction::triggered, this, [this] { SaveCleanText(); });
    parts_.menus.Add("File1", save);
    parts_.pages.Add("cleaning",
                     [this](QWidget* parent) { return new CleaningPage(parent, store_, [this] { Apply(); }); });
    connect(parts_.view, &BookView::ContextMenuOpening, this, &TextCleaning::ExtendContextMenu);
    subscription_ = parts_.book.Listen([this](BookChange change) {
        if (change == BookChange::Book) Apply();
        if (change == BookChange::Opened) parts_.commands.Say(StatusLine());
    });
}

void TextCleaning::Apply()
{
    refused_.clear();
    std::shared_ptr<const CompiledRules> compiled;
    if (store_.Get(kCleaningOn)) {
        StoredRules stored = LoadStoredRules(store_);
        refused_ = stored.damaged;
        compiled = CompiledRules::Compile(stored.rules, GbkToUtf8(parts_.book.BookName()), RuleTarget::Text, &refused_);
    }
    compiled_ = compiled && !compiled->Empty() ? compiled : nullptr;
    parts_.view->SetDisplayStage(DisplayStage::ReplaceRules,
                                 compiled_ ? std::make_shared<RulesTransform>(compiled_) : nullptr);
}

QString TextCleaning::StatusLine() const
{
    QString line = ActiveRules() > 0 ? QStringLiteral("净化：本书有 %1 条替换规则生效").arg(ActiveRules())
                                     : QStringLiteral("净化：本书没有生效的替换规则");
    if (!refused_.empty())
        line +=
            QStringLiteral("；%1 条未用（%2：%3）")
                .arg(refused_.size())
                .arg(QString::fromStdString(refused_.front().name), QString::fromStdString(refused_.front().reason));
    return line;
}

void TextCleaning::AddRuleRemoving(const QString& text, bool allBooks)
{
    const QString pattern = text.trimmed();
    if (pattern.isEmpty()) return;
    StoredRules stored = LoadStoredRules(store_);
    ReplaceRule rule;
    rule.pattern = pattern.toStdString();
    rule.name = "净化：" + pattern.left(20).toStdString();
    if (!allBooks) rule.scope = GbkToUtf8(parts_.book.BookName());
    stored.rules.push_back(rule);
    try {
        SaveStoredRules(store_, stored.rules);
    } catch (const std::exception& e) {
        Dialogs::Message(parts_.window, QString::fromLocal8Bit(e.what()), QStringLiteral("净化"), MessageIcon::Warning);
        return;
    }
    Apply();
    parts_.commands.Say(StatusLine());
}

void TextCleaning::SaveCleanText()
{
    if (parts_.view->IsEmpty()) {
        Dialogs::Message(parts_.window, QStringLiteral("当前没有正文内容！"), QStringLiteral("错误"),
                         MessageIcon::Information);
        return;
    }
    const std::optional<QString> chosen =
        Dialogs::SaveFile(parts_.window, QStringLiteral("*.txt|*.txt"), QStringLiteral("txt"));
    if (!chosen) return;
    std::shared_ptr<const DisplayTransform> transform = parts_.view->SharedTransform();
    if (!transform)
        transform = std::make_shared<TransformChain>(std::vector<std::shared_ptr<const DisplayTransform>>{});
    try {
        SaveShownText(parts_.window, parts_.view->Bytes(), transform, parts_.book.Encoding(),
                      QFile::encodeName(*chosen).toStdString());
    } catch (const FileReplaceError& e) {
        Dialogs::Message(parts_.window,
                         QStringLiteral("无法写入文件“%1”。%2").arg(*chosen, QString::fromLocal8Bit(e.what())),
                         QStringLiteral("净化"), MessageIcon::Warning);
    }
}

void TextCleaning::ShowRulesPage()
{
    SettingsDialog dialog(parts_.pages.Pages(), parts_.window);
    dialog.ShowPage(QStringLiteral("净化"));
    dialog.exec();
    parts_.commands.Say(StatusLine());
}

void TextCleaning::ExtendContextMenu(QMenu* menu)
{
    const QString selected = parts_.view->SelectedText();
    if (selected.trimmed().isEmpty() || selected.contains(u'\n') || !parts_.book.IsOpen()) return;
    menu->addSeparator();
    QMenu* clean = menu->addMenu(QStringLiteral("净化此文本"));
    clean->menuAction()->setObjectName(QStringLiteral("CleanSelection"));
    QAction* forBook = clean->addAction(QStringLiteral("只在本书中删去"));
    forBook->setObjectName(QStringLiteral("CleanSelectionBook"));
    QAction* forAll = clean->addAction(QStringLiteral("在所有书中删去"));
    forAll->setObjectName(QStringLiteral("CleanSelectionAll"));
    connect(forBook, &QAction::triggered, this, [this, selected] { AddRuleRemoving(selected, false); });
    connect(forAll, &QAction::triggered, this, [this, selected] { AddRuleRemoving(selected, true); });
}

}  // namespace txt
