// Access numbers against the test server's IVR database: the B-number reader, a new B-number with its
// A-numbers, assignments and areas in one save, what a change of the parts alone sends, deletes, the
// uniqueness rules, the area text, refused inserts and the A-number flags.
#include "accessnumber.h"
#include "assignment.h"
#include "callparam.h"
#include "flowtestbed_helper.h"
#include "ivrpool.h"

#include "base/exceptions.h"
#include "model/orgarea.h"

#include <gtest/gtest.h>

namespace {

// Gives each test its own test bed and a session that knows the areas "nor" and "sou". The server
// data also names "xyz", which is left out here on purpose of the checks on unknown areas.
class AccessNumberTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion: if the server is not ready, the test stops here with the server's
        // error and its body does not run.
        ASSERT_TRUE(Bed.Ready()) << Bed.Server.Error().toStdString();
        for (const char *name : {"nor", "sou"}) {
            auto *area = new TOrgArea(QString::fromLatin1(name), QString::fromLatin1(name));
            // AreaTexts tells an unknown area by its being new, so the areas of the session have
            // to be marked saved.
            area->SetSaved();
            Bed.Session.Areas.Add(area);
        }
    }
    // The count runs on for the whole test, so later checks compare totals: a second save that
    // sends nothing leaves the count at 1.
    int Calls(const char *Procedure) { return Bed.Server.Host().CallCount(QString::fromLatin1(Procedure)); }
    TBNumberList &Numbers() { return Bed.Flows().GetBNumbers(); }
    // The cast is unchecked, so use it only on this list, whose items are B-numbers.
    TBNumber *Number(int Id) { return static_cast<TBNumber *>(Numbers().GetById(Id)); }
    TCallParameter *Param(int Id) { return Bed.Flows().CallParams().FindById(Id); }
    // "position:parameter=value" of a number's stored assignments.
    QStringList StoredAssignments(int Type, int Id)
    {
        // Each entry reads "parameter=value", such as "2=3"; the position only sets the order.
        // Type 0 selects B-numbers and type 1 A-numbers, whose ids may coincide.
        return Bed.Server.Column(
            QStringLiteral("SELECT call_parameter_id || '=' || call_parameter_value FROM number_assignment WHERE "
                           "number_type = :t AND number_id = :i ORDER BY position"),
            {{QStringLiteral("t"), Type}, {QStringLiteral("i"), Id}});
    }
    QStringList StoredAreas(int Type, int Id)
    {
        return Bed.Server.Column(QStringLiteral("SELECT orgarea_name FROM number_area WHERE number_type = :t AND "
                                                "number_id = :i ORDER BY position"),
                                 {{QStringLiteral("t"), Type}, {QStringLiteral("i"), Id}});
    }
    TFlowTestBed Bed;
};

// Gives the key names in list order and adds " (unknown)" to areas that are still new, which is
// how placeholders show up.
QStringList AreaTexts(TRQObjectList *Areas)
{
    QStringList texts;
    for (int i = 0; i < Areas->Count(); ++i)
        texts << Areas->GetRQObject(i)->DBName() + (Areas->GetRQObject(i)->IsNew() ? QStringLiteral(" (unknown)") : QString());
    return texts;
}

} // namespace

