// Contact-data keys against the test server: keys added, changed and deleted
// with their log rows, the subsets of the contact source types read and
// saved membership by membership, and the keys of an area's campaigns.
#include "base/exceptions.h"
#include "model/udata.h"
#include "modeltestbed_helper.h"

#include <gtest/gtest.h>

namespace {

// Each test starts with the full key list read from the server. The session records logged changes
// and transaction steps, which the tests compare afterwards.
class UdataServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        QString error;
        ASSERT_TRUE(Server.Host().LoadCatalogue(ModelCataloguePath(QStringLiteral("udata.json")), &error))
            << error.toStdString();
        SetRestErrorBox([this](const QString &m) { Boxes << m; });
        Server.Attach(Session);
        // CreateFromDB returns a list that the caller owns, and the fixture takes it over here.
        Keys.reset(TUdataList::CreateFromDB());
    }
    void TearDown() override
    {
        // SetUp may have stopped before the list was read, hence the check. The pointer is
        // released first so that FreeAll alone disposes of the list and the destructor does not
        // delete it again.
        if (Keys)
            TRQObjectList::FreeAll(Keys.release());
        SetRestErrorBox({});
        EXPECT_TRUE(Server.Host().MalformedCalls().isEmpty());
    }
    QStringList Rows(const QString &Sql) { return Server.Column(Sql); }
    // Reads the memberships from the server's table, sorted by key, so it shows what was really
    // saved and not what the subset in memory believes.
    QStringList Subset(const QString &Type)
    {
        return Rows(
            QStringLiteral("SELECT udata_key FROM udata_subset WHERE contact_source_type = '%1' ORDER BY "
                           "udata_key")
                .arg(Type));
    }
    QStringList KeysOf(const TRQObjectList &List)
    {
        QStringList k;
        for (TRQObject *o : List)
            k << o->DBName();
        return k;
    }
    // Flattens each logged change to operation, class and name, for example "new/udata/orderNo",
    // so that the order of the entries is compared too.
    QStringList LoggedOps()
    {
        QStringList ops;
        for (const TLoggedChange &c : Session.Logged)
            ops << c.Operation + u'/' + c.ClassName + u'/' + c.Name;
        return ops;
    }
    // Gives nullptr when the list has no such key.
    TUdata *Key(const QString &Name) { return Keys->FindKey(Name); }

    TModelServer Server;
    TFakeSession Session;
    TSessionScope Scope{Session};
    std::unique_ptr<TUdataList> Keys;
    QStringList Boxes;
};

// The same SaveToDB call adds, changes or deletes, depending on the state the object is in, and
// each successful save leaves one log row.
TEST_F(UdataServer, AKeyIsAddedChangedAndDeletedWithItsLogRows)
{
    auto *order = new TUdata(QString(), QStringLiteral("orderNo"), QStringLiteral("Order number"), true);
    Keys->Add(order);
    order->SaveToDB(true);
    EXPECT_TRUE(order->IsSaved());
    EXPECT_EQ(Rows("SELECT gui_description || '/' || stat_mode FROM udata WHERE udata_key = 'orderNo'"),
              QStringList{QStringLiteral("Order number/throw")});

    order->SetGuiName(QStringLiteral("Order"));
    // Storing statistics is off for a new key, which the table shows as "throw"; switching it on
    // gives "store".
    order->SetStoreStat(true);
    order->SaveToDB(true);
    EXPECT_EQ(Rows("SELECT gui_description || '/' || stat_mode FROM udata WHERE udata_key = 'orderNo'"),
              QStringList{QStringLiteral("Order/store")});

    // The key is just marked here; the save removes the row. The object is not used afterwards.
    order->SetDeleted();
    order->SaveToDB(true);
    EXPECT_TRUE(Rows("SELECT udata_key FROM udata WHERE udata_key = 'orderNo'").isEmpty());
    EXPECT_EQ(LoggedOps(),
              (QStringList{QStringLiteral("new/udata/orderNo"), QStringLiteral("modify/udata/orderNo"),
                           QStringLiteral("delete/udata/orderNo")}));
}

TEST_F(UdataServer, ARefusedAddRaisesAndLogsNothing)
{
    auto *twin = new TUdata(QString(), QStringLiteral("prio"), QStringLiteral("Second priority"), true);
    Keys->Add(twin);
    // A try block instead of EXPECT_THROW, because the fields of the exception are examined.
    try {
        twin->SaveToDB(true);
        FAIL() << "the add of a taken key passed";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 3);
        // SPName is the procedure called on the server, ProcedureName the client method that
        // called it.
        EXPECT_EQ(e.SPName(), QStringLiteral("AUdataAddKey"));
        EXPECT_EQ(e.ProcedureName(), QStringLiteral("AddToDB"));
        EXPECT_TRUE(e.ParamText().contains(QStringLiteral("udata_key=\"prio\"")))
            << e.ParamText().toStdString();
    }
    // After the refusal the key is still new, so a later save would try the add again and not a
    // change.
    EXPECT_TRUE(twin->IsNew());
    EXPECT_TRUE(Session.Logged.isEmpty());
}

