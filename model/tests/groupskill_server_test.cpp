// Groups, skills, their members and sub-areas against the test server: the
// REST batches and the application-server road on one SQLite state.
#include "base/exceptions.h"
#include "model/agent.h"
#include "model/groupskill.h"
#include "model/services.h"
#include "modeltestbed_helper.h"

#include <gtest/gtest.h>

namespace {

// Tests loading, connecting and saving of groups and skills, with their agents and sub-areas, on
// one SQLite state. SetUp builds the area with two saved teams; LoadComb then reads the groups,
// skills and members and links them to those teams. Tests change the relations in memory, save
// them, and compare the lists with the table rows. Each relation carries its own state, apart from
// the state of the object it points to, and many checks rest on that. Injected faults stand in for
// refused calls, and the call counts show which requests were sent.
class GroupSkillServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        // An empty handler swallows the messages while a test runs; TearDown takes it out again so
        // that it does not outlive the test.
        SetRestErrorBox([](const QString &) {});
        Server.Attach(Session);
        North = std::make_unique<TOrgArea>(QStringLiteral("nor"), QStringLiteral("North"), false);
        for (const QString &s : {QStringLiteral("north_team1"), QStringLiteral("north_team2")})
            North->AddSubArea(new TSubArea(s, North.get(), s, false));
        // With the teams and the area marked saved, saving the area has nothing to write.
        // RelationsKeepTheirOwnState relies on this when it counts the SubareaSet and SubareaDel
        // calls.
        North->SubAreas().SetAllSaved();
        North->SetSaved();
    }
    void TearDown() override
    {
        SetRestErrorBox({});
        // The combination goes first, because its groups and skills refer to the area and its
        // sub-areas.
        Comb.reset();
        North.reset();
    }
    // 0 is north_team1 and 1 is north_team2, in the order SetUp adds them.
    TSubArea *Team(int i) { return North->GetSubArea(i); }
    // Sorted, so the tests compare which objects are present and not the order in which they were
    // loaded.
    QStringList Names(const TRQObjectList &List)
    {
        QStringList names;
        for (TRQObject *o : List)
            names << o->DBName();
        names.sort();
        return names;
    }
    QStringList Names(const QList<TRQObject *> &List)
    {
        QStringList names;
        for (TRQObject *o : List)
            names << o->DBName();
        names.sort();
        return names;
    }
    QStringList Rows(const QString &Sql) { return Server.Column(Sql); }
    // CreateFromDB runs before reset frees the previous combination, so a test that wants the old
    // one gone first must reset Comb itself. LoadMembers comes second, as it fills the member
    // lists of the groups and skills just read.
    void LoadComb()
    {
        Comb.reset(TGroupSkillList::CreateFromDB(North.get()));
        Comb->LoadMembers();
    }
    int Calls(const QString &Name) { return Server.Host().CallCount(Name); }
    // The name is bound twice, as agent name and as last name, which is why messages read "User
    // First m5 (m5)".
    void AddAgents(const QStringList &Names)
    {
        for (const QString &n : Names)
            Server.Host().Exec(QStringLiteral("INSERT INTO agent (agent_name, first_name, last_name) VALUES "
                                              "(:n, 'First', :n)"),
                               {{QStringLiteral("n"), n}});
    }

    // Destruction runs upwards from the last member, so the combination would still go before the
    // area, and the session before the server.
    TModelServer Server;
    TFakeSession Session;
    TSessionScope Scope{Session};
    std::unique_ptr<TOrgArea> North;
    std::unique_ptr<TGroupSkillList> Comb;
};

