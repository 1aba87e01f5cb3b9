/*
 * Loads and saves two configurations of an organisation area: the source key and format type of
 * each interaction key, and the keys used by the automatic search of each contact type. In both
 * namespaces the list's constructor creates one entry per contact type, and RefreshFromDB refills
 * these same entries, so an entry outlives a refresh while the objects in its lists are replaced.
 * Setters only mark an object as changed; ChangeInDB sends its complete row through IvInvoke. A
 * refresh ends by marking each type saved, so that only later edits count as changes.
 */
#include "agentapp/interactionview.h"

#include "agentapp/currentcontacts.h"
#include "base/exceptions.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "base/textutils.h"
#include "connection/appsrvroad.h"
#include "model/appsrvwrite.h"
#include "model/modelsession.h"

#include <algorithm>
#include <memory>

namespace {

// Origin names for the data-set caller and for database exceptions. They tell the two
// configurations apart, because both report the same function names, RefreshFromDB and ChangeInDB.
const QString IvModule = QStringLiteral("InteractionViewU");
const QString IsModule = QStringLiteral("IVAutomaticSearchU");

// Name "Customer" and key "cust_no" give "Customer (cust_no)". With only the name empty the
// brackets remain: " (cust_no)".
QString IvNameAndKey(const TRQObject &Obj)
{
    // The empty entry of a selection list has neither name nor key; without this test it would
    // read " ()".
    if (Obj.GuiName().isEmpty() && Obj.DBName().isEmpty())
        return QString();
    // The two-argument arg() fills both places in one pass, so a name that itself contains "%2" is
    // left as it is.
    return QStringLiteral("%1 (%2)").arg(Obj.GuiName(), Obj.DBName());
}

// A method without the active user: the values in order; a failure or a result other than 0 raises the
// database exception with the parameters under the names given.
void IvInvoke(const QString &Module, const QString &Method, const QVariantList &Pairs, TRQObject *Obj)
{
    // Pairs alternates name and value, so the values are at the odd indexes: five pairs are ten
    // entries, of which 1, 3, 5, 7 and 9 are sent. The names appear only in the error text, so the
    // order of the pairs must match the parameter order of the server method.
    TAppSrvArgs args;
    for (qsizetype i = 1; i < Pairs.size(); i += 2)
        args << TAppSrvArg(Pairs.at(i));
    const QString params = ArgsToText(Pairs);
    int code = 0;
    try {
        code = ModelSession().AppServerInvokeWithoutUser(Method, args);
    } catch (const ERQDatabaseException &) {
        // Handlers are tried in order, so this one must stay ahead of the general one for a
        // database exception to pass on unchanged.
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, Module, QStringLiteral("ChangeInDB"), Method, params, Obj);
    }
    // Checked outside the try block, so the exception raised here does not run into the handlers
    // above.
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, Module, QStringLiteral("ChangeInDB"), Method, params, Obj);
}

// Rows of a named request: each row's key and name become an item made by Make and added to List.
template <class T>
void IvReadItems(TRQObjectList &List, const QString &DataSet, const QString &Module, const QString &Function,
                 const QVariantList &Params, const QString &KeyField, const QString &NameField, TRQObject *OrgArea)
{
    // Appends without emptying the list, so callers free its objects first. T needs a constructor
    // taking key, name and area. The key is also the default for the name, and it is the name
    // itself when no name field is given.
    ReadProviderRows(DataSet, TCdsCaller(Module), Function, QString(), Params, [&](IProviderDataSet &ds) {
        const QString key = FieldStrDef(ds, KeyField, QString());
        List.Add(new T(key, NameField.isEmpty() ? key : FieldStrDef(ds, NameField, key), OrgArea));
    });
}

