// Switch types, CTI engines, switches and links against the test server: the
// type flags, the link rules, reading everything in one bundle and saving in
// two transactions.
#include "ctisystem.h"
#include "telephonybed_helper.h"

#include "base/exceptions.h"
#include "connection/vqconnection.h"
#include "model/modelsession.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Engines 1 (active) and 2, switches 1 "mxone", 2 "vandro" and 3 "other", links 1 and 2 of engine 1 and
// link 3 naming engine 99, which does not exist.
void SeedCti(TTelephonyBed &Bed)
{
    // The ids are given explicitly so that the tests can look the rows up by them.
    Bed.Exec(QStringLiteral("INSERT INTO cti_engine (cti_engine_id, cti_engine_name, server_address, is_active) VALUES "
                            "(1, 'Main', 'node1@cti', 1), (2, 'Spare', 'node2@cti', 0)"));
    // Office and Annex share a network name and Lab has none, which gives the network-name tests a
    // duplicate and an empty value to drop. Lab also has no links.
    Bed.Exec(QStringLiteral("INSERT INTO pbx_switch (switch_id, switch_name, switch_type, pbx_network_name) VALUES "
                            "(1, 'Office', 'mxone', 'North'), (2, 'Depot', 'vandro', 'south'), "
                            "(3, 'Annex', 'other', 'North'), (4, 'Lab', 'aastra400', '')"));
    // Only L2 carries addresses, with a different port for each host. L3 has a valid switch but no
    // valid engine.
    Bed.Exec(QStringLiteral("INSERT INTO cti_link (cti_link_id, cti_link_name, cti_engine_id, switch_id, "
                            "cti_link_ip_address_1, cti_link_port_1, cti_link_ip_address_2, cti_link_port_2) VALUES "
                            "(1, 'L1', 1, 1, '', 0, '', 0), (2, 'L2', 1, 2, 'pbx-a', 5000, 'pbx-b', 5001), "
                            "(3, 'L3', 99, 1, '', 0, '', 0)"));
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the contents.
QStringList Names(const TRQObjectList &List)
{
    QStringList names;
    for (TRQObject *o : List)
        names << o->GuiName();
    return names;
}

// Gives each test its own bed, which starts without engines, switches or links; a test that needs
// them calls SeedCti before it loads a TCTISystem. The tests then edit the objects, call SaveToDB
// and compare three things: the states of the objects, the calls the host counted and the rows in
// the tables. TearDown runs after the test body, so its check covers the calls of the whole test.
class CtiSystemTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString(); }
    void TearDown() override { EXPECT_EQ(Bed.MalformedCalls(), QStringList()); }

    TTelephonyBed Bed;
};

TEST_F(CtiSystemTest, SwitchTypeFlagsFollowTheKeyExactly)
{
    struct TCase
    {
        const char *Key;
        bool HasLinkAddresses, Linkable, NeedsAddresses;
    };
    // Keys are compared with regard to case: "Vandro" gets the flags of an unlisted key, linkable
    // but without addresses, while "vandro" has all three. Only "mslyncpbx" and "other" cannot be
    // linked, and the types that need addresses are a subset of those that have them.
    const TCase cases[] = {
        {"centrexip", true, true, true},    {"vandro", true, true, true},     {"vandroCTI", true, true, true},
        {"mxone", true, true, false},       {"mxonemobile", true, true, false}, {"mslyncpbx", false, false, false},
        {"other", false, false, false},     {"Vandro", false, true, false},  {"aastra400", false, true, false},
        {"", false, true, false},
    };
    for (const TCase &c : cases) {
        TSwitchType t;
        t.SetDBName(QString::fromLatin1(c.Key));
        EXPECT_EQ(t.HasLinkAddresses(), c.HasLinkAddresses) << c.Key;
        EXPECT_EQ(t.Linkable(), c.Linkable) << c.Key;
        EXPECT_EQ(t.NeedsAddresses(), c.NeedsAddresses) << c.Key;
    }
    // Setting another key sets the flags again.
    TSwitchType t;
    // "other" turns all three flags off first, so the true result below can only come from the
    // second key.
    t.SetDBName(QStringLiteral("other"));
    t.SetDBName(QStringLiteral("vandro"));
    EXPECT_TRUE(t.NeedsAddresses());
}

