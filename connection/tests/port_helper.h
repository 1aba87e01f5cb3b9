// A port thread connected to the in-process central test server, with a
// clock the test moves by hand and an owner whose queue the test reads.
#pragma once

#include "adminport.h"
#include "callrecordmsgs.h"
#include "logcapture_helper.h"
#include "sessionmsgs.h"

#include "centralserver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

// Milliseconds that move only when the test says so.
class TManualClock
{
public:
    TRQPort::TClock Function()
    {
        return [this] { return FNow.load(); };
    }
    void Advance(qint64 Ms) { FNow += Ms; }
    qint64 Now() const { return FNow.load(); }

private:
    std::atomic<qint64> FNow = 1000;
};

class PortFixture : public ::testing::Test
{
protected:
    // Bound of every wait of a test (never reached when all is well).
    static constexpr int Bound = 5000;

    void SetUp() override;
    void TearDown() override;

    // The port thread, started (before the server when StartServer is false).
    void StartPort();
    std::unique_ptr<TRQMessage> Send(std::unique_ptr<TSyncMsg> Request);
    template <class T> std::unique_ptr<T> SendAs(std::unique_ptr<TSyncMsg> Request)
    {
        std::unique_ptr<TRQMessage> answer = Send(std::move(Request));
        if (auto *typed = dynamic_cast<T *>(answer.get())) {
            answer.release();
            return std::unique_ptr<T>(typed);
        }
        return nullptr;
    }
    // The next message the owner gets, of the expected class (nullptr when the
    // next one is another class or none comes).
    template <class T> std::unique_ptr<T> Next()
    {
        std::unique_ptr<TRQMessage> msg = Owner.GetMessage();
        if (auto *typed = dynamic_cast<T *>(msg.get())) {
            msg.release();
            return std::unique_ptr<T>(typed);
        }
        LastOther = msg ? msg->ClassName() : QStringLiteral("nothing");
        return nullptr;
    }

    bool Open();
    std::unique_ptr<MInitRequestReply> Init();
    std::unique_ptr<MConnectClientReply> Connect();
    // Generates and sets the session key, sends registerClient.
    std::unique_ptr<MRegisterClientReply> Register(const QString &User, const QString &Password);
    // Open, init, connect and register: encrypted from then on.
    void LogIn();
    // Waits (bounded) until the port holds Bytes of a started frame.
    bool WaitForBufferedFrame(qint64 Bytes);

    TLogCapture Log;
    TCentralServer Server;
    TRQMsgHandler Owner;
    TManualClock Clock;
    std::unique_ptr<TAdminPort> Port;
    QByteArray SessionKey;
    QString LastOther;
};

// Waits (bounded) until the condition holds; for state another thread sets.
bool WaitUntil(const std::function<bool()> &Condition, int TimeoutMs = 5000);
