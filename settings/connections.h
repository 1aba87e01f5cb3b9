// The in-memory model that Kelvane edits: named connections with their endpoints and per-connection
// settings, the default connection, and the fixed tables of telephony connection types, their
// service-provider drivers and the log levels. It never touches the registry; the settings store
// (rqregistry.h) fills it and saves it.
#pragma once

#include "base/exceptions.h"
#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The errors of the connection model.
class TRQConnectionException : public ERQException
{
public:
    TRQConnectionException(const QString &procName, const QString &msg);
};

// The telephony mode "Light Mode", stored as both provider and driver.
inline const QString RQLightMode = QStringLiteral("Light Mode");

// One connection type and the service-provider driver entry it uses. An entry may hold several
// driver names separated by "|"; ".*" in an entry stands for any text and is stored as it is.
struct TRQConnectionType
{
    const char *Type;
    const char *Driver;
};
inline constexpr TRQConnectionType RQConnectionTypes[] = {
    {"MD110 1:st party", "MD110.*TSPI"},
    {"MD110 3:rd party", "Ericsson ApplicationLink"},
    {"MD110 Mobile Extension", "Ericsson ApplicationLink"},
    {"Meridian 1:st party MCA", "Desktop TAPI SP for MCA"},
    {"Meridian 1:st party CTIA", "Desktop TAPI SP for CTIA"},
    {"Meridian 3:rd party", "Meridian Link SP"},
    {"Centrex 1:st party", "Belstra PC-tel"},
    {"Alcatel 3:rd party", "Alcatel TAPI Service Provider"},
    {"Cisco IP", "Cisco IP PBX Service Provider"},
    {"dApc", "dAnswer - TAPI service"},
    {"Communication Server 1000", "Meridian Link SP"},
};
// The connection types in the order they are offered.
QStringList RQConnectionTypeNames();
// The log levels in the order they are offered: "None", "Error", "Debug".
QStringList RQLogLevels();

// One endpoint: a server name (host name or address) and a TCP port.
class TRQConnectionDetail
{
public:
    TRQConnectionDetail(const QString &serverName, qint32 port);
    QString ServerName() const { return FServerName; }
    qint32 Port() const { return FPort; }
    void Update(const QString &newServerName, qint32 newPort);

private:
    QString FServerName;
    qint32 FPort;
};

// The endpoints of one connection in insertion order; owns them.
class TRQConnectionDetails
{
public:
    TRQConnectionDetails() = default;
    TRQConnectionDetails(const TRQConnectionDetails &) = delete;
    TRQConnectionDetails &operator=(const TRQConnectionDetails &) = delete;

    int Count() const { return int(FItems.size()); }
    // Appends without a check; the list owns the endpoint from then on.
    void Add(TRQConnectionDetail *detail);
    // Removes the first endpoint with exactly that server name; nothing when there is none.
    void DeleteByName(const QString &serverName);
    // Plain indexed access; nullptr outside the list.
    TRQConnectionDetail *GetItem(int index) const;
    TRQConnectionDetail *operator[](int index) const { return GetItem(index); }
    // The first endpoint whose server name equals exactly; -1.
    int GetIndexByName(const QString &serverName) const;
    // The first endpoint other than skip whose server name equals without regard to case; -1.
    int GetIndexByNameIgnoringCase(const QString &serverName, int skip = -1) const;

private:
    std::vector<std::unique_ptr<TRQConnectionDetail>> FItems;
};

// One named connection, created as new; DBName and GuiName are the name.
class TRQConnection : public TRQObject
{
public:
    explicit TRQConnection(const QString &name);
    ~TRQConnection() override;

    QString Name() const { return GuiName(); }
    TRQConnectionDetails &Details() { return FDetails; }
    const TRQConnectionDetails &Details() const { return FDetails; }

