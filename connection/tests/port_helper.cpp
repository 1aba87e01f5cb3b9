/*
 * Drives a port thread against the in-process server on behalf of the tests. SetUp starts the
 * server but no port, so a test can still set server rules before it calls StartPort. Requests
 * then go out one at a time through SendSync, which hands the answer back to the test thread.
 * LogIn chains the steps in the order the session needs them and ends once the port has switched
 * to encryption.
 */
#include "port_helper.h"

#include "framecipher.h"
#include "rsamd5.h"

#include "base/textutils.h"

#include <chrono>
#include <thread>

void PortFixture::SetUp()
{
    Owner.Queue()->SetWaitTime(Bound);
    TCentralUser user;
    user.Password = "secret";
    user.Areas = {{"north", "North area"}};
    Server.AddUser("admin", user);
    Server.SetLifetime(60000);
    ASSERT_TRUE(Server.Start());
}

void PortFixture::StartPort()
{
    Port = std::make_unique<TAdminPort>(&Owner);
    // Set before start, so that the thread's timers run on the manual clock from the beginning.
    Port->SetClock(Clock.Function());
    Port->start();
}

void PortFixture::TearDown()
{
    // The port goes first, while the server and the owner it points to still exist.
    Port.reset();
    Server.Stop();
    SetProgramAnsiCodePage(CodePageLatin1);
}

std::unique_ptr<TRQMessage> PortFixture::Send(std::unique_ptr<TSyncMsg> Request)
{
    return Owner.SendSync(std::move(Request), Port.get(), Bound);
}

bool PortFixture::Open()
{
    auto reply = SendAs<TOpenSocketReply>(std::make_unique<TOpenSocketMsg>("127.0.0.1", Server.Port()));
    return reply && reply->Text() == "ok" && reply->Code() == 0;
}

std::unique_ptr<MInitRequestReply> PortFixture::Init()
{
    return SendAs<MInitRequestReply>(
        std::make_unique<MInitRequest>("WS-1", "admin", "Quor Admin", "1.0", ""));
}

std::unique_ptr<MConnectClientReply> PortFixture::Connect()
{
    return SendAs<MConnectClientReply>(std::make_unique<MConnectClient>());
}

std::unique_ptr<MRegisterClientReply> PortFixture::Register(const QString &User, const QString &Password)
{
    SessionKey = GenerateSessionKey();
    Port->SetEncryptionKey(SessionKey);
    const TRSACrypto rsa(Server.PublicKey());
    // The password is hashed with the server's time stamp appended; only the session key travels
    // RSA-encrypted.
    const QString digest = TMD5::HashText((Password + Server.TimeStamp()).toLatin1());
    return SendAs<MRegisterClientReply>(
        std::make_unique<MRegisterClient>(User, digest, rsa.EncryptBytes(SessionKey)));
}

void PortFixture::LogIn()
{
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Init());
    ASSERT_TRUE(Connect());
    auto reg = Register("admin", "secret");
    ASSERT_TRUE(reg);
    ASSERT_EQ(reg->Result(), "ok");
    // "encrypt" follows the reply; later requests go out as frames.
    ASSERT_TRUE(WaitUntil([&] { return Port->Encrypted(); }, Bound));
}

bool PortFixture::WaitForBufferedFrame(qint64 Bytes)
{
    return WaitUntil([&] { return Port->BufferedFrameBytes() == Bytes; }, Bound);
}

bool WaitUntil(const std::function<bool()> &Condition, int TimeoutMs)
{
    // Real time, not the manual clock: a test that never advances its clock still ends.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!Condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}