TEST_F(CtiSystemTest, SwitchTypesAreReadSortedByDescription)
{
    TSwitchTypeList types;
    // The order disregards case: "Microsoft Lync" precedes "MX-ONE" because i sorts before x,
    // whereas by character code the capital X would come first.
    EXPECT_EQ(Names(types), (QStringList{"Aastra 400", "Centrex IP", "Microsoft Lync", "MX-ONE", "MX-ONE Mobile",
                                         "Other", "Vandro", "Vandro CTI"}));
    ASSERT_NE(types.FindKey(QStringLiteral("vandroCTI")), nullptr);
    EXPECT_TRUE(types.FindKey(QStringLiteral("vandroCTI"))->NeedsAddresses());
    EXPECT_EQ(types.FindKey(QStringLiteral("vandroCTI"))->SwitchProtocol(), QStringLiteral("csta"));
    // Looking up a key does regard case, unlike the sorting.
    EXPECT_EQ(types.FindKey(QStringLiteral("VANDRO")), nullptr);
    for (TRQObject *t : types)
        EXPECT_TRUE(t->IsSaved());
}

TEST_F(CtiSystemTest, APortFillsTheOtherWhileItIsUnset)
{
    struct TCase
    {
        int Standby;
        int NewPrimary;
        int ExpectedStandby;
        bool Changed;
    };
    // A standby port of 0 takes over the new primary port, so 0 becomes 5000; one already set,
    // such as 4000, is kept.
    const TCase cases[] = {
        {0, 5000, 5000, true},
        {4000, 5000, 4000, true},
        {4000, 0, 4000, false}, // the primary port is 0 already: nothing changes
    };
    for (const TCase &c : cases) {
        TCTLink link(1, nullptr, QStringLiteral("L"));
        link.SetPort(2, c.Standby);
        // Puts the primary port back to 0 whatever setting the standby port did to it, so each
        // case starts with only the standby port given.
        link.SetPort(1, 0);
        // Clears the changes made by the preparation, so that IsChanged below reflects the one
        // call under test.
        link.SetSaved();
        link.SetPort(1, c.NewPrimary);
        EXPECT_EQ(link.GetPort(1), c.NewPrimary);
        EXPECT_EQ(link.GetPort(2), c.ExpectedStandby) << c.Standby;
        EXPECT_EQ(link.IsChanged(), c.Changed) << c.Standby;
    }
    TCTLink link(1, nullptr, QStringLiteral("L"));
    link.SetHost(1, QStringLiteral("pbx"));
    link.SetSaved();
    // Setting the host it already has leaves the link saved; only a different value counts as a
    // change.
    link.SetHost(1, QStringLiteral("pbx"));
    EXPECT_TRUE(link.IsSaved());
    link.SetHost(2, QStringLiteral("pbx-b"));
    EXPECT_TRUE(link.IsChanged());
    EXPECT_EQ(link.GetHost(2), QStringLiteral("pbx-b"));
}

TEST_F(CtiSystemTest, LinkNameRule)
{
    struct TCase
    {
        const char *Name;
        const char *Message;
        int Position;
    };
    // Fifteen characters are the limit: the name ending in O passes and the one ending in P, with
    // sixteen, fails. Letters, digits and underscores pass, hyphens and spaces do not, and a
    // leading space is not trimmed.
    const TCase cases[] = {
        {"", "Value is too short; it must be at least 1 valid characters.", 0},
        {"Link_1", "", 0},
        {"ABCDEFGHIJKLMNO", "", 0},
        {"ABCDEFGHIJKLMNOP", "Value is too long; it can be no more than 15 characters.", 0},
        {"a-b", "Character \"-\" at position 2 is not allowed.", 2},
        {" a", "Character \" \" at position 1 is not allowed.", 1},
    };
    for (const TCase &c : cases) {
        TSyntaxErrorInfo err;
        const bool ok = TCTLink::ValidGuiName(QString::fromLatin1(c.Name), err);
        // An empty message in the table marks a valid name, so the result is expected to be true
        // exactly then.
        EXPECT_EQ(ok, *c.Message == 0) << c.Name;
        EXPECT_EQ(err.Msg, QString::fromLatin1(c.Message)) << c.Name;
        // Position 0 means the case has no offending character, and the index is left unchecked.
        // Real positions count from 1: the hyphen of "a-b" is at 2.
        if (c.Position) {
            EXPECT_EQ(err.Index, c.Position) << c.Name;
        }
    }
    TCTLink link(0, nullptr, QString());
    QString msg;
    // This form returns the same message as plain text, without the position as a separate value.
    EXPECT_FALSE(link.CheckGuiName(QStringLiteral("a b"), msg));
    EXPECT_EQ(msg, QStringLiteral("Character \" \" at position 2 is not allowed."));
}

