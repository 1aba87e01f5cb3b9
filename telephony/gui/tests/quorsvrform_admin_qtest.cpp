// "Quor servers" inside Admin, logged in with elevated access, against the test servers: the read with
// the column groups, a location shown as its id, the address and port checked together in both editors
// and both cells' marks, the exclusive master saved with the other changes, a server typed and deleted
// before any save, and a refused update kept for another try.
#include "telephony/gui/quorsvrform.h"

#include "base/gui/messagedialogs.h"
#include "shell/kit/findbar.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/ipv4edit.h"
#include "shell/kit/spinedit.h"
#include "telephony/gui/tests/servicenodetest_helper.h"
#include "telephony/servicenodeserver.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// The tests lean on these exact rows. North A and North B share port 5060 and differ in address,
// Lab has a port of its own, North A is the single master, and the offsets 0, -3 and 12 cover
// zero, negative and positive.
void SeedServers(TSpHost &Host)
{
    Host.Exec("INSERT INTO location (location_id, location_name, orgarea_name, location_type) VALUES "
              "(20, 'IVR north', '', 'ivr'), (21, 'IVR south', '', 'ivr')");
    // Lab points to location 4711, which the insert above does not create. That gives the test of
    // an unknown location its case.
    Host.Exec("INSERT INTO sn_server (rq_server_id, rq_server_name, description, ip_address, port_number, "
              "rq_location_id, protocol_version, is_master, is_activated, ivr_statistics, xkq_time_diff) VALUES "
              "(1, 'North A', 'first', '10.0.0.1', 5060, 20, '4.2', 1, 1, 1, 0), "
              "(2, 'North B', 'second', '10.0.0.2', 5060, 20, '4.2', 0, 1, 0, -3), "
              "(3, 'Lab', 'off', '10.0.0.3', 5070, 4711, '', 0, 0, 0, 12)");
}

void Settle()
{
    // Handling one event can post others, such as the opening of the next editor after a commit,
    // so the queue is worked through three times.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Opens the cell's editor, gives it the text and leaves it.
void Type(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    // The editor's class decides how the text is set, as the address editor takes it through
    // SetAddress. An editor that matches none of the three classes keeps its text, and the commit
    // then has nothing new.
    QWidget *ed = Grid->CurrentEditor();
    if (auto *ip = qobject_cast<TIPv4Edit *>(ed))
        ip->SetAddress(Text);
    else if (auto *le = qobject_cast<QLineEdit *>(ed))
        le->setText(Text);
    else if (auto *cb = qobject_cast<QComboBox *>(ed))
        cb->setEditText(Text);
    // The commit is what runs the cell's checks and may bring up a message, so a test that expects
    // a refusal must queue its answer before calling this. Afterwards another cell's editor may be
    // open.
    Grid->CommitEditor();
    Settle();
}

} // namespace

