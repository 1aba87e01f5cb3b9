// The subroutines of the agent tool against the test server: the load with its areas, parameters and
// entrance areas, what a save sends in which order, duplicating, and the parameter suggestion.
#include "callparam.h"
#include "dialogflow.h"
#include "startobject.h"
#include "subroutine.h"

#include "base/exceptions.h"
#include "model/orgarea.h"
#include "modeltestbed_helper.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test runs on a fresh server, session, flow list and subroutine list. SetUp leaves the
// subroutines unread, so a test calls Load itself and can first clear the call log or start a log
// capture.
class SubroutineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        // The handler does nothing with the message, so a refused call shows up in a test through
        // its exception alone. TearDown puts an empty function back.
        SetRestErrorBox([](const QString &) {});
        Server.Attach(Session);
        // The session gets its areas before the subroutines are read, because the load matches
        // area names against them. "Ghost" is left out here, which is what turns it into a
        // placeholder later.
        for (const char *name : {"nor", "sou"}) {
            auto *area = new TOrgArea(QString::fromLatin1(name), QString::fromLatin1(name));
            area->SetSaved();
            Session.Areas.Add(area);
        }
        Flows.reset(TDialogFlowList::CreateFromDB(false));
        Routines = std::make_unique<TFlowRoutines>(Flows.get());
    }
    void TearDown() override
    {
        // The subroutine list was built on a raw pointer to the flow list, so it has to go first.
        Routines.reset();
        Flows.reset();
        SetRestErrorBox({});
    }
    // Looks a subroutine up by its database id in text form, and gives null for an unknown id
    // instead of indexing with a negative position.
    TFlowRoutine *Routine(const QString &Id)
    {
        const int i = Routines->IndexOfDBName(Id);
        return i >= 0 ? Routines->GetItem(i) : nullptr;
    }
    // Calls in the order the server received them, without the administration log entries, so that
    // the tests can compare the exact sequence of storing calls.
    QStringList Sent()
    {
        QStringList calls = Server.Host().CallLog();
        calls.removeAll(QStringLiteral("AdminLogAdd2"));
        return calls;
    }
    // The server's parameters of a subroutine, "id|label|mandatory|min|max" in order.
    QString ServerParams(const QString &Id)
    {
        // The inner query orders the rows by position before they are joined, so a changed
        // parameter order would show in the text. Without a result row, value(0) gives an empty
        // string.
        return Server.Column(QStringLiteral("SELECT group_concat(p, ' ') FROM (SELECT call_parameter_id || '|' || "
                                            "gui_description || '|' || mandatory || '|' || min_limit || '|' || "
                                            "max_limit AS p FROM subroutine_parameter WHERE subroutine_id = %1 "
                                            "ORDER BY position)")
                                 .arg(Id))
            .value(0);
    }
    QString ServerAreas(const QString &Id)
    {
        // Sorted by name, so the order in which the areas were sent does not matter to the
        // comparison.
        return Server.Column(QStringLiteral("SELECT group_concat(orgarea_name, ',') FROM (SELECT orgarea_name FROM "
                                            "subroutine_area WHERE subroutine_id = %1 ORDER BY orgarea_name)")
                                 .arg(Id))
            .value(0);
    }
    TStartObject *Start(int FlowId, int ObjectId) { return Flows->GetStartObjects().GetStartObject(FlowId, ObjectId); }

    // Members are destroyed in reverse order. Should TearDown not have emptied them, the lists
    // still go before the scope, and the scope before the session and the server it works with.
    TModelServer Server;
    TFakeSession Session;
    TSessionScope Scope{Session};
    std::unique_ptr<TDialogFlowList> Flows;
    std::unique_ptr<TFlowRoutines> Routines;
};

// Keys in list order, so comparing the result also checks the sorting.
QStringList SubroutineKeys(const TRQObjectList &List)
{
    QStringList keys;
    for (TRQObject *o : List)
        keys << o->DBName();
    return keys;
}

