// The screenshot of the system-parameter window for the documentation, taken against the test server.
// Runs only when QUOR_SCREENSHOT_DIR names the folder to write to (on a virtual X display).
#include "model/gui/paramfrm.h"

#include "paramfrm_helper.h"
#include "shell/core/colour.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"

#include <QComboBox>
#include <QtTest>

// A failed QVERIFY leaves the slot at once, so the picture is saved only after the checks on the
// folder, the server and the window have passed.
class TParamFrmScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void params()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // QSKIP returns from the slot, so without a folder the test counts as skipped and no
        // server is started.
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // QImage::save does not create folders; mkpath does, and it also succeeds when the folder
        // already exists.
        QVERIFY(QDir(dir).mkpath(QStringLiteral(".")));
        // The locals are destroyed in reverse order, so the form goes first, while the session and
        // the server set up before it still exist.
        TModelServer server;
        QVERIFY2(server.Ready(), qPrintable(server.Error()));
        TFakeSession session;
        auto *north = new TOrgArea(QStringLiteral("nor"), QStringLiteral("North"), false);
        session.Areas.Add(north);
        session.ModifyRights = {QStringLiteral("systemParam"), QStringLiteral("orgAreaParam")};
        TSessionScope scope(session);
        TTestAreaSession areas(session);
        auto *south = new TOrgArea(QStringLiteral("zzz"), QStringLiteral("South"), false);
        session.Areas.Add(south);
        areas.Current = south;
        server.Host().Exec(QStringLiteral("INSERT INTO param (orgarea_name, param_name, param_value, "
                                          "param_type, min_value, max_value) VALUES "
                                          "('', 'mailServer', 'smtp.example.com', 'string', 1, 80), ('nor', "
                                          "'mailQuota', '100', 'integer', 0, "
                                          "1000), ('', 'mailArchive', '1', 'boolean', 0, 1)"));
        // The names pair up with the param rows above, and all three rows carry the tab name
        // email, which is the tab selected below.
        server.Host().Exec(QStringLiteral(
            "INSERT INTO param_info (orgarea_name, param_name, tab_name, gui_description, deployment_method, "
            "requires_ticket, sort) VALUES ('', 'mailServer', 'email', 'Mail server', 'serverRestart', 0, "
            "1), "
            "('nor', 'mailQuota', 'email', 'Mail quota', 'automatic', 0, 2), "
            "('', 'mailArchive', 'email', 'Archive mails', 'login', 0, 3)"));

        // The program's start-up does the same: system colours from the palette, then the grid tables.
        InstallPaletteColorResolver();
        BuildGridColourTables();
        TParamFrm form;
        form.SelectTabByName(QStringLiteral("email"));
        form.resize(720, 360);
        form.show();
        // A window that is not exposed in time fails the test here, before columns are fitted and
        // the picture is taken.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.rqgParam->FitColumn(pcName, true, true);
        form.rqgParam->FitColumn(pcDescription, true, true);
        form.rqgParam->FitColumn(pcInfo, true, true);
        // The row is looked up by parameter name, so the selection does not depend on the order of
        // the rows.
        form.rqgParam->SelectRow(form.RowOfParam(QStringLiteral("mailServer")));
        QCoreApplication::processEvents();
        const QImage image = form.grab().toImage();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(QDir(dir).filePath(QStringLiteral("params.png")), "PNG"));
    }
};

QTEST_MAIN(TParamFrmScreenshot)
#include "paramfrm_screenshot_qtest.moc"
