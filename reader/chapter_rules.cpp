#include "reader/chapter_rules.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/codepage.h"
#include "reader/book.h"
#include "reader/chapter_rules_parts.h"

namespace txt {

namespace {

// Pieces of the built-in patterns. A heading is a short line: its title runs to the end of the
// line and holds at most 40 characters.
#define BLANK "[ \\t\\x{3000}\\x{A0}]"
#define NUMERAL "(?:[0-9\\x{FF10}-\\x{FF19}]+|[〇零一二两三四五六七八九十百千万壹贰叁肆伍陆柒捌玖拾佰仟]+)"
#define SEPARATOR "[ \\t\\x{3000}\\x{A0}:：、.．·,，\\-—_（(「『《〈【]"
#define TITLE "(?:" SEPARATOR ".{0,40})?$"
// A heading's title may run longer: the list shows its first characters (see kMaxTitleChars).
#define LONG_TITLE "(?:" SEPARATOR ".{0,100})?$"
// 正文 alone on its line is no chapter, only 正文 with a title.
#define SPECIAL \
    "(?:序章|楔子|引子|序言|前言|正文(?=" BLANK "*[^ \\t\\x{3000}\\x{A0}\\r\\n])|终章|后记|尾声|完本感言|完结感言|番外" BLANK "*" NUMERAL "?)"
#define ENGLISH_NUMBER                                                                                            \
    "(?:one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|"          \
    "seventeen|eighteen|nineteen|twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety|hundred)(?:[- ](?:one|two|" \
    "three|four|five|six|seven|eight|nine))?"
#define LINE_START "^" BLANK "*"

constexpr ChapterRule kRules[] = {
    {"default", "默认", ""},
    {"chapter", "第N章",
     LINE_START "(?:第" BLANK "*" NUMERAL BLANK "*[章回节集卷部篇话]|卷" BLANK "*" NUMERAL "|" SPECIAL ")" LONG_TITLE},
    {"english", "Chapter N",
     LINE_START "(?:(?i:chapter|section|part|episode)" BLANK "*(?:[0-9\\x{FF10}-\\x{FF19}]+|[IVXLC]+|(?i:" ENGLISH_NUMBER
                "))|" SPECIAL ")" LONG_TITLE},
    {"numbered", "1、标题",
     LINE_START "(?:[0-9\\x{FF10}-\\x{FF19}]{1,4}(?:[、.．:：]" BLANK "*\\S.{0,40}|" BLANK "+\\S.{0,40}|" BLANK
                "*)|" SPECIAL TITLE ")$"},
    {"chinese-numbered", "一、标题",
     LINE_START "(?:[〇零一二两三四五六七八九十百千万壹贰叁肆伍陆柒捌玖拾佰仟]{1,8}[、．]" BLANK
                "*.{0,40}|[〇零一二两三四五六七八九十百千]{1,6}" BLANK "*|" SPECIAL TITLE ")$"},
    {"decorated", "【第一章】",
     LINE_START "(?:【" BLANK "*(?:第" BLANK "*" NUMERAL BLANK "*[章回节集卷部篇话]|" NUMERAL "|" SPECIAL
                ")[^】]{0,30}】|〔[^〕]{1,30}〕|[☆★◆◇]+" BLANK "*[、.．:：]?" BLANK "*(?=[^☆★◆◇ \\t\\x{3000}\\x{A0}\\r\\n]))" BLANK
                "*.{0,40}$|" LINE_START SPECIAL TITLE},
    {kPiecesRuleId, "按字数分段", ""},
};

#undef BLANK
#undef NUMERAL
#undef SEPARATOR
#undef TITLE
#undef LONG_TITLE
#undef SPECIAL
#undef ENGLISH_NUMBER
#undef LINE_START

}  // namespace

namespace chapter_rules_parts {

std::string_view TrimUtf8(std::string_view s)
{
    const auto blankAtFront = [](std::string_view t) -> std::size_t {
        if (!t.empty() && (t[0] == ' ' || t[0] == '\t' || t[0] == '\r')) return 1;
        if (t.substr(0, 3) == "\u3000" || t.substr(0, 2) == "\u00A0") return t[0] == '\xC2' ? 2 : 3;
        return 0;
    };
    while (std::size_t w = blankAtFront(s)) s.remove_prefix(w);
    while (!s.empty()) {
        if (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')
            s.remove_suffix(1);
        else if (s.size() >= 3 && s.substr(s.size() - 3) == "\u3000")
            s.remove_suffix(3);
        else if (s.size() >= 2 && s.substr(s.size() - 2) == "\u00A0")
            s.remove_suffix(2);
        else
            break;
    }
    return s;
}

std::string ShortTitle(std::string_view utf8)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
        if (++characters > kMaxTitleChars) return std::string(utf8.substr(0, i)) + "…";
    }
    return std::string(utf8);
}

bool MayBeginBuiltinHeading(std::string_view gbk)
{
    static const std::vector<bool> kFirst = [] {
        std::vector<bool> first(65536, false);
        const std::string characters = Utf8ToGbk(
            "第卷序楔引前正终后尾番完〇零一二两三四五六七八九十百千万壹贰叁肆伍陆柒捌玖拾佰仟【〔☆★◆◇"
            "０１２３４５６７８９CcSsPpEe0123456789");
        for (std::size_t i = 0; i < characters.size();) {
            const auto b = static_cast<unsigned char>(characters[i]);
            if (b < 0x80) {
                first[b] = true;
                ++i;
            } else {
                first[(b << 8) | static_cast<unsigned char>(characters[i + 1])] = true;
                i += 2;
            }
        }
        return first;
    }();
    if (gbk.empty()) return false;
    const auto b = static_cast<unsigned char>(gbk[0]);
    if (b < 0x80) return kFirst[b];
    return gbk.size() >= 2 && kFirst[(b << 8) | static_cast<unsigned char>(gbk[1])];
}

void MatchLine(std::string_view utf8, const Line& line, std::size_t number, const PatternScan& scan,
               std::vector<std::vector<HeadingEntry>>& lists)
{
    for (std::size_t p = 0; p < scan.patterns.size(); ++p) {
        const std::size_t at = scan.patterns[p]->Find(utf8);
        if (at == std::string_view::npos) continue;
        const std::string_view title = TrimUtf8(utf8.substr(at));
        if (title.empty()) continue;
        lists[p].push_back({Utf8ToGb18030(ShortTitle(title)), line.begin, number, line.end});
    }
}

std::vector<std::vector<HeadingEntry>> ScanLines(std::string_view book, const PatternScan& scan,
                                                 const ScanProgress& progress)
{
    std::vector<std::vector<HeadingEntry>> lists(scan.patterns.size());
    std::string buffer;  // one buffer for every decoded line or block
    if (scan.firstCharacter) {
        // Few lines pass the quick look: each of those is decoded alone.
        ForEachLine(book, progress, [&](const Line& line, std::size_t number) {
            std::size_t from = line.begin;
            std::size_t to = line.end;
            TrimLine(book, from, to);
            if (from == to || to - from > scan.maxLineBytes) return;
            if (!scan.firstCharacter(book.substr(from, to - from))) return;
            MatchLine(GbkToUtf8Into(book.substr(line.begin, line.end - line.begin), buffer), line, number, scan, lists);
        });
        return lists;
    }
    return lists;
}

std::vector<HeadingEntry> ScanDefault(std::string_view book)
{
    std::vector<HeadingEntry> entries;
    HeadingScanner scanner;
    scanner.Scan(book, [&](std::string_view heading) {
        const auto at = static_cast<std::size_t>(heading.data() - book.data());
        const std::size_t lf = at == 0 ? std::string_view::npos : book.rfind('\n', at - 1);
        const std::size_t begin = lf == std::string_view::npos ? 0 : lf + 1;
        std::size_t end = std::min(book.find('\n', at), book.size());
        if (end > at && book[end - 1] == '\r') --end;
        entries.push_back({Text(heading), begin, 0, end, at});
        return true;
    });
    return entries;
}

const std::vector<std::unique_ptr<LinePattern>>& BuiltinPatterns()
{
    static const std::vector<std::unique_ptr<LinePattern>> patterns = [] {
        std::vector<std::unique_ptr<LinePattern>> made;
        for (const ChapterRule& rule : ChapterRules())
            made.push_back(rule.pattern.empty() ? nullptr : std::make_unique<LinePattern>(rule.pattern));
        return made;
    }();
    return patterns;
}

}  // namespace chapter_rules_parts

