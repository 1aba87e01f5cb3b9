// The timer frame's timeline and calendar (the grid and its editing are in cronframe.cpp).
#include "calendardlgform.h"
#include "cronframe.h"

#include "flows/cron.h"
#include "flows/flowobject.h"
#include "shell/core/colour.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/imagelists.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Times are counted in days, so this is one millisecond as a fraction of a day. It serves as the
// tolerance in comparisons and rounding, and as the step that gets a search past the firing it has
// just found.
constexpr double TlOneMsec = 1.0 / MSecsPerDay;
// The longest window a drag stretches to, in days.
constexpr double TlMaxDragDays = 2190;

QFont TlYearFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(18);
    f.setBold(true);
    return f;
}

// c1 blended into c2 by Weight / 255.
QColor TlBlend(TColor C1, TColor C2, int Weight)
{
    return ColorToQColor(BlendColors(ColorToRGB(C1), ColorToRGB(C2), Weight));
}

// A label centred in its span [X1, X2), drawn only when it fits.
void TlCentredLabel(QPainter &P, int X1, int X2, int Top, const QString &Text)
{
    const QFontMetrics fm = P.fontMetrics();
    const int w = fm.horizontalAdvance(Text);
    if (w > X2 - X1)
        return;
    // Top is the upper edge of the text while drawText wants the baseline, hence the ascent. A
    // text 10 pixels wide in the span 100 to 130 starts at 110.
    P.drawText(QPoint(X1 + (X2 - X1 - w) / 2, Top + fm.ascent()), Text);
}

// Dragging over the middle third of the timeline pans, over the outer thirds it stretches.
bool TlInMiddleThird(const QRect &Cell, int X)
{
    // Integer division sets the borders: in a cell of width 300 starting at 0, the pixels 100 to
    // 199 pan and the others stretch.
    return X >= Cell.left() + Cell.width() / 3 && X < Cell.left() + 2 * Cell.width() / 3;
}

// A firing to mark in the timer row.
struct TTlStroke
{
    int X;
    int Kind; // 0 deactivate, 1 activate, 2 conflict
    // Set for firings in the past, for those of deleted timers and for conflicts.
    bool Grey;
    // Set when the firing belongs to the timer in the grid's current row.
    bool Current;
};

} // namespace

// --- The widget ---

TCronTimeLine::TCronTimeLine(TDlgStdCronFrame *Frame) : QWidget(Frame), FFrame(Frame)
{
    setObjectName(QStringLiteral("dgTimeLine"));
    setFixedHeight(2 * RowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The shortcuts made in CreateTimeLine work only while this widget has the focus, so a click
    // has to be able to give it.
    setFocusPolicy(Qt::ClickFocus);
    // Without tracking, moves would arrive only with a button held, and the cursor could not
    // change while hovering.
    setMouseTracking(true);
    // Qt no longer clears the background before painting, so each row has to fill its whole
    // rectangle itself; both drawing methods begin with that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TCronTimeLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    FFrame->TimeLineDrawCell(p, 0, CellRect(0));
    FFrame->TimeLineDrawCell(p, 1, CellRect(1));
}

void TCronTimeLine::mousePressEvent(QMouseEvent *Event)
{
    FFrame->dgTimeLineMouseDown(Event);
}

void TCronTimeLine::mouseMoveEvent(QMouseEvent *Event)
{
    FFrame->dgTimeLineMouseMove(Event);
}

void TCronTimeLine::mouseReleaseEvent(QMouseEvent *Event)
{
    FFrame->dgTimeLineMouseUp(Event);
}

// Qt sends this in place of the second press, so no drag begins here. The release that follows
// finds FDragging false and is ignored.
void TCronTimeLine::mouseDoubleClickEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton && RowAt(Event->position().toPoint().y()) == 0)
        FFrame->ResetZoom();
}

void TCronTimeLine::wheelEvent(QWheelEvent *Event)
{
    FFrame->dgTimeLineWheel(Event);
}

void TCronTimeLine::keyPressEvent(QKeyEvent *Event)
{
    FFrame->dgTimeLineKeyDown(Event);
}

void TCronTimeLine::contextMenuEvent(QContextMenuEvent *Event)
{
    // The items are brought up to date first, because popup() shows the menu and returns at once.
    FFrame->pmTimeLinePopup();
    FFrame->pmTimeLine->popup(Event->globalPos());
}

// --- Construction ---

