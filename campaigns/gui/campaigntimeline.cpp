/*
 * Works out which stretch of time a campaign timeline shows and paints its header and data cells.
 * Times count in days, with the time of day as the fraction, so a range's span and the pixels per
 * day are plain arithmetic. The range functions fit, pan and zoom a range. Both drawing functions
 * derive the scale from the cell's width and map times to columns through XOf, so a header and
 * data cells of equal left edge and width line up. The mark pictures are cached here, while the
 * measured year label width is kept by the caller.
 */
#include "campaigntimeline.h"

#include "campaigns/campaign.h"

#include <QDate>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace CampaignTimeline {

namespace {

const QColor kMaroon(128, 0, 0);

// Mixes two colours by a weight of 0 to 255: 255 gives First, 0 gives Second, and 64 about a
// quarter of First. Weights outside are clamped, so a channel cannot leave its range.
QColor Blend(const QColor &First, const QColor &Second, int Weight)
{
    const int w = std::clamp(Weight, 0, 255);
    auto mix = [w](int a, int b) { return (a * w + b * (255 - w)) / 255; };
    return QColor(mix(First.red(), Second.red()), mix(First.green(), Second.green()),
                  mix(First.blue(), Second.blue()));
}

QDate DateAt(TDateTime Time)
{
    return DateTimeToQDate(DateOf(Time));
}

TDateTime DayOf(const QDate &Date)
{
    return QDateToDateTime(Date);
}

// std::clamp needs Start not to be after End, so the range must be in order.
TDateTime Clamp(TDateTime Time, const TRange &Range)
{
    return std::clamp(Time, Range.Start, Range.End);
}

// Found tells whether there is such a change. The 0 returned without one is no usable time, so
// callers must test Found first.
TDateTime NextChangeTime(const TCampaign &Campaign, const QList<int> &Statuses, TDateTime After, bool &Found)
{
    const TCSChange *c = Campaign.FindNextStatusChange(Statuses, After);
    Found = c != nullptr;
    return c ? c->Time() : 0;
}

void VLine(QPainter &P, int X, const QRect &Cell)
{
    P.drawLine(X, Cell.top(), X, Cell.bottom());
}

// The shapes are tied to MarkHotSpot and MarkColumns: whoever moves or resizes one here must
// adjust both, or marks point at the wrong time or vanish too early at the cell's edges.
QPixmap DrawMark(TMark Mark)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor green(0, 150, 40);
    const QColor amber(230, 150, 0);
    const QColor red(200, 30, 30);
    switch (Mark) {
    case mkInitialStart: {
        // A flag on its pole: the pole at the hot spot, the cloth to the right.
        p.setPen(QPen(QColor(40, 40, 40), 1));
        p.drawLine(QPointF(1.5, 1), QPointF(1.5, 14));
        QPainterPath cloth;
        cloth.moveTo(2, 2);
        cloth.lineTo(12, 5);
        cloth.lineTo(2, 8);
        cloth.closeSubpath();
        p.fillPath(cloth, green);
        break;
    }
    case mkProgrammedStart: {
        QPainterPath arrow;
        arrow.moveTo(1, 2);
        arrow.lineTo(12, 7.5);
        arrow.lineTo(1, 13);
        arrow.closeSubpath();
        p.setPen(QPen(green.darker(130), 1));
        p.setBrush(green.lighter(150));
        p.drawPath(arrow);
        break;
    }
    case mkTermination: {
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawRect(QRectF(2.5, 2.5, 10, 10));
        p.setPen(QPen(Qt::white, 1.6));
        p.drawLine(QPointF(5, 5), QPointF(10, 10));
        p.drawLine(QPointF(10, 5), QPointF(5, 10));
        break;
    }
    case mkProgrammedLimit:
    case mkProgrammedStop: {
        const QColor c = Mark == mkProgrammedLimit ? amber : red;
        QPainterPath arrow;
        arrow.moveTo(4, 2);
        arrow.lineTo(13, 7.5);
        arrow.lineTo(4, 13);
        arrow.closeSubpath();
        p.setPen(QPen(c.darker(130), 1));
        p.setBrush(c);
        p.drawPath(arrow);
        // The bar behind the arrow's tip covers the hot spot column 14, so the bar stands on the
        // time of the change.
        p.fillRect(QRectF(13.5, 1, 2, 14), c.darker(120));
        break;
    }
    }
    return pm;
}

} // namespace

