// The screenshots of the generic object editor, the start object editor, the phrase object editor with its
// timeline and its timer calendar, the query object editor, the object references window, the subroutines
// window and the editors of the billing line's objects, taken in Admin on the demo's rows. Runs only when
// QUOR_SCREENSHOT_DIR names the folder to write to (on a virtual X display).
#include "cronframe_helper.h"
#include "objecteditor_helper.h"

#include "flows/gui/calendardlgform.h"
#include "flows/gui/cronframe.h"
#include "flows/gui/dialogobjectform.h"
#include "flows/gui/dlgphraseform.h"
#include "flows/gui/dlgqueryform.h"
#include "flows/gui/dlgstartform.h"
#include "flows/gui/exitsframe.h"
#include "flows/gui/flowobjrefform.h"
#include "flows/gui/subroutinesform.h"

#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QtTest>

// Drives the flow editor and saves one picture per window it opens. Before each test, init reads
// the target folder and starts the demo bed, and cleanup ends it. Inside Bed.InWindow a test
// selects a flow and an object, and OpenObjectEditor runs the steps on that object's editor. Each
// step sizes the window, brings up the wanted state and calls Save while the window is still open,
// since an editor left open is rejected afterwards.
class TObjectEditorsScreenshot : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;
    // Set again by init before each test and used by Save as the target folder. Empty means the
    // test is skipped.
    QString FDir;

    void Save(QWidget &Window, const char *File) { SaveWindowShot(Window, FDir, File); }

