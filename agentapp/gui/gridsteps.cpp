/*
 * Wraps a grid's edit handler to carry typing on to another column of a newly made row, and sizes
 * filled columns without shrinking widths kept earlier.
 */
#include "gridsteps.h"

#include "base/rqobject.h"
#include "shell/kit/gridframe.h"

#include <QList>

#include <algorithm>

void OpenNextOnNewRow(TRQGridFrame *Grid, int FirstCol, int NextCol)
{
    // The handler set so far is copied and wrapped, so one assigned later would replace both.
    const TEditCheckedEvent bindingChecked = Grid->OnEditChecked;
    Grid->OnEditChecked = [bindingChecked, FirstCol, NextCol](TRQGridFrame *Sender, int ACol, int ARow,
                                                              const QString &OldVal, const QString &NewVal,
                                                              TValueState State) {
        // Read first: the binding may put the new object on the row.
        const bool wasBlank = !Sender->RQObjects(ARow);
        if (bindingChecked)
            bindingChecked(Sender, ACol, ARow, OldVal, NewVal, State);
        if (ACol != FirstCol || !wasBlank)
            return;
        if (const TRQObject *made = Sender->RQObjects(ARow); made && made->IsNew())
            Sender->EditLater(made, NextCol);
    };
}

void FitFilledColumns(TRQGridFrame *Grid, bool WidthsKept)
{
    QList<int> kept;
    if (WidthsKept)
        for (int c = 0; c < Grid->ColCount(); ++c)
            kept << Grid->ColWidth(c);
    Grid->FitColumns(true, true);
    if (!WidthsKept)
        return;
    // 80 kept and 120 fitted give 120; 150 kept stays 150.
    for (int c = 0; c < kept.size(); ++c)
        Grid->SetColWidth(c, std::max(kept.at(c), Grid->ColWidth(c)));
    Grid->ResizeElasticColumns(-1);
}
