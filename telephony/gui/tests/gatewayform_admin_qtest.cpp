// "Gateways" inside Admin with elevated access against the test servers: the pools that hold gateways,
// the media relay lock, addresses that are not unique, a new gateway put in a pool before the save, a
// gateway of two pools deleted, and a refused insert that sends no pool list.
#include "telephony/gui/gatewayform.h"
#include "telephony/gui/directroutingform.h"
#include "telephony/gui/queryexturlsform.h"

#include "base/gui/messagedialogs.h"
#include "flows/gateway.h"
#include "flows/ivrpool.h"
#include "shell/kit/findbar.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/ipv4edit.h"
#include "shell/kit/sellistframe.h"
#include "telephony/gui/tests/servicenodetest_helper.h"
#include "testserver/sphost.h"
#include "telephony/directrouting.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

// Three rounds, not one: work that a slot posts while the first round runs, and work posted by
// that in turn, can still be delivered. It does not wait, so a timer that has not yet run out is
// not fired by it.
void GwSettle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Walks down from the first row below the headers and returns the first exact, case-sensitive
// match, or -1. Only rows the grid holds now are seen, so a gateway hidden by the find bar also
// gives -1. Note the argument order of Cells: column first, then row.
int GwRowOf(TRQGridFrame *Grid, int Col, const QString &Text)
{
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r)
        if (Grid->Cells(Col, r) == Text)
            return r;
    return -1;
}

// Takes the rows below the headers in grid order and leaves nothing out, so on the gateways grid
// the blank last row adds an entry of its own. Comparing the whole list checks the order and the
// absence of other rows as well.
QStringList GwColumn(TRQGridFrame *Grid, int Col)
{
    QStringList texts;
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r)
        texts << Grid->Cells(Col, r);
    return texts;
}

} // namespace

// Each test starts from the bed that init() prepares. Changes to the data that the window has to
// find at its opening go in before FBed.Start(). Run() then opens the window and hands it to the
// lambda, which works on it and closes it itself with reject(), accept() or the OK button. What
// was stored is checked afterwards in the tables, through FBed.Value() and Members(), and not
// through the form.
class TGatewayFormTest : public TServiceNodeWindowTest<TGatewayForm>
{
    Q_OBJECT

public:
    TGatewayFormTest() : TServiceNodeWindowTest(QStringLiteral("actSnGateways")) {}

private:
    // The pool's gateways as stored, by id.
    QStringList Members(int Pool) const
    {
        return FBed.Column(QStringLiteral("SELECT gateway_id FROM ivr_pool_gateway WHERE ivr_pool_id = %1 ORDER BY "
                                          "gateway_id")
                               .arg(Pool));
    }
    // The calls of the gateway procedures in the order they came.
    QStringList SaveCalls() const
    {
        QStringList calls;
        // Sorts by the prefix alone, so reads drop out while inserts, updates, deletes and list
        // calls stay. Repeated calls are kept: a test can tell two pool lists from one. The log
        // holds whatever came since the last ClearCallLog(), so a test clears it before it opens
        // the window.
        for (const QString &c : FBed.Servers->Host().CallLog())
            if (c.startsWith(QLatin1String("RQIns")) || c.startsWith(QLatin1String("RQUpd")) ||
                c.startsWith(QLatin1String("RQDel")) || c.startsWith(QLatin1String("RQSet")))
                calls << c;
        return calls;
    }
    // A new gateway typed into the blank row: name, type and address.
    static void AddGateway(TGatewayForm &Form, const QString &Name, const QString &Type, const QString &Address)
    {
        TRQGridFrame *g = Form.rqgGW;
        // Taken once, before the first edit. By the end of the adding a fresh blank row stands
        // below the new gateway, so RowCount() - 1 worked out again later would point at that one
        // and not at the gateway being filled in.
        const int row = g->RowCount() - 1;
        g->GoToCell(TGatewayForm::gcName, row);
        g->Edit(TGatewayForm::gcName, row);
        Form.edtName->clear();
        // Typed key by key, so the field sends textEdited and counts as modified, as it does for a
        // user; setText() on a line edit does neither.
        QTest::keyClicks(Form.edtName, Name);
        g->CommitEditor();
        GwSettle();
        g->Edit(TGatewayForm::gcType, row);
        // The type is looked up by its text. A text that is not in the list gives index -1, which
        // leaves the box without a choice, so the names must match the list exactly.
        Form.cbType->setCurrentIndex(Form.cbType->findText(Type));
        g->CommitEditor();
        GwSettle();
        g->Edit(TGatewayForm::gcIP, row);
        Form.medIP->SetAddress(Address);
        // The address was set by code and not typed, so the modified mark is set by hand before
        // the commit.
        Form.medIP->setModified(true);
        g->CommitEditor();
        GwSettle();
    }
    // Shows the pool on the second page and moves the gateway into its list.
    static void PutInPool(TGatewayForm &Form, const QString &Pool, const QString &Gateway)
    {
        Form.pcTabs->setCurrentWidget(Form.tsPools);
        // The two lists belong to the pool that is current in the grid, so the row is chosen first
        // and the events are run before the lists are looked at.
        Form.rqgPools->GoToCell(0, GwRowOf(Form.rqgPools, 0, Pool));
        GwSettle();
        QListWidget *from = Form.slfGWs->lbAvailable;
        // Anything still selected from before would be moved together with the gateway, so the
        // selection is emptied and then holds this one item.
        from->clearSelection();
        const QList<QListWidgetItem *> items = from->findItems(Gateway, Qt::MatchExactly);
        // Exactly one match is asked for: a gateway that is missing from the list, or stands in it
        // twice, fails here with its name in the message.
        QVERIFY2(items.size() == 1, qPrintable(Gateway));
        items.first()->setSelected(true);
        from->setCurrentItem(items.first());
        Form.slfGWs->SelectClick();
        GwSettle();
    }

private slots:
    // A failed check here makes Qt Test skip the test function, so no test runs on a bed that did
    // not begin. Elevate() comes after Begin() and before a test opens its window.
    void init()
    {
        QVERIFY(FBed.Begin());
        Elevate();
    }
    void cleanup()
    {
        // Faults go before the base class cleans up, so one that a test injected and did not use
        // up cannot answer a call made after the test.
        FBed.Servers->Host().ClearFaults();
        TServiceNodeWindowTest::cleanup();
    }

