// Which encoding a book file is in, and its bytes as the text model wants them (GB18030).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace txt {

struct TextEncoding {
    enum class Kind { Gbk, Gb18030, Utf8, Utf16Le, Utf16Be, Big5 };
    Kind kind = Kind::Gbk;
    bool bom = false;  // the file began with a byte-order mark

    friend bool operator==(const TextEncoding&, const TextEncoding&) = default;
};

// A byte-order mark decides; else a file that is overwhelmingly UTF-8 (at least one multi-byte
// character, and at most one bad byte sequence for every 100 of them; a character cut off by
// the end does not count) is UTF-8; else the statistical detector chooses between GBK and
// Big5, and Big5 is taken when the whole file is overwhelmingly Big5 by the same measure.
// Whatever it is unsure of, or names otherwise, is GBK (named GB18030 when the first megabyte
// holds one of its four-byte sequences: the same bytes, the same handling).
TextEncoding DetectEncoding(std::string_view bytes);

// The book's bytes in the text model: GBK and GB18030 bytes stay as they are; every other
// encoding is decoded (its byte-order mark dropped) and written as GB18030, which holds every
// character; byte sequences that are no character are kept (see GbkToUtf16). The loading rule
// then applies as to any book.
std::string ToBookBytes(std::string_view bytes, TextEncoding encoding);

// Detects, then converts in place.
TextEncoding ConvertToBookBytes(std::string& bytes);
// The same, then the loading rule (see book.h): what the open command does with a file's bytes.
// A converted book gets both in one pass.
TextEncoding ConvertToBookText(std::string& bytes);

// Text of the text model (the book's, or a part of it) in the book's own encoding: GBK and
// GB18030 as they are, UTF-8 and UTF-16 with the byte-order mark the book had, Big5 as Big5;
// kept bytes as they were in the file. ToBookBytes of a file's bytes comes back to them.
std::string FromBookBytes(std::string_view text, TextEncoding encoding);
// The same handed to `write` a block at a time, the byte-order mark first, without a copy of
// the whole (GBK and GB18030 text is handed over as it is, in one piece).
void WriteFromBookBytes(std::string_view text, TextEncoding encoding,
                        const std::function<void(std::string_view)>& write);

// "GBK", "GB18030", "UTF-8", "UTF-8 with BOM", "UTF-16LE", "UTF-16BE" (each with " with BOM"
// when it had one), "Big5".
std::string EncodingName(TextEncoding encoding);

}  // namespace txt
