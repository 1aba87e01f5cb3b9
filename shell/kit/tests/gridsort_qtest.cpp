// Sorting of the grid frame's rows, header clicks, and column sizing.
#include "accessiblegrid.h"
#include "gridframe.h"
#include "rqobject.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Owns the objects that the rows refer to. Make returns a plain pointer that stays good while the
// list grows, because the vector moves the owning pointers and not the objects.
class TSortObjects
{
public:
    TRQObject *Make(const QString &DBName, const QString &GuiName = QString())
    {
        FItems.push_back(std::make_unique<TRQObject>(QString(), DBName, nullptr, GuiName));
        return FItems.back().get();
    }

private:
    std::vector<std::unique_ptr<TRQObject>> FItems;
};

// One row per key in column 0; column 1 holds the row's original position.
void FillKeys(TRQGridFrame &f, TSortObjects &objs, const QStringList &keys)
{
    for (int i = 0; i < keys.size(); ++i) {
        // The object's number is the same as the text in column 1, so a test can check after
        // sorting that each row kept its object.
        const int row = f.AddRow(objs.Make(QStringLiteral("o%1").arg(i)));
        f.SetCells(0, row, keys.at(i));
        f.SetCells(1, row, QString::number(i));
    }
}

// The header row is left out. A blank ending row shows up as an empty text at the end of the list.
QStringList Column(const TRQGridFrame &f, int ACol)
{
    QStringList r;
    for (int row = 1; row < f.RowCount(); ++row)
        r.append(f.Cells(ACol, row));
    return r;
}

QPoint HeaderPoint(TRQGridFrame &f, int ACol)
{
    QHeaderView *hh = f.Grid()->horizontalHeader();
    // The middle of the section keeps clear of its borders, where a press would resize the column
    // or fit it instead of sorting. The position allows for horizontal scrolling.
    return QPoint(hh->sectionViewportPosition(ACol) + hh->sectionSize(ACol) / 2, hh->height() / 2);
}

void ClickHeader(TRQGridFrame &f, int ACol)
{
    QTest::mouseClick(f.Grid()->horizontalHeader()->viewport(), Qt::LeftButton, {}, HeaderPoint(f, ACol));
}

// Needs an object on both sides, so it suits only grids in which every compared row has one.
int CompareByGuiName(TRQObject *A, TRQObject *B)
{
    return QString::compare(A->GuiName(), B->GuiName());
}

} // namespace

class GridSortTest : public QObject
{
    Q_OBJECT
private slots:
    void sortOrdersByLeadingNumbersThenText_data();
    void sortOrdersByLeadingNumbersThenText();
    void sortIsStableInBothDirections();
    void sortKeepsTheBlankRowLastAndTheCurrentObject();
    void objectCompareDecidesFirst();
    void caseSensitiveSortingIsAProcessWideSwitch();
    void headerClicksSortAndReverse();
    void headerClickCanBeRefused_data();
    void headerClickCanBeRefused();
    void elasticColumnFillsTheWidth();
    void elasticColumnsShortOfTheirWidthsKeepThem();
    void userSizedElasticColumnStopsBeingElasticAmongOthers_data();
    void userSizedElasticColumnStopsBeingElasticAmongOthers();
    void negativeWeightRefusesUserSizing();
    void fitToWidthSharesZeroWidthsEqually();
    void fitColumnMeasuresHeaderAndContent();
    void doubleClickOnAColumnBorderFitsTheColumn_data();
    void doubleClickOnAColumnBorderFitsTheColumn();
};

