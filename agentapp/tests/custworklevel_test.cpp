// Custom work levels: the kind of a level by its services, the effective modes and the dialer rule
// without a server; against the test server a level stored with selected, personal and all queues read
// back, what each kind of change sends, a refused transaction that leaves server and memory as they were,
// and a failing levels call that empties the list.
#include "agentapp/custworklevel.h"
#include "agentappbed_helper.h"
#include "base/exceptions.h"
#include "model/domain.h"
#include "model/orgarea.h"

#include <gtest/gtest.h>

namespace {

// Takes ownership of the raw pointer from CreateFromNames. The tests hold each service in a local
// declared before the level, so the services outlive the level that was given references to them.
std::unique_ptr<TService> Service(const char *Media, const char *Direction, const char *Distribution)
{
    return std::unique_ptr<TService>(TService::CreateFromNames(QString::fromUtf8(Media), QString::fromUtf8(Direction),
                                                               QString::fromUtf8(Distribution), QString()));
}

} // namespace

// Each case builds a fresh level from its services and compares the number and the text of its
// kind. An inquiry service ahead of the others is passed over: inquiry, push, dialer gives 3, the
// push kind. With dialer and push the one that comes first decides, so dialer, push gives 2. The
// short name builtinUnique outranks the services: its single dialer still gives 4.
TEST(CustWorkLevelKind, ByTheIncludedServicesInTheirOrder)
{
    auto push = Service("call", "incoming", "push");
    auto dialer = Service("call", "incoming", "dialer");
    auto inquiry = Service("call", "incoming", "inquiry");
    const struct
    {
        const char *ShortName;
        // Plain pointers into the unique_ptr locals above, which must stay alive while the cases
        // run. The vector's order is the order of inclusion, and the expected kind depends on it.
        std::vector<const TService *> Included; // in this order, with all queues
        std::vector<const TService *> Excluded;
        int Kind;
        const char *Text;
    } cases[] = {
        {"builtinUnique", {dialer.get()}, {}, 4, "Queue | Enquiry | Private"},
        {"dialfirst", {dialer.get(), push.get()}, {}, 2, "Queue"},
        {"pushfirst", {inquiry.get(), push.get(), dialer.get()}, {}, 3, "Queue"},
        {"inquiry", {inquiry.get()}, {push.get()}, 1, "Enquiry"},
        {"none", {}, {push.get(), dialer.get()}, 0, "Private"},
    };
    for (const auto &c : cases) {
        TCustWorkLevel level(QString::fromUtf8(c.ShortName), QStringLiteral("x"));
        // SetMode includes without the dialer rule, so a mixed level can be made.
        for (const TService *s : c.Included)
            level.SetMode(*s, smFull);
        // Switching on and then off leaves an entry for the service that is not included, which is
        // a different state from a service the level has never seen. GetKind must ignore such
        // entries: with push and dialer both switched off the kind is 0.
        for (const TService *s : c.Excluded) {
            level.SetIsOn(*s, true);
            level.SetIsOn(*s, false);
        }
        EXPECT_EQ(level.GetKind(), c.Kind) << c.ShortName;
        EXPECT_EQ(level.DisplayText(), QString::fromUtf8(c.Text)) << c.ShortName;
    }
}

// One level goes through the whole sequence and each step starts from the state the previous one
// left, so the steps can't be reordered without new expectations.
TEST(CustWorkLevelServices, EffectiveModesAndTheDialerRule)
{
    auto push = Service("call", "incoming", "push");
    auto mail = Service("email", "incoming", "push");
    auto dialer = Service("call", "incoming", "dialer");
    auto inquiry = Service("call", "incoming", "inquiry");
    TCustWorkLevel level(QStringLiteral("lvl"), QStringLiteral("Level"));

    level.SetIsOn(*push, true);
    EXPECT_EQ(level.GetMode(*push), smFull) << "switched on without a mode: all queues";
    // Mode and inclusion are tied together: choosing a mode includes the service without a SetIsOn
    // call, and smNone takes it out again.
    level.SetMode(*mail, smQueues);
    EXPECT_TRUE(level.GetIsOn(*mail));
    level.SetMode(*mail, smNone);
    EXPECT_FALSE(level.GetIsOn(*mail)) << "no mode: not included";
    // The mode reads back as smNone although the service is included, so smNone from GetMode does
    // not by itself mean that a service is off. GetIsOn has to be asked for that.
    level.SetMode(*inquiry, smFull);
    EXPECT_EQ(level.GetMode(*inquiry), smNone) << "an inquiry service has no queues to choose";

    // The dialer rule lives in SetIsOn. Switching the dialer on clears push and inquiry, and the
    // dialer itself reports no queue mode, as the inquiry service does.
    level.SetIsOn(*dialer, true);
    EXPECT_EQ(level.GetMode(*dialer), smNone);
    EXPECT_FALSE(level.GetIsOn(*push)) << "a dialer service switches the others off";
    EXPECT_FALSE(level.GetIsOn(*inquiry));
    level.SetIsOn(*push, true);
    EXPECT_FALSE(level.GetIsOn(*dialer)) << "and the other way round";
    EXPECT_TRUE(level.IsNew());
    // Push, mail, inquiry and dialer each keep their entry, also those switched off along the way.
    // The count is therefore 4, though mail, inquiry and dialer are off by now.
    EXPECT_EQ(level.Services().Count(), 4);
}

