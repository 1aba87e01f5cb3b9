// Campaigns against the test server: the campaigns of an area read with their catalogues, rows converted,
// campaigns added, copied, changed, reloaded and deleted, their keys and sub areas saved, and the agents
// with personal records. The saves are checked by what the server stores and by the calls it was sent.
#include "campaignbed_helper.h"

#include "base/exceptions.h"
#include "connection/vqconnection.h"
#include "model/displaynumber.h"
#include "model/orgarea.h"
#include "model/tableformat.h"
#include "telephony/location.h"
#include "testserver/gateway.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Runs the campaign model against a server inside the test process and compares three views of an
// action: the state of the objects, the rows stored, and the requests that went out. A test loads
// North's list, edits campaigns in memory, clears the recorded calls, saves, and then compares.
// The clearing has to come right before the action under test, or the requests of the load are
// counted too. Refusals are injected by procedure name, and some rows are changed by SQL behind
// the model's back. The fixture, and with it the bed, is made anew for each test.
class CampaignServer : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the bed
    // without asking again whether it is ready. TearDown still runs and adds a check to each test:
    // a malformed call fails it even if its own expectations hold.
    void SetUp() override { ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString(); }
    void TearDown() override { EXPECT_EQ(Bed.MalformedCalls(), QStringList()); }

    // Loads a list on each call rather than handing back an earlier one, so a test keeps the
    // reference it got. Campaign pointers found in one list belong to that list.
    TCampaignList &North() { return Bed.Load(Bed.North()); }
    // The column is pasted into the SQL text, since a column cannot be a bound parameter. That
    // also lets callers pass an expression, such as "length(initial_start_time)", "count(*)" or
    // "prio || campaign_status". The campaign name is bound as :c.
    QString Stored(const QString &Column, const QString &Campaign)
    {
        return Bed.Value(QStringLiteral("SELECT %1 FROM campaign WHERE campaign_name = :c").arg(Column),
                         {{QStringLiteral("c"), Campaign}});
    }
    static QStringList Names(const QList<TSubArea *> &Subs)
    {
        QStringList names;
        for (TSubArea *s : Subs)
            names << s->DBName();
        // Sorted so that the comparisons do not depend on the order in which the sub areas were
        // connected.
        names.sort();
        return names;
    }
    static QStringList KeyNames(TCampaign &Campaign)
    {
        QStringList names;
        for (TRQObject *k : Campaign.GetUdataKeys())
            names << k->DBName();
        names.sort();
        return names;
    }
    // The inParams of the last single call of a procedure.
    QJsonObject LastInParams(const QString &Procedure)
    {
        // Walks from the newest request back. The procedure list must equal the one name, so a
        // batch that holds the procedure among others is passed over. With no match, or no
        // requests at all, the result is an empty object, and the checks on its values then fail.
        const QList<TGatewayRequest> requests = Bed.Server.Gateway().Requests();
        for (qsizetype i = requests.size() - 1; i >= 0; --i) {
            if (requests.at(i).Procedures == QStringList{Procedure})
                return QJsonDocument::fromJson(requests.at(i).Body).object().value(QStringLiteral("inParams")).toObject();
        }
        return {};
    }
    // With the default of one time, the first call of the procedure is refused and the next one
    // goes through. The tests of failed saves rely on this: they save a second time without
    // removing the fault.
    void InjectRefusal(const QString &Procedure, int Code, int Times = 1)
    {
        TSpFault fault;
        fault.ResultCode = Code;
        fault.FaultMessage = QStringLiteral("Refused by the test");
        fault.Times = Times;
        Bed.Host().InjectFault(Procedure, fault);
    }

    TCampaignBed Bed;
};

