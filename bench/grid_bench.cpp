// Grid frame against what Qt itself can do: a bare QTableView over a
// QAbstractTableModel on a std::vector of rows. Filling 10 columns, sorting by a
// numeric, a text and a mixed column, and the peak memory above the data, for
// 10,000, 100,000 and 1,000,000 rows. Each side runs in a process of its own,
// so each peak is its own; the parent runs the sides in turn (the first one
// turning round), five times each (GRID_BENCH_SAMPLES more), and prints the
// medians with their spread and the ratios of the medians frame / anchor and
// frame / keyed anchor against the goals.
//
//   grid_bench [rows ...]            both sides at those sizes (10000 100000 1000000)
//   grid_bench --side frame|anchor|keyed N
//                                    one side, one size (what the parent runs)
//
// Both sides, alike:
//   data     the same texts, made before measuring (the cells share them)
//   locale   en_US set as the default, so the frame's collator is en_US
//   fill     frame: one update block of AddRow with each row's texts, room for the
//            rows made first; anchor: the rows appended inside one model reset,
//            the vector reserved first
//   numeric  a column of distinct signed numbers; anchor: the leading number
//            read once per row, stable sort of the row order
//   text     a column of two words each (256 distinct texts); anchor: QCollator
//            (en_US) sort keys made once per row, stable sort of the row order
//   distinct a column of texts that are all different, sorted as the text column
//            (no text repeats: the frame's keys cannot be shared)
//   mixed    a column where numbers, texts led by a number and words alternate;
//            anchor: per row the leading number (a text starting with "0" has
//            none) and the collator key, made once; numbers decide between two
//            rows that both have one and differ, the keys otherwise (the
//            frame's order of cell texts), stable sort of the row order
//   ties199  numbers of 199 distinct values (most rows tie with many others), sorted as numeric
//   ties40   random numbers of which about 40 % repeat one before them, sorted as numeric
//   mixedties the mixed column's kinds where a number and its "number word" text share each leading
//            number (the leading numbers tie), sorted as mixed
//   order    each sorted column's texts as shown, hashed on every side: the orders must be equal
// The keyed anchor, a third side: the bare view over the same rows as a careful hand-written model keeps
// them (never moved, shown through an order of row numbers); each sort makes every row's key once (the
// number, the collator key, the mixed key as above), sorts the keys side by side with their row numbers
// (stable) and takes the new order. The goal against it: every sort <= 1.10.
//   memory   the process's peak (VmHWM after the sorts) per row, counted three ways, each the same
//            on both sides: "rows" (the goal's figure) less VmRSS once the texts were made, so
//            that the frame's row objects count as its own (a window's grid shows one object per
//            row; the bare view has none); "process" less VmRSS at the process's start (before
//            the texts: everything the rows cost); "grid" less VmRSS once the texts and the
//            objects were made (what the frame itself keeps)
//   cpu      the same phases in processor time of the thread: on a shared, loaded machine the
//            wall times swing, these hold better
//
// Instruction counts of one phase (repeatable on a loaded machine):
//   GRID_BENCH_COLLECT=fill valgrind --tool=callgrind --collect-atstart=no
//       grid_bench --side frame 100000      (fill, numeric, text, distinct or mixed)
// The fill and each sort in two parts (the rows put in or sorted, then the events processed) with the
// thread's page faults, on stderr: GRID_BENCH_DETAIL=1 grid_bench --side frame 10000
#include "benchmain.h"
#include "benchtools.h"
#include "gridframe.h"
#include "rqobject.h"
#include "shell/kit/accessiblegrid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCollator>
#include <QCollatorSortKey>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTableView>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <numeric>
#include <type_traits>
#include <vector>

#include <sys/resource.h>

