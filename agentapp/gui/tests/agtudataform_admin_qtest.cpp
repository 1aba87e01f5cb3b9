// The window "Contact data window in Quor Agent" inside Admin against the three test servers: the type
// list with its counts, the task frame per contact type, task mode and its overrides with the starred
// task types, the editing rules of the base configuration (key editor, Delete, Undo delete, Add, moves)
// saved in one transaction, and the type question with a refused save.
#include "agentapp/gui/agtudataform.h"

#include "agentapp/gui/taskframe.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "shell/kit/spinedit.h"
#include "model/udatafields.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/findbar.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridrowmoveframe.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Returns the grid row whose object carries Key, or -1 when no row has it. Tests look rows up this
// way because moves, adds and deletes shift them: "ani" is in row 1 after init(), but in row 2
// once the first row has been moved down. The result goes unchecked into calls such as GoToCell(),
// so the key has to be in the grid.
int AuRowOfKey(TRQGridFrame *Grid, const QString &Key)
{
    // Row 0 is the heading, so the search starts at 1. A row without an object is skipped.
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// Texts of one column from top to bottom, for the rows that have an object. The order is part of
// what callers compare, and a type without keys gives an empty list.
QStringList AuColumn(TRQGridFrame *Grid, int Col)
{
    QStringList cells;
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (Grid->RQObjects(r))
            cells << Grid->Cells(Col, r);
    return cells;
}

// Opens the combo box of a cell and chooses Text; the items it offered.
QStringList AuChoose(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    // Only combo box editors are handled. If the cell opens another editor or none, the marker
    // text comes back in place of the items, so the caller's comparison fails with a readable
    // value instead of a null pointer being used.
    auto *box = qobject_cast<QComboBox *>(Grid->CurrentEditor());
    if (!box)
        return {QStringLiteral("no editor")};
    // The items are read before the commit, while the editor still belongs to this cell.
    const QStringList items = ComboItems(box);
    // findText() takes the first item with that text, and gives -1, which clears the choice, if
    // there is none. Items that share a text have to be chosen by their data instead, as
    // keysOfOneDescriptionStoredByTheirKey() does.
    box->setCurrentIndex(box->findText(Text));
    Grid->CommitEditor();
    return items;
}

// Chooses a contact type by its key, since the visible text changes with the count: "IVR calls
// (3)" becomes "IVR calls (2)" after a delete. With unsaved changes this call brings up the save
// question, so the answers must be queued beforehand.
void AuChooseType(TAgtUdataFrm &Form, const QString &Key)
{
    Form.cbContactSourceType->setCurrentIndex(Form.cbContactSourceType->findData(Key));
}

// Chooses a task type by its key, because its text gains or loses a star with its overrides. An
// empty Key chooses item 0, the base configuration, and so leaves task mode.
void AuChooseTask(TAgtUdataFrm &Form, const QString &Key)
{
    Form.fmeTask->cbTask->setCurrentIndex(Key.isEmpty() ? 0 : Form.fmeTask->cbTask->findData(Key));
}

} // namespace

