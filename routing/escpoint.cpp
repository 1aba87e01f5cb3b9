/*
 * Keeps escalation points in step with the server and builds the list of them. A point holds its
 * two areas both as pointers and as names; the pointers may be null, while a save sends the names.
 * TEscPointList::CreateFromDB reads rows against the session's areas and its own routed source
 * types, which the points then refer to without owning them. Adding and changing share one server
 * call.
 */
#include "escpoint.h"

#include "routingcall.h"

#include "base/provider.h"
#include "base/providerdataset.h"
#include "base/textutils.h"
#include "model/modelsession.h"
#include "model/orgarea.h"

// The area names are copied here, so a later save does not depend on the area pointers.
TEscalationPoint::TEscalationPoint(const QString &Name, TRQObject *OriginArea, TRQObject *ReceivingArea,
                                   TContactSourceType *SourceType)
    : TRQObject(QString(), Name, nullptr, Name, true), FOrigin(OriginArea), FReceiving(ReceivingArea),
      FOriginName(SafeDBName(OriginArea)), FReceivingName(SafeDBName(ReceivingArea)), FSourceType(SourceType)
{
}

TEscalationPoint *TEscalationPoint::CreateFromDataSet(const IProviderDataSet &Row, TContactSourceType *SourceType)
{
    const QString from = FieldStrDef(Row, QStringLiteral("orgarea_name_from"), QString());
    const QString to = FieldStrDef(Row, QStringLiteral("orgarea_name_to"), QString());
    auto *p = new TEscalationPoint(FieldStrDef(Row, QStringLiteral("esc_point_name"), QString()),
                                   ModelSession().FindArea(from), ModelSession().FindArea(to), SourceType);
    // The row's own names replace those taken from the areas: when FindArea gives null, a later
    // save still sends the names that came with the row.
    p->FOriginName = from;
    p->FReceivingName = to;
    // The constructor makes a new point; without this, IsNew() would label a later save of a
    // loaded point as AddToDB.
    p->SetSaved();
    return p;
}

void TEscalationPoint::AddToDB()
{
    // The values stand in the order of the parameter names below, starting after active_user. A
    // point without a source type sends empty media and direction.
    TAppSrvArgs args{DBName(), FOriginName, FReceivingName, FSourceType ? FSourceType->GetMediaName() : QString(),
                     FSourceType ? FSourceType->GetDirectionName() : QString()};
    RoutingCall::Invoke(this, QStringLiteral("ARoutingEscPointSet"), IsNew() ? QStringLiteral("AddToDB")
                                                                             : QStringLiteral("ChangeInDB"),
                        args,
                        {QStringLiteral("active_user"), QStringLiteral("esc_point_name"),
                         QStringLiteral("orgarea_name_from"), QStringLiteral("orgarea_name_to"),
                         QStringLiteral("media"), QStringLiteral("direction")});
    ModelSession().LogObjectChange(this, QString());
}

void TEscalationPoint::ChangeInDB()
{
    AddToDB();
}

void TEscalationPoint::DelInDB()
{
    TAppSrvArgs args{DBName()};
    RoutingCall::Invoke(this, QStringLiteral("ARoutingEscPointDel"), QStringLiteral("DelInDB"), args,
                        {QStringLiteral("active_user"), QStringLiteral("esc_point_name")});
    ModelSession().LogObjectChange(this, QString());
}

bool TEscalationPoint::ValidDBName(const QString &Name)
{
    TSyntaxErrorInfo err;
    return ValidDBName(Name, err);
}

bool TEscalationPoint::ValidDBName(const QString &Name, QString &Err)
{
    TSyntaxErrorInfo err;
    const bool ok = ValidDBName(Name, err);
    Err = err.Msg;
    return ok;
}

bool TEscalationPoint::ValidDBName(const QString &Name, TSyntaxErrorInfo &Err)
{
    return ValidateText(Name, Err, 1, CodePageNone, KeyNameChars(), false, NameMaxLength);
}

// ---- TEscPointList ---------------------------------------------------------------------------------

TEscPointList::TEscPointList() : FTypes(TContactTypeList::CreateRouted())
{
    SetOwnsObjects(true);
}

TEscPointList::~TEscPointList()
{
    // The points go while FTypes still exists, because they point into it; members are destroyed
    // before the base class destructor runs.
    Clear();
}

TEscPointList *TEscPointList::CreateFromDB()
{
    // The unique_ptr frees the half-filled list if reading throws; release() hands ownership to
    // the caller.
    auto list = std::make_unique<TEscPointList>();
    // The areas come first, because CreateFromDataSet looks up both ends of a point among them.
    ModelSession().ReloadAreas();
    IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsRoutingEscPointGet"));
    OpenCds(ds, TCdsCaller(QStringLiteral("TEscPointList")), QStringLiteral("CreateFromDB"), QString(),
            {QStringLiteral("active_user"), ModelSession().ActiveUser()});
    for (; !ds.Eof(); ds.Next()) {
        TContactSourceType *type = list->FTypes->FindByNames(FieldStrDef(ds, QStringLiteral("media"), QString()),
                                                             FieldStrDef(ds, QStringLiteral("direction"), QString()));
        if (!type)
            continue;
        list->Add(TEscalationPoint::CreateFromDataSet(ds, type));
    }
    return list.release();
}