TEST_F(CtiSystemTest, LoadAllResolvesTheEndsById)
{
    SeedCti(Bed);
    TCTISystem system;
    system.LoadAll(false);
    // The switch types are read as part of LoadAll, once, although nothing has asked for them yet.
    EXPECT_EQ(Bed.Host().CallCount(QStringLiteral("SwitchTypeGetAll2")), 1);
    EXPECT_EQ(Names(system.Engines()), (QStringList{"Main", "Spare"}));
    // Switches come in the order of their ids here, not sorted by name; Annex would otherwise be
    // first.
    EXPECT_EQ(Names(system.GetSwitches()), (QStringList{"Office", "Depot", "Annex", "Lab"}));
    EXPECT_EQ(Names(system.Links()), (QStringList{"L1", "L2", "L3"}));
    TCTIEngine *main = system.FindEngine(1);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->IsActive());
    EXPECT_FALSE(system.FindEngine(2)->IsActive());
    EXPECT_EQ(main->ServerAddress(), QStringLiteral("node1@cti"));
    EXPECT_EQ(Names(main->Links()), (QStringList{"L1", "L2"}));
    TCTSwitch *office = system.FindSwitch(1);
    ASSERT_NE(office, nullptr);
    // The value of a switch is the description of its type, "MX-ONE" for the key "mxone".
    EXPECT_EQ(office->Value(), QStringLiteral("MX-ONE"));
    // L3 is listed under its switch even though its engine is missing: each end is resolved on its
    // own.
    EXPECT_EQ(Names(office->Links()), (QStringList{"L1", "L3"}));
    TCTLink *l2 = system.Links().GetItem(1);
    EXPECT_EQ(l2->Engine(), main);
    EXPECT_EQ(l2->Switch(), system.FindSwitch(2));
    EXPECT_EQ(l2->GetHost(1), QStringLiteral("pbx-a"));
    EXPECT_EQ(l2->GetPort(2), 5001);
    EXPECT_TRUE(l2->HasAddresses());
    EXPECT_TRUE(l2->NeedsAddresses());
    TCTLink *l3 = system.Links().GetItem(2);
    // No engine has id 99, so this end stays null and the load does not fail.
    EXPECT_EQ(l3->Engine(), nullptr);
    EXPECT_EQ(l3->Switch(), office);
    for (TRQObject *o : system.Links())
        EXPECT_TRUE(o->IsSaved());
    EXPECT_TRUE(system.HasAddressLinks());
    // The names of the switches, each once, sorted without regard to case.
    EXPECT_EQ(system.GetPbxNetworkNames(), (QStringList{"North", "south"}));

    // Links: engine 1 links both switches it holds; the "other" switch has no links and no need; the
    // switch of an unknown type with no links needs one.
    EXPECT_TRUE(main->IsLinkedTo(office));
    EXPECT_FALSE(main->IsLinkedTo(system.FindSwitch(3)));
    EXPECT_TRUE(office->IsLinkedTo(main));
    // Office already has links, Annex is of a type that cannot be linked, and Lab is linkable but
    // has none, so only Lab needs a link.
    EXPECT_FALSE(office->NeedsLink());
    EXPECT_FALSE(system.FindSwitch(3)->NeedsLink());
    EXPECT_TRUE(system.FindSwitch(4)->NeedsLink());
    EXPECT_FALSE(system.FindSwitch(4)->UsedByLocation());

    // The link to an unknown engine is never saved, even when changed.
    l3->SetHost(1, QStringLiteral("x"));
    system.SaveToDB();
    EXPECT_EQ(Bed.Host().CallCount(QStringLiteral("CtiLinkAdd2")), 0);
    EXPECT_EQ(Bed.Host().CallCount(QStringLiteral("CtiLinkDel2")), 0);
}

