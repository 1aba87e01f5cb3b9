// Call parameters, their value sets, assignments and the administrator procedures against the test
// server's IVR database, with the contact-data keys and value sets of the application server: the lists
// by object type, the value sets of every source with their refused rows, the value forms, condition
// checks, saving parameters and assignments in one "v1/batch", the distribution order and the catalogue
// of procedures.
#include "assignment.h"
#include "callparam.h"
#include "dialogflow.h"
#include "flowfunc.h"
#include "flowtestbed_helper.h"

#include "base/exceptions.h"
#include "connection/batchcalls.h"
#include "logcapture_helper.h"
#include "model/textchecks.h"
#include "model/udata.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <memory>

namespace {

// The session of the tests: the fake one with North as the user's current area.
class TCptSession : public TFakeSession
{
public:
    // Not owned. Whoever sets it must keep the area alive for as long as the session may be asked
    // for it.
    TOrgArea *Current = nullptr;
    TOrgArea *CurrentOrgArea() const override { return Current; }
};

// Gives a test a running server, a session with a current area and a parameter store of its own.
// The store reads from the server on first use, so rows a test adds with Exec() count if they are
// added before the store is first asked. Messages meant for the user are collected in Shown.
// TearDown() also fails a test whose own checks passed if the host received a malformed call.
class CallParamServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        Server.Attach(Session);
        North = std::make_unique<TOrgArea>(QStringLiteral("nor"), QStringLiteral("North"), false);
        Session.Current = North.get();
        // The handler captures the fixture, so TearDown() has to replace it before the fixture is
        // destroyed.
        SetModelInfoBox([this](const QString &m) { Shown << m; });
    }
    void TearDown() override
    {
        SetModelInfoBox({});
        EXPECT_TRUE(Server.Host().MalformedCalls().isEmpty());
        Server.Host().ClearMalformedCalls();
    }
    // Counts from the start of the test; where earlier calls matter, a test notes the number first
    // and compares the difference.
    int Calls(const char *Procedure) { return Server.Host().CallCount(QString::fromLatin1(Procedure)); }
    void Exec(const char *Sql) { Server.Host().Exec(QString::fromLatin1(Sql)); }
    QString Value(const QString &Sql)
    {
        // Takes the first row. No row gives an empty text, which compares equal to an empty
        // column, so a query for a missing row should use COUNT(*).
        const QStringList v = Server.Column(Sql);
        return v.isEmpty() ? QString() : v.first();
    }
    TCallParameter *Param(int Id) { return Store.FindById(Id); }
    static QStringList Ids(const TCallParamList *List)
    {
        // A null list gives no entries, so the result cannot tell a missing list from an empty
        // one.
        QStringList ids;
        for (int i = 0; List && i < List->Count(); ++i)
            ids << List->GetItem(i)->DBName();
        return ids;
    }
    static QStringList Texts(const TRQObjectList *List)
    {
        // The form is key, equals sign, shown text, such as "1=Low", in the order of the list.
        QStringList texts;
        for (int i = 0; List && i < List->Count(); ++i)
            texts << List->GetRQObject(i)->DBName() + QLatin1Char('=') + List->GetRQObject(i)->GuiName();
        return texts;
    }

    TModelServer Server;
    TCptSession Session;
    TSessionScope Scope{Session};
    std::unique_ptr<TOrgArea> North;
    QStringList Shown;
    // Declared last and so destroyed first, while the session and the area still exist.
    TCallParamStore Store;
};

} // namespace

TEST_F(CallParamServer, ListsByObjectTypeFollowTheFlagsAndTheFirstRowOfAnIdWins)
{
    // A second row for id 2, added before the store reads. The count must stay 10 and the name
    // "Priority", so the later row is dropped and does not replace the first.
    Exec("INSERT INTO call_parameter (call_parameter_id, call_parameter_name) VALUES (2, 'Priority again')");
    ASSERT_NE(Store.GetAll(), nullptr);
    EXPECT_EQ(Store.GetAll()->Count(), 10);
    EXPECT_EQ(Param(2)->GuiName(), QStringLiteral("Priority"));
    EXPECT_TRUE(Param(2)->IsSaved());

    struct Case
    {
        int Id;
        QList<int> Types;
    };
    const QList<Case> cases = {
        // A readable, not writeable string: Gosub, Goto, Parameter, Phrase and Query.
        {7, {fotGosub, fotGoto, fotParameter, fotPhrase, fotQuery}},
        // A writeable date-time: Input; readable too: also Phrase and Query.
        {10, {fotInput}},
        {3, {fotPhrase, fotInput, fotQuery}},
        // A writeable, readable integer: everything but Gosub and Goto.
        {2, {fotStart, fotParameter, fotPhrase, fotMenu, fotInput, fotQuery, fotAssignment}},
        // A writeable string that is not readable.
        {8, {fotStart, fotParameter, fotMenu, fotInput, fotAssignment}},
        // A read-only phone number.
        {4, {fotParameter, fotPhrase, fotQuery}},
    };
    for (const Case &c : cases) {
        QList<int> offered;
        // Types run upwards and QList compares in order, so the types of a case above must also be
        // listed by rising number. Besides OfferedTo(), membership in the list of the type is
        // checked both ways, so the two cannot drift apart unnoticed.
        for (int type = 1; type <= 17; ++type) {
            if (Param(c.Id)->OfferedTo(type)) {
                offered << type;
                EXPECT_TRUE(Store.GetList(type)->Contains(Param(c.Id))) << c.Id << " type " << type;
            } else if (Store.GetList(type)) {
                EXPECT_FALSE(Store.GetList(type)->Contains(Param(c.Id))) << c.Id << " type " << type;
            }
        }
        EXPECT_EQ(offered, c.Types) << "parameter " << c.Id;
    }
    // Types no parameter is offered to have no list; the writeable list and the unknown indexes.
    EXPECT_EQ(Store.GetList(fotDrop), nullptr);
    // One past the highest type the loop tries: an index out of range gives null.
    EXPECT_EQ(Store.GetList(18), nullptr);
    // Index 0 holds the writeable parameters of whatever type; 4 and 7 are absent because they can
    // just be read.
    EXPECT_EQ(Ids(Store.GetList(0)), QStringList({"1", "2", "3", "5", "6", "8", "9", "10"}));
    EXPECT_EQ(Ids(Store.GetList(fotGosub)), QStringList({"1", "5", "7", "9"}));
    // The codes read trimmed and without case; an unknown one is a string.
    EXPECT_EQ(Param(3)->DataTypeCode(), QStringLiteral("DT"));
    EXPECT_EQ(Param(5)->DataTypeCode(), QStringLiteral("S"));
    EXPECT_EQ(Param(7)->DataTypeCode(), QStringLiteral("S"));
    EXPECT_TRUE(Param(7)->Hidden());
    EXPECT_TRUE(Param(8)->Protected() && Param(8)->CallFlowOnly() && Param(8)->CallFlowTemporary());
    EXPECT_TRUE(Param(4)->ReadOnly());
    // All the lists above come from a single read of the parameters.
    EXPECT_EQ(Calls("RQGetCallParameters_4"), 1);
}

