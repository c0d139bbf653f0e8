/*
 * A settings page holding one check box tied to kReopenLastBook. The constructor builds the box
 * and loads the stored value, and any toggle emits Changed. Save writes the value through the
 * page's own OptionStore.
 */
#include "places/reopen_page.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "places/recent_books.h"

namespace txt {

ReopenPage::ReopenPage(QWidget* parent, OptionStore store) : SettingsPage(parent), store_(std::move(store))
{
    setObjectName(QStringLiteral("reopenPage"));
    auto* layout = new QVBoxLayout(this);
    check_ = new QCheckBox(QStringLiteral("启动时打开上次阅读的书(&R)"), this);
    check_->setObjectName(QStringLiteral("reopenLast"));
    layout->addWidget(check_);
    layout->addStretch(1);
    connect(check_, &QCheckBox::toggled, this, &SettingsPage::Changed);
    Load();
}

void ReopenPage::Load()
{
    check_->setChecked(store_.Get(kReopenLastBook));
}

void ReopenPage::Save()
{
    store_.Set(kReopenLastBook, check_->isChecked());
}

}  // namespace txt
