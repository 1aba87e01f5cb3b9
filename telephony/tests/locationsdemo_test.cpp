// The demo rows of the locations window read as the window reads them: a linkable switch without links
// used by a location whose switch needs a domain and has one.
#include "ctisystem.h"
#include "location.h"
#include "telephonybed_helper.h"

#include <gtest/gtest.h>

TEST(LocationsDemo, TheDemoRowsPassTheReaders)
{
    TTelephonyBed bed;
    ASSERT_TRUE(bed.Ready()) << bed.Error().toStdString();
    QString error;
    for (const char *file : {"demo_telephony.json", "demo_locations.json"})
        ASSERT_TRUE(bed.Host().LoadCatalogue(ModelCataloguePath(QString::fromLatin1(file)), &error))
            << error.toStdString();
    TCTISystem system;
    system.LoadAll(false);
    TLocationList west(bed.DemoWest(), nullptr, nullptr, ltExtension, &system.GetSwitches());
    TLocation *bergen = nullptr;
    for (int i = 0; i < west.Count(); ++i)
        if (west.GetItem(i)->DBName() == QLatin1String("1103"))
            bergen = west.GetItem(i);
    ASSERT_NE(bergen, nullptr);
    ASSERT_NE(bergen->Switch(), nullptr);
    EXPECT_EQ(bergen->Switch()->GuiName(), QStringLiteral("Vandro Bergen"));
    EXPECT_TRUE(bergen->Switch()->NeedsLink());
    ASSERT_NE(bergen->Switch()->SwitchType(), nullptr);
    EXPECT_TRUE(bergen->Switch()->SwitchType()->NeedsAddresses());
    EXPECT_EQ(bergen->SwitchCustomerId(), QStringLiteral("bergen.pbx.example"));
    EXPECT_TRUE(TLocation::ValidStartupSequence(bergen->StartupSequence()));
    EXPECT_EQ(bed.MalformedCalls(), QStringList());
}