TEST_F(CallParamServer, ValueSetsOfEverySourceAreReadOnce)
{
    // The first request for a value set reads the sets; the counts at the end show that later
    // parameters cause no further calls.
    EXPECT_EQ(Texts(Param(2)->GetValSet()), QStringList({"1=Low", "2=Normal", "3=High"}));
    // A value without text shows its key.
    EXPECT_EQ(Texts(Param(5)->GetValSet()), QStringList({"gold=Gold", "silver=Silver", "bronze=bronze"}));
    EXPECT_EQ(Texts(Param(6)->GetValSet()), QStringList({"11=Sales queue", "12=Support queue"}));
    // Source 4, and source 0 with a key that has values: the key's set of the current area.
    EXPECT_EQ(Param(9)->ValueSetSource(), stRQObj);
    EXPECT_EQ(Texts(Param(1)->GetValSet()), QStringList({"en=English", "fi=Finnish", "sv=Swedish"}));
    // Both parameters point to one and the same list, which belongs to the contact-data key. That
    // is why parameter 1 must not own it: an owner would free a list the other still uses.
    EXPECT_EQ(Param(1)->GetValSet(), Param(9)->GetValSet());
    EXPECT_FALSE(Param(1)->OwnsValueList());
    EXPECT_TRUE(Param(2)->OwnsValueList());
    // A parameter without a value source gives null, and this is no error: no message is shown.
    EXPECT_EQ(Param(4)->GetValSet(), nullptr);
    EXPECT_TRUE(Shown.isEmpty());
    EXPECT_EQ(Calls("RQGetPredefinedValues_2"), 1);
    EXPECT_EQ(Calls("RQGetObjectValues_3"), 1);
}

TEST_F(CallParamServer, RefusedValueRowsAreLoggedAndCountedInOneMessage)
{
    // Parameter 11 gets two values with the same text below; parameter 12 gets none.
    Exec("INSERT INTO call_parameter (call_parameter_id, call_parameter_name, value_set) VALUES (11, "
         "'Answer', 3), "
         "(12, 'Unfilled', 3)");
    // Four of these six rows are refused: 99 does not exist, 1 takes its values from a key, 4 has
    // no value source, and value 2 of parameter 2 is there already.
    Exec("INSERT INTO call_parameter_value (object_type_id, object_id, object_value, description) VALUES "
         "(126, 11, '1', 'Yes'), (126, 11, '2', 'Yes'), (126, 99, 'x', 'Unknown'), (126, 1, 'de', 'German'), "
         "(126, 4, '1', 'Source none'), (126, 2, '2', 'Again')");
    // The unknown id 98 makes the fifth error. The row for parameter 2 is passed over without one,
    // since its values come from another source.
    Exec("INSERT INTO call_parameter_object_value (call_parameter_id, object_id, object_value) VALUES "
         "(98, 1, 'Nobody'), (2, 13, 'Ignored, not of source 2')");
    // Must exist before the loading, or the entry it is to catch is written without it.
    TLogCapture log;
    Store.LoadValueSets();
    const QStringList errors = Store.LastValueSetErrors();
    // The order is part of the check: refusals of the predefined values first, in row order, then
    // those of the object values.
    EXPECT_EQ(errors, QStringList({"Unknown call parameter id 99!",
                                   "Parameter Language (id 1) should fetch it's values from RQDB!",
                                   "Parameter Caller number (id 4) is not supposed to have a value set!",
                                   "Duplicate value set value 2 (\"Again\") for parameter Priority (id 2)",
                                   "Unknown call parameter id 98!"}));
    EXPECT_EQ(Shown, QStringList({"5 error(s) when loading value sets. See log file for details."}));
    EXPECT_TRUE(log.Text().contains(errors.join(QStringLiteral("; "))));
    // Five refusals make one log entry with the texts joined by "; ", and likewise one message to
    // the user.
    EXPECT_EQ(log.ErrorCount(), 1);
    // Equal texts: the later value shows its key before the text.
    EXPECT_EQ(Texts(Param(11)->GetValSet()), QStringList({"1=Yes", "2=2 \"Yes\""}));
    // The refused duplicate has not replaced the text: 2 is still "Normal".
    EXPECT_EQ(Texts(Param(2)->GetValSet()), QStringList({"1=Low", "2=Normal", "3=High"}));
    // A parameter that should have values but has none: a warning per look-up, no second read.
    EXPECT_EQ(Param(12)->GetValSet(), nullptr);
    EXPECT_EQ(Param(12)->GetValSet(), nullptr);
    EXPECT_EQ(log.Count(QStringLiteral("TCallParameter.GetValSet"),
                        QStringLiteral("Parameter Unfilled is missing value set for type stCustom")),
              2);
    EXPECT_EQ(Calls("RQGetPredefinedValues_2"), 1);
}

