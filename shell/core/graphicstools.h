#pragma once

// Small drawing helpers shared by the kit: an anti-aliased line, a
// gamma-correct box-filter reduction, the centre of a rectangle and the
// background colour of the active style's list views.

#include "colour.h"

#include <QImage>
#include <QPoint>
#include <QRect>

// Draws an anti-aliased line from (x1, y1) towards (x2, y2) (the end point is
// not drawn) into a 24- or 32-bit image; other formats are left untouched.
// Pixels outside the image are skipped.
void DrawSmoothLine(int x1, int y1, int x2, int y2, TColor color, QImage &bitmap);

// One Dest pixel per factor x factor block of Source, averaged in linear light.
// Dest keeps its own size; only pixels covered by whole blocks are written.
void ShrinkBitmap(const QImage &source, QImage &dest, int factor);

// ((Left + Right) div 2, (Top + Bottom) div 2) with Right and Bottom exclusive.
QPoint RectCentre(const QRect &rect);

// Background colour of the style's list and view controls.
TColor GetStyleBackColour();
