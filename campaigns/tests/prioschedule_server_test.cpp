// A campaign's priority schedule against the test server: strategies, rules and spans read, the schedule
// text, saves of new, changed and deleted strategies with the schedule that follows them (checked by
// the calls sent and what the server stores), the failures that keep a strategy new or the schedule
// unsaved, the rules' settling and their "~" rule, and the concurrency check.
#include "campaignbed_helper.h"

#include "base/exceptions.h"
#include "campaigns/prioschedule.h"
#include "model/udata.h"
#include "testserver/gateway.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using MinuteSpans::TMinuteSpan;

namespace {

// Drives a campaign's priority schedule and the heat map against a test server with its own
// database. A typical test loads the campaign, changes strategies, rules or spans, saves, and then
// checks three things: the state of the objects, the parameters of the calls sent and the rows
// stored. Database changes made by hand come before the load that should see them, and ClearCalls
// comes just before the action whose calls are examined. Days count from 0 for Monday in the
// objects but from 1 in the schedule text and the database, and a span's end is exclusive in the
// objects but inclusive there.
class PrioSchedule : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString(); }
    // Runs after each test of the fixture, so a malformed call fails even a test that does not
    // look at its calls.
    void TearDown() override { EXPECT_EQ(Bed.MalformedCalls(), QStringList()); }

    // Goes through Bed.Load on each call, so a test that needs the campaign more than once keeps
    // the reference. The campaign must exist in the bed's data, as the result is dereferenced
    // directly.
    TCampaign &Sales() { return *Bed.Load(Bed.North()).FindCampaign(QStringLiteral("northSales")); }
    // Gives a day's spans in their stored order as start-end:strategy, such as "480-570:12"; a
    // span without a strategy shows "-".
    static QStringList Spans(const TPrioSchedule &S, int Day)
    {
        QStringList out;
        const TPrioDay &d = S.GetDay(Day);
        for (int i = 0; i < d.Count(); ++i) {
            const TMinuteSpan *s = d.GetSpan(i);
            out << QStringLiteral("%1-%2:%3").arg(s->Start()).arg(s->End()).arg(s->Object() ? s->Object()->DBName() : "-");
        }
        return out;
    }
    // The inParams of every call of a procedure sent since the last ClearCalls, single or in a batch.
    QList<QJsonObject> Sent(const QString &Procedure)
    {
        QList<QJsonObject> out;
        // A std::function, because the walk calls itself to reach calls nested at any depth in a
        // batch body.
        std::function<void(const QJsonValue &)> walk = [&](const QJsonValue &v) {
            if (v.isArray()) {
                for (const QJsonValue &e : v.toArray())
                    walk(e);
            } else if (v.isObject()) {
                const QJsonObject o = v.toObject();
                if (o.contains(QStringLiteral("inParams"))) {
                    // Compares each text value of the object instead of relying on the name of the
                    // field that holds the procedure.
                    for (auto it = o.begin(); it != o.end(); ++it)
                        if (it.value().isString() && it.value().toString().compare(Procedure, Qt::CaseInsensitive) == 0)
                            out << o.value(QStringLiteral("inParams")).toObject();
                }
                for (const QJsonValue &e : o)
                    walk(e);
            }
        };
        for (const TGatewayRequest &r : Bed.Server.Gateway().Requests()) {
            // A call sent alone is known by the request's procedure list, and its body holds the
            // inParams at the top. The continue keeps it from being collected a second time by the
            // walk.
            if (r.Procedures == QStringList{Procedure} && r.Mode.startsWith(QLatin1String("v2/")) &&
                r.Mode != QLatin1String("v2/bundle") && r.Mode != QLatin1String("v2/transaction")) {
                out << QJsonDocument::fromJson(r.Body).object().value(QStringLiteral("inParams")).toObject();
                continue;
            }
            walk(QJsonDocument::fromJson(r.Body).object());
        }
        return out;
    }
    // Times is the number of calls to refuse. A test whose save sends the procedure twice needs 2,
    // or the second call would go through.
    void InjectRefusal(const QString &Procedure, int Times = 1)
    {
        Bed.Host().InjectFault(Procedure, TSpFault{1, false, QStringLiteral("refused"), 0, Times});
    }

    TCampaignBed Bed;
};