namespace grid_bench {

namespace {

constexpr int kCols = 10;
constexpr int kNumericCol = 2;
constexpr int kTextCol = 5;
constexpr int kDistinctCol = 0;
constexpr int kMixedCol = 7;
// Columns with ties: numbers of 199 distinct values; random numbers of which about 40 % repeat one before
// them; the mixed column's kinds with a number and its "number word" text sharing each leading number.
constexpr int kTies199Col = 3;
constexpr int kTies40Col = 4;
constexpr int kMixedTiesCol = 6;
const char *const kLocale = "en_US";

using TRowTexts = std::array<QString, kCols>;

std::vector<TRowTexts> MakeData(int Rows)
{
    static const char *words[] = {"alpha", "Bravo",  "charlie", "Delta", "echo", "foxtrot",  "Golf",  "hotel",
                                  "India", "juliet", "kilo",    "Lima",  "mike", "November", "oscar", "papa"};
    QRandomGenerator rng(12345);
    std::vector<TRowTexts> d(static_cast<std::size_t>(Rows));
    // Distinct numbers: a shuffled range, signed.
    std::vector<qint64> numbers(static_cast<std::size_t>(Rows));
    std::iota(numbers.begin(), numbers.end(), -static_cast<qint64>(Rows) / 2);
    for (std::size_t i = numbers.size(); i > 1; --i)
        std::swap(numbers[i - 1], numbers[rng.bounded(static_cast<quint32>(i))]);
    // A mixed column's text of row R with the number N: the number, a "number word" text, a word and a text
    // led by "0", in turn.
    const auto mixedText = [&rng](int R, qint64 N) -> QString {
        switch (R % 4) {
        case 0:
            return QString::number(N);
        case 1:
            return QStringLiteral("%1 %2").arg(N).arg(QLatin1String(words[rng.bounded(16)]));
        case 2:
            return QLatin1String(words[rng.bounded(16)]);
        default:
            return QStringLiteral("0%1").arg(rng.bounded(1000));
        }
    };
    for (int r = 0; r < Rows; ++r) {
        TRowTexts &row = d[static_cast<std::size_t>(r)];
        for (int c = 0; c < kCols; ++c) {
            if (c == kNumericCol)
                row[std::size_t(c)] = QString::number(numbers[std::size_t(r)]);
            else if (c == kTextCol)
                row[std::size_t(c)] = QStringLiteral("%1 %2").arg(QLatin1String(words[rng.bounded(16)]),
                                                                  QLatin1String(words[rng.bounded(16)]));
            else if (c == kTies199Col)
                row[std::size_t(c)] = QString::number(qint64(rng.bounded(199)) - 99);
            else if (c == kTies40Col)
                row[std::size_t(c)] = QString::number(qint64(rng.bounded(quint32(std::max(1, Rows * 9 / 10)))));
            else if (c == kMixedTiesCol)
                row[std::size_t(c)] = mixedText(r, numbers[std::size_t(r / 4)]);
            else if (c == kMixedCol)
                row[std::size_t(c)] = mixedText(r, numbers[std::size_t(Rows - 1 - r)]);
            else
                row[std::size_t(c)] = QStringLiteral("r%1c%2").arg(r).arg(c);
        }
    }
    return d;
}


// Milliseconds of this thread's processor time (what a loaded machine takes from the wall time
// stays out of it).
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double ProcessCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct TTimes
{
    double Wall = 0;
    double Cpu = 0;
};

// One measured phase: wall and processor time, and callgrind's collection when GRID_BENCH_COLLECT
// names it.
class TPhase
{
public:
    explicit TPhase(const char *Name) : FOn(Collected() == Name)
    {
        if (FOn)
            CALLGRIND_TOGGLE_COLLECT;
        FFaults = MinorFaults();
        FCpu = ThreadCpuMs();
        FProcessCpu = ProcessCpuMs();
        FWall.start();
    }
    // The times so far (the phase goes on).
    TTimes Split() const { return {static_cast<double>(FWall.nsecsElapsed()) / 1e6, ThreadCpuMs() - FCpu}; }
    // With GRID_BENCH_DETAIL set: the phase in two parts on stderr (the rows put in or sorted, then the
    // events processed: painting) and the page faults of the thread in the phase.
    void Detail(const char *Name, const TTimes &First, const TTimes &Whole) const
    {
        if (qEnvironmentVariableIsEmpty("GRID_BENCH_DETAIL"))
            return;
        std::fprintf(stderr,
                     "%-9s %.1f ms (cpu %.1f), events %.1f ms (cpu %.1f), minor faults %ld, process cpu "
                     "%.1f, peak %ld kB\n",
                     Name, First.Wall, First.Cpu, Whole.Wall - First.Wall, Whole.Cpu - First.Cpu,
                     MinorFaults() - FFaults, ProcessCpuMs() - FProcessCpu, BenchStatusKb("VmHWM"));
    }
    void End(TTimes &Times)
    {
        Times.Wall = static_cast<double>(FWall.nsecsElapsed()) / 1e6;
        Times.Cpu = ThreadCpuMs() - FCpu;
        if (FOn)
            CALLGRIND_TOGGLE_COLLECT;
        FOn = false;
    }
    ~TPhase()
    {
        if (FOn)
            CALLGRIND_TOGGLE_COLLECT;
    }
    TPhase(const TPhase &) = delete;
    TPhase &operator=(const TPhase &) = delete;

private:
    static const QByteArray &Collected()
    {
        static const QByteArray name = qgetenv("GRID_BENCH_COLLECT");
        return name;
    }
    static long MinorFaults()
    {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return u.ru_minflt;
    }
    bool FOn;
    long FFaults = 0;
    double FProcessCpu = 0;
    double FCpu = 0;
    QElapsedTimer FWall;
};

// The anchor: the rows in a vector, nothing else.
class TVectorModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex &Parent = QModelIndex()) const override
    {
        return Parent.isValid() ? 0 : int(Rows.size());
    }
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override
    {
        return Parent.isValid() ? 0 : kCols;
    }
    QVariant data(const QModelIndex &Index, int Role) const override
    {
        if (Role != Qt::DisplayRole || !Index.isValid())
            return QVariant();
        return Rows[std::size_t(Index.row())][std::size_t(Index.column())];
    }
    void Fill(const std::vector<TRowTexts> &Data)
    {
        beginResetModel();
        Rows.reserve(Data.size());
        for (const TRowTexts &r : Data)
            Rows.push_back(r);
        endResetModel();
    }
    // A stable sort of the rows by prepared keys.
    template <typename Key, typename Less> void SortBy(std::vector<Key> Keys, Less L)
    {
        std::vector<int> order(Rows.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return L(Keys[std::size_t(a)], Keys[std::size_t(b)]); });
        std::vector<TRowTexts> sorted;
        sorted.reserve(Rows.size());
        for (int i : order)
            sorted.push_back(std::move(Rows[std::size_t(i)]));
        beginResetModel();
        Rows.swap(sorted);
        endResetModel();
    }
    std::vector<TRowTexts> Rows;
};

