// The session user's rights, areas and roles: the handlers over result rows,
// the checks editors ask, and the loads through the REST gateway and the
// application server of the test server.
#include "rights.h"

#include "model/callrows.h"

#include "appserver.h"
#include "gatewaytestbed.h"

#include "appsrvconn.h"
#include "rsamd5.h"
#include "vqconnection.h"

#include "base/exceptions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace {

// Builds a result set from plain strings. Values belong to columns by position, and each cell is a
// JSON string, so flags and ids are written "1", not 1. Nothing here checks that a row is as long
// as the column list.
TRowSet Rows(const QStringList &columns, const QList<QStringList> &rows)
{
    QJsonArray c;
    for (const QString &s : columns)
        c.append(s);
    QJsonArray r;
    for (const QStringList &row : rows) {
        QJsonArray a;
        for (const QString &s : row)
            a.append(s);
        r.append(a);
    }
    return TRowSet(true, c, r);
}

// The order must match the values Fn returns.
const QStringList FunctionColumns{"right_name", "right_gui_description", "object_class_name",
                                  "object_class_gui_description"};
// The order must match the values Area returns.
const QStringList AreaColumns{"orgarea_name", "org_gui_description", "subarea_name",
                              "subarea_gui_description"};

// Fn("view", "agent") gives {"view", "view text", "agent", "agent text"}. The suffix lets a check
// tell a description from a name.
QStringList Fn(const QString &right, const QString &cls)
{
    return {right, right + " text", cls, cls + " text"};
}

// Without a sub-area the last two values are empty, which is how a row grants the whole area:
// Area("sup") gives {"sup", "sup text", "", ""}.
QStringList Area(const QString &area, const QString &sub = QString())
{
    return {area, area + " text", sub, sub.isEmpty() ? QString() : sub + " text"};
}

// ---- Access functions ------------------------------------------------------------------------------------

TEST(SessionRights, EachClassKeepsItsHighestRight)
{
    // The first two cases hold the same rows in both orders, so neither "first row wins" nor "last
    // row wins" passes. In the last one an unknown right must not replace a known one.
    struct
    {
        QList<QStringList> Rows;
        const char *Expected;
    } cases[] = {{{Fn("view", "agent"), Fn("own", "agent")}, "own"},
                 {{Fn("own", "agent"), Fn("view", "agent")}, "own"},
                 {{Fn("execute", "agent"), Fn("modify", "agent"), Fn("view", "agent")}, "modify"},
                 {{Fn("modify", "agent"), Fn("bogus", "agent")}, "modify"}};
    for (const auto &c : cases) {
        TSessionRights rights;
        rights.AccessFunctionsLoaded(Rows(FunctionColumns, c.Rows));
        ASSERT_EQ(rights.AccessFunctions().Count(), 1);
        const TAccessFunction *f = rights.FindAccessFunction("agent");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Right(), QString::fromLatin1(c.Expected));
        // The description has to come from the winning row too, not from the row that created the
        // entry.
        EXPECT_EQ(f->RightGuiDescription(), QString::fromLatin1(c.Expected) + " text");
        EXPECT_TRUE(f->IsSaved());
    }
}

TEST(SessionRights, RowsWithAMissingColumnAreIgnored)
{
    // Right and class are present here and only the class description column is missing, yet the
    // whole row must be dropped.
    TSessionRights rights;
    rights.AccessFunctionsLoaded(
        Rows({"right_name", "right_gui_description", "object_class_name"}, {{"own", "Own", "agent"}}));
    EXPECT_EQ(rights.AccessFunctions().Count(), 0);
}

