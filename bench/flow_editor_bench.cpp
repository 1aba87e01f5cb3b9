// Flow editor: reading and showing 2,000 flows in the window "Dialogue flows" (its own load: the read, the
// flow list, the flows grid), against a bare grid frame filled with the same 2,000 rows in the same run;
// showing the objects of a flow of 1,000 objects against a bare frame with the same rows; and the flow
// tree of that flow against a plain tree with the same nodes, its first build's outlet reads apart.
// The test server's round trip (the same read, its reply not looked at) is reported apart, so that the
// client's time is the load less the round trip. Last, the access grid with 2,000 B-numbers (a tenth of them
// indirect with three A-numbers each, all A-numbers shown) against a bare grid frame with the same rows; and the
// query data window's data grid showing a table of 10,000 rows under 10 labels against a bare grid frame with
// the same rows.
#include "benchmain.h"
#include "batchcalls.h"
#include "vqconnection.h"

#include "dialogflow.h"
#include "accessnumber.h"
#include "flows/gui/accessnrpanel.h"
#include "flows/gui/dialoguefrm.h"
#include "flows/gui/flowimages.h"
#include "flows/gui/flowtreeform.h"
#include "flows/gui/querydataform.h"
#include "gatewaytestbed.h"
#include "shell/kit/gridframe.h"
#include "benchtools.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>

namespace flow_editor_bench {

namespace {

QString FlowEditorCatalogue(const char *Name = "ivr.json")
{
    return QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../testserver/catalogue/") +
                                                              QString::fromLatin1(Name));
}

// A plain tree with the same nodes and texts as Source, filled in one pass.
void FlowBenchCopyTree(const QTreeWidgetItem *Source, QTreeWidgetItem *Target)
{
    for (int i = 0; i < Source->childCount(); ++i) {
        auto *item = new QTreeWidgetItem(Target, QStringList{Source->child(i)->text(0)});
        FlowBenchCopyTree(Source->child(i), item);
    }
}

// The texts of the first Rows data rows of a grid frame, row by row.
QStringList FlowBenchGridCells(const TRQGridFrame &Grid, int Rows, int Cols)
{
    QStringList cells;
    for (int r = 1; r <= Rows; ++r)
        for (int c = 0; c < Cols; ++c)
            cells << Grid.Cells(c, r);
    return cells;
}

// A bare grid frame filled with the same cells and fitted, as the windows fit theirs.
void FlowBenchBareGrid(const QStringList &Cells, int Rows, int Cols)
{
    TRQGridFrame grid;
    grid.SetColCount(Cols);
    grid.BeginUpdate();
    grid.ReserveRows(Rows);
    for (int r = 0; r < Rows; ++r)
        grid.AddRow(nullptr, Cells.constData() + r * Cols, Cols);
    grid.EndUpdate(true);
    grid.FitColumns(true, true);
}

} // namespace