TEST_F(UdataServer, ASubsetIsReadOnceAndCached)
{
    TUdataSubset *ivr = Keys->GetSubset(QStringLiteral("ivr"));
    ASSERT_NE(ivr, nullptr);
    // Sorted by display name: Customer name, Language, Priority.
    EXPECT_EQ(KeysOf(*ivr), (QStringList{"customerName", "language", "prio"}));
    EXPECT_TRUE(ivr->EntriesSaved());
    // A subset holds pointers to the keys of the main list, not copies, so an edit of a key is
    // seen in both.
    EXPECT_EQ(ivr->GetItem(0), Key(QStringLiteral("customerName")));
    // The row is added behind the cache: GetSubset must still return the same object with its
    // three entries.
    Server.Host().Exec("INSERT INTO udata_subset (contact_source_type, udata_key) VALUES ('ivr', 'isVip')");
    EXPECT_EQ(Keys->GetSubset(QStringLiteral("ivr")), ivr);
    EXPECT_EQ(ivr->Count(), 3);
    // Read again: a key the list did not have is made and joins the list.
    Server.Host().Exec("INSERT INTO udata (udata_key, gui_description) VALUES ('lateKey', 'Late key')");
    Server.Host().Exec("INSERT INTO udata_subset (contact_source_type, udata_key) VALUES ('ivr', 'lateKey')");
    const int before = Keys->Count();
    // Reading again refills the existing object, so pointers to the subset stay valid. The three
    // entries become five with isVip and lateKey, but the key list grows by one, as it already had
    // isVip.
    EXPECT_EQ(Keys->ReadSubsetFromDB(QStringLiteral("ivr")), ivr);
    EXPECT_EQ(ivr->Count(), 5);
    ASSERT_NE(Key(QStringLiteral("lateKey")), nullptr);
    EXPECT_EQ(Keys->Count(), before + 1);
    EXPECT_TRUE(Key(QStringLiteral("lateKey"))->IsSaved());
    // After dropping, the next request builds a new subset instead of returning the cached one.
    Keys->DropSubset(QStringLiteral("ivr"));
    EXPECT_NE(Keys->GetSubset(QStringLiteral("ivr")), ivr);
}

// A membership has its own state, separate from that of the key. Saving a subset must follow the
// memberships alone, so the test mixes in a renamed key, an unrelated new key and an edit of
// another subset, and none of these may be saved or lost.
TEST_F(UdataServer, SavingASubsetWritesItsMembershipsAloneAndLeavesTheKeysStates)
{
    TUdataSubset *ivr = Keys->GetSubset(QStringLiteral("ivr"));
    TUdataSubset *chat = Keys->GetSubset(QStringLiteral("chat"));
    TUdata *prio = Key(QStringLiteral("prio"));
    TUdata *vip = Key(QStringLiteral("isVip"));
    TUdata *phone = Key(QStringLiteral("phoneNumber2"));
    prio->SetGuiName(QStringLiteral("Urgency")); // renamed meanwhile: its own edit
    ivr->AddKey(vip);
    ivr->RemoveKey(Key(QStringLiteral("language")));
    chat->AddKey(phone); // put into another subset
    auto *fresh = new TUdata(QString(), QStringLiteral("freshKey"), QStringLiteral("Fresh"), true);
    Keys->Add(fresh); // merely new as a key: not a member of anything

    Keys->SaveSubsetToDB(QStringLiteral("ivr"));

    EXPECT_EQ(Subset(QStringLiteral("ivr")), (QStringList{"customerName", "isVip", "prio"}));
    EXPECT_EQ(Subset(QStringLiteral("chat")), (QStringList{"customerName", "language"}));
    EXPECT_TRUE(ivr->EntriesSaved());
    // Three entries were read, one was added and one removed; the removed entry is gone after the
    // save, which leaves three.
    EXPECT_EQ(ivr->Entries().Count(), 3);
    // The rename is still pending: saving the subset neither writes it nor clears its mark.
    EXPECT_TRUE(prio->IsSelfChanged());
    EXPECT_TRUE(fresh->IsNew());
    ASSERT_NE(chat->Entries().Find(phone), nullptr);
    // The pending entry in the other subset is untouched and waits for that subset's own save
    // below.
    EXPECT_TRUE(chat->Entries().Find(phone)->IsNew());
    EXPECT_EQ(Session.Transactions, (QStringList{"begin", "commit"}));

    Keys->SaveSubsetToDB(QStringLiteral("chat"));
    EXPECT_EQ(Subset(QStringLiteral("chat")), (QStringList{"customerName", "language", "phoneNumber2"}));
    EXPECT_TRUE(chat->EntriesSaved());
    EXPECT_TRUE(prio->IsSelfChanged());
}