TEST_F(PrioSchedule, ReadsStrategiesSpansAndRules)
{
    TCampaign &sales = Sales();
    ASSERT_TRUE(sales.IsSaved());
    TPrioSchedule &s = sales.GetPrioSchedule();
    EXPECT_TRUE(s.IsSaved());
    // Reading the schedule must not mark the campaign as changed.
    EXPECT_TRUE(sales.IsSaved());
    ASSERT_EQ(s.Strategies().Count(), 2);
    TPrioStrategy *mornings = s.FindStrategy(QStringLiteral("12"));
    ASSERT_NE(mornings, nullptr);
    EXPECT_EQ(mornings->GuiName(), QStringLiteral("Mornings first"));
    EXPECT_EQ(mornings->PrioDelta(), 3);
    EXPECT_EQ(mornings->LogicalOp(), 1);
    EXPECT_EQ(s.FindStrategy(QStringLiteral("13"))->PrioDelta(), -2);
    EXPECT_EQ(s.FindStrategy(QStringLiteral("13"))->LogicalOp(), 0);
    // stop 569 reads as 570, 1439 as 1440.
    EXPECT_EQ(Spans(s, 0), (QStringList{"480-570:12", "1080-1440:13"}));
    EXPECT_EQ(Spans(s, 2), (QStringList{"480-600:12"}));
    // Four values per span: strategy, start, last minute and weekday. The span 480-570 on day 0 is
    // written as 480~569~1, and day 2 becomes weekday 3.
    EXPECT_EQ(s.GetScheduleText(), QStringLiteral("12~480~569~1~13~1080~1439~1~12~480~599~3"));
    // The rules of every strategy are read at the first ask.
    EXPECT_EQ(mornings->GetRules().GetTextStr(), QStringLiteral("customerName~=~ACME~language~<>~fi"));
    EXPECT_EQ(s.FindStrategy(QStringLiteral("13"))->GetRules().GetTextStr(), QStringLiteral("language~=~en"));
    EXPECT_FALSE(mornings->LacksRules());
}

TEST_F(PrioSchedule, ScheduleTexts)
{
    // Must run before the campaign is loaded, or the schedule would still hold the old start of
    // 480. Weekday 3 is day 2.
    Bed.Exec("UPDATE prio_strategy_span SET start_minutes = 485 WHERE weekday_no = 3");
    TPrioSchedule &s = Sales().GetPrioSchedule();
    // A start is not rounded.
    EXPECT_EQ(Spans(s, 2), (QStringList{"485-600:12"}));
    for (int d = 0; d < 7; ++d)
        s.GetDay(d).Clear();
    EXPECT_EQ(s.GetScheduleText(), QString());
    auto *fresh = new TPrioStrategy(0, &s, QStringLiteral("New"));
    s.Strategies().Add(fresh);
    s.GetDay(0).AddSpan(480, 570, s.FindStrategy(QStringLiteral("12")));
    s.GetDay(0).AddSpan(600, 660, fresh);
    // A new strategy has no id yet, so the text carries the placeholder strategy_id in its place.
    EXPECT_EQ(s.GetScheduleText(), QStringLiteral("12~480~569~1~strategy_id~600~659~1"));
    // A deleted strategy and a span without one are left out.
    s.FindStrategy(QStringLiteral("12"))->SetDeleted();
    s.GetDay(1).AddSpan(0, 30, nullptr);
    EXPECT_EQ(s.GetScheduleText(), QStringLiteral("strategy_id~600~659~1"));
}

TEST_F(PrioSchedule, EmptyScheduleIsStillSent)
{
    TPrioSchedule &s = Sales().GetPrioSchedule();
    for (int d = 0; d < 7; ++d)
        s.GetDay(d).Clear();
    // Clearing the days must by itself make the schedule unsaved; otherwise the save below would
    // have nothing to show.
    ASSERT_FALSE(s.IsSaved());
    Bed.ClearCalls();
    s.SaveToDB();
    const QList<QJsonObject> sent = Sent(QStringLiteral("CampaignPrioStrategyScheduleChange2"));
    ASSERT_EQ(sent.size(), 1);
    // The empty text has to reach the server, because it is what removes the stored spans.
    // Skipping the call would leave them in the database, as the count below would show.
    EXPECT_EQ(sent.first().value(QStringLiteral("strategy_schedule")).toString(), QString());
    EXPECT_TRUE(s.IsSaved());
    EXPECT_EQ(Bed.Value("SELECT count(*) FROM prio_strategy_span WHERE campaign_name = 'northSales'"), "0");
}

