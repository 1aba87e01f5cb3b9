// Organisation areas, sub-areas and their property items against the test server.
#include "base/exceptions.h"
#include "model/areaprops.h"
#include "model/orgarea.h"
#include "modeltestbed_helper.h"

#include <gtest/gtest.h>

namespace {

// Google Test builds a new fixture for each test, so every test starts with its own server,
// session and area list. The areas North and South mirror the rows 'nor' and 'sou' of the test
// server. The three item lists stay empty until a test calls ReadItems.
class OrgAreaServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs. It then meets null
        // lists and an empty Areas, which it can handle.
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        SetRestErrorBox([](const QString &) {});
        // The last argument false builds an area that is not new, so a later save sends a change
        // and not an insert.
        North = new TOrgArea(QStringLiteral("nor"), QStringLiteral("North"), false);
        for (const QString &s : {QStringLiteral("north_team1"), QStringLiteral("north_team2")})
            North->AddSubArea(new TSubArea(s, North, s, false));
        // Adding a sub-area can mark it as new even if it was built with false, as west_team shows
        // further down. The marks are cleared because the model has to start out equal to the
        // server.
        North->SubAreas().SetAllSaved();
        South = new TOrgArea(QStringLiteral("sou"), QStringLiteral("South"), false);
        Areas.Add(North);
        Areas.Add(South);
        // With no marks left, a later save sends just what the test itself changed, and the exact
        // procedure lists can be compared.
        Areas.SetAllSaved();
    }
    void TearDown() override
    {
        SetRestErrorBox({});
        // Items detach from their areas when freed: free them first.
        Sync.reset();
        Urls.reset();
        Toks.reset();
        Areas.FreeObjects();
    }
    // The three list constructors only queue their reads in the batch; nothing is sent before
    // Execute. The lists are kept in the fixture because freeing them frees their items, and the
    // areas would lose them again.
    void ReadItems()
    {
        std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
        ASSERT_TRUE(batch);
        Sync = std::make_unique<TADSyncList>(Areas, batch.get());
        Urls = std::make_unique<TURLOverrideList>(Areas, batch.get());
        Toks = std::make_unique<TOTokOverrideList>(Areas, batch.get());
        batch->Execute(bmBundle, false);
    }
    // Reads one property column of an area straight from the database, past the model. A column
    // name cannot be bound as an SQL parameter, so it is put into the text, while the area key is
    // bound. Without a matching row, value(0) gives an empty string.
    QString Property(const QString &Column, const QString &Area)
    {
        return Server
            .Column(QStringLiteral("SELECT %1 FROM orgarea_property WHERE orgarea_name = :a").arg(Column),
                    {{QStringLiteral("a"), Area}})
            .value(0);
    }

    TModelServer Server;
    TFakeSession Session;
    // Refers to Session, so it must be declared after it: members are built in this order and
    // destroyed in reverse.
    TSessionScope Scope{Session};
    TOrgAreaList Areas;
    TOrgArea *North = nullptr;
    TOrgArea *South = nullptr;
    std::unique_ptr<TADSyncList> Sync;
    std::unique_ptr<TURLOverrideList> Urls;
    std::unique_ptr<TOTokOverrideList> Toks;
};

TEST_F(OrgAreaServer, ItemsReadInOneBatch)
{
    // The count is taken first because only the difference matters: the three reads must add
    // exactly one request.
    const int mark = Server.Gateway().RequestCount();
    ReadItems();
    EXPECT_EQ(Server.Gateway().RequestCount(), mark + 1);
    ASSERT_NE(North->ADSyncItem(), nullptr);
    EXPECT_EQ(North->ADSyncItem()->Value(), QStringLiteral("North directory"));
    ASSERT_NE(North->URLOverride(), nullptr);
    EXPECT_EQ(North->URLOverride()->Value(), QStringLiteral("north"));
    EXPECT_EQ(North->OTokOverride(), nullptr) << "empty key and secret make no item";
    EXPECT_EQ(South->ADSyncItem(), nullptr) << "an empty name makes no item";
    ASSERT_NE(South->OTokOverride(), nullptr);
    EXPECT_EQ(South->OTokOverride()->ApiKey(), QStringLiteral("key-sou"));
    EXPECT_EQ(South->OTokOverride()->Secret(), QStringLiteral("stored-secret"));
    // Attaching an item that was read must not count as a change, or the next save would send back
    // what has just been loaded.
    EXPECT_TRUE(North->IsSaved());
    EXPECT_TRUE(South->IsSaved());
    EXPECT_TRUE(South->OTokOverride()->IsSaved());
}

