// The central test server, spoken to by a bare socket client.
#include "centralserver.h"

#include "connection/framecipher.h"
#include "connection/msgparser.h"
#include "connection/rqsocket.h"
#include "connection/rsamd5.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Milliseconds. It limits each call of Next() and the wait for a server to stop; the child process
// run gets three times as much.
constexpr int Bound = 5000;

// A synchronous client: sends texts, reads whole messages, plain or framed.
class TBareClient
{
public:
    bool Open(quint16 Port) { return FSocket.Open("127.0.0.1", Port) == 0; }
    // Needed before SetFramed(true) or SwitchToFrames() is of use: both framed sending and framed
    // reading dereference FCipher, which is null until a key is set.
    void SetKey(const QByteArray &Key) { FCipher = std::make_unique<TDesEncryptDecrypt>(Key); }
    void SetFramed(bool Value) { FFramed = Value; }

    bool Send(const QString &Text)
    {
        const QByteArray bytes = Text.toUtf8();
        return FFramed ? FSocket.DoSendData(FCipher->Encrypt(bytes), true) == 0
                       : FSocket.DoSendData(bytes) == 0;
    }

    // The next message; empty when the connection closed or nothing came in time.
    QString Next()
    {
        // The deadline is fixed once, so a message arriving in many small pieces shares one bound
        // instead of restarting the wait with each piece.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Bound);
        QString text;
        QByteArray none;
        while (true) {
            // The parser works on a local copy. After a whole message, what is left of it returns
            // to FPlain for the next call; otherwise the copy is dropped and only FBuffer carries
            // the unfinished text into the next round.
            QByteArray data = FPlain;
            FPlain.clear();
            if (TParser::GetNextMsg(text, data, FBuffer)) {
                FPlain = data;
                return text;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            // Running out of time leaves Closed false, which is how WaitClosed() tells silence
            // from a closed connection; both give an empty text here.
            if (left.count() <= 0 || !FSocket.WaitForData(int(left.count()))) {
                return QString();
            }
            QByteArray bytes;
            int received = 0;
            // A receive error and a read of zero bytes both count as the end of the connection.
            if (FSocket.Receive(-1, bytes, received) != 0 || received == 0) {
                Closed = true;
                return QString();
            }
            if (FFramed) {
                // FCipherBuffer outlives the call because a frame may be cut across two reads.
                FPlain += DecryptMsgs(*FCipher, bytes, FCipherBuffer);
            } else {
                FPlain += bytes;
            }
        }
    }

    // After "encrypt": the bytes already read that follow it are frames.
    void SwitchToFrames()
    {
        // Call this straight after Next() has returned the "encrypt" text. FPlain may then hold
        // bytes that came in the same read and were stored undecrypted; another Next() before the
        // switch would parse them as plain text.
        FFramed = true;
        FPlain = DecryptMsgs(*FCipher, FPlain, FCipherBuffer);
    }

    // True when the server closed the connection within the bound.
    bool WaitClosed()
    {
        // Messages that arrive before the close are read and dropped. Each one starts a new bound,
        // since every Next() sets its own deadline.
        while (!Closed) {
            if (Next().isEmpty() && !Closed) {
                return false;
            }
        }
        return true;
    }

    bool Closed = false;

private:
    TRQSocket FSocket;
    std::unique_ptr<TDesEncryptDecrypt> FCipher;
    bool FFramed = false;
    QByteArray FPlain, FBuffer, FCipherBuffer;
};

QString RegisterText(const QString &User, const QString &Digest, const QString &Key)
{
    // The values go between the quotes unescaped, so they must not contain a quote themselves. The
    // three-argument arg() fills all places in one pass, so a "%2" inside a user name is not
    // replaced again.
    return QString("{[request~ok~F]~registerClient=[(userName=\"%1\"~password=\"%2\"~encryptionKey=\"%3\"~"
                   "ssoCode=\"\"~ssoLandingPage=\"\")]}")
        .arg(User, Digest, Key);
}

class CentralServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TCentralUser user;
        // The sharp s is one byte in Latin-1 but two in UTF-8, so the digest only agrees when both
        // sides encode the password alike.
        user.Password = "pa\u00dfword";
        Server.AddUser("admin", user);
        // A new account: no password set yet.
        Server.AddUser("fresh", TCentralUser());
        // A fixed stamp: Register() hashes it together with the password, and the connectClient
        // test expects this very text in the reply.
        Server.SetTimeStamp("20261216 10:11:12");
        ASSERT_TRUE(Server.Start());
        ASSERT_TRUE(Client.Open(Server.Port()));
    }
    QString Register(const QString &User, const QString &Password, const QByteArray &Key)
    {
        // The digest covers the password followed directly by the time stamp. Only the first
        // message that comes back is returned; after an accepted log-in the "encrypt" text is
        // still waiting for the caller.
        const QString digest = TMD5::HashText((Password + Server.TimeStamp()).toLatin1());
        Client.Send(RegisterText(User, digest, TRSACrypto(Server.PublicKey()).EncryptBytes(Key)));
        return Client.Next();
    }

    // Members are destroyed in reverse order, so the client goes before the server it talks to.
    TCentralServer Server;
    TBareClient Client;
};

} // namespace

