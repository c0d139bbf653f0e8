#include "reader/sentences.h"

#include <algorithm>

#include "platform/codepage.h"
#include "reader/line_index.h"

namespace txt {

namespace {

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The character at i and the units it takes (an unpaired surrogate is a character of its own
// that nobody can say).
char32_t CharAt(std::u16string_view text, std::size_t i, std::size_t& units)
{
    const char16_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        units = 2;
        return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    }
    units = 1;
    return c;
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x3000 || c == 0x00A0 || c == 0xFEFF;
}

bool IsLineEnd(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

bool IsStop(char16_t c)
{
    return c == u'。' || c == u'！' || c == u'？' || c == u'…' || c == u'；' || c == u'!' || c == u'?' || c == u';' ||
           c == u'．';
}

// A full stop ends a sentence when it is no decimal point: followed by a blank, another stop
// or the text's end.
bool IsAsciiStop(std::u16string_view text, std::size_t i)
{
    if (text[i] != u'.') return false;
    if (i + 1 >= text.size()) return true;
    const char16_t next = text[i + 1];
    return IsBlank(next) || next == u'.' || IsStop(next);
}

// Closing quotes and brackets after a stop belong to its sentence.
bool IsCloser(char16_t c)
{
    return c == u'”' || c == u'’' || c == u'」' || c == u'』' || c == u'）' || c == u')' || c == u'】' || c == u'》' ||
           c == u'〕' || c == u'〉' || c == u'"' || c == u'\'';
}

bool IsComma(char16_t c)
{
    return c == u'，' || c == u',' || c == u'、' || c == u'：' || c == u':';
}

}  // namespace

bool IsSpeakable(char32_t c)
{
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
    if (c < 0xC0) return false;
    const struct {
        char32_t first, last;
    } ranges[] = {
        {0x00C0, 0x024F},    // Latin letters with marks
        {0x0370, 0x03FF},    // Greek
        {0x0400, 0x04FF},    // Cyrillic
        {0x3005, 0x3007},    // 々〆〇
        {0x3040, 0x30FF},    // kana
        {0x3100, 0x312F},    // bopomofo
        {0x3400, 0x4DBF},    // Han, extension A
        {0x4E00, 0x9FFF},    // Han
        {0xAC00, 0xD7AF},    // Hangul
        {0xF900, 0xFAFF},    // Han compatibility
        {0xFF10, 0xFF19},    // full-width digits
        {0xFF21, 0xFF3A},    // full-width capitals
        {0xFF41, 0xFF5A},    // full-width small letters
        {0x20000, 0x3134F},  // Han, extensions B to G
    };
    for (const auto& range : ranges)
        if (c >= range.first && c <= range.last) return true;
    return false;
}

SentenceCut NextSpokenSentence(std::u16string_view text, bool textEnds, const SentenceLimits& limits)
{
    const std::size_t n = text.size();
    std::size_t pos = 0;
    while (true) {
        std::size_t s = pos;
        // A line or paragraph separator where a sentence would begin is a line end to step past.
        while (s < n && (IsBlank(text[s]) || IsLineEnd(text[s]))) ++s;
        if (s == n) return {n, 0};

        bool speakable = false;
        std::size_t end = n;
        std::size_t i = s;
        while (i < n) {
            const char16_t c = text[i];
            if (IsLineEnd(c)) {
                end = i;
                break;
            }
            if (IsStop(c) || IsAsciiStop(text, i)) {
                std::size_t j = i + 1;
                while (j < n && (IsStop(text[j]) || text[j] == u'.' || IsCloser(text[j]))) ++j;
                if (j == n && !textEnds && s > 0) return {s, 0};  // more stops or closers may follow
                end = j;
                break;
            }
            if (i - s >= limits.commaCut && IsComma(c)) {
                end = i + 1;
                break;
            }
            if (i - s >= limits.hardCut) {
                end = i;
                break;
            }
            std::size_t units = 1;
            if (IsSpeakable(CharAt(text, i, units))) speakable = true;
            i += units;
        }
        if (i >= n && end == n && !textEnds && s > 0) return {s, 0};  // the sentence goes on past the window

        std::size_t last = end;
        while (last > s && IsBlank(text[last - 1])) --last;
        if (speakable) return {s, last - s};
        pos = std::max(end, s + 1);  // nothing to say in it: passed over, always onwards
    }
}

SentenceCut NextSentenceFrom(std::size_t from, std::size_t length, const TextFetch& fetch, const SentenceLimits& limits)
{
    // A window longer than the longest sentence always gives one, or a place to go on from.
    const std::size_t window = std::max(kSentenceWindow, limits.hardCut + 1);
    std::size_t pos = std::min(from, length);
    while (pos < length) {
        const std::u16string text = fetch(pos, std::min(pos + window, length));
        if (text.empty()) break;
        const SentenceCut cut = NextSpokenSentence(text, pos + text.size() >= length, limits);
        if (cut.length > 0) return {pos + cut.start, cut.length};
        if (cut.start == 0) break;
        pos += cut.start;
    }
    return {length, 0};
}

std::u16string TextAsViewed(std::string_view gbk)
{
    LineIndex index;
    index.Build(gbk);
    std::u16string text;
    text.reserve(static_cast<std::size_t>(index.Units()));
    for (int p = 0; p < index.Count(); ++p) {
        const auto start = static_cast<std::size_t>(index.ByteStart(p));
        const auto end = static_cast<std::size_t>(index.ContentEnd(p));
        text += GbkToUtf16(gbk.substr(start, end - start));
        if (index.EndsWithBreak(p)) text += u'\n';
    }
    for (char16_t& c : text) {
        if (c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1)
            c = u'\n';
        else if (c == 0xA0)
            c = u' ';
    }
    return text;
}

std::u16string SpokenText(std::u16string_view sentence)
{
    std::u16string spoken;
    spoken.reserve(sentence.size());
    for (std::size_t i = 0; i < sentence.size(); ++i) {
        const char16_t c = sentence[i];
        if (IsHighSurrogate(c) && i + 1 < sentence.size() && IsLowSurrogate(sentence[i + 1])) {
            spoken += c;
            spoken += sentence[++i];
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            continue;
        } else if (c == 0xFFFD || IsLineEnd(c)) {
            spoken += u' ';
        } else {
            spoken += c;
        }
    }
    return spoken;
}

}  // namespace txt
