// The screenshots of the access-number panel, its areas dialog and the assignment overview, taken in Admin
// on the demo's rows. Runs only when QUOR_SCREENSHOT_DIR names the folder to write to (on a virtual X display).
#include "flowwindow_helper.h"

#include "flows/gui/accessnrareasform.h"
#include "flows/gui/accessnrpanel.h"
#include "flows/gui/paramassignmentsform.h"
#include "shell/core/colour.h"
#include "shell/kit/gridcolors.h"

#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QSplitter>
#include <QtTest>

// Produces three PNG files from a single flow window: first the window with the main number's row
// current, then two dialogs opened one after the other by button clicks. The folder read in init
// is shared through FDir with Save, which each shot goes through. The bed has to be started before
// the window can be opened, and it is ended again after the test.
class TAccessNumbersScreenshot : public QObject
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
        // Unset and set but empty look the same here; QSKIP returns from init, so StartDemoBed is
        // not reached.
        if (FDir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        QVERIFY(StartDemoBed(Bed, FDir, {QStringLiteral("-t"), QStringLiteral("T-4711")}, [this] { GrantDialogueFlows(Bed, QStringLiteral("own")); }));
    }
    void cleanup()
    {
        if (Bed.Servers)
            Bed.End();
    }

    void accessNumbers()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            Form.resize(1280, 720);
            Form.splMain->setSizes({300, 420});
            TAccessNrPanel &p = *Form.AccessPanel();
            p.pmiShowANrs->setChecked(true);
            // QAction::setChecked does not emit triggered, so the click handler is called
            // directly.
            p.pmiShowANrsClick();
            p.Grid()->FitColumns(true, true);
            // Looked up after Show all, as A-number rows can shift the index; a number not found
            // gives -1.
            const int row = GridRowOf(*p.Grid(), TAccessNrPanel::anNumber, QStringLiteral("+468555100"));
            QVERIFY(row > 0);
            p.Grid()->GoToCell(TAccessNrPanel::anNumber, row);
            // QSplitter scales these sizes to its space: 940 to 320 gives the first pane about
            // three quarters.
            p.splAccess->setSizes({940, 320});
            Save(Form, "access-numbers.png");

            QVERIFY(RunInModal<TAccessNrAreasForm>([&] { p.btnNrAreas->click(); }, [&](TAccessNrAreasForm &Dlg) {
                Dlg.resize(520, 360);
                Save(Dlg, "access-number-areas.png");
            }));
            QVERIFY(RunInModal<TParamAssignmentsForm>([&] { Form.btnAssignments->click(); },
                                                      [&](TParamAssignmentsForm &Dlg) {
                                                          Dlg.resize(760, 560);
                                                          Save(Dlg, "param-assignments.png");
                                                      }));
        }));
    }
};

QTEST_MAIN(TAccessNumbersScreenshot)
#include "accessnumbers_screenshot_qtest.moc"
