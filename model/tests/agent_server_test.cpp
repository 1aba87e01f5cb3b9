// User accounts against the test server: the whole add in one save with its retry, the access, skill
// combination, sub-area and alias saves, the bulk change, and the lists with their readers.
#include "base/exceptions.h"
#include "logcapture_helper.h"
#include "model/accessfunc.h"
#include "model/agent.h"
#include "model/agentlist.h"
#include "model/domain.h"
#include "model/groupskill.h"
#include "model/services.h"
#include "modeltestbed_helper.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The session's roles: those of the server's role table but "Agent".
class TAgentServerSession : public TFakeSession
{
public:
    // The two roles are members, so the pointers FindRoleByGuiName hands out stay valid as long as
    // the session lives.
    TRole Admin{QStringLiteral("1"), QStringLiteral("System administrator")};
    TRole Supervisor{QStringLiteral("2"), QStringLiteral("Supervisor")};
    // Linear search by the displayed text. Asking for "Agent" gives null, which
    // ListReadersAgainstTheServer relies on for a role the session user lacks. The const_cast is
    // needed because the method is const while its callers expect a changeable role.
    TRole *FindRoleByGuiName(const QString &GuiName) const override
    {
        for (const TRole *r : {&Admin, &Supervisor}) {
            if (r->GuiName() == GuiName)
                return const_cast<TRole *>(r);
        }
        return nullptr;
    }
};

// Fixture for the tests below: a test server, a session attached to it, and two saved areas built
// locally. Tests change the model objects, save them, and then read the server's tables directly,
// so a result is checked on both sides.
class AgentServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so no test runs against a server that did not
        // start.
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        // A handler that does nothing receives the error texts while a test runs, because several
        // tests provoke refusals on purpose. TearDown puts an empty handler back.
        SetRestErrorBox([](const QString &) {});
        Server.Attach(Session);
        North = MakeArea(QStringLiteral("nor"), QStringLiteral("North"), {"north_team1", "north_team2"});
        South = MakeArea(QStringLiteral("sou"), QStringLiteral("South"), {"south_team"});
        // The session user reaches the whole of North; agent1 is one of North's agents.
        Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES ('admin', "
             "'nor', "
             "'North')");
        // Replaces a row already there for agent1 instead of colliding with it. The mail address
        // is read back in ListReadersAgainstTheServer.
        Exec("INSERT OR REPLACE INTO agent_detail (agent_name, orgarea_name, email_account) VALUES "
             "('agent1', 'nor', "
             "'bo@quor.test')");
    }
    void TearDown() override
    {
        // Injected faults are dropped before anything else, so one that was not used up cannot hit
        // a later call.
        Server.Host().ClearFaults();
        // Makes every test fail when the host noted a malformed call, even if the test's own
        // checks passed. The check has to come before the list is cleared.
        EXPECT_TRUE(Server.Host().MalformedCalls().isEmpty());
        Server.Host().ClearMalformedCalls();
        // release() gives up ownership first, otherwise the unique_ptr would delete the list a
        // second time. The pointer is null when the test loaded no list or has already freed its
        // own.
        TRQObjectList::FreeAll(List.release());
        SetRestErrorBox({});
    }
    // Builds an area whose sub-areas use their key as description too. Each sub-area is given the
    // raw area pointer, so the area must outlive whatever uses its sub-areas.
    static std::unique_ptr<TOrgArea> MakeArea(const QString &Name, const QString &Text,
                                              std::initializer_list<const char *> Subs)
    {
        auto area = std::make_unique<TOrgArea>(Name, Text, false);
        for (const char *s : Subs)
            area->AddSubArea(new TSubArea(QString::fromLatin1(s), area.get(), QString::fromLatin1(s), false));
        // Sub-areas and area are marked saved, so the fixture's own objects do not count as
        // pending changes.
        area->SubAreas().SetAllSaved();
        area->SetSaved();
        return area;
    }
    void Exec(const char *Sql) { Server.Host().Exec(QString::fromUtf8(Sql)); }
    // Returns a single column, one entry per row. Queries that check two fields therefore join
    // them in SQL: skill neng at level 4 comes back as "neng4".
    QStringList Rows(const QString &Sql) { return Server.Column(Sql); }
    int Calls(const char *Name) { return Server.Host().CallCount(QString::fromLatin1(Name)); }
    TSubArea *Team(TOrgArea &Area, const char *Name) { return Area.FindSubArea(QString::fromLatin1(Name)); }
    // reset() would delete a list still held here without going through FreeAll, so a test that
    // loads a second time frees the first list itself.
    void Load(TOrgArea &Area) { List.reset(TAgentList::Create(&Area, 1)); }
    // Null both when no list is loaded and when the key is unknown, so callers assert the result
    // before using it.
    TAgent *Agent(const char *Name) { return List ? List->FindAgent(QString::fromLatin1(Name)) : nullptr; }
    // The keys are sorted, so comparisons do not depend on the order in which the list holds its
    // objects.
    static QStringList Keys(const TRQObjectList &L)
    {
        QStringList keys;
        for (TRQObject *o : L)
            keys << o->DBName();
        keys.sort();
        return keys;
    }

    // A new agent of North with two access areas (North whole, South through its team), a group and a
    // skill, one sub-area and two aliases.
    std::unique_ptr<TAgent> NewAgent()
    {
        auto a = std::make_unique<TAgent>(QStringLiteral("newbie"), QStringLiteral("Nea"),
                                          QStringLiteral("Wik"), North.get(), true);
        a->SetRoleName(QStringLiteral("Supervisor"));
        a->SetMobilePincode(QStringLiteral("97531"));
        // Two kinds of grant: the whole of North without naming a sub-area, and a single team of
        // South. They end up as the rows "nor/" and "sou/south_team".
        a->SetOrgAccess(North.get(), true);
        a->SetSubAccess(Team(*South, "south_team"), true);
        a->SkillComb().AddGroup(QStringLiteral("nsales"), QStringLiteral("North sales"));
        a->SkillComb().AddSkill(QStringLiteral("neng"), QStringLiteral("English"), 4);
        a->AddSubArea(Team(*North, "north_team2"), false);
        a->ExtIds().SetID(QStringLiteral("Lync"), QStringLiteral("nea@uc"));
        a->ExtIds().SetID(QStringLiteral("ad"), QStringLiteral("QUOR\\nea"));
        return a;
    }

    // The order of these members matters, since they are destroyed from last to first: the areas
    // go before the session, Scope ends before the Session it refers to, and the server goes last.
    TModelServer Server;
    TAgentServerSession Session;
    TSessionScope Scope{Session};
    std::unique_ptr<TOrgArea> North;
    std::unique_ptr<TOrgArea> South;
    std::unique_ptr<TAgentList> List;
};

