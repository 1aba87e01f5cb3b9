// The stored-procedure host: catalogues, parameter binding and checks, result codes and output
// parameters, the three batch modes, faults, catalogue extension and use from several threads.
#include "sphost.h"

#include "gatewaytestbed.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <thread>

namespace {

const TSpSession Admin{QStringLiteral("admin"), QStringLiteral("A&B Co")};

// A call as the client makes it: the inputs not given are sent empty.
TSpCall Call(const QString &name, const QJsonObject &in = {}, const QStringList &out = {},
             const QList<int> &ok = {})
{
    // ClientInputs fills in what the caller left out, so a missing input cannot be tested through
    // this helper; Raw is there for that.
    return TSpCall{name, ClientInputs(name, in), out, ok};
}

// A call with exactly these inputs.
TSpCall Raw(const QString &name, const QJsonObject &in = {}, const QStringList &out = {})
{
    return TSpCall{name, in, out, {}};
}

QString Param(TSpHost &host, const QString &name)
{
    const auto rows = host.Query("SELECT param_value FROM param WHERE param_name = :n", {{"n", name}});
    return rows.isEmpty() ? QStringLiteral("<none>") : rows.first().value(0).toString();
}

class SpHost : public ::testing::Test
{
protected:
    // Declared before Host, so the application object is there first and goes last. GoogleTest
    // makes a new fixture object for each test, so no test sees the rows, faults or logs of
    // another one's Host.
    std::unique_ptr<QCoreApplication> App = EnsureCoreApplication();
    TSpHost Host;
};

TEST_F(SpHost, BaseCatalogue)
{
    EXPECT_TRUE(Host.Catalogues().contains("base"));
    for (const char *name : {"AdminLogAdd2", "AdminLogGet2", "AdminLogOperationGet", "ObjectTypeGet",
                             "ParamGetByName", "ParamSet", "AgentPasswordChange",
                             "AgentSessionCacheGetByCurrent", "AgentSessionCacheSetValuesByCurrent"})
        EXPECT_TRUE(Host.HasProcedure(name)) << name;
    EXPECT_TRUE(Host.HasProcedure("paramgetbyname")); // names ignore case
    // The gateway tests rest on this difference: without Authorization a call of ParamGetByName is
    // served, while a bundle with ParamSet gets 401.
    EXPECT_TRUE(Host.IsAnonymous("ParamGetByName"));
    EXPECT_EQ(Host.LoadNewCatalogues(), 0); // each catalogue once
    EXPECT_FALSE(Host.IsAnonymous("ParamSet"));
}

TEST_F(SpHost, ValuesAreBoundNeverSpliced)
{
    // Holds a closing quote, a second statement, a comment mark, the name of a placeholder and
    // double quotes. If the text became part of the SQL, it would end the literal early; as a
    // bound value it has to come back unchanged.
    const QString hostile = QStringLiteral("x'); DROP TABLE param; -- :param_name \"q\"");
    const int rows = Host.Query("SELECT COUNT(*) FROM param").value(0).value(0).toInt();
    // Makes sure that there are rows to lose, so that the comparison of counts at the end means
    // something.
    ASSERT_GE(rows, 3);
    TSpResult r = Host.Call(Call("ParamSet", {{"param_name", "Greeting"}, {"param_value", hostile}}), Admin);
    EXPECT_EQ(r.Code, 0) << r.Error.toStdString();
    EXPECT_EQ(Param(Host, "Greeting"), hostile);
    // Spliced into the SQL, this condition would be true for each row. Bound, it is just a name
    // that no parameter has, which gives code 2.
    r = Host.Call(Call("ParamGetByName", {{"param_name", "Greeting' OR '1'='1"}}), Admin);
    EXPECT_EQ(r.Code, 2);
    EXPECT_EQ(Host.Query("SELECT COUNT(*) FROM param").value(0).value(0).toInt(), rows);
}

TEST_F(SpHost, InputChecksAndCodes)
{
    // The SpCode values are the host's own refusals. The plain numbers come from the procedure: 3
    // for an unknown orgarea, 5 for an unknown operation, 2 for an unknown user. An INT input
    // takes neither the text "1" nor true.
    struct Case
    {
        TSpCall Call;
        TSpSession Session;
        int Code;
    } cases[] = {
        {Call("NoSuchProcedure"), Admin, SpCodeUnknownProcedure},
        {Call("ParamGetByName", {{"param_name", "Greeting"}, {"extra", 1}}), Admin, SpCodeBadParameter},
        {Call("ParamGetByName", {{"param_name", 5}}), Admin, SpCodeBadParameter},
        {Call("AdminLogAdd2", {{"operation", "new"}, {"required_ticket", "1"}}), Admin, SpCodeBadParameter},
        {Call("AdminLogAdd2", {{"operation", "new"}, {"required_ticket", true}}), Admin, SpCodeBadParameter},
        {Call("AdminLogAdd2", {{"operation", "new"}, {"orgarea_name", "Nowhere"}}), Admin, 3},
        {Call("AdminLogAdd2", {{"operation", "rename"}}), Admin, 5},
        {Call("AdminLogAdd2", {{"operation", "new"}}), TSpSession{"ghost", ""}, 2},
        {Call("AdminLogAdd2", {{"operation", "new"}, {"orgarea_name", "Sales"}, {"required_ticket", 1}}),
         Admin, 0},
    };
    for (const Case &c : cases) {
        const TSpResult r = Host.Call(c.Call, c.Session);
        EXPECT_EQ(r.Code, c.Code) << c.Call.Name.toStdString() << " " << r.Error.toStdString();
        // Holds because Call passes no further accepted codes here; with such codes a call can be
        // Ok with a code other than 0.
        EXPECT_EQ(r.Ok, c.Code == 0);
    }
    // Only the last call got through; failed ones left nothing behind.
    EXPECT_EQ(Host.Query("SELECT COUNT(*), MAX(required_ticket) FROM admin_log").value(0),
              QVariantList({1, 1}));
    // The undeclared input, the number for a text, and the text and the boolean for a number. The
    // unknown procedure and the codes 2, 3 and 5 do not count as malformed.
    EXPECT_EQ(Host.MalformedCalls().size(), 4);
    Host.ClearMalformedCalls();
}

// A call must fit its procedure: every declared input given (but those marked optional or with a
// default), none undeclared, each of its declared JSON type, and every output asked for one the
// procedure gives. A call that does not fit fails naming the parameter and is noted.
TEST_F(SpHost, StrictCalls)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("strict.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Shows three ways to declare an input: a plain type is required, a question mark makes it
    // optional, and an object can carry a default. The SQL of the out step is given in two pieces
    // that together form one statement.
    f.write(R"json({"subsystem": "strict", "procedures": [
        {"name": "StrictEcho",
         "params": {"text": "string", "number": "INT", "note": "string?", "count": {"type": "INT", "default": 7}},
         "steps": [{"out": ["SELECT :text AS text, :number AS number,", "  :note AS note, :count AS count"]}]}]})json");
    // Closing writes out the buffered text; LoadCatalogue opens the file by name and would
    // otherwise find it incomplete.
    f.close();
    QString error;
    ASSERT_TRUE(Host.LoadCatalogue(f.fileName(), &error)) << error.toStdString();

    // Built with Raw, because the other helper would supply the very inputs that these cases leave
    // out.
    struct Case
    {
        const char *Name;
        TSpCall Call;
        const char *Parameter; // named in the FaultMessage; nullptr: the call fits
    } cases[] = {
        {"missing required", Raw("ParamSet", {{"orgarea_name", ""}, {"param_name", "Greeting"}}),
         "param_value"},
        {"missing required input of a password change",
         Raw("AgentPasswordChange",
             {{"agent_name", "admin"}, {"decrypted_password", "x"}, {"force_pwd_change", 0}}),
         "encrypted_password"},
        {"undeclared",
         Raw("ParamGetByName", {{"orgarea_name", ""}, {"param_name", "Greeting"}, {"extra", 1}}), "extra"},
        {"number for a text", Raw("ParamGetByName", {{"orgarea_name", ""}, {"param_name", 5}}), "param_name"},
        {"text for a number", Raw("StrictEcho", {{"text", "a"}, {"number", "1"}}), "number"},
        {"fraction for a number", Raw("StrictEcho", {{"text", "a"}, {"number", 1.5}}), "number"},
        {"unproduced output", Raw("StrictEcho", {{"text", "a"}, {"number", 1}}, {"text", "nope"}), "nope"},
        {"optional and default left out",
         Raw("StrictEcho", {{"text", "a"}, {"number", 1}}, {"note", "count"}), nullptr},
        {"null for any type", Raw("StrictEcho", {{"text", QJsonValue()}, {"number", QJsonValue()}}), nullptr},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so the single entry expected below can only come from this call.
        Host.ClearMalformedCalls();
        const TSpResult r = Host.Call(c.Call, Admin);
        if (!c.Parameter) {
            EXPECT_EQ(r.Code, 0) << c.Name << ": " << r.Error.toStdString();
            EXPECT_TRUE(Host.MalformedCalls().isEmpty()) << c.Name;
            continue;
        }
        EXPECT_EQ(r.Code, SpCodeBadParameter) << c.Name;
        EXPECT_FALSE(r.Ok) << c.Name;
        const QString fault = r.OutParams.value("FaultMessage").toString();
        // The space after the name makes the match end there, so a longer name that begins the
        // same way would not pass.
        EXPECT_TRUE(fault.contains(QStringLiteral("parameter %1 ").arg(c.Parameter)))
            << c.Name << ": " << fault.toStdString();
        ASSERT_EQ(Host.MalformedCalls().size(), 1) << c.Name;
        EXPECT_EQ(Host.MalformedCalls().first().Procedure, c.Call.Name) << c.Name;
        EXPECT_EQ(Host.MalformedCalls().first().Parameter, QString::fromLatin1(c.Parameter)) << c.Name;
    }
    // The one with defaults got them; a refused call changed nothing.
    const TSpResult r =
        Host.Call(Raw("StrictEcho", {{"text", "a"}, {"number", 1}}, {"note", "count"}), Admin);
    // An optional input that was left out reaches the SQL as null, while one with a default
    // arrives with that value, here 7.
    EXPECT_TRUE(r.OutParams.value("note").isNull());
    EXPECT_EQ(r.OutParams.value("count").toInt(), 7);
    // The first case was a ParamSet for Greeting without a value. The initial text is still there,
    // so the refused call did not write an empty or null one.
    EXPECT_EQ(Param(Host, "Greeting"), QStringLiteral("Hello"));
    Host.ClearMalformedCalls();
}

