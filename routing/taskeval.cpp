/*
 * Edits the errand evaluation tables, one per routed contact source type, in which columns are
 * contact data keys and a row holds a pattern per column, an errand id and a comment. TTaskEval
 * creates a table when GetData first asks for it, and the table reads its columns and rows on
 * first use. TaskEvalPattern translates patterns between the form shown to the user and the form
 * the server stores. Edits mark rows and tables changed; TTaskEvalCST::ChangeInDB then sends
 * columns, rows and row positions in one transaction, comparing columns and positions with the
 * state last loaded or saved. Tables point to keys owned by TTaskEval, so they must go first.
 */
#include "taskeval.h"

#include "routingcall.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "model/contactsourcetype.h"
#include "model/modelsession.h"
#include "model/udata.h"

#include <QDebug>

#include <algorithm>

// ---- pattern forms ---------------------------------------------------------------------------------

namespace TaskEvalPattern {

namespace {

TRQObject *TaskEvalValueByDisplay(const TUdata *Key, const QString &Display)
{
    // A pattern names its value by display name: of two values of one name the first is taken, and the
    // log says so (the other cannot be chosen by a pattern).
    TRQObject *found = nullptr;
    if (TRQObjectList *values = Key->ValueList()) {
        for (TRQObject *v : *values) {
            if (v->GetDisplayText() != Display)
                continue;
            if (!found) {
                found = v;
                continue;
            }
            // The search goes on after the first match to report the others: three values of one
            // name give two log entries.
            const QString text = QStringLiteral("The value set of %1 has two values named \"%2\" (%3 and %4): "
                                                "the pattern takes %3")
                                     .arg(Key->DBName(), Display, found->DBName(), v->DBName());
            qWarning().noquote() << "TaskEval:" << text;
            LogDebug(QStringLiteral("TaskEval"), QStringLiteral("ToServer"), text);
        }
    }
    return found;
}

TRQObject *TaskEvalValueByKey(const TUdata *Key, const QString &ValueKey)
{
    if (TRQObjectList *values = Key->ValueList()) {
        for (TRQObject *v : *values) {
            if (v->DBName() == ValueKey)
                return v;
        }
    }
    return nullptr;
}

// Decides which form a pattern has: with a value set it names one of the values, otherwise it is
// free text. A null key and an empty value set both count as free text.
bool TaskEvalUsesValueSet(const TUdata *Key)
{
    return Key && Key->ValueList() && Key->ValueList()->Count() > 0;
}

} // namespace

// With a value set, the display name becomes "=" plus the value's key: a value "Sales" with key 12
// gives "=12", and a name not in the set gives an empty pattern. Free text gets a leading "*", so
// "abc" becomes "*abc", while an empty pattern or one starting with "=" goes out as it is.
QString ToServer(const TUdata *Key, const QString &Pattern)
{
    if (TaskEvalUsesValueSet(Key)) {
        const TRQObject *v = TaskEvalValueByDisplay(Key, Pattern);
        return v ? QStringLiteral("=") + v->DBName() : QString();
    }
    if (Pattern.isEmpty() || Pattern.startsWith(u'='))
        return Pattern;
    QString rest = Pattern;
    // One leading backslash is the user's escape and is dropped: "\=x" is sent as "*=x", that is,
    // as text that happens to start with an equals sign.
    if (rest.startsWith(u'\\'))
        rest.remove(0, 1);
    return QStringLiteral("*") + rest;
}

// The reverse of ToServer. With a value set, "=12" becomes the display name of value 12, or empty
// when the set has no such value; a pattern without "=" is shown as it came. For free text the
// leading "*" is removed.
QString FromServer(const TUdata *Key, const QString &Pattern)
{
    if (TaskEvalUsesValueSet(Key)) {
        if (!Pattern.startsWith(u'='))
            return Pattern;
        const TRQObject *v = TaskEvalValueByKey(Key, Pattern.mid(1));
        return v ? v->GetDisplayText() : QString();
    }
    if (!Pattern.startsWith(u'*'))
        return Pattern;
    QString rest = Pattern.mid(1);
    // Puts back the escape that ToServer strips. "*=x" is shown as "\=x" and returns as "*=x";
    // shown as a bare "=x" it would be sent back unchanged and lose its "*".
    if (rest.startsWith(u'*') || rest.startsWith(u'=') || rest.startsWith(u'\\'))
        rest.prepend(u'\\');
    return rest;
}

QString Escape(const QString &Text)
{
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text) {
        // The backslash is escaped along with the separator, so that a backslash from the text
        // cannot be taken for an escape: a~b becomes a\~b, and a\b becomes a\\b.
        if (c == u'~' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
}

// Empty parts keep their place, because the receiver matches parts by position: a, empty, c gives
// a~~c. A separator inside a part is escaped: a and b~c give a~b\~c.
QString Join(const QStringList &Parts)
{
    QStringList escaped;
    escaped.reserve(Parts.size());
    for (const QString &p : Parts)
        escaped << Escape(p);
    return escaped.join(u'~');
}

} // namespace TaskEvalPattern

// ---- TTaskEvalRow ----------------------------------------------------------------------------------

TTaskEvalRow::TTaskEvalRow(TTaskEvalCST *Table, int Id)
    : TRQObject(QString(), QString::number(Id), Table ? Table->OrgArea() : nullptr, QString(), Id < 0),
      FTable(Table), FRowId(Id)
{
    SetOwner(Table);
}

// Grows the row with empty patterns until Index exists: one pattern and Index 3 give four
// patterns. Returns true if it grew, which callers use to mark the row changed. Callers rule out a
// negative Index beforehand.
bool TTaskEvalRow::Pad(int Index)
{
    if (Index < FPatterns.size())
        return false;
    while (FPatterns.size() <= Index)
        FPatterns << QString();
    return true;
}

// Not a plain getter: reading beyond the stored patterns pads the row and marks it changed. Code
// that must leave the row's state alone has to check the size first, as PatternList does.
QString TTaskEvalRow::Pattern(int Index)
{
    if (Index < 0)
        return QString();
    if (Pad(Index))
        SetChanged();
    return FPatterns.at(Index);
}

void TTaskEvalRow::SetPattern(int Index, const QString &Text)
{
    if (Index < 0)
        return;
    bool changed = Pad(Index);
    if (FPatterns.at(Index) != Text) {
        FPatterns[Index] = Text;
        changed = true;
    }
    if (changed)
        SetChanged();
}

void TTaskEvalRow::MovePattern(int From, int To, int Count)
{
    // Count is the number of columns. A short row is filled up first so that its cells move like
    // those of a full one: with three columns, moving 0 to 2 turns a single pattern "a" into
    // empty, empty, "a".
    if (Count > 0)
        Pad(Count - 1);
    if (From < 0 || To < 0 || From >= FPatterns.size() || To >= FPatterns.size() || From == To)
        return;
    FPatterns.move(From, To);
    SetChanged();
}

void TTaskEvalRow::RemovePattern(int Index)
{
    // A short row may have no cell for the removed column; then there is nothing to take out and
    // the row stays unmarked.
    if (Index < 0 || Index >= FPatterns.size())
        return;
    FPatterns.removeAt(Index);
    SetChanged();
}

void TTaskEvalRow::InsertPattern(int Index)
{
    if (Index < 0)
        return;
    // Padding to Index - 1 makes the size equal to Index, so the insert is in range. One pattern
    // and Index 3: padded to three, then the new empty one goes in at 3.
    if (Index > FPatterns.size())
        Pad(Index - 1);
    FPatterns.insert(Index, QString());
    SetChanged();
}

void TTaskEvalRow::SetTaskType(const QString &ErrandId)
{
    if (FTaskType == ErrandId)
        return;
    FTaskType = ErrandId;
    SetChanged();
}

void TTaskEvalRow::SetComment(const QString &Text)
{
    if (FComment == Text)
        return;
    FComment = Text;
    SetChanged();
}

// Fills in server values without SetChanged, unlike the two setters; meant for loading, not for
// edits.
void TTaskEvalRow::SetLoaded(const QString &ErrandId, const QString &Comment)
{
    FTaskType = ErrandId;
    FComment = Comment;
}

void TTaskEvalRow::Assign(const TRQObject &Source)
{
    TRQObject::Assign(Source);
    if (const auto *row = dynamic_cast<const TTaskEvalRow *>(&Source)) {
        // FRowId is not copied, so this row goes on addressing its own rule in ChangeInDB and
        // DelInDB.
        FTable = row->FTable;
        FPatterns = row->FPatterns;
        FTaskType = row->FTaskType;
        FComment = row->FComment;
    }
}

// Copies the content under id -1, so saving the copy makes a new rule. The copy is in no list yet:
// the caller has to add it to one or free it.
TTaskEvalRow *TTaskEvalRow::CopyOf(const TTaskEvalRow &Source)
{
    auto *copy = new TTaskEvalRow(Source.FTable, -1);
    copy->FPatterns = Source.FPatterns;
    copy->FTaskType = Source.FTaskType;
    copy->FComment = Source.FComment;
    return copy;
}

bool TTaskEvalRow::HasNoTerms() const
{
    return std::all_of(FPatterns.cbegin(), FPatterns.cend(), [](const QString &p) { return p.isEmpty(); });
}

// Gives one part per table column, in column order. Cells missing from a short row are sent as
// empty and patterns beyond the last column are left out. Reads FPatterns directly, since
// Pattern() could mark the row changed in the middle of a save.
QString TTaskEvalRow::PatternList() const
{
    QStringList parts;
    const QList<TUdata *> &cols = FTable->Columns();
    for (int i = 0; i < cols.size(); ++i)
        parts << TaskEvalPattern::ToServer(cols.at(i), i < FPatterns.size() ? FPatterns.at(i) : QString());
    return TaskEvalPattern::Join(parts);
}

void TTaskEvalRow::AddToDB()
{
    TAppSrvArgs args{SafeDBName(FTable->OrgArea()), FTable->MediaName(), FTable->DirectionName(), PatternList(),
                     FTaskType, FComment, TAppSrvArg::Ref(0)};
    RoutingCall::Invoke(this, QStringLiteral("AErrandEvalAddRow"), QStringLiteral("AddToDB"), args,
                        {QStringLiteral("active_user"), QStringLiteral("orgarea_name"), QStringLiteral("media"),
                         QStringLiteral("direction"), QStringLiteral("pattern_list"), QStringLiteral("errand_id"),
                         QStringLiteral("comment")});
    // The new id arrives in the Ref argument at index 6. FRowId is needed by the later calls and
    // by PositionText, and DBName is kept equal to it.
    FRowId = args.at(6).Value.toInt();
    SetDBName(QString::number(FRowId));
}

void TTaskEvalRow::ChangeInDB()
{
    TAppSrvArgs args{FRowId, PatternList(), FTaskType, FComment};
    RoutingCall::Invoke(this, QStringLiteral("AErrandEvalChangeRow"), QStringLiteral("ChangeInDB"), args,
                        {QStringLiteral("active_user"), QStringLiteral("eval_row_id"), QStringLiteral("pattern_list"),
                         QStringLiteral("errand_id"), QStringLiteral("comment")});
}

void TTaskEvalRow::DelInDB()
{
    TAppSrvArgs args{FRowId};
    const QString text = QStringLiteral("active_user=%1, eval_row_id=%2").arg(ModelSession().ActiveUser()).arg(FRowId);
    // InvokeWithText raises a nonzero result as an exception, so result 3 arrives here too.
    // Swallowing it lets the surrounding transaction of the table go on, while other codes are
    // passed up and roll it back.
    try {
        RoutingCall::InvokeWithText(this, QStringLiteral("AErrandEvalDelRow"), QStringLiteral("DelInDB"), args, text);
    } catch (const ERQDatabaseException &e) {
        // 3: the rule is gone on the server already.
        if (e.ErrorCode() != 3)
            throw;
    }
}

// ---- TTaskEvalList ---------------------------------------------------------------------------------

TTaskEvalList::TTaskEvalList(TTaskEvalCST *Table) : FTable(Table)
{
    SetSorted(false);
    SetOwnsObjects(true);
    SetOwner(Table);
}

TTaskEvalList::~TTaskEvalList()
{
    Clear();
}

// The ids of the remaining rows in list order: rows 4, 9 (deleted) and 2 give "4~2". An unsaved
// row has id -1, so the text is fit for the server only after new rows have been added.
QString TTaskEvalList::PositionText() const
{
    QStringList ids;
    for (int i = 0; i < Count(); ++i) {
        if (!GetItem(i)->IsDeleted())
            ids << QString::number(GetItem(i)->RowId());
    }
    return ids.join(u'~');
}

// ---- TTaskEvalCST ----------------------------------------------------------------------------------

TTaskEvalCST::TTaskEvalCST(TTaskEval *Owner, const TContactSourceType &SourceType)
    : TRQObject(QString(), SourceType.DBName(), Owner ? Owner->OrgArea() : nullptr, SourceType.GuiName()),
      FEval(Owner), FMedia(SourceType.GetMediaName()), FDirection(SourceType.GetDirectionName()),
      FRows(std::make_unique<TTaskEvalList>(this))
{
    SetOwner(Owner);
}

TTaskEvalCST::~TTaskEvalCST() = default;

// Name and value alternate. The column, row and cell queries share these parameters, so they read
// the same area, media and direction.
QVariantList TTaskEvalCST::AreaArgs() const
{
    return {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
            SafeDBName(OrgArea()), QStringLiteral("media"), FMedia, QStringLiteral("direction"), FDirection};
}

const QList<TUdata *> &TTaskEvalCST::Columns()
{
    if (!FColumnsLoaded)
        LoadColumns();
    return FColumns;
}

void TTaskEvalCST::LoadColumns()
{
    IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsErrandEvalGetColumns"));
    OpenCds(ds, TCdsCaller(this), QStringLiteral("LoadColumns"), QString(), AreaArgs());
    FColumns.clear();
    for (; !ds.Eof(); ds.Next()) {
        const QString name = FieldStrDef(ds, QStringLiteral("udata_key"), QString());
        // Columns are pointers into the key list of TTaskEval. A name missing from that list has
        // no key to point to, so it is logged and skipped.
        TUdata *key = FEval->Keys() ? FEval->Keys()->FindKey(name) : nullptr;
        if (!key) {
            LogTo(MyLog(), LogEntryError, QStringLiteral("TTaskEvalCST"), QStringLiteral("LoadColumns"),
                  QStringLiteral("Unknown contact data key %1 skipped").arg(name));
            continue;
        }
        FColumns << key;
    }
    // The copy is what ChangeInDB compares with to decide whether the columns have to be sent. The
    // flag is set last, so a failed query is tried again on the next access.
    FLoadedColumns = FColumns;
    FColumnsLoaded = true;
}

void TTaskEvalCST::SetColumns(const QList<TUdata *> &Keys)
{
    // Loads the columns first, so the comparison is with the real state and a later first access
    // cannot overwrite the new list. The patterns of the rows are not touched here; InsertColumn,
    // RemoveColumn and MoveColumn change both.
    Columns();
    if (FColumns == Keys)
        return;
    FColumns = Keys;
    SetChanged();
}

void TTaskEvalCST::InsertColumn(int Index, TUdata *Key)
{
    Columns();
    // An index out of range is brought to the nearest end: with three columns, -1 becomes 0 and 9
    // becomes 3.
    Index = std::clamp(Index, 0, int(FColumns.size()));
    FColumns.insert(Index, Key);
    for (int i = 0; i < Rows()->Count(); ++i)
        FRows->GetItem(i)->InsertPattern(Index);
    SetChanged();
}

void TTaskEvalCST::RemoveColumn(int Index)
{
    Columns();
    if (Index < 0 || Index >= FColumns.size())
        return;
    FColumns.removeAt(Index);
    for (int i = 0; i < Rows()->Count(); ++i)
        FRows->GetItem(i)->RemovePattern(Index);
    SetChanged();
}

void TTaskEvalCST::MoveColumn(int From, int To)
{
    Columns();
    if (From < 0 || To < 0 || From >= FColumns.size() || To >= FColumns.size() || From == To)
        return;
    FColumns.move(From, To);
    // The column count is passed along because rows may hold fewer patterns than there are
    // columns; MovePattern fills them up before moving.
    for (int i = 0; i < Rows()->Count(); ++i)
        FRows->GetItem(i)->MovePattern(From, To, int(FColumns.size()));
    SetChanged();
}

TTaskEvalList *TTaskEvalCST::Rows()
{
    if (!FRowsLoaded)
        LoadRows();
    return FRows.get();
}

void TTaskEvalCST::LoadRows()
{
    // Reading is not an edit, so a table that was saved before the load is marked saved after it.
    // A table with unsaved changes keeps its mark, otherwise those changes would not be sent.
    const bool wasSaved = IsSaved();
    FRowsLoaded = true;
    FRows->Clear();
    IProviderDataSet &rows = ModelSession().DataSet(QStringLiteral("cdsErrandEvalGetRows"));
    OpenCds(rows, TCdsCaller(this), QStringLiteral("LoadRows"), QString(), AreaArgs());
    for (; !rows.Eof(); rows.Next()) {
        auto *row = new TTaskEvalRow(this, FieldIntDef(rows, QStringLiteral("eval_row_id"), -1));
        row->SetLoaded(FieldStrDef(rows, QStringLiteral("errand_id"), QString()),
                       FieldStrDef(rows, QStringLiteral("comment"), QString()));
        FRows->Add(row);
    }
    // Taken straight after the rows are read, as the base for ChangeInDB to detect added, deleted
    // or moved rows.
    FLoadedPositions = FRows->PositionText();
    const QList<TUdata *> &cols = Columns();
    IProviderDataSet &cells = ModelSession().DataSet(QStringLiteral("cdsErrandEvalGetCells"));
    OpenCds(cells, TCdsCaller(this), QStringLiteral("LoadCells"), QString(), AreaArgs());
    TTaskEvalRow *last = nullptr;
    for (; !cells.Eof(); cells.Next()) {
        const int id = FieldIntDef(cells, QStringLiteral("eval_row_id"), -1);
        // Consecutive cells of one rule reuse the row found last; a different id starts a new
        // search. A cell whose rule was not read is logged and skipped.
        if (!last || last->RowId() != id) {
            last = nullptr;
            for (int i = FRows->Count() - 1; i >= 0; --i) {
                if (FRows->GetItem(i)->RowId() == id) {
                    last = FRows->GetItem(i);
                    break;
                }
            }
        }
        if (!last) {
            LogTo(MyLog(), LogEntryError, QStringLiteral("TTaskEvalCST"), QStringLiteral("LoadRows"),
                  QStringLiteral("Cell of unknown rule %1 skipped").arg(id));
            continue;
        }
        // The cell's column is the number of patterns the row already has, so the query must
        // deliver a rule's cells in column order. Cells beyond the known columns get a null key
        // and are read as free text.
        const int col = int(last->Patterns().size());
        last->AppendLoadedPattern(TaskEvalPattern::FromServer(col < cols.size() ? cols.at(col) : nullptr,
                                                              FieldStrDef(cells, QStringLiteral("pattern"), QString())));
    }
    for (int i = 0; i < FRows->Count(); ++i)
        FRows->GetItem(i)->SetSaved();
    if (wasSaved)
        TRQObject::SetSaved();
}

void TTaskEvalCST::DeleteRow(TTaskEvalRow *Row)
{
    if (!Row)
        return;
    // A new row is unknown to the server and can leave the list at once. A stored one stays in the
    // list, marked, so that ChangeInDB can delete it on the server; PositionText skips it
    // meanwhile.
    if (Row->IsNew()) {
        FRows->Remove(Row);
    } else {
        Row->SetDeleted();
    }
    SetChanged();
}

void TTaskEvalCST::ChangeInDB()
{
    const QString area = SafeDBName(OrgArea());
    ModelSession().BeginTransaction();
    try {
        // Columns go before rows, because PatternList lays out each row's patterns by the current
        // columns. The call is skipped when the list equals the loaded one.
        if (FColumnsLoaded && FColumns != FLoadedColumns) {
            QStringList keys;
            for (const TUdata *k : std::as_const(FColumns))
                keys << k->DBName();
            TAppSrvArgs args{area, FMedia, FDirection, TaskEvalPattern::Join(keys)};
            RoutingCall::Invoke(this, QStringLiteral("AErrandEvalSetColumns"), QStringLiteral("SaveCols"), args,
                                {QStringLiteral("active_user"), QStringLiteral("orgarea_name"), QStringLiteral("media"),
                                 QStringLiteral("direction"), QStringLiteral("udata_list")});
        }
        if (FRowsLoaded) {
            for (int i = 0; i < FRows->Count(); ++i) {
                TTaskEvalRow *row = FRows->GetItem(i);
                if (!row->IsSaved())
                    row->SaveToDB(false);
            }
            // Computed after the rows are saved, when new rows have their ids: "4~-1" has become,
            // say, "4~12". Deleting row 9 from "4~9~2" also changes the text, so positions are
            // sent then too.
            const QString positions = FRows->PositionText();
            if (positions != FLoadedPositions) {
                TAppSrvArgs args{area, FMedia, FDirection, positions};
                RoutingCall::Invoke(this, QStringLiteral("AErrandEvalSetRowPositions"), QStringLiteral("SaveRows"),
                                    args,
                                    {QStringLiteral("active_user"), QStringLiteral("orgarea_name"),
                                     QStringLiteral("media"), QStringLiteral("direction"),
                                     QStringLiteral("row_id_list")});
            }
        }
        ModelSession().CommitTransaction();
    } catch (...) {
        ModelSession().RollbackTransaction();
        throw;
    }
    // Logged after the commit, so a save that was rolled back leaves no entry.
    ModelSession().AddAdminLog(this, OrgName(), false, GetLogName(), GetLogGuiDescription(),
                               QStringLiteral("modify"), GetCategory(), GetLogClassName());
    if (FRowsLoaded) {
        // Deleted rows leave the list and the comparison states move on only after the commit. If
        // the save fails, columns and positions still differ from the loaded state and are sent
        // again on the next try.
        FRows->RemoveDeleted(true);
        FLoadedPositions = FRows->PositionText();
    }
    FLoadedColumns = FColumns;
}

void TTaskEvalCST::SetSaved()
{
    TRQObject::SetSaved();
    // Goes through FRows rather than Rows(), so marking the table saved does not trigger a load.
    for (int i = 0; i < FRows->Count(); ++i)
        FRows->GetItem(i)->SetSaved();
}

// ---- TTaskEvalCSTList ------------------------------------------------------------------------------

TTaskEvalCSTList::TTaskEvalCSTList()
{
    SetSorted(false);
    SetOwnsObjects(true);
}

TTaskEvalCSTList::~TTaskEvalCSTList()
{
    Clear();
}

// ---- TTaskEval -------------------------------------------------------------------------------------

TTaskEval::TTaskEval(TRQObject *OrgArea)
    : TRQObject(QString(), QStringLiteral("errand"), OrgArea), FTypes(TContactTypeList::CreateRouted()),
      FTables(std::make_unique<TTaskEvalCSTList>())
{
    FKeys = TUdataList::CreateFromDB();
    FKeys->LoadValueSets(OrgArea);
}

TTaskEval::~TTaskEval()
{
    // The tables go first because their columns point to keys in FKeys.
    FTables.reset();
    TRQObjectList::FreeAll(FKeys);
}

TUdata *TTaskEval::ErrandKey() const
{
    return FKeys ? FKeys->FindKey(QStringLiteral("Errand")) : nullptr;
}

TTaskEvalCST *TTaskEval::GetData(const QString &SourceType)
{
    // The table is made on the first request and found here afterwards, so repeated calls return
    // the same one with its unsaved edits. A type that is not routed gives null.
    for (int i = 0; i < FTables->Count(); ++i) {
        if (FTables->GetItem(i)->DBName() == SourceType)
            return FTables->GetItem(i);
    }
    for (TRQObject *t : *FTypes) {
        if (t->DBName() == SourceType) {
            auto *table = new TTaskEvalCST(this, *static_cast<TContactSourceType *>(t));
            FTables->Add(table);
            return table;
        }
    }
    return nullptr;
}

void TTaskEval::SetArea(TRQObject *OrgArea)
{
    if (OrgArea == this->OrgArea())
        return;
    // Tables are bound to the area they were created for, so they are dropped and GetData makes
    // new ones. Unsaved edits are lost and pointers from GetData become invalid; call SaveAll
    // first to keep the edits.
    FTables->Clear();
    SetOrgArea(OrgArea);
    FKeys->LoadValueSets(OrgArea);
}

// Covers the tables GetData has created so far. Each table's ChangeInDB has its own transaction,
// so an exception from one stops the loop while the tables saved before it stay committed.
void TTaskEval::SaveAll()
{
    for (int i = 0; i < FTables->Count(); ++i)
        FTables->GetItem(i)->SaveToDB(true);
}