void GridSortTest::sortOrdersByLeadingNumbersThenText_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("expected");
    // As plain text 10 would come before 9, so this order shows that the numbers are compared by
    // value.
    QTest::newRow("numbers") << QStringList{"10", "9", "-3"} << true << QStringList{"-3", "9", "10"};
    QTest::newRow("numbers descending")
        << QStringList{"10", "9", "-3"} << false << QStringList{"10", "9", "-3"};
    // "05" compares as text with every other key: before "4" and before "10".
    QTest::newRow("leading zero") << QStringList{"10", "05", "4"} << true << QStringList{"05", "4", "10"};
    // Cut to 32 bits these keys would become 1, 1 and 0, which would put 4294967296 first.
    QTest::newRow("beyond 32 bits") << QStringList{"4294967297", "1", "4294967296"} << true
                                    << QStringList{"1", "4294967296", "4294967297"};
    // The smallest and the largest 64-bit numbers. Comparing them by subtraction would overflow
    // and could turn the order round.
    QTest::newRow("64-bit extremes") << QStringList{"9223372036854775807", "-9223372036854775808", "7"}
                                     << true
                                     << QStringList{"-9223372036854775808", "7", "9223372036854775807"};
    // 2 a and 2 b have the same number, so the text after it decides. By text alone 10 would come
    // first.
    QTest::newRow("same number, then text")
        << QStringList{"2 b", "10", "2 a"} << true << QStringList{"2 a", "2 b", "10"};
    QTest::newRow("words") << QStringList{"pear", "Apple", "fig"} << true
                           << QStringList{"Apple", "fig", "pear"};
}

void GridSortTest::sortOrdersByLeadingNumbersThenText()
{
    QFETCH(QStringList, keys);
    QFETCH(bool, ascending);
    QFETCH(QStringList, expected);
    TRQGridFrame f;
    TSortObjects objs;
    FillKeys(f, objs, keys);
    int reorders = 0;
    // Installed after the rows were added, so the single call expected below comes from Sort.
    f.OnReorder = [&](TRQGridFrame *) { ++reorders; };
    f.Sort(0, ascending);
    QVERIFY(f.Sorted());
    QCOMPARE(f.SortColumn(), 0);
    QCOMPARE(f.SortForward(), ascending);
    QCOMPARE(Column(f, 0), expected);
    QCOMPARE(reorders, 1);
    // Each object went with its row.
    for (int row = 1; row < f.RowCount(); ++row)
        QCOMPARE(f.RQObjects(row)->DBName(), QStringLiteral("o%1").arg(f.Cells(1, row)));
}

void GridSortTest::sortIsStableInBothDirections()
{
    TRQGridFrame f;
    TSortObjects objs;
    FillKeys(f, objs, {"b", "a", "b", "a", "b"});
    f.Sort(0, true);
    // The two a keys came from positions 1 and 3 and the three b keys from 0, 2 and 4. Within each
    // group the first order is kept.
    QCOMPARE(Column(f, 1), (QStringList{"1", "3", "0", "2", "4"}));
    f.Sort(1, true); // back to the first order
    f.Sort(0, false);
    // Descending turns the groups round but not the rows inside them: the b keys are still 0, 2, 4
    // and not 4, 2, 0.
    QCOMPARE(Column(f, 1), (QStringList{"0", "2", "4", "1", "3"}));
}

void GridSortTest::sortKeepsTheBlankRowLastAndTheCurrentObject()
{
    TRQGridFrame f;
    TSortObjects objs;
    f.SetEmptyEnding(true);
    FillKeys(f, objs, {"3", "1", "2"});
    // Three keys, the header and the blank ending row.
    QCOMPARE(f.RowCount(), 5);
    f.SelectRow(1);
    // The object with key 3 is remembered, since the row number will change: the sort takes it
    // from row 1 to row 3, and the cursor has to follow.
    TRQObject *current = f.RQObject();
    f.Sort(0, true);
    QCOMPARE(Column(f, 0), (QStringList{"1", "2", "3", QString()}));
    QVERIFY(f.RowIsBlank(4));
    QCOMPARE(f.RQObject(), current);
    QCOMPARE(f.Row(), 3);
    f.Sort(0, false);
    // The blank row does not take part in the sort, so it stays at the end in the descending order
    // too.
    QCOMPARE(Column(f, 0), (QStringList{"3", "2", "1", QString()}));
    QVERIFY(f.RowIsBlank(4));
}

