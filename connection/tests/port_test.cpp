// The port thread against the in-process central test server.
#include "port_helper.h"

#include "framecipher.h"

#include "base/textutils.h"

namespace {

QString MessageText()
{
    // The phone number is the value the log tests search for to tell masked text from unmasked.
    return TCentralServer::MessageEvent({{"firstName", "Ann"}, {"lastName", "Lee"}, {"phone", "555-0100"}});
}

} // namespace

// ---- Round trips ------------------------------------------------------------------------

// Server writes whole, or cut into small sends.
class PortRoundTrip : public PortFixture, public ::testing::WithParamInterface<int>
{
};

// Walks one session from plain text through registerClient to encrypted traffic. The server is
// configured before the port starts, so its settings already hold for the first byte exchanged.
TEST_P(PortRoundTrip, PlainThenEncrypted)
{
    Server.SetWriteChunk(GetParam());
    // "encrypt" and a frame follow the registerClient reply in the same write.
    Server.SetFramesAfterEncrypt({MessageText()});
    StartPort();

    ASSERT_TRUE(Open());
    auto init = Init();
    ASSERT_TRUE(init);
    EXPECT_EQ(init->Result(), "ok");
    EXPECT_EQ(init->ServerPingTime(), 30);
    EXPECT_TRUE(init->EncryptedTCPAgent());
    EXPECT_EQ(init->EndPoints(), QStringList({"127.0.0.1", QString::number(Server.Port())}));

    auto connect = Connect();
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->Result(), "ok");
    // Register reads the key and the time stamp straight from Server, so these two checks are what
    // prove that the reply carries the same values.
    EXPECT_EQ(connect->PublicKey(), Server.PublicKey());
    EXPECT_EQ(connect->TimeStamp(), Server.TimeStamp());

    auto reg = Register("admin", "secret");
    ASSERT_TRUE(reg);
    EXPECT_EQ(reg->Result(), "ok");
    EXPECT_TRUE(Server.LastRegisterAccepted());
    // Equal keys mean that the RSA-encrypted key in registerClient was decrypted by the server to
    // exactly the bytes the port uses.
    EXPECT_EQ(Server.SessionKey(), SessionKey);
    // An assert, because the next lines index element 0; the one area is the one SetUp gave to the
    // admin user.
    ASSERT_EQ(reg->Areas()->Count(), 1);
    EXPECT_EQ(reg->Areas()->GetRQObject(0)->DBName(), "north");
    EXPECT_EQ(reg->Areas()->GetRQObject(0)->GuiName(), "North area");

    // The frame that came with "encrypt" was decrypted in the same read.
    EXPECT_TRUE(Next<MMessageEvent>()) << LastOther.toStdString();
    // The port thread sets this flag, so the test waits for it instead of reading it once.
    ASSERT_TRUE(WaitUntil([&] { return Port->Encrypted(); }));

    // Encrypted both ways now.
    auto del = SendAs<MDelCallRecordReply>(std::make_unique<MDelCallRecord>(42));
    ASSERT_TRUE(del);
    EXPECT_TRUE(del->Ok());
    // This text was decrypted by the server, so a match shows that the port's outgoing frames are
    // readable and not only well-formed.
    EXPECT_EQ(Server.Received().last(), "{[request~ok~F]~deleteCallRecord=[(recordId=42)]}");

    const QStringList received = Server.Received();
    // The four are initRequest, connectClient, registerClient and deleteCallRecord. No keep-alive
    // is among them because the manual clock was not moved.
    ASSERT_EQ(received.size(), 4);
    EXPECT_TRUE(received[0].startsWith("{[request~ok~F]~initRequest=[(workPlaceId=\"WS-1\"~client=admin~"));
    EXPECT_EQ(received[1], "{[request~ok~F]~connectClient=[(ticket=\"\")]}");
    EXPECT_TRUE(received[2].startsWith("{[request~ok~F]~registerClient=[(userName=\"admin\"~password=\""));

    // The logged request masks the user name, the password and the key.
    const QString log = Log.Text();
    EXPECT_TRUE(
        log.contains("registerClient=[(userName=\"*****\"~password=\"*****\"~encryptionKey=\"*****\""));
    EXPECT_FALSE(log.contains("userName=\"admin\""));
}

