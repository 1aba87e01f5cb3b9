// The value-sets window on a large area: 100 value sets of 200 values each, 50 task types and 100,000
// exclusions (five a value). Loading the area (the window's values, exclusions and task types, both grids
// and the "In tasks" column) against the same two provider reads walked bare, then the task tab's type
// switched through all 50 task types (the two lists rebuilt each time). The ratio shows what the model and
// the window add to the reads; the switching stays far below one read because no value scans every
// exclusion.
#include "benchmain.h"
#include "benchtools.h"

#include "agentapp/gui/valuesetform.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "base/gui/messagedialogs.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"

#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>

namespace valuesets_bench {

namespace {

// Inserts everything in one transaction, each statement building on the rows before it. With the
// defaults that is 100 x 200 = 20,000 values and five times as many exclusions. arg() fills the
// lowest-numbered marker left, so keep one call for each of %1 and %2: a further one could land in
// the %03d of a printf format.
void ValueSetBenchFill(TSpHost &Host, int Sets, int Values, int Tasks, int PerValue)
{
    Host.Exec(QStringLiteral("BEGIN"));
    Host.Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                             "INSERT INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) "
                             "SELECT printf('bkey%03d', i), printf('Bench key %03d', i), 'write', 'store', 0 FROM n")
                  .arg(Sets));
    // The ids run b01, b02 and so on. The exclusions below spell the same ids by another route,
    // and the two agree for up to 99 task types.
    Host.Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                             "INSERT INTO errand (errand_id, orgarea_name, errand_desc) "
                             "SELECT printf('b%02d', i), 'nor', printf('Bench task %02d', i) FROM n")
                  .arg(Tasks));
    // Every set is crossed with every value number. j % 2 sets set_value_all_errands to 1 for odd
    // values (v001) and 0 for even ones (v002), so both cases occur in the area.
    Host.Exec(QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1), "
                             "v(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM v WHERE j < %2) "
                             "INSERT INTO udata_set_value (udata_key, orgarea_name, set_value, set_value_gui_desc, "
                             "set_value_all_errands) SELECT printf('bkey%03d', i), 'nor', printf('v%03d', j), "
                             "printf('Value %03d', j), j % 2 FROM s, v")
                  .arg(Sets)
                  .arg(Values));
    // Gives each value PerValue consecutive task types, starting at a place taken from its rowid
    // and wrapping at the end. With 50 tasks, rowid 1 gives 1 + 7 % 50 = 8, so b08 to b12; rowid 7
    // gives 50 and then wraps: b50, b01 to b04. The ids of one value are distinct as long as
    // PerValue is not above Tasks.
    Host.Exec(QStringLiteral("WITH RECURSIVE e(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM e WHERE k < %1) "
                             "INSERT INTO udata_set_limitation (udata_key, orgarea_name, set_value, errand_id) "
                             "SELECT v.udata_key, 'nor', v.set_value, 'b' || substr('0' || (1 + (v.rowid * 7 + e.k) % %2), -2, 2) "
                             "FROM udata_set_value v, e WHERE v.orgarea_name = 'nor' AND v.udata_key LIKE 'bkey%'")
                  .arg(PerValue - 1)
                  .arg(Tasks));
    Host.Exec(QStringLiteral("COMMIT"));
}

} // namespace