void TDlgStdCronFrame::CreateTimeLine()
{
    // The order in this method matters: the widget must exist before the actions are added to it,
    // and the actions before the SetWindow call at the end, which updates them.
    dgTimeLine = new TCronTimeLine(this);
    dgTimeLine->hide();
    // Right under the grid, above the find bar.
    if (auto *outer = qobject_cast<QVBoxLayout *>(layout()))
        outer->insertWidget(1, dgTimeLine);

    pmTimeLine = new QMenu(this);
    pmTimeLine->setObjectName(QStringLiteral("pmTimeLine"));
    // Makes an action that sits both in the menu and on the timeline. A WidgetShortcut fires only
    // when a widget holding the action has the focus, so without the second addAction the keys
    // would not work on the timeline itself.
    const auto item = [this](const char *Name, const QString &Text, const QList<QKeySequence> &Keys) {
        auto *a = new QAction(Text, this);
        a->setObjectName(QString::fromLatin1(Name));
        a->setShortcuts(Keys);
        a->setShortcutContext(Qt::WidgetShortcut);
        pmTimeLine->addAction(a);
        dgTimeLine->addAction(a);
        return a;
    };
    pmiPanL = item("pmiPanL", QStringLiteral("Pan left"), {QKeySequence(Qt::CTRL | Qt::Key_Left)});
    pmiPanR = item("pmiPanR", QStringLiteral("Pan right"), {QKeySequence(Qt::CTRL | Qt::Key_Right)});
    pmiZoomIn = item("pmiZoomIn", QStringLiteral("Zoom in"),
                     {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    // Ctrl+Minus is not listed here; dgTimeLineKeyDown handles it.
    pmiZoomOut = item("pmiZoomOut", QStringLiteral("Zoom out"),
                      {QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Slash)});
    pmiZoom0 = item("pmiZoom0", QStringLiteral("Reset zoom"), {QKeySequence(Qt::CTRL | Qt::Key_0)});
    connect(pmiPanL, &QAction::triggered, this, [this] { Pan(-1); });
    connect(pmiPanR, &QAction::triggered, this, [this] { Pan(1); });
    connect(pmiZoomIn, &QAction::triggered, this, &TDlgStdCronFrame::ZoomIn);
    connect(pmiZoomOut, &QAction::triggered, this, &TDlgStdCronFrame::ZoomOut);
    connect(pmiZoom0, &QAction::triggered, this, &TDlgStdCronFrame::ResetZoom);

    tmrTick = new QTimer(this);
    tmrTick->setObjectName(QStringLiteral("tmrTick"));
    // One minute, in milliseconds: enough to keep the mark for the current time moving.
    tmrTick->setInterval(60000);
    connect(tmrTick, &QTimer::timeout, this, &TDlgStdCronFrame::tmrTickTimer);

    // The connection is to triggered, which setChecked does not emit, so TimeLineClick can set the
    // check marks of both actions without calling itself again.
    const auto toggle = [this](const char *Name, const QString &Text) {
        auto *a = new QAction(Text, this);
        a->setObjectName(QString::fromLatin1(Name));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, &TDlgStdCronFrame::TimeLineClick);
        return a;
    };
    pmiTimeLine = toggle("pmiTimeLine", QStringLiteral("Timeline"));
    pmiCalendar = new QAction(QStringLiteral("Calendar"), this);
    pmiCalendar->setObjectName(QStringLiteral("pmiCalendar"));
    pmiTimeLine2 = toggle("pmiTimeLine2", QStringLiteral("Timeline"));
    pmiCalendar2 = new QAction(QStringLiteral("Calendar"), this);
    pmiCalendar2->setObjectName(QStringLiteral("pmiCalendar2"));
    // The flag tells the two calendar items apart: from the grid's menu the chosen days fill a
    // timer, from the timeline's menu they move the window.
    connect(pmiCalendar, &QAction::triggered, this, [this] { CalendarClick(true); });
    connect(pmiCalendar2, &QAction::triggered, this, [this] { CalendarClick(false); });
    QMenu *grid = GridMenu();
    grid->addSeparator()->setObjectName(QStringLiteral("N4"));
    grid->addAction(pmiTimeLine);
    grid->addAction(pmiCalendar);
    // Filling a timer from the calendar is editing.
    pmiCalendar->setVisible(FEditable);
    pmTimeLine->addSeparator()->setObjectName(QStringLiteral("N5"));
    pmTimeLine->addAction(pmiTimeLine2);
    pmTimeLine->addAction(pmiCalendar2);

    // One calendar form is made here and used for each popup. Its result comes back through
    // OnClose, not as a return value of the call that opens it.
    FCalendar = new TCalendarDlgForm(this);
    FCalendar->hide();
    FCalendar->OnClose = [this](TCalendarDlgForm *, int Result) { CalendarClosed(Result); };
    FCalendar->OnGetMonthInfo = [this](TCalendarDlgForm *, int Year, int Month, QSet<int> &Days) {
        BoldCalendarDays(Year, Month, Days);
    };

    const TDateTime today = Today();
    // The first window is seven days long and starts at midnight today.
    SetWindow(today, today + 7);
}

