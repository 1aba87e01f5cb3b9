// The window "Information Guide" opened through actInformationGuide on a logged-in Admin against the
// three test servers: the maximum from the client parameter, the rights (full, and "modify" only, which
// the server refuses for the guide's own writes), the search with its criteria and the record buttons
// by state, deleting new and deployed records, Confirm all running the same search again, the record
// life cycle through the record window, and the failures that keep the window as it was.
#include "agentapp/gui/informationguidefrm.h"

#include "agentapp/gui/fastcombobox.h"
#include "agentapp/gui/igguideform.h"
#include "agentapp/gui/igrecordform.h"
#include "agentapp/gui/igrecordframe.h"
#include "agentapp/gui/tests/igvaluegrid_helper.h"
#include "agentapp/guide.h"
#include "base/exceptions.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/richedit.h"
#include "shell/kit/spinedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

// The result rows as "title|change", for example "Changed|Updated", or "Deployed|" for a deployed
// record without a pending change. A row without an object behind it is no record and is skipped,
// so a cleared result compares as an empty list even if the grid keeps a blank row.
QStringList IgfRows(TRQGridFrame *Grid)
{
    QStringList rows;
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r)
        if (Grid->RQObjects(r))
            rows << Grid->Cells(0, r) + QLatin1Char('|') + Grid->Cells(2, r);
    return rows;
}

// The last row of that title (a record's pending version comes after its deployed one).
int IgfRowOf(TRQGridFrame *Grid, const QString &Title)
{
    // Stays -1 when no row has the title, which the tests use to show that a record has left the
    // grid. The loop does not stop at the first hit: with "Changed" in rows 3 and 4 the result is
    // 4, the pending version.
    int row = -1;
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r)
        if (Grid->RQObjects(r) && Grid->Cells(0, r) == Title)
            row = r;
    return row;
}

// Which of Edit, Delete, Rollback, Confirm are enabled, as "EDRC" with '-' for a disabled one.
QString IgfButtons(const TInformationGuideFrm &Form)
{
    // Each button has a fixed place in the string, so "E-RC" says at once that only Delete is
    // disabled. The buttons follow the current row, so a test moves to a row before it asks.
    QString s;
    s += Form.btnUpdateText->isEnabled() ? QLatin1Char('E') : QLatin1Char('-');
    s += Form.btnDeleteText->isEnabled() ? QLatin1Char('D') : QLatin1Char('-');
    s += Form.btnRollback->isEnabled() ? QLatin1Char('R') : QLatin1Char('-');
    s += Form.btnCommit->isEnabled() ? QLatin1Char('C') : QLatin1Char('-');
    return s;
}

// The texts of the tabs a user can see. count() includes hidden tabs, so each is asked for its
// visibility; a new record then gives "New record" alone.
QStringList IgfTabs(const TInformationGuideRecordFrm &Dialog)
{
    QStringList tabs;
    for (int i = 0; i < Dialog.pcRecord->count(); ++i)
        if (Dialog.pcRecord->isTabVisible(i))
            tabs << Dialog.pcRecord->tabText(i);
    return tabs;
}

// Counts the grids actually on screen. isVisible() is false for a child of a hidden window or of a
// tab page that is not current, so the count is meaningful only while the dialog is shown with
// this frame's tab in front.
int IgfVisibleGrids(const TIGRecordFrame &Frame)
{
    int visible = 0;
    for (int i = 0; i < TIGRecordFrame::MaxGrids; ++i)
        visible += Frame.GridFrames(i)->isVisible() ? 1 : 0;
    return visible;
}

// Opens the guide dialog's key list on a row and chooses the entry at Index; the number of entries offered.
int IgfChooseKey(TInformationGuideAddFrm &Dialog, int Row, int Index)
{
    Dialog.cggKeys->GoToCell(0, Row);
    Dialog.cggKeys->Edit(0, Row);
    // Another editor, or none, means the keys cannot be chosen in this dialog. The -1 is a result
    // the tests check, when a guide is edited with its keys fixed.
    if (Dialog.cggKeys->CurrentEditor() != Dialog.cbKeys)
        return -1;
    // Counted before the choice is made, so the number is what this row offered. A caller can then
    // compare two rows: the second must offer one entry fewer than the first.
    const int offered = Dialog.cbKeys->count();
    Dialog.cbKeys->setCurrentIndex(Index);
    Dialog.cggKeys->CommitEditor();
    return offered;
}

} // namespace

