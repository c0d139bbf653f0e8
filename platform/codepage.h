// The one converter between the system code page (CP936, GBK, read as GB18030) and Unicode,
// and the encodings a book file may come in.
#pragma once

#include <string>
#include <string_view>

namespace txt {

// GBK bytes to UTF-16. 0x80 is the euro sign; the user-defined areas are the Private Use Area
// from U+E000 on; GB18030's four-byte sequences are the characters GBK lacks. A lead byte
// whose next byte completes no character gives one U+FFFD; that next byte is read again only
// when it is ASCII, so a bad pair never swallows a line break and never garbles what follows.
std::u16string GbkToUtf16(std::string_view gbk);

// UTF-16 to GBK bytes; a character code page 936 lacks becomes "?".
std::string Utf16ToGbk(std::u16string_view text);

// UTF-16 to GB18030: GBK for every character GBK holds (the euro sign as 0x80, as above), four
// bytes for every other one, so that GbkToUtf16 gives the text back. A lone surrogate is "?".
std::string Utf16ToGb18030(std::u16string_view text);

// UTF-8 (file names on POSIX systems, program output) to GBK and back.
std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);

// Unicode files to GB18030 in one pass. A byte sequence that is no character becomes U+FFFD.
std::string Utf8ToGb18030(std::string_view utf8);
std::string Utf16BytesToGb18030(std::string_view bytes, bool bigEndian);
// The same in the file's own buffer, without a second copy: bytes[from, end) becomes the text.
void Utf8ToGb18030InPlace(std::string& bytes, std::size_t from);
void Utf16BytesToGb18030InPlace(std::string& bytes, std::size_t from, bool bigEndian);

// UTF-16 to UTF-8, and to UTF-16 bytes; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::string Utf16ToUtf16Bytes(std::u16string_view text, bool bigEndian);

// Big5 (as Windows writes it, code page 950) through the system's converter. A byte sequence
// that is no character becomes U+FFFD; a character Big5 lacks becomes "?".
std::u16string Big5ToUtf16(std::string_view big5);
std::string Utf16ToBig5(std::u16string_view text);
// True when every byte sequence is a Big5 character; with allowCutEnd, the last one may be
// cut off by the end (a sample of a longer file).
bool IsValidBig5(std::string_view bytes, bool allowCutEnd = false);

}  // namespace txt
