// What assistive clients see of a grid: children, roles, names, values,
// states, navigation, hit tests and the events they are told.
#include "accessiblegrid.h"
#include "gridframe.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <memory>

namespace {

// A 5 x 5 grid with one fixed row and one fixed column: a 4 x 4 model with both headers.
struct TGridFixture
{
    // Declared before Grid, so that it is destroyed after it: the view only points to its model
    // and does not own it.
    QStandardItemModel Model{4, 4};
    std::unique_ptr<TAccessibleGrid> Grid = std::make_unique<TAccessibleGrid>();

    explicit TGridFixture(bool Show = true)
    {
        // The text is the model's "row,column" from 0. Grid positions count the headers as well,
        // so the cell at column 1, row 1 shows "0,0".
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                Model.setItem(r, c, new QStandardItem(QStringLiteral("%1,%2").arg(r).arg(c)));
        // setItem deletes the item it replaces. The last cell, child 25, thus has an item with an
        // empty text.
        Model.setItem(3, 3, new QStandardItem(QString()));
        Model.setHorizontalHeaderLabels({"H1", "H2", "H3", "H4"});
        Model.setVerticalHeaderLabels({"R1", "R2", "R3", "R4"});
        Grid->setModel(&Model);
        Grid->SetFixedRows(1);
        Grid->SetFixedCols(1);
        Grid->resize(500, 300);
        if (Show)
            Grid->show();
    }
};

} // namespace

class AccessibleGridTest : public QObject
{
    Q_OBJECT
private slots:
    void fixedRowAndColumnGiveTwentyFiveChildren_data();
    void fixedRowAndColumnGiveTwentyFiveChildren();
    void childIdMappingGuardsEdges();
    void namesAndValuesComeFromTheCells();
    void rowSelectionMakesRowsTheChildren();
    void withoutFixedRowsCellsHaveNoName();
    void navigation_data();
    void navigation();
    void hitTestFindsCellsInsideTheClientArea();
    void statesFollowFocusViewAndEditing();
    void eventsStartWithTheFirstClient();
    void gridWithoutColumnsHasNoChildren();
    void frameAnswersEditableCellsAsNotReadOnly();
    void cellObjectsGoWithTheirGrid();
};

// Ids run row by row from 1, and 0 is the grid itself: id = row * 5 + col + 1, so column 1, row 1
// gives 1 * 5 + 1 + 1 = 7.
void AccessibleGridTest::fixedRowAndColumnGiveTwentyFiveChildren_data()
{
    QTest::addColumn<int>("childId");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("role");
    QTest::newRow("7: a cell") << 7 << 1 << 1 << ROLE_SYSTEM_CELL;
    QTest::newRow("2: a column header") << 2 << 1 << 0 << ROLE_SYSTEM_COLUMNHEADER;
    QTest::newRow("6: a row header") << 6 << 0 << 1 << ROLE_SYSTEM_ROWHEADER;
    // The corner lies in the fixed row and in the fixed column; the row decides its role.
    QTest::newRow("1: the corner") << 1 << 0 << 0 << ROLE_SYSTEM_COLUMNHEADER;
    QTest::newRow("25: the last cell") << 25 << 4 << 4 << ROLE_SYSTEM_CELL;
}

