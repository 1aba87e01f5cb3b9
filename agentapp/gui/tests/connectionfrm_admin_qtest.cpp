// The window "Connection endpoints" inside Admin against the three test servers: a new endpoint typed
// row by row with its rules and the missing password, the locked ports of a stored one, the max-clients
// warning, the delete question's answers, a delete the server had done already, a refused change among
// others, and the typed password stored encrypted.
#include "agentapp/gui/connectionfrm.h"

#include "agentapp/connectionpoint.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "testserver/centralserver.h"
#include "shell/core/colour.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// Types into a cell the way a user would: cursor, editor, text, commit. The text is set only when
// the cell opens a QLineEdit. With another editor, or none, nothing is typed and the commit still
// runs, so callers check the cell, the list or the shown message afterwards.
void CfType(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    if (auto *le = qobject_cast<QLineEdit *>(Grid->CurrentEditor()))
        le->setText(Text);
    Grid->CommitEditor();
}

// Finds a row by the endpoint's node name. Rows without an object, such as the blank one at the
// end, are passed over. The result is -1 when the name is not in the grid, so a caller that goes
// on to use the row needs the name to be there.
int CfRowOf(TRQGridFrame *Grid, const QString &Node)
{
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Node)
            return r;
    return -1;
}

// Deletes in the grid only; the database row stays until the window saves. The Yes has to be
// queued before StdDel, because the question comes up inside that call. The node must be in the
// grid, as the row is not checked here.
void CfDelete(TRQGridFrame *Grid, const QString &Node)
{
    MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
    Grid->GoToCell(TConnectionFrm::colNode, CfRowOf(Grid, Node));
    Grid->StdDel();
}

} // namespace

