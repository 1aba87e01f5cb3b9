// The catalogue files as a whole: each table and seed statement runs, each step prepares, declared
// and used parameters match, result codes have their error texts, the application server's
// signatures fit, and the client calls nothing that no catalogue serves. A seeded mistake of each
// kind is caught.
#include "cataloguecheck.h"

#include "gatewaytestbed.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// QUOR_TEST_SOURCE_DIR wins when it is set and not empty. Otherwise the root is taken from the
// path this file was compiled under: /src/testserver/tests/x.cpp gives
// /src/testserver/tests/../.., so the sources must still lie there when the test runs.
QDir SourceRoot()
{
    const QString root = qEnvironmentVariable("QUOR_TEST_SOURCE_DIR");
    return QDir(root.isEmpty() ? QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../.."))
                               : root);
}

// Sorted by name, so the files are checked in the same order on each run. A missing folder gives
// an empty list, not an error.
QStringList CatalogueFiles()
{
    const QDir dir(SourceRoot().filePath(QStringLiteral("testserver/catalogue")));
    QStringList files;
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

// The folders of the client programs' code: every top folder but the test server's and the tools'.
QStringList ClientSourceDirs()
{
    // Whole names are compared, case included: "build" is left out, but a folder called
    // "build-debug" would be scanned as client code.
    static const QStringList notClient{QStringLiteral("testserver"), QStringLiteral("build"),
                                       QStringLiteral("bench"),      QStringLiteral("docs"),
                                       QStringLiteral("scripts"),    QStringLiteral("cmake")};
    QStringList dirs;
    const QDir root = SourceRoot();
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Dot folders such as .git are tool data. On Unix entryList already drops them without
        // QDir::Hidden; on Windows a leading dot does not hide a folder, so the name is tested
        // here too.
        if (!notClient.contains(name) && !name.startsWith(QLatin1Char('.')))
            dirs << root.filePath(name);
    }
    return dirs;
}

// One "where: text" line for each problem. SeededMistakesAreCaught searches this string for its
// expected fragments, so a change of the layout can break those cases as well as the failure
// output.
std::string Texts(const QList<TCatalogueProblem> &problems)
{
    QString text;
    for (const TCatalogueProblem &p : problems)
        text += p.Where + QStringLiteral(": ") + p.Text + QLatin1Char('\n');
    return text.toStdString();
}

TEST(CatalogueCheck, EveryCatalogueFits)
{
    auto app = EnsureCoreApplication();
    const QStringList files = CatalogueFiles();
    // With no files there would be nothing to find fault with and the test would pass, so a wrong
    // source root has to stop it here.
    ASSERT_GE(files.size(), 5);
    const QList<TCatalogueProblem> problems = CheckCatalogueFiles(files);
    EXPECT_TRUE(problems.isEmpty()) << Texts(problems);
}

