// Rows, objects, columns, update blocks and selection of the grid frame.
#include "accessiblegrid.h"
#include "exceptions.h"
#include "gridframe.h"
#include "messagedialogs.h"
#include "rqobject.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Exposes the rows the filter hides, which the find bar fills.
class TPlainTestFrame : public TRQGridFrame
{
public:
    using TRQGridFrame::FHiddenRows;
};

// Owns the objects that the tests put in rows; the frame just keeps plain pointers to them. The
// tests declare it after the frame, so the objects are destroyed first, and the frame's destructor
// must not touch them.
class TFrameObjects
{
public:
    // The pointer returned stays valid while more objects are made: the vector may move its
    // unique_ptrs, but not what they point to.
    TRQObject *Make(const QString &DBName)
    {
        FItems.push_back(std::make_unique<TRQObject>(QString(), DBName));
        return FItems.back().get();
    }

private:
    std::vector<std::unique_ptr<TRQObject>> FItems;
};

// Fills rows with objects named o1, o2 ... and column 0 texts t1, t2 ...
std::vector<TRQObject *> FillFrame(TRQGridFrame &f, TFrameObjects &objs, int n)
{
    std::vector<TRQObject *> r;
    for (int i = 1; i <= n; ++i) {
        TRQObject *o = objs.Make(QStringLiteral("o%1").arg(i));
        // The cells are written to the row AddRow() reports, as the first object goes into the
        // placeholder row instead of a new one.
        const int row = f.AddRow(o);
        f.SetCells(0, row, QStringLiteral("t%1").arg(i));
        f.SetCells(1, row, QStringLiteral("u%1").arg(i));
        // The result counts from 0 and the frame's rows from 1, so r[0] is the object of row 1.
        // Column 1 holds u1, u2 and so on.
        r.push_back(o);
    }
    return r;
}

} // namespace

// A new frame has five columns and two rows, the captions in row 0 and an empty placeholder in row
// 1; many of the expected counts below start from this.
class GridFrameTest : public QObject
{
    Q_OBJECT
private slots:
    void addRowFillsThePlaceholderRowFirst();
    void emptyEndingKeepsTheBlankRowLast_data();
    void emptyEndingKeepsTheBlankRowLast();
    void delRowOfTheOnlyDataRowLeavesAPlaceholder_data();
    void delRowOfTheOnlyDataRowLeavesAPlaceholder();
    void insertRowZeroInsertsAtTheCurrentRow();
    void delObjectFindsShownAndHiddenRows();
    void clearForgetsRowsAndObjects();
    void setRQObjectsOutsideTheRowsRaises();
    void deletingColumnZeroKeepsEveryObject();
    void movingColumnZeroByDraggingKeepsTheObjects();
    void insertColShiftsColumnsAndTheirState();
    void columnGroupsFollowColumnDeletion();
    void endUpdateSelection_data();
    void endUpdateSelection();
    void endUpdateReturnsToTheRememberedObjectItself();
    void endUpdateFindsTheRememberedKeyNameAmongNewObjects();
    void theBlankRowIsJudgedByItsContent();
    void aRowsCellsTakeTheirExactSize();
    void rowAndColumnChangesKeepEachRowsTexts();
    void wholeRowWritesEqualCellByCellWrites_data();
    void wholeRowWritesEqualCellByCellWrites();
    void aWholeRowWriteIsReportedOnce();
    void aReservedFillKeepsEveryRowsTexts_data();
    void aReservedFillKeepsEveryRowsTexts();
    void partZeroNamesReachTheFrame();
    void updateBlockResetsTheModelOnce();
    void selectionChangesAreReportedOnce();
    void writingTheSortColumnClearsTheSortMark();
    void showCellScrollsAColumnLeftOfTheViewToTheLeft();
    void emptyEndingSwitchedOffDropsTrailingBlankRows();
    void checkBoxColumnsTakeTheirTexts();
    void showMsgChoosesTheDefaultButton_data();
    void showMsgChoosesTheDefaultButton();
};

void GridFrameTest::addRowFillsThePlaceholderRowFirst()
{
    TRQGridFrame f;
    TFrameObjects objs;
    QCOMPARE(f.RowCount(), 2);
    QVERIFY(f.IsEmpty());
    TRQObject *a = objs.Make(QStringLiteral("a"));
    TRQObject *b = objs.Make(QStringLiteral("b"));
    // The placeholder is used up, so the row count stays at 2. The next object gets a row of its
    // own.
    QCOMPARE(f.AddRow(a), 1);
    QCOMPARE(f.RowCount(), 2);
    QVERIFY(!f.IsEmpty());
    QCOMPARE(f.AddRQObject(b), 2);
    QCOMPARE(f.RowCount(), 3);
    QCOMPARE(f.RQObjects(1), a);
    QCOMPARE(f.GetRQObjects(2), b);
    QCOMPARE(f.RowOf(b), 2);
    // No object is not the same as an empty row: asking for null finds nothing.
    QCOMPARE(f.RowOf(nullptr), -1);
}

void GridFrameTest::emptyEndingKeepsTheBlankRowLast_data()
{
    QTest::addColumn<int>("insertAt"); // 0: AddRow
    // 0 and -1 are codes of this test. -1 stands for whatever row is blank at the time, which the
    // test works out on each pass.
    QTest::newRow("add") << 0;
    QTest::newRow("insert beyond the rows") << 99;
    QTest::newRow("insert at the blank row") << -1;
}

