// The dialog "Select object type" over the flow editor in Admin against the test servers: the type list
// from a type set, the first free id, the arrows that skip taken ids, typed taken ids, a flow without a
// free id and the orphan question of a Drop object at a connected outlet.
#include "flowwindow_helper.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "flows/dialogflow.h"
#include "flows/gui/selectflowobjtypeform.h"
#include "shell/kit/spinedit.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

class TSelectFlowObjTypeAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    // Flow 6 holds the objects 1, 2 and 4; flow 7 every id from 1 to 9999.
    void AddFlows()
    {
        Bed.Servers->Host().Exec(
            "INSERT INTO dialog_flow (dialog_flow_id, dialog_flow_name, description, dialog_flow_type_id, "
            "is_hidden, dialog_template_id, has_access_numbers) VALUES (6, 'Gaps', '', 2, 0, 3, 0), "
            "(7, 'Full', '', 2, 0, 3, 0)");
        Bed.Servers->Host().Exec("INSERT INTO dialog_object (dialog_flow_id, dialog_object_id, dialog_object_name, "
                                 "dialog_object_type_id) VALUES (6, 1, 'Gap start', 1), (6, 2, 'Gap end', 2), "
                                 "(6, 4, 'Gap far end', 2)");
        Bed.Servers->Host().Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
                                 "INSERT INTO dialog_object (dialog_flow_id, dialog_object_id, dialog_object_name, "
                                 "dialog_object_type_id) SELECT 7, i, 'Object ' || i, 2 FROM n");
    }
    static bool Focus(TSelectFlowObjTypeForm &Dlg)
    {
        QApplication::setActiveWindow(&Dlg);
        if (!QTest::qWaitForWindowActive(&Dlg))
            return false;
        Dlg.sedID->setFocus();
        return Dlg.sedID->hasFocus();
    }
    static void Type(TSelectFlowObjTypeForm &Dlg, const QString &Digits)
    {
        Dlg.sedID->selectAll();
        QTest::keyClicks(Dlg.sedID, Digits);
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(Bed.Begin());
        GrantDialogueFlows(Bed, QStringLiteral("own"));
        AddFlows();
        QVERIFY(Bed.Start());
    }
    void cleanup() { Bed.EndChecked(); }

    // One type: the list is disabled and the caption asks for the id; several: the types in number order.
    void theTypeListFollowsTheTypeSet()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TDialogFlow *flow = Form.FlowList()->FindFlow(6);
            TSelectFlowObjTypeForm dlg(&Form);
            QVERIFY(RunInModal<TSelectFlowObjTypeForm>([&] { dlg.Execute(1u << fotMenu, flow, nullptr); },
                                                       [&](TSelectFlowObjTypeForm &Dlg) {
                                                           QVERIFY(!Dlg.cbObjType->isEnabled());
                                                           QCOMPARE(Dlg.windowTitle(), QStringLiteral("Select object ID"));
                                                           QCOMPARE(Dlg.GetObjectType(), int(fotMenu));
                                                           QCOMPARE(Dlg.GetObjectId(), 3);
                                                       }));
            const quint32 set = (1u << fotSwitch) | (1u << fotDrop) | (1u << fotCustomer);
            QVERIFY(RunInModal<TSelectFlowObjTypeForm>([&] { dlg.Execute(set, flow, nullptr); },
                                                       [&](TSelectFlowObjTypeForm &Dlg) {
                                                           QVERIFY(Dlg.cbObjType->isEnabled());
                                                           QCOMPARE(Dlg.windowTitle(), QStringLiteral("Select object type"));
                                                           QCOMPARE(Dlg.cbObjType->count(), 3);
                                                           QCOMPARE(Dlg.cbObjType->itemText(0), QStringLiteral("Drop"));
                                                           QCOMPARE(Dlg.cbObjType->itemText(2), QStringLiteral("Customer"));
                                                           QCOMPARE(Dlg.GetObjectType(), int(fotDrop));
                                                           Dlg.cbObjType->setCurrentIndex(1);
                                                           QCOMPARE(Dlg.GetObjectType(), int(fotSwitch));
                                                           Dlg.btnOK->click();
                                                       }));
            QCOMPARE(dlg.result(), 1);
            QCOMPARE(dlg.GetObjectType(), int(fotSwitch));
            QCOMPARE(dlg.GetObjectId(), 3);
        }));
    }

    // In the flow with 1, 2 and 4: the arrows skip taken ids and stop invalid at 0; a typed taken id beeps,
    // colours the field and disables OK until a free one is typed.
    void takenIdsAreSkippedOrRefused()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TDialogFlow *flow = Form.FlowList()->FindFlow(6);
            TSelectFlowObjTypeForm dlg(&Form);
            QVERIFY(RunInModal<TSelectFlowObjTypeForm>(
                [&] { dlg.Execute(1u << fotPhrase, flow, nullptr); }, [&](TSelectFlowObjTypeForm &Dlg) {
                    QVERIFY(Focus(Dlg));
                    QCOMPARE(Dlg.GetObjectId(), 3);
                    QVERIFY(Dlg.btnOK->isEnabled());
                    // Up from 3 meets 4 and lands on 5.
                    QTest::keyClick(Dlg.sedID, Qt::Key_Up);
                    QCOMPARE(Dlg.GetObjectId(), 5);
                    QVERIFY(Dlg.IdValid());

                    const int beeps = BeepCount();
                    Type(Dlg, QStringLiteral("4"));
                    QCOMPARE(Dlg.GetObjectId(), 4);
                    QVERIFY(!Dlg.IdValid());
                    QVERIFY(!Dlg.btnOK->isEnabled());
                    QVERIFY(HasErrorColor(Dlg.sedID));
                    QCOMPARE(BeepCount(), beeps + 1);

                    Type(Dlg, QStringLiteral("2"));
                    QVERIFY(!Dlg.IdValid());
                    // Up from 2 is 3, free.
                    QTest::keyClick(Dlg.sedID, Qt::Key_Up);
                    QCOMPARE(Dlg.GetObjectId(), 3);
                    QVERIFY(Dlg.IdValid());
                    QVERIFY(Dlg.btnOK->isEnabled());
                    QVERIFY(!HasErrorColor(Dlg.sedID));

                    // Down from 3 meets 2 and 1 and reaches 0: invalid.
                    QTest::keyClick(Dlg.sedID, Qt::Key_Down);
                    QVERIFY(!Dlg.IdValid());
                    QVERIFY(!Dlg.btnOK->isEnabled());
                    // OK is refused while the id is taken.
                    Dlg.accept();
                    QVERIFY(Dlg.isVisible());

                    Type(Dlg, QStringLiteral("17"));
                    QVERIFY(Dlg.IdValid());
                    Dlg.btnOK->click();
                    QVERIFY(!Dlg.isVisible());
                }));
            QCOMPARE(dlg.GetObjectId(), 17);
        }));
    }

    // A flow whose ids are all taken opens with the field invalid and OK disabled.
    void aFullFlowOpensInvalid()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TDialogFlow *flow = Form.FlowList()->FindFlow(7);
            QCOMPARE(flow->GetObjects()->Count(), 9999);
            TSelectFlowObjTypeForm dlg(&Form);
            QVERIFY(RunInModal<TSelectFlowObjTypeForm>([&] { dlg.Execute(1u << fotDrop, flow, nullptr); },
                                                       [&](TSelectFlowObjTypeForm &Dlg) {
                                                           QCOMPARE(Dlg.GetObjectId(), 9999);
                                                           QVERIFY(!Dlg.IdValid());
                                                           QVERIFY(!Dlg.btnOK->isEnabled());
                                                           QVERIFY(HasErrorColor(Dlg.sedID));
                                                       }));
        }));
    }

    // Drop at the counter's outlet, which leads to object 7: the question names it, Cancel keeps the dialog, OK closes
    // it; at a disconnected outlet nothing is asked.
    void dropAtAConnectedOutletAsks()
    {
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TDialogFlow *flow = Form.FlowList()->FindFlow(1);
            TOutlet *outlet = flow->GetObjects()->GetById(6)->GetOutlets()->GetItem(0);
            QCOMPARE(outlet->Target()->Id(), 7);
            // The switch's "Closed" leads nowhere.
            TOutlet *open = flow->GetObjects()->GetById(5)->GetOutlets()->GetItem(1);
            QVERIFY(TOutlet::IsDisconnected(open));
            const quint32 set = (1u << fotDrop) | (1u << fotPhrase);
            TSelectFlowObjTypeForm dlg(&Form);
            QVERIFY(RunInModal<TSelectFlowObjTypeForm>(
                [&] { dlg.Execute(set, flow, outlet); }, [&](TSelectFlowObjTypeForm &Dlg) {
                    QCOMPARE(Dlg.GetObjectType(), int(fotDrop));
                    MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                    Dlg.btnOK->click();
                    QVERIFY(Dlg.isVisible());
                    QCOMPARE(MessageBoxHook::ShownTexts(),
                             QStringList({"The selected object type has no exit,\r\nso the flow object #7 \"Set "
                                          "language\" might become \"orphan\" (not reachable).\r\nAre you sure you "
                                          "want to do this?"}));
                    MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
                    Dlg.btnOK->click();
                    QVERIFY(!Dlg.isVisible());
                }));
            QCOMPARE(dlg.result(), 1);
            QVERIFY(RunInModal<TSelectFlowObjTypeForm>([&] { dlg.Execute(set, flow, open); },
                                                       [&](TSelectFlowObjTypeForm &Dlg) {
                                                           Dlg.btnOK->click();
                                                           QVERIFY(!Dlg.isVisible());
                                                       }));
            // Only the two answers above were asked.
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 2);
        }));
    }
};

QTEST_MAIN(TSelectFlowObjTypeAdminTest)
#include "selectflowobjtypeform_admin_qtest.moc"