// Compares every field the reader fills with the seeded rows, then checks who owns the areas and
// which numbers a start object lists.
TEST_F(AccessNumberTest, TheReaderWithoutBlanksWithPoolsAndAreas)
{
    struct Case
    {
        int Id;
        QString Number, Alias, Redirect;
        int Pool; // 0: none (0 read, or an id the catalogue does not know)
        bool Activated, Indirect, ActivateRedirect;
        int Reserved, Ring, ExternalRing;
        int StartFlow, StartObject;
    };
    const QList<Case> cases = {
        {1, "+468555100", "100", "+468555999", 1, true, false, false, 4, 25, 90, 1, 1},
        {2, "+46855520", "", "", 0, true, true, false, 0, 30, 120, 1, 1}, // pool 7 is unknown
        {3, "+46855530", "", "+46855531", 0, false, false, true, 0, 30, 120, 0, 0},
    };
    // The equal count also proves that the list holds no B-number beyond the three in the table.
    ASSERT_EQ(Numbers().Count(), cases.size());
    for (const Case &c : cases) {
        TBNumber *b = Number(c.Id);
        ASSERT_NE(b, nullptr) << c.Id;
        EXPECT_EQ(b->Number(), c.Number);
        EXPECT_EQ(b->DisplayText(), c.Number);
        EXPECT_EQ(b->AliasNo(), c.Alias);
        EXPECT_EQ(b->RedirectNo(), c.Redirect);
        // GetIdOrZero turns a missing pool into 0, so numbers 2 and 3 both expect 0 although only
        // number 2 has a pool id stored.
        EXPECT_EQ(GetIdOrZero(b->IvrPool()), c.Pool) << c.Id;
        EXPECT_EQ(b->Activated(), c.Activated);
        EXPECT_EQ(b->IndirectAccess(), c.Indirect);
        EXPECT_EQ(b->ActivateRedirectNo(), c.ActivateRedirect);
        EXPECT_EQ(b->ReservedLines(), c.Reserved);
        EXPECT_EQ(b->CallRingTime(), c.Ring);
        EXPECT_EQ(b->ExternalRingTime(), c.ExternalRing);
        EXPECT_EQ(b->StartFlowId(), c.StartFlow);
        EXPECT_EQ(b->StartObjectId(), c.StartObject);
        EXPECT_TRUE(b->IsSaved()) << c.Id;
        // Reading the B-numbers does not fetch their A-numbers; these are read when GetANumbers is
        // first called.
        EXPECT_FALSE(b->ANumbersLoaded());
        EXPECT_EQ(b->GetCategory(), QStringLiteral("Access number"));
    }
    EXPECT_EQ(Number(1)->IvrPool()->GuiName(), QStringLiteral("Main pool"));
    // The area known to the session is the session's own; the unknown one a placeholder of the number.
    TRQObjectList *areas = Number(1)->GetAreas();
    // The unknown area keeps its place between the two known ones, so the stored order survives
    // the reading.
    EXPECT_EQ(AreaTexts(areas), QStringList({"nor", "xyz (unknown)", "sou"}));
    EXPECT_EQ(areas->GetRQObject(0), Bed.Session.FindArea(QStringLiteral("nor")));
    EXPECT_EQ(areas->GetRQObject(1)->Owner(), Number(1));
    EXPECT_TRUE(Number(1)->IsSaved());
    // The start object's numbers.
    TRQObjectList *atWelcome = Bed.Object(1, 1).GetAccessNumbers();
    // Numbers 1 and 2 both start at object 1 of flow 1, as the table says; number 3 has no start
    // object.
    ASSERT_EQ(atWelcome->Count(), 2);
    EXPECT_EQ(atWelcome->GetRQObject(0), Number(1));
    EXPECT_EQ(Bed.Object(1, 2).GetAccessNumbers()->Count(), 0);
}

