/*
 * Keeps the data keys that each numbered window of a campaign shows: which ones, in what order,
 * whether they can be edited and over how many lines. A load fetches windows, keys and assignments
 * in one bundle, gives every window its own copy of each key as available, then moves the assigned
 * ones to the window's selected list. A key sits in one of these two owning lists at a time, and
 * editing moves it between them or reorders the selected one. Saving runs one transaction per
 * changed window, which replaces the window's stored assignments as a whole.
 */
#include "campaignudatawindows.h"

#include "base/batchcall.h"
#include "base/exceptions.h"
#include "base/logger.h"
#include "campaigns/campaign.h"
#include "model/callrows.h"
#include "model/udata.h"

#include <algorithm>

namespace {

const QString kWindowsModule = QStringLiteral("CampaignAUDataU");

// Tells only that the call succeeded with code 0; whether rows came is tested by the loaders
// through HasRows.
bool UwCallHasRows(const IBatchCall &Call)
{
    return Call.Succeeded() && Call.ResultCode() == 0;
}

// Reads a flag sent as a boolean, a text or a number. The texts "True" and " 1 " give true, "0"
// and "yes" give false because toInt yields 0, and a null cell falls through to the number test
// and gives false.
bool UwRowBool(const TRowSet &Rows, int Row, int Column)
{
    const QJsonValue v = Rows.Cell(Row, Column);
    if (v.isBool())
        return v.toBool();
    if (v.isString()) {
        const QString s = v.toString().trimmed();
        return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s.toInt() > 0;
    }
    return v.toInteger() > 0;
}

} // namespace

// --- TCampaignAUdataUdata -----------------------------------------------------------------------------

TCampaignAUdataUdata::TCampaignAUdataUdata(const QString &Name, const QString &GuiName)
    : TRQObject(QString(), Name, nullptr, GuiName, true)
{
}

QString TCampaignAUdataUdata::GetDisplayText() const
{
    return UdataGuiText(this);
}

void TCampaignAUdataUdata::SetEdit(bool Value)
{
    if (Value != FEdit) {
        FEdit = Value;
        SetChanged();
    }
}

void TCampaignAUdataUdata::SetLines(int Value)
{
    // Clamped before the comparison, so 0 becomes 1 and 12 becomes 9, and setting 12 on a key that
    // already has 9 marks no change.
    Value = std::clamp(Value, 1, 9);
    if (Value != FLines) {
        FLines = Value;
        SetChanged();
    }
}

void TCampaignAUdataUdata::SetPosition(int Value)
{
    if (Value != FPosition) {
        FPosition = Value;
        SetChanged();
    }
}

void TCampaignAUdataUdata::SetWindowNo(int Value)
{
    if (Value != FWindowNo) {
        FWindowNo = Value;
        SetChanged();
    }
}

// Copies the fields directly instead of through the setters, so these lines mark no change by
// themselves. A template of another type passes on only what the base class copies.
void TCampaignAUdataUdata::Assign(const TRQObject &Template)
{
    TRQObject::Assign(Template);
    if (auto *t = dynamic_cast<const TCampaignAUdataUdata *>(&Template)) {
        FEdit = t->FEdit;
        FCanEdit = t->FCanEdit;
        FLines = t->FLines;
        FPosition = t->FPosition;
        FWindowNo = t->FWindowNo;
    }
}

// The campaign name comes through the owning window and is empty when the owner is no such window,
// so the owner must be set before this call. The window number is the one kept in the key, not the
// owner's. The position is not sent.
void TCampaignAUdataUdata::BatchAdd(IBatchCallList *Batch)
{
    auto *window = dynamic_cast<TCampaignAUdata *>(Owner());
    TCampaign *campaign = window ? window->Campaign() : nullptr;
    Batch->AddCall(QStringLiteral("CampaignRQAUdataAdd2"),
                   {QStringLiteral("campaign_name"), campaign ? campaign->DBName() : QString(), QStringLiteral("window_no"),
                    FWindowNo, QStringLiteral("udata_key"), DBName(), QStringLiteral("edit"), FEdit,
                    QStringLiteral("lines"), FLines},
                   QString(), 0, nullptr, window ? static_cast<TRQObject *>(window) : this);
}

