// The dialog "Create new flow" opened from the flow editor in Admin against the test servers: duplicating a
// flow with the last use's keep options, a new flow from a template, and the retry after a refusal.
#include "flowwindow_helper.h"

#include "base/gui/messagedialogs.h"
#include "flows/dialogflow.h"
#include "flows/gui/copyflowform.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// Each test starts the client on its own test bed, opens the dialog through a button of the flow
// editor and works on it while it is modal. Results are then checked in up to three places: the
// dialog's widgets, the editor's flow list and the rows of dialog_flow. Init prepares the bed and
// the rights but leaves the start to the test, so that a test can add rows or take counts at the
// right moment. Refusals come from faults injected into the server procedure, with the message box
// answers queued beforehand.
class TCopyFlowFormAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    static void SelectRow(TRQGridFrame &Grid, int Col, const QString &Text)
    {
        // Row 0 does not count as a match, since the grids keep a heading there. A failed check
        // returns from this helper only; the calling test runs on and is still reported as failed.
        const int row = GridRowOf(Grid, Col, Text);
        QVERIFY2(row > 0, qPrintable(Text));
        Grid.GoToCell(Col, row);
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(Bed.Begin());
        // The rights are granted after Begin and before the test calls Start, so the client
        // already starts with them.
        GrantDialogueFlows(Bed, QStringLiteral("own"));
    }
    void cleanup() { Bed.EndChecked(); }

    // "Copy of" the source with its description; the keep options of the last use, "Time control" aside;
    // the copy appears selected.
    void duplicateKeepsTheLastOptions()
    {
        QVERIFY(Bed.Start());
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            SelectRow(*Form.rqgFlowsGrid, 1, QStringLiteral("Main line"));
            // Called directly, so the test need not wait for the timer.
            Form.tmrSelDelayTimer();
            // The first function opens the dialog; the second runs on it while it is open.
            QVERIFY(RunInModal<TCopyFlowForm>([&] { Form.btnDupFlow->click(); }, [&](TCopyFlowForm &Dlg) {
                QCOMPARE(Dlg.windowTitle(), QStringLiteral("Create new flow"));
                QCOMPARE(Dlg.edtName->text(), QStringLiteral("Copy of Main line"));
                QCOMPARE(Dlg.memDescription->toPlainText(), QStringLiteral("Calls to the main number"));
                QVERIFY(!Dlg.grpKeep->isHidden());
                QVERIFY(Dlg.rqgTemplates->isHidden());
                // One row is taken off for the heading, leaving one row for each object of flow 1.
                QCOMPARE(Dlg.rqgFlowGrid->RowCount() - 1, Form.FlowList()->FindFlow(1)->GetObjects()->Count());
                for (QCheckBox *b : {Dlg.chkKeepParams, Dlg.chkKeepPhrases, Dlg.chkKeepJumps, Dlg.chkKeepTimeControl,
                                     Dlg.chkKeepStrategies})
                    QVERIFY(b->isChecked());
                // Two options are cleared so that the second opening can tell them apart: phrases
                // must come back cleared, time control ticked again.
                Dlg.chkKeepPhrases->setChecked(false);
                Dlg.chkKeepTimeControl->setChecked(false);
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
            QVERIFY(Form.SelectedFlow());
            QCOMPARE(Form.SelectedFlow()->GuiName(), QStringLiteral("Copy of Main line"));
            QVERIFY(Form.SelectedFlow()->IsSaved());

            SelectRow(*Form.rqgFlowsGrid, 1, QStringLiteral("Sales line"));
            // This opening only reads the initial values; OK is not clicked, so no second copy is
            // expected.
            QVERIFY(RunInModal<TCopyFlowForm>([&] { Form.btnDupFlow->click(); }, [&](TCopyFlowForm &Dlg) {
                QCOMPARE(Dlg.edtName->text(), QStringLiteral("Copy of Sales line"));
                QVERIFY(Dlg.chkKeepParams->isChecked());
                QVERIFY(!Dlg.chkKeepPhrases->isChecked());
                QVERIFY(Dlg.chkKeepTimeControl->isChecked());
            }));
        }));
        // The columns are joined into one string per row, so the one-element list also proves that
        // exactly one flow has this name.
        QCOMPARE(Bed.Column(QStringLiteral("SELECT description || '|' || dialog_flow_type_id || '|' || "
                                           "dialog_template_id FROM dialog_flow WHERE dialog_flow_name = 'Copy of "
                                           "Main line'")),
                 QStringList({"Calls to the main number|2|3"}));
    }

    // The new-flow form: an untouched name follows the template, a typed one stays; an empty name disables OK;
    // Retry after a refusal keeps the values and the next OK makes the flow.
    void newFlowFromATemplate()
    {
        // Added before Start, so the client finds it when it starts. With type 1 it is listed as a
        // template, whereas the copy in the previous test has type 2.
        Bed.Servers->Host().Exec("INSERT INTO dialog_flow (dialog_flow_id, dialog_flow_name, description, "
                                 "dialog_flow_type_id, is_hidden, dialog_template_id, has_access_numbers) VALUES "
                                 "(6, 'Short template', 'Just a start', 1, 0, NULL, 0)");
        QVERIFY(Bed.Start());
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(RunInModal<TCopyFlowForm>([&] { Form.btnNewFlow->click(); }, [&](TCopyFlowForm &Dlg) {
                QVERIFY(Dlg.grpKeep->isHidden());
                QStringList templates = GridColumnTexts(*Dlg.rqgTemplates, 0);
                // Sorted because the order in the grid is not under test; the exact comparison
                // still shows that no ordinary flow is listed.
                templates.sort();
                QCOMPARE(templates, QStringList({"Short template", "Standard template"}));
                SelectRow(*Dlg.rqgTemplates, 0, QStringLiteral("Standard template"));
                QCOMPARE(Dlg.edtName->text(), QStringLiteral("Copy of Standard template"));
                SelectRow(*Dlg.rqgTemplates, 0, QStringLiteral("Short template"));
                QCOMPARE(Dlg.edtName->text(), QStringLiteral("Copy of Short template"));
                QCOMPARE(Dlg.memDescription->toPlainText(), QStringLiteral("Just a start"));
                // QLineEdit::setText emits textChanged but not textEdited, so the dialog has to
                // notice names set this way too.
                Dlg.edtName->setText(QString());
                QVERIFY(!Dlg.btnOK->isEnabled());
                QCOMPARE(Dlg.edtName->palette().color(QPalette::Base), QColor(0xFF, 0xD5, 0xD7));
                Dlg.edtName->setText(QStringLiteral("Evening line"));
                QVERIFY(Dlg.btnOK->isEnabled());
                // Name and description are followed separately: the name typed stays, while the
                // description changes to that of the newly selected template.
                SelectRow(*Dlg.rqgTemplates, 0, QStringLiteral("Standard template"));
                QCOMPARE(Dlg.edtName->text(), QStringLiteral("Evening line"));
                QCOMPARE(Dlg.memDescription->toPlainText(), QStringLiteral("Start, menu and agents"));

                TSpFault fault;
                fault.ResultCode = 140023;
                fault.FaultMessage = QStringLiteral("A dialogue flow of that name exists");
                // The fault is used up by the first OK, so the second click reaches the real
                // procedure.
                fault.Times = 1;
                Bed.Servers->Host().InjectFault(QStringLiteral("RQCreateDialogFlow_2"), fault);
                // Queued before the click, because the box opens and is answered inside it.
                MessageBoxHook::SetNextAnswers({QMessageBox::Retry});
                Dlg.btnOK->click();
                QVERIFY(Dlg.isVisible());
                // value(0) gives an empty string if no box was shown, so the check fails instead
                // of reading past the list.
                QVERIFY(MessageBoxHook::ShownTexts().value(0).contains(QStringLiteral("of that name exists")));
                QCOMPARE(Dlg.edtName->text(), QStringLiteral("Evening line"));
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
            QVERIFY(Form.SelectedFlow());
            QCOMPARE(Form.SelectedFlow()->GuiName(), QStringLiteral("Evening line"));
        }));
        QCOMPARE(Bed.Column(QStringLiteral("SELECT description || '|' || dialog_template_id FROM dialog_flow "
                                           "WHERE dialog_flow_name = 'Evening line'")),
                 QStringList({"Start, menu and agents|3"}));
    }

    // Abort after a refusal: no flow.
    void abortAfterARefusalMakesNoFlow()
    {
        QVERIFY(Bed.Start());
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            // Taken before the dialog opens, so the test does not depend on how many flows the
            // test data holds.
            const int flows = Form.FlowList()->Count();
            QVERIFY(RunInModal<TCopyFlowForm>([&] { Form.btnNewFlow->click(); }, [&](TCopyFlowForm &Dlg) {
                TSpFault fault;
                fault.ResultCode = 140022;
                Bed.Servers->Host().InjectFault(QStringLiteral("RQCreateDialogFlow_2"), fault);
                MessageBoxHook::SetNextAnswers({QMessageBox::Abort});
                // Unlike Retry, Abort closes the dialog, so one click is enough and the fault
                // needs no limit.
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
            QCOMPARE(Form.FlowList()->Count(), flows);
        }));
    }
};

// Creates a QApplication, which widgets require. The moc file is included after it because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TCopyFlowFormAdminTest)
#include "copyflowform_admin_qtest.moc"
