/*
 * Draws one day or a whole week of bookable time as a grid of half-hour rows and lets the user
 * select and edit spans in it. The grid holds pointers to a schedule or day it does not own and
 * turns mouse, keyboard and menu input into a cell, a range of cells or a selected span. It hands
 * edits to the surrounding frame through OnEdit, whose presence also makes it editable. The frame
 * adds a day header and time ruler, runs the dialog on the selection, then drops the selected span
 * and notifies its owner.
 */
#include "cbapptframe.h"

#include "cbapptsettimeform.h"
#include "schedulepictures.h"

#include "schedules/cbappt.h"
#include "shell/core/colour.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

#include <cmath>

namespace {

// The weight of a row line by row index mod 4: every second hour, half hours, odd hours.
const int CBApptIntensity[4] = {64, 8, 32, 8};

// Index 0 is Monday, the same numbering that GetDay() takes and that dayOfWeek() - 1 gives.
const char *const CBApptShortDays[7] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
const char *const CBApptLongDays[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
                                       "Sunday"};

// The product is formed in 64 bits and the quotient rounded to the nearest whole number, so edges
// computed from neighbouring indices meet: the edge after column 3 of 7 in a width of 100 is 300 /
// 7 = 42.86, hence 43. A zero divisor gives -1.
int CBApptMulDiv(int A, int B, int C)
{
    return C == 0 ? -1 : int(std::lround(double(qint64(A) * B) / C));
}

// Minutes since midnight as hh:mm: 90 gives 01:30, and a span's end at 1440 gives 24:00 rather
// than wrapping to 00:00.
QString CBApptTime(int Minute)
{
    return QStringLiteral("%1:%2").arg(Minute / 60, 2, 10, QLatin1Char('0')).arg(Minute % 60, 2, 10, QLatin1Char('0'));
}

// The grey of equal luminance of a colour blended with the window colour (the inactive look).
TColor CBApptInactive(TColor Colour)
{
    return ColorToGray(BlendColors(Colour, clWindow, 128));
}

QColor CBApptQColor(TColor Colour, int Alpha)
{
    QColor c = ColorToQColor(Colour);
    c.setAlpha(Alpha);
    return c;
}

// A rounded rectangle whose top and bottom corners may be straight.
QPainterPath CBApptRoundRect(const QRectF &R, double Radius, bool RoundTop, bool RoundBottom)
{
    // The outline runs clockwise from the top left. A straight corner has radius 0, so its line
    // reaches the corner itself and the curve is left out; this lets two pieces meet on a flat
    // edge.
    QPainterPath p;
    const double rt = RoundTop ? Radius : 0;
    const double rb = RoundBottom ? Radius : 0;
    p.moveTo(R.left() + rt, R.top());
    p.lineTo(R.right() - rt, R.top());
    if (rt > 0)
        p.quadTo(R.right(), R.top(), R.right(), R.top() + rt);
    p.lineTo(R.right(), R.bottom() - rb);
    if (rb > 0)
        p.quadTo(R.right(), R.bottom(), R.right() - rb, R.bottom());
    p.lineTo(R.left() + rb, R.bottom());
    if (rb > 0)
        p.quadTo(R.left(), R.bottom(), R.left(), R.bottom() - rb);
    p.lineTo(R.left(), R.top() + rt);
    if (rt > 0)
        p.quadTo(R.left(), R.top(), R.left() + rt, R.top());
    p.closeSubpath();
    return p;
}

// A missing day counts as no capacity, so the header can pass on whatever GetDay() returns.
int CBApptDayCapacity(const TCBApptDay *Day)
{
    return Day ? Day->Capacity() : 0;
}

} // namespace

// ---- TApptGrid ---------------------------------------------------------------------------------------------

