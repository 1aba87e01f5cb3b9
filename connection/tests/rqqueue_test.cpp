/*
 * Tests how messages pass between threads: through a plain queue, through handlers, and through
 * the mailbox a request carries for its answer. A waiting sender blocks until that mailbox is
 * filled or its wait runs out; the receiver fills it by replying, by dropping the request or by
 * closing its queue, the last two giving nil. A message has one owner at a time, so tests that
 * watch an answer fetch the mailbox before the request is moved away.
 */
#include "rqqueue.h"

#include "logcapture_helper.h"
#include "messages_helper.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

// Bound of the waits for another thread; never reached when all is well.
constexpr auto Bound = std::chrono::seconds(30);

// TearDown runs after the locals of the test body are gone, so queues and handlers have freed what
// they held by then and the count must be back at 0.
class QueueTest : public ::testing::Test
{
protected:
    void SetUp() override { TCountedMsg::Live = 0; }
    void TearDown() override { EXPECT_EQ(TCountedMsg::Live, 0) << "messages leaked or kept alive"; }
    TLogCapture FLog;
};

} // namespace

TEST_F(QueueTest, ItemsComeOutInPushOrder)
{
    TRQQueue queue;
    for (int id = 1; id <= 3; ++id) {
        queue.Push(std::make_unique<TCountedMsg>(id));
    }
    for (int id = 1; id <= 3; ++id) {
        EXPECT_FALSE(queue.IsEmpty()) << id;
        EXPECT_EQ(IdOf(queue.GetMessage().get()), id);
    }
    EXPECT_TRUE(queue.IsEmpty());
}

TEST_F(QueueTest, ReaderOfAnEmptyQueueGetsNilAfterItsWait)
{
    TRQQueue queue;
    EXPECT_EQ(queue.WaitTime(), 10000);
    queue.SetWaitTime(20);
    EXPECT_EQ(queue.GetMessage(), nullptr);
    EXPECT_TRUE(FLog.Text().isEmpty()); // a time-out logs nothing
}

TEST_F(QueueTest, WaitingReaderWakesOnPushFromAnotherThread)
{
    TRQQueue queue; // the reader waits up to 10000 ms
    // Push may run before or after the read starts; the read finds the item or is woken by it. The
    // lambda refers to the local queue, so the thread is joined before the queue goes.
    std::thread writer([&] { queue.Push(std::make_unique<TCountedMsg>(9)); });
    EXPECT_EQ(IdOf(queue.GetMessage().get()), 9);
    writer.join();
}

TEST_F(QueueTest, SyncRequestAnsweredFromAnotherThread)
{
    TRQMsgHandler sender;
    TRQMsgHandler receiver;
    std::thread worker([&] {
        std::unique_ptr<TRQMessage> msg = receiver.GetMessage();
        auto *request = dynamic_cast<TTestRequest *>(msg.get());
        ASSERT_NE(request, nullptr);
        request->Reply(std::make_unique<TCountedMsg>(request->Id() * 2));
    });
    std::unique_ptr<TRQMessage> answer = sender.SendSync(std::make_unique<TTestRequest>(21), &receiver);
    worker.join();
    EXPECT_EQ(IdOf(answer.get()), 42);
    EXPECT_EQ(FLog.ErrorCount(), 0);
}

TEST_F(QueueTest, LateAnswerIsDestroyedWithTheMailbox)
{
    TRQMsgHandler sender;
    TRQMsgHandler receiver;
    // Nobody reads the receiver yet, so the wait runs out and nil comes back, while the request
    // stays queued and can still be answered.
    EXPECT_EQ(sender.SendSync(std::make_unique<TTestRequest>(), &receiver, 1), nullptr);

    std::unique_ptr<TRQMessage> msg = receiver.GetMessage();
    auto *request = dynamic_cast<TTestRequest *>(msg.get());
    ASSERT_NE(request, nullptr);
    // A weak pointer watches the mailbox without owning it; a shared one would keep the mailbox
    // and its answer alive past the reset below.
    std::weak_ptr<TRQMailBox> mailBox = request->MailBox();
    request->Reply(std::make_unique<TCountedMsg>(1));
    EXPECT_EQ(TCountedMsg::Live, 1); // held by the mailbox only
    msg.reset();
    EXPECT_TRUE(mailBox.expired());
    EXPECT_EQ(TCountedMsg::Live, 0);
}

TEST_F(QueueTest, OnlyTheFirstAnswerCounts)
{
    TTestRequest request;
    std::shared_ptr<TRQMailBox> mailBox = request.MailBox();
    request.Reply(std::make_unique<TCountedMsg>(1));
    request.Reply(std::make_unique<TCountedMsg>(2));
    EXPECT_TRUE(request.Replied());
    EXPECT_EQ(mailBox->Count(), 1);
    EXPECT_EQ(IdOf(mailBox->GetMessage().get()), 1);
}

// An unanswered request used to raise from its destructor, which ends a C++
// program; now it logs and answers nil, so its sender does not wait in vain.
TEST_F(QueueTest, DestroyingAnUnansweredRequestLogsAndAnswersNil)
{
    std::shared_ptr<TRQMailBox> mailBox;
    {
        TTestRequest request;
        mailBox = request.MailBox();
    }
    EXPECT_EQ(FLog.Count("Destroy", "No reply sent!"), 1);
    EXPECT_EQ(FLog.ErrorCount(), 1);
    // The count tells a nil that was sent from no answer at all, since GetMessage returns nullptr
    // in both cases.
    ASSERT_EQ(mailBox->Count(), 1);
    EXPECT_EQ(mailBox->GetMessage(), nullptr);

    {
        TTestRequest cancelled;
        mailBox = cancelled.MailBox();
        cancelled.CancelReply();
    }
    EXPECT_EQ(FLog.Count("Destroy", "No reply sent!"), 1);
    EXPECT_TRUE(mailBox->IsEmpty());
}

