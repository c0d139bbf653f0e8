// Finding one's place in the book, wired into the main window: the find bar, go to a percentage
// or a chapter, the progress always on show, named bookmarks and their list, the recent books,
// a book dropped on the window, and opening the book again in another encoding.
#pragma once

#include <QObject>
#include <QPointer>

#include <optional>

#include "reader/book_places.h"
#include "reader/book_search.h"
#include "reader/open_book.h"
#include "reader/reader_parts.h"
#include "places/named_bookmarks.h"
#include "settings/options.h"
#include "places/recent_books.h"

class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QTimer;

namespace txt {

class FindBar;
class BookmarkListDialog;

class PlaceCommands : public QObject {
    Q_OBJECT
public:
    explicit PlaceCommands(ReaderParts parts);
    ~PlaceCommands() override;

    // --- Commands (menu items and keys) ---
    void FindClick();          // Ctrl+F
    void FindNextClick();      // F3
    void FindPreviousClick();  // Shift+F3
    void GoToClick();          // Ctrl+G: the go-to bar
    // "50%" (or "12.5%") goes to a percentage, a whole number to that chapter (from 1); false
    // (and the bar says why) for anything else.
    bool GoToText(const QString& text);
    void AddBookmarkClick();  // Ctrl+D
    void BookmarksClick();    // Ctrl+B
    void OpenRecent(const QString& path);
    void ReopenIn(TextEncoding::Kind kind);
    // At start, when chosen: the book read last, if it is still there.
    void ReopenLastBookIfChosen();
    // A .txt file dropped on the window (queued: opens once the drop is over).
    bool AcceptsDrop(const QMimeData* data) const;
    void Drop(const QMimeData* data);

    // --- Places in the book (byte offsets of BookText) ---
    // Where the view's text starts in the book; none when it is not a piece of the book.
    std::optional<std::size_t> ViewStart() const;
    std::size_t ReadingOffset() const;  // the first line on screen
    std::size_t CaretOffset() const;
    // Shows that place, the `length` bytes from it selected: in full-text mode the view scrolls
    // there; in chapter mode the chapter that holds it is shown.
    void GoToOffset(std::size_t offset, std::size_t length = 0);
    bool GoToChapter(int number);
    void GoToBookmark(const NamedBookmark& mark);
    const ChapterMap& Chapters();
    QString ChapterTitleAt(std::size_t offset);
    std::vector<NamedBookmark> Bookmarks() const;
    // The recent books as 文件 → 最近阅读 lists them: the book on show first.
    std::vector<RecentBook> RecentBooks() const;
    // Writes the book on show, with its progress, to the front of the recent list.
    void RememberProgress();

    FindBar* findBar = nullptr;
    QWidget* goToBar = nullptr;
    QLineEdit* goToEdit = nullptr;
    QLabel* goToStatus = nullptr;
    QLabel* progress = nullptr;
    QMenu* recentMenu = nullptr;
    QMenu* encodingMenu = nullptr;
    QPointer<BookmarkListDialog> bookmarkList;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void BuildBars();
    void BookChanging();
    void BookOpened();
    void UpdateProgress();
    void FillRecentMenu();
    int CurrentPermille() const;
    void FillEncodingMenu();
    void Select(int from, int to, bool toTop);

    QString BookPath() const;

    ReaderParts parts_;
    OpenBook::Subscription bookListener_;
    QTimer* progressTimer_ = nullptr;
    QTimer* rememberTimer_ = nullptr;
    int lastPermille_ = -1;
    bool recorded_ = false;  // the book on show is in the stored recent list with its progress
    bool bookReady_ = true;  // false while a book loads: its chapter list is not complete
};

}  // namespace txt
