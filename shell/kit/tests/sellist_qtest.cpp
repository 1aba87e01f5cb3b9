/*
 * Exercises a frame that moves objects between an Available and a Selected list box by button or
 * by drag and drop, with optional manual order, editable values and handlers that may refuse a
 * move. A typical test fills object lists through Make(), passes them to Load(), which creates the
 * rows, then highlights rows, acts, and compares the boxes with the frame's own AvailableObjects()
 * and SelectedObjects(). For drags, Press() sends the mouse events that start one, the frame's
 * ExecDrag hook runs in place of the platform's drag loop, and from inside that hook DragOver()
 * sends the enter, move and drop events. OnChange is counted in many tests, since one action must
 * report once and an action without effect not at all.
 */
#include "shell/kit/sellistframe.h"

#include "base/gui/controlhelpers.h"
#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "shell/core/colour.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/spinedit.h"

#include <QDrag>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <vector>

class SelListTest : public QObject
{
    Q_OBJECT

    std::vector<std::unique_ptr<TRQObject>> objects;
    TRQObjectList available, selected;

    // Creates an object, keeps it in the fixture and adds it to the list. The same pointer may
    // then be added to a second list, as the Load test does.
    TRQObject *Make(const QString &name, TRQObjectList &list)
    {
        objects.push_back(std::make_unique<TRQObject>(QString(), name, nullptr, name));
        list.Add(objects.back().get());
        return objects.back().get();
    }
    // Replaces the highlight of the box. The rows must exist, so this comes after the frame has
    // been loaded.
    static void Highlight(QListWidget *box, const QList<int> &rows)
    {
        box->clearSelection();
        for (int r : rows) {
            box->item(r)->setSelected(true);
        }
    }
    static QStringList Texts(const QListWidget *box)
    {
        QStringList t;
        for (int i = 0; i < box->count(); ++i) {
            t << box->item(i)->text();
        }
        return t;
    }

private slots:
    void initTestCase() { InstallPaletteColorResolver(); } // the grid colour tables read the palette
    void init()
    {
        // Lists start unsorted and keep the order in which Make() fills them, so a sorted box is
        // the frame's work.
        available.SetSorted(false);
        selected.SetSorted(false);
    }
    void cleanup()
    {
        // The lists hold pointers to the fixture's objects, so they are emptied before the objects
        // are freed.
        available.Clear();
        selected.Clear();
        objects.clear();
    }

    void LoadRemovesSelectedFromAvailable()
    {
        TSelListFrame frame;
        Make("b", available);
        TRQObject *a = Make("a", available);
        // The same object is now in both lists; Load() has to show it under Selected alone.
        selected.Add(a);
        frame.Load(&available, &selected);
        QCOMPARE(Texts(frame.lbAvailable), QStringList({"b"}));
        QCOMPARE(Texts(frame.lbSelected), QStringList({"a"}));
        QCOMPARE(frame.AvailableObjects().Count(), 1);
        // A null list counts as an empty one.
        frame.Load(nullptr, nullptr);
        QCOMPARE(frame.lbAvailable->count(), 0);
    }

    void OrderedSelectAtInsertPosition()
    {
        TSelListFrame frame;
        frame.SetOrdered(true);
        for (const char *n : {"s1", "s2"}) {
            Make(n, selected);
        }
        // Added out of order on purpose: Available is expected sorted even when Selected is
        // ordered by hand.
        for (const char *n : {"c", "a", "b", "d"}) {
            Make(n, available);
        }
        frame.Load(&available, &selected);
        QCOMPARE(Texts(frame.lbAvailable), QStringList({"a", "b", "c", "d"}));
        int changes = 0;
        frame.OnChange = [&](QObject *) { ++changes; };
        Highlight(frame.lbAvailable, {0, 1, 2});
        // Position 1 lies between s1 and s2. The three highlighted objects go in there as a block
        // and keep their order.
        frame.SetInsertPosition(1);
        frame.SelectClick();
        QCOMPARE(Texts(frame.lbSelected), QStringList({"s1", "a", "b", "c", "s2"}));
        QCOMPARE(frame.SelectedObjects().Texts(), QStringList({"s1", "a", "b", "c", "s2"}));
        // Three objects moved, but one click is one change.
        QCOMPARE(changes, 1);
        QVERIFY(frame.SelectedObjects().GetRQObject(1)->IsNew());
        // The moved rows are highlighted in their new box, so Up and Down can act on them at once.
        QCOMPARE(frame.lbSelected->selectedItems().size(), 3);

        // Up moves the block one row; the first row reached disables Up.
        frame.UpdateButtons();
        QVERIFY(frame.btnUp->isEnabled());
        frame.UpClick();
        // The block goes from rows 1 to 3 to rows 0 to 2, and s1, which stood above it, drops
        // below it.
        QCOMPARE(Texts(frame.lbSelected), QStringList({"a", "b", "c", "s1", "s2"}));
        QVERIFY(!frame.btnUp->isEnabled());
        QVERIFY(frame.btnDown->isEnabled());
        frame.DownClick();
        QCOMPARE(frame.SelectedObjects().Texts(), QStringList({"s1", "a", "b", "c", "s2"}));
        // One for the selection, one for Up and one for Down.
        QCOMPARE(changes, 3);
    }