TEST_F(AgentServer, NewAgentWithEverythingIsAddedInOneSave)
{
    // Capturing starts before the save, so the request of the add itself is in the text examined
    // below.
    TLogCapture log;
    std::unique_ptr<TAgent> a = NewAgent();
    a->SaveToDB();
    EXPECT_TRUE(a->IsSaved());
    EXPECT_TRUE(a->AddMessages().isEmpty()) << a->AddMessages().toStdString();
    // The id given by the server must have been taken over into the object, not just stored in the
    // table.
    EXPECT_EQ(QString::number(a->AgentId()),
              Rows("SELECT agent_id FROM agent WHERE agent_name = 'newbie'").value(0));
    EXPECT_EQ(Rows("SELECT encrypted_password FROM agent WHERE agent_name = 'newbie'"), QStringList{"rsa:"})
        << "the encrypted empty password";
    EXPECT_EQ(Rows("SELECT r.gui_description FROM agent_role a JOIN role r ON r.role_id = a.role_id WHERE "
                   "a.agent_name = 'newbie'"),
              QStringList{"Supervisor"});
    // A grant for the whole area is stored with an empty sub-area name, hence "nor/" with nothing
    // after the slash.
    EXPECT_EQ(
        Rows("SELECT orgarea_name || '/' || subarea_name FROM appsrv_user_area WHERE agent_name = 'newbie' "
             "ORDER BY orgarea_name"),
        QStringList({"nor/", "sou/south_team"}));
    EXPECT_EQ(Rows("SELECT group_name FROM grp_agent_group WHERE agent_name = 'newbie'"),
              QStringList{"nsales"});
    EXPECT_EQ(Rows("SELECT skill_name || skill_level FROM grp_agent_skill WHERE agent_name = 'newbie'"),
              QStringList{"neng4"});
    EXPECT_EQ(
        Rows("SELECT subarea_name FROM subarea_object WHERE object_class_name = 'agent' AND object_name = "
             "'newbie'"),
        QStringList{"north_team2"});
    // "Lync" comes before "ad" because the sort goes by character code, where capitals precede
    // small letters.
    EXPECT_EQ(
        Rows("SELECT cas_type || '=' || cas_user_id FROM agent_cas_user_id WHERE agent_name = 'newbie' ORDER "
             "BY cas_type"),
        QStringList({"Lync=nea@uc", "ad=QUOR\\nea"}));
    ASSERT_EQ(Session.Logged.size(), 1) << "one log entry for the add";
    EXPECT_EQ(Session.Logged[0].Operation, "new");
    EXPECT_EQ(Session.Logged[0].ClassName, "agent");
    // After the save the loaded set matches the current one, so the membership is no longer seen
    // as a difference.
    EXPECT_EQ(a->LoadedSubAreas().Count(), 1);
    EXPECT_TRUE(a->SkillComb().IsSaved());
    ASSERT_EQ(a->AccessAreas().Count(), 2);
    EXPECT_TRUE(a->AccessAreas().IsSaved());
    // The request log masks the pincode and the password.
    const QString text = log.Text();
    // Shows that the call was really captured. Without it the two checks for absent text would
    // also pass on an empty log.
    EXPECT_TRUE(text.contains("AgentAdd2"));
    EXPECT_FALSE(text.contains("97531"));
    EXPECT_FALSE(text.contains("\"rsa:\""));

    // The agent exists now, so this save goes out as a change instead of an add. The log is read
    // again afterwards because the text above is a copy taken earlier.
    a->SetMobilePincode(QStringLiteral("86420"));
    a->SaveToDB();
    EXPECT_FALSE(log.Text().contains("86420")) << "AgentChange2 masks it too";
    EXPECT_EQ(Rows("SELECT mobile_pincode FROM agent_setting WHERE agent_name = 'newbie'"),
              QStringList{"86420"});
}

