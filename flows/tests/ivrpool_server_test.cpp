// Gateways with their types and IVR pools with their gateways against the test server's IVR database.
#include "dialogflow.h"
#include "flowtestbed_helper.h"
#include "gateway.h"
#include "ivrpool.h"

#include "base/textutils.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the gateway and IVR pool lists against a test server through a fake session. Each test
// builds the lists, which fill themselves from the database, then changes objects, saves them and
// reads the tables back with SQL, so that the object's state and the server's row are both
// checked. Pools hold gateways and gateways know their pools, but that link exists only after
// SetGatewayList, so the pool tests call it before they touch a gateway set. Session is declared
// before the scope that refers to it and is therefore destroyed after it.
class IvrPoolServerTest : public ::testing::Test
{
protected:
    TFakeSession Session;
    TSessionScope Scope{Session};
    TFlowServer Server;

    void SetUp() override
    {
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        // The catalogue is loaded only when the host does not hold it yet; a failed load ends the
        // test with the loader's own text.
        if (!Server.Host().Catalogues().contains(QStringLiteral("phrases"))) {
            QString error;
            ASSERT_TRUE(Server.Host().LoadCatalogue(CataloguePath(QStringLiteral("phrases.json")), &error))
                << error.toStdString();
        }
    }
    void TearDown() override
    {
        // The check has to come before the clearing, or a malformed call made by the test would go
        // unseen.
        EXPECT_TRUE(Server.Host().MalformedCalls().isEmpty());
        Server.Host().ClearMalformedCalls();
    }
    // Names in the order the pool holds them. A pool's gateway set is null until SetGatewayList
    // has been called, so use this only afterwards.
    QStringList PoolGateways(const TIvrPool *Pool)
    {
        QStringList names;
        for (int i = 0; i < Pool->Gateways()->Count(); ++i)
            names << Pool->Gateways()->GetItem(i)->GuiName();
        return names;
    }
};

} // namespace

TEST_F(IvrPoolServerTest, GatewaysWithTheirTypes)
{
    TGatewayList gateways(nullptr);
    ASSERT_EQ(gateways.Types()->Count(), 3);
    EXPECT_TRUE(gateways.Types()->FindType(2)->IsType2());
    EXPECT_FALSE(gateways.Types()->FindType(1)->IsType2());
    ASSERT_EQ(gateways.Count(), 3);
    TMediaGateway *south = gateways.FindGateway(2);
    EXPECT_EQ(south->GetValue(), QStringLiteral("10.0.0.2"));
    EXPECT_TRUE(south->IsActivated());
    EXPECT_TRUE(south->MediaRelay());
    EXPECT_EQ(south->GatewayGroup(), 1);
    EXPECT_EQ(south->GatewayType(), gateways.Types()->FindType(2));
    EXPECT_TRUE(south->IsSaved());

    // An unknown type reads as none and is saved as 0.
    TMediaGateway *spare = gateways.FindGateway(3);
    EXPECT_EQ(spare->GatewayType(), nullptr);
    // The new group gives the save something to write. The row then reads "0 4": type 0 for the
    // missing type, group 4 from here.
    spare->SetGatewayGroup(4);
    spare->SaveToDB();
    EXPECT_TRUE(spare->IsSaved());
    EXPECT_EQ(Server.Value("SELECT gateway_type_id || ' ' || gateway_group FROM gateway WHERE gateway_id = 3"),
              QStringLiteral("0 4"));

    // The address check.
    QString err;
    EXPECT_TRUE(south->CheckValue(QStringLiteral("192.168.1.20"), err));
    // One part too few, a part above 255, a letter among the digits, and nothing at all.
    for (const char *bad : {"10.0.0", "10.0.0.256", "10.a.0.1", ""}) {
        EXPECT_FALSE(south->CheckValue(QString::fromLatin1(bad), err)) << bad;
        EXPECT_TRUE(err.startsWith(QLatin1String("Invalid IP address"))) << err.toStdString();
    }

    // A new gateway takes the id the server gives.
    auto *added = new TMediaGateway(QStringLiteral("10.1.1.1"), QStringLiteral("0"), QStringLiteral("gw-new"));
    gateways.Add(added);
    added->SetGatewayType(gateways.Types()->FindType(1));
    added->SetIsActivated(true);
    added->SetMediaRelay(true);
    added->SaveToDB();
    EXPECT_TRUE(added->IsSaved());
    EXPECT_EQ(added->Id(), 4);
    EXPECT_EQ(Server.Value("SELECT gateway_name || ' ' || ip_address || ' ' || is_activated || ' ' || "
                           "gateway_type_id || ' ' || media_relay FROM gateway WHERE gateway_id = 4"),
              QStringLiteral("gw-new 10.1.1.1 1 1 1"));
    added->SetDeleted();
    added->SaveToDB();
    EXPECT_EQ(Server.Value("SELECT COUNT(*) FROM gateway WHERE gateway_id = 4"), QStringLiteral("0"));
    // One entry for each of the three saves above: the spare gateway changed, the new one
    // inserted, the same one deleted.
    EXPECT_EQ(Session.Logged.size(), 3);
    EXPECT_EQ(Session.Logged.first().ClassName, QStringLiteral("dialogueFlow"));
}

