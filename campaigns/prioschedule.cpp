/*
 * Keeps a campaign's priority strategies, the rules that select their records and the week of
 * minute spans in which they apply, and moves all of it to and from the database through batch
 * calls. A schedule owns its strategies and seven days, and the spans of the days point to
 * strategies, so strategies must be loaded before spans and freed after them. Rules are read on
 * first use, for all strategies in one call. Saving sends new strategies ahead to learn their ids,
 * then the remaining changes and the schedule text. Apart from that, a heat map sums scheduled
 * events into half-hour cells and loads itself when first asked.
 */
#include "prioschedule.h"

#include "base/batchcall.h"
#include "base/exceptions.h"
#include "base/loadscope.h"
#include "base/logger.h"
#include "campaigns/campaign.h"
#include "model/callrows.h"
#include "model/udata.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

using MinuteSpans::TMinuteSpan;

namespace {

const QString kScheduleModule = QStringLiteral("TPrioSchedule");
const QString kHeatModule = QStringLiteral("TPrioHeatMap");
// Names the output parameter that returns the id of an added strategy. GetScheduleText also writes
// it in place of the id while a strategy is still new.
const QString kNewStrategyId = QStringLiteral("strategy_id");

bool CallHasRows(const IBatchCall &Call)
{
    return Call.Succeeded() && Call.ResultCode() == 0;
}

void LogFailedLoad(const IBatchCall &Call)
{
    // A call without an error code is passed over, so an empty answer leaves no log entry.
    if (Call.ResultCode() != 0)
        LogError(kScheduleModule, QStringLiteral("LoadFromDB"),
                 QStringLiteral("%1 failed, code %2, err \"%3\"").arg(Call.Name()).arg(Call.ResultCode()).arg(Call.ErrorText()));
}

} // namespace

// --- TKeySelector -----------------------------------------------------------------------------------

TKeySelector::TKeySelector(TUdata *Key, const QString &Operator, const QString &Value)
    : TRQObject(Value, Key ? Key->DBName() : QString(), nullptr, QString(), true), FUdata(Key), FOperator(Operator)
{
}

const QStringList &TKeySelector::Operators()
{
    // The empty operator comes first, so a choice can stand for none.
    static const QStringList ops{QString(), QStringLiteral("="), QStringLiteral("<"), QStringLiteral(">"),
                                 QStringLiteral("<>")};
    return ops;
}

void TKeySelector::SetUdata(TUdata *Key)
{
    if (Key == FUdata)
        return;
    FUdata = Key;
    // The rule goes by its key's DBName, so the name has to change along with the key.
    SetDBName(Key ? Key->DBName() : QString());
    SetChanged();
}

void TKeySelector::SetOperator(const QString &Operator)
{
    if (Operator == FOperator)
        return;
    FOperator = Operator;
    SetChanged();
}

QString TKeySelector::Text() const
{
    // There are always three parts, also when one is empty, because SetTextStr counts in threes:
    // "age~>~18", or "~=~5" without a key.
    return (FUdata ? FUdata->DBName() : QString()) + QLatin1Char('~') + FOperator + QLatin1Char('~') + Value();
}

void TKeySelector::Assign(const TRQObject &Template)
{
    TRQObject::Assign(Template);
    if (auto *t = dynamic_cast<const TKeySelector *>(&Template)) {
        FUdata = t->FUdata;
        FOperator = t->FOperator;
    }
}

bool TKeySelector::ValidValue(const QString &Value)
{
    QString err;
    return ValidValue(Value, err);
}

bool TKeySelector::ValidValue(const QString &Value, QString &Err)
{
    // The tilde separates the parts in Text, so one inside a value would shift all parts after it.
    // The message counts positions from 1: "a~b" is refused at position 2.
    const qsizetype tilde = Value.indexOf(QLatin1Char('~'));
    if (tilde >= 0) {
        Err = QStringLiteral("Character \"%1\" at position %2 is not allowed.").arg(QStringLiteral("~")).arg(tilde + 1);
        return false;
    }
    return TRQObject::ValidValue(Value, Err);
}

// --- TKeySelectorList -------------------------------------------------------------------------------

