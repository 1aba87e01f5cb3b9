// Automatic services, their pools and side exits against the test server's IVR database: what each kind
// of change sends (and in which request), what it leaves on the server, and how refusals keep the marks.
#include "autoservice.h"
#include "callparam.h"
#include "routingtests_helper.h"

#include "base/exceptions.h"

namespace {

// Checks automatic services and side exits by changing them in memory, saving them and then
// looking at the result from both sides. Objects are reached through the flows of the inherited
// test bed. A saving test usually edits first, calls Mark() just before SaveToDB(), and then
// compares the requests sent, the log entries written and the rows in the server's tables with
// exact lists. The objects' own marks are checked too, since they decide what a save sends and
// whether it can be repeated.
class AutoServiceTest : public TRoutingTestBase
{
protected:
    TAutoServiceList &Services() { return Bed.Flows().GetAutoServices(); }
    TCallParameter *Param(int Id) { return Bed.Flows().CallParams().FindById(Id); }
};

// Gives the ids as text in list order, so comparing with a QStringList checks the order as well as
// the members: {"4", "1"} does not match {"1", "4"}.
QStringList AutoServiceIds(const TCallParamList *List)
{
    QStringList ids;
    for (int i = 0; i < List->Count(); ++i)
        ids << QString::number(List->GetItem(i)->Id());
    return ids;
}

} // namespace

TEST_F(AutoServiceTest, ReadsServicesWithTheirPoolsEventsAndParameterLists)
{
    TAutoServiceList &services = Services();
    ASSERT_EQ(services.Count(), 2);
    TAutoService *survey = services.GetById(1);
    TAutoService *balance = services.GetById(2);
    // Stops the test here if either service is missing, because the lines below dereference both
    // pointers.
    ASSERT_TRUE(survey && balance);
    EXPECT_EQ(survey->GuiName(), QStringLiteral("Survey"));
    EXPECT_EQ(survey->StartString(), QStringLiteral("survey_svc"));
    EXPECT_EQ(survey->EstCallTime(), 60);
    EXPECT_EQ(survey->MaxQueueTime(), 120);
    ASSERT_TRUE(survey->Pool());
    EXPECT_EQ(survey->Pool()->Name(), QStringLiteral("Speech ports"));
    EXPECT_EQ(balance->Pool(), nullptr); // pool 7 does not exist
    EXPECT_EQ(survey->CPEventNameIn(), QStringLiteral("Survey in"));
    // The order comes from the server and is not sorted by id: parameter 4 stands before 1.
    EXPECT_EQ(AutoServiceIds(survey->GetInParams()), QStringList({"4", "1"}));
    EXPECT_EQ(AutoServiceIds(survey->GetOutParams()), QStringList({"2"}));
    EXPECT_EQ(AutoServiceIds(balance->GetOutParams()), QStringList({"6", "2"}));
    // Loading must not count as a change, otherwise a service that was only read would be sent
    // back on the next save.
    EXPECT_TRUE(survey->IsSaved());
    EXPECT_TRUE(balance->IsSaved());
}

TEST_F(AutoServiceTest, PoolsAreReadOnlyWithElevatedAccess)
{
    // Each pass builds its own bed, so the access is set before that bed's pools are first asked
    // for and the call count starts afresh.
    for (const bool elevated : {false, true}) {
        TFlowTestBed bed;
        ASSERT_TRUE(bed.Ready());
        bed.Session.Elevated = elevated;
        EXPECT_EQ(bed.Flows().GetASPools().Count(), elevated ? 2 : 0) << elevated;
        // Without elevated access the list is empty because nothing was asked, not because the
        // server refused: no call is made at all.
        EXPECT_EQ(bed.Server.Host().CallCount(QStringLiteral("RQGetASPools_2")), elevated ? 1 : 0);
    }
}

TEST_F(AutoServiceTest, OnlyTheInParametersChangedSendTheirOrderInABundleOfTheirOwn)
{
    TAutoService *survey = Services().GetById(1);
    survey->GetInParams()->Add(Param(6));
    // Adding to the list marks the in-parameters and, through them, the service's children, but
    // not the service itself. That is why no RQUpdAutomaticServices_2 appears in the requests
    // below.
    EXPECT_TRUE(survey->InParamsChanged());
    EXPECT_TRUE(survey->IsChildChanged());
    EXPECT_FALSE(survey->IsSelfChanged());
    Mark();
    survey->SaveToDB();
    EXPECT_EQ(Requests(), QStringList({"v2/bundle: RQSetCPDistOrder_2"}));
    // The list is sent whole and in order, with the added 6 after the existing 4 and 1. Event 3802
    // belongs to the out-parameters and must stay as it was.
    EXPECT_EQ(EventParams(3801), QStringList({"4", "1", "6"}));
    EXPECT_EQ(EventParams(3802), QStringList({"2"}));
    // A change to a list alone is still logged as a modification of service 1.
    EXPECT_EQ(Logged(), QStringList({"modify 1 1"}));
    EXPECT_TRUE(survey->IsSaved());
    EXPECT_FALSE(survey->InParamsChanged());
}

