// The screenshots of the campaign details window for the documentation, taken in Admin against the test
// servers with the demo rows: a queue campaign, a dialer campaign and the details pane with the agents
// the skill constraint reaches. Runs only when QUOR_SCREENSHOT_DIR names the folder to write to (on a
// virtual X display).
#include "campaigns/gui/campaigndetailsfrm.h"

#include "campaigns/gui/campaignsfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

class TCampaignDetailsScreenshot : public QObject
{
    Q_OBJECT
    TWindowTestBed<TfrmCampaigns> FBed{QStringLiteral("actCampaigns"), true};

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void cleanup() { FBed.End(); }

    void campaignDetails()
    {
        const QString dir = ScreenshotDir();
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        QVERIFY(QDir(dir).mkpath(QStringLiteral(".")));
        const QString error = FBed.StartOnDemoData();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        int shots = 0;
        QVERIFY(FBed.InWindow([&](TfrmCampaigns &List) {
            const int north = List.AreaFilter->cbOrgArea->findText(QStringLiteral("North"));
            List.AreaFilter->cbOrgArea->setCurrentIndex(north);
            List.AreaFilter->ChooseOrgIndex(north);
            QCoreApplication::processEvents();
            const auto shoot = [&](const QString &Key, const std::function<void(TfrmCampaign &)> &Inside) {
                List.rqg->GoToCell(1, GridRowOfKey(List.rqg, Key));
                RunInModal<TfrmCampaign>([&] { List.btnDetails->click(); }, [&](TfrmCampaign &Form) {
                    QTRY_VERIFY_WITH_TIMEOUT(!Form.CountPending(), 10000);
                    Inside(Form);
                    QCoreApplication::processEvents();
                });
            };
            shoot(QStringLiteral("norSpring"), [&](TfrmCampaign &Form) {
                if (SaveScreenshot(Form, QStringLiteral("campaign-details-queue.png")))
                    ++shots;
                Form.btnMore->click();
                QCoreApplication::processEvents();
                if (Form.lvAgents->count() > 0 && SaveScreenshot(Form, QStringLiteral("campaign-details-agents.png")))
                    ++shots;
            });
            shoot(QStringLiteral("norDialer"), [&](TfrmCampaign &Form) {
                if (SaveScreenshot(Form, QStringLiteral("campaign-details-dialer.png")))
                    ++shots;
            });
        }));
        QCOMPARE(shots, 3);
    }
};

QTEST_MAIN(TCampaignDetailsScreenshot)
#include "campaigndetails_screenshot_qtest.moc"
