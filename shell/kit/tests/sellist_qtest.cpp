#include "shell/kit/sellistframe.h"

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/spinedit.h"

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

    TRQObject *Make(const QString &name, TRQObjectList &list)
    {
        objects.push_back(std::make_unique<TRQObject>(QString(), name, nullptr, name));
        list.Add(objects.back().get());
        return objects.back().get();
    }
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
    void init()
    {
        available.SetSorted(false);
        selected.SetSorted(false);
    }
    void cleanup()
    {
        available.Clear();
        selected.Clear();
        objects.clear();
    }

    void LoadRemovesSelectedFromAvailable()
    {
        TSelListFrame frame;
        Make("b", available);
        TRQObject *a = Make("a", available);
        selected.Add(a);
        frame.Load(&available, &selected);
        QCOMPARE(Texts(frame.lbAvailable), QStringList({"b"}));
        QCOMPARE(Texts(frame.lbSelected), QStringList({"a"}));
        QCOMPARE(frame.AvailableObjects().Count(), 1);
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
        for (const char *n : {"c", "a", "b", "d"}) {
            Make(n, available);
        }
        frame.Load(&available, &selected);
        QCOMPARE(Texts(frame.lbAvailable), QStringList({"a", "b", "c", "d"}));
        int changes = 0;
        frame.OnChange = [&](QObject *) { ++changes; };
        Highlight(frame.lbAvailable, {0, 1, 2});
        frame.SetInsertPosition(1);
        frame.SelectClick();
        QCOMPARE(Texts(frame.lbSelected), QStringList({"s1", "a", "b", "c", "s2"}));
        QCOMPARE(frame.SelectedObjects().Texts(), QStringList({"s1", "a", "b", "c", "s2"}));
        QCOMPARE(changes, 1);
        QVERIFY(frame.SelectedObjects().GetRQObject(1)->IsNew());
        QCOMPARE(frame.lbSelected->selectedItems().size(), 3);

        // Up moves the block one row; the first row reached disables Up.
        frame.UpdateButtons();
        QVERIFY(frame.btnUp->isEnabled());
        frame.UpClick();
        QCOMPARE(Texts(frame.lbSelected), QStringList({"a", "b", "c", "s1", "s2"}));
        QVERIFY(!frame.btnUp->isEnabled());
        QVERIFY(frame.btnDown->isEnabled());
        frame.DownClick();
        QCOMPARE(frame.SelectedObjects().Texts(), QStringList({"s1", "a", "b", "c", "s2"}));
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
        QCOMPARE(Texts(frame.lbSelected), QStringList({"a", "m", "z"}));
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
        frame.OnHideObject = [&](QObject *, TRQObject *obj, bool &hide) { hide = obj == hidden; };
        if (mode == 1) {
            frame.OnUnselectList = [](QObject *, const QList<TRQObject *> &, bool &allow, int) {
                allow = false;
            };
        } else if (mode == 2) {
            frame.OnCanUnselect = [](QObject *, TRQObject *, bool &allow, int kind) {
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
            QVERIFY(frame.AvailableObjects().Contains(hidden));
            QVERIFY(hidden->IsDeleted() && shown->IsDeleted());
            QCOMPARE(changes, 1);
        } else {
            QCOMPARE(Texts(frame.lbSelected), QStringList({"hidden", "shown"}));
            QCOMPARE(frame.lbAvailable->count(), 0);
            QCOMPARE(frame.SelectedObjects().Count(), 2);
            QVERIFY(hidden->IsSaved() && shown->IsSaved());
            QCOMPARE(changes, 0);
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
        second =
            reinterpret_cast<TRQObject *>(frame.lbAvailable->item(1)->data(Qt::UserRole).value<quintptr>());
        frame.SelectClick();
        QCOMPARE(frame.SelectedObjects().Count(), 1);
        QCOMPARE(frame.SelectedObjects().GetRQObject(0), second);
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
        QCOMPARE(frame.InsertPosition(), -1);

        frame.SetOrdered(true);
        int changes = 0;
        frame.OnChange = [&](QObject *) { ++changes; };
        Highlight(frame.lbSelected, {0, 1});
        QVERIFY(!frame.AcceptsDrag(frame.lbSelected, frame.lbSelected,
                                   frame.lbSelected->visualItemRect(frame.lbSelected->item(1)).center()));
        QVERIFY(frame.AcceptsDrag(frame.lbSelected, frame.lbSelected, overLast));
        QCOMPARE(frame.InsertPosition(), 3);
        frame.DropOn(frame.lbSelected, frame.lbSelected);
        QCOMPARE(Texts(frame.lbSelected), QStringList({"c", "a", "b", "d"}));
        QCOMPARE(frame.SelectedObjects().Texts(), QStringList({"c", "a", "b", "d"}));
        QCOMPARE(changes, 1);
        QCOMPARE(frame.InsertPosition(), -1);

        // The same through a real drop event on the viewport.
        Highlight(frame.lbSelected, {3});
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

    void RowLooks()
    {
        TSelListFrame frame;
        TRQObject *hidden = Make("h", selected);
        TRQObject *fixed = Make("k", selected);
        Make("n", available)->SetNew();
        frame.OnHideObject = [&](QObject *, TRQObject *obj, bool &hide) { hide = obj == hidden; };
        frame.OnCanUnselect = [&](QObject *, TRQObject *obj, bool &allow, int) { allow = obj != fixed; };
        frame.SetNoTracking(true);
        frame.Load(&available, &selected);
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
            int scheme = -1, state = -1, level = -1;
            frame.RowLook(c.box, c.row, scheme, state, level);
            QCOMPARE(scheme, c.scheme);
            QCOMPARE(state, c.state);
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
        frame.SelectClick();
        QCOMPARE(frame.lbSelected->count(), 0);
    }

    void ValuesShownAndEdited()
    {
        TSelListFrame frame;
        frame.SetShowValues(true);
        TRQObject *a = Make("a", selected);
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
        frame.EndValueEdit(true);
        QCOMPARE(a->Value(), QString("5"));
        QCOMPARE(changes, 1);
        frame.StartValueEdit();
        frame.EndValueEdit(true); // unchanged: no event
        QCOMPARE(changes, 1);
        // A click on the value starts editing too.
        QWidget *vp = frame.lbSelected->viewport();
        const QRect r = frame.lbSelected->visualItemRect(frame.lbSelected->item(0));
        const QPointF onValue(vp->width() - 5, r.center().y());
        QMouseEvent release(QEvent::MouseButtonRelease, onValue, vp->mapToGlobal(onValue), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &release);
        QVERIFY(frame.sedValue->isVisible());
        QCOMPARE(frame.sedValue->Value(), 5);
        frame.EndValueEdit(false);
        frame.OnCanEditValue = [](QObject *, TRQObject *, bool &allow, int) { allow = false; };
        QVERIFY(!frame.ShowsValue(a));
    }

    void SetItemsKeepsOnlyListedSelections()
    {
        TSelListFrame frame;
        TRQObject *a = Make("a", available);
        TRQObject *b = Make("b", available);
        selected.Add(a);
        selected.Add(b);
        frame.Load(&available, &selected);
        TRQObjectList values;
        values.Add(a);
        TRQObject *c = Make("c", values);
        frame.SetItems(&values);
        QCOMPARE(frame.SelectedObjects().Count(), 1);
        QVERIFY(frame.SelectedObjects().Contains(a));
        QCOMPARE(frame.AvailableObjects().Count(), 1);
        QVERIFY(frame.AvailableObjects().Contains(c));
    }
};

QTEST_MAIN(SelListTest)
#include "sellist_qtest.moc"
