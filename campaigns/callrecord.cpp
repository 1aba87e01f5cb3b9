/*
 * Keeps callback and campaign call records as lists of keyed values, finds them by search and
 * sends their changes to the server. A record stores its values either as field objects or, to
 * save memory in long lists, as plain values beside a key layout shared with like records; the
 * accessors work on whichever form is in use. The list prepares template records first; a search
 * copies a template for a found row, loads the row into the copy and inserts it at the front.
 * Campaign records are saved through batch calls, callback records through application server
 * methods. After an add, change or close the record is read again at once or flagged so that
 * RefreshRecords reads it later.
 */
#include "callrecord.h"

#include "campaign.h"
#include "campaignimport.h"
#include "connection/appsrvroad.h"
#include "connection/callrecordmsgs.h"
#include "connection/vqconnection.h"
#include "base/batchcall.h"
#include "base/datetime.h"
#include "base/logger.h"
#include "model/callrows.h"
#include "base/exceptions.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "model/udata.h"
#include "model/valueset.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString CallRecordModule = QStringLiteral("TCallRecordList");

// The keys of a callback record in their order, with whether the record window may edit them.
struct TCallRecordKeyRow
{
    const char *Key;
    bool Editable;
};

// BuildFieldList walks this table from top to bottom, so its order becomes the field order of the
// callback template. The flag is an upper limit: AddTemplateField also requires the key to be in
// the "callback" subset, and it skips a key that the key list does not have.
const TCallRecordKeyRow CallRecordTemplateKeys[] = {
    {"recordId", false},           {"recordStatus", false},         {"Errand", true},
    {"prio", true},                {"outgoingAddress", true},       {"dateTimeStart", true},
    {"dateTimeStop", true},        {"predefTargetDomain", true},    {"predefTargetAgentName", true},
    {"Entrance", true},            {"Menuchoice", true},            {"campaignName", false},
    {"contactSourceType", false},  {"media", false},                {"infoSource", false},
    {"storeTime", false},          {"Cid", true},                   {"customerName", true},
    {"Ani", true},                 {"Dnis", true},                  {"latestFeedback", false},
    {"latestCallTime", false},     {"comment", true},               {"latestAgentName", false},
    {"outcome", false},            {"taskNumber", true},            {"customerSpecific1", true},
    {"customerSpecific2", true},   {"customerSpecific3", true},     {"customerSpecific4", true},
    {"customerSpecific5", true},   {"nrOfBusy", false},             {"nrOfCalledInAdvance", false},
    {"nrOfWrongNumber", false},    {"nrOfNumberChanged", false},    {"nrOfFaxOrModemTone", false},
    {"nrOfNoAnswer", false},       {"nrOfAnsweringMachine", false}, {"nrOfReestablishLater", false},
    {"nrOfCallRefusals", false},   {"nrOfTelephonyError", false},   {"nrOfClientTerminated", false},
    {"origOutgoingAddress", false}, {"origDateTimeStart", false},   {"origDateTimeStop", false},
    {"surveyId", false},           {"surveyServiceName", false},    {"surveyOutgoingAddress", false},
    {"surveyFilter", false},       {"surveySpecific1", false},      {"surveySpecific2", false},
    {"appointmentScheduleName", false},
};

// Column names that take a fixed capitalisation as keys.
QString CallRecordKeyOfColumn(const QString &Column)
{
    // Fields are looked up by exact case, so a column such as "ERRAND" or "errand" has to become
    // "Errand" to reach its field. Other column names pass unchanged and must already match their
    // key.
    static const QStringList fixed{QStringLiteral("Errand"), QStringLiteral("Entrance"),
                                   QStringLiteral("Menuchoice"), QStringLiteral("Cid"),
                                   QStringLiteral("Ani"), QStringLiteral("Dnis")};
    for (const QString &f : fixed) {
        if (Column.size() == f.size() && Column.compare(f, Qt::CaseInsensitive) == 0)
            return f;
    }
    return Column;
}

QString CallRecordCellText(const QVariant &Value)
{
    return Value.isNull() ? QString() : Value.toString();
}

} // namespace

const QStringList &CallRecOperationNames()
{
    static const QStringList names{QStringLiteral("Pause"), QStringLiteral("Unpause"), QStringLiteral("Delete"),
                                   QStringLiteral("Edit"), QStringLiteral("Close")};
    return names;
}

// Key and value lists are joined with '~', so a '~' inside a value has to be marked. The backslash
// is doubled as well, so that a real one can be told from a mark: the value a~b\c becomes a\~b\\c.
QString EscapeCallRecordValue(const QString &Value)
{
    QString out;
    out.reserve(Value.size());
    for (const QChar c : Value) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'~')
            out += QStringLiteral("\\~");
        else
            out += c;
    }
    return out;
}

// The positions serve as status numbers elsewhere: 0 open, 1 closed, 2 closing, 3 active, 4
// paused. Both GetMayDo methods, ChangeInDB and ChangeInServer compare against these numbers, so a
// new name may only go at the end.
const QStringList &RecordStatusNames()
{
    static const QStringList names{QStringLiteral("open"), QStringLiteral("closed"),
                                   QStringLiteral("closing"), QStringLiteral("active"),
                                   QStringLiteral("paused")};
    return names;
}

// ---- TCallRecordLayout ---------------------------------------------------------------------------------

// The keys of records read alike, in their order: saved copies of the keys (their values unused), shared by
// the records made from one template. A record that gets a key it lacks moves to the layout with that key
// added at the end; the layout keeps the ones it led to, so records that add the same keys share them too.
class TCallRecordLayout
{
public:
    std::vector<std::shared_ptr<const TUdata>> Keys;
    // Each key's first place.
    QHash<QString, int> Places;

    int IndexOf(const QString &Key) const { return Places.value(Key, -1); }
    void Append(std::shared_ptr<const TUdata> Key)
    {
        // The place is taken before the push, so the first key gets 0. The name must also be read
        // here, because the move on the next line leaves Key empty.
        Places.insert(Key->DBName(), int(Keys.size()));
        Keys.push_back(std::move(Key));
    }

    // A key added to records of this layout: the layout with it, the status its field starts from and
    // whether a value other than the key's own marks the field changed (a copy of a key of the key list).
    struct TNext
    {
        QString Key;
        std::shared_ptr<const TCallRecordLayout> Layout;
        TStatus Status;
        bool ChangedByValue = false;
    };
    // Mutable because records hold their layout as const; adding a step here leaves the keys and
    // places that other records read untouched. The steps point forward only, so the shared
    // pointers form no cycle.
    mutable std::vector<TNext> Next;
};

// ---- TCallRecord ---------------------------------------------------------------------------------------

TCallRecord::TCallRecord(TUdataList *UdataList, TRQObject *OrgArea)
    : TRQObject(QString(), QString(), OrgArea, QString(), true), FFields(std::make_unique<TRQObjectList>()),
      FUdataList(UdataList)
{
    // The fields stay in the order in which they were added. KeepFieldsApart relies on positions:
    // value i in FKept belongs to key i of the layout.
    FFields->SetSorted(false);
}

TCallRecord::~TCallRecord()
{
    FFields->FreeObjects();
}

// Hands out the field objects themselves, so the record first leaves the shared layout. It then
// stays in object form until KeepFieldsApart is called, which makes this a costly way to merely
// read a value from many records; FieldValue and the methods by index read both forms as they are.
TRQObjectList &TCallRecord::Fields()
{
    MakeFieldObjects();
    return *FFields;
}

const TRQObjectList &TCallRecord::Fields() const
{
    MakeFieldObjects();
    return *FFields;
}

// Looks at the field objects alone, by exact case, one after the other. For a record on a shared
// layout the list is empty and the answer is nullptr for every key, so a caller tests FLayout or
// calls MakeFieldObjects first.
TUdata *TCallRecord::FieldObject(const QString &Key) const
{
    for (int i = 0; i < FFields->Count(); ++i) {
        if (FFields->GetRQObject(i)->DBName() == Key)
            return static_cast<TUdata *>(FFields->GetRQObject(i));
    }
    return nullptr;
}