TEST_F(CtiSystemTest, LoadAllReadsAgainOnlyWhenForced)
{
    SeedCti(Bed);
    TCTISystem system;
    system.LoadAll(false);
    // The four reads that make up one load; counting each of them shows whether a load went to the
    // server.
    const QStringList procs{"CtiEngineGetAll2", "SwitchTypeGetAll2", "SwitchGetAll2", "CtiLinkGetAll2"};
    for (const QString &p : procs)
        EXPECT_EQ(Bed.Host().CallCount(p), 1) << p.toStdString();
    system.LoadAll(false);
    for (const QString &p : procs)
        EXPECT_EQ(Bed.Host().CallCount(p), 1) << p.toStdString();

    // Forced: everything read again, the objects held before freed (AddressSanitizer checks their use).
    system.FindEngine(1)->SetGuiName(QStringLiteral("Edited"));
    // Changes the table behind the model's back. The new name can only appear if the switches are
    // read again; "North" stays because Annex still has it.
    Bed.Exec(QStringLiteral("UPDATE pbx_switch SET pbx_network_name = 'West' WHERE switch_id = 1"));
    system.LoadAll(true);
    for (const QString &p : procs)
        EXPECT_EQ(Bed.Host().CallCount(p), 2) << p.toStdString();
    EXPECT_EQ(Names(system.Engines()), (QStringList{"Main", "Spare"}));
    EXPECT_EQ(system.Links().Count(), 3);
    EXPECT_EQ(system.GetSwitchTypes().Count(), 8);
    EXPECT_EQ(system.GetPbxNetworkNames(), (QStringList{"North", "south", "West"}));
    // Compares pointers: the switch must refer to the type object of the new load, since the
    // earlier ones have been freed.
    EXPECT_EQ(system.FindSwitch(1)->SwitchType(), system.GetSwitchTypes().FindKey(QStringLiteral("mxone")));
}

TEST_F(CtiSystemTest, SwitchesAndTheirTypesAreReadOnFirstUse)
{
    SeedCti(Bed);
    TCTISystem system;
    // Asking for the names is enough to read the switches and their types, but the engines are
    // left unread, as the zero below shows.
    EXPECT_EQ(system.GetPbxNetworkNames(), (QStringList{"North", "south"}));
    EXPECT_EQ(Bed.Host().CallCount(QStringLiteral("SwitchGetAll2")), 1);
    EXPECT_EQ(Bed.Host().CallCount(QStringLiteral("SwitchTypeGetAll2")), 1);
    EXPECT_EQ(Bed.Host().CallCount(QStringLiteral("CtiEngineGetAll2")), 0);
    EXPECT_EQ(system.GetSwitches().Count(), 4);
    // A new switch's network name joins the names.
    auto *s = new TCTSwitch(0, &system, QStringLiteral("other"), QStringLiteral("New"));
    s->SetPbxNetworkName(QStringLiteral("east"));
    EXPECT_EQ(system.GetPbxNetworkNames(), (QStringList{"east", "North", "south"}));
    s->SetPbxNetworkName(QStringLiteral("NORTH"));
    // "NORTH" replaces "east", leaving North, south and NORTH. Duplicates are thus dropped only
    // when spelled alike, although the sorting disregards case.
    EXPECT_EQ(system.GetPbxNetworkNames().size(), 3);
}

