// The demo's telephony rows read through the model as the windows read them.
#include "country.h"
#include "ctisystem.h"
#include "dn.h"
#include "location.h"
#include "telephonybed_helper.h"

#include <gtest/gtest.h>

namespace {

// Loads the demo rows into the server and reads them with the model's own classes. The checks ask
// above all whether references between rows are resolved, since a wrong id in the demo would show
// as a null pointer here.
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
        if (link->NeedsAddresses()) {
            // Both hosts must be there, but a port is asked for the first address alone.
            EXPECT_TRUE(!link->GetHost(1).isEmpty() && link->GetPort(1) > 0 && !link->GetHost(2).isEmpty());
        }
    }
    EXPECT_TRUE(system.FindSwitch(4)->NeedsLink());
    EXPECT_TRUE(system.FindSwitch(1)->UsedByLocation());
    EXPECT_EQ(system.GetPbxNetworkNames(), (QStringList{"Local", "Nordic", "Norway"}));

    TCountryList countries;
    // Each area gets a list of its own with the same countries and switches. Both are passed in so
    // that the locations can find their Country() and Switch() there; they are declared before the
    // lists and outlive them.
    for (TOrgArea *area : {bed.DemoEast(), bed.DemoWest()}) {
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
    // The IVR locations are read without an area.
    TLocationList ivr(nullptr, nullptr, &countries, ltIvr, &system.GetSwitches());
    ASSERT_EQ(ivr.Count(), 2);
    for (TRQObject *o : ivr)
        EXPECT_EQ(static_cast<TLocation *>(o)->IvrGroup()->GuiName(), QStringLiteral("Nordic park group"));
    TLocationBaseList groups(nullptr, nullptr, ltIvrGroup);
    EXPECT_EQ(groups.Count(), 2);
    EXPECT_EQ(bed.MalformedCalls(), QStringList());
}

// Reads the demo's directory numbers for one area and then for the IVR groups. The location list
// is made before each number list, because the numbers look up their Location() in it.
TEST(TelephonyDemo, TheDemoExtensionsPassTheReaders)
{
    TTelephonyBed bed;
    ASSERT_TRUE(bed.Ready()) << bed.Error().toStdString();
    QString error;
    for (const char *file : {"demo_extensions.json", "demo_telephony.json"})
        ASSERT_TRUE(bed.Host().LoadCatalogue(ModelCataloguePath(QString::fromLatin1(file)), &error))
            << error.toStdString();
    TCTISystem system;
    system.LoadAll(false);
    // No countries are given, as this test does not ask for them.
    TLocationList east(bed.DemoEast(), nullptr, nullptr, ltExtension, &system.GetSwitches());
    TDnList dns(bed.DemoEast(), nullptr, &east);
    ASSERT_EQ(dns.Count(), 10);
    QStringList numbers;
    for (int i = 0; i < dns.Count(); ++i) {
        EXPECT_NE(dns.GetItem(i)->Location(), nullptr);
        EXPECT_TRUE(TDn::ValidGuiName(dns.GetItem(i)->GuiName()));
        // One location is picked out, so that the numbers for the group text below are known
        // exactly.
        if (dns.GetItem(i)->LocationName() == QLatin1String("Stockholm"))
            numbers << dns.GetItem(i)->GuiName();
    }
    // A run, a gap and singles: one group text.
    TDnGroup group(bed.DemoEast(), nullptr, QString());
    // The group gets new objects with the same numbers; those in dns stay with their own list.
    for (const QString &n : numbers)
        group.AddDn(new TDn(bed.DemoEast(), nullptr, n));
    // 1147, 1148, 1149 and 1150 follow each other and become one run, while 1160 and 1242 stand
    // alone.
    EXPECT_EQ(group.DisplayText(), QStringLiteral("1147-1150,1160,1242"));
    // The numbers are texts: 0100 keeps its leading zero.
    EXPECT_EQ(dns.GetItem(0)->GuiName(), QStringLiteral("0100"));

    // IVR numbers belong to groups, so the list that they search for their location is one of type
    // ltIvrGroup.
    TLocationList groups(nullptr, nullptr, nullptr, ltIvrGroup, &system.GetSwitches());
    TDnList ivr(nullptr, nullptr, &groups);
    ASSERT_EQ(ivr.Count(), 5);
    for (int i = 0; i < ivr.Count(); ++i)
        EXPECT_NE(ivr.GetItem(i)->Location(), nullptr);
    EXPECT_EQ(bed.MalformedCalls(), QStringList());
}

} // namespace
