// The one pass that opens a book in UTF-8, UTF-16 or Big5: the file's bytes become the text
// model in their own buffer, counted as they go, and made as the loading rule makes a text.
#pragma once

#include <cstddef>
#include <string>

#include "platform/codepage.h"

namespace txt {

// A whole file's bytes converted to the text model in their own buffer, as the InPlace
// conversions of codepage.h do, in one pass that also counts as TallyUtf8 and TallyBig5 do
// (badShare 0: no counting, as for UTF-16). `accept`, when given, decides from the count whether the file is
// in that encoding. Rejected (the count says no) and NotInPlace (the text outgrows its buffer a
// third time, or before anything like the encoding was read) give the bytes back as they were;
// the count is then that of the part read.
enum class SourceEncoding { Utf8, Utf16Le, Utf16Be, Big5 };
enum class InPlaceOutcome { Converted, Rejected, NotInPlace };
// `loadingRule`: the text comes out as the loading rule makes it too (it ends before its first
// NUL, every line break is CR LF), in the same pass.
InPlaceOutcome ConvertCountingInPlace(std::string& bytes, std::size_t from, SourceEncoding source, std::size_t badShare,
                                      bool (*accept)(const Tally&), Tally* tally = nullptr, bool loadingRule = false);

}  // namespace txt