void GridSortTest::objectCompareDecidesFirst()
{
    TRQGridFrame f;
    TSortObjects objs;
    const QStringList names = {"y", "x", "y", "x"};
    const QStringList keys = {"1", "2", "0", "3"};
    for (int i = 0; i < names.size(); ++i) {
        const int row = f.AddRow(objs.Make(QStringLiteral("o%1").arg(i), names.at(i)));
        f.SetCells(0, row, keys.at(i));
    }
    // The object comparison goes first and the cell text decides only between equals. The two
    // objects named x have keys 2 and 3, the two named y have 1 and 0.
    f.ObjCompare = &CompareByGuiName;
    f.Sort(0, true);
    QCOMPARE(Column(f, 0), (QStringList{"2", "3", "0", "1"}));
    f.Sort(0, false);
    // Descending reverses both levels: y before x, and within each name the larger key first.
    QCOMPARE(Column(f, 0), (QStringList{"1", "0", "3", "2"}));
}

void GridSortTest::caseSensitiveSortingIsAProcessWideSwitch()
{
    // The second frame has no rows. It is there to show that a switch set through one frame also
    // changes how another compares.
    TRQGridFrame f, other;
    TSortObjects objs;
    FillKeys(f, objs, {"b", "A", "a", "B"});
    f.Sort(0, true);
    // Without case the equal keys keep their order.
    QCOMPARE(Column(f, 0), (QStringList{"A", "a", "b", "B"}));
    f.SetCaseSensitiveSort(true);
    QVERIFY(!SortIgnoreCase());
    QVERIFY(other.CompareCellTexts(QStringLiteral("a"), QStringLiteral("A")) != 0);
    // Setting the switch has to sort the frame again by itself, as Sort is not called here.
    QVERIFY(Column(f, 0) != (QStringList{"A", "a", "b", "B"}));
    f.SetCaseSensitiveSort(false);
    QCOMPARE(other.CompareCellTexts(QStringLiteral("a"), QStringLiteral("A")), 0);
    // The order within each pair depends on the order left by the sort before, so only the letters
    // are compared.
    QCOMPARE(Column(f, 0).join(QString()).toLower(), QStringLiteral("aabb"));
}

void GridSortTest::headerClicksSortAndReverse()
{
    TRQGridFrame f;
    TSortObjects objs;
    FillKeys(f, objs, {"2", "3", "1"});
    f.resize(500, 300);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    ClickHeader(f, 0);
    QVERIFY(f.Sorted());
    QCOMPARE(f.SortColumn(), 0);
    QVERIFY(f.SortForward());
    QCOMPARE(Column(f, 0), (QStringList{"1", "2", "3"}));
    // The sorted column clicked twice: reversed, then back to the first direction.
    ClickHeader(f, 0);
    QVERIFY(!f.SortForward());
    QCOMPARE(Column(f, 0), (QStringList{"3", "2", "1"}));
    ClickHeader(f, 0);
    QVERIFY(f.SortForward());
    QCOMPARE(Column(f, 0), (QStringList{"1", "2", "3"}));
    // Another column sorts in the current direction.
    ClickHeader(f, 0);
    // The click before this one made column 0 descending, so a descending column 1 shows that the
    // direction was carried over and not started afresh.
    ClickHeader(f, 1);
    QCOMPARE(f.SortColumn(), 1);
    QVERIFY(!f.SortForward());
    QCOMPARE(Column(f, 1), (QStringList{"2", "1", "0"}));
    // With header clicks off nothing sorts.
    f.SetColumnClick(false);
    ClickHeader(f, 0);
    // The click on column 0 changed nothing: the grid is still sorted by column 1.
    QCOMPARE(f.SortColumn(), 1);
}

