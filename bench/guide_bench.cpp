// The Information Guide window's search returning 9,999 records (the spin edit's maximum) into the
// records grid, inside a logged-in Admin against the test servers; beside the same
// AGuideRecordGetAdminProvider rows read without the guide model and without the grid, in the same run.
// The ratio shows the window's share.
#include "benchmain.h"

#include "agentapp/gui/informationguidefrm.h"
#include "agentapp/guide.h"
#include "base/provider.h"
#include "base/rqobject.h"
#include "model/appsrvwrite.h"
#include "model/modelsession.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTextStream>

#include <algorithm>

namespace guide_bench {

namespace {

// Gives the user admin the area and the right on guides, then stores one guide with the wanted
// number of records. Main calls it between Begin and Start, so Admin starts on the finished data.
void GbFill(TSpHost &Host, int Records)
{
    Host.Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES ('admin', 'nor', 'North')");
    Host.Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
              "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'guide', 'Information guide')");
    Host.Exec("INSERT OR IGNORE INTO udata (udata_key, gui_description) VALUES ('product', 'Product')");
    Host.Exec("DELETE FROM guide");
    Host.Exec("INSERT INTO guide (guide_id, orgarea_name, gui_description, udata_key_1) VALUES (1, 'nor', 'Products', 'product')");
    Host.Exec(QStringLiteral("INSERT OR REPLACE INTO client_param (application, param_name, param_value) VALUES "
                             "('admin', 'infoGuideMaxFetch', '%1')").arg(Records).toUtf8());
    Host.Exec("BEGIN");
    // The recursion counts upwards from 1, so one statement makes all the ids. The first id is
    // produced before the test on n applies, so a count of 0 still stores one record.
    Host.Exec(QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < %1) "
                             "INSERT INTO guide_record_id (gui_record_id, guide_id) SELECT n, 1 FROM c").arg(Records).toUtf8());
    // Reads the ids stored just above, so it has to come second. The remainder by 7 spreads the
    // status: of 9,999 records 1,428 are new, 1,429 updated and 7,142 deployed.
    Host.Exec("INSERT INTO guide_record (gui_record_id, guide_id, status, title, text) SELECT gui_record_id, 1, "
              "CASE gui_record_id % 7 WHEN 0 THEN 'new' WHEN 1 THEN 'updated' ELSE 'deployed' END, 'Record ' || gui_record_id, "
              "'What to say about record ' || gui_record_id || ', see http://example.com/r' || gui_record_id FROM guide_record_id");
    Host.Exec("COMMIT");
}

// Restarts the clock as it reads it, so in Main the bare time begins where the window time ends.
double GbMs(QElapsedTimer &Clock)
{
    const double ms = Clock.nsecsElapsed() / 1e6;
    Clock.restart();
    return ms;
}

} // namespace

int Main(int argc, char *argv[])
{
    // Qt picks its platform plugin when QApplication is constructed, so the variable must be set
    // before that. A value given from outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 9999;
    // There is no lower limit: with 0 rounds only the warm-up runs and both lists of times stay
    // empty, which the medians below allow for.
    const int rounds = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 3;
    QTextStream out(stdout);

    TAdminStartBed bed;
    bed.UseTemporaryHives();
    if (!bed.Begin()) {
        out << "the test servers did not start\n";
        return 1;
    }
    GbFill(bed.Servers->Host(), records);
    if (!bed.Start()) {
        out << "Admin did not start\n";
        return 1;
    }
    QList<double> windows, bares;
    int shown = 0;
    int read = 0;
    // The lambda leaves its times and counts in locals captured by reference; they are printed
    // only if this call returns true.
    const bool opened = RunInActionWindow<TInformationGuideFrm>(
        *bed.Main, QStringLiteral("actInformationGuide"),
        [&](TInformationGuideFrm &form) {
            form.show();
            for (int round = 0; round <= rounds; ++round) { // round 0 warms up
                QElapsedTimer clock;
                clock.start();
                // The handler is called directly; processEvents then runs what is waiting in the
                // event queue, so that work counts as window time too.
                form.btnSearchClick();
                QApplication::processEvents();
                shown = form.cggGuideRecords->RowCount() - TRQGridFrame::FixedRows();
                const double windowMs = GbMs(clock);
                // The same rows read bare: the request and each row's fields, nothing kept.
                QVariantList params{QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("guide_id"), 1,
                                    QStringLiteral("max_record"), form.sedMaxRecord->Value(), QStringLiteral("search_mode"),
                                    QStringLiteral("all")};
                for (int i = 1; i <= 5; ++i)
                    params << QStringLiteral("udata_value_%1").arg(i) << QString();
                params << QStringLiteral("free_text") << QString();
                // Set back each round, so the printed count is the last round's and can be
                // compared with the rows shown.
                read = 0;
                qsizetype chars = 0;
                ReadProviderRows(QStringLiteral("cdsGuideRecordGetAdmin"), TCdsCaller(QStringLiteral("guide_bench")),
                                 QStringLiteral("Bare"), QString(), params, [&](IProviderDataSet &Row) {
                                     chars += Row.FieldValue(QStringLiteral("title")).toString().size() +
                                              Row.FieldValue(QStringLiteral("text_part")).toString().size() +
                                              Row.FieldValue(QStringLiteral("status")).toString().size();
                                     ++read;
                                 });
                const double bareMs = GbMs(clock);
                (void)chars;
                if (round > 0) {
                    windows << windowMs;
                    bares << bareMs;
                }
            }
        },
        true);
    if (!opened) {
        out << "the window did not open\n";
        return 1;
    }
    // The middle element is the median only once the list is sorted. Three rounds take index 1;
    // four take index 2, the upper of the two middle values and not their mean.
    std::sort(windows.begin(), windows.end());
    std::sort(bares.begin(), bares.end());
    const double window = windows.isEmpty() ? 0 : windows[windows.size() / 2];
    const double bare = bares.isEmpty() ? 0 : bares[bares.size() / 2];
    out << "guide records: " << records << " stored, " << shown << " rows shown, " << read << " rows read bare, "
        << rounds << " rounds (median)\n";
    // The ratio is the window's median over the bare one: 30 ms against 20 ms prints 1.50. A bare
    // median of 0 prints 0.00 instead of dividing by it.
    out << QStringLiteral("search into the window (read, records made, grid filled) %1 ms; the same rows read bare %2 ms; "
                          "ratio %3\n")
               .arg(window, 0, 'f', 1)
               .arg(bare, 0, 'f', 1)
               .arg(bare > 0 ? window / bare : 0, 0, 'f', 2);
    bed.End();
    return 0;
}

} // namespace guide_bench

QUOR_BENCH_MAIN(guide_bench)
