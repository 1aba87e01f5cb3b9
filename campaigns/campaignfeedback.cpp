/*
 * Loads the feedbacks of a campaign, their treatments and the agents' reasons through batch calls,
 * derives the treatment choices and writes changes back. The row handlers build on each other:
 * feedback rows create the objects, treatment rows find them by name and fill them, the choices
 * follow from the permission flags, and reason rows then point to the feedbacks. The handlers
 * capture the lists, which must therefore stay alive until the batch has run. A treatment belongs
 * to its feedback and is saved together with it, while a reason only refers to a feedback.
 */
#include "campaignfeedback.h"

#include "base/batchcall.h"
#include "base/constants.h"
#include "base/exceptions.h"
#include "base/logger.h"
#include "base/textutils.h"
#include "campaigns/campaign.h"
#include "model/callrows.h"
#include "connection/appsrvroad.h"
#include "model/modelsession.h"

#include <QHash>

#include <algorithm>

namespace {

const QString kFeedbackModule = QStringLiteral("TCampFeedbackList");
const QString kReasonModule = QStringLiteral("TCampaignReason");

// Both the call and its result code must be good. The loaders go on with an empty row set
// otherwise, so a failed call adds nothing to the lists.
bool FeedbackCallHasRows(const IBatchCall &Call)
{
    return Call.Succeeded() && Call.ResultCode() == 0;
}

// Accepts a flag as JSON boolean, text or number. The texts "TRUE", " true " and "1" give true;
// "0" and "yes" give false, because text that is no number converts to 0. A null cell also gives
// false.
bool FeedbackRowBool(const TRowSet &Rows, int Row, int Column)
{
    const QJsonValue v = Rows.Cell(Row, Column);
    if (v.isBool())
        return v.toBool();
    if (v.isString()) {
        const QString s = v.toString().trimmed();
        return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || (s.toInt() != 0);
    }
    return v.toInteger() != 0;
}

// The index of Text in Names after trimming; the first entry, logged, for any other text.
int FeedbackLookUp(const QStringList &Names, const QString &Text, int Column)
{
    // The comparison is case sensitive: " paused " is found at 1, but "Paused" is logged and
    // becomes 0. The result can be stored directly as an enum value, since the name lists stand in
    // enum order. Column only serves the log text.
    const int index = int(Names.indexOf(Text.trimmed()));
    if (index >= 0)
        return index;
    LogError(kFeedbackModule, QStringLiteral("TreatmentLoadOK"),
             QStringLiteral("Unknown %1 value %2 substituted to %3.").arg(QString::number(Column), Text, Names.first()));
    return 0;
}

} // namespace

// --- TCampTreatment -----------------------------------------------------------------------------------

TCampTreatment::TCampTreatment(const QString &Name, const QString &Caption, int Status, TCampFeedback *Feedback)
    : TRQObject(QString(), Name, nullptr, Caption, true), FRecordStatus(std::clamp(Status, 0, 2))
{
    // The owner is the only link to the feedback; Feedback() casts it back and gives null for a
    // treatment that stands alone.
    SetOwner(Feedback);
}

TCampFeedback *TCampTreatment::Feedback() const
{
    return dynamic_cast<TCampFeedback *>(Owner());
}

const QStringList &TCampTreatment::StatusNames()
{
    // The order must match TRecordStatus, because BatchMod uses the stored status as index here
    // and the loader stores the index found here.
    static const QStringList names{QStringLiteral("open"), QStringLiteral("paused"), QStringLiteral("closed")};
    return names;
}

const QStringList &TCampTreatment::NumberSelectionNames()
{
    // The same coupling holds for TNumberSelection: position 1 is nsRepeat and is sent as
    // "repeat".
    static const QStringList names{QStringLiteral("next"), QStringLiteral("repeat"), QStringLiteral("lock")};
    return names;
}

void TCampTreatment::SetGeneral(bool Value)
{
    if (Value != FGeneral) {
        FGeneral = Value;
        SetChanged();
    }
}

void TCampTreatment::SetRecordStatus(int Value)
{
    // Clamping before the comparison keeps the index valid for StatusNames() and avoids a false
    // change mark: with status 2 stored, a value of 5 becomes 2 and changes nothing.
    Value = std::clamp(Value, 0, 2);
    if (Value != FRecordStatus) {
        FRecordStatus = Value;
        SetChanged();
    }
}

