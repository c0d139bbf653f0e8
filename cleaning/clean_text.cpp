#include "cleaning/clean_text.h"

#include "cleaning/rejoin.h"

namespace txt {

namespace {

template <class Each>
void ForEachLine(std::u16string_view text, Each each)
{
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(u'\n', start);
        each(start, text.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start),
             end != std::u16string_view::npos);
        if (end == std::u16string_view::npos) break;
        start = end + 1;
    }
}

}  // namespace

std::u16string CleanText(std::u16string_view text, const CompiledRules* rules, bool join, PositionMap* map)
{
    std::u16string clean;
    PositionMap rulesMap;
    if (rules && !rules->Empty()) {
        clean.reserve(text.size());
        ForEachLine(text, [&](std::size_t start, std::u16string_view line, bool breakAfter) {
            PositionMap lineMap;
            const std::u16string shown = rules->Apply(line, lineMap);
            // The line's stretches, placed where the line starts on either side.
            rulesMap.Append(lineMap, static_cast<int>(start), static_cast<int>(clean.size()));
            clean += shown;
            if (breakAfter) clean += u'\n';
        });
    } else {
        clean.assign(text);
    }
    if (!join) {
        if (map) *map = std::move(rulesMap);
        return clean;
    }
    PositionMap joinMap;
    std::u16string joined = Rejoin(clean, &joinMap);
    if (map) *map = PositionMap::Compose(rulesMap, joinMap);
    return joined;
}

std::vector<RuleMatches> MatchesInText(const CompiledRules& rules, std::u16string_view text, int context)
{
    std::vector<RuleMatches> matches;
    ForEachLine(text, [&](std::size_t, std::u16string_view line, bool) { rules.AddMatches(line, matches, context); });
    if (matches.empty()) rules.AddMatches({}, matches, context);
    return matches;
}

}  // namespace txt
