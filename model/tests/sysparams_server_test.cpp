// System parameters against the test server's stored-procedure host.
#include "base/exceptions.h"
#include "model/sysparams.h"
#include "modeltestbed_helper.h"

#include <gtest/gtest.h>

namespace {

// Runs the parameter model against a test server. GoogleTest builds a new fixture for each test,
// so server contents, session rights, injected faults and message boxes do not carry over from one
// test to the next.
class SysParamsServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs, with List still null.
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        auto *north = new TOrgArea(QStringLiteral("nor"), QStringLiteral("North"), false);
        Session.Areas.Add(north);
        // The default rights cover system and area parameters but not security. Tests that need
        // other rights replace the set before they create a list.
        Session.ModifyRights = {QStringLiteral("systemParam"), QStringLiteral("orgAreaParam")};
        // The handler captures this fixture, so TearDown has to take it out again before the
        // fixture is destroyed.
        SetRestErrorBox([this](const QString &message) { Boxes << message; });
    }
    void TearDown() override
    {
        SetRestErrorBox({});
        // List is still null in tests that keep their own lists or expect the load to throw, so
        // FreeAll has to accept null.
        TRQObjectList::FreeAll(List);
    }
    // Reads the table directly, past the model, so a test can tell what was stored from what the
    // object shows. A null Area turns into the empty name under which system rows are kept. If no
    // row matches, the result is an empty string.
    QString ServerValue(const QString &Name, const QString &Area = QString())
    {
        const QStringList v = Server.Column(
            QStringLiteral(
                "SELECT param_value FROM param WHERE orgarea_name = COALESCE(:a, '') AND param_name = :n"),
            {{QStringLiteral("a"), Area}, {QStringLiteral("n"), Name}});
        return v.value(0);
    }
    // Passing the area makes it part of the match: with an empty Area only the system's parameter
    // is found, so "queueLimit", which exists for "nor", gives null without it. Null also comes
    // back when the object is not a TSystemParam.
    TSystemParam *Param(const QString &Name, const QString &Area = QString())
    {
        return dynamic_cast<TSystemParam *>(List->GetByName(Name, Area));
    }

    // The order of these members matters: Scope is built from Session, so it must come after it,
    // and it is destroyed before it.
    TModelServer Server;
    TFakeSession Session;
    TSessionScope Scope{Session};
    TSystemParamList *List = nullptr;
    QStringList Boxes;
};

