// "Quor routings" inside Admin, logged in with elevated access, against the test servers' two route
// requests: a new request with its defaults, the name refused a second time, the input parameters chosen
// beside the grid and stored as the request's list (also when none is left), and the closing questions.
#include "telephony/gui/quorrouteform.h"

#include "base/gui/messagedialogs.h"
#include "flows/callparam.h"
#include "flows/dialogflow.h"
#include "flows/quorqueue.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/sellistframe.h"
#include "telephony/gui/tests/servicenodetest_helper.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>

namespace {

// Moves the parameter's entry to the other list of the frame, as its button does.
bool QrMove(TSelListFrame *Frame, TRQObject *Param, bool Select)
{
    // The entry is taken from the list it has to leave: lbAvailable when it is to be selected,
    // lbSelected when it is to be given back.
    QListWidget *box = Select ? Frame->lbAvailable : Frame->lbSelected;
    // Entries still marked from an earlier step would be marked together with this one when the
    // click is handled, so the selection is emptied first.
    box->clearSelection();
    for (int i = 0; i < box->count(); ++i)
        if (box->item(i)->data(Qt::UserRole).value<quintptr>() == reinterpret_cast<quintptr>(Param)) {
            // The entry must be both selected and current before SelectClick or UnselectClick
            // runs, since the click is given no parameter and has to find it in the frame.
            box->item(i)->setSelected(true);
            box->setCurrentRow(i);
            if (Select)
                Frame->SelectClick();
            else
                Frame->UnselectClick();
            return true;
        }
    // False means the parameter is not in the list it should leave. The callers wrap the call in
    // QVERIFY, so a wrong starting state fails at the move itself and not later at the stored
    // list.
    return false;
}

} // namespace

