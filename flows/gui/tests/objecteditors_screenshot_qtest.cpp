// The screenshots of the generic object editor, the start object editor, the object references window and
// the subroutines window, taken in Admin on the demo's rows. Runs only when QUOR_SCREENSHOT_DIR names the
// folder to write to (on a virtual X display).
#include "objecteditor_helper.h"

#include "flows/gui/cronframe.h"
#include "flows/gui/dialogobjectform.h"
#include "flows/gui/dlgphraseform.h"
#include "flows/gui/dlgstartform.h"
#include "flows/gui/exitsframe.h"
#include "flows/gui/flowobjrefform.h"
#include "flows/gui/subroutinesform.h"

#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

class TObjectEditorsScreenshot : public QObject
{
    Q_OBJECT
    TAdminStartBed Bed;
    QString FDir;

    void Save(QWidget &Window, const char *File) { SaveWindowShot(Window, FDir, File); }

private slots:
    void initTestCase()
    {
        Bed.UseTemporaryHives();
        // The generic editor's picture shows a menu's exits.
        UseGenericEditorFor({fotMenu});
    }
    void init()
    {
        FDir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (FDir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        QVERIFY(StartDemoBed(Bed, FDir, {QStringLiteral("-t"), QStringLiteral("T-4711")}));
    }
    void cleanup()
    {
        if (Bed.Servers)
            Bed.End();
    }

    void objectEditors()
    {
        QVERIFY(RunInDialogueFrm(Bed, [&](TDialogueFrm &Form) {
            Form.resize(1000, 620);
            QVERIFY(OpenObjectEditor<TfrmDialogObject>(Form, QStringLiteral("Support line"), QStringLiteral("Support menu"),
                                                       [&](TfrmDialogObject &Dlg) {
                                                           Dlg.resize(480, 500);
                                                           Dlg.fmeExits->GoToCell(2, 2);
                                                           Save(Dlg, "object-editor.png");
                                                       }));
            QVERIFY(OpenObjectEditor<TfrmDlgStart>(Form, QStringLiteral("Support line"), QStringLiteral("Support start"),
                                                   [&](TfrmDlgStart &Dlg) {
                                                       Dlg.resize(480, 560);
                                                       Save(Dlg, "start-object-editor.png");
                                                   }));
            Form.rqgObjects->GoToCell(1, GridRowOf(*Form.rqgObjects, 1, QStringLiteral("Support end")));
            Form.rqgObjects->PrepareGridMenu();
            Form.pmiUsage->trigger();
            TFlowObjRefForm *refs = TFlowObjRefForm::Instance();
            QVERIFY(refs);
            refs->resize(420, 300);
            Save(*refs, "object-references.png");
            refs->close();
            QVERIFY(RunInModal<TSubroutinesForm>([&] { Form.btnRoutines->click(); }, [&](TSubroutinesForm &Dlg) {
                Dlg.resize(1000, 560);
                Dlg.rqgRoutines->GoToCell(TSubroutinesForm::rcName,
                                          GridRowOf(*Dlg.rqgRoutines, TSubroutinesForm::rcName, QStringLiteral("Balance")));
                Save(Dlg, "subroutines.png");
            }));
        }));
    }

    void phraseObjectEditor()
    {
        QVERIFY(RunInDialogueFrm(Bed, [&](TDialogueFrm &Form) {
            Form.resize(1000, 620);
            QVERIFY(OpenObjectEditor<TfrmDlgPhrase>(Form, QStringLiteral("Opening line"), QStringLiteral("Greeting"),
                                                    [&](TfrmDlgPhrase &Dlg) {
                                                        Dlg.resize(560, 660);
                                                        Dlg.fmeCron->GoToCell(5, 1);
                                                        Save(Dlg, "phrase-object-editor.png");
                                                    }));
        }));
    }
};

QTEST_MAIN(TObjectEditorsScreenshot)
#include "objecteditors_screenshot_qtest.moc"