// --- TCampaignAUdata ----------------------------------------------------------------------------------

TCampaignAUdata::TCampaignAUdata(TCampaign *Campaign)
    : TRQObject(QString(), QStringLiteral("campaign"), Campaign ? Campaign->OrgArea() : nullptr,
                QStringLiteral("Campaign"), true)
{
    SetOwner(Campaign);
    // The selected keys stay in the order given, since the index is the row; the available ones
    // are sorted, and keys that compare equal are all kept.
    FSelected.SetSorted(false);
    FSelected.SetOwnsObjects(true);
    FAvailable.SetSorted(true);
    FAvailable.SetDuplicates(dupAccept);
    FAvailable.SetOwnsObjects(true);
}

TCampaignAUdata::~TCampaignAUdata()
{
    // Each key is in only one of the two lists, so freeing both frees no key twice.
    FSelected.FreeObjects();
    FAvailable.FreeObjects();
}

TCampaign *TCampaignAUdata::Campaign() const
{
    return dynamic_cast<TCampaign *>(Owner());
}

// The window number is kept as the object's key name; a name that is not an integer gives -1.
int TCampaignAUdata::WindowNo() const
{
    bool ok = false;
    const int n = DBName().toInt(&ok);
    return ok ? n : -1;
}

// Puts a key on a 1-based row of the selected list. The key that was on that row goes back to the
// available ones, a row outside the list appends, and a null key just clears the row.
void TCampaignAUdata::SetKey(int Row, TCampaignAUdataUdata *Key)
{
    int index = Row - 1;
    if (Key) {
        // A key already placed is moved, never placed twice: on its own row nothing changes.
        if (const int at = FSelected.IndexOfObject(Key); at >= 0) {
            if (at == index)
                return;
            FSelected.ExtractByIndex(at);
            // Taking the key out shifts the later rows up by one. With A, B, C and A set on row 3,
            // the index drops from 2 to 1, so A still replaces C and the result is B, A.
            if (at < index)
                --index;
        }
    }
    const bool inside = index >= 0 && index < FSelected.Count();
    if (Key) {
        if (const int at = FAvailable.IndexOfObject(Key); at >= 0)
            FAvailable.ExtractByIndex(at); // Remove would free it
        if (inside) {
            TRQObject *old = FSelected.ExtractByIndex(index);
            FSelected.Insert(index, Key);
            Key->SetValue(QString::number(index));
            FAvailable.Add(old);
        } else {
            Key->SetValue(QString::number(FSelected.Count()));
            FSelected.Add(Key);
        }
    } else if (inside) {
        // Extracted, not removed, so the key object lives on and can be chosen again.
        FAvailable.Add(FSelected.ExtractByIndex(index));
    }
    SetChanged();
}

// Swaps two rows and ignores a move that would leave the list. The keys' values are not renumbered
// here; BatchMod does that.
void TCampaignAUdata::MoveKey(int Index, int Distance)
{
    const int other = Index + Distance;
    if (Distance == 0 || Index < 0 || other < 0 || Index >= FSelected.Count() || other >= FSelected.Count())
        return;
    FSelected.Exchange(Index, other);
    SetChanged();
}

// Carries an unsaved selected key up to its window, because SaveWindows passes over windows that
// count as saved.
void TCampaignAUdata::MarkChangedByKeys()
{
    if (!IsSaved())
        return;
    for (TRQObject *k : FSelected)
        if (!k->IsSaved()) {
            SetChanged();
            return;
        }
}

void TCampaignAUdata::BatchMod(IBatchCallList *Batch)
{
    TCampaign *campaign = Campaign();
    const QString name = campaign ? campaign->DBName() : QString();
    Batch->AddCall(QStringLiteral("CampaignSetWindowGuiDesc2"),
                   {QStringLiteral("campaign_name"), name, QStringLiteral("window_no"), WindowNo(),
                    QStringLiteral("gui_description"), GuiName()},
                   QString(), 0, nullptr, this);
    // The deletion must be queued before the additions: the selected keys are all added again, and
    // a later deletion would take them away too.
    BatchDel(Batch);
    for (int i = 0; i < FSelected.Count(); ++i) {
        auto *key = static_cast<TCampaignAUdataUdata *>(FSelected.GetRQObject(i));
        // The value is renumbered from the list order, as moves leave it stale. The owner is set
        // because BatchAdd reads the campaign name through it.
        key->SetValue(QString::number(i));
        key->SetNew();
        key->SetOwner(this);
        key->BatchAdd(Batch);
    }
}

