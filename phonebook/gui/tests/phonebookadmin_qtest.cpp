// The address-book window opened from Admin's main window, logged in against the three test servers:
// the scopes by the administrator's rights, the personal book, folders and books that vanish on the
// server, the entry dialog through the window, the list, the search page and the export read back with
// Python's csv module and openpyxl.
#include "phonebook/gui/phonebookadminfrm.h"
#include "phonebook/gui/tests/phonebookadmin_helper.h"
#include "phonebook/gui/phonebookentryfrm.h"
#include "phonebook/gui/phonebookgui.h"
#include "phonebook/gui/phonebooksearchfrm.h"

#include "base/gui/messagedialogs.h"
#include "connection/session/rquser.h"
#include "model/orgarea.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/exportdialog.h"

#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

using namespace pbtest;

// Drives the real address-book window against live servers and compares three views of the same
// data: what the window shows, what the server's tables hold, and which server procedures were
// called. The shared bed is begun anew before each test. A test then puts its rows in by SQL,
// starts Admin, and works on the window inside the callback given to Open(), so the window's
// widgets are used only there. Changes behind the window's back are made through Host().Exec()
// while it is open, and message boxes are collected as texts to be compared. Rights and seeded
// rows have to be in place before Admin starts, and the session's current area before the window
// opens.
class TPhonebookAdminTest : public QObject
{
    Q_OBJECT
    TPhonebookBed FBed;
    // Shared by the tests that write files and removed with the test object. The file names differ
    // from test to test (big.jpg, book.csv, book.xlsx, none.csv), so one test's file is not taken
    // for another's.
    QTemporaryDir FFiles;


private slots:
    // Qt Test calls this once, ahead of the first init(), so it holds for every bed begun
    // afterwards.
    void initTestCase() { FBed.UseTemporaryHives(); }
    // When this check fails, Qt Test does not run the test function it was called for, so a test
    // body can count on a bed that has begun.
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup()
    {
        // The export hooks are lambdas that refer to locals of the test. cleanup() also runs when
        // a check has ended the test early, so no later test can call a hook whose variables are
        // gone.
        SetExportDialogHook(nullptr);
        FBed.EndChecked();
    }

    // The scope choices follow the rights, and the area chosen on closing becomes the session's.
    void scopesByRights()
    {
        struct TCase
        {
            const char *Name;
            QList<TRightRow> Rights;
            // Areas are given here by key, such as "nor", while Shown and Choose hold the captions
            // the window displays, such as "North".
            QStringList Areas;
            QString Current; // the session's current area before opening
            // System is expected of both the visibility and the enabled state of its button.
            // OrgArea covers the visibility of the button and the area list together; the list has
            // its own flag because it is visible but disabled when there is one area to pick.
            bool System, OrgArea, AreaListEnabled;
            QString Shown;       // the area shown first
            QString Choose;      // then chosen (empty: none)
            bool NewBookInScope; // New address book in the organisation-area scope
        };
        // The area shown first depends on the session: "sou" is one of the administrator's areas,
        // so South is shown, while an empty current area and the unknown "nowhere" both give the
        // first area, North. The own right alone turns on New address book, and modify does not.
        const QList<TCase> cases = {
            {"no rights", {}, {QStringLiteral("nor")}, {}, false, false, false, {}, {}, false},
            {"modify on one area", {{"modify", "phoneBookOrgArea"}}, {QStringLiteral("nor")}, {}, false, true, false,
             QStringLiteral("North"), {}, false},
            {"modify on three areas", {{"modify", "phoneBookOrgArea"}, {"modify", "phoneBookGlobal"}},
             {QStringLiteral("nor"), QStringLiteral("sou"), QStringLiteral("Sales")}, QStringLiteral("sou"), true, true,
             true, QStringLiteral("South"), QStringLiteral("North"), false},
            {"own on areas", {{"own", "phoneBookOrgArea"}}, {QStringLiteral("nor"), QStringLiteral("sou")},
             QStringLiteral("nowhere"), false, true, true, QStringLiteral("North"), QStringLiteral("South"), true},
        };
        for (const TCase &c : cases) {
            // From the second case on, the Admin of the case before is still there. It is ended
            // first, so that each case logs in with its own rights and areas.
            if (FBed.Main)
                FBed.End();
            QVERIFY(FBed.Begin());
            FBed.Seed(c.Rights, c.Areas);
            // Both areas' books are inserted in every case, whatever the rights. A tree that then
            // shows a single book proves that the books are narrowed to the chosen area.
            FBed.Host().Exec("INSERT INTO appsrv_phonebook (phonebook_id, gui_description, phonebook_scope, "
                             "orgarea_name) VALUES "
                             "(601, 'North list', 'orgArea', 'nor'), (602, 'South list', 'orgArea', 'sou')");
            // Each book gets a folder without a parent, which carries the book's name.
            FBed.Host().Exec("INSERT INTO appsrv_pb_folder (folder_id, phonebook_id, parent_id, "
                             "gui_description) VALUES (6001, 601, NULL, 'North list'), (6002, 602, NULL, "
                             "'South list')");
            QVERIFY(FBed.Start());
            // This comes after Start(), when there is a logged-in user to ask, and before Open(),
            // because the window picks the area to show first from it.
            CurrentUser()->SetCurrentArea(CurrentUser()->FindArea(c.Current));
            // The check macros return from the function they stand in, which here is the callback.
            // A failed check skips the rest of the callback but not the lines after Open().
            const bool opened = FBed.Open([&](TFrm &f) {
                QVERIFY2(f.rbPersonal->isChecked(), c.Name);
                QCOMPARE(f.rbSystem->isVisible(), c.System);
                QCOMPARE(f.rbSystem->isEnabled(), c.System);
                QCOMPARE(f.rbOrgArea->isVisible(), c.OrgArea);
                QCOMPARE(f.cbOrgAreas->isVisible(), c.OrgArea);
                QCOMPARE(f.cbOrgAreas->isEnabled(), c.AreaListEnabled);
                // The personal scope is selected at this point, and there New address book is off
                // in every case, also for the administrator who may create books in an area.
                QVERIFY(!f.actNewBook->isEnabled());
                // Without an area there is nothing to choose or list, so the first case ends here.
                if (!c.OrgArea)
                    return;
                QCOMPARE(f.cbOrgAreas->currentText(), c.Shown);
                f.rbOrgArea->click();
                QCOMPARE(f.SelectedScope(), pbOrgArea);
                QCOMPARE(f.actNewBook->isEnabled(), c.NewBookInScope);
                QCOMPARE(f.btnNewBook->isEnabled(), c.NewBookInScope);
                // One book although two were seeded: only the shown area's book is listed.
                QCOMPARE(f.tvBooks->topLevelItemCount(), 1);
                QCOMPARE(f.tvBooks->topLevelItem(0)->text(0), c.Shown + QStringLiteral(" list"));
                if (!c.Choose.isEmpty()) {
                    // Choosing from code is enough to make the window list the other area's book,
                    // as the next comparison shows.
                    f.cbOrgAreas->setCurrentIndex(f.cbOrgAreas->findText(c.Choose));
                    QCOMPARE(f.tvBooks->topLevelItem(0)->text(0), c.Choose + QStringLiteral(" list"));
                }
                if (c.System) {
                    // Goes to the system scope and back again. The way back matters, because the
                    // window closes on the scope selected last and the check after the callback
                    // expects the chosen area to have become the current one.
                    f.rbSystem->click();
                    QVERIFY(!f.actNewBook->isEnabled()); // modify only
                    f.rbOrgArea->click();
                }
            });
            QVERIFY2(opened, c.Name);
            // A choice made in the window wins over the area shown first. The case that starts on
            // "sou" shows South, chooses North and must leave North as the session's area.
            const QString chosen = c.Choose.isEmpty() ? c.Shown : c.Choose;
            TOrgArea *area = CurrentUser()->CurrentArea();
            QCOMPARE(area ? area->GuiName() : QString(), c.OrgArea ? chosen : QString());
        }
        // Closing on the personal scope leaves no current area.
        QVERIFY(FBed.Open([](TFrm &f) { QVERIFY(f.rbPersonal->isChecked()); }));
        // The last case left South as the current area, so a null here means that closing cleared
        // it, not that it was never set.
        QCOMPARE(CurrentUser()->CurrentArea(), nullptr);
    }