TEST_F(CampaignServer, TheCampaignsOfAnAreaWithTheirCatalogues)
{
    Bed.ClearCalls();
    TCampaignList &list = North();
    // The whole load is one batch, and the order of the four procedures is part of what is
    // checked: keys and display numbers are asked for before the campaigns that refer to them.
    EXPECT_EQ(Bed.Requests(), QStringList({QStringLiteral(
                                  "v1/batch: CampaignValidUdataGet2, CampaignDisplayNumberGet, CampaignGet, SubareaObjectGet")}));
    // Not sorted here, unlike the names of sub areas and keys, so the order of the list itself is
    // checked.
    QStringList shown;
    for (TRQObject *o : list)
        shown << o->GuiName();
    EXPECT_EQ(shown, QStringList({QStringLiteral("North dialer"), QStringLiteral("North old offers"),
                                  QStringLiteral("North sales")}));
    EXPECT_TRUE(list.IsSaved());

    TCampaign *sales = list.FindCampaign(QStringLiteral("northSales"));
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(sales->Status(), csStarted);
    EXPECT_EQ(sales->Prio(), 3);
    EXPECT_EQ(sales->WeightFactor(), 20);
    EXPECT_EQ(sales->SkillComb(), QStringLiteral("{AND,{neng,3}}"));
    EXPECT_EQ(sales->GetStartTimeText(), QStringLiteral("20261201 08:00:00"));
    EXPECT_EQ(sales->GetEndTimeText(), QString());
    EXPECT_EQ(sales->OrgArea(), Bed.North());
    EXPECT_EQ(Names(sales->SubAreas()), QStringList({QStringLiteral("north_team1"), QStringLiteral("north_team2")}));
    EXPECT_TRUE(sales->SubAreaRelation().IsSaved());
    // The two programmed changes sit in numbered slots. The index given to GetChange counts from
    // 0, while Slot() counts from 1.
    ASSERT_EQ(sales->Changes().Count(), 2);
    EXPECT_EQ(sales->Changes().GetChange(0)->Slot(), 1);
    EXPECT_EQ(sales->Changes().GetChange(0)->GetWantedStatus(), csStopped);
    EXPECT_EQ(sales->Changes().GetChange(1)->GetTimeText(), QStringLiteral("20270102 08:00:00"));
    EXPECT_EQ(KeyNames(*sales), QStringList({QStringLiteral("customerName"), QStringLiteral("language")}));
    EXPECT_TRUE(sales->IsSaved());

    TCampaign *dial = list.FindCampaign(QStringLiteral("norDial"));
    ASSERT_NE(dial, nullptr);
    EXPECT_TRUE(dial->IsDialer());
    ASSERT_NE(dial->CallerId(), nullptr);
    EXPECT_EQ(dial->CallerId()->GetId(), 1);
    EXPECT_EQ(dial->MaxSilentCallRate(), 3);
    EXPECT_EQ(dial->NoAnswerDelay(), 25);
    EXPECT_EQ(dial->OverDialingRate(), 150);
    EXPECT_TRUE(dial->PCROtherCampaignsAllowed());
    // Minutes after midnight: 1200 is 20 * 60, so 20:00, and 480 is 08:00. The start is the larger
    // number here, so the pair must not be put in order or refused for it.
    EXPECT_EQ(IntermissionMinutes(dial->IntermissionStart()), 1200);
    EXPECT_EQ(IntermissionMinutes(dial->IntermissionStop()), 480);
    EXPECT_TRUE(dial->IntermissionPCR());

    TCampaign *old = list.FindCampaign(QStringLiteral("norOld"));
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->Status(), csTerminated);
    EXPECT_EQ(old->GetEndTimeText(), QStringLiteral("20250301 17:00:00"));
    EXPECT_TRUE(old->SubAreas().isEmpty());

    // The area's sub areas list the campaigns connected to them while the list lives.
    TSubArea *team1 = Bed.SubArea(QStringLiteral("north_team1"));
    EXPECT_TRUE(team1->Objects(otDomain).Contains(sales));
    // The sub area outlives the list, so freeing the list has to take its campaigns out of the sub
    // area's objects; otherwise team1 would keep pointers to freed campaigns. The campaign
    // pointers found above must not be used after this.
    Bed.Free(&list);
    EXPECT_EQ(team1->Objects(otDomain).Count(), 0);
}

TEST_F(CampaignServer, RowConversions)
{
    // The rows have to be in place before the load. norLate has capitals in its status texts, the
    // last minute of the day and a time in the second slot only; norOdd has a status and a
    // distribution the model does not know.
    Bed.Exec(QStringLiteral(
        "INSERT INTO campaign (campaign_name, orgarea_name, gui_description, campaign_status, distribution, "
        "intermission_start_minutes, intermission_campaign_status, display_number_id, new_status_time2, wanted_status2) "
        "VALUES ('norLate', 'nor', 'Late', 'Started', 'push', 1439, 'Limited', 1, '20270105 10:00:00', 'limited'), "
        "('norOdd', 'nor', 'Odd', 'ended', 'broadcast', 0, 'limited', 2, '', 'stopped')"));
    // Made before the load, because the message checked at the end is logged while the rows are
    // converted.
    TModelLogCapture log;
    TCampaignList &list = North();
    TCampaign *late = list.FindCampaign(QStringLiteral("norLate"));
    ASSERT_NE(late, nullptr);
    // The campaign status is matched without regard to case: "Started" gives csStarted. The
    // intermission status below is compared exactly.
    EXPECT_EQ(late->Status(), csStarted);
    // 1439 is 23 * 60 + 59, the last minute that still falls within the day.
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn"), late->IntermissionStart()), QStringLiteral("23:59"));
    EXPECT_FALSE(late->IntermissionPCR()); // "Limited" is not "limited"
    EXPECT_EQ(late->CallerId(), nullptr);  // a queue campaign keeps no caller ID
    ASSERT_EQ(late->Changes().Count(), 1);
    // A change keeps the slot of its columns. With slot 1 empty, the single change is at index 0
    // but reports slot 2, and the texts for a save still begin with slot 1, as an empty time with
    // "stopped".
    EXPECT_EQ(late->Changes().GetChange(0)->Slot(), 2);
    EXPECT_EQ(late->Changes().GetChange(0)->GetWantedStatus(), csLimited);
    EXPECT_EQ(late->GetStatusChangeTexts().at(0), qMakePair(QString(), QStringLiteral("stopped")));

    TCampaign *odd = list.FindCampaign(QStringLiteral("norOdd"));
    ASSERT_NE(odd, nullptr);
    // An unknown status becomes csNone and an unknown distribution becomes 0. The campaign is
    // still loaded, so one odd row does not cost the user the rest of the list.
    EXPECT_EQ(odd->Status(), csNone);
    EXPECT_EQ(odd->Distribution(), 0);
    EXPECT_TRUE(odd->IntermissionPCR());
    // The row has a wanted status in slot 2 but an empty time. The time decides: without one the
    // slot makes no change.
    EXPECT_EQ(odd->Changes().Count(), 0);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("unknown distribution \"broadcast\"")));
}

