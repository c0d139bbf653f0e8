/*
 * OpenBook holds the book's text, name, path and encoding, its chapter list, which text the view
 * shows, and the reading place. Most changes update that state and then call Tell, which passes a
 * BookChange to each listener in id order. A Subscription removes its listener from the map when
 * it is reset, moved over or destroyed. The chapter map and the start of the shown text are built
 * only when first asked for. The calls that change the list or the showing drop those caches.
 */
#include "reader/open_book.h"

#include <algorithm>
#include <vector>

namespace txt {

namespace {
// Only the shown text's first 64 bytes are looked for in the book; substr keeps a shorter shown
// text whole.
constexpr std::size_t kShownProbe = 64;  // bytes that tell where a text lies in the book
}  // namespace

// Without the self-check, Reset would erase this subscription's own listener before taking it
// over.
OpenBook::Subscription& OpenBook::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        // The listener this subscription already held is dropped first; the other is then emptied
        // so its destructor erases nothing.
        Reset();
        book_ = other.book_;
        id_ = other.id_;
        other.book_ = nullptr;
        other.id_ = 0;
    }
    return *this;
}

void OpenBook::Subscription::Reset()
{
    // After Reset, book_ is null, so a second Reset or the destructor does nothing.
    if (book_) book_->listeners_.erase(id_);
    book_ = nullptr;
    id_ = 0;
}

OpenBook::OpenBook() = default;
OpenBook::~OpenBook() = default;

OpenBook::Subscription OpenBook::Listen(Listener listener)
{
    // Ids count up from 1 and are not handed out again, so resetting an old subscription cannot
    // erase a newer listener.
    const int id = nextId_++;
    listeners_.emplace(id, std::move(listener));
    return Subscription(this, id);
}

void OpenBook::Tell(BookChange change)
{
    // A listener may end its own or another's subscription while it is told.
    std::vector<int> ids;
    ids.reserve(listeners_.size());
    // The ids are copied first because a listener may erase entries from listeners_ while the loop
    // runs.
    for (const auto& [id, listener] : listeners_) ids.push_back(id);
    for (const int id : ids) {
        const auto it = listeners_.find(id);
        // An id erased by an earlier listener in this same pass is skipped.
        if (it == listeners_.end()) continue;
        // The call goes through a copy, so a listener that ends its own subscription does not
        // destroy the function that is running.
        const Listener listener = it->second;
        listener(change);
    }
}

void OpenBook::BeginLoading()
{
    loading_ = true;
    Tell(BookChange::Loading);
}

void OpenBook::ReplaceBook(Text text, Text name, std::string path, TextEncoding encoding,
                           const std::function<void(Text& old)>& keepOld)
{
    // keepOld runs before text_ is overwritten, so it can move the old bytes out for the view that
    // still shows them.
    if (keepOld) keepOld(text_);
    text_ = std::move(text);
    name_ = std::move(name);
    path_ = std::move(path);
    encoding_ = encoding;
    // The old list and its map belong to the old text. Shown below also drops the cached start.
    chapters_ = {};
    map_.reset();
    place_ = 0;
    // The view still shows the old text until the new one's first showing.
    Shown(ShownKind::Nothing, -1);
    Tell(BookChange::Book);
}

void OpenBook::EndLoading()
{
    loading_ = false;
}

void OpenBook::Opened()
{
    loading_ = false;
    Tell(BookChange::Opened);
}

Text OpenBook::ChapterEntry(int i) const
{
    // Out-of-range indices give an empty text rather than touching entries.
    if (i < 0 || i >= ChapterCount()) return {};
    return chapters_.entries[static_cast<std::size_t>(i)].text;
}

void OpenBook::SetChapters(ChapterList chapters)
{
    chapters_ = std::move(chapters);
    map_.reset();
    // The cached start can depend on the chapter map, so it goes with the list.
    shownStart_.reset();
    Tell(BookChange::Chapters);
}

