// Relation state kept per entry: the edits and the new set of a picker, what
// the owner is told, and that the related objects' own status stays.
#include "model/relationlist.h"

#include "base/rqobject.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Each test starts with two loaded entries: object a with value "1" and object b with value "2".
// Objects c and d exist but have no entry. The list holds plain pointers to the owner and the
// objects, so it is declared last and is destroyed before them.
class RelationList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *name : {"a", "b", "c", "d"}) {
            Objects.push_back(std::make_unique<TRQObject>(QString(), QString::fromLatin1(name)));
            Objects.back()->SetSaved();
        }
        // The owner is marked saved before the entries are loaded. A later check that it is still
        // saved therefore shows that AddSaved did not touch it.
        Owner.SetSaved();
        List.AddSaved(O(0), "1");
        List.AddSaved(O(1), "2");
    }
    TRQObject *O(int i) { return Objects.at(size_t(i)).get(); }
    TRelationState StateOf(int i)
    {
        // Find gives null for an object without an entry. The value -1 turns that into a state, so
        // that "no entry" can be compared like the real states.
        const TRelationEntry *e = List.Find(O(i));
        return e ? e->State : TRelationState(-1);
    }

    std::vector<std::unique_ptr<TRQObject>> Objects;
    TRQObject Owner{QString(), QStringLiteral("owner")};
    TRelationList List{&Owner};
};

TEST_F(RelationList, LoadingMakesSavedEntriesAndTellsNobody)
{
    EXPECT_TRUE(List.IsSaved());
    EXPECT_TRUE(Owner.IsSaved());
    EXPECT_EQ(List.Objects(), (QList<TRQObject *>{O(0), O(1)}));
    // Loading an object a second time overwrites the value of its entry, here "1" with "5",
    // instead of appending a second one.
    List.AddSaved(O(0), "5");
    EXPECT_EQ(List.Count(), 2) << "one entry per object";
    EXPECT_EQ(List.Find(O(0))->Value, QStringLiteral("5"));
}

struct TEditCase
{
    const char *Name;
    // A plain function pointer is enough because the lambdas in the case table capture nothing.
    // Saved is object a, loaded with "1"; Other is object c, which has no entry until the edit
    // adds one.
    void (*Edit)(TRelationList &, TRQObject *Saved, TRQObject *Other);
    TRelationState SavedState; // -1: no entry
    TRelationState OtherState;
};

class RelationEdits : public RelationList, public ::testing::WithParamInterface<TEditCase>
{
};

TEST_P(RelationEdits, EachEntryKeepsItsOwnState)
{
    const TEditCase &c = GetParam();
    c.Edit(List, O(0), O(2));
    EXPECT_EQ(StateOf(0), c.SavedState);
    EXPECT_EQ(StateOf(2), c.OtherState);
    EXPECT_EQ(StateOf(1), TRelationState::Saved) << "an untouched entry stays saved";
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(O(i)->IsSaved()) << "the related objects' own status is never written";
}

// Must be the same value that StateOf returns for a missing entry, as the two are compared
// directly.
const TRelationState None = TRelationState(-1);

