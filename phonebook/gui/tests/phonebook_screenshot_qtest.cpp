// Pictures of the entry dialog and the search frame with the demo's address books, in Admin logged in
// against the test servers. Without QUOR_SCREENSHOT_DIR only the demo rows are read through the model.
#include "phonebook/gui/phonebookadminfrm.h"
#include "phonebook/gui/phonebookentryfrm.h"
#include "phonebook/gui/phonebooknamefrm.h"
#include "phonebook/gui/phonebooksearchfrm.h"

#include "phonebook/gui/tests/phonebookadmin_helper.h"
#include "shell/admin/tests/windowtestbed.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QMenu>
#include <QTreeWidget>

// Each test gets its own bed from init and cleanup, drives the real widgets and checks their state
// before a picture is taken. The checks run without a picture folder too. Folder ids such as 9002
// and names such as Stockholm have to match the demo data that init loads.
class TPhonebookScreenshotTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TPhonebookAdminFrm> FBed{QStringLiteral("actPhonebookAdmin")};

    // What the screen shows over the window's place, its tool tip included (an X display only).
    static bool SaveScreen(QWidget &W, const QString &Name, int ExtraWidth, int ExtraHeight)
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // No folder set counts as success, so that the tests go on without pictures.
        if (dir.isEmpty())
            return true;
        const QRect r = W.frameGeometry();
        // Window id 0 means the screen itself, so whatever lies over the rectangle is in the
        // picture, such as a tip or a dialog that is a window of its own.
        const QPixmap shot = W.screen()->grabWindow(0, r.x(), r.y(), r.width() + ExtraWidth, r.height() + ExtraHeight);
        return !shot.isNull() && shot.save(QDir(dir).filePath(Name), "PNG");
    }
    // A window mapped, its layout settled and its picture handed to the display before the screen is read.
    static void ShownAndPainted(QWidget *W)
    {
        // A failed QVERIFY leaves only this helper: the test is marked as failed, but the caller
        // runs on.
        QVERIFY(QTest::qWaitForWindowExposed(W));
        SettleEvents();
        W->repaint();
        QGuiApplication::sync();
    }
    static QTreeWidgetItem *NodeOfFolder(TPhonebookAdminFrm &F, int FolderId)
    {
        return pbtest::NodeById(F, FolderId);
    }
    // Gives the first match or null. The callers put the result through dynamic_cast, which passes
    // null on, so one check there covers both a missing folder and an object of another type.
    static TRQObject *ByDBName(TRQObjectList &List, const QString &Name)
    {
        for (TRQObject *o : List)
            if (o->DBName() == Name)
                return o;
        return nullptr;
    }

