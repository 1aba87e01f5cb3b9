// The window "Subareas" inside Admin against the three test servers: opened by its action, it lists
// the sub areas of the administrator's areas, checks new keys and names, moves a new sub area to
// another area, saves in one bundle, asks the second database before deleting, and shows a sub
// area's contents.
#include "users/gui/subareafrm.h"

#include "base/gui/messagedialogs.h"
#include "connection/session/rquser.h"
#include "model/orgarea.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/prefixedit.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <functional>

// Works in the "Subareas" window of a started Admin and checks its grid, its validation and its
// saving against the test servers. init() loads the demo data, a test calls Bed.Start(), and
// InWindow() opens the window and hands it to a lambda. Most steps go through the grid, its
// binding and the buttons, then the host's call counts and the subarea table show what was really
// sent. A failing check inside a lambda leaves only that lambda, so results go to locals that are
// checked afterwards.
class TSubAreaFrmAdminTest : public QObject
{
    Q_OBJECT

    TWindowTestBed<TSubAreaFrm> Bed{QStringLiteral("actSubAreas")};

    bool InWindow(const std::function<void(TSubAreaFrm &)> &Inside) { return Bed.InWindow(Inside); }
    // Row 0 is the heading, so the search starts at 1. A row can be without an object, as the
    // blank row is, and is passed over. The result is -1 when no row has the key.
    static int RowOfKey(TSubAreaFrm &Form, const QString &Key)
    {
        for (int r = 1; r < Form.rqgSub->RowCount(); ++r)
            if (TRQObject *o = Form.rqgSub->RQObjects(r); o && o->DBName() == Key)
                return r;
        return -1;
    }
    // A new sub area of Area with Key and Name, as the blank row makes it.
    static TSubArea *AddSubArea(TSubAreaFrm &Form, const QString &AreaName, const QString &Key,
                                const QString &Name)
    {
        auto *sub = static_cast<TSubArea *>(Form.Binding->CreateObject());
        Form.SubAreas()->Add(sub);
        Form.Binding->AddObject(sub);
        // The area is written before the key, because writing the area replaces the prefix of the
        // key. In the other order a key given on purpose with a foreign prefix, such as South_Team
        // under North, would be altered.
        Form.Binding->Column(sacOrgArea).Write(*sub, AreaName);
        sub->SetDBName(Key);
        Form.Binding->Column(sacName).Write(*sub, Name);
        // The values were written past the cell editors, so the grid row and the buttons are
        // brought up to date by hand.
        Form.Binding->RefreshObject(sub);
        Form.UpdateButtons();
        return sub;
    }
    // Gives entries such as "south_team=South team", so one contains() checks key and name
    // together.
    QStringList ServerSubAreas(const QString &Area)
    {
        return Bed.Column(QStringLiteral("SELECT subarea_name || '=' || gui_description FROM subarea WHERE "
                                         "orgarea_name = '%1' ORDER BY 1")
                              .arg(Area));
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    // The demo data is loaded before a test starts Admin, so the session finds areas and sub areas
    // when it reads them.
    void init()
    {
        QVERIFY(Bed.Begin());
        QString error;
        QVERIFY2(Bed.Servers->LoadDemoData(&error), qPrintable(error));
    }
    void cleanup() { Bed.End(); }

    void listsTheSubAreasOfEveryArea()
    {
        QVERIFY(Bed.Start());
        QStringList keys;
        QString title;
        QVERIFY(InWindow([&](TSubAreaFrm &form) {
            title = form.windowTitle();
            for (int r = 1; r < form.rqgSub->RowCount(); ++r)
                if (TRQObject *o = form.rqgSub->RQObjects(r))
                    keys << o->DBName();
        }));
        QCOMPARE(title, QStringLiteral("Subareas"));
        // Checks one sub area from each of four areas and allows for more in the demo data.
        for (const char *key : {"north_team1", "south_team", "east_sales", "west_hotline"})
            QVERIFY2(keys.contains(QString::fromLatin1(key)), key);
    }

    // A key is the area's three letters and 1 to 13 characters more.
    void keyRule_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("state");
        // The states expected in these rows are 0 for a valid key, 1 for a wrong length and 3 for
        // a key already in use.
        QTest::newRow("one character more") << QStringLiteral("nor1") << 0;
        QTest::newRow("nothing after the prefix") << QStringLiteral("nor") << 1;
        // Three letters of prefix and 13 characters make 16, the longest key allowed. The next row
        // has one more and fails.
        QTest::newRow("sixteen in all") << QStringLiteral("nor0123456789abc") << 0;
        QTest::newRow("seventeen") << QStringLiteral("nor0123456789abcd") << 1;
        // Collides with the demo data's south_team, so keys are compared without regard to case
        // and across areas. The new row belongs to North, but the duplicate is what gets reported.
        QTest::newRow("another area's key, other case") << QStringLiteral("South_Team") << 3;
    }
    void keyRule()
    {
        QFETCH(QString, key);
        QFETCH(int, state);
        QVERIFY(Bed.Start());
        // None of the expected states is -1, so a lambda that stops early cannot pass.
        int result = -1;
        QVERIFY(InWindow([&](TSubAreaFrm &form) {
            // The key was set on the object directly, so a key that is too long reaches the
            // validation at full length.
            TSubArea *sub = AddSubArea(form, QStringLiteral("North"), key, QStringLiteral("A new team"));
            result = form.ValidateCell(sacShortName, form.rqgSub->RowOf(sub));
        }));
        QCOMPARE(result, state);
    }

