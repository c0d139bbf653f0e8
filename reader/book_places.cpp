#include "reader/book_places.h"

#include <string.h>  // memmem

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "reader/book_search.h"

namespace txt {

namespace {

constexpr int kHeadChars = 5;   // as the chapter view cuts the first chapter
constexpr int kTailChars = 30;  // and the last
constexpr int kContextChars = 16;

std::size_t Find(std::string_view text, std::string_view needle, std::size_t from)
{
    if (needle.empty() || from > text.size()) return std::string_view::npos;
    const void* found = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : std::string_view::npos;
}

bool IsSyncByte(unsigned char b)
{
    return b < 0x30 || (b >= 0x3A && b <= 0x3F);
}

std::size_t CharactersBetween(std::string_view text, std::size_t from, std::size_t to)
{
    std::size_t count = 0;
    for (std::size_t i = from; i < to;) {
        // CR LF is one line break.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            i += 2;
        } else {
            i += CharacterBytes(text, i);
        }
        ++count;
    }
    return count;
}

// The offset `characters` characters into the text, or none when the text is shorter.
std::optional<std::size_t> OffsetOfCharacters(std::string_view text, std::int64_t characters)
{
    std::size_t i = 0;
    for (std::int64_t k = 0; k < characters; ++k) {
        if (i >= text.size()) return std::nullopt;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            i += 2;
        } else {
            i += CharacterBytes(text, i);
        }
    }
    return i;
}

bool ContextAt(std::string_view text, std::size_t offset, std::string_view context)
{
    return offset <= text.size() && text.substr(offset).starts_with(context);
}

}  // namespace

ChapterMap::ChapterMap(std::string_view bookText, const EntryReader& entry, int count, const EntryPlaceReader& place)
{
    if (count <= 0) return;
    spans_.resize(static_cast<std::size_t>(count));
    const std::size_t npos = std::string_view::npos;
    // The chapter view looks for a heading's first occurrence in the whole book. Headings come in
    // text order, so each is looked for from the previous one on; a repeated heading text takes
    // the place found for it first.
    std::map<Text, std::size_t> firstSeen;
    std::size_t searchFrom = 0;
    // The place of entry k's own heading, when known and holding its text.
    const auto ownPlace = [&](int k, const Text& heading) {
        if (!place || heading.empty()) return npos;
        const std::size_t at = place(k);
        return at != npos && at <= bookText.size() && bookText.substr(at).starts_with(heading) ? at : npos;
    };
    const auto firstOccurrence = [&](const Text& heading) {
        if (auto it = firstSeen.find(heading); it != firstSeen.end()) return it->second;
        std::size_t at = Find(bookText, heading, searchFrom);
        if (at == npos) at = Find(bookText, heading, 0);
        if (at != npos) searchFrom = at;
        firstSeen.emplace(heading, at);
        return at;
    };
    // The text behind `start` (an offset) up to the next occurrence of `end`.
    const auto until = [&](std::size_t from, const Text& end) {
        const std::size_t at = Find(bookText, end, from);
        return at == npos || at == from ? from : at;
    };
    for (int k = 0; k < count; ++k) {
        ChapterSpan& span = spans_[static_cast<std::size_t>(k)];
        if (k == 0) {
            firstOccurrence(entry(0));  // a later entry of the same text is looked for from here
            const std::size_t head = LeftChars(bookText, kHeadChars).size();
            const std::size_t next = count > 1 ? ownPlace(1, entry(1)) : npos;
            span = {0, 0, next != npos && next >= head ? next : until(head, entry(1))};
            continue;
        }
        const Text heading = entry(k);
        const std::size_t own = ownPlace(k, heading);
        const std::size_t at = own != npos ? own : firstOccurrence(heading);
        if (at == npos) {
            span = {bookText.size(), bookText.size(), bookText.size()};
            continue;
        }
        const std::size_t begin = at + heading.size();
        if (k == count - 1) {
            // Up to the first occurrence of the book's last characters, which is, as a rule, the end.
            const Text tail = RightChars(bookText, kTailChars);
            const std::size_t stop = until(begin, tail);
            span = {at, begin, stop + tail.size() == bookText.size() ? bookText.size() : stop};
        } else {
            const std::size_t next = own != npos ? ownPlace(k + 1, entry(k + 1)) : npos;
            span = {at, begin, next != npos ? std::max(next, begin) : until(begin, entry(k + 1))};
        }
    }
    for (int k = 0; k < count; ++k) {
        if (spans_[static_cast<std::size_t>(k)].end > spans_[static_cast<std::size_t>(k)].begin)
            byBegin_.emplace_back(spans_[static_cast<std::size_t>(k)].heading, k);
    }
    std::sort(byBegin_.begin(), byBegin_.end());
}