TEST_F(CentralServer, RegisterChecksThePasswordDigest)
{
    // A wrong password, an unknown user, and an account without a password: for "fresh" the digest
    // is of the time stamp alone, and even that match must be refused.
    struct
    {
        QString User, Password, Result;
    } cases[] = {{"admin", "wrong", "passwordNotAccepted"}, {"nobody", "x", "agentDoesNotExist"},
                   {"fresh", "", "passwordNotAccepted"}};
    const QByteArray key("\x11\x22\x33\x44\x55\x66\x77\x88", 8);
    // All attempts use the one connection, so a refused registration must leave it open for the
    // next.
    for (const auto &c : cases) {
        const QString reply = Register(c.User, c.Password, key);
        // The closing tilde ends the value, so a longer result that merely begins with the
        // expected word does not pass.
        EXPECT_TRUE(reply.contains("registerClient=[(result=" + c.Result + "~")) << reply.toStdString();
        EXPECT_FALSE(Server.LastRegisterAccepted());
    }
}

TEST_F(CentralServer, AcceptedLogInSwitchesToFramesWithTheDecryptedKey)
{
    Server.SetFramesAfterEncrypt({TCentralServer::MessageEvent({{"text", "welcome"}})});
    // Leading zero bytes are lost in the RSA integer; the server pads them back.
    const QByteArray key("\x00\x00\x35\x44\x55\x66\x77\x88", 8);
    // Setting the key does not start framing; the registration below still goes out as plain text.
    Client.SetKey(key);
    const QString reply = Register("admin", "pa\u00dfword", key);
    EXPECT_TRUE(reply.contains("registerClient=[(result=ok~")) << reply.toStdString();
    EXPECT_TRUE(Server.LastRegisterAccepted());
    EXPECT_EQ(Server.SessionKey(), key);
    // The reply and the "encrypt" text are both plain. The switch has to follow before the next
    // read, as the welcome event is already a frame.
    EXPECT_EQ(Client.Next(), TCentralServer::EncryptText());
    Client.SwitchToFrames();
    EXPECT_EQ(Client.Next(), TCentralServer::MessageEvent({{"text", "welcome"}}));

    // From here Send() encrypts too, so this checks the session key in both directions.
    ASSERT_TRUE(Client.Send("{[request~ok~F]~deleteCallRecord=[(recordId=5)]}"));
    EXPECT_EQ(Client.Next(), "{[reply~ok~F]~deleteCallRecord=[(result=ok)]}");
    EXPECT_EQ(Server.Received().last(), "{[request~ok~F]~deleteCallRecord=[(recordId=5)]}");
}