INSTANTIATE_TEST_SUITE_P(
    Cases, RelationEdits,
    ::testing::Values(TEditCase{"AddNew", [](TRelationList &l, TRQObject *, TRQObject *o) { l.Add(o, "3"); },
                                TRelationState::Saved, TRelationState::New},
                      TEditCase{"RemoveSaved",
                                [](TRelationList &l, TRQObject *s, TRQObject *) { l.Remove(s); },
                                TRelationState::Deleted, None},
                      TEditCase{"RemoveNewDropsIt",
                                [](TRelationList &l, TRQObject *, TRQObject *o) {
                                    // An entry that was never saved has nothing stored to delete,
                                    // so removing it erases it at once instead of leaving a
                                    // Deleted entry.
                                    l.Add(o);
                                    l.Remove(o);
                                },
                                TRelationState::Saved, None},
                      TEditCase{"RemoveThenAddSameValueIsSavedAgain",
                                [](TRelationList &l, TRQObject *s, TRQObject *) {
                                    // Remove keeps the entry as Deleted together with its loaded
                                    // value. Adding the object again with that same "1" finds
                                    // nothing to write and goes back to Saved.
                                    l.Remove(s);
                                    l.Add(s, "1");
                                },
                                TRelationState::Saved, None},
                      TEditCase{"RemoveThenAddOtherValueIsChanged",
                                [](TRelationList &l, TRQObject *s, TRQObject *) {
                                    // The added "7" differs from the loaded "1". The relation
                                    // already exists in storage, so the result is Changed and not
                                    // New.
                                    l.Remove(s);
                                    l.Add(s, "7");
                                },
                                TRelationState::Changed, None},
                      TEditCase{"NewValueOfSavedIsChanged",
                                [](TRelationList &l, TRQObject *s, TRQObject *) { l.SetValue(s, "9"); },
                                TRelationState::Changed, None},
                      TEditCase{"NewValueOfNewStaysNew",
                                [](TRelationList &l, TRQObject *, TRQObject *o) {
                                    // A new entry has no loaded value to differ from. Going from
                                    // "1" to "4" before the first save still leaves one entry to
                                    // insert.
                                    l.Add(o, "1");
                                    l.SetValue(o, "4");
                                },
                                TRelationState::Saved, TRelationState::New},
                      TEditCase{"SameValueChangesNothing",
                                [](TRelationList &l, TRQObject *s, TRQObject *) { l.SetValue(s, "1"); },
                                TRelationState::Saved, None}),
    [](const ::testing::TestParamInfo<TEditCase> &info) { return std::string(info.param.Name); });

TEST_F(RelationList, APickersSetGivesNewAndDeletedEntriesByIdentity)
{
    // The set goes from {a, b} to {b, c, d}: a is missing and becomes Deleted, b is kept, c and d
    // are New. The value "1" is for the added entries; b was loaded with "2" and would become
    // Changed if it were given that value.
    List.SetObjects({O(1), O(2), O(3)}, "1");
    EXPECT_EQ(StateOf(0), TRelationState::Deleted);
    EXPECT_EQ(StateOf(1), TRelationState::Saved);
    EXPECT_EQ(StateOf(2), TRelationState::New);
    EXPECT_EQ(StateOf(3), TRelationState::New);
    // Objects leaves out deleted entries, while Find still returns the one for a with its state.
    EXPECT_EQ(List.Objects(), (QList<TRQObject *>{O(1), O(2), O(3)}));
    EXPECT_TRUE(Owner.IsChildChanged()) << "the owner is told";

    // No value is passed here, so the "1" found on a afterwards is the loaded one that its Deleted
    // entry kept.
    List.SetObjects({O(0), O(1)});
    EXPECT_EQ(StateOf(0), TRelationState::Saved) << "back as it was loaded, with its value";
    EXPECT_EQ(List.Find(O(0))->Value, QStringLiteral("1"));
    EXPECT_EQ(StateOf(2), None) << "a new entry taken away again leaves nothing to write";
}

TEST_F(RelationList, SaversSettleOnlyTheirEntries)
{
    // Two edits of different kinds are pending, c New and b Deleted. Settling c alone must leave
    // the deletion of b for whoever saves it.
    List.Add(O(2));
    List.Remove(O(1));
    List.SetSaved(O(2));
    EXPECT_EQ(StateOf(2), TRelationState::Saved);
    EXPECT_EQ(StateOf(1), TRelationState::Deleted);
    List.Add(O(3));
    // Drop takes the entry out without leaving a Deleted one behind.
    List.Drop(O(3));
    EXPECT_EQ(List.Find(O(3)), nullptr);
    // Settling everything erases the entry of b, which is Deleted, and leaves a and c as saved
    // entries.
    List.SettleAll();
    EXPECT_EQ(List.Objects(), (QList<TRQObject *>{O(0), O(2)}));
    EXPECT_TRUE(List.IsSaved());
    // Erasing b moves c from position 2 to position 1. Find has to return the entry at the new
    // position, otherwise later edits would reach the wrong one.
    EXPECT_EQ(List.Find(O(2)), &List.At(1)) << "the index follows the removals";
}

} // namespace
