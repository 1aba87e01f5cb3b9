// Menu and input objects against the test server's IVR database: their details, outlets with choices, phrase
// slots and outlet assignments read from the fixture, what each kind of change sends and leaves on the
// server, the menu outlets' names and connections, and how a flow copy and the phrase references treat them.
#include "assignment.h"
#include "callparam.h"
#include "flowtestbed_helper.h"
#include "logcapture_helper.h"
#include "menuobject.h"
#include "phrase.h"
#include "phraseobject.h"

#include "base/exceptions.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Reads, changes and saves menu and input objects on a test bed whose server logs the calls it
// gets. A test usually fetches an object with Read, edits it, clears the call log, saves, and then
// compares the calls sent with the rows left behind. The helpers below turn outlets, slots,
// assignments and error phrases into short texts, so that one comparison covers a whole list.
// Details, outlets, phrase slots and assignments are loaded separately, and many of the checks are
// about which of them are in memory at a given moment.
class MenuInputTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Bed.Ready()) << Bed.Server.Error().toStdString(); }
    // Fetches the object and reads its details, not its outlets. A wrong type is reported without
    // ending the test, because a fatal assertion cannot be used in a function that returns a
    // value. The caller gets null then and has to check for it before using the object.
    template <class T> T *Read(int FlowId, int ObjectId)
    {
        auto *o = dynamic_cast<T *>(&Bed.Object(FlowId, ObjectId));
        EXPECT_NE(o, nullptr) << FlowId << "." << ObjectId;
        if (o)
            o->LoadDetails(nullptr);
        return o;
    }
    QString Value(const QString &Sql) { return Bed.Server.Value(Sql); }
    QStringList Column(const QString &Sql) { return Bed.Server.Column(Sql); }
    // Calls since the log was last cleared, in order. The administration-log calls are taken out,
    // so the expected lists need to name only the calls that carry data.
    QStringList Sent()
    {
        QStringList calls = Bed.Server.Host().CallLog();
        calls.removeAll(QStringLiteral("AdminLogAdd2"));
        return calls;
    }
    TFlowTestBed Bed;
};

// "id|name|choice|enabled>flow.object" of every outlet (plain outlets without choice and flag).
QStringList MiOutletTexts(TFlowObject *Object)
{
    QStringList texts;
    TOutletList *outlets = Object->GetOutlets();
    for (int i = 0; i < outlets->Count(); ++i) {
        TOutlet *o = outlets->GetItem(i);
        // Input objects have plain outlets; for these the cast gives null and both choice and flag
        // are shown as "-".
        const auto *m = dynamic_cast<TMenuOutlet *>(o);
        const TFlowObject *t = o->Target();
        // The four texts are filled in by one call and the two numbers follow. An outlet without
        // target gives -1.-1, which differs from the placeholder's 0.0.
        texts << QStringLiteral("%1|%2|%3|%4>%5.%6")
                     .arg(o->DBName(), o->GuiName(), m ? m->Choice() : QStringLiteral("-"),
                          m ? QString::number(m->ChoiceEnabled()) : QStringLiteral("-"))
                     .arg(t ? t->FlowId() : -1)
                     .arg(t ? t->Id() : -1);
    }
    return texts;
}

// "id name item" of every slot.
QStringList MiSlotTexts(TInputObjectBase *Object)
{
    QStringList texts;
    TPhraseList *list = Object->GetPhrases();
    for (int i = 0; i < list->Count(); ++i) {
        const TPhrase *s = list->GetItem(i);
        // A slot without a phrase item shows 0 as its last part, as in "3 Give up 0".
        texts << QStringLiteral("%1 %2 %3").arg(s->Id()).arg(s->GuiName()).arg(GetIdOrZero(s->IvrItem()));
    }
    return texts;
}

// "outlet:parameter=value" of every menu outlet's assignments.
QStringList MiAssignmentTexts(TMenuObject *Menu)
{
    QStringList texts;
    TOutletList *outlets = Menu->GetOutlets();
    for (int i = 0; i < outlets->Count(); ++i) {
        auto *o = dynamic_cast<TMenuOutlet *>(outlets->GetItem(i));
        // An outlet that is not a menu outlet makes the loop condition false at once and so adds
        // nothing.
        for (int a = 0; o && a < o->Assignments()->Count(); ++a) {
            const TParamAssignment *x = o->Assignments()->GetAssignment(a);
            texts << QStringLiteral("%1:%2=%3").arg(o->Id()).arg(GetIdOrZero(x->CallParameter())).arg(x->DisplayValue());
        }
    }
    return texts;
}