void TCampaignAUdata::BatchDel(IBatchCallList *Batch)
{
    TCampaign *campaign = Campaign();
    Batch->AddCall(QStringLiteral("CampaignRQAUdataDel2"),
                   {QStringLiteral("campaign_name"), campaign ? campaign->DBName() : QString(),
                    QStringLiteral("window_no"), WindowNo()},
                   QString(), 0, nullptr, this, {2, 3});
}

// Available keys are included, since a key put back there may still carry a change mark.
void TCampaignAUdata::SetSaved()
{
    TRQObject::SetSaved();
    for (TRQObject *k : FSelected)
        k->SetSaved();
    for (TRQObject *k : FAvailable)
        k->SetSaved();
}

// --- TCampaignAUdataList ------------------------------------------------------------------------------

TCampaignAUdataList::TCampaignAUdataList()
{
    SetSorted(false);
    SetOwnsObjects(true);
}

TCampaignAUdataList::~TCampaignAUdataList()
{
    FreeObjects();
}

// Setting the same campaign again does not reload; null empties the list.
void TCampaignAUdataList::SetCampaign(TCampaign *Campaign)
{
    if (Campaign == FCampaign)
        return;
    FCampaign = Campaign;
    Load();
}

TCampaignAUdata *TCampaignAUdataList::FindWindow(int No) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->WindowNo() == No)
            return GetItem(i);
    return nullptr;
}

void TCampaignAUdataList::Load()
{
    // Emptied first, so a missing connection or a failed bundle leaves an empty list rather than
    // the previous campaign's windows.
    FreeObjects();
    if (!FCampaign)
        return;
    std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
    if (!batch)
        return;
    const QVariantList params{QStringLiteral("campaign_name"), FCampaign->DBName()};
    batch->AddCall(QStringLiteral("CampaignGetWindowGuiDesc2"), params, QString(), BatchCallOptionOwnFailure,
                   nullptr, nullptr);
    batch->AddCall(QStringLiteral("CampaignUdataGet2"), params, QString(), BatchCallOptionOwnFailure, nullptr, nullptr);
    batch->AddCall(QStringLiteral("CampaignRQAUdataGet2"), params, QString(), BatchCallOptionOwnFailure, nullptr,
                   nullptr);
    // A failure here is not passed on to the caller: an exception is logged, a non-zero result
    // just ends the load.
    try {
        if (batch->Execute(bmBundle, true) != 0)
            return;
    } catch (const std::exception &e) {
        LogError(kWindowsModule, QStringLiteral("Load"), QString::fromUtf8(e.what()));
        return;
    }
    // The order matters: keys are handed out to windows that already exist, and assignments pick
    // from the keys handed out. The item numbers follow the order in which the calls were added.
    LoadWindows(*batch->GetItem(0));
    LoadKeys(*batch->GetItem(1));
    LoadWindowKeys(*batch->GetItem(2));
    // The setters used while loading mark keys as changed, so everything is set to saved at the
    // end.
    for (int i = 0; i < Count(); ++i)
        GetItem(i)->SetSaved();
}

void TCampaignAUdataList::LoadWindows(const IBatchCall &Call)
{
    const TRowSet rows = UwCallHasRows(Call) ? TRowSet::FromCall(Call) : TRowSet();
    QList<int> c;
    if (!rows.HasRows() || !rows.MapColumns({QStringLiteral("window_no"), QStringLiteral("gui_description")}, c))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *window = new TCampaignAUdata(FCampaign);
        window->SetDBName(QString::number(rows.Int(r, c[0])));
        window->SetGuiName(rows.Str(r, c[1]));
        window->SetSaved();
        Add(window);
    }
}