void GridSortTest::headerClickCanBeRefused_data()
{
    QTest::addColumn<bool>("refuseDown");
    QTest::newRow("on press") << true;
    QTest::newRow("on release") << false;
}

// The handler is asked on the press and again on the release, and a no at either point has to
// prevent the sort.
void GridSortTest::headerClickCanBeRefused()
{
    QFETCH(bool, refuseDown);
    TRQGridFrame f;
    TSortObjects objs;
    FillKeys(f, objs, {"2", "1"});
    f.resize(500, 300);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QList<bool> asked;
    f.OnHeaderClick = [&](TRQGridFrame *, int col, Qt::KeyboardModifiers, bool down, bool &allow) {
        // A failed check in here leaves only the handler and not the test, but the failure is
        // still counted.
        QCOMPARE(col, 0);
        asked.append(down);
        if (down == refuseDown)
            allow = false;
    };
    ClickHeader(f, 0);
    QVERIFY(!f.Sorted());
    // When the press is refused, the release is not asked about any more.
    QCOMPARE(asked, refuseDown ? QList<bool>{true} : (QList<bool>{true, false}));
    QCOMPARE(Column(f, 0), (QStringList{"2", "1"}));
}

void GridSortTest::elasticColumnFillsTheWidth()
{
    TRQGridFrame f;
    f.SetColCount(3);
    f.SetColWidth(0, 50);
    f.SetColWidth(2, 60);
    f.SetElastic(1, 1);
    QVERIFY(f.IsElastic());
    f.resize(400, 300);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // The fixed columns take 50 + 60 = 110 pixels, and the elastic one gets the rest. The check is
    // repeated for a while because the new widths may come only with later events.
    QTRY_COMPARE(f.ColWidth(1), f.Grid()->viewport()->width() - 110);
    f.resize(600, 300);
    QTRY_COMPARE(f.ColWidth(1), f.Grid()->viewport()->width() - 110);
    QCOMPARE(f.ColWidth(0), 50);
    QCOMPARE(f.Grid()->horizontalHeader()->sectionSize(1), f.ColWidth(1));
    // Less than 5 pixels left: the relaxed width comes back and the grid scrolls.
    const int relaxed = f.RelaxedWidth(1);
    f.resize(100, 300);
    QTRY_COMPARE(f.ColWidth(1), relaxed);
}

// Two columns that take the spare width, fitted to their texts, and fixed columns that leave them less than
// those widths (but more than a few pixels): they keep their texts' widths and the grid scrolls, instead of
// being cut while the fixed columns keep theirs.
void GridSortTest::elasticColumnsShortOfTheirWidthsKeepThem()
{
    TRQGridFrame f;
    f.SetColCount(4);
    // The header and one data row. The cells are filled without adding any objects.
    f.SetRowCount(2);
    f.SetCaptions({QStringLiteral("Username"), QStringLiteral("First name"), QStringLiteral("Team"),
                   QStringLiteral("Number")});
    f.SetCells(0, 1, QStringLiteral("imported.user00012"));
    f.SetCells(1, 1, QStringLiteral("Firstname00012"));
    f.SetElastic(0, 1);
    f.SetElastic(1, 1);
    f.FitColumn(0, true, true);
    f.FitColumn(1, true, true);
    const int user = f.ColWidth(0), first = f.ColWidth(1);
    QCOMPARE(f.NeededColWidth(0, 0, 1), user);
    f.SetColWidth(2, 150);
    f.SetColWidth(3, 150);
    // The fixed columns' 300 pixels plus about half of what the elastic ones need, with 40 more
    // for the margins. If those need 120 + 100, the window is 450 wide and leaves them some 150 of
    // the 220.
    f.resize(300 + (user + first) / 2 + 40, 200);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const int avail = f.Grid()->viewport()->width() - 300;
    // Checks the premise first: fonts and styles differ, and outside this range the test would be
    // about another case.
    QVERIFY2(avail > 10 && avail < user + first, qPrintable(QString::number(avail)));
    QTRY_COMPARE(f.ColWidth(0), user);
    QCOMPARE(f.ColWidth(1), first);
    QCOMPARE(f.ColWidth(2), 150);
    QVERIFY(f.Grid()->horizontalScrollBar()->maximum() > 0);
    int col = -1, row = -1;
    // Either no cell is cut or the first one found is in a fixed column, which may be too narrow
    // for its text. Columns 0 and 1 have to show theirs in full.
    QVERIFY(!f.FindCutCell(col, row) || col > 1);
}