// Runs from yesterday's midnight to tomorrow's: for a Now of 100.6 the range is 99 to 101.
TRange InitialRange(TDateTime Now)
{
    const TDateTime today = DateOf(Now);
    return {today - 1, today + 1};
}

// An invalid time leaves the range as it is. At the start, half a day of room is taken off before
// rounding down to midnight: a time of 100.3 moves a later start to 99, not 100.
void Widen(TRange &Range, TDateTime Time)
{
    if (!IsValidDateTime(Time))
        return;
    if (Time - 0.5 < Range.Start)
        Range.Start = DateOf(Time - 0.5);
    else if (Time + 0.5 > Range.End)
        Range.End = DateOf(Time + 0.5);
}

// Starts with two whole days that keep Now at least half a day from either end, then widens them
// for each time given. A Now of 100.3 gives 99 to 101, one of 100.7 gives 100 to 102.
TRange Fit(TDateTime Now, std::initializer_list<TDateTime> Times)
{
    TRange r;
    r.Start = DateOf(Now - 0.5);
    r.End = r.Start + 2;
    for (TDateTime t : Times)
        Widen(r, t);
    return r;
}

// Moves by a quarter of the span in whole days, at least one, so both ends keep their time of day.
// A span of 10 days moves by 2.
TRange Pan(const TRange &Range, int Direction)
{
    const double span = Range.Span();
    const double step = std::max(1.0, std::trunc(span / 4));
    TRange r;
    r.Start = Range.Start + (Direction < 0 ? -step : step);
    r.End = r.Start + span;
    return r;
}

// Keeps the span and puts Now near its middle: 7 days start 3 days before Now. The start takes
// over Now's time of day, so a range need not begin at midnight.
TRange ShowToday(const TRange &Range, TDateTime Now)
{
    const double span = Range.Span();
    TRange r;
    r.Start = Now - std::trunc(span / 2);
    r.End = r.Start + span;
    return r;
}

// Halves the span from a fixed start, rounded up to whole days: 7 becomes 4, then 2, then 1, where
// it stays.
TRange ZoomIn(const TRange &Range)
{
    return {Range.Start, Range.Start + std::ceil(Range.Span() / 2)};
}

// The limit is tested before doubling: a range ending later than two years after its start is
// refused and left unchanged, while one of exactly two years still grows to about four.
bool ZoomOut(TRange &Range)
{
    const QDate twoYears = DateAt(Range.Start).addYears(2);
    if (DayOf(twoYears) + TimeOf(Range.Start) < Range.End)
        return false;
    Range.End = Range.Start + std::ceil(Range.Span() * 2);
    return true;
}

bool NowOutside(const TRange &Range, TDateTime Now)
{
    return Now < Range.Start || Now > Range.End;
}

// An empty or reversed span gives 0 instead of a division by zero; XOf then puts every time at the
// left edge.
double PixelsPerDay(int Width, const TRange &Range)
{
    const double span = Range.Span();
    return span > 0 ? Width / span : 0;
}

int XOf(TDateTime Time, const TRange &Range, double P, int Left)
{
    return int(std::lround((Time - Range.Start) * P + Left));
}

// The smallest unit of days that is more than 2 pixels wide at this scale: 1 above 2 pixels per
// day, 7 above 2/7, and so on. 0 means even 365 days are too narrow, and PanDrag then does
// nothing.
int PanUnit(double P)
{
    for (int u : {1, 7, 30, 365})
        if (2.0 / u < P)
            return u;
    return 0;
}

