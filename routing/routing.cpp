/*
 * Loads, edits and stores the routing rows of one area and contact source type. The list
 * constructor fixes the load order: the readers of keys and destinations attach records to rows by
 * route id, destinations find their constraint by name, and sorting compares the loaded keys with
 * the search order. A row owns its key copies and destinations and frees them, while queues and
 * constraints are plain pointers into other lists. A row is written with its keys and destinations
 * as one unit, and the list wraps the saving of its rows in a transaction of its own.
 */
#include "routing.h"

#include "escconstr.h"
#include "routingcall.h"
#include "searchorder.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "model/contactsourcetype.h"
#include "model/domain.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/services.h"
#include "model/udata.h"

#include <algorithm>

namespace {

// The index of a text is the numeric value of its TRoutDestType, so the order here must follow the
// enum. rdtNone (6) has no text and lies just past the end.
const QStringList &RoutingDestTexts()
{
    static const QStringList texts{QStringLiteral("Waiting list"), QStringLiteral("Queue"), QStringLiteral("Agent"),
                                   QStringLiteral("External"), QStringLiteral("Escalation point"),
                                   QStringLiteral("End route")};
    return texts;
}

// A row whose single key has this name sorts ahead of the search order and may not start with an
// escalation point.
const QString RoutingSourceEscPointKey = QStringLiteral("sourceEscPoint");

} // namespace

// Example: the items A, B C and 5"x give A,"B C","5""x". An empty item is not quoted, so a list
// holding one empty string gives the same text as an empty list.
QString RoutingCommaText(const QStringList &Items)
{
    QStringList parts;
    for (const QString &s : Items) {
        if (s.contains(u' ') || s.contains(u',') || s.contains(u'"')) {
            QString q = s;
            q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            parts << u'"' + q + u'"';
        } else {
            parts << s;
        }
    }
    return parts.join(u',');
}

// The range check also covers rdtNone: 6 is not below the six texts, so it gives an empty string.
QString RoutDestTypeText(int DestType)
{
    return (DestType >= 0 && DestType < RoutingDestTexts().size()) ? RoutingDestTexts().at(DestType) : QString();
}

// The comparison is exact, including case. A text that is not found gives index -1, which becomes
// rdtNone.
int RoutDestTypeOfText(const QString &Text)
{
    const int i = int(RoutingDestTexts().indexOf(Text));
    return i < 0 ? int(rdtNone) : i;
}

// ---- TRoutDest -------------------------------------------------------------------------------------

TRoutDest::TRoutDest(TRouting *Routing, int DestType)
    : TRQObject(QString(), QString(), nullptr, QString(), true), FRouting(Routing), FDestType(DestType)
{
    SetOwner(Routing);
    // The default constraint exists only once the list has loaded its constraints. Without it
    // FConstraint stays null, and AddToDB raises until one is set.
    if (Routing && Routing->Constraints())
        FConstraint = Routing->Constraints()->DefaultConstraint();
    UpdateIcon();
}

