// The service node's servers against the test server: the read with its time offset, the writes of the
// nine fields, the address rule, the exclusive master and the administration log.
#include "servicenodeserver.h"
#include "telephonybed_helper.h"

#include "base/batchcall.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ServiceNodeServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        Bed.Exec(QStringLiteral(
            "INSERT INTO sn_server (rq_server_id, rq_server_name, description, ip_address, port_number, "
            "rq_location_id, protocol_version, is_master, is_activated, ivr_statistics, xkq_time_diff) VALUES "
            "(1, 'A', 'first', '10.0.0.1', 5060, 20, '4.2', 1, 1, 1, 0), "
            "(2, 'B', 'second', '10.0.0.2', 5060, 20, '4.2', 0, 1, 0, -3), "
            "(3, 'C', 'off', '10.0.0.3', 5070, 999, '', 0, 0, 0, 12)"));
    }
    void TearDown() override { EXPECT_EQ(Bed.MalformedCalls(), QStringList()); }

    struct TList
    {
        std::unique_ptr<TQuorServerList> List;
        ~TList() { TRQObjectList::FreeAll(List.release()); }
    };
    static TQuorServer *ByName(TQuorServerList &List, const char *Name)
    {
        for (int i = 0; i < List.Count(); ++i)
            if (List.GetItem(i)->GuiName() == QLatin1String(Name))
                return List.GetItem(i);
        return nullptr;
    }

    TTelephonyBed Bed;
};

TEST_F(ServiceNodeServerTest, ReadsEveryFieldWithTheOffsetAndSendsNineFieldsWithoutIt)
{
    TList l{std::make_unique<TQuorServerList>()};
    ASSERT_EQ(l.List->Count(), 3);
    TQuorServer *b = ByName(*l.List, "B");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Id(), 2);
    EXPECT_EQ(b->DBName(), "2");
    EXPECT_TRUE(b->Active());
    EXPECT_FALSE(b->Master());
    EXPECT_EQ(b->IPAddress(), "10.0.0.2");
    EXPECT_EQ(b->PortNumber(), 5060);
    EXPECT_EQ(b->LocationId(), 20);
    EXPECT_EQ(b->ProtocolVersion(), "4.2");
    EXPECT_EQ(b->TimeOffset(), -3);
    EXPECT_TRUE(b->IsSaved());
    // In the order of the reply, not sorted.
    EXPECT_EQ(l.List->GetItem(0)->GuiName(), "A");

    // The same value marks nothing; a description alone goes out as an update of the nine fields.
    b->SetDescription(QStringLiteral("second"));
    b->SetPortNumber(5060);
    EXPECT_TRUE(b->IsSaved());
    b->SetDescription(QStringLiteral("changed"));
    EXPECT_TRUE(b->IsChanged());
    b->SaveToDB(false);
    EXPECT_TRUE(b->IsSaved());
    EXPECT_EQ(Bed.Value(QStringLiteral("SELECT description || '|' || xkq_time_diff || '|' || port_number FROM "
                                       "sn_server WHERE rq_server_id = 2")),
              "changed|-3|5060");
}

TEST_F(ServiceNodeServerTest, AddressAndPortTogetherAreUnique)
{
    TList l{std::make_unique<TQuorServerList>()};
    TQuorServer *a = ByName(*l.List, "A");
    TQuorServer *c = ByName(*l.List, "C");
    struct TCase
    {
        const char *Address;
        int Port;
        bool Unique;
    };
    const TCase cases[] = {
        {"10.0.0.2", 5061, true},  // another port on the same address
        {"10.0.0.2", 5060, false}, // B's address and port
        {"10.0.0.3", -1, true},    // C's address with A's own port
        {"10.0.0.3", 5070, false},
    };
    // The empty address stands for A's own: 10.0.0.1 on 5070 is free.
    EXPECT_TRUE(l.List->IsAddressUnique(a, QString(), 5070));
    for (const TCase &k : cases) {
        EXPECT_EQ(l.List->IsAddressUnique(a, QString::fromLatin1(k.Address), k.Port), k.Unique)
            << k.Address << ":" << k.Port;
    }
    // A deleted server still counts; a server never clashes with itself.
    c->SetDeleted();
    EXPECT_FALSE(l.List->IsAddressUnique(a, QStringLiteral("10.0.0.3"), 5070));
    EXPECT_TRUE(l.List->IsAddressUnique(c, QString(), -1));
}