void AccessibleGridTest::fixedRowAndColumnGiveTwentyFiveChildren()
{
    QFETCH(int, childId);
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(int, role);
    TGridFixture fx;
    TAccessibleGrid &g = *fx.Grid;
    QCOMPARE(g.ColCount(), 5);
    QCOMPARE(g.RowCount(), 5);
    QCOMPARE(g.AccChildCount(), 25);
    // Neither a cell nor the -1 that stands for "no cell", so an output left unwritten fails the
    // comparison.
    int c = -9, r = -9;
    g.ChildIdToCell(childId, c, r);
    QCOMPARE(c, col);
    QCOMPARE(r, row);
    QCOMPARE(g.CellToChildId(col, row), childId);
    QCOMPARE(g.AccRole(childId), role);
    QCOMPARE(g.AccRole(0), ROLE_SYSTEM_TABLE);
    // The same through Qt's accessibility objects.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&g);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Table);
    QCOMPARE(iface->childCount(), 25);
    // Qt counts children from 0 and the ids count from 1, hence the - 1 here and in the index
    // comparison below.
    QAccessibleInterface *child = iface->child(childId - 1);
    QVERIFY(child && child->isValid());
    QCOMPARE(static_cast<int>(child->role()), role);
    QCOMPARE(iface->indexOfChild(child), childId - 1);
    QCOMPARE(child->parent(), iface);
    QVERIFY(child->tableCellInterface());
    QCOMPARE(child->tableCellInterface()->rowIndex(), row);
    QCOMPARE(child->tableCellInterface()->columnIndex(), col);
    QCOMPARE(iface->tableInterface()->cellAt(row, col), child);
    // Asking again gives the same object.
    QCOMPARE(iface->child(childId - 1), child);
    // The last of the 25 children has index 24; the first index past it gives no object.
    QCOMPARE(iface->child(25), nullptr);
}

void AccessibleGridTest::childIdMappingGuardsEdges()
{
    TGridFixture fx(false);
    // 0 would be a real column and row, so the test sees that both outputs are overwritten with
    // -1.
    int c = 0, r = 0;
    fx.Grid->ChildIdToCell(0, c, r);
    QCOMPARE(c, -1);
    QCOMPARE(r, -1);
    fx.Grid->ChildIdToCell(-3, c, r);
    QCOMPARE(c, -1);
    QCOMPARE(r, -1);
    // A negative column needs a check of its own: by the formula, column -1 in row 4 would be 4 *
    // 5 - 1 + 1 = 20, the id of a real cell in the row above.
    QCOMPARE(fx.Grid->CellToChildId(-1, 4), 0);
    QCOMPARE(fx.Grid->CellToChildId(4, -1), 0);
}

void AccessibleGridTest::namesAndValuesComeFromTheCells()
{
    TGridFixture fx;
    TAccessibleGrid &g = *fx.Grid;
    QString s;
    // A cell's name is the caption in the fixed row above it, its value is its own text. Child 7
    // is in column 1, whose caption is "H1".
    QVERIFY(g.AccName(7, s));
    QCOMPARE(s, QStringLiteral("H1"));
    QVERIFY(g.AccValue(7, s));
    QCOMPARE(s, QStringLiteral("0,0"));
    QVERIFY(g.AccValue(6, s));
    QCOMPARE(s, QStringLiteral("R1"));
    // The grid itself has neither.
    QVERIFY(!g.AccName(0, s));
    QVERIFY(!g.AccValue(0, s));
    // An empty cell has a value: the empty text.
    QVERIFY(g.AccValue(25, s));
    // The result tells an empty cell from the grid itself: true with an empty text here, false for
    // child 0 above.
    QVERIFY(s.isEmpty());
    QCOMPARE(g.AccDescription(0), QStringLiteral("Grid"));
    QCOMPARE(g.AccDescription(7), QStringLiteral("Cell"));
    // The owner has the last word.
    g.OnGetAccValue = [](TAccessibleGrid *, int col, int row, QString &value) {
        // The handler receives the value already filled in and may rewrite it, as %1 shows.
        value = QStringLiteral("%1 at %2/%3").arg(value).arg(col).arg(row);
    };
    // The description handler is called for the grid too, with a negative column; texts it leaves
    // alone stay as they were.
    g.OnGetAccDescr = [](TAccessibleGrid *, int col, int, QString &d) {
        if (col < 0)
            d = QStringLiteral("Agents");
    };
    QVERIFY(g.AccValue(7, s));
    QCOMPARE(s, QStringLiteral("0,0 at 1/1"));
    QCOMPARE(g.AccDescription(0), QStringLiteral("Agents"));
    // What a screen reader reads: the value, under the caption as the column header.
    QAccessibleInterface *cell = QAccessible::queryAccessibleInterface(&g)->child(6);
    // AccName(7) answers "H1", but the Qt object gives the value as its name, including what
    // OnGetAccValue made of it.
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("0,0 at 1/1"));
    QCOMPARE(cell->text(QAccessible::Value), QStringLiteral("0,0 at 1/1"));
    QVERIFY(cell->textInterface());
    QCOMPARE(cell->textInterface()->text(0, -1), QStringLiteral("0,0 at 1/1"));
    const QList<QAccessibleInterface *> header = cell->tableCellInterface()->columnHeaderCells();
    QCOMPARE(header.size(), 1);
    QCOMPARE(header.first()->text(QAccessible::Name), QStringLiteral("H1"));
}

