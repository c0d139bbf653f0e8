// Big5 (code page 950 and the Hong Kong characters) to and from the text model.
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/codepage.h"
#include "platform/codepage_parts.h"

namespace txt {
namespace codepage_parts {
namespace {

// The code points a converter gives for bytes, or none when it gives an error.
std::vector<char32_t> ConvertCodes(iconv_t cd, const char* bytes, std::size_t size)
{
    // The converter is used again and again, so its shift state is reset before each pair.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // There is room for four code points; bytes that would give more fail, and an empty result
    // comes back.
    char32_t out[4];
    char* in = const_cast<char*>(bytes);
    char* w = reinterpret_cast<char*>(out);
    std::size_t inLeft = size;
    std::size_t outLeft = sizeof out;
    // The input must be consumed whole; a partial conversion counts as an error.
    if (iconv(cd, &in, &inLeft, &w, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return {};
    // The flush call writes anything the converter still holds.
    if (iconv(cd, nullptr, nullptr, &w, &outLeft) == static_cast<std::size_t>(-1)) return {};
    return std::vector<char32_t>(out, out + (sizeof out - outLeft) / sizeof(char32_t));
}

// The private-use code point Windows gives a user-defined Big5 code, or 0.
char32_t Big5UserDefined(unsigned lead, unsigned trail)
{
    // Trails 0x40–0x7E give cells 0–62 and 0xA1–0xFE give 63–156, so trail 0xA1 gives cell 63.
    const unsigned cell = trail <= 0x7E ? trail - 0x40 : trail - 0xA1 + 63;  // 157 a row
    // Lead 0xFA with trail 0x40 gives 0xE000, and lead 0xFB with trail 0x40 gives 0xE000 + 157.
    if (lead >= 0xFA && lead <= 0xFE) return 0xE000 + (lead - 0xFA) * 157 + cell;
    if (lead >= 0x8E && lead <= 0xA0) return 0xE311 + (lead - 0x8E) * 157 + cell;
    if (lead >= 0x81 && lead <= 0x8D) return 0xEEB8 + (lead - 0x81) * 157 + cell;
    // Row 0xC6 uses only its upper half (trails 0xA1–0xFE, 94 cells), so row 0xC7 starts 94 code
    // points after it.
    if (lead == 0xC6 && trail >= 0xA1) return 0xF6B1 + (trail - 0xA1);
    if (lead >= 0xC7 && lead <= 0xC8) return 0xF6B1 + 94 + (lead - 0xC7) * 157 + cell;
    return 0;
}

}  // namespace

const Big5Tables& Big5()
{
    // The tables are built once, on the first call, and kept for the life of the program.
    static const std::unique_ptr<Big5Tables> tables = [] {
        auto t = std::make_unique<Big5Tables>();
        // Converters are tried in this order, and names the platform lacks are left out; for each
        // pair, the first decoder giving a result wins.
        const char* const names[] = {"CP950", "BIG5-HKSCS", "BIG5"};
        std::vector<iconv_t> decoders;
        std::vector<iconv_t> encoders;
        for (const char* name : names) {
            const iconv_t d = iconv_open("UTF-32LE", name);
            const iconv_t e = iconv_open(name, "UTF-32LE");
            if (d != reinterpret_cast<iconv_t>(-1)) decoders.push_back(d);
            if (e != reinterpret_cast<iconv_t>(-1)) encoders.push_back(e);
        }
        std::vector<std::pair<char32_t, std::uint16_t>> other;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                // Only byte values IsTrail accepts are tried as second bytes.
                if (!Big5Tables::IsTrail(trail)) continue;
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
                std::vector<char32_t> cps;
                for (const iconv_t d : decoders) {
                    cps = ConvertCodes(d, pair, 2);
                    if (!cps.empty()) break;
                }
                char32_t& entry = t->decode[Big5Tables::Index(lead, trail)];
                // A pair that decodes to two code points gets a pseudo code, kTwoCodes plus its
                // index in combinations, and its bytes are remembered for encoding.
                if (cps.size() == 2) {
                    entry = Big5Tables::kTwoCodes + static_cast<char32_t>(t->combinations.size());
                    t->combinations.push_back({cps[0], cps[1]});
                    t->combinationCodes.push_back(code);
                    continue;
                }
                if (cps.size() != 1) {
                    // A pair no converter decodes gets the private-use code point of its
                    // user-defined cell, where it has one, and that code point encodes back to the
                    // same bytes.
                    if (const char32_t pua = Big5UserDefined(lead, trail)) {
                        entry = pua;
                        t->encodeBmp[pua] = code;
                    }
                    continue;
                }
                // Saved back, the character must give these bytes again: of several codes for
                // one character, the one the converters write is read as the character.
                std::vector<char32_t> back;
                bool same = false;
                for (const iconv_t e : encoders) {
                    // The encoder's state is reset before each character, as with the decoders.
                    iconv(e, nullptr, nullptr, nullptr, nullptr);
                    char out[8];
                    char* in = reinterpret_cast<char*>(cps.data());
                    char* w = out;
                    std::size_t inLeft = 4;
                    std::size_t outLeft = sizeof out;
                    // The first encoder that accepts the character decides; later ones are not
                    // tried.
                    if (iconv(e, &in, &inLeft, &w, &outLeft) != static_cast<std::size_t>(-1)) {
                        iconv(e, nullptr, nullptr, &w, &outLeft);
                        // The pair counts as matching only if exactly these two bytes come back.
                        same = sizeof out - outLeft == 2 && std::memcmp(out, pair, 2) == 0;
                        break;
                    }
                }
                if (!same) {
                    // kKeepPair keeps the bytes as they are rather than reading a character that
                    // would save back as different bytes.
                    entry = Big5Tables::kKeepPair;
                    continue;
                }
                entry = cps[0];
                // Code points in the BMP go in the direct table; the rest go in a vector that is
                // sorted below for searching.
                if (cps[0] < 0x10000)
                    t->encodeBmp[cps[0]] = code;
                else
                    other.emplace_back(cps[0], code);
            }
        }
        // The converters are closed once the tables are built.
        for (const iconv_t d : decoders) iconv_close(d);
        for (const iconv_t e : encoders) iconv_close(e);
        std::sort(other.begin(), other.end());
        t->encodeOther = std::move(other);
        return t;
    }();
    return *tables;
}

}  // namespace codepage_parts

using namespace codepage_parts;

void Big5ToGb18030InPlace(std::string& bytes)
{
    ToGb18030InPlace(bytes, 0, Big5Reader{Big5()}, true);
}

std::string Big5ToGb18030(std::string_view big5)
{
    std::string bytes(big5);
    Big5ToGb18030InPlace(bytes);
    return bytes;
}

std::string WithoutBadBig5(std::string_view bytes)
{
    const Big5Reader read{Big5()};
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Decoded c = read(bytes.data() + i, bytes.size() - i);
        // Only real characters are copied; sequences read as kept bytes (kKeptBase and above) are
        // dropped.
        if (c.cp < kKeptBase) out.append(bytes.data() + i, c.length);
        i += c.length;
    }
    return out;
}