TEST(SessionRights, HasAccessAndHasRight)
{
    TSessionRights rights;
    rights.AccessFunctionsLoaded(Rows(FunctionColumns, {Fn("view", "agent"), Fn("own", "group"),
                                                        Fn("execute", "skill"), Fn("odd", "queue")}));
    // The rows show the ranking: execute is below view, then come modify and own. So view on agent
    // also grants execute, while execute on skill does not grant view. The unknown right "odd"
    // grants nothing, not even the lowest level.
    struct
    {
        int Level;
        const char *Function;
        bool Expected;
    } access[] = {{alModify, "agent", false}, {alView, "agent", true},    {alExecute, "agent", true},
                  {alOwn, "group", true},     {alView, "skill", false},   {alExecute, "skill", true},
                  {alView, "nothing", false}, {alExecute, "queue", false}};
    for (const auto &c : access)
        EXPECT_EQ(rights.HasAccess(c.Level, c.Function), c.Expected) << c.Function << " " << c.Level;

    // The same ranking, asked by name. An empty or unknown name is refused even on group, where
    // the user holds the highest right.
    struct
    {
        const char *Right, *Function;
        bool Expected;
    } right[] = {{"execute", "agent", true},    {"execute", "skill", true}, {"view", "skill", false},
                 {"view", "agent", true},       {"modify", "agent", false}, {"own", "group", true},
                 {"modify", "group", true},     {"", "group", false},       {"bogus", "group", false},
                 {"execute", "nothing", false}, {"view", "queue", false}};
    for (const auto &c : right)
        EXPECT_EQ(rights.HasRight(c.Right, c.Function), c.Expected) << c.Right << " on " << c.Function;
}

// ---- Areas ------------------------------------------------------------------------------------------------

TEST(SessionRights, AreaRowsBuildAreasBySubAreaOrAsAWhole)
{
    TSessionRights rights;
    // Rows of one area need not follow each other.
    rights.AreaAccessLoaded(0, Rows(AreaColumns, {Area("sal", "north"), Area("sup"), Area("sal", "south"),
                                                  Area("mix", "one"), Area("mix")}));
    // Five rows make three areas: "sal" collects north and south although other rows stand between
    // them.
    ASSERT_EQ(rights.Areas().Count(), 3);
    TOrgArea *sal = rights.FindArea("sal");
    ASSERT_NE(sal, nullptr);
    EXPECT_FALSE(sal->AllSubAreas());
    EXPECT_EQ(sal->SubAreas().Count(), 2);
    EXPECT_TRUE(sal->IsSaved());
    ASSERT_NE(sal->FindSubArea("south"), nullptr);
    EXPECT_TRUE(sal->FindSubArea("south")->IsSaved());
    EXPECT_EQ(sal->FindSubArea("south")->GuiName(), QStringLiteral("south text"));
    // "mix" has a sub-area row and a whole-area row; the whole area wins.
    EXPECT_TRUE(rights.FindArea("mix")->AllSubAreas());

    const TRQObjectList &accessible = rights.GetAccessibleAreas();
    EXPECT_EQ(accessible.Count(), 2);
    EXPECT_TRUE(accessible.Contains(rights.FindArea("sup")));
    EXPECT_TRUE(accessible.Contains(rights.FindArea("mix")));
    EXPECT_FALSE(accessible.Contains(sal)) << "only sub-area rows: not accessible as a whole";
}

TEST(SessionRights, ReloadKeepsTheCurrentAreaAndSubAreaByKey)
{
    struct
    {
        const char *SubKey; // of the current area "sal" before the reload
        const char *Expected;
    } cases[] = {{"*AllSubs*", "*AllSubs*"}, {"*NoSubs*", "*NoSubs*"}, {"north", "north"}, {"gone", nullptr}};
    // The reload drops sub-area "gone" and moves "sup" to the front, so a current area remembered
    // by position would come back as the wrong one.
    const TRowSet rows = Rows(AreaColumns, {Area("sal", "north"), Area("sal", "gone"), Area("sup")});
    const TRowSet after = Rows(AreaColumns, {Area("sup"), Area("sal", "north")});
    for (const auto &c : cases) {
        TSessionRights rights;
        rights.AreaAccessLoaded(0, rows);
        TOrgArea *sal = rights.FindArea("sal");
        rights.SetCurrentArea(sal);
        const QString key = QString::fromLatin1(c.SubKey);
        // The two pseudo sub-areas come from their own accessors; real ones are looked up by name.
        sal->SetCurrentSubArea(key == AllSubAreaName  ? sal->AllSubArea()
                               : key == NoSubAreaName ? sal->NoSubArea()
                                                      : sal->FindSubArea(key));
        rights.AreaAccessLoaded(0, after);
        // The area is read again through CurrentArea, so the test does not depend on sal outliving
        // the reload.
        ASSERT_NE(rights.CurrentArea(), nullptr) << c.SubKey;
        EXPECT_EQ(rights.CurrentArea()->DBName(), QStringLiteral("sal"));
        TSubArea *sub = rights.CurrentArea()->CurrentSubArea();
        // When the current sub-area is no longer granted, the area stays current and its sub-area
        // becomes null; no other sub-area is chosen instead.
        if (!c.Expected) {
            EXPECT_EQ(sub, nullptr) << c.SubKey;
            continue;
        }
        ASSERT_NE(sub, nullptr) << c.SubKey;
        EXPECT_EQ(sub->DBName(), QString::fromLatin1(c.Expected));
    }
}

