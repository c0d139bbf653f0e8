// 自动: every built-in rule over the book, and the list that looks most like its chapters.
#include <future>
#include <map>

#include "reader/chapter_rules.h"
#include "reader/chapter_rules_parts.h"

namespace txt {
namespace {
using namespace chapter_rules_parts;

// Entries that are no chapters: the items of short numbered lists inside the text (1、2、3、4,
// then 1、2、3 again: a status panel, a list of points), lines of one and the same decoration
// (scene breaks), which may each be followed by text and so look like chapters.
std::vector<bool> ListItems(std::string_view book, const std::vector<HeadingEntry>& entries,
                            const std::vector<bool>& text)
{
    std::vector<bool> item(entries.size(), false);
    std::vector<long long> numbers(entries.size());
    std::map<Text, std::size_t> times;
    for (std::size_t j = 0; j < entries.size(); ++j) {
        numbers[j] = HeadingNumber(entries[j].text);
        ++times[entries[j].text];
    }
    for (std::size_t j = 0; j < entries.size(); ++j)
        if (numbers[j] < 0 && times[entries[j].text] >= 3) item[j] = true;
    // Runs of numbers counting up by one from 0 or 1, most of whose entries stand line after line
    // with no text between them.
    for (std::size_t j = 0; j < entries.size();) {
        std::size_t end = j + 1;
        while (end < entries.size() && numbers[j] >= 0 && numbers[end] == numbers[end - 1] + 1) ++end;
        if (numbers[j] >= 0 && numbers[j] <= 1 && end - j >= 2) {
            std::size_t close = 0;
            for (std::size_t m = j; m < end; ++m)
                if (!text[m]) ++close;
            if (close * 2 >= end - j)
                for (std::size_t m = j; m < end; ++m) item[m] = true;
        }
        j = end;
    }
    (void)book;
    return item;
}

// How well a list looks like the book's chapter list: the number of chapters that hold text,
// when they are spread through the book; 0 otherwise. Items of lists inside the text count not.
std::size_t ChapterScore(std::string_view book, const std::vector<HeadingEntry>& entries)
{
    if (entries.size() < 2) return 0;
    const std::vector<bool> text = ChaptersWithText(book, entries);
    const std::vector<bool> item = ListItems(book, entries, text);
    std::size_t chapters = 0;
    std::size_t firstBegin = 0;
    std::size_t lastBegin = 0;
    for (std::size_t j = 0; j < entries.size(); ++j) {
        if (!text[j] || item[j]) continue;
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
        list.rule = std::string(ChapterRules()[ruleIndex[best]].id);
        list.byPlace = true;
    }
    if (deduplicate) Deduplicate(book, list);
    return list;
}

}  // namespace txt