TEST_F(CallParamServer, DisplayAndStoredFormsBothWays)
{
    // A default-constructed QLocale takes the current default. The default holds for the whole
    // process, so it is put back at the end for the tests that follow.
    const QLocale before;
    struct Case
    {
        QLocale::Language Language;
        QLocale::Territory Territory;
        int Param;
        QString Stored, Display;
    };
    // Each row is checked in both directions. In the first, the stored 08:05:09 shows as 08.05.09
    // under the Finnish locale, and the shown form must lead back to the colons the server
    // expects. In the value set rows the stored key "3" shows as "High" and back.
    const QList<Case> cases = {
        {QLocale::Finnish, QLocale::Finland, 3, "2026.12.24 08:05:09", "2026.12.24 08.05.09"},
        {QLocale::English, QLocale::UnitedStates, 3, "2026.12.24 18:05:09", "2026/12/24 18:05:09"},
        {QLocale::English, QLocale::UnitedStates, 2, "3", "High"},
        {QLocale::English, QLocale::UnitedStates, 6, "12", "Support queue"},
        {QLocale::English, QLocale::UnitedStates, 1, "sv", "Swedish"},
        {QLocale::English, QLocale::UnitedStates, 7, "1.2.3", "1.2.3"},
    };
    for (const Case &c : cases) {
        QLocale::setDefault(QLocale(c.Language, c.Territory));
        EXPECT_EQ(CallParamDisplayValue(Param(c.Param), c.Stored), c.Display) << c.Param;
        EXPECT_EQ(CallParamServerValue(Param(c.Param), c.Display), c.Stored) << c.Param;
    }
    // What does not parse gives an empty text; a text no value shows stays as it is.
    EXPECT_EQ(CallParamDisplayValue(Param(3), QStringLiteral("next Tuesday")), QString());
    // Month 13 has the shape of a date but does not exist, so it counts as unparsable too.
    EXPECT_EQ(ServerDateTimeText(QStringLiteral("2026-13-45")), QString());
    EXPECT_EQ(CallParamServerValue(Param(2), QStringLiteral("Urgent")), QStringLiteral("Urgent"));
    // Without a parameter there is neither type nor value set to go by, so the text passes
    // unchanged.
    EXPECT_EQ(CallParamDisplayValue(nullptr, QStringLiteral("plain")), QStringLiteral("plain"));
    QLocale::setDefault(before);
}

// Runs without the fixture: the check needs just a parameter with its data type, no server and no
// session.
TEST(CallParamCheck, ConditionValuesOfIntegerAndPhoneParameters)
{
    TCallParameter integer(1, QStringLiteral("Count"));
    integer.SetDataType(cpdInteger);
    TCallParameter phone(2, QStringLiteral("Number"));
    phone.SetDataType(cpdPhone);
    TCallParameter text(3, QStringLiteral("Text"));
    struct Case
    {
        TCallParameter *Param;
        QString Text;
        bool Ok;
        QString Msg;
        // Index is the position of the first bad character, counted from 1 over the whole text,
        // and Count is how many characters are marked. Both are 0 when the text is accepted.
        int Index, Count;
    };
    // The text is checked part by part between commas, but positions run on: in
    // "4690123456,4690x23456" ten digits and the comma take 1 to 11, 4690 takes 12 to 15, and the
    // x is 16. The too short "<123" is reported at 5, one past its end, with nothing marked.
    const QList<Case> cases = {
        {&integer, "<5,1-3,>=7", true, "", 0, 0},
        {&integer, "<>4,=2,<=9", true, "", 0, 0},
        {&integer, "1a", false, "Invalid integer.", 2, 1},
        {&integer, "3,4-1x", false, "Invalid integer.", 6, 1},
        // An escaped comma does not split: the backslash is no digit.
        {&integer, "5\\,6", false, "Invalid integer.", 2, 1},
        {&integer, "+5", false, "Invalid integer.", 1, 1},
        {&phone, "4690123456,>=4612345678", true, "", 0, 0},
        {&phone, "4690123456,4690x23456", false, "Character \"x\" at position 16 is not allowed.", 16, 1},
        {&phone, "<123", false, "Too short telephone number", 5, 0},
        {&text, "anything, even - this", true, "", 0, 0},
    };
    for (const Case &c : cases) {
        // New for each case, so an accepted text is seen to leave the fields at empty and 0 and no
        // earlier error shows through.
        TSyntaxErrorInfo err;
        EXPECT_EQ(TCallParameter::CheckValue(nullptr, c.Text, err, c.Param), c.Ok) << c.Text.toStdString();
        EXPECT_EQ(err.Msg, c.Msg) << c.Text.toStdString();
        EXPECT_EQ(err.Index, c.Index) << c.Text.toStdString();
        EXPECT_EQ(err.Count, c.Count) << c.Text.toStdString();
        QString message;
        // The same check for callers that want the message without the position; both must agree.
        EXPECT_EQ(TCallParameter::ValidateValue(nullptr, c.Text, message, c.Param), c.Ok);
        EXPECT_EQ(message, c.Msg);
    }
}