TEST_F(OrgAreaServer, AreaChangeWithItemsInOneBatch)
{
    // Needed first: the items used below exist only once they have been read, and until then the
    // area's getters return null.
    ReadItems();
    North->SetGuiName(QStringLiteral("North region"));
    North->URLOverride()->SetValue(QStringLiteral("north_region"));
    // A new key alone sends back the secret the item was read with.
    South->OTokOverride()->SetApiKey(QStringLiteral("key-2"));
    // A changed item shows on its area as a child change only. That is why OrgareaChange appears
    // once in the request below, for North, and not a second time for South.
    EXPECT_TRUE(South->IsChildChanged());
    EXPECT_FALSE(South->IsSelfChanged());
    const int mark = Server.Gateway().RequestCount();
    Areas.SaveAllChecked(true);
    // The saves in one request; the area's administration-log entry goes on its own.
    const QList<TGatewayRequest> requests = Server.Gateway().Requests().mid(mark);
    // Fatal on purpose, since the next checks index both requests.
    ASSERT_EQ(requests.size(), 2);
    // Calls follow the order of the area list, with an area's own change before its items: North
    // itself, North's URL name, then South's credentials.
    EXPECT_EQ(requests[0].Procedures,
              QStringList({QStringLiteral("OrgareaChange"), QStringLiteral("PellorUrlCompanyNameChange"),
                           QStringLiteral("OpenTokCredentialsChange")}));
    EXPECT_EQ(requests[1].Procedures, QStringList{QStringLiteral("AdminLogAdd2")});
    EXPECT_TRUE(North->IsSaved());
    EXPECT_TRUE(South->IsSaved());
    EXPECT_TRUE(North->URLOverride()->IsSaved());
    // The saved flags only tell what the model believes, so the stored rows are checked as well.
    EXPECT_EQ(Server.Column(QStringLiteral("SELECT gui_description FROM orgarea WHERE orgarea_name = 'nor'")),
              QStringList({QStringLiteral("North region")}));
    EXPECT_EQ(Property(QStringLiteral("pellor_url_company_name"), QStringLiteral("nor")),
              QStringLiteral("north_region"));
    EXPECT_EQ(Property(QStringLiteral("opentok_api_key"), QStringLiteral("sou")), QStringLiteral("key-2"));
    EXPECT_EQ(Property(QStringLiteral("opentok_secret"), QStringLiteral("sou")),
              QStringLiteral("stored-secret"));
}

