// The window "Quor Knowledge" inside Admin against the three test servers: new portals and their
// missing address, the name rule, the typing filters, deleting, the close question, the server's right
// check, and a refused add that keeps the window and is sent again alone.
#include "agentapp/gui/faqportalform.h"

#include "agentapp/faqportal.h"
#include "agentapp/gui/tests/gridcut_helper.h"
#include "model/orgarea.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/standardform.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// Looks the row up by the name the grid's object carries, starting at 1 because row 0 holds the
// headings. Rows without an object, such as the empty row for a new portal, are passed over. The
// comparison is exact, so "manuals" does not find "Manuals", and of two portals with one name the
// upper row is returned. Without a match the result is -1, which callers must not use as a row.
int FpRowOfName(TRQGridFrame *Grid, const QString &Name)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->GuiName() == Name)
            return r;
    return -1;
}

// Replaces the whole content of a cell through its editor and commits it, which triggers the same
// checks as leaving the cell by hand. setText puts the text in at once instead of key by key, so
// tests of the typing filter send key clicks to the editor themselves.
void FpType(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    // A cell whose editor is not a QLineEdit, or that opens none, is left as it was without any
    // failure here. A test therefore has to check the result in the grid, the list or the
    // database.
    if (auto *le = qobject_cast<QLineEdit *>(Grid->CurrentEditor()))
        le->setText(Text);
    Grid->CommitEditor();
}

} // namespace