ChapterMap::ChapterMap(std::string_view bookText, const ChapterList& list)
{
    const int count = static_cast<int>(list.entries.size());
    if (!list.byPlace) {
        *this = ChapterMap(
            bookText,
            [&list, count](int k) {
                // Outside the list an entry reads as the empty text (the chapter cut asks for k + 1).
                return k >= 0 && k < count ? list.entries[static_cast<std::size_t>(k)].text : Text();
            },
            count, EntryPlaces(list));
        return;
    }
    spans_.resize(list.entries.size());
    for (int k = 0; k < count; ++k) {
        const std::size_t at = k == 0 ? 0 : std::min(list.entries[static_cast<std::size_t>(k)].begin, bookText.size());
        const std::size_t next = k + 1 < count
                                     ? std::min(list.entries[static_cast<std::size_t>(k) + 1].begin, bookText.size())
                                     : bookText.size();
        // The heading line is part of the chapter's text.
        spans_[static_cast<std::size_t>(k)] = {at, at, std::max(at, next)};
        if (next > at) byBegin_.emplace_back(at, k);
    }
    std::sort(byBegin_.begin(), byBegin_.end());
}

std::optional<int> ChapterMap::ChapterAt(std::size_t offset) const
{
    // The chapter with the latest beginning at or before the offset whose text holds it. Spans
    // rarely overlap (a repeated heading), so a short look back from the last beginning suffices.
    constexpr int kLookBack = 64;
    auto it = std::upper_bound(byBegin_.begin(), byBegin_.end(), std::make_pair(offset, Count()));
    for (int steps = 0; it != byBegin_.begin() && steps < kLookBack; ++steps) {
        --it;
        const ChapterSpan& s = Span(it->second);
        if (s.heading <= offset && offset < s.end) return it->second;
    }
    return std::nullopt;
}

BookFile ReadBookFileAs(const std::string& path, std::optional<TextEncoding::Kind> chosen)
{
    if (!chosen) return ReadBookFile(path);
    using Kind = TextEncoding::Kind;
    BookFile book{ReadWholeFile(path), {*chosen, false}};
    const std::string_view bytes = book.text;
    if (*chosen == Kind::Utf8) book.encoding.bom = bytes.starts_with("\xEF\xBB\xBF");
    if (*chosen == Kind::Utf16Le) book.encoding.bom = bytes.starts_with("\xFF\xFE");
    if (*chosen == Kind::Utf16Be) book.encoding.bom = bytes.starts_with("\xFE\xFF");
    if (*chosen != Kind::Gbk && *chosen != Kind::Gb18030) book.text = ToBookBytes(book.text, book.encoding);
    ApplyLoadingRuleInPlace(book.text);
    return book;
}

double PercentOf(std::size_t offset, std::size_t bookBytes)
{
    if (bookBytes == 0) return 0;
    return 100.0 * static_cast<double>(std::min(offset, bookBytes)) / static_cast<double>(bookBytes);
}

Text PercentText(double percent)
{
    char buffer[16];
    // Rounded down, so the end of the book is the only 100%.
    const double shown = std::floor(std::clamp(percent, 0.0, 100.0) * 10) / 10;
    std::snprintf(buffer, sizeof buffer, "%.1f%%", shown);
    return buffer;
}

