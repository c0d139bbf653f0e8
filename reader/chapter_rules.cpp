#include "reader/chapter_rules.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <memory>

#include "platform/codepage.h"
#include "reader/book.h"

namespace txt {

namespace {

// Pieces of the built-in patterns. A heading is a short line: its title runs to the end of the
// line and holds at most 40 characters.
#define BLANK "[ \\t\\x{3000}\\x{A0}]"
#define NUMERAL "(?:[0-9\\x{FF10}-\\x{FF19}]+|[〇零一二两三四五六七八九十百千万壹贰叁肆伍陆柒捌玖拾佰仟]+)"
#define SEPARATOR "[ \\t\\x{3000}\\x{A0}:：、.．·,，\\-—_]"
#define TITLE "(?:" SEPARATOR ".{0,40})?$"
#define SPECIAL "(?:序章|楔子|引子|序言|前言|正文|终章|后记|尾声|番外" BLANK "*" NUMERAL "?)"
#define LINE_START "^" BLANK "*"

constexpr ChapterRule kRules[] = {
    {"default", "默认", ""},
    {"chapter", "第N章",
     LINE_START "(?:第" BLANK "*" NUMERAL BLANK "*[章回节集卷部篇话]|卷" BLANK "*" NUMERAL "|" SPECIAL ")" TITLE},
    {"english", "Chapter N",
     LINE_START "(?:(?i:chapter|section|part|episode)" BLANK "*(?:[0-9\\x{FF10}-\\x{FF19}]+|[IVXLC]+)|" SPECIAL
                ")" TITLE},
    {"numbered", "1、标题",
     LINE_START "(?:[0-9\\x{FF10}-\\x{FF19}]{1,4}(?:[、.．:：]" BLANK "*\\S.{0,40}|" BLANK "+\\S.{0,40}|" BLANK
                "*)|" SPECIAL TITLE ")$"},
    {"chinese-numbered", "一、标题",
     LINE_START "(?:[〇零一二两三四五六七八九十百千万壹贰叁肆伍陆柒捌玖拾佰仟]{1,8}[、．]" BLANK
                "*.{0,40}|" SPECIAL TITLE ")$"},
    {"decorated", "【第一章】",
     LINE_START "(?:【" BLANK "*(?:第" BLANK "*" NUMERAL BLANK "*[章回节集卷部篇话]|" NUMERAL "|" SPECIAL
                ")[^】]{0,30}】|〔[^〕]{1,30}〕|[☆★◆◇]+" BLANK "*[、.．:：]?)" BLANK
                "*.{0,40}$|" LINE_START SPECIAL TITLE},
};

#undef BLANK
#undef NUMERAL
#undef SEPARATOR
#undef TITLE
#undef SPECIAL
#undef LINE_START

// Lines longer than this (blanks at either end left out) are no heading for any rule.
constexpr std::size_t kMaxBuiltinLineBytes = 256;
constexpr std::size_t kMaxCustomLineBytes = 512;
// Per match attempt: a pattern that backtracks past this ends the scan with a message.
constexpr uint32_t kMatchLimit = 2'000'000;
constexpr uint32_t kDepthLimit = 10'000;
// Let the caller's window answer every so many lines.
constexpr std::size_t kProgressLines = 8192;

bool IsBlankAt(std::string_view s, std::size_t i, std::size_t& width)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == ' ' || b == '\t' || b == '\r') {
        width = 1;
        return true;
    }
    if (b == 0xA1 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA1) {  // 　
        width = 2;
        return true;
    }
    return false;
}

// [from, to) without blanks at either end.
void TrimLine(std::string_view s, std::size_t& from, std::size_t& to)
{
    std::size_t w = 0;
    while (from < to && IsBlankAt(s, from, w)) from += w;
    while (to > from) {
        const auto b = static_cast<unsigned char>(s[to - 1]);
        if (b == ' ' || b == '\t' || b == '\r') {
            --to;
        } else if (to - from >= 2 && b == 0xA1 && static_cast<unsigned char>(s[to - 2]) == 0xA1 &&
                   !IsTrailPosition(s.substr(from, to - from), to - from - 1)) {
            to -= 2;
        } else {
            break;
        }
    }
}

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

