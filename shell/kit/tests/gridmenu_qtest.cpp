// The grid frame's menu (its items and when they show) and what presses and drags in the grid report.
#include "accessiblegrid.h"
#include "findbar.h"
#include "gridframe.h"
#include "gridsort.h"
#include "rqobject.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTest>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Each test, and each data row of a test, builds its own fixture, so no grid state passes from one
// to the next. The constructor fills the frame, Item looks menu entries up by name, and Column0,
// Viewport and CellCentre read rows and positions back. Data rows count from 1: the first text
// given lands in row 1.
struct TMenuFixture
{
    // Declared before Frame and so destroyed after it. The frame is handed raw pointers to these
    // objects, which have to stay good for as long as it lives.
    std::vector<std::unique_ptr<TRQObject>> Objects;
    TRQGridFrame Frame;

    // Column 0 the given texts, column 1 "u" plus the row number.
    explicit TMenuFixture(const QStringList &texts)
    {
        Frame.SetColCount(3);
        Frame.SetCaptions({QStringLiteral("N"), QStringLiteral("Second"), QStringLiteral("Third")});
        for (int i = 0; i < texts.size(); ++i) {
            Objects.push_back(std::make_unique<TRQObject>(QString(), QStringLiteral("o%1").arg(i + 1)));
            // AddRow returns the number of the new row, and the cells are filled by that number
            // rather than by i.
            const int row = Frame.AddRow(Objects.back().get());
            Frame.SetCells(0, row, texts.at(i));
            Frame.SetCells(1, row, QStringLiteral("u%1").arg(i + 1));
        }
        Frame.resize(400, 300);
    }
    QStringList Column0() const
    {
        // Starts at row 1 to leave the header out, so the list lines up with the texts given to
        // the constructor.
        QStringList r;
        for (int row = 1; row < Frame.RowCount(); ++row)
            r << Frame.Cells(0, row);
        return r;
    }
    QAction *Item(const char *Name) { return Frame.GridMenuItem(QString::fromLatin1(Name)); }
    QWidget *Viewport() const { return Frame.Grid()->viewport(); }
    // Frame rows count from 1 and model rows from 0, so frame cell column 1, row 3 is model index
    // (2, 1). The point is in the viewport's coordinates, so it has to be sent to Viewport() and
    // not to the grid itself.
    QPoint CellCentre(int ACol, int ARow) const
    {
        return Frame.Grid()->visualRect(Frame.Model()->index(ARow - 1, ACol)).center();
    }
};

// Two pairs that differ only in case, in mixed order. Ignoring case, a stable sort gives a A B b.
// An order that sets case apart, such as a A b B, A a B b or A B a b, always differs from that,
// which lets a test tell the two modes apart.
const QStringList kNames = {QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("A"),
                            QStringLiteral("b")};

} // namespace

class GridMenuTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test function and data row, also when a check failed halfway. The case
    // switch is shared by the whole process, so a test that left it changed would alter the
    // sorting in the ones after it.
    void cleanup() { SetSortIgnoreCase(true); }
    void everyItemIsThere();
    void headerItemsShowOverTheHeader_data();
    void headerItemsShowOverTheHeader();
    void fitItemsFitEveryColumn_data();
    void fitItemsFitEveryColumn();
    void caseSensitiveItemSortsAgain();
    void findItemsToggleTheBar();
    void keysRunTheirCommandsOnce();
    void rightClickOpensTheMenuWhereItWasAsked_data();
    void rightClickOpensTheMenuWhereItWasAsked();
    void menuButtonOpensTheMenu();
    void deleteAndDuplicateItemsAskAboutADeletedObjectToo();
    void mouseDownComesAfterThePress();
    void shiftClickReportsTheRange();
    void rangeDragReportsEveryRowChange();
};

// The items are looked up without a call to PrepareGridMenu, so they have to exist as soon as the
// frame is built. A missing one is reported by its name.
void GridMenuTest::everyItemIsThere()
{
    TMenuFixture fx(kNames);
    for (const char *name :
         {"pmiStdAdd", "pmiStdDup", "pmiCopyCell", "pmiStdEdit", "pmiStdDel", "pmiStdExport", "pmiStdImport",
          "pmiStdFind", "pmiWideFind", "pmiGrid", "pmiFit", "pmiFitHeader", "pmiFitData", "pmiFitAll",
          "pmiSortAsc", "pmiSortDesc", "pmiCaseSort"})
        QVERIFY2(fx.Item(name), name);
    QCOMPARE(fx.Item("pmiStdFind")->shortcut(), QKeySequence(Qt::Key_F3));
    QCOMPARE(fx.Item("pmiWideFind")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F3));
    QCOMPARE(fx.Item("pmiCaseSort")->text(), QStringLiteral("Case sensitive"));
    QMenu *fit = fx.Item("pmiFit")->menu();
    QVERIFY(fit);
    // The submenu's default entry is compared by pointer: it has to be the same action that the
    // lookup by name returns.
    QCOMPARE(fit->defaultAction(), fx.Item("pmiFitAll"));
}

