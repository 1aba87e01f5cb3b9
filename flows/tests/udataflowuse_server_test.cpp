// Contact-data keys asking the IVR database whether flows use them.
#include "callflowitems.h"
#include "flowtestbed_helper.h"
#include "udataflowuse.h"

#include "model/udata.h"

#include <gtest/gtest.h>

namespace {

// Each test gets its own flow test bed with a server behind it. The tests work on the question
// about flow use that the key model holds outside any key, which is why it is taken back after
// every test.
class UdataFlowUse : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Bed.Ready()) << Bed.Server.Error().toStdString(); }
    // Without this reset an installed question would outlive the test, and a later check that
    // expects nobody to ask would get an answer.
    void TearDown() override { SetUdataCallFlowQuestion({}); }
    TFlowTestBed Bed;
};

TEST_F(UdataFlowUse, CheckCallFlowUseAsksTheFlowsAndAFailedQuestionCountsAsUsed)
{
    TUdata language(QString(), QStringLiteral("language"), QStringLiteral("Language"), false);
    TUdata zip(QString(), QStringLiteral("zip"), QStringLiteral("Zip code"), false);
    // Nobody to ask: used.
    EXPECT_TRUE(zip.CheckCallFlowUse());
    InstallUdataCallFlowUse();
    EXPECT_TRUE(language.CheckCallFlowUse());
    EXPECT_TRUE(language.UsedByCallFlow());
    EXPECT_FALSE(zip.CheckCallFlowUse());
    EXPECT_FALSE(zip.UsedByCallFlow());
    // The key was just answered as unused, so the expected change to used can only come from the
    // injected failure.
    Bed.Server.Host().InjectFault(TCallFlowUdataList::ProcName(), {-3, false, QStringLiteral("Busy"), 0, 1});
    EXPECT_TRUE(zip.CheckCallFlowUse());
    EXPECT_TRUE(zip.UsedByCallFlow());
}

TEST_F(UdataFlowUse, MarkCallFlowUseFromTheFlowsList)
{
    TUdataList keys;
    keys.SetOwnsObjects(true);
    for (const char *k : {"language", "customer_no", "zip"})
        keys.Add(new TUdata(QString(), QString::fromLatin1(k), QString::fromLatin1(k), false));
    // Starts as used, so the last check on this key proves that marking also clears flags, not
    // just sets them.
    keys.GetItem(keys.IndexOfDBName(QStringLiteral("zip")))->SetUsedByCallFlow(true);
    const TCallFlowUdataList used;
    MarkCallFlowUse(keys, used);
    EXPECT_TRUE(keys.FindKey(QStringLiteral("language"))->UsedByCallFlow());
    EXPECT_TRUE(keys.FindKey(QStringLiteral("customer_no"))->UsedByCallFlow());
    EXPECT_FALSE(keys.FindKey(QStringLiteral("zip"))->UsedByCallFlow());
    // An empty list changes nothing.
    keys.MarkCallFlowUse({});
    EXPECT_TRUE(keys.FindKey(QStringLiteral("language"))->UsedByCallFlow());
}

} // namespace
