// The campaign model without servers: status texts, intermission minutes, the programmed status changes
// and their wire texts, which setters and child changes mark a campaign, and the service's distribution.
#include "campaigns/campaign.h"

#include "base/datetime.h"
#include "base/exceptions.h"
#include "model/displaynumber.h"
#include "model/orgarea.h"
#include "model/services.h"
#include "model/tableformat.h"
#include "modeltestbed_helper.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A child of a class whose own window saves it.
class TQuietReason : public TRQObject
{
public:
    using TRQObject::TRQObject;
    // The ownership test at the end hangs this object under a campaign and expects no mark, so the
    // name returned here is what makes it pass for that class.
    QString ClassName() const override { return QStringLiteral("TCampaignReason"); }
};

// Gives a time of day with no date, a fraction of a day. A whole number added to it moves the date
// only, which the 45000.0 row in the minutes test relies on.
TDateTime ModelTime(int Hour, int Min, int Sec = 0)
{
    return EncodeTime(Hour, Min, Sec);
}

struct TSavedCampaign
{
    // Area must stay declared before Campaign. Members are built in this order and destroyed in
    // reverse, so the area the campaign points to exists first and goes last.
    TOrgArea Area{QStringLiteral("nor"), QStringLiteral("North"), false};
    TCampaign Campaign{QStringLiteral("norSpring"), nullptr, &Area, QStringLiteral("Spring")};
    // A freshly built campaign is new, not saved. The tests that look for a change need the saved
    // state as their starting point.
    TSavedCampaign() { Campaign.SetSaved(); }
};

} // namespace

TEST(CampaignStatus, WireTexts)
{
    // Reading ignores case but wants the whole word: "STARTED" gives 1, while "start" gives 0.
    // Unknown and empty texts give 0 as well, a number outside the four statuses.
    const struct
    {
        const char *Text;
        int Status;
    } reads[] = {{"started", 1}, {"Started", 1}, {"STARTED", 1}, {"limited", 2}, {"stopped", 3},
                 {"terminated", 4}, {"Terminated", 4}, {"ended", 0}, {"", 0}, {"start", 0}};
    for (const auto &r : reads)
        EXPECT_EQ(CampaignStatusIndex(QString::fromLatin1(r.Text)), r.Status) << r.Text;
    // The position in this list is the status asked for. Entries 0 and 5 lie just outside the
    // range 1 to 4 and fall back to "stopped", so an unknown text read as 0 is named "stopped"
    // again.
    const QStringList names{QStringLiteral("stopped"), QStringLiteral("started"), QStringLiteral("limited"),
                            QStringLiteral("stopped"), QStringLiteral("terminated"), QStringLiteral("stopped")};
    for (int status = 0; status < names.size(); ++status)
        EXPECT_EQ(CampaignStatusName(status), names.at(status)) << status;
    // Only the four real statuses are offered, although the loop above gets a name for six
    // numbers.
    EXPECT_EQ(CampaignStatusNames().size(), 4);
}

TEST(CampaignStatus, IntermissionMinutesOnTheWire)
{
    // Minutes count from midnight: 21 * 60 = 1260 and 7 * 60 + 59 = 479. The two half-minute rows
    // belong together: 0.5 gives 0 and 1.5 gives 2. Rounding halves up would fail the first,
    // cutting the seconds off would fail the second.
    const struct
    {
        TDateTime Time;
        int Minutes;
    } writes[] = {
        {ModelTime(21, 0), 1260},
        {ModelTime(7, 59), 479},
        {ModelTime(0, 0, 30), 0},      // half a minute: to the even neighbour
        {ModelTime(0, 1, 30), 2},
        {45000.0 + ModelTime(21, 0), 1260}, // only the time of day counts
        {ModelTime(23, 59), 1439},
    };
    for (const auto &w : writes)
        EXPECT_EQ(IntermissionMinutes(w.Time), w.Minutes) << w.Time;
    // The way back from minutes, compared as text so that tiny differences between day fractions
    // do not matter. 1439 is 23 * 60 + 59, the last minute of a day.
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn"), IntermissionTime(1439)), QStringLiteral("23:59"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn"), IntermissionTime(479)), QStringLiteral("07:59"));
}

