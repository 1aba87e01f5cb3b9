// Start objects against the test server's IVR database: the start-category catalogue, the index of every
// flow's start objects (one instance shared with the flows, whichever comes first), category links that
// belong to their start object, the codes that count as done, what a save sends, and the references.
#include "flowtestbed_helper.h"
#include "objectrefs.h"
#include "phrase.h"
#include "startobject.h"

#include "base/exceptions.h"

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture object for each test, so every test has its own Bed and neither
// pending changes nor loaded flows carry over.
class StartObjectTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test works on a bed that is
    // not ready.
    void SetUp() override { ASSERT_TRUE(Bed.Ready()) << Bed.Server.Error().toStdString(); }
    int Calls(const char *Procedure) { return Bed.Server.Host().CallCount(QString::fromLatin1(Procedure)); }
    // The category ids the server links to a start object, in id order.
    QStringList ServerLinks(int FlowId, int ObjectId)
    {
        return Bed.Server.Column(QStringLiteral("SELECT category_id FROM start_object_category WHERE "
                                                "dialog_flow_id = :f AND dialog_object_id = :o ORDER BY category_id"),
                                 {{QStringLiteral("f"), FlowId}, {QStringLiteral("o"), ObjectId}});
    }
    // The first call builds the index from the server, which counts as one RQGetStartObjects_3
    // call. Tests that change the server's rows first must therefore do so before calling this.
    // The result is null when the index has no such start object.
    TStartObject *Indexed(int FlowId, int ObjectId)
    {
        return Bed.Flows().GetStartObjects().GetStartObject(FlowId, ObjectId);
    }
    TFlowTestBed Bed;
};

// Turns the ids into strings so that they compare directly with ServerLinks and with literal
// lists. It shows the client's view, pending changes included, where ServerLinks shows what is
// stored.
QStringList StartCategoryIds(TStartObject *Object)
{
    QStringList ids;
    for (int id : Object->CategoryIds())
        ids << QString::number(id);
    return ids;
}

} // namespace

TEST_F(StartObjectTest, TheCatalogueWithTrimmedDescriptionsAndProtectedFlags)
{
    TStartCategoryList &catalogue = Bed.Flows().GetStartCategories();
    QStringList texts;
    for (int i = 0; i < catalogue.Count(); ++i) {
        const TStartCategory *c = catalogue.GetItem(i);
        texts << QStringLiteral("%1 %2|%3|%4").arg(c->Id()).arg(c->GuiName(), c->Description()).arg(int(c->Protected()));
        EXPECT_TRUE(c->IsSaved());
        // A catalogue entry stands for the category alone and belongs to no start object.
        EXPECT_EQ(c->StartObject(), nullptr);
    }
    EXPECT_EQ(texts, QStringList({"9 Own flow only|Hidden from other flows|1", "10 Subroutine|Started by Gosub objects|1",
                                  "11 BNoStart|Access numbers may start here|1",
                                  "14 Tool function|Functions of the agent tool|1",
                                  "15 Tool service|External services of the agent tool|1",
                                  "20 Campaign|Campaign entries|0", "21 Survey|Survey entries|0"}));
    EXPECT_EQ(catalogue.GetItem(0)->GetCategory(), QStringLiteral("Start category"));
}

TEST_F(StartObjectTest, TheIndexOfEveryFlowWithItsLinksInTwoReads)
{
    TDialogFlowList &flows = Bed.Flows();
    // With the catalogue loaded first, the counts below show what the index costs: one read for
    // the start objects of all five flows and one for their links, not a pair for each flow.
    flows.GetStartCategories();
    TStartObjectList &index = flows.GetStartObjects();
    EXPECT_EQ(Calls("RQGetStartObjects_3"), 1);
    EXPECT_EQ(Calls("RQGetStartCategories_2"), 1);
    EXPECT_TRUE(index.IsIndex());
    struct Case
    {
        int Flow, Object;
        QString Name, Description;
        QStringList Categories; // 4.1's link to category 77 is unknown: skipped
    };
    const QList<Case> cases = {
        {1, 1, "Welcome", "Where the main number enters", {"11", "20"}},
        {2, 1, "Desk start", "", {"14", "15"}},
        {3, 1, "Template start", "", {"10"}},
        {4, 1, "Sales start", "", {"9", "11"}},
        {5, 1, "Night start", "", {"21"}},
    };
    ASSERT_EQ(index.Count(), cases.size());
    for (const Case &c : cases) {
        TStartObject *so = index.GetStartObject(c.Flow, c.Object);
        ASSERT_NE(so, nullptr) << c.Flow;
        EXPECT_EQ(so->Flow(), flows.FindFlow(c.Flow));
        // No flow has loaded its objects yet, so the index holds instances of its own and owns
        // them.
        EXPECT_TRUE(index.OwnsObject(so)) << c.Flow;
        EXPECT_EQ(so->GuiName(), c.Name);
        EXPECT_EQ(so->Description(), c.Description);
        EXPECT_EQ(StartCategoryIds(so), c.Categories) << c.Flow;
        EXPECT_TRUE(so->IsSaved()) << c.Flow;
        EXPECT_FALSE(flows.FindFlow(c.Flow)->ObjectsLoaded());
    }
    // The links came with the index: asking for them reads nothing more.
    EXPECT_EQ(Calls("RQGetStartCategories_2"), 1);
    // Both misses give null: flow 1 is known but its object 2 is not in the index, and flow 9 has
    // no entry at all.
    EXPECT_EQ(index.GetStartObject(1, 2), nullptr);
    EXPECT_EQ(index.GetStartObject(9, 1), nullptr);
}

