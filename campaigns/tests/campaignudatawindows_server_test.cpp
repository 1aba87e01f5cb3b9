// A campaign's contact-data windows read against the test server: rows of a window the campaign lacks are
// logged and left out, keys of the wrong type never get edit, and placing and moving keys in the model.
#include "campaignbed_helper.h"

#include "campaigns/campaignudatawindows.h"

#include <gtest/gtest.h>

namespace {

QStringList UwNames(const TRQObjectList &List)
{
    QStringList names;
    for (TRQObject *o : List)
        names << o->DBName();
    return names;
}

TEST(CampaignUdataWindows, ReadPlacedAndMoved)
{
    TCampaignBed bed;
    ASSERT_TRUE(bed.Ready()) << bed.Error().toStdString();
    bed.Exec("INSERT INTO campaign_udata_key (campaign_name, udata_key) VALUES ('northSales', 'isVip'), ('northSales', 'prio')");
    bed.Exec("INSERT INTO campaign_window_udata (campaign_name, window_no, pos, udata_key, edit, lines) VALUES "
             "('northSales', 1, 1, 'isVip', 1, 3), ('northSales', 3, 0, 'prio', 0, 1)");
    TModelLogCapture log;
    TCampaignAUdataList windows;
    windows.SetCampaign(bed.Load(bed.North()).FindCampaign(QStringLiteral("northSales")));
    ASSERT_EQ(windows.Count(), 2);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Unknown UData window id 3"))) << log.Text().toStdString();
    TCampaignAUdata *w1 = windows.FindWindow(1);
    ASSERT_NE(w1, nullptr);
    EXPECT_EQ(w1->GuiName(), QStringLiteral("Customer"));
    EXPECT_EQ(UwNames(w1->Selected()), (QStringList{"customerName", "isVip"}));
    auto *vip = static_cast<TCampaignAUdataUdata *>(w1->Selected().GetRQObject(1));
    // Stored with edit, but a "read" key cannot be edited by the agent.
    EXPECT_FALSE(vip->CanEdit());
    EXPECT_EQ(vip->Lines(), 3);
    EXPECT_TRUE(w1->IsSaved());
    // A key placed on row 1 sends the former one back; a row without key gives its key back; moving by 0
    // does nothing.
    auto *prio = static_cast<TCampaignAUdataUdata *>(w1->Available().GetRQObject(w1->Available().IndexOfDBName("prio")));
    w1->SetKey(1, prio);
    EXPECT_EQ(UwNames(w1->Selected()), (QStringList{"prio", "isVip"}));
    EXPECT_TRUE(UwNames(w1->Available()).contains(QStringLiteral("customerName")));
    EXPECT_EQ(prio->Value(), QStringLiteral("0"));
    w1->MoveKey(0, 0);
    EXPECT_EQ(UwNames(w1->Selected()), (QStringList{"prio", "isVip"}));
    w1->MoveKey(0, 1);
    EXPECT_EQ(UwNames(w1->Selected()), (QStringList{"isVip", "prio"}));
    w1->SetKey(2, nullptr);
    EXPECT_EQ(UwNames(w1->Selected()), QStringList{"isVip"});
    EXPECT_FALSE(w1->IsSaved());
    windows.SaveWindows();
    EXPECT_EQ(bed.Column("SELECT udata_key || '/' || pos FROM campaign_window_udata WHERE campaign_name = 'northSales' "
                         "AND window_no = 1 ORDER BY pos"),
              QStringList{"isVip/0"});
    EXPECT_TRUE(w1->IsSaved());
}

// The windows are in their campaign's organisation area, and a key placed again is never placed twice: on
// its own row nothing changes; on another row it moves there, replacing that row's key, or goes last.
TEST(CampaignUdataWindows, InTheCampaignsAreaAndEachKeyOnce)
{
    TCampaignBed bed;
    ASSERT_TRUE(bed.Ready()) << bed.Error().toStdString();
    bed.Exec("INSERT INTO campaign_udata_key (campaign_name, udata_key) VALUES ('northSales', 'isVip'), ('northSales', 'prio')");
    bed.Exec("INSERT INTO campaign_window_udata (campaign_name, window_no, pos, udata_key, edit, lines) VALUES "
             "('northSales', 1, 1, 'isVip', 1, 3), ('northSales', 1, 2, 'prio', 1, 1)");
    TCampaign *campaign = bed.Load(bed.North()).FindCampaign(QStringLiteral("northSales"));
    ASSERT_NE(campaign, nullptr);
    ASSERT_NE(campaign->OrgArea(), nullptr);
    const struct
    {
        int Row;
        QStringList Selected;
        QString Returned; // the key back among the available ones
    } cases[] = {{2, {"customerName", "isVip", "prio"}, QString()},
                 {1, {"isVip", "prio"}, "customerName"},
                 {3, {"customerName", "isVip"}, "prio"},
                 {4, {"customerName", "prio", "isVip"}, QString()}};
    for (const auto &c : cases) {
        TCampaignAUdataList windows;
        windows.SetCampaign(campaign);
        TCampaignAUdata *w1 = windows.FindWindow(1);
        ASSERT_NE(w1, nullptr);
        EXPECT_EQ(w1->OrgArea(), campaign->OrgArea());
        ASSERT_EQ(UwNames(w1->Selected()), (QStringList{"customerName", "isVip", "prio"}));
        auto *vip = static_cast<TCampaignAUdataUdata *>(w1->Selected().GetRQObject(1));
        w1->SetKey(c.Row, vip);
        EXPECT_EQ(UwNames(w1->Selected()), c.Selected) << c.Row;
        EXPECT_EQ(w1->Available().IndexOfObject(vip), -1) << c.Row;
        if (!c.Returned.isEmpty())
            EXPECT_GE(w1->Available().IndexOfDBName(c.Returned), 0) << c.Row;
        EXPECT_EQ(w1->IsSaved(), c.Row == 2) << c.Row;
    }
}

} // namespace
