// The find bar of the grid frame: typing opens it, criteria filter and find,
// closing brings every row back.
#include "accessiblegrid.h"
#include "findbar.h"
#include "gridframe.h"
#include "rqobject.h"

#include "base/gui/controlhelpers.h"
#include "settings/registry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Owns a frame filled with one row per text, together with the row objects. Objects is declared
// before Frame, so Frame is destroyed first and never holds pointers to deleted objects. The event
// handlers capture this, so a fixture must stay where it was built and not be moved.
struct TFixture
{
    std::vector<std::unique_ptr<TRQObject>> Objects;
    std::unique_ptr<TRQGridFrame> Frame = std::make_unique<TRQGridFrame>();
    // Calls of OnFilter and OnReorder so far. Tests compare them with a value read just before the
    // step, since setting up may already have raised some.
    int Filtered = 0;
    int Reordered = 0;

    // Column 0 the row names, column 1 the given texts, column 2 "c" plus the row number.
    explicit TFixture(const QStringList &texts)
    {
        TRQGridFrame &f = *Frame;
        f.SetColCount(3);
        f.SetCaptions({QStringLiteral("Name"), QStringLiteral("Text"), QStringLiteral("More")});
        for (int i = 0; i < texts.size(); ++i) {
            // Object names, row names and column 2 all count from 1, so Objects[3] belongs to row
            // name "r4" and key name "o4".
            Objects.push_back(std::make_unique<TRQObject>(QString(), QStringLiteral("o%1").arg(i + 1)));
            const int row = f.AddRow(Objects.back().get());
            f.SetCells(0, row, QStringLiteral("r%1").arg(i + 1));
            f.SetCells(1, row, texts.at(i));
            f.SetCells(2, row, QStringLiteral("c%1").arg(i + 1));
        }
        // Hooked up after the rows are in, so that filling the frame is not counted.
        f.OnFilter = [this](TRQGridFrame *) { ++Filtered; };
        f.OnReorder = [this](TRQGridFrame *) { ++Reordered; };
        f.resize(400, 300);
    }

    // The column 0 texts of the rows now shown, top to bottom. Row 0 holds the captions, so the
    // loop starts at 1; blank rows (placeholder or empty ending) are left out, which lets a test
    // compare the list directly with the expected names.
    QStringList Names() const
    {
        QStringList r;
        for (int row = 1; row < Frame->RowCount(); ++row)
            if (!Frame->RowIsBlank(row))
                r << Frame->Cells(0, row);
        return r;
    }
    TFindBar *Bar() const { return Frame->FindBar(); }
};

// Rows r1 to r5. In any case "ab" is in r1 and r2, "a" in r1, r2 and r5, "b" in r1, r2 and r5,
// "zz" in r4 alone; r3 is empty. The expected lists and row numbers in the tests below rest on
// these texts.
const QStringList kTexts = {QStringLiteral("Xab"), QStringLiteral("AB-c"), QString(), QStringLiteral("zz"),
                            QStringLiteral("b a")};

} // namespace

// Qt Test runs the private slots in the order declared and calls a slot's _data function first to
// fill its table. Each test builds its own fixture, so no rows or criteria pass from one to the
// next.
class GridFindTest : public QObject
{
    Q_OBJECT
private slots:
    void typingOpensTheBarAndFiltersAfterAPause();
    void criteria_data();
    void criteria();
    void closingRestoresEveryRowAndTheSelection();
    void rowsComeBackAtTheirPlaceInTheList();
    void findModeColumnStopsFiltering();
    void findNextWrapsOnlyFromTheCurrentRow_data();
    void findNextWrapsOnlyFromTheCurrentRow();
    void oneFieldFindGoesCellByCell();
    void hiddenRowObjectDeletedForGood();
    void filterEventWithoutTheBar();
    void escapeInTheGridClosesTheBar();
    void newSearchFlagRoundTrip();
    void checkBoxColumnCyclesItsCriterion();
    void disablingTheFrameClosesTheBar();
};