void AccessibleGridTest::rowSelectionMakesRowsTheChildren()
{
    TGridFixture fx;
    TAccessibleGrid &g = *fx.Grid;
    // From here on an id is row + 1. Id 3 is row 2 and maps back to column 0, and a cell in column
    // 3 of that row gives id 3 as well.
    g.SetRowSelect(true);
    QCOMPARE(g.AccChildCount(), 5);
    int c = -9, r = -9;
    g.ChildIdToCell(3, c, r);
    QCOMPARE(c, 0);
    QCOMPARE(r, 2);
    QCOMPARE(g.CellToChildId(3, 2), 3);
    QString s;
    QVERIFY(!g.AccName(3, s));
    QVERIFY(s.isEmpty());
    QVERIFY(g.AccValue(3, s));
    // Row 2 of the grid is row 1 of the model. Its header comes first, then the cell texts, joined
    // with a comma and a space.
    QCOMPARE(s, QStringLiteral("R2, 1,0, 1,1, 1,2, 1,3"));
    QCOMPARE(g.AccDescription(3), QStringLiteral("Row"));
    // A row has the role of its first cell: the corner in row 0 makes a column header, the fixed
    // column makes row 2 a row header.
    QCOMPARE(g.AccRole(1), ROLE_SYSTEM_COLUMNHEADER);
    QCOMPARE(g.AccRole(3), ROLE_SYSTEM_ROWHEADER);
    QCOMPARE(QAccessible::queryAccessibleInterface(&g)->childCount(), 5);
    // A row's place spans the client width.
    const QRect loc = g.AccLocation(3);
    QCOMPARE(loc.width(), g.ClientRect().width());
}

void AccessibleGridTest::withoutFixedRowsCellsHaveNoName()
{
    TGridFixture fx;
    TAccessibleGrid &g = *fx.Grid;
    // Without the fixed row, grid rows equal model rows, and id 2 is column 1, row 0: a data cell
    // instead of the caption it was.
    g.SetFixedRows(0);
    QCOMPARE(g.AccChildCount(), 5 * 4);
    QString s;
    QVERIFY(!g.AccName(2, s));
    QVERIFY(s.isEmpty());
    // The handler can supply a name where the grid has none, and AccName then returns true.
    g.OnGetAccName = [](TAccessibleGrid *, int col, int row, QString &name) {
        name = QStringLiteral("c%1r%2").arg(col).arg(row);
    };
    QVERIFY(g.AccName(2, s));
    QCOMPARE(s, QStringLiteral("c1r0"));
    QCOMPARE(g.AccRole(2), ROLE_SYSTEM_CELL);
}

