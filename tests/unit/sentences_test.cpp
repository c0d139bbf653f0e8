#include "reader/sentences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace txt {
namespace {

std::u16string U16(std::string_view utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        char32_t c;
        int more;
        if (b < 0x80) {
            c = b, more = 0;
        } else if (b < 0xE0) {
            c = b & 0x1F, more = 1;
        } else if (b < 0xF0) {
            c = b & 0x0F, more = 2;
        } else {
            c = b & 0x07, more = 3;
        }
        ++i;
        for (int k = 0; k < more; ++k, ++i) c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Every sentence of a text, as the reader walks it: cut, go on behind it.
std::vector<std::u16string> Sentences(std::u16string_view text, const SentenceLimits& limits = {})
{
    std::vector<std::u16string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const SentenceCut cut = NextSpokenSentence(text.substr(pos), true, limits);
        if (cut.length == 0) {
            EXPECT_GT(cut.start, 0u) << "no progress";
            if (cut.start == 0) break;
            pos += cut.start;
            continue;
        }
        out.emplace_back(text.substr(pos + cut.start, cut.length));
        pos += cut.start + cut.length;
    }
    return out;
}

// The same walk through windows of a longer text, as the reader fetches them from the view.
std::vector<std::u16string> SentencesThroughWindows(std::u16string_view text, std::size_t window,
                                                    const SentenceLimits& limits)
{
    std::vector<std::u16string> out;
    std::size_t pos = 0;
    for (int guard = 0; pos < text.size() && guard < 100000; ++guard) {
        const std::u16string_view part = text.substr(pos, window);
        const bool ends = pos + part.size() == text.size();
        const SentenceCut cut = NextSpokenSentence(part, ends, limits);
        if (cut.length == 0) {
            pos += cut.start;
            continue;
        }
        out.emplace_back(text.substr(pos + cut.start, cut.length));
        pos += cut.start + cut.length;
    }
    return out;
}

struct Case {
    const char* name;
    const char* text;
    std::vector<const char*> sentences;
};

TEST(Sentences, CutAtStopsLineEndsAndLongOnesAtCommas)
{
    const Case cases[] = {
        {"stops", "他来了。你呢？好！", {"他来了。", "你呢？", "好！"}},
        {"semicolon and ellipsis", "一是这样；二是那样……然后", {"一是这样；", "二是那样……", "然后"}},
        {"closing quote stays", "“走吧。”他说。", {"“走吧。”", "他说。"}},
        {"stops in a row", "真的吗？！不会吧。", {"真的吗？！", "不会吧。"}},
        {"line ends", "第一行\n第二行\r\n\n　　第三行", {"第一行", "第二行", "第三行"}},
        {"leading blanks skipped", "　　正文开始。", {"正文开始。"}},
        {"decimal point is no stop", "长3.5米. Then more", {"长3.5米.", "Then more"}},
        {"short commas stay", "甲，乙，丙。", {"甲，乙，丙。"}},
        {"symbols only passed over", "★★★★\n——————\n正文。", {"正文。"}},
        {"replacement characters only", "\xEF\xBF\xBD\xEF\xBF\xBD。好。", {"好。"}},
        {"blank text", "  \n\n　", {}},
        {"empty text", "", {}},
        {"four-byte characters are letters",
         "\xF0\xA0\x80\x80\xF0\xA0\x80\x81。",
         {"\xF0\xA0\x80\x80\xF0\xA0\x80\x81。"}},
        {"emoji only passed over", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\n字", {"字"}},
        // Line and paragraph separators are line ends that the walk steps past.
        {"a lone line separator", "\xE2\x80\xA8", {}},
        {"a lone paragraph separator", "\xE2\x80\xA9", {}},
        {"separators around text", "\xE2\x80\xA8\xE2\x80\xA9甲。\xE2\x80\xA8乙", {"甲。", "乙"}},
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> expected;
        for (const char* s : c.sentences) expected.push_back(U16(s));
        EXPECT_EQ(Sentences(U16(c.text)), expected) << c.name;
    }
}

TEST(Sentences, LongSentenceCutAtTheNextCommaAfterTheLimit)
{
    const SentenceLimits limits{10, 30};
    // 12 letters then a comma: cut there; the early comma at 3 is kept inside.
    const std::u16string text = U16("一二三，四五六七八九十一二，后面的话。");
    const std::vector<std::u16string> expected = {U16("一二三，四五六七八九十一二，"), U16("后面的话。")};
    EXPECT_EQ(Sentences(text, limits), expected);
}

TEST(Sentences, VeryLongRunCutAtTheHardLimitNeverInsideASurrogatePair)
{
    const SentenceLimits limits{10, 31};
    // 20 four-byte characters (40 units) and no punctuation at all.
    std::string run;
    for (int i = 0; i < 20; ++i) run += "\xF0\xA0\x80\x80";
    const std::u16string text = U16(run);
    const std::vector<std::u16string> got = Sentences(text, limits);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), 32u);  // 31 would split a pair: the cut waits for its end
    EXPECT_EQ(got[0].size() + got[1].size(), text.size());
    for (const auto& s : got) EXPECT_FALSE(s.back() >= 0xD800 && s.back() <= 0xDBFF);
}

