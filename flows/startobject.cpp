/*
 * Keeps the start objects of the flows, their links to categories and an index over them all. The
 * index reads the category catalogue first, then every start object and every link in one batch,
 * so single objects need no call of their own. A start object outside the index reads its links
 * when they are first asked for. Links are edited by marks and saved with the object. The index
 * owns an object only while its holder is the owner; once adopted it belongs to its flow.
 */
#include "startobject.h"

#include "dialogflow.h"
#include "objectrefs.h"

#include "base/exceptions.h"
#include "connection/vqconnection.h"
#include "model/callrows.h"
#include "model/modelsession.h"

namespace {

const QString StartObjectsProc = QStringLiteral("RQGetStartObjects_3");
// Used in two ways: GetCategories asks for the links of one object, the index for those of all
// objects at once.
const QString StartLinksProc = QStringLiteral("RQGetStartCategories_2");

// Names and values alternate, so further pairs can be appended. The index passes 0 for both ids to
// read every start object.
QVariantList StartObjectKey(int FlowId, int ObjectId)
{
    return {QStringLiteral("DialogFlowId"), FlowId, QStringLiteral("DialogObjectId"), ObjectId};
}

// The flow id fills the upper 32 bits and the object id the lower: flow 3 with object 5 gives
// 12884901893. The cast to quint32 keeps a negative object id from spreading its sign into the
// flow's half.
qint64 StartObjectIndexKey(int FlowId, int ObjectId)
{
    return (qint64(FlowId) << 32) | quint32(ObjectId);
}

QString StartLongTypeName()
{
    const TFlowObjectTypeInfo *info = FlowObjectTypeInfo(fotStart);
    return info ? QString::fromLatin1(info->LongName) : QString();
}

} // namespace

// --- TStartCategory ---

TStartCategory::TStartCategory(int Id, const QString &Name, const QString &Description, bool Protected)
    : TXKQObject(Description.trimmed(), QString::number(Id), Name), FProtected(Protected)
{
}

// The class serves both as an entry of the catalogue and as a link. Only a link is owned by a
// start object, so for a catalogue entry this is null.
TStartObject *TStartCategory::StartObject() const
{
    return dynamic_cast<TStartObject *>(Owner());
}

QString TStartCategory::GetLogName() const
{
    // A link is logged as flow, object and category, such as "3.5:12"; a catalogue entry by its
    // plain database name.
    const TStartObject *so = StartObject();
    if (!so)
        return DBName();
    return QStringLiteral("%1.%2:%3").arg(so->FlowId()).arg(so->Id()).arg(Id());
}

QString TStartCategory::GetLogGuiDescription() const
{
    const TStartObject *so = StartObject();
    return so ? QStringLiteral("%1: %2").arg(so->GuiName(), GuiName()) : GuiName();
}

// Adding and removing a link both need the key of the start object, so a category without one
// raises an error here instead of sending a call with half a key.
QVariantList TStartCategory::LinkParams(const QString &Operation) const
{
    const TStartObject *so = StartObject();
    if (!so)
        throw ERQException(ClassName(), Operation,
                           GuiName() + QStringLiteral(": The category is not linked to a start object"),
                           const_cast<TStartCategory *>(this));
    return StartObjectKey(so->FlowId(), so->Id()) + QVariantList{QStringLiteral("CategoryId"), Id()};
}

void TStartCategory::BatchAdd(IBatchCallList *Batch)
{
    // An existing link counts as made.
    Batch->AddCall(QStringLiteral("RQInsStartCategories_2"), LinkParams(QStringLiteral("BatchAdd")), QString(), 0,
                   nullptr, this, {140513}, {DBParam::FaultMessage});
}

void TStartCategory::BatchDel(IBatchCallList *Batch)
{
    // A link that is gone already counts as removed.
    Batch->AddCall(QStringLiteral("RQDelStartCategories_2"), LinkParams(QStringLiteral("BatchDel")), QString(), 0,
                   nullptr, this, {140522}, {DBParam::FaultMessage});
}

// --- TStartCategoryList ---

TStartCategoryList::TStartCategoryList()
{
    SetSorted(false);
}

TStartCategoryList::~TStartCategoryList()
{
    FreeItems();
}

void TStartCategoryList::FreeItems()
{
    // Runs backwards so that taking an entry out does not shift those still to come; each is out
    // of the list before it is freed.
    for (int i = Count() - 1; i >= 0; --i)
        delete ExtractByIndex(i);
}

