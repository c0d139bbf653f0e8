#include "reader/position_map.h"

#include <algorithm>
#include <climits>

namespace txt {

void PositionMap::AddStretch(int sourceFrom, int sourceLength, int displayFrom, int displayLength)
{
    stretches_.push_back({sourceFrom, sourceFrom + sourceLength, displayFrom, displayFrom + displayLength});
}

namespace {
// Where `at` goes through the last stretch that starts at or before it: the ends' members name
// the side it comes from (from, fromEnd) and the side it goes to (to, toEnd).
template <class It, class From, class To>
int Map(It begin, It end, int at, From from, To to)
{
    const It after = std::upper_bound(begin, end, at, [&](int value, const auto& s) { return value < from(s).first; });
    if (after == begin) return at;
    const auto& s = *(after - 1);
    const auto [a, aEnd] = from(s);
    const auto [b, bEnd] = to(s);
    if (at >= aEnd) return at - aEnd + bEnd;
    return 2 * (at - a) <= aEnd - a ? b : bEnd;
}
}  // namespace

PositionMap PositionMap::WithLeadingReplaced(int replaced, int shown) const
{
    PositionMap map;
    map.AddStretch(0, replaced, 0, shown);
    const int shift = shown - replaced;
    for (const Stretch& s : stretches_)
        map.AddStretch(s.source, s.sourceEnd - s.source, s.display + shift, s.displayEnd - s.display);
    return map;
}

void PositionMap::Append(const PositionMap& map, int sourceOffset, int displayOffset)
{
    for (const Stretch& s : map.stretches_)
        AddStretch(s.source + sourceOffset, s.sourceEnd - s.source, s.display + displayOffset,
                   s.displayEnd - s.display);
}

PositionMap PositionMap::Compose(const PositionMap& first, const PositionMap& second)
{
    if (first.IsIdentity()) return second;
    if (second.IsIdentity()) return first;
    const std::vector<Stretch>& a = first.stretches_;   // source -> middle
    const std::vector<Stretch>& b = second.stretches_;  // middle -> display
    PositionMap map;
    std::size_t i = 0, j = 0;
    // Outside the stretches, source = middle + shiftA and display = middle + shiftB.
    int shiftA = 0, shiftB = 0;
    while (i < a.size() || j < b.size()) {
        const int m0 = std::min(i < a.size() ? a[i].display : INT_MAX, j < b.size() ? b[j].source : INT_MAX);
        const int sourceFrom = m0 + shiftA, displayFrom = m0 + shiftB;
        int m1 = m0;
        for (bool grew = true; grew;) {
            grew = false;
            if (i < a.size() && a[i].display <= m1) {
                m1 = std::max(m1, a[i].displayEnd);
                shiftA = a[i].sourceEnd - a[i].displayEnd;
                ++i;
                grew = true;
            } else if (j < b.size() && b[j].source <= m1) {
                m1 = std::max(m1, b[j].sourceEnd);
                shiftB = b[j].displayEnd - b[j].sourceEnd;
                ++j;
                grew = true;
            }
        }
        map.AddStretch(sourceFrom, m1 + shiftA - sourceFrom, displayFrom, m1 + shiftB - displayFrom);
    }
    return map;
}

int PositionMap::ToDisplay(int source) const
{
    return Map(
        stretches_.begin(), stretches_.end(), source, [](const Stretch& s) { return std::pair(s.source, s.sourceEnd); },
        [](const Stretch& s) { return std::pair(s.display, s.displayEnd); });
}

int PositionMap::ToSource(int display) const
{
    return Map(
        stretches_.begin(), stretches_.end(), display,
        [](const Stretch& s) { return std::pair(s.display, s.displayEnd); },
        [](const Stretch& s) { return std::pair(s.source, s.sourceEnd); });
}

}  // namespace txt
