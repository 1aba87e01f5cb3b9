// The window "User accounts" inside Admin against the three test servers, opened by its action: the
// users of an area with their details, changes kept until Apply or OK, adding, duplicating and
// deleting users, the saving questions and their "Don't show" choice, a failure in the middle of an
// Apply, and the dialogs the details panel opens.
#include "users/gui/agentfrm.h"

#include "base/gui/messagedialogs.h"
#include "model/agent.h"
#include "model/agentlist.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/areafilterframe.h"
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
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

class TAgentFrmAdminTest : public QObject
{
    Q_OBJECT
    TAdminStartBed Bed;

    bool InWindow(const std::function<void(TAgentFrm &)> &Inside)
    {
        return RunInActionWindow<TAgentFrm>(*Bed.Main, QStringLiteral("actUserAccounts"), Inside);
    }
    static void ChooseArea(TAreaFilterFrame *Filter, const QString &Area, const QString &Sub = QStringLiteral("[All]"))
    {
        const int org = Filter->cbOrgArea->findText(Area);
        if (Filter->cbOrgArea->currentIndex() != org) {
            Filter->cbOrgArea->setCurrentIndex(org);
            Filter->ChooseOrgIndex(org);
        }
        const int sub = Filter->cbSubArea->findText(Sub);
        Filter->cbSubArea->setCurrentIndex(sub);
        Filter->ChooseSubIndex(sub);
    }
    static QStringList Keys(TAgentFrm &Form)
    {
        QStringList keys;
        for (int r = 1; r < Form.RQGrid->RowCount(); ++r)
            if (TRQObject *o = Form.RQGrid->RQObjects(r))
                keys << o->DBName();
        return keys;
    }
    static int RowOf(TAgentFrm &Form, const QString &Key)
    {
        for (int r = 1; r < Form.RQGrid->RowCount(); ++r)
            if (TRQObject *o = Form.RQGrid->RQObjects(r); o && o->DBName() == Key)
                return r;
        return -1;
    }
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
        if (!c.Write || (c.CanEdit && !c.CanEdit(*a)) || (c.Rule && !c.Rule(*a, Value, err))) {
            if (Err)
                *Err = err;
            return false;
        }
        c.Write(*a, Value);
        Form.Binding->RefreshObject(a);
        Form.Binding->OnChanged();
        // The window's queued button refresh.
        QCoreApplication::processEvents();
        return true;
    }
    QString Sql(const QString &Query) { return Bed.Column(Query).value(0); }
    int Calls(const char *Name) { return Bed.Servers->Host().CallCount(QString::fromLatin1(Name)); }
    // Five users of North the tests change.
    void AddNorthUsers()
    {
        for (int i = 1; i <= 5; ++i) {
            const QString n = QStringLiteral("nuser%1").arg(i);
            Bed.Servers->Host().Exec(QStringLiteral("INSERT INTO agent (agent_name, first_name, last_name) VALUES ('%1', 'N%2', 'User')").arg(n).arg(i));
            Bed.Servers->Host().Exec(QStringLiteral("INSERT INTO agent_detail (agent_name, orgarea_name) VALUES ('%1', 'nor')").arg(n));
            Bed.Servers->Host().Exec(QStringLiteral("INSERT OR IGNORE INTO agent_setting (agent_name) VALUES ('%1')").arg(n));
            Bed.Servers->Host().Exec(QStringLiteral("INSERT INTO agent_role (agent_name, role_id) SELECT '%1', role_id FROM agent_role WHERE agent_name = 'agent1'").arg(n));
        }
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(Bed.Begin());
        QString error;
        QVERIFY2(Bed.Servers->LoadDemoData(&error), qPrintable(error));
        MessageDlgExHook::Reset();
        MessageBoxHook::Activate();
    }
    void cleanup()
    {
        MessageDlgExHook::Reset();
        MessageBoxHook::Reset();
        Bed.End();
    }

    void showsTheAreasUsersWithTheirDetails()
    {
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
            emit form.cbFilterRole->activated(agentRole);
            agents = Keys(form);
            form.cbFilterRole->setCurrentIndex(0);
            emit form.cbFilterRole->activated(0);
            form.RQGrid->SelectCell(0, RowOf(form, QStringLiteral("chen")));
            int first = 0, last = 0;
            form.RQGrid->HasSuperCaption(form.ColumnOf(AgentForm::diDIDNr), group, first, last);
            team = form.RQGrid->Cells(form.ColumnOf(AgentForm::diPrimSub), form.RQGrid->Row());
            for (int i = 0; i < form.lbArea->count(); ++i)
                details << form.lbArea->item(i)->text() + QLatin1Char('|') + form.lbArea->item(i)->toolTip();
            subFormButtons = form.btnModArea->isEnabled() && form.btnModGroups->isEnabled() &&
                             form.btnSecurity->isEnabled() && form.btnDomains->isEnabled();
        }));
        QCOMPARE(title, QStringLiteral("User accounts"));
        QVERIFY2(north.contains(QStringLiteral("chen")), qPrintable(north.join(',')));
        // The demo's five users of North and the five above.
        QCOMPARE(north.size(), 10);
        team1.sort();
        QCOMPARE(team1, (QStringList{QStringLiteral("chen"), QStringLiteral("freja")}));
        QCOMPARE(without.size(), 6);
        QVERIFY(without.contains(QStringLiteral("ivar")));
        QVERIFY(!without.contains(QStringLiteral("chen")));
        QCOMPARE(group, QStringLiteral("Direct inward dialling (DID)"));
        QCOMPARE(firstRole, QStringLiteral("[All]"));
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
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            form.btnApply->click();
            shown = MessageBoxHook::ShownTexts();
            selected = form.RQGrid->RQObject() ? form.RQGrid->RQObject()->DBName() : QString();
            afterFirst = Sql(QStringLiteral("SELECT group_concat(did_tag, ',') FROM (SELECT did_tag FROM agent_setting WHERE agent_name LIKE 'nuser%' ORDER BY agent_name)"));
            form.btnApply->click();
            afterSecond = Sql(QStringLiteral("SELECT group_concat(did_tag, ',') FROM (SELECT did_tag FROM agent_setting WHERE agent_name LIKE 'nuser%' ORDER BY agent_name)"));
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
            auto *fresh = static_cast<TAgent *>(form.Binding->CreateObject());
            fresh->SetDBName(QStringLiteral("newbie"));
            form.Agents()->Add(fresh);
            form.Binding->AddObject(fresh);
            form.RQGrid->SelectCell(0, form.RQGrid->RowOf(fresh));
            form.RQGrid->StdDel();
            rowsAfterNew = Keys(form).size();
            form.RQGrid->SelectCell(0, RowOf(form, QStringLiteral("nuser5")));
            form.RQGrid->StdDel();
            rowsAfterMark = Keys(form).size();
            form.btnApply->click();
            rowsAfterApply = Keys(form).size();
        }));
        QCOMPARE(rowsAfterNew, rowsBefore);
        QCOMPARE(rowsAfterMark, rowsBefore);
        QCOMPARE(rowsAfterApply, rowsBefore - 1);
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
            name.Rule(*fresh, QStringLiteral("CHEN"), dupErr);
            QString err;
            QVERIFY(name.Rule(*fresh, QStringLiteral("Nelly"), err));
            name.Write(*fresh, QStringLiteral("Nelly"));
            fresh->SetFirstName(QStringLiteral("Nelly"));
            fresh->SetLastName(QStringLiteral("North"));
            if (fresh->RoleName().isEmpty())
                fresh->SetRoleName(Agent(form, QStringLiteral("chen"))->RoleName());
            form.Binding->OnChanged();
            savedNameEditable = name.CanEdit(*Agent(form, QStringLiteral("chen")));
            form.btnOK->click();
        }));
        QCOMPARE(dupErr, QStringLiteral("The user name already exists."));
        QVERIFY(!savedNameEditable);
        QCOMPARE(Calls("AgentAdd2"), 1);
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
            QVERIFY(Type(form, QStringLiteral("nuser1"), AgentForm::diDIDTag, QStringLiteral("t1")));
            form.RQGrid->SelectCell(0, RowOf(form, QStringLiteral("nuser1")));
            // Answered Cancel with the box ticked: nothing opens, nothing is saved.
            MessageDlgExHook::SetNextAnswers({{MsgDlgBtnModalResult(mbCancel), true}});
            form.btnSecurityClick();
            flagsAfter = form.AskFlags();
            form.reject();
        }));
        QCOMPARE(MessageDlgExHook::Asked().size(), 1);
        QCOMPARE(MessageDlgExHook::Asked().first().Message, QStringLiteral("Before editing user details, the user needs to be saved."));
        QCOMPARE(MessageDlgExHook::Asked().first().CheckCaption, QStringLiteral("Don't show this message again"));
        QCOMPARE(flagsAfter, 5u);
        QCOMPARE(Sql(QStringLiteral("SELECT did_tag FROM agent_setting WHERE agent_name = 'nuser1'")), QString());
        // The next opening asks no more: the security window opens after the user was saved.
        bool securityOpened = false;
        MessageDlgExHook::Reset();
        MessageDlgExHook::SetNextAnswers({});
        unsigned flagsNext = 0;
        QVERIFY(InWindow([&](TAgentFrm &form) {
            flagsNext = form.AskFlags();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            QVERIFY(Type(form, QStringLiteral("nuser1"), AgentForm::diDIDTag, QStringLiteral("t1")));
            form.RQGrid->SelectCell(0, RowOf(form, QStringLiteral("nuser1")));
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
        QCOMPARE(Sql(QStringLiteral("SELECT did_tag FROM agent_setting WHERE agent_name = 'nuser1'")), QStringLiteral("t1"));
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
            filterHidden = form.cbFilterRole->isHidden() && form.lblFilterRole->isHidden();
            roleWritable = bool(form.Binding->Column(form.ColumnOf(AgentForm::diRole)).Write);
            std::unique_ptr<TRQObject> fresh(form.Binding->CreateObject());
            newRole = static_cast<TAgent *>(fresh.get())->RoleName();
        }));
        QVERIFY(filterHidden);
        QVERIFY(!roleWritable);
        QCOMPARE(newRole, QStringLiteral("Agent"));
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
            again = Keys(form);
            auto *fresh = static_cast<TAgent *>(form.Binding->CreateObject());
            fresh->SetDBName(QStringLiteral("newbie"));
            form.Agents()->Add(fresh);
            form.Binding->AddObject(fresh);
            form.RQGrid->SelectCell(0, form.RQGrid->RowOf(fresh));
            MessageDlgExHook::SetNextAnswers({{MsgDlgBtnModalResult(mbCancel), false}});
            QTimer::singleShot(0, &form, [&] {
                if (auto *dlg = qobject_cast<TAgentSubAreaFrm *>(QApplication::activeModalWidget())) {
                    dialogOpened = true;
                    dlg->reject();
                }
            });
            form.btnModAreaClick();
            QCoreApplication::processEvents();
            form.Binding->Grid()->StdDel();
        }));
        QCOMPARE(again, first);
        QCOMPARE(MessageDlgExHook::Asked().size(), 1);
        QCOMPARE(MessageDlgExHook::Asked().first().Message,
                 QStringLiteral("Before editing user details, the user needs to be saved."));
        QVERIFY(!dialogOpened);
        QCOMPARE(Calls("AgentAdd2"), 0);
    }
};

QTEST_MAIN(TAgentFrmAdminTest)
#include "agentfrm_admin_qtest.moc"