TKeySelectorList::TKeySelectorList()
{
    // Rules stay in the order they were added, and several may use the same key, as in age > 18
    // together with age < 65.
    SetSorted(false);
    SetDuplicates(dupAccept);
    SetShowMode(smDB);
    SetOwnsObjects(true);
}

QString TKeySelectorList::GetTextStr() const
{
    QStringList parts;
    // Rules marked deleted stay in the list until the save went through, but are already left out
    // of the text. Two rules give six parts, such as "age~>~18~age~<~65".
    for (TRQObject *o : *this)
        if (!o->IsDeleted())
            parts << static_cast<TKeySelector *>(o)->Text();
    return parts.join(QLatin1Char('~'));
}

void TKeySelectorList::SetTextStr(const QString &Text)
{
    FreeObjects();
    // The keys are looked up in the campaign, so the list must belong to a strategy whose schedule
    // has one. Without it no key is found and the list ends up empty.
    auto *strategy = dynamic_cast<TPrioStrategy *>(Owner());
    TCampaign *campaign = strategy && strategy->Schedule() ? strategy->Schedule()->Campaign() : nullptr;
    QStringList parts = Text.isEmpty() ? QStringList() : Text.split(QLatin1Char('~'));
    for (qsizetype i = 0; i < parts.size(); i += 3) {
        // value() returns an empty string past the end, so a text that breaks off in the middle of
        // a rule still gives three parts.
        const QString key = parts.value(i);
        const QString op = parts.value(i + 1);
        const QString value = parts.value(i + 2);
        TUdata *udata = nullptr;
        if (campaign) {
            for (TRQObject *k : campaign->GetUdataKeys())
                if (k->DBName() == key)
                    udata = static_cast<TUdata *>(k);
        }
        // A rule whose key the campaign does not have is dropped.
        if (!udata)
            continue;
        auto *rule = new TKeySelector(udata, op, value);
        rule->SetOwner(strategy);
        Add(rule);
    }
}

// --- TPrioDay ---------------------------------------------------------------------------------------

void TPrioDay::RemoveSpansOf(const TRQObject *Object)
{
    bool removed = false;
    // Runs from the back so that a removal does not shift the spans still to be visited. Notify
    // follows once at the end, and only when something was removed.
    for (int i = Count() - 1; i >= 0; --i) {
        if (GetSpan(i)->Object() == Object) {
            RemoveAt(i);
            removed = true;
        }
    }
    if (removed)
        Notify();
}

// --- TPrioStrategy ----------------------------------------------------------------------------------

TPrioStrategy::TPrioStrategy(int Id, TPrioSchedule *Schedule, const QString &Name)
    : TRQObject(QString(), QString::number(Id), Schedule ? Schedule->OrgArea() : nullptr, Name, true)
{
    SetOwner(Schedule);
}

TPrioStrategy::~TPrioStrategy() = default;

TPrioSchedule *TPrioStrategy::Schedule() const
{
    // Null when the strategy has no owner or its owner is not a schedule; the callers test for
    // that.
    return dynamic_cast<TPrioSchedule *>(Owner());
}

void TPrioStrategy::SetPrioDelta(int Delta)
{
    if (Delta == FPrioDelta)
        return;
    FPrioDelta = Delta;
    SetChanged();
}

void TPrioStrategy::SetComment(const QString &Comment)
{
    if (Comment == FComment)
        return;
    FComment = Comment;
    SetChanged();
}

void TPrioStrategy::SetLogicalOp(int Op)
{
    if (Op == FLogicalOp)
        return;
    FLogicalOp = Op;
    SetChanged();
}

QString TPrioStrategy::LogicalOpText(int Op)
{
    // 0 is OR and every other value is AND; LoadStrategies maps the text back to 0 or 1.
    return Op == 0 ? QStringLiteral("OR") : QStringLiteral("AND");
}

