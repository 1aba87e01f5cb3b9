// Timers of the application-server connection (the ping and the service-node
// inactivity timer) behind a small interface, so that tests can drive them
// with a clock of their own instead of waiting.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class IAppSrvTimer
{
public:
    virtual ~IAppSrvTimer() = default;
    virtual void SetInterval(int ms) = 0;
    virtual int Interval() const = 0;
    // (Re)starts the interval from now.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    // Called on the owner's thread at each expiry; a timer repeats until it is stopped.
    virtual void SetOnTimeout(std::function<void()> handler) = 0;
};

class IAppSrvTimerSource
{
public:
    virtual ~IAppSrvTimerSource() = default;
    virtual std::unique_ptr<IAppSrvTimer> CreateTimer() = 0;
};

// Timers of the event loop (QTimer).
class TQtTimerSource : public IAppSrvTimerSource
{
public:
    std::unique_ptr<IAppSrvTimer> CreateTimer() override;
};