TApptGrid::TApptGrid(QWidget *Parent) : QWidget(Parent)
{
    InstallPaletteColorResolver();
    setObjectName(QStringLiteral("FGrid"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Qt does not clear the background with this attribute, so paintEvent must fill the whole clip
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FMenu = new QMenu(this);
    FHelpItem = FMenu->addAction(QStringLiteral("Help"));
    FHelpItem->setObjectName(QStringLiteral("miHelp"));
    connect(FHelpItem, &QAction::triggered, this, [this] {
        if (OnHelp)
            OnHelp(this);
    });
    FCreateSlotItem = FMenu->addAction(QString());
    FCreateSlotItem->setObjectName(QStringLiteral("miCreateSlot"));
    connect(FCreateSlotItem, &QAction::triggered, this, [this] {
        FMenuSpan = nullptr;
        // The item passes itself as sender, which is how the frame tells a new slot from an
        // ordinary edit. FMenuDay, FSlotStart and FSlotEnd must still hold what PrepareMenu
        // stored, as the frame reads them next.
        Edit(FCreateSlotItem);
    });
}

void TApptGrid::SetColCount(int Value)
{
    if (Value == FColCount)
        return;
    FColCount = Value;
    // Cell and anchor are pulled back inside the remaining columns: going from 7 columns to 1
    // moves a cell in column 5 to column 0. Without this the selection would point at columns that
    // no longer exist.
    FCell.setX(std::min(FCell.x(), FColCount - 1));
    FAnchor.setX(std::min(FAnchor.x(), FColCount - 1));
    update();
}

void TApptGrid::LetGoOfSpans()
{
    // Another frame may have edited the object shown (and freed the spans held here) since it was set:
    // every setting, the same object's too, lets go of the menu's span and day, and keeps the selected
    // span only while the days shown still hold it (compared by address, never read).
    FMenuSpan = nullptr;
    FMenuDay = nullptr;
    if (!HoldsSpan(FSpan))
        FSpan = nullptr;
}

// Only addresses are compared, so the argument may point at a span already freed. Null ends the
// loop at once and gives false.
bool TApptGrid::HoldsSpan(const TCBApptSpan *Span) const
{
    for (int c = 0; c < FColCount && Span; ++c)
        if (const TCBApptDay *day = DayOfColumn(c))
            for (int i = 0; i < day->Spans().Count(); ++i)
                if (day->Spans().GetSpan(i) == Span)
                    return true;
    return false;
}

// A different schedule drops the selected span outright; the same one set again keeps it if it
// still exists. FDay is not touched, and it goes on deciding what a one-column grid shows.
void TApptGrid::SetSchedule(TCBApptSchedule *Value)
{
    if (Value != FSchedule)
        FSpan = nullptr;
    FSchedule = Value;
    // This must follow the assignment, because the search for the selected span goes through the
    // days now shown.
    LetGoOfSpans();
    update();
}

// The schedule follows the day: it is taken from a day that has one and cleared with a null day. A
// day without a schedule leaves FSchedule as it was.
void TApptGrid::SetDay(TCBApptDay *Value)
{
    if (Value != FDay)
        FSpan = nullptr;
    FDay = Value;
    if (FDay && FDay->Schedule())
        FSchedule = FDay->Schedule();
    else if (!FDay)
        FSchedule = nullptr; // nothing shown: no schedule kept that may be freed
    LetGoOfSpans();
    update();
}

// With one column the column number is ignored and the single day returned. In the week view a
// column outside 0 to 6, or a missing schedule, gives null, so callers test the result and not the
// range.
TCBApptDay *TApptGrid::DayOfColumn(int Column) const
{
    if (FColCount == 1)
        return FDay;
    return FSchedule && Column >= 0 && Column < 7 ? FSchedule->GetDay(Column) : nullptr;
}

TCBApptSpan *TApptGrid::SpanAt(int Column, int Minute) const
{
    const TCBApptDay *day = DayOfColumn(Column);
    if (!day)
        return nullptr;
    for (int i = 0; i < day->Spans().Count(); ++i) {
        TCBApptSpan *s = day->Spans().GetSpan(i);
        // The start belongs to the span and the end does not: with spans 600-720 and 720-840,
        // minute 720 finds the second.
        if (Minute >= s->Start() && Minute < s->End())
            return s;
    }
    return nullptr;
}

// Decides between the live and the greyed look. A day that is set answers for itself; the
// schedule's deleted state counts only when there is no day.
bool TApptGrid::IsActive() const
{
    if (!OnEdit || !isEnabled())
        return false;
    if (FDay)
        return !FDay->IsDeleted();
    return FSchedule && !FSchedule->IsDeleted();
}

int TApptGrid::ColX(int Column) const
{
    return CBApptMulDiv(Column, width(), FColCount);
}

int TApptGrid::RowY(int Row) const
{
    return CBApptMulDiv(Row, height(), FRowCount);
}

QRect TApptGrid::CellRect(int Column, int Row) const
{
    // Every column but the first starts one pixel further right, to leave the separating line
    // free. The right and bottom edges lie on the start of the next cell, so a caller drawing a
    // frame must shrink the rectangle by one.
    return QRect(QPoint(ColX(Column) + (Column > 0 ? 1 : 0), RowY(Row)), QPoint(ColX(Column + 1), RowY(Row + 1)));
}

QPoint TApptGrid::CellAt(QPoint Pos) const
{
    if (width() <= 0 || height() <= 0)
        return {};
    // The division truncates, and a position at or beyond the right or bottom edge gives an index
    // past the last cell. SetCell clamps such values and DayOfColumn answers them with null in the
    // week view.
    return QPoint(Pos.x() * FColCount / width(), Pos.y() * FRowCount / height());
}

int TApptGrid::MinuteAt(int Y) const
{
    return CBApptMulDiv(Y, 1440, std::max(1, height()));
}

// Vertical edges stay fractional because spans need not begin on a row: in a height of 960, a span
// 615-700 reaches from 410 to about 466.7.
QRectF TApptGrid::SpanRect(int Column, const TCBApptSpan &Span) const
{
    const double left = ColX(Column) + (Column > 0 ? 1 : 0);
    const double right = ColX(Column + 1) - (Column < FColCount - 1 ? 1 : 0);
    const double top = Span.Start() * double(height()) / 1440.0;
    const double bottom = Span.End() * double(height()) / 1440.0;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QRect TApptGrid::Selection() const
{
    // FCell is the moving end and FAnchor the fixed one, in either order. The rectangle holds cell
    // indices with both corners included, so a single cell has width and height 1.
    return QRect(QPoint(std::min(FCell.x(), FAnchor.x()), std::min(FCell.y(), FAnchor.y())),
                 QPoint(std::max(FCell.x(), FAnchor.x()), std::max(FCell.y(), FAnchor.y())));
}

void TApptGrid::RepaintSelection(const QRect &Sel)
{
    update(QRect(QPoint(ColX(Sel.left()), RowY(Sel.top())), QPoint(ColX(Sel.right() + 1), RowY(Sel.bottom() + 1) + 1)));
}

// Moves the cell, clamped to the grid, so arrow keys at an edge simply stay there. Without Extend
// the anchor follows and the selection shrinks to one cell. The selected span is worked out anew
// here, so a caller wanting a particular span must call SetSpan afterwards.
void TApptGrid::SetCell(QPoint Value, bool Extend)
{
    Value.setX(std::clamp(Value.x(), 0, FColCount - 1));
    Value.setY(std::clamp(Value.y(), 0, FRowCount - 1));
    // The old range has to be marked for repainting before the cell moves and the new one after
    // it; otherwise the former highlight would remain on screen.
    RepaintSelection(Selection());
    FCell = Value;
    if (!Extend)
        FAnchor = Value;
    RepaintSelection(Selection());
    SelectSpanAtCell();
}

// Keeps the direction of the selection, so that extending it later still moves the same end. With
// the cell at (2,5) and the anchor at (4,9), setting columns 1-3 and rows 2-6 puts the anchor at
// (3,6) and the cell at (1,2).
void TApptGrid::SetSelection(const QRect &Value)
{
    const QRect old = Selection();
    const bool leftward = FCell.x() < FAnchor.x();
    const bool upward = FCell.y() < FAnchor.y();
    FAnchor = QPoint(leftward ? Value.right() : Value.left(), upward ? Value.bottom() : Value.top());
    FCell = QPoint(leftward ? Value.left() : Value.right(), upward ? Value.top() : Value.bottom());
    if (old != Selection()) {
        update();
        SelectSpanAtCell();
    }
}

void TApptGrid::SetSpan(TCBApptSpan *Value)
{
    if (Value == FSpan)
        return;
    FSpan = Value;
    update();
}

// Only a single selected cell can stand for a span; a range clears it. Of several spans touching
// the cell's row, the first in the list wins.
void TApptGrid::SelectSpanAtCell()
{
    const QRect sel = Selection();
    if (FCell.x() < 0 || FCell.x() >= FColCount || sel.width() != 1 || sel.height() != 1) {
        SetSpan(nullptr);
        return;
    }
    const TCBApptDay *day = DayOfColumn(FCell.x());
    TCBApptSpan *found = nullptr;
    if (day) {
        const int rowStart = CBApptMulDiv(FCell.y(), 1440, FRowCount);
        const int nextStart = CBApptMulDiv(FCell.y() + 1, 1440, FRowCount);
        for (int i = 0; i < day->Spans().Count() && !found; ++i) {
            TCBApptSpan *s = day->Spans().GetSpan(i);
            // A span that starts in the row's last minute does not count as touching it: for the
            // row 600-630, a span from 628 is taken and one from 629 is not.
            if (s->End() > rowStart && s->Start() < nextStart - 1)
                found = s;
        }
    }
    SetSpan(found);
}

void TApptGrid::paintEvent(QPaintEvent *Event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRect clip = Event->rect();
    const bool active = IsActive();
    const TColor background = active ? clWindow : clBtnFace;
    p.fillRect(clip, ColorToQColor(background));
    const int h = std::max(1, height());
    // Row lines, stronger on the hours.
    p.setRenderHint(QPainter::Antialiasing, false);
    // Only rows inside the clip are drawn: with 48 rows in a height of 960, a clip from 100 to 200
    // needs rows 5 to 10. Row 0 is left out, as it would lie on the top edge.
    for (int i = std::max(1, CBApptMulDiv(FRowCount, clip.top(), h)); i <= CBApptMulDiv(FRowCount, clip.bottom(), h);
         ++i) {
        p.setPen(ColorToQColor(BlendColors(clWindowText, background, CBApptIntensity[i % 4])));
        p.drawLine(clip.left(), RowY(i), clip.right(), RowY(i));
    }
    p.setPen(ColorToQColor(clSilver));
    for (int c = 1; c < FColCount; ++c)
        p.drawLine(ColX(c), clip.top(), ColX(c), clip.bottom());
    p.setRenderHint(QPainter::Antialiasing, true);
    const bool deleted = FSchedule && FSchedule->IsDeleted();
    const int alpha = deleted ? 128 : 255;
    const QFontMetrics fm(font());
    for (int j = 0; j < FColCount; ++j) {
        if (ColX(j + 1) < clip.left() || ColX(j) > clip.right())
            continue;
        const TCBApptDay *day = DayOfColumn(j);
        if (!day)
            continue;
        for (int i = 0; i < day->Spans().Count(); ++i) {
            const TCBApptSpan *s = day->Spans().GetSpan(i);
            const QRectF box = SpanRect(j, *s);
            if (!box.intersects(QRectF(clip.adjusted(0, 0, 1, 1))))
                continue;
            TColor border = clGray;
            // A span with no parallel slots gets the window colour as its fill, so it shows as an
            // outline and not as a solid block.
            TColor fill = s->SlotsInParallel() != 0 ? clGray : clWindow;
            TColor text = s->SlotsInParallel() != 0 ? clWhite : clWindowText;
            TColor trailingFill = BlendColors(clGray, clWindow, 128);
            // A span is shown as selected only in an active grid, so the highlight colours are
            // never put through the inactive greying below.
            const bool selected = active && s == FSpan;
            if (selected) {
                fill = BlendColors(fill, clHighlight, 128);
                trailingFill = BlendColors(trailingFill, clHighlight, 128);
                border = clHighlight;
                text = clHighlightText;
            }
            if (!active) {
                border = CBApptInactive(border);
                fill = CBApptInactive(fill);
                text = CBApptInactive(text);
                trailingFill = CBApptInactive(trailingFill);
            }
            // The radius is limited to half the height, so that the corners of a very short span
            // do not overlap.
            const double radius = std::min(box.height() / 2, 6.0);
            const int trailing = s->TrailingMinutes();
            if (s->SlotLength() > 0 && trailing > 0) {
                // Minutes at the end that hold no whole slot get a paler fill. For a span 600-700
                // with 10 trailing minutes the split lies at minute 690; the two pieces meet there
                // on straight edges and the outline is drawn round both.
                const double split = (s->End() - trailing) * double(h) / 1440.0;
                p.fillPath(CBApptRoundRect(QRectF(box.left(), box.top(), box.width(), split - box.top()), radius, true,
                                           false),
                           CBApptQColor(fill, alpha));
                p.fillPath(CBApptRoundRect(QRectF(box.left(), split, box.width(), box.bottom() - split), radius, false,
                                           true),
                           CBApptQColor(trailingFill, alpha));
            } else {
                p.fillPath(CBApptRoundRect(box, radius, true, true), CBApptQColor(fill, alpha));
            }
            p.setPen(QPen(CBApptQColor(border, alpha), 1.0));
            p.setBrush(Qt::NoBrush);
            p.drawPath(CBApptRoundRect(box, radius, true, true));
            if (s->SlotsInParallel() > 1) {
                // A lighter tone of the fill, on whole pixels so that the lines stay crisp.
                p.setPen(QPen(CBApptQColor(BlendColors(clWhite, fill, 96), alpha), 1.0));
                for (int k = 1; k < s->SlotsInParallel(); ++k) {
                    // n parallel slots need n - 1 dividers: 3 slots in a box 90 wide starting at 0
                    // give lines at 30.5 and 60.5. The added half pixel centres a one-pixel line
                    // on a pixel.
                    const double x = std::floor(box.left() + box.width() * k / s->SlotsInParallel()) + 0.5;
                    p.drawLine(QPointF(x, box.top() + 1), QPointF(x, box.bottom() - 1));
                }
            }
            p.setPen(CBApptQColor(text, alpha));
            p.drawText(box, Qt::AlignCenter, QString::number(s->SlotsInParallel()));
            // The bottom line carries the slot length on the left and, when above 0, the booking
            // horizon on the right, while the number of parallel slots stands in the middle of the
            // box.
            const QRectF bottomLine(box.left() + 2, box.bottom() - 1 - fm.height(), box.width() - 4, fm.height());
            p.drawText(bottomLine, Qt::AlignLeft | Qt::AlignVCenter, QString::number(s->SlotLength()));
            if (s->BookingHorizon() > 0)
                p.drawText(bottomLine, Qt::AlignRight | Qt::AlignVCenter, QString::number(s->BookingHorizon()));
        }
    }
    // The cell range is drawn only when no span is selected, since a selected span already carries
    // the highlight itself.
    if (active && !FSpan) {
        const QRect sel = Selection();
        const double top = RowY(sel.top()) + (sel.top() > 0 ? 1 : 0);
        const double bottom = RowY(sel.bottom() + 1);
        TColor fill, border;
        // When the highlight colour lies close to the window colour, a blend of the two would
        // hardly show. The fill then stays unblended and the border is mixed with the text colour.
        if (ColorDistance(clWindow, clHighlight) <= 0.6) {
            fill = clHighlight;
            border = BlendColors(clHighlight, clWindowText, 192);
        } else {
            fill = BlendColors(clHighlight, clWindow, 128);
            border = clHighlight;
        }
        const int a = hasFocus() ? 128 : 64;
        const double radius = std::min((bottom - top) / 2, 6.0);
        double left = ColX(sel.left());
        // Each column gets its own rounded shape, because a range over several days means the same
        // hours on each day and not one continuous stretch.
        for (int c = sel.left(); c <= sel.right(); ++c) {
            const double right = ColX(c + 1) - 1;
            const QPainterPath path = CBApptRoundRect(QRectF(left, top, right - left, bottom - top), radius, true, true);
            p.fillPath(path, CBApptQColor(fill, a));
            p.setPen(QPen(CBApptQColor(border, a), 1.0));
            p.drawPath(path);
            left = right + 1;
        }
    }
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(ColorToQColor(clWindowText));
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The dotted frame marks the cell that the keyboard moves, also within a larger range or
        // while a span is selected.
        p.drawRect(CellRect(FCell.x(), FCell.y()).adjusted(0, 0, -1, -1));
    }
}

void TApptGrid::Edit(QObject *Sender)
{
    if (OnEdit)
        OnEdit(Sender);
}

// Jumps to the next or previous span, going on into later or earlier columns, and does nothing
// when there is none. The first match is taken as the nearest, which relies on each day's spans
// being in order of time.
void TApptGrid::PageSpan(bool Down, bool Extend)
{
    const int col = FCell.x();
    const int rowStart = CBApptMulDiv(FCell.y(), 1440, FRowCount);
    // The one-minute offset lets a directly adjoining span count. After 600-720, paging down looks
    // for a start above 719, so a span from 720 is found; paging up from a span starting at 720
    // looks for an end below 721.
    const int ref = Down ? (FSpan ? FSpan->End() - 1 : rowStart) : (FSpan ? FSpan->Start() + 1 : rowStart + 30);
    int foundCol = -1;
    TCBApptSpan *found = nullptr;
    if (Down) {
        for (int c = col; c < FColCount && !found; ++c) {
            const TCBApptDay *day = DayOfColumn(c);
            if (!day)
                continue;
            for (int i = 0; i < day->Spans().Count(); ++i) {
                TCBApptSpan *s = day->Spans().GetSpan(i);
                if (c > col || s->Start() > ref) {
                    found = s;
                    foundCol = c;
                    break;
                }
            }
        }
    } else {
        for (int c = col; c >= 0 && !found; --c) {
            const TCBApptDay *day = DayOfColumn(c);
            if (!day)
                continue;
            for (int i = day->Spans().Count() - 1; i >= 0; --i) {
                TCBApptSpan *s = day->Spans().GetSpan(i);
                if (c < col || s->End() < ref) {
                    found = s;
                    foundCol = c;
                    break;
                }
            }
        }
    }
    if (!found)
        return;
    if (!Extend) {
        SetCell(QPoint(foundCol, found->Start() / 30));
        // SetCell picks the first span touching the row, which may be another one: with 540-610
        // and 615-700, both touch row 20. The span found is therefore set explicitly, after the
        // cell.
        SetSpan(found);
        return;
    }
    if (FSpan)
        FAnchor.setY(Down ? FSpan->Start() / 30 : (FSpan->End() - 1) / 30);
    // The end is exclusive, hence the - 1: a span ending at 720 has its last row at 719 / 30 = 23,
    // not 24.
    SetCell(QPoint(foundCol, Down ? (found->End() - 1) / 30 : found->Start() / 30), true);
    // The anchor may have moved without its old range being marked, so the whole grid is
    // repainted.
    update();
}

void TApptGrid::keyPressEvent(QKeyEvent *Event)
{
    // Without an edit handler the grid takes no keys at all and leaves them to the base class.
    if (!OnEdit) {
        QWidget::keyPressEvent(Event);
        return;
    }
    const bool shift = Event->modifiers() & Qt::ShiftModifier;
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        Edit(this);
        break;
    case Qt::Key_Space:
        // Space switches between the span and the bare cell under it, so that a row already
        // touched by a span can still be chosen as a time range.
        if (FSpan)
            SetSpan(nullptr);
        else
            SelectSpanAtCell();
        break;
    case Qt::Key_PageUp:
        PageSpan(false, shift);
        break;
    case Qt::Key_PageDown:
        PageSpan(true, shift);
        break;
    case Qt::Key_Home:
        SetCell(QPoint(0, 0), shift);
        break;
    case Qt::Key_End:
        SetCell(QPoint(FColCount - 1, FRowCount - 1), shift);
        break;
    case Qt::Key_Left:
        SetCell(FCell - QPoint(1, 0), shift);
        break;
    case Qt::Key_Right:
        SetCell(FCell + QPoint(1, 0), shift);
        break;
    case Qt::Key_Up:
        SetCell(FCell - QPoint(0, 1), shift);
        break;
    case Qt::Key_Down:
        SetCell(FCell + QPoint(0, 1), shift);
        break;
    default:
        QWidget::keyPressEvent(Event);
        return;
    }
    Event->accept();
}

void TApptGrid::mousePressEvent(QMouseEvent *Event)
{
    if (!OnEdit || Event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(Event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const bool shift = Event->modifiers() & Qt::ShiftModifier;
    const QPoint pos = Event->position().toPoint();
    SetCell(CellAt(pos), shift);
    // The exact minute overrides the choice SetCell made by row. With a span 615-700, a click at
    // minute 605 falls in the row the span touches but selects the empty cell. With Shift a range
    // is meant, so no span is selected.
    SetSpan(shift ? nullptr : SpanAt(CellAt(pos).x(), MinuteAt(pos.y())));
    FDragging = true;
}

void TApptGrid::mouseMoveEvent(QMouseEvent *Event)
{
    // Moves outside the grid are ignored, so the range stays at the last cell reached inside it.
    if (!OnEdit || !FDragging || !(Event->buttons() & Qt::LeftButton) || !rect().contains(Event->position().toPoint()))
        return;
    const QPoint cell = CellAt(Event->position().toPoint());
    if (cell == FCell)
        return;
    SetCell(cell, true);
    const QRect sel = Selection();
    if (sel.width() > 1 || sel.height() > 1)
        SetSpan(nullptr);
}

void TApptGrid::mouseReleaseEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::RightButton) {
        if (!OnEdit)
            return;
        PrepareMenu(Event->position().toPoint());
        FMenu->popup(mapToGlobal(Event->position().toPoint()));
        return;
    }
    if (!OnEdit || Event->button() != Qt::LeftButton || !FDragging)
        return;
    // Cleared before the edit handler runs, so that mouse moves arriving later do not go on
    // extending the range.
    FDragging = false;
    const QRect sel = Selection();
    // Dragging over more than one cell opens the editor on release; a plain click only selects.
    if (sel.width() > 1 || sel.height() > 1)
        Edit(this);
}

void TApptGrid::mouseDoubleClickEvent(QMouseEvent *Event)
{
    if (OnEdit && Event->button() == Qt::LeftButton) {
        FDragging = false;
        Edit(this);
    }
}

// Works on the position clicked and leaves the selection alone. The menu is reused for each click,
// so visibility and default item are set again every time.
void TApptGrid::PrepareMenu(QPoint Pos)
{
    const QPoint cell = CellAt(Pos);
    const int minute = MinuteAt(Pos.y());
    FMenuDay = DayOfColumn(cell.x());
    FMenuSpan = SpanAt(cell.x(), minute);
    FHelpItem->setVisible(bool(OnHelp));
    FHelpItem->setEnabled(bool(OnHelp));
    FCreateSlotItem->setVisible(false);
    if (FMenuSpan) {
        FMenu->setDefaultAction(nullptr);
        const int len = FMenuSpan->SlotLength();
        // A slot can be cut out only in the one-day view and only where the span has room for at
        // least two; with one, the slot would be much the same as the span.
        if (FColCount == 1 && len > 0 && FMenuSpan->End() - FMenuSpan->Start() >= 2 * len) {
            // The nearest slot (halves to even), never reaching past the span's last whole slot.
            const double nearest = std::nearbyint(double(minute - FMenuSpan->Start()) / len);
            const int last = FMenuSpan->Start() + (FMenuSpan->SlotCount() - 1) * len;
            // For a span from 600 with three slots of 30 minutes, a click at minute 640 gives 40 /
            // 30, rounded to 1, so the slot 630-660. A click at 695 rounds to 3 and would start at
            // 690, but is held to the last slot, 660-690.
            FSlotStart = std::min(FMenuSpan->Start() + int(nearest) * len, last);
            FSlotEnd = FSlotStart + len;
            FCreateSlotItem->setText(
                QStringLiteral("Create slot at %1 - %2").arg(CBApptTime(FSlotStart), CBApptTime(FSlotEnd)));
            FCreateSlotItem->setVisible(true);
        }
    } else if (FHelpItem->isVisible()) {
        FMenu->setDefaultAction(FHelpItem);
    }
}

QString TApptGrid::SpanHint(const TCBApptSpan &Span)
{
    QString hint = CBApptTime(Span.Start()) + QStringLiteral("-") + CBApptTime(Span.End());
    // Without a slot length there is nothing to count, and the division is avoided. A span 600-700
    // with slots of 30 and 2 in parallel gives 3 slots, 6 appointments and 10 trailing minutes.
    if (Span.SlotLength() > 0) {
        const int slotCount = (Span.End() - Span.Start()) / Span.SlotLength();
        hint += QStringLiteral("\r\n") + QStringLiteral("%1 parallel appointments and %2 slots,\r\nallowing %3 "
                                                        "appointments in total")
                                             .arg(Span.SlotsInParallel())
                                             .arg(slotCount)
                                             .arg(Span.SlotsInParallel() * slotCount);
        if ((Span.End() - Span.Start()) % Span.SlotLength() != 0)
            hint += QStringLiteral("\r\n") + QStringLiteral("(") +
                    QStringLiteral("%1 trailing minutes").arg((Span.End() - Span.Start()) % Span.SlotLength()) +
                    QStringLiteral(")");
    }
    if (Span.BookingHorizon() > 0)
        hint += QStringLiteral(",") + QStringLiteral("\r\n") +
                QStringLiteral("bookable %1 days in advance").arg(Span.BookingHorizon());
    return hint + QStringLiteral(".");
}

bool TApptGrid::event(QEvent *Event)
{
    if (Event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(Event);
        const QPoint cell = CellAt(help->pos());
        const TCBApptSpan *span = SpanAt(cell.x(), MinuteAt(help->pos().y()));
        if (!span) {
            QToolTip::hideText();
            Event->ignore();
            return true;
        }
        const QPoint at = mapToGlobal(QPoint((ColX(cell.x()) + ColX(cell.x() + 1)) / 2, help->pos().y()));
        // Qt hides the tip once the mouse leaves the rectangle given here, so moving to another
        // span asks for a new text.
        QToolTip::showText(at, SpanHint(*span), this, SpanRect(cell.x(), *span).toAlignedRect());
        return true;
    }
    return QWidget::event(Event);
}

void TApptGrid::focusInEvent(QFocusEvent *Event)
{
    QWidget::focusInEvent(Event);
    // The strength of the selection and the dotted cell frame both depend on the focus, so gaining
    // or losing it needs a repaint.
    update();
}

void TApptGrid::focusOutEvent(QFocusEvent *Event)
{
    QWidget::focusOutEvent(Event);
    update();
}

// ---- TCBApptFrame ------------------------------------------------------------------------------------------

TCBApptFrame::TCBApptFrame(QWidget *Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("CBApptFrame"));
    pbHead = new TPaintBox(this);
    pbHead->setObjectName(QStringLiteral("pbHead"));
    pbHead->setFixedHeight(20);
    pbHead->OnPaint = [this](QPainter &P) { PaintHead(P); };
    // The header is a plain paint box, so its tips are answered from eventFilter, which knows the
    // day under the mouse.
    pbHead->installEventFilter(this);
    pbRuler = new TPaintBox(this);
    pbRuler->setObjectName(QStringLiteral("pbRuler"));
    pbRuler->setFixedWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("88:88")) + 6);
    pbRuler->OnPaint = [this](QPainter &P) { PaintRuler(P); };
    FGrid = new TApptGrid(this);
    tmrMinute = new QTimer(this);
    tmrMinute->setObjectName(QStringLiteral("tmrMinute"));
    tmrMinute->setInterval(60000);
    // Repainting the ruler once a minute moves its line for the current time.
    connect(tmrMinute, &QTimer::timeout, pbRuler, qOverload<>(&QWidget::update));
    tmrMinute->start();
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The header also spans the ruler's column, which is why its painting and hints start their
    // days at the ruler's width.
    grid->addWidget(pbHead, 0, 0, 1, 2);
    grid->addWidget(pbRuler, 1, 0);
    grid->addWidget(FGrid, 1, 1);
    setFocusProxy(FGrid);
    // The frame stays disabled, and the grid with it, until SetSchedule or SetDay is given
    // something to show.
    setEnabled(false);
}

