/*
 * Plays a central server on a loopback port for clients that log in and exchange bracketed text
 * messages. One thread in Run accepts connections and reads bytes; Process cuts them into
 * messages, HandleMessage applies the rule for the message name, BuildReply makes the answer, and
 * Encode and Write send it. At log-in the client receives a public key and a time stamp, sends
 * back a session key, and after an accepted registration the connection can change from plain text
 * to encrypted frames. Other threads share the settings and the record of received messages under
 * Lock, and wait on Changed for progress.
 */
#include "centralserver.h"

#include "connection/framecipher.h"
#include "connection/gravonmsg.h"
#include "connection/msgparser.h"
#include "connection/rsamd5.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A steady clock, so a change of the system time neither shortens nor extends the lifetime.
qint64 NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One key pair per process: n, e, d in decimal.
struct TKeyPair
{
    // N and E are given to clients, while D serves RsaDecrypt. All three stay empty when the key
    // could not be made.
    QString N, E, D;
};

const TKeyPair &KeyPair()
{
    static TKeyPair pair;
    static std::once_flag once;
    // Servers in several threads may ask at the same moment; call_once makes one of them generate
    // the key while the others wait for it.
    std::call_once(once, [] {
        EVP_PKEY *pkey = EVP_RSA_gen(1024);
        BIGNUM *n = nullptr, *e = nullptr, *dd = nullptr;
        if (pkey && EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &n) == 1 &&
            EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_E, &e) == 1 &&
            EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_D, &dd) == 1) {
            auto dec = [](const BIGNUM *b) {
                char *text = BN_bn2dec(b);
                const QString s = QString::fromLatin1(text);
                OPENSSL_free(text);
                return s;
            };
            pair = {dec(n), dec(e), dec(dd)};
        }
        // The three numbers were allocated by the library for this caller and must be freed here.
        // BN_free ignores null, so this also holds when a call above failed.
        BN_free(n);
        BN_free(e);
        BN_free(dd);
        EVP_PKEY_free(pkey);
    });
    return pair;
}

// Textbook RSA decryption of a decimal cipher text; the plain bytes
// left-padded with zero bytes to Length.
QByteArray RsaDecrypt(const QString &Cipher, int Length)
{
    // Gives an empty array when the cipher text is empty, a number cannot be read or the result is
    // longer than Length. The big numbers are freed on each of these ways out.
    const TKeyPair &pair = KeyPair();
    BIGNUM *c = nullptr, *n = nullptr, *dd = nullptr;
    BIGNUM *m = BN_new();
    BN_CTX *ctx = BN_CTX_new();
    QByteArray out;
    const QByteArray cipher = Cipher.toLatin1();
    if (!cipher.isEmpty() && BN_dec2bn(&c, cipher.constData()) > 0 &&
        BN_dec2bn(&n, pair.N.toLatin1().constData()) > 0 &&
        BN_dec2bn(&dd, pair.D.toLatin1().constData()) > 0 && BN_mod_exp(m, c, dd, n, ctx) == 1) {
        // A big number has no leading zero bytes, so a key that begins with one comes out short.
        // With a Length of 8 and 7 bytes left, one zero byte is put back in front; without it the
        // key would have the wrong size.
        out.resize(BN_num_bytes(m));
        BN_bn2bin(m, reinterpret_cast<unsigned char *>(out.data()));
        if (out.size() <= Length) {
            out.prepend(QByteArray(Length - out.size(), '\0'));
        } else {
            out.clear();
        }
    }
    BN_free(c);
    BN_free(n);
    BN_free(dd);
    BN_free(m);
    BN_CTX_free(ctx);
    return out;
}

std::unique_ptr<TGravonMsg> NewMsg(const QString &Kind, const QString &Name)
{
    return std::make_unique<TGravonMsg>(std::make_unique<TMetaList>(Name),
                                        std::make_unique<THeader>(Kind, "ok"));
}

// Cuts the name out of a raw text without parsing it, so it also works on messages the parser
// refuses. In {[reply~ok~F]~keepAlive=[]} the first mark is at 12 and the second at 23, which
// gives mid(14, 9), keepAlive. Without both marks the name is empty.
QString NameOf(const QString &Text)
{
    const qsizetype start = Text.indexOf(QStringLiteral("]~"));
    if (start < 0) {
        return QString();
    }
    const qsizetype end = Text.indexOf(QStringLiteral("=["), start);
    return end < 0 ? QString() : Text.mid(start + 2, end - start - 2);
}