TEST_F(IvrPoolServerTest, PoolsWithTheirGateways)
{
    TGatewayList gateways(nullptr);
    TDialogFlowList flows;
    TIvrPoolList &pools = flows.GetIvrPools();
    ASSERT_EQ(pools.Count(), 4);
    EXPECT_EQ(&flows.GetIvrPools(), &pools);
    EXPECT_EQ(pools.PoolTypeNames().value(1), QStringLiteral("Standard")) << "the first name read wins";
    EXPECT_EQ(pools.PoolTypeNames().value(2), QStringLiteral("Gateway"));
    EXPECT_EQ(pools.FindPool(1)->Gateways(), nullptr);

    // From here on the pools read their links and resolve them to the gateway objects of this
    // list.
    pools.SetGatewayList(&gateways);
    TIvrPool *main = pools.FindPool(2);
    TIvrPool *backup = pools.FindPool(3);
    EXPECT_EQ(PoolGateways(main), (QStringList{"gw-north", "gw-south"}));
    EXPECT_EQ(PoolGateways(backup), QStringList{"gw-south"});
    EXPECT_EQ(gateways.FindGateway(1)->PoolNames(), QStringLiteral("Gateway pool")) << "type-1 link skipped";
    EXPECT_EQ(gateways.FindGateway(2)->PoolNames(), QStringLiteral("Gateway pool,Backup gateways"));
    for (int i = 0; i < pools.Count(); ++i)
        EXPECT_TRUE(pools.GetItem(i)->IsSaved()) << "links read while loading leave the pools saved";

    // The editor's add marks the pool; its save sends the whole set.
    EXPECT_EQ(backup->AddGateway(gateways.FindGateway(2), false), 0) << "already held";
    EXPECT_TRUE(backup->IsSaved());
    // Unlike the repeated add above, this one changes the set, so the pool counts as changed
    // although its own fields do not.
    backup->AddGateway(gateways.FindGateway(3), false);
    EXPECT_TRUE(backup->IsChildChanged());
    backup->SaveToDB();
    EXPECT_TRUE(backup->IsSaved());
    EXPECT_EQ(Server.Column("SELECT gateway_id FROM ivr_pool_gateway WHERE ivr_pool_id = 3 ORDER BY 1"),
              (QStringList{"2", "3"}));

    // Removing the last gateway sends an empty list.
    backup->RemoveGateway(gateways.FindGateway(2));
    backup->RemoveGateway(gateways.FindGateway(3));
    EXPECT_TRUE(backup->IsChildChanged());
    backup->SaveToDB();
    EXPECT_EQ(Server.Count("SELECT * FROM ivr_pool_gateway WHERE ivr_pool_id = 3"), 0);
    // Removal works on both sides: the gateway forgets the pool as well.
    EXPECT_TRUE(gateways.FindGateway(3)->Pools().isEmpty());

    // A re-read keeps the gateways that are still there and takes the others out of their pools.
    TMediaGateway *south = gateways.FindGateway(2);
    // The main pool held gateways 1 and 2. With 1 gone it must end with gateway 2 alone, under its
    // new name, and without being marked as changed.
    Server.Host().Exec("DELETE FROM ivr_pool_gateway WHERE gateway_id = 1");
    Server.Host().Exec("DELETE FROM gateway WHERE gateway_id = 1");
    Server.Host().Exec("UPDATE gateway SET gateway_name = 'gw-south-2' WHERE gateway_id = 2");
    gateways.Load(nullptr);
    EXPECT_EQ(gateways.Count(), 2);
    EXPECT_EQ(gateways.FindGateway(2), south);
    EXPECT_EQ(south->GuiName(), QStringLiteral("gw-south-2"));
    EXPECT_TRUE(south->IsSaved());
    EXPECT_EQ(PoolGateways(main), QStringList{"gw-south-2"});
    EXPECT_TRUE(main->IsSaved());

    // Another gateway list: the sets are read anew from it.
    TGatewayList other(nullptr);
    pools.SetGatewayList(&other);
    EXPECT_TRUE(south->Pools().isEmpty());
    EXPECT_EQ(main->Gateways()->GetItem(0), other.FindGateway(2));
    // Locals are destroyed in reverse order, so the second list goes before the flows that own the
    // pools. The pools let go of it first.
    pools.SetGatewayList(nullptr);
}

TEST_F(IvrPoolServerTest, AFailedSaveKeepsThePoolChanged)
{
    TGatewayList gateways(nullptr);
    TIvrPoolList pools(nullptr);
    pools.SetGatewayList(&gateways);
    TIvrPool *main = pools.FindPool(2);
    main->AddGateway(gateways.FindGateway(3), false);
    // Changing the type behind the pool's back makes the server refuse its gateways. The pending
    // third gateway stays pending, and the two stored links stay as they were.
    Server.Host().Exec("UPDATE ivr_pool SET ivr_pool_type_id = 1 WHERE ivr_pool_id = 2");
    EXPECT_THROW(main->SaveToDB(), ERQDatabaseException);
    EXPECT_TRUE(main->IsChildChanged());
    EXPECT_EQ(Server.Count("SELECT * FROM ivr_pool_gateway WHERE ivr_pool_id = 2"), 2);
}