// Reads the rules on first use. One call fetches them for all strategies of the schedule, so
// asking the next strategy costs no further request. A new strategy has nothing to fetch and
// starts with an empty list. The reference holds until Assign replaces the list.
TKeySelectorList &TPrioStrategy::GetRules()
{
    if (!FRules) {
        if (IsNew() || !Schedule()) {
            FRules = std::make_unique<TKeySelectorList>();
        } else {
            Schedule()->LoadConstraints(nullptr);
            // LoadConstraints reaches only the strategies in the schedule's list; one that is not
            // in it gets its empty list here.
            if (!FRules)
                FRules = std::make_unique<TKeySelectorList>();
        }
    }
    return *FRules;
}

bool TPrioStrategy::LacksRules()
{
    // Only a strategy about to be added or changed is judged. The test on its rules goes through
    // GetRules and can therefore read from the database.
    if (!(IsNew() || IsChanged()) || IsDeleted())
        return false;
    for (TRQObject *r : GetRules())
        if (!r->IsDeleted())
            return false;
    return true;
}

QString TPrioStrategy::RulesText() const
{
    return FRules ? FRules->GetTextStr() : QString();
}

void TPrioStrategy::SettleRules()
{
    if (!FRules)
        return;
    // Runs after the server accepted the strategy: deleted rules leave the list for good and the
    // others count as saved. It goes backwards because Delete shortens the list.
    for (int i = FRules->Count() - 1; i >= 0; --i) {
        TRQObject *r = FRules->GetRQObject(i);
        if (r->IsDeleted())
            FRules->Delete(r);
        else
            r->SetSaved();
    }
}

void TPrioStrategy::BatchAdd(IBatchCallList *Batch)
{
    // The call carries the rules and the whole week as text, so the strategy and its spans reach
    // the server together. In that text the strategy stands under the placeholder, as it has no id
    // yet.
    TPrioSchedule *schedule = Schedule();
    Batch->AddCall(QStringLiteral("CampaignPrioStrategyAdd2"),
                   {QStringLiteral("campaign_name"), schedule ? schedule->DBName() : QString(),
                    QStringLiteral("strategy_gui_desc"), GuiName(), QStringLiteral("prio_delta"), FPrioDelta,
                    QStringLiteral("comment"), FComment, QStringLiteral("constraint_logical_op"), LogicalOpText(FLogicalOp),
                    QStringLiteral("search_constraint"), RulesText(), QStringLiteral("strategy_schedule"),
                    schedule ? schedule->GetScheduleText() : QString()},
                   QString(), 0, [this](IBatchCall &Call) { BatchAddDone(Call); }, this, {},
                   {TDBParamDef{kNewStrategyId, QStringLiteral("INT")}});
}

void TPrioStrategy::BatchAddDone(IBatchCall &Call)
{
    qint64 id = 0;
    // The id is taken over before the strategy counts as saved, since from then on GetScheduleText
    // writes the DBName instead of the placeholder.
    if (Call.IsOk() && Call.GetOutParamInt(kNewStrategyId, id))
        SetId(int(id));
    // After a failed add nothing changes: the strategy stays new, its rules keep their states, and
    // the next save adds it again.
    if (Call.IsOk()) {
        SettleRules();
        SetSaved();
    }
}

void TPrioStrategy::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("CampaignPrioStrategyChange2"),
                   {QStringLiteral("strategy_id"), GetId(), QStringLiteral("strategy_gui_desc"), GuiName(),
                    QStringLiteral("prio_delta"), FPrioDelta, QStringLiteral("comment"), FComment,
                    QStringLiteral("constraint_logical_op"), LogicalOpText(FLogicalOp),
                    QStringLiteral("search_constraint"), RulesText()},
                   QString(), 0, [this](IBatchCall &Call) { BatchModDone(Call); }, this);
}

void TPrioStrategy::BatchModDone(IBatchCall &Call)
{
    // A failed change keeps the strategy and its rules unsaved, so they are sent again with the
    // next save.
    if (Call.IsOk()) {
        SettleRules();
        SetSaved();
    }
}

void TPrioStrategy::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("CampaignPrioStrategyDel2"), {QStringLiteral("strategy_id"), GetId()}, QString(), 0,
                   [this](IBatchCall &Call) { BatchDelDone(Call); }, this);
}

void TPrioStrategy::BatchDelDone(IBatchCall &Call)
{
    if (Call.IsOk())
        MarkRemoved();
    // Whether or not the server took it, its spans leave the week.
    if (TPrioSchedule *schedule = Schedule())
        for (int d = 0; d < 7; ++d)
            schedule->GetDay(d).RemoveSpansOf(this);
}

