#include "reader/line_breaks.h"

#include <gtest/gtest.h>

#include <string>

using namespace txt;

TEST(LineBreaks, ViewDropsOnlyTheCrOfCrLf)
{
    const struct {
        std::u16string in, out;
    } cases[] = {
        {u"", u""},
        {u"a\r\nb\r\n", u"a\nb\n"},
        {u"\r\n\r\n\r\n", u"\n\n\n"},
        {u"a\rb\n\rc\r", u"a\rb\n\rc\r"},  // a CR alone and LF CR stay
        // CR CR LF (a CR carried along by a lead byte) is one line break, as a text control
        // counts it once the CR before the LF is dropped.
        {u"\r\r\n", u"\n"},
        {u"\r\r\r\n", u"\r\n"},
        {u"第一章\r\n正文", u"第一章\n正文"},
    };
    for (const auto& c : cases) {
        std::u16string text = c.in;
        DropCrBeforeLf(text);
        EXPECT_EQ(text, c.out);
    }
}

// Saving writes every line break the view shows as CR LF; a text of CR LF breaks alone is
// taken as it is.
TEST(LineBreaks, SavedTextHasACrLfForEveryLineBreak)
{
    const struct {
        std::string in, out;
        bool same;
    } cases[] = {
        {"", "", true},
        {"a\r\nb\r\n", "a\r\nb\r\n", true},
        {"a\nb", "a\r\nb", false},
        {"a\rb\r", "a\r\nb\r\n", false},
        {"\x81\r\r\nx", "\x81\r\nx", false},  // CR CR LF is one break
        {"\n\r", "\r\n\r\n", false},
        {"\r\r\r\n", "\r\n\r\n", false},
    };
    for (const auto& c : cases) {
        std::string buffer;
        const std::string_view out = CrLfLineBreaks(c.in, buffer);
        EXPECT_EQ(out, c.out) << c.in;
        EXPECT_EQ(out.data() == c.in.data(), c.same) << c.in;
    }
}

TEST(LineBreaks, BookGetsCrLfForEveryLf)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"\n", "\r\n"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"\n\n\nx", "\r\n\r\n\r\nx"},
        {"a\r\nb", "a\r\r\nb"},  // as a plain replacement of every LF
        {"\xB5\xDA\n\xD5\xC2", "\xB5\xDA\r\n\xD5\xC2"},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        LfToCrLf(text);
        EXPECT_EQ(text, c.out);
        // The UTF-16 form gives the same text, character for character.
        std::u16string wide(c.in.begin(), c.in.end());
        LfToCrLf(wide);
        EXPECT_EQ(wide, std::u16string(c.out.begin(), c.out.end()));
    }
}

// Many lines: the in-place moves keep every piece in its place.
TEST(LineBreaks, ManyLinesRoundTrip)
{
    std::string book;
    std::u16string view;
    for (int i = 0; i < 200000; ++i) {
        book += "line\r\n";
        view += u"line\n";
    }
    std::string gbk(view.begin(), view.end());
    LfToCrLf(gbk);
    EXPECT_EQ(gbk, book);
    std::u16string u(book.begin(), book.end());
    DropCrBeforeLf(u);
    EXPECT_EQ(u, view);
}
