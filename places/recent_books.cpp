/*
 * Converts the recent-book list and each book's hand-chosen encoding to and from option-store
 * values. Entries are stored as "permille,escaped path" under keys "1" to kMaxRecentBooks in
 * kRecentSection. LoadRecentBooks decodes them in key order. SaveRecentBooks writes a list back
 * and clears the keys past its end. WithRecentBook and WithoutRecentBook return edited copies,
 * which callers then hand to SaveRecentBooks. Encoding choices are stored as an index into
 * kEncodingChoices, mapped through kEncodingKinds, so both arrays must keep the same order.
 */
#include "places/recent_books.h"

#include <algorithm>
#include <array>
#include <string>

#include "places/named_bookmarks.h"
#include "settings/profile_file.h"

namespace txt {

namespace {

// In the order of kEncodingChoices.
constexpr std::array<TextEncoding::Kind, 5> kEncodingKinds = {TextEncoding::Kind::Gbk, TextEncoding::Kind::Big5,
                                                              TextEncoding::Kind::Utf8, TextEncoding::Kind::Utf16Le,
                                                              TextEncoding::Kind::Utf16Be};

// Paths of books on one system compare as the file system does: byte for byte.
bool SamePath(std::string_view a, std::string_view b)
{
    // Bytes are compared exactly, so two paths that differ only in letter case or separators count
    // as two books.
    return a == b;
}

}  // namespace

Text EncodeRecentBook(const RecentBook& book)
{
    // Progress outside 0 to 1000 is clamped so the entry still decodes: 1200 is stored as
    // "1000,…", and -5 as "0,…".
    return std::to_string(std::clamp(book.permille, 0, 1000)) + ',' + EscapeValue(book.path);
}

bool DecodeRecentBook(std::string_view value, RecentBook& book)
{
    const std::size_t comma = value.find(',');
    // A value with no comma, an empty one included, is no entry.
    if (comma == std::string_view::npos) return false;
    int permille = 0;
    // Only the first comma splits the value; everything after it goes to UnescapeValue as the
    // path.
    if (!ParseIntValue(value.substr(0, comma), permille) || permille < 0 || permille > 1000) return false;
    Text path;
    if (!UnescapeValue(value.substr(comma + 1), path) || path.empty()) return false;
    // On every earlier failure `book` is left as it was; it is only assigned here.
    book = {std::move(path), permille};
    return true;
}

std::vector<RecentBook> LoadRecentBooks(const OptionStore& store)
{
    std::vector<RecentBook> books;
    for (int i = 1; i <= kMaxRecentBooks; ++i) {
        RecentBook book;
        // A key that fails to decode is skipped, so later entries move up and the loaded list has
        // no holes.
        if (!DecodeRecentBook(store.Raw(kRecentSection, std::to_string(i)), book)) continue;
        // The first occurrence of a path wins: if "1" and "3" hold the same path, the entry from
        // "1" is kept and the one from "3" dropped.
        const bool seen =
            std::any_of(books.begin(), books.end(), [&](const RecentBook& b) { return SamePath(b.path, book.path); });
        if (!seen) books.push_back(std::move(book));
    }
    return books;
}

void SaveRecentBooks(const OptionStore& store, const std::vector<RecentBook>& books)
{
    for (int i = 1; i <= kMaxRecentBooks; ++i) {
        const Text key = std::to_string(i);
        const auto index = static_cast<std::size_t>(i - 1);
        // Keys past the end of the list get an empty value, so a list shrunk from five entries to
        // three clears "4" and "5".
        const Text value = index < books.size() ? EncodeRecentBook(books[index]) : Text();
        // Only what changes is written: each write rewrites the file.
        if (store.Raw(kRecentSection, key) != value)
            store.Set(TextOption{kRecentSection, key, "", kMaxStoredBytes}, value);
    }
}

std::vector<RecentBook> WithRecentBook(std::vector<RecentBook> books, const RecentBook& book)
{
    // Removing the path first keeps one entry per path; the book then goes to the front with its
    // new progress.
    books = WithoutRecentBook(std::move(books), book.path);
    books.insert(books.begin(), book);
    // Past the limit, the oldest entries at the back fall off.
    if (books.size() > static_cast<std::size_t>(kMaxRecentBooks)) books.resize(kMaxRecentBooks);
    return books;
}

std::vector<RecentBook> WithoutRecentBook(std::vector<RecentBook> books, std::string_view path)
{
    std::erase_if(books, [&](const RecentBook& b) { return SamePath(b.path, path); });
    return books;
}

std::string_view EncodingChoiceName(TextEncoding::Kind kind)
{
    // GB18030 has no choice of its own and shares GBK's.
    if (kind == TextEncoding::Kind::Gb18030) kind = TextEncoding::Kind::Gbk;
    for (std::size_t i = 0; i < kEncodingKinds.size(); ++i) {
        if (kEncodingKinds[i] == kind) return kEncodingChoices[i];
    }
    // A kind missing from kEncodingKinds falls back to the first choice.
    return kEncodingChoices[0];
}

std::optional<TextEncoding::Kind> ChosenEncoding(const OptionStore& store, std::string_view bookName)
{
    const ChoiceOption option{kEncodingSection, bookName, kEncodingChoices, 0};
    // A missing or invalid stored choice gives no value, so the caller keeps its own detection.
    if (!store.HoldsValid(option)) return std::nullopt;
    // Get gives an index into kEncodingChoices, which kEncodingKinds follows position for
    // position.
    return kEncodingKinds[store.Get(option)];
}

void SetChosenEncoding(const OptionStore& store, std::string_view bookName, TextEncoding::Kind kind)
{
    const ChoiceOption option{kEncodingSection, bookName, kEncodingChoices, 0};
    const std::string_view name = EncodingChoiceName(kind);
    for (std::size_t i = 0; i < kEncodingChoices.size(); ++i) {
        // EncodingChoiceName returns an element of kEncodingChoices, so the index of the matching
        // name is stored.
        if (kEncodingChoices[i] == name) store.Set(option, i);
    }
}

}  // namespace txt