// A key that the layout lacks is answered without building objects. Only a key that is present
// costs the change to object form, because the caller gets a pointer it may write through.
TUdata *TCallRecord::Field(const QString &Key) const
{
    if (FLayout && FLayout->IndexOf(Key) < 0)
        return nullptr;
    MakeFieldObjects();
    return FieldObject(Key);
}

// The answer -1 means either that the key is missing or that the record is in object form. Callers
// that need to know follow it with FieldObject, as Assign does.
int TCallRecord::KeptIndex(const QString &Key) const
{
    return FLayout ? FLayout->IndexOf(Key) : -1;
}

// Reads both forms without changing them. A missing key and an empty field give the same empty
// string, so this cannot tell whether a field exists.
QString TCallRecord::FieldValue(const QString &Key) const
{
    if (FLayout) {
        const int at = FLayout->IndexOf(Key);
        return at >= 0 ? FKept[std::size_t(at)].Value : QString();
    }
    const TUdata *f = FieldObject(Key);
    return f ? f->Value() : QString();
}

int TCallRecord::FieldCount() const
{
    return FLayout ? int(FKept.size()) : FFields->Count();
}

// In the shared form this is the layout's key, whose own value and status are not those of this
// record; take the value from FieldValueAt. The reference should not be held across a call that
// may build field objects or add a field, since either can drop the layout.
const TUdata &TCallRecord::FieldKey(int Index) const
{
    if (FLayout)
        return *FLayout->Keys.at(std::size_t(Index));
    return *static_cast<const TUdata *>(FFields->GetRQObject(Index));
}

QString TCallRecord::FieldValueAt(int Index) const
{
    return FLayout ? FKept.at(std::size_t(Index)).Value : FFields->GetRQObject(Index)->Value();
}

bool TCallRecord::FieldHasValueAt(int Index) const
{
    return FLayout ? !FKept.at(std::size_t(Index)).Value.isEmpty()
                   : !FFields->GetRQObject(Index)->Value().isEmpty();
}

// The value is passed to the key explicitly, because a shared key does not hold this record's
// value. A value outside the key's value set is shown as it is stored.
QString TCallRecord::FieldValueTextAt(int Index) const
{
    const QString value = FieldValueAt(Index);
    if (const TRQObject *item = FieldKey(Index).ValueSetValueOf(value))
        return item->GuiName();
    return value;
}

// Turns the field objects into one layout of keys plus this record's values, status and edit
// flags. Assign then copies the layout pointer and the plain values in place of a whole set of
// field objects, which is what the searches use it for. A record already in this form is left
// alone.
void TCallRecord::KeepFieldsApart()
{
    if (FLayout)
        return;
    auto layout = std::make_shared<TCallRecordLayout>();
    FKept.clear();
    FKept.reserve(std::size_t(FFields->Count()));
    for (int i = 0; i < FFields->Count(); ++i) {
        const auto *f = static_cast<const TUdata *>(FFields->GetRQObject(i));
        std::shared_ptr<TUdata> key(TRQObject::CreateCopy(*f));
        key->SetSaved();
        layout->Append(std::move(key));
        FKept.push_back(TKeptField{f->Value(), f->Status(), f->Editable()});
    }
    // The objects can go only now, as the loop read values, status and flags from them. FLayout is
    // set last because it is the switch by which the other methods choose the form.
    FFields->FreeObjects();
    FLayout = std::move(layout);
}

// The way back from KeepFieldsApart, called by methods that need real field objects. It is const
// because the record reads the same before and after; only the storage changes. Pointers to the
// new objects stay good until the fields are freed or kept apart again.
void TCallRecord::MakeFieldObjects() const
{
    if (!FLayout)
        return;
    for (std::size_t i = 0; i < FKept.size(); ++i) {
        const TKeptField &kept = FKept[i];
        TUdata *f = TRQObject::CreateCopy(*FLayout->Keys[i]);
        // The value goes in before the status is set, so the field ends with exactly the kept
        // status, whatever setting the value does to it.
        f->SetValue(kept.Value);
        // A kept field is only ever new, changed or saved.
        f->SetSaved();
        if (kept.Status.testFlag(ssSelfChanged))
            f->SetChanged();
        if (kept.Status.testFlag(ssNew))
            f->SetNew();
        f->SetEditable(kept.Editable);
        FFields->Add(f);
    }
    // Dropped only after the loop, which still copies the keys from it. Emptying FKept as well
    // keeps the rule that a record has its values in one form at a time.
    FLayout.reset();
    FKept = {};
}

// Writing the value that is already there leaves the status alone, so the field does not count as
// changed: "5" over "5" gives BatchMod nothing to send, "6" over "5" does. Index must be a valid
// place in the layout.
void TCallRecord::SetKeptValue(int Index, const QString &Value)
{
    TKeptField &f = FKept[std::size_t(Index)];
    if (f.Value == Value)
        return;
    f.Value = Value;
    f.Status |= ssSelfChanged;
}

// Adds a key to a record in the shared form, with the same outcome as the object branch of
// SetFieldValue: a key of the key list is added even when empty, any other key only with a value.
// The caller has checked that FLayout is set and lacks the key. A step already known in Next is
// reused, so a thousand records adding the same key share one new layout.
void TCallRecord::AddKeptField(const QString &Key, const QString &Value)
{
    const TCallRecordLayout::TNext *next = nullptr;
    for (const TCallRecordLayout::TNext &n : FLayout->Next)
        if (n.Key == Key) {
            next = &n;
            break;
        }
    if (next) {
        // A key outside the key list is added for a value alone.
        if (!next->ChangedByValue && Value.isEmpty())
            return;
    } else {
        const TUdata *listed = FUdataList ? FUdataList->FindKey(Key) : nullptr;
        if (!listed && Value.isEmpty())
            return;
        // A key of the key list is copied with its properties; an unknown one is made with its
        // name as both key and caption and an empty value, leaving the value to the record.
        std::shared_ptr<TUdata> key(listed ? TRQObject::CreateCopy(*listed)
                                           : new TUdata(QString(), Key, Key));
        key->SetEditable(false);
        TCallRecordLayout::TNext added{Key, nullptr, key->Status(), listed != nullptr};
        auto layout = std::make_shared<TCallRecordLayout>();
        // The new layout repeats the pointers, not the keys: from 50 keys it gets 51 pointers, and
        // one key object is new. The old layout is left as it was for the records that still use
        // it.
        layout->Keys.reserve(FLayout->Keys.size() + 1);
        for (const std::shared_ptr<const TUdata> &k : FLayout->Keys)
            layout->Append(k);
        layout->Append(std::move(key));
        added.Layout = std::move(layout);
        FLayout->Next.push_back(std::move(added));
        // Taken after the push, since growing the vector may move its elements.
        next = &FLayout->Next.back();
    }
    // The field starts from the status the key had when the step was made. With a listed key whose
    // own value is empty, the value "7" ends as changed and new, while an empty value ends as new
    // without the changed mark.
    TKeptField field{Value, next->Status, false};
    if (next->ChangedByValue && Value != next->Layout->Keys.back()->Value())
        field.Status |= ssSelfChanged;
    field.Status |= ssNew;
    // This may release the old layout, and next points into it. What is needed from next must
    // therefore be read above this line.
    FLayout = next->Layout;
    FKept.push_back(std::move(field));
}

// The id is the record's name read as a number: "1234" gives 1234, while the empty name of a new
// record or a name that is no number gives 0.
int TCallRecord::GetId() const
{
    bool ok = false;
    const int id = DBName().toInt(&ok);
    return ok ? id : 0;
}

QString TCallRecord::GetStatusText() const
{
    return FieldValue(GetStatusKey());
}

// Gives -1 when the status is empty or not one of the five names; both GetMayDo methods meet this
// case.
int TCallRecord::GetStatusIndex() const
{
    return int(RecordStatusNames().indexOf(GetStatusText()));
}

// The record itself is marked changed too, since in the shared form SetFieldValue marks just the
// field. Setting the status it already has marks nothing.
void TCallRecord::SetStatusText(const QString &Status)
{
    if (GetStatusText() == Status)
        return;
    SetFieldValue(GetStatusKey(), Status);
    SetChanged();
}

// An index outside the status names, such as the -1 from GetStatusIndex, is ignored.
void TCallRecord::SetStatusIndex(int Index)
{
    if (Index >= 0 && Index < RecordStatusNames().size())
        SetStatusText(RecordStatusNames().at(Index));
}

