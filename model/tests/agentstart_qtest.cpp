// User accounts through Admin's own session, logged in through the main window against the test
// servers: the list of an area, a new account saved with its access, combination, sub-area and alias,
// a password change, and the demo's accounts arriving filled.
#include "base/exceptions.h"
#include "model/agent.h"
#include "model/agentlist.h"
#include "model/groupskill.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "shell/admin/tests/adminstart_helper.h"

#include <QTest>

#include <memory>

// Runs Admin's session against the test servers. Qt Test calls initTestCase once, then init and
// cleanup around each test slot, so each slot gets its own Begin and End. Inside a slot the order
// is fixed: put rows or demo data into the database first, then Start, then look up areas and
// lists, because the session exists only after Start and must find the data when it reads.
class TAgentStartTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

    // Usable only after FBed.Start(). The result may be null, so callers check it before use.
    TOrgArea *SessionArea(const QString &Name) { return ModelSession().FindArea(Name); }
    // Sorted, so that comparisons with an expected list do not depend on the order in which the
    // server delivered the rows.
    static QStringList Keys(const TRQObjectList &List)
    {
        QStringList keys;
        for (TRQObject *o : List)
            keys << o->DBName();
        keys.sort();
        return keys;
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // A failure in init makes Qt Test skip the slot, so no test body runs against servers that did
    // not come up.
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.End(); }

    // North's accounts as the administrator reaches them; a new account saved in one go; the password
    // of an existing one changed, the second time answered 5.
    void areaAccountsSavedThroughTheSession()
    {
        TSpHost &host = FBed.Servers->Host();
        // The administrator needs both areas: North for reading the list, South because the new
        // account is given access to it further down.
        host.Exec(
            "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES ('admin', "
            "'nor', 'North'), ('admin', 'sou', 'South')");
        host.Exec(
            "INSERT OR REPLACE INTO agent_detail (agent_name, orgarea_name, email_account) VALUES ('agent1', "
            "'nor', 'bo@quor.test')");
        // Lock and failed logins are set beforehand so that the password change below has
        // something to clear: locked to unlocked, 4 to 0.
        host.Exec("UPDATE agent_setting SET is_account_locked = 1, attempted_logins = 4 WHERE agent_name = "
                  "'agent1'");
        QVERIFY(FBed.Start());
        TOrgArea *north = SessionArea(QStringLiteral("nor"));
        TOrgArea *south = SessionArea(QStringLiteral("sou"));
        QVERIFY(north && south);

        std::unique_ptr<TAgentList> list(TAgentList::Create(north, 1));
        TAgent *bo = list->FindAgent(QStringLiteral("agent1"));
        QVERIFY(bo);
        QCOMPARE(bo->RoleName(), QStringLiteral("Agent"));
        QVERIFY2(bo->GetRole(), "a role the administrator may hand out");
        QCOMPARE(Keys(bo->SkillComb().Groups()), QStringList({"nsales", "nservice"}));
        QCOMPARE(Keys(bo->SubAreas()), QStringList{"north_team1"});
        QVERIFY(bo->AccountLocked());

        // The new account is not added to the list, so the unique pointer alone owns it. The last
        // argument makes it new, which is what turns the save into an add.
        auto fresh = std::make_unique<TAgent>(QStringLiteral("newbie"), QStringLiteral("Nea"),
                                              QStringLiteral("Wik"), north, true);
        fresh->SetRoleName(QStringLiteral("Supervisor"));
        fresh->SetOrgAccess(north, true);
        fresh->SetOrgAccess(south, true);
        fresh->SkillComb().AddSkill(QStringLiteral("neng"), QStringLiteral("English"), 3);
        fresh->AddSubArea(
            north->FindOrAddSubArea(QStringLiteral("north_team2"), QStringLiteral("North team 2")), false);
        fresh->ExtIds().SetID(QStringLiteral("Lync"), QStringLiteral("nea@uc"));
        // One call stores the account with its areas, skill, sub-area and alias. The queries that
        // follow read each table on its own, so a part left out of the save shows up by name.
        fresh->SaveToDB();
        QVERIFY(fresh->IsSaved());
        QVERIFY(fresh->AgentId() > 0);
        const QString password =
            FBed.Column("SELECT encrypted_password FROM agent WHERE agent_name = 'newbie'").value(0);
        QVERIFY2(!password.isEmpty(), "the empty password goes encrypted with the server's key");
        QCOMPARE(FBed.Column("SELECT orgarea_name FROM appsrv_user_area WHERE agent_name = 'newbie' ORDER BY "
                             "orgarea_name"),
                 QStringList({"nor", "sou"}));
        // Name and level are joined into one text, so "neng3" checks both at once, and the
        // one-element list also shows that there is no second row.
        QCOMPARE(
            FBed.Column("SELECT skill_name || skill_level FROM grp_agent_skill WHERE agent_name = 'newbie'"),
            QStringList{"neng3"});
        QCOMPARE(FBed.Column("SELECT subarea_name FROM subarea_object WHERE object_class_name = 'agent' AND "
                             "object_name = 'newbie'"),
                 QStringList{"north_team2"});
        QCOMPARE(FBed.Column("SELECT cas_user_id FROM agent_cas_user_id WHERE agent_name = 'newbie'"),
                 QStringList{"nea@uc"});
        // Exactly one entry, although the save wrote to several tables: the parts must not log
        // themselves separately when the account is new.
        QCOMPARE(FBed.Column(
                     "SELECT agent_name || ' ' || object_class_name || ' ' || operation FROM admin_log WHERE "
                     "object_name = 'newbie'"),
                 QStringList{"admin agent new"});

        // The third argument asks for a change at next login and ends up as force_pwd_change = 1.
        // The call also updates the object at hand, whose lock and login count are checked without
        // reading again.
        TAgent::ChangePasswordInDB(bo, QStringLiteral("N3w-secret"), true);
        QVERIFY(!bo->AccountLocked());
        QCOMPARE(bo->AttemptedLogins(), 0);
        QCOMPARE(FBed.Column("SELECT force_pwd_change FROM agent WHERE agent_name = 'agent1'"),
                 QStringList{"1"});
        QVERIFY(!FBed.Column("SELECT scrambled_password FROM agent WHERE agent_name = 'agent1'")
                     .value(0)
                     .isEmpty());

        // Answered 5: changed all the same.
        bo->SetAccountLocked(true);
        // Locked again and marked saved, so that the unlocking seen after the next call is the
        // work of that call.
        bo->SetSaved();
        TSpFault five;
        five.ResultCode = 5;
        // The fault is used up by one call; later password changes reach the server normally.
        five.Times = 1;
        host.InjectFault(QStringLiteral("AgentPasswordChange"), five);
        TAgent::ChangePasswordInDB(bo, QStringLiteral("An0ther-secret"), false);
        QVERIFY(!bo->AccountLocked());
        QVERIFY(bo->LastPwdChangeTime() > 0);

        // Code 4 is a real refusal, unlike 5 above: it must raise an exception and leave the
        // object as it was.
        TSpFault refused;
        refused.ResultCode = 4;
        refused.Times = 1;
        host.InjectFault(QStringLiteral("AgentPasswordChange"), refused);
        bo->SetAccountLocked(true);
        bo->SetSaved();
        try {
            TAgent::ChangePasswordInDB(bo, QStringLiteral("short"), false);
            // Reached only when the call returned without an exception.
            QFAIL("a refused password raised nothing");
        } catch (const ERQDatabaseException &e) {
            // The exception reports the procedure with one more leading A than the name under
            // which the fault was injected.
            QCOMPARE(e.SPName(), QStringLiteral("AAgentPasswordChange"));
            QCOMPARE(e.ErrorCode(), 4);
            QCOMPARE(e.Message(), QStringLiteral("The password does not meet the password rules."));
            // The error lists the call's parameters, and the password must not appear among them,
            // since such texts may be shown or logged.
            QVERIFY(!e.ParamText().contains("short"));
        }
        QVERIFY2(bo->AccountLocked(), "a failed change leaves the lock");
        QVERIFY(host.MalformedCalls().isEmpty());
        // The list is released to FreeAll, which frees it together with its accounts; if the
        // unique pointer kept it, it would be destroyed twice.
        TRQObjectList::FreeAll(list.release());
    }

    // The demo's accounts: settings, access areas, groups, skills, sub-areas and aliases.
    void demoAccountsArriveFilled()
    {
        QString error;
        // Loaded before Start, so that the session finds the demo's areas and accounts when it
        // reads. The server's own error text is shown if loading fails.
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        TOrgArea *north = SessionArea(QStringLiteral("nor"));
        QVERIFY(north);
        std::unique_ptr<TAgentList> list(TAgentList::Create(north, 1));
        TAgent *chen = list->FindAgent(QStringLiteral("chen"));
        QVERIFY(chen);
        QCOMPARE(chen->DidNumber(), QStringLiteral("4687500203"));
        QCOMPARE(Keys(chen->SkillComb().Skills()), QStringList({"neng", "nfin"}));
        QCOMPARE(Keys(chen->SubAreas()), QStringList{"north_team1"});
        QVERIFY(chen->PrimarySubArea());
        QCOMPARE(chen->AccessAreas().Count(), 1);
        // The connected data must arrive with the account: one access area and two aliases are
        // counted here without a further read.
        QCOMPARE(chen->ExtIds().Count(), 2);
        QVERIFY(chen->LastLoginTime() > 0);
        TRQObjectList::FreeAll(list.release());
        QVERIFY(FBed.Servers->Host().MalformedCalls().isEmpty());
    }
};

// The class with Q_OBJECT is declared in a source file, so its generated moc code has to be
// included here, after the class.
QTEST_MAIN(TAgentStartTest)
#include "agentstart_qtest.moc"
