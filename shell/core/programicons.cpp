/*
 * Paints the two program icons with vector shapes and gives their theme names and sizes.
 * PaintProgramIcon prepares a transparent image and hands its painter to one of two painting
 * functions, which first lay down the shared tile and then draw their symbol over it. Shapes are
 * measured as fractions of the icon size, so one set of numbers serves every size.
 */
#include "programicons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

namespace {

// The rounded tile every icon stands on, in the program's own colours.
void PaintTile(QPainter &p, qreal size, const QColor &top, const QColor &bottom)
{
    // At 16 pixels the margin is 1 and the tile 14 wide, which leaves a transparent rim.
    const qreal margin = size / 16.0;
    const QRectF tile(margin, margin, size - 2 * margin, size - 2 * margin);
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(tile, size / 6.0, size / 6.0);
}

// Admin: a ring standing for the contact centre's queue, the three servers as dots on it and the
// administrator's check mark inside.
void PaintAdmin(QPainter &p, qreal s)
{
    PaintTile(p, s, QColor(0x2b, 0x6c, 0xb0), QColor(0x1a, 0x3f, 0x6e));
    const QPointF centre(s / 2, s / 2);
    const qreal radius = s * 0.27;
    // The floor of one pixel keeps the ring visible at sizes below 13.
    QPen ring(Qt::white, std::max<qreal>(1.0, s * 0.08), Qt::SolidLine, Qt::RoundCap);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xc8, 0x3d));
    for (int i = 0; i < 3; ++i) {
        // Angles of -90, 30 and 150 degrees; as y grows downwards, the first dot is at the top and
        // the others are below to the right and left.
        const qreal angle = (-90.0 + 120.0 * i) * M_PI / 180.0;
        const QPointF at(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        p.drawEllipse(at, s * 0.075, s * 0.075);
    }
    // Of the sizes in ProgramIconSizes, only 16 goes without the check mark.
    if (s >= 22) {
        QPen check(Qt::white, std::max<qreal>(1.0, s * 0.06), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(check);
        p.setBrush(Qt::NoBrush);
        QPainterPath mark;
        mark.moveTo(centre.x() - s * 0.1, centre.y());
        mark.lineTo(centre.x() - s * 0.02, centre.y() + s * 0.08);
        mark.lineTo(centre.x() + s * 0.11, centre.y() - s * 0.08);
        p.drawPath(mark);
    }
}

// Kelvane: three sliders of a settings panel.
void PaintKelvane(QPainter &p, qreal s)
{
    PaintTile(p, s, QColor(0x3a, 0x9a, 0x5b), QColor(0x21, 0x5e, 0x36));
    const qreal left = s * 0.24;
    const qreal right = s * 0.76;
    const qreal knobs[] = {0.62, 0.36, 0.52};
    for (int i = 0; i < 3; ++i) {
        // The rows lie at 0.3, 0.5 and 0.7 of the height, evenly around the middle.
        const qreal y = s * (0.3 + 0.2 * i);
        p.setPen(QPen(QColor(255, 255, 255, 200), std::max<qreal>(1.0, s * 0.05), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(left, y), QPointF(right, y));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // A knob value is a share of the line's length: 0.62 at size 100 gives 24 + 52 * 0.62 =
        // 56.24. The knob is painted after its line so that it covers it.
        const qreal x = left + (right - left) * knobs[i];
        p.drawEllipse(QPointF(x, y), s * 0.075, s * 0.075);
    }
}

} // namespace

QImage PaintProgramIcon(TProgramIcon Which, int Size)
{
    QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before anything is painted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (Which == TProgramIcon::Admin)
        PaintAdmin(p, Size);
    else
        PaintKelvane(p, Size);
    // The painter must let go of the image before it is returned.
    p.end();
    return image;
}

QString ProgramIconName(TProgramIcon Which)
{
    return Which == TProgramIcon::Admin ? QStringLiteral("quor-admin") : QStringLiteral("quor-kelvane");
}

QList<int> ProgramIconSizes()
{
    return {16, 22, 24, 32, 48, 64, 128, 256};
}
