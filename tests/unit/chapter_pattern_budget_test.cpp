// One's own chapter pattern: a scan that takes too long over the whole book ends with a clear
// message; \C, which takes one byte of a character, is refused with the reason.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/codepage.h"
#include "reader/chapter_rules.h"

using namespace txt;

namespace {

// A pattern that matches no ordinary sentence and stays under the per-line match limit, but
// takes long on every line of a novel.
constexpr const char* kSlowPattern = "(.*)(.*)(.*)(.*)(.*)\\d";

std::string Novel(std::size_t bytes)
{
    const std::string line =
        Utf8ToGbk("宝玉听了，忙笑道：“好妹妹，你别恼，我说错了话，再不敢了。”他一面说一面走。\r\n");
    std::string out;
    for (int chapter = 1; out.size() < bytes; ++chapter) {
        out += Utf8ToGbk("第" + std::to_string(chapter) + "回 标题\r\n");
        for (int i = 0; i < 40; ++i) out += line;
    }
    return out;
}

TEST(ChapterPatternBudget, ASlowPatternEndsWithinItsBudgetSayingSoAndTheCallerAnswersMeanwhile)
{
    const std::string book = Novel(2u << 20);
    std::atomic<int> answered{0};
    try {
        ScanWithPattern(book, kSlowPattern, false, [&] {
            ++answered;  // the window handles its events here
            return true;
        });
        FAIL() << "the slow pattern finished the book";
    } catch (const ChapterRuleError& e) {
        EXPECT_EQ(e.kind(), ChapterRuleError::Kind::MatchLimit);
        EXPECT_EQ(std::string(e.what()).rfind("规则太慢：", 0), 0u) << e.what();
    }
    EXPECT_GT(answered.load(), 10);
}

TEST(ChapterPatternBudget, AnOrdinaryPatternFinishesTheSameBook)
{
    const std::string book = Novel(2u << 20);
    const ChapterList list = ScanWithPattern(book, "^第\\d+回", false);
    EXPECT_GT(list.entries.size(), 100u);
}

TEST(ChapterPatternBudget, BackslashCIsRefusedWithTheReason)
{
    for (const char* pattern : {"^\\C第", "^第.{1,9}回\\C", "(?<=\\C)\\K回"}) {
        SCOPED_TRACE(pattern);
        try {
            CheckPattern(pattern);
            FAIL() << "accepted";
        } catch (const ChapterRuleError& e) {
            EXPECT_EQ(e.kind(), ChapterRuleError::Kind::Refused);
            EXPECT_NE(std::string(e.what()).find("\\C"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("一个字的中间"), std::string::npos) << e.what();
        }
    }
    // "\\C" written as two characters of text is no \C.
    EXPECT_NO_THROW(CheckPattern("^第.+回\\\\C"));
}

}  // namespace