// The tests look up rows by server name and not by fixed numbers, and compare three things: the
// objects behind the grid, the table contents after closing, and the number of calls to the stored
// procedures.
class TQuorSvrFormTest : public TServiceNodeWindowTest<TQuorSvrForm>
{
    Q_OBJECT

public:
    TQuorSvrFormTest() : TServiceNodeWindowTest(QStringLiteral("actSnServers")) {}

protected:
    void Seed(TSpHost &Host) override { SeedServers(Host); }

private slots:
    void showsTheServersWithTheirGroupsAndOffsets()
    {
        QStringList rows;
        QString host, time;
        QVERIFY(Run([&](TQuorSvrForm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("Quor servers"));
            TRQGridFrame *g = Form.rqgSvr;
            for (int r = 1; r < g->RowCount(); ++r)
                if (g->RQObjects(r))
                    rows << (QStringList() << g->Cells(0, r) << g->Cells(1, r) << g->Cells(3, r) << g->Cells(4, r)
                                           << g->Cells(5, r) << g->Cells(7, r) << g->Cells(8, r))
                                .join(QLatin1Char('|'));
            int first = 0, last = 0;
            // The group is asked for through one of its later columns, so the first column that
            // comes back shows that the port stands under the same title as the address.
            QVERIFY(g->GetColumnGroup(TQuorSvrForm::scPort, host, first, last));
            QCOMPARE(first, int(TQuorSvrForm::scAddress));
            QVERIFY(g->GetColumnGroup(TQuorSvrForm::scOffset, time, first, last));
            QCOMPARE(first, int(TQuorSvrForm::scMaster));
            // The unknown location's id is valid; the offset is never editable.
            QCOMPARE(Form.ValidateCell(TQuorSvrForm::scLocation, 3), int(vsNormal));
            bool can = true;
            // The flag goes in as true and is changed by reference, so the false read afterwards
            // is the handler's refusal.
            g->OnEditQuery()(g, TQuorSvrForm::scOffset, 1, can);
            QVERIFY(!can);
        }));
        // A set flag is shown as x and an unset one as an empty text. Lab's location has no name
        // to show, so its id 4711 stands in the cell.
        QCOMPARE(rows, (QStringList{"x|North A|10.0.0.1|5060|IVR north|x|0", "x|North B|10.0.0.2|5060|IVR north||-3",
                                    "|Lab|10.0.0.3|5070|4711||12"}));
        QCOMPARE(host, QStringLiteral("Host"));
        QCOMPARE(time, QStringLiteral("Time"));
    }

    void addressAndPortAreCheckedTogether()
    {
        // A twin of North A stored by another client: both servers' cells are marked.
        FBed.Servers->Host().Exec("INSERT INTO sn_server (rq_server_id, rq_server_name, ip_address, port_number, "
                                  "rq_location_id) VALUES (4, 'Twin', '10.0.0.1', 5060, 20)");
        QStringList asked;
        QVERIFY(Run([&](TQuorSvrForm &Form) {
            TRQGridFrame *g = Form.rqgSvr;
            const int a = GridRowOfName(g, QStringLiteral("North A"));
            const int b = GridRowOfName(g, QStringLiteral("North B"));
            const int twin = GridRowOfName(g, QStringLiteral("Twin"));
            const QString notUnique = QStringLiteral("The combination of IP address and port number is not unique");
            // The conflict belongs to both servers and to both cells of each, so four cells carry
            // the mark and the same hint.
            for (int row : {a, twin}) {
                QCOMPARE(Form.ValidateCell(TQuorSvrForm::scAddress, row), int(vsDuplicate));
                QCOMPARE(Form.ValidateCell(TQuorSvrForm::scPort, row), int(vsDuplicate));
                QCOMPARE(Form.CellHint(TQuorSvrForm::scAddress, row), notUnique);
                QCOMPARE(Form.CellHint(TQuorSvrForm::scPort, row), notUnique);
            }
            // North B has the port of the two marked servers but another address. A shared port
            // alone is no conflict.
            QCOMPARE(Form.ValidateCell(TQuorSvrForm::scAddress, b), int(vsNormal));
            auto *server = static_cast<TQuorServer *>(g->RQObjects(b));

            // Lab's address on B's own port is accepted.
            Type(g, TQuorSvrForm::scAddress, b, QStringLiteral("10.0.0.3"));
            QCOMPARE(server->IPAddress(), QStringLiteral("10.0.0.3"));
            g->HideEditor();
            // Lab's port as well is refused in the port editor; Cancel keeps the old port.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            Type(g, TQuorSvrForm::scPort, b, QStringLiteral("5070"));
            QCOMPARE(server->PortNumber(), 5060);
            QCOMPARE(g->Cells(TQuorSvrForm::scPort, b), QStringLiteral("5060"));
            // North A's address and port are refused in the address editor.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            // North B still has port 5060 after the refusal above, so this address would give it
            // North A's pair.
            Type(g, TQuorSvrForm::scAddress, b, QStringLiteral("10.0.0.1"));
            QCOMPARE(server->IPAddress(), QStringLiteral("10.0.0.3"));
            QCOMPARE(g->Cells(TQuorSvrForm::scAddress, b), QStringLiteral("10.0.0.3"));
            // A malformed address is refused with the address rule's text.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            // The third part, 300, is above 255, the highest value a part of an IPv4 address can
            // have.
            Type(g, TQuorSvrForm::scAddress, b, QStringLiteral("10.0.300.1"));
            QCOMPARE(server->IPAddress(), QStringLiteral("10.0.0.3"));
            asked = MessageBoxHook::ShownTexts();
        }));
        // Four values were typed and three refused. The first, accepted one must not have brought
        // up a message.
        QCOMPARE(asked.size(), 3);
        QCOMPARE(asked.at(0), QStringLiteral("The combination of IP address and port number is not unique"));
        QCOMPARE(asked.at(1), QStringLiteral("The combination of IP address and port number is not unique"));
        QVERIFY2(asked.at(2).startsWith(QStringLiteral("Invalid IP address\n")), qPrintable(asked.at(2)));
    }

    void oneMasterIsSavedWithTheOtherChanges()
    {
        QVERIFY(Run([&](TQuorSvrForm &Form) {
            TRQGridFrame *g = Form.rqgSvr;
            const int a = GridRowOfName(g, QStringLiteral("North A"));
            const int b = GridRowOfName(g, QStringLiteral("North B"));
            // Setting the mark on North B has to take it from North A in the same step, so that
            // there is one master before anything is saved.
            g->SetCheckState(TQuorSvrForm::scMaster, b, cbChecked);
            QCOMPARE(g->Cells(TQuorSvrForm::scMaster, a), QString());
            QCOMPARE(g->Cells(TQuorSvrForm::scMaster, b), QStringLiteral("x"));
            // North A counts as changed although the user never touched its row. Without that its
            // cleared flag would not be sent, and the table would end up with two masters.
            QVERIFY(g->RQObjects(a)->IsChanged());
            QVERIFY(g->RQObjects(b)->IsChanged());
            QVERIFY(g->RQObjects(GridRowOfName(g, QStringLiteral("Lab")))->IsSaved());
            Type(g, TQuorSvrForm::scDescription, GridRowOfName(g, QStringLiteral("Lab")), QStringLiteral("lab node"));
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        QCOMPARE(Stored("SELECT group_concat(rq_server_name, ',') FROM sn_server WHERE is_master = 1"),
                 QStringLiteral("North B"));
        // The offset is read together with the description to show that updating Lab leaves its 12
        // as it was.
        QCOMPARE(Stored("SELECT description || '|' || xkq_time_diff FROM sn_server WHERE rq_server_id = 3"),
                 QStringLiteral("lab node|12"));
        // Three updates are expected: North A lost the master flag, North B got it, and Lab has a
        // new description.
        QCOMPARE(FBed.Servers->Host().CallCount(QStringLiteral("RQUpdServers_2")), 3);
    }

    void aServerTypedAndDeletedSendsNothing()
    {
        QVERIFY(Run([&](TQuorSvrForm &Form) {
            TRQGridFrame *g = Form.rqgSvr;
            const int blank = g->RowCount() - 1;
            Type(g, TQuorSvrForm::scName, blank, QStringLiteral("Fresh"));
            g->HideEditor();
            // The new server is in the list as soon as its name is typed, making four with the
            // three seeded ones, though nothing has been sent yet.
            QVERIFY(Form.Servers()->Count() == 4);
            TRQObject *fresh = g->RQObjects(blank);
            QVERIFY(fresh && fresh->IsNew());
            // The next editor is the first invalid cell: the address.
            g->GoToCell(TQuorSvrForm::scName, blank);
            g->StdDelete();
            // A server that was never stored leaves the list at once when deleted. It is not kept
            // as a deletion to be sent on OK.
            QCOMPARE(Form.Servers()->Count(), 3);
            QCOMPARE(GridRowOfName(g, QStringLiteral("Fresh")), -1);
            Form.accept();
        }));
        // Both counts matter: an insert followed by a delete would leave the same table contents
        // but would be two needless calls.
        QCOMPARE(FBed.Servers->Host().CallCount(QStringLiteral("RQInsServers_2")), 0);
        QCOMPARE(FBed.Servers->Host().CallCount(QStringLiteral("RQDelServers_2")), 0);
    }

    // A new server takes the blank row and a new blank row follows: Add opens its name, and what is typed
    // there is a second server; a name a server has already is refused with its reason in a balloon.
    void theBlankRowFollowsEveryNewServer()
    {
        QString balloon;
        bool tipShown = false;
        QVERIFY(Run(
            [&](TQuorSvrForm &Form) {
                // The window is shown and waited for, because the balloon and the keyboard focus
                // used below need a window that is really on the screen.
                Form.show();
                QVERIFY(QTest::qWaitForWindowExposed(&Form));
                TRQGridFrame *g = Form.rqgSvr;
                const int blank = g->RowCount() - 1;
                Type(g, TQuorSvrForm::scName, blank, QStringLiteral("Fresh"));
                g->HideEditor();
                QVERIFY(g->RQObjects(blank));
                // The new server sits at index blank and the next blank row at blank + 1, which
                // makes blank + 2 rows with the header.
                QCOMPARE(g->RowCount(), blank + 2);
                QVERIFY(!g->RQObjects(g->RowCount() - 1));
                g->GoToCell(TQuorSvrForm::scName, blank);
                // Add must not create a server by itself. It moves to the blank row, and the name
                // typed there makes the second one.
                g->StdAddAction(g->ProposeAdd());
                Settle();
                QCOMPARE(g->Row(), g->RowCount() - 1);
                Type(g, TQuorSvrForm::scName, g->RowCount() - 1, QStringLiteral("Second"));
                g->HideEditor();
                QCOMPARE(Form.Servers()->Count(), 5);
                QCOMPARE(GridRowOfName(g, QStringLiteral("Fresh")), blank);
                QCOMPARE(GridRowOfName(g, QStringLiteral("Second")), blank + 1);
                // Refused on Enter: the balloon is still there after the key's release.
                g->GoToCell(TQuorSvrForm::scName, g->RowCount() - 1);
                g->Edit(TQuorSvrForm::scName, g->RowCount() - 1);
                QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.edtName));
                Form.edtName->setText(QStringLiteral("North A"));
                QTest::keyPress(Form.edtName, Qt::Key_Return);
                Settle();
                // The release goes to whichever widget has the focus now, as the key press may
                // have moved it away from the name editor.
                QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Return);
                Settle();
                balloon = Form.BalloonTitle();
                // ShownBalloon is tested for null before its text is read. An empty title would
                // match the start of whatever text is shown, so the title itself is compared after
                // Run.
                tipShown = ShownBalloon() && ShownBalloon()->HintText().startsWith(balloon);
                // Still five servers: the refused name has not turned the blank row into a sixth.
                QCOMPARE(Form.Servers()->Count(), 5);
                g->HideEditor();
            },
            [] { MessageBoxHook::SetNextAnswers({QMessageBox::No}); }));
        QCOMPARE(balloon, QStringLiteral("The name already exists."));
        QVERIFY(tipShown);
    }

    void aNewServerIsTypedCellByCellAndStored()
    {
        QVERIFY(Run([&](TQuorSvrForm &Form) {
            TRQGridFrame *g = Form.rqgSvr;
            const int blank = g->RowCount() - 1;
            // Leaving a cell of the new server opens the editor of the next one, so from here on
            // the test fills the editor it finds open and does not call Edit itself.
            Type(g, TQuorSvrForm::scName, blank, QStringLiteral("South"));
            // The address editor is opened next, then the port, then the location.
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.medIP));
            Form.medIP->SetAddress(QStringLiteral("10.1.0.1"));
            g->CommitEditor();
            Settle();
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.sedPort));
            // The port is 5061 and not the 5060 of the seeded servers, so the stored value must
            // come from this editor.
            Form.sedPort->setText(QStringLiteral("5061"));
            g->CommitEditor();
            Settle();
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.cbLoc));
            Form.cbLoc->setCurrentIndex(Form.cbLoc->findText(QStringLiteral("IVR south")));
            g->CommitEditor();
            Settle();
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.edtProtocol));
            Form.edtProtocol->setText(QStringLiteral("4.3"));
            g->CommitEditor();
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        // The location was chosen by its name, IVR south, but is stored as the id 21.
        QCOMPARE(Stored("SELECT ip_address || ':' || port_number || '|' || rq_location_id || '|' || protocol_version "
                        "FROM sn_server WHERE rq_server_name = 'South'"),
                 QStringLiteral("10.1.0.1:5061|21|4.3"));
    }

    void aRefusedUpdateKeepsTheWindowAndTheChange()
    {
        TSpFault fault;
        fault.ResultCode = 50001;
        fault.FaultMessage = QStringLiteral("The service node is busy");
        // The fault is set before the window opens and concerns the update procedure alone, so
        // reading the servers is not disturbed.
        FBed.Servers->Host().InjectFault(QStringLiteral("RQUpdServers_2"), fault);
        bool open = false, changed = false;
        int selected = -1, row = -1;
        QStringList asked;
        QVERIFY(Run(
            [&](TQuorSvrForm &Form) {
                TRQGridFrame *g = Form.rqgSvr;
                row = GridRowOfName(g, QStringLiteral("Lab"));
                Type(g, TQuorSvrForm::scDescription, row, QStringLiteral("busy"));
                g->HideEditor();
                MessageBoxHook::SetNextAnswers({QMessageBox::Retry});
                Form.accept();
                // The state is read right after accept, while the window and its grid still exist.
                // The checks after Run work on these copies.
                open = Form.isVisible();
                changed = g->RQObjects(row)->IsChanged();
                selected = g->Row();
                asked = MessageBoxHook::ShownTexts();
                // The fault is removed once the results are copied, so that later calls to the
                // update procedure do not meet it.
                FBed.Servers->Host().ClearFaults();
            },
            [] { MessageBoxHook::SetNextAnswers({QMessageBox::Abort}); }));
        QVERIFY(open);
        QVERIFY(changed);
        // The row of the server whose update failed is the current one, so the user sees which
        // change was refused.
        QCOMPARE(selected, row);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().startsWith(QStringLiteral("Failed to ")), qPrintable(asked.first()));
        QVERIFY2(asked.first().contains(QStringLiteral("The service node is busy")), qPrintable(asked.first()));
        // The table still has the seeded text, while the changed object in the window holds the
        // new one for another try.
        QCOMPARE(Stored("SELECT description FROM sn_server WHERE rq_server_id = 3"), QStringLiteral("off"));
    }

    // Widths, the button bar and the grid lines are kept for the run; a first opening fits the columns.
    void theLayoutIsKeptForTheNextOpening()
    {
        int fitted = 0;
        QVERIFY(Run([&](TQuorSvrForm &Form) {
            TRQGridFrame *g = Form.rqgSvr;
            fitted = g->ColWidth(TQuorSvrForm::scName);
            QVERIFY(fitted > 0);
            // The 40 added to the fitted width makes the kept width differ from what fitting the
            // columns again would give.
            g->SetColWidth(TQuorSvrForm::scName, fitted + 40);
            g->SetButtonsMode(gbmOpen);
            g->SetGridlines(false);
        }));
        // The second Run opens the window anew, so the values found here were kept outside the
        // first window.
        QVERIFY(Run([&](TQuorSvrForm &Form) {
            TRQGridFrame *g = Form.rqgSvr;
            QCOMPARE(g->ColWidth(TQuorSvrForm::scName), fitted + 40);
            QCOMPARE(g->ButtonsMode(), gbmOpen);
            QVERIFY(!g->Gridlines());
        }));
    }

    // OK stores every change, those in rows the find bar's filter hides too: a deleted server stays
    // deleted and a new one is stored.
    void okStoresTheRowsTheFilterHides_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("stored");
        QTest::newRow("deleted") << "delete Lab" << "North A,North B";
        // The expected names are in the order of their ids, so South, stored last, stands at the
        // end.
        QTest::newRow("new") << "add South" << "North A,North B,Lab,South";
    }

    void okStoresTheRowsTheFilterHides()
    {
        QFETCH(QString, change);
        QFETCH(QString, stored);
        QStringList asked;
        QVERIFY(Run([&](TQuorSvrForm &Form) {
            TRQGridFrame *g = Form.rqgSvr;
            if (change == QLatin1String("delete Lab")) {
                g->GoToCell(TQuorSvrForm::scName, GridRowOfName(g, QStringLiteral("Lab")));
                g->StdDelete();
            } else {
                const int blank = g->RowCount() - 1;
                Type(g, TQuorSvrForm::scName, blank, QStringLiteral("South"));
                // The name and the address are typed, but no port or location. OK must accept the
                // server like this, as the test expects no message.
                Type(g, TQuorSvrForm::scAddress, blank, QStringLiteral("10.1.0.1"));
                g->HideEditor();
            }
            Settle();
            g->ShowFind(true, false);
            g->FindBar()->SetCriterion(TQuorSvrForm::scName, QStringLiteral("North A"));
            Settle();
            // This confirms that the filter is in force: North B exists but has no row now.
            // Without it the test could pass with all rows showing.
            QCOMPARE(GridRowOfName(g, QStringLiteral("North B")), -1);
            Form.btnOK->click();
            // The condition is tried again until it holds or the time runs out, so the window may
            // close some time after the click.
            QTRY_VERIFY(!Form.isVisible());
            asked = MessageBoxHook::ShownTexts();
        }));
        QCOMPARE(asked, QStringList());
        // The inner select puts the names in id order before they are joined, so that the text can
        // be compared with the expected list.
        QCOMPARE(Stored("SELECT group_concat(rq_server_name, ',') FROM (SELECT rq_server_name FROM sn_server "
                        "ORDER BY rq_server_id)"),
                 stored);
    }

    // A new server without an address stops OK at its address cell with the address rule; nothing is sent.
    void okStopsAtANewServerWithoutAddress()
    {
        QStringList asked;
        bool open = false;
        // The numbers start at -1, which is no row or column of the grid, so values that were
        // never read cannot match the expected cell.
        int row = -1, col = -1, blank = -1;
        QVERIFY(Run(
            [&](TQuorSvrForm &Form) {
                TRQGridFrame *g = Form.rqgSvr;
                blank = g->RowCount() - 1;
                Type(g, TQuorSvrForm::scName, blank, QStringLiteral("Fresh"));
                g->HideEditor();
                Form.btnOK->click();
                Settle();
                open = Form.isVisible();
                // OK has to move the grid from where it was left to the cell that needs input: the
                // new server's row and its address column.
                row = g->Row();
                col = g->Col();
                asked = MessageBoxHook::ShownTexts();
                g->HideEditor();
            },
            [] { MessageBoxHook::SetNextAnswers({QMessageBox::No}); }));
        QVERIFY(open);
        QCOMPARE(row, blank);
        QCOMPARE(col, int(TQuorSvrForm::scAddress));
        QVERIFY(!asked.isEmpty());
        // Only the start up to the line break is compared, so the explanation that follows the
        // title may change without breaking the test.
        QVERIFY2(asked.first().startsWith(QStringLiteral("Invalid IP address\n")), qPrintable(asked.first()));
        QCOMPARE(FBed.Servers->Host().CallCount(QStringLiteral("RQInsServers_2")), 0);
    }

    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // Without the variable the test is reported as skipped and not as failed, so ordinary runs
        // write no picture.
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR not set");
        QVERIFY(Run([&](TQuorSvrForm &Form) {
            Settle();
            QVERIFY(Form.grab().save(QDir(dir).filePath(QStringLiteral("sn-servers.png"))));
        }));
    }
};

// The moc include has to stay in this file, because TQuorSvrFormTest is declared here and its
// meta-object code needs the full class.
QTEST_MAIN(TQuorSvrFormTest)
#include "quorsvrform_admin_qtest.moc"