TEST_F(AutoServiceTest, OwnFieldsAndAListChangedSendTheChangeThenTheList)
{
    TAutoService *balance = Services().GetById(2);
    balance->SetMaxQueueTime(90);
    // This service was loaded with a null pool, so the 2 found in as_pool_id further down can only
    // come from this call.
    balance->SetPool(Bed.Flows().GetASPools().GetById(2));
    balance->GetOutParams()->Remove(Param(6));
    Mark();
    balance->SaveToDB();
    // One string stands for one request: first the service's own fields, then the list. Only the
    // out-parameters changed, so the list call appears once.
    EXPECT_EQ(Requests(), QStringList({"v1/batch: RQUpdAutomaticServices_2", "v2/bundle: RQSetCPDistOrder_2"}));
    EXPECT_EQ(Bed.Server.Value(QStringLiteral(
                  "SELECT max_queue_time || ' ' || as_pool_id FROM automatic_service WHERE automatic_service_id = 2")),
              QStringLiteral("90 2"));
    // The out-parameters were 6 and 2; with 6 removed, only 2 is left.
    EXPECT_EQ(EventParams(3804), QStringList({"2"}));
    // Two requests, but a single log entry for the whole save.
    EXPECT_EQ(Logged(), QStringList({"modify 2 1"}));
    EXPECT_TRUE(balance->IsSaved());
}

TEST_F(AutoServiceTest, ANewServiceSendsTheInsertThenBothListsToTheReturnedEvents)
{
    TAutoServiceList &services = Services();
    // Id 0 goes with a service the server does not know yet; the real id arrives with the reply to
    // the insert.
    auto *service = new TAutoService(&services, 0, QStringLiteral("Callback offer"));
    services.Add(service);
    service->SetStartString(QStringLiteral("cb_offer"));
    service->GetInParams()->Add(Param(4));
    service->GetInParams()->Add(Param(1));
    service->GetOutParams()->Add(Param(3));
    Mark();
    service->SaveToDB();
    // The lists need the event ids that the insert returns, so they cannot travel with it. Both
    // then share one bundle, which is why the name appears twice within a single string.
    EXPECT_EQ(Requests(), QStringList({"v1/batch: RQInsAutomaticServices_2",
                                       "v2/bundle: RQSetCPDistOrder_2, RQSetCPDistOrder_2"}));
    // Ids 1 and 2 are taken by the services already there. The checks below depend on the new id,
    // so the test stops if it was not set.
    ASSERT_GT(service->Id(), 2);
    // Compares the event ids in the stored row with those the object took over, so the lists are
    // known to hang on the right events.
    EXPECT_EQ(Bed.Server.Value(QStringLiteral("SELECT cp_event_id_in || ' ' || cp_event_id_out FROM automatic_service "
                                              "WHERE automatic_service_name = 'Callback offer'")),
              QStringLiteral("%1 %2").arg(service->CPEventIdIn()).arg(service->CPEventIdOut()));
    EXPECT_EQ(EventParams(service->CPEventIdIn()), QStringList({"4", "1"}));
    EXPECT_EQ(EventParams(service->CPEventIdOut()), QStringList({"3"}));
    EXPECT_EQ(Logged(), QStringList({QStringLiteral("new %1 1").arg(service->Id())}));
    EXPECT_TRUE(service->IsSaved());
}

TEST_F(AutoServiceTest, ARefusedListKeepsItsMarkAndIsSentAgain)
{
    TAutoService *survey = Services().GetById(1);
    survey->GetOutParams()->Add(Param(5));
    Mark();
    // The fault hits the first save only; the second one below goes through without anything being
    // reset.
    Bed.Server.Host().InjectFault(QStringLiteral("RQSetCPDistOrder_2"), {140999, false, QStringLiteral("Busy"), 0, 1});
    EXPECT_THROW(survey->SaveToDB(), ERQDatabaseException);
    // The mark must survive the exception, because it is what makes the next save send the list
    // again without a new edit.
    EXPECT_TRUE(survey->OutParamsChanged());
    EXPECT_TRUE(survey->IsChildChanged());
    EXPECT_TRUE(Logged().isEmpty());
    EXPECT_EQ(EventParams(3802), QStringList({"2"}));
    survey->SaveToDB();
    EXPECT_EQ(EventParams(3802), QStringList({"2", "5"}));
    EXPECT_FALSE(survey->OutParamsChanged());
    EXPECT_TRUE(survey->IsSaved());
    // The refused attempt left no entry, so two saves give just one.
    EXPECT_EQ(Logged(), QStringList({"modify 1 1"}));
}

