/*
 * Holds tables of labelled in and out values together with their rows, reads both from the
 * database and writes changes back. A table lists its rows in FRows, but the TQueryDataList
 * catalogue owns them, so the link between the two is cut from whichever side goes first. Tables
 * have to be read before rows, since a row finds its table by key. A new table is inserted first
 * and its rows follow in BatchAddDone, once the key is known; later saves send both in one batch.
 */
#include "querydata.h"

#include "dialogflow.h"

#include "base/exceptions.h"
#include "base/textutils.h"
#include "connection/vqconnection.h"

namespace {

// Leaves out 11, 12, 14 to 31 and 128 to 160, the last of these being Latin-1's no-break space.
const TCharSet &QdTableNameChars()
{
    static const TCharSet chars({{9, 10}, {13, 13}, {32, 127}, {161, 255}});
    return chars;
}

const TCharSet &QdValueChars()
{
    static const TCharSet chars = [] {
        TCharSet set({{9, 10}, {13, 13}, {32, 127}, {161, 255}});
        for (const char c : {'(', ')', ',', ';', '=', '?', '[', ']'})
            set.Remove(c);
        return set;
    }();
    return chars;
}

// Any direction other than 1 counts as out, so callers must pass 1 or 2. The capital form goes
// into parameter names, the small one into column names.
QString QdDirectionWord(int Direction, bool Capital)
{
    if (Direction == 1)
        return Capital ? QStringLiteral("In") : QStringLiteral("in");
    return Capital ? QStringLiteral("Out") : QStringLiteral("out");
}

// "heading_in_3", "out_parameter_20" and their like.
QString QdHeadingColumn(int Direction, int Position)
{
    return QStringLiteral("heading_%1_%2").arg(QdDirectionWord(Direction, false)).arg(Position);
}

QString QdValueColumn(int Direction, int Position)
{
    return QStringLiteral("%1_parameter_%2").arg(QdDirectionWord(Direction, false)).arg(Position);
}

} // namespace

// --- TQueryDataTable ---

TQueryDataTable::TQueryDataTable(TQueryDataTableList *List)
    : TXKQObject(QString(), QStringLiteral("0")), FList(List), FHeaders(this)
{
}

// The rows can outlive the table. Clearing their pointer keeps a row's destructor from reaching
// into the FRows of a table that is gone.
TQueryDataTable::~TQueryDataTable()
{
    for (TQueryData *row : std::as_const(FRows))
        row->FTable = nullptr;
}

QStringList TQueryDataTable::GetHeader(int Direction) const
{
    QStringList *list = const_cast<TQueryHeaders &>(FHeaders).GetList(Direction);
    return list ? *list : QStringList();
}

// The label list is only as long as its last non-empty label. Setting "X" at position 3 of an
// empty list gives "", "", "X"; clearing position 3 again strips all three. Text equal to what is
// there leaves the table unmarked.
void TQueryDataTable::SetHeader(const QString &Text, int Position, int Direction)
{
    QStringList *list = FHeaders.GetList(Direction);
    if (!list || Position < 1 || Position > QueryDataValueCount)
        return;
    if (!Text.isEmpty()) {
        while (list->size() < Position)
            list->append(QString());
        if ((*list)[Position - 1] != Text) {
            (*list)[Position - 1] = Text;
            SetChanged();
        }
        return;
    }
    if (Position > list->size() || list->at(Position - 1).isEmpty())
        return;
    (*list)[Position - 1].clear();
    SetChanged();
    while (!list->isEmpty() && list->last().isEmpty())
        list->removeLast();
}

// Works in the caller's batch, or in one of its own that is executed before the method returns.
// The closing callback is queued behind the rows' calls to see their results; it captures this, so
// the table must outlive the batch.
void TQueryDataTable::SaveRows(IBatchCallList *Batch)
{
    bool allSaved = true;
    for (const TQueryData *row : std::as_const(FRows))
        allSaved = allSaved && row->IsSaved();
    if (allSaved)
        return;
    TCallerOrOwnBatch batch(Batch, ClassName(), QStringLiteral("SaveRows"));
    const QList<TQueryData *> rows = FRows;
    for (TQueryData *row : rows)
        row->BatchSaveToDB(batch.Get());
    batch->AddCall(
        QString(), {}, QString(), 0,
        [this](IBatchCall &) {
            // Rows are saved by their own calls; a failed one stays pending and is sent again.
            bool pending = false;
            // Backwards, because removeAt shifts the later rows down. A removed row is only
            // unlinked here, not deleted.
            for (int i = int(FRows.size()) - 1; i >= 0; --i) {
                TQueryData *row = FRows.at(i);
                if (row->IsRemoved()) {
                    row->FTable = nullptr;
                    FRows.removeAt(i);
                } else if (!row->IsSaved()) {
                    pending = true;
                }
            }
            // With rows still unsaved the table stays child-changed. Otherwise it is settled only
            // if it has no insert, delete or change of its own waiting.
            if (pending)
                SetChildChanged();
            else if (!IsNew() && !IsDeleted() && !IsSelfChanged())
                SetSaved();
        },
        nullptr);
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

void TQueryDataTable::SetDeleted()
{
    TXKQObject::SetDeleted();
    const QList<TQueryData *> rows = FRows;
    for (TQueryData *row : rows)
        row->SetDeleted();
}

bool TQueryDataTable::ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err)
{
    return ValidateText(Name, Err, 1, CodePageLatin1, QdTableNameChars(), true, 50);
}

