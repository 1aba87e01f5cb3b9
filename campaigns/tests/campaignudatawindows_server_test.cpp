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

} // namespace