// An item's call settles the item; the area stays pending until all of its calls went through.
TEST_F(OrgAreaServer, FailedItemLeavesTheAreaPending)
{
    ReadItems();
    North->SetGuiName(QStringLiteral("North region"));
    North->ADSyncItem()->SetValue(QStringLiteral("North dir 2"));
    North->URLOverride()->SetValue(QStringLiteral("north_2"));
    South->OTokOverride()->SetSecret(QStringLiteral("typed secret"));
    // The setter keeps the secret encrypted with the server key, so the getter never gives back
    // the typed text. The same encrypted value must reach the database at the end of the test.
    EXPECT_EQ(South->OTokOverride()->Secret(), Session.EncryptWithServerKey(QStringLiteral("typed secret")));

    TSpFault refuse;
    refuse.ResultCode = 2;
    refuse.FaultMessage = QStringLiteral("Company name in use");
    // Each of the two procedures refuses once. The first save runs into both refusals and the
    // second one goes through without removing the faults.
    refuse.Times = 1;
    Server.Host().InjectFault(QStringLiteral("PellorUrlCompanyNameChange"), refuse);
    Server.Host().InjectFault(QStringLiteral("OpenTokCredentialsChange"), refuse);
    // The exception comes only after the results of the whole batch have been settled. The
    // directory name is therefore stored and marked saved although two other calls were refused.
    EXPECT_THROW(Areas.SaveAllChecked(true), ERQException);

    EXPECT_TRUE(North->ADSyncItem()->IsSaved());
    EXPECT_FALSE(North->URLOverride()->IsSaved());
    EXPECT_FALSE(North->IsSaved()) << "one of its item calls failed";
    EXPECT_FALSE(North->IsSelfChanged()) << "its own change is on the server";
    // South has no change of its own, so its refused credentials item alone keeps it pending.
    EXPECT_FALSE(South->IsSaved());
    EXPECT_FALSE(South->OTokOverride()->IsSaved());
    EXPECT_EQ(Property(QStringLiteral("ad_sync_name"), QStringLiteral("nor")), QStringLiteral("North dir 2"));

    const int mark = Server.Gateway().RequestCount();
    Areas.SaveAllChecked(true);
    // The retry sends just the two refused calls. North's own change and its directory name went
    // through the first time and are not repeated.
    EXPECT_EQ(Server.Gateway().Requests()[mark].Procedures,
              QStringList({QStringLiteral("PellorUrlCompanyNameChange"),
                           QStringLiteral("OpenTokCredentialsChange")}));
    EXPECT_TRUE(North->IsSaved());
    EXPECT_TRUE(South->IsSaved());
    EXPECT_EQ(Property(QStringLiteral("opentok_secret"), QStringLiteral("sou")),
              Session.EncryptWithServerKey(QStringLiteral("typed secret")));
}

TEST_F(OrgAreaServer, NewAreaAndSubAreasThroughBatches)
{
    auto *west = new TOrgArea(QStringLiteral("wst"), QStringLiteral("West"), true);
    // For a new area the value names the template area. West takes its parameters from 'nor',
    // which is where the queueLimit of 12 checked below comes from.
    west->SetValue(QStringLiteral("nor"));
    Areas.Add(west);
    Areas.SaveAllChecked(true);
    EXPECT_TRUE(west->IsSaved());
    EXPECT_EQ(Server.Column(QStringLiteral("SELECT param_value FROM param WHERE orgarea_name = 'wst' AND "
                                           "param_name = 'queueLimit'")),
              QStringList({QStringLiteral("12")}))
        << "the template's area parameters are copied";

    // Built without an area and as not new. AddSubArea gives it its owner and marks it as new, so
    // the save below inserts the row under 'wst'.
    auto *team = new TSubArea(QStringLiteral("west_team"), nullptr, QStringLiteral("West team"), false);
    west->AddSubArea(team);
    EXPECT_TRUE(team->IsNew());
    TRQObjectList subs;
    subs.Add(team);
    subs.SaveAllChecked(true);
    EXPECT_TRUE(team->IsSaved());
    EXPECT_TRUE(west->SubAreas().Contains(team));
    EXPECT_EQ(
        Server.Column(QStringLiteral("SELECT orgarea_name FROM subarea WHERE subarea_name = 'west_team'")),
        QStringList({QStringLiteral("wst")}));

    // A sub-area the server no longer has (2) counts as deleted; the second database's delete runs too.
    Session.XKQ = true;
    Session.XKQConnected = true;
    // Removes the row behind the model's back, so that the delete sent later finds nothing.
    Server.Host().Exec(QStringLiteral("DELETE FROM subarea WHERE subarea_name = 'west_team'"));
    team->SetDeleted();
    // Counted before the save, because one procedure serves both steps: a first call asks whether
    // the sub-area may go and a second one deletes it, hence two more calls.
    const int xkqCalls = Server.Host().CallCount(QStringLiteral("RQDelSubArea_2"));
    subs.SaveAllChecked(true);
    EXPECT_TRUE(team->IsRemoved());
    EXPECT_EQ(Server.Host().CallCount(QStringLiteral("RQDelSubArea_2")), xkqCalls + 2)
        << "the check and the delete";
}

