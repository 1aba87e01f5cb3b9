// Call parameters: a store of 2,000 parameters read from the test server's IVR database, then its value
// sets, one of them of 20,000 values. Anchor: the same calls, their replies read as result rows alone
// (every cell once) in the same run; the figures are the model's time, the anchor's and their ratio.
#include "benchmain.h"
#include "batchcalls.h"
#include "vqconnection.h"

#include "callparam.h"
#include "gatewaytestbed.h"
#include "benchtools.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <memory>

namespace callparams_bench {

int Main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 5;
    QTextStream out(stdout);
    TGatewayTestBed bed;
    if (!bed.IsListening() || !bed.Host().Catalogues().contains(QStringLiteral("callparams"))) {
        out << "test server not ready\n";
        return 1;
    }
    auto conn = bed.Connect();
    SetVQConnection(conn.get());
    TSpHost &host = bed.Host();
    host.Exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 2089) "
                       "INSERT INTO call_parameter (call_parameter_id, call_parameter_name, description, "
                       "data_type, value_set, "
                       "readable, writeable) SELECT i, 'Parameter ' || i, 'Bench parameter', CASE i % 4 WHEN "
                       "0 THEN 'DT' WHEN 1 "
                       "THEN 'I' WHEN 2 THEN 'P' ELSE 'S' END, CASE WHEN i = 100 THEN 3 ELSE 0 END, i % 2, "
                       "(i / 2) % 2 FROM n"));
    host.Exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO call_parameter_value (object_type_id, object_id, object_value, description) "
        "SELECT 126, 100, 'v' || i, 'Value ' || (i % 19000) FROM n"));
    const int expected =
        host.Query(QStringLiteral("SELECT COUNT(DISTINCT call_parameter_id) FROM call_parameter"))
            .first()
            .first()
            .toInt();

    int read = 0;
    int values = 0;
    const double params = BenchBestMs(rounds, [&] {
        TCallParamStore store;
        read = store.GetAll()->Count();
    });
    const double paramsAnchor = BenchBestMs(rounds, [&] {
        TBatchCallList batch;
        qint64 sink = 0;
        batch.AddCall(QStringLiteral("RQGetCallParameters_4"), {QStringLiteral("CallParameterId"), 0},
                      QString(), 0, [&](IBatchCall &Call) { sink += BenchReadCells(TRowSet::FromCall(Call), 12); },
                      nullptr, {}, {DBParam::FaultMessage});
        batch.ExecuteOn(*conn, bmBatch, false);
    });
    const double sets = BenchBestMs(rounds, [&] {
        TCallParamStore store;
        store.GetAll();
        store.LoadValueSets();
        values = store.FindById(100)->ValueList()->Count();
    });
    const double setsAnchor = BenchBestMs(rounds, [&] {
        TBatchCallList batch;
        qint64 sink = 0;
        batch.AddCall(QStringLiteral("RQGetCallParameters_4"), {QStringLiteral("CallParameterId"), 0},
                      QString(), 0, [&](IBatchCall &Call) { sink += BenchReadCells(TRowSet::FromCall(Call), 12); },
                      nullptr, {}, {DBParam::FaultMessage});
        batch.AddCall(QStringLiteral("RQGetPredefinedValues_2"),
                      {QStringLiteral("ObjectTypeId"), 126, QStringLiteral("ObjectId"), 0}, QString(), 0,
                      [&](IBatchCall &Call) { sink += BenchReadCells(TRowSet::FromCall(Call), 3); }, nullptr, {},
                      {DBParam::FaultMessage});
        batch.AddCall(QStringLiteral("RQGetObjectValues_3"), {QStringLiteral("CallParameterId"), 0},
                      QString(), 0, [&](IBatchCall &Call) { sink += BenchReadCells(TRowSet::FromCall(Call), 3); },
                      nullptr, {}, {DBParam::FaultMessage});
        batch.ExecuteOn(*conn, bmBatch, false);
    });
    SetVQConnection(nullptr);
    if (read != expected || values != 20000) {
        out << "read " << read << " of " << expected << " parameters, " << values << " values\n";
        return 1;
    }
    out << "best of " << rounds << " rounds, milliseconds (model / rows alone = ratio)\n";
    auto line = [&](const char *what, double model, double anchor) {
        out << what << ": " << QString::number(model, 'f', 1) << " / " << QString::number(anchor, 'f', 1)
            << " = " << QString::number(model / anchor, 'f', 2) << "\n";
    };
    line("2,000 parameters          ", params, paramsAnchor);
    line("with 20,000 values        ", sets, setsAnchor);
    return 0;
}

} // namespace callparams_bench

QUOR_BENCH_MAIN(callparams_bench)
