// What the agent applications' window tests say of a grid cut short at the size its window shows it.
#pragma once

#include "shell/kit/gridframe.h"

#include <QString>

// The first caption or cell of Grid cut short: "column C row R: "text" needs N, has M"; empty when none
// is, and no column lacks width either.
inline QString GridCutText(TRQGridFrame *Grid)
{
    int col = -1, row = -1;
    if (Grid->FindCutCell(col, row))
        return QStringLiteral("column %1 row %2: \"%3\" needs %4, has %5")
            .arg(col)
            .arg(row)
            .arg(Grid->Cells(col, row))
            .arg(Grid->NeededColWidth(col, row, row))
            .arg(Grid->ColWidth(col));
    if (const int missing = Grid->MissingWidth(); missing > 0)
        return QStringLiteral("lacks %1 pixels").arg(missing);
    return QString();
}