TEST_F(OrgAreaServer, DeletesRefusedBeforeAnyCall)
{
    Session.XKQ = true;
    Session.XKQConnected = false;
    North->SetDeleted();
    const int mark = Server.Gateway().RequestCount();
    // A try block instead of EXPECT_THROW, because the message is compared too. The two spaces
    // after "the" belong to the expected text.
    try {
        Areas.SaveAllChecked(true);
        ADD_FAILURE() << "no refusal";
    } catch (const ERQException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The organisation area North cannot be deleted, since the  "
                                              "connection to XKQ is unavailable at the moment."));
    }
    // The missing connection is noticed before anything is sent, so the first database cannot lose
    // an area that the second one keeps.
    EXPECT_EQ(Server.Gateway().RequestCount(), mark);

    // A sub-area used by a schedule of the second database.
    Session.XKQConnected = true;
    Server.Host().Exec(
        QStringLiteral("INSERT INTO xkq_area_use (subarea_name, what) VALUES ('north_team1', 'schedule')"));
    TSubArea *team = North->FindSubArea(QStringLiteral("north_team1"));
    team->SetDeleted();
    TRQObjectList subs;
    subs.Add(team);
    EXPECT_THROW(subs.SaveAllChecked(true), ERQException);
    // The second database is asked first. Its refusal stops the save before the first database's
    // delete, and the sub-area keeps its delete mark without counting as removed.
    EXPECT_EQ(Server.Host().CallCount(QStringLiteral("SubareaDel")), 0);
    EXPECT_TRUE(team->IsDeleted());
    EXPECT_FALSE(team->IsRemoved());
}

TEST_F(OrgAreaServer, AreaDeleteThroughTheBatchAcceptsAMissingArea)
{
    Session.XKQ = true;
    Session.XKQConnected = true;
    Server.Host().Exec(QStringLiteral("DELETE FROM orgarea WHERE orgarea_name = 'sou'"));
    South->SetDeleted();
    Areas.SaveAllChecked(true);
    EXPECT_TRUE(South->IsRemoved());
    // One call here against two for a sub-area: deleting an area makes no separate check call.
    EXPECT_EQ(Server.Host().CallCount(QStringLiteral("RQDelOrgArea_2")), 1);
    EXPECT_TRUE(South->XKQDeleteError().isEmpty());
}

// The second database's failure after the area's delete is reported on its own; the other objects of
// the batch are still settled.
TEST_F(OrgAreaServer, SecondDatabaseFailureAfterABatchDelete)
{
    Session.XKQ = true;
    Session.XKQConnected = true;
    TSpFault fault;
    fault.ResultCode = 8;
    fault.FaultMessage = QStringLiteral("Schedules still use the area");
    Server.Host().InjectFault(QStringLiteral("RQDelOrgArea_2"), fault);
    North->SetDeleted();
    South->SetGuiName(QStringLiteral("South region"));
    // The area is already gone from the first database at this point, so the failure is not
    // thrown. It is kept in XKQDeleteError, North counts as removed, and South's change is still
    // settled.
    EXPECT_NO_THROW(Areas.SaveAllChecked(true));
    EXPECT_TRUE(North->IsRemoved());
    EXPECT_EQ(North->XKQDeleteError(), fault.FaultMessage);
    EXPECT_TRUE(South->IsSaved());
}

