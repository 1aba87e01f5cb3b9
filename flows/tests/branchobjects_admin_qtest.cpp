// Percentage, counter, parameter, delay and phrase objects inside Admin, logged in against the three test servers:
// the flows read through the session's own REST road, a typed outlet added and values changed, the
// administration-log entries on the server.
#include "branchobjects.h"
#include "callparam.h"
#include "dialogflow.h"
#include "phrase.h"
#include "phraseobject.h"

#include "shell/admin/tests/adminstart_helper.h"

#include <QTest>

#include <memory>

// Runs dialog flow objects through a full Admin session: each test starts the session, loads the
// flows, finds objects by flow and object id, edits them and saves. The results are read straight
// from the server's tables, not from the objects alone. Each test ends with the administration
// log, whose exact contents show which saves were recorded and in what order.
class TBranchObjectsAdminTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Runs before each test function. The tests compare the whole dialogueFlow log, so entries
    // from an earlier test must not be left over.
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.End(); }

    void readAndSaveThroughTheSession()
    {
        QVERIFY(FBed.Start());
        // The caller owns the returned list, and the objects found below are used only while it
        // lives.
        std::unique_ptr<TDialogFlowList> flows(TDialogFlowList::CreateFromDB(false));
        auto *percent = dynamic_cast<TPercentObject *>(flows->FindObject(1, 16));
        auto *counter = dynamic_cast<TCounterObject *>(flows->FindObject(1, 6));
        auto *parameter = dynamic_cast<TParameterObject *>(flows->FindObject(5, 3));
        auto *delay = dynamic_cast<TDelayObject *>(flows->FindObject(1, 12));
        // A dynamic_cast gives null both for a missing object and for one of another type, so this
        // check covers both cases.
        QVERIFY(percent && counter && parameter && delay);

        QCOMPARE(percent->GetPercentSum(), 100);
        auto *fourth = new TPercentOutlet(4, QStringLiteral("Fourth"));
        fourth->SetOwner(percent);
        fourth->SetStoredTarget(flows->FindObject(1, 2));
        fourth->SetPercentage(20);
        percent->GetOutlets()->Add(fourth);
        // Marks the outlet for insertion, after it has its owner, target and percentage. The save
        // then logs it as "new 1.16.4": flow, object, outlet.
        fourth->SetNew();
        // The outlet is saved through its object; it is never saved on its own.
        percent->SaveToDB();
        QVERIFY(fourth->IsSaved());
        QCOMPARE(FBed.Value(QStringLiteral("SELECT percentage FROM outlet_value WHERE dialog_flow_id = 1 AND "
                                      "dialog_object_id = 16 AND object_outlet_id = 4")),
                 QStringLiteral("20"));

        // The initial value belongs to the details, so they are loaded before it is read or
        // changed.
        counter->LoadDetails(nullptr);
        QCOMPARE(counter->InitialValue(), 2);
        QCOMPARE(counter->GetOutlets()->Count(), 2);
        // Its second outlet leads into the Goto 1.4, whose jump was read with it.
        QVERIFY(flows->FindObject(1, 4)->Outlets());
        counter->SetInitialValue(7);
        counter->SaveToDB();
        QCOMPARE(FBed.Value(QStringLiteral("SELECT initial_value FROM counter_object WHERE dialog_flow_id = 1 AND "
                                      "dialog_object_id = 6")),
                 QStringLiteral("7"));

        QCOMPARE(parameter->GetOutlets()->Count(), 1);
        // The outlet is stored under the name "-" but shown to the user as "Default".
        QCOMPARE(parameter->GetOutlets()->GetItem(0)->DBName(), QStringLiteral("-"));
        QCOMPARE(parameter->GetOutlets()->GetItem(0)->GuiName(), QStringLiteral("Default"));
        QVERIFY(parameter->GetCallParameter());
        QCOMPARE(parameter->GetCallParameter()->Id(), 7);

        delay->LoadDetails(nullptr);
        delay->SetDelay(30);
        delay->SaveToDB();
        QVERIFY(delay->IsSaved());
        QCOMPARE(FBed.Value(QStringLiteral("SELECT delay FROM delay_object WHERE dialog_flow_id = 1 AND "
                                      "dialog_object_id = 12")),
                 QStringLiteral("30"));
        // Sorted by id, the entries follow the order of the saves. The percentage object has no
        // "modify" entry of its own, since only its outlet was new, and the parameter object was
        // only read.
        QCOMPARE(FBed.Column(QStringLiteral("SELECT operation || ' ' || object_name FROM admin_log "
                                            "WHERE object_class_name = 'dialogueFlow' ORDER BY id")),
                 QStringList({"new 1.16.4", "modify 1.6", "modify 1.12"}));
    }

    // The phrase object: its slot read with the details, a format chosen by position sent as its code.
    void phraseObjectThroughTheSession()
    {
        QVERIFY(FBed.Start());
        std::unique_ptr<TDialogFlowList> flows(TDialogFlowList::CreateFromDB(false));
        auto *greeting = dynamic_cast<TPhraseObject *>(flows->FindObject(1, 8));
        QVERIFY(greeting);
        greeting->LoadDetails(nullptr);
        QCOMPARE(greeting->OutputFormatText(), QStringLiteral("D1"));
        QVERIFY(greeting->Phrase()->IvrItem());
        QCOMPARE(greeting->Phrase()->IvrItem()->Id(), 1);
        // Takes a position, not a code: 3 ends up in the table as "d1", which differs from the
        // "D1" loaded above only in case.
        greeting->SetOutputFormat(3);
        // The phrase has no save of its own here; its flag goes out with the object and is stored
        // as 0.
        greeting->Phrase()->SetEnabled(false);
        greeting->SaveToDB();
        QVERIFY(greeting->IsSaved());
        QCOMPARE(FBed.Value(QStringLiteral("SELECT output_format || ' ' || phrase_enabled FROM phrase_object WHERE "
                                      "dialog_flow_id = 1 AND dialog_object_id = 8")),
                 QStringLiteral("d1 0"));
        // The format and the phrase flag were both changed, yet one save gives one entry.
        QCOMPARE(FBed.Column(QStringLiteral("SELECT operation || ' ' || object_name FROM admin_log "
                                            "WHERE object_class_name = 'dialogueFlow' ORDER BY id")),
                 QStringList({"modify 1.8"}));
    }
};

// The Q_OBJECT class is defined in this source file, so its generated moc code has to be included
// after it; without that the program would not link.
QTEST_MAIN(TBranchObjectsAdminTest)
#include "branchobjects_admin_qtest.moc"