namespace {

// Shared ground for the tests with a server: a bed with two areas, helpers that read the stored
// rows by SQL past the model, and helpers that load lists through it. Comparing the two sides
// shows whether memory and server agree.
class CustomWorkLevels : public ::testing::Test
{
protected:
    // A failed ASSERT here makes gtest skip the test body, so the bodies can use North and South
    // without checking for null.
    void SetUp() override
    {
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        ASSERT_TRUE(Bed.Require(QStringLiteral("agentapp_activities"))) << Bed.Error().toStdString();
        North = Bed.AddArea(QStringLiteral("nor"), QStringLiteral("North"));
        South = Bed.AddArea(QStringLiteral("sou"), QStringLiteral("South"));
        Bed.SetRight(QStringLiteral("customWorklevel"), QStringLiteral("modify"));
    }
    // Runs after each test and turns a call that the bed noted as malformed into a failure, even
    // where the test's own checks passed.
    void TearDown() override
    {
        EXPECT_TRUE(Bed.MalformedCalls().isEmpty()) << Bed.MalformedCalls().join(QLatin1Char('\n')).toStdString();
    }
    // Create hands over a raw list that the caller owns, and it comes back already filled for the
    // area. Calling Load a second time gives an independent list read from the server, which is
    // how the tests tell stored values from values still in memory.
    std::unique_ptr<TCustWorkLevelList> Load(TOrgArea *Area)
    {
        return std::unique_ptr<TCustWorkLevelList>(TCustWorkLevelList::Create(Area));
    }
    // Looks a service up among those of the given list, with the direction fixed to incoming.
    // Callers dereference the result at once, so the names must be ones the list has.
    TService *System(TCustWorkLevelList &List, const char *Media, const char *Distribution)
    {
        return List.SystemServices().FindByNames(QString::fromUtf8(Media), QStringLiteral("incoming"),
                                                 QString::fromUtf8(Distribution));
    }
    // "name:media/distribution/all[:queue,queue]" per stored service, in the server's order.
    QStringList Stored(const QString &Level)
    {
        // The inner select joins the queues in pos order. With no queue rows group_concat yields
        // NULL, which makes the ':' part NULL as well, and COALESCE turns that into an empty
        // string. So a selection of one queue reads call/push/0:nin_sales and one without queues
        // chat/push/0. The area is fixed to nor, and the rows are sorted by media and then
        // distribution, which the expected lists rely on.
        return Bed.Column(QStringLiteral("SELECT s.media || '/' || s.distribution || '/' || s.all_domains_used || "
                                         "COALESCE(':' || (SELECT group_concat(domain_name, ',') FROM (SELECT "
                                         "q.domain_name FROM cwl_queue q WHERE q.orgarea_name = s.orgarea_name AND "
                                         "q.custom_worklevel_name = s.custom_worklevel_name AND q.media = s.media AND "
                                         "q.distribution = s.distribution ORDER BY q.pos)), '') FROM cwl_service s "
                                         "WHERE s.orgarea_name = 'nor' AND s.custom_worklevel_name = :l ORDER BY "
                                         "s.media, s.distribution"),
                          {{QStringLiteral("l"), Level}});
    }
    // Sorted by level_id, so the levels stored from the start come before those a test adds.
    QStringList Levels(const QString &Area = QStringLiteral("nor"))
    {
        return Bed.Column(QStringLiteral("SELECT custom_worklevel_name FROM cwl_level WHERE orgarea_name = :a ORDER "
                                         "BY level_id"),
                          {{QStringLiteral("a"), Area}});
    }
    // Stores a level with one service in each of three situations: a selection with a queue, a
    // selection left empty, and a service with all queues. Several tests start from these rows, so
    // a change here alters their expected lists too.
    void AddSales(TCustWorkLevelList &List)
    {
        auto *level = new TCustWorkLevel(QStringLiteral("sales"), QStringLiteral("Sales"), North);
        List.Add(level);
        TRQObjectList chosen;
        // The queue is taken from the list's own domains, so it belongs to the area being saved.
        // The server refuses a queue of another area, as the refused transaction test shows.
        chosen.Add(List.GetDomains().FindDomain(QStringLiteral("nin_sales")));
        level->SetMode(*System(List, "call", "push"), smQueues);
        level->SetDomains(*System(List, "call", "push"), chosen);
        level->SetMode(*System(List, "chat", "push"), smQueues); // no queue chosen
        level->SetIsOn(*System(List, "email", "push"), true);
        List.SaveAllInBatch(true);
    }

