// The converter beyond plain GBK: four-byte sequences, the user-defined areas, bad pairs.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/codepage.h"

using namespace txt;

namespace {
std::u16string FromCodePoint(char32_t cp)
{
    if (cp < 0x10000) return std::u16string(1, static_cast<char16_t>(cp));
    cp -= 0x10000;
    return {static_cast<char16_t>(0xD800 + (cp >> 10)), static_cast<char16_t>(0xDC00 + (cp & 0x3FF))};
}
}  // namespace

TEST(CodepageGb18030, KnownCharactersBothWays)
{
    struct Case {
        const char* bytes;
        char32_t cp;
    };
    const Case cases[] = {
        {"\x95\x34\xB2\x35", 0x20BB7},  // 𠮷, CJK Extension B
        {"\x94\x39\xFC\x36", 0x1F600},  // an emoji
        {"\x81\x30\x81\x30", 0x0080},   // the first four-byte sequence
        {"\x84\x31\xA4\x39", 0xFFFF},   // the last one of the BMP
        {"\xE3\x32\x9A\x35", 0x10FFFF},
        {"\xA8\xBC", 0x1E3F},  // as GB18030-2005 moved it
        {"\x81\x35\xF4\x37", 0xE7C7},
        {"\xA8\xA6", 0x00E9},
        // The user-defined areas: the Private Use Area from U+E000 on, in the system's order.
        {"\xAA\xA1", 0xE000},
        {"\xAF\xFE", 0xE233},
        {"\xF8\xA1", 0xE234},
        {"\xFE\xFE", 0xE4C5},
        {"\xA1\x40", 0xE4C6},
        {"\xA7\xA0", 0xE765},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.cp));
        EXPECT_EQ(GbkToUtf16(c.bytes), FromCodePoint(c.cp));
        EXPECT_EQ(Utf16ToGb18030(FromCodePoint(c.cp)), c.bytes);
    }
    // GBK itself has no room for characters outside it, and keeps its "?".
    EXPECT_EQ(Utf16ToGbk(FromCodePoint(0x20BB7)), "?");
    // The user-defined areas belong to the code page: they come back through it as read.
    EXPECT_EQ(Utf16ToGbk(GbkToUtf16("\xAA\xA1\xF8\xA1\xA1\x40")), "\xAA\xA1\xF8\xA1\xA1\x40");
}

TEST(CodepageGb18030, EveryCodePointComesBack)
{
    int wrong = 0;
    char32_t firstWrong = 0;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::u16string u = FromCodePoint(cp);
        const std::string bytes = Utf16ToGb18030(u);
        if (GbkToUtf16(bytes) != u || (bytes == "?" && cp != '?')) {
            if (wrong++ == 0) firstWrong = cp;
        }
    }
    EXPECT_EQ(wrong, 0) << "first at U+" << std::hex << static_cast<unsigned>(firstWrong);
}

TEST(CodepageGb18030, ABadPairIsOneReplacementAndSparesWhatFollows)
{
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        // A lead byte with a second byte that completes nothing and is not ASCII: one U+FFFD
        // for both, then the characters after it as they are.
        {std::string("\xA1\xFF\xB5\xDA\xD2\xBB\xD5\xC2"), u"\uFFFD第一章"},
        {std::string("\xA2\xE3\xB5\xDA"), u"€第"},  // GB18030's euro sign
        {std::string("\xB5\xFF\xB5\xDA"), u"\uFFFD第"},
        // An ASCII second byte is read again: the line break stays.
        {std::string("\x81\r\n\xB5\xDA"), u"\uFFFD\r\n第"},
        {std::string("\xB5\x7F"), u"\uFFFD\x7F"},
        // Four-byte sequences cut short or out of range: the digit is read again.
        {std::string("\x81\x30\x81"), u"\uFFFD0\uFFFD"},
        {std::string("\x81\x30\xB5\xDA"), u"\uFFFD0第"},
        {std::string("\x84\x31\xA5\x30"), u"\uFFFD1\uFFFD0"},  // beyond U+FFFF, before the planes
        {std::string("\xE3\x32\x9A\x36"), u"\uFFFD"},          // beyond U+10FFFF: a kept byte
        {std::string("\xFE\x39\xFE\x39"), u"\uFFFD9\uFFFD9"},  // beyond the kept bytes
        {std::string("\x81\x30\x81\x30\x80\xFF"), u"\u0080€\uFFFD"},
    };
    for (const Case& c : cases) EXPECT_EQ(GbkToUtf16(c.bytes), c.text);
}

