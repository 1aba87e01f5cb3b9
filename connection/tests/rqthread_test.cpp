/*
 * Tests a thread that owns a message handler: what is posted to the thread waits in that handler
 * until Execute reads it. Three small thread classes differ in Execute, one answering, one
 * blocking without reading and one throwing, so that the ways a request can end are tried
 * separately. Once Execute is over or the thread is told to terminate, requests still queued or
 * sent later are answered nil, so their senders need not wait out their limits.
 */
#include "rqthread.h"

#include "logcapture_helper.h"
#include "messages_helper.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>

namespace {

constexpr auto ThreadWaitBound = std::chrono::seconds(30);
constexpr int BoundMs = 30000;

// Answers every request with a TCountedMsg of twice its id.
class TEchoThread : public TRQThread
{
public:
    // Stop must run here and not in the base destructor: Execute is virtual, and the thread must
    // have left it before this part of the object is gone.
    ~TEchoThread() override { Stop(); }

protected:
    void Execute() override
    {
        while (!Terminated()) {
            std::unique_ptr<TRQMessage> msg = Handler()->GetMessage();
            // A wait that ends without a message gives nil; the cast then yields nil too and the
            // loop looks at Terminated again.
            if (auto *request = dynamic_cast<TTestRequest *>(msg.get())) {
                LogDebug("TEchoThread", "Execute", "Request", {QString::number(request->Id())});
                request->Reply(std::make_unique<TCountedMsg>(request->Id() * 2));
            }
        }
    }
};

// Never reads its queue; Execute returns when released.
class TBusyThread : public TRQThread
{
public:
    ~TBusyThread() override
    {
        // Stop waits for Execute to return, and Execute waits for the release, so the other order
        // would hang.
        Release();
        Stop();
    }
    void Release()
    {
        // The flag is set under the lock so that the notify cannot fall between the check in
        // Execute and its sleep.
        std::lock_guard lock(FLock);
        FReleased = true;
        FCondition.notify_all();
    }

protected:
    void Execute() override
    {
        std::unique_lock lock(FLock);
        FCondition.wait(lock, [this] { return FReleased; });
    }

private:
    std::mutex FLock;
    std::condition_variable FCondition;
    bool FReleased = false;
};

class TThrowingThread : public TRQThread
{
public:
    ~TThrowingThread() override { Stop(); }

protected:
    void Execute() override { throw std::runtime_error("broken"); }
};

class ThreadTest : public ::testing::Test
{
protected:
    void SetUp() override { TCountedMsg::Live = 0; }
    void TearDown() override { EXPECT_EQ(TCountedMsg::Live, 0); }
    TLogCapture FLog;
    TRQMsgHandler FSender;
};

} // namespace

TEST_F(ThreadTest, RequestsPostedToTheThreadReachItsHandler)
{
    TEchoThread thread;
    thread.start();
    std::unique_ptr<TRQMessage> answer = FSender.SendSync(std::make_unique<TTestRequest>(4), &thread);
    EXPECT_EQ(IdOf(answer.get()), 8);
    thread.Stop();
    EXPECT_TRUE(thread.isFinished());
    // The thread wrote into its creator's logger.
    EXPECT_EQ(FLog.Count("Execute", "Request"), 1);
    EXPECT_NE(thread.ThreadId(), thread.ParentThreadId());
}

TEST_F(ThreadTest, ThreadEndWakesAPendingSenderWithNil)
{
    TBusyThread thread;
    thread.start();
    auto answer = std::async(std::launch::async, [&] {
        return FSender.SendSync(std::make_unique<TTestRequest>(), &thread, 600000);
    });
    // Execute is still blocked here, so the nil answer must come from Terminate itself, whether
    // the request was sent before or after it.
    thread.Terminate();
    ASSERT_EQ(answer.wait_for(ThreadWaitBound), std::future_status::ready);
    EXPECT_EQ(answer.get(), nullptr);
    thread.Release();
    EXPECT_TRUE(thread.wait(QDeadlineTimer(BoundMs)));
}

TEST_F(ThreadTest, RequestsLeftWhenExecuteReturnsAreAnsweredNil)
{
    TBusyThread thread;
    thread.start();
    auto request = std::make_unique<TTestRequest>();
    std::shared_ptr<TRQMailBox> mailBox = request->MailBox();
    thread.Post(std::move(request));
    thread.Post(std::make_unique<TCountedMsg>(1));
    EXPECT_TRUE(thread.HasMessages());

    thread.Release(); // Execute returns with both items still queued
    ASSERT_TRUE(thread.wait(QDeadlineTimer(BoundMs)));
    ASSERT_EQ(mailBox->Count(), 1);
    EXPECT_EQ(mailBox->GetMessage(), nullptr);
    EXPECT_FALSE(thread.HasMessages());

    // Requests posted to the ended thread are answered nil at once.
    EXPECT_EQ(FSender.SendSync(std::make_unique<TTestRequest>(), &thread, 600000), nullptr);
    EXPECT_EQ(FLog.ErrorCount(), 0);
}

TEST_F(ThreadTest, ExceptionInExecuteIsLoggedAndEndsTheThread)
{
    TThrowingThread thread;
    thread.start();
    ASSERT_TRUE(thread.wait(QDeadlineTimer(BoundMs)));
    EXPECT_EQ(FLog.Count("Execute", "Exception in thread"), 1);
    EXPECT_TRUE(FLog.Text().contains("broken"));
}

TEST_F(ThreadTest, AThreadNeverStartedIsDestroyedCleanly)
{
    auto request = std::make_unique<TTestRequest>();
    std::shared_ptr<TRQMailBox> mailBox = request->MailBox();
    {
        TEchoThread thread;
        // Without a start Execute never runs, so destroying the thread has to answer the queued
        // request.
        thread.Post(std::move(request));
    }
    EXPECT_EQ(mailBox->Count(), 1);
}
