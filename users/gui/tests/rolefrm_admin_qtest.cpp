// The access roles window through Admin's own session against the test servers, opened by its action
// (or by the main window's role opener): read-only below the own level, duplicate names, the locks of
// a system role, the client-type filter, the hint, the grants and revokes of a save, a role users hold
// kept, Cancel after a rename, and the marked role.
#include "base/gui/messagedialogs.h"
#include "connection/session/rquser.h"
#include "model/accessfunc.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/sellistframe.h"
#include "users/gui/rolefrm.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QTableView>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

// Each test sets up the test servers' data, starts Admin through StartWithRoleRight, and then
// works on the window inside a lambda given to InWindow. A failing QVERIFY or QCOMPARE returns
// only from the function it stands in, so inside a lambda or a helper it ends that part and not
// the whole test. What a save did is checked after the window is closed, against the call log and
// the server's tables.
class TRoleFrmAdminTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TRoleFrm> Bed{QStringLiteral("actRoles")};

    // The administrator's level on roles; Admin started.
    bool StartWithRoleRight(const QString &Right)
    {
        // The row is in the table before Admin starts. Both %1 take the same text, so "own"
        // becomes the right's name as well as its description. The tests use "modify" for the
        // read-only window and "own" for the editable one.
        Bed.Servers->Host().Exec(
            QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                           "object_class_name, object_class_gui_description) VALUES ('admin', '%1', '%1', 'role', "
                           "'Roles')")
                .arg(Right));
        return Bed.Start();
    }
    bool InWindow(const std::function<void(TRoleFrm &)> &Inside) { return Bed.InWindow(Inside); }
    static TRole *RoleNamed(TRoleFrm &Form, const QString &Name)
    {
        // Row 0 is the header, so the roles begin at 1. A row may have no role, as the blank row
        // at the end, hence the null test before the name is read. The comparison is
        // case-sensitive and the first match wins.
        for (int r = 1; r < Form.rqgRoles->RowCount(); ++r)
            if (TRole *role = Form.RowRole(r); role && role->GuiName() == Name)
                return role;
        // Null means no row shows that name; tests use this with QVERIFY to ask whether a role is
        // listed.
        return nullptr;
    }
    static void Select(TRoleFrm &Form, const QString &Name)
    {
        // The name must be one the grid shows, since the lookup's result is passed on as it is.
        // UpdateDetails is called directly so that the buttons and both lists belong to the chosen
        // role before a test reads them.
        Form.rqgRoles->SelectRow(Form.RowOfRole(RoleNamed(Form, Name)));
        Form.UpdateDetails();
    }
    static QStringList Texts(const QListWidget *Box)
    {
        // The texts keep the order of the list, which counts where a test compares the whole
        // result.
        QStringList texts;
        for (int i = 0; i < Box->count(); ++i)
            texts << Box->item(i)->text();
        return texts;
    }
    static QStringList SessionRoleNames()
    {
        QStringList names;
        for (TRQObject *o : CurrentUser()->Roles())
            names << o->GuiName();
        // Sorted, so that two snapshots compare equal whatever order the session holds its roles
        // in.
        names.sort();
        return names;
    }
    // Moves the entry of that text from one list of the frame to the other.
    static void Move(TSelListFrame *Frame, const QString &Text, bool Select)
    {
        // The source list depends on the direction: an entry to be added is looked for among the
        // available ones, one to be removed among the selected ones.
        QListWidget *box = Select ? Frame->lbAvailable : Frame->lbSelected;
        // Entries left selected from an earlier step would otherwise move along with the wanted
        // one.
        box->clearSelection();
        const auto items = box->findItems(Text, Qt::MatchExactly);
        // Exactly one entry must match. With none, first() would have nothing to return, so the
        // check has to come before it.
        QCOMPARE(items.size(), 1);
        items.first()->setSelected(true);
        if (Select)
            Frame->SelectClick();
        else
            Frame->UnselectClick();
    }