TEST_F(ServiceNodeServerTest, MasterMovesMarkingExactlyTheTwoServersConcerned)
{
    TList l{std::make_unique<TQuorServerList>()};
    TQuorServer *a = ByName(*l.List, "A");
    TQuorServer *b = ByName(*l.List, "B");
    TQuorServer *c = ByName(*l.List, "C");
    l.List->SetMaster(b);
    EXPECT_FALSE(a->Master());
    EXPECT_TRUE(b->Master());
    EXPECT_TRUE(a->IsChanged());
    EXPECT_TRUE(b->IsChanged());
    EXPECT_TRUE(c->IsSaved());
    l.List->SetMaster(nullptr);
    EXPECT_FALSE(b->Master());
    EXPECT_TRUE(c->IsSaved());
}

TEST_F(ServiceNodeServerTest, AReplyWithoutItsColumnsLeavesTheListEmpty)
{
    // Answered "ok" without running: no columns at all, so no offset column either.
    TSpFault fault;
    fault.StatusOk = true;
    fault.Times = 1;
    Bed.Host().InjectFault(QStringLiteral("RQGetServers_2"), fault);
    TList l{std::make_unique<TQuorServerList>()};
    EXPECT_EQ(l.List->Count(), 0);
    TList again{std::make_unique<TQuorServerList>()};
    EXPECT_EQ(again.List->Count(), 3);
}

TEST_F(ServiceNodeServerTest, WritesAreLoggedOncePerAcceptedChange)
{
    TList l{std::make_unique<TQuorServerList>()};
    auto *n = new TQuorServer(QStringLiteral("New node"));
    EXPECT_TRUE(n->IsNew());
    EXPECT_EQ(n->PortNumber(), 0);
    n->SetIPAddress(QStringLiteral("10.0.0.9"));
    n->SetPortNumber(5080);
    l.List->Add(n);
    std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
    n->BatchSaveToDB(batch.get());
    // A refused one: C's address and port given to B.
    TQuorServer *b = ByName(*l.List, "B");
    b->SetIPAddress(QStringLiteral("10.0.0.3"));
    b->SetPortNumber(5070);
    b->BatchSaveToDB(batch.get());
    TQuorServer *c = ByName(*l.List, "C");
    c->SetDeleted();
    c->BatchSaveToDB(batch.get());
    batch->Execute(bmBundle, false);
    EXPECT_TRUE(n->IsSaved());
    EXPECT_GT(n->Id(), 3);
    EXPECT_EQ(n->DBName(), QString::number(n->Id()));
    EXPECT_TRUE(b->IsChanged());
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT COUNT(*) FROM sn_server WHERE rq_server_id = 3")), 0);
    Bed.Server.Connection().FlushAdminLog();
    EXPECT_EQ(Bed.Column(QStringLiteral("SELECT operation || ' ' || object_category || ' ' || object_name || ' ' || "
                                        "object_gui_description FROM admin_log ORDER BY id")),
              (QStringList{QStringLiteral("new Quor server %1 New node").arg(n->Id()),
                           QStringLiteral("delete Quor server 3 C")}));
}

TEST_F(ServiceNodeServerTest, TheAddressRuleAndTheServersRefusals)
{
    struct TCase
    {
        const char *Address;
        bool Valid;
    };
    const TCase cases[] = {{"10.0.0.1", true}, {" 10. 0.0 .1", true}, {"10.0.0", false},
                           {"10.0.0.256", false}, {"10.0.a.1", false}, {"", false}};
    for (const TCase &k : cases) {
        QString err;
        EXPECT_EQ(TQuorServer::ValidValue(QString::fromLatin1(k.Address), err), k.Valid) << k.Address;
        EXPECT_EQ(err.isEmpty(), k.Valid) << k.Address;
        if (!k.Valid) {
            EXPECT_TRUE(err.startsWith(QStringLiteral("Invalid IP address\n"))) << err.toStdString();
        }
    }
    // The server refuses an empty name, an address that is no dotted IPv4 address, and an unknown id.
    TList l{std::make_unique<TQuorServerList>()};
    auto *bad = new TQuorServer(QStringLiteral("Bad"));
    bad->SetIPAddress(QStringLiteral("host.example"));
    l.List->Add(bad);
    std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
    bad->BatchSaveToDB(batch.get());
    batch->Execute(bmBundle, false);
    EXPECT_TRUE(bad->IsNew());
    EXPECT_EQ(batch->GetItem(0)->ResultCode(), 41302);
}

} // namespace
