// The row-move buttons beside a grid frame: their states, the Ctrl keys, block moves, the mirrored Add
// and Delete buttons, and the grid's own handlers given back on detaching.
#include "accessiblegrid.h"
#include "gridframe.h"
#include "gridrowmoveframe.h"
#include "rqobject.h"

#include <QItemSelectionModel>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <vector>

namespace {

// Objects o1 to o6 stand in rows 1 to 6 and the blank ending row is row 7. Moves collects what the
// mover reports, while Order shows what really happened to the rows, so a test can check one
// against the other.
struct TRowMoveFixture
{
    QWidget Form;
    TRQGridFrame *Grid = new TRQGridFrame(&Form);
    TGridRowMoveFrame *Mover = new TGridRowMoveFrame();
    std::vector<std::unique_ptr<TRQObject>> Objects;
    QList<QPair<int, int>> Moves;

    TRowMoveFixture()
    {
        // Keeps a blank row after the last object. With the header the grid has 8 rows, so
        // RowCount() - 1 is the blank one.
        Grid->SetEmptyEnding(true);
        Grid->SetColCount(2);
        for (int i = 1; i <= 6; ++i) {
            Objects.push_back(std::make_unique<TRQObject>(QString(), QStringLiteral("o%1").arg(i)));
            const int row = Grid->AddRow(Objects.back().get());
            Grid->SetCells(0, row, QStringLiteral("t%1").arg(i));
        }
        // Handlers that leave the proposed action as it is. They are set before SetGrid, so the
        // mover finds them in place when it attaches.
        Grid->SetOnAdd([](TRQGridFrame *, int, bool, TAddAction &) {});
        Grid->SetOnDel([](TRQGridFrame *, int, bool, TDelAction &) {});
        Mover->OnMove = [this](QObject *, int From, int To) { Moves.append({From, To}); };
        Mover->SetGrid(Grid);
        Form.resize(400, 300);
        Form.show();
    }
    // Row numbers of o1 .. o6, in row order.
    QString Order() const
    {
        // The position in the string is the row and the digit is the object: 132456 means that o3
        // now stands in row 2. The blank row adds nothing to it.
        QStringList names;
        for (int r = 1; r < Grid->RowCount(); ++r)
            names << TRQObject::SafeDBName(Grid->RQObjects(r)).mid(1);
        return names.join(QString());
    }
    void CtrlKey(int Key, Qt::KeyboardModifiers Extra = Qt::NoModifier)
    {
        // The key goes to the inner grid and not to the mover, which has to learn of it through
        // the grid frame's key handler.
        QTest::keyClick(Grid->Grid(), Qt::Key(Key), Qt::ControlModifier | Extra);
    }
};

} // namespace