TEST_F(CallParamServer, ParametersAreAddedChangedAndDeletedAndKeepTheirDataType)
{
    auto *added = new TCallParameter(0, QStringLiteral("Order number"));
    // The parameter is put into no list, so the test owns it. The raw pointer beside it is for use
    // alone and must not be deleted.
    std::unique_ptr<TCallParameter> keep(added);
    // The type has to be set before the first save, because afterwards the setter refuses.
    added->SetDataType(cpdInteger);
    added->SetDescription(QStringLiteral("The caller's order"));
    added->SaveToDB();
    EXPECT_TRUE(added->IsSaved());
    // Starts with id 0 and gets its number from the save: the fixture has 10 parameters, so the
    // next is 11.
    EXPECT_EQ(added->Id(), 11);
    EXPECT_EQ(
        Value(QStringLiteral("SELECT call_parameter_name || '|' || data_type || '|' || description FROM "
                             "call_parameter WHERE call_parameter_id = 11")),
        QStringLiteral("Order number|I|The caller's order"));
    // A stored parameter keeps its type: the change call does not carry it.
    try {
        added->SetDataType(cpdString);
        // Reached only if the setter did not throw.
        ADD_FAILURE() << "the type of a stored parameter changed";
    } catch (const ERQException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The data type of a stored call parameter cannot be changed."));
    }
    // The refused setter must not have changed the value before throwing.
    EXPECT_EQ(added->DataType(), cpdInteger);
    added->SetDescription(QStringLiteral("Order of the caller"));
    added->SaveToDB();
    EXPECT_EQ(Value(QStringLiteral("SELECT description FROM call_parameter WHERE call_parameter_id = 11")),
              QStringLiteral("Order of the caller"));
    added->SetDeleted();
    added->SaveToDB();
    // Deleting on the server leaves the state "removed", not "saved"; the object itself lives on
    // until its owner frees it.
    EXPECT_TRUE(added->IsRemoved());
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM call_parameter WHERE call_parameter_id = 11")),
              QStringLiteral("0"));
    // One that is gone already counts as deleted.
    TCallParameter gone(77, QStringLiteral("Gone"));
    // Makes it pass for a stored parameter, so that the deletion after it is one of an existing
    // object.
    gone.SetSaved();
    gone.SetDeleted();
    EXPECT_NO_THROW(gone.SaveToDB());
    EXPECT_TRUE(gone.IsRemoved());
    const QStringList logged = [this] {
        QStringList texts;
        for (const TLoggedChange &c : Session.Logged)
            texts << c.Operation + QLatin1Char(' ') + c.ClassName + QLatin1Char(' ') + c.Name;
        return texts;
    }();
    // One entry for each save, named by id. The refused change of type adds none, while deleting
    // the parameter that was already gone is still logged.
    EXPECT_EQ(logged, QStringList({"new dialogueFlow 11", "modify dialogueFlow 11", "delete dialogueFlow 11",
                                   "delete dialogueFlow 77"}));
    EXPECT_EQ(added->GetCategory(), QStringLiteral("Call parameter"));
}

TEST_F(CallParamServer, DisplayTextNamesTheContactKey)
{
    EXPECT_EQ(Param(1)->DisplayText(), QStringLiteral("Language"));
    // The text of the contact key comes first and the parameter's own name follows in parentheses.
    // Parameter 1 has the same name as its key, so the name is not repeated.
    EXPECT_EQ(Param(9)->DisplayText(), QStringLiteral("Language (Caller language)"));
    EXPECT_EQ(Param(3)->DisplayText(), QStringLiteral("Callback time"));
    EXPECT_EQ(Param(2)->DisplayText(), QStringLiteral("Priority"));
    // Switches the texts for the whole process, so it is turned off again below. Parameters with a
    // key then start with the key's technical name, the text in quotes after it.
    SetShowUdataKeyNames(true);
    EXPECT_EQ(Param(1)->DisplayText(), QStringLiteral("language \"Language\""));
    EXPECT_EQ(Param(9)->DisplayText(), QStringLiteral("language \"Language\" (Caller language)"));
    SetShowUdataKeyNames(false);
}

TEST_F(CallParamServer, DistributionOrderRoundTrip)
{
    // A position that refers to a parameter the store does not know. Reading must skip it and keep
    // the order of the others.
    Exec("INSERT INTO server_event_param (event_id, position, call_parameter_id) VALUES (3123, 4, 99)");
    TCallParamList order;
    order.GetByEventId(3123, Store);
    EXPECT_EQ(Ids(&order), QStringList({"4", "1", "8"}));
    // Takes the entry at index 2 to the front: 4, 1, 8 becomes 8, 4, 1.
    order.Move(2, 0);
    order.SetDistOrder(3123, nullptr);
    EXPECT_EQ(
        Server.Column(QStringLiteral(
            "SELECT call_parameter_id FROM server_event_param WHERE event_id = 3123 ORDER BY position")),
        QStringList({"8", "4", "1"}));
    // Read into a second list, so the order comes from the server and not from the list just
    // moved.
    TCallParamList again;
    again.GetByEventId(3123, Store);
    EXPECT_EQ(Ids(&again), QStringList({"8", "4", "1"}));
    // A failed read keeps the list.
    Server.Host().InjectFault(QStringLiteral("RQGetCPDistOrder_3"), {1, false, QStringLiteral("down")});
    // Asks for another event, and the read fails. Nothing is thrown, and the entries of event 3123
    // stay instead of an emptied list.
    again.GetByEventId(3124, Store);
    EXPECT_EQ(Ids(&again), QStringList({"8", "4", "1"}));
    Server.Host().ClearFaults();
}