// An active record (3) may be paused, edited or closed but not deleted; a closed one (1) may only
// be deleted. With an unknown status (-1) delete, edit and close are allowed, because these tests
// name the excluded statuses, while pause and unpause name the accepted ones.
bool TCallRecord::GetMayDo(TCallRecOperation Operation) const
{
    const int status = GetStatusIndex();
    switch (Operation) {
    case croPause:
        return status == 0 || status == 3;
    case croUnpause:
        return status == 4;
    case croDelete:
        return status != 2 && status != 3;
    case croEdit:
    case croClose:
        return status != 1 && status != 2;
    }
    return false;
}

// Does not ask GetMayDo; that is up to the caller. Pause, unpause and delete merely mark the
// record, and the save at the end does the work; edit saves what was changed before. With a batch
// the calls are queued for its owner to run, without one they are carried out at once.
void TCallRecord::ApplyOperation(TCallRecord &Record, TCallRecOperation Operation, IBatchCallList *Batch)
{
    switch (Operation) {
    case croPause:
        Record.SetStatusText(QStringLiteral("paused"));
        break;
    case croUnpause:
        Record.SetStatusText(QStringLiteral("open"));
        break;
    case croDelete:
        Record.SetDeleted();
        break;
    case croEdit:
        break;
    case croClose:
        if (Batch)
            Record.BatchClose(Batch);
        else
            Record.CloseRecInDB();
        // A close has a server call of its own, so the record must not go on to the save below.
        return;
    }
    if (Batch)
        Record.BatchSaveToDB(Batch);
    else
        Record.SaveToDB();
}

// Sets a value in either form and adds the field if it is missing. A missing key from the key list
// is added even with an empty value, so that the field exists; an unknown key needs a value.
void TCallRecord::SetFieldValue(const QString &Key, const QString &Value)
{
    if (FLayout) {
        if (const int at = FLayout->IndexOf(Key); at >= 0)
            SetKeptValue(at, Value);
        else
            AddKeptField(Key, Value);
    } else if (TUdata *f = FieldObject(Key)) {
        f->SetValue(Value);
    } else {
        TUdata *added = nullptr;
        if (const TUdata *key = FUdataList ? FUdataList->FindKey(Key) : nullptr) {
            added = TRQObject::CreateCopy(*key);
            added->SetValue(Value);
        } else if (!Value.isEmpty()) {
            added = new TUdata(Value, Key, Key);
        }
        if (added) {
            // An added field is locked until SetFieldEditable opens it. This matters for sending:
            // BatchAdd leaves locked fields out of its key and value list.
            added->SetEditable(false);
            added->SetNew();
            FFields->Add(added);
        }
    }
    // The server calls name the record by DBName, so it has to follow the id field. Loading a row
    // gives the record its name in this way too.
    if (!Key.isEmpty() && Key == GetIdKey())
        SetDBName(Value);
}

// Replaces a field of the same key, and the new one goes to the end of the order. Key must not be
// the record's own field of that name, since the old field is deleted before the copy is made. The
// returned field belongs to the record.
TUdata *TCallRecord::AddField(const TUdata &Key)
{
    MakeFieldObjects();
    if (TUdata *old = FieldObject(Key.DBName())) {
        FFields->Remove(old);
        delete old;
    }
    TUdata *copy = TRQObject::CreateCopy(Key);
    FFields->Add(copy);
    return copy;
}

// A missing key is ignored, not added, so a field has to be created by SetFieldValue or AddField
// before it can be opened or locked here.
void TCallRecord::SetFieldEditable(const QString &Key, bool Editable)
{
    if (FLayout) {
        if (const int at = FLayout->IndexOf(Key); at >= 0)
            FKept[std::size_t(at)].Editable = Editable;
    } else if (TUdata *f = FieldObject(Key)) {
        f->SetEditable(Editable);
    }
}

// Whether a field is optional is a property of the key object, and a shared key must not be
// altered for one record. Field therefore gives the record its own objects first. A missing key is
// ignored.
void TCallRecord::SetFieldRequired(const QString &Key)
{
    if (TUdata *f = Field(Key))
        f->SetOptional(false);
}

// Takes one cell of a result row in one of two layouts. Normally the column name is the key, so
// column "ERRAND" with "Sales" sets Errand. With KeyValueCells the column name is ignored and the
// cell carries both, so "prio~5" sets prio to 5.
void TCallRecord::LoadCell(int Position, const QString &Column, const QString &Text, bool KeyValueCells)
{
    if (!KeyValueCells) {
        if (!Column.isEmpty())
            SetFieldValue(CallRecordKeyOfColumn(Column), Text);
        return;
    }
    if (Text.isEmpty())
        return;
    // Only the first '~' separates, so "comment~a~b" gives the value "a~b". A cell without one is
    // a key with an empty value.
    const qsizetype sep = Text.indexOf(u'~');
    QString key = sep < 0 ? Text : Text.left(sep);
    const QString value = sep < 0 ? QString() : Text.mid(sep + 1);
    // Positions count from 0. The cells at 5 and 36 belong to these two keys whatever name the
    // cell carries: "x~Sales" at position 5 sets Errand to "Sales". An empty cell there has
    // already been skipped above.
    if (Position == 5)
        key = QStringLiteral("Errand");
    else if (Position == 36)
        key = QStringLiteral("Cid");
    SetFieldValue(key, value);
}

// The errand stays editable only while the record has no latest feedback, so this needs the whole
// row loaded. Marking as saved comes last, because loading marks the fields it fills as changed
// and they would otherwise be sent back.
void TCallRecord::EndLoad()
{
    SetFieldEditable(QStringLiteral("Errand"), FieldValue(QStringLiteral("latestFeedback")).isEmpty());
    SetSaved();
}

// Reads the data set's current row and does not move it. Fields without a column keep their
// values; a caller reading a record again has to empty them first, as UpdateFromDB does.
void TCallRecord::LoadFromDataSet(const IProviderDataSet &DataSet, bool KeyValueCells)
{
    const QStringList columns = DataSet.FieldNames();
    for (int i = 0; i < columns.size(); ++i)
        LoadCell(i, columns.at(i), CallRecordCellText(DataSet.FieldValue(columns.at(i))), KeyValueCells);
    EndLoad();
}

// With ClearFirst, values that the row does not bring end up empty instead of stale; the fields
// themselves stay. Without it, a fresh copy keeps the template's values for missing columns.
void TCallRecord::LoadFromJSON(const TRowSet &Result, int Row, bool ClearFirst, bool KeyValueCells)
{
    if (ClearFirst) {
        // One of the two loops has nothing to do, as the values are either kept or in field
        // objects.
        for (int i = 0; i < int(FKept.size()); ++i)
            SetKeptValue(i, QString());
        for (int i = 0; i < FFields->Count(); ++i)
            static_cast<TUdata *>(FFields->GetRQObject(i))->SetValue(QString());
    }
    for (int c = 0; c < Result.ColumnCount(); ++c) {
        const QString text = Result.Str(Row, c);
        LoadCell(c, Result.ColumnName(c), text, KeyValueCells);
    }
    FNeedsRefresh = false;
    EndLoad();
}

// Makes this record a new one with the template's values: same form, fields marked saved, id
// emptied and the record marked new. A record on a shared layout costs a pointer and its values
// here. An object that is no call record changes nothing.
void TCallRecord::Assign(const TRQObject &Template)
{
    const auto *t = dynamic_cast<const TCallRecord *>(&Template);
    if (!t)
        return;
    FFields->FreeObjects();
    FLayout = t->FLayout;
    FKept = t->FKept;
    for (TKeptField &f : FKept)
        f.Status = TStatus();
    for (int i = 0; i < t->FFields->Count(); ++i) {
        TUdata *copy = TRQObject::CreateCopy(*static_cast<const TUdata *>(t->FFields->GetRQObject(i)));
        copy->SetSaved();
        FFields->Add(copy);
    }
    FErased = false;
    FUdataList = t->FUdataList;
    // The id is emptied directly, not through SetFieldValue, which would add an id field when the
    // template has none and the key list knows the key. The record's name is then cleared by hand.
    if (const int at = KeptIndex(GetIdKey()); at >= 0)
        SetKeptValue(at, QString());
    else if (TUdata *id = FieldObject(GetIdKey()))
        id->SetValue(QString());
    SetDBName(QString());
    SetNew();
}

