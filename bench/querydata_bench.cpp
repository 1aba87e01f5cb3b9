// Query data: 10,000 rows of 40 values in 20 tables, read by the row catalogue into their tables from the
// test server's IVR database. Anchor: the same request, its reply read as result rows alone (every cell
// once) in the same run; the figures are the model's time, the anchor's and their ratio.
#include "batchcalls.h"
#include "benchmain.h"
#include "vqconnection.h"

#include "benchtools.h"
#include "gatewaytestbed.h"
#include "querydata.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

namespace querydata_bench {

namespace {

QString QueryDataCatalogue(const char *Name)
{
    // Finds the catalogue from the path of this source file: from bench one folder up, then into
    // testserver/catalogue. The program therefore needs the source tree where it was compiled, and
    // a relative __FILE__ is resolved from the working directory.
    return QFileInfo(QStringLiteral(__FILE__))
        .dir()
        .filePath(QStringLiteral("../testserver/catalogue/") + QString::fromLatin1(Name));
}

} // namespace

int Main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 5;
    QTextStream out(stdout);
    TGatewayTestBed bed;
    QString error;
    // Checked before Connect, so a test bed that is not listening ends the run with a message.
    if (!bed.IsListening()) {
        out << "test server not ready\n";
        return 1;
    }
    // Loaded in this order, and the first one that fails ends the run with its error text.
    for (const char *name : {"ivr.json", "ivr_querybind.json", "ivr_query.json"}) {
        if (!bed.Host().LoadCatalogue(QueryDataCatalogue(name), &error)) {
            out << "test server not ready: " << error << "\n";
            return 1;
        }
    }
    auto conn = bed.Connect();
    // Only the plain pointer is handed over; conn stays the owner, so the pointer is taken back
    // after the timing.
    SetVQConnection(conn.get());
    TSpHost &host = bed.Host();
    QStringList columns;
    QStringList values;
    // Columns and values grow in step, so the nth value belongs to the nth column. The value is an
    // SQL expression: in_parameter_1 gets 'in 1 ' || i, which is "in 1 7" for row 7.
    for (const char *direction : {"in", "out"}) {
        for (int pos = 1; pos <= QueryDataValueCount; ++pos) {
            columns << QStringLiteral("%1_parameter_%2").arg(QLatin1String(direction)).arg(pos);
            values << QStringLiteral("'%1 %2 ' || i").arg(QLatin1String(direction)).arg(pos);
        }
    }
    // Rows already there would upset the check for exactly 10,000 below.
    host.Exec(QStringLiteral("DELETE FROM query_data"));
    // Adds only the keys 3 to 20. The check for 20 tables below counts on two more being there
    // already.
    host.Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
                             "INSERT INTO query_data_key (query_data_key_id, query_data_key_name) "
                             "SELECT i, 'Table ' || i FROM n"));
    // Spreads the rows evenly over the keys 1 to 20: row 1 goes to key 2, row 20 to key 1, and
    // each key gets 500.
    host.Exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                       "INSERT INTO query_data (query_data_key_id, %1) SELECT 1 + i % 20, %2 FROM n")
            .arg(columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));

    TQueryDataTableList tables;
    // The tables are loaded once, outside the timed part; each sample links its rows to these same
    // objects.
    tables.Load(nullptr);
    int rowsRead = 0;
    int linked = 0;
    qint64 sink = 0;
    const auto model = BenchAlternate(
        rounds,
        [&] {
            // A new row list for every sample. linked is set back as well, so the check below sees
            // the last sample alone and not a sum over all.
            TQueryDataList rows;
            rows.Load(&tables, nullptr);
            rowsRead = rows.Count();
            linked = 0;
            for (int i = 0; i < tables.Count(); ++i)
                linked += int(tables.GetItem(i)->Rows().size());
        },
        [&] {
            // The anchor makes the request through a batch of its own and reads the cells in the
            // callback, without building any model objects.
            TBatchCallList batch;
            batch.AddCall(QStringLiteral("RQGetQueryData_3"), {QStringLiteral("QueryDataKeyId"), 0},
                          QString(), 0,
                          [&](IBatchCall &Call) { sink += BenchReadCells(TRowSet::FromCall(Call), 42); },
                          nullptr, {}, {DBParam::FaultMessage});
            batch.ExecuteOn(*conn, bmBatch, false);
        });
    SetVQConnection(nullptr);

    // Checked before any figure is printed: each row must have been read and be found under a
    // table, or the time would be that of a smaller job.
    if (rowsRead != 10000 || linked != 10000 || tables.Count() != 20) {
        out << "read " << rowsRead << " rows, " << linked << " in " << tables.Count() << " tables\n";
        return 1;
    }
    out << "medians of " << std::max(rounds, 5)
        << " alternating rounds a side: the model against the same rows read alone\n";
    out << "10,000 query-data rows of 40 values: " << BenchVersusText(model.first, model.second) << "\n";
    // Printing the sum gives the anchor's cell reads a visible result, so they cannot be dropped
    // as unused.
    out << "(checksum " << (sink % 1000) << ")\n";
    return 0;
}

} // namespace querydata_bench

QUOR_BENCH_MAIN(querydata_bench)
