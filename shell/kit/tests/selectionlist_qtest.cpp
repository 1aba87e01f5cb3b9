/*
 * Exercises a frame that moves objects between an Available and a Selected list with two buttons
 * and gives them the number from a value field. A test hands its lists to the frame or uses the
 * frame's own, highlights rows, calls the button handlers directly and then compares lists, boxes
 * and object statuses, because a move changes all three. Objects from Make() belong to the fixture
 * and stay alive until cleanup(), after the frame and the lists local to the test are gone.
 */
#include "shell/kit/selectionlistframe.h"

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "shell/kit/spinedit.h"

#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <vector>

class SelectionListTest : public QObject
{
    Q_OBJECT

    std::vector<std::unique_ptr<TRQObject>> objects;
    // Creates an object owned by the fixture; the lists it is added to must therefore not own
    // their objects. The returned pointer stays valid when the vector grows, since only the
    // unique_ptr is moved.
    TRQObject *Make(const QString &name)
    {
        objects.push_back(std::make_unique<TRQObject>(QString(), name, nullptr, name));
        return objects.back().get();
    }
    // Replaces the current highlight. The rows must exist, because item() returns null for a row
    // out of range.
    static void Highlight(QListWidget *box, const QList<int> &rows)
    {
        box->clearSelection();
        for (int r : rows) {
            box->item(r)->setSelected(true);
        }
    }

private slots:
    void cleanup() { objects.clear(); }

    void SelectAndDeselectStatuses()
    {
        TSelectionListFrame frame;
        TRQObjectList available, selected;
        TRQObject *saved = Make("alpha");
        TRQObject *wasDeleted = Make("beta");
        // One object starts as saved and the other as deleted, so a single click shows both
        // changes: the saved one becomes new, the deleted one just loses its deleted mark.
        wasDeleted->SetDeleted();
        QVERIFY(wasDeleted->IsDeleted());
        available.Add(saved);
        available.Add(wasDeleted);
        frame.SetAvailableList(&available);
        frame.SetSelectedList(&selected);
        frame.sedtValue->SetValue(7);

        // Without a highlight the click must move nothing and touch no status.
        frame.btnSelectClick(); // nothing highlighted
        QCOMPARE(frame.lbAvailable->count(), 2);
        QVERIFY(saved->IsSaved());

        Highlight(frame.lbAvailable, {0, 1});
        frame.btnSelectClick();
        QCOMPARE(selected.Count(), 2);
        QCOMPARE(available.Count(), 0);
        QVERIFY(saved->IsNew());
        QVERIFY(!wasDeleted->IsDeleted()); // undeleted, not new
        QVERIFY(!wasDeleted->IsNew());
        // The number in the value field is stored in the moved object as text.
        QCOMPARE(wasDeleted->Value(), QString("7"));
        QCOMPARE(frame.lbSelected->count(), 2);

        // Deselecting the object selected in this editing leaves it saved.
        Highlight(frame.lbSelected, {0});
        QCOMPARE(frame.lbSelected->item(0)->text(), QString("alpha"));
        frame.btnDeselectClick();
        QVERIFY(saved->IsSaved());
        QCOMPARE(available.Count(), 1);
        // With alpha gone, beta has moved up to row 0. It was deleted before this editing, so
        // deselecting brings that status back.
        Highlight(frame.lbSelected, {0});
        frame.btnDeselectClick();
        QVERIFY(wasDeleted->IsDeleted());
    }

    void EqualTextsStayDistinct()
    {
        TSelectionListFrame frame; // its own lists
        TRQObject *a = Make("same");
        TRQObject *b = Make("same");
        frame.AvailableList()->Add(a);
        frame.AvailableList()->Add(b);
        frame.UpdateLists();
        QCOMPARE(frame.lbAvailable->count(), 2);
        Highlight(frame.lbAvailable, {1});
        // Taken before the move, because which of the two equal texts stands second is not
        // assumed. The check relies on row 1 of the box being index 1 of the list.
        TRQObject *picked = frame.AvailableList()->GetRQObject(1);
        frame.btnSelectClick();
        QCOMPARE(frame.SelectedList()->Count(), 1);
        QCOMPARE(frame.SelectedList()->GetRQObject(0), picked);
        QCOMPARE(frame.AvailableList()->Count(), 1);
        QVERIFY(frame.AvailableList()->GetRQObject(0) != picked);
        Highlight(frame.lbAvailable, {0});
        frame.btnSelectClick();
        QCOMPARE(frame.SelectedList()->Count(), 2);
        // Both pointers must be there; comparing texts could not tell one object twice from two
        // objects.
        QVERIFY(frame.SelectedList()->Contains(a) && frame.SelectedList()->Contains(b));
    }

    // Editors often hand over lists that own their objects: a move takes the object out without freeing it.
    void ListsThatOwnTheirObjects()
    {
        TRQObjectList available, selected;
        available.SetOwnsObjects(true);
        selected.SetOwnsObjects(true);
        // Made with new and not with Make(): the owning lists free these objects, and the fixture
        // would free them a second time.
        available.Add(new TRQObject(QString(), "alpha", nullptr, "alpha"));
        available.Add(new TRQObject(QString(), "beta", nullptr, "beta"));
        TSelectionListFrame frame;
        frame.SetAvailableList(&available);
        frame.SetSelectedList(&selected);
        frame.sedtValue->SetValue(4);
        Highlight(frame.lbAvailable, {0, 1});
        frame.btnSelectClick();
        QCOMPARE(available.Count(), 0);
        QCOMPARE(selected.Count(), 2);
        // Read after the move, so an object freed while changing lists would be noticed from here
        // on.
        TRQObject *alpha = selected.GetRQObject(0);
        QVERIFY(alpha->IsNew());
        QCOMPARE(alpha->Value(), QString("4"));
        QCOMPARE(frame.lbSelected->count(), 2);
        Highlight(frame.lbSelected, {0});
        frame.btnDeselectClick();
        QCOMPARE(available.Count(), 1);
        // The same pointer must come back, not a copy with the same text.
        QCOMPARE(available.GetRQObject(0), alpha);
        QVERIFY(alpha->IsSaved()); // selected and deselected in one editing
        QCOMPARE(frame.lbAvailable->item(0)->text(), QString("alpha"));
    }

