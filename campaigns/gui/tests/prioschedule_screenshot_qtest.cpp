// The screenshots of the priority schedule for the documentation, taken in Admin against the test servers
// with the demo rows: a demo campaign's strategies, rules and week, and the concurrency check's list summed
// over the organisation areas. Runs only when QUOR_SCREENSHOT_DIR names the folder to write to (on a
// virtual X display).
#include "campaigns/gui/campaignsfrm.h"
#include "campaigns/gui/prioschedulefrm.h"
#include "campaigns/gui/weekgrid.h"

#include "shell/admin/tests/adminstart_helper.h"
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
    TAdminStartBed FBed;

    static bool Save(QWidget &W, const QString &Name)
    {
        const QImage image = W.grab().toImage();
        return !image.isNull() && image.save(QDir(qEnvironmentVariable("QUOR_SCREENSHOT_DIR")).filePath(Name), "PNG");
    }
    static int RowOfKey(TRQGridFrame *Grid, const QString &Key)
    {
        for (int r = 1; r < Grid->RowCount(); ++r)
            if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
                return r;
        return -1;
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void cleanup() { FBed.End(); }

    void prioSchedule()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        QVERIFY(QDir(dir).mkpath(QStringLiteral(".")));
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        InstallPaletteColorResolver();
        BuildGridColourTables();
        int shots = 0;
        QVERIFY(RunInActionWindow<TfrmCampaigns>(*FBed.Main, QStringLiteral("actCampaigns"), [&](TfrmCampaigns &List) {
            ChooseArea(List.AreaFilter, QStringLiteral("North"));
            List.rqg->GoToCell(1, RowOfKey(List.rqg, QStringLiteral("norSpring")));
            RunInModal<TPrioScheduleForm>([&] { List.btnPrioSched->click(); }, [&](TPrioScheduleForm &Form) {
                Form.resize(1180, 600);
                QCoreApplication::processEvents();
                Form.cggStrategy->GoToCell(1, RowOfKey(Form.cggStrategy, QStringLiteral("101")));
                Form.WeekGrid->Grid()->SetCurrent(0, 16, false);
                Form.WeekGrid->Grid()->SetCurrent(1, 20, true);
                QCoreApplication::processEvents();
                if (Save(Form, QStringLiteral("prio-schedule.png")))
                    ++shots;
                Form.btnCheck->click();
                TPrioHeatListForm *heat = Form.HeatList();
                QVERIFY(heat);
                heat->resize(560, 460);
                heat->miSumArea->setChecked(true);
                heat->miSumAreaClick();
                heat->cggEvents->FitColumns(true, true);
                QCoreApplication::processEvents();
                if (Save(*heat, QStringLiteral("prio-concurrency.png")))
                    ++shots;
            });
        }, true));
        QCOMPARE(shots, 2);
    }
};

QTEST_MAIN(TPrioScheduleScreenshot)
#include "prioschedule_screenshot_qtest.moc"
