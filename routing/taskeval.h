// Task-type assignment: per organisation area and contact source type an
// ordered table of rules. Each rule holds one match pattern per contact-data
// key column, a task type and a comment; the first rule whose patterns all
// match a contact's data gives the contact its task type.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TContactSourceType;
class TContactTypeList;
class TTaskEval;
class TTaskEvalCST;
class TUdata;
class TUdataList;

// The pattern forms: typed (a part match, "=" for an exact value, a backslash making a leading "*", "=" or
// "\" literal; a value-set key takes a value's display name) and stored on the server ("*" before a part
// match, "=" before an exact one or a value's key).
namespace TaskEvalPattern {
QString ToServer(const TUdata *Key, const QString &Pattern);
QString FromServer(const TUdata *Key, const QString &Pattern);
// A backslash before every "~" and every backslash.
QString Escape(const QString &Text);
// Every part escaped, joined by "~".
QString Join(const QStringList &Parts);
} // namespace TaskEvalPattern

class TTaskEvalRow : public TRQObject
{
public:
    TTaskEvalRow() = default;
    // A new rule of Table (Id -1 until the server gave one) without patterns.
    explicit TTaskEvalRow(TTaskEvalCST *Table, int Id = -1);
    QString ClassName() const override { return QStringLiteral("TTaskEvalRow"); }

    int RowId() const { return FRowId; }
    TTaskEvalCST *Table() const { return FTable; }
    // Both pad the patterns with empty ones up to Index + 1 (a pad marks the rule changed).
    QString Pattern(int Index);
    void SetPattern(int Index, const QString &Text);
    const QStringList &Patterns() const { return FPatterns; }
    void AppendLoadedPattern(const QString &Text) { FPatterns << Text; }
    // Pads to Count, then moves the pattern From to To.
    void MovePattern(int From, int To, int Count);
    void RemovePattern(int Index);
    void InsertPattern(int Index);
    QString TaskType() const { return FTaskType; }
    void SetTaskType(const QString &ErrandId);
    QString Comment() const { return FComment; }
    void SetComment(const QString &Text);
    void SetLoaded(const QString &ErrandId, const QString &Comment);
    // Task type, comment and patterns of Source (the id stays).
    void Assign(const TRQObject &Source) override;
    // A new rule of the same table with Source's task type, comment and patterns.
    static TTaskEvalRow *CopyOf(const TTaskEvalRow &Source);
    // All patterns empty.
    bool HasNoTerms() const;

    // AErrandEvalAddRow (the id comes back), AErrandEvalChangeRow, AErrandEvalDelRow (3: already gone).
    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;

private:
    QString PatternList() const;
    bool Pad(int Index);

    TTaskEvalCST *FTable = nullptr;
    int FRowId = -1;
    QStringList FPatterns;
    QString FTaskType;
    QString FComment;
};

// The rules of one table in rule order; owns them.
class TTaskEvalList : public TRQObjectList
{
public:
    explicit TTaskEvalList(TTaskEvalCST *Table);
    ~TTaskEvalList() override;
    QString ClassName() const override { return QStringLiteral("TTaskEvalList"); }
    TTaskEvalRow *GetItem(int Index) const { return static_cast<TTaskEvalRow *>(GetRQObject(Index)); }
    TTaskEvalCST *Table() const { return FTable; }
    // The ids of the rules not marked deleted, in order, joined by "~".
    QString PositionText() const;

private:
    TTaskEvalCST *FTable;
};

// The table of one contact source type in the area of its TTaskEval.
class TTaskEvalCST : public TRQObject
{
public:
    TTaskEvalCST(TTaskEval *Owner, const TContactSourceType &SourceType);
    ~TTaskEvalCST() override;
    QString ClassName() const override { return QStringLiteral("TTaskEvalCST"); }
    QString GetCategory() const override { return QStringLiteral("UDataEval"); }
    QString GetLogClassName() const override { return QStringLiteral("errand"); }

    TTaskEval *Eval() const { return FEval; }
    QString MediaName() const { return FMedia; }
    QString DirectionName() const { return FDirection; }
    // Loaded on first use (AErrandEvalGetColumnsProvider).
    const QList<TUdata *> &Columns();
    void SetColumns(const QList<TUdata *> &Keys);
    void InsertColumn(int Index, TUdata *Key);
    void RemoveColumn(int Index);
    // The column and every rule's pattern move; the table is changed.
    void MoveColumn(int From, int To);
    // Loaded on first use (rules, then the columns, then the cells).
    TTaskEvalList *Rows();
    bool RowsLoaded() const { return FRowsLoaded; }
    QString LoadedPositions() const { return FLoadedPositions; }
    // Removes the rule from the table: a new one is freed, a stored one marked deleted.
    void DeleteRow(TTaskEvalRow *Row);

    // Inside one application-server transaction: the columns when they differ from the loaded ones, the
    // unsaved rules, the order when it differs; after the commit the log entry and the rules settled.
    void ChangeInDB() override;
    void SetSaved() override;

private:
    void LoadColumns();
    void LoadRows();
    QVariantList AreaArgs() const;

    TTaskEval *FEval;
    QString FMedia;
    QString FDirection;
    bool FColumnsLoaded = false;
    bool FRowsLoaded = false;
    QList<TUdata *> FColumns;
    QList<TUdata *> FLoadedColumns;
    std::unique_ptr<TTaskEvalList> FRows;
    QString FLoadedPositions;
};

class TTaskEvalCSTList : public TRQObjectList
{
public:
    TTaskEvalCSTList();
    ~TTaskEvalCSTList() override;
    QString ClassName() const override { return QStringLiteral("TTaskEvalCSTList"); }
    TTaskEvalCST *GetItem(int Index) const { return static_cast<TTaskEvalCST *>(GetRQObject(Index)); }
};

// Every table of one organisation area, with the system's keys and the area's value sets.
class TTaskEval : public TRQObject
{
public:
    explicit TTaskEval(TRQObject *OrgArea);
    ~TTaskEval() override;
    QString ClassName() const override { return QStringLiteral("TTaskEval"); }

    TUdataList *Keys() const { return FKeys; }
    // The key "Errand": its values are the task types (key = id, display name = name); null without it.
    TUdata *ErrandKey() const;
    TContactTypeList *SourceTypes() const { return FTypes.get(); }
    // The table of the contact source type (its key), made empty and saved when missing; null for a type
    // that is not routed.
    TTaskEvalCST *GetData(const QString &SourceType);
    // Another area: the tables are freed and the value sets read for it.
    void SetArea(TRQObject *OrgArea);
    // Every table saved, each settled.
    void SaveAll();

private:
    TUdataList *FKeys = nullptr;
    std::unique_ptr<TContactTypeList> FTypes;
    std::unique_ptr<TTaskEvalCSTList> FTables;
};