TEST_F(GroupSkillServer, LoadFromDBReadsGroupsSkillsAndTheirSubAreas)
{
    LoadComb();
    EXPECT_EQ(Names(Comb->Groups()), QStringList({"nsales", "nservice"}));
    EXPECT_EQ(Names(Comb->Skills()), QStringList({"neng", "nfin"}));
    TGroup *sales = Comb->FindGroup("nsales");
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(Names(sales->SubAreas().Objects()), QStringList({"north_team1", "north_team2"}))
        << "one object's rows in several sub-areas";
    EXPECT_TRUE(Team(0)->Objects(otGroup).Contains(sales));
    EXPECT_TRUE(Team(1)->Objects(otGroup).Contains(sales));
    EXPECT_TRUE(Team(0)->Objects(otSkill).Contains(Comb->FindSkill("neng")));
    TRQObjectList without;
    Comb->CollectGroupsWithoutSubArea(without);
    EXPECT_EQ(Names(without), QStringList({"nservice"}))
        << "a row with an empty subarea_name adds no sub-area";
    // The same list is passed again and ends with only nfin, so the call replaces the groups found
    // before instead of adding to them.
    Comb->CollectSkillsWithoutSubArea(without);
    EXPECT_EQ(Names(without), QStringList({"nfin"}));
    EXPECT_TRUE(North->ExtraSubAreas().Count() == 0);

    EXPECT_EQ(Names(sales->Members().Objects()), QStringList({"admin", "agent1"}));
    TSkill *eng = Comb->FindSkill("neng");
    // The level is kept as text with the relation, so it is found by way of the member and not on
    // the agent or the skill.
    ASSERT_EQ(eng->Members().Count(), 2);
    EXPECT_EQ(eng->Members().Find(North->AllSubArea()->Objects(otAgent).GetByDBName("agent1"))->Value,
              QStringLiteral("3"));
    EXPECT_TRUE(eng->Members().IsSaved());
    // One request serves both groups; the members are not asked for group by group.
    EXPECT_EQ(Calls("AAgentGroupGetProvider"), 1);
}

TEST_F(GroupSkillServer, LoadSubAreaObjectsLoadObjectsAndLoadAgents)
{
    LoadComb();
    // Empties the lists that LoadComb filled, so what is found afterwards was put there by the
    // call under test.
    North->ClearSubAreaObjects(false);
    QList<QPair<QString, QString>> seen;
    North->LoadSubAreaObjects(&Comb->Groups(), otGroup, [&seen](TRQObject *o, TSubArea *s) {
        seen << qMakePair(o->DBName(), s->DBName());
    });
    // The callback runs once for each pair of object and sub-area: nsales is in two teams and
    // gives two, nservice is in none and gives none.
    EXPECT_EQ(seen.size(), 2);
    EXPECT_TRUE(Team(1)->Objects(otGroup).Contains(Comb->FindGroup("nsales")));

    North->ClearSubAreaObjects(false);
    Team(0)->LoadObjects({otAgent, otGroup, otSkill});
    EXPECT_EQ(Names(Team(0)->Objects(otGroup)), QStringList({"nsales"}));
    EXPECT_EQ(Names(Team(0)->Objects(otSkill)), QStringList({"neng"}));
    EXPECT_EQ(Names(Team(0)->Objects(otAgent)), QStringList({"agent1"}));
    EXPECT_EQ(Team(0)->Objects(otAgent).GetRQObject(0)->Owner(), Team(0)) << "plain objects of the sub-area";
    EXPECT_TRUE(Team(1)->Objects(otAgent).Count() == 0);

    // One request fills the area's list of all agents and the lists of the teams. admin is in no
    // team and shows up only in the area's list.
    North->LoadAgents();
    EXPECT_EQ(Names(North->AllSubArea()->Objects(otAgent)), QStringList({"admin", "agent1"}));
    EXPECT_EQ(Names(Team(0)->Objects(otAgent)), QStringList({"agent1"}));
    EXPECT_EQ(Calls("AAgentSubareaGetProvider"), 1);
}