void TPrioStrategy::Assign(const TRQObject &Template)
{
    TRQObject::Assign(Template);
    auto *t = dynamic_cast<const TPrioStrategy *>(&Template);
    if (!t)
        return;
    FPrioDelta = t->FPrioDelta;
    FComment = t->FComment;
    FLogicalOp = t->FLogicalOp;
    // TPrioSchedule::Assign finds the copy for a span by this name, so it must equal the
    // template's.
    SetDBName(t->DBName());
    // Rules the template has not loaded are not fetched for the copy; the present list then stays
    // as it is.
    if (t->FRules) {
        FRules = std::make_unique<TKeySelectorList>();
        FRules->SetOwner(this);
        for (TRQObject *r : *t->FRules) {
            auto *copy = TRQObject::CreateCopy(*static_cast<TKeySelector *>(r), this);
            FRules->Add(copy);
        }
    }
}

// --- TPrioSchedule ----------------------------------------------------------------------------------

TPrioSchedule::TPrioSchedule(TCampaign *Campaign)
    : TRQObject(QString(), Campaign ? Campaign->DBName() : QString(), Campaign ? Campaign->OrgArea() : nullptr,
                Campaign ? Campaign->GuiName() : QString(), true),
      FCampaign(Campaign)
{
    // The schedule takes over the campaign's DBName, and the calls send it as campaign_name.
    SetOwner(Campaign);
    for (auto &d : FDays)
        d = std::make_unique<TPrioDay>(this);
    FStrategies.SetOwnsObjects(true);
    FStrategies.SetShowMode(smGui);
    FStrategies.SetDuplicates(dupAccept);
    // In the order they were made: the week grid labels a strategy's spans with its place in the list.
    FStrategies.SetSorted(false);
}

TPrioSchedule::~TPrioSchedule()
{
    // The spans go before the strategies they carry.
    for (auto &d : FDays)
        d.reset();
    FStrategies.SetOwner(nullptr);
    FStrategies.FreeObjects();
}

TPrioDay &TPrioSchedule::GetDay(int WeekDay) const
{
    // Days count from 0 here and from 1 in the database. An index outside the week is clamped: -1
    // gives day 0 and 9 gives day 6.
    return *FDays.at(std::size_t(std::clamp(WeekDay, 0, 6)));
}

TPrioStrategy *TPrioSchedule::FindStrategy(const QString &Id) const
{
    // Compares the id as text, because a strategy's id is its DBName; callers with a number
    // convert it first.
    for (TRQObject *o : FStrategies)
        if (o->DBName() == Id)
            return static_cast<TPrioStrategy *>(o);
    return nullptr;
}

void TPrioSchedule::LoadFromDB(IBatchCallList *Batch)
{
    TCallerOrOwnBatch batch(Batch, kScheduleModule, QStringLiteral("LoadFromDB"));
    // Remembered before anything is loaded: a campaign that was saved is set saved again once the
    // spans are in, while one with unsaved changes keeps that state.
    const bool campaignSaved = FCampaign && FCampaign->IsSaved();
    // The strategies are asked for first, as LoadSpans looks up the strategy of each span by its
    // id.
    batch->AddCall(QStringLiteral("CampaignPrioStrategyGet2"), {QStringLiteral("campaign_name"), DBName()}, QString(),
                   BatchCallOptionOwnFailure, [this](IBatchCall &Call) { LoadStrategies(Call); }, this);
    batch->AddCall(QStringLiteral("CampaignPrioStrategyScheduleGet2"), {QStringLiteral("campaign_name"), DBName()},
                   QString(), BatchCallOptionOwnFailure,
                   [this, campaignSaved](IBatchCall &Call) {
                       LoadSpans(Call);
                       if (campaignSaved && FCampaign && CallHasRows(Call))
                           FCampaign->SetSaved();
                   },
                   this);
    batch.Run();
}