class GridRowMoveTest : public QObject
{
    Q_OBJECT
private slots:
    // The blank row has to stay last. That is why row 6 cannot go down although a row follows it,
    // and why row 7 cannot move at all.
    void buttonsFollowTheCurrentRow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("down");
        QTest::newRow("first data row") << 1 << false << true;
        QTest::newRow("middle") << 3 << true << true;
        QTest::newRow("above the blank row") << 6 << true << false;
        QTest::newRow("the blank row") << 7 << false << false;
    }
    void buttonsFollowTheCurrentRow()
    {
        QFETCH(int, row);
        QFETCH(bool, up);
        QFETCH(bool, down);
        TRowMoveFixture f;
        // Selecting the row has to be enough to update the buttons, so UpdateMoveButtons is not
        // called here.
        f.Grid->SelectRow(row);
        QCOMPARE(f.Mover->btnUp->isEnabled(), up);
        QCOMPARE(f.Mover->btnDown->isEnabled(), down);
        // No moving allowed, or disabled: both off.
        f.Mover->SetAllowMove(false);
        QVERIFY(!f.Mover->btnUp->isEnabled());
        QVERIFY(!f.Mover->btnDown->isEnabled());
        // Moving is allowed again first, so that the disabled frame alone is what turns the
        // buttons off next.
        f.Mover->SetAllowMove(true);
        f.Mover->setEnabled(false);
        QVERIFY(!f.Mover->btnUp->isEnabled());
        QVERIFY(!f.Mover->btnDel->isEnabled());
    }

    void ctrlKeysMoveOnlyWithAnEnabledButton()
    {
        TRowMoveFixture f;
        f.Grid->SelectRow(3);
        // Ctrl+Shift+Up is the grid's (it may move the cursor), never a move.
        f.CtrlKey(Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(f.Order(), QStringLiteral("123456"));
        QVERIFY(f.Moves.isEmpty());
        f.Grid->SelectRow(3);
        f.CtrlKey(Qt::Key_Up);
        QCOMPARE(f.Order(), QStringLiteral("132456"));
        // The cursor goes with the moved object, so pressing the key again would carry the same
        // row further.
        QCOMPARE(f.Grid->Row(), 2);
        // A step is reported as the move of the neighbour it passes: o3 went up from row 3 to row
        // 2, which is the same as row 2 going to row 3.
        QCOMPARE(f.Moves, (QList<QPair<int, int>>{{2, 3}}));
        // At the top the Up button is disabled, and the key has to respect that: neither the order
        // nor the cursor changes.
        f.Grid->SelectRow(1);
        f.CtrlKey(Qt::Key_Up);
        QCOMPARE(f.Order(), QStringLiteral("132456"));
        QCOMPARE(f.Grid->Row(), 1);
        f.Grid->SelectRow(6);
        f.CtrlKey(Qt::Key_Down);
        QCOMPARE(f.Order(), QStringLiteral("132456"));
        // Still only the one real move. The refused keys at both ends added nothing.
        QCOMPARE(f.Moves.size(), 1);
    }

    void aSelectedBlockMovesOneStep()
    {
        TRowMoveFixture f;
        f.Grid->SetRangeSelect(true);
        f.Grid->GoToCell(0, 3);
        QAbstractItemModel *m = f.Grid->Grid()->model();
        // Model rows 2 to 4 are frame rows 3 to 5. The range is set through the selection model,
        // so no mouse is needed.
        f.Grid->Grid()->selectionModel()->select(QItemSelection(m->index(2, 0), m->index(4, 1)),
                                                 QItemSelectionModel::ClearAndSelect);
        QCOMPARE(f.Grid->Selection().Top, 3);
        QCOMPARE(f.Grid->Selection().Bottom, 5);
        f.Mover->UpdateMoveButtons();
        QCOMPARE(f.Mover->btnDown->toolTip(),
                 QStringLiteral("Move selected rows down one step\n[Ctrl]+[Down]"));
        f.Mover->btnDown->click();
        QCOMPARE(f.Order(), QStringLiteral("126345"));
        // Three rows go down by one step, but one move is reported: row 6 goes to row 3, above the
        // block, which turns 123456 into 126345.
        QCOMPARE(f.Moves, (QList<QPair<int, int>>{{6, 3}}));
    }

    // A block reaching the blank row moves nowhere: no move is reported and the grid keeps its order.
    void aRefusedMoveReportsNothing()
    {
        TRowMoveFixture f;
        f.Grid->SetRangeSelect(true);
        int reordered = 0;
        f.Grid->OnReorder = [&](TRQGridFrame *) { ++reordered; };
        const int blank = f.Grid->RowCount() - 1;
        f.Grid->GoToCell(0, blank - 1);
        QAbstractItemModel *m = f.Grid->Grid()->model();
        // Selects frame rows 6 and 7, that is o6 and the blank row.
        f.Grid->Grid()->selectionModel()->select(
            QItemSelection(m->index(blank - 2, 0), m->index(blank - 1, 1)), QItemSelectionModel::ClearAndSelect);
        QCOMPARE(f.Grid->Selection().Bottom, blank);
        f.Mover->UpdateMoveButtons();
        // The button is offered because the current row, 6, could go up by itself. It is the click
        // that has to refuse the block as a whole.
        QVERIFY(f.Mover->btnUp->isEnabled());
        f.Mover->btnUp->click();
        QCOMPARE(f.Order(), QStringLiteral("123456"));
        QVERIFY(f.Moves.isEmpty());
        QCOMPARE(reordered, 0);
    }

    // A button the form hid stays hidden when the frame is attached to a grid again, even one offering it.
    void aButtonTheFormHidStaysHidden()
    {
        TRowMoveFixture f;
        // Hidden by the form itself. The mover has to tell this from hiding a button on its own
        // account, which it undoes when it gets another grid.
        f.Mover->btnAdd->hide();
        TRQGridFrame other(&f.Form);
        other.SetOnAdd([](TRQGridFrame *, int, bool, TAddAction &) {});
        other.SetOnDel([](TRQGridFrame *, int, bool, TDelAction &) {});
        f.Mover->SetGrid(&other);
        QVERIFY(f.Mover->btnAdd->isHidden());
        QVERIFY(!f.Mover->btnDel->isHidden());
        // Hidden by the frame (a grid without Delete), the button comes back with a grid that has it.
        TRQGridFrame noDel(&f.Form);
        // Taking the gbDel bit out leaves the other buttons as they were. The handler is still set
        // below, so the missing button is the only reason for hiding Delete.
        noDel.SetButtons(gbAllButtons & ~gbDel);
        noDel.SetOnDel([](TRQGridFrame *, int, bool, TDelAction &) {});
        f.Mover->SetGrid(&noDel);
        QVERIFY(f.Mover->btnDel->isHidden());
        f.Mover->SetGrid(f.Grid);
        QVERIFY(!f.Mover->btnDel->isHidden());
        QVERIFY(f.Mover->btnAdd->isHidden());
        // Detached while the grid frames still exist, as the two local ones are destroyed at the
        // end of this test.
        f.Mover->SetGrid(nullptr);
    }

    void addAndDeleteMirrorTheGridFrame()
    {
        TRowMoveFixture f;
        QVERIFY(f.Mover->btnAdd->isVisibleTo(&f.Form));
        QVERIFY(f.Mover->btnDel->isVisibleTo(&f.Form));
        QCOMPARE(f.Mover->btnAdd->toolTip(), QStringLiteral("Add a new row\n[Ins]"));
        QCOMPARE(f.Mover->btnDel->toolTip(), QStringLiteral("Delete row\n[Del]"));
        QCOMPARE(f.Mover->btnUp->toolTip(), QStringLiteral("Move row up one step\n[Ctrl]+[Up]"));
        // Their states are the grid's answers when asked without acting.
        int deletes = 0;
        // When asked, this handler turns daNone into daMark, so it would allow a deletion on any
        // row it is asked about.
        f.Grid->SetOnDel([&](TRQGridFrame *, int, bool Query, TDelAction &Action) {
            if (!Query)
                ++deletes;
            else if (Action == daNone)
                Action = daMark;
        });
        f.Grid->SelectRow(2);
        QVERIFY(f.Mover->btnDel->isEnabled());
        // The mover's button has to run the grid's own delete command, and only once.
        f.Mover->btnDel->click();
        QCOMPARE(deletes, 1);
        f.Grid->SelectRow(7);
        // Row 7 is the blank row. Its button is off even though the handler above would have
        // allowed the deletion.
        QVERIFY(!f.Mover->btnDel->isEnabled());
        // A grid frame without the Delete button: none here either.
        TRowMoveFixture g;
        g.Grid->SetButtons(gbAllButtons & ~gbDel);
        // The grid's buttons were changed after the mover was attached. Detaching and attaching
        // again makes it take them over.
        g.Mover->SetGrid(nullptr);
        g.Mover->SetGrid(g.Grid);
        QVERIFY(!g.Mover->btnDel->isVisibleTo(&g.Form));
        QVERIFY(g.Mover->btnAdd->isVisibleTo(&g.Form));
    }

    void detachingGivesTheHandlersBack()
    {
        TRowMoveFixture f;
        // Detached first, so that the handlers set below are the grid's own and not set over the
        // mover's. The mover then has to call them when it is attached again.
        f.Mover->SetGrid(nullptr);
        int keys = 0, selections = 0;
        f.Grid->OnGridKeyDown = [&](TRQGridFrame *, int &Key, Qt::KeyboardModifiers) {
            // Counts the Up key only, so a separate press of the Ctrl key does not add to it.
            if (Key == Qt::Key_Up)
                ++keys;
        };
        f.Grid->OnSelChanged = [&](TRQGridFrame *) { ++selections; };
        f.Mover->SetGrid(f.Grid);
        // The previous handlers run first.
        f.Grid->SelectRow(3);
        QCOMPARE(selections, 1);
        f.CtrlKey(Qt::Key_Up);
        QCOMPARE(keys, 1);
        QCOMPARE(f.Order(), QStringLiteral("132456"));
        f.Mover->SetGrid(nullptr);
        QVERIFY(!f.Mover->btnAdd->isVisibleTo(&f.Form));
        f.Grid->SelectRow(4);
        // Two and not three: the move by Ctrl+Up took the cursor to row 2 without a report, and so
        // did detaching.
        QCOMPARE(selections, 2);
        f.CtrlKey(Qt::Key_Up);
        // The form's handler still gets the key after detaching, but the rows stay where they are,
        // as the mover no longer listens.
        QCOMPARE(keys, 2);
        QCOMPARE(f.Order(), QStringLiteral("132456"));
        QCOMPARE(f.Moves.size(), 1);
    }
};

QTEST_MAIN(GridRowMoveTest)
#include "gridrowmove_qtest.moc"
