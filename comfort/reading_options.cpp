#include "comfort/reading_options.h"

#include "settings/appearance_values.h"

namespace txt {

Typesetting ReadTypesetting(const OptionStore& store)
{
    Typesetting t;
    t.lineSpacingPercent = store.Get(kLineSpacing);
    t.paragraphSpacing = store.Get(kParagraphSpacing);
    t.leftMargin = store.Get(kLeftMargin);
    t.rightMargin = store.Get(kRightMargin);
    t.maxWidth = store.Get(kMaxTextWidth);
    t.uniformIndent = store.Get(kUniformIndent);
    t.hideBlankLines = store.Get(kHideBlankLines);
    return t;
}

void WriteTypesetting(const OptionStore& store, const Typesetting& t)
{
    store.Set(kLineSpacing, t.lineSpacingPercent);
    store.Set(kParagraphSpacing, t.paragraphSpacing);
    store.Set(kLeftMargin, t.leftMargin);
    store.Set(kRightMargin, t.rightMargin);
    store.Set(kMaxTextWidth, t.maxWidth);
    store.Set(kUniformIndent, t.uniformIndent);
    store.Set(kHideBlankLines, t.hideBlankLines);
}

bool IsDarkColor(std::int32_t value)
{
    const Rgb rgb = RgbFromColorValue(value);
    // Relative luminance in 0..255 (Rec. 601 weights).
    return rgb.red * 299 + rgb.green * 587 + rgb.blue * 114 < 128 * 1000;
}

ThemeColors PresetColors(ThemeKind kind)
{
    const auto value = [](int r, int g, int b) { return ColorValueFromRgb(Rgb{r, g, b}); };
    switch (kind) {
        case ThemeKind::Day:
            return {value(255, 255, 255), value(0, 0, 0), value(0, 120, 215), false};
        case ThemeKind::Night:
            return {value(30, 30, 30), value(200, 200, 200), value(38, 79, 120), true};
        case ThemeKind::Sepia:
            return {value(245, 236, 215), value(91, 70, 54), value(196, 164, 120), false};
        case ThemeKind::System:
        case ThemeKind::Custom:
            break;
    }
    return {};
}

ThemeColors ReadThemeColors(const OptionStore& store, ThemeKind kind)
{
    if (kind != ThemeKind::Custom) return PresetColors(kind);
    ThemeColors colors;
    colors.background = store.Get(kCustomBackground);
    colors.text = store.Get(kCustomText);
    colors.selection = store.Get(kCustomSelection);
    colors.dark = IsDarkColor(colors.background);
    return colors;
}

}  // namespace txt