TEST(SessionRights, FailedAreaCallLeavesNoAreasAndIsShown)
{
    TSessionRights rights;
    rights.AreaAccessLoaded(0, Rows(AreaColumns, {Area("sal")}));
    rights.SetCurrentArea(rights.FindArea("sal"));
    // The rows are the same as in the good load, so only the result code can empty the list. Old
    // areas must not survive a failed load, and the current area has to go with them.
    rights.AreaAccessLoaded(2000, Rows(AreaColumns, {Area("sal")}));
    EXPECT_EQ(rights.Areas().Count(), 0);
    EXPECT_EQ(rights.CurrentArea(), nullptr);
    EXPECT_EQ(rights.GetAccessibleAreas().Count(), 0);

    TOrgArea *a = new TOrgArea("new", "New");
    a->SetAllSubAreas(true);
    rights.AddArea(a);
    rights.SetCurrentArea(a);
    EXPECT_EQ(rights.GetAccessibleAreas().Count(), 1);
    // Removing clears the current area as well, so no pointer to it stays behind. The object is
    // not deleted: it belongs to the caller again, hence the delete at the end.
    rights.RemoveArea(a);
    EXPECT_EQ(rights.CurrentArea(), nullptr);
    EXPECT_EQ(rights.GetAccessibleAreas().Count(), 0);
    delete a;
}

// ---- Agents and roles
// ---------------------------------------------------------------------------------------

TEST(SessionRights, CanAdministerAgent)
{
    TSessionRights rights;
    // The user holds "sal" as a whole, "sup" only through its sub-areas a and b, and may manage
    // just the role "Agent".
    rights.AreaAccessLoaded(0, Rows(AreaColumns, {Area("sal"), Area("sup", "a"), Area("sup", "b")}));
    rights.RolesLoaded(0, Rows({"managed_role_id", "managed_gui_description", "is_predefined", "is_sa",
                                "role_function_view_statistics"},
                               {{"3", "Agent", "0", "0", "0"}}));
    // Builds an agent from area specs: "sal" is the whole area, "sup/a" is area sup with sub-area
    // a. Part 0 is the area name, so the sub-area loop starts at 1.
    auto make = [](const QStringList &areas, const QString &role) {
        auto agent = std::make_unique<TAgent>("bo");
        agent->SetRoleName(role);
        for (const QString &spec : areas) {
            const QStringList parts = spec.split('/');
            auto *area = new TOrgArea(parts[0]);
            if (parts.size() == 1)
                area->SetAllSubAreas(true);
            for (int i = 1; i < parts.size(); ++i)
                area->AddSubArea(new TSubArea(parts[i], area, parts[i]));
            agent->AccessAreas().Add(area);
        }
        return agent;
    };
    // Each refused case breaks one condition: an area beyond the user's own, a role the user does
    // not manage or an empty one, or a right on agents below own. Every area of the agent must be
    // covered, down to the sub-area.
    struct
    {
        const char *Right;
        QStringList Areas;
        const char *Role;
        bool Expected;
    } cases[] = {{"own", {"sal"}, "Agent", true},
                 {"own", {"sal", "sup/a", "sup/b"}, "Agent", true},
                 {"own", {"sup/a"}, "Agent", true},
                 {"own", {"sup"}, "Agent", false},   // whole area the user holds only partly
                 {"own", {"sup/c"}, "Agent", false}, // a sub-area the user lacks
                 {"own", {"far"}, "Agent", false},
                 {"own", {"sal"}, "Supervisor", false},
                 {"own", {"sal"}, "", false},
                 {"modify", {"sal"}, "Agent", false}};
    for (const auto &c : cases) {
        // Emptied before each load, so the final "modify" case does not start with the "own" right
        // of the cases before it.
        rights.AccessFunctions().FreeObjects();
        rights.AccessFunctionsLoaded(Rows(FunctionColumns, {Fn(c.Right, "agent")}));
        const auto agent = make(c.Areas, c.Role);
        EXPECT_EQ(rights.CanAdministerAgent(agent.get()), c.Expected)
            << c.Areas.join(',').toStdString() << " " << c.Role << " " << c.Right;
    }
    EXPECT_FALSE(rights.CanAdministerAgent(nullptr));
}

