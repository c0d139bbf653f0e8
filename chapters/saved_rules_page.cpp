#include "chapters/saved_rules_page.h"

#include <QAction>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "reader/open_book.h"
#include "settings/option_table.h"

namespace txt {

namespace {

constexpr const char* kRulesFilter = "目录规则 (*.json)|*.json|所有文件 (*.*)|*.*";

QString Q(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

SavedChapterRulesMenu::SavedChapterRulesMenu(ReaderParts parts, ChapterRulesMenu* rules)
    : QObject(parts.window), parts_(parts), rules_(rules)
{
    setObjectName(QStringLiteral("SavedChapterRules"));
    // After the menu's own refresh, which checks the built-in items.
    connect(rules_->Menu(), &QMenu::aboutToShow, this, &SavedChapterRulesMenu::Refresh);
}

void SavedChapterRulesMenu::Refresh()
{
    QMenu* menu = rules_->Menu();
    for (QAction* item : items_) menu->removeAction(item), item->deleteLater();
    items_.clear();
    const std::vector<SavedChapterRule> saved = LoadSavedChapterRules(OptionStore::ForRun()).rules;
    if (saved.empty()) return;
    const OptionStore store = OptionStore::ForRun();
    const std::string book = parts_.book.BookName();
    const RuleChoice choice = RuleChoiceFor(store, book);
    const std::string chosenName = GbkToUtf8(store.Get(InSection(kBookRuleNameOption, book)));
    items_.append(menu->addSeparator());
    for (const SavedChapterRule& rule : saved) {
        QAction* item = menu->addAction(Q(rule.name));
        item->setObjectName(QStringLiteral("SavedRule_") + Q(rule.name));
        item->setCheckable(true);
        item->setEnabled(!parts_.book.BookText().empty());
        const bool chosen = choice.id == kCustomRuleId && choice.pattern == rule.pattern && chosenName == rule.name;
        item->setChecked(chosen);
        // The built-in 自定义… item stands unchecked while a saved rule is the book's.
        if (chosen)
            for (QAction* other : menu->actions())
                if (other->objectName() == QStringLiteral("RuleCustom")) other->setChecked(false);
        const QString name = Q(rule.name);
        connect(item, &QAction::triggered, this, [this, name] { Choose(name); });
        items_.append(item);
    }
}

bool SavedChapterRulesMenu::Choose(const QString& name)
{
    const std::string wanted = name.toStdString();
    for (const SavedChapterRule& rule : LoadSavedChapterRules(OptionStore::ForRun()).rules) {
        if (rule.name != wanted) continue;
        if (!rules_->Choose({std::string(kCustomRuleId), rule.pattern})) return false;
        try {
            OptionStore::ForRun().Set(InSection(kBookRuleNameOption, parts_.book.BookName()), Utf8ToGb18030(rule.name));
        } catch (const Error&) {
        }
        return true;
    }
    return false;
}

// --- The page ---

namespace {

class SavedRulesPage : public SettingsPage {
public:
    explicit SavedRulesPage(QWidget* parent) : SettingsPage(parent)
    {
        setObjectName(QStringLiteral("SavedChapterRulesPage"));
        auto* layout = new QVBoxLayout(this);
        auto* hint = new QLabel(QStringLiteral("保存的规则出现在 查看 → 目录规则 中，可为任何一本书选用。"), this);
        hint->setWordWrap(true);
        layout->addWidget(hint);
        list_ = new QListWidget(this);
        list_->setObjectName(QStringLiteral("savedRules"));
        layout->addWidget(list_);
        auto* row = new QHBoxLayout;
        name_ = new QLineEdit(this);
        name_->setObjectName(QStringLiteral("ruleName"));
        name_->setPlaceholderText(QStringLiteral("名称"));
        pattern_ = new QLineEdit(this);
        pattern_->setObjectName(QStringLiteral("rulePattern"));
        pattern_->setPlaceholderText(QStringLiteral("规则（正则表达式），如 ^第.{1,9}[章回节]"));
        auto* add = new QPushButton(QStringLiteral("保存规则"), this);
        add->setObjectName(QStringLiteral("addRule"));
        row->addWidget(name_, 1);
        row->addWidget(pattern_, 3);
        row->addWidget(add);
        layout->addLayout(row);
        auto* buttons = new QHBoxLayout;
        auto* remove = new QPushButton(QStringLiteral("删除"), this);
        remove->setObjectName(QStringLiteral("removeRule"));
        auto* import = new QPushButton(QStringLiteral("导入…"), this);
        import->setObjectName(QStringLiteral("importRules"));
        auto* exportButton = new QPushButton(QStringLiteral("导出…"), this);
        exportButton->setObjectName(QStringLiteral("exportRules"));
        buttons->addWidget(remove);
        buttons->addStretch();
        buttons->addWidget(import);
        buttons->addWidget(exportButton);
        layout->addLayout(buttons);
        status_ = new QLabel(this);
        status_->setObjectName(QStringLiteral("status"));
        status_->setTextFormat(Qt::PlainText);
        status_->setWordWrap(true);
        layout->addWidget(status_);
        connect(add, &QPushButton::clicked, this, [this] { Add(); });
        connect(remove, &QPushButton::clicked, this, [this] {
            const int row = list_->currentRow();
            if (row < 0 || row >= static_cast<int>(rules_.size())) return;
            rules_.erase(rules_.begin() + row);
            Fill();
            emit Changed();
        });
        connect(import, &QPushButton::clicked, this, [this] { Import(); });
        connect(exportButton, &QPushButton::clicked, this, [this] { Export(); });
    }
    QString Title() const override { return QStringLiteral("自定义目录规则"); }
    void Load() override
    {
        StoredChapterRules stored = LoadSavedChapterRules(OptionStore::ForRun());
        rules_ = std::move(stored.rules);
        Fill();
        QString text;
        for (const std::string& damaged : stored.damaged)
            text += Q(damaged) + QStringLiteral("：Config.ini 中的这条规则已损坏，未载入\n");
        status_->setText(text.trimmed());
    }
    void Save() override { SaveSavedChapterRules(OptionStore::ForRun(), rules_); }

private:
    void Fill()
    {
        list_->clear();
        for (const SavedChapterRule& rule : rules_)
            list_->addItem(Q(rule.name) + QStringLiteral("　") + Q(rule.pattern));
    }
    void Add()
    {
        ChapterRulesImport one;
        one.rules.push_back({name_->text().trimmed().toStdString(), pattern_->text().toStdString()});
        if (const std::string problem = SavedRuleProblem(one.rules.front()); !problem.empty()) {
            status_->setText(QStringLiteral("未保存：") + Q(problem));
            return;
        }
        Merge(one);
        name_->clear();
        pattern_->clear();
    }
    void Merge(ChapterRulesImport& imported)
    {
        MergeChapterRules(rules_, imported);
        Fill();
        QString text = QStringLiteral("导入 %1 条规则").arg(imported.rules.size());
        if (!imported.refused.empty()) text += QStringLiteral("，%1 条未导入：").arg(imported.refused.size());
        for (const RefusedChapterRule& refused : imported.refused)
            text += QStringLiteral("\n") + (refused.name.empty() ? QString() : Q(refused.name) + QStringLiteral("：")) +
                    Q(refused.reason);
        status_->setText(text);
        if (!imported.rules.empty()) emit Changed();
    }
    void Import()
    {
        const std::optional<QString> path = Dialogs::OpenFile(this, QString::fromUtf8(kRulesFilter));
        if (!path) return;
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly)) {
            status_->setText(QStringLiteral("无法打开文件：") + *path);
            return;
        }
        if (file.size() > static_cast<qint64>(kMaxChapterRulesFileBytes)) {
            status_->setText(QStringLiteral("文件过大（上限 1 MB），未导入"));
            return;
        }
        const QByteArray bytes = file.readAll();
        ChapterRulesImport imported = ParseChapterRulesJson(std::string_view(bytes.constData(), bytes.size()));
        Merge(imported);
    }
    void Export()
    {
        const std::optional<QString> path =
            Dialogs::SaveFile(this, QString::fromUtf8(kRulesFilter), QStringLiteral("json"));
        if (!path) return;
        const std::string text = ChapterRulesToJson(rules_);
        QFile file(*path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
            !file.flush()) {
            status_->setText(QStringLiteral("无法写入文件：") + *path);
            return;
        }
        status_->setText(QStringLiteral("已导出 %1 条规则").arg(rules_.size()));
    }

    std::vector<SavedChapterRule> rules_;
    QListWidget* list_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* pattern_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace

SettingsPageFactory SavedChapterRulesPage()
{
    return [](QWidget* parent) { return new SavedRulesPage(parent); };
}

}  // namespace txt
