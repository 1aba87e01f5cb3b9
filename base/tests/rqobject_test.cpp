/*
 * Checks how a TRQObject tracks its unsaved state, passes changes up to its owners, and writes
 * itself to the server directly or through a batch. Most save tests drive a TTestObject and
 * compare the operations it recorded and the status it ends with; batches are answered by the
 * fakes, so no database is needed. The batch tests follow one path: the object queues calls,
 * Execute stores the answers and runs the completions, and a completion moves the status on. Where
 * the object has to make its own batch, a FakeBatchFactory must be alive during the save. Further
 * tests cover copying, handlers and posted listener events, and the name and value checks.
 */
#include "rqfakes_helper.h"
#include "rqobject.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Builds a status from a list of bits; St({}) is the empty status, which is what IsSaved() stands
// for in these tests.
TStatus St(std::initializer_list<SaveStatus> bits)
{
    TStatus s;
    for (SaveStatus b : bits)
        s |= b;
    return s;
}

// Counts how often an object's status changed (its handler) and how often its owner heard of it.
struct Watch
{
    // Declared before obj, so the owner is still there when obj is destroyed.
    TTestObject owner{QString(), QStringLiteral("owner")};
    TTestObject obj{QString(), QStringLiteral("obj")};
    int changes = 0;
    int ownerTold = 0;
    Watch()
    {
        obj.SetOwner(&owner);
        // The same key serves both registrations because they are on different objects; on one
        // object a second registration under the same key would be ignored.
        obj.RegisterHandler(this, [this](TRQObject *) { ++changes; });
        owner.RegisterHandler(this, [this](TRQObject *) { ++ownerTold; });
    }
};

TEST(RQObjectStatus, ChangeThreeLevelsDownMarksEveryOwnerAndSavingClearsEachLevel)
{
    TTestObject root(QString(), QStringLiteral("root"));
    TTestObject mid(QString(), QStringLiteral("mid"));
    TTestObject leaf(QString(), QStringLiteral("leaf"));
    mid.SetOwner(&root);
    leaf.SetOwner(&mid);
    EXPECT_TRUE(root.IsSaved() && mid.IsSaved() && leaf.IsSaved()); // SetOwner tells nobody

    // The changed object gets ssSelfChanged, while the levels above get ssChildChanged, however
    // far up they are.
    leaf.SetGuiName(QStringLiteral("Leaf"));
    EXPECT_EQ(leaf.Status(), St({ssSelfChanged}));
    EXPECT_EQ(mid.Status(), St({ssChildChanged}));
    EXPECT_EQ(root.Status(), St({ssChildChanged}));

    // A second change walks up the chain again.
    int rootTold = 0;
    root.RegisterHandler(&rootTold, [&rootTold](TRQObject *) { ++rootTold; });
    leaf.SetValue(QStringLiteral("v"));
    EXPECT_EQ(rootTold, 0); // leaf already [ssSelfChanged]: nothing stored, nobody told
    // The status goes from [ssSelfChanged] to [ssSelfChanged, ssDeleted], so the owners are told
    // again although they already carry ssChildChanged.
    leaf.SetDeleted();
    EXPECT_EQ(rootTold, 1);

    // Saving clears one level and leaves the owners' marks for their own save.
    leaf.SetNew(); // undelete: back to [ssSelfChanged]
    // Runs Change and not Del, because SetNew took the deleted mark away and left ssSelfChanged.
    leaf.SaveToDB();
    EXPECT_EQ(leaf.Ran, QStringList{QStringLiteral("Change")});
    EXPECT_TRUE(leaf.IsSaved());
    EXPECT_TRUE(mid.IsChildChanged());
    // Only a child changed here, yet mid runs its own Change operation; ssChildChanged alone is
    // enough to make a save act.
    mid.SaveToDB();
    EXPECT_EQ(mid.Ran, QStringList{QStringLiteral("Change")});
    EXPECT_TRUE(mid.IsSaved());
    EXPECT_TRUE(root.IsChildChanged());
    root.SaveToDB();
    EXPECT_TRUE(root.IsSaved());
}

