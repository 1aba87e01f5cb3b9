// Call parameters and assignments in Admin's own session against the test servers: the flow list's store
// reads the parameters through the session's REST road and the contact-data keys through its application
// server; an assignment object's assignments are read and saved with the administration log on the server.
#include "assignment.h"
#include "callparam.h"
#include "dialogflow.h"

#include "model/udata.h"
#include "shell/admin/tests/adminstart_helper.h"

#include <QTest>

#include <memory>

class TCallParamsAdminTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.EndChecked(); }

    void storeAndAssignmentsThroughTheSession()
    {
        QVERIFY(FBed.Start());
        std::unique_ptr<TDialogFlowList> flows(TDialogFlowList::CreateFromDB(false));
        TCallParamStore &store = flows->CallParams();
        QCOMPARE(store.GetAll()->Count(), 10);
        QVERIFY(store.GetUdataList()->FindKey(QStringLiteral("language")));
        TCallParameter *priority = store.FindById(2);
        QCOMPARE(priority->GetValSet()->Count(), 3);

        auto *object = dynamic_cast<TAssignmentObject *>(flows->FindObject(1, 15));
        QVERIFY(object);
        QCOMPARE(object->GetCallParameters(), store.GetList(fotAssignment));
        object->ReloadDetails(nullptr);
        QCOMPARE(object->Assignments()->Count(), 2);
        QCOMPARE(object->Assignments()->GetAssignment(0)->DisplayValue(), QStringLiteral("High"));
        object->Assignments()->AddAssignment(store.FindById(6), QStringLiteral("Sales queue"));
        object->SaveToDB();
        QVERIFY(object->IsSaved());
        QCOMPARE(FBed.Column(QStringLiteral(
                     "SELECT call_parameter_value FROM param_assignment WHERE "
                     "dialog_flow_id = 1 AND dialog_object_id = 15 AND call_parameter_id = 6")),
                 QStringList({"11"}));
        QCOMPARE(FBed.Column(
                     QStringLiteral("SELECT agent_name || ' ' || operation || ' ' || object_class_name FROM "
                                    "admin_log WHERE object_class_name = 'dialogueFlow' ORDER BY id")),
                 QStringList({"admin new dialogueFlow"}));
    }
};

QTEST_MAIN(TCallParamsAdminTest)
#include "callparams_admin_qtest.moc"
