#include "platform/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "reader/text_utils.h"

namespace txt {
namespace {

#include "platform/cp936_table.inc"

constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kEuro = 0x20AC;
// Linear index of the four-byte sequence 90 30 81 30, the first one beyond the BMP.
constexpr unsigned kFirstSupplementaryIndex = 189000;

char16_t DoubleByte(unsigned char lead, unsigned char trail)
{
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE) return 0;
    return kCp936DoubleByte[(lead - 0x81) * 191 + (trail - 0x40)];
}

bool InRange(unsigned char b, unsigned char low, unsigned char high)
{
    return b >= low && b <= high;
}

// The character of the four-byte sequence at p (four bytes are there), or 0 when it is none.
char32_t FourByte(const unsigned char* p)
{
    if (!InRange(p[0], 0x81, 0xFE) || !InRange(p[1], 0x30, 0x39) || !InRange(p[2], 0x81, 0xFE) ||
        !InRange(p[3], 0x30, 0x39))
        return 0;
    const unsigned index = (((p[0] - 0x81u) * 10 + (p[1] - 0x30u)) * 126 + (p[2] - 0x81u)) * 10 + (p[3] - 0x30u);
    if (index >= kFirstSupplementaryIndex) {
        const unsigned offset = index - kFirstSupplementaryIndex;
        return offset <= 0xFFFFF ? 0x10000 + offset : 0;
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

}  // namespace

std::u16string GbkToUtf16(std::string_view gbk)
{
    // Every byte gives at most one code unit (four bytes at most two): written in place.
    std::u16string out(gbk.size(), u'\0');
    char16_t* w = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
    const std::size_t n = gbk.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            *w++ = b;
            ++i;
        } else if (b == 0x80) {
            *w++ = kEuro;
            ++i;
        } else if (b == 0xFF || i + 1 >= n) {
            *w++ = kReplacement;
            ++i;
        } else if (InRange(p[i + 1], 0x30, 0x39)) {
            const char32_t cp = i + 3 < n ? FourByte(p + i) : 0;
            if (cp >= 0x10000) {
                *w++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                *w++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
                i += 4;
            } else if (cp != 0) {
                *w++ = static_cast<char16_t>(cp);
                i += 4;
            } else {
                *w++ = kReplacement;  // the digit is read again
                ++i;
            }
        } else {
            const char16_t u = DoubleByte(b, p[i + 1]);
            if (u != 0) {
                *w++ = u;
                i += 2;
            } else {
                // A second byte that is ASCII (a line break, say) is read again; any other
                // belongs to the bad pair.
                *w++ = kReplacement;
                i += p[i + 1] < 0x80 ? 1 : 2;
            }
        }
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    return out;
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
                units += cp >= 0x10000 ? 2 : 1;
                if (cp == 0xA0 || cp == 0x2028 || cp == 0x2029 || cp == 0xFDD0 || cp == 0xFDD1 || cp == kReplacement)
                    clean = false;
                i += 4;
            } else {
                ++units;
                clean = false;
                ++i;
            }
        } else if (DoubleByte(b, p[i + 1]) != 0) {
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
        paragraph.next = i + 1 < n && p[i + 1] == '\n' ? i + 2 : i + 1;
        if (paragraph.next == i + 1) paragraph.clean = false;  // a lone CR comes back as an LF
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

struct Decoded {
    char32_t cp;
    std::size_t length;
};

inline Decoded NextUtf8At(const char* p, std::size_t left)
{
    const auto b = static_cast<unsigned char>(p[0]);
    if (b >= 0xE0 && b <= 0xEF && left >= 3) {  // the common case of Chinese text, in short
        const auto c1 = static_cast<unsigned char>(p[1]);
        const auto c2 = static_cast<unsigned char>(p[2]);
        if ((c1 & 0xC0) == 0x80 && (c2 & 0xC0) == 0x80) {
            const char32_t cp = (b & 0x0Fu) << 12 | (c1 & 0x3Fu) << 6 | (c2 & 0x3Fu);
            if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) return {cp, 3};
        }
    }
    const Utf8Char c = NextUtf8(std::string_view(p, left), 0);
    return c.length == 0 ? Decoded{kReplacement, 1} : Decoded{c.cp, c.length};
}

