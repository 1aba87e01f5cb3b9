// Connections of agents, groups, skills, queues, quick texts, task types and
// appointment schedules to sub-areas: connect and disconnect on both roads,
// and the reads of an area's connections, of one sub-area's objects and of
// the area's agents.
#include "agent.h"
#include "base/constants.h"
#include "base/exceptions.h"
#include "base/provider.h"
#include "base/textutils.h"
#include "callrows.h"
#include "modelsession.h"
#include "orgarea.h"

#include <QHash>

namespace {

const QString SubModule = QStringLiteral("TSubArea");

// The position of the name in RQObjectTypeNames is the value of the type, so that table and
// TRQObjectType must keep the same order. A name that is missing (index -1) or stands at
// SubAreaObjectTypes or later raises an exception that names the calling Function.
TRQObjectType TypeOfClass(const QString &ClassName, const QString &Function)
{
    const int index = int(RQObjectTypeNames().indexOf(ClassName));
    if (index < 0 || index >= SubAreaObjectTypes)
        throw ERQException(SubModule, Function, QStringLiteral("Unknown object class %1").arg(ClassName));
    return TRQObjectType(index);
}

// The sub-area, the class and the object of one batched connect or disconnect.
struct TConnectOpData
{
    // These are plain pointers, copied into the reply handler, so the sub-area and the object must
    // both still exist when the batch delivers its replies.
    TSubArea *SubArea;
    TRQObjectType Type;
    TRQObject *Object;
};

// Serves all the connect and disconnect methods below. With a batch it only queues the call and
// leaves the lists to the reply handler; without one it calls the application server at once and
// changes the list before it returns.
void ConnectOrDisconnect(bool Connect, TSubArea *SubArea, TRQObject *Object, TRQObjectType Type,
                         IBatchCallList *Batch)
{
    // A null sub-area or object is passed over silently: no call is made and no exception raised.
    if (!SubArea || !Object)
        return;
    const QString cls = RQObjectTypeName(Type);
    if (Batch) {
        const TConnectOpData data{SubArea, Type, Object};
        Batch->AddCall(
            Connect ? QStringLiteral("SubareaObjectConnect") : QStringLiteral("SubareaObjectDisconnect"),
            {QStringLiteral("subarea_name"), SubArea->DBName(), QStringLiteral("object_name"),
             Object->DBName(), QStringLiteral("object_class_name"), cls},
            QString(), 0,
            [data, Connect](IBatchCall &Call) {
                // A failed call leaves the list as it was, so the list keeps matching what the
                // server holds.
                if (!Call.IsOk())
                    return;
                if (Connect)
                    data.SubArea->Objects(data.Type).Add(data.Object);
                else
                    data.SubArea->Objects(data.Type).Remove(data.Object);
            },
            SubArea, Connect ? QList<qint32>{5} : QList<qint32>{2, 3, 5});
        return;
    }
    const QString method =
        Connect ? QStringLiteral("ASubAreaObjectConnect") : QStringLiteral("ASubAreaObjectDisconnect");
    const QString operation = Connect ? QStringLiteral("ConnectObject") : QStringLiteral("DisconnectObject");
    // This text serves the error reports only; the values the server receives are in args.
    const QString params =
        ArgsToText({QStringLiteral("active_user"), ModelSession().ActiveUser(),
                    QStringLiteral("subarea_name"), SubArea->DBName(), QStringLiteral("object_dbname"),
                    Object->DBName(), QStringLiteral("object_type"), cls});
    // The server method takes its arguments by position: sub-area, object, class name.
    QVariantList args{SubArea->DBName(), Object->DBName(), cls};
    int code = 0;
    try {
        code = ModelSession().AppServerCall(method, args);
    } catch (const ERQDatabaseException &) {
        // A database exception leaves unchanged. Other standard exceptions are turned into one
        // below, with the operation, method and parameters added, so callers meet a single
        // exception type for both.
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, SubModule, operation, method, params, SubArea);
    }
    // A result code other than 0 must raise before the list is touched, or the list would show a
    // connection the server refused.
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, SubModule, operation, method, params, SubArea);
    if (Connect)
        SubArea->Objects(Type).Add(Object);
    else
        SubArea->Objects(Type).Remove(Object);
}

// Queues the query that LoadObjects and LoadSubAreaObjects share. The sub-area name is left empty
// and the filter set to the area, so the reply covers the whole area for one type and the handler
// has to sort the rows by sub-area itself.
void AddObjectGet(IBatchCallList *Batch, TOrgArea *Area, TRQObjectType Type, TBatchCallHandler Handler,
                  TRQObject *Owner)
{
    Batch->AddCall(QStringLiteral("SubareaObjectGet"),
                   {QStringLiteral("orgarea_name"), Area->DBName(), QStringLiteral("subarea_name"), QString(),
                    QStringLiteral("area_filter"), QStringLiteral("filterByOrg"),
                    QStringLiteral("object_class_name"), RQObjectTypeName(Type)},
                   QString(), 0, std::move(Handler), Owner);
}

} // namespace

