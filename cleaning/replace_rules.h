// Replace rules (净化): what a rule is, and the rules of one book compiled into a step that
// takes ads and watermarks out of a text, with the map back to the text's own positions.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reader/position_map.h"

namespace txt {

// What a rule is applied to: the book's text, the chapters' titles.
enum class RuleTarget { Text, Titles };

// Texts are UTF-8.
struct ReplaceRule {
    std::string name;
    std::string group;
    std::string pattern;
    // Empty removes what matched. In a regular expression $0 to $9 stand for the match and its
    // groups and \$ for a dollar.
    std::string replacement;
    bool isRegex = false;
    // Empty: every book. Otherwise words (split at , ; ， ；) one of which the book's name holds.
    std::string scope;
    // Books whose name holds one of these words are left out.
    std::string excludeScope;
    bool onText = true;
    bool onTitles = false;
    bool enabled = true;
    int order = 0;
    int timeoutMs = 0;    // kept as it came; the match limit bounds every rule
    std::string builtin;  // the id of a built-in rule; empty for one's own

    bool operator==(const ReplaceRule&) const = default;
};

// Whether `rule` applies to the book of this name (UTF-8), on or off aside.
bool AppliesToBook(const ReplaceRule& rule, std::string_view bookName);

// Why the rule cannot be used (UTF-8: a pattern that does not compile, matches the empty text,
// backtracks past the match limit, or would take most of an ordinary text away); empty when it
// can.
std::string RuleProblem(const ReplaceRule& rule);

// PCRE2's match limit for one rule on one paragraph: past it the rule leaves that paragraph as
// it was.
inline constexpr unsigned kRuleMatchLimit = 1'000'000;

struct RefusedRule {
    std::string name;
    std::string reason;
};

// How often each rule matched in a text, with a few of the matches.
struct RuleMatches {
    std::string name;
    int count = 0;
    std::vector<std::u16string> samples;  // at most three, each with some text around it
};

class CompiledRules {
public:
    // The rules that are on, apply to `bookName` and to `target` and can be used, in their
    // order; each one left out for a problem is added to `refused` with the reason.
    static std::shared_ptr<const CompiledRules> Compile(const std::vector<ReplaceRule>& rules,
                                                        std::string_view bookName, RuleTarget target,
                                                        std::vector<RefusedRule>* refused = nullptr);
    ~CompiledRules();
    CompiledRules(const CompiledRules&) = delete;
    CompiledRules& operator=(const CompiledRules&) = delete;

    int Count() const { return static_cast<int>(rules_.size()); }
    bool Empty() const { return rules_.empty(); }

    // `text` with every rule applied in order; `map` goes from `text` to the result. Safe on
    // several threads at once.
    std::u16string Apply(std::u16string_view text, PositionMap& map) const;
    std::u16string Apply(std::u16string_view text) const
    {
        PositionMap map;
        return Apply(text, map);
    }
    // The names of rules that gave up on some text at the match limit since they were compiled.
    std::vector<std::string> OverLimit() const;

    // Each rule's matches in `line` (each rule on the text the rules before it left) added to
    // `into` (one entry per rule, made on the first call). `context` characters are kept on
    // either side of a sample.
    void AddMatches(std::u16string_view line, std::vector<RuleMatches>& into, int context = 12) const;

private:
    struct Rule;
    CompiledRules() = default;
    // One rule on `text`; false when it gave up at the match limit (the text stays as it was).
    bool ApplyOne(const Rule& rule, std::u16string_view text, std::u16string& out, PositionMap& map,
                  std::vector<std::pair<int, int>>* hits = nullptr) const;
    std::vector<std::unique_ptr<Rule>> rules_;
};

}  // namespace txt
