#include "reader/chapter.h"

#include <gtest/gtest.h>

#include "gbk.h"
#include "reader/book.h"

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

TEST(CutChapter, TableOfContentsAndRepeatedTail)
{
    // A chapter's own entry shows the text behind the table's line up to the table's next line.
    const Book toc("目录\n第一章 甲\n第二章 乙\n正文\n第一章 甲\n甲文\n第二章 乙\n乙文\n");
    ASSERT_EQ(toc.entries.size(), 4u);
    EXPECT_EQ(toc.Cut(2).chapterText, Gbk("\n"));

    // The book's last 30 characters occurring once more before the end.
    const std::string tail = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    const Book repeated(("x\n第一章 甲\n文\n第二章 乙\n前" + tail + "后" + tail).c_str());
    EXPECT_EQ(repeated.Cut(1).chapterText, Gbk("\n前") + tail);
}
