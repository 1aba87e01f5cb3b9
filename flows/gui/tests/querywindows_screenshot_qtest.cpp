// The screenshots of the query data window and the query-call window for the documentation, taken in Admin on
// the demo's rows. Runs only when QUOR_SCREENSHOT_DIR names the folder to write to (on a virtual X display).
#include "flowwindow_helper.h"

#include "flows/gui/querycallform.h"
#include "flows/gui/querydataform.h"
#include "shell/core/colour.h"
#include "shell/kit/gridcolors.h"

#include <QDir>
#include <QPushButton>
#include <QtTest>

// Reaches both windows the way a user does: the flow editor's query data button opens the first,
// and that window's procedures button opens the second inside the first one's callback, so the
// query data window is still open when the second picture is taken. The folder read in init is
// kept in FDir for both saving steps; without it the case is skipped before the bed is begun.
class TQueryWindowsScreenshot : public QObject
{
    Q_OBJECT
    TAdminStartBed Bed;
    QString FDir;

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        FDir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (FDir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        QVERIFY(QDir(FDir).mkpath(QStringLiteral(".")));
        InstallPaletteColorResolver();
        BuildGridColourTables();
        QVERIFY(Bed.Begin());
        QString error;
        // The demo rows are loaded after Begin and before Start, so they are in place when Admin
        // starts.
        QVERIFY2(Bed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(Bed.Start());
    }
    void cleanup()
    {
        // Also runs after a skipped init, when Begin was not reached and there may be nothing to
        // end.
        if (Bed.Servers)
            Bed.End();
    }

    void queryWindows()
    {
        QVERIFY(RunInDialogueFrm(Bed, [&](TDialogueFrm &Form) {
            QVERIFY(RunInModal<TQueryDataForm>([&] { Form.btnQueryData->click(); }, [&](TQueryDataForm &Dlg) {
                Dlg.resize(860, 420);
                const int codes = GridRowOf(*Dlg.rqgTables, TQueryDataForm::tcName, QStringLiteral("Service codes"));
                // A missing table has to stop the callback here, or the picture would show some
                // other table's rows.
                QVERIFY(codes > 0);
                Dlg.rqgTables->GoToCell(TQueryDataForm::tcName, codes);
                Dlg.rqgTables->FitColumns(true, true);
                Dlg.rqgData->FitColumns(true, true);
                SaveWindowShot(Dlg, FDir, "query-data.png");
                QVERIFY(RunInModal<TfrmQueryCall>([&] { Dlg.btnProcedures->click(); }, [&](TfrmQueryCall &Calls) {
                    Calls.resize(640, 340);
                    Calls.rqgQCalls->FitColumns(true, true);
                    SaveWindowShot(Calls, FDir, "query-calls.png");
                }));
            }));
        }));
    }
};

QTEST_MAIN(TQueryWindowsScreenshot)
#include "querywindows_screenshot_qtest.moc"
