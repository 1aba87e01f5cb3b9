// The screenshot of a campaign's contact-data windows for the documentation, taken in Admin against the
// test servers with the demo rows. Runs only when QUOR_SCREENSHOT_DIR names the folder to write to (on a
// virtual X display).
#include "campaigns/gui/campaignagentviewsfrm.h"
#include "campaigns/gui/campaignsfrm.h"
#include "shell/kit/gridframe.h"

#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/gridcolors.h"

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTest>

class TCampaignWindowsScreenshot : public QObject
{
    Q_OBJECT
    TWindowTestBed<TfrmCampaigns> FBed{QStringLiteral("actCampaigns"), true};

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void cleanup() { FBed.End(); }

    void contactWindows()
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
            RunInModal<TCampaignAgentViewsFrm>([&] { List.btnCDWindows->click(); }, [&](TCampaignAgentViewsFrm &Form) {
                Form.resize(620, 520);
                QCoreApplication::processEvents();
                Form.fmeUdata1->cggUdata->GoToCell(1, 1);
                QCoreApplication::processEvents();
                if (SaveScreenshot(Form, QStringLiteral("campaign-contact-windows.png")))
                    ++shots;
            });
        }));
        QCOMPARE(shots, 1);
    }
};

QTEST_MAIN(TCampaignWindowsScreenshot)
#include "campaignwindows_screenshot_qtest.moc"