// Whether a line (its blanks at the front left out) can begin a built-in heading: a quick look at
// its first character's bytes, before the line is decoded at all.
bool MayBeginBuiltinHeading(std::string_view gbk)
{
    static const std::vector<bool> kFirst = [] {
        std::vector<bool> first(65536, false);
        const std::string characters = Utf8ToGbk(
            "第卷序楔引前正终后尾番〇零一二两三四五六七八九十百千万壹贰叁肆伍陆柒捌玖拾佰仟【〔☆★◆◇"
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

std::string CompileMessage(int error)
{
    std::array<PCRE2_UCHAR, 256> buffer{};
    pcre2_get_error_message(error, buffer.data(), buffer.size());
    return reinterpret_cast<const char*>(buffer.data());
}

// A compiled line pattern: UTF, multi-line, CR LF/LF/CR line ends, with a match limit.
class LinePattern {
public:
    explicit LinePattern(std::string_view utf8)
    {
        int error = 0;
        PCRE2_SIZE offset = 0;
        compile_ = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(compile_, PCRE2_NEWLINE_ANYCRLF);
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(),
                              PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE, &error, &offset, compile_);
        if (!code_) {
            pcre2_compile_context_free(compile_);
            // The offset PCRE2 gives is in code units (bytes); the user counts characters.
            std::size_t characters = 0;
            for (std::size_t i = 0; i < offset && i < utf8.size(); ++i)
                if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) ++characters;
            throw ChapterRuleError(ChapterRuleError::Kind::Compile, CompileMessage(error), characters);
        }
        pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
        match_ = pcre2_match_data_create_from_pattern(code_, nullptr);
        context_ = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(context_, kMatchLimit);
        pcre2_set_depth_limit(context_, kDepthLimit);
    }
    ~LinePattern()
    {
        pcre2_match_context_free(context_);
        pcre2_match_data_free(match_);
        pcre2_code_free(code_);
        pcre2_compile_context_free(compile_);
    }
    LinePattern(const LinePattern&) = delete;
    LinePattern& operator=(const LinePattern&) = delete;

    // Where the first match in the text begins, or npos; throws when the match limit is reached.
    // The text is the decoder's UTF-8, always valid: PCRE2 need not check it at every call.
    std::size_t Find(std::string_view text, uint32_t options = PCRE2_NO_UTF_CHECK) const
    {
        const int rc =
            pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, options, match_, context_);
        if (rc >= 0) return pcre2_get_ovector_pointer(match_)[0];
        if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
            rc == PCRE2_ERROR_JIT_STACKLIMIT)
            throw ChapterRuleError(ChapterRuleError::Kind::MatchLimit,
                                   "这个规则回溯过多，超出了匹配上限，已停止查找（" + CompileMessage(rc) + "）");
        return std::string_view::npos;
    }

private:
    pcre2_compile_context* compile_ = nullptr;
    pcre2_code* code_ = nullptr;
    pcre2_match_data* match_ = nullptr;
    pcre2_match_context* context_ = nullptr;
};

// One line of the book: [begin, end) without its line break; next is where the following starts.
struct Line {
    std::size_t begin, end, next;
};

// Calls visit(line, lineNumber) for every line; stops early when progress says so.
template <class Visit>
void ForEachLine(std::string_view book, const ScanProgress& progress, Visit visit)
{
    std::size_t number = 0;
    for (std::size_t at = 0; at < book.size(); ++number) {
        const void* lf = std::memchr(book.data() + at, '\n', book.size() - at);
        const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - book.data()) : book.size();
        const Line line{at, end > at && book[end - 1] == '\r' ? end - 1 : end, lf ? end + 1 : book.size()};
        visit(line, number);
        at = line.next;
        if (progress && number % kProgressLines == kProgressLines - 1 && !progress()) return;
    }
}

// Scans the lines with patterns: the entry of a line is its title from where the first pattern
// matches to the line's end, blanks at either end trimmed.
struct PatternScan {
    std::vector<const LinePattern*> patterns;  // one list per pattern
    std::size_t maxLineBytes;
    bool (*firstCharacter)(std::string_view) = nullptr;  // a quick test on a line's first character
};