    void UnorderedSelectIsSorted()
    {
        TSelListFrame frame;
        Make("m", selected);
        Make("z", available);
        Make("a", available);
        frame.Load(&available, &selected);
        Highlight(frame.lbAvailable, {0, 1});
        frame.SetInsertPosition(0); // ignored without ordering
        frame.SelectClick();
        // Without ordering the result is sorted. Had the insert position counted, a and z would
        // stand together before m.
        QCOMPARE(Texts(frame.lbSelected), QStringList({"a", "m", "z"}));
        // The frame is not shown, so isVisible() is false for any child here; isVisibleTo() is
        // what tells that Up stays hidden without ordering.
        QVERIFY(!frame.btnUp->isVisible() && !frame.btnUp->isVisibleTo(&frame));
    }

    void UnselectHiddenAndRefused_data()
    {
        QTest::addColumn<int>("mode"); // 0 plain, 1 list handler refuses, 2 item handler refuses
        QTest::newRow("hidden object") << 0;
        QTest::newRow("list refused") << 1;
        QTest::newRow("item refused") << 2;
    }
    void UnselectHiddenAndRefused()
    {
        QFETCH(int, mode);
        TSelListFrame frame;
        TRQObject *hidden = Make("hidden", selected);
        TRQObject *shown = Make("shown", selected);
        // Hiding takes effect on the Available side: the object has its row in Selected, but gets
        // none after it is unselected.
        frame.OnHideObject = [&](QObject *, TRQObject *obj, bool &hide) { hide = obj == hidden; };
        if (mode == 1) {
            frame.OnUnselectList = [](QObject *, const QList<TRQObject *> &, bool &allow, int) {
                allow = false;
            };
        } else if (mode == 2) {
            frame.OnCanUnselect = [](QObject *, TRQObject *, bool &allow, int kind) {
                // A failing QCOMPARE returns from the lambda only; the failure still counts for
                // the running test.
                QCOMPARE(kind, 0);
                allow = false;
            };
        }
        frame.Load(&available, &selected);
        int changes = 0;
        frame.OnChange = [&](QObject *) { ++changes; };
        Highlight(frame.lbSelected, {0, 1});
        frame.UnselectClick();
        if (mode == 0) {
            QCOMPARE(frame.lbSelected->count(), 0);
            QCOMPARE(Texts(frame.lbAvailable), QStringList({"shown"})); // the hidden one is not shown
            // Without a row, the hidden object must still be in the frame's list, or it would be
            // lost.
            QVERIFY(frame.AvailableObjects().Contains(hidden));
            // Both were saved and selected when loaded, so taking them out marks them as deleted.
            QVERIFY(hidden->IsDeleted() && shown->IsDeleted());
            QCOMPARE(changes, 1);
        } else {
            QCOMPARE(Texts(frame.lbSelected), QStringList({"hidden", "shown"}));
            QCOMPARE(frame.lbAvailable->count(), 0);
            QCOMPARE(frame.SelectedObjects().Count(), 2);
            QVERIFY(hidden->IsSaved() && shown->IsSaved());
            QCOMPARE(changes, 0);
            // A refusal by the list handler leaves the button enabled, while a refusal by the item
            // handler for all highlighted rows disables it.
            QCOMPARE(frame.btnUnselect->isEnabled(), mode == 1);
        }
    }

