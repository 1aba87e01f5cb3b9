/*
 * Checks how TRQObjectList orders, searches, edits, frees and saves the TTestObject items put into
 * it. ListTest creates objects and keeps them alive while lists point at them; the tests of
 * freeing allocate their own instead, so that nothing is deleted twice. ListSaveTest adds an
 * unsorted list and a fake batch factory: a test gives objects a status, programs the factory's
 * answers, saves, then compares the recorded calls with the status left on the objects. Several
 * tests walk a table of cases, and where the cases share one list, each starts from the order or
 * content the previous one left.
 */
#include "rqfakes_helper.h"
#include "rqobjectlist.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Objects owned by the fixture (lists do not own theirs).
class ListTest : public ::testing::Test
{
protected:
    // Holding the objects by unique_ptr keeps the raw pointers from Make valid when the vector
    // grows. Lists local to a test body, or members of a derived fixture, are destroyed before
    // this vector, so they never outlast their objects.
    std::vector<std::unique_ptr<TTestObject>> objects;

    // The argument order differs from the constructor's: key name first here, value first there.
    // The fixture keeps ownership of the result, so it must not reach a list operation that frees,
    // such as Delete, FreeObjects or RemoveNew(true).
    TTestObject *Make(const QString &db, const QString &gui = QString(), const QString &value = QString(),
                      bool asNew = false)
    {
        objects.push_back(std::make_unique<TTestObject>(value, db, nullptr, gui, asNew));
        return objects.back().get();
    }
    // The texts depend on the list's current show mode, so the same list gives other keys after
    // SetShowMode. DBNames below does not, which makes it the way to tell apart objects whose
    // shown texts are equal.
    static QStringList Keys(const TRQObjectList &l) { return l.Texts(); }
    static QStringList DBNames(const TRQObjectList &l)
    {
        QStringList names;
        for (TRQObject *o : l)
            names << o->DBName();
        return names;
    }
};

TEST_F(ListTest, DefaultsOfANewList)
{
    TRQObjectList l;
    EXPECT_TRUE(l.Sorted());
    EXPECT_EQ(l.Duplicates(), dupAccept);
    EXPECT_FALSE(l.CaseSensitive());
    EXPECT_FALSE(l.OwnsObjects());
    EXPECT_EQ(l.ShowMode(), smDisplay);
    EXPECT_EQ(l.Owner(), nullptr);
    EXPECT_TRUE(l.IsSaved());
    EXPECT_EQ(l.AsDBString(), QString());
}

TEST_F(ListTest, OrderUnderEachShowModeIgnoresCaseAndPutsAnAddedEqualKeyFirst)
{
    // db, gui, display suffix
    struct Obj
    {
        const char *db, *gui, *suffix;
    };
    const Obj objs[] = {{"c3", "banana", " z"},
                        {"A1", "Cherry", " a"},
                        {"b2", "apple", ""},
                        {"B2", "Apple", " m"},
                        {"a1", "cherry", ""}};
    TRQObjectList l;
    for (const Obj &o : objs) {
        // The key and GUI names differ in case within each pair (A1/a1, Cherry/cherry), so a
        // case-sensitive comparison would change the expected orders. The suffix is set before Add
        // because the list starts in smDisplay and places the object by its display text.
        TTestObject *t = Make(QString::fromLatin1(o.db), QString::fromLatin1(o.gui));
        t->DisplaySuffix = QString::fromLatin1(o.suffix);
        l.Add(t);
    }
    const struct
    {
        TShowMode mode;
        QStringList keys;
        QStringList dbOrder;
    } cases[] = {
        {smDisplay, {"apple", "Apple m", "banana z", "cherry", "Cherry a"}, {"b2", "B2", "c3", "a1", "A1"}},
        // Equal keys keep the order they had before the new sort.
        {smGui, {"apple", "Apple", "banana", "cherry", "Cherry"}, {"b2", "B2", "c3", "a1", "A1"}},
        {smDB, {"a1", "A1", "b2", "B2", "c3"}, {"a1", "A1", "b2", "B2", "c3"}},
    };
    // The order of the cases matters, as they share one list and each sort starts from the order
    // the last one left. Display mode separates "apple" from "Apple m"; under smGui both are the
    // same key, and b2 stays before B2 only because the sort is stable.
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.mode));
        l.SetShowMode(c.mode);
        EXPECT_EQ(Keys(l), c.keys);
        EXPECT_EQ(DBNames(l), c.dbOrder);
        // Adding into the sorted list puts an equal key where the search ends: before those present.
        TTestObject *dup = Make(QStringLiteral("B2"), QStringLiteral("APPLE"));
        // In the two name modes "APPLE" equals the key at the front, so the index is 0. Under smDB
        // the key is "B2", which goes after a1 and A1 and before b2, so the index is 2.
        const int at = l.Add(dup);
        EXPECT_EQ(l.GetRQObject(at), dup);
        int first = -1;
        EXPECT_TRUE(l.Find(l.ShowText(dup), first));
        EXPECT_EQ(first, at); // Find gives the first of equal keys
        // Takes the extra object out again so that the next case sorts the five original objects.
        // The fixture still owns it.
        l.Remove(dup);
    }
}