void TCampaignAUdataList::LoadKeys(const IBatchCall &Call)
{
    const TRowSet rows = UwCallHasRows(Call) ? TRowSet::FromCall(Call) : TRowSet();
    QList<int> c;
    if (!rows.HasRows() ||
        !rows.MapColumns({QStringLiteral("udata_key"), QStringLiteral("gui_description"), QStringLiteral("type")}, c))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const bool write = rows.Str(r, c[2]).trimmed() == QLatin1String("write");
        // Every window needs its own object per key, as edit flag, lines and position differ by
        // window: 3 windows and 10 keys make 30 objects.
        for (int w = 0; w < Count(); ++w) {
            TCampaignAUdata *window = GetItem(w);
            auto *key = new TCampaignAUdataUdata(rows.Str(r, c[0]), rows.Str(r, c[1]));
            key->SetCanEdit(write);
            // A starting value only; for an assigned key LoadWindowKeys overwrites it with the
            // stored flag.
            key->SetEdit(write);
            key->SetOwner(window);
            key->SetWindowNo(window->WindowNo());
            key->SetSaved();
            window->Available().Add(key);
        }
    }
}

void TCampaignAUdataList::LoadWindowKeys(const IBatchCall &Call)
{
    const TRowSet rows = UwCallHasRows(Call) ? TRowSet::FromCall(Call) : TRowSet();
    QList<int> c;
    if (!rows.HasRows() || !rows.MapColumns({QStringLiteral("window_no"), QStringLiteral("pos"), QStringLiteral("udata_key"),
                                             QStringLiteral("edit"), QStringLiteral("lines")},
                                            c))
        return;
    TCampaignAUdata *window = nullptr;
    int windowNo = -1;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const int no = int(rows.Int(r, c[0]));
        // The window is looked up again only when the number changes, so rows grouped by window
        // cost one search per group.
        if (!window || no != windowNo) {
            window = FindWindow(no);
            windowNo = no;
        }
        if (!window) {
            LogError(kWindowsModule, QStringLiteral("LoadWindowKeys"),
                     QStringLiteral("Unknown UData window id %1").arg(no));
            continue;
        }
        const int at = window->Available().IndexOfDBName(rows.Str(r, c[2]));
        // Skips a key the campaign does not have, and also a second row for the same key, because
        // the first one already took it out of the available list.
        if (at < 0)
            continue;
        auto *key = static_cast<TCampaignAUdataUdata *>(window->Available().ExtractByIndex(at));
        key->SetWindowNo(no);
        key->SetPosition(int(rows.Int(r, c[1])));
        key->SetEdit(UwRowBool(rows, r, c[3]));
        key->SetLines(int(rows.Int(r, c[4])));
        // Appended in row order; the position read above is stored in the key but does not sort
        // the list.
        window->Selected().Add(key);
    }
}

// Each window has its own transaction, so one that fails does not stop or undo the others. The
// failures are collected and raised together after the loop.
void TCampaignAUdataList::SaveWindows()
{
    TSaveFailures failures;
    for (int i = 0; i < Count(); ++i) {
        TCampaignAUdata *window = GetItem(i);
        if (window->IsSaved())
            continue;
        std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
        if (!batch)
            throw ERQException(ClassName(), QStringLiteral("SaveWindows"),
                               QStringLiteral("No server connection for batch calls!"));
        window->BatchSaveToDB(batch.get());
        batch->SetFailureRaisedByCaller(true);
        QString fault;
        try {
            if (batch->Execute(bmTransaction, true) == 0) {
                // Even when the transaction returns 0 each call is checked, and the first failed
                // one gives the reason.
                for (int k = 0; k < batch->Count() && fault.isEmpty(); ++k)
                    if (IBatchCall *call = batch->GetItem(k); call && !call->Succeeded())
                        fault = call->ErrorText();
            } else {
                for (int k = 0; k < batch->Count() && fault.isEmpty(); ++k)
                    if (IBatchCall *call = batch->GetItem(k); call && !call->Succeeded())
                        fault = call->ErrorText();
                if (fault.isEmpty())
                    fault = QStringLiteral("The transaction failed.");
            }
        } catch (const std::exception &e) {
            fault = QString::fromUtf8(e.what());
        }
        if (fault.isEmpty()) {
            window->SetSaved();
        } else {
            // The transaction rolled back: the window and its keys stay changed.
            window->SetChanged();
            failures.append({fault, window});
        }
    }
    const QString message = FailureMessage(failures);
    if (!message.isEmpty())
        throw ERQException(ClassName(), QStringLiteral("SaveWindows"), message);
}