TEST_F(SpHost, OutputParametersAndRows)
{
    TSpResult r = Host.Call(
        Call("ParamGetByName", {{"param_name", "MaxSessions"}}, {"max_value", "param_value", "min_value"}),
        Admin);
    ASSERT_EQ(r.Code, 0);
    EXPECT_TRUE(r.HasOutParams);
    // keys() lists the names in sorted order, not in the order they were asked for.
    EXPECT_EQ(r.OutParams.keys(), QStringList({"max_value", "min_value", "param_value"}));
    EXPECT_EQ(r.OutParams.value("max_value").toInt(), 100);
    // Given as text although the parameter's own type is INT, unlike the two limits, which are
    // read as numbers.
    EXPECT_EQ(r.OutParams.value("param_value").toString(), QStringLiteral("10"));
    EXPECT_EQ(r.OutParams.value("min_value").toInt(), 1);
    EXPECT_TRUE(r.HasData);
    EXPECT_EQ(r.Columns, QJsonArray({"param_name", "param_value", "param_type"}));
    EXPECT_EQ(r.Rows, QJsonArray({QJsonValue(QJsonArray({"MaxSessions", "10", "INT"}))}));

    r = Host.Call(Call("ParamGetByName", {{"param_name", "Greeting"}}), Admin);
    EXPECT_FALSE(r.HasOutParams); // none asked for
    r = Host.Call(Call("ParamSet", {{"param_name", "Nope"}, {"param_value", "1"}}), Admin);
    // The fault message is there although the call asked for no output.
    EXPECT_EQ(r.OutParams.value("FaultMessage").toString(), QStringLiteral("Unknown parameter Nope"));
    // The same failing call with 2 listed as an accepted code, which makes the result Ok.
    r = Host.Call(Call("ParamSet", {{"param_name", "Nope"}, {"param_value", "1"}}, {}, {2}), Admin);
    EXPECT_TRUE(r.Ok);
}