using namespace chapter_rules_parts;

std::span<const ChapterRule> ChapterRules()
{
    return kRules;
}

const ChapterRule* FindChapterRule(std::string_view idOrName)
{
    for (const ChapterRule& rule : kRules) {
        if (rule.name == idOrName) return &rule;
        if (rule.id.size() == idOrName.size() &&
            std::equal(rule.id.begin(), rule.id.end(), idOrName.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return &rule;
    }
    return nullptr;
}

ChapterList ScanWithRule(std::string_view book, const ChapterRule& rule, bool deduplicate, const ScanProgress& progress)
{
    if (rule.id == kPiecesRuleId) return ScanPieces(book, progress);
    ChapterList list;
    list.rule = std::string(rule.id);
    if (rule.pattern.empty()) {
        list.entries = ScanDefault(book);
    } else {
        const auto& patterns = BuiltinPatterns();
        const std::size_t index = static_cast<std::size_t>(&rule - ChapterRules().data());
        PatternScan scan{{patterns.at(index).get()}, kMaxBuiltinLineBytes, MayBeginBuiltinHeading};
        list.entries = std::move(ScanLines(book, scan, progress).front());
        list.byPlace = true;
    }
    if (deduplicate) Deduplicate(book, list);
    return list;
}

ChapterList ScanWithChoice(std::string_view book, const RuleChoice& choice, bool deduplicate,
                           const ScanProgress& progress)
{
    if (choice.id == kAutoRuleId) return ScanAuto(book, deduplicate, progress);
    if (choice.id == kCustomRuleId) return ScanWithPattern(book, choice.pattern, deduplicate, progress);
    const ChapterRule* rule = FindChapterRule(choice.id);
    return ScanWithRule(book, rule ? *rule : kRules[0], deduplicate, progress);
}

EntryPlaceReader EntryPlaces(const ChapterList& list)
{
    return [&list](int i) {
        return i >= 0 && i < static_cast<int>(list.entries.size()) ? list.entries[static_cast<std::size_t>(i)].at
                                                                   : std::string_view::npos;
    };
}

ChapterCut CutChapterAt(std::string_view book, const std::vector<HeadingEntry>& entries, int k)
{
    ChapterCut cut;
    const int count = static_cast<int>(entries.size());
    if (k < 0 || k >= count) return cut;
    const std::size_t from = k == 0 ? 0 : entries[static_cast<std::size_t>(k)].begin;
    const std::size_t to = k + 1 < count ? entries[static_cast<std::size_t>(k) + 1].begin : book.size();
    cut.currentHeading = entries[static_cast<std::size_t>(k)].text;
    if (k + 1 < count) cut.nextHeading = entries[static_cast<std::size_t>(k) + 1].text;
    cut.chapterText = Text(book.substr(from, to > from ? to - from : 0));
    cut.captionHeading = cut.currentHeading;
    return cut;
}

std::size_t ShownChapterStart(std::string_view book, const ChapterList& list, int k)
{
    const int count = static_cast<int>(list.entries.size());
    if (k <= 0 || k >= count) return 0;
    const HeadingEntry& entry = list.entries[static_cast<std::size_t>(k)];
    if (list.byPlace) return entry.begin;
    // CutChapter's text begins behind the heading's own place, when that is known.
    if (entry.at != std::string_view::npos && entry.at < book.size() &&
        book.substr(entry.at).starts_with(entry.text))
        return std::min(entry.at + entry.text.size(), book.size());
    // Else behind the heading's first occurrence (see ExtractBetween).
    const std::size_t p = FindSubstring(book, entry.text);
    const std::size_t start = (p == 0 ? 0 : p - 1) + entry.text.size();
    return std::min(p == 0 ? entry.text.size() - 1 : start, book.size());
}

int ChapterHolding(std::string_view book, const ChapterList& list, std::size_t offset)
{
    int holder = 0;
    std::size_t holderStart = 0;
    for (int k = 0; k < static_cast<int>(list.entries.size()); ++k) {
        const std::size_t start = ShownChapterStart(book, list, k);
        if (start <= offset && start > holderStart) {
            holder = k;
            holderStart = start;
        }
        if (list.byPlace && start > offset) break;
    }
    return holder;
}

}  // namespace txt
