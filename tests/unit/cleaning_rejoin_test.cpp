// Re-joined paragraphs: 红楼梦 of the corpus, broken at a width, against its hand-checked joined
// first chapter; books that must stay as they are; positions across a joined break; the rules and
// the re-joining together.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cleaning/clean_text.h"
#include "cleaning/rejoin.h"
#include "cleaning/unicode_text.h"
#include "reader/book.h"
#include "reader/chapter.h"
#include "reader/sentences.h"

using namespace txt;

namespace {

std::u16string U(const char* utf8)
{
    return Utf8ToUtf16(utf8);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Chapter k of a corpus book, as the view holds it.
std::u16string CorpusChapter(const char* file, int k)
{
    const Text book = LoadBookFile(std::string(TXT_CORPUS_DIR) + "/" + file);
    const std::vector<Text> entries = ScanHeadings(book);
    const auto entry = [&](int i) { return entries[static_cast<std::size_t>(i)]; };
    return TextAsViewed(CutChapter(book, entry, static_cast<int>(entries.size()), k).chapterText);
}

std::vector<std::u16string_view> Lines(std::u16string_view text)
{
    std::vector<std::u16string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(u'\n', start);
        lines.push_back(text.substr(start, end == std::u16string_view::npos ? end : end - start));
        if (end == std::u16string_view::npos) return lines;
        start = end + 1;
    }
}

}  // namespace

// The hand-checked chapter: every paragraph whole and starting with its indent, the heading,
// the poems (诗云： then the verse on lines of their own), the dialogue and the page markers of
// the PDF the book came from on lines of their own.
TEST(Rejoin, HongloumengFirstChapterAsJoinedByHand)
{
    const std::u16string chapter = CorpusChapter("hongloumeng-gbk.txt", 0);
    EXPECT_EQ(UsualLineWidth(Lines(chapter)), 66);
    const std::string expected =
        ReadFile(std::string(TXT_SOURCE_DIR) + "/tests/data/cleaning/hongloumeng-chapter1-joined.txt");
    ASSERT_FALSE(expected.empty());
    const std::string joined = Utf16ToUtf8(CleanText(chapter, nullptr, true));
    EXPECT_EQ(joined, expected);
    // What the fixture shows, said once more where a fault would show first.
    for (const char* line :
         {"               第一回  甄士隐梦幻识通灵 贾雨村风尘怀闺秀 \n",
          "一偈云： \n    无才可去补苍天，枉入红尘若许年。此系身前身后事，倩谁记去作奇传？ \n",
          "即此便是《石头记》的缘起。诗云： \n            满纸荒唐言，一把辛酸泪。都云作者痴，谁解其中味！ \n",
          "更于篇中间用“梦”“幻”等字", "说着便同士隐复过这边书院中来了。"})
        EXPECT_NE(joined.find(line), std::string::npos) << line;
}

TEST(Rejoin, BooksThatAreNotBrokenAtAWidthStayAsTheyAre)
{
    const std::u16string cases[] = {
        U(""),
        U("一行没有换行的书，一行到底。"),
        U("\n\n\n\n"),
        // Real paragraphs: lines of every length.
        U("　　他走了。\n　　她在窗前站了很久，直到天黑，才慢慢地回过身来，点亮了桌上那盏旧灯。\n　　“你还"
          "好吗？”\n\n第二章　归来\n　　三年后。"),
        // Verse: short lines.
        U("床前明月光，\n疑是地上霜。\n举头望明月，\n低头思故乡。"),
    };
    for (const std::u16string& text : cases) {
        PositionMap map;
        EXPECT_EQ(Rejoin(text, &map), text) << Utf16ToUtf8(text);
        EXPECT_TRUE(map.IsIdentity());
    }
    // 西游记 breaks at no width: its chapters are left as they are.
    const std::u16string xiyouji = CorpusChapter("xiyouji-gbk.txt", 3);
    EXPECT_EQ(UsualLineWidth(Lines(xiyouji)), 0);
    EXPECT_EQ(Rejoin(xiyouji), xiyouji);
}

