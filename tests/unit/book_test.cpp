#include "reader/book.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "gbk.h"
#include "reader/chapter.h"

using namespace txt;

TEST(LoadingRule, EveryLineBreakBecomesCrLf)
{
    struct Case {
        const char* name;
        std::string file, text;
    } cases[] = {
        {"CR LF stays", "a\r\nb", "a\r\nb"},
        {"LF alone", "a\nb\n", "a\r\nb\r\n"},
        {"CR alone", "a\rb\r", "a\r\nb\r\n"},
        {"LF CR gives two breaks", "a\n\rb", "a\r\n\r\nb"},
        {"CR CR LF", "a\r\r\nb", "a\r\n\r\nb"},
        {"a lead byte carries the LF after it", "\x81\nx\n", "\x81\nx\r\n"},
        {"a lead byte carries the CR after it", "\xB5\rx", "\xB5\rx"},
        {"a lead byte at the very end", "ab\xB5", "ab\xB5"},
        {"ends before the first NUL", std::string("ab\ncd\0ef\n", 9), "ab\r\ncd"},
        {"a lead byte before NUL", std::string("a\x81\0b", 4), "a\x81"},
        {"starts with NUL", std::string("\0abc", 4), ""},
        {"empty", "", ""},
        {"no line break is added at the end", "abc", "abc"},
        {"a byte-order mark stays", "\xEF\xBB\xBFx\n", "\xEF\xBB\xBFx\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ApplyLoadingRule(c.file), c.text) << c.name;
}

TEST(LoadingRule, Utf16FileEndsBeforeItsFirstZeroByte)
{
    // "ab" in UTF-16LE with a byte-order mark: FF FE 61 00 62 00.
    EXPECT_EQ(ApplyLoadingRule(std::string("\xFF\xFE\x61\x00\x62\x00", 6)), "\xFF\xFE\x61");
}

TEST(LoadingRule, MissingFileFails)
{
    EXPECT_THROW(ReadWholeFile("/nonexistent/book.txt"), Error);
}

namespace {
std::vector<Text> Scan(const std::string& utf8)
{
    return ScanHeadings(ApplyLoadingRule(Gbk(utf8.c_str())));
}
}  // namespace

TEST(HeadingScan, TheLineEndCrBelongsToTheEntry)
{
    EXPECT_EQ(Scan("序\n第一章 风起\n正文\n"), std::vector<Text>{Gbk("第一章 风起\r")});
}

TEST(HeadingScan, EdgeCasesOfThePattern)
{
    struct Case {
        const char* name;
        std::string book;
        std::vector<std::string> headings;
    } cases[] = {
        {"each heading word",
         "第1章 a\n第2回 b\n第3节 c\n第4集 d\n第5卷 e\n",
         {"第1章 a\r", "第2回 b\r", "第3节 c\r", "第4集 d\r", "第5卷 e\r"}},
        // With no title the heading takes in the next line up to its first whitespace byte.
        {"heading alone on its line", "第一章\n风起 云涌\n", {"第一章\r\n风起 "}},
        {"title with blanks ends at the first blank", "第十回 甲乙 丙丁\n", {"第十回 甲乙 "}},
        {"inside a sentence", "他是第三个章节的作者 说道\n", {"第三个章节的作者 "}},
        {"50 bytes or more are skipped", "第一章\n" + std::string(60, 'x') + " y\n第二章 短\n", {"第二章 短\r"}},
        {"no heading", "只是一段文字。\n", {}},
        {"a table of contents lists every heading twice",
         "第一章 甲\n第二章 乙\n\n第一章 甲\n正文\n第二章 乙\n正文\n",
         {"第一章 甲\r", "第二章 乙\r", "第一章 甲\r", "第二章 乙\r"}},
    };
    for (const auto& c : cases) {
        std::vector<Text> expected;
        for (const auto& h : c.headings) expected.push_back(Gbk(h.c_str()));
        EXPECT_EQ(Scan(c.book), expected) << c.name;
    }
}

TEST(HeadingScan, WorksOnBytes)
{
    // 第 found across two characters (C2 B5 DA A9) is taken for a heading start.
    const std::string across = "\xC2\xB5\xDA\xA9" + Gbk("章 题\n");
    EXPECT_EQ(ScanHeadings(ApplyLoadingRule(across)), std::vector<Text>{"\xB5\xDA\xA9" + Gbk("章 题\r")});
    // A character whose second byte is 0x85 (NEL) stops the "." run between 第 and 章.
    const std::string nel = Gbk("第") + "\xB0\x85" + Gbk("章 题\n");
    EXPECT_TRUE(ScanHeadings(ApplyLoadingRule(nel)).empty());
    // The double-byte blank A1 A1 is no whitespace: the title runs on to the line end.
    EXPECT_EQ(Scan("第一章　风起\n"), std::vector<Text>{Gbk("第一章　风起\r")});
}

TEST(HeadingScan, VtIsNeitherWhitespaceNorMatchedByDot)
{
    for (auto engine : {HeadingScanner::Engine::Jit, HeadingScanner::Engine::Interpreter}) {
        HeadingScanner scanner(engine);
        std::vector<Text> found;
        const auto collect = [&](std::string_view h) {
            found.emplace_back(h);
            return true;
        };
        // VT right after the heading word: PCRE2's own \s would take it; the reader's does not,
        // and "." stops at it, so there is no heading here.
        scanner.Scan(Gbk("第一章\v起 x"), collect);
        EXPECT_TRUE(found.empty());
        EXPECT_FALSE(scanner.Matches(Gbk("第一章\v")));
        // FF is whitespace.
        scanner.Scan(Gbk("第一章\f起 x"), collect);
        EXPECT_EQ(found, std::vector<Text>{Gbk("第一章\f起 ")});
    }
}

TEST(HeadingScan, JitAndInterpreterAgreeOnTheCorpus)
{
    for (const char* name : {"sanguo-gbk.txt", "xiyouji-gbk.txt"}) {
        const Text book = LoadBookFile(std::string(TXT_CORPUS_DIR) + "/" + name);
        std::vector<Text> jit, interpreted;
        HeadingScanner(HeadingScanner::Engine::Jit).Scan(book, [&](std::string_view h) {
            jit.emplace_back(h);
            return true;
        });
        HeadingScanner(HeadingScanner::Engine::Interpreter).Scan(book, [&](std::string_view h) {
            interpreted.emplace_back(h);
            return true;
        });
        EXPECT_EQ(jit, interpreted) << name;
        EXPECT_GT(jit.size(), 100u) << name;
    }
}

TEST(HeadingScan, RealBooks)
{
    struct Case {
        const char* file;
        const char* firstHeadingStartsWith;
    } cases[] = {
        {"sanguo-gbk.txt", "第一回"},
        {"shuihu-gbk.txt", "第"},
        {"hongloumeng-gbk.txt", "第"},
        {"xiyouji-gbk.txt", "第"},
    };
    for (const auto& c : cases) {
        const Text book = LoadBookFile(std::string(TXT_CORPUS_DIR) + "/" + c.file);
        EXPECT_EQ(book.find('\0'), std::string::npos);
        // Every LF in the loaded text follows a CR, unless a lead byte carried it.
        const std::vector<Text> entries = ScanHeadings(book);
        ASSERT_GE(entries.size(), 2u) << c.file;
        EXPECT_EQ(entries.front().rfind(Gbk(c.firstHeadingStartsWith), 0), 0u) << c.file;
        for (const auto& e : entries) EXPECT_LT(e.size(), kMaxHeadingBytes);
        // Every chapter cut is a piece of the book, and the first starts at its beginning.
        const auto entry = [&](int i) {
            return i >= 0 && i < static_cast<int>(entries.size()) ? entries[static_cast<std::size_t>(i)] : Text();
        };
        const int count = static_cast<int>(entries.size());
        const ChapterCut first = CutChapter(book, entry, count, 0);
        EXPECT_EQ(book.rfind(first.chapterText, 0), 0u) << c.file;
        const ChapterCut last = CutChapter(book, entry, count, count - 1);
        EXPECT_EQ(last.chapterText.size() >= 30 || last.chapterText == RightChars(book, 30), true);
        EXPECT_TRUE(book.size() >= last.chapterText.size() &&
                    book.compare(book.size() - last.nextHeading.size(), last.nextHeading.size(), last.nextHeading) ==
                        0);
    }
}