// With 0 the server's writes stay whole; with 5 messages and frames arrive in pieces, and the port
// has to join them before it can read them.
INSTANTIATE_TEST_SUITE_P(Writes, PortRoundTrip, ::testing::Values(0, 5));

// ---- Keep-alive -----------------------------------------------------------------------------

using PortKeepAlive = PortFixture;

// Three keep-alives may stay unanswered; the next tick closes the connection instead of sending a
// fourth.
TEST_F(PortKeepAlive, SilentServerGetsThreeThenTheFourthTickReportsBroken)
{
    Server.SetAnswerKeepAlive(false);
    StartPort();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Init());
    ASSERT_TRUE(Port->KeepAliveRunning());
    ASSERT_EQ(Port->PingInterval(), 30000);

    for (int tick = 1; tick <= 3; ++tick) {
        Clock.Advance(30000);
        // Waits for each keep-alive before the clock moves again. Two advances in a row could be
        // seen by the port as one long tick, and the count would fall short.
        ASSERT_TRUE(Server.WaitForReceived("keepAlive", tick, Bound)) << tick;
        if (tick == 2) {
            // An event is no answer to the keep-alives.
            Server.SendMessage(MessageText());
            ASSERT_TRUE(Next<MMessageEvent>()) << LastOther.toStdString();
        }
    }
    // Still 3 although an event came in during tick 2: incoming traffic as such does not lower the
    // count.
    EXPECT_EQ(Port->Unanswered(), 3);
    Clock.Advance(30000);
    auto broken = Next<TConnectionBrokenMsg>();
    ASSERT_TRUE(broken) << LastOther.toStdString();
    EXPECT_EQ(broken->Text(), "KeepAlive Failed");
    EXPECT_EQ(broken->Code(), 0);
    // The fourth tick sent nothing, so the server's count stays at three.
    EXPECT_EQ(Server.ReceivedCount("keepAlive"), 3);
    // The log line is written by the port thread, hence a bounded wait and not a single look.
    EXPECT_TRUE(
        WaitUntil([&] { return Log.Count("CheckAlive", "No answer on KeepAlive, Disconnecting") == 1; }));
    EXPECT_TRUE(Server.WaitForClientCloses(1, Bound));
}

// Five ticks are more than the three unanswered ones that break a connection, so getting through
// them shows that replies bring the count down again.
TEST_F(PortKeepAlive, AnsweringServerKeepsTheCountDown)
{
    StartPort();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Init());
    for (int tick = 1; tick <= 5; ++tick) {
        Clock.Advance(30000);
        ASSERT_TRUE(Server.WaitForReceived("keepAlive", tick, Bound)) << tick;
    }
    // A request answered after the last keep-alive reply: everything before it was read.
    ASSERT_TRUE(Connect());
    EXPECT_EQ(Port->Unanswered(), 0);
    EXPECT_FALSE(Owner.HasMessages());
}

// serverPingTime: 0 or less switches the keep-alive off; a large value does not overflow.
struct TPingCase
{
    // The serverPingTime the server announces, in seconds; the expected Interval is in
    // milliseconds.
    int Seconds;
    bool Running;
    qint64 Interval;
};

class PortPingTime : public PortFixture, public ::testing::WithParamInterface<TPingCase>
{
};

// Checks the interval taken from the initRequest reply, then lets an hour pass and expects no
// keep-alive in any of the cases.
TEST_P(PortPingTime, Interval)
{
    Server.SetServerPingTime(GetParam().Seconds);
    StartPort();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Init());
    EXPECT_EQ(Port->KeepAliveRunning(), GetParam().Running);
    EXPECT_EQ(Port->PingInterval(), GetParam().Interval);
    // The line is logged once when the keep-alive is switched off and not at all when it runs.
    EXPECT_EQ(Log.Count("HandleControlMsg", "KeepAlive disabled"), GetParam().Running ? 0 : 1);
    // One hour is 3,600,000 ms, far below the 2,147,483,647,000 ms of the largest case. An
    // interval that had wrapped to a small or negative number would make a keep-alive due here.
    Clock.Advance(3600 * 1000);
    // A full round trip gives the port thread time to send a keep-alive that is due before the
    // count is read.
    ASSERT_TRUE(Connect());
    EXPECT_EQ(Server.ReceivedCount("keepAlive"), 0);
}