namespace {

// Adds a flow list read from the server and its flow 1. The flow list has a parameter store of its
// own, so these tests take parameters through FlowParam(): Param() would give a different object
// with the same id, and comparisons by pointer would fail.
class AssignmentServer : public CallParamServer
{
protected:
    void SetUp() override
    {
        // Comes first, because reading the flows needs the server attached and the session in
        // place.
        CallParamServer::SetUp();
        Flows.reset(TDialogFlowList::CreateFromDB(false));
        Main = Flows->FindFlow(1);
        ASSERT_NE(Main, nullptr);
    }
    TCallParameter *FlowParam(int Id) { return Flows->CallParams().FindById(Id); }
    // A start or delay object of the fixture in the assignment base (their own classes come later).
    std::unique_ptr<TAssignmentObjectBase> StandIn(int ObjectId, int Type)
    {
        auto o = std::make_unique<TAssignmentObjectBase>(ObjectId, Main, QString(), Type);
        // The object is built by hand but stands for a stored one, so it must not be taken for new
        // when it is saved.
        o->SetSaved();
        return o;
    }
    // Hides the message list of the same name in the base fixture. Entries are parameter id,
    // equals sign and displayed text.
    static QStringList Shown(const TAssignmentList *List)
    {
        QStringList texts;
        for (int i = 0; i < List->Count(); ++i) {
            const TParamAssignment *a = List->GetAssignment(i);
            texts << a->DBName() + QLatin1Char('=') + a->DisplayValue();
        }
        return texts;
    }
    // What the server holds for an object of flow 1, by parameter id. Values are in stored form,
    // so "6=12" here matches "6=Support queue" from Shown().
    QStringList Stored(int ObjectId)
    {
        return Server.Column(
            QStringLiteral("SELECT call_parameter_id || '=' || call_parameter_value FROM "
                           "param_assignment WHERE dialog_flow_id = 1 AND dialog_object_id = %1 "
                           "ORDER BY call_parameter_id")
                .arg(ObjectId));
    }
    QString HasAssignments(int ObjectId)
    {
        return Value(QStringLiteral("SELECT has_assignments FROM dialog_object WHERE dialog_flow_id = 1 AND "
                                    "dialog_object_id = %1")
                         .arg(ObjectId));
    }

    std::unique_ptr<TDialogFlowList> Flows;
    // Points into Flows, which owns it, so it must not be used once Flows is reset.
    TDialogFlow *Main = nullptr;
};

} // namespace

TEST_F(AssignmentServer, AssignmentObjectAddsChangesAndDeletesInOneBatch)
{
    auto *object = dynamic_cast<TAssignmentObject *>(Main->GetObjects()->GetById(15));
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->HasAssignments());
    object->ReloadDetails(nullptr);
    TAssignmentList *list = object->Assignments();
    // Values of a value set show their text and are stored with their key.
    EXPECT_EQ(Shown(list), QStringList({"2=High", "7=main"}));
    EXPECT_EQ(list->GetAssignment(0)->GetServerValue(), QStringLiteral("3"));
    EXPECT_TRUE(object->IsSaved());

    // Added at the end, so indexes 0 and 1 below still mean parameters 2 and 7.
    list->AddAssignment(FlowParam(6), QStringLiteral("Support queue"));
    list->GetAssignment(1)->SetValue(QStringLiteral("main,2"));
    // The assignment is just marked; it stays in the list at its index until the save.
    list->GetAssignment(0)->SetDeleted();
    object->SetGuiName(QStringLiteral("Set queue"));
    EXPECT_TRUE(object->IsChanged());
    // Counted as a difference, so earlier calls of this procedure do not matter.
    const int before = Calls("RQUpdAssignmentObjects");
    object->SaveToDB();
    EXPECT_TRUE(object->IsSaved());
    EXPECT_EQ(Calls("RQUpdAssignmentObjects"), before + 1);
    // Parameter 2 is gone, "Support queue" is stored as its key 12, and the comma in "main,2" is
    // kept as part of the value.
    EXPECT_EQ(Stored(15), QStringList({"6=12", "7=main,2"}));
    EXPECT_EQ(
        Value(QStringLiteral("SELECT dialog_object_name FROM dialog_object WHERE dialog_flow_id = 1 AND "
                             "dialog_object_id = 15")),
        QStringLiteral("Set queue"));
    // The list in memory has dropped the deleted entry and moved up, leaving the added one at
    // index 1.
    EXPECT_EQ(Shown(list), QStringList({"7=main,2", "6=Support queue"}));
    // Only the assignments changed: no update of the object itself.
    list->GetAssignment(1)->SetDeleted();
    list->GetAssignment(0)->SetDeleted();
    object->SaveToDB();
    EXPECT_EQ(Calls("RQUpdAssignmentObjects"), before + 1);
    EXPECT_TRUE(object->IsSaved());
    // With the last assignment gone the flag is cleared in the object and, as the next check
    // shows, in the server's row.
    EXPECT_FALSE(object->HasAssignments());
    EXPECT_EQ(HasAssignments(15), QStringLiteral("0"));
}

