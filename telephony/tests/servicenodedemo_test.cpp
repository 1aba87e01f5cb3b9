// The demo's service-node servers and log-ins read through the model as the windows read them.
#include "location.h"
#include "servicenodeaccount.h"
#include "servicenodeserver.h"
#include "telephonybed_helper.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Loads the demo catalogues into a bed and passes each server and log-in through the same checks
// the model applies to entered values. The counts at the end pin down the mix the demo is meant to
// show.
TEST(ServiceNodeDemo, TheDemoServersAndLoginsPassTheReaders)
{
    TTelephonyBed bed;
    ASSERT_TRUE(bed.Ready()) << bed.Error().toStdString();
    QString error;
    for (const char *file : {"demo_sn_servers_logins.json", "demo_telephony.json"})
        ASSERT_TRUE(bed.Host().LoadCatalogue(ModelCataloguePath(QString::fromLatin1(file)), &error))
            << error.toStdString();
    QStringList warnings;
    // The handler refers to a local variable, so it is removed again before the test ends.
    SetSnAccountWarning([&](const QString &Text) { warnings << Text; });

    TLocationBaseList ivr(nullptr, nullptr, ltIvr);
    auto *servers = new TQuorServerList;
    ASSERT_EQ(servers->Count(), 3);
    int masters = 0, unknownLocations = 0;
    for (int i = 0; i < servers->Count(); ++i) {
        TQuorServer *s = servers->GetItem(i);
        QString err;
        EXPECT_TRUE(TQuorServer::ValidValue(s->IPAddress(), err)) << s->IPAddress().toStdString();
        // An empty address and port -1 stand for the server's own values, so this asks whether
        // another server already uses them.
        EXPECT_TRUE(servers->IsAddressUnique(s, QString(), -1));
        EXPECT_TRUE(s->PortNumber() > 0 && s->PortNumber() <= 65535);
        masters += s->Master() ? 1 : 0;
        unknownLocations += ivr.FindById(s->LocationId()) ? 0 : 1;
    }
    EXPECT_EQ(masters, 1);
    // One demo server deliberately names a location that the IVR list does not have.
    EXPECT_EQ(unknownLocations, 1);
    TRQObjectList::FreeAll(servers);

    auto *accounts = new TSnAccountList;
    int appSrv = 0, ivrAccounts = 0, predefined = 0, loggedIn = 0, never = 0;
    for (int i = 0; i < accounts->Count(); ++i) {
        TSnAccount *a = accounts->GetItem(i);
        QString err;
        EXPECT_TRUE(a->CheckGuiName(a->GuiName(), err)) << a->GuiName().toStdString();
        // For application servers GetPassword decrypts the stored form; an unreadable one would
        // give an empty text and a warning.
        EXPECT_TRUE(a->CheckPassword(a->GetPassword(), err)) << a->GuiName().toStdString();
        (a->ClientApplicationId() == 12 ? appSrv : ivrAccounts) += 1;
        predefined += a->Predefined() ? 1 : 0;
        loggedIn += a->ClientApplicationId() == 12 && a->LoggedIn() ? 1 : 0;
        // An account that never logged in reads as a negative time, not as zero.
        never += a->LastLogin() <= 0 ? 1 : 0;
    }
    EXPECT_EQ(appSrv, 2);
    EXPECT_EQ(ivrAccounts, 5);
    EXPECT_EQ(predefined, 2);
    EXPECT_EQ(loggedIn, 1);
    EXPECT_EQ(never, 2);
    EXPECT_TRUE(warnings.isEmpty());
    TRQObjectList::FreeAll(accounts);
    SetSnAccountWarning(nullptr);
    EXPECT_EQ(bed.MalformedCalls(), QStringList());
}

} // namespace
