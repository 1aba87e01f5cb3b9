// The window "Contact data, value sets" inside Admin against the three test servers: the eligible keys,
// new values with their made names, the short-name and name rules, the "In tasks" state from the
// area's exclusions, deleting, saving on OK, and the discard question before another area.
#include "agentapp/gui/tests/gridcut_helper.h"
#include "agentapp/gui/valuesetform.h"

#include "model/orgarea.h"
#include "model/valueset.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/sellistframe.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QProgressBar>
#include <QTabWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// Used for the grid of sets and for the grid of values, since the objects of both answer with
// their short name. Row 0 with the captions is left out, and -1 means that no row has the key.
int VstRowOfKey(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// Works through the cell's editor like a user would, but setText sends no key events. If the cell
// opens no editor, as when the question about a set's first value is cancelled, the text goes
// nowhere and no failure is raised.
void VstType(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    if (auto *le = qobject_cast<QLineEdit *>(Grid->CurrentEditor()))
        le->setText(Text);
    Grid->CommitEditor();
}

// The administrator opens "In tasks" and chooses an entry.
void VstChooseState(TRQGridFrame *Grid, int Row, const QString &Entry)
{
    Grid->GoToCell(vvcInTasks, Row);
    Grid->Edit(vvcInTasks, Row);
    // The combo box exists only while the cell is being edited, so it is fetched anew for each
    // choice. Its entries depend on the value: one left out of some task types also offers a
    // "Some" entry with a count.
    auto *cb = qobject_cast<QComboBox *>(Grid->CurrentEditor());
    QVERIFY(cb);
    const int i = cb->findText(Entry);
    // findText gives -1 for an entry that is not offered. Setting that index would clear the
    // choice, so the helper stops first.
    QVERIFY2(i >= 0, qPrintable(Entry));
    cb->setCurrentIndex(i);
    Grid->CommitEditor();
}

void VstChooseSet(TValueSetFrm &Form, const QString &Key)
{
    const int row = VstRowOfKey(Form.cggSets, Key);
    QVERIFY2(row > 0, qPrintable(Key));
    // Going to the set's row normally makes the form show its values.
    Form.cggSets->GoToCell(vscKey, row);
    // If the values grid then has two rows at most, which is the caption and the blank row, the
    // set is shown by an explicit call. For a set that really is empty this just draws the same
    // rows again.
    if (Form.CurrentSet() && Form.CurrentSet()->DBName() == Key && Form.cggValues->RowCount() <= 2)
        Form.ShowSet();
}

} // namespace

