// Stand-ins for the application-server road and the timers in tests of the
// connection logic: a scripted road that records its calls, and timers that
// run on a clock the test advances.
#pragma once

#include "appsrvroad.h"
#include "appsrvtimer.h"

#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TFakeRoad : public IAppSrvRoad
{
public:
    explicit TFakeRoad(const QString &serverName = AdminRDMName) : FServerName(serverName) {}

    // Answers of methods: a handler per method name (none: result 0, outs untouched).
    QMap<QString, std::function<int(TAppSrvArgs &)>> Methods;
    // Provider answers.
    QMap<QString, QStringList> Params;
    QMap<QString, TAppSrvRows> Rows;
    QList<QVariantMap> ProviderCalls;
    QStringList Calls;
    int Connects = 0;
    bool Connected = false;
    bool FailConnect = false;

    int Count(const QString &method) const { return int(Calls.count(method)); }
    void Drop()
    {
        Connected = false;
        if (FDrop)
            FDrop();
    }

    QString ServerName() const override { return FServerName; }
    void SetInterceptGUID(const QString &guid) override { FIntercept = guid; }
    QString InterceptGUID() const override { return FIntercept; }
    void Connect(const QString &host, quint16 port) override;
    void Disconnect() override { Connected = false; }
    bool IsConnected() const override { return Connected; }
    QString Host() const override { return FHost; }
    quint16 Port() const override { return FPort; }
    int Invoke(const QString &method, TAppSrvArgs &args) override;
    QStringList ProviderParams(const QString &provider) override { return Params.value(provider); }
    TAppSrvRows OpenProvider(const QString &provider, const QVariantMap &params) override;
    void SetDropHandler(std::function<void()> handler) override { FDrop = std::move(handler); }

private:
    QString FServerName;
    QString FIntercept;
    QString FHost;
    quint16 FPort = 0;
    std::function<void()> FDrop;
};

// Timers on a clock of the test: Advance moves it on and fires what falls due, in order.
class TManualTimers : public IAppSrvTimerSource
{
public:
    std::unique_ptr<IAppSrvTimer> CreateTimer() override;
    void Advance(qint64 ms);
    qint64 Now() const { return FNow; }

    struct TState
    {
        int Interval = 0;
        bool Active = false;
        qint64 Due = 0;
        std::function<void()> Handler;
    };

private:
    friend class TManualTimer;
    qint64 FNow = 0;
    std::vector<std::shared_ptr<TState>> FTimers;
};
