// The user accounts' procedures of the test server against the state the other procedures leave: a
// role is deleted only when no user holds it, and a user's access areas read the areas' and sub areas'
// own names, as renamed after the access was granted.
#include "sphost.h"

#include "gatewaytestbed.h"

#include <gtest/gtest.h>

namespace UserAccountsTest {

const TSpSession Admin{QStringLiteral("admin"), QStringLiteral("A&B Co")};

TSpResult Call(TSpHost &Host, const QString &Name, const QJsonObject &In = {}, const QStringList &Out = {})
{
    return Host.Call(TSpCall{Name, ClientInputs(Name, In), Out, {}}, Admin);
}

int Count(TSpHost &Host, const QString &Sql)
{
    return Host.Query(Sql).value(0).value(0).toInt();
}

class UserAccountsCatalogue : public ::testing::Test
{
protected:
    std::unique_ptr<QCoreApplication> App = EnsureCoreApplication();
    TSpHost Host;
};

// A role that users hold stays, with its users, rights and place in the role tree; one nobody holds
// (any more) goes with its rights and tree rows.
TEST_F(UserAccountsCatalogue, ARoleIsDeletedOnlyWhenNoUserHoldsIt)
{
    // "Agent" (3) is agent1's; "Spare" is nobody's, with a right and managed by the administrator's role.
    const TSpResult added = Call(Host, "RoleAdd", {{"gui_description", "Spare"}}, {"role_id"});
    ASSERT_EQ(added.Code, 0);
    const int spare = added.OutParams.value("role_id").toInt();
    Host.Exec(
        QStringLiteral("INSERT INTO role_access_function (role_id, right_name, object_class_name) VALUES "
                       "(%1, 'view', 'agent')")
            .arg(spare));
    struct Case
    {
        const char *What;
        int Role;
        bool DropHoldersFirst;
        int Code;
        bool Stays;
    } cases[] = {
        {"held by a user", 3, false, 3, true},
        {"held by nobody", spare, false, 0, false},
        {"gone already", spare, false, 2, false},
        {"its last holder deleted", 3, true, 0, false},
    };
    for (const Case &c : cases) {
        if (c.DropHoldersFirst)
            ASSERT_EQ(Call(Host, "AgentDel", {{"agent_name", "agent1"}}).Code, 0) << c.What;
        const QString id = QString::number(c.Role);
        const int holders = Count(Host, "SELECT COUNT(*) FROM agent_role WHERE role_id = " + id);
        EXPECT_EQ(Call(Host, "RoleDel", {{"role_id", c.Role}}).Code, c.Code) << c.What;
        EXPECT_EQ(Count(Host, "SELECT COUNT(*) FROM role WHERE role_id = " + id), c.Stays ? 1 : 0) << c.What;
        EXPECT_EQ(Count(Host, "SELECT COUNT(*) FROM agent_role WHERE role_id = " + id), c.Stays ? holders : 0)
            << c.What;
        if (!c.Stays) {
            EXPECT_EQ(Count(Host, "SELECT COUNT(*) FROM role_access_function WHERE role_id = " + id), 0)
                << c.What;
            EXPECT_EQ(Count(Host, "SELECT COUNT(*) FROM role_tree WHERE managing_role_id = " + id +
                                      " OR managed_role_id = " + id),
                      0)
                << c.What;
        }
    }
    // Nobody is left holding a role that is not there.
    EXPECT_EQ(Count(Host, "SELECT COUNT(*) FROM agent_role a WHERE NOT EXISTS (SELECT 1 FROM role r WHERE "
                          "r.role_id = a.role_id)"),
              0);
}

// Access granted, then the area and the sub area renamed: the user's access areas read the new names.
TEST_F(UserAccountsCatalogue, AccessAreasReadTheAreasOwnNames)
{
    Host.Exec(QStringLiteral(
        "INSERT OR REPLACE INTO agent_detail (agent_name, orgarea_name) VALUES ('agent1', 'nor')"));
    for (const auto &[area, sub] : {std::pair{"sou", ""}, std::pair{"nor", "north_team1"}})
        ASSERT_EQ(Call(Host, "AAreaAccessGrant",
                       {{"active_user", "admin"},
                        {"agent_name", "agent1"},
                        {"orgarea_name", area},
                        {"subarea_name", sub}})
                      .Code,
                  0);
    ASSERT_EQ(Call(Host, "AOrgAreaChange",
                   {{"active_user", "admin"}, {"orgarea_name", "sou"}, {"gui_description", "South coast"}})
                  .Code,
              0);
    ASSERT_EQ(
        Call(Host, "SubareaSet",
             {{"orgarea_name", "nor"}, {"subarea_name", "north_team1"}, {"gui_description", "Harbour team"}})
            .Code,
        0);
    // The administrator holds North whole, so both filters give North's users.
    Host.Exec(
        QStringLiteral("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                       "('admin', 'nor', 'North')"));
    for (const char *filter : {"filterByOrg", "filterByOrgAndAccess"}) {
        const TSpResult r = Call(Host, "AreaAccessGet",
                                 {{"orgarea_name", "nor"}, {"subarea_name", ""}, {"area_filter", filter}});
        ASSERT_EQ(r.Code, 0) << filter;
        EXPECT_EQ(r.Columns, QJsonArray({"agent_name", "orgarea_name", "org_gui_description", "subarea_name",
                                         "subarea_gui_description"}))
            << filter;
        QStringList agent1;
        for (const QJsonValue &row : r.Rows) {
            QStringList cells;
            for (const QJsonValue &cell : row.toArray())
                cells << cell.toString();
            if (cells.value(0) == QLatin1String("agent1"))
                agent1 << cells.join(QLatin1Char('|'));
        }
        EXPECT_EQ(agent1.join(QLatin1Char(' ')).toStdString(),
                  "agent1|nor|North|north_team1|Harbour team agent1|sou|South coast||")
            << filter;
    }
}

} // namespace UserAccountsTest
