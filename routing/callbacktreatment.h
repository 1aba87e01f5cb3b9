// Callback treatments: when a callback attempt ends with a feedback (busy, no answer, answering machine
// ...), the servers close the callback or reschedule it after a delay; rules close it once a kind of
// feedback occurred a number of times. Each organisation area has one configuration; each callback queue
// (media call, direction outgoing, push or pull) uses the area's or has its own. Read through the
// providers ACallbackFeedbackTreatmentGet and ACallbackRuleTreatmentGet, written by the application
// server's ACallbackFeedbackTreatmentChange, ACallbackRuleTreatmentChange, ACallbackTreatmentAddDomain
// and ACallbackTreatmentDelDomain.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

class IProviderDataSet;
class TDomain;
class TDomainList;
class TOrgArea;
class TTreatmentManager;
class TDomainTreatments;

enum TFeedbackType {
    ftBusy,
    ftWrongNr,
    ftNrChanged,
    ftModem,
    ftNoAnswer,
    ftVoiceMail,
    ftRetry,
    ftEnd,
    ftNotReached,
    ftDeclined,
    ftDeletedByUser,
    ftDeletedBySystem,
    ftClientDown,
    ftRoutingFailed,
    ftRoutingLimit,
    ftError
};
constexpr int FeedbackTypeCount = 16;

enum TTreatmentRuleType { rtBusy, rtNoAnswer, rtVoiceMail, rtModem, rtError, rtMaxLimit };
constexpr int TreatmentRuleTypeCount = 6;

// The names exchanged with the servers and the names shown.
QString FeedbackDBName(TFeedbackType Type);
QString FeedbackDisplayName(TFeedbackType Type);
QString RuleDBName(TTreatmentRuleType Type);
QString RuleDisplayName(TTreatmentRuleType Type);
// The type of an exact database name; -1 for any other text.
int FeedbackTypeFromDBName(const QString &Name);
int RuleTypeFromDBName(const QString &Name);

// Treatments: 0 close, 1 reschedule.
constexpr int TreatmentClose = 0;
constexpr int TreatmentReschedule = 1;
QString TreatmentDBName(int Treatment);      // "close", "reschedule"
QString TreatmentDisplayName(int Treatment); // "Close", "Reschedule"

// Treatment kinds of a server row: 0 close, 1 reschedule without delay, 2 reschedule with delay
// (use_delay above 0); -1 for a treatment name that is neither.
int TreatmentKindOf(const QString &Treatment, int UseDelay);

// A set of treatment kinds (bit k for kind k).
class TTreatmentKinds
{
public:
    void Add(int Kind)
    {
        if (Kind >= 0 && Kind <= 2)
            FBits |= quint8(1u << Kind);
    }
    bool Has(int Kind) const { return Kind >= 0 && Kind <= 2 && (FBits & (1u << Kind)); }
    // A kind other than Kind is in the set.
    bool HasOtherThan(int Kind) const { return (FBits & ~(Kind >= 0 && Kind <= 2 ? 1u << Kind : 0u)) != 0; }
    bool IsEmpty() const { return FBits == 0; }
    void Clear() { FBits = 0; }

private:
    quint8 FBits = 0;
};

// One treatment of a configuration: a feedback's or a rule's. Its owner is the configuration, so its
// changes mark the configuration changed.
class TTreatmentItem : public TRQObject
{
public:
    TTreatmentItem(const QString &Name, TDomainTreatments *Configuration);
    TDomainTreatments *Configuration() const { return FConfiguration; }
    // The queue; null for the area's configuration.
    TDomain *Domain() const;
    TTreatmentManager *Manager() const;
    QString GetLogClassName() const override { return QStringLiteral("feedback"); }

protected:
    // The area's short name for the area's configuration, else empty; the queue's short name, else empty.
    QString AreaName() const;
    QString DomainName() const;

private:
    TDomainTreatments *FConfiguration;
};

// The treatment of one feedback type in one configuration. Key and display name: the feedback's database
// name.
class TFTreatment : public TTreatmentItem
{
public:
    TFTreatment(TFeedbackType Type, TDomainTreatments *Configuration);
    TFeedbackType FeedbackType() const { return FType; }
    int Treatment() const { return FTreatment; }
    int Delay() const { return FDelay; }
    // Set the value and mark the treatment changed when it differs.
    void SetTreatment(int Treatment);
    void SetDelay(int Minutes);
    // The values as read, nobody told.
    void LoadValues(int Treatment, int Delay);
    // ACallbackFeedbackTreatmentChange.
    void ChangeInDB() override;

private:
    TFeedbackType FType;
    int FTreatment = TreatmentClose;
    int FDelay = 0;
};

// One rule: the threshold (a count) after which the callback is closed.
class TRTreatment : public TTreatmentItem
{
public:
    TRTreatment(TTreatmentRuleType Type, TDomainTreatments *Configuration);
    TTreatmentRuleType RuleType() const { return FType; }
    int Threshold() const { return FThreshold; }
    void SetThreshold(int Count);
    void LoadThreshold(int Count) { FThreshold = Count; }
    // ACallbackRuleTreatmentChange.
    void ChangeInDB() override;

private:
    TTreatmentRuleType FType;
    int FThreshold = 0;
};

