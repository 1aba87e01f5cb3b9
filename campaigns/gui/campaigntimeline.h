// The campaign timeline: the common time range of the campaign list's timeline column, how it is
// fitted, panned, zoomed and dragged, and how one campaign's axis and the header's scale are drawn into
// a cell. Pure of any window: the list window keeps a range and calls these.
#pragma once

#include "base/datetime.h"

#include <QColor>
#include <QPixmap>
#include <QRect>

#include <initializer_list>

class QPainter;
class TCampaign;

namespace CampaignTimeline {

struct TRange
{
    TDateTime Start = 0;
    TDateTime End = 2;
    double Span() const { return End - Start; }
    bool operator==(const TRange &) const = default;
};

// Yesterday 00:00 to tomorrow 00:00.
TRange InitialRange(TDateTime Now);
// The range a set of campaign times needs: from the midnight at or before now - 12 hours, two days,
// widened to the whole days of each time set (-12 hours before, +12 hours after).
TRange Fit(TDateTime Now, std::initializer_list<TDateTime> Times = {});
// Widens the range for one time (not set: nothing).
void Widen(TRange &Range, TDateTime Time);
// Moves by the whole days of a quarter of the span, at least one; Direction -1 left, +1 right.
TRange Pan(const TRange &Range, int Direction);
// The span kept, now after the whole days of half the span.
TRange ShowToday(const TRange &Range, TDateTime Now);
TRange ZoomIn(const TRange &Range);
// False (the range as it was) when more than two whole years are shown.
bool ZoomOut(TRange &Range);
// Now lies before or after the range.
bool NowOutside(const TRange &Range, TDateTime Now);

// Pixels per day of a cell Width wide, and the x of a time in a cell whose left border is Left.
double PixelsPerDay(int Width, const TRange &Range);
int XOf(TDateTime Time, const TRange &Range, double P, int Left);
// The drag unit in days at P pixels per day (the first of 1, 7, 30, 365 with 2 / u < P); 0 for none.
int PanUnit(double P);
// A pan drag from LastX to X: true when the range moved (LastX is then X).
bool PanDrag(TRange &Range, double P, int &LastX, int X);
// A zoom drag of a cell whose left border is Left: true when the range changed (LastX is then X).
bool ZoomDrag(TRange &Range, int Left, int &LastX, int X);

// The five marks: 0 programmed start, 1 initial start, 2 programmed limit, 3 programmed stop,
// 4 termination; each 16 x 16 with its hot spot and the columns of the image that hold the mark.
enum TMark { mkProgrammedStart, mkInitialStart, mkProgrammedLimit, mkProgrammedStop, mkTermination };
QPixmap MarkImage(TMark Mark, bool Enabled);
QPoint MarkHotSpot(TMark Mark);
void MarkColumns(TMark Mark, int &First, int &Last);

struct TCellColours
{
    QColor Brush;
    QColor Font;
    QColor Window;
    QColor WindowText;
    QColor ButtonFace;
};

// One campaign's axis in a data cell: weekends, day, month and year lines, the now line, the planned
// start, the run and the planned runs after now, the marks (disabled for a deleted campaign).
void DrawDataCell(QPainter &Painter, const QRect &Cell, const TCampaign &Campaign, const TRange &Range,
                  TDateTime Now, const TCellColours &Colours);
// The header's scale: ticks, day, week and month labels, the faint years, the now hook. YearLabelWidth
// is measured on the first call (0: not yet).
void DrawHeaderCell(QPainter &Painter, const QRect &Cell, const TRange &Range, TDateTime Now,
                    const TCellColours &Colours, int &YearLabelWidth);

} // namespace CampaignTimeline