TEST(CodepageGb18030, UnicodeFilesToGb18030)
{
    const std::string text = Utf16ToGb18030(u"第一章 \U00020BB7\r\n😀 €");
    EXPECT_EQ(Utf8ToGb18030("第一章 \U00020BB7\r\n😀 €"), text);
    std::string le;
    std::string be;
    for (char16_t u : std::u16string(u"第一章 \U00020BB7\r\n😀 €")) {
        le += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
        be += {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
    }
    EXPECT_EQ(Utf16BytesToGb18030(le, false), text);
    EXPECT_EQ(Utf16BytesToGb18030(be, true), text);
    EXPECT_EQ(Utf16ToUtf16Bytes(u"第一章 \U00020BB7\r\n😀 €", false), le);
    EXPECT_EQ(Gb18030ToUtf8(text), "第一章 \U00020BB7\r\n😀 €");
    EXPECT_EQ(Gb18030ToUtf16Bytes(text, false), le);
    EXPECT_EQ(Gb18030ToUtf16Bytes(text, true), be);
}

// What is no character is kept: it reads as one U+FFFD for each bad sequence, and converting
// back gives the very bytes.
TEST(CodepageGb18030, BytesThatAreNoCharacterAreKept)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string shown;
    };
    const Case utf8[] = {
        {"bad bytes, an overlong form, a surrogate",
         "a\xFF"
         "b\xC0\xAF\xED\xA0\x80",
         u"a\uFFFDb\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a character cut short, then ASCII",
         "\xE4\xB8"
         "A\xF0\x9F\x98"
         "B",
         u"\uFFFDA\uFFFDB"},
        {"a Latin-1 e acute", "caf\xE9 ok", u"caf\uFFFD ok"},
        {"CESU-8 emoji", "\xED\xA0\xBD\xED\xB8\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"starts mid-character", "\xB8\xAD文", u"\uFFFD\uFFFD文"},
        {"cut at the end", "文\xE6\x96", u"文\uFFFD"},
        {"all 256 single bytes",
         [] {
             std::string all;
             for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
             return all;
         }(),
         {}},
    };
    for (const Case& c : utf8) {
        const std::string text = Utf8ToGb18030(c.bytes);
        if (!c.shown.empty()) {
            EXPECT_EQ(GbkToUtf16(text), c.shown) << c.name;
        }
        EXPECT_EQ(Gb18030ToUtf8(text), c.bytes) << c.name;
    }
    // UTF-16: a lone surrogate, half a unit at the end.
    const std::string le("\x00\xD8\x41\x00\x42", 5);
    EXPECT_EQ(GbkToUtf16(Utf16BytesToGb18030(le, false)), u"\uFFFDA\uFFFD");
    EXPECT_EQ(Gb18030ToUtf16Bytes(Utf16BytesToGb18030(le, false), false), le);
    const std::string be("\xDC\x00\x00\x41\x42", 5);
    EXPECT_EQ(Gb18030ToUtf16Bytes(Utf16BytesToGb18030(be, true), true), be);
}

TEST(CodepageGb18030, Big5WithHongKongAndUserDefinedCharacters)
{
    // 三國演義 in Big5.
    const std::string big5 = "\xA4\x54\xB0\xEA\xBA\x74\xB8\x71";
    EXPECT_EQ(GbkToUtf16(Big5ToGb18030(big5)), u"三國演義");
    EXPECT_EQ(Gb18030ToBig5(Utf16ToGb18030(u"三國演義")), big5);
    EXPECT_EQ(Gb18030ToBig5(Utf16ToGb18030(u"😀a한")), "?a?");  // an emoji and Hangul are not Big5
    // Hong Kong characters (嘅 咗 喺 嚟 哋) and a user-defined code (8140, U+EEB8 as Windows has it).
    const std::string hk = "\x9D\xEF\x9D\xF7\x9D\xF6\x91\xC1\x92\x5D\x81\x40";
    EXPECT_EQ(GbkToUtf16(Big5ToGb18030(hk)), u"嘅咗喺嚟哋\uEEB8");
    EXPECT_EQ(Gb18030ToBig5(Big5ToGb18030(hk)), hk);
    // Bytes that are no character are kept: a lead byte before ASCII alone, a bad pair whole.
    const std::string bad = "\xA4\x54\xA4\n\xFF\xA3\x80z\x80\xFE\xFF";
    EXPECT_EQ(GbkToUtf16(Big5ToGb18030(bad)), u"三\uFFFD\n\uFFFD\uFFFDz\uFFFD\uFFFD");
    EXPECT_EQ(Gb18030ToBig5(Big5ToGb18030(bad)), bad);
    std::string inPlace = bad;
    Big5ToGb18030InPlace(inPlace);
    EXPECT_EQ(inPlace, Big5ToGb18030(bad));
}

// Every Big5 code of two bytes comes back from the text as itself, and reads as a character
// or, if it is none, as one U+FFFD.
TEST(CodepageGb18030, EveryBig5CodeComesBack)
{
    int characters = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail > 0x7E && trail < 0xA1) continue;
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string text = Big5ToGb18030(pair);
            ASSERT_EQ(Gb18030ToBig5(text), pair) << std::hex << lead << ' ' << trail;
            const std::u16string shown = GbkToUtf16(text);
            if (shown != u"\uFFFD") {
                ++characters;
            }
        }
    }
    EXPECT_GT(characters, 13000 + 4000);  // code page 950 and the Hong Kong characters
}
