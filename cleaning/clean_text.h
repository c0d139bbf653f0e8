// A text as the reader shows it cleaned: the replace rules on each line, then the lines broken
// at the book's width re-joined. The view runs the same steps paragraph by paragraph; txtbook
// runs them on a chapter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cleaning/replace_rules.h"
#include "reader/position_map.h"

namespace txt {

// `text` has '\n' between lines. `rules` may be null; `map` (may be null) goes from `text` to
// the result.
std::u16string CleanText(std::u16string_view text, const CompiledRules* rules, bool join, PositionMap* map = nullptr);

// Each rule's matches in every line of `text`.
std::vector<RuleMatches> MatchesInText(const CompiledRules& rules, std::u16string_view text, int context = 12);

}  // namespace txt