// Gives both error limits and then one phrase id for each kind in enum order, with 0 for none.
// "2/3 2,3,2,0" means 2 invalid entries, 3 timeouts, and no phrase for the last kind.
QString MiErrorPhrases(TInputObjectBase *o)
{
    QStringList ids;
    for (int k = 0; k < ErrorPhraseKindCount; ++k)
        ids << QString::number(GetIdOrZero(o->GetErrorPhrase(TErrorPhraseKind(k))));
    return QStringLiteral("%1/%2 %3").arg(o->InvalidMaxError()).arg(o->TimeoutMaxError()).arg(ids.join(','));
}

} // namespace

TEST_F(MenuInputTest, EachTypeReadsItsDetailsOutletsSlotsAndAssignments)
{
    // Two objects of each type: the flow 1 pair has error phrases and slots, while the others show
    // empty or differing settings such as no call parameter, a switched-off choice or no timers.
    auto *menu = Read<TMenuObject>(1, 9);
    auto *sales = Read<TMenuObject>(4, 2);
    auto *input = Read<TInputObject>(1, 10);
    auto *voice = Read<TInputObject>(5, 4);
    ASSERT_TRUE(menu && sales && input && voice);

    EXPECT_TRUE(menu->MenuDetailsRead());
    EXPECT_TRUE(menu->Enabled());
    EXPECT_EQ(QStringLiteral("%1 %2 %3 %4 %5")
                  .arg(menu->MaxTimeFirstChar())
                  .arg(menu->MaxTimeBetweenChars())
                  .arg(menu->MaxNoOfChars())
                  .arg(menu->StopChar(), menu->RepetitionChar()),
              QStringLiteral("6 4 1 # *"));
    EXPECT_EQ(MiErrorPhrases(menu), QStringLiteral("3/2 2,3,2,3"));
    // Parameter 7 is not offered to menus, yet the menu keeps it.
    ASSERT_NE(menu->GetCallParameter(), nullptr);
    EXPECT_EQ(menu->GetCallParameter()->Id(), 7);
    EXPECT_FALSE(menu->GetCallParameter()->OfferedTo(fotMenu));
    // Besides the two choices the menu has the outlets 1001 to 1003, whose choice is empty.
    EXPECT_EQ(MiOutletTexts(menu), QStringList({"1|Sales|1|1>4.1", "2|Support|2|1>1.11", "1001|Invalid||1>1.2",
                                                "1002|Timeout||1>1.2", "1003|Disabled||1>1.2"}));
    EXPECT_EQ(MiSlotTexts(menu), QStringList({"1 Intro 1", "2 Choices 2", "3 Goodbye 3"}));
    // Reading the details does not bring the assignments along for this check, so they are loaded
    // explicitly. "1:2=Normal" below is outlet 1, parameter 2, value Normal.
    menu->LoadAssignments(nullptr);
    EXPECT_EQ(MiAssignmentTexts(menu), QStringList({"1:2=Normal"}));
    EXPECT_TRUE(menu->HasAssignedPhrases());
    EXPECT_TRUE(menu->HasTimers());
    EXPECT_TRUE(menu->IsSaved());

    // Key 11 is switched off, hence the 0 after it. Outlet 1004 leads to the placeholder, which
    // shows as 0.0.
    EXPECT_EQ(MiOutletTexts(sales), QStringList({"1|Orders|11|0>4.3", "1001|Invalid||1>4.3", "1002|Timeout||1>4.3",
                                                 "1003|Disabled||1>4.3", "1004|Operator||1>0.0"}));
    EXPECT_EQ(sales->GetCallParameter(), nullptr);
    EXPECT_EQ(MiErrorPhrases(sales), QStringLiteral("1/1 0,0,0,0"));

    EXPECT_EQ(input->InputType(), int(itDtmf));
    EXPECT_TRUE(input->Enabled());
    // The double bar in the expected text is an empty default value for invalid entries; the 0
    // after it is the default value for a timeout.
    EXPECT_EQ(QStringLiteral("%1 %2 %3 %4|%5|%6|%7|%8")
                  .arg(input->MaxTimeFirstChar())
                  .arg(input->MaxTimeBetweenChars())
                  .arg(input->MaxNoOfChars())
                  .arg(input->StopChar(), input->RepetitionChar(), input->ConditionDescription(),
                       input->InvalidDefaultValue(), input->TimeoutDefaultValue()),
              QStringLiteral("8 3 8 #|*|Eight digits||0"));
    EXPECT_EQ(MiErrorPhrases(input), QStringLiteral("2/3 2,3,2,0"));
    EXPECT_TRUE(input->GenerateCryptoString());
    EXPECT_FALSE(input->UseSecretCrypto());
    ASSERT_NE(input->GetCallParameter(), nullptr);
    EXPECT_EQ(input->GetCallParameter()->Id(), 5);
    // Input outlets are numbered 1 to 3 and carry neither choice nor flag.
    EXPECT_EQ(MiOutletTexts(input), QStringList({"1|Invalid|-|->1.11", "2|Timeout|-|->0.0", "3|Next outlet|-|->0.0"}));
    EXPECT_EQ(MiSlotTexts(input), QStringList({"1 Ask number 1", "2 Retry 2", "3 Give up 0"}));
    // The only timer of the input is on its third slot.
    EXPECT_TRUE(input->HasTimers());

    EXPECT_EQ(voice->InputType(), int(itVoice));
    EXPECT_EQ(voice->MaxTimeFirstChar(), 60);
    EXPECT_EQ(voice->PhraseDistribution(), int(pdOrdered));
    EXPECT_TRUE(voice->GetPhrases()->IsEmpty());
    EXPECT_FALSE(voice->HasTimers());
}