TEST_F(CampaignServer, ANewCampaignIsStoredWithTheDefaultsAndTheDeclaredTypes)
{
    TCampaignList &list = North();
    auto *c = new TCampaign(QStringLiteral("norSpring"), &list, Bed.North(), QStringLiteral("Spring offers"));
    list.Add(c);
    Bed.ClearCalls();
    c->SaveToDB(true);
    EXPECT_TRUE(c->IsSaved());
    // With no sub areas and no keys, the add is the single call: no CampaignChange follows it, as
    // the add already carries the values.
    EXPECT_EQ(Bed.Calls(), QStringList({QStringLiteral("CampaignAdd")}));
    // Stored values are compared as texts, numbers and flags too. The intermission runs from 1260,
    // which is 21:00, to 479, which is 07:59. Both change slots are stored with an empty time and
    // "stopped", the form of a slot without a change.
    const struct
    {
        const char *Column;
        const char *Value;
    } stored[] = {
        {"orgarea_name", "nor"},        {"gui_description", "Spring offers"}, {"campaign_status", "stopped"},
        {"distribution", "push"},       {"prio", "7"},                        {"weight_factor", "10"},
        {"skill_comb", "{}"},           {"dialer_location_id", "0"},         {"max_silent_call_rate", "0"},
        {"over_dialing_rate", "0"},     {"dialer_no_answer_delay", "30"},    {"reestablish_later_minutes", "1500"},
        {"pcr_escalation_enabled", "0"}, {"pcr_escalation_delay_minutes", "5"}, {"intermission_enabled", "1"},
        {"intermission_start_minutes", "1260"}, {"intermission_stop_minutes", "479"},
        {"intermission_campaign_status", "stopped"}, {"display_number_id", "0"}, {"new_status_time1", ""},
        {"wanted_status1", "stopped"},  {"new_status_time2", ""},            {"wanted_status2", "stopped"},
        {"initial_start_time", ""},
    };
    for (const auto &s : stored)
        EXPECT_EQ(Stored(QString::fromLatin1(s.Column), QStringLiteral("norSpring")), QString::fromLatin1(s.Value))
            << s.Column;
    // The parameters as they went: the three dialer values as texts, flags and numbers as numbers.
    const QJsonObject in = LastInParams(QStringLiteral("CampaignAdd"));
    // Counts the parameters sent, not the rows of the table above. That table also has 24 entries,
    // but a different set: pcr_other_campaigns_allowed is sent and is not in it. A parameter added
    // to the call has to change this number.
    EXPECT_EQ(in.size(), 24);
    // The JSON type matters, not just the value: a number sent as a text could be stored the same
    // way, so the check on stored values would not notice it.
    for (const char *text : {"max_silent_call_rate", "over_dialing_rate", "dialer_no_answer_delay", "dialer_location_id",
                             "skill_comb", "wanted_status1", "new_status_time2", "intermission_campaign_status"})
        EXPECT_TRUE(in.value(QLatin1String(text)).isString()) << text;
    for (const char *number : {"prio", "weight_factor", "pcr_other_campaigns_allowed", "reestablish_later_minutes",
                               "pcr_escalation_enabled", "intermission_enabled", "intermission_start_minutes",
                               "display_number_id"})
        EXPECT_TRUE(in.value(QLatin1String(number)).isDouble()) << number;
    // Checks type and value at once. QJsonValue::toInt gives 0 for a text, and toString gives an
    // empty text for a number.
    EXPECT_EQ(in.value(QStringLiteral("intermission_enabled")).toInt(), 1);
    EXPECT_EQ(in.value(QStringLiteral("dialer_no_answer_delay")).toString(), QStringLiteral("30"));
    // The name is taken now, by a campaign as by a queue.
    auto *twin = new TCampaign(QStringLiteral("norSpring"), &list, Bed.North(), QStringLiteral("Twin"));
    list.Add(twin);
    EXPECT_THROW(twin->SaveToDB(true), ERQDatabaseException);
    // A refused add leaves the campaign new, so a later save tries to add it again instead of
    // sending a change for a row it does not own.
    EXPECT_TRUE(twin->IsNew());
    auto *queueName = new TCampaign(QStringLiteral("nin_sales"), &list, Bed.North(), QStringLiteral("Queue name"));
    list.Add(queueName);
    EXPECT_THROW(queueName->SaveToDB(true), ERQDatabaseException);
}