void TCampTreatment::SetRuleThreshold(int Value)
{
    Value = std::max(0, Value);
    if (Value != FRuleThreshold) {
        FRuleThreshold = Value;
        SetChanged();
    }
}

void TCampTreatment::SetPrioDelta(int Value)
{
    // Values loaded from rows pass through here too, so a delta of 12 is kept as 8.
    Value = std::clamp(Value, -8, 8);
    if (Value != FPrioDelta) {
        FPrioDelta = Value;
        SetChanged();
    }
}

void TCampTreatment::SetDelayMin(int Value)
{
    Value = std::max(0, Value);
    if (Value != FDelayMin) {
        FDelayMin = Value;
        SetChanged();
    }
}

void TCampTreatment::SetDelayMax(int Value)
{
    if (Value != FDelayMax) {
        FDelayMax = Value;
        SetChanged();
    }
}

void TCampTreatment::SetPrebook(bool Value)
{
    if (Value != FPrebook) {
        FPrebook = Value;
        SetChanged();
    }
}

void TCampTreatment::SetNumberSelection(int Value)
{
    Value = std::clamp(Value, 0, 2);
    if (Value != FNumberSelection) {
        FNumberSelection = Value;
        SetChanged();
    }
}

bool TCampTreatment::HasAction() const
{
    // The rule threshold, the number selection and the general flag don't count. A treatment with
    // threshold 3 and selection "repeat" but nothing else has no action, and BatchMod resets its
    // threshold.
    return FRecordStatus != rsOpen || FPrioDelta != 0 || FDelayMin != 0 || FDelayMax != 0 || FPrebook;
}

void TCampTreatment::Assign(const TRQObject &Template)
{
    TRQObject::Assign(Template);
    // A template of another class only passes on what the base class copies. The fields are set
    // directly, without the setters and their change marks; the owner is not among the fields
    // copied here.
    if (auto *t = dynamic_cast<const TCampTreatment *>(&Template)) {
        FGeneral = t->FGeneral;
        FRecordStatus = t->FRecordStatus;
        FRuleThreshold = t->FRuleThreshold;
        FPrioDelta = t->FPrioDelta;
        FDelayMin = t->FDelayMin;
        FDelayMax = t->FDelayMax;
        FPrebook = t->FPrebook;
        FNumberSelection = t->FNumberSelection;
    }
}

void TCampTreatment::BatchMod(IBatchCallList *Batch)
{
    // This must come before AddCall, which takes the threshold as an argument. A threshold of 3
    // without any action is sent as 0, and the object keeps the 0 as well.
    if (!HasAction())
        SetRuleThreshold(0);
    TCampFeedback *feedback = Feedback();
    TCampaign *campaign = feedback ? feedback->Campaign() : nullptr;
    Batch->AddCall(QStringLiteral("CampaignFeedbackTreatmentChange2"),
                   {QStringLiteral("campaign_name"), campaign ? campaign->DBName() : QString(),
                    QStringLiteral("feedback"), feedback ? feedback->DBName() : QString(),
                    QStringLiteral("general_treatment"), FGeneral, QStringLiteral("outbound_record_status"),
                    StatusNames().at(FRecordStatus), QStringLiteral("delay_min"), FDelayMin,
                    QStringLiteral("delay_max"), FDelayMax, QStringLiteral("prio_delta"), FPrioDelta,
                    QStringLiteral("rule_threshold"), FRuleThreshold, QStringLiteral("prebook"), FPrebook,
                    QStringLiteral("number_selection"), NumberSelectionNames().at(FNumberSelection)},
                   QString(), 0,
                   [this](IBatchCall &Call) {
                       // A failed call leaves the change marks as they are, so the treatment still
                       // counts as unsaved. The handler uses this object, which must not be
                       // deleted or replaced before the batch has run.
                       if (!Call.IsOk())
                           return;
                       // The feedback was changed through its treatment: both are saved now.
                       if (TCampFeedback *f = Feedback())
                           f->SetSaved();
                       else
                           SetSaved();
                   },
                   feedback ? static_cast<TRQObject *>(feedback) : this);
}

// --- TCampFeedback ------------------------------------------------------------------------------------

