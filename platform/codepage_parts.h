// The pieces the code page's converters share (platform/codepage.cpp, unicode_bytes.cpp,
// big5.cpp) and the one-pass opening conversion (reader/one_pass_conversion.cpp): the kept
// byte sequences, one character's step of each reader, and the writers of GB18030.
// Not for other callers: codepage.h is the converters' interface.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/codepage.h"

namespace txt::codepage_parts {

inline constexpr char16_t kReplacement = 0xFFFD;
inline constexpr char16_t kEuro = 0x20AC;
// Linear index of the four-byte sequence 90 30 81 30, the first one beyond the BMP.
inline constexpr unsigned kFirstSupplementaryIndex = 189000;

// Bytes kept as they were (see codepage.h) are pseudo code points past U+10FFFF, so that the
// encoder writes them as the four-byte sequences after the last character's: one to three
// bytes each. Codes: [0, 256) one byte; [256, 65792) two bytes; [65792, 86272) three bytes
// F0-F4 80-BF 80-BF (the longest bad UTF-8 sequence).
inline constexpr char32_t kKeptBase = 0x110000;
inline constexpr char32_t kKeptTwo = 256;
inline constexpr char32_t kKeptThree = kKeptTwo + 65536;
inline constexpr char32_t kKeptCodes = kKeptThree + 5 * 64 * 64;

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

inline bool InRange(unsigned char b, unsigned char low, unsigned char high)
{
    return b >= low && b <= high;
}

// The character of the four-byte sequence at p (four bytes are there), or 0 when it is none;
// a kept byte sequence gives its pseudo code point (kKeptBase on).
char32_t FourByte(const unsigned char* p);

// Unicode (BMP) to GBK: 0 for unmapped, else the byte (<0x100) or lead*256+trail.
const std::array<unsigned short, 65536>& EncodeTable();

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

inline bool IsHighSurrogate(char32_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}
inline bool IsLowSurrogate(char32_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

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

inline auto Utf16Reader(bool bigEndian)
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
Decoded NextModelChar(const unsigned char* p, std::size_t left);

// A large text fills its buffer faster in large pages: a hundred megabytes of small pages cost
// tens of thousands of page faults, which are slow on virtual machines.
void AdviseLargePages(std::string& s);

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

const Big5Tables& Big5();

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

}  // namespace txt::codepage_parts