TEST_F(AgentServer, ARefusedAliasIsSentAgainWithoutASecondAdd)
{
    std::unique_ptr<TAgent> a = NewAgent();
    // The fault answers one call with code 1 and is then used up. It falls on "ad", although
    // NewAgent sets "Lync" first.
    TSpFault refuse;
    refuse.ResultCode = 1;
    refuse.Times = 1;
    Server.Host().InjectFault(QStringLiteral("AgentCasUserIdAdd2"), refuse);
    // The save raises although the agent itself was stored. The object must reflect that, or the
    // next save would add the agent again.
    EXPECT_THROW(a->SaveToDB(), ERQDatabaseException);
    EXPECT_FALSE(a->IsNew()) << "the agent is on the server";
    EXPECT_GT(a->AgentId(), 0);
    EXPECT_EQ(Calls("AgentAdd2"), 1);
    // Two calls, one for each alias: the refusal of one does not keep the other from being sent.
    EXPECT_EQ(Calls("AgentCasUserIdAdd2"), 2);
    EXPECT_TRUE(a->ExtIds().Find(QStringLiteral("ad"))->IsNew()) << "the refused alias keeps its state";
    EXPECT_TRUE(a->ExtIds().Find(QStringLiteral("Lync"))->IsSaved()) << "the accepted one is settled";
    // No log entry yet, since the save as a whole did not succeed. It follows with the retry.
    EXPECT_TRUE(Session.Logged.isEmpty());

    a->SaveToDB();
    EXPECT_TRUE(a->IsSaved());
    EXPECT_EQ(Calls("AgentAdd2"), 1) << "no second add";
    // The count runs on from the first save: two calls then, one more now.
    EXPECT_EQ(Calls("AgentCasUserIdAdd2"), 3) << "only the refused alias again";
    EXPECT_EQ(Rows("SELECT cas_type FROM agent_cas_user_id WHERE agent_name = 'newbie' ORDER BY cas_type"),
              QStringList({"Lync", "ad"}));
    ASSERT_EQ(Session.Logged.size(), 1);
    // Still logged as "new", although the object had stopped being new before this retry.
    EXPECT_EQ(Session.Logged[0].Operation, "new");
}