TEST_F(StartObjectTest, OneInstanceWhicheverOpensFirst)
{
    TDialogFlowList &flows = Bed.Flows();
    // Flow 4 loaded before the index: the index holds the flow's own instance.
    TFlowObject &salesStart = Bed.Object(4, 1);
    TStartObject *indexedSales = Indexed(4, 1);
    EXPECT_EQ(indexedSales, &salesStart);
    // The index only refers to this instance, because flow 4 had already created it.
    EXPECT_FALSE(flows.GetStartObjects().OwnsObject(indexedSales));
    EXPECT_EQ(StartCategoryIds(indexedSales), QStringList({"9", "11"}));

    // Flow 1 opened after the index: it adopts the index's instance, and the flow owns it now.
    TStartObject *welcome = Indexed(1, 1);
    ASSERT_NE(welcome, nullptr);
    // One link and one field are changed before flow 1 is opened, so the checks below can tell
    // whether the flow's read overwrites pending work.
    welcome->AddCategory(flows.GetStartCategories().GetById(21));
    welcome->SetDescription(QStringLiteral("Edited in the start-object list"));
    TFlowObject &inFlow = Bed.Object(1, 1);
    EXPECT_EQ(inFlow.Description(), QStringLiteral("Edited in the start-object list"));
    EXPECT_TRUE(inFlow.IsSelfChanged()) << "the flow's read keeps the pending change";
    EXPECT_EQ(&inFlow, welcome);
    // Ownership moves with the adoption: from here the flow is the owner and the index keeps a
    // plain reference, so the object has one owner at a time.
    EXPECT_EQ(welcome->Owner(), &Bed.Flow(1));
    EXPECT_FALSE(flows.GetStartObjects().OwnsObject(welcome));
    EXPECT_EQ(welcome->TypeName(), QStringLiteral("Start object"));
    EXPECT_TRUE(static_cast<TStartObject &>(inFlow).HasCategory(21));
    EXPECT_TRUE(welcome->IsChildChanged()) << "the pending link survives the flow's read";
    EXPECT_EQ(Bed.Flow(1).GetObjects()->Count(), 18);

    // A start object the flow creates joins the index; a second call for the same id gives it back.
    TStartObject *made = dynamic_cast<TStartObject *>(Bed.Flow(1).CreateFlowObject(30, fotStart, QString()));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Indexed(1, 30), made);
    // A newly created start object has an empty link list, not a null one.
    EXPECT_TRUE(made->Categories() && made->Categories()->IsEmpty());
    // Id 1 is taken, so the existing instance comes back and nothing is added. That is why the
    // count below is 19: the 18 objects from before and object 30.
    EXPECT_EQ(Bed.Flow(1).CreateFlowObject(1, fotStart, QString()), welcome);
    EXPECT_EQ(Bed.Flow(1).GetObjects()->Count(), 19);
}

