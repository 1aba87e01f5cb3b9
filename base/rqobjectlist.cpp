/*
 * Holds an ordered list of entries, each an object pointer plus a text that serves entries without
 * an object. In a sorted list the shown text is the key: adding goes through InsertSorted and
 * looking up through the binary search of Find, so both rely on the collation order that Sort sets
 * up. Adding and extracting mark the list's owner as changed, while dropping deleted or new
 * objects after a save does not. Saving fills one batch from the objects, executes it, lets
 * completions update their status and gathers the failed calls into one message.
 */
#include "rqobjectlist.h"

#include "exceptions.h"

#include <QCollator>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

namespace {

// The case-insensitive order of key texts in the current default locale. Lists are used by one thread
// only; the collator follows a change of the default locale.
QCollator &KeyCollator()
{
    thread_local QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    // Checked on each use because the default locale can change while the thread runs. A list
    // sorted under the former locale must be sorted again before Find can rely on its order.
    const QLocale current;
    if (collator.locale() != current)
        collator.setLocale(current);
    return collator;
}

} // namespace

TRQObjectList::TRQObjectList() = default;

TRQObjectList::~TRQObjectList()
{
    if (FOwnsObjects) {
        for (int i = Count() - 1; i >= 0; --i)
            delete FItems.at(i).Object;
    }
}

QString TRQObjectList::ClassName() const
{
    return DemangledClassName(typeid(*this));
}

// Copies the entries but shares the objects, and the caller owns the returned list. FOwnsObjects
// and FOwner are not taken over.
TRQObjectList *TRQObjectList::CreateCopy(const TRQObjectList &Template)
{
    auto *list = new TRQObjectList();
    list->FShowMode = Template.FShowMode;
    list->FDuplicates = Template.FDuplicates;
    list->FSorted = Template.FSorted;
    list->FItems = Template.FItems;
    return list;
}

TRQObjectList *TRQObjectList::CreateIntersect(const TRQObjectList &List1, const TRQObjectList &List2)
{
    TRQObjectList *list = CreateCopy(List1);
    list->Intersect(List2);
    return list;
}

TRQObjectList *TRQObjectList::CreateIntersect(const TRQObjectList &List1, const TRQObjectList &List2,
                                              TRQObjectList &Rest1, TRQObjectList &Rest2)
{
    // Assign drops what the two lists held before. Neither may own its objects, since EraseAt
    // below would free objects that the result goes on listing.
    Rest1.Assign(List1);
    Rest2.Assign(List2);
    QList<TRQObject *> both;
    for (int i = List1.Count() - 1; i >= 0; --i) {
        TRQObject *obj = List1.GetRQObject(i);
        if (!obj)
            continue;
        // Entry i of Rest1 is still List1's entry i: only later entries have gone.
        for (int j = Rest2.Count() - 1; j >= 0; --j) {
            if (Rest2.GetRQObject(j) == obj) {
                // With List1 a, b, c and List2 c, d, a the walk meets c, then b, then a.
                // Prepending restores List1's order, so the result is a, c, with b left in Rest1
                // and d in Rest2. The break pairs one entry with one entry, so an object listed
                // twice in only one list leaves its second entry in the rest.
                both.prepend(obj);
                Rest1.EraseAt(i);
                Rest2.EraseAt(j);
                break;
            }
        }
    }
    auto *list = new TRQObjectList();
    list->FShowMode = List1.FShowMode;
    list->FDuplicates = List1.FDuplicates;
    list->FSorted = List1.FSorted;
    for (TRQObject *obj : std::as_const(both)) {
        // Inserted directly rather than through Add, so FDuplicates is not applied and two objects
        // with the same shown text both stay.
        TEntry e{list->ShowText(obj), obj};
        if (list->FSorted)
            list->InsertSorted(e);
        else
            list->FItems.append(e);
    }
    return list;
}

void TRQObjectList::FreeAll(TRQObjectList *List)
{
    if (!List)
        return;
    // An owning list frees its objects in its destructor, so freeing them here as well would do it
    // twice.
    if (!List->FOwnsObjects) {
        for (int i = List->Count() - 1; i >= 0; --i)
            delete List->FItems.at(i).Object;
        List->FItems.clear();
    }
    delete List;
}

// --- Settings ---

void TRQObjectList::SetShowMode(TShowMode Value)
{
    FShowMode = Value;
    // The shown text is the sort key, so after a change of mode Find could miss entries until they
    // are sorted again.
    if (FSorted)
        Sort();
}