    TAgentAppBed Bed;
    TOrgArea *North = nullptr;
    TOrgArea *South = nullptr;
};

} // namespace

TEST_F(CustomWorkLevels, ALevelStoredAndReadBackWithItsQueues)
{
    auto list = Load(North);
    // The two are builtinUnique and builtinPrivate, present before anything is added.
    EXPECT_EQ(list->Texts().size(), 2);
    ASSERT_NE(list->FindLevel(QStringLiteral("builtinUnique")), nullptr);
    EXPECT_TRUE(list->FindLevel(QStringLiteral("builtinUnique"))->IsBuiltin());
    AddSales(*list);
    EXPECT_TRUE(list->IsSaved());
    EXPECT_EQ(Stored(QStringLiteral("sales")),
              (QStringList{QStringLiteral("call/push/0:nin_sales"), QStringLiteral("chat/push/0"),
                           QStringLiteral("email/push/1")}));

    // A second list is needed because the first one still holds the objects AddSales built; checks
    // on it would prove nothing about reading.
    auto again = Load(North);
    EXPECT_EQ(Levels(), (QStringList{QStringLiteral("builtinUnique"), QStringLiteral("builtinPrivate"),
                                     QStringLiteral("sales")}));
    TCustWorkLevel *sales = again->FindLevel(QStringLiteral("sales"));
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(sales->GuiName(), QStringLiteral("Sales"));
    EXPECT_EQ(sales->GetMode(*System(*again, "call", "push")), smQueues);
    ASSERT_NE(sales->GetDomains(*System(*again, "call", "push")), nullptr);
    EXPECT_EQ(sales->GetDomains(*System(*again, "call", "push"))->Texts().size(), 1);
    EXPECT_EQ(sales->GetDomains(*System(*again, "call", "push"))->GetItem(0)->DBName(), QStringLiteral("nin_sales"));
    // Set as smQueues but read as smPersonal. The row holds 0 for all queues and has no queue
    // rows, so nothing stored tells an empty selection from the personal mode.
    EXPECT_EQ(sales->GetMode(*System(*again, "chat", "push")), smPersonal) << "a selection without queues";
    EXPECT_EQ(sales->GetMode(*System(*again, "email", "push")), smFull);
    // Call, chat and email are all included with push and no dialer is, which gives the push kind.
    EXPECT_EQ(sales->GetKind(), 3);
    EXPECT_TRUE(again->IsSaved()) << "reading marks nothing changed";

    // Loading the area loaded is nothing; another area replaces levels and queues.
    Bed.ClearCalls();
    again->LoadForOrgArea(North);
    EXPECT_TRUE(Bed.Calls().isEmpty());
    again->LoadForOrgArea(South);
    EXPECT_EQ(again->FindLevel(QStringLiteral("sales")), nullptr);
    EXPECT_EQ(again->GetDomains().FindDomain(QStringLiteral("nin_sales")), nullptr);
    EXPECT_NE(again->GetDomains().FindDomain(QStringLiteral("sin_line")), nullptr);
}