TCampFeedback::TCampFeedback(const QString &Name) : TRQObject(QString(), Name, nullptr, Caption(Name), true)
{
    // The choices keep the order in which they are added, because GetTreatment takes the first one
    // as default. Sorting by caption would change that default.
    FChoices.SetSorted(false);
    FChoices.SetDuplicates(dupAccept);
    FChoices.SetOwnsObjects(true);
}

TCampFeedback::~TCampFeedback()
{
    // Treatment and choices name this feedback as their owner, so they are freed here while it
    // still exists.
    FTreatment.reset();
    FChoices.FreeObjects();
}

QString TCampFeedback::Caption(const QString &Name)
{
    // Built once, on first use. Captions are not unique: "busy" and "ruleBusy" both show "Busy",
    // so a feedback has to be looked up by its name and not by its caption.
    static const QHash<QString, QString> captions{
        {QStringLiteral("answeringMachine"), QStringLiteral("Answering machine")},
        {QStringLiteral("busy"), QStringLiteral("Busy")},
        {QStringLiteral("callRefusal"), QStringLiteral("Call refusal")},
        {QStringLiteral("clientTerminated"), QStringLiteral("System loss - The client was terminated")},
        {QStringLiteral("close"), QStringLiteral("Close")},
        {QStringLiteral("declined"), QStringLiteral("Declined")},
        {QStringLiteral("deletedBySystem"), QStringLiteral("System loss - Rule based")},
        {QStringLiteral("deletedByUser"), QStringLiteral("System loss - Delete")},
        {QStringLiteral("faxOrModemTone"), QStringLiteral("Fax or modem tone")},
        {QStringLiteral("inapplicable"), QStringLiteral("Inapplicable")},
        {QStringLiteral("maxRouteFailed"), QStringLiteral("System loss - Lost during routing")},
        {QStringLiteral("noAnswer"), QStringLiteral("No answer")},
        {QStringLiteral("numberChanged"), QStringLiteral("Number changed")},
        {QStringLiteral("reestablishLater"), QStringLiteral("Reestablish later")},
        {QStringLiteral("numberNotReached"), QStringLiteral("Number not reached")},
        {QStringLiteral("silentCall"), QStringLiteral("Silent call")},
        {QStringLiteral("ruleAnsweringMachine"), QStringLiteral("Answering machine")},
        {QStringLiteral("ruleBusy"), QStringLiteral("Busy")},
        {QStringLiteral("ruleFaxOrModemTone"), QStringLiteral("Fax or modem tone")},
        {QStringLiteral("ruleNoAnswer"), QStringLiteral("No answer")},
        {QStringLiteral("ruleTotalFeedbacks"), QStringLiteral("Maximum feedbacks")},
        {QStringLiteral("telephonyError"), QStringLiteral("Telephony error")},
        {QStringLiteral("ruleNumberNotReached"), QStringLiteral("Number not reached")},
    };
    return captions.value(Name, Name);
}

TCampaign *TCampFeedback::Campaign() const
{
    return dynamic_cast<TCampaign *>(Owner());
}

TCampTreatment *TCampFeedback::GetTreatment()
{
    // The default is created only on demand, and the result stays null when there are no choices
    // either. Callers that just want to know whether a treatment exists use HasTreatment(), which
    // creates and logs nothing.
    if (!FTreatment && FChoices.Count() > 0) {
        LogError(QStringLiteral("TCampFeedback"), QStringLiteral("GetTreatment"),
                 QStringLiteral("Treatment not defined"), {DBName()});
        auto *first = static_cast<TCampTreatment *>(FChoices.GetRQObject(0));
        // The choice list owns its entries, so the treatment has to be a separate object: sharing
        // the entry would delete it twice, and editing the treatment would alter the choice.
        FTreatment.reset(TRQObject::CreateCopy(*first, this));
        FTreatment->SetOwner(this);
    }
    return FTreatment.get();
}

void TCampFeedback::SetTreatment(TCampTreatment *Treatment)
{
    // Takes over the given treatment and deletes the previous one, so pointers obtained earlier
    // from GetTreatment() become invalid. Null removes the treatment.
    FTreatment.reset(Treatment);
    if (Treatment)
        Treatment->SetOwner(this);
}

void TCampFeedback::BatchMod(IBatchCallList *Batch)
{
    // The feedback has no call of its own. Asking for the treatment may create the default from
    // the first choice, which is then sent; without treatment and choices nothing is added to the
    // batch.
    if (TCampTreatment *t = GetTreatment())
        t->BatchMod(Batch);
}

