#pragma once

// What the records windows' tests do in a grid as an administrator would.

#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"

#include <QAbstractItemModel>
#include <QTest>

// Selects the rows from Top to Bottom: a click on the first and a shift-click on the last.
inline void SelectRecordRows(TRQGridFrame *Grid, int Top, int Bottom)
{
    Grid->GoToCell(0, Top);
    TAccessibleGrid *view = Grid->Grid();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      view->visualRect(view->model()->index(Bottom - 1, 0)).center());
}