void GridFindTest::typingOpensTheBarAndFiltersAfterAPause()
{
    TFixture fx(kTexts);
    TRQGridFrame &f = *fx.Frame;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // Cells are addressed column first, then row. The bar must open on the column that is current
    // here, column 1.
    f.GoToCell(1, 1);
    f.Grid()->setFocus();
    QVERIFY(!f.Filter());

    // The first key goes to the grid and the second to the editor the bar opened. The criterion
    // "ab" proves that the key which opened the bar was kept as its first character.
    QTest::keyClick(f.Grid(), Qt::Key_A, Qt::NoModifier);
    QVERIFY(f.Filter());
    QCOMPARE(fx.Bar()->CurrentColumn(), 1);
    QVERIFY(fx.Bar()->CellEditor());
    QTest::keyClick(fx.Bar()->CellEditor(), Qt::Key_B, Qt::NoModifier);
    QCOMPARE(fx.Bar()->Criterion(1), QStringLiteral("ab"));
    // Nothing goes while the user is typing...
    QVERIFY(fx.Bar()->KeyStrokeTimer()->isActive());
    QCOMPARE(fx.Bar()->KeyStrokeTimer()->interval(), 1000);
    // Taken after the bar has opened, so that the check at the end counts just the filtering after
    // the pause.
    const int before = fx.Filtered;
    QCOMPARE(f.HiddenCount(), 0);
    // ...and after the pause the rows without "ab" in the column (any case) are taken out.
    // (The pause is cut short here; its length is checked above.)
    QSignalSpy timeout(fx.Bar()->KeyStrokeTimer(), &QTimer::timeout);
    // Changing the interval of a running QTimer starts it again with the new one. The spy already
    // exists by then, so the timeout can't be missed, and wait() runs the event loop that delivers
    // it.
    fx.Bar()->KeyStrokeTimer()->setInterval(0);
    QVERIFY(timeout.wait(5000));
    QCOMPARE(fx.Names(), (QStringList{QStringLiteral("r1"), QStringLiteral("r2")}));
    QCOMPARE(f.HiddenCount(), 3);
    QCOMPARE(fx.Filtered, before + 1);
}

// Each row gives the bar's kind (one field or one per column), the bits, the criterion and the
// names left. The match mode sits one bit up in the bits, hence the shifts, and the flags are
// or-ed in; 0 is a plain "contains" filter in any case.
void GridFindTest::criteria_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<QStringList>("shown");
    const int equals = fmEquals << 1;
    const int begins = fmBegins << 1;
    const int expr = fmExpression << 1;
    QTest::newRow("contains, any case") << false << 0 << "ab" << QStringList{"r1", "r2"};
    QTest::newRow("contains, case") << false << int(fbCase) << "ab" << QStringList{"r1"};
    // Under equals an empty text is a real criterion and matches r3 alone. Under contains the same
    // text filters nothing, see "empty contains keeps all".
    QTest::newRow("empty equals keeps the empty cells") << false << equals << "" << QStringList{"r3"};
    QTest::newRow("equals, A-Z case ignored") << false << equals << "xAB" << QStringList{"r1"};
    // "xAB" differs from "Xab" in case alone, so no row is left and all five are hidden.
    QTest::newRow("equals, case") << false << (equals | fbCase) << "xAB" << QStringList{};
    // Rows r1, r2 and r5 contain "a" or "A" and go. The empty cell of r3 does not contain it, so
    // r3 stays.
    QTest::newRow("inverted contains") << false << int(fbInverted) << "a" << QStringList{"r3", "r4"};
    QTest::newRow("begins with") << false << begins << "b" << QStringList{"r5"};
    QTest::newRow("empty contains keeps all")
        << false << 0 << "" << QStringList{"r1", "r2", "r3", "r4", "r5"};
    QTest::newRow("expression") << false << expr << "^[xz]" << QStringList{"r1", "r4"};
    // "zz" has no capital Z, so with case respected just "Xab" passes, where the row above also
    // kept r4.
    QTest::newRow("expression, case") << false << (expr | fbCase) << "^X|^Z" << QStringList{"r1"};
    // An invalid expression fails the row it raised in and drops out for the rest.
    QTest::newRow("invalid expression") << false << expr << "(ab" << QStringList{"r2", "r3", "r4", "r5"};
    // The one field looks in all columns: "c2" stands in column 2 of r2, although no text in
    // column 1 has it.
    QTest::newRow("one field: any cell") << true << 0 << "c2" << QStringList{"r2"};
    QTest::newRow("one field: equals") << true << (fmEquals << 1) << "ZZ" << QStringList{"r4"};
    QTest::newRow("one field, find mode keeps all")
        << true << int(fbFind) << "zz" << QStringList{"r1", "r2", "r3", "r4", "r5"};
}