void OpenBook::AppendChapter(HeadingEntry entry, bool byPlace)
{
    // Only the first appended entry sets byPlace; later entries cannot change it.
    if (chapters_.entries.empty()) chapters_.byPlace = byPlace;
    chapters_.entries.push_back(std::move(entry));
    map_.reset();
    Tell(BookChange::Chapters);
}

const ChapterMap& OpenBook::Map() const
{
    // Built on demand from the current text and list; map_ is mutable so a const caller can fill
    // it.
    if (!map_) map_.emplace(text_, chapters_);
    return *map_;
}

std::optional<int> OpenBook::ChapterAt(std::size_t offset) const
{
    if (chapters_.entries.empty() || text_.empty()) return std::nullopt;
    // An offset at or past the end is clamped to the last byte. For example, offset 500 in a
    // 500-byte text asks about byte 499. The empty-text check above keeps size() - 1 from
    // wrapping.
    return Map().ChapterAt(std::min(offset, text_.size() - 1));
}

std::string_view OpenBook::ShownText() const
{
    switch (kind_) {
        case ShownKind::WholeBook:
            return text_;
        case ShownKind::Chapter:
            return ChapterText;
        case ShownKind::RestoredChapter:
            return RestoredText;
        case ShownKind::Nothing:
            break;
    }
    return {};
}

std::optional<std::size_t> OpenBook::ShownStart() const
{
    // shownStart_ is an optional of an optional, so a cached "not found" is also returned without
    // searching again.
    if (shownStart_) return *shownStart_;
    const std::string_view book = text_;
    const std::string_view shown = ShownText();
    std::optional<std::size_t> start;
    if (kind_ == ShownKind::WholeBook) {
        start = 0;
    } else if (!book.empty() && !shown.empty()) {
        const std::string_view probe = shown.substr(0, kShownProbe);
        // As a rule where the chapter map says the chapter starts; the restore of a repeated
        // heading, or a cut that found an earlier occurrence, shows text from elsewhere.
        if (shownChapter_ >= 0 && shownChapter_ < Map().Count()) {
            const std::size_t begin = Map().Span(shownChapter_).begin;
            // begin is checked against the size first because substr throws when its position is
            // past the end.
            if (begin <= book.size() && book.substr(begin).starts_with(probe)) start = begin;
        }
        if (!start) {
            // The fallback takes the first place in the book where the probe occurs.
            const std::size_t at = book.find(probe);
            if (at != std::string_view::npos) start = at;
        }
    }
    shownStart_ = start;
    return start;
}

void OpenBook::Shown(ShownKind kind, int chapter)
{
    kind_ = kind;
    shownChapter_ = chapter;
    shownStart_.reset();
}

void OpenBook::ShowChapterText(int k, Text text)
{
    ChapterText = std::move(text);
    Shown(ShownKind::Chapter, k);
    Tell(BookChange::Shown);
}

void OpenBook::ShowRestoredText(int k, Text text)
{
    RestoredText = std::move(text);
    // A chapter index outside the list is stored as -1.
    Shown(ShownKind::RestoredChapter, k >= 0 && k < ChapterCount() ? k : -1);
    Tell(BookChange::Shown);
}

void OpenBook::ShowWholeBook()
{
    Shown(ShownKind::WholeBook, -1);
    Tell(BookChange::Shown);
}

void OpenBook::ShowNothing()
{
    Shown(ShownKind::Nothing, -1);
    Tell(BookChange::Shown);
}

void OpenBook::SetPlace(std::size_t offset)
{
    offset = std::min(offset, text_.size());
    // Setting the same place again tells no one.
    if (offset == place_) return;
    place_ = offset;
    Tell(BookChange::Place);
}

std::optional<std::size_t> OpenBook::PlaceOfShownByte(std::size_t byteInShown) const
{
    const std::optional<std::size_t> start = ShownStart();
    if (!start) return std::nullopt;
    // The result never passes the text's end. For example, start 1000 plus 50 in a 1020-byte book
    // gives 1020.
    return std::min(*start + byteInShown, text_.size());
}

}  // namespace txt