// --- The window ---

TDateTime TDlgStdCronFrame::Today()
{
    return DateOf(Now());
}

// Counts calendar years, so leap days are allowed for: a window from 1 March 2024 reaches the
// limit at 1 March 2027. The time of day is added back because the conversion to QDate drops it,
// and one millisecond of tolerance absorbs rounding.
bool TDlgStdCronFrame::SpansThreeYears() const
{
    const TDateTime limit =
        ComposeDateTime(QDateToDateTime(DateTimeToQDate(FWinStart).addYears(3)), TimeOf(FWinStart));
    return FWinEnd >= limit - TlOneMsec;
}

// Takes the bounds as given. End must lie after Start, since both drawing methods divide by the
// difference; the callers here keep at least about a day between them.
void TDlgStdCronFrame::SetWindow(TDateTime Start, TDateTime End)
{
    FWinStart = Start;
    FWinEnd = End;
    UpdateTimeLineItems();
    RedrawTimeLine();
}

void TDlgStdCronFrame::UpdateTimeLineItems()
{
    const TDateTime oneYear =
        ComposeDateTime(QDateToDateTime(DateTimeToQDate(FWinStart).addYears(1)), TimeOf(FWinStart));
    // The reset item is hidden while the window is already one calendar year long, whatever day it
    // starts on.
    pmiZoom0->setVisible(std::abs(FWinEnd - oneYear) > TlOneMsec);
    // Pan does not go back before midnight today. A window starting there lies before Now() and
    // has the item disabled; one starting tomorrow has it enabled.
    pmiPanL->setEnabled(FWinStart > Now());
    // One day is also the lower limit that ZoomIn applies.
    pmiZoomIn->setEnabled(FWinEnd - FWinStart > 1 + TlOneMsec);
    pmiZoomOut->setEnabled(!SpansThreeYears());
}

void TDlgStdCronFrame::RedrawTimeLine()
{
    if (dgTimeLine && !dgTimeLine->isHidden())
        dgTimeLine->update();
}

void TDlgStdCronFrame::Pan(int Direction)
{
    const TDateTime length = FWinEnd - FWinStart;
    // A quarter of the window in whole days, but at least one: 7 days give 1.75 and so a step of
    // 1, 28 days give 7. The added millisecond keeps a quarter that rounding left just under 7
    // from being cut to 6.
    const double step = std::max(1.0, std::floor(length / 4 + TlOneMsec));
    // Clamping the start and deriving the end from it keeps the length unchanged when the pan runs
    // into today.
    const TDateTime start = std::max(Today(), FWinStart + Direction * step);
    SetWindow(start, start + length);
}

void TDlgStdCronFrame::ZoomIn()
{
    // A window that was panned into the future is pulled back to start today, while its end still
    // counts for the new length. From day 10 to day 17 ahead, the span becomes 17 days and the
    // result 9.
    const TDateTime start = std::min(Today(), FWinStart);
    // Half the span, rounded up to whole days: 7 days become 4. The millisecond taken off keeps a
    // tiny excess over a whole number from adding another day.
    SetWindow(start, start + std::max(1.0, std::ceil((FWinEnd - start) / 2 - TlOneMsec)));
}

void TDlgStdCronFrame::ZoomOut()
{
    // The menu item is disabled in this case, but the wheel and Ctrl+Minus call this method
    // directly. The test looks at the window before doubling, so a single step may end beyond
    // three years.
    if (SpansThreeYears())
        return;
    const TDateTime start = std::min(Today(), FWinStart);
    SetWindow(start, start + std::ceil(2 * (FWinEnd - start) - TlOneMsec));
}

void TDlgStdCronFrame::ResetZoom()
{
    const TDateTime start = Today();
    // Twelve calendar months match the one-year test in UpdateTimeLineItems, so the reset item
    // disappears after this.
    SetWindow(start, QDateToDateTime(DateTimeToQDate(start).addMonths(12)));
}

void TDlgStdCronFrame::TimeLineClick()
{
    // The new state comes from the widget and not from the action that was clicked, so the items
    // in the two menus stay in step. isHidden() reports the explicit hiding and does not depend on
    // whether the parent is on screen.
    const bool show = dgTimeLine->isHidden();
    dgTimeLine->setVisible(show);
    pmiTimeLine->setChecked(show);
    pmiTimeLine2->setChecked(show);
    if (show)
        tmrTick->start();
    else
        tmrTick->stop();
}

