// Text utilities: the GBK byte-string model and the small operations every part of the reader uses.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace txt {

// A text is a GBK byte string; positions are 1-based bytes, 0 means "not found".
using Text = std::string;

// The error every operation and command raises; its message is the system's own text (GBK).
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline bool IsLeadByte(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

// True when 1-based position i of text is the second byte of a double-byte character.
bool IsTrailPosition(std::string_view text, std::size_t i);

// The first character start at or after zero-based offset pos (pos itself, or pos + 1 when pos
// holds a trail byte), given that zero-based offset knownStart <= pos starts a character.
std::size_t CharacterStartAfter(std::string_view text, std::size_t knownStart, std::size_t pos);

std::size_t FindSubstring(std::string_view text, std::string_view needle);
Text ExtractBetween(std::string_view data, std::string_view startMarker, std::string_view endMarker);
Text LeftChars(std::string_view text, int n);
Text RightChars(std::string_view text, int n);
Text TrimBlanks(std::string_view text);
Text ReplaceAllIgnoreCase(std::string_view text, std::string_view pattern, std::string_view replacement);
std::int32_t ParseInteger(std::string_view text);
Text IntegerToText(std::int32_t n);

// Parts of a path: "/" separates folders; on Windows "\" and ":" do too, unless they are the
// second byte of a character.
Text FileName(std::string_view path);
Text FileBaseName(std::string_view path);
Text FolderWithSeparator(std::string_view path);
Text FolderWithoutSeparator(std::string_view path);

}  // namespace txt