// Equal keys in a list that accepts duplicates: the one added later stands first, also when the keys
// differ only in case.
TEST_F(ListTest, AddedEqualKeyStandsBeforeThoseThere)
{
    TRQObjectList l;
    TTestObject *upper = Make(QStringLiteral("u"), QStringLiteral("Alpha"));
    TTestObject *lower = Make(QStringLiteral("l"), QStringLiteral("alpha"));
    TTestObject *beta = Make(QStringLiteral("b"), QStringLiteral("Beta"));
    l.Add(beta);
    EXPECT_EQ(l.Add(upper), 0);
    EXPECT_EQ(l.Add(lower), 0);
    EXPECT_EQ(DBNames(l), (QStringList{"l", "u", "b"}));
    int index = -1;
    EXPECT_TRUE(l.Find(QStringLiteral("ALPHA"), index));
    EXPECT_EQ(index, 0);
}

TEST_F(ListTest, SortFollowsTheLocale)
{
    // A default-constructed QLocale is a copy of the current default. It is put back before the
    // expectations run, because the default locale is shared by the whole process and would affect
    // the order seen by later tests.
    const QLocale saved;
    TRQObjectList l;
    l.SetShowMode(smGui);
    l.Add(Make(QStringLiteral("z"), QStringLiteral("Zebra")));
    l.Add(Make(QStringLiteral("a"), QStringLiteral("\u00e4rlig")));
    // Swedish places ä after z, while English treats it as a variant of a, so the same two names
    // must swap places. Each change of locale is followed by an explicit Sort, which orders the
    // list by the new default.
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    l.Sort();
    const QStringList swedish = Keys(l);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    l.Sort();
    const QStringList english = Keys(l);
    QLocale::setDefault(saved);
    EXPECT_EQ(swedish, (QStringList{"Zebra", "\u00e4rlig"}));
    EXPECT_EQ(english, (QStringList{"\u00e4rlig", "Zebra"}));
}

TEST_F(ListTest, RenamedObjectIsReportedAtOnceAndReorderedBySort)
{
    TRQObjectList l;
    l.SetShowMode(smDB);
    TTestObject *b = Make(QStringLiteral("b"));
    l.Add(Make(QStringLiteral("a")));
    l.Add(b);
    l.Add(Make(QStringLiteral("c")));
    b->SetDBName(QStringLiteral("z"));
    EXPECT_EQ(Keys(l), (QStringList{"a", "z", "c"})); // new text, old place
    l.SetShowMode(smDB);                              // the same mode sorts again
    EXPECT_EQ(Keys(l), (QStringList{"a", "c", "z"}));
    // The lookup ignores case: "Z" finds the object now named "z", which the repeated SetShowMode
    // moved from place 1 to place 2.
    EXPECT_EQ(l.IndexOf(QStringLiteral("Z")), 2);
    b->SetDBName(QStringLiteral("0"));
    l.Sort();
    EXPECT_EQ(l.IndexOf(QStringLiteral("0")), 0);
}

TEST_F(ListTest, DuplicateRules)
{
    TTestObject *x1 = Make(QStringLiteral("x"));
    // Differs from x1 only in case, which a list that is not case-sensitive counts as the same
    // key. Both objects go into a new list for each case, which is possible because the lists do
    // not own them.
    TTestObject *x2 = Make(QStringLiteral("X"));
    struct Case
    {
        TDuplicates rule;
        bool sorted;
        int count;
        bool ok;
        bool raises;
    };
    const Case cases[] = {
        {dupAccept, true, 2, true, false},
        {dupIgnore, true, 1, false, false},
        {dupError, true, 1, false, true},
        {dupIgnore, false, 2, true, false}, // only a sorted list looks for duplicates
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.rule));
        TRQObjectList l;
        l.SetShowMode(smDB);
        l.SetSorted(c.sorted);
        l.SetDuplicates(c.rule);
        l.Add(x1);
        bool ok = false;
        if (c.raises) {
            // The rejected object must not be left in the list: the count checked after the branch
            // is still 1.
            EXPECT_THROW(l.Add(x2, ok), ERQException);
        } else {
            // When dupIgnore turns the object away, ok becomes false and the returned index is 0,
            // the place of the x1 already there. A caller therefore has to read ok, not the index,
            // to learn whether its object went in.
            const int at = l.Add(x2, ok);
            EXPECT_EQ(ok, c.ok);
            // A sorted list puts the equal key before the one there; an unsorted one appends.
            EXPECT_EQ(at, c.ok && !c.sorted ? 1 : 0);
        }
        EXPECT_EQ(l.Count(), c.count);
    }
}