// The first filled column decides the type, in the order queue, agent, external address,
// escalation point, end route. A record with none of them stays rdtNone. The caller takes
// ownership of the result.
TRoutDest *TRoutDest::CreateFromRow(TRouting *Routing, const IProviderDataSet &Row)
{
    auto *d = new TRoutDest(Routing, rdtNone);
    const QString domain = FieldStrDef(Row, QStringLiteral("domain_name"), QString());
    const QString agent = FieldStrDef(Row, QStringLiteral("agent_name"), QString());
    const QString external = FieldStrDef(Row, QStringLiteral("external_address"), QString());
    const QString escPoint = FieldStrDef(Row, QStringLiteral("esc_point_name"), QString());
    // The type is set together with the texts, and the base setters are called directly because
    // the overridden SetValue would look the queue up again.
    auto setTexts = [d](int Type, const QString &Text) {
        d->FDestType = Type;
        d->TRQObject::SetValue(Text);
        d->TRQObject::SetDBName(Text);
        d->TRQObject::SetGuiName(Text);
    };
    if (!domain.isEmpty()) {
        TDomainList *domains = Routing && Routing->RoutingList() ? Routing->RoutingList()->Domains() : nullptr;
        TDomain *q = domains ? domains->FindDomain(domain) : nullptr;
        if (q) {
            // Distribution 2 makes the queue a waiting list; another value, or a queue without a
            // service, makes it rdtPush.
            const bool pull = q->Service() && q->Service()->Distribution() == 2;
            setTexts(pull ? rdtPull : rdtPush, q->DBName());
            d->TRQObject::SetGuiName(q->GuiName());
            d->FDomain = q;
        } else {
            // The queue is not in the domain list, so type and display name come from the record
            // itself. FDomain stays null, and a row that starts with this destination is therefore
            // not queueable.
            const bool pull = FieldStrDef(Row, QStringLiteral("distribution"), QString()) == QLatin1String("pull");
            setTexts(pull ? rdtPull : rdtPush, domain);
            d->TRQObject::SetGuiName(FieldStrDef(Row, QStringLiteral("gui_description"), domain));
        }
    } else if (!agent.isEmpty()) {
        setTexts(rdtAgent, agent);
    } else if (!external.isEmpty()) {
        setTexts(rdtExternal, external);
    } else if (!escPoint.isEmpty()) {
        setTexts(rdtEscPoint, escPoint);
    } else if (FieldIntDef(Row, QStringLiteral("end_route"), 0) == 1) {
        setTexts(rdtEndRoute, QString());
    }
    d->FPosition = FieldIntDef(Row, QStringLiteral("position"), 0);
    TEscConstrList *constraints = Routing ? Routing->Constraints() : nullptr;
    const QString constrName = FieldStrDef(Row, QStringLiteral("escalation_constraint_name"), QString());
    // Replaces the default constraint that the constructor put in, so that a stored destination
    // shows the constraint named in its record.
    d->FConstraint = constraints ? constraints->FindConstr(constrName) : nullptr;
    // The constructor chose the icon for rdtNone, so it has to be worked out again for the real
    // type.
    d->UpdateIcon();
    d->SetSaved();
    return d;
}

void TRoutDest::UpdateIcon()
{
    switch (FDestType) {
    case rdtPull:
    case rdtPush: {
        const TContactSourceType *type = FRouting ? FRouting->SourceType() : nullptr;
        // The last argument is the distribution, with the same 2 for pull that CreateFromRow
        // tests. Media and direction come from the list's source type, so a destination without a
        // row or list gets -1.
        FIcon = type ? ServiceIconIndex(type->Media(), type->Direction(), FDestType == rdtPull ? 2 : 1) : -1;
        break;
    }
    case rdtAgent:
        FIcon = RoutIconAgent;
        break;
    case rdtExternal:
        FIcon = RoutIconExternal;
        break;
    case rdtEscPoint:
        FIcon = RoutIconEscPoint;
        break;
    case rdtEndRoute:
        FIcon = RoutIconEndRoute;
        break;
    default:
        FIcon = -1;
    }
}

// Choosing the present type again keeps the texts. A real change drops them even between waiting
// list and queue, since they named a target of the old type. The base setters avoid a queue lookup
// with an empty name.
void TRoutDest::SetDestType(int DestType)
{
    if (DestType == FDestType)
        return;
    FDestType = DestType;
    FDomain = nullptr;
    TRQObject::SetValue(QString());
    TRQObject::SetGuiName(QString());
    TRQObject::SetDBName(QString());
    UpdateIcon();
    SetChanged();
}

void TRoutDest::SetConstraint(TEscConstr *Constraint)
{
    if (Constraint == FConstraint)
        return;
    FConstraint = Constraint;
    SetChanged();
}

