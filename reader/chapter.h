// The one rule by which chapter k is cut out of the book.
#pragma once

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

// Chapter k of `count` entries (0 <= k < count).
ChapterCut CutChapter(std::string_view bookText, const EntryReader& entry, int count, int k);

}  // namespace txt