// Builds a B-number with two A-numbers entirely in memory, saves it once, checks the server's
// tables and then reads it back through a second list.
TEST_F(AccessNumberTest, ANewBNumberWithANumbersAssignmentsAndAreasInOneSave)
{
    auto *b = new TBNumber(QStringLiteral("+46855540"), 0, &Bed.Flows());
    Numbers().Add(b);
    // The checks up to the setters pin down the defaults: ring times 30 and 120, no pool and not
    // activated. The stored row below expects the same ring times, as they are not set here.
    EXPECT_TRUE(b->IsNew());
    EXPECT_EQ(b->CallRingTime(), 30);
    EXPECT_EQ(b->ExternalRingTime(), 120);
    EXPECT_EQ(b->IvrPool(), nullptr);
    EXPECT_FALSE(b->Activated());
    b->SetStartObject(&Bed.Object(4, 1));
    b->SetIvrPool(Bed.Flows().GetIvrPools().FindPool(4));
    b->SetDescription(QStringLiteral("Night line"));
    b->GetAssignments()->AddAssignment(Param(9), QStringLiteral("a~b\\c"));
    b->GetAssignments()->AddAssignment(Param(8), QStringLiteral("night"));
    b->GetAreas()->Add(Bed.Session.FindArea(QStringLiteral("sou")));
    for (const char *text : {"+4670444", "+4670555"}) {
        auto *a = new TANumber(QString::fromLatin1(text), 0, &Bed.Flows());
        // The A-number is tied to its B-number while that still has no id, so the save has to
        // insert the B-number before its A-numbers can be stored under it.
        a->SetOwner(b);
        a->SetStartObject(&Bed.Object(4, 1));
        // The last three digits become the value, "444" and "555", so a mix-up of the two
        // A-numbers' assignments would show.
        a->GetAssignments()->AddAssignment(Param(8), QString::fromLatin1(text).right(3));
        a->GetAreas()->Add(Bed.Session.FindArea(QStringLiteral("nor")));
        b->GetANumbers()->Add(a);
    }
    EXPECT_EQ(Calls("RQGetANumbers_2"), 0) << "a new number has none on the server";
    EXPECT_EQ(Calls("RQGetBNumberAssignments_2"), 0);

    b->SaveToDB();
    // The seeded numbers have the ids 1 to 3, so a greater id shows that a new row was inserted
    // and its id came back.
    ASSERT_GT(b->GetId(), 3);
    EXPECT_TRUE(b->IsSaved());
    const QString id = QString::number(b->GetId());
    // Joins the columns into one text to compare the row at once: "4.1" is flow 4, object 1,
    // followed by pool 4 and the ring times 30 and 120.
    EXPECT_EQ(Bed.Server.Value(QStringLiteral("SELECT b_no || '|' || description || '|' || start_flow_id || '.' || "
                                              "start_object_id || '|' || ivr_pool_id || '|' || call_ring_time || '|' || "
                                              "external_ring_time FROM b_number WHERE b_no_id = ") +
                               id),
              QStringLiteral("+46855540|Night line|4.1|4|30|120"));
    EXPECT_EQ(StoredAssignments(0, b->GetId()), QStringList({"9=a~b\\c", "8=night"}));
    EXPECT_EQ(StoredAreas(0, b->GetId()), QStringList({"sou"}));
    EXPECT_EQ(Bed.Server.Column(QStringLiteral("SELECT a_no FROM a_number WHERE b_no_id = ") + id +
                                QStringLiteral(" ORDER BY a_no_id")),
              QStringList({"+4670444", "+4670555"}));
    for (int i = 0; i < 2; ++i) {
        TANumber *a = b->ANumbers()->GetItem(i);
        EXPECT_TRUE(a->IsSaved()) << i;
        // Rebuilds the expected entry from the number itself: "+4670444" gives "444" and then
        // "8=444".
        EXPECT_EQ(StoredAssignments(1, a->GetId()), QStringList({a->Number().right(3).prepend("8=")}));
        EXPECT_EQ(StoredAreas(1, a->GetId()), QStringList({"nor"}));
    }
    // Saving the number also has to set the flag on its start object and, checked next, on the
    // flow that holds it.
    EXPECT_EQ(Bed.Server.Value(QStringLiteral("SELECT has_access_numbers FROM dialog_object WHERE dialog_flow_id = 4 "
                                              "AND dialog_object_id = 1")),
              QStringLiteral("1"));
    EXPECT_EQ(Bed.Server.Value(QStringLiteral("SELECT has_access_numbers FROM dialog_flow WHERE dialog_flow_id = 4")),
              QStringLiteral("1"));
    // Several parts are saved, but the log holds exactly one entry for the new B-number.
    EXPECT_EQ(Bed.LoggedChanges().count(QStringLiteral("new dialogueFlow +46855540")), 1)
        << Bed.LoggedChanges().join(QLatin1Char('|')).toStdString();

    // Read back by a list of its own: the value with "~" and "\" arrives as it was.
    TDialogFlowList again;
    again.LoadFlows(false);
    auto *read = static_cast<TBNumber *>(again.GetBNumbers().GetById(b->GetId()));
    ASSERT_NE(read, nullptr);
    // The test does not set this flag on the number; it reads as true for a B-number stored with
    // A-numbers.
    EXPECT_TRUE(read->IndirectAccess());
    EXPECT_EQ(read->AreasText(), QStringLiteral("sou"));
    ASSERT_EQ(read->GetAssignments()->Count(), 2);
    EXPECT_EQ(read->GetAssignments()->GetAssignment(0)->DisplayValue(), QStringLiteral("a~b\\c"));
    EXPECT_EQ(read->GetANumbers()->Count(), 2);
    EXPECT_TRUE(read->IsSaved());
    again.GetBNumbers().FreeItems();
}

