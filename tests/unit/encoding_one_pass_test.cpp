// The open command's one-pass conversion (count and convert together, in the file's own buffer)
// against the conversion in steps: the same encoding, the same text, and the file's bytes given
// back untouched whenever the pass turns the encoding down or cannot finish in place.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "reader/book.h"
#include "reader/one_pass_conversion.h"
#include "reader/encoding.h"

using namespace txt;
using Kind = TextEncoding::Kind;

namespace {

std::string Utf8Of(char32_t cp)
{
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// A UTF-8 text of Chinese lines with, now and then, Latin and Thai letters, emoji, the euro
// sign and no-break spaces, and line breaks of every kind.
std::string Utf8Text(std::mt19937& random, std::size_t characters)
{
    std::string s;
    for (std::size_t i = 0; i < characters; ++i) {
        const unsigned pick = random() % 100;
        if (pick < 70)
            s += Utf8Of(0x4E00 + random() % 0x5000);
        else if (pick < 80)
            s += static_cast<char>('a' + random() % 26);
        else if (pick < 83)
            s += Utf8Of(0xE0 + random() % 0x20);  // some in GBK, some four bytes
        else if (pick < 86)
            s += Utf8Of(0x0E01 + random() % 0x2F);  // Thai: three bytes that become four
        else if (pick < 88)
            s += Utf8Of(0x1F600 + random() % 0x40);
        else if (pick < 90)
            s += Utf8Of(random() % 2 ? 0x20AC : 0xA0);
        else if (pick < 93)
            s += "\r\n";
        else if (pick < 95)
            s += random() % 2 ? "\n" : "\r";
        else if (pick == 95 && random() % 64 == 0)
            s += '\0';
        else
            s += Utf8Of(0x3000 + random() % 0x40);
    }
    return s;
}

// Bytes that are no UTF-8 character (or start one that is cut), at `count` random places.
void Damage(std::mt19937& random, std::string& s, std::size_t count)
{
    static const char* const kBad[] = {"\xFF",         "\x80",         "\xC3",     "\xE4\xB8",
                                       "\xF0\x9F\x98", "\xED\xA0\x80", "\xC0\xAF", "\xB5\xDA"};
    for (std::size_t k = 0; k < count && !s.empty(); ++k)
        s.insert(random() % s.size(), kBad[random() % (sizeof kBad / sizeof *kBad)]);
}

// What the open command makes of the bytes against detection and conversion in steps.
void ExpectSameAsInSteps(const std::string& bytes, const std::string& what)
{
    const TextEncoding expected = DetectEncoding(bytes);
    std::string inPlace = bytes;
    EXPECT_EQ(ConvertToBookBytes(inPlace), expected) << what;
    EXPECT_TRUE(inPlace == ToBookBytes(bytes, expected)) << what << " as " << EncodingName(expected);
    // With the loading rule in the same pass.
    std::string text = bytes;
    EXPECT_EQ(ConvertToBookText(text), expected) << what;
    EXPECT_TRUE(text == ApplyLoadingRule(ToBookBytes(bytes, expected))) << what << " as " << EncodingName(expected);
}

}  // namespace

TEST(EncodingOnePass, DamagedUtf8AgreesWithTheConversionInSteps)
{
    // From clean to hopeless: a few bad sequences (UTF-8), about the share that decides, and
    // many (GBK); at the start, spread out and at the end; long enough for many stretches.
    std::mt19937 random(17);
    for (const std::size_t characters : {0u, 1u, 40u, 3000u, 40000u}) {
        for (const double share : {0.0, 0.0005, 0.004, 0.008, 0.012, 0.05, 0.5}) {
            std::string text = Utf8Text(random, characters);
            Damage(random, text, static_cast<std::size_t>(static_cast<double>(characters) * share));
            const std::string what = std::to_string(characters) + " characters, bad share " + std::to_string(share);
            ExpectSameAsInSteps(text, what);
            ExpectSameAsInSteps("\xEF\xBB\xBF" + text, what + " after a byte-order mark");
            ExpectSameAsInSteps("\xFF" + text, what + " after a stray byte");
            ExpectSameAsInSteps(text + "\xE4\xB8", what + " with a cut last character");
        }
    }
}

TEST(EncodingOnePass, TurnedDownOrOutgrownTheFileComesBackAsItWas)
{
    // Chinese (a byte shorter each) then Thai (a byte longer each): the pass outgrows its
    // buffer and moves the rest up, once or twice; each way of giving up gives the bytes back,
    // with or without spare room in the buffer.
    std::string chinese;
    std::string thai;
    // Line breaks of every kind, which the loading rule writes as CR LF (given back as they were).
    for (int i = 0; i < 3000; ++i) {
        chinese += Utf8Of(0x4E00 + static_cast<char32_t>(i));
        if (i % 97 == 0) chinese += i % 3 == 0 ? "\n" : i % 3 == 1 ? "\r" : "\r\n";
    }
    for (int i = 0; i < 3500; ++i) thai += Utf8Of(0x0E01 + static_cast<char32_t>(i % 0x2F));
    std::string bad;
    for (int i = 0; i < 400; ++i) bad += "\xFF";
    struct Case {
        const char* what;
        std::string bytes;
        InPlaceOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"grows once", chinese + thai, InPlaceOutcome::Converted},
        {"grows, then too many bad bytes at the end", chinese + thai + bad, InPlaceOutcome::Rejected},
        {"grows twice", chinese + thai + thai + thai, InPlaceOutcome::Converted},
        {"grows three times (a rest that shrinks after it grows)",
         chinese + thai + thai + thai + chinese + chinese + chinese + chinese + chinese + chinese,
         InPlaceOutcome::NotInPlace},
        {"too many bad bytes in the middle", chinese + bad + chinese, InPlaceOutcome::Rejected},
        {"a bad byte first", "\xFF" + chinese, InPlaceOutcome::NotInPlace},
        {"lines of ASCII first", "\n\nTitle\r\n" + chinese, InPlaceOutcome::Converted},
        {"GBK after lines of ASCII", "\n\nTitle\r\n\xB5\xDA\xD2\xBB\xD5\xC2\n" + chinese, InPlaceOutcome::NotInPlace},
    };
    for (const Case& c : cases) {
        for (const bool spare : {false, true}) {
            for (const bool rule : {false, true}) {
                std::string bytes;
                if (spare) bytes.reserve(c.bytes.size() * 2);
                bytes = c.bytes;
                if (!spare) bytes.shrink_to_fit();
                Tally tally;
                const InPlaceOutcome outcome = ConvertCountingInPlace(
                    bytes, 0, SourceEncoding::Utf8, 100,
                    [](const Tally& t) { return t.characters > 0 && t.bad * 100 <= t.characters; }, &tally, rule);
                EXPECT_EQ(outcome, c.outcome) << c.what;
                if (outcome == InPlaceOutcome::Converted)
                    EXPECT_TRUE(bytes == (rule ? ApplyLoadingRule(Utf8ToGb18030(c.bytes)) : Utf8ToGb18030(c.bytes)))
                        << c.what;
                else
                    EXPECT_TRUE(bytes == c.bytes)
                        << c.what << (spare ? ", spare room" : ", no spare room") << (rule ? ", loading rule" : "");
            }
        }
    }
}