TEST_F(StartObjectTest, LinksBelongToTheirStartObjectUntilEachIsSaved)
{
    TDialogFlowList &flows = Bed.Flows();
    TStartCategory *survey = flows.GetStartCategories().GetById(21);
    TStartObject *welcome = Indexed(1, 1);
    TStartObject *sales = Indexed(4, 1);
    // Both link the same category and unlink the same other one before either is saved.
    welcome->AddCategory(survey);
    // The same catalogue entry is linked to two start objects. Each needs a pending state of its
    // own, or saving one would mark the other's link as done.
    sales->AddCategory(survey);
    welcome->RemoveCategory(11);
    sales->RemoveCategory(11);
    // Linked and unlinked again before a save: nothing to send.
    welcome->AddCategory(flows.GetStartCategories().GetById(14));
    welcome->RemoveCategory(14);
    EXPECT_TRUE(survey->IsSaved());
    // Linking leaves the catalogue entry as it was: still saved and without an owner.
    EXPECT_EQ(survey->Owner(), nullptr);
    // Pending changes show at once. Start object 1.1 had 11 and 20; without 11 and with 21 that
    // leaves 20 and 21.
    EXPECT_EQ(StartCategoryIds(welcome), QStringList({"20", "21"}));
    EXPECT_EQ(StartCategoryIds(sales), QStringList({"9", "21"}));

    welcome->SaveToDB();
    EXPECT_EQ(ServerLinks(1, 1), QStringList({"20", "21"}));
    // Saving 1.1 sends nothing for 4.1, whose rows are still the original three.
    EXPECT_EQ(ServerLinks(4, 1), QStringList({"9", "11", "77"}));
    EXPECT_TRUE(welcome->IsSaved());
    EXPECT_TRUE(sales->IsChildChanged()) << "the other start object's links are still pending";
    sales->SaveToDB();
    // The save sends single links and does not replace the whole set. Category 77, which the
    // client skipped as unknown, therefore stays on the server while 11 goes and 21 comes.
    EXPECT_EQ(ServerLinks(4, 1), QStringList({"9", "21", "77"}));
    EXPECT_TRUE(sales->IsSaved());
    // One insert and one delete for each of the two start objects. Category 14, linked and
    // unlinked before the save, caused no call.
    EXPECT_EQ(Calls("RQInsStartCategories_2"), 2);
    EXPECT_EQ(Calls("RQDelStartCategories_2"), 2);
    EXPECT_EQ(Calls("RQUpdStartObjects"), 0) << "only links changed";
    // The unlinked entries are gone from the lists, the catalogue untouched.
    EXPECT_EQ(welcome->Categories()->Count(), 2);
    EXPECT_EQ(flows.GetStartCategories().Count(), 7);
    EXPECT_TRUE(survey->IsSaved());
    // The logged name is made of flow, object and category: 1.1:21 is category 21 at start object
    // 1.1.
    EXPECT_TRUE(Bed.LoggedChanges().contains(QStringLiteral("new dialogueFlow 1.1:21")))
        << Bed.LoggedChanges().join(QLatin1Char('|')).toStdString();
}

TEST_F(StartObjectTest, ALinkAlreadyMadeOrAlreadyGoneCountsAsDone)
{
    TStartObject *welcome = Indexed(1, 1);
    // Behind the client's back: 21 linked, 20 unlinked.
    Bed.Server.Host().Exec(QStringLiteral("INSERT INTO start_object_category VALUES (1, 1, 21)"));
    // The client read its links before these two statements, so it still believes that 20 is
    // linked and 21 is not.
    Bed.Server.Host().Exec(QStringLiteral("DELETE FROM start_object_category WHERE dialog_flow_id = 1 AND "
                                          "dialog_object_id = 1 AND category_id = 20"));
    welcome->AddCategory(Bed.Flows().GetStartCategories().GetById(21));
    welcome->RemoveCategory(20);
    // The insert meets an existing row and the delete finds none. Either answer already matches
    // what the client wants, so the save must finish without an exception and leave nothing
    // pending.
    ASSERT_NO_THROW(welcome->SaveToDB());
    EXPECT_TRUE(welcome->IsSaved());
    EXPECT_EQ(StartCategoryIds(welcome), QStringList({"11", "21"}));
    EXPECT_EQ(ServerLinks(1, 1), QStringList({"11", "21"}));
}

TEST_F(StartObjectTest, ARefusedLinkStaysPendingAndIsSentAgain)
{
    TStartObject *welcome = Indexed(1, 1);
    TSpFault fault;
    fault.ResultCode = 140512;
    fault.FaultMessage = QStringLiteral("The start category does not exist");
    // The fault hits one call only, so the second save below reaches the real procedure.
    fault.Times = 1;
    Bed.Server.Host().InjectFault(QStringLiteral("RQInsStartCategories_2"), fault);
    welcome->AddCategory(Bed.Flows().GetStartCategories().GetById(21));
    ASSERT_TRUE(welcome->IsChildChanged());
    // The refusal reaches the caller as an exception, and the link must keep its state for a later
    // attempt.
    EXPECT_THROW(welcome->SaveToDB(), ERQDatabaseException);
    EXPECT_TRUE(welcome->IsChildChanged());
    EXPECT_FALSE(welcome->IsSelfChanged());
    // The entry is still marked new, which is what makes the next save send it again.
    EXPECT_TRUE(welcome->Categories()->FindLink(21)->IsNew());
    EXPECT_EQ(ServerLinks(1, 1), QStringList({"11", "20"}));

    welcome->SaveToDB();
    // The refused call is counted too: one failed and one successful insert.
    EXPECT_EQ(Calls("RQInsStartCategories_2"), 2);
    EXPECT_TRUE(welcome->IsSaved());
    EXPECT_EQ(ServerLinks(1, 1), QStringList({"11", "20", "21"}));
    EXPECT_EQ(Calls("RQUpdStartObjects"), 0);
}