void TCampFeedback::Assign(const TRQObject &Template)
{
    TRQObject::Assign(Template);
    auto *t = dynamic_cast<const TCampFeedback *>(&Template);
    if (!t)
        return;
    // The copy belongs to the same campaign as the template, but gets its own treatment and
    // choices below, each with this feedback as owner.
    SetOwner(t->Owner());
    FGeneral = t->FGeneral;
    ReasonAllowed = t->ReasonAllowed;
    IsRule = t->IsRule;
    CanClose = t->CanClose;
    CanPause = t->CanPause;
    CanDelay = t->CanDelay;
    CanChangePrio = t->CanChangePrio;
    CanPrebook = t->CanPrebook;
    CanSelectNumber = t->CanSelectNumber;
    SingleChoice = t->SingleChoice;
    FTreatment.reset();
    // Reads the member and not GetTreatment(), so a template without a treatment gives a copy
    // without one and no default is created on the way.
    if (t->FTreatment)
        SetTreatment(TRQObject::CreateCopy(*t->FTreatment, this));
    FChoices.FreeObjects();
    for (TRQObject *c : t->FChoices) {
        auto *copy = TRQObject::CreateCopy(*static_cast<TCampTreatment *>(c), this);
        copy->SetOwner(this);
        FChoices.Add(copy);
    }
}

void TCampFeedback::SetSaved()
{
    // Treatment setters mark only the treatment, so its mark has to be cleared along with that of
    // the feedback. The choices are left alone.
    TRQObject::SetSaved();
    if (FTreatment)
        FTreatment->SetSaved();
}

// --- TCampFeedbackList --------------------------------------------------------------------------------

TCampFeedbackList::TCampFeedbackList(TCampaign *Campaign, IBatchCallList *Batch) : FCampaign(Campaign)
{
    SetSorted(false);
    SetDuplicates(dupAccept);
    SetShowMode(smDisplay);
    SetOwnsObjects(true);
    TCallerOrOwnBatch batch(Batch, kFeedbackModule, QStringLiteral("Create"));
    // The feedbacks have to be requested before the treatments, because LoadTreatmentRows skips
    // and logs each name it can't find in the list.
    batch->AddCall(QStringLiteral("CampaignFeedbackGet2"), {}, QString(), BatchCallOptionOwnFailure,
                   [this](IBatchCall &Call) { LoadFeedbackRows(Call); }, nullptr);
    batch->AddCall(QStringLiteral("CampaignFeedbackTreatmentGet2"),
                   {QStringLiteral("campaign_name"), Campaign ? Campaign->DBName() : QString()}, QString(),
                   BatchCallOptionOwnFailure, [this](IBatchCall &Call) { LoadTreatmentRows(Call); }, nullptr);
    batch.Run();
}

TCampFeedbackList::~TCampFeedbackList()
{
    FreeObjects();
}

TCampFeedback *TCampFeedbackList::FindFeedback(const QString &Name) const
{
    // Where a name stands twice this gives the later entry, which is the original:
    // LoadTreatmentRows inserts the copy for the other kind in front of it.
    for (int i = Count() - 1; i >= 0; --i)
        if (GetRQObject(i)->DBName() == Name)
            return GetFeedback(i);
    return nullptr;
}

bool TCampFeedbackList::DialerCampaign() const
{
    return FCampaign && FCampaign->IsDialer();
}

void TCampFeedbackList::LoadFeedbackRows(const IBatchCall &Call)
{
    const TRowSet rows = FeedbackCallHasRows(Call) ? TRowSet::FromCall(Call) : TRowSet();
    QList<int> c;
    // The indexes in c follow the order of the names given here, so c[3] belongs to can_close.
    // Inserting a name in the middle shifts the indexes used below.
    if (!rows.MapColumns({QStringLiteral("feedback"), QStringLiteral("reason_allowed"), QStringLiteral("is_rule"),
                          QStringLiteral("can_close"), QStringLiteral("can_pause"), QStringLiteral("can_delay"),
                          QStringLiteral("can_change_prio"), QStringLiteral("can_prebook"),
                          QStringLiteral("can_numberselect")},
                         c))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *f = new TCampFeedback(rows.Str(r, c[0]));
        f->ReasonAllowed = FeedbackRowBool(rows, r, c[1]);
        f->IsRule = FeedbackRowBool(rows, r, c[2]);
        f->CanClose = FeedbackRowBool(rows, r, c[3]);
        f->CanPause = FeedbackRowBool(rows, r, c[4]);
        f->CanDelay = FeedbackRowBool(rows, r, c[5]);
        f->CanChangePrio = FeedbackRowBool(rows, r, c[6]);
        f->CanPrebook = FeedbackRowBool(rows, r, c[7]);
        f->CanSelectNumber = FeedbackRowBool(rows, r, c[8]);
        f->SetGeneral(true);
        f->SetOwner(FCampaign);
        Add(f);
    }
}