// Columns and rows count the fixed ones. Expected ids are written as row * 5 + col + 1 of the cell
// arrived at.
void AccessibleGridTest::navigation_data()
{
    QTest::addColumn<int>("dir");
    QTest::addColumn<int>("fromCol"); // -1: the grid itself
    QTest::addColumn<int>("fromRow");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected"); // child id, -1: no move
    // The first child is the first cell that is not fixed, column 1, row 1, and not the corner
    // with id 1.
    QTest::newRow("first child") << int(NAVDIR_FIRSTCHILD) << -1 << -1 << true << 7;
    QTest::newRow("last child") << int(NAVDIR_LASTCHILD) << -1 << -1 << true << 25;
    // From the grid itself a direction is an invalid request and returns false. From a cell at the
    // edge it is valid, and only the end says that there is no move.
    QTest::newRow("up from the grid") << int(NAVDIR_UP) << -1 << -1 << false << -1;
    QTest::newRow("right from the last column") << int(NAVDIR_RIGHT) << 4 << 2 << true << -1;
    QTest::newRow("down from the last row") << int(NAVDIR_DOWN) << 2 << 4 << true << -1;
    QTest::newRow("up to the fixed row stops") << int(NAVDIR_UP) << 2 << 1 << true << -1;
    QTest::newRow("left") << int(NAVDIR_LEFT) << 3 << 2 << true << 2 * 5 + 2 + 1;
    // The step from column 4, row 1 skips the fixed column and lands on column 1, row 2: 2 * 5 + 1
    // + 1 = 12.
    QTest::newRow("next wraps to the next row") << int(NAVDIR_NEXT) << 4 << 1 << true << 2 * 5 + 1 + 1;
    QTest::newRow("next from the last cell") << int(NAVDIR_NEXT) << 4 << 4 << true << -1;
    // The way back skips it too: from column 1, row 2 to column 4, row 1, which is 1 * 5 + 4 + 1 =
    // 10.
    QTest::newRow("previous wraps back") << int(NAVDIR_PREVIOUS) << 1 << 2 << true << 1 * 5 + 4 + 1;
    QTest::newRow("previous from the first cell") << int(NAVDIR_PREVIOUS) << 1 << 1 << true << -1;
    QTest::newRow("other direction stays") << 0 << 2 << 2 << true << 2 * 5 + 2 + 1;
}

void AccessibleGridTest::navigation()
{
    QFETCH(int, dir);
    QFETCH(int, fromCol);
    QFETCH(int, fromRow);
    QFETCH(bool, valid);
    QFETCH(int, expected);
    TGridFixture fx(false);
    TAccessibleGrid &g = *fx.Grid;
    const QModelIndex before = g.currentIndex();
    const int start = fromCol < 0 ? 0 : g.CellToChildId(fromCol, fromRow);
    // No child has this id, so an end that was never written is noticed.
    int end = 99;
    QCOMPARE(g.AccNavigate(dir, start, end), valid);
    QCOMPARE(end, expected);
    // Navigation does not move the current cell.
    QCOMPARE(g.currentIndex(), before);
}

void AccessibleGridTest::hitTestFindsCellsInsideTheClientArea()
{
    TGridFixture fx;
    TAccessibleGrid &g = *fx.Grid;
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    // Four columns of 40 pixels take 160 of the grid's 500, which leaves the empty area on the
    // right that is hit below.
    for (int c = 0; c < 4; ++c)
        g.setColumnWidth(c, 40);
    const QRect cell = g.CellRect(2, 3);
    QVERIFY(!cell.isEmpty());
    QCOMPARE(g.AccHitTest(g.mapToGlobal(cell.center())), g.CellToChildId(2, 3));
    // The empty area right of the last column is the grid itself.
    const QRect client = g.ClientRect();
    // QRect::right() is the last pixel inside, so right() - 2 is still in the client area and
    // right() + 1 below is outside. The answer is 0 for the grid and -1 for no hit.
    QCOMPARE(g.AccHitTest(g.mapToGlobal(QPoint(client.right() - 2, cell.center().y()))), 0);
    // The right and bottom border lines lie outside.
    QCOMPARE(g.AccHitTest(g.mapToGlobal(QPoint(client.right() + 1, cell.center().y()))), -1);
    QCOMPARE(g.AccHitTest(g.mapToGlobal(QPoint(cell.center().x(), client.bottom() + 1))), -1);
    // Headers are cells too.
    const QRect header = g.CellRect(1, 0);
    QCOMPARE(g.AccHitTest(g.mapToGlobal(header.center())), 2);
    // AccLocation answers in global coordinates while CellRect is relative to the grid: the corner
    // is mapped, the size stays.
    QCOMPARE(g.AccLocation(7), QRect(g.mapToGlobal(g.CellRect(1, 1).topLeft()), g.CellRect(1, 1).size()));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&g);
    QCOMPARE(iface->childAt(g.mapToGlobal(cell.center()).x(), g.mapToGlobal(cell.center()).y()),
             iface->child(g.CellToChildId(2, 3) - 1));
}

