#include "cleaning/rejoin.h"

#include <algorithm>
#include <map>

namespace txt {

namespace {

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == 0x3000 || c == 0xA0 || c == u'\r';
}

bool IsWide(char16_t c)
{
    // CJK, full-width forms, CJK punctuation, general punctuation used in Chinese text (“” …—).
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0xD800 && c <= 0xDBFF) || c == 0x2018 || c == 0x2019 || c == 0x201C ||
           c == 0x201D || c == 0x2026 || c == 0x2014 || c == 0x2015;
}

std::u16string_view TrimEnd(std::u16string_view s)
{
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::u16string_view TrimStart(std::u16string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

bool IsBlankLine(std::u16string_view s)
{
    return TrimEnd(s).empty();
}

// An indent: a full-width blank, a tab, or two blanks at the start.
bool Indented(std::u16string_view s)
{
    if (s.empty()) return false;
    if (s[0] == 0x3000 || s[0] == u'\t') return true;
    return s.size() >= 2 && IsBlank(s[0]) && IsBlank(s[1]);
}

bool EndsSentence(std::u16string_view s)
{
    s = TrimEnd(s);
    if (s.empty()) return false;
    static constexpr std::u16string_view kEnds = u"。！？!?…”」』\"）)】～~：:；";
    return kEnds.find(s.back()) != std::u16string_view::npos;
}

bool StartsDialogue(std::u16string_view s)
{
    s = TrimStart(s);
    if (s.empty()) return false;
    static constexpr std::u16string_view kOpeners = u"“「『\"【";
    return kOpeners.find(s.front()) != std::u16string_view::npos || s.substr(0, 2) == u"——";
}

bool IsNumeral(char16_t c)
{
    static constexpr std::u16string_view kNumerals =
        u"0123456789０１２３４５６７８９〇零一二两三四五六七八九十百千万壹贰叁肆伍陆柒捌玖拾佰仟";
    return kNumerals.find(c) != std::u16string_view::npos;
}

bool IsLatin(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

}  // namespace

int LineColumns(std::u16string_view line)
{
    int columns = 0;
    for (const char16_t c : TrimEnd(line)) {
        if (c >= 0xDC00 && c <= 0xDFFF) continue;  // the second half of a pair counted with the first
        columns += IsWide(c) ? 2 : 1;
    }
    return columns;
}

bool LooksLikeHeading(std::u16string_view line)
{
    const std::u16string_view s = TrimStart(TrimEnd(line));
    if (s.empty() || LineColumns(s) > 60) return false;
    for (const std::u16string_view word :
         {u"序章", u"楔子", u"引子", u"序言", u"前言", u"尾声", u"后记", u"终章", u"番外", u"正文"})
        if (s.substr(0, word.size()) == word && (s.size() == word.size() || !EndsSentence(s))) return true;
    if (s[0] == u'第') {
        std::size_t k = 1;
        while (k < s.size() && k < 12 && IsNumeral(s[k])) ++k;
        static constexpr std::u16string_view kWords = u"章回节卷集部篇话";
        return k > 1 && k < s.size() && kWords.find(s[k]) != std::u16string_view::npos;
    }
    if (s.substr(0, 7) == u"Chapter" || s.substr(0, 7) == u"CHAPTER") return true;
    return false;
}

int UsualLineWidth(const std::vector<std::u16string_view>& lines)
{
    std::map<int, int> widths;
    int nonBlank = 0;
    for (const std::u16string_view line : lines) {
        const int columns = LineColumns(line);
        if (columns == 0) continue;
        ++nonBlank;
        ++widths[columns];
    }
    int best = 0, bestCount = 0;
    for (const auto& [width, count] : widths)
        if (count > bestCount || (count == bestCount && width > best)) best = width, bestCount = count;
    if (best < 16) return 0;  // short lines (verse, lists) are no width to join at
    int near = 0;
    for (int w = best - 2; w <= best + 2; ++w)
        if (const auto it = widths.find(w); it != widths.end()) near += it->second;
    if (near < 20 || near * 5 < nonBlank) return 0;
    return best;
}

std::vector<bool> SoftBreaks(const std::vector<std::u16string_view>& lines, int width)
{
    std::vector<bool> soft(lines.empty() ? 0 : lines.size() - 1, false);
    if (width <= 0) return soft;
    // About as wide as the width: what a fixed-width break leaves, a character or two short
    // where the next one did not fit or may not start a line.
    const int full = width - std::max(4, width / 10);
    // A book whose paragraphs start with an indent: a line starting with dialogue but no indent
    // is then a line of the paragraph before (the quotation mark did not fit at the end). What
    // starts a paragraph is seen after a short line, or after a blank line where the book puts
    // blank lines between its paragraphs (and not a page marker of a PDF here and there).
    int afterShort = 0, afterShortIndented = 0, afterBlank = 0, afterBlankIndented = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (IsBlankLine(lines[i]) || LooksLikeHeading(lines[i])) continue;
        if (IsBlankLine(lines[i - 1])) {
            ++afterBlank;
            afterBlankIndented += Indented(lines[i]);
        } else if (LineColumns(lines[i - 1]) < full) {
            ++afterShort;
            afterShortIndented += Indented(lines[i]);
        }
    }
    const auto mostly = [](int indented, int all) { return all >= 5 && indented * 10 >= all * 7; };
    const bool indents = mostly(afterShortIndented, afterShort) || mostly(afterBlankIndented, afterBlank);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::u16string_view line = lines[i], next = lines[i + 1];
        if (IsBlankLine(line) || IsBlankLine(next)) continue;
        if (LineColumns(line) < full) continue;
        if (LooksLikeHeading(line) || LooksLikeHeading(next)) continue;
        if (EndsSentence(line) && (Indented(next) || (!indents && StartsDialogue(next)))) continue;
        soft[i] = true;
    }
    return soft;
}

std::u16string Rejoin(std::u16string_view text, PositionMap* map, int width)
{
    std::vector<std::u16string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (width == 0) width = UsualLineWidth(lines);
    const std::vector<bool> soft = SoftBreaks(lines, width);
    std::u16string out;
    out.reserve(text.size());
    std::size_t at = 0;  // where lines[i] starts in `text`
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::u16string_view line = lines[i];
        const bool joinedBefore = i > 0 && soft[i - 1];
        std::size_t from = at;
        if (joinedBefore) {
            const std::size_t lead = line.size() - TrimStart(line).size();
            from += lead;
            line.remove_prefix(lead);
        }
        if (i + 1 < lines.size() && soft[i]) {
            const std::u16string_view kept = TrimEnd(line);
            out.append(kept);
            const std::size_t gapFrom = from + kept.size();
            const std::u16string_view nextText = TrimStart(lines[i + 1]);
            const std::size_t gapTo = at + lines[i].size() + 1 + (lines[i + 1].size() - nextText.size());
            const bool space = !kept.empty() && !nextText.empty() && IsLatin(kept.back()) && IsLatin(nextText.front());
            const std::size_t shownFrom = out.size();
            if (space) out += u' ';
            if (map)
                map->AddStretch(static_cast<int>(gapFrom), static_cast<int>(gapTo - gapFrom),
                                static_cast<int>(shownFrom), space ? 1 : 0);
        } else {
            out.append(line);
            if (i + 1 < lines.size()) out += u'\n';
        }
        at += lines[i].size() + 1;
    }
    return out;
}

}  // namespace txt
