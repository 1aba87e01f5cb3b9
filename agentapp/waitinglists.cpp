#include "agentapp/waitinglists.h"

#include "agentapp/currentcontacts.h"
#include "base/exceptions.h"
#include "base/logger.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "base/textutils.h"
#include "connection/appsrvroad.h"
#include "model/appsrvwrite.h"
#include "model/modelsession.h"
#include "model/udatasubset.h"

namespace {

const QString WlModule = QStringLiteral("WLU");

// A method of the application server; a failure or a result other than 0 raises the database exception
// with the parameters under the names given.
void WlInvoke(const QString &Function, const QString &Method, const QVariantList &Values, const QStringList &Names,
              TRQObject *Obj)
{
    TAppSrvArgs args;
    QVariantList pairs{QStringLiteral("active_user"), ModelSession().ActiveUser()};
    for (qsizetype i = 0; i < Values.size(); ++i) {
        args << TAppSrvArg(Values.at(i));
        pairs << Names.value(i) << Values.at(i);
    }
    const QString params = ArgsToText(pairs);
    int code = 0;
    try {
        code = ModelSession().AppServerInvoke(Method, args);
    } catch (const ERQDatabaseException &) {
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, WlModule, Function, Method, params, Obj);
    }
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, WlModule, Function, Method, params, Obj);
}

} // namespace

// --- TWLCols ---

TWLCols::TWLCols(TRQObject *Owner) : FOwner(Owner)
{
    FColumns.SetSorted(false);
    FColumns.SetOwnsObjects(true);
    FAvailable.SetSorted(false);
    FAvailable.SetOwnsObjects(true);
}

TWLCols::~TWLCols() = default;

TRQObject *TWLCols::CopyKey(const TRQObject &Key)
{
    auto *copy = new TRQObject(Key.Value(), Key.DBName(), Key.OrgArea(), Key.GuiName(), false);
    return copy;
}

void TWLCols::Changed()
{
    if (FOwner)
        FOwner->SetChanged();
}

int TWLCols::Width(const TRQObject *Key)
{
    return Key ? Key->Value().toInt() : 0;
}

void TWLCols::SetWidth(int I, int Width)
{
    TRQObject *key = Column(I);
    if (!key || TWLCols::Width(key) == Width)
        return;
    key->SetValue(QString::number(Width));
    Changed();
}

TWLCols *TWLCols::CopyFor(TRQObject *NewOwner) const
{
    auto *copy = new TWLCols(NewOwner);
    for (const TRQObject *k : FColumns)
        copy->FColumns.Add(CopyKey(*k));
    for (const TRQObject *k : FAvailable)
        copy->FAvailable.Add(CopyKey(*k));
    return copy;
}

TWLCols *TWLCols::CreateFromCDS(TRQObject *Owner, const TRQObjectList &Keys, const QString &DataSet,
                                const QString &FuncName, const QVariantList &Params)
{
    auto cols = std::make_unique<TWLCols>(Owner);
    for (const TRQObject *k : Keys) {
        TRQObject *copy = CopyKey(*k);
        copy->SetValue(QString());
        cols->FAvailable.Add(copy);
    }
    int previous = 0;
    ReadProviderRows(DataSet, TCdsCaller(WlModule), FuncName, QString(), Params, [&](IProviderDataSet &ds) {
        const QString keyName = FieldStrDef(ds, QStringLiteral("udata_key"), QString());
        const int pos = FieldIntDef(ds, QStringLiteral("pos"), 0);
        TRQObject *key = nullptr;
        const int at = cols->FAvailable.IndexOfDBName(keyName);
        if (at >= 0) {
            key = cols->FAvailable.ExtractByIndex(at);
        } else {
            key = new TRQObject(QString(), keyName, Owner ? Owner->OrgArea() : nullptr,
                                FieldStrDef(ds, QStringLiteral("gui_description"), keyName), false);
            LogDebug(WlModule, QStringLiteral("CreateFromCDS"), QStringLiteral("Udata key not in subset!"), {keyName});
        }
        key->SetValue(QString::number(FieldIntDef(ds, QStringLiteral("width"), 0)));
        if (pos != previous + 1)
            LogError(WlModule, QStringLiteral("CreateFromCDS"), QStringLiteral("Keys not in order!"),
                     {QString::number(previous), QString::number(pos), keyName});
        previous = pos;
        cols->FColumns.Add(key);
    });
    return cols.release();
}

