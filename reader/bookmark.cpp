#include "reader/bookmark.h"

#include <cstdint>

namespace txt {

namespace {
constexpr int kHeadChars = 5;
constexpr int kTailChars = 30;
}  // namespace

RestoredChapter RestoreChapter(std::string_view bookText, const EntryReader& entry, int b,
                               const EntryPlaceReader& place)
{
    RestoredChapter r;
    r.currentHeading = entry(b);
    // b + 1 computed without overflow: a stored index of the largest integer has no next entry.
    r.nextHeading = b < INT32_MAX ? entry(b + 1) : Text();
    const std::size_t at = place && b >= 0 && !r.currentHeading.empty() ? place(b) : std::string_view::npos;
    if (at != std::string_view::npos && at < bookText.size() && bookText.substr(at).starts_with(r.currentHeading)) {
        // Only whether b is the first or the last entry matters to the cut.
        const int count = r.nextHeading.empty() ? b + 1 : b + 2;
        r.restoredText = CutChapter(bookText, entry, count, b, place).chapterText;
        return r;
    }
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
