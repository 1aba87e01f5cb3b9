// The screenshots of a campaign's treatments and reasons for the documentation, taken in Admin against the
// test servers with the demo rows: the demo dialer's three treatment grids and its reasons. Runs only when
// QUOR_SCREENSHOT_DIR names the folder to write to (on a virtual X display).
#include "campaigns/gui/campaignreasonsfrm.h"
#include "campaigns/gui/campaignsfrm.h"
#include "campaigns/gui/campaigntreatmentsfrm.h"

#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/gridcolors.h"

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTest>

class TCampaignFeedbackScreenshot : public QObject
{
    Q_OBJECT
    TWindowTestBed<TfrmCampaigns> FBed{QStringLiteral("actCampaigns"), true};

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void cleanup() { FBed.End(); }

    void treatmentsAndReasons()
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
            List.rqg->GoToCell(1, GridRowOfKey(List.rqg, QStringLiteral("norDialer")));
            RunInModal<TCampaignTreatmentsFrm>([&] { List.btnTreatments->click(); }, [&](TCampaignTreatmentsFrm &Form) {
                Form.resize(980, 760);
                QCoreApplication::processEvents();
                Form.cggAgent->GoToCell(1, GridRowOfKey(Form.cggAgent, QStringLiteral("noAnswer")));
                QCoreApplication::processEvents();
                if (SaveScreenshot(Form, QStringLiteral("campaign-treatments.png")))
                    ++shots;
            });
            RunInModal<TCampaignReasonsFrm>([&] { List.btnReasons->click(); }, [&](TCampaignReasonsFrm &Form) {
                Form.resize(600, 300);
                QCoreApplication::processEvents();
                if (SaveScreenshot(Form, QStringLiteral("campaign-reasons.png")))
                    ++shots;
            });
        }));
        QCOMPARE(shots, 2);
    }
};

QTEST_MAIN(TCampaignFeedbackScreenshot)
#include "campaignfeedback_screenshot_qtest.moc"