    void EqualTextsStayDistinct()
    {
        TSelListFrame frame;
        TRQObject *one = Make("twin", available);
        TRQObject *two = Make("twin", available);
        frame.Load(&available, nullptr);
        QCOMPARE(frame.lbAvailable->count(), 2);
        TRQObject *second = nullptr;
        Highlight(frame.lbAvailable, {1});
        // Each row carries the address of its object in Qt::UserRole. Reading it from there avoids
        // assuming which of the twins is shown second.
        second =
            reinterpret_cast<TRQObject *>(frame.lbAvailable->item(1)->data(Qt::UserRole).value<quintptr>());
        frame.SelectClick();
        QCOMPARE(frame.SelectedObjects().Count(), 1);
        QCOMPARE(frame.SelectedObjects().GetRQObject(0), second);
        // The twin that was not picked has to be the one left behind.
        QVERIFY(frame.AvailableObjects().Contains(second == one ? two : one));
        Highlight(frame.lbSelected, {0});
        frame.UnselectClick();
        QCOMPARE(frame.AvailableObjects().Count(), 2);
        QCOMPARE(frame.lbAvailable->count(), 2);
    }

    void DragInsideSelected()
    {
        TSelListFrame frame;
        for (const char *n : {"a", "b", "c", "d"}) {
            Make(n, selected);
        }
        frame.resize(300, 200);
        frame.show();
        frame.Load(nullptr, &selected);
        Highlight(frame.lbSelected, {0});
        const QPoint overLast = frame.lbSelected->visualItemRect(frame.lbSelected->item(3)).center();
        QVERIFY(!frame.AcceptsDrag(frame.lbSelected, frame.lbSelected, overLast)); // unordered: refused
        // -1 means there is no insert position, which is the state after a refused drag.
        QCOMPARE(frame.InsertPosition(), -1);

        frame.SetOrdered(true);
        int changes = 0;
        frame.OnChange = [&](QObject *) { ++changes; };
        Highlight(frame.lbSelected, {0, 1});
        // The block covers rows 0 and 1, so dropping it on row 1 would change nothing and is
        // refused.
        QVERIFY(!frame.AcceptsDrag(frame.lbSelected, frame.lbSelected,
                                   frame.lbSelected->visualItemRect(frame.lbSelected->item(1)).center()));
        QVERIFY(frame.AcceptsDrag(frame.lbSelected, frame.lbSelected, overLast));
        // The position is counted while the dragged rows are still in place. Taking a and b out
        // first turns position 3 into 1, which puts them between c and d.
        QCOMPARE(frame.InsertPosition(), 3);
        frame.DropOn(frame.lbSelected, frame.lbSelected);
        QCOMPARE(Texts(frame.lbSelected), QStringList({"c", "a", "b", "d"}));
        QCOMPARE(frame.SelectedObjects().Texts(), QStringList({"c", "a", "b", "d"}));
        QCOMPARE(changes, 1);
        // A finished drop clears the position, so a later selection does not reuse it.
        QCOMPARE(frame.InsertPosition(), -1);

        // The same through a real drop event on the viewport.
        Highlight(frame.lbSelected, {3});
        // Had this drop been taken, d would stand first; the unchanged order below shows the
        // refusal.
        QMimeData mime;
        const QPointF top = frame.lbSelected->visualItemRect(frame.lbSelected->item(0)).center();
        QDropEvent drop(top, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The source of a drop is the dragging widget; without a running drag it is null and refused.
        QCoreApplication::sendEvent(frame.lbSelected->viewport(), &drop);
        QCOMPARE(Texts(frame.lbSelected), QStringList({"c", "a", "b", "d"}));

        // Onto Available: only what may be unselected.
        frame.OnCanUnselect = [](QObject *, TRQObject *, bool &allow, int) { allow = false; };
        QVERIFY(!frame.AcceptsDrag(frame.lbAvailable, frame.lbSelected, QPoint(1, 1)));
    }

    // The whole gesture: press, move past the threshold (the list starts its drag), then the drop events.
    // The platform's drag loop does not run offscreen, so the drop events are sent from inside the drag
    // to the lists' viewports, where a real drag delivers them.
    static void Press(QListWidget *box, int row, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget *vp = box->viewport();
        const QPointF pos = box->visualItemRect(box->item(row)).center();
        QMouseEvent press(QEvent::MouseButtonPress, pos, vp->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                          mods);
        QCoreApplication::sendEvent(vp, &press);
        // Each step goes one pixel more than the start distance further down. With a distance of
        // 10 the moves reach 11, 22 and 33 pixels, so even the first is past the threshold.
        for (int step = 1; step <= 3; ++step) {
            const QPointF to = pos + QPointF(0, step * (QApplication::startDragDistance() + 1));
            QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, mods);
            QCoreApplication::sendEvent(vp, &move);
        }
        // Ends the press, so the list is not left with a button held down for the next gesture.
        QMouseEvent release(QEvent::MouseButtonRelease, pos, vp->mapToGlobal(pos), Qt::LeftButton,
                            Qt::NoButton, mods);
        QCoreApplication::sendEvent(vp, &release);
    }
    // Enter and move as a drag does; true when the move may drop there (or, with drop, the drop was taken).
    static bool DragOver(QListWidget *box, QDrag *drag, const QPoint &pos, bool drop)
    {
        QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, drag->mimeData(), Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(box->viewport(), &enter);
        // In a real drag a widget that refuses the enter event gets no move events, so the helper
        // stops here too.
        if (!enter.isAccepted()) {
            return false;
        }
        QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, drag->mimeData(), Qt::LeftButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(box->viewport(), &move);
        // Without drop the position is just tried, and the frame keeps the insert position from
        // the move for the caller to check.
        if (!drop) {
            return move.isAccepted();
        }
        QDropEvent ev(pos, Qt::CopyAction | Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(box->viewport(), &ev);
        return ev.isAccepted();
    }

    void DragGesture()
    {
        TSelListFrame frame;
        frame.SetOrdered(true);
        for (const char *n : {"a", "b", "c"}) {
            Make(n, selected);
        }
        Make("x", available);
        frame.resize(400, 300);
        frame.show();
        frame.Load(&available, &selected);
        int changes = 0, loops = 0;
        frame.OnChange = [&](QObject *) { ++changes; };
        QListWidget *sel = frame.lbSelected;

        // From Available onto row 1 of Selected: the insert line across the bottom of row 0, then the drop.
        frame.ExecDrag = [&](QDrag *drag) {
            ++loops;
            // The checks sit in an inner lambda without a result, because a failing QVERIFY or
            // QCOMPARE executes a plain return, which the outer lambda with its drop action could
            // not compile.
            [&] {
                QCOMPARE(frame.DragSource(), frame.lbAvailable);
                const QPoint overRow1 = sel->visualItemRect(sel->item(1)).center();
                QVERIFY(DragOver(sel, drag, overRow1, false));
                // Position 1 is the gap above row 1, which is why the line is drawn at the bottom
                // of row 0.
                QCOMPARE(frame.InsertPosition(), 1);
                QCOMPARE(frame.InsertLineY(), sel->visualItemRect(sel->item(0)).bottom());
                const QImage shot = sel->viewport()->grab().toImage();
                // Looks at the painted picture as well, since a correct InsertLineY() alone would
                // not prove that the line is drawn. The middle of row 1 must have another colour,
                // so the line is not simply a filled row.
                QCOMPARE(QColor(shot.pixel(5, frame.InsertLineY())), TSelListFrame::InsertLineColour());
                QVERIFY(QColor(shot.pixel(5, sel->visualItemRect(sel->item(1)).center().y())) !=
                        TSelListFrame::InsertLineColour());
                QVERIFY(DragOver(sel, drag, overRow1, true));
            }();
            return Qt::CopyAction;
        };
        Press(frame.lbAvailable, 0);
        // The gesture must enter the drag once, although several mouse moves follow the press.
        QCOMPARE(loops, 1);
        QCOMPARE(Texts(sel), QStringList({"a", "x", "b", "c"}));
        QCOMPARE(frame.SelectedObjects().Texts(), QStringList({"a", "x", "b", "c"}));
        QCOMPARE(changes, 1);
        QCOMPARE(frame.InsertPosition(), -1); // the end of the drag
        QVERIFY(!frame.DragSource());
        QCOMPARE(frame.InsertLineY(), -1);

        // Inside Selected: "c" onto the top; the line then runs across the top of the first row.
        frame.ExecDrag = [&](QDrag *drag) {
            ++loops;
            [&] {
                QCOMPARE(frame.DragSource(), sel);
                QVERIFY(DragOver(sel, drag, sel->visualItemRect(sel->item(0)).center(), false));
                QCOMPARE(frame.InsertPosition(), 0);
                QCOMPARE(frame.InsertLineY(), sel->visualItemRect(sel->item(0)).top());
                // Onto itself, or just below itself, is refused.
                QVERIFY(!DragOver(sel, drag, sel->visualItemRect(sel->item(3)).center(), false));
                QCOMPARE(frame.InsertPosition(), -1);
                QVERIFY(DragOver(sel, drag, sel->visualItemRect(sel->item(0)).center(), true));
            }();
            return Qt::CopyAction;
        };
        // After the first drop Selected holds a, x, b, c, so c is row 3.
        Press(sel, 3);
        QCOMPARE(loops, 2);
        // Taken from position 3 and put in at 0, c pushes the other three down by one.
        QCOMPARE(Texts(sel), QStringList({"c", "a", "x", "b"}));
        QCOMPARE(changes, 2);

        // From Selected onto Available: unselected.
        frame.ExecDrag = [&](QDrag *drag) {
            ++loops;
            DragOver(frame.lbAvailable, drag, QPoint(5, 5), true);
            return Qt::CopyAction;
        };
        // In c, a, x, b the object x is row 2.
        Press(sel, 2);
        QCOMPARE(Texts(frame.lbAvailable), QStringList({"x"}));
        QCOMPARE(Texts(sel), QStringList({"c", "a", "b"}));
        QCOMPARE(changes, 3);

        // A drop that comes from outside the frame's own drags is refused.
        QMimeData mime;
        // Sent without a Press() before it, so no drag of this frame is running.
        QDropEvent foreign(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(sel->viewport(), &foreign);
        QVERIFY(!foreign.isAccepted());
    }

    void DragStart_data()
    {
        QTest::addColumn<bool>("ordered");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("starts");
        QTest::newRow("may be unselected") << false << false << int(Qt::NoModifier) << true;
        // When the object may not be unselected, a drag has no possible target unless Selected is
        // ordered; then it can still change the order, and the next row expects it to start.
        QTest::newRow("refused, unordered") << false << true << int(Qt::NoModifier) << false;
        QTest::newRow("refused, ordered") << true << true << int(Qt::NoModifier) << true;
        // With Shift held the same gesture starts no drag, although the list is ordered and
        // nothing is refused.
        QTest::newRow("with Shift") << true << false << int(Qt::ShiftModifier) << false;
    }
    void DragStart()
    {
        QFETCH(bool, ordered);
        QFETCH(bool, refuse);
        QFETCH(int, mods);
        QFETCH(bool, starts);
        TSelListFrame frame;
        frame.SetOrdered(ordered);
        Make("a", selected);
        Make("b", selected);
        if (refuse) {
            frame.OnCanUnselect = [](QObject *, TRQObject *, bool &allow, int) { allow = false; };
        }
        frame.resize(400, 300);
        frame.show();
        frame.Load(&available, &selected);
        int loops = 0;
        // Only counts the drags. No drop events are sent and IgnoreAction is returned, so the
        // lists stay as they are.
        frame.ExecDrag = [&](QDrag *) {
            ++loops;
            return Qt::IgnoreAction;
        };
        frame.lbSelected->item(0)->setSelected(true);
        // The modifiers travel through the data table as an int and are turned back into flags
        // here.
        Press(frame.lbSelected, 0, Qt::KeyboardModifiers(mods));
        QCOMPARE(loops, starts ? 1 : 0);
    }

    void DisabledFrameGreysTheTexts()
    {
        TSelListFrame frame;
        Make("Wwwwww", available);
        Make("Mmmmmm", selected);
        frame.resize(400, 200);
        frame.show();
        frame.Load(&available, &selected);
        // The darkest pixel of each list: black text when enabled, grey when disabled.
        auto darkest = [](QWidget *w) {
            const QImage image = w->grab().toImage();
            // Starts at the brightest value, so a widget without pixels gives 255. That would pass
            // the check for grey but fail the one for black, which is why both states are
            // measured.
            int low = 255;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    low = qMin(low, qGray(image.pixel(x, y)));
                }
            }
            return low;
        };
        QCoreApplication::processEvents(); // the panels' layouts
        for (QListWidget *box : {frame.lbAvailable, frame.lbSelected}) {
            QVERIFY(box->viewport()->width() > 50);
            // Below 60 counts as black text and above 90 as grey; the gap between the limits
            // leaves room for differences in rendering.
            QVERIFY(darkest(box->viewport()) < 60);
        }
        frame.setEnabled(false);
        for (QListWidget *box : {frame.lbAvailable, frame.lbSelected}) {
            QVERIFY(darkest(box->viewport()) > 90);
        }
        QVERIFY(darkest(frame.lblAvailable) > 90 && darkest(frame.lblSelected) > 90);
        frame.setEnabled(true);
        // Enabling again must bring the dark text back, not leave the grey behind.
        QVERIFY(darkest(frame.lbSelected->viewport()) < 60);
    }