TEST_F(ListTest, FindersByKeyNameIdDisplayNameAndValue)
{
    TRQObjectList l;
    l.SetShowMode(smDB);
    TTestObject *k1 = Make(QStringLiteral("K"), QStringLiteral("One"), QStringLiteral("v"));
    TTestObject *k2 = Make(QStringLiteral("k"), QStringLiteral("Two"), QStringLiteral("v"));
    TTestObject *k3 = Make(QStringLiteral("K"), QStringLiteral("Three"), QStringLiteral("w"));
    TTestObject *n42 = Make(QStringLiteral("042"), QStringLiteral("Num"));
    // Each added before the equal keys present: added last to first.
    for (TTestObject *o : {k3, k2, k1, n42})
        l.Add(o);
    // Order: 042, K, k, K.
    ASSERT_EQ(DBNames(l), (QStringList{"042", "K", "k", "K"}));

    // Without an index argument the name is matched exactly, so "k" gives k2 although k1 and k3
    // are equal to it ignoring case. The overload with an index, used further down, follows the
    // list's case setting and gives k3 for the same name.
    EXPECT_EQ(l.GetByDBName(QStringLiteral("k")), k2); // exact
    EXPECT_EQ(l.GetByDBName(QStringLiteral("K")), k1);
    EXPECT_EQ(l.GetByDBName(QStringLiteral("none")), nullptr);
    // The key name is compared as a number, so "042" answers to 42.
    EXPECT_EQ(l.GetById(42), n42);
    EXPECT_EQ(l.GetById(7), nullptr);
    EXPECT_EQ(l.GetByGuiName(QStringLiteral("Two")), k2);
    EXPECT_EQ(l.GetByGuiName(QStringLiteral("two")), nullptr);

    // Key names match ignoring case unless the list is case-sensitive; without Skip the last match.
    EXPECT_EQ(l.IndexOfDBName(QStringLiteral("k")), 3);
    // With an object to skip, the search gives the first match other than that object. Skipping k1
    // at place 1 gives k2 at 2, not k3 at 3, which the plain search returns.
    EXPECT_EQ(l.IndexOfDBName(QStringLiteral("k"), k1), 2);
    EXPECT_EQ(l.IndexOfDBName(QStringLiteral("K"), k2), 1);
    int index = -2;
    EXPECT_EQ(l.GetByDBName(QStringLiteral("k"), index), k3);
    EXPECT_EQ(index, 3);
    l.SetCaseSensitive(true);
    // Case-sensitive matching leaves k2 at place 2 as the single "k". For "K" with k1 skipped, k2
    // no longer matches and the result is k3 at place 3.
    EXPECT_EQ(l.IndexOfDBName(QStringLiteral("k")), 2);
    EXPECT_EQ(l.IndexOfDBName(QStringLiteral("K"), k1), 3);
    l.SetCaseSensitive(false);

    // Values follow the same pattern: k1 and k2 both hold "v" at places 1 and 2, the plain search
    // gives the last, and skipping k2 gives 1.
    EXPECT_EQ(l.IndexOfValue(QStringLiteral("v")), 2);
    EXPECT_EQ(l.IndexOfValue(QStringLiteral("v"), k2), 1);
    // The list shows key names here, yet "Two" is found through k2's GUI name. With k2 itself
    // skipped, no other object has that name and the result is -1.
    EXPECT_EQ(l.IndexOf(QStringLiteral("Two"), k1), 2);
    EXPECT_EQ(l.IndexOf(QStringLiteral("Two"), k2), -1);

    // The Unique questions leave the given object out of the comparison and ask whether another
    // one has the name. k1 fails because k2 and k3 have the same key ignoring case; a second
    // argument is tested in place of the object's own name, as before a rename.
    EXPECT_FALSE(l.UniqueDBName(k1));
    EXPECT_TRUE(l.UniqueDBName(n42));
    EXPECT_TRUE(l.UniqueDBName(k1, QStringLiteral("new")));
    EXPECT_TRUE(l.UniqueGuiName(k1));
    EXPECT_FALSE(l.UniqueGuiName(k1, QStringLiteral("Two")));
    EXPECT_FALSE(l.UniqueValue(k1, QStringLiteral("v")));
    EXPECT_TRUE(l.UniqueValue(k3, QStringLiteral("w")));
}