int Main(int argc, char **argv)
{
    // A platform chosen by the caller is kept. The variable has to be set before QApplication is
    // constructed, which is when Qt picks its platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int sets = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 100;
    const int values = argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 200;
    const int tasks = argc > 3 ? QString::fromLatin1(argv[3]).toInt() : 50;
    const int samples = argc > 4 ? QString::fromLatin1(argv[4]).toInt() : 5;
    const int perValue = 5;
    // Declared before bed, so the directory with the two hive files is removed only after bed is
    // destroyed.
    QTemporaryDir hives;
    qputenv("QUOR_USER_HIVE", hives.filePath(QStringLiteral("user.json")).toLocal8Bit());
    qputenv("QUOR_MACHINE_HIVE", hives.filePath(QStringLiteral("machine.json")).toLocal8Bit());
    TAdminStartBed bed;
    if (!bed.Begin())
        return 1;
    TSpHost &host = bed.Servers->Host();
    // Gives the admin user the area nor under the text North, which is what ChooseArea looks for
    // below.
    host.Exec(QStringLiteral("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                             "('admin', 'nor', 'North')"));
    // The old exclusions and values go first, so the count reported and the rows read come from
    // the fill alone.
    host.Exec(QStringLiteral("DELETE FROM udata_set_limitation"));
    host.Exec(QStringLiteral("DELETE FROM udata_set_value"));
    host.Exec(QStringLiteral("DELETE FROM errand WHERE orgarea_name = 'nor'"));
    ValueSetBenchFill(host, sets, values, tasks, perValue);
    // Counted in the database and not computed from the arguments, so the report shows what was
    // really inserted.
    const QString exclusions = bed.Value(QStringLiteral("SELECT COUNT(*) FROM udata_set_limitation"));
    if (!bed.Start())
        return 1;
    MessageBoxHook::Activate();

    TValueSetFrm form;
    ChooseArea(form.AreaFilter, QStringLiteral("North"));
    // The null test comes first because no area may be selected; the DBName test makes sure the
    // samples run on the filled area and not on another.
    if (!form.AreaFilter->OrgArea() || form.AreaFilter->OrgArea()->DBName() != QStringLiteral("nor")) {
        out << "the bench area is missing\n";
        return 1;
    }
    qint64 sink = 0;
    const auto [load, reads] = BenchAlternate(
        samples,
        [&] {
            // The area is already chosen, so each sample times a full reload and not the choosing.
            // The one form serves all samples.
            form.LoadArea();
            sink += form.cggValues->RowCount();
        },
        [&] {
            // The floor: every field of every row is turned into text once, with nothing kept but
            // its length. Each data set is closed after its walk, so the next round opens it
            // afresh.
            for (const char *name : {"cdsValueSetGetForUdata", "cdsValueSetGetLimitationForUdata"}) {
                IProviderDataSet &ds = ModelSession().DataSet(QString::fromLatin1(name));
                OpenCds(ds, TCdsCaller(QStringLiteral("bench")), QStringLiteral("raw"), QString(),
                        {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
                         QStringLiteral("nor")});
                const QStringList fields = ds.FieldNames();
                for (ds.First(); !ds.Eof(); ds.Next())
                    for (const QString &f : fields)
                        sink += ds.FieldValue(f).toString().size();
                ds.Close();
            }
        });
    out << "value sets: " << sets << " sets of " << values << " values, " << tasks << " task types, " << exclusions
        << " exclusions: loading the area " << BenchVersusText(load, reads) << " (the two reads walked alone)\n";

    // Going to a set's row and bringing up the task tab happen before the timing, so the samples
    // hold only the switches.
    form.cggSets->GoToCell(0, 1);
    form.pcTabs->setCurrentWidget(form.tsTasks);
    const TBenchStat switching = BenchSamples(samples, [&] {
        // QComboBox signals a change only when the index differs. Each sample ends on the last
        // type, so the next one starts with a real change back to 0, provided there is more than
        // one type.
        for (int i = 0; i < form.cbTask->count(); ++i) {
            form.cbTask->setCurrentIndex(i);
            sink += form.cbTask->currentIndex();
        }
    });
    // Reuses the reads measured in the alternation above; one sample here is a pass through all
    // task types, so the ratio sets the whole pass, not a single switch, against one walk of both
    // reads.
    out << "switching the task tab through " << form.cbTask->count() << " task types: " << BenchStatText(switching)
        << "; against one load of the two reads: " << BenchVersusText(switching, reads) << "\n";
    out << "(" << sink % 7 << ")\n";
    MessageBoxHook::Reset();
    bed.End();
    return 0;
}

} // namespace valuesets_bench

QUOR_BENCH_MAIN(valuesets_bench)