// Ids come from the server with the add calls, so the save needs two steps. Both adds carry the
// whole schedule with strategy_id for the new strategies, and a single schedule change follows
// with the real ids filled in.
TEST_F(PrioSchedule, TwoNewStrategiesGetTheirIdsBeforeTheSchedule)
{
    TCampaign &sales = Sales();
    TPrioSchedule &s = sales.GetPrioSchedule();
    auto *a = new TPrioStrategy(0, &s, QStringLiteral("Lunch"));
    auto *b = new TPrioStrategy(0, &s, QStringLiteral("Night"));
    a->SetPrioDelta(-1);
    b->SetPrioDelta(5);
    for (TPrioStrategy *n : {a, b})
        s.Strategies().Add(n);
    TUdata *language = nullptr;
    for (TRQObject *k : sales.GetUdataKeys())
        if (k->DBName() == QLatin1String("language"))
            language = static_cast<TUdata *>(k);
    // Stops the test here if the campaign lacks the key, before a rule is built on a null pointer.
    ASSERT_NE(language, nullptr);
    a->GetRules().Add(new TKeySelector(language, QStringLiteral("="), QStringLiteral("sv")));
    a->GetRules().GetRule(0)->SetOwner(a);
    s.GetDay(0).AddSpan(720, 780, a);
    s.GetDay(6).AddSpan(1320, 1440, b);
    Bed.ClearCalls();
    s.SaveToDB();
    const QList<QJsonObject> adds = Sent(QStringLiteral("CampaignPrioStrategyAdd2"));
    ASSERT_EQ(adds.size(), 2);
    // Spans follow the order of days and, within a day, of start times: Lunch at 720 stands
    // between 480 and 1080 although it was added last. Night on day 6 ends at 1440 and is written
    // as 1320~1439~7.
    const QString both = QStringLiteral("12~480~569~1~strategy_id~720~779~1~13~1080~1439~1~12~480~599~3~strategy_id~1320~1439~7");
    EXPECT_EQ(adds.at(0).value(QStringLiteral("strategy_schedule")).toString(), both);
    EXPECT_EQ(adds.at(1).value(QStringLiteral("strategy_schedule")).toString(), both);
    EXPECT_EQ(adds.at(0).value(QStringLiteral("search_constraint")).toString(), QStringLiteral("language~=~sv"));
    // The delta must travel as a JSON number, not as text.
    EXPECT_TRUE(adds.at(0).value(QStringLiteral("prio_delta")).isDouble());
    EXPECT_NE(a->DBName(), QStringLiteral("0"));
    EXPECT_NE(b->DBName(), QStringLiteral("0"));
    const QList<QJsonObject> change = Sent(QStringLiteral("CampaignPrioStrategyScheduleChange2"));
    ASSERT_EQ(change.size(), 1);
    EXPECT_EQ(change.first().value(QStringLiteral("strategy_schedule")).toString(),
              QStringLiteral("12~480~569~1~%1~720~779~1~13~1080~1439~1~12~480~599~3~%2~1320~1439~7").arg(a->DBName(), b->DBName()));
    EXPECT_TRUE(s.IsSaved());
    EXPECT_TRUE(a->IsSaved());
    EXPECT_TRUE(a->GetRules().GetRule(0)->IsSaved());
    EXPECT_EQ(Bed.Value("SELECT start_minutes || '-' || stop_minutes FROM prio_strategy_span WHERE strategy_id = :id",
                        {{"id", a->GetId()}}),
              QStringLiteral("720-779"));
    EXPECT_EQ(Bed.Value("SELECT udata_key || operator || udata_value FROM prio_strategy_rule WHERE strategy_id = :id",
                        {{"id", a->GetId()}}),
              QStringLiteral("language=sv"));
    // A fresh read gives the same strategies, rules and spans.
    TPrioSchedule again(&sales);
    // A second schedule object for the same campaign, filled from the server, so the comparison
    // does not rest on what the first one holds in memory.
    again.LoadFromDB();
    EXPECT_EQ(again.GetScheduleText(), s.GetScheduleText());
    // The two strategies of the bed and the two added here.
    EXPECT_EQ(again.Strategies().Count(), 4);
    EXPECT_EQ(again.FindStrategy(a->DBName())->GetRules().GetTextStr(), QStringLiteral("language~=~sv"));
    EXPECT_EQ(again.FindStrategy(b->DBName())->PrioDelta(), 5);
}