// The keyed anchor: the same rows, never moved, shown through an order of row numbers; a sort makes each
// row's key once, sorts the keys with their row numbers side by side and takes the new order (what a
// careful hand-written model does).
class TKeyedModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex &Parent = QModelIndex()) const override
    {
        return Parent.isValid() ? 0 : int(Rows.size());
    }
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override
    {
        return Parent.isValid() ? 0 : kCols;
    }
    QVariant data(const QModelIndex &Index, int Role) const override
    {
        if (Role != Qt::DisplayRole || !Index.isValid())
            return QVariant();
        return Rows[std::size_t(Order[std::size_t(Index.row())])][std::size_t(Index.column())];
    }
    void Fill(const std::vector<TRowTexts> &Data)
    {
        beginResetModel();
        Rows.reserve(Data.size());
        Order.reserve(Data.size());
        for (const TRowTexts &r : Data) {
            Order.push_back(int(Rows.size()));
            Rows.push_back(r);
        }
        endResetModel();
    }
    // Each shown row's key made by KeyOf, then a stable sort of the keys with their rows.
    template <typename Key, typename KeyOf, typename Less> void SortBy(KeyOf Make, Less L)
    {
        std::vector<std::pair<Key, int>> keyed;
        keyed.reserve(Order.size());
        for (int r : Order)
            keyed.emplace_back(Make(Rows[std::size_t(r)]), r);
        std::stable_sort(
            keyed.begin(), keyed.end(),
            [&](const std::pair<Key, int> &a, const std::pair<Key, int> &b) { return L(a.first, b.first); });
        beginResetModel();
        for (std::size_t i = 0; i < keyed.size(); ++i)
            Order[i] = keyed[i].second;
        endResetModel();
    }
    std::vector<TRowTexts> Rows;
    std::vector<int> Order;
};

// The anchor's key of a mixed column's text: its leading number where it has one that counts (not
// after a "0"), and the collator's key.
struct TMixedKey
{
    bool Numeric = false;
    qint64 Number = 0;
    QCollatorSortKey Key;
};

