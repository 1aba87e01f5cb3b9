// Call parameters: a store of 2,000 parameters read from the test server's IVR database, then its value
// sets, one of them of 20,000 values. Anchor: the same calls, their replies read as result rows alone
// (every cell once) in the same run; the figures are the model's time, the anchor's and their ratio.
#include "batchcalls.h"
#include "benchmain.h"
#include "vqconnection.h"

#include "benchtools.h"
#include "callparam.h"
#include "gatewaytestbed.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <memory>

namespace callparams_bench {

int Main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Text that is not a number gives 0 here, which BenchAlternate raises to its minimum of five
    // samples.
    const int rounds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 5;
    QTextStream out(stdout);
    TGatewayTestBed bed;
    if (!bed.IsListening() || !bed.Host().Catalogues().contains(QStringLiteral("callparams"))) {
        out << "test server not ready\n";
        return 1;
    }
    auto conn = bed.Connect();
    // The connection is passed as a bare pointer and conn keeps the ownership, so it has to be
    // unset again before conn goes out of scope.
    SetVQConnection(conn.get());
    TSpHost &host = bed.Host();
    // Adds the ids 100 to 2089, 1,990 rows, with types and flags varied by id: 101 becomes 'I',
    // readable 1 and writeable 0 (50 % 2), while 102 becomes 'P', readable 0 and writeable 1 (51 %
    // 2). Only id 100 gets value set 3.
    host.Exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 2089) "
                       "INSERT INTO call_parameter (call_parameter_id, call_parameter_name, description, "
                       "data_type, value_set, "
                       "readable, writeable) SELECT i, 'Parameter ' || i, 'Bench parameter', CASE i % 4 WHEN "
                       "0 THEN 'DT' WHEN 1 "
                       "THEN 'I' WHEN 2 THEN 'P' ELSE 'S' END, CASE WHEN i = 100 THEN 3 ELSE 0 END, i % 2, "
                       "(i / 2) % 2 FROM n"));
    // All 20,000 values belong to parameter 100. The values differ, but descriptions repeat after
    // 19,000 rows: 'v1' and 'v19001' both have 'Value 1'.
    host.Exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO call_parameter_value (object_type_id, object_id, object_value, description) "
        "SELECT 126, 100, 'v' || i, 'Value ' || (i % 19000) FROM n"));
    // Counted from the table instead of taken from the insert, so rows that were there before are
    // included; each id counts once.
    const int expected =
        host.Query(QStringLiteral("SELECT COUNT(DISTINCT call_parameter_id) FROM call_parameter"))
            .first()
            .first()
            .toInt();

    int read = 0;
    int values = 0;
    const auto params = BenchAlternate(
        rounds,
        [&] {
            // A new store in each round, so no round can reuse what an earlier one loaded.
            TCallParamStore store;
            read = store.GetAll()->Count();
        },
        [&] {
            TBatchCallList batch;
            qint64 sink = 0;
            // The reader adds to sink by reference, so it has to run before this block ends.
            batch.AddCall(QStringLiteral("RQGetCallParameters_4"), {QStringLiteral("CallParameterId"), 0},
                          QString(), 0,
                          [&](IBatchCall &Call) { sink += BenchReadCells(TRowSet::FromCall(Call), 12); },
                          nullptr, {}, {DBParam::FaultMessage});
            batch.ExecuteOn(*conn, bmBatch, false);
        });
    const auto sets = BenchAlternate(
        rounds,
        [&] {
            TCallParamStore store;
            // Reading the parameters is part of this timing too, which is why the floor below
            // repeats the parameter call before its two value calls.
            store.GetAll();
            store.LoadValueSets();
            // Parameter 100 is the one given the 20,000 values above; the count is checked after
            // the timing.
            values = store.FindById(100)->ValueList()->Count();
        },
        [&] {
            TBatchCallList batch;
            qint64 sink = 0;
            batch.AddCall(QStringLiteral("RQGetCallParameters_4"), {QStringLiteral("CallParameterId"), 0},
                          QString(), 0,
                          [&](IBatchCall &Call) { sink += BenchReadCells(TRowSet::FromCall(Call), 12); },
                          nullptr, {}, {DBParam::FaultMessage});
            // 126 is the object type the values were inserted under.
            batch.AddCall(QStringLiteral("RQGetPredefinedValues_2"),
                          {QStringLiteral("ObjectTypeId"), 126, QStringLiteral("ObjectId"), 0}, QString(), 0,
                          [&](IBatchCall &Call) { sink += BenchReadCells(TRowSet::FromCall(Call), 3); },
                          nullptr, {}, {DBParam::FaultMessage});
            batch.AddCall(QStringLiteral("RQGetObjectValues_3"), {QStringLiteral("CallParameterId"), 0},
                          QString(), 0,
                          [&](IBatchCall &Call) { sink += BenchReadCells(TRowSet::FromCall(Call), 3); },
                          nullptr, {}, {DBParam::FaultMessage});
            batch.ExecuteOn(*conn, bmBatch, false);
        });
    // Unset before the check below, so that both ways out of Main leave no pointer to conn behind.
    SetVQConnection(nullptr);
    // A wrong count means the model did not read the same data as intended, so the run fails
    // without printing figures.
    if (read != expected || values != 20000) {
        out << "read " << read << " of " << expected << " parameters, " << values << " values\n";
        return 1;
    }
    // Repeats the minimum BenchAlternate applies: an argument of 3 still reports 5 rounds.
    out << "medians of " << std::max(rounds, 5)
        << " alternating rounds a side: the model against the same rows read alone\n";
    auto line = [&](const char *what, const std::pair<TBenchStat, TBenchStat> &Times) {
        out << what << ": " << BenchVersusText(Times.first, Times.second) << "\n";
    };
    line("2,000 parameters          ", params);
    line("with 20,000 values        ", sets);
    return 0;
}

} // namespace callparams_bench

// Stands outside the namespace because the macro uses the one name both as the registered text and
// to reach callparams_bench::Main.
QUOR_BENCH_MAIN(callparams_bench)
