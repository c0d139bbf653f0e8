#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/codepage_parts.h"

namespace txt {
namespace codepage_parts {
namespace {

#include "platform/cp936_table.inc"

char16_t DoubleByte(unsigned char lead, unsigned char trail)
{
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE) return 0;
    return kCp936DoubleByte[(lead - 0x81) * 191 + (trail - 0x40)];
}

}  // namespace

char32_t FourByte(const unsigned char* p)
{
    if (!InRange(p[0], 0x81, 0xFE) || !InRange(p[1], 0x30, 0x39) || !InRange(p[2], 0x81, 0xFE) ||
        !InRange(p[3], 0x30, 0x39))
        return 0;
    const unsigned index = (((p[0] - 0x81u) * 10 + (p[1] - 0x30u)) * 126 + (p[2] - 0x81u)) * 10 + (p[3] - 0x30u);
    if (index >= kFirstSupplementaryIndex) {
        const unsigned offset = index - kFirstSupplementaryIndex;
        return offset < 0x100000 + kKeptCodes ? 0x10000 + offset : 0;
    }
    const auto* end = std::end(kGb18030FourByteRuns);
    const auto* run = std::upper_bound(std::begin(kGb18030FourByteRuns), end, index,
                                       [](unsigned i, const FourByteRun& r) { return i < r.index; });
    if (run == std::begin(kGb18030FourByteRuns)) return 0;
    --run;
    if (index >= run->index + run->length) return 0;
    return run->codePoint + (index - run->index);
}

const std::array<unsigned short, 65536>& EncodeTable()
{
    static const std::unique_ptr<std::array<unsigned short, 65536>> table = [] {
        auto t = std::make_unique<std::array<unsigned short, 65536>>();
        t->fill(0);
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                const char16_t u = DoubleByte(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
                if (u != 0 && (*t)[u] == 0) (*t)[u] = static_cast<unsigned short>(lead * 256 + trail);
            }
        }
        (*t)[kEuro] = 0x80;
        return t;
    }();
    return *table;
}

namespace {
// The four-byte runs in the order of their code points, for the encoder.
const std::vector<FourByteRun>& RunsByCodePoint()
{
    static const std::vector<FourByteRun> runs = [] {
        std::vector<FourByteRun> r(std::begin(kGb18030FourByteRuns), std::end(kGb18030FourByteRuns));
        std::sort(r.begin(), r.end(),
                  [](const FourByteRun& a, const FourByteRun& b) { return a.codePoint < b.codePoint; });
        return r;
    }();
    return runs;
}
}  // namespace

char* PutGb18030Slow(char* out, char32_t cp, const std::array<unsigned short, 65536>& table)
{
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
        return out;
    }
    unsigned index;
    if (cp < 0x10000) {
        const unsigned short g = table[cp];
        if (g != 0) {
            if (g < 0x100) {
                *out++ = static_cast<char>(g);
            } else {
                *out++ = static_cast<char>(g >> 8);
                *out++ = static_cast<char>(g & 0xFF);
            }
            return out;
        }
        const auto& runs = RunsByCodePoint();
        auto run = std::upper_bound(runs.begin(), runs.end(), cp,
                                    [](char32_t c, const FourByteRun& r) { return c < r.codePoint; });
        if (run == runs.begin() || cp >= (run - 1)->codePoint + (run - 1)->length) {
            *out++ = '?';  // not reached: every BMP character has its bytes
            return out;
        }
        --run;
        index = run->index + (cp - run->codePoint);
    } else {
        index = kFirstSupplementaryIndex + (cp - 0x10000);
    }
    out[3] = static_cast<char>(0x30 + index % 10);
    index /= 10;
    out[2] = static_cast<char>(0x81 + index % 126);
    index /= 126;
    out[1] = static_cast<char>(0x30 + index % 10);
    out[0] = static_cast<char>(0x81 + index / 10);
    return out + 4;
}

Decoded NextModelChar(const unsigned char* p, std::size_t left)
{
    const unsigned char b = p[0];
    if (b < 0x80) return {b, 1};
    if (b == 0x80) return {kEuro, 1};
    if (b != 0xFF && left >= 2) {
        if (InRange(p[1], 0x30, 0x39)) {
            if (left >= 4) {
                const char32_t cp = FourByte(p);
                if (cp != 0) return {cp, 4};
            }
        } else if (const char16_t u = DoubleByte(b, p[1]); u != 0) {
            return {u, 2};
        }
    }
    return {KeepOne(b), 1};
}

}  // namespace codepage_parts