// Runs the same connects and disconnects through a batch and through direct calls. Each step
// starts from the rows the step before left, so the order of the table matters. A repeated connect
// or disconnect is answered with code 5: the batch takes that as done, the direct call raises it.
TEST_F(GroupSkillServer, ConnectAndDisconnectOnBothRoads)
{
    LoadComb();
    TGroup *service = Comb->FindGroup("nservice");
    TSubArea *team = Team(1);
    const QString rows = "SELECT object_name FROM subarea_object WHERE subarea_name = 'north_team2' AND "
                         "object_class_name = 'group' ORDER BY object_name";
    struct TStep
    {
        bool Batch, Connect;
        QStringList Rows;
        bool InList;
        int Raises; // 0: none
    };
    // At the start north_team2 holds only nsales. Every connect step ends with nservice beside it
    // and every disconnect step without it, whether or not the call raised.
    const QList<TStep> steps{
        {true, true, {"nsales", "nservice"}, true, 0},
        {true, true, {"nsales", "nservice"}, true, 0}, // answered 5: done
        {true, false, {"nsales"}, false, 0},
        {true, false, {"nsales"}, false, 0}, // answered 5: done
        {false, true, {"nsales", "nservice"}, true, 0},
        {false, true, {"nsales", "nservice"}, true, 5},
        {false, false, {"nsales"}, false, 0},
        {false, false, {"nsales"}, false, 5},
    };
    for (int i = 0; i < steps.size(); ++i) {
        const TStep &s = steps[i];
        SCOPED_TRACE(i);
        try {
            // A null batch makes the call go to the server at once; otherwise the work is done
            // when Execute runs below.
            std::unique_ptr<IBatchCallList> batch = s.Batch ? NewBatchCallList() : nullptr;
            if (s.Connect)
                TSubArea::ConnectGroup(team, service, batch.get());
            else
                TSubArea::DisconnectGroup(team, service, batch.get());
            if (batch)
                batch->Execute(bmBundle, false);
            // Reached only if nothing was thrown, so a step that expects code 5 fails here when
            // the exception does not come.
            EXPECT_EQ(s.Raises, 0);
        } catch (const ERQDatabaseException &e) {
            EXPECT_EQ(e.ErrorCode(), s.Raises);
            EXPECT_EQ(e.SPName(), s.Connect ? QStringLiteral("ASubAreaObjectConnect")
                                            : QStringLiteral("ASubAreaObjectDisconnect"));
        }
        // Checked after the try block, so a raising step is held to the same rows and list as its
        // quiet twin.
        EXPECT_EQ(Rows(rows), s.Rows);
        EXPECT_EQ(team->Objects(otGroup).Contains(service), s.InList);
    }
    // Codes 2 and 3 of a batched disconnect count as done too.
    TSubArea ghost(QStringLiteral("nowhere"), North.get(), QStringLiteral("Nowhere"), false);
    // The group is put in by hand, since the server knows no such sub-area; its removal then shows
    // that the answer was accepted.
    ghost.Objects(otGroup).Add(service);
    std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
    TSubArea::DisconnectObjectOfClass(&ghost, service, QStringLiteral("group"), batch.get());
    batch->Execute(bmBundle, false);
    EXPECT_FALSE(ghost.Objects(otGroup).Contains(service));
    EXPECT_THROW(TSubArea::ConnectObjectOfClass(team, service, QStringLiteral("team"), nullptr),
                 ERQException);
}

TEST_F(GroupSkillServer, RelationsKeepTheirOwnState)
{
    LoadComb();
    TGroup *sales = Comb->FindGroup("nsales");
    TGroup *service = Comb->FindGroup("nservice");
    TRQObject *admin = North->AllSubArea()->Objects(otAgent).GetByDBName("admin");
    // nservice starts with agent1 alone. Adding admin makes a new relation in this list only, so
    // saving nsales sends nothing, and saving nservice leads to the rows admin and agent1.
    service->Members().Add(admin);
    EXPECT_TRUE(admin->IsSaved()) << "the agent's own status is not the relation's";
    EXPECT_EQ(sales->SaveMembers(), QString());
    EXPECT_EQ(Calls("AAgentGroupConnect"), 0) << "group B's save does not connect A's new member";
    EXPECT_EQ(service->SaveMembers(), QString());
    EXPECT_EQ(Rows("SELECT agent_name FROM grp_agent_group WHERE group_name = 'nservice' ORDER BY 1"),
              QStringList({"admin", "agent1"}));

    // A sub-area disconnected from a group stays saved; another relation and the area's save do not see it.
    TSubArea *team2 = Team(1);
    // The same team now has a new relation in one group and a removed one in the other, while the
    // team itself stays saved.
    service->SubAreas().Add(team2);
    sales->SubAreas().Remove(team2);
    EXPECT_TRUE(team2->IsSaved());
    EXPECT_TRUE(service->SubAreas().Find(team2)->IsNew());
    // The counts before and after are compared, so calls made earlier do not disturb the check.
    const int sets = Calls("SubareaSet") + Calls("SubareaDel");
    North->BatchSaveToDB(nullptr);
    EXPECT_EQ(Calls("SubareaSet") + Calls("SubareaDel"), sets);
    EXPECT_EQ(sales->SaveSubAreas(), QString());
    // No rows are left: the row of nsales has been deleted, and the connection to nservice has not
    // been sent yet.
    EXPECT_EQ(Rows("SELECT object_name FROM subarea_object WHERE subarea_name = 'north_team2' AND "
                   "object_class_name = 'group'"),
              QStringList({}));
    EXPECT_TRUE(service->SubAreas().Find(team2)->IsNew()) << "still to be connected by its own save";
    EXPECT_FALSE(team2->Objects(otGroup).Contains(sales));
    // One log row, from SaveSubAreas. The earlier SaveMembers of this group had nothing to change
    // and logged nothing.
    EXPECT_EQ(Rows("SELECT object_category FROM admin_log WHERE object_name = 'nsales'"),
              QStringList({"Sub area list"}));
}

