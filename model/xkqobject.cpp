/*
 * Gives objects an integer identifier that mirrors their key name, checks their texts, saves them
 * by batch and finds or orders them by identifier in lists. SaveToDB queues the object's calls and
 * executes them; the Batch...Done completions then log each accepted change and let the base class
 * finish it. A key name that is not an integer yields identifier 0, a rule that the list
 * comparisons share.
 */
#include "xkqobject.h"

#include "base/exceptions.h"
#include "modelsession.h"

#include <memory>

namespace {

// Text that is no decimal int gives 0: "12" gives 12, but "12a" and the too large "3000000000"
// both give 0. A result of 0 therefore does not prove that the text was "0".
int ReadId(const QString &Text)
{
    bool ok = false;
    const int id = Text.toInt(&ok, 10);
    return ok ? id : 0;
}

const TCharSet &GuiChars()
{
    // Permits tab, line feed, carriage return, 32 to 127 and 161 to 255. The gap from 128 to 160
    // also shuts out the no-break space (160).
    static const TCharSet chars({{9, 10}, {13, 13}, {32, 127}, {161, 255}});
    return chars;
}

} // namespace

TXKQObject::TXKQObject(const QString &Value, const QString &IdText, const QString &GuiName)
    : TRQObject(Value, IdText, nullptr, GuiName, true), FId(ReadId(IdText))
{
}

TXKQObject *TXKQObject::CreateById(const QString &Value, int Id, const QString &GuiName)
{
    auto *o = new TXKQObject(Value, QString::number(Id), GuiName);
    o->FId = Id;
    return o;
}

void TXKQObject::SetId(int Id)
{
    if (Id != FId) {
        FId = Id;
        SetChanged();
    }
    // The key name follows without a second change mark.
    const TStatus before = Status();
    // The base method is used because the identifier is already set. The status is taken after
    // SetChanged and put back afterwards, so a real change stays marked while a mere respelling
    // does not: SetId(7) on key "007" makes it "7" and leaves the status alone.
    TRQObject::SetDBName(QString::number(Id));
    SetState(before);
}

// Keeps the identifier in step with the key name; the key itself is stored as given, even when it
// reads as 0.
void TXKQObject::SetDBName(const QString &Value)
{
    TRQObject::SetDBName(Value);
    FId = ReadId(Value);
}

QString TXKQObject::GetLogClassName() const
{
    return QStringLiteral("dialogueFlow");
}

void TXKQObject::SaveToDB(bool)
{
    std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
    if (!batch)
        throw ERQException(ClassName(), QStringLiteral("SaveToDB"),
                           DBName() + QStringLiteral(": No server connection for batch calls!"), this);
    BatchSaveToDB(batch.get());
    // Must precede Execute: it leaves reporting a failure to RaiseFailedCall below, which names
    // this class and object.
    batch->SetFailureRaisedByCaller(true);
    const int code = batch->Execute(bmBatch, true);
    RaiseFailedCall(*batch, code, ClassName(), QStringLiteral("SaveToDB"), this);
}

// A refused call is neither logged nor passed to the base class, so the object is not settled as
// if it were stored. The two completions below follow the same rule.
void TXKQObject::BatchAddDone(IBatchCall &Call)
{
    if (!Call.Succeeded())
        return;
    if (LogsChanges())
        AddAdminLog(QStringLiteral("new"));
    TRQObject::BatchAddDone(Call);
}

void TXKQObject::BatchModDone(IBatchCall &Call)
{
    if (!Call.Succeeded())
        return;
    if (LogsChanges())
        AddAdminLog(QStringLiteral("modify"));
    TRQObject::BatchModDone(Call);
}

void TXKQObject::BatchDelDone(IBatchCall &Call)
{
    if (!Call.Succeeded())
        return;
    if (LogsChanges())
        AddAdminLog(QStringLiteral("delete"));
    TRQObject::BatchDelDone(Call);
}

void TXKQObject::AddAdminLog(const QString &Operation, const QString &GuiDescription, const QString &Name,
                             const QString &ClassName, const QString &Category)
{
    QString operation = Operation;
    // Without a given operation the state decides, and the order counts: new comes first, then
    // deleted, then changed. The completions pass theirs explicitly and so do not depend on the
    // state.
    if (operation.isEmpty()) {
        if (IsNew())
            operation = QStringLiteral("new");
        else if (IsDeleted())
            operation = QStringLiteral("delete");
        else if (IsSelfChanged())
            operation = QStringLiteral("modify");
        else
            return;
    }
    ModelSession().AddAdminLog(this, OrgName(), RequiresTicket(), Name.isEmpty() ? GetLogName() : Name,
                               GuiDescription.isEmpty() ? GetLogGuiDescription() : GuiDescription, operation,
                               Category.isEmpty() ? GetCategory() : Category,
                               ClassName.isEmpty() ? GetLogClassName() : ClassName);
}

