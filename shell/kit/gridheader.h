// The column header of the grid frame. The frame draws every header cell:
// this view hands each section to the frame's GridDrawCell (row 0), which
// comes back to DrawHeaderCell unless a descendant draws the cell itself.
//
// A header cell shows its caption shortened with an ellipsis; a grouped
// column's caption moves to the lower half and the group caption is written
// bold across the group's columns in the upper half, with an etched line
// under it. The sorted column gets a vertical gradient (its ends swap with the
// direction) and a small arrow at the top of its caption area. Cells have a
// raised border, the pressed column a sunken one; while the frame is disabled
// or read-only the captions are embossed.
#pragma once

#include <QHeaderView>
#include <QPointer>

class TRQGridFrame;

class TRQGridHeader : public QHeaderView
{
    Q_OBJECT
public:
    TRQGridHeader(TRQGridFrame *Frame, QWidget *Parent = nullptr);

    // Draws the header cell of ACol into Rect (viewport coordinates of the header).
    void DrawHeaderCell(QPainter *Painter, const QRect &Rect, int ACol) const;
    // The upper half of a grouped column's header across the group's columns
    // (viewport coordinates); empty for a column without group.
    QRect GroupCaptionRect(int ACol) const;
    // The first line of the lower half of a header cell.
    static int SplitLine(const QRect &Rect) { return Rect.top() + Rect.height() / 2; }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    QPointer<TRQGridFrame> FFrame;
};