bool PanDrag(TRange &Range, double P, int &LastX, int X)
{
    const int u = PanUnit(P);
    if (u == 0 || P <= 0)
        return false;
    // Dragging to the left gives a positive distance and so shows later times. At 10 pixels per
    // day, going from 100 to 75 gives 2.5 days, cut to 2.
    double d = (LastX - X) / P;
    d = std::trunc(d * u) / u;
    if (std::fabs(d) < u)
        return false;
    Range.Start += d;
    Range.End += d;
    // LastX moves on only together with the range, so small mouse moves add up until they are
    // enough for a step.
    LastX = X;
    return true;
}

// Keeps the start fixed and stretches the range so that the time under LastX comes to lie under X.
// With Left 0 and 10 days, a drag from 100 to 200 leaves 5 days. LastX must be carried over
// between calls.
bool ZoomDrag(TRange &Range, int Left, int &LastX, int X)
{
    if (X <= Left)
        return false;
    const double span = Range.Span() * double(LastX - Left) / double(X - Left);
    // Also refuses the zero or negative span of a LastX at or before Left. Being negated, the test
    // rejects a NaN too. A refused move leaves Range and LastX as they were.
    if (!(span >= 2 && span < 2190))
        return false;
    Range.End = Range.Start + span;
    LastX = X;
    return true;
}

// Each picture is drawn at its first use and then kept. The mark is the index, so its values must
// stay within 0 to 4 unless both arrays grow. A QPixmap needs the running application, so call
// this from the GUI thread only.
QPixmap MarkImage(TMark Mark, bool Enabled)
{
    static QPixmap normal[5];
    static QPixmap disabled[5];
    QPixmap &pm = (Enabled ? normal : disabled)[Mark];
    if (pm.isNull()) {
        const QPixmap drawn = DrawMark(Mark);
        pm = Enabled ? drawn : QIcon(drawn).pixmap(drawn.size(), QIcon::Disabled);
    }
    return pm;
}

// The pixel of the picture that is placed on the mark's time: the left side for starts, the middle
// for the termination, the bar for limit and stop. The row is 7 for all of them, so they sit on
// one line.
QPoint MarkHotSpot(TMark Mark)
{
    switch (Mark) {
    case mkInitialStart:
    case mkProgrammedStart:
        return {1, 7};
    case mkTermination:
        return {7, 7};
    case mkProgrammedLimit:
    case mkProgrammedStop:
        return {14, 7};
    }
    return {};
}

// The first and last columns of the picture that carry paint, by which DrawDataCell decides
// whether any of a mark is visible.
void MarkColumns(TMark Mark, int &First, int &Last)
{
    switch (Mark) {
    case mkInitialStart:
    case mkProgrammedStart:
        First = 0, Last = 12;
        return;
    case mkTermination:
        First = 2, Last = 12;
        return;
    case mkProgrammedLimit:
    case mkProgrammedStop:
        First = 4, Last = 15;
        return;
    }
}