void TWLCols::SetColumn(int I, TRQObject *Key)
{
    if (Key) {
        const int at = FAvailable.IndexOfObject(Key);
        if (at < 0)
            return;
        FAvailable.ExtractByIndex(at);
    }
    if (I >= 0 && I < FColumns.Count()) {
        Changed();
        TRQObject *old = FColumns.GetRQObject(I);
        if (Key)
            FColumns.PutRQObject(I, Key);
        else
            FColumns.ExtractByIndex(I);
        old->SetValue(QString());
        FAvailable.Add(old);
        return;
    }
    if (Key) {
        FColumns.Add(Key);
        Changed();
    }
}

void TWLCols::MoveColumn(int I, int J)
{
    if (I < 0 || I >= FColumns.Count())
        return;
    J = std::clamp(J, 0, FColumns.Count() - 1);
    if (I == J)
        return;
    TRQObject *key = FColumns.GetRQObject(I);
    FColumns.Move(I, J);
    key->SetChanged();
    Changed();
}

// --- TWLContactType ---

TWLContactType::TWLContactType(const QString &Key, const QString &DisplayText) : TContactSourceType(Key, DisplayText)
{
}

TWLContactType::~TWLContactType() = default;

void TWLContactType::LoadForOrgArea(TRQObject *OrgArea)
{
    SetOrgArea(OrgArea);
    FLayout.reset();
    FDomains.reset();
    FKeys.reset(OrgArea ? TUdataSubsetList::CreateFromDB(OrgArea, DBName()) : new TUdataSubsetList);
    SetSaved();
}

const TRQObjectList &TWLContactType::Keys() const
{
    static const TRQObjectList none;
    return FKeys ? *FKeys : none;
}

TWLCols &TWLContactType::Layout()
{
    if (!FLayout) {
        const bool domainsChanged = FDomains && !FDomains->IsSaved();
        FLayout.reset(TWLCols::CreateFromCDS(this, Keys(), QStringLiteral("cdsUdataGetRQAWL"), QStringLiteral("Layout"),
                                             {QStringLiteral("active_user"), ModelSession().ActiveUser(),
                                              QStringLiteral("orgarea_name"), OrgName(),
                                              QStringLiteral("contact_source_type"), DBName()}));
        if (!domainsChanged)
            SetSaved();
    }
    return *FLayout;
}

TRQObjectList &TWLContactType::Domains()
{
    if (!FDomains) {
        const bool layoutChanged = !IsSaved();
        FDomains = std::make_unique<TRQObjectList>();
        FDomains->SetSorted(false);
        FDomains->SetOwnsObjects(true);
        ReadProviderRows(QStringLiteral("cdsUdataGetRQAWLException"), TCdsCaller(WlModule), QStringLiteral("Domains"),
                         QString(),
                         {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
                          OrgName(), QStringLiteral("contact_source_type"), DBName()},
                         [&](IProviderDataSet &ds) {
                             const QString own = FieldStrDef(ds, QStringLiteral("exception_exists"), QString());
                             FDomains->Add(new TWLException(FieldStrDef(ds, QStringLiteral("domain_name"), QString()),
                                                            FieldStrDef(ds, QStringLiteral("gui_description"), QString()),
                                                            this, own.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0));
                         });
        if (!layoutChanged)
            SetSaved();
    }
    return *FDomains;
}

TWLException *TWLContactType::Domain(int Index)
{
    return Index >= 0 && Index < Domains().Count() ? static_cast<TWLException *>(Domains().GetRQObject(Index)) : nullptr;
}

bool TWLContactType::HoldsChanges() const
{
    return !IsSaved() || (FDomains && !FDomains->IsSaved());
}

void TWLContactType::Revert()
{
    if (FLayout && IsSelfChanged())
        FLayout.reset();
    if (FDomains && !FDomains->IsSaved())
        FDomains.reset();
    SetSaved();
}