TEST_F(ListTest, SetQuestionsAndServerString)
{
    TTestObject *a = Make(QStringLiteral("a"));
    TTestObject *b = Make(QStringLiteral("b"));
    TTestObject *c = Make(QStringLiteral("c"));
    TRQObjectList abc, ab, empty, other;
    // Equal (empty) display texts: each added before those present.
    for (TTestObject *o : {c, b, a})
        abc.Add(o);
    ab.Add(b);
    ab.Add(a);
    other.Add(Make(QStringLiteral("a")));

    EXPECT_EQ(abc.AsDBString(), QStringLiteral("a~b~c"));
    // Marking the object deleted leaves it in the list. The key string still includes it by
    // default, and AsDBString(false) is the form that leaves it out.
    b->SetDeleted();
    EXPECT_EQ(abc.AsDBString(), QStringLiteral("a~b~c"));
    EXPECT_EQ(abc.AsDBString(false), QStringLiteral("a~c"));
    EXPECT_EQ(abc.AsDBStringAll(), QStringLiteral("a~b~c"));

    EXPECT_TRUE(empty.IsSaved());
    EXPECT_TRUE(empty.IsSubSet(&empty));
    // The argument is the candidate subset: abc contains everything in ab, so the answer is true,
    // and the reverse question is false because c is not in ab.
    EXPECT_TRUE(abc.IsSubSet(&ab));
    EXPECT_FALSE(ab.IsSubSet(&abc));
    EXPECT_TRUE(ab.IsSubSet(&other)); // by key name
    EXPECT_FALSE(abc.Overlaps(&empty));
    EXPECT_FALSE(empty.Overlaps(&abc));
    EXPECT_TRUE(abc.Overlaps(&ab));
    EXPECT_FALSE(ab.Overlaps(&other)); // by identity
    EXPECT_FALSE(ab.SameDBNamesAs(nullptr));
    EXPECT_FALSE(ab.SameDBNamesAs(&abc));
    EXPECT_TRUE(abc.SameDBNamesAs(&abc));

    EXPECT_TRUE(abc.HasDeleted());
    EXPECT_TRUE(abc.HasNonDeleted());
    // Counts b alone, since its deletion has not been saved; a and c were made as saved objects.
    EXPECT_EQ(abc.UnsavedCount(), 1);
    // Three empty values joined by a separator give two commas, so empty entries keep their place
    // in the result.
    EXPECT_EQ(abc.Values(QStringLiteral(",")), QStringLiteral(",,"));
    EXPECT_EQ(empty.GuiNames(QStringLiteral(",")), QString());

    // The result is a new list that the caller must free, hence the unique_ptr. It only refers to
    // the objects, and b is included although it is marked deleted.
    std::unique_ptr<TRQObjectList> both(TRQObjectList::CreateIntersect(abc, ab));
    EXPECT_EQ(DBNames(*both), (QStringList{"a", "b"}));
}