void TDlgStdCronFrame::pmTimeLinePopup()
{
    FCalendar->pnlCron->hide();
    // Whether panning left is possible depends on the current time, so it is checked again just
    // before the menu appears.
    UpdateTimeLineItems();
}

void TDlgStdCronFrame::tmrTickTimer()
{
    // As time passes, the start of the window can fall behind Now(), which changes the pan item
    // even though the window has not moved.
    UpdateTimeLineItems();
    RedrawTimeLine();
}

// --- Mouse, keys and wheel ---

void TDlgStdCronFrame::dgTimeLineMouseDown(QMouseEvent *Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    const QPoint pos = Event->position().toPoint();
    const QRect cell = dgTimeLine->CellRect(1);
    dgTimeLine->setFocus(Qt::MouseFocusReason);
    // The values stored from here on stay fixed for the whole drag. Each move is worked out from
    // them and not from the previous window, so rounding and clamping do not add up.
    FDragging = true;
    FDragX = pos.x();
    FDragY = pos.y();
    FDragStart = FWinStart;
    FDragLength = FWinEnd - FWinStart;
    // Decided once at the press: the drag keeps panning or stretching even when the pointer
    // crosses into another third.
    FDragPans = TlInMiddleThird(cell, pos.x());
    // The mouse stays with the timeline until it is released.
    dgTimeLine->grabMouse();
}

void TDlgStdCronFrame::dgTimeLineMouseMove(QMouseEvent *Event)
{
    const QPoint pos = Event->position().toPoint();
    const QRect cell = dgTimeLine->CellRect(1);
    // With no drag under way a move only sets the cursor, which shows what a press at this place
    // would do.
    if (!FDragging) {
        dgTimeLine->setCursor(TlInMiddleThird(cell, pos.x()) ? QCursor(Qt::SizeHorCursor) : ZoomCursor());
        return;
    }
    // The pan below divides by this width.
    if (cell.width() <= 0)
        return;
    if (FDragPans) {
        // The content follows the pointer: with 7 days across 700 pixels, dragging 100 pixels to
        // the right moves the start one day earlier, though not before today.
        const TDateTime start =
            std::max(Today(), FDragStart - (pos.x() - FDragX) * FDragLength / cell.width());
        SetWindow(start, start + FDragLength);
        return;
    }
    // At or left of the edge the division below would be by zero or give a negative length.
    if (pos.x() <= cell.left())
        return;
    // Keeps the moment that was under the pointer at the press under it now, with the start fixed.
    // With the cell at 0 and 7 days shown, dragging from pixel 600 to 300 gives 7 * 600 / 300 = 14
    // days.
    const double length = FDragLength * (FDragX - cell.left()) / (pos.x() - cell.left());
    // A length outside the limits is ignored, not clamped, so the window stays as the last
    // accepted move left it.
    if (length >= 1 && length <= TlMaxDragDays)
        SetWindow(FDragStart, FDragStart + length);
}

void TDlgStdCronFrame::dgTimeLineMouseUp(QMouseEvent *Event)
{
    // A release can come without a drag, as after a double click, and then there is no mouse grab
    // to give back.
    if (Event->button() != Qt::LeftButton || !FDragging)
        return;
    FDragging = false;
    dgTimeLine->releaseMouse();
}

void TDlgStdCronFrame::dgTimeLineKeyDown(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Minus && Event->modifiers().testFlag(Qt::ControlModifier)) {
        ZoomOut();
        return;
    }
    // Lets the parent widget have the keys that are not used here.
    Event->ignore();
}

void TDlgStdCronFrame::dgTimeLineWheel(QWheelEvent *Event)
{
    // A plain or purely horizontal wheel movement is passed on to the parent. With Ctrl, each
    // event is one zoom step, whatever the size of its delta.
    if (!Event->modifiers().testFlag(Qt::ControlModifier) || Event->angleDelta().y() == 0) {
        Event->ignore();
        return;
    }
    if (Event->angleDelta().y() < 0)
        ZoomIn();
    else
        ZoomOut();
}

// --- Drawing ---

void TDlgStdCronFrame::TimeLineDrawCell(QPainter &Painter, int ARow, const QRect &Rect)
{
    // Stopping here and starting again after drawing makes the next tick come a full minute after
    // the last paint.
    tmrTick->stop();
    // Undoes the clipping, pens and brushes of one row before the other is drawn with the same
    // painter.
    Painter.save();
    Painter.setClipRect(Rect);
    Painter.setRenderHint(QPainter::Antialiasing, false);
    if (ARow == 0)
        DrawScaleRow(Painter, Rect);
    else
        DrawTimerRow(Painter, Rect);
    Painter.restore();
    if (!dgTimeLine->isHidden())
        tmrTick->start();
}

