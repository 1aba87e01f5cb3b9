// The stored-procedure host on a database file: what the calls wrote is there at the next start,
// the catalogues' tables and seed rows go in once, a missing file starts from the seed again; the
// demo's rows on top; the product-version procedures.
#include "fixture.h"
#include "sphost.h"

#include "gatewaytestbed.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

const TSpSession FileAdmin{QStringLiteral("admin"), QStringLiteral("A&B Co")};

// A call as the client makes it: the inputs not given are sent empty.
TSpCall FileCall(const QString &name, const QJsonObject &in = {})
{
    return TSpCall{name, ClientInputs(name, in), {}, {}};
}

int Count(TSpHost &host, const QString &sql, const QVariantMap &params = {})
{
    return host.Query(sql, params).value(0).value(0).toInt();
}

QString FileParam(TSpHost &host, const QString &name)
{
    const auto rows = host.Query("SELECT param_value FROM param WHERE param_name = :n", {{"n", name}});
    return rows.isEmpty() ? QStringLiteral("<none>") : rows.first().value(0).toString();
}

class DatabaseFile : public ::testing::Test
{
protected:
    std::unique_ptr<QCoreApplication> App = EnsureCoreApplication();
    QTemporaryDir Dir;
    QString File() const { return Dir.filePath(QStringLiteral("demo.sqlite")); }
    QString WriteCatalogue(const QString &name, const QByteArray &text)
    {
        QFile f(Dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return f.fileName();
    }
};

TEST_F(DatabaseFile, CallsSurviveTheNextStartAndTheSeedGoesInOnce)
{
    int params = 0;
    {
        TSpHost host(File());
        EXPECT_EQ(host.DatabaseFile(), File());
        EXPECT_TRUE(QFile::exists(File()));
        EXPECT_EQ(FileParam(host, "Greeting"), QStringLiteral("Hello"));
        params = Count(host, "SELECT COUNT(*) FROM param");
        EXPECT_EQ(
            host.Call(FileCall("ParamSet", {{"param_name", "Greeting"}, {"param_value", "kept"}}), FileAdmin).Code,
            0);
        EXPECT_EQ(host.Call(FileCall("AdminLogAdd2", {{"operation", "modify"}}), FileAdmin).Code, 0);
        // A failed call leaves nothing in the file either.
        EXPECT_NE(host.Call(FileCall("AdminLogAdd2", {{"operation", "rename"}}), FileAdmin).Code, 0);
    }
    for (int start = 2; start <= 3; ++start) {
        TSpHost host(File());
        // Every catalogue loaded again, without its seed rows twice.
        EXPECT_TRUE(host.Catalogues().contains("base")) << start;
        EXPECT_TRUE(host.HasProcedure("ProductVersionGetCurrent")) << start;
        EXPECT_EQ(FileParam(host, "Greeting"), QStringLiteral("kept")) << start;
        EXPECT_EQ(Count(host, "SELECT COUNT(*) FROM param"), params) << start;
        EXPECT_EQ(Count(host, "SELECT COUNT(*) FROM admin_log"), 1) << start;
        EXPECT_EQ(Count(host, "SELECT COUNT(*) FROM agent WHERE agent_name = 'admin'"), 1) << start;
    }
    // A missing file starts afresh from the seed.
    ASSERT_TRUE(QFile::remove(File()));
    TSpHost fresh(File());
    EXPECT_EQ(FileParam(fresh, "Greeting"), QStringLiteral("Hello"));
    EXPECT_EQ(Count(fresh, "SELECT COUNT(*) FROM admin_log"), 0);
    // The in-memory database of another host is its own.
    TSpHost memory;
    EXPECT_TRUE(memory.DatabaseFile().isEmpty());
    EXPECT_EQ(
        memory.Call(FileCall("ParamSet", {{"param_name", "Greeting"}, {"param_value", "mine"}}), FileAdmin).Code, 0);
    EXPECT_EQ(FileParam(fresh, "Greeting"), QStringLiteral("Hello"));
}

// A catalogue that grew between two starts brings its new statements into the kept database; one
// whose table changed cannot be loaded, and says which file is in the way.
TEST_F(DatabaseFile, ACatalogueOfAnotherVersion)
{
    const QByteArray v1 = R"json({"subsystem": "notes",
        "tables": ["CREATE TABLE note (id INTEGER PRIMARY KEY, text TEXT NOT NULL)"],
        "seed": ["INSERT INTO note (text) VALUES ('one')"],
        "procedures": [{"name": "NoteAdd", "params": {"text": "string"}, "steps": [{"exec": "INSERT INTO note (text) VALUES (:text)"}]}]})json";
    const QByteArray v2 = R"json({"subsystem": "notes",
        "tables": ["CREATE TABLE note (id INTEGER PRIMARY KEY, text TEXT NOT NULL)"],
        "seed": ["INSERT INTO note (text) VALUES ('one')", "INSERT INTO note (text) VALUES ('two')"]})json";
    const QByteArray changed = R"json({"subsystem": "notes",
        "tables": ["CREATE TABLE note (id INTEGER PRIMARY KEY, text TEXT NOT NULL, author TEXT)"]})json";
    QString error;
    {
        TSpHost host(File());
        ASSERT_TRUE(host.LoadCatalogue(WriteCatalogue("v1.json", v1), &error)) << error.toStdString();
        EXPECT_EQ(host.Call(FileCall("NoteAdd", {{"text", "typed"}}), FileAdmin).Code, 0);
    }
    {
        TSpHost host(File());
        ASSERT_TRUE(host.LoadCatalogue(WriteCatalogue("v2.json", v2), &error)) << error.toStdString();
        EXPECT_EQ(host.Query("SELECT text FROM note ORDER BY id"),
                  (QList<QVariantList>{{"one"}, {"typed"}, {"two"}}));
    }
    TSpHost host(File());
    EXPECT_TRUE(host.LoadErrors().isEmpty());
    EXPECT_FALSE(host.LoadCatalogue(WriteCatalogue("changed.json", changed), &error));
    EXPECT_TRUE(error.contains(File())) << error.toStdString();
    ASSERT_EQ(host.LoadErrors().size(), 1);
    EXPECT_TRUE(host.LoadErrors().first().contains("changed.json"));
    EXPECT_FALSE(host.Catalogues().contains("notes"));
    EXPECT_EQ(Count(host, "SELECT COUNT(*) FROM note"), 3);
}

