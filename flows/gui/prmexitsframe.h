// The exits of Gosub and Goto objects: an outlet whose destination a call parameter decides at run time is
// drawn in italics, hinted with the parameter's name and never edited.
#pragma once

#include "exitsframe.h"

#include <QHash>

class TCallParameter;

class TDlgPrmExitsFrame : public TDlgExitsFrame
{
    Q_OBJECT
public:
    explicit TDlgPrmExitsFrame(QWidget *Parent = nullptr);

    // Binds the outlet to the parameter (replacing another), or unbinds it with none; repaints only on a change.
    void SetParam(TOutlet *Outlet, TCallParameter *Param);
    TCallParameter *BoundParam(const TOutlet *Outlet) const { return FParams.value(Outlet, nullptr); }
    // How often a binding changed (each change repaints the frame once).
    int BindingChanges() const { return FChanges; }

    bool CanEditCell(int ACol, int ARow) override;
    bool GridHintShow(int ACol, int ARow, const QPoint &Pos, TGridHintInfo &HintInfo) override;
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override;

private:
    // Neither keys nor values are owned.
    QHash<const TOutlet *, TCallParameter *> FParams;
    int FChanges = 0;
};