TEST_F(SysParamsServer, LoadsEveryParameterInOneBatch)
{
    // Clears requests made so far, so the count of 1 below belongs to the load alone.
    Server.Gateway().ClearRequests();
    List = TSystemParamList::CreateFromDB(false);
    ASSERT_EQ(Server.Gateway().RequestCount(), 1);
    EXPECT_EQ(Server.Gateway().LastRequest().Mode, QStringLiteral("v2/bundle"));
    // The parameters and their value sets travel together, in this order, as two procedures of one
    // bundled request.
    EXPECT_EQ(Server.Gateway().LastRequest().Procedures,
              QStringList({QStringLiteral("ParamGetSystem"), QStringLiteral("ParamGetValueSet")}));

    QStringList tabs;
    for (TRQObject *t : *List)
        tabs << t->DBName();
    EXPECT_EQ(tabs, QStringList({QStringLiteral("ovr"), QStringLiteral("email"), QStringLiteral("sec"),
                                 QStringLiteral("area")}));

    TSystemParam *timeout = Param(QStringLiteral("callTimeout"));
    ASSERT_NE(timeout, nullptr);
    EXPECT_EQ(timeout->AsString(), QStringLiteral("30"));
    EXPECT_EQ(timeout->AsInteger(), 30);
    EXPECT_EQ(timeout->ParamType(), ptInteger);
    EXPECT_EQ(timeout->GetMin(), 5);
    EXPECT_EQ(timeout->GetMax(), 600);
    EXPECT_TRUE(timeout->IsSaved());
    EXPECT_EQ(timeout->OrgArea(), Session.AllArea());
    EXPECT_EQ(timeout->GetLogClassName(), QStringLiteral("systemParam"));
    EXPECT_EQ(List->GetByName(QStringLiteral("callTimeout")), timeout);
    EXPECT_EQ(List->GetByName(QStringLiteral("noSuchParam")), nullptr);
    // The static forms take a null parameter and answer with an empty value, so a caller can pass
    // on the result of a failed lookup without testing it.
    EXPECT_EQ(TSysParamBase::AsString(nullptr), QString());
    EXPECT_FALSE(TSysParamBase::IsTrue(nullptr));
    EXPECT_EQ(TSysParamBase::AsInteger(nullptr), 0);

    // Value sets: shown by their text, one list shared by the system's and the area's copy.
    TSystemParam *dial = Param(QStringLiteral("dialMode"));
    TSystemParam *dialNorth = Param(QStringLiteral("dialMode"), QStringLiteral("nor"));
    ASSERT_NE(dial, nullptr);
    ASSERT_NE(dialNorth, nullptr);
    // Value gives the text shown to the user and GetValueKey what is stored: key T reads as
    // "Tone".
    EXPECT_EQ(dial->Value(), QStringLiteral("Pulse"));
    EXPECT_EQ(dialNorth->Value(), QStringLiteral("Tone"));
    EXPECT_EQ(dialNorth->GetValueKey(), QStringLiteral("T"));
    // Both copies point to the same value list and exactly one of them owns it, so it is freed
    // once.
    EXPECT_EQ(dial->GetValueList(), dialNorth->GetValueList());
    EXPECT_NE(dial->OwnsValueList(), dialNorth->OwnsValueList());
    EXPECT_EQ(dial->GetDeploymentMethod(), dmSpecial) << "an unknown deployment text reads as special";
    EXPECT_EQ(dialNorth->GetLogClassName(), QStringLiteral("orgAreaParam"));

    // The stored password is not shown; a fixed placeholder stands in for it after a load.
    EXPECT_EQ(Param(QStringLiteral("mailPassword"))->Value(), PasswordPlaceholder);
    EXPECT_TRUE(Param(QStringLiteral("mailPassword"))->RequiresTicket());
    EXPECT_TRUE(Param(QStringLiteral("systemType"))->IsReadOnly());
    EXPECT_TRUE(Param(QStringLiteral("recordCalls"))->IsTrue());

    // The row of an area the session does not hold is not turned into a system parameter.
    EXPECT_EQ(Param(QStringLiteral("queueLimit")), nullptr);
    EXPECT_NE(Param(QStringLiteral("queueLimit"), QStringLiteral("nor")), nullptr);
    EXPECT_EQ(List->FindTab(QStringLiteral("area"))->Params().Count(), 2);
}

TEST_F(SysParamsServer, EditableTabsFollowTheRights)
{
    // Expected editability of three tabs for a set of rights. The "sec" tab stays closed with
    // systemParam alone and opens when security is held as well; the "area" tab follows
    // orgAreaParam.
    struct Case
    {
        QSet<QString> Rights;
        bool Ovr, Sec, Area;
    } cases[] = {
        {{QStringLiteral("systemParam"), QStringLiteral("orgAreaParam")}, true, false, true},
        {{QStringLiteral("systemParam"), QStringLiteral("security")}, true, true, false},
        {{QStringLiteral("orgAreaParam")}, false, false, true},
        {{}, false, false, false},
    };
    for (const Case &c : cases) {
        // Set before the list is created, and a new list is made for each row, so each is built
        // under its own rights.
        Session.ModifyRights = c.Rights;
        TSystemParamList *list = TSystemParamList::CreateFromDB(false);
        EXPECT_EQ(list->FindTab(QStringLiteral("ovr"))->Editable(), c.Ovr);
        EXPECT_EQ(list->FindTab(QStringLiteral("sec"))->Editable(), c.Sec);
        EXPECT_EQ(list->FindTab(QStringLiteral("area"))->Editable(), c.Area);
        EXPECT_EQ(list->CanEdit(list->GetByName(QStringLiteral("callTimeout"))), c.Ovr);
        EXPECT_FALSE(list->CanEdit(list->GetByName(QStringLiteral("systemType")))) << "set at installation";
        // TearDown frees only List, so this local list has to be freed on each pass.
        TRQObjectList::FreeAll(list);
    }
}

