#include "base/text_utils.h"

#include <gtest/gtest.h>

#include "gbk.h"

using namespace txt;

TEST(FindSubstring, RejectsOccurrencesAcrossCharacterBoundaries)
{
    // B5 DA spells 第, but here only across the characters C2 B5 and DA A9.
    const std::string across = "\xC2\xB5\xDA\xA9";
    EXPECT_EQ(FindSubstring(across, "\xB5\xDA"), 0u);
    EXPECT_EQ(FindSubstring(across + "\xB5\xDA", "\xB5\xDA"), 5u);
    EXPECT_EQ(FindSubstring("ab\xB5\xDA", "\xB5\xDA"), 3u);
}

TEST(FindSubstring, TableOfCases)
{
    struct Case {
        std::string text, needle;
        std::size_t expected;
    } cases[] = {
        {"abcabc", "c", 3},
        {"abc", "", 0},
        {"", "a", 0},
        {std::string("ab\0cd", 5), "cd", 0},  // nothing behind a NUL is found
        {"abc", std::string("b\0x", 3), 2},   // the needle is cut at its NUL too
        {"\x81\x81\x81"
         "A",
         "A", 0},  // run of three lead bytes: A is a trail byte
        {"\x81\x81"
         "A",
         "A", 3},  // run of two: A starts a character
        {"A", "A", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(FindSubstring(c.text, c.needle), c.expected) << c.text;
}

TEST(ExtractBetween, OutcomesOfEveryCase)
{
    struct Case {
        const char* name;
        std::string data, start, end, expected;
    } cases[] = {
        {"both found", "xx<a>mid</a>", "<a>", "</a>", "mid"},
        {"end follows directly", "<a></a>", "<a>", "</a>", ""},
        {"end empty", "<a>mid", "<a>", "", ""},
        {"end missing", "<a>mid", "<a>", "</a>", ""},
        {"data empty", "", "<a>", "</a>", ""},
        {"start empty", "abcXYZdef", "", "XYZ", "abc"},
        {"start empty, end missing", "abc", "", "XYZ", ""},
        {"start absent: skips n-1 bytes", "abcdefXYZ", "QQ", "XYZ", "bcdef"},
        {"start repeated: first counts", "<a>1</a><a>2</a>", "<a>", "</a>", "1"},
        {"title suffix", "<title>NAME_SUFFIX</title>", "<title>", "_SUFFIX", "NAME"},
        {"title without suffix", "<title>NAME</title>", "<title>", "_SUFFIX", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtractBetween(c.data, c.start, c.end), c.expected) << c.name;
}

TEST(ExtractBetween, RestCountsTrailPositionsFromItsOwnStart)
{
    // The start marker ends with a lead byte, so in the whole data the first B5 DA behind it
    // is not a character; in the rest, searched as a text of its own, it is.
    const std::string data = "A\x81\xB5\xDAyy\xB5\xDA";
    EXPECT_EQ(ExtractBetween(data, "A\x81", "\xB5\xDA"), "");
    EXPECT_EQ(ExtractBetween(data, "A\x81", "yy"), "\xB5\xDA");
}

TEST(LeftRightChars, CountCharactersNotBytes)
{
    const std::string chapter = Gbk("第一章");
    EXPECT_EQ(LeftChars(chapter, 2), Gbk("第一"));
    EXPECT_EQ(RightChars(chapter, 2), Gbk("一章"));
    EXPECT_EQ(LeftChars("a" + Gbk("第") + "\r\nb", 3), "a" + Gbk("第") + "\r");
    EXPECT_EQ(RightChars("short", 30), "short");
    EXPECT_EQ(LeftChars("short", 0), "");
    EXPECT_EQ(RightChars("short", -1), "");
    EXPECT_EQ(LeftChars("short", 99), "short");
}

TEST(LeftRightChars, RightCharsFindsCharacterStartsFromTheEnd)
{
    // A long run of double-byte characters and a mix of ASCII: the last n characters
    // must be whole characters, as a walk from the front gives them.
    std::string text = "ab";
    for (int i = 0; i < 500; ++i) text += Gbk(i % 3 ? "章" : "x第");
    for (int n : {1, 2, 3, 29, 30, 31, 200}) {
        std::size_t starts = 0;
        std::vector<std::size_t> positions;
        for (std::size_t i = 0; i < text.size(); i += IsLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1)
            positions.push_back(i), ++starts;
        EXPECT_EQ(RightChars(text, n), text.substr(positions[positions.size() - static_cast<std::size_t>(n)])) << n;
    }
}

TEST(TrimBlanks, RemovesControlBytesButNotTheDoubleByteBlank)
{
    EXPECT_EQ(TrimBlanks(" \t\r\n "), "");
    EXPECT_EQ(TrimBlanks("\x01 a b \x1F"), "a b");
    EXPECT_EQ(TrimBlanks("\xA1\xA1x\xA1\xA1"), "\xA1\xA1x\xA1\xA1");
}

TEST(ReplaceAllIgnoreCase, ReplacesEveryOccurrenceKeepingTheRest)
{
    EXPECT_EQ(ReplaceAllIgnoreCase("a<FONT>b</font>c<Font>", "<font>", ""), "ab</font>c");
    EXPECT_EQ(ReplaceAllIgnoreCase("aaaa", "aa", "b"), "bb");
    EXPECT_EQ(ReplaceAllIgnoreCase("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAllIgnoreCase("xAbCx", "abc", "-"), "x-x");
    // An occurrence across a character boundary is no occurrence.
    EXPECT_EQ(ReplaceAllIgnoreCase("\xC2\xB5\xDA\xA9", "\xB5\xDA", "X"), "\xC2\xB5\xDA\xA9");
}

TEST(ParseInteger, AcceptsAndRejects)
{
    struct Case {
        std::string text;
        std::int32_t value;
    } good[] = {{"12", 12},
                {" 12", 12},
                {"-2147483648", INT32_MIN},
                {"2147483647", INT32_MAX},
                {"$10", 16},
                {"0x1f", 31},
                {"X1F", 31},
                {"$FFFFFFFF", -1},
                {"-$10", -16},
                {"+7", 7},
                {"$000000010", 16},
                {"007", 7}};
    for (const auto& c : good) EXPECT_EQ(ParseInteger(c.text), c.value) << c.text;
    for (const char* bad : {"12 ", "", "  ", "-", "+", "2147483648", "-2147483649", "$", "0x", "$123456789", "1a",
                            "99999999999999999999", "1.5"}) {
        try {
            ParseInteger(bad);
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid integer value");
        }
    }
}

TEST(IntegerToText, RoundTrips)
{
    EXPECT_EQ(IntegerToText(-1), "-1");
    EXPECT_EQ(IntegerToText(0), "0");
    for (std::int32_t n : {INT32_MIN, -42, 0, 7, INT32_MAX}) EXPECT_EQ(ParseInteger(IntegerToText(n)), n);
}

TEST(PathParts, WindowsAndPosixPaths)
{
    struct Case {
        std::string path, name, base, withSep, withoutSep;
    } cases[] = {
        {"/home/u/book.txt", "book.txt", "book", "/home/u/", "/home/u"},
        {"/book.txt", "book.txt", "book", "/", "/"},
        {"noext", "noext", "noext", "", ""},
#ifdef _WIN32
        {"C:\\books\\a.b.txt", "a.b.txt", "a.b", "C:\\books\\", "C:\\books"},
        {"C:\\a.txt", "a.txt", "a", "C:\\", "C:\\"},
        {"C:.txt", ".txt", "", "C:", "C:"},
        // 0x5C as the second byte of a character is no separator.
        {"d:\\\x95\\x.txt", "\x95\\x.txt", "\x95\\x", "d:\\", "d:\\"},
#else
        // "\\" and ":" are ordinary characters of a file name here: two books whose names differ
        // before a colon are two books, and a track keeps its whole name.
        {"/books/\xC8\xFD\xB9\xFA:\xC9\xCF.txt", "\xC8\xFD\xB9\xFA:\xC9\xCF.txt", "\xC8\xFD\xB9\xFA:\xC9\xCF",
         "/books/", "/books"},
        {"/books/\xCB\xAE\xE4\xB0:\xC9\xCF.txt", "\xCB\xAE\xE4\xB0:\xC9\xCF.txt", "\xCB\xAE\xE4\xB0:\xC9\xCF",
         "/books/", "/books"},
        {"/music/Live: Tokyo.mp3", "Live: Tokyo.mp3", "Live: Tokyo", "/music/", "/music"},
        {"/tmp/a\\b.c.txt", "a\\b.c.txt", "a\\b.c", "/tmp/", "/tmp"},
        {"C:\\a.txt", "C:\\a.txt", "C:\\a", "", ""},
#endif
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileName(c.path), c.name) << c.path;
        EXPECT_EQ(FileBaseName(c.path), c.base) << c.path;
        EXPECT_EQ(FolderWithSeparator(c.path), c.withSep) << c.path;
        EXPECT_EQ(FolderWithoutSeparator(c.path), c.withoutSep) << c.path;
    }
}