// The state of one client connection. The descriptor is not closed by a destructor: Run closes it
// before it drops the object.
struct TConn
{
    int Fd = -1;
    // Received frame bytes that do not yet make up a whole frame.
    QByteArray CipherIn;
    // Readable bytes, received plain or already decrypted, that do not yet make up a whole
    // message.
    QByteArray PlainIn;
    bool Encrypted = false;
    // Set by CloseConn, so that Run does not count the end of this connection as a close by the
    // client.
    bool ClosedByServer = false;
    // Created when registerClient brings a usable key, which is before Encrypted is set and also
    // happens when the log-in is refused.
    std::unique_ptr<TDesEncryptDecrypt> Cipher;
};

} // namespace

struct TCentralServer::Private
{
    mutable std::mutex Lock;
    mutable std::condition_variable Changed;
    std::thread Thread;
    // Atomic because Run reads it without taking Lock.
    std::atomic<bool> StopFlag = false;
    bool Running = false;
    int ListenFd = -1;
    // An eventfd that Run polls beside the sockets, so that Stop need not wait for the poll to
    // time out.
    int WakeFd = -1;
    quint16 Port = 0;
    int Lifetime = 60000;
    std::function<qint64()> Clock; // milliseconds; the steady clock when empty
    qint64 StartedMs = 0;

    QHash<QString, TCentralUser> Users;
    int ServerPingTime = 30;
    int CodePage = 28591;
    int AppSrvPort = 0;
    int AppSrvPingTime = 60;
    QString TimeStamp = QDateTime::currentDateTime().toString("yyyyMMdd hh:mm:ss");
    bool EncryptAfterRegister = true;
    QStringList FramesAfterEncrypt;
    bool AnswerKeepAlive = true;
    QHash<QString, TCentralRule> Rules;
    QHash<QString, TCentralHandler> Handlers;
    // The largest number of bytes handed to one send call; 0 sends as much as possible at once.
    int WriteChunk = 0;

    // Changed by the server thread alone, under Lock. The pointers keep a TConn at its address
    // when the vector grows or closes a gap.
    std::vector<std::unique_ptr<TConn>> Conns;
    // This record and the two counters after it are not reset by Start, so they cover all runs of
    // the same server object.
    QStringList Received;
    int Connections = 0;
    int ClientCloses = 0;
    // The key from the latest registerClient on any connection; empty when it could not be
    // decrypted.
    QByteArray SessionKey;
    bool LastRegisterAccepted = false;
    std::function<void(const QString &, const QByteArray &)> OnRegistered;

    qint64 Now() const { return Clock ? Clock() : NowMs(); }
    void Run();
    void Wake()
    {
        // An eventfd takes exactly eight bytes per write, hence the 64-bit type.
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(WakeFd, &one, sizeof one);
    }
    // All under Lock.
    void Write(TConn &Conn, const QByteArray &Bytes);
    QByteArray Encode(TConn &Conn, const QString &Text);
    void Process(TConn &Conn, const QByteArray &Bytes);
    void HandleMessage(TConn &Conn, const QString &Text);
    QString BuildReply(const QString &Name, const TGravonMsg *Msg, bool &SwitchToFrames);
    // Shuts the socket down but leaves the descriptor open. Run then reads the end of the stream,
    // closes the descriptor and removes the connection, so a loop over Conns may call this without
    // losing its place.
    void CloseConn(TConn &Conn)
    {
        if (!Conn.ClosedByServer) {
            Conn.ClosedByServer = true;
            ::shutdown(Conn.Fd, SHUT_RDWR);
        }
    }
};

void TCentralServer::Private::Write(TConn &Conn, const QByteArray &Bytes)
{
    if (Conn.ClosedByServer) {
        return;
    }
    qsizetype sent = 0;
    // One send may take fewer bytes than asked, so the loop goes on from what was accepted. With a
    // WriteChunk of 3, eight bytes go out as 3, 3 and 2.
    while (sent < Bytes.size()) {
        const qsizetype chunk =
            WriteChunk > 0 ? std::min<qsizetype>(WriteChunk, Bytes.size() - sent) : Bytes.size() - sent;
        // MSG_NOSIGNAL turns a write to a connection the peer has closed into an error return;
        // otherwise SIGPIPE would end the process.
        const ssize_t n = ::send(Conn.Fd, Bytes.constData() + sent, size_t(chunk), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            CloseConn(Conn);
            return;
        }
        sent += n;
    }
}

