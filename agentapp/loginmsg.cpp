/*
 * Keeps login messages as objects that queue their own add, change and delete calls, and a list
 * that reads them for one area or globally. LoadFromDB queues the read, and Loaded turns each row
 * into a message whose kind follows from the row's sub-area name and the given area. SaveMessages
 * first turns emptied messages into deletions and then starts the checked save.
 */
#include "loginmsg.h"

#include "base/batchcall.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "model/modelsession.h"

namespace {

const QString LmAreaParam = QStringLiteral("orgarea_name");
const QString LmSubAreaParam = QStringLiteral("subarea_name");
const QString LmTextParam = QStringLiteral("login_message");
const QString LmEnabledParam = QStringLiteral("enabled");
const QString LmGuiParam = QStringLiteral("gui_description");

} // namespace

TLoginMsg::TLoginMsg(const QString &Key, const QString &DisplayName, TRQObject *OrgArea, const QString &Message,
                     bool Enabled, const QString &SubAreaName, bool AsNew)
    : TRQObject(QString(), Key, OrgArea, DisplayName, AsNew), FMessage(Message), FEnabled(Enabled),
      FSubAreaName(SubAreaName)
{
}

void TLoginMsg::SetEnabled(bool Value)
{
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    SetChanged();
}

QString TLoginMsg::AreaNameParam() const
{
    return FSubAreaName.isEmpty() ? OrgName() : QString();
}

void TLoginMsg::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("LoginMessageAdd"),
                   {LmAreaParam, AreaNameParam(), LmSubAreaParam, FSubAreaName, LmTextParam, FMessage, LmEnabledParam,
                    FEnabled},
                   QString(), 0, nullptr, this);
}

void TLoginMsg::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("LoginMessageChange"),
                   {LmAreaParam, AreaNameParam(), LmSubAreaParam, FSubAreaName, LmTextParam, FMessage, LmEnabledParam,
                    FEnabled},
                   QString(), 0, nullptr, this);
}

void TLoginMsg::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("LoginMessageDel"), {LmAreaParam, AreaNameParam(), LmSubAreaParam, FSubAreaName},
                   QString(), 0, nullptr, this, {6});
}

// Every stored change goes to the administration log, by the state it was saved in.
void TLoginMsg::BatchAddDone(IBatchCall &Call)
{
    // Logging comes before the base handler, so the log sees the status before that handler can
    // change it.
    if (Call.Succeeded())
        ModelSession().LogObjectChange(this, QString());
    TRQObject::BatchAddDone(Call);
}

void TLoginMsg::BatchModDone(IBatchCall &Call)
{
    if (Call.Succeeded())
        ModelSession().LogObjectChange(this, QString());
    TRQObject::BatchModDone(Call);
}

void TLoginMsg::BatchDelDone(IBatchCall &Call)
{
    if (Call.Succeeded())
        ModelSession().LogObjectChange(this, QString());
    TRQObject::BatchDelDone(Call);
}

// ---- TLoginMsgList ----------------------------------------------------------------------------------

TLoginMsgList::TLoginMsgList() = default;

TLoginMsgList::~TLoginMsgList()
{
    FreeObjects();
}

TLoginMsg *TLoginMsgList::FindKey(const QString &Key) const
{
    // Loaded decides what the keys are: a sub-area's name, the area's own name or the global key.
    // The first match wins, and null means there is none.
    for (TRQObject *o : *this)
        if (o->DBName() == Key)
            return static_cast<TLoginMsg *>(o);
    return nullptr;
}

void TLoginMsgList::LoadFromDB(TRQObject *OrgArea, IBatchCallList *Batch)
{
    FArea = OrgArea;
    std::unique_ptr<IBatchCallList> own;
    if (!Batch) {
        own = NewOwnBatch(ClassName(), QStringLiteral("LoadFromDB"));
        Batch = own.get();
    }
    // The callback holds this list and the area as plain pointers. With a supplied batch both must
    // still exist when that batch runs; an own batch finishes before this method returns.
    Batch->AddCall(QStringLiteral("LoginMessageGet"),
                   {LmAreaParam, TRQObject::SafeDBName(OrgArea), QStringLiteral("area_filter"),
                    OrgArea ? QStringLiteral("filterByOrgAndAccess") : QStringLiteral("filterByGlobal")},
                   QString(), 0, [this, OrgArea](IBatchCall &Call) { Loaded(OrgArea, Call); }, OrgArea);
    if (own)
        own->Execute(bmBatch, true);
}

void TLoginMsgList::Loaded(TRQObject *OrgArea, IBatchCall &Call)
{
    if (!Call.Succeeded())
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> cols;
    // The positions in cols follow this list: 0 sub-area, 1 display name, 2 text, 3 switch. If the
    // columns cannot be mapped, no message is added.
    if (!rows.MapColumns({LmSubAreaParam, LmGuiParam, LmTextParam, LmEnabledParam}, cols))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const QString sub = rows.Str(r, cols.at(0));
        const QString text = rows.Str(r, cols.at(2));
        const bool enabled = JSONValueToBool(rows.Cell(r, cols.at(3)));
        TLoginMsg *msg;
        // Example: loading area "Sales", a row with sub-area "North" becomes a message with key
        // "North", and a row without one takes the key "Sales". Without an area, a row that names
        // no sub-area becomes the global message.
        if (!sub.isEmpty())
            msg = new TLoginMsg(sub, rows.Str(r, cols.at(1)), OrgArea, text, enabled, sub, false);
        else if (OrgArea)
            msg = new TLoginMsg(OrgArea->DBName(), OrgArea->GuiName(), OrgArea, text, enabled, QString(), false);
        else
            msg = new TLoginMsg(TLoginMsg::GlobalKey(), TLoginMsg::GlobalKey(), nullptr, text, enabled, QString(),
                                false);
        Add(msg);
    }
    for (TRQObject *o : *this)
        o->SetSaved();
}

void TLoginMsgList::SaveMessages()
{
    for (int i = 0; i < Count(); ++i) {
        TLoginMsg *m = GetItem(i);
        // A new message is left out because nothing is stored that could be deleted. A disabled
        // message that still has text also stays, so its wording is kept for when it is switched
        // on again.
        if (!m->IsNew() && !m->IsDeleted() && !m->Enabled() && m->Message().isEmpty())
            m->SetDeleted();
    }
    SaveAllChecked(true);
}
