#include "platform/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "reader/text_utils.h"

namespace txt {
namespace {

#include "platform/cp936_table.inc"

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kEuro = 0x20AC;
// Linear index of the four-byte sequence 90 30 81 30, the first one beyond the BMP.
constexpr unsigned kFirstSupplementaryIndex = 189000;

// Bytes kept as they were (see codepage.h) are pseudo code points past U+10FFFF, so that the
// encoder writes them as the four-byte sequences after the last character's: one to three
// bytes each. Codes: [0, 256) one byte; [256, 65792) two bytes; [65792, 86272) three bytes
// F0-F4 80-BF 80-BF (the longest bad UTF-8 sequence).
constexpr char32_t kKeptBase = 0x110000;
constexpr char32_t kKeptTwo = 256;
constexpr char32_t kKeptThree = kKeptTwo + 65536;
constexpr char32_t kKeptCodes = kKeptThree + 5 * 64 * 64;

inline char32_t KeepOne(unsigned char b)
{
    return kKeptBase + b;
}
inline char32_t KeepTwo(unsigned char b0, unsigned char b1)
{
    return kKeptBase + kKeptTwo + (char32_t{b0} << 8 | b1);
}
inline char32_t KeepThree(unsigned char b0, unsigned char b1, unsigned char b2)
{
    return kKeptBase + kKeptThree + ((b0 - 0xF0u) << 12 | (b1 - 0x80u) << 6 | (b2 - 0x80u));
}
// The bytes a kept code stands for; returns their number.
inline std::size_t KeptBytes(char32_t cp, char* out)
{
    const char32_t code = cp - kKeptBase;
    if (code < kKeptTwo) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < kKeptThree) {
        out[0] = static_cast<char>((code - kKeptTwo) >> 8);
        out[1] = static_cast<char>((code - kKeptTwo) & 0xFF);
        return 2;
    }
    const char32_t c = code - kKeptThree;
    out[0] = static_cast<char>(0xF0 + (c >> 12));
    out[1] = static_cast<char>(0x80 + ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 + (c & 0x3F));
    return 3;
}

char16_t DoubleByte(unsigned char lead, unsigned char trail)
{
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE) return 0;
    return kCp936DoubleByte[(lead - 0x81) * 191 + (trail - 0x40)];
}

bool InRange(unsigned char b, unsigned char low, unsigned char high)
{
    return b >= low && b <= high;
}

// The character of the four-byte sequence at p (four bytes are there), or 0 when it is none;
// a kept byte sequence gives its pseudo code point (kKeptBase on).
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

// Unicode (BMP) to GBK: 0 for unmapped, else the byte (<0x100) or lead*256+trail.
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

char* PutGb18030Slow(char* out, char32_t cp, const std::array<unsigned short, 65536>& table);

// Appends the GB18030 bytes of code point cp (not a surrogate) at out; returns the new end.
inline char* PutGb18030(char* out, char32_t cp, const std::array<unsigned short, 65536>& table)
{
    if (cp < 0x80) {
        *out = static_cast<char>(cp);
        return out + 1;
    }
    if (cp < 0x10000) {
        const unsigned short g = table[cp];
        if (g >= 0x100) {
            out[0] = static_cast<char>(g >> 8);
            out[1] = static_cast<char>(g & 0xFF);
            return out + 2;
        }
    }
    return PutGb18030Slow(out, cp, table);
}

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

bool IsHighSurrogate(char32_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char32_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

void PutUtf16(std::u16string& out, char32_t cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// One strict UTF-8 sequence at s[i]: its code point and length, or length 0 when the bytes
// there are no character (overlong forms, surrogates and code points beyond U+10FFFF included).
struct Utf8Char {
    char32_t cp;
    std::size_t length;
};
Utf8Char NextUtf8(std::string_view s, std::size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return {b, 1};
    std::size_t len;
    char32_t cp;
    char32_t min;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        cp = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        cp = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        cp = b & 0x07;
        min = 0x10000;
    } else {
        return {0, 0};
    }
    if (i + len > s.size()) return {0, 0};
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, len};
}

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

// One step of a reader: a code point (or a kept byte sequence) and the bytes it took; a few
// Big5 codes stand for two code points.
struct Decoded {
    char32_t cp;
    std::size_t length;
    char32_t second = 0;
};

// One UTF-8 character at p, or the longest start of one that the bytes there make (at least one
// byte), kept as it is: the decoder's rule of one U+FFFD for each bad sequence.
[[gnu::always_inline]] inline Decoded NextUtf8At(const char* s, std::size_t left)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    const unsigned char b = p[0];
    if (b < 0x80) return {b, 1};
    if (b >= 0xE1 && b <= 0xEF && b != 0xED && left >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80)
        return {(b & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu), 3};  // most of a Chinese text
    std::size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;   // no overlong forms
        if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return {KeepOne(b), 1};
    }
    std::size_t k = 1;
    while (k < length && k < left && (k == 1 ? InRange(p[k], low, high) : (p[k] & 0xC0) == 0x80)) ++k;
    if (k < length) {
        if (k == 1) return {KeepOne(b), 1};
        if (k == 2) return {KeepTwo(b, p[1]), 2};
        return {KeepThree(b, p[1], p[2]), 3};
    }
    char32_t cp = b & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
    for (k = 1; k < length; ++k) cp = (cp << 6) | (p[k] & 0x3Fu);
    return {cp, length};
}

