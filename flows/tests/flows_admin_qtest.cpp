// The flow model inside Admin, logged in against the three test servers: the IVR database the fixture
// serves reads and saves through the session's own REST road, with its administration-log entries on the
// server.
#include "callflowitems.h"
#include "dialogflow.h"

#include "base/gui/messagedialogs.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "testserver/fixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Each test function gets freshly built servers from init and loses them in cleanup, so rows it
// saves do not reach the next one. The hive files in FDir are shared by the whole run and go with
// the test object.
class TFlowsAdminTest : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    std::unique_ptr<TQuorTestServers> FServers;

    // Queries the host directly, past the session and the flow model, so a comparison shows what
    // was really stored. Only the first column of the first row counts; no row gives an empty
    // text, which fails against the texts expected below.
    QString ServerValue(const QString &Sql)
    {
        const QList<QVariantList> rows = FServers->Host().Query(Sql);
        return rows.isEmpty() ? QString() : rows.first().value(0).toString();
    }

private slots:
    void initTestCase()
    {
        qputenv("QUOR_USER_HIVE", FDir.filePath(QStringLiteral("user.json")).toLocal8Bit());
        qputenv("QUOR_MACHINE_HIVE", FDir.filePath(QStringLiteral("machine.json")).toLocal8Bit());
    }
    void init()
    {
        // Activated before anything starts, so the texts of message boxes raised during the start
        // can be printed when the start check fails.
        MessageBoxHook::Activate();
        FServers = std::make_unique<TQuorTestServers>();
        FServers->AddUser(TestAdmin());
        QString error;
        QVERIFY2(FServers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FServers->Start());
        FServers->ConfigureConnection();
    }
    void cleanup()
    {
        FServers.reset();
        MessageBoxHook::Reset();
    }

    void FlowsReadAndSaveThroughTheSession()
    {
        auto frm = StartTestMainFrm(*FServers, [] {});
        QVERIFY2(frm->Started(), qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));

        std::unique_ptr<TDialogFlowList> flows(TDialogFlowList::CreateFromDB(true));
        // The five of the fixture and the demo's support, partner, billing, opening, query and order lines.
        QCOMPARE(flows->Count(), 11);
        TDialogFlow *main = flows->FindFlow(1);
        QVERIFY(main && main->ObjectsLoaded());
        QCOMPARE(main->GetObjects()->Count(), 18);
        QCOMPARE(main->Template()->GuiName(), QStringLiteral("Standard template"));
        TFlowObject *menu = main->GetObjects()->GetById(9);
        QCOMPARE(menu->GetOutlets()->GetItem(0)->GetTimers()->Count(), 2);

        // A new phrase object after the start, stored with the session's road and logged on the server.
        TFlowObject *phrase = main->CreateFlowObject(main->NextFreeObjectId(nullptr), fotPhrase, QString());
        phrase->SetGuiName(QStringLiteral("Closing words"));
        phrase->GetOutlets()->GetItem(0)->SetTarget(main->GetObjects()->GetById(2));
        phrase->SaveToDB();
        QVERIFY(phrase->IsSaved());
        // The free id came out as 19, one past the 18 objects counted above. The text joins the
        // name and the type id, 8 for fotPhrase.
        QCOMPARE(
            ServerValue(QStringLiteral("SELECT dialog_object_name || ' ' || dialog_object_type_id FROM "
                                       "dialog_object WHERE dialog_flow_id = 1 AND dialog_object_id = 19")),
            QStringLiteral("Closing words 8"));
        // The first outlet, item 0 in the model, is row 1 in the table. Its target, object 2 of
        // flow 1, reads back as "1.2".
        QCOMPARE(ServerValue(
                     QStringLiteral("SELECT next_flow_id || '.' || next_object_id FROM object_outlet WHERE "
                                    "dialog_flow_id = 1 AND dialog_object_id = 19 AND object_outlet_id = 1")),
                 QStringLiteral("1.2"));
        // ServerValue returns just the first row, so this checks the oldest flow entry in the log;
        // later entries would not make it fail.
        QCOMPARE(ServerValue(QStringLiteral(
                     "SELECT agent_name || ' ' || operation || ' ' || object_class_name || ' ' "
                     "|| object_name FROM admin_log WHERE object_class_name = 'dialogueFlow' "
                     "ORDER BY id")),
                 QStringLiteral("admin new dialogueFlow 1.19"));

        // The list is filled by its constructor over the session's connection, so it needs the
        // started main form above.
        const TCallFlowTaskList tasks;
        QCOMPARE(tasks.Count(), 2);
        QVERIFY(TCallFlowEntranceNameList::IsUsedInFlow(QStringLiteral("Sales entrance")));
    }
};

QTEST_MAIN(TFlowsAdminTest)
#include "flows_admin_qtest.moc"