TEST(EncodingOnePass, EveryBig5CodeAsInSteps)
{
    // Each code on a line of its own (a code that is none may leave its second byte to be
    // read again): once as a book known to be Big5, once where the count turns it down.
    std::string codes;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned trail = 0x30; trail <= 0xFF; ++trail) {
            codes += static_cast<char>(lead);
            codes += static_cast<char>(trail);
            codes += '\n';
        }
    }
    std::string bytes = codes;
    ASSERT_EQ(ConvertCountingInPlace(bytes, 0, SourceEncoding::Big5, 0, nullptr), InPlaceOutcome::Converted);
    EXPECT_TRUE(bytes == Big5ToGb18030(codes));
    EXPECT_TRUE(Gb18030ToBig5(bytes) == codes);
    // With the loading rule: LF becomes CR LF, a code whose second byte is a CR or an LF leaves
    // it a line break.
    bytes = codes;
    ASSERT_EQ(ConvertCountingInPlace(bytes, 0, SourceEncoding::Big5, 0, nullptr, nullptr, true),
              InPlaceOutcome::Converted);
    EXPECT_TRUE(bytes == ApplyLoadingRule(Big5ToGb18030(codes)));

    // Counted as the count in steps counts, a code that grows (read again once the rest has
    // moved up) once.
    const std::size_t never = std::size_t{1} << 40;
    for (const std::string& book : {std::string("\xA4\x40\x84\x55"), std::string("\xA4\xD1\x84\x55\xA4\x40\xB4")}) {
        bytes = book;
        Tally tally;
        ASSERT_EQ(ConvertCountingInPlace(bytes, 0, SourceEncoding::Big5, never, nullptr, &tally),
                  InPlaceOutcome::Converted);
        const Tally steps = TallyBig5(book, never);
        EXPECT_EQ(tally.characters, steps.characters);
        EXPECT_EQ(tally.bad, steps.bad);
        EXPECT_EQ(tally.cutAtEnd, steps.cutAtEnd);
    }

    bytes = codes;
    EXPECT_NE(ConvertCountingInPlace(bytes, 0, SourceEncoding::Big5, 100,
                                     [](const Tally& t) { return t.characters > 0 && t.bad * 100 <= t.characters; }),
              InPlaceOutcome::Converted);
    EXPECT_TRUE(bytes == codes);
}