int Main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 5;
    QTextStream out(stdout);
    TGatewayTestBed bed;
    QString error;
    if (!bed.IsListening() || !bed.Host().LoadCatalogue(FlowEditorCatalogue(), &error) ||
        !bed.Host().LoadCatalogue(FlowEditorCatalogue("ivr_querybind.json"), &error) ||
        !bed.Host().LoadCatalogue(FlowEditorCatalogue("ivr_query.json"), &error)) {
        out << "test server not ready: " << error << "\n";
        return 1;
    }
    auto conn = bed.Connect();
    SetVQConnection(conn.get());
    // The fixture's five flows (a template and a hidden one among them) and 1,997 more: 2,000 flows shown.
    bed.Host().Exec(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 2096) "
                       "INSERT INTO dialog_flow (dialog_flow_id, dialog_flow_name, description, "
                       "dialog_flow_type_id, dialog_template_id, has_access_numbers) SELECT i, 'Flow ' || i, "
                       "'Bench flow', 2, 3, i % 7 = 0 FROM n"));
    const QVariantList query = {QStringLiteral("DialogFlowTypeId"), 0, QStringLiteral("DialogFlowId"), 0,
                                QStringLiteral("HiddenFlows"), 0};

    int shown = 0;
    const double window = BenchBestMs(rounds, [&] {
        TDialogueFrm form;
        form.LoadAll(false);
        shown = form.rqgFlowsGrid->RowCount() - 1;
    });

    const double roundTrip = BenchBestMs(rounds, [&] {
        TBatchCallList batch;
        batch.AddCall(QStringLiteral("RQGetDialogFlows_4"), query, QString(), 0, nullptr, nullptr, {},
                      {DBParam::FaultMessage});
        batch.ExecuteOn(*conn, bmBatch, false);
    });

    // The bare frame: the same rows, read once, put in two columns.
    TJSONHandle reply;
    conn->CallSPRows(QStringLiteral("RQGetDialogFlows_4"), query, QString(), 0, reply, {}, {DBParam::FaultMessage});
    const TRowSet rows(reply.HasData, reply.Columns, reply.Rows);
    int bareRows = 0;
    const double bare = BenchBestMs(rounds, [&] {
        TRQGridFrame grid;
        grid.SetColCount(2);
        grid.SetCaptions({QStringLiteral("ID"), QStringLiteral("Name")});
        grid.BeginUpdate();
        for (int r = 0; r < rows.RowCount(); ++r) {
            if (rows.Int(r, 5) == 1 || rows.Int(r, 4) != 0)
                continue;
            grid.AddRow(nullptr, {rows.Str(r, 0), rows.Str(r, 1)});
        }
        grid.EndUpdate(true);
        grid.FitColumns(true, true);
        bareRows = grid.RowCount() - 1;
    });

    // A flow of 1,000 objects: a start object, then Gosub, Goto and Return objects in a chain whose first
    // outlets lead to the next object; every Gosub's second outlet leads back to the start.
    bed.Host().Exec(QStringLiteral("INSERT INTO dialog_flow (dialog_flow_id, dialog_flow_name, description, "
                                   "dialog_flow_type_id, dialog_template_id) VALUES (3000, 'Big flow', '', 2, 3)"));
    bed.Host().Exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
        "INSERT INTO dialog_object (dialog_flow_id, dialog_object_id, dialog_object_name, description, "
        "dialog_object_type_id) SELECT 3000, i, 'Object ' || i, 'Step ' || i, CASE WHEN i = 1 THEN 1 "
        "WHEN i % 3 = 0 THEN 3 WHEN i % 3 = 1 THEN 4 ELSE 14 END FROM n"));
    bed.Host().Exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
        "INSERT INTO object_outlet (dialog_flow_id, dialog_object_id, object_outlet_id, object_outlet_name, "
        "next_flow_id, next_object_id) SELECT 3000, i, 1, 'Next outlet', CASE WHEN i < 1000 THEN 3000 ELSE 0 END, "
        "CASE WHEN i < 1000 THEN i + 1 ELSE 0 END FROM n"));
    bed.Host().Exec(QStringLiteral(
        "INSERT INTO object_outlet (dialog_flow_id, dialog_object_id, object_outlet_id, object_outlet_name, "
        "next_flow_id, next_object_id) SELECT 3000, dialog_object_id, 2, 'Back', 3000, 1 FROM dialog_object "
        "WHERE dialog_flow_id = 3000 AND dialog_object_type_id = 3"));

    TDialogueFrm form;
    form.LoadAll(false);
    TDialogFlow *big = form.FlowList()->FindFlow(3000);
    if (!big) {
        out << "the big flow was not read\n";
        return 1;
    }
    QElapsedTimer firstShow;
    firstShow.start();
    form.ShowFlow(big);
    const double firstMs = firstShow.nsecsElapsed() / 1e6;
    int objectRows = 0;
    const double showMs = BenchBestMs(rounds, [&] {
        form.ShowFlow(big);
        objectRows = form.rqgObjects->RowCount() - 1;
    });
    QStringList cells;
    for (int r = 1; r < form.rqgObjects->RowCount(); ++r)
        for (int c = 0; c < 5; ++c)
            cells << form.rqgObjects->Cells(c, r);
    const double bareObjects = BenchBestMs(rounds, [&] {
        TRQGridFrame grid;
        grid.SetColCount(5);
        grid.SetCaptions({QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Info"),
                          QStringLiteral("Description")});
        grid.BeginUpdate();
        grid.ReserveRows(objectRows);
        for (int r = 0; r < objectRows; ++r)
            grid.AddRow(nullptr, cells.constData() + r * 5, 5);
        grid.EndUpdate(true);
        grid.FitColumns(true, true);
    });

    // The tree: the first build reads every object's outlets; later builds use them.
    TDialogueFlowTreeFrm tree(&form);
    const int readsBefore = bed.Host().CallCount(QStringLiteral("RQGetObjectOutlets_2"));
    const int requestsBefore = bed.Gateway().RequestCount();
    QElapsedTimer firstTree;
    firstTree.start();
    tree.ShowFlow(big, nullptr);
    const double firstTreeMs = firstTree.nsecsElapsed() / 1e6;
    const int outletReads = bed.Host().CallCount(QStringLiteral("RQGetObjectOutlets_2")) - readsBefore;
    // The requests that carried them (one batch).
    int outletRequests = 0;
    {
        const QList<TGatewayRequest> all = bed.Gateway().Requests();
        for (int i = requestsBefore; i < all.size(); ++i)
            if (all.at(i).Procedures.contains(QStringLiteral("RQGetObjectOutlets_2")))
                ++outletRequests;
    }
    const double treeMs = BenchBestMs(rounds, [&] { tree.ShowFlow(big, nullptr); });
    int nodes = 0;
    for (QTreeWidgetItemIterator it(tree.tvFlow); *it; ++it)
        ++nodes;
    const double plainTree = BenchBestMs(rounds, [&] {
        QTreeWidget plain;
        plain.setUpdatesEnabled(false);
        for (int i = 0; i < tree.tvFlow->topLevelItemCount(); ++i) {
            auto *root = new QTreeWidgetItem(&plain, QStringList{tree.tvFlow->topLevelItem(i)->text(0)});
            FlowBenchCopyTree(tree.tvFlow->topLevelItem(i), root);
        }
        plain.setUpdatesEnabled(true);
    });
    tree.hide();

    // The access grid: 2,000 B-numbers, every tenth indirect with three A-numbers.
    bed.Host().Exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1997) "
        "INSERT INTO b_number (b_no, alias_no, description, activated, start_flow_id, start_object_id, reserved_lines, "
        "ivr_pool_id) SELECT '+4690' || (100000 + i), '', 'Bench number ' || i, 1, 1, 1, i % 5, 1 FROM n"));
    bed.Host().Exec(QStringLiteral(
        "WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 3) "
        "INSERT INTO a_number (b_no_id, a_no, description, start_flow_id, start_object_id) SELECT b.b_no_id, "
        "'+4691' || (100000 + b.b_no_id * 10 + k.j), 'Bench caller', 1, 1 FROM b_number b, k "
        "WHERE b.b_no LIKE '+4690%' AND b.b_no_id % 10 = 0"));
    TDialogueFrm numbersForm;
    numbersForm.LoadAll(false);
    TAccessNrPanel &panel = *numbersForm.AccessPanel();
    panel.pmiShowANrs->setChecked(true);
    panel.pmiShowANrsClick();
    int accessRows = 0, bNumbers = 0;
    const double accessMs = BenchBestMs(rounds, [&] {
        panel.FillAccessGrid();
        accessRows = panel.Grid()->RowCount() - 1 - (panel.Grid()->EmptyEnding() ? 1 : 0);
    });
    bNumbers = numbersForm.FlowList()->GetBNumbers().Count();
    const int accessCols = panel.Grid()->ColCount();
    const QStringList accessCells = FlowBenchGridCells(*panel.Grid(), accessRows, accessCols);
    const double bareAccess = BenchBestMs(rounds, [&] { FlowBenchBareGrid(accessCells, accessRows, accessCols); });
    // The query data window: a table of 10,000 rows under 5 input and 5 output labels.
    QStringList labelColumns, labelValues, valueColumns, values;
    for (const char *direction : {"in", "out"})
        for (int pos = 1; pos <= 5; ++pos) {
            labelColumns << QStringLiteral("heading_%1_%2").arg(QLatin1String(direction)).arg(pos);
            labelValues << QStringLiteral("'%1 %2'").arg(QLatin1String(direction)).arg(pos);
            valueColumns << QStringLiteral("%1_parameter_%2").arg(QLatin1String(direction)).arg(pos);
            values << QStringLiteral("'%1%2-' || i").arg(QLatin1String(direction)).arg(pos);
        }
    bed.Host().Exec(QStringLiteral("INSERT INTO query_data_key (query_data_key_id, query_data_key_name, %1) "
                                   "VALUES (900, 'Bench table', %2)")
                        .arg(labelColumns.join(QStringLiteral(", ")), labelValues.join(QStringLiteral(", "))));
    bed.Host().Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                                   "INSERT INTO query_data (query_data_key_id, %1) SELECT 900, %2 FROM n")
                        .arg(valueColumns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))));
    int dataRows = 0, dataCols = 0;
    double dataMs = 0, bareData = 0;
    {
        TQueryDataForm data(numbersForm.FlowList(), nullptr);
        const int tableRow = [&] {
            for (int r = 1; r < data.rqgTables->RowCount(); ++r)
                if (data.rqgTables->Cells(TQueryDataForm::tcName, r) == QStringLiteral("Bench table"))
                    return r;
            return -1;
        }();
        if (tableRow > 0)
            data.rqgTables->GoToCell(TQueryDataForm::tcName, tableRow);
        dataMs = BenchBestMs(rounds, [&] { data.FillData(); });
        dataCols = data.rqgData->ColCount();
        dataRows = data.rqgData->RowCount() - 1 - (data.rqgData->EmptyEnding() ? 1 : 0);
        const QStringList dataCells = FlowBenchGridCells(*data.rqgData, dataRows, dataCols);
        bareData = BenchBestMs(rounds, [&] { FlowBenchBareGrid(dataCells, dataRows, dataCols); });
    }
    SetVQConnection(nullptr);

    if (dataRows != 10000 || dataCols != 10) {
        out << dataRows << " query data rows in " << dataCols << " columns\n";
        return 1;
    }
    if (bNumbers != 2000 || accessRows < 2000) {
        out << bNumbers << " B-numbers read, " << accessRows << " access rows\n";
        return 1;
    }
    if (shown != 2000 || bareRows != 2000 || objectRows != 1000 || outletReads != 1000) {
        out << "shown " << shown << " flows, the bare frame " << bareRows << " rows, " << objectRows
            << " object rows, " << outletReads << " outlet reads\n";
        return 1;
    }
    const double client = window - roundTrip;
    out << "flow editor: 2000 flows read and shown " << window << " ms (server round trip " << roundTrip
        << " ms, client " << client << " ms)\n";
    out << "bare grid frame, the same 2000 rows: " << bare << " ms\n";
    out << "client time against the bare frame: " << (bare > 0 ? client / bare : 0) << "x\n";
    out << "objects grid: a flow of 1000 objects selected the first time (read included) " << firstMs
        << " ms; shown again " << showMs << " ms; bare grid frame with the same 1000 rows " << bareObjects
        << " ms (" << (bareObjects > 0 ? showMs / bareObjects : 0) << "x)\n";
    out << "flow tree: " << nodes << " nodes; first build " << firstTreeMs << " ms with " << outletReads
        << " outlet reads in " << outletRequests << " request(s) (reads about " << (firstTreeMs - treeMs)
        << " ms); built again " << treeMs
        << " ms; plain tree with the same nodes and texts " << plainTree << " ms ("
        << (plainTree > 0 ? treeMs / plainTree : 0) << "x)\n";
    out << "access grid: " << bNumbers << " B-numbers in " << accessRows << " rows filled " << accessMs
        << " ms; bare grid frame with the same rows " << bareAccess << " ms ("
        << (bareAccess > 0 ? accessMs / bareAccess : 0) << "x)\n";
    out << "query data: a table of " << dataRows << " rows under " << dataCols << " labels shown " << dataMs
        << " ms; bare grid frame with the same rows " << bareData << " ms ("
        << (bareData > 0 ? dataMs / bareData : 0) << "x)\n";
    return 0;
}

} // namespace flow_editor_bench

QUOR_BENCH_MAIN(flow_editor_bench)