void TCBApptFrame::focusInEvent(QFocusEvent *Event)
{
    QFrame::focusInEvent(Event);
    FGrid->setFocus();
}

// Switches between one column fed by SetDay and seven fed by SetSchedule. The header is hidden for
// a single day, and the date handed to the day dialog is reset.
void TCBApptFrame::SetSingleDay(bool Flag)
{
    FSingleDay = Flag;
    FGrid->SetColCount(Flag ? 1 : 7);
    pbHead->setVisible(!Flag);
    FDate = 0;
    update();
}

void TCBApptFrame::SetSchedule(TCBApptSchedule *Schedule)
{
    FGrid->SetSchedule(Schedule);
    setEnabled(Schedule != nullptr);
    FGrid->update();
    pbRuler->update();
    pbHead->update();
}

void TCBApptFrame::SetDay(TCBApptDay *Day)
{
    FGrid->SetDay(Day);
    setEnabled(Day != nullptr);
    FGrid->update();
    pbRuler->update();
}

void TCBApptFrame::SetEditable(bool Flag)
{
    if (Flag) {
        // Setting this handler is what makes the grid editable: its active look and its keys,
        // mouse selection and menu all test for it. Clearing it turns them off.
        FGrid->OnEdit = [this](QObject *Sender) { GridEdit(Sender); };
    } else {
        FGrid->OnEdit = nullptr;
        FGrid->SetSpan(nullptr);
    }
    FGrid->update();
    pbHead->update();
    pbRuler->update();
}