bool TQueryDataTable::CheckGuiName(const QString &Name, QString &Err) const
{
    TSyntaxErrorInfo err;
    const bool ok = ValidGuiName(Name, err);
    Err = err.Msg;
    return ok;
}

QString TQueryDataTable::GetCategory() const
{
    return QStringLiteral("Query data");
}

// Both directions are sent in full, with empty text beyond the end of a trimmed label list, so a
// cleared label reaches the server. With "A" as the one in label, HeadingIn1 is "A" and HeadingIn2
// is empty.
QVariantList TQueryDataTable::Fields() const
{
    QVariantList fields = {QStringLiteral("QueryDataKeyName"), GuiName(), QStringLiteral("Description"),
                           Description()};
    for (int direction = 1; direction <= 2; ++direction) {
        const QStringList labels = GetHeader(direction);
        for (int pos = 1; pos <= QueryDataValueCount; ++pos)
            fields << QStringLiteral("Heading%1%2").arg(QdDirectionWord(direction, true)).arg(pos)
                   << (pos <= labels.size() ? labels.at(pos - 1) : QString());
    }
    return fields;
}

void TQueryDataTable::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQInsQueryDataKeys_2"), Fields(), QString(), 0, nullptr, this, {},
                   {DBParam::FaultMessage, TDBParamDef{QStringLiteral("QueryDataKeyId"), QStringLiteral("INT")}});
}

// Without a valid key the method stops before the base handling, and the rows are not sent. SetId
// has to come before SaveRows, because a row copies the table's id into its parameters when its
// call is queued.
void TQueryDataTable::BatchAddDone(IBatchCall &Call)
{
    qint64 id = 0;
    if (!Call.Succeeded() || !Call.GetOutParamInt(QStringLiteral("QueryDataKeyId"), id) || id <= 0)
        return;
    SetId(int(id));
    SaveRows(nullptr); // the rows carry the new key
    // Noted before the base handling, which may settle the table; a row still unsaved then brings
    // the child-changed mark back.
    const bool rowsPending = !IsSaved() && IsChildChanged();
    TXKQObject::BatchAddDone(Call);
    if (rowsPending) {
        for (const TQueryData *row : std::as_const(FRows)) {
            if (!row->IsSaved()) {
                SetChildChanged();
                break;
            }
        }
    }
}

// The headings go out only when the table itself changed; a change in a row alone sends just the
// rows.
void TQueryDataTable::BatchMod(IBatchCallList *Batch)
{
    if (IsSelfChanged())
        Batch->AddCall(QStringLiteral("RQUpdQueryDataKeys_2"),
                       QVariantList{QStringLiteral("QueryDataKeyId"), Id()} + Fields(), QString(), 0, nullptr, this,
                       {}, {DBParam::FaultMessage});
    SaveRows(Batch);
}

void TQueryDataTable::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelQueryDataKeys_2"), {QStringLiteral("QueryDataKeyId"), Id()}, QString(), 0,
                   nullptr, this, {140631}, {DBParam::FaultMessage});
}

void TQueryDataTable::BatchDelDone(IBatchCall &Call)
{
    if (Call.IsOk())
        FreeRows(); // the server removed them with the table
    TXKQObject::BatchDelDone(Call);
}

// A row is taken out of the catalogue before it is deleted, or the catalogue would keep a dangling
// pointer and free it a second time. The loop runs over a copy because each deletion shortens
// FRows.
void TQueryDataTable::FreeRows()
{
    TDialogFlowList *flows = FList ? FList->FlowList() : nullptr;
    TQueryDataList *catalogue = flows && flows->HasQueryData() ? &flows->GetQueryData() : nullptr;
    const QList<TQueryData *> rows = FRows;
    for (TQueryData *row : rows) {
        if (catalogue) {
            const int index = catalogue->IndexOfObject(row);
            if (index >= 0)
                catalogue->ExtractByIndex(index);
        }
        delete row; // leaves FRows
    }
}

// --- TQueryData ---

