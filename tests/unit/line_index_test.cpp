// The paragraph index of a text view against the decoder it stands for: the text a view shows
// is GbkToUtf16 with CR dropped before LF, and every LF or remaining CR ends a paragraph.
#include <gtest/gtest.h>

#include <random>

#include "gbk.h"
#include "platform/codepage.h"
#include "reader/line_breaks.h"
#include "reader/line_index.h"

using namespace txt;

namespace {

struct Shown {
    std::u16string text;                 // one '\n' per line break
    std::vector<std::size_t> paraStart;  // in code units
    bool convertsBack;
};

// What a text view makes of the bytes, from the whole decoded text.
Shown Expected(const std::string& bytes)
{
    Shown s;
    s.text = GbkToUtf16(bytes);
    DropCrBeforeLf(s.text);
    s.paraStart.push_back(0);
    for (std::size_t i = 0; i < s.text.size(); ++i) {
        if (s.text[i] == u'\r' || s.text[i] == u'\n') s.paraStart.push_back(i + 1);
    }
    for (char16_t& c : s.text) {
        if (c == u'\r') c = u'\n';
    }
    // Converting the view's text back (LF to CR LF, then to GB18030) gives the bytes again.
    std::u16string crlf;
    for (char16_t c : s.text) {
        if (c == u'\n') crlf += u'\r';
        crlf += c;
    }
    s.convertsBack = Utf16ToGb18030(crlf) == bytes;
    return s;
}

// Checks the index of `bytes` piece by piece: each piece decodes alone to its part of the
// whole text, and pieces without a break join into one paragraph.
void CheckIndex(const std::string& bytes, std::size_t maxPiece, std::size_t minPart)
{
    LineIndex index;
    index.Build(bytes, maxPiece, minPart);
    const Shown shown = Expected(bytes);
    ASSERT_EQ(index.Units(), static_cast<std::int64_t>(shown.text.size()));
    std::vector<std::size_t> starts;  // paragraph starts (pieces after a break)
    std::u16string rebuilt;
    for (int i = 0; i < index.Count(); ++i) {
        ASSERT_EQ(index.UnitStart(i), static_cast<std::int64_t>(rebuilt.size())) << "piece " << i;
        if (i == 0 || index.EndsWithBreak(i - 1)) {
            starts.push_back(rebuilt.size());
        }
        const std::string piece = bytes.substr(static_cast<std::size_t>(index.ByteStart(i)),
                                               static_cast<std::size_t>(index.ContentEnd(i) - index.ByteStart(i)));
        const std::u16string decoded = GbkToUtf16(piece);
        ASSERT_EQ(static_cast<std::int64_t>(decoded.size()), index.UnitLength(i)) << "piece " << i;
        ASSERT_LE(piece.size(), maxPiece + 3);
        rebuilt += decoded;
        if (index.EndsWithBreak(i)) rebuilt += u'\n';
        EXPECT_EQ(index.ParagraphAt(index.UnitStart(i)),
                  i + 1 < index.Count() && index.UnitStart(i + 1) == index.UnitStart(i) ? i + 1 : i);
    }
    EXPECT_EQ(rebuilt, shown.text);
    EXPECT_EQ(starts, shown.paraStart);
    // A clean text converts back; a text that converts back only by chance (a lone LF) need not
    // be called clean, but a clean one always does.
    if (index.ConvertsBack()) {
        EXPECT_TRUE(shown.convertsBack);
    }
}

}  // namespace

TEST(LineIndex, TableOfLineBreaksAndBadBytes)
{
    const struct {
        const char* name;
        std::string bytes;
        int paragraphs;
        bool convertsBack;
    } cases[] = {
        {"empty", "", 1, true},
        {"one line, no break", Gbk("第一章 开端"), 1, true},
        {"CR LF at the end: an empty last paragraph", Gbk("甲\r\n乙\r\n"), 3, true},
        {"lone LF", "a\nb", 2, false},
        {"lone CR", "a\rb", 2, false},
        {"CR CR LF: one break, as the text control has it", "a\r\r\nb", 2, false},
        {"a lead byte that carried a CR along", "a\xB0\r\r\nb", 2, false},
        {"CR CR CR LF", "a\r\r\r\nb", 3, false},
        {"a kept byte", "a\xE3\x32\x9A\x36", 1, false},
        {"LF CR", "\n\r", 3, false},
        {"lead byte before CR LF", "\x81\r\nx", 2, false},
        {"lead byte and digit before LF", "\x81\x33\nx", 2, false},
        {"four-byte character", "\x81\x30\x81\x30\r\n", 2, true},
        {"beyond the BMP: two units", "\x90\x30\x81\x30", 1, true},
        {"euro and user area", "\x80\xAA\xA1\xFE\xFE", 1, true},
        {"tab is fine, VT is not", "a\tb", 1, true},
        {"vertical tab", "a\vb", 1, false},
        {"0xFF", "\xFF", 1, false},
        {"no-break space", "\x81\x30\x84\x32", 1, false},
        {"lead byte at the end", "ab\x81", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineIndex index;
        index.Build(c.bytes);
        EXPECT_EQ(index.Count(), c.paragraphs);
        EXPECT_EQ(index.ConvertsBack(), c.convertsBack);
        CheckIndex(c.bytes, LineIndex::kMaxPieceBytes, LineIndex::kMinPartBytes);
    }
}

TEST(LineIndex, LongParagraphsAreCutIntoPiecesAtCharacterBoundaries)
{
    std::string line;
    for (int i = 0; i < 50; ++i) line += Gbk("山高水长") + "ab" + "\x90\x30\x81\x30";
    const std::string bytes = line + "\r\n" + line;
    for (std::size_t maxPiece : {1u, 3u, 7u, 64u}) {
        SCOPED_TRACE(maxPiece);
        CheckIndex(bytes, maxPiece, LineIndex::kMinPartBytes);
    }
    // A cut that falls just before a line break does not make an empty paragraph.
    LineIndex index;
    index.Build("abcd\r\nef", 4);
    EXPECT_EQ(index.Count(), 2);
    EXPECT_TRUE(index.EndsWithBreak(0));
}

TEST(LineIndex, RandomBytesAgreeWithTheDecoderOnOneAndOnSeveralThreads)
{
    std::mt19937 random(12345);
    // Bytes weighted towards what matters: line breaks, lead bytes, digits, ASCII.
    const std::string alphabet = std::string("\r\n\r\n\x81\x90\xB5\xFE\xFF\x80\x30\x39\x40\x7F\xA1\xDA\t\v") + "ab";
    for (int round = 0; round < 300; ++round) {
        std::string bytes(std::uniform_int_distribution<int>(0, 400)(random), '\0');
        for (char& b : bytes) {
            const int k = std::uniform_int_distribution<int>(0, static_cast<int>(alphabet.size()) + 20)(random);
            b = k < static_cast<int>(alphabet.size())
                    ? alphabet[static_cast<std::size_t>(k)]
                    : static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random));
        }
        SCOPED_TRACE(round);
        CheckIndex(bytes, 1 + static_cast<std::size_t>(round % 40), 1 + static_cast<std::size_t>(round % 50));
    }
}
