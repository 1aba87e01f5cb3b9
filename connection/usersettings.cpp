/*
 * Keeps the settings in two levels of sorted lists, categories and the names within them, in front
 * of two server procedures. GetSetting and SetSetting first go through EnsureLoaded, which fills
 * the lists with one call per cache object; Category and PendingValues look only at what is
 * already there. SetSetting changes the cached value, sends the unstored values of that category,
 * and marks them stored or drops the empty ones once the call has succeeded. After a failure the
 * flags stay clear, so the next save of the category sends the values again.
 */
#include "usersettings.h"

#include "jsonwriter.h"
#include "vqconnection.h"

#include "base/exceptions.h"
#include "base/logger.h"

namespace {

const QString ClientName = QStringLiteral("admin");

// Binary search that ignores case. On a miss, index is the place where the name must be inserted
// to keep the order: for "Dial" in [Campaigns, Flows], lo moves to 1, then hi to 0, and index
// becomes 1. Both lists depend on inserting exactly there, as an unsorted list would make later
// searches miss.
template <class List> bool FindSorted(const List &items, const QString &name, int &index)
{
    int lo = 0, hi = int(items.size()) - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = QString::compare(items[mid].first, name, Qt::CaseInsensitive);
        if (c < 0) {
            lo = mid + 1;
        } else if (c > 0) {
            hi = mid - 1;
        } else {
            index = mid;
            return true;
        }
    }
    index = lo;
    return false;
}

} // namespace

// ---- TUserSettings ----------------------------------------------------------------------------------

TUserSetting *TUserSettings::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return FItems[index].second.get();
}

bool TUserSettings::Find(const QString &name, int &index) const
{
    return FindSorted(FItems, name, index);
}

int TUserSettings::IndexOf(const QString &name) const
{
    int index = -1;
    // On a miss Find leaves the insertion position in index, so it must be turned back into -1
    // here.
    return Find(name, index) ? index : -1;
}

QString TUserSettings::GetValue(const QString &name) const
{
    const int index = IndexOf(name);
    return index >= 0 ? FItems[index].second->Value : QString();
}

QString TUserSettings::GetValue(const TUserSettings *list, const QString &name)
{
    return list ? list->GetValue(name) : QString();
}

void TUserSettings::SetValue(const QString &name, const QString &value)
{
    int index = 0;
    if (Find(name, index)) {
        TUserSetting &setting = *FItems[index].second;
        // The comparison respects case, unlike the name lookup. An equal value keeps its Stored
        // flag and is therefore not sent again.
        if (setting.Value != value) {
            setting.Value = value;
            setting.Stored = false;
        }
        return;
    }
    auto setting = std::make_shared<TUserSetting>();
    setting->Value = value;
    // Valid only with the index Find has just returned. The name keeps the spelling of its first
    // use, since later changes touch the value alone.
    FItems.insert(index, {name, setting});
}

void TUserSettings::Delete(int index)
{
    if (index >= 0 && index < Count())
        FItems.removeAt(index);
}

// ---- TUserSettingsCache -----------------------------------------------------------------------------

TUserSettingsCache::TUserSettingsCache(TVQConnection *connection) : FConnection(connection)
{
}

TUserSettingsCache::~TUserSettingsCache() = default;

TVQConnection *TUserSettingsCache::Connection() const
{
    // Looked up at each use, so a cache made without a connection follows a change of the
    // session's connection; the result may still be null.
    return FConnection ? FConnection : VQConnection();
}

TUserSettings *TUserSettingsCache::Category(const QString &category) const
{
    int index = 0;
    return FindSorted(FCategories, category, index) ? FCategories[index].second.get() : nullptr;
}

TUserSettings &TUserSettingsCache::FindOrAdd(const QString &category)
{
    int index = 0;
    if (!FindSorted(FCategories, category, index))
        FCategories.insert(index, {category, std::make_shared<TUserSettings>()});
    // The reference points to the shared object, not into the list, so it stays valid when other
    // categories are inserted.
    return *FCategories[index].second;
}

