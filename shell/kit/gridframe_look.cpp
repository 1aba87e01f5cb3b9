// Cell colours, drawing, hints, accessibility answers and the splitter tab of the grid frame.
#include "gridframe.h"

#include "accessiblegrid.h"
#include "findbar.h"
#include "gridcolors.h"
#include "griddelegate.h"
#include "gridheader.h"
#include "hintwindow.h"
#include "rqobject.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// How long, in milliseconds, ComputeAcc may reuse its last answer for the same cell.
constexpr qint64 kAccCacheMs = 1000;
const char *const kBlankRowHint = "Double click an empty cell here to add a new item.";

// Screen pixels for 96-dpi pixels.
int Scaled(const QWidget *W, int Pixels)
{
    // Rounded to the nearest pixel: 13 at 144 dpi is 19.5 and gives 20.
    return static_cast<int>(std::lround(Pixels * W->logicalDpiX() / 96.0));
}

// The grid, its in-place editor or the find bar has the focus.
bool FocusInGrid(const TRQGridFrame *Frame)
{
    const QWidget *focus = QApplication::focusWidget();
    if (Frame->Grid()->hasFocus())
        return true;
    if (!focus)
        return false;
    // The editor counts when it or a child of it has the focus, the find bar when a child has it
    // and the bar is visible. While the user types in either, the selection is thus not dimmed as
    // if the focus had left the grid.
    const QWidget *editor = Frame->CurrentEditor();
    const QWidget *findBar = Frame->FindBar();
    return (editor && (editor == focus || editor->isAncestorOf(focus))) ||
           (findBar && findBar->isVisible() && findBar->isAncestorOf(focus));
}

} // namespace

// --- Highlight and colours ----------------------------------------------------------------------------

int TRQGridFrame::GetCellHighlightLevel(int ACol, int ARow)
{
    // Counted from 0 to 1 and returned as 0 to 255. A selected cell or the current cell has 1, the
    // other cells of its row 0.5, which comes out as 128. With row selection the whole current row
    // has 1.
    double level = 0;
    const TGridRect sel = Selection();
    if (RangeSelect()) {
        if (ARow >= sel.Top && ARow <= sel.Bottom)
            level = ACol >= sel.Left && ACol <= sel.Right ? 1 : 0.5;
    } else if (ARow == Row()) {
        level = ACol == Col() || RowSelect() ? 1 : 0.5;
    }
    const bool focus = FocusInGrid(this);
    // Applies only without the focus. FDimSelection 0 leaves the level alone and 255 removes it;
    // 100 turns a full level into 155.
    if (FDimSelection != 0 && !focus)
        level = FDimSelection == 255 ? 0 : level * (255 - FDimSelection) / 255.0;
    // The sort column gets a little more in each row while the grid itself has the focus, capped
    // so that a full level stays 255.
    if (FGrid->hasFocus() && Sorted() && ColumnClick() && FixedRows() > 0 && ACol == SortColumn())
        level = std::min(1.0, level + 0.1);
    return static_cast<int>(std::lround(level * 255));
}

