// The open book's one picture of what is shown and where, and the session's activities.
#include <gtest/gtest.h>

#include "gbk.h"
#include "reader/activities.h"
#include "reader/chapter.h"
#include "reader/open_book.h"

using namespace txt;

namespace {

ChapterList DefaultList(std::initializer_list<const char*> headings)
{
    ChapterList list;
    for (const char* h : headings) list.entries.push_back(HeadingEntry{Gbk(h)});
    return list;
}

// Opens `text` with the default rule's list of `headings`, as the open command does.
void Open(OpenBook& book, const std::string& text, std::initializer_list<const char*> headings)
{
    book.BeginLoading();
    book.ReplaceBook(text, Gbk("书"), "/tmp/书.txt", TextEncoding{});
    book.SetChapters(DefaultList(headings));
    book.EndLoading();
    book.Opened();
}

ChapterCut Cut(const OpenBook& book, int k)
{
    return CutChapter(
        book.BookText(), [&](int i) { return book.ChapterEntry(i); }, book.ChapterCount(), k);
}

}  // namespace

TEST(OpenBook, ShownStartIsWhereTheChapterOnShowLiesEvenBehindATableOfContents)
{
    OpenBook book;
    // A table of contents repeats the headings: the chapters' own text lies behind it.
    const std::string text = Gbk("目录\r\n第一章 起\r\n第二章 承\r\n第一章 起\r\n一的正文。\r\n第二章 承\r\n二的正文。\r\n");
    Open(book, text, {"第一章 起", "第二章 承", "第一章 起", "第二章 承"});

    for (int k = 0; k < book.ChapterCount(); ++k) {
        book.ShowChapterText(k, Cut(book, k).chapterText);
        const std::optional<std::size_t> start = book.ShownStart();
        ASSERT_TRUE(start) << k;
        EXPECT_EQ(text.substr(*start, book.ChapterText.size()), book.ChapterText) << k;
    }
    // The place of a byte on show is that byte of the book.
    book.ShowChapterText(3, Cut(book, 3).chapterText);
    const std::size_t local = book.ChapterText.find(Gbk("二的"));
    ASSERT_NE(local, std::string::npos);
    EXPECT_EQ(book.PlaceOfShownByte(local), text.find(Gbk("二的")));

    book.ShowWholeBook();
    EXPECT_EQ(book.ShownStart(), 0u);
    EXPECT_TRUE(book.ShowsWholeBook());
    EXPECT_EQ(book.ShownChapter(), -1);
}

TEST(OpenBook, ARestoredTextFromElsewhereIsFoundWhereItLies)
{
    OpenBook book;
    const std::string text = Gbk("第一章 甲\r\n甲的正文。\r\n第二章 乙\r\n乙的正文。\r\n第一章 甲\r\n重复。\r\n");
    Open(book, text, {"第一章 甲", "第二章 乙", "第一章 甲"});
    // The restore of entry 2, whose heading equals entry 0's, shows the book's beginning.
    book.ShowRestoredText(2, text.substr(0, text.find(Gbk("第二章"))));
    EXPECT_EQ(book.ShownStart(), 0u);
    EXPECT_EQ(book.ShownChapter(), 2);
    EXPECT_TRUE(book.ShowsChapter());
    // A text that is no piece of the book has no place.
    book.ShowRestoredText(5, Gbk("别处的字"));
    EXPECT_FALSE(book.ShownStart());
    EXPECT_FALSE(book.PlaceOfShownByte(0));
}

TEST(OpenBook, ListenersHearEachChangeUntilTheirSubscriptionGoes)
{
    OpenBook book;
    std::vector<BookChange> heard;
    {
        OpenBook::Subscription s = book.Listen([&](BookChange c) { heard.push_back(c); });
        Open(book, Gbk("第一章\r\n正文\r\n"), {"第一章"});
        book.ShowWholeBook();
        book.SetPlace(3);
        book.SetPlace(3);  // no move, nothing told
        book.SetPlace(1000);  // beyond the end: the end
        EXPECT_EQ(book.Place(), book.BookText().size());
    }
    book.ShowWholeBook();
    const std::vector<BookChange> expected{BookChange::Loading, BookChange::Book,  BookChange::Chapters,
                                           BookChange::Opened,  BookChange::Shown, BookChange::Place,
                                           BookChange::Place};
    EXPECT_EQ(heard, expected);
}

