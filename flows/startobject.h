// Start objects: where calls enter a flow. A start object carries start
// categories (what it may be used for), the objects that refer to it and,
// through its base class, call-parameter assignments. The flow list's
// start-object index reads the start objects of every flow at once, without
// the flows' other objects; one instance is shared by the index and its flow.
// This unit also holds the start categories with their catalogue, the
// two-level string index the start-object index uses, and the input and
// output headings of a query data table.
#pragma once

#include "assignment.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

class TObjectRefList;
class TStartObject;
class TStartObjectList;

// Category ids with a meaning of their own in the editors.
enum TStartCategoryId {
    sciHiddenFromOtherFlows = 9,
    sciGosub = 10,
    sciAgentToolFunction = 14,
    sciAgentToolService = 15
};

// One start category. In the flow list's catalogue a category is shared and never marked; a start
// object's category list holds link entries of its own (copies owned by the start object) whose state
// is the link's: new is to be linked, deleted to be unlinked.
class TStartCategory : public TXKQObject
{
public:
    TStartCategory(int Id = 0, const QString &Name = QString(), const QString &Description = QString(),
                   bool Protected = false);
    QString ClassName() const override { return QStringLiteral("TStartCategory"); }

    bool Protected() const { return FProtected; }
    // The description (the object's value).
    QString Description() const { return Value(); }
    // The start object that owns this link entry; null for a catalogue category.
    TStartObject *StartObject() const;

    QString GetCategory() const override { return QStringLiteral("Start category"); }
    QString GetLogName() const override;
    QString GetLogGuiDescription() const override;

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

private:
    QVariantList LinkParams(const QString &Operation) const;
    bool FProtected = false;
};

// The catalogue of all start categories (owning them), and the type of a start object's list of links
// (owning its link entries).
class TStartCategoryList : public TXKQObjectList
{
public:
    TStartCategoryList();
    ~TStartCategoryList() override;
    QString ClassName() const override { return QStringLiteral("TStartCategoryList"); }
    TStartCategory *GetItem(int Index) const { return static_cast<TStartCategory *>(GetRQObject(Index)); }
    TStartCategory *GetById(int Id) const { return static_cast<TStartCategory *>(TXKQObjectList::GetById(Id)); }

    // Adds the read of every category; without a batch one of its own runs at once as "v1/batch".
    static void Load(TStartCategoryList *List, IBatchCallList *Batch);
    // The reply: the list is emptied (its categories freed) and filled from the rows.
    void CategoriesOK(IBatchCall &Call);

    // Links: the entry of a category id that is not deleted; null.
    TStartCategory *FindLink(int CategoryId) const;
    // Every link entry is saved.
    bool LinksSaved() const;
    // Frees the entries whose delete succeeded.
    void PurgeRemoved();
    void FreeItems();
};

// A start object (type 1).
class TStartObject : public TAssignmentObjectBase
{
public:
    TStartObject(int Id = 0, TDialogFlow *Flow = nullptr, const QString &TypeName = QString());
    ~TStartObject() override;
    QString ClassName() const override { return QStringLiteral("TStartObject"); }

    // The category links, read on first use (unknown category ids skipped).
    TStartCategoryList *GetCategories();
    TStartCategoryList *Categories() const { return FCategories; }
    // An empty list when there is none yet (nothing is read).
    void EnsureCategories();
    // The object is linked to the category (a pending unlink excluded, a pending link included).
    bool HasCategory(int CategoryId);
    // Links the catalogue's category (a pending unlink of it is taken back); the object is told.
    void AddCategory(const TStartCategory *Category);
    // Unlinks the category (a pending link of it is dropped); the object is told.
    void RemoveCategory(int CategoryId);
    // The ids of the linked categories, in list order.
    QList<int> CategoryIds();

    // The objects that refer to this one, read on first use.
    TObjectRefList *GetReferences();
    // The next GetReferences reads them again.
    void DropReferences();

    // The index the object is filed in (null when none); kept by the index.
    TStartObjectList *Index() const { return FIndex; }