void GridSortTest::userSizedElasticColumnStopsBeingElasticAmongOthers_data()
{
    QTest::addColumn<bool>("twoElastic");
    QTest::newRow("one of two elastic columns") << true;
    QTest::newRow("the only elastic column") << false;
}

void GridSortTest::userSizedElasticColumnStopsBeingElasticAmongOthers()
{
    QFETCH(bool, twoElastic);
    TRQGridFrame f;
    f.SetColCount(3);
    f.SetElastic(0, 1);
    if (twoElastic)
        f.SetElastic(1, 1);
    f.resize(500, 300);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QList<int> resized;
    f.OnColResized = [&](TRQGridFrame *, int col) { resized.append(col); };
    // What a drag of column 0's border does: the width changes, then the button is released.
    QHeaderView *hh = f.Grid()->horizontalHeader();
    hh->resizeSection(0, 150);
    // The release is what ends a drag. It is sent to the header at x = 150, where the border now
    // stands.
    QTest::mouseRelease(hh->viewport(), Qt::LeftButton, {}, QPoint(150, hh->height() / 2));
    // The number of reports is left open, since a resize may be told more than once.
    QVERIFY(!resized.isEmpty());
    QCOMPARE(resized.first(), 0);
    QCOMPARE(f.ColWidth(0), 150);
    QCOMPARE(f.RelaxedWidth(0), 150);
    // With a second elastic column to take the spare width, column 0 gives up its weight and keeps
    // the user's 150. As the only one it stays elastic.
    QCOMPARE(f.Elastic(0), twoElastic ? 0 : 1);
    if (twoElastic) {
        QCOMPARE(f.Elastic(1), 1);
        QCOMPARE(f.ColWidth(1), f.Grid()->viewport()->width() - 150 - f.ColWidth(2));
    }
}

