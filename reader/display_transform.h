// What the text view shows for a paragraph when that differs from the book's characters
// (another script, an indent).
#pragma once

#include <QString>

#include "reader/position_map.h"

namespace txt {

// The shown text of a paragraph and the map between the book's positions and the shown ones.
// The view lays out and draws the shown text; its positions (caret, selection, scroll bar) stay
// the book's.
class DisplayTransform {
public:
    virtual ~DisplayTransform() = default;
    // `text` is one paragraph (or piece of one) as the book holds it, without its line break.
    virtual QString Display(const QString& text, PositionMap& map) const = 0;
};

}  // namespace txt
