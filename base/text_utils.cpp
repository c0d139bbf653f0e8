#include "base/text_utils.h"

#include <cstring>
#include <vector>

namespace txt {
namespace {

std::string_view CutAtNul(std::string_view s)
{
    if (s.empty()) return s;
    const void* nul = std::memchr(s.data(), 0, s.size());
    return nul ? s.substr(0, static_cast<const char*>(nul) - s.data()) : s;
}

unsigned char At(std::string_view s, std::size_t zeroBased)
{
    return static_cast<unsigned char>(s[zeroBased]);
}

// Length in bytes of the character that starts at zero-based offset i.
std::size_t CharLength(std::string_view s, std::size_t i)
{
    return (IsLeadByte(At(s, i)) && i + 1 < s.size()) ? 2 : 1;
}

// On Windows "\\" separates folders and ":" follows a drive letter; elsewhere both are ordinary
// characters of a file name ("三国:上.txt", "Live: Tokyo.mp3") and only "/" separates.
bool IsSeparator(unsigned char c)
{
#ifdef _WIN32
    return c == '\\' || c == ':' || c == '/';
#else
    return c == '/';
#endif
}

// Zero-based offset just behind the last separator that begins a character, or npos.
std::size_t LastSeparator(std::string_view path)
{
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); i += CharLength(path, i)) {
        if (IsSeparator(At(path, i))) last = i;
    }
    return last;
}

}  // namespace

bool IsTrailPosition(std::string_view text, std::size_t i)
{
    if (i <= 1 || i > text.size() + 1) return false;
    std::size_t run = 0;
    for (std::size_t k = i - 1; k >= 1 && IsLeadByte(At(text, k - 1)); --k) ++run;
    return run % 2 == 1;
}

namespace {
// True when all eight bytes of w lie in the lead range 0x81 to 0xFE.
bool AllLeadBytes(std::uint64_t w)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const auto hasZero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
    return (w & kHighs) == kHighs && !hasZero(w ^ kHighs) && !hasZero(~w);
}
}  // namespace

std::size_t CharacterStartAfter(std::string_view text, std::size_t knownStart, std::size_t pos)
{
    // Count the lead-range bytes right before pos, back to the first byte outside that range
    // or to a position known to start a character: pos starts a character when they are even.
    // Eight bytes at a time while they all lie in the range; only the parity matters.
    std::size_t run = 0;
    std::size_t k = pos;
    while (k >= knownStart + 8) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + k - 8, 8);
        if (!AllLeadBytes(w)) break;
        k -= 8;
    }
    while (k > knownStart && IsLeadByte(At(text, k - 1))) {
        --k;
        ++run;
    }
    return run % 2 == 0 ? pos : pos + 1;
}

namespace {
std::size_t FindBytes(std::string_view text, std::string_view needle, std::size_t from)
{
#if defined(__GLIBC__)
    const void* hit = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
#else
    return text.find(needle, from);
#endif
}
}  // namespace

std::size_t FindSubstring(std::string_view text, std::string_view needle)
{
    text = CutAtNul(text);
    needle = CutAtNul(needle);
    if (text.empty() || needle.empty()) return 0;
    // `known` is a position known to start a character; the trail test of each candidate
    // looks back no further than it, so the whole search stays linear in the text.
    std::size_t known = 0;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t hit = FindBytes(text, needle, from);
        if (hit == std::string_view::npos) return 0;
        known = CharacterStartAfter(text, known, hit);
        if (known == hit) return hit + 1;
        from = hit + 1;
    }
    return 0;
}

Text ExtractBetween(std::string_view data, std::string_view startMarker, std::string_view endMarker)
{
    const std::size_t p = FindSubstring(data, startMarker);
    std::size_t s = p + startMarker.size();
    if (s < 1) s = 1;
    if (s > data.size()) return {};
    const std::string_view rest = data.substr(s - 1);
    const std::size_t q = FindSubstring(rest, endMarker);
    if (q <= 1) return {};
    return Text(rest.substr(0, q - 1));
}

Text LeftChars(std::string_view text, int n)
{
    if (n <= 0) return {};
    std::size_t i = 0;
    for (int count = 0; count < n && i < text.size(); ++count) i += CharLength(text, i);
    return Text(text.substr(0, i));
}

