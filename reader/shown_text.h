// The text of an indexed GBK book as the text view gives it back: its own characters, or the
// characters shown through a display transform (another script), one '\n' per line break. No
// view is needed, so a whole book can be converted on any thread (for saving it).
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "reader/display_transform.h"
#include "reader/line_index.h"

namespace txt {

// The whole of `gbk` as the standard control gives it back: one '\n' per line break (CR LF
// is one), a no-break space as a space.
QString PlainTextOf(std::string_view gbk);

// Paragraph (piece) `para` of the indexed bytes, decoded, without its line break; empty when
// the bytes are no longer there.
QString ParagraphTextIn(const LineIndex& index, std::string_view bytes, int para);

// Positions [from, to) of the indexed bytes, one '\n' per line break.
QString TextIn(const LineIndex& index, std::string_view bytes, int from, int to);

// Positions [from, to) of the indexed bytes as shown through `transform`. `onParagraphs`
// hears now and then how many paragraphs were done since it last heard; a stop requested ends
// it early with nothing.
QString ShownTextIn(const LineIndex& index, std::string_view bytes, const DisplayTransform& transform, int from, int to,
                    std::stop_token stop = {}, const std::function<void(int)>& onParagraphs = {});

// A text at least this long is shown in parts, one a core.
inline constexpr std::size_t kShownTextPartBytes = 4u << 20;

// The whole of `gbk` as shown through `transform` (what a view holding it gives back); a long
// text is shown on every core. `progress` hears the share done (0 to 1) now and then, from any
// thread; a stop requested ends it early with nothing.
std::u16string ShownPlainTextOf(std::string_view gbk, const DisplayTransform& transform, std::stop_token stop = {},
                                const std::function<void(double)>& progress = {});

}  // namespace txt
