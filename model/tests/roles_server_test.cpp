// Roles, the access-function catalogue and the role tree against the test server.
#include "base/exceptions.h"
#include "model/accessfunc.h"
#include "model/callrows.h"
#include "modeltestbed_helper.h"

#include <gtest/gtest.h>

namespace {

// Each test gets its own server, session and role list. Scope is declared after the server and the
// session it refers to, so it ends before them, and the roles are freed in TearDown while all
// three still exist.
class RolesServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so no test runs against a server that did not
        // start.
        ASSERT_TRUE(Server.Ready()) << Server.Error().toStdString();
        Roles = TRoleList::CreateFromDB(nullptr);
        // Rights are loaded onto roles that are already in the list, so this has to follow
        // CreateFromDB.
        Roles->LoadRights(nullptr);
    }
    void TearDown() override { TRQObjectList::FreeAll(Roles); }

    TAccessFunction *Function(const QString &Right, const QString &Class)
    {
        // Returns the catalogue's object, the same one the roles' own lists hold. Contains and
        // Remove can therefore be used with the result directly.
        return Roles->GetAccessFunctions(nullptr)->FindByRightAndClass(Right, Class);
    }
    TRole *Role(const QString &Name) { return static_cast<TRole *>(Roles->GetByGuiName(Name)); }
    // "right/class" of every function the server grants the role.
    QStringList ServerGrants(int RoleId)
    {
        // Asks the database itself and not the model, which makes a rollback visible. The order is
        // by class first and then by right, so expected lists read "view/agent" before
        // "own/group".
        return Server.Column(
            QStringLiteral("SELECT right_name || '/' || object_class_name FROM role_access_function "
                           "WHERE role_id = :r ORDER BY object_class_name, right_name"),
            {{QStringLiteral("r"), RoleId}});
    }
    QStringList ServerManaged(int RoleId)
    {
        return Server.Column(
            QStringLiteral(
                "SELECT managed_role_id FROM role_tree WHERE managing_role_id = :r ORDER BY managed_role_id"),
            {{QStringLiteral("r"), RoleId}});
    }
    // Procedures of the requests made since the mark.
    QList<QStringList> ProceduresSince(int Mark)
    {
        // Mark is a RequestCount taken earlier. Each request gives one inner list with all its
        // procedures, so the size of the result counts requests and not single calls. A request is
        // left out only if the log procedure is all it contains.
        QList<QStringList> result;
        const QList<TGatewayRequest> requests = Server.Gateway().Requests();
        // The administration-log entries go on their own; the saves are counted without them.
        for (int i = Mark; i < requests.size(); ++i)
            if (requests[i].Procedures != QStringList{QStringLiteral("AdminLogAdd2")})
                result << requests[i].Procedures;
        return result;
    }

    TModelServer Server;
    TFakeSession Session;
    TSessionScope Scope{Session};
    TRoleList *Roles = nullptr;
};

TEST_F(RolesServer, ReadsRolesCatalogueAndTree)
{
    // The test data has the roles System administrator with identifier 1, Supervisor with 2 and
    // Agent with 3. The identifiers in the SQL checks of the later tests rely on this.
    ASSERT_EQ(Roles->Count(), 3);
    TRole *sa = Role(QStringLiteral("System administrator"));
    ASSERT_NE(sa, nullptr);
    EXPECT_TRUE(sa->IsPredefined());
    EXPECT_TRUE(sa->IsSa());
    EXPECT_EQ(sa->Id(), 1);
    EXPECT_TRUE(sa->IsSaved());
    EXPECT_EQ(sa->AccessFunctions().Count(), 2);
    EXPECT_EQ(sa->ManagedRoles().Count(), 2);

    TAccessFuncList *catalogue = Roles->GetAccessFunctions(nullptr);
    EXPECT_EQ(catalogue->Count(), 20);
    EXPECT_EQ(catalogue->Clients().Count(), 2);
    TAccessFunction *modifyAgents = Function(QStringLiteral("modify"), QStringLiteral("agent"));
    ASSERT_NE(modifyAgents, nullptr);
    EXPECT_EQ(modifyAgents->GuiName(), QStringLiteral("Modify Users"));
    // The cast relies on the catalogue holding TClientAccessFunc objects. A function can belong to
    // several clients: modify on agent belongs to both, view on group to one.
    EXPECT_EQ(static_cast<TClientAccessFunc *>(modifyAgents)->GetClients().Count(), 2);
    EXPECT_EQ(static_cast<TClientAccessFunc *>(Function(QStringLiteral("view"), QStringLiteral("group")))
                  ->GetClients()
                  .Count(),
              1);
    TRole *supervisor = Role(QStringLiteral("Supervisor"));
    EXPECT_TRUE(supervisor->AccessFunctions().Contains(modifyAgents)) << "the catalogue's own object";
    // Functions that the catalogue does not know would be kept here. An empty list means that each
    // right of the roles was matched to a catalogue entry.
    EXPECT_TRUE(Roles->ExtraObjects().IsEmpty());
}