void TPrioSchedule::LoadStrategies(const IBatchCall &Call)
{
    if (!CallHasRows(Call)) {
        LogFailedLoad(Call);
        return;
    }
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (!rows.MapColumns({QStringLiteral("strategy_id"), QStringLiteral("strategy_gui_desc"), QStringLiteral("prio_delta"),
                          QStringLiteral("comment"), QStringLiteral("constraint_logical_op")},
                         c))
        return;
    // Sorts row numbers instead of rows, by ascending strategy id. Rows with the ids 12, 3 and 7
    // are visited in the order 1, 2, 0, which fixes the place of each strategy in the list.
    std::vector<int> order(std::size_t(rows.RowCount()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return rows.Int(a, c[0]) < rows.Int(b, c[0]); });
    FStrategies.SetOwner(nullptr);
    for (const int r : order) {
        auto *s = new TPrioStrategy(int(rows.Int(r, c[0])), this, rows.Str(r, c[1]));
        s->FPrioDelta = int(rows.Int(r, c[2]));
        s->FComment = rows.Str(r, c[3]);
        s->FLogicalOp = rows.Str(r, c[4]) == QLatin1String("AND") ? 1 : 0;
        FStrategies.Add(s);
    }
    for (TRQObject *o : FStrategies)
        o->SetSaved();
    FStrategies.SetOwner(this);
}

void TPrioSchedule::LoadSpans(const IBatchCall &Call)
{
    if (!CallHasRows(Call)) {
        LogFailedLoad(Call);
        return;
    }
    const TRowSet rows = TRowSet::FromCall(Call);
    QList<int> c;
    if (rows.MapColumns({QStringLiteral("weekday_no"), QStringLiteral("strategy_id"), QStringLiteral("start_minutes"),
                         QStringLiteral("stop_minutes")},
                        c)) {
        for (int r = 0; r < rows.RowCount(); ++r) {
            // Weekdays come as 1 to 7. A row outside that range must be skipped here, because
            // GetDay would clamp it onto the first or last day.
            const qint64 weekday = rows.Int(r, c[0]);
            if (weekday < 1 || weekday > 7) {
                LogError(kScheduleModule, QStringLiteral("LoadSpans"),
                         QStringLiteral("A span of weekday %1 is skipped.").arg(weekday));
                continue;
            }
            const int start = int(std::clamp<qint64>(rows.Int(r, c[2]), 0, 1440));
            const int stop = int(std::clamp<qint64>(rows.Int(r, c[3]), 0, 1440));
            // The stored stop is the last minute of the span, while a span's end is the minute
            // after it, on the half-hour grid. A stop of 719 gives 23.97 half hours, rounded up to
            // 24, so the end is 720; 1439 becomes 1440.
            const int end = std::min(1440, int(std::ceil(stop / 30.0)) * 30);
            // A span of an unknown strategy is kept without one, and GetScheduleText later leaves
            // it out.
            TPrioStrategy *s = FindStrategy(QString::number(rows.Int(r, c[1])));
            GetDay(int(weekday - 1)).AddSpan(start, end, s);
        }
    }
    SetSaved();
}

void TPrioSchedule::LoadConstraints(IBatchCallList *Batch)
{
    for (TRQObject *o : FStrategies) {
        auto *s = static_cast<TPrioStrategy *>(o);
        if (!s->FRules) {
            // The lists are made before the call, so a strategy without any rule row ends with an
            // empty list and GetRules does not ask again.
            s->FRules = std::make_unique<TKeySelectorList>();
        } else if (!s->IsNew()) {
            s->FRules->SetOwner(nullptr);
            // Rules known to the server are dropped because the answer brings them again;
            // otherwise a second load would double them. Rules not yet saved are kept, and a new
            // strategy's list is not touched.
            for (int i = s->FRules->Count() - 1; i >= 0; --i)
                if (!s->FRules->GetRQObject(i)->IsNew())
                    s->FRules->Delete(s->FRules->GetRQObject(i));
        }
    }
    TCallerOrOwnBatch batch(Batch, kScheduleModule, QStringLiteral("LoadConstraints"));
    batch->AddCall(QStringLiteral("CampaignPrioStrategyGetConstraint2"), {QStringLiteral("campaign_name"), DBName()},
                   QString(), BatchCallOptionOwnFailure, [this](IBatchCall &Call) { LoadConstraintRows(Call); }, this);
    batch.Run();
}