// Converts bytes[from, end) to GB18030 in the same buffer, from its start. The GB18030 bytes of
// a character are as a rule no more than its bytes in the source. Where one would overtake
// what is still to be read, the rest is measured, moved to the end of a buffer that holds the
// whole result, and converted from there; should it overtake once more (a rest that shrinks
// after it grows), the rest is converted from a copy.
template <class Next>
void ToGb18030InPlace(std::string& bytes, std::size_t from, Next next, bool ascii8)
{
    const auto& table = EncodeTable();
    char* base = bytes.data();
    std::size_t n = bytes.size();
    std::size_t r = from;
    std::size_t w = 0;
    bool moved = false;
    char out[8];
    const auto put = [&](const Decoded& c) {
        char* end = PutGb18030(out, c.cp, table);
        if (c.second != 0) end = PutGb18030(end, c.second, table);
        return static_cast<std::size_t>(end - out);
    };
    while (r < n) {
        if (ascii8 && r + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, base + r, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                std::memcpy(base + w, &word, 8);
                w += 8;
                r += 8;
                continue;
            }
        }
        const Decoded c = next(base + r, n - r);
        if (c.second == 0 && c.cp < 0x10000 && table[c.cp] >= 0x100 && w + 2 <= r + c.length) {
            // Most characters: two bytes of GBK.
            base[w] = static_cast<char>(table[c.cp] >> 8);
            base[w + 1] = static_cast<char>(table[c.cp] & 0xFF);
            w += 2;
            r += c.length;
            continue;
        }
        const std::size_t length = put(c);
        if (w + length > r + c.length) {
            if (!moved) {
                std::size_t need = 0;
                for (std::size_t k = r; k < n;) {
                    const Decoded d = next(base + k, n - k);
                    need += put(d);
                    k += d.length;
                }
                if (w + need > n) {
                    const std::size_t rest = n - r;
                    bytes.resize(w + need);
                    base = bytes.data();
                    n = bytes.size();
                    std::memmove(base + n - rest, base + r, rest);
                    r = n - rest;
                    moved = true;
                    continue;
                }
            }
            std::string rest(base + r, n - r);
            bytes.resize(w);
            bytes.reserve(w + rest.size() * 2);
            for (std::size_t k = 0; k < rest.size();) {
                const Decoded d = next(rest.data() + k, rest.size() - k);
                bytes.append(out, put(d));
                k += d.length;
            }
            return;
        }
        std::memcpy(base + w, out, length);
        w += length;
        r += c.length;
    }
    bytes.resize(w);
}

auto Utf16Reader(bool bigEndian)
{
    return [bigEndian](const char* p, std::size_t left) -> Decoded {
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        const auto unit = [&](std::size_t k) -> char32_t {
            return bigEndian ? (u[2 * k] << 8 | u[2 * k + 1]) : (u[2 * k + 1] << 8 | u[2 * k]);
        };
        if (left < 2) return {KeepOne(u[0]), 1};  // half a unit at the end
        const char32_t first = unit(0);
        if (IsHighSurrogate(first) && left >= 4 && IsLowSurrogate(unit(1)))
            return {0x10000 + ((first - 0xD800) << 10) + (unit(1) - 0xDC00), 4};
        if (first >= 0xD800 && first <= 0xDFFF) return {KeepTwo(u[0], u[1]), 2};  // a lone surrogate
        return {first, 2};
    };
}

// One character of the text model at p: a GBK or GB18030 character, or a kept byte sequence.
// A byte that starts neither (never in a converted book) is kept as it is.
inline Decoded NextModelChar(const unsigned char* p, std::size_t left)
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

// Writes the text model's characters through `put` (which writes one code point at a pointer
// and returns the new end) into a string, a block at a time: at most maxPerByte bytes for each
// byte of the text are reserved, and only what is written is touched.
// A large text fills its buffer faster in large pages: a hundred megabytes of small pages cost
// tens of thousands of page faults, which are slow on virtual machines.
void AdviseLargePages(std::string& s)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kPage = 4096;
    if (s.capacity() < (8u << 20)) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(s.data()) + kPage - 1) & ~(kPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(s.data()) + s.capacity()) & ~(kPage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)s;
#endif
}

// Writes the text model's characters through `put` (which writes one code point at a pointer
// and returns the new end), a block at a time, each handed to `sink` and its room used again.
template <class Put>
void FromModel(std::string_view text, const BlockSink& sink, Put put)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    char block[1 << 16];
    std::size_t i = 0;
    while (i < n) {
        char* w = block;
        char* const limit = block + sizeof block - 16;
        while (i < n && w < limit) {
            if (p[i] < 0x80) {
                *w++ = static_cast<char>(p[i++]);
                continue;
            }
            const Decoded c = NextModelChar(p + i, n - i);
            i += c.length;
            w = c.cp >= kKeptBase ? w + KeptBytes(c.cp, w) : put(w, c.cp, p + i, n - i, i);
        }
        sink(std::string_view(block, static_cast<std::size_t>(w - block)));
    }
}

// The blocks gathered into one string, room for at most maxPerByte bytes of each byte of the
// text reserved (only what is written is touched).
template <class Write>
std::string Gathered(std::string_view text, std::size_t maxPerByte, Write write)
{
    std::string out;
    out.reserve(text.size() * maxPerByte);
    AdviseLargePages(out);
    write([&out](std::string_view block) { out.append(block); });
    return out;
}

char* PutUtf8(char* w, char32_t cp)
{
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
    return w;
}

}  // namespace

