// The allowed web origins of a web channel: one TOrigin per origin a browser page may come from, one
// TOrigins per owner and organisation area holding the origins with the flag that admits clients
// sending no "origin" header, and TOriginList, the TOrigins of one owner for several areas. Which
// stored procedures read and write them is the subclass's (the chat engines, the Web SDK, the script
// API of the agent applications).
#pragma once

#include "base/exceptions.h"
#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QJsonValue>
#include <QString>

#include <functional>
#include <memory>

class TOrigins;

// The characters an origin may hold: "!" to ":", "<" to "~" and 161 to 255 (no space, no ";").
const TCharSet &OriginChars();

class TOrigin : public TRQObject
{
public:
    // A new origin (status new) of Origins (owner and area), the text being its value.
    explicit TOrigin(const QString &Text = QString(), TOrigins *Origins = nullptr);
    // The origin of one result row: the text of its allowed_origin cell (a number as its integer text,
    // null as empty), marked saved.
    static TOrigin *FromRow(const QJsonValue &Cell, TOrigins *Origins);

    QString ClassName() const override { return QStringLiteral("TOrigin"); }

    // At least one character, each one of OriginChars and of the program's ANSI code page; no trimming.
    static bool ValidValue(const QString &NewValue);
    static bool ValidValue(const QString &NewValue, QString &Err);
    static bool ValidValue(const QString &NewValue, TSyntaxErrorInfo &Err);
    bool CheckValue(const QString &NewValue, QString &Err) const override { return ValidValue(NewValue, Err); }

    // Another origin of its TOrigins (deleted ones included) has exactly this text.
    bool IsDuplicate() const;
};

class TOrigins : public TRQObject
{
public:
    ~TOrigins() override;

    // Makes the object of the calling class for Area (key and display name those of the area) with
    // Owner, then loads it once (LoadFromDB (Batch)): with a batch the calls are only queued.
    template <class T> static T *Create(TRQObject *Area, IBatchCallList *Batch, TRQObject *Owner = nullptr)
    {
        T *origins = new T(Area, Owner);
        origins->LoadFromDB(Batch);
        return origins;
    }

    QString ClassName() const override { return QStringLiteral("TOrigins"); }

    // --- The origins (newest first) ---
    // A new origin put first; returns its index (0). Marks this object child-changed.
    int AddOrigin(const QString &Text);
    // The allowed_origin_list text: the origins not deleted, in list order, "~" and "\" escaped with
    // "\", joined by "~".
    QString GetOriginsText() const;
    // Takes the origin out without freeing it and tells the owner; null for a bad index.
    TOrigin *ExtractOrigin(int Index);
    // Takes the origin out without freeing it, telling nobody; false when it was not there.
    bool RemoveOrigin(TOrigin *Origin);
    int Count() const { return FOrigins->Count(); }
    TOrigin *GetItem(int Index) const { return static_cast<TOrigin *>(FOrigins->GetRQObject(Index)); }
    int IndexOfObject(const TOrigin *Origin) const { return FOrigins->IndexOfObject(Origin); }
    // The first origin other than Skip with exactly this text (deleted ones count); -1.
    int IndexOfOrigin(const QString &Text, const TOrigin *Skip = nullptr) const;
    // Every origin is saved (none new, changed or deleted).
    bool OriginsSaved() const { return FOrigins->IsSaved(); }
    // Something of this object waits for a save: the flag, an origin, or the object itself deleted.
    bool HasPendingChanges() const;

    bool AcceptNoOriginHeader() const { return FAcceptNoOriginHeader; }
    void SetAcceptNoOriginHeader(bool Value);
    // The origins could not be read: the list shown is not the server's, so no origins are sent.
    bool OriginsLoadFailed() const { return FOriginsLoadFailed; }

    // --- Loading ---
    // Frees the origins; nothing more while the owner is new. Queues AddGetOriginsCall, then
    // AddGetOrgAreaParamCall on Batch or on a batch of its own that runs at once ("v1/batch").
    virtual void LoadFromDB(IBatchCallList *Batch);
    virtual void OriginsLoaded(IBatchCall &Call);
    // Reads accept_no_origin_header when the call succeeded; then saved in any case.
    virtual void OrgAreaParamLoaded(IBatchCall &Call);

    // --- Saving ---
    void AddToDB() override;
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchModDone(IBatchCall &Call) override;
    // One batch of its own per call ("v1/batch"); saved and logged when every call succeeded, else
    // ERQDatabaseException with the first failure.
    void ChangeInDB() override;
    void DelInDB() override;

    // Takes a different area (its key and display name too) and reloads at once.
    void SetOrgArea(TRQObject *Area) override;
    QString GetCategory() const override { return QStringLiteral("Origins"); }
    // Every origin saved, then the object itself.
    void SetSaved() override;

protected:
    TOrigins(TRQObject *Area, TRQObject *Owner);

    // The subclass's stored procedures; each queues on Batch or, with none, on QueueOn's own batch.
    virtual void AddGetOriginsCall(IBatchCallList *Batch) = 0;
    virtual void AddGetOrgAreaParamCall(IBatchCallList *Batch) = 0;
    virtual void AddChangeOriginsCall(IBatchCallList *Batch) = 0;
    virtual void AddChangeOrgAreaParamCall(IBatchCallList *Batch) = 0;

    // Queue fills Batch, or a batch of its own that runs at once in "v1/batch" and is freed; a failed
    // call of an own batch is kept for ChangeInDB to raise.
    void QueueOn(IBatchCallList *Batch, const std::function<void(IBatchCallList &)> &Queue);
    // The owner's key name (the engine's name), empty without one.
    QString OwnerName() const { return SafeDBName(Owner()); }

private:
    void FreeOrigins();
    void FreeDeletedOrigins();
    void QueueChangeOrigins(IBatchCallList *Batch);
    void AfterSave(IBatchCall &Call);

    std::unique_ptr<TRQObjectList> FOrigins;
    bool FAcceptNoOriginHeader = false;
    bool FOriginsLoadFailed = false;
    // The change-origins call of the batch being saved (null when none was queued).
    IBatchCall *FChangeOriginsCall = nullptr;
    std::unique_ptr<ERQDatabaseException> FOwnFailure;
    bool FCollectFailures = false;
};

// The TOrigins of one owner, one per organisation area, made on demand.
class TOriginList : public TRQObjectList
{
public:
    // Owner is told of every change of the list.
    explicit TOriginList(TRQObject *Owner);
    ~TOriginList() override;

    TOrigins *GetItem(int Index) const { return static_cast<TOrigins *>(GetRQObject(Index)); }
    // The first TOrigins of that very area (null matching null); -1.
    int IndexOfOrgArea(const TRQObject *Area) const;
    // The area's TOrigins, made by CreateOrigins when there is none.
    TOrigins *GetForOrgArea(TRQObject *Area);

protected:
    // Makes the subclass's TOrigins for the area and adds it.
    virtual TOrigins *CreateOrigins(TRQObject *Area) = 0;
};