// The case item needs both a press over the header and a sorted grid, while the fit item needs
// only the header. The middle row is the one that tells the two conditions apart.
void GridMenuTest::headerItemsShowOverTheHeader_data()
{
    QTest::addColumn<bool>("overHeader");
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<bool>("fitShown");
    QTest::addColumn<bool>("caseShown");
    QTest::newRow("data, sorted") << false << true << false << false;
    QTest::newRow("header, not sorted") << true << false << true << false;
    QTest::newRow("header, sorted") << true << true << true << true;
}

// Sorting comes before PrepareGridMenu because that call sets the visibility from the grid's state
// at the time. An action's own visible flag is read, so neither the frame nor the menu has to be
// shown.
void GridMenuTest::headerItemsShowOverTheHeader()
{
    QFETCH(bool, overHeader);
    QFETCH(bool, sorted);
    QFETCH(bool, fitShown);
    QFETCH(bool, caseShown);
    TMenuFixture fx(kNames);
    if (sorted)
        fx.Frame.Sort(0, true);
    fx.Frame.PrepareGridMenu(overHeader);
    QCOMPARE(fx.Item("pmiFit")->isVisible(), fitShown);
    QCOMPARE(fx.Item("pmiCaseSort")->isVisible(), caseShown);
    QVERIFY(!fx.Item("pmiCaseSort")->isChecked()); // ignoring case is the start
}

// The two flags say which texts the item has to measure, and the test works out the expected width
// from them.
void GridMenuTest::fitItemsFitEveryColumn_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("header");
    QTest::addColumn<bool>("data");
    QTest::newRow("header width") << "pmiFitHeader" << true << false;
    QTest::newRow("content width") << "pmiFitData" << false << true;
    QTest::newRow("both") << "pmiFitAll" << true << true;
}

// Column 0 has a short caption over a long text, and column 1 the caption Second over the short
// texts u1 and u2. The widest text is therefore in the data for one column and in the header for
// the other, so the item for both has to take the larger one column by column.
void GridMenuTest::fitItemsFitEveryColumn()
{
    QFETCH(QString, item);
    QFETCH(bool, header);
    QFETCH(bool, data);
    TMenuFixture fx({QStringLiteral("a rather long text in the first column"), QStringLiteral("x")});
    // Uses the grid's font and the grid as the paint device, so that the widths are measured as
    // they are on the grid's own screen.
    const QFontMetricsF fm(fx.Frame.Grid()->font(), fx.Frame.Grid());
    // A fractional advance is rounded up, so 41.2 counts as 42. Cutting it to 41 would leave the
    // text a pixel short.
    const auto width = [&fm](const QString &text) { return int(std::ceil(fm.horizontalAdvance(text))); };
    // The text's width rounded up, and without grid lines three pixels each side.
    const auto fitted = [&](int col) {
        int w = 0;
        if (header)
            w = width(fx.Frame.Captions(col));
        // Row 0 is left out here because the header is measured through Captions above.
        if (data)
            for (int row = 1; row < fx.Frame.RowCount(); ++row)
                w = std::max(w, width(fx.Frame.Cells(col, row)));
        return w + 6;
    };
    fx.Frame.PrepareGridMenu(true);
    fx.Frame.GridMenuItem(item)->trigger();
    // Column 2 is not compared, as the fixture gives it a caption but no cell texts.
    for (int col = 0; col < 2; ++col)
        QCOMPARE(fx.Frame.ColWidth(col), fitted(col));
}

// The item flips the process-wide switch and sorts the grid anew at once. The first trigger turns
// case sensitivity on and the second turns it off again.
void GridMenuTest::caseSensitiveItemSortsAgain()
{
    TMenuFixture fx(kNames);
    fx.Frame.Sort(0, true);
    // Ignoring case, equal names keep their order.
    const QStringList ignoring = {"a", "A", "B", "b"};
    // The a of row 2 stays before the A of row 3, and the B of row 1 before the b of row 4.
    QCOMPARE(fx.Column0(), ignoring);
    fx.Frame.PrepareGridMenu(true);
    fx.Item("pmiCaseSort")->trigger();
    QVERIFY(!SortIgnoreCase());
    QVERIFY(fx.Frame.Sorted());
    // Only a difference is asked for, since which case comes first is left open here.
    QVERIFY(fx.Column0() != ignoring);
    // Prepared again before the check mark is read, so that it is compared with the switch as it
    // now stands.
    fx.Frame.PrepareGridMenu(true);
    QVERIFY(fx.Item("pmiCaseSort")->isChecked());
    fx.Item("pmiCaseSort")->trigger();
    QVERIFY(SortIgnoreCase());
    // Sorted again ignoring case (names equal but for case keep the order they had).
    QCOMPARE(fx.Column0().join(QString()).toLower(), QStringLiteral("aabb"));
}

