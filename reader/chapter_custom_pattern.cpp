// One's own pattern (自定义): the checks that refuse a pattern, and its scan of every line.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>

#include "platform/codepage.h"
#include "reader/chapter_rules.h"
#include "reader/chapter_rules_parts.h"

namespace txt {
namespace {
using namespace chapter_rules_parts;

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
            if (stop) return;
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

// The time a scan of one's own pattern may take over the whole book: each line's match is
// bounded on its own (kMatchLimit), but a pattern that is slow on every line adds up to minutes.
std::chrono::milliseconds ScanBudget(std::size_t bookBytes)
{
    return std::chrono::milliseconds(5000 + bookBytes / (4u << 20) * 1000);
}

// One's own pattern over every line, the two halves of the book on two cores; the caller's
// window answers meanwhile (progress), and can end the scan. Past its budget the scan ends with
// ChapterRuleError (MatchLimit, "规则太慢：…").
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
    const auto budget = ScanBudget(book.size());
    const auto deadline = std::chrono::steady_clock::now() + budget;
    bool tooSlow = false;
    for (auto* half : {&first, &second})
        while (half->wait_for(20ms) != std::future_status::ready) {
            if (progress && !progress()) stop = true;
            if (!stop && std::chrono::steady_clock::now() > deadline) stop = tooSlow = true;
        }
    EveryLine all = first.get();
    EveryLine rest = second.get();
    if (tooSlow)
        throw ChapterRuleError(ChapterRuleError::Kind::MatchLimit,
                               "规则太慢：" + std::to_string(budget.count() / 1000) +
                                   " 秒内没有查完全书，已停止查找。请把规则写得更具体些，例如以 ^ 开头，少用 .* "
                                   "和套在一起的重复");
    for (HeadingEntry& e : rest.entries) {
        e.line += all.lines;  // the first half ends with a line break: its lines are whole
        all.entries.push_back(std::move(e));
    }
    all.textLines += rest.textLines;
    all.lines += rest.lines;
    return all;
}

}  // namespace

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

namespace {
std::string Repeat(std::string_view piece, std::size_t bytes, std::string_view end)
{
    std::string line;
    while (line.size() + piece.size() + end.size() <= bytes) line += piece;
    return line + std::string(end);
}

}  // namespace

// A pattern that backtracks past the match limit, or takes long, on lines a book may hold (a
// line as long as a heading line may be, of one letter, one character, digits or blanks, ended by
// what no heading ends with) is refused before it meets a book.
void CheckBacktracking(std::string_view utf8Pattern)
{
    const LinePattern pattern(utf8Pattern);
    const std::size_t bytes = kMaxCustomLineBytes;
    const std::string lines[] = {
        Repeat("a", bytes, "!"),      Repeat("第", bytes, "!"),    Repeat("1", bytes, "!"),
        Repeat(" ", bytes, "!"),      Repeat("　", bytes, "。"),   Repeat("第一章", bytes, "，"),
        Repeat("他说，", bytes, "…"), Repeat("a ", bytes, "\x01"), Repeat("第1章 ", bytes, "。"),
    };
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& line : lines) pattern.Find(line);
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500))
        throw ChapterRuleError(ChapterRuleError::Kind::MatchLimit, "这个规则太慢：在较长的行上回溯过多");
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

}  // namespace txt
