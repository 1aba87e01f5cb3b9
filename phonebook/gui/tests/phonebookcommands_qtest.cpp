// The address-book window's commands in Admin logged in against the three test servers: the new-folder
// and new-book dialogs, rename, deleting books, folders and entries, the marks of cut and copy with
// paste, and dragging; the server's rows checked after each case.
#include "phonebook/gui/phonebookadminfrm.h"
#include "phonebook/gui/phonebookmarks.h"
#include "phonebook/gui/phonebooknamefrm.h"
#include "phonebook/gui/tests/phonebookadmin_helper.h"

#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "shell/kit/msgdlgex.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

using namespace pbtest;

namespace {

int Answer(TMsgDlgBtn B)
{
    return MsgDlgBtnModalResult(B);
}

QColor Blend(const QColor &A, const QColor &B, int Weight)
{
    const TColor c = BlendColors(MakeColor(A.red(), A.green(), A.blue()), MakeColor(B.red(), B.green(), B.blue()), Weight);
    return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c));
}

QPoint NodeCenter(TFrm &F, int FolderId)
{
    return F.tvBooks->visualItemRect(NodeById(F, FolderId)).center();
}

// The visible items of the popup menu that opens while Run runs; Choose (when given) is picked in it.
QStringList RunWithPopup(const std::function<void()> &Run, QAction *Choose = nullptr)
{
    QStringList shown;
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *a : menu->actions())
            if (!a->isSeparator() && a->isVisible())
                shown << a->text();
        if (Choose) {
            // Reached with the arrow keys, then Return.
            for (int i = 0; i < menu->actions().size() && menu->activeAction() != Choose; ++i)
                QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    Run();
    return shown;
}

// The tree's context menu opened from the keyboard on a folder's node; its visible items, Choose (when
// given) picked in it.
QStringList TreeMenu(TFrm &F, int FolderId, QAction *Choose = nullptr)
{
    const QPoint pos = NodeCenter(F, FolderId);
    return RunWithPopup(
        [&] {
            QContextMenuEvent event(QContextMenuEvent::Keyboard, pos, F.tvBooks->viewport()->mapToGlobal(pos));
            QApplication::sendEvent(F.tvBooks->viewport(), &event);
        },
        Choose);
}

// The tree's context menu opened by a click of the right mouse button on a folder's node (it opens
// on the release); Choose is picked in it.
void MouseMenu(TFrm &F, int FolderId, QAction *Choose)
{
    bool picked = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll.stop();
        picked = menu->actions().contains(Choose) && Choose->isVisible();
        if (picked) {
            for (int i = 0; i < menu->actions().size() && menu->activeAction() != Choose; ++i)
                QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    poll.start();
    const QPoint pos = NodeCenter(F, FolderId);
    QTest::mouseClick(F.tvBooks->viewport(), Qt::RightButton, {}, pos);
    QVERIFY2(QTest::qWaitFor([&] { return !poll.isActive(); }, 5000), "no menu opened");
    QVERIFY2(picked, qPrintable(Choose->text()));
}

} // namespace

class TPhonebookCommandsTest : public QObject
{
    Q_OBJECT
    TPhonebookBed FBed;

