// The demo's telephony rows read through the model as the windows read them.
#include "country.h"
#include "ctisystem.h"
#include "location.h"
#include "telephonybed_helper.h"

#include <gtest/gtest.h>

namespace {

TEST(TelephonyDemo, TheDemoRowsPassTheReaders)
{
    TTelephonyBed bed;
    ASSERT_TRUE(bed.Ready()) << bed.Error().toStdString();
    QString error;
    ASSERT_TRUE(bed.Host().LoadCatalogue(ModelCataloguePath(QStringLiteral("demo_telephony.json")), &error))
        << error.toStdString();
    TCTISystem system;
    system.LoadAll(false);
    ASSERT_EQ(system.Engines().Count(), 2);
    EXPECT_FALSE(system.FindEngine(2)->IsActive());
    ASSERT_EQ(system.GetSwitches().Count(), 4);
    ASSERT_EQ(system.Links().Count(), 3);
    for (TRQObject *o : system.Links()) {
        auto *link = static_cast<TCTLink *>(o);
        EXPECT_NE(link->Engine(), nullptr) << link->GuiName().toStdString();
        EXPECT_NE(link->Switch(), nullptr) << link->GuiName().toStdString();
        // A link that needs addresses has them.
        if (link->NeedsAddresses())
            EXPECT_TRUE(!link->GetHost(1).isEmpty() && link->GetPort(1) > 0 && !link->GetHost(2).isEmpty());
    }
    EXPECT_TRUE(system.FindSwitch(4)->NeedsLink());
    EXPECT_TRUE(system.FindSwitch(1)->UsedByLocation());
    EXPECT_EQ(system.GetPbxNetworkNames(), (QStringList{"Local", "Nordic", "Norway"}));

    TCountryList countries;
    for (TOrgArea *area : {bed.East(), bed.West()}) {
        TLocationList list(area, nullptr, &countries, ltExtension, &system.GetSwitches());
        ASSERT_EQ(list.Count(), 2);
        for (TRQObject *o : list) {
            auto *loc = static_cast<TLocation *>(o);
            EXPECT_TRUE(TLocation::ValidDBName(loc->DBName()));
            EXPECT_NE(loc->Country(), nullptr) << loc->GuiName().toStdString();
            EXPECT_NE(loc->Switch(), nullptr) << loc->GuiName().toStdString();
            EXPECT_TRUE(TLocation::ValidPrefix(loc->PrefixDn()));
            EXPECT_TRUE(TLocation::ValidStartupSequence(loc->StartupSequence()));
            EXPECT_TRUE(TLocation::ValidAssocNumber(loc->AssocDnNumber()));
        }
    }
    TLocationList ivr(nullptr, nullptr, &countries, ltIvr, &system.GetSwitches());
    ASSERT_EQ(ivr.Count(), 2);
    for (TRQObject *o : ivr)
        EXPECT_EQ(static_cast<TLocation *>(o)->IvrGroup()->GuiName(), QStringLiteral("Nordic park group"));
    TLocationBaseList groups(nullptr, nullptr, ltIvrGroup);
    EXPECT_EQ(groups.Count(), 2);
    EXPECT_EQ(bed.MalformedCalls(), QStringList());
}

} // namespace
