#include "reader/chapter_advice.h"

#include <gtest/gtest.h>

#include "gbk.h"
#include "reader/book.h"

using namespace txt;

namespace {

const std::string kParagraph = "　　他沿着山路走了很久，天色渐渐暗了下来，远处传来几声鸟叫，风吹过树林沙沙作响。\n";

Text Book(const std::string& utf8)
{
    return ApplyLoadingRule(Gbk(utf8.c_str()));
}

std::string Chapters(std::initializer_list<const char*> headings, const std::string& before = "书名\n\n")
{
    std::string text = before;
    for (const char* h : headings) text += std::string(h) + "\n" + kParagraph + kParagraph;
    return text;
}

RuleAdvice AdviceFor(const Text& book)
{
    return AdviseRule(book, ScanWithRule(book, ChapterRules().front(), false), true);
}

}  // namespace

TEST(RuleAdvice, OfferedOnlyWhenAutoIsClearlyBetter)
{
    const auto three = {"第一章 甲", "第二章 乙", "第三章 丙"};
    struct Case {
        const char* name;
        Text book;
        bool offered;
        const char* text;  // when offered
    };
    const std::vector<Case> cases = {
        {"a table of contents", Book(Chapters(three, "目录\n第一章 甲\n第二章 乙\n第三章 丙\n\n")), true,
         "自动规则可分出 3 章（当前 6 章，含目录）"},
        {"headings alone on their lines: 默认 finds none", Book(Chapters({"第一章", "第二章", "第三章"})), true,
         "自动规则可分出 3 章（当前 0 章，不足两章）"},
        {"headings 默认 finds whole", Book(Chapters({"第一回　甲乙丙丁", "第二回　戊己庚辛", "第三回　壬癸子丑"})),
         false, ""},
        // Titles merely cut at a blank: the chapters are right.
        {"titles cut at a blank", Book(Chapters({"第一章 风起 云涌", "第二章 山雨 欲来", "第三章 尘埃 落定"})), false,
         ""},
        // A heading text twice with chapters between: 自动 lists the same.
        {"the same heading in two volumes, nothing better",
         Book(Chapters({"第一卷 上", "第一章 起", "第二章 承", "第二卷 下", "第一章 起", "第二章 承"})), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RuleAdvice advice = AdviceFor(c.book);
        EXPECT_EQ(advice.offerAuto, c.offered);
        EXPECT_FALSE(advice.offerPieces);
        if (c.offered) {
            EXPECT_EQ(AdviceText(advice), c.text);
        }
    }
}

TEST(RuleAdvice, CorpusBooks)
{
    const Text xiyouji = LoadBookFile(std::string(TXT_CORPUS_DIR) + "/xiyouji-gbk.txt");
    const RuleAdvice offered = AdviceFor(xiyouji);
    EXPECT_TRUE(offered.flaws.tableOfContents);
    ASSERT_TRUE(offered.offerAuto);
    EXPECT_EQ(AdviceText(offered), "自动规则可分出 100 章（当前 301 章，含目录）");
    // 默认 already finds 红楼梦's headings whole and once: its titles cut at a blank are no reason.
    const Text hongloumeng = LoadBookFile(std::string(TXT_CORPUS_DIR) + "/hongloumeng-gbk.txt");
    const RuleAdvice none = AdviceFor(hongloumeng);
    EXPECT_FALSE(none.flaws.Serious());
    EXPECT_FALSE(none.offerAuto);
    EXPECT_EQ(none.autoCount, 0);  // 自动 did not even run
}

TEST(RuleAdvice, PiecesForABookWithoutHeadings)
{
    std::string text = "一本没有章节标题的书\n\n";
    for (int i = 0; i < 900; ++i) text += kParagraph;  // about 36,000 characters
    const Text book = Book(text);
    const RuleAdvice advice = AdviceFor(book);
    EXPECT_FALSE(advice.offerAuto);
    ASSERT_TRUE(advice.offerPieces);
    EXPECT_EQ(AdviceText(advice), "没有找到章节标题，可按字数分成 4 段（每段约一万字）");

    const ChapterList pieces = ScanWithChoice(book, {std::string(kPiecesRuleId), ""}, false);
    ASSERT_EQ(pieces.entries.size(), 4u);
    EXPECT_TRUE(pieces.byPlace);
    EXPECT_EQ(GbkToUtf8(pieces.entries[0].text), "第1段 一本没有章节标题的书");
    EXPECT_EQ(GbkToUtf8(pieces.entries[1].text), "第2段 他沿着山路走了很久，天色…");
    Text joined;
    for (int k = 0; k < 4; ++k) {
        const Text piece = CutChapterAt(book, pieces.entries, k).chapterText;
        // Each piece but the first begins with a paragraph and ends with a line break.
        if (k > 0) {
            EXPECT_EQ(piece.rfind(Gbk("　　他沿着"), 0), 0u) << k;
        }
        EXPECT_EQ(piece.substr(piece.size() - 2), "\r\n") << k;
        joined += piece;
    }
    EXPECT_EQ(joined, book);
    // A book of one paragraph is one piece; an empty one has none.
    EXPECT_EQ(ScanPieces(Book("一段话。\n")).entries.size(), 1u);
    EXPECT_TRUE(ScanPieces("").entries.empty());
}

TEST(RuleAdvice, EntryCarryingANumber)
{
    const Text book = Book(Chapters({"第一回 甲", "第二回 乙", "第十二回 丙", "第120回 丁", "第十二章 戊"}));
    const ChapterList list = ScanWithRule(book, *FindChapterRule("chapter"), false);
    ASSERT_EQ(list.entries.size(), 5u);
    EXPECT_EQ(EntryCarryingNumber(book, list, 12, U'回'), 2);
    EXPECT_EQ(EntryCarryingNumber(book, list, 12, U'章'), 4);
    EXPECT_EQ(EntryCarryingNumber(book, list, 120, U'回'), 3);
    EXPECT_EQ(EntryCarryingNumber(book, list, 12), 2);
    EXPECT_EQ(EntryCarryingNumber(book, list, 1), 0);
    EXPECT_EQ(EntryCarryingNumber(book, list, 3, U'回'), -1);
    EXPECT_EQ(EntryCarryingNumber(book, list, -1), -1);
    // In a book with a table of contents, 默认's entry of the chapter itself, not the table's line.
    const Text toc = Book(Chapters({"第一回 甲", "第二回 乙"}, "目录\n第一回 甲\n第二回 乙\n\n"));
    const ChapterList defaults = ScanWithRule(toc, ChapterRules().front(), false);
    ASSERT_EQ(defaults.entries.size(), 4u);
    EXPECT_EQ(EntryCarryingNumber(toc, defaults, 2, U'回'), 3);
}