// Locks the status field as well, so after a load or save the status changes through SetStatusText
// and not by editing. The kept status flags and the field objects are both reset; one of them is
// empty.
void TCallRecord::SetSaved()
{
    TRQObject::SetSaved();
    SetFieldEditable(GetStatusKey(), false);
    for (TKeptField &f : FKept)
        f.Status = TStatus();
    FFields->SetAllSaved();
}

// ---- TCallRecordList -----------------------------------------------------------------------------------

TCallRecordList::TCallRecordList(TOrgArea *OrgArea, TUdataList *UdataList, bool LoadValueSets)
    : FOrgArea(OrgArea), FUdataList(UdataList)
{
    // The newest record first: records are inserted at the front.
    SetSorted(false);
    FFieldList.SetSorted(false);
    FFieldList.SetShowMode(smGui);
    // The value sets have to be on the keys before BuildFieldList copies the keys into the
    // template. The status set comes after the general load, since it replaces the values of that
    // one key's set.
    if (FUdataList && LoadValueSets) {
        FUdataList->LoadValueSets(FOrgArea);
        LoadStatusValueSet();
    }
    BuildFieldList();
}

TCallRecordList::~TCallRecordList()
{
    FreeObjects();
}

// Offers open and paused as the choices for outboundRecordStatus, leaving out the statuses closed,
// closing and active. The set is created when the key list has none yet; without the key or the
// sets nothing happens.
void TCallRecordList::LoadStatusValueSet()
{
    TUdata *key = FUdataList ? FUdataList->FindKey(QStringLiteral("outboundRecordStatus")) : nullptr;
    TValueSetList *sets = FUdataList ? FUdataList->ValueSets() : nullptr;
    if (!key || !sets)
        return;
    TValueSet *set = sets->FindSet(key->DBName());
    if (!set) {
        set = new TValueSet(key->DBName(), FOrgArea, key->GuiName());
        sets->Add(set);
    }
    // SetOrgArea runs this again on the same key list, so the old values are removed first and do
    // not appear twice.
    set->ClearValues();
    set->AddValue(QStringLiteral("open"), QStringLiteral("open"), true);
    set->AddValue(QStringLiteral("paused"), QStringLiteral("paused"), true);
    key->SetValueList(&set->Values());
}

// A key that the list has always goes into the template, but it is editable and shown in
// FFieldList only when it is also in the "callback" subset: {"prio", true} outside the subset
// becomes a locked field. FUdataList must not be null here.
void TCallRecordList::AddTemplateField(const QString &Key, bool Editable)
{
    TUdata *key = FUdataList->FindKey(Key);
    if (!key)
        return;
    TUdataSubset *callback = FUdataList->GetSubset(QStringLiteral("callback"));
    const bool inCallback = callback && callback->IndexOfObject(key) >= 0;
    TUdata *copy = FCallbackTemplate->AddField(*key);
    copy->SetEditable(Editable && inCallback);
    copy->SetOptional(true);
    // This is the key list's own object, not the template's copy, so the entry does not depend on
    // the template's lifetime.
    if (inCallback)
        FFieldList.Add(key);
}

// Builds the callback template afresh, in three steps that depend on each other: the keys must
// exist before they are copied into fields, and the fields must exist before they get defaults and
// are marked required. Without a key list the record still gets the default values as plain
// fields.
void TCallRecordList::BuildFieldList()
{
    FFieldList.Clear();
    FCallbackTemplate = std::make_unique<TCallbackRecord>(FUdataList, FOrgArea);
    if (FUdataList) {
        TUdataSubset *callback = FUdataList->GetSubset(QStringLiteral("callback"));
        // Records need these two keys even when the key list does not bring them. They are added
        // to the list itself, so the next build finds them and adds nothing.
        for (const QString &name : {QStringLiteral("recordId"), QStringLiteral("recordStatus")}) {
            if (FUdataList->FindKey(name))
                continue;
            auto *key = new TUdata(QString(), name, name);
            FUdataList->Add(key);
            if (callback)
                callback->AddLoaded(key);
        }
        for (const TCallRecordKeyRow &row : CallRecordTemplateKeys)
            AddTemplateField(QString::fromLatin1(row.Key), row.Editable);
    }
    // The time of day is cut off, so the default period runs from midnight to midnight seven days
    // later: built on 10 March it is 10 March 00:00 to 17 March 00:00.
    const TDateTime today = DateOf(Now());
    FCallbackTemplate->SetFieldValue(QStringLiteral("media"), QStringLiteral("call"));
    FCallbackTemplate->SetFieldValue(QStringLiteral("prio"), QStringLiteral("5"));
    FCallbackTemplate->SetFieldValue(QStringLiteral("infoSource"), QStringLiteral("admin"));
    FCallbackTemplate->SetFieldValue(QStringLiteral("dateTimeStart"), DateTimeToDBStr(today));
    FCallbackTemplate->SetFieldValue(QStringLiteral("dateTimeStop"), DateTimeToDBStr(today + 7));
    // AddTemplateField made the fields optional, so this has to come after it.
    for (const char *k : {"Errand", "outgoingAddress", "prio", "dateTimeStart", "dateTimeStop"})
        FCallbackTemplate->SetFieldRequired(QString::fromLatin1(k));
}

// The records and both templates were made for the old area, so they are dropped and pointers to
// them become invalid. The task lists in FCampErrands stay, as they are looked up by area. The new
// area must be set before the value sets are loaded for it.
void TCallRecordList::SetOrgArea(TOrgArea *Area)
{
    if (Area == FOrgArea)
        return;
    FOrgArea = Area;
    FCampTemplate.reset();
    FreeObjects();
    if (FUdataList) {
        FUdataList->LoadValueSets(FOrgArea);
        LoadStatusValueSet();
    }
    BuildFieldList();
}

// A constraint exactly as long as MaxConstraintLength is already refused; the longest accepted one
// is a character shorter. The searches call this before anything else, so a refusal leaves the
// list as it was.
void TCallRecordList::CheckConstraintLength(const QString &Constraint, const QString &Function)
{
    if (Constraint.size() >= MaxConstraintLength)
        throw ERQException(CallRecordModule, Function,
                           QStringLiteral("The resulting search string for the entered search constraint was "
                                          "too long"));
}

// Replaces the list with the rows found and returns their number. The old records are freed after
// the data set is open, so they survive if opening it throws.
int TCallRecordList::SearchFromDB(const QString &Constraint, int MaxRows)
{
    CheckConstraintLength(Constraint, QStringLiteral("SearchFromDB"));
    IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsPreviewGetSearchResult"));
    OpenCds(ds, TCdsCaller(CallRecordModule), QStringLiteral("SearchFromDB"), QString(),
            {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
             FOrgArea ? FOrgArea->DBName() : QString(), QStringLiteral("search_constraint"), Constraint,
             QStringLiteral("max_rows"), MaxRows});
    FreeObjects();
    int rows = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        TCallbackRecord *record = TRQObject::CreateCopy(*FCallbackTemplate);
        record->LoadFromDataSet(ds);
        // Inserting at the front turns the order round: rows A, B, C end up as C, B, A in the
        // list.
        Insert(0, record);
        ++rows;
    }
    return rows;
}

// ---- TCampaignRecord -----------------------------------------------------------------------------------

namespace {

const QString CampaignRecordModule = QStringLiteral("TCampaignRecord");

// Keys a campaign record sends in parameters of their own, never in its "key~value" list.
bool SentApart(const QString &Key, const QString &IdKey)
{
    static const QStringList apart{QStringLiteral("outgoingAddress"), QStringLiteral("phoneNumber1"),
                                   QStringLiteral("phoneNumber2"),    QStringLiteral("phoneNumber3"),
                                   QStringLiteral("campaignName"),    QStringLiteral("Errand"),
                                   QStringLiteral("prio")};
    return Key == IdKey || apart.contains(Key);
}

// The whole text must be a number apart from blanks around it: " 7 " gives 7, while "7a" and the
// empty string give Default.
int IntOr(const QString &Text, int Default)
{
    bool ok = false;
    const int n = Text.trimmed().toInt(&ok);
    return ok ? n : Default;
}

} // namespace

