// The list of a book's named bookmarks: each with its chapter and percentage; go to one, rename
// it in place, delete it.
#pragma once

#include <QDialog>

#include <functional>
#include <vector>

#include "places/named_bookmarks.h"

class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;

namespace txt {

class BookmarkListDialog : public QDialog {
    Q_OBJECT
public:
    struct Where {
        QString chapter;
        QString percent;
    };
    // `where` tells a mark's chapter and percentage; `store` keeps the list after a change.
    BookmarkListDialog(std::vector<NamedBookmark> marks, std::function<Where(const NamedBookmark&)> where,
                       std::function<void(const std::vector<NamedBookmark>&)> store, QWidget* parent = nullptr);

    const std::vector<NamedBookmark>& Marks() const { return marks_; }
    QTreeWidget* List() const { return list_; }
    void GoToSelected();
    void RenameSelected();
    void DeleteSelected();
    void Rename(int row, const QString& name);

signals:
    void GoTo(NamedBookmark mark);

private:
    void Fill();
    int SelectedRow() const;

    std::vector<NamedBookmark> marks_;
    std::function<Where(const NamedBookmark&)> where_;
    std::function<void(const std::vector<NamedBookmark>&)> store_;
    QTreeWidget* list_ = nullptr;
    bool filling_ = false;
};

}  // namespace txt
