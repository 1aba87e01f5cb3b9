// The query object editor opened from the flow editor in Admin against the test servers (the query line's
// fixture): the view right, the pages by destination, the URL check, the one pending new call typed for an
// external receiver and saved before the object, the stored password kept out of the edit and the log, the
// parameter grids by table labels and by position, binding and unbinding an output, the long description's
// note, the widths kept for the next editor, and the query-call window leaving the object's call and the
// pending call valid.
#include "flows/callparam.h"
#include "logcapture_helper.h"
#include "objecteditor_helper.h"

#include "base/gui/messagedialogs.h"
#include "flows/dialogflow.h"
#include "flows/queryobject.h"
#include "flows/gui/dlgqueryform.h"
#include "flows/gui/exitsframe.h"
#include "flows/gui/notememo.h"
#include "flows/gui/querycallform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

class TDlgQueryFormAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    bool StartAs(const QString &Right)
    {
        GrantDialogueFlows(Bed, Right);
        QString error;
        if (!Bed.Servers->Host().LoadCatalogue(QStringLiteral(":/catalogue/demo_ivr_queryedit.json"), &error)) {
            qWarning() << error;
            return false;
        }
        return Bed.Start();
    }
    bool InEditor(const QString &Name, const std::function<void(TfrmDlgQuery &)> &Inside)
    {
        bool opened = false;
        const bool ran = Bed.InWindow([&](TDialogueFrm &Form) {
            opened = OpenObjectEditor<TfrmDlgQuery>(Form, QStringLiteral("Query line"), Name, Inside);
        });
        return ran && opened;
    }
    QString Row(int Object, const char *Columns)
    {
        return Bed.Column(QStringLiteral("SELECT %1 FROM query_object WHERE dialog_flow_id = 50 AND dialog_object_id = %2")
                              .arg(QString::fromLatin1(Columns))
                              .arg(Object))
            .join(QLatin1Char('|'));
    }
    int Calls(const char *Proc) { return Bed.Servers->Host().CallCount(QString::fromLatin1(Proc)); }
    static void ChooseDestination(TfrmDlgQuery &Editor, int Receiver)
    {
        Editor.cbDest->setCurrentIndex(Editor.cbDest->findData(Receiver));
    }
    static bool PageShown(TfrmDlgQuery &Editor, QWidget *Page) { return Editor.pcPages->isTabVisible(Editor.pcPages->indexOf(Page)); }
    // Data rows of a parameter grid (none while it holds only its placeholder).
    static int DataRows(const TRQGridFrame &Grid) { return Grid.IsEmpty() ? 0 : Grid.RowCount() - TRQGridFrame::FixedRows(); }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup()
    {
        MessageBoxHook::Reset();
        Bed.Servers->Host().ClearFaults();
        Bed.EndChecked();
    }

    // With the view right every field is disabled or read-only, the query-call button is gone and the grids
    // cannot be edited.
    void viewRight()
    {
        QVERIFY(StartAs(QStringLiteral("view")));
        QVERIFY(InEditor(QStringLiteral("Order lookup"), [&](TfrmDlgQuery &Editor) {
            for (QWidget *w : std::initializer_list<QWidget *>{Editor.cbDest, Editor.cbProc, Editor.chEnabled, Editor.cbTable, Editor.cbExtUrl})
                QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
            for (QLineEdit *e : {Editor.edtExtDBServer, Editor.edtExtDBName, Editor.edtExtUser, Editor.edtExtPwd})
                QVERIFY2(e->isReadOnly(), qPrintable(e->objectName()));
            QVERIFY(Editor.btnQCalls->isHidden());
            QVERIFY(Editor.chShowPwd->isHidden());
            QVERIFY(Editor.btnOK->isHidden());
            for (TRQGridFrame *g : {Editor.rqgInParams, Editor.rqgOutParams}) {
                QVERIFY(g->ReadOnly());
                for (int c = 0; c < g->ColCount(); ++c)
                    QVERIFY(!g->CanEditCell(c, 1));
            }
            QVERIFY(Editor.memProcHint->isReadOnly());
        }));
    }

    // The external page follows the destination; a changed procedure marks the parameters' tab until it is
    // opened; receiver 8 without a URL keeps OK disabled with "Please select a URL".
    void pagesByDestination()
    {
        QVERIFY(StartAs(QStringLiteral("modify")));
        QVERIFY(InEditor(QStringLiteral("Local check"), [&](TfrmDlgQuery &Editor) {
            QCOMPARE(Editor.cbDest->currentText(), QStringLiteral("Local database"));
            QCOMPARE(Editor.cbProc->currentText(), QStringLiteral("LocalCheck"));
            QVERIFY(!PageShown(Editor, Editor.tabExt));
            QVERIFY(!Editor.cbProc->isEditable());
            QVERIFY(!Editor.ParamsMarked());
            QVERIFY(Editor.btnOK->isEnabled());

            ChooseDestination(Editor, qrExternalUrl);
            QVERIFY(PageShown(Editor, Editor.tabExt));
            QCOMPARE(Editor.pcPages->tabText(Editor.pcPages->indexOf(Editor.tabExt)), QStringLiteral("External URL"));
            QVERIFY(Editor.cbExtUrl->isVisibleTo(Editor.tabExt));
            QVERIFY(!Editor.edtExtDBServer->isVisibleTo(Editor.tabExt));
            QVERIFY(!Editor.edtExtDBName->isVisibleTo(Editor.tabExt));
            QVERIFY(Editor.cbProc->isEditable());
            QVERIFY(Editor.btnQCalls->isVisibleTo(Editor.tabCommon));
            QCOMPARE(Editor.ChosenCall()->QueryReceiver(), int(qrExternalUrl));
            QVERIFY(Editor.ParamsMarked());
            QCOMPARE(Editor.LastHintText(), QStringLiteral("Please select a URL"));
            QVERIFY(!Editor.btnOK->isEnabled());

            ChooseDestination(Editor, qrExternalDatabase);
            QVERIFY(Editor.edtExtDBServer->isVisibleTo(Editor.tabExt));
            QVERIFY(!Editor.cbExtUrl->isVisibleTo(Editor.tabExt));
            QVERIFY(Editor.btnOK->isEnabled());

            ChooseDestination(Editor, qrLocalDatabase);
            QVERIFY(!PageShown(Editor, Editor.tabExt));
            QVERIFY(!Editor.ParamsMarked());
            ChooseDestination(Editor, qrQuor);
            QVERIFY(Editor.ParamsMarked());
            Editor.pcPages->setCurrentWidget(Editor.tabParams);
            QVERIFY(!Editor.ParamsMarked());
        }));
        // The URL object: its stored row has no URL yet.
        QVERIFY(InEditor(QStringLiteral("Partner check"), [&](TfrmDlgQuery &Editor) {
            QCOMPARE(Editor.cbDest->currentText(), QStringLiteral("External URL"));
            QCOMPARE(Editor.cbExtUrl->currentIndex(), -1);
            QCOMPARE(Editor.LastHintText(), QStringLiteral("Please select a URL"));
            QVERIFY(!Editor.btnOK->isEnabled());
            Editor.cbExtUrl->setCurrentIndex(Editor.cbExtUrl->findText(QStringLiteral("https://partners.example.com/v2/lookup")));
            QVERIFY(Editor.btnOK->isEnabled());
            QCOMPARE(Editor.cbExtUrl->toolTip(), QStringLiteral("https://partners.example.com/v2/lookup\nDescription: Partner directory"));
            Editor.btnOK->click();
        }));
        QCOMPARE(Row(2, "db_server_name || '|' || db_password"), QStringLiteral("50|partner-secret"));
    }

    // A name typed for an external database makes the one pending call (renamed by the next name), with its
    // description and long description editable; OK inserts it in a request of its own before the object's
    // update, and reopening shows both. The stored password is in neither the edit nor the log.
    void pendingCallSavedWithTheObject()
    {
        QVERIFY(StartAs(QStringLiteral("modify")));
        const int inserts = Calls("RQInsQueryCalls_3");
        {
            TLogCapture log;
            QVERIFY(InEditor(QStringLiteral("Order lookup"), [&](TfrmDlgQuery &Editor) {
                QCOMPARE(Editor.cbProc->currentText(), QStringLiteral("OrderLookup - Open order by number"));
                QVERIFY(Editor.cbProc->isEditable());
                QVERIFY(Editor.edtDescription->isHidden());
                QVERIFY(Editor.memProcHint->isReadOnly());
                QCOMPARE(Editor.memProcHint->toPlainText(), QStringLiteral("In: the caller number.\nOut: the priority of the order."));
                QCOMPARE(Editor.edtExtUser->text(), QStringLiteral("ivr"));
                QVERIFY(Editor.edtExtPwd->text().isEmpty());
                QVERIFY(!Editor.edtExtPwd->placeholderText().isEmpty());
                Editor.chShowPwd->setChecked(true);
                QVERIFY(Editor.edtExtPwd->text().isEmpty());

                Editor.cbProc->setEditText(QStringLiteral("OrderState"));
                TQueryCall *pending = Editor.PendingCall();
                QVERIFY(pending && pending->IsNew());
                QCOMPARE(Editor.ChosenCall(), pending);
                QCOMPARE(pending->QueryReceiver(), int(qrExternalDatabase));
                QVERIFY(!Editor.edtDescription->isHidden());
                QVERIFY(!Editor.memProcHint->isReadOnly());
                Editor.cbProc->setEditText(QStringLiteral("OrderStatus"));
                QCOMPARE(Editor.PendingCall(), pending);
                QCOMPARE(pending->GuiName(), QStringLiteral("OrderStatus"));
                Editor.edtDescription->setText(QStringLiteral("Status of an order"));
                Editor.edtDescriptionExit();
                Editor.memProcHint->setPlainText(QStringLiteral("In: the order number."));
                Editor.memProcHintExit();
                Editor.cbProcExit();
                QCOMPARE(Editor.cbProc->currentText(), QStringLiteral("OrderStatus - Status of an order"));
                Bed.Servers->Host().ClearCallLog();
                Editor.btnOK->click();
                QVERIFY(!Editor.isVisible());
            }));
            QVERIFY(!log.Text().contains(QStringLiteral("order-secret")));
        }
        QCOMPARE(Calls("RQInsQueryCalls_3"), inserts + 1);
        const QStringList order = Bed.Servers->Host().CallLog();
        QVERIFY(order.indexOf(QStringLiteral("RQInsQueryCalls_3")) >= 0);
        QVERIFY(order.indexOf(QStringLiteral("RQInsQueryCalls_3")) < order.indexOf(QStringLiteral("RQUpdQueryObjects_3")));
        const QString id = Bed.Value(QStringLiteral("SELECT query_call_id FROM query_call WHERE query_call_name = 'OrderStatus' "
                                                    "AND query_receiver = 2 AND description = 'Status of an order' AND "
                                                    "long_description = 'In: the order number.'"));
        QVERIFY(!id.isEmpty());
        QCOMPARE(Row(3, "query_call_id || '|' || db_password"), id + QStringLiteral("|order-secret"));
        QVERIFY(InEditor(QStringLiteral("Order lookup"), [&](TfrmDlgQuery &Editor) {
            QCOMPARE(Editor.cbProc->currentText(), QStringLiteral("OrderStatus - Status of an order"));
            QVERIFY(Editor.cbProc->findText(QStringLiteral("OrderLookup - Open order by number")) >= 0);
            QVERIFY(!Editor.PendingCall());
            // A typed password is what shows, and what is stored.
            Editor.pcPages->setCurrentWidget(Editor.tabExt);
            Editor.edtExtPwd->setFocus();
            QTest::keyClicks(Editor.edtExtPwd, QStringLiteral("N3w-pass"));
            Editor.chShowPwd->setChecked(true);
            QCOMPARE(Editor.edtExtPwd->echoMode(), QLineEdit::Normal);
            QCOMPARE(Editor.edtExtPwd->text(), QStringLiteral("N3w-pass"));
            Editor.btnOK->click();
        }));
        QCOMPARE(Row(3, "db_password"), QStringLiteral("N3w-pass"));
    }

    // The query-call window opened from the editor drops the catalogue when it closes: the object's call and
    // the pending call are still there and listed afterwards, the pending one still chosen.
    void queryCallWindowKeepsTheCalls()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(InEditor(QStringLiteral("Order lookup"), [&](TfrmDlgQuery &Editor) {
            TDialogFlowList *flows = Editor.Object()->FlowList();
            auto *query = dynamic_cast<TQueryObject *>(Editor.Object());
            QVERIFY(query);
            Editor.cbProc->setEditText(QStringLiteral("OrderHistory"));
            TQueryCall *pending = Editor.PendingCall();
            QVERIFY(pending);
            bool listed = true;
            QVERIFY(RunInModal<TfrmQueryCall>([&] { Editor.btnQCalls->click(); }, [&](TfrmQueryCall &Calls) {
                QCOMPARE(Calls.Receiver(), int(qrExternalDatabase));
                listed = GridColumnTexts(*Calls.rqgQCalls, TfrmQueryCall::ccName).contains(QStringLiteral("OrderHistory"));
                Calls.reject();
            }));
            QVERIFY(!listed);
            QCOMPARE(Editor.PendingCall(), pending);
            QCOMPARE(Editor.ChosenCall(), pending);
            QCOMPARE(pending->GuiName(), QStringLiteral("OrderHistory"));
            QVERIFY(flows->GetQueryCalls().IndexOfObject(pending) >= 0);
            TQueryCall *stored = query->QueryCall();
            QVERIFY(stored);
            QCOMPARE(stored->GuiName(), QStringLiteral("OrderLookup"));
            QVERIFY(flows->GetQueryCalls().IndexOfObject(stored) >= 0);
            QVERIFY(Editor.cbProc->findData(QVariant::fromValue(static_cast<void *>(stored))) >= 0);
            QCOMPARE(Editor.cbProc->currentText(), QStringLiteral("OrderHistory"));
            // Cancel: the pending call leaves the catalogue with the editor.
        }));
        QCOMPARE(Bed.Value(QStringLiteral("SELECT COUNT(*) FROM query_call WHERE query_call_name = 'OrderHistory'")), QStringLiteral("0"));
        QCOMPARE(Row(3, "query_call_id"), QStringLiteral("52"));
    }

    // Local query data: the grids show the table's labels (three inputs, no output: the output grid disabled);
    // "Expert" gives the twenty positions. Deleting an output row keeps it and empties parameter and default,
    // and only that position is saved.
    // Closed without its parameter page opened, then opened again on that page: both grids have their width.
    void theParameterPanesAfterAnEditorClosedWithoutThem()
    {
        QVERIFY(StartAs(QStringLiteral("modify")));
        QVERIFY(InEditor(QStringLiteral("Order lookup"), [&](TfrmDlgQuery &Editor) {
            QVERIFY(Editor.pcPages->currentWidget() != Editor.tabParams);
            Editor.btnCancel->click();
        }));
        QVERIFY(InEditor(QStringLiteral("Order lookup"), [&](TfrmDlgQuery &Editor) {
            Editor.pcPages->setCurrentWidget(Editor.tabParams);
            QCoreApplication::processEvents();
            QVERIFY(Editor.rqgInParams->width() > 50);
            QVERIFY2(Editor.rqgOutParams->width() > 50, qPrintable(QString::number(Editor.rqgOutParams->width())));
        }));
    }

    void parameterGrids()
    {
        QVERIFY(StartAs(QStringLiteral("modify")));
        QVERIFY(InEditor(QStringLiteral("Zone query"), [&](TfrmDlgQuery &Editor) {
            QVERIFY(Editor.pnlQueryKey->isVisibleTo(Editor.tabParams));
            QCOMPARE(Editor.cbTable->currentText(), QStringLiteral("Zones"));
            QCOMPARE(Editor.rqgInParams->Cells(TfrmDlgQuery::pcPos, 0), QStringLiteral("Data label"));
            QCOMPARE(DataRows(*Editor.rqgInParams), 3);
            QCOMPARE(GridColumnTexts(*Editor.rqgInParams, TfrmDlgQuery::pcPos), QStringList({"Prefix", "Hour", "Day"}));
            QCOMPARE(Editor.rqgInParams->Cells(TfrmDlgQuery::pcParam, 1), QStringLiteral("Caller number"));
            QVERIFY(Editor.rqgInParams->isEnabled());
            QCOMPARE(DataRows(*Editor.rqgOutParams), 0);
            QVERIFY(!Editor.rqgOutParams->isEnabled());
            Editor.chAdvanced->click();
            QCOMPARE(DataRows(*Editor.rqgInParams), QueryParamCount);
            QCOMPARE(DataRows(*Editor.rqgOutParams), QueryParamCount);
            QCOMPARE(Editor.rqgOutParams->Cells(TfrmDlgQuery::pcPos, 0), QStringLiteral("#"));
            QCOMPARE(Editor.rqgOutParams->Cells(TfrmDlgQuery::pcPos, 20), QStringLiteral("20"));
            QVERIFY(Editor.rqgOutParams->isEnabled());
        }));
        const int objectUpdates = Calls("RQUpdQueryObjects_3");
        const int paramUpdates = Calls("RQUpdQueryParameters_2");
        QVERIFY(InEditor(QStringLiteral("Order lookup"), [&](TfrmDlgQuery &Editor) {
            QVERIFY(!Editor.pnlQueryKey->isVisibleTo(Editor.tabParams));
            TRQGridFrame &out = *Editor.rqgOutParams;
            QCOMPARE(out.Cells(TfrmDlgQuery::pcParam, 1), QStringLiteral("Priority"));
            QCOMPARE(out.Cells(TfrmDlgQuery::pcDefault, 1), QStringLiteral("High"));
            // The parameter's hint carries its description.
            TGridHintInfo hint;
            out.OnCellHint(&out, TfrmDlgQuery::pcParam, 1, hint);
            QVERIFY(hint.HintStr.endsWith(QStringLiteral(":\r\nQueue priority")));
            // A default outside the value set is marked.
            TValueState state = vsNormal;
            out.SetCells(TfrmDlgQuery::pcDefault, 1, QStringLiteral("Urgent"));
            out.OnValueCheck(&out, TfrmDlgQuery::pcDefault, 1, state);
            QCOMPARE(state, vsInvalid);
            out.SetCells(TfrmDlgQuery::pcDefault, 1, QStringLiteral("High"));
            // The output list leaves out the read-only parameters and those bound to other rows.
            QWidget *editor = nullptr;
            out.OnEditCell()(&out, TfrmDlgQuery::pcParam, 2, editor);
            QCOMPARE(editor, static_cast<QWidget *>(Editor.cbOutParam));
            QCOMPARE(Editor.cbOutParam->findText(QStringLiteral("Priority")), -1);
            QCOMPARE(Editor.cbOutParam->findText(QStringLiteral("Caller number")), -1);
            QVERIFY(Editor.cbInParam->findText(QStringLiteral("Caller number")) >= 0);
            QVERIFY(Editor.cbOutParam->findText(QStringLiteral("Customer segment")) >= 0);
            out.SetCells(TfrmDlgQuery::pcParam, 2, QStringLiteral("Customer segment"));
            out.OnEditChecked(&out, TfrmDlgQuery::pcParam, 2, QString(), QStringLiteral("Customer segment"), vsNormal);
            auto *second = dynamic_cast<TQueryParameter *>(out.RQObjects(2));
            QVERIFY(second && second->CallParameter());
            QCOMPARE(second->CallParameter()->Id(), 5);
            out.GoToCell(TfrmDlgQuery::pcParam, 1);
            out.StdDel();
            QCOMPARE(DataRows(out), QueryParamCount);
            QCOMPARE(out.Cells(TfrmDlgQuery::pcParam, 1), QString());
            QCOMPARE(out.Cells(TfrmDlgQuery::pcDefault, 1), QString());
            auto *p = dynamic_cast<TQueryParameter *>(out.RQObjects(1));
            QVERIFY(p && !p->CallParameter() && p->Value().isEmpty());
            // The long description opens as a note beside the editor.
            QCOMPARE(Editor.lblQCallHelp->text(), QStringLiteral("Procedure: OrderLookup"));
            QVERIFY(!Editor.btnHelp->isHidden());
            Editor.btnHelp->click();
            QVERIFY(Editor.NotePopup());
            QCOMPARE(Editor.NotePopup()->windowTitle(), QStringLiteral("Procedure: OrderLookup"));
            QCOMPARE(Editor.NotePopup()->GetLines(), QStringList({"In: the caller number.", "Out: the priority of the order."}));
            QVERIFY(Editor.NotePopup()->x() >= Editor.frameGeometry().right() ||
                    Editor.NotePopup()->x() + Editor.NotePopup()->width() <= Editor.frameGeometry().left());
            out.SetColWidth(TfrmDlgQuery::pcPos, 77);
            Editor.btnOK->click();
        }));
        // The next editor starts with the widths this one had.
        QVERIFY(InEditor(QStringLiteral("Local check"), [&](TfrmDlgQuery &Editor) {
            QCOMPARE(Editor.rqgOutParams->ColWidth(TfrmDlgQuery::pcPos), 77);
        }));
        QCOMPARE(Calls("RQUpdQueryParameters_2"), paramUpdates + 2); // positions 1 and 2
        QCOMPARE(Calls("RQUpdQueryObjects_3"), objectUpdates);
        QCOMPARE(Bed.Column(QStringLiteral("SELECT pos_id || ':' || parameter_type || ':' || call_parameter_id || '/' || default_value "
                                           "FROM query_parameter WHERE dialog_flow_id = 50 AND dialog_object_id = 3 "
                                           "ORDER BY pos_id, parameter_type")),
                 QStringList({"1:1:4/", "2:2:5/"})); // the first output's row is gone
    }
};

QTEST_MAIN(TDlgQueryFormAdminTest)
#include "dlgqueryform_admin_qtest.moc"
