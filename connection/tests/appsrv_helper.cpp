/*
 * Answers road calls from maps the test fills and runs timers on a clock that moves only in
 * Advance. Each timer shares a state record with its source: the timer writes interval, due time
 * and handler, and Advance reads them to pick what fires next.
 */
#include "appsrv_helper.h"

#include "base/exceptions.h"

void TFakeRoad::Connect(const QString &host, quint16 port)
{
    FHost = host;
    FPort = port;
    ++Connects;
    // Checked after the counting, so failed attempts show in Connects too.
    if (FailConnect)
        throw ESocketError(QStringLiteral("refused"));
    Connected = true;
}

int TFakeRoad::Invoke(const QString &method, TAppSrvArgs &args)
{
    // Recorded before the check, so calls refused for lack of a connection are counted as well.
    Calls << method;
    if (!Connected)
        throw ESocketError(QStringLiteral("Not connected"));
    const auto handler = Methods.value(method);
    return handler ? handler(args) : 0;
}

TAppSrvRows TFakeRoad::OpenProvider(const QString &provider, const QVariantMap &params)
{
    if (!Connected)
        throw ESocketError(QStringLiteral("Not connected"));
    ProviderCalls << params;
    return Rows.value(provider);
}

class TManualTimer : public IAppSrvTimer
{
public:
    TManualTimer(TManualTimers &owner, std::shared_ptr<TManualTimers::TState> state)
        : FOwner(owner), FState(std::move(state))
    {
    }
    ~TManualTimer() override
    {
        // The source keeps the state record after the timer is gone, so it must be made inert
        // here.
        FState->Active = false;
        FState->Handler = nullptr;
    }
    void SetInterval(int ms) override { FState->Interval = ms; }
    int Interval() const override { return FState->Interval; }
    void Start() override
    {
        FState->Active = true;
        FState->Due = FOwner.FNow + FState->Interval;
    }
    void Stop() override { FState->Active = false; }
    bool IsActive() const override { return FState->Active; }
    void SetOnTimeout(std::function<void()> handler) override { FState->Handler = std::move(handler); }

private:
    TManualTimers &FOwner;
    std::shared_ptr<TManualTimers::TState> FState;
};

std::unique_ptr<IAppSrvTimer> TManualTimers::CreateTimer()
{
    auto state = std::make_shared<TState>();
    FTimers.push_back(state);
    return std::make_unique<TManualTimer>(*this, state);
}

void TManualTimers::Advance(qint64 ms)
{
    const qint64 end = FNow + ms;
    for (;;) {
        std::shared_ptr<TState> next;
        for (const auto &t : FTimers) {
            // The strict comparison lets the timer created first win when two fall due together.
            if (t->Active && t->Due <= end && (!next || t->Due < next->Due))
                next = t;
        }
        if (!next)
            break;
        FNow = next->Due;
        // Rearmed before the handler runs, so a Stop or Start inside it has the last word. The
        // minimum of 1 keeps a zero interval from looping forever.
        next->Due = FNow + qMax(1, next->Interval);
        if (next->Handler) {
            auto handler = next->Handler; // the handler may stop or free its timer
            handler();
        }
    }
    FNow = end;
}