// 三国演义 is broken at 80 columns, its paragraphs between blank lines: each joins whole, also
// where a line ends with a colon and the next starts with the quotation.
TEST(Rejoin, SanguoParagraphsBetweenBlankLines)
{
    const std::u16string chapter = CorpusChapter("sanguo-gbk.txt", 3);
    const std::u16string joined = Rejoin(chapter);
    for (const std::u16string_view line : Lines(joined)) {
        if (line.empty() || LooksLikeHeading(line)) continue;
        EXPECT_TRUE(line.substr(0, 4) == u"    ") << Utf16ToUtf8(std::u16string(line.substr(0, 20)));
    }
    EXPECT_NE(joined.find(U("众官惊问曰：“司徒贵诞")), std::u16string::npos);
}

// Lines broken at 24 columns: joined into paragraphs, the blanks at the break gone (a blank kept
// between Latin words), positions on both sides of each break the book's own.
TEST(Rejoin, JoinsAtTheWidthAndMapsPositions)
{
    std::u16string text;
    for (int p = 0; p < 12; ++p) text += U("　　天色渐渐暗了下来，远\n处传来了钟声。他说：“走 \n吧。”\n");
    text += U("Some English words at\n  the end of the line.");
    const std::vector<std::u16string_view> lines = Lines(text);
    ASSERT_EQ(UsualLineWidth(lines), 24);
    PositionMap map;
    const std::u16string joined = Rejoin(text, &map);
    std::u16string expected;
    for (int p = 0; p < 12; ++p) expected += U("　　天色渐渐暗了下来，远处传来了钟声。他说：“走吧。”\n");
    EXPECT_EQ(Utf16ToUtf8(joined), Utf16ToUtf8(expected) + "Some English words at the end of the line.");
    // Each character of the book maps to itself in the joined text and back.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' || text[i] == u' ') continue;
        const int d = map.ToDisplay(static_cast<int>(i));
        ASSERT_LT(d, static_cast<int>(joined.size()));
        EXPECT_EQ(joined[static_cast<std::size_t>(d)], text[i]) << i;
        EXPECT_EQ(map.ToSource(d), static_cast<int>(i)) << i;
    }
    const std::u16string english =
        Rejoin(U("Some English words at the\nend of a line that is\nbroken at a width of a "
                 "few\nwords, all of them Latin\nletters and blanks.\nThe same again for\n") +
                   U("Some English words at the\nend of a line that is\nbroken at a width of a "
                     "few\nwords, all of them Latin\nletters and blanks."),
               nullptr, 24);
    EXPECT_NE(english.find(U("at the end of a line that is broken")), std::u16string::npos) << Utf16ToUtf8(english);
}

TEST(Rejoin, HeadingsAndBlankLinesStay)
{
    std::u16string text;
    for (int p = 0; p < 6; ++p) text += U("这是一行被折断在固定宽度的文字，\n后面接着同一段的下一行文字。\n");
    text +=
        U("第十二章　风雪夜归人的故事开始了\n这是一行被折断在固定宽度的文字，\n\n这是一行被折断在固定宽度的文字，\n");
    const std::u16string joined = Rejoin(text, nullptr, 32);
    EXPECT_NE(joined.find(U("\n第十二章　风雪夜归人的故事开始了\n这是一行被折断在固定宽度的文字，\n\n")),
              std::u16string::npos)
        << Utf16ToUtf8(joined);
}

// Rules, then re-joining: an ad line at a break leaves a blank line, which ends the paragraph;
// an inline watermark goes and the lines around it still join.
TEST(Rejoin, AfterTheRules)
{
    ReplaceRule watermark;
    watermark.name = "水印";
    watermark.pattern = "（笔趣阁）";
    const auto rules = CompiledRules::Compile({watermark}, "", RuleTarget::Text);
    std::u16string text;
    for (int p = 0; p < 12; ++p) text += U("　　天色渐渐暗了下来（笔趣阁），远\n处传来了钟声。他说：“走\n吧。”\n");
    PositionMap map;
    const std::u16string shown = CleanText(text, rules.get(), true, &map);
    std::u16string expected;
    for (int p = 0; p < 12; ++p) expected += U("　　天色渐渐暗了下来，远处传来了钟声。他说：“走吧。”\n");
    EXPECT_EQ(Utf16ToUtf8(shown), Utf16ToUtf8(expected));
    const std::size_t bell = text.find(u'钟', text.find(u'钟') + 1);  // in the second paragraph
    EXPECT_EQ(map.ToSource(static_cast<int>(shown.find(u'钟', shown.find(u'钟') + 1))), static_cast<int>(bell));
}
