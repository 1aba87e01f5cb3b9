// The pictures of the flow windows, drawn by the program: one image per flow-object type, the loop,
// jump and unconnected marks, the hidden-flow picture, and the access-number icon of the flows grid.
#pragma once

#include "shell/kit/imagelists.h"

class QPainter;
class QRect;

// 19 images of 16 by 16: 0 to 14 the object types (see FlowTypeIconIndex), 15 loop, 16 jump,
// 17 unconnected, 18 hidden flow.
const TImageList &FlowTypeImages();
// One image: the access-number icon of a flow that has access numbers.
const TImageList &FlowAccessImages();

// The image of an object type in FlowTypeImages(); -1 for a type without one.
int FlowTypeIconIndex(int TypeId);
// The image of a hidden flow in FlowTypeImages().
constexpr int FlowHiddenImage = 18;

// Draws image Index of Images (grey when not Enabled) at the right end of Rect, first clearing the image's
// area (one pixel less at top and bottom for a selected cell), and moves Rect's right border left by
// FlowCellIconWidth(Images), so that several icons line up from the right.
void DrawFlowCellIcon(QPainter &Painter, QRect &Rect, bool Selected, bool Enabled, int Index,
                      const TImageList &Images);
// The room one DrawFlowCellIcon of an image of Images takes from a cell: its width and a pixel's gap.
int FlowCellIconWidth(const TImageList &Images);

#include "shell/kit/gridframe.h"

#include <functional>

// A grid frame whose cells may carry icons at their right end, drawn over the cell by a hook of the form;
// a cell's text is drawn and measured beside them.
class TFlowIconGrid : public TRQGridFrame
{
    Q_OBJECT
public:
    explicit TFlowIconGrid(QWidget *Owner = nullptr) : TRQGridFrame(Owner) {}

    // Draws the icons of one data cell (DrawFlowCellIcon on Rect, from the right).
    std::function<void(QPainter &Painter, QRect &Rect, int ACol, int ARow, bool Selected)> DrawIcons;
    // The room the icons DrawIcons draws in one data cell take at its right end (the sum of their
    // FlowCellIconWidth); the cell's text is kept to the rest.
    std::function<int(int ACol, int ARow)> IconsWidth;

protected:
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override;
    int CellIconsWidth(int ACol, int ARow) const override;
};