TEST_F(PrioSchedule, AFailedAddStaysNewAndGoesAgainInTheMainBatch)
{
    TPrioSchedule &s = Sales().GetPrioSchedule();
    auto *a = new TPrioStrategy(0, &s, QStringLiteral("Lunch"));
    s.Strategies().Add(a);
    s.GetDay(0).AddSpan(720, 780, a);
    // Two refusals: one for the first add and one for its repeat in the main batch. With a single
    // refusal the repeat would succeed and the strategy would get its id.
    InjectRefusal(QStringLiteral("CampaignPrioStrategyAdd2"), 2);
    Bed.ClearCalls();
    EXPECT_THROW(s.SaveToDB(), ERQDatabaseException);
    EXPECT_EQ(Sent(QStringLiteral("CampaignPrioStrategyAdd2")).size(), 2);
    const QList<QJsonObject> change = Sent(QStringLiteral("CampaignPrioStrategyScheduleChange2"));
    ASSERT_EQ(change.size(), 1);
    // The schedule change is sent even so, and still holds the placeholder because no id came
    // back.
    EXPECT_TRUE(change.first().value(QStringLiteral("strategy_schedule")).toString().contains(QStringLiteral("strategy_id~720~779~1")));
    // Staying new with id 0 is what lets a later save add the strategy again.
    EXPECT_TRUE(a->IsNew());
    EXPECT_EQ(a->DBName(), QStringLiteral("0"));
    EXPECT_FALSE(s.IsSaved());
}

TEST_F(PrioSchedule, ADeletedStrategyTakesItsSpansAlsoWhenRefused)
{
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "deleted");
        // A bed of its own for each round, since the first round deletes strategy 12 from the
        // database and the second needs it back. TearDown checks the fixture's bed, so this one is
        // checked for malformed calls at the end of the round.
        TCampaignBed bed;
        ASSERT_TRUE(bed.Ready());
        TCampaign &sales = *bed.Load(bed.North()).FindCampaign(QStringLiteral("northSales"));
        TPrioSchedule &s = sales.GetPrioSchedule();
        if (refused)
            bed.Host().InjectFault(QStringLiteral("CampaignPrioStrategyDel2"), TSpFault{1, false, QStringLiteral("refused"), 0, 1});
        TPrioStrategy *mornings = s.FindStrategy(QStringLiteral("12"));
        mornings->SetDeleted();
        if (refused)
            EXPECT_THROW(s.SaveToDB(), ERQDatabaseException);
        else
            s.SaveToDB();
        // The spans go from both days in either round, although the refused delete leaves the
        // strategy's row on the server and the object not removed.
        EXPECT_EQ(Spans(s, 0), QStringList{"1080-1440:13"});
        EXPECT_EQ(Spans(s, 2), QStringList());
        EXPECT_EQ(mornings->IsRemoved(), !refused);
        EXPECT_EQ(bed.Value("SELECT count(*) FROM prio_strategy WHERE strategy_id = 12"), refused ? "1" : "0");
        EXPECT_EQ(bed.MalformedCalls(), QStringList());
    }
}

TEST_F(PrioSchedule, ARefusedScheduleChangeRaisesAndStaysUnsaved)
{
    TPrioSchedule &s = Sales().GetPrioSchedule();
    s.GetDay(4).AddSpan(600, 630, s.FindStrategy(QStringLiteral("13")));
    InjectRefusal(QStringLiteral("CampaignPrioStrategyScheduleChange2"));
    // A try block instead of EXPECT_THROW, because the message is examined too: it must name the
    // procedure or give the server's reason.
    try {
        s.SaveToDB();
        FAIL() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("CampaignPrioStrategyScheduleChange2")) ||
                    e.Message().contains(QStringLiteral("refused")))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(s.IsSaved());
    // Day 4 is weekday 5; the refused span must not have been stored.
    EXPECT_EQ(Bed.Value("SELECT count(*) FROM prio_strategy_span WHERE weekday_no = 5"), "0");
}