// Gives two answers, the scheme for the background and the text state for the font and text
// colour. CalcCellColors and GridDrawCell both call it, so that the colours and the drawing agree.
void TRQGridFrame::CellLook(int ACol, int ARow, int &Scheme, int &TextState)
{
    const bool fixed = ARow < FixedRows();
    const bool disabled = FReadOnly || !FGrid->isEnabled() || !isEnabled();
    const TRQObject *obj = fixed ? nullptr : RQObjects(ARow);
    // A row without an object in a grid that has no blank last row; it looks read-only.
    const bool loose = !fixed && !obj && !FEmptyEnding;
    const bool deletedLook = FShowObjState && obj && obj->IsDeleted();
    // The column can be edited in general, but this one cell refuses it.
    const bool lockedHere = !fixed && !loose && !deletedLook && !FReadOnly && !NoEdit(ACol) && !CanEditCell(ACol, ARow);
    bool readOnlyLook =
        !fixed && (loose || deletedLook || (!FReadOnly && (NoEdit(ACol) || !CanEditCell(ACol, ARow))));
    // A locked cell is still validated when FMarkLockedCells is set. Any state but vsNormal takes
    // the read-only look away, so that the scheme choice below can reach its invalid branch.
    if (lockedHere && FMarkLockedCells && obj && !disabled) {
        TValueState state = vsNormal;
        DoValidateCell(ACol, ARow, state);
        readOnlyLook = state == vsNormal;
    }
    Scheme = gcsNormal;
    // The read-only scheme is tested first, so a cell that has it is not validated in the branch
    // below.
    if (fixed || (disabled && FGrayReadOnly) || deletedLook || readOnlyLook) {
        Scheme = gcsReadOnly;
    } else if (obj && !disabled) {
        TValueState state = vsNormal;
        ValidateCellState(ACol, ARow, state);
        if (state != vsNormal)
            Scheme = gcsInvalid;
    }
    // The first state that fits wins: a live link hides the object's state, and an object that is
    // both new and changed is shown as new.
    if (!fixed && !loose && !deletedLook && IsLiveLink(ACol, ARow))
        TextState = gtsLink;
    else if (FShowObjState && obj && obj->IsDeleted())
        TextState = gtsDeleted;
    else if (FShowObjState && obj && obj->IsNew())
        TextState = gtsNew;
    else if (FShowObjState && obj && obj->IsChanged())
        TextState = gtsChanged;
    else
        TextState = Scheme == gcsReadOnly ? gtsReadOnly : gtsNormal;
}

void TRQGridFrame::CalcCellColors(int ACol, int ARow, TColor &Background, TColor &Foreground)
{
    int scheme = 0, state = 0;
    CellLook(ACol, ARow, scheme, state);
    const int level = GetCellHighlightLevel(ACol, ARow);
    Background = GetCellBackColour(scheme, level);
    // Striped: the odd data rows (the first, the third...) except the current row.
    const int zebra = Zebra();
    if (zebra > 0 && ARow >= FixedRows() && ARow != Row() && ARow % 2 == 1)
        Background = BlendColors(ColorToRGB(clWindowText), Background, zebra);
    Foreground = GetCellTextColour(scheme, state, level);
}

void TRQGridFrame::SetDimSelection(int Value)
{
    // Clamped before the comparison, so setting 300 when the value is already 255 repaints
    // nothing.
    Value = std::clamp(Value, 0, 255);
    if (Value == FDimSelection)
        return;
    FDimSelection = Value;
    // A range can cover several rows, so the whole grid is repainted; otherwise the highlight is
    // on the current row alone.
    if (RangeSelect())
        Invalidate();
    else
        InvalidateRow(Row());
}

int TRQGridFrame::Zebra() const
{
    // Grid lines already separate the rows, so there are no stripes with them. Without them the
    // result is the blend weight used by CalcCellColors, and a dark window colour gets the larger
    // one.
    if (Gridlines())
        return 0;
    return GridLuminance(clWindow) >= 0.5 ? 6 : 18;
}

// --- Drawing ------------------------------------------------------------------------------------------

bool TRQGridFrame::GetCheckBoxSize(const QWidget *Widget, bool Radio, QSize &Size)
{
    // Returns true when the style names a usable size. Otherwise Size gets the fixed side and the
    // result is false, so Size is set in both cases.
    const QStyle *style = Widget ? Widget->style() : QApplication::style();
    if (style) {
        const int w = style->pixelMetric(
            Radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr, Widget);
        const int h = style->pixelMetric(
            Radio ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight, nullptr, Widget);
        if (w > 0 && h > 0) {
            Size = QSize(w, h);
            return true;
        }
    }
    // The menu check mark: 13 pixels at 96 dots per inch.
    const int side = Widget ? Scaled(Widget, 13) : 13;
    Size = QSize(side, side);
    return false;
}

QRect TRQGridFrame::CheckBoxRect(const QRect &CellRect, Qt::Alignment Alignment)
{
    // A square with one pixel free above and below. In a cell 100 wide and 20 high the side is 18,
    // and left is 2, 80 or 42 for left, right and centre. The rectangle is in the coordinates of
    // CellRect.
    const int side = std::max(0, CellRect.height() - 2);
    int left = 2;
    if (Alignment & Qt::AlignRight)
        left = CellRect.width() - side - 2;
    else if (Alignment & Qt::AlignHCenter)
        left = (CellRect.width() - side + 2) / 2;
    return QRect(CellRect.left() + left, CellRect.top() + 1, side, side);
}