// The value -5 must give an interval of 0, not -5000. The last row is the largest 32-bit int;
// times 1000 it only fits in 64 bits.
INSTANTIATE_TEST_SUITE_P(Values, PortPingTime,
                         ::testing::Values(TPingCase{0, false, 0}, TPingCase{-5, false, 0},
                                           TPingCase{2147483647, true, 2147483647000LL}));

// ---- Replies and events -------------------------------------------------------------------------

using PortReplies = PortFixture;

// A waiting request must not be ended by just the next message that arrives. Both extra texts are
// passed to the owner, in the order in which the server sent them.
TEST_F(PortReplies, RequestTakesOnlyItsOwnReplyEventsGoToTheOwner)
{
    TCentralRule rule;
    // Arrive while connectClient waits: an event and a reply to another request.
    rule.EventsBefore = {MessageText(), "{[reply~ok~F]~deleteCallRecord=[(result=ok)]}"};
    Server.SetRule("connectClient", rule);
    StartPort();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Init());
    EXPECT_TRUE(Connect());
    EXPECT_TRUE(Next<MMessageEvent>()) << LastOther.toStdString();
    EXPECT_TRUE(Next<MDelCallRecordReply>()) << LastOther.toStdString();
}

// The request is posted, not sent with Send, because Send would block the test thread that has to
// move the clock.
TEST_F(PortReplies, UnansweredRequestIsDroppedAndTheQueueServedAgain)
{
    TCentralRule silent;
    silent.Silent = true;
    Server.SetRule("initRequest", silent);
    StartPort();
    ASSERT_TRUE(Open());
    auto request = std::make_unique<MInitRequest>("WS-1", "admin", "Quor Admin", "1.0", "");
    // Taken before the request is moved away; the shared pointer keeps the mailbox usable after
    // the port has dropped the request.
    const std::shared_ptr<TRQMailBox> mailBox = request->MailBox();
    Port->Post(std::move(request));
    // The time may only pass once the request is out; otherwise the clock would move before the
    // request had begun to wait.
    ASSERT_TRUE(Server.WaitForReceived("initRequest", 1, Bound));
    Clock.Advance(TRQQueue::DefaultWaitTime);
    mailBox->SetWaitTime(Bound);
    EXPECT_EQ(mailBox->GetMessage(), nullptr);
    // A null answer alone does not tell why it came; this line shows that the request was dropped
    // by the timer.
    EXPECT_EQ(Log.Count("CheckTimers", "Request unanswered, dropped"), 1);
    // The next request is sent and answered.
    EXPECT_TRUE(Connect());
}

// The server's unregister event reaches the owner as MUnregisterClient, with its reason, and also
// marks the close that follows as expected.
TEST_F(PortReplies, ServerUnregisterIsDeliveredLikeUnregisterClient)
{
    StartPort();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Init());
    Server.SendMessage("{[event~ok~F]~unregister=[(reason=\"forceUnregister\")]}");
    auto unreg = Next<MUnregisterClient>();
    ASSERT_TRUE(unreg) << LastOther.toStdString();
    EXPECT_EQ(unreg->Reason(), "forceUnregister");
    // The server's close that follows is expected: not reported.
    Server.CloseClients();
    // The log line proves that the port has seen the close. Without this wait the empty queue
    // below could simply mean that nothing had happened yet.
    ASSERT_TRUE(WaitUntil([&] { return Log.Text().contains("Socket closed by the server"); }));
    EXPECT_FALSE(Owner.HasMessages());
}

// The same port thread serves both connections: it can be opened again after a loss. Only the
// close that the server starts is reported to the owner.
TEST_F(PortReplies, PeerCloseIsReportedButNotAfterCloseSocket)
{
    StartPort();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Init());
    Server.CloseClients();
    auto broken = Next<TConnectionBrokenMsg>();
    ASSERT_TRUE(broken) << LastOther.toStdString();
    EXPECT_EQ(broken->Text(), "Socket Closed");

    ASSERT_TRUE(Open());
    ASSERT_TRUE(Init());
    auto closed = SendAs<TCloseSocketReply>(std::make_unique<TCloseSocketMsg>());
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->Text(), "ok");
    ASSERT_TRUE(Server.WaitForClientCloses(1, Bound));
    EXPECT_FALSE(Owner.HasMessages());
}