// A save that fails leaves every list and mark as it was; the second Apply sends the same grants and
// revokes and succeeds.
TEST_F(RolesServer, FailedSaveIsRepeatedWithTheSameGrants)
{
    TRole *agent = Role(QStringLiteral("Agent"));
    TRole *supervisor = Role(QStringLiteral("Supervisor"));
    TAccessFunction *viewAgents = Function(QStringLiteral("view"), QStringLiteral("agent"));
    TAccessFunction *modifyGroups = Function(QStringLiteral("modify"), QStringLiteral("group"));
    TAccessFunction *viewParams = Function(QStringLiteral("view"), QStringLiteral("systemParam"));
    ASSERT_TRUE(agent->AccessFunctions().Contains(viewAgents));
    // The server grants the Agent role just view/agent at the start. These edits therefore amount
    // to one revoke, two grants, one managed role and a new display name.
    agent->AccessFunctions().Remove(viewAgents);
    agent->AccessFunctions().Add(modifyGroups);
    agent->AccessFunctions().Add(viewParams);
    agent->ManagedRoles().Add(supervisor);
    agent->SetGuiName(QStringLiteral("Agent plus"));
    ASSERT_TRUE(agent->IsChildChanged());

    // The fault hits the first RoleTreeGrant and is used up by it, so the same save can succeed
    // the second time. The tree grant travels in the same request as the revoke and the grants,
    // which is what puts the rollback to the test.
    TSpFault refuse;
    refuse.ResultCode = 9;
    refuse.FaultMessage = QStringLiteral("Role tree refused");
    refuse.Times = 1;
    Server.Host().InjectFault(QStringLiteral("RoleTreeGrant"), refuse);

    // Counted after the edits and right before the save, so the difference holds the requests of
    // this save and nothing else.
    const int first = Server.Gateway().RequestCount();
    EXPECT_THROW(Roles->SaveAllInBatch(), ERQDatabaseException);
    const QList<QStringList> firstCalls = ProceduresSince(first);
    ASSERT_EQ(firstCalls.size(), 1) << "no deletes or adds: one transaction";
    EXPECT_EQ(firstCalls[0].count(QStringLiteral("RoleAccessFunctionRevoke")), 1);
    EXPECT_EQ(firstCalls[0].count(QStringLiteral("RoleAccessFunctionGrant")), 2);

    EXPECT_EQ(ServerGrants(3), QStringList({QStringLiteral("view/agent")}))
        << "the transaction was rolled back";
    EXPECT_EQ(Server.Column(QStringLiteral("SELECT gui_description FROM role WHERE role_id = 3")),
              QStringList({QStringLiteral("Agent")}));
    // The loaded lists are what the edited ones are compared with. They must still have view/agent
    // and lack modify/group after the failure; if they moved on too early, the repeated save would
    // find nothing to revoke or grant.
    EXPECT_TRUE(agent->IsSelfChanged());
    EXPECT_TRUE(agent->IsChildChanged());
    EXPECT_TRUE(agent->LoadedAccessFunctions().Contains(viewAgents));
    EXPECT_FALSE(agent->LoadedAccessFunctions().Contains(modifyGroups));
    // One loaded function, less one removed, plus two added: the user's edits survive the failed
    // save.
    EXPECT_EQ(agent->AccessFunctions().Count(), 2);
    EXPECT_TRUE(agent->LoadedManagedRoles().IsEmpty());

    const int second = Server.Gateway().RequestCount();
    EXPECT_NO_THROW(Roles->SaveAllInBatch());
    const QList<QStringList> secondCalls = ProceduresSince(second);
    ASSERT_EQ(secondCalls.size(), 1);
    EXPECT_EQ(secondCalls[0], firstCalls[0]) << "the same calls again";
    // Sorted by class, so group comes before systemParam. The removed view/agent is gone.
    EXPECT_EQ(ServerGrants(3),
              QStringList({QStringLiteral("modify/group"), QStringLiteral("view/systemParam")}));
    EXPECT_EQ(ServerManaged(3), QStringList({QStringLiteral("2")}));
    EXPECT_TRUE(agent->IsSaved());
    // After the successful save the loaded lists take over the edited state and become the new
    // basis for comparison.
    EXPECT_FALSE(agent->LoadedAccessFunctions().Contains(viewAgents));
    EXPECT_TRUE(agent->LoadedAccessFunctions().Contains(modifyGroups));
    EXPECT_TRUE(agent->LoadedManagedRoles().Contains(supervisor));

    // Nothing is left to send.
    const int third = Server.Gateway().RequestCount();
    // The raw request count is compared here, without the filter of ProceduresSince, so not even a
    // log entry may be sent when nothing has changed.
    Roles->SaveAllInBatch();
    EXPECT_EQ(Server.Gateway().RequestCount(), third);
}

