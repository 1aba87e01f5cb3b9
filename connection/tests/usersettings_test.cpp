// The per-user settings cache against the gateway: one load, category saves, empty values, failures.
#include "logcapture_helper.h"

#include "usersettings.h"
#include "vqconnection.h"

#include "gatewaytestbed.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

class UserSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Bed = std::make_unique<TGatewayTestBed>();
        ASSERT_TRUE(Bed->IsListening());
        Conn = Bed->Connect();
        // Only the two rows with admin as both agent and client belong to the tested user. The
        // client "other" and the agent "agent1" carry different View values, so a load that
        // ignored either key could return grid or list instead of tree.
        Bed->Host().Exec(
            "INSERT INTO session_cache VALUES ('admin', 'admin', 'Flows', 'View', 'tree'), "
            "('admin', 'admin', 'Flows', 'Width', '300'), ('admin', 'other', 'Flows', 'View', 'grid'), "
            "('agent1', 'admin', 'Flows', 'View', 'list')");
    }
    void TearDown() override
    {
        // The connection goes first, while the gateway it was made for still exists.
        Conn.reset();
        Bed.reset();
    }
    // Counts requests, not calls: a request naming the procedure twice still adds one. The count
    // covers the whole test, across all caches that share the gateway.
    int Requests(const QString &proc)
    {
        int n = 0;
        for (const TGatewayRequest &r : Bed->Gateway().Requests())
            n += r.Procedures.contains(proc) ? 1 : 0;
        return n;
    }
    // The values object of the last save.
    QJsonObject LastValues()
    {
        // The saved values are JSON text inside a JSON string, so they need a second parse. This
        // is meaningful only while the last request is a save; the client name is checked on the
        // way.
        const QJsonObject body = QJsonDocument::fromJson(Bed->Gateway().LastRequest().Body).object();
        EXPECT_EQ(body.value("inParams").toObject().value("client_name").toString(), QStringLiteral("admin"));
        return QJsonDocument::fromJson(body.value("inParams").toObject().value("values").toString().toUtf8())
            .object();
    }
    // Reads the table directly, past the cache. An invalid QVariant means there is no row, which
    // differs from a row holding an empty text.
    QVariant Stored(const QString &category, const QString &name)
    {
        const auto rows =
            Bed->Host().Query("SELECT cache_setting_value FROM session_cache WHERE agent_name = 'admin' "
                              "AND client_name = 'admin' AND cache_category = :c AND cache_setting_name = :n",
                              {{"c", category}, {"n", name}});
        return rows.isEmpty() ? QVariant() : rows.first().value(0);
    }

    TLogCapture Log;
    std::unique_ptr<TGatewayTestBed> Bed;
    std::unique_ptr<TVQConnection> Conn;
};

TEST_F(UserSettings, LoadsOnceAndReads)
{
    TUserSettingsCache cache(Conn.get());
    EXPECT_EQ(cache.GetSetting("Flows", "View"), QStringLiteral("tree"));
    EXPECT_EQ(cache.GetSetting("flows", "WIDTH"), QStringLiteral("300")); // names ignore case
    EXPECT_EQ(cache.GetSetting("Campaigns", "View"), QString());
    EXPECT_EQ(cache.Category("Campaigns"), nullptr); // an unknown category stays unknown
    EXPECT_EQ(Requests("AgentSessionCacheGetByCurrent"), 1);
    EXPECT_EQ(TUserSettings::GetValue(nullptr, "View"), QString());
}

TEST_F(UserSettings, SavesTheCategory)
{
    TUserSettingsCache cache(Conn.get());
    cache.SetSetting("Flows", "Zoom", "2"); // the first use loads too
    EXPECT_EQ(Requests("AgentSessionCacheGetByCurrent"), 1);
    // Loaded values count as not stored: they travel with the next save of their category.
    EXPECT_EQ(LastValues(), QJsonObject({{"View", "tree"}, {"Width", "300"}, {"Zoom", "2"}}));
    EXPECT_EQ(Stored("Flows", "Zoom"), QVariant("2"));

    cache.SetSetting("Flows", "Zoom", "2"); // same value: nothing unstored is left
    // SetSetting still sends a request here, but with an empty object, because the first save
    // marked all three values as stored.
    EXPECT_EQ(LastValues(), QJsonObject());

    cache.SetSetting("Flows", "Width", ""); // empty: a null member, then gone
    const QJsonObject values = LastValues();
    // The member has to be present and null: value() on a missing name gives Undefined, and a
    // missing name would tell the server nothing about the removal.
    ASSERT_TRUE(values.contains("Width"));
    EXPECT_TRUE(values.value("Width").isNull());
    EXPECT_FALSE(Stored("Flows", "Width").isValid());
    EXPECT_EQ(cache.Category("Flows")->IndexOf("Width"), -1);
    EXPECT_EQ(cache.GetSetting("Flows", "Zoom"), QStringLiteral("2"));
    EXPECT_EQ(Requests("AgentSessionCacheGetByCurrent"), 1);
}

TEST_F(UserSettings, FailuresAreLoggedAndRetried)
{
    TSpFault refuse;
    refuse.ResultCode = 2000;
    // One refusal only, so the second save in this test gets through.
    refuse.Times = 1;
    Bed->Host().InjectFault("AgentSessionCacheSetValuesByCurrent", refuse);
    TUserSettingsCache cache(Conn.get());
    cache.SetSetting("Flows", "Zoom", "3"); // refused: logged, not raised
    EXPECT_TRUE(Log.Text().contains("The database is currently blocked due to maintenance."));
    // The new value stays in the cache although the server refused it; only its Stored flag shows
    // that it is still to be sent.
    EXPECT_EQ(cache.GetSetting("Flows", "Zoom"), QStringLiteral("3"));
    EXPECT_FALSE(cache.Category("Flows")->GetItem(cache.Category("Flows")->IndexOf("Zoom"))->Stored);
    cache.SetSetting("Flows", "Other", "x"); // the next save sends it again
    EXPECT_TRUE(LastValues().contains("Zoom"));
    EXPECT_EQ(Stored("Flows", "Zoom"), QVariant("3"));

    // A load that fails is not repeated; the cache stays usable.
    TSpFault broken;
    broken.ResultCode = 1;
    Bed->Host().InjectFault("AgentSessionCacheGetByCurrent", broken);
    TUserSettingsCache second(Conn.get());
    EXPECT_EQ(second.GetSetting("Flows", "View"), QString());
    EXPECT_EQ(second.GetSetting("Flows", "View"), QString());
    // Loaded tells that a load was attempted, not that it succeeded.
    EXPECT_TRUE(second.Loaded());
    // One request from each of the two cache objects; the second GetSetting on the failed cache
    // added none.
    EXPECT_EQ(Requests("AgentSessionCacheGetByCurrent"), 2);
}

} // namespace