void Utf8ToGb18030InPlace(std::string& bytes, std::size_t from)
{
    ToGb18030InPlace(
        bytes, from, [](const char* p, std::size_t left) { return NextUtf8At(p, left); }, true);
}

void Utf16BytesToGb18030InPlace(std::string& bytes, std::size_t from, bool bigEndian)
{
    ToGb18030InPlace(bytes, from, Utf16Reader(bigEndian), false);
}

std::string Utf8ToGb18030(std::string_view utf8)
{
    std::string bytes(utf8);
    Utf8ToGb18030InPlace(bytes, 0);
    return bytes;
}

std::string Utf16BytesToGb18030(std::string_view bytes, bool bigEndian)
{
    std::string text(bytes);
    Utf16BytesToGb18030InPlace(text, 0, bigEndian);
    return text;
}

Tally TallyUtf8(std::string_view bytes, std::size_t badShare)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    Tally tally;
    std::size_t i = 0;
    while (i < n) {
        if (i + 16 <= n) {
            std::uint64_t a;
            std::uint64_t b;
            std::memcpy(&a, p + i, 8);
            std::memcpy(&b, p + i + 8, 8);
            if (((a | b) & 0x8080808080808080ULL) == 0) {
                i += 16;
                continue;
            }
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const Decoded c = NextUtf8At(bytes.data() + i, n - i);
        i += c.length;
        if (c.cp < kKeptBase) {
            ++tally.characters;
        } else if (i == n && InRange(p[i - c.length], 0xC2, 0xF4)) {
            // The start of a character cut off by the end of the file (a bad byte would have
            // ended it before the end).
            tally.cutAtEnd = true;
        } else {
            ++tally.bad;
            // Past any chance of a small share: the rest (two bytes a character at most) could
            // not make up for it.
            if (tally.bad * badShare > tally.characters + (n - i) / 2) return tally;
        }
    }
    return tally;
}

namespace {
std::u16string Utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Char c = NextUtf8(s, i);
        if (c.length == 0) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        PutUtf16(out, c.cp);
        i += c.length;
    }
    return out;
}
}  // namespace

std::string Utf16ToUtf8(std::u16string_view s)
{
    // The exact size first: a whole book's text is not given three bytes a unit to fill.
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t u = s[i];
        if (IsHighSurrogate(u) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
            bytes += 4;
            ++i;
        } else {
            bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;  // a lone surrogate becomes U+FFFD
        }
    }
    std::string out(bytes, '\0');
    char* w = out.data();
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp < 0x80) {
            *w++ = static_cast<char>(cp);
            continue;
        }
        if (IsHighSurrogate(cp) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        if (cp < 0x800) {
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
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    return out;
}

std::string Utf16ToUtf16Bytes(std::u16string_view text, bool bigEndian)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        const bool paired = IsHighSurrogate(u) ? i + 1 < text.size() && IsLowSurrogate(text[i + 1])
                                               : IsLowSurrogate(u) && i > 0 && IsHighSurrogate(text[i - 1]);
        if (u >= 0xD800 && u <= 0xDFFF && !paired) u = kReplacement;
        const auto high = static_cast<char>(u >> 8);
        const auto low = static_cast<char>(u & 0xFF);
        out.push_back(bigEndian ? high : low);
        out.push_back(bigEndian ? low : high);
    }
    return out;
}

void Gb18030ToUtf8(std::string_view text, const BlockSink& sink)
{
    FromModel(text, sink,
              [](char* w, char32_t cp, const unsigned char*, std::size_t, std::size_t&) { return PutUtf8(w, cp); });
}

std::string Gb18030ToUtf8(std::string_view text)
{
    return Gathered(text, 3, [text](const BlockSink& sink) { Gb18030ToUtf8(text, sink); });
}

void Gb18030ToUtf16Bytes(std::string_view text, bool bigEndian, const BlockSink& sink)
{
    const auto put = [bigEndian](char* w, char32_t u) {
        w[bigEndian ? 0 : 1] = static_cast<char>(u >> 8);
        w[bigEndian ? 1 : 0] = static_cast<char>(u & 0xFF);
        return w + 2;
    };
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    char block[1 << 16];
    std::size_t i = 0;
    while (i < n) {
        char* w = block;
        char* const limit = block + sizeof block - 16;
        while (i < n && w < limit) {
            const Decoded c = NextModelChar(p + i, n - i);
            i += c.length;
            if (c.cp >= kKeptBase) {
                w += KeptBytes(c.cp, w);
            } else if (c.cp >= 0x10000) {
                w = put(w, 0xD800 + ((c.cp - 0x10000) >> 10));
                w = put(w, 0xDC00 + ((c.cp - 0x10000) & 0x3FF));
            } else {
                w = put(w, c.cp);
            }
        }
        sink(std::string_view(block, static_cast<std::size_t>(w - block)));
    }
}

std::string Gb18030ToUtf16Bytes(std::string_view text, bool bigEndian)
{
    // A text of ASCII alone is all that fills the room reserved: two bytes for one.
    return Gathered(text, 2, [text, bigEndian](const BlockSink& sink) { Gb18030ToUtf16Bytes(text, bigEndian, sink); });
}