    void ButtonsShareThePanelHeight_data()
    {
        QTest::addColumn<bool>("ordered");
        QTest::newRow("two") << false;
        QTest::newRow("four, ordered") << true;
    }
    void ButtonsShareThePanelHeight()
    {
        QFETCH(bool, ordered);
        TSelListFrame frame;
        frame.SetOrdered(ordered);
        // If the panel gets all 211 pixels and the gaps are 2, two buttons share 209 and four
        // share 205. Neither divides evenly, which is why the heights below may differ by one
        // pixel.
        frame.resize(300, 211);
        frame.show();
        QList<QPushButton *> buttons{frame.btnSelect, frame.btnUnselect};
        if (ordered) {
            buttons << frame.btnUp << frame.btnDown;
        }
        QCOMPARE(buttons.first()->y(), 0);
        // QRect::bottom() is the last row inside the rectangle, y + height - 1, so a button that
        // fills the panel to its end stops at height - 1.
        QCOMPARE(buttons.last()->geometry().bottom(), frame.pnlButtons->height() - 1);
        for (int i = 1; i < buttons.size(); ++i) {
            // For the same reason one more is taken off: a button ending at row 103 and the next
            // starting at 106 leave 106 - 103 - 1 = 2 rows between them.
            QCOMPARE(buttons[i]->y() - buttons[i - 1]->geometry().bottom() - 1, ScaleByDPI(2));
            QVERIFY(qAbs(buttons[i]->height() - buttons[0]->height()) <= 1);
            QVERIFY(buttons[i]->isVisible());
        }
        // The switches of automatic hiding stay reachable while the Available side is hidden.
        frame.SetAutoHide(true);
        QVERIFY(!frame.pnlButtons->isVisible());
        QVERIFY(frame.btnAutoHideOff->isVisible());
    }

