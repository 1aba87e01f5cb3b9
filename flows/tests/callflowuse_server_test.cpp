// Entrances, task types and opening-hour items marked by what the IVR flows
// use, against the test server's flow tables.
#include "flows/callflowitems.h"
#include "model/entrance.h"
#include "model/openhours.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "modeltestbed_helper.h"

#include <gtest/gtest.h>

namespace {

// Marks entrances, task types and opening-hour items as used by call flows and checks what depends
// on the mark. The marks build on each other: entrance names taken from the flows mark the
// entrances, and the flows' task list together with the entrance list marks the task types.
// Opening hours use the same knowledge to take back deletions of exception dates, which has to
// happen before they are saved. SetUp() loads two more catalogues into the server, and the lists
// are read for the area North.
class CallFlowUse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        for (const QString &name : {QStringLiteral("ivr.json"), QStringLiteral("entrances.json")}) {
            QString error;
            ASSERT_TRUE(Server.Host().LoadCatalogue(ModelCataloguePath(name), &error)) << error.toStdString();
        }
        // This handler is set outside the fixture and would outlast the test, so TearDown() puts
        // an empty one back.
        SetRestErrorBox([](const QString &) {});
        Server.Attach(Session);
        North = std::make_unique<TOrgArea>(QStringLiteral("nor"), QStringLiteral("North"), false);
        North->SetSaved();
    }
    void TearDown() override
    {
        SetRestErrorBox({});
        North.reset();
    }

    TModelServer Server;
    TFakeSession Session;
    // Declared after Session, so it is destroyed before the session it refers to.
    TSessionScope Scope{Session};
    std::unique_ptr<TOrgArea> North;
};

TEST_F(CallFlowUse, EntrancesAndTaskTypesAreMarkedByTheFlowsLists)
{
    TEntranceList entrances(North.get());
    // Constructing the list is all it takes to fill it; nothing else loads it before it is used
    // for marking.
    const TCallFlowEntranceNameList used;
    entrances.MarkCallFlowUse(used);
    QStringList marked;
    for (int i = 0; i < entrances.Count(); ++i)
        if (entrances.GetItem(i)->UsedInCallFlow())
            marked << entrances.GetItem(i)->DBName();
    EXPECT_EQ(marked, QStringList({"Sales entrance", "Support entrance"}));
    TEntrance *web = entrances.GetItem(2);
    // Guards the fixed index: with another order in the catalogue the checks below would be about
    // the wrong entrance.
    ASSERT_EQ(web->DBName(), "Web entrance");
    EXPECT_FALSE(web->CheckCallFlowUse());
    EXPECT_TRUE(entrances.GetItem(0)->CheckCallFlowUse());

    TTaskList tasks;
    tasks.LoadFromDB(North.get());
    const TCallFlowTaskList flowTasks;
    tasks.MarkCallFlowUse(&flowTasks, &entrances);
    // The task list keeps the pointer it was given, so the entrance list must live longer. Being
    // declared earlier, it does.
    EXPECT_EQ(tasks.EntranceList(), &entrances);
    for (int i = 0; i < tasks.Count(); ++i)
        EXPECT_TRUE(tasks.GetItem(i)->UsedInCallFlow()) << tasks.GetItem(i)->DBName().toStdString();
    EXPECT_TRUE(tasks.GetItem(0)->CheckCallFlowUse());

    // Task 7 is reached only through the support entrance: without it in the list it is not marked.
    entrances.Delete(entrances.GetItem(1));
    // A new list, because the tasks of the first one already carry their marks.
    TTaskList again;
    again.LoadFromDB(North.get());
    again.MarkCallFlowUse(&flowTasks, &entrances);
    // The expected mark is worked out from the name: true for task "5", false for the others.
    for (int i = 0; i < again.Count(); ++i)
        EXPECT_EQ(again.GetItem(i)->UsedInCallFlow(), again.GetItem(i)->DBName() == "5")
            << again.GetItem(i)->DBName().toStdString();

    // A failed question counts as used.
    Server.Host().InjectFault(TCallFlowEntranceNameList::ProcName(),
                              {-3, false, QStringLiteral("Busy"), 0, 1});
    // The same question gave false for this entrance above, so the true comes from the failure.
    EXPECT_TRUE(web->CheckCallFlowUse());
    Server.Host().ClearFaults();
}

TEST_F(CallFlowUse, DeletedExceptionDatesOfEntrancesAFlowUsesAreKept)
{
    using namespace OpenHours;
    // Gives the unused Web entrance a date to set against the one of Sales. It must be there
    // before the entrance items are read.
    Server.Host().Exec(
        QStringLiteral("INSERT INTO hours_exception_date (kind, item_key, date, comment) VALUES "
                       "('entrance', 'Web entrance', '20261224', 'Web holiday')"));
    TOpenHours hours(North.get());
    EXPECT_EQ(hours.DeletedExceptionDatesInUse(), nullptr) << "entrances never read";
    TRQObjectList *items = hours.GetEntranceItems();
    TOpenHourItem *sales = nullptr, *web = nullptr;
    for (TRQObject *o : *items) {
        if (o->DBName() == "Sales entrance")
            sales = static_cast<TOpenHourItem *>(o);
        if (o->DBName() == "Web entrance")
            web = static_cast<TOpenHourItem *>(o);
    }
    ASSERT_TRUE(sales && web);
    TRQObject *salesEve = sales->GetExceptionDates()->GetRQObject(0);
    TRQObject *webEve = web->GetExceptionDates()->GetRQObject(0);
    // Both dates are marked deleted in the same way, so the different outcome below can only come
    // from the use by a flow.
    salesEve->SetDeleted();
    webEve->SetDeleted();
    EXPECT_FALSE(sales->IsSaved());

    std::unique_ptr<TRQObjectList> kept = hours.DeletedExceptionDatesInUse();
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->Count(), 1);
    // The list holds the very object that was deleted, not a copy.
    EXPECT_EQ(kept->GetRQObject(0), salesEve);
    EXPECT_TRUE(salesEve->IsSaved()) << "the deletion is taken back";
    EXPECT_TRUE(webEve->IsDeleted());
    EXPECT_TRUE(sales->UsedInCallFlow());

    // The question above must come before this save: it turned the Sales date back to saved, so
    // just the Web date is deleted from the table.
    hours.SaveToDB(false);
    EXPECT_EQ(
        Server.Column("SELECT item_key FROM hours_exception_date WHERE kind = 'entrance' ORDER BY item_key"),
        QStringList{"Sales entrance"});

    const TCallFlowEntranceNameList used;
    hours.MarkCallFlowUse(used);
    EXPECT_TRUE(sales->UsedInCallFlow());
    EXPECT_FALSE(web->UsedInCallFlow());
}

} // namespace