void AccessibleGridTest::statesFollowFocusViewAndEditing()
{
    TGridFixture fx;
    TAccessibleGrid &g = *fx.Grid;
    // Added rows are appended, so the cells tested keep their places, and row 250 is far below a
    // grid 300 pixels high.
    fx.Model.setRowCount(300);
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    g.setCurrentIndex(fx.Model.index(1, 1));
    g.setFocus();
    // The window system may grant the focus later, so the test waits for it.
    QTRY_VERIFY(g.hasFocus());
    // Model index 1, 1 is the grid's column 2, row 2, since each header shifts it by one.
    QCOMPARE(g.AccFocus(), g.CellToChildId(2, 2));
    QCOMPARE(g.AccState(0), STATE_SYSTEM_FOCUSED);
    // Child 7 is not the current cell, which is child 13. Focused and selected both show here
    // while the grid has the focus, and both are gone after clearFocus.
    QCOMPARE(g.AccState(7), STATE_SYSTEM_FOCUSED | STATE_SYSTEM_SELECTED | STATE_SYSTEM_READONLY);
    g.clearFocus();
    QVERIFY(!g.hasFocus());
    QCOMPARE(g.AccFocus(), -1);
    QCOMPARE(g.AccState(0), 0u);
    const unsigned visible = g.AccState(7);
    QCOMPARE(visible, STATE_SYSTEM_READONLY);
    // A row far below the view, and the fixed cells, lie outside the scrolled view.
    QVERIFY(g.AccState(g.CellToChildId(1, 250)) & STATE_SYSTEM_OFFSCREEN);
    QVERIFY(g.AccState(g.CellToChildId(1, 0)) & STATE_SYSTEM_OFFSCREEN);
    g.SetEditing(true);
    QCOMPARE(g.AccState(7), 0u);
    // The handler gets the state already worked out and adds its flag to it.
    g.OnGetAccState = [](TAccessibleGrid *, int, int, unsigned &state) { state |= STATE_SYSTEM_CHECKED; };
    QCOMPARE(g.AccState(7), STATE_SYSTEM_CHECKED);
    QAccessibleInterface *cell = QAccessible::queryAccessibleInterface(&g)->child(6);
    QVERIFY(cell->state().checked);
    QVERIFY(!cell->state().readOnly);
    // The selection still answers the current cell although the focus is gone; AccFocus gave -1 in
    // the same situation.
    QCOMPARE(g.AccSelection(), g.CellToChildId(2, 2));
}

void AccessibleGridTest::eventsStartWithTheFirstClient()
{
    // Hidden until a client asked: showing a window lets Qt itself ask.
    TGridFixture fx(false);
    TAccessibleGrid &g = *fx.Grid;
    QSignalSpy events(&g, &TAccessibleGrid::AccEventNotified);
    // Both this and the inserted row would be told to a client; nobody has asked yet, so nothing
    // is sent.
    g.setCurrentIndex(fx.Model.index(0, 0));
    fx.Model.insertRow(0);
    QCOMPARE(events.count(), 0);
    QVERIFY(!g.HasAccessibleItem());

    // Asking for the interface is what creates the accessible item and starts the events.
    QVERIFY(QAccessible::queryAccessibleInterface(&g));
    QVERIFY(g.HasAccessibleItem());
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    // Showing the window may have sent events of its own; the counts below start from zero.
    events.clear();
    g.setCurrentIndex(fx.Model.index(2, 1));
    QCOMPARE(events.count(), 1);
    QCOMPARE(events.at(0).at(0).toInt(), EVENT_OBJECT_FOCUS);
    // The model index takes the row first, CellToChildId the column: model row 2, column 1 is grid
    // column 2, row 3.
    QCOMPARE(events.at(0).at(1).toInt(), g.CellToChildId(2, 3));
    // A click on the cell that is already current is told as well.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(fx.Model.index(2, 1)).center());
    QCOMPARE(events.count(), 2);
    QCOMPARE(events.at(1).at(0).toInt(), EVENT_OBJECT_FOCUS);
    // Size changes, but not while the grid is updating.
    fx.Model.insertRow(0);
    // One event only: the current cell moves down with the inserted row, yet no focus event comes
    // with it.
    QCOMPARE(events.count(), 3);
    QCOMPARE(events.at(2).at(0).toInt(), EVENT_OBJECT_REORDER);
    g.SetAccUpdating(true);
    fx.Model.insertRow(0);
    g.SetAccUpdating(false);
    // The row inserted during the update is not reported afterwards either.
    QCOMPARE(events.count(), 3);
    // Scrolling moves the top-left cell.
    fx.Model.setRowCount(200);
    // The scroll range follows the new row count with a delay, and setValue would cut 50 down to a
    // smaller maximum.
    QTRY_VERIFY(g.verticalScrollBar()->maximum() > 50);
    events.clear();
    g.verticalScrollBar()->setValue(50);
    QCOMPARE(events.count(), 1);
    QCOMPARE(events.at(0).at(0).toInt(), EVENT_OBJECT_LOCATIONCHANGE);
}