    void RowLooks()
    {
        TSelListFrame frame;
        TRQObject *hidden = Make("h", selected);
        TRQObject *fixed = Make("k", selected);
        // Marked as new by hand, since objects otherwise start as saved.
        Make("n", available)->SetNew();
        frame.OnHideObject = [&](QObject *, TRQObject *obj, bool &hide) { hide = obj == hidden; };
        frame.OnCanUnselect = [&](QObject *, TRQObject *obj, bool &allow, int) { allow = obj != fixed; };
        frame.SetNoTracking(true);
        frame.Load(&available, &selected);
        // Each case names a box, a row and the colour scheme and state that RowLook() must report
        // for it. Rows 0 and 1 of Selected are h and k, the hidden and the fixed object.
        struct Case
        {
            QListWidget *box;
            int row, scheme, state;
        } cases[] = {
            {frame.lbSelected, 0, gcsNormal, gtsError},     // hidden
            {frame.lbSelected, 1, gcsReadOnly, gtsDeleted}, // may not be unselected
            {frame.lbAvailable, 0, gcsNormal, gtsNew},      // new, drawn so without tracking
        };
        for (const Case &c : cases) {
            // Set to -1 first, so an output that RowLook() leaves untouched fails the comparison.
            int scheme = -1, state = -1, level = -1;
            frame.RowLook(c.box, c.row, scheme, state, level);
            QCOMPARE(scheme, c.scheme);
            QCOMPARE(state, c.state);
            // 0 is the level of a row that is neither highlighted nor under the mouse.
            QCOMPARE(level, 0);
        }
        frame.lbSelected->item(0)->setSelected(true);
        int scheme, state, level;
        frame.RowLook(frame.lbSelected, 0, scheme, state, level);
        QCOMPARE(level, 127); // selected in a list without the focus
    }

