// Optional settings of an organisation area kept apart from the area: the
// directory-import name, the company name of the web client's addresses and
// the video-service credentials. At most one item of each kind per area.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>

class TOrgArea;
class TOrgAreaList;
class TRowSet;

class TAreaPropertyBaseItem : public TRQObject
{
public:
    // Key name from the area; the area becomes owner and organisation area; the item attaches itself.
    TAreaPropertyBaseItem(TOrgArea *Area, const QString &Text, bool AsNew);
    // Detaches. (Subclasses detach in their own destructor too, while their kind is known.)
    ~TAreaPropertyBaseItem() override;

    TOrgArea *Area() const;
    // Attaches to the new area (detaching from the old); none detaches.
    void SetOrgArea(TRQObject *Value) override;
    QString GetLogClassName() const override;

    // Adds the item's change call unless it is saved.
    void BatchSaveToDB(IBatchCallList *Batch) override;
    void BatchAdd(IBatchCallList *Batch) override { BatchMod(Batch); }
    // The item is settled by its own call; the area once all its own and its items' calls succeeded.
    void BatchAddDone(IBatchCall &Call) override;
    void BatchModDone(IBatchCall &Call) override;

protected:
    virtual void Attach() = 0;
    virtual void Detach() = 0;
    void SettleArea(IBatchCall &Call);
};

class TADSyncItem : public TAreaPropertyBaseItem
{
public:
    TADSyncItem(TOrgArea *Area, const QString &Name, bool AsNew);
    ~TADSyncItem() override;
    void BatchMod(IBatchCallList *Batch) override;
    // At most 80 characters of 32-126, 161-172, 174-255 in the ANSI code page.
    static bool ValidValue(const QString &Value);
    static bool ValidValue(const QString &Value, QString &Err);
    static bool ValidValue(const QString &Value, TSyntaxErrorInfo &Err);
    bool CheckValue(const QString &Value, QString &Err) const override { return ValidValue(Value, Err); }

protected:
    void Attach() override;
    void Detach() override;
};

class TURLOverride : public TAreaPropertyBaseItem
{
public:
    TURLOverride(TOrgArea *Area, const QString &Name, bool AsNew);
    ~TURLOverride() override;
    void BatchMod(IBatchCallList *Batch) override;
    // At most 80 characters of 0-9, _ and a-z.
    static bool ValidValue(const QString &Value);
    static bool ValidValue(const QString &Value, QString &Err);
    static bool ValidValue(const QString &Value, TSyntaxErrorInfo &Err);
    bool CheckValue(const QString &Value, QString &Err) const override { return ValidValue(Value, Err); }

protected:
    void Attach() override;
    void Detach() override;
};

class TOTokOverride : public TAreaPropertyBaseItem
{
public:
    // A new item; the secret is stored only in its encrypted form.
    TOTokOverride(TOrgArea *Area, const QString &ApiKey, const QString &PlainSecret);
    // A saved item as read, keeping the secret it was read with.
    static TOTokOverride *CreateLoaded(TOrgArea *Area, const QString &ApiKey, const QString &StoredSecret);
    ~TOTokOverride() override;

    QString ApiKey() const { return FApiKey; }
    // The stored (encrypted or as-read) form of the secret.
    QString Secret() const { return FSecret; }
    void SetApiKey(const QString &Text);
    // Encrypts the plain text with the server's key; a different result is stored.
    void SetSecret(const QString &PlainText);
    void BatchMod(IBatchCallList *Batch) override;

protected:
    void Attach() override;
    void Detach() override;

private:
    struct TLoaded
    {
    };
    TOTokOverride(TLoaded, TOrgArea *Area, const QString &ApiKey, const QString &StoredSecret);
    QString FApiKey;
    QString FSecret;
};

// Lists of one kind of item, owning them; each adds its read call to the batch (or runs its own).
class TADSyncList : public TRQObjectList
{
public:
    TADSyncList(TOrgAreaList &Areas, IBatchCallList *Batch);
    ~TADSyncList() override;
    void Read(IBatchCall &Call);

private:
    TOrgAreaList &FAreas;
};

class TURLOverrideList : public TRQObjectList
{
public:
    TURLOverrideList(TOrgAreaList &Areas, IBatchCallList *Batch);
    ~TURLOverrideList() override;
    void Read(IBatchCall &Call);

private:
    TOrgAreaList &FAreas;
};

class TOTokOverrideList : public TRQObjectList
{
public:
    TOTokOverrideList(TOrgAreaList &Areas, IBatchCallList *Batch);
    ~TOTokOverrideList() override;
    void Read(IBatchCall &Call);

private:
    TOrgAreaList &FAreas;
};