// Each row applies one operation to an object in a given status and checks the new status and who
// was told.
TEST(RQObjectStatus, StatusOperations)
{
    struct Case
    {
        const char *name;
        TStatus before;
        std::function<void(TRQObject &)> op;
        TStatus after;
        int changes; // handler calls of the object
        int told;    // calls of the owner
    };
    // SetChanged on exactly [ssSelfChanged] is silent, but with ssChildChanged beside it both
    // sides are told although the bits stay the same. Deleting a new object empties its status,
    // since the server never had it. SetNew doubles as undelete: it strips ssDeleted or ssRemoved,
    // and adds ssNew to a saved object.
    const Case cases[] = {
        {"SetChanged on saved", St({}), [](TRQObject &o) { o.SetChanged(); }, St({ssSelfChanged}), 1, 1},
        {"SetChanged on [self]", St({ssSelfChanged}), [](TRQObject &o) { o.SetChanged(); },
         St({ssSelfChanged}), 0, 0},
        {"SetChanged on [child,self]", St({ssChildChanged, ssSelfChanged}),
         [](TRQObject &o) { o.SetChanged(); }, St({ssChildChanged, ssSelfChanged}), 1, 1},
        {"SetChildChanged on [child]", St({ssChildChanged}), [](TRQObject &o) { o.SetChildChanged(); },
         St({ssChildChanged}), 1, 1},
        {"SetDeleted on new", St({ssNew}), [](TRQObject &o) { o.SetDeleted(); }, St({}), 1, 1},
        {"SetDeleted on new and changed", St({ssNew, ssSelfChanged}), [](TRQObject &o) { o.SetDeleted(); },
         St({}), 1, 1},
        {"SetDeleted on saved", St({}), [](TRQObject &o) { o.SetDeleted(); }, St({ssDeleted}), 1, 1},
        {"SetDeleted on changed", St({ssSelfChanged}), [](TRQObject &o) { o.SetDeleted(); },
         St({ssSelfChanged, ssDeleted}), 1, 1},
        {"MarkRemoved", St({ssDeleted, ssSelfChanged}), [](TRQObject &o) { o.MarkRemoved(); },
         St({ssRemoved}), 1, 1},
        {"SetNew on removed", St({ssRemoved}), [](TRQObject &o) { o.SetNew(); }, St({}), 1, 1},
        {"SetNew on deleted and changed", St({ssDeleted, ssSelfChanged}), [](TRQObject &o) { o.SetNew(); },
         St({ssSelfChanged}), 1, 1},
        {"SetNew on saved", St({}), [](TRQObject &o) { o.SetNew(); }, St({ssNew}), 1, 1},
        {"SetSaved on changed tells nobody", St({ssSelfChanged}), [](TRQObject &o) { o.SetSaved(); }, St({}),
         0, 0},
        {"same DBName", St({}), [](TRQObject &o) { o.SetDBName(QStringLiteral("obj")); }, St({}), 0, 0},
        {"DBName differing in case", St({}), [](TRQObject &o) { o.SetDBName(QStringLiteral("OBJ")); },
         St({ssSelfChanged}), 1, 1},
        {"same OrgArea", St({}), [](TRQObject &o) { o.SetOrgArea(o.OrgArea()); }, St({}), 0, 0},
        {"SetId", St({}), [](TRQObject &o) { o.SetId(42); }, St({ssSelfChanged}), 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new pair for each row, so no status or count carries over.
        Watch w;
        w.obj.ForceStatus(c.before);
        // Clears any mark the setup left on the owner, so the check at the end sees just what the
        // tested operation did.
        w.owner.SetSaved();
        // Zeroed after the setup, for ForceStatus and SetSaved are not part of what is counted.
        w.changes = w.ownerTold = 0;
        c.op(w.obj);
        EXPECT_EQ(w.obj.Status(), c.after);
        EXPECT_EQ(w.changes, c.changes);
        EXPECT_EQ(w.ownerTold, c.told);
        // The owner's mark must agree with the notifications: an operation that told nobody must
        // leave the owner saved.
        EXPECT_EQ(w.owner.IsChildChanged(), c.told > 0);
    }
}

TEST(RQObjectStatus, SetDeletedOnNewAndOnSavedObject)
{
    // Needed because BatchSaveToDB(nullptr) asks the installed factory for a batch.
    FakeBatchFactory factory;

    // New, then deleted again: nothing left to do on the server.
    TTestObject fresh(QString(), QStringLiteral("fresh"), nullptr, QString(), true);
    // The last constructor argument made the object new, so deleting it drops ssNew and leaves an
    // empty status instead of ssDeleted.
    fresh.SetDeleted();
    EXPECT_TRUE(fresh.IsSaved());
    fresh.SaveToDB();
    fresh.BatchSaveToDB(nullptr);
    // Made directly and not by the factory, so it counts in Alive() until the test ends but not in
    // Made or Freed.
    FakeBatchCallList batch;
    fresh.BatchSaveToDB(&batch);
    EXPECT_TRUE(fresh.Ran.isEmpty());
    EXPECT_EQ(batch.Count(), 0);
    EXPECT_EQ(factory.LastModes.size(), 0); // nothing sent

    // Saved, then deleted: a delete on the server; the batch road leaves it removed.
    TTestObject direct(QString(), QStringLiteral("direct"));
    direct.SetDeleted();
    EXPECT_EQ(direct.Status(), St({ssDeleted}));
    direct.SaveToDB();
    EXPECT_EQ(direct.Ran, QStringList{QStringLiteral("Del")});
    // The direct road ends in an empty status after a delete, whereas the batch road below ends in
    // ssRemoved.
    EXPECT_TRUE(direct.IsSaved());

    TTestObject batched(QString(), QStringLiteral("batched"));
    batched.SetDeleted();
    batched.BatchSaveToDB(nullptr); // a batch of its own, bundle mode, freed afterwards
    EXPECT_EQ(factory.LastNames, QStringList{QStringLiteral("Del_batched")});
    EXPECT_EQ(factory.LastModes, QList<TBatchMode>{bmBundle});
    EXPECT_EQ(FakeBatchCallList::Alive(), 1); // only the local one
    EXPECT_EQ(batched.Status(), St({ssRemoved}));
    // IsDeleted() also holds for a removed object, so it cannot tell a pending delete from a
    // finished one; IsRemoved() can.
    EXPECT_TRUE(batched.IsDeleted());

    // Removed: never deleted again, by either road, and the mark stays.
    batched.SaveToDB();
    FakeBatchCallList again;
    batched.BatchSaveToDB(&again);
    // Still the single entry from the first save: neither SaveToDB nor the second batch added one.
    EXPECT_EQ(batched.Ran, QStringList{QStringLiteral("BatchDel")});
    EXPECT_EQ(again.Count(), 0);
    EXPECT_TRUE(batched.IsRemoved());
}

// The status picks the operation: ssNew runs Add, ssDeleted runs Del, a change mark runs Change,
// and an empty status runs nothing.
TEST(RQObjectSave, DirectSaveByStatus)
{
    struct Case
    {
        const char *name;
        TStatus status;
        // Handed to SaveToDB; false runs the operation but keeps the status and the elevated mark.
        bool reset;
        QStringList ran;
        TStatus after;
    };
    // The "deleted" row also carries ssSelfChanged, which shows that Del takes precedence and no
    // Change is sent as well.
    const Case cases[] = {
        {"new", St({ssNew}), true, {QStringLiteral("Add")}, St({})},
        {"deleted", St({ssDeleted, ssSelfChanged}), true, {QStringLiteral("Del")}, St({})},
        {"changed", St({ssChildChanged}), true, {QStringLiteral("Change")}, St({})},
        {"saved", St({}), true, {}, St({})},
        {"no reset", St({ssSelfChanged}), false, {QStringLiteral("Change")}, St({ssSelfChanged})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTestObject o(QString(), QStringLiteral("o"));
        o.ForceStatus(c.status);
        // Set in each row, so the last check has a mark to lose. It does not make a saved object
        // act: the "saved" row still runs nothing.
        o.SetElevatedChanged();
        o.SaveToDB(c.reset);
        EXPECT_EQ(o.Ran, c.ran);
        EXPECT_EQ(o.Status(), c.after);
        // Depends on reset alone: the "saved" row clears the mark too, although no operation ran.
        EXPECT_EQ(o.ElevatedMod(), !c.reset);
    }

    // A failing server operation passes through and leaves the status.
    TTestObject failing(QString(), QStringLiteral("f"), nullptr, QString(), true);
    // Makes Add raise, so the save never gets as far as clearing ssNew.
    failing.Fail = true;
    EXPECT_THROW(failing.SaveToDB(), ERQDatabaseException);
    EXPECT_TRUE(failing.IsNew());

    // New and deleted at once is refused by both roads.
    TTestObject both(QString(), QStringLiteral("B1"));
    // Has to be forced, since the normal calls never combine the two bits: SetDeleted on a new
    // object empties the status, and SetNew on a deleted one removes the mark.
    both.ForceStatus(St({ssNew, ssDeleted}));
    FakeBatchCallList batch;
    // Road 0 is the direct save, road 1 the batch save. Both report the procedure as SaveToDB, so
    // the batch road does not show up under its own name.
    for (int road = 0; road < 2; ++road) {
        try {
            if (road == 0)
                both.SaveToDB();
            else
                both.BatchSaveToDB(&batch);
            // Reached only when the save returned normally; it records a failure and lets the loop
            // go on to the other road.
            ADD_FAILURE() << "no exception";
        } catch (const ERQException &e) {
            EXPECT_EQ(e.Module(), QStringLiteral("TRQObject"));
            EXPECT_EQ(e.ProcedureName(), QStringLiteral("SaveToDB"));
            EXPECT_EQ(e.Message(), QStringLiteral("B1: Object both new and deleted!"));
        }
    }
    // The check comes before any operation, so nothing was run or queued.
    EXPECT_TRUE(both.Ran.isEmpty());
    EXPECT_EQ(batch.Count(), 0);
}

// A class that does not override an operation must fail with a message naming the object and the
// operation, not silently skip the save.
TEST(RQObjectSave, BaseOperationsNameWhatIsMissing)
{
    struct Case
    {
        const char *op;
        std::function<void(TRQObject &, IBatchCallList *)> call;
        const char *message;
    };
    const Case cases[] = {
        {"AddToDB", [](TRQObject &o, IBatchCallList *) { o.AddToDB(); },
         "K9: This object has no Add procedure!"},
        {"ChangeInDB", [](TRQObject &o, IBatchCallList *) { o.ChangeInDB(); },
         "K9: This object has no Change procedure!"},
        {"DelInDB", [](TRQObject &o, IBatchCallList *) { o.DelInDB(); },
         "K9: This object has no Delete procedure!"},
        {"BatchAdd", [](TRQObject &o, IBatchCallList *b) { o.BatchAdd(b); },
         "K9: This object has no BatchAdd procedure!"},
        {"BatchMod", [](TRQObject &o, IBatchCallList *b) { o.BatchMod(b); },
         "K9: This object has no BatchMod procedure!"},
        {"BatchDel", [](TRQObject &o, IBatchCallList *b) { o.BatchDel(b); },
         "K9: This object has no BatchDel procedure!"},
    };
    // A plain TRQObject, because TTestObject overrides all six operations and would never reach
    // the base versions.
    TRQObject o(QString(), QStringLiteral("K9"));
    FakeBatchCallList batch;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        try {
            c.call(o, &batch);
            ADD_FAILURE() << "no exception";
        } catch (const ERQException &e) {
            EXPECT_EQ(e.Module(), QStringLiteral("TRQObject"));
            EXPECT_EQ(e.ProcedureName(), QString::fromLatin1(c.op));
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
            // The exception points back to the object, so a handler further up can tell which one
            // failed.
            EXPECT_EQ(e.ObjRef(), &o);
        }
    }
}

TEST(RQObjectSave, BatchCompletionIsHookedOnTheFirstOwnCallOnly)
{
    FakeBatchCallList batch;
    TTestObject other(QString(), QStringLiteral("other"), nullptr, QString(), true);
    other.BatchSaveToDB(&batch); // call 0, not ours
    TTestObject o(QString(), QStringLiteral("o"), nullptr, QString(), true);
    // Two calls, so the test can tell a hook on the first call from a hook on each.
    o.Calls = 2;
    // A call the subclass gave a handler of its own keeps it.
    int own = 0;
    // Queued for o before its save, so it lands at index 1 and already belongs to o when
    // BatchSaveToDB looks for a call to hook.
    batch.AddCall(
        QStringLiteral("Own"), {}, QString(), 0, [&own](IBatchCall &) { ++own; }, &o);
    o.BatchSaveToDB(&batch);
    // The order is Add_other, Own, Add_o, Add_o_1.
    ASSERT_EQ(batch.Count(), 4);
    EXPECT_TRUE(batch.Call(0)->HasCompletionHandler()); // other's
    EXPECT_TRUE(batch.Call(1)->HasCompletionHandler()); // own handler, before Start: untouched
    EXPECT_TRUE(batch.Call(2)->HasCompletionHandler()); // o's first call
    // One hook is enough: a second would run the same completion again for the same save.
    EXPECT_FALSE(batch.Call(3)->HasCompletionHandler());
    batch.Execute(bmBundle, false);
    // Shows that the save did not replace the handler given by the caller.
    EXPECT_EQ(own, 1);
    EXPECT_TRUE(o.IsSaved());
    EXPECT_TRUE(other.IsSaved());
}

// The hook sits on the first call only, so its completion must look at the object's other calls
// before it clears the status.
TEST(RQObjectSave, FailedCallKeepsStatusAndAnotherFailedCallOfTheSameObjectBlocksSaving)
{
    struct Case
    {
        const char *name;
        QString failing; // name of the failing call
        bool saved;
    };
    const Case cases[] = {
        {"all succeed", QString(), true},
        {"first fails", QStringLiteral("Mod_o"), false},
        {"later call fails", QStringLiteral("Mod_o_1"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeBatchCallList batch;
        // The empty name in the first row matches no call, because the queued names are "Mod_o"
        // and "Mod_o_1"; so both succeed.
        batch.Answer = [&c](const FakeBatchCall &call) {
            return call.FName == c.failing ? FakeAnswer{5, QStringLiteral("no")} : FakeAnswer();
        };
        TTestObject o(QString(), QStringLiteral("o"));
        o.Calls = 2;
        o.SetChanged();
        o.BatchSaveToDB(&batch);
        // In the last row the completion runs for "Mod_o", which itself succeeded. "Mod_o_1"
        // already holds code 5 by then, so o must stay changed.
        batch.Execute(bmBundle, false);
        EXPECT_EQ(o.IsSaved(), c.saved);
        EXPECT_EQ(o.IsSelfChanged(), !c.saved);
    }
}

TEST(RQObjectSave, BatchSaveWithoutAnyBatchRoadRaises)
{
    TTestObject o(QString(), QStringLiteral("o"), nullptr, QString(), true);
    // No FakeBatchFactory lives in this test, so a null batch leaves the object no way to send its
    // Add.
    EXPECT_THROW(o.BatchSaveToDB(nullptr), ERQException);
    EXPECT_TRUE(o.IsNew());
    TTestObject saved(QString(), QStringLiteral("s"));
    EXPECT_NO_THROW(saved.BatchSaveToDB(nullptr)); // nothing to send
}

// Without a batch, the object makes one of its own before it looks at its status: a saved object
// makes and frees a batch that holds no call, and nothing is sent.
TEST(RQObjectSave, BatchSaveWithoutBatchOnSavedObjectMakesAnEmptyOne)
{
    FakeBatchFactory factory;
    TTestObject saved(QString(), QStringLiteral("s"));
    ASSERT_TRUE(saved.IsSaved());
    saved.BatchSaveToDB(nullptr);
    EXPECT_EQ(factory.Made, 1);
    EXPECT_EQ(factory.Freed, 1);
    EXPECT_TRUE(factory.LastNames.isEmpty());
    EXPECT_TRUE(factory.LastModes.isEmpty()); // nothing sent
    EXPECT_TRUE(saved.Ran.isEmpty());
    EXPECT_EQ(FakeBatchCallList::Alive(), 0);
}

// A call with its own handler has taken over its completion, so AfterBatchSave must leave the
// object alone for it.
TEST(RQObjectSave, AfterBatchSaveActsOnlyForCallsWithoutHandler)
{
    FakeBatchCallList batch;
    TTestObject o(QString(), QStringLiteral("o"));
    o.SetDeleted();
    // Added straight to the batch and not through BatchSaveToDB, so no completion is hooked and
    // Execute leaves the status at ssDeleted.
    batch.AddCall(QStringLiteral("X"), {}, QString(), 0, nullptr, &o);
    batch.AddCall(
        QStringLiteral("Y"), {}, QString(), 0, [](IBatchCall &) {}, &o);
    // Gives both calls a successful result first; otherwise an unchanged status could also come
    // from a call that had not succeeded.
    batch.Execute(bmBundle, false);
    // The call with a handler goes first: once the other one has set ssRemoved, this check would
    // prove nothing.
    o.AfterBatchSave(*batch.GetItem(1));
    EXPECT_EQ(o.Status(), St({ssDeleted}));
    o.AfterBatchSave(*batch.GetItem(0));
    EXPECT_EQ(o.Status(), St({ssRemoved}));
}

TEST(RQObject, TextsIdAndLogTexts)
{
    TTestObject area(QString(), QStringLiteral("Area1"));
    // The arguments are value, database name, area and display name.
    TTestObject o(QStringLiteral("val"), QStringLiteral("S1"), &area, QStringLiteral("Sales"));
    EXPECT_EQ(o.Value(), QStringLiteral("val"));
    EXPECT_EQ(o.DisplayText(), QStringLiteral("Sales"));
    // The organisation name is the database name of the area object; without an area it is empty,
    // as the plain object below shows.
    EXPECT_EQ(o.OrgName(), QStringLiteral("Area1"));
    EXPECT_EQ(o.DBItemString(), QStringLiteral("S1"));
    // TTestObject does not override this, so the base class has to find the name of the subclass
    // by itself.
    EXPECT_EQ(o.GetLogClassName(), QStringLiteral("TTestObject"));
    EXPECT_EQ(o.GetLogName(), QStringLiteral("S1"));
    EXPECT_EQ(o.GetLogGuiDescription(), QStringLiteral("Sales"));
    EXPECT_EQ(o.GetCategory(), QString());
    TRQObject plain;
    EXPECT_EQ(plain.ClassName(), QStringLiteral("TRQObject"));
    EXPECT_EQ(plain.OrgName(), QString());
    // The static getters accept a null object and give an empty string, so callers need no check
    // of their own.
    EXPECT_EQ(TRQObject::SafeDBName(nullptr), QString());
    EXPECT_EQ(TRQObject::SafeGuiName(nullptr), QString());
    EXPECT_EQ(TRQObject::SafeValue(&o), QStringLiteral("val"));

    const struct
    {
        const char *dbName;
        // The database name read as a decimal int, or -1 when it is not one. "0x1A" and "4 2" are
        // refused as a whole and not read up to the bad character, and 99999999999 does not fit an
        // int.
        int id;
    } ids[] = {{"42", 42}, {"-7", -7}, {"abc", -1}, {"", -1}, {"4 2", -1}, {"0x1A", -1}, {"99999999999", -1}};
    for (const auto &c : ids) {
        SCOPED_TRACE(c.dbName);
        TRQObject x(QString(), QString::fromLatin1(c.dbName));
        EXPECT_EQ(x.Id(), c.id);
    }
    // The id has no separate store that could disagree: setting it rewrites the database name.
    o.SetId(42);
    EXPECT_EQ(o.DBName(), QStringLiteral("42"));
}

// Covers what a copy takes from its template, what it takes from a given owner, and what it leaves
// behind.
TEST(RQObject, CreateCopyTakesTextsAreaStatusAndSubclassData)
{
    TTestObject area1(QString(), QStringLiteral("A1"));
    TTestObject area2(QString(), QStringLiteral("A2"));
    TTestObject t(QStringLiteral("v"), QStringLiteral("k"), &area1, QStringLiteral("G"), true);
    t.Extra = QStringLiteral("extra");
    t.SetElevatedChanged();

    // CreateCopy returns an object of the template's own class, which the caller owns.
    std::unique_ptr<TTestObject> plain(TRQObject::CreateCopy(t));
    EXPECT_EQ(plain->Value(), QStringLiteral("v"));
    EXPECT_EQ(plain->DBName(), QStringLiteral("k"));
    EXPECT_EQ(plain->GuiName(), QStringLiteral("G"));
    EXPECT_EQ(plain->OrgArea(), &area1);
    EXPECT_TRUE(plain->SameStateAs(&t));
    // Extra is unknown to the base class; it gets here through the Assign override.
    EXPECT_EQ(plain->Extra, QStringLiteral("extra"));
    // The owner and the elevated mark are not taken from the template.
    EXPECT_EQ(plain->Owner(), nullptr);
    EXPECT_FALSE(plain->ElevatedMod());

    TTestObject ownerWithArea(QString(), QStringLiteral("o1"), &area2);
    TTestObject ownerWithout(QString(), QStringLiteral("o2"));
    // An owner with an area puts the copy into that area; an owner without one leaves the
    // template's area, so a gets area2 and b keeps area1.
    std::unique_ptr<TTestObject> a(TRQObject::CreateCopy(t, &ownerWithArea));
    std::unique_ptr<TTestObject> b(TRQObject::CreateCopy(t, &ownerWithout));
    EXPECT_EQ(a->OrgArea(), &area2);
    EXPECT_EQ(a->Owner(), &ownerWithArea);
    EXPECT_EQ(b->OrgArea(), &area1);
    // The copy is new, as its template was, but attaching it does not mark the owner as changed.
    EXPECT_TRUE(ownerWithArea.IsSaved()); // nobody told
}

TEST(RQObject, HandlersAndListeners)
{
    // Posted events need an application object. The test makes one only if none exists, and argc
    // and argv are static because QCoreApplication refers to them for as long as it lives.
    std::unique_ptr<QCoreApplication> app;
    static int argc = 1;
    static char arg0[] = "base_tests";
    static char *argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);

    struct Receiver : QObject
    {
        QList<QPair<TRQObject *, int>> got;
        bool event(QEvent *e) override
        {
            // The cast below relies on this number, so it must match the one passed to
            // RegisterListener and serve no other kind of event.
            if (e->type() == QEvent::Type(QEvent::User + 13)) {
                auto *ev = static_cast<TRQObjectEvent *>(e);
                got.append({ev->Object(), ev->Common()});
                return true;
            }
            return QObject::event(e);
        }
    } receiver;

    auto *o = new TTestObject(QString(), QStringLiteral("o"));
    // Keeps the address for the comparison after the delete; it must not be dereferenced then.
    TRQObject *sender = o;
    int calls = 0;
    int key = 0;
    o->RegisterHandler(&key, [&calls](TRQObject *) { ++calls; });
    // Had this replaced the first handler, the two changes would give 200, and had it been added,
    // 202; the expected 2 shows it was ignored.
    o->RegisterHandler(&key, [&calls](TRQObject *) { calls += 100; }); // present: ignored
    o->RegisterListener(&receiver, QEvent::User + 13);
    // Registering the same receiver and event twice counts once: two changes bring two events, not
    // four.
    o->RegisterListener(&receiver, QEvent::User + 13);
    o->SetChanged(); // [] -> [self]: common 0
    o->SetDeleted(); // [self] -> [self, deleted]: common self
    // Handlers run during the change itself, but listener events wait in the queue until this
    // call.
    QCoreApplication::sendPostedEvents(&receiver);
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(receiver.got.size(), 2);
    EXPECT_EQ(receiver.got[0].second, 0);
    EXPECT_EQ(receiver.got[1].second, int(ssSelfChanged));

    o->UnregisterHandler(&key);
    // SetSaved tells nobody, so only the following SetChanged posts an event, the third. The
    // destruction posts the fourth.
    o->SetSaved();
    o->SetChanged();
    EXPECT_EQ(calls, 2);
    delete o; // (object, 0) on destruction
    QCoreApplication::sendPostedEvents(&receiver);
    ASSERT_EQ(receiver.got.size(), 4);
    // Compares addresses only, since the object is already gone when its last event arrives.
    EXPECT_EQ(receiver.got[3].first, sender);
    EXPECT_EQ(receiver.got[3].second, 0);

    // A listener that is gone is skipped.
    TTestObject p(QString(), QStringLiteral("p"));
    {
        QObject gone;
        p.RegisterListener(&gone, QEvent::User + 13);
    }
    // Passes when the notification does not touch the destroyed receiver.
    p.SetChanged();
    QCoreApplication::sendPostedEvents();
}

// Objects that have only handlers, only listeners, nobody, or followers that left again: each
// follower hears every change and the destruction as long as it is registered, and an object
// nobody follows changes, unregisters and dies without telling anybody.
TEST(RQObject, FollowersOfEachKind)
{
    std::unique_ptr<QCoreApplication> app;
    static int argc = 1;
    static char arg0[] = "base_tests";
    static char *argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);

    struct Receiver : QObject
    {
        int events = 0;
        bool event(QEvent *e) override
        {
            if (e->type() == QEvent::Type(QEvent::User + 14)) {
                ++events;
                return true;
            }
            return QObject::event(e);
        }
    };
    // The actions a row can string together; the loop below carries them out in order.
    enum TStep { Handler, Listener, DropHandler, DropListener, Change };
    const struct
    {
        const char *name;
        std::vector<TStep> steps;
        int calls;  // handler calls
        // For "a listener, then a handler", the first change gives one event, the second one event
        // and one call, and the destruction the third event. A handler is not called on
        // destruction, so calls stays at 1.
        int events; // listener events, the destruction's included
    } cases[] = {
        {"nobody", {Change, Change}, 0, 0},
        {"unregistered, never registered", {DropHandler, DropListener, Change}, 0, 0},
        {"a handler only", {Handler, Change, Change}, 2, 0},
        {"a listener only", {Listener, Change, Change}, 0, 3},
        {"a listener, then a handler", {Listener, Change, Handler, Change}, 1, 3},
        {"a handler that left", {Handler, Change, DropHandler, Change}, 1, 0},
        {"a listener that left", {Listener, Change, DropListener, Change}, 0, 1},
        {"both left, then a listener again",
         {Handler, Listener, DropHandler, DropListener, Change, Listener, Change},
         0,
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Receiver receiver;
        int calls = 0;
        // Only its address matters: registering and unregistering must pass the same one.
        const int key = 0;
        auto o = std::make_unique<TTestObject>(QString(), QStringLiteral("o"));
        for (TStep step : c.steps) {
            switch (step) {
            case Handler:
                o->RegisterHandler(&key, [&calls](TRQObject *) { ++calls; });
                break;
            case Listener:
                o->RegisterListener(&receiver, QEvent::User + 14);
                break;
            case DropHandler:
                o->UnregisterHandler(&key);
                break;
            case DropListener:
                o->UnregisterListener(&receiver, QEvent::User + 14);
                break;
            case Change:
                // A change each time: saved -> changed, or changed -> saved -> changed.
                if (o->IsChanged())
                    o->SetSaved();
                // On an object that is already [ssSelfChanged] this would be silent, hence the
                // SetSaved before it, which itself tells nobody.
                o->SetChanged();
                break;
            }
        }
        // Holds for each row because all of them end with Change; it shows that changing works
        // whoever follows.
        EXPECT_TRUE(o->IsSelfChanged());
        // Destroyed before the queue is emptied, so the event for the destruction is counted with
        // the others.
        o.reset();
        QCoreApplication::sendPostedEvents(&receiver);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(receiver.events, c.events);
    }
}

TEST(RQObjectValidation, KeyNames)
{
    const struct
    {
        const char *name;
        // The limit is 16 characters: "abcdefghij_12345" has exactly 16 and passes, one more digit
        // fails. Letters beyond ASCII, spaces, hyphens and the empty name are refused.
        bool valid;
    } cases[] = {
        {"_1", true},   {"A", true}, {"abcdefghij_12345", true}, {"abcdefghij_123456", false}, {"a b", false},
        {"a-b", false}, {"", false}, {"\xc3\xa4", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Decoding as UTF-8 turns the two bytes of the last row into a single letter, so it is
        // refused for its kind and not its length.
        const QString name = QString::fromUtf8(c.name);
        QString msg;
        TSyntaxErrorInfo err;
        // The three overloads must give the same verdict; they differ only in how they report the
        // reason.
        EXPECT_EQ(TRQObject::ValidDBName(name), c.valid);
        EXPECT_EQ(TRQObject::ValidDBName(name, msg), c.valid);
        EXPECT_EQ(TRQObject::ValidDBName(name, err), c.valid);
        EXPECT_EQ(msg, err.Msg);
        // The message is empty exactly when the name is valid, so a caller may test either.
        EXPECT_EQ(msg.isEmpty(), c.valid);
    }
}

TEST(RQObjectValidation, DisplayNamesAndValues)
{
    const struct
    {
        QString name;
        const char *msg; // start of the message, null when valid
        int index;
        int count;
    } names[] = {
        {QStringLiteral("Sales"), nullptr, 0, 0},
        {QStringLiteral(" abcde"), "Initial spaces are not allowed", 1, 1},
        {QStringLiteral("abcde  "), "Trailing spaces are not allowed", 5, 2},
        {QString(30, u'x') + u' ', "Trailing spaces are not allowed", 30, 1},
        {QString(31, u'x'), "Value is too long", 30, 1},
        {QStringLiteral("a\u00ADb"), "Character", 2, 1},
        {QStringLiteral("a\u0141b"), "Character at position 2", 2, 1},
        {QString(), "Value is too short", 0, 0},
    };
    for (const auto &c : names) {
        SCOPED_TRACE(c.name.toStdString());
        TSyntaxErrorInfo err;
        // Thirty characters is the limit. Thirty letters plus a space break two rules, and the
        // trailing space is the one reported.
        EXPECT_EQ(TRQObject::ValidGuiName(c.name, err), c.msg == nullptr);
        if (c.msg) {
            // Only the start is compared, so a message may go on with details such as the
            // position.
            EXPECT_TRUE(err.Msg.startsWith(QString::fromLatin1(c.msg))) << err.Msg.toStdString();
            EXPECT_EQ(err.Index, c.index);
            EXPECT_EQ(err.Count, c.count);
        }
    }

    const struct
    {
        // Values are looser than display names: they may be empty, and 500 characters pass. Tab,
        // U+007F and the no-break space U+00A0 are refused, while U+00A1 and U+00FF pass.
        QString value;
        bool valid;
    } values[] = {{QString(), true},
                  {QString(500, u'v'), true},
                  {QStringLiteral("a\tb"), false},
                  {QStringLiteral("a\u007F"), false},
                  {QStringLiteral("\u00A0"), false},
                  {QStringLiteral("\u00A1\u00FF"), true}};
    for (const auto &c : values) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(TRQObject::ValidValue(c.value), c.valid);
    }

    TSyntaxErrorInfo err;
    // CheckSpaces looks at spaces alone, so the empty string passes here although ValidGuiName
    // refuses it as too short.
    EXPECT_TRUE(TRQObject::CheckSpaces(QString(), err));
    EXPECT_FALSE(TRQObject::CheckSpaces(QStringLiteral("\u3000x"), err)); // a Unicode space separator
    EXPECT_EQ(TRQObject::DBNameChars(), QStringLiteral("\"a\"..\"z\",\"A\"..\"Z\",\"0\"..\"9\",\"_\""));
    EXPECT_EQ(TRQObject::ValueChars(), QStringLiteral("ISO 8859-1 (Latin1)"));
}

} // namespace

namespace {

// An own batch that holds a failed call raises with that call's procedure, code and fault text once its
// completions ran; the object keeps its pending state. A caller's batch is only filled and read.
TEST(RQObjectSave, OwnBatchRaisesTheFailedCall)
{
    struct Case
    {
        const char *name;
        TStatus status;
        int calls;
        QString failing; // call answered 7 "refused"; empty: all succeed
        TStatus after;
        // Procedure named by the expected exception; empty means that the save must not raise.
        QString raisedProc;
    };
    const Case cases[] = {
        {"changed, all succeed", St({ssSelfChanged}), 2, QString(), St({}), QString()},
        {"changed, second call refused", St({ssSelfChanged}), 2, QStringLiteral("Mod_o_1"),
         St({ssSelfChanged}), QStringLiteral("Mod_o_1")},
        {"new, refused", St({ssNew}), 1, QStringLiteral("Add_o"), St({ssNew}), QStringLiteral("Add_o")},
        {"deleted, refused", St({ssDeleted}), 1, QStringLiteral("Del_o"), St({ssDeleted}),
         QStringLiteral("Del_o")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeBatchFactory factory;
        // The capture by reference holds because the factory and its batches end within the same
        // turn of the loop.
        factory.Answer = [&c](const FakeBatchCall &call) {
            // An empty failing name matches no queued call, so that row succeeds throughout.
            return call.FName == c.failing ? FakeAnswer{7, QStringLiteral("refused")} : FakeAnswer();
        };
        TTestObject o(QString(), QStringLiteral("o"));
        o.Calls = c.calls;
        o.ForceStatus(c.status);
        bool completed = false;
        o.RegisterHandler(&completed, [&completed](TRQObject *) { completed = true; });
        if (c.raisedProc.isEmpty()) {
            EXPECT_NO_THROW(o.BatchSaveToDB(nullptr));
        } else {
            try {
                // The own batch runs in bundle mode, where the fake's Execute does not raise for a
                // failed call; the exception has to come from the object after it has read the
                // results.
                o.BatchSaveToDB(nullptr);
                ADD_FAILURE() << "no exception";
            } catch (const ERQDatabaseException &e) {
                // In the second row "Mod_o" succeeds and "Mod_o_1" is refused, so the exception
                // must name the later call and not the first one.
                EXPECT_EQ(e.SPName(), c.raisedProc);
                EXPECT_EQ(e.ErrorCode(), 7);
                EXPECT_EQ(e.Message(), QStringLiteral("refused"));
                EXPECT_EQ(e.ObjRef(), &o);
            }
        }
        // After a refusal the original bits are still there, so a later save would run the same
        // operation again.
        EXPECT_EQ(o.Status(), c.after);
        EXPECT_EQ(factory.Freed, 1) << "the own batch is freed also when it raises";

        // The same object in a caller's batch: nothing raised, the caller reads the failure.
        TTestObject p(QString(), QStringLiteral("o"));
        // Set up just like o, so the two differ only in who supplies the batch.
        p.Calls = c.calls;
        p.ForceStatus(c.status);
        FakeBatchCallList batch;
        // The same answers as for the own batch, so the same call is refused here.
        batch.Answer = factory.Answer;
        p.BatchSaveToDB(&batch);
        // BatchSaveToDB only queued the calls; they run here. Bundle mode matters, since in
        // transaction mode the fake raises for the refused call before any completion.
        EXPECT_NO_THROW(batch.Execute(bmBundle, true));
        EXPECT_EQ(p.Status(), c.after);
    }
}

} // namespace