    void NoTrackingKeepsStatuses()
    {
        TSelListFrame frame;
        frame.SetNoTracking(true);
        TRQObject *a = Make("a", available);
        frame.Load(&available, nullptr);
        Highlight(frame.lbAvailable, {0});
        frame.SelectClick();
        // With tracking the object would now be new, as in the ordered test, and unselecting a
        // saved one would mark it as deleted. Here both moves leave it saved.
        QVERIFY(a->IsSaved());
        Highlight(frame.lbSelected, {0});
        frame.UnselectClick();
        QVERIFY(a->IsSaved());
    }

    void ReadOnlyMovesNothing()
    {
        TSelListFrame frame;
        Make("a", available);
        frame.Load(&available, nullptr);
        frame.SetReadOnly(true);
        Highlight(frame.lbAvailable, {0});
        QVERIFY(!frame.btnSelect->isEnabled());
        // Called directly although the button is disabled, so the handler itself has to respect
        // the read-only state.
        frame.SelectClick();
        QCOMPARE(frame.lbSelected->count(), 0);
    }

    void ValuesShownAndEdited()
    {
        TSelListFrame frame;
        frame.SetShowValues(true);
        TRQObject *a = Make("a", selected);
        // Not a number on purpose: it is shown as 0, and the editor opens at its minimum.
        a->SetValue("abc");
        frame.Load(nullptr, &selected);
        QCOMPARE(TSelListFrame::ValueText(a), QString("0"));
        int changes = 0;
        frame.OnChange = [&](QObject *) { ++changes; };
        frame.show();
        Highlight(frame.lbSelected, {0});
        frame.StartValueEdit();
        QVERIFY(frame.sedValue->isVisible());
        QCOMPARE(frame.sedValue->Value(), frame.sedValue->MinValue());
        frame.sedValue->SetValue(5);
        // true takes the edited number over into the object as text; false, used further down,
        // drops it.
        frame.EndValueEdit(true);
        QCOMPARE(a->Value(), QString("5"));
        QCOMPARE(changes, 1);
        frame.StartValueEdit();
        frame.EndValueEdit(true); // unchanged: no event
        QCOMPARE(changes, 1);
        // A click on the value starts editing too.
        QWidget *vp = frame.lbSelected->viewport();
        const QRect r = frame.lbSelected->visualItemRect(frame.lbSelected->item(0));
        // Five pixels from the right edge lies in the part of the row where the value is shown.
        const QPointF onValue(vp->width() - 5, r.center().y());
        QMouseEvent release(QEvent::MouseButtonRelease, onValue, vp->mapToGlobal(onValue), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &release);
        QVERIFY(frame.sedValue->isVisible());
        QCOMPARE(frame.sedValue->Value(), 5);
        frame.EndValueEdit(false);
        frame.OnCanEditValue = [](QObject *, TRQObject *, bool &allow, int) { allow = false; };
        // A value that may not be edited is not shown either.
        QVERIFY(!frame.ShowsValue(a));
    }

