/*
 * Calls the centre, shrink and smooth-line functions on images of a few pixels and reads single
 * pixels back, so the expected colours can be worked out by hand. The image tests share no state:
 * each paints its target in a known colour first, and a pixel that keeps that colour shows that
 * nothing was written there.
 */
#include "shell/core/graphicstools.h"

#include "qtprint_helper.h"

#include <gtest/gtest.h>

TEST(GraphicsToolsTest, RectCentreRoundsTowardZero)
{
    struct Case
    {
        QRect rect;
        // The far edge is x + width, one past QRect::right(): a width of 10 gives (0 + 10) / 2 =
        // 5, where right() would give 4.
        QPoint centre;
    } cases[] = {
        {QRect(0, 0, 10, 20), QPoint(5, 10)},
        {QRect(0, 0, 11, 21), QPoint(5, 10)},
        {QRect(-11, -5, 10, 2), QPoint(-6, -4)}, // (-11 + -1) / 2, (-5 + -3) / 2
        {QRect(-3, -3, 0, 0), QPoint(-3, -3)},
        {QRect(-3, -2, 2, 1), QPoint(-2, -1)}, // -4 / 2, -3 / 2 = -1 (toward zero)
    };
    for (const Case &c : cases)
        EXPECT_EQ(RectCentre(c.rect), c.centre) << c.rect.x() << "," << c.rect.y();
}

TEST(GraphicsToolsTest, ShrinkAveragesInLinearLight)
{
    for (QImage::Format format : {QImage::Format_RGB888, QImage::Format_RGB32}) {
        // QImage pads its rows to four bytes: in RGB888 these two pixels fill 6 bytes of a row of
        // 8, so stepping down by width alone would land in the padding.
        QImage source(2, 2, format);
        source.setPixelColor(0, 0, Qt::black);
        source.setPixelColor(1, 0, Qt::white);
        source.setPixelColor(0, 1, Qt::white);
        source.setPixelColor(1, 1, Qt::black);
        QImage dest(1, 1, format);
        dest.fill(Qt::red);
        ShrinkBitmap(source, dest, 2);
        EXPECT_EQ(dest.pixelColor(0, 0), QColor(55, 55, 55)) << format;
    }
}

TEST(GraphicsToolsTest, ShrinkWritesOnlyWholeBlocksInsideDest)
{
    QImage source(5, 3, QImage::Format_RGB32);
    source.fill(Qt::white);
    QImage dest(3, 3, QImage::Format_RGB888);
    dest.fill(Qt::black);
    ShrinkBitmap(source, dest, 2); // 2 x 1 whole blocks
    EXPECT_EQ(dest.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(dest.pixelColor(1, 0), QColor(Qt::white));
    EXPECT_EQ(dest.pixelColor(2, 0), QColor(Qt::black));
    EXPECT_EQ(dest.pixelColor(0, 1), QColor(Qt::black));
    // Nothing is compared here, the call passes by coming back: a block size of 0 must be caught
    // before a width is divided by it.
    ShrinkBitmap(source, dest, 0); // no blocks at all
}

TEST(GraphicsToolsTest, ZeroLengthLineBlendsTheStartPixel)
{
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(Qt::white);
    DrawSmoothLine(1, 1, 1, 1, clBlack, image);
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::black));
    int touched = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            touched += image.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_EQ(touched, 1);
}

TEST(GraphicsToolsTest, HorizontalLineCoversItsRowAndFadesAcross)
{
    QImage image(8, 5, QImage::Format_RGB888);
    image.fill(Qt::white);
    DrawSmoothLine(1, 2, 6, 2, clRed, image);
    // On the line: full colour; the end point itself is not drawn.
    for (int x = 1; x < 6; ++x)
        EXPECT_EQ(image.pixelColor(x, 2), QColor(Qt::red)) << x;
    EXPECT_EQ(image.pixelColor(6, 2), QColor(Qt::white));
    // Neighbours one pixel across: weight (1 - 2/3)^2 = 1/9 of red.
    const QColor n = image.pixelColor(3, 1);
    EXPECT_EQ(n.red(), 255);
    EXPECT_EQ(n.green(), 227); // round(255 * 8/9)
    EXPECT_EQ(image.pixelColor(3, 3), n);
    // Two pixels across, the same formula gives 1 - 4/3 = -1/3, whose square would again be 1/9.
    // The weight has to stop at zero before it is squared.
    EXPECT_EQ(image.pixelColor(3, 0), QColor(Qt::white));
}

TEST(GraphicsToolsTest, LineStaysInsideTheImageAndOtherFormatsAreUntouched)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    DrawSmoothLine(-10, -10, 20, 20, clBlack, image); // clipped, no write outside
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::black));

    QImage mono(4, 4, QImage::Format_Grayscale8);
    mono.fill(200);
    // The copy shares its pixels with mono until one of them is written to, then keeps the old
    // ones, so a changed pixel shows in the comparison.
    const QImage before = mono;
    DrawSmoothLine(0, 0, 3, 3, clBlack, mono);
    EXPECT_EQ(mono, before);
}
