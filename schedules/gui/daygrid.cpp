/*
 * Lays out, paints and drives a grid of half-hour cells with one rectangular selection.
 * LayoutCells turns the widget size into column widths and row heights; CellRect and CellAt read
 * those lists, so it has to run again after a size change. Mouse and keys both end in
 * SetSelection, which keeps the anchor, the focused cell and the ordered rectangle in step and
 * asks for a repaint. The look of a cell is left to the OnDrawCell callback, and edit requests
 * leave as signals.
 */
#include "daygrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

QVector<int> SpreadDayGridSizes(int Count, int Client, int LineWidth)
{
    // With 7 cells in 100 pixels and a line of 1, the first six cells end at 14, 28, 42, 57, 71
    // and 85, which gives sizes 13, 13, 13, 14, 13, 13 and 15 for the last. Sizes and lines add up
    // to 100, so rounding does not build up.
    QVector<int> sizes;
    int previous = 0;
    for (int i = 0; i < Count - 1; ++i) {
        // The product is taken in 64 bits so that it cannot overflow before the division.
        const int boundary = int(qint64(i + 1) * Client / Count);
        sizes << std::max(0, boundary - previous - LineWidth);
        previous = boundary;
    }
    if (Count > 0)
        sizes << std::max(0, Client - previous);
    return sizes;
}

TDayGrid::TDayGrid(int Columns, QWidget *Parent) : QWidget(Parent), FCols(Columns)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends no moves while no button is down, and OnHover would not be
    // called.
    setMouseTracking(true);
    setAutoFillBackground(false);
    LayoutCells();
}

void TDayGrid::LayoutCells()
{
    FColWidths = SpreadDayGridSizes(FCols, width(), FLineWidth);
    FRowHeights = SpreadDayGridSizes(HalfHours, height(), FLineWidth);
}

QRect TDayGrid::CellRect(int Col, int Row) const
{
    if (Col < 0 || Col >= FCols || Row < 0 || Row >= HalfHours)
        return QRect();
    int x = 0;
    for (int c = 0; c < Col; ++c)
        x += FColWidths.value(c) + FLineWidth;
    int y = 0;
    for (int r = 0; r < Row; ++r)
        y += FRowHeights.value(r) + FLineWidth;
    return QRect(x, y, FColWidths.value(Col), FRowHeights.value(Row));
}

bool TDayGrid::CellAt(const QPoint &Pos, int &Col, int &Row) const
{
    Col = -1;
    Row = -1;
    int x = 0;
    for (int c = 0; c < FCols; ++c) {
        // The line after a cell counts as part of that cell, so a click on a line still finds one.
        x += FColWidths.value(c) + FLineWidth;
        if (Pos.x() < x) {
            Col = c;
            break;
        }
    }
    int y = 0;
    for (int r = 0; r < HalfHours; ++r) {
        y += FRowHeights.value(r) + FLineWidth;
        if (Pos.y() < y) {
            Row = r;
            break;
        }
    }
    return Col >= 0 && Row >= 0 && Pos.x() >= 0 && Pos.y() >= 0;
}

void TDayGrid::SetSelection(int Left, int Top, int Right, int Bottom)
{
    // The corners may come in either order; the ordered rectangle is made from them below.
    // Clamping needs at least one column.
    FAnchorCol = std::clamp(Left, 0, FCols - 1);
    FAnchorRow = std::clamp(Top, 0, HalfHours - 1);
    FFocusCol = std::clamp(Right, 0, FCols - 1);
    FFocusRow = std::clamp(Bottom, 0, HalfHours - 1);
    FSel.Left = std::min(FAnchorCol, FFocusCol);
    FSel.Right = std::max(FAnchorCol, FFocusCol);
    FSel.Top = std::min(FAnchorRow, FFocusRow);
    FSel.Bottom = std::max(FAnchorRow, FFocusRow);
    update();
}

