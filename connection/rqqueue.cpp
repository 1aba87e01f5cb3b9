/*
 * Moves messages between threads through mutex-guarded deques whose reader sleeps on a condition
 * variable. A handler's Post ends in its queue's Push, and GetMessage takes the items out in the
 * order they came. For a synchronous exchange, SendSync keeps a share of the request's mailbox,
 * gives the request away and waits on that mailbox, which is filled by the first Reply or by the
 * destructor of an unanswered request. Closing a queue answers the requests still in it, so their
 * senders need not sit out their wait.
 */
#include "rqqueue.h"

#include "base/logger.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

// ---- TRQMessage -----------------------------------------------------------------

TRQMessage::~TRQMessage() = default;

QString TRQMessage::ClassName() const
{
    const char *mangled = typeid(*this).name();
    int status = 0;
    // The demangler returns a malloc'd buffer, or null on failure. Hence the free below, which
    // accepts null, and the fallback to the mangled name.
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return name;
}

// ---- TRQQueue -----------------------------------------------------------------

TRQQueue::TRQQueue() = default;

TRQQueue::~TRQQueue()
{
    // Unanswered requests left here log and answer nil as they are destroyed.
    std::deque<std::unique_ptr<TRQMessage>> items;
    {
        std::lock_guard lock(FLock);
        items.swap(FItems);
    }
}

bool TRQQueue::Enqueue(std::unique_ptr<TRQMessage> &Item)
{
    {
        std::lock_guard lock(FLock);
        if (FClosed) {
            return false;
        }
        FItems.push_back(std::move(Item));
    }
    // Notifying after the lock is released lets the woken reader take the mutex without blocking
    // on this thread.
    FEvent.notify_one();
    return true;
}

void TRQQueue::Discard(std::unique_ptr<TRQMessage> Item)
{
    // Answering before the item dies keeps the TSyncMsg destructor from logging a missing reply. A
    // request already answered or cancelled is just destroyed.
    if (auto *request = dynamic_cast<TSyncMsg *>(Item.get()); request && !request->Replied()) {
        request->Reply(nullptr);
    }
}

void TRQQueue::Push(std::unique_ptr<TRQMessage> Item)
{
    if (!Enqueue(Item)) {
        Discard(std::move(Item));
    }
}

std::unique_ptr<TRQMessage> TRQQueue::GetMessage()
{
    std::unique_lock lock(FLock);
    // The predicate covers spurious wakeups and items pushed before the wait began. FWaitTime is
    // read once here, so a later SetWaitTime affects the next call, not a wait in progress.
    FEvent.wait_for(lock, std::chrono::milliseconds(FWaitTime),
                    [this] { return !FItems.empty() || FClosed; });
    if (FItems.empty()) {
        return nullptr;
    }
    // The item may itself be nullptr, so a caller cannot tell a nil answer from an expired wait by
    // the result alone.
    std::unique_ptr<TRQMessage> item = std::move(FItems.front());
    FItems.pop_front();
    return item;
}

bool TRQQueue::IsEmpty() const
{
    std::lock_guard lock(FLock);
    return FItems.empty();
}

int TRQQueue::Count() const
{
    std::lock_guard lock(FLock);
    return int(FItems.size());
}

int TRQQueue::WaitTime() const
{
    std::lock_guard lock(FLock);
    return FWaitTime;
}

void TRQQueue::SetWaitTime(int Milliseconds)
{
    std::lock_guard lock(FLock);
    FWaitTime = Milliseconds;
}

void TRQQueue::Close()
{
    // The items are moved out under the lock but discarded after it is released, because Discard
    // pushes into mailboxes and runs message destructors, which should not happen while this queue
    // is locked.
    std::deque<std::unique_ptr<TRQMessage>> items;
    {
        std::lock_guard lock(FLock);
        FClosed = true;
        items.swap(FItems);
    }
    FEvent.notify_all();
    for (auto &item : items) {
        Discard(std::move(item));
    }
}