QByteArray TCentralServer::Private::Encode(TConn &Conn, const QString &Text)
{
    const QByteArray bytes = Text.toUtf8();
    if (Conn.Encrypted && Conn.Cipher) {
        return EncryptFrame(*Conn.Cipher, bytes);
    }
    return bytes;
}

// Takes whatever one recv gave, which may be part of a message or several of them. Leftovers wait
// in CipherIn or PlainIn for the next call.
void TCentralServer::Private::Process(TConn &Conn, const QByteArray &Bytes)
{
    if (Conn.Encrypted) {
        Conn.CipherIn.append(Bytes);
        while (Conn.CipherIn.size() >= FrameHeaderLength && Conn.Cipher) {
            const qint64 length = ReadUInt32BE(Conn.CipherIn);
            // The frame is still incomplete, so its header stays in the buffer and is read again
            // when more bytes arrive.
            if (Conn.CipherIn.size() - FrameHeaderLength < length) {
                break;
            }
            Conn.PlainIn.append(Conn.Cipher->Decrypt(Conn.CipherIn.mid(FrameHeaderLength, length)));
            Conn.CipherIn.remove(0, FrameHeaderLength + length);
        }
    } else {
        Conn.PlainIn.append(Bytes);
    }
    while (true) {
        const qsizetype start = Conn.PlainIn.indexOf('{');
        if (start < 0) {
            Conn.PlainIn.clear();
            return;
        }
        qsizetype end = -1;
        for (qsizetype i = start + 1; i < Conn.PlainIn.size(); ++i) {
            // A closing brace after a backslash belongs to the content, so {a\}b} ends at its last
            // brace. The search starts behind the opening brace, which keeps i - 1 inside the
            // buffer.
            if (Conn.PlainIn[i] == '}' && Conn.PlainIn[i - 1] != '\\') {
                end = i;
                break;
            }
        }
        if (end < 0) {
            // Keeps the unfinished message and drops the bytes before its opening brace.
            Conn.PlainIn.remove(0, start);
            return;
        }
        const QString text = QString::fromUtf8(Conn.PlainIn.constData() + start, end - start + 1);
        // The message must leave the buffer before it is handled, because HandleMessage may move
        // the rest of PlainIn to CipherIn when the connection changes to frames.
        Conn.PlainIn.remove(0, end + 1);
        HandleMessage(Conn, text);
        if (Conn.ClosedByServer) {
            return;
        }
    }
}

void TCentralServer::Private::HandleMessage(TConn &Conn, const QString &Text)
{
    // Recorded before any rule applies, so silent and closing rules still count the message. A
    // waiting thread gets Lock only after the server thread has finished with the received bytes,
    // by which time the reply has been written.
    Received << Text;
    Changed.notify_all();
    const std::unique_ptr<TGravonMsg> msg = TParser::TextToMsg(Text);
    const QString name = msg ? msg->Body()->Name() : NameOf(Text);
    const TCentralRule rule = Rules.value(name);
    if (rule.CloseOnReceipt) {
        CloseConn(Conn);
        return;
    }
    if (rule.Silent) {
        return;
    }
    bool switchToFrames = false;
    // A fixed ReplyText bypasses BuildReply, so no handler runs, no password is checked and the
    // connection does not change to frames.
    const QString reply =
        rule.ReplyText.isEmpty() ? BuildReply(name, msg.get(), switchToFrames) : rule.ReplyText;
    // The key alone does not start encryption; that takes switchToFrames below.
    if (name == QLatin1String("registerClient") && SessionKey.size() == SessionKeyLength) {
        Conn.Cipher = std::make_unique<TDesEncryptDecrypt>(SessionKey);
    }
    QByteArray out;
    for (const QString &event : rule.EventsBefore) {
        out += Encode(Conn, event);
    }
    if (!reply.isEmpty()) {
        out += Encode(Conn, reply);
    }
    if (switchToFrames && Conn.Cipher) {
        // On a plain connection the encrypt event has to be encoded before Encrypted is set, since
        // the client must read it as plain text. What is encoded after the switch goes out as
        // frames.
        out += Encode(Conn, TCentralServer::EncryptText());
        Conn.Encrypted = true;
        for (const QString &text : FramesAfterEncrypt) {
            out += Encode(Conn, text);
        }
        // What the client sends from now on is framed too.
        Conn.CipherIn = Conn.PlainIn;
        Conn.PlainIn.clear();
    }
    if (!out.isEmpty()) {
        Write(Conn, out);
    }
}

