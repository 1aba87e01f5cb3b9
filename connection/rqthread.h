// A thread that owns a message handler: whatever is posted to the thread
// lands in its handler's input queue, which Execute reads.
#pragma once

#include "rqqueue.h"

#include "base/logger.h"

#include <QThread>

#include <atomic>
#include <memory>

class TRQThread : public QThread, public IRQMsgHandler
{
public:
    // Created suspended: start() runs Execute.
    explicit TRQThread(QObject *Parent = nullptr);
    // Stops the thread when it still runs. A derived class whose Execute uses
    // its own members calls Stop() in its own destructor.
    ~TRQThread() override;

    // Into the handler's queue.
    void Post(std::unique_ptr<TRQMessage> Item) override;
    bool HasMessages() const;
    void PostTo(std::unique_ptr<TRQMessage> Item, IRQMsgHandler *Receiver);
    TRQMsgHandler *Handler() const { return FHandler.get(); }

    // Asks Execute to end (Terminated() becomes true) and closes the input
    // queue: every queued request is answered nil at once, a reader waiting
    // in GetMessage returns, and later requests are answered nil.
    void Terminate();
    bool Terminated() const { return FTerminated.load(); }
    // Terminate, then wait for the thread to end.
    void Stop();

    // Id of the thread that created this one, and of this thread once it runs.
    TLogThreadId ParentThreadId() const { return FParentThreadId; }
    TLogThreadId ThreadId() const { return FThreadId.load(); }

protected:
    // The thread body; runs with the thread joined to its creator's logger.
    // When it returns, the input queue is closed as by Terminate.
    virtual void Execute() = 0;

private:
    void run() final;

    std::unique_ptr<TRQMsgHandler> FHandler;
    std::atomic<bool> FTerminated = false;
    TLogThreadId FParentThreadId;
    std::atomic<TLogThreadId> FThreadId = 0;
};