Tally TallyBig5(std::string_view bytes, std::size_t badShare)
{
    const Big5Reader read{Big5()};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    Tally tally;
    for (std::size_t i = 0; i < n;) {
        // ASCII bytes are neither counted as characters nor as bad.
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const Decoded c = read(bytes.data() + i, n - i);
        i += c.length;
        if (c.cp < kKeptBase) {
            ++tally.characters;
        } else if (i == n && c.length == 1 && InRange(p[n - 1], 0x81, 0xFE)) {
            tally.cutAtEnd = true;  // a lead byte cut off from its second by the end of the file
        } else {
            ++tally.bad;
            // Counting stops early once bad sequences outweigh the rest: with badShare 10, 3 bad,
            // 20 characters and 10 bytes left, 30 > 25 stops it.
            if (tally.bad * badShare > tally.characters + (n - i) / 2) return tally;
        }
    }
    return tally;
}

void Gb18030ToBig5(std::string_view text, const BlockSink& sink)
{
    const Big5Tables& t = Big5();
    FromModel(text, sink, [&t](char* w, char32_t cp, const unsigned char* rest, std::size_t left, std::size_t& i) {
        // The few codes of two code points: a Latin letter and its combining mark.
        if (cp < 0x100 && left > 0 && !t.combinations.empty()) {
            const Decoded next = NextModelChar(rest, left);
            for (std::size_t k = 0; k < t.combinations.size(); ++k) {
                if (t.combinations[k][0] != cp || t.combinations[k][1] != next.cp) continue;
                *w++ = static_cast<char>(t.combinationCodes[k] >> 8);
                *w++ = static_cast<char>(t.combinationCodes[k] & 0xFF);
                // A match also consumes the second code point, so the pair is written as one Big5
                // code.
                i += next.length;
                return w;
            }
        }
        const std::uint16_t code = t.Encode(cp);
        // An Encode result of 0 means Big5 has no code for the character.
        if (code == 0) {
            *w++ = '?';  // a character Big5 lacks
        } else {
            *w++ = static_cast<char>(code >> 8);
            *w++ = static_cast<char>(code & 0xFF);
        }
        return w;
    });
}

std::string Gb18030ToBig5(std::string_view text)
{
    return Gathered(text, 1, [text](const BlockSink& sink) { Gb18030ToBig5(text, sink); });
}

}  // namespace txt
