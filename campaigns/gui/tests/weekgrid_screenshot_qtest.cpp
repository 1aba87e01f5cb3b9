// The week grid's screenshot for the documentation: the demo's spring campaign with its three strategies
// over the week, one highlighted, and a selection. Runs only when QUOR_SCREENSHOT_DIR names the folder to
// write to (on a virtual X display).
#include "campaigns/gui/weekgrid.h"

#include "campaignbed_helper.h"
#include "campaigns/prioschedule.h"
#include "shell/core/colour.h"

#include <QDir>
#include <QImage>
#include <QTest>

class TWeekGridScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void weekGrid()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        QVERIFY(QDir(dir).mkpath(QStringLiteral(".")));
        InstallPaletteColorResolver();
        TCampaignBed bed;
        QVERIFY2(bed.Ready(), qPrintable(bed.Error()));
        QString error;
        for (const char *file : {"demo.json", "demo_orgareas.json", "demo_udata.json", "demo_campaigns.json",
                                 "demo_campaignprio.json"})
            QVERIFY2(bed.Host().LoadCatalogue(ModelCataloguePath(QString::fromLatin1(file)), &error), qPrintable(error));
        TCampaign *spring = bed.Load(bed.North()).FindCampaign(QStringLiteral("norSpring"));
        QVERIFY(spring);
        TPrioSchedule &schedule = spring->GetPrioSchedule();
        QCOMPARE(schedule.Strategies().Count(), 3);
        TWeekGridFrame frame;
        frame.resize(620, 560);
        frame.SetNeedsHighlight(true);
        for (int d = 0; d < 7; ++d)
            frame.SetWeekDay(d, &schedule.GetDay(d));
        frame.SetHighlight(schedule.FindStrategy(QStringLiteral("102")));
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.Grid()->setFocus();
        frame.Grid()->SetCurrent(1, 26, false);
        frame.Grid()->SetCurrent(3, 31, true);
        QCoreApplication::processEvents();
        const QImage image = frame.grab().toImage();
        QVERIFY(image.save(QDir(dir).filePath(QStringLiteral("week-grid.png")), "PNG"));
    }
};

QTEST_MAIN(TWeekGridScreenshot)
#include "weekgrid_screenshot_qtest.moc"
