#include "cleaning/cleaning_page.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "cleaning/builtin_rules.h"
#include "cleaning/rules_json.h"
#include "cleaning/text_cleaning.h"
#include "platform/dialogs.h"
#include "reader/book.h"
#include "reader/file_replace.h"
#include "settings/option_table.h"

namespace txt {

namespace {

enum Column { kOn, kName, kPattern, kReplacement, kRegex, kScope, kTitles, kColumns };

QString Q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

const QString kJsonFilter = QStringLiteral("替换规则 (*.json)|*.json|所有文件 (*.*)|*.*");

}  // namespace

CleaningPage::CleaningPage(QWidget* parent, OptionStore store, std::function<void()> applied)
    : SettingsPage(parent), store_(std::move(store)), applied_(std::move(applied))
{
    setObjectName(QStringLiteral("CleaningPage"));
    auto* layout = new QVBoxLayout(this);
    on_ = new QCheckBox(QStringLiteral("显示时应用替换规则（不改动书的文件）"), this);
    on_->setObjectName(QStringLiteral("cleaningOn"));
    layout->addWidget(on_);

    auto* builtinBox = new QGroupBox(QStringLiteral("内置规则（默认关闭）"), this);
    auto* grid = new QGridLayout(builtinBox);
    int i = 0;
    for (const ReplaceRule& rule : BuiltinRules()) {
        auto* box = new QCheckBox(Q(rule.name), builtinBox);
        box->setObjectName(QStringLiteral("builtin_") + Q(rule.builtin));
        box->setToolTip(Q(rule.pattern));
        grid->addWidget(box, i / 2, i % 2);
        builtins_.emplace_back(rule, box);
        connect(box, &QCheckBox::toggled, this, &SettingsPage::Changed);
        ++i;
    }
    layout->addWidget(builtinBox);

    layout->addWidget(new QLabel(QStringLiteral("自己的规则（依次应用，在内置规则之后）："), this));
    table_ = new QTableWidget(0, kColumns, this);
    table_->setObjectName(QStringLiteral("cleaningRules"));
    table_->setHorizontalHeaderLabels({QStringLiteral("启用"), QStringLiteral("名称"), QStringLiteral("要替换的内容"),
                                       QStringLiteral("替换为"), QStringLiteral("正则"), QStringLiteral("只用于书名含"),
                                       QStringLiteral("标题")});
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->verticalHeader()->setVisible(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setColumnWidth(kOn, 40);
    table_->setColumnWidth(kName, 110);
    table_->setColumnWidth(kPattern, 150);
    table_->setColumnWidth(kReplacement, 70);
    table_->setColumnWidth(kRegex, 40);
    table_->setColumnWidth(kScope, 90);
    table_->setColumnWidth(kTitles, 40);
    layout->addWidget(table_, 1);
    connect(table_, &QTableWidget::itemChanged, this, &SettingsPage::Changed);

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const QString& text, const char* name, auto slot) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    button(QStringLiteral("新建"), "newRule", [this] {
        ReplaceRule rule;
        rule.name = "新规则";
        AddRow(rule);
        table_->setCurrentCell(table_->rowCount() - 1, kPattern);
        emit Changed();
    });
    button(QStringLiteral("删除"), "removeRule", [this] {
        if (table_->currentRow() >= 0) table_->removeRow(table_->currentRow());
        emit Changed();
    });
    button(QStringLiteral("上移"), "ruleUp", [this] { MoveRow(-1); });
    button(QStringLiteral("下移"), "ruleDown", [this] { MoveRow(1); });
    buttons->addStretch();
    button(QStringLiteral("导入..."), "importRules", [this] { Import(); });
    button(QStringLiteral("导出..."), "exportRules", [this] { Export(); });
    layout->addLayout(buttons);

    problems_ = new QLabel(this);
    problems_->setObjectName(QStringLiteral("cleaningProblems"));
    problems_->setWordWrap(true);
    problems_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(problems_);
    auto* note = new QLabel(
        QStringLiteral("可导入阅读（Legado）导出的替换规则 JSON。选中文字后右键“净化此文本”可直接添加规则。"), this);
    note->setWordWrap(true);
    layout->addWidget(note);
}

void CleaningPage::AddRow(const ReplaceRule& rule)
{
    const QSignalBlocker block(table_);
    const int row = table_->rowCount();
    table_->insertRow(row);
    const auto check = [&](int column, bool on) {
        auto* item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        table_->setItem(row, column, item);
    };
    check(kOn, rule.enabled);
    table_->setItem(row, kName, new QTableWidgetItem(Q(rule.name)));
    table_->setItem(row, kPattern, new QTableWidgetItem(Q(rule.pattern)));
    table_->setItem(row, kReplacement, new QTableWidgetItem(Q(rule.replacement)));
    check(kRegex, rule.isRegex);
    table_->setItem(row, kScope, new QTableWidgetItem(Q(rule.scope)));
    check(kTitles, rule.onTitles);
    // What the table has no column for rides along with the name.
    table_->item(row, kName)->setData(Qt::UserRole, QString::fromStdString(RuleToLine(rule)));
}

std::vector<ReplaceRule> CleaningPage::Rules() const
{
    std::vector<ReplaceRule> rules;
    for (const auto& [rule, box] : builtins_) {
        ReplaceRule r = rule;
        r.enabled = box->isChecked();
        rules.push_back(r);
    }
    for (int row = 0; row < table_->rowCount(); ++row) {
        ReplaceRule r;
        RuleFromLine(table_->item(row, kName)->data(Qt::UserRole).toString().toStdString(), r);
        r.builtin.clear();
        r.enabled = table_->item(row, kOn)->checkState() == Qt::Checked;
        r.name = table_->item(row, kName)->text().toStdString();
        r.pattern = table_->item(row, kPattern)->text().toStdString();
        r.replacement = table_->item(row, kReplacement)->text().toStdString();
        r.isRegex = table_->item(row, kRegex)->checkState() == Qt::Checked;
        r.scope = table_->item(row, kScope)->text().toStdString();
        r.onTitles = table_->item(row, kTitles)->checkState() == Qt::Checked;
        if (r.name.empty()) r.name = r.pattern;
        rules.push_back(r);
    }
    return rules;
}

void CleaningPage::Load()
{
    on_->setChecked(store_.Get(kCleaningOn));
    const StoredRules stored = LoadStoredRules(store_);
    table_->setRowCount(0);
    for (const ReplaceRule& rule : stored.rules) {
        if (rule.builtin.empty()) {
            AddRow(rule);
            continue;
        }
        for (auto& [builtin, box] : builtins_)
            if (builtin.builtin == rule.builtin) box->setChecked(rule.enabled);
    }
    ShowProblems(stored.damaged);
}

void CleaningPage::Save()
{
    store_.Set(kCleaningOn, on_->isChecked());
    SaveStoredRules(store_, Rules());
    if (applied_) applied_();
}

QString CleaningPage::Problem() const
{
    for (const ReplaceRule& rule : Rules()) {
        if (!rule.builtin.empty()) continue;
        const std::string problem = RuleProblem(rule);
        if (!problem.empty()) return QStringLiteral("规则“%1”不能使用：%2").arg(Q(rule.name), Q(problem));
    }
    return {};
}

void CleaningPage::AddRules(const std::vector<ReplaceRule>& rules, const std::vector<RefusedRule>& refused)
{
    for (const ReplaceRule& rule : rules) AddRow(rule);
    ShowProblems(refused);
    emit Changed();
}

void CleaningPage::ShowProblems(const std::vector<RefusedRule>& refused)
{
    QString text;
    for (const RefusedRule& r : refused)
        text += QStringLiteral("未导入：%1 —— %2\n").arg(Q(r.name.empty() ? std::string("文件") : r.name), Q(r.reason));
    problems_->setText(text.trimmed());
}

void CleaningPage::Import()
{
    const std::optional<QString> path = Dialogs::OpenFile(this, kJsonFilter);
    if (!path) return;
    std::string json;
    try {
        json = ReadWholeFile(QFile::encodeName(*path).toStdString());
    } catch (const std::exception& e) {
        Dialogs::Message(this, QStringLiteral("无法读取文件“%1”。").arg(*path), QStringLiteral("净化"),
                         MessageIcon::Warning);
        return;
    }
    const RulesImport imported = ParseRulesJson(json);
    AddRules(imported.rules, imported.refused);
}

void CleaningPage::Export()
{
    const std::optional<QString> path = Dialogs::SaveFile(this, kJsonFilter, QStringLiteral("json"));
    if (!path) return;
    std::vector<ReplaceRule> own;
    for (const ReplaceRule& rule : Rules())
        if (rule.builtin.empty()) own.push_back(rule);
    try {
        ReplaceFile(QFile::encodeName(*path).toStdString(), RulesToJson(own));
    } catch (const std::exception& e) {
        Dialogs::Message(this, QStringLiteral("无法写入文件“%1”。%2").arg(*path, QString::fromLocal8Bit(e.what())),
                         QStringLiteral("净化"), MessageIcon::Warning);
    }
}

void CleaningPage::MoveRow(int by)
{
    const int row = table_->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= table_->rowCount()) return;
    const QSignalBlocker block(table_);
    for (int c = 0; c < kColumns; ++c) {
        QTableWidgetItem* a = table_->takeItem(row, c);
        QTableWidgetItem* b = table_->takeItem(to, c);
        table_->setItem(row, c, b);
        table_->setItem(to, c, a);
    }
    table_->setCurrentCell(to, table_->currentColumn());
    emit Changed();
}

}  // namespace txt