// Two changes, the second refused by the server: the refused one keeps its status and the server its
// old value; the other is saved; a reload shows what the server holds.
TEST_F(SysParamsServer, OneOfTwoChangesRefused)
{
    List = TSystemParamList::CreateFromDB(false);
    TSystemParam *timeout = Param(QStringLiteral("callTimeout"));
    TSystemParam *record = Param(QStringLiteral("recordCalls"));
    // Fatal if either lookup failed, because both pointers are used from here on.
    ASSERT_TRUE(timeout && record);
    timeout->SetValue(QStringLiteral("45"));
    record->SetBool(false);
    ASSERT_TRUE(timeout->IsSelfChanged());
    ASSERT_TRUE(record->IsSelfChanged());

    // Skip lets the first ParamSet call through and Times limits the refusal to one call. So call
    // 1 saves the timeout, call 2 is refused for the recording flag, and call 3, the retry at the
    // end, goes through.
    TSpFault refuse;
    refuse.ResultCode = 7;
    refuse.FaultMessage = QStringLiteral("Recording cannot be switched off now");
    refuse.Skip = 1;
    refuse.Times = 1;
    Server.Host().InjectFault(QStringLiteral("ParamSet"), refuse);
    // Emptied so that the log count further down covers only the two saves.
    Session.Logged.clear();

    EXPECT_NO_THROW(timeout->SaveToDB());
    EXPECT_TRUE(timeout->IsSaved());
    EXPECT_EQ(ServerValue(QStringLiteral("callTimeout")), QStringLiteral("45"));
    // The recorded requests include the load, which went out as a bundle, so only those that carry
    // ParamSet are checked for the batch mode.
    for (const TGatewayRequest &r : Server.Gateway().Requests()) {
        if (r.Procedures.contains(QStringLiteral("ParamSet"))) {
            EXPECT_EQ(r.Mode, QStringLiteral("v1/batch"));
        }
    }

    try {
        record->SaveToDB();
        // Unlike FAIL(), this does not leave the test, so the state checks below still run.
        ADD_FAILURE() << "the refusal did not raise";
    } catch (const ERQDatabaseException &e) {
        // The error code is the result code of the procedure, and the message contains the
        // server's own text.
        EXPECT_EQ(e.ErrorCode(), 7);
        EXPECT_TRUE(e.Message().contains(refuse.FaultMessage)) << e.Message().toStdString();
    }
    EXPECT_TRUE(record->IsSelfChanged()) << "the refused change is still pending";
    // After the refusal the object keeps the value the user chose, "0", while the server still
    // holds "1".
    EXPECT_EQ(record->Value(), QStringLiteral("0"));
    EXPECT_EQ(ServerValue(QStringLiteral("recordCalls")), QStringLiteral("1"));
    EXPECT_EQ(Boxes.size(), 1);
    ASSERT_EQ(Session.Logged.size(), 1) << "only the saved change is logged";
    EXPECT_EQ(Session.Logged.first().Name, QStringLiteral("callTimeout"));
    EXPECT_EQ(Session.Logged.first().ClassName, QStringLiteral("systemParam"));

    // A second, independent list: reloading into it leaves the pending change in List untouched
    // for the retry.
    TSystemParamList *reloaded = TSystemParamList::CreateFromDB(false);
    EXPECT_EQ(reloaded->GetByName(QStringLiteral("callTimeout"))->Value(), QStringLiteral("45"));
    EXPECT_EQ(reloaded->GetByName(QStringLiteral("recordCalls"))->Value(), QStringLiteral("1"));
    TRQObjectList::FreeAll(reloaded);

    // The pending change goes again on the next save.
    EXPECT_NO_THROW(record->SaveToDB());
    EXPECT_EQ(ServerValue(QStringLiteral("recordCalls")), QStringLiteral("0"));
}

TEST_F(SysParamsServer, ValueSetParameterStoresTheKey)
{
    List = TSystemParamList::CreateFromDB(false);
    TSystemParam *dialNorth = Param(QStringLiteral("dialMode"), QStringLiteral("nor"));
    QString message;
    // Validation takes the displayed text, not the key, so "Pulse" passes and a text outside the
    // value set is refused.
    EXPECT_FALSE(dialNorth->ValidateValue(QStringLiteral("Rotary"), message));
    EXPECT_EQ(message, QStringLiteral("Invalid value"));
    EXPECT_TRUE(dialNorth->ValidateValue(QStringLiteral("Pulse"), message));
    dialNorth->SetValue(QStringLiteral("Pulse"));
    dialNorth->SaveToDB();
    // Saving turns the displayed text back into its key: "Pulse" is stored as "P" in the row of
    // the area, while the object goes on showing "Pulse".
    EXPECT_EQ(ServerValue(QStringLiteral("dialMode"), QStringLiteral("nor")), QStringLiteral("P"));
    EXPECT_EQ(ServerValue(QStringLiteral("dialMode")), QStringLiteral("P"));
    EXPECT_EQ(dialNorth->Value(), QStringLiteral("Pulse"));
}

