/*
 * Keeps connections and their endpoints in memory and guards the uniqueness of their names. The
 * endpoint list itself accepts anything; TRQConnection checks for clashes before it adds or
 * renames. The connection list refuses duplicate names and wraps the base class's removal methods,
 * so that the default connection is dropped when it leaves.
 */
#include "connections.h"

namespace {

const QString EndpointExists = QStringLiteral("The connection endpoint already exists");
const QString EndpointMissing = QStringLiteral("The connection endpoint does not exist");
const QString ConnectionExistsText = QStringLiteral("The connection already exists");

} // namespace

TRQConnectionException::TRQConnectionException(const QString &procName, const QString &msg)
    : ERQException(QStringLiteral("TRQConnection"), procName, msg)
{
}

QStringList RQConnectionTypeNames()
{
    QStringList names;
    for (const TRQConnectionType &t : RQConnectionTypes)
        names.append(QLatin1String(t.Type));
    return names;
}

QStringList RQLogLevels()
{
    return {QStringLiteral("None"), QStringLiteral("Error"), QStringLiteral("Debug")};
}

// ---- Endpoints ------------------------------------------------------------------------------------

TRQConnectionDetail::TRQConnectionDetail(const QString &serverName, qint32 port)
    : FServerName(serverName), FPort(port)
{
}

void TRQConnectionDetail::Update(const QString &newServerName, qint32 newPort)
{
    FServerName = newServerName;
    FPort = newPort;
}

void TRQConnectionDetails::Add(TRQConnectionDetail *detail)
{
    FItems.emplace_back(detail);
}

void TRQConnectionDetails::DeleteByName(const QString &serverName)
{
    const int index = GetIndexByName(serverName);
    // Erasing destroys the endpoint and moves later ones down, so pointers to it and indexes past
    // it no longer hold.
    if (index >= 0)
        FItems.erase(FItems.begin() + index);
}

TRQConnectionDetail *TRQConnectionDetails::GetItem(int index) const
{
    return index >= 0 && index < Count() ? FItems[size_t(index)].get() : nullptr;
}

int TRQConnectionDetails::GetIndexByName(const QString &serverName) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)]->ServerName() == serverName)
            return i;
    return -1;
}