void TRoutDest::SetDomain(TRQObject *Item)
{
    if (Item) {
        // The comparison must come before the setters below, which overwrite the old name.
        // Choosing the same item again does not mark the destination as changed.
        if (Item->DBName() != DBName())
            SetChanged();
        TRQObject::SetValue(Item->DBName());
        TRQObject::SetDBName(Item->DBName());
        // Types up to rdtPush (0 and 1) are queues and show their display name; the others show
        // the short name.
        TRQObject::SetGuiName(FDestType <= rdtPush ? Item->GuiName() : Item->DBName());
        // The cast gives null for an item that is not a queue, so FDomain never points to an agent
        // or an escalation point.
        FDomain = dynamic_cast<TDomain *>(Item);
    } else {
        if (!DBName().isEmpty())
            SetChanged();
        TRQObject::SetValue(QString());
        TRQObject::SetDBName(QString());
        TRQObject::SetGuiName(QString());
        FDomain = nullptr;
    }
}

// The type must be set before the value, because it decides whether the text is looked up as a
// queue or taken as the display name too.
void TRoutDest::SetValue(const QString &Value)
{
    TRQObject::SetValue(Value);
    TRQObject::SetDBName(Value);
    if (FDestType > rdtPush) {
        TRQObject::SetGuiName(Value);
    } else {
        TDomainList *domains = FRouting && FRouting->RoutingList() ? FRouting->RoutingList()->Domains() : nullptr;
        FDomain = domains ? domains->FindDomain(Value) : nullptr;
        if (FDomain)
            TRQObject::SetGuiName(FDomain->GuiName());
    }
}

bool TRoutDest::IsNoEscalation() const
{
    return FConstraint && FConstraint->Base() && FConstraint->Base()->DBName() == NoEscalationName;
}

void TRoutDest::AddToDB()
{
    if (FDestType > rdtEndRoute)
        return;
    // When the row is being written, this exception leaves through WriteRow, which rolls back the
    // row together with the keys and destinations already sent.
    if (!FConstraint)
        throw ERQException(ClassName(), QStringLiteral("AddToDB"),
                           QStringLiteral("You have not entered an escalation constraint"), this);
    // One slot for each target column: queue, agent, external address, escalation point. Both
    // queue types use slot 0 and the others their type minus one, so rdtExternal (3) fills slot 2.
    // An end route leaves the four empty and sends the flag 1 instead.
    QString texts[4];
    if (FDestType <= rdtPush)
        texts[0] = Value();
    else if (FDestType < rdtEndRoute)
        texts[FDestType - 1] = Value();
    TAppSrvArgs args{FRouting ? FRouting->Id() : 0, texts[0], texts[1], texts[2], texts[3],
                     FDestType == rdtEndRoute ? 1 : 0, FConstraint->DBName()};
    RoutingCall::Invoke(FRouting ? static_cast<TRQObject *>(FRouting) : this, QStringLiteral("ARoutingAddDest"),
                        QStringLiteral("AddToDB"), args,
                        {QStringLiteral("active_user"), QStringLiteral("route_id"), QStringLiteral("domain_name"),
                         QStringLiteral("agent_name"), QStringLiteral("external_address"),
                         QStringLiteral("esc_point_name"), QStringLiteral("end_route"),
                         QStringLiteral("escalation_constraint_name")});
}

void TRoutDest::Assign(const TRQObject &Template)
{
    TRQObject::Assign(Template);
    if (const auto *src = dynamic_cast<const TRoutDest *>(&Template)) {
        FDestType = src->FDestType;
        FConstraint = src->FConstraint;
        FIcon = src->FIcon;
    }
}

// ---- TRouting --------------------------------------------------------------------------------------

TRouting::TRouting(int RouteId, TRQObject *OrgArea, TRoutingList *RoutingList)
    : TRQObject(QString(), QString::number(RouteId), OrgArea, QString::number(RouteId), true),
      FRoutingList(RoutingList)
{
}

TRouting::~TRouting()
{
    qDeleteAll(FKeys);
    qDeleteAll(FDests);
}

TContactSourceType *TRouting::SourceType() const
{
    return FRoutingList ? FRoutingList->SourceType() : nullptr;
}

// Null while the list's constructor is still reading rows and keys, because the constraints are
// created after those.
TEscConstrList *TRouting::Constraints() const
{
    return FRoutingList ? FRoutingList->Constraints() : nullptr;
}