// Sorts only the entries from From on and writes them back to the same places, so a leading empty
// entry keeps its position: with From 1, "", "Time", "Date" becomes "", "Date", "Time". Equal
// names keep their previous order.
void IvSortByName(TRQObjectList &List, int From)
{
    QList<TRQObject *> items;
    for (int i = From; i < List.Count(); ++i)
        items << List.GetRQObject(i);
    std::stable_sort(items.begin(), items.end(), [](const TRQObject *a, const TRQObject *b) {
        return QString::localeAwareCompare(a->GuiName(), b->GuiName()) < 0;
    });
    for (int i = 0; i < items.size(); ++i)
        List.PutRQObject(From + i, items.at(i));
}

// Sorting stays off because the position carries meaning here: an empty entry comes first, and
// IvSortByName puts its result back by index.
void IvPrepare(TRQObjectList &List)
{
    List.SetSorted(false);
    List.SetOwnsObjects(true);
}

} // namespace

namespace InteractionViewU {

TIVUdata::TIVUdata(const QString &Key, const QString &Name, TRQObject *OrgArea) : TRQObject(QString(), Key, OrgArea, Name)
{
}

QString TIVUdata::GetDisplayText() const
{
    return IvNameAndKey(*this);
}

TUdataUdata::TUdataUdata(const QString &Key, const QString &Name, TRQObject *OrgArea, const QString &ContactSourceType)
    : TRQObject(QString(), Key, OrgArea, Name), FContactSourceType(ContactSourceType)
{
}

QString TUdataUdata::GetDisplayText() const
{
    return IvNameAndKey(*this);
}

TIVUdataUdata::TIVUdataUdata(const QString &Key, const QString &Name, TRQObject *OrgArea,
                             const QString &ContactSourceType, const QString &Source, bool SourceReadOnly,
                             const QString &FormatType)
    : TRQObject(QString(), Key, OrgArea, Name), FContactSourceType(ContactSourceType), FSource(Source),
      FSourceReadOnly(SourceReadOnly), FFormatType(FormatType)
{
}

void TIVUdataUdata::SetSource(const QString &Key)
{
    // Choosing the same key again is no change and must not cause a save.
    if (Key == FSource)
        return;
    FSource = Key;
    SetChanged();
}

void TIVUdataUdata::SetFormatType(const QString &FormatType)
{
    if (FormatType == FFormatType)
        return;
    FFormatType = FormatType;
    SetChanged();
}

void TIVUdataUdata::ChangeInDB()
{
    // Without a source key the row is stored without a format type. The field itself is cleared,
    // not just the value sent, so the object matches the server after saving.
    if (FSource.isEmpty())
        FFormatType.clear();
    IvInvoke(IvModule, QStringLiteral("AIVUdataConfigSet"),
             {QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("contact_source_type"), FContactSourceType,
              QStringLiteral("udata_key"), DBName(), QStringLiteral("source_udata_key"), FSource,
              QStringLiteral("format_type"), FFormatType},
             this);
}

TIVUdataList::TIVUdataList()
{
    // RefreshFromDB places keys by index, which needs an unsorted list. Owning the objects also
    // means that its temporary list frees the rows no contact type takes over.
    SetSorted(false);
    SetDuplicates(dupError);
    SetOwnsObjects(true);
}

TUdataContactType::TUdataContactType(const QString &Key, const QString &DisplayText) : TContactSourceType(Key, DisplayText)
{
    IvPrepare(FAvailable);
}

TUdataContactType::~TUdataContactType() = default;

// The setters of a key mark the key itself; this carries the mark over to the type. One unsaved
// key is enough, so the loop stops at the first. The mark is only set here; SetSaved takes it
// back.
void TUdataContactType::CheckModified()
{
    for (TRQObject *k : FKeys)
        if (!k->IsSaved()) {
            SetChanged();
            return;
        }
}

// The type sends no row of its own: each unsaved key writes its own row, and unchanged keys cause
// no server call.
void TUdataContactType::ChangeInDB()
{
    for (TRQObject *k : FKeys)
        if (!k->IsSaved())
            k->SaveToDB();
}

void TUdataContactType::SetSaved()
{
    TContactSourceType::SetSaved();
    // Without this, the next CheckModified would find the keys still unsaved and mark the type
    // changed again.
    FKeys.SetAllSaved();
}

TUdataFieldList::TUdataFieldList()
{
    SetOwnsObjects(true);
    IvPrepare(FFormatTypes);
    IvPrepare(FAllKeys);
    FillPerContactType(*this, [](const TContactSourceType &Type) -> TRQObject * {
        auto *entry = new TUdataContactType(Type.DBName(), Type.GuiName());
        // Possible because the entry derives from TContactSourceType. The class of the same name
        // in IVAutomaticSearchU does not, and takes over only key and name.
        entry->Assign(Type);
        return entry;
    });
}

TUdataFieldList::~TUdataFieldList() = default;

// Compares exactly, including case, and returns nullptr for an unknown key, so callers must test
// the result.
TUdataContactType *TUdataFieldList::FindType(const QString &Key) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->DBName() == Key)
            return GetItem(i);
    return nullptr;
}

