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