void TCBApptFrame::SetOnHelp(TCBApptNotify Event)
{
    FGrid->OnHelp = std::move(Event);
}

void TCBApptFrame::GridEdit(QObject *Sender)
{
    EditSpan(Sender == FGrid->CreateSlotItem());
}

// Opens the dialog on the slot offered by the menu, on the selected span, or else on the selected
// rows. FOnChange is called afterwards however the dialog ended, so its receiver must cope with an
// unchanged schedule.
void TCBApptFrame::EditSpan(bool CreateSlot)
{
    TCBApptSetTimeForm dialog(this);
    dialog.setWindowTitle(QStringLiteral("Edit bookable time"));
    TCBApptSpan *span = nullptr;
    TCBApptDay *day = nullptr;
    int start = 0, stop = 0;
    QPoint at;
    const QRect sel = FGrid->Selection();
    if (CreateSlot) {
        start = FGrid->FSlotStart;
        stop = FGrid->FSlotEnd;
        day = FGrid->FMenuDay;
        at = QCursor::pos() - QPoint(dialog.sizeHint().width() / 2, dialog.sizeHint().height() / 2);
    } else {
        span = FGrid->Span();
        day = FGrid->Day();
        start = span ? span->Start() : sel.top() * 30;
        // The last row is included in the selection, so its end is one row further: rows 20 to 23
        // give 600 to 720.
        stop = span ? span->End() : sel.bottom() * 30 + 30;
        const QRect a = FGrid->CellRect(sel.left(), sel.top());
        const QRect b = FGrid->CellRect(sel.right(), sel.bottom());
        at = FGrid->mapToGlobal(QPoint(((a.left() + b.right()) / 2), (a.top() + b.bottom()) / 2));
    }
    if (QScreen *screen = QGuiApplication::screenAt(at)) {
        const QRect work = screen->availableGeometry();
        const QSize size = dialog.sizeHint();
        // The inner maximum keeps the upper limit from falling below the lower one when the dialog
        // is larger than the screen's work area, which std::clamp does not allow; the dialog then
        // starts at the left or top edge.
        at.setX(std::clamp(at.x(), work.left(), std::max(work.left(), work.right() - size.width())));
        at.setY(std::clamp(at.y(), work.top(), std::max(work.top(), work.bottom() - size.height())));
    }
    dialog.move(at);
    if (FSingleDay || CreateSlot) {
        if (day)
            dialog.EditDayAt(day, start, stop, span, FDate);
    } else if (FGrid->Schedule()) {
        // The week dialog gets the range of columns, so the chosen hours can cover several
        // weekdays at once.
        dialog.EditWeek(FGrid->Schedule(), start, stop, sel.left(), sel.right(), span);
    }
    // The edited span may have gone (cut out, and freed): join only one a day shown still holds, found by
    // its address without reading it.
    TCBApptSpan *edited = dialog.FSpan;
    if (edited && FGrid->HoldsSpan(edited))
        edited->JoinNeighbours();
    FGrid->SetSpan(nullptr);
    FGrid->update();
    pbHead->update();
    if (FOnChange)
        FOnChange(this);
}