// Paints in layers, each over the ones before: background, weekends, date lines, the grey past,
// the line for now, the state bands and finally the firing strokes. Parts that fall outside the
// row are cut off by the clip rectangle set in TimeLineDrawCell.
void TDlgStdCronFrame::DrawTimerRow(QPainter &P, const QRect &R)
{
    const TDateTime s = FWinStart, e = FWinEnd;
    const double length = e - s;
    const double ppd = R.width() / length;
    // Turns a time into a pixel column: with 7 days on 700 pixels, noon of the second day is 1.5
    // days in and lands 150 pixels from the left edge.
    const auto x = [&](TDateTime t) { return int(std::lround((t - s) * R.width() / length)) + R.left(); };
    const TColor window = ColorToRGB(clWindow);
    const TColor text = ColorToRGB(clWindowText);
    const int mid = R.top() + R.height() / 2;
    const TDateTime now = Now();

    P.fillRect(R, ColorToQColor(window));
    const QDate first = DateTimeToQDate(s), last = DateTimeToQDate(e);
    // Narrower days get no weekend shading. A QRect built from two points includes the second one,
    // hence the -1 before the next day's column.
    if (ppd > 2) {
        const QColor weekend = TlBlend(clRed, window, 5);
        for (QDate d = first; d <= last; d = d.addDays(1))
            if (d.dayOfWeek() >= 6)
                P.fillRect(QRect(QPoint(x(QDateToDateTime(d)), R.top()),
                                 QPoint(x(QDateToDateTime(d.addDays(1))) - 1, R.bottom())),
                           weekend);
    }
    // The strength of the date lines grows with the pixels per day: 1 gives 127, and from slightly
    // above 2 it stays at 255.
    const int v = int(std::min<long>(255, std::lround(ppd * 127)));
    for (QDate d = first.addDays(1); d <= last; d = d.addDays(1)) {
        // -1 means no line. At 100 pixels per day, 1 January gets 255, the first of another month
        // 63 and an ordinary day 7; at 1 pixel per day they get 127, 31 and none.
        int weight = -1;
        if (d.day() == 1 && d.month() == 1 && ppd > 1.0 / 73)
            weight = v;
        else if (d.day() == 1 && ppd > 1.0 / 6)
            weight = v / 4;
        else if (ppd > 5)
            weight = v / 32;
        if (weight < 0)
            continue;
        P.setPen(TlBlend(text, window, weight));
        const int lx = x(QDateToDateTime(d));
        P.drawLine(lx, R.top(), lx, R.bottom());
    }
    const int nowX = x(now);
    // This fill is opaque and covers the weekends and date lines of the past. It stops one column
    // before now, where the highlight line is drawn next.
    if (now > s)
        P.fillRect(QRect(QPoint(R.left(), R.top()), QPoint(std::min(nowX, R.right() + 1) - 1, R.bottom())),
                   QColor(192, 192, 192));
    P.setPen(ColorToQColor(clHighlight));
    P.drawLine(nowX, R.top(), nowX, R.bottom());
    if (!FTimers || FTimers->Count() == 0)
        return;

    // The owner's state through the window: the timers marked deleted do not change it, their firings are
    // only marked.
    const QColor band = TlBlend(clGreen, window, 128);
    const QColor pastBand = ColorToQColor(ColorToGray(QColorToColor(band)));
    const QColor conflictBand = ColorToQColor(ColorToGray(BlendColors(ColorToRGB(clGreen), window, 64)));
    // Fills the time between two firings as a bar 5 pixels high around the middle, cut to the row.
    // The bar is split at now: from 100 to 300 with now at 180, pixels 100 to 179 are grey and 180
    // to 299 green. A conflict gets one pale grey throughout. ToEnd runs the bar to the right edge
    // without converting To.
    const auto fillBand = [&](TDateTime From, TDateTime To, bool Conflict, bool ToEnd) {
        const int x1 = std::max(x(From), R.left());
        const int x2 = ToEnd ? R.right() + 1 : std::min(x(To), R.right() + 1);
        if (x2 <= x1)
            return;
        const QRect r(x1, mid - 2, x2 - x1, 5);
        if (Conflict) {
            P.fillRect(r, conflictBand);
            return;
        }
        // With now before the bar the split falls on x1 and all of it is green; with now behind it
        // the split falls on x2 and all of it is grey.
        const int split = std::clamp(nowX, x1, x2);
        if (split > x1)
            P.fillRect(QRect(x1, mid - 2, split - x1, 5), pastBand);
        if (x2 > split)
            P.fillRect(QRect(split, mid - 2, x2 - split, 5), band);
    };
    TCron *current = RowTimer(Row());
    std::vector<TTlStroke> strokes;
    // Strokes are collected here and drawn after the loops, so that no band filled later covers
    // them. A conflict takes precedence over the timer's action.
    const auto mark = [&](TCron *Timer, TDateTime At, bool Conflict) {
        const int kind = Conflict ? 2 : Timer->Action() == 1 ? 1 : 0;
        strokes.push_back({x(At), kind, At < now || Timer->IsDeleted() || Conflict, Timer == current});
    };

    bool conflict = false;
    TDateTime at = s;
    // The last firing up to the window's start decides whether the row begins with an open band.
    // The call leaves the time of that firing in at.
    TCron *timer = FTimers->PrevFiring(at, conflict, true);
    bool open = timer && (timer->Action() == 1 || conflict);
    bool openConflict = open && conflict;
    TDateTime bandStart = s;
    // With no earlier firing, starting a millisecond before s makes the first search in the loop
    // begin exactly at s, so a firing on the edge is not lost.
    TDateTime from = timer ? at : s - TlOneMsec;
    // An earlier firing lies left of the window and needs no stroke; one exactly at the start
    // does.
    if (timer && at >= s)
        mark(timer, at, conflict);
    for (;;) {
        // Without the extra millisecond the search would find the same firing again and the loop
        // would not end.
        at = from + TlOneMsec;
        timer = FTimers->NextFiring(at, conflict, true);
        if (!timer || at >= e)
            break;
        // A band is filled only when the firing that ends it is known. With activation at 8:00 and
        // deactivation at 18:00, the bar is drawn on reaching 18:00; a second activation in
        // between closes one bar and opens the next without a gap.
        if (open)
            fillBand(bandStart, at, openConflict, false);
        mark(timer, at, conflict);
        open = timer->Action() == 1 || conflict;
        openConflict = open && conflict;
        bandStart = at;
        from = at;
    }
    // No further firing lies inside the window, so the last state holds to its right edge.
    if (open)
        fillBand(bandStart, e, openConflict, true);
    // Deleted timers get a pass of their own that adds strokes and leaves the bands alone; mark()
    // turns these strokes grey.
    for (int i = 0; i < FTimers->Count(); ++i) {
        TCron *t = FTimers->GetItem(i);
        if (!t->IsDeleted())
            continue;
        // An invalid time from NextTime means there are no more firings. The millisecond again
        // moves the search past the one just marked.
        for (TDateTime f = t->NextTime(s); IsValidDateTime(f) && f < e; f = t->NextTime(f + TlOneMsec))
            mark(t, f, false);
    }

    const QColor grey = ColorToQColor(clGrayText);
    const QColor highlight = ColorToQColor(clHighlight);
    for (const TTlStroke &k : strokes) {
        // An activation hangs from the top through the band, a deactivation goes from the band to
        // the bottom, and a conflict takes the full height. In a row of 20 pixels starting at 0,
        // these are 0 to 13, 8 to 19 and 0 to 19.
        const int top = k.Kind == 0 ? mid - 2 : R.top();
        const int bottom = k.Kind == 1 ? mid + 3 : R.bottom();
        P.setPen(k.Grey ? grey : ColorToQColor(k.Kind == 1 ? clGreen : clMaroon));
        P.drawLine(k.X, top, k.X, bottom);
        // The current row's timer gets a short highlight beside the outer end of its stroke: at
        // the bottom for a deactivation, at the top otherwise.
        if (k.Current) {
            P.setPen(highlight);
            if (k.Kind == 0)
                P.drawLine(k.X + 1, bottom - 3, k.X + 1, bottom);
            else
                P.drawLine(k.X + 1, top, k.X + 1, top + 3);
        }
    }
}

