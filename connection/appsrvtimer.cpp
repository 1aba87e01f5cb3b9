/*
 * Supplies application-server timers that run on QTimer. CreateTimer gives the caller ownership;
 * the timer repeats from Start until Stop.
 */
#include "appsrvtimer.h"

#include <QTimer>

namespace {

class TQtAppSrvTimer : public IAppSrvTimer
{
public:
    TQtAppSrvTimer()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // Looked up at each timeout, so the handler can be set or replaced after construction;
            // without one the timeout does nothing.
            if (FHandler)
                FHandler();
        });
    }
    void SetInterval(int ms) override { FTimer.setInterval(ms); }
    int Interval() const override { return FTimer.interval(); }
    void Start() override { FTimer.start(); }
    void Stop() override { FTimer.stop(); }
    bool IsActive() const override { return FTimer.isActive(); }
    void SetOnTimeout(std::function<void()> handler) override { FHandler = std::move(handler); }

private:
    QTimer FTimer;
    std::function<void()> FHandler;
};

} // namespace

std::unique_ptr<IAppSrvTimer> TQtTimerSource::CreateTimer()
{
    return std::make_unique<TQtAppSrvTimer>();
}
