// The test base of the service node's routing targets: the flow test bed with an elevated session, the
// requests the gateway received since a mark (mode and procedures), and the logged changes. Header only:
// the folder's Qt tests take its helpers too and link no GoogleTest.
#pragma once

#include "flowtestbed_helper.h"

#include "testserver/gateway.h"

#include <gtest/gtest.h>

#include <QStringList>

class TRoutingTestBase : public ::testing::Test
{
protected:
    void SetUp() override;
    // No refused call was left unexamined.
    void TearDown() override;
    // The requests and logged changes from here on.
    void Mark();
    // "mode: procedure, procedure" of each request since the mark, without the administration log's.
    QStringList Requests();
    // "operation name ticket" of the logged changes since the mark.
    QStringList Logged() const;
    // The parameter ids of a server event, in order.
    QStringList EventParams(int EventId);
    TFlowTestBed Bed;
};

inline void TRoutingTestBase::SetUp()
{
    ASSERT_TRUE(Bed.Ready()) << Bed.Server.Error().toStdString();
    Bed.Session.Elevated = true;
}

inline void TRoutingTestBase::TearDown()
{
    EXPECT_TRUE(Bed.Server.Host().MalformedCalls().isEmpty());
    Bed.Server.Host().ClearMalformedCalls();
}

inline void TRoutingTestBase::Mark()
{
    Bed.Server.Gateway().ClearRequests();
    Bed.Session.Logged.clear();
}

inline QStringList TRoutingTestBase::Requests()
{
    QStringList texts;
    for (const TGatewayRequest &r : Bed.Server.Gateway().Requests()) {
        if (r.Procedures != QStringList({QStringLiteral("AdminLogAdd2")}))
            texts << r.Mode + QStringLiteral(": ") + r.Procedures.join(QStringLiteral(", "));
    }
    return texts;
}

inline QStringList TRoutingTestBase::Logged() const
{
    QStringList texts;
    for (const TLoggedChange &c : Bed.Session.Logged)
        texts << QStringLiteral("%1 %2 %3").arg(c.Operation, c.Name).arg(c.RequiredTicket ? 1 : 0);
    return texts;
}

inline QStringList TRoutingTestBase::EventParams(int EventId)
{
    return Bed.Server.Column(
        QStringLiteral("SELECT call_parameter_id FROM server_event_param WHERE event_id = :e ORDER BY position"),
        {{QStringLiteral("e"), EventId}});
}