TEST_F(RolesServer, NewRoleIsAddedThenGranted)
{
    // A new role has no identifier yet, and the grants are stored under one. The save therefore
    // needs two requests: RoleAdd alone, then the two grants and the tree entry for the identifier
    // that came back.
    TRole *night = TRole::CreateNew(QStringLiteral("Night shift"));
    Roles->Add(night);
    night->AccessFunctions().Add(Function(QStringLiteral("view"), QStringLiteral("agent")));
    night->AccessFunctions().Add(Function(QStringLiteral("own"), QStringLiteral("group")));
    night->ManagedRoles().Add(Role(QStringLiteral("Agent")));
    const int mark = Server.Gateway().RequestCount();
    Roles->SaveAllInBatch();
    const QList<QStringList> calls = ProceduresSince(mark);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], QStringList({QStringLiteral("RoleAdd")}));
    EXPECT_EQ(calls[1].count(QStringLiteral("RoleAccessFunctionGrant")), 2);
    EXPECT_EQ(calls[1].count(QStringLiteral("RoleTreeGrant")), 1);
    // The roles in the test data end at identifier 3, so a greater value must come from the
    // server.
    EXPECT_GT(night->Id(), 3);
    EXPECT_TRUE(night->IsSaved());
    EXPECT_EQ(ServerGrants(night->Id()),
              QStringList({QStringLiteral("view/agent"), QStringLiteral("own/group")}));
    EXPECT_EQ(ServerManaged(night->Id()), QStringList({QStringLiteral("3")}));

    // A deleted role goes in the first transaction.
    night->SetDeleted();
    // Saving the deletion removes the row but not the object, which can still be asked for its
    // state afterwards.
    Roles->SaveAllInBatch();
    EXPECT_TRUE(night->IsRemoved());
    EXPECT_TRUE(
        Server.Column(QStringLiteral("SELECT role_id FROM role WHERE gui_description = 'Night shift'"))
            .isEmpty());
}

