// What a Linux screen reader reads of Admin's windows, on the real start against the test servers:
// grids whose cells speak their values under their column captions, named grids, the current cell
// and check boxes told as they change, named tool-bar buttons. Runs on a real X server with an
// accessibility bus of its own (base/testing/with-atspi-bus); elsewhere it is skipped.
#include "shell/admin/mainfrm.h"

#include "flows/gui/dialoguefrm.h"
#include "flows/gui/flowimages.h"
#include "routing/gui/domainfrm.h"
#include "routing/gui/domainicongrid.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/admin/tests/atspi_helper.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/core/adminrights.h"

#include <QAction>
#include <QDialog>

#include <QComboBox>
#include <QJsonArray>
#include <QTest>

class TScreenReaderTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;
    int FWindowsWithGrids = 0;
    int FMenusRead = 0;

    private slots:
    void initTestCase()
    {
        if (!HaveAtSpiBus())
            QSKIP("needs a real X server and an accessibility bus (base/testing/with-atspi-bus)");
        FBed.UseTemporaryHives();
    }
    void init()
    {
        QVERIFY(FBed.Begin());
        // The demo's rows: every window has something to read, and the administrator every right.
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
    }
    void cleanup() { FBed.EndChecked(); }

    // The queues of North: each cell of the first three rows is read by its value (what the grid
    // shows) with its column's caption as header; the grid has a name.
    void queueCellsSpeakTheirValuesUnderTheirCaptions()
    {
        QJsonObject tree;
        QStringList captions;
        QList<QStringList> shown;
        int cols = 0, rows = 0;
        QVERIFY(RunInActionWindow<TDomainFrm>(*FBed.Main, QStringLiteral("actDomains"), [&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            TRQGridFrame *g = form.RQGrid;
            cols = g->ColCount();
            rows = g->RowCount();
            for (int c = 0; c < cols; ++c)
                captions << g->Cells(c, 0);
            for (int r = 1; r <= 3 && r < rows; ++r) {
                QStringList row;
                for (int c = 0; c < cols; ++c)
                    row << g->Cells(c, r);
                shown << row;
            }
            tree = ReadOwnAccessibleTree(3, FBed.Main->windowTitle());
        }));
        QVERIFY(captions.contains(QStringLiteral("Short name")));
        QVERIFY(captions.contains(QStringLiteral("Prio")));
        QCOMPARE(shown.size(), 3);
        QJsonObject queues;
        for (const QJsonObject &t : AccessibleOfRole(tree, QStringLiteral("table")))
            if (t.value(QStringLiteral("columnCount")).toInt() == cols && t.value(QStringLiteral("rowCount")).toInt() == rows)
                queues = t;
        QVERIFY2(!queues.isEmpty(), "the queues grid is not on the bus");
        QCOMPARE(queues.value(QStringLiteral("name")).toString(), QStringLiteral("Queues and waiting lists"));
        for (int r = 1; r <= 3; ++r)
            for (const QString &caption : {QStringLiteral("Short name"), QStringLiteral("Prio")}) {
                const int c = int(captions.indexOf(caption));
                const QJsonObject cell = AccessibleCell(queues, r, c);
                const QString where = QStringLiteral("%1 of row %2").arg(caption).arg(r);
                QVERIFY2(!cell.isEmpty(), qPrintable(where));
                QCOMPARE(cell.value(QStringLiteral("text")).toString(), shown[r - 1][c]);
                QCOMPARE(cell.value(QStringLiteral("name")).toString(), shown[r - 1][c]);
                QCOMPARE(cell.value(QStringLiteral("header")).toString(), caption);
            }
        // The caption row itself reads as the column headers.
        QCOMPARE(AccessibleCell(queues, 0, int(captions.indexOf(QStringLiteral("Prio")))).value(QStringLiteral("role")).toString(),
                 QStringLiteral("table column header"));
    }

    // Arrow keys move the current cell; a listener hears the new cell each time, as focus and as the
    // selection.
    void movingTheCurrentCellIsTold()
    {
        QList<QJsonObject> events;
        QString down, right;
        QVERIFY(RunInActionWindow<TDomainFrm>(*FBed.Main, QStringLiteral("actDomains"), [&](TDomainFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            TRQGridFrame *g = form.RQGrid;
            g->Grid()->setFocus();
            g->GoToCell(1, 1);
            QApplication::processEvents();
            down = g->Cells(1, 2);
            right = g->Cells(2, 2);
            // Four events: focus and selection of each new cell.
            events = ListenToOwnEvents(6, [&] {
                QTest::keyClick(g->Grid(), Qt::Key_Down);
                QTest::keyClick(g->Grid(), Qt::Key_Right);
            });
        }));
        auto told = [&](const QString &type, int row, int col) {
            for (const QJsonObject &e : events)
                if (e.value(QStringLiteral("type")).toString() == type && e.value(QStringLiteral("row")).toInt() == row &&
                    e.value(QStringLiteral("col")).toInt() == col && e.value(QStringLiteral("detail1")).toInt() == 1)
                    return true;
            return false;
        };
        QStringList seen;
        for (const QJsonObject &e : events)
            seen << QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact));
        const QByteArray all = seen.join(QLatin1Char('\n')).toUtf8();
        QVERIFY2(told(QStringLiteral("object:state-changed:focused"), 2, 1), all.constData());
        QVERIFY2(told(QStringLiteral("object:state-changed:selected"), 2, 1), all.constData());
        QVERIFY2(told(QStringLiteral("object:state-changed:focused"), 2, 2), all.constData());
        QVERIFY2(told(QStringLiteral("object:state-changed:selected"), 2, 2), all.constData());
        // No other cell is told as selected meanwhile.
        for (const QJsonObject &e : events)
            if (e.value(QStringLiteral("type")).toString() == QLatin1String("object:state-changed:selected") &&
                e.value(QStringLiteral("detail1")).toInt() == 1)
                QVERIFY2(e.value(QStringLiteral("row")).toInt() == 2, all.constData());
        for (const QJsonObject &e : events)
            if (e.value(QStringLiteral("row")).toInt() == 2 && e.value(QStringLiteral("col")).toInt() == 1)
                QCOMPARE(e.value(QStringLiteral("text")).toString(), down);
    }

    // The dialogue flows' "Hidden" column: a check-box cell reads checked or not checked, and its
    // toggle reaches the listener as a state change.
    void checkBoxCellsReadAndTellTheirState()
    {
        QJsonObject before, after;
        QList<QJsonObject> events;
        int row = -1, cols = 0;
        QVERIFY(RunInActionWindow<TDialogueFrm>(*FBed.Main, QStringLiteral("actDialogFlows"), [&](TDialogueFrm &form) {
            QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);
            form.pmiShowHidden->trigger();
            TRQGridFrame *g = form.rqgFlowsGrid;
            QCOMPARE(g->Captions(2), QStringLiteral("Hidden"));
            cols = g->ColCount();
            for (int r = 1; r < g->RowCount() && row < 0; ++r)
                if (g->RQObjects(r) && !g->IsChecked(2, r) && g->IsCellEditable(2, r))
                    row = r;
            QVERIFY(row > 0);
            before = ReadOwnAccessibleTree(row, FBed.Main->windowTitle());
            g->GoToCell(2, row);
            events = ListenToOwnEvents(1, [&] { g->ToggleCheckState(2, row); });
            QVERIFY(g->IsChecked(2, row));
            after = ReadOwnAccessibleTree(row, FBed.Main->windowTitle());
        }, false, [] {}));
        auto cellOf = [&](const QJsonObject &Tree) {
            for (const QJsonObject &t : AccessibleOfRole(Tree, QStringLiteral("table")))
                if (t.value(QStringLiteral("columnCount")).toInt() == cols && AccessibleCell(t, 0, 2).value(QStringLiteral("name")).toString() == QLatin1String("Hidden"))
                    return AccessibleCell(t, row, 2);
            return QJsonObject();
        };
        const QJsonObject b = cellOf(before), a = cellOf(after);
        QVERIFY(!b.isEmpty() && !a.isEmpty());
        const QJsonArray bs = b.value(QStringLiteral("states")).toArray(), as = a.value(QStringLiteral("states")).toArray();
        QCOMPARE(b.value(QStringLiteral("role")).toString(), QStringLiteral("check box"));
        // A check box without the checked state is read as "not checked".
        QVERIFY(!bs.contains(QStringLiteral("checked")));
        QVERIFY(as.contains(QStringLiteral("checked")));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].value(QStringLiteral("type")).toString(), QStringLiteral("object:state-changed:checked"));
        QCOMPARE(events[0].value(QStringLiteral("detail1")).toInt(), 1);
    }

    // Every window the main window opens: each of its grids has a name, and no cell of its first row
    // is read only by its column's caption.
    // A row for each menu of the main window: each row opens that menu's windows on a start of its own.
    void everyWindowsGridsAreNamedAndReadByTheirValues_data()
    {
        QTest::addColumn<QString>("menu");
        QStringList menus;
        for (const TAdminActionDef &d : AdminActions())
            if (!menus.contains(QString::fromLatin1(d.Menu)))
                menus << QString::fromLatin1(d.Menu);
        for (const QString &m : menus)
            QTest::newRow(qPrintable(QString(m).remove(QLatin1Char('&')))) << m;
    }
    void everyWindowsGridsAreNamedAndReadByTheirValues()
    {
        QFETCH(QString, menu);
        int windowsWithGrids = 0;
        QStringList faults;
        for (const TAdminActionDef &d : AdminActions()) {
            if (QString::fromLatin1(d.Menu) != menu)
                continue;
            const QString editor = QString::fromLatin1(d.Editor);
            QAction *action = FBed.Main->Action(QString::fromLatin1(d.Name));
            if (editor.isEmpty() || !EditorRegistry().IsRegistered(editor) || !action || !action->isEnabled())
                continue;
            QJsonObject tree;
            bool opened = false;
            QTimer::singleShot(0, FBed.Main.get(), [&] {
                QWidget *w = QApplication::activeModalWidget();
                if (!w || w == FBed.Main.get())
                    return;
                opened = true;
                QCoreApplication::sendPostedEvents(w, QEvent::MetaCall);
                QApplication::processEvents();
                // The window's objects; the main window's, the same at each look, are not read again.
                tree = ReadOwnAccessibleTree(1, FBed.Main->windowTitle());
                for (int i = 0; i < 5; ++i) {
                    QWidget *top = QApplication::activeModalWidget();
                    if (!top || top == FBed.Main.get())
                        break;
                    if (auto *dlg = qobject_cast<QDialog *>(top)) {
                        dlg->reject();
                        if (dlg->isVisible())
                            dlg->done(2);
                    } else {
                        top->close();
                    }
                }
            });
            action->trigger();
            if (!opened)
                continue;
            bool anyGrid = false;
            for (const QJsonObject &t : AccessibleOfRole(tree, QStringLiteral("table"))) {
                if (!t.value(QStringLiteral("states")).toArray().contains(QStringLiteral("showing")))
                    continue;
                anyGrid = true;
                const QString where = QString::fromLatin1(d.Name);
                if (t.value(QStringLiteral("name")).toString().isEmpty())
                    faults << where + QStringLiteral(": a grid without a name");
                for (const QJsonValue &v : t.value(QStringLiteral("cells")).toArray()) {
                    const QJsonObject c = v.toObject();
                    if (c.value(QStringLiteral("row")).toInt() != 1)
                        continue;
                    const QString header = c.value(QStringLiteral("header")).toString();
                    const QString name = c.value(QStringLiteral("name")).toString();
                    const QString text = c.value(QStringLiteral("text")).toString();
                    if (!header.isEmpty() && name == header && text == header)
                        faults << where + QStringLiteral(": column \"%1\" reads only its caption").arg(header);
                }
            }
            if (anyGrid)
                ++windowsWithGrids;
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        FWindowsWithGrids += windowsWithGrids;
        ++FMenusRead;
    }
    // The grids read above were many windows' (not a walk that opened nothing).
    void manyWindowsHadGridsToRead()
    {
        if (FMenusRead == 0)
            QSKIP("runs after everyWindowsGridsAreNamedAndReadByTheirValues");
        QVERIFY(FWindowsWithGrids >= 10);
    }

    // The main window's tool bar: every button has a name.
    void toolBarButtonsHaveNames()
    {
        const QJsonObject tree = ReadOwnAccessibleTree(0);
        QList<QJsonObject> bars = AccessibleOfRole(tree, QStringLiteral("tool bar"));
        QVERIFY(!bars.isEmpty());
        int buttons = 0;
        for (const QJsonObject &bar : bars)
            for (const QJsonValue &v : bar.value(QStringLiteral("children")).toArray()) {
                const QJsonObject b = v.toObject();
                const QString role = b.value(QStringLiteral("role")).toString();
                if (role != QLatin1String("push button") && role != QLatin1String("toggle button"))
                    continue;
                ++buttons;
                QVERIFY2(!b.value(QStringLiteral("name")).toString().isEmpty(),
                         qPrintable(QJsonDocument(b).toJson(QJsonDocument::Compact)));
            }
        QVERIFY(buttons >= 11);
    }
};

QTEST_MAIN(TScreenReaderTest)
#include "screenreader_qtest.moc"