// Changes an assignment first and an own field afterwards, to show which calls each kind of change
// sends.
TEST_F(AccessNumberTest, OnlyThePartsChangedSendNoUpdateButOneLogEntry)
{
    TBNumber *b = Number(1);
    TAssignmentList *assignments = b->GetAssignments();
    ASSERT_EQ(assignments->Count(), 2);
    EXPECT_TRUE(b->IsSaved()) << "reading the assignments changes nothing";
    assignments->GetAssignment(1)->SetValue(QStringLiteral("side"));
    // A changed assignment counts as a change of a child, not of the number itself, and that is
    // why the save below sends no RQUpdBNumbers_3.
    EXPECT_FALSE(b->IsSelfChanged());
    EXPECT_TRUE(b->IsChildChanged());
    b->SaveToDB();
    EXPECT_EQ(Calls("RQUpdBNumbers_3"), 0);
    EXPECT_EQ(Calls("RQSetNumberAssignments_2"), 1);
    EXPECT_EQ(Calls("RQSetNumberAreas_2"), 0) << "the areas were never built";
    // The assignment at index 1 went from "7=main" to "7=side"; the untouched "2=3" must still be
    // there, in first place.
    EXPECT_EQ(StoredAssignments(0, 1), QStringList({"2=3", "7=side"}));
    EXPECT_TRUE(b->IsSaved());
    EXPECT_EQ(Bed.LoggedChanges(), QStringList({"modify dialogueFlow +468555100"}));

    // Own fields: the update goes out, still one entry for the save.
    b->SetReservedLines(6);
    b->SaveToDB();
    EXPECT_EQ(Calls("RQUpdBNumbers_3"), 1);
    EXPECT_EQ(Bed.Server.Value(QStringLiteral("SELECT reserved_lines FROM b_number WHERE b_no_id = 1")),
              QStringLiteral("6"));
    // One entry from the first save and one from this one; the update call adds no second entry of
    // its own.
    EXPECT_EQ(Bed.LoggedChanges().size(), 2);
    EXPECT_TRUE(b->IsSaved());
}

// Refuses the assignments once, then saves again without touching the number, to show that a
// failed part stays pending.
TEST_F(AccessNumberTest, AFailedPartIsSentAgain)
{
    TBNumber *b = Number(1);
    b->GetAssignments()->AddAssignment(Param(8), QStringLiteral("key"));
    TSpFault fault;
    fault.ResultCode = 140621;
    fault.FaultMessage = QStringLiteral("The access number does not exist");
    // The fault applies to one call only, so the second save reaches the real procedure.
    fault.Times = 1;
    Bed.Server.Host().InjectFault(QStringLiteral("RQSetNumberAssignments_2"), fault);
    EXPECT_THROW(b->SaveToDB(), ERQDatabaseException);
    EXPECT_TRUE(b->IsChildChanged());
    // Index 2 is the assignment added above, after the two stored ones. It must still be new, or
    // the next save would take it for stored.
    EXPECT_TRUE(b->GetAssignments()->GetAssignment(2)->IsNew());
    b->SaveToDB();
    // The refused call counts as well, so two calls mean exactly one retry.
    EXPECT_EQ(Calls("RQSetNumberAssignments_2"), 2);
    EXPECT_EQ(StoredAssignments(0, 1), QStringList({"2=3", "7=main", "8=key"}));
    EXPECT_TRUE(b->IsSaved());
}