// Gives the reply text, or an empty one when nothing is to be sent, as for an unknown name.
// SwitchToFrames is set just by a successful registration; the caller makes the switch, because
// the reply itself still goes out in the old form.
QString TCentralServer::Private::BuildReply(const QString &Name, const TGravonMsg *Msg, bool &SwitchToFrames)
{
    // Stays null when the message could not be parsed or does not begin with a key-value list; the
    // log-in then works with empty fields.
    const TKeyValueList *in = nullptr;
    if (Msg && Msg->Body()->Count() > 0 && Msg->Body()->GetItemType(0) == itKeyValueList) {
        in = Msg->Body()->GetAsKeyValueList(0);
    }
    // A handler goes before the built-in replies, and an empty answer from it falls through to
    // them. It runs on the server thread with Lock held, so calling a method of the server that
    // takes Lock would block for good.
    if (const auto handler = Handlers.constFind(Name); Msg && handler != Handlers.constEnd()) {
        if (QString reply = (*handler)(*Msg); !reply.isEmpty()) {
            return reply;
        }
    }
    if (Name == QLatin1String("keepAlive")) {
        return AnswerKeepAlive ? TCentralServer::KeepAliveReply() : QString();
    }
    if (Name == QLatin1String("initRequest")) {
        auto msg = NewMsg("reply", Name);
        auto kv = std::make_unique<TKeyValueList>();
        kv->SetAsIdentifier("result", "ok");
        kv->SetAsInteger("serverPingTime", ServerPingTime);
        kv->SetAsInteger("timeoutRequestToServer", 10);
        kv->SetAsBool("encryptedTCPAgent", EncryptAfterRegister);
        kv->SetAsBool("ssoEnabled", false);
        kv->SetAsBool("ssoEnforced", false);
        kv->SetAsLiteral("pellorUrlCompanyName", "");
        kv->SetAsLiteral("ssoAdfsEndpoint", "");
        kv->SetAsLiteral("ssoCodeChallenge", "");
        kv->SetAsInteger("ssoLoopbackPort", 0);
        kv->SetAsInteger("ssoLoopbackPortSpan", 0);
        kv->SetAsInteger("ssoLoginTimeout", 60);
        kv->SetAsLiteral("onlineHelpBaseUrl", "");
        msg->Body()->SetAsKeyValueList(0, std::move(kv));
        // Names this server itself as the end point, with the port it actually listens on.
        auto endPoints = std::make_unique<TValueList>();
        endPoints->SetAsLiteral(0, "127.0.0.1");
        endPoints->SetAsNum(1, QString::number(Port));
        msg->Body()->SetAsValueList(1, std::move(endPoints));
        return TParser::MsgToText(*msg);
    }
    if (Name == QLatin1String("connectClient")) {
        auto msg = NewMsg("reply", Name);
        auto kv = std::make_unique<TKeyValueList>();
        kv->SetAsIdentifier("result", "ok");
        kv->SetAsLiteral("timeStamp", TimeStamp);
        const TKeyPair &pair = KeyPair();
        kv->SetAsLiteral("publicKey", QString("{%1,%2}").arg(pair.N, pair.E));
        kv->SetAsInteger("appSrvPortNumber", AppSrvPort);
        // A negative value leaves the field out of the reply, while 0 is still sent. For the code
        // page, 0 leaves it out.
        if (AppSrvPingTime >= 0) {
            kv->SetAsInteger("appSrvPingTime", AppSrvPingTime);
        }
        if (CodePage != 0) {
            kv->SetAsInteger("codePage", CodePage);
        }
        msg->Body()->SetAsKeyValueList(0, std::move(kv));
        return TParser::MsgToText(*msg);
    }
    if (Name == QLatin1String("registerClient")) {
        const QString userName = in ? in->GetAsString("userName") : QString();
        const QString password = in ? in->GetAsString("password") : QString();
        // Decrypted before the user is looked up, so a refused log-in also replaces the stored
        // key.
        SessionKey = RsaDecrypt(in ? in->GetAsString("encryptionKey") : QString(), SessionKeyLength);
        QString result = QStringLiteral("agentDoesNotExist");
        TCentralUser user;
        LastRegisterAccepted = false;
        if (Users.contains(userName)) {
            user = Users.value(userName);
            // The client proves the password by the hash of password and time stamp run together:
            // for abc and stamp T, the hash of abcT. The stamp must still be the one sent by
            // connectClient, so changing it in between makes the log-in fail.
            const QString expected = TMD5::HashText((user.Password + TimeStamp).toLatin1());
            // An account without a password never logs in (a new account has none until one is set).
            if (password == expected && !user.Password.isEmpty()) {
                // Says that the password matched. The account's Result may still be something
                // other than ok, such as passwordExpired.
                LastRegisterAccepted = true;
                result = user.Result;
            } else {
                result = QStringLiteral("passwordNotAccepted");
            }
        }
        auto msg = NewMsg("reply", Name);
        auto kv = std::make_unique<TKeyValueList>();
        kv->SetAsIdentifier("result", result);
        kv->SetAsInteger("pwdValidDays", user.PwdValidDays);
        kv->SetAsLiteral("userName", userName);
        kv->SetAsLiteral("company", user.Company);
        kv->SetAsLiteral("cwUrl", user.CwUrl);
        msg->Body()->SetAsKeyValueList(0, std::move(kv));
        auto areas = std::make_unique<TMetaList>();
        auto pairs = std::make_unique<TKeyValueList>();
        for (const auto &area : user.Areas) {
            pairs->SetAsLiteral(area.first, area.second);
        }
        areas->SetAsKeyValueList(0, std::move(pairs));
        msg->Body()->SetAsMetaList(1, std::move(areas));
        // An expired password does not start encryption, although the handler below is told of
        // that session as well.
        if (result == QLatin1String("ok") && EncryptAfterRegister && !SessionKey.isEmpty()) {
            SwitchToFrames = true;
        }
        // The system's REST gateway knows the session from then on (before the reply goes out).
        if ((result == QLatin1String("ok") || result == QLatin1String("passwordExpired")) && OnRegistered &&
            SessionKey.size() == SessionKeyLength) {
            OnRegistered(TimeStamp, SessionKey);
        }
        return TParser::MsgToText(*msg);
    }
    if (Name == QLatin1String("deleteCallRecord")) {
        auto msg = NewMsg("reply", Name);
        auto kv = std::make_unique<TKeyValueList>();
        kv->SetAsIdentifier("result", "ok");
        msg->Body()->SetAsKeyValueList(0, std::move(kv));
        return TParser::MsgToText(*msg);
    }
    if (Name == QLatin1String("changeCallbackRecord")) {
        auto msg = NewMsg("reply", Name);
        auto kv = std::make_unique<TKeyValueList>();
        kv->SetAsIdentifier("result", "ok");
        kv->SetAsInteger("dbError", 0);
        msg->Body()->SetAsKeyValueList(0, std::move(kv));
        return TParser::MsgToText(*msg);
    }
    return QString();
}