TEST(EncodingOnePass, EveryUtf16UnitAsInSteps)
{
    // Every code unit alone (lone surrogates included), then every surrogate pair's ends, and
    // an odd last byte; both byte orders.
    std::u16string units;
    for (char32_t u = 0; u < 0x10000; ++u) units += static_cast<char16_t>(u);
    for (char32_t high = 0xD800; high < 0xDC00; high += 0x11) {
        units += static_cast<char16_t>(high);
        units += static_cast<char16_t>(0xDC00 + high % 0x400);
    }
    for (const bool bigEndian : {false, true}) {
        std::string file;
        for (const char16_t u : units) {
            const auto high = static_cast<char>(u >> 8);
            const auto low = static_cast<char>(u & 0xFF);
            file += bigEndian ? high : low;
            file += bigEndian ? low : high;
        }
        file += '\x41';
        std::string bytes = file;
        ASSERT_EQ(
            ConvertCountingInPlace(bytes, 0, bigEndian ? SourceEncoding::Utf16Be : SourceEncoding::Utf16Le, 0, nullptr),
            InPlaceOutcome::Converted);
        EXPECT_TRUE(bytes == Utf16BytesToGb18030(file, bigEndian));
        EXPECT_TRUE(Gb18030ToUtf16Bytes(bytes, bigEndian) == file);
        // With the loading rule, past the first unit (U+0000, where the text would end).
        const std::string fromOne = file.substr(2);
        bytes = fromOne;
        ASSERT_EQ(ConvertCountingInPlace(bytes, 0, bigEndian ? SourceEncoding::Utf16Be : SourceEncoding::Utf16Le, 0,
                                         nullptr, nullptr, true),
                  InPlaceOutcome::Converted);
        EXPECT_TRUE(bytes == ApplyLoadingRule(Utf16BytesToGb18030(fromOne, bigEndian)));
    }
}

TEST(EncodingOnePass, SavedABlockAtATimeAsWhole)
{
    // Several blocks' worth of a damaged book in each encoding, saved back a block at a time:
    // the blocks together are the book's bytes, whatever falls on a block's edge.
    std::mt19937 random(7);
    std::string utf8 = Utf8Text(random, 150000);
    Damage(random, utf8, 300);
    std::string big5;
    for (int i = 0; i < 120000; ++i) {
        static const char* const kCodes[] = {"\xA4\x40", "\x88\x62", "\x87\x40", "\xFA\x40", "a", "\r\n", "\xA4"};
        big5 += kCodes[random() % 7];
    }
    std::string utf16 = "\xFF\xFE";
    for (int i = 0; i < 120000; ++i) {
        const unsigned u = random() % 5 == 0 ? 0xD800 + random() % 0x800 : 0x4E00 + random() % 0x5000;
        utf16 += static_cast<char>(u & 0xFF);
        utf16 += static_cast<char>(u >> 8);
    }
    const std::pair<std::string, TextEncoding> books[] = {{utf8, {Kind::Utf8, false}},
                                                          {"\xEF\xBB\xBF" + utf8, {Kind::Utf8, true}},
                                                          {big5, {Kind::Big5, false}},
                                                          {utf16, {Kind::Utf16Le, true}}};
    for (const auto& [file, encoding] : books) {
        const std::string text = ToBookBytes(file, encoding);
        std::string saved;
        std::size_t blocks = 0;
        WriteFromBookBytes(text, encoding, [&](std::string_view block) {
            EXPECT_LE(block.size(), std::size_t{1} << 16);
            saved.append(block);
            ++blocks;
        });
        EXPECT_GT(blocks, 2u) << EncodingName(encoding);
        EXPECT_TRUE(saved == file) << EncodingName(encoding);
        EXPECT_TRUE(saved == FromBookBytes(text, encoding)) << EncodingName(encoding);
    }
}