// Covers both ways an A-number goes: together with its B-number, and alone through the save of its
// B-number's list.
TEST_F(AccessNumberTest, DeletesTakeTheANumbersAlong)
{
    TBNumber *b = Number(2);
    b->SetDeleted();
    b->SaveToDB();
    EXPECT_TRUE(b->IsRemoved());
    EXPECT_EQ(Bed.Server.Count(QStringLiteral("SELECT COUNT(*) FROM a_number WHERE b_no_id = 2")), 0);
    // No filter on the id is needed: number 2 is the only seeded B-number with A-numbers, so no
    // row of type 1 may be left.
    EXPECT_EQ(Bed.Server.Count(QStringLiteral("SELECT COUNT(*) FROM number_area WHERE number_type = 1")), 0);
    EXPECT_EQ(Bed.Server.Count(QStringLiteral("SELECT COUNT(*) FROM number_assignment WHERE number_type = 1")), 0);

    // One A-number deleted through its B-number: it leaves the list.
    TBNumber *other = Number(1);
    auto *a = new TANumber(QStringLiteral("+4670999"), 0, &Bed.Flows());
    a->SetOwner(other);
    other->GetANumbers()->Add(a);
    other->SaveANumbers(nullptr);
    // The A-number has to be stored first, so that the second save deletes a row instead of
    // dropping an object that was never sent.
    ASSERT_TRUE(a->IsSaved());
    a->SetDeleted();
    other->SaveANumbers(nullptr);
    // The save takes the deleted A-number out of the list as well as out of the database.
    EXPECT_EQ(other->ANumbers()->Count(), 0);
    EXPECT_EQ(Bed.Server.Count(QStringLiteral("SELECT COUNT(*) FROM a_number WHERE b_no_id = 1")), 0);
}

// The answers depend on what is loaded: the B-number list looks at A-numbers already in memory,
// while the general list loads them first.
TEST_F(AccessNumberTest, WhichNumbersAndAliasesAreUnique)
{
    TBNumberList &list = Numbers();
    struct Case
    {
        QString Number;
        int Skip; // id of the B-number left out, 0 none
        bool Unique;
    };
    const QList<Case> before = {
        {"+468555100", 0, false},   // a B-number
        {"+468555100", 1, true},    // its own number
        {"+468555999", 0, false},   // another's redirect number
        {"+46855531", 1, false},    // the redirect number of 3
        {"+4670111", 0, true},      // an A-number of 2, whose A-numbers were never loaded
        {"+46855599", 0, true},
    };
    // The second argument is the number being edited, which must not clash with itself; null
    // leaves none out.
    for (const Case &c : before)
        EXPECT_EQ(list.IsNumberUnique(c.Number, c.Skip ? Number(c.Skip) : nullptr), c.Unique)
            << c.Number.toStdString();
    // The checks above must not have read any A-numbers, which is why "+4670111" still passed as
    // unique.
    EXPECT_EQ(Calls("RQGetANumbers_2"), 0);
    Number(2)->GetANumbers();
    // The same question as in the table, now with the opposite answer, because the A-numbers of
    // number 2 are in memory.
    EXPECT_FALSE(list.IsNumberUnique(QStringLiteral("+4670111"), nullptr));
    EXPECT_TRUE(list.IsNumberUnique(QStringLiteral("+4670111"), Number(2)->ANumbers()->GetItem(0)));
    EXPECT_FALSE(Number(2)->ANumbers()->IsNumberUnique(QStringLiteral("+4670222"), nullptr));
    // The item at index 1 holds "+4670222" itself, so leaving it out makes the number unique
    // again.
    EXPECT_TRUE(Number(2)->ANumbers()->IsNumberUnique(QStringLiteral("+4670222"), Number(2)->ANumbers()->GetItem(1)));

    // The general list loads the A-numbers of every B-number it meets.
    TAccessNumberList general;
    // Only number 3 is in this list and it has no A-numbers, so "+4670111" is unique here although
    // number 2 has it. The check loads the A-numbers of number 3 on the way.
    general.Add(Number(3));
    EXPECT_TRUE(general.IsNumberUnique(QStringLiteral("+4670111"), nullptr));
    EXPECT_TRUE(Number(3)->ANumbersLoaded());
    // Number 3 is still in the list of the fixture, so it is taken out here before the local list
    // ends.
    general.Clear();

    struct AliasCase
    {
        QString Alias;
        int Skip;
        bool Unique;
    };
    // An empty alias is unique however many numbers have none; numbers 2 and 3 both lack one.
    // "100" belongs to number 1 and clashes unless that number is left out.
    const QList<AliasCase> aliases = {{"", 0, true}, {"100", 0, false}, {"100", 1, true}, {"200", 0, true}};
    for (const AliasCase &c : aliases)
        EXPECT_EQ(list.IsAliasUnique(c.Alias, c.Skip ? Number(c.Skip) : nullptr), c.Unique) << c.Alias.toStdString();
}