void TPrioSchedule::LoadConstraintRows(const IBatchCall &Call)
{
    // A failed call goes on with no rows instead of returning, because the loop at the end has to
    // give the lists their owner back, which LoadConstraints took away.
    const TRowSet rows = CallHasRows(Call) ? TRowSet::FromCall(Call) : TRowSet();
    QList<int> c;
    if (rows.MapColumns({QStringLiteral("strategy_id"), QStringLiteral("udata_key"), QStringLiteral("operator"),
                         QStringLiteral("udata_value")},
                        c)) {
        for (int r = 0; r < rows.RowCount(); ++r) {
            TPrioStrategy *s = FindStrategy(QString::number(rows.Int(r, c[0])));
            TUdata *key = nullptr;
            if (s && FCampaign)
                for (TRQObject *k : FCampaign->GetUdataKeys())
                    if (k->DBName() == rows.Str(r, c[1]))
                        key = static_cast<TUdata *>(k);
            // A rule can only be built with its strategy and its key at hand, so a row that lacks
            // either is passed over.
            if (!s || !key)
                continue;
            auto *rule = new TKeySelector(key, rows.Str(r, c[2]), rows.Str(r, c[3]));
            rule->SetOwner(s);
            rule->SetSaved();
            if (!s->FRules)
                s->FRules = std::make_unique<TKeySelectorList>();
            s->FRules->Add(rule);
        }
    }
    for (TRQObject *o : FStrategies) {
        auto *s = static_cast<TPrioStrategy *>(o);
        if (s->FRules)
            s->FRules->SetOwner(s);
    }
}

QString TPrioSchedule::GetScheduleText() const
{
    QString text;
    for (int d = 0; d < 7; ++d) {
        const TPrioDay &day = GetDay(d);
        for (int i = 0; i < day.Count(); ++i) {
            const TMinuteSpan *span = day.GetSpan(i);
            // Spans without a strategy and those of a deleted one are not sent.
            auto *s = dynamic_cast<TPrioStrategy *>(span->Object());
            if (!s || s->IsDeleted())
                continue;
            // Reverses LoadSpans: the end becomes the last minute included, and the day counts
            // from 1. Strategy 7 from 480 to 720 on the second day gives "7~480~719~2".
            text += QStringLiteral("~%1~%2~%3~%4")
                        .arg(s->IsNew() ? kNewStrategyId : s->DBName())
                        .arg(span->Start())
                        .arg(span->End() - 1)
                        .arg(d + 1);
        }
    }
    // Each span starts with a separator, so the first one is cut off. An empty week stays an empty
    // text.
    return text.mid(1);
}