TEST_F(CampaignServer, WhatASaveSends)
{
    TCampaignList &list = North();
    TCampaign *sales = list.FindCampaign(QStringLiteral("northSales"));
    TCampaign *dial = list.FindCampaign(QStringLiteral("norDial"));
    ASSERT_TRUE(sales && dial);
    const TDateTime christmasEve = DBStrToDateTime(QStringLiteral("20261224 20:00:00"));
    // The cases run in this order on the same two campaigns, and their edits add up: the stored
    // values checked after the loop are the result of all four. The edits hold references to the
    // locals above, so they can only run inside this test.
    const struct
    {
        const char *What;
        std::function<void()> Edit;
        QStringList Requests;
    } cases[] = {
        {"a programmed change only", [&] { sales->Changes().FindBySlot(1)->SetTime(christmasEve); },
         {QStringLiteral("v1/batch: CampaignChange")}},
        {"the status only", [&] { dial->SetStatus(csStarted); },
         {QStringLiteral("v1/batch: CampaignChange, CampaignChangeStatus2")}},
        {"the status set to its own value", [&] { sales->SetStatus(csStarted); }, {}},
        {"a sub area", [&] { dial->AddSubArea(Bed.SubArea(QStringLiteral("north_team2"))); },
         {QStringLiteral("v1/batch: SubareaObjectConnect")}},
    };
    for (const auto &c : cases) {
        c.Edit();
        // Cleared after the edit, so that the requests compared are those of the save.
        Bed.ClearCalls();
        // Saves what reports itself unsaved and skips the rest. In the case where the status is
        // set to the value it already had, nothing is unsaved, so no request is expected at all.
        for (TRQObject *o : list) {
            if (!o->IsSaved())
                o->SaveToDB(true);
        }
        EXPECT_EQ(Bed.Requests(), c.Requests) << c.What;
        // Needed by the next case as well: anything left unsaved here would be sent in its turn
        // and show up among its requests.
        EXPECT_TRUE(list.IsSaved()) << c.What;
    }
    // Both pairs went, each in its slot; the status took its start time.
    EXPECT_EQ(Stored(QStringLiteral("new_status_time1"), QStringLiteral("northSales")),
              QStringLiteral("20261224 20:00:00"));
    // Only slot 1 was edited, but the change call carries both pairs. The second must arrive with
    // its old time and status rather than be emptied.
    EXPECT_EQ(Stored(QStringLiteral("new_status_time2"), QStringLiteral("northSales")),
              QStringLiteral("20270102 08:00:00"));
    EXPECT_EQ(Stored(QStringLiteral("wanted_status2"), QStringLiteral("northSales")), QStringLiteral("started"));
    EXPECT_EQ(Stored(QStringLiteral("campaign_status"), QStringLiteral("norDial")), QStringLiteral("started"));
    // The test does not set this time, so its length is compared: a date of 8 characters, a space
    // and a time of 8 make 17. A time that was never stored would give 0.
    EXPECT_EQ(Stored(QStringLiteral("length(initial_start_time)"), QStringLiteral("norDial")), QStringLiteral("17"));
    EXPECT_FALSE(dial->StatusChanged());
    EXPECT_EQ(Bed.StoredSubAreas(QStringLiteral("norDial")), QStringLiteral("north_team1 north_team2"));
}

TEST_F(CampaignServer, KeysAddedAndRemoved)
{
    TCampaignList &list = North();
    TCampaign *sales = list.FindCampaign(QStringLiteral("northSales"));
    ASSERT_NE(sales, nullptr);
    TUdata *phone = list.FindUdataKey(QStringLiteral("phoneNumber2"));
    TUdata *prio = list.FindUdataKey(QStringLiteral("prio")); // a key of the system, not of North's campaigns
    TUdata *language = list.FindUdataKey(QStringLiteral("language"));
    ASSERT_TRUE(phone && prio && language);
    sales->AddUdataKey(phone);
    sales->AddUdataKey(prio);
    // At this point the edits are only in memory: two keys to add, one to remove. The relation
    // keeps them until SaveUdataKeys sends them.
    sales->RemoveUdataKey(language);
    EXPECT_TRUE(sales->IsChildChanged());
    Bed.ClearCalls();
    sales->SaveUdataKeys(nullptr);
    // The removal goes before the adds, all in one transaction. Only the first request is
    // compared; value(0) gives an empty text rather than failing hard if nothing was sent.
    EXPECT_EQ(Bed.Requests().value(0),
              QStringLiteral("v2/transaction: CampaignUdataDel2, CampaignUdataAdd2, CampaignUdataAdd2"));
    EXPECT_EQ(Bed.StoredKeys(QStringLiteral("northSales")), QStringLiteral("customerName phoneNumber2"));
    // The server refused the key not valid for the area: it is gone from the campaign without a word.
    EXPECT_EQ(KeyNames(*sales), QStringList({QStringLiteral("customerName"), QStringLiteral("phoneNumber2")}));
    EXPECT_TRUE(sales->UdataKeyRelation().IsSaved());

    // A failing add names the key.
    sales->AddUdataKey(language);
    // This refusal is an error, unlike the key not valid for the area above, which was dropped
    // silently. The key stays pending in the relation, the stored keys stay as they were, and the
    // full save further down adds it, the fault being used up.
    InjectRefusal(QStringLiteral("CampaignUdataAdd2"), 6);
    try {
        sales->SaveUdataKeys(nullptr);
        // Reached only if nothing was thrown. ADD_FAILURE does not leave the test, so the checks
        // after the catch still run.
        ADD_FAILURE() << "no exception";
    } catch (const ERQDatabaseException &e) {
        // The message uses the shown name, "Language", not the key "language". Only the beginning
        // is compared; what follows the bracket is left open.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Failed to add the udata key Language. ("))) << e.Message().toStdString();
    }
    EXPECT_FALSE(sales->UdataKeyRelation().IsSaved());
    EXPECT_EQ(Bed.StoredKeys(QStringLiteral("northSales")), QStringLiteral("customerName phoneNumber2"));
    sales->SaveToDB(true);
    EXPECT_EQ(Bed.StoredKeys(QStringLiteral("northSales")), QStringLiteral("customerName language phoneNumber2"));
}