TEST(CampaignModel, NewCampaignDefaults)
{
    TOrgArea area(QStringLiteral("nor"), QStringLiteral("North"), false);
    TCampaign c(QStringLiteral("norSpring"), nullptr, &area, QStringLiteral("Spring"));
    // These defaults are also the "same value" arguments of the setter test below. A default
    // changed here has to be changed there too, or that test sees a mark where it expects none.
    EXPECT_TRUE(c.IsNew());
    EXPECT_EQ(c.Status(), csStopped);
    EXPECT_EQ(c.Distribution(), 1);
    EXPECT_EQ(c.Service()->GetMediaName(), QStringLiteral("call"));
    EXPECT_EQ(c.Service()->GetDirectionName(), QStringLiteral("campaign"));
    EXPECT_EQ(c.Service()->GetDistributionName(), QStringLiteral("push"));
    EXPECT_EQ(c.Prio(), 7);
    EXPECT_EQ(c.WeightFactor(), 10);
    EXPECT_EQ(c.SkillComb(), QStringLiteral("{}"));
    EXPECT_EQ(c.DialerLocationId(), QStringLiteral("0"));
    EXPECT_EQ(c.NoAnswerDelay(), 30);
    EXPECT_EQ(c.ReestablishLaterMinutes(), 1500);
    EXPECT_EQ(c.PCREscalationDelay(), 5);
    EXPECT_TRUE(c.IntermissionEnabled());
    // The default intermission runs over midnight: it starts at 21:00 (1260) and stops at 07:59
    // (479), so start is greater than stop and code must not take the reverse for granted.
    EXPECT_EQ(IntermissionMinutes(c.IntermissionStart()), 1260);
    EXPECT_EQ(IntermissionMinutes(c.IntermissionStop()), 479);
    EXPECT_FALSE(c.IntermissionPCR());
    EXPECT_EQ(c.CallerId(), nullptr);
    // With no programmed change on a new campaign, the start and end texts checked next have to be
    // empty.
    EXPECT_EQ(c.Changes().Count(), 0);
    EXPECT_EQ(c.GetStartTimeText(), QString());
    EXPECT_EQ(c.GetEndTimeText(), QString());
    EXPECT_EQ(c.GetLogClassName(), QStringLiteral("campaign"));
    // A new campaign reads no keys and no table formats.
    EXPECT_EQ(c.GetUdataKeys().Count(), 0);
    EXPECT_EQ(c.GetTableFormats().Count(), 0);
}