// A line's title by the patterns: where the first one matches in its decoded text, to its end.
void MatchLine(std::string_view utf8, const Line& line, std::size_t number, const PatternScan& scan,
               std::vector<std::vector<HeadingEntry>>& lists)
{
    for (std::size_t p = 0; p < scan.patterns.size(); ++p) {
        const std::size_t at = scan.patterns[p]->Find(utf8);
        if (at == std::string_view::npos) continue;
        const std::string_view title = TrimUtf8(utf8.substr(at));
        if (title.empty()) continue;
        lists[p].push_back({Utf8ToGb18030(title), line.begin, number, line.end});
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

// Every line of book[from, to) may be a heading: the text is decoded a block of lines at a time.
// The decoder never takes a line break into a character, so the block's lines and the decoded
// lines correspond one to one. Line numbers count from `from`.
struct EveryLine {
    std::vector<HeadingEntry> entries;
    std::size_t textLines = 0;  // lines that are not blank
    std::size_t lines = 0;      // all lines
};

EveryLine ScanEveryLine(std::string_view book, std::size_t from, std::size_t to, const LinePattern& pattern,
                        const std::atomic<bool>& stop)
{
    constexpr std::size_t kBlockBytes = 64u << 10;
    PatternScan scan{{&pattern}, kMaxCustomLineBytes, nullptr};
    std::vector<std::vector<HeadingEntry>> lists(1);
    std::string buffer;
    std::size_t number = 0;
    std::size_t textLines = 0;
    for (std::size_t at = from; at < to && !stop;) {
        std::size_t blockEnd = std::min(to, at + kBlockBytes);
        if (blockEnd < to) {
            const std::size_t lf = book.find('\n', blockEnd);
            blockEnd = lf == std::string_view::npos || lf >= to ? to : lf + 1;
        }
        const std::string_view block = book.substr(at, blockEnd - at);
        const std::string_view utf8 = GbkToUtf8Into(block, buffer);
        std::size_t u = 0;
        ForEachLine(block, {}, [&](const Line& local, std::size_t) {
            const std::size_t lf = utf8.find('\n', u);
            const std::size_t uNext = lf == std::string_view::npos ? utf8.size() : lf + 1;
            std::size_t uEnd = lf == std::string_view::npos ? utf8.size() : lf;
            if (uEnd > u && utf8[uEnd - 1] == '\r') --uEnd;
            const std::string_view decoded = utf8.substr(u, uEnd - u);
            u = uNext;
            const Line line{at + local.begin, at + local.end, at + local.next};
            const std::size_t n = number++;
            std::size_t first = line.begin;
            std::size_t last = line.end;
            TrimLine(book, first, last);
            if (first == last) return;
            ++textLines;
            if (last - first > scan.maxLineBytes) return;
            MatchLine(decoded, line, n, scan, lists);
        });
        at = blockEnd;
    }
    return {std::move(lists.front()), textLines, number};
}

// One's own pattern over every line, the two halves of the book on two cores; the caller's
// window answers meanwhile (progress), and can end the scan.
EveryLine ScanEveryLine(std::string_view book, std::string_view utf8Pattern, const ScanProgress& progress)
{
    std::size_t middle = book.size() / 2;
    const std::size_t lf = book.find('\n', middle);
    middle = lf == std::string_view::npos ? book.size() : lf + 1;
    std::atomic<bool> stop{false};
    const auto half = [&](std::size_t from, std::size_t to) {
        try {
            const LinePattern pattern(utf8Pattern);
            return ScanEveryLine(book, from, to, pattern, stop);
        } catch (...) {
            stop = true;  // the other half ends too
            throw;
        }
    };
    auto first = std::async(std::launch::async, half, 0, middle);
    auto second = std::async(std::launch::async, half, middle, book.size());
    using namespace std::chrono_literals;
    for (auto* half : {&first, &second})
        while (half->wait_for(20ms) != std::future_status::ready)
            if (progress && !progress()) stop = true;
    EveryLine all = first.get();
    EveryLine rest = second.get();
    for (HeadingEntry& e : rest.entries) {
        e.line += all.lines;  // the first half ends with a line break: its lines are whole
        all.entries.push_back(std::move(e));
    }
    all.textLines += rest.textLines;
    all.lines += rest.lines;
    return all;
}

// 默认's matches with the starts and ends of their lines.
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
        entries.push_back({Text(heading), begin, 0, end});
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

// Whether chapter j holds any text besides its heading line.
std::vector<bool> ChaptersWithText(std::string_view book, const std::vector<HeadingEntry>& entries)
{
    std::vector<bool> text(entries.size());
    for (std::size_t j = 0; j < entries.size(); ++j) {
        const std::size_t to = j + 1 < entries.size() ? entries[j + 1].begin : book.size();
        text[j] = HasTextBetween(book, std::min(entries[j].lineEnd, to), to);
    }
    return text;
}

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

// How well a list looks like the book's chapter list: the number of chapters that hold text,
// when they are spread through the book; 0 otherwise.
std::size_t ChapterScore(std::string_view book, const std::vector<HeadingEntry>& entries)
{
    if (entries.size() < 2) return 0;
    const std::vector<bool> text = ChaptersWithText(book, entries);
    std::size_t chapters = 0;
    std::size_t firstBegin = 0;
    std::size_t lastBegin = 0;
    for (std::size_t j = 0; j < entries.size(); ++j) {
        if (!text[j]) continue;
        if (chapters == 0) firstBegin = entries[j].begin;
        lastBegin = entries[j].begin;
        ++chapters;
    }
    if (chapters < 2) return 0;
    // Spread: from the first chapter to the last one's start covers a third of the rest of the book.
    if ((lastBegin - firstBegin) * 3 < book.size() - firstBegin) return 0;
    return chapters;
}

bool SameLines(const std::vector<HeadingEntry>& a, const std::vector<HeadingEntry>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].begin != b[i].begin) return false;
    return true;
}