    // Only pools of type 2 are offered; the relay flag is open for a gateway of type 2 alone; a type the
    // server does not know leaves the cell missing.
    void poolsWithGatewaysAndTheRelayLock()
    {
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TGatewayForm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("Gateways"));
            // The full list is compared, so a pool of another type would show up as an extra row.
            // The order is that of the ids, 2 and then 3, not the alphabet.
            QCOMPARE(GwColumn(Form.rqgPools, 0), (QStringList{"Gateway pool", "Backup gateways"}));
            TRQGridFrame *g = Form.rqgGW;
            const int north = GwRowOf(g, TGatewayForm::gcName, QStringLiteral("gw-north"));
            const int south = GwRowOf(g, TGatewayForm::gcName, QStringLiteral("gw-south"));
            const int spare = GwRowOf(g, TGatewayForm::gcName, QStringLiteral("gw-spare"));
            // Greater than 0 rules out both the -1 of a name that was not found and the header
            // row, so the checks below do work on gateways.
            QVERIFY(north > 0 && south > 0 && spare > 0);
            QVERIFY(!Form.CanEdit(TGatewayForm::gcRelay, north));
            QVERIFY(Form.CanEdit(TGatewayForm::gcRelay, south));
            QVERIFY(!Form.CanEdit(TGatewayForm::gcRelay, spare));
            // A click on the locked box leaves the flag.
            bool checked = true;
            // Calls the grid's handler directly with the wanted state passed by reference. On a
            // locked cell the handler has to turn it back to false, and the gateway's own flag
            // must not have moved either.
            g->OnCheckToggle(g, TGatewayForm::gcRelay, north, checked);
            QVERIFY(!checked);
            QVERIFY(!Form.GatewayOfRow(north)->MediaRelay());
            QCOMPARE(Form.ValidateCell(TGatewayForm::gcType, spare), int(vsMissing));
            // The names are joined by a comma without a space, in the same order as the rows of
            // the pools grid.
            QCOMPARE(g->Cells(TGatewayForm::gcPools, south), QStringLiteral("Gateway pool,Backup gateways"));
            // The type changed to one without relay: the box locks.
            g->Edit(TGatewayForm::gcType, south);
            Form.cbType->setCurrentIndex(Form.cbType->findText(QStringLiteral("SIP gateway")));
            g->CommitEditor();
            GwSettle();
            QVERIFY(!Form.CanEdit(TGatewayForm::gcRelay, south));
            Form.reject();
        }));
    }

    // An address read twice is marked in both cells; one typed that another gateway has is refused with
    // the balloon and not taken.
    void anAddressThatIsNotUnique()
    {
        // Written straight to the table before the window opens, which gets round the check made
        // on typing. Gateway 3 is gw-spare, and it now carries the address of gw-north.
        FBed.Servers->Host().Exec("UPDATE gateway SET ip_address = '10.0.0.1' WHERE gateway_id = 3");
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TGatewayForm &Form) {
            TRQGridFrame *g = Form.rqgGW;
            const int north = GwRowOf(g, TGatewayForm::gcName, QStringLiteral("gw-north"));
            const int south = GwRowOf(g, TGatewayForm::gcName, QStringLiteral("gw-south"));
            const int spare = GwRowOf(g, TGatewayForm::gcName, QStringLiteral("gw-spare"));
            // Both holders of the address are marked, not only the one read later, while gw-south
            // with an address of its own stays normal.
            QCOMPARE(Form.ValidateCell(TGatewayForm::gcIP, north), int(vsDuplicate));
            QCOMPARE(Form.ValidateCell(TGatewayForm::gcIP, spare), int(vsDuplicate));
            QCOMPARE(Form.CellHint(TGatewayForm::gcIP, spare), QStringLiteral("The IP address is not unique"));
            QCOMPARE(Form.ValidateCell(TGatewayForm::gcIP, south), int(vsNormal));

            g->GoToCell(TGatewayForm::gcIP, south);
            g->Edit(TGatewayForm::gcIP, south);
            Form.medIP->SetAddress(QStringLiteral("10.0.0.1"));
            Form.medIP->setModified(true);
            g->CommitEditor();
            GwSettle();
            QCOMPARE(Form.BalloonTitle(), QStringLiteral("The IP address is not unique"));
            // The refusal leaves the object as it was: the old address is still there and
            // IsSaved() is still true, so nothing is waiting to be stored for this gateway.
            QCOMPARE(Form.GatewayOfRow(south)->GetValue(), QStringLiteral("10.0.0.2"));
            QVERIFY(Form.GatewayOfRow(south)->IsSaved());
            Form.reject();
        }));
        QCOMPARE(FBed.Value(QStringLiteral("SELECT ip_address FROM gateway WHERE gateway_id = 2")),
                 QStringLiteral("10.0.0.2"));
    }

    // A gateway added and put in a pool before the save: inserted first, and the pool's list carries
    // the id the server gave it.
    void aNewGatewayInAPoolIsInsertedFirst()
    {
        QVERIFY(FBed.Start());
        // From here on the log holds what the window does, so the list of save calls below starts
        // with the first call of this save.
        FBed.Servers->Host().ClearCallLog();
        QVERIFY(Run([&](TGatewayForm &Form) {
            AddGateway(Form, QStringLiteral("gw-east"), QStringLiteral("Media gateway"), QStringLiteral("10.0.0.9"));
            TMediaGateway *east = Form.GatewayOfRow(GwRowOf(Form.rqgGW, TGatewayForm::gcName, QStringLiteral("gw-east")));
            QVERIFY(east && east->IsNew());
            // The new gateway is in the last row but one, because a blank row has been added below
            // it. That last row has no gateway behind it, so GatewayOfRow() gives null there.
            QCOMPARE(GwRowOf(Form.rqgGW, TGatewayForm::gcName, QStringLiteral("gw-east")), Form.rqgGW->RowCount() - 2);
            QVERIFY(!Form.GatewayOfRow(Form.rqgGW->RowCount() - 1));
            QCOMPARE(east->GetValue(), QStringLiteral("10.0.0.9"));
            PutInPool(Form, QStringLiteral("Backup gateways"), QStringLiteral("gw-east"));
            // Taking in a gateway that has no id yet is already a change of the pool, and this is
            // what makes the save send the pool's list.
            QVERIFY(!Form.Pools()->FindPool(3)->IsSaved());
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        // The id is given by the server and cannot be known beforehand, so it is looked up by name
        // and then used in the checks below.
        const QString id = FBed.Value(QStringLiteral("SELECT gateway_id FROM gateway WHERE gateway_name = 'gw-east'"));
        QVERIFY(!id.isEmpty());
        QCOMPARE(FBed.Value(QStringLiteral("SELECT ip_address || '|' || gateway_type_id FROM gateway WHERE "
                                           "gateway_name = 'gw-east'")),
                 QStringLiteral("10.0.0.9|2"));
        // Pool 3 held gateway 2 before. The list that is sent replaces the membership as a whole,
        // so the old member has to be in it beside the new one.
        QCOMPARE(Members(3), (QStringList{"2", id}));
        // The order matters: the list can name the new gateway only after the insert has returned
        // its id. One list call and no more also shows that the untouched pool 2 is not sent.
        QCOMPARE(SaveCalls(), (QStringList{"RQInsSubscriptionGateways_2", "RQSetIvrSubscriptionGateways_2"}));
        // Reopened: the gateway once, in its pool, and a blank row to add the next.
        QVERIFY(Run([&](TGatewayForm &Form) {
            TRQGridFrame *g = Form.rqgGW;
            QCOMPARE(GwColumn(g, TGatewayForm::gcName).count(QStringLiteral("gw-east")), 1);
            const int east = GwRowOf(g, TGatewayForm::gcName, QStringLiteral("gw-east"));
            QCOMPARE(g->Cells(TGatewayForm::gcPools, east), QStringLiteral("Backup gateways"));
            QCOMPARE(Form.GatewayOfRow(east)->Id(), id.toInt());
            QVERIFY(!Form.GatewayOfRow(g->RowCount() - 1));
            Form.reject();
        }));
    }

    // A gateway moved in or out of a pool on the pools tab: the gateways tab shows its pools at once, in
    // the pools' order as a new opening reads them, and OK stores them.
    void thePoolsColumnFollowsTheMembership_data()
    {
        QTest::addColumn<QString>("pool");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QStringList>("moves");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<bool>("filtered");
        // gw-north starts in pool 2 alone. Put in pool 3 it joins gw-south there, so the column
        // names both pools and the members of pool 3 become 1 and 2.
        QTest::newRow("put in") << "Backup gateways" << "gw-north" << QStringList{"in"}
                                << "Gateway pool,Backup gateways" << QStringList{"1", "2"} << false;
        QTest::newRow("taken out") << "Gateway pool" << "gw-south" << QStringList{"out"} << "Backup gateways"
                                   << QStringList{"1"} << false;
        // Leaving and coming back must not change the order. Were the name of the pool simply
        // added at the end, the column would read "Backup gateways,Gateway pool".
        QTest::newRow("out and in again") << "Gateway pool" << "gw-south" << QStringList{"out", "in"}
                                          << "Gateway pool,Backup gateways" << QStringList{"1", "2"} << false;
        // The gateways tab's filter hides the row meanwhile: it comes back with the pool.
        QTest::newRow("put in, row filtered") << "Backup gateways" << "gw-north" << QStringList{"in"}
                                              << "Gateway pool,Backup gateways" << QStringList{"1", "2"} << true;
    }

    void thePoolsColumnFollowsTheMembership()
    {
        QFETCH(QString, pool);
        QFETCH(QString, gateway);
        QFETCH(QStringList, moves);
        QFETCH(QString, shown);
        QFETCH(QStringList, members);
        QFETCH(bool, filtered);
        QVERIFY(FBed.Start());
        QString cell, reopened;
        QVERIFY(Run([&](TGatewayForm &Form) {
            if (filtered) {
                Form.rqgGW->ShowFind(true, false);
                // The criterion names the other gateway, so the row under test leaves the grid,
                // and the -1 below proves that it did before anything is moved.
                Form.rqgGW->FindBar()->SetCriterion(TGatewayForm::gcName, QStringLiteral("gw-south"));
                GwSettle();
                QCOMPARE(GwRowOf(Form.rqgGW, TGatewayForm::gcName, gateway), -1);
            }
            for (const QString &move : moves) {
                if (move == QLatin1String("in")) {
                    PutInPool(Form, pool, gateway);
                    continue;
                }
                // The way out mirrors PutInPool(): choose the pool, let the lists fill, select the
                // one gateway, here under Selected, and move it back.
                Form.pcTabs->setCurrentWidget(Form.tsPools);
                Form.rqgPools->GoToCell(0, GwRowOf(Form.rqgPools, 0, pool));
                GwSettle();
                QListWidget *from = Form.slfGWs->lbSelected;
                from->clearSelection();
                const QList<QListWidgetItem *> items = from->findItems(gateway, Qt::MatchExactly);
                QVERIFY2(items.size() == 1, qPrintable(gateway));
                items.first()->setSelected(true);
                from->setCurrentItem(items.first());
                Form.slfGWs->UnselectClick();
                GwSettle();
            }
            // The gateways tab has not been shown since the moves, so the text read below cannot
            // come from a refresh on switching tabs.
            QCOMPARE(Form.pcTabs->currentWidget(), Form.tsPools);
            if (filtered) {
                // The filter has to go before the cell is read, since the row of a filtered
                // gateway cannot be found.
                Form.rqgGW->ShowFind(false, false);
                GwSettle();
            }
            // Read before OK, so the text comes from the membership held in the window and not
            // from a save or a new read.
            cell = Form.rqgGW->Cells(TGatewayForm::gcPools, GwRowOf(Form.rqgGW, TGatewayForm::gcName, gateway));
            Form.btnOK->click();
            // Polls for a limited time instead of checking once, so the window may also close a
            // little after the click.
            QTRY_VERIFY(!Form.isVisible());
        }));
        QVERIFY(Run([&](TGatewayForm &Form) {
            reopened = Form.rqgGW->Cells(TGatewayForm::gcPools, GwRowOf(Form.rqgGW, TGatewayForm::gcName, gateway));
            Form.reject();
        }));
        QCOMPARE(cell, shown);
        QCOMPARE(reopened, shown);
        // The data rows use two pools only: "Gateway pool" has id 2, and the other name stands for
        // id 3.
        const int id = pool == QLatin1String("Gateway pool") ? 2 : 3;
        QCOMPARE(Members(id), members);
    }

    // A gateway of two pools deleted: both lists are sent without it, then its delete.
    void aGatewayOfTwoPoolsDeleted()
    {
        QVERIFY(FBed.Start());
        FBed.Servers->Host().ClearCallLog();
        QVERIFY(Run([&](TGatewayForm &Form) {
            TRQGridFrame *g = Form.rqgGW;
            g->GoToCell(TGatewayForm::gcName, GwRowOf(g, TGatewayForm::gcName, QStringLiteral("gw-south")));
            // gw-south is gateway 2, a member of pool 2 and pool 3. Deleting it changes both pools
            // as well as the gateway, though neither pool is opened.
            g->StdDelete();
            GwSettle();
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        // The memberships have to go first, so that no pool still lists the gateway when its own
        // row is deleted. Two list calls stand for the two pools, and there is no update besides.
        QCOMPARE(SaveCalls(), (QStringList{"RQSetIvrSubscriptionGateways_2", "RQSetIvrSubscriptionGateways_2",
                                           "RQDelSubscriptionGateways_2"}));
        QCOMPARE(Members(2), QStringList{"1"});
        // gw-south was the only member of pool 3, so an empty list has to be sent as well; left
        // out, the old membership would stay stored.
        QCOMPARE(Members(3), QStringList());
        QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM gateway WHERE gateway_id = 2")), QStringLiteral("0"));
    }

    // The insert refused: no pool list is sent (none that would name the gateway as 0), the window and
    // the pool's change stay; the next OK stores both.
    void aRefusedInsertSendsNoPoolList()
    {
        QVERIFY(FBed.Start());
        TSpFault fault;
        fault.ResultCode = 140371;
        fault.FaultMessage = QStringLiteral("A gateway needs a name");
        // The fault answers a single call. The first OK meets it and the second gets through,
        // without the test having to clear it in between.
        fault.Times = 1;
        FBed.Servers->Host().InjectFault(QStringLiteral("RQInsSubscriptionGateways_2"), fault);
        QVERIFY(Run([&](TGatewayForm &Form) {
            AddGateway(Form, QStringLiteral("gw-east"), QStringLiteral("Media gateway"), QStringLiteral("10.0.0.9"));
            PutInPool(Form, QStringLiteral("Gateway pool"), QStringLiteral("gw-east"));
            // The hook takes the message boxes and keeps their texts; without it the box that
            // reports the refusal would wait for a user. The reset comes first, so that
            // ShownTexts() holds this save alone.
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            Form.accept();
            QVERIFY(Form.isVisible());
            QCOMPARE(FBed.Servers->Host().CallCount(QStringLiteral("RQSetIvrSubscriptionGateways_2")), 0);
            // The pool must still count as changed. That is the only reason why the second OK,
            // with nothing typed in between, sends its list.
            QVERIFY(!Form.Pools()->FindPool(2)->IsSaved());
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{"The change could not be saved because: A gateway needs a name"});
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        const QString id = FBed.Value(QStringLiteral("SELECT gateway_id FROM gateway WHERE gateway_name = 'gw-east'"));
        // The gateway is stored once and its real id stands in the list after the old members 1
        // and 2, so the retry used the id from the second insert.
        QCOMPARE(Members(2), (QStringList{"1", "2", id}));
        QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM ivr_pool_gateway WHERE gateway_id = 0")),
                 QStringLiteral("0"));
    }

    // The demo rows of the three service-node windows read back as the windows take them: every cell
    // valid but the address left on http.
    void demoRows()
    {
        // Loaded before Start(), so that the windows find the demo rows at their first read.
        QVERIFY(FBed.Servers->LoadDemoData());
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TGatewayForm &Form) {
            QVERIFY(GwColumn(Form.rqgPools, 0).contains(QStringLiteral("Overflow gateways")));
            QVERIFY(!GwColumn(Form.rqgPools, 0).contains(QStringLiteral("Menu pool")));
            const int lobby = GwRowOf(Form.rqgGW, TGatewayForm::gcName, QStringLiteral("gw-lobby"));
            QVERIFY(lobby > 0 && !Form.CanEdit(TGatewayForm::gcRelay, lobby));
            // Two kinds of row are passed over: the blank last one, which has no gateway, and
            // gateways whose type the server does not know, since their type cell counts as
            // missing. The inner loop runs through the column numbers from gcName to gcIP, so it
            // takes in whatever columns lie between them.
            for (int r = TRQGridFrame::FixedRows(); r < Form.rqgGW->RowCount(); ++r)
                if (Form.GatewayOfRow(r) && Form.GatewayOfRow(r)->GatewayType())
                    for (int c = TGatewayForm::gcName; c <= TGatewayForm::gcIP; ++c)
                        QVERIFY2(Form.ValidateCell(c, r) == vsNormal, qPrintable(Form.rqgGW->Cells(c, r)));
            Form.reject();
        }));
        // The other two windows are opened through their own actions on the same main window, one
        // after the other, each closed before the next.
        QVERIFY(RunInActionWindow<TDirectRoutingForm>(*FBed.Main, QStringLiteral("actDirectRouting"),
                                                      [&](TDirectRoutingForm &Form) {
                                                          TRQGridFrame *g = Form.rqgRows;
                                                          QCOMPARE(g->Cells(TDirectRoutingForm::drArea, 1),
                                                                   QStringLiteral("[All]"));
                                                          // The count is checked before the loop, because the
                                                          // loop goes over rows 1 to 4 by number and would
                                                          // miss a fifth.
                                                          QCOMPARE(Form.List()->Count(), 4);
                                                          for (int r = 1; r <= 4; ++r)
                                                              for (int c = 0; c < TDirectRoutingForm::drCount; ++c)
                                                                  QVERIFY2(Form.ValidateCell(c, r) == vsNormal,
                                                                           qPrintable(g->Cells(c, r)));
                                                          Form.reject();
                                                      }));
        QVERIFY(RunInActionWindow<TQueryCallExtUrlsForm>(
            *FBed.Main, QStringLiteral("actQueryCallUrls"), [&](TQueryCallExtUrlsForm &Form) {
                // The invalid cells are gathered and compared as a list. This shows that the one
                // plain http entry is refused and also that no other entry is.
                QStringList invalid;
                for (int r = TRQGridFrame::FixedRows(); r < Form.rqgUrls->RowCount(); ++r)
                    if (Form.ValidateCell(TQueryCallExtUrlsForm::ucUrl, r) != vsNormal)
                        invalid << Form.rqgUrls->Cells(TQueryCallExtUrlsForm::ucUrl, r);
                QCOMPARE(invalid, QStringList{"http://legacy.example.com/lookup"});
                Form.reject();
            }));
    }

    void screenshot()
    {
        // Runs on request only: without the variable the test is skipped, not failed. The folder
        // must exist already, since saving a picture does not create it.
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR not set");
        QVERIFY(FBed.Servers->LoadDemoData());
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TGatewayForm &Form) {
            Form.pcTabs->setCurrentWidget(Form.tsPools);
            Form.rqgPools->GoToCell(0, GwRowOf(Form.rqgPools, 0, QStringLiteral("Gateway pool")));
            // The lists of the chosen pool must be filled before the window is drawn into the
            // picture.
            GwSettle();
            QVERIFY(Form.grab().save(QDir(dir).filePath(QStringLiteral("sn-gateways-pools.png"))));
            Form.reject();
        }));
    }
};

// Supplies main() with an application object and runs the private slots. The class is declared in
// this source file, so its moc output has to be included below.
QTEST_MAIN(TGatewayFormTest)
#include "gatewayform_admin_qtest.moc"
