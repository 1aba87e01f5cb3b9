/*
 * Draws a soft-edged line and shrinks images by working on raw pixel bytes, and supplies a
 * rectangle's centre and a list background colour. Both image routines first ask LayoutOf where
 * red, green and blue sit in a pixel; a size of 0 means an unsupported format, and they return
 * with the image untouched. The line routine walks pixel by pixel in integer arithmetic and passes
 * each pixel's distance from the ideal line to Blend, which turns it into a mixing weight.
 */
#include "graphicstools.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Byte offsets of red, green and blue inside one pixel, and the pixel size.
struct TPixelLayout
{
    int Size = 0;
    int R = 0;
    int G = 0;
    int B = 0;
};

TPixelLayout LayoutOf(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_RGB888:
        return {3, 0, 1, 2};
    case QImage::Format_BGR888:
        return {3, 2, 1, 0};
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // Qt keeps these formats as 32-bit numbers 0xAARRGGBB, so their order in memory follows
        // the processor, with blue first on little-endian. The RGBA8888 formats below are fixed
        // byte by byte.
        if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
            return {4, 2, 1, 0};
        return {4, 1, 2, 3};
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return {4, 0, 1, 2};
    default:
        return {};
    }
}

// Share of the new colour at a distance in pixels: 1 at 0, 1/9 at 1, and 0 from 1.5 on. Without
// the sign test the square would grow again beyond 1.5.
double Weight(double distance)
{
    const double t = 1 - std::fabs(distance) * 2.0 / 3.0;
    return t > 0 ? t * t : 0;
}

void Blend(QImage &image, const TPixelLayout &layout, int x, int y, int r, int g, int b, double distance)
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return;
    const double w = Weight(distance);
    uchar *p = image.scanLine(y) + x * layout.Size;
    auto mix = [w](uchar &old, int value) {
        old = static_cast<uchar>(std::lround(old * (1 - w) + value * w));
    };
    mix(p[layout.R], r);
    mix(p[layout.G], g);
    mix(p[layout.B], b);
}

} // namespace

void DrawSmoothLine(int x1, int y1, int x2, int y2, TColor color, QImage &bitmap)
{
    const TPixelLayout layout = LayoutOf(bitmap);
    if (layout.Size == 0)
        return;
    const TColor c = ColorToRGB(color);
    const int r = ColorRed(c), g = ColorGreen(c), b = ColorBlue(c);

    const int dx = std::abs(x2 - x1);
    const int dy = std::abs(y2 - y1);
    const int sx = x2 > x1 ? 1 : (x2 < x1 ? -1 : 0);
    const int sy = y2 > y1 ? 1 : (y2 < y1 ? -1 : 0);
    const bool xMajor = dy < dx;
    const int major = xMajor ? dx : dy;
    const int minor = xMajor ? dy : dx;
    const double length = std::sqrt(double(dx) * dx + double(dy) * dy);
    // Both ends on one pixel give a single full-strength dot, and the divisions below are spared a
    // zero.
    if (length == 0) {
        Blend(bitmap, layout, x1, y1, r, g, b, 0);
        return;
    }
    // error is the offset along the minor axis times 2 * major, so dividing it by 2 * length gives
    // the distance at right angles to the line. From (0, 0) to (4, 2) the second pixel is (1, 1)
    // with error -4, and cdist is -4 * 0.5 / 4.47 = -0.45.
    const double invDenom = 0.5 / length;
    const double w = major / length;
    // Neighbours across the line, on its minor axis.
    const int nx = xMajor ? 0 : (sx != 0 ? sx : 1);
    // A sign of 0 (a straight line) becomes 1, or both neighbours would fall on the line's own
    // pixel.
    const int ny = xMajor ? (sy != 0 ? sy : 1) : 0;

    int x = x1, y = y1;
    long long d = 2LL * minor - major;
    long long error = 0;
    const int steps = std::max(1, major);
    for (int i = 0; i < steps; ++i) {
        const double cdist = error * invDenom;
        Blend(bitmap, layout, x, y, r, g, b, cdist);
        Blend(bitmap, layout, x + nx, y + ny, r, g, b, w - cdist);
        Blend(bitmap, layout, x - nx, y - ny, r, g, b, w + cdist);
        const bool minorStep = d >= 0;
        if (!minorStep) {
            error = d + major;
            d += 2LL * minor;
        } else {
            error = d - major;
            d += 2LL * (minor - major);
        }
        if (xMajor) {
            x += sx;
            if (minorStep)
                y += sy;
        } else {
            y += sy;
            if (minorStep)
                x += sx;
        }
    }
}

void ShrinkBitmap(const QImage &source, QImage &dest, int factor)
{
    if (factor <= 0)
        return;
    const TPixelLayout in = LayoutOf(source);
    const TPixelLayout out = LayoutOf(dest);
    if (in.Size == 0 || out.Size == 0)
        return;
    // The integer division drops a partial block at the edge: 10 pixels at factor 3 give 3.
    const int width = std::min(source.width() / factor, dest.width());
    const int height = std::min(source.height() / factor, dest.height());
    const double count = double(factor) * factor;
    auto encode = [](double mean) { return static_cast<uchar>(std::lround(255.0 * std::pow(mean, 2.2))); };
    for (int y = 0; y < height; ++y) {
        uchar *target = dest.scanLine(y);
        for (int x = 0; x < width; ++x) {
            double sr = 0, sg = 0, sb = 0;
            for (int j = 0; j < factor; ++j) {
                const uchar *row = source.constScanLine(y * factor + j);
                for (int i = 0; i < factor; ++i) {
                    const uchar *p = row + (x * factor + i) * in.Size;
                    sr += ReductionTable[p[in.R]];
                    sg += ReductionTable[p[in.G]];
                    sb += ReductionTable[p[in.B]];
                }
            }
            uchar *q = target + x * out.Size;
            q[out.R] = encode(sr / count);
            q[out.G] = encode(sg / count);
            q[out.B] = encode(sb / count);
        }
    }
}

QPoint RectCentre(const QRect &rect)
{
    // QRect::right() is left + width - 1, so the exclusive edge comes from the width: left 0 and
    // width 4 give 2, not 1.
    const int left = rect.left(), right = rect.left() + rect.width();
    const int top = rect.top(), bottom = rect.top() + rect.height();
    return QPoint((left + right) / 2, (top + bottom) / 2);
}

TColor GetStyleBackColour()
{
    // The palette belongs to a GUI application; with none, or only a QCoreApplication, the fixed
    // window colour serves.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QColorToColor(QGuiApplication::palette().color(QPalette::Active, QPalette::Base));
    return ColorToRGB(clWindow);
}
