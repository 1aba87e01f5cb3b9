// The window "Entrances, menu choices and task types" inside Admin against the three test servers: its tabs
// by the administrator's rights, the sub-area panel, the name rules, deletions a call flow blocks, a save
// that failed half-way and the next OK, a name typed as the find filter follows, and closing.
#include "routing/gui/entrmenutaskfrm.h"

#include "model/entrance.h"
#include "model/task.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/sellistframe.h"
#include "slevtreat_helper.h"

#include <QAbstractItemView>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>

// Drives the real window through its grids, editors and buttons, then reads the server tables to
// see what reached them. Each test grants rights, starts the bed, opens the window through a menu
// action and works inside a lambda; where saving matters, an SQL query follows once the window is
// gone. Rights and extra rows go in before Start, except where a test wants the window's copy to
// be out of date. Message boxes are answered from a prepared queue, and their texts are recorded,
// so a test notes the count first and looks at what came after it.
class TEntrMenuTaskFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TEntrMenuTaskFrm> FBed{QStringLiteral("actErrand")};

    // Gives the admin agent the "own" right on each class named. The description equals the class
    // name except for ivByErrand, whose readable text the sub-area label later has to show. The
    // tests call it before Start.
    void Grant(const QStringList &Classes)
    {
        for (const QString &c : Classes)
            FBed.Servers->Host().Exec(
                "INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
                "object_class_gui_description) VALUES ('admin', 'own', 'Own', :c, :d)",
                {{"c", c}, {"d", c == "ivByErrand" ? QStringLiteral("Contact view by task type") : c}});
    }
    // Runs Inside on the window that Action opens. A failing QVERIFY or QCOMPARE in the lambda
    // returns from the lambda only, so the result of this call must be checked as well before the
    // test goes on to its queries.
    bool InWindow(const QString &Action, const std::function<void(TEntrMenuTaskFrm &)> &Inside,
                  const std::function<void()> &BeforeClose = {})
    {
        return FBed.InOtherWindow<TEntrMenuTaskFrm>(Action, Inside, false, BeforeClose);
    }
    QStringList Column(const QString &Sql) { return FBed.Column(Sql); }
    // The last grid row is the one for new entries; text typed there creates an object. Its index
    // moves as rows are added, so ask again for each entry.
    static int BlankRow(TRQGridFrame *Grid) { return Grid->RowCount() - 1; }
    // DoCanEdit answers through its reference argument. The flag starts as true, so a cell counts
    // as editable unless the handler turns it off.
    static bool CanEdit(TRQGridFrame *Grid, int Col, int Row)
    {
        bool can = true;
        Grid->DoCanEdit(Col, Row, can);
        return can;
    }
    // StdDelete takes no row and works on the current one, so the cell has to be selected first.
    // The object is only marked as deleted; the server row goes when the window saves.
    static void Delete(TRQGridFrame *Grid, int Row)
    {
        Grid->GoToCell(0, Row);
        Grid->StdDelete();
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Runs before every data row too, so no test sees the rows or renames of an earlier one. If
    // Begin fails, the QVERIFY returns before the area rights are granted.
    void init()
    {
        QVERIFY(FBed.Begin());
        GrantWholeAreas(FBed.Servers->Host());
    }
    void cleanup()
    {
        FBed.Servers->Host().ClearMalformedCalls();
        FBed.End();
    }

    // Which tabs show, and where each action opens the window.
    void tabsFollowTheRights_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<bool>>("shown");
        // The index of the tab expected in front, counted over all three tabs whether shown or
        // not. Hiding a tab does not renumber the others: task types stay 2 even when they are the
        // only tab.
        QTest::addColumn<int>("active");
        QTest::newRow("all, entrances action") << QStringList{"entrance", "menu", "errand"} << "actEntranceMenuChoice"
                                               << QList<bool>{true, true, true} << 0;
        QTest::newRow("all, task types action") << QStringList{"entrance", "menu", "errand"} << "actErrand"
                                                << QList<bool>{true, true, true} << 2;
        QTest::newRow("task types alone") << QStringList{"errand"} << "actErrand" << QList<bool>{false, false, true}
                                          << 2;
        // The action asks for entrances, but tab 0 is hidden for lack of the right, so the window
        // has to fall forward to tab 1.
        QTest::newRow("without entrances") << QStringList{"menu", "errand"} << "actEntranceMenuChoice"
                                           << QList<bool>{false, true, true} << 1;
    }
    void tabsFollowTheRights()
    {
        QFETCH(QStringList, rights);
        QFETCH(QString, action);
        QFETCH(QList<bool>, shown);
        QFETCH(int, active);
        Grant(rights);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow(action, [&](TEntrMenuTaskFrm &form) {
            QCOMPARE(form.windowTitle(), QStringLiteral("Entrances, menu choices and task types"));
            for (int i = 0; i < 3; ++i)
                QCOMPARE(form.pcMain->isTabVisible(i), shown.at(i));
            QCOMPARE(form.ActiveTag(), active);
            // The active tab's list is read for the area.
            ChooseArea(form.AreaFilter, "North");
            // The test data holds three entrances, two menu choices and two task types for North,
            // listed in tab order. With active = 2 the expected count is therefore 2.
            QCOMPARE(form.ListOf(active)->Count(), (QList<int>{3, 2, 2}.at(active)));
        }));
    }

    // Entrances: e-mail, chat and flow entrances are in use; a saved name is locked; names are unique
    // without regard to case.
    void entranceRules()
    {
        Grant({"entrance", "menu", "errand"});
        // An entrance that no call flow uses, stored in capitals. It serves as the counterpart to
        // the three that are in use and as the name that "abc" must collide with.
        FBed.Servers->Host().Exec("INSERT INTO entrance (entrance_desc, orgarea_name, status) VALUES ('ABC', 'nor', 'open')");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow("actEntranceMenuChoice", [&](TEntrMenuTaskFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            TRQGridFrame *grid = form.rqgEntrance;
            const int sales = RowOfKey(grid, "Sales entrance");
            const int abc = RowOfKey(grid, "ABC");
            auto *support = static_cast<TEntrance *>(grid->RQObjects(RowOfKey(grid, "Support entrance")));
            auto *web = static_cast<TEntrance *>(grid->RQObjects(RowOfKey(grid, "Web entrance")));
            QVERIFY(static_cast<TEntrance *>(grid->RQObjects(sales))->UsedInCallFlow());
            QVERIFY(support->EmailEntrance() && web->ChatEntrance());
            QVERIFY(!static_cast<TEntrance *>(grid->RQObjects(abc))->UsedInCallFlow());
            // In use: never deleted here, and the hint over the icon says why.
            for (const QString &key : {"Sales entrance", "Support entrance", "Web entrance"}) {
                // The row is looked up by key again for each use rather than kept, because grid
                // positions can shift while entries are deleted or added.
                Delete(grid, RowOfKey(grid, key));
                QVERIFY(!grid->RQObjects(RowOfKey(grid, key))->IsDeleted());
            }
            QCOMPARE(form.CellHint(TEntrMenuTaskFrm::ttEntrance, 0, RowOfKey(grid, "Web entrance"), true),
                     QStringLiteral("Chat entrances cannot be deleted here.\r\nTo manage chat entrances, open the "
                                    "chat entrances form."));
            QVERIFY(!CanEdit(grid, 0, abc));
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            // The number of boxes so far is the index of the next one. Reading it with value()
            // gives an empty string if no box came, so the comparison fails cleanly instead of
            // running past the end of the list.
            const int shown = MessageBoxHook::ShownTexts().size();
            TypeInCell(grid, 0, BlankRow(grid), "abc");
            QCOMPARE(MessageBoxHook::ShownTexts().value(shown), QStringLiteral("The name \"abc\" is already in use."));
            // Three entrances from the test data plus ABC: the refused name must not leave an
            // entry behind.
            QCOMPARE(form.ListOf(0)->Count(), 4);
            TypeInCell(grid, 0, BlankRow(grid), "Evening entrance");
            const int added = RowOfKey(grid, "Evening entrance");
            QVERIFY(added > 0);
            // The name lock depends on the entry being saved, not on the column: ABC is locked
            // above, while this new entry can still be renamed until it is stored.
            QVERIFY(CanEdit(grid, 0, added));
            // Nobody typed a status; a new entrance starts as open, and the query at the end
            // checks that this value is also what gets stored.
            QCOMPARE(static_cast<TEntrance *>(grid->RQObjects(added))->Status(), QStringLiteral("open"));
            form.btnOK->click();
            // OK closes the window only when the save went through, so a window still visible
            // means a refusal, and the recorded messages explain it.
            QVERIFY2(!form.isVisible(), qPrintable(MessageBoxHook::ShownTexts().join(" / ")));
        }));
        QCOMPARE(Column("SELECT status FROM entrance WHERE entrance_desc = 'Evening entrance'"), QStringList{"open"});
    }

    // Task types: a stored id that breaks the rule locks the name; a deletion that a call flow blocks
    // (connected after the window read the list) is taken back and named while the rest is saved.
    void taskTypesAndBlockedDeletion()
    {
        Grant({"errand"});
        // Three roles: 9 is the deletion that gets blocked, x-1 has a hyphen in its id and so
        // breaks the id rule, and 8 is a deletion that should succeed in the same save.
        FBed.Servers->Host().Exec(
            "INSERT INTO errand (errand_id, orgarea_name, errand_desc, vdr_data_storage_days, vdr_media_storage_days) "
            "VALUES ('9', 'nor', 'Refund', 30, 30), ('x-1', 'nor', 'Legacy', 30, 30), ('8', 'nor', 'Spare', 1, 1)");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow("actErrand", [&](TEntrMenuTaskFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            TRQGridFrame *grid = form.rqgTask;
            QVERIFY(static_cast<TTask *>(grid->RQObjects(RowOfKey(grid, "5")))->UsedInCallFlow());
            // Column 0 is the id and column 1 the name. An id is locked once stored, as for 9
            // below, while the name stays open unless the id itself is invalid, as in x-1.
            QVERIFY(!CanEdit(grid, 1, RowOfKey(grid, "x-1")));
            QVERIFY(CanEdit(grid, 1, RowOfKey(grid, "9")));
            QVERIFY(!CanEdit(grid, 0, RowOfKey(grid, "9")));
            // Used by a flow: refused.
            Delete(grid, RowOfKey(grid, "5"));
            QVERIFY(!grid->RQObjects(RowOfKey(grid, "5"))->IsDeleted());
            // A flow takes task type 9 meanwhile.
            FBed.Servers->Host().Exec("INSERT INTO flow_errand (dialog_flow_id, dialog_object_id, errand_id, "
                                      "entrance_desc) VALUES (1, 11, 9, 'Sales entrance')");
            Delete(grid, RowOfKey(grid, "9"));
            Delete(grid, RowOfKey(grid, "8"));
            QVERIFY(grid->RQObjects(RowOfKey(grid, "9"))->IsDeleted());
            // An ordinary rename in the same save, to show that a blocked deletion does not hold
            // back other changes.
            TypeInCell(grid, 1, RowOfKey(grid, "7"), "Grievance");
            MessageBoxHook::SetNextAnswers({});
            const int shown = MessageBoxHook::ShownTexts().size();
            // A blocked deletion does not count as a failed save: the result is true and the user
            // learns of it from the message alone.
            QVERIFY(form.SaveChanges(false));
            // Comparing the whole remainder of the list proves that exactly one box appeared and
            // that it names Refund but not Spare.
            QCOMPARE(MessageBoxHook::ShownTexts().mid(shown),
                     QStringList{"The save operation was successful,\r\nexcept for the following 1 objects that "
                                 "could not be deleted: \r\nRefund.\r\nIt/they must first be disconnected from the "
                                 "corresponding call flow in Quor Harnel."});
            // Task type 9 is back as a plain saved entry, no longer marked as deleted, so a
            // further save would not try again. The row of 8 is gone, and RowOfKey reports that as
            // -1.
            QVERIFY(grid->RQObjects(RowOfKey(grid, "9"))->IsSaved());
            QCOMPARE(RowOfKey(grid, "8"), -1);
            // Cancel leaves without a question, the new change dropped.
            TypeInCell(grid, 1, RowOfKey(grid, "9"), "Refunds");
            const int before = MessageBoxHook::ShownTexts().size();
            form.btnCancel->click();
            QVERIFY(!form.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts().size(), before);
        }));
        // 9 still reads Refund, so the rename to Refunds was dropped by Cancel. 8 is missing and 7
        // has its new name, both from the one save.
        QCOMPARE(Column("SELECT errand_id || '|' || errand_desc FROM errand WHERE orgarea_name = 'nor' ORDER BY errand_id"),
                 (QStringList{"5|Order", "7|Grievance", "9|Refund", "x-1|Legacy"}));
    }

    // A new task type: its id first, then the editor moves to the name; both are sent in the bundle.
    void newTaskType()
    {
        Grant({"errand"});
        QVERIFY(FBed.Start());
        QVERIFY(InWindow("actErrand", [&](TEntrMenuTaskFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            TRQGridFrame *grid = form.rqgTask;
            // Typing the id alone is enough to create the entry; the name is still empty, which
            // the next step relies on.
            TypeInCell(grid, 0, BlankRow(grid), "Q");
            const int row = RowOfKey(grid, "Q");
            QVERIFY(row > 0);
            // Without a name the save stops at the missing cell.
            MessageBoxHook::SetNextAnswers({});
            const int shown = MessageBoxHook::ShownTexts().size();
            QVERIFY(!form.SaveChanges(false));
            QCOMPARE(MessageBoxHook::ShownTexts().value(shown), QStringLiteral("Missing value for Task type"));
            // The failed save also moves the grid to the name column, so the user lands on the
            // cell that needs a value.
            QCOMPARE(grid->Col(), 1);
            // The failed save can leave the name editor open on that cell; it is closed so that
            // the next typing starts from a fresh one.
            grid->HideEditor();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            // Order is already the name of task type 5 in the same area, so this checks that names
            // are unique, not only ids.
            TypeInCell(grid, 1, row, "Order");
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("The name already exists."));
            TypeInCell(grid, 1, row, "Questions");
            QVERIFY2(form.SaveChanges(false), qPrintable(MessageBoxHook::ShownTexts().join(" / ")));
        }));
        // The storage days were never entered. A task type created in the window is stored with -1
        // there, the same value an imported one carries.
        QCOMPARE(Column("SELECT errand_desc || '|' || vdr_data_storage_days FROM errand WHERE errand_id = 'Q'"),
                 QStringList{"Questions|-1"});
    }

    // Without the access function there is no panel, and only deleting a saved task type with sub areas
    // asks.
    void deleteQuestionWithoutPanel()
    {
        Grant({"errand"});
        FBed.Servers->Host().Exec(
            "INSERT INTO errand (errand_id, orgarea_name, errand_desc, vdr_data_storage_days, vdr_media_storage_days) "
            "VALUES ('9', 'nor', 'Refund', 30, 30)");
        // The sub-area link is what triggers the question on deletion. It is there before the
        // window reads its lists, even though no panel shows it.
        FBed.Servers->Host().Exec("INSERT INTO subarea_object (subarea_name, object_class_name, object_name) "
                                  "VALUES ('north_team2', 'errand', '9')");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow("actErrand", [&](TEntrMenuTaskFrm &form) {
            // The errand right alone does not bring the panel; it takes ivByErrand as well, as the
            // next test shows.
            QVERIFY(!form.HasSubAreaPanel());
            QVERIFY(form.pnlSubAreas->isHidden());
            ChooseArea(form.AreaFilter, "North");
            TRQGridFrame *grid = form.rqgTask;
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            const int shown = MessageBoxHook::ShownTexts().size();
            Delete(grid, RowOfKey(grid, "9"));
            // Exactly one more box: the question is asked once, and answering No raises no second
            // message.
            QCOMPARE(MessageBoxHook::ShownTexts().size(), shown + 1);
            QVERIFY(MessageBoxHook::ShownTexts().last().endsWith("Are sure you want to delete the task type?"));
            QVERIFY(!grid->RQObjects(RowOfKey(grid, "9"))->IsDeleted());
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            Delete(grid, RowOfKey(grid, "9"));
            // Yes only marks the entry. The SaveChanges call that follows does the deleting, which
            // the query after the window confirms.
            QVERIFY(grid->RQObjects(RowOfKey(grid, "9"))->IsDeleted());
            QVERIFY(form.SaveChanges(false));
        }));
        QVERIFY(Column("SELECT errand_id FROM errand WHERE errand_id = '9'").isEmpty());
    }

    // The sub-area panel: its label, and removing all sub areas of a saved task type after the question;
    // the relation is saved with the task type.
    void subAreaPanel()
    {
        Grant({"errand", "ivByErrand"});
        QVERIFY(FBed.Start());
        QVERIFY(InWindow("actErrand", [&](TEntrMenuTaskFrm &form) {
            QVERIFY(form.HasSubAreaPanel());
            // The quoted part is the description that Grant stored for ivByErrand, not the class
            // name, so the label must be taking it from the granted right.
            QCOMPARE(form.lblSubAreas->text(),
                     QStringLiteral("Sub areas for access function \"Contact view by task type\""));
            ChooseArea(form.AreaFilter, "North");
            TRQGridFrame *grid = form.rqgTask;
            grid->GoToCell(0, RowOfKey(grid, "5"));
            // The panel follows the current grid row; task type 5 has two sub areas in the test
            // data.
            QCOMPARE(form.slfSubAreas->lbSelected->count(), 2);
            QVERIFY(form.pnlSubAreas->isEnabled());
            // All of them out: the question; No keeps them.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            form.slfSubAreas->lbSelected->selectAll();
            form.slfSubAreas->UnselectClick();
            QVERIFY(MessageBoxHook::ShownTexts().last().endsWith(
                "Are sure you want to remove all sub areas from the task type?"));
            // After No the selection must be whole again, not partly emptied. The same two steps
            // are then repeated with Yes.
            QCOMPARE(form.slfSubAreas->lbSelected->count(), 2);
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.slfSubAreas->lbSelected->selectAll();
            form.slfSubAreas->UnselectClick();
            QCOMPARE(form.slfSubAreas->lbSelected->count(), 0);
            // Moving to another row hands the list to the task type.
            grid->GoToCell(0, RowOfKey(grid, "7"));
            // Editing the panel alone does not touch the task type. The row change is what carries
            // the emptied list over and marks 5 as changed, so it has to come before the save
            // here.
            QVERIFY(grid->RQObjects(RowOfKey(grid, "5"))->IsChanged());
            QVERIFY2(form.SaveChanges(false), qPrintable(MessageBoxHook::ShownTexts().join(" / ")));
        }));
        // Both links of 5 are gone, while the one belonging to 7 is untouched, although 7 was the
        // current row during the save.
        QCOMPARE(Column("SELECT object_name || '|' || subarea_name FROM subarea_object WHERE object_class_name = "
                        "'errand' ORDER BY 1"),
                 QStringList{"7|north_team1"});
    }

    // Entrances are saved one at a time: after the second of three failed, the next OK sends only what
    // did not go through.
    void failedEntranceSaveIsNotRepeated()
    {
        Grant({"entrance"});
        QVERIFY(FBed.Start());
        QVERIFY(InWindow("actEntranceMenuChoice", [&](TEntrMenuTaskFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            TRQGridFrame *grid = form.rqgEntrance;
            for (const QString &name : {"A entrance", "B entrance", "C entrance"})
                TypeInCell(grid, 0, BlankRow(grid), name);
            // Lets one call pass, fails the next with result 3, then stops interfering. With A, B
            // and C in order, A is stored, B fails, and a later attempt at B succeeds.
            TSpFault fault;
            fault.ResultCode = 3;
            fault.Skip = 1;
            fault.Times = 1;
            FBed.Servers->Host().InjectFault("AEntranceSet", fault);
            // The count is taken just before the save, so calls made while the window was opening
            // do not matter.
            const int calls = FBed.Servers->Host().CallCount("AEntranceSet");
            MessageBoxHook::SetNextAnswers({});
            const int shown = MessageBoxHook::ShownTexts().size();
            QVERIFY(!form.SaveChanges(false));
            QVERIFY(MessageBoxHook::ShownTexts().value(shown).startsWith("The change could not be saved because: "));
            // Two calls, A and B: the save stops at the first failure and C is not sent.
            QCOMPARE(FBed.Servers->Host().CallCount("AEntranceSet"), calls + 2);
            // The grid moves to the entry that failed, so the user sees which one the message is
            // about.
            QCOMPARE(grid->Row(), RowOfKey(grid, "B entrance"));
            QVERIFY(grid->RQObjects(RowOfKey(grid, "A entrance"))->IsSaved());
            QVERIFY(form.SaveChanges(false));
            // Two more calls, for B and C. A fifth would mean that A had been sent again although
            // it was already marked as saved.
            QCOMPARE(FBed.Servers->Host().CallCount("AEntranceSet"), calls + 4);
        }));
        // The underscore in LIKE stands for exactly one character, so A, B and C match while Sales
        // entrance and the others from the test data do not.
        QCOMPARE(Column("SELECT entrance_desc FROM entrance WHERE entrance_desc LIKE '_ entrance' ORDER BY 1"),
                 (QStringList{"A entrance", "B entrance", "C entrance"}));
    }

    // Imported task types: checked only with the reject option; a new one is added unsaved.
    void importTaskRows_data()
    {
        // The values in import order: id first, then name. The list may be shorter than that, as
        // in the row "no name".
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("reject");
        QTest::addColumn<QString>("error");
        // A missing id is refused even with reject off, because the entry could not be identified
        // without it. The other faults are reported only with reject on.
        QTest::newRow("no id") << QStringList{"", "Billing"} << false << "Missing value for Short name";
        QTest::newRow("bad id") << QStringList{"a-b", "Billing"} << true << "Invalid value for Short name: \"a-b\"";
        QTest::newRow("no name") << QStringList{"B"} << true << "Missing value for Task type";
        QTest::newRow("taken id") << QStringList{"5", "Billing"} << true << "The name already exists. (\"5\")";
        // The same gap as in "no name", but with reject off: the entry is accepted with an empty
        // name.
        QTest::newRow("unchecked") << QStringList{"B", ""} << false << "";
        QTest::newRow("checked") << QStringList{"B", "Billing"} << true << "";
    }
    void importTaskRows()
    {
        QFETCH(QStringList, values);
        QFETCH(bool, reject);
        QFETCH(QString, error);
        Grant({"errand"});
        QVERIFY(FBed.Start());
        QVERIFY(InWindow("actErrand", [&](TEntrMenuTaskFrm &form) {
            ChooseArea(form.AreaFilter, "North");
            // ImportRow returns the message text, and an empty string means that the row was
            // taken.
            QCOMPARE(form.ImportRow(TEntrMenuTaskFrm::ttTask, values, reject), error);
            const int row = RowOfKey(form.rqgTask, "B");
            // Ties the grid to the result in both directions. The "no name" case uses the id B as
            // well, so a refused row left in the grid would be caught here.
            QCOMPARE(row > 0, error.isEmpty());
            if (row > 0) {
                QVERIFY(form.rqgTask->RQObjects(row)->IsNew());
                QCOMPARE(static_cast<TTask *>(form.rqgTask->RQObjects(row))->DataStorageDays(), -1);
            }
            // Two task types come from the test data; an accepted import makes three.
            QCOMPARE(form.ListOf(TEntrMenuTaskFrm::ttTask)->Count(), error.isEmpty() ? 3 : 2);
        }));
    }

    // Keys typed right after a double-click on a name, before the click is handled, go to the find bar as
    // its criterion; the name editor opens after them and the filter follows. What is typed into that
    // editor is the task type's name, whether the filter keeps its row or hides it.
    void aNameTypedAsTheFilterFollows_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("criterion");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");
        // Neither Complaint nor Grievance contains "xyz", so the row being edited vanishes under
        // its own editor. The new name must still reach 7 and no other task type.
        QTest::newRow("its row hidden") << "7" << "xyz" << "Grievance" << "5|Order, 7|Grievance";
        // "der" occurs in both Order and Orders, so row 5 stays before and after the rename, while
        // 7 is the one hidden.
        QTest::newRow("its row kept") << "5" << "der" << "Orders" << "5|Orders, 7|Complaint";
    }
    void aNameTypedAsTheFilterFollows()
    {
        QFETCH(QString, key);
        QFETCH(QString, criterion);
        QFETCH(QString, name);
        QFETCH(QString, stored);
        Grant({"errand"});
        QVERIFY(FBed.Start());
        QVERIFY(InWindow("actErrand", [&](TEntrMenuTaskFrm &form) {
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, "North");
            TRQGridFrame *grid = form.rqgTask;
            const int row = RowOfKey(grid, key);
            grid->GoToCell(1, row);
            QAbstractItemView *view = grid->Grid();
            // Grid rows count the fixed header rows and model rows do not. With one fixed row,
            // grid row 1 is model row 0.
            const QPoint at = view->visualRect(view->model()->index(row - grid->FixedRows(), 1)).center();
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
            for (QChar ch : criterion) {
                // Key codes for letters are those of the capitals, so "x" is sent with the code of
                // X while its text stays lower case.
                QKeyEvent press(QEvent::KeyPress, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
                // sendEvent delivers at once without running the event loop, so the keys arrive
                // before the pending work of the double-click. The focus widget is asked for each
                // key, since the first one may move the focus to the find bar.
                QApplication::sendEvent(QApplication::focusWidget(), &press);
            }
            // Waiting here runs the event loop, which is when the delayed opening of the name
            // editor takes place.
            QTRY_VERIFY(form.edtTaskName->hasFocus());
            // Selects the old name so that the typed one replaces it instead of being added to it.
            form.edtTaskName->selectAll();
            QTest::keyClicks(form.edtTaskName, name);
            // The filter is applied with a delay as well. Both cases hide exactly one of the two
            // rows, so a count above zero shows that it has taken effect.
            QTRY_VERIFY(grid->HiddenCount() > 0);
            // No editor stands over a row it does not belong to.
            if (form.edtTaskName->isVisible())
                QCOMPARE(grid->RQObjects(grid->Row()), grid->RQObjects(RowOfKey(grid, key)));
            MessageBoxHook::SetNextAnswers({});
            // The name is still in the editor at this point. OK has to take it over and store it
            // even when the filter has hidden its row.
            form.btnOK->click();
            QVERIFY2(!form.isVisible(), qPrintable(MessageBoxHook::ShownTexts().join(" / ")));
        }));
        QCOMPARE(Column("SELECT errand_id || '|' || errand_desc FROM errand WHERE orgarea_name = 'nor' ORDER BY errand_id")
                     .join(", "),
                 stored);
    }

    // Saves a picture of the task type tab with the panel filled, and is skipped unless a folder
    // is set. It needs the demo data loaded before Start and all four rights, so that every tab
    // and the sub-area panel appear.
    void screenshot()
    {
        const QString dir = ScreenshotFolder();
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        Grant({"entrance", "menu", "errand", "ivByErrand"});
        QVERIFY(FBed.Start());
        QVERIFY(InWindow("actErrand", [&](TEntrMenuTaskFrm &form) {
            form.resize(760, 420);
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, "North");
            form.rqgTask->GoToCell(1, RowOfKey(form.rqgTask, "5"));
            // Lets the row change and the resize be processed before the window is grabbed.
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("entrances-menus-tasks.png"), "PNG"));
        }));
    }
};

QTEST_MAIN(TEntrMenuTaskFrmTest)
#include "entrmenutaskfrm_admin_qtest.moc"
