#include "reader/chapter_advice.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "reader/chapter_rules_parts.h"

namespace txt {

namespace {
using namespace chapter_rules_parts;

constexpr std::size_t kUnknown = std::string_view::npos;

// An entry's text without the blanks and line breaks at its ends.
std::string_view Trimmed(std::string_view text)
{
    std::size_t from = 0;
    std::size_t to = text.size();
    while (to > from && (text[to - 1] == '\n' || text[to - 1] == '\r')) --to;
    TrimLine(text, from, to);
    return text.substr(from, to - from);
}

// Where an entry's heading ends in the book: behind 默认's match, else at its line's end.
std::size_t EndOf(std::string_view book, const HeadingEntry& e, bool byPlace)
{
    if (byPlace) return e.lineEnd;
    if (e.at == kUnknown || e.at > book.size() || !book.substr(e.at).starts_with(e.text)) return kUnknown;
    return e.at + e.text.size();
}

std::size_t StartOf(const HeadingEntry& e, bool byPlace)
{
    return byPlace ? e.begin : e.at;
}

}  // namespace

ListFlaws FlawsOf(std::string_view book, const ChapterList& list)
{
    ListFlaws flaws;
    const auto& entries = list.entries;
    flaws.tooFew = entries.size() < 2;
    std::unordered_set<std::string_view> seen;
    std::vector<std::u32string> keys;
    std::unordered_map<std::u32string, std::size_t> lastAt;
    keys.reserve(entries.size());
    for (std::size_t j = 0; j < entries.size(); ++j) {
        if (!seen.insert(Trimmed(entries[j].text)).second) flaws.repeated = true;
        keys.push_back(ChapterKey(entries[j].text));
        lastAt[keys.back()] = j;
    }
    // A run of three headings or more with nothing between them whose texts recur further on.
    std::size_t run = 0;
    std::size_t recurring = 0;
    for (std::size_t j = 0; j + 1 < entries.size() && !flaws.tableOfContents; ++j) {
        const std::size_t end = EndOf(book, entries[j], list.byPlace);
        const std::size_t next = StartOf(entries[j + 1], list.byPlace);
        const bool close = end != kUnknown && next != kUnknown && next >= end && !HasTextBetween(book, end, next);
        if (!close) {
            run = 0;
            recurring = 0;
            continue;
        }
        if (run == 0 && lastAt[keys[j]] > j) ++recurring;
        ++run;
        if (lastAt[keys[j + 1]] > j + 1) ++recurring;
        if (run + 1 >= 3 && recurring * 3 >= (run + 1) * 2) flaws.tableOfContents = true;
    }
    // 默认's match ends at a blank with more of the title behind it on the same line.
    if (!list.byPlace) {
        for (const HeadingEntry& e : entries) {
            const std::size_t end = EndOf(book, e, false);
            if (end == kUnknown || end >= book.size() || e.text.empty()) continue;
            const char last = e.text.back();
            if (last != ' ' && last != '\t' && static_cast<unsigned char>(last) != 0xA1) continue;
            const char after = book[end];
            if (after != '\r' && after != '\n' && after != ' ' && after != '\t') {
                flaws.cutTitles = true;
                break;
            }
        }
    }
    return flaws;
}

RuleAdvice AdviseRule(std::string_view book, const ChapterList& current, bool deduplicate, const ScanProgress& progress)
{
    RuleAdvice advice;
    advice.flaws = FlawsOf(book, current);
    advice.currentCount = static_cast<int>(current.entries.size());
    if (!advice.flaws.Serious() || book.empty()) return advice;
    bool ended = false;
    const ScanProgress watched = [&] {
        if (progress && !progress()) ended = true;
        return !ended;
    };
    const ChapterList automatic = ScanAuto(book, deduplicate, watched);
    if (ended) return advice;
    advice.autoCount = static_cast<int>(automatic.entries.size());
    if (advice.autoCount < 2) {
        if (advice.currentCount >= 2) return advice;
        advice.piecesCount = static_cast<int>(ScanPieces(book, watched).entries.size());
        advice.offerPieces = !ended && advice.piecesCount >= 2;
        return advice;
    }
    if (advice.flaws.tooFew) {
        advice.offerAuto = true;
    } else {
        // Fewer entries, none of them twice: the twins and the table are gone.
        advice.offerAuto = advice.autoCount < advice.currentCount && !FlawsOf(book, automatic).repeated;
    }
    return advice;
}

std::string AdviceText(const RuleAdvice& advice)
{
    if (advice.offerPieces)
        return "没有找到章节标题，可按字数分成 " + std::to_string(advice.piecesCount) + " 段（每段约一万字）";
    std::string why;
    if (advice.flaws.tableOfContents)
        why = "，含目录";
    else if (advice.flaws.repeated)
        why = "，有重复的标题";
    else if (advice.flaws.tooFew)
        why = "，不足两章";
    return "自动规则可分出 " + std::to_string(advice.autoCount) + " 章（当前 " + std::to_string(advice.currentCount) +
           " 章" + why + "）";
}

}  // namespace txt
