#include "reader/book_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gbk.h"
#include "platform/codepage.h"
#include "reader/encoding.h"

using namespace txt;

namespace {

std::vector<SearchHit> AllHits(std::string_view text, std::string_view query, SearchLimits limits = {},
                               SearchOutcome* outcome = nullptr)
{
    std::vector<SearchHit> hits;
    const SearchOutcome result = SearchBook(
        text, query, std::stop_token(),
        [&](std::span<const SearchHit> block) { hits.insert(hits.end(), block.begin(), block.end()); }, limits);
    if (outcome) *outcome = result;
    return hits;
}

std::vector<std::size_t> Offsets(const std::vector<SearchHit>& hits)
{
    std::vector<std::size_t> offsets;
    for (const SearchHit& h : hits) offsets.push_back(h.offset);
    return offsets;
}

// 偷 ends with the byte B5 and 冥 begins with DA: the two bytes of 第 stand across them.
const char* const kFalseHitText = "偷冥第一章 偷冥\r\n";

}  // namespace

TEST(BookSearch, NeverFindsAWordAcrossTwoCharacters)
{
    const std::string text = Gbk(kFalseHitText);
    const std::string needle = Gbk("第");
    ASSERT_EQ(text.find(needle), 1u) << "the fixture holds the bytes across two characters";
    EXPECT_EQ(Offsets(AllHits(text, needle)), (std::vector<std::size_t>{4}));
    // The same with a query that starts with a letter (the character-by-character path).
    EXPECT_EQ(Offsets(AllHits(Gbk("偷冥a第 a第"), Gbk("a第"))), (std::vector<std::size_t>{4, 8}));
}

TEST(BookSearch, EveryEncodingTheReaderOpensGivesTheSameHits)
{
    const std::u16string text = GbkToUtf16(Gbk(kFalseHitText));
    const struct {
        TextEncoding encoding;
        std::string bytes;
    } files[] = {
        {{TextEncoding::Kind::Gbk}, Utf16ToGbk(text)},
        {{TextEncoding::Kind::Gb18030}, Utf16ToGb18030(text)},
        {{TextEncoding::Kind::Utf8}, Utf16ToUtf8(text)},
        {{TextEncoding::Kind::Utf16Le}, Utf16ToUtf16Bytes(text, false)},
        {{TextEncoding::Kind::Utf16Be}, Utf16ToUtf16Bytes(text, true)},
        {{TextEncoding::Kind::Big5}, Gb18030ToBig5(Utf16ToGb18030(text))},
    };
    for (const auto& file : files) {
        const std::string book = ToBookBytes(file.bytes, file.encoding);
        const std::vector<SearchHit> hits = AllHits(book, Gbk("第"));
        ASSERT_EQ(hits.size(), 1u) << EncodingName(file.encoding);
        EXPECT_EQ(GbkToUtf16(std::string_view(book).substr(0, hits[0].offset)), u"偷冥") << EncodingName(file.encoding);
        EXPECT_EQ(Offsets(AllHits(book, Gbk("偷冥"))), (std::vector<std::size_t>{0, 11}))
            << EncodingName(file.encoding);
    }
}

TEST(BookSearch, LatinLettersIgnoreCaseAndWidth)
{
    const struct {
        const char* text;
        const char* query;
        std::vector<std::size_t> offsets;
    } rows[] = {
        {"Abc aBC ＡＢＣ ａｂｃ", "abc", {0, 4, 8, 15}},
        {"Abc aBC ＡＢＣ ａｂｃ", "ＡｂC", {0, 4, 8, 15}},
        {"版本１２和12", "12", {4, 10}},
        {"版本１２和12", "１２", {4, 10}},
        {"a b ab", "ab", {4}},
        {"Qt6与qt６", "qt6", {0, 5}},
        // Punctuation keeps its width: a fullwidth comma is not a comma.
        {"甲，乙,丙", ",", {6}},
        // 丄 (81 41) carries an "A", 丂 (81 40) an "@": neither is a hit.
        {"丄丂A@", "a", {4}},
        {"丄丂A@", "@", {5}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Offsets(AllHits(Gbk(row.text), Gbk(row.query))), row.offsets) << row.text << " / " << row.query;
    }
}

TEST(BookSearch, FourByteCharactersAreWholeCharacters)
{
    // U+20000 is 95 32 82 36 in the text model: its "2" and "6" are not digits of the text.
    const std::string text = Utf16ToGb18030(u"\U00020000 2 6 \U00020000");
    EXPECT_EQ(Offsets(AllHits(text, "2")), (std::vector<std::size_t>{5}));
    EXPECT_EQ(Offsets(AllHits(text, "6")), (std::vector<std::size_t>{7}));
    EXPECT_EQ(Offsets(AllHits(text, Utf16ToGb18030(u"\U00020000"))), (std::vector<std::size_t>{0, 9}));
}