// Returns the tip for a position in the header and, in Rect, the area it holds for. Over the
// ruler's corner the text is empty, which makes the caller hide the tip.
QString TCBApptFrame::HeadHint(QPoint Pos, QRect &Rect) const
{
    const int ruler = pbRuler->width();
    if (Pos.x() < ruler) {
        Rect = QRect(0, 0, ruler, pbHead->height());
        return QString();
    }
    const int w = std::max(1, pbHead->width() - ruler);
    const int day = (Pos.x() - ruler) * 7 / w;
    if (day < 0 || day > 6)
        return QString();
    // The width is the difference of two rounded edges, so the days join without gaps: in a width
    // of 100 the edges 14 and 29 give the second day 15 pixels and the first 14. PaintHead uses
    // the same sums, so tip and drawing agree.
    Rect = QRect(ruler + CBApptMulDiv(day, w, 7), 0, CBApptMulDiv(day + 1, w, 7) - CBApptMulDiv(day, w, 7),
                 pbHead->height());
    QString hint = QString::fromLatin1(CBApptLongDays[day]);
    if (day == DateTimeToQDate(Now()).dayOfWeek() - 1)
        hint += QStringLiteral(" (") + QStringLiteral("Today") + QStringLiteral(")");
    if (TCBApptSchedule *s = FGrid->Schedule())
        hint += QStringLiteral("\n") +
                QStringLiteral("%1 possible appointments during the day.").arg(CBApptDayCapacity(s->GetDay(day)));
    return hint;
}