TEST(CampaignModel, SettersMarkOnlyADifferentValue)
{
    // Stands outside the loop because the caller ID row captures it by reference, and it has to
    // outlive each campaign that points to it.
    TANum number(QStringLiteral("5"), nullptr, QStringLiteral("+46 8 555"), false);
    using TSetter = std::function<void(TCampaign &, bool Different)>;
    // Each setter is called with false for the value a new campaign already has and with true for
    // another one. A new setter that should mark the campaign needs a row here. The intermission
    // row passes !d because that flag is on by default.
    const struct
    {
        const char *Name;
        TSetter Set;
    } setters[] = {
        {"prio", [](TCampaign &c, bool d) { c.SetPrio(d ? 2 : 7); }},
        {"weight", [](TCampaign &c, bool d) { c.SetWeightFactor(d ? 30 : 10); }},
        {"skills", [](TCampaign &c, bool d) { c.SetSkillComb(d ? QStringLiteral("{AND,{neng,3}}") : QStringLiteral("{}")); }},
        {"location", [](TCampaign &c, bool d) { c.SetDialerLocationId(d ? QStringLiteral("2001") : QStringLiteral("0")); }},
        {"silent", [](TCampaign &c, bool d) { c.SetMaxSilentCallRate(d ? 3 : 0); }},
        {"no answer", [](TCampaign &c, bool d) { c.SetNoAnswerDelay(d ? 20 : 30); }},
        {"overdial", [](TCampaign &c, bool d) { c.SetOverDialingRate(d ? 120 : 0); }},
        {"foreign records", [](TCampaign &c, bool d) { c.SetPCROtherCampaignsAllowed(d); }},
        {"reestablish", [](TCampaign &c, bool d) { c.SetReestablishLaterMinutes(d ? 60 : 1500); }},
        {"escalation", [](TCampaign &c, bool d) { c.SetPCREscalationEnabled(d); }},
        {"escalation delay", [](TCampaign &c, bool d) { c.SetPCREscalationDelay(d ? 9 : 5); }},
        {"intermission", [](TCampaign &c, bool d) { c.SetIntermissionEnabled(!d); }},
        {"intermission start", [](TCampaign &c, bool d) { c.SetIntermissionStart(d ? ModelTime(22, 0) : ModelTime(21, 0)); }},
        {"intermission stop", [](TCampaign &c, bool d) { c.SetIntermissionStop(d ? ModelTime(8, 0) : ModelTime(7, 59)); }},
        {"intermission records", [](TCampaign &c, bool d) { c.SetIntermissionPCR(d); }},
        {"caller id", [&number](TCampaign &c, bool d) { c.SetCallerId(d ? &number : nullptr); }},
        {"distribution", [](TCampaign &c, bool d) { c.SetDistribution(d ? 4 : 1); }},
    };
    for (const auto &s : setters) {
        // A fresh saved campaign for each row, since a mark left by one setter would hide whether
        // the next one marks by itself.
        TSavedCampaign bed;
        // The equal value has to come first: after the different one the campaign is already
        // changed and could no longer show that an equal value leaves it saved.
        s.Set(bed.Campaign, false);
        EXPECT_TRUE(bed.Campaign.IsSaved()) << s.Name;
        s.Set(bed.Campaign, true);
        EXPECT_TRUE(bed.Campaign.IsSelfChanged()) << s.Name;
        // The status flag is kept apart from the ordinary mark. None of these setters may raise
        // it, only SetStatus does so in the next test.
        EXPECT_FALSE(bed.Campaign.StatusChanged()) << s.Name;
    }
}

TEST(CampaignModel, StatusSetsTheStatusChangedFlag)
{
    TSavedCampaign bed;
    // Stopped is the status a new campaign has, so this call changes nothing and must raise
    // neither the mark nor the flag.
    bed.Campaign.SetStatus(csStopped);
    EXPECT_TRUE(bed.Campaign.IsSaved());
    EXPECT_FALSE(bed.Campaign.StatusChanged());
    bed.Campaign.SetStatus(csStarted);
    EXPECT_TRUE(bed.Campaign.IsSelfChanged());
    EXPECT_TRUE(bed.Campaign.StatusChanged());
    // Saving clears the status flag together with the mark. If the flag stayed up, a later change
    // of another value would look like a status change.
    bed.Campaign.SetSaved();
    EXPECT_FALSE(bed.Campaign.StatusChanged());
}

TEST(CampaignModel, DistributionKeepsTheServiceInStepAndTheCallerIdForDialersOnly)
{
    TSavedCampaign bed;
    TANum number(QStringLiteral("5"), nullptr, QStringLiteral("+46 8 555"), false);
    // The dialer distribution is set before the caller ID, because the campaign keeps a caller ID
    // only while it is a dialer.
    bed.Campaign.SetDistribution(4);
    bed.Campaign.SetCallerId(&number);
    EXPECT_TRUE(bed.Campaign.Service()->IsDialer());
    EXPECT_EQ(bed.Campaign.CallerId(), &number);
    // Leaving the dialer distribution swaps the service to "pull" and drops the caller ID in the
    // same call. The number object itself lives on in this test, only the campaign's pointer is
    // cleared.
    bed.Campaign.SetDistribution(2);
    EXPECT_EQ(bed.Campaign.Service()->GetDistributionName(), QStringLiteral("pull"));
    EXPECT_EQ(bed.Campaign.CallerId(), nullptr);
}