void GridFrameTest::emptyEndingKeepsTheBlankRowLast()
{
    QFETCH(int, insertAt);
    TRQGridFrame f;
    TFrameObjects objs;
    f.SetEmptyEnding(true);
    QCOMPARE(f.RowCount(), 2);
    QCOMPARE(f.AddRow(objs.Make(QStringLiteral("a"))), 1);
    // The object took the blank row and a new blank one was added: captions, "a" and the blank
    // row.
    QCOMPARE(f.RowCount(), 3);
    QVERIFY(f.RowIsBlank(2));
    for (int i = 0; i < 3; ++i) {
        TRQObject *o = objs.Make(QStringLiteral("n%1").arg(i));
        if (insertAt == 0) {
            f.AddRow(o);
        } else {
            // The blank row is the last one, RowCount() - 1. It moves down by one with each
            // object, so it is asked for anew on each pass.
            int row = insertAt < 0 ? f.RowCount() - 1 : insertAt;
            f.InsertRow(o, row);
            // InsertRow() writes back where the row really went. With 99 asked for, the variable
            // must come back as the row just above the blank one.
            QCOMPARE(f.RQObjects(row), o);
        }
        QVERIFY2(f.RowIsBlank(f.RowCount() - 1), "the blank row is last");
        QCOMPARE(f.RQObjects(f.RowCount() - 2), o);
    }
    // Captions, "a", three new rows and the blank row.
    QCOMPARE(f.RowCount(), 6);
}

void GridFrameTest::delRowOfTheOnlyDataRowLeavesAPlaceholder_data()
{
    QTest::addColumn<bool>("emptyEnding");
    QTest::newRow("plain") << false;
    QTest::newRow("blank last row") << true;
}

// A frame never drops below one row under the captions. With or without the empty ending, deleting
// the only object leaves one blank row, and its old text must be gone.
void GridFrameTest::delRowOfTheOnlyDataRowLeavesAPlaceholder()
{
    QFETCH(bool, emptyEnding);
    TRQGridFrame f;
    TFrameObjects objs;
    f.SetEmptyEnding(emptyEnding);
    TRQObject *a = objs.Make(QStringLiteral("a"));
    f.AddRow(a);
    f.SetCells(0, 1, QStringLiteral("text"));
    // The deleted row's object is returned to the caller, who still owns it.
    QCOMPARE(f.DelRow(1), a);
    QVERIFY(f.IsEmpty());
    QCOMPARE(f.RowCount(), 2);
    QVERIFY(f.RowIsBlank(1));
    // The object was given back, not freed.
    QCOMPARE(a->DBName(), QStringLiteral("a"));
    // Deleting again does nothing; the next row fills the placeholder.
    QCOMPARE(f.DelRow(1), nullptr);
    QCOMPARE(f.AddRow(a), 1);
    // With an empty ending filling the blank row adds another one, otherwise the placeholder is
    // simply taken.
    QCOMPARE(f.RowCount(), emptyEnding ? 3 : 2);
}

// Row 0 asks for the current row. The variable is set to the row used, and the row that was
// current is pushed down by one and stays current.
void GridFrameTest::insertRowZeroInsertsAtTheCurrentRow()
{
    TRQGridFrame f;
    TFrameObjects objs;
    const auto rows = FillFrame(f, objs, 3);
    f.GoToCell(0, 2);
    QCOMPARE(f.Row(), 2);
    TRQObject *x = objs.Make(QStringLiteral("x"));
    int row = 0;
    f.InsertRow(x, row);
    QCOMPARE(row, 2);
    QCOMPARE(f.RQObjects(2), x);
    QCOMPARE(f.RQObjects(3), rows[1]);
    // The new row starts with empty cells; the texts of the old row 2 went down along with its
    // object.
    QCOMPARE(f.Cells(0, 2), QString());
    QCOMPARE(f.Cells(0, 3), QStringLiteral("t2"));
    // The current row follows its contents.
    QCOMPARE(f.Row(), 3);
    QCOMPARE(f.RQObject(), rows[1]);
}

void GridFrameTest::delObjectFindsShownAndHiddenRows()
{
    TPlainTestFrame f;
    TFrameObjects objs;
    const auto rows = FillFrame(f, objs, 3);
    TRQObject *hidden = objs.Make(QStringLiteral("hidden"));
    // Puts a row among the hidden ones directly, so no find bar or criterion is needed here.
    f.FHiddenRows.push_back(TGridRow{hidden, {QStringLiteral("h")}});
    // DelObject() tells where the object was: 1 for a shown row, 2 for a hidden one, 0 when it is
    // in neither, null included.
    QCOMPARE(f.DelObject(rows[1]), 1);
    QCOMPARE(f.RowCount(), 3);
    // The third object moved up into the deleted row's place.
    QCOMPARE(f.RowOf(rows[2]), 2);
    QCOMPARE(f.RemoveRQObject(hidden), 2);
    QCOMPARE(f.HiddenCount(), 0);
    QCOMPARE(f.DelObject(hidden), 0);
    QCOMPARE(f.DelObject(nullptr), 0);
}

// Clear() must drop the hidden rows as well as the shown ones, and take the current row from 4
// back to 1, the placeholder, which the next object fills.
void GridFrameTest::clearForgetsRowsAndObjects()
{
    TPlainTestFrame f;
    TFrameObjects objs;
    FillFrame(f, objs, 5);
    f.FHiddenRows.push_back(TGridRow{objs.Make(QStringLiteral("h")), {}});
    f.GoToCell(1, 4);
    f.Clear();
    QCOMPARE(f.RowCount(), 2);
    QVERIFY(f.IsEmpty());
    QCOMPARE(f.Row(), 1);
    QCOMPARE(f.HiddenCount(), 0);
    QVERIFY(f.RowIsBlank(1));
    QCOMPARE(f.AddRow(objs.Make(QStringLiteral("n"))), 1);
}

void GridFrameTest::setRQObjectsOutsideTheRowsRaises()
{
    TRQGridFrame f;
    TFrameObjects objs;
    TRQObject *a = objs.Make(QStringLiteral("a"));
    // With two rows just row 1 can hold an object: 0 is the captions, 2 is behind the end and -1
    // is no row at all.
    for (int row : {0, 2, -1}) {
        try {
            f.SetRQObjects(row, a);
            QFAIL("no exception");
        } catch (const ERQException &e) {
            // Both the procedure name and the full message are checked, with the row asked for and
            // the row count filled in.
            QCOMPARE(e.ProcedureName(), QStringLiteral("SetRQObjects"));
            QCOMPARE(
                e.Message(),
                QStringLiteral("Can not put TRQObject in row %1 in grid RQGridFrame. RowCount=2").arg(row));
        }
    }
}