QString TRouting::GetCategory() const
{
    return SafeDBName(SourceType());
}

// Passes the saved state down to the keys and destinations, which carry states of their own.
void TRouting::SetSaved()
{
    TRQObject::SetSaved();
    for (TUdata *k : std::as_const(FKeys))
        k->SetSaved();
    for (TRoutDest *d : std::as_const(FDests))
        d->SetSaved();
}

TUdata *TRouting::GetUdata(int Index) const
{
    return (Index >= 0 && Index < FKeys.size()) ? FKeys.at(Index) : nullptr;
}

// Key remains the caller's, since the row stores a copy. An index outside the list, negative ones
// included, appends a key, whereas a null Key with such an index does nothing.
void TRouting::SetUdata(int Index, TUdata *Key)
{
    if (Key) {
        if (Index >= 0 && Index < FKeys.size()) {
            // A key of the same name is left alone together with its value, so this method cannot
            // be used to change only the value.
            if (FKeys.at(Index)->DBName() == Key->DBName())
                return;
            TUdata *copy = TRQObject::CreateCopy(*Key, this);
            delete FKeys.at(Index);
            FKeys[Index] = copy;
        } else {
            FKeys << TRQObject::CreateCopy(*Key, this);
        }
        SetChanged();
    } else if (Index >= 0 && Index < FKeys.size()) {
        delete FKeys.takeAt(Index);
        SetChanged();
    }
}

void TRouting::AddKey(TUdata *Key, const QString &Value)
{
    if (!Key)
        return;
    // The value goes into the copy, so an entry of the shared key list stays without it. Unlike
    // SetUdata this does not mark the row as changed.
    TUdata *copy = TRQObject::CreateCopy(*Key, this);
    copy->SetValue(Value);
    copy->SetSaved();
    FKeys << copy;
}

TRoutDest *TRouting::GetDest(int Index) const
{
    return (Index >= 0 && Index < FDests.size()) ? FDests.at(Index) : nullptr;
}

TRoutDest *TRouting::AddDest(int DestType)
{
    return InsertDest(DestCount(), DestType);
}

TRoutDest *TRouting::InsertDest(int Index, int DestType)
{
    auto *d = new TRoutDest(this, DestType);
    // An index out of range is moved to the nearest end: with three destinations, 9 becomes 3
    // (append) and -1 becomes 0.
    FDests.insert(std::clamp(Index, 0, DestCount()), d);
    SetChanged();
    return d;
}

void TRouting::DeleteDest(TRoutDest *Dest)
{
    // A destination that is not in this row is neither freed nor counted as a change. After a
    // successful call the caller's pointer is no longer valid.
    if (!FDests.removeOne(Dest))
        return;
    delete Dest;
    SetChanged();
}

// Destinations with equal positions keep the order in which they were read. Newly inserted ones
// have position 0, so sorting after an edit would move them ahead of those with positive
// positions.
void TRouting::SortDestsByPosition()
{
    std::stable_sort(FDests.begin(), FDests.end(),
                     [](const TRoutDest *a, const TRoutDest *b) { return a->Position() < b->Position(); });
}

bool TRouting::IsSourceEscPoint() const
{
    return FKeys.size() == 1 && FKeys.first()->DBName() == RoutingSourceEscPointKey;
}

// The first destination must be a queue found in the domain list, with a service and without
// InquiryShow, and the service's media and direction must both be 1.
bool TRouting::IsQueueable() const
{
    if (FDests.isEmpty())
        return false;
    const TDomain *q = FDests.first()->Domain();
    if (!q || !q->InquiryShow() || !q->Service())
        return false;
    if (q->Service()->Media() != 1 || q->Service()->Direction() != 1)
        return false;
    // The search starts at 1 because place 0 is already known to be the queue; one escalation
    // point further on rules the row out.
    return IndexOfDestType(rdtEscPoint, 1) < 0;
}