TEST_F(CtiSystemTest, ANewLinkToANewSwitchIsSentWithTheSwitchsNewId)
{
    SeedCti(Bed);
    TCTISystem system;
    system.LoadAll(false);
    // Id 0 marks an object the server has not stored yet; the real id arrives with the reply to
    // its add call.
    auto *pbx = new TCTSwitch(0, &system, QStringLiteral("centrexip"), QStringLiteral("Cloud"));
    pbx->SetPbxNetworkName(QStringLiteral("Net"));
    auto *link = new TCTLink(0, &system, QStringLiteral("L9"));
    link->SetEngine(system.FindEngine(2));
    link->SetSwitch(pbx);
    link->SetHost(1, QStringLiteral("10.0.0.1"));
    // The standby port is still 0 and takes over 5060, which is why the stored row below has that
    // port for both hosts.
    link->SetPort(1, 5060);
    link->SetHost(2, QStringLiteral("10.0.0.2"));
    // Drops the reads of LoadAll, so that only the requests of the save are compared.
    Bed.Server.Gateway().ClearRequests();
    system.SaveToDB();

    QStringList requests;
    for (const TGatewayRequest &r : Bed.Server.Gateway().Requests())
        requests << r.Mode + QStringLiteral(": ") + r.Procedures.join(QStringLiteral(", "));
    // The switch goes first in its own transaction, because the link's call needs the switch id
    // that only the first reply brings.
    EXPECT_EQ(requests, (QStringList{"v2/transaction: SwitchAdd2", "v2/transaction: CtiLinkAdd2"}));
    const QString switchId = Bed.Value(QStringLiteral("SELECT switch_id FROM pbx_switch WHERE switch_name = 'Cloud'"));
    // The key of the object was replaced by the id the server assigned.
    EXPECT_EQ(pbx->DBName(), switchId);
    EXPECT_EQ(Bed.Value(QStringLiteral("SELECT switch_type || ' ' || pbx_network_name FROM pbx_switch WHERE "
                                       "switch_name = 'Cloud'")),
              QStringLiteral("centrexip Net"));
    EXPECT_EQ(Bed.Column(QStringLiteral("SELECT cti_link_id || ' ' || cti_engine_id || ' ' || switch_id || ' ' || "
                                        "cti_link_ip_address_1 || ':' || cti_link_port_1 || ' ' || "
                                        "cti_link_ip_address_2 || ':' || cti_link_port_2 FROM cti_link WHERE "
                                        "cti_link_name = 'L9'")),
              QStringList{link->DBName() + QStringLiteral(" 2 ") + switchId +
                          QStringLiteral(" 10.0.0.1:5060 10.0.0.2:5060")});
    EXPECT_TRUE(pbx->IsSaved());
    EXPECT_TRUE(link->IsSaved());
    EXPECT_TRUE(system.IsSaved());
}

TEST_F(CtiSystemTest, ADeletedEngineTakesItsLinksAlong)
{
    SeedCti(Bed);
    TCTISystem system;
    system.LoadAll(false);
    TCTIEngine *main = system.FindEngine(1);
    // A link that was never stored, added to see how deleting the engine treats it compared with
    // the stored L1 and L2.
    auto *fresh = new TCTLink(0, &system, QStringLiteral("L7"));
    fresh->SetEngine(main);
    fresh->SetSwitch(system.FindSwitch(3));
    // From here on fresh points to a freed object and must not be used.
    main->SetDeleted();
    // The new link is freed at once, the stored ones are marked deleted.
    EXPECT_EQ(Names(main->Links()), (QStringList{"L1", "L2"}));
    EXPECT_TRUE(main->Link(0)->IsDeleted());
    // The stored links stay in the lists, marked deleted, until the save has gone through.
    EXPECT_EQ(Names(system.Links()), (QStringList{"L1", "L2", "L3"}));
    system.SaveToDB();
    EXPECT_EQ(Bed.Host().CallCount(QStringLiteral("CtiEngineDel2")), 1);
    // No separate link deletions are sent: the server removes an engine's links together with the
    // engine.
    EXPECT_EQ(Bed.Host().CallCount(QStringLiteral("CtiLinkDel2")), 0);
    EXPECT_EQ(Bed.Column(QStringLiteral("SELECT cti_link_name FROM cti_link ORDER BY cti_link_id")),
              QStringList{"L3"});
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT COUNT(*) FROM cti_engine WHERE cti_engine_id = 1")), 0);
    // After the save the deleted engine and its links have left the model too, including the link
    // lists of the switches, so main is no longer usable.
    EXPECT_EQ(system.FindEngine(1), nullptr);
    EXPECT_EQ(Names(system.Links()), QStringList{"L3"});
    EXPECT_EQ(Names(system.FindSwitch(1)->Links()), QStringList{"L3"});
    EXPECT_TRUE(system.FindSwitch(2)->Links().IsEmpty());
}