// A detail row of an input object with every column, less the dropped ones.
TRowSet MiInputRow(const QStringList &Dropped)
{
    // The limits and phrase ids differ from the fixture's row on purpose: 7/7 and 1,1,1,1 here
    // against 2/3 and 2,3,2,0 there. The stop key is * here and # there. The values after a read
    // thus show which source each one came from.
    const QList<QPair<QString, QJsonValue>> cells = {
        {"dialog_object_id", 10},      {"dialog_object_name", "Customer number"},
        {"description", ""},           {"call_parameter_id", 0},
        {"max_time_first_char", 9},    {"max_time_between_chars", 9},
        {"max_no_of_chars", 9},        {"stop_char", "*"},
        {"flush_dtmf", 0},             {"invalid_max_error", 7},
        {"invalid_retry_phrase_id", 1}, {"invalid_max_phrase_id", 1},
        {"timeout_max_error", 7},      {"timeout_retry_phrase_id", 1},
        {"timeout_max_phrase_id", 1},  {"object_enabled", 1},
        {"input_type", 1},             {"invalid_default_value", ""},
        {"timeout_default_value", ""}, {"condition_description", ""},
        {"phrase_distribution", 1},    {"encryption_standard", 0},
        {"generate_crypto_string", 0}, {"use_secret_crypto", 0}};
    QJsonArray columns, row;
    for (const auto &c : cells) {
        // Name and value are left out together. The two arrays are matched by position, so
        // dropping only one of them would shift every later column.
        if (!Dropped.contains(c.first)) {
            columns.append(c.first);
            row.append(c.second);
        }
    }
    // Not QJsonArray{row}: a braced array of one array may copy it (clang) instead of nesting it.
    QJsonArray rows;
    rows.append(row);
    return TRowSet(true, columns, rows);
}

