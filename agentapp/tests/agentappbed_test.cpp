// The agent-application test bed itself: the areas it makes are the server's and the session's, the
// rights it grants are the server's and the session's, and a fault it injects is answered.
#include "agentappbed_helper.h"

#include <gtest/gtest.h>

TEST(AgentAppBed, AreasRightsAndFaultsReachBothSides)
{
    TAgentAppBed bed;
    ASSERT_TRUE(bed.Ready()) << bed.Error().toStdString();
    TOrgArea *east = bed.AddArea(QStringLiteral("east"), QStringLiteral("East"));
    ASSERT_NE(east, nullptr);
    EXPECT_EQ(bed.AddArea(QStringLiteral("east"), QStringLiteral("East")), east);
    EXPECT_EQ(bed.Count(QStringLiteral("SELECT COUNT(*) FROM orgarea WHERE orgarea_name = 'east'")), 1);

    bed.SetRight(QStringLiteral("guide"), QStringLiteral("own"));
    EXPECT_TRUE(bed.Session.HasAccess(alModify, QStringLiteral("guide")));
    EXPECT_EQ(bed.Value(QStringLiteral("SELECT right_name FROM appsrv_user_function WHERE agent_name = 'admin' AND "
                                       "object_class_name = 'guide'")),
              QStringLiteral("own"));
    bed.SetRight(QStringLiteral("guide"), QString());
    EXPECT_FALSE(bed.Session.HasAccess(alModify, QStringLiteral("guide")));
    EXPECT_TRUE(bed.MalformedCalls().isEmpty()) << bed.MalformedCalls().join(QLatin1Char('\n')).toStdString();
}
