// The screenshots of the priority schedule for the documentation, taken in Admin against the test servers
// with the demo rows: a demo campaign's strategies, rules and week, and the concurrency check's list summed
// over the organisation areas. Runs only when QUOR_SCREENSHOT_DIR names the folder to write to (on a
// virtual X display).
#include "campaigns/gui/campaignsfrm.h"
#include "campaigns/gui/prioschedulefrm.h"
#include "campaigns/gui/weekgrid.h"

#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/gridcolors.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTest>

class TPrioScheduleScreenshot : public QObject
{
    Q_OBJECT
    TWindowTestBed<TfrmCampaigns> FBed{QStringLiteral("actCampaigns"), true};

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void cleanup() { FBed.End(); }

    void prioSchedule()
    {
        const QString dir = ScreenshotDir();
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        QVERIFY(QDir(dir).mkpath(QStringLiteral(".")));
        const QString error = FBed.StartOnDemoData();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        int shots = 0;
        QVERIFY(FBed.InWindow([&](TfrmCampaigns &List) {
            ChooseArea(List.AreaFilter, QStringLiteral("North"));
            List.rqg->GoToCell(1, GridRowOfKey(List.rqg, QStringLiteral("norSpring")));
            RunInModal<TPrioScheduleForm>([&] { List.btnPrioSched->click(); }, [&](TPrioScheduleForm &Form) {
                Form.resize(1180, 600);
                QCoreApplication::processEvents();
                Form.cggStrategy->GoToCell(1, GridRowOfKey(Form.cggStrategy, QStringLiteral("101")));
                Form.WeekGrid->Grid()->SetCurrent(0, 16, false);
                Form.WeekGrid->Grid()->SetCurrent(1, 20, true);
                QCoreApplication::processEvents();
                if (SaveScreenshot(Form, QStringLiteral("prio-schedule.png")))
                    ++shots;
                Form.btnCheck->click();
                TPrioHeatListForm *heat = Form.HeatList();
                QVERIFY(heat);
                heat->resize(560, 460);
                heat->miSumArea->setChecked(true);
                heat->miSumAreaClick();
                heat->cggEvents->FitColumns(true, true);
                QCoreApplication::processEvents();
                if (SaveScreenshot(*heat, QStringLiteral("prio-concurrency.png")))
                    ++shots;
            });
        }));
        QCOMPARE(shots, 2);
    }
};

QTEST_MAIN(TPrioScheduleScreenshot)
#include "prioschedule_screenshot_qtest.moc"