// The stored flag survives while the row is not queueable, so the mark takes effect again as soon
// as the conditions are met.
bool TRouting::PlaceInQueue() const
{
    return FPlaceInQueue && IsQueueable();
}

void TRouting::SetPlaceInQueue(bool Value)
{
    if (Value == FPlaceInQueue)
        return;
    FPlaceInQueue = Value;
    SetChanged();
    if (!Value || !FRoutingList || FDests.isEmpty())
        return;
    const QString first = FDests.first()->Value();
    int n = -1;
    // The search resumes after the row found last and skips this one. With marked rows 1 and 4, n
    // runs -1, 1, 4 and the third search fails. The inner calls pass false and return before
    // reaching this loop, so the recursion ends there.
    while (FRoutingList->FindQueueRow(first, n, this))
        FRoutingList->GetItem(n)->SetPlaceInQueue(false);
}

int TRouting::IndexOfDestType(int DestType, int From) const
{
    for (int i = std::max(0, From); i < FDests.size(); ++i) {
        if (FDests.at(i)->DestType() == DestType)
            return i;
    }
    return -1;
}

// Refuses an escalation point only at the first place of the sourceEscPoint row; later places may
// hold one.
bool TRouting::GetAllowEscPoint(int Index) const
{
    return !(Index < 1 && IsSourceEscPoint());
}

TRoutOrderRow *TRouting::SearchOrderRow() const
{
    TRoutOrder *order = FRoutingList ? FRoutingList->SearchOrder() : nullptr;
    if (!order)
        return nullptr;
    const QList<TRQObject *> keys(FKeys.cbegin(), FKeys.cend());
    return order->FindRowForKeys(keys);
}

int TRouting::SearchOrderPosition() const
{
    if (IsSourceEscPoint())
        return 0;
    if (const TRoutOrderRow *row = SearchOrderRow())
        return row->Position();
    return OutsidePosition;
}

// Deleted rows are left out, and so is the sourceEscPoint row, which needs no entry in the search
// order.
bool TRouting::IsOutsideSearchOrder() const
{
    return !IsSourceEscPoint() && !IsDeleted() && !SearchOrderRow();
}

// Example: keys A and B C with destination Q1 give A,"B C"--->Q1. The text is not refreshed by
// edits to keys or destinations, so it has to be built again after them.
void TRouting::BuildGuiName()
{
    QStringList keys;
    for (const TUdata *k : std::as_const(FKeys))
        keys << k->DisplayText();
    QStringList dests;
    for (const TRoutDest *d : std::as_const(FDests))
        dests << d->DisplayText();
    SetGuiName(RoutingCommaText(keys) + QStringLiteral("--->") + RoutingCommaText(dests));
}

// Id() must already be the server's id. ARoutingAddDest takes no position, so the destinations
// have to be sent in list order.
void TRouting::RoutsAndDestsToDB()
{
    for (const TUdata *k : std::as_const(FKeys)) {
        TAppSrvArgs args{Id(), k->DBName(), k->Value()};
        RoutingCall::Invoke(this, QStringLiteral("ARoutingAddKey"), QStringLiteral("RoutsAndDestsToDB"), args,
                            {QStringLiteral("active_user"), QStringLiteral("route_id"), QStringLiteral("udata_key"),
                             QStringLiteral("udata_value")});
    }
    for (TRoutDest *d : std::as_const(FDests))
        d->AddToDB();
}