TEST_F(QueueTest, SenderWakesAtOnceWhenTheReceiverDropsTheRequest)
{
    TRQMsgHandler sender;
    TRQMsgHandler receiver;
    std::thread dropper([&] { receiver.GetMessage(); });
    auto answer = std::async(std::launch::async, [&] {
        return sender.SendSync(std::make_unique<TTestRequest>(), &receiver, 600000);
    });
    // The sender's own limit of 600000 lies far beyond Bound, so being ready here means that it
    // was woken and did not time out.
    ASSERT_EQ(answer.wait_for(Bound), std::future_status::ready);
    EXPECT_EQ(answer.get(), nullptr);
    dropper.join();

    // Without a receiver the request is dropped the same way.
    EXPECT_EQ(sender.SendSync(std::make_unique<TTestRequest>(), nullptr, 600000), nullptr);
}

TEST_F(QueueTest, ClosingAnswersQueuedAndLaterRequestsNil)
{
    TRQQueue queue;
    auto first = std::make_unique<TTestRequest>();
    auto second = std::make_unique<TTestRequest>();
    std::shared_ptr<TRQMailBox> firstBox = first->MailBox();
    std::shared_ptr<TRQMailBox> secondBox = second->MailBox();
    queue.Push(std::move(first));
    queue.Push(std::make_unique<TCountedMsg>(1));
    queue.Push(std::move(second));

    // Close settles what is queued by kind: the plain message is freed, while a request may have a
    // sender to wake and so gets nil in its mailbox.
    queue.Close();
    EXPECT_TRUE(queue.IsClosed());
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(TCountedMsg::Live, 0);
    for (const auto &box : {firstBox, secondBox}) {
        ASSERT_EQ(box->Count(), 1);
        EXPECT_EQ(box->GetMessage(), nullptr);
    }
    EXPECT_EQ(FLog.ErrorCount(), 0); // answered, not abandoned

    auto late = std::make_unique<TTestRequest>();
    std::shared_ptr<TRQMailBox> lateBox = late->MailBox();
    // A closed queue keeps nothing: the request is answered nil within Push and the plain message
    // is freed.
    queue.Push(std::move(late));
    queue.Push(std::make_unique<TCountedMsg>(2));
    EXPECT_EQ(lateBox->Count(), 1);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.GetMessage(), nullptr); // at once, not after 10000 ms
}

TEST_F(QueueTest, AsyncAnswerGoesToTheCarriedReceiver)
{
    TRQMsgHandler receiver;
    // Reply puts the answer into the queue of the handler given at construction. Without a handler
    // the answer has nowhere to go and is freed.
    TAsyncMsg addressed(&receiver);
    addressed.Reply(std::make_unique<TCountedMsg>(5));
    EXPECT_TRUE(receiver.HasMessages());
    EXPECT_EQ(IdOf(receiver.GetMessage().get()), 5);

    TAsyncMsg unaddressed;
    unaddressed.Reply(std::make_unique<TCountedMsg>(6)); // destroyed
    EXPECT_EQ(TCountedMsg::Live, 0);

    TRQMsgHandler sender;
    sender.PostTo(std::make_unique<TCountedMsg>(7), &receiver);
    EXPECT_EQ(IdOf(receiver.GetMessage().get()), 7);
}

TEST_F(QueueTest, ClassNameIsTheRunTimeClass)
{
    TCountedMsg msg;
    EXPECT_EQ(msg.ClassName(), "TCountedMsg");
    EXPECT_FALSE(msg.Silent());
}

namespace {

// QCoreApplication keeps references to argc and argv, so these are static and live as long as the
// application. Later calls share the one object.
QCoreApplication &App()
{
    static int argc = 1;
    static char name[] = "connection_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Stands for the main window: drains the handler on every queue event.
class TDrainingTarget : public QObject
{
public:
    // Not owned, and set after construction because the handler itself needs the target. It must
    // be set before a queue event arrives, since event() reads from it.
    TRQMsgHandler *Handler = nullptr;
    int Events = 0;
    QList<int> Drained;

    bool event(QEvent *e) override
    {
        if (e->type() != GuiQueueEventType) {
            return QObject::event(e);
        }
        ++Events;
        while (Handler->HasMessages()) {
            Drained.append(IdOf(Handler->GetMessage().get()));
        }
        return true;
    }
};

} // namespace

TEST_F(QueueTest, GuiQueuePostsOneEventPerPush)
{
    App();
    TDrainingTarget target;
    {
        TRQMsgHandlerGUI handler(&target);
        target.Handler = &handler;
        std::thread worker([&] {
            for (int id = 1; id <= 3; ++id) {
                handler.Post(std::make_unique<TCountedMsg>(id));
            }
        });
        // Joining first makes sure that all three posts are complete; their events still wait,
        // since the target belongs to this thread.
        worker.join();
        EXPECT_EQ(target.Events, 0); // nothing runs on the target's thread until its loop does
        QCoreApplication::sendPostedEvents(&target, GuiQueueEventType);
        EXPECT_EQ(target.Events, 3);
        EXPECT_EQ(target.Drained, QList<int>({1, 2, 3})); // the first event drained all three
    }
    EXPECT_EQ(FLog.Count("Destroy", "Destroy"), 1);
}