// Tests of the window against servers the bed starts anew for each test. init() writes the common
// rows, a test adds its own and calls Start(), and only then works in the window through
// InWindow(). Rows that decide what the window may do, such as the right or the client parameter,
// must be written before Start(). Dialogs are driven by RunInModal: its first function opens the
// dialog, its second acts inside it.
class TInformationGuideFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TInformationGuideFrm> FBed{QStringLiteral("actInformationGuide"), true};

    TSpHost &Host() { return FBed.Host(); }
    // A QVERIFY or QCOMPARE that fails inside the lambda returns from the lambda only, not from
    // the test. The tests therefore put the whole call into a QVERIFY of its own.
    bool InWindow(const std::function<void(TInformationGuideFrm &)> &Inside) { return FBed.InWindow(Inside); }
    // Replaces the admin's right on guides. The old row is deleted first, so a test that asks for
    // "modify" does not keep the "own" given by init().
    void SetRight(const QString &Right)
    {
        Host().Exec("DELETE FROM appsrv_user_function WHERE agent_name = 'admin' AND object_class_name = 'guide'");
        // One arg() call fills both places of %1, so the right's name and its description are the
        // same text.
        Host().Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                                   "object_class_name, object_class_gui_description) VALUES ('admin', '%1', '%1', "
                                   "'guide', 'Information guide')").arg(Right).toUtf8());
    }
    // A record of guide 1 with versions "status:title" and its search values "status:key:value".
    int AddRecord(const QStringList &Versions, const QStringList &Values)
    {
        Host().Exec("INSERT INTO guide_record_id (guide_id) VALUES (1)");
        // The new record's id is read back as the highest one, which holds because nothing else
        // adds records between the two statements.
        const int id = FBed.Column(QStringLiteral("SELECT max(gui_record_id) FROM guide_record_id")).first().toInt();
        for (const QString &v : Versions) {
            // "deleted:Gone" splits into the status "deleted" and the title "Gone", and the text
            // becomes "Gone text". A title with a colon in it would be cut short.
            const QStringList p = v.split(QLatin1Char(':'));
            // The id fills %1 first; the two-argument arg() then fills %2 and both places of %3 in
            // one pass, so a percent sign in a title is not taken for a place to fill.
            Host().Exec(QStringLiteral("INSERT INTO guide_record (gui_record_id, guide_id, status, title, text) VALUES "
                                       "(%1, 1, '%2', '%3', '%3 text')").arg(id).arg(p[0], p[1]).toUtf8());
        }
        for (const QString &v : Values) {
            // The status comes first in the string but last in the table's columns:
            // "new:segment:std" gives p[1] = "segment", p[2] = "std" and p[0] = "new", passed on
            // in that order.
            const QStringList p = v.split(QLatin1Char(':'));
            Host().Exec(QStringLiteral("INSERT INTO guide_record_key (gui_record_id, udata_key, udata_value, status) "
                                       "VALUES (%1, '%2', '%3', '%4')").arg(id).arg(p[1], p[2], p[0]).toUtf8());
        }
        return id;
    }
    // All versions of the record that has this title in at least one of them, in the order of
    // their version ids. Asking for "Edited" therefore also brings the deployed version still
    // called "Deployed". A title no version has gives an empty list.
    QStringList Versions(const QString &Title)
    {
        return FBed.Column(QStringLiteral("SELECT status || ':' || title FROM guide_record WHERE gui_record_id IN "
                                          "(SELECT gui_record_id FROM guide_record WHERE title = '%1') ORDER BY version_id")
                               .arg(Title));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        // The servers must be up before a row can be written, and the rows must be there before a
        // test calls Start().
        QVERIFY(FBed.Begin());
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North')");
        SetRight(QStringLiteral("own"));
        // The test data may already hold these keys, so an existing one is kept as it is.
        Host().Exec("INSERT OR IGNORE INTO udata (udata_key, gui_description) VALUES ('segment', 'Segment'), "
                    "('product', 'Product')");
        // Only "segment" gets a value set here. Its values are stored by name ("gold") and shown
        // by description ("Gold customers"), a difference several tests rely on; a "product" value
        // is typed freely.
        Host().Exec("INSERT INTO udata_set_value (udata_key, orgarea_name, set_value, set_value_gui_desc) VALUES "
                    "('segment', 'nor', 'gold', 'Gold customers'), ('segment', 'nor', 'std', 'Standard')");
        // The guides below are inserted with fixed ids, and AddRecord() writes to guide 1, so
        // guides already present have to go first.
        Host().Exec("DELETE FROM guide");
        Host().Exec("INSERT INTO guide (guide_id, orgarea_name, gui_description, udata_key_1, udata_key_2) VALUES "
                    "(1, 'nor', 'Products', 'segment', 'product'), (2, 'nor', 'Services', 'product', '')");
        // Four records, one for each state: deployed, new, deployed with a pending update, and
        // deleted. "Changed" has two versions and each version is a row of its own, so a search
        // over everything finds five rows.
        AddRecord({"deployed:Deployed"}, {"deployed:segment:gold", "deployed:product:shoes"});
        AddRecord({"new:Fresh"}, {"new:segment:std"});
        AddRecord({"deployed:Changed", "updated:Changed"}, {"deployed:product:hats", "updated:product:hats"});
        AddRecord({"deleted:Gone"}, {"deleted:product:socks"});
        // High enough for all five rows, so the limit cuts no result in the tests that work with
        // these records.
        Host().Exec("INSERT INTO client_param (application, param_name, param_value) VALUES ('admin', 'infoGuideMaxFetch', '100')");
    }
    void cleanup()
    {
        // Faults go first, so that one a test injected but did not use up cannot strike while the
        // bed is brought down.
        Host().ClearFaults();
        FBed.EndChecked();
    }

    void theMaximumFromTheClientParameter_data()
    {
        QTest::addColumn<QString>("param");
        QTest::addColumn<QString>("shown");
        // A null QString stands for "no such parameter"; the test asks isNull() and then writes no
        // row at all.
        QTest::newRow("absent shows 1") << QString() << "1";
        QTest::newRow("a number") << "250" << "250";
        QTest::newRow("not a number shows 1") << "many" << "1";
    }
    void theMaximumFromTheClientParameter()
    {
        QFETCH(QString, param);
        QFETCH(QString, shown);
        // init() has written 100 already. Without the delete the absent case would show that
        // value, and the others would leave two rows for one parameter.
        Host().Exec("DELETE FROM client_param WHERE param_name = 'infoGuideMaxFetch'");
        if (!param.isNull())
            Host().Exec(QStringLiteral("INSERT INTO client_param (application, param_name, param_value) VALUES "
                                       "('admin', 'infoGuideMaxFetch', '%1')").arg(param).toUtf8());
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TInformationGuideFrm &form) {
            QCOMPARE(form.windowTitle(), QStringLiteral("Information Guide"));
            QVERIFY(form.minimumWidth() >= 650 && form.minimumHeight() >= 450);
            // isHidden() asks whether the button itself was hidden. isVisible() would be false for
            // a button in a window not on screen as well and so would prove less.
            QVERIFY(form.btnCancel->isHidden());
            QCOMPARE(form.sedMaxRecord->text(), shown);
            QCOMPARE(form.cbGuide->currentText(), QStringLiteral("Products"));
            QVERIFY(form.rbAll->isChecked());
            // Column 0 names the guide's keys in the order of its key columns, one row per key
            // from row 1. Column 1, used in the search test, takes the value to look for.
            QCOMPARE(form.cggCategories->Cells(0, 1), QStringLiteral("Segment"));
            QCOMPARE(form.cggCategories->Cells(0, 2), QStringLiteral("Product"));
        }));
    }

    void searchShowsTheStatesAndTheButtonsFollow()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TInformationGuideFrm &form) {
            TRQGridFrame *grid = form.cggGuideRecords;
            // The result grid stays disabled until a search has been made.
            QVERIFY(!grid->isEnabled());
            form.btnSearch->click();
            QCOMPARE(form.lblFetched->text(), QStringLiteral("Search result, 5 records fetched"));
            QCOMPARE(IgfRows(grid), (QStringList{"Deployed|", "Fresh|New", "Changed|", "Changed|Updated", "Gone|Deleted"}));
            // The buttons expected for each state under the full right. Without a pending change
            // there is nothing to roll back or confirm ("ED--"), a new record allows all four, a
            // pending update cannot be deleted, and a deleted record can only be rolled back or
            // confirmed.
            const struct
            {
                const char *Title;
                const char *Buttons;
            } states[] = {{"Deployed", "ED--"}, {"Fresh", "EDRC"}, {"Changed", "E-RC"}, {"Gone", "--RC"}};
            for (const auto &s : states) {
                // For "Changed" this goes to the later of its two rows, the pending version, which
                // is why Rollback and Confirm are expected there.
                grid->GoToCell(0, IgfRowOf(grid, QString::fromLatin1(s.Title)));
                QCOMPARE(IgfButtons(form), QString::fromLatin1(s.Buttons));
            }
            // A value of a value set is searched by its key name, together with the free text.
            form.cggCategories->SetCells(1, 1, QStringLiteral("Gold customers"));
            form.fcbFreeText->setEditText(QStringLiteral("Deployed"));
            form.rbAgent->setChecked(true);
            Host().ClearCallLog();
            form.btnSearch->click();
            QCOMPARE(IgfRows(grid), QStringList{"Deployed|"});
            // The text searched for becomes the first entry of the free text's list.
            QCOMPARE(form.fcbFreeText->itemText(0), QStringLiteral("Deployed"));
            // Clear empties the criteria and the result.
            form.btnClear->click();
            QCOMPARE(form.cggCategories->Cells(1, 1), QString());
            QCOMPARE(form.fcbFreeText->currentText(), QString());
            QVERIFY(IgfRows(grid).isEmpty());
            QCOMPARE(form.lblFetched->text(), QStringLiteral("Search result"));
        }));
    }

    void deletingNewAndDeployedRecordsAndConfirmAll()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TInformationGuideFrm &form) {
            TRQGridFrame *grid = form.cggGuideRecords;
            form.btnSearch->click();
            // A new record goes at once; a deployed one stays as "Deleted".
            grid->GoToCell(0, IgfRowOf(grid, QStringLiteral("Fresh")));
            // Queued before the click, because the click opens the box and does not return until
            // it has been answered.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.btnDeleteText->click();
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Do you want to delete Fresh?"));
            QCOMPARE(IgfRowOf(grid, QStringLiteral("Fresh")), -1);
            grid->GoToCell(0, IgfRowOf(grid, QStringLiteral("Deployed")));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.btnDeleteText->click();
            // "Fresh" has left the grid, while "Deployed" keeps its place as a deletion still to
            // be confirmed. That is why its buttons change from "ED--" to "--RC".
            QCOMPARE(IgfRows(grid), (QStringList{"Deployed|Deleted", "Changed|", "Changed|Updated", "Gone|Deleted"}));
            QCOMPARE(IgfButtons(form), QStringLiteral("--RC"));
            // Confirm all, then the same search again.
            form.fcbFreeText->setEditText(QStringLiteral("e"));
            form.btnSearch->click();
            // Emptied after the search, so that the log holds only what Confirm all causes: one
            // call to commit and one to fetch the result again.
            Host().ClearCallLog();
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.btnCommitAll->click();
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Confirm all changes in guide Products?"));
            QCOMPARE(Host().CallLog(), (QStringList{"AGuideRecordCommitAll", "AGuideRecordGetAdminProvider"}));
            // Of the four rows left, the two deletions are carried out and the pending "Changed"
            // takes the place of its deployed version, which leaves one row without a change.
            QCOMPARE(IgfRows(grid), QStringList{"Changed|"});
        }));
        // Read from the table after the window's work is done: the confirmed deletion has removed
        // the record's versions on the server, not just its row in the grid.
        QVERIFY(Versions(QStringLiteral("Deployed")).isEmpty());
    }

    void aUserWithModifyOnly()
    {
        SetRight(QStringLiteral("modify"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TInformationGuideFrm &form) {
            QVERIFY(!form.FullRights());
            // The casts give the braced list one element type; without them it would mix pointers
            // to different widget classes and not compile.
            for (QWidget *w : {static_cast<QWidget *>(form.btnAddGuide), static_cast<QWidget *>(form.btnRemoveGuide),
                               static_cast<QWidget *>(form.chEnabled), static_cast<QWidget *>(form.btnCommitAll)})
                QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
            QVERIFY(form.btnChangeGuide->isEnabled() && form.btnAddText->isEnabled());
            form.btnSearch->click();
            TRQGridFrame *grid = form.cggGuideRecords;
            grid->GoToCell(0, IgfRowOf(grid, QStringLiteral("Fresh")));
            // The same rows as under the full right, less Rollback and Confirm: "EDRC" becomes
            // "ED--" here, and "E-RC" becomes "E---" for the pending update.
            QCOMPARE(IgfButtons(form), QStringLiteral("ED--"));
            grid->GoToCell(0, IgfRowOf(grid, QStringLiteral("Changed")));
            QCOMPARE(IgfButtons(form), QStringLiteral("E---"));
            // The server refuses the guide's own writes for this user.
            TGuide *guide = form.CurrentGuide();
            // The grid hands out its row objects by their base type. In this grid a row's object
            // is a record of the guide, so the cast down holds.
            TGuideRecord *fresh = static_cast<TGuideRecord *>(grid->RQObjects(IgfRowOf(grid, QStringLiteral("Fresh"))));
            // The writes are called on the objects themselves, past the disabled buttons, so it is
            // the server's own check that has to refuse them. The list is of std::function because
            // each lambda has a type of its own.
            for (const auto &write : std::initializer_list<std::function<void()>>{
                     [guide] { guide->CommitAll(); }, [guide] { guide->DelInDB(); },
                     [guide] {
                         guide->SetEnabled(false);
                         guide->ChangeInDB();
                     },
                     [fresh] {
                         // A commit of a single record is a change sent with the commit action, so
                         // it is tried here beside the guide's own writes.
                         fresh->SetAction(graCommit);
                         fresh->ChangeInDB();
                     }}) {
                QString refusal;
                try {
                    write();
                } catch (const ERQException &e) {
                    refusal = e.Message();
                }
                // A write that goes through throws nothing, leaves the text empty and so fails
                // here as well.
                QCOMPARE(refusal, QStringLiteral("User is not authorized for this operation."));
            }
            // The refused write left the flag switched off in the local guide. It is put back and
            // the guide marked as saved, so that the rename below starts from a guide with no
            // other change.
            guide->SetEnabled(true);
            guide->SetSaved();
            // A rename is allowed.
            QVERIFY(RunInModal<TInformationGuideAddFrm>([&] { form.btnChangeGuide->click(); },
                                                        [](TInformationGuideAddFrm &dialog) {
                                                            dialog.edtGuiName->setText(QStringLiteral("Product range"));
                                                            dialog.btnOK->click();
                                                        }));
            QCOMPARE(form.cbGuide->itemText(0), QStringLiteral("Product range"));
        }));
        // Both guides are still there, so the refused DelInDB() removed nothing on the server.
        QCOMPARE(FBed.Column(QStringLiteral("SELECT count(*) FROM guide")), QStringList{"2"});
    }

    // One record goes from added to confirmed to deleted, with two others rolled back and
    // confirmed in between. The steps share the grid and the servers and build on one another: the
    // deletion at the end needs the "Opening" confirmed at the start.
    void theRecordLifeCycle()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TInformationGuideFrm &form) {
            TRQGridFrame *grid = form.cggGuideRecords;
            form.btnSearch->click();
            // Added with two search values, then confirmed from the record window.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            QVERIFY(RunInModal<TInformationGuideRecordFrm>([&] { form.btnAddText->click(); },
                                                           [](TInformationGuideRecordFrm &dialog) {
                                                               QVERIFY(dialog.btnCommit->isVisible());
                                                               // A record not yet saved has nothing to go back to,
                                                               // so Rollback is off while Confirm is already
                                                               // offered.
                                                               QVERIFY(!dialog.btnRollback->isEnabled());
                                                               dialog.CopyFrame->edtTitle->setText(QStringLiteral("Opening"));
                                                               dialog.CopyFrame->SetText(QStringLiteral("9-17, see http://example.com"));
                                                               // Grid 0 belongs to the guide's first key, the
                                                               // segment, and takes the description of a value;
                                                               // grid 1 is the product and takes free text.
                                                               dialog.CopyFrame->SetValues(0, {QStringLiteral("Standard")});
                                                               dialog.CopyFrame->SetValues(1, {QStringLiteral("boots")});
                                                               dialog.btnCommit->click();
                                                           }));
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Confirm amendment of new record \"Opening?\""));
            // An empty change column means deployed: the record was saved and confirmed in one go
            // and was never left as "New".
            QCOMPARE(grid->Cells(2, IgfRowOf(grid, QStringLiteral("Opening"))), QString());
            // A deployed record edited: two tabs, the original read-only; then rolled back.
            grid->GoToCell(0, IgfRowOf(grid, QStringLiteral("Deployed")));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            QVERIFY(RunInModal<TInformationGuideRecordFrm>([&] { form.btnUpdateText->click(); },
                                                           [](TInformationGuideRecordFrm &dialog) {
                                                               QCOMPARE(dialog.pcRecord->tabText(1), QStringLiteral("Original record"));
                                                               QVERIFY(dialog.pcRecord->isTabVisible(1));
                                                               QVERIFY(dialog.OrigFrame->edtTitle->isReadOnly());
                                                               dialog.CopyFrame->edtTitle->setText(QStringLiteral("Deployed 2"));
                                                               // QLineEdit::setText() is no typing: it emits no
                                                               // textEdited and resets the edit's own modified
                                                               // flag. The frame is therefore told by hand that it
                                                               // holds a change.
                                                               dialog.CopyFrame->MarkModified();
                                                               // The edit has not been saved when it is rolled
                                                               // back. The question names the title as typed,
                                                               // "Deployed 2", while the row afterwards is again
                                                               // "Deployed" with no change.
                                                               dialog.btnRollback->click();
                                                           }));
            QCOMPARE(MessageBoxHook::ShownTexts().last(),
                     QStringLiteral("Rollback modification of record \"Deployed 2\"? Original record will be reinstated."));
            QCOMPARE(grid->Cells(2, IgfRowOf(grid, QStringLiteral("Deployed"))), QString());
            // Confirm on an unedited record that is not deleted saves it first.
            grid->GoToCell(0, IgfRowOf(grid, QStringLiteral("Changed")));
            // Only the calls made from here on count, as earlier steps have committed records too.
            Host().ClearCallLog();
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            QVERIFY(RunInModal<TInformationGuideRecordFrm>([&] { form.btnUpdateText->click(); },
                                                           [](TInformationGuideRecordFrm &dialog) { dialog.btnCommit->click(); }));
            const QStringList calls = Host().CallLog();
            // The order matters: the change has to reach the server before the commit. If no
            // commit was made, its indexOf() is -1 and the comparison fails, so both calls are
            // proved to be there.
            QVERIFY2(calls.indexOf(QStringLiteral("AGuideRecordChange")) >= 0 &&
                         calls.indexOf(QStringLiteral("AGuideRecordChange")) < calls.indexOf(QStringLiteral("AGuideRecordCommit")),
                     qPrintable(calls.join(QLatin1Char(' '))));
            // Deleted, then confirmed.
            grid->GoToCell(0, IgfRowOf(grid, QStringLiteral("Opening")));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.btnDeleteText->click();
            // "Opening" was confirmed above and is a deployed record by now, so the deletion stays
            // pending until Confirm removes the row.
            QCOMPARE(grid->Cells(2, IgfRowOf(grid, QStringLiteral("Opening"))), QStringLiteral("Deleted"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.btnCommit->click();
            QCOMPARE(IgfRowOf(grid, QStringLiteral("Opening")), -1);
        }));
        // What the server holds at the end: the rollback left no pending version behind, and the
        // confirmed update leaves one deployed version where there were two.
        QCOMPARE(Versions(QStringLiteral("Deployed")), QStringList{"deployed:Deployed"});
        QCOMPARE(Versions(QStringLiteral("Changed")), QStringList{"deployed:Changed"});
        QVERIFY(Versions(QStringLiteral("Opening")).isEmpty());
    }

    void failuresKeepTheWindowAsItWas()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TInformationGuideFrm &form) {
            TRQGridFrame *grid = form.cggGuideRecords;
            // A refused enable puts the box and the flag back.
            TSpFault fault;
            // A result code of 1 makes the named call fail, and Times = 1 lets it fail just once.
            // The same settings are used for each of the three faults of this test.
            fault.ResultCode = 1;
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("AGuideChange"), fault);
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            // The guide is enabled, so the click takes the tick away and sends the change. After
            // the refusal both the box and the guide's flag have to be on again.
            form.chEnabled->click();
            QVERIFY(form.chEnabled->isChecked());
            QVERIFY(form.CurrentGuide()->Enabled());
            QVERIFY(MessageBoxHook::ShownTexts().last().startsWith(QStringLiteral("The change could not be saved because: ")));
            form.btnSearch->click();
            // A refused add keeps the record window open and adds no row.
            Host().InjectFault(QStringLiteral("AGuideRecordAdd"), fault);
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            QVERIFY(RunInModal<TInformationGuideRecordFrm>([&] { form.btnAddText->click(); },
                                                           [](TInformationGuideRecordFrm &dialog) {
                                                               dialog.CopyFrame->edtTitle->setText(QStringLiteral("Refused"));
                                                               dialog.CopyFrame->SetText(QStringLiteral("text"));
                                                               // The dialog itself refuses a record without a title
                                                               // or without search values. Both are filled in, so
                                                               // that OK gets as far as the server and meets the
                                                               // injected fault.
                                                               dialog.CopyFrame->SetValues(1, {QStringLiteral("x")});
                                                               dialog.btnOK->click();
                                                               // Checked right after OK returns: a dialog that had
                                                               // accepted the record would be hidden by now.
                                                               QVERIFY(dialog.isVisible());
                                                           }));
            QCOMPARE(IgfRowOf(grid, QStringLiteral("Refused")), -1);
            // A refused change, then Cancel: the row shows the server's title.
            grid->GoToCell(0, IgfRowOf(grid, QStringLiteral("Deployed")));
            Host().InjectFault(QStringLiteral("AGuideRecordChange"), fault);
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            QVERIFY(RunInModal<TInformationGuideRecordFrm>([&] { form.btnUpdateText->click(); },
                                                           [](TInformationGuideRecordFrm &dialog) {
                                                               dialog.CopyFrame->edtTitle->setText(QStringLiteral("Refused title"));
                                                               dialog.CopyFrame->MarkModified();
                                                               dialog.btnOK->click();
                                                               QVERIFY(dialog.isVisible());
                                                           }));
            // Compared with 0 because row 0 is the header and -1 means not found. The title typed
            // before the refusal must not stay in the grid.
            QVERIFY(IgfRowOf(grid, QStringLiteral("Deployed")) > 0);
            QCOMPARE(IgfRowOf(grid, QStringLiteral("Refused title")), -1);
            // A record whose versions went on the server.
            Host().Exec("DELETE FROM guide_record WHERE title = 'Fresh'");
            grid->GoToCell(0, IgfRowOf(grid, QStringLiteral("Fresh")));
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            // No RunInModal here, since the record window is not expected to open: the click ends
            // with the message, and the row is taken out of the grid.
            form.btnUpdateText->click();
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("The record does not exist"));
            QCOMPARE(IgfRowOf(grid, QStringLiteral("Fresh")), -1);
        }));
    }

    // A user at "modify" keeps every record change pending: a record added through the dialog (which
    // offers neither Rollback nor Confirm) stays new, an edited deployed record becomes updated, a deleted
    // deployed record stays as "Deleted" and a deleted new one goes; no row offers Rollback or Confirm.
    void aUserWithModifyOnlyKeepsRecordChangesPending()
    {
        SetRight(QStringLiteral("modify"));
        // A second deployed record, because this test edits one and deletes another. It has to be
        // there before the search below.
        AddRecord({"deployed:Spare"}, {"deployed:product:spare"});
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TInformationGuideFrm &form) {
            TRQGridFrame *grid = form.cggGuideRecords;
            form.btnSearch->click();
            QVERIFY(RunInModal<TInformationGuideRecordFrm>([&] { form.btnAddText->click(); },
                                                           [](TInformationGuideRecordFrm &dialog) {
                                                               QVERIFY(dialog.btnRollback->isHidden());
                                                               QVERIFY(dialog.btnCommit->isHidden());
                                                               // Real key presses count as typing, so no
                                                               // MarkModified() is needed here, unlike after
                                                               // setText().
                                                               QTest::keyClicks(dialog.CopyFrame->edtTitle, QStringLiteral("Added"));
                                                               TypeGridValue(dialog.CopyFrame->GridFrames(1), 1, QStringLiteral("boots"));
                                                               dialog.btnOK->click();
                                                               QVERIFY(!dialog.isVisible());
                                                           }));
            // Without Confirm, OK saves the record as a pending one. Its row is the current one
            // afterwards, as the buttons checked next are read without moving to it.
            QCOMPARE(grid->Cells(2, IgfRowOf(grid, QStringLiteral("Added"))), QStringLiteral("New"));
            QCOMPARE(IgfButtons(form), QStringLiteral("ED--"));

            grid->GoToCell(0, IgfRowOf(grid, QStringLiteral("Deployed")));
            QVERIFY(RunInModal<TInformationGuideRecordFrm>([&] { form.btnUpdateText->click(); },
                                                           [](TInformationGuideRecordFrm &dialog) {
                                                               QVERIFY(dialog.btnRollback->isHidden());
                                                               QVERIFY(dialog.btnCommit->isHidden());
                                                               // With the old title selected, the typed text
                                                               // replaces it and is not put in beside it.
                                                               dialog.CopyFrame->edtTitle->selectAll();
                                                               QTest::keyClicks(dialog.CopyFrame->edtTitle, QStringLiteral("Edited"));
                                                               dialog.btnOK->click();
                                                               QVERIFY(!dialog.isVisible());
                                                           }));
            QCOMPARE(grid->Cells(2, IgfRowOf(grid, QStringLiteral("Edited"))), QStringLiteral("Updated"));
            QCOMPARE(IgfButtons(form), QStringLiteral("E---"));

            grid->GoToCell(0, IgfRowOf(grid, QStringLiteral("Spare")));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.btnDeleteText->click();
            QCOMPARE(grid->Cells(2, IgfRowOf(grid, QStringLiteral("Spare"))), QStringLiteral("Deleted"));
            // A deleted row can only be rolled back or confirmed, and this user may do neither, so
            // no button is left.
            QCOMPARE(IgfButtons(form), QStringLiteral("----"));

            grid->GoToCell(0, IgfRowOf(grid, QStringLiteral("Added")));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.btnDeleteText->click();
            // Deleting a record that was never deployed needs no confirmation, so it goes at once
            // even with this right.
            QCOMPARE(IgfRowOf(grid, QStringLiteral("Added")), -1);
            QVERIFY(!form.btnCommitAll->isEnabled());
        }));
        QVERIFY(Versions(QStringLiteral("Added")).isEmpty());
        // Found by the title of the pending version. The deployed one keeps its old title beside
        // it until someone with the full right confirms the change.
        QCOMPARE(Versions(QStringLiteral("Edited")), (QStringList{"deployed:Deployed", "updated:Edited"}));
        QCOMPARE(Versions(QStringLiteral("Spare")), QStringList{"deleted:Spare"});
        // "Fresh" was not touched by this test and has to be there as init() wrote it.
        QCOMPARE(FBed.Column(QStringLiteral("SELECT count(*) FROM guide_record WHERE title = 'Fresh' AND status = 'new'")),
                 QStringList{"1"});
    }

    // The guide dialog opened by the window's buttons: each key offered once, the first row missing while
    // no key is chosen, no empty row at five keys, OK only with a name; then editing with the keys fixed,
    // and a refused save that keeps the dialog open until the next OK goes through.
    void theGuideDialogThroughTheWindow()
    {
        // Together with "segment" and "product" these make at least six keys, one more than a
        // guide can take, so the fifth row is not the last simply because the keys ran out.
        Host().Exec("INSERT OR IGNORE INTO udata (udata_key, gui_description) VALUES ('region', 'Region'), "
                    "('language', 'Language'), ('channel', 'Channel'), ('tier', 'Tier')");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TInformationGuideFrm &form) {
            const int guides = form.cbGuide->count();
            QVERIFY(RunInModal<TInformationGuideAddFrm>([&] { form.btnAddGuide->click(); },
                                                        [&](TInformationGuideAddFrm &dialog) {
                                                            QCOMPARE(dialog.windowTitle(), QStringLiteral("Create new guide"));
                                                            QVERIFY(!dialog.btnOK->isEnabled());
                                                            TValueState state = vsNormal;
                                                            // The grid's check is called directly for column 0
                                                            // of row 1. The state goes in as normal, so
                                                            // vsMissing can only come from the dialog's own
                                                            // handler.
                                                            dialog.cggKeys->OnValueCheck(dialog.cggKeys, 0, 1, state);
                                                            QCOMPARE(state, vsMissing);
                                                            const int offered = IgfChooseKey(dialog, 1, 1);
                                                            // A lower bound, as the test data may bring keys of
                                                            // its own; the exact number is used just to compare
                                                            // the rows.
                                                            QVERIFY2(offered >= 6, qPrintable(QString::number(offered)));
                                                            // The key taken in row 1 is no longer offered in row
                                                            // 2. Index 1 is thus a different key each time,
                                                            // which the loop over rows 3 to 5 relies on too.
                                                            QCOMPARE(IgfChooseKey(dialog, 2, 1), offered - 1);
                                                            // Two keys are chosen but there is no name yet, so
                                                            // OK stays off until the name is typed.
                                                            QVERIFY(!dialog.btnOK->isEnabled());
                                                            QTest::keyClicks(dialog.edtGuiName, QStringLiteral("Opening hours"));
                                                            QVERIFY(dialog.btnOK->isEnabled());
                                                            for (int row = 3; row <= 5; ++row)
                                                                IgfChooseKey(dialog, row, 1);
                                                            QCOMPARE(dialog.ChosenKeys().size(), 5);
                                                            // Four keys would be followed by an empty row for
                                                            // the next one. At five the guide is full, and no
                                                            // such row may be added.
                                                            QCOMPARE(dialog.cggKeys->RowCount() - TRQGridFrame::FixedRows(), 5);
                                                            QVERIFY(!GridValues(dialog.cggKeys).contains(QString()));
                                                            dialog.btnOK->click();
                                                            QVERIFY(!dialog.isVisible());
                                                        }));
            // The new guide is added to the list, chosen at once, and its five keys fill the
            // search criteria.
            QCOMPARE(form.cbGuide->count(), guides + 1);
            QCOMPARE(form.cbGuide->currentText(), QStringLiteral("Opening hours"));
            QCOMPARE(form.cggCategories->RowCount() - TRQGridFrame::FixedRows(), 5);
            TSpFault fault;
            fault.ResultCode = 1;
            fault.Times = 1;
            // The fault is used up by the first OK of the dialog opened below; the second OK then
            // reaches a server that accepts the change.
            Host().InjectFault(QStringLiteral("AGuideChange"), fault);
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            QVERIFY(RunInModal<TInformationGuideAddFrm>([&] { form.btnChangeGuide->click(); },
                                                        [&](TInformationGuideAddFrm &dialog) {
                                                            QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit guide"));
                                                            QCOMPARE(dialog.edtGuiName->text(), QStringLiteral("Opening hours"));
                                                            QCOMPARE(dialog.cggKeys->RowCount() - TRQGridFrame::FixedRows(), 5);
                                                            // -1 means that the cell did not open the list of
                                                            // keys: the name of an existing guide can be
                                                            // changed, its keys cannot.
                                                            QCOMPARE(IgfChooseKey(dialog, 1, 0), -1);
                                                            dialog.edtGuiName->selectAll();
                                                            QTest::keyClicks(dialog.edtGuiName, QStringLiteral("Hours"));
                                                            dialog.btnOK->click();
                                                            QVERIFY(dialog.isVisible());
                                                            // value(0) gives an empty string when no box was
                                                            // shown. The check then fails with a message, where
                                                            // first() would have no entry to return.
                                                            QVERIFY2(MessageBoxHook::ShownTexts().value(0).startsWith(
                                                                         QStringLiteral("The change could not be saved because: ")),
                                                                     qPrintable(MessageBoxHook::ShownTexts().value(0)));
                                                            // The dialog has kept the typed name through the
                                                            // refusal, so a second press is enough to save it.
                                                            dialog.btnOK->click();
                                                            QVERIFY(!dialog.isVisible());
                                                        }));
            QCOMPARE(form.cbGuide->currentText(), QStringLiteral("Hours"));
        }));
        // The guides of init() have the ids 1 and 2, so a higher id is the new one. A fifth key
        // that is not empty shows that all five places were written, not just the first ones.
        QCOMPARE(FBed.Column(QStringLiteral("SELECT gui_description FROM guide WHERE guide_id > 2 AND udata_key_5 <> ''")),
                 QStringList{"Hours"});
    }

    // The record dialog opened by the window's buttons: OK refused with "Title missing", then with
    // "Search values missing", the dialog staying open; values typed into its grids (a value in the last
    // row gets a new empty row, clearing the last row keeps it, clearing another row removes it); the
    // saved record's row and its server rows; a guide without keys gives one grid; a record with one
    // deployed version opens with both tabs showing it, the second read-only.
    // The record dialog's value grids share the text's width, from its left to its right edge, when it opens
    // and after it is made wider.
    void theValueGridsSpanTheText()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TInformationGuideFrm &form) {
            form.show();
            form.btnSearch->click();
            QVERIFY(RunInModal<TInformationGuideRecordFrm>(
                [&] { form.btnAddText->click(); },
                [&](TInformationGuideRecordFrm &dialog) {
                    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
                    TIGRecordFrame *frame = dialog.CopyFrame;
                    // The first turn adds nothing and checks the layout as the dialog opens; the
                    // second makes it 160 pixels wider and checks that the grids have followed.
                    for (const int wider : {0, 160}) {
                        dialog.resize(dialog.width() + wider, dialog.height());
                        // The layout reacts to a new size through events, so these have to be
                        // handled before positions are read.
                        SettleEvents();
                        const int n = frame->KeyCount();
                        QCOMPARE(n, 2);
                        // Text and grids may have different parents. Mapped to the frame, their
                        // rectangles share one origin and can be compared.
                        const QRect text(frame->memText->mapTo(frame, QPoint(0, 0)), frame->memText->size());
                        const QRect first(frame->GridFrames(0)->mapTo(frame, QPoint(0, 0)),
                                          frame->GridFrames(0)->size());
                        const QRect last(frame->GridFrames(n - 1)->mapTo(frame, QPoint(0, 0)),
                                         frame->GridFrames(n - 1)->size());
                        QCOMPARE(first.left(), text.left());
                        QCOMPARE(last.right(), text.right());
                        // The two grids must not overlap; the edges checked before would also fit
                        // grids that lie partly on top of each other.
                        QVERIFY(first.right() < last.left());
                    }
                    dialog.reject();
                }));
        }));
    }

    void theRecordDialogThroughTheWindow()
    {
        // A guide without a key, used at the end of the test. It goes in before Start(), so that
        // the window has it in its list.
        Host().Exec("INSERT INTO guide (guide_id, orgarea_name, gui_description) VALUES (3, 'nor', 'Unsorted')");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TInformationGuideFrm &form) {
            TRQGridFrame *grid = form.cggGuideRecords;
            form.btnSearch->click();
            QVERIFY(RunInModal<TInformationGuideRecordFrm>(
                [&] { form.btnAddText->click(); },
                [&](TInformationGuideRecordFrm &dialog) {
                    QCOMPARE(dialog.windowTitle(), QStringLiteral("Record in Information Guide"));
                    QCOMPARE(IgfTabs(dialog), QStringList{"New record"});
                    TIGRecordFrame *copy = dialog.CopyFrame;
                    QCOMPARE(IgfVisibleGrids(*copy), 2);
                    // One answer for each of the two refusals. Both boxes are compared later in a
                    // single list, which also proves their order and that there was no third.
                    MessageBoxHook::SetNextAnswers({QMessageBox::Ok, QMessageBox::Ok});
                    // With nothing entered, only the title is complained about: the checks stop at
                    // the first thing lacking. Once the title and a text are in, the same button
                    // complains about the search values.
                    dialog.btnOK->click();
                    QVERIFY(dialog.isVisible());
                    QTest::keyClicks(copy->edtTitle, QStringLiteral("Opening"));
                    copy->SetText(QStringLiteral("9-17, see http://example.com"));
                    dialog.btnOK->click();
                    QVERIFY(dialog.isVisible());
                    QCOMPARE(MessageBoxHook::ShownTexts(),
                             (QStringList{"The change could not be saved because: Title missing",
                                          "The change could not be saved because: Search values missing"}));
                    TRQGridFrame *products = copy->GridFrames(1);
                    TypeGridValue(products, 1, QStringLiteral("boots"));
                    TypeGridValue(products, 2, QStringLiteral("shoes"));
                    QCOMPARE(GridValues(products), (QStringList{"boots", "shoes", ""}));
                    TypeGridValue(products, 3, QString());
                    QCOMPARE(GridValues(products), (QStringList{"boots", "shoes", ""}));
                    // Row 1 is not the last row, so clearing it removes it and "shoes" moves up.
                    // The removal is waited for, as it may come after the commit.
                    TypeGridValue(products, 1, QString());
                    QTRY_COMPARE(GridValues(products), (QStringList{"shoes", ""}));
                    // The first grid belongs to the key with a value set, so the helper picks the
                    // entry from the list by its description.
                    TypeGridValue(copy->GridFrames(0), 1, QStringLiteral("Gold customers"));
                    QCOMPARE(GridValues(copy->GridFrames(0)), (QStringList{"Gold customers", ""}));
                    dialog.btnOK->click();
                    QVERIFY(!dialog.isVisible());
                }));
            QCOMPARE(grid->Cells(2, IgfRowOf(grid, QStringLiteral("Opening"))), QStringLiteral("New"));

            // One deployed version: both tabs show it, the original read-only; Cancel changes nothing.
            grid->GoToCell(0, IgfRowOf(grid, QStringLiteral("Deployed")));
            QVERIFY(RunInModal<TInformationGuideRecordFrm>(
                [&] { form.btnUpdateText->click(); },
                [&](TInformationGuideRecordFrm &dialog) {
                    QCOMPARE(IgfTabs(dialog), (QStringList{"Updated record", "Original record"}));
                    QCOMPARE(dialog.CopyFrame->Title(), QStringLiteral("Deployed"));
                    QCOMPARE(dialog.OrigFrame->Title(), QStringLiteral("Deployed"));
                    QVERIFY(!dialog.CopyFrame->edtTitle->isReadOnly());
                    QVERIFY(dialog.OrigFrame->edtTitle->isReadOnly());
                    // The two grids' values one after the other. In the editable frame each grid
                    // ends with an empty row; in the read-only one below the same values come
                    // without them.
                    QCOMPARE(GridValues(dialog.CopyFrame->GridFrames(0)) + GridValues(dialog.CopyFrame->GridFrames(1)),
                             (QStringList{"Gold customers", "", "shoes", ""}));
                    QCOMPARE(GridValues(dialog.OrigFrame->GridFrames(0)) + GridValues(dialog.OrigFrame->GridFrames(1)),
                             (QStringList{"Gold customers", "shoes"}));
                    // Closes the dialog without saving. The row keeps its empty change column, and
                    // the server's single version is checked at the end of the test.
                    dialog.reject();
                }));
            QCOMPARE(grid->Cells(2, IgfRowOf(grid, QStringLiteral("Deployed"))), QString());

            // A guide without keys: one value grid.
            form.cbGuide->setCurrentIndex(form.cbGuide->findText(QStringLiteral("Unsorted")));
            int keys = 0;
            // Counted by the objects behind the rows, as the grid may keep a blank row even when
            // the guide has no key.
            for (int r = TRQGridFrame::FixedRows(); r < form.cggCategories->RowCount(); ++r)
                keys += form.cggCategories->RQObjects(r) ? 1 : 0;
            QCOMPARE(keys, 0);
            QVERIFY(RunInModal<TInformationGuideRecordFrm>([&] { form.btnAddText->click(); },
                                                           [&](TInformationGuideRecordFrm &dialog) {
                                                               QCOMPARE(dialog.CopyFrame->KeyCount(), 1);
                                                               QCOMPARE(IgfVisibleGrids(*dialog.CopyFrame), 1);
                                                           }));
        }));
        QCOMPARE(Versions(QStringLiteral("Opening")), QStringList{"new:Opening"});
        // The value chosen as "Gold customers" is stored as "gold", and the cleared "boots" was
        // not stored at all. Sorted by key, "product" comes before "segment".
        QCOMPARE(FBed.Column(QStringLiteral("SELECT status || ':' || udata_key || ':' || udata_value FROM guide_record_key "
                                            "WHERE gui_record_id = (SELECT gui_record_id FROM guide_record WHERE title = "
                                            "'Opening') ORDER BY udata_key")),
                 (QStringList{"new:product:shoes", "new:segment:gold"}));
        QCOMPARE(Versions(QStringLiteral("Deployed")), QStringList{"deployed:Deployed"});
    }

    // A text the record cannot hold, then a menu opened on the text's scroll bar: no refusal while the menu
    // opens (it would stand between the menu and its loop); the text left for the title: refused then, once.
    void aRefusedTextIsNotAskedAboutAsAMenuOpens()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TInformationGuideFrm &form) {
            form.btnSearch->click();
            QVERIFY(RunInModal<TInformationGuideRecordFrm>(
                [&] { form.btnAddText->click(); },
                [&](TInformationGuideRecordFrm &dialog) {
                    dialog.show();
                    // Leaving the text is noticed through the focus, and Qt gives the focus only
                    // within the active window. The dialog is therefore made active before the
                    // text gets it.
                    QApplication::setActiveWindow(&dialog);
                    QVERIFY(QTest::qWaitForWindowActive(&dialog));
                    TIGRecordFrame *copy = dialog.CopyFrame;
                    copy->memText->setFocus();
                    QTRY_VERIFY(copy->memText->hasFocus());
                    copy->memText->textCursor().insertText(QStringLiteral("Opening 日本"));
                    QScrollBar *bar = copy->memText->verticalScrollBar();
                    int whileOpen = -1;
                    // Queued before the menu is opened, because sendEvent() does not return while
                    // the menu runs its own event loop; the timer fires inside that loop. It notes
                    // the boxes shown so far and closes the menu, without which the test would
                    // hang.
                    QTimer::singleShot(0, &dialog, [&] {
                        whileOpen = int(MessageBoxHook::ShownTexts().size());
                        if (QWidget *menu = QApplication::activePopupWidget())
                            menu->close();
                    });
                    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), bar->mapToGlobal(QPoint(2, 2)));
                    QApplication::sendEvent(bar, &event);
                    // 0 means that the timer ran and no box had been shown by then. The starting
                    // value of -1 would mean that it had not run.
                    QCOMPARE(whileOpen, 0);
                    QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
                    // The menu gone, the dialog is the active window again, the caret in the text.
                    QApplication::setActiveWindow(&dialog);
                    QTRY_VERIFY(copy->memText->hasFocus());
                    MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
                    // This is a real move out of the text, so the check held back while the menu
                    // opened is made now, and exactly one box is expected.
                    copy->edtTitle->setFocus();
                    QTRY_COMPARE(MessageBoxHook::ShownTexts().size(), 1);
                    dialog.reject();
                }));
        }));
    }

    // The demo's guide of East looks used: hundreds of records, each pending state among them.
    // At its starting and at its smallest size the guide choice shows its longest name and its arrow beside,
    // not under, the "Enabled" check box.
    void theGuideChoiceIsNotCovered_data()
    {
        QTest::addColumn<QSize>("size");
        // QSize() is not valid, so the window keeps its own size. QSize(1, 1) is valid, and as a
        // widget is never resized below its minimum, it gives the smallest size the window allows.
        QTest::newRow("starting size") << QSize();
        QTest::newRow("smallest size") << QSize(1, 1);
    }
    void theGuideChoiceIsNotCovered()
    {
        QFETCH(QSize, size);
        // init() has already begun a bed with the small test data. It is ended and begun anew, so
        // that the demo data is loaded into fresh servers.
        FBed.End();
        QVERIFY(FBed.Begin());
        QVERIFY(FBed.Servers->LoadDemoData());
        // The fresh servers have none of the rows init() wrote, so the admin's area and, after it,
        // the right are written again.
        Host().Exec(
            "INSERT OR IGNORE INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
            "('admin', 'est', 'East')");
        SetRight(QStringLiteral("own"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TInformationGuideFrm &form) {
            if (size.isValid())
                form.resize(size);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            SettleEvents();
            // Both rectangles are mapped to the window, since the two widgets may sit in different
            // parents and their own geometry would not be comparable.
            const QRect choice(form.cbGuide->mapTo(&form, QPoint(0, 0)), form.cbGuide->size());
            const QRect check(form.chEnabled->mapTo(&form, QPoint(0, 0)), form.chEnabled->size());
            QVERIFY2(!choice.intersects(check), qPrintable(QStringLiteral("%1,%2 %3 / %4,%5")
                                                               .arg(choice.x())
                                                               .arg(choice.width())
                                                               .arg(choice.y())
                                                               .arg(check.x())
                                                               .arg(check.width())));
            // Not being covered is not enough: a box squeezed below its size hint would cut its
            // text, so its width and the check box's are compared with their hints too.
            QVERIFY2(form.cbGuide->width() >= form.cbGuide->sizeHint().width(),
                     qPrintable(QString::number(form.cbGuide->width())));
            QVERIFY(form.chEnabled->width() >= form.chEnabled->sizeHint().width());
        }));
    }

    // Each of the demo's first records is a record of its own: edited, it is saved as a pending change.
    void theDemoRecordsAreSaved_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("deployed with a pending change") << "Gold customer returns";
        QTest::newRow("deployed") << "Silver customer returns";
    }
    void theDemoRecordsAreSaved()
    {
        QFETCH(QString, title);
        FBed.End();
        QVERIFY(FBed.Begin());
        QVERIFY(FBed.Servers->LoadDemoData());
        Host().Exec("INSERT OR IGNORE INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'est', 'East')");
        SetRight(QStringLiteral("own"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TInformationGuideFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            form.cbGuide->setCurrentIndex(form.cbGuide->findText(QStringLiteral("Products")));
            form.btnSearch->click();
            TRQGridFrame *grid = form.cggGuideRecords;
            // The last row of the title: for the record that already has a pending change this is
            // the pending version, for the other its only, deployed row.
            const int row = IgfRowOf(grid, title);
            QVERIFY(row > 0);
            grid->GoToCell(0, row);
            QVERIFY(RunInModal<TInformationGuideRecordFrm>([&] { form.btnUpdateText->click(); },
                                                           [](TInformationGuideRecordFrm &dialog) {
                                                               dialog.CopyFrame->SetText(QStringLiteral("Changed text."));
                                                               dialog.CopyFrame->MarkModified();
                                                               dialog.btnOK->click();
                                                               // When the save is refused, the texts of the boxes
                                                               // shown are printed, which gives the reason.
                                                               QVERIFY2(!dialog.isVisible(), qPrintable(MessageBoxHook::ShownTexts().join(" | ")));
                                                           }));
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
            QCOMPARE(grid->Cells(2, IgfRowOf(grid, title)), QStringLiteral("Updated"));
        }));
        // The record is found through its deployed version and all its versions are listed. Two
        // are expected in both cases: an existing pending version is overwritten, and where there
        // was none a new one is added.
        QCOMPARE(FBed.Column(QStringLiteral("SELECT status || ':' || text FROM guide_record WHERE gui_record_id = (SELECT "
                                            "gui_record_id FROM guide_record WHERE title = '%1' AND status = 'deployed') "
                                            "ORDER BY version_id").arg(title)),
                 (QStringList{QStringLiteral("deployed:") +
                                  FBed.Value(QStringLiteral("SELECT text FROM guide_record WHERE title = '%1' AND status = "
                                                            "'deployed'").arg(title)),
                              QStringLiteral("updated:Changed text.")}));
    }

    // A record with a deployed and a pending version shows both; an edit of either leaves each row showing
    // its version as the server holds it, before and after the next search.
    void eachVersionShownAsStoredAfterAnEdit_data()
    {
        QTest::addColumn<bool>("pending");
        QTest::newRow("the deployed row edited") << false;
        QTest::newRow("the pending row edited") << true;
    }
    void eachVersionShownAsStoredAfterAnEdit()
    {
        QFETCH(bool, pending);
        const QString title = QStringLiteral("Gold customer returns");
        FBed.End();
        QVERIFY(FBed.Begin());
        QVERIFY(FBed.Servers->LoadDemoData());
        Host().Exec("INSERT OR IGNORE INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'est', 'East')");
        SetRight(QStringLiteral("own"));
        QVERIFY(FBed.Start());
        // The rows of the record, "text|change" each, and as the server holds its versions.
        auto shown = [&](TRQGridFrame *grid) {
            QStringList rows;
            for (int r = TRQGridFrame::FixedRows(); r < grid->RowCount(); ++r)
                if (grid->RQObjects(r) && grid->Cells(0, r) == title)
                    rows << grid->Cells(1, r) + QLatin1Char('|') + grid->Cells(2, r);
            return rows;
        };
        auto stored = [&] {
            QStringList rows;
            // The status is turned into the word the change column shows, and the text is cut to
            // 40 characters, so that these rows can be compared with the grid's directly.
            for (const QString &v : FBed.Column(QStringLiteral(
                     "SELECT substr(text, 1, 40) || '|' || CASE status WHEN 'updated' THEN 'Updated' ELSE '' END FROM "
                     "guide_record WHERE gui_record_id = (SELECT gui_record_id FROM guide_record WHERE title = '%1' "
                     "LIMIT 1) ORDER BY version_id").arg(title)))
                rows << v;
            return rows;
        };
        QVERIFY(InWindow([&](TInformationGuideFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            form.cbGuide->setCurrentIndex(form.cbGuide->findText(QStringLiteral("Products")));
            form.btnSearch->click();
            TRQGridFrame *grid = form.cggGuideRecords;
            // Brings a grid row to the form of the stored ones: the part before the first '|' is
            // cut to 40 characters and the rest is kept. A row "long text|Updated" keeps its
            // change whole however long the text is.
            auto cut = [](QStringList rows) {
                for (QString &r : rows)
                    r = r.section(QLatin1Char('|'), 0, 0).left(40) + QLatin1Char('|') + r.section(QLatin1Char('|'), 1);
                return rows;
            };
            QCOMPARE(cut(shown(grid)), stored());
            // Deployed and pending version; with fewer rows the two cases would edit the same row
            // and show nothing.
            QCOMPARE(shown(grid).size(), 2);
            int row = -1;
            // For the deployed row the condition ends the loop at the first hit. For the pending
            // one it runs through the grid, and the second hit replaces the first.
            for (int r = TRQGridFrame::FixedRows(); r < grid->RowCount() && (row < 0 || pending); ++r)
                if (grid->RQObjects(r) && grid->Cells(0, r) == title)
                    row = r;
            grid->GoToCell(0, row);
            QVERIFY(RunInModal<TInformationGuideRecordFrm>([&] { form.btnUpdateText->click(); },
                                                           [](TInformationGuideRecordFrm &dialog) {
                                                               dialog.CopyFrame->SetText(QStringLiteral("Changed text."));
                                                               dialog.CopyFrame->MarkModified();
                                                               dialog.btnOK->click();
                                                           }));
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
            // Still two: editing the deployed row of a record with a pending change writes into
            // that pending version and does not add a third.
            QCOMPARE(stored().size(), 2);
            QCOMPARE(stored().last(), QStringLiteral("Changed text.|Updated"));
            // Compared before the next search, when the grid shows what the window itself put
            // there after the save, and again below with rows fetched anew. Both have to agree
            // with the server.
            QCOMPARE(cut(shown(grid)), stored());
            form.btnSearch->click();
            QCOMPARE(cut(shown(grid)), stored());
        }));
    }

    void theDemoGuide()
    {
        FBed.End();
        QVERIFY(FBed.Begin());
        QVERIFY(FBed.Servers->LoadDemoData());
        Host().Exec("INSERT OR IGNORE INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'est', 'East')");
        SetRight(QStringLiteral("own"));
        QVERIFY(FBed.Start());
        // Pictures are saved only when this variable names a folder. Without it the checks up to
        // that point are still made.
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        QVERIFY(InWindow([&](TInformationGuideFrm &form) {
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            form.cbGuide->setCurrentIndex(form.cbGuide->findText(QStringLiteral("Products")));
            QCOMPARE(form.sedMaxRecord->Value(), 500);
            QCOMPARE(form.cggCategories->RowCount() - TRQGridFrame::FixedRows(), 2);
            form.btnSearch->click();
            TRQGridFrame *grid = form.cggGuideRecords;
            // Over 300 rows but within the maximum of 500 checked above, so the result is a long
            // one.
            QVERIFY2(grid->RowCount() > 300, qPrintable(form.lblFetched->text()));
            QSet<QString> changes;
            for (int r = TRQGridFrame::FixedRows(); r < grid->RowCount(); ++r)
                changes << grid->Cells(2, r);
            // As a set, so each state is proved to occur at least once, and no other text may
            // stand in the column. The empty text is that of deployed records.
            QCOMPARE(changes, (QSet<QString>{"", "New", "Updated", "Deleted"}));
            // At the starting size the change column shows its longest state whole, and the title column
            // its titles, also after a search on the shown window.
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            SettleEvents();
            // The first turn checks the widths from the search made before the window was shown,
            // the second those after a search on the shown window.
            for (int turn = 0; turn < 2; ++turn) {
                // The width needed by the widest cell, header included, must fit the column.
                // Column 1, the text, may be cut and is left out.
                for (int c : {0, 2})
                    QVERIFY2(grid->NeededColWidth(c, 0, grid->RowCount() - 1) <= grid->ColWidth(c),
                             qPrintable(QStringLiteral("column %1: %2").arg(c).arg(grid->ColWidth(c))));
                form.btnSearch->click();
                SettleEvents();
            }
            if (dir.isEmpty())
                return;
            // The colours are set up before the first picture is taken, as a picture keeps what
            // the grid is painted with at that moment.
            InstallPaletteColorResolver();
            BuildGridColourTables();
            // The pictures: a result with every state, the guide dialog, an updated record's original.
            form.show();
            int updated = -1;
            // Stops at the first updated record. The set of changes checked earlier holds
            // "Updated", so there is one.
            for (int r = TRQGridFrame::FixedRows(); r < grid->RowCount() && updated < 0; ++r)
                if (grid->Cells(2, r) == QLatin1String("Updated"))
                    updated = r;
            grid->GoToCell(0, updated);
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // The chosen row scrolled into view, its buttons set.
            QTRY_VERIFY(grid->Grid()->TopRow() <= updated &&
                        updated < grid->Grid()->TopRow() + grid->Grid()->VisibleRowCount());
            // Shows that the window has taken the row as its current one: a pending update can be
            // rolled back, a deployed record cannot.
            QVERIFY(form.btnRollback->isEnabled());
            QVERIFY(form.grab().save(QDir(dir).filePath(QStringLiteral("information-guide.png"))));
            QVERIFY(RunInModal<TInformationGuideAddFrm>([&] { form.btnAddGuide->click(); },
                                                        [&](TInformationGuideAddFrm &dialog) {
                                                            dialog.edtGuiName->setText(QStringLiteral("Delivery questions"));
                                                            for (int row = 1; row <= 3; ++row) {
                                                                dialog.cggKeys->GoToCell(0, row);
                                                                dialog.cggKeys->Edit(0, row);
                                                                // Chosen keys are no longer offered in later rows,
                                                                // so index 1 gives three different keys.
                                                                dialog.cbKeys->setCurrentIndex(1);
                                                                dialog.cggKeys->CommitEditor();
                                                            }
                                                            QCOMPARE(dialog.ChosenKeys().size(), 3);
                                                            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
                                                            QVERIFY(dialog.grab().save(QDir(dir).filePath(QStringLiteral("guide-edit.png"))));
                                                        }));
            QVERIFY(RunInModal<TInformationGuideRecordFrm>([&] { form.btnUpdateText->click(); },
                                                           [&](TInformationGuideRecordFrm &dialog) {
                                                               dialog.pcRecord->setCurrentIndex(1);
                                                               QVERIFY(QTest::qWaitForWindowExposed(&dialog));
                                                               // The original record is on the second tab, and its
                                                               // frame is visible only once that page is in front,
                                                               // so the picture waits for it.
                                                               QTRY_VERIFY(dialog.OrigFrame->isVisible());
                                                               QVERIFY(dialog.grab().save(QDir(dir).filePath(QStringLiteral("guide-record.png"))));
                                                           }));
        }));
    }
};

// Provides main() with a QApplication, which the widgets need. The moc output included below
// belongs to the class above, as it is declared in a .cpp file.
QTEST_MAIN(TInformationGuideFrmTest)
#include "informationguidefrm_admin_qtest.moc"
