/*
 * Reads, stores and deletes the SMS sender addresses of an organisation area through named server
 * calls, checks address text, and keeps track of the default sender. Loading queues a read whose
 * callback turns rows into saved senders; saving lets the senders queue their own calls on a
 * batch. Sender and list point at each other: a sender asks its list whether it is the default,
 * and the list holds a plain pointer to that sender, which has to be cleared before the sender is
 * freed.
 */
#include "smssender.h"

#include "base/textutils.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"

#include <algorithm>

namespace {

// The address, description and default names serve twice: as parameters of the set call and as
// result columns in SendersLoaded.
const QString SmsAreaParam = QStringLiteral("orgarea_name");
const QString SmsAddressParam = QStringLiteral("sender_address");
const QString SmsDescParam = QStringLiteral("description");
const QString SmsDefaultParam = QStringLiteral("default_address");

bool SmsIsLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

TSmsSender::TSmsSender(TRQObject *Area, TSmsSenderList *List, const QString &Description, const QString &Address)
    : TRQObject(QString(), Address, Area, Description, true), FList(List)
{
}

bool TSmsSender::IsDefault() const
{
    if (!FList)
        return false;
    // A lone sender counts as default even while DefaultSender() is null, so a list of one sends
    // default_address 1.
    return FList->DefaultSender() == this || (FList->Count() == 1 && FList->GetItem(0) == this);
}

void TSmsSender::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("SmsAccountSet"),
                   {SmsAreaParam, OrgName(), SmsAddressParam, Address(), SmsDescParam, Description(), SmsDefaultParam,
                    IsDefault() ? 1 : 0},
                   QString(), 0, nullptr, this);
}

void TSmsSender::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("SmsAccountDel"), {SmsAreaParam, OrgName(), SmsAddressParam, Address()}, QString(),
                   0, nullptr, this);
}

bool TSmsSender::ValidDBName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidDBName(Name, err);
}

bool TSmsSender::ValidDBName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidDBName(Name, err);
    Err = err.Msg;
    return ok;
}

bool TSmsSender::ValidDBName(const QString &Name, TSyntaxErrorInfo &Err)
{
    static const TCharSet chars = TCharSet({{'0', '9'}, {'A', 'Z'}, {'a', 'z'}}).Add(' ');
    if (!ValidateText(Name, Err, 1, CodePageDefault, chars, false, 11))
        return false;
    // The character set also admits "12345", so a letter is required separately; that name fails
    // here with Index 1 and Count 5.
    if (std::any_of(Name.begin(), Name.end(), SmsIsLetter))
        return true;
    Err.Msg = QStringLiteral("Missing at least %1 character(s) of type \"%2\" (%3).")
                  .arg(1)
                  .arg(QStringLiteral("Letter"), QStringLiteral("a-z"));
    Err.Index = 1;
    Err.Count = int(Name.size());
    return false;
}

// ---- TSmsSenderList ----------------------------------------------------------------------------------

TSmsSenderList::TSmsSenderList()
{
    SetSorted(false);
    SetCaseSensitive(false);
    // Not owning: Remove only takes a sender out; FreeObjects frees them.
}

TSmsSenderList::~TSmsSenderList()
{
    FreeObjects();
}

void TSmsSenderList::FreeObjects()
{
    // Cleared before the senders go, so FDefault is not left pointing at freed memory.
    FDefault = nullptr;
    TRQObjectList::FreeObjects();
}

void TSmsSenderList::Forget(const TSmsSender *Sender)
{
    if (FDefault == Sender)
        FDefault = nullptr;
}

void TSmsSenderList::LoadFromDB(TRQObject *Area, IBatchCallList *Batch)
{
    std::unique_ptr<IBatchCallList> own;
    // With a caller's batch the present senders stay and loaded rows are appended; this list and
    // Area must then outlive the batch's run, since the callback captures both pointers.
    if (!Batch) {
        FreeObjects();
        own = NewOwnBatch(ClassName(), QStringLiteral("LoadFromDB"));
        Batch = own.get();
    }
    Batch->AddCall(QStringLiteral("SmsAccountGet"), {SmsAreaParam, TRQObject::SafeDBName(Area)}, QString(), 0,
                   [this, Area](IBatchCall &Call) { SendersLoaded(Area, Call); }, nullptr);
    if (own)
        own->Execute(bmBatch, true);
}

void TSmsSenderList::SendersLoaded(TRQObject *Area, IBatchCall &Call)
{
    if (!Call.Succeeded())
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    if (!rows.HasRows())
        return;
    QList<int> cols;
    if (!rows.MapColumns({SmsAddressParam, SmsDescParam, SmsDefaultParam}, cols))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        // MapColumns fills cols in the order asked for: 0 address, 1 description, 2 default flag.
        // The constructor wants the description first.
        auto *sender = new TSmsSender(Area, this, rows.Str(r, cols.at(1)), rows.Str(r, cols.at(0)));
        // A constructed sender starts as new; without this, rows just read would count as unsaved.
        sender->SetSaved();
        Add(sender);
        // With several flagged rows the last one wins.
        if (JSONValueToBool(rows.Cell(r, cols.at(2))))
            FDefault = sender;
    }
}

void TSmsSenderList::SetDefault(TSmsSender *Sender)
{
    if (!Sender || Sender == FDefault)
        return;
    // The rule's default (the only sender) becomes the stored one too.
    const bool wasDefault = Sender->IsDefault();
    FDefault = Sender;
    // wasDefault is taken before FDefault moves. For a lone sender with no stored default it is
    // already true, so nothing is marked: the flag sent would be 1 either way.
    if (!wasDefault && !Sender->IsNew())
        Sender->SetChanged();
}

void TSmsSenderList::SaveAll(IBatchCallList *Batch, TSaveFailures *Failures)
{
    if (Batch) {
        BatchSaveToDB(Batch);
        return;
    }
    if (UnsavedCount() == 0)
        return;
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(ClassName(), QStringLiteral("SaveAll"));
    BatchSaveToDB(batch.get());
    batch->Execute(bmBundle, true);
    // Runs after Execute, while the batch still holds its calls and their results.
    AfterBatch(*batch);
    if (Failures)
        for (int i = 0; i < batch->Count(); ++i) {
            const IBatchCall *call = batch->GetItem(i);
            if (call && !call->Succeeded())
                Failures->append({call->ErrorText(), call->OwnerObject()});
        }
}
