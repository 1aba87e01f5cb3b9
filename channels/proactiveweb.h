// Proactive web rules: when the web components offer a visitor of the
// customer's site a chat, a callback or a custom offer, and where an accepted
// offer is routed. A rule of an organisation area holds the pages it watches
// (unique page URLs and wildcard patterns), how the visitor qualifies, up to
// five offer forms and the routing of the callback and chat offers. Read
// through named requests of the application server, written through its
// late-bound methods, one call per rule.
#pragma once

#include "rqlist.h"

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>

#include <array>
#include <memory>

class IProviderDataSet;
class TDomainList;
class TEntrance;
class TEntranceList;
class TOrgArea;
class TTask;
class TTaskList;

enum TDestinationType { otCallback = 0, otChat = 1 };
constexpr int DestinationTypeCount = 2;
enum TOfferComboType { ocNoEntr = 0, ocEntr = 1, ocCb = 2, ocChat = 3, ocChatCb = 4 };
constexpr int OfferComboCount = 5;

// "cb", "chat".
QString DestinationPrefix(TDestinationType Type);
// "Callback", "Chat".
QString DestinationName(TDestinationType Type);
// "customNoEntrance" ... "chatAndCb"; -1 for another text (exact comparison).
QString OfferComboServerName(TOfferComboType Combo);
int OfferComboOf(const QString &ServerName);
// "Custom, without entrance" ... "Callback and chat".
QString OfferComboDisplayName(TOfferComboType Combo);
// ocCb for the callback, ocChat for the chat.
TOfferComboType OfferKindOf(TDestinationType Type);

// ---- Catalogues --------------------------------------------------------------------------------------

class TQualificationType : public TRQObject
{
public:
    TQualificationType(const QString &Name, const QString &GuiName, const QString &Info, bool UsesPageViews,
                       bool UsesTime);
    QString ClassName() const override { return QStringLiteral("TQualificationType"); }
    bool UsesPageViews() const { return FUsesPageViews; }
    bool UsesTime() const { return FUsesTime; }
    // Uses page views or time; otherwise the type is direct.
    bool IsBehavioural() const { return FUsesPageViews || FUsesTime; }

private:
    bool FUsesPageViews = false;
    bool FUsesTime = false;
};

class TQualificationTypeList : public TRQObjectList
{
public:
    // Owning, in the server's row order, read at once.
    TQualificationTypeList();
    TQualificationType *GetItem(int Index) const { return static_cast<TQualificationType *>(GetRQObject(Index)); }
    // The last direct type of the catalogue; null when there is none.
    TQualificationType *DirectType() const { return FDirectType; }
    TQualificationType *ByName(const QString &Name) const;

private:
    TQualificationType *FDirectType = nullptr;
};

class TEvalConstraint : public TRQObject
{
public:
    TEvalConstraint(const QString &Name, const QString &GuiName, const QString &Info, const QString &Param1,
                    const QString &Param2);
    QString ClassName() const override { return QStringLiteral("TEvalConstraint"); }
    // The description of parameter 1 or 2; empty for a parameter the constraint lacks or another index.
    QString GetParam(int Index) const;
    QString Param(int Index) const { return GetParam(Index); }
    int ParamCount() const;

private:
    QString FParams[2];
};

class TEvalConstraintList : public TRQObjectList
{
public:
    TEvalConstraintList();
    TEvalConstraint *GetItem(int Index) const { return static_cast<TEvalConstraint *>(GetRQObject(Index)); }
    TEvalConstraint *ByName(const QString &Name) const;
};

// ---- URLs ---------------------------------------------------------------------------------------------

class TWebID : public TRQObject
{
public:
    TWebID(TRQObject *Rule, const QString &Text, int Position);
    QString ClassName() const override { return QStringLiteral("TWebID"); }

    void SetValue(const QString &Value) override;
    bool IsPattern() const { return FIsPattern; }
    int Position() const { return FPosition; }
    void SetPosition(int Value);
    int FirstPosition() const { return FFirstPosition; }
    QString ToString() const { return Value(); }
    QString DBItemString() const override { return Value(); }

    // Whether a text is a wildcard pattern: anything but a text that begins with "http" (any case) and
    // holds no "*".
    static bool IsPatternText(const QString &Text);
    // Whether a text names a page that may be opened: an http or https URL with a host.
    static bool IsOpenableUrl(const QString &Text);

    static bool ValidValue(const QString &NewValue);
    static bool ValidValue(const QString &NewValue, QString &Err);
    static bool ValidValue(const QString &NewValue, TSyntaxErrorInfo &Err);
    bool CheckValue(const QString &NewValue, QString &Err) const override { return ValidValue(NewValue, Err); }

private:
    bool FIsPattern = true;
    int FPosition = 0;
    int FFirstPosition = 0;
};

// Orders URLs by position.
bool WebIDLess(const TRQObject *A, const TRQObject *B);

