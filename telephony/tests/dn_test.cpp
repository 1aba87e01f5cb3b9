// Extensions: the expansion and rebuilding of group texts, the number rules,
// the helpers, the group's status rules, and the reads and saves against the
// test server (leading zeros kept, one call per number, nothing for an IVR
// location, no call with an unknown id).
#include "ctisystem.h"
#include "dn.h"
#include "location.h"
#include "telephonybed_helper.h"

#include "base/batchcall.h"
#include "model/orgarea.h"

#include <gtest/gtest.h>

namespace {

// Expands with the largest allowed limit, so the results here are not cut short.
QStringList Numbers(const QString &Text)
{
    return TDnGroup::Expand(Text, TDnGroup::MaxItems);
}

// Item gives null past the last index, which ends the loop; a group without items therefore yields
// an empty list.
QStringList ItemNumbers(const TDnGroup &Group)
{
    QStringList numbers;
    for (int i = 0; Group.Item(i); ++i)
        numbers << Group.Item(i)->GuiName();
    return numbers;
}

// Results come out in ascending order even for a reversed range or an unsorted list, and a number
// given twice is kept twice. Leading zeros hold their width, so 0100+2 ends at 0102, while 9-11
// grows from one digit to two. A text with two dashes expands to nothing.
TEST(DnGroupText, ExpandsRangesCountsAndLists)
{
    const struct
    {
        const char *Text;
        QStringList Expected;
    } cases[] = {
        {"105-100", {"100", "101", "102", "103", "104", "105"}},
        {"0100+2", {"0100", "0101", "0102"}},
        {"0100-0102", {"0100", "0101", "0102"}},
        {"9-11", {"9", "10", "11"}},
        {"1147,1150-1152,1242", {"1147", "1150", "1151", "1152", "1242"}},
        {"1242,1147", {"1147", "1242"}},
        {"1147,1147", {"1147", "1147"}},
        {"1147", {"1147"}},
        {"1147+0", {"1147"}},
        {"1147,", {"1147"}},
        {"1-2-3", {}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Numbers(QString::fromLatin1(c.Text)), c.Expected) << c.Text;
    // One single, eleven numbers from 1150 to 1160 with both ends included, and one more single: 1
    // + 11 + 1 = 13.
    EXPECT_EQ(Numbers(QStringLiteral("1147,1150-1160,1242")).size(), 13);
}

TEST(DnGroupText, AGroupOfOneNumberHasNoItems)
{
    for (const char *text : {"1147", "1147+0", "1147,"}) {
        TDnGroup group(nullptr, nullptr, QString::fromLatin1(text));
        // Without items the pointer itself is null, not an empty list, so a caller has to test it.
        // The number is then held by the group's own name, already reduced from 1147+0 or 1147, to
        // 1147.
        EXPECT_EQ(group.Items(), nullptr) << text;
        EXPECT_EQ(group.Count(), 0) << text;
        EXPECT_EQ(group.GuiName(), QStringLiteral("1147")) << text;
        // Stale after construction; showing it keeps the number.
        EXPECT_TRUE(group.TextStale()) << text;
        EXPECT_EQ(group.DisplayText(), QStringLiteral("1147")) << text;
        EXPECT_FALSE(group.TextStale()) << text;
    }
    // The reversed range gives six items, from 100 to 105, and the shown text is rebuilt from them
    // in ascending order instead of repeating what was typed.
    TDnGroup group(nullptr, nullptr, QStringLiteral("105-100"));
    EXPECT_EQ(group.Count(), 6);
    EXPECT_EQ(ItemNumbers(group), (QStringList{"100", "101", "102", "103", "104", "105"}));
    EXPECT_TRUE(group.Item(0)->IsNew());
    // An expanded item has no database key yet; -1 marks that.
    EXPECT_EQ(group.Item(0)->Id(), -1);
    EXPECT_EQ(group.DisplayText(), QStringLiteral("100-105"));
}

// Numbers are sorted before runs are formed, and two neighbours are enough for a run. The width is
// kept across a carry, so 0098, 0099, 0100 becomes 0098-0100.
TEST(DnGroupText, RebuildsRunsAndSingles)
{
    const struct
    {
        QStringList Items;
        const char *Expected;
    } cases[] = {
        {{"1147", "1148", "1149", "1150", "1160"}, "1147-1150,1160"},
        {{"1147", "1148"}, "1147-1148"},
        {{"1160", "1147", "1149", "1148"}, "1147-1149,1160"},
        {{"1147", "1160", "1161", "1242"}, "1147,1160-1161,1242"},
        {{"0098", "0099", "0100"}, "0098-0100"},
        {{"1147", "1149"}, "1147,1149"},
    };
    for (const auto &c : cases) {
        TDnGroup group(nullptr, nullptr, QString());
        // The group takes over the extensions handed to AddDn, which is why nothing here deletes
        // them.
        for (const QString &n : c.Items)
            group.AddDn(new TDn(nullptr, nullptr, n));
        EXPECT_TRUE(group.TextStale());
        EXPECT_EQ(group.DisplayText(), QString::fromLatin1(c.Expected)) << c.Expected;
        EXPECT_FALSE(group.TextStale());
    }
    // Taking an item out makes the text stale; the taken one is the caller's.
    TDnGroup group(nullptr, nullptr, QStringLiteral("1147-1150"));
    // Showing the text first clears the stale mark, so the later text can be right only if
    // ExtractDn sets it again.
    EXPECT_EQ(group.DisplayText(), QStringLiteral("1147-1150"));
    // Index 1 is 1148. Taking it out splits the run into the single 1147 and the run 1149-1150.
    std::unique_ptr<TDn> taken(group.ExtractDn(1));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->GuiName(), QStringLiteral("1148"));
    EXPECT_EQ(group.DisplayText(), QStringLiteral("1147,1149-1150"));
    // An index past the end gives null and takes nothing out.
    EXPECT_EQ(group.ExtractDn(9), nullptr);
}

TEST(DnGroupText, TheSequenceSyntax)
{
    const struct
    {
        const char *Text;
        bool Valid;
        // Positions count from one. In an invalid row, 0 means that the position is not compared,
        // and a null Message means that only the presence of some message is checked.
        int Index;
        const char *Message;
    } cases[] = {
        {"1147", true, 0, ""},
        {"1147-1167", true, 0, ""},
        {"1147+19", true, 0, ""},
        {"1147,1150-1160,1242", true, 0, ""},
        {"1147,", true, 0, ""},
        {"0098+2", true, 0, ""},
        {"1147-", false, 5, "Missing number after - at position 5."},
        {"1147+", false, 5, "Missing number after + at position 5."},
        {"1147 1148", false, 5, nullptr},
        {",1147", false, 1, "Character \",\" at position 1 is not allowed.\n(Expecting a digit.)"},
        {"1147,,1148", false, 6, "Character \",\" at position 6 is not allowed.\n(Expecting a digit.)"},
        {"-5", false, 1, "Character \"-\" at position 1 is not allowed.\n(Expecting a digit.)"},
        {"123456789012345678", false, 1, "Value is too long; it can be no more than 17 characters."},
        {"99999999999999999+5", false, 1, "Value is too long; it can be no more than 17 characters."},
        {"1-2-3", false, 1, "The text holds no extension number."},
        {"1+99999", false, 1, "A sequence can hold no more than 10000 extensions."},
        {"1+9999", true, 0, ""},
        {"", false, 0, nullptr},
    };
    for (const auto &c : cases) {
        TSyntaxErrorInfo err;
        EXPECT_EQ(TDnGroup::ValidGuiName(QString::fromLatin1(c.Text), err), c.Valid) << c.Text;
        if (c.Valid) {
            // A valid text must leave no message behind, and the remaining checks concern refusals
            // only.
            EXPECT_TRUE(err.Msg.isEmpty()) << c.Text << ": " << err.Msg.toStdString();
            continue;
        }
        EXPECT_FALSE(err.Msg.isEmpty()) << c.Text;
        if (c.Index > 0) {
            EXPECT_EQ(err.Index, c.Index) << c.Text;
        }
        if (c.Message) {
            EXPECT_EQ(err.Msg, QString::fromLatin1(c.Message)) << c.Text;
        }
    }
    // The bound holds for an expansion with a limit too.
    bool overflow = false;
    // The expansion stops at the limit of 50 and reports the overflow, so a huge count does not
    // have to be built first.
    EXPECT_EQ(TDnGroup::Expand(QStringLiteral("1+99999999999"), 50, &overflow).size(), 50);
    EXPECT_TRUE(overflow);
    // The limit spans the whole list: 1, 2 and 3 use three places, 10 takes the fourth, and 11 and
    // 12 are left out.
    EXPECT_EQ(TDnGroup::Expand(QStringLiteral("1-3,10-12"), 4, &overflow), (QStringList{"1", "2", "3", "10"}));
    EXPECT_TRUE(overflow);
}

TEST(DnNumber, TheSingleRule)
{
    QString err;
    // An empty number passes the single rule, although an empty sequence is refused by the group's
    // rule.
    EXPECT_TRUE(TDn::ValidGuiName(QString()));
    EXPECT_TRUE(TDn::ValidGuiName(QStringLiteral("00123")));
    EXPECT_TRUE(TDn::ValidGuiName(QStringLiteral("12345678901234567")));
    EXPECT_FALSE(TDn::ValidGuiName(QStringLiteral("123456789012345678"), err));
    EXPECT_EQ(err, QStringLiteral("Value is too long; it can be no more than 17 characters."));
    // Spaces are not trimmed away here, so a leading one makes the number invalid.
    EXPECT_FALSE(TDn::ValidGuiName(QStringLiteral(" 1147")));
    EXPECT_FALSE(TDn::ValidGuiName(QStringLiteral("1147-1148")));
    EXPECT_EQ(TDn::GuiNameChars(), QStringLiteral("\"0\"..\"9\""));
    TDn dn(nullptr, nullptr, QStringLiteral("1"));
    // The same call follows the kind of object: a single extension refuses 1-2, while a group
    // accepts it as a sequence.
    EXPECT_TRUE(dn.CheckGuiName(QStringLiteral("12"), err));
    EXPECT_FALSE(dn.CheckGuiName(QStringLiteral("1-2"), err));
    TDnGroup group(nullptr, nullptr, QString());
    EXPECT_TRUE(group.CheckGuiName(QStringLiteral("1-2"), err));
}

TEST(DnNumber, Helpers)
{
    // Counting up keeps the leading zeros, so 0099 becomes 0100, and adds a digit only when
    // needed, as from 99 to 100. A text that is not a number gives an empty result.
    EXPECT_EQ(NextDnNumber(QStringLiteral("0099")), QStringLiteral("0100"));
    EXPECT_EQ(NextDnNumber(QStringLiteral("99")), QStringLiteral("100"));
    EXPECT_EQ(NextDnNumber(QStringLiteral("1147")), QStringLiteral("1148"));
    EXPECT_EQ(NextDnNumber(QStringLiteral("x")), QString());

    // Two numbers are compared by value, so 9 comes before 10 and 010 equals 10. If either side is
    // not a number, both are compared as texts without regard to case.
    EXPECT_EQ(CompareDnNumbers(QStringLiteral("9"), QStringLiteral("10")), -1);
    EXPECT_EQ(CompareDnNumbers(QStringLiteral("010"), QStringLiteral("10")), 0);
    EXPECT_EQ(CompareDnNumbers(QStringLiteral("1148"), QStringLiteral("1147")), 1);
    EXPECT_EQ(CompareDnNumbers(QStringLiteral("abc"), QStringLiteral("ABD")), -1);
    EXPECT_EQ(CompareDnNumbers(QStringLiteral("9"), QStringLiteral("a")), -1); // as texts
    EXPECT_EQ(CompareDnNumbers(QStringLiteral("Abc"), QStringLiteral("aBC")), 0);
    // Numbers far apart: the sign, not a difference that overflows.
    EXPECT_EQ(CompareDnNumbers(QStringLiteral("0"), QStringLiteral("99999999999999999")), -1);

    qint64 low = 0, high = 0;
    EXPECT_TRUE(ParseDnRange(QStringLiteral("100-200"), low, high));
    EXPECT_EQ(low, 100);
    EXPECT_EQ(high, 200);
    // An end that is not a number is reported as -1 and the parse still succeeds, so a true result
    // alone does not mean that both ends are usable. A missing dash or a missing end makes it
    // fail.
    EXPECT_TRUE(ParseDnRange(QStringLiteral("x-5"), low, high));
    EXPECT_EQ(low, -1);
    EXPECT_FALSE(ParseDnRange(QStringLiteral("100"), low, high));
    EXPECT_FALSE(ParseDnRange(QStringLiteral("100-"), low, high));

    EXPECT_TRUE(DnInRange(QStringLiteral("150"), QStringLiteral("100-200")));
    // Membership goes by value with both ends included, so 0100 lies in 100-200 although the texts
    // differ. A text that is not a range, such as 100 alone, holds nothing.
    EXPECT_TRUE(DnInRange(QStringLiteral("0100"), QStringLiteral("100-200")));
    EXPECT_TRUE(DnInRange(QStringLiteral("200"), QStringLiteral("100-200")));
    EXPECT_FALSE(DnInRange(QStringLiteral("201"), QStringLiteral("100-200")));
    EXPECT_FALSE(DnInRange(QStringLiteral("abc"), QStringLiteral("100-200")));
    EXPECT_FALSE(DnInRange(QStringLiteral("150"), QStringLiteral("100")));
}

TEST(DnGroupStatus, FollowsTheExtensionsAdded)
{
    // Builds an extension that looks stored: it gets an id and then the saved state. The caller
    // passes it on to a group, which takes it over.
    const auto saved = [](const QString &n) {
        auto *dn = new TDn(nullptr, nullptr, n);
        dn->SetId(1);
        dn->SetSaved();
        return dn;
    };
    {
        // A saved group: new with a new extension.
        TDnGroup group(nullptr, nullptr, QString());
        // A group starts out as new, so it must be set to saved before the effect of an added
        // extension can be seen.
        group.SetSaved();
        // AddDn returns the index of the extension, and adding a saved one leaves a saved group
        // saved.
        EXPECT_EQ(group.AddDn(saved(QStringLiteral("1"))), 0);
        EXPECT_TRUE(group.IsSaved());
        group.AddDn(new TDn(nullptr, nullptr, QStringLiteral("2")));
        EXPECT_TRUE(group.IsNew());
    }
    {
        // A saved group: deleted with a deleted one, changed with a changed one.
        TDnGroup a(nullptr, nullptr, QString());
        a.SetSaved();
        TDn *d = saved(QStringLiteral("1"));
        d->SetDeleted();
        a.AddDn(d);
        EXPECT_TRUE(a.IsDeleted());
        EXPECT_FALSE(a.IsNew());
        TDnGroup b(nullptr, nullptr, QString());
        b.SetSaved();
        TDn *c = saved(QStringLiteral("1"));
        c->SetChanged();
        b.AddDn(c);
        EXPECT_TRUE(b.IsChanged());
    }
    {
        // A deleted group receiving a new one, and a new group receiving a deleted one: changed.
        TDnGroup a(nullptr, nullptr, QString());
        a.SetSaved();
        TDn *d = saved(QStringLiteral("1"));
        d->SetDeleted();
        a.AddDn(d);
        // The first extension made the group deleted. A new one contradicts that, and since the
        // group now has both something to remove and something to add, it becomes changed.
        a.AddDn(new TDn(nullptr, nullptr, QStringLiteral("2")));
        EXPECT_TRUE(a.IsChanged());
        TDnGroup b(nullptr, nullptr, QString());
        ASSERT_TRUE(b.IsNew());
        TDn *e = saved(QStringLiteral("1"));
        e->SetDeleted();
        b.AddDn(e);
        EXPECT_TRUE(b.IsChanged());
    }
    {
        // The same extension twice: its index, added once; null: -1.
        TDnGroup group(nullptr, nullptr, QString());
        TDn *dn = saved(QStringLiteral("7"));
        EXPECT_EQ(group.AddDn(dn), 0);
        EXPECT_EQ(group.AddDn(dn), 0);
        EXPECT_EQ(group.Count(), 1);
        EXPECT_EQ(group.AddDn(nullptr), -1);
    }
    {
        // Deleting a group frees its new items and marks the others deleted.
        TDnGroup group(nullptr, nullptr, QString());
        group.SetSaved();
        group.AddDn(saved(QStringLiteral("1")));
        group.AddDn(new TDn(nullptr, nullptr, QStringLiteral("2")));
        // Both saved extensions carry id 1 and both stay, so AddDn does not take an equal id for
        // the same extension.
        group.AddDn(saved(QStringLiteral("3")));
        // New extensions have nothing stored to remove, so 2 disappears at once, while 1 and 3
        // must stay for the save to remove them.
        group.SetDeleted();
        EXPECT_EQ(ItemNumbers(group), (QStringList{"1", "3"}));
        EXPECT_TRUE(group.Item(0)->IsDeleted());
        EXPECT_TRUE(group.Item(1)->IsDeleted());
    }
}

TEST(DnGrouping, RunsOfOneLocationAndStateBecomeGroups)
{
    // The locations are declared before the list, so they outlive the extensions that point to
    // them.
    TLocation office(ltExtension, nullptr), depot(ltExtension, nullptr);
    office.SetGuiName(QStringLiteral("Office"));
    depot.SetGuiName(QStringLiteral("Depot"));
    TRQObjectList list;
    // Sorting is off so that the list keeps the mixed order below, and the order of the result
    // comes from GroupDns.
    list.SetSorted(false);
    list.SetOwnsObjects(true);
    int id = 1;
    // The ids follow this order and not the numbers: 1160 gets 1, 1148 gets 2, 1147 gets 3 and
    // 1149 gets 4. This lets the test tell the run's first extension from the first one in the
    // list.
    for (const char *n : {"1160", "1148", "1147", "1149"}) {
        auto *dn = new TDn(nullptr, &office, QString::fromLatin1(n));
        dn->SetId(id++);
        dn->SetSaved();
        list.Add(dn);
    }
    // This number continues the run 1147-1149 but is new, so joining it would mix stored and
    // unstored extensions in one group.
    list.Add(new TDn(nullptr, &office, QStringLiteral("1150")));
    auto *other = new TDn(nullptr, &depot, QStringLiteral("1161"));
    other->SetId(id++);
    other->SetSaved();
    list.Add(other);
    GroupDns(list);
    QStringList rows;
    for (TRQObject *o : list)
        rows << static_cast<TDn *>(o)->LocationName() + QLatin1Char('/') + o->DisplayText();
    // The locations in the order they stood in the list; the new 1150 stays apart from the stored run.
    EXPECT_EQ(rows, (QStringList{"Office/1147-1149", "Office/1150", "Office/1160", "Depot/1161"}));
    auto *run = dynamic_cast<TDnGroup *>(list.GetRQObject(0));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->Count(), 3);
    EXPECT_TRUE(run->IsSaved());
    EXPECT_EQ(run->Id(), 3); // the key of the run's first extension (1147)
    // A number without neighbours stays a plain extension and is not wrapped in a group of one.
    EXPECT_EQ(dynamic_cast<TDnGroup *>(list.GetRQObject(1)), nullptr);
    UngroupDns(list);
    // The run gives back its three extensions, and the three singles stay: 3 + 3 = 6.
    EXPECT_EQ(list.Count(), 6);
    for (TRQObject *o : list)
        EXPECT_EQ(dynamic_cast<TDnGroup *>(o), nullptr);
    // A group without items becomes a single copy with its key and state.
    auto *lone = new TDnGroup(nullptr, &office, QStringLiteral("1300"));
    lone->SetId(77);
    lone->SetSaved();
    // The changed state is set after the saved one because a group starts out as new; the copy
    // must show this last state.
    lone->SetChanged();
    list.Add(lone);
    UngroupDns(list);
    TDn *copy = static_cast<TDn *>(list.GetRQObject(list.Count() - 1));
    EXPECT_EQ(dynamic_cast<TDnGroup *>(copy), nullptr);
    EXPECT_EQ(copy->GuiName(), QStringLiteral("1300"));
    EXPECT_EQ(copy->Id(), 77);
    EXPECT_TRUE(copy->IsChanged());
    EXPECT_EQ(copy->Location(), &office);
}