TEST_F(GroupSkillServer, SaveMembersToleratesTwoAndFiveAndRollsBackOtherwise)
{
    AddAgents({"m1", "m2", "m3", "m4", "m5"});
    LoadComb();
    TGroup *service = Comb->FindGroup("nservice");
    // The test owns these agents and the member list only points to them. They die at the end of
    // the body, before TearDown, so the combination has to be freed earlier.
    std::vector<std::unique_ptr<TAgentBase>> agents;
    for (const char *n : {"m1", "m2", "m3", "m4", "m5"}) {
        agents.push_back(std::make_unique<TAgentBase>(QString::fromLatin1(n), "First", QString::fromLatin1(n),
                                                      North.get()));
        service->Members().Add(agents.back().get());
    }
    // The third of five calls (the walk runs from the last member) fails with an untolerated code.
    TSpFault fault;
    fault.ResultCode = 7;
    // The list is agent1, m1 to m5. Going backwards, m5 and m4 pass, and the one fault hits m3.
    fault.Skip = 2;
    fault.Times = 1;
    Server.Host().InjectFault("AAgentGroupConnect", fault);
    const QString members = "SELECT agent_name FROM grp_agent_group WHERE group_name = 'nservice' ORDER BY 1";
    try {
        service->SaveMembers();
        FAIL() << "saved";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 7);
    }
    EXPECT_EQ(Rows(members), QStringList({"agent1"})) << "the first two connections are rolled back";
    EXPECT_EQ(Session.Transactions, QStringList({"begin", "rollback"}));
    EXPECT_EQ(Rows("SELECT 1 FROM admin_log WHERE object_name = 'nservice'").size(), 0);
    // m5 and m4 are new again as well, although their calls had succeeded. The next save therefore
    // sends all five.
    for (auto &a : agents)
        EXPECT_TRUE(service->Members().Find(a.get())->IsNew());

    // Code 2 (the user does not exist) and code 5 (refused) are reported; the rest commit.
    Server.Host().ClearFaults();
    TAgentBase ghost(QStringLiteral("ghost"), "No", "Body", North.get());
    service->Members().Add(&ghost);
    TSpFault refused;
    refused.ResultCode = 5;
    refused.FaultMessage = QStringLiteral("Refused");
    // The list now ends with ghost, so the skipped call is ghost's, which the server itself
    // refuses with code 2. The fault then hits m5, and m4 to m1 are connected.
    refused.Skip = 1; // m5 goes first, after ghost
    refused.Times = 1;
    Server.Host().InjectFault("AAgentGroupConnect", refused);
    // Item 0 is the member read from the server, because the test's agents were added behind it.
    // Its removal is saved together with the connects.
    TRQObject *agent1 = service->Members().At(0).Object;
    service->Members().Remove(agent1);
    const QString messages = service->SaveMembers();
    // The messages come back as one text, a line for each refusal, in the order of the calls:
    // ghost, then m5.
    const QStringList lines = messages.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2) << messages.toStdString();
    EXPECT_TRUE(lines[0].startsWith(
        QStringLiteral("User No Body (ghost) could not be added to group North service because: ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("User First m5 (m5) could not be added to group")));
    EXPECT_EQ(Rows(members), QStringList({"m1", "m2", "m3", "m4"}));
    EXPECT_EQ(service->Members().Find(&ghost), nullptr) << "code 2: out of the list";
    ASSERT_NE(service->Members().Find(agents[4].get()), nullptr);
    EXPECT_TRUE(service->Members().Find(agents[4].get())->IsNew()) << "code 5: still to be connected";
    EXPECT_EQ(service->Members().Find(agent1), nullptr);
    EXPECT_TRUE(service->Members().Find(agents[0].get())->IsSaved());
    // The whole save writes a single log row, and the attempt that was rolled back left none.
    EXPECT_EQ(Rows("SELECT object_category FROM admin_log WHERE object_name = 'nservice'"),
              QStringList({"Agents"}));
    Comb.reset(); // the members refer to the test's agents
}

TEST_F(GroupSkillServer, SkillMembersCarryTheirLevels)
{
    LoadComb();
    TSkill *fin = Comb->FindSkill("nfin");
    TRQObject *admin = North->AllSubArea()->Objects(otAgent).GetByDBName("admin");
    TRQObject *agent1 = North->AllSubArea()->Objects(otAgent).GetByDBName("agent1");
    // One new relation with level 4 and one stored relation whose level goes from 7 to 2. SetValue
    // marks the second as changed, so both are sent by the same save.
    fin->Members().Add(admin, "4");
    fin->Members().SetValue(agent1, "2");
    EXPECT_TRUE(fin->Members().Find(agent1)->IsChanged());
    EXPECT_EQ(fin->SaveMembers(), QString());
    EXPECT_EQ(Rows("SELECT agent_name || ':' || skill_level FROM grp_agent_skill WHERE skill_name = 'nfin' "
                   "ORDER BY 1"),
              QStringList({"admin:4", "agent1:2"}));
    EXPECT_EQ(fin->Value(), QString()) << "the skill's own value is not written by a member's level";
    EXPECT_TRUE(fin->Members().IsSaved());
}

TEST_F(GroupSkillServer, GroupAndSkillWrites)
{
    LoadComb();
    Team(0)->Objects(otSkill).Add(Comb->FindSkill("neng"));
    auto *group = new TGroup(QStringLiteral("gnew"), North.get(), QStringLiteral("New group"), true);
    // SaveToDB is called three times on one object and adds, changes and deletes in turn. After
    // each successful save the object counts as stored, and SetGuiName is enough to mark it
    // changed, which gives the log "new", "modify", "delete".
    group->SaveToDB();
    EXPECT_EQ(Rows("SELECT gui_description FROM grp_group WHERE group_name = 'gnew'"),
              QStringList({"New group"}));
    group->SetGuiName(QStringLiteral("Renamed"));
    group->SaveToDB();
    EXPECT_EQ(Rows("SELECT gui_description FROM grp_group WHERE group_name = 'gnew'"),
              QStringList({"Renamed"}));
    group->SetDeleted();
    group->SaveToDB();
    EXPECT_TRUE(Rows("SELECT 1 FROM grp_group WHERE group_name = 'gnew'").isEmpty());
    EXPECT_EQ(Rows("SELECT operation FROM admin_log WHERE object_name = 'gnew' ORDER BY id"),
              QStringList({"new", "modify", "delete"}));
    delete group;

    TSkill *eng = Comb->FindSkill("neng");
    eng->SetDeleted();
    // The row is taken away behind the object's back, so the server has nothing to delete and the
    // save raises.
    Server.Host().Exec("DELETE FROM grp_skill WHERE skill_name = 'neng'");
    EXPECT_THROW(eng->SaveToDB(), ERQDatabaseException);
    EXPECT_TRUE(Team(0)->Objects(otSkill).Contains(eng)) << "a failed delete leaves the sub-areas";
    Server.Host().Exec("INSERT INTO grp_skill (skill_name, orgarea_name, gui_description) VALUES ('neng', "
                       "'nor', 'English')");
    // The object kept its deleted mark through the failure, so with the row back the same call now
    // succeeds and takes the skill out of the sub-areas.
    eng->SaveToDB();
    EXPECT_FALSE(Team(0)->Objects(otSkill).Contains(eng));
}

TEST_F(GroupSkillServer, SaveForAgentToleratesTheCombinationsCodes)
{
    LoadComb();
    auto *agent1 = static_cast<TAgentBase *>(North->AllSubArea()->Objects(otAgent).GetByDBName("agent1"));
    // Built by hand from saved terms, not loaded. It leaves out nfin, which agent1 has, and names
    // seng, which agent1 lacks.
    TGroupSkillList comb(North.get());
    comb.AddGroupSaved(QStringLiteral("nsales"), QStringLiteral("North sales"));
    comb.AddGroupSaved(QStringLiteral("nservice"), QStringLiteral("North service"));
    comb.AddSkillSaved(QStringLiteral("neng"), QStringLiteral("English"), 3);
    comb.AddSkillSaved(QStringLiteral("seng"), QStringLiteral("English south"), 2);
    // F5: a disconnect survives an earlier look at the text.
    comb.RemoveGroup(comb.FindGroup("nservice"));
    EXPECT_EQ(comb.GetSkillCombText(), QStringLiteral("{AND,{North sales,0},{English,3},{English south,2}}"));
    comb.AddGroup(QString(), QStringLiteral("Nothing"));              // code 3: no such group
    comb.AddGroup(QStringLiteral("ssales"), QStringLiteral("South")); // code 5, injected
    comb.RemoveSkill(comb.FindSkill("seng"));                         // code 4: agent1 has no such skill
    comb.SetLevel(comb.FindSkill("neng"), 6);
    TSpFault refused;
    refused.ResultCode = 5;
    // The new groups go out in the order they were added, so the skipped call is "Nothing" and the
    // fault hits ssales.
    refused.Skip = 1; // "Nothing" is connected first
    refused.Times = 1;
    Server.Host().InjectFault("AAgentGroupConnect", refused);
    const QStringList lines = comb.SaveForAgent(*agent1).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Could not connect Nothing because: ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Could not connect South because: ")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Could not connect English south because: ")));
    // nservice was disconnected without a message, and neither new group was stored.
    EXPECT_EQ(Rows("SELECT group_name FROM grp_agent_group WHERE agent_name = 'agent1' ORDER BY 1"),
              QStringList({"nsales"}));
    // neng has its new level 6. nfin keeps 7, because a skill the combination does not name is
    // left alone.
    EXPECT_EQ(Rows("SELECT skill_name || ':' || skill_level FROM grp_agent_skill WHERE agent_name = 'agent1' "
                   "ORDER BY 1"),
              QStringList({"neng:6", "nfin:7"}));
    EXPECT_EQ(comb.GetSkillCombText(), QStringLiteral("{AND,{North sales,0},{South,0},{English,6}}"));
    EXPECT_FALSE(comb.HasGroup("Nothing")) << "code 3 takes a new group out";
    EXPECT_TRUE(comb.GroupTerms().Find(comb.FindGroup("ssales"))->IsNew())
        << "code 5 keeps it to be connected";
    // Codes 3, 4 and 5 do not end the transaction, so the changes that worked are committed.
    EXPECT_EQ(Session.Transactions, QStringList({"begin", "commit"}));

    Server.Host().ClearFaults();
    TSpFault broken;
    broken.ResultCode = 9;
    Server.Host().InjectFault("AAgentSkillConnect", broken);
    // The new level makes the save call AAgentSkillConnect, which now fails with 9. ssales is
    // still waiting and, with the first fault cleared, is connected before that; the rollback has
    // to undo it.
    comb.SetLevel(comb.FindSkill("neng"), 8);
    EXPECT_THROW(comb.SaveForAgent(*agent1), ERQDatabaseException);
    EXPECT_EQ(Rows("SELECT group_name FROM grp_agent_group WHERE agent_name = 'agent1' ORDER BY 1"),
              QStringList({"nsales"}))
        << "the group connected before the failure is rolled back";
}