    // Display names are unique per area only; moving a new sub area replaces its prefix.
    void namesPerAreaAndMovingANewSubArea()
    {
        QVERIFY(Bed.Start());
        int sameAreaName = -1, otherAreaName = -1;
        QString moved, prefix;
        QVERIFY(InWindow([&](TSubAreaFrm &form) {
            // The demo data has a "South team" in South. The same name is therefore free in North,
            // state 0, and taken for the second new row in South, state 3.
            TSubArea *a = AddSubArea(form, QStringLiteral("North"), QStringLiteral("nor_x"), QStringLiteral("South team"));
            otherAreaName = form.ValidateCell(sacName, form.rqgSub->RowOf(a));
            TSubArea *b = AddSubArea(form, QStringLiteral("South"), QStringLiteral("sou_y"), QStringLiteral("South team"));
            sameAreaName = form.ValidateCell(sacName, form.rqgSub->RowOf(b));
            // Only the prefix is exchanged and the rest is kept: nor_x becomes sou_x.
            form.Binding->Column(sacOrgArea).Write(*a, QStringLiteral("South"));
            moved = a->DBName();
            const int row = form.rqgSub->RowOf(a);
            bool editable = true;
            // Called as the grid calls it before a cell is edited. This is where the key editor
            // gets its prefix, which has to follow the move to South.
            form.rqgSub->OnEditQuery()(form.rqgSub, sacShortName, row, editable);
            prefix = form.FShortNameEdit->Prefix();
        }));
        QCOMPARE(otherAreaName, 0);
        QCOMPARE(sameAreaName, 3);
        QCOMPARE(moved, QStringLiteral("sou_x"));
        QCOMPARE(prefix, QStringLiteral("sou"));
    }