void TRQObjectList::SetSorted(bool Value)
{
    if (FSorted == Value)
        return;
    FSorted = Value;
    if (FSorted)
        Sort();
}

void TRQObjectList::Assign(const TRQObjectList &Source)
{
    // Without this test Clear would empty the source before it is copied.
    if (&Source == this)
        return;
    Clear();
    FShowMode = Source.FShowMode;
    FSorted = Source.FSorted;
    FDuplicates = Source.FDuplicates;
    FCaseSensitive = Source.FCaseSensitive;
    FItems = Source.FItems;
}

// --- Entries ---

QString TRQObjectList::ShowText(const TRQObject *Obj) const
{
    if (!Obj)
        return QString();
    switch (FShowMode) {
    case smGui:
        return Obj->GuiName();
    case smDB:
        return Obj->DBName();
    case smDisplay:
        break;
    }
    return Obj->DisplayText();
}

QString TRQObjectList::Get(int Index) const
{
    CheckIndex(Index, "Get");
    const TEntry &e = FItems.at(Index);
    // The text is read from the object at each call, and the stored Text serves only entries
    // without one. Renaming an object therefore changes its key but not its place, and a sorted
    // list needs Sort afterwards.
    return e.Object ? ShowText(e.Object) : e.Text;
}

QStringList TRQObjectList::Texts() const
{
    QStringList texts;
    texts.reserve(Count());
    for (int i = 0; i < Count(); ++i)
        texts.append(Get(i));
    return texts;
}

TRQObject *TRQObjectList::GetRQObject(int Index) const
{
    CheckIndex(Index, "GetRQObject");
    return FItems.at(Index).Object;
}

// Swaps the pointer only: the former object is not freed, the stored Text stays, and a sorted list
// is not put in order again.
void TRQObjectList::PutRQObject(int Index, TRQObject *Value)
{
    CheckIndex(Index, "PutRQObject");
    FItems[Index].Object = Value;
    TellOwner();
}

void TRQObjectList::CheckIndex(int Index, const char *Operation) const
{
    if (Index < 0 || Index >= Count())
        throw ERQException(ClassName(), QString::fromLatin1(Operation),
                           QStringLiteral("List index out of bounds (%1)").arg(Index));
}

// Placing an entry by position could break the key order that Find and InsertSorted depend on.
void TRQObjectList::CheckUnsorted(const char *Operation) const
{
    if (FSorted)
        throw ERQException(ClassName(), QString::fromLatin1(Operation),
                           QStringLiteral("Operation not allowed on sorted list"));
}

void TRQObjectList::TellOwner()
{
    if (FOwner)
        FOwner->SetChildChanged(nullptr);
}

int TRQObjectList::CompareKeys(const QString &A, const QString &B) const
{
    return KeyCollator().compare(A, B);
}

bool TRQObjectList::DBNameMatches(const QString &A, const QString &B) const
{
    return FCaseSensitive ? A == B : CompareKeys(A, B) == 0;
}

// --- Adding, removing, extracting ---

