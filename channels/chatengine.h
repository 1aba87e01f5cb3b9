// Chat engines: the server nodes that run web chats, each with its capacity, the timing of the
// browser's long-poll reads, how inactive chats end, and per organisation area its allowed web origins
// with the flag for clients that send no "origin" header.
#pragma once

#include "origins.h"

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>
#include <QStringList>

#include <memory>

class TChatEngine;

// Which end of a chat detects inactivity.
enum TChatInactiveMethod { cimClient = 0, cimAgent = 1, cimBoth = 2 };

// The server texts of the methods, in their order: "client", "agent", "both".
const QStringList &ChatInactiveMethodTexts();

// The allowed origins of one engine in one organisation area (the engine is the owner).
class TChatOrigins : public TOrigins
{
public:
    QString ClassName() const override { return QStringLiteral("TChatOrigins"); }
    TChatEngine *Engine() const;

    void BatchAddDone(IBatchCall &Call) override;
    void BatchModDone(IBatchCall &Call) override;

protected:
    friend class TOrigins;
    TChatOrigins(TRQObject *Area, TRQObject *Owner) : TOrigins(Area, Owner) {}

    void AddGetOriginsCall(IBatchCallList *Batch) override;
    void AddGetOrgAreaParamCall(IBatchCallList *Batch) override;
    void AddChangeOriginsCall(IBatchCallList *Batch) override;
    void AddChangeOrgAreaParamCall(IBatchCallList *Batch) override;

private:
    QVariantList KeyParams() const;
};

// The TChatOrigins of one engine (the list's owner).
class TChatOriginList : public TOriginList
{
public:
    explicit TChatOriginList(TChatEngine *Engine);
    ~TChatOriginList() override;

    TChatOrigins *GetItem(int Index) const { return static_cast<TChatOrigins *>(GetRQObject(Index)); }
    // The TRQObjectList behaviour, then the deleted TChatOrigins removed and freed.
    void AfterBatch(IBatchCallList &Batch) override;
    // Something of any area waits for a save.
    bool HasPendingChanges() const;

protected:
    TOrigins *CreateOrigins(TRQObject *Area) override;
};

class TChatEngine : public TRQObject
{
public:
    static constexpr int DefaultReadLingerTime = 15;
    static constexpr int DefaultClientMaxReadDelay = 45;

    // A new engine with the defaults: name (key name), comment (display name).
    explicit TChatEngine(const QString &Name = QString(), const QString &Comment = QString(),
                         int MaxConcurrentChat = 1);
    ~TChatEngine() override;

    QString ClassName() const override { return QStringLiteral("TChatEngine"); }
    QString Name() const { return DBName(); }
    QString Comment() const { return GuiName(); }
    // "name (description)".
    QString GetDisplayText() const override;

    int MaxConcurrentChat() const { return FMaxConcurrentChat; }
    int ReadLingerTime() const { return FReadLingerTime; }
    int ClientMaxReadDelay() const { return FClientMaxReadDelay; }
    int InactiveTimeout1() const { return FInactiveTimeout1; }
    int InactiveTimeout2() const { return FInactiveTimeout2; }
    TChatInactiveMethod InactiveMethod() const { return FInactiveMethod; }
    // The text sent as inactive_method: the stored text when it is none of the three and no method was
    // picked since, else the method's text.
    QString InactiveMethodText() const;
    // The stored text was none of the three.
    bool HasUnknownMethod() const { return !FUnknownMethod.isEmpty(); }
    void SetMaxConcurrentChat(int Value);
    void SetReadLingerTime(int Value);
    void SetClientMaxReadDelay(int Value);
    void SetInactiveTimeout2(int Value);
    void SetInactiveMethod(TChatInactiveMethod Value);

    // Reader's use: every field of a row, nothing marked.
    void Load(int MaxConcurrentChat, int ReadLingerTime, int ClientMaxReadDelay, int InactiveTimeout1,
              int InactiveTimeout2, const QString &InactiveMethod);

    TChatOriginList &Origins() { return *FOrigins; }
    // The engine's origins of the area (none for a system without areas), made and loaded on first use.
    TChatOrigins *GetOrigins(TRQObject *Area);

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchModDone(IBatchCall &Call) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchDelDone(IBatchCall &Call) override;

    // After an origins save: the engine follows its origins (saved when nothing of it waits any more,
    // changed again when an origins call failed).
    void OriginsSaved();

private:
    QVariantList EngineParams() const;

    int FMaxConcurrentChat;
    std::unique_ptr<TChatOriginList> FOrigins;
    int FReadLingerTime = DefaultReadLingerTime;
    int FClientMaxReadDelay = DefaultClientMaxReadDelay;
    int FInactiveTimeout1 = 0;
    int FInactiveTimeout2 = 0;
    TChatInactiveMethod FInactiveMethod = cimClient;
    QString FUnknownMethod;
};

// All chat engines, sorted by display text without regard to case, duplicates accepted. Not owning:
// whoever loads it frees list and engines together (FreeAll).
class TChatEngineList : public TRQObjectList
{
public:
    TChatEngineList();
    // A list that queues ChatEngineGet2 on Batch, or runs a batch of its own at once ("v1/batch").
    [[nodiscard]] static TChatEngineList *CreateFromDB(IBatchCallList *Batch);

    TChatEngine *GetItem(int Index) const { return static_cast<TChatEngine *>(GetRQObject(Index)); }
    void OnEnginesLoaded(IBatchCall &Call);
};