void TRQGridFrame::FitCellText(const QFontMetrics &Metrics, QRect &Rect, QString &Text, bool Centre)
{
    Rect.setLeft(Rect.left() + 3);
    // setTop leaves the bottom edge where it is and so changes the height; the height is set again
    // further down to one line of text.
    Rect.setTop(Rect.top() + (Rect.height() - Metrics.height()) / 2);
    Text = Metrics.elidedText(Text, Qt::ElideRight, std::max(0, Rect.width()), Qt::TextSingleLine);
    const int w = Metrics.horizontalAdvance(Text);
    // The room the text leaves over: 100 pixels with a text of 40 leave 60, and centring moves the
    // rectangle right by 30. A text that had to be shortened leaves little or nothing, so it
    // hardly moves.
    const int lost = std::max(0, Rect.width() - w);
    Rect.setWidth(std::min(w, Rect.width()));
    Rect.setHeight(Metrics.height());
    if (Centre)
        Rect.translate(lost / 2, 0);
}

void TRQGridFrame::GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow)
{
    const QRect rect = Option.rect;
    if (rect.height() <= 0 || rect.width() <= 0 || ARow < 0 || ARow >= RowCount())
        return;
    // Fixed rows are drawn by the header's own code, so that a caption looks the same in both ways
    // of drawing.
    if (ARow < FixedRows()) {
        if (auto *header = qobject_cast<TRQGridHeader *>(FGrid->horizontalHeader()))
            header->DrawHeaderCell(Painter, rect, ACol);
        return;
    }
    TColor bg = 0, fg = 0;
    CalcCellColors(ACol, ARow, bg, fg);
    int scheme = 0, textState = 0;
    CellLook(ACol, ARow, scheme, textState);
    const bool current = ARow == Row() && ACol == Col();
    const bool focus = FocusInGrid(this);
    const bool disabled = FReadOnly || !FGrid->isEnabled() || !isEnabled();
    Painter->save();
    // The clip keeps text and check box inside this cell; the hint text of the blank row depends
    // on it too.
    Painter->setClipRect(rect);
    Painter->fillRect(rect, ColorToQColor(bg));
    const TRQObject *obj = RQObjects(ARow);
    const bool loose = !obj && !FEmptyEnding;
    if (obj && !loose && IsCheckCell(ACol, ARow)) {
        QStyleOptionButton box;
        box.initFrom(FGrid);
        box.rect = CheckBoxRect(rect, Alignment(ACol));
        box.state = QStyle::State_None;
        const bool inactive = disabled || scheme == gcsReadOnly;
        if (!inactive)
            box.state |= QStyle::State_Enabled;
        // A fully highlighted cell draws its box in the style's mouse-over look.
        if (GetCellHighlightLevel(ACol, ARow) >= 255)
            box.state |= QStyle::State_MouseOver;
        switch (CheckState(ACol, ARow)) {
        case cbChecked:
            box.state |= QStyle::State_On;
            break;
        case cbGrayed:
            box.state |= QStyle::State_NoChange;
            break;
        case cbUnchecked:
            box.state |= QStyle::State_Off;
            break;
        }
        const bool radio = ColumnProp(ACol)->CheckBox()->Radio;
        FGrid->style()->drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox,
                                      &box, Painter, FGrid);
    } else {
        QString text = Cells(ACol, ARow);
        QFont font = FGrid->font();
        if (textState == gtsLink)
            font.setUnderline(true);
        // The prefix is cut from the local copy alone; the cell keeps its text.
        if (Link(ACol) && !FDeadLinkPfx.isEmpty() && text.startsWith(FDeadLinkPfx))
            text = text.mid(FDeadLinkPfx.size());
        TGridDrawState state = 0;
        if (GetCellHighlightLevel(ACol, ARow) > 0)
            state |= gdSelected;
        if (current && focus)
            state |= gdFocused;
        // Called with the full text before it is shortened, so that a text changed here is cut to
        // the cell as well.
        DoGetDisplayText(ACol, ARow, rect, state, text);
        // The handler may change both the font and the text colour, so the pen and the metrics are
        // set up after it. The focus frame uses the changed colour too.
        if (OnCellFont)
            OnCellFont(this, ACol, ARow, font, fg);
        Painter->setFont(font);
        Painter->setPen(ColorToQColor(fg));
        const QFontMetrics fm(font);
        // The icons drawn at the cell's right end keep their room.
        const QRect textRect = rect.adjusted(3, 0, -3 - std::max(0, CellIconsWidth(ACol, ARow)), 0);
        const Qt::Alignment align = Alignment(ACol);
        // Reduced to one horizontal flag: right goes before centre, and left is the default.
        const Qt::Alignment h = align & Qt::AlignRight     ? Qt::AlignRight
                                : align & Qt::AlignHCenter ? Qt::AlignHCenter
                                                           : Qt::AlignLeft;
        Painter->drawText(textRect, h | Qt::AlignVCenter | Qt::TextSingleLine,
                          fm.elidedText(text, Qt::ElideRight, std::max(0, textRect.width())));
        // The blank last row invites the next entry, in one text across the row.
        if (FEmptyEnding && !FReadOnly && isEnabled() && FGrid->isEnabled() && ARow == RowCount() - 1 &&
            RowIsBlank(ARow)) {
            Painter->setPen(ColorToQColor(BlendColors(fg, bg, 64)));
            // Each cell of the row draws the whole text from the left edge of column 0, and the
            // clip lets through just its own slice. Together the slices read as one line across
            // the columns.
            const int x = FGrid->columnViewportPosition(0) + 3;
            Painter->drawText(QRect(x, rect.top(), 4000, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              QString::fromUtf8(kBlankRowHint));
        }
    }
    if (current && focus)
        DrawCellFocus(Painter, rect, ColorToQColor(fg));
    Painter->restore();
}

