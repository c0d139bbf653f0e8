#include "platform/codepage.h"

#include <gtest/gtest.h>

using namespace txt;

TEST(Codepage, Cp936Specifics)
{
    EXPECT_EQ(GbkToUtf16("\x80"), u"\u20AC");  // the euro sign
    EXPECT_EQ(GbkToUtf16("\xB5\xDA"), u"第");
    EXPECT_EQ(Utf16ToGbk(u"第€a"),
              "\xB5\xDA\x80"
              "a");
    EXPECT_EQ(GbkToUtf8("\xD5\xC2"), "章");
}

TEST(Codepage, InvalidSequencesNeverCutOffWhatFollows)
{
    // A lead byte followed by a line break, a lone 0xFF, a lead byte at the end.
    EXPECT_EQ(GbkToUtf16("\x81\r\nA"), u"\uFFFD\r\nA");
    EXPECT_EQ(GbkToUtf16("\xFF"
                         "A"),
              u"\uFFFD"
              "A");
    EXPECT_EQ(GbkToUtf16("A\xB5"), u"A\uFFFD");
    EXPECT_EQ(GbkToUtf16("\x81\x30\xB5\xDA"),
              u"\uFFFD"
              "0第");
}

TEST(Codepage, RoundTripOfEveryDoubleByteCharacter)
{
    int characters = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string u = GbkToUtf16(bytes);
            if (u.size() == 1 && u[0] != 0xFFFD) {
                ++characters;
                EXPECT_EQ(Utf16ToGbk(u), bytes == "\xA2\xE3" ? "\x80" : bytes);  // the euro sign is 0x80
            }
        }
    }
    EXPECT_GT(characters, 21000);
    EXPECT_EQ(Utf16ToGbk(u"\U0001F600"), "?");  // outside the code page
}

// The byte where the decoded text reaches a count of code units agrees with GbkToUtf16 at
// every character boundary, whatever sequence comes before: kept bytes (one unit for four
// bytes), characters beyond the Basic Multilingual Plane (two units), four-byte characters in
// it, look-alikes of four-byte sequences and lone lead bytes (one unit for one byte).
TEST(Codepage, ByteAtUnitAgreesWithTheDecoder)
{
    const std::string samples[] = {
        "a\xE3\x32\x9A\x36\xB5\xDA\xE3\x32\x9A\x37\r\n\xE3\x32\x9A\x38z",
        "\x90\x30\x81\x30\xB5\xDA\x95\x32\x82\x36x\n\xE3\x32\x9A\x36",
        "\x81\x30\x81\x30\xB5\xDA\x84\x31\xA4\x39",
        "\x81\x30\x20\x30\xB5\xDA\x90\x30\x81\r\n\x90\x30\n\xFE\x39\xFE\x39\xB5\xDA",
        "\x81\r\n\xB5\xFF\x81\x20\x81\xFF\x80\r\r\n\x90\r\xB5",
    };
    for (const std::string& gbk : samples) {
        const std::u16string text = GbkToUtf16(gbk);
        for (std::size_t units = 0; units <= text.size(); ++units) {
            const std::size_t byte = GbkByteAtUnit(gbk, units);
            const bool insidePair = units > 0 && text[units - 1] >= 0xD800 && text[units - 1] < 0xDC00;
            EXPECT_EQ(GbkToUtf16(gbk.substr(0, byte)).size(), insidePair ? units + 1 : units)
                << "units " << units << " of sample " << &gbk - samples;
        }
        EXPECT_EQ(GbkByteAtUnit(gbk, text.size() + 5), gbk.size());
    }
}
