// The settings Kelvane's window edits, as flat items (one per connection, per stored value, per endpoint,
// the default connection and each log value), so that a save writes only what the window changed onto
// what the store holds now, and finds the items that another program changed meanwhile.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class TRQConnection;
class TRQConnections;
class TRQRegistry;

// Item -> value. An item that is not there is absent, which differs from an empty value.
using TStoreItems = QMap<QString, QString>;

// The connections with their stored values and endpoints, and the default connection.
TStoreItems ConnectionItems(const TRQConnections &connections);

struct TStoreChanges
{
    // Items whose value this window changed (mine differs from base) and the store does not hold yet.
    QStringList Changed;
    // Changed items that the store now holds with another value than was read (base), and items of a
    // connection this window removed that another program changed meanwhile.
    QStringList Conflicts;
};
TStoreChanges CompareItems(const TStoreItems &base, const TStoreItems &mine, const TStoreItems &now);

// The item and the items below it as now holds them, in place of those that items held.
void TakeStoredItems(TStoreItems &items, const TStoreItems &now, const QString &item);

// What a changed item takes with it: the item, or its whole connection where now holds that no more.
QString ConflictScope(const QString &item, const TStoreItems &now);

// One stored value (by its value name) of from, into to.
void TakeConnectionValue(const TRQConnection &from, TRQConnection &to, const QString &name);
// The endpoint of that server name (ignoring case) as from holds it, or none where from has none; endpoint is
// an endpoint item's value ("<server name>\n<port>").
void TakeConnectionEndpoint(const TRQConnection &from, TRQConnection &to, const QString &endpoint);

// Writes the changed connection items to the store's write root: removed connections and endpoints
// go, added connections come, then the values, the endpoints and the default connection.
void WriteConnectionItems(TRQRegistry &reg, const QStringList &changed, const TStoreItems &base,
                          const TStoreItems &mine);