TEST(SpHostBatch, ThreeModes)
{
    auto app = EnsureCoreApplication();
    // The second of three calls fails with code 2 in each mode. A bundle carries on and reports 0
    // as a whole. A batch stops there but keeps the first change. A transaction stops and takes
    // the first change back, so Greeting is "Hello" again. MaxSessions reaches 5 only in the
    // bundle, the one mode that runs the third call.
    struct Case
    {
        TBatchMode Mode;
        int Code;
        int ErrorIndex;
        // Counts the calls that were run, the failed one included: three in a bundle, two where
        // the failure ends the run.
        int Results;
        const char *Greeting;
        const char *MaxSessions;
    } cases[] = {
        {bmBundle, 0, -1, 3, "new", "5"},
        {bmBatch, 2, 1, 2, "new", "10"},
        {bmTransaction, 2, 1, 2, "Hello", "10"},
    };
    for (const Case &c : cases) {
        // A new host for each mode, since each has to start from the original values "Hello" and
        // "10".
        TSpHost host;
        const TSpBatchResult r =
            host.CallBatch({Call("ParamSet", {{"param_name", "Greeting"}, {"param_value", "new"}}),
                            Call("ParamSet", {{"param_name", "Nope"}, {"param_value", "x"}}),
                            Call("ParamSet", {{"param_name", "MaxSessions"}, {"param_value", "5"}})},
                           c.Mode, Admin);
        EXPECT_EQ(r.Code, c.Code) << c.Mode;
        EXPECT_EQ(r.ErrorIndex, c.ErrorIndex) << c.Mode;
        EXPECT_EQ(r.Results.size(), c.Results) << c.Mode;
        EXPECT_EQ(r.FailedProcedure, c.Code ? QStringLiteral("ParamSet") : QString());
        EXPECT_EQ(Param(host, "Greeting"), QString(c.Greeting)) << c.Mode;
        EXPECT_EQ(Param(host, "MaxSessions"), QString(c.MaxSessions)) << c.Mode;
    }
}