bool TRQQueue::IsClosed() const
{
    std::lock_guard lock(FLock);
    return FClosed;
}

// ---- TSyncMsg, TAsyncMsg ---------------------------------------------------------

TSyncMsg::TSyncMsg() : FMailBox(std::make_shared<TRQMailBox>())
{
}

TSyncMsg::~TSyncMsg()
{
    if (!FReplied) {
        LogError(ClassName(), "Destroy", "No reply sent!");
        FReplied = true;
        FMailBox->Push(nullptr);
    }
}

void TSyncMsg::Reply(std::unique_ptr<TRQMessage> Answer)
{
    // The exchange tests and sets in one atomic step, so when two threads reply at once exactly
    // one answer reaches the mailbox.
    if (FReplied.exchange(true)) {
        LogDebug(ClassName(), "Reply", "Second reply dropped");
        return;
    }
    FMailBox->Push(std::move(Answer));
}

bool TSyncMsg::IsReply(const TRQMessage *) const
{
    return true;
}

void TSyncMsg::CancelReply()
{
    // Nothing is pushed, so a sender already waiting on the mailbox would stay there until its
    // wait time ends.
    FReplied = true;
}

void TAsyncMsg::Reply(std::unique_ptr<TRQMessage> Answer)
{
    if (FReceiver) {
        FReceiver->Post(std::move(Answer));
    }
}

// ---- TGUIQueue --------------------------------------------------------------------

void TGUIQueue::Push(std::unique_ptr<TRQMessage> Item)
{
    if (!Enqueue(Item)) {
        Discard(std::move(Item));
        return;
    }
    // The event goes out after the item is queued, so the target finds the message when it handles
    // the event. Qt takes ownership of the event.
    if (FTarget) {
        QCoreApplication::postEvent(FTarget, new QEvent(GuiQueueEventType));
    }
}

// ---- TRQMsgHandler ------------------------------------------------------------------

TRQMsgHandler::TRQMsgHandler() : FQueue(std::make_unique<TRQQueue>())
{
}

// Queue must not be null, since the other methods use it unchecked.
TRQMsgHandler::TRQMsgHandler(std::unique_ptr<TRQQueue> Queue) : FQueue(std::move(Queue))
{
}

TRQMsgHandler::~TRQMsgHandler() = default;

void TRQMsgHandler::Post(std::unique_ptr<TRQMessage> Item)
{
    FQueue->Push(std::move(Item));
}

bool TRQMsgHandler::HasMessages() const
{
    return !FQueue->IsEmpty();
}

std::unique_ptr<TRQMessage> TRQMsgHandler::GetMessage()
{
    return FQueue->GetMessage();
}

void TRQMsgHandler::PostTo(std::unique_ptr<TRQMessage> Item, IRQMsgHandler *Receiver)
{
    if (Receiver) {
        Receiver->Post(std::move(Item));
    } else {
        LogDebug("TRQMsgHandler", "PostTo", "No receiver, message dropped");
    }
}

std::unique_ptr<TRQMessage> TRQMsgHandler::SendSync(std::unique_ptr<TSyncMsg> Request,
                                                    IRQMsgHandler *Receiver, int WaitTime)
{
    if (!Request) {
        return nullptr;
    }
    // The mailbox must be fetched before the request is moved away, as the receiver may answer and
    // destroy the request before PostTo returns.
    const std::shared_ptr<TRQMailBox> mailBox = Request->MailBox();
    mailBox->SetWaitTime(WaitTime);
    // With no receiver the request is destroyed unanswered, which puts nullptr into the mailbox,
    // so the wait below ends at once instead of after WaitTime.
    PostTo(std::move(Request), Receiver);
    return mailBox->GetMessage();
}

TRQMsgHandlerGUI::TRQMsgHandlerGUI(QObject *Target) : TRQMsgHandler(std::make_unique<TGUIQueue>(Target))
{
}

TRQMsgHandlerGUI::~TRQMsgHandlerGUI()
{
    LogDebug("TRQMsgHandlerGUI", "Destroy", "Destroy");
}