// Filters with one criterion, then takes it away again. No timer is waited for: SetCriterion()
// filters before it returns, unlike typing in the editor.
void GridFindTest::criteria()
{
    QFETCH(bool, wide);
    QFETCH(int, bits);
    QFETCH(QString, criterion);
    QFETCH(QStringList, shown);
    TFixture fx(kTexts);
    fx.Frame->ShowFind(true, wide);
    // The bar with one field has its criterion at column 0; otherwise the test uses column 1,
    // where kTexts stands.
    const int col = wide ? 0 : 1;
    // The bits go first, so that the criterion is judged in the right mode from the start.
    fx.Bar()->SetBits(col, bits);
    fx.Bar()->SetCriterion(col, criterion);
    QCOMPARE(fx.Names(), shown);
    QCOMPARE(fx.Frame->HiddenCount(), kTexts.size() - shown.size());
    // When the criterion goes the hidden rows come back each at its place in the list.
    fx.Bar()->SetBits(col, 0);
    // The bits had to be 0 before this: an empty criterion still left on equals would keep hiding
    // the rows with text.
    fx.Bar()->SetCriterion(col, QString());
    QCOMPARE(fx.Names(), (QStringList{"r1", "r2", "r3", "r4", "r5"}));
    QCOMPARE(fx.Frame->HiddenCount(), 0);
}

// Closing the bar must undo all of its work: rows, order, criteria and bits, while the current
// object and the blank last row stay.
void GridFindTest::closingRestoresEveryRowAndTheSelection()
{
    TFixture fx(kTexts);
    TRQGridFrame &f = *fx.Frame;
    f.SetEmptyEnding(true);
    f.ShowFind(true, false);
    fx.Bar()->SetBits(1, fbInverted);
    fx.Bar()->SetCriterion(1, QStringLiteral("a"));
    QCOMPARE(fx.Names(), (QStringList{"r3", "r4"}));
    QVERIFY(f.RowIsBlank(f.RowCount() - 1)); // the blank row stays last
    // The current object is the one of r4, second among the shown rows. After closing it stands in
    // row 4, so it has to be found by object and not by row number.
    f.SetRQObject(fx.Objects[3].get());
    // Column 2 gets bits but no criterion, so the loop at the end also sees that bits are reset in
    // a column without a text. The shift binds tighter than the or.
    fx.Bar()->SetBits(2, fmEquals << 1 | fbCase);
    const int filtered = fx.Filtered;
    const int reordered = fx.Reordered;

    f.SetFilter(false);
    QVERIFY(!f.Filter());
    QCOMPARE(fx.Names(), (QStringList{"r1", "r2", "r3", "r4", "r5"}));
    QCOMPARE(f.HiddenCount(), 0);
    QCOMPARE(f.RQObject(), fx.Objects[3].get());
    QVERIFY(f.RowIsBlank(f.RowCount() - 1));
    // The captions, the five rows and the blank row.
    QCOMPARE(f.RowCount(), 1 + 5 + 1);
    // Closing reports one filtering and one reordering, however many rows come back.
    QCOMPARE(fx.Filtered, filtered + 1);
    QCOMPARE(fx.Reordered, reordered + 1);
    // Every column is back to filter, contains, any case, not inverted, no criterion.
    f.ShowFind(true, false);
    // The bar was shown again just to read its columns; they must not remember anything from
    // before it was closed.
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(fx.Bar()->Bits(c), 0);
        QCOMPARE(fx.Bar()->Criterion(c), QString());
    }
}