TEST(DnCopy, AssignTakesTheLocationAndTheStatus)
{
    TLocation location(ltExtension, nullptr);
    location.SetGuiName(QStringLiteral("Stockholm"));
    TDn dn(nullptr, &location, QStringLiteral("1147"));
    dn.SetId(5);
    dn.SetSaved();
    dn.SetChanged();
    // The copy belongs to the caller, but the location is shared: both extensions point to the
    // same object, which has to outlive them.
    std::unique_ptr<TDn> copy(TRQObject::CreateCopy(dn));
    EXPECT_EQ(copy->Location(), &location);
    EXPECT_EQ(copy->GuiName(), QStringLiteral("1147"));
    EXPECT_EQ(copy->Id(), 5);
    EXPECT_TRUE(copy->IsChanged());
    EXPECT_EQ(copy->LocationName(), QStringLiteral("Stockholm"));
    // Clearing the location also clears the name taken from it.
    copy->SetLocation(nullptr);
    EXPECT_EQ(copy->LocationName(), QString());
}

// ---- against the test server -----------------------------------------------------------------------------

class DnServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        // The locations cover the three kinds that are treated differently: extension locations in
        // two areas, an IVR location, and two IVR groups. Two locations of a kind are needed for
        // the tests on numbers that clash within one location or across groups.
        Bed.Exec(QStringLiteral(
            "INSERT INTO location (location_id, location_name, orgarea_name, location_type) VALUES "
            "(10, 'Stockholm', 'east', 'dn'), (11, 'Copenhagen', 'east', 'dn'), (12, 'Oslo', 'west', 'dn'), "
            "(20, 'IVR north', '', 'ivr'), (30, 'Park group', '', 'ivr_group'), (31, 'Queue group', '', 'ivr_group')"));
        Bed.Exec(QStringLiteral("INSERT INTO dn (dn_id, dn_number, location_id) VALUES "
                                "(1, '1147', 10), (2, '0100', 11), (3, '0101', 11), (4, '5000', 12), "
                                "(5, '0098', 30), (6, '3000', 31)"));
        // The system is loaded before the location lists because they are built on its switches.
        System.LoadAll(false);
        East = std::make_unique<TLocationList>(Bed.East(), nullptr, nullptr, ltExtension, &System.GetSwitches());
        Ivr = std::make_unique<TLocationList>(nullptr, nullptr, nullptr, ltIvr, &System.GetSwitches());
        Groups = std::make_unique<TLocationList>(nullptr, nullptr, nullptr, ltIvrGroup, &System.GetSwitches());
    }
    // This runs after each test of the fixture, so a call the server finds malformed fails the
    // test even when its own checks pass.
    void TearDown() override { EXPECT_EQ(Bed.MalformedCalls(), QStringList()); }

    // The location stays owned by the list; the pointer is good only while the list keeps it.
    TLocation *Location(TLocationList &List, const QString &Name)
    {
        return static_cast<TLocation *>(List.GetByGuiName(Name));
    }
    QStringList Rows(const QString &Where)
    {
        return Bed.Column(QStringLiteral("SELECT d.dn_number || '@' || l.location_name FROM dn d JOIN location l ON "
                                         "l.location_id = d.location_id WHERE %1 ORDER BY d.dn_number")
                              .arg(Where));
    }
    // Saves one object and returns the names of the procedures sent, in order. If nothing was
    // queued, it returns an empty list before touching Code, so the caller's value stays as it
    // was.
    QStringList Save(TRQObject &Object, int *Code = nullptr)
    {
        auto batch = NewBatchCallList();
        // Earlier requests are dropped so that the returned names come from this save alone.
        Bed.Server.Gateway().ClearRequests();
        Object.BatchSaveToDB(batch.get());
        QStringList procedures;
        if (batch->Count() == 0)
            return procedures;
        batch->Execute(bmBundle, false);
        // The result code of the first failed call (0 when all succeeded).
        if (Code) {
            *Code = 0;
            for (int i = 0; i < batch->Count() && *Code == 0; ++i) {
                // A call that failed without a result code is reported as -1, so that it cannot be
                // mistaken for success.
                if (!batch->GetItem(i)->Succeeded())
                    *Code = batch->GetItem(i)->ResultCode() ? batch->GetItem(i)->ResultCode() : -1;
            }
        }
        for (const auto &request : Bed.Server.Gateway().Requests())
            procedures += request.Procedures;
        return procedures;
    }

    TTelephonyBed Bed;
    TCTISystem System;
    // Members are destroyed in reverse order, so the lists go before the system whose switches
    // they were given, and the bed goes last.
    std::unique_ptr<TLocationList> East, Ivr, Groups;
};

