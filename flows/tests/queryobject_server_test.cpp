// Query objects and query calls against the test server's IVR database: the detail row and the binding
// of the fixture's object 1.13, what a save sends (only what changed, a new call first, no password in
// the program's log), the call catalogue read again under loaded objects, and the call's own rows.
#include "callparam.h"
#include "flowtestbed_helper.h"
#include "logcapture_helper.h"
#include "querydata.h"
#include "queryobject.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// ASSERT macros only work in functions that return void, so a wrong type is reported with EXPECT
// and a null comes back. Callers must therefore ASSERT the result before they use it. The detail
// row is read here, so a test gets the object with its fields filled.
TQueryObject *QoLookup(TFlowTestBed &Bed)
{
    auto *o = dynamic_cast<TQueryObject *>(&Bed.Object(1, 13));
    EXPECT_NE(o, nullptr);
    if (o)
        o->LoadDetails(nullptr);
    return o;
}

// Reads the row straight from the database, past the program's objects, as one text so that a
// single comparison covers the seven columns. The text is as stored: the fixture's row shows the
// db name as " crm " with its blanks, which the object itself trims.
QString QoStoredRow(TFlowTestBed &Bed)
{
    return Bed.Server.Value(QStringLiteral(
            "SELECT object_enabled || '|' || db_name || '|' || db_server_name || '|' || db_user || '|' || "
            "db_password || '|' || query_call_id || '|' || query_data_key_id FROM query_object WHERE "
            "dialog_flow_id = 1 AND dialog_object_id = 13"));
}

// "pos/type=parameter:default" of the stored binding, by type and position.
QStringList QoStoredBinding(TFlowTestBed &Bed)
{
    // Sorting by type before position puts the inputs (type 1) ahead of the outputs (type 2), so
    // "3/1=1:" comes before "1/2=2:3". Expected lists have to keep that order. Rows that the
    // program skips at loading are listed too.
    return Bed.Server.Column(QStringLiteral(
            "SELECT pos_id || '/' || parameter_type || '=' || call_parameter_id || ':' || default_value FROM "
            "query_parameter WHERE dialog_flow_id = 1 AND dialog_object_id = 13 ORDER BY parameter_type, pos_id"));
}

class QueryObjectTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes Google Test skip the test body, so no test runs on a bed that
    // did not come up.
    void SetUp() override { ASSERT_TRUE(Bed.Ready()) << Bed.Server.Error().toStdString(); }
    // Adds a check to each test of this fixture: the server host must not have met a malformed
    // call. Tests declared with plain TEST do not get it and have to check for themselves if they
    // need it.
    void TearDown() override { EXPECT_TRUE(Bed.Server.Host().MalformedCalls().isEmpty()); }
    // Google Test builds a new fixture object for each test, so the bed is not shared between
    // tests.
    TFlowTestBed Bed;
};

} // namespace

TEST(QueryReceivers, TextsInTheEditorsOrder)
{
    QStringList texts;
    // The texts are collected in the order of the list, not by receiver number, so the comparison
    // below covers both the order and the wording.
    for (int receiver : QueryReceiverOrder())
        texts << QueryReceiverText(receiver);
    EXPECT_EQ(texts, QStringList({"Local database", "Local query data", "External database", "QDM/AC",
                                  "Process function", "Quor", "IVR", "External URL"}));
    // Numbers outside the list, here 0 and 9, give an empty text instead of an error.
    EXPECT_EQ(QueryReceiverText(0), QString());
    EXPECT_EQ(QueryReceiverText(9), QString());
}