private slots:
    // Qt Test calls this once, ahead of the first init, so the temporary hives are in place before
    // any bed begins.
    void initTestCase() { FBed.UseTemporaryHives(); }
    // The order matters: Begin comes before Servers is used, and the demo rows are loaded before
    // Start. A failed step returns, so the later ones do not run on a half-made bed.
    void init()
    {
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
    }
    void cleanup() { FBed.EndChecked(); }

    // Works on the model and on the two forms alone, without opening the address-book window.
    void entryAndSearch()
    {
        TRQPhonebookList books(QString(), pbSystem);
        QCOMPARE(books.Count(), 1);
        auto *book = static_cast<TRQPhonebookRootFolder *>(books[0]);
        QVERIFY(book->LoadContents());
        auto *stockholm = dynamic_cast<TRQPhonebookFolder *>(ByDBName(book->Items(), QStringLiteral("Stockholm")));
        auto *archive = dynamic_cast<TRQPhonebookFolder *>(ByDBName(book->Items(), QStringLiteral("Archive")));
        QVERIFY(stockholm && archive);
        // False is the wanted answer here: the archive has too many entries to be shown as a
        // folder.
        QVERIFY2(!archive->LoadContents(), "the archive holds more than a folder shows");
        QVERIFY(stockholm->LoadContents());
        TRQPhonebookEntry *anna = nullptr;
        // The folder's items need not all be entries, so the cast sorts out the others before the
        // name is compared.
        for (TRQObject *o : stockholm->Items())
            if (auto *e = dynamic_cast<TRQPhonebookEntry *>(o); e && e->DisplayText() == QStringLiteral("Anna Berg"))
                anna = e;
        QVERIFY(anna);
        // The details are loaded before the photo is looked at, and the entry dialog below is then
        // expected to show that picture.
        anna->LoadDetails();
        QVERIFY(!anna->jpegPhoto()->isEmpty());

        TPhonebookEntryFrm form;
        form.ShowEdit(anna);
        QVERIFY(form.frmAttributes->HasPicture());
        QCOMPARE(form.frmAttributes->pgcAttributes->currentWidget(), form.frmAttributes->tbsPhoneNo);
        form.frmAttributes->rbMobile->setChecked(true);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(SaveScreenshot(form, QStringLiteral("pb-entry.png")));
        form.hide();

        TPhonebookSearchFrm search;
        search.resize(360, 520);
        // Also chooses the first book, so the search below needs no choice in the combo box.
        search.FillBooks(books);
        // With the values below, the condition becomes sn LIKE 'Ber%' AND (telephoneNumber LIKE
        // '%555%' OR mobile LIKE '%555%' and so on for the six numbers). One demo entry is
        // expected to meet both halves.
        search.SearchCriteriaSurName->chCriteria->setChecked(true);
        search.SearchCriteriaSurName->edtValue->setText(QStringLiteral("Ber"));
        search.SearchCriteriaPhoneNumber->chCriteria->setChecked(true);
        search.SearchCriteriaPhoneNumber->rbContains->setChecked(true);
        search.SearchCriteriaPhoneNumber->edtValue->setText(QStringLiteral("555"));
        search.show();
        QVERIFY(QTest::qWaitForWindowExposed(&search));
        // Called directly instead of through the button; the search has ended when it returns, so
        // the results can be read at once.
        search.btnSearchClick();
        QVERIFY(search.HasResults());
        QCOMPARE(search.Results()->Count(), 1);
        QVERIFY(SaveScreenshot(search, QStringLiteral("pb-search.png")));
        books.FreeObjects();
    }

    // The address-book window on the system scope with Stockholm open and an entry's tool tip, then its
    // search page with results in the list.
    void adminWindow()
    {
        // A QVERIFY inside the lambda returns from the lambda only. The value of InWindow is
        // therefore checked on its own at the end.
        const bool opened =
            FBed.InWindow([&](TPhonebookAdminFrm &f) {
                f.resize(900, 560);
                // The scope comes first, as the node is then looked up among the books the tree
                // shows for it.
                f.rbSystem->click();
                QTreeWidgetItem *stockholm = NodeOfFolder(f, 9002);
                QVERIFY(stockholm);
                f.tvBooks->setCurrentItem(stockholm);
                stockholm->setExpanded(true);
                QCOMPARE(f.ItemCount(), 5);
                QVERIFY(QTest::qWaitForWindowExposed(&f));
                int anna = -1;
                // The row is found by uid and not fixed, so the test does not depend on how the
                // list is sorted.
                for (int r = 0; r < f.ItemCount(); ++r)
                    if (f.ItemEntry(r)->Texts().uid == QStringLiteral("aberg"))
                        anna = r;
                QVERIFY(anna >= 0);
                const QModelIndex index = f.lvItems->model()->index(anna, 1);
                f.lvItems->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                        QItemSelectionModel::Rows);
                const QRect cell = f.lvItems->visualRect(index);
                const QString tip = f.EntryTip(f.ItemEntry(anna));
                QVERIFY(tip.startsWith(QStringLiteral("First name: Anna\nSurname: Berg")));
                // The tip is put up by hand, without a hovering mouse. The 60000 ms keep it from
                // running out while the windows are painted and the screen is read.
                QToolTip::showText(f.lvItems->viewport()->mapToGlobal(cell.center()), tip, f.lvItems->viewport(), cell,
                                   60000);
                QVERIFY(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
                QWidget *tipWindow = nullptr;
                // Qt's tip label is a private class that can't be named in a cast, so it is found
                // by its class name among the visible top-level widgets.
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->inherits("QTipLabel") && w->isVisible())
                        tipWindow = w;
                QVERIFY(tipWindow);
                ShownAndPainted(tipWindow);
                // Asked again because events were handled in between, and the tip could have
                // closed during them.
                QVERIFY(QToolTip::isVisible());
                QVERIFY(SaveScreen(f, QStringLiteral("pb-admin.png"), 0, 0));
                QToolTip::hideText();

                f.pgcTreeSearch->setCurrentWidget(f.tbsSearch);
                f.PhonebookSearch->SearchCriteriaOrg->chCriteria->setChecked(true);
                f.PhonebookSearch->SearchCriteriaOrg->edtValue->setText(QStringLiteral("Quor"));
                // Sends o LIKE 'Quor%', as "Begins with" is the starting choice.
                f.PhonebookSearch->btnSearch->click();
                // The expected number comes from the database with the same condition, so more
                // demo rows do not break the test. It holds while the chosen book is 901 and at
                // most 200 entries match, since the search page keeps no more.
                QCOMPARE(QString::number(f.ItemCount()),
                         FBed.Value("SELECT COUNT(*) FROM appsrv_pb_entry e JOIN appsrv_pb_folder f ON f.folder_id = "
                                    "e.folder_id WHERE f.phonebook_id = 901 AND e.o LIKE 'Quor%'"));
                f.lvItems->selectionModel()->setCurrentIndex(f.lvItems->model()->index(0, 1),
                                                             QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
                SettleEvents();
                QVERIFY(SaveScreenshot(f, QStringLiteral("pb-admin-search.png")));
            });
        QVERIFY(opened);
    }

    // The new-folder dialog over the window, and the drop menu after a right drag of a copied folder onto
    // another book of East.
    void commandPictures()
    {
        const bool opened =
            FBed.InWindow([&](TPhonebookAdminFrm &f) {
                f.resize(900, 560);
                f.activateWindow();
                QApplication::setActiveWindow(&f);
                f.rbSystem->click();
                QTreeWidgetItem *stockholm = NodeOfFolder(f, 9002);
                QVERIFY(stockholm);
                f.tvBooks->setCurrentItem(stockholm);
                QVERIFY(QTest::qWaitForWindowExposed(&f));
                // The dialog does not block, so trigger() returns with it open and the test can
                // type into it. The folder selected above gives the title its "Stockholm".
                f.actNewFolder->trigger();
                TPhonebookNewFolderFrm *dialog = f.NewFolderDialog();
                QVERIFY(dialog && dialog->isVisible());
                QCOMPARE(dialog->windowTitle(), QStringLiteral("New folder in Stockholm"));
                // keyClicks sends a press and a release for each character; the default button is
                // worked out anew after a release, which makes OK the default.
                QTest::keyClicks(dialog->edtName, QStringLiteral("Night desk"));
                QVERIFY(dialog->btnOK->isDefault());
                QVERIFY(QTest::qWaitForWindowExposed(dialog));
                // Centred on the window, so that the dialog falls within the rectangle SaveScreen
                // reads.
                dialog->move(f.frameGeometry().center() - dialog->rect().center());
                ShownAndPainted(dialog);
                ShownAndPainted(&f);
                QVERIFY(SaveScreen(f, QStringLiteral("pb-newfolder.png"), 0, 0));
                // Leaves without creating the folder.
                dialog->btnCancel->click();

                f.cbOrgAreas->setCurrentIndex(f.cbOrgAreas->findText(QStringLiteral("East")));
                f.rbOrgArea->click();
                // Looked up only after the change of scope, since the tree now holds the books of
                // East.
                QTreeWidgetItem *keyAccounts = NodeOfFolder(f, 9012);
                QTreeWidgetItem *resellers = NodeOfFolder(f, 9013);
                QTreeWidgetItem *suppliers = NodeOfFolder(f, 9031);
                QVERIFY(keyAccounts && resellers && suppliers);
                f.tvBooks->setCurrentItem(resellers);
                f.tvBooks->setFocus();
                QTest::keyClick(f.tvBooks, Qt::Key_C, Qt::ControlModifier);
                QCOMPARE(resellers->foreground(0).color(), f.CopyNodeColors().first);
                QWidget *tree = f.tvBooks->viewport();
                // The folder dragged is keyAccounts, not the one just copied. Both points are in
                // viewport coordinates, as the mouse events go to the viewport.
                const QPoint from = f.tvBooks->visualItemRect(keyAccounts).center();
                const QPoint to = f.tvBooks->visualItemRect(suppliers).center();
                QTest::mousePress(tree, Qt::RightButton, {}, from);
                // A small move with the button held has to be enough to begin the drag, which the
                // next line checks.
                QTest::mouseMove(tree, from + QPoint(0, 8));
                QVERIFY(f.Dragging());
                QStringList offered;
                // Queued before the button is released, because the drop menu holds up
                // mouseRelease until it closes; the timer fires while the menu is open. The
                // captured locals are still alive then.
                QTimer::singleShot(0, [&] {
                    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                    // Without a menu, offered stays empty and the comparison after the release
                    // fails.
                    if (!menu)
                        return;
                    for (QAction *a : menu->actions())
                        if (!a->isSeparator() && a->isVisible())
                            offered << a->text();
                    ShownAndPainted(menu);
                    ShownAndPainted(&f);
                    // The menu may reach beyond the window, so the picture covers both rectangles.
                    const QRect r = f.frameGeometry().united(menu->frameGeometry());
                    const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
                    if (!dir.isEmpty())
                        f.screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height())
                            .save(QDir(dir).filePath(QStringLiteral("pb-dropmenu.png")), "PNG");
                    // Closes the menu without choosing a command, and so lets mouseRelease return.
                    QTest::keyClick(menu, Qt::Key_Escape);
                });
                QTest::mouseRelease(tree, Qt::RightButton, {}, to);
                QCOMPARE(offered, (QStringList{QStringLiteral("Copy here"), QStringLiteral("Move here"),
                                               QStringLiteral("Cancel")}));
            });
        QVERIFY(opened);
    }
};

QTEST_MAIN(TPhonebookScreenshotTest)
#include "phonebook_screenshot_qtest.moc"
