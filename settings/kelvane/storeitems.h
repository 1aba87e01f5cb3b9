// The settings Kelvane's window edits, as flat items (one per connection, per stored value, per endpoint,
// the default connection and each log value), so that a save writes only what the window changed onto
// what the store holds now, and finds the items that another program changed meanwhile.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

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

// Writes the changed connection items to the store's write root: removed connections and endpoints
// go, added connections come, then the values, the endpoints and the default connection.
void WriteConnectionItems(TRQRegistry &reg, const QStringList &changed, const TStoreItems &base,
                          const TStoreItems &mine);
