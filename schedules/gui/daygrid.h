// A day grid: columns of days (seven weekdays, or one day) by 48 half-hour rows, without fixed rows or
// columns, with a range selection made by mouse or keys. The owner draws the cells; the grid spreads
// its columns and rows evenly over its client area and draws the lines between them.
#pragma once

#include <QVector>
#include <QWidget>

#include <functional>

class QPainter;

struct TDaySelection
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// The sizes of N cells spread over Client pixels: cell i ends at MulDiv(i + 1, Client, N), less the line
// after it; the last cell takes the rest.
QVector<int> SpreadDayGridSizes(int Count, int Client, int LineWidth);

class TDayGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int HalfHours = 48;

    explicit TDayGrid(int Columns, QWidget *Parent = nullptr);

    int ColCount() const { return FCols; }
    int RowCount() const { return HalfHours; }
    int GridLineWidth() const { return FLineWidth; }
    const QVector<int> &ColWidths() const { return FColWidths; }
    const QVector<int> &RowHeights() const { return FRowHeights; }
    // Spreads the columns and rows over the client area (LayoutDayGrid).
    void LayoutCells();
    QRect CellRect(int Col, int Row) const;
    bool CellAt(const QPoint &Pos, int &Col, int &Row) const;

    TDaySelection Selection() const { return FSel; }
    // Anchor at the first cell, the focused cell at the second.
    void SetSelection(int Left, int Top, int Right, int Bottom);
    int FocusCol() const { return FFocusCol; }
    int FocusRow() const { return FFocusRow; }
    bool IsSelected(int Col, int Row) const;

    // Draws one cell.
    std::function<void(QPainter &, int Col, int Row, const QRect &Rect, bool Selected, bool Focused)> OnDrawCell;
    // The mouse moved over the grid with no button or key down.
    std::function<void(const QPoint &Pos)> OnHover;

    QSize sizeHint() const override { return QSize(FCols * 22, HalfHours * 9); }
    QSize minimumSizeHint() const override { return QSize(FCols * 8, HalfHours * 5); }

signals:
    // A left-button release, a double click, Enter or Space: edit the selection.
    void EditRequested();
    void Resized();

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;

private:
    void ExtendTo(int Col, int Row);
    int FCols;
    int FLineWidth = 1;
    QVector<int> FColWidths;
    QVector<int> FRowHeights;
    TDaySelection FSel;
    int FAnchorCol = 0;
    int FAnchorRow = 0;
    int FFocusCol = 0;
    int FFocusRow = 0;
    bool FDragging = false;
};