TEST_F(CampaignServer, CopiesTakeTheStoredConnectionsAndKeysFromTheServer)
{
    TCampaignList &list = North();
    // norDial has a caller ID, a sub area and a key to copy; norOld is terminated and has none of
    // these, so its copy must come out empty but not terminated.
    const struct
    {
        const char *Source;
        const char *Copy;
        const char *SubAreas;
        const char *Keys;
    } cases[] = {
        {"norDial", "norDialCopy", "north_team1", "phoneNumber2"},
        {"norOld", "norOldCopy", "", ""},
    };
    for (const auto &c : cases) {
        TCampaign *source = list.FindCampaign(QString::fromLatin1(c.Source));
        ASSERT_NE(source, nullptr) << c.Source;
        TCampaign *copy = TRQObject::CreateCopy(*source);
        list.Add(copy);
        EXPECT_TRUE(copy->IsNew());
        EXPECT_EQ(copy->CopySource(), source);
        // A copy starts stopped, without a caller ID and without a name, whatever the source has:
        // norOld is terminated and norDial has display number 1. The name has to be set before the
        // save, since the copy is stored under it.
        EXPECT_EQ(copy->Status(), csStopped);
        EXPECT_EQ(copy->CallerId(), nullptr);
        EXPECT_EQ(copy->DBName(), QString());
        copy->SetDBName(QString::fromLatin1(c.Copy));
        copy->SetGuiName(source->GuiName() + QStringLiteral(" copy"));
        Bed.ClearCalls();
        copy->SaveToDB(true);
        // A copy is not sent as CampaignAdd. CampaignCopy goes first and CampaignChange second, in
        // one transaction, so the new campaign is there when its values are changed.
        EXPECT_EQ(Bed.Requests(), QStringList({QStringLiteral("v2/transaction: CampaignCopy, CampaignChange")}))
            << c.Copy;
        EXPECT_TRUE(copy->IsSaved());
        EXPECT_EQ(copy->CopySource(), nullptr);
        EXPECT_EQ(Stored(QStringLiteral("campaign_status"), QString::fromLatin1(c.Copy)), QStringLiteral("stopped"));
        // norOld ended at 20250301 17:00:00, and that time must not come along to its copy.
        EXPECT_EQ(Stored(QStringLiteral("termination_time"), QString::fromLatin1(c.Copy)), QString());
        EXPECT_EQ(Stored(QStringLiteral("display_number_id"), QString::fromLatin1(c.Copy)), QStringLiteral("0"));
        EXPECT_EQ(Stored(QStringLiteral("distribution"), QString::fromLatin1(c.Copy)),
                  Stored(QStringLiteral("distribution"), QString::fromLatin1(c.Source)));
        EXPECT_EQ(Bed.StoredSubAreas(QString::fromLatin1(c.Copy)), QString::fromLatin1(c.SubAreas));
        EXPECT_EQ(Bed.StoredKeys(QString::fromLatin1(c.Copy)), QString::fromLatin1(c.Keys));
        // The sub areas are in the object after the save although no request read them back: the
        // transaction above was the only one.
        EXPECT_EQ(Names(copy->SubAreas()).join(QLatin1Char(' ')), QString::fromLatin1(c.SubAreas));
    }
}

