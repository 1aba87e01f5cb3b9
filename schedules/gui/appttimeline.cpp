/*
 * Draws an appointment schedule as a zoomable time axis: opening blocks as grey boxes as high as
 * their parallel slots, bookings over them, and a header with dates and selected days. The view
 * (start and end in days) and the greatest capacity are the base state; UpdateScale derives pixels
 * per day, pixels per unit and scroll steps from them, so each change of view, capacity or size
 * has to run it before the next paint. Painting, hints, menu and mouse all map through this scale
 * and look up blocks with DayFor and BlockAt. Edits are not made here but handed out through
 * callbacks. The frame at the end adds a caption and a help button and forwards to the control.
 */
#include "appttimeline.h"

#include "schedules/cbappt.h"
#include "shell/core/colour.h"
#include "shell/kit/imagelists.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace ApptTimeLine {

// Step lengths in days, from one minute up to a year; StepsFor relies on the ascending order.
const double Levels[LevelCount] = {1.0 / 1440, 5.0 / 1440, 15.0 / 1440, 1.0 / 24, 6.0 / 24,
                                   1,          7,          30,          90,       365};

// Takes the largest level that fits into the visible length as the major step and the level two
// places below as the minor one. A view of 1 day gives a major step of 1 day and a minor step of 1
// hour; 7 days give 7 days and 6 hours.
void StepsFor(double Length, double &Minor, double &Major)
{
    int level = -1;
    for (int i = 0; i < LevelCount; ++i)
        if (Length >= Levels[i] - 1e-9)
            level = i;
    // Views shorter than a minute match no level and get one minute and one hour.
    if (level < 0) {
        Minor = Levels[0];
        Major = Levels[3];
        return;
    }
    Major = Levels[level];
    Minor = Levels[std::max(level - 2, 0)];
}

// Chooses the grid lines for P pixels per day. A kind appears once its lines are wide enough apart
// and then gains opacity as P grows, so finer lines fade in while zooming. Coarse kinds come first
// in the list and are therefore painted first.
QList<TGridLines> GridLinesFor(double P)
{
    QList<TGridLines> lines;
    // Here a year is at most 4 pixels wide, too dense for even the year lines.
    if (P <= 4.0 / 365)
        return lines;
    lines.append({gkYear, 255, 0});
    if (P > 4.0 / 30)
        lines.append({gkMonth, 255, 10});
    if (P > 4.0 / 7)
        lines.append({gkWeek, int(std::min(255L, std::lround((P - 4.0 / 7) * 28))), 6});
    // At P = 12 the day lines have alpha (12 - 2) * 4 = 40; they reach the cap of 255 at about 66
    // pixels per day.
    if (P > 2)
        lines.append({gkDay, int(std::min(255L, std::lround((P - 2) * 4))), 13});
    if (P > 24)
        lines.append({gkHour, int(std::min(255L, std::lround((P - 24) * 0.1))), 20});
    if (P > 1440) {
        // The finer kinds share this value in fractions: P = 3840 gives b = 100, so half hours get
        // alpha 100, quarters 50, five minutes 25 and single minutes 6.
        const int b = int(std::min(255L, std::lround((P - 1440) / 24)));
        lines.append({gk30Min, b, 20});
        if (b > 2)
            lines.append({gk15Min, b / 2, 20});
        if (b > 4)
            lines.append({gk5Min, b / 4, 20});
        if (b > 16)
            lines.append({gk1Min, (b / 16) % 16, 20});
    }
    return lines;
}

// Minutes between hour labels, 0 for none. Labels start above 40 pixels per hour; P = 3600 is 150
// pixels per hour and gives a label each 30 minutes, 75 pixels apart.
int HourLabelStep(double P)
{
    if (P <= 960)
        return 0;
    const double perHour = P / 24;
    return perHour < 100 ? 60 : perHour < 200 ? 30 : perHour < 400 ? 15 : perHour < 1200 ? 5 : 1;
}

// An empty result means that no days are labelled, which WeekLabels and PaintLabels use to fall
// back to weeks or months. The month is added once hour labels show, because the year row is
// dropped at that scale.
QString DayLabelFormat(double P)
{
    if (HourLabelStep(P) > 0)
        return QStringLiteral("d mmm");
    return P > 12 ? QStringLiteral("d") : QString();
}

// Weeks are labelled between 12 pixels per week and 12 pixels per day.
bool WeekLabels(double P)
{
    return DayLabelFormat(P).isEmpty() && P > 12.0 / 7;
}

// Picks a step from the logarithm of YMax, three levels per power of ten. YMax = 20 gives
// lround(3.9) = 4 and a step of 10; YMax = 100 gives level 6 and 50. From 317 on the table is
// exceeded and the step is YMax itself, which leaves a single label.
int CapacityStep(int YMax)
{
    const long level = YMax > 0 ? std::lround(std::log10(double(YMax)) * 3) : 0;
    static const int steps[] = {1, 1, 2, 5, 10, 20, 50, 100};
    return level < 8 ? steps[level] : YMax;
}

} // namespace ApptTimeLine

using namespace ApptTimeLine;

namespace {

QColor TimeLineColor(TColor Color, int Alpha = 255)
{
    QColor c = ColorToQColor(Color);
    c.setAlpha(Alpha);
    return c;
}

// Weekend red, RGB 160, 0, 0.
constexpr TColor TimeLineWeekendRed = 0x0000A0;

// 0 for Monday to 6 for Sunday, so that 5 and above is the weekend and subtracting the result from
// a date gives its Monday.
int TimeLineWeekDay(TDateTime Date)
{
    return DateTimeToQDate(Date).dayOfWeek() - 1;
}

// Calendar months: a day missing in the target month becomes that month's last day, so 31 January
// plus one month is the end of February.
TDateTime TimeLineAddMonths(TDateTime Date, int Months)
{
    return QDateToDateTime(DateTimeToQDate(Date).addMonths(Months));
}

// Minute 1440, the end of a block running to midnight, comes out as "24:00".
QString TimeLineMinute(int Minute)
{
    return QString::asprintf("%.2d:%.2d", Minute / 60, Minute % 60);
}

// The small addend stops a time stored a rounding error below a full minute from falling into the
// minute before; 09:00 would otherwise turn into 08:59.
int TimeLineMinuteOf(TDateTime T)
{
    return int(std::floor((T - std::floor(T)) * 1440 + 1e-6));
}

} // namespace

