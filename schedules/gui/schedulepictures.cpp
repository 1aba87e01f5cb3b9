/*
 * Draws the small icons of the schedule windows in code and gives TPaintBox its painting through a
 * callback. SnapPicture and StatusPicture hand a drawing function to SchedulePicture, which runs
 * it on a transparent, antialiased square, while WarningPicture takes its image from the shared
 * icon list.
 */
#include "schedulepictures.h"

#include "shell/kit/imagelists.h"

#include <QPainter>

namespace {

QPixmap SchedulePicture(int Size, const std::function<void(QPainter &)> &Draw)
{
    QPixmap pm(Size, Size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    Draw(p);
    return pm;
}

} // namespace

QPixmap SnapPicture()
{
    return SchedulePicture(12, [](QPainter &p) {
        p.setPen(QPen(QColor(60, 60, 60), 1));
        // Ticks at 1, 4, 7 and 10. The half pixel puts each thin line on a pixel row's centre, so
        // antialiasing does not smear it over two.
        for (int y = 1; y <= 10; y += 3)
            p.drawLine(QPointF(1.5, y + 0.5), QPointF(4.5, y + 0.5));
        p.setPen(QPen(QColor(200, 40, 40), 2));
        p.drawLine(QPointF(6, 2), QPointF(10, 6));
        p.drawLine(QPointF(10, 6), QPointF(6, 10));
    });
}

QPixmap WarningPicture()
{
    return IconList()->ilHintIcons.Image(2);
}

QPixmap StatusPicture(int Status)
{
    return SchedulePicture(16, [Status](QPainter &p) {
        switch (Status) {
        case 0: // always open
            p.setPen(QPen(QColor(0, 120, 50), 1.2));
            p.setBrush(QColor(40, 180, 80));
            p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
            p.setPen(QPen(Qt::white, 1.8));
            p.drawLine(QPointF(5, 8.5), QPointF(7, 10.5));
            p.drawLine(QPointF(7, 10.5), QPointF(11, 5.5));
            break;
        case 1: // by schedule
            p.setPen(QPen(QColor(30, 70, 150), 1.2));
            p.setBrush(QColor(235, 240, 250));
            p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
            p.drawLine(QPointF(8, 8), QPointF(8, 4.5));
            p.drawLine(QPointF(8, 8), QPointF(10.5, 9.5));
            break;
        // Any status other than 0 or 1 ends up here as well.
        default: // always closed
            p.setPen(QPen(QColor(150, 20, 20), 1.2));
            p.setBrush(QColor(210, 40, 40));
            p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
            p.fillRect(QRectF(5, 7, 6, 2), Qt::white);
            break;
        }
    });
}

void TPaintBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // With no callback set, the box paints nothing of its own.
    if (OnPaint)
        OnPaint(p);
}