std::string Utf8ToGbk(std::string_view utf8)
{
    return Utf16ToGbk(Utf8ToUtf16(utf8));
}
std::string GbkToUtf8(std::string_view gbk)
{
    return Utf16ToUtf8(GbkToUtf16(gbk));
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

namespace {

// Big5 as Chinese novels come in it: Windows' code page 950, the Hong Kong characters of
// Big5-HKSCS where it has none, and the user-defined areas as the Private Use Area, as
// Windows maps them. Made once from the system's converter.
struct Big5Tables {
    static constexpr std::size_t kPairs = 126 * 191;
    // By (lead - 0x81) * 191 + (trail - 0x40): the code point; 0 for no character; kTwoCodes + k
    // for combination k; kKeepPair for a code that saving could not give back (another code of
    // the same character is the one written), kept as bytes.
    static constexpr char32_t kTwoCodes = 1;
    static constexpr char32_t kKeepPair = 0xFFFFFFFF;
    std::vector<char32_t> decode = std::vector<char32_t>(kPairs, 0);
    std::vector<std::array<char32_t, 2>> combinations;
    std::vector<std::uint16_t> combinationCodes;
    std::vector<std::uint16_t> encodeBmp = std::vector<std::uint16_t>(65536, 0);
    std::vector<std::pair<char32_t, std::uint16_t>> encodeOther;  // sorted

    static std::size_t Index(unsigned lead, unsigned trail) { return (lead - 0x81) * 191 + (trail - 0x40); }
    static bool IsTrail(unsigned t) { return (t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE); }

    std::uint16_t Encode(char32_t cp) const
    {
        if (cp < 0x10000) return encodeBmp[cp];
        const auto it =
            std::lower_bound(encodeOther.begin(), encodeOther.end(), std::pair<char32_t, std::uint16_t>{cp, 0});
        return it != encodeOther.end() && it->first == cp ? it->second : 0;
    }
};

// The code points a converter gives for bytes, or none when it gives an error.
std::vector<char32_t> ConvertCodes(iconv_t cd, const char* bytes, std::size_t size)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char32_t out[4];
    char* in = const_cast<char*>(bytes);
    char* w = reinterpret_cast<char*>(out);
    std::size_t inLeft = size;
    std::size_t outLeft = sizeof out;
    if (iconv(cd, &in, &inLeft, &w, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return {};
    if (iconv(cd, nullptr, nullptr, &w, &outLeft) == static_cast<std::size_t>(-1)) return {};
    return std::vector<char32_t>(out, out + (sizeof out - outLeft) / sizeof(char32_t));
}

// The private-use code point Windows gives a user-defined Big5 code, or 0.
char32_t Big5UserDefined(unsigned lead, unsigned trail)
{
    const unsigned cell = trail <= 0x7E ? trail - 0x40 : trail - 0xA1 + 63;  // 157 a row
    if (lead >= 0xFA && lead <= 0xFE) return 0xE000 + (lead - 0xFA) * 157 + cell;
    if (lead >= 0x8E && lead <= 0xA0) return 0xE311 + (lead - 0x8E) * 157 + cell;
    if (lead >= 0x81 && lead <= 0x8D) return 0xEEB8 + (lead - 0x81) * 157 + cell;
    if (lead == 0xC6 && trail >= 0xA1) return 0xF6B1 + (trail - 0xA1);
    if (lead >= 0xC7 && lead <= 0xC8) return 0xF6B1 + 94 + (lead - 0xC7) * 157 + cell;
    return 0;
}

const Big5Tables& Big5()
{
    static const std::unique_ptr<Big5Tables> tables = [] {
        auto t = std::make_unique<Big5Tables>();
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
                if (!Big5Tables::IsTrail(trail)) continue;
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
                std::vector<char32_t> cps;
                for (const iconv_t d : decoders) {
                    cps = ConvertCodes(d, pair, 2);
                    if (!cps.empty()) break;
                }
                char32_t& entry = t->decode[Big5Tables::Index(lead, trail)];
                if (cps.size() == 2) {
                    entry = Big5Tables::kTwoCodes + static_cast<char32_t>(t->combinations.size());
                    t->combinations.push_back({cps[0], cps[1]});
                    t->combinationCodes.push_back(code);
                    continue;
                }
                if (cps.size() != 1) {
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
                    iconv(e, nullptr, nullptr, nullptr, nullptr);
                    char out[8];
                    char* in = reinterpret_cast<char*>(cps.data());
                    char* w = out;
                    std::size_t inLeft = 4;
                    std::size_t outLeft = sizeof out;
                    if (iconv(e, &in, &inLeft, &w, &outLeft) != static_cast<std::size_t>(-1)) {
                        iconv(e, nullptr, nullptr, &w, &outLeft);
                        same = sizeof out - outLeft == 2 && std::memcmp(out, pair, 2) == 0;
                        break;
                    }
                }
                if (!same) {
                    entry = Big5Tables::kKeepPair;
                    continue;
                }
                entry = cps[0];
                if (cps[0] < 0x10000)
                    t->encodeBmp[cps[0]] = code;
                else
                    other.emplace_back(cps[0], code);
            }
        }
        for (const iconv_t d : decoders) iconv_close(d);
        for (const iconv_t e : encoders) iconv_close(e);
        std::sort(other.begin(), other.end());
        t->encodeOther = std::move(other);
        return t;
    }();
    return *tables;
}

// One Big5 character at p, or the bytes that are none, kept: a lead byte takes the byte after
// it along unless that one is ASCII, as in the code page.
struct Big5Reader {
    const Big5Tables& t;
    Decoded operator()(const char* s, std::size_t left) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(s);
        const unsigned char b = p[0];
        if (b < 0x80) return {b, 1};
        if (b == 0x80 || b == 0xFF || left < 2) return {KeepOne(b), 1};
        const unsigned char trail = p[1];
        const char32_t entry = trail >= 0x40 && trail <= 0xFE ? t.decode[Big5Tables::Index(b, trail)] : 0;
        if (entry == 0 || entry == Big5Tables::kKeepPair)
            return trail >= 0x80 || entry == Big5Tables::kKeepPair ? Decoded{KeepTwo(b, trail), 2}
                                                                   : Decoded{KeepOne(b), 1};
        if (entry < Big5Tables::kTwoCodes + t.combinations.size()) {
            const auto& pair = t.combinations[entry - Big5Tables::kTwoCodes];
            return {pair[0], 2, pair[1]};
        }
        return {entry, 2};
    }
};

}  // namespace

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
                i += next.length;
                return w;
            }
        }
        const std::uint16_t code = t.Encode(cp);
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