namespace {
using namespace codepage_parts;

// One step of reading GBK: the character at i (n bytes in all, i < n) and the bytes it takes.
// A byte sequence that is no character reads as U+FFFD; a kept byte sequence gives its pseudo
// code point (kKeptBase on), which reads as one U+FFFD too.
struct GbkStep {
    char32_t cp;
    std::size_t bytes;
};

inline GbkStep ReadGbkStep(const unsigned char* p, std::size_t i, std::size_t n)
{
    const unsigned char b = p[i];
    if (b < 0x80) return {b, 1};
    if (b == 0x80) return {kEuro, 1};
    if (b == 0xFF || i + 1 >= n) return {kReplacement, 1};
    if (InRange(p[i + 1], 0x30, 0x39)) {
        const char32_t cp = i + 3 < n ? FourByte(p + i) : 0;
        if (cp != 0) return {cp, 4};
        return {kReplacement, 1};  // the digit is read again
    }
    const char16_t u = DoubleByte(b, p[i + 1]);
    if (u != 0) return {u, 2};
    // A second byte that is ASCII (a line break, say) is read again; any other belongs to the
    // bad pair.
    return {kReplacement, std::size_t{p[i + 1] < 0x80 ? 1u : 2u}};
}

// The UTF-16 code units a step gives.
inline std::size_t StepUnits(char32_t cp)
{
    return cp >= 0x10000 && cp < kKeptBase ? 2 : 1;
}

}  // namespace

std::u16string GbkToUtf16(std::string_view gbk)
{
    // Every byte gives at most one code unit (four bytes at most two): written in place.
    std::u16string out(gbk.size(), u'\0');
    char16_t* w = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
    const std::size_t n = gbk.size();
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {  // the common case without the step's branches
            *w++ = p[i++];
            continue;
        }
        const GbkStep step = ReadGbkStep(p, i, n);
        if (step.cp >= kKeptBase) {
            *w++ = kReplacement;  // bytes of the file that were no character
        } else if (step.cp >= 0x10000) {
            *w++ = static_cast<char16_t>(0xD800 + ((step.cp - 0x10000) >> 10));
            *w++ = static_cast<char16_t>(0xDC00 + ((step.cp - 0x10000) & 0x3FF));
        } else {
            *w++ = static_cast<char16_t>(step.cp);
        }
        i += step.bytes;
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    return out;
}

std::size_t GbkByteAtUnit(std::string_view gbk, std::size_t units)
{
    const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
    const std::size_t n = gbk.size();
    std::size_t i = 0;
    while (units > 0 && i < n) {
        const GbkStep step = ReadGbkStep(p, i, n);
        units -= std::min(units, StepUnits(step.cp));
        i += step.bytes;
    }
    return i;
}

GbkParagraph MeasureGbkParagraph(std::string_view gbk, std::size_t from, std::size_t maxBytes)
{
    // The same steps as GbkToUtf16, counting instead of writing. A step never takes a CR or
    // an LF along (a bad lead byte before one is a step of its own), so a paragraph measured
    // alone and the same bytes read as part of the whole give the same characters.
    const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
    const std::size_t n = gbk.size();
    const std::size_t limit = maxBytes < n - from ? from + maxBytes : n;
    std::size_t units = 0;
    bool clean = true;
    std::size_t i = from;
    while (i < limit) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            if (b == '\n' || b == '\r') break;
            if (b < 0x20 && b != '\t') clean = false;
            ++units;
            ++i;
        } else if (b == 0x80) {
            ++units;
            ++i;
        } else if (b == 0xFF || i + 1 >= n) {
            ++units;
            clean = false;
            ++i;
        } else if (InRange(p[i + 1], 0x30, 0x39)) {
            const char32_t cp = i + 3 < n ? FourByte(p + i) : 0;
            if (cp != 0) {
                units += cp >= 0x10000 && cp < kKeptBase ? 2 : 1;
                if (cp == 0xA0 || cp == 0x2028 || cp == 0x2029 || cp == 0xFDD0 || cp == 0xFDD1 || cp == kReplacement ||
                    cp >= kKeptBase)
                    clean = false;
                i += 4;
            } else {
                ++units;
                clean = false;
                ++i;
            }
        } else if (DoubleByte(b, p[i + 1]) != 0) {
            // A2E3 reads as the euro sign, which is written back as 0x80.
            if (b == 0xA2 && p[i + 1] == 0xE3) clean = false;
            ++units;
            i += 2;
        } else {
            ++units;
            clean = false;
            i += p[i + 1] < 0x80 ? 1 : 2;
        }
    }
    GbkParagraph paragraph{i, i, units, clean};
    if (i < n && p[i] == '\r') {
        if (i + 1 < n && p[i + 1] == '\n') {
            paragraph.next = i + 2;
        } else if (i + 2 < n && p[i + 1] == '\r' && p[i + 2] == '\n') {
            // CR CR LF is one line break, as a text control takes it once the CR before the LF
            // is dropped (the loading rule makes it of a lead byte that carried a CR along).
            paragraph.next = i + 3;
            paragraph.clean = false;
        } else {
            paragraph.next = i + 1;
            paragraph.clean = false;  // a lone CR comes back as an LF
        }
    } else if (i < n && p[i] == '\n') {
        paragraph.next = i + 1;
        paragraph.clean = false;  // comes back as CR LF
    }
    return paragraph;
}