// Each test runs on the rows that init() writes. The usual path is Start(), then edits and checks
// on the live window inside InWindow(), then a look at the tables through Stored() and
// StoredOverrides(), which shows what really reached the database. Tests that need further rows
// insert them before Start().
class TAgtUdataFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TAgtUdataFrm> FBed{QStringLiteral("actAUdata"), true};

    TSpHost &Host() { return FBed.Host(); }
    // A failed QVERIFY or QCOMPARE inside the callable returns from the callable only, not from
    // the test around it. Callers therefore wrap this result in a QVERIFY of their own.
    bool InWindow(const std::function<void(TAgtUdataFrm &)> &Inside) { return FBed.InWindow(Inside); }
    // The stored base configuration of area "nor" for one contact type, one
    // "pos:key:lines:principle" text per field, such as "2:comment:2:optional". Sorting by pos
    // makes a comparison check the stored order too.
    QStringList Stored(const QString &Type = QStringLiteral("ivr"))
    {
        return FBed.Column(QStringLiteral("SELECT pos || ':' || udata_key || ':' || lines || ':' || data_entry_principle "
                                          "FROM rqa_udata WHERE orgarea_name = 'nor' AND contact_source_type = '%1' "
                                          "ORDER BY pos").arg(Type));
    }
    // The stored overrides of area "nor" for IVR calls, as "task type:key:principle". After init()
    // the list is "5:comment:mandatory" alone.
    QStringList StoredOverrides()
    {
        return FBed.Column(QStringLiteral("SELECT errand_id || ':' || udata_key || ':' || data_entry_principle FROM "
                                          "rqa_udata_exception WHERE orgarea_name = 'nor' AND contact_source_type = 'ivr' "
                                          "ORDER BY errand_id, udata_key"));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Qt Test calls this before each test function and again for each data row, so no test sees
    // the edits of another.
    void init()
    {
        QVERIFY(FBed.Begin());
        // The area "sou" has no fields here; anotherAreaChoosesTheTypeAgainByKey() adds one for
        // it.
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        Host().Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
                    "object_class_gui_description) VALUES ('admin', 'modify', 'Modify', 'clientGUI', 'Agent client')");
        // The four tables are emptied first, because the tests compare complete lists and counts,
        // which rows already present would change.
        Host().Exec("DELETE FROM udata");
        Host().Exec("DELETE FROM udata_subset");
        Host().Exec("DELETE FROM rqa_udata");
        Host().Exec("DELETE FROM rqa_udata_exception");
        // The type column matters to the tests: "ani" is "read", so its entry principle can't be
        // overridden in task mode, while the "write" keys accept one.
        Host().Exec("INSERT INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                    "('ani', 'Caller number', 'read', 'store', 0), ('comment', 'Comment', 'write', 'throw', 0), "
                    "('segment', 'Segment', 'write', 'store', 0), ('extra', 'Extra', 'write', 'store', 0)");
        // "extra" belongs to the IVR keys but gets no row in rqa_udata below, which makes it the
        // one key still available to add. "inbound" has keys to offer but no fields, so its type
        // starts out empty.
        Host().Exec("INSERT INTO udata_subset (contact_source_type, udata_key) VALUES ('ivr', 'ani'), ('ivr', 'comment'), "
                    "('ivr', 'segment'), ('ivr', 'extra'), ('inbound', 'ani'), ('inbound', 'comment')");
        // Three different principles, so that a mix-up of rows shows. The stored "mandatory"
        // appears in the window as "Recommended".
        Host().Exec("INSERT INTO rqa_udata (orgarea_name, contact_source_type, udata_key, data_entry_principle, lines, pos) "
                    "VALUES ('nor', 'ivr', 'ani', 'locked', 1, 1), ('nor', 'ivr', 'comment', 'optional', 2, 2), "
                    "('nor', 'ivr', 'segment', 'mandatory', 1, 3)");
        // The only override at the start: task type 5, shown as "Order", changes "comment" from
        // optional to mandatory. This is what stars "Order" when the window opens.
        Host().Exec("INSERT INTO rqa_udata_exception (orgarea_name, contact_source_type, errand_id, udata_key, "
                    "data_entry_principle) VALUES ('nor', 'ivr', '5', 'comment', 'mandatory')");
    }
    void cleanup()
    {
        // Faults go first, since a check that fails inside the window returns early and can leave
        // an injected fault behind.
        Host().ClearFaults();
        FBed.EndChecked();
    }

    void typesAndTheTaskFrame()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAgtUdataFrm &form) {
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("Contact data window in Quor Agent"));
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("nor"));
            // " (3)" after the type with three keys, the display text alone for none.
            QCOMPARE(form.cbContactSourceType->currentText(), QStringLiteral("IVR calls (3)"));
            // contains() compares whole items, so this also fails if the type without fields
            // carried a count after its text.
            QVERIFY(ComboItems(form.cbContactSourceType).contains(QStringLiteral("External inbound calls")));
            QCOMPARE(AuColumn(form.cggKeys, aucDBName), (QStringList{"ani", "comment", "segment"}));
            QCOMPARE(AuColumn(form.cggKeys, aucMode), (QStringList{"Locked", "Optional", "Recommended"}));
            // The task types by display text, the one with an override starred once the refresh ran.
            QVERIFY(form.fmeTask->isEnabled());
            // The task texts are refreshed later from the event loop, not within the call that
            // asks for it, so checks on stars have to wait with QTRY.
            QTRY_COMPARE(ComboItems(form.fmeTask->cbTask).mid(0, 1), QStringList{"[Base configuration]"});
            QTRY_VERIFY(ComboItems(form.fmeTask->cbTask).contains(QStringLiteral("Order*")));
            QVERIFY(ComboItems(form.fmeTask->cbTask).contains(QStringLiteral("Complaint")));
            // Several requests before the refresh runs make one refresh.
            const int before = form.fmeTask->Refreshes();
            // All three requests are made without returning to the event loop, so they are still
            // pending together.
            form.fmeTask->RefreshTexts();
            form.fmeTask->RefreshTexts();
            form.fmeTask->RefreshTexts();
            QTRY_COMPARE(form.fmeTask->Refreshes(), before + 1);
            // The wait above ends at the first refresh. Another round of events gives a surplus
            // one the chance to run before the counter is compared again.
            QCoreApplication::processEvents();
            QCOMPARE(form.fmeTask->Refreshes(), before + 1);
            // A type whose contacts carry no task type keeps the frame disabled on the base configuration.
            AuChooseTask(form, QStringLiteral("7"));
            AuChooseType(form, QStringLiteral("inbound"));
            QCOMPARE(form.CurrentType()->DBName(), QStringLiteral("inbound"));
            QVERIFY(!form.fmeTask->isEnabled());
            // Item 0 is the base configuration: task type 7, chosen just before, must not stay in
            // force for a type that has no task types.
            QCOMPARE(form.fmeTask->cbTask->currentIndex(), 0);
            QVERIFY(!form.TaskMode());
            QVERIFY(AuColumn(form.cggKeys, aucDBName).isEmpty());
            // Back on IVR calls the remembered task type is chosen again.
            AuChooseType(form, QStringLiteral("ivr"));
            QVERIFY(form.fmeTask->isEnabled());
            QCOMPARE(form.fmeTask->ChosenTask()->DBName(), QStringLiteral("7"));
        }));
    }

    void taskModeOverridesAndTheirStars()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAgtUdataFrm &form) {
            form.show();
            TRQGridFrame *grid = form.cggKeys;
            AuChooseTask(form, QStringLiteral("5"));
            QVERIFY(form.TaskMode());
            // Parentheses mark a principle taken over from the base configuration. "ani" and
            // "segment" have no override for task type 5 and show "(Locked)" and "(Recommended)";
            // "comment" has its own and shows "Recommended" without them.
            QCOMPARE(AuColumn(grid, aucMode), (QStringList{"(Locked)", "Recommended", "(Recommended)"}));
            // In task mode nothing is added, deleted, moved or changed in columns 1 and 2.
            const int comment = AuRowOfKey(grid, QStringLiteral("comment"));
            // The cursor is put on a stored field, a row where Delete would be enabled in the base
            // configuration, so the disabled actions below come from task mode and not from a
            // missing row.
            grid->GoToCell(aucMode, comment);
            QVERIFY(!form.actAdd->isEnabled());
            QVERIFY(!form.actDel->isEnabled());
            QVERIFY(!form.actUndo->isEnabled());
            QVERIFY(!form.rmfUpDown->isEnabled());
            QVERIFY(!grid->IsCellEditable(aucGuiName, comment));
            QVERIFY(!grid->IsCellEditable(aucLines, comment));
            // Called directly, past the disabled actions: the methods themselves have to refuse in
            // task mode.
            form.AddRow();
            form.DeleteRow();
            QCOMPARE(AuColumn(grid, aucDBName), (QStringList{"ani", "comment", "segment"}));
            // A stored field marked as deleted keeps its row, so the unchanged column above
            // wouldn't reveal a delete. Index 1 is "comment", as fields count from 0 here and grid
            // rows from 1.
            QVERIFY(!form.CurrentType()->SelectedField(1)->IsDeleted());
            // A key whose type is not "write" gets no entry principle.
            QVERIFY(!grid->IsCellEditable(aucMode, AuRowOfKey(grid, QStringLiteral("ani"))));
            // The first entry stands for no override and shows the base principle.
            QCOMPARE(AuChoose(grid, aucMode, comment, QStringLiteral("(Optional)")),
                     (QStringList{"(Optional)", "Recommended", "Optional", "Locked"}));
            QCOMPARE(grid->Cells(aucMode, comment), QStringLiteral("(Optional)"));
            // Whole items are compared, so "Order*" doesn't satisfy this: the star has to be gone
            // now that the last override of task type 5 is removed.
            QTRY_VERIFY(ComboItems(form.fmeTask->cbTask).contains(QStringLiteral("Order")));
            // The refresh must change the text of the chosen item without losing the choice.
            QCOMPARE(form.fmeTask->cbTask->currentText(), QStringLiteral("Order"));
            // An override of another task type stars it.
            AuChooseTask(form, QStringLiteral("7"));
            AuChoose(grid, aucMode, AuRowOfKey(grid, QStringLiteral("segment")), QStringLiteral("Optional"));
            QTRY_VERIFY(ComboItems(form.fmeTask->cbTask).contains(QStringLiteral("Complaint*")));
            // Back in the base configuration the base principles show again.
            AuChooseTask(form, QString());
            QCOMPARE(AuColumn(grid, aucMode), (QStringList{"Locked", "Optional", "Recommended"}));
            QVERIFY(form.rmfUpDown->isEnabled());
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // One save removed the override of task type 5 and wrote the one of task type 7.
        QCOMPARE(StoredOverrides(), (QStringList{"7:segment:optional"}));
        // Work in task mode leaves the base rows as they were.
        QCOMPARE(Stored(), (QStringList{"1:ani:1:locked", "2:comment:2:optional", "3:segment:1:mandatory"}));
    }

    // The steps build on each other: each starts from the rows and the unsaved state the one
    // before left, so inserting or reordering steps changes the expected lists further down.
    void editingTheBaseConfigurationAndSavingInOneTransaction()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAgtUdataFrm &form) {
            form.show();
            TRQGridFrame *grid = form.cggKeys;
            // The key editor offers the available keys and the row's own; choosing the row's own changes nothing.
            QCOMPARE(AuChoose(grid, aucGuiName, AuRowOfKey(grid, QStringLiteral("comment")), QStringLiteral("Comment")),
                     (QStringList{"Comment", "Extra"}));
            form.CurrentType()->CheckModified();
            QVERIFY(form.CurrentType()->IsSaved());
            // Delete marks a stored key (its row stays), Undo delete takes it back.
            grid->GoToCell(aucDBName, AuRowOfKey(grid, QStringLiteral("segment")));
            QVERIFY(form.actDel->isEnabled());
            form.actDel->trigger();
            // The row is still found by its key, because a stored field is only marked until the
            // save. An unmarked row offers Delete, a marked one Undo delete.
            QVERIFY(grid->RQObjects(AuRowOfKey(grid, QStringLiteral("segment")))->IsDeleted());
            QVERIFY(form.actUndo->isEnabled());
            QVERIFY(!form.actDel->isEnabled());
            // The count leaves out marked fields: three rows in the grid, one of them marked,
            // gives 2.
            QCOMPARE(form.cbContactSourceType->currentText(), QStringLiteral("IVR calls (2)"));
            form.actUndo->trigger();
            QVERIFY(!grid->RQObjects(AuRowOfKey(grid, QStringLiteral("segment")))->IsDeleted());
            // Add opens the key editor on a row without a key; leaving it empty removes the row.
            form.actAdd->trigger();
            QCOMPARE(grid->CurrentEditor(), form.cbGuiName);
            // RowCount() includes the heading, so this is the three fields plus the new row.
            QCOMPARE(grid->RowCount() - 1, 4);
            // Hiding the editor commits nothing, so the new row still has no key. Its removal may
            // come after this call, hence the wait.
            grid->HideEditor();
            QTRY_COMPARE(grid->RowCount() - 1, 3);
            // A key added in the window and deleted leaves the grid at once.
            form.actAdd->trigger();
            form.cbGuiName->setCurrentIndex(form.cbGuiName->findText(QStringLiteral("Extra")));
            grid->CommitEditor();
            QCOMPARE(AuColumn(grid, aucDBName), (QStringList{"ani", "comment", "segment", "extra"}));
            // Nothing was chosen for the principle: a new field starts as "Optional", and with one
            // line, as the stored rows show at the end.
            QCOMPARE(grid->Cells(aucMode, AuRowOfKey(grid, QStringLiteral("extra"))), QStringLiteral("Optional"));
            grid->GoToCell(aucDBName, AuRowOfKey(grid, QStringLiteral("extra")));
            form.actDel->trigger();
            QCOMPARE(AuColumn(grid, aucDBName), (QStringList{"ani", "comment", "segment"}));
            // Moving the first row down swaps the first two keys.
            grid->GoToCell(aucDBName, 1);
            QVERIFY(form.rmfUpDown->btnDown->isEnabled());
            form.rmfUpDown->btnDown->click();
            QCOMPARE(AuColumn(grid, aucDBName), (QStringList{"comment", "ani", "segment"}));
            // A new key in the place of a stored one; the lines of another.
            AuChoose(grid, aucGuiName, AuRowOfKey(grid, QStringLiteral("segment")), QStringLiteral("Extra"));
            // To the server this replacement is a delete of "segment" and an add of "extra". The
            // refused add below relies on that: it tests whether the delete is rolled back with
            // it.
            QCOMPARE(AuColumn(grid, aucDBName), (QStringList{"comment", "ani", "extra"}));
            // Looked up anew, since the move has put "ani" in row 2.
            const int ani = AuRowOfKey(grid, QStringLiteral("ani"));
            grid->GoToCell(aucLines, ani);
            grid->Edit(aucLines, ani);
            QCOMPARE(grid->CurrentEditor(), form.sedLines);
            form.sedLines->setText(QStringLiteral("4"));
            grid->CommitEditor();
            // The save is one transaction: a refused add keeps the deleted key stored.
            TSpFault fault;
            fault.ResultCode = 4;
            // The fault is used up by one call, so the second save gets through without clearing
            // it.
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("AUdataAddRQAUdata"), fault);
            // The answer is queued ahead because the message box comes up during the click.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QVERIFY2(MessageBoxHook::ShownTexts().last().startsWith(QStringLiteral("The change could not be saved because: ")),
                     qPrintable(MessageBoxHook::ShownTexts().last()));
            // Nothing of the save may remain: "segment" is back, and "ani" still has position 1
            // and one line despite the move and the edit.
            QCOMPARE(Stored(), (QStringList{"1:ani:1:locked", "2:comment:2:optional", "3:segment:1:mandatory"}));
            QString error;
            // Saved again without any new edit, so the window must have kept its changes as
            // unsaved after the refusal.
            QVERIFY2(form.Save(error), qPrintable(error));
            // The replaced key left the rows with its delete and is offered again.
            QCOMPARE(AuColumn(grid, aucDBName), (QStringList{"comment", "ani", "extra"}));
            QCOMPARE(AuChoose(grid, aucGuiName, AuRowOfKey(grid, QStringLiteral("extra")), QStringLiteral("Extra")),
                     (QStringList{"Extra", "Segment"}));
            QCOMPARE(form.cbContactSourceType->currentText(), QStringLiteral("IVR calls (3)"));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // Move, replacement and line count together: "comment" is now first, "ani" second with 4
        // lines, and "extra" has taken the third place of "segment".
        QCOMPARE(Stored(), (QStringList{"1:comment:2:optional", "2:ani:4:locked", "3:extra:1:optional"}));
        // The override of "comment" survives the move of its field.
        QCOMPARE(StoredOverrides(), (QStringList{"5:comment:mandatory"}));
        // Opened again, the deleted key is available and the window shows what was stored.
        QVERIFY(InWindow([&](TAgtUdataFrm &form) {
            QCOMPARE(AuColumn(form.cggKeys, aucDBName), (QStringList{"comment", "ani", "extra"}));
            QCOMPARE(AuChoose(form.cggKeys, aucGuiName, 3, QStringLiteral("Extra")), (QStringList{"Extra", "Segment"}));
            // A deleted stored key leaves the rows once it is deleted on the server and is offered again.
            form.cggKeys->GoToCell(aucDBName, AuRowOfKey(form.cggKeys, QStringLiteral("ani")));
            form.actDel->trigger();
            QString error;
            QVERIFY2(form.Save(error), qPrintable(error));
            QCOMPARE(AuColumn(form.cggKeys, aucDBName), (QStringList{"comment", "extra"}));
            QCOMPARE(form.cbContactSourceType->currentText(), QStringLiteral("IVR calls (2)"));
            // "Caller number" is the description of "ani". The row of "extra" is now 2, since the
            // row of "ani" has gone.
            QVERIFY(AuChoose(form.cggKeys, aucGuiName, 2, QStringLiteral("Extra")).contains(QStringLiteral("Caller number")));
        }));
        // Positions are closed up after the delete: "extra" moves from 3 to 2.
        QCOMPARE(Stored(), (QStringList{"1:comment:2:optional", "2:extra:1:optional"}));
    }

    // Task-type overrides are marked saved only once the type's transaction is committed.
    void overridesOfARolledBackSaveAreSentAgain()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAgtUdataFrm &form) {
            form.show();
            TRQGridFrame *grid = form.cggKeys;
            // The last field changes itself; the one before it gets an override.
            const int segment = AuRowOfKey(grid, QStringLiteral("segment"));
            grid->GoToCell(aucLines, segment);
            grid->Edit(aucLines, segment);
            form.sedLines->setText(QStringLiteral("3"));
            grid->CommitEditor();
            AuChooseTask(form, QStringLiteral("7"));
            // Task type 7 is chosen at this point, so this writes an override for it and leaves
            // the base principle "optional" alone.
            AuChoose(grid, aucMode, AuRowOfKey(grid, QStringLiteral("comment")), QStringLiteral("Locked"));
            // The refusal hits the changed line count of "segment", the last field. The override
            // of "comment", the field before it, belongs to the same transaction and is rolled
            // back with it.
            TSpFault fault;
            fault.ResultCode = 2;
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("AUdataChangeRQAUdata"), fault);
            QString error;
            QVERIFY(!form.Save(error));
            QCOMPARE(StoredOverrides(), (QStringList{"5:comment:mandatory"}));
            // Had the first attempt already marked the override as saved, this save would leave it
            // out and "7:comment:locked" would be missing below.
            QVERIFY2(form.Save(error), qPrintable(error));
            QCOMPARE(grid->Cells(aucMode, AuRowOfKey(grid, QStringLiteral("comment"))), QStringLiteral("Locked"));
        }));
        QCOMPARE(StoredOverrides(), (QStringList{"5:comment:mandatory", "7:comment:locked"}));
        // Index 2 is the third field by position; its line count went from 1 to 3 with the second
        // save.
        QCOMPARE(Stored().at(2), QStringLiteral("3:segment:3:mandatory"));
    }

    // A field deleted on the server loses its overrides there: selected again, it shows none and has none.
    void aDeletedFieldSelectedAgainHasNoOverrides()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAgtUdataFrm &form) {
            form.show();
            TRQGridFrame *grid = form.cggKeys;
            grid->GoToCell(aucDBName, AuRowOfKey(grid, QStringLiteral("comment")));
            form.actDel->trigger();
            QString error;
            QVERIFY2(form.Save(error), qPrintable(error));
            // The override of task type 5 goes with its field, although nobody removed it in task
            // mode.
            QCOMPARE(StoredOverrides(), QStringList());
            form.actAdd->trigger();
            form.cbGuiName->setCurrentIndex(form.cbGuiName->findData(QStringLiteral("comment")));
            grid->CommitEditor();
            QVERIFY2(form.Save(error), qPrintable(error));
            AuChooseTask(form, QStringLiteral("5"));
            // The parentheses show that the base principle applies. If the window had held on to
            // the old override, "Recommended" would stand here.
            QCOMPARE(grid->Cells(aucMode, AuRowOfKey(grid, QStringLiteral("comment"))), QStringLiteral("(Optional)"));
        }));
        QCOMPARE(StoredOverrides(), QStringList());
        // The same check on a window opened again, which has no memory of the earlier edits.
        QVERIFY(InWindow([&](TAgtUdataFrm &form) {
            AuChooseTask(form, QStringLiteral("5"));
            QCOMPARE(form.cggKeys->Cells(aucMode, AuRowOfKey(form.cggKeys, QStringLiteral("comment"))),
                     QStringLiteral("(Optional)"));
        }));
    }

    // An entry principle chosen in the base configuration, its editor still open as a task type is chosen:
    // the base principle changes, no override is made for the task type.
    void anOpenEditorEndsInTheModeItWasOpenedIn()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAgtUdataFrm &form) {
            form.show();
            TRQGridFrame *grid = form.cggKeys;
            const int segment = AuRowOfKey(grid, QStringLiteral("segment"));
            grid->GoToCell(aucMode, segment);
            grid->Edit(aucMode, segment);
            auto *box = qobject_cast<QComboBox *>(grid->CurrentEditor());
            QVERIFY(box);
            // Deliberately without CommitEditor(): the choice of the task type on the next line
            // has to end the editor.
            box->setCurrentIndex(box->findText(QStringLiteral("Locked")));
            AuChooseTask(form, QStringLiteral("7"));
            // "(Locked)" is the new base principle seen from task type 7. Had the editor ended
            // after the change of mode, the cell would read "Locked" without parentheses and an
            // override would be stored for task type 7.
            QCOMPARE(grid->Cells(aucMode, AuRowOfKey(grid, QStringLiteral("segment"))), QStringLiteral("(Locked)"));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(StoredOverrides(), QStringList{"5:comment:mandatory"});
        QCOMPARE(Stored(), (QStringList{"1:ani:1:locked", "2:comment:2:optional", "3:segment:1:locked"}));
    }

    // Rows the find bar hides as a task type is chosen come back showing that task type's principles.
    void rowsHiddenByTheFindBarFollowTheTaskType()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAgtUdataFrm &form) {
            form.show();
            TRQGridFrame *grid = form.cggKeys;
            grid->ShowFind(true, false);
            grid->FindBar()->SetCriterion(aucDBName, QStringLiteral("segment"));
            // Of the three fields only "segment" matches, which leaves two hidden. The task type
            // must not be chosen before the filter has taken effect, or the test would prove
            // nothing about hidden rows.
            QTRY_COMPARE(grid->HiddenCount(), 2);
            AuChooseTask(form, QStringLiteral("5"));
            grid->ShowFind(false, false);
            QTRY_COMPARE(grid->HiddenCount(), 0);
            // Collected key by key, so the result doesn't depend on the order in which the rows
            // come back.
            QStringList shown;
            for (const QString &key : {QStringLiteral("ani"), QStringLiteral("comment"), QStringLiteral("segment")})
                shown << grid->Cells(aucMode, AuRowOfKey(grid, key));
            QCOMPARE(shown, (QStringList{"(Locked)", "Recommended", "(Recommended)"}));
        }));
    }

    // Two keys of one description: the row stores the key of the item chosen.
    void keysOfOneDescriptionStoredByTheirKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("the first") << "extra";
        QTest::newRow("the second") << "extra2";
    }
    void keysOfOneDescriptionStoredByTheirKey()
    {
        QFETCH(QString, key);
        // A second key described as "Extra", so the editor offers two items that look the same and
        // differ only in their data.
        Host().Exec("INSERT INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                    "('extra2', 'Extra', 'write', 'store', 0)");
        Host().Exec("INSERT INTO udata_subset (contact_source_type, udata_key) VALUES ('ivr', 'extra2')");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAgtUdataFrm &form) {
            form.show();
            form.actAdd->trigger();
            QCOMPARE(form.cggKeys->CurrentEditor(), form.cbGuiName);
            // findText() would give the first "Extra" for both data rows; findData() reaches the
            // second one too.
            const int at = form.cbGuiName->findData(key);
            QVERIFY(at >= 0);
            form.cbGuiName->setCurrentIndex(at);
            form.cggKeys->CommitEditor();
            QCOMPARE(AuColumn(form.cggKeys, aucDBName), (QStringList{"ani", "comment", "segment", key}));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The new field comes after the three existing ones, at position 4, with one line and
        // "optional".
        QCOMPARE(Stored().last(), QStringLiteral("4:%1:1:optional").arg(key));
    }

    void theTypeQuestion_data()
    {
        // Each row gives the answer to the question and whether the server refuses the change that
        // a Yes sends.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("refused");
        QTest::newRow("Yes refused keeps the previous type") << int(QMessageBox::Yes) << true;
        QTest::newRow("Yes saves and goes on") << int(QMessageBox::Yes) << false;
        QTest::newRow("No goes on, the type keeps its changes") << int(QMessageBox::No) << false;
        QTest::newRow("Cancel keeps the type") << int(QMessageBox::Cancel) << false;
    }
    void theTypeQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, refused);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAgtUdataFrm &form) {
            form.show();
            TRQGridFrame *grid = form.cggKeys;
            const int comment = AuRowOfKey(grid, QStringLiteral("comment"));
            AuChoose(grid, aucMode, comment, QStringLiteral("Locked"));
            if (refused) {
                // Times isn't set here, unlike in the other tests; the fault is taken away with
                // ClearFaults() before the window closes.
                TSpFault fault;
                fault.ResultCode = 2;
                Host().InjectFault(QStringLiteral("AUdataChangeRQAUdata"), fault);
            }
            // The first answer is for the save question, the Ok for the message that follows a
            // refused save.
            MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer), QMessageBox::Ok});
            AuChooseType(form, QStringLiteral("inbound"));
            QVERIFY(MessageBoxHook::ShownTexts().contains(QStringLiteral("Do you want to save changes?")));
            // The type stays after Cancel and after a refused save. A Yes that succeeds and a No
            // both go on to "inbound".
            const bool stays = refused || answer == QMessageBox::Cancel;
            QCOMPARE(form.CurrentType()->DBName(), stays ? QStringLiteral("ivr") : QStringLiteral("inbound"));
            // The combo box had already moved to "inbound" when the question came up, so on
            // staying it has to be set back to match the type shown. The data is compared because
            // the text can carry a count.
            QCOMPARE(form.cbContactSourceType->currentData().toString(), form.CurrentType()->DBName());
            if (answer == QMessageBox::No) {
                // The unsaved change is still there when the type is shown again.
                AuChooseType(form, QStringLiteral("ivr"));
                QCOMPARE(form.cggKeys->Cells(aucMode, AuRowOfKey(form.cggKeys, QStringLiteral("comment"))),
                         QStringLiteral("Locked"));
            }
            Host().ClearFaults();
            // Leaves without saving, so the table below holds only what a Yes has stored.
            form.reject();
        }));
        // Index 1 is "comment". It is stored as "locked" for just one of the four rows, the Yes
        // that isn't refused.
        QCOMPARE(Stored().at(1), answer == QMessageBox::Yes && !refused ? QStringLiteral("2:comment:2:locked")
                                                                        : QStringLiteral("2:comment:2:optional"));
    }

    void anotherAreaChoosesTheTypeAgainByKey()
    {
        Host().Exec("INSERT INTO rqa_udata (orgarea_name, contact_source_type, udata_key, data_entry_principle, lines, pos) "
                    "VALUES ('sou', 'inbound', 'comment', 'optional', 1, 1)");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAgtUdataFrm &form) {
            form.show();
            AuChooseType(form, QStringLiteral("inbound"));
            // The type's text differs between the areas: "External inbound calls" in North, where
            // it has no fields, and "External inbound calls (1)" in South. Only its key can find
            // it again.
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(form.CurrentType()->DBName(), QStringLiteral("inbound"));
            QCOMPARE(form.cbContactSourceType->currentText(), QStringLiteral("External inbound calls (1)"));
            QCOMPARE(AuColumn(form.cggKeys, aucDBName), QStringList{"comment"});
        }));
    }

    void screenshot()
    {
        // Writes pictures rather than checking behaviour, so it is skipped unless the variable
        // names a directory.
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        InstallPaletteColorResolver();
        BuildGridColourTables();
        // The rows of init() are removed so that the pictures show the demo data alone.
        Host().Exec("DELETE FROM udata");
        Host().Exec("DELETE FROM udata_subset");
        Host().Exec("DELETE FROM rqa_udata");
        Host().Exec("DELETE FROM rqa_udata_exception");
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAgtUdataFrm &form) {
            form.show();
            // The window has to be on screen before it is grabbed.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("agent-contact-data.png"), "PNG"));
            AuChooseTask(form, QStringLiteral("22"));
            // Waits for the deferred refresh, so that the second picture shows the star.
            QTRY_VERIFY(ComboItems(form.fmeTask->cbTask).contains(QStringLiteral("Invoice*")));
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("agent-contact-data-task.png"), "PNG"));
        }));
    }
};

// Supplies main() with an application object and runs the private slots. The class is declared in
// a .cpp file, so its moc output has to be included here as well.
QTEST_MAIN(TAgtUdataFrmTest)
#include "agtudataform_admin_qtest.moc"