namespace {

// Big5 codes whose character GBK writes in two bytes: by lead * 256 + trail, the GBK code
// (lead * 256 + trail), or 0 for every other code (read the long way). Made from the tables
// above, so both ways agree.
const std::vector<std::uint16_t>& Big5ToGbkPairs()
{
    static const std::vector<std::uint16_t> pairs = [] {
        const Big5Tables& t = Big5();
        const auto& table = EncodeTable();
        std::vector<std::uint16_t> p(65536, 0);
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                const char32_t entry = t.decode[Big5Tables::Index(lead, trail)];
                if (entry < Big5Tables::kTwoCodes + t.combinations.size() || entry == Big5Tables::kKeepPair ||
                    entry >= 0x10000)
                    continue;
                if (table[entry] >= 0x100) p[lead << 8 | trail] = table[entry];
            }
        }
        return p;
    }();
    return pairs;
}

// A two-byte GBK code as it lies in memory, for copying eight bytes (four codes) at once; 0 for
// none.
std::uint16_t InMemoryOrder(unsigned short gbk)
{
    const unsigned char pair[2] = {static_cast<unsigned char>(gbk >> 8), static_cast<unsigned char>(gbk & 0xFF)};
    std::uint16_t v;
    std::memcpy(&v, pair, 2);
    return v;
}

// By code point (of three UTF-8 bytes), the GBK code where it has two bytes, in memory order;
// 0 for the code points that three UTF-8 bytes must not stand for (overlong, surrogates) too.
const std::vector<std::uint16_t>& ThreeByteUtf8ToGbk()
{
    static const std::vector<std::uint16_t> codes = [] {
        const auto& table = EncodeTable();
        std::vector<std::uint16_t> c(65536, 0);
        for (char32_t cp = 0x800; cp < 0x10000; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF) continue;
            if (table[cp] >= 0x100) c[cp] = InMemoryOrder(table[cp]);
        }
        return c;
    }();
    return codes;
}

// Big5ToGbkPairs in memory order.
const std::vector<std::uint16_t>& Big5ToGbkInMemoryOrder()
{
    static const std::vector<std::uint16_t> codes = [] {
        std::vector<std::uint16_t> c(Big5ToGbkPairs());
        for (std::uint16_t& v : c) v = v != 0 ? InMemoryOrder(v) : 0;
        return c;
    }();
    return codes;
}

// The file's bytes of a stretch of the text model (what the conversion below made of them).
std::string OriginalBytes(std::string_view text, SourceEncoding source)
{
    switch (source) {
        case SourceEncoding::Utf8:
            return Gb18030ToUtf8(text);
        case SourceEncoding::Utf16Le:
            return Gb18030ToUtf16Bytes(text, false);
        case SourceEncoding::Utf16Be:
            return Gb18030ToUtf16Bytes(text, true);
        case SourceEncoding::Big5:
            return Gb18030ToBig5(text);
    }
    return std::string(text);
}

// Where the pass stood now and then, at a character's start: from here back, each stretch can
// be given its file bytes again.
struct Mark {
    std::size_t read;
    std::size_t write;
    std::size_t breaks;  // line breaks written before it
};
// How a line break was in the file, where the loading rule wrote each as CR LF.
enum class BreakKind : std::uint8_t { None, CrLf, Lf, Cr };
constexpr std::size_t kMarkEvery = 4096;

class CountingPass {
public:
    CountingPass(std::string& bytes, std::size_t from, SourceEncoding source, std::size_t badShare, bool loadingRule)
        : bytes_(bytes), source_(source), badShare_(badShare), rule_(loadingRule), original_(bytes.size()), from_(from)
    {
        std::memcpy(head_, bytes.data(), std::min<std::size_t>(from, sizeof head_));
    }