bool TCBApptFrame::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == pbHead && Event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(Event);
        QRect rect;
        const QString hint = HeadHint(help->pos(), rect);
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, pbHead, rect);
        return true;
    }
    return QFrame::eventFilter(Watched, Event);
}

void TCBApptFrame::PaintHead(QPainter &P)
{
    const int ruler = pbRuler->width();
    const int w = pbHead->width() - ruler;
    P.fillRect(pbHead->rect(), ColorToQColor(clBtnFace));
    const QColor textColour = ColorToQColor(isEnabled() ? clBtnText : clGrayText);
    TCBApptSchedule *schedule = FGrid->Schedule();
    const int today = DateTimeToQDate(Now()).dayOfWeek() - 1;
    QFont italic = P.font();
    italic.setItalic(true);
    for (int i = 0; i < 7; ++i) {
        QRect cell(ruler + CBApptMulDiv(i, w, 7), 0, CBApptMulDiv(i + 1, w, 7) - CBApptMulDiv(i, w, 7),
                   pbHead->height());
        if (!FSingleDay && schedule && i == today)
            P.fillRect(cell, ColorToQColor(BlendColors(clHighlight, clBtnFace, 64)));
        QRect nameRect = cell;
        if (schedule) {
            const QString count = QString::number(CBApptDayCapacity(schedule->GetDay(i))) + QStringLiteral(" ");
            P.setFont(italic);
            P.setPen(textColour);
            P.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, count);
            // The name is centred in what the count leaves free, so the two do not overlap in
            // narrow columns.
            nameRect.setRight(cell.right() - QFontMetrics(italic).horizontalAdvance(count));
            P.setFont(font());
        }
        QString name = QString::fromLatin1(CBApptShortDays[i]);
        // Letters are dropped from the end until the name fits; in a very narrow column nothing is
        // left of it.
        while (!name.isEmpty() && QFontMetrics(font()).horizontalAdvance(name) > nameRect.width())
            name.chop(1);
        P.setPen(textColour);
        P.drawText(nameRect, Qt::AlignCenter, name);
        P.setPen(ColorToQColor(clGray));
        P.drawLine(cell.left(), 0, cell.left(), pbHead->height());
    }
}