void TPrioSchedule::BatchSaveToDB(IBatchCallList *Batch)
{
    if (IsSaved())
        return;
    // Without a caller's batch the schedule makes one of its own, which is executed and checked at
    // the end of this method. With a caller's batch both are left to the caller.
    std::unique_ptr<IBatchCallList> own;
    IBatchCallList *main = Batch;
    if (!main) {
        own = NewOwnBatch(kScheduleModule, QStringLiteral("SaveToDB"));
        own->SetFailureRaisedByCaller(true);
        main = own.get();
    }
    // 1. The new strategies' adds first, so that the schedule text can name their ids.
    bool allSaved = true;
    for (TRQObject *o : FStrategies)
        allSaved = allSaved && o->IsSaved();
    if (!allSaved) {
        // The adds run at once in a bundle of their own, even when the caller passed a batch,
        // since GetScheduleText below needs their ids.
        std::unique_ptr<IBatchCallList> adds = NewOwnBatch(kScheduleModule, QStringLiteral("SaveToDB"));
        adds->SetFailureRaisedByCaller(true);
        for (TRQObject *o : FStrategies)
            if (o->IsNew() && !o->IsDeleted())
                static_cast<TPrioStrategy *>(o)->BatchAdd(adds.get());
        if (adds->HasCalls()) {
            try {
                adds->Execute(bmBundle, true);
            } catch (const std::exception &) {
                // A transport failure: the strategies stay new and go once more in the main batch.
            }
        }
        // The strategies' calls by their state; a new one whose add failed adds again.
        FStrategies.BatchSaveToDB(main);
    }
    // 2. The schedule itself, always, with the ids known now.
    const int scheduleCall = main->AddCall(
        QStringLiteral("CampaignPrioStrategyScheduleChange2"),
        {QStringLiteral("campaign_name"), DBName(), QStringLiteral("strategy_schedule"), GetScheduleText()}, QString(), 0,
        [this](IBatchCall &Call) {
            // The schedule call may succeed while a strategy's call in the same batch failed, so
            // SettleAfter looks through the whole batch before anything counts as saved.
            if (const IBatchCallList *batch = Call.Batch(); batch && Call.IsOk())
                SettleAfter(*batch, -1);
        },
        this);
    if (!own)
        return;
    // 3. An own bundle: executed here, a failed call raised after the completions.
    const int code = own->Execute(bmBundle, true);
    if (code == 0) {
        // The calls added before the schedule call belong to the strategies; their owners get the
        // follow-up of a successful save here. The schedule call itself is excluded by the bound.
        for (int i = 0; i < scheduleCall; ++i)
            if (IBatchCall *call = own->GetItem(i); call && call->OwnerObject())
                call->OwnerObject()->AfterBatchSave(*call);
    }
    RaiseFailedCall(*own, code, kScheduleModule, QStringLiteral("SaveToDB"), this);
}

void TPrioSchedule::SettleAfter(const IBatchCallList &Batch, int)
{
    // Saved only when no call of the schedule or of one of its strategies failed.
    if (OwnsFailedCall(Batch))
        return;
    for (TRQObject *o : FStrategies)
        if (o->OwnsFailedCall(Batch))
            return;
    // While this is not reached, the schedule stays unsaved and the next BatchSaveToDB does not
    // return early.
    SetSaved();
}

void TPrioSchedule::SaveToDB(bool)
{
    // Without a batch the save is executed before this returns, and a failed call is raised as an
    // exception.
    BatchSaveToDB(nullptr);
}

void TPrioSchedule::Assign(const TRQObject &Template)
{
    TRQObject::Assign(Template);
    auto *t = dynamic_cast<const TPrioSchedule *>(&Template);
    if (!t)
        return;
    // The spans point to the strategies that are freed next, so they must go first.
    for (auto &d : FDays)
        d->Clear();
    FStrategies.SetOwner(nullptr);
    FStrategies.FreeObjects();
    for (TRQObject *o : t->FStrategies) {
        auto *copy = TRQObject::CreateCopy(*static_cast<TPrioStrategy *>(o), this);
        copy->SetOwner(this);
        // The copies count as new, so a save adds them to this schedule's campaign instead of
        // changing the template's strategies.
        copy->SetNew();
        FStrategies.Add(copy);
    }
    FStrategies.SetOwner(this);
    for (int d = 0; d < 7; ++d) {
        const TPrioDay &from = t->GetDay(d);
        for (int i = 0; i < from.Count(); ++i) {
            const TMinuteSpan *span = from.GetSpan(i);
            // Links the span to this schedule's copy and not to the template's strategy. That
            // works by name: a span of strategy "12" finds the copy that took over the DBName
            // "12". A span without a strategy stays without one.
            TPrioStrategy *copy = span->Object() ? FindStrategy(span->Object()->DBName()) : nullptr;
            GetDay(d).AddSpan(span->Start(), span->End(), copy);
        }
    }
}

// --- TPrioHeatMap -----------------------------------------------------------------------------------

void TPrioHeatMap::Clear()
{
    for (auto &day : FCells)
        for (TPrioHeat &cell : day)
            cell = TPrioHeat();
    // A null list means not loaded, while an empty one means loaded without events; EnsureLoaded
    // depends on the difference.
    FEvents.reset();
}