// Hostile search texts answer with the call's error (or an empty result) at once: a deeply nested
// address-book search, a campaign-record search past the length the server takes, and tens of
// thousands of key~operator~value triplets read in time linear in their number.
TEST_F(SpHost, HostileSearchTexts)
{
    // The book and the campaign below must exist, so that the codes expected for hostile texts are
    // due to the text and not to a missing record.
    Host.Exec(
        "INSERT INTO appsrv_phonebook (gui_description, phonebook_scope) VALUES ('Everyone', 'system')");
    // The highest id belongs to the book just inserted.
    const qlonglong book =
        Host.Query("SELECT MAX(phonebook_id) FROM appsrv_phonebook").first().value(0).toLongLong();
    Host.Exec("INSERT INTO campaign (campaign_name, orgarea_name) VALUES ('winter', 'Sales')");
    // Each round adds one triplet with a tilde after it, such as "comment~=~x0~". The last tilde
    // leaves a single empty item over, an incomplete group of the kind that the tuple splitter
    // drops.
    QString triplets;
    for (int i = 0; i < 100000; ++i)
        triplets += QStringLiteral("comment~=~x%1~").arg(i);
    // The brackets balance, so the text is well formed and only its depth of 20,000 levels can be
    // the reason for a refusal.
    const QString nested = QString(20000, u'(') + QStringLiteral("cn = 'x'") + QString(20000, u')');
    struct THostileCase
    {
        const char *What;
        TSpCall Call;
        int Code;
    };
    // The codes differ by cause. The campaign search gives 5 for a text that is too long or
    // contains a NUL, and 4 for a campaign that does not exist. The search by phone number takes
    // the same 100,000 triplets and answers 0.
    const THostileCase cases[] = {
        {"address book, 20,000 levels",
         Call(
             "APhonebookSearchEntriesProvider",
             {{"active_user", "admin"}, {"phonebook_id", book}, {"search_string", nested}, {"max_rows", 10}}),
         3},
        {"campaign records, 100,000 triplets",
         Call("OutboundCampaignGetSearchResult", {{"campaign_name", "winter"},
                                                  {"record_status_constr", "open"},
                                                  {"search_constraint", triplets},
                                                  {"logical_op", "AND"},
                                                  {"max_rows", 10}}),
         5},
        {"campaign records, a NUL in the value",
         Call("OutboundCampaignGetSearchResult", {{"campaign_name", "winter"},
                                                  {"record_status_constr", "open"},
                                                  {"search_constraint", QStringLiteral("comment~=~x") + QChar(0) + "y"},
                                                  {"logical_op", "AND"},
                                                  {"max_rows", 10}}),
         5},
        {"campaign records, no such campaign",
         Call("OutboundCampaignGetSearchResult", {{"campaign_name", "summer"},
                                                  {"record_status_constr", "open"},
                                                  {"search_constraint", ""},
                                                  {"logical_op", "AND"},
                                                  {"max_rows", 10}}),
         4},
        {"records by phone number, 100,000 triplets",
         Call("OutboundCampaignGetSearchResultByPhoneNumber", {{"orgarea_name", "Sales"},
                                                               {"record_status_constr", "open"},
                                                               {"search_constraint", triplets},
                                                               {"max_rows", 10}}),
         0},
    };
    for (const THostileCase &c : cases) {
        const TSpResult r = Host.Call(c.Call, Admin);
        EXPECT_EQ(r.Code, c.Code) << c.What << ": " << r.Error.toStdString();
        // Holds for the case with code 0 as well: its triplets are read but find nothing.
        EXPECT_TRUE(r.Rows.isEmpty()) << c.What;
    }
}

