// The feedbacks that end a campaign call, what a campaign does with each (its treatment: close, pause,
// change the priority, delay, prebook the agent, choose the next number) and the reasons agents give
// with the feedbacks that allow them.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>
#include <QStringList>

#include <memory>

class IBatchCall;
class IBatchCallList;
class TCampaign;
class TCampFeedback;

// The treatment of one feedback in one campaign, or one treatment choice of a feedback.
class TCampTreatment : public TRQObject
{
public:
    enum TRecordStatus { rsOpen = 0, rsPaused = 1, rsClosed = 2 };
    enum TNumberSelection { nsNext = 0, nsRepeat = 1, nsLock = 2 };

    TCampTreatment(const QString &Name = QString(), const QString &Caption = QString(), int Status = rsOpen,
                   TCampFeedback *Feedback = nullptr);
    QString ClassName() const override { return QStringLiteral("TCampTreatment"); }
    TCampFeedback *Feedback() const;

    // "open", "paused", "closed" and "next", "repeat", "lock".
    static const QStringList &StatusNames();
    static const QStringList &NumberSelectionNames();

    bool General() const { return FGeneral; }
    void SetGeneral(bool Value);
    int RecordStatus() const { return FRecordStatus; }
    void SetRecordStatus(int Value);
    // At least 0.
    int RuleThreshold() const { return FRuleThreshold; }
    void SetRuleThreshold(int Value);
    // Clamped to -8..8.
    int PrioDelta() const { return FPrioDelta; }
    void SetPrioDelta(int Value);
    // At least 0.
    int DelayMin() const { return FDelayMin; }
    void SetDelayMin(int Value);
    int DelayMax() const { return FDelayMax; }
    void SetDelayMax(int Value);
    bool Prebook() const { return FPrebook; }
    void SetPrebook(bool Value);
    int NumberSelection() const { return FNumberSelection; }
    void SetNumberSelection(int Value);

    // Its status is not open, or a change, a delay or prebook is set.
    bool HasAction() const;

    void Assign(const TRQObject &Template) override;
    // CampaignFeedbackTreatmentChange2 (the threshold 0 first when it has no action).
    void BatchMod(IBatchCallList *Batch) override;

private:
    bool FGeneral = true;
    int FRecordStatus = rsOpen;
    int FRuleThreshold = 0;
    int FPrioDelta = 0;
    int FDelayMin = 0;
    int FDelayMax = 0;
    bool FPrebook = false;
    int FNumberSelection = nsNext;
};

// One feedback kind as one campaign sees it (key the feedback name, display name its caption).
class TCampFeedback : public TRQObject
{
public:
    explicit TCampFeedback(const QString &Name = QString());
    ~TCampFeedback() override;
    QString ClassName() const override { return QStringLiteral("TCampFeedback"); }
    // The caption of a feedback name: the table's, or the name itself.
    static QString Caption(const QString &Name);
    TCampaign *Campaign() const;

    bool General() const { return FGeneral; }
    void SetGeneral(bool Value) { FGeneral = Value; }
    bool ReasonAllowed = false;
    bool IsRule = false;
    bool CanClose = false;
    bool CanPause = false;
    bool CanDelay = false;
    bool CanChangePrio = false;
    bool CanPrebook = false;
    bool CanSelectNumber = false;
    bool SingleChoice = false;

    // The treatment; without one but with choices a copy of the first choice (logged).
    TCampTreatment *GetTreatment();
    bool HasTreatment() const { return FTreatment != nullptr; }
    void SetTreatment(TCampTreatment *Treatment);
    // The choices offered (owned, unsorted), each keyed and named by its caption.
    TRQObjectList &Choices() { return FChoices; }
    const TRQObjectList &Choices() const { return FChoices; }

    void BatchMod(IBatchCallList *Batch) override;
    void Assign(const TRQObject &Template) override;
    void SetSaved() override;

private:
    std::unique_ptr<TCampTreatment> FTreatment;
    TRQObjectList FChoices;
    bool FGeneral = true;
};

// The feedbacks of one campaign: unsorted, duplicates accepted (a feedback may stand twice, once per
// treatment kind), owning; it knows its campaign and tells it nothing.
class TCampFeedbackList : public TRQObjectList
{
public:
    // CampaignFeedbackGet2 and CampaignFeedbackTreatmentGet2 into the batch, or an own bundle run at once.
    TCampFeedbackList(TCampaign *Campaign, IBatchCallList *Batch);
    ~TCampFeedbackList() override;
    QString ClassName() const override { return QStringLiteral("TCampFeedbackList"); }
    TCampaign *Campaign() const { return FCampaign; }
    TCampFeedback *GetFeedback(int Index) const { return static_cast<TCampFeedback *>(GetRQObject(Index)); }
    // By key name, from the end.
    TCampFeedback *FindFeedback(const QString &Name) const;

    void LoadFeedbackRows(const IBatchCall &Call);
    void LoadTreatmentRows(const IBatchCall &Call);
    void BuildTreatmentChoices();
    // The caption of a treatment's values (see the choices).
    QString CaptionOf(const TCampFeedback &Feedback, const TCampTreatment &Treatment) const;
    bool DialerCampaign() const;

private:
    TCampaign *FCampaign;
};

// One reason of a feedback (key `reason`, display name `gui_description`, owner the campaign).
class TCampaignReason : public TRQObject
{
public:
    TCampaignReason(TCampFeedback *Feedback = nullptr, const QString &DisplayName = QString(),
                    const QString &Reason = QString());
    ~TCampaignReason() override;
    QString ClassName() const override { return QStringLiteral("TCampaignReason"); }
    TCampaign *Campaign() const;
    TCampFeedback *Feedback() const { return FFeedback; }
    void SetFeedback(TCampFeedback *Feedback);
    // New, or the campaign was never started.
    bool CanChange() const;

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    // ACampaignFeedbackReasonChange on the application server.
    void ChangeInDB() override;
    void Assign(const TRQObject &Template) override;

private:
    QVariantList Params(bool WithName) const;
    TCampFeedback *FFeedback = nullptr;
};

// The reasons of one campaign (sorted by display name, not owned) with the campaign's feedbacks (owned).
class TCampaignReasonList : public TRQObjectList
{
public:
    // The feedbacks and CampaignFeedbackReasonGet2 into the batch, or an own "v1/batch" run at once.
    TCampaignReasonList(TCampaign *Campaign, IBatchCallList *Batch);
    ~TCampaignReasonList() override;
    QString ClassName() const override { return QStringLiteral("TCampaignReasonList"); }
    TCampaign *Campaign() const { return FCampaign; }
    TCampFeedbackList &Feedbacks() { return *FFeedbacks; }
    TCampaignReason *GetReason(int Index) const { return static_cast<TCampaignReason *>(GetRQObject(Index)); }
    void LoadRows(const IBatchCall &Call);

private:
    TCampaign *FCampaign;
    std::unique_ptr<TCampFeedbackList> FFeedbacks;
};
