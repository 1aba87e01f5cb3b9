/*
 * Runs one administrator procedure on the server and turns its reply into rows of a grid. The
 * refusal check comes first, then the call, and the grid is touched only after an accepted result
 * code, so a refused or failed call leaves the old rows in place.
 */
#include "runflowfunc.h"

#include "base/exceptions.h"
#include "connection/vqconnection.h"
#include "flows/flowfunc.h"
#include "model/callrows.h"
#include "model/modelsession.h"
#include "shell/kit/gridframe.h"

#include <algorithm>

int RunFlowFunc(TFlowFunc &Func, TRQGridFrame &Grid, bool &Truncated, bool &Empty)
{
    Truncated = false;
    Empty = true;
    const QString refusal = FlowFuncRefusal(Func);
    if (!refusal.isEmpty())
        throw ERQException(QStringLiteral("FlowFunc"), QStringLiteral("RunFlowFunc"), refusal, &Func);
    TJSONHandle reply;
    int code = ModelSession().CallSPOut(QStringLiteral("SnadmExecuteProc_2"),
                                        {QStringLiteral("ProcId"), Func.Id(), QStringLiteral("ParamList"),
                                         Func.ParamList(), QStringLiteral("Separator"), QStringLiteral("~")},
                                        {DBParam::FaultMessage}, reply);
    // Both output flags already hold their defaults here, so a failing code leaves Truncated false
    // and Empty true.
    if (code != 0 && code != FlowFuncTruncatedCode)
        return code;
    Truncated = code == FlowFuncTruncatedCode;
    if (Truncated)
        code = 0;
    const TRowSet rows(reply.HasData, reply.Columns, reply.Rows);
    Empty = rows.RowCount() == 0;
    const int columns = int(reply.Columns.size());
    Grid.BeginUpdate();
    Grid.Clear();
    // A reply without columns still gets one, with an empty caption; a reply with three gets
    // exactly three.
    Grid.SetColCount(std::max(1, columns));
    Grid.SetRowCount(Grid.FixedRows() + rows.RowCount());
    for (int c = 0; c < Grid.ColCount(); ++c)
        Grid.SetCaptions(c, c < columns ? reply.Columns.at(c).toString() : QString());
    QStringList texts;
    for (int r = 0; r < rows.RowCount(); ++r) {
        texts.clear();
        for (int c = 0; c < columns; ++c)
            texts.append(rows.Str(r, c));
        Grid.SetRowCells(Grid.FixedRows() + r, texts);
    }
    Grid.FitColumns(true, true);
    Grid.EndUpdate(true);
    return code;
}
