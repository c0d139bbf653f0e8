#include "reader/bookmark.h"

#include <cstdint>

namespace txt {

namespace {
constexpr int kHeadChars = 5;
constexpr int kTailChars = 30;
}  // namespace

RestoredChapter RestoreChapter(std::string_view bookText, const EntryReader& entry, int b)
{
    RestoredChapter r;
    r.currentHeading = entry(b);
    // b + 1 computed without overflow: a stored index of the largest integer has no next entry.
    r.nextHeading = b < INT32_MAX ? entry(b + 1) : Text();
    if (r.currentHeading == entry(0)) {
        const Text head = LeftChars(bookText, kHeadChars);
        r.restoredText = head + ExtractBetween(bookText, head, entry(1));
    } else if (r.nextHeading.empty()) {
        const Text tail = RightChars(bookText, kTailChars);
        r.restoredText = ExtractBetween(bookText, r.currentHeading, tail) + tail;
    } else {
        r.restoredText = ExtractBetween(bookText, r.currentHeading, r.nextHeading);
    }
    return r;
}

}  // namespace txt
