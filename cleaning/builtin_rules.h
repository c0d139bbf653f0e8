// The built-in replace rules: ad lines, site addresses and watermarks, lines of decoration. Each
// is off until the user turns it on.
#pragma once

#include <vector>

#include "cleaning/replace_rules.h"

namespace txt {

// In the order they run, before one's own rules; each has its id in `builtin`.
const std::vector<ReplaceRule>& BuiltinRules();

}  // namespace txt
