// The query-call window, opened with the query data window's Procedures button in Admin against the test
// servers: the calls of "Local query data", read-only below own, new calls made on the blank row, stored calls
// left alone, and the catalogue dropped whenever the window closes.
#include "objecteditor_helper.h"

#include "base/gui/messagedialogs.h"
#include "flows/dialogflow.h"
#include "flows/queryobject.h"
#include "flows/gui/notememo.h"
#include "flows/gui/querycallform.h"
#include "flows/gui/querydataform.h"

#include <QLineEdit>
#include <QPushButton>

class TQueryCallFormAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    bool Start(const QString &Right)
    {
        GrantDialogueFlows(Bed, Right);
        QString error;
        if (!Bed.Servers->Host().LoadCatalogue(QStringLiteral(":/catalogue/demo_ivr_query.json"), &error))
            return false;
        return Bed.Start();
    }
    // The query-call window of the query data window's Procedures button.
    static bool InCalls(TDialogueFrm &Form, const std::function<void(TfrmQueryCall &)> &Inside)
    {
        bool ran = false;
        const bool shown = RunInModal<TQueryDataForm>([&] { Form.btnQueryData->click(); }, [&](TQueryDataForm &Data) {
            ran = RunInModal<TfrmQueryCall>([&] { Data.btnProcedures->click(); }, Inside);
            Data.reject();
        });
        return shown && ran;
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup()
    {
        MessageBoxHook::Reset();
        Bed.Servers->Host().ClearFaults();
        Bed.EndChecked();
    }

    // With the modify right the calls of receiver 7 show but cannot be added, changed or deleted.
    void modifyRightReadOnly()
    {
        QVERIFY(Start(QStringLiteral("modify")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InCalls(Form, [&](TfrmQueryCall &Dlg) {
                QCOMPARE(Dlg.windowTitle(), QStringLiteral("Procedures"));
                QCOMPARE(Dlg.Receiver(), 7);
                QVERIFY(Dlg.ReadOnly());
                QCOMPARE(GridColumnTexts(*Dlg.rqgQCalls, TfrmQueryCall::ccName), QStringList({"ServiceCodes", "TariffLookup"}));
                QVERIFY(!Dlg.rqgQCalls->CanEditCell(TfrmQueryCall::ccName, 1));
                QVERIFY(!Dlg.rqgQCalls->CanEditCell(TfrmQueryCall::ccDescription, 1));
                QCOMPARE(Dlg.rqgQCalls->ProposeAdd(), aaNone);
                QCOMPARE(Dlg.rqgQCalls->ProposeDelete(false, false), daNone);
                QVERIFY(Dlg.memLongDescr->isReadOnly());
                Dlg.reject();
            }));
        }));
    }

    // With own: a name on the blank row makes a call of receiver 7 and moves to its description; stored calls
    // cannot be edited; Cancel drops the catalogue, and OK saves a new call.
    void addingAndClosing()
    {
        QVERIFY(Start(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InCalls(Form, [&](TfrmQueryCall &Dlg) {
                QVERIFY(!Dlg.ReadOnly());
                QVERIFY(!Dlg.rqgQCalls->CanEditCell(TfrmQueryCall::ccName, 1));
                QVERIFY(!Dlg.rqgQCalls->CanEditCell(TfrmQueryCall::ccDescription, 1));
                Dlg.rqgQCalls->GoToCell(TfrmQueryCall::ccName, 1);
                QVERIFY(Dlg.memLongDescr->isReadOnly());
                const int blank = Dlg.rqgQCalls->RowCount() - 1;
                QVERIFY(Dlg.rqgQCalls->CanEditCell(TfrmQueryCall::ccName, blank));
                Dlg.rqgQCalls->SetCells(TfrmQueryCall::ccName, blank, QStringLiteral("ZoneLookup"));
                Dlg.rqgQCalls->OnEditChecked(Dlg.rqgQCalls, TfrmQueryCall::ccName, blank, QString(), QStringLiteral("ZoneLookup"), vsNormal);
                TQueryCall *made = Dlg.CurrentCall();
                QVERIFY(made && made->IsNew());
                QCOMPARE(made->QueryReceiver(), 7);
                QCOMPARE(Dlg.rqgQCalls->Col(), int(TfrmQueryCall::ccDescription));
                QVERIFY(!Dlg.memLongDescr->isReadOnly());
                QVERIFY(Form.FlowList()->GetQueryCalls().IndexOfObject(made) >= 0);
                Dlg.reject();
                QVERIFY(!Form.FlowList()->HasQueryCalls());
            }));
            // The next user reads the catalogue again, without the call.
            bool listed = true;
            for (int i = 0; i < Form.FlowList()->GetQueryCalls().Count(); ++i)
                listed = listed && Form.FlowList()->GetQueryCalls().GetByIndex(i)->GuiName() != QStringLiteral("ZoneLookup");
            QVERIFY(listed);

            QVERIFY(InCalls(Form, [&](TfrmQueryCall &Dlg) {
                const int blank = Dlg.rqgQCalls->RowCount() - 1;
                Dlg.rqgQCalls->SetCells(TfrmQueryCall::ccName, blank, QStringLiteral("ZoneLookup"));
                Dlg.rqgQCalls->OnEditChecked(Dlg.rqgQCalls, TfrmQueryCall::ccName, blank, QString(), QStringLiteral("ZoneLookup"), vsNormal);
                Dlg.rqgQCalls->SetCells(TfrmQueryCall::ccDescription, blank, QStringLiteral("Zone of a number"));
                Dlg.rqgQCalls->OnEditChecked(Dlg.rqgQCalls, TfrmQueryCall::ccDescription, blank, QString(), QStringLiteral("Zone of a number"),
                                             vsNormal);
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
        }));
        QCOMPARE(Bed.Value(QStringLiteral("SELECT description FROM query_call WHERE query_call_name = 'ZoneLookup' AND query_receiver = 7")),
                 QStringLiteral("Zone of a number"));
    }

    // A refused save asks whether to discard: Retry keeps the window with the new call, Abort closes it and
    // drops the catalogue, so that the call is gone for the next user.
    void refusedSaveAsksToDiscard()
    {
        QVERIFY(Start(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InCalls(Form, [&](TfrmQueryCall &Dlg) {
                const int blank = Dlg.rqgQCalls->RowCount() - 1;
                Dlg.rqgQCalls->SetCells(TfrmQueryCall::ccName, blank, QStringLiteral("ZoneLookup"));
                Dlg.rqgQCalls->OnEditChecked(Dlg.rqgQCalls, TfrmQueryCall::ccName, blank, QString(), QStringLiteral("ZoneLookup"), vsNormal);
                TQueryCall *made = Dlg.CurrentCall();
                QVERIFY(made);
                Bed.Servers->Host().InjectFault(QStringLiteral("RQInsQueryCalls_3"),
                                                TSpFault{140699, false, QStringLiteral("The call list is locked")});
                MessageBoxHook::SetNextAnswers({QMessageBox::Retry});
                Dlg.btnOK->click();
                QVERIFY(Dlg.isVisible());
                QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
                QVERIFY(MessageBoxHook::ShownTexts().first().contains(QStringLiteral("The call list is locked")));
                QVERIFY(Form.FlowList()->HasQueryCalls());
                QVERIFY(Form.FlowList()->GetQueryCalls().IndexOfObject(made) >= 0);
                MessageBoxHook::SetNextAnswers({QMessageBox::Abort});
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
                QVERIFY(!Form.FlowList()->HasQueryCalls());
            }));
        }));
        QCOMPARE(Bed.Value(QStringLiteral("SELECT COUNT(*) FROM query_call WHERE query_call_name = 'ZoneLookup'")), QStringLiteral("0"));
    }
};

QTEST_MAIN(TQueryCallFormAdminTest)
#include "querycallform_admin_qtest.moc"
