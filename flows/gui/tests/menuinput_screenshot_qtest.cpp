// The screenshots of the menu object editor (its exits with the assignments of the selected exit) and of the
// input object editor (its error handling), taken in Admin on the demo's order line. Runs only when
// QUOR_SCREENSHOT_DIR names the folder to write to (on a virtual X display).
#include "orderline_helper.h"

#include "flows/gui/assignmentframe.h"
#include "flows/gui/inputform.h"
#include "flows/gui/menuforms.h"

#include <QDir>
#include <QTabWidget>
#include <QtTest>

class TMenuInputScreenshot : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;
    QString FDir;

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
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

    void menuAndInputEditors()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            Form.resize(1000, 620);
            QVERIFY(InOrderLine<TfrmDialogMenu>(Form, "Order menu", [&](TfrmDialogMenu &Dlg) {
                Dlg.resize(760, 700);
                Dlg.pcPages->setCurrentWidget(Dlg.tabExits);
                Dlg.fmeExits->GoToCell(TDlgObjMenuExitsFrame::mcName, 1);
                SaveWindowShot(Dlg, FDir, "menu-object-editor.png");
            }));
            QVERIFY(InOrderLine<TfrmDialogInput>(Form, "Order number", [&](TfrmDialogInput &Dlg) {
                Dlg.resize(640, 680);
                Dlg.pcPages->setCurrentWidget(Dlg.tabErr);
                SaveWindowShot(Dlg, FDir, "input-object-editor.png");
            }));
        }));
    }
};

QTEST_MAIN(TMenuInputScreenshot)
#include "menuinput_screenshot_qtest.moc"