void TPrioHeatMap::LoadFromDB(IBatchCallList *Batch)
{
    Clear();
    // Loaded only when the read succeeded: a failed one leaves the map unloaded, to be read again.
    TLoadScope scope([this] { Clear(); });
    FEvents = std::make_unique<QList<TPrioEvent>>();
    TCallerOrOwnBatch batch(Batch, kHeatModule, QStringLiteral("LoadFromDB"));
    // Shared with the callback by value, so the code stays valid even if the call is answered
    // after this method has returned.
    const auto failed = std::make_shared<int>(0);
    batch->AddCall(QStringLiteral("CampaignPrioStrategyScheduleCheck2"), {}, QString(), BatchCallOptionOwnFailure,
                   [this, failed](IBatchCall &Call) {
                       if (!Call.Succeeded()) {
                           // Nothing read: the map stays unloaded, to be read again.
                           *failed = Call.ResultCode() != 0 ? Call.ResultCode() : -1;
                           Clear();
                           return;
                       }
                       LoadRows(Call);
                   },
                   nullptr);
    batch.Run();
    // Only an own batch has been answered by now, so only then can the failure be raised here. In
    // a caller's batch the callback's Clear alone makes the next access load again.
    if (batch.Owned() && *failed != 0)
        throw ERQDatabaseException::CreateByCode(*failed, kHeatModule, QStringLiteral("LoadFromDB"),
                                                 QStringLiteral("CampaignPrioStrategyScheduleCheck2"), QString());
    scope.Done();
}

void TPrioHeatMap::LoadRows(const IBatchCall &Call)
{
    if (!FEvents)
        FEvents = std::make_unique<QList<TPrioEvent>>();
    const TRowSet rows = CallHasRows(Call) ? TRowSet::FromCall(Call) : TRowSet();
    QList<int> c;
    if (!rows.MapColumns({QStringLiteral("orgarea_gui_description"), QStringLiteral("activity_minutes"),
                          QStringLiteral("weekday_no"), QStringLiteral("no_of_activities"),
                          QStringLiteral("potentially_affected_records")},
                         c))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        TPrioEvent e;
        e.OrgArea = rows.Str(r, c[0]);
        e.Minutes = int(rows.Int(r, c[1]));
        const qint64 weekday = rows.Int(r, c[2]);
        e.WeekDay = weekday >= 1 && weekday <= 7 ? int(weekday - 1) : -1;
        // The end of a span that lasts to midnight comes at minute 1440: the start of the next day.
        if (e.WeekDay >= 0 && e.Minutes >= 1440) {
            // Minute 1440 of day 6 becomes minute 0 of day (6 + 1) % 7 = 0, so the week wraps
            // around.
            e.WeekDay = (e.WeekDay + e.Minutes / 1440) % 7;
            e.Minutes %= 1440;
        }
        e.Activities = int(rows.Int(r, c[3]));
        e.Records = int(rows.Int(r, c[4]));
        FEvents->append(e);
        // Rows outside the week or the day stay in the list and go into no cell.
        if (e.WeekDay < 0 || e.Minutes < 0 || e.Minutes > 1439)
            continue;
        // 48 cells of 30 minutes: minute 615 falls into cell 20, and 1439, the last one allowed,
        // into cell 47.
        TPrioHeat &cell = FCells[e.WeekDay][e.Minutes / 30];
        cell.Events += 1;
        cell.Activities += e.Activities;
        cell.Records += e.Records;
    }
}

void TPrioHeatMap::EnsureLoaded()
{
    if (!FEvents)
        LoadFromDB(nullptr);
}

TPrioHeat TPrioHeatMap::GetCell(int WeekDay, int HalfHour)
{
    // Loads on the first access and may therefore throw. A place outside the week or the day gives
    // an empty cell instead of an error.
    EnsureLoaded();
    if (WeekDay < 0 || WeekDay > 6 || HalfHour < 0 || HalfHour > 47)
        return {};
    return FCells[WeekDay][HalfHour];
}

int TPrioHeatMap::GetCount()
{
    EnsureLoaded();
    // EnsureLoaded either throws or leaves a list behind, so the pointer is set here.
    return int(FEvents->size());
}

const TPrioEvent &TPrioHeatMap::GetItem(int Index)
{
    EnsureLoaded();
    // Index must lie in 0 to GetCount() - 1. The reference ends with the list, at the next Clear
    // or LoadFromDB.
    return FEvents->at(Index);
}