TEST_F(CtiSystemTest, ANewEngineDeletedFreesItsLinks)
{
    SeedCti(Bed);
    TCTISystem system;
    system.LoadAll(false);
    auto *engine = new TCTIEngine(0, QStringLiteral("Temp"), QStringLiteral("n@e"), &system);
    auto *link = new TCTLink(0, &system, QStringLiteral("T1"));
    link->SetEngine(engine);
    link->SetSwitch(system.FindSwitch(1));
    engine->SetDeleted();
    // Nothing was stored on the server, so a deleted new engine has nothing to send and counts as
    // saved.
    EXPECT_TRUE(engine->IsSaved());
    EXPECT_TRUE(engine->Links().IsEmpty());
    // T1 was freed with the deletion and has also been taken off the switch.
    EXPECT_EQ(Names(system.FindSwitch(1)->Links()), (QStringList{"L1", "L3"}));
    EXPECT_EQ(system.Links().Count(), 3);
    // SetDeleted freed the links but not the engine itself. Its destructor takes it out of the
    // system's list, leaving the two seeded engines.
    delete engine;
    EXPECT_EQ(system.Engines().Count(), 2);
}

TEST_F(CtiSystemTest, AFailedLinkTransactionKeepsTheEnginesAndSwitchesSaved)
{
    TCTISystem system;
    // The tables are not seeded here, so the engine, switch and link created below are the only
    // ones.
    system.LoadAll(false);
    auto *engine = new TCTIEngine(0, QStringLiteral("Fresh"), QStringLiteral("n@fresh"), &system);
    engine->SetIsActive(true);
    auto *pbx = new TCTSwitch(0, &system, QStringLiteral("mxone"), QStringLiteral("Hub"));
    auto *link = new TCTLink(0, &system, QStringLiteral("F1"));
    link->SetEngine(engine);
    link->SetSwitch(pbx);
    // Hits only the second transaction, since link adds are sent after the engines and switches.
    // It strikes once: the second save below gets through.
    Bed.Host().InjectFault(QStringLiteral("CtiLinkAdd2"), TSpFault{4, false, QStringLiteral("The name already exists."), 0, 1});
    EXPECT_THROW(system.SaveToDB(), ERQDatabaseException);
    EXPECT_TRUE(engine->IsSaved());
    EXPECT_TRUE(pbx->IsSaved());
    // The first transaction was committed, so the engine keeps the id it received even though the
    // save as a whole raised.
    EXPECT_GT(engine->Id(), 0);
    EXPECT_EQ(QString::number(engine->Id()),
              Bed.Value(QStringLiteral("SELECT cti_engine_id FROM cti_engine WHERE cti_engine_name = 'Fresh'")));
    // The link stays new and the system unsaved, which is what lets a repeated save send just the
    // missing part.
    EXPECT_TRUE(link->IsNew());
    EXPECT_FALSE(system.IsSaved());
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT COUNT(*) FROM cti_link")), 0);

    Bed.Server.Gateway().ClearRequests();
    system.SaveToDB();
    QStringList requests;
    for (const TGatewayRequest &r : Bed.Server.Gateway().Requests())
        requests << r.Mode + QStringLiteral(": ") + r.Procedures.join(QStringLiteral(", "));
    // An empty first batch sends nothing.
    EXPECT_EQ(requests, QStringList{"v2/transaction: CtiLinkAdd2"});
    EXPECT_TRUE(link->IsSaved());
    // The link was stored with the ids from the first attempt, so it joins the engine and switch
    // already in the tables.
    EXPECT_EQ(Bed.Value(QStringLiteral("SELECT cti_engine_id || ' ' || switch_id FROM cti_link")),
              engine->DBName() + QLatin1Char(' ') + pbx->DBName());
}