void TRQGridFrame::DrawCellFocus(QPainter *Painter, const QRect &Rect, const QColor &Text)
{
    Painter->save();
    QPen pen(Text, 1, Qt::DotLine);
    // A cosmetic pen stays one pixel wide when the painter is scaled.
    pen.setCosmetic(true);
    Painter->setPen(pen);
    Painter->setBrush(Qt::NoBrush);
    Painter->setRenderHint(QPainter::Antialiasing, false);
    // drawRect draws its right and bottom lines one pixel beyond the rectangle's size, so the size
    // is reduced by one to keep the frame inside the cell.
    Painter->drawRect(Rect.adjusted(0, 0, -1, -1));
    Painter->restore();
}

// --- Hints --------------------------------------------------------------------------------------------

bool TRQGridFrame::GridHintShow(int ACol, int ARow, const QPoint &Pos, TGridHintInfo &HintInfo)
{
    QHeaderView *hh = FGrid->horizontalHeader();
    const bool header = ARow < FixedRows();
    QWidget *area = header ? hh->viewport() : FGrid->viewport();
    QRect rect;
    if (header)
        rect = QRect(hh->sectionViewportPosition(ACol), 0, hh->sectionSize(ACol), hh->height());
    else
        rect = FGrid->visualRect(FModel->index(ARow - FixedRows(), ACol));
    // A cell with no visible rectangle, such as one in a hidden column, gets no hint.
    if (rect.isEmpty())
        return false;
    QString text = Cells(ACol, ARow);
    QFont font = header ? hh->font() : FGrid->font();
    HintInfo.Bold = false;
    QString group;
    int first = -1, last = -1;
    if (header && HasSuperCaption(ACol, group, first, last)) {
        // A header cell under a group caption has two parts with hints of their own: above the
        // split line the group's text over all its columns, below it the column's own caption.
        const int split = TRQGridHeader::SplitLine(rect);
        if (Pos.y() < split) {
            // Over the group caption: its text, bold, over the group's columns.
            auto *gh = qobject_cast<TRQGridHeader *>(hh);
            rect = gh ? gh->GroupCaptionRect(ACol)
                      : QRect(rect.left(), rect.top(), rect.width(), split - rect.top());
            text = group;
            font.setBold(true);
            HintInfo.Bold = true;
        } else {
            rect.setTop(split - Scaled(this, 3));
        }
    }
    const QFontMetrics fm(font);
    HintInfo.CursorRect = rect;
    // A data cell's text is cut where its drawing shortens it: in the cell less its margins and icons.
    const bool cut =
        header ? rect.width() < fm.horizontalAdvance(text) + Scaled(this, 4)
               : rect.width() - 6 - std::max(0, CellIconsWidth(ACol, ARow)) < fm.horizontalAdvance(text);
    // A text that is shown in full needs no hint of its own, so the grid's general tool tip stands
    // in. A cell 100 wide without icons has 94 pixels for its text.
    HintInfo.HintStr = cut ? text : FGrid->toolTip();
    HintInfo.HintPos = area->mapToGlobal(Pos);
    if (!header && OnMarkReason)
        if (const QString reason = OnMarkReason(ACol, ARow); !reason.isEmpty())
            HintInfo.HintStr = reason;
    // Comes after the mark reason and so replaces it when a cell has both.
    if (!header)
        if (const QString missing = MissingReason(ACol, ARow); !missing.isEmpty())
            HintInfo.HintStr = missing;
    DoHintShow(ACol, ARow, HintInfo);
    // With a cell hint handler assigned the hint stays as DoHintShow left it: DoGetHint is not
    // asked, and the hint is not moved over the cell.
    if (OnCellHint)
        return !HintInfo.HintStr.isEmpty();
    DoGetHint(ACol, ARow, HintInfo.HintStr);
    if (!text.isEmpty() && !HintInfo.HintStr.contains(QLatin1Char('\n')) &&
        HintInfo.HintStr.startsWith(text)) {
        // Exactly over the cell, so the whole text seems to unfold in place.
        const int y = rect.top() + (rect.height() - fm.height()) / 2 - Scaled(this, 3);
        HintInfo.HintPos = area->mapToGlobal(QPoint(rect.left(), y));
    }
    return !HintInfo.HintStr.isEmpty();
}

