// UTF-8 and UTF-16 for the cleaning rules, whose files and patterns are UTF-8 and whose texts
// are what the view shows (UTF-16).
#pragma once

#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace txt {

// Bytes that are no UTF-8 become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace txt
