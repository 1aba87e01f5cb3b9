/*
 * Runs the port thread as one loop: take at most one queued owner message, wait a short step for
 * socket data or a wake-up, then check the timers. Outgoing messages are converted to protocol
 * texts and, once the session is encrypted, enciphered before the socket gets them. Received bytes
 * go the other way, through Decrypt when needed, then HandlePlainBytes and HandleOneMessage, to
 * the pending request or the owner's queue. While a request is pending, the queue is left alone,
 * so at most one is in flight. The key and its cipher are shared with other threads under
 * FKeyLock.
 */
#include "rqport.h"

#include "framecipher.h"
#include "sessionmsgs.h"

#include "base/exceptions.h"
#include "base/logger.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

// Kept as finished wire text, so CheckAlive can send it without the subclass conversions.
const QByteArray TRQPort::KeepAliveText = QByteArrayLiteral("{[request~ok~F]~keepAlive=[]}");

bool MInitRequest::IsReply(const TRQMessage *Msg) const
{
    // A dynamic_cast of nullptr gives nullptr, so a message that converted to nothing never counts
    // as the reply.
    return dynamic_cast<const MInitRequestReply *>(Msg) != nullptr;
}

// ---- Masking of personal data ------------------------------------------------------

namespace {

// One entry of the masking table: Contains and AlsoOneOf decide whether the rule applies, the
// other fields what it hides. The hidden part starts after the first "~" behind the marker, so the
// marker's own value stays readable.
struct TMaskRule
{
    QStringList Contains;  // any of these
    QStringList AlsoOneOf; // and, when not empty, one of these
    QString Marker;
    bool RestOfList; // else the next pair
    bool EachOccurrence;
};

const QList<TMaskRule> &MaskRules()
{
    // The order matters: MaskPersonalData applies the first rule that fits and tries no later one.
    // The list is built once, on the first call.
    static const QList<TMaskRule> rules = {
        {{"agentGUIState=["}, {}, "udataDistributed=", true, false},
        {{"announceContact=["}, {}, "domainName=", true, false},
        {{"contactDataKeyChanged=["}, {}, "keyName=", true, false},
        {{"deliverChatEntry=["}, {}, "alias=", false, true},
        {{"deliverData=[", "deliverMail=["}, {}, "soFar=", true, false},
        {{"message=["}, {}, "lastName=", false, false},
        {{"sendChatEntry=["}, {}, "contactId=", true, false},
        {{"sendMail=["}, {"~mail=", "~id="}, "from=", true, false},
        {{"sendSms=["}, {}, "destAddress=", false, false},
    };
    return rules;
}

// Gives false for an empty list, which is why the caller tests AlsoOneOf for emptiness separately.
bool ContainsAny(const QString &Text, const QStringList &Parts)
{
    for (const QString &part : Parts) {
        if (Text.contains(part, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

// The text the rule selects after the marker at MarkerPos; empty when the
// value's end or the selection's end is missing.
QString Selection(const QString &Text, qsizetype MarkerPos, const TMaskRule &Rule)
{
    // With marker "alias=" and "alias=[a]~text=[hi]~id=[1])]", the start is at "text". The next
    // pair alone gives "text=[hi]"; RestOfList would give "text=[hi]~id=[1]".
    const qsizetype tilde = Text.indexOf(u'~', MarkerPos + Rule.Marker.size());
    if (tilde < 0) {
        return QString();
    }
    const qsizetype start = tilde + 1;
    const qsizetype listEnd = Text.indexOf(QStringLiteral(")]"), start);
    qsizetype end = listEnd;
    if (!Rule.RestOfList) {
        const qsizetype nextTilde = Text.indexOf(u'~', start);
        // A "~" beyond the list's end belongs to something else, so the last pair of a list ends
        // at ")]" instead.
        if (nextTilde >= 0 && (listEnd < 0 || nextTilde < listEnd)) {
            end = nextTilde;
        }
    }
    if (end < 0) {
        return QString();
    }
    return Text.mid(start, end - start);
}

} // namespace

QString TRQPort::MaskPersonalData(const QString &Text)
{
    for (const TMaskRule &rule : MaskRules()) {
        if (!ContainsAny(Text, rule.Contains)) {
            continue;
        }
        if (!rule.AlsoOneOf.isEmpty() && !ContainsAny(Text, rule.AlsoOneOf)) {
            continue;
        }
        QStringList selected;
        qsizetype pos = Text.indexOf(rule.Marker, 0, Qt::CaseInsensitive);
        while (pos >= 0) {
            const QString sel = Selection(Text, pos, rule);
            if (!sel.isEmpty()) {
                selected << sel;
            }
            if (!rule.EachOccurrence) {
                break;
            }
            // Continues behind the marker just found, so the search moves forward and ends.
            pos = Text.indexOf(rule.Marker, pos + rule.Marker.size(), Qt::CaseInsensitive);
        }
        // The selections are collected from the untouched text first and replaced afterwards, so
        // the positions found above stay valid during the search. Replacing goes by content: the
        // same text is masked wherever else it occurs in the message.
        QString result = Text;
        for (const QString &sel : selected) {
            result.replace(sel, QStringLiteral("***"));
        }
        return result;
    }
    return Text;
}

// ---- TRQPort ------------------------------------------------------------------------

TRQPort::TRQPort(IRQMsgHandler *Owner, QObject *Parent)
    : TRQThread(Parent), FOwner(Owner), FSocket(std::make_unique<TRQSocket>())
{
    // Non-blocking, so that DrainWake returns at once when nobody has posted, instead of holding
    // up the loop.
    FWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    PortDebug("Create", "finished");
}

TRQPort::~TRQPort()
{
    // Comes before the descriptor is closed, because Execute polls and reads that descriptor.
    Stop();
    if (FWakeFd >= 0) {
        ::close(FWakeFd);
    }
    PortDebug("Destroy", "Socket thread being destroyed");
}

// Uses the dynamic type, so a subclass logs under its own name. Inside the constructor and
// destructor of TRQPort the type is still, or again, TRQPort, and the entries made there carry
// that name.
QString TRQPort::LogModule() const
{
    const char *mangled = typeid(*this).name();
    int status = 0;
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    // The demangled name is allocated with malloc and belongs to the caller; free accepts the
    // nullptr of a failed call, after which the mangled name is used.
    std::free(demangled);
    return QStringLiteral("PortU.") + name;
}

// Asks the source anew for each text, so a changed setting takes effect with the next log entry.
QString TRQPort::MaskForLog(const QString &Text) const
{
    if (FLogSensitive && FLogSensitive()) {
        return Text;
    }
    return MaskPersonalData(Text);
}

// Only Params pass through the masking; Description is logged as it stands. Message texts
// therefore have to be passed as parameters.
void TRQPort::PortDebug(const QString &Function, const QString &Description, const QStringList &Params) const
{
    QStringList masked;
    for (const QString &p : Params) {
        masked << MaskForLog(p);
    }
    LogDebug(LogModule(), Function, Description, masked);
}

void TRQPort::PortError(const QString &Function, const QString &Description, const QStringList &Params) const
{
    QStringList masked;
    for (const QString &p : Params) {
        masked << MaskForLog(p);
    }
    LogError(LogModule(), Function, Description, masked);
}

void TRQPort::SetClock(TClock Clock)
{
    FClock = std::move(Clock);
}

void TRQPort::SetLogSensitiveSource(std::function<bool()> Source)
{
    FLogSensitive = std::move(Source);
}

// The time base of the reply deadline, the frame timeout and the keep-alive tick. The steady clock
// does not jump when the system time is changed.
qint64 TRQPort::Now() const
{
    if (FClock) {
        return FClock();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TRQPort::Post(std::unique_ptr<TRQMessage> Item)
{
    // Queued before the wake-up is written. The other way round, the loop could wake, find no
    // message and sleep for another step.
    TRQThread::Post(std::move(Item));
    if (FWakeFd >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(FWakeFd, &one, sizeof one);
    }
}

// Reading an eventfd returns its whole count and resets it to 0, so one read clears several posts.
// Without it the descriptor would stay readable and the loop would spin. No message is lost by
// this, since the loop looks at the queue itself on each pass.
void TRQPort::DrainWake()
{
    if (FWakeFd >= 0) {
        quint64 value = 0;
        [[maybe_unused]] const ssize_t n = ::read(FWakeFd, &value, sizeof value);
    }
}

void TRQPort::SetEncryptionKey(const QByteArray &Key)
{
    // Key and cipher change under one lock, so another thread cannot see the new key with the old
    // cipher.
    std::lock_guard lock(FKeyLock);
    FKey = Key;
    FCipher = std::make_unique<TDesEncryptDecrypt>(Key);
}

QByteArray TRQPort::GetEncryptionKey() const
{
    std::lock_guard lock(FKeyLock);
    return FKey;
}

// Gives an empty array when there is no key; DoSendData takes empty output for non-empty input as
// that error.
QByteArray TRQPort::Encrypt(const QByteArray &Plain)
{
    std::lock_guard lock(FKeyLock);
    if (!FCipher) {
        return QByteArray();
    }
    return FCipher->Encrypt(Plain);
}

void TRQPort::StopKeepAlive()
{
    // The exchange lets only the call that really stops the timer reset the count.
    if (FTimerRunning.exchange(false)) {
        FUnanswered = 0;
    }
}

void TRQPort::StartKeepAlive()
{
    // The tick and the count are set before the flag, so a running timer has a valid next tick.
    // The first keep-alive is due one full interval from now.
    FNextTick = Now() + FPingInterval.load();
    FUnanswered = 0;
    FTimerRunning = true;
}

// Run before each open, so that bytes, mode and key of the previous connection cannot reach the
// next one. A key set before the open request is handled is dropped here too and has to be set
// afterwards.
void TRQPort::ClearStreamState()
{
    FEncrypted = false;
    FCipherBuffer.clear();
    FBufferedFrameBytes = 0;
    FMsgBuffer.clear();
    // -1 means that no frame is under way, which keeps the frame timeout in CheckTimers off.
    FFrameStarted = -1;
    FUnanswered = 0;
    std::lock_guard lock(FKeyLock);
    FCipher.reset();
    FKey.clear();
}

// Ends the wait without an answer: the request gets nullptr, and clearing the flag lets Execute
// take queued messages again.
void TRQPort::ClearPending()
{
    FAwaitingReply = false;
    if (FPending) {
        FPending->Reply(nullptr);
        FPending.reset();
    }
}

void TRQPort::AwaitReply(std::unique_ptr<TSyncMsg> Request)
{
    // Read before the move, which leaves Request empty. With a wait time of 5000 and the clock at
    // 20000, CheckTimers drops the request from 25000 on.
    FReplyDeadline = Now() + Request->MailBox()->WaitTime();
    FPending = std::move(Request);
    FAwaitingReply = true;
}

void TRQPort::ConnectionBroken(const QString &Text, int Code)
{
    if (FSocket->Connected()) {
        FSocket->Close();
    }
    ClearPending();
    // Keeps CheckTimers from reporting a frame timeout for a connection already given up.
    FFrameStarted = -1;
    if (FOwner) {
        FOwner->Post(std::make_unique<TConnectionBrokenMsg>(Text, Code));
    }
    StopKeepAlive();
}

bool TRQPort::DoSendData(const QByteArray &Bytes, bool Quiet)
{
    QByteArray data = Bytes;
    // Read once, so that the enciphering and the framing told to the socket agree for this send.
    const bool framed = FEncrypted.load();
    int rc = 0;
    if (framed) {
        data = Encrypt(Bytes);
        if (data.isEmpty() && !Bytes.isEmpty()) {
            PortError("DoSendData", "No session key for an encrypted connection");
            // A missing key takes the same path as a socket error: nothing is sent in plain, and
            // the connection is closed.
            rc = EINVAL;
        }
    }
    if (rc == 0) {
        rc = FSocket->DoSendData(data, framed);
    }
    if (rc == 0) {
        return true;
    }
    if (Quiet) {
        PortDebug("DoSendData", "Send to server failed", {QString::number(rc)});
    } else {
        if (FOwner) {
            FOwner->Post(std::make_unique<TConnectionBrokenMsg>("Socket Closed", rc));
        }
        PortError("DoSendData", "Message from Owner could not be sent on socket!", {QString::number(rc)});
    }
    // A failed send ends the connection. A request already registered with AwaitReply is answered
    // with nullptr and destroyed here, so callers must not touch it after the send.
    StopKeepAlive();
    ClearPending();
    if (FSocket->Connected()) {
        FSocket->Close();
    }
    return false;
}

void TRQPort::Execute()
{
    PortDebug(
        "Execute", "Started",
        {"ThreadId: " + QString::number(ThreadId()), "ParentThreadId: " + QString::number(ParentThreadId())});
    while (!Terminated()) {
        // A pending request holds back everything queued, close requests included, until its
        // reply, its deadline or a broken connection clears the flag.
        if (!FAwaitingReply && HasMessages()) {
            std::unique_ptr<TRQMessage> item = Handler()->GetMessage();
            // An exception costs only the message that raised it; the thread goes on.
            try {
                HandleQueueMsg(std::move(item));
            } catch (const std::exception &e) {
                PortError("Execute", "Exception HandleQueueMsg",
                          {GetExceptionMessage(e), ExceptionClassName(e)});
            }
        }
        // HandleQueueMsg may just have ended the thread, in which case there is nothing more to
        // wait for.
        if (Terminated()) {
            break;
        }
        if (!FSocket->Connected()) {
            // Without a connection only the wake descriptor is watched. If it could not be
            // created, poll gets no descriptors and serves as a sleep of one step.
            pollfd fd{FWakeFd, POLLIN, 0};
            ::poll(&fd, FWakeFd >= 0 ? 1 : 0, LoopStep);
        } else if (FSocket->WaitForData(LoopStep, FWakeFd)) {
            try {
                HandleTCPMsg();
            } catch (const std::exception &e) {
                PortError("Execute", "Exception HandleTCPMsg",
                          {GetExceptionMessage(e), ExceptionClassName(e)});
            }
        }
        DrainWake();
        try {
            CheckTimers();
        } catch (const std::exception &e) {
            PortDebug("Execute", "PeekMessage", {GetExceptionMessage(e)});
        }
    }
    // A request still in flight when the loop ends gets its nullptr answer here.
    ClearPending();
    PortDebug("Execute", "Thread terminated");
}

// Handles the port's own requests by type first; what remains is converted by the subclass and
// sent. Each path for a synchronous request either replies at once or hands the request to
// AwaitReply.
void TRQPort::HandleQueueMsg(std::unique_ptr<TRQMessage> Item)
{
    if (!Item) {
        return;
    }
    if (auto *open = dynamic_cast<TOpenSocketMsg *>(Item.get())) {
        PortDebug("HandleQueueMsg", "Open socket msg received",
                  {open->Host(), QString::number(open->Port())});
        // Every connection starts in plain mode with nothing buffered.
        ClearStreamState();
        const int rc = FSocket->Open(open->Host(), open->Port());
        open->Reply(std::make_unique<TOpenSocketReply>(rc == 0 ? "ok" : "error", rc));
        return;
    }
    if (auto *init = dynamic_cast<MInitRequest *>(Item.get())) {
        // While this is set, a close by the server is not reported as a broken connection;
        // HandleControlMsg clears it on an "ok" result.
        FInitPending = true;
        FClosing = false;
        std::unique_ptr<TGravonMsg> msg = OwnerToAPIMsg(*init);
        if (!msg) {
            init->Reply(nullptr);
            return;
        }
        const QString text = TParser::MsgToText(*msg);
        PortDebug("HandleQueueMsg", "InitReq received from Owner", {text});
        // Awaited from before the send: a failed send answers it nil.
        Item.release();
        AwaitReply(std::unique_ptr<TSyncMsg>(init));
        DoSendData(text.toUtf8(), false);
        return;
    }
    if (auto *unreg = dynamic_cast<MUnregisterAndTerminate *>(Item.get())) {
        std::unique_ptr<TGravonMsg> msg = OwnerToAPIMsg(*unreg);
        PortDebug("HandleQueueMsg", "UnregisterAndTerminate received from Owner");
        // Sent quietly, since the connection is closed right after and a failure needs no report
        // to the owner.
        if (msg && FSocket->Connected()) {
            DoSendData(TParser::MsgToText(*msg).toUtf8(), true);
        }
        const int rc = FSocket->Close();
        StopKeepAlive();
        if (rc != 0) {
            PortDebug("HandleQueueMsg", "Closing the socket failed", {QString::number(rc)});
        }
        unreg->Reply(std::make_unique<MUnregisterAndTerminateReply>(rc == 0 ? "ok" : "error", rc));
        // Comes after the reply, so the requester has its result before the loop ends.
        Terminate();
        return;
    }
    if (auto *close = dynamic_cast<TCloseSocketMsg *>(Item.get())) {
        FClosing = true;
        PortDebug("HandleQueueMsg", "Close socket message received");
        const int rc = FSocket->Close();
        StopKeepAlive();
        ClearPending();
        close->Reply(std::make_unique<TCloseSocketReply>(rc == 0 ? "ok" : "error", rc));
        return;
    }
    // nullptr for an asynchronous message, which is sent without waiting for anything.
    auto *sync = dynamic_cast<TSyncMsg *>(Item.get());
    std::unique_ptr<TGravonMsg> msg = OwnerToAPIMsg(*Item);
    if (!msg) {
        if (sync) {
            sync->Reply(nullptr);
        }
        return;
    }
    PortDebug("HandleQueueMsg", "Message from Owner received",
              {TParser::MsgToMaskedText(*msg, SensitiveProtocolKeys())});
    if (sync) {
        // Gives up ownership before the new pointer takes the same object, so that it has one
        // owner. The protocol message was built beforehand and no longer needs the request.
        Item.release();
        AwaitReply(std::unique_ptr<TSyncMsg>(sync));
    }
    DoSendData(TParser::MsgToText(*msg).toUtf8(), false);
}

void TRQPort::HandleTCPMsg()
{
    QByteArray bytes;
    int received = 0;
    const int rc = FSocket->Receive(-1, bytes, received);
    // Success with no bytes is treated like an error: both mean the connection has ended.
    if (rc == 0 && received > 0) {
        if (FEncrypted) {
            HandlePlainBytes(Decrypt(bytes));
        } else {
            HandlePlainBytes(bytes);
        }
        return;
    }
    // A close is news to the owner only in normal operation, not during the initRequest, after an
    // unregister message or after a close request.
    if (!FInitPending && !FUnregistered && !FClosing) {
        FSocket->Close();
        ClearPending();
        if (FOwner) {
            FOwner->Post(std::make_unique<TConnectionBrokenMsg>("Socket Closed", rc));
        }
        PortDebug("HandleTCPMsg", "Socket Close Detected, sending ConnectionBrokenMsg",
                  {QString::number(rc)});
        StopKeepAlive();
    } else {
        // Not reported; the owner gives up waiting or closes on its own.
        PortDebug("HandleTCPMsg", "Socket closed by the server", {QString::number(rc)});
        FSocket->Close();
    }
}

// Returns the plain text of the frames completed by these bytes and keeps an unfinished rest in
// FCipherBuffer for the next read. The lock covers only the cipher work; errors are reported after
// it is released.
QByteArray TRQPort::Decrypt(const QByteArray &Received)
{
    QByteArray plain;
    bool noKey = false;
    {
        std::lock_guard lock(FKeyLock);
        if (!FCipher) {
            noKey = true;
        } else {
            const qsizetype before = FCipherBuffer.size() + Received.size();
            plain = DecryptMsgs(*FCipher, Received, FCipherBuffer);
            if (FCipherBuffer.isEmpty()) {
                // The timeout runs per frame, not per read. With 10 bytes buffered and 30
                // received, before is 40: if 40 remain, no frame was completed and the old start
                // time stands; if 12 remain, they begin a new frame and the time restarts. Bytes
                // trickling in therefore do not extend the limit.
                FFrameStarted = -1;
            } else if (FFrameStarted < 0 || FCipherBuffer.size() < before) {
                FFrameStarted = Now();
            }
            FBufferedFrameBytes = FCipherBuffer.size();
        }
    }
    if (noKey) {
        PortError("HandleTCPMsg", "No session key for an encrypted connection");
        if (FOwner) {
            FOwner->Post(std::make_unique<TProtocolErrorMsg>());
        }
        ConnectionBroken("Protocol Error", 0);
        return QByteArray();
    }
    // The announced length is checked as soon as the header is there, before the body is
    // collected. The size test must come first, as the length is read from the buffer. Exactly
    // 16777216 is still accepted.
    if (FCipherBuffer.size() >= FrameHeaderLength && qint64(ReadUInt32BE(FCipherBuffer)) > MaxFrameLength) {
        PortError("HandleTCPMsg", "Frame too long, Disconnecting",
                  {QString::number(ReadUInt32BE(FCipherBuffer))});
        FCipherBuffer.clear();
        FBufferedFrameBytes = 0;
        if (FOwner) {
            FOwner->Post(std::make_unique<TProtocolErrorMsg>());
        }
        ConnectionBroken("Protocol Error", 0);
        // The whole frames before it are still handled.
    }
    return plain;
}

// Cuts the bytes into messages and handles them in order until only an incomplete one is left,
// which waits in FMsgBuffer for the next read.
void TRQPort::HandlePlainBytes(QByteArray Data)
{
    QString text;
    while (true) {
        // Checked only with an empty buffer, since otherwise the bytes continue a message already
        // begun. For "xx{a}" the junk is "xx" and the work goes on with "{a}".
        if (FMsgBuffer.isEmpty() && !Data.isEmpty() && Data.front() != '{') {
            // Skip to the start of the next message.
            const qsizetype start = Data.indexOf('{');
            const QByteArray junk = start < 0 ? Data : Data.left(start);
            PortError("HandleTCPMsg", "Malformed message: ", {QString::fromUtf8(junk)});
            if (FOwner) {
                FOwner->Post(std::make_unique<TProtocolErrorMsg>());
            }
            Data = start < 0 ? QByteArray() : Data.mid(start);
        }
        if (!TParser::GetNextMsg(text, Data, FMsgBuffer)) {
            if (FMsgBuffer.size() > MaxFrameLength) {
                // A message that never ends would otherwise grow the buffer without bound.
                PortError("HandleTCPMsg", "Message too long, Disconnecting",
                          {QString::number(FMsgBuffer.size())});
                FMsgBuffer.clear();
                if (FOwner) {
                    FOwner->Post(std::make_unique<TProtocolErrorMsg>());
                }
                ConnectionBroken("Protocol Error", 0);
            }
            break;
        }
        // Remembered beforehand because handling the message may switch the mode.
        const bool wasEncrypted = FEncrypted;
        // Caught per message, so that the ones behind it in the same read are still handled.
        try {
            HandleOneMessage(text);
        } catch (const std::exception &e) {
            PortError("HandleTCPMsg", "Exception HandleTCPMsg",
                      {GetExceptionMessage(e), ExceptionClassName(e)});
        }
        // True only for the message that switches the mode, so the rest is decrypted once. Later
        // reads are decrypted in HandleTCPMsg.
        if (!wasEncrypted && FEncrypted && !Data.isEmpty()) {
            // "encrypt": the rest of this read is frames.
            Data = Decrypt(Data);
        }
    }
}

void TRQPort::HandleOneMessage(const QString &Text)
{
    std::unique_ptr<TGravonMsg> msg = TParser::TextToMsg(Text);
    if (!msg) {
        PortDebug("HandleTCPMsg", "Failed to parse message", {Text});
        if (FOwner) {
            FOwner->Post(std::make_unique<TProtocolErrorMsg>());
        }
        return;
    }
    // Comes before the conversion: keepAlive and encrypt end here, while initRequest and the
    // unregister messages only update the port's state and go on to the owner.
    if (HandleControlMsg(*msg)) {
        return;
    }
    std::unique_ptr<TRQMessage> result;
    try {
        result = APIToOwnerMsg(*msg);
    } catch (const ERQException &e) {
        PortError("HandleTCPMsg", "Parsing of message failed: ", {Text, e.Message()});
        return;
    }
    if (result && result->Silent()) {
        PortDebug("HandleTCPMsg", "\"Silent\" message parsed", {result->ClassName()});
    } else {
        PortDebug("HandleTCPMsg", "Message to client parsed",
                  {TParser::MsgToMaskedText(*msg, SensitiveProtocolKeys())});
    }
    // Other messages may arrive while a request waits; they go to the owner's queue and leave the
    // request pending.
    if (FAwaitingReply && FPending && FPending->IsReply(result.get())) {
        FPending->Reply(std::move(result));
        FPending.reset();
        FAwaitingReply = false;
        return;
    }
    if (FOwner) {
        FOwner->Post(std::move(result));
    }
}

bool TRQPort::HandleControlMsg(const TGravonMsg &Msg)
{
    const QString name = Msg.Body()->Name();
    if (name == QLatin1String("initRequest")) {
        const TKeyValueList *kv = Msg.Body()->GetAsKeyValueList(0);
        const int seconds = kv->GetAsInteger("serverPingTime");
        if (seconds <= 0) {
            PortDebug("HandleControlMsg", "KeepAlive disabled", {QString::number(seconds)});
            FPingInterval = 0;
            StopKeepAlive();
        } else {
            // Seconds to milliseconds, 30 becoming 30000; widened first so that a large value
            // cannot overflow int.
            FPingInterval = qint64(seconds) * 1000;
            // A timer already running keeps its next tick and picks up the new interval after it.
            if (!FTimerRunning) {
                StartKeepAlive();
            }
        }
        if (kv->GetAsString("result") == QLatin1String("ok")) {
            FInitPending = false;
        }
        return false;
    }
    if (name == QLatin1String("unregisterClient") || name == QLatin1String("unregister")) {
        FUnregistered = true;
        return false;
    }
    if (name == QLatin1String("keepAlive")) {
        // One keepAlive from the server clears the whole count, however many were unanswered.
        FUnanswered = 0;
        return true;
    }
    if (name == QLatin1String("encrypt")) {
        // Sets only the mode; the key comes separately through SetEncryptionKey and must be there
        // before the next frame is read or sent.
        FEncrypted = true;
        return true;
    }
    return false;
}

void TRQPort::CheckAlive()
{
    // With a limit of 3 and no answers, three ticks send and count 1, 2 and 3; the fourth finds 3
    // and gives the connection up.
    if (FUnanswered < MaxUnanswered) {
        // Counted before the send, so that a fast answer is never counted late.
        const int count = ++FUnanswered;
        if (DoSendData(KeepAliveText, false)) {
            PortDebug("CheckAlive", "CheckAlive sent", {QString::number(count)});
        }
        return;
    }
    ConnectionBroken("KeepAlive Failed", 0);
    PortError("CheckAlive", "No answer on KeepAlive, Disconnecting");
}

// Runs once per loop pass, so a deadline is noticed at the first pass after it, not at the exact
// moment.
void TRQPort::CheckTimers()
{
    const qint64 now = Now();
    if (FAwaitingReply && now >= FReplyDeadline) {
        PortError("CheckTimers", "Request unanswered, dropped",
                  {FPending ? FPending->ClassName() : QString()});
        // Only the request is dropped; the connection stays open. A reply arriving later is no
        // longer matched to this request.
        ClearPending();
    }
    // A frame begun at 5000 and still incomplete at 15000 breaks the connection, because the
    // stream cannot be read on without its rest.
    if (FFrameStarted >= 0 && now - FFrameStarted >= FrameTimeout) {
        PortError("CheckTimers", "Frame incomplete, Disconnecting", {QString::number(FCipherBuffer.size())});
        FCipherBuffer.clear();
        FBufferedFrameBytes = 0;
        ConnectionBroken("Frame Timeout", 0);
    }
    if (FTimerRunning && FSocket->Connected() && now >= FNextTick) {
        // Counted from now, not from the missed tick, so a delayed loop does not send several
        // keep-alives in a row.
        FNextTick = now + FPingInterval.load();
        CheckAlive();
    }
}