void TCBApptFrame::PaintRuler(QPainter &P)
{
    const int w = pbRuler->width();
    const int h = pbRuler->height();
    P.fillRect(pbRuler->rect(), palette().color(QPalette::Window));
    // The row lines fade in towards the grid.
    for (int r = 1; r < FGrid->RowCount(); ++r) {
        const int y = CBApptMulDiv(r, h, FGrid->RowCount());
        for (int x = 0; x < w; ++x) {
            // The weight grows from 0 at the left edge to the grid's own value at the right: for a
            // full-hour line of weight 64 in a ruler 41 wide, the pixel at x = 20 gets 32.
            P.setPen(ColorToQColor(BlendColors(clWindowText, clBtnFace, CBApptMulDiv(CBApptIntensity[r % 4], x, std::max(1, w - 1)))));
            P.drawPoint(x, y);
        }
    }
    const QTime now = DateTimeToQTime(Now());
    P.setPen(ColorToQColor(clHighlight));
    // The time of day is scaled to the height: 13:30 is minute 810, which in a height of 960 lies
    // at 540.
    const int nowY = CBApptMulDiv(h, now.hour() * 60 + now.minute(), 1440);
    P.drawLine(0, nowY, w, nowY);
    P.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics fm(font());
    int lastBottom = -1;
    // Labels stand at every second hour from 02:00 to 22:00. Midnight at either end is left out,
    // since text centred on the edge would be cut in half.
    for (int q = 1; q <= 11; ++q) {
        const int y = CBApptMulDiv(q, h, 12);
        const QRect r(0, y - fm.height() / 2, w - 4, fm.height());
        // A label that would overlap the last one drawn is skipped, so a low ruler shows fewer
        // hours instead of running them together.
        if (r.top() < lastBottom)
            continue;
        P.drawText(r, Qt::AlignRight | Qt::AlignVCenter, CBApptTime(q * 120));
        lastBottom = r.bottom();
    }
}