TEST_F(AssignmentServer, StartAndDelayObjectsShowLocalDateTimesAndStoreThePointForm)
{
    const QLocale before;
    // Fixes the local form the test spells out: time parts separated by dots. The former default
    // is put back at the end.
    QLocale::setDefault(QLocale(QLocale::Finnish, QLocale::Finland));
    auto start = StandIn(1, fotStart);
    start->ReloadDetails(nullptr);
    EXPECT_EQ(Shown(start->Assignments()), QStringList({"1=Finnish", "3=2026.12.24 08.00.00"}));
    EXPECT_EQ(start->Assignments()->GetAssignment(0)->GetServerValue(), QStringLiteral("fi"));
    // Given in the local form; the check on the stored rows expects 07:30:00 with colons.
    start->Assignments()->GetAssignment(1)->SetValue(QStringLiteral("2027.01.02 07.30.00"));
    auto delay = StandIn(12, fotDelay);
    delay->ReloadDetails(nullptr);
    EXPECT_EQ(Shown(delay->Assignments()), QStringList({"5=Gold"}));
    delay->Assignments()->GetAssignment(0)->SetValue(QStringLiteral("Silver"));

    // Two objects share one batch. Their calls are collected first and sent by Execute(), so the
    // states are worth checking just after it.
    TBatchCallList batch;
    start->BatchSaveToDB(&batch);
    delay->BatchSaveToDB(&batch);
    batch.Execute(bmBatch, false);
    EXPECT_TRUE(start->IsSaved());
    EXPECT_TRUE(delay->IsSaved());
    EXPECT_EQ(Stored(1), QStringList({"1=fi", "3=2027.01.02 07:30:00"}));
    // "Silver" was set by its text and must arrive as the key "silver".
    EXPECT_EQ(Stored(12), QStringList({"5=silver"}));
    QLocale::setDefault(before);
}

TEST_F(AssignmentServer, GoneAssignmentsCountAsDeletedAndARefusedCallStaysPending)
{
    auto start = StandIn(1, fotStart);
    start->ReloadDetails(nullptr);
    TOutlet *choice = Main->GetObjects()->GetById(9)->GetOutlets()->GetItem(0);
    ASSERT_EQ(choice->Id(), 1);
    // The list's owner decides what kind of assignment it makes: an outlet here, where start is a
    // flow object.
    TAssignmentList outletList(choice);
    // The fixture's assignment of the choice, as its reader would give it.
    auto *stored = new TOutletAssignment(FlowParam(2), QStringLiteral("Normal"), choice);
    stored->SetSaved();
    outletList.Add(stored);
    outletList.AddAssignment(FlowParam(6), QStringLiteral("Sales queue"));
    // Removes the rows behind the objects' backs, so the deletions in the batch find nothing left
    // to delete.
    Exec("DELETE FROM param_assignment WHERE dialog_flow_id = 1 AND dialog_object_id = 1 AND "
         "call_parameter_id = 1");
    Exec("DELETE FROM outlet_assignment");
    start->Assignments()->GetAssignment(0)->SetDeleted();
    stored->SetDeleted();

    TBatchCallList batch;
    outletList.BatchSaveToDB(&batch);
    start->BatchSaveToDB(&batch);
    batch.Execute(bmBatch, false);
    // No row was found, yet the wish is fulfilled: the assignment ends as removed and not as an
    // error.
    EXPECT_TRUE(stored->IsRemoved());
    // Index 1, because this list was saved without its owner and still holds the removed entry at
    // 0. The start object, saved as a whole, has dropped its own, as the check of its list below
    // shows.
    EXPECT_TRUE(outletList.GetAssignment(1)->IsSaved());
    EXPECT_EQ(Server.Column(
                  QStringLiteral("SELECT dialog_object_id || '.' || menu_outlet_id || ' ' || "
                                 "call_parameter_id || '=' || call_parameter_value FROM outlet_assignment")),
              QStringList({"9.1 6=11"}));
    // The flag sits on the object, so an assignment of one of its outlets sets it as well.
    EXPECT_EQ(HasAssignments(9), QStringLiteral("1"));
    EXPECT_TRUE(start->IsSaved());
    // Built with the display function because the local form depends on the locale of the machine.
    EXPECT_EQ(Shown(start->Assignments()),
              QStringList({"3=" + CallParamDisplayValue(FlowParam(3), "2026.12.24 08:00:00")}));

    // A parameter the server does not know: its insert is refused, it stays new and the object pending.
    TCallParameter unknown(999, QStringLiteral("Unknown"));
    TParamAssignment *refused = start->Assignments()->AddAssignment(&unknown, QStringLiteral("x"));
    // The assignment of parameter 3, now the first one; it is changed along with the insert that
    // will be refused.
    TParamAssignment *kept = start->Assignments()->GetAssignment(0);
    kept->SetValue(QStringLiteral("2026/12/31 23.59.00"));
    TBatchCallList second;
    start->BatchSaveToDB(&second);
    // With this set, Execute() returns in spite of the refused call, and the test can look at the
    // states it left.
    second.SetFailureRaisedByCaller(true);
    second.Execute(bmBatch, false);
    EXPECT_TRUE(refused->IsNew());
    EXPECT_TRUE(start->IsChildChanged());
    // One refused child is enough to keep the whole object unsaved, so a later save can try again.
    EXPECT_FALSE(start->IsSaved());
    // Marking the object itself as saved must not cover up an assignment that is still new.
    start->SetSaved();
    EXPECT_TRUE(start->IsChildChanged());
}