TEST_F(DnServerTest, BothReadersKeepLeadingZeros)
{
    // Without a batch the list is read at once, so it can be counted on the next line. Oslo's 5000
    // belongs to the west area and is not among the rows.
    TDnList east(Bed.East(), nullptr, East.get());
    ASSERT_EQ(east.Count(), 3);
    QStringList read;
    for (int i = 0; i < east.Count(); ++i)
        read << east.GetItem(i)->GuiName() + QLatin1Char('@') + east.GetItem(i)->LocationName();
    EXPECT_EQ(read, (QStringList{"0100@Copenhagen", "0101@Copenhagen", "1147@Stockholm"}));
    // The extension points to the very object in the location list, not to a copy of it.
    EXPECT_EQ(east.GetItem(0)->Location(), Location(*East, QStringLiteral("Copenhagen")));
    EXPECT_EQ(east.GetItem(0)->Id(), 2);
    EXPECT_TRUE(east.GetItem(0)->IsSaved());
    EXPECT_EQ(east.GetItem(0)->OrgArea(), Bed.East());
    EXPECT_EQ(east.OrgArea(), Bed.East());
    EXPECT_EQ(east.Locations(), East.get());

    TDnList groups(nullptr, nullptr, Groups.get());
    ASSERT_EQ(groups.Count(), 2);
    EXPECT_EQ(groups.GetItem(0)->GuiName(), QStringLiteral("0098"));
    EXPECT_EQ(groups.GetItem(0)->Location(), Location(*Groups, QStringLiteral("Park group")));
    EXPECT_EQ(groups.GetItem(1)->Location(), Location(*Groups, QStringLiteral("Queue group")));

    // An IVR location's list reads nothing.
    Bed.Server.Gateway().ClearRequests();
    TDnList ivr(nullptr, nullptr, Ivr.get());
    EXPECT_EQ(ivr.Count(), 0);
    EXPECT_TRUE(Bed.Server.Gateway().Requests().isEmpty());

    // A location not in the list: none, but its name kept for the calls.
    TDnList withoutLocations(Bed.East(), nullptr, nullptr, ltExtension);
    ASSERT_EQ(withoutLocations.Count(), 3);
    EXPECT_EQ(withoutLocations.GetItem(2)->Location(), nullptr);
    EXPECT_EQ(withoutLocations.GetItem(2)->LocationName(), QStringLiteral("Stockholm"));
}