TEST_F(AgentServer, AccessSaves)
{
    Load(*North);
    TAgent *bo = Agent("agent1");
    ASSERT_NE(bo, nullptr);
    // Already granted on the server: the whole-area grant is refused with 3.
    Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES ('agent1', "
         "'sou', "
         "'South')");
    bo->SetOrgAccess(South.get(), true);
    // SaveAccess returns its failures as text instead of raising. One failure gives one line
    // without a line break, and an empty text means that all went through.
    const QString lines = bo->SaveAccess();
    EXPECT_EQ(lines.count('\n'), 0);
    EXPECT_TRUE(lines.startsWith("Access to South")) << lines.toStdString();
    // The refused grant is taken back locally, so the object does not show an access that this
    // save failed to give.
    EXPECT_FALSE(bo->GetOrgAccess(South.get()));
    EXPECT_TRUE(bo->AccessAreas().IsEmpty()) << "an entry without flag and sub-areas leaves";
    EXPECT_EQ(Session.Logged.size(), 1);
    // The refusal does not roll back: the transaction is still committed.
    EXPECT_EQ(Session.Transactions, QStringList({"begin", "commit"}));

    // A sub-area granted, then revoked.
    bo->SetSubAccess(Team(*North, "north_team1"), true);
    EXPECT_TRUE(bo->SaveAccess().isEmpty());
    EXPECT_EQ(
        Rows(
            "SELECT subarea_name FROM appsrv_user_area WHERE agent_name = 'agent1' AND orgarea_name = 'nor'"),
        QStringList{"north_team1"});
    bo->SetSubAccess(Team(*North, "north_team1"), false);
    EXPECT_TRUE(bo->SaveAccess().isEmpty());
    EXPECT_TRUE(Rows("SELECT 1 FROM appsrv_user_area WHERE agent_name = 'agent1' AND orgarea_name = 'nor'")
                    .isEmpty());
    // The revoked team was the only thing granted in North, so the whole entry for the area goes
    // with it.
    EXPECT_TRUE(bo->AccessAreas().FindArea(QStringLiteral("nor")) == nullptr);
}

TEST_F(AgentServer, SubAreaMembershipSavedThenLoadedAlike)
{
    Load(*North);
    TAgent *bo = Agent("agent1");
    ASSERT_NE(bo, nullptr);
    EXPECT_EQ(Keys(bo->SubAreas()), QStringList{"north_team1"});
    // One sub-area dropped and one added before a single save, which must send both and log them
    // as one "modify".
    bo->RemoveSubArea(Team(*North, "north_team1"));
    bo->AddSubArea(Team(*North, "north_team2"), false);
    EXPECT_TRUE(bo->SaveSubAreas().isEmpty());
    EXPECT_EQ(Keys(bo->SubAreas()), QStringList{"north_team2"});
    EXPECT_EQ(Keys(bo->LoadedSubAreas()), QStringList{"north_team2"});
    ASSERT_EQ(Session.Logged.size(), 1);
    EXPECT_EQ(Session.Logged[0].Operation, "modify");
    // The link is kept on both sides: the sub-area left behind must no longer list the agent
    // either.
    EXPECT_FALSE(Team(*North, "north_team1")->Objects(otAgent).Contains(bo));

    TRQObjectList::FreeAll(List.release());
    // Fresh area objects, so nothing remembered from the first round can make the reload look
    // right; the membership has to come from the server.
    auto north = MakeArea(QStringLiteral("nor"), QStringLiteral("North"), {"north_team1", "north_team2"});
    Load(*north);
    TAgent *again = Agent("agent1");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Keys(again->SubAreas()), QStringList{"north_team2"});
    EXPECT_EQ(Keys(again->LoadedSubAreas()), Keys(again->SubAreas()));
    // Loaded and current sets agree, so there is nothing left to report or send.
    EXPECT_TRUE(again->SaveSubAreas().isEmpty());
    // Freed here and not in TearDown, because the agents refer to the local area, which is gone
    // once the test body ends.
    TRQObjectList::FreeAll(List.release());
}