// ---- The control -------------------------------------------------------------------------------------

TApptTimeLine::TApptTimeLine(QWidget *Parent) : QWidget(Parent)
{
    InstallPaletteColorResolver();
    setObjectName(QStringLiteral("FTimeLine"));
    // Keys and the wheel work only with the focus, so the control takes it by tab as well as by
    // click.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumHeight(80);
    FMenu = new QMenu(this);
    FBlockItem = FMenu->addAction(QString());
    FCreateSlotItem = FMenu->addAction(QString());
    QAction *sep = FMenu->addSeparator();
    sep->setEnabled(false);
    FAutoscaleItem = FMenu->addAction(QStringLiteral("Autoscale Y"));
    FAutoscaleItem->setCheckable(true);
    FAutoscaleItem->setChecked(true);
    // The check mark of this item is the only place the autoscale state is kept. The triggered
    // signal comes from the user's choice and not from setChecked, so code that sets the mark has
    // to call for the repaint itself.
    connect(FAutoscaleItem, &QAction::triggered, this, [this](bool On) {
        if (On)
            update();
    });
    connect(FBlockItem, &QAction::triggered, this, [this] {
        // The block's start on the clicked date, so the editor works on the day that was clicked.
        if (OnEditBlock && FMenuSpan)
            OnEditBlock(this, FMenuDay, false, FMenuDate + FMenuSpan->Start() * OneMinute, FMenuSpan);
    });
    // The flag true asks for a new slot instead of the whole block. FSlotStart and FMenuSpan are
    // those the last PrepareMenu left.
    connect(FCreateSlotItem, &QAction::triggered, this, [this] {
        if (OnEditBlock && FMenuSpan)
            OnEditBlock(this, FMenuDay, true, FSlotStart, FMenuSpan);
    });
    const TDateTime today = Today();
    FViewStart = today;
    FViewEnd = today + 1;
    FSelStart = today;
    FSelEnd = today + 1;
    // Has to follow the assignments above, since the scale is computed from the view.
    UpdateScale();
}

QCursor TApptTimeLine::ZoomCursor()
{
    // The leading colons select the global function; without them the method would call itself.
    return ::ZoomCursor();
}

// Stores only the pointer, so the schedule has to outlive its use here or be replaced first. View
// and selection stay as they are; with autoscale on, the next paint adapts the capacity.
void TApptTimeLine::SetSchedule(TCBApptSchedule *Value)
{
    FSchedule = Value;
    update();
}

bool TApptTimeLine::Autoscale() const
{
    return FAutoscaleItem->isChecked();
}

void TApptTimeLine::SetAutoscale(bool On)
{
    FAutoscaleItem->setChecked(On);
    update();
}

// The day on which the appointments were last refreshed, or the clock's day while there is no
// schedule or no refresh time. View limits and hints thus stay consistent with the loaded list
// even when the window is open past midnight.
TDateTime TApptTimeLine::Today() const
{
    if (FSchedule && FSchedule->Appointments().RefreshTime() >= 0)
        return DateOf(FSchedule->Appointments().RefreshTime());
    return DateOf(Now());
}

TDateTime TApptTimeLine::Latest() const
{
    return TimeLineAddMonths(Today(), 12);
}

// Recomputes the derived values. The lower bounds of 1 keep both scales positive, even for a
// widget without size or an empty view, because other methods divide by them.
void TApptTimeLine::UpdateScale()
{
    const double length = FViewEnd - FViewStart;
    FPixelsPerDay = length > 0 ? std::max(1, width()) / length : 1;
    StepsFor(length, FMinorStep, FMajorStep);
    FPixelsPerUnit = double(std::max(1, height() - HeaderHeight)) / std::max(1, FYMax);
}

// Sets both ends in one go, with End as the first argument. Nothing is limited here; callers pass
// values already inside the allowed range.
void TApptTimeLine::SetView(TDateTime End, TDateTime Start)
{
    FViewStart = Start;
    FViewEnd = End;
    UpdateScale();
    update();
}

// Moves only the start, so the visible length changes; the frame's SetViewStart shows how to keep
// it.
void TApptTimeLine::SetViewStart(TDateTime Value)
{
    FViewStart = std::max(Value, Earliest());
    UpdateScale();
    update();
}

void TApptTimeLine::SetViewEnd(TDateTime Value)
{
    FViewEnd = std::min(Value, Latest());
    UpdateScale();
    update();
}

// Moves the view by Days, negative to the left, and keeps its length. At a limit the move is
// shortened instead of the view: with 3 days left before Latest, Scroll(7) moves 3 days.
void TApptTimeLine::Scroll(double Days)
{
    const double length = FViewEnd - FViewStart;
    if (Days >= 0) {
        const TDateTime end = std::min(Latest(), FViewEnd + Days);
        SetView(end, end - length);
    } else {
        const TDateTime start = std::max(Earliest(), FViewStart + Days);
        SetView(start + length, start);
    }
}

// Multiplies the visible length, so a factor below 1 zooms in. The start stays fixed and the end
// moves, at most to Latest; 0 or less resets the view.
void TApptTimeLine::Zoom(double Factor)
{
    if (Factor <= 0) {
        ResetView();
        return;
    }
    const double length = std::clamp((FViewEnd - FViewStart) * Factor, FMinLength, FMaxLength);
    SetViewEnd(FViewStart + length);
}

void TApptTimeLine::ResetView()
{
    const TDateTime today = Today();
    SetView(today + 1, today);
    SetSelectedDays(today, today + 1);
}