class TWebIDList : public TRQList
{
public:
    explicit TWebIDList(TRQObject *Rule);
    TWebID *Url(int Index) const { return static_cast<TWebID *>(Item(Index)); }
    // Cut at unescaped separators, the character after an escape character taken as it is; every
    // non-empty token a URL at the count so far.
    void SetAsString(const QString &Text) override;
    TWebID *AddUrl(const QString &Text, int Position);
    // The largest position or first position; 0 for an empty list.
    int MaxPosition() const;
    void SortByPosition() { Sort(WebIDLess); }

protected:
    QString ItemText(const TRQObject *Item) const override;
};

// ---- Offers and their routing ----------------------------------------------------------------------------

class TOfferForm : public TRQObject
{
public:
    TOfferForm(TRQObject *Rule, TOfferComboType Combo);
    QString ClassName() const override { return QStringLiteral("TOfferForm"); }

    QString OfferId() const { return FOfferId; }
    void SetOfferId(const QString &Value);
    int Lifetime() const { return FLifetime; }
    // 0 is ignored.
    void SetLifetime(int Value);
    TOfferComboType Combination() const { return FCombo; }
    // As read from the server: nothing marked.
    void ReadForm(const QString &OfferId, int Lifetime);
    void Clear();
    // "<combination>;<id>;<lifetime>".
    QString ToString() const;

    static bool ValidValue(const QString &NewValue);
    static bool ValidValue(const QString &NewValue, QString &Err);
    static bool ValidValue(const QString &NewValue, TSyntaxErrorInfo &Err);
    bool CheckValue(const QString &NewValue, QString &Err) const override { return ValidValue(NewValue, Err); }

private:
    QString FOfferId;
    int FLifetime = 30;
    TOfferComboType FCombo;
};

class TOfferForms
{
public:
    explicit TOfferForms(TRQObject *Rule);
    ~TOfferForms();
    TOfferForms(const TOfferForms &) = delete;
    TOfferForms &operator=(const TOfferForms &) = delete;

    TOfferForm *GetForm(TOfferComboType Combo) const { return FForms[size_t(Combo)].get(); }
    TOfferForm *Offer(TOfferComboType Combo) const { return GetForm(Combo); }
    void Assign(const TOfferForms &Source);
    // The forms with an id in combination order, joined by "~".
    QString ToString() const;
    void Reset();
    void SetAllSaved();
    bool IsSaved() const;

private:
    std::array<std::unique_ptr<TOfferForm>, OfferComboCount> FForms;
};

class TOfferDestination : public TRQObject
{
public:
    TOfferDestination(TRQObject *Rule, TDestinationType Type);
    QString ClassName() const override { return QStringLiteral("TOfferDestination"); }

    TDestinationType DestinationType() const { return FType; }
    TTask *TaskType() const { return FTaskType; }
    TRQObject *Queue() const { return FQueue; }
    TEntrance *Entrance() const { return FEntrance; }
    TEvalConstraint *Constraint() const { return FConstraint; }
    void SetTaskType(TTask *Value);
    void SetQueue(TRQObject *Value);
    void SetEntrance(TEntrance *Value);
    void SetConstraint(TEvalConstraint *Value);
    // Value 1 or 2; another index reads 0 and is ignored on write.
    int GetConstrVal(int Index) const;
    void SetConstrVal(int Index, int Value);
    int ConstrVal(int Index) const { return GetConstrVal(Index); }
    // References none, values 1.
    void Clear();
    void Assign(const TRQObject &Template) override;

private:
    friend class TProactiveRule;
    TDestinationType FType;
    TTask *FTaskType = nullptr;
    TRQObject *FQueue = nullptr;
    TEntrance *FEntrance = nullptr;
    TEvalConstraint *FConstraint = nullptr;
    int FValues[2] = {1, 1};
};

// ---- Rules ----------------------------------------------------------------------------------------------

class TProactiveRuleList;

class TProactiveRule : public TRQObject
{
public:
    TProactiveRule(const QString &Name = QString(), TRQObject *OrgArea = nullptr,
                   const QString &GuiName = QString());
    ~TProactiveRule() override;
    // A saved rule from the current row of the rule request, references looked up in List.
    static TProactiveRule *CreateFromRow(const IProviderDataSet &Row, TRQObject *OrgArea,
                                         const TProactiveRuleList &List);

    QString ClassName() const override { return QStringLiteral("TProactiveRule"); }
    QString GetLogClassName() const override { return QStringLiteral("proactiveRule"); }