int TRQObjectList::InsertSorted(const TEntry &Entry)
{
    const QString key = Entry.Object ? ShowText(Entry.Object) : Entry.Text;
    // Where the search for the key ends: before the first equal key, so an entry added later stands
    // before the equal ones already there.
    int lo = 0;
    // The range is half open. For keys a, b, b, c and a new b, mid 2 makes hi 2, mid 1 makes hi 1,
    // mid 0 makes lo 1, and the entry goes in at 1.
    int hi = Count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (CompareKeys(Get(mid), key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    FItems.insert(lo, Entry);
    return lo;
}

int TRQObjectList::Add(TRQObject *RQObject)
{
    bool ok = false;
    return Add(RQObject, ok);
}

int TRQObjectList::Add(TRQObject *RQObject, bool &OK)
{
    // OK stays false when dupIgnore returns the place of the entry already there, so the caller
    // can tell that RQObject was not taken in and still has to deal with it.
    OK = false;
    const QString key = ShowText(RQObject);
    int index = Count();
    if (FSorted) {
        int found = 0;
        // Equal means the same shown text under the collator, not the same object. An unsorted
        // list skips this check and takes duplicates whatever FDuplicates says.
        if (Find(key, found)) {
            if (FDuplicates == dupIgnore)
                return found;
            if (FDuplicates == dupError)
                throw ERQException(ClassName(), QStringLiteral("Add"),
                                   QStringLiteral("String list does not allow duplicates"), RQObject);
        }
        index = InsertSorted({key, RQObject});
    } else {
        FItems.append({key, RQObject});
    }
    OK = true;
    TellOwner();
    return index;
}

int TRQObjectList::AddObject(const QString &Text, TRQObject *Obj)
{
    const TEntry e{Text, Obj};
    int index = Count();
    if (FSorted) {
        int found = 0;
        // The key is the object's shown text when there is an object; Text is the key only for an
        // entry without one.
        if (Find(Obj ? ShowText(Obj) : Text, found)) {
            if (FDuplicates == dupIgnore)
                return found;
            if (FDuplicates == dupError)
                throw ERQException(ClassName(), QStringLiteral("AddObject"),
                                   QStringLiteral("String list does not allow duplicates"), Obj);
        }
        index = InsertSorted(e);
    } else {
        FItems.append(e);
    }
    TellOwner();
    return index;
}

void TRQObjectList::Insert(int Index, TRQObject *RQObject)
{
    CheckUnsorted("Insert");
    // Index may equal Count, which appends, so CheckIndex would be too strict here.
    if (Index < 0 || Index > Count())
        throw ERQException(ClassName(), QStringLiteral("Insert"),
                           QStringLiteral("List index out of bounds (%1)").arg(Index));
    FItems.insert(Index, {ShowText(RQObject), RQObject});
    TellOwner();
}

void TRQObjectList::Exchange(int Index1, int Index2)
{
    CheckUnsorted("Exchange");
    CheckIndex(Index1, "Exchange");
    CheckIndex(Index2, "Exchange");
    FItems.swapItemsAt(Index1, Index2);
}

void TRQObjectList::Move(int CurIndex, int NewIndex)
{
    CheckUnsorted("Move");
    CheckIndex(CurIndex, "Move");
    CheckIndex(NewIndex, "Move");
    // NewIndex is the place after the move: with a, b, c, moving 0 to 2 gives b, c, a. Neither
    // this nor Exchange tells the owner, so order alone does not count as a change.
    FItems.move(CurIndex, NewIndex);
}

void TRQObjectList::AddStrings(TRQObjectList &Strings)
{
    if (&Strings == this) {
        const QList<TEntry> items = FItems;
        for (const TEntry &e : items) {
            if (FSorted)
                InsertSorted(e);
            else
                FItems.append(e);
        }
        TellOwner();
        return;
    }
    const TShowMode sourceMode = Strings.FShowMode;
    // A source sorted by another text is switched to this list's mode for the loop, which sorts it
    // again, so its entries come over in the order and with the texts used here. Its own mode is
    // put back afterwards.
    const bool switchMode = Strings.FSorted && sourceMode != FShowMode;
    if (switchMode)
        Strings.SetShowMode(FShowMode);
    for (int i = 0; i < Strings.Count(); ++i) {
        const TEntry e{Strings.Get(i), Strings.GetRQObject(i)};
        if (FSorted) {
            int found = 0;
            if (FDuplicates != dupAccept && Find(e.Object ? ShowText(e.Object) : e.Text, found)) {
                if (FDuplicates == dupIgnore)
                    continue;
                // The source must get its mode back on this way out too. Entries added before the
                // duplicate stay in the list.
                if (switchMode)
                    Strings.SetShowMode(sourceMode);
                throw ERQException(ClassName(), QStringLiteral("AddStrings"),
                                   QStringLiteral("String list does not allow duplicates"), e.Object);
            }
            InsertSorted(e);
        } else {
            FItems.append(e);
        }
    }
    if (switchMode)
        Strings.SetShowMode(sourceMode);
    TellOwner();
}

void TRQObjectList::AddStrings(const QStringList &Strings)
{
    for (const QString &s : Strings) {
        if (FSorted) {
            int found = 0;
            if (FDuplicates != dupAccept && Find(s, found)) {
                if (FDuplicates == dupIgnore)
                    continue;
                throw ERQException(ClassName(), QStringLiteral("AddStrings"),
                                   QStringLiteral("String list does not allow duplicates"));
            }
            InsertSorted({s, nullptr});
        } else {
            FItems.append({s, nullptr});
        }
    }
    TellOwner();
}

void TRQObjectList::EraseAt(int Index)
{
    // The entry goes before the object is freed, because a destructor may look for its object in
    // the lists and must not find it here. The owner is not told and the index is not checked;
    // both are left to the caller.
    TRQObject *obj = FItems.at(Index).Object;
    FItems.removeAt(Index);
    if (FOwnsObjects)
        delete obj;
}

void TRQObjectList::DeleteIndex(int Index)
{
    CheckIndex(Index, "DeleteIndex");
    EraseAt(Index);
}

// Keeps the objects of a list that does not own them and does not mark the owner. FreeObjects
// frees them in either case and tells the owner.
void TRQObjectList::Clear()
{
    if (FOwnsObjects) {
        for (int i = Count() - 1; i >= 0; --i)
            delete FItems.at(i).Object;
    }
    FItems.clear();
}

bool TRQObjectList::Remove(TRQObject *RQObject)
{
    // Takes the first entry that holds the object; null matches the first entry without an object.
    // On an owning list the pointer is dead once true is returned.
    const int index = IndexOfObject(RQObject);
    if (index < 0)
        return false;
    FItems.removeAt(index);
    TellOwner();
    if (FOwnsObjects)
        delete RQObject;
    return true;
}

// The object passes to the caller and is not freed, even by an owning list.
TRQObject *TRQObjectList::ExtractByIndex(int Index)
{
    CheckIndex(Index, "ExtractByIndex");
    TRQObject *obj = FItems.at(Index).Object;
    FItems.removeAt(Index);
    TellOwner();
    return obj;
}

// Null can mean not found, or that the entry taken out held only a text.
TRQObject *TRQObjectList::Extract(const QString &Text)
{
    const int index = IndexOf(Text);
    return index < 0 ? nullptr : ExtractByIndex(index);
}

TRQObject *TRQObjectList::ExtractByDBName(const QString &DBName)
{
    const int index = IndexOfDBName(DBName);
    return index < 0 ? nullptr : ExtractByIndex(index);
}

void TRQObjectList::Subtract(const TRQObjectList &ObjectsToRemove)
{
    if (&ObjectsToRemove == this) {
        // Remove shortens the list being walked, so subtracting a list from itself needs a copy of
        // the entries.
        const QList<TEntry> items = FItems;
        for (const TEntry &e : items)
            Remove(e.Object);
        return;
    }
    for (int i = 0; i < ObjectsToRemove.Count(); ++i)
        Remove(ObjectsToRemove.GetRQObject(i));
}

void TRQObjectList::Intersect(const TRQObjectList &List2)
{
    for (int i = Count() - 1; i >= 0; --i) {
        if (!List2.Contains(FItems.at(i).Object))
            EraseAt(i);
    }
}

namespace {

bool InState(const TRQObject *obj, SaveStatus status)
{
    if (!obj)
        return false;
    // Both change bits select an object with either of them, and ssDeleted also selects one in
    // ssRemoved, because IsDeleted covers both.
    switch (status) {
    case ssSaved:
        return obj->IsSaved();
    case ssChildChanged:
    case ssSelfChanged:
        return obj->IsChanged();
    case ssNew:
        return obj->IsNew();
    case ssDeleted:
        return obj->IsDeleted();
    case ssRemoved:
        return obj->IsRemoved();
    }
    return false;
}

} // namespace

void TRQObjectList::Remove(SaveStatus Status, bool DoFree)
{
    RemoveInState(Status, DoFree, true);
}

void TRQObjectList::RemoveInState(SaveStatus Status, bool DoFree, bool TellWhenFreeing)
{
    for (int i = Count() - 1; i >= 0; --i) {
        TRQObject *obj = FItems.at(i).Object;
        if (!InState(obj, Status))
            continue;
        // DoFree frees the object even when the list does not own it. Its entry is emptied first,
        // so a destructor that removes the object from its lists finds nothing here, and entry i
        // is still the right one to take out. Without DoFree, EraseAt frees only in an owning
        // list, and the owner is not told.
        if (DoFree) {
            if (TellWhenFreeing)
                PutRQObject(i, nullptr);
            else
                FItems[i].Object = nullptr;
            delete obj;
            FItems.removeAt(i);
        } else {
            EraseAt(i);
        }
    }
}

// What a save left behind is dropped without telling the owner: the owner is not changed by it.
void TRQObjectList::RemoveDeleted(bool DoFree)
{
    RemoveInState(ssDeleted, DoFree, false);
}

void TRQObjectList::RemoveNew(bool DoFree)
{
    RemoveInState(ssNew, DoFree, false);
}

void TRQObjectList::Delete(TRQObject *RQObject)
{
    const bool removed = Remove(RQObject);
    // An owning list freed it on removal.
    if (!(removed && FOwnsObjects))
        delete RQObject;
}

void TRQObjectList::FreeObjects()
{
    // Told while the objects still exist, because handlers run inside the call and may read the
    // list. An empty list leaves the owner unmarked.
    if (!IsEmpty())
        TellOwner();
    for (int i = Count() - 1; i >= 0; --i)
        delete FItems.at(i).Object;
    FItems.clear();
}

// --- Sorting and searching ---

void TRQObjectList::Sort()
{
    const int n = Count();
    if (n < 2)
        return;
    // Compared one pair at a time: sort keys do not honour case-insensitivity in every locale.
    QStringList keys;
    // Each key is read once, then index numbers are sorted. Texts b, A, a give order 1, 2, 0; the
    // stable sort leaves A before a, since they compare equal.
    keys.reserve(n);
    for (int i = 0; i < n; ++i)
        keys.append(Get(i));
    QCollator &collator = KeyCollator();
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys, &collator](int a, int b) {
        return collator.compare(keys.at(a), keys.at(b)) < 0;
    });
    QList<TEntry> sorted;
    sorted.reserve(n);
    for (int i : order)
        sorted.append(FItems.at(i));
    FItems = std::move(sorted);
}