void TUserSettingsCache::EnsureLoaded()
{
    if (FCreated)
        return;
    FCreated = true; // a failed load is not repeated
    try {
        TVQConnection *conn = Connection();
        if (!conn)
            throw ERQException(QStringLiteral("TUserSettingsCache"), QStringLiteral("GetSetting"),
                               QStringLiteral("There is no REST connection."));
        // Starting at -1 matters: a reply that cannot be read as JSON does not reach the column
        // mapping.
        int colCategory = -1, colName = -1, colValue = -1;
        TJSONHandle handle;
        conn->CallSPRows(QStringLiteral("AgentSessionCacheGetByCurrent"),
                         {QStringLiteral("client_name"), ClientName}, QString(), 0, handle,
                         {{QStringLiteral("cache_category"), &colCategory},
                          {QStringLiteral("cache_setting_name"), &colName},
                          {QStringLiteral("cache_setting_value"), &colValue}});
        for (const QJsonValue &rowValue : handle.Rows) {
            const QJsonArray row = rowValue.toArray();
            // Without a category or a name a row cannot be filed; a missing value column only
            // gives empty values.
            if (colCategory < 0 || colName < 0)
                break;
            // Rows whose names differ only in case end up in one setting, and the later row wins.
            // Values added here are unstored, like any new value.
            FindOrAdd(JSONValueToStr(row.at(colCategory)))
                .SetValue(JSONValueToStr(row.at(colName)),
                          colValue >= 0 ? JSONValueToStr(row.at(colValue)) : QString());
        }
    } catch (const ERQException &e) {
        LogError(QStringLiteral("TUserSettingsCache"), QStringLiteral("GetSetting"), e.Message());
    } catch (const std::exception &e) {
        LogError(QStringLiteral("TUserSettingsCache"), QStringLiteral("GetSetting"), GetExceptionMessage(e));
    }
}

bool TUserSettingsCache::GetSetting(const QString &category, const QString &name, QString &value)
{
    EnsureLoaded();
    const TUserSettings *settings = Category(category);
    const int index = settings ? settings->IndexOf(name) : -1;
    value = index >= 0 ? settings->GetItem(index)->Value : QString();
    return index >= 0;
}

QString TUserSettingsCache::GetSetting(const QString &category, const QString &name)
{
    QString value;
    GetSetting(category, name, value);
    return value;
}

QString TUserSettingsCache::PendingValues(const QString &category) const
{
    TJsonOut values = TJsonOut::Object();
    if (const TUserSettings *settings = Category(category)) {
        for (int i = 0; i < settings->Count(); ++i) {
            const TUserSetting *s = settings->GetItem(i);
            if (s->Stored)
                continue;
            // An empty value travels as JSON null, which stands for removal; SetSetting then
            // deletes the entry after the save.
            values.Add(settings->Name(i), s->Value.isEmpty() ? TJsonOut::Null() : TJsonOut::String(s->Value));
        }
    }
    return QString::fromLatin1(values.ToJson());
}

void TUserSettingsCache::SetSetting(const QString &category, const QString &name, const QString &value)
{
    EnsureLoaded();
    // Taken after the load, so the caller's value replaces the loaded one and not the other way
    // round.
    TUserSettings &settings = FindOrAdd(category);
    settings.SetValue(name, value);
    try {
        TVQConnection *conn = Connection();
        if (!conn)
            throw ERQException(QStringLiteral("TUserSettingsCache"), QStringLiteral("SetSetting"),
                               QStringLiteral("There is no REST connection."));
        TJSONHandle handle;
        const int code =
            conn->CallSP(QStringLiteral("AgentSessionCacheSetValuesByCurrent"),
                         {QStringLiteral("client_name"), ClientName, QStringLiteral("cache_category"),
                          category, QStringLiteral("values"), PendingValues(category)},
                         QString(), 0, {}, handle);
        if (code != 0)
            return;
        // Runs backwards because Delete shifts the entries behind it; going forward would skip the
        // entry after each deleted one.
        for (int i = settings.Count() - 1; i >= 0; --i) {
            TUserSetting *s = settings.GetItem(i);
            if (s->Stored)
                continue;
            if (s->Value.isEmpty())
                settings.Delete(i);
            else
                s->Stored = true;
        }
    } catch (const ERQException &e) {
        LogError(QStringLiteral("TUserSettingsCache"), QStringLiteral("SetSetting"), e.Message());
    } catch (const std::exception &e) {
        LogError(QStringLiteral("TUserSettingsCache"), QStringLiteral("SetSetting"), GetExceptionMessage(e));
    }
}
