// "Queues for park/re-queue/transfer" inside Admin against the test servers: the rows and columns per area
// filter, the queues offered, the marks of queues that are no IVR queue, a new queue with its start
// object, the OK button, deletions sent first and a refused one kept, and the area the window leaves
// current.
#include "telephony/gui/quorqueueform.h"

#include "base/gui/messagedialogs.h"
#include "flows/gui/startobjectsform.h"
#include "flows/quorqueue.h"
#include "flows/startobject.h"
#include "model/domain.h"
#include "model/modelsession.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "telephony/gui/tests/servicenodetest_helper.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Three passes, so that events posted while handling earlier ones are also dealt with before the
// grid or the OK button is read.
void QqSettle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The queue types, an outgoing domain and a name that matches no domain; category 8 on two start objects.
void SeedQueues(TSpHost &Host, bool WithCategory = true)
{
    Host.Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
              "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
    // The two queues differ on purpose: "Parked" starts at object 1 of flow 1 and belongs to no
    // area, while "nout_sales" is an outgoing queue starting at object 1 of flow 4.
    Host.Exec("INSERT INTO quor_queue (queue_name, description, start_flow_id, start_object_id) VALUES "
              "('Parked', 'parked calls', 1, 1), ('nout_sales', 'callbacks', 4, 1)");
    // Without the category and its two links, the window has no start object to offer, which one
    // test relies on.
    if (WithCategory)
        Host.Exec("INSERT INTO start_category (category_id, category_name, description, protected) VALUES "
                  "(8, 'Queue', 'Queues start here', 1)");
    if (WithCategory)
        Host.Exec("INSERT INTO start_object_category (dialog_flow_id, dialog_object_id, category_id) VALUES "
                  "(1, 1, 8), (4, 1, 8)");
}

// Names in grid order. Row 0 is left out, and so are rows without an object, such as the blank one
// for a new entry.
QStringList QueueNames(TRQGridFrame *Grid)
{
    QStringList names;
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (Grid->RQObjects(r))
            names << Grid->Cells(0, r);
    return names;
}

} // namespace

class TQuorQueueFormTest : public TServiceNodeWindowTest<TQuorQueueForm>
{
    Q_OBJECT

public:
    TQuorQueueFormTest() : TServiceNodeWindowTest(QStringLiteral("actSnQueues")) {}

private:
    // Operations in the order they were logged, so a test can check which changes reached the
    // server and also which was sent first.
    QStringList Log() const
    {
        return FBed.Column(QStringLiteral("SELECT operation FROM admin_log WHERE object_category = 'Quor queue' "
                                          "ORDER BY id"));
    }
    // Null without a session, so callers that cannot be sure of an area must test the result
    // before using it.
    TOrgArea *Current() const { return AreaFilterSession() ? AreaFilterSession()->FilterCurrentArea() : nullptr; }
    // Opens the start-object column of the row and chooses the start object of the flow there.
    static bool PickStart(TQuorQueueForm &Form, int Row, int FlowId)
    {
        // The first function opens the picker by editing the cell, the second works inside it
        // while it is up. The column is read from the form because it is 1 for a single area and 2
        // under "[All]".
        return RunInModal<TStartObjectsForm>(
            [&] {
                Form.rqgQueues->GoToCell(Form.StartObjectCol, Row);
                Form.rqgQueues->Edit(Form.StartObjectCol, Row);
            },
            [&](TStartObjectsForm &Picker) {
                TRQGridFrame *items = Picker.rqgItems;
                // The loop does not stop at a match, so the last object of the flow would win.
                // With the seeded data each flow has one. Without a match the selection stays as
                // the picker set it, and accept() still follows.
                for (int r = 1; r < items->RowCount(); ++r)
                    if (auto *so = dynamic_cast<TStartObject *>(items->RQObjects(r)); so && so->FlowId() == FlowId)
                        items->GoToCell(0, r);
                Picker.accept();
            });
    }
    // A new queue on the blank row with the offered domain of that name; the picker of its start object,
    // which follows, left with Cancel. True when the picker came, on the new queue's row.
    static bool NewQueue(TQuorQueueForm &Form, const QString &Domain)
    {
        TRQGridFrame *g = Form.rqgQueues;
        // The last row is the blank one. Its number stays right for the new queue afterwards, and
        // callers compute the same number before calling.
        const int blank = g->RowCount() - 1;
        g->GoToCell(0, blank);
        g->Edit(0, blank);
        // A name that is not offered gives index -1, which clears the choice.
        Form.cbQueue->setCurrentIndex(Form.cbQueue->findText(Domain));
        bool picked = false;
        // The picker is modal and may run its own event loop inside CommitEditor(), so code after
        // that call could not close it. A timer also fires in such a nested loop and can look for
        // the picker every 10 ms.
        QTimer leave;
        leave.setInterval(10);
        QObject::connect(&leave, &QTimer::timeout, &Form, [&] {
            if (auto *picker = qobject_cast<TStartObjectsForm *>(QApplication::activeModalWidget())) {
                // Records where the grid stood while the picker was open: it must have moved on to
                // the start object of the same new row.
                picked = g->Row() == blank && g->Col() == Form.StartObjectCol;
                picker->reject();
            }
        });
        leave.start();
        g->CommitEditor();
        // Ends as soon as the picker has been seen in the right place, or after two seconds. The
        // wait's own result is not needed, since picked tells the two apart.
        QTest::qWaitFor([&] { return picked; }, 2000);
        QqSettle();
        return picked;
    }

private slots:
    // Start() is left to each test, because the tests put different data on the servers first.
    void init()
    {
        QVERIFY(FBed.Begin());
        Elevate();
    }

