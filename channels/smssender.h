// The SMS sender addresses of an organisation area, each with a description, one of them
// the area's default.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

class TSmsSenderList;

class TSmsSender : public TRQObject
{
public:
    // Always new: key name the address, display name the description.
    TSmsSender(TRQObject *Area, TSmsSenderList *List, const QString &Description, const QString &Address);
    QString ClassName() const override { return QStringLiteral("TSmsSender"); }

    TSmsSenderList *List() const { return FList; }
    QString Address() const { return DBName(); }
    QString Description() const { return GuiName(); }
    // The list's default sender, or the only sender of the list.
    bool IsDefault() const;

    void BatchAdd(IBatchCallList *Batch) override { BatchMod(Batch); }
    // "SmsAccountSet": area, address, description, default_address 1 or 0.
    void BatchMod(IBatchCallList *Batch) override;
    // "SmsAccountDel": area, address.
    void BatchDel(IBatchCallList *Batch) override;

    // 1 to 11 blanks, digits and letters (the ANSI code page, not trimmed) with at least one letter.
    static bool ValidDBName(const QString &Name);
    static bool ValidDBName(const QString &Name, QString &Err);
    static bool ValidDBName(const QString &Name, TSyntaxErrorInfo &Err);
    bool CheckDBName(const QString &Name, QString &Err) const override { return ValidDBName(Name, Err); }

private:
    TSmsSenderList *FList;
};

class TSmsSenderList : public TRQObjectList
{
public:
    TSmsSenderList();
    ~TSmsSenderList() override;

    QString ClassName() const override { return QStringLiteral("TSmsSenderList"); }
    TSmsSender *GetItem(int Index) const { return static_cast<TSmsSender *>(GetRQObject(Index)); }
    TSmsSender *DefaultSender() const { return FDefault; }

    // Queues "SmsAccountGet" on Batch; without one the list is emptied first and a batch of its own
    // runs at once ("v1/batch").
    void LoadFromDB(TRQObject *Area, IBatchCallList *Batch = nullptr);
    void SendersLoaded(TRQObject *Area, IBatchCall &Call);
    // Makes Sender the default; a saved sender taken as the new default is marked changed.
    void SetDefault(TSmsSender *Sender);
    // Every sender's call for its status. With Batch the caller runs it; otherwise an own "v2/bundle"
    // runs, each sender takes its call's result, and Failures (when given) gets every failed call's
    // text with its sender.
    void SaveAll(IBatchCallList *Batch = nullptr, TSaveFailures *Failures = nullptr);
    // Frees the senders (and forgets the default).
    void FreeObjects() override;
    // Forgets the default when it is the sender taken out.
    void Forget(const TSmsSender *Sender);

private:
    TSmsSender *FDefault = nullptr;
};
