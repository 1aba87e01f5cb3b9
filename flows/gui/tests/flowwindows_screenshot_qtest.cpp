// The screenshots of the flow editor and its dialogs (the query data and query-call windows too) for the
// documentation, taken in Admin on the demo's rows. Runs only when QUOR_SCREENSHOT_DIR names the folder to
// write to (on a virtual X display).
#include "flowwindow_helper.h"

#include "flows/gui/copyflowform.h"
#include "flows/gui/ivrstatparamsform.h"
#include "flows/gui/querycallform.h"
#include "flows/gui/querydataform.h"
#include "flows/gui/toolsform.h"
#include "shell/core/colour.h"
#include "shell/kit/gridcolors.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Each test starts from a fresh demo bed that init() sets up and cleanup() ends. Inside it the
// flow editor is opened, and dialogs are reached by clicking their buttons, so the nesting of the
// lambdas mirrors the windows open at that moment. Each window is put into a presentable state
// first and then passed to Save(), which writes it into FDir.
class TFlowWindowsScreenshot : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;
    QString FDir;

    void Save(QWidget &Window, const char *File) { SaveWindowShot(Window, FDir, File); }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        FDir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (FDir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // StartDemoBed also creates the folder; when it returns false, init() fails and Qt Test
        // does not run the test function.
        QVERIFY(StartDemoBed(Bed, FDir));
    }
    void cleanup()
    {
        // After a skip in init() the bed was never begun, so End() depends on the servers being
        // there.
        if (Bed.Servers)
            Bed.End();
    }

    void flowWindows()
    {
        // A QVERIFY that fails in a lambda leaves only that lambda, not the test function.
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            // At the size the window starts at.
            const int main = GridRowOf(*Form.rqgFlowsGrid, 1, QStringLiteral("Main line"));
            // GridRowOf returns -1 for a missing row, which must not reach GoToCell.
            QVERIFY(main > 0);
            Form.rqgFlowsGrid->GoToCell(1, main);
            // Called directly, so the picture does not depend on a timer firing first.
            Form.tmrSelDelayTimer();
            Save(Form, "flow-editor.png");

            QVERIFY(RunInModal<TCopyFlowForm>([&] { Form.btnDupFlow->click(); }, [&](TCopyFlowForm &Dlg) {
                Dlg.resize(560, 480);
                Save(Dlg, "copy-flow.png");
            }));
            QVERIFY(RunInModal<TToolsForm>([&] { Form.btnTools->click(); }, [&](TToolsForm &Dlg) {
                Dlg.cbFunc->setCurrentIndex(Dlg.cbFunc->findText(QStringLiteral("Objects of a flow")));
                // Column comes before row: this fills column 0 of row 1, before btnGo is clicked.
                Dlg.rqgInput->SetCells(0, 1, QStringLiteral("1"));
                Dlg.btnGo->click();
                Dlg.resize(640, 520);
                Save(Dlg, "flow-tools.png");
            }));
            QVERIFY(RunInModal<TIvrStatParamsForm>([&] { Form.btnIvrStat->click(); }, [&](TIvrStatParamsForm &Dlg) {
                Dlg.resize(420, 360);
                Save(Dlg, "ivr-stat-params.png");
            }));
        }));
    }

    void queryWindows()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(RunInModal<TQueryDataForm>([&] { Form.btnQueryData->click(); }, [&](TQueryDataForm &Dlg) {
                Dlg.resize(860, 420);
                const int codes = GridRowOf(*Dlg.rqgTables, TQueryDataForm::tcName, QStringLiteral("Service codes"));
                QVERIFY(codes > 0);
                Dlg.rqgTables->GoToCell(TQueryDataForm::tcName, codes);
                Dlg.rqgTables->FitColumns(true, true);
                Dlg.rqgData->FitColumns(true, true);
                Save(Dlg, "query-data.png");
                // Opened from within the query data dialog's lambda, because btnProcedures belongs
                // to that dialog, which must still be open.
                QVERIFY(RunInModal<TfrmQueryCall>([&] { Dlg.btnProcedures->click(); }, [&](TfrmQueryCall &Calls) {
                    Calls.resize(640, 340);
                    Calls.rqgQCalls->FitColumns(true, true);
                    Save(Calls, "query-calls.png");
                }));
            }));
        }));
    }
};

QTEST_MAIN(TFlowWindowsScreenshot)
#include "flowwindows_screenshot_qtest.moc"
