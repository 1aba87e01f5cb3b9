// The per-user settings that Admin keeps on the server (small preferences of
// the editors), cached by category on the client: read from the cache, loaded
// once on first use, and each change saves its whole category at once.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class TVQConnection;

class TUserSetting
{
public:
    QString Value;
    bool Stored = false; // the value is known to be on the server as it is
};

// The settings of one category, sorted by name (case-insensitive), owning its settings.
class TUserSettings
{
public:
    int Count() const { return int(FItems.size()); }
    QString Name(int index) const { return FItems.value(index).first; }
    TUserSetting *GetItem(int index) const;
    // -1 when the name is unknown.
    int IndexOf(const QString &name) const;
    QString GetValue(const QString &name) const;
    // Empty for a missing list too.
    static QString GetValue(const TUserSettings *list, const QString &name);
    // A new name is added unstored; a different value replaces the old one and clears the stored flag; an
    // equal value changes nothing.
    void SetValue(const QString &name, const QString &value);
    void Delete(int index);

private:
    bool Find(const QString &name, int &index) const;
    QList<QPair<QString, std::shared_ptr<TUserSetting>>> FItems;
};

// The cache of the session. The first GetSetting or SetSetting loads all of the user's settings
// (AgentSessionCacheGetByCurrent); neither operation raises, failures are logged.
class TUserSettingsCache
{
public:
    // Null: the session's connection (VQConnection()) at the time of each call.
    explicit TUserSettingsCache(TVQConnection *connection = nullptr);
    ~TUserSettingsCache();

    // Empty when the category or the name is unknown.
    QString GetSetting(const QString &category, const QString &name);
    bool GetSetting(const QString &category, const QString &name, QString &value);
    // Changes the cached value and saves the category (AgentSessionCacheSetValuesByCurrent).
    void SetSetting(const QString &category, const QString &name, const QString &value);

    bool Loaded() const { return FCreated; }
    int CategoryCount() const { return int(FCategories.size()); }
    // Null when unknown.
    TUserSettings *Category(const QString &category) const;
    // The "values" text the next save of the category would send.
    QString PendingValues(const QString &category) const;

private:
    void EnsureLoaded();
    TUserSettings &FindOrAdd(const QString &category);
    TVQConnection *Connection() const;

    TVQConnection *FConnection;
    bool FCreated = false;
    QList<QPair<QString, std::shared_ptr<TUserSettings>>> FCategories; // sorted, case-insensitive
};
