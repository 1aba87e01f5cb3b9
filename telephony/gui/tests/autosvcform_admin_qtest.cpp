// "Automatic services" inside Admin, logged in with elevated access, against the test servers' two services
// (one on a pool that does not exist): the pool cell missing until chosen, the in-parameters reordered and
// stored in their new order, a list emptied stored empty, a new service with its lists, the typing rules,
// a service typed and deleted, and a refused save kept for another try.
#include "telephony/gui/autosvcform.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "flows/autoservice.h"
#include "flows/callparam.h"
#include "flows/dialogflow.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/sellistframe.h"
#include "telephony/gui/tests/servicenodetest_helper.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>

namespace {

// Selects the parameter's entry in one list of the frame (by its object).
bool AsPick(QListWidget *Box, TRQObject *Param)
{
    // Drops what an earlier pick left selected, so the button pressed next works on this one
    // entry.
    Box->clearSelection();
    // Entries are matched by the object address kept in their user role, not by their text. The
    // parameter must therefore come from the store of the form under test: an equal parameter from
    // another store has another address and is not found.
    for (int i = 0; i < Box->count(); ++i)
        if (Box->item(i)->data(Qt::UserRole).value<quintptr>() == reinterpret_cast<quintptr>(Param)) {
            // Makes the entry current as well as selected, as a mouse click would.
            Box->setCurrentRow(i);
            Box->item(i)->setSelected(true);
            return true;
        }
    // A parameter that is not in the list leaves nothing selected. The tests wrap the call in
    // QVERIFY, so they stop before a button is pressed on an empty selection.
    return false;
}

QStringList AsTexts(const QListWidget *Box)
{
    QStringList texts;
    for (int i = 0; i < Box->count(); ++i)
        texts << Box->item(i)->text();
    return texts;
}

} // namespace