// The handler keeps the bare pointer, so List must live until the batch has been executed, which
// for a caller's batch is after this returns.
void TStartCategoryList::Load(TStartCategoryList *List, IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, QStringLiteral("TStartCategoryList"), QStringLiteral("Load"));
    batch->AddCall(QStringLiteral("RQGetCategories_2"), {QStringLiteral("CategoryId"), 0}, QString(), 0,
                   [List](IBatchCall &Call) { List->CategoriesOK(Call); }, nullptr, {}, {DBParam::FaultMessage});
    if (batch.Owned())
        batch->Execute(bmBatch, true);
}

void TStartCategoryList::CategoriesOK(IBatchCall &Call)
{
    // The old entries go before the reply is checked, so a failed read leaves the catalogue empty.
    // Start objects are not affected, since their links are copies and not pointers into it.
    FreeItems();
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!Call.Succeeded() ||
        !rows.MapColumns({QStringLiteral("category_id"), QStringLiteral("category_name"),
                          QStringLiteral("description"), QStringLiteral("protected")},
                         c))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *category = new TStartCategory(int(rows.Int(r, c[0])), rows.Str(r, c[1]), rows.Str(r, c[2]),
                                            rows.Int(r, c[3]) != 0);
        category->SetSaved();
        Add(category);
    }
}

// A link marked for removal is passed over, so the category already counts as not linked before
// the save. AddCategory looks for such links itself.
TStartCategory *TStartCategoryList::FindLink(int CategoryId) const
{
    for (int i = 0; i < Count(); ++i) {
        TStartCategory *link = GetItem(i);
        if (link->Id() == CategoryId && !link->IsDeleted())
            return link;
    }
    return nullptr;
}

bool TStartCategoryList::LinksSaved() const
{
    for (int i = 0; i < Count(); ++i) {
        if (!GetItem(i)->IsSaved())
            return false;
    }
    return true;
}

// Frees the links whose removal was carried out. Those only marked as deleted stay, because the
// save still needs them.
void TStartCategoryList::PurgeRemoved()
{
    for (int i = Count() - 1; i >= 0; --i) {
        if (GetItem(i)->IsRemoved())
            delete ExtractByIndex(i);
    }
}

// --- TStartObject ---

TStartObject::TStartObject(int Id, TDialogFlow *Flow, const QString &TypeName)
    : TAssignmentObjectBase(Id, Flow, TypeName.isEmpty() ? StartLongTypeName() : TypeName, fotStart)
{
}

TStartObject::~TStartObject()
{
    // The index takes the object out by its flow and object id, so this comes first, while both
    // can still be read. When the index goes first it clears FIndex, and this step is skipped.
    if (FIndex)
        FIndex->Forget(this);
    delete FCategories;
    delete FReferences;
}

// An existing list, even an empty one, tells GetCategories that the links are known. The index
// relies on this for objects without links.
void TStartObject::EnsureCategories()
{
    if (!FCategories)
        FCategories = new TStartCategoryList();
}

// Makes a link for a row the database already holds, as a copy of the catalogue entry with this
// object as owner. FCategories must exist; the callers see to that with EnsureCategories.
void TStartObject::AddLinkSaved(const TStartCategory *Category)
{
    auto *link = new TStartCategory(Category->Id(), Category->GuiName(), Category->Value(), Category->Protected());
    link->SetOwner(this);
    link->SetSaved();
    FCategories->Add(link);
}

TStartCategoryList *TStartObject::GetCategories()
{
    if (FCategories)
        return FCategories;
    EnsureCategories();
    TDialogFlowList *flows = FlowList();
    if (!flows)
        return FCategories;
    // The reply names only category ids; name, description and protection come from the catalogue,
    // which this loads if needed.
    TStartCategoryList &catalogue = flows->GetStartCategories();
    TJSONHandle reply;
    const int code = ModelSession().CallSPOut(
        StartLinksProc, StartObjectKey(FlowId(), Id()) + QVariantList{QStringLiteral("CategoryId"), 0},
        {DBParam::FaultMessage}, reply);
    // After a failed call the empty list made above stays, and later calls return it without
    // asking again.
    if (code != 0)
        return FCategories;
    const TRowSet rows(reply.HasData, reply.Columns, reply.Rows);
    const int col = rows.Column(QStringLiteral("category_id"));
    if (!rows.HasRows() || col < 0)
        return FCategories;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const TStartCategory *category = catalogue.GetById(int(rows.Int(r, col)));
        // An id the catalogue does not know is left out, and a repeated row makes no second link.
        if (category && !FCategories->FindLink(category->Id()))
            AddLinkSaved(category);
    }
    return FCategories;
}

