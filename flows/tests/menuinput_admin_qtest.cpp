// Menu and input objects inside Admin, logged in against the three test servers: details, outlets with
// choices, phrase slots and outlet assignments read through the session's own REST road, a choice added and
// the objects changed, and the administration-log entries on the server.
#include "assignment.h"
#include "callparam.h"
#include "dialogflow.h"
#include "menuobject.h"
#include "phrase.h"

#include "shell/admin/tests/adminstart_helper.h"

#include <QTest>

#include <memory>

// Drives a menu and an input object through a started Admin session, where the flow list is
// created from the database, edited in memory and saved. Each test starts its own session on the
// bed, so the rows and the administration log it reads hold only its own work. After a save the
// tests look at three places: the object's saved state, the stored columns, and the log entries in
// the order they were written.
class TMenuInputAdminTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

private slots:
    // Qt Test runs this once before the first test, and init and cleanup around each one. The
    // temporary hives are thus in place before any session begins.
    void initTestCase() { FBed.UseTemporaryHives(); }
    // A failed check here makes Qt Test skip the test function, so no test runs on a bed that did
    // not begin.
    void init() { QVERIFY(FBed.Begin()); }
    void cleanup() { FBed.End(); }

    void menuThroughTheSession()
    {
        QVERIFY(FBed.Start());
        // The list is held by a unique_ptr because a failed QVERIFY or QCOMPARE returns from the
        // function at once; the list is then still destroyed before cleanup ends the bed.
        std::unique_ptr<TDialogFlowList> flows(TDialogFlowList::CreateFromDB(false));
        // The cast gives null both for a missing object and for one of another type, so the check
        // below covers the two.
        auto *menu = dynamic_cast<TMenuObject *>(flows->FindObject(1, 9));
        QVERIFY(menu);
        menu->ReloadDetails(nullptr);
        QCOMPARE(menu->RepetitionChar(), QStringLiteral("*"));
        QVERIFY(menu->GetInvalidRetryPhrase());
        QCOMPARE(menu->GetInvalidRetryPhrase()->Id(), 2);
        QCOMPARE(menu->GetOutlets()->Count(), 5);
        TMenuOutlet *sales = menu->FindMenuOutlet(1);
        QVERIFY(sales);
        QCOMPARE(sales->Choice(), QStringLiteral("1"));
        QCOMPARE(sales->Assignments()->Count(), 1);
        QCOMPARE(menu->GetPhrases()->Count(), 3);

        // The outlet gets its owner, target and choice before it joins the menu's list, and is
        // marked new last, so that the save inserts it.
        auto *billing = new TMenuOutlet(3, QStringLiteral("Billing"));
        billing->SetOwner(menu);
        billing->SetStoredTarget(flows->FindObject(1, 11));
        billing->SetChoice(QStringLiteral("3"));
        menu->GetOutlets()->Add(billing);
        billing->SetNew();
        billing->Assignments()->AddAssignment(flows->CallParams().FindById(2), QStringLiteral("3"));
        // Positions count from 0, ids from 1: item 2 is the slot stored as menu_phrase_id 3.
        menu->GetPhrases()->GetItem(2)->SetEnabled(true);
        menu->SetStopChar(QStringLiteral("0"));
        menu->SaveToDB();
        QVERIFY(menu->IsSaved());
        // The join finds a row only if both the outlet and its assignment were stored. The result
        // "3 3" is the choice followed by the assigned value.
        QCOMPARE(FBed.Value(QStringLiteral("SELECT c.choice || ' ' || a.call_parameter_value FROM menu_outlet c JOIN "
                                      "outlet_assignment a ON a.dialog_flow_id = 1 AND a.dialog_object_id = 9 AND "
                                      "a.menu_outlet_id = 3 WHERE c.dialog_flow_id = 1 AND c.dialog_object_id = 9 "
                                      "AND c.menu_outlet_id = 3")),
                 QStringLiteral("3 3"));
        QCOMPARE(FBed.Value(QStringLiteral("SELECT stop_char FROM menu_object WHERE dialog_flow_id = 1 AND "
                                      "dialog_object_id = 9")),
                 QStringLiteral("0"));
        QCOMPARE(FBed.Value(QStringLiteral("SELECT phrase_enabled FROM menu_phrase WHERE dialog_flow_id = 1 AND "
                                      "dialog_object_id = 9 AND menu_phrase_id = 3")),
                 QStringLiteral("1"));
        // The outlet, its assignment, the slot and the menu.
        QCOMPARE(FBed.Column(QStringLiteral("SELECT operation || ' ' || object_name FROM admin_log "
                                            "WHERE object_class_name = 'dialogueFlow' ORDER BY id")),
                 QStringList({"new 1.9.3", "new 1.9", "modify 1.9.3", "modify 1.9"}));
    }

    void inputThroughTheSession()
    {
        QVERIFY(FBed.Start());
        std::unique_ptr<TDialogFlowList> flows(TDialogFlowList::CreateFromDB(false));
        auto *input = dynamic_cast<TInputObject *>(flows->FindObject(1, 10));
        auto *voice = dynamic_cast<TInputObject *>(flows->FindObject(5, 4));
        QVERIFY(input && voice);
        input->LoadDetails(nullptr);
        QCOMPARE(input->MaxNoOfChars(), 8);
        QVERIFY(input->GetCallParameter());
        QCOMPARE(input->GetCallParameter()->Id(), 5);
        TPhraseList *list = input->GetPhrases();
        QCOMPARE(list->Count(), 3);
        // Without a second argument the slot goes to the end, which is why the log below names it
        // 1.10.4.
        list->InsertPhrase(QStringLiteral("Hint"));
        input->SetConditionDescription(QStringLiteral("Eight or nine digits"));
        input->SetMaxNoOfChars(9);
        input->SaveToDB();
        QVERIFY(input->IsSaved());
        // The insert makes the object drop its slots, so the earlier list pointer must not be used
        // any more. This check has to stand before the next line, which reads the slots again.
        QVERIFY(!input->PhrasesLoaded());
        QCOMPARE(input->GetPhrases()->Count(), 4);
        QCOMPARE(FBed.Value(QStringLiteral("SELECT max_no_of_chars || ' ' || condition_description || ' ' || "
                                      "repetition_char FROM input_object WHERE dialog_flow_id = 1 AND "
                                      "dialog_object_id = 10")),
                 QStringLiteral("9 Eight or nine digits *"));

        voice->LoadDetails(nullptr);
        QCOMPARE(voice->InputType(), int(itVoice));
        voice->SetMaxTimeFirstChar(120);
        voice->SaveToDB();
        QCOMPARE(FBed.Value(QStringLiteral("SELECT input_type || ' ' || max_time_first_char FROM input_object WHERE "
                                      "dialog_flow_id = 5 AND dialog_object_id = 4")),
                 QStringLiteral("2 120"));
        // The first two entries come from the input object's save, the slot before the object; the
        // last one comes from the voice input's save.
        QCOMPARE(FBed.Column(QStringLiteral("SELECT operation || ' ' || object_name FROM admin_log "
                                            "WHERE object_class_name = 'dialogueFlow' ORDER BY id")),
                 QStringList({"new 1.10.4", "modify 1.10", "modify 5.4"}));
    }
};

// Supplies main. The class with Q_OBJECT is defined in this source file, so its generated moc code
// has to be included here, after the class.
QTEST_MAIN(TMenuInputAdminTest)
#include "menuinput_admin_qtest.moc"