TQueryData::TQueryData(TQueryDataTable *Table) : TXKQObject(QString(), QStringLiteral("0"))
{
    // ReadRows passes null and links the row itself, so that loading neither marks the table
    // changed nor adds the row to the catalogue twice.
    if (!Table)
        return;
    FTable = Table;
    Table->FRows << this;
    SetOwner(Table);
    TDialogFlowList *flows = Table->FList ? Table->FList->FlowList() : nullptr;
    if (flows)
        flows->GetQueryData().Add(this); // the catalogue owns every row
    Table->SetChildChanged(this);
}

// Leaves the table but not the catalogue; code that deletes a row directly must extract it there
// first, as FreeRows does.
TQueryData::~TQueryData()
{
    if (FTable)
        FTable->FRows.removeAll(this);
}

// Turns a direction (1 in, 2 out) and a position counted from 1 into the array element: (2, 3)
// gives FOut[2]. Anything outside yields null, which Get reads as empty text and Put ignores.
QString *TQueryData::Slot(int Direction, int Position)
{
    if (Position < 1 || Position > QueryDataValueCount)
        return nullptr;
    if (Direction == 1)
        return &FIn[Position - 1];
    if (Direction == 2)
        return &FOut[Position - 1];
    return nullptr;
}

QString TQueryData::Get(int Direction, int Position) const
{
    const QString *slot = const_cast<TQueryData *>(this)->Slot(Direction, Position);
    return slot ? *slot : QString();
}

void TQueryData::Put(int Direction, int Position, const QString &Text)
{
    if (QString *slot = Slot(Direction, Position))
        SetStringField(Text, *slot);
}

bool TQueryData::ValidValue(const QString &Value, TSyntaxErrorInfo &Err)
{
    return ValidateText(Value, Err, 0, CodePageLatin1, QdValueChars(), false, 0);
}

bool TQueryData::CheckValue(const QString &Value, QString &Err) const
{
    TSyntaxErrorInfo err;
    const bool ok = ValidValue(Value, err);
    Err = err.Msg;
    return ok;
}

QString TQueryData::GetCategory() const
{
    return QStringLiteral("Query data");
}

QString TQueryData::GetLogName() const
{
    return QStringLiteral("%1.%2").arg(FTable ? FTable->GetLogName() : QString()).arg(Id());
}

QString TQueryData::GetLogGuiDescription() const
{
    return QStringLiteral("%1.%2").arg(FTable ? FTable->GetLogGuiDescription() : QString()).arg(Id());
}

// Gives all values under names such as InParameter1 and OutParameter1, so an update rewrites the
// whole row, not just the changed value.
QVariantList TQueryData::Values() const
{
    QVariantList values;
    for (int direction = 1; direction <= 2; ++direction) {
        for (int pos = 1; pos <= QueryDataValueCount; ++pos)
            values << QStringLiteral("%1Parameter%2").arg(QdDirectionWord(direction, true)).arg(pos)
                   << Get(direction, pos);
    }
    return values;
}

void TQueryData::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQInsQueryData_3"),
                   QVariantList{QStringLiteral("QueryDataKeyId"), GetIdOrZero(FTable)} + Values(), QString(), 0,
                   nullptr, this, {},
                   {DBParam::FaultMessage, TDBParamDef{QStringLiteral("QueryDataId"), QStringLiteral("INT")}});
}

// Without a positive id the base handling is skipped, so the row is not taken as inserted.
void TQueryData::BatchAddDone(IBatchCall &Call)
{
    qint64 id = 0;
    if (!Call.Succeeded() || !Call.GetOutParamInt(QStringLiteral("QueryDataId"), id) || id <= 0)
        return;
    SetId(int(id));
    TXKQObject::BatchAddDone(Call);
}

void TQueryData::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQUpdQueryData_3"),
                   QVariantList{QStringLiteral("QueryDataKeyId"), GetIdOrZero(FTable), QStringLiteral("QueryDataId"),
                                Id()} +
                           Values(),
                   QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
}

// The row stays in the table's FRows until the callback of SaveRows finds it removed.
void TQueryData::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("RQDelQueryData_3"), {QStringLiteral("QueryDataId"), Id()}, QString(), 0,
                   nullptr, this, {140661}, {DBParam::FaultMessage});
}

// --- TQueryDataTableList ---

TQueryDataTableList::TQueryDataTableList(TDialogFlowList *Flows) : FFlows(Flows)
{
    SetSorted(false);
}

TQueryDataTableList::~TQueryDataTableList()
{
    FreeObjects();
}

// A missing heading column is not thrown from the callback but kept in FReadError. With its own
// batch Load raises it at once; a caller who passes a batch must call RaiseReadError after running
// it.
void TQueryDataTableList::Load(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TQueryDataTableList"), QStringLiteral("Load"));
    batch->AddCall(QStringLiteral("RQGetQueryDataKeys_2"), {QStringLiteral("QueryDataKeyId"), 0}, QString(), 0,
                   [this](IBatchCall &Call) { ReadTables(Call); }, nullptr, {}, {DBParam::FaultMessage});
    if (batch.Owned()) {
        batch->Execute(bmBatch, true);
        RaiseReadError();
    }
}