bool TStartObject::HasCategory(int CategoryId)
{
    return GetCategories()->FindLink(CategoryId) != nullptr;
}

// A category already linked changes nothing. One whose unlink is still pending gets its old entry
// back, and only otherwise is a new link made.
void TStartObject::AddCategory(const TStartCategory *Category)
{
    if (!Category)
        return;
    TStartCategoryList *links = GetCategories();
    if (links->FindLink(Category->Id()))
        return;
    for (int i = 0; i < links->Count(); ++i) {
        TStartCategory *link = links->GetItem(i);
        if (link->Id() == Category->Id() && link->IsDeleted() && !link->IsRemoved()) {
            // The database still holds this link, so the insert will be answered with 140513,
            // which BatchAdd accepts as success.
            link->SetNew(); // the pending unlink is taken back
            return;
        }
    }
    auto *link = new TStartCategory(Category->Id(), Category->GuiName(), Category->Value(), Category->Protected());
    link->SetSaved(); // made new below, which tells the start object
    link->SetOwner(this);
    links->Add(link);
    link->SetNew();
}

void TStartObject::RemoveCategory(int CategoryId)
{
    TStartCategory *link = GetCategories()->FindLink(CategoryId);
    if (!link)
        return;
    if (link->IsNew()) {
        FCategories->Remove(link);
        delete link;
        // The link is gone and cannot report the change any more, so the object is told directly.
        SetChildChanged(nullptr);
        return;
    }
    // The entry stays in the list until the save has removed the link; CategoryIds and FindLink
    // leave it out meanwhile.
    link->SetDeleted();
}

QList<int> TStartObject::CategoryIds()
{
    QList<int> ids;
    TStartCategoryList *links = GetCategories();
    for (int i = 0; i < links->Count(); ++i) {
        if (!links->GetItem(i)->IsDeleted())
            ids << links->GetItem(i)->Id();
    }
    return ids;
}

// Read once and kept until DropReferences. A pointer got from here is no longer valid after that
// call.
TObjectRefList *TStartObject::GetReferences()
{
    if (!FReferences) {
        FReferences = new TObjectRefList(this);
        FReferences->Load();
    }
    return FReferences;
}

void TStartObject::DropReferences()
{
    delete FReferences;
    FReferences = nullptr;
}

// All columns and the row number are checked before anything is written, so false leaves the
// object as it was. The two id columns are required but not read. SetSaved comes last to settle
// the marks of the setters.
bool TStartObject::ReadDetails(const TRowSet &Reply, int Row)
{
    QList<int> c;
    if (!Reply.MapColumns({QStringLiteral("dialog_flow_id"), QStringLiteral("dialog_object_id"),
                           QStringLiteral("dialog_object_name"), QStringLiteral("description"),
                           QStringLiteral("ivr_statistics")},
                          c) ||
        Row < 0 || Row >= Reply.RowCount())
        return false;
    SetGuiName(Reply.Str(Row, c[2]));
    SetDescription(Reply.Str(Row, c[3]));
    SetIvrStatistics(Reply.Int(Row, c[4]) != 0);
    SetSaved();
    return true;
}

void TStartObject::BatchMod(IBatchCallList *Batch)
{
    // Without a list the links were never read or edited, so there is nothing to save for them.
    if (FCategories)
        FCategories->BatchSaveToDB(Batch);
    // The own update before the base's calls: the marker at their end settles the object after it.
    if (IsSelfChanged())
        Batch->AddCall(QStringLiteral("RQUpdStartObjects"),
                       StartObjectKey(FlowId(), Id()) +
                           QVariantList{QStringLiteral("DialogObjectName"), GuiName(), QStringLiteral("Description"),
                                        Description(), QStringLiteral("IvrStatistics"), GetIvrStatistics() ? 1 : 0},
                       QString(), 0, nullptr, this, {}, {DBParam::FaultMessage});
    TAssignmentObjectBase::BatchMod(Batch);
}

void TStartObject::UpdateFlags()
{
    // Links removed by the save are freed before the base brings the flags up to date.
    if (FCategories)
        FCategories->PurgeRemoved();
    TAssignmentObjectBase::UpdateFlags();
}

bool TStartObject::ChildrenSaved() const
{
    // Links never read cannot have unsaved changes, so a missing list counts as saved.
    return TAssignmentObjectBase::ChildrenSaved() && (!FCategories || FCategories->LinksSaved());
}