// The clock is not moved in this test, so the answer in the mailbox comes from the broken
// connection and not from the request's time-out.
TEST_F(PortReplies, BrokenConnectionAnswersThePendingRequestAtOnce)
{
    TCentralRule silent;
    silent.Silent = true;
    Server.SetRule("connectClient", silent);
    StartPort();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Init());
    auto request = std::make_unique<MConnectClient>();
    const std::shared_ptr<TRQMailBox> mailBox = request->MailBox();
    Port->Post(std::move(request));
    ASSERT_TRUE(Server.WaitForReceived("connectClient", 1, Bound));
    Server.CloseClients();
    ASSERT_TRUE(Next<TConnectionBrokenMsg>()) << LastOther.toStdString();
    // Its nil answer is already in the mailbox.
    EXPECT_EQ(mailBox->Count(), 1);
}

// A close during initRequest is treated differently from one during connectClient: the owner hears
// nothing, and the pending request is not answered until its normal wait time has run out.
TEST_F(PortReplies, CloseWhileInitPendingIsNotReportedAndTheWaitEnds)
{
    TCentralRule close;
    close.CloseOnReceipt = true;
    Server.SetRule("initRequest", close);
    StartPort();
    ASSERT_TRUE(Open());
    auto request = std::make_unique<MInitRequest>("WS-1", "admin", "Quor Admin", "1.0", "");
    const std::shared_ptr<TRQMailBox> mailBox = request->MailBox();
    Port->Post(std::move(request));
    ASSERT_TRUE(WaitUntil([&] { return Log.Text().contains("Socket closed by the server"); }));
    EXPECT_FALSE(Owner.HasMessages());
    // Still empty after the close; the answer appears only once the clock has moved by
    // DefaultWaitTime.
    EXPECT_EQ(mailBox->Count(), 0);
    Clock.Advance(TRQQueue::DefaultWaitTime);
    ASSERT_TRUE(WaitUntil([&] { return mailBox->Count() == 1; }));
    EXPECT_FALSE(Owner.HasMessages());
}

TEST_F(PortReplies, FailedOpenAndSendWithoutConnection)
{
    StartPort();
    // The .invalid domain is reserved and does not resolve, so the open fails without reaching any
    // server.
    auto open = SendAs<TOpenSocketReply>(std::make_unique<TOpenSocketMsg>("no-such-host.invalid", 4000));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->Text(), "error");
    EXPECT_NE(open->Code(), 0);
    // A request without a connection: answered nil at once, the loss reported.
    EXPECT_EQ(Send(std::make_unique<MConnectClient>()), nullptr);
    auto broken = Next<TConnectionBrokenMsg>();
    ASSERT_TRUE(broken) << LastOther.toStdString();
    EXPECT_EQ(broken->Text(), "Socket Closed");
    // Code 1 marks a loss found while sending; the keep-alive failure above reports code 0.
    EXPECT_EQ(broken->Code(), 1);
    EXPECT_EQ(Log.Count("DoSendData", "Message from Owner could not be sent on socket!"), 1);
}

TEST_F(PortReplies, UnregisterAndTerminateSendsUnregisterClientAndEnds)
{
    StartPort();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Init());
    auto reply = SendAs<MUnregisterAndTerminateReply>(std::make_unique<MUnregisterAndTerminate>());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Text(), "ok");
    ASSERT_TRUE(Server.WaitForReceived("unregisterClient", 1, Bound));
    // It goes out as an event, not as a request, so the port has no reply to wait for before it
    // ends.
    EXPECT_EQ(Server.Received().last(), "{[event~ok~F]~unregisterClient=[]}");
    // The thread ends by itself after its reply; nothing else in the test stops it.
    EXPECT_TRUE(Port->wait(Bound));
}

// ---- Faults of the stream ---------------------------------------------------------------------

using PortStream = PortFixture;