// Sets areas from a text, checks when they are sent, and shows that A-numbers and B-numbers with
// equal ids keep separate area sets.
TEST_F(AccessNumberTest, TheAreaTextAndTheNumberTypes)
{
    TBNumber *b = Number(3);
    b->SetAreasText(QStringLiteral("nor~~sou"));
    EXPECT_EQ(AreaTexts(b->GetAreas()), QStringList({"nor", "sou"})) << "an empty piece is skipped, not the end";
    TAccessNumber::SaveAreas(b, nullptr);
    EXPECT_EQ(Calls("RQSetNumberAreas_2"), 1) << "the stored text had the empty piece";
    EXPECT_EQ(StoredAreas(0, 3), QStringList({"nor", "sou"}));
    TAccessNumber::SaveAreas(b, nullptr);
    EXPECT_EQ(Calls("RQSetNumberAreas_2"), 1) << "unchanged: nothing sent";

    // The same area list on an A-number with the same id goes to the A-number's set.
    TANumber *a = Number(2)->GetANumbers()->GetItem(0);
    EXPECT_EQ(a->NumberType(), 1);
    EXPECT_EQ(b->NumberType(), 0);
    EXPECT_EQ(AreaTexts(a->GetAreas()), QStringList({"sou"}));
    a->GetAreas()->Add(Bed.Session.FindArea(QStringLiteral("nor")));
    EXPECT_TRUE(a->IsChildChanged());
    a->SaveToDB();
    EXPECT_TRUE(a->IsSaved());
    // The added area goes to the end, so the stored order is "sou" and then "nor".
    EXPECT_EQ(StoredAreas(1, a->GetId()), QStringList({"sou", "nor"}));
    // The A-number's id is also that of B-number 1, so only the number type keeps the two sets
    // apart. A save under the wrong type would have changed this list.
    EXPECT_EQ(StoredAreas(0, a->GetId()), QStringList({"nor", "xyz", "sou"})) << "B-number 1 is untouched";
    // A change of the areas alone sends the area call but no update of the A-number itself.
    EXPECT_EQ(Calls("RQUpdANumbers_2"), 0);
}

TEST_F(AccessNumberTest, ARefusedInsertLeavesTheNumberNew)
{
    // Without its blanks this is "+468555100", the number of B-number 1, so the insert is refused.
    auto *b = new TBNumber(QStringLiteral("+46 8 555 100"), 0, &Bed.Flows());
    Numbers().Add(b);
    b->GetAssignments()->AddAssignment(Param(8), QStringLiteral("x"));
    EXPECT_THROW(b->SaveToDB(), ERQDatabaseException);
    EXPECT_TRUE(b->IsNew());
    // Without an id the assignments have nothing to belong to, so they must not be sent; the
    // number stays new and can be saved again.
    EXPECT_EQ(b->GetId(), 0);
    EXPECT_EQ(Calls("RQSetNumberAssignments_2"), 0);
    // The three seeded rows are still the only ones.
    EXPECT_EQ(Bed.Server.Count(QStringLiteral("SELECT COUNT(*) FROM b_number")), 3);
}

