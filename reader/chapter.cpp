#include "reader/chapter.h"

namespace txt {

namespace {
constexpr int kHeadChars = 5;   // the first chapter starts at the book's very beginning
constexpr int kTailChars = 30;  // the last chapter runs to the book's last characters
constexpr std::size_t kUnknown = std::string_view::npos;

// Where entry i's heading text stands, when its place is known and holds that text.
std::size_t OwnPlace(std::string_view book, const EntryPlaceReader& place, int i, std::string_view heading)
{
    if (!place || heading.empty()) return kUnknown;
    const std::size_t at = place(i);
    if (at == kUnknown || at > book.size() || !book.substr(at).starts_with(heading)) return kUnknown;
    return at;
}

// book[from, first occurrence of `end` behind from): the text ExtractBetween gives behind a
// start marker that ends at `from`.
Text TextUntil(std::string_view book, std::size_t from, std::string_view end)
{
    if (from > book.size()) return {};
    const std::string_view rest = book.substr(from);
    const std::size_t q = FindSubstring(rest, end);
    if (q <= 1) return {};
    return Text(rest.substr(0, q - 1));
}
}  // namespace

ChapterCut CutChapter(std::string_view bookText, const EntryReader& entry, int count, int k,
                      const EntryPlaceReader& place)
{
    ChapterCut cut;
    if (k == 0) {
        cut.currentHeading = LeftChars(bookText, kHeadChars);
        cut.nextHeading = entry(1);
        const std::size_t next = count > 1 ? OwnPlace(bookText, place, 1, cut.nextHeading) : kUnknown;
        if (next != kUnknown && next >= cut.currentHeading.size())
            cut.chapterText = Text(bookText.substr(0, next));
        else
            cut.chapterText = cut.currentHeading + ExtractBetween(bookText, cut.currentHeading, cut.nextHeading);
        cut.captionHeading = entry(0);
    } else if (k == count - 1) {
        cut.currentHeading = entry(k);
        cut.nextHeading = RightChars(bookText, kTailChars);
        const std::size_t own = OwnPlace(bookText, place, k, cut.currentHeading);
        cut.chapterText = (own != kUnknown ? TextUntil(bookText, own + cut.currentHeading.size(), cut.nextHeading)
                                           : ExtractBetween(bookText, cut.currentHeading, cut.nextHeading)) +
                          cut.nextHeading;
        cut.captionHeading = cut.currentHeading;
    } else {
        cut.currentHeading = entry(k);
        cut.nextHeading = entry(k + 1);
        const std::size_t own = OwnPlace(bookText, place, k, cut.currentHeading);
        const std::size_t next = OwnPlace(bookText, place, k + 1, cut.nextHeading);
        if (own != kUnknown && next != kUnknown) {
            const std::size_t from = own + cut.currentHeading.size();
            cut.chapterText = next > from ? Text(bookText.substr(from, next - from)) : Text();
        } else if (own != kUnknown) {
            cut.chapterText = TextUntil(bookText, own + cut.currentHeading.size(), cut.nextHeading);
        } else {
            cut.chapterText = ExtractBetween(bookText, cut.currentHeading, cut.nextHeading);
        }
        cut.captionHeading = cut.currentHeading;
    }
    return cut;
}

}  // namespace txt