// Result 2 means that the membership is already there, which is the wanted outcome, so it counts
// as saved and not as an error.
TEST_F(UdataServer, CodeTwoSettlesThatMembershipAndTheLoopGoesOn)
{
    TUdataSubset *ivr = Keys->GetSubset(QStringLiteral("ivr"));
    // Another administrator added the key meanwhile: the server answers 2 for it.
    Server.Host().Exec("INSERT INTO udata_subset (contact_source_type, udata_key) VALUES ('ivr', 'isVip')");
    ivr->AddKey(Key(QStringLiteral("isVip")));
    // Added after the key that is answered with 2, so its row proves that the loop did not stop
    // there.
    ivr->AddKey(Key(QStringLiteral("phoneNumber2")));
    Keys->SaveSubsetToDB(QStringLiteral("ivr"));
    EXPECT_EQ(Subset(QStringLiteral("ivr")),
              (QStringList{"customerName", "isVip", "language", "phoneNumber2", "prio"}));
    EXPECT_TRUE(ivr->EntriesSaved());
    EXPECT_TRUE(Key(QStringLiteral("isVip"))->IsSaved());
}

// An add and a removal are pending and the removal is refused. The add must not survive on the
// server either, and both entries keep their marks so that the save can be repeated.
TEST_F(UdataServer, ARefusedMembershipRollsBackAndKeepsEveryState)
{
    TUdataSubset *ivr = Keys->GetSubset(QStringLiteral("ivr"));
    ivr->AddKey(Key(QStringLiteral("isVip")));
    ivr->RemoveKey(Key(QStringLiteral("prio")));
    TSpFault fault;
    fault.ResultCode = 5;
    Server.Host().InjectFault(QStringLiteral("AUdataDelSubset"), fault);
    try {
        Keys->SaveSubsetToDB(QStringLiteral("ivr"));
        FAIL() << "the refused removal passed";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 5);
        EXPECT_EQ(e.ProcedureName(), QStringLiteral("DelFromSubSetInDB"));
    }
    Server.Host().ClearFaults();
    EXPECT_EQ(Subset(QStringLiteral("ivr")), (QStringList{"customerName", "language", "prio"}));
    EXPECT_TRUE(ivr->Entries().Find(Key(QStringLiteral("isVip")))->IsNew());
    // The entry marked as deleted stays in the subset until a save succeeds; dropping it earlier
    // would lose the removal.
    EXPECT_TRUE(ivr->Entries().Find(Key(QStringLiteral("prio")))->IsDeleted());
    EXPECT_EQ(Session.Transactions, (QStringList{"begin", "rollback"}));
    // Once the server takes it, the same save goes through.
    Keys->SaveSubsetToDB(QStringLiteral("ivr"));
    EXPECT_EQ(Subset(QStringLiteral("ivr")), (QStringList{"customerName", "isVip", "language"}));
    // The table helper sorts by key, while the subset keeps its own order, in which isVip comes
    // last.
    EXPECT_EQ(KeysOf(*ivr), (QStringList{"customerName", "language", "isVip"}));
}

TEST_F(UdataServer, CampaignKeysOfAnAreaWithTheirValueSets)
{
    TOrgArea north(QStringLiteral("nor"), QStringLiteral("North"), false);
    TCampaignUdataList campaign(&north);
    ASSERT_EQ(KeysOf(campaign), (QStringList{"customerName", "language", "phoneNumber2", "isVip"}));
    EXPECT_TRUE(campaign.IsSaved());
    const TCampaignUdata *customer = campaign.GetItem(0);
    EXPECT_TRUE(customer->IsPermanentAndValid());
    EXPECT_EQ(customer->GetDisplayText(), QStringLiteral("Customer name"));
    const TCampaignUdata *vip = campaign.GetItem(3);
    EXPECT_FALSE(vip->ValidForCallRec());
    EXPECT_FALSE(vip->Editable());
    // The parentheses mark a key that is not valid for call recording; once the flag is set on the
    // server, the same key shows its plain name.
    EXPECT_EQ(vip->GetDisplayText(), QStringLiteral("(VIP customer)"));
    const TCampaignUdata *language = campaign.GetItem(1);
    EXPECT_TRUE(language->HasValueSet());
    EXPECT_EQ(language->GetDataType(), int(udValueSet));
    EXPECT_EQ(language->ValueList()->Count(), 3);
    EXPECT_FALSE(campaign.GetItem(2)->HasValueSet());
    TCampaignUdata copy;
    copy.Assign(*vip);
    EXPECT_FALSE(copy.ValidForCallRec());
    TCampaignUdata fromPlain;
    // Set to false first, so that the return to true can be seen: assigning from a plain object,
    // which has no such flag, resets it to its default.
    fromPlain.SetValidForCallRec(false);
    fromPlain.Assign(TRQObject());
    EXPECT_TRUE(fromPlain.ValidForCallRec());

    // Read again: the old keys are freed (clean under ASan) and the rows read anew.
    Server.Host().Exec("UPDATE campaign_udata SET valid_for_call_rec = 1 WHERE udata_key = 'isVip'");
    // Without an area argument the list still reads the keys of the area it was built with.
    // Reading frees the old objects, so the pointers taken above must not be used any more, and
    // the item is fetched again below.
    campaign.LoadFromDB(nullptr);
    ASSERT_EQ(campaign.Count(), 4);
    EXPECT_EQ(campaign.GetItem(3)->GetDisplayText(), QStringLiteral("VIP customer"));
    EXPECT_TRUE(Boxes.isEmpty());
}

} // namespace