TEST_F(ListTest, CreateIntersectWithRemainders)
{
    std::vector<TTestObject *> o;
    for (const char *n : {"a", "b", "c", "d", "e"})
        o.push_back(Make(QString::fromLatin1(n)));
    const struct
    {
        const char *name;
        std::vector<int> list1, list2;
        bool list2Unsorted;
        QStringList both, rest1, rest2;
    } cases[] = {
        {"same order", {0, 1, 2, 3}, {1, 3, 4}, false, {"b", "d"}, {"a", "c"}, {"e"}},
        {"other order", {0, 1, 2, 3}, {4, 3, 1}, true, {"b", "d"}, {"a", "c"}, {"e"}},
        {"disjoint", {0}, {1}, false, {}, {"a"}, {"b"}},
        {"equal", {0, 1}, {0, 1}, false, {"a", "b"}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TRQObjectList l1, l2, rest1, rest2;
        l1.SetShowMode(smDB);
        l2.SetShowMode(smDB);
        // Sorting is switched off before the objects are added, so in the "other order" case the
        // list really holds e, d, b. The intersection must then come out as b, d, in the order of
        // the first list.
        l2.SetSorted(!c.list2Unsorted);
        for (int i : c.list1)
            l1.Add(o[size_t(i)]);
        for (int i : c.list2)
            l2.Add(o[size_t(i)]);
        rest1.Add(Make(QStringLiteral("old"))); // replaced
        std::unique_ptr<TRQObjectList> both(TRQObjectList::CreateIntersect(l1, l2, rest1, rest2));
        EXPECT_EQ(DBNames(*both), c.both);
        EXPECT_EQ(DBNames(rest1), c.rest1);
        QStringList r2 = DBNames(rest2);
        // The second remainder is sorted before it is compared, so the test does not depend on the
        // order in which leftovers are collected. The order of the first remainder is checked as
        // it stands.
        r2.sort();
        EXPECT_EQ(r2, c.rest2);
        EXPECT_EQ(l1.Count(), int(c.list1.size())); // sources untouched
    }
}

TEST_F(ListTest, OwnerIsToldOfMembershipChanges)
{
    TTestObject owner(QString(), QStringLiteral("owner"));
    int told = 0;
    // The address of the counter serves as the key of the registration. The owner is declared
    // before the list, so it is still alive when the list is destroyed.
    owner.RegisterHandler(&told, [&told](TRQObject *) { ++told; });
    TRQObjectList l;
    l.SetOwner(&owner);
    TTestObject *a = Make(QStringLiteral("a"));
    TTestObject *b = Make(QStringLiteral("b"));
    TRQObjectList keep;
    keep.Add(a);

    // The steps run in sequence on one list and rely on each other. After "Remove" the list holds
    // only a; putting a over itself still notifies, while intersecting with keep drops nothing and
    // stays silent. Extract finds a by its empty display text and empties the list, AddStrings
    // brings a back, and the last step takes it out by "A", ignoring case.
    const struct
    {
        const char *name;
        std::function<void()> op;
        int told;
    } steps[] = {
        {"Add", [&] { l.Add(a); }, 1},
        {"Add b", [&] { l.Add(b); }, 1},
        {"Remove absent", [&] { l.Remove(Make(QStringLiteral("x"))); }, 0},
        {"Remove", [&] { l.Remove(b); }, 1},
        {"PutRQObject", [&] { l.PutRQObject(0, a); }, 1},
        {"Intersect", [&] { l.Intersect(keep); }, 0},
        {"Extract", [&] { EXPECT_EQ(l.Extract(QStringLiteral("")), a); }, 1},
        {"Extract absent", [&] { EXPECT_EQ(l.ExtractByDBName(QStringLiteral("zz")), nullptr); }, 0},
        {"AddStrings", [&] { l.AddStrings(keep); }, 1},
        {"ExtractByDBName", [&] { EXPECT_EQ(l.ExtractByDBName(QStringLiteral("A")), a); }, 1},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        // Clears the child-changed mark left by the step before. The counter is reset afterwards,
        // so a notification caused by SetSaved itself would not be counted for the step.
        owner.SetSaved();
        told = 0;
        s.op();
        EXPECT_EQ(told, s.told);
        EXPECT_EQ(owner.IsChildChanged(), s.told > 0);
    }
}

// Dropping objects by their state: only Remove(Status, true) tells the owner; RemoveDeleted and
// RemoveNew drop what a save left behind without marking the owner changed again.
TEST_F(ListTest, RemovingByStateTellsTheOwnerOnlyThroughRemove)
{
    const struct
    {
        const char *name;
        std::function<void(TRQObjectList &)> op;
        // Tells the clean-up at the end whether the operation deletes what it takes out. In the
        // ssRemoved row nothing matches, so all three objects stay in the list and are freed by
        // FreeObjects.
        bool frees;
        int left;
        bool told;
    } cases[] = {
        {"RemoveDeleted(true)", [](TRQObjectList &l) { l.RemoveDeleted(true); }, true, 2, false},
        {"RemoveDeleted(false)", [](TRQObjectList &l) { l.RemoveDeleted(false); }, false, 2, false},
        {"RemoveNew(true)", [](TRQObjectList &l) { l.RemoveNew(true); }, true, 2, false},
        {"RemoveNew(false)", [](TRQObjectList &l) { l.RemoveNew(false); }, false, 2, false},
        {"Remove(ssDeleted, true)", [](TRQObjectList &l) { l.Remove(ssDeleted, true); }, true, 2, true},
        {"Remove(ssNew, true)", [](TRQObjectList &l) { l.Remove(ssNew, true); }, true, 2, true},
        {"Remove(ssDeleted, false)", [](TRQObjectList &l) { l.Remove(ssDeleted, false); }, false, 2, false},
        {"Remove(ssRemoved, true), none", [](TRQObjectList &l) { l.Remove(ssRemoved, true); }, true, 3,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TTestObject owner(QString(), QStringLiteral("owner"));
        int told = 0;
        owner.RegisterHandler(&told, [&told](TRQObject *) { ++told; });
        TRQObjectList l;
        l.SetOwner(&owner);
        auto *kept = new TTestObject(QString(), QStringLiteral("kept"));
        auto *deleted = new TTestObject(QString(), QStringLiteral("deleted"));
        auto *added = new TTestObject(QString(), QStringLiteral("added"), nullptr, QString(), true);
        l.Add(kept);
        l.Add(deleted);
        l.Add(added);
        deleted->SetDeleted();
        // Adding objects marks the owner as changed. Resetting it here makes the checks below show
        // the effect of the operation alone.
        owner.SetSaved();
        told = 0;
        c.op(l);
        EXPECT_EQ(l.Count(), c.left);
        EXPECT_EQ(told > 0, c.told);
        EXPECT_EQ(owner.IsChildChanged(), c.told);
        // FreeObjects on a list that is not empty notifies the owner, so the owner is detached
        // before the clean-up. The flag c.frees is tested first in the loop below because, when
        // the operation frees, some of these pointers already dangle and a second delete would be
        // a double free.
        l.SetOwner(nullptr);
        // What the operation took out without freeing is freed here.
        for (TTestObject *o : {kept, deleted, added})
            if (!c.frees && l.IndexOfObject(o) < 0)
                delete o;
        l.FreeObjects();
    }
}

TEST_F(ListTest, AddStringsFromAListOfAnotherShowModeRestoresTheSourceMode)
{
    TRQObjectList source;
    source.SetShowMode(smGui);
    // The names are crossed so that the two modes give opposite orders: by GUI name the source
    // reads b, a in key names, and the target sorted by key name must read a, b.
    source.Add(Make(QStringLiteral("b"), QStringLiteral("A")));
    source.Add(Make(QStringLiteral("a"), QStringLiteral("B")));
    TRQObjectList target;
    target.SetShowMode(smDB);
    target.AddStrings(source);
    EXPECT_EQ(Keys(target), (QStringList{"a", "b"}));
    EXPECT_EQ(source.ShowMode(), smGui);
    EXPECT_EQ(Keys(source), (QStringList{"A", "B"}));
}

TEST_F(ListTest, RemovalAndFreeing)
{
    // These objects belong to the lists under test: freed by them (the leak check sees any left).
    TRQObjectList l;
    l.SetShowMode(smDB);
    auto *saved = new TTestObject(QString(), QStringLiteral("saved"));
    auto *fresh = new TTestObject(QString(), QStringLiteral("fresh"), nullptr, QString(), true);
    auto *gone = new TTestObject(QString(), QStringLiteral("gone"));
    auto *changed = new TTestObject(QString(), QStringLiteral("changed"));
    gone->SetDeleted();
    changed->SetChanged();
    for (TRQObject *o : {static_cast<TRQObject *>(saved), static_cast<TRQObject *>(fresh),
                         static_cast<TRQObject *>(gone), static_cast<TRQObject *>(changed)})
        l.Add(o);

    // By key name the list starts as changed, fresh, gone, saved. Each removal takes out the one
    // object with the matching status: fresh here, then changed, then gone, which leaves saved.
    l.RemoveNew(true);
    EXPECT_EQ(DBNames(l), (QStringList{"changed", "gone", "saved"}));
    l.Remove(ssSelfChanged, true);
    l.RemoveDeleted(true);
    EXPECT_EQ(DBNames(l), QStringList{"saved"});
    l.Remove(ssSaved, false); // not freed
    EXPECT_TRUE(l.IsEmpty());
    // The object can go back in because the removal before it passed false and left it alive.
    // Delete then takes it out and frees it, so the pointer must not be used after that.
    l.Add(saved);
    l.Delete(saved);
    EXPECT_TRUE(l.IsEmpty());
    l.Delete(new TTestObject(QString(), QStringLiteral("outside"))); // freed although absent

    // A null list is accepted and nothing happens.
    TRQObjectList::FreeAll(nullptr);
    // FreeAll frees the list along with its objects, so the list has to come from new and must not
    // be touched afterwards.
    auto *all = new TRQObjectList();
    all->Add(new TTestObject(QString(), QStringLiteral("x")));
    all->Add(new TTestObject(QString(), QStringLiteral("y")));
    TRQObjectList::FreeAll(all);

    TTestObject owner(QString(), QStringLiteral("owner"));
    TRQObjectList withOwner;
    withOwner.SetOwner(&owner);
    withOwner.FreeObjects();
    EXPECT_TRUE(owner.IsSaved()); // empty: nobody told
    withOwner.Add(new TTestObject(QString(), QStringLiteral("z")));
    // Clears the change that Add reported, so the child-changed mark checked below can only come
    // from FreeObjects.
    owner.SetSaved();
    withOwner.FreeObjects();
    EXPECT_TRUE(owner.IsChildChanged());
    EXPECT_TRUE(withOwner.IsEmpty());
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with this macro, Clang through __has_feature. That question sits
// in a nested #if because a preprocessor without __has_feature could not parse the call, even
// behind a defined() test in the same condition.
#define QUOR_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUOR_TEST_ASAN 1
#endif
#endif
#ifdef QUOR_TEST_ASAN
// Built only with AddressSanitizer. Without it, reading a freed object is undefined behaviour and
// need not end the process, so a death could not be expected reliably.
TEST_F(ListTest, FreedObjectStillHeldByAListIsCaught)
{
    // In this style the child process runs the test binary again from the start instead of
    // continuing from a plain fork, which is more dependable when threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TRQObjectList l;
            auto *o = new TTestObject(QString(), QStringLiteral("o"), nullptr, QStringLiteral("O"));
            l.Add(o);
            delete o; // the list is not told
            (void)l.Get(0);
        },
        "heap-use-after-free|does not point to an object of type");
}
#endif

TEST_F(ListTest, IndexChecksAndUnsortedOperations)
{
    TRQObjectList l;
    EXPECT_THROW(l.GetRQObject(0), ERQException);
    // A sorted list places objects by their key, so inserting at a chosen index is refused. The
    // object passed in remains with the fixture and is not leaked by the exception.
    EXPECT_THROW(l.Insert(0, Make(QStringLiteral("a"))), ERQException); // sorted
    l.SetSorted(false);
    l.Add(Make(QStringLiteral("b"), QStringLiteral("b")));
    l.Insert(0, Make(QStringLiteral("c"), QStringLiteral("c")));
    l.Add(Make(QStringLiteral("a"), QStringLiteral("a")));
    EXPECT_EQ(Keys(l), (QStringList{"c", "b", "a"}));
    // Exchange swaps the two ends, turning c, b, a into a, b, c. Move takes the first object out
    // and sets it down at place 2, which shifts the others forward: b, c, a.
    l.Exchange(0, 2);
    EXPECT_EQ(Keys(l), (QStringList{"a", "b", "c"}));
    l.Move(0, 2);
    EXPECT_EQ(Keys(l), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(l.IndexOf(QStringLiteral("C")), 1);
    // Switching sorting on reorders the content at once; no separate Sort is needed.
    l.SetSorted(true);
    EXPECT_EQ(Keys(l), (QStringList{"a", "b", "c"}));
    std::unique_ptr<TRQObjectList> copy(TRQObjectList::CreateCopy(l));
    EXPECT_EQ(Keys(*copy), Keys(l));
    EXPECT_TRUE(copy->Sorted());
    EXPECT_EQ(copy->Owner(), nullptr);
}

// --- Saving ---

class ListSaveTest : public ListTest
{
protected:
    // Supplies the batches for the saves in these tests and records what was sent, in which mode,
    // and how many batches were made and freed. Its Answer function decides the result of each
    // call; a default FakeAnswer means success.
    FakeBatchFactory factory;
    TRQObjectList list;

    // Without sorting, objects keep the order of adding, so the recorded call names can be
    // compared with a fixed sequence.
    void SetUp() override { list.SetSorted(false); }
    // Forces the status directly, which lets a test start from states such as ssRemoved without
    // performing a save first. The status is in place before the object joins the list.
    TTestObject *AddObj(const QString &db, const QString &gui, TStatus status)
    {
        TTestObject *o = Make(db, gui);
        o->ForceStatus(status);
        list.Add(o);
        return o;
    }
};

TEST_F(ListSaveTest, BatchOfFiveWithTheThirdFailing)
{
    TTestObject *o[5];
    // The status selects the call: new gives Add_, changed gives Mod_ and deleted gives Del_, each
    // followed by the key name. The five objects therefore send Add_K1, Mod_K2, Mod_K3, Del_K4 and
    // Mod_K5.
    const TStatus status[5] = {ssNew, ssSelfChanged, ssSelfChanged, ssDeleted, ssSelfChanged};
    for (int i = 0; i < 5; ++i)
        o[i] = AddObj(QStringLiteral("K%1").arg(i + 1), QStringLiteral("Name %1").arg(i + 1), status[i]);
    factory.Answer = [](const FakeBatchCall &c) {
        return c.FName == QLatin1String("Mod_K3") ? FakeAnswer{17, QStringLiteral("The queue is in use.")}
                                                  : FakeAnswer();
    };

    try {
        // The failure of K3 does not stop the calls behind it. The exception comes after the
        // results have been applied, so K1, K2 and K5 are already saved and K4 is removed when it
        // is caught, while K3 stays changed and can be saved again.
        list.SaveAllChecked(true);
        ADD_FAILURE() << "no exception";
    } catch (const ERQException &e) {
        EXPECT_EQ(
            e.Message(),
            QStringLiteral("\r\nName 3 (K3) - The change could not be saved because: The queue is in use."));
        EXPECT_EQ(e.ProcedureName(), QStringLiteral("SaveAllChecked"));
    }
    EXPECT_EQ(factory.LastNames, (QStringList{"Add_K1", "Mod_K2", "Mod_K3", "Del_K4", "Mod_K5"}));
    EXPECT_EQ(factory.LastModes, QList<TBatchMode>{bmBundle});
    // The batch must be freed on the way out even though the save ends in an exception.
    EXPECT_EQ(factory.Freed, factory.Made);
    EXPECT_TRUE(o[0]->IsSaved());
    EXPECT_TRUE(o[1]->IsSaved());
    EXPECT_EQ(o[2]->Status(), TStatus(ssSelfChanged));
    EXPECT_EQ(o[3]->Status(), TStatus(ssRemoved));
    EXPECT_TRUE(o[4]->IsSaved());
}

TEST_F(ListSaveTest, FailureLinesByStatusAndName)
{
    TTestObject *fresh = Make(QStringLiteral("S1"), QStringLiteral("Sales"), QString(), true);
    TTestObject *del = Make(QStringLiteral("D1"));
    del->SetDeleted();
    TTestObject *noKey = Make(QString(), QStringLiteral("Only gui"));
    noKey->SetChanged();
    TTestObject *noNames = Make(QString());
    // Each line is built from the object's names and status. The status picks the sentence
    // (created, deleted or changed), an empty key name drops the parentheses, and an empty GUI
    // name leaves just "(D1)". With no names, or with a null object, only the failure text
    // remains.
    const TSaveFailures failures = {{QStringLiteral("f1"), fresh},
                                    {QStringLiteral("f2"), del},
                                    {QStringLiteral("f3"), noKey},
                                    {QStringLiteral("f4"), noNames},
                                    {QStringLiteral("f5"), nullptr}};
    EXPECT_EQ(TRQObjectList::FailureMessage(failures),
              QStringLiteral("\r\nSales (S1) - The object could not be created because: f1"
                             "\r\n(D1) - Could not be deleted because: f2"
                             "\r\nOnly gui - The change could not be saved because: f3"
                             "\r\nf4"
                             "\r\nf5"));
    EXPECT_EQ(TRQObjectList::FailureMessage({}), QString());
}

TEST_F(ListSaveTest, ObjectWithOneFailedCallOfSeveralStaysUnsaved)
{
    // The first call succeeds and carries the handler; the second, without one, fails: neither the
    // handler nor the after-batch pass may mark the object saved.
    for (const QString &failing : {QStringLiteral("Mod_A_1"), QStringLiteral("Mod_A")}) {
        SCOPED_TRACE(failing.toStdString());
        TRQObjectList l;
        TTestObject *a = Make(QStringLiteral("A"), QStringLiteral("A"));
        a->Calls = 2;
        a->SetChanged();
        l.Add(a);
        // The name is captured by value because the factory keeps this function after the loop
        // variable has gone.
        factory.Answer = [failing](const FakeBatchCall &c) {
            return c.FName == failing ? FakeAnswer{3, QStringLiteral("x")} : FakeAnswer();
        };
        TSaveFailures failures;
        // With a failure list passed in, the failed call is reported there and no exception is
        // expected. One entry is recorded for the object although it sent two calls.
        l.SaveAllInBatch(false, &failures);
        EXPECT_TRUE(a->IsSelfChanged());
        ASSERT_EQ(failures.size(), 1);
        EXPECT_EQ(failures[0].Object, a);
    }
}

TEST_F(ListSaveTest, TransactionFailureChangesNoStatus)
{
    TTestObject *a = AddObj(QStringLiteral("A"), QString(), ssSelfChanged);
    TTestObject *b = AddObj(QStringLiteral("B"), QString(), ssNew);
    factory.Answer = [](const FakeBatchCall &c) {
        return c.FName == QLatin1String("Add_B") ? FakeAnswer{4, QStringLiteral("busy")} : FakeAnswer();
    };
    // One failing call fails the whole transaction. The call for A was answered with success, yet
    // A must stay changed and B new, because nothing was committed and both still need saving.
    EXPECT_THROW(list.SaveAllInBatch(true), ERQDatabaseException);
    EXPECT_EQ(factory.LastModes, QList<TBatchMode>{bmTransaction});
    EXPECT_EQ(factory.Freed, 1);
    EXPECT_TRUE(a->IsSelfChanged());
    EXPECT_TRUE(b->IsNew());
}

TEST_F(ListSaveTest, RemovedObjectsAreNeverDeletedAgain)
{
    TTestObject *removed = AddObj(QStringLiteral("R"), QString(), ssRemoved);
    TTestObject *changed = AddObj(QStringLiteral("C"), QString(), ssSelfChanged);
    list.SaveAllChecked(true);
    EXPECT_EQ(factory.LastNames, QStringList{"Mod_C"});
    list.SaveAll2DB(true);
    list.SaveAllDeleted(true);
    list.BatchSaveAllDeleted(bmBatch);
    // One batch comes from SaveAllChecked and one from BatchSaveAllDeleted. The two direct saves
    // between them make none, which is why the empty Ran list is checked as well.
    EXPECT_EQ(factory.Made, 2);
    EXPECT_EQ(factory.LastNames, QStringList()); // the delete batch held nothing and sent nothing
    EXPECT_TRUE(removed->Ran.isEmpty());
    EXPECT_TRUE(removed->IsRemoved());
    EXPECT_TRUE(changed->IsSaved());
}

TEST_F(ListSaveTest, DirectSaveAndBatchOfDeletedObjects)
{
    TTestObject *a = AddObj(QStringLiteral("A"), QString(), ssDeleted);
    TTestObject *b = AddObj(QStringLiteral("B"), QString(), ssSelfChanged);
    TTestObject *c = AddObj(QStringLiteral("C"), QString(), ssNew);
    // Only the deleted object is sent, and its success turns it into a removed one. B and C are
    // left for the direct save that follows.
    list.BatchSaveAllDeleted(bmBatch);
    EXPECT_EQ(factory.LastNames, QStringList{"Del_A"});
    EXPECT_EQ(factory.LastModes, QList<TBatchMode>{bmBatch});
    EXPECT_TRUE(a->IsRemoved());
    // The direct save runs each object's own operation without a batch. Passing false leaves the
    // status alone, so B still counts as changed until SetAllSaved is called.
    list.SaveAll2DB(false);
    EXPECT_EQ(b->Ran, QStringList{"Change"});
    EXPECT_EQ(c->Ran, QStringList{"Add"});
    EXPECT_TRUE(b->IsSelfChanged()); // not marked saved
    list.SetAllSaved();
    EXPECT_TRUE(list.IsSaved());

    // With a batch of the caller's the objects only add their calls.
    FakeBatchCallList batch;
    // SetAllSaved cleared the change, so B has to be marked again to contribute a call. The batch
    // then holds Mod_B alone, and sending it is left to the caller.
    b->SetChanged();
    list.BatchSaveToDB(&batch);
    EXPECT_EQ(batch.Names(), QStringList{"Mod_B"});
}

} // namespace
