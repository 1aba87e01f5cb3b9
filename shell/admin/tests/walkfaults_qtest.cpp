// The steps of the faults the random walk found, each through Admin's own start against the test
// servers: the end of the program with an editor open (a close request, a lost connection), a value
// refused in the blank row of a list editor answered Cancel, and a new menu renamed and applied whose
// exits are then shown. Each ran into memory the window
// or the session had freed; run under the sanitizers, a step that touches freed memory ends the test.
#include "base/gui/messagedialogs.h"
#include "flows/gui/menuforms.h"
#include "flows/gui/tests/billingline_helper.h"
#include "flows/gui/tests/orderline_helper.h"
#include "routing/gui/domainfrm.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"
#include "users/gui/groupandskillfrm.h"
#include "users/gui/orgareafrm.h"
#include "users/gui/rolefrm.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Types into a cell's editor and leaves it as the user does (the focus goes elsewhere).
bool TypeAndTabAway(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    Grid->SelectCell(Col, Row);
    Grid->Edit(Col, Row);
    auto *edit = qobject_cast<QLineEdit *>(Grid->CurrentEditor());
    if (!edit)
        return false;
    edit->setText(Text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
    return true;
}

} // namespace

class TWalkFaultsTest : public QObject
{
    Q_OBJECT
    TAdminStartBed Bed;

    bool Start()
    {
        QString error;
        if (!Bed.Servers->LoadDemoData(&error))
            return false;
        return Bed.Start();
    }
    int Unregistered() const { return Bed.Servers->Central().ReceivedCount(QStringLiteral("unregisterClient")); }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup() { Bed.EndChecked(); }

    // SIGTERM (handed to the window as a close request) with "Queues and waiting lists" open: the
    // window closes and is freed before the session's catalogues its queues point into, then the
    // session ends.
    void closeRequestWithQueuesOpen()
    {
        QVERIFY(Start());
        bool open = false;
        QVERIFY(RunInActionWindow<TDomainFrm>(*Bed.Main, QStringLiteral("actDomains"), [&](TDomainFrm &) {
            open = true;
            Bed.Main->CloseOnRequest();
            // The session is still there: the window has not left its loop yet.
            QCOMPARE(Unregistered(), 0);
        }));
        QVERIFY(open);
        QTRY_COMPARE_WITH_TIMEOUT(Unregistered(), 1, 10000);
        QVERIFY(!Bed.Main->isVisible());
    }

    // "Connection to Quor Server has been lost" answered OK with "Groups and skills" open: the same
    // order, the window before the session.
    void lostConnectionWithGroupsAndSkillsOpen()
    {
        QVERIFY(Start());
        bool closed = false;
        QVERIFY(RunInActionWindow<TGroupAndSkillFrm>(*Bed.Main, QStringLiteral("actGroupsAndSkills"),
                                                      [&](TGroupAndSkillFrm &form) {
                                                          Bed.Servers->Central().CloseClients();
                                                          QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 10000);
                                                          closed = true;
                                                      }));
        QVERIFY(closed);
        QTRY_VERIFY_WITH_TIMEOUT(Bed.Main->IsClosing() && !Bed.Main->isVisible(), 10000);
        QVERIFY(MessageBoxHook::ShownTexts().contains(
            QStringLiteral("Connection to Quor Server has been lost. Quor Admin is terminated.")));
    }

    // A value the rule refuses typed into the blank row, the message answered Cancel: the row's new
    // object is taken out of the grid and of the list (which may own its objects) and freed once.
    void refusedValueInTheBlankRowCancelled_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("typed");
        QTest::newRow("a role's name that is not unique") << QStringLiteral("actRoles") << QStringLiteral("Agent");
        QTest::newRow("an area's short name that is too short")
            << QStringLiteral("actOrgAreas") << QStringLiteral("W1");
    }
    void refusedValueInTheBlankRowCancelled()
    {
        QFETCH(QString, action);
        QFETCH(QString, typed);
        QVERIFY(Start());
        int rowsBefore = -1, rowsAfter = -2;
        bool typedIn = false;
        const auto steps = [&](TRQGridFrame *grid, int column) {
            rowsBefore = grid->RowCount();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            typedIn = TypeAndTabAway(grid, column, grid->RowCount() - 1, typed);
            QCoreApplication::processEvents();
            rowsAfter = grid->RowCount();
            // The grid is drawn and asked again after the row went.
            grid->Grid()->viewport()->repaint();
            for (int r = 1; r < grid->RowCount(); ++r)
                if (TRQObject *o = grid->RQObjects(r))
                    QVERIFY(!o->GuiName().isNull());
        };
        if (action == QLatin1String("actRoles")) {
            QVERIFY(RunInActionWindow<TRoleFrm>(*Bed.Main, action,
                                                [&](TRoleFrm &form) { steps(form.rqgRoles, 0); }));
        } else {
            QVERIFY(RunInActionWindow<TOrgAreaFrm>(*Bed.Main, action, [&](TOrgAreaFrm &form) {
                steps(form.Grid, form.ColumnOf(oacShortName));
            }));
        }
        QVERIFY(typedIn);
        const QList<MessageBoxHook::TShownBox> shown = MessageBoxHook::Shown();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.first().Icon, QMessageBox::Warning);
        QCOMPARE(rowsAfter, rowsBefore);
    }

    // A new menu of a flow, renamed, Apply, then the Exits tab: the exits drawn and asked whether their
    // cells may be edited are the menu's own after the save.
    void newMenuRenamedAppliedThenItsExits()
    {
        QVERIFY(StartOnOrderLine(Bed, QStringLiteral("own"), true));
        int exits = -1;
        QVERIFY(RunInDialogueFrm(Bed, [&](TDialogueFrm &Form) {
            QVERIFY(InNewFlowObject<TfrmDialogMenu>(Form, QStringLiteral("Order line"), fotMenu,
                                                    [&](TfrmDialogMenu &Editor) {
                                                        Editor.edtName->setText(QStringLiteral("Renamed menu"));
                                                        RunQueued(Editor);
                                                        Editor.btnApply->click();
                                                        RunQueued(Editor);
                                                        Editor.pcPages->setCurrentWidget(Editor.tabExits);
                                                        QVERIFY(!Editor.grab().isNull());
                                                        TDlgObjMenuExitsFrame &f = *Editor.fmeExits;
                                                        exits = 0;
                                                        for (int r = 1; r < f.RowCount(); ++r) {
                                                            if (!f.RowOutlet(r))
                                                                continue;
                                                            ++exits;
                                                            f.GoToCell(TDlgObjMenuExitsFrame::mcName, r);
                                                            f.CanEditCell(TDlgObjMenuExitsFrame::mcName, r);
                                                            QVERIFY(!Editor.grab().isNull());
                                                        }
                                                        Editor.btnOK->click();
                                                    }));
        }));
        QVERIFY(exits > 0);
    }
};

QTEST_MAIN(TWalkFaultsTest)
#include "walkfaults_qtest.moc"
