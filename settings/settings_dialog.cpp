#include "settings/settings_dialog.h"

#include <algorithm>
#include <iterator>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "platform/dialogs.h"

namespace txt {

namespace {
// The pages of 设置 in the order a reader looks for them: how the text looks, then how the book
// is cut and shown, listening, the keys, and what happens at start.
constexpr std::string_view kPageOrder[] = {"typesetting", "theme", "chapters", "scripts",
                                           "cleaning",    "voice", "keys",     "reopen"};

int PageRank(std::string_view id)
{
    for (std::size_t i = 0; i < std::size(kPageOrder); ++i)
        if (kPageOrder[i] == id) return static_cast<int>(i);
    return static_cast<int>(std::size(kPageOrder));
}
}  // namespace

void SettingsPageRegistry::Add(std::string_view id, SettingsPageFactory page)
{
    entries_.push_back({std::string(id), std::move(page), PageRank(id), static_cast<int>(entries_.size())});
    std::vector<Entry> sorted = entries_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.rank < b.rank; });
    ordered_.clear();
    for (const Entry& entry : sorted) ordered_.push_back(entry.page);
}

SettingsDialog::SettingsDialog(const std::vector<SettingsPageFactory>& pages, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowTitle(QStringLiteral("设置"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("pages"));
    list_->setMaximumWidth(140);
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("stack"));
    for (const SettingsPageFactory& make : pages) {
        SettingsPage* page = make(stack_);
        if (!page) continue;
        page->Load();
        pages_.push_back(page);
        stack_->addWidget(page);
        list_->addItem(page->Title());
        connect(page, &SettingsPage::Changed, page, &SettingsPage::Preview);
    }
    connect(list_, &QListWidget::currentRowChanged, stack_, &QStackedWidget::setCurrentIndex);
    list_->setCurrentRow(0);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    buttons->button(QDialogButtonBox::Apply)->setText(QStringLiteral("应用"));
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { Apply(); });

    auto* body = new QHBoxLayout;
    body->addWidget(list_);
    body->addWidget(stack_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(buttons);
    resize(640, 440);
}

int SettingsDialog::PageCount() const
{
    return int(pages_.size());
}

SettingsPage* SettingsDialog::Page(int index) const
{
    return index >= 0 && index < PageCount() ? pages_[std::size_t(index)] : nullptr;
}

SettingsPage* SettingsDialog::PageTitled(const QString& title) const
{
    for (SettingsPage* page : pages_) {
        if (page->Title() == title) return page;
    }
    return nullptr;
}

void SettingsDialog::ShowPage(const QString& title)
{
    for (int i = 0; i < PageCount(); ++i) {
        if (pages_[std::size_t(i)]->Title() == title) list_->setCurrentRow(i);
    }
}

bool SettingsDialog::Apply()
{
    for (int i = 0; i < PageCount(); ++i) {
        const QString problem = pages_[std::size_t(i)]->Problem();
        if (problem.isEmpty()) continue;
        list_->setCurrentRow(i);
        Dialogs::Message(this, problem, QStringLiteral("设置"), MessageIcon::Warning);
        return false;
    }
    // A page that cannot write its values (Config.ini not writable) says so through the general
    // error report; the pages before it are kept.
    for (SettingsPage* page : pages_) page->Save();
    return true;
}

void SettingsDialog::accept()
{
    if (Apply()) QDialog::accept();
}

void SettingsDialog::reject()
{
    for (SettingsPage* page : pages_) page->Revert();
    QDialog::reject();
}

}  // namespace txt
