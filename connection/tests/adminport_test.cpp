// The two conversions of the administration port.
#include "adminport.h"
#include "callrecordmsgs.h"
#include "logcapture_helper.h"
#include "recipients_helper.h"
#include "sessionmsgs.h"

#include "base/textutils.h"

#include <gtest/gtest.h>

#include <list>

#include <functional>

namespace {

// Fixture for both directions of the conversion. Wire and WireOfRequest turn an owner message into
// its wire text, while tests of the other direction parse a text themselves and hand the result to
// Port.
class AdminPortConversion : public ::testing::Test
{
protected:
    // A null result comes back as the text "nil", so a message that the port does not send can be
    // compared like any other.
    QString Wire(const TRQMessage &Msg)
    {
        std::unique_ptr<TGravonMsg> msg = Port.OwnerToAPIMsg(Msg);
        return msg ? TParser::MsgToText(*msg) : QStringLiteral("nil");
    }
    // The forwarding reference gives a temporary request a name, so it can be converted first and
    // changed afterwards. CancelReply comes last because no answer arrives in these tests, and the
    // text has been taken by then.
    template <class T> QString WireOfRequest(T &&Request)
    {
        const QString text = Wire(Request);
        Request.CancelReply();
        return text;
    }

    TLogCapture Log;
    // Owner must stay declared before Port, which is built with its address: members are
    // constructed in this order and destroyed in reverse.
    TRQMsgHandler Owner;
    TAdminPort Port{&Owner};
};

// Adds nothing to TAsyncMsg, so it is a proper owner message whose class the port has no
// conversion for.
class TOtherMsg : public TAsyncMsg
{
};

} // namespace

TEST_F(AdminPortConversion, OwnerMessagesOnTheWire)
{
    // Each row holds a factory, so a message is built only when its own row runs.
    struct
    {
        std::function<std::unique_ptr<TRQMessage>()> Make;
        QString Wire;
    } cases[] = {
        {[] { return std::make_unique<MUnregisterClient>(); }, "{[event~ok~F]~unregisterClient=[]}"},
        {[] {
             // Group names stand bare between the angle brackets, whereas the agent and area rows
             // below expect quoted recipients.
             return std::make_unique<MMessageGroup>("hi", true, Recipients({"g1", "g2"}));
         },
         "{[event~ok~F]~messageGroup=[(text=\"hi\"~confirmWhenRead=true)~<g1~g2>]}"},
        {[] { return std::make_unique<MMessageSkill>("a\"b", false, Recipients({"s1"})); },
         "{[event~ok~F]~messageSkill=[(text=\"a\\\"b\"~confirmWhenRead=false)~<s1>]}"},
        {[] {
             // Agent numbers go out as quoted texts, not as numbers.
             return std::make_unique<MMessageAgent>("hi", false, Recipients({"1001", "1002"}));
         },
         "{[event~ok~F]~messageAgent=[(text=\"hi\"~confirmWhenRead=false)~<\"1001\"~\"1002\">]}"},
        {[] {
             // Three areas go in but only the first, "north", is expected on the wire.
             return std::make_unique<MMessageOrgArea>("hi", false, Recipients({"north", "south", "east"}));
         },
         "{[event~ok~F]~messageOrgArea=[(text=\"hi\"~confirmWhenRead=false)~<\"north\">]}"},
        {[] { return std::make_unique<MMessageSubArea>("hi", false, Recipients({"n1"})); },
         "{[event~ok~F]~messageSubArea=[(text=\"hi\"~confirmWhenRead=false)~<\"n1\">]}"},
    };
    for (const auto &c : cases) {
        // The temporary pointer from Make lives until the end of the statement, so the message
        // outlasts its conversion.
        EXPECT_EQ(Wire(*c.Make()), c.Wire);
    }
}

TEST_F(AdminPortConversion, RequestsOnTheWire)
{
    EXPECT_EQ(WireOfRequest(MInitRequest("WS-1", "admin", "Quor Admin", "1.0", "acme")),
              "{[request~ok~F]~initRequest=[(workPlaceId=\"WS-1\"~client=admin~product=\"Quor Admin\"~"
              "version=\"1.0\"~pellorUrlCompanyName=\"acme\")]}");
    EXPECT_EQ(WireOfRequest(MConnectClient("t-1")), "{[request~ok~F]~connectClient=[(ticket=\"t-1\")]}");
    // With three arguments the two sso fields are still written, as empty texts, but orgArea is
    // left out altogether. The six-argument case below shows it appended at the end.
    EXPECT_EQ(
        WireOfRequest(MRegisterClient("u", "p", "k")),
        "{[request~ok~F]~registerClient=[(userName=\"u\"~password=\"p\"~encryptionKey=\"k\"~ssoCode=\"\"~"
        "ssoLandingPage=\"\")]}");
    EXPECT_EQ(
        WireOfRequest(MRegisterClient("u", "p", "k", "c", "l", "north")),
        "{[request~ok~F]~registerClient=[(userName=\"u\"~password=\"p\"~encryptionKey=\"k\"~ssoCode=\"c\"~"
        "ssoLandingPage=\"l\"~orgArea=\"north\")]}");
    // Although it goes through WireOfRequest, this one is written as an event, with the same text
    // as a plain MUnregisterClient.
    EXPECT_EQ(WireOfRequest(MUnregisterAndTerminate()), "{[event~ok~F]~unregisterClient=[]}");
    EXPECT_EQ(WireOfRequest(MDelCallRecord(7)), "{[request~ok~F]~deleteCallRecord=[(recordId=7)]}");
    TRQObjectList data;
    // The object's name becomes the key and its value the quoted text: "Oslo" named "city" gives
    // city="Oslo".
    data.Add(new TRQObject("Oslo", "city"));
    EXPECT_EQ(WireOfRequest(MChangeCallbRec(data)),
              "{[request~ok~F]~changeCallbackRecord=[(city=\"Oslo\")]}");
    // The test frees the object it allocated, and only after the conversion that reads it.
    delete data.GetRQObject(0);
}