QString TCampFeedbackList::CaptionOf(const TCampFeedback &Feedback, const TCampTreatment &Treatment) const
{
    // The first match wins, from status through delay and priority to prebooking. An open
    // treatment with delays 5 and 10 gives "Interval delay", with 5 and 5 "Delay", even if a
    // priority change is set too. The texts are those of BuildTreatmentChoices and have to be
    // changed in both places.
    if (Treatment.RecordStatus() == TCampTreatment::rsPaused)
        return QStringLiteral("Pause");
    if (Treatment.RecordStatus() == TCampTreatment::rsClosed)
        return QStringLiteral("Close");
    if (Treatment.DelayMin() < Treatment.DelayMax())
        return QStringLiteral("Interval delay");
    if (Treatment.DelayMin() >= 1)
        return QStringLiteral("Delay");
    if (Treatment.PrioDelta() != 0)
        return QStringLiteral("Change priority");
    if (Treatment.Prebook() && (Feedback.General() || Feedback.IsRule) && DialerCampaign())
        return QStringLiteral("Prebook agent");
    return QString();
}

void TCampFeedbackList::LoadTreatmentRows(const IBatchCall &Call)
{
    const TRowSet rows = FeedbackCallHasRows(Call) ? TRowSet::FromCall(Call) : TRowSet();
    QList<int> c;
    if (rows.MapColumns({QStringLiteral("feedback"), QStringLiteral("general_treatment"), QStringLiteral("rule_threshold"),
                         QStringLiteral("prio_delta"), QStringLiteral("delay_min"), QStringLiteral("delay_max"),
                         QStringLiteral("prebook"), QStringLiteral("outbound_record_status"),
                         QStringLiteral("number_selection")},
                        c)) {
        for (int r = 0; r < rows.RowCount(); ++r) {
            // 1. The feedback, from the end.
            const QString name = rows.Str(r, c[0]);
            TCampFeedback *f = FindFeedback(name);
            if (!f) {
                LogError(kFeedbackModule, QStringLiteral("TreatmentLoadOK"), QStringLiteral("Unknown feedback name"),
                         {name});
                continue;
            }
            // 2. A row of the other kind fills a copy just before it.
            const bool general = FeedbackRowBool(rows, r, c[1]);
            // If "busy" already holds its general treatment and a row with general_treatment false
            // follows, the list becomes the copy for that row, then the original. The first row
            // for a feedback never causes a copy, whatever its kind, because there is no treatment
            // yet.
            if (f->HasTreatment() && general != f->General()) {
                auto *copy = TRQObject::CreateCopy(*f);
                Insert(IndexOfObject(f), copy);
                f = copy;
            }
            // Needed before GetTreatment(), which would otherwise look for a default among the
            // choices; these are built only after the rows.
            if (!f->HasTreatment())
                f->SetTreatment(new TCampTreatment(QString(), f->DBName(), TCampTreatment::rsOpen, f));
            TCampTreatment *t = f->GetTreatment();
            // 3. The fields.
            t->SetGeneral(general);
            // The setters apply their limits to the loaded values as well. All fields are
            // overwritten, so a copied feedback keeps none of the other kind's treatment values.
            t->SetRuleThreshold(int(rows.Int(r, c[2])));
            t->SetPrioDelta(int(rows.Int(r, c[3])));
            t->SetDelayMin(int(rows.Int(r, c[4])));
            t->SetDelayMax(int(rows.Int(r, c[5])));
            t->SetPrebook(FeedbackRowBool(rows, r, c[6]));
            t->SetRecordStatus(FeedbackLookUp(TCampTreatment::StatusNames(), rows.Str(r, c[7]), c[7]));
            t->SetNumberSelection(FeedbackLookUp(TCampTreatment::NumberSelectionNames(), rows.Str(r, c[8]), c[8]));
            // 4. and 5.
            f->SetGeneral(general);
            // Comes after the fields and the feedback's general flag, since CaptionOf reads both;
            // the prebook caption depends on that flag.
            t->SetGuiName(CaptionOf(*f, *t));
            t->SetOwner(f);
            // Clears the change marks that the setters left while loading.
            t->SetSaved();
        }
    }
    // Runs even when no treatment rows could be read, so that the loaded feedbacks still get their
    // choices.
    BuildTreatmentChoices();
    for (TRQObject *o : *this)
        o->SetSaved();
}