// ---- TSubArea ---------------------------------------------------------------------------------------

void TSubArea::ClearObjects()
{
    // The lists are emptied first, so that none of them still points to a plain object when
    // FPlainObjects frees it.
    for (auto &list : FObjects)
        list->Clear();
    FPlainObjects.FreeObjects();
}

void TSubArea::ConnectObject(TSubArea *SubArea, TRQObject *Object, TRQObjectType Type, IBatchCallList *Batch)
{
    ConnectOrDisconnect(true, SubArea, Object, Type, Batch);
}

void TSubArea::DisconnectObject(TSubArea *SubArea, TRQObject *Object, TRQObjectType Type,
                                IBatchCallList *Batch)
{
    ConnectOrDisconnect(false, SubArea, Object, Type, Batch);
}

// The class name is resolved before ConnectOrDisconnect tests for null, so an unknown class raises
// even when the sub-area or object is null.
void TSubArea::ConnectObjectOfClass(TSubArea *SubArea, TRQObject *Object, const QString &ClassName,
                                    IBatchCallList *Batch)
{
    ConnectObject(SubArea, Object, TypeOfClass(ClassName, QStringLiteral("ConnectObjectOfClass")), Batch);
}

void TSubArea::DisconnectObjectOfClass(TSubArea *SubArea, TRQObject *Object, const QString &ClassName,
                                       IBatchCallList *Batch)
{
    DisconnectObject(SubArea, Object, TypeOfClass(ClassName, QStringLiteral("DisconnectObjectOfClass")),
                     Batch);
}

// Goes through the class name, so it depends on "group" standing in the type name table;
// DisconnectGroup passes otGroup directly.
void TSubArea::ConnectGroup(TSubArea *SubArea, TRQObject *Group, IBatchCallList *Batch)
{
    ConnectObjectOfClass(SubArea, Group, QStringLiteral("group"), Batch);
}

void TSubArea::ConnectSkill(TSubArea *SubArea, TRQObject *Skill, IBatchCallList *Batch)
{
    ConnectObjectOfClass(SubArea, Skill, QStringLiteral("skill"), Batch);
}

void TSubArea::DisconnectGroup(TSubArea *SubArea, TRQObject *Group, IBatchCallList *Batch)
{
    DisconnectObject(SubArea, Group, otGroup, Batch);
}

void TSubArea::DisconnectSkill(TSubArea *SubArea, TRQObject *Skill, IBatchCallList *Batch)
{
    DisconnectObject(SubArea, Skill, otSkill, Batch);
}

// Fills the lists of this sub-area with plain TRQObject entries that carry only key and text, not
// with the TGroup or TSkill objects of the model. One call is queued for each wanted type.
void TSubArea::LoadObjects(const QList<TRQObjectType> &Types, IBatchCallList *Batch)
{
    TOrgArea *area = Area();
    if (!area)
        return;
    TCallerOrOwnBatch batch(Batch, SubModule, QStringLiteral("LoadObjects"));
    // Walking the types instead of the argument gives one call per type, in the order of the enum,
    // even when Types names a type twice.
    for (int t = 0; t < SubAreaObjectTypes; ++t) {
        const auto type = TRQObjectType(t);
        if (!Types.contains(type))
            continue;
        AddObjectGet(
            batch.Get(), area, type,
            [this, type](IBatchCall &Call) {
                const TRowSet rows = TRowSet::FromCall(Call);
                if (!rows.HasRows())
                    return;
                const int name = rows.Column(QStringLiteral("object_name"));
                const int text = rows.Column(QStringLiteral("object_gui_description"));
                const int sub = rows.Column(QStringLiteral("subarea_name"));
                // Key and sub-area columns are required, since without them a row cannot be
                // assigned; the description column is not checked.
                if (name < 0 || sub < 0)
                    return;
                TRQObjectList &list = Objects(type);
                QString previous;
                bool havePrevious = false;
                for (int r = 0; r < rows.RowCount(); ++r) {
                    // The reply holds the rows of every sub-area in the area; only those of this
                    // one count.
                    if (rows.Str(r, sub) != DBName())
                        continue;
                    const QString key = rows.Str(r, name);
                    // Skips repeated keys. With the rows A, A, B the second A equals previous and
                    // is dropped without a search, while GetByDBName catches keys already listed
                    // by an earlier load. havePrevious keeps an empty first key from being taken
                    // for a repeat.
                    if ((havePrevious && key == previous) || list.GetByDBName(key))
                        continue;
                    auto *obj = new TRQObject(QString(), key, Area(), rows.Str(r, text), false);
                    obj->SetOwner(this);
                    // FPlainObjects keeps the object for freeing in ClearObjects; the type list
                    // only refers to it.
                    FPlainObjects.Add(obj);
                    list.Add(obj);
                    previous = key;
                    havePrevious = true;
                }
            },
            this);
    }
    batch.Run();
}

// ---- TOrgArea -----------------------------------------------------------------------------------------

