#include "reader/chapter.h"

#include <gtest/gtest.h>

#include "gbk.h"
#include "reader/book.h"
#include "reader/book_places.h"
#include "reader/chapter_rules.h"

using namespace txt;

namespace {
struct Book {
    Text text;
    std::vector<Text> entries;
    explicit Book(const char* utf8) : text(ApplyLoadingRule(Gbk(utf8))), entries(ScanHeadings(text)) {}
    ChapterCut Cut(int k) const
    {
        return CutChapter(
            text,
            [this](int i) {
                return i >= 0 && i < static_cast<int>(entries.size()) ? entries[static_cast<std::size_t>(i)] : Text();
            },
            static_cast<int>(entries.size()), k);
    }
};
}  // namespace

TEST(CutChapter, FirstMiddleAndLast)
{
    const Book book(
        "书名\n第一章 甲\n甲文\n第二章 乙\n乙文\n第三章 "
        "丙\n丙文，到此为止，后面还有三十多个字的结尾，一直写到这本书的最后一行。\n");
    ASSERT_EQ(book.entries.size(), 3u);

    const ChapterCut first = book.Cut(0);
    EXPECT_EQ(first.currentHeading, Gbk("书名\r\n第"));  // the book's first five characters
    EXPECT_EQ(first.chapterText, Gbk("书名\r\n第一章 甲\r\n甲文\r\n"));
    EXPECT_EQ(first.captionHeading, Gbk("第一章 甲\r"));

    const ChapterCut middle = book.Cut(1);
    EXPECT_EQ(middle.chapterText, Gbk("\n乙文\r\n"));  // behind the heading (its CR included)
    EXPECT_EQ(middle.captionHeading, Gbk("第二章 乙\r"));

    const ChapterCut last = book.Cut(2);
    EXPECT_EQ(last.nextHeading, RightChars(book.text, 30));
    EXPECT_EQ(last.chapterText, Gbk("\n丙文，到此为止，后面还有三十多个字的结尾，一直写到这本书的最后一行。\r\n"));
}

TEST(CutChapter, SingleEntryShowsTheFirstFiveCharacters)
{
    const Book book("开头的文字\n第一章 甲\n甲文\n");
    ASSERT_EQ(book.entries.size(), 1u);
    EXPECT_EQ(book.Cut(0).chapterText, Gbk("开头的文字"));
}

TEST(CutChapter, WithoutPlacesFromTheFirstOccurrence)
{
    // Only the heading texts known: a chapter's entry shows the text behind the first occurrence
    // of its heading (here the table of contents' line) up to the next heading's.
    const Book toc("目录\n第一章 甲\n第二章 乙\n正文\n第一章 甲\n甲文\n第二章 乙\n乙文\n");
    ASSERT_EQ(toc.entries.size(), 4u);
    EXPECT_EQ(toc.Cut(2).chapterText, Gbk("\n"));

    // The book's last 30 characters occurring once more before the end.
    const std::string tail = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    const Book repeated(("x\n第一章 甲\n文\n第二章 乙\n前" + tail + "后" + tail).c_str());
    EXPECT_EQ(repeated.Cut(1).chapterText, Gbk("\n前") + tail);
}

namespace {
// 默认's list with the places of its matches.
struct PlacedBook {
    Text text;
    ChapterList list;
    explicit PlacedBook(Text t) : text(std::move(t)), list(ScanWithRule(text, ChapterRules().front(), false)) {}
    explicit PlacedBook(const char* utf8) : PlacedBook(ApplyLoadingRule(Gbk(utf8))) {}
    int Count() const { return static_cast<int>(list.entries.size()); }
    Text Entry(int i) const { return i >= 0 && i < Count() ? list.entries[static_cast<std::size_t>(i)].text : Text(); }
    ChapterCut Cut(int k, bool places = true) const
    {
        return CutChapter(
            text, [this](int i) { return Entry(i); }, Count(), k, places ? EntryPlaces(list) : EntryPlaceReader());
    }
};
}  // namespace