TEST_F(QueryObjectTest, TheDetailRowIsTrimmedAndFindsItsCall)
{
    TQueryObject *o = QoLookup(Bed);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->ObjectEnabled());
    EXPECT_EQ(o->DbName(), QStringLiteral("crm")); // stored as " crm "
    EXPECT_EQ(o->DbServerName(), QStringLiteral("crmdb01"));
    ASSERT_TRUE(o->QueryCall());
    // The stored call id 1 is resolved to an object of the call catalogue; the receiver checked
    // next comes from that call.
    EXPECT_EQ(o->QueryCall()->Id(), 1);
    EXPECT_EQ(o->QueryCall()->QueryReceiver(), qrExternalDatabase);
    // The stored table id is 0, which reads as no table.
    EXPECT_EQ(o->QueryDataKey(), nullptr);
    EXPECT_EQ(o->Params(), nullptr); // read only when asked for
    // Trimming the name while loading does not count as a change. The object is saved although its
    // "crm" differs from the stored " crm ", and the blanks stay in the database until some other
    // field makes the row be sent.
    EXPECT_TRUE(o->IsSaved());
}

TEST_F(QueryObjectTest, TheBindingSkipsPositionsAndDirectionsItDoesNotHave)
{
    TQueryObject *o = QoLookup(Bed);
    ASSERT_TRUE(o);
    TQueryParams *params = o->GetParams();
    ASSERT_TRUE(params);
    // Fixture rows: in 1 = 4, in 3 = 1, out 1 = 2 (default 3), out 2 = 3 (a date-time); a row at position
    // 21 and one of direction 3, both of parameter 5.
    struct Bound
    {
        // Parameter is the id of the bound call parameter. Default is the text as shown to the
        // user, not the stored form.
        int Position, Direction, Parameter;
        QString Default;
    };
    // The stored default 3 of parameter 2 is shown as "High", its text in the parameter's value
    // set. The date-time is expected through the display function, so the test does not depend on
    // how a date is written out.
    const QList<Bound> bound = {{1, qdIn, 4, ""}, {3, qdIn, 1, ""}, {1, qdOut, 2, "High"},
                                {2, qdOut, 3, DisplayDateTimeText(QStringLiteral("2026.12.24 08:00:00"))}};
    for (int direction : {qdIn, qdOut}) {
        for (int pos = 1; pos <= QueryParamCount; ++pos) {
            SCOPED_TRACE(QStringLiteral("%1/%2").arg(pos).arg(direction).toStdString());
            // A position without a stored row still gives an object, unbound and saved, so a null
            // here is a failure for any position in range.
            TQueryParameter *p = params->GetParam(pos, direction);
            ASSERT_TRUE(p);
            EXPECT_TRUE(p->IsSaved());
            const Bound *b = nullptr;
            // The loop has no break, so the last match would win; no two entries of the list share
            // position and direction. The pointer stays valid because the list outlives the loops.
            for (const Bound &x : bound)
                b = x.Position == pos && x.Direction == direction ? &x : b;
            // Fatal, because the name check below goes through CallParameter() without testing it
            // for null.
            ASSERT_EQ(p->CallParameter() ? p->CallParameter()->Id() : 0, b ? b->Parameter : 0);
            // An unbound position may report an id of zero or below; both are taken as 0 here.
            EXPECT_EQ(p->Id() > 0 ? p->Id() : 0, b ? b->Parameter : 0);
            EXPECT_EQ(p->Value(), b ? b->Default : QString());
            if (b) {
                EXPECT_EQ(p->GuiName(), p->CallParameter()->GuiName());
            }
        }
    }
    // The two odd fixture rows are passed over, and asking for their position or direction gives
    // null rather than an entry.
    EXPECT_EQ(params->GetParam(21, qdIn), nullptr);
    EXPECT_EQ(params->GetParam(1, 3), nullptr);
    // Skipped rows do not make the binding look changed, so a save has no reason to touch them.
    // The expected bindings in the save test still list them as "21/1=5:" and "4/3=5:".
    EXPECT_TRUE(params->IsSaved());
    EXPECT_TRUE(o->IsSaved());
}