// Paints from back to front: background, weekends, calendar lines, now, planned start, run, marks.
// Later steps cover earlier ones, so their order matters. The clip and the pens stay between save
// and restore and do not reach the next cell.
void DrawDataCell(QPainter &Painter, const QRect &Cell, const TCampaign &Campaign, const TRange &Range,
                  TDateTime Now, const TCellColours &Colours)
{
    QPainter &p = Painter;
    p.save();
    p.setClipRect(Cell);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int left = Cell.left();
    const double P = PixelsPerDay(Cell.width(), Range);
    auto x = [&](TDateTime t) { return XOf(t, Range, P, left); };
    const QColor &F = Colours.Font;
    const QColor &B = Colours.Brush;
    // 1. The cell.
    p.fillRect(Cell, B);
    // 2. The weekends.
    if (P > 2) {
        const QColor shade = Blend(QColor(255, 0, 0), B, 5);
        const QDate first = DateAt(Range.Start);
        // The Monday of the week in which the range starts. Each step shades the two days before a
        // Monday, so the loop runs 2 days past the end to catch a weekend whose Monday lies beyond
        // it.
        TDateTime m = DayOf(first.addDays(1 - first.dayOfWeek()));
        for (; m < Range.End + 2; m += 7) {
            if (m <= Range.Start)
                continue;
            const int x1 = x(std::max(Range.Start, m - 2));
            const int x2 = x(std::min(Range.End, m)) + 1;
            p.fillRect(QRect(x1, Cell.top(), x2 - x1, Cell.height()), shade);
        }
    }
    // 3. Day, month and year lines.
    if (P > 1.0 / 73) {
        int l = int(std::lround(P * 127));
        if (l < 0 || l > 255)
            l = 255;
        if (P > 5) {
            p.setPen(Blend(F, B, l / 32));
            for (TDateTime d = DateOf(Range.Start) + 1; d < Range.End; d += 1)
                VLine(p, x(d), Cell);
        }
        const QDate start = DateAt(Range.Start);
        if (P > 1.0 / 6) {
            p.setPen(Blend(F, B, l / 4));
            for (QDate d = QDate(start.year(), start.month(), 1).addMonths(1); DayOf(d) < Range.End; d = d.addMonths(1))
                VLine(p, x(DayOf(d)), Cell);
        }
        p.setPen(Blend(F, B, l));
        for (QDate d = QDate(start.year() + 1, 1, 1); DayOf(d) < Range.End; d = d.addYears(1))
            VLine(p, x(DayOf(d)), Cell);
    }
    // 4. Now.
    if (Range.Start < Now && Now < Range.End) {
        p.setPen(Colours.Window);
        VLine(p, x(Now), Cell);
    }
    const int mid = (Cell.top() + Cell.bottom() + 1) / 2;
    const QList<int> stops{csLimited, csStopped};
    // 5. The planned start up to the next limit or stop.
    if (const TCSChange *c = Campaign.FindNextStatusChange({csStarted}, 0); c && c->Time() < Range.End) {
        bool found = false;
        const TDateTime t2 = NextChangeTime(Campaign, stops, c->Time(), found);
        const int x1 = x(std::max(Range.Start, c->Time()));
        // Without a later limit or stop the line runs to the end of the range. If that change lies
        // before the range, x2 falls left of x1 and nothing is drawn.
        const int x2 = x(std::min(Range.End, found ? t2 : Range.End));
        if (x1 < x2) {
            p.setPen(QPen(Blend(F, B, 32), 1));
            p.drawLine(x1, mid, x2, mid);
        }
    }
    // 6. The run, then the planned runs after now.
    const TDateTime started = Campaign.InitialStartTime();
    const TDateTime ended = Campaign.TerminationTime();
    const bool endSet = IsValidDateTime(ended);
    if (IsValidDateTime(started) && started < Range.End && (!endSet || ended > Range.Start)) {
        const QColor run = Blend(F, B, 64);
        // The run is drawn up to Now at most, even if the termination time lies later.
        const TDateTime e = endSet && ended > Range.Start ? std::min(ended, Now) : Now;
        const int x1 = x(std::max(Range.Start, started));
        const int xe = x(e);
        if (x1 < xe)
            p.fillRect(QRect(x1, mid - 1, xe - x1, 3), run);
        if (Campaign.Status() != csTerminated) {
            p.setPen(QPen(run, 1));
            bool found = false;
            TDateTime t = NextChangeTime(Campaign, stops, Now, found);
            const int b = found ? x(Clamp(t, Range)) : x(Range.End);
            t = NextChangeTime(Campaign, {csStarted}, Now, found);
            // The value b + 1 stands for "no line", as it fails the test against b below. A
            // stopped campaign with a start in 2 days and a stop in 5 gets a line from day 2 to
            // day 5; a started one gets its line from now to the next limit or stop.
            const int r = found ? x(Clamp(t, Range)) : b + 1;
            const int s = Campaign.Status() == csStarted ? x(Clamp(Now, Range)) : b + 1;
            if (s < b)
                p.drawLine(s, mid, b, mid);
            if (r < b)
                p.drawLine(r, mid, b, mid);
        }
    }
    // 7. The marks.
    const bool enabled = !Campaign.IsDeleted();
    auto mark = [&](TMark m, TDateTime t) {
        if (!IsValidDateTime(t))
            return;
        const QPoint hot = MarkHotSpot(m);
        int c0 = 0, c1 = 0;
        MarkColumns(m, c0, c1);
        const int ix = x(t) - hot.x();
        // Tests the painted columns, not the hot spot: a stop 5 pixels right of the cell still
        // shows, because its arrow reaches 10 columns to the left of its time.
        if (ix + c1 < Cell.left() || ix + c0 > Cell.right())
            return;
        p.drawPixmap(ix, mid - hot.y(), MarkImage(m, enabled));
    };
    mark(mkInitialStart, started);
    mark(mkTermination, ended);
    const TCSChangeList &changes = Campaign.Changes();
    for (int i = 0; i < changes.Count(); ++i) {
        const TCSChange *c = changes.GetChange(i);
        if (!c->TimeSet())
            continue;
        switch (c->GetWantedStatus()) {
        case csStarted:
            mark(mkProgrammedStart, c->Time());
            break;
        case csLimited:
            mark(mkProgrammedLimit, c->Time());
            break;
        case csStopped:
            mark(mkProgrammedStop, c->Time());
            break;
        default:
            break;
        }
    }
    p.restore();
}