TEST_F(CampaignServer, ReloadReadsTheRowAndTheSubAreasAgain)
{
    TCampaignList &list = North();
    TCampaign *sales = list.FindCampaign(QStringLiteral("northSales"));
    ASSERT_NE(sales, nullptr);
    // Three kinds of unsaved edits: a field, the status with its own changed flag, and a removed
    // connection. The reload has to undo each of them and leave nothing marked as changed.
    sales->SetPrio(9);
    sales->SetStatus(csStopped);
    sales->RemoveSubArea(Bed.SubArea(QStringLiteral("north_team2")));
    sales->Reload(nullptr, true);
    EXPECT_TRUE(sales->IsSaved());
    EXPECT_FALSE(sales->StatusChanged());
    EXPECT_EQ(sales->Prio(), 3);
    EXPECT_EQ(sales->Status(), csStarted);
    EXPECT_EQ(Names(sales->SubAreas()), QStringList({QStringLiteral("north_team1"), QStringLiteral("north_team2")}));
    EXPECT_TRUE(sales->SubAreaRelation().IsSaved());

    // Without the sub areas the connections stay as the server holds them: pending edits are given up.
    sales->SetGuiName(QStringLiteral("Renamed"));
    sales->RemoveSubArea(Bed.SubArea(QStringLiteral("north_team1")));
    // north_team2 is connected already after the first reload, so this adds it a second time. The
    // names expected below hold it once.
    sales->AddSubArea(Bed.SubArea(QStringLiteral("north_team2")));
    Bed.ClearCalls();
    sales->Reload(nullptr, false);
    // No SubareaObjectGet is sent, so north_team1 can come back only from what the model remembers
    // of the stored connections.
    EXPECT_EQ(Bed.Requests(), QStringList({QStringLiteral("v1/batch: CampaignGet")}));
    EXPECT_EQ(sales->GuiName(), QStringLiteral("North sales"));
    EXPECT_EQ(Names(sales->SubAreas()), QStringList({QStringLiteral("north_team1"), QStringLiteral("north_team2")}));
    EXPECT_TRUE(sales->IsSaved());

    // A campaign that is gone raises.
    Bed.Exec(QStringLiteral("DELETE FROM campaign WHERE campaign_name = 'northSales'"));
    EXPECT_THROW(sales->Reload(nullptr, true), ERQDatabaseException);
}

TEST_F(CampaignServer, DeletingEndedCampaigns)
{
    TCampaignList &list = North();
    TCampaign *old = list.FindCampaign(QStringLiteral("norOld"));
    TCampaign *sales = list.FindCampaign(QStringLiteral("northSales"));
    ASSERT_TRUE(old && sales);
    // Only marks the campaign; the server is asked on the save. northSales is started, so the
    // server refuses it with code 4.
    sales->SetDeleted();
    try {
        sales->SaveToDB(false);
        ADD_FAILURE() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 4);
        EXPECT_EQ(e.SPName(), QStringLiteral("CampaignDel2"));
    }
    // After the refusal the mark stays but the campaign does not count as removed, so the two
    // states must be kept apart: deleted is the wish, removed is what the server has done.
    EXPECT_TRUE(sales->IsDeleted());
    EXPECT_FALSE(sales->IsRemoved());
    old->SetDeleted();
    // norOld is terminated, so it can go. The object itself is still there afterwards and can be
    // asked for its state.
    old->SaveToDB(false);
    EXPECT_TRUE(old->IsRemoved());
    EXPECT_EQ(Stored(QStringLiteral("count(*)"), QStringLiteral("norOld")), QStringLiteral("0"));
    // Gone already: 2 is taken as done.
    TCampaign *dial = list.FindCampaign(QStringLiteral("norDial"));
    Bed.Exec(QStringLiteral("DELETE FROM campaign WHERE campaign_name = 'norDial'"));
    dial->SetDeleted();
    EXPECT_NO_THROW(dial->SaveToDB(false));
    EXPECT_TRUE(dial->IsRemoved());
}

TEST_F(CampaignServer, AConnectRefusedAfterTheAddLeavesAStoredCampaign)
{
    TCampaignList &list = North();
    auto *c = new TCampaign(QStringLiteral("norSummer"), &list, Bed.North(), QStringLiteral("Summer"));
    list.Add(c);
    c->AddSubArea(Bed.SubArea(QStringLiteral("north_team1")));
    c->AddUdataKey(list.FindUdataKey(QStringLiteral("customerName")));
    // The add succeeds and the connect after it fails, so the save throws halfway, with the
    // campaign already stored.
    InjectRefusal(QStringLiteral("SubareaObjectConnect"), 2);
    EXPECT_THROW(c->SaveToDB(true), ERQDatabaseException);
    // The campaign must not stay new, or the next save would add it again and be refused for the
    // name. What was not stored, the connection and the key, stays pending.
    EXPECT_FALSE(c->IsNew());
    EXPECT_TRUE(c->IsChanged());
    EXPECT_EQ(Stored(QStringLiteral("gui_description"), QStringLiteral("norSummer")), QStringLiteral("Summer"));
    EXPECT_TRUE(c->SubAreaRelation().At(0).IsNew());
    EXPECT_FALSE(c->UdataKeyRelation().IsSaved());
    Bed.ClearCalls();
    c->SaveToDB(true);
    // The second save sends just the remainder in one batch and then reads the keys back.
    EXPECT_EQ(Bed.Requests(), QStringList({QStringLiteral("v1/batch: SubareaObjectConnect, CampaignUdataAdd2"),
                                           QStringLiteral("v2/spName: CampaignUdataGet2")}));
    // This count includes the first save, as ClearCalls does not reset it: 1 means that the second
    // save did not repeat the add.
    EXPECT_EQ(Bed.Host().CallCount(QStringLiteral("CampaignAdd")), 1);
    EXPECT_TRUE(c->IsSaved());
    EXPECT_EQ(Bed.StoredSubAreas(QStringLiteral("norSummer")), QStringLiteral("north_team1"));
    EXPECT_EQ(Bed.StoredKeys(QStringLiteral("norSummer")), QStringLiteral("customerName"));
}