// The tests share one bed, and init() and cleanup() start and end its state around each of them. A
// test prepares the database, calls Start, and then works on the window inside the function given
// to InWindow. A failing QVERIFY or QCOMPARE in that function leaves only the function, not the
// test, so the InWindow call is itself wrapped in QVERIFY. What reached the database is read after
// the window is gone.
class TFAQPortalFormTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TFAQPortalForm> FBed{QStringLiteral("actFAQ"), true};

    TSpHost &Host() { return FBed.Host(); }
    bool InWindow(const std::function<void(TFAQPortalForm &)> &Inside) { return FBed.InWindow(Inside); }
    QStringList Stored(const QString &Area)
    {
        return FBed.Column(QStringLiteral("SELECT gui_description || '|' || url || '|' || guide_display_url FROM "
                                          "answer_portal WHERE orgarea_name = '%1' ORDER BY portal_id")
                               .arg(Area));
    }
    // Gives admin exactly one right on knowledge portals. The rows already there are deleted
    // first, so a second call replaces the right instead of adding to it, and an empty string
    // leaves admin with none.
    void Grant(const QString &Right)
    {
        Host().Exec("DELETE FROM appsrv_user_function WHERE agent_name = 'admin' AND object_class_name = 'answerPortal'");
        if (!Right.isEmpty())
            Host().Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                                       "object_class_name, object_class_gui_description) VALUES ('admin', '%1', '%1', "
                                       "'answerPortal', 'Knowledge portal')")
                            .arg(Right));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Runs before every test function. The two areas are what lets the tests choose North and
    // South, and "modify" is the right a test starts with unless it calls Grant again before
    // opening the window.
    void init()
    {
        QVERIFY(FBed.Begin());
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        Grant(QStringLiteral("modify"));
    }
    void cleanup()
    {
        // Qt calls cleanup() after a failed test too, when an injected fault may not have been
        // used up. Clearing it here keeps it from refusing a call of a later test.
        Host().ClearFaults();
        FBed.EndChecked();
    }

    void newPortalsNamesAndAddresses()
    {
        Host().Exec("INSERT INTO answer_portal (orgarea_name, gui_description, url, guide_display_url) VALUES "
                    "('nor', 'Manuals', 'https://kb.test/m', '')");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TFAQPortalForm &form) {
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("Quor Knowledge"));
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            TRQGridFrame *grid = form.cggPortals;
            QCOMPARE(grid->Cells(fpcUrl, 0), QStringLiteral("Portal name - Quor Knowledge portal"));
            QCOMPARE(grid->Cells(fpcGuideUrl, 0), QStringLiteral("Interface name - Quor Online widget"));
            // The empty row takes a name only; a new portal shows its address missing.
            const int blank = grid->RowCount() - 1;
            QVERIFY(!grid->IsCellEditable(fpcUrl, blank));
            FpType(grid, fpcName, blank, QStringLiteral("Guides"));
            QCOMPARE(form.List()->Count(), 2);
            const int guides = FpRowOfName(grid, QStringLiteral("Guides"));
            // On a new portal the missing address is only a message on its cell. No message box is
            // answered here, unlike the stored row further down.
            QVERIFY(form.Binding()->CellMessage(fpcUrl, guides).startsWith(QStringLiteral("Missing value")));
            // A name differing only in case is accepted; the same name is not.
            FpType(grid, fpcName, guides, QStringLiteral("manuals"));
            QCOMPARE(form.List()->Count(), 2);
            // The answer has to be queued before the step that opens the message box, because the
            // box appears inside that call. Cancel gives up the typed name, so the cell shows
            // "manuals" again.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            FpType(grid, fpcName, guides, QStringLiteral("Manuals"));
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("The name \"Manuals\" is already in use."));
            QCOMPARE(grid->Cells(fpcName, guides), QStringLiteral("manuals"));
            // Blanks and "#" cannot be typed; 513 characters are too long.
            grid->GoToCell(fpcUrl, guides);
            // The editor is opened by hand because the filter is to be tested with single key
            // presses. Of "a b#c" the blank and the "#" are dropped while the letters after them
            // still arrive, which gives "abc".
            grid->Edit(fpcUrl, guides);
            QCOMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.edtURL));
            QTest::keyClicks(form.edtURL, QStringLiteral("https://kb.test/a b#c"));
            QCOMPARE(form.edtURL->text(), QStringLiteral("https://kb.test/abc"));
            // The long text is set in one go and must survive in the editor uncut, since it is the
            // commit that has to complain about its length.
            form.edtURL->setText(QString(513, QLatin1Char('a')));
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            grid->CommitEditor();
            QVERIFY2(MessageBoxHook::ShownTexts().last().contains(QStringLiteral("long")),
                     qPrintable(MessageBoxHook::ShownTexts().last()));
            // The refused text was cancelled, so the same cell is edited afresh. A valid address
            // also clears the "Missing value" message.
            FpType(grid, fpcUrl, guides, QStringLiteral("https://kb.test/g"));
            QVERIFY(form.Binding()->CellMessage(fpcUrl, guides).isEmpty());
            // An empty address on a stored row is refused.
            const int manuals = FpRowOfName(grid, QStringLiteral("Manuals"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            // Here the empty address brings up a message box at once, and after Cancel the cell
            // has its stored address back.
            FpType(grid, fpcUrl, manuals, QString());
            QVERIFY(MessageBoxHook::ShownTexts().last().startsWith(QStringLiteral("Missing value")));
            QCOMPARE(grid->Cells(fpcUrl, manuals), QStringLiteral("https://kb.test/m"));
            FpType(grid, fpcGuideUrl, manuals, QStringLiteral("https://kb.test/w"));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // Manuals still has the address ending in /m, so the refused empty one was not saved,
        // while its new interface address was. The portal made in the window has the higher
        // portal_id and comes second.
        QCOMPARE(Stored(QStringLiteral("nor")), (QStringList{QStringLiteral("Manuals|https://kb.test/m|https://kb.test/w"),
                                                            QStringLiteral("manuals|https://kb.test/g|")}));
    }

    void deletingAndTheCloseQuestion()
    {
        Host().Exec("INSERT INTO answer_portal (orgarea_name, gui_description, url, guide_display_url) VALUES "
                    "('nor', 'Manuals', 'https://kb.test/m', ''), ('nor', 'Old', 'https://kb.test/o', '')");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TFAQPortalForm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            TRQGridFrame *grid = form.cggPortals;
            FpType(grid, fpcName, grid->RowCount() - 1, QStringLiteral("Never saved"));
            // Emptying the log here means that the checks below see only calls made from the
            // deletions onwards.
            Host().ClearCallLog();
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            // StdDel takes no row and works on the current one, so the cell has to be moved first.
            // The queued Yes answers the question whether to delete.
            grid->GoToCell(fpcName, FpRowOfName(grid, QStringLiteral("Never saved")));
            grid->StdDel();
            // A portal that was never stored leaves the list at once: the count falls from three
            // to the two inserted rows.
            QCOMPARE(FpRowOfName(grid, QStringLiteral("Never saved")), -1);
            QCOMPARE(form.List()->Count(), 2);
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            grid->GoToCell(fpcName, FpRowOfName(grid, QStringLiteral("Old")));
            grid->StdDel();
            // A stored portal stays in the list and is only marked as deleted until the changes
            // are saved. Either position is accepted, so the check does not depend on how the list
            // is sorted.
            QVERIFY(form.List()->GetItem(1)->IsDeleted() || form.List()->GetItem(0)->IsDeleted());
            QVERIFY(Host().CallLog().filter(QStringLiteral("AnswerPortal")).isEmpty());
            // Cancel with changes asks; No closes without saving.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            form.reject();
            QVERIFY(!form.isVisible());
            QVERIFY(MessageBoxHook::ShownTexts().contains(QStringLiteral("Do you want to save changes?")));
        }));
        // "Old" was marked as deleted in the window, but after No both rows are still stored and
        // no delete call was sent, not even while closing.
        QCOMPARE(Stored(QStringLiteral("nor")).size(), 2);
        QVERIFY(Host().CallLog().filter(QStringLiteral("AnswerPortalDel")).isEmpty());
    }

    void theServerChecksTheRight()
    {
        // Replaces the "modify" right from init(). The window still lets a portal be typed in with
        // "view", so the refusal has to come from the server when OK sends the add.
        Grant(QStringLiteral("view"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TFAQPortalForm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            TRQGridFrame *grid = form.cggPortals;
            FpType(grid, fpcName, grid->RowCount() - 1, QStringLiteral("Refused"));
            FpType(grid, fpcUrl, FpRowOfName(grid, QStringLiteral("Refused")), QStringLiteral("https://kb.test/r"));
            // The refusal shows in the discard question; discarding closes.
            MessageBoxHook::SetNextAnswers({QMessageBox::Abort});
            form.btnOK->click();
            QVERIFY2(MessageBoxHook::ShownTexts().join(QLatin1Char('\n')).contains(QStringLiteral("not authorized")),
                     qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('\n'))));
            QVERIFY(!form.isVisible());
        }));
        QVERIFY(Stored(QStringLiteral("nor")).isEmpty());
        // The add went out once and was not repeated after the refusal.
        QCOMPARE(Host().CallCount(QStringLiteral("AnswerPortalAdd")), 1);
    }

    void aRefusedAddKeepsTheWindowAndIsSentAgainAlone()
    {
        Host().Exec("INSERT INTO answer_portal (orgarea_name, gui_description, url, guide_display_url) VALUES "
                    "('nor', 'Manuals', 'https://kb.test/m', '')");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TFAQPortalForm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            TRQGridFrame *grid = form.cggPortals;
            FpType(grid, fpcName, grid->RowCount() - 1, QStringLiteral("Second"));
            FpType(grid, fpcUrl, FpRowOfName(grid, QStringLiteral("Second")), QStringLiteral("https://kb.test/s"));
            FpType(grid, fpcGuideUrl, FpRowOfName(grid, QStringLiteral("Manuals")), QStringLiteral("https://kb.test/w"));
            // With Times at 1 only the first add is refused. The one sent later by OK gets through
            // without the fault having to be cleared.
            TSpFault fault;
            fault.ResultCode = 2;
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("AnswerPortalAdd"), fault);
            // Changing the area: Yes saves, the add is refused, keep editing keeps the area.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes, QMessageBox::Retry});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QVERIFY2(MessageBoxHook::ShownTexts().join(QLatin1Char('\n')).contains(
                         QStringLiteral("Second - The object could not be created because:")),
                     qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('\n'))));
            // Although South was picked, the filter is back on North, so the unsaved portal
            // remains with its own area.
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("nor"));
            const int second = FpRowOfName(grid, QStringLiteral("Second"));
            QVERIFY(second > 0);
            // The save is kept per portal. The refused one still counts as new, while the change
            // to Manuals went through and is marked as saved, which is why the next save leaves it
            // out.
            QVERIFY(grid->RQObjects(second)->IsNew());
            QVERIFY(grid->RQObjects(FpRowOfName(grid, QStringLiteral("Manuals")))->IsSaved());
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // Refused calls are counted too, so two adds are the refused one and its repetition. A
        // single change call shows that Manuals was not sent again with it.
        QCOMPARE(Host().CallCount(QStringLiteral("AnswerPortalAdd")), 2);
        QCOMPARE(Host().CallCount(QStringLiteral("AnswerPortalChange")), 1);
        QCOMPARE(Stored(QStringLiteral("nor")), (QStringList{QStringLiteral("Manuals|https://kb.test/m|https://kb.test/w"),
                                                            QStringLiteral("Second|https://kb.test/s|")}));
    }

    // A name typed on the empty row makes the portal and moves the editor to its address; two portals of
    // one name show the name cell as a duplicate.
    void theNameMovesOnAndDuplicatesAreMarked()
    {
        // The duplicate is put in by SQL, because the window refuses a name that is already in
        // use.
        Host().Exec(
            "INSERT INTO answer_portal (orgarea_name, gui_description, url, guide_display_url) VALUES "
            "('nor', 'Manuals', 'https://kb.test/m', ''), ('nor', 'Manuals', 'https://kb.test/n', '')");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TFAQPortalForm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            TRQGridFrame *grid = form.cggPortals;
            grid->GoToCell(fpcName, grid->RowCount() - 1);
            // Real keys are sent to the name editor, and the events are then settled before the
            // current cell is read.
            grid->Edit(fpcName, grid->RowCount() - 1);
            QTest::keyClicks(form.edtName, QStringLiteral("Guides"));
            grid->CommitEditor();
            SettleEvents();
            const int guides = FpRowOfName(grid, QStringLiteral("Guides"));
            QVERIFY(guides > 0);
            QCOMPARE(grid->Row(), guides);
            QCOMPARE(grid->Col(), int(fpcUrl));
            // The address editor is already open at this point, so the following keys go into it
            // without another GoToCell or Edit.
            QCOMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.edtURL));
            QTest::keyClicks(form.edtURL, QStringLiteral("https://kb.test/g"));
            grid->CommitEditor();
            // A changed portal whose name another one has.
            const int manuals = FpRowOfName(grid, QStringLiteral("Manuals"));
            // FpRowOfName returns the upper of the two portals. Only its interface address is
            // changed, yet the cell reported below is its name.
            FpType(grid, fpcGuideUrl, manuals, QStringLiteral("https://kb.test/w"));
            // The start values cannot pass for a result, so the checks below succeed only if
            // FindInvalidCell has filled in all three.
            bool found = false;
            int col = -1, row = -1;
            QCOMPARE(grid->FindInvalidCell(found, col, row), vsDuplicate);
            QVERIFY(found);
            QCOMPARE(col, int(fpcName));
            QCOMPARE(row, manuals);
            // The window still has unsaved changes when this function ends. No is queued for the
            // question that closing it brings up.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
        }));
    }

    // A refused read of an area's portals is shown, and that area takes no new portal; the next area that
    // reads takes them again. Every stored change is in the administration log as a knowledge portal.
    void aRefusedReadIsShownAndChangesAreLogged()
    {
        Host().Exec(
            "INSERT INTO answer_portal (orgarea_name, gui_description, url, guide_display_url) VALUES "
            "('nor', 'Manuals', 'https://kb.test/m', ''), ('nor', 'Old', 'https://kb.test/o', '')");
        // The id is read before the window opens, because the row is gone once the deletion has
        // been saved and the log check still needs it.
        const QString old =
            FBed.Value(QStringLiteral("SELECT portal_id FROM answer_portal WHERE gui_description = 'Old'"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TFAQPortalForm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            TRQGridFrame *grid = form.cggPortals;
            TSpFault fault;
            fault.ResultCode = 2;
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("AnswerPortalGet"), fault);
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            QCOMPARE(form.List()->Count(), 0);
            // The last row has no object in a readable area either, as the check after returning
            // to North shows. What tells the refused area apart is that its name cell cannot be
            // edited.
            QVERIFY(!grid->RQObjects(grid->RowCount() - 1));
            QVERIFY(!grid->IsCellEditable(fpcName, grid->RowCount() - 1));
            // Adding by command instead of typing must not get round the refusal, so the list
            // stays empty.
            grid->ExecuteAdd();
            QCOMPARE(form.List()->Count(), 0);
            // The fault was good for one read, so North is read normally and shows both of its
            // portals again.
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            QCOMPARE(form.List()->Count(), 2);
            QVERIFY(!grid->RQObjects(grid->RowCount() - 1));
            FpType(grid, fpcName, grid->RowCount() - 1, QStringLiteral("Guides"));
            FpType(grid, fpcUrl, FpRowOfName(grid, QStringLiteral("Guides")),
                   QStringLiteral("https://kb.test/g"));
            FpType(grid, fpcUrl, FpRowOfName(grid, QStringLiteral("Manuals")),
                   QStringLiteral("https://kb.test/m2"));
            // Together with the two edits above, this deletion gives one new, one changed and one
            // deleted portal, which a single OK saves.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            grid->GoToCell(fpcName, FpRowOfName(grid, QStringLiteral("Old")));
            grid->StdDel();
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The id of Guides exists only after the save, so it is read once the window has closed.
        const QString guides = FBed.Value(
            QStringLiteral("SELECT portal_id FROM answer_portal WHERE gui_description = 'Guides'"));
        const QString manuals = FBed.Value(
            QStringLiteral("SELECT portal_id FROM answer_portal WHERE gui_description = 'Manuals'"));
        // An empty id would make the expected line end in a bar and could match a log entry that
        // lacks its id, so the id is checked first.
        QVERIFY(!guides.isEmpty());
        // Sorting by operation gives delete, modify, new, whatever order the window sent them in.
        // An additional log entry for a portal would make the list longer and fail the comparison.
        QCOMPARE(FBed.Column(QStringLiteral(
                     "SELECT object_class_name || '|' || operation || '|' || orgarea_name || '|' || "
                     "object_gui_description || '|' || object_name FROM admin_log WHERE "
                     "object_class_name = 'answerPortal' ORDER BY operation")),
                 (QStringList{QStringLiteral("answerPortal|delete|nor|Old|") + old,
                              QStringLiteral("answerPortal|modify|nor|Manuals|") + manuals,
                              QStringLiteral("answerPortal|new|nor|Guides|") + guides}));
    }

    // The demo's East at the window's starting size: no name or address cut short.
    void theDemoPortalsFitAtTheStartingSize()
    {
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TFAQPortalForm &form) {
            form.show();
            // The window has to be on screen before text is measured against column widths, as its
            // layout is not final earlier.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            SettleEvents();
            QCOMPARE(form.List()->Count(), 2);
            // The helper returns the text it found cut, so an empty string is the good case and
            // any other is printed as the reason for the failure.
            const QString cut = GridCutText(form.cggPortals);
            QVERIFY2(cut.isEmpty(), qPrintable(cut));
        }));
        // Opened again straight on East, the area the session now has, without a stored layout.
        ClearFormDataList();
        QVERIFY(InWindow([&](TFAQPortalForm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            SettleEvents();
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("est"));
            const QString cut = GridCutText(form.cggPortals);
            QVERIFY2(cut.isEmpty(), qPrintable(cut));
            // Leaving the window on North sets up the next opening, which starts from that area
            // and the widths kept there.
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
        }));
        // Reopened with the widths kept from an area without portals, then East again.
        QVERIFY(InWindow([&](TFAQPortalForm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            SettleEvents();
            const QString cut = GridCutText(form.cggPortals);
            QVERIFY2(cut.isEmpty(), qPrintable(cut));
        }));
        // And opened straight on East with those widths kept.
        QVERIFY(InWindow([&](TFAQPortalForm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            // The name column is made far too narrow just before closing. The next opening,
            // straight on East, must still show every name and address in full.
            form.cggPortals->SetColWidth(fpcName, 20);
        }));
        QVERIFY(InWindow([&](TFAQPortalForm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            SettleEvents();
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("est"));
            const QString cut = GridCutText(form.cggPortals);
            QVERIFY2(cut.isEmpty(), qPrintable(cut));
        }));
    }

    // Takes a picture only when the variable names a folder, and is otherwise reported as skipped.
    // The folder has to exist already, since saving an image does not create it and the failed
    // save fails the test.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // The system colours and grid tables the program's start sets up.
        InstallPaletteColorResolver();
        BuildGridColourTables();
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TFAQPortalForm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            QCOMPARE(form.List()->Count(), 2);
            // The new portal is left without an address on purpose, so that the picture shows a
            // cell marked as missing.
            FpType(form.cggPortals, fpcName, form.cggPortals->RowCount() - 1, QStringLiteral("Service desk"));
            const int row = FpRowOfName(form.cggPortals, QStringLiteral("Service desk"));
            QVERIFY(form.Binding()->CellMessage(fpcUrl, row).startsWith(QStringLiteral("Missing value")));
            // Typing a name on the empty row moves the editor on to the address. Going back to the
            // name uncovers the marked cell, and the pending events are then handled so that the
            // grab shows the new state.
            form.cggPortals->GoToCell(fpcName, row);
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("knowledge-portals.png"), "PNG"));
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
        }));
    }
};

// The test class is declared in this source file, so the code moc generates for it has to be
// included at the end. Without it the Q_OBJECT class does not link.
QTEST_MAIN(TFAQPortalFormTest)
#include "faqportalform_admin_qtest.moc"
