// The replace rules as JSON: the list one exports and imports, in the fields of Legado's (阅读)
// replace rules, so that its exported files import as they are and ours import there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cleaning/replace_rules.h"

namespace txt {

struct RulesImport {
    std::vector<ReplaceRule> rules;    // the good ones, in the file's order (by "order" where given)
    std::vector<RefusedRule> refused;  // each bad one with the reason; a file that is no JSON: one entry
};

// An array of rules or a single rule. A rule needs "pattern"; "name" (else the pattern),
// "group", "replacement", "scope", "excludeScope", "isRegex" (true when missing, as Legado
// writes it), "scopeContent" (true when missing), "scopeTitle", "isEnabled" (true when missing),
// "order" (or "sortOrder") and "timeoutMillisecond" are read where present; other fields are
// ignored. A rule whose pattern cannot be used is refused with the reason.
RulesImport ParseRulesJson(std::string_view json);

// The rules as a JSON array (UTF-8, indented), every field above written.
std::string RulesToJson(const std::vector<ReplaceRule>& rules);

// One rule as one line of ASCII JSON (\u escapes), as Config.ini keeps it; and back (nothing
// when the line is damaged).
std::string RuleToLine(const ReplaceRule& rule);
bool RuleFromLine(std::string_view line, ReplaceRule& rule);

}  // namespace txt