void TDlgStdCronFrame::DrawScaleRow(QPainter &P, const QRect &R)
{
    const TDateTime s = FWinStart, e = FWinEnd;
    const double length = e - s;
    const double ppd = R.width() / length;
    const auto x = [&](TDateTime t) { return int(std::lround((t - s) * R.width() / length)) + R.left(); };
    const TColor face = ColorToRGB(clBtnFace);
    const TColor text = ColorToRGB(clWindowText);
    const int bottom = R.bottom();
    P.fillRect(R, ColorToQColor(face));
    const QDate first = DateTimeToQDate(s), last = DateTimeToQDate(e);
    const auto tick = [&](TDateTime t, int Height) {
        const int tx = x(t);
        P.drawLine(tx, bottom - Height + 1, tx, bottom);
    };

    // Tick heights: days d, weeks w, months m.
    const int d = ppd > 48 ? 4 : 2;
    // Each height builds on the one below: at 100 pixels per day they are 4, 8 and 16, at 10 they
    // are 2, 6 and 14. The smallest unit still drawn at a given scale has 2.
    const int w = ppd > 2 ? d + 4 : 2;
    const int m = ppd > 4.0 / 7 ? w + 8 : 2;
    // The passes run from days up to years, so that where two ticks share a column the longer one
    // is drawn last and stays visible.
    if (ppd > 2) {
        P.setPen(ColorToQColor(text));
        for (QDate day = first; day <= last; day = day.addDays(1)) {
            const TDateTime t = QDateToDateTime(day);
            tick(t, d);
            // More than 48 pixels per day leaves over 2 pixels for each hour.
            if (ppd > 48)
                for (int h = 1; h < 24; ++h)
                    tick(t + h / 24.0, 2);
        }
    }
    // The limits here and in the next two passes ask for more than 4 pixels per unit: a week of 7
    // days, a month of 30 and a year of 365.
    if (ppd > 4.0 / 7) {
        P.setPen(ColorToQColor(clMaroon));
        for (QDate day = first; day <= last; day = day.addDays(1))
            if (day.dayOfWeek() == 1)
                tick(QDateToDateTime(day), w);
    }
    if (ppd > 2.0 / 15) {
        P.setPen(TlBlend(text, face, 128));
        for (QDate day = first; day <= last; day = day.addDays(1))
            if (day.day() == 1)
                tick(QDateToDateTime(day), m);
    }
    if (ppd > 4.0 / 365) {
        P.setPen(ColorToQColor(text));
        for (int y = first.year(); y <= last.year(); ++y)
            tick(QDateToDateTime(QDate(y, 1, 1)), R.height());
    }

    // Labels: days, else weeks; months at the top.
    if (ppd > 12) {
        QFont f(QStringLiteral("Small Fonts"));
        f.setPointSize(7);
        P.setFont(f);
        for (QDate day = first; day <= last; day = day.addDays(1)) {
            const TDateTime t = QDateToDateTime(day);
            P.setPen(ColorToQColor(day.dayOfWeek() >= 6 ? clMaroon : text));
            TlCentredLabel(P, x(t), x(t + 1), bottom + 1 - 10, QString::number(day.day()));
        }
    } else if (ppd > 12.0 / 7) {
        P.setFont(font());
        P.setPen(ColorToQColor(clGray));
        // Goes back to the Monday on or before the first day, so that a week already begun is
        // centred on its full span. A Wednesday has dayOfWeek() 3 and goes back 2 days.
        for (QDate day = first.addDays(1 - first.dayOfWeek()); day <= last; day = day.addDays(7)) {
            const TDateTime t = QDateToDateTime(day);
            TlCentredLabel(P, x(t), x(t + 7), bottom + 1 - 11,
                           QStringLiteral("w%1").arg(day.weekNumber(), 2, 10, QLatin1Char('0')));
        }
    }
    if (ppd > 0.83) {
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(12);
        f.setBold(true);
        P.save();
        P.setFont(f);
        P.setPen(ColorToQColor(text));
        // Moving the origin to the row's top comes before the scaling, so the labels can be placed
        // at height 0. Only the height shrinks to 0.8; the x positions stay valid. The restore
        // below is needed because the year labels use unscaled coordinates.
        P.translate(0, R.top());
        P.scale(1, 0.8);
        // Starts at the first of the month, even when that is before the window, so the name is
        // centred on the whole month.
        for (QDate day(first.year(), first.month(), 1); day <= last; day = day.addMonths(1)) {
            const TDateTime t = QDateToDateTime(day);
            TlCentredLabel(P, x(t), x(QDateToDateTime(day.addMonths(1))), 0,
                           FormatDateTime(QStringLiteral("mmm"), t));
        }
        P.restore();
    }

    // Year numbers, squeezed into their years and laid half-transparent over the row.
    const QFont yearFont = TlYearFont();
    const QFontMetrics yfm(yearFont);
    // Zero means not measured yet; the width is computed at the first drawing and kept.
    if (FYearLabelWidth == 0)
        FYearLabelWidth = 4 * yfm.horizontalAdvance(QStringLiteral("8888"));
    for (int y = first.year() - 1; QDateToDateTime(QDate(y, 1, 1)) < e; ++y) {
        const int x1 = x(QDateToDateTime(QDate(y, 1, 1)));
        const int x2 = x(QDateToDateTime(QDate(y + 1, 1, 1)));
        if (x2 - x1 < 4)
            continue;
        const QString number = QString::number(y);
        // The number is drawn at its natural size into an image of its own, because the image can
        // then be stretched or squeezed to the width of the year.
        QImage label(yfm.horizontalAdvance(number), yfm.height(), QImage::Format_ARGB32_Premultiplied);
        label.fill(Qt::transparent);
        {
            QPainter lp(&label);
            lp.setFont(yearFont);
            lp.setPen(ColorToQColor(text));
            lp.drawText(label.rect(), Qt::AlignCenter, number);
        }
        const int width = std::min(x2 - x1, 4 * FYearLabelWidth);
        P.save();
        // An opacity of about a fifth, so the ticks and labels underneath stay readable.
        P.setOpacity(50.0 / 255);
        P.setRenderHint(QPainter::SmoothPixmapTransform);
        P.drawImage(QRect(x1 + (x2 - x1 - width) / 2, R.top(), width, R.height()), label);
        P.restore();
    }

    // Now: a small arrow at the bottom.
    const int nowX = x(Now());
    const QPolygon arrow({QPoint(nowX - 4, bottom), QPoint(nowX + 4, bottom), QPoint(nowX, bottom - 4)});
    P.setPen(Qt::NoPen);
    P.setBrush(ColorToQColor(clHighlight));
    P.drawPolygon(arrow);
    P.setBrush(Qt::NoBrush);
}