// Converts bytes[from, end) to GB18030 in the same buffer, from its start. The GB18030 bytes of
// a character are as a rule no more than its bytes in the source; where one would overtake
// what is still to be read, the rest is converted from a copy.
template <class Next>
void ToGb18030InPlace(std::string& bytes, std::size_t from, Next next, bool ascii8)
{
    const auto& table = EncodeTable();
    char* const base = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t r = from;
    std::size_t w = 0;
    char out[4];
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
        const std::size_t length = static_cast<std::size_t>(PutGb18030(out, c.cp, table) - out);
        if (w + length > r + c.length) {
            std::string rest(base + r, n - r);
            bytes.resize(w);
            bytes.reserve(w + rest.size() * 2);
            for (std::size_t k = 0; k < rest.size();) {
                const Decoded d = next(rest.data() + k, rest.size() - k);
                bytes.append(out, static_cast<std::size_t>(PutGb18030(out, d.cp, table) - out));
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
        if (left < 2) return {kReplacement, left};  // half a unit at the end
        const char32_t first = unit(0);
        if (IsHighSurrogate(first) && left >= 4 && IsLowSurrogate(unit(1)))
            return {0x10000 + ((first - 0xD800) << 10) + (unit(1) - 0xDC00), 4};
        if (first >= 0xD800 && first <= 0xDFFF) return {kReplacement, 2};
        return {first, 2};
    };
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

std::string Utf8ToGbk(std::string_view utf8)
{
    return Utf16ToGbk(Utf8ToUtf16(utf8));
}
std::string GbkToUtf8(std::string_view gbk)
{
    return Utf16ToUtf8(GbkToUtf16(gbk));
}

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
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            *w++ = static_cast<char>(b);
            ++i;
            continue;
        }
        // The common case, a double-byte character of three UTF-8 bytes, written at once.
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
            if (cp != 0) {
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
// One conversion descriptor of the system's converter, closed when it goes.
class Iconv {
public:
    Iconv(const char* to, const char* from)
    {
        cd_ = iconv_open(to, from);
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw Error(std::string("No converter from ") + from + " to " + to + ".");
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts as much as it can; returns false at a sequence it cannot convert (errno says
    // which: EILSEQ for a bad or unconvertible one, EINVAL for one cut off by the end).
    bool Convert(const char*& in, std::size_t& inLeft, std::string& out)
    {
        while (inLeft > 0) {
            char buffer[16384];
            char* w = buffer;
            std::size_t room = sizeof buffer;
            char* source = const_cast<char*>(in);
            const std::size_t rc = iconv(cd_, &source, &inLeft, &w, &room);
            const int error = errno;
            in = source;
            out.append(buffer, static_cast<std::size_t>(w - buffer));
            if (rc == static_cast<std::size_t>(-1) && error != E2BIG) {
                errno = error;
                return false;
            }
        }
        return true;
    }

private:
    iconv_t cd_;
};

// Windows' Big5 where the system has it, plain Big5 where not.
const char* Big5Name()
{
    static const char* const name = [] {
        const iconv_t cd = iconv_open("UTF-16LE", "CP950");
        if (cd == reinterpret_cast<iconv_t>(-1)) return "BIG5";
        iconv_close(cd);
        return "CP950";
    }();
    return name;
}

std::u16string FromUtf16LeBytes(const std::string& bytes)
{
    std::u16string out(bytes.size() / 2, u'\0');
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                       static_cast<unsigned char>(bytes[2 * k + 1]) << 8);
    return out;
}

// Big5 bytes to UTF-16LE bytes; counts the sequences that are no character, and tells whether
// the last one is only cut off by the end.
std::string Big5ToUtf16Le(std::string_view big5, std::size_t* bad, bool* cutAtEnd)
{
    Iconv converter("UTF-16LE", Big5Name());
    std::string out;
    out.reserve(big5.size() * 2);
    const char* in = big5.data();
    std::size_t left = big5.size();
    while (!converter.Convert(in, left, out)) {
        ++*bad;
        if (errno == EINVAL) *cutAtEnd = true;
        out.append("\xFD\xFF", 2);
        // As in the code page: a lead byte takes a second byte along unless that one is ASCII.
        const auto lead = static_cast<unsigned char>(in[0]);
        const std::size_t skip = (lead >= 0x81 && left > 1 && static_cast<unsigned char>(in[1]) >= 0x80) ? 2 : 1;
        in += skip;
        left -= skip;
    }
    return out;
}
}  // namespace

std::u16string Big5ToUtf16(std::string_view big5)
{
    std::size_t bad = 0;
    bool cut = false;
    return FromUtf16LeBytes(Big5ToUtf16Le(big5, &bad, &cut));
}

bool IsValidBig5(std::string_view bytes, bool allowCutEnd)
{
    std::size_t bad = 0;
    bool cut = false;
    Big5ToUtf16Le(bytes, &bad, &cut);
    return bad == 0 || (allowCutEnd && bad == 1 && cut);
}

std::string Utf16ToBig5(std::u16string_view text)
{
    Iconv converter(Big5Name(), "UTF-16LE");
    const std::string units = Utf16ToUtf16Bytes(text, false);
    std::string out;
    out.reserve(text.size() * 2);
    const char* in = units.data();
    std::size_t left = units.size();
    while (!converter.Convert(in, left, out)) {
        out.push_back('?');
        const auto first =
            static_cast<char16_t>(static_cast<unsigned char>(in[0]) | static_cast<unsigned char>(in[1]) << 8);
        const std::size_t skip = IsHighSurrogate(first) && left >= 4 ? 4 : 2;
        in += std::min(skip, left);
        left -= std::min(skip, left);
    }
    return out;
}

}  // namespace txt
