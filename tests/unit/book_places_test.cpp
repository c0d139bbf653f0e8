#include "reader/book_places.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gbk.h"
#include "reader/book.h"
#include "reader/chapter.h"
#include "reader/chapter_rules.h"

using namespace txt;

namespace {

struct Book {
    std::string text;
    std::vector<Text> entries;
    explicit Book(const char* utf8) : text(Gbk(utf8)), entries(ScanHeadings(text)) {}
    EntryReader Entries() const
    {
        return [this](int i) { return i >= 0 && i < static_cast<int>(entries.size()) ? entries[i] : Text(); };
    }
    int Count() const { return static_cast<int>(entries.size()); }
};

}  // namespace

TEST(ChapterMap, SpansAreWhatTheChapterViewCuts)
{
    const char* const books[] = {
        "书名\r\n第一章 开始\r\n甲乙丙\r\n第二章 中间\r\n丁戊\r\n第三章 "
        "结尾\r\n己庚辛壬癸子丑寅卯辰巳午未申酉戌亥天地玄黄宇宙洪荒日月盈昃\r\n",
        // A table of contents repeats the headings; the chapters show what the view shows.
        "目录\r\n第一章 甲\r\n第二章 乙\r\n正文\r\n第一章 甲\r\n一一一\r\n第二章 "
        "乙\r\n二二二二二二二二二二二二二二二二二二二二二二二二二二二二二二二\r\n",
        // A single heading: the first chapter is the book's first five characters.
        "前言很长很长\r\n第一章 唯一\r\n正文\r\n",
    };
    for (const char* utf8 : books) {
        const Book book(utf8);
        const ChapterMap map(book.text, book.Entries(), book.Count());
        ASSERT_EQ(map.Count(), book.Count());
        for (int k = 0; k < book.Count(); ++k) {
            const ChapterCut cut = CutChapter(book.text, book.Entries(), book.Count(), k);
            const ChapterSpan span = map.Span(k);
            EXPECT_EQ(book.text.substr(span.begin, span.end - span.begin), cut.chapterText) << utf8 << " chapter " << k;
        }
    }
}

TEST(ChapterMap, AnOffsetBelongsToTheChapterThatShowsIt)
{
    const Book book(
        "书名\r\n第一章 开始\r\n甲乙丙\r\n第二章 中间\r\n丁戊\r\n第三章 "
        "结尾\r\n己庚辛壬癸子丑寅卯辰巳午未申酉戌亥天地玄黄宇宙洪荒日月\r\n");
    const ChapterMap map(book.text, book.Entries(), book.Count());
    EXPECT_EQ(map.ChapterAt(0), 0);
    EXPECT_EQ(map.ChapterAt(book.text.find(Gbk("乙"))), 0);
    EXPECT_EQ(map.ChapterAt(book.text.find(Gbk("戊"))), 1);
    EXPECT_EQ(map.ChapterAt(book.text.find(Gbk("庚"))), 2);
    // The heading of a chapter belongs to it, though the caption shows it rather than the view.
    EXPECT_EQ(map.ChapterAt(book.text.find(Gbk("第三章"))), 2);
    EXPECT_EQ(map.Span(2).heading, book.text.find(Gbk("第三章")));
}

TEST(ChapterMap, AListCutByPlacesMapsWhatTheViewShowsAndEveryByteToItsChapter)
{
    const char* const books[] = {
        // A table of contents repeats the headings: the chapters start at the heading lines
        // themselves, not at the first place their text stands.
        "目录\n第一章 甲\n第二章 乙\n正文\n第一章 甲\n一一一\n第二章 乙\n二二二\n第三章 丙\n三\n",
        // Text before the first heading belongs to the first chapter; the last ends at the book's end.
        "前言很长很长\r\n第一章 唯一\r\n正文\r\n",
    };
    for (const char* utf8 : books) {
        const std::string text = Gbk(utf8);
        const ChapterList list = ScanWithChoice(text, RuleChoice{"chapter", {}}, false);
        ASSERT_TRUE(list.byPlace);
        const ChapterMap map(text, list);
        ASSERT_EQ(map.Count(), static_cast<int>(list.entries.size()));
        std::size_t covered = 0;
        for (int k = 0; k < map.Count(); ++k) {
            const ChapterCut cut = CutChapterAt(text, list.entries, k);
            const ChapterSpan span = map.Span(k);
            EXPECT_EQ(span.begin, covered) << utf8 << " chapter " << k;
            EXPECT_EQ(text.substr(span.begin, span.end - span.begin), cut.chapterText) << utf8 << " chapter " << k;
            for (std::size_t at = span.begin; at < span.end; ++at) ASSERT_EQ(map.ChapterAt(at), k) << utf8 << " " << at;
            covered = span.end;
        }
        EXPECT_EQ(covered, text.size());
    }
}

TEST(BookPlaces, PercentAndCharacterStarts)
{
    EXPECT_EQ(PercentText(PercentOf(0, 0)), "0.0%");
    EXPECT_EQ(PercentText(PercentOf(1, 3)), "33.3%");
    EXPECT_EQ(PercentText(PercentOf(999, 1000)), "99.9%");
    EXPECT_EQ(PercentText(PercentOf(1000, 1000)), "100.0%");
    const std::string text = Gbk("偷冥第一章abc");
    for (double percent = 0; percent <= 100; percent += 2.5) {
        const std::size_t at = OffsetAtPercent(text, percent);
        EXPECT_TRUE(at == 0 || at == 2 || at == 4 || at == 6 || at == 8 || at >= 10) << percent << " " << at;
    }
    EXPECT_EQ(CharacterStartAtOrBefore(text, 5), 4u);
    EXPECT_EQ(CharacterStartAtOrBefore(text, 11), 11u);
}

TEST(BookPlaces, APlaceIsFoundAgainInAnotherEncodingAnEditedOrAShortenedBook)
{
    const std::string text = Gbk("第一章\r\n甲乙丙丁\r\n第二章\r\n萧炎来到了乌坦城的大门前。\r\n尾声\r\n");
    const std::size_t offset = text.find(Gbk("乌坦城"));
    const BookPlace place = PlaceAt(text, offset);
    EXPECT_EQ(place.characters, 18);  // CR LF counts as one character
    EXPECT_EQ(FindPlace(text, place).offset, offset);

    // Text added before it: neither the byte guess nor the count fits; the piece of text does.
    const std::string edited = Gbk("前言\r\n") + text;
    EXPECT_EQ(FindPlace(edited, place).offset, edited.find(Gbk("乌坦城")));

    // The same characters with another line-break count of bytes: found by its characters.
    BookPlace counted = place;
    counted.byteGuess = 3;
    EXPECT_EQ(FindPlace(text, counted).offset, offset);

    // A book cut short before the place: its end, said so.
    const std::string shortened = text.substr(0, text.find(Gbk("第二章")));
    const FoundPlace found = FindPlace(shortened, place);
    EXPECT_TRUE(found.beyondEnd);
    EXPECT_EQ(found.offset, shortened.size());
}
