// "Locations, switches and access codes" inside Admin against the test servers: the rights that show
// the pages, cell-by-cell edits with their errors, the save question and its "Don't ask me again",
// leaving a page with a faulty row, OK saving, a refused save, the switches button.
#include "telephony/ctisystem.h"
#include "telephony/gui/locationaccessform.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "connection/vqconnection.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/exportdialog.h"
#include "shell/kit/findbar.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/msgdlgex.h"
#include "telephony/accesscode.h"
#include "telephony/country.h"
#include "telephony/gui/ctiengineform.h"
#include "telephony/gui/locationaccess_p.h"
#include "telephony/location.h"
#include "testserver/sphost.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Gives the user "admin" one right on one function, for example LacRight(Host, "own", "switch").
// The two texts are pasted between quotes in the SQL: %1 fills both the right's name and its
// description, %2 the function's name and its description. They have to be plain words, as those
// in the tests are.
void LacRight(TSpHost &Host, const char *Right, const char *Function)
{
    Host.Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                             "object_class_name, object_class_gui_description) VALUES ('admin', '%1', '%1', '%2', '%2')")
                  .arg(QString::fromLatin1(Right), QString::fromLatin1(Function)));
}

// Fills the rows that the tests below name by id: switch 1 "Office" and 2 "Annex", extension
// location 5 "Site" in North, IVR location 20 "IVR north" and IVR group 30 "Park group". A test
// that adds its own rows has to take other ids and names, or the lookups by id and the exact lists
// of the drop-downs change for it.
void SeedLocations(TSpHost &Host)
{
    Host.Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
              "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', ''), ('admin', 'sou', 'South', '', '')");
    // OR IGNORE lets the insert pass when the server already holds one of the two areas: the row
    // that is there stays and the other one is still added.
    Host.Exec("INSERT OR IGNORE INTO orgarea (orgarea_name, gui_description) VALUES ('nor', 'North'), "
              "('sou', 'South')");
    Host.Exec("INSERT INTO pbx_switch (switch_id, switch_name, switch_type, pbx_network_name) VALUES "
              "(1, 'Office', 'mxone', 'North'), (2, 'Annex', 'other', '')");
    Host.Exec("INSERT INTO cti_engine (cti_engine_id, cti_engine_name, server_address, is_active) VALUES "
              "(1, 'Main', 'node1@cti', 1)");
    // The link joins switch 1 to engine 1, which is what makes "Office" a linked switch. Without
    // this row location 5 would use a switch without links, and the tests that expect
    // NoLinkSwitchCount to be 0 at the start would fail.
    Host.Exec("INSERT INTO cti_link (cti_link_id, cti_link_name, cti_engine_id, switch_id) VALUES (1, 'L1', 1, 1)");
    // Extension locations carry an area. IVR locations and groups have an empty one and switch 0,
    // meaning no switch. In the two limits -1 stands for an empty cell, so row 20 shows 7 as its
    // queue limit and row 30 has 4 as its parking limit.
    Host.Exec("INSERT INTO location (location_id, location_name, orgarea_name, location_type, country_name, "
              "switch_id, max_queued_ivr_calls, max_parked_ivr_calls) VALUES "
              "(5, 'Site', 'nor', 'dn', 'DK', 1, -1, -1), (20, 'IVR north', '', 'ivr', '', 0, 7, -1), "
              "(30, 'Park group', '', 'ivr_group', '', 0, -1, 4)");
}

// Puts a value in a cell through the editor the grid opens, so the form's own checks run on it
// when the editor is committed. The text is set in one go, not key by key; tests of what happens
// per key use QTest::keyClicks on the editor instead. A failed QVERIFY2 in here ends only this
// helper, so the calling test goes on with its next line.
void LacTypeIn(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    // The column comes first and the row second. Row 0 is the header, so the first data row is 1,
    // and the blank row for new entries is the last one, RowCount() - 1.
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    QWidget *ed = Grid->CurrentEditor();
    QVERIFY2(ed, "no editor opened");
    // A text the list doesn't hold makes findText return -1, which clears the choice instead of
    // failing. An empty text finds the empty item where a list has one, as the Switch list does,
    // and so takes the switch away from a location.
    if (auto *cb = qobject_cast<QComboBox *>(ed))
        cb->setCurrentIndex(cb->findText(Text));
    else if (auto *le = qobject_cast<QLineEdit *>(ed))
        le->setText(Text);
    // The commit is the step that hands the value to the row. On the blank row it also turns the
    // row into a new object and adds another blank row below it, so row numbers counted from the
    // end are out of date after this call.
    Grid->CommitEditor();
}

// Opens the list of the grid's open editor and clicks Text in it, as the administrator picks an item, then
// leaves the cell with Return.
void LacClickInOpen(TRQGridFrame *Grid, const QString &Text)
{
    auto *box = qobject_cast<QComboBox *>(Grid->CurrentEditor());
    QVERIFY2(box, "no list opened");
    // Looked up before the list opens, so that a missing item is reported by its text and not as a
    // click that hits nothing.
    const int item = box->findText(Text);
    QVERIFY2(item >= 0, qPrintable(Text));
    box->showPopup();
    QAbstractItemView *list = box->view();
    // The list is a window of its own. Its item rectangles are used for the click right below, so
    // the window has to be on the screen with its layout done first.
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    // The middle of the viewport's width and the middle of the item's height, in viewport
    // coordinates. The list isn't scrolled here, so the item has to be in the part that shows at
    // once.
    const QPoint at(list->viewport()->width() / 2,
                    list->visualRect(list->model()->index(item, box->modelColumn())).center().y());
    // The pointer rests on the item first, then clicks it (the list takes no click at once after it opened).
    QMouseEvent rest(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &rest);
    // Waits until the list has taken the item under the pointer as its current one. A click sent
    // sooner could be judged against the item that was current when the list opened.
    QTRY_COMPARE(list->currentIndex().row(), item);
    // The comma expression clicks and then looks whether the list has closed. QTRY repeats the
    // pair for up to three seconds, so a click the list ignores just after opening is followed by
    // another one.
    QTRY_VERIFY_WITH_TIMEOUT((QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at), !list->isVisible()), 3000);
    QCOMPARE(box->currentIndex(), item);
    // Return goes to the box, not to the list, which is closed by now. It ends the edit as a user
    // would, and the events it posts are worked off before the caller looks at the grid.
    QTest::keyClick(box, Qt::Key_Return);
    SettleEvents();
}

// The pointer's counterpart of LacTypeIn for a drop-down cell: it opens the editor the same way
// but picks the item from the open list, so the code that runs on a user's pick is tested as well.
void LacClickIn(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    LacClickInOpen(Grid, Text);
}

// Counts the rows that hold an object. RowCount() can't serve for this because it includes the
// header and the blank row: an empty page has rows in the grid and still gives 0 here.
int LacObjectRows(const TRQGridFrame *Grid)
{
    int rows = 0;
    for (int r = 1; r < Grid->RowCount(); ++r)
        rows += Grid->RQObjects(r) ? 1 : 0;
    return rows;
}

// Finds a row by the stored name of its object, not by a cell's text. For a location that is the
// id, "5". For an access code it is origin area, origin, target area and target run together: area
// "nor", "Site", no area and "Park group" give "norSitePark group". The first match wins and -1
// means none, so callers that need the row check for row > 0.
int LacRowOfId(TRQGridFrame *Grid, const QString &Id)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Id)
            return r;
    return -1;
}

// Chooses Text in the editor a chain opened on the blank row (after the event loop turned) and leaves it.
void LacChooseOpen(TRQGridFrame *Grid, int Col, const QString &Text)
{
    // The chain opens the next cell from the event loop and not inside the commit, so the editor
    // isn't there when the previous choice returns. Several passes are made because one event may
    // post the next.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    // Proves that the chain moved on by itself to the expected cell. This helper doesn't go to the
    // cell, so a chain that stopped would show here as the wrong column.
    QCOMPARE(Grid->Col(), Col);
    auto *box = qobject_cast<QComboBox *>(Grid->CurrentEditor());
    QVERIFY2(box, "no list opened");
    box->setCurrentIndex(box->findText(Text));
    Grid->CommitEditor();
    // Lets the chain react to this choice, so that on return the following cell is open, or the
    // question or message caused by the choice has been answered by its hook.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Opens the blank row's first cell of an access-code page and chooses Text.
void LacChooseFirst(TRQGridFrame *Grid, const QString &Text)
{
    // The blank row is the last one and has no object yet. The check right after makes sure the
    // choice starts a new code and doesn't change a stored one.
    const int row = Grid->RowCount() - 1;
    QVERIFY(!Grid->RQObjects(row));
    Grid->GoToCell(0, row);
    Grid->Edit(0, row);
    auto *box = qobject_cast<QComboBox *>(Grid->CurrentEditor());
    QVERIFY2(box, "no list opened");
    box->setCurrentIndex(box->findText(Text));
    Grid->CommitEditor();
    // After these passes the chain has opened the next cell, which is where LacChooseOpen takes
    // over.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Finds a code by the names of its two ends. Areas aren't compared, so with equal names in two
// areas the first row would win; the tests keep the names apart. The cast holds only on a grid of
// an access-code page, where the rows' objects are TAccessCode. Rows without an object are passed
// over.
int LacRowOfCode(const TRQGridFrame *Grid, const QString &From, const QString &To)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (const auto *c = static_cast<const TAccessCode *>(Grid->RQObjects(r));
            c && c->LocationNameFrom() == From && c->LocationNameTo() == To)
            return r;
    return -1;
}

// The hint shown with the mouse resting Inset pixels left of a cell's right end (row 0: the header).
QString LacHintAt(TRQGridFrame *Grid, int Col, int Row, int Inset)
{
    // The header is a widget of its own with its own viewport, so for row 0 both the rectangle and
    // the receiver of the event come from it. The view's model has no header row, hence Row -
    // FixedRows() for the others.
    QTableView *view = Grid->Grid();
    QWidget *area = Row == 0 ? view->horizontalHeader()->viewport() : view->viewport();
    const QRect cell = Row == 0 ? QRect(view->horizontalHeader()->sectionViewportPosition(Col), 0,
                                        view->horizontalHeader()->sectionSize(Col), view->horizontalHeader()->height())
                                : view->visualRect(view->model()->index(Row - TRQGridFrame::FixedRows(), Col));
    // QRect::right() is the last pixel inside the cell. An inset of 4 therefore lies well within
    // the picture at the cell's right end, while 60 lies left of it, over the text.
    const QPoint at(cell.right() - Inset, cell.center().y());
    // The help event is sent straight to the viewport, so the test doesn't depend on the pointer's
    // real place or on the delay before a tooltip.
    QHelpEvent help(QEvent::ToolTip, at, area->mapToGlobal(at));
    QApplication::sendEvent(area, &help);
    // The hint window is looked up by its object name among the grid's children and may take a
    // moment to show. If none shows within two seconds the result is an empty string, which a test
    // for an absent hint can use as well.
    auto *shown = Grid->findChild<THintEx *>(QStringLiteral("GridHint"));
    if (!shown || !QTest::qWaitFor([shown] { return shown->isVisible(); }, 2000))
        return QString();
    // The text is read before the window is hidden. Hiding it matters for the next call: a hint
    // still on the screen would at once pass for the answer to another cell.
    const QString text = shown->HintText();
    shown->hide();
    return text;
}

// Location 5 renamed "Kept site", and a new row typed with its id (the faulty one).
void TypeKeptSiteAndAFaultyRow(TLocationAccessCodesForm &Form)
{
    TRQGridFrame *grid = Form.sgLocations;
    // The good edit comes first, while the page has no error and id 5 belongs to one row. The
    // second line then repeats that id in the blank row, which gives exactly one error, and the
    // callers can tell the kept change from the dropped row.
    LacTypeIn(grid, 1, LacRowOfId(grid, "5"), QStringLiteral("Kept site"));
    LacTypeIn(grid, 0, grid->RowCount() - 1, QStringLiteral("5"));
    QCOMPARE(Form.ErrorCount(TLocationAccessCodesForm::pgLocations), 1);
}

} // namespace