    QString Value(const QString &Sql) const { return FBed.Value(Sql); }
    int Count(const QString &Where) const
    {
        return Value(QStringLiteral("SELECT COUNT(*) FROM ") + Where).toInt();
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup()
    {
        MessageDlgExHook::Reset();
        FBed.EndChecked();
    }

    void nameDialogs()
    {
        QVERIFY(FBed.StartSystem());
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            Select(f, 5002);
            f.actNewFolder->trigger();
            TPhonebookNewFolderFrm *folderDialog = f.NewFolderDialog();
            QVERIFY(folderDialog && folderDialog->isVisible());
            QCOMPARE(folderDialog->windowTitle(), QStringLiteral("New folder in Sales"));
            QVERIFY(folderDialog->windowFlags() & Qt::WindowStaysOnTopHint);
            QVERIFY(!folderDialog->isModal());
            QVERIFY(folderDialog->btnCancel->isDefault());
            // An empty name: the message, the dialog stays, nothing sent.
            folderDialog->btnOK->click();
            Shown({QStringLiteral("Enter name of address book.")});
            QVERIFY(folderDialog->isVisible());
            QCOMPARE(FBed.Calls("APhonebookAddFolder"), 0);
            // The default button follows the text.
            QTest::keyClicks(folderDialog->edtName, QStringLiteral("Leads"));
            QVERIFY(folderDialog->btnOK->isDefault());
            folderDialog->btnOK->click();
            QVERIFY(!folderDialog->isVisible());
            const int leads = Value(QStringLiteral("SELECT folder_id FROM appsrv_pb_folder WHERE parent_id = 5002 AND "
                                                   "gui_description = 'Leads'"))
                                  .toInt();
            QVERIFY(leads > 0);
            QCOMPARE(f.tvBooks->currentItem(), NodeById(f, leads));
            QCOMPARE(NodeById(f, leads)->parent(), NodeById(f, 5002));

            // A sibling of that name made meanwhile: the message, the parent read again showing it.
            Select(f, 5001);
            FBed.Host().Exec("INSERT INTO appsrv_pb_folder (folder_id, phonebook_id, parent_id, "
                             "gui_description) VALUES (5099, 501, 5001, 'Offers')");
            f.actNewFolder->trigger();
            QCOMPARE(f.NewFolderDialog(), folderDialog); // the same dialog
            QTest::keyClicks(folderDialog->edtName, QStringLiteral("offers"));
            folderDialog->btnOK->click();
            Shown({QStringLiteral("Could not create folder because: The folder already exists.")});
            QVERIFY(NodeById(f, 5099));
            // The parent deleted meanwhile: its node goes.
            Select(f, 5004);
            FBed.Host().Exec("DELETE FROM appsrv_pb_folder WHERE folder_id IN (5004, 5005)");
            f.actNewFolder->trigger();
            QTest::keyClicks(folderDialog->edtName, QStringLiteral("West"));
            folderDialog->btnOK->click();
            Shown({QStringLiteral("Could not create folder because: The parent folder does not exist.")});
            QVERIFY(!NodeById(f, 5004));
            QCOMPARE(Count(QStringLiteral("appsrv_pb_folder WHERE gui_description = 'West'")), 0);

            // A new book: a name the scope has already keeps the dialog open with the name typed.
            f.tvBooks->setFocus();
            f.actNewBook->trigger();
            TPhonebookNewPhonebookFrm *bookDialog = f.NewBookDialog();
            QVERIFY(bookDialog && bookDialog->isVisible());
            QCOMPARE(bookDialog->windowTitle(), QStringLiteral("New address book"));
            QVERIFY(bookDialog->windowFlags() & Qt::WindowStaysOnTopHint);
            QTest::keyClicks(bookDialog->edtName, QStringLiteral("partners"));
            bookDialog->btnOK->click();
            Shown({QStringLiteral("Could not create address book because: The name already exists.")});
            QVERIFY(bookDialog->isVisible());
            QCOMPARE(bookDialog->edtName->text(), QStringLiteral("partners"));
            // Another refusal closes it.
            FBed.Host().InjectFault(QStringLiteral("APhonebookAdd2"),
                                    TSpFault{5, false, QStringLiteral("Busy"), 0, 1});
            bookDialog->edtName->setText(QStringLiteral("Fresh"));
            bookDialog->btnOK->click();
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            Shown(MessageBoxHook::ShownTexts());
            QVERIFY(!bookDialog->isVisible());
            // Made: its node selected.
            f.actNewBook->trigger();
            QCOMPARE(f.NewBookDialog(), bookDialog);
            QTest::keyClicks(bookDialog->edtName, QStringLiteral("Fresh"));
            bookDialog->btnOK->click();
            QVERIFY(!bookDialog->isVisible());
            QCOMPARE(f.tvBooks->currentItem()->text(0), QStringLiteral("Fresh"));
            QCOMPARE(Count(QStringLiteral("appsrv_phonebook WHERE gui_description = 'Fresh' AND phonebook_scope = "
                                          "'system' AND analyze_phone_number = 1")),
                     1);
            // Both close on a change of scope.
            f.actNewFolder->trigger();
            f.actNewBook->trigger();
            QVERIFY(folderDialog->isVisible() && bookDialog->isVisible());
            f.rbPersonal->click();
            QVERIFY(!folderDialog->isVisible() && !bookDialog->isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        }));
    }

    void rename()
    {
        QVERIFY(FBed.StartSystem());
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            Select(f, 5002);
            QTreeWidgetItem *sales = NodeById(f, 5002);
            auto startRename = [&] {
                Key(f.tvBooks, Qt::Key_F2);
                QVERIFY(f.edtName->isVisible());
                QVERIFY(f.edtName->hasFocus());
                QCOMPARE(f.RenameNode(), sales);
            };
            startRename();
            QCOMPARE(f.edtName->text(), QStringLiteral("Sales"));
            QCOMPARE(f.edtName->selectedText(), QStringLiteral("Sales"));
            QVERIFY(!f.btnClose->isDefault());
            QVERIFY(f.ActionsSuspended());
            // Delete edits the text, it deletes no node.
            QTest::keyClick(f.edtName, Qt::Key_End);
            QTest::keyClick(f.edtName, Qt::Key_Left);
            QTest::keyClick(f.edtName, Qt::Key_Delete);
            QCOMPARE(f.edtName->text(), QStringLiteral("Sale"));
            QVERIFY(NodeById(f, 5002));
            // Escape: nothing sent.
            QTest::keyClick(f.edtName, Qt::Key_Escape);
            QVERIFY(!f.edtName->isVisible());
            QVERIFY(f.btnClose->isDefault());
            QVERIFY(!f.ActionsSuspended());
            QCOMPARE(sales->text(0), QStringLiteral("Sales"));
            // Enter with the name unchanged: nothing sent.
            startRename();
            QTest::keyClick(f.edtName, Qt::Key_Return);
            QVERIFY(!f.edtName->isVisible());
            QCOMPARE(FBed.Calls("APhonebookChangeFolder"), 0);
            // Empty.
            startRename();
            QTest::keyClick(f.edtName, Qt::Key_Delete);
            QTest::keyClick(f.edtName, Qt::Key_Return);
            Shown({QStringLiteral("The name must not be empty.")});
            QCOMPARE(FBed.Calls("APhonebookChangeFolder"), 0);
            // A sibling has that name: refused, the old name stays in node and object.
            startRename();
            f.edtName->selectAll();
            QTest::keyClicks(f.edtName, QStringLiteral("Archive"));
            QTest::keyClick(f.edtName, Qt::Key_Return);
            Shown({QStringLiteral("The folder Archive already exists.")});
            QCOMPARE(sales->text(0), QStringLiteral("Sales"));
            QCOMPARE(TFrm::NodeFolder(sales)->GuiName(), QStringLiteral("Sales"));
            // Renamed.
            startRename();
            f.edtName->selectAll();
            QTest::keyClicks(f.edtName, QStringLiteral("Key accounts"));
            QTest::keyClick(f.edtName, Qt::Key_Return);
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
            QCOMPARE(sales->text(0), QStringLiteral("Key accounts"));
            QCOMPARE(Value("SELECT gui_description FROM appsrv_pb_folder WHERE folder_id = 5002"),
                     QStringLiteral("Key accounts"));
        }));
    }

    void deleting()
    {
        FBed.Seed({{"modify", "phoneBookGlobal"}});
        FBed.SeedCompany();
        FBed.Host().Exec("INSERT INTO appsrv_pb_entry (entry_id, folder_id, sn, givenName) VALUES "
                         "(8101, 5002, 'Four', 'D'), (8102, 5002, 'Five', 'E'), (8111, 5012, 'One', 'A'), "
                         "(8112, 5012, 'Two', 'B'), (8113, 5012, 'Three', 'C'), (8121, 5005, 'One', 'X'), "
                         "(8122, 5005, 'Two', 'Y'), (8123, 5005, 'Three', 'Z')");
        QVERIFY(FBed.Start());
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            // Without "own" no book is deleted.
            Select(f, 5001);
            Key(f.tvBooks, Qt::Key_Delete);
            Shown({QStringLiteral("Not authorised to delete the address book.")});
            QCOMPARE(Count(QStringLiteral("appsrv_phonebook WHERE phonebook_id = 501")), 1);

            // Five entries, yes to all at the first question.
            Select(f, 5002);
            QCOMPARE(f.ItemCount(), 5);
            Key(f.lvItems, Qt::Key_A, Qt::ControlModifier);
            MessageDlgExHook::SetNextAnswers({{Answer(mbYesToAll)}});
            Key(f.lvItems, Qt::Key_Delete);
            QCOMPARE(MessageDlgExHook::Asked().size(), 1);
            QCOMPARE(MessageDlgExHook::Asked().first().Buttons, MsgDlgButtons({mbYes, mbNo, mbNoToAll, mbYesToAll}));
            QCOMPARE(MessageDlgExHook::Asked().first().Type, mtConfirmation);
            QCOMPARE(Count(QStringLiteral("appsrv_pb_entry WHERE folder_id = 5002")), 0);
            QCOMPARE(f.ItemCount(), 0);
            MessageDlgExHook::Reset();

            // Yes, then no to all: the rest stays.
            Select(f, 5004);
            Select(f, 5005);
            Key(f.lvItems, Qt::Key_A, Qt::ControlModifier);
            MessageDlgExHook::SetNextAnswers({{Answer(mbYes)}, {Answer(mbNoToAll)}});
            Key(f.lvItems, Qt::Key_Delete);
            QCOMPARE(MessageDlgExHook::Asked().size(), 2);
            QCOMPARE(Count(QStringLiteral("appsrv_pb_entry WHERE folder_id = 5005")), 3); // of four
            QCOMPARE(f.ItemCount(), 3);
            MessageDlgExHook::Reset();

            // The second of three gone on the server: the message with the question, No keeps the third.
            Select(f, 5012);
            FBed.Host().Exec("DELETE FROM appsrv_pb_entry WHERE entry_id = 8112");
            Key(f.lvItems, Qt::Key_A, Qt::ControlModifier);
            MessageDlgExHook::SetNextAnswers({{Answer(mbYesToAll)}});
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            Key(f.lvItems, Qt::Key_Delete);
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{QStringLiteral("Entry B Two does not exist.\nUpdates the contents in Agencies.\nContinue?")});
            QCOMPARE(MessageBoxHook::Shown().first().Buttons, QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(MessageBoxHook::Shown().first().Icon, QMessageBox::Information);
            Shown(MessageBoxHook::ShownTexts());
            QCOMPARE(Column(f, 1), QStringList{QStringLiteral("C")}); // read again
            QCOMPARE(Count(QStringLiteral("appsrv_pb_entry WHERE entry_id = 8113")), 1);
            MessageDlgExHook::Reset();

            // A folder the server no longer has: its node goes.
            Select(f, 5003);
            Shown({QStringLiteral("It is not possible to view all the entries in the folder.")});
            FBed.Host().Exec("DELETE FROM appsrv_pb_folder WHERE folder_id = 5003");
            MessageDlgExHook::SetNextAnswers({{Answer(mbYes)}});
            Key(f.tvBooks, Qt::Key_Delete);
            QCOMPARE(MessageDlgExHook::Asked().size(), 1);
            QCOMPARE(MessageDlgExHook::Asked().first().Message, QStringLiteral("Do you want to delete the folder Archive?"));
            QCOMPARE(MessageDlgExHook::Asked().first().Buttons, MsgDlgButtons({mbYes, mbNo}));
            Shown({QStringLiteral("The folder Archive does not exist.")});
            QVERIFY(!NodeById(f, 5003));
            MessageDlgExHook::Reset();

            // Deleted: the node goes with everything below, the parent is shown.
            Select(f, 5004);
            MessageDlgExHook::SetNextAnswers({{Answer(mbYes)}});
            f.btnDelFolder->click();
            QVERIFY(!NodeById(f, 5004) && !NodeById(f, 5005));
            QCOMPARE(f.tvBooks->currentItem(), NodeById(f, 5001));
            QCOMPARE(Count(QStringLiteral("appsrv_pb_folder WHERE folder_id IN (5004, 5005)")), 0);
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        }));
    }

    // Marks and paste as a table of mark, source and target, each case checked against the server: the
    // mark made with the window's keys (entries in the list, a folder in the tree), Paste offered or not
    // on the target by the keys and by the context menu, the paste, then the server's rows, the marks
    // left, and the source's and the target's lists read again.
    void cutCopyAndPaste_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::addColumn<int>("source");
        QTest::addColumn<QList<int>>("entries"); // none: the source folder's node is marked
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("cancelCut");
        QTest::addColumn<bool>("byKeys");
        QTest::addColumn<bool>("byMenu");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("stored"); // rows counted after the paste
        QTest::addColumn<int>("storedCount");
        QTest::addColumn<int>("marksLeft"); // a moved folder's mark goes with the reload that frees it
        QTest::addColumn<int>("sourceItems"); // -1: a folder mark, whose node must stay where the server has it
        QTest::addColumn<int>("targetItems");
        const QString anna = QStringLiteral("appsrv_pb_entry WHERE givenName = 'Anna' AND sn = 'Berg' AND cn = 'Dr Anna Berg'");
        const QString sales = QStringLiteral("appsrv_pb_entry WHERE entry_id IN (7011, 7012, 7013) AND folder_id = 5005");
        const QString salesCopy = QStringLiteral("appsrv_pb_folder WHERE gui_description = 'Copy of Sales'");
        QTest::newRow("copied entry, a folder of its own book")
            << false << 5001 << QList<int>{7001} << 5002 << false << false << false << false << anna << 1 << 1 << 2 << 3;
        QTest::newRow("copied entry, another book of the scope")
            << false << 5001 << QList<int>{7001} << 5012 << false << true << true << true
            << anna + QStringLiteral(" AND folder_id = 5012") << 1 << 1 << 2 << 1;
        QTest::newRow("three cut entries, another folder")
            << true << 5002 << QList<int>{7011, 7012, 7013} << 5005 << false << true << true << true << sales << 3 << 0
            << 0 << 4;
        QTest::newRow("three cut entries after Cancel cut")
            << true << 5002 << QList<int>{7011, 7012, 7013} << 5005 << true << true << true << true << sales << 3 << 0
            << 0 << 4;
        QTest::newRow("copied folder, on itself")
            << false << 5002 << QList<int>{} << 5002 << false << false << false << false << salesCopy << 0 << 1 << -1 << 3;
        QTest::newRow("copied folder, above it")
            << false << 5002 << QList<int>{} << 5001 << false << false << false << false << salesCopy << 0 << 1 << -1 << 2;
        QTest::newRow("copied folder, below it")
            << false << 5002 << QList<int>{} << 5021 << false << false << true << false << salesCopy << 0 << 1 << -1 << 0;
        QTest::newRow("copied folder, another branch")
            << false << 5002 << QList<int>{} << 5004 << false << false << true << true
            << salesCopy + QStringLiteral(" AND parent_id = 5004") << 1 << 1 << -1 << 0;
        QTest::newRow("copied folder, another book of the scope")
            << false << 5002 << QList<int>{} << 5012 << false << false << true << true
            << salesCopy + QStringLiteral(" AND parent_id = 5012") << 1 << 1 << -1 << 0;
        QTest::newRow("cut folder, another branch")
            << true << 5002 << QList<int>{} << 5004 << false << true << true << true
            << QStringLiteral("appsrv_pb_folder WHERE folder_id = 5002 AND parent_id = 5004") << 1 << 0 << -1 << 0;
    }
    void cutCopyAndPaste()
    {
        QFETCH(bool, cut);
        QFETCH(int, source);
        QFETCH(QList<int>, entries);
        QFETCH(int, target);
        QFETCH(bool, cancelCut);
        QFETCH(bool, byKeys);
        QFETCH(bool, byMenu);
        QFETCH(bool, paste);
        QFETCH(QString, stored);
        QFETCH(int, storedCount);
        QFETCH(int, marksLeft);
        QFETCH(int, sourceItems);
        QFETCH(int, targetItems);
        FBed.Host().Exec("INSERT INTO appsrv_pb_folder (folder_id, phonebook_id, parent_id, gui_description) "
                         "VALUES (5021, 501, 5002, 'Leads')");
        QVERIFY(FBed.StartSystem());
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            Select(f, source);
            const Qt::Key key = cut ? Qt::Key_X : Qt::Key_C;
            auto *model = static_cast<QStandardItemModel *>(f.lvItems->model());
            if (entries.isEmpty()) {
                Key(f.tvBooks, key, Qt::ControlModifier);
            } else {
                f.lvItems->setFocus();
                for (int e : entries) {
                    const int row = RowOfEntry(f, e);
                    QVERIFY2(row >= 0, qPrintable(QString::number(e)));
                    f.lvItems->selectionModel()->setCurrentIndex(model->index(row, 0), (e == entries.first()
                                                                                            ? QItemSelectionModel::ClearAndSelect
                                                                                            : QItemSelectionModel::Select) |
                                                                                           QItemSelectionModel::Rows);
                }
                Key(f.lvItems, key, Qt::ControlModifier);
            }
            QCOMPARE(f.Marks()->Count(), entries.isEmpty() ? 1 : int(entries.size()));
            if (cut && !entries.isEmpty()) {
                // The cut look, and Cancel cut taking it off while the marks stay.
                const int row = RowOfEntry(f, entries.first());
                QCOMPARE(model->item(row, 1)->foreground().color(), f.lvItems->palette().color(QPalette::Disabled, QPalette::Text));
                if (cancelCut) {
                    Key(f.lvItems, Qt::Key_Escape);
                    QCOMPARE(model->item(row, 1)->data(Qt::ForegroundRole), QVariant());
                    QCOMPARE(f.Marks()->Count(), int(entries.size()));
                }
            }
            if (target == 5005)
                Select(f, 5004); // North's node comes with its parent's
            Select(f, target);
            QCOMPARE(f.actPaste->isEnabled(), byKeys);
            QCOMPARE(TreeMenu(f, target).contains(f.actPaste->text()), byMenu);
            QCOMPARE(f.actPaste->isEnabled(), byKeys); // the keys' state is back after the menu
            if (paste && !byKeys)
                TreeMenu(f, target, f.actPaste);
            else
                Key(f.tvBooks, Qt::Key_V, Qt::ControlModifier); // without Paste offered this sends nothing
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
            QCOMPARE(Count(stored), storedCount);
            QCOMPARE(f.Marks()->Count(), marksLeft);
            QCOMPARE(f.ItemCount(), targetItems);
            if (!paste)
                QCOMPARE(FBed.Calls("APhonebookCopyEntry") + FBed.Calls("APhonebookMoveEntry") +
                             FBed.Calls("APhonebookCopyFolder") + FBed.Calls("APhonebookMoveFolder"),
                         0);
            // The source read again: moved entries have left its list, copied ones stay; a copied folder
            // stays under its parent, a cut one is under the target only.
            if (sourceItems >= 0) {
                Select(f, source);
                QCOMPARE(f.ItemCount(), sourceItems);
                QCOMPARE(f.ItemCount(), Count(QStringLiteral("appsrv_pb_entry WHERE folder_id = %1").arg(source)));
            } else {
                const int parent = Value(QStringLiteral("SELECT parent_id FROM appsrv_pb_folder WHERE folder_id = %1").arg(source)).toInt();
                QTreeWidgetItem *node = NodeById(f, source);
                QVERIFY(node);
                QCOMPARE(TFrm::NodeFolder(node->parent())->FolderId(), parent);
            }
        }));
    }

    // The question before a delete shows its buttons alone: no check box without a caption. Yes (the
    // button of the box shown) deletes the folder.
    void theDeleteQuestionHasNoEmptyCheckBox()
    {
        QVERIFY(FBed.StartSystem());
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            Select(f, 5005);
            QString asked;
            bool checkBoxShown = true;
            QTimer poll;
            poll.setInterval(1);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                auto *box = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
                if (!box)
                    return;
                poll.stop();
                asked = box->Message->text();
                checkBoxShown = box->Checked->isVisible();
                for (QPushButton *b : box->Buttons)
                    if (b->objectName() == QLatin1String("Yes"))
                        b->click();
            });
            poll.start();
            Key(f.tvBooks, Qt::Key_Delete);
            poll.stop();
            QCOMPARE(asked, QStringLiteral("Do you want to delete the folder North?"));
            QVERIFY(!checkBoxShown);
            QCOMPARE(Count(QStringLiteral("appsrv_pb_folder WHERE folder_id = 5005")), 0);
            QVERIFY(!NodeById(f, 5005));
        }));
    }

    // A folder copied and pasted with the mouse's menus, onto a folder of another book: the copy has
    // the folder's sub-folders and entries on the server and in the tree.
    void aPastedFolderBringsItsSubtree()
    {
        QVERIFY(FBed.StartSystem());
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            QTest::mouseClick(f.tvBooks->viewport(), Qt::LeftButton, {}, NodeCenter(f, 5004));
            QCOMPARE(f.tvBooks->currentItem(), NodeById(f, 5004));
            MouseMenu(f, 5004, f.actCopy);
            QCOMPARE(f.Marks()->Count(), 1);
            MouseMenu(f, 5012, f.actPaste);
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
            QCOMPARE(FBed.Calls("APhonebookCopyFolder"), 1);
            const QString copy = Value("SELECT folder_id FROM appsrv_pb_folder WHERE parent_id = 5012 AND "
                                       "gui_description = 'Copy of Regions'");
            QVERIFY(!copy.isEmpty());
            QCOMPARE(Value(QStringLiteral("SELECT e.givenName || ' ' || e.sn FROM appsrv_pb_folder f JOIN appsrv_pb_entry e "
                                          "ON e.folder_id = f.folder_id WHERE f.parent_id = %1 AND f.gui_description = "
                                          "'North'")
                               .arg(copy)),
                     QStringLiteral("Nils Nord"));
            QTreeWidgetItem *node = NodeById(f, copy.toInt());
            QVERIFY(node);
            QCOMPARE(node->parent(), NodeById(f, 5012));
            node->setExpanded(true);
            QTRY_COMPARE(node->childCount(), 1);
            QCOMPARE(node->child(0)->text(0), QStringLiteral("North"));
            // The source stays where it was.
            QCOMPARE(NodeById(f, 5004)->parent(), NodeById(f, 5001));
        }));
    }

    // The copy looks: a copied item's and a copied node's colours (and those of the nodes below it).
    void theCopyLooks()
    {
        FBed.Host().Exec("INSERT INTO appsrv_pb_folder (folder_id, phonebook_id, parent_id, gui_description) "
                         "VALUES (5021, 501, 5002, 'Leads')");
        QVERIFY(FBed.StartSystem());
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            Select(f, 5001);
            SelectRow(f, RowOfEntry(f, 7001));
            Key(f.lvItems, Qt::Key_C, Qt::ControlModifier);
            const auto itemColours = f.CopyItemColors();
            const QPalette listPal = f.lvItems->palette();
            QCOMPARE(itemColours.first, Blend(listPal.color(QPalette::WindowText), listPal.color(QPalette::HighlightedText), 128));
            QCOMPARE(itemColours.second, Blend(listPal.color(QPalette::Base), listPal.color(QPalette::Highlight), 128));
            auto *model = static_cast<QStandardItemModel *>(f.lvItems->model());
            QCOMPARE(model->item(RowOfEntry(f, 7001), 1)->foreground().color(), itemColours.first);
            QCOMPARE(model->item(RowOfEntry(f, 7001), 1)->background().color(), itemColours.second);

            Select(f, 5002);
            Key(f.tvBooks, Qt::Key_C, Qt::ControlModifier);
            const auto nodeColours = f.CopyNodeColors();
            const QPalette treePal = f.tvBooks->palette();
            QCOMPARE(nodeColours.first, Blend(treePal.color(QPalette::Text), treePal.color(QPalette::HighlightedText), 200));
            QCOMPARE(nodeColours.second, Blend(treePal.color(QPalette::Base), treePal.color(QPalette::Highlight), 200));
            QCOMPARE(NodeById(f, 5002)->foreground(0).color(), nodeColours.first);
            QCOMPARE(NodeById(f, 5021)->background(0).color(), nodeColours.second); // below it too
        }));
    }

    // A refused paste, the marks made with the window's keys: while marks remain the message asks
    // "Continue?" and No leaves them unpasted; a refused last mark shows the message alone. (The tree
    // selects one node, so one folder is marked at a time.)
    void aRefusedPasteAsksToContinue()
    {
        QVERIFY(FBed.StartSystem());
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            // Three copied entries, the first pasted refused: "Continue?", No copies none of the others.
            Select(f, 5002);
            Key(f.lvItems, Qt::Key_A, Qt::ControlModifier);
            Key(f.lvItems, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(f.Marks()->Count(), 3);
            Select(f, 5012);
            TSpFault fault;
            fault.ResultCode = 5;
            fault.Times = 1;
            FBed.Host().InjectFault(QStringLiteral("APhonebookCopyEntry"), fault);
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            Key(f.tvBooks, Qt::Key_V, Qt::ControlModifier);
            const QStringList asked = MessageBoxHook::ShownTexts();
            QCOMPARE(asked.size(), 1);
            QVERIFY2(asked.first().startsWith(QStringLiteral("An attempt to copy ")) &&
                         asked.first().contains(QStringLiteral(" to Agencies failed because: \n")) &&
                         asked.first().endsWith(QStringLiteral("\nContinue?")),
                     qPrintable(asked.first()));
            Shown(asked);
            QCOMPARE(FBed.Calls("APhonebookCopyEntry"), 1);
            QCOMPARE(Count(QStringLiteral("appsrv_pb_entry WHERE folder_id = 5012")), 0);
            QCOMPARE(f.Marks()->Count(), 3);

            // One copied folder refused with 2: the message without the question.
            FBed.Host().Exec("INSERT INTO appsrv_pb_folder (folder_id, phonebook_id, parent_id, "
                             "gui_description) VALUES (5098, 502, 5012, 'Copy of Regions')");
            Select(f, 5004);
            Key(f.tvBooks, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(f.Marks()->Count(), 1);
            Select(f, 5012);
            const int copies = FBed.Calls("APhonebookCopyFolder");
            QVERIFY(TreeMenu(f, 5012).contains(f.actPaste->text()));
            TreeMenu(f, 5012, f.actPaste);
            Shown({QStringLiteral("A copy of folder Regions already exists in Agencies.")});
            QCOMPARE(FBed.Calls("APhonebookCopyFolder"), copies + 1);
            QCOMPARE(Count(QStringLiteral("appsrv_pb_folder WHERE parent_id = 5012")), 1);
        }));
    }

    // No mark or dialog outlives the objects a reload frees; a cut folder moves with its node.
    void marksOutliveNoObject()
    {
        QVERIFY(FBed.StartSystem());
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            // A copied entry whose folder is read again: no mark, no paste, nothing sent.
            Select(f, 5002);
            SelectRow(f, 0);
            Key(f.lvItems, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(f.Marks()->Count(), 1);
            Key(f.tvBooks, Qt::Key_F5);
            QCOMPARE(f.Marks()->Count(), 0);
            Select(f, 5012);
            QVERIFY(!f.actPaste->isEnabled());
            Key(f.tvBooks, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(FBed.Calls("APhonebookCopyEntry"), 0);

            // A cut folder pasted with Ctrl+V is under the target and nowhere else.
            Select(f, 5002);
            Key(f.tvBooks, Qt::Key_X, Qt::ControlModifier);
            Select(f, 5004);
            Key(f.tvBooks, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(Value("SELECT parent_id FROM appsrv_pb_folder WHERE folder_id = 5002"), QStringLiteral("5004"));
            QTreeWidgetItem *sales = NodeById(f, 5002);
            QVERIFY(sales);
            QCOMPARE(sales->parent(), NodeById(f, 5004));
            int salesNodes = 0;
            QList<QTreeWidgetItem *> nodes;
            for (int i = 0; i < f.tvBooks->topLevelItemCount(); ++i)
                nodes << f.tvBooks->topLevelItem(i);
            for (int i = 0; i < nodes.size(); ++i) {
                for (int c = 0; c < nodes[i]->childCount(); ++c)
                    nodes << nodes[i]->child(c);
                salesNodes += nodes[i]->text(0) == QStringLiteral("Sales") ? 1 : 0;
            }
            QCOMPARE(salesNodes, 1);
            // Every node selected shows what the server has.
            for (int i = 0; i < nodes.size(); ++i) {
                const int id = TFrm::NodeFolder(nodes[i])->FolderId();
                f.tvBooks->setCurrentItem(nodes[i]);
                if (id == 5003) {
                    Shown({QStringLiteral("It is not possible to view all the entries in the folder.")});
                    continue;
                }
                QCOMPARE(f.ItemCount(), Count(QStringLiteral("appsrv_pb_entry WHERE folder_id = %1").arg(id)));
                QCOMPARE(nodes[i]->childCount(), Count(QStringLiteral("appsrv_pb_folder WHERE parent_id = %1").arg(id)));
            }

            // The new-folder dialog for a folder whose parent is read again closes; nothing is made.
            Select(f, 5005);
            f.actNewFolder->trigger();
            QVERIFY(f.NewFolderDialog()->isVisible());
            Select(f, 5004);
            Key(f.tvBooks, Qt::Key_F5);
            QVERIFY(!f.NewFolderDialog()->isVisible());
            f.NewFolderDialog()->edtName->setText(QStringLiteral("Ghost"));
            f.NewFolderDialog()->btnOK->click();
            QCOMPARE(FBed.Calls("APhonebookAddFolder"), 0);
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        }));
    }

    void dragging()
    {
        QVERIFY(FBed.StartSystem());
        QVERIFY(FBed.Open([&](TFrm &f) {
            f.rbSystem->click();
            Select(f, 5004);
            NodeById(f, 5004)->setExpanded(true);
            QWidget *tree = f.tvBooks->viewport();
            // A press moved 4 pixels starts no drag.
            const QPoint north = NodeCenter(f, 5005);
            QTest::mousePress(tree, Qt::LeftButton, {}, north);
            QTest::mouseMove(tree, north + QPoint(4, 0));
            QVERIFY(!f.Dragging());
            QTest::mouseRelease(tree, Qt::LeftButton, {}, north + QPoint(4, 0));
            // A folder dragged onto its own parent is refused while dragging; nothing is sent.
            QTest::mousePress(tree, Qt::LeftButton, {}, north);
            QTest::mouseMove(tree, north + QPoint(0, 5));
            QVERIFY(f.Dragging());
            QTest::mouseMove(tree, NodeCenter(f, 5004));
            QVERIFY(!f.DropAccepted(NodeById(f, 5004)));
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::ForbiddenCursor);
            QVERIFY(f.DropAccepted(NodeById(f, 5002)));
            QTest::mouseRelease(tree, Qt::LeftButton, {}, NodeCenter(f, 5004));
            QVERIFY(!f.Dragging());
            QCOMPARE(FBed.Calls("APhonebookMoveFolder"), 0);

            // A right drag onto a folder of the same book: "Move here" and "Cancel" only.
            auto rightDrag = [&](int From, int To, QAction *Choose) {
                const QPoint from = NodeCenter(f, From);
                QTest::mousePress(tree, Qt::RightButton, {}, from);
                QTest::mouseMove(tree, from + QPoint(6, 6));
                const QPoint to = NodeCenter(f, To);
                return RunWithPopup([&] { QTest::mouseRelease(tree, Qt::RightButton, {}, to); }, Choose);
            };
            QCOMPARE(rightDrag(5005, 5002, nullptr), (QStringList{QStringLiteral("Move here"), QStringLiteral("Cancel")}));
            QCOMPARE(Value("SELECT parent_id FROM appsrv_pb_folder WHERE folder_id = 5005"), QStringLiteral("5004"));
            // Onto a folder of another book: "Copy here" as well, which copies.
            QCOMPARE(rightDrag(5005, 5012, f.actDropCopy),
                     (QStringList{QStringLiteral("Copy here"), QStringLiteral("Move here"), QStringLiteral("Cancel")}));
            QCOMPARE(Count(QStringLiteral("appsrv_pb_folder WHERE parent_id = 5012 AND gui_description = 'Copy of North'")), 1);
            QVERIFY(NodeById(f, 5012)->childCount() == 1);
            QCOMPARE(Value("SELECT parent_id FROM appsrv_pb_folder WHERE folder_id = 5005"), QStringLiteral("5004"));

            // Selected entries dragged from the list onto a folder move.
            Select(f, 5002);
            QWidget *list = f.lvItems->viewport();
            f.lvItems->setFocus();
            f.lvItems->selectionModel()->select(QItemSelection(f.lvItems->model()->index(0, 0), f.lvItems->model()->index(1, 3)),
                                                QItemSelectionModel::ClearAndSelect);
            const QPoint row = f.lvItems->visualRect(f.lvItems->model()->index(0, 1)).center();
            QTest::mousePress(list, Qt::LeftButton, Qt::ControlModifier, row);
            f.lvItems->selectionModel()->select(QItemSelection(f.lvItems->model()->index(0, 0), f.lvItems->model()->index(1, 3)),
                                                QItemSelectionModel::ClearAndSelect);
            QTest::mouseMove(list, row + QPoint(0, 8));
            QVERIFY(f.Dragging());
            const QPoint onAgencies = list->mapFromGlobal(tree->mapToGlobal(NodeCenter(f, 5012)));
            QTest::mouseMove(list, onAgencies);
            QTest::mouseRelease(list, Qt::LeftButton, {}, onAgencies);
            QCOMPARE(Count(QStringLiteral("appsrv_pb_entry WHERE folder_id = 5012")), 2);
            QCOMPARE(Count(QStringLiteral("appsrv_pb_entry WHERE folder_id = 5002")), 1);
            QCOMPARE(f.ItemCount(), 1);
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        }));
    }
};

QTEST_MAIN(TPhonebookCommandsTest)
#include "phonebookcommands_qtest.moc"
