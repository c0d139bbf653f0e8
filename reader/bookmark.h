// The reading-position bookmark's rules that need no window: the text that the restore shows.
#pragma once

#include <string_view>

#include "reader/chapter.h"
#include "base/text_utils.h"
#include "settings/option_table.h"  // the keys of a book's section (kMarkKey, kStartKey)

namespace txt {

// The markers and the text of a restored chapter b (any index; entries outside the list read as
// empty text).
struct RestoredChapter {
    Text currentHeading;  // entry b
    Text nextHeading;     // entry b + 1
    Text restoredText;    // what the view shows
};

// The first rule that applies: entry b's text equals entry 0's, byte for byte (the book's
// beginning up to entry 1); no next heading (up to the book's last 30 characters, and those);
// otherwise the text between entry b and entry b + 1. With the entries' places, and entry b's
// place holding its text, the text is chapter b as the chapter view cuts it (CutChapter).
RestoredChapter RestoreChapter(std::string_view bookText, const EntryReader& entry, int b,
                               const EntryPlaceReader& place = {});

}  // namespace txt
