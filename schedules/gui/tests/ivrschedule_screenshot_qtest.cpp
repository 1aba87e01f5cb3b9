// The screenshots of the schedule window, its details dialog, the usage window, the template-day
// editor with its span dialog and the question on deleting a used template day, taken in Admin
// against the test servers with the demo rows. Runs only when QUOR_SCREENSHOT_DIR names the folder
// to write to (on a virtual X display).
#include "schedules/gui/ivrscheduleform.h"

#include "schedules/gui/daygrid.h"
#include "schedules/gui/ivrscheduledetails.h"
#include "schedules/gui/ivrtemplatedayform.h"
#include "schedules/holidays.h"
#include "schedulescreenshot_helper.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/gridcolors.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

// Drives one schedule window through a fixed sequence of selections and button clicks and saves a
// picture at each stop. Each successful save appends a short name to a list, and the closing
// comparison checks that list, so a window that never opened or a failed save fails the test.
// Handlers for modal dialogs are registered before the call that opens the dialog, and the
// template-day handler registers two more for the dialogs opened from inside it.
class TIvrScheduleScreenshot : public QObject
{
    Q_OBJECT
    TWindowTestBed<TScheduleFrm> FBed{QStringLiteral("actIVRSchedule")};

    template <class T> static void OnNextModal(QObject *Context, const std::function<void(T &)> &Inside)
    {
        ScheduleShotOnNextModal<T>(Context, Inside);
    }
    static bool Save(QWidget &W, const QString &Name) { return ScheduleShotSave(W, Name); }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Qt Test runs this after a skipped test too, so End is also reached when ScheduleShotStart
    // was never called.
    void cleanup() { FBed.End(); }

    void schedules()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // An empty string means the start succeeded; otherwise the text becomes the failure
        // message.
        const QString started = ScheduleShotStart(FBed, dir);
        QVERIFY2(started.isEmpty(), qPrintable(started));

        QStringList shots;
        QVERIFY(FBed.InWindow([&](TScheduleFrm &form) {
            QCoreApplication::processEvents();
            form.resize(1000, 660);
            // A failed check here returns from the lambda only, so no picture is taken and the
            // test is already marked as failed.
            QVERIFY(form.AreaFilter->SelectAreaByName(QStringLiteral("nor")));
            form.cbSchedule->setCurrentIndex(form.cbSchedule->findText(QStringLiteral("North hotline")));
            // QComboBox emits activated only for a user's choice, so the handler is called
            // directly after the index is set from code.
            form.ScheduleSelected();
            form.rqgXDays->FitColumns(true, true);
            form.rqgXDays->SelectRow(1);
            form.dgStdScheme->SetSelection(5, 18, 6, 21);
            QCoreApplication::processEvents();
            // Pending layout and selection events are processed before the drawing and again after
            // it, so the saved picture shows the settled window.
            form.DrawTemplatePicture();
            QCoreApplication::processEvents();
            if (Save(form, QStringLiteral("ivr-schedules.png")))
                shots << QStringLiteral("ivr-schedules");

            form.btnUsage->click();
            if (form.FUsageForm) {
                QCoreApplication::processEvents();
                if (Save(*form.FUsageForm, QStringLiteral("schedule-usage.png")))
                    shots << QStringLiteral("schedule-usage");
                form.FUsageForm->close();
            }

            // Registered before the click, because a statement after it would run only once the
            // modal dialog had closed.
            OnNextModal<TScheduleDetailsFrm>(&form, [&](TScheduleDetailsFrm &d) {
                if (Save(d, QStringLiteral("schedule-details.png")))
                    shots << QStringLiteral("schedule-details");
            });
            form.btnDetailsSched->click();

            OnNextModal<TScheduleAddTDayFrm>(&form, [&](TScheduleAddTDayFrm &t) {
                t.cbTDay->setCurrentIndex(t.cbTDay->findText(QStringLiteral("North late opening")));
                t.cbTDayChange();
                t.dgTemplDay->SetSelection(0, 20, 0, 27);
                QCoreApplication::processEvents();
                if (Save(t, QStringLiteral("template-days.png")))
                    shots << QStringLiteral("template-days");
                OnNextModal<TScheduleSetTimeFrm>(&t, [&](TScheduleSetTimeFrm &s) {
                    if (Save(s, QStringLiteral("template-day-set-time.png")))
                        shots << QStringLiteral("template-day-set-time");
                });
                // Works on the selection made above, so that selection must stay in place until
                // here.
                t.EditSelection();
                OnNextModal<THandleReferenceForm>(&t, [&](THandleReferenceForm &h) {
                    if (Save(h, QStringLiteral("delete-template-day.png")))
                        shots << QStringLiteral("delete-template-day");
                });
                t.btnDelClick();
            });
            form.btnTemplateDays->click();
        }));
        // Order counts as well: template-days precedes the two dialogs opened from within its
        // handler.
        QCOMPARE(shots, (QStringList{"ivr-schedules", "schedule-usage", "schedule-details", "template-days",
                                     "template-day-set-time", "delete-template-day"}));
        ScheduleShotEnd();
    }
};

QTEST_MAIN(TIvrScheduleScreenshot)
#include "ivrschedule_screenshot_qtest.moc"