// The body of the server thread. It ends on StopFlag or at the end of the lifetime, then closes
// the clients; the listening socket and WakeFd are left to Stop.
void TCentralServer::Private::Run()
{
    while (!StopFlag) {
        if (Now() - StartedMs >= Lifetime) {
            break;
        }
        std::vector<pollfd> fds;
        fds.push_back({ListenFd, POLLIN, 0});
        fds.push_back({WakeFd, POLLIN, 0});
        {
            // Lock covers just the copying of the descriptors. Holding it during the poll would
            // keep other threads waiting for up to 100 milliseconds.
            std::lock_guard lock(Lock);
            for (const auto &conn : Conns) {
                fds.push_back({conn->Fd, POLLIN, 0});
            }
        }
        // The time limit brings the loop back to the lifetime test even when nothing arrives. An
        // interrupted poll goes the same way.
        if (::poll(fds.data(), nfds_t(fds.size()), 100) <= 0) {
            continue;
        }
        if (fds[1].revents & POLLIN) {
            quint64 value = 0;
            // Reading sets the event counter back to 0; otherwise each following poll would return
            // at once.
            [[maybe_unused]] const ssize_t n = ::read(WakeFd, &value, sizeof value);
        }
        std::lock_guard lock(Lock);
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                const int one = 1;
                // Without this the system could merge small writes again, and the pieces made by
                // WriteChunk would not go out separately.
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                auto conn = std::make_unique<TConn>();
                conn->Fd = fd;
                Conns.push_back(std::move(conn));
                ++Connections;
                Changed.notify_all();
            }
        }
        // The first two entries are the listening socket and WakeFd, so the clients start at 2.
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            // Looked up by descriptor, since an erase earlier in this loop shifts the positions.
            // The accept comes before the closes here, so a new client cannot have the number of
            // one closed in the same pass.
            auto it =
                std::find_if(Conns.begin(), Conns.end(), [&](const auto &c) { return c->Fd == fds[i].fd; });
            if (it == Conns.end()) {
                continue;
            }
            TConn &conn = **it;
            char buffer[4096];
            const ssize_t got = ::recv(conn.Fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                Process(conn, QByteArray(buffer, got));
                continue;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // Reached at the end of the stream or on an error, whichever side caused it; the flag
            // tells the two sides apart.
            if (!conn.ClosedByServer) {
                ++ClientCloses;
            }
            ::close(conn.Fd);
            // Destroys the TConn, so conn must not be used after this.
            Conns.erase(it);
            Changed.notify_all();
        }
    }
    std::lock_guard lock(Lock);
    for (const auto &conn : Conns) {
        ::close(conn->Fd);
    }
    Conns.clear();
    // Cleared together with the notification under Lock, which releases WaitStopped.
    Running = false;
    Changed.notify_all();
}