// Selects whole days with End exclusive: one day is (d, d + 1). The early return keeps
// OnSelectDays from firing when nothing changed.
void TApptTimeLine::SetSelectedDays(TDateTime Start, TDateTime End)
{
    if (Start == FSelStart && End == FSelEnd)
        return;
    FSelStart = Start;
    FSelEnd = End;
    update();
    if (OnSelectDays)
        OnSelectDays(this);
}

// The value lasts only while autoscale is off; otherwise paintEvent replaces it with the one it
// measures.
void TApptTimeLine::SetYMax(int Value)
{
    FYMax = std::max(1, Value);
    UpdateScale();
    update();
}

TCBApptDay *TApptTimeLine::DayFor(TDateTime Date) const
{
    return FSchedule ? FSchedule->DayForDate(DateOf(Date)) : nullptr;
}

// The end minute is exclusive, so with blocks 08:00 - 12:00 and 12:00 - 16:00 noon belongs to the
// second. Null when the day is null or no block covers the minute.
TCBApptSpan *TApptTimeLine::BlockAt(TCBApptDay *Day, int Minute)
{
    if (!Day)
        return nullptr;
    for (int i = 0; i < Day->Spans().Count(); ++i) {
        TCBApptSpan *s = Day->Spans().GetSpan(i);
        if (s->Start() <= Minute && Minute < s->End())
            return s;
    }
    return nullptr;
}

// Height above the bottom edge in capacity units, as a fraction; comparing it with a block's
// parallel slots tells whether a point lies above the block.
double TApptTimeLine::CapacityAt(int Y) const
{
    return (height() - Y) / FPixelsPerUnit;
}

// Collects appointments that share a slot, relying on the list being in start order. A group opens
// at the first appointment not yet taken and lasts one slot length of the block there, or the
// appointment's own duration outside any block. With 15 minute slots, starts at 09:00, 09:00,
// 09:05 and 09:15 give a group of 3 and a group of 1.
QList<TBookingGroup> TApptTimeLine::BookingGroups() const
{
    QList<TBookingGroup> groups;
    if (!FSchedule)
        return groups;
    TCBApptList &appts = FSchedule->Appointments();
    const double half = 0.5 * OneMinute;
    for (int i = 0; i < appts.Count();) {
        const TCBAppt *a = appts.GetItem(i);
        TCBApptSpan *block = BlockAt(DayFor(a->Start()), TimeLineMinuteOf(a->Start()));
        TBookingGroup g;
        g.Start = a->Start();
        g.End = a->Start() + (block ? block->SlotLength() : a->Duration()) * OneMinute;
        // -1 marks a group outside any block; PaintSchedule draws it entirely as overbooked.
        g.Capacity = block ? block->SlotsInParallel() : -1;
        int j = i;
        // Half a minute of tolerance puts an appointment that starts at the group's end, give or
        // take rounding, into the next group.
        while (j < appts.Count() && appts.GetItem(j)->Start() < g.End - half)
            ++j;
        // With a length of 0 the loop above takes not even the first appointment. Counting it
        // anyway and stepping at least one ahead keeps the outer loop from running forever.
        g.Count = std::max(1, j - i);
        i = std::max(j, i + 1);
        groups.append(g);
    }
    return groups;
}

// Needs a schedule; the callers check for it. In start order the first entry is enough to decide,
// and for AppointmentsAfter the last.
bool TApptTimeLine::AppointmentsBefore() const
{
    TCBApptList &appts = FSchedule->Appointments();
    return appts.Count() > 0 && appts.GetItem(0)->Start() < FViewStart;
}

bool TApptTimeLine::AppointmentsAfter() const
{
    TCBApptList &appts = FSchedule->Appointments();
    return appts.Count() > 0 && appts.GetItem(appts.Count() - 1)->Start() >= FViewEnd;
}

// ---- Painting ----------------------------------------------------------------------------------------

