#include "reader/line_breaks.h"

#include <algorithm>
#include <cstring>

namespace txt {

namespace {
// The last LF in data[0, size), or nullptr.
const char* LastLf(const char* data, std::size_t size)
{
#if defined(__GLIBC__)
    return static_cast<const char*>(memrchr(data, '\n', size));
#else
    while (size > 0)
        if (data[--size] == '\n') return data + size;
    return nullptr;
#endif
}
}  // namespace

void DropCrBeforeLf(std::u16string& text)
{
    char16_t* const data = text.data();
    const std::size_t n = text.size();
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (data[i] == u'\r' && i + 1 < n && data[i + 1] == u'\n') continue;
        if (data[i] == u'\r' && i + 2 < n && data[i + 1] == u'\r' && data[i + 2] == u'\n') continue;
        data[out++] = data[i];
    }
    text.resize(out);
}

std::string_view CrLfLineBreaks(std::string_view text, std::string& buffer)
{
    // As a rule every line break is a CR LF: as many CRs as LFs, each LF behind a CR.
    const char* const data = text.data();
    const std::size_t n = text.size();
    bool regular = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')) ==
                   static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    for (const char* lf = regular && n > 0 ? static_cast<const char*>(std::memchr(data, '\n', n)) : nullptr; lf;
         lf = static_cast<const char*>(std::memchr(lf + 1, '\n', static_cast<std::size_t>(data + n - lf - 1)))) {
        if (lf == data || lf[-1] != '\r') {
            regular = false;
            break;
        }
    }
    if (regular) return text;
    buffer.clear();
    buffer.reserve(n + n / 16);
    for (std::size_t i = 0; i < n;) {
        const char c = data[i];
        if (c != '\r' && c != '\n') {
            buffer.push_back(c);
            ++i;
            continue;
        }
        if (c == '\r' && i + 1 < n && data[i + 1] == '\n')
            i += 2;
        else if (c == '\r' && i + 2 < n && data[i + 1] == '\r' && data[i + 2] == '\n')
            i += 3;
        else
            ++i;
        buffer += "\r\n";
    }
    return buffer;
}

void LfToCrLf(std::string& gbk)
{
    const std::size_t n = gbk.size();
    const std::size_t lines = static_cast<std::size_t>(std::count(gbk.begin(), gbk.end(), '\n'));
    if (lines == 0) return;
    gbk.resize(n + lines);
    char* const data = gbk.data();
    // From the back: each piece moves right by the CRs still to come in front of it.
    std::size_t sourceEnd = n;
    std::size_t targetEnd = n + lines;
    while (sourceEnd > 0) {
        const char* lf = LastLf(data, sourceEnd);
        const std::size_t at = lf ? static_cast<std::size_t>(lf - data) : 0;
        const std::size_t from = lf ? at : 0;
        const std::size_t length = sourceEnd - from;
        targetEnd -= length;
        std::memmove(data + targetEnd, data + from, length);
        if (!lf) break;
        data[--targetEnd] = '\r';
        sourceEnd = at;
    }
}

void LfToCrLf(std::u16string& text)
{
    const std::size_t n = text.size();
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n'));
    if (lines == 0) return;
    text.resize(n + lines);
    char16_t* const data = text.data();
    // From the back, so every character moves once.
    std::size_t target = n + lines;
    for (std::size_t i = n; i-- > 0;) {
        data[--target] = data[i];
        if (data[i] == u'\n') data[--target] = u'\r';
    }
}

}  // namespace txt