TEST(CampaignChanges, WantedStatusAndTimeText)
{
    TSavedCampaign bed;
    // Adding the change is enough to mark the campaign, before it has a time or a status. The mark
    // is a child change.
    TCSChange *change = bed.Campaign.Changes().AddChange(1);
    EXPECT_TRUE(bed.Campaign.ProgrammedChangesDirty());
    EXPECT_TRUE(bed.Campaign.IsChildChanged());
    // Without a time there is no wanted status and no time text.
    EXPECT_EQ(change->GetWantedStatus(), 0);
    EXPECT_EQ(change->GetTimeText(), QString());
    // The status is given before the time on purpose: it is kept and shows up as soon as the time
    // is set, so callers may use either order.
    change->SetWantedStatus(csStarted);
    change->SetTime(DBStrToDateTime(QStringLiteral("20270301 08:00:00")));
    EXPECT_EQ(change->GetWantedStatus(), csStarted);
    EXPECT_EQ(change->GetTimeText(), QStringLiteral("20270301 08:00:00"));
    change->SetWantedStatus(csTerminated); // not a status a change may want
    EXPECT_EQ(change->GetWantedStatus(), csStarted);

    // Loading is narrower than CampaignStatusIndex. "terminated" reads there as 4, but a change
    // turns it into 3, as it does with empty and unknown texts. Only started and limited come
    // through as themselves, in upper or lower case.
    const struct
    {
        const char *Status;
        int Wanted;
    } loads[] = {{"started", 1}, {"Limited", 2}, {"stopped", 3}, {"terminated", 3}, {"", 3}, {"soon", 3}};
    for (const auto &l : loads) {
        // A change works without a list to belong to, so each row can load its own.
        TCSChange c(nullptr, 2);
        c.Load(QStringLiteral("20270301 08:00:00"), QString::fromLatin1(l.Status), true);
        EXPECT_EQ(c.GetWantedStatus(), l.Wanted) << l.Status;
        EXPECT_TRUE(c.Pending());
    }
    // The time must have the wire form "20270301 08:00:00". Dashes and missing seconds raise an
    // exception and are not taken as an empty time.
    TCSChange bad(nullptr, 1);
    EXPECT_THROW(bad.Load(QStringLiteral("2027-03-01 08:00"), QStringLiteral("started"), false), std::exception);
    TCSChange empty(nullptr, 1);
    // An empty time is valid and means no change is programmed. The status text given with it has
    // no effect: the wanted status stays 0.
    empty.Load(QString(), QStringLiteral("started"), false);
    EXPECT_FALSE(empty.TimeSet());
    EXPECT_EQ(empty.GetWantedStatus(), 0);
}

TEST(CampaignChanges, AtMostTwoFoundBySlotAndSortedByTime)
{
    TSavedCampaign bed;
    TCSChangeList &list = bed.Campaign.Changes();
    // Slot 2 is filled first and gets the later time, so that slot order, time order and order of
    // adding can be told apart in the checks below.
    TCSChange *second = list.AddChange(2);
    second->SetTime(DBStrToDateTime(QStringLiteral("20270101 08:00:00")));
    EXPECT_EQ(list.FreeSlot(), 1);
    TCSChange *first = list.AddChange(1);
    first->SetTime(DBStrToDateTime(QStringLiteral("20261224 18:00:00")));
    first->SetWantedStatus(csStopped);
    // 0 means that both slots are taken. It is not a slot number, so callers have to test for it
    // before they add a change.
    EXPECT_EQ(list.FreeSlot(), 0);
    EXPECT_THROW(list.AddChange(1), ERQException);
    EXPECT_EQ(list.FindBySlot(1), first);
    EXPECT_EQ(list.FindBySlot(2), second);
    // GetChange goes by position, which is the order of adding until SortByTime runs. FindBySlot
    // is the stable way to a certain change.
    EXPECT_EQ(list.GetChange(0), second);
    list.SortByTime();
    EXPECT_EQ(list.GetChange(0), first);
    // A position past the end gives null instead of an exception.
    EXPECT_EQ(list.GetChange(2), nullptr);

    // The wire pairs follow the slots, not the order.
    const QList<QPair<QString, QString>> texts = bed.Campaign.GetStatusChangeTexts();
    EXPECT_EQ(texts.at(0), qMakePair(QStringLiteral("20261224 18:00:00"), QStringLiteral("stopped")));
    // No wanted status was set on this change. It goes out as "stopped", the default.
    EXPECT_EQ(texts.at(1), qMakePair(QStringLiteral("20270101 08:00:00"), QStringLiteral("stopped")));
    list.Remove(first);
    EXPECT_EQ(list.Count(), 1);
    // An empty slot still has its pair, with an empty time and "stopped", so the slot 2 change
    // does not move up to the first place.
    EXPECT_EQ(bed.Campaign.GetStatusChangeTexts().at(0), qMakePair(QString(), QStringLiteral("stopped")));
}