    // Walks the filter through "[None]", "[All]" and one area. Column numbers shift with it, which
    // is why the form's StartObjectCol and DescriptionCol are checked as well.
    void theFilterDecidesRowsAndColumns()
    {
        SeedQueues(FBed.Servers->Host());
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TQuorQueueForm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("Queues for park/re-queue/transfer"));
            TRQGridFrame *g = Form.rqgQueues;
            // Nothing has been changed yet, so there is nothing to save.
            QVERIFY(!Form.btnOK->isEnabled());
            ChooseArea(Form.AreaFilter, QStringLiteral("[None]"));
            QCOMPARE(QueueNames(g), QStringList{"Parked"});
            QCOMPARE(g->ColCount(), 3);

            ChooseArea(Form.AreaFilter, QStringLiteral("[All]"));
            // "[All]" puts the area column at index 1, which moves the start object from 1 to 2
            // and the description from 2 to 3.
            QCOMPARE(g->ColCount(), 4);
            QCOMPARE(g->Captions(1), QStringLiteral("Organisation area"));
            QCOMPARE(Form.StartObjectCol, 2);
            QCOMPARE(Form.DescriptionCol, 3);
            QStringList names = QueueNames(g);
            // Sorted so that the check concerns which queues are shown and not their order in the
            // grid.
            names.sort();
            QCOMPARE(names, (QStringList{"North pull line", "North sales callbacks", "North sales line", "Parked",
                                         "nold_queue"}));
            const int sales = GridRowOfName(g, QStringLiteral("North sales line"));
            QCOMPARE(g->Cells(1, sales), QStringLiteral("North"));
            // The text is flow number, object number, then both names: object 1 of flow 1 reads
            // 1.1.
            QCOMPARE(g->Cells(2, sales), QStringLiteral("1.1: \"Main line\".\"Welcome\""));
            for (int c = 0; c < 4; ++c)
                QCOMPARE(Form.ValidateCell(c, sales), int(vsNormal));
            QVERIFY(!Form.CanEdit(1, sales));