TEST_F(SpHost, Faults)
{
    TSpFault fault;
    fault.ResultCode = 9;
    fault.FaultMessage = "injected";
    // Skip lets the first call through and Times limits the fault to one call, so three calls give
    // 0, 9 and 0.
    fault.Skip = 1;
    fault.Times = 1;
    Host.InjectFault("ParamGetByName", fault);
    QList<int> codes;
    for (int i = 0; i < 3; ++i)
        codes << Host.Call(Call("ParamGetByName", {{"param_name", "Greeting"}}), Admin).Code;
    EXPECT_EQ(codes, QList<int>({0, 9, 0}));
    // The call answered by the fault is counted like the others.
    EXPECT_EQ(Host.CallCount("ParamGetByName"), 3);

    // Starts again from the default values, so the Skip and Times of the first fault do not carry
    // over.
    fault = TSpFault();
    fault.ResultCode = 100123;
    // Makes the result Ok in spite of a code other than 0, so the two have to be checked
    // separately.
    fault.StatusOk = true;
    Host.InjectFault("ParamSet", fault);
    const TSpResult r =
        Host.Call(Call("ParamSet", {{"param_name", "Greeting"}, {"param_value", "x"}}), Admin);
    EXPECT_EQ(r.Code, 100123);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(Param(Host, "Greeting"), QStringLiteral("Hello")); // a fault runs nothing
    Host.ClearFaults();
    // The same call as before, now without the fault: it runs and returns the procedure's own
    // code.
    EXPECT_EQ(Host.Call(Call("ParamSet", {{"param_name", "Greeting"}, {"param_value", "x"}}), Admin).Code, 0);
}

TEST_F(SpHost, CataloguesOfOtherSubsystems)
{
    QTemporaryDir dir;
    // Returns the path only. The file object is destroyed on return, which closes the file, so its
    // text is complete before the catalogue is loaded.
    auto write = [&dir](const QString &name, const QByteArray &text) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };
    // The check step reads orgarea, a table this catalogue does not create, so an added catalogue
    // can build on those already loaded. A check that yields a value other than 0 ends the call
    // with that code before the insert.
    const QString good = write("extension.json", R"json({"subsystem": "extension",
        "tables": ["CREATE TABLE agent_group (group_name TEXT PRIMARY KEY, orgarea_name TEXT NOT NULL)"],
        "seed": ["INSERT INTO agent_group VALUES ('g1', 'Sales')"],
        "procedures": [{"name": "GroupAdd", "params": {"group_name": "string", "orgarea_name": "string"},
                        "steps": [{"check": "SELECT CASE WHEN EXISTS (SELECT 1 FROM orgarea WHERE orgarea_name = :orgarea_name) THEN 0 ELSE 3 END"},
                                  {"exec": "INSERT INTO agent_group VALUES (:group_name, :orgarea_name)"}]},
                       {"name": "GroupGetAll", "steps": [{"rows": "SELECT group_name, orgarea_name FROM agent_group ORDER BY group_name"}]}]})json");
    QString error;
    ASSERT_TRUE(Host.LoadCatalogue(good, &error)) << error.toStdString();
    EXPECT_TRUE(Host.Catalogues().contains("extension"));
    EXPECT_EQ(Host.Call(Call("GroupAdd", {{"group_name", "g2"}, {"orgarea_name", "Support"}}), Admin).Code,
              0);
    EXPECT_EQ(Host.Call(Call("GroupAdd", {{"group_name", "g3"}, {"orgarea_name", "Mars"}}), Admin).Code, 3);
    // The seeded g1 and the added g2; g3 was refused because its orgarea does not exist.
    EXPECT_EQ(Host.Call(Call("GroupGetAll"), Admin).Rows.size(), 2);

    // In turn: a procedure name already taken, broken SQL, an unknown kind of step, columns
    // without cells, columns and cells on an exec step instead of a rows step, and text that is
    // not JSON.
    struct Case
    {
        const char *Name;
        QByteArray Text;
    } bad[] = {
        {"dup.json", R"({"procedures": [{"name": "ParamSet", "steps": []}]})"},
        {"sql.json", R"({"tables": ["CREATE TABLE broken ("]})"},
        {"step.json", R"({"procedures": [{"name": "X", "steps": [{"select": "SELECT 1"}]}]})"},
        {"cells.json", R"({"procedures": [{"name": "X", "steps": [{"rows": "SELECT 1", "columns": "SELECT 'a'"}]}]})"},
        {"spread.json",
         R"({"procedures": [{"name": "X", "steps": [{"exec": "SELECT 1", "columns": "SELECT 'a'", "cells": "SELECT 1, 'a', 2"}]}]})"},
        {"json.json", "{not json"},
    };
    for (const Case &c : bad) {
        EXPECT_FALSE(Host.LoadCatalogue(write(c.Name, c.Text), &error)) << c.Name;
        EXPECT_FALSE(error.isEmpty());
    }
    // Three of the refused catalogues declare a procedure X, and none of them may leave it behind.
    EXPECT_FALSE(Host.HasProcedure("X"));
}

