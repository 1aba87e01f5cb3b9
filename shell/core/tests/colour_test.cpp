/*
 * Tests colour arithmetic in linear light: sRGB bytes are decoded through a table, mixed, scaled
 * or compared as linear values, and encoded back to bytes. The tables are checked first, then the
 * round trip that rests on them, then mixing, saturation and the contrast score. The last tests
 * cover the byte order against QColor and the system colours.
 */
#include "shell/core/colour.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ColourTest, DecodingTableHoldsTheStandardValues)
{
    EXPECT_DOUBLE_EQ(sRGB[0], 0.0);
    EXPECT_NEAR(sRGB[1], 0.000303526983548838, 1e-18);
    EXPECT_NEAR(sRGB[128], 0.215860500113899, 1e-15);
    EXPECT_DOUBLE_EQ(sRGB[255], 1.0);
    // The linear segment ends at 10 (c = 0.0392 <= 0.04045), the curve starts at 11.
    EXPECT_NEAR(sRGB[10], 10 / 255.0 / 12.92, 1e-18);
    EXPECT_NEAR(sRGB[11], std::pow((11 / 255.0 + 0.055) / 1.055, 2.4), 1e-18);
    // Strictly rising values keep neighbouring bytes apart; two equal entries would make the round
    // trip below impossible for one of them.
    for (int i = 1; i < 256; ++i)
        EXPECT_LT(sRGB[i - 1], sRGB[i]) << i;
}

TEST(ColourTest, ReductionTableIsTheGammaRoot)
{
    EXPECT_DOUBLE_EQ(ReductionTable[0], 0.0);
    EXPECT_DOUBLE_EQ(ReductionTable[255], 1.0);
    EXPECT_NEAR(ReductionTable[128], std::pow(128 / 255.0, 1 / 2.2), 1e-15);
}

TEST(ColourTest, LinearRoundTripGivesEveryRgbColourBack)
{
    int failures = 0;
    // Runs through all 16,777,216 colours, since a rounding slip may hit just a few. The cap of 10
    // keeps a broken table from flooding the log.
    for (TColor c = 0; c <= 0xFFFFFF && failures < 10; ++c) {
        if (LinearToColor(ColorToLinear(c)) != c) {
            ADD_FAILURE() << std::hex << c;
            ++failures;
        }
    }
}

TEST(ColourTest, RedComesFromTheLowestByte)
{
    const TLinearColour c = ColorToLinear(clRed);
    EXPECT_DOUBLE_EQ(c.R, 1.0);
    EXPECT_DOUBLE_EQ(c.G, 0.0);
    EXPECT_DOUBLE_EQ(c.B, 0.0);
    EXPECT_EQ(LinearToColor({0, 0, 1}), clBlue);
}

TEST(ColourTest, MixLinearOfBlackAndWhite)
{
    const TLinearColour black = ColorToLinear(clBlack), white = ColorToLinear(clWhite);
    const TLinearColour half = MixLinear(black, white, 0.5);
    EXPECT_DOUBLE_EQ(half.R, 0.5);
    EXPECT_DOUBLE_EQ(half.G, 0.5);
    EXPECT_DOUBLE_EQ(half.B, 0.5);
    // Half the light is not half the byte: 1.055 * 0.5^(1/2.4) - 0.055 = 0.73536, times 255 =
    // 187.52, which rounds to 188.
    EXPECT_EQ(LinearToColor(half), MakeColor(188, 188, 188));
    // X at or beyond the ends gives the end colours unmixed.
    EXPECT_EQ(LinearToColor(MixLinear(black, white, 1)), clBlack);
    EXPECT_EQ(LinearToColor(MixLinear(black, white, 1.5)), clBlack);
    EXPECT_EQ(LinearToColor(MixLinear(black, white, 0)), clWhite);
    EXPECT_EQ(LinearToColor(MixLinear(black, white, -2)), clWhite);
}

TEST(ColourTest, EncodingSaturatesOutsideTheRange)
{
    EXPECT_EQ(LinearToSRGB(-0.5), 0);
    EXPECT_EQ(LinearToSRGB(1.7), 255);
    EXPECT_EQ(LinearToColor(ScaleLinear(ColorToLinear(clWhite), 2)), clWhite);
    // Linear part: 0.0031308 * 12.92 * 255 = 10.3
    EXPECT_EQ(LinearToSRGB(0.0031308), 10);
}

TEST(ColourTest, ContrastScoreOfBlackAndWhite)
{
    const TLinearColour black = ColorToLinear(clBlack), white = ColorToLinear(clWhite);
    // The luminance weights add up to 1.0000001, hence the tolerance.
    EXPECT_NEAR(ContrastScore(white, black), (std::sqrt(3.0) + 20) / 21, 1e-6);
    // The score depends on the order of its arguments: about 1.035 for white and black above,
    // about 1.067 here.
    EXPECT_NEAR(ContrastScore(black, white), (std::sqrt(3.0) + 10) / 11, 1e-6);
    EXPECT_DOUBLE_EQ(ContrastScore(white, white), 0.0);
    EXPECT_NEAR(LinearDistance(black, white), std::sqrt(3.0), 1e-15);
}

TEST(ColourTest, QColorHelpersSwapTheByteOrder)
{
    const QColor q = ColorToQColor(0x00332211); // BB=33 GG=22 RR=11
    EXPECT_EQ(q.red(), 0x11);
    EXPECT_EQ(q.green(), 0x22);
    EXPECT_EQ(q.blue(), 0x33);
    EXPECT_EQ(QColorToColor(QColor(0x11, 0x22, 0x33)), TColor(0x00332211));
}

TEST(ColourTest, SystemColoursResolveWithoutAnApplication)
{
    InstallPaletteColorResolver();
    EXPECT_TRUE(IsSystemColor(clWindow));
    EXPECT_FALSE(IsSystemColor(clWhite));
    EXPECT_EQ(ColorToRGB(clWindow), clWhite);
    EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
    EXPECT_EQ(ColorToQColor(clHighlight), QColor(0x00, 0x78, 0xD7));
}
