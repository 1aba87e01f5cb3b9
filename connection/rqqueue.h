// Messages between threads: thread-safe queues with a bounded wait, requests
// whose sender waits for the answer (TSyncMsg), messages that carry the
// receiver of their answer (TAsyncMsg), and message handlers that own an
// input queue and are addressed through IRQMsgHandler.
//
// Ownership: a message posted to a receiver belongs to the receiver from then
// on (std::unique_ptr all the way). A queue owns its items until they are
// taken; destroying a queue destroys what is left in it.
#pragma once

#include <QEvent>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

// Posted to the target of a GUI queue once per item pushed.
constexpr QEvent::Type GuiQueueEventType = static_cast<QEvent::Type>(QEvent::User + 113);

class TRQMessage;
class TRQMailBox;

// Every receiver of messages.
class IRQMsgHandler
{
public:
    // Puts the item into the receiver's input queue; the receiver owns it.
    virtual void Post(std::unique_ptr<TRQMessage> Item) = 0;

protected:
    ~IRQMsgHandler() = default;
};

class TRQMessage
{
public:
    TRQMessage() = default;
    virtual ~TRQMessage();
    TRQMessage(const TRQMessage &) = delete;
    TRQMessage &operator=(const TRQMessage &) = delete;

    // Hands the answer to whoever waits for it.
    virtual void Reply(std::unique_ptr<TRQMessage> Answer) = 0;
    // Text for logs; empty in the base.
    virtual QString GetLogText() const { return QString(); }
    // The class name (demangled run-time type).
    virtual QString ClassName() const;

    // A silent message is logged by its class name only.
    bool Silent() const { return FSilent; }
    void SetSilent(bool Value) { FSilent = Value; }

private:
    bool FSilent = false;
};

// First-in first-out queue of messages with a bounded wait for readers. Any
// thread may push; one thread reads.
class TRQQueue
{
public:
    static constexpr int DefaultWaitTime = 10000; // ms

    TRQQueue();
    virtual ~TRQQueue();
    TRQQueue(const TRQQueue &) = delete;
    TRQQueue &operator=(const TRQQueue &) = delete;

    // Enqueues the item (nullptr is a valid item). On a closed queue a
    // request is answered nil at once and any other item destroyed.
    virtual void Push(std::unique_ptr<TRQMessage> Item);
    // The oldest item; waits at most WaitTime ms for one. nullptr after the
    // wait, or at once when the queue is closed and empty.
    virtual std::unique_ptr<TRQMessage> GetMessage();
    bool IsEmpty() const;
    int Count() const;

    int WaitTime() const;
    void SetWaitTime(int Milliseconds);

    // Ends the queue: every queued request (TSyncMsg) is answered nil at once
    // so that its sender wakes, the other items are destroyed, and a waiting
    // reader returns. Items pushed later are treated the same way.
    void Close();
    bool IsClosed() const;

protected:
    // Under the lock: enqueues and wakes the reader. False, with Item
    // untouched, when the queue is closed.
    bool Enqueue(std::unique_ptr<TRQMessage> &Item);
    // Answers a request nil, destroys anything else.
    static void Discard(std::unique_ptr<TRQMessage> Item);

private:
    mutable std::mutex FLock;
    std::condition_variable FEvent;
    std::deque<std::unique_ptr<TRQMessage>> FItems;
    int FWaitTime = DefaultWaitTime;
    bool FClosed = false;
};

// The queue through which the one answer of a request reaches its sender.
// Shared by the request and the waiting sender; it lives until both are done,
// so a late answer after the sender gave up is destroyed with it.
class TRQMailBox : public TRQQueue
{
};

// A request whose sender waits for the answer (TRQMsgHandler::SendSync).
// It must end answered: by Reply or by CancelReply. Destroying an unanswered
// request logs "No reply sent!" and answers it nil, so its sender wakes.
class TSyncMsg : public TRQMessage
{
public:
    TSyncMsg();
    ~TSyncMsg() override;

    // Pushes the answer (nullptr allowed) into the mailbox. Only the first
    // answer counts; later ones are destroyed.
    void Reply(std::unique_ptr<TRQMessage> Answer) override;
    // Whether a received message answers this request; true in this class.
    virtual bool IsReply(const TRQMessage *Msg) const;
    // For a request that will never be sent: no answer is expected any more.
    void CancelReply();
    bool Replied() const { return FReplied; }

    std::shared_ptr<TRQMailBox> MailBox() const { return FMailBox; }

private:
    std::shared_ptr<TRQMailBox> FMailBox;
    std::atomic<bool> FReplied = false;
};

// A message that carries the receiver of its answer (which may be nil).
class TAsyncMsg : public TRQMessage
{
public:
    explicit TAsyncMsg(IRQMsgHandler *Receiver = nullptr) : FReceiver(Receiver) {}

    // Posts the answer to the receiver; without a receiver it is destroyed.
    void Reply(std::unique_ptr<TRQMessage> Answer) override;

    IRQMsgHandler *Receiver() const { return FReceiver; }
    void SetReceiver(IRQMsgHandler *Receiver) { FReceiver = Receiver; }

private:
    IRQMsgHandler *FReceiver = nullptr;
};

// A queue that, on every push, posts an event of type GuiQueueEventType to a
// QObject so that its thread drains the queue from its event loop. The
// target must outlive the queue.
class TGUIQueue : public TRQQueue
{
public:
    explicit TGUIQueue(QObject *Target) : FTarget(Target) {}
    void Push(std::unique_ptr<TRQMessage> Item) override;
    QObject *Target() const { return FTarget; }

private:
    QObject *FTarget;
};

// Owns one input queue; destroyed by its owner, which destroys the queue.
class TRQMsgHandler : public IRQMsgHandler
{
public:
    TRQMsgHandler();
    virtual ~TRQMsgHandler();
    TRQMsgHandler(const TRQMsgHandler &) = delete;
    TRQMsgHandler &operator=(const TRQMsgHandler &) = delete;

    // Into the own queue.
    void Post(std::unique_ptr<TRQMessage> Item) override;
    bool HasMessages() const;
    // GetMessage of the own queue (waits at most its wait time).
    std::unique_ptr<TRQMessage> GetMessage();
    // Post on the receiver; without a receiver the item is dropped (a request
    // is answered nil).
    void PostTo(std::unique_ptr<TRQMessage> Item, IRQMsgHandler *Receiver);
    // Posts the request to the receiver (which owns it from then on) and waits
    // for its answer; nullptr when none came within WaitTime ms.
    std::unique_ptr<TRQMessage> SendSync(std::unique_ptr<TSyncMsg> Request, IRQMsgHandler *Receiver,
                                         int WaitTime = TRQQueue::DefaultWaitTime);

    TRQQueue *Queue() const { return FQueue.get(); }

protected:
    explicit TRQMsgHandler(std::unique_ptr<TRQQueue> Queue);

private:
    std::unique_ptr<TRQQueue> FQueue;
};

// A handler whose queue wakes a QObject on the GUI thread (see TGUIQueue);
// the target answers GuiQueueEventType by taking messages (HasMessages,
// GetMessage) until none is left.
class TRQMsgHandlerGUI : public TRQMsgHandler
{
public:
    explicit TRQMsgHandlerGUI(QObject *Target);
    ~TRQMsgHandlerGUI() override;
};
