#include "reader/bookmark.h"

#include <gtest/gtest.h>

#include <vector>

#include "gbk.h"
#include "reader/chapter.h"

using namespace txt;

namespace {
struct Book {
    std::string text;
    std::vector<std::string> entries;
    Text Entry(int i) const
    {
        return i >= 0 && i < static_cast<int>(entries.size()) ? entries[static_cast<std::size_t>(i)] : Text();
    }
};
}  // namespace

TEST(RestoreChapter, FollowsTheRulesOfTheStoredIndex)
{
    const Book book{Gbk("序言文字。第一章 甲\r\n甲文。第二章 乙\r\n乙文。第三章 丙\r\n丙文到此为止，全书完。"),
                    {Gbk("第一章 甲\r"), Gbk("第二章 乙\r"), Gbk("第三章 丙\r")}};
    const auto entry = [&](int i) { return book.Entry(i); };
    const int count = static_cast<int>(book.entries.size());

    // The first, a middle and the last entry give what the chapter view shows for them.
    for (int k = 0; k < count; ++k) {
        const RestoredChapter r = RestoreChapter(book.text, entry, k);
        EXPECT_EQ(r.restoredText, CutChapter(book.text, entry, count, k).chapterText) << k;
        EXPECT_EQ(r.currentHeading, book.Entry(k)) << k;
        EXPECT_EQ(r.nextHeading, book.Entry(k + 1)) << k;
    }

    // -1: no current heading, entry 0 next: the text before the first heading.
    RestoredChapter r = RestoreChapter(book.text, entry, -1);
    EXPECT_EQ(r.currentHeading, "");
    EXPECT_EQ(r.nextHeading, book.entries[0]);
    EXPECT_EQ(r.restoredText, Gbk("序言文字。"));

    // Beyond the list: both empty, the text up to the last 30 characters, and those.
    r = RestoreChapter(book.text, entry, 7);
    EXPECT_EQ(r.nextHeading, "");
    EXPECT_EQ(r.restoredText, book.text);
    EXPECT_EQ(RestoreChapter(book.text, entry, INT32_MAX).restoredText, book.text);
}

TEST(RestoreChapter, RepeatedFirstHeadingShowsTheBeginning)
{
    // Entry 2 repeats entry 0's text: the beginning up to entry 1 is shown.
    const Book book{Gbk("书名第一回 始\r\n一。第二回 中\r\n二。第一回 始\r\n三。"),
                    {Gbk("第一回 始\r"), Gbk("第二回 中\r"), Gbk("第一回 始\r")}};
    const RestoredChapter r = RestoreChapter(
        book.text, [&](int i) { return book.Entry(i); }, 2);
    EXPECT_EQ(r.currentHeading, book.entries[2]);
    EXPECT_EQ(r.restoredText, Gbk("书名第一回 始\r\n一。"));
}

TEST(RestoreChapter, BookWithoutHeadingsGivesItsFirstFiveCharacters)
{
    // No entries: entry 0 and the current heading are both empty, so the first rule applies.
    const std::string text = Gbk("没有章节的一本书，只有正文。");
    const RestoredChapter r = RestoreChapter(
        text, [](int) { return Text(); }, 0);
    EXPECT_EQ(r.restoredText, Gbk("没有章节的"));
}