TEST_F(RolesServer, AddThatFailsLeavesTheRoleNew)
{
    // A role with this name already exists on the server and the add is refused. The role must
    // stay new and without an identifier, so that a later save treats it as an add again.
    TRole *dup = TRole::CreateNew(QStringLiteral("Supervisor"));
    Roles->Add(dup);
    dup->AccessFunctions().Add(Function(QStringLiteral("view"), QStringLiteral("agent")));
    EXPECT_THROW(Roles->SaveAllInBatch(), ERQDatabaseException);
    EXPECT_TRUE(dup->IsNew());
    EXPECT_TRUE(dup->DBName().isEmpty());
}

TEST_F(RolesServer, ManagedRolesOfTheSessionUser)
{
    TRoleList mine;
    // Has the identifier of a role the server will return, but an old name, no flags and a delete
    // mark. Reading must refresh this object in place, because others may hold a pointer to it.
    TRole *stale = new TRole(QStringLiteral("2"), QStringLiteral("Old name"), false, false, false);
    mine.Add(stale);
    stale->SetDeleted();
    TJSONHandle reply;
    // The result 0 means success. The assertion stops the test before an unfilled reply is read.
    ASSERT_EQ(
        Server.Connection().CallSPRows(QStringLiteral("RoleTreeGetByCurrent"), {}, QString(), 0, reply, {}),
        0);
    mine.ReadManagedRoles(reply);
    // One role was updated and one, with identifier 3, was added. A count of 3 would mean that
    // role 2 had been appended a second time.
    ASSERT_EQ(mine.Count(), 2);
    EXPECT_EQ(mine.FindById(2), stale) << "found by identifier";
    EXPECT_EQ(stale->GuiName(), QStringLiteral("Supervisor"));
    EXPECT_TRUE(stale->IsSaved()) << "marked saved, the delete mark is gone";
    EXPECT_TRUE(stale->IsPredefined());
    EXPECT_TRUE(stale->ViewStatistics());
    EXPECT_FALSE(mine.FindById(3)->IsSa());
    EXPECT_TRUE(mine.Sorted());
    // The list itself is a local variable, so just the roles in it are freed here.
    mine.FreeObjects();
}

TEST(RoleRows, UnknownRolesAreSkippedAndUnknownFunctionsKeptAside)
{
    TRoleList roles;
    roles.Add(new TRole(QStringLiteral("1"), QStringLiteral("One"), false, false, false));
    // The columns carry display texts but no right or class names. Functions read from such rows
    // can be identified by their texts alone.
    const QJsonArray columns{QStringLiteral("role_id"), QStringLiteral("right_gui_description"),
                             QStringLiteral("object_class_gui_description")};
    // The middle row names role 7, which is not in the list, so its function goes to no role. The
    // other two rows both belong to role 1.
    const QJsonArray rows{QJsonArray{1, QStringLiteral("View"), QStringLiteral("Users")},
                          QJsonArray{7, QStringLiteral("Own"), QStringLiteral("Users")},
                          QJsonArray{1, QStringLiteral("Own"), QStringLiteral("Users")}};
    roles.ReadRoleAccessFunctions(TRowSet(true, columns, rows));
    TRole *one = roles.GetItem(0);
    ASSERT_EQ(one->AccessFunctions().Count(), 2);
    EXPECT_EQ(roles.ExtraObjects().Count(), 2) << "no catalogue: both known by their texts only";
    // The function from the first row. Its text "View" is not the right name "view", and rights
    // are compared exactly, so it gets no level and allows nothing.
    auto *f = static_cast<TAccessFunction *>(one->AccessFunctions().GetRQObject(0));
    EXPECT_EQ(f->Level(), -1) << "a right known by its display text has no level";
    EXPECT_FALSE(f->Allows(QStringLiteral("execute")));
    // An empty row set must not be taken as "no rights": the two functions read before stay in
    // place.
    roles.ReadRoleAccessFunctions(TRowSet(true, columns, {}));
    EXPECT_EQ(one->AccessFunctions().Count(), 2) << "no rows: nothing changes";
    roles.FreeObjects();
}

} // namespace