TCampaignRecord::TCampaignRecord(TCampaign *Campaign, TUdataList *UdataList, TRQObject *OrgArea)
    : TCallRecord(UdataList, OrgArea), FCampaign(Campaign)
{
    // Without a campaign the record gets just the default fields set further down.
    if (FCampaign) {
        TUdataList &keys = FCampaign->GetUdataKeys();
        for (int i = 0; i < keys.Count(); ++i) {
            const TUdata *key = keys.GetItem(i);
            const auto *campaignKey = dynamic_cast<const TCampaignUdata *>(key);
            if (campaignKey && !campaignKey->ValidForCallRec())
                continue;
            TUdata *field = nullptr;
            // A key known to the system key list is taken from there, and the campaign's key only
            // lends its value set if the system key has none. Keys known to the campaign alone are
            // copied from it.
            if (const TUdata *system = UdataList ? UdataList->FindKey(key->DBName()) : nullptr) {
                field = AddField(*system);
                if (key->HasValueSet() && !field->HasValueSet())
                    field->SetValueList(key->ValueList());
            } else {
                field = AddField(*key);
            }
            field->SetEditable(!(campaignKey && campaignKey->IsPermanentAndValid()));
            field->SetOptional(true);
            field->GetDataType();
        }
        SetFieldValue(QStringLiteral("campaignName"), FCampaign->DBName());
    }
    // Values first, edit flags second: SetFieldValue adds a missing field as locked, and
    // SetFieldEditable ignores a field that does not exist yet.
    SetFieldValue(GetStatusKey(), QStringLiteral("open"));
    SetFieldValue(QStringLiteral("prio"), QStringLiteral("5"));
    SetFieldValue(QStringLiteral("dynamicDialingAllowed"), QStringLiteral("1"));
    // Overrides the lock from the loop above, so a key such as "comment" stays editable even if
    // the campaign has it as a permanent one.
    for (const char *k : {"Errand", "prio", "dateTimeStart", "predefTargetAgentName", "comment", "Cid", "taskNumber"})
        SetFieldEditable(QString::fromLatin1(k), true);
    SetFieldEditable(GetStatusKey(), true);
    SetFieldEditable(QStringLiteral("outgoingAddress"), false);
    SetFieldEditable(QStringLiteral("dynamicDialingAllowed"), FCampaign && FCampaign->Distribution() == 4);
    for (const char *k : {"outgoingAddress", "Errand", "prio"})
        SetFieldRequired(QString::fromLatin1(k));
    SetFieldRequired(GetStatusKey());
}

// Stricter than the callback rules: each test names the accepted statuses, so an active record (3)
// or one with an unknown status (-1) allows no operation. Only a closed record may be deleted.
bool TCampaignRecord::GetMayDo(TCallRecOperation Operation) const
{
    const int status = GetStatusIndex();
    switch (Operation) {
    case croPause:
        return status == 0;
    case croUnpause:
        return status == 4;
    case croDelete:
        return status == 1;
    case croEdit:
    case croClose:
        return status == 0 || status == 4;
    }
    return false;
}

// A copy starts as open unless the source was paused: a copied closed or active record becomes
// open. Its status field is unlocked again, since the source may have been locked when it was
// loaded.
void TCampaignRecord::Assign(const TRQObject &Template)
{
    TCallRecord::Assign(Template);
    if (const auto *t = dynamic_cast<const TCampaignRecord *>(&Template))
        FCampaign = t->FCampaign;
    // Tests for the field first, because SetStatusText would otherwise add one to a copy whose
    // template has none.
    if (KeptIndex(GetStatusKey()) >= 0 || FieldObject(GetStatusKey())) {
        const QString status = GetStatusText();
        if (status != QLatin1String("open") && status != QLatin1String("paused"))
            SetStatusText(QStringLiteral("open"));
        SetFieldEditable(GetStatusKey(), true);
    }
}

QString TCampaignRecord::CampaignName() const
{
    return FCampaign ? FCampaign->DBName() : FieldValue(QStringLiteral("campaignName"));
}

int TCampaignRecord::AllowDuplicates() const
{
    return FCampaign && FCampaign->AllowDuplicatePhone() ? 1 : 0;
}

// Sends a new record as one call. Fixed parameters carry the phone numbers, errand, priority and
// status; the other filled and editable fields travel in one list. With comment "a~b" and
// taskNumber "12" the list reads comment~a\~b~taskNumber~12.
void TCampaignRecord::BatchAdd(IBatchCallList *Batch)
{
    QStringList items;
    MakeFieldObjects();
    for (int i = 0; i < FFields->Count(); ++i) {
        const auto *f = static_cast<const TUdata *>(FFields->GetRQObject(i));
        if (!f->Editable() || f->Value().isEmpty() || SentApart(f->DBName(), GetIdKey()))
            continue;
        items << f->DBName() << EscapeCallRecordValue(f->Value());
    }
    // Accepts "1" and "true" in any case, with blanks around them; every other text, the empty one
    // included, counts as not locked.
    const QString locked = FieldValue(QStringLiteral("phoneNumberLocked")).trimmed();
    const bool isLocked = locked == QLatin1String("1") || locked.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    Batch->AddCall(QStringLiteral("OutboundCampaignAddRecord"),
                   {QStringLiteral("campaign_name"), CampaignName(),
                    QStringLiteral("outboundRecordStatus"), GetStatusText(),
                    QStringLiteral("errand"), FieldValue(QStringLiteral("Errand")),
                    QStringLiteral("prio"), IntOr(FieldValue(QStringLiteral("prio")), 5),
                    QStringLiteral("phoneNumber1"), FieldValue(QStringLiteral("phoneNumber1")),
                    QStringLiteral("phoneNumber2"), FieldValue(QStringLiteral("phoneNumber2")),
                    QStringLiteral("phoneNumber3"), FieldValue(QStringLiteral("phoneNumber3")),
                    QStringLiteral("phoneNumberPointer"), IntOr(FieldValue(QStringLiteral("phoneNumberPointer")), 0),
                    QStringLiteral("phoneNumberLocked"), isLocked ? 1 : 0,
                    QStringLiteral("key_value_list"), items.join(u'~'),
                    QStringLiteral("allow_dupl_outgoingAddress"), AllowDuplicates()},
                   QString(), 0, nullptr, this, {}, {{QStringLiteral("outboundRecordId"), QStringLiteral("string")}});
}

// SetFieldValue also makes the new id the record's name, which UpdateFromDB needs to find the
// record. A missing or empty id leaves the old one. The flag makes RefreshRecords fetch what the
// server stored.
void TCampaignRecord::BatchAddDone(IBatchCall &Call)
{
    QString id;
    if (Call.GetOutParamStr(QStringLiteral("outboundRecordId"), id) && !id.isEmpty())
        SetFieldValue(GetIdKey(), id);
    TCallRecord::BatchAddDone(Call);
    FNeedsRefresh = true;
}

// Sends only the fields that are not marked saved, split over several calls when there are many.
// With MaxChangeItems + 1 changed fields there are two calls, and with none there is no call.
// Empty values are sent too, unlike in BatchAdd, since emptying a field is a change.
void TCampaignRecord::BatchMod(IBatchCallList *Batch)
{
    QStringList chunk;
    const auto send = [&] {
        Batch->AddCall(QStringLiteral("OutboundCampaignChangeRecord"),
                       {QStringLiteral("campaign_name"), CampaignName(), QStringLiteral("outbound_record_id"),
                        DBName(), QStringLiteral("key_value_list"), chunk.join(u'~'),
                        QStringLiteral("allow_dupl_outgoingAddress"), AllowDuplicates()},
                       QString(), 0, nullptr, this);
        chunk.clear();
    };
    MakeFieldObjects();
    for (int i = 0; i < FFields->Count(); ++i) {
        const auto *f = static_cast<const TUdata *>(FFields->GetRQObject(i));
        if (f->IsSaved())
            continue;
        chunk << f->DBName() << EscapeCallRecordValue(f->Value());
        // Each field puts two entries in the chunk, its key and its value, hence the factor 2.
        if (chunk.size() == 2 * MaxChangeItems)
            send();
    }
    // When the number of fields is an exact multiple of the limit, the last call has already gone
    // and no empty one follows.
    if (!chunk.isEmpty())
        send();
}