void TRQObjectList::CustomSort(const std::function<bool(const TRQObject *, const TRQObject *)> &Less)
{
    // Less receives null for entries without an object and must cope with it. FSorted is not
    // changed, so this order suits a list that is not sorted by key.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [&Less](const TEntry &a, const TEntry &b) { return Less(a.Object, b.Object); });
}

// Binary search that needs the list in key order. When S is missing, Index is the place where it
// would be inserted. With keys b, b, b and S equal to b, the first mid is 1: under dupAccept the
// search goes on to the left and ends with Index 0, otherwise lo = mid ends the loop at once with
// Index 1.
bool TRQObjectList::Find(const QString &S, int &Index) const
{
    bool found = false;
    int lo = 0;
    int hi = Count() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareKeys(Get(mid), S);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (FDuplicates != dupAccept)
                    lo = mid;
            }
        }
    }
    Index = lo;
    return found;
}

int TRQObjectList::IndexOf(const QString &S) const
{
    if (FSorted) {
        int index = 0;
        return Find(S, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i) {
        if (CompareKeys(Get(i), S) == 0)
            return i;
    }
    return -1;
}

// Unlike the form without Skip, this compares the display name itself, exactly and whatever the
// show mode is.
int TRQObjectList::IndexOf(const QString &GuiName, const TRQObject *Skip) const
{
    for (int i = 0; i < Count(); ++i) {
        const TRQObject *obj = FItems.at(i).Object;
        if (obj && obj != Skip && obj->GuiName() == GuiName)
            return i;
    }
    return -1;
}

int TRQObjectList::IndexOfObject(const TRQObject *Obj) const
{
    // A plain walk over the entries, without a call per entry: every object of a list freed removes
    // itself from the lists it is in (a user from its teams' lists), a walk over a team's ten thousand
    // users for each of them.
    const TEntry *entries = FItems.constData();
    const qsizetype count = FItems.size();
    for (qsizetype i = 0; i < count; ++i) {
        if (entries[i].Object == Obj)
            return int(i);
    }
    return -1;
}

// Exact comparison and first match, whatever FCaseSensitive says. The overload with Index goes
// through IndexOfDBName and takes the last match: with names ab, AB and FCaseSensitive false,
// searching ab gives entry 0 here and entry 1 there.
TRQObject *TRQObjectList::GetByDBName(const QString &DBName) const
{
    for (const TEntry &e : FItems) {
        if (e.Object && e.Object->DBName() == DBName)
            return e.Object;
    }
    return nullptr;
}

TRQObject *TRQObjectList::GetByDBName(const QString &DBName, int &Index) const
{
    Index = IndexOfDBName(DBName);
    return Index < 0 ? nullptr : FItems.at(Index).Object;
}

TRQObject *TRQObjectList::GetByGuiName(const QString &GuiName) const
{
    for (const TEntry &e : FItems) {
        if (e.Object && e.Object->GuiName() == GuiName)
            return e.Object;
    }
    return nullptr;
}

// The default GetId gives -1 for a key name that is no number, so searching for -1 returns the
// first such object.
TRQObject *TRQObjectList::GetById(int Id) const
{
    for (const TEntry &e : FItems) {
        if (e.Object && e.Object->Id() == Id)
            return e.Object;
    }
    return nullptr;
}

// Searches from the end, so the last match wins; the form with Skip goes from the start and
// returns the first one.
int TRQObjectList::IndexOfDBName(const QString &DBName) const
{
    for (int i = Count() - 1; i >= 0; --i) {
        const TRQObject *obj = FItems.at(i).Object;
        if (obj && DBNameMatches(obj->DBName(), DBName))
            return i;
    }
    return -1;
}

int TRQObjectList::IndexOfDBName(const QString &DBName, const TRQObject *Skip) const
{
    if (!Skip)
        return IndexOfDBName(DBName);
    for (int i = 0; i < Count(); ++i) {
        const TRQObject *obj = FItems.at(i).Object;
        if (obj && obj != Skip && DBNameMatches(obj->DBName(), DBName))
            return i;
    }
    return -1;
}

int TRQObjectList::IndexOfValue(const QString &Value) const
{
    for (int i = Count() - 1; i >= 0; --i) {
        const TRQObject *obj = FItems.at(i).Object;
        if (obj && obj->Value() == Value)
            return i;
    }
    return -1;
}

int TRQObjectList::IndexOfValue(const QString &Value, const TRQObject *Skip) const
{
    if (!Skip)
        return IndexOfValue(Value);
    for (int i = 0; i < Count(); ++i) {
        const TRQObject *obj = FItems.at(i).Object;
        if (obj && obj != Skip && obj->Value() == Value)
            return i;
    }
    return -1;
}

// An empty AName stands for the name Skip already has, and Skip itself is left out, so an object
// does not clash with itself. In a list with x and y, asking for y with name x gives false.
// Objects marked deleted still count as taking their name.
bool TRQObjectList::UniqueDBName(const TRQObject *Skip, const QString &AName) const
{
    const QString name = AName.isEmpty() ? TRQObject::SafeDBName(Skip) : AName;
    return IndexOfDBName(name, Skip) < 0;
}

bool TRQObjectList::UniqueGuiName(const TRQObject *Skip, const QString &AName) const
{
    const QString name = AName.isEmpty() ? TRQObject::SafeGuiName(Skip) : AName;
    return IndexOf(name, Skip) < 0;
}

bool TRQObjectList::UniqueValue(const TRQObject *Skip, const QString &Value) const
{
    return IndexOfValue(Value, Skip) < 0;
}

bool TRQObjectList::SameDBNamesAs(const TRQObjectList *List) const
{
    if (!List || List->Count() != Count())
        return false;
    for (const TEntry &e : FItems) {
        if (List->IndexOfDBName(TRQObject::SafeDBName(e.Object)) < 0)
            return false;
    }
    return true;
}

// List is the part and this list the whole, matched by key name. A null or empty List counts as
// contained.
bool TRQObjectList::IsSubSet(const TRQObjectList *List) const
{
    if (!List)
        return true;
    if (Count() < List->Count())
        return false;
    for (int i = 0; i < List->Count(); ++i) {
        if (IndexOfDBName(TRQObject::SafeDBName(List->GetRQObject(i))) < 0)
            return false;
    }
    return true;
}

bool TRQObjectList::Overlaps(const TRQObjectList *List) const
{
    if (!List || IsEmpty() || List->IsEmpty())
        return false;
    for (const TEntry &e : FItems) {
        if (e.Object && List->Contains(e.Object))
            return true;
    }
    return false;
}

int TRQObjectList::UnsavedCount() const
{
    int n = 0;
    for (const TEntry &e : FItems) {
        if (e.Object && !e.Object->IsSaved())
            ++n;
    }
    return n;
}

// --- State of the objects ---

bool TRQObjectList::HasChanged() const
{
    // A new object without change bits is not counted; HasNew finds it.
    return std::any_of(FItems.begin(), FItems.end(),
                       [](const TEntry &e) { return e.Object && e.Object->IsChanged(); });
}

bool TRQObjectList::HasDeleted() const
{
    return std::any_of(FItems.begin(), FItems.end(),
                       [](const TEntry &e) { return e.Object && e.Object->IsDeleted(); });
}

bool TRQObjectList::HasNew() const
{
    return std::any_of(FItems.begin(), FItems.end(),
                       [](const TEntry &e) { return e.Object && e.Object->IsNew(); });
}

bool TRQObjectList::HasNonDeleted() const
{
    return std::any_of(FItems.begin(), FItems.end(),
                       [](const TEntry &e) { return e.Object && !e.Object->IsDeleted(); });
}

bool TRQObjectList::IsSaved() const
{
    // True for an empty list and for one that holds only texts.
    return std::all_of(FItems.begin(), FItems.end(),
                       [](const TEntry &e) { return !e.Object || e.Object->IsSaved(); });
}

// --- Whole-list operations ---

void TRQObjectList::SetAllNew()
{
    // SetNew runs handlers, which may add or remove entries, so the walk uses a copy. SetAllSaved
    // needs none, because SetSaved tells nobody.
    const QList<TEntry> items = FItems;
    for (const TEntry &e : items) {
        if (e.Object)
            e.Object->SetNew();
    }
}

void TRQObjectList::SetAllSaved()
{
    for (const TEntry &e : std::as_const(FItems)) {
        if (e.Object)
            e.Object->SetSaved();
    }
}

void TRQObjectList::SetAllOwner(TRQObject *NewOwner)
{
    for (const TEntry &e : std::as_const(FItems)) {
        if (e.Object)
            e.Object->SetOwner(NewOwner);
    }
}

int TRQObjectList::ReplaceValue(const QString &OldValue, const QString &NewValue)
{
    int n = 0;
    const QList<TEntry> items = FItems;
    for (const TEntry &e : items) {
        if (e.Object && e.Object->Value() == OldValue) {
            e.Object->SetValue(NewValue);
            ++n;
        }
    }
    return n;
}

QString TRQObjectList::Values(const QString &Separator) const
{
    QStringList parts;
    // An entry without an object gives an empty part, so part n belongs to entry n. AsDBString
    // leaves such entries out instead.
    for (const TEntry &e : FItems)
        parts.append(TRQObject::SafeValue(e.Object));
    return parts.join(Separator);
}

QString TRQObjectList::GuiNames(const QString &Separator) const
{
    QStringList parts;
    for (const TEntry &e : FItems)
        parts.append(TRQObject::SafeGuiName(e.Object));
    return parts.join(Separator);
}

QString TRQObjectList::AsDBString(bool IncludeDeleted) const
{
    QStringList parts;
    for (const TEntry &e : FItems) {
        if (e.Object && (IncludeDeleted || !e.Object->IsDeleted()))
            parts.append(e.Object->DBItemString());
    }
    return parts.join(QLatin1Char('~'));
}

QString TRQObjectList::AsDBStringAll() const
{
    QStringList parts;
    for (const TEntry &e : FItems) {
        if (e.Object)
            parts.append(e.Object->DBItemString());
    }
    return parts.join(QLatin1Char('~'));
}

// --- Saving ---

void TRQObjectList::SaveAll2DB(bool MarkAsSaved)
{
    const QList<TEntry> items = FItems;
    // The first object that raises ends the loop: those before it are saved, those after it are
    // untouched. With MarkAsSaved false the marks stay after success.
    for (const TEntry &e : items) {
        if (e.Object)
            e.Object->SaveToDB(MarkAsSaved);
    }
}

void TRQObjectList::SaveAllDeleted(bool MarkAsSaved)
{
    const QList<TEntry> items = FItems;
    for (const TEntry &e : items) {
        if (e.Object && e.Object->IsDeleted())
            e.Object->SaveToDB(MarkAsSaved);
    }
}

namespace {

std::unique_ptr<IBatchCallList> MakeBatch(const QString &module, const QString &operation)
{
    std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
    if (!batch)
        throw ERQException(module, operation, QStringLiteral("No server connection for batch calls!"));
    return batch;
}

} // namespace

void TRQObjectList::BatchSaveAllDeleted(TBatchMode Mode)
{
    if (!HasDeleted())
        return;
    std::unique_ptr<IBatchCallList> batch = MakeBatch(ClassName(), QStringLiteral("BatchSaveAllDeleted"));
    const QList<TEntry> items = FItems;
    for (const TEntry &e : items) {
        // New objects are passed over because BatchSaveToDB raises for one that is both new and
        // deleted. Objects in ssRemoved pass the test but add no call.
        if (e.Object && e.Object->IsDeleted() && !e.Object->IsNew())
            e.Object->BatchSaveToDB(batch.get());
    }
    // The result is not looked at here; the handlers set by BatchSaveToDB mark the objects that
    // were deleted, and the others keep their status.
    batch->Execute(Mode, true);
}

void TRQObjectList::BatchSaveToDB(IBatchCallList *Batch)
{
    if (!Batch) {
        // Leads back here through SaveAllInBatch with a real batch, so the whole list is saved in
        // one batch, not one per object.
        SaveAllChecked(true);
        return;
    }
    const QList<TEntry> items = FItems;
    for (const TEntry &e : items) {
        if (e.Object)
            e.Object->BatchSaveToDB(Batch);
    }
}

void TRQObjectList::AfterBatch(IBatchCallList &Batch)
{
    // The owners of the batch's failed calls, found once (a bundle holds a thousand calls).
    QSet<const TRQObject *> failed;
    for (int i = 0; i < Batch.Count(); ++i)
        if (const IBatchCall *call = Batch.GetItem(i); call && !call->Succeeded())
            failed.insert(call->OwnerObject());
    // A second pass, since an object's call 2 may have succeeded while its call 7 failed, and that
    // must be known before the first completion runs.
    for (int i = 0; i < Batch.Count(); ++i) {
        IBatchCall *call = Batch.GetItem(i);
        if (!call || !call->Succeeded())
            continue;
        TRQObject *obj = call->OwnerObject();
        // An object with a failed call of this batch stays unsaved.
        if (obj && !failed.contains(obj))
            obj->AfterBatchSave(*call);
    }
}

void TRQObjectList::SaveAllInBatch(bool Transaction, TSaveFailures *Failures)
{
    // Returning before MakeBatch also means that an unchanged list needs no server connection.
    if (UnsavedCount() == 0)
        return; // no call to add
    std::unique_ptr<IBatchCallList> batch = MakeBatch(ClassName(), QStringLiteral("SaveAllInBatch"));
    BatchSaveToDB(batch.get());
    const int code = batch->Execute(Transaction ? bmTransaction : bmBundle, true);
    if (code == 0)
        AfterBatch(*batch);
    if (Failures) {
        // One entry is made for each failed call, so an object with two of them is listed twice.
        // The object pointers are borrowed and must stay valid until FailureMessage has read them.
        for (int i = 0; i < batch->Count(); ++i) {
            const IBatchCall *call = batch->GetItem(i);
            if (call && !call->Succeeded())
                Failures->append({call->ErrorText(), call->OwnerObject()});
        }
    }
}

QString TRQObjectList::FailureMessage(const TSaveFailures &Failures)
{
    QString message;
    for (const TSaveFailure &f : Failures) {
        QString line;
        if (const TRQObject *obj = f.Object) {
            QString name = obj->GuiName();
            if (!obj->DBName().isEmpty()) {
                if (!name.isEmpty())
                    name += QLatin1Char(' ');
                name += QStringLiteral("(%1)").arg(obj->DBName());
            }
            if (!name.isEmpty())
                name += QStringLiteral(" - ");
            QString text;
            // The status still tells what was tried, because a failed save keeps it. A new object
            // Sales with key name s1 and fault text x gives: Sales (s1) - The object could not be
            // created because: x
            if (obj->IsNew())
                text = QStringLiteral("The object could not be created because: %1").arg(f.FaultText);
            else if (obj->IsDeleted())
                text = QStringLiteral("Could not be deleted because: %1").arg(f.FaultText);
            else if (obj->IsChanged())
                text = QStringLiteral("The change could not be saved because: %1").arg(f.FaultText);
            else
                text = f.FaultText;
            line = name + text;
        } else {
            line = f.FaultText;
        }
        // Each failure adds at least the line break, so the message is empty only when there was
        // no failure, which SaveAllChecked relies on.
        message += QStringLiteral("\r\n") + line;
    }
    return message;
}

void TRQObjectList::SaveAllChecked(bool RaiseErrors)
{
    if (!RaiseErrors) {
        // Failures are dropped here; the objects concerned keep their marks, and UnsavedCount
        // still counts them.
        SaveAllInBatch(false, nullptr);
        return;
    }
    TSaveFailures failures;
    SaveAllInBatch(false, &failures);
    const QString message = FailureMessage(failures);
    // Raised after the batch has run, so the objects that succeeded are already marked.
    if (!message.isEmpty())
        throw ERQException(ClassName(), QStringLiteral("SaveAllChecked"), message);
}