// A rows step's further columns named by the data: one per name, in order, filled from their cells by
// the result's first column; a name the rows have already and a cell of no row are dropped.
TEST_F(SpHost, ColumnsNamedByTheData)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("spread.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The data covers the odd cases: "kind" is a key of box but also a column of the rows, thing 1
    // has no weight, thing 3 has no size, and the value for thing 9 belongs to no row.
    f.write(R"json({"subsystem": "spread",
        "tables": ["CREATE TABLE thing (thing_id INTEGER PRIMARY KEY, kind TEXT)",
                   "CREATE TABLE thing_key (kind TEXT, key_name TEXT)",
                   "CREATE TABLE thing_value (thing_id INTEGER, key_name TEXT, key_value TEXT)"],
        "seed": ["INSERT INTO thing VALUES (1, 'box'), (2, 'box'), (3, 'bag')",
                 "INSERT INTO thing_key VALUES ('box', 'weight'), ('box', 'kind'), ('box', 'colour'), ('bag', 'size')",
                 "INSERT INTO thing_value VALUES (1, 'colour', 'red'), (2, 'weight', '5'), (2, 'colour', 'blue'), (9, 'colour', 'none')"],
        "procedures": [{"name": "ThingGet", "params": {"kind": "string"},
                        "steps": [{"rows": "SELECT thing_id, kind FROM thing WHERE kind = :kind ORDER BY thing_id",
                                   "columns": "SELECT key_name FROM thing_key WHERE kind = :kind ORDER BY key_name",
                                   "cells": "SELECT thing_id, key_name, key_value FROM thing_value"}]}]})json");
    f.close();
    QString error;
    ASSERT_TRUE(Host.LoadCatalogue(f.fileName(), &error)) << error.toStdString();
    const TSpResult box = Host.Call(Call("ThingGet", {{"kind", "box"}}), Admin);
    ASSERT_EQ(box.Code, 0) << box.Error.toStdString();
    // The keys of box in order are colour, kind and weight. The rows already have kind, so only
    // colour and weight are added.
    EXPECT_EQ(box.Columns, QJsonArray({"thing_id", "kind", "colour", "weight"}));
    // Thing 1 has no cell for weight and gets null there, so each row has as many values as there
    // are columns.
    EXPECT_EQ(box.Rows, QJsonArray({QJsonArray({1, "box", "red", QJsonValue()}), QJsonArray({2, "box", "blue", "5"})}));
    const TSpResult bag = Host.Call(Call("ThingGet", {{"kind", "bag"}}), Admin);
    // The same procedure gives other columns for another kind, so callers have to read Columns
    // with each result. No cell exists for size, which leaves it null.
    EXPECT_EQ(bag.Columns, QJsonArray({"thing_id", "kind", "size"}));
    EXPECT_EQ(bag.Rows, QJsonArray({QJsonValue(QJsonArray({3, "bag", QJsonValue()}))}));
    // The catalogue check prepares both statements as steps of the procedure.
    for (const TSpProcedureInfo &info : Host.ProcedureInfos())
        if (info.Name == QLatin1String("ThingGet")) {
            QStringList kinds;
            for (const auto &step : info.Steps)
                kinds << step.first;
            EXPECT_EQ(kinds, (QStringList{"rows", "columns", "cells"}));
        }
}