// The order of the steps matters: step 4 distributes the keys read in step 2 and names them from
// the list of step 3. Edits not yet saved are lost, because the old keys are freed.
void TUdataFieldList::RefreshFromDB(TRQObject *OrgArea)
{
    FOrgArea = OrgArea;
    // A null area is allowed and is sent as an empty name.
    const QString area = OrgArea ? OrgArea->DBName() : QString();
    // 1. The format types, an empty entry first.
    FFormatTypes.FreeObjects();
    // Lets the user choose no format type. It is added before the rows are read, and the sort
    // below starts at 1 to keep it first.
    FFormatTypes.Add(new TIVUdata);
    IvReadItems<TIVUdata>(FFormatTypes, QStringLiteral("cdsIVFormatTypeConfigGet"), IvModule, QStringLiteral("RefreshFromDB"),
                          {}, QStringLiteral("format_type"), QStringLiteral("gui_description"), OrgArea);
    IvSortByName(FFormatTypes, 1);
    // 2. The area's interaction keys.
    TIVUdataList read;
    ReadProviderRows(QStringLiteral("cdsIVUdataConfigGet"), TCdsCaller(IvModule), QStringLiteral("RefreshFromDB"), QString(),
                     {QStringLiteral("orgarea_name"), area}, [&](IProviderDataSet &ds) {
                         const QString key = FieldStrDef(ds, QStringLiteral("udata_key"), QString());
                         // The key serves as the name for now. If step 4 does not find it among
                         // all keys, it stays, and the object has the same text as key and name.
                         read.Add(new TIVUdataUdata(key, key, OrgArea,
                                                    FieldStrDef(ds, QStringLiteral("contact_source_type"), QString()),
                                                    FieldStrDef(ds, QStringLiteral("source_udata_key"), QString()),
                                                    FieldIntDef(ds, QStringLiteral("source_udata_key_readonly"), 0) != 0,
                                                    FieldStrDef(ds, QStringLiteral("format_type"), QString())));
                     });
    // 3. All contact-data keys.
    FAllKeys.FreeObjects();
    IvReadItems<TIVUdata>(FAllKeys, QStringLiteral("cdsUdataGet"), IvModule, QStringLiteral("RefreshFromDB"),
                          {QStringLiteral("active_user"), ModelSession().ActiveUser()}, QStringLiteral("udata_key"),
                          QStringLiteral("gui_description"), OrgArea);
    // 4. Per type its available keys and its interaction keys.
    for (int i = 0; i < Count(); ++i) {
        TUdataContactType *type = GetItem(i);
        type->SetOrgArea(OrgArea);
        type->FAvailable.FreeObjects();
        // The choice of no source key; saving an interaction key with it also clears the format
        // type.
        type->FAvailable.Add(new TUdataUdata);
        ReadProviderRows(QStringLiteral("cdsUdataGetSubset"), TCdsCaller(IvModule), QStringLiteral("RefreshFromDB"),
                         QString(),
                         {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("contact_source_type"),
                          type->DBName(), QStringLiteral("type"), QString()},
                         [&](IProviderDataSet &ds) {
                             type->FAvailable.Add(new TUdataUdata(FieldStrDef(ds, QStringLiteral("udata_key"), QString()),
                                                                  FieldStrDef(ds, QStringLiteral("gui_description"), QString()),
                                                                  OrgArea, type->DBName()));
                         });
        type->FKeys.FreeObjects();
        // Walking backwards keeps the indexes valid, since an extraction only moves entries
        // already visited, and inserting at the front restores the server's order. With rows A, B,
        // C where A and C belong to this type, C is moved first, B is passed over, and A goes
        // before C.
        for (int k = read.Count() - 1; k >= 0; --k) {
            auto *key = static_cast<TIVUdataUdata *>(read.GetRQObject(k));
            if (key->ContactSourceType() != type->DBName())
                continue;
            // The key must leave the temporary list before the type's list takes it, as both own
            // their objects; otherwise it would be freed when this method returns.
            read.ExtractByIndex(k);
            if (const TRQObject *named = FAllKeys.GetByDBName(key->DBName()))
                key->SetGuiName(named->GuiName());
            key->SetOwner(type);
            type->FKeys.Insert(0, key);
        }
        // Comes last, so that no mark left by the filling of the type or its keys counts as a
        // user's edit.
        type->SetSaved();
    }
}

} // namespace InteractionViewU