void TRouting::WriteRow(const QString &Method, const QString &Operation)
{
    // The method name also selects the argument list: ARoutingAdd sends area, media and direction,
    // any other name sends the route id.
    const bool adding = Method == QLatin1String("ARoutingAdd");
    ModelSession().BeginTransaction();
    try {
        const int flag = PlaceInQueue() ? 1 : 0;
        if (adding) {
            const TContactSourceType *type = SourceType();
            TAppSrvArgs args{OrgName(), type ? type->GetMediaName() : QString(),
                             type ? type->GetDirectionName() : QString(), flag, TAppSrvArg::Ref(0)};
            RoutingCall::Invoke(this, Method, Operation, args,
                                {QStringLiteral("active_user"), QStringLiteral("orgarea_name"), QStringLiteral("media"),
                                 QStringLiteral("direction"), QStringLiteral("place_in_q_enabled")});
            // The server returns the new id in the fifth argument, the one passed by reference. It
            // must be taken over before the keys and destinations are sent, because they carry it.
            SetId(args.at(4).Value.toInt());
        } else {
            TAppSrvArgs args{Id(), flag};
            RoutingCall::Invoke(this, Method, Operation, args,
                                {QStringLiteral("active_user"), QStringLiteral("route_id"),
                                 QStringLiteral("place_in_q_enabled")});
        }
        RoutsAndDestsToDB();
        ModelSession().CommitTransaction();
    } catch (...) {
        ModelSession().RollbackTransaction();
        // Passing the exception on skips the log entry below and lets SaveAll2DB roll back its own
        // transaction.
        throw;
    }
    // The display name is renewed first so that the row carries its current keys and destinations
    // when it is logged.
    BuildGuiName();
    ModelSession().LogObjectChange(this, GetCategory());
}

void TRouting::AddToDB()
{
    WriteRow(QStringLiteral("ARoutingAdd"), QStringLiteral("AddToDB"));
}

void TRouting::ChangeInDB()
{
    WriteRow(QStringLiteral("ARoutingChange"), QStringLiteral("ChangeInDB"));
}

void TRouting::DelInDB()
{
    TAppSrvArgs args{Id()};
    RoutingCall::InvokeWithoutUser(this, QStringLiteral("ARoutingDel"), QStringLiteral("DelInDB"), args,
                                QStringLiteral("route_id=") + DBName());
    // Comes after the server call, so an exception from that call leaves no log entry.
    ModelSession().AddAdminLog(this, OrgName(), false, GetLogName(), GetLogGuiDescription(),
                               QStringLiteral("delete"), GetCategory(), GetLogClassName());
}

// Source must be a different row, because the own keys and destinations are freed before those of
// Source are read.
void TRouting::Assign(const TRQObject &Source)
{
    TRQObject::Assign(Source);
    const auto *src = dynamic_cast<const TRouting *>(&Source);
    if (!src)
        return;
    FRoutingList = src->FRoutingList;
    qDeleteAll(FKeys);
    FKeys.clear();
    qDeleteAll(FDests);
    FDests.clear();
    for (const TUdata *k : src->FKeys) {
        TUdata *copy = TRQObject::CreateCopy(*k, this);
        copy->SetNew();
        FKeys << copy;
    }
    for (const TRoutDest *d : src->FDests) {
        auto *copy = new TRoutDest(this, d->DestType());
        copy->Assign(*d);
        // TRoutDest::Assign does not look after these texts itself, so they are set here, through
        // the base setters to avoid a queue lookup.
        copy->TRQObject::SetValue(d->Value());
        copy->TRQObject::SetDBName(d->DBName());
        copy->TRQObject::SetGuiName(d->GuiName());
        copy->SetOwner(this);
        copy->SetNew();
        FDests << copy;
    }
    // At most one row per first queue may hold the mark, so a copy with the same first queue must
    // start without it.
    FPlaceInQueue = false;
    SetNew();
}

// ---- TRoutingList ----------------------------------------------------------------------------------

TRoutingList::TRoutingList(TOrgArea *OrgArea, TContactSourceType *SourceType, TUdataList *UdataList,
                           TDomainList *Domains)
    : FOrgArea(OrgArea), FSourceType(SourceType), FDomains(Domains), FUdataList(UdataList)
{
    SetSorted(false);
    if (UdataList)
        UdataList->LoadValueSets(OrgArea);
    if (OrgArea && SourceType)
        SetSearchOrder(new TRoutOrder(OrgArea, *SourceType, UdataList));
    // Rows come first, since keys and destinations are attached to them by route id.
    FillFromDB();
    GetKeysFromDB(UdataList);
    // Must stand before the destinations are read, as CreateFromRow takes each constraint from
    // this list.
    FConstraints = std::make_unique<TEscConstrList>(OrgArea);
    GetDestsFromDB();
    // SetSearchOrder above sorted a list that was still empty; the places can be found only now
    // that the rows have their keys.
    SortBySearchOrder();
    for (TRQObject *o : *this) {
        static_cast<TRouting *>(o)->BuildGuiName();
        o->SetSaved();
    }
}