TEST_F(OrgAreaServer, DirectRoadDeleteAndAccess)
{
    Session.XKQ = true;
    Session.XKQConnected = true;
    struct Case
    {
        // The code the application server answers with. Codes 0 and 3 both let the delete go on to
        // the second database, while 5 raises and leaves that database untouched.
        int Code;
        bool Raises;
    } cases[] = {{0, false}, {3, false}, {5, true}};
    for (const Case &c : cases) {
        // The lambda refers to an element of cases, so it must be replaced before the test
        // returns; this happens below.
        Session.AppServerAnswer = [&c](const QString &, QVariantList &) { return c.Code; };
        const int before = Server.Host().CallCount(QStringLiteral("RQDelOrgArea_2"));
        if (c.Raises) {
            EXPECT_THROW(South->DelInDB(), ERQDatabaseException) << c.Code;
            EXPECT_EQ(Server.Host().CallCount(QStringLiteral("RQDelOrgArea_2")), before);
        } else {
            EXPECT_NO_THROW(South->DelInDB()) << c.Code;
            EXPECT_EQ(Server.Host().CallCount(QStringLiteral("RQDelOrgArea_2")), before + 1) << c.Code;
        }
    }
    EXPECT_EQ(Session.AppServerCalls.value(0), QStringLiteral("AOrgAreaDel(sou)"));

    TRQObject agent(QString(), QStringLiteral("bob"));
    TSubArea *team = North->FindSubArea(QStringLiteral("north_team1"));
    // The same code 6 is judged by operation: revoking an area accepts it, while revoking a
    // sub-area or granting an area raises.
    Session.AppServerAnswer = [](const QString &, QVariantList &) { return 6; };
    EXPECT_NO_THROW(TOrgArea::RevokeAccess(North, &agent));
    EXPECT_THROW(TSubArea::RevokeAccess(team, &agent), ERQDatabaseException);
    EXPECT_THROW(TOrgArea::GrantAccess(North, &agent), ERQDatabaseException);
    // One procedure serves both kinds of access. Its arguments are agent, area and sub-area, and
    // the one that does not apply stays empty: "bob,nor," for an area, "bob,,north_team1" for a
    // sub-area.
    EXPECT_EQ(Session.AppServerCalls.last(), QStringLiteral("AAreaAccessGrant(bob,nor,)"));
    Session.AppServerAnswer = {};
    EXPECT_NO_THROW(TSubArea::GrantAccess(team, &agent));
    EXPECT_EQ(Session.AppServerCalls.last(), QStringLiteral("AAreaAccessGrant(bob,,north_team1)"));
}

// The direct road saves unsaved items inside one application-server transaction.
TEST_F(OrgAreaServer, DirectChangeWithItemsInATransaction)
{
    ReadItems();
    North->SetGuiName(QStringLiteral("North region"));
    North->URLOverride()->SetValue(QStringLiteral("north_r"));
    North->SaveToDB();
    EXPECT_EQ(Session.Transactions, QStringList({QStringLiteral("begin"), QStringLiteral("commit")}));
    // Only the area's own change is an application-server call. The URL name is stored as well but
    // does not show up in this list.
    EXPECT_EQ(Session.AppServerCalls,
              QStringList({QStringLiteral("AOrgAreaChange(nor,North region)")}));
    EXPECT_EQ(Property(QStringLiteral("pellor_url_company_name"), QStringLiteral("nor")),
              QStringLiteral("north_r"));
    EXPECT_TRUE(North->IsSaved());
    EXPECT_TRUE(North->URLOverride()->IsSaved());

    // A refused change rolls the transaction back and leaves everything pending.
    Session.Transactions.clear();
    // Refuses the area's change, which must take the item's change down with it: the database
    // keeps north_r from the first half and never shows north_a.
    Session.AppServerAnswer = [](const QString &, QVariantList &) { return 4; };
    North->SetGuiName(QStringLiteral("North again"));
    North->URLOverride()->SetValue(QStringLiteral("north_a"));
    EXPECT_THROW(North->SaveToDB(), ERQDatabaseException);
    EXPECT_EQ(Session.Transactions, QStringList({QStringLiteral("begin"), QStringLiteral("rollback")}));
    EXPECT_TRUE(North->IsSelfChanged());
    EXPECT_FALSE(North->URLOverride()->IsSaved());
    EXPECT_EQ(Property(QStringLiteral("pellor_url_company_name"), QStringLiteral("nor")),
              QStringLiteral("north_r"));

    // Without items: no transaction, and the change is logged.
    Session.AppServerAnswer = {};
    Session.Transactions.clear();
    Session.Logged.clear();
    // South still has the credentials item that was read, but it is saved, so there is nothing to
    // bind together in a transaction.
    South->SetGuiName(QStringLiteral("South region"));
    South->SaveToDB();
    EXPECT_TRUE(Session.Transactions.isEmpty());
    ASSERT_EQ(Session.Logged.size(), 1);
    EXPECT_EQ(Session.Logged.first().ClassName, QStringLiteral("orgArea"));
    EXPECT_EQ(Session.Logged.first().Operation, QStringLiteral("modify"));
}

} // namespace