// An object belongs to its row and not to the cell in column 0, so deleting that column must not
// lose or shift any object.
void GridFrameTest::deletingColumnZeroKeepsEveryObject()
{
    TRQGridFrame f;
    TFrameObjects objs;
    const auto rows = FillFrame(f, objs, 4);
    f.SetCaptions({QStringLiteral("A"), QStringLiteral("B")});
    f.SetColWidth(1, 120);
    QVERIFY(f.DelCol(0));
    // Column 1 has become column 0 and brought its caption, width and texts with it.
    QCOMPARE(f.ColCount(), 4);
    QCOMPARE(f.Captions(0), QStringLiteral("B"));
    QCOMPARE(f.ColWidth(0), 120);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(f.RQObjects(i + 1), rows[static_cast<std::size_t>(i)]);
        QCOMPARE(f.Cells(0, i + 1), QStringLiteral("u%1").arg(i + 1));
    }
    // Down to one column, which stays.
    while (f.ColCount() > 1)
        QVERIFY(f.DelCol(0));
    // The last column can't be deleted, and a column that doesn't exist is refused as well. Both
    // give false and change nothing.
    QVERIFY(!f.DelCol(0));
    QVERIFY(!f.DelCol(5));
    QCOMPARE(f.RQObjects(4), rows[3]);
}

void GridFrameTest::movingColumnZeroByDraggingKeepsTheObjects()
{
    TRQGridFrame f;
    TFrameObjects objs;
    const auto rows = FillFrame(f, objs, 3);
    f.SetCaptions({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    f.SetColWidth(0, 90);
    // Sorted by column 2, so that the moves below have a sort column to carry along.
    f.Sort(2, true);
    f.SetColMoving(true);
    QSignalSpy moved(f.Grid()->horizontalHeader(), &QHeaderView::sectionMoved);
    std::vector<std::pair<int, int>> reported;
    f.OnColMoved = [&](TRQGridFrame *, int from, int to) { reported.emplace_back(from, to); };
    // What a drag of the header does.
    f.Grid()->horizontalHeader()->moveSection(0, 3);
    // The frame moves the column in the model and puts the header back in its order. That second
    // header move must not be reported as another one.
    QCOMPARE(reported.size(), std::size_t(1));
    QCOMPARE(reported[0], std::make_pair(0, 3));
    // A goes from 0 to 3, and B, C and D each step one to the left. The fifth column has no
    // caption.
    QCOMPARE(f.GetCaptions(), (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                                           QStringLiteral("A"), QString()}));
    QCOMPARE(f.ColWidth(3), 90);
    // The header shows the model order again.
    QCOMPARE(f.Grid()->horizontalHeader()->visualIndex(0), 0);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(f.RQObjects(i + 1), rows[static_cast<std::size_t>(i)]);
        QCOMPARE(f.Cells(3, i + 1), QStringLiteral("t%1").arg(i + 1));
    }
    // The sort column (was 2, "C") moved one toward the left.
    QCOMPARE(f.SortColumn(), 1);
    // The reverse move brings A back to the front, and the sort column returns from 1 to 2.
    f.MoveCol(3, 0);
    QCOMPARE(f.Captions(0), QStringLiteral("A"));
    QCOMPARE(f.SortColumn(), 2);
}

// All that belongs to a column must shift with it: caption, width, alignment, sort mark, current
// cell and texts. With a column put in at 0, what was column 1 is column 2 afterwards.
void GridFrameTest::insertColShiftsColumnsAndTheirState()
{
    TRQGridFrame f;
    TFrameObjects objs;
    const auto rows = FillFrame(f, objs, 2);
    f.SetCaptions({QStringLiteral("A"), QStringLiteral("B")});
    f.SetColWidth(1, 111);
    f.SetAlignment(1, Qt::AlignRight);
    f.Sort(1, true);
    f.GoToCell(1, 1);
    f.InsertCol(0);
    QCOMPARE(f.ColCount(), 6);
    QCOMPARE(f.Captions(0), QString());
    QCOMPARE(f.Captions(2), QStringLiteral("B"));
    QCOMPARE(f.ColWidth(2), 111);
    QCOMPARE(f.Alignment(2), Qt::AlignRight);
    QCOMPARE(f.SortColumn(), 2);
    QCOMPARE(f.Col(), 2);
    // Column 0 with "t1" is now column 1.
    QCOMPARE(f.Cells(1, 1), QStringLiteral("t1"));
    QCOMPARE(f.RQObjects(1), rows[0]);
    // Beyond the last column: the count grows to it.
    f.InsertCol(9);
    // Six columns grow to ten, so that the column asked for, 9, exists.
    QCOMPARE(f.ColCount(), 10);
    f.SetColCount(2);
    // Columns cut off have no properties any more, while the texts of the ones left are untouched.
    QCOMPARE(f.ColumnProp(2), nullptr);
    QCOMPARE(f.Cells(1, 2), QStringLiteral("t2"));
}