TEST_F(SysParamsServer, PasswordPlaceholderIsNeverSent)
{
    List = TSystemParamList::CreateFromDB(false);
    TSystemParam *pw = Param(QStringLiteral("mailPassword"));
    const int before = Server.Host().CallCount(QStringLiteral("ParamSet"));
    // Marks the parameter changed without a new value, so the save runs while the value is still
    // the placeholder. The unchanged call count shows that nothing was sent, and the stored
    // password stays.
    pw->SetChanged();
    pw->SaveToDB();
    EXPECT_EQ(Server.Host().CallCount(QStringLiteral("ParamSet")), before) << "no password typed";
    EXPECT_EQ(ServerValue(QStringLiteral("mailPassword")), QStringLiteral("old-secret"));

    pw->SetValue(QStringLiteral("n3w"));
    EXPECT_TRUE(pw->PasswordTyped());
    pw->SaveToDB();
    // The password is stored encrypted. The comparison relies on the session giving the same
    // result when it encrypts the same text again.
    EXPECT_EQ(ServerValue(QStringLiteral("mailPassword")),
              Session.EncryptWithServerKey(QStringLiteral("n3w")));
    // After the save the typed text is gone from the object and the typed mark is cleared, which
    // puts it back in the state where a save sends no password.
    EXPECT_EQ(pw->Value(), PasswordPlaceholder);
    EXPECT_FALSE(pw->PasswordTyped());
    EXPECT_FALSE(Server.Gateway().Requests().isEmpty());
}

TEST_F(SysParamsServer, NamedParametersReadOnce)
{
    TNamedParamList named;
    // One name the server knows and one it does not, so that the second load has something left to
    // ask for.
    named.Add(QStringLiteral("callTimeout"), nullptr);
    named.Add(QStringLiteral("noSuchParam"), nullptr);
    named.LoadFromDB(nullptr);
    // Looks up which of the two items is callTimeout, so the test does not depend on the order the
    // list keeps.
    EXPECT_EQ(named.GetItem(0)->DBName() == QStringLiteral("callTimeout") ? named.GetItem(0)->Value()
                                                                          : named.GetItem(1)->Value(),
              QStringLiteral("30"));
    const int calls = Server.Host().CallCount(QStringLiteral("ParamGetByName"));
    named.LoadFromDB(nullptr);
    // The parameter found by the first load is not asked for again: one more call, where reading
    // both anew would take two.
    EXPECT_EQ(Server.Host().CallCount(QStringLiteral("ParamGetByName")), calls + 1)
        << "only the unread one again";
    named.FreeObjects();
}

TEST_F(SysParamsServer, IntegerAndBooleanChecks)
{
    List = TSystemParamList::CreateFromDB(false);
    TSystemParam *timeout = Param(QStringLiteral("callTimeout"));
    TSystemParam *record = Param(QStringLiteral("recordCalls"));
    // An empty Message means the text is valid. The numbers sit just outside the range 5 to 600,
    // and the position in the digit message counts from 1, so the "x" in "4x" is at position 2.
    struct Case
    {
        TSystemParam *Param;
        QString Text;
        QString Message;
    } cases[] = {
        {timeout, QStringLiteral("45"), QString()},
        {timeout, QStringLiteral("4"), QStringLiteral("Integer is too small: it must be at least 5.")},
        {timeout, QStringLiteral("601"),
         QStringLiteral("Integer is too large: it can be no larger than 600.")},
        {timeout, QStringLiteral("4x"),
         QStringLiteral("Character \"x\" at position 2 is not a valid integer digit.")},
        {timeout, QString(), QStringLiteral("Invalid integer.")},
        {record, QStringLiteral("1"), QString()},
        {record, QStringLiteral("yes"), QStringLiteral("Invalid value. Valid values are: \"0\"|\"1\".")},
    };
    for (const Case &c : cases) {
        // A fresh message for each case, so a valid text has to leave it empty.
        QString message;
        EXPECT_EQ(c.Param->ValidateValue(c.Text, message), c.Message.isEmpty()) << c.Text.toStdString();
        EXPECT_EQ(message, c.Message);
    }
}

