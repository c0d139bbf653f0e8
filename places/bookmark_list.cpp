#include "places/bookmark_list.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/qtext.h"

namespace txt {

namespace {
constexpr int kMaxNameBytes = 200;

// At most kMaxNameBytes bytes, cut at a character boundary, so a stored entry stays short.
Text CutName(const Text& name)
{
    if (name.size() <= kMaxNameBytes) return name;
    return LeftChars(name, kMaxNameBytes / 2).substr(0, kMaxNameBytes);
}
}  // namespace

BookmarkListDialog::BookmarkListDialog(std::vector<NamedBookmark> marks,
                                       std::function<Where(const NamedBookmark&)> where,
                                       std::function<void(const std::vector<NamedBookmark>&)> store, QWidget* parent)
    : QDialog(parent), marks_(std::move(marks)), where_(std::move(where)), store_(std::move(store))
{
    setObjectName(QStringLiteral("bookmarkList"));
    setWindowTitle(QStringLiteral("书签"));
    auto* layout = new QVBoxLayout(this);
    list_ = new QTreeWidget(this);
    list_->setAccessibleName(QStringLiteral("书签列表"));
    list_->setObjectName(QStringLiteral("bookmarks"));
    list_->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("章节"), QStringLiteral("进度")});
    list_->setRootIsDecorated(false);
    list_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->header()->setStretchLastSection(false);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(this);
    const auto add = [&](const char* name, const QString& text, void (BookmarkListDialog::*slot)()) {
        QPushButton* b = buttons->addButton(text, QDialogButtonBox::ActionRole);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    add("bookmarkGoTo", QStringLiteral("转到(&G)"), &BookmarkListDialog::GoToSelected);
    add("bookmarkRename", QStringLiteral("重命名(&R)"), &BookmarkListDialog::RenameSelected);
    add("bookmarkDelete", QStringLiteral("删除(&D)"), &BookmarkListDialog::DeleteSelected);
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("bookmarkClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(list_, &QTreeWidget::itemActivated, this, [this] { GoToSelected(); });
    connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (!filling_ && column == 0) Rename(list_->indexOfTopLevelItem(item), item->text(0));
    });
    Fill();
    resize(520, 320);
}

void BookmarkListDialog::Fill()
{
    filling_ = true;
    list_->clear();
    for (const NamedBookmark& mark : marks_) {
        const Where where = where_ ? where_(mark) : Where{};
        auto* item = new QTreeWidgetItem(list_, {ToQ(mark.name), where.chapter, where.percent});
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    list_->resizeColumnToContents(1);
    list_->resizeColumnToContents(2);
    if (!marks_.empty()) list_->setCurrentItem(list_->topLevelItem(0));
    filling_ = false;
}

int BookmarkListDialog::SelectedRow() const
{
    QTreeWidgetItem* item = list_->currentItem();
    return item ? list_->indexOfTopLevelItem(item) : -1;
}

void BookmarkListDialog::GoToSelected()
{
    const int row = SelectedRow();
    if (row < 0) return;
    emit GoTo(marks_[static_cast<std::size_t>(row)]);
}

void BookmarkListDialog::RenameSelected()
{
    if (QTreeWidgetItem* item = list_->currentItem()) list_->editItem(item, 0);
}

void BookmarkListDialog::Rename(int row, const QString& name)
{
    if (row < 0 || row >= static_cast<int>(marks_.size())) return;
    marks_[static_cast<std::size_t>(row)].name = CutName(FromQ(name.simplified()));
    if (store_) store_(marks_);
}

void BookmarkListDialog::DeleteSelected()
{
    const int row = SelectedRow();
    if (row < 0) return;
    marks_.erase(marks_.begin() + row);
    if (store_) store_(marks_);
    Fill();
    if (!marks_.empty()) list_->setCurrentItem(list_->topLevelItem(std::min(row, static_cast<int>(marks_.size()) - 1)));
}

}  // namespace txt