// Covers a peer that begins a frame and then falls silent. The keep-alive does not have to notice
// it: the started frame has a time limit of its own.
TEST_F(PortStream, StartedFrameThatDoesNotCompleteBreaksTheConnection)
{
    StartPort();
    LogIn();
    const QByteArray frame = Server.Frame(MessageText());
    ASSERT_FALSE(frame.isEmpty());
    // Nine bytes hold the four-byte length and a little of the body, so the port knows that more
    // must come.
    Server.SendRaw(frame.left(9));
    // The port must hold the partial frame before the clock moves; a frame first seen after the
    // jump would have its full time still ahead.
    ASSERT_TRUE(WaitForBufferedFrame(9));
    Clock.Advance(TRQPort::FrameTimeout);
    auto broken = Next<TConnectionBrokenMsg>();
    ASSERT_TRUE(broken) << LastOther.toStdString();
    EXPECT_EQ(broken->Text(), "Frame Timeout");
}

TEST_F(PortStream, OversizeFrameIsAProtocolErrorAndBreaksTheConnection)
{
    StartPort();
    LogIn();
    // The length is one above the limit and only three bytes follow it. The port has to refuse the
    // frame on its length alone, since the body never comes.
    Server.SendRaw(WriteUInt32BE(quint32(TRQPort::MaxFrameLength + 1)) + QByteArray("abc"));
    EXPECT_TRUE(Next<TProtocolErrorMsg>()) << LastOther.toStdString();
    auto broken = Next<TConnectionBrokenMsg>();
    ASSERT_TRUE(broken) << LastOther.toStdString();
    EXPECT_EQ(broken->Text(), "Protocol Error");
    EXPECT_TRUE(Server.WaitForClientCloses(1, Bound));
}

TEST_F(PortStream, PlainMessageThatNeverEndsBreaksTheConnection)
{
    StartPort();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Init());
    // Before log-in the stream is plain text; a message without its closing brace must not be
    // buffered without bound.
    QByteArray endless("{[event~1~F]~x=[");
    // The opening text is 16 bytes long, so with MaxFrameLength more bytes the unfinished message
    // passes the limit by 16.
    endless.append(QByteArray(TRQPort::MaxFrameLength, 'a'));
    Server.SendRaw(endless);
    // Reading 16 MiB in socket-sized pieces takes a while on a loaded machine: wait in rounds
    // of the queue's own wait while nothing at all has arrived.
    std::unique_ptr<TProtocolErrorMsg> error;
    // Each round waits up to Bound, which SetUp gave to the owner's queue: twelve rounds of 5
    // seconds make at most a minute.
    for (int round = 0; round < 12 && !error; ++round) {
        error = Next<TProtocolErrorMsg>();
        // Next sets LastOther when it fails. Anything but "nothing" means that a message of
        // another class came first, so further rounds could not help.
        if (!error && LastOther != QLatin1String("nothing")) {
            break;
        }
    }
    EXPECT_TRUE(error) << LastOther.toStdString();
    auto broken = Next<TConnectionBrokenMsg>();
    ASSERT_TRUE(broken) << LastOther.toStdString();
    EXPECT_EQ(broken->Text(), "Protocol Error");
    EXPECT_TRUE(Server.WaitForClientCloses(1, Bound));
}

// Leaves a session key, one unanswered keep-alive and nine bytes of a frame behind, so each check
// after the second open has a leftover value that it would catch.
TEST_F(PortStream, OpenClearsCipherBuffersAndCount)
{
    Server.SetAnswerKeepAlive(false);
    StartPort();
    LogIn();
    // One tick at the interval of 30 seconds; with answers switched off the count stays above zero
    // until the connection is opened again.
    Clock.Advance(30000);
    ASSERT_TRUE(Server.WaitForReceived("keepAlive", 1, Bound));
    // Half a frame stays behind when the connection is closed.
    Server.SendRaw(Server.Frame(MessageText()).left(9));
    ASSERT_TRUE(WaitForBufferedFrame(9));
    ASSERT_TRUE(SendAs<TCloseSocketReply>(std::make_unique<TCloseSocketMsg>()));

    ASSERT_TRUE(Open());
    EXPECT_FALSE(Port->Encrypted());
    EXPECT_TRUE(Port->GetEncryptionKey().isEmpty());
    EXPECT_EQ(Port->BufferedFrameBytes(), 0);
    EXPECT_EQ(Port->Unanswered(), 0);
    // Plain again: the server reads the initRequest.
    EXPECT_TRUE(Init());
}