std::string Utf16ToGbk(std::u16string_view text)
{
    const auto& table = EncodeTable();
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) ++i;
        const unsigned short g = (u >= 0xD800 && u <= 0xDFFF) ? 0 : table[u];
        if (g == 0) {
            out.push_back('?');
        } else if (g < 0x100) {
            out.push_back(static_cast<char>(g));
        } else {
            out.push_back(static_cast<char>(g >> 8));
            out.push_back(static_cast<char>(g & 0xFF));
        }
    }
    return out;
}

std::string Utf16ToGb18030(std::u16string_view text)
{
    const auto& table = EncodeTable();
    std::string out(text.size() * 4, '\0');
    char* w = out.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (IsHighSurrogate(cp) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            *w++ = '?';
            continue;
        }
        w = PutGb18030(w, cp, table);
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    return out;
}

namespace {
// By (lead - 0x81) << 8 | trail: the three UTF-8 bytes of a double-byte character, in the order
// they are written, when it is one of three UTF-8 bytes (nearly every Chinese character); 0 for
// everything else, which the careful path takes.
const std::vector<std::uint32_t>& PackedUtf8()
{
    static const std::vector<std::uint32_t> table = [] {
        std::vector<std::uint32_t> t(126u << 8, 0);
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            for (unsigned trail = 0; trail <= 0xFF; ++trail) {
                const char16_t u = DoubleByte(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
                if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF)) continue;
                const unsigned char bytes[4] = {static_cast<unsigned char>(0xE0 | (u >> 12)),
                                                static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F)),
                                                static_cast<unsigned char>(0x80 | (u & 0x3F)), 0};
                std::memcpy(&t[((lead - 0x81) << 8) | trail], bytes, 4);
            }
        return t;
    }();
    return table;
}
}  // namespace

std::string_view GbkToUtf8Into(std::string_view gbk, std::string& buffer)
{
    // The steps of GbkToUtf16, written as UTF-8 straight away into a buffer that is used again
    // and only ever grows: a byte gives at most three bytes (four bytes at most four).
    if (buffer.size() < gbk.size() * 3) buffer.resize(gbk.size() * 3);
    char* const start = buffer.data();
    char* w = start;
    const auto put = [&w](char32_t cp) {
        if (cp < 0x80) {
            *w++ = static_cast<char>(cp);
        } else if (cp < 0x800) {
            *w++ = static_cast<char>(0xC0 | (cp >> 6));
            *w++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *w++ = static_cast<char>(0xE0 | (cp >> 12));
            *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *w++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *w++ = static_cast<char>(0xF0 | (cp >> 18));
            *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *w++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    };
    const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
    const std::size_t n = gbk.size();
    const std::uint32_t* const packed = PackedUtf8().data();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            *w++ = static_cast<char>(b);
            ++i;
            continue;
        }
        // The common case, a double-byte character of three UTF-8 bytes, copied from the table
        // (four bytes written, three kept: the buffer has room, three bytes for each one read).
        if (i + 1 < n && b != 0x80 && b != 0xFF) {
            const std::uint32_t bytes = packed[((b - 0x81u) << 8) | p[i + 1]];
            if (bytes != 0) {
                std::memcpy(w, &bytes, 4);
                w += 3;
                i += 2;
                continue;
            }
        }
        const char16_t common = i + 1 < n ? DoubleByte(b, p[i + 1]) : 0;
        if (common >= 0x800 && (common < 0xD800 || common > 0xDFFF)) {
            w[0] = static_cast<char>(0xE0 | (common >> 12));
            w[1] = static_cast<char>(0x80 | ((common >> 6) & 0x3F));
            w[2] = static_cast<char>(0x80 | (common & 0x3F));
            w += 3;
            i += 2;
        } else if (b == 0x80) {
            put(kEuro);
            ++i;
        } else if (b == 0xFF || i + 1 >= n) {
            put(kReplacement);
            ++i;
        } else if (InRange(p[i + 1], 0x30, 0x39)) {
            const char32_t cp = i + 3 < n ? FourByte(p + i) : 0;
            if (cp >= kKeptBase) {
                put(kReplacement);  // bytes of the file that were no character: never past U+10FFFF
                i += 4;
            } else if (cp != 0) {
                put(cp);
                i += 4;
            } else {
                put(kReplacement);
                ++i;
            }
        } else {
            const char16_t u = DoubleByte(b, p[i + 1]);
            if (u >= 0xD800 && u <= 0xDFFF) {
                put(kReplacement);
                i += 2;
            } else if (u != 0) {
                put(u);
                i += 2;
            } else {
                put(kReplacement);
                i += p[i + 1] < 0x80 ? 1 : 2;
            }
        }
    }
    return {start, static_cast<std::size_t>(w - start)};
}

}  // namespace txt