    template <class Fast, class Read>
    InPlaceOutcome Run(Fast fast, Read read, bool (*accept)(const Tally&), Tally& tally)
    {
        const auto& table = EncodeTable();
        char* base = bytes_.data();
        std::size_t n = bytes_.size();
        std::size_t r = from_;
        std::size_t w = 0;
        std::size_t nextMark = r + kMarkEvery;
        marks_.reserve(n / kMarkEvery + 4);
        marks_.push_back({r, w, 0});
        char out[8];
        while (r < n) {
            if (r >= nextMark) {
                marks_.push_back({r, w, breakCount_});
                nextMark = r + kMarkEvery;
            }
            fast(base, r, w, std::min(n, nextMark), tally);
            if (r >= nextMark || r >= n) continue;
            Decoded c = read(base + r, n - r);
            char* end;
            BreakKind kind = BreakKind::None;
            if (rule_ && (c.cp == '\r' || c.cp == '\n' || c.cp == 0)) {
                // The loading rule: the text ends before its first NUL; every line break (CR
                // LF, a lone CR, a lone LF) is CR LF.
                if (c.cp == 0) return EndAtNul(r, w, read, accept, tally);
                kind = c.cp == '\n' ? BreakKind::Lf : BreakKind::Cr;
                if (c.cp == '\r' && r + c.length < n) {
                    const Decoded next = read(base + r + c.length, n - r - c.length);
                    if (next.cp == '\n') {
                        kind = BreakKind::CrLf;
                        c.length += next.length;
                    }
                }
                out[0] = '\r';
                out[1] = '\n';
                end = out + 2;
            } else {
                end = PutGb18030(out, c.cp, table);
                if (c.second != 0) end = PutGb18030(end, c.second, table);
            }
            const auto length = static_cast<std::size_t>(end - out);
            if (w + length > r + c.length) {
                // Grows past what is still to be read: the rest moves up, the first time by
                // the room the whole file's reading leaves spare (see ReadWholeFile), the second
                // by what the rest is measured to need; a third time, the pass gives up. So
                // does a pass that has read nothing like the encoding yet (a GBK book's first
                // character read as UTF-8, say), rather than move the file for nothing.
                const bool likely = badShare_ == 0 || (tally.bad * badShare_ <= tally.characters &&
                                                       (tally.characters > 0 || NextIsCharacter(base, r, n, read)));
                if (gaps_.size() == 2 || !likely) {
                    GiveBack(r, w);
                    return InPlaceOutcome::NotInPlace;
                }
                const std::size_t rest = n - r;
                std::size_t room = n / 32 + 64;
                if (!gaps_.empty()) {
                    std::size_t need = 0;
                    for (std::size_t k = r; k < n;) {
                        const Decoded d = read(base + k, n - k);
                        k += d.length;
                        if (rule_ && (d.cp == '\r' || d.cp == '\n')) {
                            need += 2;  // as if each were a line break of its own: enough
                            continue;
                        }
                        if (rule_ && d.cp == 0) break;
                        char* e = PutGb18030(out, d.cp, table);
                        if (d.second != 0) e = PutGb18030(e, d.second, table);
                        need += static_cast<std::size_t>(e - out);
                    }
                    room = std::max(room, w + need > n ? w + need - n : 0);
                }
                marks_.push_back({r, w, breakCount_});
                // Only the room needed is written (and so touched): no more than that is asked.
                if (bytes_.capacity() < n + room) bytes_.reserve(n + room);
                bytes_.resize(n + room);
                base = bytes_.data();
                std::memmove(base + r + room, base + r, rest);
                gaps_.push_back({r, room, n + room});
                r += room;
                n += room;
                nextMark += room;
                marks_.push_back({r, w, breakCount_});
                continue;
            }
            if (kind != BreakKind::None) AddBreak(kind);
            // Counted once written: an item read again after the rest moved up counts once.
            if (badShare_ != 0 && static_cast<unsigned char>(base[r]) >= 0x80) {
                if (c.cp < kKeptBase) {
                    ++tally.characters;
                } else if (r + c.length == n && CutAtEnd(reinterpret_cast<const unsigned char*>(base + r), c.length)) {
                    tally.cutAtEnd = true;
                } else {
                    ++tally.bad;
                    if (tally.bad * badShare_ > tally.characters + (n - r - c.length) / 2) {
                        GiveBack(r, w);
                        return InPlaceOutcome::Rejected;
                    }
                }
            }
            std::memcpy(base + w, out, length);
            w += length;
            r += c.length;
        }
        if (accept != nullptr && !accept(tally)) {
            GiveBack(r, w);
            return InPlaceOutcome::Rejected;
        }
        bytes_.resize(w);
        return InPlaceOutcome::Converted;
    }

private:
    bool CutAtEnd(const unsigned char* p, std::size_t length) const
    {
        if (source_ == SourceEncoding::Utf8) return InRange(p[0], 0xC2, 0xF4);
        return length == 1 && InRange(p[0], 0x81, 0xFE);
    }

    template <class Read>
    InPlaceOutcome EndAtNul(std::size_t r, std::size_t w, Read, bool (*accept)(const Tally&), Tally& tally)
    {
        // The text ends here; the rest of the file is only counted.
        if (badShare_ != 0) {
            const std::string_view rest(bytes_.data() + r, bytes_.size() - r);
            const Tally more = source_ == SourceEncoding::Utf8 ? TallyUtf8(rest, 0) : TallyBig5(rest, 0);
            tally.characters += more.characters;
            tally.bad += more.bad;
            tally.cutAtEnd = more.cutAtEnd;
        }
        if (accept != nullptr && !accept(tally)) {
            GiveBack(r, w);
            return InPlaceOutcome::Rejected;
        }
        bytes_.resize(w);
        return InPlaceOutcome::Converted;
    }

    // Whether the first byte past ASCII from r starts a character (a book that begins with
    // lines of ASCII is worth moving up for only when its first other character is one).
    template <class Read>
    static bool NextIsCharacter(const char* base, std::size_t r, std::size_t n, Read read)
    {
        while (r < n && static_cast<unsigned char>(base[r]) < 0x80) ++r;
        return r < n && read(base + r, n - r).cp < kKeptBase;
    }