// Each test drives the window inside the function given to Run and copies what it needs into
// locals, which are compared after Run has returned. A QVERIFY or QCOMPARE that fails inside that
// function leaves only the function, so the checks after Run work on whatever had been copied by
// then.
class TQuorRouteFormTest : public TServiceNodeWindowTest<TQuorRouteForm>
{
    Q_OBJECT

public:
    TQuorRouteFormTest() : TServiceNodeWindowTest(QStringLiteral("actSnRouting")) {}

private slots:
    void showsTheRequestsWithTheirParameters()
    {
        QStringList rows, hints, selected;
        // Both flags start at the opposite of what is expected, so a step that was never reached
        // cannot pass as a good result.
        bool enabled = false, blankEnabled = true;
        QVERIFY(Run([&](TQuorRouteForm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("Quor routings"));
            TRQGridFrame *g = Form.rqgItems;
            for (int id : {1, 2}) {
                QStringList cells;
                // The cells are read by the request's key, so the expected texts do not depend on
                // the order in which the grid shows the requests.
                for (int c = 0; c < TQuorRouteForm::qcCount; ++c)
                    cells << g->Cells(c, GridRowOfKey(g, QString::number(id)));
                rows << cells.join(QLatin1Char('|'));
            }
            // Row 0 is the header, whose hint gives a column's title and explanation. The
            // parameter cell of a request has a hint of its own with one parameter on each line.
            hints << Form.CellHint(TQuorRouteForm::qcPrio, 0) << Form.CellHint(TQuorRouteForm::qcInterval, 0)
                  << Form.CellHint(TQuorRouteForm::qcParams, GridRowOfKey(g, QString::number(1)));
            // The frame beside the grid follows the current row, so the grid has to stand on
            // request 1 before slfIn is read.
            g->GoToCell(TQuorRouteForm::qcName, GridRowOfKey(g, QString::number(1)));
            enabled = Form.slfIn->isEnabled();
            for (int i = 0; i < Form.slfIn->lbSelected->count(); ++i)
                selected << Form.slfIn->lbSelected->item(i)->text();
            // The last row is the blank one for a new request. It has no request whose parameters
            // could be chosen, so the frame must be disabled there.
            g->GoToCell(TQuorRouteForm::qcName, g->RowCount() - 1);
            blankEnabled = Form.slfIn->isEnabled();
            // Column 4 is set only through the frame.
            bool can = true;
            // The handler gets the flag by reference and answers through it. It goes in as true,
            // so the false read afterwards was set by the handler.
            g->OnEditQuery()(g, TQuorRouteForm::qcParams, GridRowOfKey(g, QString::number(1)), can);
            QVERIFY(!can);
        }));
        QCOMPARE(rows, (QStringList{"Sales agents|Ask the router for sales|5|30|Language,Customer segment",
                                    "Support agents||3|20|Caller number"}));
        QCOMPARE(hints,
                 (QStringList{"\"No answer\" prio\nPriority used for \"No answer\"",
                              "Interval\nPolling interval, in seconds", "Language\nCustomer segment"}));
        QVERIFY(enabled);
        // The frame lists the two parameters in another order than the grid column: the column has
        // Language first, the frame has Customer segment first.
        QCOMPARE(selected, (QStringList{"Customer segment", "Language"}));
        QVERIFY(!blankEnabled);
    }

    // A new request gets 5 and 30; its name typed again in a second row is refused and the cell keeps
    // what it had.
    void aNewRequestAndANameTakenTwice()
    {
        QStringList asked;
        QString kept;
        QVERIFY(Run([&](TQuorRouteForm &Form) {
            TRQGridFrame *g = Form.rqgItems;
            const int row = g->RowCount() - 1;
            // Typing a name into the blank row is enough to create the request. The priority and
            // interval are not typed, so the values read next are the ones the form filled in.
            TypeIntoCell(g, TQuorRouteForm::qcName, row, QStringLiteral("Complaints"));
            QCOMPARE(g->Cells(TQuorRouteForm::qcPrio, row), QStringLiteral("5"));
            QCOMPARE(g->Cells(TQuorRouteForm::qcInterval, row), QStringLiteral("30"));
            QVERIFY(g->RQObjects(row)->IsNew());
            g->HideEditor();
            // The answer has to be queued before the typing, because the question comes up while
            // the cell is being left. Cancel gives up the typed name, and request 2 stays Support
            // agents.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            TypeIntoCell(g, TQuorRouteForm::qcName, GridRowOfKey(g, QString::number(2)), QStringLiteral("Complaints"));
            kept = g->Cells(TQuorRouteForm::qcName, GridRowOfKey(g, QString::number(2)));
            asked = MessageBoxHook::ShownTexts();
            g->HideEditor();
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        QCOMPARE(asked, QStringList{"The name already exists."});
        QCOMPARE(kept, QStringLiteral("Support agents"));
        // The row is read back from the table to show that the defaults are sent with the new
        // request and are not just displayed: 5 and 30 joined give 5|30.
        QCOMPARE(FBed.Value(QStringLiteral(
                     "SELECT prio_no_answer || '|' || request_interval FROM route_request WHERE "
                     "rq_route_request_name = 'Complaints'")),
                 QStringLiteral("5|30"));
    }

    // Two openings are tested: one closed untouched, which must ask nothing, and one where a
    // request is typed and deleted again, which must leave nothing to send.
    void nothingChangedClosesAndANewRequestDeletedSendsNothing()
    {
        QStringList asked;
        QVERIFY(Run([&](TQuorRouteForm &Form) {
            Form.reject();
            QVERIFY(!Form.isVisible());
            asked = MessageBoxHook::ShownTexts();
        }));
        QCOMPARE(asked, QStringList());

        QVERIFY(Run([&](TQuorRouteForm &Form) {
            TRQGridFrame *g = Form.rqgItems;
            // The count is taken before the typing, so finding the same number after the deletion
            // shows that the new request has left the list and is not kept there as deleted.
            const int count = Form.Routings()->Count();
            const int row = g->RowCount() - 1;
            TypeIntoCell(g, TQuorRouteForm::qcName, row, QStringLiteral("Never saved"));
            g->HideEditor();
            // StdDelete is given no row and works on the current one, so the grid is put back on
            // the new request first.
            g->GoToCell(TQuorRouteForm::qcName, row);
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            g->StdDelete();
            SettleEvents();
            QCOMPARE(Form.Routings()->Count(), count);
            // The row number is valid again as a row without an object, which is what a blank row
            // looks like.
            QVERIFY(!g->RQObjects(row));
            Form.reject();
            QVERIFY(!Form.isVisible());
        }));
        // The counts are added because neither can be negative, so a sum of 0 proves that neither
        // procedure was called.
        QCOMPARE(Calls("RQInsRouteRequests_2") + Calls("RQSetCPDistOrder_2"), 0);
    }

    // Parameters moved in the frame mark the request and rewrite its column; OK stores the new list.
    void theChosenParametersAreStoredAsTheRequestsList()
    {
        QString shown;
        bool changed = false;
        QVERIFY(Run([&](TQuorRouteForm &Form) {
            TRQGridFrame *g = Form.rqgItems;
            const int row = GridRowOfKey(g, QString::number(2));
            g->GoToCell(TQuorRouteForm::qcName, row);
            TCallParamStore &store = Form.Flows()->CallParams();
            // Request 2 starts with parameter 4 alone. Adding 1, taking 4 back and adding 9 leaves
            // 1 and 9 in that order, shown as Language,Caller language.
            QVERIFY(QrMove(Form.slfIn, store.FindById(1), true));
            QVERIFY(QrMove(Form.slfIn, store.FindById(4), false));
            QVERIFY(QrMove(Form.slfIn, store.FindById(9), true));
            changed = g->RQObjects(row)->IsChanged();
            shown = g->Cells(TQuorRouteForm::qcParams, row);
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        QVERIFY(changed);
        QCOMPARE(shown, QStringLiteral("Language,Caller language"));
        // Three moves lead to one call: the list is sent as a whole on OK, not at each move.
        QCOMPARE(Calls("RQSetCPDistOrder_2"), 1);
        QCOMPARE(FBed.Column(
                     QStringLiteral("SELECT call_parameter_id FROM server_event_param WHERE event_id = 3806 "
                                    "ORDER BY position")),
                 (QStringList{"1", "9"}));
    }

    // The request's only parameter taken back: it is changed, its column empty, and OK stores the list empty.
    void theLastParameterTakenBackIsStoredAsNone()
    {
        // The text tells a column that was read as empty from one that was never read.
        QString shown = QStringLiteral("(not read)");
        bool changed = false;
        QVERIFY(Run([&](TQuorRouteForm &Form) {
            TRQGridFrame *g = Form.rqgItems;
            const int row = GridRowOfKey(g, QString::number(2));
            g->GoToCell(TQuorRouteForm::qcName, row);
            QVERIFY(QrMove(Form.slfIn, Form.Flows()->CallParams().FindById(4), false));
            changed = g->RQObjects(row)->IsChanged();
            shown = g->Cells(TQuorRouteForm::qcParams, row);
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        QVERIFY(changed);
        QCOMPARE(shown, QString());
        // The empty list must still be sent. Without this call the old row for parameter 4 would
        // stay in the table.
        QCOMPARE(Calls("RQSetCPDistOrder_2"), 1);
        QCOMPARE(FBed.Column(QStringLiteral("SELECT call_parameter_id FROM server_event_param WHERE event_id = 3806")),
                 QStringList());
    }

    void cancelAfterAChangeAsksAndYesSaves()
    {
        QStringList asked;
        QVERIFY(Run([&](TQuorRouteForm &Form) {
            TRQGridFrame *g = Form.rqgItems;
            // Request 1 has the interval 30, so 45 is a real change and closing has something to
            // ask about.
            TypeIntoCell(g, TQuorRouteForm::qcInterval, GridRowOfKey(g, QString::number(1)), QStringLiteral("45"));
            g->HideEditor();
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            // With Yes queued, reject takes the saving way: the window closes and the new interval
            // is in the table.
            Form.reject();
            QVERIFY(!Form.isVisible());
            asked = MessageBoxHook::ShownTexts();
        }));
        QCOMPARE(asked, QStringList{"Do you want to save changes?"});
        QCOMPARE(FBed.Value(QStringLiteral(
                     "SELECT request_interval FROM route_request WHERE rq_route_request_id = 1")),
                 QStringLiteral("45"));
    }

    void aDeletedRequestLocksItsParameters()
    {
        bool enabled = true;
        QVERIFY(Run([&](TQuorRouteForm &Form) {
            TRQGridFrame *g = Form.rqgItems;
            const int row = GridRowOfKey(g, QString::number(2));
            g->GoToCell(TQuorRouteForm::qcName, row);
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            g->StdDelete();
            SettleEvents();
            enabled = Form.slfIn->isEnabled();
            bool can = true;
            // The row number from before the deletion is used again: the deleted request's
            // description must refuse editing just as its parameter frame is locked.
            g->OnEditQuery()(g, TQuorRouteForm::qcDescr, row, can);
            QVERIFY(!can);
            Form.accept();
        }));
        QVERIFY(!enabled);
        QCOMPARE(
            FBed.Value(QStringLiteral("SELECT count(*) FROM route_request WHERE rq_route_request_id = 2")),
            QStringLiteral("0"));
    }

    void theDemoRequestsPassTheReader()
    {
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        // The id is looked up by name, so the test does not rely on the number the demo data gives
        // this request.
        const QString id = FBed.Value(QStringLiteral(
            "SELECT rq_route_request_id FROM route_request WHERE rq_route_request_name = 'Complaints desk'"));
        QString params;
        int state = -1;
        QVERIFY(Run([&](TQuorRouteForm &Form) {
            TRQGridFrame *g = Form.rqgItems;
            const int row = GridRowOfKey(g, QString::number(id.toInt()));
            params = g->Cells(TQuorRouteForm::qcParams, row);
            state = Form.ValidateCell(TQuorRouteForm::qcName, row);
        }));
        QCOMPARE(params, QStringLiteral("Customer name,Contract type,Caller number"));
        QCOMPARE(state, int(vsNormal));
    }

    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR not set");
        FBed.Servers->LoadDemoData();
        QVERIFY(Run([&](TQuorRouteForm &Form) {
            SettleEvents();
            TRQGridFrame *g = Form.rqgItems;
            g->GoToCell(TQuorRouteForm::qcName, GridRowOfKey(g, QString::number(1)));
            // Pending events are handled once more after the row change, so that the frame's new
            // contents are in the picture.
            SettleEvents();
            QVERIFY(Form.grab().save(QDir(dir).filePath(QStringLiteral("sn-routings.png"))));
        }));
    }
};

// QTEST_MAIN supplies main and runs the private slots as tests. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TQuorRouteFormTest)
#include "quorrouteform_admin_qtest.moc"
