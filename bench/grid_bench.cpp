// Grid frame against a bare QStandardItemModel in a QTableView, in the same
// run: filling 100,000 rows of 10 columns, sorting by a numeric and by a text
// column, and scrolling from top to bottom. Prints each time and the ratio
// (frame / reference; below 1 means the frame is faster).
//
//   grid_bench [rows (100000)] [scroll steps (200)]
//
// What each side does:
//   fill    frame: one update block of AddRow + SetCells; reference: the model
//           filled before it is given to the view (its fastest way)
//   sort    frame: Sort (leading numbers as numbers, locale-aware text, stable,
//           selection kept); reference: sortByColumn (numbers stored as
//           integers, text by plain code-unit compare)
//   scroll  a step of the vertical scroll bar and a synchronous repaint,
//           spread over the whole range (same row height, column widths and
//           grid lines on both sides)
#include "accessiblegrid.h"
#include "gridframe.h"
#include "rqobject.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kCols = 10;
constexpr int kNumericCol = 2;
constexpr int kTextCol = 5;

struct TData
{
    std::vector<std::array<QString, kCols>> Rows;
    std::vector<qint64> Numbers;
};

TData MakeData(int Rows)
{
    static const char *words[] = {"alpha", "Bravo",  "charlie", "Delta", "echo", "foxtrot",  "Golf",  "hotel",
                                  "India", "juliet", "kilo",    "Lima",  "mike", "November", "oscar", "papa"};
    QRandomGenerator rng(12345);
    TData d;
    d.Rows.resize(static_cast<std::size_t>(Rows));
    d.Numbers.resize(static_cast<std::size_t>(Rows));
    for (int r = 0; r < Rows; ++r) {
        auto &row = d.Rows[static_cast<std::size_t>(r)];
        const qint64 n = static_cast<qint64>(rng.bounded(2000000)) - 1000000;
        d.Numbers[static_cast<std::size_t>(r)] = n;
        for (int c = 0; c < kCols; ++c) {
            if (c == kNumericCol)
                row[static_cast<std::size_t>(c)] = QString::number(n);
            else if (c == kTextCol)
                row[static_cast<std::size_t>(c)] = QStringLiteral("%1 %2").arg(
                    QLatin1String(words[rng.bounded(16)]), QLatin1String(words[rng.bounded(16)]));
            else
                row[static_cast<std::size_t>(c)] = QStringLiteral("r%1c%2").arg(r).arg(c);
        }
    }
    return d;
}

double Ms(QElapsedTimer &t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Pages down from the top to the bottom in Steps steps, repainting each time.
double Scroll(QAbstractItemView &View, int Steps)
{
    QScrollBar *sb = View.verticalScrollBar();
    sb->setValue(0);
    QApplication::processEvents();
    const int max = sb->maximum();
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= Steps; ++i) {
        sb->setValue(static_cast<int>(static_cast<qint64>(max) * i / Steps));
        View.viewport()->repaint();
    }
    return Ms(t);
}

struct TResult
{
    const char *Name;
    double Frame;
    double Reference;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int steps = argc > 2 ? std::max(1, atoi(argv[2])) : 200;

    const TData data = MakeData(rows);
    std::vector<std::unique_ptr<TRQObject>> objects;
    objects.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        objects.push_back(std::make_unique<TRQObject>(QString(), QStringLiteral("obj%1").arg(r)));
    std::vector<TResult> results;
    QElapsedTimer t;

    // --- The frame -------------------------------------------------------------------------------------
    TRQGridFrame frame;
    frame.resize(1000, 700);
    frame.SetColCount(kCols);
    frame.show();
    QApplication::processEvents();
    t.start();
    frame.BeginUpdate();
    for (int r = 0; r < rows; ++r) {
        const int row = frame.AddRow(objects[static_cast<std::size_t>(r)].get());
        const auto &cells = data.Rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < kCols; ++c)
            frame.SetCells(c, row, cells[static_cast<std::size_t>(c)]);
    }
    frame.EndUpdate(true, false);
    QApplication::processEvents();
    const double frameFill = Ms(t);

    t.start();
    frame.Sort(kNumericCol, true);
    QApplication::processEvents();
    const double frameSortNum = Ms(t);
    t.start();
    frame.Sort(kTextCol, true);
    QApplication::processEvents();
    const double frameSortText = Ms(t);
    const double frameScroll = Scroll(*frame.Grid(), steps);

    // Check of the frame's numeric order.
    frame.Sort(kNumericCol, true);
    bool ordered = true;
    for (int r = 2; r < frame.RowCount() && ordered; ++r)
        ordered = frame.Cells(kNumericCol, r - 1).toLongLong() <= frame.Cells(kNumericCol, r).toLongLong();

    // --- The reference ---------------------------------------------------------------------------------
    // The same geometry as the frame's grid, so both paint the same cells.
    QTableView view;
    view.resize(1000, 700);
    view.setShowGrid(frame.Gridlines());
    view.verticalHeader()->hide();
    view.verticalHeader()->setDefaultSectionSize(frame.DefaultRowHeight());
    view.horizontalHeader()->setDefaultSectionSize(frame.ColWidth(0));
    view.show();
    QApplication::processEvents();
    auto model = std::make_unique<QStandardItemModel>(0, kCols);
    t.start();
    for (int r = 0; r < rows; ++r) {
        QList<QStandardItem *> items;
        items.reserve(kCols);
        const auto &cells = data.Rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < kCols; ++c) {
            auto *item = new QStandardItem;
            if (c == kNumericCol)
                item->setData(data.Numbers[static_cast<std::size_t>(r)], Qt::DisplayRole);
            else
                item->setData(cells[static_cast<std::size_t>(c)], Qt::DisplayRole);
            items.append(item);
        }
        model->appendRow(items);
    }
    view.setModel(model.get());
    QApplication::processEvents();
    const double refFill = Ms(t);

    t.start();
    view.sortByColumn(kNumericCol, Qt::AscendingOrder);
    QApplication::processEvents();
    const double refSortNum = Ms(t);
    t.start();
    view.sortByColumn(kTextCol, Qt::AscendingOrder);
    QApplication::processEvents();
    const double refSortText = Ms(t);
    const double refScroll = Scroll(view, steps);

    results.push_back({"fill", frameFill, refFill});
    results.push_back({"sort numeric column", frameSortNum, refSortNum});
    results.push_back({"sort text column", frameSortText, refSortText});
    results.push_back({"scroll (page steps)", frameScroll, refScroll});

    std::printf("grid_bench: %d rows x %d columns, %d scroll steps\n", rows, kCols, steps);
    std::printf("%-22s %12s %12s %8s\n", "phase", "frame ms", "ref ms", "ratio");
    for (const TResult &r : results)
        std::printf("%-22s %12.1f %12.1f %8.2f\n", r.Name, r.Frame, r.Reference,
                    r.Reference > 0 ? r.Frame / r.Reference : 0.0);
    std::printf("frame numeric order %s\n", ordered ? "ok" : "WRONG");
    // Tearing down a sorted QStandardItemModel takes quadratic time; it is no
    // part of the comparison, so the process ends without it.
    view.setModel(nullptr);
    (void)model.release();
    return ordered ? 0 : 1;
}