Text RightChars(std::string_view text, int n)
{
    if (n <= 0) return {};
    const auto count = static_cast<std::size_t>(n);
    if (text.size() <= count) return Text(text);
    // The last n characters span at most 2n bytes. Find a character start at or before that
    // point by the parity of the lead-byte run in front of it, then walk forward to the end.
    std::size_t from = text.size() > 2 * count ? text.size() - 2 * count : 0;
    if (IsTrailPosition(text, from + 1)) --from;
    std::vector<std::size_t> starts;
    starts.reserve(2 * count + 1);
    for (std::size_t i = from; i < text.size(); i += CharLength(text, i)) starts.push_back(i);
    if (starts.size() <= count) return Text(text.substr(from));
    return Text(text.substr(starts[starts.size() - count]));
}

Text TrimBlanks(std::string_view text)
{
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && At(text, b) <= 0x20) ++b;
    while (e > b && At(text, e - 1) <= 0x20) --e;
    return Text(text.substr(b, e - b));
}

namespace {
Text UpperAscii(std::string_view s)
{
    Text u(s);
    for (char& c : u) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return u;
}
}  // namespace

Text ReplaceAllIgnoreCase(std::string_view text, std::string_view pattern, std::string_view replacement)
{
    if (pattern.empty()) return Text(text);
    const Text upperText = UpperAscii(text);
    const Text upperPattern = UpperAscii(pattern);
    Text result;
    std::string_view rest = text;
    std::string_view u = upperText;
    while (true) {
        const std::size_t i = FindSubstring(u, upperPattern);
        if (i == 0) {
            result.append(rest);
            return result;
        }
        result.append(rest.substr(0, i - 1));
        result.append(replacement);
        const std::size_t next = i - 1 + pattern.size();
        rest = next < rest.size() ? rest.substr(next) : std::string_view{};
        u = next < u.size() ? u.substr(next) : std::string_view{};
    }
}

std::int32_t ParseInteger(std::string_view text)
{
    const auto fail = [&]() -> Error { return Error("'" + Text(text) + "' is not a valid integer value"); };
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= text.size()) throw fail();
    if (hex) {
        std::uint64_t v = 0;
        int significant = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                throw fail();
            if (v != 0 || d != 0) ++significant;
            if (significant > 8) throw fail();
            v = v * 16 + static_cast<std::uint64_t>(d);
        }
        auto bits = static_cast<std::uint32_t>(v);
        if (negative) bits = 0u - bits;
        return static_cast<std::int32_t>(bits);
    }
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') throw fail();
        v = v * 10 + (c - '0');
        if (v > 2147483648LL) throw fail();
    }
    if (negative) v = -v;
    if (v > 2147483647LL) throw fail();
    return static_cast<std::int32_t>(v);
}

Text IntegerToText(std::int32_t n)
{
    return std::to_string(n);
}

Text FileName(std::string_view path)
{
    const std::size_t sep = LastSeparator(path);
    return Text(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

Text FileBaseName(std::string_view path)
{
    const Text name = FileName(path);
    std::size_t dot = std::string_view::npos;
    for (std::size_t i = 0; i < name.size(); i += CharLength(name, i)) {
        if (name[i] == '.') dot = i;
    }
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

Text FolderWithSeparator(std::string_view path)
{
    const std::size_t sep = LastSeparator(path);
    return sep == std::string_view::npos ? Text() : Text(path.substr(0, sep + 1));
}

Text FolderWithoutSeparator(std::string_view path)
{
    const std::size_t sep = LastSeparator(path);
    if (sep == std::string_view::npos) return {};
    // Only a folder separator goes; the ":" after a drive letter stays.
    if (path[sep] == ':') return Text(path.substr(0, sep + 1));
    // A separator right before the last one (C:\ or a POSIX root) keeps the last one.
    if (sep == 0) return Text(path.substr(0, 1));
    const std::string_view before = path.substr(0, sep);
    const std::size_t prev = LastSeparator(before);
    if (prev != std::string_view::npos && prev == sep - 1) return Text(path.substr(0, sep + 1));
    return Text(before);
}

}  // namespace txt