void TCampaignRecord::BatchModDone(IBatchCall &Call)
{
    TCallRecord::BatchModDone(Call);
    FNeedsRefresh = true;
}

void TCampaignRecord::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("OutboundCampaignEraseRecordAdmin"),
                   {QStringLiteral("campaign_name"), CampaignName(), QStringLiteral("outbound_record_id"), DBName()},
                   QString(), 0, nullptr, this);
}

// A refused delete leaves FErased unset, so the record does not pass for erased.
void TCampaignRecord::BatchDelDone(IBatchCall &Call)
{
    TCallRecord::BatchDelDone(Call);
    if (Call.Succeeded())
        FErased = true;
}

// The record's own bundle: the completion of its first call, then a refused call raised (the record
// stays unsaved, as SaveToDB is left by the exception).
void TCampaignRecord::AddToDB()
{
    try {
        BatchSaveToDB(nullptr);
    } catch (const ERQDatabaseException &e) {
        // The add answers with the codes of the record import: its reason is read from that table.
        const QString reason = ImportResultText(e.ErrorCode());
        // The text is replaced only for the add procedure, for a code from 1 to irLastAddResult
        // and when the table has a text for it. Other errors pass on unchanged, since the same
        // number may mean something else there.
        if (e.SPName().compare(QLatin1String("OutboundCampaignAddRecord"), Qt::CaseInsensitive) != 0 ||
            e.ErrorCode() < 1 || e.ErrorCode() > irLastAddResult || reason.isEmpty())
            throw;
        // Code, module, procedure and parameters are carried over; what changes is the text.
        throw ERQDatabaseException::CreateWithText(e.ErrorCode(), reason, e.Module(), e.ProcedureName(), e.SPName(),
                                                   e.ParamText(), this);
    }
}

// The same call as in AddToDB and DelInDB: which operation is sent follows from the record's own
// status, for example after SetDeleted.
void TCampaignRecord::ChangeInDB()
{
    BatchSaveToDB(nullptr);
}

void TCampaignRecord::DelInDB()
{
    BatchSaveToDB(nullptr);
}

// Queues the close in the caller's batch, or in one of its own when Batch is null. The completion
// refers to this record, so the record must live until the batch has run.
void TCampaignRecord::BatchClose(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, CampaignRecordModule, QStringLiteral("BatchClose"));
    batch->AddCall(QStringLiteral("OutboundCampaignCloseRecordAdmin"),
                   {QStringLiteral("campaign_name"), CampaignName(), QStringLiteral("outbound_record_id"), DBName()},
                   QString(), 0, [this](IBatchCall &) { FNeedsRefresh = true; }, this);
    if (Batch)
        FNeedsRefresh = true;
    batch.Run();
}

// The close without a batch goes through the application server and is checked here. Database
// exceptions pass as they are, other ones are wrapped with the method and its parameters, and a
// result code other than 0 is raised. The record is read again only after success.
void TCampaignRecord::CloseRecInDB()
{
    const QString method = QStringLiteral("AOutboundCampaignCloseRecordAdmin");
    const QString params = QStringLiteral("campaign_name=%1, outboundRecordId=%2").arg(CampaignName(), DBName());
    TAppSrvArgs args{CampaignName(), DBName()};
    int code = 0;
    try {
        code = ModelSession().AppServerInvokeWithoutUser(method, args);
    } catch (const ERQDatabaseException &) {
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, ClassName(), QStringLiteral("CloseRecInDB"), method,
                                                        params, this);
    }
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, ClassName(), QStringLiteral("CloseRecInDB"), method, params,
                                                 this);
    UpdateFromDB(nullptr);
}

// Finds the record by its own id with the normal campaign search, limited to one row. The
// completion empties the old values and loads the row. If no row comes back this is only logged,
// so the record keeps its values and its refresh flag.
void TCampaignRecord::UpdateFromDB(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, CampaignRecordModule, QStringLiteral("UpdateFromDB"));
    batch->AddCall(QStringLiteral("OutboundCampaignGetSearchResult"),
                   {QStringLiteral("campaign_name"), CampaignName(), QStringLiteral("record_status_constr"),
                    QStringLiteral("open~paused~active~closed"), QStringLiteral("search_constraint"),
                    GetIdKey() + QStringLiteral("=") + DBName(), QStringLiteral("logical_op"),
                    QStringLiteral("AND"), QStringLiteral("max_rows"), 1},
                   QString(), 0,
                   [this](IBatchCall &Call) {
                       const TRowSet rows = TRowSet::FromCall(Call);
                       if (Call.Succeeded() && rows.RowCount() > 0)
                           LoadFromJSON(rows, 0, true);
                       else
                           LogError(CampaignRecordModule, QStringLiteral("UpdateFromDB"),
                                    QStringLiteral("Record %1 was not read again").arg(DBName()));
                   },
                   this, {}, {{QStringLiteral("total_rows"), QStringLiteral("INT")}});
    batch.Run();
}

// ---- TCallRecordList: campaign records -----------------------------------------------------------------

TCampaignRecord *TCallRecordList::GetCampTemplate(TCampaign *Campaign)
{
    // Keeps the template of the last campaign asked for. Asking for another campaign destroys it,
    // so a caller copies what it gets and does not hold the pointer.
    if (!FCampTemplate || FCampTemplate->Campaign() != Campaign) {
        FCampTemplate = std::make_unique<TCampaignRecord>(Campaign, FUdataList, FOrgArea);
        TOrgArea *area = Campaign ? Campaign->Area() : nullptr;
        TUdata *errand = FCampTemplate->Field(QStringLiteral("Errand"));
        if (errand && area) {
            // Loading the tasks of an area needs the database, so each area's list is kept for
            // later templates. The lists sit behind unique_ptr because the errand field is given
            // their address, which must not move when the vector grows.
            auto known = std::find_if(FCampErrands.begin(), FCampErrands.end(),
                                      [area](const std::unique_ptr<TTaskList> &List) { return List->OrgArea() == area; });
            if (known == FCampErrands.end()) {
                auto errands = std::make_unique<TTaskList>();
                errands->LoadFromDB(area);
                FCampErrands.push_back(std::move(errands));
                // The push may have invalidated the iterator, so it is taken again.
                known = FCampErrands.end() - 1;
            }
            errand->SetValueList(known->get());
        }
    }
    return FCampTemplate.get();
}

// Reads the flagged records again in one bundle; with none flagged no batch is made and nothing is
// sent. The flag is cleared as each record loads its row.
void TCallRecordList::RefreshRecords()
{
    std::unique_ptr<IBatchCallList> batch;
    for (int i = 0; i < Count(); ++i) {
        TCallRecord *record = GetItem(i);
        if (!record->NeedsRefresh())
            continue;
        if (!batch)
            batch = NewOwnBatch(CallRecordModule, QStringLiteral("RefreshRecords"));
        // A campaign record only queues its search here and loads when the batch runs. A callback
        // record ignores the batch and reads itself at once.
        record->UpdateFromDB(batch.get());
    }
    if (batch) {
        batch->SetFailureRaisedByCaller(true);
        const int code = batch->Execute(bmBundle, true);
        RaiseFailedCall(*batch, code, CallRecordModule, QStringLiteral("RefreshRecords"), nullptr);
    }
}

// Goes from the last record to the first because each copy is inserted at the front: for A, B, C
// it inserts C, B, A, and the copies stand as A, B, C, before any records already in this list.
void TCallRecordList::CopyRecords(const TCallRecordList &Source)
{
    for (int i = Source.Count() - 1; i >= 0; --i) {
        const TCallRecord *record = Source.GetItem(i);
        TCallRecord *copy = nullptr;
        if (const auto *c = dynamic_cast<const TCampaignRecord *>(record))
            copy = TRQObject::CreateCopy(*c);
        else if (const auto *b = dynamic_cast<const TCallbackRecord *>(record))
            copy = TRQObject::CreateCopy(*b);
        else
            throw ERQException(CallRecordModule, QStringLiteral("CopyRecords"),
                               QStringLiteral("undefined record type: ") + record->ClassName());
        Insert(0, copy);
    }
}

