/*
 * Asks the server which items call flows use, either as a whole list or for a single item. The
 * list constructors that ask the server go through Load, which runs the procedure and hands the
 * rows to the virtual ReadRows. Failure is treated differently by purpose: Load throws, while
 * IsUsed answers true.
 */
#include "callflowitems.h"

#include "base/errortexts.h"
#include "base/exceptions.h"
#include "base/textutils.h"
#include "connection/vqconnection.h"
#include "model/modelsession.h"

// The match is exact and case-sensitive; the first of several equal entries wins.
int TCallFlowItemList::IndexOf(const QString &Text) const
{
    for (size_t i = 0; i < FEntries.size(); ++i) {
        if (FEntries[i].Text == Text)
            return int(i);
    }
    return -1;
}

QStringList TCallFlowItemList::Texts() const
{
    QStringList texts;
    for (const TEntry &e : FEntries)
        texts << e.Text;
    return texts;
}

void TCallFlowItemList::ReadRows(const TRowSet &Rows)
{
    const int col = Rows.Column(Column());
    // Without the column the list gains no entries, and no error is raised.
    if (col < 0)
        return;
    for (int r = 0; r < Rows.RowCount(); ++r)
        FEntries.push_back({Rows.Str(r, col), nullptr});
}

bool TCallFlowItemList::LoadFromDB(const QString &ProcName, const QString &ParamName, const QString &ItemName,
                                   TJSONHandle &Reply)
{
    return ModelSession().CallSPOut(ProcName, {ParamName, ItemName}, {DBParam::FaultMessage}, Reply) == 0;
}

void TCallFlowItemList::Load(const QString &ProcName, const QString &ParamName)
{
    TJSONHandle reply;
    int code = 0;
    const QVariantList in = {ParamName, QString()};
    try {
        code = ModelSession().CallSPOut(ProcName, in, {DBParam::FaultMessage}, reply);
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, QStringLiteral("TCallFlowItemList"),
                                                        QStringLiteral("Create"), ProcName, ArgsToText(in));
    }
    if (code != 0) {
        // The server's own fault text is preferred, with a text made from the code when there is
        // none.
        QString message = TVQConnection::GetFaultMessage(reply);
        if (message.isEmpty())
            message = ErrorCodeText(ProcName, code);
        throw ERQDatabaseException::CreateWithText(code, message, QStringLiteral("TCallFlowItemList"),
                                                   QStringLiteral("Create"), ProcName, ArgsToText(in));
    }
    ReadRows(TRowSet(reply.HasData, reply.Columns, reply.Rows));
}

bool TCallFlowItemList::IsUsed(const QString &ProcName, const QString &ParamName, const QString &ItemName)
{
    try {
        TJSONHandle reply;
        // A nonzero code counts as used; false needs a successful reply without rows.
        if (!LoadFromDB(ProcName, ParamName, ItemName, reply))
            return true;
        return !reply.Rows.isEmpty();
    } catch (const std::exception &) {
        return true; // no item a flow may use is given up because the question failed
    }
}

TCallFlowEntranceNameList::TCallFlowEntranceNameList()
{
    // Load reaches the virtual Column and ReadRows, so it is called from this constructor's body;
    // in the base constructor the overrides would not be in effect yet.
    Load(ProcName(), ParamName());
}

TCallFlowTaskList::TCallFlowTaskList()
{
    Load(ProcName(), ParamName());
}

TCallFlowTaskList::TCallFlowTaskList(const TRowSet &Rows)
{
    ReadRows(Rows);
}

void TCallFlowTaskList::ReadRows(const TRowSet &Rows)
{
    const int id = Rows.Column(ColumnName());
    const int entrance = Rows.Column(QStringLiteral("entrance_desc"));
    if (id < 0 || entrance < 0)
        return;
    for (int r = 0; r < Rows.RowCount(); ++r) {
        const QString text = Rows.Str(r, id);
        // Compares with the last entry alone: rows (A, x), (A, y), (B, z) give A with x and y,
        // then B with z, but A, B, A would give three entries. Names is never null here, because
        // this override creates each entry with a list.
        if (!FEntries.empty() && FEntries.back().Text == text) {
            FEntries.back().Names->append(Rows.Str(r, entrance));
            continue;
        }
        FEntries.push_back({text, std::make_unique<QStringList>(QStringList{Rows.Str(r, entrance)})});
    }
}

TCallFlowUdataList::TCallFlowUdataList()
{
    Load(ProcName(), ParamName());
}