TEST_F(DnServerTest, ReadQueuedInTheCallersBatch)
{
    auto batch = NewBatchCallList();
    TLocationList locations(Bed.East(), batch.get(), nullptr, ltExtension, &System.GetSwitches());
    TDnList list(Bed.East(), batch.get(), &locations, ltExtension);
    // With a batch given, the constructor only queues the read; the list stays empty until the
    // batch is executed.
    EXPECT_EQ(list.Count(), 0);
    Bed.Server.Gateway().ClearRequests();
    batch->Execute(bmBundle, false);
    // Locations and extensions travel in one request, and the extensions still find their
    // locations, which were queued ahead of them.
    ASSERT_EQ(Bed.Server.Gateway().Requests().size(), 1);
    EXPECT_TRUE(Bed.Server.Gateway().Requests().first().Procedures.contains(QStringLiteral("GetAllDns")));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetItem(2)->Location(), static_cast<TLocation *>(locations.GetByGuiName(QStringLiteral("Stockholm"))));
}

TEST_F(DnServerTest, ANewGroupOfFourIsFourAddsInOneBundle)
{
    // 0098+3 covers 0098 to 0101. Copenhagen already has 0100 and 0101, but a number has to be
    // unique only within its own location, so all four are accepted.
    TDnGroup group(Bed.East(), Location(*East, QStringLiteral("Stockholm")), QStringLiteral("0098+3"));
    ASSERT_EQ(group.Count(), 4);
    // Starting from -1 makes the 0 below proof that the save was carried out and reported success.
    int code = -1;
    EXPECT_EQ(Save(group, &code), (QStringList{"AddDN", "AddDN", "AddDN", "AddDN"}));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Bed.Server.Gateway().Requests().size(), 1);
    EXPECT_EQ(Rows(QStringLiteral("l.location_id = 10")),
              (QStringList{"0098@Stockholm", "0099@Stockholm", "0100@Stockholm", "0101@Stockholm", "1147@Stockholm"}));
    for (int i = 0; i < group.Count(); ++i)
        EXPECT_TRUE(group.Item(i)->IsSaved());
    // Saving updates the items; the group takes over their common state only when FollowItems is
    // called.
    group.FollowItems();
    EXPECT_TRUE(group.IsSaved());
    // No id learnt: a change or removal of them sends nothing until read again.
    group.Item(0)->SetGuiName(QStringLiteral("0097"));
    EXPECT_EQ(Save(*group.Item(0)), QStringList());
    group.SetDeleted();
    EXPECT_EQ(Save(group), QStringList());
    // The four added numbers and the stored 1147 are all still there: 4 + 1 = 5.
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT COUNT(*) FROM dn WHERE location_id = 10")), 5);
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT COUNT(*) FROM dn WHERE dn_number = '0097'")), 0);
}