// Three blocks, each on a fresh frame: changing criteria with a deletion, a move while filtered,
// and an insertion while filtered. Each time the hidden rows have to find their place among rows
// that changed meanwhile.
void GridFindTest::rowsComeBackAtTheirPlaceInTheList()
{
    const QStringList all{"r1", "r2", "r3", "r4", "r5"};
    {
        // Narrowed, widened and closed: the list's order each time, a row deleted meanwhile gone from it.
        TFixture fx(kTexts);
        TRQGridFrame &f = *fx.Frame;
        f.SetEmptyEnding(true);
        f.ShowFind(true, false);
        fx.Bar()->SetCriterion(1, QStringLiteral("a"));
        QCOMPARE(fx.Names(), (QStringList{"r1", "r2", "r5"}));
        fx.Bar()->SetCriterion(1, QStringLiteral("ab"));
        QCOMPARE(fx.Names(), (QStringList{"r1", "r2"}));
        // A weaker criterion must look at the hidden rows too: r5 ("b a") failed "ab" but passes
        // "a", and returns behind r2.
        fx.Bar()->SetCriterion(1, QStringLiteral("a"));
        QCOMPARE(fx.Names(), (QStringList{"r1", "r2", "r5"}));
        fx.Bar()->SetCriterion(1, QString());
        QCOMPARE(fx.Names(), all);
        fx.Bar()->SetCriterion(1, QStringLiteral("a"));
        // Row numbers count shown rows; row 1 is r1 here, which must then not come back with the
        // hidden r3 and r4.
        f.DelRow(1);
        f.SetFilter(false);
        QCOMPARE(fx.Names(), (QStringList{"r2", "r3", "r4", "r5"}));
        QVERIFY(f.RowIsBlank(f.RowCount() - 1));
    }
    {
        // A row moved to the top while filtered takes the hidden rows below it along.
        TFixture fx(kTexts);
        TRQGridFrame &f = *fx.Frame;
        f.ShowFind(true, false);
        fx.Bar()->SetCriterion(1, QStringLiteral("a"));
        // Row 3 is r5, the last of the three shown; r3 and r4 are hidden between r2 and r5.
        f.MoveRow(3, 1);
        QCOMPARE(fx.Names(), (QStringList{"r5", "r1", "r2"}));
        f.SetFilter(false);
        // The hidden r3 and r4 come back right behind r2, the shown row that stood above them,
        // while r5 stays at the top.
        QCOMPARE(fx.Names(), (QStringList{"r5", "r1", "r2", "r3", "r4"}));
    }
    {
        // A row inserted above the only row shown stays right above it.
        TFixture fx(kTexts);
        TRQGridFrame &f = *fx.Frame;
        f.ShowFind(true, false);
        fx.Bar()->SetCriterion(1, QStringLiteral("zz"));
        QCOMPARE(fx.Names(), (QStringList{"r4"}));
        // Lives on the stack and is declared after the fixture, so it is destroyed before the
        // frame. The frame must let go of it first, which the Clear() at the end of the block
        // does.
        TRQObject inserted(QString(), QStringLiteral("n"));
        int row = 1;
        // InsertRow() takes the row by reference, so the cell is written with the variable and not
        // with a literal 1.
        f.InsertRow(&inserted, row);
        f.SetCells(0, row, QStringLiteral("n"));
        f.SetFilter(false);
        // r1 to r3 were hidden above r4. The new row lands between them and r4, not at the very
        // top.
        QCOMPARE(fx.Names(), (QStringList{"r1", "r2", "r3", "n", "r4", "r5"}));
        f.Clear();
    }
}

// Criteria of several columns must all hold: "a" keeps r1, r2 and r5, and "c1" narrows this to r1.
// Switching a column to find takes its criterion out of the filter but leaves the other column's
// in force.
void GridFindTest::findModeColumnStopsFiltering()
{
    TFixture fx(kTexts);
    fx.Frame->ShowFind(true, false);
    fx.Bar()->SetCriterion(1, QStringLiteral("a"));
    fx.Bar()->SetCriterion(2, QStringLiteral("c1"));
    QCOMPARE(fx.Names(), (QStringList{"r1"}));
    // Column 2 only finds from now on: the rows it alone failed come back.
    fx.Bar()->SetCurrentColumn(2);
    // The menu item works on the bar's current column, so that has to be set before each trigger.
    fx.Bar()->MenuItem(QStringLiteral("pmiFind"))->trigger();
    QCOMPARE(fx.Names(), (QStringList{"r1", "r2", "r5"}));
    // Every column finding: the filter is cleared.
    fx.Bar()->SetCurrentColumn(1);
    fx.Bar()->MenuItem(QStringLiteral("pmiFind"))->trigger();
    QCOMPARE(fx.Frame->HiddenCount(), 0);
}

void GridFindTest::findNextWrapsOnlyFromTheCurrentRow_data()
{
    QTest::addColumn<int>("startRow");
    QTest::addColumn<bool>("backward");
    // 1 tries the current row first, 0 starts with the row next to it in the search direction.
    QTest::addColumn<int>("fromCurrent");
    QTest::addColumn<int>("foundRow"); // -1: nothing, a beep
    // Column 1 in find mode for "b": rows 1, 2 and 5 match.
    QTest::newRow("next from the row after") << 1 << false << 0 << 2;
    // Row 1 matches itself, so the current row does not move although the search succeeds.
    QTest::newRow("next from the current row") << 1 << false << 1 << 1;
    // Starting behind the last row there is nothing left to look at: no match, and the current row
    // stays at 5.
    QTest::newRow("last row, no wrap") << 5 << false << 0 << -1;
    // Row 4 ("zz") fails and row 5 ("b a") is next below it.
    QTest::newRow("last row below, wraps") << 4 << false << 1 << 5;
    QTest::newRow("wraps once to the top") << 3 << false << 1 << 5;
    // Going up from row 5, rows 4 and 3 fail and row 2 ("AB-c") matches.
    QTest::newRow("previous") << 5 << true << 0 << 2;
    QTest::newRow("first row, previous, no wrap") << 1 << true << 0 << -1;
    QTest::newRow("previous wraps") << 4 << true << 1 << 2;
}