// Each text has the form id~label~mandatory~min~max. "2~Priority~0~0~100" is parameter 2, labelled
// Priority, optional, with limits 0 to 100.
QStringList SubroutineParamTexts(const TFlowRoutine &Routine)
{
    QStringList texts;
    for (int i = 0; i < Routine.Params().Count(); ++i)
        texts << Routine.Params().GetItem(i)->DBItemString();
    return texts;
}

} // namespace

TEST_F(SubroutineTest, TheLoadReadsAreasParametersAndEntranceAreas)
{
    // The capture has to exist before Load, as the messages checked at the end are written during
    // it.
    TModelLogCapture log;
    Server.Host().ClearCallLog();
    Routines->Load();
    ASSERT_EQ(Routines->Count(), 2);
    // Sorted by name.
    EXPECT_EQ(Routines->GetItem(0)->GuiName(), "Callback booking");
    EXPECT_EQ(Routines->GetItem(1)->GuiName(), "Customer lookup");

    TFlowRoutine *lookup = Routine("1");
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(lookup->Description(), "Finds the caller's customer record");
    // A pointer comparison: the subroutine refers to the start object held by the flow list and
    // has no copy of its own.
    EXPECT_EQ(lookup->StartObject(), Start(3, 1));
    EXPECT_EQ(lookup->GetStartFlowId(), 3);
    EXPECT_TRUE(lookup->InUse());
    EXPECT_EQ(SubroutineKeys(lookup->Areas()), QStringList({"Ghost", "nor", "sou"}));
    // The unknown area is a placeholder; the others are the session's.
    TRQObject *ghost = lookup->Areas().GetByDBName(QStringLiteral("Ghost"));
    EXPECT_TRUE(lookup->IsPlaceholder(ghost));
    EXPECT_TRUE(ghost->IsNew());
    // The known area must be the very object of the session, not one with an equal name.
    EXPECT_EQ(lookup->Areas().GetByDBName(QStringLiteral("nor")), Session.FindArea(QStringLiteral("nor")));
    EXPECT_EQ(SubroutineParamTexts(*lookup), QStringList({"1~Language~1~1~255", "2~Priority~0~0~100"}));
    // Sales entrance is an entrance of nor, South entrance of sou; the placeholder is not asked.
    EXPECT_EQ(SubroutineKeys(lookup->EntranceAreas()), QStringList({"nor", "sou"}));

    TFlowRoutine *booking = Routine("2");
    ASSERT_NE(booking, nullptr);
    EXPECT_EQ(SubroutineKeys(booking->EntranceAreas()), QStringList({"nor"}));
    // The parameter of the unknown call parameter 99 is left out.
    EXPECT_EQ(SubroutineParamTexts(*booking), QStringList({"1~Caller language~1~1~20"}));
    // Skipping bad rows during the load must not mark anything as changed, or the next save would
    // send sets the user never touched.
    EXPECT_TRUE(Routines->IsSaved());

    // Each area's entrances were read once for the whole load.
    EXPECT_EQ(Server.Host().CallCount(QStringLiteral("AEntranceGetAllProvider")), 2);
    const QString text = log.Text();
    // Rows that point at a missing subroutine or call parameter are skipped with a message each,
    // and the rest of the load goes on.
    for (const char *line : {"Missing subroutine ID 9, ignoring org area nor",
                             "Unknown call parameter ID 99, ignoring parameter ID 99",
                             "Missing subroutine ID 9, ignoring parameter ID 1",
                             "Missing subroutine ID 8, ignoring entrances"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
}

TEST_F(SubroutineTest, ANewSubroutineIsInsertedThenGetsItsAreasAndParameters)
{
    Routines->Load();
    // A new subroutine starts with id 0; the server hands out the real one during the save.
    auto *fresh = new TFlowRoutine(0, Start(4, 1), QStringLiteral("Asks for feedback"), QStringLiteral("Survey"));
    fresh->SetNew();
    fresh->AddArea(Session.FindArea(QStringLiteral("sou")));
    auto *param = new TRoutineParam(Flows->CallParams().FindById(2));
    fresh->AddParam(param);
    Routines->Add(fresh);
    // Drops the calls made by the load, so the sequence below holds the save alone.
    Server.Host().ClearCallLog();
    Routines->Save();
    // The insert has to come first because the area and parameter rows are stored under the id
    // that it yields.
    EXPECT_EQ(Sent(), QStringList({"RQInsSubroutines", "RQSetSubroutineAreas", "RQSetSubroutineParameters"}));
    const QString id = Server.Column(QStringLiteral("SELECT subroutine_id FROM subroutine WHERE subroutine_name = "
                                                    "'Survey'"))
                           .value(0);
    ASSERT_FALSE(id.isEmpty());
    // The object takes over the server's id, so later saves can address the row.
    EXPECT_EQ(fresh->DBName(), id);
    EXPECT_TRUE(fresh->IsSaved());
    EXPECT_TRUE(param->IsSaved());
    EXPECT_EQ(ServerAreas(id), "sou");
    // Nothing was set on the parameter, so its defaults arrive: Priority, mandatory, 0 to 100.
    EXPECT_EQ(ServerParams(id), "2|Priority|1|0|100");
    EXPECT_EQ(Server.Column(QStringLiteral("SELECT start_flow_id || '.' || start_object_id FROM subroutine WHERE "
                                           "subroutine_id = %1")
                                .arg(id))
                  .value(0),
              "4.1");
}

TEST_F(SubroutineTest, ChangedSetsSendOnlyTheSetCalls)
{
    Routines->Load();
    TFlowRoutine *lookup = Routine("1");
    ASSERT_NE(lookup, nullptr);
    // Deleting a parameter marks it and leaves it in the list until the save; the set sent then
    // omits it.
    lookup->Params().GetItem(0)->SetDeleted();
    lookup->Params().GetItem(1)->SetMaxLimit(50);
    lookup->RemoveArea(Session.FindArea(QStringLiteral("sou")));
    // Areas and parameters are tracked apart from the subroutine's own fields. That is why the
    // save below sends no RQUpdSubroutines.
    EXPECT_FALSE(lookup->IsSelfChanged());
    Server.Host().ClearCallLog();
    Routines->Save();
    EXPECT_EQ(Sent(), QStringList({"RQSetSubroutineAreas", "RQSetSubroutineParameters"}));
    // The placeholder's name goes back as it came; the removed area and the deleted parameter do not.
    EXPECT_EQ(ServerAreas("1"), "Ghost,nor");
    // Parameter 1 is gone and parameter 2 carries the new upper limit of 50; its optional flag and
    // lower limit are unchanged.
    EXPECT_EQ(ServerParams("1"), "2|Priority|0|0|50");
    EXPECT_TRUE(Routines->IsSaved());

    // A renamed one sends its update alone; a deleted one its delete.
    lookup->SetGuiName(QStringLiteral("Customer search"));
    // Marks the subroutine's own fields as changed, which is what leads to the update call.
    lookup->SetChanged();
    Routine("2")->SetDeleted();
    Server.Host().ClearCallLog();
    // Removes the entrance rows that still refer to subroutine 2, so that it is no longer used
    // when its delete is sent.
    Server.Host().Exec(QStringLiteral("DELETE FROM subroutine_entrance WHERE subroutine_id = 2"));
    Routines->Save();
    QStringList sent = Sent();
    // The order of the update and the delete is not part of the check, so the names are sorted
    // first.
    sent.sort();
    EXPECT_EQ(sent, QStringList({"RQDelSubroutines", "RQUpdSubroutines"}));
    // A deleted subroutine leaves the list once the save has gone through.
    EXPECT_EQ(Routines->Count(), 1);
    EXPECT_EQ(Server.Column(QStringLiteral("SELECT group_concat(subroutine_name) FROM subroutine")).value(0),
              "Customer search");
}

TEST_F(SubroutineTest, ARefusedInsertLeavesNoneOfTheInsertsStored)
{
    Routines->Load();
    auto *first = new TFlowRoutine(0, nullptr, QString(), QStringLiteral("Alpha"));
    // This name already belongs to a subroutine on the server, so the second insert is the one
    // refused.
    auto *taken = new TFlowRoutine(0, nullptr, QString(), QStringLiteral("Customer lookup"));
    for (TFlowRoutine *r : {first, taken}) {
        r->SetNew();
        Routines->Add(r);
    }
    Server.Host().ClearCallLog();
    try {
        Routines->Save();
        // Reached only if Save returns without throwing; the test then ends as failed.
        FAIL() << "the taken name was stored";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.SPName(), "RQInsSubroutines");
        // Only the last five digits of the code are compared, so anything the code carries above
        // them does not matter.
        EXPECT_EQ(e.ErrorCode() % 100000, 41382);
        EXPECT_EQ(e.ProcedureName(), "Save");
        EXPECT_EQ(e.Module(), "TFlowRoutines");
    }
    // The insert that went through is deleted again; both wait as new subroutines.
    EXPECT_EQ(Sent(), QStringList({"RQInsSubroutines", "RQInsSubroutines", "RQDelSubroutines"}));
    // The id falls back to "0" along with the row's removal. Keeping the id would leave the object
    // pointing at a subroutine that no longer exists, while its new state makes another save
    // insert it again.
    EXPECT_EQ(first->DBName(), "0");
    EXPECT_TRUE(first->IsNew());
    EXPECT_TRUE(Server.Column(QStringLiteral("SELECT 1 FROM subroutine WHERE subroutine_name = 'Alpha'")).isEmpty());
    EXPECT_TRUE(taken->IsNew());
    EXPECT_EQ(taken->DBName(), "0");
}

TEST_F(SubroutineTest, ADuplicateKeepsTheRealAreasAndCopiesTheParameters)
{
    Routines->Load();
    TFlowRoutine *lookup = Routine("1");
    // The copy stays outside the subroutine list and belongs to the test.
    std::unique_ptr<TFlowRoutine> copy(TRQObject::CreateCopy(*lookup));
    // Ghost is dropped: it is a placeholder of the original and stands for no area of the session.
    EXPECT_EQ(SubroutineKeys(copy->Areas()), QStringList({"nor", "sou"}));
    EXPECT_TRUE(copy->EntranceAreas().IsEmpty());
    // Entrances refer to the original alone, so the copy starts without entrance areas and unused.
    EXPECT_FALSE(copy->InUse());
    EXPECT_EQ(copy->StartObject(), lookup->StartObject());
    EXPECT_EQ(copy->Description(), lookup->Description());
    EXPECT_EQ(SubroutineParamTexts(*copy), SubroutineParamTexts(*lookup));
    // Equal texts are not enough: each parameter must be a separate object owned by the copy,
    // otherwise an edit in one subroutine would change the other.
    for (int i = 0; i < copy->Params().Count(); ++i) {
        EXPECT_NE(copy->Params().GetItem(i), lookup->Params().GetItem(i));
        EXPECT_EQ(copy->Params().GetItem(i)->Owner(), copy.get());
    }
    // Only one subroutine may begin at a start object.
    EXPECT_TRUE(Routines->StartObjectUnique(lookup, Start(3, 1)));
    // Start object 3.1 belongs to lookup. It counts as free for lookup itself, which is left out
    // of the comparison, but not for subroutine 2. Start object 4.1 is taken by neither.
    EXPECT_FALSE(Routines->StartObjectUnique(Routine("2"), Start(3, 1)));
    EXPECT_TRUE(Routines->StartObjectUnique(Routine("2"), Start(4, 1)));
}

TEST_F(SubroutineTest, ParametersStartByDataTypeAndSuggestFromTheOthers)
{
    Routines->Load();
    TCallParamStore &store = Flows->CallParams();
    // Text and integer defaults.
    struct Default
    {
        int Param;
        QString Text;
    };
    // Both defaults are mandatory; the limits depend on the call parameter: 1 to 255 for the text,
    // 0 to 100 for the integer.
    for (const Default &d : {Default{1, "1~Language~1~1~255"}, Default{2, "2~Priority~1~0~100"}}) {
        TRoutineParam p(store.FindById(d.Param));
        EXPECT_EQ(p.DBItemString(), d.Text);
    }
    TCallParameter customerNo(17, QStringLiteral("Customer number"));
    TRoutineParam p17(&customerNo);
    p17.SetMinLimit(1);
    p17.SetMaxLimit(20);
    EXPECT_EQ(p17.DBItemString(), "17~Customer number~1~1~20");

    // Language is used by both: mandatory in both, the labels and the upper limits tie, so the first
    // met (Callback booking comes first) wins.
    TRoutineParam suggested(store.FindById(1));
    // Label, mandatory flag and limits are each chosen by how often they occur for this call
    // parameter in the listed subroutines, and written into the given parameter.
    ASSERT_TRUE(Routines->SuggestParam(store.FindById(1), &suggested));
    EXPECT_EQ(suggested.DBItemString(), "1~Caller language~1~1~20");
    // Exactly half mandatory is not more than half.
    Routine("2")->Params().GetItem(0)->SetMandatory(false);
    ASSERT_TRUE(Routines->SuggestParam(store.FindById(1), &suggested));
    // One of the two uses is mandatory now, and 1 of 2 does not pass the half.
    EXPECT_FALSE(suggested.Mandatory());
    // A third subroutine makes "Language" and 255 the majority.
    auto *third = new TFlowRoutine(0, nullptr, QString(), QStringLiteral("Third"));
    // The defaults supply the deciding votes: "Language" and 255 now stand two to one against
    // "Caller language" and 20. The mandatory flag is set in two of three, which is more than
    // half, so it returns as 1.
    auto *extra = new TRoutineParam(store.FindById(1));
    third->AddParam(extra);
    Routines->Add(third);
    ASSERT_TRUE(Routines->SuggestParam(store.FindById(1), &suggested));
    EXPECT_EQ(suggested.DBItemString(), "1~Language~1~1~255");
    // No subroutine uses parameter 3: nothing changes.
    TRoutineParam unused(store.FindById(3));
    const QString before = unused.DBItemString();
    // False tells the caller that there was nothing to go by, and the parameter keeps its
    // defaults.
    EXPECT_FALSE(Routines->SuggestParam(store.FindById(3), &unused));
    EXPECT_EQ(unused.DBItemString(), before);
}

TEST(SubroutineLabels, ALabelWithATildeIsRefusedAtItsPosition)
{
    TSyntaxErrorInfo err;
    EXPECT_TRUE(TRoutineParam::ValidGuiName(QStringLiteral("Customer number"), err));
    EXPECT_FALSE(TRoutineParam::ValidGuiName(QStringLiteral("Customer~no"), err));
    // The index counts from 0: "Customer" fills 0 to 7, so the tilde is at 8. It is refused
    // because the tilde separates the fields of a parameter's text, and a label containing one
    // would shift the fields after it.
    EXPECT_EQ(err.Index, 8);
    EXPECT_EQ(err.Count, 1);
    EXPECT_FALSE(err.Msg.isEmpty());
    TRoutineParam p;
    QString message;
    // The same rule as a ready message for the user; it names the offending character.
    EXPECT_FALSE(p.CheckGuiName(QStringLiteral("a~b"), message));
    EXPECT_TRUE(message.contains(QLatin1Char('~')));
}