void TWLContactType::ChangeInDB()
{
    if (FLayout && IsSelfChanged()) {
        ModelSession().BeginTransaction();
        try {
            WlInvoke(QStringLiteral("ChangeInDB"), QStringLiteral("AUdataDelRQAWL"), {OrgName(), DBName()},
                     {QStringLiteral("orgarea_name"), QStringLiteral("DBName")}, this);
            for (const TRQObject *k : FLayout->Columns())
                WlInvoke(QStringLiteral("ChangeInDB"), QStringLiteral("AUdataAddRQAWL"),
                         {OrgName(), DBName(), k->DBName(), TWLCols::Width(k)},
                         {QStringLiteral("orgarea_name"), QStringLiteral("DBName"), QStringLiteral("udata_key"),
                          QStringLiteral("KeyWidth")},
                         this);
            ModelSession().CommitTransaction();
        } catch (...) {
            ModelSession().RollbackTransaction();
            throw;
        }
        TRQObject::SetSaved();
    }
    if (FDomains)
        for (TRQObject *d : *FDomains)
            if (!d->IsSaved())
                d->SaveToDB();
    SetSaved();
}

// --- TWLException ---

TWLException::TWLException(const QString &Domain, const QString &DisplayText, TWLContactType *Type, bool OwnLayout)
    : TRQObject(QString(), Domain, Type ? Type->OrgArea() : nullptr, DisplayText, false), FType(Type),
      FOwnLayout(OwnLayout)
{
    SetOwner(Type);
}

TWLException::~TWLException()
{
    SetOwner(nullptr);
}

TWLCols &TWLException::Layout()
{
    if (!FOwnLayout)
        return FType->Layout();
    if (!FLayout) {
        const bool saved = IsSaved();
        FLayout.reset(TWLCols::CreateFromCDS(this, FType->Keys(), QStringLiteral("cdsUdataGetRQAWLByWL"),
                                             QStringLiteral("Layout"),
                                             {QStringLiteral("active_user"), ModelSession().ActiveUser(),
                                              QStringLiteral("domain_name"), DBName()}));
        if (saved)
            SetSaved();
    }
    return *FLayout;
}

void TWLException::SetOwnLayout(bool Own)
{
    if (Own == FOwnLayout)
        return;
    FOwnLayout = Own;
    if (Own)
        FLayout.reset(FType->Layout().CopyFor(this));
    else
        FLayout.reset();
    SetChanged();
}

void TWLException::SaveCols()
{
    if (!FOwnLayout || !FLayout) {
        if (!FOwnLayout)
            LogError(ClassName(), QStringLiteral("SaveCols"), QStringLiteral("WL should use default!"), {DBName()});
        return;
    }
    for (const TRQObject *k : FLayout->Columns())
        WlInvoke(QStringLiteral("SaveCols"), QStringLiteral("AUdataAddRQAWLException"),
                 {DBName(), k->DBName(), TWLCols::Width(k)},
                 {QStringLiteral("DBName"), QStringLiteral("KeyID"), QStringLiteral("KeyWidth")}, this);
}

void TWLException::DelCols()
{
    WlInvoke(QStringLiteral("DelCols"), QStringLiteral("AUdataDelRQAWLException"), {DBName()}, {QStringLiteral("DBName")},
             this);
}

void TWLException::ChangeInDB()
{
    ModelSession().BeginTransaction();
    try {
        DelCols();
        SaveCols();
        ModelSession().CommitTransaction();
    } catch (...) {
        ModelSession().RollbackTransaction();
        throw;
    }
}

// --- TWLContactTypeList ---

bool TWLContactTypeList::Listed(const QString &Key)
{
    static const QStringList left{QStringLiteral("inbound"), QStringLiteral("outbound"), QStringLiteral("agentToAgent"),
                                  QStringLiteral("consultAgent"), QStringLiteral("consultOutbound")};
    return !left.contains(Key);
}

TWLContactTypeList::TWLContactTypeList(TRQObject *OrgArea)
{
    SetOwnsObjects(true);
    FillPerContactType(*this, [OrgArea](const TContactSourceType &Type) -> TRQObject * {
        if (!Listed(Type.DBName()))
            return nullptr;
        auto *entry = new TWLContactType(Type.DBName(), Type.GuiName());
        entry->Assign(Type);
        entry->LoadForOrgArea(OrgArea);
        return entry;
    });
}

TWLContactType *TWLContactTypeList::FindType(const QString &Key) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->DBName() == Key)
            return GetItem(i);
    return nullptr;
}