    // Raises "The connection endpoint already exists" when an endpoint of that name (ignoring case)
    // is present; else appends one.
    void AddDetails(const QString &serverName, qint32 port);
    // Raises "The connection endpoint does not exist" when oldServerName is not present (exactly),
    // "The connection endpoint already exists" when another endpoint has the new name (ignoring
    // case); else updates the endpoint. The old port is not compared.
    void UpdateDetails(const QString &oldServerName, qint32 oldPort, const QString &newServerName,
                       qint32 newPort);

    // For every connection type equal to connectionType, its driver entry split at "|"; empty for
    // an unknown type.
    static QStringList GetTAPIDrivers(const QString &connectionType);
    // The first connection type whose driver entry contains driverName (case-sensitive); empty
    // when none or when driverName is empty.
    static QString GetProvider(const QString &driverName);

    QString LocationName() const { return FLocationName; }
    void SetLocationName(const QString &v) { FLocationName = v; }
    QString TAPIProvider() const { return FTAPIProvider; }
    void SetTAPIProvider(const QString &v) { FTAPIProvider = v; }
    QString TAPIDriver() const { return FTAPIDriver; }
    void SetTAPIDriver(const QString &v) { FTAPIDriver = v; }
    QString DnStorage() const { return FDnStorage; }
    void SetDnStorage(const QString &v) { FDnStorage = v; }
    bool UpdateConnectionEndpoints() const { return FUpdateConnectionEndpoints; }
    void SetUpdateConnectionEndpoints(bool v) { FUpdateConnectionEndpoints = v; }
    QString ScreenPopConfigFile() const { return FScreenPopConfigFile; }
    void SetScreenPopConfigFile(const QString &v) { FScreenPopConfigFile = v; }
    // Held in the model only.
    QString StartupDtmfSequence() const { return FStartupDtmfSequence; }
    void SetStartupDtmfSequence(const QString &v) { FStartupDtmfSequence = v; }
    // Client-based CTI in this run of the utility; not stored.
    bool ClientBasedCTI() const { return FClientBasedCTI; }
    void SetClientBasedCTI(bool v) { FClientBasedCTI = v; }
    QString CompanyName() const { return FCompanyName; }
    void SetCompanyName(const QString &v) { FCompanyName = v; }
    bool BypassProxy() const { return FBypassProxy; }
    void SetBypassProxy(bool v) { FBypassProxy = v; }
    QString CWBaseURL() const { return FWCBaseURL; }
    void SetCWBaseURL(const QString &v) { FWCBaseURL = v; }

private:
    TRQConnectionDetails FDetails;
    QString FLocationName;
    QString FTAPIProvider;
    QString FTAPIDriver;
    QString FDnStorage;
    bool FUpdateConnectionEndpoints = false;
    QString FScreenPopConfigFile;
    QString FStartupDtmfSequence;
    bool FClientBasedCTI = false;
    QString FCompanyName;
    bool FBypassProxy = false;
    QString FWCBaseURL;
};

// The connections in load or creation order; owns them (removing or clearing destroys them).
// DefaultConnection is a connection of the list or nullptr: it becomes nullptr when that
// connection leaves the list.
class TRQConnections : public TRQObjectList
{
public:
    TRQConnections();

    // Raises "The connection already exists" when a connection of the same name (ignoring case) is
    // in the list; the caller then keeps the connection. Else appends it, and the list owns it.
    int Add(TRQConnection *connection);
    TRQConnection *GetItem(int index) const;
    // The connection of that name (ignoring case); nullptr.
    TRQConnection *FindByName(const QString &name) const;

    TRQConnection *DefaultConnection() const;
    void SetDefaultConnection(TRQConnection *connection) { FDefaultConn = connection; }

    // The ways out of the list, each dropping the default when it leaves.
    using TRQObjectList::Remove;
    bool Remove(TRQObject *connection);
    TRQObject *Extract(const QString &text);
    TRQObject *ExtractByIndex(int index);
    TRQObject *ExtractByDBName(const QString &dbName);
    void DeleteIndex(int index);
    void Clear();
    void Delete(TRQObject *connection) override;
    void FreeObjects() override;

private:
    void Forget(const TRQObject *leaving);

    TRQConnection *FDefaultConn = nullptr;
};
