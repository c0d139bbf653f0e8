// UTF-8 and UTF-16 to and from the text model, and to and from UTF-16 text.
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform/codepage.h"
#include "platform/codepage_parts.h"

namespace txt {
namespace codepage_parts {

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

}  // namespace codepage_parts

namespace {
using namespace codepage_parts;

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

}  // namespace txt