// Each case loads the level, changes it, saves, and compares both the calls sent and the rows
// left. The cases build on one another through the server: call/pull added in the second is still
// stored in the third, and the last one deletes the level. Inserting or moving a case shifts the
// expected rows of those after it.
TEST_F(CustomWorkLevels, WhatEachChangeSends)
{
    {
        // The inner scope drops this list before the cases start, so they work on freshly read
        // levels and not on the objects just saved.
        auto list = Load(North);
        AddSales(*list);
    }
    const struct
    {
        const char *Name;
        // Gets the list as well as the level because services are looked up in the list the level
        // came from. Cases that call System capture this, since it is a member of the fixture.
        std::function<void(TCustWorkLevelList &, TCustWorkLevel &)> Change;
        // The exact calls in order: one change call for the level, then one status call for each
        // service whose state changed. Switching to the dialer gives four of these: call/pull,
        // call/push and chat/push go off and the dialer goes on. email/push was dropped a case
        // earlier and sends nothing.
        QStringList Calls;
        QStringList StoredAfter;
    } cases[] = {
        {"the name alone",
         [](TCustWorkLevelList &, TCustWorkLevel &l) { l.SetGuiName(QStringLiteral("Sales desk")); },
         {QStringLiteral("CustomWorklevelChange2")},
         {QStringLiteral("call/push/0:nin_sales"), QStringLiteral("chat/push/0"), QStringLiteral("email/push/1")}},
        {"a service added alone",
         [this](TCustWorkLevelList &list, TCustWorkLevel &l) { l.SetIsOn(*System(list, "call", "pull"), true); },
         {QStringLiteral("CustomWorklevelChange2"), QStringLiteral("CustomWorklevelServiceSetStatus2")},
         {QStringLiteral("call/pull/1"), QStringLiteral("call/push/0:nin_sales"), QStringLiteral("chat/push/0"),
          QStringLiteral("email/push/1")}},
        {"two services",
         [this](TCustWorkLevelList &list, TCustWorkLevel &l) {
             l.SetIsOn(*System(list, "email", "push"), false);
             l.SetMode(*System(list, "chat", "push"), smFull);
         },
         {QStringLiteral("CustomWorklevelChange2"), QStringLiteral("CustomWorklevelServiceSetStatus2"),
          QStringLiteral("CustomWorklevelServiceSetStatus2")},
         {QStringLiteral("call/pull/1"), QStringLiteral("call/push/0:nin_sales"), QStringLiteral("chat/push/1")}},
        {"switched to the dialer",
         [this](TCustWorkLevelList &list, TCustWorkLevel &l) { l.SetIsOn(*System(list, "call", "dialer"), true); },
         {QStringLiteral("CustomWorklevelChange2"), QStringLiteral("CustomWorklevelServiceSetStatus2"),
          QStringLiteral("CustomWorklevelServiceSetStatus2"), QStringLiteral("CustomWorklevelServiceSetStatus2"),
          QStringLiteral("CustomWorklevelServiceSetStatus2")},
         {QStringLiteral("call/dialer/1")}},
        {"deleted", [](TCustWorkLevelList &, TCustWorkLevel &l) { l.SetDeleted(); },
         {QStringLiteral("CustomWorklevelDel2")},
         {}},
    };
    for (const auto &c : cases) {
        auto list = Load(North);
        TCustWorkLevel *sales = list->FindLevel(QStringLiteral("sales"));
        ASSERT_NE(sales, nullptr) << c.Name;
        // Comes after the load, so that the calls made for reading don't count as sent by the
        // change.
        Bed.ClearCalls();
        c.Change(*list, *sales);
        list->SaveAllInBatch(true);
        EXPECT_EQ(Bed.Calls(), c.Calls) << c.Name;
        EXPECT_EQ(Stored(QStringLiteral("sales")), c.StoredAfter) << c.Name;
    }
    EXPECT_FALSE(Levels().contains(QStringLiteral("sales")));
}

// The row disappears between the load and the save, as when somebody else deletes the level. The
// aim of the delete is then already reached, so saving must not raise.
TEST_F(CustomWorkLevels, ALevelGoneFromTheServerCountsAsDeleted)
{
    {
        auto list = Load(North);
        AddSales(*list);
    }
    auto list = Load(North);
    Bed.Exec(QStringLiteral("DELETE FROM cwl_level WHERE custom_worklevel_name = 'sales'"));
    list->FindLevel(QStringLiteral("sales"))->SetDeleted();
    EXPECT_NO_THROW(list->SaveAllInBatch(true));
    // Both outcomes are accepted: the list may have dropped the level or may keep it marked as
    // removed. The null check has to stand first, because the second half dereferences the result.
    EXPECT_TRUE(list->FindLevel(QStringLiteral("sales")) == nullptr ||
                list->FindLevel(QStringLiteral("sales"))->IsRemoved());
}

