// Places in a book: where each chapter's text lies in the book, how far through the book an
// offset is, and a place kept as characters plus a piece of its text, so that it is found again
// in the same book read from another encoding or slightly changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "reader/book.h"
#include "reader/chapter.h"
#include "reader/chapter_rules.h"
#include "base/text_utils.h"

namespace txt {

// The byte range of the book that chapter k shows, as the chapter view cuts it. For 默认's list:
// the book's beginning up to entry 1 for the first, the text behind its heading's first occurrence
// up to the next occurrence of the following heading for the others, and up to the book's end for
// the last. For a list cut by places: from the start of its heading line (the book's beginning for
// the first) up to the next heading line's start, or the book's end.
struct ChapterSpan {
    std::size_t heading = 0;  // where its heading starts (the caption shows it, the view does not)
    std::size_t begin = 0;
    std::size_t end = 0;
};

class ChapterMap {
public:
    ChapterMap() = default;
    // With the entries' places (see CutChapter) each chapter lies behind its own heading.
    ChapterMap(std::string_view bookText, const EntryReader& entry, int count, const EntryPlaceReader& place = {});
    // The chapters of a list as the view cuts it: by places when the list is cut so, else as
    // above from the list's heading texts.
    ChapterMap(std::string_view bookText, const ChapterList& list);

    int Count() const { return static_cast<int>(spans_.size()); }
    const ChapterSpan& Span(int k) const { return spans_[static_cast<std::size_t>(k)]; }
    // The chapter whose text holds the offset (the last one starting at or before it whose span
    // covers it), or whose heading does; none when no chapter shows that part of the book.
    std::optional<int> ChapterAt(std::size_t offset) const;

private:
    std::vector<ChapterSpan> spans_;
    std::vector<std::pair<std::size_t, int>> byBegin_;  // (begin, chapter), sorted
};

// A book file read in an encoding chosen by hand (its byte-order mark, if it has that encoding's,
// left out and kept for saving), or detected as the open command detects it when none is chosen.
BookFile ReadBookFileAs(const std::string& path, std::optional<TextEncoding::Kind> chosen);

// The share of the book before an offset, in percent (0 for an empty book).
double PercentOf(std::size_t offset, std::size_t bookBytes);
// "37.5%": one decimal.
Text PercentText(double percent);
// The character start at or before an offset that lies `percent` of the way through the book.
std::size_t OffsetAtPercent(std::string_view bookText, double percent);
// The character start at or before an offset (for an offset that may fall inside a character).
std::size_t CharacterStartAtOrBefore(std::string_view bookText, std::size_t offset);

// A place kept in the settings file: the characters before it (a line break counting as one),
// its byte offset in the text model as a quick guess, and a few characters of the text from it.
struct BookPlace {
    std::int64_t characters = 0;
    std::int64_t byteGuess = 0;
    Text context;
};

// The place at a byte offset (a character start) of the book.
BookPlace PlaceAt(std::string_view bookText, std::size_t offset);

struct FoundPlace {
    std::size_t offset = 0;
    bool beyondEnd = false;  // the book is shorter than the place: the offset is its end
};
// Finds a place again: at its byte guess when its text stands there, else at its character
// count, else at the nearest occurrence of its text, else at its character count as it is.
FoundPlace FindPlace(std::string_view bookText, const BookPlace& place);

}  // namespace txt