// The tests open the window through Run and work on it inside the lambda. QVERIFY and QCOMPARE
// return from the function they stand in, so a failed check in a lambda ends that lambda and not
// the test slot. Results are carried out in local variables or read back from the test servers'
// database.
class TAutoSvcFormTest : public TServiceNodeWindowTest<TAutoSvcForm>
{
    Q_OBJECT

public:
    TAutoSvcFormTest() : TServiceNodeWindowTest(QStringLiteral("actSnAS")) {}

private slots:
    void showsTheServicesWithTheirPoolsAndLists()
    {
        // Filled inside the lambda, where the form is at hand, and compared after Run. The start
        // values (-1, false, empty lists) differ from the expected ones, so a read that was never
        // reached fails the test.
        QStringList rows, pools, selectedIn, hints;
        int balancePool = -1;
        bool framesOff = false;
        QVERIFY(Run([&](TAutoSvcForm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("Automatic services"));
            TRQGridFrame *g = Form.rqgSvc;
            // The rows are looked up by the service's key, so the test does not depend on how the
            // grid sorts them.
            for (int id : {1, 2}) {
                QStringList cells;
                for (int c = 0; c < TAutoSvcForm::acCount; ++c)
                    cells << g->Cells(c, GridRowOfKey(g, QString::number(id)));
                // Joins a row's eight cells into one string. An empty cell shows as two bars in a
                // row: Balance without a pool reads "45||balance_svc".
                rows << cells.join(QLatin1Char('|'));
            }
            for (int i = 0; i < Form.cbPool->count(); ++i)
                pools << Form.cbPool->itemText(i);
            // Balance's pool does not exist: the cell is empty and marked missing.
            balancePool = Form.ValidateCell(TAutoSvcForm::acPool, GridRowOfKey(g, QString::number(2)));
            // Moving to a row makes its service the current one, and the two list frames follow
            // it. The selected list must be read after the move.
            g->GoToCell(TAutoSvcForm::acName, GridRowOfKey(g, QString::number(1)));
            selectedIn = AsTexts(Form.slfIn->lbSelected);
            // The hint holds the same names as the cell but one to a line: "Caller
            // number,Language" in the cell becomes "Caller number\nLanguage".
            hints << Form.CellHint(TAutoSvcForm::acInParams, GridRowOfKey(g, QString::number(1)))
                  << Form.CellHint(TAutoSvcForm::acOutParams, GridRowOfKey(g, QString::number(2)));
            // The last row is the blank one for a new service. It has no service whose lists could
            // be edited, so both frames and the label of the second are disabled.
            g->GoToCell(TAutoSvcForm::acName, g->RowCount() - 1);
            framesOff =
                !Form.slfIn->isEnabled() && !Form.slfOut->isEnabled() && !Form.lblOutParams->isEnabled();
        }));
        QCOMPARE(
            rows,
            (QStringList{
                "Survey|After-call survey|60|120|Speech ports|survey_svc|Caller number,Language|Priority",
                "Balance|Account balance|30|45||balance_svc|Caller number|Target queue,Priority"}));
        // The list offers the two existing pools and nothing for the pool Balance refers to.
        QCOMPARE(pools, (QStringList{"Speech ports", "Fax ports"}));
        QCOMPARE(balancePool, int(vsMissing));
        QCOMPARE(selectedIn, (QStringList{"Caller number", "Language"}));
        QCOMPARE(hints, (QStringList{"Caller number\nLanguage", "Target queue\nPriority"}));
        QVERIFY(framesOff);
    }

    // Reordered with the up button: the service is changed, its column rewritten, and OK stores the order.
    void reorderedInParametersAreStoredInTheirNewOrder()
    {
        QString shown;
        bool changed = false;
        QVERIFY(Run([&](TAutoSvcForm &Form) {
            TRQGridFrame *g = Form.rqgSvc;
            const int row = GridRowOfKey(g, QString::number(1));
            g->GoToCell(TAutoSvcForm::acName, row);
            // Parameter 1 is Language, the second of two. One step up turns the stored order 4, 1
            // into 1, 4.
            QVERIFY(AsPick(Form.slfIn->lbSelected, Form.Flows()->CallParams().FindById(1)));
            Form.slfIn->UpClick();
            // Read before accept, while the change is still waiting to be saved.
            changed = g->RQObjects(row)->IsChanged();
            shown = g->Cells(TAutoSvcForm::acInParams, row);
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        QVERIFY(changed);
        QCOMPARE(shown, QStringLiteral("Language,Caller number"));
        // One list was reordered, so one order call is expected. The service's own fields were not
        // touched, so no update of the service may go out with it.
        QCOMPARE(Calls("RQSetCPDistOrder_2"), 1);
        QCOMPARE(Calls("RQUpdAutomaticServices_2"), 0);
        // Event 3801 holds Survey's in-parameters. Sorting by position makes the result show the
        // stored order and not just which parameters are there.
        QCOMPARE(FBed.Column(
                     QStringLiteral("SELECT call_parameter_id FROM server_event_param WHERE event_id = 3801 "
                                    "ORDER BY position")),
                 (QStringList{"1", "4"}));
    }

    // Every parameter of a list taken back with the unselect button: the column is emptied, and OK stores
    // the list empty (the service's other list as it was).
    void aListEmptiedIsStoredEmpty_data()
    {
        // "event" is the server event of the list being emptied and "other" that of the service's
        // second list, with the parameters it must still have afterwards. For Survey, 3801 is the
        // in list (4, 1) and 3802 the out list (2).
        QTest::addColumn<bool>("in");
        QTest::addColumn<int>("event");
        QTest::addColumn<int>("other");
        QTest::addColumn<QStringList>("otherParams");
        QTest::newRow("in, two parameters") << true << 3801 << 3802 << QStringList{"2"};
        QTest::newRow("out, one parameter") << false << 3802 << 3801 << QStringList{"4", "1"};
    }
    void aListEmptiedIsStoredEmpty()
    {
        QFETCH(bool, in);
        QFETCH(int, event);
        QFETCH(int, other);
        QFETCH(QStringList, otherParams);
        // An emptied column is expected to read as an empty string, which is also what a fresh
        // QString holds. The marker text keeps the test from passing when the cell was never read.
        QString shown = QStringLiteral("(not read)");
        QVERIFY(Run([&](TAutoSvcForm &Form) {
            TRQGridFrame *g = Form.rqgSvc;
            const int row = GridRowOfKey(g, QString::number(1));
            g->GoToCell(TAutoSvcForm::acName, row);
            TSelListFrame *frame = in ? Form.slfIn : Form.slfOut;
            // Takes the first entry back until none is left: two passes for the in list, one for
            // the out list. The loop ends because UnselectClick shortens the list on each pass.
            while (frame->lbSelected->count() > 0) {
                frame->lbSelected->clearSelection();
                frame->lbSelected->setCurrentRow(0);
                frame->lbSelected->item(0)->setSelected(true);
                frame->UnselectClick();
            }
            // Read before accept, so it shows that the grid column follows the frame at once and
            // not only after a save.
            shown = g->Cells(in ? TAutoSvcForm::acInParams : TAutoSvcForm::acOutParams, row);
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        QCOMPARE(shown, QString());
        // Reads a list from the database by its event, in stored order. It is called after Run,
        // when OK has already saved.
        const auto params = [this](int Event) {
            return FBed.Column(QStringLiteral("SELECT call_parameter_id FROM server_event_param WHERE event_id = %1 "
                                              "ORDER BY position")
                                   .arg(Event));
        };
        QCOMPARE(params(event), QStringList());
        // Guards against a save that clears or rewrites both lists when one has changed.
        QCOMPARE(params(other), otherParams);
    }

    // A new service: its pool cell missing until a pool is chosen; stored with its pool and both lists.
    void aNewServiceNeedsAPoolAndKeepsItsLists()
    {
        int before = -1, after = -1;
        QVERIFY(Run([&](TAutoSvcForm &Form) {
            TRQGridFrame *g = Form.rqgSvc;
            // The index of the blank row. It stays valid below because the new service takes this
            // very row once its name is typed.
            const int row = g->RowCount() - 1;
            TypeIntoCell(g, TAutoSvcForm::acName, row, QStringLiteral("Lottery"));
            // The name alone creates the service. Its pool is still unset, and the cell must say
            // so before a pool is chosen.
            before = Form.ValidateCell(TAutoSvcForm::acPool, row);
            // The pool is entered by its shown name but stored by its id, which is 2 for "Fax
            // ports" in the check further down.
            TypeIntoCell(g, TAutoSvcForm::acPool, row, QStringLiteral("Fax ports"));
            after = Form.ValidateCell(TAutoSvcForm::acPool, row);
            // The leading blank is deliberate: a start string keeps it, and the stored value is
            // compared with it included.
            TypeIntoCell(g, TAutoSvcForm::acStartStr, row, QStringLiteral(" lottery_svc"));
            // Closes the cell editor before the work moves from the grid to the list frames.
            g->HideEditor();
            TCallParamStore &store = Form.Flows()->CallParams();
            // Picked as 5 and then 2, against the order of their ids, so a list sorted by id would
            // not pass. The column must read "Customer segment,Priority" and the database 5, 2.
            for (int id : {5, 2}) {
                QVERIFY(AsPick(Form.slfIn->lbAvailable, store.FindById(id)));
                Form.slfIn->SelectClick();
            }
            QVERIFY(AsPick(Form.slfOut->lbAvailable, store.FindById(6)));
            Form.slfOut->SelectClick();
            QCOMPARE(g->Cells(TAutoSvcForm::acInParams, row), QStringLiteral("Customer segment,Priority"));
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        QCOMPARE(before, int(vsMissing));
        QCOMPARE(after, int(vsNormal));
        // The ids of the two new events are not known beforehand, so the row is fetched as one
        // string and split at the bars: pool, start string, in event, out event. In SQL a null in
        // one of the four makes the whole string null, so a missing event cannot slip through.
        const QStringList stored =
            FBed.Column(QStringLiteral("SELECT as_pool_id || '|' || start_string || '|' || cp_event_id_in || "
                                       "'|' || cp_event_id_out FROM "
                                       "automatic_service WHERE automatic_service_name = 'Lottery'"));
        QCOMPARE(stored.size(), 1);
        const QStringList parts = stored.first().split(QLatin1Char('|'));
        // The first two parts can be compared directly; the other two are the event ids the next
        // queries need.
        QCOMPARE(parts.mid(0, 2), (QStringList{"2", " lottery_svc"}));
        QCOMPARE(
            FBed.Column(QStringLiteral("SELECT call_parameter_id FROM server_event_param WHERE event_id = %1 "
                                       "ORDER BY position")
                            .arg(parts.at(2))),
            (QStringList{"5", "2"}));
        // Needs no sorting, as the out list holds a single parameter.
        QCOMPARE(
            FBed.Column(QStringLiteral("SELECT call_parameter_id FROM server_event_param WHERE event_id = %1")
                            .arg(parts.at(3))),
            QStringList{"6"});
    }

    void typingKeepsOnlyWhatEachEditorTakes()
    {
        // Editor is the object name the line edit is found by, Typed the text set in one go, Kept
        // what must remain of it, and Beeps whether the beep counter must have grown.
        struct TCase
        {
            const char *Editor;
            QString Typed, Kept;
            bool Beeps;
        };
        // U+00AD, the soft hyphen, is normally invisible on screen. The name drops it with a beep
        // while the description keeps it silently.
        const QString soft = QString(QChar(0xAD));
        // The name loses leading blanks and the euro sign but keeps the accented letter and a
        // trailing blank, so "Café €" leaves "Café ". The start string keeps its leading blanks
        // and loses the euro sign without a beep.
        const TCase cases[] = {
            {"edtName", QStringLiteral("  Survey"), QStringLiteral("Survey"), true},
            {"edtName", QStringLiteral("A") + soft + QStringLiteral("B"), QStringLiteral("AB"), true},
            {"edtName", QStringLiteral("Caf\u00e9 \u20ac"), QStringLiteral("Caf\u00e9 "), true},
            {"edtDescr", QStringLiteral("A") + soft + QStringLiteral("B"),
             QStringLiteral("A") + soft + QStringLiteral("B"), false},
            {"edtDescr", QStringLiteral(" lead"), QStringLiteral("lead"), true},
            {"edtStartStr", QStringLiteral("  svc\u20ac"), QStringLiteral("  svc"), false},
        };
        QVERIFY(Run([&](TAutoSvcForm &Form) {
            for (const TCase &c : cases) {
                auto *edit = Form.findChild<QLineEdit *>(QLatin1String(c.Editor));
                QVERIFY(edit);
                // Emptied before the counter is read, so a beep caused by clearing is not counted
                // for the case.
                edit->clear();
                const int beeps = BeepCount();
                edit->setText(c.Typed);
                QCOMPARE(edit->text(), c.Kept);
                // Asks whether there was a beep, not how many, since one text may have several
                // characters removed.
                QCOMPARE(BeepCount() > beeps, c.Beeps);
            }
        }));
    }

    void aServiceTypedAndDeletedSendsNothing()
    {
        bool framesOff = false;
        QVERIFY(Run([&](TAutoSvcForm &Form) {
            TRQGridFrame *g = Form.rqgSvc;
            // The count before typing: it must grow by one with the new service and fall back to
            // the same number once that is deleted.
            const int count = Form.Services()->Count();
            const int row = g->RowCount() - 1;
            TypeIntoCell(g, TAutoSvcForm::acName, row, QStringLiteral("Short lived"));
            g->HideEditor();
            // The service joins the list as soon as its name is committed, long before OK.
            QCOMPARE(Form.Services()->Count(), count + 1);
            g->GoToCell(TAutoSvcForm::acName, row);
            g->StdDelete();
            // Lets pending events run before the list and the row are looked at.
            SettleEvents();
            QCOMPARE(Form.Services()->Count(), count);
            // An unsaved service disappears altogether when deleted, and its row is blank again.
            QVERIFY(!g->RQObjects(row));
            // A saved service deleted: both frames off.
            g->GoToCell(TAutoSvcForm::acName, GridRowOfKey(g, QString::number(2)));
            // Balance is already stored, so this deletion is a change still waiting for OK, unlike
            // the one above.
            g->StdDelete();
            SettleEvents();
            framesOff = !Form.slfIn->isEnabled() && !Form.slfOut->isEnabled();
            // The answer must be queued before reject, which asks about the pending deletion. No
            // gives it up and lets the form close.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            Form.reject();
            QVERIFY(!Form.isVisible());
        }));
        QVERIFY(framesOff);
        // Nothing reaches the servers: the typed service was gone before a save, and the deletion
        // of the saved one was discarded.
        QCOMPARE(Calls("RQInsAutomaticServices_2") + Calls("RQDelAutomaticServices_2"), 0);
    }

    void aRefusedSaveIsShownInTheDiscardQuestion()
    {
        TSpFault fault;
        fault.ResultCode = 50001;
        fault.FaultMessage = QStringLiteral("The pool is being rebuilt");
        // Makes the server procedure answer with this code and text in place of updating the
        // service, which is how a refusal is produced without touching the data.
        FBed.Servers->Host().InjectFault(QStringLiteral("RQUpdAutomaticServices_2"), fault);
        QStringList asked;
        bool open = false, changed = false;
        QVERIFY(Run(
            [&](TAutoSvcForm &Form) {
                TRQGridFrame *g = Form.rqgSvc;
                TypeIntoCell(g, TAutoSvcForm::acDescr, GridRowOfKey(g, QString::number(1)), QStringLiteral("busy"));
                g->HideEditor();
                // Retry returns to the form, so it must still be open afterwards, with the service
                // marked as changed.
                MessageBoxHook::SetNextAnswers({QMessageBox::Retry});
                Form.accept();
                open = Form.isVisible();
                changed = g->RQObjects(GridRowOfKey(g, QString::number(1)))->IsChanged();
                // Copied right after accept, so it holds the message of the refused save and
                // nothing shown later.
                asked = MessageBoxHook::ShownTexts();
                // Takes the fault away once the refusal has been seen, so it does not reach calls
                // made after this point.
                FBed.Servers->Host().ClearFaults();
            },
            [] { MessageBoxHook::SetNextAnswers({QMessageBox::No}); }));
        QVERIFY(open);
        QVERIFY(changed);
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().startsWith(QStringLiteral("Failed to ")), qPrintable(asked.first()));
        QVERIFY2(asked.first().contains(QStringLiteral("The pool is being rebuilt")),
                 qPrintable(asked.first()));
        // The old description is still stored, so "busy" lives in the form alone.
        QCOMPARE(FBed.Value(QStringLiteral(
                     "SELECT description FROM automatic_service WHERE automatic_service_id = 1")),
                 QStringLiteral("After-call survey"));
    }

    void theDemoServicePassesTheReader()
    {
        // Loaded before the window is opened, so the form reads the demo rows along with the
        // others.
        QVERIFY(FBed.Servers->LoadDemoData());
        // The demo row is found by its name, so the test does not depend on the id it was given.
        const int id = FBed.Value(QStringLiteral("SELECT automatic_service_id FROM automatic_service WHERE "
                                                 "automatic_service_name = 'Fax order'"))
                           .toInt();
        QStringList cells;
        QList<int> states;
        QVERIFY(Run([&](TAutoSvcForm &Form) {
            TRQGridFrame *g = Form.rqgSvc;
            const int row = GridRowOfKey(g, QString::number(id));
            for (int c :
                 {int(TAutoSvcForm::acPool), int(TAutoSvcForm::acInParams), int(TAutoSvcForm::acOutParams)})
                cells << g->Cells(c, row);
            // Covers all the columns, so a demo service with, say, a pool that does not exist
            // would show up here as a state other than normal.
            for (int c = 0; c < TAutoSvcForm::acCount; ++c)
                states << Form.ValidateCell(c, row);
        }));
        QCOMPARE(cells, (QStringList{"Fax ports", "Caller number,Customer name", "Priority"}));
        QCOMPARE(states, QList<int>(TAutoSvcForm::acCount, vsNormal));
    }

    void screenshot()
    {
        // Skipped unless the variable names a folder for the picture, so ordinary runs write no
        // files.
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR not set");
        FBed.Servers->LoadDemoData();
        QVERIFY(Run([&](TAutoSvcForm &Form) {
            // Events are run before the move and again after it, so the grid and both frames have
            // caught up with the current row when the picture is taken.
            SettleEvents();
            TRQGridFrame *g = Form.rqgSvc;
            g->GoToCell(TAutoSvcForm::acName, GridRowOfKey(g, QString::number(1)));
            SettleEvents();
            QVERIFY(Form.grab().save(QDir(dir).filePath(QStringLiteral("sn-autoservices.png"))));
        }));
    }
};

// Supplies main(), which runs the private slots as tests. The class is declared in a source file,
// so the moc output has to be included below it.
QTEST_MAIN(TAutoSvcFormTest)
#include "autosvcform_admin_qtest.moc"
