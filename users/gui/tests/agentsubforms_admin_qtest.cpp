// The dialogs of one aspect of a user account (access areas, queues, skills profile, sub areas and
// team), on accounts read from the test servers through Admin's own session: what each offers, the
// moves and locks, and what OK writes, tolerated failures listed and others rolled back.
#include "base/gui/messagedialogs.h"
#include "model/agent.h"
#include "model/agentlist.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/selectionlistframe.h"
#include "shell/kit/sellistframe.h"
#include "shell/kit/spinedit.h"
#include "users/gui/agentaccessfrm.h"
#include "users/gui/agentdomainsfrm.h"
#include "users/gui/agentskillcombfrm.h"
#include "users/gui/agentsubareafrm.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>

// Opens the dialogs for one aspect of an account on agent1 and checks what they offer, what they
// lock and what reaches the database. A test first writes the rights and memberships it needs with
// Exec, then calls StartOnBo, which starts Admin and reads North's accounts into FAgents, so that
// the account already reflects those rows. It prepares a form with the account, moves entries
// through the list frames, calls the form's Apply method where it has one, and reads the tables
// back. The accounts belong to FAgents and are freed in cleanup before the bed ends.
class TAgentSubFormsAdminTest : public QObject
{
    Q_OBJECT
    TAdminStartBed Bed;
    // Owns the accounts, including the one StartOnBo returns. It is emptied through release() and
    // FreeAll rather than by a plain reset.
    std::unique_ptr<TAgentList> FAgents;

