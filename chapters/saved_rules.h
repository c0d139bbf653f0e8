// One's own chapter rules kept under a name: the store in Config.ini ([chapter_rules]), and the
// rule set as JSON, exported and imported; Legado's (阅读) txtTocRule.json imports as well.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "settings/options.h"

namespace txt {

// A saved rule: its name and its pattern (both UTF-8; the pattern in PCRE2's form).
struct SavedChapterRule {
    std::string name;
    std::string pattern;
    bool operator==(const SavedChapterRule&) const = default;
};

// A rule that was not taken, with the reason (UTF-8).
struct RefusedChapterRule {
    std::string name;
    std::string reason;
};

struct ChapterRulesImport {
    std::vector<SavedChapterRule> rules;
    std::vector<RefusedChapterRule> refused;
};

inline constexpr std::size_t kMaxSavedChapterRules = 200;
// A book's own pattern is stored in at most 1024 bytes; a saved one must fit there.
inline constexpr std::size_t kMaxSavedPatternBytes = 1000;
inline constexpr std::size_t kMaxSavedNameBytes = 200;
inline constexpr std::size_t kMaxChapterRulesFileBytes = 1024 * 1024;

// A Java regular expression (as Legado writes its rules) in PCRE2's form: \uXXXX becomes
// \x{XXXX}, \p{IsHan} \p{Han}. Throws Error (UTF-8 message) for what PCRE2 cannot take the same
// way (class intersection &&, \p{javaXxx}, \p{InBlock}).
std::string JavaPatternToPcre(std::string_view java);

// Our export ({"name","pattern"} objects) or Legado's (name, rule, example, serialNumber, enable):
// an array of rules or a single one. Each rule is checked as one's own pattern is; a bad one is
// refused with the reason, the others are taken (in serialNumber order where given). At most
// kMaxSavedChapterRules are taken; a file that is no JSON or too large gives one refusal.
ChapterRulesImport ParseChapterRulesJson(std::string_view json);

// The rules as a JSON array (UTF-8, indented), readable by ParseChapterRulesJson and, through
// its "rule" field, by Legado.
std::string ChapterRulesToJson(const std::vector<SavedChapterRule>& rules);

// The name and pattern checked for keeping; the reason (UTF-8) when it cannot be kept, else "".
std::string SavedRuleProblem(const SavedChapterRule& rule);

struct StoredChapterRules {
    std::vector<SavedChapterRule> rules;
    std::vector<std::string> damaged;  // "第 N 条" for each entry that could not be read
};

// [chapter_rules] of Config.ini: "count", then "1" … "count", each a line of ASCII JSON. A damaged
// entry is left out (and named); the others load.
StoredChapterRules LoadSavedChapterRules(const OptionStore& store);
void SaveSavedChapterRules(const OptionStore& store, const std::vector<SavedChapterRule>& rules);

// Adds imported rules to a list: a rule of the same name is replaced; past the limit the rest
// are refused.
void MergeChapterRules(std::vector<SavedChapterRule>& into, ChapterRulesImport& imported);

}  // namespace txt