TEST(CampaignChanges, NextStatusChange)
{
    TSavedCampaign bed;
    TCSChangeList &list = bed.Campaign.Changes();
    TCSChange *stop = list.AddChange(1);
    stop->SetTime(DBStrToDateTime(QStringLiteral("20261224 18:00:00")));
    stop->SetWantedStatus(csStopped);
    TCSChange *start = list.AddChange(2);
    start->SetTime(DBStrToDateTime(QStringLiteral("20270102 08:00:00")));
    start->SetWantedStatus(csStarted);
    const TDateTime before = DBStrToDateTime(QStringLiteral("20261201 00:00:00"));
    const TDateTime between = DBStrToDateTime(QStringLiteral("20261230 00:00:00"));
    const TDateTime after = DBStrToDateTime(QStringLiteral("20270201 00:00:00"));
    const struct
    {
        const char *What;
        // The statuses that count as a match. An empty list stands for any status, not for none.
        QList<int> Statuses;
        TDateTime Time;
        TCSChange *Found;
    } cases[] = {
        {"any, before both", {}, before, stop},
        {"any, between", {}, between, start},
        {"any, after both", {}, after, nullptr},
        {"started only", {csStarted}, before, start},
        {"limited only", {csLimited}, before, nullptr},
        {"at the very time: later only", {}, stop->Time(), start},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bed.Campaign.FindNextStatusChange(c.Statuses, c.Time), c.Found) << c.What;
}

TEST(CampaignModel, ChildChangesThatMarkTheCampaign)
{
    TSavedCampaign bed;
    TUdataTabFmt format(&bed.Campaign, 3, QStringLiteral("View"), &bed.Campaign.GetUdataKeys());
    // Saved first, so that the new name below counts as the format's own change. The campaign owns
    // the format and still has to stay saved.
    format.SetSaved();
    format.SetGuiName(QStringLiteral("Other view"));
    EXPECT_TRUE(format.IsSelfChanged());
    EXPECT_TRUE(bed.Campaign.IsSaved());
    TQuietReason reason(QString(), QStringLiteral("r1"), nullptr, QStringLiteral("Busy"), false);
    reason.SetOwner(&bed.Campaign);
    reason.SetChanged();
    EXPECT_TRUE(bed.Campaign.IsSaved());

    // Declared after the bed, whose area it points to. Connecting it marks the campaign as changed
    // through a child, not in its own values.
    TSubArea team(QStringLiteral("north_team1"), &bed.Area, QStringLiteral("Team 1"), false);
    bed.Campaign.AddSubArea(&team);
    EXPECT_TRUE(bed.Campaign.IsChildChanged());
    EXPECT_FALSE(bed.Campaign.IsSelfChanged());
    // The entry is new; one of the same key is not added twice.
    bed.Campaign.AddSubArea(&team);
    EXPECT_EQ(bed.Campaign.SubAreaRelation().Count(), 1);
    EXPECT_TRUE(bed.Campaign.SubAreaRelation().At(0).IsNew());
    // The entry was never saved, so removing it takes it out of the relation at once.
    bed.Campaign.RemoveSubArea(&team);
    EXPECT_EQ(bed.Campaign.SubAreaRelation().Count(), 0);
}