    void EnabledReachesEveryControl()
    {
        TSelectionListFrame frame;
        frame.btnSelect->setEnabled(false); // disabled by an editor on its own
        frame.SetEnabled(false);
        for (QWidget *w : QList<QWidget *>{frame.btnSelect, frame.btnDeselect, frame.sedtValue,
                                           frame.lbAvailable, frame.lbSelected}) {
            QVERIFY(!w->isEnabled());
        }
        // Enabling reaches btnSelect too, although it had been disabled separately before; that
        // earlier state is not kept.
        frame.SetEnabled(true);
        for (QWidget *w : QList<QWidget *>{frame.btnSelect, frame.btnDeselect, frame.sedtValue,
                                           frame.lbAvailable, frame.lbSelected}) {
            QVERIFY(w->isEnabled());
        }
    }

    // The moved-from list keeps its first visible row, or shows its last item when fewer remain.
    void TopIndexKept_data()
    {
        QTest::addColumn<bool>("select");
        QTest::addColumn<int>("top");
        QTest::addColumn<QList<int>>("moved");
        // After the move 27 rows remain and row 10 is still on top, now showing item 13.
        QTest::newRow("select, rows below the top") << true << 10 << QList<int>{10, 11, 12};
        // Here the rows above go away. It is the row number that is kept, not the item, so row 10
        // again shows item 13.
        QTest::newRow("deselect, rows above the top") << false << 10 << QList<int>{0, 1, 2};
        // Rows 5 to 26 are 22 rows, so 8 remain and row 15 no longer exists.
        QTest::newRow("select, fewer remain than the top")
            << true << 15
            << QList<int>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
    }
    void TopIndexKept()
    {
        QFETCH(bool, select);
        QFETCH(int, top);
        QFETCH(QList<int>, moved);
        TRQObjectList available, selected;
        TRQObjectList &from = select ? available : selected;
        for (int i = 0; i < 30; ++i) {
            // Numbers are padded to two digits, so item 09 comes before item 10 and text order
            // agrees with number order.
            from.Add(Make(QStringLiteral("item %1").arg(i, 2, 10, QChar(u'0'))));
        }
        TSelectionListFrame frame;
        frame.resize(400, 200);
        frame.show();
        frame.SetAvailableList(&available);
        frame.SetSelectedList(&selected);
        QListWidget *box = select ? frame.lbAvailable : frame.lbSelected;
        // The row under the top left corner of the viewport is the first visible one.
        auto topRow = [box] { return box->row(box->itemAt(1, 1)); };
        // Integer division counts whole rows only.
        const int visible = box->viewport()->height() / box->visualItemRect(box->item(0)).height();
        // The limits make the data fit: with fewer than 15 visible rows, the 27 left in the first
        // two cases still have 27 - 10 = 17 from the top row on, enough to fill the view. Eight
        // remaining rows take the other branch.
        QVERIFY(visible > 2 && visible < 15);
        box->scrollToItem(box->item(top), QAbstractItemView::PositionAtTop);
        QCOMPARE(topRow(), top);
        Highlight(box, moved);
        select ? frame.btnSelectClick() : frame.btnDeselectClick();
        QCOMPARE(box->count(), 30 - moved.size());
        // Row top can stay first only while the rows from there on fill the view.
        if (box->count() - top >= visible) {
            QCOMPARE(topRow(), top);
        } else {
            // Clipped: the last item is in view, scrolled as far as the list goes.
            QCOMPARE(topRow(), qMax(box->count() - visible, 0));
            QVERIFY(box->visualItemRect(box->item(box->count() - 1)).bottom() <= box->viewport()->height());
        }
    }

    void LayoutSplitsTheWidth()
    {
        TSelectionListFrame frame;
        frame.resize(401, 200);
        frame.show();
        // The width is odd so that the rounding shows: with a middle panel of 40 pixels, (401 -
        // 40) / 2 gives 180.
        QCOMPARE(frame.pnlLeft->width(), (401 - frame.pnlMid->width()) / 2);
    }

    // The picture for the documentation; only when QUOR_SCREENSHOT_DIR names the folder (on a virtual
    // display).
    void Screenshot()
    {
        const QString out = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (out.isEmpty()) {
            // QSKIP leaves the function, and the run lists the case as skipped.
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        }
        // mkpath() also succeeds when the folder already exists.
        QVERIFY(QDir(out).mkpath("."));
        TRQObjectList available, selected;
        for (const char *n : {"English", "French", "German", "Spanish"}) {
            available.Add(Make(n));
        }
        selected.Add(Make("Danish"));
        selected.Add(Make("Swedish"));
        TSelectionListFrame frame;
        frame.SetAvailableList(&available);
        frame.SetSelectedList(&selected);
        frame.sedtValue->SetValue(3);
        frame.resize(420, 200);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        Highlight(frame.lbAvailable, {1});
        // Lets pending layout and paint events run before the picture is taken.
        QCoreApplication::processEvents();
        QVERIFY(frame.grab().save(QDir(out).filePath("sellist-simple.png"), "PNG"));
    }
};

QTEST_MAIN(SelectionListTest)
#include "selectionlist_qtest.moc"