// The columns are looked up before the first table is made, so an incomplete reply adds none. A
// missing heading column leaves an error text; the other failures just return.
void TQueryDataTableList::ReadTables(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!Call.Succeeded() ||
        !rows.MapColumns({QStringLiteral("query_data_key_id"), QStringLiteral("query_data_key_name"),
                          QStringLiteral("description")},
                         c))
        return;
    int labels[2][QueryDataValueCount];
    for (int direction = 1; direction <= 2; ++direction) {
        for (int pos = 1; pos <= QueryDataValueCount; ++pos) {
            const QString name = QdHeadingColumn(direction, pos);
            labels[direction - 1][pos - 1] = rows.Column(name);
            if (labels[direction - 1][pos - 1] < 0) {
                FReadError = QStringLiteral("Missing ") + name;
                return;
            }
        }
    }
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *table = new TQueryDataTable(this);
        table->SetId(int(rows.Int(r, c[0])));
        table->SetGuiName(rows.Str(r, c[1]));
        table->SetDescription(rows.Str(r, c[2]));
        for (int pos = 1; pos <= QueryDataValueCount; ++pos) {
            table->SetHeader(rows.Str(r, labels[0][pos - 1]), pos, 1);
            table->SetHeader(rows.Str(r, labels[1][pos - 1]), pos, 2);
        }
        // Has to follow the setters: SetHeader marks the table changed when it stores a label.
        table->SetSaved();
        Add(table);
    }
}

void TQueryDataTableList::RaiseReadError()
{
    if (FReadError.isEmpty())
        return;
    // Copied and cleared before the throw, so one failed read is raised once and does not spoil a
    // later Load.
    const QString error = FReadError;
    FReadError.clear();
    throw ERQDatabaseException(-1, error, QStringLiteral("TQueryDataTableList"), QStringLiteral("Load"),
                               QStringLiteral("RQGetQueryDataKeys_2"), QString());
}

// --- TQueryDataList ---

TQueryDataList::TQueryDataList()
{
    SetSorted(false);
}

TQueryDataList::~TQueryDataList()
{
    FreeObjects();
}

// Tables is looked at when the reply is read, not now: it can be filled by an earlier call of the
// same batch, but must exist until then.
void TQueryDataList::Load(TQueryDataTableList *Tables, IBatchCallList *Batch, bool BusyCursor)
{
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TQueryDataList"), QStringLiteral("Load"));
    batch->AddCall(QStringLiteral("RQGetQueryData_3"), {QStringLiteral("QueryDataKeyId"), 0}, QString(), 0,
                   [this, Tables](IBatchCall &Call) { ReadRows(Call, Tables); }, nullptr, {},
                   {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, BusyCursor);
}

void TQueryDataList::ReadRows(IBatchCall &Call, TQueryDataTableList *Tables)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!Call.Succeeded() ||
        !rows.MapColumns({QStringLiteral("query_data_id"), QStringLiteral("query_data_key_id")}, c))
        return;
    int values[2][QueryDataValueCount];
    for (int direction = 1; direction <= 2; ++direction) {
        for (int pos = 1; pos <= QueryDataValueCount; ++pos) {
            values[direction - 1][pos - 1] = rows.Column(QdValueColumn(direction, pos));
            if (values[direction - 1][pos - 1] < 0)
                return; // an incomplete reply: the list stays as it was
        }
    }
    // An old row takes itself out of its table's FRows as it is destroyed, so no table is left
    // pointing at freed rows.
    FreeObjects();
    TQueryDataTable *table = nullptr;
    int tableId = 0;
    // Needed because tableId starts at 0: without it a first key of 0 would pass as already looked
    // up. Runs of one key are searched once, so keys 5, 5, 7 take two lookups.
    bool looked = false;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const int key = int(rows.Int(r, c[1]));
        if (!looked || key != tableId) {
            table = Tables ? Tables->FindTable(key) : nullptr;
            tableId = key;
            looked = true;
        }
        auto *row = new TQueryData(nullptr);
        row->SetId(int(rows.Int(r, c[0])));
        for (int pos = 0; pos < QueryDataValueCount; ++pos) {
            row->FIn[pos] = rows.Str(r, values[0][pos]);
            row->FOut[pos] = rows.Str(r, values[1][pos]);
        }
        // A row whose key matches no table still joins the catalogue, without an owner.
        if (table) {
            row->FTable = table;
            table->FRows << row;
            row->SetOwner(table);
        }
        row->SetSaved();
        Add(row);
    }
}
