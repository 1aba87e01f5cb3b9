// Flow editor: its grids against their floor, a bare QTableView over a vector model with the same rows,
// both filled, fitted and painted in a shown window, sampled alternately (medians of five or more with their
// spread): reading and showing 2,000 flows in the window "Dialogue flows" (the read on both sides); showing
// the objects of a flow of 1,000 objects; the access grid with 2,000 B-numbers (a tenth of them indirect
// with three A-numbers each, all A-numbers shown); the query data window's grid with a table of 10,000 rows
// under 10 labels. The flow tree of the big flow is built again against a plain tree with the same nodes;
// its first build, which reads the outlets, has no floor and is reported with the calls and requests it
// made.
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
#include "bareview.h"
#include "benchtools.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>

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

    // The window: made, shown, its first load (posted to itself when shown) run and painted. The floor: the
    // same read, its shown rows put in two columns of a bare view.
    int shown = 0;
    int bareRows = 0;
    const auto [window, bare] = BenchAlternate(
        rounds,
        [&] {
            TDialogueFrm form;
            form.resize(900, 600);
            form.show();
            QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);
            QApplication::processEvents();
            shown = form.rqgFlowsGrid->RowCount() - 1;
        },
        [&] {
            TJSONHandle reply;
            conn->CallSPRows(QStringLiteral("RQGetDialogFlows_4"), query, QString(), 0, reply, {},
                             {DBParam::FaultMessage});
            const TRowSet rows(reply.HasData, reply.Columns, reply.Rows);
            QStringList cells;
            int n = 0;
            for (int r = 0; r < rows.RowCount(); ++r) {
                if (rows.Int(r, 5) == 1 || rows.Int(r, 4) != 0)
                    continue;
                cells << rows.Str(r, 0) << rows.Str(r, 1);
                ++n;
            }
            BenchBareView(cells, n, 2);
            bareRows = n;
        });
    // The server's part of both: the read alone.
    const TBenchStat roundTrip = BenchSamples(rounds, [&] {
        TBatchCallList batch;
        batch.AddCall(QStringLiteral("RQGetDialogFlows_4"), query, QString(), 0, nullptr, nullptr, {},
                      {DBParam::FaultMessage});
        batch.ExecuteOn(*conn, bmBatch, false);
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
    form.resize(900, 600);
    form.show();
    QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);
    TDialogFlow *big = form.FlowList()->FindFlow(3000);
    if (!big) {
        out << "the big flow was not read\n";
        return 1;
    }
    QElapsedTimer firstShow;
    firstShow.start();
    form.ShowFlow(big);
    QApplication::processEvents();
    const double firstMs = firstShow.nsecsElapsed() / 1e6;
    const int objectRows = form.rqgObjects->RowCount() - 1;
    QStringList cells;
    for (int r = 1; r < form.rqgObjects->RowCount(); ++r)
        for (int c = 0; c < 5; ++c)
            cells << form.rqgObjects->Cells(c, r);
    // Shown again (filled and fitted) and painted, against the floor with the same rows.
    const auto [showMs, bareObjects] = BenchAlternate(
        rounds,
        [&] {
            form.ShowFlow(big);
            form.rqgObjects->repaint();
            QApplication::processEvents();
        },
        [&] { BenchBareView(cells, objectRows, 5); });

    // The tree: the first build reads the outlets the objects grid has not read yet (its painted rows read
    // theirs); later builds use them.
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
    int nodes = 0;
    for (QTreeWidgetItemIterator it(tree.tvFlow); *it; ++it)
        ++nodes;
    const auto [treeMs, plainTree] = BenchAlternate(
        rounds,
        [&] {
            tree.ShowFlow(big, nullptr);
            tree.tvFlow->expandAll();
            tree.tvFlow->repaint();
            QApplication::processEvents();
        },
        [&] {
            QTreeWidget plain;
            plain.resize(tree.tvFlow->size());
            plain.show();
            plain.setUpdatesEnabled(false);
            for (int i = 0; i < tree.tvFlow->topLevelItemCount(); ++i) {
                auto *root = new QTreeWidgetItem(&plain, QStringList{tree.tvFlow->topLevelItem(i)->text(0)});
                FlowBenchCopyTree(tree.tvFlow->topLevelItem(i), root);
            }
            plain.setUpdatesEnabled(true);
            plain.expandAll();
            plain.repaint();
            QApplication::processEvents();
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
    numbersForm.resize(900, 600);
    numbersForm.show();
    QCoreApplication::sendPostedEvents(&numbersForm, QEvent::MetaCall);
    TAccessNrPanel &panel = *numbersForm.AccessPanel();
    panel.pmiShowANrs->setChecked(true);
    panel.pmiShowANrsClick();
    panel.FillAccessGrid();
    const int accessRows = panel.Grid()->RowCount() - 1 - (panel.Grid()->EmptyEnding() ? 1 : 0);
    const int bNumbers = numbersForm.FlowList()->GetBNumbers().Count();
    const int accessCols = panel.Grid()->ColCount();
    const QStringList accessCells = FlowBenchGridCells(*panel.Grid(), accessRows, accessCols);
    // Filled, fitted (as with no stored widths) and painted, on both sides.
    const auto [accessMs, bareAccess] = BenchAlternate(
        rounds,
        [&] {
            panel.FillAccessGrid();
            panel.Grid()->FitColumns(true, true);
            panel.Grid()->repaint();
            QApplication::processEvents();
        },
        [&] { BenchBareView(accessCells, accessRows, accessCols); });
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
    TBenchStat dataMs, bareData;
    {
        TQueryDataForm data(numbersForm.FlowList(), nullptr);
        data.resize(900, 600);
        data.show();
        const int tableRow = [&] {
            for (int r = 1; r < data.rqgTables->RowCount(); ++r)
                if (data.rqgTables->Cells(TQueryDataForm::tcName, r) == QStringLiteral("Bench table"))
                    return r;
            return -1;
        }();
        if (tableRow > 0)
            data.rqgTables->GoToCell(TQueryDataForm::tcName, tableRow);
        data.FillData();
        dataCols = data.rqgData->ColCount();
        dataRows = data.rqgData->RowCount() - 1 - (data.rqgData->EmptyEnding() ? 1 : 0);
        const QStringList dataCells = FlowBenchGridCells(*data.rqgData, dataRows, dataCols);
        // Filled and fitted (FillData fits) and painted, against the floor.
        std::tie(dataMs, bareData) = BenchAlternate(
            rounds,
            [&] {
                data.FillData();
                data.rqgData->repaint();
                QApplication::processEvents();
            },
            [&] { BenchBareView(dataCells, dataRows, dataCols); });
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
    if (shown != 2000 || bareRows != 2000 || objectRows != 1000 || outletReads > 1000 || outletRequests != 1) {
        out << "shown " << shown << " flows, the bare frame " << bareRows << " rows, " << objectRows
            << " object rows, " << outletReads << " outlet reads in " << outletRequests << " requests\n";
        return 1;
    }
    out << "flow editor, 2000 flows read, shown and painted, against a bare view with the same read and rows: "
        << BenchVersusText(window, bare) << "\n";
    out << "  of which the server's read: " << BenchStatText(roundTrip) << "\n";
    out << "objects grid: a flow of 1000 objects selected the first time (read included) " << firstMs
        << " ms (no floor: it reads); shown again and painted, against the bare view with the same rows: "
        << BenchVersusText(showMs, bareObjects) << "\n";
    out << "flow tree: " << nodes << " nodes; first build " << firstTreeMs << " ms with " << outletReads
        << " outlet reads in " << outletRequests
        << " request(s) (no floor: it reads); built again, expanded and painted, against a plain tree with the "
           "same nodes and texts: "
        << BenchVersusText(treeMs, plainTree) << "\n";
    out << "access grid: " << bNumbers << " B-numbers in " << accessRows
        << " rows filled, fitted and painted, against the bare view with the same rows: "
        << BenchVersusText(accessMs, bareAccess) << "\n";
    out << "query data: a table of " << dataRows << " rows under " << dataCols
        << " labels filled, fitted and painted, against the bare view with the same rows: "
        << BenchVersusText(dataMs, bareData) << "\n";
    return 0;
}

} // namespace flow_editor_bench

QUOR_BENCH_MAIN(flow_editor_bench)