// Plain TEST, because each case needs a new bed of its own: its result is compared with the
// untouched fixture rows, which an earlier case would have changed.
TEST(QueryObjectSave, ASaveSendsWhatChanged)
{
    struct Case
    {
        const char *What;
        std::function<void(TFlowTestBed &, TQueryObject *)> Change;
        // How often the save may call the update of the object, the update of a position and the
        // insert of a call. A count that is too high is a failure as well, since unchanged parts
        // must not be sent.
        int ObjectUpdates, ParameterUpdates, CallInserts;
        QString Row; // enabled|db name|server|user|password|call|table ("" for the fixture's row)
        QStringList Binding; // empty: the fixture's binding
    };
    // The blanks in " crm " show whether the object row was written: an update sends the trimmed
    // name, so the cases with an object update expect "crm" while the others keep this text.
    const QString fixtureRow = QStringLiteral("1| crm |crmdb01|ivr|crm-secret|1|0");
    const QStringList fixtureBinding = {"1/1=4:", "3/1=1:", "21/1=5:", "1/2=2:3", "2/2=3:2026.12.24 08:00:00",
                                        "4/3=5:"};
    const QList<Case> cases = {
        {"only a binding: one position, no object row",
         [](TFlowTestBed &bed, TQueryObject *o) {
             // Position 2 had no stored row, so the position update has to create one: "2/1=5:"
             // appears between positions 1 and 3.
             o->GetParams()->GetParam(2, qdIn)->SetCallParameter(bed.Flows().CallParams().FindById(5));
         },
         0, 1, 0, QString(),
         {"1/1=4:", "2/1=5:", "3/1=1:", "21/1=5:", "1/2=2:3", "2/2=3:2026.12.24 08:00:00", "4/3=5:"}},
        {"an output default through the value set and a date-time",
         [](TFlowTestBed &, TQueryObject *o) {
             // The value is set by its text and stored by its number in the value set: "Normal"
             // becomes 2 where the fixture had 3 for "High". The date-time takes the same way from
             // display form to stored form. Two changed positions make two calls.
             o->GetParams()->GetParam(1, qdOut)->SetValue(QStringLiteral("Normal"));
             o->GetParams()->GetParam(2, qdOut)->SetValue(
                     DisplayDateTimeText(QStringLiteral("2026.12.25 09:30:00")));
         },
         0, 2, 0, QString(),
         {"1/1=4:", "3/1=1:", "21/1=5:", "1/2=2:2", "2/2=3:2026.12.25 09:30:00", "4/3=5:"}},
        {"an unbound position cleared",
         [](TFlowTestBed &, TQueryObject *o) { o->GetParams()->GetParam(3, qdIn)->SetCallParameter(nullptr); },
         0, 1, 0, QString(), {"1/1=4:", "21/1=5:", "1/2=2:3", "2/2=3:2026.12.24 08:00:00", "4/3=5:"}},
        {"the object's own fields (the stored blank of the name goes)",
         [](TFlowTestBed &, TQueryObject *o) { o->SetDbUser(QStringLiteral("ivr2")); }, 1, 0, 0,
         "1|crm|crmdb01|ivr2|crm-secret|1|0", {}},
        {"no call: receiver 0 and call 0",
         [](TFlowTestBed &, TQueryObject *o) { o->SetQueryCall(nullptr); }, 1, 0, 0,
         "1|crm|crmdb01|ivr|crm-secret|0|0", {}},
        {"a new call is inserted first and its id stored",
         [](TFlowTestBed &, TQueryObject *o) {
             // The fixture has five calls, and the inserted one is expected to get id 6, which the
             // object row then has to carry.
             auto *call = new TQueryCall(QStringLiteral("CustomerByMail"), qrExternalDatabase);
             // The new call is not part of the catalogue, so it is given the query object as its
             // owner before it is set.
             call->SetOwner(o);
             o->SetQueryCall(call);
         },
         1, 0, 1, "1|crm|crmdb01|ivr|crm-secret|6|0", {}},
        {"a table of receiver 7",
         [](TFlowTestBed &bed, TQueryObject *o) {
             // Call and table are both changed, yet one object update carries the two ids, giving
             // "4|1" at the end of the row.
             o->SetQueryCall(bed.Flows().GetQueryCalls().FindCall(4));
             o->SetQueryDataKey(bed.Flows().GetQueryDataTables().FindTable(1));
         },
         1, 0, 0, "1|crm|crmdb01|ivr|crm-secret|4|1", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        TFlowTestBed bed;
        ASSERT_TRUE(bed.Ready());
        TQueryObject *o = QoLookup(bed);
        ASSERT_TRUE(o);
        // Loads the binding for the cases that do not touch it as well. Params() stays null until
        // GetParams() has read the rows, and the check of Params() after the save would go through
        // that null.
        o->GetParams();
        c.Change(bed, o);
        // Cleared after loading and changing, so the counts below cover the save alone.
        bed.Server.Host().ClearCallLog();
        ASSERT_NO_THROW(o->SaveToDB());
        TSpHost &host = bed.Server.Host();
        EXPECT_EQ(host.CallCount(QStringLiteral("RQUpdQueryObjects_3")), c.ObjectUpdates);
        EXPECT_EQ(host.CallCount(QStringLiteral("RQUpdQueryParameters_2")), c.ParameterUpdates);
        EXPECT_EQ(host.CallCount(QStringLiteral("RQInsQueryCalls_3")), c.CallInserts);
        if (c.CallInserts > 0) {
            const QStringList log = host.CallLog();
            // The object row needs the id that the insert hands out, hence the order. indexOf
            // gives -1 for a call that was not made, which would also pass as smaller; the counts
            // checked above catch that case.
            EXPECT_LT(log.indexOf(QStringLiteral("RQInsQueryCalls_3")),
                      log.indexOf(QStringLiteral("RQUpdQueryObjects_3")));
            EXPECT_TRUE(o->QueryCall()->IsSaved());
        }
        EXPECT_EQ(QoStoredRow(bed), c.Row.isEmpty() ? fixtureRow : c.Row);
        EXPECT_EQ(QoStoredBinding(bed), c.Binding.isEmpty() ? fixtureBinding : c.Binding);
        EXPECT_TRUE(o->IsSaved());
        EXPECT_TRUE(o->Params()->IsSaved());
        EXPECT_TRUE(host.MalformedCalls().isEmpty());
    }
}

TEST_F(QueryObjectTest, AFailedPositionStaysPendingAndIsSentAgain)
{
    TQueryObject *o = QoLookup(Bed);
    ASSERT_TRUE(o);
    // Position 5 has no row in the fixture, so whatever is stored there at the end came from this
    // test.
    TQueryParameter *p = o->GetParams()->GetParam(5, qdIn);
    p->SetCallParameter(Bed.Flows().CallParams().FindById(1));
    TSpFault fault;
    fault.ResultCode = 140620;
    fault.FaultMessage = QStringLiteral("gone");
    // The fault hits one call only, so the second save below reaches the real procedure.
    fault.Times = 1;
    Bed.Server.Host().InjectFault(QStringLiteral("RQUpdQueryParameters_2"), fault);
    EXPECT_ANY_THROW(o->SaveToDB());
    // The failed position keeps its change, and the object counts as unsaved as long as one of its
    // positions is.
    EXPECT_FALSE(p->IsSaved());
    EXPECT_FALSE(o->IsSaved());
    // Nothing is set again before this call: the retry works from the state the failed save left
    // behind.
    ASSERT_NO_THROW(o->SaveToDB());
    EXPECT_TRUE(p->IsSaved());
    EXPECT_TRUE(o->IsSaved());
    // Count returns the selected number, here the parameter id 1, and not the number of rows.
    EXPECT_EQ(Bed.Server.Count(QStringLiteral("SELECT call_parameter_id FROM query_parameter WHERE dialog_flow_id "
                                              "= 1 AND dialog_object_id = 13 AND pos_id = 5")),
              1);
}

TEST_F(QueryObjectTest, TheProgramsLogOfASaveHoldsNoDatabasePassword)
{
    TQueryObject *o = QoLookup(Bed);
    ASSERT_TRUE(o);
    o->SetDbPassword(QStringLiteral("N3w-pass"));
    {
        // The capture lives only in this block, so it holds the log of this one save.
        TLogCapture log;
        ASSERT_NO_THROW(o->SaveToDB());
        // Without this check the two below would also pass on an empty log.
        EXPECT_TRUE(log.Text().contains(QStringLiteral("RQUpdQueryObjects_3"))); // the request was logged
        EXPECT_FALSE(log.Text().contains(QStringLiteral("N3w-pass")));
        // The password that was stored before the change must not show up either.
        EXPECT_FALSE(log.Text().contains(QStringLiteral("crm-secret")));
    }
    EXPECT_EQ(QoStoredRow(Bed), QStringLiteral("1|crm|crmdb01|ivr|N3w-pass|1|0")); // as entered
    // Nor the log and the error of a refused save.
    o->SetDbPassword(QStringLiteral("Th1rd-pass"));
    TSpFault fault;
    fault.ResultCode = 140610;
    fault.FaultMessage = QStringLiteral("gone");
    fault.Times = 1;
    Bed.Server.Host().InjectFault(QStringLiteral("RQUpdQueryObjects_3"), fault);
    {
        TLogCapture log;
        try {
            o->SaveToDB();
            // Reached only if the injected fault did not make the save throw.
            ADD_FAILURE() << "the save was refused";
        } catch (const std::exception &e) {
            // The error text is checked as well, because it could repeat the request that the
            // server refused.
            EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QStringLiteral("Th1rd-pass")));
        }
        EXPECT_FALSE(log.Text().contains(QStringLiteral("Th1rd-pass")));
    }
    // The refused password is still pending in the object, just as a failed position is.
    EXPECT_FALSE(o->IsSaved());
    // The session's change entries are a record apart from the captured log, so their names are
    // searched separately for the password that was stored.
    for (const TLoggedChange &c : Bed.Session.Logged)
        EXPECT_FALSE(c.Name.contains(QStringLiteral("N3w-pass")));
}