// Checks what is known before and after the A-numbers are loaded, how start objects are resolved,
// and how an unreadable assignment is reported.
TEST_F(AccessNumberTest, ANumbersFlagsStartObjectsAndAssignmentReads)
{
    struct Case
    {
        int Id;
        bool BeforeLoading, AfterLoading;
    };
    for (const Case &c : QList<Case>{{2, true, true}, {3, false, false}, {1, false, false}}) {
        TBNumber *b = Number(c.Id);
        // Asked before loading, the answer must come without fetching the A-numbers, which the
        // next check confirms.
        EXPECT_EQ(b->HasANumbers(), c.BeforeLoading) << c.Id;
        EXPECT_FALSE(b->ANumbersLoaded());
        b->GetANumbers();
        EXPECT_TRUE(b->ANumbersLoaded());
        EXPECT_EQ(b->HasANumbers(), c.AfterLoading) << c.Id;
    }
    TANumber *a = Number(2)->ANumbers()->GetItem(0);
    EXPECT_EQ(a->Owner(), Number(2));
    EXPECT_EQ(a->Description(), QStringLiteral("Key customers"));
    EXPECT_EQ(a->GetStartObject(), &Bed.Object(1, 1));
    EXPECT_FALSE(a->StartsInDedicatedFlow());
    // The second A-number has no start object, which has to come back as null.
    EXPECT_EQ(Number(2)->ANumbers()->GetItem(1)->GetStartObject(), nullptr);
    Number(3)->SetStartObject(&Bed.Object(2, 1));
    EXPECT_TRUE(Number(3)->StartsInDedicatedFlow());
    // The flow id follows the start object at once, without a save: it was 0 and is now 2.
    EXPECT_EQ(Number(3)->StartFlowId(), 2);
    EXPECT_TRUE(Number(3)->IsSelfChanged());

    // A stored assignment of a parameter the store does not know stops the reading with its text.
    Bed.Server.Host().Exec(QStringLiteral("INSERT INTO number_assignment VALUES (0, 1, 3, 999, 'lost')"));
    try {
        Number(1)->GetAssignments();
        // Reached only when no exception was raised; without it the test would pass even if the
        // unknown parameter were accepted.
        ADD_FAILURE() << "an unknown call parameter was read";
    } catch (const ERQException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("In TBNumber.AssignmentsOK: Missing call parameter (ID 999, name \"\"). "
                                              "Assignment to value \"lost\""));
    }
    EXPECT_EQ(Number(1)->Assignments()->Count(), 2) << "what was read before stays";
    // A reading that stopped halfway must not mark the number as changed.
    EXPECT_TRUE(Number(1)->IsSaved());
}

// Needs no test bed: the check works on a number that belongs to no flow list.
TEST(AccessNumberUnits, TheCanonicalNumberCheck)
{
    struct Case
    {
        QString Number;
        bool Valid;
        QString Message;
    };
    // One accepted number and one for each of three refusals. Positions count from 1 and include
    // the plus sign, so the "a" in "+46a55510" is at position 4.
    const QList<Case> cases = {
        {"+468555100", true, ""},
        {"468555100", false, "Missing leading \"+\""},
        {"+46855", false, "Too short telephone number"},
        {"+46a55510", false, "Character \"a\" at position 4 is not allowed."},
    };
    TBNumber number;
    for (const Case &c : cases) {
        QString err;
        EXPECT_EQ(number.CheckValue(c.Number, err), c.Valid) << c.Number.toStdString();
        // The text is compared only for refused numbers; what an accepted one leaves in it is not
        // laid down here.
        if (!c.Valid) {
            EXPECT_EQ(err, c.Message);
        }
    }
}