TEST_F(StartObjectTest, OwnFieldsAreSentWithTheLinksAndReadBack)
{
    TStartObject *welcome = Indexed(1, 1);
    welcome->SetGuiName(QStringLiteral("Hello"));
    welcome->SetDescription(QStringLiteral("First words"));
    welcome->SetChanged();
    welcome->RemoveCategory(20);
    welcome->SaveToDB();
    EXPECT_TRUE(welcome->IsSaved());
    // The name and the description travel together in one update; the removed link goes by its own
    // procedure.
    EXPECT_EQ(Calls("RQUpdStartObjects"), 1);
    EXPECT_EQ(Bed.Server.Value(QStringLiteral("SELECT dialog_object_name || '|' || description FROM dialog_object "
                                              "WHERE dialog_flow_id = 1 AND dialog_object_id = 1")),
              QStringLiteral("Hello|First words"));
    EXPECT_EQ(ServerLinks(1, 1), QStringList({"11"}));

    // The details read takes the five columns and marks the object saved.
    welcome->SetGuiName(QStringLiteral("Local"));
    // Reading the details replaces the unsaved name "Local" with the one the server holds.
    welcome->LoadDetails(nullptr);
    EXPECT_EQ(welcome->GuiName(), QStringLiteral("Hello"));
    // The first of the two reads built the index, the second is the details read just made.
    EXPECT_EQ(Calls("RQGetStartObjects_3"), 2);
}

TEST_F(StartObjectTest, LinkRowsTwiceOrOfUnknownCategoriesAddOnce)
{
    // A link table without its key lets the server send one link twice.
    TSpHost &host = Bed.Server.Host();
    // The rows are copied aside, the table is made again without a key and then refilled, because
    // the keyed table would refuse the duplicates inserted below. All this comes before the first
    // use of the index, which would otherwise hold the old rows.
    host.Exec(QStringLiteral("CREATE TABLE start_link_copy AS SELECT * FROM start_object_category"));
    host.Exec(QStringLiteral("DROP TABLE start_object_category"));
    host.Exec(QStringLiteral("CREATE TABLE start_object_category (dialog_flow_id INTEGER, dialog_object_id INTEGER, "
                             "category_id INTEGER)"));
    host.Exec(QStringLiteral("INSERT INTO start_object_category SELECT * FROM start_link_copy"));
    // Start object 3.1 already had category 10, so the server now sends 10 three times and 99
    // once. The client keeps a single 10 and skips 99, which the catalogue does not have.
    host.Exec(QStringLiteral("INSERT INTO start_object_category VALUES (3, 1, 10), (3, 1, 99), (3, 1, 10)"));
    EXPECT_EQ(StartCategoryIds(Indexed(3, 1)), QStringList({"10"}));
    // The same through the start object's own read.
    TStartObject &templateStart = static_cast<TStartObject &>(Bed.Object(3, 1));
    EXPECT_EQ(&templateStart, Indexed(3, 1));
    // This instance is built by hand and is not the one in the index, so its links come from its
    // own read.
    TStartObject own(1, &Bed.Flow(3));
    EXPECT_EQ(StartCategoryIds(&own), QStringList({"10"}));
}

TEST_F(StartObjectTest, TheIndexIsRebuiltAfterAFlowIsCopied)
{
    TDialogFlowList &flows = Bed.Flows();
    // Builds the index before the copy, so that there is one to discard.
    EXPECT_EQ(flows.GetStartObjects().Count(), 5);
    TDialogFlow *copy = flows.DuplFlowInDB(&Bed.Flow(4), QStringLiteral("Sales copy"), QString(), false, true, true,
                                           true, true, true);
    ASSERT_NE(copy, nullptr);
    // HasStartObjects only asks whether an index exists. GetStartObjects would build a new one and
    // hide that the copy dropped it.
    EXPECT_FALSE(flows.HasStartObjects());
    EXPECT_EQ(flows.GetStartObjects().Count(), 6);
    EXPECT_NE(flows.GetStartObjects().GetStartObject(copy->Id(), 1), nullptr);
    // One read for the index before the copy and one for the index after it.
    EXPECT_EQ(Calls("RQGetStartObjects_3"), 2);
}

