/*
 * Turns connection settings into flat text items, compares three sets of them and writes the
 * differences to the store. ConnectionItems builds a set; CompareItems takes the set first read,
 * the window's and the store's present one, and names the changes and conflicts. For a conflict,
 * ConflictScope tells how much must be taken over, TakeStoredItems does so in a set, and
 * TakeConnectionValue and TakeConnectionEndpoint do so in the connection objects.
 * WriteConnectionItems then applies the changes in an order in which each connection exists before
 * its contents are written.
 */
#include "storeitems.h"

#include "settings/connections.h"
#include "settings/rqregistry.h"

#include <algorithm>
#include <optional>

namespace {

// Item names: "C\<connection>" (the connection's name), "C\<connection>\V\<value name>",
// "C\<connection>\E\<server name>" ("<server name>\n<port>") and "D" (the default's name); names
// folded, as the store compares them.
const QString ItemSep = QStringLiteral("\\");
const QString DefaultItem = QStringLiteral("D");

// Folding makes "Office" and "OFFICE" the same item, "C\office". The spelling for display is kept
// in the item's value. An empty name gives the bare prefix, which WriteConnectionItems uses with
// an already folded name.
QString ConnectionItem(const QString &name)
{
    return QStringLiteral("C") + ItemSep + name.toCaseFolded();
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Keeps an absent item apart from an empty one, which QMap::value would give as the same empty
// string. Removals are recognised by this difference.
std::optional<QString> ItemValue(const TStoreItems &items, const QString &item)
{
    const auto it = items.constFind(item);
    return it == items.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

// The names here, in ConnectionItems and in TakeConnectionValue must stay the same set. A name
// missing here is passed over silently, so its change would not be saved.
void WriteConnectionValue(TRQRegistry &reg, const QString &connection, const QString &name,
                          const QString &value)
{
    const bool on = value == QLatin1String("1");
    if (name == RQRegValTAPIDriver)
        reg.SetTAPIDriver(connection, value);
    else if (name == RQRegValTAPIProvider)
        reg.SetTAPIProvider(connection, value);
    else if (name == RQRegValDnStorage)
        reg.SetDnStorage(connection, value);
    else if (name == RQRegValAutoUpdateEndpoints)
        reg.SetUpdateConnectionEndpoints(connection, on);
    else if (name == RQRegValLocationName)
        reg.SetLocationName(connection, value);
    else if (name == RQRegValScreenPopConfigFile)
        reg.SetScreenPopConfigFile(connection, value);
    else if (name == RQRegValCompanyName)
        reg.SetCompanyName(connection, value);
    else if (name == RQRegValBypassProxy)
        reg.SetBypassProxy(connection, on);
    else if (name == RQRegValCWBaseURL)
        reg.SetCWBaseURL(connection, value);
}

} // namespace

TStoreItems ConnectionItems(const TRQConnections &connections)
{
    TStoreItems items;
    for (int i = 0; i < connections.Count(); ++i) {
        const TRQConnection *c = connections.GetItem(i);
        const QString item = ConnectionItem(c->Name());
        // A connection "Office" with server "Srv1" on port 80 gives "C\office" holding "Office",
        // and "C\office\E\srv1" holding "Srv1", a line break and "80".
        items.insert(item, c->Name());
        const QString v = item + ItemSep + QStringLiteral("V") + ItemSep;
        items.insert(v + RQRegValTAPIDriver, c->TAPIDriver());
        items.insert(v + RQRegValTAPIProvider, c->TAPIProvider());
        items.insert(v + RQRegValDnStorage, c->DnStorage());
        items.insert(v + RQRegValAutoUpdateEndpoints, BoolText(c->UpdateConnectionEndpoints()));
        items.insert(v + RQRegValLocationName, c->LocationName());
        items.insert(v + RQRegValScreenPopConfigFile, c->ScreenPopConfigFile());
        items.insert(v + RQRegValCompanyName, c->CompanyName());
        items.insert(v + RQRegValBypassProxy, BoolText(c->BypassProxy()));
        items.insert(v + RQRegValCWBaseURL, c->CWBaseURL());
        for (int j = 0; j < c->Details().Count(); ++j) {
            const TRQConnectionDetail *d = c->Details()[j];
            items.insert(item + ItemSep + QStringLiteral("E") + ItemSep + d->ServerName().toCaseFolded(),
                         d->ServerName() + QLatin1Char('\n') + QString::number(d->Port()));
        }
    }
    const TRQConnection *def = connections.DefaultConnection();
    // The item is present even without a default connection, so clearing the default shows up as a
    // changed value and not as a removal.
    items.insert(DefaultItem, def ? def->Name() : QString());
    return items;
}

// With 80 read and 90 in the window, a store still at 80 gives a change, a store at 85 a change
// and a conflict, and a store at 90 neither. Items found only in the store are not looked at for
// themselves, so what another program added stays.
TStoreChanges CompareItems(const TStoreItems &base, const TStoreItems &mine, const TStoreItems &now)
{
    TStoreChanges result;
    QStringList names = base.keys() + mine.keys();
    // std::unique drops only neighbouring duplicates, so the names must be sorted first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const QString &item : names) {
        const std::optional<QString> was = ItemValue(base, item);
        const std::optional<QString> want = ItemValue(mine, item);
        const std::optional<QString> is = ItemValue(now, item);
        if (want == was || is == want)
            continue;
        result.Changed.append(item);
        if (is != was) {
            result.Conflicts.append(item);
        } else if (!want) {
            // Removing a key removes what lies below it, also what another program put there.
            const QString below = item + ItemSep;
            // The map is sorted, so the items below stand together from lowerBound on. One that
            // base lacks, or holds with another value, is enough to make the removal a conflict.
            for (auto it = now.lowerBound(below); it != now.constEnd() && it.key().startsWith(below); ++it)
                if (ItemValue(base, it.key()) != it.value()) {
                    result.Conflicts.append(item);
                    break;
                }
        }
    }
    return result;
}

// The old items go first, so those that the store no longer holds do not linger. items and now
// must be different maps, since erasing from a shared one would lose the values to be copied.
void TakeStoredItems(TStoreItems &items, const TStoreItems &now, const QString &item)
{
    // The separator at the end keeps "C\ab" from also taking the items of "C\abc".
    const QString below = item + ItemSep;
    for (auto it = items.begin(); it != items.end();)
        it = it.key() == item || it.key().startsWith(below) ? items.erase(it) : std::next(it);
    if (const auto it = now.constFind(item); it != now.constEnd())
        items.insert(it.key(), it.value());
    for (auto it = now.lowerBound(below); it != now.constEnd() && it.key().startsWith(below); ++it)
        items.insert(it.key(), it.value());
}

// A single value cannot be taken over from a connection that is gone. If the store lacks
// "C\office", a conflict on one of its values or endpoints widens to "C\office"; the default item,
// having one part, stays as it is.
QString ConflictScope(const QString &item, const TStoreItems &now)
{
    const QStringList parts = item.split(ItemSep);
    if (parts.size() < 2)
        return item;
    const QString connection = parts.at(0) + ItemSep + parts.at(1);
    return now.contains(connection) ? item : connection;
}

void TakeConnectionValue(const TRQConnection &from, TRQConnection &to, const QString &name)
{
    if (name == RQRegValTAPIDriver) {
        to.SetTAPIDriver(from.TAPIDriver());
    } else if (name == RQRegValTAPIProvider) {
        // Shown again from the stored type, as a loaded connection is.
        to.SetTAPIProvider(from.TAPIProvider());
        to.SetClientBasedCTI(false);
    } else if (name == RQRegValDnStorage) {
        to.SetDnStorage(from.DnStorage());
    } else if (name == RQRegValAutoUpdateEndpoints) {
        to.SetUpdateConnectionEndpoints(from.UpdateConnectionEndpoints());
    } else if (name == RQRegValLocationName) {
        to.SetLocationName(from.LocationName());
    } else if (name == RQRegValScreenPopConfigFile) {
        to.SetScreenPopConfigFile(from.ScreenPopConfigFile());
    } else if (name == RQRegValCompanyName) {
        to.SetCompanyName(from.CompanyName());
    } else if (name == RQRegValBypassProxy) {
        to.SetBypassProxy(from.BypassProxy());
    } else if (name == RQRegValCWBaseURL) {
        to.SetCWBaseURL(from.CWBaseURL());
    }
}

void TakeConnectionEndpoint(const TRQConnection &from, TRQConnection &to, const QString &endpoint)
{
    // The cut is at the last line break: "Srv1", a line break and "80" give "Srv1". Text without a
    // break is used whole, as left returns the full string for -1.
    const QString server = endpoint.left(endpoint.lastIndexOf(QLatin1Char('\n')));
    const int theirs = from.Details().GetIndexByNameIgnoringCase(server);
    const int mine = to.Details().GetIndexByNameIgnoringCase(server);
    if (theirs < 0) {
        // Deleted by the name as this side spells it, since the two may differ in case.
        if (mine >= 0)
            to.Details().DeleteByName(to.Details()[mine]->ServerName());
        return;
    }
    const TRQConnectionDetail *d = from.Details()[theirs];
    if (mine >= 0)
        to.Details()[mine]->Update(d->ServerName(), d->Port());
    else
        to.Details().Add(new TRQConnectionDetail(d->ServerName(), d->Port()));
}

void WriteConnectionItems(TRQRegistry &reg, const QStringList &changed, const TStoreItems &base,
                          const TStoreItems &mine)
{
    // One change split into its parts. An empty Value means that the window no longer has the
    // item.
    struct TItem
    {
        QString Item;
        QStringList Parts;
        std::optional<QString> Value;
    };
    std::vector<TItem> items;
    for (const QString &item : changed) {
        const QStringList parts = item.split(ItemSep);
        // The list may also hold log items, which WriteLogSettings handles; they are left out
        // here.
        if (parts.first() == QLatin1String("C") || item == DefaultItem)
            items.push_back({item, parts, ItemValue(mine, item)});
    }
    // The item holds only the folded name, so the real spelling comes from the window's items, or
    // from those first read when the window has removed the connection.
    auto connectionName = [&](const TItem &i) {
        const QString item = ConnectionItem(QString()) + i.Parts.at(1);
        return mine.value(item, base.value(item));
    };
    auto rank = [](const TItem &i) {
        if (i.Parts.size() == 2 && i.Parts.first() == QLatin1String("C"))
            return i.Value ? 1 : 0; // removed connections first, then the new ones
        if (i.Parts.size() == 4)
            return i.Parts.at(2) == QLatin1String("V") ? 2 : 3;
        return 4; // the default, once its connection is there
    };
    // The stable sort keeps the order of changed among items of equal rank.
    std::stable_sort(items.begin(), items.end(),
                     [&](const TItem &a, const TItem &b) { return rank(a) < rank(b); });
    for (const TItem &i : items) {
        switch (rank(i)) {
        case 0:
            // The connection may have gone from the store already, in which case nothing is left
            // to remove.
            if (reg.ConnectionExists(connectionName(i)))
                reg.RemoveConnection(connectionName(i));
            break;
        case 1:
            if (!reg.ConnectionExists(*i.Value))
                reg.AddConnection(*i.Value);
            break;
        case 2:
            // A value without content to write belongs to a removed connection and went with it in
            // the first step.
            if (i.Value)
                WriteConnectionValue(reg, connectionName(i), i.Parts.at(3), *i.Value);
            break;
        case 3:
            // Endpoints of a removed connection are skipped, as they too went with it. For a
            // connection the window still has, a missing value means that this endpoint alone was
            // removed.
            if (mine.contains(ConnectionItem(QString()) + i.Parts.at(1))) {
                if (i.Value) {
                    const int cut = int(i.Value->lastIndexOf(QLatin1Char('\n')));
                    reg.AddConnectionEndPoint(connectionName(i), i.Value->left(cut),
                                              i.Value->mid(cut + 1).toInt());
                } else {
                    // The window no longer has the item, so the server's spelling is taken from
                    // the value first read.
                    const QString was = base.value(i.Item);
                    const QString server = was.left(was.lastIndexOf(QLatin1Char('\n')));
                    if (reg.GetConnectionEndPoints(connectionName(i)).contains(server, Qt::CaseInsensitive))
                        reg.RemoveConnectionEndPoint(connectionName(i), server);
                }
            }
            break;
        default:
            reg.SetDefaultConnection(i.Value.value_or(QString()));
            break;
        }
    }
}