TEST_F(AutoServiceTest, AnInsertWithoutItsIdentifiersLeavesTheServiceUnsaved)
{
    TAutoServiceList &services = Services();
    auto *service = new TAutoService(&services, 0, QStringLiteral("Lost"));
    services.Add(service);
    service->GetInParams()->Add(Param(4));
    Mark();
    // The server answers 0 without its out-parameters.
    Bed.Server.Host().InjectFault(QStringLiteral("RQInsAutomaticServices_2"), {0, false, QString(), 0, 1});
    EXPECT_THROW(service->SaveToDB(), ERQException);
    // With no id received, the service must stay new and keep its list mark, so that nothing is
    // taken for saved.
    EXPECT_TRUE(service->IsNew());
    EXPECT_TRUE(service->InParamsChanged());
    // Without event ids there is nothing to attach the lists to, so the save has to stop before
    // sending them.
    EXPECT_EQ(Bed.Server.Host().CallCount(QStringLiteral("RQSetCPDistOrder_2")), 0);
    EXPECT_TRUE(Logged().isEmpty());
}

TEST_F(AutoServiceTest, ADeleteTakesTheServiceAndItsEvents)
{
    TAutoService *balance = Services().GetById(2);
    // This only marks the service; the delete is carried out by SaveToDB(). The object outlives
    // the save, as IsRemoved() is asked on it afterwards.
    balance->SetDeleted();
    Mark();
    balance->SaveToDB();
    EXPECT_TRUE(balance->IsRemoved());
    EXPECT_EQ(Bed.Server.Count(QStringLiteral("SELECT COUNT(*) FROM automatic_service WHERE automatic_service_id = 2")),
              0);
    EXPECT_EQ(Bed.Server.Count(QStringLiteral("SELECT COUNT(*) FROM server_event WHERE event_id IN (3803, 3804)")), 0);
    EXPECT_EQ(Logged(), QStringList({"delete 2 1"}));
}

// --- side exits ---

TEST_F(AutoServiceTest, SideExitsReadTheirExtensionsOnFirstUse)
{
    TSideExitList &exits = Bed.Flows().GetSideExits();
    ASSERT_EQ(exits.Count(), 2);
    TSideExit *overflow = exits.GetById(1);
    ASSERT_TRUE(overflow);
    // Must come before the calls that need the extensions: Extensions() shows only what is already
    // loaded, while GetExtensions() fetches the list.
    EXPECT_EQ(overflow->Extensions(), nullptr);
    EXPECT_EQ(overflow->GetPercentSum(), 100);
    TSideExitExtList *ext = overflow->GetExtensions();
    ASSERT_EQ(ext->Count(), 2);
    EXPECT_EQ(ext->GetItem(0)->Number(), QStringLiteral("+4681234567"));
    EXPECT_EQ(ext->GetItem(0)->DisplayText(), QStringLiteral("+4681234567"));
    EXPECT_EQ(ext->GetItem(1)->Description(), QStringLiteral("Gothenburg"));
    // Each extension read for a side exit has to point back to it.
    EXPECT_EQ(ext->GetItem(1)->SideExit(), overflow);
    EXPECT_EQ(exits.GetById(2)->GetPercentSum(), 0);
}