TEST_F(AssignmentServer, AnUnknownParameterStopsTheReadAfterTheBatch)
{
    // Two unknown parameters in a row: the read stops at 99, so 100 must not appear in the error.
    Exec("INSERT INTO param_assignment (dialog_flow_id, dialog_object_id, call_parameter_id, "
         "call_parameter_value) "
         "VALUES (1, 15, 99, 'lost value'), (1, 15, 100, 'never read')");
    auto *object = dynamic_cast<TAssignmentObject *>(Main->GetObjects()->GetById(15));
    ASSERT_NE(object, nullptr);
    TFlowObject *other = Main->GetObjects()->GetById(13);
    TBatchCallList batch;
    object->LoadAssignments(&batch);
    // Work of another object in the same batch, queued after the failing read, to show that it
    // still gets its outlets.
    other->LoadOutlets(&batch);
    bool laterRan = false;
    // A call that is there for its callback alone: it runs after the failing one and so proves
    // that the batch went on.
    batch.AddCall(
        QString(), {}, QString(), 0, [&](IBatchCall &) { laterRan = true; }, nullptr);
    batch.Execute(bmBatch, false);
    EXPECT_TRUE(laterRan);
    EXPECT_EQ(other->Outlets()->Count(), 2);
    // The entries read before the unknown parameter are kept.
    EXPECT_EQ(Shown(object->Assignments()), QStringList({"2=High", "7=main"}));
    try {
        // The error is held back during the batch and thrown on request, so one bad object does
        // not break off the reading of others. The caller must ask for it, or it goes unnoticed.
        object->RaiseLoadError();
        ADD_FAILURE() << "no error";
    } catch (const ERQException &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("In TAssignmentObject.AssignmentsLoadOK: Missing call parameter (ID 99, "
                                 "name \"\"). Assignment to value \"lost value\""));
    }
    // Without a batch the same error comes straight out of the reload.
    EXPECT_THROW(object->ReloadDetails(nullptr), ERQException);
    // The repeated read has not doubled the two known entries.
    EXPECT_EQ(object->Assignments()->Count(), 2);
}

TEST_F(AssignmentServer, StoredAssignmentsKeepTheirParameter)
{
    auto *object = dynamic_cast<TAssignmentObject *>(Main->GetObjects()->GetById(15));
    object->ReloadDetails(nullptr);
    TParamAssignment *stored = object->Assignments()->GetAssignment(0);
    try {
        // The parameter id is part of what identifies the stored row, so it is fixed once the
        // assignment is stored.
        stored->SetCallParameter(FlowParam(6));
        ADD_FAILURE() << "the parameter of a stored assignment changed";
    } catch (const ERQException &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("The call parameter of a stored assignment cannot be changed."));
    }
    EXPECT_EQ(stored->CallParameter(), FlowParam(2));
    TParamAssignment *added = object->Assignments()->AddAssignment(FlowParam(8), QStringLiteral("k1"));
    // Allowed because this assignment is still new; its key and its name follow the parameter, as
    // the checks below show.
    added->SetCallParameter(FlowParam(6));
    EXPECT_EQ(added->CallParameter(), FlowParam(6));
    EXPECT_EQ(added->DBName(), QStringLiteral("6"));
    EXPECT_EQ(added->GuiName(), QStringLiteral("Target queue"));
    // Set after the change of parameter, because the text is looked up in that parameter's value
    // set: "Sales queue" is stored as 11.
    added->SetValue(QStringLiteral("Sales queue"));
    object->SaveToDB();
    EXPECT_EQ(Stored(15), QStringList({"2=3", "6=11", "7=main"}));
}

TEST_F(AssignmentServer, AccessNumberTextAndOwnerKinds)
{
    TXKQObject number(QString(), QStringLiteral("5"), QStringLiteral("Main number"));
    number.SetSaved();
    TAssignmentList list(&number);
    EXPECT_EQ(list.AsDBString(), QString());
    list.AddAssignment(FlowParam(5), QStringLiteral("a~b"));
    list.AddAssignment(FlowParam(7), QStringLiteral("c\\d"));
    // Saved first and then deleted, it stands for a stored assignment being taken away. It still
    // has its place at index 2 but is left out of the text below.
    list.AddAssignment(FlowParam(2), QStringLiteral("High"))->SetSaved();
    list.GetAssignment(2)->SetDeleted();
    // For this kind of owner a change in the assignments counts as a change of the object itself.
    EXPECT_TRUE(number.IsSelfChanged());
    // Ids and values alternate with "~" between them. A "~" or backslash inside a value gets a
    // backslash in front, so "a~b" becomes a\~b and the reader does not split it there.
    EXPECT_EQ(list.AsDBString(), QStringLiteral("5~a\\~b~7~c\\\\d"));
    EXPECT_EQ(dynamic_cast<TOutletAssignment *>(list.GetAssignment(0)), nullptr);

    TRQObject plain(QString(), QStringLiteral("x"));
    // Making a list for an unsuitable owner goes through; the refusal comes with the first
    // assignment added.
    TAssignmentList wrong(&plain);
    try {
        wrong.AddAssignment(FlowParam(5), QStringLiteral("a"));
        ADD_FAILURE() << "an assignment of a plain object";
    } catch (const ERQException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid assignment owner type: TRQObject"));
    }
    TOutlet *choice = Main->GetObjects()->GetById(9)->GetOutlets()->GetItem(0);
    TAssignmentList outletList(choice);
    // The same AddAssignment() as above, but with an outlet as owner it makes the outlet kind.
    auto *a =
        dynamic_cast<TOutletAssignment *>(outletList.AddAssignment(FlowParam(2), QStringLiteral("Low")));
    ASSERT_NE(a, nullptr);
    // Found through the outlet: the assignment leads back to the object the outlet belongs to.
    EXPECT_EQ(a->FlowObject(), Main->GetObjects()->GetById(9));
    EXPECT_EQ(a->GetCategory(), QStringLiteral("Assignment"));
    EXPECT_TRUE(a->GetLogGuiDescription().endsWith(QStringLiteral("=Low")));
}