    // A reload while the value editor is open lets go of the edited object: the objects it came from may be
    // freed with the old lists, and the editor's end writes into none of them (the sanitizers see any read).
    void AReloadEndsTheValueEdit_data()
    {
        QTest::addColumn<int>("reload");
        QTest::newRow("Load") << 0;
        QTest::newRow("SetItems") << 1;
        QTest::newRow("Clear") << 2;
    }
    void AReloadEndsTheValueEdit()
    {
        QFETCH(int, reload);
        TSelListFrame frame;
        frame.SetShowValues(true);
        int changes = 0;
        frame.OnChange = [&](QObject *) { ++changes; };
        // Allocated outside Make(), because this object must be freed in the middle of the test
        // and the fixture would free it again.
        auto *edited = new TRQObject(QString(), QStringLiteral("a"), nullptr, QStringLiteral("a"));
        edited->SetValue(QStringLiteral("3"));
        TRQObjectList old;
        old.Add(edited);
        frame.Load(nullptr, &old);
        frame.show();
        Highlight(frame.lbSelected, {0});
        frame.StartValueEdit();
        QVERIFY(frame.sedValue->isVisible());
        // Leaves an edit pending, 7 against the stored 3, so ending the editor would have
        // something to write.
        frame.sedValue->SetValue(7);
        TRQObjectList fresh;
        Make(QStringLiteral("b"), fresh);
        // Each branch replaces or empties the frame's content while the editor is open, and each
        // must let go of the edited object.
        if (reload == 0)
            frame.Load(&fresh, nullptr);
        else if (reload == 1)
            frame.SetItems(&fresh);
        else
            frame.Clear();
        // The old list drops its pointer before the object is deleted, as an owner replacing its
        // data would do. From here any access through the frame touches freed memory.
        old.Clear();
        delete edited;
        frame.EndValueEdit(true); // what the editor's focus-out runs
        // Neither the reload nor the dropped edit counts as a change by the user.
        QCOMPARE(changes, 0);
        QVERIFY(!frame.sedValue->isVisible());
    }

    // SelectList moves objects as a click does: OnChange once when anything moved, never when nothing did.
    void SelectListReportsTheMove()
    {
        TSelListFrame frame;
        TRQObject *a = Make(QStringLiteral("a"), available);
        Make(QStringLiteral("b"), available);
        frame.Load(&available, nullptr);
        int changes = 0;
        frame.OnChange = [&](QObject *) { ++changes; };
        TRQObjectList pick;
        pick.Add(a);
        // Takes objects, not rows, so no highlight is needed.
        frame.SelectList(pick);
        QCOMPARE(Texts(frame.lbSelected), QStringList({"a"}));
        QCOMPARE(changes, 1);
        frame.SelectList(pick); // already selected: nothing moves
        QCOMPARE(changes, 1);
    }