// ---- TCentralServer ------------------------------------------------------------------------

TCentralServer::TCentralServer() : d(std::make_unique<Private>())
{
}

TCentralServer::~TCentralServer()
{
    Stop();
}

// Can be called again on a running server, which is stopped first. On failure no thread has been
// started and the listening socket is closed again.
bool TCentralServer::Start(quint16 Port)
{
    Stop();
    // Makes the key pair now, so that the first client does not wait for it and it takes nothing
    // from the lifetime.
    KeyPair();
    d->ListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (d->ListenFd < 0) {
        return false;
    }
    const int one = 1;
    // Lets a fixed port be bound again soon after an earlier run, while old connections still
    // linger in the system.
    setsockopt(d->ListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(Port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // With port 0 the system picks one, and getsockname then reads the number that Port gives out.
    if (::bind(d->ListenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(d->ListenFd, 8) != 0 ||
        ::getsockname(d->ListenFd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(d->ListenFd);
        d->ListenFd = -1;
        return false;
    }
    d->Port = ntohs(addr.sin_port);
    d->WakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    d->StopFlag = false;
    {
        std::lock_guard lock(d->Lock);
        // Set before the thread exists, so that a WaitStopped right after Start does not take the
        // server for finished.
        d->Running = true;
    }
    // The lifetime counts from here, not from whenever the thread gets going.
    d->StartedMs = d->Now();
    d->Thread = std::thread([this] { d->Run(); });
    return true;
}

// Must be called without Lock held and not from a handler: the thread needs Lock to finish and
// cannot join itself. A thread that ended with its lifetime is still joinable and is collected
// here.
void TCentralServer::Stop()
{
    if (d->Thread.joinable()) {
        d->StopFlag = true;
        d->Wake();
        d->Thread.join();
    }
    // Closed after the join, because Run polls both descriptors until it ends.
    if (d->ListenFd >= 0) {
        ::close(d->ListenFd);
        d->ListenFd = -1;
    }
    if (d->WakeFd >= 0) {
        ::close(d->WakeFd);
        d->WakeFd = -1;
    }
}

bool TCentralServer::Running() const
{
    std::lock_guard lock(d->Lock);
    return d->Running;
}

// True once the server thread has finished, or at once if it was never started; false when the
// time runs out first.
bool TCentralServer::WaitStopped(int TimeoutMs) const
{
    std::unique_lock lock(d->Lock);
    return d->Changed.wait_for(lock, std::chrono::milliseconds(TimeoutMs), [this] { return !d->Running; });
}

quint16 TCentralServer::Port() const
{
    return d->Port;
}

// Takes no lock, and Run reads the clock without one, so it has to be set before Start. The same
// goes for SetLifetime.
void TCentralServer::SetClock(std::function<qint64()> NowMs)
{
    d->Clock = std::move(NowMs);
}

void TCentralServer::SetLifetime(int Milliseconds)
{
    d->Lifetime = Milliseconds;
}

// Each setter takes Lock, so a value can change while the server runs and holds from the next
// message on.
#define CENTRAL_SETTER(Name, Type, Field)                                                                    \
    void TCentralServer::Name(Type Value)                                                                    \
    {                                                                                                        \
        std::lock_guard lock(d->Lock);                                                                       \
        d->Field = Value;                                                                                    \
    }

CENTRAL_SETTER(SetServerPingTime, int, ServerPingTime)
CENTRAL_SETTER(SetCodePage, int, CodePage)
CENTRAL_SETTER(SetAppSrvPort, int, AppSrvPort)
CENTRAL_SETTER(SetAppSrvPingTime, int, AppSrvPingTime)
CENTRAL_SETTER(SetTimeStamp, const QString &, TimeStamp)
CENTRAL_SETTER(SetEncryptAfterRegister, bool, EncryptAfterRegister)
CENTRAL_SETTER(SetFramesAfterEncrypt, const QStringList &, FramesAfterEncrypt)
CENTRAL_SETTER(SetAnswerKeepAlive, bool, AnswerKeepAlive)
CENTRAL_SETTER(SetWriteChunk, int, WriteChunk)

#undef CENTRAL_SETTER

void TCentralServer::AddUser(const QString &UserName, const TCentralUser &User)
{
    std::lock_guard lock(d->Lock);
    d->Users.insert(UserName, User);
}

// Replaces an earlier rule for the same name. Rules are looked up per message, so this also
// affects connections already open.
void TCentralServer::SetRule(const QString &Name, const TCentralRule &Rule)
{
    std::lock_guard lock(d->Lock);
    d->Rules.insert(Name, Rule);
}

void TCentralServer::SetHandler(const QString &Name, TCentralHandler Handler)
{
    std::lock_guard lock(d->Lock);
    d->Handlers.insert(Name, std::move(Handler));
}

// Encodes the texts separately for each connection, since one may be encrypted with its own key
// while another is still plain. The texts for one client go out in a single Write.
void TCentralServer::SendMessages(const QStringList &Texts)
{
    std::lock_guard lock(d->Lock);
    for (const auto &conn : d->Conns) {
        QByteArray out;
        for (const QString &text : Texts) {
            out += d->Encode(*conn, text);
        }
        d->Write(*conn, out);
    }
}

// Sends the bytes as given, without encoding them, so the caller can send part of a message or of
// a frame.
void TCentralServer::SendRaw(const QByteArray &Bytes)
{
    std::lock_guard lock(d->Lock);
    for (const auto &conn : d->Conns) {
        d->Write(*conn, Bytes);
    }
}

// Uses the first connection that has a cipher, even if it has not changed to frames yet. With
// several clients the frame therefore fits that one's key; without a cipher the result is empty.
QByteArray TCentralServer::Frame(const QString &Text) const
{
    std::lock_guard lock(d->Lock);
    for (const auto &conn : d->Conns) {
        if (conn->Cipher) {
            return EncryptFrame(*conn->Cipher, Text.toUtf8());
        }
    }
    return QByteArray();
}

void TCentralServer::CloseClients()
{
    std::lock_guard lock(d->Lock);
    for (const auto &conn : d->Conns) {
        d->CloseConn(*conn);
    }
}

QStringList TCentralServer::Received() const
{
    std::lock_guard lock(d->Lock);
    return d->Received;
}

QList<TCentralUserMessage> TCentralServer::ReceivedUserMessages() const
{
    static const QStringList names{QStringLiteral("messageOrgArea"), QStringLiteral("messageSubArea"),
                                   QStringLiteral("messageGroup"), QStringLiteral("messageSkill"),
                                   QStringLiteral("messageAgent")};
    QList<TCentralUserMessage> messages;
    // Received takes Lock itself and returns a copy, so this method must not hold Lock; the
    // parsing then runs without holding up the server.
    for (const QString &text : Received()) {
        const std::unique_ptr<TGravonMsg> msg = TParser::TextToMsg(text);
        if (!msg || !names.contains(msg->Body()->Name()))
            continue;
        TCentralUserMessage m;
        m.Name = msg->Body()->Name();
        try {
            const TKeyValueList *kv = msg->Body()->GetAsKeyValueList(0);
            m.Text = kv->GetAsLiteral(QStringLiteral("text"));
            m.ConfirmWhenRead = kv->GetAsBool(QStringLiteral("confirmWhenRead"));
            const TValueList *to = msg->Body()->GetAsValueList(1);
            for (int i = 0; i < to->Count(); ++i) {
                const bool literal = to->GetItemType(i) == itLiteral;
                // Remembers for each recipient whether it was sent as a literal or as an
                // identifier, which the plain text in Recipients no longer shows.
                m.Literal << literal;
                m.Recipients << (literal ? to->GetAsLiteral(i) : to->GetAsIdentifier(i));
            }
        } catch (const ERQException &) {
            // A malformed message is recorded with what could be read.
        }
        messages << m;
    }
    return messages;
}

int TCentralServer::ReceivedCount(const QString &Name) const
{
    std::lock_guard lock(d->Lock);
    int count = 0;
    for (const QString &text : d->Received) {
        count += NameOf(text) == Name ? 1 : 0;
    }
    return count;
}

// Counts over the whole record, including messages that came before the call. After two keepAlive
// messages, waiting for one more takes a Count of 3.
bool TCentralServer::WaitForReceived(const QString &Name, int Count, int TimeoutMs) const
{
    std::unique_lock lock(d->Lock);
    return d->Changed.wait_for(lock, std::chrono::milliseconds(TimeoutMs), [&] {
        int count = 0;
        for (const QString &text : d->Received) {
            count += NameOf(text) == Name ? 1 : 0;
        }
        return count >= Count;
    });
}

int TCentralServer::Connections() const
{
    std::lock_guard lock(d->Lock);
    return d->Connections;
}

// Count is the total of accepted connections, including those closed since.
bool TCentralServer::WaitForConnections(int Count, int TimeoutMs) const
{
    std::unique_lock lock(d->Lock);
    return d->Changed.wait_for(lock, std::chrono::milliseconds(TimeoutMs),
                               [&] { return d->Connections >= Count; });
}

int TCentralServer::ClientCloses() const
{
    std::lock_guard lock(d->Lock);
    return d->ClientCloses;
}

bool TCentralServer::WaitForClientCloses(int Count, int TimeoutMs) const
{
    std::unique_lock lock(d->Lock);
    return d->Changed.wait_for(lock, std::chrono::milliseconds(TimeoutMs),
                               [&] { return d->ClientCloses >= Count; });
}

// The handler is called on the server thread with Lock held, before the reply is sent; it must not
// call methods of the server that take Lock.
void TCentralServer::SetRegisteredHandler(std::function<void(const QString &, const QByteArray &)> Handler)
{
    std::lock_guard lock(d->Lock);
    d->OnRegistered = std::move(Handler);
}

QByteArray TCentralServer::SessionKey() const
{
    std::lock_guard lock(d->Lock);
    return d->SessionKey;
}

// The same text that the connectClient reply carries, so a caller can encrypt without asking the
// server over the network.
QString TCentralServer::PublicKey() const
{
    const TKeyPair &pair = KeyPair();
    return QString("{%1,%2}").arg(pair.N, pair.E);
}

QString TCentralServer::DecryptText(const QString &Cipher)
{
    // A text fits the modulus; its leading zero bytes, if any, are not part of it.
    QByteArray plain = RsaDecrypt(Cipher, 1024);
    // The modulus has 1024 bits, or 128 bytes, so the 1024 bytes asked for are more than enough
    // and the front is padding to skip. A text of 5 bytes starts at 1019.
    int start = 0;
    while (start < plain.size() && plain.at(start) == '\0')
        ++start;
    return QString::fromLatin1(plain.mid(start));
}

QString TCentralServer::TimeStamp() const
{
    std::lock_guard lock(d->Lock);
    return d->TimeStamp;
}

bool TCentralServer::LastRegisterAccepted() const
{
    std::lock_guard lock(d->Lock);
    return d->LastRegisterAccepted;
}

QString TCentralServer::KeepAliveReply()
{
    return QStringLiteral("{[reply~ok~F]~keepAlive=[]}");
}

QString TCentralServer::EncryptText()
{
    return QStringLiteral("{[event~ok~F]~encrypt=[]}");
}

QString TCentralServer::MessageEvent(const QList<QPair<QString, QString>> &Fields)
{
    auto msg = NewMsg("event", "message");
    auto kv = std::make_unique<TKeyValueList>();
    for (const auto &field : Fields) {
        kv->SetAsLiteral(field.first, field.second);
    }
    msg->Body()->SetAsKeyValueList(0, std::move(kv));
    return TParser::MsgToText(*msg);
}

QString TCentralServer::UnregisterEvent(const QString &Reason)
{
    auto msg = NewMsg("event", "unregisterClient");
    auto kv = std::make_unique<TKeyValueList>();
    kv->SetAsLiteral("reason", Reason);
    msg->Body()->SetAsKeyValueList(0, std::move(kv));
    return TParser::MsgToText(*msg);
}

QString TCentralServer::Event(const QString &Name)
{
    return TParser::MsgToText(*NewMsg("event", Name));
}