TEST_F(MenuInputTest, DetailRowsWithoutOptionalColumnsAndRefusedRows)
{
    // One row variant with the return value and the object state it must lead to.
    struct Case
    {
        const char *What;
        QStringList Dropped;
        bool Read;
        QString Expected; // enabled, limits and error phrase ids, stop key after the read
    };
    // Three outcomes are told apart. A missing object_enabled reads as disabled, a gap among the
    // error columns keeps the whole group as it was, and a missing required column refuses the
    // row. The stop key shows the difference between the last two: * when the rest of the row was
    // taken, # when nothing was.
    const QList<Case> cases = {
        {"all columns", {}, true, "1 7/7 1,1,1,1 *"},
        {"no object_enabled: disabled", {"object_enabled"}, true, "0 7/7 1,1,1,1 *"},
        // The limits and phrase ids as the server's row had them.
        {"no error columns: limits kept", {"invalid_max_error", "timeout_max_phrase_id"}, true, "1 2/3 2,3,2,0 *"},
        {"no stop_char: refused", {"stop_char"}, false, "1 2/3 2,3,2,0 #"},
        {"no use_secret_crypto: refused", {"use_secret_crypto"}, false, "1 2/3 2,3,2,0 #"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        // Reading again puts the server's values back, so a case does not start from what the case
        // before left in the object.
        auto *input = Read<TInputObject>(1, 10);
        ASSERT_NE(input, nullptr);
        // The row is handed over directly, without the server, which is what allows columns to be
        // missing.
        EXPECT_EQ(input->ReadDetails(MiInputRow(c.Dropped), 0), c.Read);
        QStringList ids;
        for (int k = 0; k < ErrorPhraseKindCount; ++k)
            ids << QString::number(input->ErrorPhraseId(TErrorPhraseKind(k)));
        EXPECT_EQ(QStringLiteral("%1 %2/%3 %4 %5")
                      .arg(input->Enabled())
                      .arg(input->InvalidMaxError())
                      .arg(input->TimeoutMaxError())
                      .arg(ids.join(','), input->StopChar()),
                  c.Expected);
    }
}

TEST_F(MenuInputTest, SavesSendTheTypesCallsAndLeaveTheServersRows)
{
    // One edit, the calls its save must send, and a query for what must then be stored. The
    // optional last check looks at the object after the save.
    struct Case
    {
        const char *What;
        std::function<TFlowObject *()> Change;
        QStringList Calls; // the named calls of the save, in order
        QString Sql, Expected;
        std::function<void(TFlowObject *)> After = nullptr;
        // False where a save succeeds but leaves the change pending.
        bool Saved = true;
    };
    // All cases run on one bed and in this order, so the rows changed by one case are what the
    // next one finds. Moving or inserting a case can change the expected values of those after it.
    const QList<Case> cases = {
        {"only a slot's description",
         [&] {
             // Item 1 is the second slot, the one the query looks up as input_phrase_id 2. A
             // change that adds or removes no slot leaves the list in memory.
             auto *o = Read<TInputObject>(1, 10);
             o->GetPhrases()->GetItem(1)->SetDescription(QStringLiteral("Once more"));
             return o;
         },
         {"RQUpdInputPhrases"},
         "SELECT description FROM input_phrase WHERE dialog_flow_id = 1 AND dialog_object_id = 10 AND "
         "input_phrase_id = 2",
         "Once more",
         [](TFlowObject *o) { EXPECT_TRUE(static_cast<TInputObject *>(o)->PhrasesLoaded()) << "nothing renumbered"; }},
        {"a slot inserted",
         [&] {
             auto *m = Read<TMenuObject>(1, 9);
             TPhraseList *list = m->GetPhrases();
             // The new slot goes in front of the one at position 1. It takes id 2, and Choices and
             // Goodbye move from 2 and 3 to 3 and 4. A single insert call is enough, since the
             // server renumbers the later rows.
             list->InsertPhrase(QStringLiteral("Extra"), list->GetItem(1))->SetDescription(QStringLiteral("New"));
             return m;
         },
         {"RQInsMenuPhrases"},
         "SELECT group_concat(menu_phrase_id || ' ' || menu_phrase_name, ',') FROM (SELECT * FROM menu_phrase WHERE "
         "dialog_flow_id = 1 AND dialog_object_id = 9 ORDER BY menu_phrase_id)",
         "1 Intro,2 Extra,3 Choices,4 Goodbye",
         [](TFlowObject *o) {
             // Whether the slots are in memory has to be asked first, because MiSlotTexts loads
             // them again. The second check then sees the server's new numbering.
             auto *m = static_cast<TMenuObject *>(o);
             EXPECT_FALSE(m->PhrasesLoaded()) << "freed after the insert";
             EXPECT_EQ(MiSlotTexts(m), QStringList({"1 Intro 1", "2 Extra 0", "3 Choices 2", "4 Goodbye 3"}));
         }},
        {"phrases never read",
         [&] {
             auto *o = Read<TInputObject>(1, 10);
             o->FreePhrases(); // read by an earlier case
             // Only a field of the object itself changes, so the save must not fetch the slots
             // just to find them unchanged.
             o->SetStopChar(QStringLiteral("*"));
             return o;
         },
         {"RQUpdInputObjects_4"},
         "SELECT stop_char FROM input_object WHERE dialog_flow_id = 1 AND dialog_object_id = 10",
         "*",
         [](TFlowObject *o) { EXPECT_FALSE(static_cast<TInputObject *>(o)->PhrasesLoaded()); }},
        {"a voice input's recording time",
         [&] {
             // For a voice input the recording time is held in the field that other inputs use as
             // the time for the first character.
             auto *o = Read<TInputObject>(5, 4);
             o->SetMaxTimeFirstChar(90);
             return o;
         },
         {"RQUpdInputObjects_4"},
         "SELECT input_type || ' ' || max_time_first_char FROM input_object WHERE dialog_flow_id = 5 AND "
         "dialog_object_id = 4",
         "2 90"},
        {"an input object's repetition key and crypto flags kept",
         [&] {
             // Only the description is edited, yet the update call carries the other columns too.
             // The expected "* 10 5" is the repetition key, the two crypto flags 1 and 0 written
             // together, and parameter 5.
             auto *o = Read<TInputObject>(1, 10);
             o->SetDescription(QStringLiteral("Asks for the number"));
             return o;
         },
         {"RQUpdInputObjects_4"},
         "SELECT repetition_char || ' ' || generate_crypto_string || use_secret_crypto || ' ' || call_parameter_id "
         "FROM input_object WHERE dialog_flow_id = 1 AND dialog_object_id = 10",
         "* 10 5"},
        {"two slots deleted, the later first",
         [&] {
             auto *o = Read<TInputObject>(1, 10);
             // Drops the list, so that the positions used next are those of the rows now on the
             // server.
             o->FreePhrases();
             // Marks slots 1 and 3. The server closes gaps after a delete, so if 1 went first,
             // slot 3 would have become 2 and the second call would miss it. Deleting 3 and then 1
             // leaves the old slot 2, Retry, as number 1.
             o->GetPhrases()->GetItem(0)->SetDeleted();
             o->GetPhrases()->GetItem(2)->SetDeleted();
             return o;
         },
         {"RQDelInputPhrases", "RQDelInputPhrases"},
         "SELECT group_concat(input_phrase_id || ' ' || input_phrase_name, ',') FROM input_phrase WHERE "
         "dialog_flow_id = 1 AND dialog_object_id = 10",
         "1 Retry",
         [](TFlowObject *o) { EXPECT_EQ(MiSlotTexts(static_cast<TInputObject *>(o)), QStringList({"1 Retry 2"})); }},
        {"a menu's parameter outside the type's list kept",
         [&] {
             // Parameter 7 is not offered to menus and must survive an update made for other
             // reasons. The removed timeout retry phrase is stored as 0, which together with the
             // kept phrase 3 gives "03".
             auto *m = Read<TMenuObject>(1, 9);
             m->SetMaxNoOfChars(2);
             m->SetTimeoutRetryPhrase(nullptr);
             return m;
         },
         {"RQUpdMenuObjects_5"},
         "SELECT call_parameter_id || ' ' || max_no_of_chars || ' ' || repetition_char || ' ' || "
         "timeout_retry_phrase_id || timeout_max_phrase_id FROM menu_object WHERE dialog_flow_id = 1 AND "
         "dialog_object_id = 9",
         "7 2 * 03"},
        {"a new choice outlet",
         [&] {
             auto *m = Read<TMenuObject>(1, 9);
             // A new choice takes two calls in a fixed order: the first inserts the general outlet
             // row, the second stores the choice in the menu's own outlet table.
             auto *o = new TMenuOutlet(3, QStringLiteral("Billing"));
             o->SetOwner(m);
             // Object 2 of the same flow is the target, which the query returns as next_object_id.
             o->SetStoredTarget(&Bed.Object(1, 2));
             o->SetChoice(QStringLiteral("3"));
             m->GetOutlets()->Add(o);
             o->SetNew();
             return m;
         },
         {"RQInsDialogOutlets", "RQUpdMenuOutlets_2"},
         "SELECT x.object_outlet_name || ' ' || c.choice || ' ' || x.next_object_id FROM object_outlet x JOIN "
         "menu_outlet c ON c.dialog_flow_id = x.dialog_flow_id AND c.dialog_object_id = x.dialog_object_id AND "
         "c.menu_outlet_id = x.object_outlet_id WHERE x.dialog_flow_id = 1 AND x.dialog_object_id = 9 AND "
         "x.object_outlet_id = 3",
         "Billing 3 2"},
        {"\"Timeout\" renamed",
         [&] {
             auto *m = Read<TMenuObject>(1, 9);
             // Called for its effect: it reads the outlets if they are not in memory, so that the
             // search below can find them.
             m->GetOutlets();
             // A new name for outlet 1002 is not sent, so the server keeps "Timeout" and the menu
             // is still unsaved afterwards.
             m->FindMenuOutlet(1002)->SetGuiName(QStringLiteral("No answer"));
             return m;
         },
         {},
         "SELECT object_outlet_name FROM object_outlet WHERE dialog_flow_id = 1 AND dialog_object_id = 9 AND "
         "object_outlet_id = 1002",
         "Timeout",
         nullptr,
         // Nothing went to the server: the rename stays pending.
         false},
        {"a choice switched off and an assignment added",
         [&] {
             // The menu comes from the case before with a rename pending. It has to end up saved
             // here, so the fresh read must have discarded that rename.
             auto *m = Read<TMenuObject>(1, 9);
             m->GetOutlets();
             m->LoadAssignments(nullptr);
             TMenuOutlet *support = m->FindMenuOutlet(2);
             support->SetChoiceEnabled(false);
             // The outlet's own update goes out before the assignment that belongs to it.
             support->Assignments()->AddAssignment(Bed.Flows().CallParams().FindById(1), QStringLiteral("en"));
             return m;
         },
         {"RQUpdMenuOutlets_2", "RQInsOutletAssignments_2"},
         "SELECT c.choice_enabled || ' ' || a.call_parameter_value FROM menu_outlet c JOIN outlet_assignment a ON "
         "a.dialog_flow_id = 1 AND a.dialog_object_id = 9 AND a.menu_outlet_id = 2 WHERE c.dialog_flow_id = 1 AND "
         "c.dialog_object_id = 9 AND c.menu_outlet_id = 2",
         "0 en",
         [](TFlowObject *o) { EXPECT_TRUE(o->HasAssignments()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        TFlowObject *o = c.Change();
        ASSERT_NE(o, nullptr);
        // Makes sure the edit registered as a change; otherwise a save that sends nothing could
        // look correct.
        ASSERT_FALSE(o->IsSaved());
        // Cleared after the edit, because reading the object has made calls of its own.
        Bed.Server.Host().ClearCallLog();
        ASSERT_NO_THROW(o->SaveToDB());
        // Compared before the last check runs, since that one may load slots and so add calls to
        // the log.
        EXPECT_EQ(Sent(), c.Calls);
        EXPECT_EQ(Value(c.Sql), c.Expected);
        EXPECT_EQ(o->IsSaved(), c.Saved);
        if (c.After)
            c.After(o);
    }
    EXPECT_TRUE(Bed.Server.Host().MalformedCalls().isEmpty());
}

TEST_F(MenuInputTest, ANewChoiceWhoseInsertFailedStaysNewAndIsInsertedNextTime)
{
    auto *m = Read<TMenuObject>(1, 9);
    ASSERT_NE(m, nullptr);
    auto *o = new TMenuOutlet(3, QStringLiteral("Billing"));
    o->SetOwner(m);
    // The placeholder serves as target, so the outlet does not need a real object to lead to.
    o->SetStoredTarget(Bed.Flows().Placeholder());
    o->SetChoice(QStringLiteral("3"));
    m->GetOutlets()->Add(o);
    o->SetNew();
    TSpFault fault;
    fault.ResultCode = 140015;
    fault.FaultMessage = QStringLiteral("The outlet exists");
    // Only the first insert fails; the second save finds the call working again.
    fault.Times = 1;
    Bed.Server.Host().InjectFault(QStringLiteral("RQInsDialogOutlets"), fault);
    EXPECT_THROW(m->SaveToDB(), ERQDatabaseException);
    // The outlet must still count as new after the failure. If it were taken as stored, the next
    // save would send only the choice update, for an outlet the server does not have.
    EXPECT_TRUE(o->IsNew());
    EXPECT_FALSE(m->IsSaved());
    // Leaves just the calls of the second attempt for the comparison.
    Bed.Server.Host().ClearCallLog();
    ASSERT_NO_THROW(m->SaveToDB());
    EXPECT_EQ(Sent(), QStringList({"RQInsDialogOutlets", "RQUpdMenuOutlets_2"}));
    EXPECT_TRUE(o->IsSaved());
    EXPECT_EQ(Value("SELECT choice FROM menu_outlet WHERE dialog_flow_id = 1 AND dialog_object_id = 9 AND "
                    "menu_outlet_id = 3"),
              QStringLiteral("3"));
    // Two attempts but one entry: the failed insert must not be logged.
    EXPECT_EQ(Bed.LoggedChanges().count(QStringLiteral("new dialogueFlow 1.9.3")), 1)
        << Bed.LoggedChanges().join(", ").toStdString();
}

TEST_F(MenuInputTest, MenuOutletNamesNeedAVisibleCharacter)
{
    struct Case
    {
        QString Name;
        bool Ok;
    };
    // Spaces, tabs and line ends alone do not make a name, and neither does an empty string.
    // Blanks around visible text are accepted, and so are 200 characters. A control character is
    // refused even next to visible text.
    const QList<Case> cases = {
        {QStringLiteral("   "), false},
        {QString(), false},
        {QStringLiteral("\t\r\n"), false},
        {QString(200, QLatin1Char('x')), true},
        {QStringLiteral(" Key 1 "), true},
        {QStringLiteral("Sales\x01"), false},
    };
    const TMenuOutlet outlet(1, QStringLiteral("Sales"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        QString msg;
        // The check on an outlet and the static one must agree on each name.
        EXPECT_EQ(outlet.CheckGuiName(c.Name, msg), c.Ok);
        TSyntaxErrorInfo err;
        EXPECT_EQ(TMenuOutlet::ValidGuiName(c.Name, err), c.Ok);
        // The name with the control character is left out because it is refused for another reason
        // than the missing visible characters.
        if (!c.Ok && !c.Name.contains(QChar(1))) {
            EXPECT_EQ(msg, QStringLiteral("The string contains no visible characters."));
            // The error marks the whole name, counted from 1: three spaces give index 1 and count
            // 3, the empty name index 1 and count 0.
            EXPECT_EQ(err.Index, 1);
            EXPECT_EQ(err.Count, c.Name.size());
        }
    }
}

TEST_F(MenuInputTest, AnOutlet1004MustLeadSomewhere)
{
    auto *sales = Read<TMenuObject>(4, 2);
    auto *main = Read<TMenuObject>(1, 9);
    ASSERT_TRUE(sales && main);
    // Reads the outlets first; the details read above do not include them.
    sales->GetOutlets();
    TMenuOutlet *op = sales->FindMenuOutlet(MenuCheckedOutletId);
    ASSERT_NE(op, nullptr);
    // The placeholder is an object, not null, so the rule has to refuse it separately from a
    // missing target.
    EXPECT_EQ(op->Target(), Bed.Flows().Placeholder());
    EXPECT_FALSE(op->IsConnectionValid()) << "at the placeholder";
    op->SetTarget(nullptr);
    EXPECT_FALSE(op->IsConnectionValid()) << "without target";
    op->SetTarget(&Bed.Object(4, 3));
    EXPECT_TRUE(op->IsConnectionValid());
    // Other outlets are not checked, and the main menu has no 1004.
    EXPECT_TRUE(sales->FindMenuOutlet(1001)->IsConnectionValid());
    for (int i = 0; i < main->GetOutlets()->Count(); ++i)
        EXPECT_TRUE(static_cast<TMenuOutlet *>(main->GetOutlets()->GetItem(i))->IsConnectionValid());
    // The checked outlet belongs to the menu for good, whereas a choice outlet can be removed.
    EXPECT_FALSE(op->CanBeDeleted());
    EXPECT_TRUE(sales->FindMenuOutlet(1)->CanBeDeleted());
}

TEST_F(MenuInputTest, AssignmentsOfAnUnknownOutletAreLoggedAndDropped)
{
    auto *sales = Read<TMenuObject>(4, 2);
    ASSERT_NE(sales, nullptr);
    // The outlets are read with the assignments.
    ASSERT_EQ(sales->Outlets(), nullptr);
    // The capture has to exist before the load, or the message would be missed.
    TLogCapture log;
    ASSERT_NO_THROW(sales->LoadAssignments(nullptr));
    // The assignment of the known outlet survives; the one for outlet 9 is left out and reported
    // once in the log.
    EXPECT_EQ(MiAssignmentTexts(sales), QStringList({"1:1=fi"}));
    EXPECT_EQ(log.Count(QStringLiteral("LoadAssignmentsOK"), QStringLiteral("Unknown outlet id 9.")), 1)
        << log.Text().toStdString();
    // Leaving a row out while reading is no edit, so the next save does not try to write anything.
    EXPECT_TRUE(sales->IsSaved());
}

TEST_F(MenuInputTest, AMissingCallParameterRaisesAfterTheReadAndKeepsWhatWasRead)
{
    // Adds an assignment to outlet 2 that names parameter 99, before the menu is read. The good
    // assignment of outlet 1 stays beside it.
    Bed.Server.Host().Exec(QStringLiteral("INSERT INTO outlet_assignment (dialog_flow_id, dialog_object_id, "
                                          "menu_outlet_id, call_parameter_id, call_parameter_value) VALUES "
                                          "(1, 9, 2, 99, 'x')"));
    auto *m = Read<TMenuObject>(1, 9);
    ASSERT_NE(m, nullptr);
    m->GetOutlets();
    // A try block instead of EXPECT_THROW, because the message is compared too. It names the
    // parameter and the value, so the bad row can be found.
    try {
        m->LoadAssignments(nullptr);
        FAIL() << "no exception";
    } catch (const ERQException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("In TMenuObject.LoadAssignmentsOK: Missing call parameter (ID 99, name "
                                              "\"\"). Assignment to value \"x\""));
    }
    // The exception does not cost the rows that could be resolved.
    EXPECT_EQ(MiAssignmentTexts(m), QStringList({"1:2=Normal"}));
}

TEST_F(MenuInputTest, AReloadDropsAnEditedPhraseListAndKeepsAnUneditedOne)
{
    for (const bool edited : {true, false}) {
        SCOPED_TRACE(edited ? "edited" : "unedited");
        auto *m = Read<TMenuObject>(1, 9);
        ASSERT_NE(m, nullptr);
        // Kept to compare addresses after the reload. In the edited round the old list is dropped,
        // so the pointer must not be followed then.
        TPhraseList *list = m->GetPhrases();
        if (edited)
            list->GetItem(0)->SetDescription(QStringLiteral("Changed"));
        // An outlet is edited in both rounds. The reload thus always has a change to discard,
        // while only the first round touches the slots.
        m->GetOutlets()->GetItem(0)->SetDescription(QStringLiteral("Changed too"));
        ASSERT_NO_THROW(m->ReloadDetails(nullptr));
        // The same list must remain exactly when it was not edited.
        EXPECT_EQ(m->Phrases() == list, !edited);
        EXPECT_EQ(m->GetPhrases()->GetItem(0)->Description(), QStringLiteral("Said first"));
        EXPECT_EQ(m->GetOutlets()->GetItem(0)->Description(), QStringLiteral("Key 1"));
        // The assignments are there without a separate load, so the reload has brought them back
        // as well.
        EXPECT_EQ(MiAssignmentTexts(m), QStringList({"1:2=Normal"}));
        EXPECT_TRUE(m->IsSaved());
    }
}

TEST_F(MenuInputTest, ANewMenuHasTheFixedOutletsAndSavesItsRow)
{
    TDialogFlow &flow = Bed.Flow(4);
    auto *menu = new TMenuObject(7, &flow, QStringLiteral("Menu object"));
    // The name is set and the menu put into the flow's list before it is marked new.
    menu->SetGuiName(QStringLiteral("Callback menu"));
    flow.GetObjects()->Add(menu);
    menu->SetNew();
    // The fixed outlets are there before anything is saved, each leading to the placeholder.
    // Outlet 1004 is not among them.
    EXPECT_EQ(MiOutletTexts(menu), QStringList({"1001|Invalid||1>0.0", "1002|Timeout||1>0.0", "1003|Disabled||1>0.0"}));
    EXPECT_TRUE(menu->GetPhrases()->IsEmpty());
    menu->GetPhrases()->InsertPhrase(QStringLiteral("Offer"));
    menu->SetRepetitionChar(QStringLiteral("9"));
    Bed.Server.Host().ClearCallLog();
    ASSERT_NO_THROW(menu->SaveToDB());
    // The object row has to exist before slots can be added to it, and the menu's own columns
    // follow as an update. No outlet call is sent, yet the count below finds three rows: the
    // server creates the fixed outlets with the object.
    EXPECT_EQ(Sent(), QStringList({"RQInsDialogObjects", "RQInsMenuPhrases", "RQUpdMenuObjects_5"}));
    EXPECT_EQ(Value("SELECT repetition_char || ' ' || stop_char FROM menu_object WHERE dialog_flow_id = 4 AND "
                    "dialog_object_id = 7"),
              QStringLiteral("9 #"));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM object_outlet WHERE dialog_flow_id = 4 AND dialog_object_id = 7"),
              QStringLiteral("3"));
    EXPECT_TRUE(menu->IsSaved());
}

TEST_F(MenuInputTest, AFlowCopyKeepsOrClearsParametersAndPhrasesOfTheTypedRows)
{
    struct Case
    {
        bool KeepParameters, KeepPhrases;
        const char *Name;
        QString Rows;
    };
    // menu parameter, error phrases | input parameter, error phrases | phrase object item, source | parameter
    // object's parameter | counter, delay, choices
    const QList<Case> cases = {
        {true, true, "Kept both", "7 2323|5 2320|1 welcome.vox|1|2 15 1,2"},
        {false, true, "Kept phrases", "0 2323|0 2320|1 welcome.vox|0|2 15 1,2"},
        {true, false, "Kept parameters", "7 0000|5 0000|0 |1|2 15 1,2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case copies the same source flow under a name of its own, so the copies do not get
        // in each other's way.
        TDialogFlow *copy = Bed.Flows().DuplFlowInDB(Bed.Flows().FindFlow(1), QString::fromLatin1(c.Name), QString(),
                                                     false, c.KeepParameters, c.KeepPhrases, false, false, false);
        ASSERT_NE(copy, nullptr);
        const QString f = QString::number(copy->Id());
        // Both typed tables use the same column names, so one column list serves the menu and the
        // input query.
        const QString dtmf = QStringLiteral("call_parameter_id || ' ' || invalid_retry_phrase_id || "
                                            "invalid_max_phrase_id || timeout_retry_phrase_id || timeout_max_phrase_id");
        // The copy has a new flow id but keeps the object ids, so the menu is again object 9 and
        // the input object 10.
        EXPECT_EQ(QStringList({Value("SELECT " + dtmf + " FROM menu_object WHERE dialog_object_id = 9 AND "
                                                        "dialog_flow_id = " + f),
                               Value("SELECT " + dtmf + " FROM input_object WHERE dialog_object_id = 10 AND "
                                                        "dialog_flow_id = " + f),
                               Value("SELECT phrase_id || ' ' || source_phrase_file FROM phrase_object WHERE "
                                     "dialog_flow_id = " + f),
                               Value("SELECT call_parameter_id FROM parameter_object WHERE dialog_flow_id = " + f),
                               Value("SELECT initial_value FROM counter_object WHERE dialog_flow_id = " + f) + " " +
                                   Value("SELECT delay FROM delay_object WHERE dialog_flow_id = " + f) + " " +
                                   Value("SELECT group_concat(choice, ',') FROM (SELECT choice FROM menu_outlet WHERE "
                                         "dialog_flow_id = " + f + " ORDER BY menu_outlet_id)")})
                      .join('|'),
                  c.Rows);
    }
}

TEST_F(MenuInputTest, APhraseOnlyAPhraseObjectPlaysIsInUse)
{
    // Takes away the uses of phrase 1 by menu and input slots before the directory is consulted,
    // leaving the phrase object's use as the only one to count.
    Bed.Server.Host().Exec(QStringLiteral("DELETE FROM menu_phrase WHERE phrase_id = 1"));
    Bed.Server.Host().Exec(QStringLiteral("DELETE FROM input_phrase WHERE phrase_id = 1"));
    TIvrItem *welcome = Bed.Flows().GetPhraseDirectory().FindItem(1);
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->GetRefCount(), 1);
    welcome->SetDeleted();
    // The reference from the phrase object alone is enough to refuse the delete, and the row must
    // still be there afterwards.
    EXPECT_THROW(welcome->SaveToDB(), ERQDatabaseException);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM phrase_directory WHERE phrase_id = 1"), QStringLiteral("1"));
}
