// The window "User accounts" inside Admin against the three test servers, opened by its action: the
// users of an area with their details, changes kept until Apply or OK, adding, duplicating and
// deleting users, the saving questions and their "Don't show" choice, a failure in the middle of an
// Apply, and the dialogs the details panel opens.
#include "users/gui/agentfrm.h"

#include "base/gui/messagedialogs.h"
#include "model/agent.h"
#include "model/agentlist.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/findbar.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/msgdlgex.h"
#include "users/gui/agentsubareafrm.h"
#include "users/gui/securityfrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

// Plays an administrator's work in the user window and checks both what the window shows and what
// reaches the servers. Before each test, init loads the demo data and resets the message hooks;
// the test then makes its own SQL changes and calls Bed.Start, so that the window loads them. The
// work is done in a lambda that runs while the window is open, with users found by key and cells
// written through the columns' own rules. Answers to questions are set before the click that
// raises them, because the click returns after the box is gone. Results are kept in locals, or
// read back through Sql and Calls.
class TAgentFrmAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TAgentFrm> Bed{QStringLiteral("actUserAccounts")};

    // The lambda runs while the window is open. A QVERIFY inside it leaves the lambda and not the
    // test, so the checks after the call still run on what was collected so far.
    bool InWindow(const std::function<void(TAgentFrm &)> &Inside) { return Bed.InWindow(Inside); }
    static void ChooseArea(TAreaFilterFrame *Filter, const QString &Area, const QString &Sub = QStringLiteral("[All]"))
    {
        const int org = Filter->cbOrgArea->findText(Area);
        // An area that is already chosen is not chosen again, so a change of sub area alone does
        // not reload it.
        if (Filter->cbOrgArea->currentIndex() != org) {
            Filter->cbOrgArea->setCurrentIndex(org);
            Filter->ChooseOrgIndex(org);
        }
        // Looked up after the area was set, so the search runs over the sub areas as that choice
        // left them. The sub area is set on each call; without an argument it goes back to
        // "[All]".
        const int sub = Filter->cbSubArea->findText(Sub);
        Filter->cbSubArea->setCurrentIndex(sub);
        Filter->ChooseSubIndex(sub);
    }
    static QStringList Keys(TAgentFrm &Form)
    {
        QStringList keys;
        // Rows without an object, such as the blank row at the end, add no key; the size of the
        // list is the number of users shown.
        for (int r = 1; r < Form.RQGrid->RowCount(); ++r)
            if (TRQObject *o = Form.RQGrid->RQObjects(r))
                keys << o->DBName();
        return keys;
    }
    // Finds the row that shows a key, compared with regard to case. The result is -1 when the grid
    // does not show the user, for instance after a change of area or a filter.
    static int RowOf(TAgentFrm &Form, const QString &Key)
    {
        for (int r = 1; r < Form.RQGrid->RowCount(); ++r)
            if (TRQObject *o = Form.RQGrid->RQObjects(r); o && o->DBName() == Key)
                return r;
        return -1;
    }
    // Null when the user is not shown or the row holds something other than a user. Callers that
    // use the result directly rely on a user known to be in the chosen area.
    static TAgent *Agent(TAgentFrm &Form, const QString &Key)
    {
        const int r = RowOf(Form, Key);
        return r > 0 ? dynamic_cast<TAgent *>(Form.RQGrid->RQObjects(r)) : nullptr;
    }
    // Types a value into the cell as the grid's own edit road does (rule, then write).
    static bool Type(TAgentFrm &Form, const QString &Key, AgentForm::TDataItemType Item, const QString &Value,
                     QString *Err = nullptr)
    {
        TAgent *a = Agent(Form, Key);
        const int col = Form.ColumnOf(Item);
        if (!a || col < 0)
            return false;
        const TEditorColumn &c = Form.Binding->Column(col);
        QString err;
        // A column without Write is read-only, while a missing CanEdit or Rule counts as consent.
        // The order matters for the text: when Write or CanEdit refuses, the rule is not asked and
        // Err receives an empty text.
        if (!c.Write || (c.CanEdit && !c.CanEdit(*a)) || (c.Rule && !c.Rule(*a, Value, err))) {
            if (Err)
                *Err = err;
            return false;
        }
        // Write changes the object alone. The row is then redrawn, and OnChanged tells the window
        // that something is unsaved, which is what the buttons follow.
        c.Write(*a, Value);
        Form.Binding->RefreshObject(a);
        Form.Binding->OnChanged();
        // The window's queued button refresh.
        QCoreApplication::processEvents();
        return true;
    }
    // The first value of the result, or an empty text when the query finds no row.
    QString Sql(const QString &Query) { return Bed.Column(Query).value(0); }
    int Calls(const char *Name) { return Bed.Servers->Host().CallCount(QString::fromLatin1(Name)); }
    // Five users of North the tests change.
    void AddNorthUsers()
    {
        // The numbers keep the names in order, so nuser1 to nuser5 can be compared as a sequence
        // sorted by name. They get an area but no sub area, which the count of users without one
        // relies on.
        for (int i = 1; i <= 5; ++i) {
            const QString n = QStringLiteral("nuser%1").arg(i);
            Bed.Servers->Host().Exec(QStringLiteral("INSERT INTO agent (agent_name, first_name, last_name) VALUES ('%1', 'N%2', 'User')").arg(n).arg(i));
            Bed.Servers->Host().Exec(QStringLiteral("INSERT INTO agent_detail (agent_name, orgarea_name) VALUES ('%1', 'nor')").arg(n));
            // OR IGNORE lets the line pass when the user already has a settings row.
            Bed.Servers->Host().Exec(QStringLiteral("INSERT OR IGNORE INTO agent_setting (agent_name) VALUES ('%1')").arg(n));
            Bed.Servers->Host().Exec(QStringLiteral("INSERT INTO agent_role (agent_name, role_id) SELECT '%1', role_id FROM agent_role WHERE agent_name = 'agent1'").arg(n));
        }
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    // Admin is not started here: tests that add users or change roles have to do so before
    // Bed.Start.
    void init()
    {
        QVERIFY(Bed.Begin());
        QString error;
        QVERIFY2(Bed.Servers->LoadDemoData(&error), qPrintable(error));
        // The hooks are static and outlive a test, so answers and texts of an earlier one are
        // dropped first.
        MessageDlgExHook::Reset();
        // From here on message boxes are answered by the hook; a real modal box would hold up the
        // test.
        MessageBoxHook::Activate();
    }
    void cleanup()
    {
        MessageDlgExHook::Reset();
        MessageBoxHook::Reset();
        Bed.End();
    }

    // Opened three times, each area chosen, the users' grid cuts no caption or cell.
    void nothingCutOnReopening()
    {
        QVERIFY(Bed.Start());
        QStringList cut;
        // The window is built anew in each round, so widths kept from an earlier opening take part
        // from the second round on.
        for (int opening = 1; opening <= 3; ++opening) {
            QVERIFY(InWindow([&](TAgentFrm &form) {
                form.show();
                // The grid is measured once the window is really on screen, with its final size
                // and font.
                QVERIFY(QTest::qWaitForWindowExposed(&form));
                for (int area = 0; area < form.AreaFilter->cbOrgArea->count(); ++area) {
                    ChooseArea(form.AreaFilter, form.AreaFilter->cbOrgArea->itemText(area));
                    QCoreApplication::processEvents();
                    int col = -1, row = -1;
                    // FindCutCell reports a cell through col and row. The findings are gathered as
                    // text, such as: opening 2, North: "...", so one run names the cut cell of
                    // each area and opening.
                    if (form.RQGrid->FindCutCell(col, row))
                        cut << QStringLiteral("opening %1, %2: \"%3\"")
                                   .arg(opening)
                                   .arg(form.AreaFilter->cbOrgArea->itemText(area), form.RQGrid->Cells(col, row));
                }
            }));
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('|'))));
    }

    void showsTheAreasUsersWithTheirDetails()
    {
        // Added before the start; with them North has ten users, five of them without a sub area.
        AddNorthUsers();
        QVERIFY(Bed.Start());
        QString title, group, team, lock;
        QStringList north, team1, without, details, agents;
        QString firstRole;
        bool subFormButtons = false;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            title = form.windowTitle();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            north = Keys(form);
            ChooseArea(form.AreaFilter, QStringLiteral("North"), QStringLiteral("North team 1"));
            team1 = Keys(form);
            ChooseArea(form.AreaFilter, QStringLiteral("North"), QStringLiteral("[Without subarea]"));
            without = Keys(form);
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // The role filter: "[All]" first, then a role shows only its users.
            firstRole = form.cbFilterRole->itemText(0);
            const int agentRole = form.cbFilterRole->findText(QStringLiteral("Agent"));
            form.cbFilterRole->setCurrentIndex(agentRole);
            // setCurrentIndex does not emit activated, which Qt sends for a choice by the user, so
            // the signal is sent by hand.
            emit form.cbFilterRole->activated(agentRole);
            agents = Keys(form);
            // Back to "[All]" before the next step, because chen does not have the role "Agent"
            // and would have no row to select.
            form.cbFilterRole->setCurrentIndex(0);
            emit form.cbFilterRole->activated(0);
            form.RQGrid->SelectCell(0, RowOf(form, QStringLiteral("chen")));
            int first = 0, last = 0;
            // Asks for the caption that spans several columns above the DID number; the text comes
            // back in group, the span in first and last.
            form.RQGrid->HasSuperCaption(form.ColumnOf(AgentForm::diDIDNr), group, first, last);
            team = form.RQGrid->Cells(form.ColumnOf(AgentForm::diPrimSub), form.RQGrid->Row());
            // Text and tool tip are joined with a bar, so one comparison covers both the star of
            // the user's team and its explanation.
            for (int i = 0; i < form.lbArea->count(); ++i)
                details << form.lbArea->item(i)->text() + QLatin1Char('|') + form.lbArea->item(i)->toolTip();
            subFormButtons = form.btnModArea->isEnabled() && form.btnModGroups->isEnabled() &&
                             form.btnSecurity->isEnabled() && form.btnDomains->isEnabled();
        }));
        QCOMPARE(title, QStringLiteral("User accounts"));
        QVERIFY2(north.contains(QStringLiteral("chen")), qPrintable(north.join(',')));
        // The demo's five users of North and the five above.
        QCOMPARE(north.size(), 10);
        // Sorted because the order of the rows is not what is tested here.
        team1.sort();
        QCOMPARE(team1, (QStringList{QStringLiteral("chen"), QStringLiteral("freja")}));
        // The five added users and ivar.
        QCOMPARE(without.size(), 6);
        QVERIFY(without.contains(QStringLiteral("ivar")));
        QVERIFY(!without.contains(QStringLiteral("chen")));
        QCOMPARE(group, QStringLiteral("Direct inward dialling (DID)"));
        QCOMPARE(firstRole, QStringLiteral("[All]"));
        // The filter must leave somebody, drop chen and show fewer than the whole area; the exact
        // users are left open.
        QVERIFY2(!agents.isEmpty() && !agents.contains(QStringLiteral("chen")) && agents.size() < north.size(),
                 qPrintable(agents.join(',')));
        QCOMPARE(team, QStringLiteral("North team 1"));
        QVERIFY2(details.contains(QStringLiteral("North team 1  \u2605|This is the user's team")), qPrintable(details.join(';')));
        QVERIFY(subFormButtons);
    }

    // Apply saves the changed rows in order; a failure in the middle leaves the rows above saved,
    // selects the failing row and shows the message; the next Apply finishes the rest.
    void aFailedChangeStopsTheApplyAtItsRow()
    {
        AddNorthUsers();
        QVERIFY(Bed.Start());
        TSpFault fault;
        fault.ResultCode = 2;
        // The first two calls go through and the third fails, once. With one AgentChange2 for each
        // changed user, that is nuser3.
        fault.Skip = 2;
        fault.Times = 1;
        QStringList shown;
        QString selected, afterFirst, afterSecond;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            for (int i = 1; i <= 5; ++i)
                QVERIFY(Type(form, QStringLiteral("nuser%1").arg(i), AgentForm::diDIDTag, QStringLiteral("tag%1").arg(i)));
            Bed.Servers->Host().InjectFault(QStringLiteral("AgentChange2"), fault);
            QVERIFY(form.btnApply->isEnabled());
            // Clears the texts collected so far, so that ShownTexts holds the boxes of this Apply
            // alone.
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            form.btnApply->click();
            shown = MessageBoxHook::ShownTexts();
            selected = form.RQGrid->RQObject() ? form.RQGrid->RQObject()->DBName() : QString();
            // The inner query sorts, as group_concat itself promises no order. It would leave NULL
            // out, so the commas of "tag1,tag2,,," stand for three tags that are still empty.
            afterFirst = Sql(QStringLiteral("SELECT group_concat(did_tag, ',') FROM (SELECT did_tag FROM agent_setting WHERE agent_name LIKE 'nuser%' ORDER BY agent_name)"));
            // The fault was good for one call and is used up, so this Apply can save nuser3 to
            // nuser5.
            form.btnApply->click();
            afterSecond = Sql(QStringLiteral("SELECT group_concat(did_tag, ',') FROM (SELECT did_tag FROM agent_setting WHERE agent_name LIKE 'nuser%' ORDER BY agent_name)"));
            // Nothing is left unsaved, so the button is off.
            QVERIFY(!form.btnApply->isEnabled());
        }));
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(QStringLiteral("The change could not be saved because: ")), qPrintable(shown.first()));
        QCOMPARE(selected, QStringLiteral("nuser3"));
        QCOMPARE(afterFirst, QStringLiteral("tag1,tag2,,,"));
        QCOMPARE(afterSecond, QStringLiteral("tag1,tag2,tag3,tag4,tag5"));
    }

    // A new user leaves at once when deleted; a saved one stays marked until Apply sends AgentDel.
    void deletingNewAndSavedUsers()
    {
        AddNorthUsers();
        QVERIFY(Bed.Start());
        int rowsBefore = 0, rowsAfterNew = 0, rowsAfterMark = 0, rowsAfterApply = 0;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            rowsBefore = Keys(form).size();
            // The binding hands out the general object type; the cast holds because this window's
            // binding makes users.
            auto *fresh = static_cast<TAgent *>(form.Binding->CreateObject());
            fresh->SetDBName(QStringLiteral("newbie"));
            // The user goes into the window's list first and then gets its row. The name was set
            // before both, so the row starts with it.
            form.Agents()->Add(fresh);
            form.Binding->AddObject(fresh);
            // StdDel works on the current row, so the row is selected first.
            form.RQGrid->SelectCell(0, form.RQGrid->RowOf(fresh));
            form.RQGrid->StdDel();
            rowsAfterNew = Keys(form).size();
            form.RQGrid->SelectCell(0, RowOf(form, QStringLiteral("nuser5")));
            form.RQGrid->StdDel();
            rowsAfterMark = Keys(form).size();
            form.btnApply->click();
            rowsAfterApply = Keys(form).size();
        }));
        // One added and one taken away again gives the count from before; a new user that was only
        // marked would still be counted.
        QCOMPARE(rowsAfterNew, rowsBefore);
        // The saved user is still listed after its deletion; its row goes with the Apply, hence
        // one less in the next check.
        QCOMPARE(rowsAfterMark, rowsBefore);
        QCOMPARE(rowsAfterApply, rowsBefore - 1);
        // The new user was gone before the Apply, so no add was sent for it.
        QCOMPARE(Calls("AgentAdd2"), 0);
        QCOMPARE(Sql(QStringLiteral("SELECT count(*) FROM agent WHERE agent_name = 'nuser5'")), QStringLiteral("0"));
    }

    // A user added in the grid is saved by OK with AgentAdd2; user names are unique without regard
    // to case and the user name is typed only while the user is new.
    void addingAUserAndItsNameRules()
    {
        QVERIFY(Bed.Start());
        QString dupErr;
        bool savedNameEditable = true;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            auto *fresh = static_cast<TAgent *>(form.Binding->CreateObject());
            form.Agents()->Add(fresh);
            form.Binding->AddObject(fresh);
            const TEditorColumn &name = form.Binding->Column(form.ColumnOf(AgentForm::diUsrName));
            // "CHEN" differs from the demo user chen in case alone. The rule is called without
            // writing, so the new user keeps its empty name and the next call can try another.
            name.Rule(*fresh, QStringLiteral("CHEN"), dupErr);
            QString err;
            QVERIFY(name.Rule(*fresh, QStringLiteral("Nelly"), err));
            name.Write(*fresh, QStringLiteral("Nelly"));
            fresh->SetFirstName(QStringLiteral("Nelly"));
            fresh->SetLastName(QStringLiteral("North"));
            // The role is filled in only if the new user came without one, since the save needs
            // more than the names.
            if (fresh->RoleName().isEmpty())
                fresh->SetRoleName(Agent(form, QStringLiteral("chen"))->RoleName());
            form.Binding->OnChanged();
            // Asked of chen, a saved user; the same column accepted a name for the new user just
            // above.
            savedNameEditable = name.CanEdit(*Agent(form, QStringLiteral("chen")));
            // OK and not Apply: this saves the user and closes the window in one step.
            form.btnOK->click();
        }));
        QCOMPARE(dupErr, QStringLiteral("The user name already exists."));
        QVERIFY(!savedNameEditable);
        QCOMPARE(Calls("AgentAdd2"), 1);
        // The area was not set in the test, so finding 'nor' shows that the new user got it from
        // the area chosen in the window.
        QCOMPARE(Sql(QStringLiteral("SELECT d.orgarea_name FROM agent a JOIN agent_detail d ON d.agent_name = a.agent_name WHERE a.agent_name = 'Nelly'")),
                 QStringLiteral("nor"));
    }

    // Question 1 before a dialog for an unsaved user; "Don't show this message again" is kept in the
    // window's saved state, and the suppressed question saves without asking.
    void dontShowAgainPersists()
    {
        AddNorthUsers();
        QVERIFY(Bed.Start());
        unsigned flagsAfter = 0;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // An unsaved change is needed, as the question is put for unsaved users.
            QVERIFY(Type(form, QStringLiteral("nuser1"), AgentForm::diDIDTag, QStringLiteral("t1")));
            form.RQGrid->SelectCell(0, RowOf(form, QStringLiteral("nuser1")));
            // Answered Cancel with the box ticked: nothing opens, nothing is saved.
            MessageDlgExHook::SetNextAnswers({{MsgDlgBtnModalResult(mbCancel), true}});
            form.btnSecurityClick();
            flagsAfter = form.AskFlags();
            // Closes the window without saving, so the change is lost but the ticked choice has to
            // survive.
            form.reject();
        }));
        QCOMPARE(MessageDlgExHook::Asked().size(), 1);
        QCOMPARE(MessageDlgExHook::Asked().first().Message, QStringLiteral("Before editing user details, the user needs to be saved."));
        QCOMPARE(MessageDlgExHook::Asked().first().CheckCaption, QStringLiteral("Don't show this message again"));
        QCOMPARE(flagsAfter, 5u);
        QCOMPARE(Sql(QStringLiteral("SELECT did_tag FROM agent_setting WHERE agent_name = 'nuser1'")), QString());
        // The next opening asks no more: the security window opens after the user was saved.
        bool securityOpened = false;
        // Empties the list of questions; the later check that nothing was asked then speaks of the
        // second opening alone.
        MessageDlgExHook::Reset();
        MessageDlgExHook::SetNextAnswers({});
        unsigned flagsNext = 0;
        // A new window in the same Admin session: the flags it starts with can only have come from
        // the saved state.
        QVERIFY(InWindow([&](TAgentFrm &form) {
            flagsNext = form.AskFlags();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // Typed again, because the first change was discarded with the window.
            QVERIFY(Type(form, QStringLiteral("nuser1"), AgentForm::diDIDTag, QStringLiteral("t1")));
            form.RQGrid->SelectCell(0, RowOf(form, QStringLiteral("nuser1")));
            // Queued before the click, since btnSecurityClick does not return while the security
            // window is open. The timer fires in that window's event loop and closes it; without
            // it the test would hang.
            QTimer::singleShot(0, &form, [&] {
                if (auto *sec = qobject_cast<TSecurityFrm *>(QApplication::activeModalWidget())) {
                    securityOpened = true;
                    sec->reject();
                }
            });
            form.btnSecurityClick();
        }));
        QCOMPARE(flagsNext, 5u);
        QVERIFY(securityOpened);
        QVERIFY(MessageDlgExHook::Asked().isEmpty());
        // The tag is stored although nobody pressed OK or Apply: the save happened on the way to
        // the security window.
        QCOMPARE(Sql(QStringLiteral("SELECT did_tag FROM agent_setting WHERE agent_name = 'nuser1'")), QStringLiteral("t1"));
    }

    // With a find filter hiding a changed row, Apply saves the shown rows and warns about the hidden
    // one; Cancel asks about the hidden changes, OK closes the find bar and saves the rest.
    void theFindFilterHidesChangedRows()
    {
        AddNorthUsers();
        QVERIFY(Bed.Start());
        bool warned = false, stayedOpen = false, findClosed = false;
        QString afterApply;
        QStringList asked;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // Both changes are made before the filter is set, as Type finds shown rows only.
            QVERIFY(Type(form, QStringLiteral("nuser1"), AgentForm::diDIDTag, QStringLiteral("h1")));
            QVERIFY(Type(form, QStringLiteral("nuser2"), AgentForm::diDIDTag, QStringLiteral("h2")));
            form.RQGrid->ShowFind(true, false);
            // Leaves nuser1 in the grid and hides nuser2 with its unsaved tag.
            form.RQGrid->FindBar()->SetCriterion(form.ColumnOf(AgentForm::diUsrName), QStringLiteral("nuser1"));
            form.btnApply->click();
            warned = form.imgWarning->isVisible();
            // "h1," is the saved tag of nuser1 followed by the still empty one of nuser2.
            afterApply = Sql(QStringLiteral("SELECT group_concat(did_tag, ',') FROM (SELECT did_tag FROM agent_setting WHERE agent_name IN ('nuser1', 'nuser2') ORDER BY agent_name)"));
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            // The answer has to be in place before reject(), which asks about the hidden change
            // and returns after the answer.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            form.reject();
            asked = MessageBoxHook::ShownTexts();
            stayedOpen = form.isVisible();
            // The bar is still open at this point, so OK itself has to close it to reach nuser2.
            form.btnOK->click();
            findClosed = !form.RQGrid->GetFindVisible();
        }));
        QVERIFY(warned);
        QCOMPARE(afterApply, QStringLiteral("h1,"));
        QCOMPARE(asked, QStringList{QStringLiteral("There are \"hidden\" changes, are sure you want to discard them?")});
        QVERIFY(stayedOpen);
        QVERIFY(findClosed);
        QCOMPARE(Sql(QStringLiteral("SELECT did_tag FROM agent_setting WHERE agent_name = 'nuser2'")), QStringLiteral("h2"));
    }

    // A refused AgentAdd2 sends none of the new user's other saves; an alias refused after the add
    // leaves the user unsaved, and the next Apply saves the alias without adding the user again.
    void aRefusedAddSendsNothingMore()
    {
        QVERIFY(Bed.Start());
        TSpFault refused;
        refused.ResultCode = 2;
        refused.Times = 1;
        QStringList afterRefusal, shown;
        int idAfterRefusal = -1;
        bool stillNew = false, selected = false, unsavedAfterAlias = false, savedAtLast = false;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // Starts from freja's data, including the group membership that the last check counts.
            TAgent *copy = TAgent::CreateCopy(*Agent(form, QStringLiteral("freja")));
            copy->SetDBName(QStringLiteral("fcopy"));
            copy->SetFirstName(QStringLiteral("Freja"));
            copy->SetLastName(QStringLiteral("Copy"));
            // The alias is saved by a call of its own, AgentCasUserIdAdd2, which makes it possible
            // to refuse it after the user was added.
            copy->ExtIds().SetID(QStringLiteral("Lync"), QStringLiteral("fcopy@uc.quor.test"));
            form.Agents()->Add(copy);
            form.Binding->AddObject(copy);
            // Another row than the failing one may be current when Apply is pressed; afterwards
            // the copy has to be the selected one.
            form.RQGrid->SelectCell(0, 1);
            Bed.Servers->Host().InjectFault(QStringLiteral("AgentAdd2"), refused);
            // Cleared right before the click, so the log holds the calls of this Apply alone.
            Bed.Servers->Host().ClearCallLog();
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            form.btnApply->click();
            afterRefusal = Bed.Servers->Host().CallLog();
            shown = MessageBoxHook::ShownTexts();
            stillNew = copy->IsNew();
            // Still 0: the server gave out no id, and the user counts as new.
            idAfterRefusal = copy->AgentId();
            selected = form.RQGrid->RQObject() == copy;
            TSpFault aliasRefused = refused;
            aliasRefused.ResultCode = 1;
            // The AgentAdd2 fault is used up, so the second Apply adds the user and then fails at
            // the alias.
            Bed.Servers->Host().InjectFault(QStringLiteral("AgentCasUserIdAdd2"), aliasRefused);
            form.btnApply->click();
            unsavedAfterAlias = !copy->IsSaved();
            // The third Apply has the alias left to save; a second add would show in the count of
            // AgentAdd2 below.
            form.btnApply->click();
            savedAtLast = copy->IsSaved();
        }));
        // The pattern picks calls beginning with Agent, AreaAccess, Subarea or Grp, except
        // AgentAdd2 itself. AgentCasUserIdAdd2, for example, would match and fail the check, while
        // other calls such as reads under different names are let through.
        QVERIFY2(afterRefusal.filter(QRegularExpression(QStringLiteral("^(?!AgentAdd2$)(Agent|AreaAccess|Subarea|Grp)"))).isEmpty(),
                 qPrintable(afterRefusal.join(',')));
        QCOMPARE(afterRefusal.count(QStringLiteral("AgentAdd2")), 1);
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first().startsWith(QStringLiteral("The change could not be saved because: ")));
        QVERIFY(stillNew);
        QCOMPARE(idAfterRefusal, 0);
        QVERIFY(selected);
        QVERIFY(unsavedAfterAlias);
        QVERIFY(savedAtLast);
        // The refused call and the accepted one.
        QCOMPARE(Calls("AgentAdd2"), 2);
        QCOMPARE(Sql(QStringLiteral("SELECT cas_user_id FROM agent_cas_user_id WHERE agent_name = 'fcopy'")),
                 QStringLiteral("fcopy@uc.quor.test"));
        // The copied group arrived once, although three Applies were needed.
        QCOMPARE(Sql(QStringLiteral("SELECT count(*) FROM grp_agent_group WHERE agent_name = 'fcopy'")), QStringLiteral("1"));
    }

    // In a multitenant system an area without single sign-on has no single-sign-on columns; coming
    // back brings them with the width they had.
    void singleSignOnColumnsFollowTheArea()
    {
        Bed.Servers->Host().Exec(
            QStringLiteral("UPDATE param SET param_value = 'multitenant' WHERE param_name = 'systemType' AND orgarea_name = ''"));
        // Given before Bed.Start, because the arguments take effect when Admin starts.
        Bed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
        QVERIFY(Bed.Start());
        // The start values are ones the checks refuse, 0 for South where -1 is expected and -1 for
        // North, so a lambda that ends early cannot pass.
        int idNorth = -1, overrideNorth = -1, idSouth = 0, overrideSouth = 0, idBack = -1, widthBack = 0;
        QString caption;
        bool checkBox = false;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            idNorth = form.ColumnOf(AgentForm::diSSOAuthId);
            overrideNorth = form.ColumnOf(AgentForm::diNoSSO);
            // Without the columns the calls below would use index -1. Leaving here lets the checks
            // after the window report it.
            if (idNorth < 0 || overrideNorth < 0)
                return;
            caption = form.RQGrid->Captions(idNorth);
            checkBox = form.Binding->Column(overrideNorth).Kind == eckCheckBox;
            // An unusual width, so finding it again after the detour over South cannot be the
            // default by chance.
            form.RQGrid->SetColWidth(idNorth, 123);
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            idSouth = form.ColumnOf(AgentForm::diSSOAuthId);
            overrideSouth = form.ColumnOf(AgentForm::diNoSSO);
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            idBack = form.ColumnOf(AgentForm::diSSOAuthId);
            widthBack = idBack >= 0 ? form.RQGrid->ColWidth(idBack) : 0;
        }));
        QVERIFY(idNorth > 0);
        // The check box for the exception stands directly to the left of the id.
        QCOMPARE(overrideNorth, idNorth - 1);
        // The concept's value as the parameter holds it.
        QCOMPARE(caption, Sql(QStringLiteral("SELECT param_value FROM param WHERE param_name = 'ssoAuthIdConcept' "
                                             "AND orgarea_name = ''")));
        QCOMPARE(caption, QStringLiteral("upn"));
        QVERIFY(checkBox);
        // ColumnOf gives -1 for an item that has no column at present.
        QCOMPARE(idSouth, -1);
        QCOMPARE(overrideSouth, -1);
        QCOMPARE(idBack, idNorth);
        QCOMPARE(widthBack, 123);
    }

    // The rules of the grid's cells, one case a row.
    void cellRules()
    {
        AddNorthUsers();
        // chen's role is one the administrator may not hand out.
        Bed.Servers->Host().Exec(QStringLiteral(
            "DELETE FROM role_tree WHERE managed_role_id = (SELECT role_id FROM agent_role WHERE agent_name = 'chen') "
            "AND managing_role_id IN (SELECT role_id FROM agent_role WHERE agent_name = 'admin')"));
        QVERIFY(Bed.Start());
        QStringList failures;
        QString lastTyped;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            using namespace AgentForm;
            // The column is looked up on each call and not kept, since its place depends on the
            // columns the grid has at the time.
            auto col = [&form](TDataItemType Item) { return form.ColumnOf(Item); };
            auto row = [&form](const char *Key) { return RowOf(form, QString::fromLatin1(Key)); };
            auto edit = [&form](TDataItemType Item) {
                return qobject_cast<QLineEdit *>(form.Binding->Column(form.ColumnOf(Item)).Editor);
            };
            // Types into the cell's open editor as the administrator would; the editor is closed again.
            auto typed = [&](TDataItemType Item, const QString &Start, const QString &Keys) {
                // A saved user's name cannot be edited, so user names are typed into the first new
                // user found, while other items go to nuser5. A new user therefore has to exist
                // before the first case that types a name.
                TAgent *target = nullptr;
                for (int r = 1; r < form.RQGrid->RowCount() && !target; ++r)
                    if (auto *a = dynamic_cast<TAgent *>(form.RQGrid->RQObjects(r)); a && a->IsNew())
                        target = a;
                const int r = target && Item == diUsrName ? form.RQGrid->RowOf(target) : row("nuser5");
                form.RQGrid->SelectCell(col(Item), r);
                form.RQGrid->Edit(col(Item), r);
                // The open editor has to be the one that belongs to the column; otherwise the keys
                // would test a different edit.
                auto *e = qobject_cast<QLineEdit *>(form.RQGrid->CurrentEditor());
                if (!e || e != edit(Item))
                    return QStringLiteral("<no editor>");
                // The starting text is put in directly and the rest comes as key presses, which
                // pass the edit's own filter. From an empty start "12a3" leaves "123".
                e->setText(Start);
                e->setCursorPosition(int(Start.size()));
                QTest::keyClicks(e, Keys);
                lastTyped = e->text();
                form.RQGrid->HideEditor();
                return lastTyped;
            };
            auto newUser = [&form](const QString &Name) {
                auto *fresh = static_cast<TAgent *>(form.Binding->CreateObject());
                fresh->SetDBName(Name);
                form.Agents()->Add(fresh);
                form.Binding->AddObject(fresh);
                return fresh;
            };
            // The cases share one window and run in this order, and some build on earlier ones:
            // nuser1 has no phone number until the case that gives it one, and "newone" from the
            // second case is the user whose name is typed later.
            const std::vector<std::pair<const char *, std::function<bool()>>> cases = {
                {"the user name of a saved user is not editable",
                 [&] { return !form.GridCanEdit(col(diUsrName), row("nuser1")); }},
                {"the user name of a new user is editable",
                 [&] {
                     TAgent *fresh = newUser(QStringLiteral("newone"));
                     return form.GridCanEdit(col(diUsrName), form.RQGrid->RowOf(fresh));
                 }},
                {"Number for listening is locked without Phone number, its hint names it",
                 [&] {
                     // The hint has to name the missing field by its caption, so the administrator
                     // knows what to fill in first.
                     return !form.GridCanEdit(col(diVMailNr), row("nuser1")) &&
                            form.GridGetHint(col(diVMailNr), row("nuser1")) ==
                                QStringLiteral("You must enter a value for \"Phone number\" to edit this cell.");
                 }},
                {"Number for listening opens once Phone number has a value",
                 [&] {
                     return Type(form, QStringLiteral("nuser1"), diVoiceMail, QStringLiteral("0812345")) &&
                            form.GridCanEdit(col(diVMailNr), row("nuser1"));
                 }},
                {"two users with the same DID code are both duplicates",
                 [&] {
                     // Both holders of 777 are marked, the first as well as the second, while
                     // nuser4 with another value stays normal.
                     return Type(form, QStringLiteral("nuser2"), diDIDCode, QStringLiteral("777")) &&
                            Type(form, QStringLiteral("nuser3"), diDIDCode, QStringLiteral("777")) &&
                            form.GridValidateCell(col(diDIDCode), row("nuser2")) == vsDuplicate &&
                            form.GridValidateCell(col(diDIDCode), row("nuser3")) == vsDuplicate &&
                            form.GridValidateCell(col(diDIDCode), row("nuser4")) == vsNormal;
                 }},
                {"a letter cannot be typed into a DID code",
                 [&] { return typed(diDIDCode, QString(), QStringLiteral("12a3")) == QStringLiteral("123"); }},
                {"a DID code with a letter from outside shows the invalid mark",
                 [&] {
                     // Set on the object itself, past the edit that would drop the letter, as a
                     // value loaded from the server might be.
                     Agent(form, QStringLiteral("nuser4"))->SetDidCode(QStringLiteral("12a"));
                     form.Binding->RefreshObject(Agent(form, QStringLiteral("nuser4")));
                     return form.GridValidateCell(col(diDIDCode), row("nuser4")) == vsInvalid;
                 }},
                {"a user of a role not assignable: the hint in every cell, no editor",
                 [&] {
                     const int r = row("chen");
                     // Goes through each column, so a single editable cell or missing hint fails
                     // the case.
                     for (int c = 0; c < form.RQGrid->ColCount(); ++c) {
                         if (form.GridCanEdit(c, r) ||
                             !form.GridGetHint(c, r).contains(
                                 QStringLiteral("Your access role prevents you from modifying this user")))
                             return false;
                     }
                     return true;
                 }},
                {"\u00c5 is kept in a user name",
                 [&] { return typed(diUsrName, QString(), QStringLiteral("\u00c5sa")) == QStringLiteral("\u00c5sa"); }},
                {"a 17th character cannot be typed into a user name",
                 [&] { return typed(diUsrName, QStringLiteral("abcdefghijklmnop"), QStringLiteral("q")).size() == 16; }},
                {"a first name keeps letters and spaces and drops what the rule refuses",
                 [&] { return typed(diFirstName, QString(), QStringLiteral("Ann\u00a0 Lee")) == QStringLiteral("Ann Lee"); }},
                {"an invalid name on the blank row answered Cancel leaves the row empty",
                 [&] {
                     const int users = form.Agents()->Count();
                     // The last row is the blank one where new users are typed.
                     const int blank = form.RQGrid->RowCount() - 1;
                     form.RQGrid->Edit(col(diUsrName), blank);
                     auto *e = qobject_cast<QLineEdit *>(form.RQGrid->CurrentEditor());
                     if (!e)
                         return false;
                     // The name of the existing user chen in capitals, which the rule refuses as a
                     // duplicate.
                     e->setText(QStringLiteral("CHEN"));
                     // Set before the commit, because the commit is what raises the question.
                     MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                     form.RQGrid->CommitEditor();
                     QCoreApplication::processEvents();
                     // Nothing may remain of the attempt: no further user in the list, no object
                     // on the last row and no text in its name cell.
                     return form.Agents()->Count() == users && !form.RQGrid->RQObjects(form.RQGrid->RowCount() - 1) &&
                            form.RQGrid->Cells(col(diUsrName), form.RQGrid->RowCount() - 1).isEmpty();
                 }},
                {"\"Anna\" then \"anna\" is a duplicate",
                 [&] {
                     newUser(QStringLiteral("Anna"));
                     TAgent *second = newUser(QString());
                     QString err;
                     const TEditorColumn &name = form.Binding->Column(col(diUsrName));
                     const bool refused = !name.Rule(*second, QStringLiteral("anna"), err);
                     // The rule has refused the name, but it is written all the same to see that
                     // the grid marks it by itself.
                     second->SetDBName(QStringLiteral("anna"));
                     form.Binding->RefreshObject(second);
                     return refused && err == QStringLiteral("The user name already exists.") &&
                            form.GridValidateCell(col(diUsrName), form.RQGrid->RowOf(second)) == vsDuplicate;
                 }},
            };
            // A failing case does not stop the others; its description is listed with the text
            // typed last, which may stem from an earlier case.
            for (const auto &[what, check] : cases)
                if (!check())
                    failures << QString::fromUtf8(what) + QStringLiteral(" [") + lastTyped + QLatin1Char(']');
        }));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
    }

    // An administrator who may hand out one role only: no role filter, no role editor, and new users
    // get that role.
    void aSingleAssignableRole()
    {
        Bed.Servers->Host().Exec(QStringLiteral(
            "DELETE FROM role_tree WHERE managing_role_id IN (SELECT role_id FROM agent_role WHERE agent_name = 'admin') "
            "AND managed_role_id NOT IN (SELECT role_id FROM role WHERE gui_description = 'Agent')"));
        QVERIFY(Bed.Start());
        bool filterHidden = false, roleWritable = true;
        QString newRole;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // isHidden tells whether the control itself was hidden, whatever the state of the
            // window around it.
            filterHidden = form.cbFilterRole->isHidden() && form.lblFilterRole->isHidden();
            // A column that cannot be edited has no Write function, and an empty function converts
            // to false.
            roleWritable = bool(form.Binding->Column(form.ColumnOf(AgentForm::diRole)).Write);
            // The user is not added to any list, so the test owns it and has to free it.
            std::unique_ptr<TRQObject> fresh(form.Binding->CreateObject());
            newRole = static_cast<TAgent *>(fresh.get())->RoleName();
        }));
        QVERIFY(filterHidden);
        QVERIFY(!roleWritable);
        QCOMPARE(newRole, QStringLiteral("Agent"));
    }

    // A user typed on the blank row with its user name only fails the name rules: OK and the filters are
    // off. Apply saves it while another user is current; saved, it no longer holds them off.
    void anAppliedUserFreesOkAndTheFilters()
    {
        QVERIFY(Bed.Start());
        bool offWhileNew = false, onAfterApply = false;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            const int other = 1;
            QVERIFY(form.RQGrid->RQObjects(other));
            // Typing on the blank row is what creates the user here; it has a user name but
            // neither first nor last name.
            TypeIntoCell(form.RQGrid, form.ColumnOf(AgentForm::diUsrName), form.RQGrid->RowCount() - 1,
                         QStringLiteral("nina"));
            QVERIFY(Agent(form, QStringLiteral("nina")));
            offWhileNew = !form.btnOK->isEnabled() && !form.cbFilterRole->isEnabled() && !form.AreaFilter->isEnabled();
            // Another user becomes current, so the buttons cannot be freed merely because the
            // saved user is the selected one.
            form.RQGrid->GoToCell(form.ColumnOf(AgentForm::diUsrName), other);
            SettleEvents();
            // Makes sure that the move took effect before Apply is pressed.
            QVERIFY(form.CurrentAgent() != Agent(form, QStringLiteral("nina")));
            form.btnApply->click();
            SettleEvents();
            QVERIFY(Agent(form, QStringLiteral("nina"))->IsSaved());
            // The same three controls as before the save, now without nina holding them off.
            onAfterApply = form.btnOK->isEnabled() && form.cbFilterRole->isEnabled() && form.AreaFilter->isEnabled();
        }));
        QVERIFY(offWhileNew);
        QVERIFY(onAfterApply);
    }

    // An e-mail address left in its edit with characters it refuses, then OK: the address is questioned
    // before the save. OK goes back to the edit and the window stays; Cancel shows the stored address
    // again and the window closes.
    void aRefusedEmailIsQuestionedAtOk_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("stays");
        // The columns are the answer to the question and whether the window is then still open.
        QTest::newRow("back to the edit") << int(QMessageBox::Ok) << true;
        QTest::newRow("drop the typing") << int(QMessageBox::Cancel) << false;
    }
    void aRefusedEmailIsQuestionedAtOk()
    {
        QFETCH(int, answer);
        QFETCH(bool, stays);
        QVERIFY(Bed.Start());
        QString stored, shownAfter;
        bool visibleAfter = false;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            const int row = RowOf(form, QStringLiteral("chen"));
            QVERIFY(row > 0);
            // Makes chen the current user, so the e-mail edit shows that user's address.
            form.RQGrid->GoToCell(form.ColumnOf(AgentForm::diUsrName), row);
            SettleEvents();
            QCOMPARE(form.CurrentAgent(), Agent(form, QStringLiteral("chen")));
            stored = form.edtEmail->text();
            // The stored address with refused characters appended, so that both outcomes can be
            // told apart by the text alone.
            const QString typed = stored + QStringLiteral("a'b\"c;--");
            form.edtEmail->setText(typed);
            MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
            form.btnOK->click();
            SettleEvents();
            // One question for one click: the save must not ask again about the same address.
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            QVERIFY(MessageBoxHook::ShownTexts().first().startsWith(QStringLiteral("Value for ")));
            visibleAfter = form.isVisible();
            shownAfter = form.edtEmail->text();
            QCOMPARE(shownAfter, stays ? typed : stored);
            // The window is still open in this case. The good address goes back in and OK closes
            // it; visibleAfter was read before, so the result is not touched.
            if (stays) {
                form.edtEmail->setText(stored);
                form.btnOK->click();
                SettleEvents();
            }
        }));
        QCOMPARE(visibleAfter, stays);
    }

    // An address with characters it refuses still in its edit, then a scroll bar's own menu opened over
    // the window: the menu takes the keys for a while, the edit is not left, so nothing is asked and the
    // menu stays open until it is closed. Leaving the edit afterwards questions the address.
    void aMenuOverTheWindowLeavesTheEmailEditAsItIs()
    {
        QVERIFY(Bed.Start());
        QStringList askedInMenu;
        bool menuOpen = false;
        QString typedInMenu, typed;
        // Focus is what this test is about, and a widget gets it in a shown, active window only.
        QVERIFY(Bed.InShownWindow([&](TAgentFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            const int row = RowOf(form, QStringLiteral("chen"));
            QVERIFY(row > 0);
            form.RQGrid->GoToCell(form.ColumnOf(AgentForm::diUsrName), row);
            SettleEvents();
            QApplication::setActiveWindow(&form);
            form.edtEmail->setFocus(Qt::MouseFocusReason);
            QVERIFY(form.edtEmail->hasFocus());
            // The typing then replaces the stored address, so the edit holds exactly the typed
            // text.
            form.edtEmail->selectAll();
            typed = QStringLiteral("a'b\"c;--");
            QTest::keyClicks(form.edtEmail, typed);
            auto *bar = form.findChildren<QScrollBar *>().value(0);
            QVERIFY(bar);
            // Queued before the event is sent, since the scroll bar's menu runs an event loop of
            // its own. The timer fires in there, records what the menu finds and closes it, which
            // lets sendEvent return.
            QTimer::singleShot(0, [&] {
                menuOpen = qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr;
                askedInMenu = MessageBoxHook::ShownTexts();
                typedInMenu = form.edtEmail->text();
                if (QWidget *menu = QApplication::activePopupWidget())
                    menu->close();
            });
            QContextMenuEvent event(QContextMenuEvent::Mouse, bar->rect().center(), bar->mapToGlobal(bar->rect().center()));
            QApplication::sendEvent(bar, &event);
            SettleEvents();
            // (Offscreen a closed menu leaves no window active: the administrator is back in the window.)
            QApplication::setActiveWindow(&form);
            QVERIFY(form.edtEmail->hasFocus());
            // The answer for the question that leaving the edit raises; the Tab key below is what
            // leaves it.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            QTest::keyClick(form.edtEmail, Qt::Key_Tab);
            SettleEvents();
        }));
        QVERIFY(menuOpen);
        QCOMPARE(askedInMenu, QStringList());
        QCOMPARE(typedInMenu, typed);
        // One box over the whole test, and as none was shown during the menu, it belongs to the
        // Tab key.
        QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
        QVERIFY(MessageBoxHook::ShownTexts().first().startsWith(QStringLiteral("Value for ")));
    }

    // A new user's "Belongs to subarea" asks to save first; Cancel opens nothing and sends nothing.
    // Coming back to an area shows the same users as choosing it the first time.
    void newUserSubAreasAskFirstAndAreasReloadAlike()
    {
        QVERIFY(Bed.Start());
        QStringList first, again;
        bool dialogOpened = false;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            first = Keys(form);
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // Compared as a list, so the order of the rows has to be the same too, not only the
            // users.
            again = Keys(form);
            auto *fresh = static_cast<TAgent *>(form.Binding->CreateObject());
            fresh->SetDBName(QStringLiteral("newbie"));
            form.Agents()->Add(fresh);
            form.Binding->AddObject(fresh);
            form.RQGrid->SelectCell(0, form.RQGrid->RowOf(fresh));
            MessageDlgExHook::SetNextAnswers({{MsgDlgBtnModalResult(mbCancel), false}});
            // Does its work only if the dialog opens against expectation: it notes the fact and
            // closes the dialog, so the test fails instead of hanging.
            QTimer::singleShot(0, &form, [&] {
                if (auto *dlg = qobject_cast<TAgentSubAreaFrm *>(QApplication::activeModalWidget())) {
                    dialogOpened = true;
                    dlg->reject();
                }
            });
            form.btnModAreaClick();
            // Lets the queued timer run while the window and the locals it refers to still exist.
            QCoreApplication::processEvents();
            // Takes the new user away again, so nothing unsaved is left when the window closes.
            form.Binding->Grid()->StdDel();
        }));
        QCOMPARE(again, first);
        QCOMPARE(MessageDlgExHook::Asked().size(), 1);
        QCOMPARE(MessageDlgExHook::Asked().first().Message,
                 QStringLiteral("Before editing user details, the user needs to be saved."));
        QVERIFY(!dialogOpened);
        QCOMPARE(Calls("AgentAdd2"), 0);
    }

    // A queue and a sub area that share their display names with others: the one chosen in the cell is the
    // one stored, and the cell's editor opens on the user's own.
    void queuesAndTeamsOfOneNameAreStoredByKey()
    {
        // The display name is copied from nin_support, so the two queues can be told apart by key
        // alone.
        Bed.Servers->Host().Exec("INSERT INTO dom_domain (domain_name, orgarea_name, gui_description, media, direction, "
                                 "distribution) SELECT 'nin_twin', 'nor', gui_description, 'call', 'incoming', 'push' "
                                 "FROM dom_domain WHERE domain_name = 'nin_support'");
        Bed.Servers->Host().Exec("INSERT INTO subarea (subarea_name, orgarea_name, gui_description) SELECT "
                                 "'north_twin', 'nor', gui_description FROM subarea WHERE subarea_name = 'north_team1'");
        // Makes chen a member of the second sub area, so that it can be chosen as the user's team.
        Bed.Servers->Host().Exec("INSERT INTO subarea_object (subarea_name, object_class_name, object_name) VALUES "
                                 "('north_twin', 'agent', 'chen')");
        QVERIFY(Bed.Start());
        // Finds an item by the key of the object behind it, as the text would fit two items.
        // Entries without an object are passed over; -1 means the key is not offered.
        const auto itemOf = [](QComboBox *Box, const QString &Key) {
            for (int i = 0; i < Box->count(); ++i)
                if (auto *o = static_cast<TRQObject *>(Box->itemData(i).value<void *>()); o && o->DBName() == Key)
                    return i;
            return -1;
        };
        QStringList reopened;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            TRQGridFrame *grid = form.RQGrid;
            const int row = RowOf(form, QStringLiteral("chen"));
            const struct
            {
                AgentForm::TDataItemType Item;
                QComboBox *Box;
                QString Twin, Original;
            } cases[] = {{AgentForm::diPrimQ, form.cbPrimaryQueue, "nin_twin", "nin_support"},
                         {AgentForm::diPrimSub, form.cbPrimSub, "north_twin", "north_team1"}};
            for (const auto &c : cases) {
                const int col = form.ColumnOf(c.Item);
                grid->GoToCell(col, row);
                grid->Edit(col, row);
                QCOMPARE(grid->CurrentEditor(), static_cast<QWidget *>(c.Box));
                const int twin = itemOf(c.Box, c.Twin), original = itemOf(c.Box, c.Original);
                QVERIFY2(twin >= 0 && original >= 0, qPrintable(c.Twin));
                // Confirms that the texts really are equal; otherwise a lookup by text would pass
                // as well.
                QCOMPARE(c.Box->itemText(twin), c.Box->itemText(original));
                c.Box->setCurrentIndex(twin);
                grid->CommitEditor();
                // Opened again, the editor shows the user's own item, not the first of its name.
                grid->Edit(col, row);
                auto *shown = static_cast<TRQObject *>(c.Box->currentData().value<void *>());
                reopened << (shown ? shown->DBName() : QString());
                // Closed before the next case opens an editor in another column.
                grid->HideEditor();
            }
            QVERIFY(form.btnApply->isEnabled());
            form.btnApply->click();
        }));
        QCOMPARE(reopened, (QStringList{"nin_twin", "north_twin"}));
        // Both stored keys in one text, read from the database after the Apply.
        QCOMPARE(Sql("SELECT primary_domain_call_inc || '|' || primary_subarea_name FROM agent_setting "
                     "WHERE agent_name = 'chen'"),
                 QStringLiteral("nin_twin|north_twin"));
    }
};

// Qt Test supplies main() and the application object here; the include below brings in the
// meta-object code of the class declared in this source file.
QTEST_MAIN(TAgentFrmAdminTest)
#include "agentfrm_admin_qtest.moc"