std::size_t CharacterStartAtOrBefore(std::string_view bookText, std::size_t offset)
{
    offset = std::min(offset, bookText.size());
    if (offset == 0 || offset == bookText.size()) return offset;
    const auto* p = reinterpret_cast<const unsigned char*>(bookText.data());
    constexpr std::size_t kLookBack = 1 << 16;
    std::size_t from = offset;
    bool synced = false;
    for (std::size_t j = offset; j > 0 && offset - j < kLookBack; --j) {
        if (IsSyncByte(p[j - 1])) {
            from = j;
            synced = true;
            break;
        }
    }
    if (!synced) {
        if (offset < kLookBack) {
            from = 0;
        } else {
            // A very long run without a single-byte character: double-byte characters only, told
            // apart by the parity of the lead bytes before the offset.
            return IsTrailPosition(bookText, offset + 1) ? offset - 1 : offset;
        }
    }
    std::size_t i = from;
    while (true) {
        const std::size_t next = i + CharacterBytes(bookText, i);
        if (next > offset) return i;
        i = next;
    }
}

std::size_t OffsetAtPercent(std::string_view bookText, double percent)
{
    const double share = std::clamp(percent, 0.0, 100.0) / 100.0;
    const auto offset = static_cast<std::size_t>(share * static_cast<double>(bookText.size()));
    return CharacterStartAtOrBefore(bookText, offset);
}

BookPlace PlaceAt(std::string_view bookText, std::size_t offset)
{
    offset = std::min(offset, bookText.size());
    BookPlace place;
    place.characters = static_cast<std::int64_t>(CharactersBetween(bookText, 0, offset));
    place.byteGuess = static_cast<std::int64_t>(offset);
    std::size_t end = offset;
    for (int k = 0; k < kContextChars && end < bookText.size(); ++k) end += CharacterBytes(bookText, end);
    place.context = Text(bookText.substr(offset, end - offset));
    return place;
}

FoundPlace FindPlace(std::string_view bookText, const BookPlace& place)
{
    const std::string_view context = place.context;
    const std::size_t npos = std::string_view::npos;
    // The occurrence of the place's text nearest `around`, looked for within `reach` bytes.
    const auto nearest = [&](std::size_t around, std::size_t reach) -> std::size_t {
        if (context.empty()) return npos;
        around = std::min(around, bookText.size());
        const std::size_t low = around > reach ? around - reach : 0;
        const std::size_t high = std::min(bookText.size(), around + reach + context.size());
        const std::string_view window = bookText.substr(low, high - low);
        const std::size_t local = around - low;
        const std::size_t after = Find(window, context, local);
        const std::size_t before = window.substr(0, std::min(window.size(), local + context.size() - 1)).rfind(context);
        if (after == npos && before == npos) return npos;
        if (after == npos) return low + before;
        if (before == npos) return low + after;
        return low + (after - local <= local - before ? after : before);
    };
    const auto guess = static_cast<std::size_t>(std::max<std::int64_t>(place.byteGuess, 0));
    // The same text model (the same book in any encoding): where it was.
    if (!context.empty() && ContextAt(bookText, guess, context)) return {guess, false};
    // A little text added or taken away before it: near where it was.
    constexpr std::size_t kNear = 1 << 20;
    if (const std::size_t near = nearest(guess, kNear); near != npos) return {near, false};
    // Counted in characters, and its text nearest that place anywhere in the book.
    const std::optional<std::size_t> counted =
        OffsetOfCharacters(bookText, std::max<std::int64_t>(place.characters, 0));
    if (counted && ContextAt(bookText, *counted, context)) return {*counted, false};
    if (const std::size_t anywhere = nearest(counted.value_or(bookText.size()), bookText.size()); anywhere != npos)
        return {anywhere, false};
    if (!counted) return {bookText.size(), true};
    return {*counted, false};
}

}  // namespace txt
