// Copy profile inside Admin against the test servers, opened by the user-account window's button: the
// targets offered, the two kinds of incompatible targets and their exclusion, the boxes that cannot be
// copied, what an administrator with part of an area sends, a refused bulk change, and the users' rows
// on the server after the change.
#include "model/groupskill.h"
#include "users/gui/copyprofilefrm.h"

#include "agentwindow_helper.h"

#include "base/gui/messagedialogs.h"
#include "shell/kit/gridframe.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>

// Each test runs Admin against servers that init() fills with demo rows and a set of cp users. A
// test may change server rows first; then Bed.Start() brings Admin up, InWindow() opens the user
// window, ChooseFilterArea() picks North and InCopyDialog() opens the copy dialog on one source.
// The nested lambdas act on the dialog and carry what they saw out in local variables, which are
// compared once the windows are closed. The Sql() helpers then read the server's own rows, so that
// a change is checked both on screen and where it is stored.
class TCopyProfileAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TAgentFrm> Bed{QStringLiteral("actUserAccounts")};

    // A failing QVERIFY or QCOMPARE in the lambda returns from the lambda alone, so statements
    // after the InWindow() call can still run with the locals only partly filled.
    bool InWindow(const std::function<void(TAgentFrm &)> &Inside) { return Bed.InWindow(Inside); }
    // The dialog of the user Source, opened as the button does.
    static bool InCopyDialog(TAgentFrm &Form, const QString &Source, const std::function<void(TCopyProfileFrm &)> &Inside)
    {
        // The source's row must be current before the click: btnProfileClick() takes no argument,
        // so the selection is what tells it whose profile to copy.
        Form.RQGrid->SelectCell(Form.ColumnOf(AgentForm::diUsrName), GridRowOfKey(Form.RQGrid, Source));
        // The click is handed over as a lambda instead of being made here, so that RunInModal can
        // run Inside on the dialog which the click opens.
        return RunInModal<TCopyProfileFrm>([&Form] { Form.btnProfileClick(); }, Inside);
    }
    static QSet<QString> Marked(TCopyProfileFrm &Dlg)
    {
        // Only keys starting with "cp" are kept, so the demo users of North cannot disturb the
        // expected sets. A set also makes the order of the targets irrelevant.
        QSet<QString> keys;
        for (TAgent *a : Dlg.Incompatible())
            if (a->DBName().startsWith(QLatin1String("cp")))
                keys.insert(a->DBName());
        return keys;
    }
    // States are matched to FBoxes by position, so a list must not be longer than FBoxes. The
    // fourth state is the sub-area box and the fifth the team box, as the cases of
    // incompatibleTargetsAreMarked() use them.
    static void SetBoxes(TCopyProfileFrm &Dlg, std::initializer_list<bool> States)
    {
        int i = 0;
        for (bool on : States) {
            QCheckBox *box = Dlg.FBoxes[std::size_t(i++)];
            // A disabled box keeps its state, and a box already in the wanted state is not
            // touched. click() is used because, unlike setChecked(), it also emits clicked(), as a
            // user's click does.
            if (box->isEnabled() && box->isChecked() != on)
                box->click();
        }
    }
    QString Sql(const QString &Query) { return Bed.Value(Query); }
    QString Memberships(const QString &User)
    {
        // The inner query sorts before group_concat joins, so the result can be compared as one
        // string, such as "north_night,north_team1". The class filter is needed because
        // subarea_object holds the sub areas of groups too.
        return Sql(QStringLiteral("SELECT group_concat(subarea_name, ',') FROM (SELECT subarea_name FROM subarea_object "
                                  "WHERE object_class_name = 'agent' AND object_name = '%1' ORDER BY subarea_name)").arg(User));
    }
    QString Groups(const QString &User)
    {
        return Sql(QStringLiteral("SELECT group_concat(group_name, ',') FROM (SELECT group_name FROM grp_agent_group "
                                  "WHERE agent_name = '%1' ORDER BY group_name)").arg(User));
    }
    QString Skills(const QString &User)
    {
        // Name and level are joined without a separator: skill neng at level 5 becomes "neng5". A
        // wrong level therefore fails the comparison just as a missing skill does.
        return Sql(QStringLiteral("SELECT group_concat(s, ',') FROM (SELECT skill_name || skill_level AS s FROM grp_agent_skill "
                                  "WHERE agent_name = '%1' ORDER BY skill_name)").arg(User));
    }
    QString Role(const QString &User)
    {
        // Gives the role's display text instead of its id, so the result can be compared with the
        // same words the grid shows, such as "Agent" for role 3.
        return Sql(QStringLiteral("SELECT r.gui_description FROM agent_role a JOIN role r ON r.role_id = a.role_id WHERE a.agent_name = '%1'").arg(User));
    }
    QString Setting(const QString &Column, const QString &User)
    {
        // The column name becomes part of the SQL text, so Column has to be the exact name of a
        // column of agent_setting.
        return Sql(QStringLiteral("SELECT %1 FROM agent_setting WHERE agent_name = '%2'").arg(Column, User));
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        // An empty string means success. When this check fails, Qt Test does not run the test
        // function that init() was called for.
        const QString failure = BeginWithDemoData(Bed);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // North's users of these tests: a source in team 1 and the night shift (team 1), one target whose
        // team is team 2, one in team 1, one without sub areas, one in team 1 and the night shift with the
        // night shift as team, and a system administrator in team 1 nobody here may change.
        TSpHost &host = Bed.Servers->Host();
        // The agents come first because the inserts into agent_detail and agent_role below select
        // from this table by the prefix "cp". A new user for these tests needs that prefix too, or
        // it gets no area and no role and Marked() ignores it.
        host.Exec("INSERT INTO agent (agent_name, first_name, last_name) VALUES ('cpsrc', 'Copy', 'Source'), ('cpout', "
                  "'Copy', 'Outside'), ('cpin', 'Copy', 'Inside'), ('cplack', 'Copy', 'Lacking'), ('cpnight', 'Copy', "
                  "'Night'), ('cpsa', 'Copy', 'Admin')");
        host.Exec("INSERT INTO agent_detail (agent_name, orgarea_name) SELECT agent_name, 'nor' FROM agent WHERE agent_name LIKE 'cp%'");
        // The teams decide who is incompatible later: cpout has north_team2, which cpsrc is not
        // in, and cplack has none. The empty primary_domain_call_inc of cpout makes a copied
        // nin_sales visible.
        host.Exec("INSERT OR REPLACE INTO agent_setting (agent_name, primary_subarea_name, primary_domain_call_inc) VALUES "
                  "('cpsrc', 'north_team1', 'nin_sales'), ('cpout', 'north_team2', ''), ('cpin', 'north_team1', ''), "
                  "('cplack', '', ''), ('cpnight', 'north_night', ''), ('cpsa', '', '')");
        // cpsrc gets the role called Team leader, cpsa role 1 and the others role 3. Role 1 is
        // what keeps cpsa out of the targets offered.
        host.Exec("INSERT INTO agent_role (agent_name, role_id) SELECT agent_name, CASE agent_name WHEN 'cpsrc' THEN "
                  "(SELECT role_id FROM role WHERE gui_description = 'Team leader') WHEN 'cpsa' THEN 1 ELSE 3 END "
                  "FROM agent WHERE agent_name LIKE 'cp%'");
        // cplack gets no row here on purpose. cpnight is in north_team1 as well as in its own
        // team, which keeps it compatible when only the team north_team1 is copied.
        host.Exec("INSERT INTO subarea_object (subarea_name, object_class_name, object_name) VALUES ('north_team1', "
                  "'agent', 'cpsrc'), ('north_night', 'agent', 'cpsrc'), ('north_team2', 'agent', 'cpout'), "
                  "('north_team1', 'agent', 'cpin'), ('north_team1', 'agent', 'cpnight'), ('north_night', 'agent', 'cpnight'), "
                  "('north_team1', 'agent', 'cpsa')");
        // cpout starts with one of the source's two groups, so a copy must add nsales, while a
        // copy without groups must leave nservice alone.
        host.Exec("INSERT INTO grp_agent_group (agent_name, group_name) VALUES ('cpsrc', 'nsales'), ('cpsrc', 'nservice'), "
                  "('cpout', 'nservice')");
        host.Exec("INSERT INTO grp_agent_skill (agent_name, skill_name, skill_level) VALUES ('cpsrc', 'neng', 5), "
                  "('cpsrc', 'nfin', 2)");
    }
    void cleanup() { Bed.End(); }

    // The source's attributes go to the selected targets in one bulk change; a refused change keeps
    // the dialog open with nothing changed, the next OK goes through and the window shows the result.
    void copiesToTheSelectedTargets()
    {
        QVERIFY(Bed.Start());
        QStringList targets, labels, shown;
        QString copyTo, roleBefore, roleAfter;
        bool openAfterRefusal = false, closedAfterOk = false;
        // Starts at -1 so that a lambda which never got this far cannot pass for a real count.
        int bulkCallsAfterRefusal = -1;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            // The role is read from the grid before the dialog opens, to be set against roleAfter;
            // the two together show that the window took up the change.
            roleBefore = form.RQGrid->Cells(form.ColumnOf(AgentForm::diRole), GridRowOfKey(form.RQGrid, "cpout"));
            QVERIFY(InCopyDialog(form, "cpsrc", [&](TCopyProfileFrm &dlg) {
                // filter() keeps keys that contain "cp" anywhere, which drops the demo users from
                // the comparison.
                targets = GridKeys(dlg.rqgTargets).filter(QStringLiteral("cp"));
                // FullText() is compared because an ellipsis label may show a shortened text on
                // screen.
                labels = {dlg.lblCopyFrom->FullText(), dlg.lblRole->FullText(), dlg.lblPrimQ->FullText(),
                          dlg.lblPrimSub->FullText(), dlg.lblSubs->FullText(), dlg.lblGroups->FullText(),
                          dlg.lblSkills->FullText()};
                // The editor's columns, captions and groups.
                QCOMPARE(dlg.rqgTargets->ColCount(), form.RQGrid->ColCount());
                QCOMPARE(dlg.rqgTargets->GetCaptions(), form.RQGrid->GetCaptions());
                QCOMPARE(dlg.rqgTargets->SuperCaptions().size(), form.RQGrid->SuperCaptions().size());
                // With this one row selected the caption has to count one user, and the bulk
                // change concerns cpout alone.
                dlg.rqgTargets->SelectCell(0, GridRowOfKey(dlg.rqgTargets, "cpout"));
                copyTo = dlg.lblCopyTo->text();
                TSpFault refused;
                refused.ResultCode = 4;
                // The fault hits one call only, so the first OK is refused and the second, with
                // the dialog otherwise untouched, goes through.
                refused.Times = 1;
                Bed.Servers->Host().InjectFault(QStringLiteral("AgentBulkChange"), refused);
                dlg.btnOK->click();
                openAfterRefusal = dlg.isVisible();
                // The texts and the call count are read before the second OK, so they belong to
                // the refused attempt alone.
                shown = MessageBoxHook::ShownTexts();
                bulkCallsAfterRefusal = Bed.Servers->Host().CallCount(QStringLiteral("AgentBulkChange"));
                QCOMPARE(Role("cpout"), QStringLiteral("Agent"));
                // The window's own object is checked besides the server's row: a refused change
                // must not have been applied locally before the server answered. cpout has no
                // skills at the start, hence the 0 below.
                QCOMPARE(GridAgent(form.RQGrid, "cpout")->RoleName(), QStringLiteral("Agent"));
                QCOMPARE(GridAgent(form.RQGrid, "cpout")->SkillComb().CurrentSkills().size(), 0);
                dlg.btnOK->click();
                closedAfterOk = !dlg.isVisible();
            }));
            // The row is looked up again by key, since a refill may have moved cpout to another
            // row.
            roleAfter = form.RQGrid->Cells(form.ColumnOf(AgentForm::diRole), GridRowOfKey(form.RQGrid, "cpout"));
        }));
        targets.sort();
        // Two cp users are absent: cpsrc, because it is the source itself, and cpsa, because of
        // its role 1.
        QCOMPARE(targets, (QStringList{"cpin", "cplack", "cpnight", "cpout"}));
        QCOMPARE(labels, (QStringList{"Copy the following profile attributes from user cpsrc:", "Team leader",
                                      "North sales line", "North team 1", "North night shift,North team 1",
                                      "North sales,North service", "English,Finnish"}));
        QCOMPARE(copyTo, QStringLiteral("...to the 1 selected user(s):"));
        QVERIFY(openAfterRefusal);
        QCOMPARE(bulkCallsAfterRefusal, 1);
        QCOMPARE(shown.size(), 1);
        // Only the start of the message is compared, as the reason that follows depends on the
        // refusal.
        QVERIFY2(shown.first().startsWith(QStringLiteral("The change could not be saved because: ")), qPrintable(shown.first()));
        QVERIFY(closedAfterOk);
        // The target's rows on the server; the other targets untouched.
        QCOMPARE(Role("cpout"), QStringLiteral("Team leader"));
        QCOMPARE(Groups("cpout"), QStringLiteral("nsales,nservice"));
        QCOMPARE(Skills("cpout"), QStringLiteral("neng5,nfin2"));
        // cpout began in north_team2 alone. That this is gone shows that, with the team copied
        // too, the source's sub areas replace the target's instead of being added to them.
        QCOMPARE(Memberships("cpout"), QStringLiteral("north_night,north_team1"));
        QCOMPARE(Setting("primary_subarea_name", "cpout"), QStringLiteral("north_team1"));
        QCOMPARE(Setting("primary_domain_call_inc", "cpout"), QStringLiteral("nin_sales"));
        // cpin was offered but not selected, so it must still have the role and sub area that
        // init() gave it.
        QCOMPARE(Role("cpin"), QStringLiteral("Agent"));
        QCOMPARE(Memberships("cpin"), QStringLiteral("north_team1"));
        // The window refilled its rows.
        QCOMPARE(roleBefore, QStringLiteral("Agent"));
        QCOMPARE(roleAfter, QStringLiteral("Team leader"));
    }

    // Which targets are marked for each choice of the sub-area and team boxes, "Exclude incompatible"
    // hiding them, and OK with every box cleared. Copying sub areas without the team keeps a marked
    // target's team among its sub areas.
    void incompatibleTargetsAreMarked()
    {
        QVERIFY(Bed.Start());
        QStringList problems;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            QVERIFY(InCopyDialog(form, "cpsrc", [&](TCopyProfileFrm &dlg) {
                const struct
                {
                    // The source is in north_team1 and north_night. Copying only sub areas would
                    // leave cpout with the team north_team2 outside them. Copying only the team
                    // north_team1 concerns cpout and cplack, which are not in it, while cpin and
                    // cpnight are. With both copied, or neither, nothing conflicts.
                    bool Subs, Team;
                    QSet<QString> Marked;
                    // The box that has to carry the hint; null stands for a case with no conflict,
                    // where neither the warning nor the exclude box may show.
                    QCheckBox *Concerned;
                } cases[] = {
                    {true, false, {"cpout"}, dlg.chSubs},
                    {false, true, {"cpout", "cplack"}, dlg.chPrimSub},
                    {true, true, {}, nullptr},
                    {false, false, {}, nullptr},
                };
                // Mismatches are collected with the case's name instead of stopping at the first
                // one, so a single run reports every wrong combination.
                for (const auto &c : cases) {
                    SetBoxes(dlg, {true, true, true, c.Subs, c.Team, true});
                    const QString name = QStringLiteral("subs %1 team %2: ").arg(c.Subs).arg(c.Team);
                    if (Marked(dlg) != c.Marked)
                        problems << name + QStringList(Marked(dlg).values()).join(',');
                    // isVisibleTo() asks whether the widget would show inside the dialog,
                    // independent of whether the dialog itself is on screen.
                    if (dlg.imgWarning->isVisibleTo(&dlg) != bool(c.Concerned) ||
                        dlg.chCompatible->isVisibleTo(&dlg) != bool(c.Concerned))
                        problems << name + QStringLiteral("warning or exclude box");
                    // The comparison catches both mistakes at once: the concerned box without a
                    // hint gives true == true, and another box with a hint gives false == false.
                    for (QCheckBox *box : dlg.FBoxes)
                        if (box->toolTip().isEmpty() == (box == c.Concerned))
                            problems << name + QStringLiteral("hint of ") + box->objectName();
                }
                // Excluding hides the marked targets and the warning.
                SetBoxes(dlg, {true, true, true, true, false, true});
                dlg.chCompatible->click();
                // A negative row means the key is not in the grid. cpout has to be gone while the
                // compatible cpin stays, so hiding every target would fail as well.
                if (GridRowOfKey(dlg.rqgTargets, "cpout") > 0 || GridRowOfKey(dlg.rqgTargets, "cpin") < 0 ||
                    dlg.imgWarning->isVisibleTo(&dlg))
                    problems << QStringLiteral("excluded");
                dlg.chCompatible->click();
                if (GridRowOfKey(dlg.rqgTargets, "cpout") < 0 || !dlg.imgWarning->isVisibleTo(&dlg))
                    problems << QStringLiteral("included again");
                SetBoxes(dlg, {false, false, false, false, false, false});
                if (dlg.btnOK->isEnabled())
                    problems << QStringLiteral("OK with no box");
                // Sub areas only, to the marked target.
                SetBoxes(dlg, {false, false, false, true, false, false});
                dlg.rqgTargets->SelectCell(0, GridRowOfKey(dlg.rqgTargets, "cpout"));
                dlg.btnOK->click();
                if (dlg.isVisible())
                    problems << QStringLiteral("still open");
            }));
            TAgent *out = GridAgent(form.RQGrid, "cpout");
            QStringList subs;
            for (TRQObject *s : out->SubAreas())
                subs << s->DBName();
            subs.sort();
            // The two sub areas of the source plus cpout's own team north_team2 make three. The
            // window's object is checked here and the stored rows after the window has closed.
            QCOMPARE(subs, (QStringList{"north_night", "north_team1", "north_team2"}));
        }));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        QCOMPARE(Memberships("cpout"), QStringLiteral("north_night,north_team1,north_team2"));
        // The team box was off, so the team stays north_team2; role and groups below must be
        // untouched for the same reason.
        QCOMPARE(Setting("primary_subarea_name", "cpout"), QStringLiteral("north_team2"));
        QCOMPARE(Role("cpout"), QStringLiteral("Agent"));
        QCOMPARE(Groups("cpout"), QStringLiteral("nservice"));
    }

    // An administrator with two of North's teams: the night shift and the groups and skills of no
    // team are listed after "*" and not sent; a source whose team is the night shift cannot copy its
    // team, one with a role the administrator cannot give cannot copy its role.
    void partOfAnAreaSendsWhatIsInReach()
    {
        // Takes the whole of North away from the administrator before some of its teams are
        // granted back. Both come before Bed.Start(), so Admin comes up with the reduced rights.
        Bed.Servers->Host().Exec("DELETE FROM appsrv_user_area WHERE agent_name = 'admin' AND orgarea_name = 'nor'");
        Bed.GrantNorthTeams();
        QVERIFY(Bed.Start());
        QStringList texts, hints;
        // Each flag starts as the opposite of what is expected, so a dialog that never opened
        // cannot look like a pass.
        bool teamBox = true, roleBox = true, nightRoleBox = false;
        QString nightHint;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            QVERIFY(InCopyDialog(form, "cpsrc", [&](TCopyProfileFrm &dlg) {
                for (TEllipsisLabel *l : {dlg.lblSubs, dlg.lblGroups, dlg.lblSkills}) {
                    texts << l->FullText();
                    hints << l->toolTip();
                }
                dlg.rqgTargets->SelectCell(0, GridRowOfKey(dlg.rqgTargets, "cpin"));
                dlg.btnOK->click();
                QVERIFY(!dlg.isVisible());
            }));
            QVERIFY(InCopyDialog(form, "cpnight", [&](TCopyProfileFrm &dlg) {
                // The box has to be both disabled and unchecked: either property alone leaves
                // teamBox true and fails the test.
                teamBox = dlg.chPrimSub->isEnabled() || dlg.chPrimSub->isChecked();
                nightHint = dlg.lblPrimSub->toolTip();
                // The counter-check: cpnight has role 3, which this administrator can give, so the
                // restriction on its team must not disable the role box too.
                nightRoleBox = dlg.chRole->isEnabled();
            }));
            // cpsa is never offered as a target, yet its profile can be opened as a source. Only
            // its role, 1, is out of reach.
            QVERIFY(InCopyDialog(form, "cpsa", [&](TCopyProfileFrm &dlg) {
                roleBox = dlg.chRole->isEnabled() || dlg.chRole->isChecked();
            }));
        }));
        QCOMPARE(texts, (QStringList{"North team 1 *", "North sales *", "English *"}));
        // A hint first names what will be copied, then, after a blank line, what will not. Names
        // are joined with CR LF line ends, which the comparison includes.
        QCOMPARE(hints, (QStringList{
                            "North team 1\r\n\r\nNOTE!\r\nThe following sub areas are not available to assign, and will "
                            "thus not be copied:\r\nNorth night shift",
                            "North sales\r\n\r\nNOTE!\r\nThe following groups are not available to assign, and will thus "
                            "not be copied:\r\nNorth service",
                            "English\r\n\r\nNOTE!\r\nThe following skills are not available to assign, and will thus not "
                            "be copied:\r\nFinnish"}));
        // cpin was in north_team1 before, so the point here is that north_night has not been
        // added.
        QCOMPARE(Memberships("cpin"), QStringLiteral("north_team1"));
        QCOMPARE(Groups("cpin"), QStringLiteral("nsales"));
        QCOMPARE(Skills("cpin"), QStringLiteral("neng5"));
        QVERIFY(!teamBox);
        QCOMPARE(nightHint, QStringLiteral("You do not have access to this subarea and therefore cannot assign it to any user."));
        QVERIFY(nightRoleBox);
        QVERIFY(!roleBox);
    }

    // The boxes come back as they were left; a disabled box keeps the state it had when last enabled.
    void boxStatesAreRemembered()
    {
        Bed.Servers->Host().Exec("DELETE FROM appsrv_user_area WHERE agent_name = 'admin' AND orgarea_name = 'nor'");
        Bed.GrantNorthTeams();
        QVERIFY(Bed.Start());
        QList<bool> atNight, again;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            QVERIFY(InCopyDialog(form, "cpsrc", [&](TCopyProfileFrm &dlg) {
                // Both boxes start checked, so one click each turns them off. No lambda in this
                // test clicks OK, so the states must be kept without a copy being made.
                dlg.chGroups->click();
                dlg.chPrimQ->click();
            }));
            // cpnight cannot copy its team.
            QVERIFY(InCopyDialog(form, "cpnight", [&](TCopyProfileFrm &dlg) {
                for (QCheckBox *box : dlg.FBoxes)
                    atNight << box->isChecked();
            }));
            QVERIFY(InCopyDialog(form, "cpsrc", [&](TCopyProfileFrm &dlg) {
                for (QCheckBox *box : dlg.FBoxes)
                    again << box->isChecked();
            }));
        }));
        // In the order of FBoxes, the third and sixth are the two boxes switched off by hand. The
        // fifth is the team box, off only because it is disabled for cpnight; for cpsrc it is on
        // again below, so the forced state was not stored.
        QCOMPARE(atNight, (QList<bool>{true, true, false, true, false, false}));
        QCOMPARE(again, (QList<bool>{true, true, false, true, true, false}));
    }

    // With the source as the only user the administrator may change: the empty panel, no OK.
    void onlyTheSourceGivesTheEmptyPanel()
    {
        // Role 1 puts every other user of North out of the administrator's reach, as it does for
        // cpsa. cpsrc keeps its role, but a source is not its own target, so no target is left.
        Bed.Servers->Host().Exec("UPDATE agent_role SET role_id = 1 WHERE agent_name IN (SELECT agent_name FROM agent_detail "
                                 "WHERE orgarea_name = 'nor') AND agent_name <> 'cpsrc'");
        QVERIFY(Bed.Start());
        bool emptyShown = false, okEnabled = true;
        int targetCount = -1;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseFilterArea(form.AreaFilter, QStringLiteral("North"));
            QVERIFY(InCopyDialog(form, "cpsrc", [&](TCopyProfileFrm &dlg) {
                targetCount = dlg.Targets().size();
                emptyShown = dlg.pnlEmptyInfo->isVisibleTo(&dlg);
                okEnabled = dlg.btnOK->isEnabled();
            }));
        }));
        QCOMPARE(targetCount, 0);
        QVERIFY(emptyShown);
        QVERIFY(!okEnabled);
    }
};

// Supplies main() with a QApplication and runs the private slots. The .moc include after it is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TCopyProfileAdminTest)
#include "copyprofilefrm_admin_qtest.moc"