TEST(CatalogueCheck, EveryClientCallIsServed)
{
    auto app = EnsureCoreApplication();
    const QList<TClientCall> calls = ClientCalls(ClientSourceDirs());
    // The scan finds the calls of each road: a batch call, a direct call, a method and a provider.
    QStringList names;
    // An empty or partial scan would also report no unserved call. One known name for each road
    // shows that the scan really reached the client code.
    for (const TClientCall &c : calls)
        names << c.Name;
    for (const char *name :
         {"AdminLogAdd2", "ParamGetByName", "AAgentPasswordChange", "AParamGetByAppCurrentProvider"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    const QList<TCatalogueProblem> problems = CheckClientCalls(ClientSourceDirs(), CatalogueFiles());
    EXPECT_TRUE(problems.isEmpty()) << Texts(problems);
}

TEST(CatalogueCheck, SeededMistakesAreCaught)
{
    auto app = EnsureCoreApplication();
    const QString base = SourceRoot().filePath(QStringLiteral("testserver/catalogue/base.json"));
    // The table grows by one entry for each kind of mistake; the loop below needs no change for a
    // new one.
    struct Case
    {
        const char *Mistake;
        // Where the JSON itself contains a bracket followed by a quote, as in "VALUES (1)", the
        // raw string needs the delimiter j, or it would end there.
        QByteArray Catalogue;
        // A fragment of the expected report, not the whole of it.
        const char *Problem;
    } cases[] = {
        {"unknown column",
         R"({"procedures": [{"name": "SeedGet", "params": {}, "steps": [{"rows": "SELECT no_such_column FROM agent"}]}]})",
         "does not prepare"},
        {"unknown table in the seed", R"j({"seed": ["INSERT INTO no_such_table VALUES (1)"]})j", "seed"},
        {"declared but unused",
         R"({"procedures": [{"name": "SeedGet", "params": {"agent_name": "string", "orgarea_name": "string"},
             "steps": [{"rows": "SELECT agent_id FROM agent WHERE agent_name = :agent_name"}]}]})",
         "declared but not used: orgarea_name"},
        {"used but undeclared",
         R"({"procedures": [{"name": "SeedGet", "params": {},
             "steps": [{"rows": "SELECT agent_id FROM agent WHERE agent_name = :agent_name"}]}]})",
         "used but not declared: agent_name"},
        {"missing error text",
         R"({"procedures": [{"name": "SeedDel", "error_texts": "RoleDel", "params": {"role_name": "string"},
             "steps": [{"check": "SELECT CASE WHEN :role_name = '' THEN 9 ELSE 0 END"}]}]})",
         "result code 9 has no error text for RoleDel"},
        {"signature output not produced",
         R"({"appserver": {"signatures": {"ASeedGet": ["active_user", "&agent_id"]}},
             "procedures": [{"name": "ASeedGet", "params": {"active_user": "string"},
             "steps": [{"out": "SELECT 1 AS other"}]}]})",
         "signature output agent_id is not produced"},
        {"demo row the client cannot read",
         R"j({"seed": ["CREATE TABLE seed_queue (domain_name TEXT, skill_comb TEXT)",
             "INSERT INTO seed_queue VALUES ('q1', '{OR,{nsales,1}}'), ('q2', '{OR,{nsales},{nfin,2}}')"]})j",
         "seed_queue.skill_comb: the skill combination {OR,{nsales},{nfin,2}} does not parse: PARSE ERROR - "
         "Wrong priority value!"},
        {"signature input not declared",
         R"({"appserver": {"signatures": {"ASeedSet": ["active_user", "agent_name"]}},
             "procedures": [{"name": "ASeedSet", "params": {"active_user": "string"}, "steps": []}]})",
         "signature inputs"},
    };
    for (const Case &c : cases) {
        // A new folder for each case, removed at the end of the round, so no case sees the file of
        // the one before.
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("seeded.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.Catalogue);
        // Closing flushes the text to disk before the checker opens the file by its name.
        f.close();
        // The seeded files query the agent table without creating it, so base.json goes in with
        // them, ahead of them.
        const QList<TCatalogueProblem> problems = CheckCatalogueFiles({base, f.fileName()});
        const std::string texts = Texts(problems);
        // Only the expected fragment has to appear; further problems in the same report do not
        // fail the case.
        EXPECT_NE(texts.find(c.Problem), std::string::npos) << c.Mistake << ":\n" << texts;
    }
}

TEST(CatalogueCheck, ClientCallOfAnUnknownProcedure)
{
    auto app = EnsureCoreApplication();
    QTemporaryDir dir;
    // QFile::open does not create missing folders.
    QDir(dir.path()).mkpath(QStringLiteral("model"));
    QFile f(dir.filePath(QStringLiteral("model/seeded.cpp")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The line breaks count: the unknown call stands on the third line, which the expected
    // position names. The ParamSet call before it is served by the real catalogues and must not be
    // reported.
    f.write("void Save(IBatchCallList *batch) {\n"
            "    batch->AddCall(QStringLiteral(\"ParamSet\"), {}, QString(), 0, {}, nullptr);\n"
            "    batch->AddCall(QStringLiteral(\"SeedNoSuchProcedure\"), {}, QString(), 0, {}, nullptr);\n"
            "}\n");
    f.close();
    const QList<TCatalogueProblem> problems = CheckClientCalls({dir.path()}, CatalogueFiles());
    // An assertion that ends the test, since first() must not be called on an empty list.
    ASSERT_EQ(problems.size(), 1) << Texts(problems);
    // Only the end is compared, because the temporary folder's name differs from run to run.
    EXPECT_TRUE(problems.first().Where.endsWith(QStringLiteral("model/seeded.cpp:3")));
    EXPECT_TRUE(problems.first().Text.contains(QStringLiteral("SeedNoSuchProcedure")));
}

} // namespace