// A statement written twice in a seed (a new id taken for each of two rows) runs twice on a new file, and
// neither runs again at the next start.
TEST_F(DatabaseFile, AStatementRepeatedInTheSeedRunsEachTime)
{
    const QByteArray ids = R"json({"subsystem": "tickets",
        "tables": ["CREATE TABLE ticket_id (id INTEGER PRIMARY KEY AUTOINCREMENT)",
                   "CREATE TABLE ticket (id INTEGER NOT NULL, title TEXT NOT NULL)"],
        "seed": ["INSERT INTO ticket_id DEFAULT VALUES",
                 "INSERT INTO ticket (id, title) VALUES ((SELECT MAX(id) FROM ticket_id), 'first')",
                 "INSERT INTO ticket_id DEFAULT VALUES",
                 "INSERT INTO ticket (id, title) VALUES ((SELECT MAX(id) FROM ticket_id), 'second')"]})json";
    const QList<QVariantList> tickets{{1, "first"}, {2, "second"}};
    QString error;
    for (int start = 1; start <= 2; ++start) {
        TSpHost host(File());
        ASSERT_TRUE(host.LoadCatalogue(WriteCatalogue("tickets.json", ids), &error)) << error.toStdString();
        EXPECT_EQ(host.Query("SELECT id, title FROM ticket ORDER BY id"), tickets) << "start " << start;
        EXPECT_EQ(Count(host, "SELECT COUNT(*) FROM ticket_id"), 2) << "start " << start;
    }
    // A file made while a repeated statement ran only once: its repeat is not run late.
    ASSERT_TRUE(QFile::remove(File()));
    {
        TSpHost host(File());
        ASSERT_TRUE(host.LoadCatalogue(WriteCatalogue("once.json", R"json({"subsystem": "tickets",
            "tables": ["CREATE TABLE ticket_id (id INTEGER PRIMARY KEY AUTOINCREMENT)",
                       "CREATE TABLE ticket (id INTEGER NOT NULL, title TEXT NOT NULL)"],
            "seed": ["INSERT INTO ticket_id DEFAULT VALUES",
                     "INSERT INTO ticket (id, title) VALUES ((SELECT MAX(id) FROM ticket_id), 'first')",
                     "INSERT INTO ticket (id, title) VALUES ((SELECT MAX(id) FROM ticket_id), 'second')"]})json"),
                                     &error))
            << error.toStdString();
    }
    TSpHost host(File());
    ASSERT_TRUE(host.LoadCatalogue(WriteCatalogue("tickets.json", ids), &error)) << error.toStdString();
    EXPECT_EQ(Count(host, "SELECT COUNT(*) FROM ticket_id"), 1);
}