void TStartObject::SetSaved()
{
    // The base clears the marks first. Links with unsaved edits then set the child mark again;
    // otherwise rereading the details, which ends in this call, would hide them from the next
    // save.
    TAssignmentObjectBase::SetSaved();
    if (FCategories && !FCategories->LinksSaved())
        SetState(TStatus(ssChildChanged));
}

void RegisterStartObjectClass()
{
    if (FlowObjectClass(fotStart))
        return;
    RegisterFlowObjectClass(fotStart, [](int Id, TDialogFlow *Flow, const QString &TypeName) {
        return new TStartObject(Id, Flow, TypeName);
    });
}

// --- TListList ---

TListList::~TListList()
{
    Clear();
}

void TListList::Clear()
{
    qDeleteAll(FLists);
    FLists.clear();
}

void TListList::Add(TRQObject *Object, const QString &Key)
{
    // A reference to the slot itself: a new key gets a null pointer, and the list made below is
    // stored through it.
    TRQObjectList *&list = FLists[Key];
    if (!list) {
        list = new TRQObjectList();
        list->SetShowMode(smDB);
        list->SetDuplicates(dupIgnore);
    }
    list->Add(Object);
}

TRQObjectList *TListList::GetList(const QString &Key) const
{
    // Unlike the index operator, value() adds no entry for an unknown key, so a lookup leaves the
    // table as it is.
    return FLists.value(Key, nullptr);
}

TRQObject *TListList::Find(const QString &Key, const QString &SubKey) const
{
    const TRQObjectList *list = GetList(Key);
    return list ? list->GetByDBName(SubKey) : nullptr;
}

void TListList::Remove(TRQObject *Object, const QString &Key)
{
    if (TRQObjectList *list = GetList(Key))
        list->Remove(Object);
}

// --- TStartObjectList ---

TStartObjectList::TStartObjectList(TDialogFlowList *FlowList) : FFlowList(FlowList)
{
    // The links name categories of the catalogue: it is read first.
    FFlowList->GetStartCategories();
    std::unique_ptr<IBatchCallList> batch = NewOwnBatch(QStringLiteral("TStartObjectList"), QStringLiteral("Create"));
    // The objects are asked for before the links, because ReadLinks attaches each link to an
    // object that ReadStartObjects has entered.
    batch->AddCall(StartObjectsProc, StartObjectKey(0, 0), QString(), 0,
                   [this](IBatchCall &Call) { ReadStartObjects(Call); }, nullptr, {}, {DBParam::FaultMessage});
    batch->AddCall(StartLinksProc, StartObjectKey(0, 0) + QVariantList{QStringLiteral("CategoryId"), 0}, QString(),
                   0, [this](IBatchCall &Call) { ReadLinks(Call); }, nullptr, {}, {DBParam::FaultMessage});
    batch->Execute(bmBatch, true);
}

TStartObjectList::~TStartObjectList()
{
    if (!IsIndex())
        return;
    // Works on a copy after emptying the tables. Each object loses its back pointer before a
    // possible delete, so its destructor does not call into this list while it is being destroyed.
    // Objects adopted by a flow are left to that flow.
    const QList<TStartObject *> items = FItems;
    FItems.clear();
    FMembers.clear();
    FById.clear();
    FByFlow.Clear();
    for (TStartObject *o : items) {
        o->FIndex = nullptr;
        if (o->Owner() == &FHolder)
            delete o;
    }
}

// Null and objects already present are ignored. Only an index also sets the back pointer and fills
// the lookup tables; a plain list merely collects.
void TStartObjectList::Add(TStartObject *Object)
{
    if (!Object || FMembers.contains(Object))
        return;
    FItems.append(Object);
    FMembers.insert(Object);
    if (IsIndex()) {
        Object->FIndex = this;
        FByFlow.Add(Object, QString::number(Object->FlowId()));
        FById.insert(StartObjectIndexKey(Object->FlowId(), Object->Id()), Object);
    }
}

TStartObject *TStartObjectList::GetStartObject(int FlowId, int ObjectId) const
{
    if (IsIndex())
        return FById.value(StartObjectIndexKey(FlowId, ObjectId), nullptr);
    // A plain list has no lookup table and is searched from the start.
    for (TStartObject *o : FItems) {
        if (o->FlowId() == FlowId && o->Id() == ObjectId)
            return o;
    }
    return nullptr;
}

bool TStartObjectList::OwnsObject(const TStartObject *Object) const
{
    return Object && Object->Owner() == &FHolder;
}