TEST_F(CtiSystemTest, AFailedSwitchTransactionAppliesNothing)
{
    SeedCti(Bed);
    TCTISystem system;
    system.LoadAll(false);
    TCTIEngine *spare = system.FindEngine(2);
    // A change that would succeed alone. It shares the first transaction with the failing switch,
    // which shows whether the two are undone together.
    spare->SetIsActive(true);
    auto *pbx = new TCTSwitch(0, &system, QStringLiteral("mxone"), QStringLiteral("Hub"));
    auto *link = new TCTLink(0, &system, QStringLiteral("F1"));
    link->SetEngine(spare);
    link->SetSwitch(pbx);
    Bed.Host().InjectFault(QStringLiteral("SwitchAdd2"), TSpFault{4, false, QStringLiteral("The name already exists."), 0, 1});
    try {
        system.SaveToDB();
        ADD_FAILURE() << "the save was reported as done";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 4);
        EXPECT_EQ(e.Message(), QStringLiteral("The name already exists."));
    }
    // The engine's change was not kept in the table, although the fault concerned the switch.
    EXPECT_EQ(Bed.Value(QStringLiteral("SELECT is_active FROM cti_engine WHERE cti_engine_id = 2")),
              QStringLiteral("0"));
    // The objects keep their pending states and the switch has no id, so the model still matches
    // the server and the save can be tried again.
    EXPECT_TRUE(spare->IsChanged());
    EXPECT_TRUE(pbx->IsNew());
    EXPECT_EQ(pbx->Id(), 0);
    EXPECT_TRUE(link->IsNew());
    // The links' transaction is not sent at all once the first one has failed.
    EXPECT_EQ(Bed.Host().CallCount(QStringLiteral("CtiLinkAdd2")), 0);
    EXPECT_FALSE(system.IsSaved());
}

TEST_F(CtiSystemTest, AModifiedStoredLinkCannotBeSaved)
{
    SeedCti(Bed);
    TCTISystem system;
    system.LoadAll(false);
    TCTLink *l1 = system.Links().GetItem(0);
    // A host change turns the stored link into a modified one. Links can be added and deleted but
    // have no call for a change, so saving raises instead of dropping the edit silently.
    l1->SetHost(1, QStringLiteral("pbx"));
    try {
        system.SaveToDB();
        ADD_FAILURE() << "the save was reported as done";
    } catch (const ERQException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("1: This object has no BatchMod procedure!"));
    }
    EXPECT_FALSE(system.IsSaved());
}

TEST_F(CtiSystemTest, AUserWithoutTheSwitchRightIsRefused)
{
    // Reading still works at this level, as LoadAll shows by not raising; adding an engine is what
    // the server refuses.
    Bed.SetRight(QStringLiteral("switch"), QStringLiteral("modify"));
    TCTISystem system;
    system.LoadAll(false);
    auto *engine = new TCTIEngine(0, QStringLiteral("Fresh"), QStringLiteral("n@fresh"), &system);
    try {
        system.SaveToDB();
        ADD_FAILURE() << "the save was reported as done";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 1000);
        EXPECT_EQ(e.Message(), QStringLiteral("User is not authorized for this operation."));
    }
    // A refused engine stays new, and no row is left behind.
    EXPECT_TRUE(engine->IsNew());
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT COUNT(*) FROM cti_engine")), 0);
}

