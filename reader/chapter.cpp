#include "reader/chapter.h"

namespace txt {

namespace {
constexpr int kHeadChars = 5;   // the first chapter starts at the book's very beginning
constexpr int kTailChars = 30;  // the last chapter runs to the book's last characters
}  // namespace

ChapterCut CutChapter(std::string_view bookText, const EntryReader& entry, int count, int k)
{
    ChapterCut cut;
    if (k == 0) {
        cut.currentHeading = LeftChars(bookText, kHeadChars);
        cut.nextHeading = entry(1);
        cut.chapterText = cut.currentHeading + ExtractBetween(bookText, cut.currentHeading, cut.nextHeading);
        cut.captionHeading = entry(0);
    } else if (k == count - 1) {
        cut.currentHeading = entry(k);
        cut.nextHeading = RightChars(bookText, kTailChars);
        cut.chapterText = ExtractBetween(bookText, cut.currentHeading, cut.nextHeading) + cut.nextHeading;
        cut.captionHeading = cut.currentHeading;
    } else {
        cut.currentHeading = entry(k);
        cut.nextHeading = entry(k + 1);
        cut.chapterText = ExtractBetween(bookText, cut.currentHeading, cut.nextHeading);
        cut.captionHeading = cut.currentHeading;
    }
    return cut;
}

}  // namespace txt