bool TXKQObject::ValidDBName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidDBName(Name, err);
}

bool TXKQObject::ValidDBName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidDBName(Name, err);
    Err = err.Msg;
    return ok;
}

bool TXKQObject::ValidDBName(const QString &Name, TSyntaxErrorInfo &Err)
{
    return CheckIdentifier(Name, Err, 16);
}

// The minimum length of 0 lets an empty identifier pass, so callers that need one must check for
// that themselves.
bool TXKQObject::CheckIdentifier(const QString &Name, TSyntaxErrorInfo &Err, int MaxLen)
{
    return ValidateText(Name, Err, 0, CodePageLatin1, KeyNameChars(), true, MaxLen);
}

bool TXKQObject::ValidGuiName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidGuiName(Name, err);
}

bool TXKQObject::ValidGuiName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidGuiName(Name, err);
    Err = err.Msg;
    return ok;
}

bool TXKQObject::ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err)
{
    // Spaces are checked only once length and characters are in order, so Err describes the first
    // rule broken.
    if (!ValidateText(Name, Err, 1, CodePageLatin1, GuiChars(), true, 0))
        return false;
    return CheckSpaces(Name, Err);
}

bool TXKQObject::ValidValue(const QString &Value)
{
    TSyntaxErrorInfo err;
    return ValidValue(Value, err);
}

bool TXKQObject::ValidValue(const QString &Value, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidValue(Value, err);
    Err = err.Msg;
    return ok;
}

// Uses the same characters as a display name, but a value may be empty and its spaces are not
// checked by CheckSpaces.
bool TXKQObject::ValidValue(const QString &Value, TSyntaxErrorInfo &Err)
{
    return ValidateText(Value, Err, 0, CodePageLatin1, GuiChars(), false, 0);
}

QString TXKQObject::DBNameChars()
{
    return QStringLiteral("\u00AC(\"(\", \")\", \"[\", \"]\", \",\", \";\")");
}

QString TXKQObject::GuiNameChars()
{
    return DBNameChars();
}

int GetIdOrZero(const TRQObject *Object)
{
    return Object ? Object->Id() : 0;
}

// Null when the entry is of another class, so callers must check even for a valid index.
TXKQObject *TXKQObjectList::GetXKQObject(int Index) const
{
    return dynamic_cast<TXKQObject *>(GetRQObject(Index));
}

// Searching from the end means that the last of several entries with the same identifier wins:
// with 4, 7, 7 the search for 7 gives index 2.
int TXKQObjectList::IndexOfId(int Id) const
{
    for (int i = Count() - 1; i >= 0; --i) {
        const TRQObject *o = GetRQObject(i);
        if (o && o->Id() == Id)
            return i;
    }
    return -1;
}

TXKQObject *TXKQObjectList::GetById(int Id) const
{
    const int i = IndexOfId(Id);
    return i >= 0 ? GetXKQObject(i) : nullptr;
}

TXKQObject *TXKQObjectList::ExtractById(int Id)
{
    const int i = IndexOfId(Id);
    return i >= 0 ? dynamic_cast<TXKQObject *>(ExtractByIndex(i)) : nullptr;
}

void TXKQObjectList::Sort()
{
    CustomSort([](const TRQObject *a, const TRQObject *b) {
        const auto *xa = dynamic_cast<const TXKQObject *>(a);
        const auto *xb = dynamic_cast<const TXKQObject *>(b);
        if (xa && xb)
            return xa->Id() < xb->Id();
        return QString::compare(a->DBName(), b->DBName(), Qt::CaseInsensitive) < 0;
    });
}

int TXKQObjectList::CompareStrings(const QString &S1, const QString &S2) const
{
    if (ShowMode() == smDB) {
        // Texts that are not numbers all read as 0, so "abc" equals both "xyz" and "0" in this
        // mode.
        const qint64 a = ReadId(S1);
        const qint64 b = ReadId(S2);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    return QString::compare(S1, S2, CaseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

// Uses CompareStrings, so the show mode decides what matches: by key name, "007" finds an entry
// "7", and a text that is no number finds the first entry that reads as 0.
int TXKQObjectList::IndexOfKey(const QString &S) const
{
    for (int i = 0; i < Count(); ++i) {
        if (CompareStrings(Get(i), S) == 0)
            return i;
    }
    return -1;
}