TMixedKey MixedKeyOf(const QString &Text, const QCollator &Collator)
{
    TMixedKey k{false, 0, Collator.sortKey(Text)};
    qsizetype i = 0;
    const bool negative = Text.startsWith(QLatin1Char('-'));
    if (negative)
        i = 1;
    const qsizetype from = i;
    while (i < Text.size() && Text.at(i).isDigit() && i - from < 18)
        k.Number = k.Number * 10 + Text.at(i++).digitValue();
    k.Numeric = i > from && Text.at(from) != QLatin1Char('0');
    if (negative)
        k.Number = -k.Number;
    return k;
}

// Both sides, before anything is measured: Qt's raster painter fills a tall gradient (a scroll bar's
// groove, for one) on worker threads it starts the first time (a cost of the process, once). Which
// side's phase would pay it depends on what its window happened to paint before; one fill here
// starts them on both sides alike.
void StartPaintThreads()
{
    QImage image(64, 512, QImage::Format_ARGB32_Premultiplied);
    QLinearGradient gradient(0, 0, 64, 0);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, Qt::gray);
    QPainter painter(&image);
    painter.fillRect(image.rect(), gradient);
}

// The bare view shows what the frame's grid shows, so that both paint the same cells: the frame's
// row height and column width (gridframe.cpp: 17 pixels or the font's height, 64 pixels), no row
// numbers, no wrapped texts, no grid lines (the frame draws none by default). Left as Qt makes it,
// the bare view paints about half the cells (rows of 30 pixels, columns of 100).
void ShapeLikeFrame(QTableView &View)
{
    View.verticalHeader()->setDefaultSectionSize(std::max(17, View.fontMetrics().height()));
    View.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    View.verticalHeader()->hide();
    View.horizontalHeader()->setDefaultSectionSize(64);
    View.setWordWrap(false);
    View.setShowGrid(false);
}

// The sorts of each side, in turn: the column and the kind of key the anchors make for it.
enum TSortKind { skNumber, skText, skMixed };
struct TSortPhase
{
    const char *Name;
    int Col;
    TSortKind Kind;
};
constexpr TSortPhase kSorts[] = {
    {"numeric", kNumericCol, skNumber}, {"text", kTextCol, skText},          {"distinct", kDistinctCol, skText},
    {"mixed", kMixedCol, skMixed},      {"ties199", kTies199Col, skNumber}, {"ties40", kTies40Col, skNumber},
    {"mixedties", kMixedTiesCol, skMixed}};
constexpr int kSortCount = int(std::size(kSorts));
constexpr int kPhases = 1 + kSortCount; // the fill, then the sorts

// The texts of a column in the order a view shows them, hashed: equal on every side when the sorts agree.
quint64 ShownOrderHash(const QAbstractItemModel &Model, int Col)
{
    quint64 h = 1469598103934665603ULL;
    for (int r = 0; r < Model.rowCount(); ++r) {
        const QString text = Model.data(Model.index(r, Col)).toString();
        h = (h ^ qHash(text, 0)) * 1099511628211ULL;
    }
    return h;
}

// The sorts of the two anchors: each row's key made once by the kind of the column, a stable sort.
template <typename TModel> void SortAnchor(TModel &Model, const TSortPhase &Sort)
{
    QCollator collator{QLocale(QString::fromLatin1(kLocale))};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto col = std::size_t(Sort.Col);
    // The keyed anchor makes the keys of its shown rows itself; the bare one gets them made here.
    const auto sortWith = [&Model](auto Make, auto Less) {
        using Key = decltype(Make(std::declval<const TRowTexts &>()));
        if constexpr (std::is_same_v<TModel, TKeyedModel>) {
            Model.template SortBy<Key>(Make, Less);
        } else {
            std::vector<Key> keys;
            keys.reserve(Model.Rows.size());
            for (const TRowTexts &r : Model.Rows)
                keys.push_back(Make(r));
            Model.SortBy(std::move(keys), Less);
        }
    };
    switch (Sort.Kind) {
    case skNumber:
        sortWith([col](const TRowTexts &r) { return r[col].toLongLong(); }, [](qint64 a, qint64 b) { return a < b; });
        break;
    case skText:
        sortWith([&](const TRowTexts &r) { return collator.sortKey(r[col]); },
                 [](const QCollatorSortKey &a, const QCollatorSortKey &b) { return a.compare(b) < 0; });
        break;
    case skMixed:
        sortWith([&](const TRowTexts &r) { return MixedKeyOf(r[col], collator); },
                 [](const TMixedKey &a, const TMixedKey &b) {
                     if (a.Numeric && b.Numeric && a.Number != b.Number)
                         return a.Number < b.Number;
                     return a.Key.compare(b.Key) < 0;
                 });
        break;
    }
}