// Hands the object over to its flow. Once the owner is no longer the holder, OwnsObject is false
// and the list's destructor will not delete it, though it stays in the index. An empty type name
// keeps the present one.
void TStartObjectList::Adopt(TStartObject *Object, TDialogFlow *Flow, const QString &TypeName)
{
    Object->SetFlow(Flow);
    if (!TypeName.isEmpty())
        Object->SetTypeName(TypeName);
    Object->SetOwner(Flow);
}

// The keys are worked out from the object's present ids, so these must not change while it is in
// the index. An object that is no member is ignored.
void TStartObjectList::Forget(TStartObject *Object)
{
    if (!FMembers.remove(Object))
        return;
    FItems.removeOne(Object);
    FById.remove(StartObjectIndexKey(Object->FlowId(), Object->Id()));
    FByFlow.Remove(Object, QString::number(Object->FlowId()));
}

void TStartObjectList::ReadStartObjects(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    const int flowCol = rows.Column(QStringLiteral("dialog_flow_id"));
    const int idCol = rows.Column(QStringLiteral("dialog_object_id"));
    if (!Call.Succeeded() || !rows.HasRows() || flowCol < 0 || idCol < 0)
        return;
    int lastFlowId = 0;
    TDialogFlow *flow = nullptr;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const int flowId = int(rows.Int(r, flowCol));
        const int objectId = int(rows.Int(r, idCol));
        // The flow is looked up once for each run of rows with the same id: rows of flows 3, 3, 4
        // need two lookups. The test for row 0 is there because a first id of 0 would equal the
        // starting value.
        if (r == 0 || flowId != lastFlowId) {
            flow = FFlowList->FindFlow(flowId);
            lastFlowId = flowId;
        }
        // Rows of a flow the list does not hold are skipped, as are objects already entered.
        if (!flow || GetStartObject(flowId, objectId))
            continue;
        TStartObject *so = nullptr;
        if (flow->ObjectsLoaded()) {
            // The flow's own instance; one its objects do not hold is left out.
            so = dynamic_cast<TStartObject *>(flow->GetObjects()->GetById(objectId));
            if (!so)
                continue;
        } else {
            so = new TStartObject(objectId, flow);
            // The holder as owner marks the object as the list's own, to be deleted with it unless
            // a flow adopts it.
            so->SetOwner(&FHolder);
            if (!so->ReadDetails(rows, r)) {
                delete so;
                continue;
            }
        }
        // An object without any link gets its empty list here, which saves GetCategories a call
        // for it later.
        so->EnsureCategories();
        Add(so);
    }
}

void TStartObjectList::ReadLinks(IBatchCall &Call)
{
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!Call.Succeeded() ||
        !rows.MapColumns({QStringLiteral("dialog_flow_id"), QStringLiteral("dialog_object_id"),
                          QStringLiteral("category_id")},
                         c))
        return;
    TStartCategoryList &catalogue = FFlowList->GetStartCategories();
    int lastFlow = 0;
    int lastObject = 0;
    TStartObject *so = nullptr;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const int flowId = int(rows.Int(r, c[0]));
        const int objectId = int(rows.Int(r, c[1]));
        // As with the flows above, the object is looked up once for each run of rows of the same
        // flow and object. A null result is remembered too, so the rest of such a run is skipped.
        if (r == 0 || flowId != lastFlow || objectId != lastObject) {
            so = GetStartObject(flowId, objectId);
            lastFlow = flowId;
            lastObject = objectId;
        }
        if (!so)
            continue;
        const TStartCategory *category = catalogue.GetById(int(rows.Int(r, c[2])));
        if (!category)
            continue;
        so->EnsureCategories();
        // Any entry of the category counts, a pending unlink too.
        bool present = false;
        // An object taken from a loaded flow may already carry edited links; leaving its entries
        // alone keeps a pending unlink from being undone by the read.
        for (int i = 0; i < so->FCategories->Count() && !present; ++i)
            present = so->FCategories->GetItem(i)->Id() == category->Id();
        if (!present)
            so->AddLinkSaved(category);
    }
}

// --- TQueryHeaders ---

TQueryHeaders::TQueryHeaders(TRQObject *Table)
{
    if (Table)
        SetOwner(Table);
}

// Kind 1 is the input list and 2 the output list; any other kind gives null, so the caller has to
// check. The pointer leads into this object and is valid only as long as it lives.
QStringList *TQueryHeaders::GetList(int Kind)
{
    if (Kind == 1)
        return &FInput;
    if (Kind == 2)
        return &FOutput;
    return nullptr;
}