// A level with one acceptable and one refused service is saved, corrected and saved again from the
// same list. The email service is there to show that the acceptable part is undone together with
// the rest.
TEST_F(CustomWorkLevels, ARefusedTransactionLeavesServerAndMemoryAsTheyWere)
{
    auto list = Load(North);
    auto *level = new TCustWorkLevel(QStringLiteral("mail"), QStringLiteral("Mail"), North);
    list->Add(level);
    level->SetIsOn(*System(*list, "email", "push"), true);
    TRQObjectList unknown;
    // Built by hand and owned by this test; the selection list just gets the plain pointer.
    auto stranger = std::make_unique<TDomain>(QStringLiteral("sin_line"), South, QStringLiteral("South line"), false);
    unknown.Add(stranger.get());
    level->SetMode(*System(*list, "call", "push"), smQueues);
    level->SetDomains(*System(*list, "call", "push"), unknown); // a queue of another area: refused
    EXPECT_THROW(list->SaveAllInBatch(true), ERQDatabaseException);
    EXPECT_FALSE(Levels().contains(QStringLiteral("mail")));
    // Level and service must still count as new after the refusal. Were they marked saved, the
    // second save would not add them and the rows expected at the end would be absent.
    EXPECT_TRUE(level->IsNew());
    EXPECT_TRUE(level->Services().GetItem(0)->IsNew());

    // An empty selection replaces the refused queue while the mode stays as set, so the service is
    // stored as call/push/0.
    level->SetDomains(*System(*list, "call", "push"), TRQObjectList());
    list->SaveAllInBatch(true);
    EXPECT_TRUE(list->IsSaved());
    EXPECT_EQ(Stored(QStringLiteral("mail")), (QStringList{QStringLiteral("call/push/0"), QStringLiteral("email/push/1")}));
}

// The failure is not raised to the caller: LoadForOrgArea is called without a guard, and what
// shows it is an empty list without a loaded area.
TEST_F(CustomWorkLevels, AFailingLevelsCallEmptiesTheList)
{
    auto list = Load(North);
    // Makes sure there is something to empty; otherwise the count of 0 below would prove nothing.
    ASSERT_GT(list->Count(), 0);
    Bed.Fail(QStringLiteral("CustomWorklevelGetAll2"), 1, 0, 1);
    list->LoadForOrgArea(South);
    EXPECT_EQ(list->Count(), 0);
    // Loading the area already loaded does nothing, so had South been kept as the loaded area, the
    // retry below would send no call and the list would stay empty.
    EXPECT_EQ(list->LoadedArea(), nullptr) << "the next load tries again";
    list->LoadForOrgArea(South);
    EXPECT_EQ(list->Texts().size(), 2);
}

// Uses a bed of its own instead of the fixture, because the levels come from the demo rows. The
// count is compared exactly, so a level added to the demo data needs a row in the table here.
TEST(CustomWorkLevelDemo, TheDemoLevelsReadWithTheirKindsAndQueues)
{
    TAgentAppBed bed;
    ASSERT_TRUE(bed.Ready()) << bed.Error().toStdString();
    ASSERT_TRUE(bed.LoadDemo()) << bed.Error().toStdString();
    TOrgArea *north = bed.AddArea(QStringLiteral("nor"), QStringLiteral("North"));
    std::unique_ptr<TCustWorkLevelList> list(TCustWorkLevelList::Create(north));
    const struct
    {
        const char *ShortName;
        int Kind;
        int Queues; // selected queues over all services
    } cases[] = {{"builtinUnique", 4, 0}, {"builtinPrivate", 0, 0}, {"cwl_sales", 3, 2},
                 {"cwl_dialer", 2, 0},    {"cwl_wait", 3, 1}};
    ASSERT_EQ(list->Count(), int(std::size(cases)));
    for (const auto &c : cases) {
        TCustWorkLevel *level = list->FindLevel(QString::fromUtf8(c.ShortName));
        ASSERT_NE(level, nullptr) << c.ShortName;
        EXPECT_EQ(level->GetKind(), c.Kind) << c.ShortName;
        int queues = 0;
        // HasDomains is asked before Domains, and services without a selection add nothing to the
        // sum.
        for (int i = 0; i < level->Services().Count(); ++i)
            if (level->Services().GetItem(i)->HasDomains())
                queues += level->Services().GetItem(i)->Domains().Count();
        EXPECT_EQ(queues, c.Queues) << c.ShortName;
    }
    EXPECT_TRUE(bed.MalformedCalls().isEmpty());
}
