// What the tests of the windows with an hour ruler share: where the ruler's hour lines stand against the
// rows of the day grid beside it.
#pragma once

#include "schedules/gui/daygrid.h"

#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPoint>
#include <QString>

#include <algorithm>

// The hours whose line on Ruler does not continue the grid line above the hour's first row of Grid (the
// first hour at the grid's top), as "hh: y" with the y in the ruler's picture; empty when every hour lines up.
inline QString HourRulerMisfits(const QLabel *Ruler, const TDayGrid *Grid)
{
    const QImage picture = Ruler->pixmap().toImage();
    if (picture.isNull())
        return QStringLiteral("no picture");
    const QRgb pen = Ruler->palette().color(QPalette::WindowText).rgb();
    const QWidget *window = Ruler->window();
    const int offset = Grid->mapTo(window, QPoint(0, 0)).y() - Ruler->mapTo(window, QPoint(0, 0)).y();
    QString misfits;
    for (int h = 0; h < 24; ++h) {
        const int y = offset + std::max(0, Grid->CellRect(0, 2 * h).top() - Grid->GridLineWidth());
        const bool on = y >= 0 && y < picture.height() && picture.pixel(picture.width() - 1, y) == pen;
        if (!on)
            misfits += QStringLiteral("%1: %2 ").arg(h, 2, 10, QLatin1Char('0')).arg(y);
    }
    return misfits;
}
