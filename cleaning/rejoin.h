// Re-joined paragraphs (智能分段): a book that breaks every line at a fixed width read in whole
// paragraphs. The width is the book's own, measured from its lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reader/position_map.h"

namespace txt {

// How wide a line is: a full-width character two columns, any other one; blanks at its end
// not counted.
int LineColumns(std::u16string_view line);

// The width the book breaks its lines at: the most common width of its non-blank lines, when
// at least a fifth of them (and 20 at least) are within two columns of it; 0 when the book does
// not break at a width (then nothing is joined).
int UsualLineWidth(const std::vector<std::u16string_view>& lines);

// Whether the break after lines[i] (i < size - 1) is one of the width's: the line is about as
// wide as `width`, neither it nor the next is blank or a heading, and it does not end a
// sentence with the next starting a paragraph (an indent; dialogue, where the book's paragraphs
// do not start with an indent).
std::vector<bool> SoftBreaks(const std::vector<std::u16string_view>& lines, int width);

// A heading line: 第…章/回/节/卷…, 序章, 楔子 and the like, Chapter N; short.
bool LooksLikeHeading(std::u16string_view line);

// `text` ('\n' between lines) with its soft breaks joined: the blanks around such a break go
// too, a blank stays between two Latin letters or digits. `width` 0 measures it from the text.
// `map` goes from `text` to the result.
std::u16string Rejoin(std::u16string_view text, PositionMap* map = nullptr, int width = 0);

}  // namespace txt