TEST(CutChapter, EachChapterFromItsOwnHeading)
{
    struct Case {
        const char* name;
        const char* book;
        int entries;
        std::vector<std::pair<int, const char*>> texts;  // chapter, the text it shows
    };
    const std::vector<Case> cases = {
        {"table of contents",
         "目录\n第一章 甲\n第二章 乙\n第三章 丙\n正文\n第一章 甲\n甲文\n第二章 乙\n乙文\n第三章 丙\n丙文\n",
         6,
         {{0, "目录\r\n第一章 甲\r\n"}, {1, "\n"}, {2, "\n正文\r\n"}, {3, "\n甲文\r\n"}, {4, "\n乙文\r\n"}}},
        {"volumes repeating their headings",
         "第一卷 上\n第一章 起\n上起\n第二章 承\n上承\n第二卷 下\n第一章 起\n下起\n第二章 承\n下承\n",
         6,
         {{1, "\n上起\r\n"}, {2, "\n上承\r\n"}, {3, "\n"}, {4, "\n下起\r\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlacedBook book(c.book);
        ASSERT_EQ(book.Count(), c.entries);
        for (const auto& [k, text] : c.texts) EXPECT_EQ(GbkToUtf8(book.Cut(k).chapterText), text) << k;
        // Every chapter but the first and the last lies right behind its own heading.
        for (int k = 1; k + 1 < book.Count(); ++k) {
            const HeadingEntry& e = book.list.entries[static_cast<std::size_t>(k)];
            const std::size_t from = e.at + e.text.size();
            EXPECT_EQ(book.text.substr(from, book.Cut(k).chapterText.size()), book.Cut(k).chapterText) << k;
            EXPECT_EQ(ShownChapterStart(book.text, book.list, k), from) << k;
        }
    }
}

TEST(CutChapter, LastChapterStillEndsWithTheBooksLastCharacters)
{
    const std::string tail = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    // The table's line of the last chapter no longer takes the text in front of the real heading.
    const PlacedBook book(
        ("目录\n第一章 甲\n第二章 乙\n第三章 丙\n第一章 甲\n文\n第二章 乙\n乙文\n第二章 乙\n前" + tail + "后" + tail)
            .c_str());
    ASSERT_EQ(book.Count(), 6);
    const ChapterCut last = book.Cut(5);
    EXPECT_EQ(last.nextHeading, RightChars(book.text, 30));
    EXPECT_EQ(GbkToUtf8(last.chapterText), "\n前" + tail);
    // The old cut took the first 第二章 乙 of the table for the last chapter.
    EXPECT_NE(book.Cut(5, false).chapterText, last.chapterText);
}

// A place that does not hold its entry's text (a list of another book's version) falls back to
// the first occurrence.
TEST(CutChapter, AWrongPlaceFallsBackToTheHeadingsText)
{
    PlacedBook book(
        "书名\n第一章 甲\n甲文\n第二章 乙\n乙文\n第三章 丙\n丙文，写到这本书的最后一行为止还要三十个字以上的。\n");
    ASSERT_EQ(book.Count(), 3);
    const Text right = book.Cut(1).chapterText;
    book.list.entries[1].at = 3;
    book.list.entries[2].at = book.text.size() + 10;
    EXPECT_EQ(book.Cut(1).chapterText, right);
    EXPECT_EQ(book.Cut(2).chapterText, book.Cut(2, false).chapterText);
}

// Books whose headings never repeat show every chapter byte for byte as before; in the others only
// the chapters of a repeated heading change, each to the text behind its own heading (and the two
// beside a match that begins inside a character, which the old cut never found).
TEST(CutChapter, CorpusBooksChangeOnlyWhereAHeadingRepeats)
{
    const struct {
        const char* file;
        int changed;
    } books[] = {{"hongloumeng-gbk.txt", 0}, {"sanguo-gbk.txt", 3}, {"shuihu-gbk.txt", 2}, {"xiyouji-gbk.txt", 100}};
    for (const auto& b : books) {
        SCOPED_TRACE(b.file);
        const PlacedBook book(LoadBookFile(std::string(TXT_CORPUS_DIR) + "/" + b.file));
        ASSERT_GT(book.Count(), 2);
        const auto occurrences = [&](const Text& heading) {
            int n = 0;
            for (std::size_t at = book.text.find(heading); at != Text::npos; at = book.text.find(heading, at + 1)) ++n;
            return n;
        };
        const ChapterMap map(book.text, book.list);
        int changed = 0;
        for (int k = 0; k < book.Count(); ++k) {
            const ChapterCut now = book.Cut(k);
            const ChapterCut before = book.Cut(k, false);
            EXPECT_EQ(now.captionHeading, before.captionHeading);
            if (now.chapterText != before.chapterText) {
                ++changed;
                // A repeated heading, or a match that begins inside a character (no character
                // starts there, so the text was never found before).
                const auto inside = [&](int i) {
                    if (i >= book.Count()) return false;
                    const HeadingEntry& e = book.list.entries[static_cast<std::size_t>(i)];
                    return FindSubstring(book.text, e.text) != e.at + 1;
                };
                EXPECT_TRUE(occurrences(book.Entry(k)) > 1 || occurrences(book.Entry(k + 1)) > 1 || inside(k) ||
                            inside(k + 1))
                    << k;
            }
            // The chapter map agrees with what the view shows.
            const ChapterSpan span = map.Span(k);
            if (k > 0) EXPECT_EQ(span.begin, ShownChapterStart(book.text, book.list, k)) << k;
            if (k + 1 < book.Count())
                EXPECT_EQ(book.text.substr(span.begin, span.end - span.begin), now.chapterText) << k;
        }
        EXPECT_EQ(changed, b.changed);
    }
}