namespace {

// A campaign-record search singly on the REST road: its rows and the server's total.
TRowSet CallRecordSearch(const QString &Procedure, const QString &Function, const QVariantList &Params, int &Total)
{
    TVQConnection *rest = VQConnection();
    if (!rest)
        throw ERQException(CallRecordModule, Function, QStringLiteral("No REST connection."));
    TJSONHandle reply;
    rest->CallSPRows(Procedure, Params, QString(), 0, reply, {}, {{QStringLiteral("total_rows"), QStringLiteral("INT")}});
    const QJsonValue total = reply.OutParams.value(QStringLiteral("total_rows"));
    // The total may arrive as text or as a number. QJsonValue::toInt gives 0 for text, so "250"
    // has to be converted through the string.
    Total = total.isString() ? total.toString().toInt() : total.toInt();
    return TRowSet(reply.HasData, reply.Columns, reply.Rows);
}

} // namespace

// Returns the server's total, which can be larger than the number of records put in the list,
// since MaxRows limits the rows. The old records are freed only after the search came back, so
// they survive if it throws.
int TCallRecordList::SearchCampaignRecords(TCampaign *Campaign, const QString &StatusConstraint,
                                           const QString &Constraint, const QString &LogicalOp, int MaxRows)
{
    CheckConstraintLength(Constraint, QStringLiteral("SearchCampaignRecords"));
    int total = 0;
    const TRowSet rows = CallRecordSearch(
        QStringLiteral("OutboundCampaignGetSearchResult"), QStringLiteral("SearchCampaignRecords"),
        {QStringLiteral("campaign_name"), Campaign ? Campaign->DBName() : QString(),
         QStringLiteral("record_status_constr"), StatusConstraint, QStringLiteral("search_constraint"), Constraint,
         QStringLiteral("logical_op"), LogicalOp, QStringLiteral("max_rows"), MaxRows},
        total);
    FreeObjects();
    // The records share the keys of one copy of the template.
    const std::unique_ptr<TCampaignRecord> shared(TRQObject::CreateCopy(*GetCampTemplate(Campaign)));
    // Done on a copy, so the template keeps its field objects. The records below then take the
    // layout pointer and the values instead of a full set of fields each.
    shared->KeepFieldsApart();
    for (int r = 0; r < rows.RowCount(); ++r) {
        TCampaignRecord *record = TRQObject::CreateCopy(*shared);
        // The copy is fresh, so nothing is cleared and the template's defaults remain for columns
        // that the result lacks.
        record->LoadFromJSON(rows, r, false);
        Insert(0, record);
    }
    return total;
}

// Finds records across campaigns. The rows come as "key~value" cells, so the campaign has to be
// read from the row before the right template can be chosen. The result is the server's total,
// which also counts rows skipped here.
int TCallRecordList::SearchByPhoneNumber(TCampaignList &Campaigns, const QString &StatusConstraint,
                                         const QString &Constraint, int MaxRows)
{
    CheckConstraintLength(Constraint, QStringLiteral("SearchByPhoneNumber"));
    int total = 0;
    const TRowSet rows = CallRecordSearch(
        QStringLiteral("OutboundCampaignGetSearchResultByPhoneNumber"), QStringLiteral("SearchByPhoneNumber"),
        {QStringLiteral("orgarea_name"), Campaigns.OrgArea() ? Campaigns.OrgArea()->DBName() : QString(),
         QStringLiteral("record_status_constr"), StatusConstraint, QStringLiteral("search_constraint"), Constraint,
         QStringLiteral("max_rows"), MaxRows},
        total);
    const QString prefix = QStringLiteral("campaignName~");
    // The records of each campaign share the keys of one copy of its template.
    std::vector<std::pair<TCampaign *, std::unique_ptr<TCampaignRecord>>> shared;
    for (int r = 0; r < rows.RowCount(); ++r) {
        TCampaign *campaign = nullptr;
        for (int c = 0; c < rows.ColumnCount(); ++c) {
            const QString cell = rows.Str(r, c);
            // For example, "campaignName~Spring" looks up the campaign "Spring". The first such
            // cell decides.
            if (cell.startsWith(prefix)) {
                campaign = Campaigns.FindCampaign(cell.mid(prefix.size()));
                break;
            }
        }
        // A row whose campaign is not in Campaigns has no template to be loaded into and is left
        // out.
        if (!campaign)
            continue;
        // GetCampTemplate remembers one campaign only, so rows alternating between two campaigns
        // would rebuild the template each time. Keeping a copy per campaign avoids this and lets
        // their records share one layout.
        auto known = std::find_if(shared.begin(), shared.end(),
                                  [campaign](const auto &s) { return s.first == campaign; });
        if (known == shared.end()) {
            shared.emplace_back(campaign, TRQObject::CreateCopy(*GetCampTemplate(campaign)));
            known = shared.end() - 1;
            known->second->KeepFieldsApart();
        }
        TCampaignRecord *record = TRQObject::CreateCopy(*known->second);
        record->LoadFromJSON(rows, r, false, true);
        Insert(0, record);
    }
    return total;
}

// ---- TCallbackRecord on the application server -------------------------------------------------------------

namespace {

// A database date-time "yyyymmdd hh:nn:ss" as the central server takes it, "yyyy-mm-dd hh:nn:ss";
// every other value as it is.
QString CentralServerValue(const QString &Value)
{
    // Tests the shape, not the date itself: "20240131 08:15:00" becomes "2024-01-31 08:15:00",
    // while "20240131" without a time stays as it is.
    static const QRegularExpression dbDateTime(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2}) (\\d{2}:\\d{2}:\\d{2})$"));
    const QRegularExpressionMatch m = dbDateTime.match(Value);
    if (!m.hasMatch())
        return Value;
    return QStringLiteral("%1-%2-%3 %4").arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4));
}

// Text for error reports: pairs the names with the arguments from First on and stops when either
// runs out. The add passes 22 names and 23 arguments, so the final argument, which takes the new
// id, is not listed.
QString ParamText(const QStringList &Names, const TAppSrvArgs &Args, int First = 0)
{
    QStringList parts;
    for (int i = 0; i < Names.size() && First + i < Args.size(); ++i)
        parts << Names.at(i) + QLatin1Char('=') + Args.at(First + i).Value.toString();
    return parts.join(QStringLiteral(", "));
}

// Labels the arguments by position: the four leading ones, then one for each entry of
// CallbackTailKeys in the same order. A key added there needs its name at the same place here, or
// the error texts shift.
const QStringList &CallbackArgNames()
{
    static const QStringList names{
        QStringLiteral("media"), QStringLiteral("Errand"), QStringLiteral("prio"), QStringLiteral("infoSource"),
        QStringLiteral("outgoingAddress"), QStringLiteral("dateTimeStart"), QStringLiteral("dateTimeStop"),
        QStringLiteral("predefDn"), QStringLiteral("predefAgent"), QStringLiteral("Entrance"),
        QStringLiteral("Menuchoice"), QStringLiteral("Cid"), QStringLiteral("taskNumber"),
        QStringLiteral("customerName"), QStringLiteral("Ani"), QStringLiteral("Dnis"),
        QStringLiteral("CustomerSpecific1"), QStringLiteral("CustomerSpecific2"), QStringLiteral("CustomerSpecific3"),
        QStringLiteral("CustomerSpecific4"), QStringLiteral("CustomerSpecific5"), QStringLiteral("comment")};
    return names;
}

// The fields from outgoingAddress on, as both methods take them after media, Errand, prio and infoSource.
const char *const CallbackTailKeys[] = {
    "outgoingAddress", "dateTimeStart", "dateTimeStop", "predefTargetDomain", "predefTargetAgentName", "Entrance",
    "Menuchoice", "Cid", "taskNumber", "customerName", "Ani", "Dnis", "customerSpecific1", "customerSpecific2",
    "customerSpecific3", "customerSpecific4", "customerSpecific5", "comment"};
// Where predefTargetDomain stands in the arguments of the add (after media, Errand, prio and infoSource).
constexpr int CallbackTargetDomainArg = 4 + 3;

} // namespace

