// 每章只列一次: each chapter once in the list, and the chapter numbers that tell two headings
// of one chapter.
#include <map>

#include "platform/codepage.h"
#include "reader/chapter_rules.h"
#include "reader/chapter_rules_parts.h"

namespace txt {

namespace chapter_rules_parts {

bool HasTextBetween(std::string_view book, std::size_t from, std::size_t to)
{
    std::size_t w = 0;
    for (std::size_t i = from; i < to;) {
        if (book[i] == '\n')
            ++i;
        else if (IsBlankAt(book, i, w))
            i += w;
        else
            return true;
    }
    return false;
}

std::vector<bool> ChaptersWithText(std::string_view book, const std::vector<HeadingEntry>& entries)
{
    std::vector<bool> text(entries.size());
    for (std::size_t j = 0; j < entries.size(); ++j) {
        const std::size_t to = j + 1 < entries.size() ? entries[j + 1].begin : book.size();
        text[j] = HasTextBetween(book, std::min(entries[j].lineEnd, to), to);
    }
    return text;
}

}  // namespace chapter_rules_parts

namespace {
using namespace chapter_rules_parts;

std::u32string ToUtf32(std::string_view gbk)
{
    const std::u16string u = GbkToUtf16(gbk);
    std::u32string out;
    for (std::size_t i = 0; i < u.size(); ++i) {
        if (u[i] >= 0xD800 && u[i] < 0xDC00 && i + 1 < u.size()) {
            out.push_back(0x10000 + ((char32_t(u[i]) - 0xD800) << 10) + (char32_t(u[i + 1]) - 0xDC00));
            ++i;
        } else {
            out.push_back(u[i]);
        }
    }
    return out;
}

bool IsNumeralCharacter(char32_t c)
{
    static const std::u32string kChinese = U"〇零一二两三四五六七八九十百千万壹贰叁肆伍陆柒捌玖拾佰仟";
    return (c >= U'0' && c <= U'9') || (c >= 0xFF10 && c <= 0xFF19) || kChinese.find(c) != std::u32string::npos;
}

bool IsBlankCharacter(char32_t c)
{
    return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n' || c == 0x3000 || c == 0xA0;
}

// What makes two headings the same chapter: the number and heading word (第001回 and 第一回
// alike), or else the title without its blanks.
std::u32string HeadingKey(std::string_view gbk)
{
    const std::u32string title = ToUtf32(gbk);
    std::size_t start = std::u32string::npos;
    const std::size_t di = title.find(U'第');
    if (di != std::u32string::npos) {
        std::size_t i = di + 1;
        while (i < title.size() && IsBlankCharacter(title[i])) ++i;
        if (i < title.size() && IsNumeralCharacter(title[i])) start = i;
    }
    if (start == std::u32string::npos) {
        std::size_t i = 0;
        while (i < title.size() && !IsNumeralCharacter(title[i]) && i < 4) ++i;
        if (i < title.size() && IsNumeralCharacter(title[i])) start = i;
    }
    if (start != std::u32string::npos) {
        std::size_t end = start;
        while (end < title.size() && IsNumeralCharacter(title[end])) ++end;
        const long long number = ParseChapterNumber(std::u32string_view(title).substr(start, end - start));
        while (end < title.size() && IsBlankCharacter(title[end])) ++end;
        if (number >= 0) {
            std::u32string key = U"#" + ToUtf32(IntegerToText(static_cast<std::int32_t>(number % 1000000000)));
            if (end < title.size() && std::u32string_view(U"章回节集卷部篇话").find(title[end]) != std::u32string::npos)
                key.push_back(title[end]);
            return key;
        }
    }
    std::u32string key;
    for (char32_t c : title)
        if (!IsBlankCharacter(c)) key.push_back(c);
    return key;
}

}  // namespace

namespace chapter_rules_parts {

std::u32string ChapterKey(std::string_view gbk)
{
    return HeadingKey(gbk);
}

long long HeadingNumber(std::string_view gbk)
{
    const std::u32string title = ToUtf32(gbk.substr(0, 64));
    std::size_t i = 0;
    while (i < title.size() && i < 4 && !IsNumeralCharacter(title[i])) ++i;
    if (i >= title.size() || !IsNumeralCharacter(title[i])) return -1;
    std::size_t end = i;
    while (end < title.size() && IsNumeralCharacter(title[end])) ++end;
    return ParseChapterNumber(std::u32string_view(title).substr(i, end - i));
}

}  // namespace chapter_rules_parts

long long ParseChapterNumber(std::u32string_view numeral)
{
    if (numeral.empty()) return -1;
    static const std::u32string kDigits[] = {U"〇零", U"一壹", U"二两贰", U"三叁", U"四肆",
                                             U"五伍", U"六陆", U"七柒",   U"八捌", U"九玖"};
    const auto digit = [](char32_t c) -> int {
        if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
        if (c >= 0xFF10 && c <= 0xFF19) return static_cast<int>(c - 0xFF10);
        for (int d = 0; d < 10; ++d)
            if (kDigits[d].find(c) != std::u32string::npos) return d;
        return -1;
    };
    const auto unit = [](char32_t c) -> long long {
        switch (c) {
            case U'十':
            case U'拾':
                return 10;
            case U'百':
            case U'佰':
                return 100;
            case U'千':
            case U'仟':
                return 1000;
            case U'万':
                return 10000;
            default:
                return 0;
        }
    };
    bool units = false;
    for (char32_t c : numeral) {
        if (unit(c))
            units = true;
        else if (digit(c) < 0)
            return -1;
    }
    long long value = 0;
    if (!units) {  // 001, 一〇一: digit by digit
        for (char32_t c : numeral) {
            value = value * 10 + digit(c);
            if (value > 1'000'000'000) return -1;
        }
        return value;
    }
    long long section = 0;
    long long number = 0;
    for (char32_t c : numeral) {
        if (const long long u = unit(c)) {
            if (u == 10000) {
                value += (section + number) * 10000;
                section = 0;
            } else {
                section += (number == 0 ? 1 : number) * u;  // 十二: one ten
            }
            number = 0;
        } else {
            number = digit(c);
        }
    }
    return value + section + number;
}

int EntryCarryingNumber(std::string_view book, const ChapterList& list, long long number, char32_t word)
{
    if (number < 0) return -1;
    const std::u32string wanted = U"#" + ToUtf32(IntegerToText(static_cast<std::int32_t>(number % 1000000000)));
    const auto& entries = list.entries;
    // Where entry j's heading ends and where entry j starts, by the list's kind of cut.
    const auto end = [&](std::size_t j) {
        const HeadingEntry& e = entries[j];
        if (list.byPlace) return std::min(e.lineEnd, book.size());
        return e.at == std::string_view::npos ? book.size() : std::min(e.at + e.text.size(), book.size());
    };
    const auto start = [&](std::size_t j) {
        if (j >= entries.size()) return book.size();
        const HeadingEntry& e = entries[j];
        return std::min(list.byPlace ? e.begin : (e.at == std::string_view::npos ? book.size() : e.at), book.size());
    };
    int first = -1;
    for (std::size_t j = 0; j < entries.size(); ++j) {
        const std::u32string key = HeadingKey(entries[j].text);
        if (!key.starts_with(wanted)) continue;
        const std::u32string_view rest = std::u32string_view(key).substr(wanted.size());
        const bool wordAfter = rest.size() == 1 && !(rest[0] >= U'0' && rest[0] <= U'9');
        if (!(word ? rest == std::u32string_view(&word, 1) : rest.empty() || wordAfter)) continue;
        if (first < 0) first = static_cast<int>(j);
        // A line of a table of contents holds no text: the chapter with text is the one meant.
        if (end(j) <= start(j + 1) && HasTextBetween(book, end(j), start(j + 1))) return static_cast<int>(j);
    }
    return first;
}

void Deduplicate(std::string_view book, ChapterList& list)
{
    auto& entries = list.entries;
    list.byPlace = true;
    if (entries.size() < 2) return;
    const std::vector<bool> text = ChaptersWithText(book, entries);
    std::vector<std::u32string> keys;
    keys.reserve(entries.size());
    for (const HeadingEntry& e : entries) keys.push_back(HeadingKey(e.text));
    // Where each key occurs last.
    std::map<std::u32string, std::size_t> lastAt;
    for (std::size_t j = 0; j < keys.size(); ++j) lastAt[keys[j]] = j;

    std::vector<bool> drop(entries.size(), false);
    // Runs of headings with no text between them: three or more are a table of contents, whose
    // lines go when their headings recur further on.
    for (std::size_t j = 0; j < entries.size();) {
        std::size_t end = j;
        while (end < entries.size() && !text[end]) ++end;
        const std::size_t runEnd = std::min(end + 1, entries.size());  // the run's last one has text
        // A heading of the run that merely shares its number with one of a later volume (正文,
        // 第一卷, 第一章 with numbers that start again in every volume) leaves the run no table.
        std::size_t twins = 0;
        for (std::size_t m = j; m < runEnd; ++m)
            if (lastAt[keys[m]] > m) ++twins;
        if (runEnd - j >= 3 && twins * 3 >= (runEnd - j) * 2) {
            for (std::size_t m = j; m < runEnd; ++m)
                if (lastAt[keys[m]] > m) drop[m] = true;
        }
        j = runEnd;
    }
    // A heading right behind its twin, with no text between: the first one stays.
    std::size_t previous = entries.size();
    for (std::size_t j = 0; j < entries.size(); ++j) {
        if (drop[j]) continue;
        if (previous < entries.size() && keys[previous] == keys[j] &&
            !HasTextBetween(book, entries[previous].lineEnd, entries[j].begin))
            drop[j] = true;
        else
            previous = j;
    }
    std::vector<HeadingEntry> kept;
    for (std::size_t j = 0; j < entries.size(); ++j)
        if (!drop[j]) kept.push_back(std::move(entries[j]));
    entries = std::move(kept);
}

}  // namespace txt
