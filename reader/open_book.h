// The open book and what the view shows of it: the one picture of the reader that every feature
// asks. It owns the book (path, bytes, encoding, chapter list and the rule that made it), what
// the view shows (a chapter, the restored chapter or the whole book) with where that lies in the
// book, and the reading place as a byte offset of the book; it tells its listeners when any of
// them changes. No feature reads captions, compares addresses or searches the book to find out
// where the reader is.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "reader/book_places.h"
#include "reader/chapter_rules.h"
#include "reader/encoding.h"
#include "base/text_utils.h"

namespace txt {

// What the view shows.
enum class ShownKind {
    Nothing,          // no book shown yet
    Chapter,          // chapter k, cut by the chapter rule
    RestoredChapter,  // chapter k as the reading-place restore cut it
    WholeBook,        // full-text mode
};

// What changed, for listeners.
enum class BookChange {
    Loading,   // a book file has been read and is about to replace the book on show
    Book,      // the new book's text, name and encoding are in place (its list may still fill)
    Opened,    // the opening is over: list, first showing and restore done
    Chapters,  // the chapter list was refilled or grew
    Shown,     // another text is on show (another chapter, full text, the restore)
    Place,     // the reading place moved
};

class OpenBook {
public:
    using Listener = std::function<void(BookChange)>;

    // Ends a listener's subscription when it goes.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(OpenBook* book, int id) : book_(book), id_(id) {}
        Subscription(Subscription&& other) noexcept { *this = std::move(other); }
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { Reset(); }
        void Reset();

    private:
        OpenBook* book_ = nullptr;
        int id_ = 0;
    };

    OpenBook();
    ~OpenBook();
    OpenBook(const OpenBook&) = delete;
    OpenBook& operator=(const OpenBook&) = delete;

    [[nodiscard]] Subscription Listen(Listener listener);

    // --- The book ---
    bool IsOpen() const { return !text_.empty(); }
    // The text model of the book: its bytes with every line break CR LF, up to the first NUL.
    // The reference stays valid for the whole run (the view shows it without a copy).
    const Text& BookText() const { return text_; }
    const Text& BookName() const { return name_; }
    // The book file's path (the file system's own bytes) and its own encoding, which Save writes.
    const std::string& Path() const { return path_; }
    const TextEncoding& Encoding() const { return encoding_; }
    // True from the reading of a chosen file until its first chapter (or full text) is shown.
    bool Loading() const { return loading_; }

    // Announces a book file that has just been read; Loading until EndLoading().
    void BeginLoading();
    void SetLoading(bool loading) { loading_ = loading; }
    // Puts the new book in place. `keepOld` may first take the old text's bytes (moving them
    // out of the string it is given), which the view may still show.
    void ReplaceBook(Text text, Text name, std::string path, TextEncoding encoding,
                     const std::function<void(Text& old)>& keepOld = {});
    // The encoding the book is saved in (a book read again in another one).
    void SetEncoding(TextEncoding encoding) { encoding_ = encoding; }
    // The first showing of the new book is done (its list complete).
    void EndLoading();
    // The opening is over (after the restore).
    void Opened();

    // --- The chapter list and the rule that made it ---
    const ChapterList& Chapters() const { return chapters_; }
    int ChapterCount() const { return static_cast<int>(chapters_.entries.size()); }
    // Entry i of the list; the empty text outside it.
    Text ChapterEntry(int i) const;
    void SetChapters(ChapterList chapters);
    void AppendChapter(HeadingEntry entry, bool byPlace);
    // The id of the rule that made the list (for 自动, the rule it chose).
    void SetRule(std::string id) { chapters_.rule = std::move(id); }
    // Where each chapter's text lies in the book; made when first asked after a change of list.
    const ChapterMap& Map() const;
    // The chapter whose text holds a place of the book, if any.
    std::optional<int> ChapterAt(std::size_t offset) const;

    // --- What the view shows ---
    ShownKind Kind() const { return kind_; }
    // The chapter on show (-1 in full-text mode or with no chapter selected).
    int ShownChapter() const { return shownChapter_; }
    bool ShowsChapter() const { return kind_ == ShownKind::Chapter || kind_ == ShownKind::RestoredChapter; }
    bool ShowsWholeBook() const { return kind_ == ShownKind::WholeBook; }
    // The text on show: the book itself, or the chapter cut out of it.
    std::string_view ShownText() const;
    // Where the text on show starts in the book; none when it is not a piece of the book.
    std::optional<std::size_t> ShownStart() const;

    // The markers, texts and caption of the chapter last shown, as the chapter view cuts it.
    Text CurrentHeading;
    Text NextHeading;
    Text ChapterText;   // the text ShowChapter put into the view
    Text RestoredText;  // the text the restore put into the view

    void ShowChapterText(int k, Text text);   // into ChapterText
    void ShowRestoredText(int k, Text text);  // into RestoredText
    void ShowWholeBook();
    void ShowNothing();

    // --- The reading place ---
    // A byte offset of the book: the caret (the sentence being spoken while reading aloud).
    std::size_t Place() const { return place_; }
    void SetPlace(std::size_t offset);
    // The place of a byte offset within the text on show; none when that text is no piece of
    // the book.
    std::optional<std::size_t> PlaceOfShownByte(std::size_t byteInShown) const;

    // The restore has not yet been answered: nothing may be written over the stored place.
    bool RestorePending() const { return restorePending_; }
    void SetRestorePending(bool pending) { restorePending_ = pending; }

private:
    void Tell(BookChange change);
    void Shown(ShownKind kind, int chapter);

    Text text_;
    Text name_;
    std::string path_;
    TextEncoding encoding_;
    bool loading_ = false;
    bool restorePending_ = false;
    ChapterList chapters_;
    mutable std::optional<ChapterMap> map_;
    ShownKind kind_ = ShownKind::Nothing;
    int shownChapter_ = -1;
    mutable std::optional<std::optional<std::size_t>> shownStart_;  // cached per showing
    std::size_t place_ = 0;

    int nextId_ = 1;
    std::map<int, Listener> listeners_;
};

}  // namespace txt