TEST_F(CampaignServer, ARefusedChangeRaisesWithoutABoxAndStaysChanged)
{
    int boxes = 0;
    // Counts the boxes instead of showing them. The refusal is to reach the caller as an exception
    // and nothing else, so the count has to stay 0.
    SetRestErrorBox([&boxes](const QString &) { ++boxes; });
    TCampaignList &list = North();
    TCampaign *sales = list.FindCampaign(QStringLiteral("northSales"));
    ASSERT_NE(sales, nullptr);
    sales->SetPrio(5);
    sales->SetStatus(csLimited);
    InjectRefusal(QStringLiteral("CampaignChange"), 3);
    try {
        sales->SaveToDB(true);
        ADD_FAILURE() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.SPName(), QStringLiteral("CampaignChange"));
        EXPECT_EQ(e.ErrorCode(), 3);
    }
    EXPECT_EQ(boxes, 0);
    // Both flags survive the failed save: the field edit and the status edit. The second save
    // sends them without any new edit.
    EXPECT_TRUE(sales->IsSelfChanged());
    EXPECT_TRUE(sales->StatusChanged());
    EXPECT_EQ(Stored(QStringLiteral("prio"), QStringLiteral("northSales")), QStringLiteral("3"));
    sales->SaveToDB(true);
    EXPECT_TRUE(sales->IsSaved());
    // Reads both columns in one query by joining them: prio 5 and status limited give "5limited".
    EXPECT_EQ(Stored(QStringLiteral("prio || campaign_status"), QStringLiteral("northSales")),
              QStringLiteral("5limited"));
}

TEST_F(CampaignServer, ASubAreaTakenFromOneCampaignStaysWithTheOthers)
{
    TCampaignList &list = North();
    TCampaign *sales = list.FindCampaign(QStringLiteral("northSales"));
    TCampaign *dial = list.FindCampaign(QStringLiteral("norDial"));
    ASSERT_TRUE(sales && dial);
    TSubArea *team1 = Bed.SubArea(QStringLiteral("north_team1"));
    // Both campaigns are connected to north_team1. The removal is pending on northSales alone, and
    // saving norDial must neither send it nor take norDial's own connection for removed.
    sales->RemoveSubArea(team1);
    dial->SetPrio(4);
    Bed.ClearCalls();
    dial->SaveToDB(true);
    EXPECT_EQ(Bed.Requests(), QStringList({QStringLiteral("v1/batch: CampaignChange")}));
    EXPECT_EQ(Bed.StoredSubAreas(QStringLiteral("norDial")), QStringLiteral("north_team1"));
    // The removal has not been sent yet, so the server still holds both connections until
    // northSales itself is saved.
    EXPECT_EQ(Bed.StoredSubAreas(QStringLiteral("northSales")), QStringLiteral("north_team1 north_team2"));
    sales->SaveToDB(true);
    EXPECT_EQ(Bed.StoredSubAreas(QStringLiteral("northSales")), QStringLiteral("north_team2"));
    EXPECT_EQ(Bed.StoredSubAreas(QStringLiteral("norDial")), QStringLiteral("north_team1"));
    EXPECT_FALSE(team1->Objects(otDomain).Contains(sales));
    EXPECT_TRUE(team1->Objects(otDomain).Contains(dial));
}

TEST_F(CampaignServer, AReplyWithoutTheChangeColumnsKeepsTheChanges)
{
    TCampaignList &list = North();
    TCampaign *sales = list.FindCampaign(QStringLiteral("northSales"));
    ASSERT_NE(sales, nullptr);
    // Dropped first because CREATE VIEW does not replace a view that exists. The new one has the
    // campaign columns but not the times and wanted statuses of the two change slots.
    Bed.Exec(QStringLiteral("DROP VIEW campaign_get"));
    Bed.Exec(QStringLiteral(
        "CREATE VIEW campaign_get AS SELECT campaign_name, orgarea_name, gui_description, campaign_status, prio, "
        "weight_factor, distribution, NULLIF(initial_start_time, '') AS initial_start_time, "
        "NULLIF(termination_time, '') AS termination_time, skill_comb, dialer_location_id, max_silent_call_rate, "
        "dialer_no_answer_delay, over_dialing_rate, pcr_other_campaigns_allowed, reestablish_later_minutes, "
        "intermission_enabled, intermission_start_minutes, intermission_stop_minutes, intermission_campaign_status, "
        "pcr_escalation_enabled, pcr_escalation_delay_minutes, display_number_id FROM campaign"));
    // A value other than the loaded 3, to show that the row was really read even though the change
    // columns were absent.
    Bed.Exec(QStringLiteral("UPDATE campaign SET prio = 6 WHERE campaign_name = 'northSales'"));
    TModelLogCapture log;
    sales->Reload(nullptr, false);
    EXPECT_EQ(sales->Prio(), 6);
    // Absent columns mean unknown, not empty: clearing the changes here would let the next save
    // wipe the stored ones.
    EXPECT_EQ(sales->Changes().Count(), 2);
    EXPECT_TRUE(sales->IsSaved());
    EXPECT_TRUE(log.Text().contains(QStringLiteral("no programmed-change columns")));
    // A list needs them all: it reads nothing.
    TCampaignList &again = North();
    EXPECT_EQ(again.Count(), 0);
}

