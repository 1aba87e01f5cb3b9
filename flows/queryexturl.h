// The HTTPS addresses that query calls of the receiver "External URL" are sent
// to: a server-side list of entries with an id, the address and a description.
#pragma once

#include "model/xkqobject.h"

#include <QString>

class TQueryCallExtUrl : public TXKQObject
{
public:
    TQueryCallExtUrl(int Id = 0, const QString &Description = QString(), const QString &Address = QString());
    QString ClassName() const override { return QStringLiteral("TQueryCallExtUrl"); }

    QString Address() const { return GetValue(); }
    // The address is the value and the display name.
    void SetValue(const QString &Address) override;
    QString Description() const { return FDescription; }
    void SetDescription(const QString &Text) { SetStringField(Text, FDescription); }

    // At most 512 characters of 32-126 and 161-255.
    static bool CheckDescription(const QString &Text, QString &Message);
    // 8 to 2038 characters of the address set, then an "https" address with a host and a path.
    static bool ValidValue(const QString &Text, TSyntaxErrorInfo &Err);
    bool CheckValue(const QString &Value, QString &Err) const override;
    QString GetCategory() const override;

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

private:
    friend class TQueryCallExtUrlList;
    QString FDescription;
};

// The entries; owns them.
class TQueryCallExtUrlList : public TXKQObjectList
{
public:
    // Adds the read of every entry; without a batch one of its own runs at once as "v1/batch".
    explicit TQueryCallExtUrlList(IBatchCallList *Batch = nullptr);
    ~TQueryCallExtUrlList() override;
    TQueryCallExtUrl *GetItem(int Index) const { return static_cast<TQueryCallExtUrl *>(GetRQObject(Index)); }
    TQueryCallExtUrl *FindUrl(int Id) const { return dynamic_cast<TQueryCallExtUrl *>(GetById(Id)); }

private:
    void ReadRows(IBatchCall &Call);
};