TEST_F(DnServerTest, AGroupOfOneSavesTheNumber)
{
    // A group of one has no items, so it sends its own number and becomes saved itself, without
    // FollowItems.
    TDnGroup group(Bed.East(), Location(*East, QStringLiteral("Copenhagen")), QStringLiteral("2200,"));
    EXPECT_EQ(Save(group), (QStringList{"AddDN"}));
    EXPECT_EQ(Rows(QStringLiteral("d.dn_number = '2200'")), (QStringList{"2200@Copenhagen"}));
    EXPECT_TRUE(group.IsSaved());
}

TEST_F(DnServerTest, AStoredSingleIsChanged)
{
    TDnList east(Bed.East(), nullptr, East.get());
    TDn *dn = east.GetItem(2);
    ASSERT_EQ(dn->GuiName(), QStringLiteral("1147"));
    dn->SetGuiName(QStringLiteral("01147"));
    dn->SetLocation(Location(*East, QStringLiteral("Copenhagen")));
    // The new number and the new location go out in a single change call.
    EXPECT_EQ(Save(*dn), (QStringList{"ChangeDN"}));
    EXPECT_TRUE(dn->IsSaved());
    EXPECT_EQ(Rows(QStringLiteral("d.dn_id = 1")), (QStringList{"01147@Copenhagen"}));

    // Taken in the target location: 3, and the extension stays changed.
    TDn *other = east.GetItem(0);
    // Copenhagen already holds 0101 under another id, so the server refuses the change and the
    // stored row keeps 0100.
    other->SetGuiName(QStringLiteral("0101"));
    int code = 0;
    Save(*other, &code);
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(other->IsChanged());
    EXPECT_EQ(Rows(QStringLiteral("d.dn_id = 2")), (QStringList{"0100@Copenhagen"}));
}

