// The demo's campaigns read through the model as the campaign windows read them: every row converts,
// names known sub areas, keys and caller IDs, and the agents' personal records find their campaigns.
#include "campaignbed_helper.h"

#include "campaigns/campaignfeedback.h"
#include "campaigns/campaignudatawindows.h"
#include "campaigns/prioschedule.h"
#include "model/displaynumber.h"
#include "model/orgarea.h"
#include "model/tableformat.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(CampaignDemo, TheDemoRowsPassTheReaders)
{
    // One bed serves the whole test: the demo data is loaded into it, the session is completed to
    // match, and then each part of the model is read from it. Later blocks reuse the lists and
    // areas of earlier ones, so their order matters.
    TCampaignBed bed;
    ASSERT_TRUE(bed.Ready()) << bed.Error().toStdString();
    QString error;
    // Every demo file, as the demo loads them: demo.json, then the others by name (the campaigns' keys come
    // from several of them).
    QStringList files = QDir(QStringLiteral(":/catalogue")).entryList({QStringLiteral("demo_*.json")}, QDir::Files);
    // The pattern needs the underscore, so demo.json is not among the names found and is put in
    // front by hand. Sorting makes the load order the same on each run.
    files.sort();
    files.prepend(QStringLiteral("demo.json"));
    for (const QString &file : files)
        ASSERT_TRUE(bed.Host().LoadCatalogue(ModelCataloguePath(file), &error))
            << file.toStdString() << ": " << error.toStdString();
    // The session holds the demo's sub areas as the areas' read gives them.
    bed.North()->AddSubArea(new TSubArea(QStringLiteral("north_night"), bed.North(), QStringLiteral("North night"), false));
    auto *east = new TOrgArea(QStringLiteral("est"), QStringLiteral("East"), false);
    for (const QString &s : {QStringLiteral("east_sales"), QStringLiteral("east_service")})
        east->AddSubArea(new TSubArea(s, east, s, false));
    east->SetAllSubAreas(true);
    bed.Session.Areas.Add(east);
    // A failed read shows a box: none may come.
    QStringList boxes;
    // Takes the place of the bed's silent handler and collects each text. The list is checked only
    // at the very end, so it covers all the reads in between.
    SetRestErrorBox([&boxes](const QString &Text) { boxes << Text; });

    struct TAreaCase
    {
        TOrgArea *Area;
        QStringList Campaigns;
        // How many of the named campaigns have no sub area. The count is exact, so a connection
        // lost while reading is noticed as well as one too many.
        int WithoutSubAreas;
    };
    const TAreaCase cases[] = {
        {bed.North(), {"norDialer", "norDraft", "norSpring", "norSurvey", "norWinter"}, 1},
        {east, {"eastAutumn", "eastDial", "eastLoyal", "eastSales"}, 0},
    };
    for (const TAreaCase &c : cases) {
        SCOPED_TRACE(c.Area->DBName().toStdString());
        TCampaignList &list = bed.Load(c.Area);
        int withoutSubAreas = 0;
        for (const QString &name : c.Campaigns) {
            SCOPED_TRACE(name.toStdString());
            TCampaign *campaign = list.FindCampaign(name);
            // An assertion that ends the test, because the lines below use the pointer.
            ASSERT_NE(campaign, nullptr);
            // Reading alone must not mark a campaign, or the windows would offer to save something
            // nobody changed.
            EXPECT_TRUE(campaign->IsSaved());
            // The valid range is 1 to 4. An unknown status text reads as 0 and would fall out at
            // the lower end.
            EXPECT_GE(campaign->Status(), csStarted);
            EXPECT_LE(campaign->Status(), csTerminated);
            EXPECT_NE(campaign->Distribution(), 0);
            // An empty slot must not turn up as a change without a time.
            for (int i = 0; i < campaign->Changes().Count(); ++i)
                EXPECT_TRUE(campaign->Changes().GetChange(i)->TimeSet());
            if (campaign->SubAreas().isEmpty())
                ++withoutSubAreas;
            // The sub areas found must belong to the area whose list was loaded, not to another
            // one in the session.
            for (TSubArea *s : campaign->SubAreas())
                EXPECT_EQ(s->Area(), c.Area);
            // Every stored key is a key of the system.
            const QStringList stored = bed.StoredKeys(name).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            EXPECT_EQ(campaign->GetUdataKeys().Count(), stored.size());
            if (campaign->IsDialer()) {
                EXPECT_FALSE(campaign->DialerLocationId().isEmpty());
            }
        }
        EXPECT_EQ(withoutSubAreas, c.WithoutSubAreas);
        EXPECT_FALSE(list.GetSearchableKeys().IsEmpty());
        // Built from the campaigns already loaded, which is how each agent's records find their
        // campaign objects. An agent without any campaign means that this match failed.
        TCampaignAgentList agents(c.Area, &list);
        EXPECT_FALSE(agents.IsEmpty());
        for (TRQObject *o : agents) {
            auto *agent = static_cast<TCampaignAgent *>(o);
            EXPECT_FALSE(agent->Campaigns().IsEmpty()) << agent->DBName().toStdString();
        }
    }
    // A second, separate read of the north. The checks from here on use this list, not the one
    // from the loop.
    TCampaignList &north = bed.Load(bed.North());
    TCampaign *dialer = north.FindCampaign(QStringLiteral("norDialer"));
    ASSERT_NE(dialer->CallerId(), nullptr);
    EXPECT_EQ(dialer->CallerId()->GetId(), 502);
    EXPECT_EQ(dialer->Changes().Count(), 1);
    EXPECT_EQ(north.FindCampaign(QStringLiteral("norSurvey"))->SubAreas().size(), 2);
    // The table formats of both areas' demo campaigns, their columns among the campaign's keys.
    for (TCampaign *campaign : {north.FindCampaign(QStringLiteral("norSpring")),
                                bed.Load(east).FindCampaign(QStringLiteral("eastSales"))}) {
        SCOPED_TRACE(campaign->DBName().toStdString());
        // Checked before position 0 is used in the next line.
        ASSERT_EQ(campaign->GetTableFormats().Count(), 1);
        auto *format = static_cast<TTableFormat *>(campaign->GetTableFormats().GetRQObject(0));
        EXPECT_GE(format->GetColumns().Count(), 2);
    }
    // The timeline's campaigns: times relative to today, the changes of both slots.
    TCampaign *launch = north.FindCampaign(QStringLiteral("norTlLaunch"));
    ASSERT_NE(launch, nullptr);
    ASSERT_EQ(launch->Changes().Count(), 2);
    // The demo's times move with the current day, so they are compared with Now() and not with
    // fixed dates.
    EXPECT_GT(launch->Changes().GetChange(0)->Time(), Now());
    EXPECT_EQ(launch->Changes().GetChange(1)->GetWantedStatus(), int(csStopped));
    TCampaign *history = north.FindCampaign(QStringLiteral("norTlHist"));
    ASSERT_NE(history, nullptr);
    // Times count in days, so this is 365 days back from now.
    EXPECT_LT(history->InitialStartTime(), Now() - 365);
    EXPECT_EQ(history->Status(), int(csTerminated));
    // Together 22. The number covers each campaign of the area, so adding one to the demo data
    // means changing it here.
    EXPECT_EQ(north.Count(), 3 + 5 + 14);
    // The demo's priority strategies: every rule's key among the campaign's keys, every span carrying its
    // strategy.
    struct TPrioCase
    {
        TCampaignList *List;
        const char *Campaign;
        int Strategies;
        int Rules;
    };
    TCampaignList &eastList = bed.Load(east);
    auto *west = new TOrgArea(QStringLiteral("wst"), QStringLiteral("West"), false);
    // As with the east, the area and its sub area join the session before Load, so that the
    // campaigns read can find them.
    west->AddSubArea(new TSubArea(QStringLiteral("west_backoffice"), west, QStringLiteral("West back office"), false));
    west->SetAllSubAreas(true);
    bed.Session.Areas.Add(west);
    TCampaignList &westList = bed.Load(west);
    // Strategies and rules are counted apart because a strategy may hold several rules: eastSales
    // has 3 rules in 2 strategies.
    const TPrioCase prio[] = {{&north, "norSpring", 3, 3},
                              {&eastList, "eastSales", 2, 3},
                              {&north, "norDialer", 1, 1},
                              {&westList, "westHotline", 2, 2}};
    for (const TPrioCase &c : prio) {
        SCOPED_TRACE(c.Campaign);
        TCampaign *campaign = c.List->FindCampaign(QString::fromLatin1(c.Campaign));
        ASSERT_NE(campaign, nullptr);
        TPrioSchedule &schedule = campaign->GetPrioSchedule();
        ASSERT_EQ(schedule.Strategies().Count(), c.Strategies);
        int rules = 0;
        // The expected number is the sum over all strategies of the campaign, not the rules of one
        // of them.
        for (TRQObject *o : schedule.Strategies())
            rules += static_cast<TPrioStrategy *>(o)->GetRules().Count();
        EXPECT_EQ(rules, c.Rules);
        // Days run from 0 to 6. A span whose Object is null has lost the link to its strategy.
        for (int d = 0; d < 7; ++d)
            for (int i = 0; i < schedule.GetDay(d).Count(); ++i)
                EXPECT_NE(schedule.GetDay(d).GetSpan(i)->Object(), nullptr);
        EXPECT_FALSE(schedule.GetScheduleText().isEmpty());
        // Fetching the schedule and its text is still only reading, so the campaign must be as
        // saved as before.
        EXPECT_TRUE(campaign->IsSaved());
    }
    // The demo's treatments read as the treatments window shows them, and its reasons with their feedbacks.
    struct TTreatmentCase
    {
        const char *Campaign;
        const char *Feedback;
        // Part of the key along with the feedback's name: for norDialer, "noAnswer" is listed once
        // as general with "Interval delay" and once as not general with "Pause".
        bool General;
        const char *Caption;
    };
    const TTreatmentCase treatments[] = {
        {"norDialer", "noAnswer", true, "Interval delay"},     {"norDialer", "busy", true, "Delay"},
        {"norDialer", "answeringMachine", true, "Change priority"}, {"norDialer", "noAnswer", false, "Pause"},
        {"norDialer", "ruleNoAnswer", true, "Close"},          {"norDialer", "ruleBusy", true, "Prebook agent"},
        {"norSpring", "reestablishLater", true, "Delay"},      {"norSpring", "noAnswer", true, "Interval delay"},
        {"norSpring", "ruleTotalFeedbacks", true, "Close"},
    };
    for (const TTreatmentCase &c : treatments) {
        SCOPED_TRACE(std::string(c.Campaign) + "/" + c.Feedback);
        TCampFeedbackList feedbacks(north.FindCampaign(QString::fromLatin1(c.Campaign)), nullptr);
        TCampFeedback *found = nullptr;
        // Name and General have to match together. By the name alone the loop could end on the
        // other "noAnswer" entry and compare the wrong caption.
        for (TRQObject *o : feedbacks)
            if (o->DBName() == QLatin1String(c.Feedback) && static_cast<TCampFeedback *>(o)->General() == c.General)
                found = static_cast<TCampFeedback *>(o);
        ASSERT_NE(found, nullptr);
        // A feedback can be in the list without a treatment, so this is checked before
        // GetTreatment is used.
        ASSERT_TRUE(found->HasTreatment());
        EXPECT_EQ(found->GetTreatment()->GuiName(), QString::fromLatin1(c.Caption));
    }
    for (const char *name : {"norDialer", "norSpring"}) {
        TCampaignReasonList reasons(north.FindCampaign(QString::fromLatin1(name)), nullptr);
        ASSERT_EQ(reasons.Count(), 3) << name;
        for (TRQObject *o : reasons) {
            const TCampFeedback *f = static_cast<TCampaignReason *>(o)->Feedback();
            // Each reason must have been linked to a feedback, and that feedback must be one that
            // allows reasons.
            ASSERT_NE(f, nullptr);
            EXPECT_TRUE(f->ReasonAllowed) << f->DBName().toStdString();
        }
        // The list does not own its reasons.
        for (TRQObject *o : reasons)
            delete o;
    }
    // The demo's contact-data windows: both named and filled, an editable name, a number on three lines.
    for (TCampaign *campaign : {north.FindCampaign(QStringLiteral("norSpring")), eastList.FindCampaign(QStringLiteral("eastSales")),
                                westList.FindCampaign(QStringLiteral("westHotline"))}) {
        SCOPED_TRACE(campaign->DBName().toStdString());
        TCampaignAUdataList windows;
        windows.SetCampaign(campaign);
        // Ends the test unless there are exactly two windows, since the loop below goes by the
        // positions 0 and 1.
        ASSERT_EQ(windows.Count(), 2);
        // Both are collected over the two windows together: one fitting key in either window is
        // enough for each.
        bool edit = false, threeLines = false;
        for (int w = 0; w < 2; ++w) {
            EXPECT_FALSE(windows.GetItem(w)->GuiName().isEmpty());
            EXPECT_FALSE(windows.GetItem(w)->Selected().IsEmpty());
            for (TRQObject *o : windows.GetItem(w)->Selected()) {
                auto *key = static_cast<TCampaignAUdataUdata *>(o);
                // The two conditions have to hold for the same key: it is set to be edited and its
                // kind permits it.
                edit = edit || (key->Edit() && key->CanEdit());
                threeLines = threeLines || key->Lines() == 3;
            }
        }
        EXPECT_TRUE(edit);
        EXPECT_TRUE(threeLines);
    }
    EXPECT_EQ(boxes, QStringList());
    // The handler above refers to the local list of boxes, which is destroyed before the bed.
    // Going back to a silent one keeps the bed's clean-up from writing into it.
    SetRestErrorBox([](const QString &) {});
}

} // namespace