    void AddBreak(BreakKind kind)
    {
        if (breakCount_ % 4 == 0) breaks_.push_back(0);
        breaks_.back() |= static_cast<std::uint8_t>(static_cast<unsigned>(kind) << (2 * (breakCount_ % 4)));
        ++breakCount_;
    }
    BreakKind Break(std::size_t k) const { return static_cast<BreakKind>((breaks_[k / 4] >> (2 * (k % 4))) & 3u); }

    // The converted text [0, w) back to the file's bytes it came from, from the last stretch to
    // the first (each ends no later than its bytes did), then the rest back in its place.
    void GiveBack(std::size_t r, std::size_t w)
    {
        marks_.push_back({r, w, breakCount_});
        char* base = bytes_.data();
        for (std::size_t k = marks_.size() - 1; k-- > 0;) {
            const Mark& a = marks_[k];
            const Mark& b = marks_[k + 1];
            if (b.write == a.write) continue;
            std::string_view text(base + a.write, b.write - a.write);
            std::string withBreaks;
            if (b.breaks != a.breaks) {
                // Each CR LF of the text is a line break the loading rule wrote: as it was.
                std::size_t next = a.breaks;
                for (std::size_t i = 0; i < text.size(); ++i) {
                    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                        const BreakKind kind = Break(next++);
                        withBreaks += kind == BreakKind::Lf ? "\n" : kind == BreakKind::Cr ? "\r" : "\r\n";
                        ++i;
                    } else {
                        withBreaks += text[i];
                    }
                }
                text = withBreaks;
            }
            const std::string back = OriginalBytes(text, source_);
            std::memcpy(base + a.read, back.data(), back.size());
        }
        for (auto gap = gaps_.rbegin(); gap != gaps_.rend(); ++gap)
            std::memmove(base + gap->at, base + gap->at + gap->room, gap->end - gap->at - gap->room);
        bytes_.resize(original_);
        std::memcpy(bytes_.data(), head_, std::min<std::size_t>(from_, sizeof head_));
    }

    std::string& bytes_;
    SourceEncoding source_;
    std::size_t badShare_;
    bool rule_;
    std::size_t original_;
    std::size_t from_;
    char head_[4] = {};
    std::vector<Mark> marks_;
    // Where the rest was moved up, by how much, and where the text then ended.
    struct Gap {
        std::size_t at;
        std::size_t room;
        std::size_t end;
    };
    std::vector<Gap> gaps_;
    std::vector<std::uint8_t> breaks_;  // BreakKind, four to a byte
    std::size_t breakCount_ = 0;
};

// Copies the ASCII bytes at r while eight come together.
// Under the loading rule, not past a CR, an LF or a NUL (nor any byte below 0x0E).
[[gnu::always_inline]] inline bool CopyAscii8(char* base, std::size_t& r, std::size_t& w, std::size_t limit, bool rule)
{
    if (r + 8 > limit) return false;
    std::uint64_t word;
    std::memcpy(&word, base + r, 8);
    if ((word & 0x8080808080808080ULL) != 0) return false;
    if (rule && ((word - 0x0E0E0E0E0E0E0E0EULL) & ~word & 0x8080808080808080ULL) != 0) return false;
    std::memcpy(base + w, &word, 8);
    r += 8;
    w += 8;
    return true;
}

// The fast steps work on copies of the positions and the count (a byte written through a
// char pointer could be any of them, so the originals would be stored again at every step),
// given back when they end.
struct LocalSteps {
    std::size_t& r0;
    std::size_t& w0;
    std::size_t& count0;
    std::size_t r = r0;
    std::size_t w = w0;
    std::size_t count = count0;
    ~LocalSteps()
    {
        r0 = r;
        w0 = w;
        count0 = count;
    }
};

[[gnu::always_inline]] inline void PutPair(char* at, unsigned short gbk)
{
    at[0] = static_cast<char>(gbk >> 8);
    at[1] = static_cast<char>(gbk & 0xFF);
}

}  // namespace

