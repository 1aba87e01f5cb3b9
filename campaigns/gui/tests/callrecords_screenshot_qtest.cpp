// The screenshots of the callback and campaign records for the documentation, taken in Admin against the
// test servers with the demo rows: a search result, one record in the call record window, three records
// with their counted values, a demo campaign's records and the area's. Runs only when QUOR_SCREENSHOT_DIR names the folder to write to (on a
// virtual X display).
#include "campaigns/gui/callrecordaddfrm.h"
#include "campaigns/gui/callrecordsfrm.h"
#include "campaigns/gui/campaignsfrm.h"
#include "campaigns/gui/camprecform.h"
#include "campaigns/gui/tableformatform.h"
#include "campaigns/callrecord.h"

#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/sellistframe.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

// Produces six PNG files from two independent slots, one for the callback records window and one
// for the campaign records window. Each slot loads the demo rows between FBed.Begin and
// FBed.Start, installs the grid colours, drives the real controls and adds one to a local counter
// per picture saved. A failed QVERIFY inside a lambda leaves only that lambda, and a failed save
// only leaves the counter short, so the closing comparison with 3 is what catches a missing
// picture. The slots share nothing but the test bed, which cleanup ends after each of them.
class TCallRecordsScreenshot : public QObject
{
    Q_OBJECT
    TWindowTestBed<TCallRecordsFrm> FBed{QStringLiteral("actCallRecords"), true};

    // Returns false both for an empty grab and for a file that could not be written, so callers
    // count a picture only once it is on disk.
    static bool Save(QWidget &W, const QString &Name)
    {
        const QImage image = W.grab().toImage();
        return !image.isNull() && image.save(QDir(qEnvironmentVariable("QUOR_SCREENSHOT_DIR")).filePath(Name), "PNG");
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void cleanup() { FBed.End(); }

    void callbackRecords()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // The skip comes before Begin, yet Qt Test still runs cleanup afterwards, so FBed.End is
        // also called on a bed that was never begun.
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
        QVERIFY(FBed.InWindow([&](TCallRecordsFrm &Form) {
            Form.resize(1100, 700);
            ChooseArea(Form.AreaFilter, QStringLiteral("North"));
            for (QCheckBox *c : {Form.chOpen, Form.chActive, Form.chPaused, Form.chClosing, Form.chClosed})
                c->setChecked(true);
            Form.btnSearch->click();
            Form.cggResult->FitColumns(true, true);
            Form.cggResult->GoToCell(0, 1);
            QCoreApplication::processEvents();
            if (Save(Form, QStringLiteral("callback-records.png")))
                ++shots;
            // Finds the first record that may be edited. The loop stops at the last row without
            // testing it: with a RowCount of 5 it tests rows 1 to 3 and may settle on 4. If that
            // one cannot be edited either, the check of btnChange below fails.
            int editable = 1;
            while (editable < Form.cggResult->RowCount() - 1 &&
                   !static_cast<TCallRecord *>(Form.cggResult->RQObjects(editable))->GetMayDo(croEdit))
                ++editable;
            Form.cggResult->GoToCell(0, editable);
            Form.UpdateActions();
            QVERIFY(Form.btnChange->isEnabled());
            RunInModal<TCallRecordAddFrm>([&] { Form.btnChange->click(); }, [&](TCallRecordAddFrm &Rec) {
                Rec.resize(520, 480);
                QCoreApplication::processEvents();
                if (Save(Rec, QStringLiteral("call-record.png")))
                    ++shots;
            });
            // The shift-click extends the selection from the current cell, so the cell has to be
            // put on the first record before it.
            Form.cggResult->GoToCell(0, 1);
            TAccessibleGrid *view = Form.cggResult->Grid();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                              view->visualRect(view->model()->index(4, 0)).center());
            QVERIFY(Form.btnChange->isEnabled());
            RunInModal<TCallRecordAddFrm>([&] { Form.btnChange->click(); }, [&](TCallRecordAddFrm &Rec) {
                Rec.resize(520, 480);
                Rec.CountAllValues();
                Rec.cggValues->GoToCell(1, Rec.RowOfKey(QStringLiteral("prio")));
                QCoreApplication::processEvents();
                if (Save(Rec, QStringLiteral("call-records-several.png")))
                    ++shots;
            });
        }));
        QCOMPARE(shots, 3);
    }

    void campaignRecords()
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
        QVERIFY(FBed.InOtherWindow<TfrmCampaigns>(QStringLiteral("actCampaigns"), [&](TfrmCampaigns &Campaigns) {
            ChooseArea(Campaigns.AreaFilter, QStringLiteral("North"));
            int row = 1;
            // Rows without an object are passed over. When no row holds this campaign, row ends
            // equal to RowCount, which the check after the loop reports before GoToCell could use
            // it.
            while (row < Campaigns.rqg->RowCount() && (!Campaigns.rqg->RQObjects(row) ||
                                                       Campaigns.rqg->RQObjects(row)->DBName() != QLatin1String("norSpring")))
                ++row;
            QVERIFY(row < Campaigns.rqg->RowCount());
            Campaigns.rqg->GoToCell(0, row);
            QVERIFY(RunInModal<TCampRecForm>([&] { Campaigns.btnCallRecs->click(); }, [&](TCampRecForm &Form) {
                Form.resize(1100, 700);
                for (QCheckBox *c : {Form.chOpen, Form.chActive, Form.chPaused, Form.chClosed})
                    c->setChecked(true);
                Form.btnFetch->click();
                Form.cggRecords->GoToCell(0, 1);
                QCoreApplication::processEvents();
                // Row 0 holds the captions, so a RowCount above 2 means at least two records. A
                // picture of an emptier grid is not taken and shows up as a missing shot.
                if (Form.cggRecords->RowCount() > 2 && Save(Form, QStringLiteral("campaign-records.png")))
                    ++shots;
                // The format in use in its window: its columns with their widths, the keys it lacks.
                Form.FillFormatMenu();
                // This window opens on top of the records window, which is itself still modal, so
                // the inner run has to finish before the area mode below can be used.
                QVERIFY(RunInModal<TTableFormatForm>([&] { Form.actFmtEdit->trigger(); }, [&](TTableFormatForm &F) {
                    F.resize(520, 400);
                    F.slfColumns->lbSelected->setCurrentRow(0);
                    F.slfColumns->lbSelected->setFocus();
                    QCoreApplication::processEvents();
                    if (F.slfColumns->SelectedObjects().Count() > 0 && Save(F, QStringLiteral("table-format.png")))
                        ++shots;
                }));
                // The area mode: every campaign's records with the keys they hold.
                if (Form.rbAreaSearch->isVisible()) {
                    // Leaving this part out when the choice is hidden does not make the test pass:
                    // only two shots are counted then, and the comparison with 3 at the end fails.
                    Form.rbAreaSearch->click();
                    Form.btnFetch->click();
                    Form.cggRecords->GoToCell(0, 1);
                    QCoreApplication::processEvents();
                    if (Form.cggRecords->RowCount() > 2 && Save(Form, QStringLiteral("campaign-records-area.png")))
                        ++shots;
                }
            }));
        }, true));
        QCOMPARE(shots, 3);
    }
};

QTEST_MAIN(TCallRecordsScreenshot)
#include "callrecords_screenshot_qtest.moc"
