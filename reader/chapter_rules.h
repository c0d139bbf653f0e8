// Chapter rules (目录规则): which lines of a book are chapter headings. 默认 is the heading
// pattern and scan of the open command, unchanged; the other rules read the decoded text (UTF-8,
// PCRE2 in UTF mode, multi-line) one heading line at a time; 自动 chooses among them.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reader/chapter.h"
#include "base/text_utils.h"

namespace txt {

// A rule: an id (ASCII, as Config.ini and txtbook name it), a name the menu shows (UTF-8) and its
// pattern (UTF-8; empty for 默认, whose pattern is the heading scanner's own).
struct ChapterRule {
    std::string_view id;
    std::string_view name;
    std::string_view pattern;
};

inline constexpr std::string_view kDefaultRuleId = "default";
inline constexpr std::string_view kAutoRuleId = "auto";
inline constexpr std::string_view kCustomRuleId = "custom";
// 按字数分段: no headings, pieces of about kPieceCharacters characters at paragraph ends.
inline constexpr std::string_view kPiecesRuleId = "pieces";
inline constexpr std::size_t kPieceCharacters = 10000;

// 默认 first, then the built-in rules, in the order 自动 prefers them on a tie.
std::span<const ChapterRule> ChapterRules();
// A rule by id or by name (ids without regard to letter case); nullptr when there is none.
const ChapterRule* FindChapterRule(std::string_view idOrName);

// One entry of the chapter list.
struct HeadingEntry {
    Text text;                // what the list shows: 默认's match bytes, or the heading line's title
    std::size_t begin = 0;    // where the chapter begins in the book: the start of the heading's line
    std::size_t line = 0;     // the number of that line, from 0
    std::size_t lineEnd = 0;  // where the heading's line ends (before its line break)
    // Where the entry's text stands in the book (默认's match); npos when not known.
    std::size_t at = std::string_view::npos;
};

struct ChapterList {
    std::vector<HeadingEntry> entries;
    // Chapters are cut by the entries' places (every rule but 默认 without de-duplication);
    // otherwise by CutChapter, as the open command always has.
    bool byPlace = false;
    std::string rule;  // the id of the rule that made the list (for 自动, the rule it chose)
};

// The rule an opening uses: a rule's id, "auto", or "custom" with a pattern (UTF-8).
struct RuleChoice {
    std::string id{kDefaultRuleId};
    std::string pattern;
    bool IsDefault() const { return id == kDefaultRuleId; }
};

// A pattern that cannot be used: it does not compile (message and offset from PCRE2), matches
// empty text, makes a heading of (nearly) every line, or backtracks past the match limit.
class ChapterRuleError : public Error {
public:
    enum class Kind { Compile, Refused, MatchLimit };
    ChapterRuleError(Kind kind, const std::string& message, std::size_t offset = 0)
        : Error(message), kind_(kind), offset_(offset)
    {
    }
    Kind kind() const { return kind_; }
    std::size_t offset() const { return offset_; }  // where the compile error is, in characters

private:
    Kind kind_;
    std::size_t offset_;
};

// Called now and then during a long scan; returning false ends it (the scan then throws
// nothing and gives what it has).
using ScanProgress = std::function<bool()>;

// The list a rule gives for a book's text (GBK/GB18030 bytes with CR LF line breaks). Messages
// of ChapterRuleError are UTF-8.
ChapterList ScanWithRule(std::string_view book, const ChapterRule& rule, bool deduplicate,
                         const ScanProgress& progress = {});
ChapterList ScanWithPattern(std::string_view book, std::string_view utf8Pattern, bool deduplicate,
                            const ScanProgress& progress = {});
ChapterList ScanAuto(std::string_view book, bool deduplicate, const ScanProgress& progress = {});
// 按字数分段's pieces, each named 第N段 with its first words.
ChapterList ScanPieces(std::string_view book, const ScanProgress& progress = {});
ChapterList ScanWithChoice(std::string_view book, const RuleChoice& choice, bool deduplicate,
                           const ScanProgress& progress = {});

// Throws ChapterRuleError when a custom pattern cannot be used at all (before any book).
void CheckPattern(std::string_view utf8Pattern);
// Throws ChapterRuleError when a pattern backtracks past the match limit, or takes long, on long
// lines of one repeated character or word (a pattern kept for later books is checked so).
void CheckBacktracking(std::string_view utf8Pattern);

// Each chapter once: a run of headings with no text between them whose headings recur later (a
// table of contents) loses those entries; a heading that follows its own twin with no text
// between (a decorated line, then a plain one) goes. The list is then cut by places.
void Deduplicate(std::string_view book, ChapterList& list);

// The places of a list's entry texts, for CutChapter (npos outside the list).
EntryPlaceReader EntryPlaces(const ChapterList& list);

// Chapter k of a list cut by places: from the start of heading k's line to the start of heading
// k + 1's line; the first chapter takes in the text before it, the last one runs to the end.
ChapterCut CutChapterAt(std::string_view book, const std::vector<HeadingEntry>& entries, int k);

// Where chapter k's shown text begins in the book (a byte offset), for either kind of list;
// for 默认's cutting, the place CutChapter's text comes from.
std::size_t ShownChapterStart(std::string_view book, const ChapterList& list, int k);
// The chapter whose shown text holds a byte offset of the book (0 when none does).
int ChapterHolding(std::string_view book, const ChapterList& list, std::size_t offset);

// The entry whose heading carries `number` before the heading word `word` (第120回 and 第一百二十回
// for 120 and 回; any word when `word` is 0): the first such whose chapter holds text (not a line
// of a table of contents), else the first such; -1 when there is none.
int EntryCarryingNumber(std::string_view book, const ChapterList& list, long long number, char32_t word = 0);

// A number in Arabic, fullwidth or Chinese numerals (一百零一, 一〇一, 壹佰), or -1.
long long ParseChapterNumber(std::u32string_view numeral);

}  // namespace txt
