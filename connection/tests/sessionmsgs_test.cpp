// Connection and session messages: fields read from received messages, the
// code page taken from connectClient, recipients of the list messages, and
// the call-record messages.
#include "callrecordmsgs.h"
#include "logcapture_helper.h"
#include "recipients_helper.h"
#include "sessionmsgs.h"

#include "base/datetime.h"
#include "base/textutils.h"

#include <gtest/gtest.h>

#include <list>

namespace {

std::unique_ptr<TGravonMsg> Msg(const QString &Text)
{
    auto msg = TParser::TextToMsg(Text);
    EXPECT_TRUE(msg) << Text.toStdString();
    return msg;
}

const char *const InitKv =
    "result=ok~serverPingTime=30~timeoutRequestToServer=10~ssoEnabled=true~"
    "ssoEnforced=false~pellorUrlCompanyName=\"acme\"~ssoAdfsEndpoint=\"https://adfs\"~"
    "ssoCodeChallenge=\"ch\"~ssoLoopbackPort=8000~ssoLoopbackPortSpan=5~ssoLoginTimeout=60~"
    "onlineHelpBaseUrl=\"https://help\"";

// ExtraKv lands inside the round brackets after the fixed pairs and EndPoints behind them as a
// second element, so both must begin with ~ when not empty. An empty EndPoints leaves the reply
// without its list.
QString InitText(const QString &ExtraKv, const QString &EndPoints = "~<\"h1\"~4001~\"h2\"~4002>")
{
    return QString("{[reply~ok~F]~initRequest=[(%1%2)%3]}").arg(QString(InitKv), ExtraKv, EndPoints);
}

} // namespace

TEST(InitRequestReply, ReadsEveryField)
{
    auto msg = Msg(InitText("~encryptedTCPAgent=true"));
    MInitRequestReply reply(*msg, nullptr);
    EXPECT_EQ(reply.Result(), "ok");
    EXPECT_EQ(reply.ServerPingTime(), 30);
    EXPECT_EQ(reply.TimeoutRequestToServer(), 10);
    EXPECT_TRUE(reply.EncryptedTCPAgent());
    EXPECT_TRUE(reply.SsoEnabled());
    EXPECT_FALSE(reply.SsoEnforced());
    EXPECT_EQ(reply.PellorUrlCompanyName(), "acme");
    EXPECT_EQ(reply.SsoAdfsEndpoint(), "https://adfs");
    EXPECT_EQ(reply.SsoCodeChallenge(), "ch");
    EXPECT_EQ(reply.SsoLoopbackPort(), 8000);
    EXPECT_EQ(reply.SsoLoopbackPortSpan(), 5);
    EXPECT_EQ(reply.SsoLoginTimeout(), 60);
    EXPECT_EQ(reply.OnlineHelpBaseUrl(), "https://help");
    // The text holds hosts as strings and ports as numbers; the reply gives both as strings in one
    // flat list, host before port.
    EXPECT_EQ(reply.EndPoints(), QStringList({"h1", "4001", "h2", "4002"}));
}

TEST(InitRequestReply, AbsentBooleanIsFalse)
{
    auto msg = Msg(InitText(""));
    EXPECT_FALSE(MInitRequestReply(*msg, nullptr).EncryptedTCPAgent());
}

// Replies that are not delivered: the reply cannot be built.
TEST(InitRequestReply, FaultyRepliesRaise)
{
    // In turn: a word that is no boolean, a required number left out, no end point list, and a
    // list with port before host, so that the types are swapped.
    const QStringList texts = {
        InitText("~encryptedTCPAgent=yes"),
        QString(InitText("")).replace("serverPingTime=30~", ""),
        InitText("", ""),
        InitText("", "~<4001~\"h1\">"),
    };
    for (const QString &text : texts) {
        auto msg = Msg(text);
        EXPECT_THROW(MInitRequestReply(*msg, nullptr), EGravonAPITypeError) << text.toStdString();
    }
}

struct TCodePageCase
{
    const char *CodePage; // the value as sent; nullptr: not sent
    int Expected;
    bool Logged;
};

// Building a connectClient reply changes the code page of the whole program, so each case ends by
// putting Latin-1 back for the tests that follow.
class ConnectClientCodePage : public ::testing::TestWithParam<TCodePageCase>
{
protected:
    void TearDown() override { SetProgramAnsiCodePage(CodePageLatin1); }
};