TEST(BookSearch, BlocksAreInOrderAndAHitAcrossABlockEdgeComesOnce)
{
    std::string text;
    for (int i = 0; i < 300; ++i) text += Gbk("他说：萧炎来了。\r\n");
    const std::string needle = Gbk("萧炎");
    std::size_t expected = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++expected;
    for (const std::size_t blockBytes : {1u, 7u, 64u, 1u << 20}) {
        for (const std::string& query : {needle, Gbk("Ｘ"), Gbk("萧炎来了。\r\n他")}) {
            std::vector<SearchHit> hits = AllHits(text, query, {.maxHits = 100000, .blockBytes = blockBytes});
            for (std::size_t i = 1; i < hits.size(); ++i) {
                ASSERT_GT(hits[i].offset, hits[i - 1].offset);
            }
            if (query == needle) EXPECT_EQ(hits.size(), expected) << blockBytes;
        }
        EXPECT_EQ(AllHits(text, Gbk("萧炎来了。\r\n他"), {.maxHits = 100000, .blockBytes = blockBytes}).size(), 299u);
    }
}

TEST(BookSearch, TheListIsCappedAndSaysSo)
{
    std::string text;
    for (int i = 0; i < 1000; ++i) text += Gbk("行\r\n");
    SearchOutcome outcome;
    EXPECT_EQ(AllHits(text, Gbk("行"), {.maxHits = 100, .blockBytes = 64}, &outcome).size(), 100u);
    EXPECT_TRUE(outcome.capped);
    EXPECT_EQ(AllHits(text, Gbk("行"), {.maxHits = 1000, .blockBytes = 64}, &outcome).size(), 1000u);
    EXPECT_FALSE(outcome.capped);
}

TEST(BookSearch, AStopEndsItBetweenBlocksAndAnEmptyQueryFindsNothing)
{
    std::string text;
    for (int i = 0; i < 1000; ++i) text += Gbk("行\r\n");
    std::stop_source source;
    std::size_t seen = 0;
    const SearchOutcome outcome = SearchBook(text, Gbk("行"), source.get_token(),
                                             [&](std::span<const SearchHit> block) {
                                                 seen += block.size();
                                                 source.request_stop();
                                             },
                                             {.maxHits = 100000, .blockBytes = 400});
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(seen, 100u);  // one block of 400 bytes
    EXPECT_TRUE(AllHits(text, "").empty());
}

TEST(BookSearch, ContextIsTheHitsOwnLine)
{
    const std::string text = Gbk("上一行\r\n前面的字萧炎后面的字很多很多\r\n下一行");
    const std::vector<SearchHit> hits = AllHits(text, Gbk("萧炎"));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(HitContext(text, hits[0], 2, 3), Gbk("的字萧炎后面的"));
    EXPECT_EQ(HitContext(text, hits[0], 50, 50), Gbk("前面的字萧炎后面的字很多很多"));
}

// The euro sign stands in the text model as CP936's 0x80 or as GB18030's A2E3; a query of
// either finds both, alone, after other characters and between two whose bytes could pair up.
TEST(BookSearch, TheEuroSignIsFoundInEitherOfItsForms)
{
    const std::string text =
        "5\x80 \xA2\xE3"
        "9 " +
        Gbk("价") + "\x80" + Gbk("价") + "\xA2\xE3";
    const std::vector<std::size_t> both{1, 3, 9, 12};
    EXPECT_EQ(Offsets(AllHits(text, "\x80")), both);
    EXPECT_EQ(Offsets(AllHits(text, "\xA2\xE3")), both);
    EXPECT_EQ(Offsets(AllHits(text, Gbk("价") + "\xA2\xE3")), (std::vector<std::size_t>{7, 10}));
    EXPECT_EQ(Offsets(AllHits(text, "5\xA2\xE3")), (std::vector<std::size_t>{0}));
}

// A query whose last character is cut short (a lone lead byte, the first half of a four-byte
// sequence) does not find the first bytes of a longer character of the text.
TEST(BookSearch, AQueryCutShortFindsNoPartOfACharacter)
{
    const std::string text =
        "a\x9D\x5C"
        "b a\x9D"
        " a\x81\x30\x81\x30";
    EXPECT_EQ(Offsets(AllHits(text, "a\x9D")), (std::vector<std::size_t>{5}));
    EXPECT_EQ(Offsets(AllHits(text, "a\x81\x30")), (std::vector<std::size_t>{}));
}