            // The outgoing queue and the unknown name: invalid, each with its hint; a stored queue's cell
            // cannot be edited, so the row can only be deleted.
            const QString replace =
                QStringLiteral("\nDelete this row and replace it with one with a valid queue or waiting list.");
            const int outgoing = GridRowOfName(g, QStringLiteral("North sales callbacks"));
            QCOMPARE(Form.ValidateCell(0, outgoing), int(vsInvalid));
            QCOMPARE(Form.CellHint(0, outgoing),
                     QStringLiteral("Invalid type of queue or waiting list; only IVR queues/waiting lists are valid.") +
                         replace);
            const int unknown = GridRowOfName(g, QStringLiteral("nold_queue"));
            QCOMPARE(Form.ValidateCell(0, unknown), int(vsInvalid));
            QCOMPARE(Form.CellHint(0, unknown), QStringLiteral("The entered name is invalid.") + replace);
            QVERIFY(!Form.CanEdit(0, unknown));
            // The lock is on the name cell; the start object of the same row stays open to
            // editing.
            QVERIFY(Form.CanEdit(Form.StartObjectCol, unknown));

            // The area column keeps its width when the filter goes back and forth.
            g->SetColWidth(1, 123);
            ChooseArea(Form.AreaFilter, QStringLiteral("North"));
            QCOMPARE(g->ColCount(), 3);
            QCOMPARE(g->Captions(1), QStringLiteral("Start object"));
            // Three of the five rows: "Parked" has no area and "nold_queue" matches no domain, so
            // neither belongs to North.
            QCOMPARE(QueueNames(g).size(), 3);
            ChooseArea(Form.AreaFilter, QStringLiteral("[All]"));
            QCOMPARE(g->ColWidth(1), 123);
        }));
    }

    // Follows a new queue from the blank row to the table and checks at each stage what the row
    // still lacks and whether OK is enabled.
    void aNewQueueIsOfferedUnusedDomainsAndNeedsAStartObject()
    {
        SeedQueues(FBed.Servers->Host());
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TQuorQueueForm &Form) {
            TRQGridFrame *g = Form.rqgQueues;
            ChooseArea(Form.AreaFilter, QStringLiteral("North"));
            const int blank = g->RowCount() - 1;
            // North's incoming queues less those in use; the empty item on top.
            Form.FillQueueBox(blank);
            QCOMPARE(ComboItems(Form.cbQueue), (QStringList{"", "North dialer"}));
            // The queue chosen, its start object's picker follows.
            QVERIFY(NewQueue(Form, QStringLiteral("North dialer")));
            auto *q = dynamic_cast<TQuorQueue *>(g->RQObjects(blank));
            QVERIFY(q && q->IsNew());
            // The box and the cell show the domain's display name, while the queue keeps the short
            // name that is stored: "North dialer" is 'ndial'.
            QCOMPARE(q->QueueName(), QStringLiteral("ndial"));
            // The row's own domain stays offered, without the empty item.
            Form.FillQueueBox(blank);
            QCOMPARE(ComboItems(Form.cbQueue), QStringList{"North dialer"});
            QCOMPARE(Form.cbQueue->currentText(), QStringLiteral("North dialer"));
            // NewQueue() left the picker with Cancel, so the row has a domain but no start object.
            // Until it gets one, the description stays locked and OK stays off.
            QCOMPARE(Form.ValidateCell(Form.StartObjectCol, blank), int(vsMissing));
            QVERIFY(!Form.CanEdit(Form.DescriptionCol, blank));
            QVERIFY(!Form.btnOK->isEnabled());
            // These are the two objects that SeedQueues() linked to category 8, 1.1 and 4.1.
            QCOMPARE(Form.QueueStartObjects->Count(), 2);
            QVERIFY(PickStart(Form, blank, 4));
            QCOMPARE(g->Cells(Form.StartObjectCol, blank), QStringLiteral("4.1: \"Sales line\".\"Sales start\""));
            QVERIFY(Form.btnOK->isEnabled());
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        // Joins both numbers into one text, so flow and object are checked together: the object
        // picked from flow 4 must be stored as "4.1".
        QCOMPARE(FBed.Value(QStringLiteral(
                     "SELECT start_flow_id || '.' || start_object_id FROM quor_queue WHERE queue_name = 'ndial'")),
                 QStringLiteral("4.1"));
        QCOMPARE(Log(), QStringList{"new"});
    }

    // The picker opens on the row's own start object, shown selected, with OK off until another is
    // chosen, however often it is opened on rows of other start objects.
    void thePickerPreselectsTheRowsStartObject()
    {
        SeedQueues(FBed.Servers->Host());
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TQuorQueueForm &Form) {
            TRQGridFrame *g = Form.rqgQueues;
            ChooseArea(Form.AreaFilter, QStringLiteral("North"));
            const int blank = g->RowCount() - 1;
            NewQueue(Form, QStringLiteral("North dialer"));
            // The new row gets 4.1 while the sales line has 1.1. With two different objects, a
            // selection left over from the previous opening would show up as a wrong one.
            QVERIFY(PickStart(Form, blank, 4));
            const int sales = GridRowOfName(g, QStringLiteral("North sales line"));
            QVERIFY(sales > 0);
            // Opened on each row in turn, twice: the row's start object, as its cell names it.
            for (int turn = 0; turn < 2; ++turn)
                for (const int row : {sales, blank}) {
                    const QString cell = g->Cells(Form.StartObjectCol, row);
                    QString shown, selected;
                    // Starts as true, so the check that OK is off also fails if the picker's
                    // function never sets it.
                    bool ok = true;
                    QVERIFY(RunInModal<TStartObjectsForm>(
                        [&] {
                            g->GoToCell(Form.StartObjectCol, row);
                            g->Edit(Form.StartObjectCol, row);
                        },
                        [&](TStartObjectsForm &Picker) {
                            // Lets the picker finish what it queued on opening before its
                            // selection is read.
                            QCoreApplication::processEvents();
                            if (TStartObject *so = Picker.Chosen())
                                shown = QStringLiteral("%1.%2").arg(so->FlowId()).arg(so->Id());
                            // What the row shown as the current one says.
                            TRQGridFrame *items = Picker.rqgItems;
                            // Chosen() tells what the picker would return, these cells what the
                            // user sees on the current row. Both are read because the two could
                            // differ.
                            selected = items->Cells(TStartObjectsForm::scFlowId, items->Row()) + QLatin1Char('.') +
                                       items->Cells(TStartObjectsForm::scObjectId, items->Row());
                            ok = Picker.btnOK->isEnabled();
                            Picker.reject();
                        }));
                    // The cell begins with the numbers and a colon, as in "4.1:". Including the
                    // colon keeps 4.1 from matching 4.10, and an empty result fails too.
                    QVERIFY2(cell.startsWith(shown + QLatin1Char(':')), qPrintable(cell + " / " + shown));
                    QCOMPARE(selected, shown);
                    QVERIFY(!ok);
                }
        }));
    }

    // A queue that cannot make its call (its domain taken away again) fails the save with its reason; the
    // window stays and nothing is stored.
    void anIncompleteQueueFailsTheSave()
    {
        SeedQueues(FBed.Servers->Host());
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TQuorQueueForm &Form) {
            TRQGridFrame *g = Form.rqgQueues;
            ChooseArea(Form.AreaFilter, QStringLiteral("North"));
            const int blank = g->RowCount() - 1;
            NewQueue(Form, QStringLiteral("North dialer"));
            QVERIFY(PickStart(Form, blank, 4));
            auto *q = dynamic_cast<TQuorQueue *>(g->RQObjects(blank));
            QVERIFY(q);
            // Set on the object itself, past the grid, so that the row is complete for the window
            // and the failure comes from saving.
            q->SetDomain(nullptr);
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            // Save() is called directly to get its result. The answer queued above is there for
            // the message that the failure brings up.
            QVERIFY(!Form.Save());
            QVERIFY2(MessageBoxHook::ShownTexts().join(QLatin1Char('\n')).contains(
                         QStringLiteral("A queue must have a domain and a start object.")),
                     qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('\n'))));
        }));
        QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM quor_queue WHERE queue_name = 'ndial'")),
                 QStringLiteral("0"));
    }

    // The same queues as elsewhere but without category 8: the flows still exist, yet none of
    // their objects may be offered.
    void withoutTheQueueCategoryNoStartObjectIsOffered()
    {
        SeedQueues(FBed.Servers->Host(), false);
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TQuorQueueForm &Form) { QCOMPARE(Form.QueueStartObjects->Count(), 0); }));
    }

    // The new queue is made first and the deletion second, so a log of "delete" before "new" shows
    // that saving puts deletions first and does not follow the order of editing.
    void deletionsGoFirstAndARefusedOneStaysMarked()
    {
        SeedQueues(FBed.Servers->Host());
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TQuorQueueForm &Form) {
            TRQGridFrame *g = Form.rqgQueues;
            ChooseArea(Form.AreaFilter, QStringLiteral("North"));
            const int blank = g->RowCount() - 1;
            NewQueue(Form, QStringLiteral("North dialer"));
            QVERIFY(PickStart(Form, blank, 1));
            // StdDelete() works on the current row, so the grid has to be moved there first.
            g->GoToCell(0, GridRowOfName(g, QStringLiteral("North sales callbacks")));
            g->StdDelete();
            QqSettle();
            QVERIFY(Form.btnOK->isEnabled());
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        QCOMPARE(Log(), (QStringList{"delete", "new"}));
        QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM quor_queue WHERE queue_name = 'nout_sales'")),
                 QStringLiteral("0"));

        // The second half makes the delete procedure fail with a message of its own, to see that
        // the window stays open and the row keeps its deletion mark.
        TSpFault fault;
        fault.ResultCode = 50003;
        fault.FaultMessage = QStringLiteral("The queue is in use");
        FBed.Servers->Host().InjectFault(QStringLiteral("RQDelQueues_2"), fault);
        QStringList asked;
        bool open = false, marked = false;
        QVERIFY(Run(
            [&](TQuorQueueForm &Form) {
                TRQGridFrame *g = Form.rqgQueues;
                ChooseArea(Form.AreaFilter, QStringLiteral("North"));
                const int pull = GridRowOfName(g, QStringLiteral("North pull line"));
                g->GoToCell(0, pull);
                g->StdDelete();
                // Queued before accept(), which brings up the failure message while it runs.
                MessageBoxHook::SetNextAnswers({QMessageBox::Retry});
                Form.accept();
                open = Form.isVisible();
                // The row is looked up again by name, because a failed save may leave it at
                // another number.
                marked = g->RQObjects(GridRowOfName(g, QStringLiteral("North pull line")))->IsDeleted();
                asked = MessageBoxHook::ShownTexts();
                // From here a repeated deletion would no longer be refused, so the count of 1 at
                // the end also shows that closing the window did not send it again.
                FBed.Servers->Host().ClearFaults();
            },
            [] { MessageBoxHook::SetNextAnswers({QMessageBox::Abort}); }));
        QVERIFY(open);
        QVERIFY(marked);
        QVERIFY2(!asked.isEmpty() && asked.first().contains(QStringLiteral("The queue is in use")),
                 qPrintable(asked.join(QLatin1Char('|'))));
        QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM quor_queue WHERE queue_name = 'nin_pull'")),
                 QStringLiteral("1"));
    }

    // A service node that holds two entries for one queue (its table without the name's uniqueness): the
    // second row read is marked as a name that exists already and its name cannot be edited, the first
    // stays valid; the second deleted, OK sends only that deletion.
    void rowsThatShareADomain()
    {
        TSpHost &host = FBed.Servers->Host();
        SeedQueues(host);
        // SQLite cannot drop a uniqueness rule from an existing table, so the table is set aside,
        // created anew without it, filled and the old one dropped. SELECT * copies by position, so
        // the new columns must keep the old order. The ids are copied too.
        host.Exec("ALTER TABLE quor_queue RENAME TO quor_queue_unique");
        host.Exec("CREATE TABLE quor_queue (queue_id INTEGER PRIMARY KEY AUTOINCREMENT, queue_name TEXT NOT NULL, "
                  "description TEXT NOT NULL DEFAULT '', start_flow_id INTEGER NOT NULL, start_object_id INTEGER NOT NULL)");
        host.Exec("INSERT INTO quor_queue SELECT * FROM quor_queue_unique");
        host.Exec("DROP TABLE quor_queue_unique");
        host.Exec("INSERT INTO quor_queue (queue_name, description, start_flow_id, start_object_id) VALUES "
                  "('nin_sales', 'a second entry', 4, 1)");
        // AUTOINCREMENT gives a new row a higher id than those before it, so the highest id is the
        // entry just added.
        const QString second = FBed.Value(QStringLiteral("SELECT max(queue_id) FROM quor_queue"));
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TQuorQueueForm &Form) {
            TRQGridFrame *g = Form.rqgQueues;
            ChooseArea(Form.AreaFilter, QStringLiteral("North"));
            QList<int> rows;
            for (int r = 1; r < g->RowCount(); ++r)
                if (g->RQObjects(r) && g->Cells(0, r) == QLatin1String("North sales line"))
                    rows << r;
            QCOMPARE(rows.size(), 2);
            int first = rows[0], dup = rows[1];
            // The grid's order is not relied on: if the upper row turns out to be the later entry,
            // the two are swapped.
            if (QString::number(dynamic_cast<TQuorQueue *>(g->RQObjects(first))->Id()) == second)
                std::swap(first, dup);
            QCOMPARE(Form.ValidateCell(0, first), int(vsNormal));
            QCOMPARE(Form.CellHint(0, first), QString());
            QCOMPARE(Form.ValidateCell(0, dup), int(vsDuplicate));
            QCOMPARE(Form.CellHint(0, dup), QStringLiteral("The name already exists."));
            QVERIFY(!Form.CanEdit(0, dup));
            // Keeps the object instead of the row number, so the right entry is found again even
            // if rows have moved.
            TRQObject *dupQueue = g->RQObjects(dup);
            // The second entry deleted: OK sends its deletion.
            QVERIFY(!Form.btnOK->isEnabled());
            for (int r = 1; r < g->RowCount(); ++r)
                if (g->RQObjects(r) == dupQueue)
                    g->GoToCell(0, r);
            g->StdDelete();
            QqSettle();
            QVERIFY(Form.btnOK->isEnabled());
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        // The entry left must be the one with id 1 and its own description, which shows that the
        // deletion went by id and not by the shared name.
        QCOMPARE(FBed.Column(QStringLiteral("SELECT queue_id || ':' || description FROM quor_queue WHERE queue_name "
                                            "= 'nin_sales' ORDER BY queue_id")),
                 QStringList{"1:Sales calls wait here"});
        QCOMPARE(Log(), QStringList{"delete"});
    }

    // A real area chosen in the window stays current after closing, whereas "[All]" is no area and
    // brings back the one from the opening.
    void theWindowLeavesTheRightAreaCurrent()
    {
        SeedQueues(FBed.Servers->Host());
        QVERIFY(FBed.Start());
        TOrgArea *before = nullptr;
        QString shown;
        QVERIFY(Run([&](TQuorQueueForm &Form) {
            ChooseArea(Form.AreaFilter, QStringLiteral("North"));
            before = Current();
            ChooseArea(Form.AreaFilter, QStringLiteral("South"));
            // Read while the window is open, since the point is that choosing an area takes effect
            // at once and not just on closing.
            shown = Current() ? Current()->GuiName() : QString();
        }));
        QCOMPARE(shown, QStringLiteral("South"));
        QCOMPARE(Current()->GuiName(), QStringLiteral("South")); // a real area stays current
        QVERIFY(before);
        // North is chosen on the way to "[All]", so returning to the opening's area can be told
        // from keeping the last real area chosen.
        QVERIFY(Run([&](TQuorQueueForm &Form) {
            QCOMPARE(Form.ShownOrgArea->GuiName(), QStringLiteral("South"));
            ChooseArea(Form.AreaFilter, QStringLiteral("North"));
            ChooseArea(Form.AreaFilter, QStringLiteral("[All]"));
        }));
        QCOMPARE(Current()->GuiName(), QStringLiteral("South")); // back to the area of the opening
    }

    // Both windows open on the same running servers. The first changes a column width and the
    // buttons mode, the second must show them again.
    void theLayoutIsKeptForTheNextOpening()
    {
        SeedQueues(FBed.Servers->Host());
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TQuorQueueForm &Form) {
            ChooseArea(Form.AreaFilter, QStringLiteral("[All]"));
            Form.rqgQueues->SetColWidth(1, 131);
            Form.rqgQueues->SetButtonsMode(gbmOpen);
        }));
        QVERIFY(Run([&](TQuorQueueForm &Form) {
            QCOMPARE(Form.rqgQueues->ButtonsMode(), gbmOpen);
            // The width of 131 was set on the area column, which exists under "[All]", so the
            // filter has to be set before reading it.
            ChooseArea(Form.AreaFilter, QStringLiteral("[All]"));
            QCOMPARE(Form.rqgQueues->ColWidth(1), 131);
        }));
    }

    // Loads the demo data in place of the seeded rows and checks that valid, unknown and outgoing
    // queues get the same marks there.
    void theDemoRowsPassTheWindow()
    {
        QVERIFY(FBed.Servers->LoadDemoData());
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TQuorQueueForm &Form) {
            TRQGridFrame *g = Form.rqgQueues;
            ChooseArea(Form.AreaFilter, QStringLiteral("[All]"));
            QVERIFY(Form.QueueStartObjects->Count() >= 2);
            const int parked = GridRowOfName(g, QStringLiteral("Parked"));
            QVERIFY(parked > 0);
            QCOMPARE(Form.ValidateCell(0, parked), int(vsNormal));
            // Takes just the first line of the hint; the advice to delete and replace the row
            // follows after the line break.
            QCOMPARE(Form.CellHint(0, GridRowOfName(g, QStringLiteral("sold_transfer"))).section('\n', 0, 0),
                     QStringLiteral("The entered name is invalid."));
            QCOMPARE(Form.ValidateCell(0, GridRowOfName(g, QStringLiteral("North sales callbacks"))), int(vsInvalid));
        }));
    }

    // Opened on one area and turned to another: the other area's names and start objects are not cut while
    // the description has room to spare.
    void anAreasRowsShowInFull()
    {
        QVERIFY(FBed.Servers->LoadDemoData());
        QVERIFY(FBed.Start());
        QStringList cut;
        QVERIFY(FBed.InShownWindow([&](TQuorQueueForm &Form) {
            ChooseArea(Form.AreaFilter, QStringLiteral("North"));
            QqSettle();
            TRQGridFrame *g = Form.rqgQueues;
            // With one area there are three columns, so 0 and 1 below are the name and the start
            // object. The description, column 2, is left out because it may be cut.
            QVERIFY(g->ColCount() == 3);
            for (int r = 1; r < g->RowCount(); ++r)
                for (int c = 0; c < 2; ++c)
                    if (g->RQObjects(r) && g->NeededColWidth(c, r, r) > g->ColWidth(c))
                        cut << g->Cells(c, r);
        }));
        QCOMPARE(cut, QStringList());
    }

    // Uses the demo data under "[All]", so the picture includes the area column. It is skipped
    // unless the variable names a directory, which must exist already.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR not set");
        QVERIFY(FBed.Servers->LoadDemoData());
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TQuorQueueForm &Form) {
            ChooseArea(Form.AreaFilter, QStringLiteral("[All]"));
            QqSettle();
            QVERIFY(Form.grab().save(QDir(dir).filePath(QStringLiteral("sn-queues.png"))));
        }));
    }
};

// Supplies main() for this test program; the include after it brings in the moc output that the
// Q_OBJECT class above needs.
QTEST_MAIN(TQuorQueueFormTest)
#include "quorqueueform_admin_qtest.moc"
