// The counter, parameter, delay and assignment editors, opened from the flow editor in Admin against the test servers
// (the billing line's fixture): the counter limits' lower bound, the values saved in one batch and shown
// again on reopening, and the read-only view.
#include "billingline_helper.h"

#include "flows/assignment.h"
#include "flows/branchobjects.h"
#include "flows/gui/assignmentframe.h"
#include "flows/gui/branchforms.h"
#include "flows/gui/exitsframe.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/spinedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

// Drives the counter, delay, assignment and parameter editors through Admin's own window and
// judges them from both ends: what the widgets show, and what reaches the database and the
// gateway. The fixture comes from the TBillingLineBed base, whose bed is begun before each test
// and ended after it, while each test starts Admin itself because the right differs. A save is
// checked by calling Mark, pressing OK and reading WriteRequests, in that order. Rows are then
// changed directly on the server and the editor reopened, so that a value kept in memory cannot
// pass for one read again.
class TBranchFormsAdminTest : public QObject, public TBillingLineBed
{
    Q_OBJECT
    QStringList Limits()
    {
        // The order by outlet id makes the list comparable by position; without it the database
        // may return the rows in any order.
        return Bed.Column(QStringLiteral("SELECT max_no_of_passes FROM outlet_value WHERE dialog_flow_id = 49 AND "
                                         "dialog_object_id = 2 ORDER BY object_outlet_id"));
    }

private slots:
    // Qt Test finds these slots by name in this class's meta-object. The base is no QObject, so
    // its methods have to be forwarded here.
    void initTestCase() { InitCase(); }
    // A failed check here makes Qt Test skip the test function, so no test runs on a bed that did
    // not begin.
    void init() { QVERIFY(Init()); }
    // The base gathers the malformed calls before it ends the bed and checks them only afterwards,
    // so a failure there cannot leave the servers running.
    void cleanup() { Cleanup(); }

