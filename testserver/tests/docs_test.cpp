// The example catalogue of docs/testserver.md, as the text stands: it loads beside the others, passes
// the catalogue check, and its procedure, method, provider and table shorthand serve as described.
#include "appserver.h"
#include "cataloguecheck.h"
#include "gatewaytestbed.h"
#include "sphost.h"

#include "base/exceptions.h"
#include "base/provider.h"
#include "connection/appsrvconn.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Without the variable the root is found from this source file's own path, two directories up from
// testserver/tests.
QDir DocsSourceRoot()
{
    const QString root = qEnvironmentVariable("QUOR_TEST_SOURCE_DIR");
    return QDir(root.isEmpty() ? QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../.."))
                               : root);
}

// The first JSON block of the document.
QByteArray ExampleCatalogue()
{
    QFile doc(DocsSourceRoot().filePath(QStringLiteral("docs/testserver.md")));
    // An empty result stands for a missing document as well as a missing block; SetUp() stops on
    // it.
    if (!doc.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = doc.readAll();
    // The opening fence with its line break is 8 characters long, so the content begins at start +
    // 8. With start at 100 and end at 150, the 42 bytes from 108 are taken, without the line break
    // before the closing fence.
    const qsizetype start = text.indexOf("```json\n");
    const qsizetype end = text.indexOf("\n```", start + 8);
    return start < 0 || end < 0 ? QByteArray() : text.mid(start + 8, end - start - 8);
}

// Each test gets its own directory and host with the example freshly loaded, so rows written by
// one test are not seen by another.
class DocsExample : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QByteArray example = ExampleCatalogue();
        ASSERT_FALSE(example.isEmpty());
        QFile f(Dir.filePath(QStringLiteral("example_notes.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(example);
        // Closing writes out the buffered bytes; the host opens the file by its path next and must
        // find it complete.
        f.close();
        Path = f.fileName();
        QString error;
        ASSERT_TRUE(Host.LoadCatalogue(Path, &error)) << error.toStdString();
    }

    // Declared first so that the application object exists before the host is built and is
    // destroyed after it.
    std::unique_ptr<QCoreApplication> App = EnsureCoreApplication();
    QTemporaryDir Dir;
    QString Path;
    TSpHost Host;
    const TSpSession Admin{QStringLiteral("admin"), QString()};
};

TEST_F(DocsExample, PassesTheCatalogueCheck)
{
    QStringList files;
    const QDir dir(DocsSourceRoot().filePath(QStringLiteral("testserver/catalogue")));
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    // The example is checked together with the shipped catalogues, not alone, so the check sees
    // the whole set it would be loaded with.
    files << Path;
    QString text;
    // The problems are gathered into one text, so a failure shows all of them at once.
    for (const TCatalogueProblem &p : CheckCatalogueFiles(files))
        text += p.Where + QStringLiteral(": ") + p.Text + QLatin1Char('\n');
    EXPECT_TRUE(text.isEmpty()) << text.toStdString();
}

TEST_F(DocsExample, ProcedureAndTableShorthand)
{
    // Only the area is given; the row limit is left out on purpose to see its default applied.
    TSpResult r =
        Host.Call({QStringLiteral("ExampleNoteGetByArea"), {{"orgarea_name", "Sales"}}, {}, {}}, Admin);
    ASSERT_EQ(r.Code, 0) << r.Error.toStdString();
    EXPECT_EQ(r.Rows.size(), 1); // max_rows took its default
    r = Host.Call({QStringLiteral("ExampleNoteGetByArea"), {{"orgarea_name", "Mars"}}, {}, {}}, Admin);
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.OutParams.value("FaultMessage").toString(), QStringLiteral("Unknown organisation area"));

    // The order matters, as each call works on the rows left by those before. Adding "urgent"
    // twice gives 0, then 2; changing "later" before it exists gives 1; once added, it can be
    // deleted once, and the second delete gives 1.
    struct Case
    {
        const char *Procedure;
        QJsonObject In;
        int Code;
    } cases[] = {
        {"ExampleTagAdd", {{"tag_name", "urgent"}, {"gui_description", "Urgent"}}, 0},
        {"ExampleTagAdd", {{"tag_name", "urgent"}, {"gui_description", "Again"}}, 2},
        {"ExampleTagChange", {{"tag_name", "urgent"}, {"gui_description", "Very urgent"}}, 0},
        {"ExampleTagChange", {{"tag_name", "later"}, {"gui_description", "Later"}}, 1},
        {"ExampleTagAdd", {{"tag_name", "later"}, {"gui_description", "Later"}}, 0},
        {"ExampleTagDel", {{"tag_name", "later"}}, 0},
        {"ExampleTagDel", {{"tag_name", "later"}}, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Host.Call({QLatin1String(c.Procedure), c.In, {}, {}}, Admin).Code, c.Code) << c.Procedure;
    r = Host.Call({QStringLiteral("ExampleTagGet"), {}, {}, {}}, Admin);
    EXPECT_EQ(r.Columns, QJsonArray({"tag_name", "gui_description"}));
    // One row is left: "urgent" with its changed description. The QJsonValue wrapper keeps the
    // inner array as a single row; without it the braces could be taken as a copy of that array.
    EXPECT_EQ(r.Rows, QJsonArray({QJsonValue(QJsonArray({"urgent", "Very urgent"}))}));
    EXPECT_TRUE(Host.MalformedCalls().isEmpty());
}

TEST_F(DocsExample, MethodAndProviderThroughTheApplicationServer)
{
    TAppServerFrontEnd front(Host);
    // The account and its right are in place before the start, so the session registered below
    // already has them.
    front.SetAccount(QStringLiteral("admin"), QStringLiteral("pw"));
    front.GrantRight(QStringLiteral("admin"), QStringLiteral("orgArea"), QStringLiteral("modify"));
    ASSERT_TRUE(front.Start(0));
    TAppSrvConn conn;
    conn.ConnectToAppSrv(QStringLiteral("127.0.0.1"), front.Port(), QStringLiteral("1.0.0"));
    bool forced = false;
    ASSERT_TRUE(conn.RegisterSession(QStringLiteral("admin"), QStringLiteral("pw"), forced, true, QString(),
                                     QString(), QString(), QString()));
    // The last argument is passed by reference: it goes in as 0 and comes back holding the new
    // note's number.
    TAppSrvArgs args{QStringLiteral("admin"), QStringLiteral("Support"), QStringLiteral("Order forms"),
                     TAppSrvArg::Ref(0)};
    EXPECT_EQ(conn.GetAppServer().Invoke(QStringLiteral("AExampleNoteAdd"), args), 0);
    EXPECT_EQ(args[3].Value.toInt(), 2);

    TAppSrvDataSet notes(QStringLiteral("ExampleNoteGet"), QStringLiteral("AExampleNoteGetProvider"),
                         conn.GetAppServer());
    // The trailing list alternates parameter names and values; only the active user is given.
    OpenCds(notes, "Test", "Load", QString(), {QStringLiteral("@active_user"), QStringLiteral("admin")});
    EXPECT_EQ(notes.RecordCount(), 2); // every area: orgarea_name left null
    // The calls that came in through the application server end at the same host, so its list of
    // malformed calls covers them too.
    EXPECT_TRUE(Host.MalformedCalls().isEmpty());
    conn.Disconnect();
}

} // namespace