// Runs the form in a test bed that lasts for the whole class, while each test gets its own Begin
// and EndChecked. A test adds its special rows, starts the session with StartWith or StartAll,
// works inside InWindow and then reads the server's tables with Stored. A failed check inside a
// window's lambda leaves only that lambda, so checks placed after the window still run.
class TLocationAccessFormTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TLocationAccessCodesForm> FBed{QStringLiteral("actLocationAndAccess"), true};

    // Rights and rows are written before Start, so the session that starts already finds them.
    // Tests that need other rows put them in before this call, or at the latest before the window
    // opens and reads its pages.
    bool StartWith(const QList<QPair<const char *, const char *>> &Rights)
    {
        for (const auto &r : Rights)
            LacRight(FBed.Host(), r.first, r.second);
        SeedLocations(FBed.Host());
        return FBed.Start();
    }
    // "own" on the three functions together: the extension pages, the IVR pages and the switches
    // button are all there and can be edited. Tests that aren't about rights start this way.
    bool StartAll()
    {
        return StartWith({{"own", "switch"}, {"own", "locationDns"}, {"own", "locationIVR"}});
    }
    // Inside gets the open form. BeforeClose, where given, runs after it and before the bed closes
    // the window, which is the place to queue an answer for a question that only the closing asks.
    bool InWindow(const std::function<void(TLocationAccessCodesForm &)> &Inside,
                  const std::function<void()> &BeforeClose = {})
    {
        return FBed.InWindow(Inside, BeforeClose);
    }
    QString Stored(const QString &Sql)
    {
        const auto rows = FBed.Host().Query(Sql);
        return rows.isEmpty() ? QStringLiteral("<none>") : rows.first().value(0).toString();
    }