// Each find item opens the bar in its own width, and the same item closes it again. Both passes
// start with the bar closed.
void GridMenuTest::findItemsToggleTheBar()
{
    TMenuFixture fx(kNames);
    TRQGridFrame &f = fx.Frame;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const struct
    {
        const char *Item;
        bool Wide;
    } items[] = {{"pmiStdFind", false}, {"pmiWideFind", true}};
    for (const auto &i : items) {
        f.PrepareGridMenu();
        QVERIFY(fx.Item(i.Item)->isVisible());
        // In the second pass this also shows that closing the bar took the default mark off the
        // item used in the first.
        QCOMPARE(f.GridMenu()->defaultAction(), nullptr);
        fx.Item(i.Item)->trigger();
        QVERIFY(f.Filter());
        QCOMPARE(f.FindBar()->Wide(), i.Wide);
        // While the bar is open the way it was opened is the default item.
        f.PrepareGridMenu();
        QCOMPARE(f.GridMenu()->defaultAction(), fx.Item(i.Item));
        fx.Item(i.Item)->trigger();
        QVERIFY(!f.Filter());
    }
    // Turning find off hides the item right away, before the menu is prepared again, and preparing
    // it must not bring the item back.
    f.SetEnableFind(false);
    QVERIFY(!fx.Item("pmiStdFind")->isVisible());
    f.PrepareGridMenu();
    QVERIFY(!fx.Item("pmiStdFind")->isVisible());
    QVERIFY(!fx.Item("pmiWideFind")->isVisible());
    // A hidden action can still be triggered from code, so the command itself has to refuse as
    // well.
    fx.Item("pmiStdFind")->trigger();
    QVERIFY(!f.Filter());
}

// Insert and F3 are keys of the grid as well as shortcuts of menu items, so one press could reach
// a command by two ways. The test counts what one press does.
void GridMenuTest::keysRunTheirCommandsOnce()
{
    TMenuFixture fx(kNames);
    TRQGridFrame &f = fx.Frame;
    int adds = 0;
    // The handler is called with Query set when the frame only asks what would be possible, for
    // instance to set an item's state. Only calls without it are real adds.
    f.SetOnAdd([&](TRQGridFrame *, int, bool Query, TAddAction &) {
        if (!Query)
            ++adds;
    });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // The menu has been built: its shortcuts must not run the commands a second time.
    f.PrepareGridMenu();
    f.Grid()->setFocus();
    QTest::keyClick(f.Grid(), Qt::Key_Insert);
    QCOMPARE(adds, 1);
    const struct
    {
        Qt::KeyboardModifiers Mods;
        bool Wide;
    } keys[] = {{Qt::NoModifier, false}, {Qt::ControlModifier, true}};
    for (const auto &k : keys) {
        // The focus goes back to the grid each time, because an open find bar may have taken it.
        f.Grid()->setFocus();
        QTest::keyClick(f.Grid(), Qt::Key_F3, k.Mods);
        // The find command toggles, so a second run from the same press would close the bar again.
        // An open bar therefore shows that the command ran once.
        QVERIFY(f.Filter());
        QCOMPARE(f.FindBar()->Wide(), k.Wide);
        // Closed directly and not by a key, so that the next key starts from a closed bar whatever
        // this one did.
        f.SetFilter(false);
    }
}

void GridMenuTest::rightClickOpensTheMenuWhereItWasAsked_data()
{
    QTest::addColumn<bool>("onHeader");
    QTest::newRow("on a data cell") << false;
    QTest::newRow("on the header") << true;
}