TEST_F(AgentServer, CombinationRightAfterLoadingSendsNothing)
{
    Load(*North);
    TAgent *bo = Agent("agent1");
    ASSERT_NE(bo, nullptr);
    EXPECT_EQ(Keys(bo->SkillComb().Groups()), QStringList({"nsales", "nservice"}));
    EXPECT_EQ(bo->SkillComb().LevelOf(bo->SkillComb().FindSkill(QStringLiteral("nfin"))), 7);
    // Forgets the calls recorded so far, so the check below sees just those made by SaveSkillComb.
    Session.AppServerCalls.clear();
    EXPECT_TRUE(bo->SaveSkillComb().isEmpty());
    EXPECT_TRUE(Session.AppServerCalls.isEmpty());
    EXPECT_TRUE(Session.Logged.isEmpty());

    // The counterpart to the silent save above: one real change must reach the table and give
    // exactly one log entry.
    bo->SkillComb().RemoveGroup(bo->SkillComb().FindGroup(QStringLiteral("nservice")));
    EXPECT_TRUE(bo->SaveSkillComb().isEmpty());
    EXPECT_EQ(Rows("SELECT group_name FROM grp_agent_group WHERE agent_name = 'agent1'"),
              QStringList{"nsales"});
    EXPECT_EQ(Session.Logged.size(), 1);
}

TEST_F(AgentServer, ListReadersAgainstTheServer)
{
    Exec("INSERT INTO agent (agent_name, first_name, last_name) VALUES ('cleo', 'Cleo', 'Dahl')");
    Exec("INSERT INTO agent_detail (agent_name, orgarea_name) VALUES ('cleo', 'nor')");
    // The primary sub-area is north_team2, while the membership row below names north_night. The
    // two readers treat this mismatch differently, as checked further down.
    Exec(
        "INSERT INTO agent_setting (agent_name, primary_subarea_name, last_login_time, wrapup_factor) VALUES "
        "('cleo', 'north_team2', '20261201 10:20:30', 90)");
    Exec("INSERT INTO agent_role (agent_name, role_id) VALUES ('cleo', 3)");
    // Inserted on the server after the local North was built, so the area object does not know
    // this sub-area.
    Exec("INSERT INTO subarea (subarea_name, orgarea_name, gui_description) VALUES ('north_night', 'nor', "
         "'North "
         "night')");
    Exec("INSERT INTO subarea_object (subarea_name, object_class_name, object_name) VALUES ('north_night', "
         "'agent', "
         "'cleo')");
    // Three rows for two areas: the empty sub-area name grants the whole of North, and the two
    // rows for South must merge into one entry with two sub-areas.
    Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
         "subarea_gui_description) VALUES ('cleo', 'nor', 'North', '', ''), ('cleo', 'sou', 'South', "
         "'south_team', "
         "'South team'), ('cleo', 'sou', 'South', 'south_b', 'South b')");
    Exec("INSERT INTO agent_cas_user_id (agent_name, cas_type, cas_user_id) VALUES ('cleo', 'Lync', ''), "
         "('cleo', "
         "'ad', 'QUOR\\cleo')");
    Load(*North);
    TAgent *cleo = Agent("cleo");
    ASSERT_NE(cleo, nullptr);
    EXPECT_TRUE(cleo->IsSaved());
    EXPECT_EQ(cleo->RoleName(), "Agent") << "a role the user lacks keeps its text";
    EXPECT_EQ(cleo->GetRole(), nullptr);
    EXPECT_EQ(cleo->WrapupFactor(), 90);
    EXPECT_GT(cleo->LastLoginTime(), 0);
    // The rows above give a login time and nothing for an attempt, and the attempt then equals the
    // login.
    EXPECT_EQ(cleo->LastLoginAttempt(), cleo->LastLoginTime());
    ASSERT_EQ(cleo->AccessAreas().Count(), 2);
    const TOrgArea *nor = cleo->AccessAreas().FindArea(QStringLiteral("nor"));
    const TOrgArea *sou = cleo->AccessAreas().FindArea(QStringLiteral("sou"));
    ASSERT_TRUE(nor && sou);
    EXPECT_TRUE(nor->AllSubAreas());
    EXPECT_FALSE(sou->AllSubAreas());
    // south_b is listed although the fixture's South has no such sub-area: the access entry takes
    // its sub-areas from the rows.
    EXPECT_EQ(Keys(sou->SubAreas()), QStringList({"south_b", "south_team"}));
    EXPECT_TRUE(sou->SubAreas().IsSaved());
    // A sub-area the area lacks among its members: an extra one.
    ASSERT_EQ(Keys(cleo->SubAreas()), QStringList{"north_night"});
    EXPECT_TRUE(static_cast<TSubArea *>(cleo->SubAreas().GetRQObject(0))->NotMember());
    EXPECT_EQ(cleo->PrimarySubArea(), nullptr) << "the primary sub-area is not one of the agent's";
    EXPECT_TRUE(cleo->PendingPrimarySubArea().isEmpty());
    EXPECT_EQ(cleo->ExtIds().Count(), 1) << "the empty alias is ignored";
    EXPECT_EQ(cleo->ExtIds().GetID(QStringLiteral("ad")), "QUOR\\cleo");
    TAgent *bo = Agent("agent1");
    ASSERT_NE(bo, nullptr);
    EXPECT_EQ(bo->EmailAccount(), "bo@quor.test");

    // This list lives on the stack, so its agents are released with FreeObjects at the end, not
    // with FreeAll, which takes over a list from the heap.
    TAgentList routing;
    LoadAgentsForRouting(routing, North.get(), 0);
    auto *light = dynamic_cast<TAgent *>(routing.GetByDBName(QStringLiteral("cleo")));
    ASSERT_NE(light, nullptr);
    // The routing reader looks the primary sub-area up among the area's members, not the agent's.
    // The same north_team2 that gave null for the fully loaded agent is therefore found here.
    EXPECT_EQ(light->PrimarySubArea(), Team(*North, "north_team2")) << "the area's member";
    EXPECT_TRUE(light->AccessAreas().IsEmpty());
    EXPECT_TRUE(light->SubAreas().IsEmpty());
    EXPECT_EQ(Calls("AgentGet"), 2);
    routing.FreeObjects();
}