private slots:
    // Runs once for the class, before any window exists. The colour tables are built here because
    // tests compare the look of cells with gcsInvalid and search drawn cells for colours.
    void initTestCase()
    {
        FBed.UseTemporaryHives();
        InstallPaletteColorResolver();
        BuildGridColourTables();
    }
    // Qt Test calls this before each test function and again before each row of its data, so every
    // data row starts on a bed of its own. A failure here keeps the test function from running.
    void init() { QVERIFY(FBed.Begin()); }
    // The hooks are shared by the whole run. An answer left in a queue would be given to the next
    // test's question, and the counts in Asked() would go on from this test, so both are reset
    // even after a test that failed.
    void cleanup()
    {
        MessageBoxHook::Reset();
        MessageDlgExHook::Reset();
        FBed.EndChecked();
    }

    // The state after opening, against the seeded rows: the first page is current, the access-code
    // pages and the button are there, and location 5 shows the names of its switch and country.
    void opensWithThePages()
    {
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            QCOMPARE(form.windowTitle(), QStringLiteral("Locations, switches and access codes"));
            QCOMPARE(form.pcPages->currentIndex(), int(TLocationAccessCodesForm::pgLocations));
            QCOMPARE(form.pcPages->tabText(0), QStringLiteral("Extension locations"));
            QVERIFY(form.pcPages->isTabVisible(TLocationAccessCodesForm::pgAccessCodes));
            QVERIFY(form.pcPages->isTabVisible(TLocationAccessCodesForm::pgIvrAccessCodes));
            QVERIFY(form.pcPages->isTabVisible(TLocationAccessCodesForm::pgIvrGrAccessCodes));
            QVERIFY(form.btnCTIEngines->isVisible());
            const int row = LacRowOfId(form.sgLocations, "5");
            QVERIFY(row > 0);
            // The columns used throughout these tests: 0 is the id, 1 the name, 2 the prefix for
            // calling out, 3 the switch, 4 the country, 5 the external number format, 7 the area
            // code, 10 the startup sequence, 11 the comment and 12 the switch domain, which makes
            // 13.
            QCOMPARE(form.sgLocations->Cells(1, row), QStringLiteral("Site"));
            QCOMPARE(form.sgLocations->Cells(3, row), QStringLiteral("Office"));
            QCOMPARE(form.sgLocations->Cells(4, row), QStringLiteral("DK"));
            QCOMPARE(form.sgLocations->ColCount(), 13);
            // Annex (no links, a linkable type) is not used by a row: nothing is marked.
            QCOMPARE(form.NoLinkSwitchCount, 0);
            // The switches the server holds, after the empty item.
            QCOMPARE(ComboItems(form.cbSwitch), (QStringList{"", "Office", "Annex"}));
        }));
    }

    // One row per set of rights, written as "right:function" and joined with commas, followed by
    // what has to show. The last two rows mark the border for the IVR pages: "modify" on IVR
    // locations doesn't bring them up, "own" does.
    void rightsShowAndLockThePages_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("extensionTab");
        QTest::addColumn<bool>("button");
        QTest::addColumn<bool>("extensionsEditable");
        QTest::addColumn<bool>("ivrTabs");
        QTest::newRow("own switch only") << "own:switch" << true << true << false << false;
        QTest::newRow("modify extension locations") << "own:switch,modify:locationDns" << true << true << true << false;
        QTest::newRow("view extension locations") << "own:switch,view:locationDns" << true << true << false << false;
        // The extension page is editable here because of "own:locationDns" alone. With no right on
        // switches the button is gone, and the IVR pages stay hidden.
        QTest::newRow("modify IVR locations") << "own:locationDns,modify:locationIVR" << true << false << true << false;
        // Without a right on switches or extension locations the first page is hidden, so the form
        // has to open on the IVR locations, which the test checks for this row.
        QTest::newRow("own IVR locations") << "own:locationIVR" << false << false << false << true;
    }
    // Turns the text of the data row into rights and compares each page's visibility. Whether
    // cells can be edited is asked only where the page shows.
    void rightsShowAndLockThePages()
    {
        QFETCH(QString, rights);
        QFETCH(bool, extensionTab);
        QFETCH(bool, button);
        QFETCH(bool, extensionsEditable);
        QFETCH(bool, ivrTabs);
        // The pairs in "list" hold bare pointers into these byte arrays. "keep" therefore has to
        // live until StartWith has run and must not change once the pairs are made.
        QList<QByteArray> keep;
        QList<QPair<const char *, const char *>> list;
        for (const QString &r : rights.split(QLatin1Char(','))) {
            // "own:switch" gives "own" from section 0 and "switch" from section 1, stored one
            // after the other in the flat list.
            keep << r.section(QLatin1Char(':'), 0, 0).toLatin1() << r.section(QLatin1Char(':'), 1).toLatin1();
        }
        // Puts the flat list together again in steps of two: entries 0 and 1 are the first right,
        // 2 and 3 the second.
        for (int i = 0; i < keep.size(); i += 2)
            list.append(qMakePair(keep[i].constData(), keep[i + 1].constData()));
        QVERIFY(StartWith(list));
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            QCOMPARE(form.pcPages->isTabVisible(TLocationAccessCodesForm::pgLocations), extensionTab);
            QCOMPARE(form.btnCTIEngines->isVisible(), button);
            QCOMPARE(form.pcPages->isTabVisible(TLocationAccessCodesForm::pgIvrLocations), ivrTabs);
            QCOMPARE(form.pcPages->isTabVisible(TLocationAccessCodesForm::pgIvrGroups), ivrTabs);
            QCOMPARE(form.pcPages->isTabVisible(TLocationAccessCodesForm::pgIvrAccessCodes), ivrTabs);
            QCOMPARE(form.pcPages->isTabVisible(TLocationAccessCodesForm::pgIvrGrAccessCodes), ivrTabs);
            // The access codes of extension locations with "own" on them.
            QCOMPARE(form.pcPages->isTabVisible(TLocationAccessCodesForm::pgAccessCodes),
                     rights.contains(QStringLiteral("own:locationDns")));
            if (extensionTab) {
                const int row = LacRowOfId(form.sgLocations, "5");
                QCOMPARE(form.sgLocations->IsCellEditable(1, row), extensionsEditable);
            }
            if (ivrTabs) {
                QCOMPARE(form.pcPages->currentIndex(), int(TLocationAccessCodesForm::pgIvrLocations));
                QVERIFY(form.sgLocationsIvr->IsCellEditable(1, LacRowOfId(form.sgLocationsIvr, "20")));
            }
        }));
    }

    // Follows one new location from the blank row to a valid one: its id, the country it takes
    // over, the startup sequence with its two ways of refusing input, and the formats its country
    // allows. The row is built up step by step, so the order of the blocks matters.
    void aNewRowTakesThePreviousCountryAndChecksItsId()
    {
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            TRQGridFrame *grid = form.sgLocations;
            // Read before typing. The blank row's number is good for one use, since the typed id
            // makes it a real row with a new blank row after it.
            int blank = grid->RowCount() - 1;
            // Only the id can be typed in the blank row.
            QVERIFY(!grid->IsCellEditable(1, blank));
            LacTypeIn(grid, 0, blank, QStringLiteral("5"));
            // One up from the new blank row. With header, location 5 and the blank row there are 3
            // rows; after typing there are 4, and the new location is row 4 - 2 = 2.
            const int row = grid->RowCount() - 2;
            auto *location = static_cast<TLocation *>(grid->RQObjects(row));
            QVERIFY(location && location->IsNew());
            // Nobody chose a country: DK comes from location 5, the row above.
            QCOMPARE(location->Country()->DBName(), QStringLiteral("DK"));
            QCOMPARE(form.GetError(grid, 0, row), QStringLiteral("ID 5 already exists!"));
            QCOMPARE(grid->Cells(0, row), QStringLiteral("5"));
            QVERIFY(!form.btnOK->isEnabled());
            // Locked until the id is valid; no further blank row while the page has errors.
            QVERIFY(!grid->IsCellEditable(1, row));
            QVERIFY(!grid->IsCellEditable(0, grid->RowCount() - 1));
            // The mended id replaces the refused one in the same row. The error goes, OK comes
            // back and the other cells open, which the edits below depend on.
            LacTypeIn(grid, 0, row, QStringLiteral("6"));
            QCOMPARE(form.GetError(grid, 0, row), QString());
            QVERIFY(form.btnOK->isEnabled());
            QVERIFY(grid->IsCellEditable(1, row));
            LacTypeIn(grid, 1, row, QStringLiteral("Annex site"));
            // A startup sequence of star, digits and hash is taken; a letter E is refused and kept.
            LacTypeIn(grid, 10, row, QStringLiteral("*12#"));
            QCOMPARE(location->StartupSequence(), QStringLiteral("*12#"));
            // Typed key by key: the E goes with a beep, the rest is taken.
            grid->GoToCell(10, row);
            grid->Edit(10, row);
            QCOMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.edtInitCode));
            form.edtInitCode->selectAll();
            // The counter runs on through the test run, so only the difference counts: one refused
            // key, one beep.
            const int beeps = BeepCount();
            QTest::keyClicks(form.edtInitCode, QStringLiteral("*1E#"));
            QCOMPARE(form.edtInitCode->text(), QStringLiteral("*1#"));
            QCOMPARE(BeepCount(), beeps + 1);
            grid->CommitEditor();
            QCOMPARE(location->StartupSequence(), QStringLiteral("*1#"));
            QCOMPARE(form.GetError(grid, 10, row), QString());
            // Seventeen characters: kept in the cell with the error, not stored, OK disabled until mended.
            const QString seventeen = QStringLiteral("12345678901234567");
            grid->GoToCell(10, row);
            grid->Edit(10, row);
            form.edtInitCode->selectAll();
            QTest::keyClicks(form.edtInitCode, seventeen);
            grid->CommitEditor();
            QCOMPARE(grid->Cells(10, row), seventeen);
            QCOMPARE(location->StartupSequence(), QStringLiteral("*1#"));
            QCOMPARE(form.GetError(grid, 10, row), QStringLiteral("Invalid initialisation code"));
            QVERIFY(!form.btnOK->isEnabled());
            // The cell's hint names the error once (wrapped over its lines).
            {
                // The model index takes row - 1 because the model has no header row, while
                // GridHintShow counts rows as the grid does. simplified() joins the wrapped lines
                // with single blanks; without it a line break inside the message would hide it
                // from count().
                TGridHintInfo hint;
                const QRect cell = grid->Grid()->visualRect(grid->Grid()->model()->index(row - 1, 10));
                QVERIFY(grid->GridHintShow(10, row, cell.center(), hint));
                QCOMPARE(hint.HintStr.simplified().count(QStringLiteral("Invalid initialisation code")), 1);
            }
            // The first 16 of the 17 characters, the longest sequence the form takes. Storing it
            // clears the error and gives OK back.
            LacTypeIn(grid, 10, row, seventeen.left(16));
            QCOMPARE(location->StartupSequence(), seventeen.left(16));
            QCOMPARE(form.GetError(grid, 10, row), QString());
            QVERIFY(form.btnOK->isEnabled());
            // The country without area codes locks the area code and offers no "Always area code".
            QVERIFY(!grid->IsCellEditable(7, row));
            grid->GoToCell(5, row);
            grid->Edit(5, row);
            // The exact list proves the format is left out and not just locked.
            // aFormatTheCountryCannotUseIsKeptMarked shows the one case in which it is listed for
            // such a country.
            QCOMPARE(ComboItems(form.cbXDnFormat), (QStringList{"Shortest possible", "Canonical (+)"}));
            grid->CommitEditor();
            // An mxone switch without a domain asks for one.
            LacTypeIn(grid, 3, row, QStringLiteral("Office"));
            QCOMPARE(location->Switch()->GuiName(), QStringLiteral("Office"));
            QCOMPARE(form.GetError(grid, 3, row), QString());
        }));
        // OK saved it: Cancel in the bed's close runs after nothing is left unsaved.
    }

    // A value the page refuses keeps OK off and marks its cell: drawn invalid, with the refusal's text as
    // its reason.
    void aRefusedValueMarksItsCell_data()
    {
        // An empty id means the blank row; any other value is the stored name that LacRowOfId
        // looks for. The prefix of a code is column 2 on the extension page but 3 on the IVR page,
        // where the target takes two columns, its area and its name.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("typed");
        QTest::newRow("duplicate ID") << int(TLocationAccessCodesForm::pgLocations) << QString() << 0 << "5";
        QTest::newRow("startup sequence")
            << int(TLocationAccessCodesForm::pgLocations) << "5" << 10 << "12345678901234567";
        QTest::newRow("IVR prefix") << int(TLocationAccessCodesForm::pgIvrLocations) << "20" << 2 << "*9";
        QTest::newRow("max parked") << int(TLocationAccessCodesForm::pgIvrGroups) << "30" << 2 << "1x";
        QTest::newRow("extension code's prefix")
            << int(TLocationAccessCodesForm::pgAccessCodes) << "norSitePark group" << 2 << "12345678901234567";
        QTest::newRow("IVR code's prefix")
            << int(TLocationAccessCodesForm::pgIvrAccessCodes) << "IVR northnorSite" << 3 << "12345678901234567";
    }
    // One path for all the pages: type the refused value, then ask the form for its error, the
    // grid for the look and the reason of the cell, and OK for its state. The error's wording
    // isn't fixed here, only that the cell's reason is the same text.
    void aRefusedValueMarksItsCell()
    {
        QFETCH(int, page);
        QFETCH(QString, id);
        QFETCH(int, col);
        QFETCH(QString, typed);
        // Two codes, one for each access-code page in the data. Their ends, Site, Park group and
        // IVR north, come from SeedLocations, which runs within StartAll, still before the window
        // reads the pages.
        FBed.Host().Exec(
            "INSERT INTO location_to_location (orgarea_name_from, location_name_from, orgarea_name_to, "
            "location_name_to, no_prefix_out, ivr_info) VALUES ('nor', 'Site', '', 'Park group', '900', 1), "
            "('', 'IVR north', 'nor', 'Site', '66', 1)");
        QVERIFY(StartAll());
        // Filled while the form is open and compared after it has closed, since grid and form
        // exist only inside the window.
        QString error, reason;
        bool drawnInvalid = false, okOff = false;
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            // The form opens on the extension locations, so the rows for that page need no page
            // change.
            if (form.pcPages->currentIndex() != page)
                QVERIFY(form.ChangePage(page));
            TRQGridFrame *grid = form.PageGrid(page);
            const int row = id.isEmpty() ? grid->RowCount() - 1 : LacRowOfId(grid, id);
            QVERIFY(row > 0);
            grid->GoToCell(col, row);
            grid->Edit(col, row);
            auto *edit = qobject_cast<QLineEdit *>(grid->CurrentEditor());
            QVERIFY(edit);
            edit->setText(typed);
            grid->CommitEditor();
            SettleEvents();
            // A value typed in the blank row has made a new row with a blank one after it, so the
            // marked cell is one up from the end. A row that was there before keeps its number.
            const int at = id.isEmpty() ? grid->RowCount() - 2 : row;
            error = form.GetError(grid, col, at);
            int scheme = -1, text = -1;
            // Hands the colour scheme and the text colour back through its last two arguments.
            // Starting at -1 keeps an untouched value from passing for gcsInvalid.
            grid->CellLook(col, at, scheme, text);
            drawnInvalid = scheme == gcsInvalid;
            // The callback is asked only if the grid has one. Without it the reason stays empty
            // and the comparison with the error fails, as it should.
            reason = grid->OnMarkReason ? grid->OnMarkReason(col, at) : QString();
            okOff = !form.btnOK->isEnabled();
        }));
        QVERIFY(!error.isEmpty());
        QVERIFY(okOff);
        QVERIFY(drawnInvalid);
        QCOMPARE(reason, error);
    }

    // Two cells of one row are changed and OK is clicked. Both columns are read back in one text,
    // so a save that wrote only one of them fails the comparison.
    void okSavesTheRowsAndARefusedSaveKeepsTheWindow()
    {
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            TRQGridFrame *grid = form.sgLocations;
            const int row = LacRowOfId(grid, "5");
            LacTypeIn(grid, 1, row, QStringLiteral("Main site"));
            LacTypeIn(grid, 11, row, QStringLiteral("By the river"));
            MessageDlgExHook::SetNextAnswers({});
            form.btnOK->click();
            QApplication::processEvents();
        }));
        QCOMPARE(Stored("SELECT location_name || '/' || comment FROM location WHERE location_id = 5"),
                 QStringLiteral("Main site/By the river"));
    }

    // The first location of an empty page takes the country SE, or none when the server has no SE.
    void theFirstRowOfAnEmptyPageTakesSweden_data()
    {
        // The country is taken out before the session starts, so the form finds no SE when it
        // looks for the default.
        QTest::addColumn<bool>("withSweden");
        QTest::newRow("SE on the server") << true;
        QTest::newRow("no SE") << false;
    }
    void theFirstRowOfAnEmptyPageTakesSweden()
    {
        QFETCH(bool, withSweden);
        if (!withSweden)
            FBed.Host().Exec("DELETE FROM country WHERE country_name = 'SE'");
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            // Location 5 is in North, so choosing South gives a page without locations. There is
            // then no row above to take a country from, and the default applies.
            ChooseArea(form.AreaFilter1, QStringLiteral("South"));
            QApplication::processEvents();
            TRQGridFrame *grid = form.sgLocations;
            QCOMPARE(LacObjectRows(grid), 0);
            LacTypeIn(grid, 0, grid->RowCount() - 1, QStringLiteral("61"));
            const int row = LacRowOfId(grid, "61");
            QVERIFY(row > 0);
            // The country may be null, which is the expected result without SE. It is turned into
            // an empty string so that one comparison serves both rows of the data.
            const TCountry *country = static_cast<TLocation *>(grid->RQObjects(row))->Country();
            QCOMPARE(country ? country->DBName() : QString(), withSweden ? QStringLiteral("SE") : QString());
        }));
    }

    // A location with "Always area code" moved to a country without area codes keeps the choice, in the
    // error colour, and its error once "Country" is left.
    void aFormatTheCountryCannotUseIsKeptMarked()
    {
        // A location stored with a format that fits its country, SE. The clash arises only when
        // the country is changed to DK in the window.
        FBed.Host().Exec("INSERT INTO location (location_id, location_name, orgarea_name, location_type, "
                         "country_name, switch_id, external_number_format) VALUES "
                         "(9, 'Harbour', 'nor', 'dn', 'SE', 1, 'always_national')");
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            TRQGridFrame *grid = form.sgLocations;
            const int row = LacRowOfId(grid, "9");
            QVERIFY(row > 0);
            // Leaving the Country cell is what sets the error, and it is set on the format cell,
            // column 5, not on the cell that was edited.
            LacTypeIn(grid, 4, row, QStringLiteral("DK"));
            QCOMPARE(form.GetError(grid, 5, row), QStringLiteral("Invalid external number format for this country"));
            grid->GoToCell(5, row);
            grid->Edit(5, row);
            const QStringList items = ComboItems(form.cbXDnFormat);
            // Three items, though DK allows two: the format the location still holds stays in the
            // list so that the cell can show it. Its background, item 1, is the error colour,
            // while item 0 has none set.
            QCOMPARE(items, (QStringList{"Shortest possible", "Always area code", "Canonical (+)"}));
            QCOMPARE(form.cbXDnFormat->itemData(1, Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 213, 215));
            QVERIFY(!form.cbXDnFormat->itemData(0, Qt::BackgroundRole).isValid());
            grid->HideEditor();
        }));
    }

    // Covers the way from the cell to the table for both limits and, along the way, the save
    // question on a page change with its tick box.
    void ivrLimitsStoreMinusOneWhenEmpty()
    {
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            QCOMPARE(form.pcPages->currentIndex(), int(TLocationAccessCodesForm::pgLocations));
            QVERIFY(form.ChangePage(TLocationAccessCodesForm::pgIvrLocations));
            TRQGridFrame *grid = form.sgLocationsIvr;
            const int row = LacRowOfId(grid, "20");
            QCOMPARE(grid->Cells(3, row), QStringLiteral("7"));
            // An emptied cell means no limit. The location holds -1 for it, and the cell shows
            // nothing instead of "-1".
            LacTypeIn(grid, 3, row, QString());
            QCOMPARE(static_cast<TLocation *>(grid->RQObjects(row))->MaxQueuedIvrCalls(), -1);
            QCOMPARE(grid->Cells(3, row), QString());
            // "Don't ask me again" ticked: saved now and later without a question.
            MessageDlgExHook::SetNextAnswers({{MsgDlgBtnModalResult(mbYes), true}});
            QVERIFY(form.ChangePage(TLocationAccessCodesForm::pgIvrGroups));
            // Exactly one question for the first page change. The same count after the second
            // change, which also has an unsaved edit, proves that the tick saved it silently.
            QCOMPARE(MessageDlgExHook::Asked().size(), 1);
            QCOMPARE(MessageDlgExHook::Asked().first().Message,
                     QStringLiteral("The page has unsaved changes,\r\nwould you like to save them now?"));
            TRQGridFrame *groups = form.sgIvrGroups;
            // A typed 0 is a limit of its own and must not be treated like an empty cell: it is
            // stored as 0, where the emptied limit above is stored as -1.
            LacTypeIn(groups, 2, LacRowOfId(groups, "30"), QStringLiteral("0"));
            QVERIFY(form.ChangePage(TLocationAccessCodesForm::pgIvrLocations));
            QCOMPARE(MessageDlgExHook::Asked().size(), 1);
        }));
        QCOMPARE(Stored("SELECT max_queued_ivr_calls FROM location WHERE location_id = 20"), QStringLiteral("-1"));
        QCOMPARE(Stored("SELECT max_parked_ivr_calls FROM location WHERE location_id = 30"), QStringLiteral("0"));
    }

    // Two questions come one after the other and have a hook each. The message about the errors is
    // answered OK, which drops the faulty row, and the save question is answered Yes, which stores
    // what is left.
    void leavingAPageDropsOnlyTheFaultyRow()
    {
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            TypeKeptSiteAndAFaultyRow(form);
            MessageBoxHook::Activate();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            MessageDlgExHook::SetNextAnswers({{MsgDlgBtnModalResult(mbYes), false}});
            QVERIFY(form.ChangePage(TLocationAccessCodesForm::pgIvrLocations));
            QCOMPARE(MessageDlgExHook::Asked().size(), 1);
        }));
        // The renamed location was saved although a faulty row stood on the same page, and the
        // count shows that the second row with id 5 never reached the table.
        QCOMPARE(Stored("SELECT location_name FROM location WHERE location_id = 5"), QStringLiteral("Kept site"));
        QCOMPARE(Stored("SELECT COUNT(*) FROM location WHERE location_type = 'dn'"), QStringLiteral("1"));
    }

    // The faulty new row hidden by the find bar goes too: the page kept (Cancel on the save question) holds
    // no row of the location freed with it.
    void aFaultyRowHiddenByTheFindBarIsDroppedWithItsLocation()
    {
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            TRQGridFrame *grid = form.sgLocations;
            TypeKeptSiteAndAFaultyRow(form);
            // Counts the rows the find bar has taken out of the grid that still hold a location.
            // It is asked again after the page change, when such a row would point to a location
            // that no longer exists.
            const auto hiddenLocations = [grid] {
                return std::count_if(grid->HiddenRows().begin(), grid->HiddenRows().end(),
                                     [](const TGridRow &Row) { return Row.Obj != nullptr; });
            };
            grid->ShowFind(true, false);
            // Column 1 is the name. "Kept site" matches, while the faulty row has no name yet and
            // is hidden. The filter doesn't work at once, hence the wait for the count.
            grid->FindBar()->SetCriterion(1, QStringLiteral("Kept"));
            QTRY_COMPARE(hiddenLocations(), 1);
            MessageBoxHook::Activate();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            // OK on the errors drops the faulty row first; Cancel on the save question then stops
            // the page change. That order leaves the page in use after the drop, which is the
            // state to be checked.
            MessageDlgExHook::SetNextAnswers({{MsgDlgBtnModalResult(mbCancel), false}});
            QVERIFY(!form.ChangePage(TLocationAccessCodesForm::pgIvrLocations));
            QCOMPARE(form.ErrorCount(TLocationAccessCodesForm::pgLocations), 0);
            QCOMPARE(hiddenLocations(), 0);
            QCOMPARE(grid->Cells(1, LacRowOfId(grid, "5")), QStringLiteral("Kept site"));
        }));
    }

    // The tab clicked with an error on the page, Cancel answered: the page stays, its rows and OK as they
    // were.
    void cancelOnThePagesErrorsKeepsThePage()
    {
        QVERIFY(StartAll());
        QVERIFY(InWindow(
            [&](TLocationAccessCodesForm &form) {
                // The tab is clicked with the mouse further down, so the window has to be on the
                // screen for the tab rectangles to be right.
                QVERIFY(QTest::qWaitForWindowExposed(&form));
                TRQGridFrame *grid = form.sgLocations;
                LacTypeIn(grid, 0, grid->RowCount() - 1, QStringLiteral("5"));
                QCOMPARE(form.ErrorCount(TLocationAccessCodesForm::pgLocations), 1);
                const int rows = grid->RowCount();
                MessageBoxHook::Activate();
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                // The page shown while the question is asked: the page left, never the new one still empty.
                int shownAtQuestion = -1;
                auto *stack = form.pcPages->findChild<QStackedWidget *>();
                QVERIFY(stack);
                // Notes each page the stack turns to as long as no message has been shown. The
                // click moves the stack to the new page; the last index noted must be that of the
                // old page, so the form has to turn back before it asks. If nothing were noted, -1
                // would fail the comparison.
                const QMetaObject::Connection watch = connect(stack, &QStackedWidget::currentChanged, [&](int Index) {
                    if (MessageBoxHook::Shown().isEmpty())
                        shownAtQuestion = Index;
                });
                QTabBar *bar = form.pcPages->tabBar();
                QTest::mouseClick(bar, Qt::LeftButton, {},
                                  bar->tabRect(TLocationAccessCodesForm::pgIvrLocations).center());
                for (int i = 0; i < 3; ++i)
                    QApplication::processEvents();
                // The connection writes to local variables of this lambda and has to end before
                // they go. Page changes made when the window closes must not reach it.
                disconnect(watch);
                QCOMPARE(shownAtQuestion, int(TLocationAccessCodesForm::pgLocations));
                QVERIFY2(MessageBoxHook::ShownTexts().value(0).startsWith(
                             QStringLiteral("There are errors on this page.")),
                         qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));
                // The tab widget and the form each keep a current page. Both have to be back on
                // the old one, or the next save would work on a page other than the one shown.
                QCOMPARE(form.pcPages->currentIndex(), int(TLocationAccessCodesForm::pgLocations));
                QCOMPARE(form.ActivePage(), int(TLocationAccessCodesForm::pgLocations));
                QCOMPARE(grid->RowCount(), rows);
                QCOMPARE(form.ErrorCount(TLocationAccessCodesForm::pgLocations), 1);
            },
            [] {
                // The faulty row is still on the page when the bed closes the window. No to the
                // save question lets it close without saving, and the count afterwards shows that
                // only Site is stored.
                MessageDlgExHook::SetNextAnswers({{MsgDlgBtnModalResult(mbNo), false}});
            }));
        QCOMPARE(Stored("SELECT COUNT(*) FROM location WHERE location_type = 'dn'"), QStringLiteral("1"));
    }

    // The button saves the page before the switches dialog opens and reads the locations again
    // after it closes. The checks follow that order: refused, saved, then read again.
    void theSwitchesButtonSavesFirstAndReadsAgain()
    {
        QVERIFY(StartAll());
        // Added after the session has started but before the window opens, which is early enough
        // for its first reading. Switch 0 stands for no switch.
        FBed.Host().Exec("INSERT INTO location (location_id, location_name, orgarea_name, location_type, "
                         "country_name, switch_id, max_queued_ivr_calls, max_parked_ivr_calls) VALUES "
                         "(6, 'No switch', 'nor', 'dn', 'SE', 0, -1, -1)");
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            TRQGridFrame *grid = form.sgLocations;
            LacTypeIn(grid, 1, LacRowOfId(grid, "5"), QStringLiteral("Before switches"));
            // Cancel on the reminder stops.
            MessageDlgExHook::SetNextAnswers({{MsgDlgBtnModalResult(mbCancel), false}});
            form.btnCTIEngines->click();
            QCOMPARE(Stored("SELECT location_name FROM location WHERE location_id = 5"), QStringLiteral("Site"));
            // OK on the reminder saves the page, and the dialog opens. RunInModal runs the click
            // and, once the dialog is up, the second function inside it; its result tells whether
            // the dialog came at all.
            MessageDlgExHook::SetNextAnswers({{MsgDlgBtnModalResult(mbOK), false}});
            bool opened = RunInModal<TCTIEngineForm>([&] { form.btnCTIEngines->click(); },
                                                     [&](TCTIEngineForm &cti) {
                                                         // A switch added there and cancelled with the window.
                                                         LacTypeIn(cti.rqgSwitches, 0, cti.rqgSwitches->RowCount() - 1,
                                                                   QStringLiteral("NewPbx"));
                                                         QApplication::processEvents();
                                                     });
            QVERIFY(opened);
            QCOMPARE(Stored("SELECT location_name FROM location WHERE location_id = 5"),
                     QStringLiteral("Before switches"));
            QCOMPARE(grid->Cells(1, LacRowOfId(grid, "5")), QStringLiteral("Before switches"));
            // "NewPbx" was typed in a dialog that was then cancelled, so the list offers just the
            // two switches the server holds.
            QCOMPARE(ComboItems(form.cbSwitch), (QStringList{"", "Office", "Annex"}));
            // Read again, a location without a switch is not given the switch left without an id.
            QCOMPARE(grid->Cells(3, LacRowOfId(grid, "5")), QStringLiteral("Office"));
            QCOMPARE(grid->Cells(3, LacRowOfId(grid, "6")), QString());
        }));
    }

    // A switch renamed in the switches dialog, the dialog cancelled: nothing is stored, and the locations
    // show the name the switch has now.
    void aSwitchRenamedInACancelledDialogKeepsItsName()
    {
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            TRQGridFrame *grid = form.sgLocations;
            QCOMPARE(grid->Cells(3, LacRowOfId(grid, "5")), QStringLiteral("Office"));
            const bool opened = RunInModal<TCTIEngineForm>([&] { form.btnCTIEngines->click(); },
                                                           [&](TCTIEngineForm &cti) {
                                                               TRQGridFrame *switches = cti.rqgSwitches;
                                                               // Looks for the switch by its shown name. The start
                                                               // value -1 makes the check after the loop fail if
                                                               // the name isn't there, instead of renaming some
                                                               // other row.
                                                               int row = -1;
                                                               for (int r = 1; r < switches->RowCount(); ++r)
                                                                   if (switches->Cells(0, r) == QLatin1String("Office"))
                                                                       row = r;
                                                               QVERIFY(row > 0);
                                                               LacTypeIn(switches, 0, row, QStringLiteral("OfficeW1"));
                                                               QCOMPARE(switches->Cells(0, row), QStringLiteral("OfficeW1"));
                                                           });
            QVERIFY(opened);
            // Cancel stores nothing and undoes nothing: the switch is named as the dialog left it.
            QCOMPARE(grid->Cells(3, LacRowOfId(grid, "5")), QStringLiteral("OfficeW1"));
            // The same order as at the start, with the new name in the old place: the switch is
            // the same object, not a second one beside "Office".
            QCOMPARE(ComboItems(form.cbSwitch), (QStringList{"", "OfficeW1", "Annex"}));
        }));
        QCOMPARE(Stored("SELECT COUNT(*) FROM pbx_switch WHERE switch_name = 'OfficeW1'"), QStringLiteral("0"));
    }

    // One injected refusal is met twice, first when the area is changed and then on OK. Both times
    // the typed name has to stay in the grid and the old one in the table.
    void aRefusedSaveKeepsTheAreaAndTheWindow()
    {
        QVERIFY(StartAll());
        // The fault is tied to the procedure that changes a location. It isn't used up by the
        // first call, since the OK further down is refused too.
        TSpFault fault;
        fault.ResultCode = 1000;
        fault.FaultMessage = QStringLiteral("Not allowed");
        FBed.Host().InjectFault(QStringLiteral("ChangeLocation2"), fault);
        // Filled while the window is open, because the form can't be asked after it has closed.
        bool stayedOpen = false;
        QStringList shown;
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            TRQGridFrame *grid = form.sgLocations;
            LacTypeIn(grid, 1, LacRowOfId(grid, "5"), QStringLiteral("Refused site"));
            MessageBoxHook::Activate();
            MessageDlgExHook::SetNextAnswers({{MsgDlgBtnModalResult(mbYes), false}});
            const int south = form.AreaFilter1->cbOrgArea->findText(QStringLiteral("South"));
            QVERIFY(south >= 0);
            // Picks the other area as a user does. The save question comes first and is answered
            // Yes; since the save is then refused, the filter has to go back to North, as the
            // comparison below shows.
            form.AreaFilter1->ChooseOrgIndex(south);
            QCOMPARE(MessageDlgExHook::Asked().first().Message,
                     QStringLiteral("The organisation area has unsaved changes,\r\nwould you like to save them now?"));
            QCOMPARE(form.AreaFilter1->OrgArea()->DBName(), QStringLiteral("nor"));
            QCOMPARE(grid->Cells(1, LacRowOfId(grid, "5")), QStringLiteral("Refused site"));
            // OK: the same refusal, the window stays open.
            form.btnOK->click();
            QApplication::processEvents();
            stayedOpen = form.isVisible();
            shown = MessageBoxHook::ShownTexts();
        }));
        QVERIFY(stayedOpen);
        // One message for the area change and one for OK. A third would mean that a refusal is
        // reported twice.
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown.first().startsWith(QStringLiteral("The change could not be saved because: ")), qPrintable(shown.first()));
        QCOMPARE(Stored("SELECT location_name FROM location WHERE location_id = 5"), QStringLiteral("Site"));
    }

    // Three windows in one test, because the tick box has to outlive the window it was set in. The
    // question count isn't reset in between; that happens only in cleanup.
    void cancelNeverSavesAndDontAskLastsTheRun()
    {
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            LacTypeIn(form.sgLocations, 1, LacRowOfId(form.sgLocations, "5"), QStringLiteral("Cancelled"));
            form.btnCancel->click();
        }));
        QCOMPARE(Stored("SELECT location_name FROM location WHERE location_id = 5"), QStringLiteral("Site"));
        // Ticked once in one window...
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            LacTypeIn(form.sgLocations, 1, LacRowOfId(form.sgLocations, "5"), QStringLiteral("First"));
            // Yes together with the tick. The page change saves "First", and the Cancel after it
            // has nothing left to drop.
            MessageDlgExHook::SetNextAnswers({{MsgDlgBtnModalResult(mbYes), true}});
            QVERIFY(form.ChangePage(TLocationAccessCodesForm::pgIvrLocations));
            form.btnCancel->click();
        }));
        // The one question asked so far is that of the page change, so the Cancel with an unsaved
        // name in the first window asked nothing.
        QCOMPARE(MessageDlgExHook::Asked().size(), 1);
        // ... and the next window saves on a page change without asking.
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            // This is a new form object, and its flag for page changes is already off: the choice
            // has been carried over from the window before.
            QVERIFY(!form.AskFlags[TLocationAccessCodesForm::sjPage]);
            LacTypeIn(form.sgLocations, 1, LacRowOfId(form.sgLocations, "5"), QStringLiteral("Second"));
            QVERIFY(form.ChangePage(TLocationAccessCodesForm::pgIvrGroups));
            form.btnCancel->click();
        }));
        QCOMPARE(MessageDlgExHook::Asked().size(), 1);
        // "Second" was saved by the page change without a question. The Cancel that followed
        // doesn't take a finished save back.
        QCOMPARE(Stored("SELECT location_name FROM location WHERE location_id = 5"), QStringLiteral("Second"));
    }

    void theSwitchDomainNeedsElevatedAccess_data()
    {
        QTest::addColumn<bool>("elevated");
        QTest::newRow("plain") << false;
        QTest::newRow("with a ticket") << true;
    }
    // Without a ticket the domain cell is locked, and the test checks that its error is still
    // explained. With one, the domain is typed, cleared, mended and saved, and the administration
    // log is read.
    void theSwitchDomainNeedsElevatedAccess()
    {
        QFETCH(bool, elevated);
        FBed.Host().Exec(
            "INSERT INTO pbx_switch (switch_id, switch_name, switch_type) VALUES (3, 'Depot', 'vandro')");
        // The arguments are used when the session starts. The bed is shared by the tests of the
        // class, so they are cleared right after, or the next session would be elevated too.
        FBed.ExtraArguments = elevated ? QStringList{QStringLiteral("-t"), QStringLiteral("T-4711")} : QStringList();
        QVERIFY(StartAll());
        FBed.ExtraArguments.clear();
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            TRQGridFrame *grid = form.sgLocations;
            const int row = LacRowOfId(grid, "5");
            // Column 12 is the switch domain, the one cell whose lock depends on the ticket here.
            QCOMPARE(grid->IsCellEditable(12, row), elevated);
            if (!elevated) {
                // A switch that needs a domain, chosen without the access to type one: the locked domain cell
                // is marked too, with the reason.
                LacTypeIn(grid, 3, row, QStringLiteral("Depot"));
                SettleEvents();
                QVERIFY(!form.btnOK->isEnabled());
                // CellLook gives its result through these two. The locked cell must have the
                // invalid look as well, because the mending value belongs there.
                int scheme = -1, text = -1;
                grid->CellLook(12, row, scheme, text);
                QCOMPARE(scheme, int(gcsInvalid));
                QCOMPARE(grid->OnMarkReason(12, row),
                         QStringLiteral("Switch domain and switch must both be defined or both left blank"));
                // Column 12 is the last one. The wide window brings it into view, so the point for
                // the hint lies inside the visible part of the grid.
                form.resize(1300, 500);
                SettleEvents();
                const QString hint = LacHintAt(grid, 12, row, 10);
                // The hint is wrapped, and a line may end inside the sentence looked for. With the
                // breaks turned into blanks the search doesn't depend on where it was wrapped.
                QVERIFY2(QString(hint).replace(QStringLiteral("\r\n"), QStringLiteral(" "))
                             .contains(QStringLiteral("both be defined or both left blank")),
                         qPrintable(hint));
                // Leaves the window's function, not the test. The checks after the window are for
                // the elevated run only and have their own condition.
                return;
            }
            // An mxone switch needs no domain: typing one and clearing it again is judged by the plainer rule.
            LacTypeIn(grid, 12, row, QStringLiteral("site.pbx.example"));
            QCOMPARE(form.GetError(grid, 12, row), QString());
            LacTypeIn(grid, 3, row, QString());
            LacTypeIn(grid, 12, row, QString());
            QCOMPARE(form.GetError(grid, 12, row), QString());
            LacTypeIn(grid, 3, row, QStringLiteral("Office"));
            QCOMPARE(form.GetError(grid, 3, row), QString());
            // Editing the domain cell itself is judged differently: once it is cleared while
            // Office is chosen, one of the two is blank and the error comes, although the same
            // pair was accepted a few lines above.
            LacTypeIn(grid, 12, row, QStringLiteral("x"));
            LacTypeIn(grid, 12, row, QString());
            QCOMPARE(form.GetError(grid, 12, row),
                     QStringLiteral("Switch domain and switch must both be defined or both left blank"));
            QVERIFY(!form.btnOK->isEnabled());
            LacTypeIn(grid, 12, row, QStringLiteral("site.pbx.example"));
            QVERIFY(form.btnOK->isEnabled());
            // A new location with a domain is added with the ticket in the administration log.
            LacTypeIn(grid, 0, grid->RowCount() - 1, QStringLiteral("9"));
            const int added = LacRowOfId(grid, "9");
            LacTypeIn(grid, 1, added, QStringLiteral("Domain site"));
            LacTypeIn(grid, 3, added, QStringLiteral("Office"));
            LacTypeIn(grid, 12, added, QStringLiteral("domain.pbx.example"));
            form.btnOK->click();
        }));
        if (elevated) {
            QCOMPARE(Stored("SELECT switch_customer_id FROM location WHERE location_id = 9"),
                     QStringLiteral("domain.pbx.example"));
            // The log's entries are collected in the connection, so they are sent off before the
            // table is read. The connection may be absent, hence the check.
            if (TVQConnection *connection = VQConnection())
                connection->FlushAdminLog();
            // "new 1" is the operation, adding a location, followed by the mark that a ticket was
            // required.
            QCOMPARE(Stored("SELECT operation || ' ' || required_ticket FROM admin_log WHERE object_name = '9' AND "
                            "object_class_name = 'locationDns'"),
                     QStringLiteral("new 1"));
        }
    }

    // The first page's chain: the targets follow the origin's kind, a new code opens its prefix and is saved
    // with both areas; the same two ends are refused.
    void theFirstPageMakesCodesFromItsChoices()
    {
        // A second extension location in North, so that the target list has more than one entry
        // and a "first item chosen" can be told from a chosen one.
        FBed.Host().Exec("INSERT INTO location (location_id, location_name, orgarea_name, location_type) "
                         "VALUES (6, 'Depot', 'nor', 'dn')");
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            QVERIFY(form.ChangePage(TLocationAccessCodesForm::pgAccessCodes));
            TRQGridFrame *grid = form.sgAccessCodes;
            QCOMPARE(LacObjectRows(grid), 0);
            // An IVR location as origin: extension locations only.
            const int blank = grid->RowCount() - 1;
            grid->GoToCell(0, blank);
            grid->Edit(0, blank);
            // Extension locations first, then the IVR location. "Park group" is missing because a
            // group can be a target but not an origin here.
            QCOMPARE(ComboItems(form.cbLocationFrom), (QStringList{"Depot", "Site", "IVR north"}));
            form.cbLocationFrom->setCurrentIndex(form.cbLocationFrom->findText(QStringLiteral("IVR north")));
            QCOMPARE(ComboItems(form.cbLocationTo), (QStringList{"Depot", "Site"}));
            // Changing the origin fills the target list again at once, before the cell is left:
            // with Site as origin the group comes in, which it didn't with the IVR location.
            form.cbLocationFrom->setCurrentIndex(form.cbLocationFrom->findText(QStringLiteral("Site")));
            QCOMPARE(ComboItems(form.cbLocationTo), (QStringList{"Depot", "Site", "Park group"}));
            grid->CommitEditor();
            SettleEvents();
            // "To location" opens with its first item chosen.
            QCOMPARE(grid->CurrentEditor(), form.cbLocationTo);
            QCOMPARE(form.cbLocationTo->currentText(), QStringLiteral("Depot"));
            LacChooseOpen(grid, 1, QStringLiteral("Park group"));
            const int row = LacRowOfCode(grid, QStringLiteral("Site"), QStringLiteral("Park group"));
            QVERIFY(row > 0);
            // After the target the chain goes on to the prefix, column 2, and opens its editor, so
            // the text can be set without going to the cell.
            QCOMPARE(grid->Col(), 2);
            QVERIFY(grid->CurrentEditor() == form.edtACPrefix);
            form.edtACPrefix->setText(QStringLiteral("44"));
            grid->CommitEditor();
            // A new code starts with the delay 0, which is the 0 at the end of the stored text
            // below.
            QCOMPARE(grid->Cells(3, row), QStringLiteral("0 = no delay"));
            QVERIFY(!grid->RQObjects(grid->RowCount() - 1));
            QCOMPARE(grid->Cells(0, grid->RowCount() - 1), QString());
            QVERIFY(form.btnOK->isEnabled());

            // The same two ends again: the row held is chosen, nothing is added.
            LacChooseFirst(grid, QStringLiteral("Site"));
            // The message about the doubled code comes while LacChooseOpen works off its events,
            // so the answer has to be queued before that call.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            LacChooseOpen(grid, 1, QStringLiteral("Park group"));
            QCOMPARE(MessageBoxHook::ShownTexts().value(0),
                     QStringLiteral("An access code from Site to Park group already exists."));
            QCOMPARE(LacObjectRows(grid), 1);
            // The grid has gone to the code that is already there, and the blank row has been
            // emptied again for another try.
            QCOMPARE(grid->Row(), row);
            QCOMPARE(grid->Cells(0, grid->RowCount() - 1), QString());
            QVERIFY(form.ConfirmSave(TLocationAccessCodesForm::sjForm));
        }));
        // Read from left to right: origin area "nor", no target area since a group has none,
        // prefix 44 and delay 0.
        QCOMPARE(Stored("SELECT orgarea_name_from || '/' || orgarea_name_to || '/' || no_prefix_out || '/' || ivr_info "
                        "FROM location_to_location WHERE location_name_from = 'Site'"),
                 QStringLiteral("nor//44/0"));
    }

    // A code into an area the administrator has no access to: its row shows with the area the reader made up
    // for it, and a save of the page's other changes writes it back as stored.
    void aCodeIntoAnAreaOutsideTheUsersIsKept()
    {
        // The user has rights on the areas "nor" and "sou" only, so the form doesn't get this
        // location with the others and the code's target has to be made up from the code's own
        // row.
        FBed.Host().Exec("INSERT INTO location (location_id, location_name, orgarea_name, location_type) "
                         "VALUES (8, 'Faraway', 'far', 'dn')");
        FBed.Host().Exec(
            "INSERT INTO location_to_location (orgarea_name_from, location_name_from, "
            "orgarea_name_to, location_name_to, no_prefix_out, ivr_info) VALUES "
            "('nor', 'Site', 'far', 'Faraway', '78', 0), ('nor', 'Site', '', 'Park group', '44', 0)");
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            QVERIFY(form.ChangePage(TLocationAccessCodesForm::pgAccessCodes));
            TRQGridFrame *grid = form.sgAccessCodes;
            const int far = LacRowOfCode(grid, QStringLiteral("Site"), QStringLiteral("Faraway"));
            QVERIFY(far > 0);
            const auto *code = static_cast<const TAccessCode *>(grid->RQObjects(far));
            // The made-up target has to carry the real area name. The area is part of what a save
            // writes, so a blank one here would change the stored code.
            QCOMPARE(code->OrgNameTo(), QStringLiteral("far"));
            QVERIFY(grid->Cells(1, far).contains(QStringLiteral("Faraway")));
            QCOMPARE(grid->Cells(2, far), QStringLiteral("78"));
            const int park = LacRowOfCode(grid, QStringLiteral("Site"), QStringLiteral("Park group"));
            QVERIFY(park > 0);
            // Only the other code is changed. The save of the page must still leave the row with
            // the unknown area as it was.
            LacTypeIn(grid, 2, park, QStringLiteral("45"));
            QVERIFY(form.ConfirmSave(TLocationAccessCodesForm::sjForm));
        }));
        QCOMPARE(Stored("SELECT orgarea_name_from || '/' || orgarea_name_to || '/' || no_prefix_out || '/' || ivr_info "
                        "FROM location_to_location WHERE location_name_to = 'Faraway'"),
                 QStringLiteral("nor/far/78/0"));
        QCOMPARE(Stored("SELECT no_prefix_out FROM location_to_location WHERE location_name_to = 'Park group'"),
                 QStringLiteral("45"));
        // Still two rows: the save neither dropped the code into "far" nor added it a second time.
        QCOMPARE(Stored("SELECT COUNT(*) FROM location_to_location"), QStringLiteral("2"));
    }

    // The IVR pages' chains: from an IVR location to an area's extension location (no origin area), and
    // from an area's extension location to an IVR group (no target area); leaving the first cell without a
    // choice empties the blank row.
    void theIvrPagesMakeCodesFromTheirChoices()
    {
        FBed.Host().Exec("INSERT INTO location (location_id, location_name, orgarea_name, location_type) "
                         "VALUES (7, 'Harbour', 'sou', 'dn')");
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            QVERIFY(form.ChangePage(TLocationAccessCodesForm::pgIvrAccessCodes));
            TRQGridFrame *grid = form.sgIvrAccessCodes;
            // Left without a choice: the row stays blank and nothing else opens.
            const int blank = grid->RowCount() - 1;
            grid->GoToCell(0, blank);
            grid->Edit(0, blank);
            QCOMPARE(ComboItems(form.cbIvrLocationFrom), QStringList{"IVR north"});
            // Index -1 is no choice, as when the user opens the cell and leaves it. The commit
            // must not start a code from it.
            form.cbIvrLocationFrom->setCurrentIndex(-1);
            grid->CommitEditor();
            QApplication::processEvents();
            QCOMPARE(grid->Cells(0, blank), QString());
            QVERIFY(!grid->CurrentEditor());
            QVERIFY(form.btnOK->isEnabled());

            LacChooseFirst(grid, QStringLiteral("IVR north"));
            // The first choice makes a half-finished code, so OK is off until the chain has all it
            // needs. It comes back once the prefix has been given.
            QVERIFY(!form.btnOK->isEnabled());
            LacChooseOpen(grid, 1, QStringLiteral("South"));
            // The area chosen in column 1 narrows the targets to its own extension locations, so
            // Site in North isn't offered.
            QCOMPARE(ComboItems(form.cbIvrLocationTo), QStringList{"Harbour"});
            LacChooseOpen(grid, 2, QStringLiteral("Harbour"));
            QVERIFY(LacRowOfCode(grid, QStringLiteral("IVR north"), QStringLiteral("Harbour")) > 0);
            QVERIFY(grid->CurrentEditor() == form.edtIvrACPrefix);
            form.edtIvrACPrefix->setText(QStringLiteral("71"));
            grid->CommitEditor();
            QVERIFY(form.btnOK->isEnabled());

            // The new code is unsaved when the page is left, so the question comes and Yes stores
            // it. The first of the two queries at the end depends on this.
            MessageDlgExHook::SetNextAnswers({{MsgDlgBtnModalResult(mbYes), false}});
            QVERIFY(form.ChangePage(TLocationAccessCodesForm::pgIvrGrAccessCodes));
            // From here on the other page's grid is meant. Its columns are in another order: area
            // and origin first, then the group.
            grid = form.sgIvrGroupAccessCodes;
            LacChooseFirst(grid, QStringLiteral("North"));
            LacChooseOpen(grid, 1, QStringLiteral("Site"));
            QCOMPARE(ComboItems(form.cbIvrGroupTo), QStringList{"Park group"});
            LacChooseOpen(grid, 2, QStringLiteral("Park group"));
            const int row = LacRowOfCode(grid, QStringLiteral("Site"), QStringLiteral("Park group"));
            QVERIFY(row > 0);
            QCOMPARE(grid->Cells(0, row), QStringLiteral("North"));
            // The chain has already opened the prefix editor of this page, so its text is set
            // directly.
            form.edtGrACPrefix->setText(QStringLiteral("9"));
            grid->CommitEditor();
            QVERIFY(form.ConfirmSave(TLocationAccessCodesForm::sjForm));
        }));
        // The page change saved the first code (its question answered Yes).
        QCOMPARE(Stored("SELECT orgarea_name_from || '/' || orgarea_name_to || '/' || no_prefix_out FROM "
                        "location_to_location WHERE location_name_from = 'IVR north'"),
                 QStringLiteral("/sou/71"));
        QCOMPARE(Stored("SELECT orgarea_name_from || '/' || orgarea_name_to || '/' || no_prefix_out FROM "
                        "location_to_location WHERE location_name_to = 'Park group'"),
                 QStringLiteral("nor//9"));
    }

    // The first page follows its own area filter; without a current area it shows and offers nothing.
    void theFirstPageFollowsItsArea()
    {
        FBed.Host().Exec("INSERT INTO location (location_id, location_name, orgarea_name, location_type) "
                         "VALUES (7, 'Harbour', 'sou', 'dn')");
        // One code starts in North and one in South, and both end in South. That tells a filter on
        // the origin's area from one on the target's.
        FBed.Host().Exec(
            "INSERT INTO location_to_location (orgarea_name_from, location_name_from, orgarea_name_to, "
            "location_name_to, no_prefix_out, ivr_info) VALUES ('nor', 'Site', 'sou', 'Harbour', '12', 1), "
            "('sou', 'Harbour', 'sou', 'Harbour', '13', 1)");
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            QVERIFY(form.ChangePage(TLocationAccessCodesForm::pgAccessCodes));
            QCOMPARE(form.AreaFilter2->OrgArea(), CurrentUser()->CurrentArea());
            QCOMPARE(LacObjectRows(form.sgAccessCodes), 1);
            ChooseArea(form.AreaFilter2, QStringLiteral("South"));
            QApplication::processEvents();
            QCOMPARE(TRQObject::SafeDBName(CurrentUser()->CurrentArea()), QStringLiteral("sou"));
            // If the target's area counted, both codes would show here. Only the one that starts
            // in South does, and its prefix 13 tells it from the other.
            QCOMPARE(LacObjectRows(form.sgAccessCodes), 1);
            QCOMPARE(form.sgAccessCodes->Cells(2, 1), QStringLiteral("13"));

            // The page is loaded by hand because setting the user's area directly doesn't go
            // through the filter. Neither rows nor origins may be left over from South.
            CurrentUser()->SetCurrentArea(nullptr);
            form.LoadAccessCodesPage();
            QCOMPARE(LacObjectRows(form.sgAccessCodes), 0);
            const int blank = form.sgAccessCodes->RowCount() - 1;
            form.sgAccessCodes->GoToCell(0, blank);
            form.sgAccessCodes->Edit(0, blank);
            QCOMPARE(form.cbLocationFrom->count(), 0);
            // Closes the editor without committing, so the blank row isn't turned into anything
            // before the window closes.
            form.sgAccessCodes->HideEditor();
        }));
    }

    // A loaded undefined delay: the picture in the header and on its row; another delay chosen takes the
    // row's picture away but keeps the header's until the page is read again, and the reminder stops.
    void anUndefinedDelayIsMarkedUntilThePageIsReadAgain()
    {
        // The delay -1 can only come from the table, since the form doesn't offer it. It is
        // therefore put in before the window opens.
        FBed.Host().Exec(
            "INSERT INTO location_to_location (orgarea_name_from, location_name_from, orgarea_name_to, "
            "location_name_to, no_prefix_out, ivr_info) VALUES ('nor', 'Site', '', 'Park group', '55', -1)");
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            QVERIFY(form.ChangePage(TLocationAccessCodesForm::pgAccessCodes));
            // Warns() is the state of the header's picture and Marked() that of a row's. Both
            // belong to the grid type that the form makes for this page, hence the cast.
            auto *grid = static_cast<LocationAccess::TWarningGrid *>(form.sgAccessCodes);
            const int row = LacRowOfCode(grid, QStringLiteral("Site"), QStringLiteral("Park group"));
            QVERIFY(grid->Warns());
            QVERIFY(grid->Marked(grid->RQObjects(row), row));
            QVERIFY(form.UndefinedAccessCode());
            LacTypeIn(grid, 3, row, QStringLiteral("1 = short delay"));
            QVERIFY(grid->Warns());
            QVERIFY(!grid->Marked(grid->RQObjects(row), row));
            QVERIFY(!form.UndefinedAccessCode());
            // The count before the save is the base for comparison. With no undefined delay left,
            // the save must not add a question to it.
            const auto asked = MessageDlgExHook::Asked().size();
            QVERIFY(form.ConfirmSave(TLocationAccessCodesForm::sjForm));
            QCOMPARE(MessageDlgExHook::Asked().size(), asked);
            // Reading the page again is what clears the header's picture. The save alone doesn't,
            // so this order shows both halves of the rule.
            form.LoadAccessCodesPage();
            QVERIFY(!grid->Warns());
        }));
        QCOMPARE(Stored("SELECT ivr_info FROM location_to_location WHERE location_name_to = 'Park group'"),
                 QStringLiteral("1"));
    }

    // A switch without links chosen on a row: the row and the column's header are marked at once with the
    // warning sign (amber, never a blue disc that reads as a radio button).
    void aChosenSwitchWithoutLinksIsMarked()
    {
        FBed.Host().Exec(
            "INSERT INTO pbx_switch (switch_id, switch_name, switch_type) VALUES (3, 'Depot', 'vandro')");
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            // Wide enough for the Switch column to be in view, since both its header and its cell
            // are looked at as pixels below.
            form.resize(1100, 500);
            QApplication::processEvents();
            QCOMPARE(form.NoLinkSwitchCount, 0);
            const int site = LacRowOfId(form.sgLocations, "5");
            // The header is painted again for its triangle once the switch is chosen.
            QWidget *header = form.sgLocations->Grid()->horizontalHeader()->viewport();
            SettleEvents();
            // Gathers the parts of the header that are painted while it is installed. It returns
            // false, so the header still gets the events and paints itself as usual.
            struct TPaintWatch : QObject
            {
                QRegion Painted;
                bool eventFilter(QObject *, QEvent *E) override
                {
                    if (E->type() == QEvent::Paint)
                        Painted += static_cast<QPaintEvent *>(E)->region();
                    return false;
                }
            } watch;
            // Installed after the events have settled, so paints left over from the resizing don't
            // count as the answer to the chosen switch.
            header->installEventFilter(&watch);
            LacTypeIn(form.sgLocations, 3, site, QStringLiteral("Depot"));
            SettleEvents();
            // The watch is a local object. Taking it off here also keeps later paints out of the
            // region that is checked.
            header->removeEventFilter(&watch);
            QHeaderView *hv = form.sgLocations->Grid()->horizontalHeader();
            // A point inside the picture, 6 pixels left of the column's right edge: with the
            // column starting at 200 and 120 wide, x is 200 + 120 - 6 = 314.
            const QPoint triangle(hv->sectionViewportPosition(3) + hv->sectionSize(3) - 6, hv->height() / 2);
            QVERIFY(watch.Painted.contains(triangle));
            QCOMPARE(form.sgLocations->Cells(3, site), QStringLiteral("Depot"));
            QCOMPARE(form.NoLinkSwitchCount, 1);
            // Away from the row, so that its cell is drawn unselected.
            form.sgLocations->GoToCell(1, site);
            QApplication::processEvents();
            QTableView *view = form.sgLocations->Grid();
            const QRect cell = view->visualRect(view->model()->index(site - TRQGridFrame::FixedRows(), 3));
            // The viewport is drawn into an image, and the cell's rectangle is used for its pixels
            // directly. That fits as long as the screen has a scale factor of 1.
            const QImage shot = view->viewport()->grab().toImage();
            int amber = 0, blue = 0;
            // The picture takes the right end of the cell, so the last 17 columns of pixels are
            // enough and the name beside it isn't counted.
            for (int x = cell.right() - 16; x <= cell.right(); ++x)
                for (int y = cell.top(); y <= cell.bottom(); ++y) {
                    const QColor c = shot.pixelColor(x, y);
                    // Amber is a strong red, a middle green and almost no blue: (240, 170, 20)
                    // counts, a plain red (240, 40, 20) doesn't. Blue means much blue and little
                    // red.
                    amber += c.red() > 200 && c.green() > 140 && c.green() < 200 && c.blue() < 60 ? 1 : 0;
                    blue += c.blue() > 150 && c.red() < 60 ? 1 : 0;
                }
            // A sign with smooth edges has many mixed pixels that match neither test, so ten clear
            // ones are enough. No blue one is allowed.
            QVERIFY2(amber >= 10, qPrintable(QString::number(amber)));
            QCOMPARE(blue, 0);
        }));
    }

    // A switch without links in the Switch drop-down: the warning picture at the right of its name, in the
    // open list and on the drop-down's face, the name cut with an ellipsis left of it when the room is short.
    void theSwitchDropDownShowsTheWarningAtTheRight()
    {
        FBed.Host().Exec(
            "INSERT INTO pbx_switch (switch_id, switch_name, switch_type) VALUES (3, 'Depot', 'vandro')");
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            QComboBox *box = form.cbSwitch;
            const int depot = box->findText(QStringLiteral("Depot"));
            // Index 0 is the empty item, so a real switch has to come after it. -1 for a missing
            // one fails here too.
            QVERIFY(depot > 0);
            QVERIFY(!box->itemIcon(depot).isNull());
            // Amber pixels of the picture in the columns [From, To] of an image.
            const auto amber = [](const QImage &Img, int From, int To) {
                int n = 0;
                for (int x = std::max(0, From); x <= To && x < Img.width(); ++x)
                    for (int y = 0; y < Img.height(); ++y) {
                        const QColor c = Img.pixelColor(x, y);
                        n += c.red() > 200 && c.green() > 140 && c.green() < 200 && c.blue() < 60 ? 1 : 0;
                    }
                return n;
            };
            struct TCase
            {
                const char *Where;
                int Width;
            };
            // At 200 pixels there is room for the name and the picture, at 40 there isn't. In both
            // cases the picture has to be whole and nothing amber may lie left of it.
            for (const TCase &c : {TCase{"wide", 200}, TCase{"narrow", 40}}) {
                // The open list's item.
                QStyleOptionViewItem option;
                option.initFrom(box->view());
                option.widget = box->view();
                option.rect = QRect(0, 0, c.Width, 20);
                option.state |= QStyle::State_Enabled;
                QImage item(option.rect.size(), QImage::Format_ARGB32);
                item.fill(Qt::white);
                {
                    // The painter lives in a block of its own because it has to end before the
                    // image is read.
                    QPainter p(&item);
                    box->view()->itemDelegate()->paint(&p, option, box->model()->index(depot, 0));
                }
                // With a width of 200 the picture has to lie in columns 184 to 199 and columns 0
                // to 183 must be free of it. With 40 it is 24 to 39 and 0 to 23.
                QVERIFY2(amber(item, c.Width - 16, c.Width - 1) >= 10, c.Where);
                QVERIFY2(amber(item, 0, c.Width - 17) == 0, c.Where);
                // The face.
                box->setCurrentIndex(depot);
                // The 30 extra pixels leave room for the arrow and the frame, so the text field
                // comes out about as wide as the list's item.
                box->resize(c.Width + 30, 24);
                const QImage face = box->grab().toImage();
                QStyleOptionComboBox look;
                look.initFrom(box);
                // The style is asked where the text field ends, because the arrow's width differs
                // between styles. The picture is expected at that end, not at the end of the whole
                // box.
                const QRect field =
                    box->style()->subControlRect(QStyle::CC_ComboBox, &look, QStyle::SC_ComboBoxEditField, box);
                QVERIFY2(amber(face, field.right() - 16, field.right()) >= 10, c.Where);
                QVERIFY2(amber(face, 0, field.right() - 17) == 0, c.Where);
            }
            // The open list is as wide as the name and the picture need.
            QVERIFY(box->view()->itemDelegate()->sizeHint(QStyleOptionViewItem(), box->model()->index(depot, 0)).width() >=
                    box->fontMetrics().horizontalAdvance(QStringLiteral("Depot")) + 11);
        }));
    }

    // A switch picked from the open list against the domain rule (a vandro switch for a location without a
    // domain) is the location's switch all the same: its row is marked at once when it has no links, the
    // mark goes with a linked switch picked back, and the domain typed afterwards saves the switch picked.
    void aSwitchPickedAgainstTheDomainRuleIsTaken()
    {
        FBed.Host().Exec(
            "INSERT INTO pbx_switch (switch_id, switch_name, switch_type) VALUES (3, 'Depot', 'vandro')");
        FBed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
        QVERIFY(StartAll());
        FBed.ExtraArguments.clear();
        // The list is really opened and clicked here, so the window has to be shown.
        QVERIFY(FBed.InShownWindow([&](TLocationAccessCodesForm &form) {
            auto *grid = static_cast<LocationAccess::TWarningGrid *>(form.sgLocations);
            const int site = LacRowOfId(grid, "5");
            // Asks the location itself for its switch. The cell could show the picked name while
            // the object still had the old switch, which is the difference this test looks for.
            const auto chosen = [&] {
                const auto *l = static_cast<const TLocation *>(grid->RQObjects(site));
                return l && l->Switch() ? l->Switch()->GuiName() : QString();
            };
            const QString domainError = QStringLiteral("Switch domain and switch must both be defined or both left blank");
            // Error serves only as a yes or no: any text means the domain error is expected, an
            // empty one that there is none and OK is enabled.
            struct TPick
            {
                const char *Switch;
                int NoLinks;
                const char *Error;
            };
            // Depot, Office and Depot again: the mark and the error have to come, go and come back
            // on the same row, so neither may be left over from the pick before.
            for (const TPick &pick : {TPick{"Depot", 1, "rule"}, TPick{"Office", 0, ""}, TPick{"Depot", 1, "rule"}}) {
                LacClickIn(grid, 3, site, QString::fromLatin1(pick.Switch));
                QCOMPARE(grid->Cells(3, site), QString::fromLatin1(pick.Switch));
                QCOMPARE(chosen(), QString::fromLatin1(pick.Switch));
                QCOMPARE(form.NoLinkSwitchCount, pick.NoLinks);
                QCOMPARE(grid->Marked(grid->RQObjects(site), site), pick.NoLinks > 0);
                QCOMPARE(form.GetError(grid, 3, site), *pick.Error ? domainError : QString());
                QCOMPARE(form.btnOK->isEnabled(), !*pick.Error);
            }
            // The domain was the missing half. Typing it clears the error that was set on the
            // Switch cell, without the switch being picked again.
            LacTypeIn(grid, 12, site, QStringLiteral("depot.pbx.example"));
            QVERIFY(form.btnOK->isEnabled());
            form.btnOK->click();
        }));
        // Switch 3 is Depot. The pick made while the rule was broken is the one that was saved,
        // along with the domain typed later.
        QCOMPARE(Stored("SELECT switch_id || ' ' || switch_customer_id FROM location WHERE location_id = 5"),
                 QStringLiteral("3 depot.pbx.example"));
    }

    // A link added in the switches window for another engine, prefilled with the name of a link a switch
    // already has and then moved to another switch, leaves the first switch linked: when the window
    // closes, that switch's location is not marked, and the switch the link moved to is no longer offered
    // as one without links.
    void aLinkMovedToAnotherSwitchLeavesTheFirstOneLinked()
    {
        FBed.Host().Exec(
            "INSERT INTO pbx_switch (switch_id, switch_name, switch_type) VALUES (3, 'Depot', 'vandro')");
        // The second engine has no links yet. Its links grid is therefore empty, and the blank row
        // is where the new link is made.
        FBed.Host().Exec("INSERT INTO cti_engine (cti_engine_id, cti_engine_name, server_address, is_active) VALUES "
                         "(2, 'Backup', 'node2@cti', 0)");
        QVERIFY(StartAll());
        QVERIFY(FBed.InShownWindow([&](TLocationAccessCodesForm &form) {
            auto *grid = static_cast<LocationAccess::TWarningGrid *>(form.sgLocations);
            const int depot = form.cbSwitch->findText(QStringLiteral("Depot"));
            QVERIFY(depot > 0);
            // The picture at Depot is the sign of a switch without links. It is checked before and
            // after the dialog, so its absence at the end is a real change.
            QVERIFY(!form.cbSwitch->itemIcon(depot).isNull());
            QCOMPARE(form.NoLinkSwitchCount, 0);
            const bool opened = RunInModal<TCTIEngineForm>([&] { form.btnCTIEngines->click(); }, [&](TCTIEngineForm &cti) {
                // The links grid shows the links of the engine chosen in the other grid, so the
                // engine comes first and the events settle before the blank row is counted.
                cti.rqgEngines->GoToCell(0, GridRowOfName(cti.rqgEngines, QStringLiteral("Backup")));
                SettleEvents();
                TRQGridFrame *links = cti.rqgLinks;
                const int blank = links->RowCount() - 1;
                links->GoToCell(0, blank);
                links->Edit(0, blank);
                SettleEvents();
                auto *name = qobject_cast<QLineEdit *>(links->CurrentEditor());
                QVERIFY2(name, "no name editor");
                // The name comes prefilled with that of the link the other engine has, L1, which
                // is the case the test is about. Return takes it as it stands.
                QCOMPARE(name->text(), QStringLiteral("L1"));
                QTest::keyClick(name, Qt::Key_Return);
                SettleEvents();
                // The new link's switch is the one its name's link has, and its cell opens.
                const int added = GridRowOfName(links, QStringLiteral("L1"));
                QCOMPARE(links->Cells(1, added), QStringLiteral("Office"));
                QCOMPARE(links->Col(), 1);
                // The cell for the switch has been opened by the chain, so the item is picked
                // without opening the editor again. This is the step that moves the new link from
                // Office to Depot.
                LacClickInOpen(links, QStringLiteral("Depot"));
                QCOMPARE(links->Cells(1, added), QStringLiteral("Depot"));
                cti.btnCancel->click();
            });
            QVERIFY(opened);
            SettleEvents();
            const int site = LacRowOfId(grid, "5");
            QCOMPARE(grid->Cells(3, site), QStringLiteral("Office"));
            // The old link of Office must still count. If the move had taken Office's own link
            // along, location 5 would be marked here and the count would be 1.
            QCOMPARE(form.NoLinkSwitchCount, 0);
            QVERIFY(!grid->Marked(grid->RQObjects(site), site));
            QVERIFY(!grid->Warns());
            // Cancel undid nothing of the dialog: Depot keeps the link moved to it, unsaved.
            QVERIFY(form.cbSwitch->itemIcon(form.cbSwitch->findText(QStringLiteral("Depot"))).isNull());
            // The missing picture at Depot comes from the link in memory. The table shows that the
            // cancelled dialog wrote nothing.
            QCOMPARE(Stored("SELECT COUNT(*) FROM cti_link WHERE switch_id = 3"), QStringLiteral("0"));
        }));
    }

    // A link added in the switches dialog and the dialog cancelled: nothing is stored, the link is there
    // again when the dialog opens next, and that dialog's OK stores it.
    void aLinkAddedInACancelledDialogIsKeptForTheNextOpening()
    {
        FBed.Host().Exec("INSERT INTO cti_engine (cti_engine_id, cti_engine_name, server_address, is_active) VALUES "
                         "(2, 'Backup', 'node2@cti', 0)");
        QVERIFY(StartAll());
        // Filled in the second dialog and compared after the window. Inside the first dialog the
        // same name stands for the grid of links.
        QStringList links;
        QVERIFY(FBed.InShownWindow([&](TLocationAccessCodesForm &form) {
            // Used in both dialogs: a newly opened one doesn't have to stand on the Backup engine,
            // and the links shown follow the engine chosen.
            const auto chooseBackup = [](TCTIEngineForm &cti) {
                cti.rqgEngines->GoToCell(0, GridRowOfName(cti.rqgEngines, QStringLiteral("Backup")));
                SettleEvents();
            };
            QVERIFY(RunInModal<TCTIEngineForm>([&] { form.btnCTIEngines->click(); }, [&](TCTIEngineForm &cti) {
                chooseBackup(cti);
                TRQGridFrame *links = cti.rqgLinks;
                const int blank = links->RowCount() - 1;
                links->GoToCell(0, blank);
                links->Edit(0, blank);
                SettleEvents();
                auto *name = qobject_cast<QLineEdit *>(links->CurrentEditor());
                QVERIFY2(name, "no name editor");
                QTest::keyClick(name, Qt::Key_Return);
                SettleEvents();
                // After the name the chain opens the cell for the switch. Closing it without a
                // choice keeps the switch that came with the name, Office.
                links->HideEditor();
                QVERIFY(GridRowOfName(links, QStringLiteral("L1")) > 0);
                cti.btnCancel->click();
            }));
            SettleEvents();
            QCOMPARE(Stored("SELECT COUNT(*) FROM cti_link WHERE cti_engine_id = 2"), QStringLiteral("0"));
            QVERIFY(RunInModal<TCTIEngineForm>([&] { form.btnCTIEngines->click(); }, [&](TCTIEngineForm &cti) {
                chooseBackup(cti);
                // Rows without an object, like the blank one, are passed over. The added " new"
                // tells a link that was never stored from one read from the server.
                for (int r = 1; r < cti.rqgLinks->RowCount(); ++r)
                    if (const TRQObject *o = cti.rqgLinks->RQObjects(r))
                        links << o->GuiName() + (o->IsNew() ? QStringLiteral(" new") : QString());
                // The first dialog was cancelled and this one only looked at, so it is this OK
                // that stores the link made earlier.
                cti.btnOK->click();
            }));
            SettleEvents();
        }));
        QCOMPARE(links, QStringList{"L1 new"});
        // "L1 1" is the name and switch 1, Office, as filled in along with the prefilled name.
        QCOMPARE(Stored("SELECT cti_link_name || ' ' || switch_id FROM cti_link WHERE cti_engine_id = 2"),
                 QStringLiteral("L1 1"));
    }

    // Another area whose rows need wider columns than the first one's: the window widens for them (as far as
    // the screen allows) instead of cutting the comment and leaving the last columns to scroll sideways to.
    void anotherAreasWiderRowsWidenTheWindow()
    {
        // The comment and the domain fill the last two columns, which are empty for location 5.
        // The first area therefore opens with a narrower window than this row needs.
        FBed.Host().Exec("INSERT INTO location (location_id, location_name, orgarea_name, location_type, country_name, "
                         "switch_id, comment, switch_customer_id, max_queued_ivr_calls, max_parked_ivr_calls) VALUES "
                         "(40, 'Harbour', 'sou', 'dn', 'SE', 2, 'Opens in spring', "
                         "'hb.pbx.example', -1, -1)");
        QVERIFY(StartAll());
        QVERIFY(FBed.InShownWindow([&](TLocationAccessCodesForm &form) {
            TRQGridFrame *grid = form.sgLocations;
            QCOMPARE(form.AreaFilter1->cbOrgArea->currentText(), QStringLiteral("North"));
            ChooseArea(form.AreaFilter1, QStringLiteral("South"));
            SettleEvents();
            QCOMPARE(grid->Cells(1, LacRowOfId(grid, "40")), QStringLiteral("Harbour"));
            // If the window took the whole screen it couldn't grow any more, and the checks below
            // would say nothing about the widening. The wide test screen set at the end is there
            // for this.
            QVERIFY2(form.frameGeometry().width() < form.screen()->availableGeometry().width(),
                     "the rows fit on the screen");
            // FindCutCell puts the place of the first cut cell in these two, so a failure names
            // the column and the row.
            int col = -1, row = -1;
            QVERIFY2(!grid->FindCutCell(col, row), qPrintable(QStringLiteral("column %1 row %2").arg(col).arg(row)));
            QCOMPARE(grid->MissingWidth(), 0);
        }));
    }

    // The hints over the warning pictures: the header's and a marked row's, none beside the picture.
    void theWarningPicturesExplainThemselves()
    {
        FBed.Host().Exec(
            "INSERT INTO location_to_location (orgarea_name_from, location_name_from, orgarea_name_to, "
            "location_name_to, no_prefix_out, ivr_info) VALUES ('nor', 'Site', '', 'Park group', '55', -1)");
        FBed.Host().Exec(
            "INSERT INTO pbx_switch (switch_id, switch_name, switch_type) VALUES (3, 'Depot', 'vandro')");
        // Location 9 uses a switch without links from the start, so the header and the row have
        // their pictures as soon as the page is read.
        FBed.Host().Exec("INSERT INTO location (location_id, location_name, orgarea_name, location_type, "
                         "country_name, switch_id) VALUES (9, 'Harbour', 'nor', 'dn', 'SE', 3)");
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            form.resize(1100, 500);
            QApplication::processEvents();
            QVERIFY(form.NoLinkSwitchCount > 0);
            const int harbour = LacRowOfId(form.sgLocations, "9");
            // Row 0 asks for the header's hint. Four pixels from the right edge is over the
            // picture, where its explanation shows.
            QCOMPARE(LacHintAt(form.sgLocations, 3, 0, 4),
                     QStringLiteral("Switches marked with this sign\r\nhas no links connected to it."));
            QCOMPARE(LacHintAt(form.sgLocations, 3, harbour, 4),
                     QStringLiteral("This switch has no links yet.\r\nConnect links to it to make the\r\n"
                                    "location work with server based CTI."));

            // The country's hint names its special numbers.
            const QString country = LacHintAt(form.sgLocations, 4, harbour, 20);
            // The pointer is moved further in, over the cell of a location in SE. Only the end of
            // the hint is compared, the part with the special numbers.
            QVERIFY2(country.endsWith(QStringLiteral("\r\n112 — Emergency\r\n11414 — Police")), qPrintable(country));

            QVERIFY(form.ChangePage(TLocationAccessCodesForm::pgAccessCodes));
            QApplication::processEvents();
            TRQGridFrame *grid = form.sgAccessCodes;
            const int row = LacRowOfCode(grid, QStringLiteral("Site"), QStringLiteral("Park group"));
            QCOMPARE(LacHintAt(grid, 3, 0, 4), QStringLiteral("There are access codes with '-1 - undefined' as delay "
                                                             "value!\r\nThese access codes will not be used by Quor "
                                                             "Server."));
            QCOMPARE(LacHintAt(grid, 3, row, 4),
                     QStringLiteral("This access code has an undefined delay value\r\nand will not be used by Quor "
                                    "Server!"));
            // Sixty pixels from the right edge is beside the picture, so the text about the delay
            // must not come, whatever other hint the cell may show.
            QVERIFY(!LacHintAt(grid, 3, row, 60).contains(QStringLiteral("undefined delay value")));
        }));
    }

    void undefinedDelaysAreRemindedBeforeSaving()
    {
        FBed.Host().Exec(
            "INSERT INTO location_to_location (orgarea_name_from, location_name_from, orgarea_name_to, "
            "location_name_to, no_prefix_out, ivr_info) VALUES ('nor', 'Site', '', 'Park group', '55', -1), "
            "('', 'IVR north', 'nor', 'Site', '66', 1)");
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            QVERIFY(form.ChangePage(TLocationAccessCodesForm::pgAccessCodes));
            TRQGridFrame *grid = form.sgAccessCodes;
            // Both codes are on this page: the one from Site and the one that starts at the IVR
            // location, which has no area of its own. Just one has the undefined delay.
            QCOMPARE(LacObjectRows(grid), 2);
            QCOMPARE(form.UndefinedCounts[0], 1);
            // The two rows are told apart by the target in column 1. The number stays good for the
            // rest of the test, since no row is added or removed.
            int undefinedRow = -1;
            for (int r = 1; r < grid->RowCount(); ++r)
                if (grid->Cells(1, r) == QLatin1String("Park group"))
                    undefinedRow = r;
            QVERIFY(undefinedRow > 0);
            QCOMPARE(grid->Cells(3, undefinedRow), QStringLiteral("-1 = undefined"));
            // The delays offered leave the undefined one out.
            QVERIFY(!ComboItems(form.cbDelay).contains(QStringLiteral("-1 = undefined")));
            // A prefix of 17 digits is kept with its error and keeps OK disabled until shortened.
            LacTypeIn(grid, 2, undefinedRow, QStringLiteral("12345678901234567"));
            QVERIFY(!form.btnOK->isEnabled());
            QVERIFY(form.GetError(grid, 2, undefinedRow).startsWith(QStringLiteral("Invalid prefix.")));
            LacTypeIn(grid, 2, undefinedRow, QStringLiteral("57"));
            QVERIFY(form.btnOK->isEnabled());
            // The reminder: Cancel keeps the page, "Don't remind me again" with OK saves and is not asked again.
            MessageDlgExHook::SetNextAnswers({{MsgDlgBtnModalResult(mbCancel), false}});
            QVERIFY(!form.ConfirmSave(TLocationAccessCodesForm::sjForm));
            QCOMPARE(MessageDlgExHook::Asked().last().Message,
                     QStringLiteral("There are access codes with '-1 - undefined' as delay value!\r\nThese access "
                                    "codes will not be used by Quor Server."));
            MessageDlgExHook::SetNextAnswers({{MsgDlgBtnModalResult(mbOK), true}});
            QVERIFY(form.ConfirmSave(TLocationAccessCodesForm::sjForm));
            // The delay is still undefined at this point, so the next save would ask again if the
            // tick had no effect.
            const auto asked = MessageDlgExHook::Asked().size();
            LacTypeIn(grid, 2, undefinedRow, QStringLiteral("58"));
            QVERIFY(form.ConfirmSave(TLocationAccessCodesForm::sjForm));
            QCOMPARE(MessageDlgExHook::Asked().size(), asked);
            // Another delay chosen: stored with the next save.
            LacTypeIn(grid, 3, undefinedRow, QStringLiteral("2 = long delay"));
            QCOMPARE(grid->Cells(3, undefinedRow), QStringLiteral("2 = long delay"));
            QVERIFY(form.ConfirmSave(TLocationAccessCodesForm::sjForm));
        }));
        // 58 was saved with the delay still undefined, and the 2 came with the last save.
        QCOMPARE(Stored("SELECT no_prefix_out || '/' || ivr_info FROM location_to_location WHERE location_name_to = "
                        "'Park group'"),
                 QStringLiteral("58/2"));
    }

    // The export read back by Python's csv module and by openpyxl: the header line, the captions, the rows.
    void theExportReadsBackInPython_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("csv") << QStringLiteral("csv");
        QTest::newRow("xlsx") << QStringLiteral("xlsx");
    }
    void theExportReadsBackInPython()
    {
        QFETCH(QString, suffix);
        // The folder goes with everything in it when the test ends. It is declared before the
        // window, so the file is still there for Python after the window has closed.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("locations.") + suffix);
        QString proposed;
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            // Stands in for the file dialog: it keeps the proposed name for the check below and
            // answers with the test's own file.
            SetExportDialogHook([&](TExportDialogRequest &Request) {
                proposed = Request.FileName;
                Request.ChosenFile = file;
                // The filter is given by its place in the list of offered types. indexOf gives -1
                // for a type that isn't offered, and the hook then answers like a cancelled
                // dialog, so no file is written.
                Request.ChosenFilter = int(Request.TypeMap.indexOf(suffix == QLatin1String("csv") ? ftCSV : ftXLSX));
                return Request.ChosenFilter >= 0;
            });
            form.sgLocations->StdExport();
            // The hook refers to local variables of this test and has to be taken off before they
            // go.
            SetExportDialogHook(nullptr);
        }));
        QVERIFY2(proposed.startsWith(QStringLiteral("Locations, switches and access codes_Extension locations")),
                 qPrintable(proposed));
        // Both scripts print a row as its cells joined with "|", so the checks are the same for
        // the two formats. The csv one reads past a byte order mark and takes the semicolon as
        // separator if there is one in the file, otherwise the comma. In the xlsx one an empty
        // cell becomes an empty text instead of "None".
        const QString script = suffix == QLatin1String("csv")
            ? QStringLiteral("import csv,sys\nfor r in csv.reader(open(sys.argv[1],newline='',encoding='utf-8-sig'),"
                             "delimiter=';' if ';' in open(sys.argv[1],encoding='utf-8-sig').read() else ','):\n"
                             " print('|'.join(r))\n")
            : QStringLiteral("import openpyxl,sys\nfor r in openpyxl.load_workbook(sys.argv[1]).active.iter_rows("
                             "values_only=True):\n print('|'.join('' if v is None else str(v) for v in r))\n");
        QProcess python;
        // With -c the script is passed as text, and the file after it becomes sys.argv[1].
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
        QVERIFY(python.waitForFinished(30000));
        QCOMPARE(python.exitCode(), 0);
        QStringList trimmed;
        for (QString l : QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // Empty cells at the end of a row leave bars behind, "a|b||" for example. They are cut
            // to "a|b", so that the line with the area can be found by its whole text.
            while (l.endsWith(QLatin1Char('|')))
                l.chop(1);
            trimmed << l.trimmed();
        }
        // The place of the area's line is searched for, because other lines may stand above it.
        // The captions follow directly and the first location after them, so both have to be
        // within the list.
        const int header = int(trimmed.indexOf(QStringLiteral("Organisation area: North")));
        QVERIFY2(header >= 0 && header + 1 < trimmed.size(), qPrintable(trimmed.join(QLatin1Char('#'))));
        QVERIFY(trimmed.at(header + 1).startsWith(QStringLiteral("ID|Extension location|Prefix for call out|Switch")));
        // The empty part between the two bars is the prefix for calling out, which Site doesn't
        // have.
        QVERIFY2(trimmed.at(header + 2).startsWith(QStringLiteral("5|Site||Office|DK")),
                 qPrintable(trimmed.join(QLatin1Char('#'))));
    }

    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // Makes pictures for people to look at, so it runs only where a folder for them has been
        // named. It is reported as skipped otherwise, not as passed.
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR not set");
        FBed.Host().Exec(
            "INSERT INTO pbx_switch (switch_id, switch_name, switch_type) VALUES (3, 'Depot', 'vandro')");
        // Rows chosen to fill many columns: two countries, different number formats, an area code,
        // a prefix, a comment and a startup sequence. Reception uses the switch without links, so
        // the warning shows in the picture.
        FBed.Host().Exec(
            "INSERT INTO location (location_id, location_name, orgarea_name, location_type, country_name, "
            "switch_id, "
            "external_number_format, dn_format, area_code, prefix_dn, comment, startup_sequence) VALUES "
            "(7, 'Reception', 'nor', 'dn', 'SE', 3, 'always_national', 'national', '08', '9', 'Front desk', "
            "'*21#'), "
            "(8, 'Warehouse', 'nor', 'dn', 'NO', 1, 'canonical', 'international', '', '', '', ''), "
            "(31, 'Night group', '', 'ivr_group', '', 0, 'shortest', 'short_number', '', '', '', '')");
        // One code for each delay from -1 to 2, so the pictures show every text of the delay
        // column and the mark of an undefined one.
        FBed.Host().Exec(
            "INSERT INTO location_to_location (orgarea_name_from, location_name_from, orgarea_name_to, "
            "location_name_to, no_prefix_out, ivr_info) VALUES ('nor', 'Reception', 'nor', 'Warehouse', "
            "'8045', 1), "
            "('nor', 'Warehouse', 'nor', 'Reception', '8046', -1), ('nor', 'Site', '', 'Night group', '5', "
            "2), "
            "('', 'IVR north', 'nor', 'Site', '71', 0)");
        QVERIFY(StartAll());
        QVERIFY(InWindow([&](TLocationAccessCodesForm &form) {
            // One location, Reception, uses the unlinked Depot. The check makes sure the warning
            // really is in the picture that is saved next.
            QCOMPARE(form.NoLinkSwitchCount, 1);
            QApplication::processEvents();
            QVERIFY(form.grab().save(QDir(dir).filePath(QStringLiteral("locations.png"))));
            QVERIFY(form.ChangePage(TLocationAccessCodesForm::pgIvrGroups));
            QApplication::processEvents();
            QVERIFY(form.grab().save(QDir(dir).filePath(QStringLiteral("ivr-groups.png"))));
            QVERIFY(form.ChangePage(TLocationAccessCodesForm::pgAccessCodes));
            QApplication::processEvents();
            // Warehouse to Reception has the delay -1. Without it the picture of this page would
            // lack the warning.
            QVERIFY(form.UndefinedCounts[0] > 0);
            QVERIFY(form.grab().save(QDir(dir).filePath(QStringLiteral("access-codes.png"))));
        }));
    }
};

// A desktop's screen: the window's width is judged against what an administrator's screen offers.
QTEST_MAIN_WRAPPER(TLocationAccessFormTest, QTemporaryDir screenDir;
                   qputenv("QT_QPA_PLATFORM", OffscreenDesktopPlatform(screenDir));
                   QApplication app(argc, argv);)
#include "locationaccessform_admin_qtest.moc"
