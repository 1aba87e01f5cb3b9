// Reading the result rows of a batch call. The REST road's calls carry them;
// any other IBatchCall that implements IBatchCallRows does too.
#pragma once

#include "base/batchcall.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <memory>

class IBatchCallRows
{
public:
    virtual ~IBatchCallRows() = default;
    virtual bool HasData() const = 0;
    virtual QJsonArray Columns() const = 0;
    virtual QJsonArray Rows() const = 0;
};

// The rows of one result, with column look-up by name.
class TRowSet
{
public:
    TRowSet() = default;
    TRowSet(bool HasData, const QJsonArray &Columns, const QJsonArray &Rows);
    // The rows of a call; empty when the call carries none.
    static TRowSet FromCall(const IBatchCall &Call);

    // Columns present and at least one row.
    bool HasRows() const;
    int RowCount() const { return int(FRows.size()); }
    int ColumnCount() const { return int(FColumns.size()); }
    QString ColumnName(int Column) const { return FColumns.at(Column).toString(); }
    // The index of a column (searched from the end), -1.
    int Column(const QString &Name) const;
    // Cols := the indexes of the named columns; true when there are rows and every column is present.
    bool MapColumns(const QStringList &Names, QList<int> &Cols) const;
    // A cell by column index; an absent column (-1) reads as null.
    QJsonValue Cell(int Row, int Column) const;
    QString Str(int Row, int Column) const;
    qint64 Int(int Row, int Column) const;

private:
    bool FHasData = false;
    QJsonArray FColumns;
    QJsonArray FRows;
};

// A batch for a model routine that was given none; raises when there is no server road for batches.
std::unique_ptr<IBatchCallList> NewOwnBatch(const QString &Module, const QString &Function);

// The batch a reader adds its calls to: the caller's, which the caller executes later, or one of its
// own that Run executes at once.
class TCallerOrOwnBatch
{
public:
    TCallerOrOwnBatch(IBatchCallList *Batch, const QString &Module, const QString &Function);
    IBatchCallList *operator->() const { return FBatch; }
    IBatchCallList *Get() const { return FBatch; }
    bool Owned() const { return bool(FOwn); }
    // Executes an own batch (bundle mode, raising on failure); true when it ran.
    bool Run();

private:
    std::unique_ptr<IBatchCallList> FOwn;
    IBatchCallList *FBatch;
};