TEST_F(AgentServer, BulkChange)
{
    Exec("INSERT INTO agent (agent_name, first_name, last_name) VALUES ('cleo', 'Cleo', 'Dahl')");
    Exec("INSERT INTO agent_detail (agent_name, orgarea_name) VALUES ('cleo', 'nor')");
    Load(*North);
    TAgent *bo = Agent("agent1");
    TAgent *cleo = Agent("cleo");
    ASSERT_TRUE(bo && cleo);

    // Every flag off: still one call, nothing changes.
    TAgent::BulkChange(*bo, {cleo}, TAgentBulkParts{});
    EXPECT_EQ(Calls("AgentBulkChange"), 1);
    // COALESCE turns a null into "none", so "nonenone" shows that both lists were stored as null
    // and not as empty texts, which would have given an empty result.
    EXPECT_EQ(
        Rows("SELECT COALESCE(skill_list, 'none') || COALESCE(group_list, 'none') FROM agent_bulk_change"),
        QStringList{"nonenone"});
    EXPECT_TRUE(cleo->SkillComb().Skills().IsEmpty());
    EXPECT_TRUE(cleo->IsSaved());

    // The template's deleted skill is not applied.
    bo->SkillComb().RemoveSkill(bo->SkillComb().FindSkill(QStringLiteral("nfin")));
    bo->SetPrimaryDomain(QStringLiteral("nin_sales"));
    TAgentBulkParts parts;
    parts.SetSkill = true;
    parts.SetGroup = true;
    parts.SetPrimaryDomain = true;
    TAgent::BulkChange(*bo, {cleo}, parts);
    // The call with every flag off left a row as well, so the newest one is picked. An entry is
    // the skill key and its level joined by a tilde: neng at level 3 gives "neng~3".
    EXPECT_EQ(Rows("SELECT skill_list FROM agent_bulk_change ORDER BY seq DESC LIMIT 1"),
              QStringList{"neng~3"});
    EXPECT_EQ(Rows("SELECT skill_name || skill_level FROM grp_agent_skill WHERE agent_name = 'cleo'"),
              QStringList{"neng3"});
    EXPECT_EQ(Rows("SELECT group_name FROM grp_agent_group WHERE agent_name = 'cleo' ORDER BY group_name"),
              QStringList({"nsales", "nservice"}));
    EXPECT_EQ(Rows("SELECT primary_domain_call_inc FROM agent_setting WHERE agent_name = 'cleo'"),
              QStringList{"nin_sales"});
    EXPECT_EQ(Keys(cleo->SkillComb().Skills()), QStringList{"neng"});
    EXPECT_TRUE(cleo->SkillComb().IsSaved()) << "the local copy is what the server holds";
    EXPECT_EQ(cleo->PrimaryDomain(), "nin_sales");
    EXPECT_TRUE(cleo->IsSaved());
    // Cleared so that the bulk change's own traffic does not count. The save that follows must
    // find nothing pending, because the bulk change has already settled the local combination.
    Session.AppServerCalls.clear();
    EXPECT_TRUE(cleo->SaveSkillComb().isEmpty());
    EXPECT_TRUE(Session.AppServerCalls.isEmpty());
}