InPlaceOutcome ConvertCountingInPlace(std::string& bytes, std::size_t from, SourceEncoding source, std::size_t badShare,
                                      bool (*accept)(const Tally&), Tally* tally, bool loadingRule)
{
    const bool rule = loadingRule;
    Tally count;
    CountingPass pass(bytes, from, source, badShare, loadingRule);
    const auto& table = EncodeTable();
    const unsigned short* gbk = table.data();
    InPlaceOutcome outcome = InPlaceOutcome::Converted;
    switch (source) {
        case SourceEncoding::Utf8: {
            // The common characters: ASCII, and three bytes whose character GBK has in two;
            // four of those at once where they come together.
            const std::uint16_t* three = ThreeByteUtf8ToGbk().data();
            const auto fast = [three, rule](char* base, std::size_t& r0, std::size_t& w0, std::size_t limit,
                                            Tally& t0) {
                LocalSteps steps{r0, w0, t0.characters};
                std::size_t& r = steps.r;
                std::size_t& w = steps.w;
                std::size_t& characters = steps.count;
                const auto* p = reinterpret_cast<const unsigned char*>(base);
                while (r < limit) {
                    if constexpr (std::endian::native == std::endian::little) {
                        if (r + 12 <= limit) {
                            std::uint64_t a;
                            std::uint32_t b;
                            std::memcpy(&a, p + r, 8);
                            std::memcpy(&b, p + r + 8, 4);
                            if ((a & 0xC0F0C0C0F0C0C0F0ULL) == 0x80E08080E08080E0ULL &&
                                (b & 0xC0C0F0C0u) == 0x8080E080u) {
                                const auto code = [three](std::uint64_t x, std::uint64_t y, std::uint64_t z) {
                                    return std::uint64_t{three[(x & 0x0F) << 12 | (y & 0x3F) << 6 | (z & 0x3F)]};
                                };
                                const std::uint64_t g0 = code(a, a >> 8, a >> 16);
                                const std::uint64_t g1 = code(a >> 24, a >> 32, a >> 40);
                                const std::uint64_t g2 = code(a >> 48, a >> 56, b);
                                const std::uint64_t g3 = code(b >> 8, b >> 16, b >> 24);
                                if ((g0 != 0) & (g1 != 0) & (g2 != 0) & (g3 != 0)) {
                                    const std::uint64_t four = g0 | g1 << 16 | g2 << 32 | g3 << 48;
                                    std::memcpy(base + w, &four, 8);
                                    w += 8;
                                    r += 12;
                                    characters += 4;
                                    continue;
                                }
                            }
                        }
                    }
                    if (CopyAscii8(base, r, w, limit, rule)) continue;
                    const unsigned char b = p[r];
                    if (b < 0x80) {
                        if (rule && (b == '\r' || b == '\n' || b == 0)) return;
                        base[w++] = static_cast<char>(b);
                        ++r;
                        continue;
                    }
                    if (r + 3 > limit || (b & 0xF0) != 0xE0 || (p[r + 1] & 0xC0) != 0x80 || (p[r + 2] & 0xC0) != 0x80)
                        return;
                    const std::uint16_t g = three[(b & 0x0Fu) << 12 | (p[r + 1] & 0x3Fu) << 6 | (p[r + 2] & 0x3Fu)];
                    if (g == 0) return;
                    std::memcpy(base + w, &g, 2);
                    w += 2;
                    r += 3;
                    ++characters;
                }
            };
            outcome = pass.Run(
                fast, [](const char* p, std::size_t left) { return NextUtf8At(p, left); }, accept, count);
            break;
        }
        case SourceEncoding::Utf16Le:
        case SourceEncoding::Utf16Be: {
            const bool bigEndian = source == SourceEncoding::Utf16Be;
            const auto fast = [gbk, bigEndian, rule](char* base, std::size_t& r0, std::size_t& w0, std::size_t limit,
                                                     Tally& t0) {
                LocalSteps steps{r0, w0, t0.characters};
                std::size_t& r = steps.r;
                std::size_t& w = steps.w;
                const auto* p = reinterpret_cast<const unsigned char*>(base);
                while (r + 2 <= limit) {
                    const unsigned u = bigEndian ? (p[r] << 8 | p[r + 1]) : (p[r + 1] << 8 | p[r]);
                    if (u < 0x80) {
                        if (rule && (u == '\r' || u == '\n' || u == 0)) return;
                        base[w++] = static_cast<char>(u);
                    } else {
                        const unsigned short g = gbk[u];
                        if (g < 0x100 || (u >= 0xD800 && u <= 0xDFFF)) return;
                        PutPair(base + w, g);
                        w += 2;
                    }
                    r += 2;
                }
            };
            outcome = pass.Run(fast, Utf16Reader(bigEndian), accept, count);
            break;
        }
        case SourceEncoding::Big5: {
            const std::uint16_t* pairs = Big5ToGbkInMemoryOrder().data();
            const auto fast = [pairs, rule](char* base, std::size_t& r0, std::size_t& w0, std::size_t limit,
                                            Tally& t0) {
                LocalSteps steps{r0, w0, t0.characters};
                std::size_t& r = steps.r;
                std::size_t& w = steps.w;
                std::size_t& characters = steps.count;
                const auto* p = reinterpret_cast<const unsigned char*>(base);
                while (r < limit) {
                    if constexpr (std::endian::native == std::endian::little) {
                        // Four codes at once where four lead bytes come together.
                        std::uint64_t a;
                        if (r + 8 <= limit &&
                            (std::memcpy(&a, p + r, 8), (a & 0x0080008000800080ULL) == 0x0080008000800080ULL)) {
                            const auto code = [pairs](std::uint64_t x) {
                                return std::uint64_t{pairs[(x & 0xFF) << 8 | ((x >> 8) & 0xFF)]};
                            };
                            const std::uint64_t g0 = code(a);
                            const std::uint64_t g1 = code(a >> 16);
                            const std::uint64_t g2 = code(a >> 32);
                            const std::uint64_t g3 = code(a >> 48);
                            if ((g0 != 0) & (g1 != 0) & (g2 != 0) & (g3 != 0)) {
                                const std::uint64_t four = g0 | g1 << 16 | g2 << 32 | g3 << 48;
                                std::memcpy(base + w, &four, 8);
                                w += 8;
                                r += 8;
                                characters += 4;
                                continue;
                            }
                        }
                    }
                    if (CopyAscii8(base, r, w, limit, rule)) continue;
                    const unsigned char b = p[r];
                    if (b < 0x80) {
                        if (rule && (b == '\r' || b == '\n' || b == 0)) return;
                        base[w++] = static_cast<char>(b);
                        ++r;
                        continue;
                    }
                    if (r + 2 > limit) return;
                    const std::uint16_t g = pairs[b << 8 | p[r + 1]];
                    if (g == 0) return;
                    std::memcpy(base + w, &g, 2);
                    w += 2;
                    r += 2;
                    ++characters;
                }
            };
            outcome = pass.Run(fast, Big5Reader{Big5()}, accept, count);
            break;
        }
    }
    if (tally != nullptr) *tally = count;
    return outcome;
}

}  // namespace txt