TEST_F(CtiSystemTest, TheServerKeepsNamesUniqueAndSwitchesInUse)
{
    SeedCti(Bed);
    // Places a location on switch 2, which makes that switch count as used and its deletion fail
    // in the first case below.
    Bed.Exec(QStringLiteral("INSERT INTO location (location_id, location_name, orgarea_name, location_type, "
                            "switch_id) VALUES (5, 'Site', 'east', 'dn', 2)"));
    TCTISystem system;
    system.LoadAll(false);
    EXPECT_TRUE(system.FindSwitch(2)->UsedByLocation());
    EXPECT_FALSE(system.FindSwitch(1)->UsedByLocation());
    struct TCase
    {
        // A function, so that the objects are looked up when the case runs. Each case starts with
        // a forced load that frees the earlier objects, and pointers taken while building the
        // table would be stale.
        std::function<void()> Edit;
        const char *Proc;
        int Code;
    };
    // The cases delete a switch in use, rename an engine to a taken name, and add a switch and a
    // link whose names exist. All are refused with code 4, by the procedure named in the row.
    const TCase cases[] = {
        {[&] { system.FindSwitch(2)->SetDeleted(); }, "SwitchDel2", 4},
        {[&] { system.FindEngine(2)->SetGuiName(QStringLiteral("Main")); }, "CtiEngineChange2", 4},
        {[&] { new TCTSwitch(0, &system, QStringLiteral("other"), QStringLiteral("Office")); }, "SwitchAdd2", 4},
        {[&] {
             auto *l = new TCTLink(0, &system, QStringLiteral("L1"));
             l->SetEngine(system.FindEngine(1));
             l->SetSwitch(system.FindSwitch(3));
         },
         "CtiLinkAdd2", 4},
    };
    for (const TCase &c : cases) {
        // Discards the refused edit of the previous case, which would otherwise be sent again and
        // fail in place of the next one.
        system.LoadAll(true);
        c.Edit();
        try {
            system.SaveToDB();
            ADD_FAILURE() << c.Proc;
        } catch (const ERQDatabaseException &e) {
            EXPECT_EQ(e.ErrorCode(), c.Code) << c.Proc;
            // The exception names the procedure that failed, so a failure in some other call of
            // the same transaction would be noticed.
            EXPECT_EQ(e.SPName(), QString::fromLatin1(c.Proc));
        }
    }
    // The counts equal the seeded rows: no refused edit left anything added or removed.
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT COUNT(*) FROM cti_link")), 3);
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT COUNT(*) FROM pbx_switch")), 4);
}

} // namespace

namespace {

// Each call of the catalogue singly and in the three batch modes: an add with its new id, and a read.
TEST_F(CtiSystemTest, CallsWorkSinglyAndInEveryBatchMode)
{
    TJSONHandle reply;
    // Input parameters are a flat list of names and values in turn; the id to be returned is
    // declared separately with its type and arrives in OutParams.
    const int code = ModelSession().CallSPOut(
        QStringLiteral("CtiEngineAdd2"),
        {QStringLiteral("cti_engine_name"), QStringLiteral("Single"), QStringLiteral("server_address"),
         QStringLiteral("a@b"), QStringLiteral("is_active"), 1},
        {TDBParamDef{QStringLiteral("cti_engine_id"), QStringLiteral("INT")}}, reply);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(reply.OutParams.value(QStringLiteral("cti_engine_id")).toInt(), 1);
    // Tracks both the number of engines stored and the last id given out. The single call made
    // engine 1; the three passes then create engines 2, 3 and 4.
    int n = 1;
    for (TBatchMode mode : {bmBundle, bmBatch, bmTransaction}) {
        TCTISystem system;
        system.LoadAll(false);
        EXPECT_EQ(system.Engines().Count(), n);
        auto *engine = new TCTIEngine(0, QStringLiteral("E%1").arg(n), QStringLiteral("a@b"), &system);
        auto batch = NewBatchCallList();
        // Only queues the engine's add call. The request goes out with Execute, whose reply marks
        // the engine saved and gives it its id.
        engine->BatchSaveToDB(batch.get());
        batch->Execute(mode, false);
        // Raised before the checks because the engine just added has the next id: in the first
        // pass n goes from 1 to 2, and the engine named "E1" gets id 2.
        ++n;
        EXPECT_TRUE(engine->IsSaved()) << int(mode);
        EXPECT_EQ(engine->Id(), n) << int(mode);
    }
    EXPECT_EQ(Bed.Count(QStringLiteral("SELECT COUNT(*) FROM cti_engine")), 4);
}

} // namespace