TEST(SessionRights, RolesFollowTheServerAndAFailedLoadKeepsThem)
{
    TSessionRights rights;
    const QStringList columns{"managed_role_id", "managed_gui_description", "is_predefined", "is_sa",
                              "role_function_view_statistics"};
    rights.RolesLoaded(0, Rows(columns, {{"2", "Supervisor", "1", "0", "1"}, {"3", "Agent", "0", "0", "0"}}));
    EXPECT_EQ(rights.Roles().Count(), 2);
    // Supervisor is missing from the second load and Night is new. The count is 2 both times, so
    // only the lookups by name show that the list was brought in line.
    rights.RolesLoaded(0, Rows(columns, {{"3", "Agent", "0", "0", "0"}, {"4", "Night", "0", "0", "0"}}));
    EXPECT_EQ(rights.Roles().Count(), 2);
    EXPECT_EQ(rights.FindRoleByGuiName("Supervisor"), nullptr);
    ASSERT_NE(rights.FindRoleByGuiName("Night"), nullptr);
    EXPECT_TRUE(rights.Roles().IsSaved());

    QStringList shown;
    // The box is replaced by a collector that refers to the local list. It must be reset before
    // that list goes out of scope, or a later error would write to a dead object.
    SetRightsErrorBox([&shown](const QString &m) { shown << m; });
    // A failed load with no rows must not be read as "no roles". Unlike areas, which are emptied
    // on failure, roles stay as they were.
    rights.RolesLoaded(5, TRowSet());
    SetRightsErrorBox({});
    EXPECT_EQ(rights.Roles().Count(), 2);
    EXPECT_NE(rights.FindRoleByGuiName("Agent"), nullptr);
    EXPECT_EQ(shown.size(), 1);
}

TEST(SessionRights, EncryptWithServerKey)
{
    TSessionRights rights;
    EXPECT_THROW(rights.EncryptWithServerKey("secret"), ERQException) << "no key: nothing leaves in clear";
    const QString key = QStringLiteral("{1000000000000000000000000000000000057,65537}");
    rights.SetServerPublicKey(key);
    // Compared with a direct encryption under the same key, which works only as long as equal
    // input gives equal output.
    EXPECT_EQ(rights.EncryptWithServerKey("secret"), TRSACrypto(key).EncryptText("secret"));
    // Rules out that both sides simply return the text unchanged.
    EXPECT_NE(rights.EncryptWithServerKey("secret"), QStringLiteral("secret"));
}

// ---- Through the servers
// ------------------------------------------------------------------------------------