namespace IVAutomaticSearchU {

TIVUdata::TIVUdata(const QString &Key, const QString &Name, TRQObject *OrgArea) : TRQObject(QString(), Key, OrgArea, Name)
{
}

QString TIVUdata::GetDisplayText() const
{
    return IvNameAndKey(*this);
}

TUdataContactType::TUdataContactType(const QString &Key, const QString &DisplayText)
    : TRQObject(QString(), Key, nullptr, DisplayText)
{
    // The entry starts without an area and with empty fields; RefreshFromDB supplies both the area
    // and the values.
    IvPrepare(FValueKeys);
}

TUdataContactType::~TUdataContactType() = default;

void TUdataContactType::SetTarget(const QString &Key)
{
    // Only a real difference marks the type. RefreshFromDB writes the fields directly, so loading
    // does not pass through here.
    if (Key == FTarget)
        return;
    FTarget = Key;
    SetChanged();
}

void TUdataContactType::SetValueKey(const QString &Key)
{
    if (Key == FValue)
        return;
    FValue = Key;
    SetChanged();
}

void TUdataContactType::SetFormatType(const QString &FormatType)
{
    if (FormatType == FFormatType)
        return;
    FFormatType = FormatType;
    SetChanged();
}

void TUdataContactType::ChangeInDB()
{
    // A search needs both keys, so half a pair is stored as none: target "cust_no" with an empty
    // value sends three empty texts. Incomplete() is false afterwards, so a caller who wants to
    // warn the user must ask it before saving.
    if (FTarget.isEmpty() || FValue.isEmpty()) {
        FTarget.clear();
        FValue.clear();
        FFormatType.clear();
    }
    IvInvoke(IsModule, QStringLiteral("AIVAutoSearchConfigSet"),
             {QStringLiteral("orgarea_name"), OrgName(), QStringLiteral("contact_source_type"), DBName(),
              QStringLiteral("target_udata_key"), FTarget, QStringLiteral("value_udata_key"), FValue,
              QStringLiteral("format_type"), FFormatType},
             this);
}

TUdataFieldList::TUdataFieldList()
{
    SetOwnsObjects(true);
    IvPrepare(FAllKeys);
    IvPrepare(FSearchable);
    IvPrepare(FFormatTypes);
    FillPerContactType(*this, [](const TContactSourceType &Type) -> TRQObject * {
        return new TUdataContactType(Type.DBName(), Type.GuiName());
    });
}

TUdataFieldList::~TUdataFieldList() = default;

TUdataContactType *TUdataFieldList::FindType(const QString &Key) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->DBName() == Key)
            return GetItem(i);
    return nullptr;
}