TEST_F(GroupSkillServer, ALoadedAgentsCombinationSavesNothing)
{
    auto *full =
        new TAgent(QStringLiteral("agent1"), QStringLiteral("Bo"), QStringLiteral("Agent"), North.get());
    // Put into the area's list before LoadComb, so that the area already has an object for agent1.
    // Its own combination then comes out filled without a separate load here.
    North->AllSubArea()->Objects(otAgent).Add(full);
    LoadComb();
    TGroupSkillList &own = full->SkillComb();
    EXPECT_EQ(own.GetSkillCombText(),
              QStringLiteral("{AND,{North sales,0},{North service,0},{English,3},{Finnish,7}}"));
    EXPECT_TRUE(own.IsSaved());
    // Only the difference counts: a combination that matches the server must send no connects.
    const int before = Calls("AAgentGroupConnect") + Calls("AAgentSkillConnect");
    EXPECT_EQ(own.SaveForAgent(*full), QString());
    EXPECT_EQ(Calls("AAgentGroupConnect") + Calls("AAgentSkillConnect"), before);
    // The order matters: first the combination whose members refer to the agent, then the entry in
    // the area's list, and the agent itself last.
    Comb.reset();
    North->AllSubArea()->Objects(otAgent).Remove(full);
    delete full;
}