    // Moves of the mouse without a button, as the window system delivers them.
    void HotRowAndValueCursor()
    {
        TSelListFrame frame;
        frame.SetShowValues(true);
        Make("a", selected)->SetValue("4");
        Make("b", selected);
        frame.resize(400, 200);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.Load(nullptr, &selected);
        QWidget *vp = frame.lbSelected->viewport();
        const QRect row1 = frame.lbSelected->visualItemRect(frame.lbSelected->item(1));
        // Five pixels from the left edge is over the text of the row, away from its value.
        QTest::mouseMove(vp, QPoint(5, row1.center().y()));
        int scheme, state, level;
        frame.RowLook(frame.lbSelected, 1, scheme, state, level);
        QCOMPARE(level, 32); // the hot row
        QCOMPARE(vp->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseMove(vp, QPoint(vp->width() - 5, row1.center().y()));
        QCOMPARE(vp->cursor().shape(), Qt::PointingHandCursor); // over a value that may be edited
        // Dragging is off while the mouse is over the value, so a press there cannot start a drag.
        // Moving back to the text turns it on again.
        QVERIFY(!frame.lbSelected->dragEnabled());
        QTest::mouseMove(vp, QPoint(5, row1.center().y()));
        QVERIFY(frame.lbSelected->dragEnabled());
        // Values switched off while the mouse rests on one: the default cursor and dragging come back.
        QTest::mouseMove(vp, QPoint(vp->width() - 5, row1.center().y()));
        QCOMPARE(vp->cursor().shape(), Qt::PointingHandCursor);
        // No mouse event follows this call, so the frame itself must reset the cursor and dragging
        // at once.
        frame.SetShowValues(false);
        QCOMPARE(vp->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(frame.lbSelected->dragEnabled());
    }

    void SetItemsKeepsOnlyListedSelections()
    {
        TSelListFrame frame;
        TRQObject *a = Make("a", available);
        TRQObject *b = Make("b", available);
        selected.Add(a);
        selected.Add(b);
        frame.Load(&available, &selected);
        // The new offer is a and c. Of the selected a and b, a stays selected, b is dropped from
        // both sides because it is not offered any more, and c becomes available.
        TRQObjectList values;
        values.Add(a);
        TRQObject *c = Make("c", values);
        frame.SetItems(&values);
        QCOMPARE(frame.SelectedObjects().Count(), 1);
        QVERIFY(frame.SelectedObjects().Contains(a));
        QCOMPARE(frame.AvailableObjects().Count(), 1);
        QVERIFY(frame.AvailableObjects().Contains(c));
    }

    // The picture for the documentation; only when QUOR_SCREENSHOT_DIR names the folder (on a virtual
    // display).
    void Screenshot()
    {
        const QString out = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (out.isEmpty()) {
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        }
        QVERIFY(QDir(out).mkpath("."));
        BuildGridColourTables();
        TSelListFrame frame;
        frame.SetOrdered(true);
        frame.SetShowValues(true);
        for (const char *n : {"Billing", "Sales", "Support"}) {
            // Gives each row a value from 1 to 9 that is the same on every run: Billing has 7
            // letters and gets 8, Sales has 5 and gets 6.
            Make(n, selected)->SetValue(QString::number(qstrlen(n) % 9 + 1));
        }
        TRQObject *fixed = Make("Switchboard", selected);
        fixed->SetValue("1");
        for (const char *n : {"Complaints", "Export", "Key accounts", "Outbound", "Retention", "Web shop"}) {
            Make(n, available);
        }
        // Set before Load(), so the fixed entry can be drawn as one that may not be unselected.
        frame.OnCanUnselect = [fixed](QObject *, TRQObject *obj, bool &allow, int) { allow = obj != fixed; };
        frame.resize(460, 220);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.Load(&available, &selected);
        Highlight(frame.lbAvailable, {1, 2});
        Highlight(frame.lbSelected, {1});
        // A highlighted row has another look in a list without the focus, so Selected gets the
        // focus before the picture is taken.
        frame.lbSelected->setFocus();
        // Brings the enabled state of the buttons in line with the highlights just set.
        frame.UpdateButtons();
        QCoreApplication::processEvents();
        QVERIFY(frame.grab().save(QDir(out).filePath("sellist.png"), "PNG"));
    }
};

QTEST_MAIN(SelListTest)
#include "sellist_qtest.moc"
