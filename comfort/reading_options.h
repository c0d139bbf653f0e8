// Reading comfort settings: continuous reading, auto-scroll, typesetting and themes, each in a
// Config.ini section of its own. The font and background keys keep their meaning: a theme
// writes its colours into them.
#pragma once

#include <cstdint>
#include <string_view>

#include "reader/typesetting.h"
#include "settings/option_table.h"

namespace txt {

Typesetting ReadTypesetting(const OptionStore& store);
void WriteTypesetting(const OptionStore& store, const Typesetting& typesetting);

// Themes, in the order of kThemeNames. System is the look without a theme: the window's own
// colours, the view's from 背景 and 字体 alone.
enum class ThemeKind { System, Day, Night, Sepia, Custom };

struct ThemeColors {
    std::int32_t background = 16777215;
    std::int32_t text = 0;
    std::int32_t selection = 14120960;
    bool dark = false;  // the whole window turns dark
};
// The colours of a preset; for Custom the stored ones; for System nothing is set.
ThemeColors PresetColors(ThemeKind kind);
ThemeColors ReadThemeColors(const OptionStore& store, ThemeKind kind);
// Whether light text on a dark background: by the background's lightness.
bool IsDarkColor(std::int32_t value);

}  // namespace txt
