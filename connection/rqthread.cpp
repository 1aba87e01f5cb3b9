/*
 * Runs a derived class's Execute on its own thread, with a message handler as its inbox. Other
 * threads post into that inbox; Stop closes it and waits for the thread, and run closes it again
 * when Execute ends by itself or throws.
 */
#include "rqthread.h"

#include "base/exceptions.h"
#include "base/masterlogger.h"

// The constructor runs on the creating thread, so this is where the parent's id can be taken.
TRQThread::TRQThread(QObject *Parent)
    : QThread(Parent), FHandler(std::make_unique<TRQMsgHandler>()), FParentThreadId(CurrentThreadId())
{
}

TRQThread::~TRQThread()
{
    Stop();
}

void TRQThread::Post(std::unique_ptr<TRQMessage> Item)
{
    FHandler->Post(std::move(Item));
}

bool TRQThread::HasMessages() const
{
    return FHandler->HasMessages();
}

void TRQThread::PostTo(std::unique_ptr<TRQMessage> Item, IRQMsgHandler *Receiver)
{
    FHandler->PostTo(std::move(Item), Receiver);
}

void TRQThread::Terminate()
{
    // The flag is set before the queue closes, so a reader woken by the close already sees
    // Terminated() as true.
    FTerminated = true;
    FHandler->Queue()->Close();
}

void TRQThread::Stop()
{
    Terminate();
    if (isRunning()) {
        wait();
    }
}

void TRQThread::run()
{
    FThreadId = CurrentThreadId();
    MasterLogger().AddThreadToLog(FParentThreadId);
    // An exception leaving run would end the whole program, so it is logged and the cleanup below
    // still happens.
    try {
        Execute();
    } catch (const std::exception &e) {
        LogError("TRQThread", "Execute", "Exception in thread",
                 {GetExceptionMessage(e), ExceptionClassName(e)});
    } catch (...) {
        LogError("TRQThread", "Execute", "Exception in thread");
    }
    // Whoever still waits for an answer from this thread gets nil now.
    FHandler->Queue()->Close();
    MasterLogger().RemoveThreadFromLog(FThreadId);
}