TEST_F(DatabaseFile, DemoRowsOnceOnTopOfTheSeed)
{
    {
        TQuorTestServers servers(1, File());
        QString error;
        ASSERT_TRUE(servers.LoadDemoData(&error)) << error.toStdString();
        EXPECT_TRUE(servers.LoadDemoData(&error)); // once per host
        TSpHost &host = servers.Host();
        EXPECT_GE(Count(host, "SELECT COUNT(*) FROM orgarea"), 5);
        EXPECT_GE(Count(host, "SELECT COUNT(*) FROM subarea"), 5);
        EXPECT_GE(Count(host, "SELECT COUNT(*) FROM agent"), 6);
        EXPECT_GE(Count(host, "SELECT COUNT(*) FROM role"), 5);
        EXPECT_EQ(FileParam(host, "welcomeText"), QStringLiteral("Welcome to Quor"));
        // Every user of the demo has a role, every area is admin's as a whole.
        EXPECT_EQ(
            Count(host,
                  "SELECT COUNT(*) FROM agent WHERE agent_name NOT IN (SELECT agent_name FROM agent_role)"),
            0);
        EXPECT_EQ(Count(host, "SELECT COUNT(*) FROM orgarea WHERE orgarea_name NOT IN (SELECT orgarea_name "
                              "FROM appsrv_user_area WHERE agent_name = 'admin' AND subarea_name = '')"),
                  0);
        const TSpResult rights = host.Call(FileCall("AccessFunctionGetByCurrent"), FileAdmin);
        EXPECT_EQ(rights.Code, 0);
        EXPECT_GE(rights.Rows.size(), 10);
        EXPECT_EQ(host.Call(FileCall("OrgareaDel", {{"orgarea_name", "wst"}}), FileAdmin).Code, 0);
    }
    TQuorTestServers servers(1, File());
    QString error;
    ASSERT_TRUE(servers.LoadDemoData(&error)) << error.toStdString();
    TSpHost &host = servers.Host();
    EXPECT_EQ(Count(host, "SELECT COUNT(*) FROM orgarea WHERE orgarea_name = 'wst'"), 0);
    EXPECT_EQ(Count(host, "SELECT COUNT(*) FROM agent WHERE agent_name = 'alice'"), 1);
    EXPECT_EQ(Count(host, "SELECT COUNT(*) FROM role WHERE gui_description = 'Team leader'"), 1);
}

TEST(FixturePassword, MadeForEachRun)
{
    const QString a = NewFixturePassword();
    EXPECT_EQ(a.size(), 16);
    EXPECT_NE(a, NewFixturePassword());
    EXPECT_FALSE(a.contains(QLatin1Char(':')));
}

// The current version of each component is the one detected last; the history has every row,
// newest first.
TEST(ProductVersions, CurrentAndHistory)
{
    auto app = EnsureCoreApplication();
    TSpHost host;
    const TSpResult current = host.Call(FileCall("ProductVersionGetCurrent"), FileAdmin);
    ASSERT_EQ(current.Code, 0);
    EXPECT_EQ(current.Columns,
              QJsonArray({"product_name", "product_version", "last_detected_time", "first_detected_time"}));
    const int products = Count(host, "SELECT COUNT(DISTINCT product_name) FROM product_version");
    ASSERT_EQ(current.Rows.size(), products);
    for (const QJsonValue &v : current.Rows) {
        const QJsonArray row = v.toArray();
        EXPECT_EQ(row.at(2).toString(),
                  host.Query("SELECT MAX(last_detected_time) FROM product_version WHERE product_name = :p",
                             {{"p", row.at(0).toString()}})
                      .value(0)
                      .value(0)
                      .toString());
    }
    const TSpResult history = host.Call(FileCall("ProductVersionGetHistory"), FileAdmin);
    ASSERT_EQ(history.Code, 0);
    EXPECT_EQ(history.Rows.size(), Count(host, "SELECT COUNT(*) FROM product_version"));
    EXPECT_GT(history.Rows.size(), current.Rows.size());
    for (qsizetype i = 1; i < history.Rows.size(); ++i)
        EXPECT_GE(history.Rows.at(i - 1).toArray().at(2).toString(),
                  history.Rows.at(i).toArray().at(2).toString());
}

} // namespace