TEST_F(CampaignServer, AgentsWithPersonalRecords)
{
    TCampaignList &list = North();
    // Taken before the agent list is made, because its constructor reads the agents and can add
    // campaigns to the list it is given.
    const int before = list.Count();
    TCampaignAgentList agents(Bed.North(), &list);
    ASSERT_EQ(agents.Count(), 2);
    TCampaignAgent *agent1 = agents.FindAgent(QStringLiteral("agent1"));
    TCampaignAgent *admin = agents.FindAgent(QStringLiteral("admin"));
    ASSERT_TRUE(agent1 && admin);
    EXPECT_EQ(agent1->FirstName(), QStringLiteral("Bo"));
    EXPECT_EQ(agent1->LastName(), QStringLiteral("Agent"));
    EXPECT_TRUE(agent1->IsSaved());
    // One of the two is northSales; the other is the campaign of the other area, checked below.
    ASSERT_EQ(agent1->Campaigns().Count(), 2);
    EXPECT_TRUE(agent1->Campaigns().Contains(list.FindCampaign(QStringLiteral("northSales"))));
    EXPECT_EQ(admin->Campaigns().Count(), 1);
    EXPECT_TRUE(admin->Campaigns().Contains(list.FindCampaign(QStringLiteral("norDial"))));

    // The campaign of the other area is made in the list, saved and without an area: nothing sends it.
    EXPECT_EQ(list.Count(), before + 1);
    TCampaign *winter = list.FindCampaign(QStringLiteral("souWinter"));
    ASSERT_NE(winter, nullptr);
    EXPECT_TRUE(agent1->Campaigns().Contains(winter));
    EXPECT_EQ(winter->GuiName(), QStringLiteral("South winter"));
    EXPECT_EQ(winter->OrgArea(), nullptr);
    EXPECT_TRUE(winter->IsSaved());
    Bed.ClearCalls();
    // A campaign without an area must not look new or changed here, or saving the whole list would
    // send it to the server.
    list.SaveAll2DB(true);
    EXPECT_EQ(Bed.Requests(), QStringList());
}

TEST_F(CampaignServer, TableFormatsSearchableKeysAndLocations)
{
    // Two locations of different type and area. Only 2001, of type ivr and without an area, is
    // expected back below; 1001 is left out although it belongs to the area loaded.
    Bed.Exec(QStringLiteral(
        "INSERT INTO location (location_id, location_name, orgarea_name, location_type) VALUES "
        "(2001, 'IVR Stockholm', '', 'ivr'), (1001, 'Stockholm', 'nor', 'dn')"));
    TCampaignList &list = North();
    TCampaign *sales = list.FindCampaign(QStringLiteral("northSales"));
    ASSERT_NE(sales, nullptr);
    TRQObjectList &formats = sales->GetTableFormats();
    ASSERT_EQ(formats.Count(), 1);
    auto *format = static_cast<TUdataTabFmt *>(formats.GetRQObject(0));
    EXPECT_EQ(format->GetId(), 1);
    EXPECT_EQ(format->GuiName(), QStringLiteral("Default view"));
    // The format belongs to the campaign and uses the campaign's own key list: the address is
    // compared, so a copy with equal keys would fail.
    EXPECT_EQ(format->Owner(), sales);
    EXPECT_EQ(format->UdataList(), &sales->GetUdataKeys());
    EXPECT_TRUE(format->IsSaved());
    Bed.ClearCalls();
    // The second call must give the same list object without asking the server, so the formats are
    // read once and kept by the campaign.
    EXPECT_EQ(&sales->GetTableFormats(), &formats);
    EXPECT_EQ(Bed.Calls(), QStringList());

    QStringList searchable;
    for (TRQObject *k : list.GetSearchableKeys())
        searchable << k->DBName();
    searchable.sort();
    // "prio" is searchable in the area but no campaign key of it.
    EXPECT_EQ(searchable, QStringList({QStringLiteral("customerName"), QStringLiteral("phoneNumber2")}));

    TLocationBaseList &locations = list.GetLocations();
    ASSERT_EQ(locations.Count(), 1);
    // The DB name of a location is its number written as a text.
    EXPECT_EQ(locations.GetRQObject(0)->DBName(), QStringLiteral("2001"));
    EXPECT_EQ(locations.GetRQObject(0)->GuiName(), QStringLiteral("IVR Stockholm"));
    EXPECT_EQ(&list.GetLocations(), &locations);
}

} // namespace
