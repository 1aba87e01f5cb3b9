/*
 * Reads the contact-data keys allowed for a contact source type and maintains the texts an
 * organisation area shows instead of the system's. TUdataSubsetList is the plain list of keys,
 * built either from the objects of a master list or from its own. TUdataExceptionList has one
 * TUdataGuiException per key: the system's text is the display name, and the area's text, if there
 * is one, is the value. It is loaded in two steps, system rows first and area texts over them, and
 * saved in one transaction.
 */
#include "model/udatasubset.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "base/textutils.h"
#include "connection/appsrvroad.h"
#include "model/appsrvwrite.h"
#include "model/modelsession.h"
#include "model/udata.h"

namespace {

const QString UdataSubsetModule = QStringLiteral("UdataSubset");

QString SubsetAreaKey(const TRQObject *Area)
{
    return Area ? Area->DBName() : QString();
}

} // namespace

// --- TUdataSubsetList ---

TUdataSubsetList::TUdataSubsetList()
{
    SetShowMode(smGui);
}

TUdataSubsetList::~TUdataSubsetList()
{
    // Keys taken from a master list belong to that list and must not be freed here.
    if (FOwnsKeys)
        FreeObjects();
}

TUdataSubsetList *TUdataSubsetList::CreateFromDB(TRQObject *OrgArea, const QString &ContactSourceType,
                                                 const TUdataList *MasterList)
{
    auto list = std::make_unique<TUdataSubsetList>();
    list->FOrgArea = OrgArea;
    list->FContactSourceType = ContactSourceType;
    // Decides who frees the keys. With a master list the entries are that list's own objects, so
    // it has to outlive this one.
    list->FOwnsKeys = MasterList == nullptr;
    QVariantList params{QStringLiteral("active_user"), ModelSession().ActiveUser()};
    // The area is passed only when there is one, and the query chosen below changes with it.
    if (OrgArea)
        params << QStringLiteral("orgarea_name") << OrgArea->DBName();
    params << QStringLiteral("contact_source_type") << ContactSourceType << QStringLiteral("type")
           << QString();
    TUdataSubsetList *l = list.get();
    ReadProviderRows(OrgArea ? QStringLiteral("cdsUdataGetSubsetByOrg") : QStringLiteral("cdsUdataGetSubset"),
                     TCdsCaller(UdataSubsetModule), QStringLiteral("CreateFromDB"), QString(), params,
                     [&](IProviderDataSet &ds) {
                         const QString key = FieldStrDef(ds, QStringLiteral("udata_key"), QString());
                         if (MasterList) {
                             // A key the master list does not know is left out, so the result can
                             // be shorter than the rows read.
                             if (TUdata *u = MasterList->FindKey(key))
                                 l->Add(u);
                             return;
                         }
                         auto *u = new TUdata(QString(), key,
                                              FieldStrDef(ds, QStringLiteral("gui_description"), QString()));
                         u->SetOrgArea(OrgArea);
                         u->SetSaved();
                         l->Add(u);
                     });
    return list.release();
}

QString TUdataSubsetList::GetGUIName(const QString &Key) const
{
    if (const TRQObject *u = GetByDBName(Key))
        return u->GuiName();
    // An unknown key is logged and returned as its own name, so the caller still has something to
    // display.
    LogError(ClassName(), QStringLiteral("GetGUIName"), QStringLiteral("Unknown contact data key"),
             {Key, FContactSourceType});
    return Key;
}

// --- TUdataGuiException ---

TUdataGuiException::TUdataGuiException(const QString &Value, const QString &Key, TRQObject *OrgArea,
                                       const QString &DisplayName, const QString &ContactSourceType)
    : TRQObject(Value, Key, OrgArea, DisplayName, true), FContactSourceType(ContactSourceType)
{
}

TUdataGuiException *TUdataGuiException::CreateFromDataSet(TRQObject *OrgArea, const IProviderDataSet &Row)
{
    // The value starts empty, meaning that the area has no text of its own; the row's description
    // is the system's text.
    auto *e = new TUdataGuiException(QString(), FieldStrDef(Row, QStringLiteral("udata_key"), QString()),
                                     OrgArea, FieldStrDef(Row, QStringLiteral("gui_description"), QString()),
                                     FieldStrDef(Row, QStringLiteral("contact_source_type"), QString()));
    e->FEditable = FieldStrDef(Row, QStringLiteral("type"), QString()) == QLatin1String("write");
    e->SetSaved();
    return e;
}

QString TUdataGuiException::GetDisplayText() const
{
    // With the system text "Phone" and an empty value this gives "Phone"; once the value is
    // "Mobile" it gives "Mobile".
    return Value().isEmpty() ? GuiName() : Value();
}

bool TUdataGuiException::ValidateValue(const QString &Text, QString &Message) const
{
    TRQObject::ValidGuiName(Text, Message);
    // The verdict comes from the message: the text is valid when Message is empty after the check.
    return Message.isEmpty();
}