    // 0 is refused as a limit while all other limits are 0 and taken once another has one; every outlet row's
    // limit can be edited; the limits, the initial value and the loop go out in one batch and come back.
    void counterLimitsAndSave()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        // A failed check inside a lambda returns from that lambda only. The steps after it still
        // run, so the first failure reported is the one to look at.
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InBilling<TfrmDlgCounter>(Form, "Retry counter", [&](TfrmDlgCounter &Dlg) {
                TCounterExitsFrame &f = *Dlg.fmeExits;
                QCOMPARE(f.Captions(1), QStringLiteral("Counter limit"));
                QCOMPARE(GridColumnTexts(f, 1), QStringList({"0", "0"}));
                // The last outlet is the last row of the grid, so the loop below meets outlet rows
                // only.
                QCOMPARE(f.LastOutletRow(), f.RowCount() - 1);
                for (int row = TRQGridFrame::FixedRows(); row < f.RowCount(); ++row)
                    QVERIFY(f.CanEditCell(1, row));
                QCOMPARE(Dlg.sedStart->Value(), 1);
                QVERIFY(!Dlg.chLoopback->isChecked());
                const int first = TRQGridFrame::FixedRows();
                // While the other limit is 0 the editor starts at 1.
                f.Edit(1, first);
                // Both limits are 0 at this point, so a 0 here would leave the counter without any
                // limit; the spin edit's minimum rules it out.
                QCOMPARE(f.CurrentEditor(), static_cast<QWidget *>(f.sedCount));
                QCOMPARE(f.sedCount->MinValue(), 1);
                f.HideEditor();
                // Goes through the cell editor and its commit, so the limit rule is applied as
                // when a user leaves the cell.
                TypeInCell(f, 1, first, QStringLiteral("2"));
                QCOMPARE(f.Cells(1, first), QStringLiteral("2"));
                // The other outlet has a limit now: 0 is taken.
                f.Edit(1, first + 1);
                // The lower bound is worked out for each edit from the other rows: the first
                // outlet now holds 2, so this one may stay at 0.
                QCOMPARE(f.sedCount->MinValue(), 0);
                f.HideEditor();
                // Back at 0 the first is refused 0 and gets 1.
                TypeInCell(f, 1, first, QStringLiteral("0"));
                // The second outlet is still 0, so the typed 0 is raised to 1 on commit. The
                // limits are now 1 and 0, and the next line makes them 1 and 4.
                QCOMPARE(f.Cells(1, first), QStringLiteral("1"));
                TypeInCell(f, 1, first + 1, QStringLiteral("4"));
                Dlg.sedStart->SetValue(3);
                Dlg.chLoopback->click();
                // Taken after all editing and right before OK, so that only requests caused by the
                // save are counted.
                Mark();
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
            // The list has one entry for each request that carried a write, however many writes it
            // held. A single entry therefore shows that limits, initial value and loop went out
            // together; a second request would add a second entry.
            QCOMPARE(WriteRequests(), QStringList({"v1/batch"}));
            QCOMPARE(Limits(), QStringList({"1", "4"}));
            // Joins both columns into one text: initial value 3 and the loop flag 1 give "3/1".
            QCOMPARE(Bed.Value(QStringLiteral("SELECT initial_value || '/' || reset_flag FROM counter_object WHERE "
                                              "dialog_flow_id = 49 AND dialog_object_id = 2")),
                     QStringLiteral("3/1"));
            // Sets 7 where the save stored 4, so the 7 expected below can only come from a new
            // read; the first limit keeps its saved 1.
            Bed.Servers->Host().Exec(QStringLiteral("UPDATE outlet_value SET max_no_of_passes = 7 WHERE dialog_flow_id = 49 "
                                                    "AND dialog_object_id = 2 AND object_outlet_id = 2"));
            QVERIFY(InBilling<TfrmDlgCounter>(Form, "Retry counter", [&](TfrmDlgCounter &Dlg) {
                QCOMPARE(GridColumnTexts(*Dlg.fmeExits, 1), QStringList({"1", "7"}));
                QCOMPARE(Dlg.sedStart->Value(), 3);
                QVERIFY(Dlg.chLoopback->isChecked());
            }));
        }));
    }

    // The delay and the assignment object save in one batch each and show the server's values again.
    void delayAndAssignmentSave()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InBilling<TfrmDlgDelay>(Form, "Short pause", [&](TfrmDlgDelay &Dlg) {
                // The ampersand marks the label's shortcut key and is dropped before the
                // comparison.
                QCOMPARE(Dlg.lblDelay->text().remove(QLatin1Char('&')), QStringLiteral("Delay"));
                QCOMPARE(Dlg.sedDelay->Value(), 5);
                QCOMPARE(GridColumnTexts(*Dlg.fmeExits, 1), QStringList({"Next outlet"}));
                Dlg.sedDelay->SetValue(12);
                Mark();
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
            QCOMPARE(WriteRequests(), QStringList({"v1/batch"}));
            QCOMPARE(Bed.Value(QStringLiteral("SELECT delay FROM delay_object WHERE dialog_flow_id = 49 AND dialog_object_id = 3")),
                     QStringLiteral("12"));
            // 20 differs from both the fixture's 5 and the saved 12, so neither old value can
            // satisfy the check on reopening.
            Bed.Servers->Host().Exec(QStringLiteral("UPDATE delay_object SET delay = 20 WHERE dialog_flow_id = 49 AND dialog_object_id = 3"));
            QVERIFY(InBilling<TfrmDlgDelay>(Form, "Short pause", [&](TfrmDlgDelay &Dlg) { QCOMPARE(Dlg.sedDelay->Value(), 20); }));

            QVERIFY(InBilling<TfrmDlgAssign>(Form, "Set priority", [&](TfrmDlgAssign &Dlg) {
                QCOMPARE(Dlg.gbAssignments->title(), QStringLiteral("Assignments"));
                TRQGridFrame &g = *Dlg.fmeAssignments->rqgAssignments;
                QCOMPARE(GridColumnTexts(g, TDlgAssignmentFrame::acParameter), QStringList({"Priority"}));
                // Priority 2 of the parameter's value set.
                QCOMPARE(GridColumnTexts(g, TDlgAssignmentFrame::acValue), QStringList({"Normal"}));
                // Changing the name gives the save something to write while the assignment stays
                // as it was.
                Dlg.edtName->setText(QStringLiteral("Raise priority"));
                Mark();
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
            QCOMPARE(WriteRequests(), QStringList({"v1/batch"}));
            QCOMPARE(Bed.Value(QStringLiteral("SELECT dialog_object_name FROM dialog_object WHERE dialog_flow_id = 49 AND "
                                              "dialog_object_id = 4")),
                     QStringLiteral("Raise priority"));
            // The server's change of the assignment shows on reopening.
            Bed.Servers->Host().Exec(QStringLiteral("UPDATE param_assignment SET call_parameter_id = 9, call_parameter_value = 'sv' "
                                                    "WHERE dialog_flow_id = 49 AND dialog_object_id = 4"));
            // Objects are opened by name, so from here on the new name has to be used.
            QVERIFY(InBilling<TfrmDlgAssign>(Form, "Raise priority", [&](TfrmDlgAssign &Dlg) {
                TRQGridFrame &g = *Dlg.fmeAssignments->rqgAssignments;
                QCOMPARE(GridColumnTexts(g, TDlgAssignmentFrame::acParameter), QStringList({"Language (Caller language)"}));
                QCOMPARE(GridColumnTexts(g, TDlgAssignmentFrame::acValue), QStringList({"sv"}));
            }));
        }));
    }

    // The parameter object: the "Default" outlet's name stays; a condition that does not fit the parameter shows
    // the pop-up under the offending character, is stored on leaving and marked; the parameter and conditions
    // go out in one batch. Without a parameter the object cannot be confirmed and its conditions not edited.
    void parameterConditions()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InBilling<TfrmDlgParameter>(Form, "Invoice count branch", [&](TfrmDlgParameter &Dlg) {
                // Delivers the events still queued from opening the editor, so that the checks see
                // the state after them.
                QCoreApplication::sendPostedEvents();
                TfmeCondExits &f = *Dlg.fmeExits;
                QCOMPARE(Dlg.cbParameter->currentText(), QStringLiteral("Invoice count"));
                QCOMPARE(f.Captions(2), QStringLiteral("Condition"));
                const int def = GridRowOf(f, 0, QStringLiteral("-"));
                const int few = GridRowOf(f, 0, QStringLiteral("1"));
                // The rows serve as indexes below, so both must be found and lie beneath the
                // header row.
                QVERIFY(def > 0 && few > 0);
                QVERIFY(!f.CanEditCell(1, def));
                QVERIFY(f.CanEditCell(1, few));
                QVERIFY(f.CanEditCell(2, few));
                QCOMPARE(f.Cells(2, few), QStringLiteral("1,2"));
                QVERIFY(Dlg.btnOK->isEnabled());
                f.Edit(2, few);
                QCOMPARE(f.CurrentEditor(), static_cast<QWidget *>(f.edtCond));
                f.edtCond->setText(QString());
                // The text is typed key by key because the pop-up is expected while typing, before
                // the cell is left.
                QTest::keyClicks(f.edtCond, QStringLiteral("1,2x"));
                QVERIFY(!f.FHint->HintText().isEmpty());
                // Counted from 0, the characters of "1,2x" put the x at index 3. The pop-up is
                // anchored at that character's x position, 8 pixels below the edit, in screen
                // coordinates.
                const QPoint under = f.edtCond->mapToGlobal(QPoint(f.CharX(3), f.edtCond->height() + 8));
                QCOMPARE(f.FHint->Anchor(), under);
                f.CommitEditor();
                // Either an emptied text or a hidden window counts as the pop-up being gone.
                QVERIFY(f.FHint->HintText().isEmpty() || !f.FHint->isVisible());
                TValueState state = vsNormal;
                f.DoValidateCell(2, few, state);
                // An invalid condition only marks the cell. OK still closes the editor, and the
                // text is expected in the database exactly as typed.
                QCOMPARE(state, vsInvalid);
                Mark();
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
            QCOMPARE(WriteRequests(), QStringList({"v1/batch"}));
            QCOMPARE(Bed.Value(QStringLiteral("SELECT condition_description FROM outlet_value WHERE dialog_flow_id = 49 AND "
                                              "dialog_object_id = 10 AND object_outlet_id = 1")),
                     QStringLiteral("1,2x"));
            Bed.Servers->Host().Exec(QStringLiteral("UPDATE outlet_value SET condition_description = '3' WHERE dialog_flow_id = 49 "
                                                    "AND dialog_object_id = 10 AND object_outlet_id = 1"));
            QVERIFY(InBilling<TfrmDlgParameter>(Form, "Invoice count branch", [&](TfrmDlgParameter &Dlg) {
                QCOMPARE(Dlg.fmeExits->Cells(2, GridRowOf(*Dlg.fmeExits, 0, QStringLiteral("1"))), QStringLiteral("3"));
            }));
            QVERIFY(InBilling<TfrmDlgParameter>(Form, "Unset branch", [&](TfrmDlgParameter &Dlg) {
                QCoreApplication::sendPostedEvents();
                QCOMPARE(Dlg.cbParameter->currentIndex(), -1);
                QCOMPARE(Dlg.LastHintText(), QStringLiteral("Please select a call parameter."));
                QVERIFY(!Dlg.btnOK->isEnabled());
                TfmeCondExits &f = *Dlg.fmeExits;
                QVERIFY(!f.CanEditCell(2, GridRowOf(f, 0, QStringLiteral("1"))));
                // Choosing a parameter must release both the OK button and the condition cells
                // without reopening the editor.
                Dlg.cbParameter->setCurrentIndex(Dlg.cbParameter->findText(QStringLiteral("Invoice count")));
                QVERIFY(Dlg.btnOK->isEnabled());
                QVERIFY(f.CanEditCell(2, GridRowOf(f, 0, QStringLiteral("1"))));
                Mark();
                Dlg.btnOK->click();
            }));
            QCOMPARE(WriteRequests(), QStringList({"v1/batch"}));
            // The expected 49 is the id of the chosen parameter; the 49 in the query is the flow's
            // id, and the two merely coincide.
            QCOMPARE(Bed.Value(QStringLiteral("SELECT call_parameter_id FROM parameter_object WHERE dialog_flow_id = 49 AND "
                                              "dialog_object_id = 11")),
                     QStringLiteral("49"));
        }));
    }

    // With the view right the delay, the counter's own values and its limits cannot change.
    void viewRightIsReadOnly()
    {
        QVERIFY(StartAs(QStringLiteral("view")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InBilling<TfrmDlgDelay>(Form, "Short pause", [&](TfrmDlgDelay &Dlg) {
                // The spin edit is read-only rather than disabled, while its label is greyed, so
                // the two are checked by different properties.
                QVERIFY(Dlg.sedDelay->isReadOnly());
                QVERIFY(!Dlg.lblDelay->isEnabled());
                QVERIFY(!Dlg.btnOK->isVisible());
            }));
            QVERIFY(InBilling<TfrmDlgParameter>(Form, "Invoice count branch", [&](TfrmDlgParameter &Dlg) {
                QVERIFY(!Dlg.pnlParameter->isEnabled());
                // The same cell is editable with the "own" right in parameterConditions, so the
                // refusal here comes from the right and not from the row.
                QVERIFY(!Dlg.fmeExits->CanEditCell(2, GridRowOf(*Dlg.fmeExits, 0, QStringLiteral("1"))));
            }));
            QVERIFY(InBilling<TfrmDlgCounter>(Form, "Retry counter", [&](TfrmDlgCounter &Dlg) {
                QVERIFY(!Dlg.sedStart->isEnabled());
                QVERIFY(!Dlg.fmeExits->CanEditCell(1, TRQGridFrame::FixedRows()));
            }));
        }));
    }
};

// Supplies main with an application object; the moc include after it is needed because the
// Q_OBJECT class is declared in a source file.
QTEST_MAIN(TBranchFormsAdminTest)
#include "branchforms_admin_qtest.moc"
