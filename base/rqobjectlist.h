// The list in which administered objects are kept: entries pair a key text
// with an object, and the key text is always taken from the object itself by
// the list's show mode. The list does not own its objects: whoever loads a
// list frees the list and its objects together (FreeAll).
#pragma once

#include "batchcall.h"
#include "rqobject.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Which text of an object is its key in a list.
enum TShowMode {
    smDisplay, // DisplayText
    smGui,     // GuiName
    smDB       // DBName
};

// What a sorted list does with a key it holds already.
enum TDuplicates { dupIgnore, dupAccept, dupError };

// One failed call of a batch save: the fault text and the object the call was for.
struct TSaveFailure
{
    QString FaultText;
    TRQObject *Object = nullptr;
};
using TSaveFailures = QList<TSaveFailure>;

class TRQObjectList
{
public:
    // Sorted, duplicates accepted, case-insensitive, not owning, show mode smDisplay, no owner.
    TRQObjectList();
    virtual ~TRQObjectList();
    TRQObjectList(const TRQObjectList &) = delete;
    TRQObjectList &operator=(const TRQObjectList &) = delete;

    // A list with the show mode, duplicate rule and sorting of Template, holding the same objects
    // (shared); no owner.
    [[nodiscard]] static TRQObjectList *CreateCopy(const TRQObjectList &Template);
    // The objects of List1, in List1's order, that List2 contains (by identity).
    [[nodiscard]] static TRQObjectList *CreateIntersect(const TRQObjectList &List1,
                                                        const TRQObjectList &List2);
    // The objects in both lists; Rest1 and Rest2 receive those only in List1 and only in List2.
    [[nodiscard]] static TRQObjectList *CreateIntersect(const TRQObjectList &List1,
                                                        const TRQObjectList &List2, TRQObjectList &Rest1,
                                                        TRQObjectList &Rest2);
    // Frees every object (from the last to the first), then the list. A null list does nothing.
    static void FreeAll(TRQObjectList *List);

    // The class name of the list (the most derived class), for messages and the log.
    virtual QString ClassName() const;