TEST_F(GroupSkillServer, AgentCountFromGrammarSendsTheTextAndTheServiceNames)
{
    Server.Host().Exec(
        "INSERT INTO grp_agent_count VALUES ('nor', '{AND,{North sales,0}}', 'call', 'incoming', "
        "'push', 17)");
    // The combination is empty on purpose: the text to count comes from the argument, not from its
    // terms.
    TGroupSkillList comb(North.get());
    const TService service(1, QStringLiteral("Calls"), 1, 1);
    const int count = comb.AgentCountFromGrammar(QStringLiteral("{AND,{North sales,0}}"), service);
    EXPECT_EQ(count, 17);
    // Same text, but the third service value is 2 instead of 1, so the stored row does not match
    // and the answer is 0.
    EXPECT_EQ(
        comb.AgentCountFromGrammar(QStringLiteral("{AND,{North sales,0}}"), TService(1, QString(), 2, 1)), 0)
        << "another service's count";
    EXPECT_EQ(Calls("AAgentCountGetBySkillCombProvider"), 2);
}

TEST_F(GroupSkillServer, FreeingGroupsThatHoldExtraSubAreasIsClean)
{
    // This sub-area exists on the server but not among the teams SetUp made. Loading rows that
    // name it makes the area create an extra one, shared by the group row and the skill row.
    Server.Host().Exec("INSERT INTO subarea (subarea_name, orgarea_name, gui_description) VALUES "
                       "('north_extra', 'nor', 'North extra')");
    Server.Host().Exec("INSERT INTO subarea_object VALUES ('north_extra', 'group', 'nsales'), "
                       "('north_extra', 'skill', 'nfin')");
    LoadComb();
    ASSERT_EQ(North->ExtraSubAreas().Count(), 1);
    auto *extra = static_cast<TSubArea *>(North->ExtraSubAreas().GetRQObject(0));
    EXPECT_TRUE(extra->Objects(otGroup).Contains(Comb->FindGroup("nsales")));
    // Empties the lists of the extra sub-area but keeps the object, so the pointer above stays
    // valid to the end of the test.
    North->ClearSubAreaObjects(true);
    EXPECT_EQ(North->ExtraSubAreas().Count(), 1) << "kept while lists may refer to it";
    EXPECT_EQ(extra->Objects(otGroup).Count(), 0);
    Comb.reset(); // frees the groups, whose sub-area lists name the extra
    LoadComb();
    EXPECT_EQ(North->ExtraSubAreas().Count(), 1) << "reused";
    Comb.reset();
    EXPECT_EQ(extra->Objects(otGroup).Count(), 0) << "a freed group leaves the sub-area's list";
    EXPECT_EQ(North->AllSubArea()->Objects(otAgent).Count(), 0) << "the combination's agents are freed";
}

} // namespace
