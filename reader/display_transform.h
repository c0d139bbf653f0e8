// What the text view shows for a paragraph when that differs from the book's characters
// (replace rules, another script, an indent), and the pipeline of such steps.
#pragma once

#include <QString>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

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

// The steps of the display pipeline, in the order they run: replace rules, the re-joining of
// broken lines, the script; typesetting (the indent) comes after all of them in the layout.
enum class DisplayStage { ReplaceRules, Rejoin, Script };
inline constexpr std::size_t kDisplayStages = 3;

// Steps run one after the other, their maps composed, so that every shown position still maps
// to the book's.
class TransformChain : public DisplayTransform {
public:
    explicit TransformChain(std::vector<std::shared_ptr<const DisplayTransform>> steps) : steps_(std::move(steps)) {}
    QString Display(const QString& text, PositionMap& map) const override
    {
        QString shown = text;
        map = PositionMap();
        for (const auto& step : steps_) {
            PositionMap stepMap;
            shown = step->Display(shown, stepMap);
            map = PositionMap::Compose(map, stepMap);
        }
        return shown;
    }

private:
    std::vector<std::shared_ptr<const DisplayTransform>> steps_;
};

}  // namespace txt
