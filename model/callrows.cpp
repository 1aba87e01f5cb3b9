/*
 * Turns the JSON result of a batch call into cells addressed by row and column, and gives readers
 * a batch to call through. A reader adds its calls to a TCallerOrOwnBatch and runs it; the call's
 * handler then takes a TRowSet, looks up its columns once and reads the rows by index.
 */
#include "callrows.h"

#include "base/exceptions.h"
#include "connection/batchcalls.h"
#include "connection/vqconnection.h"

TRowSet::TRowSet(bool HasData, const QJsonArray &Columns, const QJsonArray &Rows)
    : FHasData(HasData), FColumns(Columns), FRows(Rows)
{
}

TRowSet TRowSet::FromCall(const IBatchCall &Call)
{
    if (const auto *rest = dynamic_cast<const TBatchCall *>(&Call))
        return TRowSet(rest->HasData(), rest->Columns(), rest->Rows());
    if (const auto *rows = dynamic_cast<const IBatchCallRows *>(&Call))
        return TRowSet(rows->HasData(), rows->Columns(), rows->Rows());
    return TRowSet();
}

bool TRowSet::HasRows() const
{
    return FHasData && !FColumns.isEmpty() && !FRows.isEmpty();
}

int TRowSet::Column(const QString &Name) const
{
    // With repeated names the last one wins: in id, name, id the look-up of id gives 2.
    for (qsizetype i = FColumns.size() - 1; i >= 0; --i) {
        if (FColumns[i].toString() == Name)
            return int(i);
    }
    return -1;
}

bool TRowSet::MapColumns(const QStringList &Names, QList<int> &Cols) const
{
    // Cols is filled even when the result is false, with -1 for each absent name.
    Cols.clear();
    for (const QString &n : Names)
        Cols << Column(n);
    return HasRows() && !Cols.contains(-1);
}

QJsonValue TRowSet::Cell(int Row, int Column) const
{
    if (Row < 0 || Row >= FRows.size() || Column < 0)
        return QJsonValue(QJsonValue::Null);
    const QJsonValue row = FRows[Row];
    // A row may be an array of cells or an object keyed by column name; a short array reads as
    // null past its end.
    if (row.isArray()) {
        const QJsonArray cells = row.toArray();
        return Column < cells.size() ? cells[Column] : QJsonValue(QJsonValue::Null);
    }
    if (row.isObject() && Column < FColumns.size())
        return row.toObject().value(FColumns[Column].toString());
    return QJsonValue(QJsonValue::Null);
}

QString TRowSet::Str(int Row, int Column) const
{
    return JSONValueToStr(Cell(Row, Column));
}

qint64 TRowSet::Int(int Row, int Column) const
{
    const QJsonValue v = Cell(Row, Column);
    // Numbers sent as text are accepted: 42 with blanks around it gives 42, while 4x gives 0.
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return JSONValueToInt(v);
}

std::unique_ptr<IBatchCallList> NewOwnBatch(const QString &Module, const QString &Function)
{
    std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
    if (!batch)
        throw ERQException(Module, Function, QStringLiteral("No server connection for batch calls!"));
    return batch;
}

// FOwn is declared before FBatch and so initialised first, which FBatch relies on.
TCallerOrOwnBatch::TCallerOrOwnBatch(IBatchCallList *Batch, const QString &Module, const QString &Function)
    : FOwn(Batch ? nullptr : NewOwnBatch(Module, Function)), FBatch(Batch ? Batch : FOwn.get())
{
}

bool TCallerOrOwnBatch::Run()
{
    if (!FOwn)
        return false;
    FOwn->Execute(bmBundle, true);
    return true;
}
