// Reading comfort settings: continuous reading, auto-scroll, typesetting and themes, each in a
// Config.ini section of its own. The font and background keys keep their meaning: a theme
// writes its colours into them.
#pragma once

#include <cstdint>
#include <string_view>

#include "reader/typesetting.h"
#include "settings/options.h"

namespace txt {

inline constexpr BoolOption kContinuousReading{"reading", "continuous", true};
// Auto-scroll speed in pixels per second.
inline constexpr IntOption kAutoScrollSpeed{"reading", "autoscroll-speed", 30, 5, 600};

// Line pitch in percent of the font's line height.
inline constexpr IntOption kLineSpacing{"typeset", "line-spacing", 100, 100, 300};
// Extra pixels after each paragraph.
inline constexpr IntOption kParagraphSpacing{"typeset", "paragraph-spacing", 0, 0, 200};
inline constexpr IntOption kLeftMargin{"typeset", "margin-left", 0, 0, 2000};
inline constexpr IntOption kRightMargin{"typeset", "margin-right", 0, 0, 2000};
// The widest a line may be, centred in a wider view; 0 for no limit.
inline constexpr IntOption kMaxTextWidth{"typeset", "max-width", 0, 0, 10000};
inline constexpr BoolOption kUniformIndent{"typeset", "indent", false};
inline constexpr BoolOption kHideBlankLines{"typeset", "hide-blank-lines", false};

Typesetting ReadTypesetting(const OptionStore& store);
void WriteTypesetting(const OptionStore& store, const Typesetting& typesetting);

// Themes. "system" is the look without a theme: the window's own colours, the view's from 背景 and
// 字体 alone.
inline constexpr std::string_view kThemeNames[] = {"system", "day", "night", "sepia", "custom"};
enum class ThemeKind { System, Day, Night, Sepia, Custom };
inline constexpr ChoiceOption kTheme{"theme", "name", kThemeNames, 0};
// The user's own colours (colour values: blue * 65536 + green * 256 + red).
inline constexpr IntOption kCustomBackground{"theme", "background", 16777215, 0, 16777215};
inline constexpr IntOption kCustomText{"theme", "text", 0, 0, 16777215};
inline constexpr IntOption kCustomSelection{"theme", "selection", 14120960, 0, 16777215};  // RGB(0, 120, 215)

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