void TApptTimeLine::paintEvent(QPaintEvent *Event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (Event->rect().top() < HeaderHeight)
        PaintHeader(p);
    const bool active = isEnabled() && FSchedule;
    p.fillRect(QRect(0, HeaderHeight, width(), height() - HeaderHeight),
               ColorToQColor(active ? clWindow : clBtnFace));
    PaintLabels(p);
    PaintGridLines(p);
    if (isEnabled() && Event->rect().bottom() >= HeaderHeight)
        PaintCapacityAxis(p);
    // Painted after grid and axis so that blocks cover them. The result is the greatest height
    // found, used for autoscaling below.
    const int greatest = FSchedule ? PaintSchedule(p) : 0;
    if (hasFocus()) {
        p.setPen(QPen(ColorToQColor(clWindowText), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
    }
    p.end();
    // The needed height is known only after painting, so a differing value is stored and a second
    // paint requested. That one measures the same height, as it does not depend on FYMax, and the
    // repainting ends. The minimum of 2 leaves room above blocks of capacity 1.
    if (Autoscale() && FSchedule) {
        const int wanted = std::max(2, greatest);
        if (wanted != FYMax) {
            FYMax = wanted;
            UpdateScale();
            update();
        }
    }
}

void TApptTimeLine::PaintHeader(QPainter &P)
{
    P.fillRect(QRect(0, 0, width(), HeaderHeight), ColorToQColor(clBtnFace));
    const QColor sel = ColorToQColor(BlendColors(ColorToRGB(clHighlight), ColorToRGB(clBtnFace), 64));
    P.fillRect(QRectF(XOf(FSelStart), 0, (FSelEnd - FSelStart) * FPixelsPerDay, HeaderHeight), sel);
    const QColor weekend = TimeLineColor(TimeLineWeekendRed, 32);
    // Below half a pixel per day a weekend is narrower than one pixel, so the shading is left out.
    if (FPixelsPerDay * 2 < 1)
        return;
    // Starting at midnight of the first day shades a weekend day that is only partly visible.
    for (TDateTime d = std::floor(FViewStart); d < FViewEnd; d += 1)
        if (TimeLineWeekDay(d) >= 5)
            P.fillRect(QRectF(XOf(d), 0, FPixelsPerDay, HeaderHeight), weekend);
}

void TApptTimeLine::PaintLabels(QPainter &P)
{
    QFont small = font();
    small.setPointSize(7);
    QFont bold = font();
    bold.setBold(true);
    const int hourStep = HourLabelStep(FPixelsPerDay);
    const QString dayFormat = DayLabelFormat(FPixelsPerDay);
    // Years, squeezed when narrower than their text; left out when squeezed to a sliver.
    if (hourStep == 0) {
        P.setFont(bold);
        P.setPen(ColorToQColor(BlendColors(ColorToRGB(clWindowText), ColorToRGB(clBtnFace), 64)));
        const int textWidth = P.fontMetrics().horizontalAdvance(QStringLiteral("8888"));
        // Starts at 1 January of the first visible year, before the view, so a year cut by the
        // left edge is labelled too.
        for (QDate y(DateTimeToQDate(FViewStart).year(), 1, 1); QDateToDateTime(y) < FViewEnd;
             y = y.addYears(1)) {
            const double x0 = XOf(QDateToDateTime(y)), x1 = XOf(QDateToDateTime(y.addYears(1)));
            const double w = x1 - x0;
            // Only the width is scaled: a year 14 pixels wide with text of 28 gives 0.5. The
            // painter is saved and restored around each label so the transformations do not add
            // up.
            const double scale = std::min(1.0, w / textWidth);
            if (textWidth * scale <= 3)
                continue;
            P.save();
            P.translate((x0 + x1) / 2, 0);
            P.scale(scale, 1);
            P.drawText(QRectF(-textWidth, 0, 2 * textWidth, 11), Qt::AlignCenter, QString::number(y.year()));
            P.restore();
        }
    }
    if (hourStep > 0) {
        P.setFont(small);
        P.setPen(ColorToQColor(clGray));
        const double step = hourStep * OneMinute;
        const double w = step * FPixelsPerDay;
        // Starts at a multiple of the step, so labels fall on round times wherever the view
        // begins. Each is centred on its time and as wide as one step.
        for (TDateTime t = std::floor(FViewStart / step) * step; t < FViewEnd; t += step)
            P.drawText(QRectF(XOf(t) - w / 2, 10, w, 10), Qt::AlignCenter,
                       TimeLineMinute(TimeLineMinuteOf(t + 1e-7)));
    }
    if (!dayFormat.isEmpty()) {
        QFont dayFont = small;
        if (hourStep > 0) {
            dayFont = bold;
            dayFont.setPixelSize(10);
        }
        P.setFont(dayFont);
        for (TDateTime d = std::floor(FViewStart); d < FViewEnd; d += 1) {
            const TColor base = TimeLineWeekDay(d) >= 5 ? TimeLineWeekendRed : ColorToRGB(clWindowText);
            P.setPen(ColorToQColor(BlendColors(base, ColorToRGB(clBtnFace), 196)));
            // With hour labels in the lower row the days move up into the row the years use
            // otherwise.
            const QRectF r(XOf(d), hourStep > 0 ? 0 : 10, FPixelsPerDay, 10);
            P.drawText(r, Qt::AlignCenter, FormatDateTime(dayFormat, d));
        }
    } else if (WeekLabels(FPixelsPerDay)) {
        P.setFont(small);
        P.setPen(ColorToQColor(BlendColors(ColorToRGB(clWindowText), ColorToRGB(clBtnFace), 196)));
        TDateTime d = std::floor(FViewStart);
        // Goes back to the Monday, so that each label spans a whole calendar week and its number
        // fits all seven days.
        d -= TimeLineWeekDay(d);
        for (; d < FViewEnd; d += 7)
            P.drawText(QRectF(XOf(d), 10, 7 * FPixelsPerDay, 10), Qt::AlignCenter,
                       QString::asprintf("w%2.2d", DateTimeToQDate(d).weekNumber()));
    } else {
        P.setFont(small);
        P.setPen(ColorToQColor(BlendColors(ColorToRGB(clWindowText), ColorToRGB(clBtnFace), 196)));
        QDate m = DateTimeToQDate(FViewStart);
        m = QDate(m.year(), m.month(), 1);
        for (; QDateToDateTime(m) < FViewEnd; m = m.addMonths(1)) {
            const double x0 = XOf(QDateToDateTime(m)), x1 = XOf(QDateToDateTime(m.addMonths(1)));
            P.drawText(QRectF(x0, 10, x1 - x0, 10), Qt::AlignCenter,
                       FormatDateTime(QStringLiteral("mmm"), QDateToDateTime(m)));
        }
    }
}

void TApptTimeLine::PaintGridLines(QPainter &P)
{
    const auto line = [&](TDateTime T, int FromY) {
        // The half pixel centres the one pixel pen on a pixel column; with antialiasing the line
        // would otherwise blur over two.
        const double x = std::round(XOf(T)) + 0.5;
        P.drawLine(QPointF(x, FromY), QPointF(x, height()));
    };
    for (const TGridLines &g : GridLinesFor(FPixelsPerDay)) {
        P.setPen(QPen(TimeLineColor(g.Kind == gkYear ? clWindowText : clGray, g.Alpha), 1));
        switch (g.Kind) {
        case gkYear:
            for (QDate y(DateTimeToQDate(FViewStart).year(), 1, 1); QDateToDateTime(y) < FViewEnd;
                 y = y.addYears(1))
                line(QDateToDateTime(y), g.FromY);
            break;
        case gkMonth: {
            QDate m = DateTimeToQDate(FViewStart);
            for (m = QDate(m.year(), m.month(), 1); QDateToDateTime(m) < FViewEnd; m = m.addMonths(1))
                line(QDateToDateTime(m), g.FromY);
            break;
        }
        case gkWeek: {
            TDateTime d = std::floor(FViewStart);
            for (d -= TimeLineWeekDay(d); d < FViewEnd; d += 7)
                line(d, g.FromY);
            break;
        }
        default: {
            // Step lengths in minutes, indexed by the grid kind, so the table has to follow the
            // order of the enumerators. The zeros stand for year, month and week, which have their
            // own cases; a step of 0 would never advance the loop.
            static const double minutes[] = {0, 0, 0, 1440, 60, 30, 15, 5, 1};
            const double step = minutes[g.Kind] * OneMinute;
            for (TDateTime t = std::floor(FViewStart / step) * step; t < FViewEnd; t += step)
                line(t, g.FromY);
            break;
        }
        }
    }
}

void TApptTimeLine::PaintCapacityAxis(QPainter &P)
{
    QFont small = font();
    small.setPointSize(7);
    P.setFont(small);
    // The loop below has no upper bound and ends only when a line rises into the header, so the
    // step has to be at least 1. FYMax = 20 gives labels at 10 and 20.
    const int step = std::max(1, CapacityStep(FYMax));
    for (int c = step;; c += step) {
        const double y = std::round(YOf(c)) + 0.5;
        if (y < HeaderHeight)
            break;
        const QString text = QString::number(c);
        const int w = P.fontMetrics().horizontalAdvance(text);
        P.setPen(ColorToQColor(clGray));
        // Drawing half the ascent below the line centres the digits on it.
        P.drawText(QPointF(2, y + P.fontMetrics().ascent() / 2.0), text);
        P.setPen(QPen(TimeLineColor(clGray, 128), 1));
        P.drawLine(QPointF(2 + w + 4, y), QPointF(width(), y));
    }
}

// Paints exception days, blocks, bookings, edge triangles and the refresh time in this order,
// later ones on top. Returns the greatest parallel slot or booking count among the visible days, 0
// when there is none. Needs a schedule.
int TApptTimeLine::PaintSchedule(QPainter &P)
{
    int greatest = 0;
    const int bottom = height();
    P.save();
    // Boxes higher than the current FYMax would otherwise run over the header, which happens until
    // autoscale has caught up.
    P.setClipRect(QRect(0, HeaderHeight, width(), height() - HeaderHeight));
    for (int i = 0; i < FSchedule->ExceptionDays().Count(); ++i) {
        const TCBApptXDay *x = FSchedule->ExceptionDays().GetItem(i);
        if (x->Date() + 1 > FViewStart && x->Date() < FViewEnd)
            P.fillRect(QRectF(XOf(x->Date()), HeaderHeight, FPixelsPerDay, bottom - HeaderHeight),
                       TimeLineColor(clBlue, 16));
    }
    // Blocks, day by day.
    for (TDateTime d = std::floor(FViewStart); d < FViewEnd; d += 1) {
        TCBApptDay *day = DayFor(d);
        if (!day)
            continue;
        for (int s = 0; s < day->Spans().Count(); ++s) {
            const TCBApptSpan *span = day->Spans().GetSpan(s);
            const int slotCount = span->SlotCount();
            const double x0 = XOf(d + span->Start() * OneMinute);
            // The box ends after the last whole slot, not at the block's end: 08:00 - 10:10 with
            // 30 minute slots is drawn as four slots up to 10:00.
            const double x1 = XOf(d + (span->Start() + slotCount * span->SlotLength()) * OneMinute);
            const QRectF box(x0, YOf(span->SlotsInParallel()), x1 - x0,
                             span->SlotsInParallel() * FPixelsPerUnit);
            if (slotCount > 0) {
                P.setPen(QPen(ColorToQColor(clGray), 1));
                P.setBrush(TimeLineColor(clGray, 196));
                P.drawRect(box);
                const double slotWidth = span->SlotLength() * OneMinute * FPixelsPerDay;
                // Slot separators appear above 4 pixels per slot and fade in, opaque from about 20
                // pixels on.
                if (slotWidth > 4) {
                    P.setPen(QPen(
                        TimeLineColor(clWindow, int(std::min(255L, std::lround((slotWidth - 4) * 16)))), 1));
                    for (int k = 1; k < slotCount; ++k)
                        P.drawLine(QPointF(x0 + k * slotWidth, box.top() + 1),
                                   QPointF(x0 + k * slotWidth, bottom));
                }
            }
            // Counts blocks without a whole slot and those scrolled out of a partly visible day
            // too, so the scale does not jump while scrolling within a day.
            greatest = std::max(greatest, span->SlotsInParallel());
        }
    }
    // Bookings.
    P.setPen(Qt::NoPen);
    for (const TBookingGroup &g : BookingGroups()) {
        if (g.End < FViewStart || g.Start > FViewEnd)
            continue;
        const double x0 = XOf(g.Start);
        double w = (g.End - g.Start) * FPixelsPerDay;
        // A booking outside any block may be short or without duration; one pixel keeps it
        // visible.
        if (g.Capacity < 0)
            w = std::max(1.0, w);
        // Bookings up to the capacity are drawn in the text colour, those beyond it stacked on top
        // in red. Capacity 3 with 5 bookings gives a bar from 0 to 3 and a red one from 3 to 5;
        // outside a block all of them are red.
        const int black = g.Capacity < 0 ? 0 : std::min(g.Count, g.Capacity);
        if (black > 0)
            P.fillRect(QRectF(x0, YOf(black), w, black * FPixelsPerUnit), ColorToQColor(clWindowText));
        if (g.Count > black)
            P.fillRect(QRectF(x0, YOf(g.Count), w, (g.Count - black) * FPixelsPerUnit), ColorToQColor(clRed));
        greatest = std::max(greatest, g.Count);
    }
    // The earlier and later triangles.
    P.setBrush(QColor(0, 0, 0, 32));
    // The triangles are 20 pixels wide, the same strip in which HintAt explains them; both have to
    // change together.
    if (AppointmentsBefore()) {
        QPainterPath path;
        path.moveTo(0, (22 + bottom - 2) / 2.0);
        path.lineTo(20, 22);
        path.lineTo(20, bottom - 2);
        path.closeSubpath();
        P.drawPath(path);
    }
    if (AppointmentsAfter()) {
        QPainterPath path;
        path.moveTo(width(), (22 + bottom - 2) / 2.0);
        path.lineTo(width() - 20, 22);
        path.lineTo(width() - 20, bottom - 2);
        path.closeSubpath();
        P.drawPath(path);
    }
    // A line marks when the appointments were refreshed, if that moment is in view.
    const TDateTime stamp = FSchedule->Appointments().RefreshTime();
    if (stamp >= FViewStart && stamp <= FViewEnd) {
        P.setPen(QPen(ColorToQColor(clHotLight), 1));
        const double x = std::round(XOf(stamp)) + 0.5;
        P.drawLine(QPointF(x, HeaderHeight), QPointF(x, bottom));
    }
    P.restore();
    return greatest;
}

// ---- Hints -------------------------------------------------------------------------------------------

QString TApptTimeLine::HintAt(QPoint Pos, QRect &Rect) const
{
    // An empty result means no hint, and Rect is then left unset. The edge triangles are tested
    // before the blocks because they are painted over them.
    if (!FSchedule)
        return QString();
    if (FSchedule->Appointments().Count() > 0 && Pos.y() >= HeaderHeight) {
        if (Pos.x() < 20 && AppointmentsBefore()) {
            Rect = QRect(0, HeaderHeight, 20, height() - HeaderHeight);
            return QStringLiteral("There are earlier appointments to the left");
        }
        if (Pos.x() >= width() - 20 && AppointmentsAfter()) {
            Rect = QRect(width() - 20, HeaderHeight, 20, height() - HeaderHeight);
            return QStringLiteral("There are later appointments to the right");
        }
    }
    if (Pos.y() < HeaderHeight)
        return QString();
    const TDateTime t = TimeAt(Pos.x());
    const TDateTime date = DateOf(t);
    TCBApptDay *day = DayFor(date);
    // Only exception dates have this type, so the cast tells them from weekdays; it also yields
    // null for a null day.
    auto *x = dynamic_cast<TCBApptXDay *>(day);
    const QString exception =
        x ? QStringLiteral("This is an exception from the weekly schedule (%1).").arg(x->GuiName())
          : QString();
    TCBApptSpan *block = BlockAt(day, TimeLineMinuteOf(t));
    const int h = height();
    // Hits the block only from its painted top edge down, with the height computed from the same
    // proportion as the painting.
    if (block && Pos.y() >= h - int(std::lround(double(h - HeaderHeight) * block->SlotsInParallel() /
                                                std::max(1, FYMax)))) {
        const int slotCount = block->SlotCount();
        QString hint = TimeLineMinute(block->Start()) + QStringLiteral(" - ") + TimeLineMinute(block->End());
        hint += QStringLiteral("\n") +
                QStringLiteral("Capacity: %1 agents making calls.").arg(block->SlotsInParallel());
        hint += QStringLiteral("\n") +
                QStringLiteral("Approximate call length: %1 minutes").arg(block->SlotLength());
        hint += QStringLiteral("\n") + QStringLiteral(" -> ~") +
                QStringLiteral("%1 time slots and %2 potential calls.")
                    .arg(slotCount)
                    .arg(slotCount * block->SlotsInParallel());
        if (block->BookingHorizon() > 0) {
            // The first day on which the block could be booked. If today is 10 June, a block on 20
            // June with a horizon of 14 opened on 6 June and gets the past wording with that date;
            // a horizon of 7 gives 13 June and the present wording.
            const TDateTime from = date - block->BookingHorizon();
            if (from >= Today())
                hint +=
                    QStringLiteral("\n") +
                    QStringLiteral("Bookings are allowed %1 days in advance").arg(block->BookingHorizon());
            else
                hint +=
                    QStringLiteral("\n") + QStringLiteral("Bookings were allowed %1 days in advance, from %2")
                                               .arg(block->BookingHorizon())
                                               .arg(FormatDateTime(QStringLiteral("ddddd"), from));
        }
        if (x)
            hint += QStringLiteral("\n") + exception;
        const double x0 = XOf(date + block->Start() * OneMinute);
        const double x1 = XOf(date + block->End() * OneMinute);
        // The tooltip stays while the pointer is inside this rectangle, which runs to the block's
        // end and so includes minutes after the last whole slot.
        Rect = QRectF(x0, YOf(block->SlotsInParallel()), x1 - x0, block->SlotsInParallel() * FPixelsPerUnit)
                   .toAlignedRect();
        return hint;
    }
    if (x) {
        Rect = QRectF(XOf(date), HeaderHeight, FPixelsPerDay, h - HeaderHeight).toAlignedRect();
        return exception;
    }
    return QString();
}

// ---- Menu --------------------------------------------------------------------------------------------

void TApptTimeLine::PrepareMenu(QPoint Pos)
{
    // Hiding and clearing first means that a click beside any block leaves just the autoscale
    // item, and the menu handlers find no span from an earlier click.
    FBlockItem->setVisible(false);
    FCreateSlotItem->setVisible(false);
    FMenuSpan = nullptr;
    FMenuDay = nullptr;
    if (!FSchedule || Pos.y() < HeaderHeight)
        return;
    const TDateTime t = TimeAt(Pos.x());
    FMenuDate = DateOf(t);
    FMenuDay = DayFor(FMenuDate);
    const int minute = TimeLineMinuteOf(t);
    TCBApptSpan *block = BlockAt(FMenuDay, minute);
    // Above the block's top edge counts as beside it.
    if (!block || CapacityAt(Pos.y()) > block->SlotsInParallel())
        return;
    FMenuSpan = block;
    FBlockItem->setText(QStringLiteral("Edit block %1 - %2")
                            .arg(TimeLineMinute(block->Start()), TimeLineMinute(block->End())));
    FBlockItem->setVisible(true);
    FBlockItem->setEnabled(true);
    FMenu->setDefaultAction(FBlockItem);
    const int len = block->SlotLength();
    // With room for fewer than two slots a slot would be the block itself. The test of len also
    // protects the division below.
    if (len > 0 && block->End() - block->Start() >= 2 * len) {
        // The nearest slot (halves to even), never past the block's last whole slot.
        const double slotCount = double(minute - block->Start()) / len;
        int slot = int(std::nearbyint(slotCount));
        // In a block 08:00 - 10:10 with 30 minute slots, a click at 08:45 gives 1.5, rounded to
        // slot 2 at 09:00. A click at 10:05 gives 4, limited to the last slot 3 at 09:30.
        slot = std::clamp(slot, 0, std::max(0, block->SlotCount() - 1));
        const int start = block->Start() + slot * len;
        FSlotStart = FMenuDate + start * OneMinute;
        FSlotEnd = FSlotStart + len * OneMinute;
        FCreateSlotItem->setText(
            QStringLiteral("Create slot at %1 - %2").arg(TimeLineMinute(start), TimeLineMinute(start + len)));
        FCreateSlotItem->setVisible(true);
    }
}

// ---- Keys and mouse ----------------------------------------------------------------------------------

void TApptTimeLine::keyPressEvent(QKeyEvent *Event)
{
    const bool ctrl = Event->modifiers() & Qt::ControlModifier;
    switch (Event->key()) {
    case Qt::Key_Control:
        // Shows that dragging now zooms; releasing the key or losing the focus takes the cursor
        // back.
        setCursor(ZoomCursor());
        return;
    case Qt::Key_PageUp:
        Scroll(-FMajorStep);
        return;
    case Qt::Key_PageDown:
        Scroll(FMajorStep);
        return;
    case Qt::Key_Left:
        ctrl ? Zoom(2) : Scroll(-FMinorStep);
        return;
    case Qt::Key_Right:
        ctrl ? Zoom(0.5) : Scroll(FMinorStep);
        return;
    case Qt::Key_Up:
        // Lowering the maximum makes blocks taller and stops at 2. Autoscale is switched off
        // first, or the next paint would undo the change.
        if (ctrl && FYMax >= 3) {
            FAutoscaleItem->setChecked(false);
            SetYMax(FYMax - 1);
        }
        return;
    case Qt::Key_Down:
        if (ctrl) {
            FAutoscaleItem->setChecked(false);
            SetYMax(FYMax + 1);
        }
        return;
    case Qt::Key_Plus:
        if (ctrl)
            Zoom(0.5);
        return;
    case Qt::Key_Minus:
        if (ctrl)
            Zoom(2);
        return;
    case Qt::Key_Home:
    case Qt::Key_0:
        ResetView();
        return;
    case Qt::Key_End:
        if (FSchedule && FSchedule->Appointments().Count() > 0) {
            // From the list's day to the day after the last appointment, inside the limits.
            TCBApptList &appts = FSchedule->Appointments();
            const TDateTime start = Today();
            const TDateTime end = DateOf(appts.GetItem(appts.Count() - 1)->Start()) + 1;
            // SetView does not limit, so it is done here. If the last appointment lies before
            // today, end is not after start and the minimum length applies.
            SetView(std::clamp(end, start + FMinLength, std::min(Latest(), start + FMaxLength)), start);
        }
        return;
    default:
        break;
    }
    // Compares the typed text because the key that produces a question mark differs between
    // keyboard layouts.
    if (Event->text() == QStringLiteral("?") && !ctrl) {
        if (OnHelp)
            OnHelp(this);
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TApptTimeLine::keyReleaseEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Control)
        unsetCursor();
    QWidget::keyReleaseEvent(Event);
}

void TApptTimeLine::wheelEvent(QWheelEvent *Event)
{
    if (!isEnabled() || !hasFocus())
        return;
    // One wheel notch is 120 units and changes the length by a factor of 2: up zooms out, down
    // zooms in, and finer devices give fractions of it.
    Zoom(std::pow(2.0, Event->angleDelta().y() / 120.0));
    Event->accept();
}

void TApptTimeLine::mousePressEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton) {
        setFocus();
        // The anchor from which mouseMoveEvent measures the drag.
        FDragX = int(Event->position().x());
        FDragY = int(Event->position().y());
    }
}