// The tests choose an area, then a set, and then work on the values or on the task tab. The order
// matters, as the sets and their counts belong to the chosen area. After the window is done,
// Stored and StoredExclusions read the two tables it writes.
class TValueSetFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TValueSetFrm> FBed{QStringLiteral("actValueSet"), true};

    TSpHost &Host() { return FBed.Host(); }
    bool InWindow(const std::function<void(TValueSetFrm &)> &Inside) { return FBed.InWindow(Inside); }
    // Gives one string per value of the area, such as "segment|gold|Gold|1": key, short name, name
    // and the stored flag. The exclusions are in a table of their own and are read separately.
    QStringList Stored(const QString &Area)
    {
        return FBed.Column(QStringLiteral("SELECT udata_key || '|' || set_value || '|' || set_value_gui_desc || '|' || "
                                          "set_value_all_errands FROM udata_set_value WHERE orgarea_name = '%1' "
                                          "ORDER BY udata_key, set_value")
                               .arg(Area));
    }

    // South has twelve task types, West none.
    void SeedTaskTypes()
    {
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'wes', 'West')");
        // The ids run from 41 to 52 and the names from "Task 01" to "Task 12"; i = 5 gives id 45
        // and "Task 05". The two-digit number makes sorting by name agree with sorting by number.
        for (int i = 1; i <= 12; ++i)
            Host().Exec(QStringLiteral("INSERT INTO errand (errand_id, orgarea_name, errand_desc) VALUES "
                                       "('%1', 'sou', 'Task %2')")
                            .arg(40 + i)
                            .arg(i, 2, 10, QChar(u'0')));
        // Tin and iron are both stored with the flag 1. Their state in the window still follows
        // from the exclusions added next.
        Host().Exec("INSERT INTO udata_set_value (udata_key, orgarea_name, set_value, set_value_gui_desc, "
                    "set_value_all_errands) VALUES ('segment', 'sou', 'tin', 'Tin', 1), "
                    "('segment', 'wes', 'iron', 'Iron', 1)");
        // Tin is left out of 41, 42 and 43, which leaves 9 of South's 12 task types. Iron is left
        // out of 99, an id that no task type has, so this row must have no effect on its state.
        Host().Exec("INSERT INTO udata_set_limitation (udata_key, orgarea_name, set_value, errand_id) VALUES "
                    "('segment', 'sou', 'tin', '41'), ('segment', 'sou', 'tin', '42'), ('segment', 'sou', 'tin', "
                    "'43'), ('segment', 'wes', 'iron', '99')");
    }
    // The ids come back as text, sorted, so that a test can count them or look for a single one.
    QStringList StoredExclusions(const QString &Area, const QString &Value)
    {
        return FBed.Column(QStringLiteral("SELECT errand_id FROM udata_set_limitation WHERE orgarea_name = '%1' AND "
                                          "set_value = '%2' ORDER BY errand_id")
                               .arg(Area, Value));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        // Whatever the test bed brought into these four tables is removed, since the tests compare
        // whole areas and exact counts.
        Host().Exec("DELETE FROM udata");
        Host().Exec("DELETE FROM udata_set_value");
        Host().Exec("DELETE FROM udata_set_limitation");
        Host().Exec("DELETE FROM errand");
        // ani and outcome are permanent, segment and lang are not. lang gets no values below,
        // which makes it the set for trying a first value.
        Host().Exec("INSERT INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                    "('ani', 'Caller number', 'read', 'store', 1), ('outcome', 'Outcome', 'write', 'store', 1), "
                    "('segment', 'Segment', 'write', 'store', 0), ('lang', 'Language', 'write', 'store', 0)");
        Host().Exec("INSERT INTO errand (errand_id, orgarea_name, errand_desc) VALUES ('21', 'nor', 'Invoice'), "
                    "('22', 'nor', 'Delivery'), ('23', 'nor', 'Warranty')");
        // Gold stands in both North and South under the same short name, so a save in one area
        // that touched the other would show.
        Host().Exec("INSERT INTO udata_set_value (udata_key, orgarea_name, set_value, set_value_gui_desc, "
                    "set_value_all_errands) VALUES ('segment', 'nor', 'gold', 'Gold', 1), "
                    "('segment', 'nor', 'silver', 'Silver', 0), ('segment', 'nor', 'bronze', 'Bronze', 1), "
                    "('segment', 'sou', 'gold', 'Gold', 1)");
        // With North's three task types this gives each possible state: gold has no exclusion,
        // silver has one and bronze has all three.
        Host().Exec("INSERT INTO udata_set_limitation (udata_key, orgarea_name, set_value, errand_id) VALUES "
                    "('segment', 'nor', 'silver', '21'), ('segment', 'nor', 'bronze', '21'), "
                    "('segment', 'nor', 'bronze', '22'), ('segment', 'nor', 'bronze', '23')");
    }
    void cleanup()
    {
        Host().ClearFaults();
        FBed.EndChecked();
    }

    void keysValuesAndTheirRules()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TValueSetFrm &form) {
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("Contact data, value sets"));
            // The area has to come first, because the values and their counts are those of one
            // area.
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // No permanent key but "outcome".
            QCOMPARE(VstRowOfKey(form.cggSets, QStringLiteral("ani")), -1);
            QVERIFY(VstRowOfKey(form.cggSets, QStringLiteral("outcome")) > 0);
            // Three are the values of North; South's gold is not counted.
            QCOMPARE(form.cggSets->Cells(vscValues, VstRowOfKey(form.cggSets, QStringLiteral("segment"))),
                     QStringLiteral("3"));
            VstChooseSet(form, QStringLiteral("segment"));
            TRQGridFrame *grid = form.cggValues;
            // The state comes from counting exclusions against the area's three task types: none
            // gives "All", one leaves "Some (2)", three give "None". The stored flag does not
            // decide it, for gold and bronze both have 1.
            QCOMPARE(grid->Cells(vvcInTasks, VstRowOfKey(grid, QStringLiteral("gold"))), QStringLiteral("All"));
            QCOMPARE(grid->Cells(vvcInTasks, VstRowOfKey(grid, QStringLiteral("silver"))), QStringLiteral("Some (2)"));
            QCOMPARE(grid->Cells(vvcInTasks, VstRowOfKey(grid, QStringLiteral("bronze"))), QStringLiteral("None"));
            // A short name standing as a name, plain and with "_1", gives "_2".
            VstType(grid, vvcGuiName, VstRowOfKey(grid, QStringLiteral("gold")), QStringLiteral("plat"));
            VstType(grid, vvcGuiName, VstRowOfKey(grid, QStringLiteral("silver")), QStringLiteral("plat_1"));
            VstType(grid, vvcDBName, grid->RowCount() - 1, QStringLiteral("plat"));
            // Rows are looked up again after a value is added or renamed, because the values are
            // kept in order of name and may have moved.
            const int plat = VstRowOfKey(grid, QStringLiteral("plat"));
            QVERIFY(plat > 0);
            QCOMPARE(grid->Cells(vvcGuiName, plat), QStringLiteral("plat_2"));
            // The count follows the new value at once, before anything is saved.
            QCOMPARE(form.cggSets->Cells(vscValues, VstRowOfKey(form.cggSets, QStringLiteral("segment"))),
                     QStringLiteral("4"));
            // Short names differ without regard to case; names exactly.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            VstType(grid, vvcDBName, grid->RowCount() - 1, QStringLiteral("GOLD"));
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("The short name already exists."));
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            VstType(grid, vvcGuiName, plat, QStringLiteral("Bronze"));
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("The name already exists."));
            // Delete: the stored value is marked, the count follows.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            grid->GoToCell(vvcGuiName, VstRowOfKey(grid, QStringLiteral("bronze")));
            grid->StdDel();
            // Bronze keeps its row but is marked as deleted and no longer counted, so 4 goes back
            // to 3.
            QCOMPARE(form.cggSets->Cells(vscValues, VstRowOfKey(form.cggSets, QStringLiteral("segment"))),
                     QStringLiteral("3"));
            // Ctrl+Z undoes a delete; a second delete stays.
            QCOMPARE(form.miUndo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
            // Silver is renamed before it is deleted, so that the undo has something to lose: it
            // must bring the value back with the new name still pending, not as the server holds
            // it.
            VstType(grid, vvcGuiName, VstRowOfKey(grid, QStringLiteral("silver")), QStringLiteral("Argent"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            grid->GoToCell(vvcGuiName, VstRowOfKey(grid, QStringLiteral("silver")));
            grid->StdDel();
            QVERIFY(grid->RQObjects(VstRowOfKey(grid, QStringLiteral("silver")))->IsDeleted());
            form.miUndo->trigger();
            // The object is taken from the grid again after the undo and not reused from before
            // it.
            TRQObject *silver = grid->RQObjects(VstRowOfKey(grid, QStringLiteral("silver")));
            QVERIFY(!silver->IsDeleted());
            QVERIFY(silver->IsChanged());
            QCOMPARE(form.cggSets->Cells(vscValues, VstRowOfKey(form.cggSets, QStringLiteral("segment"))),
                     QStringLiteral("3"));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // Bronze is gone, gold has its new name, the new value has the made name "plat_2", and
        // silver keeps its flag 0 beside the name given before the undone delete.
        QCOMPARE(Stored(QStringLiteral("nor")),
                 (QStringList{"segment|gold|plat|1", "segment|plat|plat_2|1", "segment|silver|Argent|0"}));
        QCOMPARE(Stored(QStringLiteral("sou")), (QStringList{"segment|gold|Gold|1"}));
    }

    // A short name typed on the blank row makes the value and opens the name editor on its row.
    void theNameEditorFollowsTheShortName()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TValueSetFrm &form) {
            form.show();
            // The test reads the current editor, so the window has to be really on the screen
            // before anything is typed.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            VstChooseSet(form, QStringLiteral("segment"));
            TRQGridFrame *grid = form.cggValues;
            VstType(grid, vvcDBName, grid->RowCount() - 1, QStringLiteral("plat"));
            // The name editor is opened after the short name has been taken, so pending events are
            // settled before it is looked for.
            SettleEvents();
            const int plat = VstRowOfKey(grid, QStringLiteral("plat"));
            QVERIFY(plat > 0);
            QCOMPARE(grid->Row(), plat);
            QCOMPARE(grid->Col(), int(vvcGuiName));
            // The cast gives both sides the same pointer type, which QCOMPARE requires.
            QCOMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.edtGuiName));
            // The editor already holds the made name; this replaces it, and the table is expected
            // to have the typed name.
            form.edtGuiName->setText(QStringLiteral("Platinum"));
            grid->CommitEditor();
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QVERIFY(Stored(QStringLiteral("nor")).contains(QStringLiteral("segment|plat|Platinum|1")));
    }

    // Insert on a value's row adds as Add does: the short name is typed on the blank last row and taken
    // with Return; the value stands at its place by name, and its name editor opens there.
    void insertAddsTheValueLastAndOpensItsName()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TValueSetFrm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            VstChooseSet(form, QStringLiteral("segment"));
            TRQGridFrame *grid = form.cggValues;
            // Row 1 holds a value, so this shows that Insert does not add above the current row
            // but goes to the blank one.
            grid->GoToCell(vvcDBName, 1);
            grid->Grid()->setFocus();
            // Focus may be granted with a delay by the window system, so this waits for it. A key
            // sent too early could miss the grid.
            QTRY_VERIFY(grid->Grid()->hasFocus());
            QTest::keyClick(grid->Grid(), Qt::Key_Insert);
            QCOMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.edtDBName));
            // The short-name editor stands on the last row, although the current row was the first
            // value's.
            QCOMPARE(grid->Row(), grid->RowCount() - 1);
            QTest::keyClicks(form.edtDBName, QStringLiteral("gov"));
            QTest::keyClick(form.edtDBName, Qt::Key_Return);
            SettleEvents();
            const int gov = VstRowOfKey(grid, QStringLiteral("gov"));
            // The made name is "gov", which follows "Gold" and comes before "Silver" when case is
            // disregarded, so the new value stands right below gold.
            QCOMPARE(gov, VstRowOfKey(grid, QStringLiteral("gold")) + 1);
            QCOMPARE(grid->Row(), gov);
            QCOMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.edtGuiName));
            // The editor is committed without a change, so the made name stays and is stored equal
            // to the short name.
            grid->CommitEditor();
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QVERIFY(Stored(QStringLiteral("nor")).contains(QStringLiteral("segment|gov|gov|1")));
    }

    // The values stand in the order the set keeps them, by name: a value added and named is shown at its
    // place before OK, and the window opened again, after the values were read back, shows that order.
    void valuesStandInTheOrderTheSetKeeps()
    {
        QVERIFY(FBed.Start());
        // Collects the names from top to bottom. Rows without an object are left out, so the blank
        // row adds no empty text.
        const auto names = [](TRQGridFrame *Grid) {
            QStringList texts;
            for (int r = 1; r < Grid->RowCount(); ++r)
                if (Grid->RQObjects(r))
                    texts << Grid->Cells(vvcGuiName, r);
            return texts;
        };
        // Both lists live outside the windows, so that what the first one showed can be compared
        // with the second.
        QStringList atOk, reopened;
        QVERIFY(InWindow([&](TValueSetFrm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            VstChooseSet(form, QStringLiteral("segment"));
            TRQGridFrame *grid = form.cggValues;
            // "aaa" would stand first if the short name decided the order. Named Copper, the value
            // belongs between Bronze and Gold, which tells the two orders apart.
            VstType(grid, vvcDBName, grid->RowCount() - 1, QStringLiteral("aaa"));
            SettleEvents();
            QCOMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.edtGuiName));
            form.edtGuiName->setText(QStringLiteral("Copper"));
            grid->CommitEditor();
            SettleEvents();
            // The order is read before OK, as the value has to be at its place without a save.
            atOk = names(grid);
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QVERIFY(InWindow([&](TValueSetFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            VstChooseSet(form, QStringLiteral("segment"));
            reopened = names(form.cggValues);
        }));
        QCOMPARE(atOk, (QStringList{"Bronze", "Copper", "Gold", "Silver"}));
        QCOMPARE(reopened, atOk);
        QVERIFY(Stored(QStringLiteral("nor")).contains(QStringLiteral("segment|aaa|Copper|1")));
    }

    // Reopened, the window fits the values of the set chosen next: a task state is not cut short.
    void anotherSetFitsInAReopenedWindow()
    {
        QVERIFY(FBed.Start());
        // outcome has no values, so the first window leaves a layout that never had to fit a task
        // state. The second one, in the same session, shows segment with its three states.
        for (const char *set : {"outcome", "segment"})
            QVERIFY(InWindow([&](TValueSetFrm &form) {
                form.show();
                QVERIFY(QTest::qWaitForWindowExposed(&form));
                ChooseArea(form.AreaFilter, QStringLiteral("North"));
                VstChooseSet(form, QString::fromLatin1(set));
                SettleEvents();
                // An empty text means that nothing in the grid is cut short; otherwise the text is
                // printed together with the set's name.
                const QString cut = GridCutText(form.cggValues);
                QVERIFY2(cut.isEmpty(), qPrintable(QString::fromLatin1(set) + QStringLiteral(": ") + cut));
            }));
    }

    // The question asks about discarding, so the answers work the other way round than in a
    // question about saving: Yes drops the changes and No stores them.
    void discardingBeforeAnotherArea_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes: the next area without saving") << int(QMessageBox::Yes);
        QTest::newRow("No: saved, then the next area") << int(QMessageBox::No);
        QTest::newRow("Cancel: the area stays") << int(QMessageBox::Cancel);
    }
    // A value is added to lang in North and South is chosen while it is still unsaved. The answer
    // decides both which area is shown afterwards and whether the value reaches the table.
    void discardingBeforeAnotherArea()
    {
        QFETCH(int, answer);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TValueSetFrm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            VstChooseSet(form, QStringLiteral("lang"));
            VstType(form.cggValues, vvcDBName, form.cggValues->RowCount() - 1, QStringLiteral("fi"));
            // The answer is queued first, because the question comes up while the area is being
            // changed.
            MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Discard all unsaved changes?"));
            // Only Cancel keeps North; after Yes and after No the form goes on to South.
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(),
                     answer == QMessageBox::Cancel ? QStringLiteral("nor") : QStringLiteral("sou"));
            // After Cancel the value is still pending, so closing needs leave to discard it as
            // well.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.reject();
            QVERIFY(!form.isVisible());
        }));
        // The value is stored with its made name "fi", and this must be so after No alone. In the
        // Cancel case it was dropped when the window was closed.
        QCOMPARE(Stored(QStringLiteral("nor")).contains(QStringLiteral("lang|fi|fi|1")), answer == QMessageBox::No);
    }

    void theStateOfAValueTowardsTheTaskTypes()
    {
        // The task types are added before Start, as part of the data the window begins with.
        SeedTaskTypes();
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TValueSetFrm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            VstChooseSet(form, QStringLiteral("segment"));
            TRQGridFrame *grid = form.cggValues;
            const int tin = VstRowOfKey(grid, QStringLiteral("tin"));
            QCOMPARE(grid->Cells(vvcInTasks, tin), QStringLiteral("Some (9)"));
            // Included in 9 of 12: seven names and the rest counted.
            QCOMPARE(form.InTasksHint(*grid->RQObjects(tin), grid->Cells(vvcInTasks, tin)),
                     QStringLiteral("This value is included in some task types:\nTask 04\nTask 05\nTask 06\nTask "
                                    "07\nTask 08\nTask 09\nTask 10\n... 2 more ..."));
            QCOMPARE(form.StateEntries(*grid->RQObjects(tin)),
                     (QStringList{"All", "None", "Some (9)"}));
            // "None" for gold: twelve exclusions to confirm; Cancel keeps everything.
            VstChooseState(grid, VstRowOfKey(grid, QStringLiteral("gold")), QStringLiteral("None"));
            QCOMPARE(grid->Cells(vvcInTasks, VstRowOfKey(grid, QStringLiteral("gold"))), QStringLiteral("None"));
            // Nothing is sent yet: OK first asks, and Cancel has to leave the window open with
            // gold still at "None".
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            // The numbers come from gold alone: one value newly left out of everything, and one
            // operation for each of South's 12 task types.
            QCOMPARE(MessageBoxHook::ShownTexts().last(),
                     QStringLiteral("Saving will (also) exclude 1 value set value(s) from all task types.\r\nThe "
                                    "changes require a fair amount of database operations (12). This may take a "
                                    "while.\r\nPlease confirm."));
            // With Cancel as the default, pressing Return by habit does not start the long save.
            QCOMPARE(MessageBoxHook::Shown().last().DefaultButton, QMessageBox::Cancel);
            // A "Some" entry takes the unsaved exclusions back.
            VstChooseState(grid, VstRowOfKey(grid, QStringLiteral("tin")), QStringLiteral("All"));
            QCOMPARE(grid->Cells(vvcInTasks, VstRowOfKey(grid, QStringLiteral("tin"))), QStringLiteral("All"));
            // "Some (9)" is still offered after "All" was chosen, because it stands for the three
            // exclusions the server holds.
            VstChooseState(grid, VstRowOfKey(grid, QStringLiteral("tin")), QStringLiteral("Some (9)"));
            QCOMPARE(grid->Cells(vvcInTasks, VstRowOfKey(grid, QStringLiteral("tin"))), QStringLiteral("Some (9)"));

            // The task tab: moves become exclusions.
            form.pcTabs->setCurrentWidget(form.tsTasks);
            // On this tab the selected list holds the values included in the task type and the
            // available list those left out of it. Changes made on the first tab count here
            // although they are not saved.
            form.cbTask->setCurrentIndex(form.cbTask->findText(QStringLiteral("Task 01")));
            QCOMPARE(form.slfInTask->SelectedObjects().Count(), 0); // gold excluded now, tin stored excluded
            QCOMPARE(form.slfInTask->AvailableObjects().Count(), 2);
            form.cbTask->setCurrentIndex(form.cbTask->findText(QStringLiteral("Task 05")));
            // Tin is left out of Task 01 to Task 03 only, so it is included in Task 05. Gold is
            // left out of all twelve and stands in the available list.
            QCOMPARE(form.slfInTask->SelectedObjects().Count(), 1);
            form.slfInTask->lbAvailable->selectAll();
            form.slfInTask->btnSelect->click();
            // Moving gold over takes back one of its twelve exclusions, which is why the first tab
            // then says "Some (1)".
            QCOMPARE(form.slfInTask->SelectedObjects().Count(), 2);
            form.pcTabs->setCurrentWidget(form.tsBase);
            QCOMPARE(grid->Cells(vvcInTasks, VstRowOfKey(grid, QStringLiteral("gold"))), QStringLiteral("Some (1)"));

            // Deleting a stored value too: the save goes value by value with its progress.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            grid->GoToCell(vvcGuiName, VstRowOfKey(grid, QStringLiteral("tin")));
            grid->StdDel();
            int steps = 0;
            // The form calls this during the save. The function refers to the local counter, so it
            // is taken away again before that counter goes out of scope.
            form.OnSaveStep = [&](int) {
                ++steps;
                QVERIFY(form.pbProgress->isVisible() || !form.isVisible());
                // Both buttons are disabled while the save runs, so that neither a second save nor
                // a cancel can start in the middle of it.
                QVERIFY(!form.btnOK->isEnabled() && !form.btnCancel->isEnabled());
            };
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnOK->click();
            form.OnSaveStep = nullptr;
            // Two values had something to save, the exclusions of gold and the delete of tin, and
            // each makes one step.
            QCOMPARE(steps, 2);
            QVERIFY(!form.isVisible());
            QVERIFY(!form.pbProgress->isVisible());
            // The window is closed but the form still exists, so its lists can be checked: after
            // the save the deleted value is gone for good and just gold is counted.
            QCOMPARE(VstRowOfKey(grid, QStringLiteral("tin")), -1);
            QCOMPARE(form.cggSets->Cells(vscValues, VstRowOfKey(form.cggSets, QStringLiteral("segment"))),
                     QStringLiteral("1"));
            QVERIFY(!form.Modified());
            Host().ClearCallLog();
            // click() works on a hidden window too. A second OK must find nothing left to send, so
            // no call for the value sets appears in the cleared log.
            form.btnOK->click();
            QVERIFY(Host().CallLog().filter(QStringLiteral("AValueSet")).isEmpty());
        }));
        QCOMPARE(Stored(QStringLiteral("sou")), (QStringList{"segment|gold|Gold|1"}));
        // Twelve exclusions less the one for Task 05, whose id is 45, make 11. Gold's flag in the
        // table stays 1 all the same.
        QCOMPARE(StoredExclusions(QStringLiteral("sou"), QStringLiteral("gold")).size(), 11);
        QVERIFY(!StoredExclusions(QStringLiteral("sou"), QStringLiteral("gold")).contains(QStringLiteral("45")));
        // Tin's three exclusions have to go with the value, or they would be left without one.
        QVERIFY(StoredExclusions(QStringLiteral("sou"), QStringLiteral("tin")).isEmpty());
    }

    // A value's name typed and its editor still open when the task tab is chosen: the tab's lists name the
    // value as typed, as OK then stores it.
    void theTaskTabShowsANameStillBeingTyped()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TValueSetFrm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            VstChooseSet(form, QStringLiteral("segment"));
            TRQGridFrame *grid = form.cggValues;
            const int gold = VstRowOfKey(grid, QStringLiteral("gold"));
            grid->GoToCell(vvcGuiName, gold);
            // The editor is left open on purpose and nothing is committed here. Changing the tab
            // has to take the typed text over before the lists are filled.
            grid->Edit(vvcGuiName, gold);
            auto *edit = qobject_cast<QLineEdit *>(grid->CurrentEditor());
            QVERIFY(edit);
            edit->setText(QStringLiteral("Golden"));
            form.pcTabs->setCurrentWidget(form.tsTasks);
            QStringList shown;
            // Both lists are searched, because the place of a value depends on the task type
            // chosen on the tab, which does not matter here.
            for (QListWidget *list : {form.slfInTask->lbAvailable, form.slfInTask->lbSelected})
                for (int i = 0; i < list->count(); ++i)
                    shown << list->item(i)->text();
            QVERIFY2(shown.contains(QStringLiteral("Golden")), qPrintable(shown.join(u',')));
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QVERIFY(Stored(QStringLiteral("nor")).contains(QStringLiteral("segment|gold|Golden|1")));
    }

    void anAreaWithoutTaskTypesAndTheFirstValue()
    {
        SeedTaskTypes();
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TValueSetFrm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("West"));
            VstChooseSet(form, QStringLiteral("segment"));
            // West has no task types, so there is nothing for iron to be left out of, and its
            // exclusion from the unknown id 99 does not turn the state into "None" or "Some".
            QCOMPARE(form.cggValues->Cells(vvcInTasks, VstRowOfKey(form.cggValues, QStringLiteral("iron"))),
                     QStringLiteral("All"));
            form.pcTabs->setCurrentWidget(form.tsTasks);
            QCOMPARE(form.cbTask->count(), 0);
            // Without a task type to be included in, the value is listed as available and the
            // selected list stays empty.
            QCOMPARE(form.slfInTask->AvailableObjects().Count(), 1);
            QCOMPARE(form.slfInTask->SelectedObjects().Count(), 0);
            form.pcTabs->setCurrentWidget(form.tsBase);
            // The first value of a set is asked about; Cancel opens no editor.
            VstChooseSet(form, QStringLiteral("lang"));
            TRQGridFrame *grid = form.cggValues;
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            grid->GoToCell(vvcDBName, grid->RowCount() - 1);
            // Edit is called directly and not through VstType, so that the test can see that no
            // editor is open after Cancel.
            grid->Edit(vvcDBName, grid->RowCount() - 1);
            QVERIFY(MessageBoxHook::ShownTexts().last().startsWith(
                QStringLiteral("Note: This is the first value in the value set.\r\n")));
            QVERIFY(!grid->CurrentEditor());
            // Cancel did not settle the matter for good: the next try asks again, and Ok opens the
            // editor for the short name.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            VstType(grid, vvcDBName, grid->RowCount() - 1, QStringLiteral("sv"));
            QVERIFY(VstRowOfKey(grid, QStringLiteral("sv")) > 0);
            // A refused add before another area: the message, the area and the new value stay.
            Host().InjectFault(QStringLiteral("AValueSetAddValue"), TSpFault{1, false, QString(), 0, 1});
            // No asks for a save instead of discarding, and that save is refused by the fault. Ok
            // then closes the message about it.
            MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::Ok});
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            QVERIFY(MessageBoxHook::ShownTexts().last().startsWith(
                QStringLiteral("The change could not be saved because: ")));
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("wes"));
            // The set is chosen once more before looking for the value, so the check does not
            // depend on which set the form shows after the refused change.
            VstChooseSet(form, QStringLiteral("lang"));
            const int sv = VstRowOfKey(form.cggValues, QStringLiteral("sv"));
            QVERIFY(sv > 0);
            // The value still counts as new, so a later save would try to add it again. The fault
            // was good for one call.
            QVERIFY(form.cggValues->RQObjects(sv)->IsNew());
            // The unsaved value would hold up closing with the discard question, and Yes lets it
            // go.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.reject();
        }));
    }

    // The demo's set of North at the window's starting size: no value or task state cut short.
    void theDemoSetFitsAtTheStartingSize()
    {
        // The four tables filled by init are emptied again, so that the demo data stands alone and
        // its widths are the ones measured.
        Host().Exec("DELETE FROM udata");
        Host().Exec("DELETE FROM udata_set_value");
        Host().Exec("DELETE FROM udata_set_limitation");
        Host().Exec("DELETE FROM errand");
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TValueSetFrm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // This key has to be among the demo's sets, otherwise the helper fails here.
            VstChooseSet(form, QStringLiteral("customerSpecificSegment"));
            // Column widths may still be adjusted by pending events, so these are settled before
            // the texts are measured.
            SettleEvents();
            for (TRQGridFrame *grid : {form.cggSets, form.cggValues}) {
                const QString cut = GridCutText(grid);
                // The grid's object name is printed too, as the loop checks two grids and the text
                // alone would not tell which one is meant.
                QVERIFY2(cut.isEmpty(), qPrintable(grid->objectName() + QStringLiteral(" ") + cut));
            }
        }));
    }

    // Makes two pictures, one of each tab, when the variable names an existing folder. Without the
    // variable the test is skipped.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // The colours are set up before Start and before any grid of this test is drawn.
        InstallPaletteColorResolver();
        BuildGridColourTables();
        Host().Exec("DELETE FROM udata");
        Host().Exec("DELETE FROM udata_set_value");
        Host().Exec("DELETE FROM udata_set_limitation");
        Host().Exec("DELETE FROM errand");
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TValueSetFrm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            VstChooseSet(form, QStringLiteral("customerSpecificSegment"));
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("value-sets.png"), "PNG"));
            form.pcTabs->setCurrentWidget(form.tsTasks);
            // The second task type is chosen where there is one; with a single entry or none the
            // box is left as it is.
            if (form.cbTask->count() > 1)
                form.cbTask->setCurrentIndex(1);
            // The change of tab and task type has to be painted before the second picture is
            // taken.
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("value-sets-tasks.png"), "PNG"));
        }));
    }
};

QTEST_MAIN(TValueSetFrmTest)
#include "valuesetform_admin_qtest.moc"