private slots:
    // Runs once, before the first test and its init().
    void initTestCase() { Bed.UseTemporaryHives(); }
    // Qt Test calls this before each test function and skips the function when the check fails.
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup() { Bed.End(); }

    // Below own every role shows, read-only, without a blank row and with both buttons disabled.
    void belowOwnEverythingReadOnly()
    {
        QVERIFY(StartWithRoleRight(QStringLiteral("modify")));
        QVERIFY(InWindow([](TRoleFrm &form) {
            QVERIFY(!form.CanEdit());
            QCOMPARE(form.windowTitle(), QStringLiteral("Access roles"));
            // The header and three roles make 4. At the level "own" the header, two managed roles
            // and the blank row also make 4, so the count alone does not tell the two cases apart;
            // the role looked up next does.
            QCOMPARE(form.rqgRoles->RowCount(), 1 + 3);
            QVERIFY(RoleNamed(form, QStringLiteral("System administrator")));
            Select(form, QStringLiteral("Agent"));
            QVERIFY(!form.btnDup->isEnabled());
            QVERIFY(!form.btnDel->isEnabled());
            QVERIFY(form.slfFunc->ReadOnly());
            QVERIFY(form.slfRoles->ReadOnly());
            // Column 0 holds the role's name.
            QVERIFY(!form.rqgRoles->CanEditCell(0, form.rqgRoles->Row()));
        }));
    }

    // Two copies of one role: "X_Copy", then "X_Copy(1)"; a system role is locked.
    void duplicateNamesAndSystemRoleLocks()
    {
        QVERIFY(StartWithRoleRight(QStringLiteral("own")));
        QVERIFY(InWindow([](TRoleFrm &form) {
            QVERIFY(form.CanEdit());
            QCOMPARE(form.rqgRoles->RowCount(), 1 + 2 + 1); // the managed roles and the blank row
            Select(form, QStringLiteral("Agent"));
            QVERIFY(form.btnDup->isEnabled());
            QVERIFY(form.btnDel->isEnabled());
            QVERIFY(!form.slfFunc->ReadOnly());
            form.btnDup->click();
            // The copy's name is committed before the next copy is made, so that "Agent_Copy" is
            // already taken and the second one has to become "Agent_Copy(1)".
            form.rqgRoles->CommitEditor();
            // Agent is chosen again so that both copies come from the same role and the second
            // does not become a copy of the copy.
            Select(form, QStringLiteral("Agent"));
            form.btnDup->click();
            form.rqgRoles->CommitEditor();
            QVERIFY(RoleNamed(form, QStringLiteral("Agent_Copy")));
            TRole *second = RoleNamed(form, QStringLiteral("Agent_Copy(1)"));
            QVERIFY(second);
            QVERIFY(second->IsNew());
            // Agent holds one function, "View Users", and the copy takes it over.
            QCOMPARE(second->AccessFunctions().Count(), 1);

            Select(form, QStringLiteral("Supervisor"));
            QVERIFY(!form.btnDup->isEnabled());
            QVERIFY(!form.btnDel->isEnabled());
            QVERIFY(form.slfFunc->ReadOnly());
            QVERIFY(form.slfRoles->ReadOnly());
            QVERIFY(!form.rqgRoles->CanEditCell(0, form.rqgRoles->Row()));
            // Called directly, past the disabled button: the method itself has to refuse a system
            // role.
            QVERIFY(!form.GridDuplicate());
        }));
    }

    // The name of another role, in any case, is refused in the blank row and on a rename; nothing is sent.
    void aNameOfAnotherRoleIsRefused()
    {
        QVERIFY(StartWithRoleRight(QStringLiteral("own")));
        TSpHost &host = Bed.Servers->Host();
        QVERIFY(InWindow([&host](TRoleFrm &form) {
            TRQGridFrame *grid = form.rqgRoles;
            // The row number is taken once, before the edits; it stays valid because a refused
            // name adds no row.
            const int agent = form.RowOfRole(RoleNamed(form, QStringLiteral("Agent")));
            // The first case types into the last row, the blank one, and the second renames Agent.
            // Both names differ from the existing ones only in case.
            const struct
            {
                int Row;
                const char *Name;
            } cases[] = {{grid->RowCount() - 1, "AGENT"}, {agent, "supervisor"}};
            for (const auto &c : cases) {
                const int rows = grid->RowCount();
                // The answer is queued before the commit, because the message comes up during it
                // and nobody is there to close the box.
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                grid->GoToCell(0, c.Row);
                grid->Edit(0, c.Row);
                auto *edit = qobject_cast<QLineEdit *>(grid->CurrentEditor());
                QVERIFY(edit);
                edit->setText(QString::fromLatin1(c.Name));
                grid->CommitEditor();
                // The shown texts add up over the cases, so the position of the case, 0 or 1,
                // picks its own message. If no message came, value() gives an empty text and the
                // comparison fails without reading past the list.
                QCOMPARE(MessageBoxHook::ShownTexts().value(int(&c - cases)),
                         QStringLiteral("The name of the role is not unique."));
                // A refused name in the blank row must not leave a new role behind.
                QCOMPARE(grid->RowCount(), rows);
            }
            // Both the grid's text and the role object must have kept the old name after the
            // refused rename.
            QCOMPARE(grid->Cells(0, agent), QStringLiteral("Agent"));
            QCOMPARE(RoleNamed(form, QStringLiteral("Agent"))->GuiName(), QStringLiteral("Agent"));
            // Emptied right before OK, so that the log holds only what the save sends.
            host.ClearCallLog();
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The pattern is anchored at both ends, so only calls named exactly RoleAdd or RoleChange
        // count, and not longer names such as RoleAccessFunctionGrant.
        QVERIFY(host.CallLog().filter(QRegularExpression(QStringLiteral("^Role(Add|Change)$"))).isEmpty());
    }

    // "[Others]" lists only the functions of no client type; the hint counts client types.
    void clientFilterAndHint()
    {
        TSpHost &host = Bed.Servers->Host();
        // A new object class with one function, added before Admin starts. The test ties it to no
        // client type, which makes "View Reports" the one entry expected under "[Others]".
        host.Exec("INSERT INTO access_object_class (object_class_name, gui_description) VALUES ('report', 'Reports')");
        host.Exec("INSERT INTO access_function (right_name, object_class_name) VALUES ('view', 'report')");
        QVERIFY(StartWithRoleRight(QStringLiteral("own")));
        QVERIFY(InWindow([](TRoleFrm &form) {
            QCOMPARE(form.cbClients->itemText(0), QStringLiteral("[All]"));
            QCOMPARE(form.cbClients->itemText(form.cbClients->count() - 1), QStringLiteral("[Others]"));
            // Two client types stand between "[All]" and "[Others]".
            QCOMPARE(form.cbClients->count(), 2 + 2);
            Select(form, QStringLiteral("Agent"));
            QVERIFY(Texts(form.slfFunc->lbAvailable).contains(QStringLiteral("Own Users")));
            form.cbClients->setCurrentIndex(form.cbClients->count() - 1);
            QCOMPARE(Texts(form.slfFunc->lbAvailable), QStringList{QStringLiteral("View Reports")});
            form.cbClients->setCurrentIndex(form.cbClients->findText(QStringLiteral("Agent application")));
            // An entry reads as the right followed by its object class, so the ending tells which
            // class the function belongs to.
            for (const QString &text : Texts(form.slfFunc->lbAvailable))
                QVERIFY2(text.endsWith(QStringLiteral("Users")), qPrintable(text));

            // "View Users" applies to both client types.
            TRole *agent = RoleNamed(form, QStringLiteral("Agent"));
            QCOMPARE(form.RoleHint(agent),
                     QStringLiteral("This role have functions that are relevant for:\r\nAll clients"));
            // Back to "[All]" first: Move finds an entry by its text in the list, and with the
            // filter on "Agent application" neither "View Groups" nor "View Reports" is listed.
            form.cbClients->setCurrentIndex(0);
            Move(form.slfFunc, QStringLiteral("View Users"), false);
            Move(form.slfFunc, QStringLiteral("View Groups"), true);
            Move(form.slfFunc, QStringLiteral("View Reports"), true);
            // The role now holds "View Groups" and "View Reports". The first counts as 1 for
            // Administration; the second belongs to no client type and adds no line.
            QCOMPARE(form.RoleHint(agent), QStringLiteral("This role have functions that are relevant for:\r\n"
                                                          "  1 (1 dedicated) Administration"));
            // Moving entries marks the role as changed at once, before anything is saved.
            QVERIFY(agent->IsChildChanged());

            // Over a system role's image the hint says it is locked.
            TRole *supervisor = RoleNamed(form, QStringLiteral("Supervisor"));
            const int row = form.RowOfRole(supervisor);
            // The frame counts the header as row 0 and the model does not, so row 2 of the frame
            // is row 1 of the model.
            const QRect cell = form.rqgRoles->Grid()->visualRect(form.rqgRoles->Grid()->model()->index(row - 1, 0));
            TGridHintInfo info;
            // The hint depends on the position within the cell: 4 pixels from the right edge lies
            // on the image, 4 from the left on the name.
            QVERIFY(form.rqgRoles->GridHintShow(0, row, QPoint(cell.right() - 4, cell.center().y()), info));
            QCOMPARE(info.HintStr, QStringLiteral("This is a system role, and it cannot be deleted or modified."));
            QVERIFY(form.rqgRoles->GridHintShow(0, row, QPoint(cell.left() + 4, cell.center().y()), info));
            QVERIFY(info.HintStr.startsWith(QStringLiteral("This role have functions that are relevant for:")));
        }));
    }

    // The mouse resting on a system role's image shows why it is locked, on the role's name its clients.
    void hoveringTheSystemImageShowsItsHint()
    {
        QVERIFY(StartWithRoleRight(QStringLiteral("own")));
        QVERIFY(InWindow([](TRoleFrm &form) {
            form.show();
            // The positions below come from the cell's rectangle on screen, so the window has to
            // be really shown first.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            const int row = form.RowOfRole(RoleNamed(form, QStringLiteral("Supervisor")));
            QTableView *view = form.rqgRoles->Grid();
            const QRect cell = view->visualRect(view->model()->index(row - 1, 0));
            // QRect::right() is the last pixel inside the cell. From right - 17 to right are
            // therefore 18 pixels, the 16 and 2 of the image, and right - 18 is the first one that
            // belongs to the name.
            const struct
            {
                QPoint At;
                QString Hint;
            } cases[] = {
                {QPoint(cell.right() - TRoleFrm::SystemImageWidth() / 2, cell.center().y()),
                 QStringLiteral("This is a system role, and it cannot be deleted or modified.")},
                {QPoint(cell.left() + 4, cell.center().y()),
                 QStringLiteral("This role have functions that are relevant for:")},
                // The system hint covers the 16 pixels of the image and 2 more, no further.
                {QPoint(cell.right() - 17, cell.center().y()),
                 QStringLiteral("This is a system role, and it cannot be deleted or modified.")},
                {QPoint(cell.right() - 18, cell.center().y()),
                 QStringLiteral("This role have functions that are relevant for:")},
            };
            for (const auto &c : cases) {
                // The tooltip event is sent straight to the viewport, which spares the wait for a
                // resting mouse. It carries the same point twice, in the viewport's and in screen
                // coordinates.
                QHelpEvent help(QEvent::ToolTip, c.At, view->viewport()->mapToGlobal(c.At));
                QApplication::sendEvent(view->viewport(), &help);
                auto *shown = form.rqgRoles->findChild<THintEx *>(QStringLiteral("GridHint"));
                QVERIFY(shown);
                // The hint may appear with a delay, so the check is repeated until it is visible
                // or the time runs out.
                QTRY_VERIFY(shown->isVisible());
                QVERIFY2(shown->HintText().startsWith(c.Hint), qPrintable(shown->HintText()));
                // Hidden again, so that the next case waits for its own hint and does not find
                // this one still showing.
                shown->HideHint();
            }
        }));
    }

    // OK sends one revoke for a removed function and one grant for an added one; a new role and its
    // rights follow in the second transaction.
    void saveSendsOneRevokeAndOneGrant()
    {
        QVERIFY(StartWithRoleRight(QStringLiteral("own")));
        TSpHost &host = Bed.Servers->Host();
        QVERIFY(InWindow([&host](TRoleFrm &form) {
            Select(form, QStringLiteral("Agent"));
            // One function out and one in: Agent ends with "View Groups" alone, which the query on
            // role 3 confirms after the save.
            Move(form.slfFunc, QStringLiteral("View Users"), false);
            Move(form.slfFunc, QStringLiteral("View Groups"), true);
            host.ClearCallLog();
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The grants go first, then the revokes: the server relies on that order.
        QCOMPARE(host.CallLog().filter(QRegularExpression(QStringLiteral("^RoleAccessFunction(Grant|Revoke)$"))),
                 (QStringList{QStringLiteral("RoleAccessFunctionGrant"), QStringLiteral("RoleAccessFunctionRevoke")}));
        QCOMPARE(Bed.Column("SELECT right_name || ' ' || object_class_name FROM role_access_function WHERE role_id = 3"),
                 QStringList{QStringLiteral("view group")});
        // A save that succeeds shows no message.
        QVERIFY(MessageBoxHook::ShownTexts().isEmpty());

        // The window is opened a second time in the same session, so the copy is made from Agent's
        // rights as just saved.
        QVERIFY(InWindow([](TRoleFrm &form) {
            Select(form, QStringLiteral("Agent"));
            form.btnDup->click();
            form.rqgRoles->CommitEditor();
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The new role is found by its name, since the test does not know the key it was given.
        // One row in the result means one role with one right.
        QCOMPARE(Bed.Column("SELECT r.gui_description || ' ' || a.right_name || ' ' || a.object_class_name FROM role r "
                            "JOIN role_access_function a ON a.role_id = r.role_id WHERE r.gui_description = 'Agent_Copy'"),
                 QStringList{QStringLiteral("Agent_Copy view group")});
    }

    // A role typed on the blank row is its maker's to manage: listed again on reopening, and deleted
    // from there.
    void aNewRoleStaysWithItsMaker()
    {
        QVERIFY(StartWithRoleRight(QStringLiteral("own")));
        QVERIFY(InWindow([](TRoleFrm &form) {
            const int blank = form.rqgRoles->RowCount() - 1;
            form.rqgRoles->Edit(0, blank);
            // The name goes through edtGuiDesc, the editor opened on the name column, and becomes
            // a role with the commit.
            form.edtGuiDesc->setText(QStringLiteral("Night shift"));
            form.rqgRoles->CommitEditor();
            QVERIFY(RoleNamed(form, QStringLiteral("Night shift")));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
        // The new role must be entered exactly once under managing role 1; without that it would
        // not be listed for its maker on reopening.
        QCOMPARE(Bed.Value("SELECT COUNT(*) FROM role_tree t JOIN role r ON r.role_id = t.managed_role_id "
                           "WHERE r.gui_description = 'Night shift' AND t.managing_role_id = 1"),
                 QStringLiteral("1"));
        QVERIFY(InWindow([](TRoleFrm &form) {
            // The header, the two managed roles and the new one, and the blank row: 5.
            QCOMPARE(form.rqgRoles->RowCount(), 1 + 3 + 1);
            QVERIFY(RoleNamed(form, QStringLiteral("Night shift")));
            Select(form, QStringLiteral("Night shift"));
            QVERIFY(form.btnDel->isEnabled());
            form.btnDel->click();
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Bed.Value("SELECT COUNT(*) FROM role WHERE gui_description = 'Night shift'"), QStringLiteral("0"));
    }

    // A role a user holds is not deleted: OK shows the server's reason and stays open, the role and its
    // user stay as they were, and the window opened again lists it.
    void aRoleUsersHoldIsNotDeleted()
    {
        QVERIFY(StartWithRoleRight(QStringLiteral("own")));
        QVERIFY(InWindow([](TRoleFrm &form) {
            Select(form, QStringLiteral("Agent"));
            QVERIFY(form.btnDel->isEnabled());
            form.btnDel->click();
            form.btnOK->click();
            // The refused save must leave the window open, and the comparison after it also proves
            // that just one message was shown.
            QVERIFY(form.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{
                         QStringLiteral("The change could not be saved because: The role is given to users "
                                        "and cannot be deleted.")});
            // The window is still open after the refusal, so the test closes it itself.
            form.btnCancel->click();
        }));
        QCOMPARE(Bed.Column(
                     "SELECT r.gui_description FROM agent_role a JOIN role r ON r.role_id = a.role_id WHERE "
                     "a.agent_name = 'agent1'"),
                 QStringList{QStringLiteral("Agent")});
        QVERIFY(InWindow([](TRoleFrm &form) {
            QVERIFY(RoleNamed(form, QStringLiteral("Agent")));
            // The reopened window must not show the role still marked for deletion from the
            // cancelled attempt.
            QVERIFY(!RoleNamed(form, QStringLiteral("Agent"))->IsDeleted());
        }));
    }

    // A refused save keeps the window open with the message; Cancel then leaves the session's roles as
    // the server holds them.
    void cancelLeavesTheSessionRolesAsOnTheServer()
    {
        QVERIFY(StartWithRoleRight(QStringLiteral("own")));
        // Taken before the window opens, as the state to return to.
        const QStringList before = SessionRoleNames();
        TSpHost &host = Bed.Servers->Host();
        QVERIFY(InWindow([&host](TRoleFrm &form) {
            Select(form, QStringLiteral("Agent"));
            form.rqgRoles->Edit(0, form.rqgRoles->Row());
            form.edtGuiDesc->setText(QStringLiteral("Helper"));
            form.rqgRoles->CommitEditor();
            QVERIFY(RoleNamed(form, QStringLiteral("Helper")));
            // Together with the rename this gives the save both a changed role and a new one. Only
            // the adding of the new one is made to fail.
            form.btnDup->click();
            form.rqgRoles->CommitEditor();
            TSpFault refused;
            refused.ResultCode = 1;
            // Set before OK, so that RoleAdd is answered with result code 1 during this save.
            host.InjectFault(QStringLiteral("RoleAdd"), refused);
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            // Only the fixed beginning is compared; the rest is the reason reported for the
            // failure.
            QVERIFY(MessageBoxHook::ShownTexts().value(0).startsWith(
                QStringLiteral("The change could not be saved because: ")));
            host.ClearFaults();
        }));
        // Neither "Helper" nor the copy may remain in the session's list.
        QCOMPARE(SessionRoleNames(), before);
        // The rename was part of the refused save, so the server must still hold the old name for
        // role 3.
        QCOMPARE(Bed.Column("SELECT gui_description FROM role WHERE role_id = 3"), QStringList{QStringLiteral("Agent")});
        // Equal names are not enough: no role may stay marked as changed, or the session would
        // differ from the server.
        for (TRQObject *o : CurrentUser()->Roles())
            QVERIFY2(o->IsSaved(), qPrintable(o->GuiName()));
    }

    // The user-account editor's opener: the role of that key marked, selected and drawn in bold.
    void showRoleFormMarksTheRole()
    {
        QVERIFY(StartWithRoleRight(QStringLiteral("own")));
        // Shows that the checks in the timer's function ran at all; it returns early when the
        // active modal window is not the roles window.
        bool seen = false;
        // Queued before the window is opened, because ShowRoleForm does not return while the modal
        // window is up. The timer fires in that window's event loop.
        QTimer::singleShot(0, Bed.Main.get(), [&seen] {
            auto *form = qobject_cast<TRoleFrm *>(QApplication::activeModalWidget());
            if (!form)
                return;
            seen = true;
            QVERIFY(form->Highlighted());
            QCOMPARE(form->Highlighted()->GuiName(), QStringLiteral("Agent"));
            QCOMPARE(form->CurrentRole(), form->Highlighted());
            // Closes the modal window, which lets ShowRoleForm return and the test go on.
            form->reject();
        });
        // "3" is the role_id of Agent, the same key the queries of the other tests use.
        Bed.Main->ShowRoleForm(QStringLiteral("3"));
        QVERIFY(seen);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TRoleFrmAdminTest)
#include "rolefrm_admin_qtest.moc"