TEST_F(DnServerTest, ADeletedGroupRemovesEachStoredItem)
{
    TDnList east(Bed.East(), nullptr, East.get());
    TDnGroup group(Bed.East(), Location(*East, QStringLiteral("Copenhagen")), QString());
    group.SetSaved();
    // Copies go into the group because it takes over what it is given, and the list still owns its
    // own extensions. The copies keep their ids, which the removals need.
    group.AddDn(TRQObject::CreateCopy(*east.GetItem(0)));
    group.AddDn(TRQObject::CreateCopy(*east.GetItem(1)));
    group.AddDn(new TDn(Bed.East(), Location(*East, QStringLiteral("Copenhagen")), QStringLiteral("0102")));
    EXPECT_EQ(group.DisplayText(), QStringLiteral("0100-0102"));
    group.SetDeleted();
    // 0102 was never stored and is dropped at once; only the two stored extensions are left to
    // send.
    EXPECT_EQ(group.Count(), 2);
    EXPECT_EQ(Save(group), (QStringList{"RemoveDN", "RemoveDN"}));
    EXPECT_EQ(Rows(QStringLiteral("l.location_id = 11")), QStringList());
    EXPECT_TRUE(group.Item(0)->IsRemoved());
    group.FollowItems();
    // Once all its items are removed, the group counts as removed too.
    EXPECT_TRUE(group.IsRemoved());
}