TEST_F(AgentServer, ChangeAndDelete)
{
    Load(*North);
    TAgent *bo = Agent("agent1");
    ASSERT_NE(bo, nullptr);
    bo->SetAccountLocked(true);
    bo->SetRoleName(QStringLiteral("Supervisor"));
    bo->ExtIds().SetID(QStringLiteral("Lync"), QStringLiteral("bo@uc"));
    bo->SaveToDB();
    EXPECT_TRUE(bo->IsSaved());
    // The save settles the lock change, so a later save does not send it again.
    EXPECT_FALSE(bo->LockChanged());
    EXPECT_EQ(Rows("SELECT is_account_locked FROM agent_setting WHERE agent_name = 'agent1'"),
              QStringList{"1"});
    EXPECT_EQ(Rows("SELECT cas_user_id FROM agent_cas_user_id WHERE agent_name = 'agent1'"),
              QStringList{"bo@uc"});
    // An unrelated change, so that the second save has something to send while the lock itself is
    // unchanged.
    bo->SetDidTag(QStringLiteral("t"));
    bo->SaveToDB();
    EXPECT_EQ(Rows("SELECT is_account_locked FROM agent_setting WHERE agent_name = 'agent1'"),
              QStringList{"1"})
        << "no lock change sent: the lock stays";

    // SetDeleted just marks the agent; the row disappears with the save after it.
    bo->SetDeleted();
    bo->SaveToDB();
    EXPECT_TRUE(Rows("SELECT 1 FROM agent WHERE agent_name = 'agent1'").isEmpty());
    // The earlier saves were logged too, so the deletion is looked for in the last entry.
    EXPECT_EQ(Session.Logged.last().Operation, "delete");
}

TEST_F(AgentServer, FromSkillCombAndDomain)
{
    // The match row names one combination, service and direction. The lists below find agent1 only
    // when all of these agree.
    Exec("INSERT INTO agent_skill_comb_match (orgarea_name, skill_comb, media, direction, distribution, "
         "agent_name) VALUES ('nor', '{neng}', 'call', 'incoming', 'push', 'agent1')");
    std::unique_ptr<TService> service(TService::CreateFromNames(
        QStringLiteral("call"), QStringLiteral("incoming"), QStringLiteral("push"), QString()));
    ASSERT_NE(service, nullptr);
    List.reset(TAgentList::CreateFromSkillComb(QStringLiteral("{neng}"), North.get(), *service));
    ASSERT_EQ(List->Count(), 1);
    EXPECT_EQ(List->GetRQObject(0)->GuiName(), "Bo Agent");
    // The entry is there with its name, but GetAgent gives null because it is not a full agent
    // object.
    EXPECT_EQ(List->GetAgent(0), nullptr) << "light references";
    TRQObjectList::FreeAll(List.release());
    // The temporary service lives until the end of this statement, which covers the call that
    // reads it.
    List.reset(TAgentList::CreateFromSkillComb(
        QStringLiteral("{neng}"), North.get(),
        *std::unique_ptr<TService>(TService::CreateFromNames(
            QStringLiteral("call"), QStringLiteral("outgoing"), QStringLiteral("push"), QString()))));
    EXPECT_EQ(List->Count(), 0) << "another direction";
    TRQObjectList::FreeAll(List.release());

    // A queue: its combination's text, service and area.
    TDomain queue(QStringLiteral("nin_bench"), North.get(), QStringLiteral("Bench queue"));
    // The queue borrows the service. It is declared after it and so is destroyed first.
    queue.SetService(service.get());
    queue.SkillComb().AddSkill(QStringLiteral("nfin"), QStringLiteral("Finnish"), 2);
    // The queue's own combination text is bound as a parameter, so the row matches whatever
    // GetSkillCombText produces. The agent is admin here, which tells this result from the agent1
    // row above.
    Server.Host().Exec(
        QStringLiteral("INSERT INTO agent_skill_comb_match VALUES ('nor', :comb, 'call', 'incoming', "
                       "'push', 'admin')"),
        {{QStringLiteral("comb"), queue.GetSkillCombText()}});
    List.reset(TAgentList::CreateForDomain(queue));
    ASSERT_EQ(List->Count(), 1);
    EXPECT_EQ(List->GetRQObject(0)->DBName(), "admin");
}

} // namespace