// Draws ticks, labels, the faint years and the marker for now, choosing by the pixels per day what
// has room. YearLabelWidth is the caller's: 0 has it measured here, and any other value is used as
// it is.
void DrawHeaderCell(QPainter &Painter, const QRect &Cell, const TRange &Range, TDateTime Now,
                    const TCellColours &Colours, int &YearLabelWidth)
{
    QPainter &p = Painter;
    p.save();
    p.setClipRect(Cell);
    const int left = Cell.left();
    const int right = Cell.right();
    const int bottom = Cell.bottom();
    const double P = PixelsPerDay(Cell.width(), Range);
    auto x = [&](TDateTime t) { return XOf(t, Range, P, left); };
    const QColor &WT = Colours.WindowText;
    const QColor monthColour = Blend(WT, Colours.ButtonFace, 128);
    const QDate start = DateAt(Range.Start);
    // 1. The cell.
    p.fillRect(Cell, Colours.Brush);
    auto tick = [&](TDateTime t, int h) {
        const int tx = x(t);
        p.drawLine(tx, bottom - h + 1, tx, bottom);
    };
    // 2. Ticks.
    if (P > 4.0 / 365) {
        // The tick height for the next coarser unit, so that each unit stands out above the finer
        // one. At 60 pixels per day hours get 2, days 4, weeks 8 and months 16; at 1 pixel per day
        // weeks get 2 and months 10.
        int c = 0;
        if (P > 2.0 / 15 && P <= 4.0 / 7)
            c = 2;
        if (P > 4.0 / 7) {
            if (P > 2) {
                p.setPen(WT);
                int a = 2;
                if (P > 48) {
                    for (TDateTime t = Range.Start; t < Range.End; t += 1.0 / 24)
                        tick(t, 2);
                    a = 4;
                }
                for (TDateTime t = Range.Start; t < Range.End; t += 1)
                    tick(t, a);
                c = a + 4;
            } else {
                c = 2;
            }
            p.setPen(kMaroon);
            for (QDate d = start.addDays(8 - start.dayOfWeek()); DayOf(d) < Range.End; d = d.addDays(7))
                tick(DayOf(d), c);
            c += 8;
        }
        if (P > 2.0 / 15) {
            p.setPen(monthColour);
            for (QDate d = QDate(start.year(), start.month(), 1).addMonths(1); DayOf(d) < Range.End; d = d.addMonths(1))
                tick(DayOf(d), c);
        }
        p.setPen(WT);
        for (QDate d = QDate(start.year() + 1, 1, 1); DayOf(d) < Range.End; d = d.addYears(1))
            VLine(p, x(DayOf(d)), Cell);
    }
    // 3. Labels, each centred in its period where it fits.
    p.setBrush(Qt::NoBrush);
    QFont small = p.font();
    small.setPointSizeF(7);
    // Walks the periods from First, which must begin no later than the range, with Next always
    // moving forward or the loop would not end. Above is the height of the baseline over the
    // cell's bottom.
    auto labels = [&](auto First, auto Next, auto Text, auto Colour, int Above, bool InsideLeft) {
        int boundary = left - 1000000;
        bool firstOne = true;
        for (QDate d = First; DayOf(d) < Range.End; d = Next(d)) {
            // The first period usually begins left of the cell, so its label is centred in the
            // visible part only.
            const int from = firstOne ? left + 2 : x(DayOf(d));
            firstOne = false;
            const int to = std::min(right, x(DayOf(Next(d))));
            const QString text = Text(d);
            const int w = p.fontMetrics().horizontalAdvance(text);
            const int lx = (from + to - w) / 2;
            // Leaves out a label that would touch the previous one drawn or run over the right
            // edge; InsideLeft does the same for the left edge.
            if (lx <= boundary || lx + w > right - 2 || (InsideLeft && lx <= left))
                continue;
            p.setPen(Colour(d));
            p.drawText(lx, bottom - Above, text);
            boundary = lx + w;
        }
    };
    if (P > 12) {
        p.setFont(small);
        labels(start, [](const QDate &d) { return d.addDays(1); },
               [](const QDate &d) { return QString::number(d.day()); },
               [&](const QDate &d) { return d.dayOfWeek() >= 6 ? kMaroon : WT; }, 2, false);
    } else if (P > 12.0 / 7) {
        p.setFont(small);
        labels(start.addDays(1 - start.dayOfWeek()), [](const QDate &d) { return d.addDays(7); },
               [](const QDate &d) { return QStringLiteral("w%1").arg(d.weekNumber(), 2, 10, QLatin1Char('0')); },
               [](const QDate &) { return QColor(Qt::gray); }, 3, false);
    }
    if (P > 0.83) {
        QFont month = p.font();
        month.setBold(true);
        month.setPixelSize(12);
        p.setFont(month);
        p.save();
        // The C locale keeps the month names English whatever the user's language. The offset puts
        // the baseline 12 pixels below the cell's top.
        labels(QDate(start.year(), start.month(), 1), [](const QDate &d) { return d.addMonths(1); },
               [](const QDate &d) { return QLocale::c().monthName(d.month(), QLocale::ShortFormat); },
               [&](const QDate &) { return monthColour; }, Cell.height() - 13, true);
        p.restore();
    }
    // 4. The years, faint and stretched over their spans.
    QFont year = p.font();
    year.setBold(true);
    year.setPixelSize(std::max(4, Cell.height() + 2));
    p.setFont(year);
    const QFontMetrics fm(year);
    // Measured once, at the full fourfold stretch; the minimum of 1 keeps the division below
    // valid.
    if (YearLabelWidth == 0)
        YearLabelWidth = std::max(1, 4 * fm.horizontalAdvance(QStringLiteral("8888")));
    p.setPen(Qt::black);
    p.setOpacity(50.0 / 255);
    for (int y = start.year() - 1; DayOf(QDate(y, 1, 1)) < Range.End; ++y) {
        const int x1 = x(DayOf(QDate(y, 1, 1)));
        const int x2 = x(DayOf(QDate(y + 1, 1, 1)));
        // Stretches the text in width only, up to 4 times. With a label width of 400, a year 200
        // pixels wide gets a factor of 2 and so just fills its span.
        const double s = 4 * std::min(1.0, double(x2 - x1) / YearLabelWidth);
        const QString text = QString::number(y);
        const int t = int(std::lround(fm.horizontalAdvance(text) * s));
        if (t < 4)
            continue;
        p.save();
        p.translate((x1 + x2 - t) / 2.0, Cell.top() - 2);
        p.scale(s, 1);
        p.drawText(0, fm.ascent(), text);
        p.restore();
    }
    p.setOpacity(1);
    // 5. Now.
    if (Range.Start < Now && Now < Range.End) {
        const int nx = x(Now);
        p.setPen(Colours.Window);
        p.drawPolyline(QPolygon({QPoint(nx, bottom - 2), QPoint(nx - 1, bottom - 3), QPoint(nx + 2, bottom - 3)}));
    }
    p.restore();
}

} // namespace CampaignTimeline