// Each test runs in a fixed order: init begins the bed and stores rows, the test may add its own,
// Start comes next, then InWindow drives the form, and SQL afterwards shows what reached the
// database. A failed check inside an InWindow lambda leaves only the lambda, so the test goes on
// unless InWindow itself returns false.
class TConnectionFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TConnectionFrm> FBed{QStringLiteral("actConnectionPoints"), true};

    TSpHost &Host() { return FBed.Host(); }
    bool InWindow(const std::function<void(TConnectionFrm &)> &Inside) { return FBed.InWindow(Inside); }
    // Reads the names from the database and not from the form. They come in stored order, so a
    // comparison also covers the sequence.
    QStringList Nodes()
    {
        return FBed.Column("SELECT node_name FROM cp_connection ORDER BY seq");
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        Host().Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                    "object_class_name, object_class_gui_description) VALUES ('admin', 'modify', 'Modify', "
                    "'systemParam', 'System parameters')");
        // The three rows differ in their credentials: a has user and password, b a password only,
        // c neither. Their order matters as well: the tests take item 0 to be a and expect a's
        // change to be sent before b's.
        Host().Exec("INSERT INTO cp_connection (node_name, dns_name, max_clients, sn_username, sn_password) VALUES "
                    "('a@q.example', 'a.q.example', 100, 'svc', '7340981'), ('b@q.example', 'b.q.example', 100, '', "
                    "'5512309'), ('c@q.example', 'c.q.example', 100, '', '')");
    }
    void cleanup()
    {
        // A fault left over from a test that stopped early would otherwise still be set when the
        // bed is closed.
        Host().ClearFaults();
        FBed.EndChecked();
    }

    // Follows one endpoint from the blank row to the database: three refused names, an accepted
    // one, the block while the password is missing, then Apply and a look at the stored row.
    void aNewEndpointRowByRow()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TConnectionFrm &form) {
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("Connection endpoints"));
            TRQGridFrame *grid = form.rqgConnections;
            // The mask has a fixed length. It is seven stars here and again seven for the 14
            // characters typed further down, so the cell does not tell how long a password is.
            QCOMPARE(grid->Cells(TConnectionFrm::colPassword, CfRowOf(grid, QStringLiteral("a@q.example"))),
                     QStringLiteral("*******"));
            QCOMPARE(grid->Cells(TConnectionFrm::colPassword, CfRowOf(grid, QStringLiteral("c@q.example"))), QString());
            // The node rule's messages, each with the sample line; the old text stays.
            const struct
            {
                const char *Text;
                const char *Message;
            } refused[] = {{"newnode", "Missing \"@\" in node name."},
                           {"@new", "Character \"@\" at position 1 is not allowed."},
                           {"a@q.example", "Duplicate connection endpoint"}};
            // Each refused name goes into the last row, the blank one. Cancel has to discard the
            // entry, so the list still holds three endpoints and the last row is blank again for
            // the next case.
            for (const auto &c : refused) {
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                CfType(grid, TConnectionFrm::colNode, grid->RowCount() - 1, QString::fromUtf8(c.Text));
                QVERIFY(MessageBoxHook::ShownTexts().last().startsWith(QString::fromUtf8(c.Message)));
                QCOMPARE(form.Connections()->Count(), 3);
            }
            QVERIFY(MessageBoxHook::ShownTexts().first().endsWith(QStringLiteral("\nSample value: \"server@domain\"")));
            // Accepted: a row of its own, every cell typed; the password is still missing.
            CfType(grid, TConnectionFrm::colNode, grid->RowCount() - 1, QStringLiteral("n@q.example"));
            // The row is looked up by name once the entry is accepted, and checked before use,
            // since -1 would send the following entries to no valid cell.
            const int row = CfRowOf(grid, QStringLiteral("n@q.example"));
            QVERIFY(row > 0);
            CfType(grid, TConnectionFrm::colDns, row, QStringLiteral("n.q.example"));
            CfType(grid, TConnectionFrm::colPort, row, QStringLiteral("15001"));
            CfType(grid, TConnectionFrm::colAppPort, row, QStringLiteral("212"));
            TGridHintInfo hint;
            // Calling the hint handler directly gives the text without a mouse over the cell. The
            // missing value is reported as the last line of the hint.
            grid->OnCellHint(grid, TConnectionFrm::colPassword, row, hint);
            QVERIFY(hint.HintStr.endsWith(QStringLiteral("\nMissing value")));
            QVERIFY(!form.btnOK->isEnabled());
            QVERIFY(!form.btnApply->isEnabled());
            CfType(grid, TConnectionFrm::colPassword, row, QStringLiteral("Typed-Secret-9"));
            QCOMPARE(grid->Cells(TConnectionFrm::colPassword, row), QStringLiteral("*******"));
            QVERIFY(form.btnApply->isEnabled());
            // A stored endpoint's ports are locked.
            const int stored = CfRowOf(grid, QStringLiteral("a@q.example"));
            // The DNS name is locked together with the port, while the client limit stays open.
            // The new row above took both ports because it was not stored yet.
            QVERIFY(!grid->IsCellEditable(TConnectionFrm::colPort, stored));
            QVERIFY(!grid->IsCellEditable(TConnectionFrm::colDns, stored));
            QVERIFY(grid->IsCellEditable(TConnectionFrm::colMax, stored));
            // Apply saves and keeps the window open, so the saved state can still be read from the
            // form's own list.
            form.btnApply->click();
            QVERIFY(form.isVisible());
            QVERIFY(form.Connections()->IsSaved());
        }));
        // The limit of 100 was not typed anywhere above: it is the value a new endpoint gets by
        // itself.
        QCOMPARE(FBed.Value("SELECT dns_name || '|' || port || '|' || appsrv_port || '|' || max_clients FROM "
                            "cp_connection WHERE node_name = 'n@q.example'"),
                 QStringLiteral("n.q.example|15001|212|100"));
        const QString stored = FBed.Value("SELECT sn_password FROM cp_connection WHERE node_name = 'n@q.example'");
        QVERIFY(!stored.isEmpty());
        QVERIFY(!stored.contains(QStringLiteral("Typed-Secret-9")));
        // The server's key opens it to what was typed.
        QCOMPARE(TCentralServer::DecryptText(stored), QStringLiteral("Typed-Secret-9"));
    }

    // The cases build on each other, starting from the stored 100. Typing 150 with Cancel goes
    // back to 100, 150 with Ok is kept, and 80 is taken without a question.
    void theMaxClientsWarning()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TConnectionFrm &form) {
            form.show();
            TRQGridFrame *grid = form.rqgConnections;
            const int row = CfRowOf(grid, QStringLiteral("a@q.example"));
            const struct
            {
                const char *Value;
                QMessageBox::StandardButton Answer;
                bool Asked;
                int Kept;
            } cases[] = {{"150", QMessageBox::Cancel, true, 100},
                         {"150", QMessageBox::Ok, true, 150},
                         {"80", QMessageBox::NoButton, false, 80}};
            for (const auto &c : cases) {
                // The number of messages before typing is kept, so that a question counts as asked
                // only if this entry added one.
                const int shown = MessageBoxHook::ShownTexts().size();
                // NoButton marks a case that expects no question, so no answer is queued for it.
                if (c.Answer != QMessageBox::NoButton)
                    MessageBoxHook::SetNextAnswers({c.Answer});
                CfType(grid, TConnectionFrm::colMax, row, QString::fromUtf8(c.Value));
                QCOMPARE(MessageBoxHook::ShownTexts().size() > shown, c.Asked);
                // The list and the cell are checked separately: after Cancel both must show the
                // old value again.
                QCOMPARE(form.Connections()->GetItem(0)->MaxClients(), c.Kept);
                QCOMPARE(grid->Cells(TConnectionFrm::colMax, row), QString::number(c.Kept));
            }
            // The last case asks nothing, so the latest message is still the warning from the
            // second one.
            QVERIFY(MessageBoxHook::ShownTexts().last().startsWith(QStringLiteral("WARNING: Setting this value too high")));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(FBed.Value("SELECT max_clients FROM cp_connection WHERE node_name = 'a@q.example'"),
                 QStringLiteral("80"));
    }

    // A delete in the grid is only a mark; OK asks again before it is carried out. With b and c
    // marked, "No, then Yes" gives No to c and Yes to b, so a and c are left. Abort saves nothing
    // and keeps the window open. The servers keep running over the cases, so the case that really
    // deletes comes last.
    void theDeleteQuestion()
    {
        QVERIFY(FBed.Start());
        const struct
        {
            const char *Name;
            QList<QMessageBox::StandardButton> Answers; // asked from the last deleted endpoint to the first
            bool Saved;
            QStringList Left;
        } cases[] = {
            {"Abort", {QMessageBox::Abort}, false, {"a@q.example", "b@q.example", "c@q.example"}},
            {"No to All", {QMessageBox::NoToAll}, true, {"a@q.example", "b@q.example", "c@q.example"}},
            {"No, then Yes", {QMessageBox::No, QMessageBox::Yes}, true, {"a@q.example", "c@q.example"}},
        };
        for (const auto &c : cases) {
            QVERIFY(InWindow([&](TConnectionFrm &form) {
                form.show();
                for (const QString &node : {QStringLiteral("b@q.example"), QStringLiteral("c@q.example")})
                    if (CfRowOf(form.rqgConnections, node) > 0)
                        CfDelete(form.rqgConnections, node);
                MessageBoxHook::SetNextAnswers(c.Answers);
                form.btnOK->click();
                QCOMPARE(!form.isVisible(), c.Saved);
            }));
            QCOMPARE(Nodes(), c.Left);
        }
    }

    // Three results meet in one save: the delete of c finds nothing, the change of a succeeds and
    // the change of b is refused. Neither the missing row nor the refusal may hold back the rest.
    void aDoneDeleteAndARefusedChangeAmongOthers()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TConnectionFrm &form) {
            form.show();
            TRQGridFrame *grid = form.rqgConnections;
            CfDelete(grid, QStringLiteral("c@q.example"));
            Host().Exec("DELETE FROM cp_connection WHERE node_name = 'c@q.example'"); // gone already: answer 2
            CfType(grid, TConnectionFrm::colUser, CfRowOf(grid, QStringLiteral("a@q.example")), QStringLiteral("svc2"));
            CfType(grid, TConnectionFrm::colUser, CfRowOf(grid, QStringLiteral("b@q.example")), QStringLiteral("svc3"));
            // Skip lets the first change call through, which is a's, and Times limits the fault to
            // the one after it, b's. The same result code 2 that counts as done for a delete is a
            // real failure for a change.
            TSpFault fault;
            fault.ResultCode = 2;
            fault.FaultMessage = QStringLiteral("The connection point does not exist.");
            fault.Skip = 1;
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("ConnectionPointChange2"), fault);
            // Yes is for the delete question on OK, and Ok closes the message about the refused
            // change.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes, QMessageBox::Ok});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts().last(),
                     QStringLiteral("The change could not be saved because: The connection point does not exist."));
            // The endpoint that was already gone leaves the grid like any deleted one, while the
            // cursor stands on the refused row, whose change is kept for another try.
            QCOMPARE(CfRowOf(grid, QStringLiteral("c@q.example")), -1);
            QCOMPARE(grid->RQObjects(grid->Row())->DBName(), QStringLiteral("b@q.example"));
            QVERIFY(grid->RQObjects(grid->Row())->IsChanged());
        }));
        // Changes are stored one by one: a has its new user although b failed, and b still has the
        // empty user name from init.
        QCOMPARE(FBed.Column("SELECT node_name || '=' || sn_username FROM cp_connection ORDER BY seq"),
                 (QStringList{QStringLiteral("a@q.example=svc2"), QStringLiteral("b@q.example=")}));
    }

    void screenshot()
    {
        // The picture is made only on request; without the variable the test counts as skipped,
        // not failed.
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        InstallPaletteColorResolver();
        BuildGridColourTables();
        // The rows from init are removed first, so that the picture shows the demo endpoints
        // alone.
        Host().Exec("DELETE FROM cp_connection");
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TConnectionFrm &form) {
            form.show();
            // The picture is taken only after the window is on screen and pending events have run;
            // a grab before that could miss content that is still to be updated.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("connection-endpoints.png"), "PNG"));
        }));
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included below it.
QTEST_MAIN(TConnectionFrmTest)
#include "connectionfrm_admin_qtest.moc"
