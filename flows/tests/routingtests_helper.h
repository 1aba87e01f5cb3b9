// The test base of the service node's routing targets: the flow test bed with an elevated session, the
// requests the gateway received since a mark (mode and procedures), and the logged changes.
#pragma once

#include "flowtestbed_helper.h"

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
