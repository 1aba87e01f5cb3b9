// The IVR-statistics parameters dialog opened from the flow editor in Admin against the test servers: the
// readable parameters with their ticks, what OK sends, the stored order and a refused store.
#include "flowwindow_helper.h"

#include "base/gui/messagedialogs.h"
#include "flows/gui/ivrstatparamsform.h"

#include <QPushButton>
#include <QTest>

// Ticks parameters in the statistics dialog and checks which calls and which order of ids reach
// the server. All tests run with the right \"own\", granted in init before the bed starts, and
// open the dialog through InDialog, whose callback acts while it is modal. The stored order is
// read by SQL after the dialog has closed, so it is independent of what the grid showed.
class TIvrStatParamsAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    int Stores() { return Bed.Servers->Host().CallCount(QStringLiteral("RQSetCPDistOrder_2")); }
    QStringList StoredOrder()
    {
        return Bed.Column(QStringLiteral(
            "SELECT call_parameter_id FROM server_event_param WHERE event_id = 3123 ORDER BY position"));
    }
    bool InDialog(const std::function<void(TIvrStatParamsForm &)> &Inside)
    {
        // True when both the flow editor and the dialog opened. Checks in the callback would
        // otherwise be skipped unnoticed.
        bool opened = false;
        const bool frm = Bed.InWindow([&](TDialogueFrm &Form) {
            opened = RunInModal<TIvrStatParamsForm>([&] { Form.btnIvrStat->click(); }, Inside);
        });
        return frm && opened;
    }
    static void Tick(TIvrStatParamsForm &Dlg, const QString &Name)
    {
        const int row = GridRowOf(*Dlg.rqgParams, 0, Name);
        QVERIFY2(row > 0, qPrintable(Name));
        Dlg.rqgParams->GoToCell(1, row);
        // Toggles and does not set: used on \"Language\", which is already chosen, it takes the
        // tick away.
        Dlg.rqgParams->ToggleCheckState(1, row);
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(Bed.Begin());
        GrantDialogueFlows(Bed, QStringLiteral("own"));
        QVERIFY(Bed.Start());
    }
    void cleanup() { Bed.EndChecked(); }

    // Only readable parameters, ticked when chosen; OK starts disabled; a box ticked twice sends nothing.
    void untouchedAndTickedTwiceSendNothing()
    {
        QVERIFY(InDialog([&](TIvrStatParamsForm &Dlg) {
            QVERIFY(!Dlg.btnOK->isEnabled());
            const QStringList names = GridColumnTexts(*Dlg.rqgParams, 0);
            QVERIFY(!names.contains(QStringLiteral("Service key")));
            QVERIFY(!names.contains(QStringLiteral("Visit time")));
            QVERIFY(names.contains(QStringLiteral("Caller number")));
            QStringList ticked;
            for (int r = 1; r < Dlg.rqgParams->RowCount(); ++r)
                if (Dlg.rqgParams->IsChecked(1, r))
                    ticked << Dlg.rqgParams->Cells(0, r);
            ticked.sort();
            QCOMPARE(ticked, QStringList({"Caller number", "Language"}));
            const int number = GridRowOf(*Dlg.rqgParams, 0, QStringLiteral("Caller number"));
            QCOMPARE(Dlg.rqgParams->Cells(2, number), QStringLiteral("Telephone number"));
            Tick(Dlg, QStringLiteral("Priority"));
            Tick(Dlg, QStringLiteral("Priority"));
            // Two ticks on \"Priority\" restore the first state, yet OK stays enabled. It is the
            // store step that finds no difference and makes no call.
            QVERIFY(Dlg.btnOK->isEnabled());
            Dlg.btnOK->click();
            QVERIFY(!Dlg.isVisible());
        }));
        QCOMPARE(Stores(), 0);
    }

    // Chosen parameters keep their places (the unreadable one too), new ones follow in grid order.
    void storedOrderAppendsInGridOrder()
    {
        QVERIFY(InDialog([&](TIvrStatParamsForm &Dlg) {
            Tick(Dlg, QStringLiteral("Callback time"));
            Tick(Dlg, QStringLiteral("Priority"));
            Tick(Dlg, QStringLiteral("Language"));
            Dlg.btnOK->click();
            QVERIFY(!Dlg.isVisible());
        }));
        QCOMPARE(Stores(), 1);
        // The stored order was 4, 1, 8. Unticking \"Language\" removes 1 and leaves 4, 8;
        // \"Priority\" (2) and \"Callback time\" (3) are appended in grid order, although they
        // were ticked the other way round.
        QCOMPARE(StoredOrder(), QStringList({"4", "8", "2", "3"}));
    }

    // A refused store: the message, the dialog stays, the next OK stores again.
    void aRefusedStoreKeepsTheDialogOpen()
    {
        TSpFault fault;
        fault.ResultCode = 132760;
        fault.FaultMessage = QStringLiteral("The event does not exist");
        // The fault lasts for one call, so the second OK succeeds without the test removing it.
        fault.Times = 1;
        Bed.Servers->Host().InjectFault(QStringLiteral("RQSetCPDistOrder_2"), fault);
        QVERIFY(InDialog([&](TIvrStatParamsForm &Dlg) {
            Tick(Dlg, QStringLiteral("Priority"));
            Dlg.btnOK->click();
            QVERIFY(Dlg.isVisible());
            QCOMPARE(MessageBoxHook::Shown().size(), 1);
            QVERIFY(MessageBoxHook::ShownTexts().first().startsWith(
                QStringLiteral("The change could not be saved because: ")));
            Dlg.btnOK->click();
            QVERIFY(!Dlg.isVisible());
        }));
        // The refused call counts too. The order then shows 2 appended once to 4, 1, 8, so the
        // retry did not double the new parameter.
        QCOMPARE(Stores(), 2);
        QCOMPARE(StoredOrder(), QStringList({"4", "1", "8", "2"}));
    }
};

QTEST_MAIN(TIvrStatParamsAdminTest)
#include "ivrstatparams_admin_qtest.moc"