TEST(OpenBook, ReplacingTheBookHandsOverTheOldTextAndForgetsItsList)
{
    OpenBook book;
    Open(book, Gbk("第一章\r\n旧\r\n第二章\r\n旧\r\n"), {"第一章", "第二章"});
    book.ShowChapterText(1, Cut(book, 1).chapterText);
    book.SetPlace(5);
    book.BeginLoading();
    EXPECT_TRUE(book.Loading());
    Text old;
    book.ReplaceBook(Gbk("新书"), Gbk("新"), "/tmp/新.txt", TextEncoding{}, [&](Text& text) { old = std::move(text); });
    EXPECT_EQ(book.BookText(), Gbk("新书"));
    EXPECT_EQ(old, Gbk("第一章\r\n旧\r\n第二章\r\n旧\r\n"));
    EXPECT_EQ(book.ChapterCount(), 0);
    EXPECT_EQ(book.Kind(), ShownKind::Nothing);
    EXPECT_EQ(book.Place(), 0u);
    EXPECT_EQ(book.ChapterEntry(0), "");
    EXPECT_FALSE(book.ChapterAt(0));
}

TEST(Activities, OneSwitchStopsWhatRunsAndStartsAgainOnlyThat)
{
    Activities activities;
    bool speaking = true, scrolling = false, music = true;
    std::vector<std::string> calls;
    const auto make = [&](const char* name, bool& flag) {
        return activities.Register({name, [&flag] { return flag; },
                                    [&flag, &calls, name] {
                                        flag = false;
                                        calls.push_back(std::string("suspend ") + name);
                                    },
                                    [&flag, &calls, name] {
                                        flag = true;
                                        calls.push_back(std::string("resume ") + name);
                                    }});
    };
    Activities::Registration a = make("speech", speaking);
    Activities::Registration b = make("scroll", scrolling);
    Activities::Registration c = make("music", music);

    activities.Suspend();
    EXPECT_FALSE(speaking || scrolling || music);
    EXPECT_FALSE(activities.AnyRunning());
    activities.Suspend();  // nested: a question while the boss key holds
    activities.Resume();
    EXPECT_FALSE(speaking || music) << "the inner resume starts nothing";
    EXPECT_EQ(activities.SuspendedNames(), (std::vector<std::string>{"speech", "music"}));
    c.Reset();  // the music went meanwhile
    activities.Resume();
    EXPECT_TRUE(speaking);
    EXPECT_FALSE(scrolling) << "what did not run stays";
    EXPECT_FALSE(music) << "what went is not called";
    EXPECT_EQ(calls, (std::vector<std::string>{"suspend speech", "suspend music", "resume speech"}));
    activities.Resume();  // unmatched: nothing
    EXPECT_FALSE(activities.Suspended());
    {
        Activities::Hold hold(activities);
        EXPECT_FALSE(speaking);
    }
    EXPECT_TRUE(speaking);
}

TEST(OpenBook, ABookWithOneHeadingMapsItsOnlyChapter)
{
    // The chapter cut of the first entry asks for entry 1, which a list of one does not have.
    OpenBook book;
    Open(book, Gbk("书名\r\n第一章 出发\r\n正文。\r\n"), {"第一章 出发"});
    ASSERT_EQ(book.Map().Count(), 1);
    // As the chapter view cuts it: the book's first five characters.
    EXPECT_EQ(book.ChapterAt(0), 0);
    EXPECT_FALSE(book.ChapterAt(book.BookText().size() - 1));
}
