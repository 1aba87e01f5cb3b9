// The IVR schedules of the flow list: the schedule model's manager, the schedules a switch object may be
// offered by the user's rights, and a reload that points switch objects at the new manager's schedules.
#include "flowtestbed_helper.h"

#include "schedules/schedule.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a server with five schedules and a session with two areas: Sales with all its
// sub-areas, Support without that flag. The schedules differ in how they meet those areas, which
// is what decides whether a switch object may be offered them.
class FlowScheduleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Bed.Ready()) << Bed.Server.Error().toStdString();
        auto *sales = new TOrgArea(QStringLiteral("Sales"), QStringLiteral("Sales"));
        sales->AddSubArea(new TSubArea(QStringLiteral("North"), sales, QStringLiteral("North")));
        sales->SetAllSubAreas(true);
        sales->SetSaved();
        Bed.Session.Areas.Add(sales);
        auto *support = new TOrgArea(QStringLiteral("Support"), QStringLiteral("Support"));
        support->AddSubArea(new TSubArea(QStringLiteral("Desk"), support, QStringLiteral("Desk")));
        support->SetAllSubAreas(false);
        support->SetSaved();
        Bed.Session.Areas.Add(support);
        // Schedule 1 has no sub-area row and so stands for the whole of Sales. Schedules 2 and 3
        // are narrowed to North and Desk by the second insert. Schedule 4 has an empty area, and 5
        // names an area the session does not have.
        for (const char *sql : {"INSERT INTO schedule (schedule_id, schedule_name, organisation_area) VALUES "
                                "(1, 'Sales hours', "
                                "'Sales'), (2, 'Sales north', 'Sales'), (3, 'Support hours', 'Support'), (4, "
                                "'Everywhere', ''), (5, "
                                "'Elsewhere', 'Logistics')",
                                "INSERT INTO schedule_object_sub_area (object_type, object_id, sub_area) "
                                "VALUES (1, 2, 'North'), (1, 3, "
                                "'Desk')"})
            Bed.Server.Host().Exec(QString::fromLatin1(sql));
    }
    // Keeps the order of the list, so a comparison with the result checks order as well as
    // content.
    QStringList Names(const TScheduleList &List)
    {
        QStringList names;
        for (int i = 0; i < List.Count(); ++i)
            names << List.GetSchedule(i)->GuiName();
        return names;
    }
    TFlowTestBed Bed;
};

// A switch object that uses a schedule, as the switch class does.
class TScheduledSwitch : public TFlowObject
{
public:
    using TFlowObject::TFlowObject;
    TSchedule *Schedule = nullptr;
    // Reads the key from the old schedule, so the old list must still exist when this is called.
    // Looking up by key finds a renamed schedule again; a deleted one leaves a null pointer, and a
    // switch without a schedule stays without.
    void RebindSchedule(const TScheduleList &Schedules) override
    {
        Schedule = Schedule ? static_cast<TSchedule *>(Schedules.GetByDBName(Schedule->DBName())) : nullptr;
    }
};

// Registers the test's switch class for the lifetime of the object and withdraws it in the
// destructor, so later tests in the same process do not get it. It must exist before the flows are
// read, because objects already made keep their class.
class TSwitchClassScope
{
public:
    TSwitchClassScope()
    {
        RegisterFlowObjectClass(fotSwitch, [](int Id, TDialogFlow *Flow, const QString &TypeName) {
            return new TScheduledSwitch(Id, Flow, TypeName, fotSwitch);
        });
    }
    ~TSwitchClassScope() { RegisterFlowObjectClass(fotSwitch, nullptr); }
};

} // namespace