int TRQConnectionDetails::GetIndexByNameIgnoringCase(const QString &serverName, int skip) const
{
    for (int i = 0; i < Count(); ++i)
        if (i != skip && FItems[size_t(i)]->ServerName().compare(serverName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---- One connection -------------------------------------------------------------------------------

TRQConnection::TRQConnection(const QString &name) : TRQObject(QString(), name, nullptr, name, true)
{
}

TRQConnection::~TRQConnection() = default;

void TRQConnection::AddDetails(const QString &serverName, qint32 port)
{
    // Registry key names ignore case: two such endpoints would become one key.
    if (FDetails.GetIndexByNameIgnoringCase(serverName) >= 0)
        throw TRQConnectionException(QStringLiteral("AddDetails"), EndpointExists);
    FDetails.Add(new TRQConnectionDetail(serverName, port));
}

void TRQConnection::UpdateDetails(const QString &oldServerName, qint32 oldPort, const QString &newServerName,
                                  qint32 newPort)
{
    Q_UNUSED(oldPort)
    const int index = FDetails.GetIndexByName(oldServerName);
    if (index < 0)
        throw TRQConnectionException(QStringLiteral("UpdateDetails"), EndpointMissing);
    // The endpoint's own index is skipped, so changing only its port, or "Alpha" to "alpha", is no
    // clash. Both checks come before Update, so an exception leaves the endpoint as it was.
    if (FDetails.GetIndexByNameIgnoringCase(newServerName, index) >= 0)
        throw TRQConnectionException(QStringLiteral("UpdateDetails"), EndpointExists);
    FDetails.GetItem(index)->Update(newServerName, newPort);
}

QStringList TRQConnection::GetTAPIDrivers(const QString &connectionType)
{
    QStringList drivers;
    for (const TRQConnectionType &t : RQConnectionTypes)
        if (QLatin1String(t.Type) == connectionType)
            drivers += QString::fromLatin1(t.Driver).split(QLatin1Char('|'));
    return drivers;
}

QString TRQConnection::GetProvider(const QString &driverName)
{
    // Every text contains the empty text, so without this test the first connection type would be
    // returned.
    if (driverName.isEmpty())
        return {};
    // The first match wins where types share a driver: "Meridian Link SP" gives "Meridian 3:rd
    // party", never "Communication Server 1000". A type turned into its driver and back can
    // therefore come out as another type. The ".*" in an entry is compared literally, not as a
    // pattern.
    for (const TRQConnectionType &t : RQConnectionTypes)
        if (QString::fromLatin1(t.Driver).contains(driverName, Qt::CaseSensitive))
            return QString::fromLatin1(t.Type);
    return {};
}

// ---- The list -------------------------------------------------------------------------------------

TRQConnections::TRQConnections()
{
    // Unsorted, so that the connections keep the order in which they were added.
    SetSorted(false);
    SetOwnsObjects(true);
}

int TRQConnections::Add(TRQConnection *connection)
{
    // Checked before the base class takes the object, so ownership has not passed when this
    // throws. The name is read here, so the connection must not be null.
    if (FindByName(connection->Name()))
        throw TRQConnectionException(QStringLiteral("Add"), ConnectionExistsText);
    return TRQObjectList::Add(connection);
}

TRQConnection *TRQConnections::GetItem(int index) const
{
    // The cast is unchecked and relies on the list holding nothing but TRQConnection objects.
    return static_cast<TRQConnection *>(GetRQObject(index));
}

TRQConnection *TRQConnections::FindByName(const QString &name) const
{
    for (int i = 0; i < Count(); ++i) {
        TRQConnection *c = GetItem(i);
        if (c && c->Name().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

// SetDefaultConnection stores its pointer without a check, so membership is tested on each read: a
// default that is not in the list reads as nullptr.
TRQConnection *TRQConnections::DefaultConnection() const
{
    // Also covers the ways out that the base class offers (Subtract, Intersect, removal by state).
    return FDefaultConn && IndexOfObject(FDefaultConn) >= 0 ? FDefaultConn : nullptr;
}

// Compares addresses only and never reads the object; null is ignored, so a failed extraction
// leaves the default alone.
void TRQConnections::Forget(const TRQObject *leaving)
{
    if (leaving && leaving == FDefaultConn)
        FDefaultConn = nullptr;
}

bool TRQConnections::Remove(TRQObject *connection)
{
    // Runs first because the base call can destroy the connection, and the default must not point
    // at a destroyed object.
    Forget(connection);
    return TRQObjectList::Remove(connection);
}

TRQObject *TRQConnections::Extract(const QString &text)
{
    TRQObject *obj = TRQObjectList::Extract(text);
    // Here the order is reversed: which object leaves is known only from the result of the base
    // call.
    Forget(obj);
    return obj;
}

TRQObject *TRQConnections::ExtractByIndex(int index)
{
    TRQObject *obj = TRQObjectList::ExtractByIndex(index);
    Forget(obj);
    return obj;
}

TRQObject *TRQConnections::ExtractByDBName(const QString &dbName)
{
    TRQObject *obj = TRQObjectList::ExtractByDBName(dbName);
    Forget(obj);
    return obj;
}

void TRQConnections::DeleteIndex(int index)
{
    // The object is looked up while the index still refers to it; after the deletion the index
    // would mean the next one.
    Forget(GetRQObject(index));
    TRQObjectList::DeleteIndex(index);
}

void TRQConnections::Clear()
{
    FDefaultConn = nullptr;
    TRQObjectList::Clear();
}

void TRQConnections::Delete(TRQObject *connection)
{
    Forget(connection);
    TRQObjectList::Delete(connection);
}

void TRQConnections::FreeObjects()
{
    // Whichever connection was the default, it goes with the rest, so no comparison is needed.
    FDefaultConn = nullptr;
    TRQObjectList::FreeObjects();
}