void GridFindTest::findNextWrapsOnlyFromTheCurrentRow()
{
    QFETCH(int, startRow);
    QFETCH(bool, backward);
    QFETCH(int, fromCurrent);
    QFETCH(int, foundRow);
    TFixture fx(kTexts);
    TRQGridFrame &f = *fx.Frame;
    f.ShowFind(true, false);
    fx.Bar()->SetBits(1, fbFind);
    // The test calls the search itself, so no pending pause may be left to start one.
    fx.Bar()->KeyStrokeTimer()->stop();
    {
        // The text is put straight into the bar's table with its signals blocked. Otherwise
        // entering a criterion in find mode would itself search and move the current row.
        QSignalBlocker block(fx.Bar()->Table());
        fx.Bar()->Table()->item(0, 1)->setText(QStringLiteral("b"));
    }
    f.SelectRow(startRow);
    // BeepCount() keeps counting through the whole run, so only the difference tells whether this
    // search beeped.
    const int beeps = BeepCount();
    QCOMPARE(f.FindNext(backward, fromCurrent), foundRow > 0);
    QCOMPARE(f.Row(), foundRow > 0 ? foundRow : startRow);
    QCOMPARE(BeepCount(), beeps + (foundRow > 0 ? 0 : 1));
    QCOMPARE(f.HiddenCount(), 0); // finding hides nothing
}

// With the one field a match is a cell, not a row, so the current column matters as well. Cells
// are visited left to right and then row by row, or the reverse when going backward.
void GridFindTest::oneFieldFindGoesCellByCell()
{
    TFixture fx(kTexts);
    TRQGridFrame &f = *fx.Frame;
    f.ShowFind(true, true);
    fx.Bar()->SetBits(0, fbFind);
    fx.Bar()->SetCriterion(0, QStringLiteral("c")); // finds at once from the current cell on
    // In row 1 neither "r1" nor "Xab" has a "c"; the first match is "c1" in column 2.
    QCOMPARE(f.Row(), 1);
    QCOMPARE(f.Col(), 2);
    QVERIFY(f.FindNext(false, 0));
    QCOMPARE(f.Row(), 2); // "AB-c" in column 1
    QCOMPARE(f.Col(), 1);
    QVERIFY(f.FindNext(true, 0));
    // Backward from column 1 of row 2: "r2" fails, then the row above is entered from its right
    // end, where "c1" matches.
    QCOMPARE(f.Row(), 1);
    QCOMPARE(f.Col(), 2);
}

// A hidden row still counts as part of the list: its changes are seen, and its object can be
// deleted so that closing the bar does not bring it back.
void GridFindTest::hiddenRowObjectDeletedForGood()
{
    TFixture fx(kTexts);
    TRQGridFrame &f = *fx.Frame;
    f.ShowFind(true, false);
    fx.Bar()->SetCriterion(1, QStringLiteral("zz"));
    QCOMPARE(f.HiddenCount(), 4);
    QVERIFY(!f.HiddenRowsChanged());
    // Objects[1] belongs to r2, which the criterion "zz" has hidden.
    fx.Objects[1]->SetChanged();
    QVERIFY(f.HiddenRowsChanged());
    // 2 says the object was found among the hidden rows. The fixture goes on owning it; the frame
    // just forgets it.
    QCOMPARE(f.DelObject(fx.Objects[1].get()), 2);
    f.SetFilter(false);
    QCOMPARE(fx.Names(), (QStringList{"r1", "r3", "r4", "r5"}));
}