void TApptTimeLine::mouseMoveEvent(QMouseEvent *Event)
{
    if (!(Event->buttons() & Qt::LeftButton))
        return;
    const int x = int(Event->position().x());
    const double length = FViewEnd - FViewStart;
    if (Event->modifiers() & Qt::ControlModifier) {
        if (x >= 1) {
            // Chooses the length that keeps the time under the pointer while the start stays
            // fixed: dragging from x = 200 to 400 halves it. Positions left of 1 are skipped, as
            // they would divide by zero or turn the length negative.
            const double wanted = FDragX * length / x;
            // A length outside the limits leaves the anchor alone, so the drag picks up again when
            // the pointer comes back.
            if (wanted >= FMinLength && wanted <= FMaxLength) {
                FDragX = x;
                SetViewEnd(FViewStart + wanted);
            }
        }
        return;
    }
    // Dragging to the right gives negative days and shows earlier times. A move that would reach
    // Earliest is dropped whole, again without moving the anchor.
    const double d = (FDragX - x) / FPixelsPerDay;
    if (d < 0 && FViewStart + d <= Earliest())
        return;
    // Each move scrolls by the distance since the last one, so the anchor has to follow.
    FDragX = x;
    Scroll(d);
}

void TApptTimeLine::mouseReleaseEvent(QMouseEvent *Event)
{
    if (Event->button() != Qt::RightButton)
        return;
    // Has to run before the popup, since it decides which items show and what they act on.
    PrepareMenu(Event->position().toPoint());
    FMenu->popup(Event->globalPosition().toPoint());
}

