/*
 * Reads the administrator procedures and their arguments into owned objects, and tells why one of
 * them may not run. LoadFromDB queues two calls on one batch: ReadProcedures creates the
 * functions, and ReadParams attaches arguments to them by procedure id, so the procedures have to
 * be read first. FlowFuncRefusal is a separate check on a function whose argument values are
 * filled in.
 */
#include "flowfunc.h"

#include "callparam.h"
#include "connection/vqconnection.h"
#include "model/modelsession.h"

#include <memory>

TFlowFuncArg::TFlowFuncArg(int Id, const QString &Name) : TXKQObject(QString(), QString::number(Id), Name)
{
}

TFlowFuncArgList::TFlowFuncArgList()
{
    // Unsorted, because ParamList passes the values by position and the order of adding has to
    // last.
    SetSorted(false);
    SetShowMode(smDB);
    SetOwnsObjects(true);
}

TFlowFunc::TFlowFunc(int Id, const QString &Name) : TXKQObject(QString(), QString::number(Id), Name)
{
}

TFlowFuncList::TFlowFuncList()
{
    SetOwnsObjects(true);
}

TFlowFuncList *TFlowFuncList::CreateFromDB()
{
    // The unique_ptr frees the list if the load throws; release then hands ownership to the
    // caller.
    auto list = std::make_unique<TFlowFuncList>();
    list->LoadFromDB();
    return list.release();
}

void TFlowFuncList::LoadFromDB()
{
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("LoadFromDB"));
    batch->AddCall(QStringLiteral("RQGetAdminProcedures_2"),
                   {QStringLiteral("ProcId"), 0, QStringLiteral("IncludeProtected"),
                    ModelSession().HasElevatedAccess() ? 1 : 0},
                   QString(), 0, [this](IBatchCall &Call) { ReadProcedures(Call); }, nullptr, {},
                   {DBParam::FaultMessage});
    batch->AddCall(QStringLiteral("RQGetAdminProcedureParams_2"), {QStringLiteral("ProcId"), 0}, QString(), 0,
                   [this](IBatchCall &Call) { ReadParams(Call); }, nullptr, {}, {DBParam::FaultMessage});
    batch->Execute(bmBatch, true);
}

void TFlowFuncList::ReadProcedures(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!Call.Succeeded() ||
        !rows.MapColumns({QStringLiteral("proc_id"), QStringLiteral("proc_name"),
                          QStringLiteral("proc_description"), QStringLiteral("proc_protected")},
                         c))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const int id = int(rows.Int(r, c[0]));
        auto *f = new TFlowFunc(id, rows.Str(r, c[1]));
        f->SetId(id);
        f->SetDescription(rows.Str(r, c[2]));
        f->SetProtected(JSONValueToBool(rows.Cell(r, c[3])));
        f->SetSaved();
        Add(f);
    }
}

void TFlowFuncList::ReadParams(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!Call.Succeeded() ||
        !rows.MapColumns({QStringLiteral("proc_id"), QStringLiteral("param_id"), QStringLiteral("param_name"),
                          QStringLiteral("param_description"), QStringLiteral("param_type")},
                         c))
        return;
    TFlowFunc *func = nullptr;
    int previous = 0;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const int procId = int(rows.Int(r, c[0]));
        // The lookup is repeated only when the procedure id changes: rows with ids 5, 5, 8 need
        // two lookups if both are found. Ungrouped rows still work, at the price of more lookups.
        if (!func || procId != previous) {
            func = GetById(procId);
            previous = procId;
        }
        // Parameters of a procedure that the first call did not deliver are skipped.
        if (!func)
            continue;
        const int id = int(rows.Int(r, c[1]));
        auto *arg = new TFlowFuncArg(id, rows.Str(r, c[2]));
        arg->SetId(id);
        arg->SetDescription(rows.Str(r, c[3]));
        arg->SetDataType(CallParamDataTypeOf(rows.Str(r, c[4])));
        func->Args().Add(arg);
    }
}

QString FlowFuncRefusal(const TFlowFunc &Func)
{
    // Asks for the session's present access, so a protected procedure loaded earlier is refused if
    // that access has since gone.
    if (Func.Protected() && !ModelSession().HasElevatedAccess())
        return QStringLiteral("The procedure %1 may be run only with elevated access.").arg(Func.GuiName());
    for (int i = 0; i < Func.Args().Count(); ++i) {
        const TFlowFuncArg *arg = Func.Args().GetItem(i);
        // The values "a~b" and "c" would be joined to "a~b~c", which reads as three arguments
        // instead of two.
        if (arg->Value().contains(QLatin1Char('~')))
            return QStringLiteral("The value of %1 must not contain \"~\".").arg(arg->GuiName());
    }
    return QString();
}
