// Appearance values as Config.ini stores them: colour values, font sizes in points and pixels.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/text_utils.h"
#include "settings/option_table.h"  // the appearance's sections and keys, white (kWhiteColorValue)

namespace txt {

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// blue * 65536 + green * 256 + red.
std::int32_t ColorValueFromRgb(Rgb rgb);

// A value whose top byte is 0xFF names a system colour by its index in the low byte.
bool IsSystemColorValue(std::int32_t value);
int SystemColorIndex(std::int32_t value);

// The explicit colour of a value (its low three bytes).
Rgb RgbFromColorValue(std::int32_t value);

// a * b / c rounded to the nearest integer, halves away from zero; c = 0 gives -1.
int MulDivRounded(int a, int b, int c);

// points = pixels * 72 / dpi and pixels = points * dpi / 72, to the nearest integer.
int PointsFromPixels(int pixels, int dpi);
int PixelsFromPoints(int points, int dpi);

// A font keeps at most 31 bytes of a typeface name (never half a character).
inline constexpr std::size_t kMaxTypefaceBytes = 31;
Text TypefaceName(std::string_view name);

}  // namespace txt