void TCampFeedbackList::BuildTreatmentChoices()
{
    for (TRQObject *o : *this) {
        auto *f = static_cast<TCampFeedback *>(o);
        // The old choices are deleted, so pointers to them don't survive a rebuild.
        f->Choices().FreeObjects();
        auto add = [f](const QString &Caption, int Status) {
            auto *choice = new TCampTreatment(Caption, Caption, Status, f);
            f->Choices().Add(choice);
        };
        // A feedback that can be closed and is no rule offers nothing but "Close". A closable rule
        // with CanPause gets the open choice, "Close" and "Pause", three in all, so SingleChoice
        // is false.
        if (!f->CanClose || f->IsRule) {
            // Has to stay first: GetTreatment copies entry 0 as default, and this one is open and
            // has no action.
            add(QString(), TCampTreatment::rsOpen);
            if (f->CanClose)
                add(QStringLiteral("Close"), TCampTreatment::rsClosed);
            if (f->CanPause)
                add(QStringLiteral("Pause"), TCampTreatment::rsPaused);
            // This choice and those below carry the open status and no values; only the caption
            // tells them apart.
            if (f->CanChangePrio)
                add(QStringLiteral("Change priority"), TCampTreatment::rsOpen);
            if (f->CanPrebook && (f->General() || f->IsRule) && DialerCampaign())
                add(QStringLiteral("Prebook agent"), TCampTreatment::rsOpen);
            if (f->CanDelay) {
                add(QStringLiteral("Delay"), TCampTreatment::rsOpen);
                add(QStringLiteral("Interval delay"), TCampTreatment::rsOpen);
            }
        } else {
            add(QStringLiteral("Close"), TCampTreatment::rsClosed);
        }
        f->SingleChoice = f->Choices().Count() < 2;
        f->SetSaved();
    }
}

// --- TCampaignReason ----------------------------------------------------------------------------------

TCampaignReason::TCampaignReason(TCampFeedback *Feedback, const QString &DisplayName, const QString &Reason)
    : TRQObject(QString(), Reason, nullptr, DisplayName, true), FFeedback(Feedback)
{
}

TCampaignReason::~TCampaignReason() = default;

TCampaign *TCampaignReason::Campaign() const
{
    return dynamic_cast<TCampaign *>(Owner());
}

void TCampaignReason::SetFeedback(TCampFeedback *Feedback)
{
    if (Feedback != FFeedback) {
        FFeedback = Feedback;
        SetChanged();
    }
}

bool TCampaignReason::CanChange() const
{
    const TCampaign *c = Campaign();
    // A reason without a campaign can be changed too. Otherwise an empty start time text counts as
    // not started.
    return IsNew() || !c || c->GetStartTimeText().isEmpty();
}

QVariantList TCampaignReason::Params(bool WithName) const
{
    // Names and values alternate, and a missing campaign or feedback is sent as an empty text.
    // Deleting needs only the three keys; adding and changing also send the description.
    QVariantList p{QStringLiteral("campaign_name"), Campaign() ? Campaign()->DBName() : QString(),
                   QStringLiteral("feedback"), FFeedback ? FFeedback->DBName() : QString(),
                   QStringLiteral("reason"), DBName()};
    if (WithName)
        p << QStringLiteral("gui_description") << GuiName();
    return p;
}

void TCampaignReason::BatchAdd(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("CampaignFeedbackReasonAdd2"), Params(true), QString(), 0,
                   [this](IBatchCall &Call) { BatchAddDone(Call); }, this, {5});
}

