/*
 * Checks the two choosers of the login, one for connections and one for areas, first as forms and
 * then through TDialogLoginUI. The form tests fill a chooser directly and read its rows or items.
 * The tests through the login UI cannot reach the dialog it creates, so a zero timer queued before
 * the blocking call finds it as the active modal widget, makes the choice and clicks a button.
 * What the caller gets back is then read from the variable passed by reference.
 */
#include "connection/gui/chooseareaform.h"
#include "connection/gui/chooseconnectionfrm.h"
#include "connection/gui/dialogloginui.h"

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// A list of areas (key name, display name) that frees its objects.
struct TAreas
{
    explicit TAreas(const QList<QPair<QString, QString>> &areas)
    {
        for (const auto &a : areas)
            List->Add(new TRQObject(QString(), a.first, nullptr, a.second));
    }
    // release detaches the list before FreeAll gets it, so the unique_ptr has nothing left to
    // delete afterwards.
    ~TAreas() { TRQObjectList::FreeAll(List.release()); }
    std::unique_ptr<TRQObjectList> List = std::make_unique<TRQObjectList>();
};

} // namespace

class ChoosersTest : public QObject
{
    Q_OBJECT

private slots:
    void connectionChooserHasAHeaderRowAndOneRowPerName()
    {
        TChooseConnectionFrm frm;
        frm.SetConnections({"Production", "Test", "Backup"});
        // Three names and the header make four rows, so the first name is in row 1 and "Backup",
        // the third, in row 3.
        QCOMPARE(frm.sgConnections->rowCount(), 4);
        QCOMPARE(frm.sgConnections->columnCount(), 1);
        QCOMPARE(frm.sgConnections->item(0, 0)->text(), QString("Connection"));
        QCOMPARE(frm.sgConnections->item(3, 0)->text(), QString("Backup"));
        // The choice starts on the first name, not on the header in row 0.
        QCOMPARE(frm.sgConnections->currentRow(), 1);
        // The header row takes no part in the choice.
        QVERIFY(!(frm.sgConnections->item(0, 0)->flags() & (Qt::ItemIsSelectable | Qt::ItemIsEnabled)));
        QCOMPARE(frm.windowTitle(), QString("Choose connection"));
        QVERIFY(!(frm.windowFlags() & Qt::WindowCloseButtonHint));
    }

    // The rows count the header as 0, so row 3 is the third name. The first case selects the row
    // that is current from the start.
    void connectionChooserOkTakesTheCurrentName_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first, as it starts") << 1 << "Production";
        QTest::newRow("third") << 3 << "Backup";
    }

    void connectionChooserOkTakesTheCurrentName()
    {
        QFETCH(int, row);
        QFETCH(QString, expected);
        TChooseConnectionFrm frm;
        frm.SetConnections({"Production", "Test", "Backup"});
        QTimer::singleShot(0, &frm, [&] {
            frm.sgConnections->setCurrentCell(row, 0);
            frm.btnOk->click();
        });
        // exec blocks until the queued click on OK; GetConnection is read after the dialog has
        // closed and must still know the choice.
        QCOMPARE(frm.exec(), int(QDialog::Accepted));
        QCOMPARE(frm.GetConnection(), expected);
    }

    void connectionChooserThroughTheLoginUi()
    {
        TDialogLoginUI ui;
        QString name = "unchanged";
        QTimer::singleShot(0, this, [] {
            // The cast gives null when another kind of dialog, or none, is active, which the check
            // below turns into a failure.
            auto *frm = qobject_cast<TChooseConnectionFrm *>(QApplication::activeModalWidget());
            QVERIFY(frm);
            frm->sgConnections->setCurrentCell(2, 0);
            frm->btnOk->click();
        });
        QVERIFY(ui.ChooseConnection({"Production", "Test"}, name));
        // Row 2 is the second name because of the header, so "unchanged" must have been replaced
        // by "Test".
        QCOMPARE(name, QString("Test"));
    }

    void areaChooserSelection_data()
    {
        QTest::addColumn<QString>("orgArea");
        QTest::addColumn<QString>("selectedText");
        QTest::newRow("match") << "south"
                               << "South";
        // An area that is not in the list selects the first item after sorting, "Central", not the
        // first one added, "South".
        QTest::newRow("no match picks the first") << "west"
                                                  << "Central";
        QTest::newRow("none given picks the first") << ""
                                                    << "Central";
        // Sorting ignores case but the search for the key name does not: "SOUTH" does not find
        // "south", so the first item is taken.
        QTest::newRow("key names match exactly") << "SOUTH"
                                                 << "Central";
    }

    void areaChooserSelection()
    {
        QFETCH(QString, orgArea);
        QFETCH(QString, selectedText);
        // The areas are added out of order, and "north" is in lower case on purpose: a sort by
        // character code would put it after "South".
        TAreas areas({{"south", "South"}, {"north", "north"}, {"central", "Central"}});
        TChooseAreaForm frm;
        frm.Fill(orgArea, *areas.List);
        // Sorted by text, case ignored.
        QStringList texts;
        for (int i = 0; i < frm.cbArea->count(); ++i)
            texts.append(frm.cbArea->itemText(i));
        QCOMPARE(texts, QStringList({"Central", "north", "South"}));
        QCOMPARE(frm.cbArea->currentText(), selectedText);
        QVERIFY(frm.btnOk->isEnabled());
    }

    void areaChooserExecute_data()
    {
        QTest::addColumn<bool>("pressOk");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("orgArea");
        QTest::newRow("OK takes the key name") << true << true << "north";
        // With Abort the caller's variable must keep "west", although an item was selected in the
        // dialog before the click.
        QTest::newRow("Abort keeps the area") << false << false << "west";
    }

    void areaChooserExecute()
    {
        QFETCH(bool, pressOk);
        QFETCH(bool, result);
        QFETCH(QString, orgArea);
        // "South" is added first but sorts after "North", so index 0 in the dialog stands for the
        // key name "north".
        TAreas areas({{"south", "South"}, {"north", "North"}});
        TDialogLoginUI ui;
        QString area = "west";
        QTimer::singleShot(0, this, [pressOk] {
            auto *frm = qobject_cast<TChooseAreaForm *>(QApplication::activeModalWidget());
            QVERIFY(frm);
            frm->cbArea->setCurrentIndex(0); // North
            (pressOk ? frm->btnOk : frm->btnAbort)->click();
        });
        QCOMPARE(ui.ChooseArea(area, *areas.List), result);
        QCOMPARE(area, orgArea);
    }

    // With no areas there is nothing to fall back on: the wanted "south" is not added, OK stays
    // disabled and the selected area is empty.
    void areaChooserWithoutAreas()
    {
        TAreas areas({});
        TChooseAreaForm frm;
        frm.Fill("south", *areas.List);
        QCOMPARE(frm.cbArea->count(), 0);
        QVERIFY(!frm.btnOk->isEnabled());
        QCOMPARE(frm.SelectedArea(), QString());
    }
};

QTEST_MAIN(ChoosersTest)
#include "choosers_qtest.moc"