// The event decides row by row through its accept parameter. Setting or clearing the handler
// filters anew at once, with the bar closed throughout.
void GridFindTest::filterEventWithoutTheBar()
{
    TFixture fx(kTexts);
    TRQGridFrame &f = *fx.Frame;
    f.SetOnFilterRQObject(
        [](TRQGridFrame *, TRQObject *obj, bool &accept) { accept = obj->DBName() != QLatin1String("o2"); });
    QVERIFY(!f.Filter());
    QCOMPARE(fx.Names(), (QStringList{"r1", "r3", "r4", "r5"}));
    f.SetOnFilterRQObject(nullptr);
    QCOMPARE(fx.Names(), (QStringList{"r1", "r2", "r3", "r4", "r5"}));
}

void GridFindTest::escapeInTheGridClosesTheBar()
{
    TFixture fx(kTexts);
    TRQGridFrame &f = *fx.Frame;
    f.ShowFind(true, false);
    fx.Bar()->SetCriterion(1, QStringLiteral("zz"));
    // The key goes to the grid, not to the bar, so the grid has to pass it on to the closing.
    QTest::keyClick(f.Grid(), Qt::Key_Escape);
    QVERIFY(!f.Filter());
    QCOMPARE(f.HiddenCount(), 0);
    // With find switched off typing does not open the bar.
    f.SetEnableFind(false);
    QTest::keyClick(f.Grid(), Qt::Key_Q);
    QVERIFY(!f.Filter());
    f.SetEnableFind(true);
    // Find as a whole is on again here, so the last key tests the fast find switch by itself.
    f.SetFastFind(false);
    QTest::keyClick(f.Grid(), Qt::Key_Q);
    QVERIFY(!f.Filter());
}

// Writes the flag, then reads it back both through its own function and straight from the registry
// key where it is kept.
void GridFindTest::newSearchFlagRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Points the user settings at a file in the temporary folder, so the run does not touch the
    // real ones. The file does not exist yet, so the first read gives the default, false.
    qputenv(UserHiveEnvVar, dir.filePath(QStringLiteral("user.json")).toUtf8());
    QCOMPARE(ReadGridNewSearch(), false);
    WriteGridNewSearch(true);
    QCOMPARE(ReadGridNewSearch(), true);
    TRegistry reg;
    QVERIFY(reg.OpenKeyReadOnly(QStringLiteral("Software\\Quor\\GridFlags")));
    QCOMPARE(reg.ReadBool(QStringLiteral("NewSearch")), true);
    WriteGridNewSearch(false);
    QCOMPARE(ReadGridNewSearch(), false);
    // The folder goes when the test ends, so later tests must not be directed to it.
    qunsetenv(UserHiveEnvVar);
}

// In a check box column "x" is checked and an empty text is not, so r1 and r3 are checked.
void GridFindTest::checkBoxColumnCyclesItsCriterion()
{
    TFixture fx({QStringLiteral("x"), QString(), QStringLiteral("x"), QString(), QString()});
    TRQGridFrame &f = *fx.Frame;
    f.AddCheckBox(1);
    f.ShowFind(true, false);
    QVERIFY(fx.Bar()->IsCheckColumn(1));
    // none -> checked -> unchecked -> none
    fx.Bar()->CycleCheckCriterion(1);
    QCOMPARE(fx.Names(), (QStringList{"r1", "r3"}));
    fx.Bar()->CycleCheckCriterion(1);
    // The unchecked ones: r2, r4 and r5.
    QCOMPARE(fx.Names().size(), 3);
    QVERIFY(!fx.Names().contains(QStringLiteral("r1")) && !fx.Names().contains(QStringLiteral("r3")));
    fx.Bar()->CycleCheckCriterion(1);
    QCOMPARE(f.HiddenCount(), 0);
    QCOMPARE(fx.Bar()->Criterion(1), QString());
    // The third step has to clear the inverted flag along with the text, or the column would not
    // be back at its starting state.
    QCOMPARE(fx.Bar()->Bits(1) & fbInverted, 0);
}

// Disabling the frame must end in the same state as closing the bar by hand: no filter and no
// hidden rows.
void GridFindTest::disablingTheFrameClosesTheBar()
{
    TFixture fx(kTexts);
    fx.Frame->ShowFind(true, false);
    fx.Bar()->SetCriterion(1, QStringLiteral("zz"));
    QCOMPARE(fx.Frame->HiddenCount(), 4);
    fx.Frame->setEnabled(false);
    QVERIFY(!fx.Frame->Filter());
    QCOMPARE(fx.Frame->HiddenCount(), 0);
}

// Makes the main function with the application object that widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(GridFindTest)
#include "gridfind_qtest.moc"
