// The screenshots of the opening-hours window, its span dialog and the holiday settings for the
// documentation, taken in Admin against the test servers with the demo rows. Runs only when
// QUOR_SCREENSHOT_DIR names the folder to write to (on a virtual X display).
#include "schedules/gui/openhourform.h"

#include "model/openhours.h"
#include "schedules/gui/daygrid.h"
#include "schedules/gui/holidayfetchsettingsform.h"
#include "schedules/gui/openhoursettimeform.h"
#include "schedules/holidays.h"
#include "schedulescreenshot_helper.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

// Drives one opening-hours window through a fixed sequence and saves three pictures from it: the
// window itself, then two modal dialogs opened from it. The test body runs inside the window bed,
// which starts on the demo rows and is ended after each test. Each dialog picture needs its
// callback queued before the call that opens the dialog, because that call blocks until the dialog
// closes.
class TOpenHourFormScreenshot : public QObject
{
    Q_OBJECT
    TWindowTestBed<TOpenHourForm> FBed{QStringLiteral("actOpenHours")};

    template <class T> static void OnNextModal(QObject *Context, const std::function<void(T &)> &Inside)
    {
        ScheduleShotOnNextModal<T>(Context, Inside);
    }
    static bool Save(QWidget &W, const QString &Name) { return ScheduleShotSave(W, Name); }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void cleanup() { FBed.End(); }

    void openingHours()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // Without the folder there is nowhere to write, so the test is skipped before the bed or
        // the clock is touched.
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        const QString started = ScheduleShotStart(FBed, dir);
        QVERIFY2(started.isEmpty(), qPrintable(started));

        // Set at the end of the last dialog's callback, after its picture is saved. A QVERIFY that
        // fails in a callback leaves only that lambda, so the flag carries the outcome to the
        // outer function.
        bool shot = false;
        QVERIFY(FBed.InWindow([&](TOpenHourForm &form) {
            QCoreApplication::processEvents();
            form.resize(1040, 640);
            const int north = form.AreaFilter->cbOrgArea->findText(QStringLiteral("North"));
            form.AreaFilter->cbOrgArea->setCurrentIndex(north);
            // In Qt, setCurrentIndex does not emit activated(), which is kept for a user's choice,
            // so the area is also chosen here by a direct call.
            form.AreaFilter->ChooseOrgIndex(north);
            QCoreApplication::processEvents();
            // Starts at row 1 and tests for null, since a row need not carry an object.
            for (int r = 1; r < form.rqgItems->RowCount(); ++r)
                if (form.rqgItems->RQObjects(r) && form.rqgItems->RQObjects(r)->DBName() == "Support entrance")
                    form.rqgItems->SelectRow(r);
            form.rqgItems->FitColumns(true, true);
            form.rqgXDays->SelectRow(1);
            // This selection in the week grid is what EditSelection is later called on, so it must
            // be in place before the span dialog opens.
            form.dgWeek->SetSelection(0, 16, 4, 19);
            QCoreApplication::processEvents();
            QVERIFY(Save(form, QStringLiteral("opening-hours.png")));

            // The helper uses a zero timer, which fires in the dialog's own event loop. Running
            // processEvents between this and EditSelection would fire it too early, with no modal
            // window to find.
            OnNextModal<TOpenHourSetTimeForm>(&form, [&](TOpenHourSetTimeForm &dialog) {
                dialog.rbClosed->setChecked(true);
                dialog.adjustSize();
                QCoreApplication::processEvents();
                QVERIFY(Save(dialog, QStringLiteral("span-dialog.png")));
            });
            form.EditSelection(form.dgWeek);

            OnNextModal<THolidayFetchSettingsForm>(&form, [&](THolidayFetchSettingsForm &dialog) {
                dialog.rbYears->setChecked(true);
                QCoreApplication::processEvents();
                QVERIFY(Save(dialog, QStringLiteral("holiday-settings.png")));
                shot = true;
            });
            form.miHolidaySettingsClick();
        }));
        // Stays false if no holiday dialog came up as the active modal window, as the helper then
        // returns without running the callback.
        QVERIFY(shot);
        ScheduleShotEnd();
    }
};

QTEST_MAIN(TOpenHourFormScreenshot)
#include "openhourform_screenshot_qtest.moc"