TEST_F(QueryObjectTest, ANewCallCatalogueLeavesLoadedObjectsOnLiveCalls)
{
    TQueryObject *o = QoLookup(Bed);
    ASSERT_TRUE(o);
    ASSERT_TRUE(o->QueryCall());
    // Drops the list while the object still refers to one of its calls. The test keeps no pointer
    // from before and asks the object again.
    Bed.Flows().DropQueryCalls();
    EXPECT_FALSE(Bed.Flows().HasQueryCalls());
    TQueryCall *again = o->QueryCall(); // reads the catalogue again
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Id(), 1);
    // The call has to belong to the list that was just read, not to the dropped one.
    EXPECT_TRUE(Bed.Flows().GetQueryCalls().Contains(again));
    // Finding the same call again in a new list is not a change, so the object has nothing to
    // send.
    EXPECT_TRUE(o->IsSaved());

    // A call the object owns stays with it.
    auto *own = new TQueryCall(QStringLiteral("Typed"), qrQuor);
    own->SetOwner(o);
    // This call was never saved and is in no catalogue, so reading the catalogue again could not
    // bring it back. The object must return the very same pointer after the drop.
    o->SetQueryCall(own);
    Bed.Flows().DropQueryCalls();
    EXPECT_EQ(o->QueryCall(), own);
}