private slots:
    void initTestCase()
    {
        // The registration below belongs here, before a bed starts, because it has to precede the
        // flow editor's registering of its own editors. Otherwise the wait for a TfrmDialogObject
        // on the menu object would not find the window it expects.
        Bed.UseTemporaryHives();
        // The generic editor's picture shows a menu's exits.
        UseGenericEditorFor({fotMenu});
    }
    void init()
    {
        FDir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // Checked before the bed starts, so a run without the folder starts no demo bed.
        if (FDir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // A failure here keeps the test function from running, as Qt Test does for a failed init.
        QVERIFY(StartDemoBed(Bed, FDir, {QStringLiteral("-t"), QStringLiteral("T-4711")}));
    }
    void cleanup()
    {
        // Nothing is ended when the bed has no servers.
        if (Bed.Servers)
            Bed.End();
    }

    void objectEditors()
    {
        // A failed QVERIFY in these lambdas returns only from the lambda it stands in, so the
        // outer calls are wrapped in checks of their own.
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            Form.resize(1000, 620);
            QVERIFY(OpenObjectEditor<TfrmDialogObject>(Form, QStringLiteral("Support line"), QStringLiteral("Support menu"),
                                                       [&](TfrmDialogObject &Dlg) {
                                                           Dlg.resize(480, 500);
                                                           // Column first, then row.
                                                           Dlg.fmeExits->GoToCell(2, 2);
                                                           Save(Dlg, "object-editor.png");
                                                       }));
            QVERIFY(OpenObjectEditor<TfrmDlgStart>(Form, QStringLiteral("Support line"), QStringLiteral("Support start"),
                                                   [&](TfrmDlgStart &Dlg) {
                                                       // No narrower than it starts (its grids' columns whole).
                                                       Dlg.resize(std::max(Dlg.width(), 480), 560);
                                                       Save(Dlg, "start-object-editor.png");
                                                   }));
            // Still in Support line, the flow selected by the editor opened just before. The usage
            // action works from the grid's current object, so the row is chosen first and the menu
            // prepared before its action is triggered.
            Form.rqgObjects->GoToCell(1, GridRowOf(*Form.rqgObjects, 1, QStringLiteral("Support end")));
            Form.rqgObjects->PrepareGridMenu();
            Form.pmiUsage->trigger();
            // This window is not waited for as a modal one: it is fetched once the trigger has
            // returned, and so has to be closed here by hand.
            TFlowObjRefForm *refs = TFlowObjRefForm::Instance();
            QVERIFY(refs);
            refs->resize(420, 300);
            Save(*refs, "object-references.png");
            refs->close();
            QVERIFY(RunInModal<TSubroutinesForm>([&] { Form.btnRoutines->click(); }, [&](TSubroutinesForm &Dlg) {
                Dlg.resize(1000, 560);
                // The row is looked up by name, so the picture does not depend on the order of the
                // subroutines.
                Dlg.rqgRoutines->GoToCell(TSubroutinesForm::rcName,
                                          GridRowOf(*Dlg.rqgRoutines, TSubroutinesForm::rcName, QStringLiteral("Balance")));
                Save(Dlg, "subroutines.png");
            }));
        }));
    }

    // With the timeline switched on, on a Thursday morning; then the calendar opened from the grid's menu.
    void phraseObjectEditor()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            Form.resize(1000, 620);
            // A named object, declared before the editor opens, so that it lives until the lambda
            // ends and covers both the timeline and the calendar picture. An unnamed temporary
            // would be gone at the end of this line.
            const TFixedClock clock(QDateTime(QDate(2026, 12, 17), QTime(10, 0)));
            QVERIFY(OpenObjectEditor<TfrmDlgPhrase>(Form, QStringLiteral("Opening line"), QStringLiteral("Greeting"),
                                                    [&](TfrmDlgPhrase &Dlg) {
                                                        Dlg.resize(560, 700);
                                                        TDlgStdCronFrame &cron = *Dlg.fmeCron;
                                                        cron.GoToCell(5, 1);
                                                        cron.PrepareGridMenu();
                                                        cron.pmiTimeLine->trigger();
                                                        // Taken before the calendar opens, with the timeline
                                                        // already on.
                                                        Save(Dlg, "phrase-object-editor.png");
                                                        cron.GoToCell(3, 1);
                                                        cron.PrepareGridMenu();
                                                        cron.pmiCalendar->trigger();
                                                        // The trigger returns with the calendar open, so the
                                                        // frame can hand it out here for the next steps.
                                                        TCalendarDlgForm *cal = cron.CalendarDlg();
                                                        // Monday to Wednesday of the week after the fixed
                                                        // Thursday, 17 December.
                                                        cal->SelectRange(QDate(2026, 12, 21), QDate(2026, 12, 23));
                                                        cal->dtpTime->setTime(QTime(7, 30));
                                                        Save(*cal, "timer-calendar.png");
                                                        // Closed as cancelled while its editor is still
                                                        // open; the editor itself is rejected once these
                                                        // steps return.
                                                        cal->CloseWith(crCancel);
                                                    }));
        }));
    }

    void queryObjectEditor()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            Form.resize(1000, 620);
            QVERIFY(OpenObjectEditor<TfrmDlgQuery>(Form, QStringLiteral("Query line"), QStringLiteral("Order lookup"),
                                                   [&](TfrmDlgQuery &Dlg) {
                                                       Dlg.resize(600, 640);
                                                       // The page is brought up before the cell is chosen,
                                                       // so that the picture shows the parameters.
                                                       Dlg.pcPages->setCurrentWidget(Dlg.tabParams);
                                                       Dlg.rqgOutParams->GoToCell(1, 1);
                                                       Save(Dlg, "query-object-editor.png");
                                                   }));
        }));
    }

    // One picture per editor of the billing line's objects.
    void billingLineEditors()
    {
        struct Shot
        {
            // Both the name looked up in the objects grid and the message when its editor does not
            // open.
            const char *Object;
            const char *File;
            // The width is a minimum, the height exact. With {500, 560}, an editor 460 wide
            // becomes 500 by 560, and one 540 wide becomes 540 by 560.
            QSize Size;
        };
        const Shot shots[] = {
            {"Office switch", "switch-object-editor.png", {500, 560}},
            {"Split calls", "percentage-object-editor.png", {560, 460}},
            {"Retry counter", "counter-object-editor.png", {440, 420}},
            {"Invoice count branch", "parameter-object-editor.png", {500, 420}},
            {"Short pause", "delay-object-editor.png", {440, 380}},
            {"Set priority", "assignment-object-editor.png", {480, 500}},
            {"Look up invoice", "jump-object-editor.png", {480, 420}},
            {"Billing routing", "routing-object-editor.png", {460, 400}},
            {"Clinic billing", "customer-object-editor.png", {420, 300}},
            {"Billing end", "drop-object-editor.png", {400, 320}},
        };
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            Form.resize(1000, 620);
            // The first object that is not listed or does not open ends the loop, and the pictures
            // after it are not taken. The common base type TDlgObjBaseForm lets one call serve the
            // different editors.
            for (const Shot &shot : shots)
                QVERIFY2(OpenObjectEditor<TDlgObjBaseForm>(Form, QStringLiteral("Billing line"), QString::fromLatin1(shot.Object),
                                                           [&](TDlgObjBaseForm &Dlg) {
                                                               // Delivers the events already posted, so that a
                                                               // width they change is settled before the next line
                                                               // reads it.
                                                               QCoreApplication::sendPostedEvents();
                                                               Dlg.resize(std::max(Dlg.width(), shot.Size.width()), shot.Size.height());
                                                               Save(Dlg, shot.File);
                                                           }),
                         shot.Object);
        }));
    }
};

// Supplies main with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TObjectEditorsScreenshot)
#include "objecteditors_screenshot_qtest.moc"