// Refills the entries made by the constructor. All keys must be read before the searchable ones,
// which are looked up among them, and the fields must be reset before the area's rows arrive.
void TUdataFieldList::RefreshFromDB(TRQObject *OrgArea)
{
    FOrgArea = OrgArea;
    const QString area = OrgArea ? OrgArea->DBName() : QString();
    // 1. The format types; the key lists emptied.
    FFormatTypes.FreeObjects();
    IvReadItems<TIVUdata>(FFormatTypes, QStringLiteral("cdsIVFormatTypeConfigGet"), IsModule, QStringLiteral("RefreshFromDB"),
                          {}, QStringLiteral("format_type"), QStringLiteral("gui_description"), OrgArea);
    // There is no empty entry in this list, so the sort covers it from 0.
    IvSortByName(FFormatTypes, 0);
    FAllKeys.FreeObjects();
    FSearchable.FreeObjects();
    // 2. All keys, and a copy of each searchable one among them.
    IvReadItems<TIVUdata>(FAllKeys, QStringLiteral("cdsUdataGet"), IsModule, QStringLiteral("RefreshFromDB"),
                          {QStringLiteral("active_user"), ModelSession().ActiveUser()}, QStringLiteral("udata_key"),
                          QStringLiteral("gui_description"), OrgArea);
    ReadProviderRows(QStringLiteral("cdsIVSearchableContactDataGet"), TCdsCaller(IsModule), QStringLiteral("RefreshFromDB"),
                     QString(), {}, [&](IProviderDataSet &ds) {
                         // Adds a copy because both lists own their objects; a shared one would be
                         // freed twice. A searchable key not found among all keys is left out.
                         if (const TRQObject *k = FAllKeys.GetByDBName(FieldStrDef(ds, QStringLiteral("udata_key"), QString())))
                             FSearchable.Add(new TIVUdata(k->DBName(), k->GuiName(), OrgArea));
                     });
    // 3. The area's rows.
    for (int i = 0; i < Count(); ++i) {
        TUdataContactType *type = GetItem(i);
        // The server may send no row for a type. Without the reset, such a type would keep the
        // values of the area shown before.
        type->FTarget.clear();
        type->FValue.clear();
        type->FFormatType.clear();
        type->FEditable = false;
    }
    ReadProviderRows(QStringLiteral("cdsIVAutoSearchConfigGet"), TCdsCaller(IsModule), QStringLiteral("RefreshFromDB"),
                     QString(), {QStringLiteral("orgarea_name"), area}, [&](IProviderDataSet &ds) {
                         TUdataContactType *type = FindType(FieldStrDef(ds, QStringLiteral("contact_source_type"), QString()));
                         // A row of an unknown contact type is passed over; the return leaves only
                         // this row's callback, and reading goes on.
                         if (!type)
                             return;
                         type->FTarget = FieldStrDef(ds, QStringLiteral("target_udata_key"), QString());
                         type->FValue = FieldStrDef(ds, QStringLiteral("value_udata_key"), QString());
                         type->FFormatType = FieldStrDef(ds, QStringLiteral("format_type"), QString());
                         // Editable takes a row from the server and a type other than these two. A
                         // row for "outbound" fills its three fields but leaves the flag false,
                         // and a type without a row keeps the false set above.
                         type->FEditable = type->DBName() != QLatin1String("outbound") &&
                                           type->DBName() != QLatin1String("consultOutbound");
                     });
    // 4. Per type its value keys.
    for (int i = 0; i < Count(); ++i) {
        TUdataContactType *type = GetItem(i);
        // ChangeInDB sends OrgName() as the area, so the entry has to be given its area before it
        // can be saved.
        type->SetOrgArea(OrgArea);
        type->FValueKeys.FreeObjects();
        IvReadItems<TIVUdata>(type->FValueKeys, QStringLiteral("cdsUdataGetSubset"), IsModule, QStringLiteral("RefreshFromDB"),
                              {QStringLiteral("active_user"), ModelSession().ActiveUser(),
                               QStringLiteral("contact_source_type"), type->DBName(), QStringLiteral("type"), QString()},
                              QStringLiteral("udata_key"), QStringLiteral("gui_description"), OrgArea);
        type->SetSaved();
    }
}

} // namespace IVAutomaticSearchU
