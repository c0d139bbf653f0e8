// The one rule by which chapter k is cut out of the book.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "base/text_utils.h"

namespace txt {

struct ChapterCut {
    Text currentHeading;  // start marker
    Text nextHeading;     // end marker
    Text chapterText;     // what the view shows
    Text captionHeading;  // shown after "当前章节："
};

// Entry i of the chapter list; the empty text for an index outside the list.
using EntryReader = std::function<Text(int)>;
// Where entry i's text stands in the book (a byte offset); npos when that is not known.
using EntryPlaceReader = std::function<std::size_t(int)>;

// Chapter k of `count` entries (0 <= k < count): from behind its heading to the next heading,
// the first chapter from the book's first characters, the last one to the book's last ones.
// With the entries' places each chapter runs from its own heading's place to the next heading's
// place; without them (or where a place does not hold its entry's text) from the first
// occurrence of its heading's text.
ChapterCut CutChapter(std::string_view bookText, const EntryReader& entry, int count, int k,
                      const EntryPlaceReader& place = {});

}  // namespace txt