// The whole configuration of one queue, or of the organisation area (no queue). Key: the queue's short
// name (empty for the area); display name: the queue's display name.
class TDomainTreatments : public TRQObject
{
public:
    TDomainTreatments(TTreatmentManager *Manager, TDomain *Domain);
    ~TDomainTreatments() override;

    TTreatmentManager *Manager() const { return FManager; }
    TDomain *Domain() const { return FDomain; }
    bool IsArea() const { return FDomain == nullptr; }
    TFTreatment *GetFTreatment(TFeedbackType Type) const { return FFeedback[std::size_t(Type)].get(); }
    TRTreatment *GetRTreatment(TTreatmentRuleType Type) const { return FRules[std::size_t(Type)].get(); }

    // A queue's configuration that follows the area's (always false for the area itself).
    bool UsesAreaConfiguration() const { return FUsesArea; }
    // Marks the configuration changed when the flag changes (queues only).
    void SetUsesAreaConfiguration(bool Value);
    // The queue has its own configuration on the server.
    bool Stored() const { return FStored; }
    // The values as read, nobody told; the queue has rows of its own on the server (those of its rules
    // alone, when not stored).
    void SetLoadedState(bool UsesArea, bool Stored);
    // Takes every treatment, delay and threshold of Source, without marking changes (but a threshold over
    // a rule row the server holds of a queue not stored).
    void CopyValues(const TDomainTreatments &Source);

    // ACallbackTreatmentAddDomain, then ChangeInDB (a queue's configuration that is not stored).
    void AddToDB() override;
    // Own configuration: added first when not stored, then every changed treatment; a queue's
    // configuration that follows the area's again and has rows on the server: DelInDB.
    void ChangeInDB() override;
    // ACallbackTreatmentDelDomain (a queue configuration with rows on the server: stored, or its rules').
    void DelInDB() override;
    // The configuration and its 22 treatments.
    void SetSaved() override;
    QString GetLogClassName() const override { return QStringLiteral("feedback"); }
    // Whether any of the 22 treatments is unsaved.
    bool TreatmentsChanged() const;

private:
    // One late-bound call with the common failure rules.
    void Call(const QString &Method, const QString &Operation);

    TTreatmentManager *FManager;
    TDomain *FDomain;
    std::array<std::unique_ptr<TFTreatment>, FeedbackTypeCount> FFeedback;
    std::array<std::unique_ptr<TRTreatment>, TreatmentRuleTypeCount> FRules;
    bool FUsesArea;
    bool FStored = false;
    bool FRowsOnServer = false; // rows of its own read, or stored since
};

// The configurations of the callback queues (owned), in the order of the queues.
class TDomainTreatmentList : public TRQObjectList
{
public:
    explicit TDomainTreatmentList(TTreatmentManager *Manager);
    ~TDomainTreatmentList() override;
    TTreatmentManager *Manager() const { return FManager; }
    TDomainTreatments *GetItem(int Index) const { return static_cast<TDomainTreatments *>(GetRQObject(Index)); }
    TDomainTreatments *FindByDomain(const QString &DomainName) const;

private:
    TTreatmentManager *FManager;
};

// The treatment configuration of one organisation area.
class TTreatmentManager : public TRQObject
{
public:
    TTreatmentManager();
    ~TTreatmentManager() override;
    TTreatmentManager(const TTreatmentManager &) = delete;
    TTreatmentManager &operator=(const TTreatmentManager &) = delete;

    // A different area frees everything loaded and clears the allowed kinds.
    void SetOrgArea(TRQObject *Area) override;
    TOrgArea *Area() const;

    // Loading everything first when nothing is loaded.
    TDomainTreatments *GetAreaTreatments();
    TDomainTreatmentList *GetExceptions();
    // The callback queues of the area, loaded on first use (limited to the user's sub areas when the user
    // may not see the whole area).
    TDomainList *GetQueues();
    // The kinds the area's own server rows offer for the feedback type.
    TTreatmentKinds AllowedKinds(TFeedbackType Type) const { return FAllowed[std::size_t(Type)]; }
    bool IsLoaded() const { return FAreaTreatments != nullptr; }

    // The area's configuration, then every queue's, in list order; the first failure raises.
    void ChangeInDB() override;

private:
    void FreeLoaded();
    void LoadAll();
    using TTreatmentRowReader =
        std::function<void(const IProviderDataSet &Row, const QString &Domain, TDomainTreatments *Config)>;
    // Each row of the provider with the configuration of its domain_name (null for a queue not loaded);
    // every configuration with rows is its queue's own, and stored too when MarksStored.
    void ReadRows(const QString &DataSet, bool MarksStored, const TTreatmentRowReader &Row);
    void ReadFeedbackRows();
    void ReadRuleRows();
    TDomainTreatments *ConfigurationOf(const QString &DomainName) const;

    std::unique_ptr<TDomainList> FQueues;
    std::unique_ptr<TDomainTreatments> FAreaTreatments;
    std::unique_ptr<TDomainTreatmentList> FExceptions;
    std::array<TTreatmentKinds, FeedbackTypeCount> FAllowed;
};