TEST(SessionRightsServed, LoadAccessAndRolesOverTheGateway)
{
    TGatewayTestBed bed;
    ASSERT_TRUE(bed.IsListening());
    QString error;
    ASSERT_TRUE(TAppServerFrontEnd::LoadRightsCatalogue(bed.Host(), &error)) << error.toStdString();
    QString root = qEnvironmentVariable("QUOR_TEST_SOURCE_DIR");
    if (root.isEmpty())
        root = QStringLiteral(QUOR_SOURCE_ROOT); // run outside ctest
    const QString model = root + "/testserver/catalogue/model.json";
    // The model catalogue is loaded only when the role procedure is not there yet.
    if (!bed.Host().HasProcedure("RoleTreeGetByCurrent")) {
        ASSERT_TRUE(bed.Host().LoadCatalogue(model, &error)) << error.toStdString();
    }
    // The group right belongs to agent1, not to admin; the check on "group" below fails if rows of
    // another user come through.
    bed.Host().Exec(
        "INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
        "object_class_name, object_class_gui_description) VALUES ('admin', 'view', 'View', 'agent', "
        "'User'), ('admin', 'own', 'Own', 'agent', 'User'), ('agent1', 'own', 'Own', 'group', 'Group')");
    // Two rows for "sal" with "sup" between them: two areas in all, of which only "sup", with its
    // empty sub-area, is accessible as a whole.
    bed.Host().Exec(
        "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
        "subarea_gui_description) VALUES ('admin', 'sal', 'Sales', 'n', 'North'), ('admin', 'sup', "
        "'Support', '', ''), ('admin', 'sal', 'Sales', 's', 'South')");
    std::unique_ptr<TVQConnection> vq = bed.Connect();
    // The loads find the connection through this global pointer, while vq keeps ownership. It is
    // set back to null at the end, before vq is destroyed.
    SetVQConnection(vq.get());

    TSessionRights rights;
    rights.LoadAccess();
    EXPECT_TRUE(rights.HasRight("own", "agent"));
    EXPECT_FALSE(rights.HasAccess(alView, "group"));
    ASSERT_EQ(rights.Areas().Count(), 2);
    EXPECT_EQ(rights.FindArea("sal")->SubAreas().Count(), 2);
    EXPECT_EQ(rights.GetAccessibleAreas().Count(), 1);

    // One sub-area is taken away on the server while "sal" is current; after the reload the
    // current area must show the new state, with one sub-area left.
    bed.Host().Exec("DELETE FROM appsrv_user_area WHERE subarea_name = 's'");
    rights.SetCurrentArea(rights.FindArea("sal"));
    rights.ReloadAreas();
    ASSERT_NE(rights.CurrentArea(), nullptr);
    EXPECT_EQ(rights.CurrentArea()->SubAreas().Count(), 1);

    rights.LoadRoles();
    EXPECT_NE(rights.FindRoleByGuiName("Supervisor"), nullptr);
    EXPECT_NE(rights.FindRoleByGuiName("Agent"), nullptr);
    TSpFault fault;
    fault.ResultCode = 2000;
    // Makes the procedure answer with result code 2000, so the failure takes the whole way through
    // the gateway instead of being handed to RolesLoaded directly.
    bed.Host().InjectFault("RoleTreeGetByCurrent", fault);
    QStringList shown;
    SetRightsErrorBox([&shown](const QString &m) { shown << m; });
    rights.LoadRoles();
    SetRightsErrorBox({});
    EXPECT_EQ(rights.Roles().Count(), 2) << "a failed reload keeps the roles";
    EXPECT_EQ(shown.size(), 1);
    SetVQConnection(nullptr);
}

TEST(SessionRightsServed, ServiceNodeChecks)
{
    const auto app = EnsureCoreApplication();
    TSpHost host;
    TAppServerFrontEnd front(host);
    front.SetAccount("admin", "pw");
    front.SetXKQIsSQLServer(0);
    ASSERT_TRUE(front.Start());
    TAppSrvConn conn;
    conn.ConnectToAppSrv("127.0.0.1", front.Port(), "1.0");
    bool forced = false;
    ASSERT_TRUE(
        conn.RegisterSession("admin", "pw", forced, true, QString(), QString(), QString(), QString()));

    TSessionRights rights;
    // Only the address is passed, so conn must outlive rights; it is declared first and therefore
    // destroyed last.
    rights.SetAppSrvConnection(&conn);
    rights.SetUserId(QStringLiteral("admin"));
    // The setting acts as a result code: 3 reads as not configured, 0 further down as configured.
    front.SetXKQConfigured(3);
    rights.CheckXKQConfigured();
    EXPECT_FALSE(rights.XKQConfigured());
    EXPECT_FALSE(rights.IsXKQConnected()) << "not configured: no connection is tried";
    EXPECT_EQ(front.CallCount("AConnectServiceNode"), 0);

    front.SetXKQConfigured(0);
    rights.CheckXKQConfigured();
    ASSERT_TRUE(rights.XKQConfigured());
    EXPECT_TRUE(rights.IsXKQConnected());
    EXPECT_TRUE(rights.XKQIsNotSQLServer());
    EXPECT_FALSE(rights.XKQIsSQLServer());
    // IsXKQConnected made the connection on demand, and the checks after it used the same one.
    EXPECT_EQ(front.CallCount("AConnectServiceNode"), 1) << "connected once, then kept";

    // A refused token: the module is disconnected and the failure raised.
    conn.SNDM().Disconnect();
    // The session was registered as admin, so this user id no longer fits it. The disconnect above
    // forces ConnectXKQ to connect anew instead of using the open connection.
    rights.SetUserId(QStringLiteral("someone-else"));
    try {
        rights.ConnectXKQ();
        FAIL() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 1000);
        // The procedure name shows which step refused: AConnectXKQ, not the service node
        // connection before it.
        EXPECT_EQ(e.SPName(), QStringLiteral("AConnectXKQ"));
    }
    EXPECT_FALSE(conn.SNDM().IsConnected());
}

} // namespace
