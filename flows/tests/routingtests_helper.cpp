/*
 * Gives each routing test a ready bed with an elevated session, and fails it at the end if
 * malformed calls remain. The requests and logged changes since the last mark become plain
 * strings, so tests can compare them as lists.
 */
#include "routingtests_helper.h"

#include "testserver/gateway.h"

void TRoutingTestBase::SetUp()
{
    ASSERT_TRUE(Bed.Ready()) << Bed.Server.Error().toStdString();
    Bed.Session.Elevated = true;
}

void TRoutingTestBase::TearDown()
{
    EXPECT_TRUE(Bed.Server.Host().MalformedCalls().isEmpty());
    Bed.Server.Host().ClearMalformedCalls();
}

void TRoutingTestBase::Mark()
{
    Bed.Server.Gateway().ClearRequests();
    Bed.Session.Logged.clear();
}

QStringList TRoutingTestBase::Requests()
{
    QStringList texts;
    for (const TGatewayRequest &r : Bed.Server.Gateway().Requests()) {
        // Drops a request only when the log procedure is all it carries; one that combines it with
        // others stays.
        if (r.Procedures != QStringList({QStringLiteral("AdminLogAdd2")}))
            texts << r.Mode + QStringLiteral(": ") + r.Procedures.join(QStringLiteral(", "));
    }
    return texts;
}

QStringList TRoutingTestBase::Logged() const
{
    QStringList texts;
    for (const TLoggedChange &c : Bed.Session.Logged)
        texts << QStringLiteral("%1 %2 %3").arg(c.Operation, c.Name).arg(c.RequiredTicket ? 1 : 0);
    return texts;
}

QStringList TRoutingTestBase::EventParams(int EventId)
{
    return Bed.Server.Column(
        QStringLiteral("SELECT call_parameter_id FROM server_event_param WHERE event_id = :e ORDER BY position"),
        {{QStringLiteral("e"), EventId}});
}