void AccessibleGridTest::gridWithoutColumnsHasNoChildren()
{
    QStandardItemModel model(3, 0);
    TAccessibleGrid g;
    g.setModel(&model);
    // The fixed column would count as a column, so it has to go to reach a count of zero.
    g.SetFixedCols(0);
    QCOMPARE(g.ColCount(), 0);
    QCOMPARE(g.AccChildCount(), 0);
    int c = 0, r = 0;
    // Splitting an id into row and column divides by the column count; with zero columns the
    // answer has to be -1, -1 instead.
    g.ChildIdToCell(5, c, r);
    QCOMPARE(c, -1);
    QCOMPARE(r, -1);
    QCOMPARE(QAccessible::queryAccessibleInterface(&g)->childCount(), 0);
}

void AccessibleGridTest::frameAnswersEditableCellsAsNotReadOnly()
{
    TRQGridFrame f;
    QLineEdit editor;
    f.SetColCount(2);
    f.CheckColumnProperty(1, true);
    f.ColumnProp(1)->SetEditor(&editor);
    TAccessibleGrid *g = f.Grid();
    // One fixed row and one data row with two columns: ids 1 and 2 are captions, 3 and 4 data
    // cells. The editor belongs to column 1, so child 4 is the editable one.
    QCOMPARE(g->AccChildCount(), 2 * 2);
    QCOMPARE(g->AccRole(1), ROLE_SYSTEM_COLUMNHEADER);
    QCOMPARE(g->AccRole(3), ROLE_SYSTEM_CELL);
    QVERIFY(g->AccState(3) & STATE_SYSTEM_READONLY);
    QVERIFY(!(g->AccState(4) & STATE_SYSTEM_READONLY));
    // The caption above the editable column stays read-only.
    QVERIFY(g->AccState(2) & STATE_SYSTEM_READONLY);
    // A read-only frame overrides the editor of its column.
    f.SetReadOnly(true);
    QVERIFY(g->AccState(4) & STATE_SYSTEM_READONLY);
}

void AccessibleGridTest::cellObjectsGoWithTheirGrid()
{
    auto fx = std::make_unique<TGridFixture>(false);
    QAccessibleInterface *cell = QAccessible::queryAccessibleInterface(fx->Grid.get())->child(6);
    QVERIFY(cell);
    // The id is kept because the pointer must not be used once the grid is gone; looking the id up
    // is still allowed then.
    const QAccessible::Id id = QAccessible::uniqueId(cell);
    QCOMPARE(QAccessible::accessibleInterface(id), cell);
    // Only the grid is destroyed here; its model lives on in the fixture.
    fx->Grid.reset();
    QCOMPARE(QAccessible::accessibleInterface(id), nullptr);
}

QTEST_MAIN(AccessibleGridTest)
#include "accessiblegrid_qtest.moc"