// The same request is sent once to the data area and once to the header. The menu has to open once
// in both cases, with the header's items shown only in the second.
void GridMenuTest::rightClickOpensTheMenuWhereItWasAsked()
{
    QFETCH(bool, onHeader);
    TMenuFixture fx(kNames);
    TRQGridFrame &f = fx.Frame;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // The header is a widget with its own viewport. The event has to go there for the grid to know
    // that the header was meant, and pos is in the coordinates of whichever widget is the target.
    QWidget *target = onHeader ? f.Grid()->horizontalHeader()->viewport() : fx.Viewport();
    const QPoint pos = onHeader ? QPoint(20, 5) : fx.CellCentre(1, 3);
    int popups = 0;
    f.OnMenuPopup = [&](QMenu *) { ++popups; };
    QContextMenuEvent ev(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
    // The event is delivered before this call returns, so the counter is final on the next line.
    // The checks also rely on the menu opening without blocking: it has to be still visible
    // afterwards.
    QApplication::sendEvent(target, &ev);
    QCOMPARE(popups, 1);
    QVERIFY(f.GridMenu()->isVisible());
    QCOMPARE(fx.Item("pmiFit")->isVisible(), onHeader);
    // An open popup holds on to mouse and keyboard input, so it is closed before the fixture goes.
    f.GridMenu()->hide();
}

// --- Presses and drags --------------------------------------------------------------------------------

void GridMenuTest::menuButtonOpensTheMenu()
{
    TMenuFixture fx(kNames);
    TRQGridFrame &f = fx.Frame;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QMenu *sender = nullptr;
    f.OnMenuPopup = [&](QMenu *m) { sender = m; };
    // Called directly, without a mouse position. The menu then counts as asked for outside the
    // header, which is why the fit item has to be hidden below.
    f.btnMenuClick();
    // The hook has to receive the frame's own menu, so that a handler can change the items before
    // they are seen.
    QCOMPARE(sender, f.GridMenu());
    QVERIFY(f.GridMenu()->isVisible());
    QVERIFY(!fx.Item("pmiFit")->isVisible());
    f.GridMenu()->hide();
}

// The frame asks the handlers with a proposed action, and these leave it unchanged. An item's
// state then follows from the proposal alone: daMark leaves Delete enabled and daNone disables it,
// while Duplicate is proposed as aaInsert for both rows.
void GridMenuTest::deleteAndDuplicateItemsAskAboutADeletedObjectToo()
{
    TMenuFixture fx(kNames);
    TRQGridFrame &f = fx.Frame;
    std::vector<TDelAction> asked;
    f.SetOnDel([&](TRQGridFrame *, int, bool Query, TDelAction &a) {
        if (Query)
            asked.push_back(a);
    });
    // Duplicate is offered for a deleted object's row as well.
    std::vector<TAddAction> dupAsked;
    f.SetOnDup([&](TRQGridFrame *, int, bool Query, TAddAction &a) {
        if (Query)
            dupAsked.push_back(a);
    });
    // Objects count from 0 and rows from 1, so this is the object of row 2.
    fx.Objects[1]->SetDeleted();
    const struct
    {
        int Row;
        TDelAction Proposal;
        bool Enabled;
    } rows[] = {{1, daMark, true}, {2, daNone, false}};
    for (const auto &r : rows) {
        // Emptied before the move to the row. The single entry expected below thus means that
        // going to the cell and preparing the menu together ask only once.
        asked.clear();
        dupAsked.clear();
        f.GoToCell(0, r.Row);
        f.PrepareGridMenu();
        QCOMPARE(asked, std::vector<TDelAction>{r.Proposal});
        QCOMPARE(fx.Item("pmiStdDel")->isEnabled(), r.Enabled);
        QCOMPARE(dupAsked, std::vector<TAddAction>{aaInsert});
        QVERIFY(fx.Item("pmiStdDup")->isEnabled());
    }
}

// The handler notes the current cell at the moment it runs. A report sent before the grid had
// handled the press would still show the previous cell.
void GridMenuTest::mouseDownComesAfterThePress()
{
    TMenuFixture fx(kNames);
    TRQGridFrame &f = fx.Frame;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    struct TDown
    {
        Qt::MouseButton Button;
        QPoint Pos;
        int Col, Row;
    };
    std::vector<TDown> downs;
    f.OnMouseDown = [&](TRQGridFrame *, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        downs.push_back({b, QPoint(x, y), f.Col(), f.Row()});
    };
    // The two presses differ in column and row, so a current cell left over from the first cannot
    // pass for the second.
    const struct
    {
        Qt::MouseButton Button;
        int Col, Row;
    } presses[] = {{Qt::LeftButton, 1, 3}, {Qt::RightButton, 2, 4}};
    for (const auto &p : presses) {
        downs.clear();
        const QPoint pos = fx.CellCentre(p.Col, p.Row);
        QTest::mousePress(fx.Viewport(), p.Button, Qt::NoModifier, pos);
        // Lets a report that was queued during the press arrive before the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(downs.size(), std::size_t(1));
        QCOMPARE(downs[0].Button, p.Button);
        // The pressed cell is current by then; the point is in the grid's coordinates.
        QCOMPARE(downs[0].Col, p.Col);
        QCOMPARE(downs[0].Row, p.Row);
        // The viewport lies inside the grid, below the header, so the same spot has different
        // numbers in the two widgets. The handler gets the grid's.
        QCOMPARE(downs[0].Pos, fx.Viewport()->mapTo(f.Grid(), pos));
        QTest::mouseRelease(fx.Viewport(), p.Button, Qt::NoModifier, pos);
        QCoreApplication::processEvents();
        // The right button may have opened the menu, which would get in the way of the next press.
        // Hiding a closed menu does nothing.
        f.GridMenu()->hide();
    }
    // A press on the header is told too.
    downs.clear();
    QWidget *header = f.Grid()->horizontalHeader()->viewport();
    QTest::mousePress(header, Qt::LeftButton, Qt::NoModifier, QPoint(20, 5));
    QCoreApplication::processEvents();
    QCOMPARE(downs.size(), std::size_t(1));
    QCOMPARE(downs[0].Pos, header->mapTo(f.Grid(), QPoint(20, 5)));
    // Released so that the header is not left in the middle of a press when the fixture is
    // destroyed.
    QTest::mouseRelease(header, Qt::LeftButton, Qt::NoModifier, QPoint(20, 5));
}

void GridMenuTest::shiftClickReportsTheRange()
{
    TMenuFixture fx({"r1", "r2", "r3", "r4", "r5"});
    TRQGridFrame &f = fx.Frame;
    f.SetRangeSelect(true);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // This plain click sets the anchor at column 0, row 2. Its events are worked off before the
    // handler is installed, so only the click with Shift is counted.
    QTest::mouseClick(fx.Viewport(), Qt::LeftButton, Qt::NoModifier, fx.CellCentre(0, 2));
    QCoreApplication::processEvents();
    std::vector<TGridRect> reports;
    f.OnSelChanged = [&](TRQGridFrame *) { reports.push_back(f.Selection()); };
    QTest::mouseClick(fx.Viewport(), Qt::LeftButton, Qt::ShiftModifier, fx.CellCentre(1, 4));
    QCoreApplication::processEvents();
    // One report for the whole click, although both the current cell and the selected range
    // change.
    QCOMPARE(reports.size(), std::size_t(1));
    // The rectangle runs from column 0, row 2 to column 1, row 4: from the anchor to the cell
    // clicked with Shift.
    QCOMPARE(reports[0], (TGridRect{0, 2, 1, 4}));
    QCOMPARE(f.Selection(), (TGridRect{0, 2, 1, 4}));
}

// The button goes down on row 1, which stays the anchor while the pointer moves. Going to row 2,
// to row 3 and back to row 1 gives one report each.
void GridMenuTest::rangeDragReportsEveryRowChange()
{
    TMenuFixture fx({"r1", "r2", "r3", "r4", "r5"});
    TRQGridFrame &f = fx.Frame;
    f.SetRangeSelect(true);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    std::vector<TGridRect> reports;
    f.OnSelChanged = [&](TRQGridFrame *) { reports.push_back(f.Selection()); };
    QTest::mousePress(fx.Viewport(), Qt::LeftButton, Qt::NoModifier, fx.CellCentre(0, 1));
    QCoreApplication::processEvents();
    // Reports from the press itself are dropped, so the counts in the table belong to the moves
    // alone.
    reports.clear();
    const struct
    {
        int Col, Row;
        int Reports; // after this move
        TGridRect Selection;
    } moves[] = {{0, 2, 1, {0, 1, 0, 2}},
                 {0, 3, 2, {0, 1, 0, 3}},
                 {0, 3, 2, {0, 1, 0, 3}}, // the same cell again: nothing new
                 {0, 1, 3, {0, 1, 0, 1}}};
    // The counts add up over the moves: 1, 2, 2, 3. The last move goes back to the anchor, so the
    // range shrinks to row 1, and that is reported like any growth.
    for (const auto &m : moves) {
        QTest::mouseMove(fx.Viewport(), fx.CellCentre(m.Col, m.Row));
        QCoreApplication::processEvents();
        QCOMPARE(int(reports.size()), m.Reports);
        QCOMPARE(reports.back(), m.Selection);
    }
    QTest::mouseRelease(fx.Viewport(), Qt::LeftButton, Qt::NoModifier, fx.CellCentre(0, 1));
}

QTEST_MAIN(GridMenuTest)
#include "gridmenu_qtest.moc"