TEST(Sentences, MegabyteWithoutPunctuationOrLettersEndsPromptly)
{
    // A long symbol line passes over in hard-limit steps; a long letter line comes in pieces.
    const std::u16string symbols(1 << 20, u'★');
    EXPECT_TRUE(Sentences(symbols).empty());
    const std::u16string letters(1 << 20, u'字');
    const std::vector<std::u16string> pieces = Sentences(letters);
    EXPECT_EQ(pieces.size(), (letters.size() + 199) / 200);
}

TEST(Sentences, WindowsGiveTheSameSentencesAsTheWholeText)
{
    const SentenceLimits limits{20, 50};
    std::u16string text;
    for (int i = 0; i < 40; ++i) {
        text += U16("　　他说：“今天天气很好，我们去看看吧。”她笑了！");
        text += U16("这是一个很长很长很长很长很长很长很长很长的句子，没有句号一直写下去写下去写下去写下去写下去");
        text += U16("……★★★\n");
    }
    const std::vector<std::u16string> whole = Sentences(text, limits);
    for (std::size_t window : {std::size_t{60}, std::size_t{97}, std::size_t{4096}})
        EXPECT_EQ(SentencesThroughWindows(text, window, limits), whole) << window;
}

TEST(Sentences, FetchedAWindowAtATimeTheTextGivesTheSameSentencesAtTheirPlaces)
{
    // Longer than a window, with sentences across the windows' borders wherever they fall.
    std::u16string text;
    for (int i = 0; i < 900; ++i) text += U16(i % 7 ? "　　天亮了，我们出发吧。★\n" : "路很远；风很大……”\n");
    const std::vector<std::u16string> whole = Sentences(text);
    std::vector<std::u16string> fetched;
    std::size_t longest = 0;
    const TextFetch fetch = [&](std::size_t from, std::size_t to) {
        longest = std::max(longest, to - from);
        return text.substr(from, to - from);
    };
    for (std::size_t pos = 0;;) {
        const SentenceCut cut = NextSentenceFrom(pos, text.size(), fetch);
        if (cut.length == 0) {
            EXPECT_EQ(cut.start, text.size());
            break;
        }
        fetched.push_back(text.substr(cut.start, cut.length));
        pos = cut.start + cut.length;
    }
    EXPECT_EQ(fetched, whole);
    EXPECT_LE(longest, kSentenceWindow);
    // From inside a sentence: the rest of it; past the end: nothing.
    const SentenceCut rest = NextSentenceFrom(5, text.size(), fetch);
    EXPECT_EQ(text.substr(rest.start, rest.length), U16("很大……”"));
    EXPECT_EQ(NextSentenceFrom(text.size() + 5, text.size(), fetch).length, 0u);
}

TEST(Sentences, TextAsViewedHasOneUnitPerLineBreak)
{
    // CR LF, a lone CR and LF; GB18030's four-byte no-break space and a character beyond the BMP.
    const std::string gbk =
        std::string("\xBC\xD7\r\n\xD2\xD2\r\xB1\xFB\n", 10) + "\x81\x30\x84\x32" + "\x95\x32\x82\x36";
    EXPECT_EQ(TextAsViewed(gbk), U16("甲\n乙\n丙\n \xF0\xA0\x80\x80"));
    EXPECT_EQ(TextAsViewed(""), u"");
}

TEST(Sentences, SpokenTextDropsWhatNoVoiceSays)
{
    EXPECT_EQ(SpokenText(U16("甲\xEF\xBF\xBD乙\n丙")), U16("甲 乙 丙"));
    std::u16string lone = U16("甲");
    lone += char16_t(0xD800);
    lone += U16("乙");
    EXPECT_EQ(SpokenText(lone), U16("甲乙"));
    EXPECT_EQ(SpokenText(U16("\xF0\xA0\x80\x80")), U16("\xF0\xA0\x80\x80"));
}

}  // namespace
}  // namespace txt