// 默认's entries give the same titles as the other rule's: not cut at a blank, not running on.
bool SameTitles(const std::vector<HeadingEntry>& defaults, const std::vector<HeadingEntry>& other)
{
    for (std::size_t i = 0; i < defaults.size(); ++i) {
        std::size_t from = 0;
        std::size_t to = defaults[i].text.size();
        TrimLine(defaults[i].text, from, to);
        if (defaults[i].text.find('\n') != Text::npos) return false;
        if (std::string_view(defaults[i].text).substr(from, to - from) != other[i].text) return false;
    }
    return true;
}

}  // namespace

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

void CheckPattern(std::string_view utf8Pattern)
{
    const LinePattern pattern(utf8Pattern);
    if (pattern.Find("") != std::string_view::npos)
        throw ChapterRuleError(ChapterRuleError::Kind::Refused, "这个规则能匹配空文本，会把每一行都当作章节标题");
    // Ordinary sentences of a novel: a pattern that takes every one of them for a heading is no
    // chapter rule.
    static const char* const kSentences[] = {"他走进了房间，看了看四周。", "天色已晚，众人各自散去。",
                                             "“你来了？”她抬起头问道。", "And then they left."};
    for (const char* sentence : kSentences)
        if (pattern.Find(sentence) == std::string_view::npos) return;
    throw ChapterRuleError(ChapterRuleError::Kind::Refused, "这个规则会把普通的句子也当作章节标题");
}

ChapterList ScanWithRule(std::string_view book, const ChapterRule& rule, bool deduplicate, const ScanProgress& progress)
{
    ChapterList list;
    list.rule = std::string(rule.id);
    if (rule.pattern.empty()) {
        list.entries = ScanDefault(book);
    } else {
        const auto& patterns = BuiltinPatterns();
        const std::size_t index = static_cast<std::size_t>(&rule - kRules);
        PatternScan scan{{patterns.at(index).get()}, kMaxBuiltinLineBytes, MayBeginBuiltinHeading};
        list.entries = std::move(ScanLines(book, scan, progress).front());
        list.byPlace = true;
    }
    if (deduplicate) Deduplicate(book, list);
    return list;
}

ChapterList ScanWithPattern(std::string_view book, std::string_view utf8Pattern, bool deduplicate,
                            const ScanProgress& progress)
{
    CheckPattern(utf8Pattern);
    ChapterList list;
    list.rule = std::string(kCustomRuleId);
    list.byPlace = true;
    EveryLine scanned = ScanEveryLine(book, utf8Pattern, progress);
    list.entries = std::move(scanned.entries);
    // A pattern that takes most lines of the book for headings is no chapter rule.
    const std::size_t lines = scanned.textLines;
    if (lines >= 4 && list.entries.size() * 2 > lines)
        throw ChapterRuleError(ChapterRuleError::Kind::Refused,
                               "这个规则把这本书的大多数行都当作章节标题，不能作为目录规则");
    if (deduplicate) Deduplicate(book, list);
    return list;
}

ChapterList ScanAuto(std::string_view book, bool deduplicate, const ScanProgress& progress)
{
    // 默认's scan on a second core meanwhile; every built-in rule in one pass over the lines.
    std::future<std::vector<HeadingEntry>> defaults = std::async(std::launch::async, ScanDefault, book);
    const auto& patterns = BuiltinPatterns();
    PatternScan scan{{}, kMaxBuiltinLineBytes, MayBeginBuiltinHeading};
    std::vector<std::size_t> ruleIndex;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (!patterns[i]) continue;
        scan.patterns.push_back(patterns[i].get());
        ruleIndex.push_back(i);
    }
    std::vector<std::vector<HeadingEntry>> lists = ScanLines(book, scan, progress);
    std::size_t best = lists.size();
    std::size_t bestScore = 0;
    for (std::size_t p = 0; p < lists.size(); ++p) {
        const std::size_t score = ChapterScore(book, lists[p]);
        if (score > bestScore) {
            best = p;
            bestScore = score;
        }
    }
    ChapterList list;
    list.entries = defaults.get();
    list.rule = std::string(kDefaultRuleId);
    if (best < lists.size() && !(SameLines(list.entries, lists[best]) && SameTitles(list.entries, lists[best]))) {
        list.entries = std::move(lists[best]);
        list.rule = std::string(kRules[ruleIndex[best]].id);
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
        if (runEnd - j >= 3) {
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
    // CutChapter's text begins behind the heading's first occurrence (see ExtractBetween).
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