TEST_F(StartObjectTest, ReferencesListEachReferrerOnceAndRowsForClosedFlows)
{
    // 4.1 is the target of the menu 1.9's first choice; flow 1 was never opened.
    TStartObject *sales = static_cast<TStartObject *>(&Bed.Object(4, 1));
    TObjectRefList *refs = sales->GetReferences();
    ASSERT_EQ(refs->Count(), 1);
    // Flow 1 is not loaded, so the list holds a row that describes the referrer by flow name,
    // address and type in place of the menu object itself.
    auto *row = dynamic_cast<TDFlowObject *>(refs->GetRQObject(0));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(refs->IsReferenceRow(row));
    EXPECT_EQ(row->FlowName(), QStringLiteral("Main line"));
    EXPECT_EQ(row->GetAddress(), QStringLiteral("1.9"));
    EXPECT_EQ(row->ObjectName(), QStringLiteral("Main choice"));
    EXPECT_EQ(row->GetTypeName(), QStringLiteral("Menu object"));
    // A second call returns the list already loaded.
    EXPECT_EQ(sales->GetReferences(), refs);
    // Without this the next call would return the same list, still with the row made while flow 1
    // was closed.
    sales->DropReferences();

    // Flow 1 open now: the flow's own instance, the start object 1.1 once for its two outlets to 1.2.
    TFlowObject &menu = Bed.Object(1, 9);
    ASSERT_EQ(sales->GetReferences()->Count(), 1);
    EXPECT_EQ(sales->GetReferences()->GetRQObject(0), &menu);
    // The entry is now the menu object owned by flow 1, no longer a row made for the list.
    EXPECT_FALSE(sales->GetReferences()->IsReferenceRow(&menu));

    // A list can also be used on its own, without GetReferences; it is then filled by an explicit
    // Load.
    TObjectRefList hangUp(&Bed.Object(1, 2));
    hangUp.Load();
    int welcomeEntries = 0;
    // Counts how often 1.1 occurs. Its two outlets lead to the same object, yet it must be listed
    // once.
    for (int i = 0; i < hangUp.Count(); ++i)
        welcomeEntries += hangUp.GetRQObject(i) == &Bed.Object(1, 1) ? 1 : 0;
    EXPECT_EQ(welcomeEntries, 1);
    EXPECT_GE(hangUp.Count(), 3);
    hangUp.ClearRefs();
    EXPECT_EQ(hangUp.Count(), 0);
}

TEST(StartObjectUnits, TheTwoLevelIndexAndTheQueryHeadings)
{
    TListList index;
    // Objects a and c share the id 1 and differ only in the key they are added under, so a lookup
    // has to use both levels.
    TRQObject a(QString(), QStringLiteral("1")), b(QString(), QStringLiteral("2")), c(QString(), QStringLiteral("1"));
    // The second argument is the outer key; the inner one is the object's own id, so a is found
    // under 10 and 1.
    index.Add(&a, QStringLiteral("10"));
    index.Add(&b, QStringLiteral("10"));
    index.Add(&c, QStringLiteral("11"));
    index.Add(&a, QStringLiteral("10")); // once only
    struct Case
    {
        QString Key, SubKey;
        TRQObject *Expected;
    };
    const QList<Case> cases = {{"10", "1", &a}, {"10", "2", &b}, {"11", "1", &c}, {"11", "2", nullptr},
                               {"12", "1", nullptr}};
    for (const Case &k : cases)
        EXPECT_EQ(index.Find(k.Key, k.SubKey), k.Expected) << k.Key.toStdString() << '.' << k.SubKey.toStdString();
    // Only keys 10 and 11 have lists, although 12 was looked up above.
    EXPECT_EQ(index.Count(), 2) << "a key without a list gets none by being looked up";
    // Holds a and b; adding a again under the same key changed nothing.
    EXPECT_EQ(index.GetList(QStringLiteral("10"))->Count(), 2);

    TRQObject table(QString(), QStringLiteral("t"));
    TQueryHeaders headers(&table);
    EXPECT_EQ(headers.Owner(), &table);
    headers.GetList(1)->append(QStringLiteral("In"));
    headers.GetList(2)->append(QStringLiteral("Out"));
    EXPECT_EQ(*headers.GetList(1), QStringList({"In"}));
    EXPECT_EQ(*headers.GetList(2), QStringList({"Out"}));
    // Only the lists 1 and 2 are available here; another number gives null, so a caller must check
    // before using the result.
    EXPECT_EQ(headers.GetList(3), nullptr);
}