QRect TRQGridFrame::CellScreenRect(int ACol, int ARow) const
{
    // visualRect answers in viewport coordinates, so the viewport and not the grid maps the corner
    // to the screen.
    const QRect cell = FGrid->visualRect(FModel->index(ARow - FixedRows(), ACol));
    return QRect(FGrid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

bool TRQGridFrame::GridToolTip(QObject *Watched, QEvent *Event)
{
    auto *he = static_cast<QHelpEvent *>(Event);
    QHeaderView *hh = FGrid->horizontalHeader();
    int col = -1, row = -1;
    QWidget *area = nullptr;
    if (Watched == hh->viewport()) {
        col = hh->logicalIndexAt(he->pos());
        row = 0;
        area = hh->viewport();
    } else if (Watched == FGrid->viewport()) {
        // The event's position belongs to the viewport, while MouseCoord is given one in the
        // grid's own coordinates.
        if (!FGrid->MouseCoord(FGrid->viewport()->mapTo(FGrid, he->pos()), col, row))
            col = -1;
        area = FGrid->viewport();
    }
    // Events of any other widget are left to go on their way.
    if (!area)
        return false;
    TGridHintInfo info;
    // No cell or no text: a hint still showing would belong to another cell, so it is hidden. The
    // result is true all the same, so the event counts as handled here.
    if (col < 0 || row < 0 || !GridHintShow(col, row, he->pos(), info)) {
        if (FGridHint)
            FGridHint->HideHint();
        Event->ignore();
        return true;
    }
    // The hint stays while the pointer rests on its cell, the whole cell unless the hint named a part.
    if (info.CursorRect.isEmpty())
        info.CursorRect = area == FGrid->viewport()
                              ? FGrid->visualRect(FModel->index(row - FixedRows(), col))
                              : QRect(hh->sectionViewportPosition(col), 0, hh->sectionSize(col), hh->height());
    // Made when first needed and then used again; the frame is its parent and deletes it.
    if (!FGridHint) {
        FGridHint = new THintEx(this);
        FGridHint->setObjectName(QStringLiteral("GridHint"));
        FGridHint->SetShape(hsRegular);
        FGridHint->SetDelay(0);
    }
    // The same hint at the same place stays as it is.
    if (FGridHint->isVisible() && FGridHint->HintText() == info.HintStr &&
        FGridHint->Anchor() == info.HintPos && FHintArea == area)
        return true;
    QFont font = area->font();
    font.setBold(info.Bold);
    FGridHint->setFont(font);
    // Area and rectangle are stored before the hint is shown, because its window can cause a Leave
    // at once, and GridHintTrack judges that event by these two.
    FHintArea = area;
    FHintRect = info.CursorRect;
    FGridHint->DisplayHint(info.HintStr, info.HintPos, false);
    return true;
}

void TRQGridFrame::GridHintAt(QWidget *Area, const QPoint &Pos)
{
    // Sent as a tool tip event, so hints asked for here take the same path as those the
    // application asks for.
    QHelpEvent help(QEvent::ToolTip, Pos, Area->mapToGlobal(Pos));
    GridToolTip(Area, &help);
}

void TRQGridFrame::GridHintFollow(QWidget *Area, const QPoint &Pos)
{
    // A hint that is showing or about to show follows the pointer without a new wait. Inside
    // FHintRect nothing is done, so it does not flicker with each move.
    if (FGridHint && (FGridHint->isVisible() || FGridHint->IsDelayRunning())) {
        if (Area == FHintArea && FHintRect.contains(Pos))
            return;
        // On to another cell: its hint at once, or none, never the last cell's.
        GridHintAt(Area, Pos);
        return;
    }
    // The application asks for hints only in the active window: in another the pointer's rest asks here.
    if (window()->isActiveWindow()) {
        if (FHintWake)
            FHintWake->stop();
        return;
    }
    if (!FHintWake) {
        FHintWake = new QTimer(this);
        FHintWake->setSingleShot(true);
        // Things may have changed during the wait, so the hint is shown only if the area is still
        // visible, the window is still inactive and the pointer is still over the area.
        connect(FHintWake, &QTimer::timeout, this, [this] {
            if (FWakeArea && FWakeArea->isVisible() && !window()->isActiveWindow() &&
                FWakeArea->rect().contains(FWakeArea->mapFromGlobal(QCursor::pos())))
                GridHintAt(FWakeArea, FWakePos);
        });
    }
    FWakeArea = Area;
    FWakePos = Pos;
    // Each move starts the timer again, so it fires only once the pointer has rested for the
    // style's delay.
    FHintWake->start(style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, this));
}

void TRQGridFrame::GridHintTrack(QObject *Watched, QEvent *Event)
{
    const QEvent::Type type = Event->type();
    if (type == QEvent::MouseMove &&
        (Watched == FGrid->viewport() || Watched == FGrid->horizontalHeader()->viewport())) {
        auto *me = static_cast<QMouseEvent *>(Event);
        // Moves without a button go to GridHintFollow, which may show a hint. Moves with a button
        // held fall through to the switch below, which can only keep the hint or hide it.
        if (me->buttons() == Qt::NoButton) {
            GridHintFollow(static_cast<QWidget *>(Watched), me->position().toPoint());
            return;
        }
    }
    // The pointer gone, a click, a key: no hint is asked for the rest that was coming.
    if (FHintWake && (type == QEvent::Leave || type == QEvent::MouseButtonPress ||
                      type == QEvent::MouseButtonDblClick || type == QEvent::Wheel || type == QEvent::KeyPress ||
                      type == QEvent::Hide))
        FHintWake->stop();
    if (!FGridHint || (!FGridHint->isVisible() && !FGridHint->IsDelayRunning()))
        return;
    // A case that breaks hides the hint and one that returns keeps it. Moves within FHintRect and
    // events not named here keep it.
    switch (type) {
    case QEvent::MouseMove:
        if (Watched == FHintArea &&
            FHintRect.contains(static_cast<QMouseEvent *>(Event)->position().toPoint()))
            return;
        break;
    case QEvent::HoverMove:
        if (Watched == FHintArea &&
            FHintRect.contains(static_cast<QHoverEvent *>(Event)->position().toPoint()))
            return;
        break;
    case QEvent::Leave:
        // The hint's own window shown under the pointer makes the area and the grid report a Leave on a
        // real display while the pointer still rests on the cell.
        if (FHintArea && FHintArea->isVisible() &&
            FHintRect.contains(FHintArea->mapFromGlobal(QCursor::pos())))
            return;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::FocusOut:
    case QEvent::Hide:
        break;
    default:
        return;
    }
    FGridHint->HideHint();
}

// --- Accessibility ------------------------------------------------------------------------------------

void TRQGridFrame::ComputeAcc(int ACol, int ARow)
{
    // Role and state are worked out together, so a client that asks for both in turn causes one
    // calculation. The text, the object and the editable flag are compared as well as the cell,
    // because any of them can change within the time limit. A tick of 0 means that nothing is
    // stored yet.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The cache holds only while what the answer depends on is unchanged.
    const QString text = Cells(ACol, ARow);
    const TRQObject *obj = RQObjects(ARow);
    const bool editable = !FReadOnly && isEnabled();
    if (FLastAccTick != 0 && ACol == FLastAccCol && ARow == FLastAccRow && now - FLastAccTick < kAccCacheMs &&
        text == FLastAccText && obj == FLastAccObj && editable == FLastAccEditable)
        return;
    FLastAccText = text;
    FLastAccObj = obj;
    FLastAccEditable = editable;
    int role = ROLE_SYSTEM_CELL;
    unsigned state = 0;
    if (IsCheckCell(ACol, ARow)) {
        role = ColumnProp(ACol)->CheckBox()->Radio ? ROLE_SYSTEM_RADIOBUTTON : ROLE_SYSTEM_CHECKBUTTON;
        const TCheckBoxState cs = CheckState(ACol, ARow);
        if (cs == cbChecked)
            state |= STATE_SYSTEM_CHECKED;
        else if (cs == cbGrayed)
            state |= STATE_SYSTEM_MIXED;
    } else if (IsLiveLink(ACol, ARow)) {
        role = ROLE_SYSTEM_LINK;
        state |= STATE_SYSTEM_LINKED;
    }
    if (!CanEditCell(ACol, ARow))
        state |= STATE_SYSTEM_READONLY;
    FLastAccCol = ACol;
    FLastAccRow = ARow;
    FLastAccRole = role;
    FLastAccState = state;
    FLastAccTick = now;
}

void TRQGridFrame::GridGetAccRole(int ACol, int ARow, int &Role)
{
    // A header cell or a cell out of range leaves the caller's value as it was.
    if (ARow < FixedRows() || ACol < 0 || ARow >= RowCount())
        return;
    ComputeAcc(ACol, ARow);
    Role = FLastAccRole;
}

void TRQGridFrame::GridGetAccState(int ACol, int ARow, unsigned &State)
{
    if (ARow < FixedRows() || ACol < 0 || ARow >= RowCount())
        return;
    ComputeAcc(ACol, ARow);
    // The read-only bit is taken out first, since the state worked out here decides it; the
    // caller's other bits stay and the new ones are added.
    State &= ~STATE_SYSTEM_READONLY;
    State |= FLastAccState;
}

// --- The splitter tab ---------------------------------------------------------------------------------

void TRQGridFrame::AssociateSplitter(QSplitter *ASplitter, const QString &ACaption)
{
    // The handles of the former splitter stop being watched and are drawn again without the tab.
    if (FSplitter) {
        for (int i = 0; i < FSplitter->count(); ++i)
            if (QSplitterHandle *h = FSplitter->handle(i))
                h->removeEventFilter(FEditFilter);
        FSplitter->update();
    }
    FSplitter = ASplitter;
    FSpltCaption = ASplitter ? ACaption : QString();
    FSpltOffset = 0;
    if (ASplitter) {
        // A caption is written along the handle: the handle is as wide as a line of the grid's font.
        if (!FSpltCaption.isEmpty())
            ASplitter->setHandleWidth(std::max(ASplitter->handleWidth(), QFontMetrics(font()).height() + 2));
        // The handles need the event filter to have their painting taken over; those that exist at
        // this moment are watched.
        for (int i = 0; i < ASplitter->count(); ++i)
            if (QSplitterHandle *h = ASplitter->handle(i))
                FEditFilter->WatchEditor(h);
    }
    RepaintSplitter();
}

void TRQGridFrame::RepaintSplitter()
{
    if (!FSplitter)
        return;
    for (int i = 0; i < FSplitter->count(); ++i)
        if (QSplitterHandle *h = FSplitter->handle(i))
            h->update();
}

void TRQGridFrame::PaintSplitterHandle(QWidget *Handle)
{
    QPainter p(Handle);
    const TColor bg = QColorToColor(Handle->palette().color(QPalette::Window));
    p.fillRect(Handle->rect(), ColorToQColor(bg));
    // Without a current object, with a fully dimmed selection or on a very narrow handle, just the
    // background painted above remains.
    if (!FGrid || !RQObject() || FDimSelection == 255 || Handle->width() < 3)
        return;
    FSpltColour = ColorToRGB(clHighlight);
    if (!isEnabled())
        FSpltColour = ColorToGray(FSpltColour);
    // A highlight colour too close to the background would not stand out on the handle, so button
    // text colour is mixed in.
    if (ColorDistance(FSpltColour, bg) <= 0.4)
        FSpltColour = BlendColors(FSpltColour, ColorToRGB(clBtnText), 200);
    // The frame's top edge in the handle's coordinates: a frame that begins 30 pixels below the
    // handle's top gives 30. DrawFunnel adds it, so that the narrow end meets the current row even
    // when the two are not level.
    FSpltOffset = Handle->mapFromGlobal(mapToGlobal(QPoint(0, 0))).y();
    DrawFunnel(&p, Handle->width(), Handle->height(), FSpltColour, bg, FSpltOffset, FSpltCaption);
}

void TRQGridFrame::DrawFunnel(QPainter *Painter, int AWidth, int AHeight, TColor FG, TColor BG, int YOffset,
                              const QString &ACaption)
{
    if (AWidth <= 0 || AHeight <= 0)
        return;
    // The current row in frame coordinates (rows out of view lie above or below it).
    const int modelRow = Row() - FixedRows();
    // The row's position is known in the viewport, so it is carried first to the frame and then by
    // YOffset to the handle. With gridTop 24, a row at 40 and YOffset 30, top is 94, and a row 20
    // high ends at 114.
    const int gridTop = FGrid->viewport()->mapTo(this, QPoint(0, 0)).y();
    const int top = gridTop + FGrid->rowViewportPosition(modelRow) + YOffset;
    const int bottom = top + FGrid->rowHeight(modelRow);
    TColor outline = FG, gradEnd = ColorToRGB(clHighlight);
    if (!FGrid->isEnabled()) {
        outline = BlendColors(ColorToRGB(BG), clBlack, 255 - 40);
        gradEnd = BlendColors(ColorToRGB(BG), clBlack, 255 - 20);
    }
    if (FDimSelection != 0) {
        outline = BlendColors(ColorToRGB(BG), outline, FDimSelection);
        gradEnd = BlendColors(ColorToRGB(BG), gradEnd, FDimSelection);
    }
    QImage img(AWidth, AHeight, QImage::Format_ARGB32_Premultiplied);
    img.fill(ColorToQColor(BG));
    {
        // This painter lives in a block of its own, so it has finished with the image before the
        // image is drawn on the handle.
        QPainter ip(&img);
        ip.setRenderHint(QPainter::Antialiasing);
        const double w = AWidth - 0.5;
        // The outline starts at the top right corner, curves to the left edge at the row's top,
        // follows the row down and curves back to the bottom right corner. Both control points of
        // a curve lie at half its height, so it leaves and arrives vertically. The half pixels put
        // the thin line on pixel centres.
        QPainterPath path(QPointF(w, 0));
        path.cubicTo(QPointF(w, top / 2.0), QPointF(0.5, top / 2.0), QPointF(0.5, top));
        path.lineTo(QPointF(0.5, bottom));
        path.cubicTo(QPointF(0.5, (bottom + AHeight) / 2.0), QPointF(w, (bottom + AHeight) / 2.0),
                     QPointF(w, AHeight));
        path.closeSubpath();
        QLinearGradient grad(0, 0, AWidth, 0);
        grad.setColorAt(0, ColorToQColor(BG));
        grad.setColorAt(1, ColorToQColor(gradEnd));
        ip.fillPath(path, grad);
        ip.setPen(QPen(ColorToQColor(outline), 1));
        ip.drawPath(path);
        if (!ACaption.isEmpty()) {
            ip.setFont(font());
            ip.setPen(ColorToQColor(FGrid->isEnabled() ? clCaptionText : clGrayText));
            // The origin moves to the middle and the axes turn a quarter to the left, so the
            // caption reads upward. That is why the text rectangle has the height as its width and
            // is centred on zero.
            ip.translate(AWidth / 2.0, AHeight / 2.0);
            ip.rotate(-90);
            ip.drawText(QRectF(-AHeight / 2.0, -AWidth / 2.0, AHeight, AWidth), Qt::AlignCenter, ACaption);
        }
    }
    Painter->drawImage(0, 0, img);
}