// Each call's inputs are kept beside its name, as the caller sent them, until the log is cleared.
TEST_F(SpHost, TheCallLogKeepsEachCallsInputs)
{
    // Empties the log first, so the lists compared below hold just the calls made here.
    Host.ClearCallLog();
    Host.Call(Call("ParamGetByName", {{"param_name", "Greeting"}}), Admin);
    Host.Call(Raw("ParamSet", {{"orgarea_name", ""}, {"param_name", "Nope"}}), Admin); // refused as malformed
    Host.Call(Call("paramgetbyname", {{"param_name", "MaxSessions"}}), Admin);
    // Names are logged in call order as the caller spelled them, and a refused call is logged too.
    EXPECT_EQ(Host.CallLog(), (QStringList{"ParamGetByName", "ParamSet", "paramgetbyname"}));
    // The lookup ignores case, so it also finds the call spelled in small letters and returns both
    // in call order.
    const QList<QJsonObject> gets = Host.CallParams(QStringLiteral("ParamGetByName"));
    ASSERT_EQ(gets.size(), 2);
    EXPECT_EQ(gets.at(0).value("param_name").toString(), QStringLiteral("Greeting"));
    EXPECT_EQ(gets.at(1).value("param_name").toString(), QStringLiteral("MaxSessions"));
    const QList<QJsonObject> sets = Host.CallParams(QStringLiteral("ParamSet"));
    ASSERT_EQ(sets.size(), 1);
    // The missing param_value is not filled in: the log shows what was sent, not what the
    // procedure declares.
    EXPECT_EQ(sets.first(), (QJsonObject{{"orgarea_name", ""}, {"param_name", "Nope"}}));
    Host.ClearMalformedCalls();
    Host.ClearCallLog();
    EXPECT_TRUE(Host.CallParams(QStringLiteral("ParamGetByName")).isEmpty());
}

// Two threads make 20 calls each on one shared host. The different operations give both something
// to insert into the same table at the same time.
TEST_F(SpHost, SeveralThreads)
{
    std::thread other([this] {
        for (int i = 0; i < 20; ++i)
            Host.Call(Call("AdminLogAdd2", {{"operation", "new"}, {"object_name", QString::number(i)}}),
                      Admin);
    });
    for (int i = 0; i < 20; ++i)
        Host.Call(Call("AdminLogAdd2", {{"operation", "modify"}}), Admin);
    // Waits until the other thread has made all its calls, so the count is final. A std::thread
    // destroyed without a join would end the program.
    other.join();
    // 20 rows from each thread; a lost or failed insert would lower the sum.
    EXPECT_EQ(Host.Query("SELECT COUNT(*) FROM admin_log").value(0).value(0).toInt(), 40);
}

} // namespace

