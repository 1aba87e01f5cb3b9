// The screenshots of the campaign list for the documentation, taken in Admin against the test servers
// with the demo rows: the timeline view with its runs, plans and marks, and the table view. Runs only
// when QUOR_SCREENSHOT_DIR names the folder to write to (on a virtual X display).
#include "campaigns/gui/campaignsfrm.h"

#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QRadioButton>
#include <QTest>

class TCampaignsScreenshot : public QObject
{
    Q_OBJECT
    TWindowTestBed<TfrmCampaigns> FBed{QStringLiteral("actCampaigns"), true};

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void cleanup() { FBed.End(); }

    void campaigns()
    {
        const QString dir = ScreenshotDir();
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        QVERIFY(QDir(dir).mkpath(QStringLiteral(".")));
        const QString error = FBed.StartOnDemoData();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        int shots = 0;
        QVERIFY(FBed.InWindow([&](TfrmCampaigns &Form) {
            Form.resize(1100, 600);
            const int north = Form.AreaFilter->cbOrgArea->findText(QStringLiteral("North"));
            Form.AreaFilter->cbOrgArea->setCurrentIndex(north);
            Form.AreaFilter->ChooseOrgIndex(north);
            QCoreApplication::processEvents();
            Form.rqg->FitColumns(true, true);
            Form.rqg->GoToCell(1, 2);
            QCoreApplication::processEvents();
            if (SaveScreenshot(Form, QStringLiteral("campaigns-timeline.png")))
                ++shots;
            Form.rbTable->click();
            QCoreApplication::processEvents();
            if (SaveScreenshot(Form, QStringLiteral("campaigns-table.png")))
                ++shots;
        }));
        QCOMPARE(shots, 2);
    }
};

QTEST_MAIN(TCampaignsScreenshot)
#include "campaigns_screenshot_qtest.moc"
