/*
 * Checks the rights and the text conversions of system parameters without a server. The rights
 * test feeds hand-made rows to a list, applies a combination of rights and asks which tab and
 * which parameter may be edited. A fake session has to be in scope with its area added before the
 * rows are read, because rows are matched against the session's areas. The other test covers how
 * stored type and deployment texts map to enum values and what unknown ones become.
 */
#include "model/callrows.h"
#include "model/sysparams.h"
#include "modeltestbed_helper.h"

#include <gtest/gtest.h>

namespace {

// A tab that holds a system parameter beside area parameters: the system parameter needs the system
// right whatever tab it stands on.
TEST(SysParamRights, SystemParameterOnAnAreaTab)
{
    TFakeSession session;
    TSessionScope scope(session);
    session.Areas.Add(new TOrgArea(QStringLiteral("nor"), QStringLiteral("North"), false));
    const QJsonArray columns{QStringLiteral("tab_name"),        QStringLiteral("tab_gui_description"),
                             QStringLiteral("orgarea_name"),    QStringLiteral("param_name"),
                             QStringLiteral("gui_description"), QStringLiteral("param_value"),
                             QStringLiteral("param_type"),      QStringLiteral("min_value"),
                             QStringLiteral("max_value"),       QStringLiteral("deployment_method"),
                             QStringLiteral("requires_ticket")};
    // Values are matched to the columns by position, so each row needs all eleven in the same
    // order. An empty area name marks the system's own parameter.
    const QJsonArray rows{
        QJsonArray{QStringLiteral("area"), QStringLiteral("Areas"), QString(), QStringLiteral("globalLimit"),
                   QStringLiteral("Limit"), QStringLiteral("3"), QStringLiteral("integer"), 0, 9,
                   QStringLiteral("automatic"), 0},
        QJsonArray{QStringLiteral("area"), QStringLiteral("Areas"), QStringLiteral("nor"),
                   QStringLiteral("queueLimit"), QStringLiteral("Queue limit"), QStringLiteral("4"),
                   QStringLiteral("integer"), 0, 9, QStringLiteral("automatic"), 1},
        QJsonArray{QStringLiteral("area"), QStringLiteral("Areas"), QStringLiteral("xxx"),
                   QStringLiteral("queueLimit"), QStringLiteral("Queue limit"), QStringLiteral("5"),
                   QStringLiteral("integer"), 0, 9, QStringLiteral("automatic"), 1},
    };
    // The first two rows show that the tab and the system parameter on it can differ: with the
    // area right alone the tab is editable but globalLimit is not, and with the system right alone
    // it is the other way round.
    struct Case
    {
        bool System, Area;
        bool Tab, Global, Local;
    } cases[] = {
        {false, true, true, false, true},
        {true, false, false, true, false},
        {true, true, true, true, true},
    };
    for (const Case &c : cases) {
        TSystemParamList list;
        list.ReadParams(TRowSet(true, columns, rows));
        ASSERT_EQ(list.Count(), 1);
        ASSERT_EQ(list.GetTab(0)->Params().Count(), 2) << "the row of an area the session lacks is skipped";
        list.ApplyRights(c.System, c.Area, false);
        EXPECT_EQ(list.GetTab(0)->Editable(), c.Tab);
        EXPECT_EQ(list.CanEdit(list.GetByName(QStringLiteral("globalLimit"))), c.Global);
        EXPECT_EQ(list.CanEdit(list.GetByName(QStringLiteral("queueLimit"), QStringLiteral("nor"))), c.Local);
        // Looked up by name alone, without an area, this finds the parameter of "nor".
        EXPECT_TRUE(list.GetByName(QStringLiteral("queueLimit"))->RequiresTicket());
        // The list is a local, so the tabs and parameters it read are freed explicitly before it
        // goes out of scope.
        list.FreeObjects();
    }
}

TEST(SysParamTexts, TypeAndDeploymentTexts)
{
    EXPECT_EQ(ParamTypeFromText(QStringLiteral("integer")), ptInteger);
    EXPECT_EQ(ParamTypeFromText(QStringLiteral("password")), ptPassword);
    // Type texts must match in letter case, and an unknown or empty one gives ptNone. The letter
    // form trims blanks first, so " B " is accepted.
    EXPECT_EQ(ParamTypeFromText(QStringLiteral("Integer")), ptNone);
    EXPECT_EQ(ParamTypeFromText(QString()), ptNone);
    EXPECT_EQ(ParamTypeFromLetter(QStringLiteral(" B ")), ptBoolean);
    EXPECT_EQ(ParamTypeFromLetter(QStringLiteral("X")), ptNone);
    EXPECT_EQ(DeploymentMethodFromText(QStringLiteral("installation")), dmInstallation);
    // Unknown deployment texts do not give a "none" value but fall back to dmSpecial.
    EXPECT_EQ(DeploymentMethodFromText(QStringLiteral("later")), dmSpecial);
    EXPECT_EQ(DeploymentMethodText(dmServerRestart), QStringLiteral("serverRestart"));
}

} // namespace
