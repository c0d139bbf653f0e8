// The chapter panel (目录面板): a side list of the open book's chapters beside the text. Volume
// headings (第N卷, 部, 篇, 集) are groups that fold; the chapter on show is marked and kept in
// view; the filter box finds a chapter by any part of its title or by its number (12 finds
// 第十二章 too); Enter or a click shows it. The titles are the chapter list's own, so the panel
// follows the chosen script and the chapter rule. Shown or hidden by 查看 → 目录面板 (Ctrl+T), and
// remembered.
#pragma once

#include <QDockWidget>

#include <vector>

#include "reader/open_book.h"
#include "reader/reader_parts.h"
#include "settings/options.h"

class QAction;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace txt {

// Whether a title is a volume's heading (a group of the panel).
bool IsVolumeHeading(const QString& title);
// Whether a chapter matches the filter: any part of its title (without regard to case), or, for
// a filter that is a number in any script, the number its heading carries.
bool MatchesChapterFilter(const QString& title, long long headingNumber, const QString& filter, long long filterNumber);
// The number in a filter ("12", "１２", "十二"); -1 for any other text.
long long FilterNumber(const QString& filter);

class ChapterPanel : public QDockWidget {
    Q_OBJECT
public:
    explicit ChapterPanel(ReaderParts parts, OptionStore store = OptionStore::ForRun());
    ~ChapterPanel() override;

    QAction* ToggleAction() const { return toggle_; }
    QLineEdit* Filter() const { return filter_; }
    QTreeWidget* Tree() const { return tree_; }
    // Fills the panel from the chapter list again.
    void Refill();
    // Shows only the chapters the filter matches (their volumes with them).
    void ApplyFilter(const QString& filter);
    // The list index of an item; -1 for a volume group without a chapter of its own.
    static int IndexOf(const QTreeWidgetItem* item);
    // The item of list entry k.
    QTreeWidgetItem* ItemOf(int k) const;
    // The chapters the filter leaves visible.
    int VisibleChapters() const;

private:
    void MarkCurrent();
    void Activate(QTreeWidgetItem* item);
    void SetShown(bool shown);
    bool eventFilter(QObject* watched, QEvent* event) override;

    ReaderParts parts_;
    OptionStore store_;
    OpenBook::Subscription listener_;
    QAction* toggle_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    std::vector<QTreeWidgetItem*> items_;  // by list index
    std::vector<long long> numbers_;       // the number each heading carries, by list index
    int marked_ = -1;
    bool refillPending_ = false;
};

}  // namespace txt
