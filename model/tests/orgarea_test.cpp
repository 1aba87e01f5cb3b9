/*
 * Checks the area, sub-area, property item and agent classes in memory, without the server
 * fixture. Tables of cases cover the comparison of area lists and the rules for key names. The
 * other tests walk single objects through adding, deleting, copying and attaching, and watch the
 * change marks that decide what a save would send. Property items hold a link to their area, so
 * they have to be freed or detached before it goes. Lists do not get rid of their areas here
 * unless FreeObjects is called.
 */
#include "base/exceptions.h"
#include "model/agent.h"
#include "model/areaprops.h"
#include "model/orgarea.h"

#include <gtest/gtest.h>

namespace {

// An area of a list: its key, the whole-area flag and its sub-area keys.
struct TAreaSpec
{
    QString Name;
    bool Whole;
    QStringList Subs;
};

// Turns the specs into areas allocated on the heap; the caller has to call FreeObjects on the
// list. The display name is the key in capitals, so "abc" and "ABC" share the display name "ABC".
// The case about exact key names can thus only pass if keys are compared.
void Fill(TOrgAreaList &list, const QList<TAreaSpec> &specs)
{
    for (const TAreaSpec &s : specs) {
        auto *area = new TOrgArea(s.Name, s.Name.toUpper(), false);
        area->SetAllSubAreas(s.Whole);
        for (const QString &sub : s.Subs)
            area->AddSubArea(new TSubArea(sub, area, sub, false));
        list.Add(area);
    }
}

// A list covers another if each area of the other is found here by key and is wide enough. A whole
// area covers any selection of itself; a limited one covers only a limited one whose sub-areas it
// has too. With abc whole and xyz limited to team5 here, abc/team1 is covered but a whole xyz is
// not, so the answer is false. The order of the areas does not matter.
TEST(OrgAreaList, Covers)
{
    struct Case
    {
        const char *What;
        // The list that is asked; Other is the argument. The relation is not symmetric: whole
        // covers limited, but not the other way round.
        QList<TAreaSpec> Mine;
        QList<TAreaSpec> Other;
        bool Expected;
    } cases[] = {
        {"empty other list, empty own list", {}, {}, true},
        {"empty other list", {{QStringLiteral("abc"), false, {}}}, {}, true},
        {"area missing here",
         {{QStringLiteral("abc"), true, {}}},
         {{QStringLiteral("xyz"), true, {}}},
         false},
        {"whole here covers whole there",
         {{QStringLiteral("abc"), true, {}}},
         {{QStringLiteral("abc"), true, {}}},
         true},
        {"whole here covers any limited selection",
         {{QStringLiteral("abc"), true, {}}},
         {{QStringLiteral("abc"), false, {QStringLiteral("team1"), QStringLiteral("team9")}}},
         true},
        {"limited here does not cover whole there",
         {{QStringLiteral("abc"), false, {QStringLiteral("team1"), QStringLiteral("team2")}}},
         {{QStringLiteral("abc"), true, {}}},
         false},
        {"limited subset is covered",
         {{QStringLiteral("abc"), false, {QStringLiteral("team1"), QStringLiteral("team2")}}},
         {{QStringLiteral("abc"), false, {QStringLiteral("team2")}}},
         true},
        {"limited equal sets are covered",
         {{QStringLiteral("abc"), false, {QStringLiteral("team1"), QStringLiteral("team2")}}},
         {{QStringLiteral("abc"), false, {QStringLiteral("team1"), QStringLiteral("team2")}}},
         true},
        {"limited with a sub-area missing here",
         {{QStringLiteral("abc"), false, {QStringLiteral("team1")}}},
         {{QStringLiteral("abc"), false, {QStringLiteral("team1"), QStringLiteral("team2")}}},
         false},
        {"limited without sub-areas there is covered by limited here",
         {{QStringLiteral("abc"), false, {QStringLiteral("team1")}}},
         {{QStringLiteral("abc"), false, {}}},
         true},
        {"one of two areas not covered",
         {{QStringLiteral("abc"), true, {}}, {QStringLiteral("xyz"), false, {QStringLiteral("team5")}}},
         {{QStringLiteral("abc"), false, {QStringLiteral("team1")}}, {QStringLiteral("xyz"), true, {}}},
         false},
        {"two areas covered",
         {{QStringLiteral("abc"), true, {}}, {QStringLiteral("xyz"), false, {QStringLiteral("team5")}}},
         {{QStringLiteral("xyz"), false, {QStringLiteral("team5")}}, {QStringLiteral("abc"), true, {}}},
         true},
        {"key names compare exactly",
         {{QStringLiteral("abc"), true, {}}},
         {{QStringLiteral("ABC"), true, {}}},
         false},
    };
    for (const Case &c : cases) {
        // New lists for each case, so no area of an earlier case can take part in the comparison.
        TOrgAreaList mine;
        TOrgAreaList other;
        Fill(mine, c.Mine);
        Fill(other, c.Other);
        EXPECT_EQ(mine.Covers(other), c.Expected) << c.What;
        mine.FreeObjects();
        other.FreeObjects();
    }
}

TEST(OrgArea, PseudoSubAreasAndCurrentSubArea)
{
    TOrgArea area(QStringLiteral("abc"), QStringLiteral("Area"), false);
    // The area brings its two pseudo sub-areas along from construction. They have keys of their
    // own but are not members: SubAreas stays empty. Having an AllSubArea object also says nothing
    // about the AllSubAreas flag, which starts as false.
    ASSERT_NE(area.AllSubArea(), nullptr);
    EXPECT_EQ(area.AllSubArea()->DBName(), QStringLiteral("*AllSubs*"));
    EXPECT_EQ(area.AllSubArea()->GuiName(), QStringLiteral("[All]"));
    EXPECT_EQ(area.NoSubArea()->DBName(), QStringLiteral("*NoSubs*"));
    EXPECT_EQ(area.NoSubArea()->GuiName(), QStringLiteral("[Without subarea]"));
    EXPECT_FALSE(area.AllSubAreas());
    EXPECT_TRUE(area.SubAreas().IsEmpty());
    // The current sub-area is a mere selection, so a pseudo one is accepted and the area is not
    // marked as changed.
    area.SetCurrentSubArea(area.NoSubArea());
    EXPECT_EQ(area.CurrentSubArea(), area.NoSubArea());
    EXPECT_TRUE(area.IsSaved());
}

TEST(OrgArea, PseudoAreas)
{
    for (const QString &text : {NoneAreaText, AllAreaText}) {
        // The caller owns the returned area, hence the unique_ptr. A pseudo area has an empty key,
        // so it can be told apart from a real one only by its text.
        std::unique_ptr<TOrgArea> area(CreatePseudoArea(text));
        EXPECT_TRUE(area->DBName().isEmpty());
        EXPECT_EQ(area->GuiName(), text);
        EXPECT_TRUE(area->AllSubAreas());
        EXPECT_TRUE(area->IsSaved());
    }
    EXPECT_EQ(NoneAreaText, QStringLiteral("[None]"));
}

TEST(OrgArea, AddSubAreaAndWholeAreaFlag)
{
    TOrgArea area(QStringLiteral("abc"), QStringLiteral("Area"), false);
    // Adding null stands for the whole area: no sub-area is added, the flag is set and the area
    // itself counts as changed.
    area.AddSubArea(nullptr);
    EXPECT_TRUE(area.AllSubAreas());
    EXPECT_TRUE(area.IsSelfChanged());
    // Clears the mark from the line above; otherwise the next check could not show that setting
    // the same flag again changes nothing.
    area.SetSaved();
    area.SetAllSubAreas(true);
    EXPECT_TRUE(area.IsSaved()) << "no change, no mark";

    // Built without an owner and then marked as deleted, to show that adding does two things: it
    // sets the owner and lifts the delete mark.
    auto *sub = new TSubArea(QStringLiteral("team1"), nullptr, QStringLiteral("Team 1"), false);
    sub->SetDeleted();
    area.AddSubArea(sub);
    EXPECT_EQ(sub->OrgArea(), &area);
    EXPECT_FALSE(sub->IsDeleted()) << "a deleted sub-area loses its delete mark";
    EXPECT_TRUE(area.HasSubArea(QStringLiteral("team1")));
    EXPECT_EQ(sub->DisplayText(), QStringLiteral("Team 1   ( Area )"));
    // The two lookups differ from here on: HasSubArea passes over a sub-area marked as deleted,
    // while FindSubArea still returns it.
    sub->SetDeleted();
    EXPECT_FALSE(area.HasSubArea(QStringLiteral("team1")));
    EXPECT_EQ(area.FindSubArea(QStringLiteral("team1")), sub);
}

TEST(OrgArea, FindOrAddSubAreaAddsOneExtra)
{
    TOrgArea area(QStringLiteral("abc"), QStringLiteral("Area"), false);
    area.AddSubArea(new TSubArea(QStringLiteral("team1"), &area, QStringLiteral("Team 1"), false));
    // A known key returns the member and ignores the empty display name.
    EXPECT_EQ(area.FindOrAddSubArea(QStringLiteral("team1"), QString()),
              area.FindSubArea(QStringLiteral("team1")));
    // An unknown key creates a sub-area that is kept apart from the members, so SubAreas still
    // counts one. Asking again gives the same pointer and no second extra.
    TSubArea *extra = area.FindOrAddSubArea(QStringLiteral("other"), QStringLiteral("Other"));
    EXPECT_TRUE(extra->NotMember());
    EXPECT_TRUE(extra->IsNew());
    EXPECT_EQ(area.FindOrAddSubArea(QStringLiteral("other"), QStringLiteral("Other")), extra);
    EXPECT_EQ(area.ExtraSubAreas().Count(), 1);
    EXPECT_EQ(area.SubAreas().Count(), 1);
    // The area serves only as some object to put into the group list, so that there is something
    // to clear.
    extra->Objects(otGroup).Add(&area);
    area.ClearSubAreaObjects(true);
    // Lists of groups and skills may still name it: it stays while the area lives, emptied.
    EXPECT_EQ(area.ExtraSubAreas().Count(), 1);
    EXPECT_EQ(extra->Objects(otGroup).Count(), 0);
    EXPECT_EQ(area.FindOrAddSubArea(QStringLiteral("other"), QStringLiteral("Other")), extra);
}

// An area key is three lower-case letters: "aBc" and "a1c" fail. A sub-area key has 4 to 16
// characters, with capitals, digits and underscores allowed but no space. The 16 letters up to p
// pass and the 17 up to q fail. The lengths do not overlap, so no key is valid for both.
TEST(OrgArea, KeyNameRules)
{
    struct Case
    {
        QString Name;
        bool Area;
        bool Sub;
    } cases[] = {
        {QStringLiteral("abc"), true, false},
        {QStringLiteral("ab"), false, false},
        {QStringLiteral("abcd"), false, true},
        {QStringLiteral("aBc"), false, false},
        {QStringLiteral("a1c"), false, false},
        {QStringLiteral("Team_07"), false, true},
        {QStringLiteral("abcdefghijklmnop"), false, true},
        {QStringLiteral("abcdefghijklmnopq"), false, false},
        {QStringLiteral("team 1"), false, false},
        {QString(), false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TOrgArea::ValidDBName(c.Name), c.Area) << c.Name.toStdString();
        EXPECT_EQ(TSubArea::ValidDBName(c.Name), c.Sub) << c.Name.toStdString();
    }
}

TEST(OrgArea, CopyKeepsMembersAndFlag)
{
    TOrgArea area(QStringLiteral("abc"), QStringLiteral("Area"), false);
    area.AddSubArea(new TSubArea(QStringLiteral("team1"), &area, QStringLiteral("Team 1"), false));
    // Adding leaves change marks, and they are cleared here so that the copy can be expected to be
    // saved.
    area.SubAreas().SetAllSaved();
    area.SetSaved();
    // Added last to show that an extra sub-area is left behind: the copy has one member and no
    // extras.
    area.FindOrAddSubArea(QStringLiteral("other"), QString());
    std::unique_ptr<TOrgArea> copy(TOrgArea::CreateCopy(area));
    EXPECT_EQ(copy->DBName(), QStringLiteral("abc"));
    EXPECT_TRUE(copy->IsSaved());
    ASSERT_EQ(copy->SubAreas().Count(), 1);
    // The members are copied as well, not shared: the copy has its own sub-area object, which
    // points back to the copy.
    EXPECT_NE(copy->GetSubArea(0), area.GetSubArea(0));
    EXPECT_EQ(copy->GetSubArea(0)->OrgArea(), copy.get());
    EXPECT_TRUE(copy->ExtraSubAreas().IsEmpty());
}

TEST(OrgArea, PropertyItemsAttachAndMarkTheArea)
{
    TOrgArea area(QStringLiteral("abc"), QStringLiteral("Area"), false);
    {
        // The item attaches itself in its constructor and detaches in its destructor, so the inner
        // block decides how long the area has it.
        TADSyncItem sync(&area, QStringLiteral("dir"), true);
        EXPECT_EQ(area.ADSyncItem(), &sync);
        EXPECT_TRUE(area.IsChildChanged());
        EXPECT_FALSE(area.IsSelfChanged()) << "a directory name does not change the area itself";
    }
    EXPECT_EQ(area.ADSyncItem(), nullptr) << "a freed item detaches";
    // Drops the mark left by the directory item, so that the next block shows the effect of the
    // URL item alone.
    area.SetSaved();
    {
        TURLOverride url(&area, QStringLiteral("north"), true);
        EXPECT_EQ(area.URLOverride(), &url);
        EXPECT_TRUE(area.IsSelfChanged()) << "the area sends its own change as well";
    }
    EXPECT_EQ(area.URLOverride(), nullptr);
}

TEST(OrgAreaList, NameInUseChecks)
{
    TOrgAreaList list;
    Fill(list, {{QStringLiteral("abc"), true, {}}, {QStringLiteral("xyz"), true, {}}});
    // Both areas get the same name on purpose. A check leaves out the asking item's own area, so
    // each of the two finds the name at the other.
    TADSyncItem a(list.GetItem(0), QStringLiteral("Dir"), false);
    TADSyncItem b(list.GetItem(1), QStringLiteral("Dir"), false);
    TURLOverride u(list.GetItem(0), QStringLiteral("north"), false);
    EXPECT_TRUE(list.ADSyncNameInUse(&a));
    EXPECT_TRUE(list.ADSyncNameInUse(&b));
    EXPECT_FALSE(list.ADSyncNameInUse(QStringLiteral("dir"), &a)) << "names differing in case";
    // The only holder of the name is the asking item's own area, which does not count. Asked on
    // behalf of the second area, the same name is in use.
    EXPECT_FALSE(list.URLCompanyNameInUse(&u));
    EXPECT_TRUE(list.URLCompanyNameInUse(QStringLiteral("north"), list.GetItem(1)));
    // The items detach before the areas go.
    a.SetOrgArea(nullptr);
    b.SetOrgArea(nullptr);
    u.SetOrgArea(nullptr);
    list.FreeObjects();
}

TEST(PropertyItems, ValueRules)
{
    // The limit is 80 characters, and an empty name is allowed. Length is not the only rule, since
    // the single character with code 173 is refused.
    EXPECT_TRUE(TADSyncItem::ValidValue(QString(80, QLatin1Char('a'))));
    EXPECT_FALSE(TADSyncItem::ValidValue(QString(81, QLatin1Char('a'))));
    EXPECT_TRUE(TADSyncItem::ValidValue(QString()));
    EXPECT_FALSE(TADSyncItem::ValidValue(QString(QChar(173))));
    // Lower-case letters, digits and the underscore pass; a capital or a hyphen makes the name
    // invalid.
    EXPECT_TRUE(TURLOverride::ValidValue(QStringLiteral("north_2")));
    EXPECT_FALSE(TURLOverride::ValidValue(QStringLiteral("North")));
    EXPECT_FALSE(TURLOverride::ValidValue(QStringLiteral("north-2")));
}

TEST(Agent, AccessAreas)
{
    TOrgArea area(QStringLiteral("abc"), QStringLiteral("Area"), false);
    auto *team1 = new TSubArea(QStringLiteral("team1"), &area, QStringLiteral("Team 1"), false);
    area.AddSubArea(team1);
    TAgent agent(QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("Builder"), &area, false);
    EXPECT_EQ(agent.GuiName(), QStringLiteral("Bob Builder"));
    EXPECT_EQ(agent.DisplayText(), QStringLiteral("Bob Builder (bob)"));
    EXPECT_FALSE(agent.GetOrgAccess(&area));
    EXPECT_FALSE(agent.GetSubAccess(team1));
    // Access to a sub-area does not spread upwards: the area itself stays closed, and the agent is
    // marked as changed through its children.
    agent.SetSubAccess(team1, true);
    EXPECT_TRUE(agent.GetSubAccess(team1));
    EXPECT_FALSE(agent.GetOrgAccess(&area));
    EXPECT_TRUE(agent.IsChildChanged());
    agent.SetSubAccess(team1, false);
    EXPECT_FALSE(agent.GetSubAccess(team1));
    // Access to the area does spread downwards. The sub-area's own access was withdrawn just
    // before, yet team1 is open again through its area.
    agent.SetOrgAccess(&area, true);
    EXPECT_TRUE(agent.GetOrgAccess(&area));
    EXPECT_TRUE(agent.GetSubAccess(team1));
    // The caller owns the returned list. It names only the area, as team1 has no entry of its own
    // and is reached through it.
    std::unique_ptr<TRQObjectList> objects(agent.GetAccessObjects());
    ASSERT_EQ(objects->Count(), 1);
    EXPECT_EQ(objects->GetRQObject(0)->DBName(), QStringLiteral("abc"));
    EXPECT_NE(objects->GetRQObject(0), &area) << "the access list holds copies";
    agent.SetRoleName(QStringLiteral("Supervisor"));
    EXPECT_EQ(agent.RoleName(), QStringLiteral("Supervisor"));
    EXPECT_THROW(agent.SetId(5), ERQException);
}

} // namespace