void TCampaignReason::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("CampaignFeedbackReasonChange2"), Params(true), QString(), 0,
                   [this](IBatchCall &Call) { BatchModDone(Call); }, this);
}

void TCampaignReason::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("CampaignFeedbackReasonDel2"), Params(false), QString(), 0,
                   [this](IBatchCall &Call) { BatchDelDone(Call); }, this, {5});
}

void TCampaignReason::ChangeInDB()
{
    const QString method = QStringLiteral("ACampaignFeedbackReasonChange");
    const QString params = ArgsToText(Params(true));
    TAppSrvArgs args;
    // These arguments go by position, unlike the named pairs in Params, so their order matters.
    // The params text above is used only in the exceptions.
    args << (Campaign() ? Campaign()->DBName() : QString()) << (FFeedback ? FFeedback->DBName() : QString())
         << DBName() << GuiName();
    int code = 0;
    try {
        code = ModelSession().AppServerInvokeWithoutUser(method, args);
    } catch (const ERQDatabaseException &) {
        // Passes a database exception on unchanged, so that the handler below doesn't convert it a
        // second time.
        throw;
    } catch (const std::exception &e) {
        throw ERQDatabaseException::CreateFromException(e, kReasonModule, QStringLiteral("ChangeInDB"), method, params, this);
    }
    // A non-zero code is a failure even though the call itself returned, so the caller learns of
    // it by exception in either case.
    if (code != 0)
        throw ERQDatabaseException::CreateByCode(code, kReasonModule, QStringLiteral("ChangeInDB"), method, params, this);
}

void TCampaignReason::Assign(const TRQObject &Template)
{
    TRQObject::Assign(Template);
    // Both reasons then refer to the same feedback object; it is not copied.
    if (auto *t = dynamic_cast<const TCampaignReason *>(&Template))
        FFeedback = t->FFeedback;
}

// --- TCampaignReasonList ------------------------------------------------------------------------------

TCampaignReasonList::TCampaignReasonList(TCampaign *Campaign, IBatchCallList *Batch) : FCampaign(Campaign)
{
    SetSorted(true);
    SetShowMode(smGui);
    SetDuplicates(dupAccept);
    SetOwnsObjects(false);
    std::unique_ptr<IBatchCallList> own;
    IBatchCallList *batch = Batch;
    if (!batch) {
        own = NewOwnBatch(QStringLiteral("TCampaignReasonList"), QStringLiteral("Create"));
        batch = own.get();
    }
    // Gets the batch chosen above and not the parameter, so the feedback calls share one bundle
    // with the reason call even when the caller gave none. They are added first, because LoadRows
    // searches this list.
    FFeedbacks = std::make_unique<TCampFeedbackList>(Campaign, batch);
    batch->AddCall(QStringLiteral("CampaignFeedbackReasonGet2"),
                   {QStringLiteral("campaign_name"), Campaign ? Campaign->DBName() : QString()}, QString(),
                   BatchCallOptionOwnFailure, [this](IBatchCall &Call) { LoadRows(Call); }, nullptr);
    // Only an own batch is run here, after all calls have been added. With a caller's batch the
    // lists stay empty until the caller runs it.
    if (own)
        own->Execute(bmBatch, true);
}

// Frees the feedbacks with their list but not the reasons, which still hold pointers to those
// feedbacks and must not follow them afterwards.
TCampaignReasonList::~TCampaignReasonList() = default;

void TCampaignReasonList::LoadRows(const IBatchCall &Call)
{
    const TRowSet rows = FeedbackCallHasRows(Call) ? TRowSet::FromCall(Call) : TRowSet();
    QList<int> c;
    if (!rows.MapColumns({QStringLiteral("feedback"), QStringLiteral("reason"), QStringLiteral("gui_description")}, c))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        const QString name = rows.Str(r, c[0]);
        TCampFeedback *f = FFeedbacks->FindFeedback(name);
        if (!f) {
            f = new TCampFeedback(name);
            f->SetOwner(FCampaign);
            f->SetSaved();
            FFeedbacks->Add(f);
        }
        // The constructor takes the display name before the key, hence c[2] before c[1].
        auto *reason = new TCampaignReason(f, rows.Str(r, c[2]), rows.Str(r, c[1]));
        reason->SetOwner(FCampaign);
        Add(reason);
    }
    for (TRQObject *o : *this)
        o->SetSaved();
}
