// The window "Call parameter assignments" in Admin against the test servers, opened with the flow editor's
// Assignments button: both procedures in one bundle for all numbers, the rows the server computes from the
// object, outlet and access-number assignments, the filter that reloads only the upper grid, hidden flows,
// unresolved parameters and value-set values, and the links back into the flow editor.
#include "flowwindow_helper.h"

#include "flows/accessnumber.h"
#include "flows/dialogflow.h"
#include "flows/gui/accessnrpanel.h"
#include "flows/gui/paramassignmentsform.h"
#include "flows/paramassign.h"
#include "shell/kit/accessiblegrid.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

class TParamAssignmentsAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    int Calls(const char *Proc) { return Bed.Servers->Host().CallCount(QString::fromLatin1(Proc)); }
    // The modes of the requests that carried the procedure.
    QStringList Modes(const char *Proc)
    {
        QStringList modes;
        for (const TGatewayRequest &r : Bed.Servers->Gateway().Requests())
            if (r.Procedures.contains(QString::fromLatin1(Proc)))
                modes << r.Mode;
        return modes;
    }
    bool RunInAssignments(TDialogueFrm &Form, const std::function<void(TParamAssignmentsForm &)> &Inside)
    {
        return RunInModal<TParamAssignmentsForm>([&] { Form.btnAssignments->click(); }, Inside);
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(Bed.Begin());
        auto &host = Bed.Servers->Host();
        // An assignment of a parameter the store does not know, one in the hidden flow 5.
        host.Exec(QStringLiteral("INSERT INTO param_assignment VALUES (4, 1, 4599, 'lost')"));
        host.Exec(QStringLiteral("INSERT INTO param_assignment VALUES (5, 1, 1, 'de')"));
        GrantDialogueFlows(Bed, QStringLiteral("own"));
        QVERIFY(Bed.Start());
    }
    void cleanup() { Bed.EndChecked(); }

    // All numbers first: both procedures in one bundle; the upper grid from the object and outlet
    // assignments, the lower from the numbers'; value-set values by their names, unknown parameters marked.
    void allNumbersFirst()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(Form.btnAssignments->isEnabled());
            QVERIFY(RunInAssignments(Form, [&](TParamAssignmentsForm &Dlg) {
                QCOMPARE(Dlg.windowTitle(), QStringLiteral("Call parameter assignments"));
                QCOMPARE(Dlg.cbBnrFilter->itemText(0), QStringLiteral("[All numbers]"));
                QCOMPARE(Dlg.FilterId(), 0);
                QCOMPARE(Modes("RQGetNumberAssignments_4"), QStringList{"v2/bundle"});
                QCOMPARE(Modes("RQGetDialogAssignments_3"), QStringList({"v2/bundle", "v1/batch"}));
                const TRQGridFrame &up = *Dlg.rqgDialog;
                const int rows = int(Bed.Column(QStringLiteral("SELECT 1 FROM param_assignment WHERE dialog_flow_id <> 5 "
                                                               "UNION ALL SELECT 1 FROM outlet_assignment")).size());
                QCOMPARE(up.RowCount() - 1, rows);
                const int lost = GridRowOf(up, TParamAssignmentsForm::dcValue, QStringLiteral("lost"));
                QVERIFY(lost > 0);
                QCOMPARE(up.Cells(TParamAssignmentsForm::dcParameter, lost), QStringLiteral("***  (#4599)"));
                const int gold = GridRowOf(up, TParamAssignmentsForm::dcObjectId, QStringLiteral("12"));
                QCOMPARE(up.Cells(TParamAssignmentsForm::dcValue, gold), QStringLiteral("Gold"));
                QCOMPARE(up.Cells(TParamAssignmentsForm::dcFlowName, gold), QStringLiteral("Main line"));
                const TRQGridFrame &low = *Dlg.rqgAccess;
                QCOMPARE(low.RowCount() - 1, Bed.Value(QStringLiteral("SELECT COUNT(*) FROM number_assignment")).toInt());
                const int high = GridRowOf(low, TParamAssignmentsForm::acValue, QStringLiteral("High"));
                QVERIFY(high > 0);
                QCOMPARE(low.Cells(TParamAssignmentsForm::acBNo, high), QStringLiteral("+46 8 555 100"));
                const int aRow = GridRowOf(low, TParamAssignmentsForm::acANo, QStringLiteral("+4670222"));
                QVERIFY(aRow > 0);
                QCOMPARE(low.Cells(TParamAssignmentsForm::acBNo, aRow), QStringLiteral("+46855520"));
                QCOMPARE(Dlg.SplitterCaption().startsWith(QStringLiteral("Assignments for access numbers")), true);
            }));
        }));
    }

    // A filter change reads only the upper grid again ("v1/batch"): the number's own flow and those its
    // outlets reach.
    void aFilterChangeReloadsTheUpperGrid()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(RunInAssignments(Form, [&](TParamAssignmentsForm &Dlg) {
                const int lower = Dlg.rqgAccess->RowCount();
                const int numberCalls = Calls("RQGetNumberAssignments_4");
                Dlg.cbBnrFilter->setCurrentIndex(Dlg.cbBnrFilter->findText(QStringLiteral("+46855530")));
                QCOMPARE(Dlg.FilterId(), 3);
                // The spare number has no start object.
                QCOMPARE(GridColumnTexts(*Dlg.rqgDialog, TParamAssignmentsForm::dcFlowId), QStringList());
                Dlg.cbBnrFilter->setCurrentIndex(Dlg.cbBnrFilter->findText(QStringLiteral("+468555100")));
                QStringList flows = GridColumnTexts(*Dlg.rqgDialog, TParamAssignmentsForm::dcFlowId);
                flows.removeDuplicates();
                flows.sort();
                QCOMPARE(flows, QStringList({"1", "4"}));
                QCOMPARE(Calls("RQGetNumberAssignments_4"), numberCalls);
                QCOMPARE(Dlg.rqgAccess->RowCount(), lower);
                QCOMPARE(Modes("RQGetDialogAssignments_3").mid(1), QStringList({"v1/batch", "v1/batch", "v1/batch"}));
            }));
        }));
    }

    // Rows of a hidden flow only while the flow editor shows hidden flows, with the icon's hint.
    void hiddenFlowsFollowTheEditor()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(RunInAssignments(Form, [&](TParamAssignmentsForm &Dlg) {
                QCOMPARE(GridRowOf(*Dlg.rqgDialog, TParamAssignmentsForm::dcFlowId, QStringLiteral("5")), -1);
            }));
            Form.pmiShowHidden->trigger();
            QVERIFY(Form.ShowHiddenFlows());
            QVERIFY(RunInAssignments(Form, [&](TParamAssignmentsForm &Dlg) {
                const int row = GridRowOf(*Dlg.rqgDialog, TParamAssignmentsForm::dcFlowId, QStringLiteral("5"));
                QVERIFY(row > 0);
                QCOMPARE(Dlg.rqgDialog->Cells(TParamAssignmentsForm::dcFlowName, row), QStringLiteral("Night service"));
                TGridHintInfo info;
                Dlg.rqgDialog->OnCellHint(Dlg.rqgDialog, TParamAssignmentsForm::dcFlowName, row, info);
                QVERIFY(info.HintStr.startsWith(QStringLiteral("This flow is hidden from most users")));
            }));
        }));
    }

    // The lower grid's link selects the number in the flow editor's access grid.
    void theNumberLinkSelectsTheAccessRow()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TAccessNrPanel &p = *Form.AccessPanel();
            p.Grid()->GoToCell(TAccessNrPanel::anNumber, GridRowOf(*p.Grid(), TAccessNrPanel::anNumber,
                                                                  QStringLiteral("+46855530")));
            QVERIFY(RunInAssignments(Form, [&](TParamAssignmentsForm &Dlg) {
                const int row = GridRowOf(*Dlg.rqgAccess, TParamAssignmentsForm::acANo, QStringLiteral("+4670222"));
                QVERIFY(row > 0);
                Dlg.AccessLinkClick(row);
            }));
            QCOMPARE(p.Grid()->Col(), int(TAccessNrPanel::anNumber));
            QCOMPARE(p.Grid()->Cells(TAccessNrPanel::anNumber, p.Grid()->Row()), QStringLiteral("+46855520"));
        }));
    }
};

QTEST_MAIN(TParamAssignmentsAdminTest)
#include "paramassignments_admin_qtest.moc"