TEST_P(ConnectClientCodePage, SetsTheProgramCodePage)
{
    TLogCapture log;
    // No case expects 1250, so a reply that left the code page alone would fail, even where the
    // field is absent and 28591 is due.
    SetProgramAnsiCodePage(1250);
    const TCodePageCase &c = GetParam();
    const QString pair = c.CodePage ? QString("~codePage=%1").arg(c.CodePage) : QString();
    auto msg = Msg(QString("{[reply~ok~F]~connectClient=[(result=ok~timeStamp=\"20260101 10:00:00\"~"
                           "publicKey=\"{99,3}\"%1)]}")
                       .arg(pair));
    MConnectClientReply reply(*msg, nullptr);
    EXPECT_EQ(ProgramAnsiCodePage(), c.Expected);
    // A number that is not accepted is logged: 12345 falls back to 28591 with an entry, while the
    // string "x" is treated like a missing field and falls back silently.
    EXPECT_EQ(log.Count("Create", "Code page not accepted, 28591 used"), c.Logged ? 1 : 0);
    EXPECT_EQ(reply.TimeStamp(), "20260101 10:00:00");
    EXPECT_EQ(reply.PublicKey(), "{99,3}");
    EXPECT_EQ(reply.AppSrvPortNumber(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ConnectClientCodePage,
    ::testing::Values(TCodePageCase{nullptr, 28591, false}, TCodePageCase{"1252", 1252, false},
                      TCodePageCase{"28592", 28592, false}, TCodePageCase{"932", 932, false},
                      TCodePageCase{"65001", 65001, false}, TCodePageCase{"12345", 28591, true},
                      TCodePageCase{"\"x\"", 28591, false}));

TEST(RegisterClientReply, AreasAndTheirHandOver)
{
    auto msg = Msg("{[reply~ok~F]~registerClient=[(result=ssoMultipleAgents~pwdValidDays=12~userName=\"u\"~"
                   "company=\"c\"~cwUrl=\"w\")~[(north=\"North\"~south=\"South\")]]}");
    MRegisterClientReply reply(*msg, nullptr);
    EXPECT_EQ(reply.Result(), "ssoMultipleAgents");
    EXPECT_EQ(reply.PwdValidDays(), 12);
    EXPECT_EQ(reply.UserName(), "u");
    EXPECT_EQ(reply.Company(), "c");
    EXPECT_EQ(reply.CwUrl(), "w");
    // TakeList passes ownership to the caller, which is why Areas is null afterwards and the test
    // has to free the list and its objects itself.
    TRQObjectList *areas = reply.TakeList();
    ASSERT_EQ(areas->Count(), 2);
    EXPECT_EQ(areas->GetRQObject(0)->DBName(), "north");
    EXPECT_EQ(areas->GetRQObject(0)->GuiName(), "North");
    EXPECT_EQ(reply.Areas(), nullptr);
    TRQObjectList::FreeAll(areas);
}

TEST(RegisterClientReply, EmptyOrMissingAreaList)
{
    // An empty list is a valid answer with 0 areas, and a pwdValidDays that is no number reads as
    // 0, but a missing list stops the reply from being built.
    auto empty = Msg("{[reply~ok~F]~registerClient=[(result=ok~pwdValidDays=\"x\")~[]]}");
    MRegisterClientReply reply(*empty, nullptr);
    EXPECT_EQ(reply.Areas()->Count(), 0);
    EXPECT_EQ(reply.PwdValidDays(), 0);
    auto missing = Msg("{[reply~ok~F]~registerClient=[(result=ok)]}");
    EXPECT_THROW(MRegisterClientReply(*missing, nullptr), EGravonAPITypeError);
}

TEST(UnregisterClient, ReasonOfTheServer)
{
    auto msg = Msg("{[event~ok~F]~unregisterClient=[(reason=\"forceUnregister\")]}");
    EXPECT_EQ(MUnregisterClient(*msg, nullptr).Reason(), "forceUnregister");
}

// Group and skill key names travel as identifiers; others are refused at once.
TEST(ListMessages, IdentifierRecipientsAreChecked)
{
    // A name must begin with a letter; digits, underscores and dots may follow, as in G_2.x. A
    // leading digit or underscore, a blank and the empty name are refused.
    struct
    {
        QString Name;
        bool Ok;
    } cases[] = {{"g1", true}, {"G_2.x", true}, {"1abc", false}, {"_x", false}, {"a b", false}, {"", false}};
    for (const auto &c : cases) {
        if (c.Ok) {
            EXPECT_NO_THROW(MMessageGroup("hi", false, Recipients({c.Name}))) << c.Name.toStdString();
            EXPECT_NO_THROW(MMessageSkill("hi", false, Recipients({c.Name}))) << c.Name.toStdString();
        } else {
            // The faulty name comes second, so checking the first name alone would not be enough.
            EXPECT_THROW(MMessageGroup("hi", false, Recipients({"ok", c.Name})), ERQException)
                << c.Name.toStdString();
            EXPECT_THROW(MMessageSkill("hi", false, Recipients({c.Name})), ERQException)
                << c.Name.toStdString();
        }
    }
    // Literals take any key name.
    EXPECT_NO_THROW(MMessageAgent("hi", false, Recipients({"1abc"})));
}

TEST(CallRecordMessages, DeleteReply)
{
    // Of these results only "ok" makes Ok true. An empty reply body does not raise: it gives an
    // empty result, which counts as failure.
    struct
    {
        const char *Text;
        const char *Result;
        bool Ok;
    } cases[] = {{"{[reply~ok~F]~deleteCallRecord=[(result=ok)]}", "ok", true},
                 {"{[reply~ok~F]~deleteCallRecord=[(result=\"notFound\")]}", "notFound", false},
                 {"{[reply~ok~F]~deleteCallRecord=[]}", "", false}};
    for (const auto &c : cases) {
        auto msg = Msg(c.Text);
        MDelCallRecordReply reply(*msg, nullptr);
        EXPECT_EQ(reply.Result(), c.Result);
        EXPECT_EQ(reply.Ok(), c.Ok);
    }
}

TEST(CallRecordMessages, ChangeReplyNeedsAnIntegerDbError)
{
    auto good = Msg("{[reply~ok~F]~changeCallbackRecord=[(result=ok~dbError=3)]}");
    MChangeCallbRecReply reply(*good, nullptr);
    EXPECT_EQ(reply.Result(), "ok");
    EXPECT_EQ(reply.DbError(), 3);
    // After result=ok the code is required and must be an integer; the quoted "3" is a string and
    // is refused like a missing one.
    for (const char *text : {"{[reply~ok~F]~changeCallbackRecord=[(result=ok)]}",
                             "{[reply~ok~F]~changeCallbackRecord=[(result=ok~dbError=\"3\")]}"}) {
        auto msg = Msg(text);
        EXPECT_THROW(MChangeCallbRecReply(*msg, nullptr), EGravonAPITypeError) << text;
    }
    // A record already routed to an agent is refused without a code.
    auto failed = Msg("{[reply~ok~F]~changeCallbackRecord=[(result=failed)]}");
    MChangeCallbRecReply refused(*failed, nullptr);
    EXPECT_EQ(refused.Result(), "failed");
    // -1 marks that no code was sent; with result=failed this does not raise.
    EXPECT_EQ(refused.DbError(), -1);
}

TEST(CallRecordMessages, ChangeRequestFromPairsKeepsTheValues)
{
    // Built from pairs, the request keeps values as they are; the date is not rewritten as it is
    // when the request is built from an object list.
    MChangeCallbRec request(QList<QPair<QString, QString>>{{"recordStatus", "open"}, {"dateTimeStart", "2026-12-20 09:00:00"}});
    EXPECT_EQ(request.KeyValues().GetAsString("recordStatus"), "open");
    EXPECT_EQ(request.KeyValues().GetAsString("dateTimeStart"), "2026-12-20 09:00:00");
    EXPECT_THROW(MChangeCallbRec(QList<QPair<QString, QString>>{{"not a name", "x"}}), ERQException);
}

TEST(CallRecordMessages, ChangeRequestRewritesDateTimes)
{
    // The date order comes from program-wide settings, so they are saved, set to the defaults for
    // known results and restored at the end.
    const TFormatSettings saved = DefaultFormatSettings();
    SetDefaultFormatSettings(TFormatSettings());
    // Values that parse as a date are sent as yyyymmdd hh:mm:ss with missing time parts set to
    // zero: 16/12/2026 13:45 becomes 20261216 13:45:00. Other text passes unchanged, including
    // 31/02/2026, a day that does not exist.
    struct
    {
        QString Value;
        QString Sent;
    } cases[] = {{"16/12/2026 13:45:07", "20261216 13:45:07"},
                 {"16/12/2026 13:45", "20261216 13:45:00"},
                 {"16/12/2026", "20261216 00:00:00"},
                 {"16/12/2026 abc", "16/12/2026 abc"},
                 {"31/02/2026", "31/02/2026"},
                 {"call back \"soon\"", "call back \"soon\""},
                 {"12", "12"},
                 {"", ""}};
    TRQObjectList data;
    data.SetSorted(false);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        data.Add(new TRQObject(cases[i].Value, QString("field%1").arg(i)));
    }
    MChangeCallbRec request(data);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        EXPECT_EQ(request.KeyValues().GetAsLiteral(QString("field%1").arg(i)), cases[i].Sent)
            << cases[i].Value.toStdString();
    }
    request.CancelReply();
    // The list does not free its objects and the request did not take them over, so the test
    // deletes them.
    for (TRQObject *obj : data) {
        delete obj;
    }
    SetDefaultFormatSettings(saved);
}

TEST(ListMessages, TheCallersObjectsStayTheCallers)
{
    TRecipients recipients({"a1", "a2"});
    {
        MMessageAgent message("hi", true, recipients.List);
        ASSERT_EQ(message.Recipients()->Count(), 2);
        EXPECT_EQ(message.Recipients()->GetRQObject(1)->DBName(), "a2");
        // Different pointers show that the message holds copies; its destruction at the end of
        // this block must then leave the caller's objects usable.
        EXPECT_NE(message.Recipients()->GetRQObject(0), recipients.List.GetRQObject(0));
    }
    EXPECT_EQ(recipients.List.GetRQObject(0)->DBName(), "a1");
}

TEST(CallRecordMessages, ChangeRequestRefusesFieldNamesThatAreNoIdentifiers)
{
    // A ~ separates pairs in the message text, so the name city~recordId would break one pair in
    // two.
    for (const QString &name : {QString("city~recordId"), QString("1st"), QString("a b"), QString()}) {
        TRQObjectList data;
        data.Add(new TRQObject("x", name));
        EXPECT_THROW(MChangeCallbRec request(data), ERQException) << name.toStdString();
        delete data.GetRQObject(0);
    }
}