// --- The calendar ---

void TDlgStdCronFrame::CalendarClick(bool WithTimerPanel)
{
    // The panel's visibility is also the record of which menu opened the calendar; CalendarClosed
    // reads it to decide what to do with the range.
    FCalendar->pnlCron->setVisible(WithTimerPanel);
    // Row() counts the fixed rows and the model does not. Negative results are raised to 0.
    const QModelIndex index = Grid()->model()->index(std::max(0, Row() - FixedRows()), std::max(0, Col()));
    const QRect cell = Grid()->visualRect(index);
    const QPoint at = Grid()->viewport()->mapToGlobal(cell.isValid() ? cell.topLeft() : QPoint(0, 0));
    const QDate today = DateTimeToQDate(Today());
    FCalendar->Popup(at, today, today.addMonths(60));
}

void TDlgStdCronFrame::CalendarClosed(int Result)
{
    // Must be read before the next line shows the panel again for the following use.
    const bool panel = !FCalendar->pnlCron->isHidden();
    FCalendar->pnlCron->show();
    const QDate from = FCalendar->RangeStart(), to = FCalendar->RangeEnd();
    // A cancelled calendar, an editor open in the grid or an empty range changes nothing.
    if (Result == crCancel || Result == crAbort || CurrentEditor() || !from.isValid())
        return;
    if (!panel) {
        // Only the position changes: the window keeps its length and does not start before today.
        const TDateTime start = std::max(Today(), QDateToDateTime(from));
        SetWindow(start, start + (FWinEnd - FWinStart));
        return;
    }
    if (!FEditable || !FTimers)
        return;
    TCron *t = RowTimer(Row());
    if (t && t->IsDeleted())
        return;
    // On a row without a timer the chosen range creates one.
    if (!t) {
        t = new TCron(FFlowObject, FActionType, FOwner);
        AddTimer(t);
    }
    // Comes before the action and values are set, so that it cannot undo them.
    t->Clear();
    t->SetAction(FCalendar->cbCronAction->currentIndex());
    const QTime time = FCalendar->dtpTime->time();
    t->SetHasVal(cfHour, time.hour(), true);
    t->SetHasVal(cfMinute, time.minute(), true);
    // In column 4 the range is entered as weekdays and not as days of the month: Friday to Sunday
    // marks 5, 6 and 7.
    const bool weekdays = Col() == 4;
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        t->SetHasVal(cfYear, d.year(), true);
        t->SetHasVal(cfMonth, d.month(), true);
        if (weekdays)
            t->SetHasVal(cfWDay, d.dayOfWeek(), true);
        else
            t->SetHasVal(cfDay, d.day(), true);
    }
    t->SetChanged();
    if (FFlowObject)
        FFlowObject->SetChanged();
    ShowRow(RowOf(t));
    Changed();
}

void TDlgStdCronFrame::BoldCalendarDays(int Year, int Month, QSet<int> &Days)
{
    const TCron *t = RowTimer(Row());
    // With no timer in the current row the set is left as it came.
    if (!t)
        return;
    const QDate first(Year, Month, 1);
    // Stops at the first day of the next month; an invalid year or month gives an invalid date and
    // no pass at all.
    for (QDate d = first; d.isValid() && d.month() == Month; d = d.addDays(1))
        if (t->FiresOnDay(d))
            Days.insert(d.day());
}
