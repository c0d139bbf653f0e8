// Positions between a text and the text shown for it, where stretches of the shown text differ
// in length from the characters they stand for (a phrase in another script, an inserted indent).
#pragma once

#include <vector>

namespace txt {

class PositionMap {
public:
    // The source's [sourceFrom, sourceFrom + sourceLength) shows as the display's
    // [displayFrom, displayFrom + displayLength). Stretches are added in text order; between
    // them source and display run alike, one unit for one.
    void AddStretch(int sourceFrom, int sourceLength, int displayFrom, int displayLength);
    bool IsIdentity() const { return stretches_.empty(); }
    // The same map with the display's first `replaced` units shown as `shown` units instead (an
    // indent put in place of the blanks a paragraph starts with). The replaced units must lie
    // before the map's first stretch.
    PositionMap WithLeadingReplaced(int replaced, int shown) const;
    // The map of two transforms run one after the other: `first` from the source to an
    // intermediate text, `second` from that text to the display. Stretches that touch or overlap
    // in the intermediate text become one.
    // Adds the stretches of `map`, moved by the offsets, after this map's own (a map of a text
    // that follows the one this map is of).
    void Append(const PositionMap& map, int sourceOffset, int displayOffset);
    static PositionMap Compose(const PositionMap& first, const PositionMap& second);

    // A position inside a stretch goes to the nearer of the stretch's ends on the other side, the
    // start when both are as near.
    int ToDisplay(int source) const;
    int ToSource(int display) const;

private:
    struct Stretch {
        int source, sourceEnd, display, displayEnd;
    };
    std::vector<Stretch> stretches_;
};

}  // namespace txt