TEST_F(PrioSchedule, RulesSettleAndReloadWithoutLosingNewOnes)
{
    TCampaign &sales = Sales();
    TPrioSchedule &s = sales.GetPrioSchedule();
    TPrioStrategy *mornings = s.FindStrategy(QStringLiteral("12"));
    TKeySelectorList &rules = mornings->GetRules();
    ASSERT_EQ(rules.Count(), 2);
    // One rule deleted, one changed, one new: after the save the deleted one is gone, the others saved.
    rules.GetRule(1)->SetDeleted();
    // Index 0 is still the customerName rule: SetDeleted marks the other rule and leaves it in the
    // list until the save.
    rules.GetRule(0)->SetValue(QStringLiteral("Globex"));
    TUdata *name = rules.GetRule(0)->Udata();
    auto *added = new TKeySelector(name, QStringLiteral(">"), QStringLiteral("A"));
    added->SetOwner(mornings);
    rules.Add(added);
    EXPECT_TRUE(mornings->IsChanged());
    s.SaveToDB();
    // Three rules before the save, less the deleted one. The added rule has moved up to index 1,
    // which is the one checked below.
    EXPECT_EQ(rules.Count(), 2);
    EXPECT_TRUE(rules.GetRule(0)->IsSaved());
    EXPECT_TRUE(rules.GetRule(1)->IsSaved());
    EXPECT_EQ(Bed.Column("SELECT udata_key || operator || udata_value FROM prio_strategy_rule WHERE strategy_id = 12 ORDER BY rule_no"),
              (QStringList{"customerName=Globex", "customerName>A"}));
    // Read again: each saved rule once.
    s.LoadConstraints();
    EXPECT_EQ(mornings->GetRules().GetTextStr(), QStringLiteral("customerName~=~Globex~customerName~>~A"));
    // A rule added since the last save stays through a second read.
    auto *pending = new TKeySelector(name, QStringLiteral("<"), QStringLiteral("Z"));
    pending->SetOwner(mornings);
    mornings->GetRules().Add(pending);
    s.LoadConstraints();
    // The two saved rules, replaced and not doubled by the read, plus the pending one, which the
    // server does not know yet.
    EXPECT_EQ(mornings->GetRules().Count(), 3);
    EXPECT_TRUE(mornings->GetRules().GetTextStr().contains(QStringLiteral("customerName~<~Z")));
    // A value with "~" is refused.
    QString err;
    // "~" separates key, operator and value in the rules' text, so one inside a value would shift
    // the parts after it. The position in the message counts from 1.
    EXPECT_FALSE(pending->CheckValue(QStringLiteral("a~b"), err));
    EXPECT_EQ(err, QStringLiteral("Character \"~\" at position 2 is not allowed."));
    EXPECT_TRUE(pending->CheckValue(QStringLiteral("ab"), err));
}

TEST_F(PrioSchedule, TheCampaignsChangeSaveCarriesTheSchedule)
{
    TCampaign &sales = Sales();
    TPrioSchedule &s = sales.GetPrioSchedule();
    s.GetDay(5).AddSpan(540, 600, s.FindStrategy(QStringLiteral("13")));
    // A new span marks the campaign itself as changed, so that saving the campaign takes the
    // schedule along; the schedule's own save is not called here.
    EXPECT_TRUE(sales.IsChanged());
    Bed.ClearCalls();
    sales.SaveToDB();
    EXPECT_TRUE(s.IsSaved());
    EXPECT_TRUE(sales.IsSaved());
    EXPECT_EQ(Bed.Value("SELECT start_minutes || '-' || stop_minutes FROM prio_strategy_span WHERE weekday_no = 6"),
              QStringLiteral("540-599"));
}

