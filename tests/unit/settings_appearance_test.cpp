#include "settings/appearance_values.h"

#include <gtest/gtest.h>

#include "gbk.h"

using namespace txt;

TEST(AppearanceValues, ColorValuesAreBlueGreenRed)
{
    EXPECT_EQ(ColorValueFromRgb({255, 0, 0}), 255);
    EXPECT_EQ(ColorValueFromRgb({0, 255, 0}), 65280);
    EXPECT_EQ(ColorValueFromRgb({0, 0, 255}), 16711680);
    EXPECT_EQ(ColorValueFromRgb({255, 255, 255}), kWhiteColorValue);
    EXPECT_EQ(ColorValueFromRgb({10, 20, 30}), 30 * 65536 + 20 * 256 + 10);
    const Rgb back = RgbFromColorValue(30 * 65536 + 20 * 256 + 10);
    EXPECT_EQ(back.red, 10);
    EXPECT_EQ(back.green, 20);
    EXPECT_EQ(back.blue, 30);
    // clWindow of the platform: 0xFF000005.
    EXPECT_TRUE(IsSystemColorValue(static_cast<std::int32_t>(0xFF000005u)));
    EXPECT_EQ(SystemColorIndex(static_cast<std::int32_t>(0xFF000005u)), 5);
    EXPECT_FALSE(IsSystemColorValue(kWhiteColorValue));
}

TEST(AppearanceValues, PointsAndPixelsRoundToTheNearest)
{
    struct Case {
        int pixels, dpi, points;
    } toPoints[] = {{12, 96, 9}, {16, 96, 12}, {14, 96, 11}, {13, 96, 10}, {15, 120, 9}, {0, 96, 0}, {-12, 96, -9}};
    for (const Case& c : toPoints) EXPECT_EQ(PointsFromPixels(c.pixels, c.dpi), c.points) << c.pixels << "@" << c.dpi;
    struct Back {
        int points, dpi, pixels;
    } toPixels[] = {{9, 96, 12}, {10, 96, 13}, {11, 96, 15}, {12, 120, 20}, {0, 96, 0}, {-9, 96, -12}};
    for (const Back& c : toPixels) EXPECT_EQ(PixelsFromPoints(c.points, c.dpi), c.pixels) << c.points << "@" << c.dpi;
    EXPECT_EQ(MulDivRounded(5, 1, 2), 3);  // a half goes away from zero
    EXPECT_EQ(MulDivRounded(-5, 1, 2), -3);
    EXPECT_EQ(MulDivRounded(1, 1, 0), -1);
}

TEST(AppearanceValues, TypefaceNameKeeps31BytesOfWholeCharacters)
{
    EXPECT_EQ(TypefaceName(Gbk("宋体")), Gbk("宋体"));
    EXPECT_EQ(TypefaceName(std::string(40, 'a')), std::string(31, 'a'));
    std::string chinese;
    for (int i = 0; i < 20; ++i) chinese += Gbk("字");
    EXPECT_EQ(TypefaceName(chinese).size(), 30u);
    EXPECT_EQ(TypefaceName("a" + chinese).size(), 31u);
}