TEST_F(PortStream, BytesBeforeTheNextBraceAreSkipped)
{
    StartPort();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Init());
    // The port reports the five bytes before the brace once and goes on reading at the brace. The
    // connection stays up, unlike after an oversize frame, as the Connect below shows.
    Server.SendRaw("junk~" + MessageText().toUtf8());
    EXPECT_TRUE(Next<TProtocolErrorMsg>()) << LastOther.toStdString();
    EXPECT_TRUE(Next<MMessageEvent>()) << LastOther.toStdString();
    EXPECT_TRUE(Connect());
}

TEST_F(PortStream, UnparsableTextIsLoggedMasked)
{
    StartPort();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Init());
    // "bogus" is no known kind of message, so parsing fails, but the text still contains a
    // message=[( row and the masking rule for it applies.
    Server.SendMessage("{[bogus~ok~F]~message=[(firstName=\"Ann\"~lastName=\"Lee\"~phone=\"555-0100\")]}");
    EXPECT_TRUE(Next<TProtocolErrorMsg>()) << LastOther.toStdString();
    const QString log = Log.Text();
    EXPECT_EQ(Log.Count("HandleTCPMsg", "Failed to parse message"), 1);
    // Everything from the pair after lastName up to the closing bracket becomes three asterisks;
    // the names before it stay readable.
    EXPECT_TRUE(log.contains("lastName=\"Lee\"~***)]"));
    EXPECT_FALSE(log.contains("555-0100"));
}

// A reply that fails to parse does not count as an answer: the request stays pending and ends
// through its time-out.
TEST_F(PortStream, ReplyMissingAFieldIsNotDeliveredAndLoggedMasked)
{
    TCentralRule rule;
    // A reply without its required integers, and an event in the same write.
    rule.ReplyText = "{[reply~ok~F]~initRequest=[(result=ok~serverPingTime=30)]}" + MessageText();
    Server.SetRule("initRequest", rule);
    StartPort();
    ASSERT_TRUE(Open());
    auto request = std::make_unique<MInitRequest>("WS-1", "admin", "Quor Admin", "1.0", "");
    const std::shared_ptr<TRQMailBox> mailBox = request->MailBox();
    Port->Post(std::move(request));
    // The rest of the read is still handled.
    EXPECT_TRUE(Next<MMessageEvent>()) << LastOther.toStdString();
    // No wait is needed: the bad reply stands before the event in the same write, so its failure
    // was logged before the event was delivered.
    EXPECT_EQ(Log.Count("HandleTCPMsg", "Parsing of message failed: "), 1);
    // Dropped when its time is up.
    Clock.Advance(TRQQueue::DefaultWaitTime);
    mailBox->SetWaitTime(Bound);
    EXPECT_EQ(mailBox->GetMessage(), nullptr);
}

// ---- Masking of personal data in the log ---------------------------------------------------

struct TMaskCase
{
    // Becomes part of the test's name, so it must be unique and use only letters, digits or
    // underscores.
    const char *Name;
    const char *Text;
    const char *Masked;
};

class PortMasking : public ::testing::TestWithParam<TMaskCase>
{
};

TEST_P(PortMasking, Table)
{
    // A plain function from text to text, so these rows need neither a port thread nor a server.
    EXPECT_EQ(TRQPort::MaskPersonalData(GetParam().Text), GetParam().Masked);
}