TEST_F(SysParamsServer, SecondDatabaseTab)
{
    // The extra tab appears only when all four conditions hold: the first row sets them all, and
    // each of the others switches off one.
    struct Case
    {
        bool Elevated, XKQ, Connected, WithTab;
        bool Expected;
    } cases[] = {
        {true, true, true, true, true},   {false, true, true, true, false}, {true, false, true, true, false},
        {true, true, false, true, false}, {true, true, true, false, false},
    };
    for (const Case &c : cases) {
        Session.Elevated = c.Elevated;
        Session.XKQ = c.XKQ;
        Session.XKQConnected = c.Connected;
        TSystemParamList *list = TSystemParamList::CreateFromDB(c.WithTab);
        EXPECT_EQ(list->FindTab(QStringLiteral("xkq")) != nullptr, c.Expected);
        if (c.Expected) {
            EXPECT_EQ(list->GetTab(list->Count() - 1)->DBName(), QStringLiteral("xkq")) << "added last";
        }
        TRQObjectList::FreeAll(list);
    }
    // The loop ended with mixed settings, so the session is put back to the state in which the tab
    // exists.
    Session.Elevated = Session.XKQ = Session.XKQConnected = true;
    List = TSystemParamList::CreateFromDB(true);
    TSysParamTab *tab = List->FindTab(QStringLiteral("xkq"));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GuiName(), QStringLiteral("SN"));
    ASSERT_EQ(tab->Params().Count(), 2);
    auto *ports = dynamic_cast<TXkqSysParam *>(List->GetByName(QStringLiteral("MaxPorts")));
    auto *site = dynamic_cast<TXkqSysParam *>(List->GetByName(QStringLiteral("Site")));
    ASSERT_TRUE(ports && site);
    EXPECT_EQ(ports->ParamType(), ptInteger) << "the letter is trimmed";
    EXPECT_EQ(ports->ParameterId(), 1);
    EXPECT_FALSE(ports->IsReadOnly());
    EXPECT_TRUE(site->IsReadOnly());
    EXPECT_TRUE(ports->RequiresTicket());
    EXPECT_EQ(ports->LongDescription(), QStringLiteral("Number of ports"));
    ports->SetValue(QStringLiteral("96"));
    Session.Logged.clear();
    ports->SaveToDB();
    EXPECT_TRUE(ports->IsSaved());
    // Parameter id 1 is the id that MaxPorts reported above, so this reads its row straight from
    // the settings table.
    EXPECT_EQ(Server.Column(QStringLiteral("SELECT parameter_value FROM xkq_setting WHERE parameter_id = 1")),
              QStringList({QStringLiteral("96")}));
    EXPECT_EQ(Session.Logged.size(), 1);
    // SetValue accepts the text even though the parameter is read-only. The refusal comes from the
    // server on saving, and the change then stays pending.
    site->SetValue(QStringLiteral("other"));
    EXPECT_THROW(site->SaveToDB(), ERQDatabaseException) << "the server refuses a read-only setting";
    EXPECT_TRUE(site->IsSelfChanged());
    // The longest valid value is 255 characters; 256 is refused.
    EXPECT_FALSE(TXkqSysParam::ValidValue(QString(256, QLatin1Char('a'))));
    EXPECT_TRUE(TXkqSysParam::ValidValue(QString(255, QLatin1Char('a'))));
}

TEST_F(SysParamsServer, NoReplyRaises)
{
    // The first failure is an HTTP status of 500 with no usable reply. The second load gets as far
    // as the procedure, whose result code then raises the more specific database exception,
    // carrying the code and the name of the procedure. In neither case is a list handed back.
    TReplyFault fault;
    fault.HttpStatus = 500;
    Server.Gateway().InjectReplyFault(fault);
    EXPECT_THROW(TSystemParamList::CreateFromDB(false), ERQException);
    TSpFault failed;
    failed.ResultCode = 1000;
    failed.Times = 1;
    Server.Host().InjectFault(QStringLiteral("ParamGetSystem"), failed);
    try {
        TSystemParamList::CreateFromDB(false);
        ADD_FAILURE() << "a failed read did not raise";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 1000);
        EXPECT_EQ(e.SPName(), QStringLiteral("ParamGetSystem"));
    }
}

} // namespace