// One side at one size: prints the wall times of the fill and the sorts, the rows' memory above the data,
// the phases' processor times, the process's and the grid's memory above (the three counts of memory
// above) and the hash of each sorted column's shown order.
int RunSide(const QString &Side, int Rows)
{
    QLocale::setDefault(QLocale(QString::fromLatin1(kLocale)));
    StartPaintThreads();
    const long startKb = BenchStatusKb("VmRSS");
    const std::vector<TRowTexts> data = MakeData(Rows);
    const long dataKb = BenchStatusKb("VmRSS");
    std::vector<std::unique_ptr<TRQObject>> objects;
    if (Side == QLatin1String("frame")) {
        objects.reserve(std::size_t(Rows));
        for (int r = 0; r < Rows; ++r)
            objects.push_back(std::make_unique<TRQObject>(QString(), QStringLiteral("obj%1").arg(r)));
    }
    const long baseKb = BenchStatusKb("VmRSS");
    std::array<TTimes, kPhases> times{};
    std::array<quint64, kSortCount> hashes{};
    // Runs the fill and then each sort as a phase, the order of each sorted column hashed after it.
    const auto runPhases = [&](const std::function<void()> &Fill, const std::function<void(const TSortPhase &)> &Sort,
                               const QAbstractItemModel &Shown) {
        TPhase fillPhase("fill");
        Fill();
        const TTimes rowsIn = fillPhase.Split();
        QApplication::processEvents();
        fillPhase.End(times[0]);
        fillPhase.Detail("fill", rowsIn, times[0]);
        for (int i = 0; i < kSortCount; ++i) {
            TPhase phase(kSorts[i].Name);
            Sort(kSorts[i]);
            const TTimes sorted = phase.Split();
            QApplication::processEvents();
            phase.End(times[std::size_t(i) + 1]);
            phase.Detail(kSorts[i].Name, sorted, times[std::size_t(i) + 1]);
            hashes[std::size_t(i)] = ShownOrderHash(Shown, kSorts[i].Col);
        }
    };
    if (Side == QLatin1String("frame")) {
        TRQGridFrame frame;
        frame.resize(1000, 700);
        frame.SetColCount(kCols);
        frame.show();
        QApplication::processEvents();
        runPhases(
            [&] {
                frame.BeginUpdate();
                frame.ReserveRows(Rows);
                for (int r = 0; r < Rows; ++r)
                    frame.AddRow(objects[std::size_t(r)].get(), data[std::size_t(r)].data(), kCols);
                frame.EndUpdate(true);
            },
            [&](const TSortPhase &Sort) { frame.Sort(Sort.Col, true); }, *frame.Grid()->model());
    } else if (Side == QLatin1String("keyed")) {
        TKeyedModel model;
        QTableView view;
        view.resize(1000, 700);
        view.setModel(&model);
        ShapeLikeFrame(view);
        view.show();
        QApplication::processEvents();
        runPhases([&] { model.Fill(data); }, [&](const TSortPhase &Sort) { SortAnchor(model, Sort); }, model);
    } else {
        TVectorModel model;
        QTableView view;
        view.resize(1000, 700);
        view.setModel(&model);
        ShapeLikeFrame(view);
        view.show();
        QApplication::processEvents();
        runPhases([&] { model.Fill(data); }, [&](const TSortPhase &Sort) { SortAnchor(model, Sort); }, model);
    }
    const long peakKb = BenchStatusKb("VmHWM");
    for (const TTimes &t : times)
        std::printf("%.1f ", t.Wall);
    std::printf("%ld ", std::max(0L, peakKb - dataKb));
    for (const TTimes &t : times)
        std::printf("%.1f ", t.Cpu);
    std::printf("%ld %ld", std::max(0L, peakKb - startKb), std::max(0L, peakKb - baseKb));
    for (const quint64 h : hashes)
        std::printf(" %llx", static_cast<unsigned long long>(h));
    std::printf("\n");
    return 0;
}