TEST_F(AutoServiceTest, ANewSideExitInsertsItsExtensionsWithItsNewId)
{
    TSideExitList &exits = Bed.Flows().GetSideExits();
    auto *exit = new TSideExit(0, QStringLiteral("Summer partners"));
    exits.Add(exit);
    for (const char *number : {"+4611111111", "+4622222222", "+4633333333"}) {
        // The extensions are created while their side exit still has id 0, so they must pick up
        // its real id during the save.
        auto *ext = new TSideExitExt(exit, 0, QString::fromLatin1(number));
        ext->SetPercentage(30);
        exit->GetExtensions()->Add(ext);
    }
    EXPECT_EQ(exit->GetPercentSum(), 90); // the model keeps it; the editor asks for 100
    Mark();
    exit->SaveToDB();
    // The side exit goes alone in the first request; its three extensions follow together in one
    // bundle once its id is known.
    EXPECT_EQ(Requests(), QStringList({"v1/batch: RQInsSideExits_2",
                                       "v2/bundle: RQInsSideExitExtensions_2, RQInsSideExitExtensions_2, "
                                       "RQInsSideExitExtensions_2"}));
    // Selecting by the new id proves the extensions were tied to it, and sorting by extension_id
    // shows they were inserted in list order.
    EXPECT_EQ(Bed.Server.Column(QStringLiteral("SELECT c_no || ' ' || percentage FROM side_exit_extension WHERE "
                                               "side_exit_id = :s ORDER BY extension_id"),
                                {{QStringLiteral("s"), exit->Id()}}),
              QStringList({"+4611111111 30", "+4622222222 30", "+4633333333 30"}));
    EXPECT_TRUE(exit->IsSaved());
    EXPECT_TRUE(exit->GetExtensions()->IsSaved());
    EXPECT_GT(exit->GetExtensions()->GetItem(2)->Id(), 2);
    // The side exit's entry asks for the ticket, its extensions' do not.
    const TSideExitExtList *ext = exit->GetExtensions();
    EXPECT_EQ(Logged(), QStringList({QStringLiteral("new %1 1").arg(exit->Id()),
                                     QStringLiteral("new %1 0").arg(ext->GetItem(0)->Id()),
                                     QStringLiteral("new %1 0").arg(ext->GetItem(1)->Id()),
                                     QStringLiteral("new %1 0").arg(ext->GetItem(2)->Id())}));
}

TEST_F(AutoServiceTest, AnExtensionChangedAloneSendsOnlyItsChange)
{
    TSideExit *overflow = Bed.Flows().GetSideExits().GetById(1);
    TSideExitExt *stockholm = overflow->GetExtensions()->GetItem(0);
    stockholm->SetPercentage(70);
    stockholm->SetDescription(QStringLiteral("Stockholm north"));
    EXPECT_TRUE(overflow->IsChildChanged());
    Mark();
    overflow->SaveToDB();
    // Two fields of one extension give one request, and neither the side exit nor the other
    // extension is sent.
    EXPECT_EQ(Requests(), QStringList({"v1/batch: RQUpdSideExitExtensions_2"}));
    EXPECT_EQ(Bed.Server.Value(QStringLiteral("SELECT percentage || ' ' || description FROM side_exit_extension WHERE "
                                              "extension_id = 1")),
              QStringLiteral("70 Stockholm north"));
    EXPECT_TRUE(overflow->IsSaved());
}

// The extensions are never loaded here, so their removal cannot depend on the client holding them.
TEST_F(AutoServiceTest, ASideExitsDeleteRemovesItsExtensionsOnTheServer)
{
    TSideExit *overflow = Bed.Flows().GetSideExits().GetById(1);
    overflow->SetDeleted();
    overflow->SaveToDB();
    EXPECT_TRUE(overflow->IsRemoved());
    EXPECT_EQ(Bed.Server.Count(QStringLiteral("SELECT COUNT(*) FROM side_exit_extension WHERE side_exit_id = 1")), 0);
    EXPECT_EQ(Bed.Server.Count(QStringLiteral("SELECT COUNT(*) FROM side_exit WHERE side_exit_id = 1")), 0);
}

TEST_F(AutoServiceTest, ExtensionNumbersMustBeCanonical)
{
    struct Case
    {
        const char *Number;
        const char *Error; // empty: accepted
    };
    // Positions in the messages count from 1 and include the plus sign: in "+46 8123456" the space
    // is the fourth character.
    const Case cases[] = {{"+4681234567", ""},
                          {"4681234567", "Missing leading \"+\""},
                          {"+12345", "Too short telephone number"},
                          {"+0681234567", "Character \"0\" at position 2 is not allowed."},
                          {"+46 8123456", "Character \" \" at position 4 is not allowed."}};
    TSideExitExt ext;
    for (const Case &c : cases) {
        // Declared inside the loop so that a message from one case cannot show up in the next.
        QString err;
        // An empty Error starts with the terminating zero, so !*c.Error is true exactly for the
        // numbers to be accepted, and err must then stay empty.
        EXPECT_EQ(ext.CheckValue(QString::fromLatin1(c.Number), err), !*c.Error) << c.Number;
        EXPECT_EQ(err, QString::fromLatin1(c.Error)) << c.Number;
    }
}