    bool Active() const { return FActive; }
    bool ChatFirst() const { return FChatFirst; }
    QString Comment() const { return FComment; }
    TOfferDestination *GetDst(TDestinationType Type) const { return FDestinations[size_t(Type)].get(); }
    TOfferDestination *Destination(TDestinationType Type) const { return GetDst(Type); }
    TOfferForms &OfferForms() const { return *FForms; }
    TOfferForm *Form(TOfferComboType Combo) const { return FForms->GetForm(Combo); }
    TEntrance *CustomEntrance() const { return FCustomEntrance; }
    TWebIDList &Urls() const { return *FUrls; }
    int LoadedPosition() const { return FLoadedPosition; }
    int Position() const { return FPosition; }
    int Pause() const { return FPause; }
    TQualificationType *QualificationType() const { return FQualificationType; }
    int PageViews() const { return FPageViews; }
    int Time() const { return FTime; }
    quint8 ThrottleRate() const { return FThrottleRate; }
    bool CustomNoEntranceRead() const { return FCustomNoEntranceRead; }

    // The offer form of the type's kind or the callback-and-chat form has an id.
    bool GetHasOffer(TDestinationType Type) const;
    bool HasOffer(TDestinationType Type) const { return GetHasOffer(Type); }
    bool HasCustomEntranceOffer() const;
    bool HasCustomNoEntranceOffer() const;

    void SetActive(bool Value);
    void SetChatFirst(bool Value);
    void SetComment(const QString &Value);
    void SetCustomEntrance(TEntrance *Value);
    void SetPosition(int Value);
    // The order the editor shows for the rule (no mark).
    void SetLoadedPosition(int Value) { FLoadedPosition = Value; }
    void SetPause(int Value);
    void SetQualificationType(TQualificationType *Value);
    void SetPageViews(int Value);
    void SetTime(int Value);
    void SetThrottleRate(int Value);

    void Assign(const TRQObject &Template) override;
    // The rule, its offer forms and its URLs (deleted URLs stay).
    void SetSaved() override;
    // AProActiveRuleAdd; on success the log entry, the deleted URLs dropped and the others saved.
    void AddToDB() override;
    // AProActiveRuleChange; as AddToDB, and the offer forms saved too.
    void ChangeInDB() override;
    // AProActiveRuleDel (2: the server no longer has it), then the log entry.
    void DelInDB() override;

    static bool ValidValue(const QString &NewValue, TSyntaxErrorInfo &Err);
    static bool ValidValue(const QString &NewValue, QString &Err);
    bool CheckValue(const QString &NewValue, QString &Err) const override { return ValidValue(NewValue, Err); }

private:
    void Send(const QString &Method, const QString &Operation, bool WithArea);

    bool FActive = false;
    bool FChatFirst = false;
    QString FComment;
    std::array<std::unique_ptr<TOfferDestination>, DestinationTypeCount> FDestinations;
    std::unique_ptr<TOfferForms> FForms;
    TEntrance *FCustomEntrance = nullptr;
    std::unique_ptr<TWebIDList> FUrls;
    bool FCustomNoEntranceRead = false;
    int FLoadedPosition = 0;
    int FPosition = 0;
    int FPause = 0;
    TQualificationType *FQualificationType = nullptr;
    int FPageViews = 1;
    int FTime = 0;
    quint8 FThrottleRate = 100;
};

class TProactiveRuleList : public TRQObjectList
{
public:
    // Unsorted; reads the qualification types and the evaluation constraints.
    TProactiveRuleList();
    ~TProactiveRuleList() override;

    TProactiveRule *GetItem(int Index) const { return static_cast<TProactiveRule *>(GetRQObject(Index)); }
    TProactiveRule *ByName(const QString &Name) const;

    // Frees the rules and reads the area's queues, entrances, task types, rules, URLs and offer forms;
    // everything saved afterwards.
    void LoadFromDB(TOrgArea *OrgArea);
    void LoadOfferForms(TOrgArea *OrgArea);

    const TQualificationTypeList &QualificationTypes() const { return *FQualificationTypes; }
    const TEvalConstraintList &Constraints() const { return *FConstraints; }
    const TDomainList &Queues() const { return *FQueues; }
    const TEntranceList &Entrances() const { return *FEntrances; }
    const TTaskList &TaskTypes() const { return *FTaskTypes; }
    // The queues and entrances usable for a destination type (not owned), built on first use after a load.
    const TRQObjectList &GetDomainsFor(TDestinationType Type) const;
    const TRQObjectList &DomainsFor(TDestinationType Type) const { return GetDomainsFor(Type); }
    const TRQObjectList &GetEntrancesFor(TDestinationType Type) const;
    const TRQObjectList &EntrancesFor(TDestinationType Type) const { return GetEntrancesFor(Type); }

private:
    void BuildSplitLists() const;
    void DropSplitLists() const;

    std::unique_ptr<TEntranceList> FEntrances;
    std::unique_ptr<TTaskList> FTaskTypes;
    std::unique_ptr<TDomainList> FQueues;
    std::unique_ptr<TQualificationTypeList> FQualificationTypes;
    std::unique_ptr<TEvalConstraintList> FConstraints;
    mutable std::array<std::unique_ptr<TRQObjectList>, DestinationTypeCount> FDomainsFor;
    mutable std::array<std::unique_ptr<TRQObjectList>, DestinationTypeCount> FEntrancesFor;
};