void TOrgArea::ClearSubAreaObjects(bool DropExtra)
{
    Q_UNUSED(DropExtra)
    for (TRQObject *o : FSubAreas)
        static_cast<TSubArea *>(o)->ClearObjects();
    for (TRQObject *o : FExtraSubAreas)
        static_cast<TSubArea *>(o)->ClearObjects();
}

// Links objects the caller already holds to their sub-areas. Objects is searched when the reply
// arrives, so it must live until then, and Handler is called for each object and sub-area pair
// found.
void TOrgArea::LoadSubAreaObjects(TRQObjectList *Objects, TRQObjectType Type, TSubAreaObjectHandler Handler,
                                  IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TOrgArea"), QStringLiteral("LoadSubAreaObjects"));
    // The slot must be filled before the batch runs, because the reply handler reads it. There is
    // one slot per type, so a second load of the same type replaces the list and handler of the
    // first.
    FLoading[size_t(Type)] = TLoadingSlot{Objects, std::move(Handler)};
    AddObjectGet(
        batch.Get(), this, Type, [this, Type](IBatchCall &Call) { SubAreaObjectsLoaded(Type, Call); }, this);
    batch.Run();
}

void TOrgArea::SubAreaObjectsLoaded(TRQObjectType Type, const IBatchCall &Call)
{
    const TLoadingSlot &slot = FLoading[size_t(Type)];
    if (Call.ResultCode() != 0 || !slot.Objects)
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    if (!rows.HasRows())
        return;
    const int name = rows.Column(QStringLiteral("object_name"));
    const int sub = rows.Column(QStringLiteral("subarea_name"));
    const int subText = rows.Column(QStringLiteral("subarea_gui_description"));
    if (name < 0 || sub < 0)
        return;
    // Rows come grouped by object: look the object up anew only when the key changes.
    QHash<QString, TRQObject *> byKey;
    // An index by key spares a walk through the whole list for each new object key in the reply.
    byKey.reserve(slot.Objects->Count());
    for (TRQObject *o : *slot.Objects)
        byKey.insert(o->DBName(), o);
    QString previousKey;
    TRQObject *obj = nullptr;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const QString key = rows.Str(r, name);
        // The test for the first row matters when its key is empty: it would equal the initial
        // previousKey and the lookup would be skipped.
        if (r == 0 || key != previousKey) {
            obj = byKey.value(key);
            previousKey = key;
        }
        const QString subName = rows.Str(r, sub);
        // obj is null when the caller's list does not hold the key; such rows are ignored, and so
        // are rows without a sub-area.
        if (!obj || subName.isEmpty())
            continue;
        // A sub-area the area does not know yet is added here, unlike in LoadAgents, which skips
        // it.
        TSubArea *s = FindOrAddSubArea(subName, rows.Str(r, subText));
        s->Objects(Type).Add(obj);
        // The connection came from the database, so it must not leave the sub-area marked as
        // changed.
        s->SetSaved();
        if (slot.Handler)
            slot.Handler(obj, s);
    }
}

// Reads one row per agent and sub-area, creates each agent once and puts it into the list of all
// agents and into those of its sub-areas. The object lists of all types are emptied first, not
// just the agent lists.
void TOrgArea::LoadAgents()
{
    ClearSubAreaObjects(true);
    IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsAgentSubAreaGet"));
    OpenCds(ds, TCdsCaller(this), QStringLiteral("GetAgents"), QStringLiteral("agent_name"),
            {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
             DBName(), QStringLiteral("subarea_name"), QString(), QStringLiteral("area_filter"),
             QStringLiteral("filterByOrgAndAccess")});
    TRQObjectList &all = FAllSubArea->Objects(otAgent);
    QHash<QString, TRQObject *> byKey;
    // Agents still present in the list of all agents are found here and used again instead of
    // being created a second time.
    for (TRQObject *o : all)
        byKey.insert(o->DBName(), o);
    QString previous;
    TRQObject *agent = nullptr;
    bool first = true;
    for (; !ds.Eof(); ds.Next()) {
        const QString key = FieldStrDef(ds, QStringLiteral("agent_name"), QString());
        // An agent with several sub-areas has several rows; a new lookup is made only when the key
        // changes, and first forces it for the first row even if its key is empty.
        if (first || key != previous) {
            first = false;
            previous = key;
            agent = byKey.value(key);
            if (!agent) {
                agent = new TAgentBase(key, FieldStrDef(ds, QStringLiteral("first_name"), QString()),
                                       FieldStrDef(ds, QStringLiteral("last_name"), QString()), this, false);
                agent->SetOwner(this);
                FLoadedAgents.Add(agent);
                all.Add(agent);
                // Entering the new agent in the index lets a later row find it even if the rows of
                // that agent are not adjacent.
                byKey.insert(key, agent);
            }
        }
        const QString subName = FieldStrDef(ds, QStringLiteral("subarea_name"), QString());
        // An agent without a sub-area has already been added to the list of all agents above, so
        // only the connection is skipped.
        if (subName.isEmpty())
            continue;
        if (TSubArea *s = FindSubArea(subName))
            s->Objects(otAgent).Add(agent);
    }
    ds.Close();
}