TRoutingList::~TRoutingList() = default;

TRouting *TRoutingList::NewRouting()
{
    return new TRouting(0, FOrgArea, this);
}

// N is both start and result: pass -1 to begin, then the last hit to go on. When nothing more is
// found N returns to -1, so another call would start from the top. IsQueueable is tested before
// GetDest(0) because it guarantees a first destination.
bool TRoutingList::FindQueueRow(const QString &FirstDestValue, int &N, const TRouting *Skip) const
{
    for (int i = std::max(0, N + 1); i < Count(); ++i) {
        const TRouting *r = GetItem(i);
        if (r == Skip || !r->IsQueueable() || r->GetDest(0)->Value() != FirstDestValue || !r->PlaceInQueue())
            continue;
        N = i;
        return true;
    }
    N = -1;
    return false;
}

int TRoutingList::IndexOfQueueRow(const QString &FirstDestValue, const TRouting *Skip) const
{
    int n = -1;
    return FindQueueRow(FirstDestValue, n, Skip) ? n : -1;
}

void TRoutingList::SetSearchOrder(TRoutOrder *Order)
{
    // Resetting the pointer to the object it already holds would free that object, so the same
    // order is only sorted again. A null Order removes the search order and leaves the rows as
    // they stand.
    if (FSearchOrder.get() != Order)
        FSearchOrder.reset(Order);
    SortBySearchOrder();
}

void TRoutingList::SortBySearchOrder()
{
    if (!FSearchOrder)
        return;
    SetSorted(false);
    // Each comparison looks up both places afresh, so keys and search order must not change during
    // the sort. Rows outside the order have the highest integer and end up last.
    CustomSort([](const TRQObject *a, const TRQObject *b) {
        return static_cast<const TRouting *>(a)->SearchOrderPosition() <
               static_cast<const TRouting *>(b)->SearchOrderPosition();
    });
}

// FSourceType is used without a check; the three readers return early when the area or the source
// type is null.
void TRoutingList::OpenProvider(IProviderDataSet &DataSet, const QString &Operation)
{
    OpenCds(DataSet, TCdsCaller(QStringLiteral("TRoutingList")), Operation, QString(),
            {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
             TRQObject::SafeDBName(FOrgArea), QStringLiteral("media"), FSourceType->GetMediaName(),
             QStringLiteral("direction"), FSourceType->GetDirectionName()});
}

// The key is the route id as text, which the row's constructor stored as its short name. The table
// is a snapshot and does not see rows added afterwards.
QHash<QString, TRouting *> TRoutingList::RowsById() const
{
    QHash<QString, TRouting *> rows;
    rows.reserve(Count());
    for (TRQObject *o : *this)
        rows.insert(o->DBName(), static_cast<TRouting *>(o));
    return rows;
}

TRouting *TRoutingList::RowForId(const QHash<QString, TRouting *> &Rows, const QString &RouteId,
                                 const QString &Operation)
{
    if (TRouting *r = Rows.value(RouteId))
        return r;
    LogError(QStringLiteral("TRoutingList"), Operation, QStringLiteral("RoutID not found: ") + RouteId);
    return nullptr;
}

void TRoutingList::FillFromDB()
{
    if (!FOrgArea || !FSourceType)
        return;
    IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsRoutingGetAll"));
    OpenProvider(ds, QStringLiteral("FillFromDB"));
    for (; !ds.Eof(); ds.Next()) {
        auto *r = new TRouting(FieldIntDef(ds, QStringLiteral("route_id"), 0), FOrgArea, this);
        // Sets the flag directly; SetPlaceInQueue would mark the row as changed and take the mark
        // from other rows.
        r->LoadPlaceInQueue(FieldIntDef(ds, QStringLiteral("place_in_q_enabled"), 0) != 0);
        Add(r);
    }
}

