// The one converter between the system code page (CP936, GBK, read as GB18030) and Unicode,
// and the encodings a book file may come in: the code page's tables and its own conversions
// (codepage.cpp), UTF-8 and UTF-16 (unicode_bytes.cpp), Big5 (big5.cpp). The one pass that
// opens a book in one of them is reader/one_pass_conversion.h.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace txt {

// GBK bytes to UTF-16. 0x80 is the euro sign, and so is A2E3 as in GB18030; the user-defined
// areas are the Private Use Area from U+E000 on; GB18030's four-byte sequences are the
// characters GBK lacks. A lead byte whose next byte completes no character gives one U+FFFD;
// that next byte is read again only when it is ASCII, so a bad pair never swallows a line
// break and never garbles what follows.
//
// Kept bytes: where a book in another encoding holds a byte sequence that is no character
// (a bad UTF-8 sequence, a lone UTF-16 surrogate, a Big5 code that is none), the text keeps it
// as one of the four-byte sequences past GB18030's last character (E3 32 9A 36 on), which
// stand for one to three bytes each. Each reads as one U+FFFD, and converting the text back
// to the book's encoding writes the bytes as they were.
std::u16string GbkToUtf16(std::string_view gbk);

// The byte in `gbk` where the text GbkToUtf16 gives reaches `units` code units (the end when
// it is shorter). A count that falls between the two units of a character beyond the Basic
// Multilingual Plane gives the byte after it.
std::size_t GbkByteAtUnit(std::string_view gbk, std::size_t units);

// One paragraph of GBK text as GbkToUtf16 reads it, from `from` to the next line break (LF,
// CR LF or a lone CR, never a byte that a character carries along) or, for a longer one, to
// the first character boundary at or past from + maxBytes (then next == contentEnd). A CR
// before a CR LF belongs to that line break, as in a text control given the decoded text with
// the CR before each LF dropped.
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

// Unicode files to GB18030 in one pass. A byte sequence that is no character is kept (see
// above): in UTF-8 the longest start of a character it makes, or one byte; in UTF-16 a lone
// surrogate, or a last odd byte.
std::string Utf8ToGb18030(std::string_view utf8);
std::string Utf16BytesToGb18030(std::string_view bytes, bool bigEndian);
// The same in the file's own buffer, without a second copy: bytes[from, end) becomes the text.
void Utf8ToGb18030InPlace(std::string& bytes, std::size_t from);
void Utf16BytesToGb18030InPlace(std::string& bytes, std::size_t from, bool bigEndian);

// UTF-16 to UTF-8, and to UTF-16 bytes; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::string Utf16ToUtf16Bytes(std::u16string_view text, bool bigEndian);

// Big5 to GB18030: Windows' code page 950, the Hong Kong characters of Big5-HKSCS (嘅 咗 喺),
// and the user-defined areas as the Private Use Area as Windows maps them, from tables made
// once from the system's converter. A byte sequence that is no character is kept, a lead byte
// with the byte after it unless that one is ASCII; so is a code of a character that another
// code writes (saving could not give it back).
std::string Big5ToGb18030(std::string_view big5);
void Big5ToGb18030InPlace(std::string& bytes);

// The text model (GB18030 with kept bytes) back to a book's encoding: each character as that
// encoding writes it, each kept byte sequence as it was. A character Big5 lacks becomes "?".
std::string Gb18030ToUtf8(std::string_view text);
std::string Gb18030ToUtf16Bytes(std::string_view text, bool bigEndian);
std::string Gb18030ToBig5(std::string_view text);
// The same handed to `sink` a block at a time (64 KB at most, the room used again for the
// next), so that nothing the size of the whole is held: a save writes each block as it comes.
using BlockSink = std::function<void(std::string_view)>;
void Gb18030ToUtf8(std::string_view text, const BlockSink& sink);
void Gb18030ToUtf16Bytes(std::string_view text, bool bigEndian, const BlockSink& sink);
void Gb18030ToBig5(std::string_view text, const BlockSink& sink);

// How much of a file reads as characters of an encoding: multi-byte characters, byte sequences
// that are none (counted as the conversion keeps them), and whether the last one is only the
// start of a character cut off by the end (not counted as bad). Counting stops early once bad
// sequences can no longer be at most one in badShare characters, whatever the rest holds.
struct Tally {
    std::size_t characters = 0;
    std::size_t bad = 0;
    bool cutAtEnd = false;
};
Tally TallyUtf8(std::string_view bytes, std::size_t badShare);
Tally TallyBig5(std::string_view bytes, std::size_t badShare);
// The bytes without the sequences that are no Big5 character.
std::string WithoutBadBig5(std::string_view bytes);

}  // namespace txt