struct TSideResult
{
    bool Ok = false;
    // Wall and processor times of the fill and the sorts.
    std::array<double, kPhases> Wall{}, Cpu{};
    // The peak less the texts (the goal's count), less the process's start, less the texts and objects.
    double AboveKb = 0;
    double ProcessKb = 0, GridKb = 0;
    std::array<QByteArray, kSortCount> Order;
};

TSideResult RunChild(const QString &Program, const QString &Side, int Rows)
{
    QProcess p;
    p.start(Program, {QStringLiteral("--side"), Side, QString::number(Rows)});
    TSideResult r;
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return r;
    const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split(' ');
    if (v.size() != 2 * kPhases + 3 + kSortCount)
        return r;
    r.Ok = true;
    qsizetype i = 0;
    for (double &w : r.Wall)
        w = v[i++].toDouble();
    r.AboveKb = v[i++].toDouble();
    for (double &c : r.Cpu)
        c = v[i++].toDouble();
    r.ProcessKb = v[i++].toDouble();
    r.GridKb = v[i++].toDouble();
    for (QByteArray &h : r.Order)
        h = v[i++];
    return r;
}

} // namespace

int Main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("--side"))
        return RunSide(args[1], std::max(1, args[2].toInt()));

    QList<int> sizes;
    for (const QString &a : args)
        if (a.toInt() > 0)
            sizes << a.toInt();
    if (sizes.isEmpty())
        sizes = {10000, 100000, 1000000};
    std::printf("grid frame / bare QTableView over a vector model, %d columns, %s collation\n", kCols,
                kLocale);
    std::printf(
        "goals: fill and every sort <= 1.00, memory of the rows (the frame's objects counted) <= 1.10\n"
        "(distinct: the text sort on texts that never repeat, shown beside the goals);\n"
        "against the keyed anchor (\"/ keyed\"): every sort <= 1.10\n"
        "ties199: numbers of 199 distinct values; ties40: random numbers, about 40 %% repeated;\n"
        "mixedties: the mixed kinds with a number and its \"number word\" text sharing the leading number\n\n");
    std::printf("%9s  %-10s %8s", "rows", "side", "fill ms");
    for (const TSortPhase &sort : kSorts)
        std::printf(" %9s", sort.Name);
    std::printf(" %10s %8s\n", "rows kB", "B/row");
    const int samples = std::max(5, qEnvironmentVariableIntValue("GRID_BENCH_SAMPLES"));
    std::printf("medians of %d alternating runs of each side; the spread (lowest-highest) below each\n\n",
                samples);
    for (int rows : sizes) {
        QList<TSideResult> frames, anchors, keyeds;
        const QString sideNames[] = {QStringLiteral("frame"), QStringLiteral("anchor"),
                                     QStringLiteral("keyed")};
        QList<TSideResult> *const sideRuns[] = {&frames, &anchors, &keyeds};
        for (int i = 0; i < samples; ++i) {
            // Which side goes first turns round, so that every side sees the same state of the machine.
            for (int k = 0; k < 3; ++k) {
                const int side = (i + k) % 3;
                const TSideResult r = RunChild(quor::bench::Program(), sideNames[side], rows);
                if (r.Ok)
                    *sideRuns[side] << r;
            }
        }
        if (frames.size() < samples || anchors.size() < samples || keyeds.size() < samples) {
            std::printf("%9d  a side failed\n", rows);
            continue;
        }
        std::printf("%9d  load %s\n", rows, qPrintable(BenchLoadText()));
        // The median of a value over the runs of one side, and its spread.
        const auto stat = [](const QList<TSideResult> &runs, const std::function<double(const TSideResult &)> &f) {
            QList<double> v;
            for (const TSideResult &r : runs)
                v << f(r);
            return BenchStatOf(v);
        };
        using TValueOf = std::function<double(const TSideResult &)>;
        const auto wall = [](int k) -> TValueOf { return [k](const TSideResult &r) { return r.Wall[std::size_t(k)]; }; };
        const auto cpu = [](int k) -> TValueOf { return [k](const TSideResult &r) { return r.Cpu[std::size_t(k)]; }; };
        const auto above = [](const TSideResult &r) { return r.AboveKb; };
        for (const auto &[name, runs] :
             {std::pair{"frame", frames}, std::pair{"anchor", anchors}, std::pair{"keyed", keyeds}}) {
            const TBenchStat a = stat(runs, above);
            std::printf("%9d  %-10s %8.1f", rows, name, stat(runs, wall(0)).Median);
            for (int k = 1; k < kPhases; ++k)
                std::printf(" %9.1f", stat(runs, wall(k)).Median);
            std::printf(" %10.0f %8.1f\n", a.Median, a.Median * 1024.0 / rows);
            std::printf("%9s  %-10s", "", "  spread");
            for (int k = 0; k < kPhases; ++k) {
                const TBenchStat st = stat(runs, wall(k));
                std::printf(k == 0 ? " %8s" : " %9s",
                            qPrintable(QStringLiteral("%1-%2").arg(st.Min, 0, 'f', 0).arg(st.Max, 0, 'f', 0)));
            }
            std::printf(" %10s\n", qPrintable(QStringLiteral("%1-%2").arg(a.Min, 0, 'f', 0).arg(a.Max, 0, 'f', 0)));
        }
        const auto ratioTo = [&](const QList<TSideResult> &Floor, const std::function<double(const TSideResult &)> &f) {
            const double a = stat(Floor, f).Median;
            return a > 0 ? stat(frames, f).Median / a : 0.0;
        };
        const auto printRatios = [&](const char *Name, const QList<TSideResult> &Floor, bool Cpu) {
            std::printf("%9d  %-10s %8.2f", rows, Name, ratioTo(Floor, Cpu ? cpu(0) : wall(0)));
            for (int k = 1; k < kPhases; ++k)
                std::printf(" %9.2f", ratioTo(Floor, Cpu ? cpu(k) : wall(k)));
        };
        printRatios("ratio", anchors, false);
        std::printf(" %10.2f %8.1f\n", ratioTo(anchors, above),
                    (stat(frames, above).Median - stat(anchors, above).Median) * 1024.0 / rows);
        printRatios("/ keyed", keyeds, false);
        std::printf(" %10.2f\n", ratioTo(keyeds, above));
        for (const auto &[name, runs] : {std::pair{"frame cpu", frames}, std::pair{"anchor cpu", anchors},
                                         std::pair{"keyed cpu", keyeds}}) {
            std::printf("%9d  %-10s %8.1f", rows, name, stat(runs, cpu(0)).Median);
            for (int k = 1; k < kPhases; ++k)
                std::printf(" %9.1f", stat(runs, cpu(k)).Median);
            std::printf("\n");
        }
        printRatios("cpu ratio", anchors, true);
        std::printf("\n");
        printRatios("/ keyed", keyeds, true);
        std::printf("\n");
        // Each sort's order, the same on every side in every run (a hash of the sorted column as shown).
        std::printf("%9d  %-10s", rows, "order");
        for (int k = 0; k < kSortCount; ++k) {
            bool same = true;
            for (const QList<TSideResult> *runs : sideRuns)
                for (const TSideResult &r : *runs)
                    same = same && r.Order[std::size_t(k)] == frames.first().Order[std::size_t(k)];
            std::printf(" %s %s", kSorts[k].Name, same ? "equal" : "DIFFERS");
        }
        std::printf("\n");
        // Bytes per row of the three counts of the peak, each side's median with its spread, and the ratio.
        const auto perRow = [rows](double Kb) { return Kb * 1024.0 / rows; };
        for (const auto &[name, f] :
             {std::pair{"rows", &TSideResult::AboveKb}, std::pair{"process", &TSideResult::ProcessKb},
              std::pair{"grid", &TSideResult::GridKb}}) {
            double TSideResult::*const field = f;
            const auto kb = [field](const TSideResult &r) { return r.*field; };
            const TBenchStat fr = stat(frames, kb), an = stat(anchors, kb);
            std::printf(
                "%9d  %-10s frame %7.0f B/row (%.0f-%.0f)  anchor %7.0f B/row (%.0f-%.0f)  ratio %.2f\n",
                rows, name, perRow(fr.Median), perRow(fr.Min), perRow(fr.Max), perRow(an.Median),
                perRow(an.Min), perRow(an.Max), ratioTo(anchors, kb));
        }
        std::printf("\n");
    }
    return 0;
}

} // namespace grid_bench

QUOR_BENCH_MAIN(grid_bench)
