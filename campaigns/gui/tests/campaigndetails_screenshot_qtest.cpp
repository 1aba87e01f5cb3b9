// The screenshots of the campaign details window for the documentation, taken in Admin against the test
// servers with the demo rows: a queue campaign, a dialer campaign and the details pane with the agents
// the skill constraint reaches. Runs only when QUOR_SCREENSHOT_DIR names the folder to write to (on a
// virtual X display).
#include "campaigns/gui/campaigndetailsfrm.h"

#include "campaigns/gui/campaignsfrm.h"
#include "shell/admin/tests/adminstart_helper.h"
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

    void campaignDetails()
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
            const int north = List.AreaFilter->cbOrgArea->findText(QStringLiteral("North"));
            List.AreaFilter->cbOrgArea->setCurrentIndex(north);
            List.AreaFilter->ChooseOrgIndex(north);
            QCoreApplication::processEvents();
            const auto shoot = [&](const QString &Key, const std::function<void(TfrmCampaign &)> &Inside) {
                List.rqg->GoToCell(1, RowOfKey(List.rqg, Key));
                RunInModal<TfrmCampaign>([&] { List.btnDetails->click(); }, [&](TfrmCampaign &Form) {
                    QTRY_VERIFY_WITH_TIMEOUT(!Form.CountPending(), 10000);
                    Inside(Form);
                    QCoreApplication::processEvents();
                });
            };
            shoot(QStringLiteral("norSpring"), [&](TfrmCampaign &Form) {
                if (Save(Form, QStringLiteral("campaign-details-queue.png")))
                    ++shots;
                Form.btnMore->click();
                QCoreApplication::processEvents();
                if (Form.lvAgents->count() > 0 && Save(Form, QStringLiteral("campaign-details-agents.png")))
                    ++shots;
            });
            shoot(QStringLiteral("norDialer"), [&](TfrmCampaign &Form) {
                if (Save(Form, QStringLiteral("campaign-details-dialer.png")))
                    ++shots;
            });
        }, true));
        QCOMPARE(shots, 3);
    }
};

QTEST_MAIN(TCampaignDetailsScreenshot)
#include "campaigndetails_screenshot_qtest.moc"