    QString GetDetailsProcName() const override { return QStringLiteral("RQGetStartObjects_3"); }
    bool ReadDetails(const TRowSet &Reply, int Row) override;
    void BatchMod(IBatchCallList *Batch) override;
    void UpdateFlags() override;
    bool ChildrenSaved() const override;
    void SetSaved() override;

private:
    friend class TStartObjectList;
    void AddLinkSaved(const TStartCategory *Category);
    TStartCategoryList *FCategories = nullptr;
    TObjectRefList *FReferences = nullptr;
    TStartObjectList *FIndex = nullptr;
};

// Makes type 1 a TStartObject (unless a class is registered for it already).
void RegisterStartObjectClass();

// A sorted index of key texts, each with a sorted list (duplicates ignored, not owning) of the objects
// filed under it; the index owns the lists.
class TListList
{
public:
    TListList() = default;
    ~TListList();
    TListList(const TListList &) = delete;
    TListList &operator=(const TListList &) = delete;

    // Files the object under the key (the key's list is made when absent).
    void Add(TRQObject *Object, const QString &Key);
    // The object filed under Key whose key name is SubKey; null when either is absent.
    TRQObject *Find(const QString &Key, const QString &SubKey) const;
    // The list of a key; null (none is made).
    TRQObjectList *GetList(const QString &Key) const;
    // Takes the object out of the key's list.
    void Remove(TRQObject *Object, const QString &Key);
    int Count() const { return int(FLists.size()); }
    QStringList Keys() const { return FLists.keys(); }
    void Clear();

private:
    QMap<QString, TRQObjectList *> FLists;
};

// Start objects, not owned: either the flow list's index of every start object (made with the flow
// list; it owns only the start objects it created for flows whose objects were not loaded) or a plain
// list an editor hands to the start-object chooser.
class TStartObjectList
{
public:
    // A plain list.
    TStartObjectList() = default;
    // The index: one "v1/batch" with the start objects of all flows and the category links of all.
    explicit TStartObjectList(TDialogFlowList *FlowList);
    ~TStartObjectList();
    TStartObjectList(const TStartObjectList &) = delete;
    TStartObjectList &operator=(const TStartObjectList &) = delete;

    int Count() const { return int(FItems.size()); }
    TStartObject *Get(int Index) const { return FItems.at(Index); }
    const QList<TStartObject *> &Items() const { return FItems; }
    bool Contains(const TStartObject *Object) const { return FMembers.contains(Object); }
    void Add(TStartObject *Object);
    // The start object of the index; null.
    TStartObject *GetStartObject(int FlowId, int ObjectId) const;
    bool IsIndex() const { return FFlowList != nullptr; }
    TDialogFlowList *FlowList() const { return FFlowList; }
    // The index answers for the object (it created it and no flow adopted it).
    bool OwnsObject(const TStartObject *Object) const;
    // A flow adopts a start object of the index: its flow, type name and owner become the flow's.
    void Adopt(TStartObject *Object, TDialogFlow *Flow, const QString &TypeName);
    // The object is going away: it leaves the list.
    void Forget(TStartObject *Object);

    // The owner of the start objects the index created.
    TRQObject *Holder() { return &FHolder; }

private:
    void ReadStartObjects(IBatchCall &Call);
    void ReadLinks(IBatchCall &Call);

    TDialogFlowList *FFlowList = nullptr;
    QList<TStartObject *> FItems;
    QSet<const TStartObject *> FMembers;
    TListList FByFlow;
    // The same objects by flow and object id, for the look-ups while the replies are read.
    QHash<qint64, TStartObject *> FById;
    TRQObject FHolder;
};

// The input (kind 1) and output (kind 2) headings of a query data table, which owns them.
class TQueryHeaders : public TRQObject
{
public:
    explicit TQueryHeaders(TRQObject *Table = nullptr);
    QString ClassName() const override { return QStringLiteral("TQueryHeaders"); }
    // The input list for kind 1, the output list for kind 2; null for any other kind.
    QStringList *GetList(int Kind);

private:
    QStringList FInput;
    QStringList FOutput;
};