    // An administrator without rights and without a book of his own gets one, named after the
    // login, on the first opening. The second opening has to find it: the count of APhonebookAdd2
    // calls is taken after each opening and stays at 1, and the table holds one such row.
    void personalBookMadeOnce()
    {
        FBed.Seed({});
        QVERIFY(FBed.Start());
        for (int opening = 0; opening < 2; ++opening) {
            QVERIFY(FBed.Open([&](TFrm &f) {
                QCOMPARE(f.tvBooks->topLevelItemCount(), 1);
                QCOMPARE(f.tvBooks->topLevelItem(0)->text(0), QStringLiteral("admin"));
                QCOMPARE(f.tvBooks->currentItem(), f.tvBooks->topLevelItem(0));
            }));
            QCOMPARE(FBed.Calls("APhonebookAdd2"), 1);
        }
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM appsrv_phonebook WHERE phonebook_scope = 'user' AND owner_name = "
                            "'admin' AND gui_description = 'admin'"),
                 QStringLiteral("1"));
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
    }

    // Folders and books that are gone on the server, the capped folder, and F5.
    void foldersAsTheServerHasThem()
    {
        // South becomes a sibling of North (5005) under folder 5004, so that the parent still has
        // one child to show once North is gone.
        FBed.Host().Exec("INSERT INTO appsrv_pb_folder (folder_id, phonebook_id, parent_id, gui_description) "
                         "VALUES (5006, 501, 5004, 'South')");
        QVERIFY(FBed.StartSystem());
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            QCOMPARE(f.tvBooks->topLevelItemCount(), 2);
            QCOMPARE(f.tvBooks->topLevelItem(0)->text(0), QStringLiteral("Company"));
            // 5001 is the top folder of the book Company, and the tree shows book and top folder
            // as one node.
            QTreeWidgetItem *company = NodeById(f, 5001);
            QVERIFY(company->isExpanded());
            QCOMPARE(company->childCount(), 3);
            QCOMPARE(Column(f, 1), (QStringList{QStringLiteral("Anna"), QStringLiteral("Solo")}));

            // The capped folder: 200 rows and the message each time it is selected.
            for (int time = 0; time < 2; ++time) {
                // The capped folder has to be left before it can be selected again, so the loop
                // goes by way of Sales, whose three rows also show that the list is replaced and
                // not added to.
                Select(f, 5003);
                QCOMPARE(f.ItemCount(), 200);
                Shown({QStringLiteral("It is not possible to view all the entries in the folder.")});
                Select(f, 5002);
                QCOMPARE(f.ItemCount(), 3);
            }

            // F5 reads the folder again.
            const int reads = FBed.Calls("APhonebookGetFolderContentProvider");
            // The row is inserted without the window knowing. Sales goes from three rows to four
            // only if F5 really asks the server, and the call count must rise by exactly one.
            FBed.Host().Exec(
                "INSERT INTO appsrv_pb_entry (folder_id, sn, givenName) VALUES (5002, 'New', 'Nina')");
            Key(f.tvBooks, Qt::Key_F5);
            QCOMPARE(FBed.Calls("APhonebookGetFolderContentProvider"), reads + 1);
            QCOMPARE(f.ItemCount(), 4);
            QCOMPARE(f.tvBooks->currentItem(), NodeById(f, 5002));

            // A folder another user deleted before it was read (North, below the level read with the book):
            // the message when it is selected, its parent read again (and the renamed sibling shows the
            // server's name).
            FBed.Host().Exec("DELETE FROM appsrv_pb_folder WHERE folder_id = 5005");
            // The new name of the sibling tells a parent that was read again from one that merely
            // lost the dead node.
            FBed.Host().Exec(
                "UPDATE appsrv_pb_folder SET gui_description = 'Old south' WHERE folder_id = 5006");
            Select(f, 5005);
            Shown({QStringLiteral("The folder North does not exist.")});
            QVERIFY(!NodeById(f, 5005));
            QTreeWidgetItem *regions = NodeById(f, 5004);
            // The selection moves up to the parent of the vanished folder, whose own list is
            // empty, so no rows of an earlier folder may be left standing.
            QCOMPARE(f.tvBooks->currentItem(), regions);
            QCOMPARE(regions->childCount(), 1);
            QCOMPARE(NodeById(f, 5006)->text(0), QStringLiteral("Old south"));
            QCOMPARE(f.ItemCount(), 0);

            // A book another user deleted leaves the tree when it is read again.
            FBed.Host().Exec("DELETE FROM appsrv_pb_folder WHERE phonebook_id = 502");
            FBed.Host().Exec("DELETE FROM appsrv_phonebook WHERE phonebook_id = 502");
            Select(f, 5011);
            Key(f.tvBooks, Qt::Key_F5);
            Shown({QStringLiteral("The address book Partners does not exist.")});
            QVERIFY(!NodeById(f, 5011));
            // The vanished book has to leave three places together: the tree, the window's list of
            // books and the book choice on the search page. Of Company and Partners, one is left
            // in each.
            QCOMPARE(f.Books()->Count(), 1);
            QCOMPARE(f.PhonebookSearch->cbPhonebookSearch->count(), 1);
        }));
    }

    // The level below the one shown is read: a first-level folder shows its sub-folders and its arrow
    // only when it has some, also when it is opened by its arrow before it was ever selected; a folder
    // that cannot be read shows no entries, never the previous folder's.
    void theLevelBelowAndAFailedRead()
    {
        // Builds a chain deep enough to tell read levels from unread ones: Company (5001), Regions
        // (5004), North (5005), Coast (5007), Bay (5008).
        FBed.Host().Exec("INSERT INTO appsrv_pb_folder (folder_id, phonebook_id, parent_id, gui_description) "
                         "VALUES (5007, 501, 5005, 'Coast'), (5008, 501, 5007, 'Bay')");
        QVERIFY(FBed.StartSystem());
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList()); // the capped Archive is read without its message
            QTreeWidgetItem *regions = NodeById(f, 5004);
            QVERIFY(regions);
            QCOMPARE(regions->childCount(), 1);
            // With this policy Qt draws the arrow only for a node that has children. Sales has
            // none and shows no arrow; Regions has North and shows one.
            QCOMPARE(NodeById(f, 5002)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
            QCOMPARE(regions->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
            // North is below the level read: its arrow stands until it is read.
            QTreeWidgetItem *north = NodeById(f, 5005);
            // ShowIndicator draws the arrow even though the node has no children yet. Without it a
            // folder that has not been read could not be opened from the tree.
            QCOMPARE(north->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
            regions->setExpanded(true); // its arrow
            // Opening Regions reads the level below it, which gives North its child Coast.
            // QTRY_COMPARE lets events run until the value is right, so the read need not be
            // finished when setExpanded() returns.
            QTRY_COMPARE(north->childCount(), 1);
            QCOMPARE(TFrm::NodeFolder(north->child(0))->FolderId(), 5007);
            north->setExpanded(true);
            // Coast has now been read as well, so its arrow depends on its real children. That
            // read also puts Bay in the tree, where it is selected further down.
            QTRY_COMPARE(north->child(0)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);

            // A refused read of a folder not read yet: its message, and an empty list.
            Select(f, 5001);
            // The list must hold rows before the refused read; otherwise an empty list afterwards
            // would prove nothing.
            QCOMPARE(f.ItemCount(), 2);
            TSpFault fault;
            fault.ResultCode = 5;
            // The fault strikes one call only. It is injected after folder 5001 was selected, so
            // that selection cannot use it up and Bay's read is the one refused.
            fault.Times = 1;
            FBed.Host().InjectFault(QStringLiteral("APhonebookGetFolderContentProvider"), fault);
            Select(f, 5008);
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            // Only the beginning is compared, because the text goes on with the reason for the
            // refusal.
            QVERIFY(MessageBoxHook::ShownTexts().first().startsWith(QStringLiteral("The contents in folder Bay could not be updated because: ")));
            Shown(MessageBoxHook::ShownTexts());
            QCOMPARE(f.tvBooks->currentItem(), NodeById(f, 5008));
            QCOMPARE(f.ItemCount(), 0);
        }));
    }

    // Found entries belong to the scope they were found in: a change of scope takes them from the list
    // and from the search.
    void searchResultsLeaveWithTheScope()
    {
        QVERIFY(FBed.StartSystem());
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            f.pgcTreeSearch->setCurrentWidget(f.tbsSearch);
            // A criterion has its own tick besides its value, and the test sets both before
            // searching.
            f.PhonebookSearch->SearchCriteriaSurName->chCriteria->setChecked(true);
            f.PhonebookSearch->SearchCriteriaSurName->edtValue->setText(QStringLiteral("Ber"));
            f.PhonebookSearch->btnSearch->click();
            QCOMPARE(f.ItemCount(), 3);
            // The scope changes while the search page is in front. The rows, the stored results
            // and the Edit button have to go together, or an entry of the old scope could still be
            // opened.
            f.rbPersonal->click();
            QCOMPARE(f.ItemCount(), 0);
            QVERIFY(!f.PhonebookSearch->HasResults());
            QVERIFY(!f.btnEditItem->isEnabled());
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        }));
    }

    // A click on the scope already chosen keeps it chosen, on the tree page and on the search page, and
    // the tree shows that scope's books when the tree page is shown again.
    void theChosenScopeClickedAgain()
    {
        QVERIFY(FBed.StartSystem());
        QVERIFY(FBed.Open([&](TFrm &f) {
            struct TCase
            {
                QRadioButton *Scope;
                TPhoneBookType Type;
                bool OnSearchPage;
            };
            // Reads the names of the books from the tree, so that the tree before and after the
            // second click can be compared.
            const auto books = [&f] {
                QStringList names;
                for (int i = 0; i < f.tvBooks->topLevelItemCount(); ++i)
                    names << f.tvBooks->topLevelItem(i)->text(0);
                return names;
            };
            // Both scopes are tried on both pages. A second click on a checked radio button emits
            // clicked() but not toggled(), so the window has to cope with a click that changes
            // nothing.
            const QList<TCase> cases = {{f.rbPersonal, pbUser, false}, {f.rbPersonal, pbUser, true},
                                        {f.rbSystem, pbSystem, false}, {f.rbSystem, pbSystem, true}};
            for (const TCase &c : cases) {
                const QString name = c.Scope->objectName() + (c.OnSearchPage ? " on the search page" : "");
                f.pgcTreeSearch->setCurrentWidget(f.tbsTree);
                c.Scope->click();
                const QStringList shown = books();
                // An empty tree would let the last comparison of the loop succeed without having
                // compared a single book.
                QVERIFY2(!shown.isEmpty(), qPrintable(name));
                if (c.OnSearchPage)
                    f.pgcTreeSearch->setCurrentWidget(f.tbsSearch);
                QTest::mouseClick(c.Scope, Qt::LeftButton);
                QVERIFY2(c.Scope->isChecked(), qPrintable(name));
                QVERIFY2(f.SelectedScope() == c.Type, qPrintable(name));
                // Showing the tree page again fills the tree for the selected scope. A lost or
                // mixed-up scope would show here as other names.
                f.pgcTreeSearch->setCurrentWidget(f.tbsTree);
                QVERIFY2(c.Scope->isChecked(), qPrintable(name));
                QCOMPARE(books(), shown);
            }
        }));
    }

    // The entry dialog through the window: the busy dialog, a changed row, an entry gone before OK.
    void entriesThroughTheDialog()
    {
        QVERIFY(FBed.StartSystem());
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            Select(f, 5002);
            // Rows are found by entry id throughout, since the row number depends on the sort
            // order and on what the server returned.
            SelectRow(f, RowOfEntry(f, 7012));
            f.btnEditItem->click();
            TPhonebookEntryFrm *dialog = f.EntryDialog();
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(dialog->parentWidget(), &f);
            QCOMPARE(f.EditedItem()->EntryId(), 7012);

            // Every entry action refuses while the dialog is open.
            for (QAbstractButton *b : {static_cast<QAbstractButton *>(f.btnNewItem), static_cast<QAbstractButton *>(f.btnDupItem),
                                       static_cast<QAbstractButton *>(f.btnEditItem)}) {
                // click() does nothing on a disabled button, so the message also proves that the
                // button was still enabled and its action refused. Each click is expected to give
                // one message of its own.
                b->click();
                Shown({QStringLiteral("Complete current entry.")});
            }
            Key(f.lvItems, Qt::Key_Return);
            Shown({QStringLiteral("Complete current entry.")});

            dialog->frmAttributes->edtSurname->setText(QStringLiteral("Bergman"));
            dialog->frmAttributes->edtUserId->setText(QStringLiteral("lbm"));
            dialog->btnOK->click();
            QVERIFY(!dialog->isVisible());
            // The row is asked for again after OK. The list has to show the new values without the
            // folder being selected anew, and the query below checks that the server has them too.
            const int row = RowOfEntry(f, 7012);
            QCOMPARE(Column(f, 2).at(row), QStringLiteral("Bergman"));
            QCOMPARE(Column(f, 3).at(row), QStringLiteral("lbm"));
            QCOMPARE(FBed.Value("SELECT sn || '/' || uid FROM appsrv_pb_entry WHERE entry_id = 7012"),
                     QStringLiteral("Bergman/lbm"));

            // Gone on the server before OK: the message and the folder read again.
            SelectRow(f, RowOfEntry(f, 7011));
            f.btnEditItem->click();
            // The row goes while the dialog is open, so the window can learn of it only when OK
            // sends the change.
            FBed.Host().Exec("DELETE FROM appsrv_pb_entry WHERE entry_id = 7011");
            f.EntryDialog()->btnOK->click();
            Shown({QStringLiteral("Entry Per berg does not exist.\nUpdates the contents in Sales.")});
            QCOMPARE(RowOfEntry(f, 7011), -1);
            // Three entries less the deleted one: the list was read again and not left as it was.
            QCOMPARE(f.ItemCount(), 2);

            // Gone before it was opened.
            FBed.Host().Exec("DELETE FROM appsrv_pb_entry WHERE entry_id = 7013");
            // The list has not been read since the deletion, so the dead entry still has a row to
            // select. Duplicating it finds out that it is gone, and no dialog may open.
            SelectRow(f, RowOfEntry(f, 7013));
            f.btnDupItem->click();
            Shown({QStringLiteral("Entry Eva Åberg does not exist.\nUpdates the contents in Sales.")});
            QVERIFY(!f.EntryDialog()->isVisible());
            QCOMPARE(RowOfEntry(f, 7013), -1);

            // A new entry lands in the selected folder's list.
            f.btnNewItem->click();
            f.EntryDialog()->frmAttributes->edtGivenName->setText(QStringLiteral("Ny"));
            f.EntryDialog()->btnOK->click();
            // A count of one, because the new entry must neither be left out nor appear twice.
            QCOMPARE(Column(f, 1).count(QStringLiteral("Ny")), 1);
            // Nothing selected: nothing to edit.
            f.lvItems->clearSelection();
            // Called directly and not through the button, so that the message is tested whether or
            // not the button is enabled without a selection.
            f.EditEntry();
            Shown({QStringLiteral("No entry is selected.")});
            // With no current folder there is no place to put an entry, so the request ends in a
            // message.
            f.tvBooks->setCurrentItem(nullptr);
            f.NewEntry();
            Shown({QStringLiteral("Select a folder for the new entry.")});
        }));
    }

    // The busy entry dialog comes to the front: with the address-book window in front, opening another
    // entry or a refused picture shows its message and leaves the dialog the active window.
    void theBusyDialogComesToTheFront()
    {
        QVERIFY(FBed.StartSystem());
        const QString big = FFiles.filePath(QStringLiteral("big.jpg"));
        {
            // The inner block ends the file's life before the dialog is asked to load it, which
            // closes it and writes out all 9000 bytes.
            QFile file(big);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(9000, 'x'));
        }
        // The hook stands in for the file dialog and answers with the same file whatever it is
        // given. It refers to the local path, so it is usable only while this function runs.
        SetPhonebookPictureDialogHook([&](const QString &) { return big; });
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            Select(f, 5002);
            SelectRow(f, RowOfEntry(f, 7012));
            f.btnEditItem->click();
            TPhonebookEntryFrm *dialog = f.EntryDialog();
            QVERIFY(dialog && QTest::qWaitForWindowActive(dialog));
            // The boxes themselves, each answered once it is up.
            MessageBoxHook::Reset();
            QStringList shown;
            // A modal box runs its own event loop, so the click that raises it does not return
            // until the box is closed. The timer fires inside that loop and answers the box. It is
            // declared after the list it writes to and so is destroyed first.
            QTimer answer;
            answer.setInterval(10);
            connect(&answer, &QTimer::timeout, [&shown] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    shown << box->text();
                    box->done(QMessageBox::Ok);
                }
            });
            answer.start();
            // Three ways to meet the busy dialog: the Edit button, a double click on another
            // entry's row, and a picture the dialog refuses.
            const std::function<void()> steps[] = {
                [&] { f.btnEditItem->click(); },
                [&] {
                    // The position is worked out when the step runs, from the row the entry has at
                    // that moment. Mouse events for the list go to its viewport, whose coordinates
                    // visualRect() uses.
                    const QPoint at = f.lvItems->visualRect(f.lvItems->model()->index(RowOfEntry(f, 7011), 1)).center();
                    QTest::mouseClick(f.lvItems->viewport(), Qt::LeftButton, {}, at);
                    QTest::mouseDClick(f.lvItems->viewport(), Qt::LeftButton, {}, at);
                },
                [&] { dialog->frmAttributes->btnSelectPictureClick(); },
            };
            for (const auto &step : steps) {
                // Each step starts with the address-book window in front. Otherwise the dialog
                // might still be active from the step before, and the check would succeed without
                // the step raising it.
                f.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&f));
                // Another entry than the one being edited is selected, so the first two steps ask
                // for a real switch from 7012 to 7011.
                SelectRow(f, RowOfEntry(f, 7011));
                step();
                QTRY_COMPARE(shown.size(), 1);
                // Activation is left to the window system and arrives later as an event, hence the
                // waiting form. The failure text names the boxes that were shown.
                QTRY_VERIFY2(QApplication::activeWindow() == dialog, qPrintable(shown.join('|')));
                QVERIFY(dialog->isVisible());
                shown.clear();
            }
            // The refused attempts must not have moved the dialog on to 7011.
            QCOMPARE(f.EditedItem()->EntryId(), 7012);
            dialog->btnCancel->click();
        }));
        SetPhonebookPictureDialogHook(nullptr);
    }

    // The dialog never works on an object the window freed.
    void dialogOutlivesNoObject()
    {
        QVERIFY(FBed.StartSystem());
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            Select(f, 5002);
            SelectRow(f, RowOfEntry(f, 7011));
            f.btnEditItem->click();
            Select(f, 5001); // the list lets go of Sales' rows
            f.EntryDialog()->frmAttributes->edtTitle->setText(QStringLiteral("Seller"));
            f.EntryDialog()->frmAttributes->edtSurname->setText(QStringLiteral("Berglund"));
            // The entry's folder is no longer the one listed, yet OK has to send both changed
            // fields. Selecting Sales again then shows the new surname from the server.
            f.EntryDialog()->btnOK->click();
            QCOMPARE(FBed.Value("SELECT sn || '/' || title FROM appsrv_pb_entry WHERE entry_id = 7011"),
                     QStringLiteral("Berglund/Seller"));
            Select(f, 5002);
            QCOMPARE(Column(f, 2).at(RowOfEntry(f, 7011)), QStringLiteral("Berglund"));

            // F5 on the folder of the entry being edited closes the dialog; nothing is sent.
            SelectRow(f, RowOfEntry(f, 7012));
            f.btnEditItem->click();
            // The count so far is kept, because an earlier part of this test has already changed
            // an entry.
            const int changes = FBed.Calls("APhonebookChangeEntry");
            Key(f.tvBooks, Qt::Key_F5);
            QVERIFY(!f.EntryDialog()->isVisible());
            // click() reaches the button even though its dialog is hidden. The unchanged count
            // proves that a closed dialog has let go of its entry.
            f.EntryDialog()->btnOK->click();
            QCOMPARE(FBed.Calls("APhonebookChangeEntry"), changes);
            // So does a change of scope.
            SelectRow(f, RowOfEntry(f, 7012));
            f.btnEditItem->click();
            f.rbPersonal->click();
            QVERIFY(!f.EntryDialog()->isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        }));
    }

    // The menu item says the opposite of the column behind it: a tick means no analysis and is
    // stored as analyze_phone_number = 0. PreparePopup(true) brings the actions up to date for the
    // selected tree node, so it has to come before the tick is read or the action triggered.
    void numberAnalysisOfABook()
    {
        QVERIFY(FBed.StartSystem());
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            Select(f, 5001);
            f.PreparePopup(true);
            QVERIFY(f.actNoNumberAnalysis->isEnabled());
            QVERIFY(!f.actNoNumberAnalysis->isChecked());
            f.actNoNumberAnalysis->trigger(); // ticked: no analysis
            QCOMPARE(FBed.Value("SELECT analyze_phone_number FROM appsrv_phonebook WHERE phonebook_id = 501"),
                     QStringLiteral("0"));
            QCOMPARE(FBed.Calls("APhonebookChange"), 1);
            QVERIFY(f.actNoNumberAnalysis->isChecked());
            // Refused: the message, the tick as it was.
            FBed.Host().InjectFault(QStringLiteral("APhonebookChange"),
                                    TSpFault{1000, false, QStringLiteral("No right"), 0, 1});
            f.PreparePopup(true);
            // Triggering a checkable action flips its tick before its handler runs. After a
            // refusal the window therefore has to put the tick back, and it must again agree with
            // the 0 still on the server.
            f.actNoNumberAnalysis->trigger();
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            QVERIFY2(MessageBoxHook::ShownTexts().first().startsWith(QStringLiteral("Could not change the address book Company because: ")),
                     qPrintable(MessageBoxHook::ShownTexts().first()));
            QVERIFY(f.actNoNumberAnalysis->isChecked());
            QCOMPARE(FBed.Value("SELECT analyze_phone_number FROM appsrv_phonebook WHERE phonebook_id = 501"),
                     QStringLiteral("0"));
        }));
    }

    void theList()
    {
        QVERIFY(FBed.StartSystem());
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            Select(f, 5002);
            // The sign carries the direction: 1 is the first-name column ascending, and further
            // down 2 and -2 are the surname column ascending and descending.
            QCOMPARE(f.SortColumn(), 1);
            // Ignoring case makes "berg" and "Berg" equal, so their order rests on the stability
            // of the sort alone.
            QCollator collator;
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            // Equal texts keep their order (a stable sort).
            QStringList surnames = Column(f, 2);
            QCOMPARE(QSet<QString>(surnames.begin(), surnames.end()),
                     (QSet<QString>{QStringLiteral("berg"), QStringLiteral("Berg"), QStringLiteral("Åberg")}));
            // The expected order is built from the rows as they stand, sorted by first name: Eva
            // Åberg, Lars Berg, Per berg. Sorting by surname must therefore keep "Berg" ahead of
            // "berg".
            std::stable_sort(surnames.begin(), surnames.end(),
                             [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
            // The header clicked twice: ascending, then descending.
            const int x = f.lvItems->header()->sectionViewportPosition(2) + 5;
            QTest::mouseClick(f.lvItems->header()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
            QCOMPARE(f.SortColumn(), 2);
            QCOMPARE(Column(f, 2), surnames);
            QTest::mouseClick(f.lvItems->header()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
            QCOMPARE(f.SortColumn(), -2);
            // Descending is not the ascending list reversed. Equal surnames keep their order here
            // too, so "Berg" still comes before "berg"; a plain reversal would swap them.
            std::stable_sort(surnames.begin(), surnames.end(),
                             [&](const QString &a, const QString &b) { return collator.compare(a, b) > 0; });
            QCOMPARE(Column(f, 2), surnames);
            QCOMPARE(Column(f, 0).at(RowOfEntry(f, 7012)), QStringLiteral("Lars Berg")); // common name filled

            // The three view styles keep the selection.
            SelectRow(f, RowOfEntry(f, 7013));
            // The details view and the icon view share one selection model, which is why the
            // selection survives the switch. Details comes last, so that the rest of the test
            // works on that view again.
            for (auto style : {TFrm::vsIcons, TFrm::vsList, TFrm::vsDetails}) {
                f.SetViewStyle(style);
                QCOMPARE(f.SelectedRows(), QList<int>{RowOfEntry(f, 7013)});
                QCOMPARE(f.lvItemsIcons->selectionModel(), f.lvItems->selectionModel());
            }
            QVERIFY(f.actViewDetails->isChecked());

            // Tool tips.
            Select(f, 5001);
            const QString dash = QString(12, QChar(0x2014));
            // An entry with nothing but a first name gives one line: empty fields and the dividers
            // between empty groups are left out.
            QCOMPARE(f.EntryTip(f.ItemEntry(RowOfEntry(f, 7002))), QStringLiteral("First name: Solo"));
            // The full entry shows the order of the groups: names, numbers, the remaining fields,
            // notes. A single arg() replaces every %1, so one call fills in all three dividers.
            QCOMPARE(f.EntryTip(f.ItemEntry(RowOfEntry(f, 7001))),
                     QStringLiteral("First name: Anna\nSurname: Berg\nCommon Name: Dr Anna Berg\n%1\n"
                                    "Home: +46 8 2\nWork: +46 8 1\nExchange: +46 8 3\nFax: +46 8 4\nPager: 0740\n%1\n"
                                    "Email: anna@example.com\nTitle: Manager\nCompany/Organisation: Quor AB\n"
                                    "Department: Support\nAddress: Sveavagen 1\nPO Box: Box 9\nPostal code: 111 34\n"
                                    "Town: Stockholm\nCountry: Sweden\n%1\nNotes: Call after ten")
                         .arg(dash));

            // The context menu hides what is disabled, at every level.
            struct TMenuCase
            {
                const char *Name;
                int Folder;
                bool ForTree;
                // Main holds the visible captions of the menu itself and New those of its New
                // submenu. An empty New means that the submenu must be hidden as a whole.
                QStringList Main, New;
            };
            // The differences matter here: a book cannot be cut or copied but has the number
            // analysis, a folder is the other way round, and a list item has View and Properties
            // but no submenu.
            const QList<TMenuCase> menus = {
                {"book", 5001, true,
                 {"&New", "&New entry...", "&Delete", "Rename", "E&xport...", "No number analysis"},
                 {"New &address book...", "New &folder..."}},
                {"folder", 5002, true,
                 {"&New", "&New entry...", "Cut", "Copy", "&Delete", "Rename", "E&xport..."},
                 {"New &address book...", "New &folder..."}},
                {"list item", 5002, false,
                 {"&New entry...", "Cut", "Copy", "&Delete", "View", "E&xport...", "Properties..."},
                 {}},
            };
            for (const TMenuCase &m : menus) {
                Select(f, m.Folder);
                if (m.ForTree) {
                    f.tvBooks->setFocus();
                } else {
                    SelectRow(f, 0);
                }
                f.PreparePopup(m.ForTree);
                QVERIFY2(ShownMenu(f.pumMain) == m.Main, qPrintable(m.Name + QStringLiteral(": ") + ShownMenu(f.pumMain).join(QLatin1Char('|'))));
                if (!m.New.isEmpty())
                    QCOMPARE(ShownMenu(f.mnuNew), m.New);
                else
                    QVERIFY(!f.mnuNew->menuAction()->isVisible());
            }
        }));
    }

    // The names fit their columns when the list fills, also those of rows below the visible ones.
    void namesFitTheirColumns()
    {
        QVERIFY(FBed.StartSystem());
        // The long names are given to rows far down the 200 that are listed. A width measured from
        // the visible rows alone would cut them off.
        FBed.Host().Exec(
            "UPDATE appsrv_pb_entry SET sn = 'Customer service and returns' WHERE sn = 'Old 150'");
        FBed.Host().Exec(
            "UPDATE appsrv_pb_entry SET givenName = 'Maximiliana Josephina' WHERE sn = 'Old 180'");
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            for (int folder : {5002, 5003}) {
                Select(f, folder);
                const QFontMetrics fm(f.lvItems->font());
                // Counts the room the style leaves on either side of a text, the focus frame
                // margin plus one pixel. A style that answers 2 gives 2 * (2 + 1) = 6 pixels.
                const int margins = 2 * (f.lvItems->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, f.lvItems) + 1);
                // A view without an icon size of its own uses the style's small icon size, so the
                // same fallback is made here.
                const int icon = f.lvItems->iconSize().isValid()
                                     ? f.lvItems->iconSize().width()
                                     : f.lvItems->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, f.lvItems);
                QStringList cut;
                // The first-name column also holds the icon, so its texts need the icon's width
                // and a second pair of margins. Every cut name is collected before the check, so
                // that a failure lists them all.
                for (int c : {1, 2})
                    for (const QString &text : Column(f, c))
                        if (fm.horizontalAdvance(text) + margins + (c == 1 ? icon + margins : 0) > f.lvItems->columnWidth(c))
                            cut << text;
                QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('|'))));
            }
        }));
    }

    // A very long first name neither pushes Surname and Username out of the list while it has room for their
    // captions, nor keeps its column wide once the entry is renamed.
    void aLongNameLeavesTheOtherColumnsInView()
    {
        QVERIFY(FBed.StartSystem());
        // Sixty-four of the widest capital letter, far more than the list can show beside its
        // other columns.
        const QString longName(64, QLatin1Char('W'));
        const int folder = 5002;
        // The innermost query picks the entry with the lowest id in the folder, so the test needs
        // no fixed entry id.
        FBed.Host().Exec(QStringLiteral("UPDATE appsrv_pb_entry SET givenName = '%1' WHERE entry_id = "
                                        "(SELECT min(entry_id) FROM appsrv_pb_entry WHERE folder_id = %2)")
                             .arg(longName)
                             .arg(folder));
        QVERIFY(FBed.Open([&](TFrm &f) {
            // The size is set and the window is waited for before anything is measured, because
            // widths are meaningful only after the layout has been done.
            f.resize(900, 560);
            f.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f));
            f.rbSystem->click();
            Select(f, folder);
            const int row = Column(f, 1).indexOf(longName);
            QVERIFY(row >= 0);
            QHeaderView *header = f.lvItems->header();
            const int room = f.lvItems->viewport()->width();
            // Gives an empty text when Surname and Username are in view, and otherwise one
            // description for each column that is not.
            const auto inView = [&] {
                QStringList out;
                for (int c : {2, 3}) {
                    const int caption = header->sectionSizeHint(c);
                    // A column counts as in view when it is at least as wide as its caption and
                    // the caption ends within the list. With a list 600 wide, a column starting at
                    // 540 with a caption of 70 ends at 610 and is reported.
                    if (header->sectionViewportPosition(c) + std::min(caption, header->sectionSize(c)) > room ||
                        header->sectionSize(c) < caption)
                        out << QStringLiteral("%1 at %2 (%3 of %4 px wide, the list %5)")
                                   .arg(c)
                                   .arg(header->sectionViewportPosition(c))
                                   .arg(header->sectionSize(c))
                                   .arg(caption)
                                   .arg(room);
                }
                return out.join(QLatin1Char('|'));
            };
            QVERIFY2(inView().isEmpty(), qPrintable(inView()));
            // Renamed in the entry dialog: the column fits the names it holds now.
            const int wide = f.lvItems->columnWidth(1);
            SelectRow(f, row);
            Key(f.lvItems, Qt::Key_Return);
            TPhonebookEntryFrm *dialog = f.EntryDialog();
            QVERIFY(dialog && dialog->isVisible());
            dialog->frmAttributes->edtGivenName->setText(QStringLiteral("Wim"));
            dialog->btnOK->click();
            QVERIFY(Column(f, 1).contains(QStringLiteral("Wim")));
            QVERIFY2(f.lvItems->columnWidth(1) < wide, qPrintable(QString::number(f.lvItems->columnWidth(1))));
            QVERIFY2(inView().isEmpty(), qPrintable(inView()));
        }));
    }

    void searchPage()
    {
        QVERIFY(FBed.StartSystem());
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            Select(f, 5002);
            // Makes sure there is something to clear, since the switch to the search page must
            // empty the list.
            QVERIFY(f.ItemCount() > 0);
            f.pgcTreeSearch->setCurrentWidget(f.tbsSearch);
            QCOMPARE(f.FocusedPane(), TFrm::fpSearch);
            QVERIFY(f.ActionsSuspended());
            QCOMPARE(f.ItemCount(), 0);
            for (QAction *a : {f.actNewBook, f.actNewFolder, f.actNewEntry, f.actDuplicate})
                QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
            f.PhonebookSearch->SearchCriteriaSurName->chCriteria->setChecked(true);
            f.PhonebookSearch->SearchCriteriaSurName->edtValue->setText(QStringLiteral("Ber"));
            f.PhonebookSearch->btnSearch->click();
            // "Ber" is matched at the start of the surname and without regard to case: "Berg" and
            // "berg" are found, "Åberg" is not. The hits come from more than one folder, as Anna
            // Berg is in the book's top folder.
            QCOMPARE(Column(f, 2), (QStringList{QStringLiteral("Berg"), QStringLiteral("Berg"), QStringLiteral("berg")}));
            SelectRow(f, 0);
            // Of the entry buttons only Edit is left for a found entry.
            for (QPushButton *b : {f.btnNewItem, f.btnDupItem, f.btnDelItem})
                QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
            QVERIFY(f.btnEditItem->isEnabled());
            // An edited result stays sound across another search.
            f.btnEditItem->click();
            QVERIFY2(f.EntryDialog() && f.EntryDialog()->isVisible(), qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));
            // The new search replaces the results, so the dialog that works on one of the old ones
            // has to close first.
            f.PhonebookSearch->btnSearch->click();
            QVERIFY(!f.EntryDialog()->isVisible());
            QCOMPARE(f.ItemCount(), 3);
            // Back on the tree: the books read again.
            const int reads = FBed.Calls("APhonebookGetByScopeProvider");
            f.pgcTreeSearch->setCurrentWidget(f.tbsTree);
            // Exactly one read of the books on the way back: none would show an old tree, and two
            // would be a wasted call.
            QCOMPARE(FBed.Calls("APhonebookGetByScopeProvider"), reads + 1);
            QCOMPARE(f.tvBooks->topLevelItemCount(), 2);
            QVERIFY(!f.ActionsSuspended());
        }));
    }

    // An administrator's round: a new entry and a change, the window opened again and the program
    // started again, and each time the server's rows shown.
    void changesStayAcrossReopenAndRestart()
    {
        QVERIFY(FBed.StartSystem());
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.resize(900, 560);
            f.rbSystem->click();
            Select(f, 5002);
            Key(f.lvItems, Qt::Key_Insert);
            TPhonebookEntryFrm *dialog = f.EntryDialog();
            QVERIFY(dialog && dialog->isVisible());
            dialog->frmAttributes->edtGivenName->setText(QStringLiteral("Karin"));
            dialog->frmAttributes->edtSurname->setText(QStringLiteral("Holm"));
            dialog->frmAttributes->edtWork->setText(QStringLiteral("+46 8 700"));
            dialog->btnOK->click();
            // The server gives the new entry its id, so the test asks for it by surname and folder
            // and finds the row by that id.
            const QString id = FBed.Value("SELECT entry_id FROM appsrv_pb_entry WHERE sn = 'Holm' AND folder_id = 5002");
            QVERIFY(!id.isEmpty());
            QVERIFY(RowOfEntry(f, id.toInt()) >= 0);
            SelectRow(f, RowOfEntry(f, id.toInt()));
            Key(f.lvItems, Qt::Key_Return);
            // The pointer from the first opening is used again, since the window keeps one entry
            // dialog and shows it anew.
            QVERIFY(dialog->isVisible());
            // The number must have made the round through the saved entry and back into the field.
            QCOMPARE(dialog->frmAttributes->edtWork->text(), QStringLiteral("+46 8 700"));
            dialog->frmAttributes->edtSurname->setText(QStringLiteral("Holmberg"));
            dialog->btnOK->click();
            QCOMPARE(Column(f, 2).at(RowOfEntry(f, id.toInt())), QStringLiteral("Holmberg"));
        }));
        // The first pass only opens the window again in the same session; the second also takes
        // Admin down and starts it anew. Both expect four rows, the three seeded ones and the new
        // entry, with the changed surname once.
        for (int again = 0; again < 2; ++again) {
            if (again == 1) {
                // The program started again on the same servers.
                FBed.Main->close();
                FBed.Main.reset();
                QVERIFY(FBed.Start());
            }
            QVERIFY(FBed.Open([&](TFrm &f) {
                f.rbSystem->click();
                Select(f, 5002);
                QCOMPARE(Column(f, 2).count(QStringLiteral("Holmberg")), 1);
                QCOMPARE(f.ItemCount(), 4);
            }));
        }
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
    }

    // The export of a book to CSV and to a workbook, read back by Python.
    void exportReadBack()
    {
        QVERIFY(FBed.StartSystem());
        struct TCase
        {
            const char *File;
            TDataFileType Type;
            // A small Python program that prints the whole table as JSON, rows of texts, so that
            // both file types can be checked by the same code below.
            const char *Reader;
        };
        // The CSV reader drops a byte order mark if there is one and leaves line ends to the csv
        // module. The workbook reader turns empty cells into empty texts and all others into
        // strings.
        const TCase cases[] = {
            {"book.csv", ftCSV,
             "import csv,json,sys\nprint(json.dumps(list(csv.reader(open(sys.argv[1], newline='', "
             "encoding='utf-8-sig')))))"},
            {"book.xlsx", ftXLSX,
             "import openpyxl,json,sys\nws=openpyxl.load_workbook(sys.argv[1]).active\nprint(json.dumps([[('' if v is "
             "None else str(v)) for v in r] for r in ws.iter_rows(values_only=True)]))"},
        };
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            // The second book, renamed "Book", with "Sales" below it.
            FBed.Host().Exec("INSERT INTO appsrv_pb_entry (entry_id, folder_id, cn, sn, givenName, uid, "
                             "jpegPhoto) VALUES (8031, 5011, 'Bo One', 'One', 'Bo', 'b1', x''), (8033, 5011, "
                             "'Zed', 'Last', 'Zed', 'z', x''), "
                             "(8032, 5012, '', 'Agent', 'Ada', 'aa', zeroblob(5000))");
            FBed.Host().Exec("UPDATE appsrv_pb_folder SET gui_description = 'Sales' WHERE folder_id = 5012");
            FBed.Host().Exec("UPDATE appsrv_pb_folder SET gui_description = 'Book' WHERE folder_id = 5011");
            FBed.Host().Exec("UPDATE appsrv_phonebook SET gui_description = 'Book' WHERE phonebook_id = 502");
            // Leaving the scope and coming back makes the window read the books again; the rows
            // above were changed behind it.
            f.rbPersonal->click();
            f.rbSystem->click();
            for (const TCase &c : cases) {
                QString proposed;
                const QString path = FFiles.filePath(QString::fromLatin1(c.File));
                // Takes the place of the export dialog: it notes the proposed name, chooses the
                // test's path and the filter that stands for the wanted type, and returns true as
                // if the user had accepted.
                SetExportDialogHook([&](TExportDialogRequest &r) {
                    proposed = r.FileName;
                    r.ChosenFile = path;
                    r.ChosenFilter = int(r.TypeMap.indexOf(c.Type));
                    return true;
                });
                Select(f, 5011);
                f.actExport->trigger();
                QVERIFY2(proposed.startsWith(QStringLiteral("Address book")), qPrintable(proposed));
                QProcess python;
                python.start(QStringLiteral("/usr/bin/python3"),
                             {QStringLiteral("-c"), QString::fromLatin1(c.Reader), path});
                QVERIFY(python.waitForFinished(30000));
                QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
                const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
                QList<QStringList> table;
                for (const auto &r : rows) {
                    QStringList cells;
                    for (const auto &v : r.toArray())
                        cells << v.toString();
                    // Empty cells at the end of a row are dropped, so that a padded row equals its
                    // short form. A row with no text at all becomes an empty list, which the
                    // search for the captions relies on.
                    while (!cells.isEmpty() && cells.last().isEmpty())
                        cells.removeLast();
                    table << cells;
                }
                int header = -1;
                for (int i = 0; i < table.size(); ++i)
                    if (table[i] == QStringList{QStringLiteral("System global")})
                        header = i;
                QVERIFY2(header >= 0, c.File);
                int captions = header + 1;
                // Blank rows between the heading and the captions are passed over, however many
                // there are.
                while (captions < table.size() && table[captions].isEmpty())
                    ++captions;
                // value() gives an empty list when the row does not exist, so the check fails in
                // an orderly way and the indexing below is not reached.
                QCOMPARE(table.value(captions).size(), 22);
                QCOMPARE(table[captions].first(), QStringLiteral("Path"));
                QCOMPARE(table[captions].at(11), QStringLiteral("Common Name"));
                QCOMPARE(table[captions].last(), QStringLiteral("Picture bytes"));
                const QList<QStringList> data = table.mid(captions + 1);
                // Depth first, each folder's rows at its place among the items.
                QCOMPARE(data.size(), 3);
                // The top folder's rows and its sub-folder are in one alphabetical order, Bo,
                // Sales, Zed. Ada's row therefore stands between the two others, and not after
                // them.
                QCOMPARE(data[0].mid(0, 4), (QStringList{QStringLiteral("Book"), QStringLiteral("Bo"), QStringLiteral("One"), QStringLiteral("b1")}));
                // An empty picture is written as 0 and not left blank, which also keeps the row at
                // its full 22 cells.
                QCOMPARE(data[0].value(21), QStringLiteral("0"));
                QCOMPARE(data[1].value(0), QStringLiteral("Book\\Sales"));
                // The common name was stored empty, so the export fills it from first name and
                // surname.
                QCOMPARE(data[1].value(11), QStringLiteral("Ada Agent"));
                QCOMPARE(data[1].value(21), QStringLiteral("5000"));
                QCOMPARE(data[2].value(0), QStringLiteral("Book"));
                QCOMPARE(data[2].value(1), QStringLiteral("Zed"));
            }
            // A folder gone on the server during the walk: no file, the message.
            const QString none = FFiles.filePath(QStringLiteral("none.csv"));
            bool asked = false;
            // If this hook were called it would accept and name a file, so both an early question
            // and a written file would be noticed.
            SetExportDialogHook([&](TExportDialogRequest &r) {
                asked = true;
                r.ChosenFile = none;
                return true;
            });
            Select(f, 5004); // North shown below, not read yet
            FBed.Host().Exec("DELETE FROM appsrv_pb_folder WHERE folder_id = 5005");
            // Forgets the messages of the steps before and starts collecting again, so that the
            // list compared below holds only those of this export.
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            Select(f, 5001);
            f.actExport->trigger();
            QVERIFY2(!asked, qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));
            QVERIFY(!QFile::exists(none));
            // The whole list is compared, order included: the message about the capped folder is
            // expected both before and after the one about the vanished folder.
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     (QStringList{QStringLiteral("It is not possible to view all the entries in the folder."), // Archive
                                  QStringLiteral("The folder North does not exist."),
                                  QStringLiteral("It is not possible to view all the entries in the folder.")}));
            QVERIFY(!NodeById(f, 5005));
        }));
    }
};

// Supplies main() with the application object and runs the private slots in order. The class is
// declared in a source file, so its generated moc code has to be included after it.
QTEST_MAIN(TPhonebookAdminTest)
#include "phonebookadmin_qtest.moc"