    // --- Settings ---
    TShowMode ShowMode() const { return FShowMode; }
    // A sorted list is sorted again, also when the mode is already set.
    void SetShowMode(TShowMode Value);
    TRQObject *Owner() const { return FOwner; }
    void SetOwner(TRQObject *Value) { FOwner = Value; }
    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
    // Affects only the matching of key names (IndexOfDBName); sorting and searching ignore case.
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value) { FCaseSensitive = Value; }
    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }
    // Settings and entries of Source (the owner stays).
    void Assign(const TRQObjectList &Source);

    // --- Entries ---
    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.isEmpty(); }
    // The key text of an entry: its object's current text by the show mode.
    virtual QString Get(int Index) const;
    QString Strings(int Index) const { return Get(Index); }
    QStringList Texts() const;
    TRQObject *GetRQObject(int Index) const;
    TRQObject *RQObjects(int Index) const { return GetRQObject(Index); }
    TRQObject *operator[](int Index) const { return GetRQObject(Index); }
    // Replaces the object of an entry (the stored text stays); tells the owner.
    void PutRQObject(int Index, TRQObject *Value);
    // The key text of an object under this list's show mode.
    virtual QString ShowText(const TRQObject *Obj) const;

    class const_iterator
    {
    public:
        const_iterator(const TRQObjectList *list, int index) : FList(list), FIndex(index) {}
        TRQObject *operator*() const { return FList->GetRQObject(FIndex); }
        const_iterator &operator++()
        {
            ++FIndex;
            return *this;
        }
        bool operator!=(const const_iterator &other) const { return FIndex != other.FIndex; }
        bool operator==(const const_iterator &other) const { return FIndex == other.FIndex; }

    private:
        const TRQObjectList *FList;
        int FIndex;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, Count()); }

    // --- Adding, removing, extracting ---
    // Adds under the object's current key text; returns its index. A sorted list that ignores
    // duplicates and holds the key already adds nothing and returns the existing index. Equal keys keep
    // the order in which they were added. Tells the owner when added.
    int Add(TRQObject *RQObject);
    int Add(TRQObject *RQObject, bool &OK);
    // An entry with a text of its own (reported while it has no object).
    int AddObject(const QString &Text, TRQObject *Obj);
    // Inserting at a position and moving entries is for unsorted lists only.
    void Insert(int Index, TRQObject *RQObject);
    void Exchange(int Index1, int Index2);
    void Move(int CurIndex, int NewIndex);
    virtual void AddStrings(TRQObjectList &Strings);
    void AddStrings(const QStringList &Strings);
    // Removes the entry of that object (by identity), freeing it when the list owns its objects (ExtractByIndex
    // keeps it); false when absent.
    bool Remove(TRQObject *RQObject);
    TRQObject *Extract(const QString &Text);
    TRQObject *ExtractByIndex(int Index);
    TRQObject *ExtractByDBName(const QString &DBName);
    void Subtract(const TRQObjectList &ObjectsToRemove);
    void Intersect(const TRQObjectList &List2);
    // Removes, from the last to the first, the entries whose object is in the state (ssSaved: IsSaved;
    // ssChildChanged, ssSelfChanged: IsChanged; ssNew; ssDeleted: IsDeleted; ssRemoved), freeing those
    // objects when DoFree.
    void Remove(SaveStatus Status, bool DoFree);
    void RemoveDeleted(bool DoFree);
    void RemoveNew(bool DoFree);
    // Removes the entry without freeing the object (unless the list owns its objects).
    void DeleteIndex(int Index);
    // Empties the list (freeing the objects only when the list owns them).
    void Clear();

    // Remove, then frees the object (also when it was not in the list).
    virtual void Delete(TRQObject *RQObject);
    // Tells the owner when not empty, frees every object (from the last to the first), clears.
    virtual void FreeObjects();

    // --- Sorting and searching ---
    // Orders the entries by the locale's case-insensitive comparison of their key texts; equal keys keep
    // their order.
    virtual void Sort();
    // Orders the entries by a comparison of their objects (a stable sort); for unsorted lists.
    void CustomSort(const std::function<bool(const TRQObject *, const TRQObject *)> &Less);
    // Binary search of a sorted list: with duplicates accepted, the first of equal keys. Index is the
    // match or the place of insertion.
    virtual bool Find(const QString &S, int &Index) const;
    // The index of a key text (case-insensitive), -1.
    int IndexOf(const QString &S) const;
    // The first index whose object is not Skip and whose display name equals exactly; -1.
    int IndexOf(const QString &GuiName, const TRQObject *Skip) const;
    int IndexOfObject(const TRQObject *Obj) const;
    bool Contains(const TRQObject *RQObject) const { return IndexOfObject(RQObject) >= 0; }

    TRQObject *GetByDBName(const QString &DBName) const;
    TRQObject *GetByDBName(const QString &DBName, int &Index) const;
    TRQObject *GetByGuiName(const QString &GuiName) const;
    // The first object whose Id equals Id; null.
    TRQObject *GetById(int Id) const;
    // The last index whose key name matches (exactly when CaseSensitive, else ignoring case); -1.
    int IndexOfDBName(const QString &DBName) const;
    // With Skip: the first index whose object is not Skip and whose key name matches.
    int IndexOfDBName(const QString &DBName, const TRQObject *Skip) const;
    int IndexOfValue(const QString &Value) const;
    int IndexOfValue(const QString &Value, const TRQObject *Skip) const;
    // An empty name stands for Skip's own name.
    virtual bool UniqueDBName(const TRQObject *Skip, const QString &AName = QString()) const;
    bool UniqueGuiName(const TRQObject *Skip, const QString &AName = QString()) const;
    bool UniqueValue(const TRQObject *Skip, const QString &Value) const;
    bool SameDBNamesAs(const TRQObjectList *List) const;
    bool IsSubSet(const TRQObjectList *List) const;
    bool Overlaps(const TRQObjectList *List) const;
    int UnsavedCount() const;

    // --- State of the objects ---
    virtual bool HasChanged() const;
    virtual bool HasDeleted() const;
    virtual bool HasNew() const;
    virtual bool HasNonDeleted() const;
    virtual bool IsSaved() const;

    // --- Whole-list operations ---
    void SetAllNew();
    void SetAllSaved();
    void SetAllOwner(TRQObject *NewOwner);
    int ReplaceValue(const QString &OldValue, const QString &NewValue);
    QString Values(const QString &Separator) const;
    QString GuiNames(const QString &Separator) const;
    // The DBItemString of the objects joined by "~"; deleted objects only with IncludeDeleted.
    QString AsDBString() const { return AsDBString(true); }
    virtual QString AsDBString(bool IncludeDeleted) const;
    virtual QString AsDBStringAll() const;

    // --- Saving ---
    virtual void SaveAll2DB(bool MarkAsSaved);
    void SaveAllDeleted(bool MarkAsSaved);
    void BatchSaveAllDeleted(TBatchMode Mode);
    // With a batch: each object adds its calls; without: SaveAllChecked(true).
    virtual void BatchSaveToDB(IBatchCallList *Batch);
    // After a successful batch: AfterBatchSave of the objects whose calls all succeeded.
    virtual void AfterBatch(IBatchCallList &Batch);
    // One batch for all objects, in the transaction or the bundle mode; Failures (when given) receives
    // every call that did not succeed.
    virtual void SaveAllInBatch(bool Transaction, TSaveFailures *Failures = nullptr);
    // SaveAllInBatch in the bundle mode; with RaiseErrors the failures are raised as one ERQException.
    virtual void SaveAllChecked(bool RaiseErrors);
    // The message SaveAllChecked raises for the failures (empty when there are none).
    static QString FailureMessage(const TSaveFailures &Failures);

protected:
    void TellOwner();

private:
    void RemoveInState(SaveStatus Status, bool DoFree, bool TellWhenFreeing);
    struct TEntry
    {
        QString Text;
        TRQObject *Object = nullptr;
    };
    int CompareKeys(const QString &A, const QString &B) const;
    bool DBNameMatches(const QString &A, const QString &B) const;
    void CheckIndex(int Index, const char *Operation) const;
    void CheckUnsorted(const char *Operation) const;
    int InsertSorted(const TEntry &Entry);
    void EraseAt(int Index);

    QList<TEntry> FItems;
    TShowMode FShowMode = smDisplay;
    TRQObject *FOwner = nullptr;
    bool FSorted = true;
    TDuplicates FDuplicates = dupAccept;
    bool FCaseSensitive = false;
    bool FOwnsObjects = false;
};