TEST(QueryCallTexts, NameAndDescription)
{
    TQueryCall call(QStringLiteral("OpenOrders"), qrExternalDatabase);
    // Without a description the name stands alone, with no trailing dash; with one, the two are
    // joined by " - ".
    EXPECT_EQ(call.GetDisplayText(), QStringLiteral("OpenOrders"));
    call.SetDescription(QStringLiteral("Orders not delivered"));
    EXPECT_EQ(call.GetDisplayText(), QStringLiteral("OpenOrders - Orders not delivered"));
    EXPECT_EQ(call.GetCategory(), QStringLiteral("Query call"));
}

TEST_F(QueryObjectTest, QueryCallsAreReadChangedAndDeleted)
{
    TQueryCallList &calls = Bed.Flows().GetQueryCalls();
    ASSERT_EQ(calls.Count(), 5);
    TQueryCall *orders = calls.FindCall(2);
    ASSERT_TRUE(orders);
    EXPECT_EQ(orders->GetDisplayText(), QStringLiteral("OpenOrders"));
    EXPECT_EQ(calls.FindCall(1)->LongDescription(),
              QStringLiteral("In: the caller number. Out: priority and callback time."));

    // A change never carries the receiver.
    orders->SetDescription(QStringLiteral("Open orders"));
    ASSERT_NO_THROW(orders->SaveToDB());
    EXPECT_EQ(Bed.Server.Value(QStringLiteral("SELECT description || '|' || query_receiver FROM query_call "
                                              "WHERE query_call_id = 2")),
              QStringLiteral("Open orders|2"));

    // One delete that the server answers "gone" (140601) counts as deleted.
    TQueryCall *credit = calls.FindCall(5);
    // Removes the row behind the program's back, after the list was loaded, so that the delete
    // below meets a row that no longer exists.
    Bed.Server.Host().Query(QStringLiteral("DELETE FROM query_call WHERE query_call_id = 5"));
    // SetDeleted only marks the call; the delete goes out with SaveToDB, and IsRemoved tells
    // afterwards that it is done.
    credit->SetDeleted();
    ASSERT_NO_THROW(credit->SaveToDB());
    EXPECT_TRUE(credit->IsRemoved());
    orders->SetDeleted();
    ASSERT_NO_THROW(orders->SaveToDB());
    EXPECT_TRUE(orders->IsRemoved());
    // Five calls in the fixture less the two that were removed.
    EXPECT_EQ(Bed.Server.Count(QStringLiteral("SELECT COUNT(*) FROM query_call")), 3);
    // Both deletes leave a change entry, including the one whose row was already gone.
    EXPECT_EQ(Bed.LoggedChanges().filter(QStringLiteral("delete")).size(), 2);
}