void TApptTimeLine::mouseDoubleClickEvent(QMouseEvent *Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    const QPoint pos = Event->position().toPoint();
    const TDateTime t = TimeAt(pos.x());
    if (pos.y() < HeaderHeight) {
        const TDateTime day = DateOf(t);
        TDateTime start = day, end = day + 1;
        // Shift extends the selection to include the day: with 10 to 12 selected (end exclusive),
        // the 15th gives 10 to 16. It never shrinks the selection.
        if (Event->modifiers() & Qt::ShiftModifier) {
            start = std::min(FSelStart, day);
            end = std::max(FSelEnd, day + 1);
        }
        SetSelectedDays(start, end);
        return;
    }
    TCBApptDay *day = DayFor(t);
    if (!day || !OnEditBlock)
        return;
    TCBApptSpan *block = BlockAt(day, TimeLineMinuteOf(t));
    // A double click above a block does nothing, while one where there is no block goes out with a
    // null block. The time passed is the clicked moment, unlike the menu, which passes the block's
    // or slot's start.
    if (block && CapacityAt(pos.y()) > block->SlotsInParallel())
        return;
    OnEditBlock(this, day, false, t, block);
}

void TApptTimeLine::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    UpdateScale();
}

void TApptTimeLine::focusInEvent(QFocusEvent *Event)
{
    QWidget::focusInEvent(Event);
    update();
}

