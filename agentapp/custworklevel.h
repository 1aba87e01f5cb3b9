// Custom work levels: named states an agent works in, per organisation area, defined by the services
// the agent serves in it and, per service, which queues count (all of the service's, selected ones or
// only personal ones). Read and written with REST stored procedures in batches; saved in one
// transaction.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "model/services.h"

#include <QString>

#include <memory>

class IBatchCall;
class IBatchCallList;
class TDomainList;
class TOrgArea;

enum TCWLServMode { smNone, smFull, smQueues, smPersonal };

// One service of a level: a copy of the system's service with the level's settings for it.
class TCustWLService : public TService
{
public:
    TCustWLService() = default;
    // A copy of the system's service (key, media, direction, distribution), owned by the level.
    TCustWLService(const TService &Service, TRQObject *Level);
    ~TCustWLService() override;

    TCWLServMode Mode() const { return FMode; }
    // Also sets Included to (mode is not smNone).
    void SetMode(TCWLServMode Mode);
    bool Included() const { return FIncluded; }
    // Included on with no mode also sets smFull.
    void SetIncluded(bool Value);
    // The selected queues (not owned); made on first use.
    TDomainList &Domains();
    bool HasDomains() const;
    // Copies the queues given into the service's own list.
    void SetDomains(const TRQObjectList &Queues);

    // All three add the one CustomWorklevelServiceSetStatus2 call.
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    // Mode, Included and the queues from another level service; from a plain service none, not included.
    void Assign(const TRQObject &Template) override;
    // The queue key names joined by "~" when included, in smQueues and with queues; otherwise empty.
    QString DomainListText() const;

private:
    TCWLServMode FMode = smNone;
    bool FIncluded = false;
    std::unique_ptr<TDomainList> FDomains;
};

class TCWLServices : public TServicesList
{
public:
    TCWLServices();
    TCustWLService *GetItem(int Index) const { return static_cast<TCustWLService *>(GetRQObject(Index)); }
    TCustWLService *FindLike(const TService &Service) const;
};

// The kind of a level: 0 private, 1 enquiry, 2 dialer queue, 3 queue, 4 the built-in unique level.
QString CustWorkLevelKindText(int Kind);

class TCustWorkLevel : public TRQObject
{
public:
    TCustWorkLevel(const QString &ShortName = QString(), const QString &Name = QString(), TOrgArea *Area = nullptr,
                   bool IsBuiltin = false, bool AsNew = true);
    ~TCustWorkLevel() override;

    bool IsBuiltin() const { return FBuiltin; }
    bool IsBuiltinUnique() const { return DBName() == QLatin1String("builtinUnique"); }
    TCWLServices &Services() { return *FServices; }
    const TCWLServices &Services() const { return *FServices; }

    int GetKind() const;
    QString GetDisplayText() const override { return CustWorkLevelKindText(GetKind()); }

    // By the system service (matched by media, direction and distribution).
    bool GetIsOn(const TService &Service) const;
    // The effective mode: smNone for an inquiry, a dialer or a service that is not included.
    TCWLServMode GetMode(const TService &Service) const;
    // The selected queues of the service; null without any.
    TDomainList *GetDomains(const TService &Service) const;
    // On makes the service when missing and switches off every service whose being a dialer differs.
    void SetIsOn(const TService &Service, bool On);
    void SetMode(const TService &Service, TCWLServMode Mode);
    void SetDomains(const TService &Service, const TRQObjectList &Queues);

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    void SetSaved() override;

private:
    TCustWLService *FindService(const TService &Service) const;
    TCustWLService *MakeService(const TService &Service);
    bool FBuiltin = false;
    std::unique_ptr<TCWLServices> FServices;
};

class TCustWorkLevelList : public TRQObjectList
{
public:
    TCustWorkLevelList();
    ~TCustWorkLevelList() override;
    // The system's services (with the inquiry ones, without extensions), then the area loaded in the
    // batch given or in one of its own executed at once.
    static TCustWorkLevelList *Create(TOrgArea *Area, IBatchCallList *Batch = nullptr);

    TCustWorkLevel *GetItem(int Index) const { return static_cast<TCustWorkLevel *>(GetRQObject(Index)); }
    TCustWorkLevel *FindLevel(const QString &ShortName) const;
    TServicesList &SystemServices() { return *FSystemServices; }
    TOrgArea *LoadedArea() const { return FArea; }

    // Nothing for the area loaded; otherwise the levels, their services and their queues.
    void LoadForOrgArea(TOrgArea *Area, IBatchCallList *Batch = nullptr);
    // The area's queues, read first when missing.
    TDomainList &GetDomains();
    // In one transaction; a failure raises. Afterwards every level drops its deleted services.
    void SaveAllInBatch(bool Transaction, TSaveFailures *Failures = nullptr) override;

private:
    void QueueLevels(IBatchCallList &Batch);
    void QueueServices(IBatchCallList &Batch);
    void QueueDomains(IBatchCallList &Batch);
    void LoadLevels(const IBatchCall &Call);
    void LoadServices(const IBatchCall &Call);
    void LoadDomains(const IBatchCall &Call);
    void FreeLevels();
    void FreeQueues();

    std::unique_ptr<TServicesList> FSystemServices;
    std::unique_ptr<TDomainList> FQueues;
    bool FQueuesLoaded = false;
    TOrgArea *FArea = nullptr;
    TOrgArea *FLoading = nullptr;
};