TEST_F(DnServerTest, IvrGroupNumbersAndIvrLocations)
{
    // The kind of location selects the call: a number in an IVR group is added by a procedure of
    // its own.
    TDn dn(nullptr, Location(*Groups, QStringLiteral("Queue group")), QStringLiteral("0099"));
    EXPECT_EQ(Save(dn), (QStringList{"AddIvrGroupDn"}));
    EXPECT_TRUE(dn.IsSaved());
    EXPECT_EQ(Rows(QStringLiteral("d.dn_number = '0099'")), (QStringList{"0099@Queue group"}));
    // A number of any IVR group is taken.
    TDn taken(nullptr, Location(*Groups, QStringLiteral("Queue group")), QStringLiteral("0098"));
    int code = 0;
    Save(taken, &code);
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(taken.IsNew());
    // An IVR location: nothing sent.
    TDnGroup ivr(nullptr, Location(*Ivr, QStringLiteral("IVR north")), QStringLiteral("100-103"));
    EXPECT_EQ(Save(ivr), QStringList());
    // The six rows from SetUp and the added 0099 make 7; neither the refused number nor the IVR
    // range added any.
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT COUNT(*) FROM dn")), 7);
}

TEST_F(DnServerTest, TheServersRefusals)
{
    // Without the right on extension locations: 1000.
    Bed.SetRight(QStringLiteral("locationDns"), QStringLiteral("view"));
    TDn dn(Bed.East(), Location(*East, QStringLiteral("Stockholm")), QStringLiteral("1200"));
    int code = 0;
    Save(dn, &code);
    EXPECT_EQ(code, 1000);
    // After a refusal the extension is still new, so the same object can be saved again once the
    // right is back.
    EXPECT_TRUE(dn.IsNew());
    Bed.SetRight(QStringLiteral("locationDns"), QStringLiteral("modify"));
    EXPECT_EQ(Save(dn), (QStringList{"AddDN"}));
    EXPECT_TRUE(dn.IsSaved());
    // The number already in that location.
    TDn twice(Bed.East(), Location(*East, QStringLiteral("Stockholm")), QStringLiteral("1200"));
    Save(twice, &code);
    EXPECT_EQ(code, 3);
    // The same number in another location is fine.
    TDn elsewhere(Bed.East(), Location(*East, QStringLiteral("Copenhagen")), QStringLiteral("1200"));
    Save(elsewhere, &code);
    EXPECT_EQ(code, 0);
    // An unknown id.
    TDnList east(Bed.East(), nullptr, East.get());
    TDn *stored = east.GetItem(0);
    // The row is deleted behind the list's back, so the extension still carries an id that the
    // server no longer knows.
    Bed.Exec(QStringLiteral("DELETE FROM dn WHERE dn_id = %1").arg(stored->Id()));
    stored->SetDeleted();
    Save(*stored, &code);
    EXPECT_EQ(code, 2);
    // A refused removal does not count as done; the extension is not marked as removed.
    EXPECT_FALSE(stored->IsRemoved());
}

TEST_F(DnServerTest, ALocationWithExtensionsIsInUse)
{
    TLocation *oslo = nullptr;
    // The fixture loads only the east locations, so the list with Oslo is read here.
    auto west = std::make_unique<TLocationList>(Bed.West(), nullptr, nullptr, ltExtension, &System.GetSwitches());
    oslo = Location(*west, QStringLiteral("Oslo"));
    ASSERT_NE(oslo, nullptr);
    oslo->SetDeleted();
    TSaveFailures failures;
    // Failures are collected in the list passed in. Oslo still has extension 5000, so its removal
    // is refused and the row stays.
    west->SaveAllInBatch(false, &failures);
    EXPECT_FALSE(failures.isEmpty());
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT COUNT(*) FROM location WHERE location_id = 12")), 1);
    Bed.Exec(QStringLiteral("DELETE FROM dn WHERE location_id = 12"));
    failures.clear();
    // Oslo kept its deleted state through the refusal, so a second save is enough once its
    // extension is gone.
    west->SaveAllInBatch(false, &failures);
    EXPECT_TRUE(failures.isEmpty()) << TRQObjectList::FailureMessage(failures).toStdString();
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT COUNT(*) FROM location WHERE location_id = 12")), 0);
}

} // namespace