bool TDayGrid::IsSelected(int Col, int Row) const
{
    return Col >= FSel.Left && Col <= FSel.Right && Row >= FSel.Top && Row <= FSel.Bottom;
}

void TDayGrid::ExtendTo(int Col, int Row)
{
    SetSelection(FAnchorCol, FAnchorRow, Col, Row);
}

void TDayGrid::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The cells are drawn over this fill, and what stays visible between them is the grid lines.
    p.fillRect(rect(), palette().color(QPalette::Mid));
    const bool focused = hasFocus() && isEnabled();
    for (int c = 0; c < FCols; ++c) {
        for (int r = 0; r < HalfHours; ++r) {
            const QRect cell = CellRect(c, r);
            if (OnDrawCell)
                OnDrawCell(p, c, r, cell, IsSelected(c, r), focused && c == FFocusCol && r == FFocusRow);
        }
    }
}

void TDayGrid::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    LayoutCells();
    emit Resized();
}

void TDayGrid::mousePressEvent(QMouseEvent *Event)
{
    int c = 0, r = 0;
    if (Event->button() == Qt::LeftButton && CellAt(Event->position().toPoint(), c, r)) {
        if (Event->modifiers() & Qt::ShiftModifier)
            ExtendTo(c, r);
        else
            SetSelection(c, r, c, r);
        FDragging = true;
    }
    QWidget::mousePressEvent(Event);
}

void TDayGrid::mouseMoveEvent(QMouseEvent *Event)
{
    int c = 0, r = 0;
    const QPoint pos = Event->position().toPoint();
    if (FDragging && (Event->buttons() & Qt::LeftButton)) {
        // A drag that leaves the widget is pulled back to its edge, so the selection still reaches
        // the outermost cell.
        if (CellAt(QPoint(std::clamp(pos.x(), 0, width() - 1), std::clamp(pos.y(), 0, height() - 1)), c, r))
            ExtendTo(c, r);
    } else if (Event->buttons() == Qt::NoButton && Event->modifiers() == Qt::NoModifier && OnHover) {
        OnHover(pos);
    }
    QWidget::mouseMoveEvent(Event);
}

void TDayGrid::mouseReleaseEvent(QMouseEvent *Event)
{
    const bool was = FDragging;
    FDragging = false;
    QWidget::mouseReleaseEvent(Event);
    if (was && Event->button() == Qt::LeftButton)
        emit EditRequested();
}

void TDayGrid::mouseDoubleClickEvent(QMouseEvent *Event)
{
    QWidget::mouseDoubleClickEvent(Event);
    emit EditRequested();
}

void TDayGrid::keyPressEvent(QKeyEvent *Event)
{
    int c = FFocusCol, r = FFocusRow;
    switch (Event->key()) {
    case Qt::Key_Up:
        --r;
        break;
    case Qt::Key_Down:
        ++r;
        break;
    case Qt::Key_Left:
        --c;
        break;
    case Qt::Key_Right:
        ++c;
        break;
    case Qt::Key_Home:
        r = 0;
        break;
    case Qt::Key_End:
        r = HalfHours - 1;
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit EditRequested();
        return;
    default:
        QWidget::keyPressEvent(Event);
        return;
    }
    // Up on row 0 gives -1 and is clamped back to 0, so the cell stays put at a border.
    c = std::clamp(c, 0, FCols - 1);
    r = std::clamp(r, 0, HalfHours - 1);
    if (Event->modifiers() & Qt::ShiftModifier)
        ExtendTo(c, r);
    else
        SetSelection(c, r, c, r);
}

void TDayGrid::focusInEvent(QFocusEvent *Event)
{
    QWidget::focusInEvent(Event);
    // The focused cell is drawn differently with and without keyboard focus, so a change of focus
    // needs a repaint.
    update();
}

void TDayGrid::focusOutEvent(QFocusEvent *Event)
{
    QWidget::focusOutEvent(Event);
    update();
}