TEST_F(AssignmentServer, FlowCopyKeepsOrDropsAssignments)
{
    // Apart from the name, the two copies differ in the fifth argument alone: true keeps the
    // assignments, false drops them.
    TDialogFlow *kept = Flows->DuplFlowInDB(Main, QStringLiteral("Main copy"), QString(), false, true, false,
                                            false, false, false);
    TDialogFlow *dropped = Flows->DuplFlowInDB(Main, QStringLiteral("Main bare"), QString(), false, false,
                                               false, false, false, false);
    ASSERT_TRUE(kept && dropped);
    // Gives assignments of objects, assignments of outlets and the number of flagged objects,
    // separated by slashes.
    auto count = [this](TDialogFlow *Flow) {
        return Value(
            QStringLiteral("SELECT (SELECT COUNT(*) FROM param_assignment WHERE dialog_flow_id = %1) || '/' "
                           "|| (SELECT COUNT(*) FROM outlet_assignment WHERE dialog_flow_id = %1) || '/' || "
                           "(SELECT SUM(has_assignments) FROM dialog_object WHERE dialog_flow_id = %1)")
                .arg(Flow->Id()));
    };
    // Objects 1, 12 and 15 have 2 + 1 + 2 = 5 assignments, and one menu choice of object 9 has 1.
    // That makes four flagged objects, so the flags must be copied along with the rows.
    EXPECT_EQ(count(kept), QStringLiteral("5/1/4"));
    // Dropping the assignments has to clear the flags too, or the copy would claim assignments it
    // does not have.
    EXPECT_EQ(count(dropped), QStringLiteral("0/0/0"));
    EXPECT_TRUE(kept->GetObjects()->GetById(15)->HasAssignments());
    EXPECT_FALSE(dropped->GetObjects()->GetById(15)->HasAssignments());
}

TEST_F(CallParamServer, ProceduresOfTheSessionWithTheirArguments)
{
    std::unique_ptr<TFlowFuncList> plain(TFlowFuncList::CreateFromDB());
    QStringList ids;
    for (int i = 0; i < plain->Count(); ++i)
        ids << plain->GetItem(i)->DBName();
    // By name.
    EXPECT_EQ(ids, QStringList({"4", "1", "2", "5"}));
    TFlowFunc *objects = plain->GetById(2);
    ASSERT_NE(objects, nullptr);
    ASSERT_EQ(objects->Args().Count(), 3);
    EXPECT_EQ(objects->Args().GetItem(0)->DataType(), cpdInteger);
    EXPECT_EQ(objects->Args().GetItem(0)->GuiName(), QStringLiteral("Flow"));
    EXPECT_EQ(objects->Args().GetItem(2)->DataType(), cpdString);
    EXPECT_EQ(plain->GetById(5)->Args().GetItem(0)->DataType(), cpdDateTime);
    EXPECT_EQ(objects->Description(), QStringLiteral("The objects of one flow by name"));
    objects->Args().GetItem(0)->SetValue(QStringLiteral("1"));
    objects->Args().GetItem(2)->SetValue(QStringLiteral("abc"));
    // The middle argument has no value but keeps its place, hence the two "~" in a row.
    EXPECT_EQ(objects->ParamList(), QStringLiteral("1~~abc"));
    EXPECT_TRUE(FlowFuncRefusal(*objects).isEmpty());
    // "~" separates the arguments and is not escaped here, so a value containing it is refused: it
    // would read as two arguments.
    objects->Args().GetItem(1)->SetValue(QStringLiteral("a~b"));
    EXPECT_EQ(FlowFuncRefusal(*objects), QStringLiteral("The value of Name part must not contain \"~\"."));

    Session.Elevated = true;
    // Read again, because the list depends on the session at the time of reading: procedure 3 is
    // missing from the first one.
    std::unique_ptr<TFlowFuncList> elevated(TFlowFuncList::CreateFromDB());
    EXPECT_EQ(elevated->Count(), 5);
    ASSERT_NE(elevated->GetById(3), nullptr);
    EXPECT_TRUE(elevated->GetById(3)->Protected());
    EXPECT_EQ(elevated->GetById(3)->Args().GetItem(0)->DataType(), cpdPhone);
    EXPECT_TRUE(FlowFuncRefusal(*elevated->GetById(3)).isEmpty());
    Session.Elevated = false;
    // The refusal looks at the session now, not at the one the list was read with, so a list kept
    // from an elevated time does not open the procedure.
    EXPECT_EQ(FlowFuncRefusal(*elevated->GetById(3)),
              QStringLiteral("The procedure Reset statistics may be run only with elevated access."));
}

TEST_F(AssignmentServer, ReloadingTakesTheKeyValuesOfTheNewAreaAndRemoveLeavesEveryList)
{
    TCallParameter *language = FlowParam(1);
    ASSERT_EQ(language->GetValSet()->Count(), 3);
    TOrgArea south(QStringLiteral("sou"), QStringLiteral("South"), false);
    Session.Current = &south;
    Flows->ReloadCallParams();
    // Reloading lets go of the old area's values at once; the next GetValSet() fetches those of
    // the new area.
    EXPECT_EQ(language->ValueList(), nullptr);
    EXPECT_EQ(Texts(language->GetValSet()), QStringList({"en=English"}));
    // Parameters of their own sets keep them.
    EXPECT_EQ(Texts(FlowParam(2)->GetValSet()), QStringList({"1=Low", "2=Normal", "3=High"}));
    // The parameters themselves were not read again, so pointers such as language stay valid
    // across the reload.
    EXPECT_EQ(Calls("RQGetCallParameters_4"), 1);

    TCallParamStore &store = Flows->CallParams();
    // Takes over the object before it is removed: Remove() takes it out of the lists without
    // freeing it, which leaves that to the caller.
    std::unique_ptr<TCallParameter> removed(FlowParam(2));
    store.Remove(removed.get());
    EXPECT_EQ(store.FindById(2), nullptr);
    // Starts at -1 to include an index below the range, and 0 for the writeable list. A pointer
    // left in any list would dangle once the parameter is freed.
    for (int type = -1; type <= 17; ++type) {
        if (TCallParamList *list = store.GetList(type)) {
            EXPECT_FALSE(list->Contains(removed.get())) << type;
        }
    }
    // South is local to this test, so the session must stop pointing to it before it goes.
    Session.Current = North.get();
}