// Returns the method's result code for the caller to judge. Args is not const because the method
// can write results back into it; AddToDB reads the new id this way. Database exceptions pass
// unchanged, others are wrapped with the call's details.
int TCallbackRecord::Invoke(const QString &Method, const QString &Operation, TAppSrvArgs &Args,
                            const QString &ParamText)
{
    try {
        return ModelSession().AppServerInvokeWithoutUser(Method, Args);
    } catch (const ERQDatabaseException &) {
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, ClassName(), Operation, Method, ParamText, this);
    }
}

// The arguments go by position, so their order is fixed: media, Errand, prio and infoSource, then
// the tail keys, then the place for the id. Media and infoSource are sent as constants, whatever
// the fields hold. A priority that is no number is sent as 5.
void TCallbackRecord::AddToDB()
{
    const QString method = QStringLiteral("APreviewAddCallbackRecord");
    TAppSrvArgs args{TAppSrvArg::Ref(QStringLiteral("call")), TAppSrvArg::Ref(FieldValue(QStringLiteral("Errand"))),
                     TAppSrvArg::Ref(IntOr(FieldValue(QStringLiteral("prio")), 5)),
                     TAppSrvArg::Ref(QStringLiteral("admin"))};
    for (const char *k : CallbackTailKeys)
        args << TAppSrvArg::Ref(FieldValue(QString::fromLatin1(k)));
    // The record is filed in the area it was made in unless a target area was given.
    TAppSrvArg &area = args[CallbackTargetDomainArg];
    if (area.Value.toString().isEmpty() && OrgArea())
        area.Value = OrgArea()->DBName();
    // The server method returns the new record's id in this argument. It must stay last, since it
    // is read with args.last() below.
    args << TAppSrvArg::Ref(0);
    const QString params = ParamText(CallbackArgNames(), args);
    const int code = Invoke(method, QStringLiteral("AddToDB"), args, params);
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, ClassName(), QStringLiteral("AddToDB"), method, params, this);
    const int id = args.last().Value.toInt();
    // The id must be in place before UpdateFromDB, which searches by the record's name; setting
    // the id field sets that name as well.
    SetId(id);
    SetFieldValue(GetIdKey(), QString::number(id));
    UpdateFromDB(nullptr);
}

// Tries the application server method first and falls back to a message to the central server for
// one result code. The record is read again only when the final code is 0.
void TCallbackRecord::ChangeInDB()
{
    const QString method = QStringLiteral("APreviewChangeCallbackRecord");
    // Only two statuses are sent: paused stays paused, and every other one, active included, goes
    // as open.
    const QString status = GetStatusIndex() == 4 ? QStringLiteral("paused") : QStringLiteral("open");
    TAppSrvArgs args{TAppSrvArg::Ref(IntOr(FieldValue(GetIdKey()), 0)), TAppSrvArg::Ref(status),
                     TAppSrvArg::Ref(FieldValue(QStringLiteral("media"))),
                     TAppSrvArg::Ref(FieldValue(QStringLiteral("Errand"))),
                     TAppSrvArg::Ref(IntOr(FieldValue(QStringLiteral("prio")), 5)),
                     TAppSrvArg::Ref(FieldValue(QStringLiteral("infoSource")))};
    for (const char *k : CallbackTailKeys)
        args << TAppSrvArg::Ref(FieldValue(QString::fromLatin1(k)));
    // The two leading arguments have names of their own, so the common names start at argument 2.
    const QString params = ParamText({QStringLiteral("recordID"), QStringLiteral("recordStatus")}, args) +
                           QStringLiteral(", ") + ParamText(CallbackArgNames(), args, 2);
    int code = Invoke(method, QStringLiteral("ChangeInDB"), args, params);
    // For this code the change is sent as a message instead, and the answer's code takes the place
    // of the first one; 0 then counts as success.
    if (code == 16)
        code = ChangeInServer();
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, ClassName(), QStringLiteral("ChangeInDB"), method, params, this);
    UpdateFromDB(nullptr);
}

// Sends all fields, empty ones included, with database date-times rewritten for the receiver, and
// waits for the answer. No usable answer or a "failed" one raises an exception; otherwise the
// database code goes back to ChangeInDB to be judged there.
int TCallbackRecord::ChangeInServer()
{
    // Has to happen before the values are collected, so that the message carries open instead of
    // active.
    if (GetStatusIndex() == 3)
        SetStatusText(QStringLiteral("open"));
    QList<QPair<QString, QString>> values;
    MakeFieldObjects();
    for (int i = 0; i < FFields->Count(); ++i) {
        const TRQObject *f = FFields->GetRQObject(i);
        values.append({f->DBName(), CentralServerValue(f->Value())});
    }
    std::unique_ptr<TRQMessage> reply = ModelSession().SendSync(std::make_unique<MChangeCallbRec>(values));
    const auto *answer = dynamic_cast<const MChangeCallbRecReply *>(reply.get());
    if (!answer)
        throw ERQException(ClassName(), QStringLiteral("ChangeInServer"),
                           QStringLiteral("Undefined error, please try again"), this);
    if (answer->Result() == QLatin1String("failed"))
        throw ERQException(ClassName(), QStringLiteral("ChangeInServer"),
                           QStringLiteral("The record is already routed to an agent."), this);
    return answer->DbError();
}

void TCallbackRecord::CloseRecInDB()
{
    const QString method = QStringLiteral("APreviewCloseRecordAsDeleted");
    TAppSrvArgs args{DBName()};
    const QString params = QStringLiteral("recordId=") + DBName();
    const int code = Invoke(method, QStringLiteral("CloseRecInDB"), args, params);
    // For this code the close is handed on as a message with the numeric id, and its reply is not
    // looked at; the reading below shows the resulting state. Other codes except 0 are raised.
    if (code == 3)
        ModelSession().SendSync(std::make_unique<MDelCallRecord>(GetId()));
    else if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, ClassName(), QStringLiteral("CloseRecInDB"), method, params,
                                                 this);
    UpdateFromDB(nullptr);
}

void TCallbackRecord::DelInDB()
{
    const QString method = QStringLiteral("APreviewEraseRecord");
    TAppSrvArgs args{DBName()};
    const QString params = QStringLiteral("recordId=") + DBName();
    const int code = Invoke(method, QStringLiteral("DelInDB"), args, params);
    // Code 2 also marks the record erased, yet it is still raised as an error below, so a caller
    // catching that exception can find FErased set.
    if (code == 0 || code == 2)
        FErased = true;
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, ClassName(), QStringLiteral("DelInDB"), method, params, this);
}

// Reads the record again at once, without the batch. Errors are logged and not raised, so a save
// that the server accepted is not reported as failed just because the reading afterwards went
// wrong.
void TCallbackRecord::UpdateFromDB(IBatchCallList *Batch)
{
    (void)Batch;
    bool read = false;
    try {
        IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsPreviewGetSearchResult"));
        OpenCds(ds, TCdsCaller(CallRecordModule), QStringLiteral("UpdateFromDB"), QString(),
                {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
                 OrgArea() ? OrgArea()->DBName() : QString(), QStringLiteral("search_constraint"),
                 GetIdKey() + QStringLiteral("=") + DBName(), QStringLiteral("max_rows"), 1});
        ds.First();
        // The old values are emptied only once a row is there, so a search without a result leaves
        // them alone. The field objects are made first because the clearing loop walks FFields,
        // which is empty in the shared form.
        if (!ds.Eof()) {
            MakeFieldObjects();
            for (int i = 0; i < FFields->Count(); ++i)
                static_cast<TUdata *>(FFields->GetRQObject(i))->SetValue(QString());
            LoadFromDataSet(ds);
            FNeedsRefresh = false;
            read = true;
        }
    } catch (const std::exception &e) {
        LogError(CallRecordModule, QStringLiteral("UpdateFromDB"), QString::fromUtf8(e.what()));
    }
    // The flag stays set, so a later RefreshRecords tries again.
    if (!read) {
        LogError(CallRecordModule, QStringLiteral("UpdateFromDB"),
                 QStringLiteral("Record %1 was not read again; its values are kept").arg(DBName()));
        FNeedsRefresh = true;
    }
}