namespace {

// The table shorthand is an input form only: it gives the steps written out by hand.
TEST(SpHostForms, TableShorthandExpandsToTheHandWrittenSteps)
{
    auto app = EnsureCoreApplication();
    QTemporaryDir dir;
    auto load = [&dir](TSpHost &host, const char *name, const QByteArray &text) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        QString error;
        EXPECT_TRUE(host.LoadCatalogue(f.fileName(), &error)) << name << ": " << error.toStdString();
    };
    // Both catalogues use this one table definition, and both hosts are made with the same
    // arguments, so the procedures differ only in the way they are written.
    const QByteArray table =
        R"j(["CREATE TABLE tag (tag_id INTEGER PRIMARY KEY AUTOINCREMENT, label TEXT NOT NULL)"])j";
    TSpHost shortHost(QString(), false);
    // The generated key is no input of TagAdd but comes back as its output. "unique" brings the
    // check for a label in use, answered with the "exists" code 2, and "missing" gives the code 1
    // for a key that is not there.
    load(shortHost, "short.json", R"j({"tables": )j" + table + R"j(, "procedures": [
        {"table": "tag", "key": {"tag_id": "INT"}, "columns": {"label": "string"}, "generated": true,
         "unique": ["label"], "exists": 2, "missing": 1,
         "get": "TagGet", "add": "TagAdd", "change": "TagChange", "delete": "TagDel"}]})j");
    TSpHost handHost(QString(), false);
    // Within TagChange the check for the key comes first, so an unknown tag gives 1 even when the
    // label is in use. The second check leaves out the tag's own row; otherwise saving a tag with
    // its label unchanged would be refused as a duplicate.
    load(handHost, "hand.json", R"j({"tables": )j" + table + R"j(, "procedures": [
        {"name": "TagGet", "steps": [{"rows": "SELECT tag_id, label FROM tag ORDER BY tag_id"}]},
        {"name": "TagAdd", "params": {"label": "string"}, "steps": [
          {"check": "SELECT CASE WHEN EXISTS (SELECT 1 FROM tag WHERE label = :label) THEN 2 ELSE 0 END"},
          {"exec": "INSERT INTO tag (label) VALUES (:label)"},
          {"out": "SELECT last_insert_rowid() AS tag_id"}]},
        {"name": "TagChange", "params": {"tag_id": "INT", "label": "string"}, "steps": [
          {"check": "SELECT CASE WHEN EXISTS (SELECT 1 FROM tag WHERE tag_id = :tag_id) THEN 0 ELSE 1 END"},
          {"check": "SELECT CASE WHEN EXISTS (SELECT 1 FROM tag WHERE (label = :label) AND NOT (tag_id = :tag_id)) THEN 2 ELSE 0 END"},
          {"exec": "UPDATE tag SET label = :label WHERE tag_id = :tag_id"}]},
        {"name": "TagDel", "params": {"tag_id": "INT"}, "steps": [
          {"check": "SELECT CASE WHEN EXISTS (SELECT 1 FROM tag WHERE tag_id = :tag_id) THEN 0 ELSE 1 END"},
          {"exec": "DELETE FROM tag WHERE tag_id = :tag_id"}]}]})j");
    const QList<TSpProcedureInfo> expanded = shortHost.ProcedureInfos();
    const QList<TSpProcedureInfo> written = handHost.ProcedureInfos();
    // Has to hold before the loop, which uses one index for both lists. The procedures must
    // therefore also come in the same order.
    ASSERT_EQ(expanded.size(), written.size());
    for (qsizetype i = 0; i < expanded.size(); ++i) {
        EXPECT_EQ(expanded[i].Name, written[i].Name);
        EXPECT_EQ(expanded[i].ParamTypes, written[i].ParamTypes) << written[i].Name.toStdString();
        // Compares the kind and the text of each step, so a change in the wording of the generated
        // SQL fails here even if it would behave the same.
        EXPECT_EQ(expanded[i].Steps, written[i].Steps) << written[i].Name.toStdString();
    }
    // And so the same calls give the same results and state.
    const TSpSession session{QStringLiteral("admin"), QString()};
    // Red becomes tag 1 and the second red is refused. Blue becomes tag 2, cannot be renamed to
    // red while tag 1 has that label, and then becomes green. Tag 7 does not exist, and tag 1 is
    // deleted.
    const QList<TSpCall> calls{Call("TagAdd", {{"label", "red"}}, {"tag_id"}),
                               Call("TagAdd", {{"label", "red"}}),
                               Call("TagAdd", {{"label", "blue"}}, {"tag_id"}),
                               Call("TagChange", {{"tag_id", 2}, {"label", "red"}}),
                               Call("TagChange", {{"tag_id", 2}, {"label", "green"}}),
                               Call("TagDel", {{"tag_id", 7}}),
                               Call("TagDel", {{"tag_id", 1}}),
                               Call("TagGet")};
    QList<int> codes;
    // Each call goes to both hosts before the next one, since the later calls depend on the rows
    // the earlier ones left.
    for (const TSpCall &c : calls) {
        const TSpResult a = shortHost.Call(c, session);
        const TSpResult b = handHost.Call(c, session);
        EXPECT_EQ(a.Code, b.Code) << c.Name.toStdString();
        EXPECT_EQ(a.OutParams, b.OutParams) << c.Name.toStdString();
        EXPECT_EQ(a.Rows, b.Rows) << c.Name.toStdString();
        codes << a.Code;
    }
    // Fixed codes as well, because comparing the hosts with each other would not notice if both
    // were wrong in the same way.
    EXPECT_EQ(codes, QList<int>({0, 2, 0, 2, 0, 1, 0, 0}));
    // Tag 1 is gone and tag 2 has its last label, so one row is left.
    EXPECT_EQ(shortHost.Call(Call("TagGet"), session).Rows, QJsonArray({QJsonValue(QJsonArray({2, "green"}))}));
}

} // namespace
