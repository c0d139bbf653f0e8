#include "settings/appearance_values.h"

#include <cstdlib>

namespace txt {

std::int32_t ColorValueFromRgb(Rgb rgb)
{
    return static_cast<std::int32_t>(((rgb.blue & 0xFF) << 16) | ((rgb.green & 0xFF) << 8) | (rgb.red & 0xFF));
}

bool IsSystemColorValue(std::int32_t value)
{
    return (static_cast<std::uint32_t>(value) >> 24) == 0xFFu;
}

int SystemColorIndex(std::int32_t value)
{
    return static_cast<int>(static_cast<std::uint32_t>(value) & 0xFFu);
}

Rgb RgbFromColorValue(std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    return Rgb{static_cast<int>(v & 0xFFu), static_cast<int>((v >> 8) & 0xFFu), static_cast<int>((v >> 16) & 0xFFu)};
}

int MulDivRounded(int a, int b, int c)
{
    if (c == 0) return -1;
    const long long product = static_cast<long long>(a) * b;
    const long long quotient = product / c;
    const long long remainder = product % c;
    long long result = quotient;
    if (2 * std::llabs(remainder) >= std::llabs(static_cast<long long>(c)))
        result += ((product < 0) != (c < 0)) ? -1 : 1;
    if (result > INT32_MAX || result < INT32_MIN) return -1;
    return static_cast<int>(result);
}

int PointsFromPixels(int pixels, int dpi)
{
    return MulDivRounded(pixels, 72, dpi);
}
int PixelsFromPoints(int points, int dpi)
{
    return MulDivRounded(points, dpi, 72);
}

Text TypefaceName(std::string_view name)
{
    std::size_t i = 0;
    while (i < name.size()) {
        const std::size_t n = IsLeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size() ? 2 : 1;
        if (i + n > kMaxTypefaceBytes) break;
        i += n;
    }
    return Text(name.substr(0, i));
}

}  // namespace txt