TEST_F(PrioSchedule, HeatMapLoadsOnFirstUseAndSumsTheAreas)
{
    Bed.Exec("INSERT INTO prio_strategy (strategy_id, campaign_name, strategy_gui_desc, affected_records) VALUES (20, 'souWinter', 'South', 7)");
    Bed.Exec("INSERT INTO prio_strategy_span (campaign_name, strategy_id, weekday_no, start_minutes, stop_minutes) VALUES ('souWinter', 20, 1, 480, 509)");
    Bed.Exec("UPDATE prio_strategy SET affected_records = 4 WHERE strategy_id = 12");
    TPrioHeatMap map;
    Bed.ClearCalls();
    // A cell covers half an hour: 16 times 30 is 480 minutes, 08:00. This first use makes the map
    // read from the server, and the later uses in this test must not add a call.
    const TPrioHeat monday8 = map.GetCell(0, 16);
    EXPECT_EQ(Bed.Calls(), QStringList{"CampaignPrioStrategyScheduleCheck2"});
    // North's strategy 12 and South's 20 both start at 08:00 on Monday.
    EXPECT_EQ(monday8.Events, 2);
    EXPECT_EQ(monday8.Activities, 2);
    // The affected records of both strategies: 4 from North and 7 from South.
    EXPECT_EQ(monday8.Records, 11);
    // South's end (stop 509 + 1 = 510) falls in 08:30.
    EXPECT_EQ(map.GetCell(0, 17).Records, 7);
    EXPECT_GT(map.GetCount(), 4);
    map.GetCount();
    EXPECT_EQ(Bed.Calls(), QStringList{"CampaignPrioStrategyScheduleCheck2"});
    // 1440 (North's 13 ending at midnight on Monday) is 00:00 on Tuesday, in the list and in its cell.
    bool midnight = false, late = false;
    // An end at 1440 has to move to minute 0 of the next day, so no entry may lie beyond 1439.
    for (int i = 0; i < map.GetCount(); ++i) {
        midnight = midnight || (map.GetItem(i).Minutes == 0 && map.GetItem(i).WeekDay == 1);
        late = late || map.GetItem(i).Minutes > 1439;
    }
    EXPECT_TRUE(midnight);
    EXPECT_FALSE(late);
    EXPECT_EQ(map.GetCell(1, 0).Events, 1);
}

// A read the server refuses leaves the map unloaded: the failure is raised, and the next use reads again.
TEST_F(PrioSchedule, AFailedHeatMapReadLeavesItUnloaded)
{
    TPrioHeatMap map;
    // Refuses one call, which the explicit load uses up, so the read that GetCount starts below
    // succeeds.
    InjectRefusal(QStringLiteral("CampaignPrioStrategyScheduleCheck2"));
    EXPECT_THROW(map.LoadFromDB(nullptr), ERQException);
    EXPECT_FALSE(map.Loaded());
    Bed.ClearCalls();
    EXPECT_GT(map.GetCount(), 4);
    EXPECT_EQ(Bed.Calls(), QStringList{"CampaignPrioStrategyScheduleCheck2"});
}

TEST_F(PrioSchedule, CopiesAndRuleTexts)
{
    TCampaign &sales = Sales();
    TPrioSchedule &s = sales.GetPrioSchedule();
    TPrioStrategy *mornings = s.FindStrategy(QStringLiteral("12"));
    // The rules' text: triplets of keys the campaign lacks are dropped.
    TKeySelectorList &rules = mornings->GetRules();
    // Replaces all rules. The middle triplet goes as a whole, so the parts after it stay aligned,
    // and the last one is kept with its empty value.
    rules.SetTextStr(QStringLiteral("language~=~de~noSuchKey~=~x~customerName~<>~"));
    EXPECT_EQ(rules.GetTextStr(), QStringLiteral("language~=~de~customerName~<>~"));
    EXPECT_TRUE(rules.GetRule(0)->IsNew());
    // A new strategy without rules lacks them; a stored one with rules does not.
    auto *fresh = new TPrioStrategy(0, &s, QStringLiteral("Fresh"));
    s.Strategies().Add(fresh);
    EXPECT_TRUE(fresh->LacksRules());
    fresh->GetRules().SetTextStr(QString());
    EXPECT_TRUE(fresh->LacksRules());
    // A copy: new strategies with their rules, the spans carrying the copies.
    TPrioSchedule copy(nullptr);
    // The target has no campaign, so the rules must be copied from the source's objects.
    copy.Assign(s);
    ASSERT_EQ(copy.Strategies().Count(), 3);
    TPrioStrategy *copied = copy.FindStrategy(QStringLiteral("12"));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, mornings);
    // The copy is still found under 12 but counts as new, so the schedule text below writes
    // strategy_id for it and saving would not touch the original.
    EXPECT_TRUE(copied->IsNew());
    EXPECT_EQ(copied->PrioDelta(), 3);
    EXPECT_EQ(copied->GetRules().GetTextStr(), QStringLiteral("language~=~de~customerName~<>~"));
    ASSERT_EQ(copy.GetDay(0).Count(), 2);
    // Compares pointers: the copied span must refer to the copied strategy, not to the one the
    // source schedule holds.
    EXPECT_EQ(copy.GetDay(0).GetSpan(0)->Object(), copied);
    EXPECT_EQ(copy.GetScheduleText(),
              QStringLiteral("strategy_id~480~569~1~strategy_id~1080~1439~1~strategy_id~480~599~3"));
}

} // namespace
