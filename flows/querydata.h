// Query data: a small lookup store on the server for query objects of the
// receiver "Local query data". A table (the query data key on the wire) has a
// name, a description and up to twenty input and twenty output labels; its
// rows hold twenty input and twenty output values as texts.
#pragma once

#include "startobject.h"

#include "model/callrows.h"
#include "model/xkqobject.h"

#include <QString>
#include <QStringList>

class TDialogFlowList;
class TQueryDataList;
class TQueryDataTableList;

constexpr int QueryDataValueCount = 20;

class TQueryDataTable : public TXKQObject
{
public:
    explicit TQueryDataTable(TQueryDataTableList *List = nullptr);
    // The rows lose their table (the row catalogue owns them).
    ~TQueryDataTable() override;
    QString ClassName() const override { return QStringLiteral("TQueryDataTable"); }

    TQueryDataTableList *List() const { return FList; }
    QString Description() const { return GetValue(); }
    void SetDescription(const QString &Text) { SetValue(Text); }
    // The labels of direction 1 (input) or 2 (output); empty for any other.
    QStringList GetHeader(int Direction) const;
    // Sets label Position (1-20) of a direction; an empty text clears it and trims the list's end.
    void SetHeader(const QString &Text, int Position, int Direction);
    // The table's rows (not owned).
    const QList<class TQueryData *> &Rows() const { return FRows; }

    // Adds the calls of every pending row and, after them, drops the removed rows from the table;
    // without a batch one of its own runs at once as "v1/batch".
    void SaveRows(IBatchCallList *Batch);
    // Marks the rows deleted as well.
    void SetDeleted() override;

    // 1 to 50 characters after trimming: tab, line feed, carriage return, 32-127 and 161-255.
    static bool ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err);
    bool CheckGuiName(const QString &Name, QString &Err) const override;
    QString GetCategory() const override;

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchDelDone(IBatchCall &Call) override;

    // The rows leave the table and the flow list's row catalogue and are freed.
    void FreeRows();

private:
    friend class TQueryData;
    friend class TQueryDataTableList;
    friend class TQueryDataList;
    QVariantList Fields() const;

    TQueryDataTableList *FList;
    TQueryHeaders FHeaders;
    QList<TQueryData *> FRows;
};

class TQueryData : public TXKQObject
{
public:
    // A row of the table (added to its rows when one is given).
    explicit TQueryData(TQueryDataTable *Table = nullptr);
    // Leaves its table's rows.
    ~TQueryData() override;
    QString ClassName() const override { return QStringLiteral("TQueryData"); }

    TQueryDataTable *Table() const { return FTable; }
    // Value Position (1-20) of direction 1 (input) or 2 (output); empty for any other.
    QString Get(int Direction, int Position) const;
    // Marks the row changed only when the text differs.
    void Put(int Direction, int Position, const QString &Text);

    // Any length: tab, line feed, carriage return, 32-127 and 161-255 except ( ) , ; = ? [ ].
    static bool ValidValue(const QString &Value, TSyntaxErrorInfo &Err);
    bool CheckValue(const QString &Value, QString &Err) const override;
    QString GetCategory() const override;
    QString GetLogName() const override;
    QString GetLogGuiDescription() const override;

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

private:
    friend class TQueryDataTable;
    friend class TQueryDataList;
    QVariantList Values() const;
    QString *Slot(int Direction, int Position);

    TQueryDataTable *FTable = nullptr;
    QString FIn[QueryDataValueCount];
    QString FOut[QueryDataValueCount];
};

// The tables of the flow list; owns them.
class TQueryDataTableList : public TXKQObjectList
{
public:
    explicit TQueryDataTableList(TDialogFlowList *Flows = nullptr);
    ~TQueryDataTableList() override;
    TDialogFlowList *FlowList() const { return FFlows; }
    TQueryDataTable *GetItem(int Index) const { return static_cast<TQueryDataTable *>(GetRQObject(Index)); }
    TQueryDataTable *FindTable(int Id) const { return dynamic_cast<TQueryDataTable *>(GetById(Id)); }

    // Adds the read of every table; without a batch one of its own runs at once as "v1/batch" and
    // a reply without a label column raises then.
    void Load(IBatchCallList *Batch);
    void ReadTables(IBatchCall &Call);
    // After a batch with Load's read: raises the read's error (a missing label column), once.
    void RaiseReadError();

private:
    TDialogFlowList *FFlows;
    QString FReadError;
};

// The rows of every table; owns them.
class TQueryDataList : public TXKQObjectList
{
public:
    TQueryDataList();
    ~TQueryDataList() override;
    TQueryData *GetItem(int Index) const { return static_cast<TQueryData *>(GetRQObject(Index)); }

    // Adds the read of every row, linking rows to the tables of Tables (none when null); without a
    // batch one of its own runs at once as "v1/batch" (BusyCursor shown then).
    void Load(TQueryDataTableList *Tables, IBatchCallList *Batch, bool BusyCursor = false);
    void ReadRows(IBatchCall &Call, TQueryDataTableList *Tables);
};