TEST_F(FlowScheduleTest, TheScheduleManagerIsMadeOnFirstUse)
{
    TDialogFlowList &flows = Bed.Flows();
    EXPECT_FALSE(flows.HasScheduleManager());
    EXPECT_EQ(Names(flows.GetSchedules()).size(), 5);
    EXPECT_TRUE(flows.HasScheduleManager());
    // Comparing addresses shows that both ways lead to one list, not to two equal ones.
    EXPECT_EQ(&flows.GetSchedules(), &flows.GetScheduleManager().GetSchedules());
    EXPECT_EQ(flows.GetScheduleManager().FOwnerForm, nullptr);
}

// Schedule 1 covers all of Sales and drops out without the right, while 2 and 3 are tied to single
// sub-areas and stay. Schedules 4 and 5 are offered in neither case.
TEST_F(FlowScheduleTest, SchedulesOfTheUsersOwnWholeAreaNeedTheGlobalRight)
{
    struct Case
    {
        bool Global;
        QStringList Offered;
    };
    const QList<Case> cases = {
        {true, {"Sales hours", "Sales north", "Support hours"}},
        {false, {"Sales north", "Support hours"}},
    };
    for (const Case &c : cases) {
        Bed.Session.ModifyRights.clear();
        if (c.Global)
            Bed.Session.ModifyRights.insert(ScheduleIvrGlobFunction);
        // A new list for each case, made after the rights are set, because a list hands out the
        // same schedules object on repeated calls, as the second check below shows.
        TDialogFlowList flows;
        EXPECT_EQ(Names(flows.GetIvrSchedules()), c.Offered) << c.Global;
        EXPECT_EQ(&flows.GetIvrSchedules(), &flows.GetIvrSchedules());
    }
}

TEST_F(FlowScheduleTest, AReloadPointsSwitchObjectsAtTheNewSchedules)
{
    TSwitchClassScope switchClass;
    TDialogFlowList &flows = Bed.Flows();
    flows.ReloadSchedules(); // no manager yet: nothing to do
    EXPECT_FALSE(flows.HasScheduleManager());
    // The cast gives null if the fixture's object 1.5 was not made by the class registered above.
    auto *office = dynamic_cast<TScheduledSwitch *>(&Bed.Object(1, 5));
    ASSERT_NE(office, nullptr);
    auto *other =
        static_cast<TScheduledSwitch *>(flows.FindFlow(4)->CreateFlowObject(9, fotSwitch, QString()));
    office->Schedule = flows.GetSchedules().GetSchedule(0);
    other->Schedule = static_cast<TSchedule *>(flows.GetSchedules().GetByDBName(QStringLiteral("3")));
    ASSERT_NE(other->Schedule, nullptr);
    // Kept as a text of its own, since the schedule it comes from is replaced by the reload.
    const QString officeKey = office->Schedule->DBName();
    const TScheduleManager *before = &flows.GetScheduleManager();
    // Fills the list of offered schedules before the reload, so the count at the end shows that
    // this list is renewed too and does not still hold schedule 3.
    flows.GetIvrSchedules();
    Bed.Server.Host().Exec(QStringLiteral("DELETE FROM schedule WHERE schedule_id = 3"));
    Bed.Server.Host().Exec(
        QStringLiteral("UPDATE schedule SET schedule_name = 'Renamed' WHERE schedule_id = :id"),
        {{QStringLiteral("id"), officeKey.toInt()}});

    flows.ReloadSchedules();
    ASSERT_NE(office->Schedule, nullptr);
    EXPECT_EQ(office->Schedule->DBName(), officeKey);
    EXPECT_EQ(office->Schedule->GuiName(), QStringLiteral("Renamed"));
    EXPECT_EQ(office->Schedule->FManager, &flows.GetScheduleManager());
    EXPECT_EQ(other->Schedule, nullptr);
    EXPECT_EQ(flows.GetSchedules().Count(), 4);
    // The session has no global right here, so 2 and 3 would be offered; with 3 deleted, one is
    // left.
    EXPECT_EQ(Names(flows.GetIvrSchedules()).size(), 1);
    EXPECT_NE(&flows.GetScheduleManager(), before);
}
