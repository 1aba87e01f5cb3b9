// The two data modules of the application-server road: TAdminDM (all
// administration data, with one provider dataset per named request of the
// server) and TSN_DM (the service-node database). Each holds one connection
// to its remote module and serialises connect, disconnect and ping.
#pragma once

#include "appsrvroad.h"
#include "base/providerdataset.h"

#include <QMap>
#include <QObject>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

// Hook of the GUI: the hour-glass cursor while a module connects or disconnects.
using TAppSrvBusyCursor = std::function<void(bool busy)>;
void SetAppSrvBusyCursor(TAppSrvBusyCursor cursor);

// A client dataset bound to one provider of a module's connection.
class TAppSrvDataSet : public IProviderDataSet
{
public:
    TAppSrvDataSet(const QString &name, const QString &provider, IAppSrvRoad &road);

    QString Provider() const { return FProvider; }

    QString Name() const override { return FName; }
    void Close() override;
    bool IsOpen() const override { return FOpen; }
    void FetchParams() override;
    bool HasParam(const QString &name) const override;
    void SetParam(const QString &name, const QVariant &value) override;
    QVariant ParamValue(const QString &name) const override;
    void SetIndexFieldNames(const QString &names) override;
    void Open() override;
    int RecordCount() const override { return int(FRows.Rows.size()); }
    void First() override { FRow = 0; }
    void Next() override;
    bool Eof() const override { return FRow >= FRows.Rows.size(); }
    bool HasField(const QString &fieldName) const override;
    QStringList FieldNames() const override { return FRows.Columns; }
    QVariant FieldValue(const QString &fieldName) const override;

private:
    int ColumnOf(const QString &fieldName) const;
    void Sort();

    QString FName;
    QString FProvider;
    IAppSrvRoad &FRoad;
    QStringList FParamNames;
    QVariantMap FInputs; // by lower-case name
    mutable QSet<QString> FAsked; // names asked for while not known, lower-case
    QString FIndexFieldNames;
    bool FOpen = false;
    TAppSrvRows FRows;
    qsizetype FRow = 0;
};

// Connect, disconnect and ping of one remote module.
class TAppSrvDataModule : public QObject
{
    Q_OBJECT
public:
    TAppSrvDataModule(std::unique_ptr<IAppSrvRoad> road, const QString &logName, const QString &pingFailText,
                      QObject *parent = nullptr);
    ~TAppSrvDataModule() override;

    // True when connected; connection errors propagate.
    bool Connect(const QString &host, quint16 port);
    // The connected state afterwards; never raises.
    bool Disconnect();
    bool IsConnected() const;
    // APing when connected; a failure is logged and reported by PingFailed.
    void Ping();

    IAppSrvRoad &Road() const { return *FRoad; }
    QString LogName() const { return FLogName; }

signals:
    void PingFailed();

protected:
    mutable QRecursiveMutex FLock;

private:
    std::unique_ptr<IAppSrvRoad> FRoad;
    QString FLogName;
    QString FPingFailText;
};

class TAdminDM : public TAppSrvDataModule
{
    Q_OBJECT
public:
    // A null road gives the TCP transport to RQAppSrv.AdminRDM.
    explicit TAdminDM(std::unique_ptr<IAppSrvRoad> road = {}, QObject *parent = nullptr);
    ~TAdminDM() override;

    // The providers of the module, in its order (one appears twice: two datasets use it).
    static const QStringList &ProviderNames();
    // The dataset name of a provider: "cds" + the name without its leading "A" and trailing "Provider"
    // (cdsSkillGet for ASkillGetProvider).
    static QString DataSetNameOf(const QString &provider);

    // The dataset of that name (cdsSkillGet, ...); raises ERQException for an unknown one.
    TAppSrvDataSet &Cds(const QString &name);
    bool HasCds(const QString &name) const;
    QStringList DataSetNames() const;

private:
    QMap<QString, TAppSrvDataSet *> FDataSets; // by lower-case name
    std::vector<std::unique_ptr<TAppSrvDataSet>> FOwned;
};

class TSN_DM : public TAppSrvDataModule
{
    Q_OBJECT
public:
    // A null road gives the TCP transport to RQAppSrv.AdminServiceNodeRDM.
    explicit TSN_DM(std::unique_ptr<IAppSrvRoad> road = {}, QObject *parent = nullptr);

    // The session's way of connecting the service node (its ConnectXKQ).
    void SetReconnectHandler(std::function<void()> handler) { FReconnect = std::move(handler); }
    // Asks the session to connect the service node, ignoring its failures; the connected state.
    bool Reconnect();

private:
    std::function<void()> FReconnect;
};
