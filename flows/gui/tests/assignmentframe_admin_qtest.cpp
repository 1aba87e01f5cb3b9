// The assignment frame and the call-parameter value editor over the flow editor in Admin against the test
// servers: the rows and rules of the frame for a flow object's and an access number's assignments, the
// choice of the value control by the parameter, and the checks of the values.
#include "flowwindow_helper.h"

#include "base/gui/controlhelpers.h"
#include "flows/accessnumber.h"
#include "flows/assignment.h"
#include "flows/callparam.h"
#include "flows/dialogflow.h"
#include "flows/gui/assignmentframe.h"
#include "flows/gui/callparameditor.h"
#include "shell/kit/spinedit.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A small dialog over the flow editor that holds the frame (or a value editor alone) and a line edit to
// leave it for.
class TAssignmentHost : public QDialog
{
public:
    explicit TAssignmentHost(QWidget *Owner) : QDialog(Owner)
    {
        auto *layout = new QVBoxLayout(this);
        Frame = new TDlgAssignmentFrame(this);
        Editor = new TfmeCallParamEditor(this);
        Other = new QLineEdit(this);
        layout->addWidget(Frame);
        layout->addWidget(Editor);
        layout->addWidget(Other);
        resize(460, 300);
    }
    bool ShowActive()
    {
        show();
        QApplication::setActiveWindow(this);
        return QTest::qWaitForWindowActive(this);
    }
    TDlgAssignmentFrame *Frame;
    TfmeCallParamEditor *Editor;
    QLineEdit *Other;
};

} // namespace

class TAssignmentFrameAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    // The agent tool's parameters, an integer without value set, a custom set without values, and an
    // access number of the agent tool's flow that sets parameter 47.
    void AddRows()
    {
        Bed.Servers->Host().Exec(
            "INSERT INTO call_parameter (call_parameter_id, call_parameter_name, description, "
            "contact_key_short_name, data_type, value_set, readable, writeable, call_flow_only) VALUES "
            "(46, 'Tool user', 'User of the agent tool', '', 'S', 0, 1, 1, 1), "
            "(47, 'Tool line', 'Line of the agent tool', '', 'S', 0, 1, 1, 1), "
            "(91, 'Tool mode', 'Mode of the agent tool', '', 'S', 0, 1, 1, 0), "
            "(30, 'Retries', 'Attempts left', '', 'I', 0, 1, 1, 0), "
            "(31, 'Free code', 'A code of the caller''s own', '', 'S', 3, 1, 1, 0)");
        Bed.Servers->Host().Exec("INSERT INTO b_number (b_no, alias_no, description, activated, start_flow_id, "
                                 "start_object_id, reserved_lines, redirect_no, activate_redirect_no, ivr_pool_id) "
                                 "VALUES ('+46855590', '', 'Desk line', 1, 2, 1, 0, '', 0, 1)");
        Bed.Servers->Host().Exec("INSERT INTO number_assignment (number_type, number_id, position, "
                                 "call_parameter_id, call_parameter_value) SELECT 0, b_no_id, 1, 47, 'desk-1' "
                                 "FROM b_number WHERE b_no = '+46855590'");
    }
    static TCallParameter *Param(TDialogueFrm &Form, int Id)
    {
        return Form.FlowList()->CallParams().FindById(Id);
    }
    static TFlowObject *Object(TDialogueFrm &Form, int FlowId, int ObjectId)
    {
        return Form.FlowList()->FindFlow(FlowId)->GetObjects()->GetById(ObjectId);
    }
    // The flow object's assignments read and shown in the frame.
    static void ShowObject(TDlgAssignmentFrame &Frame, TFlowObject *Object)
    {
        auto *holder = dynamic_cast<TAssignmentObjectBase *>(Object);
        QVERIFY(holder);
        holder->LoadAssignments(nullptr);
        Frame.SetOwner(Object);
        Frame.SetParameters(Object->GetCallParameters());
        Frame.SetAssignments(holder->Assignments());
    }
    // Chooses the parameter named Name in the Parameter cell of Row and leaves the cell.
    static void ChooseParameter(TDlgAssignmentFrame &Frame, int Row, const QString &Name)
    {
        TRQGridFrame *g = Frame.rqgAssignments;
        g->Edit(TDlgAssignmentFrame::acParameter, Row);
        QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Frame.cbParameter));
        const int index = Frame.cbParameter->findText(Name);
        QVERIFY2(index >= 0, qPrintable(Name));
        Frame.cbParameter->setCurrentIndex(index);
        g->CommitEditor();
    }
    static QStringList Items(const QComboBox &Box)
    {
        QStringList items;
        for (int i = 0; i < Box.count(); ++i)
            items << Box.itemText(i);
        return items;
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(Bed.Begin());
        GrantDialogueFlows(Bed, QStringLiteral("modify"));
        AddRows();
        QVERIFY(Bed.Start());
    }
    void cleanup() { Bed.EndChecked(); }

    // The delay object is offered no parameter: its row is read-only, without a blank row, and the
    // parameter it holds is flagged as not allowed for the type.
    void aTypeWithoutParametersIsReadOnly()
    {
        {
            // Without the flow editor window the frame is read-only.
            TDlgAssignmentFrame alone;
            QVERIFY(alone.ReadOnly());
        }
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TAssignmentHost host(&Form);
            TDlgAssignmentFrame &frame = *host.Frame;
            QVERIFY(!frame.ReadOnly());
            ShowObject(frame, Object(Form, 1, 12));
            TRQGridFrame *g = frame.rqgAssignments;
            QVERIFY(g->ReadOnly());
            QVERIFY(!g->EmptyEnding());
            QCOMPARE(g->RowCount(), 2);
            QCOMPARE(g->Cells(0, 1), QStringLiteral("Customer segment"));
            QCOMPARE(g->Cells(1, 1), QStringLiteral("E"));
            QCOMPARE(g->Cells(2, 1), QStringLiteral("Gold"));
            QVERIFY(!frame.CanEditCell(TDlgAssignmentFrame::acValue, 1));
            QCOMPARE(frame.ValidateCell(TDlgAssignmentFrame::acParameter, 1), 1);
            QCOMPARE(frame.GetCellHint(TDlgAssignmentFrame::acParameter, 1),
                     QStringLiteral("Customer segment\r\nThis parameter is not allowed for this dialog flow object "
                                    "type."));
            QCOMPARE(frame.GetCellHint(TDlgAssignmentFrame::acDataType, 1), QStringLiteral("Value in a set"));
        }));
    }

    // An access number of the agent tool's flow without elevated access: no row can be added, the
    // parameter choice holds only 46, 47 and 91, and 47's value is fixed.
    void anAgentToolNumberOffersOnlyTheToolParameters()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TBNumberList &numbers = Form.FlowList()->GetBNumbers();
            TAccessNumber *desk = nullptr;
            for (int i = 0; i < numbers.Count(); ++i)
                if (numbers.GetItem(i)->Number() == QLatin1String("+46855590"))
                    desk = numbers.GetItem(i);
            QVERIFY(desk);
            TAssignmentHost host(&Form);
            TDlgAssignmentFrame &frame = *host.Frame;
            frame.SetOwner(desk);
            frame.SetParameters(Form.FlowList()->CallParams().GetList(fotStart));
            frame.SetAssignments(desk->GetAssignments());
            QVERIFY(frame.AgentToolNumberMode());
            TRQGridFrame *g = frame.rqgAssignments;
            QVERIFY(!g->ReadOnly());
            QVERIFY(!g->EmptyEnding());
            QCOMPARE(g->Cells(0, 1), QStringLiteral("Tool line"));
            QCOMPARE(g->Cells(2, 1), QStringLiteral("desk-1"));
            QVERIFY(!frame.CanEditCell(TDlgAssignmentFrame::acValue, 1));
            QVERIFY(!frame.CanEditCell(TDlgAssignmentFrame::acParameter, 1));
            frame.FillParameters(1);
            QCOMPARE(Items(*frame.cbParameter), QStringList({"Tool user", "Tool line", "Tool mode", ""}));
            // A stored call-flow-only assignment cannot be deleted here.
            TDelAction action = daMark;
            g->OnDel()(g, 1, true, action);
            QCOMPARE(action, daNone);
        }));
    }

    // On the start object: a stored row deleted with the Delete key is marked and leaves the grid; a row
    // added on the blank row and cleared again is gone; an empty integer fails; the save stores the rest.
    void rowsAreAddedClearedAndDeleted()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TAssignmentHost host(&Form);
            QVERIFY(host.ShowActive());
            TDlgAssignmentFrame &frame = *host.Frame;
            int changes = 0;
            frame.OnChange = [&](TDlgAssignmentFrame *) { ++changes; };
            TFlowObject *start = Object(Form, 1, 1);
            ShowObject(frame, start);
            TAssignmentList *list = static_cast<TAssignmentObjectBase *>(start)->Assignments();
            TRQGridFrame *g = frame.rqgAssignments;
            QVERIFY(g->EmptyEnding());
            QCOMPARE(GridColumnTexts(*g, 0), QStringList({"Language", "Callback time"}));
            // The codes come from the contact-data keys: Language's value set, callbackTime's string type.
            QCOMPARE(GridColumnTexts(*g, 1), QStringList({"E", "S"}));
            // The stored date-time reads into the picker.
            g->Edit(TDlgAssignmentFrame::acValue, 2);
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(frame.cpeValue->dtpValue));
            QCOMPARE(frame.cpeValue->dtpValue->dateTime(), QDateTime(QDate(2026, 12, 24), QTime(8, 0)));
            QVERIFY(frame.cpeValue->dtpValue->Checked());
            g->HideEditor();

            // The choice leaves out the parameters of other rows and the call-flow-only ones.
            g->Edit(TDlgAssignmentFrame::acParameter, 3);
            QStringList offered = Items(*frame.cbParameter);
            QVERIFY(!offered.contains(QStringLiteral("Language")));
            QVERIFY(!offered.contains(QStringLiteral("Service key")));
            QVERIFY(!offered.contains(QStringLiteral("Tool user")));
            QVERIFY(offered.contains(QStringLiteral("Retries")));
            g->HideEditor();

            ChooseParameter(frame, 3, QStringLiteral("Retries"));
            QCOMPARE(list->Count(), 3);
            TParamAssignment *added = list->GetAssignment(2);
            QVERIFY(added->IsNew());
            QCOMPARE(g->Cells(1, 3), QStringLiteral("I"));
            QVERIFY(g->RowIsBlank(4));
            QCOMPARE(frame.ValidateCell(TDlgAssignmentFrame::acValue, 3), 2);
            QCOMPARE(frame.GetCellHint(TDlgAssignmentFrame::acValue, 3), QStringLiteral("\r\nInvalid integer."));
            // Cleared again: the row and the assignment are gone.
            ChooseParameter(frame, 3, QString());
            QCOMPARE(list->Count(), 2);
            QCOMPARE(GridColumnTexts(*g, 0), QStringList({"Language", "Callback time"}));

            ChooseParameter(frame, 3, QStringLiteral("Retries"));
            g->Edit(TDlgAssignmentFrame::acValue, 3);
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(frame.cpeValue->sedInt));
            frame.cpeValue->sedInt->selectAll();
            QTest::keyClicks(frame.cpeValue->sedInt, QStringLiteral("5"));
            g->CommitEditor();
            QCOMPARE(list->GetAssignment(2)->DisplayValue(), QStringLiteral("5"));
            QCOMPARE(frame.ValidateCell(TDlgAssignmentFrame::acValue, 3), 0);

            // Delete on the stored Language row: marked, out of the grid.
            g->GoToCell(TDlgAssignmentFrame::acParameter, 1);
            g->SetFocus();
            QTest::keyClick(g->focusWidget(), Qt::Key_Delete);
            QVERIFY(list->GetAssignment(0)->IsDeleted());
            QCOMPARE(GridColumnTexts(*g, 0), QStringList({"Callback time", "Retries"}));
            QVERIFY(changes >= 5);

            start->SaveToDB(false);
        }));
        QCOMPARE(Bed.Column(QStringLiteral("SELECT call_parameter_id || '=' || call_parameter_value FROM "
                                           "param_assignment WHERE dialog_flow_id = 1 AND dialog_object_id = 1 "
                                           "ORDER BY call_parameter_id")),
                 QStringList({"3=2026.12.24 08:00:00", "30=5"}));
    }

    // Alone on a form: the control by the parameter, the value list with an unknown value, the picker's
    // empty value, the phone edit's filter and the checks with their messages.
    void theValueEditorFitsTheParameter()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TAssignmentHost host(&Form);
            QVERIFY(host.ShowActive());
            TfmeCallParamEditor &cpe = *host.Editor;
            QString message;

            // A custom set without values: the plain edit, every text passes.
            TCallParameter *free = Param(Form, 31);
            QCOMPARE(cpe.Bind(free), static_cast<QWidget *>(cpe.edtStr));
            QVERIFY(!cpe.edtStr->isHidden());
            QCOMPARE(TfmeCallParamEditor::ValidateText(free, QStringLiteral("anything at all"), message), 0);
            // Left with a new text: the parameter takes it and the change is told once; left unchanged: nothing.
            int changes = 0;
            cpe.OnChange = [&](TfmeCallParamEditor *) { ++changes; };
            cpe.edtStr->setFocus();
            cpe.edtStr->setText(QStringLiteral("AB-12"));
            host.Other->setFocus();
            QCOMPARE(free->Value(), QStringLiteral("AB-12"));
            QCOMPARE(changes, 1);
            cpe.edtStr->setFocus();
            host.Other->setFocus();
            QCOMPARE(changes, 1);
            cpe.OnChange = nullptr;

            // A value outside the list: shown first, selected, invalid.
            TCallParameter *priority = Param(Form, 2);
            QCOMPARE(cpe.Bind(priority), static_cast<QWidget *>(cpe.cbValSet));
            cpe.SetValue(QStringLiteral("Urgent"));
            QCOMPARE(Items(*cpe.cbValSet), QStringList({"Urgent", "Low", "Normal", "High"}));
            QCOMPARE(cpe.cbValSet->currentIndex(), 0);
            QCOMPARE(cpe.GetText(), QStringLiteral("Urgent"));
            QCOMPARE(TfmeCallParamEditor::ValidateText(priority, QStringLiteral("Urgent"), message), 1);
            QCOMPARE(message, QStringLiteral("Invalid value"));
            QVERIFY(HasErrorColor(cpe.cbValSet));
            cpe.SetValue(QStringLiteral("High"));
            QVERIFY(!HasErrorColor(cpe.cbValSet));

            // The date-time picker: empty unchecks it, unchecked gives the empty value.
            TCallParameter *visit = Param(Form, 10);
            QCOMPARE(cpe.Bind(visit), static_cast<QWidget *>(cpe.dtpValue));
            cpe.SetValue(DisplayDateTimeText(QStringLiteral("2027.03.01 10:15:00")));
            QVERIFY(cpe.dtpValue->Checked());
            QCOMPARE(cpe.dtpValue->dateTime(), QDateTime(QDate(2027, 3, 1), QTime(10, 15)));
            QCOMPARE(TfmeCallParamEditor::ValidateText(visit, cpe.GetText(), message), 0);
            cpe.SetValue(QString());
            QVERIFY(!cpe.dtpValue->Checked());
            QCOMPARE(cpe.GetText(), QString());
            QCOMPARE(TfmeCallParamEditor::ValidateText(visit, QString(), message), 2);
            QCOMPARE(message, QStringLiteral("Invalid date time"));
            QCOMPARE(TfmeCallParamEditor::ValidateText(visit, QStringLiteral("soon"), message), 1);

            // The phone edit: a letter vanishes at once, a badly formed number is coloured with its message.
            TCallParameter *caller = Param(Form, 4);
            QCOMPARE(cpe.Bind(caller), static_cast<QWidget *>(cpe.edtPhone));
            cpe.edtPhone->setFocus();
            QVERIFY(cpe.edtPhone->hasFocus());
            QTest::keyClicks(cpe.edtPhone, QStringLiteral("+46 8x5"));
            QCOMPARE(cpe.edtPhone->text(), QStringLiteral("+46 85"));
            QVERIFY(!HasErrorColor(cpe.edtPhone));
            QTest::keyClicks(cpe.edtPhone, QStringLiteral("(("));
            QVERIFY(HasErrorColor(cpe.edtPhone));
            QCOMPARE(cpe.edtPhone->toolTip(), QStringLiteral("Invalid phone number"));
            QCOMPARE(TfmeCallParamEditor::ValidateText(caller, QString(), message), 0);
            // Read-only parameters are edited only when allowed.
            QVERIFY(!cpe.CanEdit(caller, true));
            cpe.SetAllowReadOnly(true);
            QVERIFY(cpe.CanEdit(caller, true));

            // Integers: empty is missing, a text is invalid.
            TCallParameter *retries = Param(Form, 30);
            QCOMPARE(cpe.Bind(retries), static_cast<QWidget *>(cpe.sedInt));
            QCOMPARE(TfmeCallParamEditor::ValidateText(retries, QString(), message), 2);
            QCOMPARE(message, QStringLiteral("Invalid integer."));
            QCOMPARE(TfmeCallParamEditor::ValidateText(retries, QStringLiteral("12a"), message), 1);
            QCOMPARE(TfmeCallParamEditor::ValidateText(retries, QStringLiteral("-12"), message), 0);

            // Nothing bound: the plain edit, disabled.
            QCOMPARE(cpe.Bind(nullptr), static_cast<QWidget *>(cpe.edtStr));
            QVERIFY(!cpe.edtStr->isEnabled());
            QCOMPARE(CallParamHint(priority), QStringLiteral("Priority:\r\nQueue priority"));
        }));
    }
};

QTEST_MAIN(TAssignmentFrameAdminTest)
#include "assignmentframe_admin_qtest.moc"
