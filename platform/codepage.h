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

// One paragraph of GBK text as GbkToUtf16 reads it, from `from` to the next line break (LF,
// CR LF or a lone CR, never a byte that a character carries along) or, for a longer one, to
// the first character boundary at or past from + maxBytes (then next == contentEnd).
struct GbkParagraph {
    std::size_t contentEnd;  // where its characters end
    std::size_t next;        // where the next one starts, after the line break
    std::size_t units;       // the UTF-16 code units GbkToUtf16 gives for its characters
    // No U+FFFD stands for bytes that are no character, no control character but tab is
    // there, and no character that a text view gives back as another (no-break space, line
    // and paragraph separators, the frame markers U+FDD0 and U+FDD1).
    bool clean;
};
GbkParagraph MeasureGbkParagraph(std::string_view gbk, std::size_t from, std::size_t maxBytes);

// UTF-16 to GBK bytes; a character code page 936 lacks becomes "?".
std::string Utf16ToGbk(std::u16string_view text);

// UTF-16 to GB18030: GBK for every character GBK holds (the euro sign as 0x80, as above), four
// bytes for every other one, so that GbkToUtf16 gives the text back. A lone surrogate is "?".
std::string Utf16ToGb18030(std::u16string_view text);

// UTF-8 (file names on POSIX systems, program output) to GBK and back.
std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);
// What GbkToUtf8 gives, written into a buffer of the caller's that is used again from call to
// call (it only grows); the result points into it.
std::string_view GbkToUtf8Into(std::string_view gbk, std::string& buffer);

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