// A rule needs its message name, the pair that marks the start and an end; if one is missing the
// text stays as it is. In "message" only the pair after lastName is masked, so k=1 survives, while
// "deliverMail" loses all that follows soFar=1. The piece found is replaced wherever it occurs: in
// "everyOccurrence" the p="5" after the row goes too. The row names become the test names.
INSTANTIATE_TEST_SUITE_P(
    Rows, PortMasking,
    ::testing::Values(
        TMaskCase{"agentGUIState", "x~agentGUIState=[(a=1~udataDistributed=2~p=\"x\"~q=3)]}",
                  "x~agentGUIState=[(a=1~udataDistributed=2~***)]}"},
        TMaskCase{"announceContact", "announceContact=[(domainName=d~caller=\"Bob\"~n=1)]",
                  "announceContact=[(domainName=d~***)]"},
        TMaskCase{"contactDataKeyChanged", "contactDataKeyChanged=[(keyName=k~value=\"Oslo\")]",
                  "contactDataKeyChanged=[(keyName=k~***)]"},
        TMaskCase{"deliverChatEntryTwice",
                  "deliverChatEntry=[(alias=a~text=\"hi\"~n=1)~(alias=b~text=\"yo\"~n=2)]",
                  "deliverChatEntry=[(alias=a~***~n=1)~(alias=b~***~n=2)]"},
        TMaskCase{"deliverData", "deliverData=[(soFar=1~name=\"Eve\")]", "deliverData=[(soFar=1~***)]"},
        TMaskCase{"deliverMail", "deliverMail=[(soFar=1~from=\"e@x\")]", "deliverMail=[(soFar=1~***)]"},
        TMaskCase{"message", "message=[(lastName=\"Lee\"~phone=\"5\"~k=1)]",
                  "message=[(lastName=\"Lee\"~***~k=1)]"},
        TMaskCase{"messageLastPair", "message=[(lastName=\"Lee\"~phone=\"5\")]",
                  "message=[(lastName=\"Lee\"~***)]"},
        TMaskCase{"sendChatEntry", "sendChatEntry=[(contactId=7~text=\"secret\")]",
                  "sendChatEntry=[(contactId=7~***)]"},
        TMaskCase{"sendMailWithId", "sendMail=[(n=1~id=2~from=f~to=\"t@x\")]",
                  "sendMail=[(n=1~id=2~from=f~***)]"},
        TMaskCase{"sendMailWithoutMailOrId", "sendMail=[(from=f~to=\"t@x\")]",
                  "sendMail=[(from=f~to=\"t@x\")]"},
        TMaskCase{"sendSms", "sendSms=[(destAddress=\"+47\"~text=\"hi\"~n=1)]",
                  "sendSms=[(destAddress=\"+47\"~***~n=1)]"},
        TMaskCase{"caseIgnored", "MESSAGE=[(LASTNAME=\"Lee\"~phone=\"5\")]",
                  "MESSAGE=[(LASTNAME=\"Lee\"~***)]"},
        TMaskCase{"everyOccurrence", "message=[(lastName=x~p=\"5\")] again p=\"5\"",
                  "message=[(lastName=x~***)] again ***"},
        TMaskCase{"markerMissing", "message=[(firstName=\"Ann\"~phone=\"5\")]",
                  "message=[(firstName=\"Ann\"~phone=\"5\")]"},
        TMaskCase{"endMissing", "deliverData=[(soFar=1~name=\"Eve\"", "deliverData=[(soFar=1~name=\"Eve\""},
        TMaskCase{"noRow", "keepAlive=[]", "keepAlive=[]"}),
    [](const ::testing::TestParamInfo<TMaskCase> &info) { return std::string(info.param.Name); });

using PortMaskingLog = PortFixture;

TEST_F(PortMaskingLog, SensitiveLoggingShowsPersonalData)
{
    // The order matters: Log gathers text over both rounds, so with true first the number would
    // still be there when the masked round is checked.
    for (const bool sensitive : {false, true}) {
        Port = std::make_unique<TAdminPort>(&Owner);
        Port->SetClock(Clock.Function());
        // Set before start, so the first logged line already follows it; StartPort has no place
        // for this call, hence the set-up by hand.
        Port->SetLogSensitiveSource([sensitive] { return sensitive; });
        Port->start();
        ASSERT_TRUE(Open());
        ASSERT_TRUE(Init());
        Server.SendMessage(MessageText());
        ASSERT_TRUE(Next<MMessageEvent>()) << LastOther.toStdString();
        EXPECT_EQ(Log.Text().contains("555-0100"), sensitive) << sensitive;
        // Ends this round's thread before the next round creates its own port on the same owner
        // and server.
        Port.reset();
    }
}