void TRoutingList::GetKeysFromDB(TUdataList *UdataList)
{
    if (!FOrgArea || !FSourceType)
        return;
    IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsRoutingGetAllKeys"));
    OpenProvider(ds, QStringLiteral("GetKeysFromDB"));
    const QHash<QString, TRouting *> rows = RowsById();
    QString lastId;
    TRouting *row = nullptr;
    bool first = true;
    for (; !ds.Eof(); ds.Next()) {
        const QString id = FieldStrDef(ds, QStringLiteral("route_id"), QString());
        // A run of records with the same id needs one lookup: ids 7, 7, 9 cause two. An unknown id
        // is likewise logged once per run. The first flag forces a lookup for the opening record
        // even if its id is empty and so equals the initial lastId.
        if (first || id != lastId) {
            first = false;
            lastId = id;
            row = RowForId(rows, id, QStringLiteral("GetKeysFromDB"));
        }
        if (!row)
            continue;
        const QString keyName = FieldStrDef(ds, QStringLiteral("udata_key"), QString());
        TUdata *key = UdataList ? UdataList->FindKey(keyName) : nullptr;
        std::unique_ptr<TUdata> loose;
        // A key name missing from the shared list is added to it, so later records find it there.
        // Without a list, loose frees the entry at the end of this pass, which is fine because
        // AddKey stores a copy.
        if (!key) {
            auto *u = new TUdata(QString(), keyName, FieldStrDef(ds, QStringLiteral("gui_description"), keyName));
            u->SetSaved();
            if (UdataList)
                UdataList->Add(u);
            else
                loose.reset(u);
            key = u;
        }
        row->AddKey(key, FieldStrDef(ds, QStringLiteral("udata_value"), QString()));
    }
}

void TRoutingList::GetDestsFromDB()
{
    if (!FOrgArea || !FSourceType)
        return;
    IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsRoutingGetAllDest"));
    OpenProvider(ds, QStringLiteral("GetDestsFromDB"));
    const QHash<QString, TRouting *> rows = RowsById();
    QString lastId;
    TRouting *row = nullptr;
    bool first = true;
    for (; !ds.Eof(); ds.Next()) {
        const QString id = FieldStrDef(ds, QStringLiteral("route_id"), QString());
        if (first || id != lastId) {
            first = false;
            lastId = id;
            row = RowForId(rows, id, QStringLiteral("GetDestsFromDB"));
        }
        if (row)
            row->AppendLoadedDest(TRoutDest::CreateFromRow(row, ds));
    }
    // Sorting waits until the last record has been attached, so the provider need not deliver the
    // destinations by position.
    for (TRQObject *o : *this)
        static_cast<TRouting *>(o)->SortDestsByPosition();
}

void TRoutingList::SaveAll2DB(bool MarkAsSaved)
{
    QList<TRouting *> rest;
    for (TRQObject *o : *this)
        rest << static_cast<TRouting *>(o);
    ModelSession().BeginTransaction();
    try {
        // Deleted and unmarked rows go first so that a mark is given up before another row claims
        // it. If it moved from row 5 to row 2, row 5 is saved here and row 2 in the second loop.
        // Walking downwards keeps the remaining indexes valid after removeAt.
        for (int i = int(rest.size()) - 1; i >= 0; --i) {
            TRouting *r = rest.at(i);
            if (r->IsDeleted() || !r->StoredPlaceInQueue()) {
                rest.removeAt(i);
                r->SaveToDB(false);
            }
        }
        for (TRouting *r : std::as_const(rest))
            r->SaveToDB(false);
        ModelSession().CommitTransaction();
    } catch (...) {
        ModelSession().RollbackTransaction();
        throw;
    }
    // Reached only after the commit; on a failure the exception leaves before this loop marks
    // anything as saved.
    if (MarkAsSaved) {
        for (TRQObject *o : *this)
            o->SetSaved();
    }
}