TEST(QueryObjectCopy, TheFlowCopyKeepsTheBindingOnlyWhenAsked)
{
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "parameter references kept" : "parameter references dropped");
        // A new bed per pass, so the second copy does not meet the flow that the first one
        // created.
        TFlowTestBed bed;
        ASSERT_TRUE(bed.Ready());
        // The choice under test is the fifth argument. The flags are plain bools in a row, so a
        // shifted one would still compile.
        TDialogFlow *copy = bed.Flows().DuplFlowInDB(&bed.Flow(1), QStringLiteral("Main line copy"), QString(),
                                                     false, keep, false, false, false, false);
        ASSERT_TRUE(copy);
        const QVariantMap key = {{QStringLiteral("f"), copy->Id()}};
        // The copy has a new flow id but keeps the object ids, so the object is 13 here too. Its
        // own row, with server and call, is copied in both passes.
        EXPECT_EQ(bed.Server.Value(QStringLiteral("SELECT db_server_name || '|' || query_call_id FROM query_object "
                                                  "WHERE dialog_flow_id = :f AND dialog_object_id = 13"),
                                   key),
                  QStringLiteral("crmdb01|1"));
        // Six rows are the whole fixture binding, including the two rows that loading skips: the
        // copy works on stored rows, not on what the program shows.
        EXPECT_EQ(bed.Server.Count(QStringLiteral("SELECT COUNT(*) FROM query_parameter WHERE dialog_flow_id = :f"),
                                   key),
                  keep ? 6 : 0);
        auto *copied = dynamic_cast<TQueryObject *>(bed.Flows().FindObject(copy->Id(), 13));
        ASSERT_TRUE(copied);
        copied->LoadDetails(nullptr);
        ASSERT_TRUE(copied->QueryCall());
        // GetParam gives an object even for an unbound position, so the test has to look at its
        // parameter.
        EXPECT_EQ(copied->GetParams()->GetParam(1, qdOut)->CallParameter() != nullptr, keep);
    }
}