// A group covers a span of columns. Deleting a column inside shortens the span, and deleting its
// last column removes the group.
void GridFrameTest::columnGroupsFollowColumnDeletion()
{
    TRQGridFrame f;
    f.SetCaptions({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    f.AddSuperCaption(QStringLiteral("Group"), 1, 2);
    QCOMPARE(f.GetFullCaption(1), QStringLiteral("B (Group)"));
    QCOMPARE(f.GetFullCaption(2), QStringLiteral("C (Group)"));
    QCOMPARE(f.GetFullCaption(3), QStringLiteral("D"));
    QString caption = QStringLiteral("x");
    int first = -1, last = -1;
    QVERIFY(!f.HasSuperCaption(0, caption, first, last));
    // For a column outside a group the caption passed in is emptied, so a caller can't mistake an
    // old value for a group name.
    QVERIFY(caption.isEmpty());
    QVERIFY(f.DelCol(1));
    // B is gone and C has moved to column 1, so the group now runs from 1 to 1.
    QVERIFY(f.HasSuperCaption(1, caption, first, last));
    QCOMPARE(first, 1);
    QCOMPARE(last, 1);
    QVERIFY(f.DelCol(1));
    QVERIFY(f.SuperCaptions().empty());
    QCOMPARE(f.GetFullCaption(1), QStringLiteral("D"));
    // Three columns are left after the two deletions, so a group reaching to column 5 is refused
    // with an exception.
    QVERIFY_THROWS_EXCEPTION(ERQException, f.AddSuperCaption(QStringLiteral("Far"), 2, 5));
}

void GridFrameTest::endUpdateSelection_data()
{
    QTest::addColumn<int>("selRow");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<int>("expected");
    // Current row 3 of 5 (object o3) when the block begins.
    QTest::newRow("-2 selects the last row") << -2 << false << 5;
    QTest::newRow("-1 selects the first data row") << -1 << false << 1;
    QTest::newRow("0 keeps the current row") << 0 << false << 3;
    // The object is remembered here too, but a row number above 0 comes first.
    QTest::newRow("a data row wins") << 4 << true << 4;
    // o3 has been moved to row 1, and the current row goes there instead of to the last row.
    QTest::newRow("the remembered object wins over -2") << -2 << true << 1;
}

void GridFrameTest::endUpdateSelection()
{
    QFETCH(int, selRow);
    QFETCH(bool, remember);
    QFETCH(int, expected);
    TRQGridFrame f;
    TFrameObjects objs;
    const auto rows = FillFrame(f, objs, 5);
    f.GoToCell(1, 3);
    // With true the frame notes the current object, o3, to look for it when the block ends.
    f.BeginUpdate(remember);
    // The current object moves to the top inside the block.
    f.MoveRow(3, 1);
    f.EndUpdate(selRow, false);
    // When 0 is given and nothing remembered, the row number is kept and not the object: row 3
    // stays current although o3 is now in row 1.
    QCOMPARE(f.Row(), expected);
    QCOMPARE(f.Col(), 1);
    // The model has no row for the captions, so its rows count one lower than the frame's.
    QCOMPARE(f.Grid()->currentIndex().row(), expected - 1);
}

// With two objects of the same key name the frame must come back to the very instance that was
// current, not to the first one with that name.
void GridFrameTest::endUpdateReturnsToTheRememberedObjectItself()
{
    TRQGridFrame f;
    TFrameObjects objs;
    // Two objects with the same key name; the second is current.
    TRQObject *first = objs.Make(QStringLiteral("same"));
    TRQObject *second = objs.Make(QStringLiteral("same"));
    TRQObject *other = objs.Make(QStringLiteral("other"));
    f.AddRow(first);
    f.AddRow(second);
    f.AddRow(other);
    f.SetCells(0, 1, QStringLiteral("b"));
    f.SetCells(0, 2, QStringLiteral("c"));
    f.SetCells(0, 3, QStringLiteral("d"));
    // Sorted by column 0: first ("b"), second ("c"), other ("d"). The second one in row 2 is made
    // current.
    f.Sort(0, true);
    f.SelectRow(2);
    QCOMPARE(f.RQObject(), second);
    f.BeginUpdate(true);
    // Re-sorted at the block's end: other, first, second.
    f.SetCells(0, 3, QStringLiteral("a"));
    f.EndUpdate(0, false);
    QVERIFY(f.Sorted());
    QCOMPARE(f.RQObjects(1), other);
    QCOMPARE(f.RQObjects(2), first);
    // A search by key name alone would have stopped at row 2, where the first "same" now stands.
    QCOMPARE(f.Row(), 3);
    QCOMPARE(f.RQObject(), second);
}

// When the remembered instance is no longer in a row, its key name decides. This keeps the user's
// place after a list is read again into new objects.
void GridFrameTest::endUpdateFindsTheRememberedKeyNameAmongNewObjects()
{
    TRQGridFrame f;
    TFrameObjects objs;
    FillFrame(f, objs, 3);
    f.SelectRow(2);
    QCOMPARE(f.RQObject()->DBName(), QStringLiteral("o2"));
    // The objects are read anew (other instances), and one more comes first.
    f.BeginUpdate(true);
    f.Clear();
    for (const char *name : {"o0", "o1", "o2", "o3"})
        f.AddRow(objs.Make(QString::fromLatin1(name)));
    f.EndUpdate(0, false);
    // Keeping the old row number 2 would have landed on o1, because o0 now comes first.
    QCOMPARE(f.Row(), 3);
    QCOMPARE(f.RQObject()->DBName(), QStringLiteral("o2"));
}

void GridFrameTest::theBlankRowIsJudgedByItsContent()
{
    TRQGridFrame f;
    TFrameObjects objs;
    f.SetEmptyEnding(true);
    const std::vector<TRQObject *> o = FillFrame(f, objs, 2);
    QCOMPARE(f.RowCount(), 4);
    // Nothing moves below the blank row, and the blank row itself does not move.
    f.MoveRow(2, 3);
    // Row 3 is the blank row. Neither this call nor the one before changes the order, as the next
    // checks show.
    f.MoveRow(3, 1);
    QCOMPARE(f.RQObjects(1), o[0]);
    QCOMPARE(f.RQObjects(2), o[1]);
    QVERIFY(f.RowIsBlank(3));
    // Wherever a row with an object stands, it can be deleted; the blank row never.
    f.Model()->MoveRow(1, 2);
    // Going through the model passes by the frame's own check. Its rows count from 0, so 1 and 2
    // are frame rows 2 and 3: the blank row is now above o2.
    QVERIFY(f.RowIsBlank(2));
    // Both deletions depend on what is in the row. The blank one is refused although it isn't
    // last, and the last one is deleted because it holds an object.
    QCOMPARE(f.DelRow(2), nullptr);
    QCOMPARE(f.RowCount(), 4);
    QCOMPARE(f.DelRow(3), o[1]);
    QCOMPARE(f.RowCount(), 3);
}

void GridFrameTest::aRowsCellsTakeTheirExactSize()
{
    TRQGridFrame f;
    TFrameObjects objs;
    f.SetColCount(10);
    // The first, the last and a middle column, each as the first cell written in a new row.
    // Whichever it is, the row must have all ten cells and no room beyond them.
    for (int col : {0, 9, 4}) {
        const int row = f.AddRow(objs.Make(QStringLiteral("o%1").arg(col)));
        f.SetCells(col, row, QStringLiteral("text"));
        const QStringList &cells = f.Model()->Row(row - 1).Cells;
        QCOMPARE(cells.size(), 10);
        QCOMPARE(cells.capacity(), 10);
        QCOMPARE(f.Cells(col, row), QStringLiteral("text"));
    }
}

void GridFrameTest::rowAndColumnChangesKeepEachRowsTexts()
{
    // Every change done to the frame and to a plain list of rows alike; after each the frame's
    // rows read as the list's (objects and every cell).
    TRQGridFrame f;
    TFrameObjects objs;
    f.SetColCount(3);
    // The plain list the frame is compared with. It has no captions, so frame row n is want[n -
    // 1].
    std::vector<TGridRow> want;
    for (int i = 1; i <= 5; ++i) {
        TRQObject *o = objs.Make(QStringLiteral("o%1").arg(i));
        const int row = f.AddRow(o);
        QStringList texts;
        for (int c = 0; c < 3; ++c) {
            texts << QStringLiteral("r%1c%2").arg(i).arg(c);
            f.SetCells(c, row, texts.last());
        }
        want.push_back(TGridRow{o, texts});
    }
    // Compares the objects and all the cells after a step and names the step when they differ. The
    // test macros return from the lambda only, so after a failure the test is marked failed but
    // goes on with the next step.
    const auto same = [&](const char *step) {
        QCOMPARE(f.RowCount() - 1, int(want.size()));
        for (int r = 0; r < int(want.size()); ++r) {
            const TGridRowView row = f.Model()->Row(r);
            QVERIFY2(row.Obj == want[std::size_t(r)].Obj, step);
            QCOMPARE(row.Cells.size(), qsizetype(f.ColCount()));
            QVERIFY2(QStringList(row.Cells) == want[std::size_t(r)].Cells, step);
        }
    };
    // Takes the item out first and then puts it in at its final index, which is also what
    // MoveRow() means by its target. Moving 1 to 4 in a list of five makes the item the last one.
    const auto moveItem = [](auto &list, int from, int to) {
        auto item = std::move(list[std::size_t(from)]);
        list.erase(list.begin() + from);
        list.insert(list.begin() + to, std::move(item));
    };
    same("filled");
    f.MoveRow(2, 5);
    moveItem(want, 1, 4);
    same("row moved down");
    // The rows are r1, r3, r4, r5, r2 at this point, so row 4 is r5 and goes to the top.
    f.MoveRow(4, 1);
    moveItem(want, 3, 0);
    same("row moved up");
    TRQObject *x = objs.Make(QStringLiteral("x"));
    int at = 3;
    f.InsertRow(x, at);
    f.SetCells(1, at, QStringLiteral("x1"));
    // Frame row 3 is index 2 in the list. The cells not written read as empty texts.
    want.insert(want.begin() + 2, TGridRow{x, {QString(), QStringLiteral("x1"), QString()}});
    same("row inserted");
    // The object of the deleted row, here r5, is returned.
    QCOMPARE(f.DelRow(1), want.front().Obj);
    want.erase(want.begin());
    same("row deleted");
    f.InsertCol(1);
    for (TGridRow &row : want)
        row.Cells.insert(1, QString());
    same("column inserted");
    // Written into the new column, so that the moves after it carry a text which wasn't there when
    // the rows were filled.
    f.SetCells(1, 2, QStringLiteral("new"));
    want[1].Cells[1] = QStringLiteral("new");
    // The target is the column's final index, as with QList::move(): column 0 ends up last of the
    // four.
    f.MoveCol(0, 3);
    for (TGridRow &row : want)
        row.Cells.move(0, 3);
    same("column moved right");
    f.MoveCol(2, 0);
    for (TGridRow &row : want)
        row.Cells.move(2, 0);
    same("column moved left");
    QVERIFY(f.DelCol(2));
    for (TGridRow &row : want)
        row.Cells.removeAt(2);
    same("column deleted");
    // Columns added at the right give each existing row two empty cells.
    f.SetColCount(5);
    for (TGridRow &row : want)
        row.Cells << QString() << QString();
    same("columns added");
    // Cutting columns drops the cells behind the second and leaves the first two as they are.
    f.SetColCount(2);
    for (TGridRow &row : want)
        row.Cells = row.Cells.mid(0, 2);
    same("columns cut");
}

void GridFrameTest::wholeRowWritesEqualCellByCellWrites_data()
{
    QTest::addColumn<bool>("emptyEnding");
    QTest::newRow("plain") << false;
    QTest::newRow("blank last row") << true;
}

void GridFrameTest::wholeRowWritesEqualCellByCellWrites()
{
    // The same steps on two frames, one writing each cell, one writing whole rows; after each the
    // frames read alike (objects and every cell, captions, row count).
    QFETCH(bool, emptyEnding);
    TRQGridFrame byCells, byRows;
    TFrameObjects objs;
    for (TRQGridFrame *f : {&byCells, &byRows}) {
        f->SetColCount(3);
        f->SetEmptyEnding(emptyEnding);
    }
    // Adds the same object to both frames, writing cell by cell in one and all texts at once in
    // the other. Both calls must also report the same row.
    const auto add = [&](const QStringList &texts) {
        TRQObject *o = objs.Make(QStringLiteral("o%1").arg(byCells.RowCount()));
        const int row = byCells.AddRow(o);
        for (int c = 0; c < texts.size(); ++c)
            byCells.SetCells(c, row, texts.at(c));
        QCOMPARE(byRows.AddRow(o, texts), row);
    };
    const auto same = [&](const char *step) {
        QVERIFY2(byRows.RowCount() == byCells.RowCount(), step);
        QVERIFY2(byRows.IsEmpty() == byCells.IsEmpty(), step);
        // Starts at row 0, so captions are compared as well.
        for (int r = 0; r < byCells.RowCount(); ++r) {
            QVERIFY2(byRows.RQObjects(r) == byCells.RQObjects(r), step);
            for (int c = 0; c < byCells.ColCount(); ++c)
                QVERIFY2(byRows.Cells(c, r) == byCells.Cells(c, r),
                         qPrintable(QStringLiteral("%1: cell %2,%3").arg(QLatin1String(step)).arg(c).arg(r)));
        }
    };
    add({QStringLiteral("a0"), QStringLiteral("a1"), QStringLiteral("a2")});
    same("first row, into the placeholder or the blank row");
    for (TRQGridFrame *f : {&byCells, &byRows})
        f->BeginUpdate();
    add({QStringLiteral("b0"), QStringLiteral("b1"), QStringLiteral("b2")});
    // One text for three columns: the other two cells must be empty, not left over from elsewhere.
    add({QStringLiteral("c0")});
    for (TRQGridFrame *f : {&byCells, &byRows})
        f->EndUpdate(true, false);
    same("rows added in an update block, one with fewer texts");
    // The fourth text has no column to go to; both ways must ignore it.
    add({QStringLiteral("d0"), QStringLiteral("d1"), QStringLiteral("d2"), QStringLiteral("cut")});
    same("more texts than columns");
    for (TRQGridFrame *f : {&byCells, &byRows})
        f->DelRow(2);
    // The first text is empty on purpose. If a text of the deleted row were still in the place
    // taken over, it would show here.
    add({QString(), QStringLiteral("e1"), QStringLiteral("e2")});
    same("a deleted row's place taken again");
    // One changed text, one that is the same as before and none for the third column, which has to
    // keep "a2".
    const QStringList rowTexts = {QStringLiteral("x0"), QStringLiteral("a1")};
    for (int c = 0; c < rowTexts.size(); ++c)
        byCells.SetCells(c, 1, rowTexts.at(c));
    byRows.SetRowCells(1, rowTexts);
    same("a row written again, its last cell kept");
    const QStringList captions = {QStringLiteral("One"), QStringLiteral("Two")};
    byCells.SetCaptions(captions);
    // Row 0 is the caption row, so writing it as a whole must do the same as SetCaptions().
    byRows.SetRowCells(0, captions);
    same("captions");
}

void GridFrameTest::aReservedFillKeepsEveryRowsTexts_data()
{
    QTest::addColumn<int>("before");   // rows there before the fill
    QTest::addColumn<int>("deleted");  // of those, deleted before the fill (their places free)
    QTest::addColumn<int>("reserved"); // rows the fill announces
    QTest::addColumn<int>("added");
    QTest::newRow("into an empty frame, as announced") << 0 << 0 << 3 << 3;
    // The announced number is no limit: the rows beyond it must be stored just as well.
    QTest::newRow("more rows than announced") << 0 << 0 << 2 << 50;
    QTest::newRow("fewer rows than announced") << 0 << 0 << 1000 << 3;
    // Two places are free before the fill, so new rows may come to use old room and must not show
    // what was in it.
    QTest::newRow("after rows, some deleted") << 6 << 2 << 10 << 10;
    // Room of several megabytes: the part made resident before the rows are written.
    QTest::newRow("many rows after rows") << 5 << 0 << 30000 << 30000;
}

// Announces a number of rows, adds another number and reads all of them back, both those from
// before the fill and the new ones.
void GridFrameTest::aReservedFillKeepsEveryRowsTexts()
{
    QFETCH(int, before);
    QFETCH(int, deleted);
    QFETCH(int, reserved);
    QFETCH(int, added);
    constexpr int kCols = 10;
    TRQGridFrame f;
    TFrameObjects objs;
    f.SetColCount(kCols);
    // Row name and column number make each text unlike any other, so a cell that ended up in the
    // wrong row or column is noticed.
    const auto textsOf = [](const QString &Row) {
        QStringList t;
        for (int c = 0; c < kCols; ++c)
            t << QStringLiteral("%1c%2").arg(Row).arg(c);
        return t;
    };
    QStringList expected; // each row's key name, in row order
    for (int i = 0; i < before; ++i) {
        const QString name = QStringLiteral("old%1").arg(i);
        f.AddRow(objs.Make(name), textsOf(name));
        expected << name;
    }
    for (int i = 0; i < deleted; ++i) {
        // Deletes the first data row each time, in step with removeFirst() on the expected names.
        f.DelRow(TRQGridFrame::FixedRows());
        expected.removeFirst();
    }
    f.BeginUpdate();
    // Called inside the update block and before the first row, so the room is there when the texts
    // are written.
    f.ReserveRows(reserved);
    for (int i = 0; i < added; ++i) {
        const QString name = QStringLiteral("new%1").arg(i);
        f.AddRow(objs.Make(name), textsOf(name));
        expected << name;
    }
    f.EndUpdate(true, false);
    QCOMPARE(f.RowCount() - TRQGridFrame::FixedRows(), int(expected.size()));
    for (int i = 0; i < expected.size(); ++i) {
        const int row = i + TRQGridFrame::FixedRows();
        QCOMPARE(f.RQObjects(row)->DBName(), expected.at(i));
        const QStringList want = textsOf(expected.at(i));
        // A plain comparison, with the message put together just on a mismatch: the largest case
        // has 30005 rows of ten cells.
        for (int c = 0; c < kCols; ++c)
            if (f.Cells(c, row) != want.at(c))
                QFAIL(
                    qPrintable(QStringLiteral("row %1, column %2: %3").arg(row).arg(c).arg(f.Cells(c, row))));
    }
}

// Writing a whole row must give one dataChanged from the first to the last cell that differs, or
// none when nothing does. The sort mark goes just when the text in the sort column changes.
void GridFrameTest::aWholeRowWriteIsReportedOnce()
{
    TRQGridFrame f;
    TFrameObjects objs;
    f.SetColCount(4);
    FillFrame(f, objs, 3);
    f.Sort(1, true);
    QSignalSpy changes(f.Model(), &QAbstractItemModel::dataChanged);
    // The cases build on each other, as they all write row 1. It starts as t1, u1 and two empty
    // cells; the second case leaves x, u1, empty, y, so in the third "x" is no change and just
    // column 1 is reported.
    struct TCase
    {
        const char *Name;
        QStringList Texts;
        int First, Last; // the columns reported, -1: none
        bool Sorted;     // the sort mark after the write
    } cases[] = {
        {"nothing changed", {"t1", "u1"}, -1, -1, true},
        {"outside the sort column", {"x", "u1", "", "y"}, 0, 3, true},
        {"the sort column", {"x", "zz"}, 1, 1, false},
    };
    for (const TCase &c : cases) {
        // A case may have cleared the mark, so it is set again before the next write, and what
        // that reports is cleared away.
        f.SetSorted(true);
        changes.clear();
        f.SetRowCells(1, c.Texts);
        QCOMPARE(changes.count(), c.First < 0 ? 0 : 1);
        if (c.First >= 0) {
            const QModelIndex from = changes.at(0).at(0).value<QModelIndex>();
            const QModelIndex to = changes.at(0).at(1).value<QModelIndex>();
            QCOMPARE(from.column(), c.First);
            QCOMPARE(to.column(), c.Last);
            // Frame row 1 is model row 0.
            QCOMPARE(from.row(), 0);
            QCOMPARE(to.row(), 0);
        }
        QVERIFY2(f.Sorted() == c.Sorted, c.Name);
    }
    // The third write had two texts, so columns 2 and 3 still hold what the second one put there.
    QCOMPARE(QStringList(f.Model()->Row(0).Cells), (QStringList{"x", "zz", "", "y"}));
}

// Several methods have a second name. What is set or asked through one must give the same result
// through the other.
void GridFrameTest::partZeroNamesReachTheFrame()
{
    TRQGridFrame f;
    TFrameObjects objs;
    FillFrame(f, objs, 2);
    f.SelectCell(1, 2);
    QCOMPARE(f.Row(), 2);
    QCOMPARE(f.Col(), 1);
    QCOMPARE(f.GetCell(1, 2), QStringLiteral("u2"));
    QSize size;
    // One gives the size through a parameter, the other returns it.
    f.MeasureCell(0, 1, size);
    QCOMPARE(f.GetCellExtent(0, 1), size);
    int marker = 0;
    f.SetColObj(1, &marker);
    QCOMPARE(f.GetColObj(1), static_cast<void *>(&marker));
    f.SetNoLinkPrefix(QStringLiteral("\u200D"));
    QCOMPARE(f.DeadLinkPrefix(), QStringLiteral("\u200D"));
    f.SetFindEnabled(false);
    QVERIFY(!f.EnableFind());
    // The two pairs start from different values, so the comparison fails if either call leaves its
    // parameters untouched.
    TColor text = 0, back = 0, calcBack = 1, calcText = 1;
    f.GetCellColours(0, 1, text, back);
    // Takes the background first and the text colour second, the other way round from
    // GetCellColours().
    f.CalcCellColors(0, 1, calcBack, calcText);
    QCOMPARE(text, calcText);
    QCOMPARE(back, calcBack);
    // The box's kind follows from its buttons.
    const struct
    {
        QMessageBox::StandardButtons Buttons;
        QMessageBox::Icon Icon;
    } cases[] = {{QMessageBox::Yes | QMessageBox::No, QMessageBox::Question},
                 {QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Warning},
                 {QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Critical},
                 {QMessageBox::Ok, QMessageBox::Information}};
    for (const auto &c : cases) {
        // The hook records the box and keeps it from waiting for a user. It is reset after each
        // case, so value(0) is always the box of the case at hand.
        MessageBoxHook::Activate();
        f.MessageDlgByButtons(QStringLiteral("Text"), 0, c.Buttons);
        QCOMPARE(MessageBoxHook::Shown().value(0).Icon, c.Icon);
        MessageBoxHook::Reset();
    }
}

// Update blocks can be nested, and changes made inside are not reported one by one. When the
// outermost block ends a single reset tells the view to read everything again.
void GridFrameTest::updateBlockResetsTheModelOnce()
{
    TRQGridFrame f;
    TFrameObjects objs;
    QSignalSpy resets(f.Model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(f.Model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(f.Model(), &QAbstractItemModel::dataChanged);
    f.BeginUpdate();
    f.BeginUpdate();
    FillFrame(f, objs, 200);
    f.EndUpdate();
    // The inner end reports nothing, as one block is still open.
    QCOMPARE(resets.count(), 0);
    QVERIFY(f.IsUpdating());
    f.EndUpdate(true, false);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(inserts.count(), 0);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(f.RowCount(), 201);
    // The view's model counts the data rows alone, the frame adds the captions.
    QCOMPARE(f.Grid()->model()->rowCount(), 200);
    QCOMPARE(f.Row(), 1);
    // Outside a block a change is reported by itself.
    f.SetCells(0, 5, QStringLiteral("new"));
    // One text changed is one dataChanged, with no reset.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(resets.count(), 1);
}

void GridFrameTest::selectionChangesAreReportedOnce()
{
    TRQGridFrame f;
    TFrameObjects objs;
    FillFrame(f, objs, 4);
    int reports = 0;
    f.OnSelChanged = [&](TRQGridFrame *) { ++reports; };
    f.GoToCell(0, 3);
    QCOMPARE(reports, 1);
    // Going to the cell that is already current is no change. A new column in the same row, as in
    // the next step, is one.
    f.GoToCell(0, 3);
    QCOMPARE(reports, 1);
    f.GoToCell(1, 3);
    QCOMPARE(reports, 2);
    f.SelectRow(2);
    QCOMPARE(reports, 3);
    // The user moving the current cell.
    f.Grid()->setCurrentIndex(f.Model()->index(0, 0));
    // A move that starts in the grid is reported just like one asked of the frame, and the frame's
    // row and column follow it.
    QCOMPARE(reports, 4);
    QCOMPARE(f.Row(), 1);
    QCOMPARE(f.Col(), 0);
    // Deleting the current row reports it.
    f.DelRow(1);
    // Row 1 stays the number of the current row, but its contents are different now, which counts
    // as a change of the selection.
    QCOMPARE(reports, 5);
}

// The sort mark says that the rows are in order by the sort column. A changed text in that column
// or an added row may break this order, so the mark goes; writes that can't break it leave it on.
void GridFrameTest::writingTheSortColumnClearsTheSortMark()
{
    TRQGridFrame f;
    TFrameObjects objs;
    FillFrame(f, objs, 3);
    f.Sort(1, true);
    QVERIFY(f.Sorted());
    f.SetCells(0, 1, QStringLiteral("other column"));
    QVERIFY(f.Sorted());
    f.SetCells(1, 1, QStringLiteral("u1")); // unchanged text
    QVERIFY(f.Sorted());
    f.SetCells(1, 1, QStringLiteral("zz"));
    QVERIFY(!f.Sorted());
    f.SetSorted(true);
    // Setting the mark sorts again: u2, u3, zz, so the changed row has gone from the top to row 3.
    QCOMPARE(f.Cells(1, 3), QStringLiteral("zz"));
    f.AddRow(objs.Make(QStringLiteral("x")));
    QVERIFY(!f.Sorted());
}

// A column hidden to the left must become the leftmost one, not merely come into view somewhere.
void GridFrameTest::showCellScrollsAColumnLeftOfTheViewToTheLeft()
{
    TRQGridFrame f;
    TFrameObjects objs;
    f.SetColCount(12);
    FillFrame(f, objs, 3);
    f.resize(300, 200);
    // The frame has to be on the screen at its small size, since scrolling depends on the real
    // width of the view.
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.ShowCell(11, 1);
    // Makes sure that column 3 really is out of view to the left; otherwise the next step would
    // have nothing to scroll.
    QVERIFY(f.Grid()->LeftCol() > 3);
    f.ShowCell(3, 1);
    QCOMPARE(f.Grid()->LeftCol(), 3);
}

void GridFrameTest::emptyEndingSwitchedOffDropsTrailingBlankRows()
{
    TRQGridFrame f;
    TFrameObjects objs;
    f.SetEmptyEnding(true);
    TRQObject *a = objs.Make(QStringLiteral("a"));
    f.AddRow(a);
    QCOMPARE(f.RowCount(), 3);
    f.SetEmptyEnding(false);
    // The blank row goes, and the row with the object stays.
    QCOMPARE(f.RowCount(), 2);
    QCOMPARE(f.RQObjects(1), a);
    f.SetEmptyEnding(true);
    QCOMPARE(f.RowCount(), 3);
    // A read-only frame shows no blank row, and adding keeps every object.
    f.SetReadOnly(true);
    QCOMPARE(f.RowCount(), 2);
    TRQObject *b = objs.Make(QStringLiteral("b"));
    // With no blank row to fill the object needs a new row. It must not take row 2 - 1 from "a".
    QCOMPARE(f.AddRow(b), 2);
    QCOMPARE(f.RQObjects(1), a);
    QCOMPARE(f.RQObjects(2), b);
    f.SetReadOnly(false);
    // Captions, two objects and the blank row, which is back once editing is allowed again.
    QCOMPARE(f.RowCount(), 4);
    QVERIFY(f.RowIsBlank(3));
}

void GridFrameTest::checkBoxColumnsTakeTheirTexts()
{
    TRQGridFrame f;
    f.AddCheckBox(0, true);
    f.SetColCheckBox(1, QStringLiteral("Yes"), QStringLiteral("No"), true);
    // A literal third text is the grayed state, not the radio flag.
    f.AddCheckBox(2, "Yes", "No", "Unknown");
    struct TExpected
    {
        int Col;
        // In the order unchecked, checked, grayed. The calls above name the checked text first, so
        // "Yes", "No" is expected here as "No", "Yes".
        std::array<QString, 3> Texts;
        bool Radio;
    };
    const TExpected expected[] = {
        {0, {QString(), QStringLiteral("x"), QString()}, true},
        {1, {QStringLiteral("No"), QStringLiteral("Yes"), QString()}, true},
        {2, {QStringLiteral("No"), QStringLiteral("Yes"), QStringLiteral("Unknown")}, false},
    };
    for (const TExpected &e : expected) {
        QVERIFY(f.IsCheckBox(e.Col));
        const TBoolCtrl *cb = f.ColumnProp(e.Col)->CheckBox();
        // Column 0 was given no texts and has the defaults: empty for unchecked and "x" for
        // checked.
        QCOMPARE(cb->S, e.Texts);
        QCOMPARE(cb->Radio, e.Radio);
    }
    QVERIFY(!f.IsCheckBox(3));
    f.DelCheckBox(1);
    QVERIFY(!f.IsCheckBox(1));
}

// The affirmative button of each set is expected: Ok, Yes or Retry, not Cancel or No.
void GridFrameTest::showMsgChoosesTheDefaultButton_data()
{
    QTest::addColumn<QMessageBox::StandardButtons>("buttons");
    QTest::addColumn<QMessageBox::StandardButton>("expected");
    // Wrapped in StandardButtons because a table value must have exactly the type its column was
    // declared with.
    QTest::newRow("ok") << QMessageBox::StandardButtons(QMessageBox::Ok | QMessageBox::Cancel)
                        << QMessageBox::Ok;
    QTest::newRow("yes") << QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No)
                         << QMessageBox::Yes;
    QTest::newRow("retry") << QMessageBox::StandardButtons(QMessageBox::Retry | QMessageBox::Cancel)
                           << QMessageBox::Retry;
}

void GridFrameTest::showMsgChoosesTheDefaultButton()
{
    QFETCH(QMessageBox::StandardButtons, buttons);
    QFETCH(QMessageBox::StandardButton, expected);
    TRQGridFrame f;
    // With the hook active no box stays open waiting for a click, and ShowMsg() returns the button
    // it has chosen as the default.
    MessageBoxHook::Activate();
    QCOMPARE(f.ShowMsg(QStringLiteral("Text"), QMessageBox::Warning, buttons), expected);
    // The text was shown once and in just one box.
    QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{QStringLiteral("Text")});
    MessageBoxHook::Reset();
}

// Makes the main function that runs the slots above in their declared order, with an application
// object for the widgets.
QTEST_MAIN(GridFrameTest)
#include "gridframe_qtest.moc"
