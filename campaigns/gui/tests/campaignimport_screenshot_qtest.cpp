// The screenshots of the record import window and its file format window for the documentation, taken in
// Admin against the test servers with the demo rows: the spring campaign's stored format, a file written by
// Python's csv module imported with its counters and both file panels, and the format window's preview with
// its marked cells and problem line. Runs only when QUOR_SCREENSHOT_DIR names the folder to write to (on a
// virtual X display).
#include "campaigns/gui/campaignconfigfrm.h"
#include "campaigns/gui/campaignimportfrm.h"
#include "campaigns/gui/campaignsfrm.h"
#include "campaigns/gui/camprecform.h"

#include "base/gui/messagedialogs.h"
#include "importpython_helper.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// Drives the real windows from inside one another: the campaign list opens the records window,
// that one the import window, and that one the format window. Each inner window is handled in a
// callback while its parent still waits, so both pictures are taken before the callbacks return. A
// counter outside the callbacks tells at the end whether both were written.
class TCampaignImportScreenshot : public QObject
{
    Q_OBJECT
    TWindowTestBed<TfrmCampaigns> FBed{QStringLiteral("actCampaigns")};

    // Gives false for an empty grab as well as for a picture that could not be written, so the
    // caller counts just those on disk.
    static bool Save(QWidget &W, const QString &Name)
    {
        const QImage image = W.grab().toImage();
        return !image.isNull() && image.save(QDir(qEnvironmentVariable("QUOR_SCREENSHOT_DIR")).filePath(Name), "PNG");
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void cleanup()
    {
        MessageBoxHook::Reset();
        FBed.End();
    }

    void recordImport()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // The skip comes before Begin(), so a run without the variable does no setup for this
        // test. Qt calls cleanup() after a skip too, so End() also runs on a bed that was never
        // begun.
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        QVERIFY(QDir(dir).mkpath(QStringLiteral(".")));
        QVERIFY(FBed.Begin());
        QString error;
        // The demo rows go in before Start(), so that the session logs in to a server that holds
        // them already.
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        InstallPaletteColorResolver();
        BuildGridColourTables();
        MessageBoxHook::Activate();
        QTemporaryDir files;
        const QString file = files.filePath(QStringLiteral("spring-customers.csv"));
        // The rows are chosen for different outcomes: two good lines, a number of two digits, a
        // start time with dashes and a priority that is no number. The bad ones give the run an
        // error file to show.
        QVERIFY(WriteCsvWithPython(
            file,
            {{"phone", "name", "prio", "errand", "start", "comment", "mobile"},
             {"+46701234501", "Maria Holm", "3", "Invoice", "20271220 09:00:00", "Wants an offer", "+46709990001"},
             {"+46701234502", "Per Ek", "5", "Invoice", "", "On holiday", ""},
             {"12", "Lena Berg", "2", "Invoice", "", "Number too short", ""},
             {"+46701234504", "Olof Sand", "7", "Invoice", "2027-12-21", "Date with dashes", ""},
             {"+46701234505", "Eva Lind", "x", "Invoice", "", "", ""}},
            QStringLiteral(";"), QStringLiteral("utf-8")));
        // A failed step inside a callback would not end the test by itself, so the pictures are
        // counted here and compared with 2 at the end.
        int shots = 0;
        QVERIFY(FBed.InWindow([&](TfrmCampaigns &List) {
            const int north = List.AreaFilter->cbOrgArea->findText(QStringLiteral("North"));
            List.AreaFilter->cbOrgArea->setCurrentIndex(north);
            List.AreaFilter->ChooseOrgIndex(north);
            QCoreApplication::processEvents();
            // Row 0 is the heading. A row may have no object, so the pointer is tested before its
            // name is read.
            for (int r = 1; r < List.rqg->RowCount(); ++r)
                if (const TRQObject *o = List.rqg->RQObjects(r); o && o->DBName() == QStringLiteral("norSpring"))
                    List.rqg->GoToCell(1, r);
            RunInModal<TCampRecForm>([&] { List.btnCallRecs->click(); }, [&](TCampRecForm &Records) {
                RunInModal<TCampaignImportForm>([&] { Records.btnImport->click(); }, [&](TCampaignImportForm &Form) {
                    Form.SetInputFile(file);
                    Form.Analyse();
                    Form.btnImport->click();
                    QCoreApplication::processEvents();
                    // The picture counts only if the run left an error file, since the window is
                    // meant to be shown with both file panels filled.
                    if (Form.ErrorFile() && Save(Form, QStringLiteral("campaign-import.png")))
                        ++shots;
                    RunInModal<TCampaignConfigForm>([&] { Form.btnFileFormat->click(); },
                                                    [&](TCampaignConfigForm &Config) {
                                                        Config.resize(1100, 600);
                                                        // The phone numbers looked for in the names column, the
                                                        // second number's mapping deleted: no valid record.
                                                        Config.SetRowColumn(
                                                            Config.MappingRow(QStringLiteral("phoneNumber1")), 2);
                                                        Config.cggMappings->GoToCell(
                                                            0, Config.MappingRow(QStringLiteral("phoneNumber2")));
                                                        Config.DeleteMapping();
                                                        QCoreApplication::processEvents();
                                                        // Taken after processEvents(), so the preview and
                                                        // the problem line have been redrawn for the two
                                                        // changes above.
                                                        if (Save(Config, QStringLiteral("campaign-import-format.png")))
                                                            ++shots;
                                                    });
                });
            });
        }));
        QCOMPARE(shots, 2);
    }
};

QTEST_MAIN(TCampaignImportScreenshot)
#include "campaignimport_screenshot_qtest.moc"