TEST_F(AdminPortConversion, UnknownOwnerMessageIsNotSent)
{
    EXPECT_EQ(Wire(TOtherMsg()), "nil");
    EXPECT_EQ(Log.Count("OwnerToAPIMsg", "Unknown message type"), 1);
    // The log entry has to name the class, since that is what tells a maintainer which conversion
    // is lacking.
    EXPECT_TRUE(Log.Text().contains("TOtherMsg"));
}

TEST_F(AdminPortConversion, ReceivedMessagesToOwnerClasses)
{
    struct
    {
        QString Text;
        // The dynamic_cast result turns into a bool. A null message casts to null, so a failed
        // conversion also fails this check.
        std::function<bool(const TRQMessage *)> IsClass;
    } cases[] = {
        {"{[event~ok~F]~unregisterClient=[(reason=\"x\")]}",
         [](const TRQMessage *m) { return dynamic_cast<const MUnregisterClient *>(m); }},
        {"{[event~ok~F]~unregister=[]}",
         [](const TRQMessage *m) { return dynamic_cast<const MUnregisterClient *>(m); }},
        {"{[reply~ok~F]~connectClient=[(result=ok)]}",
         [](const TRQMessage *m) { return dynamic_cast<const MConnectClientReply *>(m); }},
        {"{[reply~ok~F]~registerClient=[(result=ok)~[]]}",
         [](const TRQMessage *m) { return dynamic_cast<const MRegisterClientReply *>(m); }},
        {"{[reply~ok~F]~initRequest=[(serverPingTime=1~timeoutRequestToServer=1~ssoLoopbackPort=1~"
         "ssoLoopbackPortSpan=1~ssoLoginTimeout=1)~<>]}",
         [](const TRQMessage *m) { return dynamic_cast<const MInitRequestReply *>(m); }},
        {"{[event~ok~F]~message=[]}",
         [](const TRQMessage *m) { return dynamic_cast<const MMessageEvent *>(m); }},
        {"{[reply~ok~F]~deleteCallRecord=[(result=ok)]}",
         [](const TRQMessage *m) { return dynamic_cast<const MDelCallRecordReply *>(m); }},
        {"{[reply~ok~F]~changeCallbackRecord=[(result=ok~dbError=0)]}",
         [](const TRQMessage *m) { return dynamic_cast<const MChangeCallbRecReply *>(m); }},
    };
    for (const auto &c : cases) {
        auto msg = TParser::TextToMsg(c.Text);
        // Has to stop the test, because the next line dereferences the parsed message.
        ASSERT_TRUE(msg) << c.Text.toStdString();
        std::unique_ptr<TRQMessage> owner = Port.APIToOwnerMsg(*msg);
        EXPECT_TRUE(c.IsClass(owner.get())) << c.Text.toStdString();
        // Answers go back to the port.
        auto *async = dynamic_cast<TAsyncMsg *>(owner.get());
        ASSERT_TRUE(async);
        // The cast brings the port to the interface type that Receiver is compared as, so both
        // sides point to the same base part of the object.
        EXPECT_EQ(async->Receiver(), static_cast<IRQMsgHandler *>(&Port));
    }
    // Program-wide state, set once the table is done so that later tests start from a fixed code
    // page.
    SetProgramAnsiCodePage(28591);
}

TEST_F(AdminPortConversion, UnknownNameGivesNil)
{
    // The text itself parses. It is the port that does not know the name, so it returns null and
    // logs the name once.
    auto msg = TParser::TextToMsg("{[event~ok~F]~agentStateChanged=[]}");
    ASSERT_TRUE(msg);
    EXPECT_EQ(Port.APIToOwnerMsg(*msg), nullptr);
    EXPECT_EQ(Log.Count("APIToOwnerMsg", "Unknown identifier"), 1);
    EXPECT_TRUE(Log.Text().contains("agentStateChanged"));
}