void GridSortTest::negativeWeightRefusesUserSizing()
{
    TRQGridFrame f;
    f.SetColCount(3);
    f.SetElastic(2, 1);
    f.SetElastic(0, -1);
    // A section in Fixed mode cannot be dragged by the user. Column 1 has no weight and keeps the
    // mode that allows it.
    QCOMPARE(f.Grid()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QCOMPARE(f.Grid()->horizontalHeader()->sectionResizeMode(1), QHeaderView::Interactive);
}

void GridSortTest::fitToWidthSharesZeroWidthsEqually()
{
    TRQGridFrame f;
    f.SetColCount(4);
    f.resize(400, 300);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // With all widths at zero there are no proportions to keep, so the space has to be shared out
    // equally without dividing by their sum.
    for (int c = 0; c < 4; ++c)
        f.SetColWidth(c, 0);
    f.FitColumnsToWidth();
    const int avail = f.Grid()->viewport()->width();
    int sum = 0;
    for (int c = 0; c < 4; ++c) {
        // Four columns can leave a remainder of up to 3 pixels. At 398 each gets 99 and 2 are left
        // to hand out.
        QVERIFY(std::abs(f.ColWidth(c) - avail / 4) <= 3);
        sum += f.ColWidth(c);
    }
    // The rounding must not lose or add a pixel, or a gap or a scroll bar would appear.
    QCOMPARE(sum, avail);
    // Widths in proportion: 1 : 3.
    f.SetColCount(2);
    f.SetColWidth(0, 10);
    f.SetColWidth(1, 30);
    f.FitColumnsToWidth();
    QCOMPARE(f.ColWidth(0) + f.ColWidth(1), avail);
    // Widths 10 and 30 keep their ratio. At 398 they could become 99 and 299, and 99 * 3 = 297 is
    // within the tolerance.
    QVERIFY(std::abs(f.ColWidth(0) * 3 - f.ColWidth(1)) <= 3);
}

void GridSortTest::fitColumnMeasuresHeaderAndContent()
{
    TRQGridFrame f;
    TSortObjects objs;
    f.SetCaptions(0, QStringLiteral("A rather long caption"));
    FillKeys(f, objs, {"x", "a much much longer cell text than the caption"});
    const QFontMetrics fm = f.Grid()->fontMetrics();
    const int padding = 6;
    f.FitColumn(0, true, false);
    QCOMPARE(f.ColWidth(0), fm.horizontalAdvance(f.Captions(0)) + padding);
    f.FitColumn(0, false, true);
    QCOMPARE(f.ColWidth(0), fm.horizontalAdvance(f.Cells(0, 2)) + padding);
    f.SetGridlines(true);
    // Widens only the cell of row 1, beyond the caption and the other text, so the column's width
    // has to come from the handler.
    f.OnCellMeasure = [](TRQGridFrame *, int, int row, QSize &size) {
        if (row == 1)
            size.setWidth(500);
    };
    f.FitColumn(0, true, true);
    // The padding is added to the handler's width too, and with grid lines on it is 8 instead of
    // 6.
    QCOMPARE(f.ColWidth(0), 500 + 8);
    // A check-box column measures its data cells as boxes.
    f.OnCellMeasure = nullptr;
    // Comes before the next line, which uses what ColumnProp(1) returns without a check.
    f.CheckColumnProperty(1, true);
    f.ColumnProp(1)->AddCheckBox(QStringLiteral("x"), QString(), false, nullptr);
    f.SetCaptions(1, QStringLiteral("Checked"));
    f.FitColumn(1, false, true);
    // A box counts as a square as high as a default row. The padding is still 8, because the grid
    // lines are on, and the caption is not measured in this call.
    QCOMPARE(f.ColWidth(1), f.DefaultRowHeight() + 8);
}

// Both places lie at the border between columns 0 and 1. A double click just right of it falls
// into column 1 but still has to fit column 0.
void GridSortTest::doubleClickOnAColumnBorderFitsTheColumn_data()
{
    QTest::addColumn<int>("clickCol");
    QTest::addColumn<int>("offset"); // from the column's left side; negative: from its right side
    QTest::newRow("right end of column 0") << 0 << -1;
    QTest::newRow("left end of column 1") << 1 << 2;
}

void GridSortTest::doubleClickOnAColumnBorderFitsTheColumn()
{
    QFETCH(int, clickCol);
    QFETCH(int, offset);
    TRQGridFrame f;
    TSortObjects objs;
    f.SetCaptions(0, QStringLiteral("A caption wider than 64 pixels"));
    FillKeys(f, objs, {"x"});
    f.resize(600, 300);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QHeaderView *hh = f.Grid()->horizontalHeader();
    const int left = hh->sectionViewportPosition(clickCol);
    // A negative offset counts back from the right side: with a width of 100, -1 gives left + 99.
    const int x = offset < 0 ? left + hh->sectionSize(clickCol) + offset : left + offset;
    QTest::mouseDClick(hh->viewport(), Qt::LeftButton, {}, QPoint(x, hh->height() / 2));
    // The caption is wider than the cell text x, so it sets the width, with 3 pixels of padding on
    // each side.
    QCOMPARE(f.ColWidth(0), f.Grid()->fontMetrics().horizontalAdvance(f.Captions(0)) + 6);
    // The presses of the double click fall on the header as well, but at a border they must not
    // count as a click that sorts.
    QVERIFY(!f.Sorted());
}

QTEST_MAIN(GridSortTest)
#include "gridsort_qtest.moc"