TEST_F(CentralServer, RulesAndSplitWrites)
{
    // With writes this small a message can reach the client in pieces, which Next() has to join.
    Server.SetWriteChunk(3);
    TCentralRule silent;
    silent.Silent = true;
    Server.SetRule("connectClient", silent);
    TCentralRule before;
    before.EventsBefore = {TCentralServer::Event("agentStateChanged")};
    Server.SetRule("keepAlive", before);

    Client.Send("{[request~ok~F]~connectClient=[(ticket=\"\")]}");
    Client.Send("{[request~ok~F]~keepAlive=[]}");
    // No answer to connectClient: the event and the keep-alive reply come first.
    EXPECT_EQ(Client.Next(), TCentralServer::Event("agentStateChanged"));
    EXPECT_EQ(Client.Next(), TCentralServer::KeepAliveReply());
    // A silent rule holds back the answer, not the count. The keep-alive reply has been read by
    // now, so the earlier connectClient request has been handled as well.
    EXPECT_EQ(Server.ReceivedCount("connectClient"), 1);
    EXPECT_EQ(Server.ReceivedCount("keepAlive"), 1);

    TCentralRule close;
    close.CloseOnReceipt = true;
    Server.SetRule("initRequest", close);
    Client.Send("{[request~ok~F]~initRequest=[(workPlaceId=\"w\")]}");
    EXPECT_TRUE(Client.WaitClosed());
}

TEST_F(CentralServer, ConnectClientNamesKeyTimeStampAndCodePage)
{
    Server.SetCodePage(1252);
    Server.SetAppSrvPort(4321);
    Client.Send("{[request~ok~F]~connectClient=[(ticket=\"\")]}");
    const auto msg = TParser::TextToMsg(Client.Next());
    ASSERT_TRUE(msg);
    const TKeyValueList *kv = msg->Body()->GetAsKeyValueList(0);
    EXPECT_EQ(kv->GetAsLiteral("timeStamp"), "20261216 10:11:12");
    EXPECT_EQ(kv->GetAsLiteral("publicKey"), Server.PublicKey());
    EXPECT_EQ(kv->GetAsInteger("codePage"), 1252);
    EXPECT_EQ(kv->GetAsInteger("appSrvPortNumber"), 4321);
}

TEST(CentralServerLifetime, EndsByItself)
{
    TCentralServer server;
    server.SetLifetime(200);
    ASSERT_TRUE(server.Start());
    TBareClient client;
    ASSERT_TRUE(client.Open(server.Port()));
    // The client stays connected throughout: an open connection must not keep the server alive,
    // and the client must see it close.
    EXPECT_TRUE(server.WaitStopped(Bound));
    EXPECT_FALSE(server.Running());
    EXPECT_TRUE(client.WaitClosed());
}

TEST(CentralServerProgram, ServesAndEndsByItself)
{
    QString dir = qEnvironmentVariable("QUOR_TEST_BINARY_DIR");
    if (dir.isEmpty()) {
        // Without the variable, the program is looked for relative to the running test binary:
        // from its directory one level up, then into bin.
        dir = QFileInfo(QFileInfo("/proc/self/exe").symLinkTarget()).absolutePath() + "/..";
    }
    // Built before fork(), so that the child needs no allocation between fork() and execl().
    const QByteArray program = (dir + "/bin/quor-testserver").toLocal8Bit();
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(program.constData(), program.constData(), "--central", "--lifetime", "1", "--user", "a:b",
              nullptr);
        // Reached only when execl() failed. _exit() skips the exit handlers and the buffered
        // output copied from the parent; 127 then fails the status check below.
        _exit(127);
    }
    // As long as the parent holds a write end, read() would never report the end of the output.
    close(out[1]);
    QByteArray output;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3 * Bound);
    bool eof = false;
    bool talked = false;
    while (!eof && std::chrono::steady_clock::now() < end) {
        pollfd fd{out[0], POLLIN, 0};
        if (poll(&fd, 1, Bound) <= 0) {
            break;
        }
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        eof = n <= 0;
        if (n > 0) {
            output.append(buffer, n);
        }
        // One read may bring only part of the first line, so the talk waits for the line break and
        // then happens once.
        if (!talked && output.contains('\n')) {
            talked = true;
            // "central " is 8 characters long. For "central 40123\n" the line break is at 13, so 5
            // characters from position 8 give 40123.
            const quint16 port = quint16(output.mid(8, output.indexOf('\n') - 8).toUInt());
            TBareClient client;
            ASSERT_TRUE(client.Open(port)) << output.constData();
            client.Send("{[request~ok~F]~keepAlive=[]}");
            EXPECT_EQ(client.Next(), TCentralServer::KeepAliveReply());
        }
    }
    close(out[0]);
    if (!eof) {
        // A child that has not ended by itself is killed first, or waitpid() could block for good.
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(eof) << "still running";
    EXPECT_TRUE(output.startsWith("central ")) << output.constData();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