    // OK saves new and renamed sub areas in one bundle; No to the delete question keeps the mark.
    void savesNewAndRenamedAndNoKeepsTheDeletion()
    {
        QVERIFY(Bed.Start());
        // The calls are compared as a difference, so earlier ones do not count. Two are expected:
        // one for the new sub area and one for the renamed one.
        const int bundlesBefore = Bed.Servers->Host().CallCount(QStringLiteral("SubareaSet"));
        bool stillMarked = false, joinedItsArea = false;
        QVERIFY(InWindow([&](TSubAreaFrm &form) {
            AddSubArea(form, QStringLiteral("North"), QStringLiteral("nor_new"), QStringLiteral("North new"));
            TRQObject *team2 = form.rqgSub->RQObjects(RowOfKey(form, QStringLiteral("north_team2")));
            form.Binding->Column(sacName).Write(*team2, QStringLiteral("North team two"));
            // StdDel() works on the selected row, so the row is selected first. It only marks the
            // sub area; the server hears of it when the changes are applied.
            form.rqgSub->SelectRow(RowOfKey(form, QStringLiteral("south_team")));
            form.rqgSub->StdDel();
            // The answer has to be set before the click, because the question comes up while the
            // click is still being handled.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            form.btnApply->click();
            TRQObject *south = form.rqgSub->RQObjects(RowOfKey(form, QStringLiteral("south_team")));
            // The row is looked up again after saving, and a row that has gone counts as not
            // marked.
            stillMarked = south && south->IsDeleted();
            // A saved new sub area joins its area's list.
            joinedItsArea = CurrentUser()->FindArea(QStringLiteral("nor"))->FindSubArea(QStringLiteral("nor_new"));
        }));
        QVERIFY(stillMarked);
        QCOMPARE(Bed.Servers->Host().CallCount(QStringLiteral("SubareaSet")) - bundlesBefore, 2);
        QCOMPARE(Bed.Servers->Host().CallCount(QStringLiteral("SubareaDel")), 0);
        const QStringList nor = ServerSubAreas(QStringLiteral("nor"));
        QVERIFY2(nor.contains(QStringLiteral("nor_new=North new")), qPrintable(nor.join(',')));
        QVERIFY(nor.contains(QStringLiteral("north_team2=North team two")));
        QVERIFY(ServerSubAreas(QStringLiteral("sou")).contains(QStringLiteral("south_team=South team")));
        QVERIFY(joinedItsArea);
        // The whole list is compared, so the question about deleting must be the only box in this
        // test.
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 QStringList{QStringLiteral("Deleting subareas may affect e.g. user's team membership.\nReally "
                                            "delete South team?")});
    }

    // An area chosen after Insert makes the new row at once: Apply, enabled by a rename, turns
    // disabled while the row lacks its name, before the administrator can click it.
    void anAreaChosenAfterInsertMakesTheRowAtOnce()
    {
        QVERIFY(Bed.Start());
        // The starting values are the opposite of what is expected, so a lambda that ends early
        // makes the checks fail.
        bool applyBefore = false, applyAfter = true, madeRow = false;
        QString newKey;
        QVERIFY(InWindow([&](TSubAreaFrm &form) {
            TRQObject *hotline = form.rqgSub->RQObjects(RowOfKey(form, QStringLiteral("west_hotline")));
            // The rename gives Apply a reason to be enabled. Without it a disabled button at the
            // end would prove nothing.
            form.Binding->Column(sacName).Write(*hotline, QStringLiteral("West hotline two"));
            form.Binding->RefreshObject(hotline);
            form.UpdateButtons();
            applyBefore = form.btnApply->isEnabled();
            form.rqgSub->SelectRow(RowOfKey(form, QStringLiteral("west_hotline")));
            const int rowsBefore = form.rqgSub->RowCount();
            QPushButton *insert = form.rqgSub->Button(gbAdd);
            QVERIFY(insert);
            QTest::mouseClick(insert, Qt::LeftButton);
            // Waits with the event loop running, since the box for the area need not be visible as
            // soon as the click returns.
            QTRY_VERIFY(form.cbOrgArea->isVisible());
            const int east = form.cbOrgArea->findText(QStringLiteral("East"));
            QVERIFY(east >= 0);
            form.cbOrgArea->setCurrentIndex(east);
            // Choosing an index from code does not emit activated, so the signal a user's choice
            // would send is emitted by hand.
            Q_EMIT form.cbOrgArea->activated(east);
            QTRY_VERIFY(form.FShortNameEdit->isVisible());
            madeRow = form.rqgSub->RowCount() == rowsBefore + 1;
            if (TSubArea *sub = form.SubAreaOfRow(form.rqgSub->Row()))
                newKey = sub->DBName();
            applyAfter = form.btnApply->isEnabled();
        }));
        QVERIFY(applyBefore);
        QVERIFY(madeRow);
        // The new row holds just the prefix of East. With nothing after it and no name, the row is
        // incomplete, which is why Apply is disabled.
        QCOMPARE(newKey, QStringLiteral("est"));
        QVERIFY(!applyAfter);
    }

    // Yes deletes; a second database that refuses sends no SubareaDel and names the sub area.
    void theSecondDatabaseDecidesDeletions_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("allowed") << false;
        QTest::newRow("refused") << true;
    }
    void theSecondDatabaseDecidesDeletions()
    {
        QFETCH(bool, refused);
        // This row makes south_team count as used. It is written before Admin starts and before
        // the deletion asks about it.
        if (refused)
            Bed.Servers->Host().Exec(
                "INSERT INTO xkq_area_use (orgarea_name, subarea_name, what) VALUES ('sou', 'south_team', 'schedule')");
        QVERIFY(Bed.Start());
        bool open = false;
        QVERIFY(InWindow([&](TSubAreaFrm &form) {
            form.rqgSub->SelectRow(RowOfKey(form, QStringLiteral("south_team")));
            form.rqgSub->StdDel();
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.btnOK->click();
            open = form.isVisible();
        }));
        // The window closes after a successful deletion and stays open after a refusal, so its
        // visibility equals "refused". The same holds for the sub area still being in the table.
        QCOMPARE(open, refused);
        QCOMPARE(Bed.Servers->Host().CallCount(QStringLiteral("SubareaDel")), refused ? 0 : 1);
        QCOMPARE(ServerSubAreas(QStringLiteral("sou")).contains(QStringLiteral("south_team=South team")), refused);
        const QStringList shown = MessageBoxHook::ShownTexts();
        if (refused) {
            // The first box is the question answered with Yes, the second is the refusal.
            QCOMPARE(shown.size(), 2);
            QCOMPARE(shown.at(1), QStringLiteral("The sub area South team cannot be deleted, since that would "
                                                 "violate schedule / template day access rules."));
        } else {
            QCOMPARE(shown.size(), 1);
            // The sub area must also be gone from the session's own area, not just from the table.
            QVERIFY(!CurrentUser()->FindArea(QStringLiteral("sou"))->FindSubArea(QStringLiteral("south_team")));
        }
    }

    // The "Queue" tab lists only queues; "[All]" queues, users, skills and task types.
    void contentsByTab()
    {
        QVERIFY(Bed.Start());
        QStringList queueTab, allTab;
        QString label;
        // Turns each filled row into "type:name" from the first two columns, for example
        // "Queue:eastorders".
        auto rows = [](TSubAreaFrm &form) {
            QStringList list;
            for (int r = 1; r < form.rqgItems->RowCount(); ++r)
                if (form.rqgItems->RQObjects(r))
                    list << form.rqgItems->Cells(0, r) + QLatin1Char(':') + form.rqgItems->Cells(1, r);
            return list;
        };
        QVERIFY(InWindow([&](TSubAreaFrm &form) {
            form.rqgSub->SelectRow(RowOfKey(form, QStringLiteral("east_sales")));
            form.btnItems->click();
            form.tcTabs->setCurrentIndex(0);
            // Setting the tab to 0 sends no change signal if 0 is already current, so the list is
            // filled by hand. The later change to tab 4 does without this.
            form.FillContents();
            queueTab = rows(form);
            label = form.lblItems->text();
            form.tcTabs->setCurrentIndex(4);
            allTab = rows(form);
        }));
        QCOMPARE(label, QStringLiteral("Contents in sub area East sales"));
        QCOMPARE(queueTab, QStringList{QStringLiteral("Queue:eastorders")});
        // The order is checked as well: queues, users, skills, then task types.
        QCOMPARE(allTab, (QStringList{QStringLiteral("Queue:eastorders"), QStringLiteral("Agent:alice"),
                                      QStringLiteral("Agent:emre"), QStringLiteral("Skill:easten"),
                                      QStringLiteral("Skill:eastde"), QStringLiteral("Task type:EOR")}));
    }

    // The contents panel shown and hidden again, opening after opening: the window gives back the width
    // it took for the panel, and with the panel shown it stays within its screen.
    void contentsPanelKeepsTheWindowsWidth()
    {
        QVERIFY(Bed.Start());
        // Taken with the panel hidden, as the width each later opening has to come back to.
        int first = 0;
        QVERIFY(InWindow([&](TSubAreaFrm &form) { first = form.width(); }));
        QVERIFY(first > 0);
        // Several openings, because a small gain in width at each one would add up and might
        // escape a single round.
        for (int opening = 1; opening <= 3; ++opening) {
            int opened = 0, shown = 0, hidden = 0, room = 0;
            QVERIFY(InWindow([&](TSubAreaFrm &form) {
                opened = form.width();
                form.rqgSub->SelectRow(RowOfKey(form, QStringLiteral("east_sales")));
                form.btnItems->click();
                // The frame counts when asking whether the window fits on the screen, so this is
                // the outer width, while the other measurements use the inner one.
                shown = form.frameGeometry().width();
                room = form.screen()->availableGeometry().width();
                form.btnItems->click();
                hidden = form.width();
            }));
            QCOMPARE(opened, first);
            QVERIFY2(shown <= room, qPrintable(QStringLiteral("opening %1: %2 px on a screen of %3 px")
                                                   .arg(opening).arg(shown).arg(room)));
            QCOMPARE(hidden, first);
        }
        // Closed with the panel shown: opened again it shows the panel, and hidden the window is as wide
        // as at first.
        QVERIFY(InWindow([&](TSubAreaFrm &form) {
            form.rqgSub->SelectRow(RowOfKey(form, QStringLiteral("east_sales")));
            form.btnItems->click();
        }));
        int hidden = 0;
        bool panel = false;
        QVERIFY(InWindow([&](TSubAreaFrm &form) {
            panel = form.pnlItems->isVisible();
            form.btnItems->click();
            hidden = form.width();
        }));
        QVERIFY(panel);
        QCOMPARE(hidden, first);
    }

    // Saves a picture of the window with the contents panel open. It is skipped unless the
    // environment variable names a folder, so an ordinary run writes no file.
    void screenshot()
    {
        if (qEnvironmentVariableIsEmpty("QUOR_SCREENSHOT_DIR"))
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // The program's start does the same: system colours, then the grid tables.
        InstallPaletteColorResolver();
        BuildGridColourTables();
        QVERIFY(Bed.Start());
        bool saved = false;
        QVERIFY(InWindow([&](TSubAreaFrm &form) {
            form.resize(960, 460);
            form.rqgSub->SelectRow(RowOfKey(form, QStringLiteral("east_sales")));
            form.btnItems->click();
            form.tcTabs->setCurrentIndex(4);
            // The window must be on screen and its pending events handled before it is grabbed, or
            // the picture could lack the latest changes.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QApplication::processEvents();
            // save() returns false when the file cannot be written, for instance into a folder
            // that does not exist, and the test then fails.
            saved = form.grab().save(QString::fromLocal8Bit(qgetenv("QUOR_SCREENSHOT_DIR")) +
                                     QStringLiteral("/sub-areas.png"));
        }));
        QVERIFY(saved);
    }
};

QTEST_MAIN(TSubAreaFrmAdminTest)
#include "subareafrm_admin_qtest.moc"
