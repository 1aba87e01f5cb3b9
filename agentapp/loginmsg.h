// The login messages the agent client shows when an agent logs in: one global message and one per
// organisation area and sub-area, each with its switch, kept through REST calls.
#pragma once

#include "base/rqobjectlist.h"

class IBatchCall;
class IBatchCallList;

class TLoginMsg : public TRQObject
{
public:
    // The global message's key and display name.
    static QString GlobalKey() { return QStringLiteral("globalMsg"); }
    TLoginMsg(const QString &Key, const QString &DisplayName, TRQObject *OrgArea, const QString &Message, bool Enabled,
              const QString &SubAreaName, bool AsNew);
    QString ClassName() const override { return QStringLiteral("TLoginMsg"); }
    QString GetLogClassName() const override { return QStringLiteral("loginMsg"); }

    QString Message() const { return FMessage; }
    void SetMessage(const QString &Value) { SetStringField(Value, FMessage); }
    bool Enabled() const { return FEnabled; }
    // Marks the message changed when it differs.
    void SetEnabled(bool Value);
    QString SubAreaName() const { return FSubAreaName; }
    // What the server is sent: a sub-area message the sub-area alone, an area message the area alone, the
    // global one neither.
    QString AreaNameParam() const;
    QString SubAreaNameParam() const { return FSubAreaName; }

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchModDone(IBatchCall &Call) override;
    // 6 (there was none) counts as deleted.
    void BatchDel(IBatchCallList *Batch) override;
    void BatchDelDone(IBatchCall &Call) override;

private:
    QString FMessage;
    bool FEnabled = false;
    QString FSubAreaName;
};

// The messages of one area (its own and its sub-areas'), or with no area the global message.
class TLoginMsgList : public TRQObjectList
{
public:
    TLoginMsgList();
    ~TLoginMsgList() override;
    QString ClassName() const override { return QStringLiteral("TLoginMsgList"); }
    TLoginMsg *GetItem(int Index) const { return static_cast<TLoginMsg *>(GetRQObject(Index)); }
    TLoginMsg *FindKey(const QString &Key) const;
    TRQObject *Area() const { return FArea; }

    // Remembers the area and queues LoginMessageGet; without a batch one of its own runs at once
    // ("v1/batch"). Every message read is saved.
    void LoadFromDB(TRQObject *OrgArea, IBatchCallList *Batch = nullptr);
    // Every stored, disabled message with an empty text is marked deleted; then SaveAllChecked.
    void SaveMessages();

private:
    void Loaded(TRQObject *OrgArea, IBatchCall &Call);
    TRQObject *FArea = nullptr;
};
