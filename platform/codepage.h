// The one converter between the system code page (CP936, GBK) and Unicode.
#pragma once

#include <string>
#include <string_view>

namespace txt {

// GBK bytes to UTF-16. 0x80 is the euro sign; a byte sequence that is no character becomes
// U+FFFD and the conversion goes on with the next byte, so nothing after it is lost.
std::u16string GbkToUtf16(std::string_view gbk);

// UTF-16 to GBK bytes; a character code page 936 lacks becomes "?".
std::string Utf16ToGbk(std::u16string_view text);

// UTF-8 (file names on POSIX systems, program output) to GBK and back.
std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);

}  // namespace txt