void TUdataGuiException::Invoke(const QString &Method, const QString &Operation, bool WithText)
{
    QVariantList pairs{QStringLiteral("orgarea_name"),        OrgName(),
                       QStringLiteral("contact_source_type"), FContactSourceType,
                       QStringLiteral("udata_key"),           DBName()};
    // Only adding needs the text. It is the one displayed, so an empty value would send the
    // system's text.
    if (WithText)
        pairs << QStringLiteral("displayText") << GetDisplayText();
    AppServerWrite(this, Method, Operation, pairs, {QStringLiteral("contact_source_type")});
}

void TUdataGuiException::AddToDB()
{
    // Read before the server call, so the log entry depends on the state in which the save began.
    const bool wasNew = IsNew();
    Invoke(QStringLiteral("AUdataAddGuiException"), QStringLiteral("AddToDB"), true);
    if (wasNew)
        ModelSession().LogObjectChange(this, QString());
}

void TUdataGuiException::ChangeInDB()
{
    // A change is sent as a deletion followed by an addition, and the reverse order would delete
    // the text just added. With an empty value only the deletion is sent, and the system's text
    // applies again. Calling Invoke directly gives one log entry for both steps.
    Invoke(QStringLiteral("AUdataDelGuiException"), QStringLiteral("DelInDB"), false);
    if (!Value().isEmpty())
        Invoke(QStringLiteral("AUdataAddGuiException"), QStringLiteral("AddToDB"), true);
    ModelSession().LogObjectChange(this, QString());
}

void TUdataGuiException::DelInDB()
{
    Invoke(QStringLiteral("AUdataDelGuiException"), QStringLiteral("DelInDB"), false);
    // The log entry is written only for an exception that is itself marked deleted.
    if (IsDeleted())
        ModelSession().LogObjectChange(this, QString());
}

// --- TUdataExceptionList ---

TUdataExceptionList::TUdataExceptionList()
{
    SetOwnsObjects(true);
    SetShowMode(smGui);
}

TUdataGuiException *TUdataExceptionList::FindKey(const QString &Key) const
{
    return static_cast<TUdataGuiException *>(GetByDBName(Key));
}

void TUdataExceptionList::LoadForOrgArea(TRQObject *OrgArea, const QString &ContactSourceType)
{
    FreeObjects();
    // Both values are set before the reads, which use them as parameters. The system rows must
    // come first, because the area texts are only attached to entries already in the list.
    FOrgArea = OrgArea;
    FContactSourceType = ContactSourceType;
    FillGlobalFromDB();
    FillExceptionsFromDB();
    // Comes last, so that filling in the area texts leaves nothing marked for saving.
    SetAllSaved();
}

void TUdataExceptionList::FillGlobalFromDB()
{
    ReadProviderRows(
        QStringLiteral("cdsUdataGetSubset"), TCdsCaller(UdataSubsetModule),
        QStringLiteral("FillGlobalFromDB"), QString(),
        {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("contact_source_type"),
         FContactSourceType, QStringLiteral("type"), QString()},
        [this](IProviderDataSet &ds) { Add(TUdataGuiException::CreateFromDataSet(FOrgArea, ds)); });
}

void TUdataExceptionList::FillExceptionsFromDB()
{
    ReadProviderRows(
        QStringLiteral("cdsUdataGetGuiException"), TCdsCaller(UdataSubsetModule),
        QStringLiteral("FillExceptionsFromDB"), QString(),
        {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
         SubsetAreaKey(FOrgArea), QStringLiteral("contact_source_type"), FContactSourceType},
        [this](IProviderDataSet &ds) {
            // Here gui_description is the area's text, so it goes into the value and leaves the
            // display name alone. Rows for keys the system list lacks are ignored.
            if (TUdataGuiException *e = FindKey(FieldStrDef(ds, QStringLiteral("udata_key"), QString())))
                e->SetValue(FieldStrDef(ds, QStringLiteral("gui_description"), QString()));
        });
}

void TUdataExceptionList::SaveToDB()
{
    // The deleted exceptions' area texts go with the save: saved, they show the system's text again.
    QList<TUdataGuiException *> deleted;
    // Collected before the save and cleared only after the commit, so a rollback leaves the area's
    // texts in place.
    for (int i = 0; i < Count(); ++i)
        if (GetRQObject(i)->IsDeleted())
            deleted << static_cast<TUdataGuiException *>(GetRQObject(i));
    ModelSession().BeginTransaction();
    try {
        // The transaction also holds together the two calls of a change: a failure between
        // deletion and addition does not cost the area its text.
        SaveAll2DB(false);
        ModelSession().CommitTransaction();
    } catch (...) {
        ModelSession().RollbackTransaction();
        throw;
    }
    for (TUdataGuiException *e : deleted)
        e->SetValue(QString());
    // Comes after the values are emptied, so that emptying them does not count as a new edit.
    SetAllSaved();
}