    // Admin started and North's accounts read as the user-account editor reads them; agent1.
    TAgent *StartOnBo()
    {
        if (!Bed.Start())
            return nullptr;
        TOrgArea *north = ModelSession().FindArea(QStringLiteral("nor"));
        if (!north)
            return nullptr;
        FAgents.reset(TAgentList::Create(north, 1));
        // The account belongs to the list, so the pointer holds only until the list is freed. Null
        // comes back when the start or the area fails too, and the tests check it before use.
        return FAgents->FindAgent(QStringLiteral("agent1"));
    }
    // Changes the tables directly, behind Admin's back. Accounts already read do not follow, so
    // rows go in before StartOnBo, or the list is read anew afterwards.
    void Exec(const char *Sql) { Bed.Servers->Host().Exec(QString::fromLatin1(Sql)); }
    // Keeps the order of the list, so comparisons of names also fix the order in which a dialog
    // shows them.
    static QStringList Names(const TRQObjectList &List)
    {
        QStringList names;
        for (TRQObject *o : List)
            names << o->GuiName();
        return names;
    }
    // Sorted, unlike Names, for comparisons where only the content counts.
    static QStringList Keys(const TRQObjectList &List)
    {
        QStringList keys;
        for (TRQObject *o : List)
            keys << o->DBName();
        keys.sort();
        return keys;
    }
    // Highlights the entries of those texts in the box.
    static void Highlight(QListWidget *Box, const QStringList &Texts)
    {
        // Drops what an earlier step highlighted, so the next click moves just the entries asked
        // for.
        Box->clearSelection();
        for (int i = 0; i < Box->count(); ++i)
            Box->item(i)->setSelected(std::any_of(Texts.begin(), Texts.end(), [&](const QString &t) {
                // An entry matches by its whole text or by the text followed by a space, because a
                // row may show more after the name. Thus "North" would also highlight "North team
                // 1" in a box of sub areas, and full names are needed there.
                return Box->item(i)->text() == t || Box->item(i)->text().startsWith(t + QLatin1Char(' '));
            }));
    }
    // A whole area reads "nor:" with nothing after the colon, a single sub area "nor:north_team1".
    QStringList AgentAccess()
    {
        return Bed.Column("SELECT orgarea_name || ':' || subarea_name FROM appsrv_user_area WHERE agent_name = "
                          "'agent1' ORDER BY 1");
    }
    QStringList AgentSubAreas()
    {
        return Bed.Column("SELECT subarea_name FROM subarea_object WHERE object_class_name = 'agent' AND "
                          "object_name = 'agent1' ORDER BY 1");
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(Bed.Begin());
        // Both rows are in place before a test starts Admin.
        Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
             "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'agent', 'Users')");
        // Works whether or not agent1 already has a row in the table.
        Exec("INSERT OR REPLACE INTO agent_detail (agent_name, orgarea_name, email_account) VALUES ('agent1', 'nor', "
             "'bo@quor.test')");
    }
    void cleanup()
    {
        // release() gives up ownership first, so the unique_ptr does not delete the list again.
        TRQObjectList::FreeAll(FAgents.release());
        Bed.End();
    }

    // Granting a whole area takes its sub areas out of the lists; revoking brings them back with the
    // user's access preselected; OK writes the whole area.
    void accessWholeAreaCarriesItsSubAreas()
    {
        // Without a sub area a row grants the whole area: the administrator holds North and South
        // entirely.
        Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES ('admin', 'nor', "
             "'North'), ('admin', 'sou', 'South')");
        // The user holds just one sub area of North, the one that must come back preselected after
        // a revoke.
        Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
             "subarea_gui_description) VALUES ('agent1', 'nor', 'North', 'north_team1', 'North team 1')");
        TAgent *bo = StartOnBo();
        QVERIFY(bo);
        TAgentAccessFrm form;
        form.PrepareAccess(bo);
        QCOMPARE(form.windowTitle(), QStringLiteral("Access areas"));
        QCOMPARE(form.edtAgentName->text(), QStringLiteral("agent1"));
        QCOMPARE(Names(form.AvailableOrg()), QStringList({"North", "South"}));
        QVERIFY(form.SelectedOrg().IsEmpty());
        QCOMPARE(Names(form.SelectedSub()), QStringList{"North team 1"});
        // North team 1 is missing because it is already on the selected side.
        QCOMPARE(Names(form.AvailableSub()), QStringList({"North team 2", "South team"}));

        Highlight(form.slfOrg->lbAvailable, {QStringLiteral("North")});
        form.slfOrg->btnSelect->click();
        QCOMPARE(Names(form.SelectedOrg()), QStringList{"North"});
        QVERIFY(form.SelectedSub().IsEmpty());
        // Choosing North removes both of its teams, the selected one and the available one; only
        // South's is left.
        QCOMPARE(Names(form.AvailableSub()), QStringList{"South team"});

        Highlight(form.slfOrg->lbSelected, {QStringLiteral("North")});
        form.slfOrg->btnDeselect->click();
        // The team returns to the selected side without being clicked, since the user held it when
        // the form was prepared.
        QCOMPARE(Names(form.SelectedSub()), QStringList{"North team 1"});
        QCOMPARE(Names(form.AvailableSub()).size(), 2);

        // North is chosen once more, so that OK has a whole area to write.
        Highlight(form.slfOrg->lbAvailable, {QStringLiteral("North")});
        form.slfOrg->btnSelect->click();
        QVERIFY(form.ApplyAccess());
        // contains compares whole entries, so a remaining "nor:north_team1" would not satisfy it.
        QVERIFY2(AgentAccess().contains(QStringLiteral("nor:")), qPrintable(AgentAccess().join(' ')));
        QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
    }

    // An area the administrator holds only partly is never offered whole.
    void accessPartlyHeldAreaOnlyBySubAreas()
    {
        // Grants the teams of North one by one and not North itself, so each can be offered but
        // the area cannot.
        Bed.GrantNorthTeams();
        TAgent *bo = StartOnBo();
        QVERIFY(bo);
        TAgentAccessFrm form;
        form.PrepareAccess(bo);
        QVERIFY(!Names(form.AvailableOrg()).contains(QStringLiteral("North")));
        QCOMPARE(Names(form.AvailableSub()), QStringList({"North team 1", "North team 2"}));
    }

    // The queues the user serves, by name.
    void domainsListed()
    {
        Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES ('admin', 'nor', "
             "'North')");
        TAgent *bo = StartOnBo();
        QVERIFY(bo);
        TAgentDomainsFrm form;
        form.ShowDomains(bo);
        QCOMPARE(form.windowTitle(), QStringLiteral("Serves"));
        // The form is never shown, so isVisible() would be false for any button. isHidden() tells
        // whether this one was hidden on purpose.
        QVERIFY(form.btnCancel->isHidden());
        QCOMPARE(form.lbDomains->count(), 2);
        QCOMPARE(form.edtSurName->text(), bo->LastName());
    }

    // A group in no sub area is always offered, one of another sub area only to its members; OK writes
    // the chosen groups and a new skill with its level.
    void skillsOfferedBySubArea()
    {
        Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES ('admin', 'nor', "
             "'North')");
        // nfree stays in no sub area, while nextra is put into north_team2 below, where agent1 is
        // not a member yet.
        Exec("INSERT INTO grp_group (group_name, orgarea_name, gui_description) VALUES ('nfree', 'nor', 'North free'), "
             "('nextra', 'nor', 'North extra')");
        Exec("INSERT INTO grp_skill (skill_name, orgarea_name, gui_description) VALUES ('nswe', 'nor', 'Swedish')");
        Exec("INSERT INTO subarea_object (subarea_name, object_class_name, object_name) VALUES ('north_team2', "
             "'group', 'nextra')");
        TAgent *bo = StartOnBo();
        QVERIFY(bo);
        TAgentSkillCombFrm form;
        form.PrepareSkillComb(bo, TAgentSkillCombFrm::tabGroups);
        // North extra is held back here, and its absence is half of the rule under test; the other
        // half follows the new membership at the end.
        QCOMPARE(Names(form.AvailableGroups()), QStringList{"North free"});
        QCOMPARE(Keys(form.SelectedGroups()), QStringList({"nsales", "nservice"}));
        // Groups have no level, so the level field is hidden until the skills tab is chosen.
        QVERIFY(form.SelectionList->sedtValue->isHidden());

        Highlight(form.SelectionList->lbSelected, {QStringLiteral("North service")});
        form.SelectionList->btnDeselect->click();
        Highlight(form.SelectionList->lbAvailable, {QStringLiteral("North free")});
        form.SelectionList->btnSelect->click();
        // One SelectionList serves both tabs, so its boxes now hold skills. The group moves made
        // before have to outlast the switch, as a single ApplySkillComb writes both.
        form.tcTabs->setCurrentIndex(TAgentSkillCombFrm::tabSkills);
        QVERIFY(!form.SelectionList->sedtValue->isHidden());
        QCOMPARE(Names(form.AvailableSkills()), QStringList{"Swedish"});
        // Set before the skill is moved: it enters the selection with the level then in the field,
        // which gives nswe4.
        form.SelectionList->sedtValue->SetValue(4);
        Highlight(form.SelectionList->lbAvailable, {QStringLiteral("Swedish")});
        form.SelectionList->btnSelect->click();
        QVERIFY(form.ApplySkillComb());
        QCOMPARE(Bed.Column("SELECT group_name FROM grp_agent_group WHERE agent_name = 'agent1' ORDER BY 1"),
                 QStringList({"nfree", "nsales"}));
        // Name and level are joined into one text. The skills the user had, neng3 and nfin7, keep
        // their levels.
        QCOMPARE(Bed.Column("SELECT skill_name || skill_level FROM grp_agent_skill WHERE agent_name = 'agent1' "
                            "ORDER BY 1"),
                 QStringList({"neng3", "nfin7", "nswe4"}));

        // A member of the other sub area is offered its group.
        Exec("INSERT INTO subarea_object (subarea_name, object_class_name, object_name) VALUES ('north_team2', "
             "'agent', 'agent1')");
        // The list is read again because the account in memory does not know the new row. From
        // here bo points to a freed account, and the form is prepared with its successor.
        TRQObjectList::FreeAll(FAgents.release());
        FAgents.reset(TAgentList::Create(ModelSession().FindArea(QStringLiteral("nor")), 1));
        form.PrepareSkillComb(FAgents->FindAgent(QStringLiteral("agent1")), TAgentSkillCombFrm::tabGroups);
        // North service is offered because it was deselected and saved above, and North free is
        // gone from the list because it was chosen.
        QCOMPARE(Names(form.AvailableGroups()), QStringList({"North extra", "North service"}));
    }

    // A restricted administrator keeps one managed sub area and never removes a foreign one; a foreign
    // team stays but never becomes the team; the team's sub area removed clears the team on OK.
    void subAreasLocksAndTeam()
    {
        // The administrator gets teams 1 and 2 only. North team 3, added next, is therefore the
        // foreign one, and it is also made the user's team.
        Bed.GrantNorthTeams();
        Exec("INSERT INTO subarea (subarea_name, orgarea_name, gui_description) VALUES ('north_team3', 'nor', "
             "'North team 3')");
        Exec("INSERT INTO subarea_object (subarea_name, object_class_name, object_name) VALUES ('north_team3', "
             "'agent', 'agent1')");
        Exec("UPDATE agent_setting SET primary_subarea_name = 'north_team3' WHERE agent_name = 'agent1'");
        TAgent *bo = StartOnBo();
        QVERIFY(bo);
        TAgentSubAreaFrm form;
        form.PrepareSubAreas(bo);
        form.show();
        // The mouse and key events further down need a window that is laid out and active.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(!form.WholeArea());
        QCOMPARE(Keys(form.Locked()), QStringList{"north_team3"});
        QVERIFY(form.Team());
        QCOMPARE(form.Team()->DBName(), QStringLiteral("north_team3"));
        TSubArea *team1 = nullptr, *team3 = form.Team();
        // The pointer is taken from the account's own list, so it can be compared directly with
        // what Team() and RowSubArea() return.
        for (TRQObject *o : bo->SubAreas())
            if (o->DBName() == QStringLiteral("north_team1"))
                team1 = static_cast<TSubArea *>(o);
        QVERIFY(team1);
        QVERIFY(form.IsForeign(team3));
        // The handler answers through this reference, so it is set to true before each call and a
        // false can only be the handler's.
        bool allowed = true;
        form.CanUnselectSubArea(nullptr, team3, allowed, 0);
        QVERIFY(!allowed);
        allowed = true;
        form.CanUnselectSubArea(nullptr, team1, allowed, 0);
        // The foreign team 3 does not count towards the one that must stay, so team 1 is the last
        // even with two rows selected.
        QVERIFY2(!allowed, "the last managed sub area stays");

        // The team image of a row: a click makes North team 1 the team; a foreign one never becomes it.
        QListWidget *box = form.slfSubs->lbSelected;
        int row1 = -1, row3 = -1;
        // A row that is not team 1 is taken for team 3, which is right because exactly these two
        // sub areas are selected.
        for (int r = 0; r < box->count(); ++r)
            (form.RowSubArea(r) == team1 ? row1 : row3) = r;
        // A foreign team has no toggle.
        QCOMPARE(form.HintAt(form.TeamImageRect(row3).center()), QStringLiteral("This is the user's team"));
        QCOMPARE(form.HintAt(form.TeamImageRect(row1).center()), QStringLiteral("Click to make this the user's team."));
        // Sent to the viewport, since row rectangles in an item view are in viewport coordinates.
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, form.TeamImageRect(row1).center());
        QCOMPARE(form.Team(), team1);
        QCOMPARE(form.HintAt(form.TeamImageRect(row1).center()),
                 QStringLiteral("This is the user's team\r\nClick to toggle."));
        // Called directly, past the row image, to show that the refusal lies in ToggleTeam itself.
        form.ToggleTeam(team3);
        QCOMPARE(form.Team(), team1);
        // Space acts on the current row, so the row is set first. One press clears the team, the
        // next sets it again.
        box->setCurrentRow(row1);
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(!form.Team());
        QTest::keyClick(box, Qt::Key_Space);
        QCOMPARE(form.Team(), team1);

        // With North team 2 chosen North team 1 may go; the team goes with it.
        Highlight(form.slfSubs->lbAvailable, {QStringLiteral("North team 2")});
        form.slfSubs->SelectClick();
        // Team 2 is also managed by this administrator, so one managed sub area remains when team
        // 1 goes.
        allowed = true;
        form.CanUnselectSubArea(nullptr, team1, allowed, 0);
        QVERIFY(allowed);
        Highlight(box, {QStringLiteral("North team 1")});
        form.slfSubs->UnselectClick();
        QVERIFY(form.ApplySubAreas());
        QCOMPARE(AgentSubAreas(), QStringList({"north_team2", "north_team3"}));
        // The team was North team 1. Removing that sub area and applying clears it on the account
        // itself, while the foreign sub area stays stored.
        QVERIFY(!bo->PrimarySubArea());
        QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
    }

    // A tolerated code is listed and the rest is written; any other code rolls everything back.
    void subAreaSaveFailures_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("message");
        // Both rows run the same moves and fail at the same call; only the code differs. With 5
        // the removal of team 1 and the addition of team 2 stand, with 7 the user is left with
        // team 1 as before.
        QTest::newRow("tolerated") << 5 << QStringList{"north_team2"}
                                   << "The following operations could not be performed: ";
        QTest::newRow("refused") << 7 << QStringList{"north_team1"} << "The change could not be saved because: ";
    }
    void subAreaSaveFailures()
    {
        QFETCH(int, code);
        QFETCH(QStringList, stored);
        QFETCH(QString, message);
        // With the whole of North granted there is no foreign sub area, so no lock gets in the way
        // of the moves.
        Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES ('admin', 'nor', "
             "'North')");
        Exec("INSERT INTO subarea (subarea_name, orgarea_name, gui_description) VALUES ('north_team3', 'nor', "
             "'North team 3')");
        TAgent *bo = StartOnBo();
        QVERIFY(bo);
        TAgentSubAreaFrm form;
        form.PrepareSubAreas(bo);
        QVERIFY(form.WholeArea());
        // North team 1 out, North team 2 and 3 in; the connect of North team 3 fails.
        Highlight(form.slfSubs->lbAvailable, {QStringLiteral("North team 2"), QStringLiteral("North team 3")});
        form.slfSubs->SelectClick();
        Highlight(form.slfSubs->lbSelected, {QStringLiteral("North team 1")});
        form.slfSubs->UnselectClick();
        TSpFault fault;
        fault.ResultCode = code;
        // The first connect, for North team 2, passes and the second one gets the code, so
        // something has already been done when the failure comes.
        fault.Skip = 1;
        Bed.Servers->Host().InjectFault(QStringLiteral("ASubAreaObjectConnect"), fault);
        // False in both cases: a tolerated failure still means that not everything was written.
        QVERIFY(!form.ApplySubAreas());
        Bed.Servers->Host().ClearFaults();
        QCOMPARE(AgentSubAreas(), stored);
        QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
        // Only the start is compared, as details follow it. value(0) gives an empty text instead
        // of reaching past the end of an empty list.
        QVERIFY2(MessageBoxHook::ShownTexts().value(0).startsWith(message),
                 qPrintable(MessageBoxHook::ShownTexts().value(0)));
    }
};

QTEST_MAIN(TAgentSubFormsAdminTest)
#include "agentsubforms_admin_qtest.moc"
