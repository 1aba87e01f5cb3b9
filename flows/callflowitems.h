// What call flows use: the entrances, task types and contact-data keys named
// by some flow. Editors of those items ask before they let an item be deleted
// or renamed.
#pragma once

#include "model/callrows.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct TJSONHandle;

// One entry per item name; the task list keeps the entrance descriptions of each task type with it.
class TCallFlowItemList
{
public:
    virtual ~TCallFlowItemList() = default;
    TCallFlowItemList(const TCallFlowItemList &) = delete;
    TCallFlowItemList &operator=(const TCallFlowItemList &) = delete;

    int Count() const { return int(FEntries.size()); }
    QString Strings(int Index) const { return FEntries.at(size_t(Index)).Text; }
    // The names kept with an entry (task types: their entrance descriptions); null for other lists.
    const QStringList *Objects(int Index) const { return FEntries.at(size_t(Index)).Names.get(); }
    int IndexOf(const QString &Text) const;
    QStringList Texts() const;

    // Appends the entries of result rows.
    virtual void ReadRows(const TRowSet &Rows);

    // One direct call of a list's procedure with its parameter set to ItemName (empty: all); true when
    // the result code is 0.
    static bool LoadFromDB(const QString &ProcName, const QString &ParamName, const QString &ItemName,
                           TJSONHandle &Reply);

protected:
    struct TEntry
    {
        QString Text;
        std::unique_ptr<QStringList> Names;
    };
    TCallFlowItemList() = default;
    // Reads every item; raises ERQDatabaseException when the question fails.
    void Load(const QString &ProcName, const QString &ParamName);
    virtual QString Column() const = 0;
    // Whether a flow uses the item; a failed question counts as used.
    static bool IsUsed(const QString &ProcName, const QString &ParamName, const QString &ItemName);

    std::vector<TEntry> FEntries;
};

class TCallFlowEntranceNameList : public TCallFlowItemList
{
public:
    TCallFlowEntranceNameList();
    static QString ColumnName() { return QStringLiteral("entrance_desc"); }
    static QString ParamName() { return QStringLiteral("EntranceDesc"); }
    static QString ProcName() { return QStringLiteral("RQGetCallFlowEntrances_2"); }
    static bool IsUsedInFlow(const QString &ItemName) { return IsUsed(ProcName(), ParamName(), ItemName); }

protected:
    QString Column() const override { return ColumnName(); }
};

class TCallFlowTaskList : public TCallFlowItemList
{
public:
    TCallFlowTaskList();
    // Reads into an empty list without a server question (the rows of another call).
    explicit TCallFlowTaskList(const TRowSet &Rows);
    static QString ColumnName() { return QStringLiteral("errand_id"); }
    static QString ParamName() { return QStringLiteral("ErrandId"); }
    static QString ProcName() { return QStringLiteral("RQGetCallFlowErrands_3"); }
    static bool IsUsedInFlow(const QString &ItemName) { return IsUsed(ProcName(), ParamName(), ItemName); }
    // Rows group by task type only where the server orders them by errand_id.
    void ReadRows(const TRowSet &Rows) override;

protected:
    QString Column() const override { return ColumnName(); }
};

class TCallFlowUdataList : public TCallFlowItemList
{
public:
    TCallFlowUdataList();
    static QString ColumnName() { return QStringLiteral("udata_key"); }
    static QString ParamName() { return QStringLiteral("UdataKey"); }
    static QString ProcName() { return QStringLiteral("RQGetCallFlowUdata_2"); }
    static bool IsUsedInFlow(const QString &ItemName) { return IsUsed(ProcName(), ParamName(), ItemName); }

protected:
    QString Column() const override { return ColumnName(); }
};