void TApptTimeLine::focusOutEvent(QFocusEvent *Event)
{
    QWidget::focusOutEvent(Event);
    // The release of Ctrl would go to another widget, so the zoom cursor is reset here. The
    // repaint removes the focus frame.
    unsetCursor();
    update();
}

bool TApptTimeLine::event(QEvent *Event)
{
    if (Event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(Event);
        QRect rect;
        const QString hint = HintAt(help->pos(), rect);
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, this, rect);
        // The event counts as handled even without a hint, so no default tooltip appears.
        return true;
    }
    return QWidget::event(Event);
}

// ---- The frame ---------------------------------------------------------------------------------------

TApptTimeLineFrame::TApptTimeLineFrame(QWidget *Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("fmeTimeLine"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    txtHeader = new QLabel(this);
    txtHeader->setObjectName(QStringLiteral("txtHeader"));
    txtHeader->setAutoFillBackground(true);
    txtHeader->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(txtHeader);
    FTimeLine = new TApptTimeLine(this);
    layout->addWidget(FTimeLine, 1);
    // Not added to the layout: the button floats over the graph and PlaceHelpButton positions it.
    // It stays hidden until SetOnHelp gets a handler.
    btnHelp = new QToolButton(this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setText(QStringLiteral("?"));
    btnHelp->setToolTip(QStringLiteral("Click to show help on navigating this graph"));
    // Clicking the button leaves the keyboard focus in the graph, so its keys keep working.
    btnHelp->setFocusPolicy(Qt::NoFocus);
    btnHelp->hide();
    connect(btnHelp, &QToolButton::clicked, this, [this] {
        if (FTimeLine->OnHelp)
            FTimeLine->OnHelp(FTimeLine);
    });
}

void TApptTimeLineFrame::SetCaption(const QString &Text)
{
    txtHeader->setText(Text);
}

void TApptTimeLineFrame::SetSchedule(TCBApptSchedule *Schedule)
{
    FTimeLine->SetSchedule(Schedule);
}

void TApptTimeLineFrame::Refresh()
{
    update();
    FTimeLine->update();
}

TDateTime TApptTimeLineFrame::GetViewStart() const
{
    return FTimeLine->ViewStart();
}

// Moves the view and keeps its length. The length has to be read first, because the control's
// SetViewStart changes only the start; the end is then built from the start as limited by the
// control.
void TApptTimeLineFrame::SetViewStart(TDateTime Value)
{
    const double length = GetViewLength();
    FTimeLine->SetViewStart(Value);
    FTimeLine->SetViewEnd(FTimeLine->ViewStart() + length);
}

double TApptTimeLineFrame::GetViewLength() const
{
    return FTimeLine->ViewEnd() - FTimeLine->ViewStart();
}

// Keeps the start; the end is limited to Latest, so the resulting length may be shorter than asked
// for.
void TApptTimeLineFrame::SetViewLength(double Days)
{
    FTimeLine->SetViewEnd(FTimeLine->ViewStart() + Days);
}

int TApptTimeLineFrame::GetYMax() const
{
    return FTimeLine->YMax();
}

void TApptTimeLineFrame::SetYMax(int Value)
{
    FTimeLine->SetYMax(Value);
}

bool TApptTimeLineFrame::GetAutoscale() const
{
    return FTimeLine->Autoscale();
}

void TApptTimeLineFrame::SetAutoscale(bool On)
{
    FTimeLine->SetAutoscale(On);
}

// End is the day after the last selected one.
void TApptTimeLineFrame::GetSelectedDays(TDateTime &Start, TDateTime &End) const
{
    Start = FTimeLine->SelStart();
    End = FTimeLine->SelEnd();
}

void TApptTimeLineFrame::SetOnEditBlock(TEditBlockEvent Event)
{
    FTimeLine->OnEditBlock = std::move(Event);
}

void TApptTimeLineFrame::SetOnSelectDays(TTimeLineNotify Event)
{
    FTimeLine->OnSelectDays = std::move(Event);
}

void TApptTimeLineFrame::SetOnHelp(TTimeLineNotify Event)
{
    FTimeLine->OnHelp = std::move(Event);
    // Asks the stored handler, since Event has been moved from. An empty handler hides the button.
    btnHelp->setVisible(bool(FTimeLine->OnHelp));
    PlaceHelpButton();
}

void TApptTimeLineFrame::PlaceHelpButton()
{
    const QSize size = btnHelp->sizeHint();
    // Three pixels from the right edge and below the caption. Raising it keeps the graph from
    // covering it.
    btnHelp->setGeometry(width() - size.width() - 3, txtHeader->geometry().bottom() + 1 + 3, size.width(),
                         size.height());
    btnHelp->raise();
}

void TApptTimeLineFrame::resizeEvent(QResizeEvent *Event)
{
    QFrame::resizeEvent(Event);
    // No layout manages the button, so it has to be placed anew after each change of size.
    PlaceHelpButton();
}
