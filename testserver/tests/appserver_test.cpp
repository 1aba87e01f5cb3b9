// The application-server road end to end: the client connection against the
// test server's front end over loopback (plain and TLS), with real
// transactions on the stored-procedure host.
#include "appserver.h"
#include "gatewaycert.h"
#include "sphost.h"
#include "turnrelay.h"

#include "base/exceptions.h"
#include "base/provider.h"
#include "connection/appsrvconn.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace {

// Qt allows one application object per process, so an instance that exists already, whoever made
// it, is used as it is; otherwise one is built here and later calls find it through instance().
QCoreApplication &AppServerTestApp()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        return *app;
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so all
    // three are static like the object itself. The name is an array because argv needs writable
    // characters, which a string literal does not give.
    static int argc = 1;
    static char name[] = "testserver_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until done() or the bound passes.
bool WaitFor(const std::function<bool()> &done, int ms = 10000)
{
    // Socket events and queued signals of this thread are delivered only while its event loop
    // runs, so a test must wait here and not in a plain sleep. The condition is tried before the
    // first pass: one that holds already costs no time.
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Asked once more, so a condition that came true in the last pass counts even though the
    // deadline has passed.
    return done();
}

// Counts the lost-connection reports, as the main window's handler would receive them.
struct TLostCounter
{
    int Count = 0;
    explicit TLostCounter(TAppSrvConn &conn)
    {
        // Connected without a context object, the lambda runs directly within the emit: a report
        // is counted by the time the emitting call returns.
        QObject::connect(&conn, &TAppSrvConn::ConnectionLost, [this] { ++Count; });
    }
};

// One complete road for a test: host, front end and client. The order of the members matters.
// Front is built on a reference to Host, so Host must come first; destruction runs the other way,
// so the client goes before the server and the front end before the host it uses.
struct TServed
{
    // No file is named, so the database is in memory: each test starts from the rows of the
    // catalogues and leaves nothing to the next one. The absolute record counts in the tests rest
    // on this.
    TSpHost Host;
    TAppServerFrontEnd Front{Host};
    TAppSrvConn Conn;

    // An empty certificate stands for a plain, unencrypted server.
    TServed() : TServed(TTestCertificate()) {}
    explicit TServed(const TTestCertificate &tls)
    {
        // Qt's socket events depend on the application object, so it is ensured before the server
        // starts listening.
        AppServerTestApp();
        // The password holds a character outside ASCII on purpose: a login succeeds only if client
        // and server turn it into the same bytes.
        Front.SetAccount(QStringLiteral("admin"), QStringLiteral("pa\u00dfword"));
        // Gives admin the right "own" on the two phonebook functions, one row each; the one bound
        // value fills both the class name and its description. Only admin gets them here, which
        // the test of refused calls with agent1 relies on.
        for (const char *function : {"phoneBookGlobal", "phoneBookOrgArea"})
            Host.Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                                     "object_class_name, object_class_gui_description) "
                                     "VALUES ('admin', 'own', 'Own', :f, :f)"),
                      {{QStringLiteral("f"), QString::fromLatin1(function)}});
        // Port 0 lets the system choose a free port, so test programs running side by side do not
        // collide; clients ask Front.Port() for it. EXPECT and not ASSERT, because a fatal
        // assertion returns from its function with a value, which a constructor cannot do.
        EXPECT_TRUE(Front.Start(0, tls));
    }
    // Connects and registers admin, the state most calls need. A failed ASSERT leaves only this
    // method, not the test that called it, so the test then goes on without a session.
    void LogIn()
    {
        Conn.ConnectToAppSrv(QStringLiteral("127.0.0.1"), Front.Port(), QStringLiteral("1.0.0"));
        bool forced = false;
        ASSERT_TRUE(Conn.RegisterSession(QStringLiteral("admin"), QStringLiteral("pa\u00dfword"), forced,
                                         true, QString(), QString(), QString(), QStringLiteral("co")));
    }
    // Counts the rows in the table itself, past the client and the front end, so a test sees what
    // the server really kept. value(0) gives a default on an empty list, so a query without rows
    // counts as 0 and does not crash.
    int Phonebooks()
    {
        return Host.Query(QStringLiteral("SELECT COUNT(*) FROM appsrv_phonebook")).value(0).value(0).toInt();
    }
};

TEST(AppServerRoad, ConnectRegisterAndPasswordResults)
{
    TServed s;
    // The third argument is the result a correct login gets: agent1 is let in, but told that its
    // password has expired.
    s.Front.SetAccount(QStringLiteral("agent1"), QStringLiteral("old"), QStringLiteral("passwordExpired"));
    s.Conn.ConnectToAppSrv(QStringLiteral("127.0.0.1"), s.Front.Port(), QStringLiteral("1.0.0"));
    EXPECT_TRUE(s.Conn.IsConnected());
    EXPECT_EQ(s.Conn.Nonce().size(), 32);

    bool forced = false;
    // The two refused logins differ in the account and in the fourth argument: with false the
    // refusal comes back as the return value, with true as an exception. Neither ends the
    // connection, since agent1 registers over the same one afterwards.
    EXPECT_FALSE(s.Conn.RegisterSession(QStringLiteral("admin"), QStringLiteral("wrong"), forced, false,
                                        QString(), QString(), QString(), QString()));
    EXPECT_THROW(s.Conn.RegisterSession(QStringLiteral("nobody"), QStringLiteral("x"), forced, true,
                                        QString(), QString(), QString(), QString()),
                 ERQException);
    EXPECT_TRUE(s.Conn.RegisterSession(QStringLiteral("agent1"), QStringLiteral("old"), forced, true,
                                       QString(), QString(), QString(), QString()));
    EXPECT_TRUE(forced) << "passwordExpired forces the password change";
}

TEST(AppServerRoad, RefusedConnectAndRefusedModule)
{
    TServed s;
    s.Front.SetConnectResult(QStringLiteral("tooManyClients"));
    try {
        s.Conn.ConnectToAppSrv(QStringLiteral("127.0.0.1"), s.Front.Port(), QStringLiteral("1.0.0"));
        // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
        // The same pattern is used wherever a test looks into the exception.
        FAIL() << "no exception";
    } catch (const ERQException &e) {
        // Only the end of the message is compared: the server's own result must reach the user on
        // a line of its own, after whatever introduces it.
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("\r\nConnect Result: tooManyClients")));
    }
    EXPECT_FALSE(s.Conn.IsConnected());

    // The module is opened with the first request: its refusal comes with that request's answer.
    TAppSrvTcpRoad wrong(AdminRDMName, ServiceNodeRDMGuid);
    // The name of one module goes with the GUID of the other. Connect alone does not reveal this;
    // it passes, and only Invoke below brings the refusal.
    wrong.Connect(QStringLiteral("127.0.0.1"), s.Front.Port());
    TAppSrvArgs none;
    try {
        wrong.Invoke(QStringLiteral("APing"), none);
        FAIL() << "the wrong module was opened";
    } catch (const ESocketError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The server refused module RQAppSrv.AdminRDM: ")))
            << e.Message().toStdString();
    }
    // A refused module ends the connection, unlike a refused call on an open module, which keeps
    // it.
    EXPECT_FALSE(wrong.IsConnected());
}

// Shows that the client counts nested levels itself and sends only the outermost begin and commit,
// and that these act on the real database.
TEST(AppServerRoad, NestedTransactionsAreRealOnTheServer)
{
    TServed s;
    s.LogIn();
    const int before = s.Phonebooks();
    int id = 0, folder = 0;

    s.Conn.BeginTransaction();
    s.Conn.PhonebookAdd(QStringLiteral("admin"), QStringLiteral("Sales"), QStringLiteral("Rolled back"), QStringLiteral("orgArea"),
                        id, folder);
    // The new id is handed out inside the open transaction, before anything is settled; after the
    // rollback it names no row.
    EXPECT_GT(id, 0);
    s.Conn.RollbackTransaction();
    EXPECT_EQ(s.Conn.TransactionLevel(), 0);
    EXPECT_EQ(s.Phonebooks(), before) << "the rollback undid the insert";

    s.Conn.BeginTransaction();
    s.Conn.BeginTransaction();
    s.Conn.PhonebookAdd(QStringLiteral("admin"), QStringLiteral("Sales"), QStringLiteral("Kept"), QStringLiteral("orgArea"), id,
                        folder);
    s.Conn.CommitTransaction();
    s.Conn.CommitTransaction();
    s.Conn.CommitTransaction(); // at level 0: nothing
    EXPECT_EQ(s.Phonebooks(), before + 1);
    // The calls so far: the first block sent a begin and a rollback. In the second the level went
    // 0, 1, 2 and back: only the step from 0 to 1 sent a begin and only the one from 1 to 0 a
    // commit; the third commit found level 0 and sent nothing. That makes 2 begins, 1 commit and 1
    // rollback.
    EXPECT_EQ(s.Front.CallCount(QStringLiteral("ABeginTransaction")), 2);
    EXPECT_EQ(s.Front.CallCount(QStringLiteral("ACommitTransaction")), 1);
    EXPECT_EQ(s.Front.CallCount(QStringLiteral("ARollbackTransaction")), 1);

    // A client that goes away with an open transaction leaves nothing behind.
    s.Conn.BeginTransaction();
    s.Conn.PhonebookAdd(QStringLiteral("admin"), QStringLiteral("Sales"), QStringLiteral("Abandoned"), QStringLiteral("orgArea"), id,
                        folder);
    s.Conn.Disconnect();
    // The server notices the closed connection in its own time. Waiting for the count to reach 0
    // before Stop makes sure that the client's going, and not the stopping of the server, ended
    // the transaction.
    ASSERT_TRUE(WaitFor([&s] { return s.Front.ConnectionCount() == 0; }));
    s.Front.Stop();
    // Still one more than at the start: "Kept" is there, "Rolled back" and "Abandoned" are not.
    EXPECT_EQ(s.Phonebooks(), before + 1);
}

TEST(AppServerRoad, MethodsWithOutSlotsProvidersAndFaults)
{
    TServed s;
    s.LogIn();
    int id = 0, root = 0;
    s.Conn.PhonebookAdd(QStringLiteral("admin"), QStringLiteral("Sales"), QStringLiteral("Book"), QStringLiteral("orgArea"), id,
                        root);
    const int sub = s.Conn.PhonebookAddFolder(QStringLiteral("admin"), root, QStringLiteral("Sub"));
    EXPECT_GT(sub, root);

    TAppSrvDataSet &books = s.Conn.PhonebookGetByScope(QStringLiteral("admin"), QStringLiteral("orgArea"), QStringLiteral("Sales"));
    // The database is fresh, so the book just added is the only one in this scope and area.
    ASSERT_EQ(books.RecordCount(), 1);
    EXPECT_EQ(books.FieldValue(QStringLiteral("gui_description")).toString(), QStringLiteral("Book"));
    EXPECT_EQ(books.FieldValue(QStringLiteral("folder_id")).toInt(), root);
    TAppSrvDataSet &content = s.Conn.PhonebookGetFolderContent(QStringLiteral("admin"), root);
    // The root folder holds just the subfolder made above.
    EXPECT_EQ(content.RecordCount(), 1);

    try {
        s.Conn.PhonebookDel(QStringLiteral("admin"), 9999);
        FAIL() << "no exception";
    } catch (const ERQDatabaseException &e) {
        // The exception carries the procedure's result code and both names of the call: the
        // server's method with its leading A, and the client's method without it.
        EXPECT_EQ(e.ErrorCode(), 2);
        EXPECT_EQ(e.SPName(), QStringLiteral("APhonebookDel"));
        EXPECT_EQ(e.ProcedureName(), QStringLiteral("PhonebookDel"));
    }

    // A provider's fault text; an empty text comes back null; unknown parameters are refused.
    TAppSrvDataSet &skills = s.Conn.AdminDM().Cds(QStringLiteral("cdsSkillGet"));
    TCdsResult result;
    // Parameters are given as a flat list of name and value in turn. With a result to fill, a
    // failing call reports its code and text there and does not throw.
    OpenCdsEx(skills, "Test", "Load", &result, QString(),
              {QStringLiteral("@active_user"), QStringLiteral("admin"), QStringLiteral("@orgarea_name"),
               QStringLiteral("Nowhere")});
    EXPECT_EQ(result.ReturnValue, 2);
    EXPECT_EQ(result.FaultMessage, QStringLiteral("Unknown organisation area"));
    // The same dataset is opened again without the area, so it gives the skills of every area. The
    // text of the failed call before must not linger: @FaultMessage is null again.
    OpenCds(skills, "Test", "Load", QString(), {QStringLiteral("@active_user"), QStringLiteral("admin")});
    EXPECT_EQ(skills.RecordCount(), 3);
    EXPECT_TRUE(skills.ParamValue(QStringLiteral("@FaultMessage")).isNull());
    TAppSrvRows rows;
    EXPECT_THROW(rows = s.Conn.GetAppServer().OpenProvider(QStringLiteral("ASkillGetProvider"),
                                                           {{QStringLiteral("@no_such"), 1}}),
                 EAppSrvCallError);
    TAppSrvArgs none;
    EXPECT_THROW(s.Conn.GetAppServer().Invoke(QStringLiteral("ANoSuchMethod"), none), EAppSrvCallError);
    EXPECT_TRUE(s.Conn.IsConnected()) << "a refused call keeps the connection";
}

// A provider's dataset costs one turn a call: the names of its parameters come with the reply. A name
// that is none of them is refused by its name, given a value or not, and the connection stays.
TEST(AppServerRoad, AProviderCallIsOneTurn)
{
    TServed s;
    // The relay stands between client and front end and counts the turns; the client therefore
    // connects to the relay's port and not to the server's.
    TTurnRelay relay(QStringLiteral("127.0.0.1"), s.Front.Port());
    ASSERT_TRUE(relay.Start());
    s.Conn.ConnectToAppSrv(QStringLiteral("127.0.0.1"), relay.Port(), QStringLiteral("1.0.0"));
    bool forced = false;
    ASSERT_TRUE(s.Conn.RegisterSession(QStringLiteral("admin"), QStringLiteral("pa\u00dfword"), forced, true,
                                       QString(), QString(), QString(), QStringLiteral("co")));
    TAppSrvDataSet &skills = s.Conn.AdminDM().Cds(QStringLiteral("cdsSkillGet"));
    // Two rounds, because the first call meets a dataset that has not seen its parameters' names
    // yet and the second one that has. Neither may need an extra turn to ask for them. Reset keeps
    // the login and the earlier round out of the count.
    for (int i = 0; i < 2; ++i) {
        relay.Reset();
        OpenCds(skills, "Test", "Load", QString(), {QStringLiteral("@active_user"), QStringLiteral("admin")});
        EXPECT_EQ(skills.RecordCount(), 3);
        EXPECT_EQ(skills.ParamValue(QStringLiteral("RETURN_VALUE")).toInt(), 0);
        // This name was never passed by the test; the dataset knows it from the reply alone.
        EXPECT_TRUE(skills.HasParam(QStringLiteral("@orgarea_name")));
        EXPECT_FALSE(skills.HasParam(QStringLiteral("@no_such")));
        EXPECT_EQ(relay.Turns(), 1) << "call " << i;
    }
    // The second value is an invalid QVariant, that is null: an unknown name must not slip through
    // just because nothing was assigned to it.
    for (const QVariant &value : {QVariant(1), QVariant()}) {
        try {
            OpenCds(skills, "Test", "Load", QString(),
                    {QStringLiteral("@active_user"), QStringLiteral("admin"), QStringLiteral("@no_such"), value});
            FAIL() << "no exception";
        } catch (const ERQDatabaseException &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Parameter '@no_such' not found"));
        }
    }
    EXPECT_TRUE(s.Conn.IsConnected());
    // The refused names leave nothing behind in the dataset: the next correct call works as
    // before.
    OpenCds(skills, "Test", "Load", QString(), {QStringLiteral("@active_user"), QStringLiteral("admin")});
    EXPECT_EQ(skills.RecordCount(), 3);
}

// The phonebook's entries, copies and moves as the client calls them: every argument fits the
// signatures, and the state follows.
TEST(AppServerRoad, PhonebookEntriesCopiesAndMoves)
{
    TServed s;
    s.LogIn();
    const QString me = QStringLiteral("admin");
    int book = 0, root = 0;
    s.Conn.PhonebookAdd(me, QStringLiteral("Sales"), QStringLiteral("Book"), QStringLiteral("orgArea"), book, root);
    const int sub = s.Conn.PhonebookAddFolder(me, root, QStringLiteral("Sub"));
    TPhonebookEntryAttrs ada;
    ada.cn = QStringLiteral("Ada Lovelace");
    ada.telephoneNumber = QStringLiteral("+44 20 1234");
    // The length is given so that exactly these four bytes are taken. The first one cannot begin a
    // UTF-8 text, so the photo has to travel as binary data and not as a string.
    ada.jpegPhoto = QByteArray("\x89PNG", 4);
    const int entry = s.Conn.PhonebookAddEntry(me, root, ada);
    EXPECT_GT(entry, 0);
    ada.mail = QStringLiteral("ada@quor.test");
    // The whole set of attributes is sent again, not just the changed mail address.
    s.Conn.PhonebookChangeEntry(me, entry, ada);
    // The condition is written in lower case and still finds "Ada Lovelace", because LIKE in
    // SQLite ignores the case of ASCII letters.
    TAppSrvDataSet &found = s.Conn.PhonebookSearchEntries(me, book, QStringLiteral("cn LIKE '%lovelace%'"));
    ASSERT_EQ(found.RecordCount(), 1);
    EXPECT_EQ(found.FieldValue(QStringLiteral("entry_id")).toInt(), entry);
    TAppSrvDataSet &details = s.Conn.PhonebookGetEntry(me, entry);
    ASSERT_EQ(details.RecordCount(), 1);
    EXPECT_EQ(details.FieldValue(QStringLiteral("mail")).toString(), QStringLiteral("ada@quor.test"));

    const int copy = s.Conn.PhonebookCopyEntry(me, entry, sub);
    EXPECT_NE(copy, entry);
    try {
        // The refused move leaves the entry where it was; the same entry is moved to an existing
        // folder below.
        s.Conn.PhonebookMoveEntry(me, entry, 9999);
        FAIL() << "no exception";
    } catch (const ERQDatabaseException &e) {
        EXPECT_EQ(e.ErrorCode(), 3) << "the destination folder is gone";
    }
    // The copy is deleted before the entry itself moves into the subfolder, so that folder holds
    // exactly one entry when it is copied next.
    s.Conn.PhonebookDelEntry(me, copy);
    s.Conn.PhonebookMoveEntry(me, entry, sub);
    const int subCopy = s.Conn.PhonebookCopyFolder(me, sub, root, QStringLiteral("Sub copy"));
    EXPECT_GT(subCopy, sub);
    const int other = s.Conn.PhonebookAddFolder(me, root, QStringLiteral("Other"));
    // This puts the copied folder two levels below the root, so copying the book afterwards has to
    // follow nested folders and not only the direct ones.
    s.Conn.PhonebookMoveFolder(me, subCopy, other);
    int newBook = 0, newRoot = 0;
    s.Conn.PhonebookCopy(me, book, QStringLiteral("Book copy"), QStringLiteral("orgArea"), newBook, newRoot);
    EXPECT_GT(newBook, book);
    EXPECT_GT(newRoot, root);
    // Traced: one entry in "Sub" and one in "Sub copy" make 2, and the copied book doubles them to
    // 4. Had the deleted copy survived, the count would be 8; had the book's copy stopped at the
    // first level of folders, it would be 3.
    EXPECT_EQ(s.Host.Query(QStringLiteral("SELECT COUNT(*) FROM appsrv_pb_entry")).value(0).value(0).toInt(),
              4)
        << "the entry and its copy in the copied folder, and both again in the copied book";
    // The host notes every call that does not fit its procedure, so an empty list shows that all
    // the arguments above matched.
    EXPECT_TRUE(s.Host.MalformedCalls().isEmpty());
}

// A method or provider acts for the logged-in user only: active_user is that user, by name or by
// agent id; another user's is refused and noted as a malformed call, and so is an argument left out.
TEST(AppServerRoad, ActiveUserAndArgumentsAreChecked)
{
    TServed s;
    s.LogIn();
    const int before = s.Phonebooks();
    int id = 0, root = 0;
    // The session is admin's, so naming agent1 must be refused before anything is written.
    EXPECT_THROW(
        s.Conn.PhonebookAdd(QStringLiteral("agent1"), QString(), QStringLiteral("Theirs"), QStringLiteral("user"), id, root),
        ERQDatabaseException);
    EXPECT_THROW(s.Conn.PhonebookGetByScope(QStringLiteral("agent1"), QStringLiteral("user"), QString()), ERQDatabaseException);
    EXPECT_EQ(s.Phonebooks(), before);
    ASSERT_EQ(s.Host.MalformedCalls().size(), 2);
    for (const TSpMalformedCall &call : s.Host.MalformedCalls())
        EXPECT_EQ(call.Parameter, QStringLiteral("active_user")) << call.Procedure.toStdString();
    // The names are those of the server's side: the client's PhonebookAdd ends in APhonebookAdd2,
    // and reading by scope goes to a provider.
    EXPECT_EQ(s.Host.MalformedCalls().first().Procedure, QStringLiteral("APhonebookAdd2"));
    EXPECT_EQ(s.Host.MalformedCalls().last().Procedure, QStringLiteral("APhonebookGetByScopeProvider"));
    // The list only grows, so it is emptied here; otherwise the later check for a single refusal
    // would count these two as well.
    s.Host.ClearMalformedCalls();

    // The id comes from the table and is not assumed, then passed as text, since the user's
    // argument takes a name or an id alike.
    const QString adminId =
        s.Host.Query(QStringLiteral("SELECT agent_id FROM agent WHERE agent_name = 'admin'"))
            .value(0)
            .value(0)
            .toString();
    EXPECT_NO_THROW(s.Conn.PhonebookAdd(adminId, QString(), QStringLiteral("Mine"), QStringLiteral("user"), id, root));
    EXPECT_EQ(s.Phonebooks(), before + 1);

    TAppSrvArgs shortArgs{QStringLiteral("admin"),
                          QStringLiteral("agent1")}; // encrypted_password, force left out
    // Arguments are matched by position. Two of the four are given, so the third,
    // encrypted_password, is the first one missing; the call is noted once with that name,
    // although force is missing too.
    EXPECT_THROW(s.Conn.GetAppServer().Invoke(QStringLiteral("AAgentPasswordChange"), shortArgs),
                 EAppSrvCallError);
    ASSERT_EQ(s.Host.MalformedCalls().size(), 1);
    EXPECT_EQ(s.Host.MalformedCalls().first().Parameter, QStringLiteral("encrypted_password"));
    s.Host.ClearMalformedCalls();
}

TEST(AppServerRoad, CallsTheUserMayNotMakeAnswer1000)
{
    TServed s;
    // The fixture gave agent1 no phonebook function, which is what makes the "system" scope out of
    // bounds for this user.
    s.Front.SetAccount(QStringLiteral("agent1"), QStringLiteral("pw"));
    s.Conn.ConnectToAppSrv(QStringLiteral("127.0.0.1"), s.Front.Port(), QStringLiteral("1.0.0"));
    bool forced = false;
    ASSERT_TRUE(s.Conn.RegisterSession(QStringLiteral("agent1"), QStringLiteral("pw"), forced, true,
                                       QString(), QString(), QString(), QString()));
    const int before = s.Phonebooks();
    int id = 0, root = 0;
    try {
        s.Conn.PhonebookAdd(QStringLiteral("agent1"), QString(), QStringLiteral("Global"),
                            QStringLiteral("system"), id, root);
        FAIL() << "no exception";
    } catch (const ERQDatabaseException &e) {
        // The result code for a missing right reaches the caller unchanged, and the count below
        // shows that no row was written.
        EXPECT_EQ(e.ErrorCode(), 1000);
    }
    EXPECT_EQ(s.Phonebooks(), before);
    EXPECT_NO_THROW(s.Conn.PhonebookGetByScope(QStringLiteral("agent1"), QStringLiteral("user"), QString()))
        << "anyone reads the books of a scope they may see";
}

TEST(AppServerRoad, ServiceNodeWithTokenAndIdleClose)
{
    TServed s;
    s.LogIn();
    // The server is set to answer 0, the opposite of what the client assumes while it is not
    // connected, so the two checks below can tell an assumption from an answer.
    s.Front.SetXKQIsSQLServer(0);
    TAppSrvConn &conn = s.Conn;
    // The second module has a connection of its own, which this handler sets up. The token is
    // fetched over the connection that is logged in already and then presented on the new one,
    // which ties it to the same user.
    conn.SNDM().SetReconnectHandler([&conn] {
        conn.SNDM().Connect(conn.GetAppServer().Host(), conn.GetAppServer().Port());
        // Ref() marks an output slot: Invoke writes the token into token[0], which the next call
        // passes on.
        TAppSrvArgs token{TAppSrvArg::Ref()};
        conn.GetAppServer().Invoke(QStringLiteral("ACreateServiceNodeToken"), token);
        TAppSrvArgs args{TAppSrvArg(QStringLiteral("admin")), token[0]};
        AppSrvCallChecked(conn.SNDM().Road(), QStringLiteral("AConnectServiceNode"), args, "Test",
                          "ConnectXKQ");
    });
    EXPECT_TRUE(conn.IsXKQSQLServer()) << "not connected: unknown counts as SQL server";
    // Called for its effect: it runs the reconnect handler, as the module is not connected yet.
    conn.GetXKQDataModule();
    EXPECT_TRUE(conn.SNDM().IsConnected());
    EXPECT_FALSE(conn.IsXKQSQLServer());

    // A token is good once.
    TAppSrvTcpRoad other(ServiceNodeRDMName, ServiceNodeRDMGuid);
    other.Connect(QStringLiteral("127.0.0.1"), s.Front.Port());
    TAppSrvArgs args{TAppSrvArg(QStringLiteral("admin")), TAppSrvArg(QStringLiteral("guess"))};
    // The server never gave out this token. Invoke on the bare road returns the result code and
    // does not throw for it.
    EXPECT_EQ(other.Invoke(QStringLiteral("AConnectServiceNode"), args), 1000);
    TAppSrvArgs none;
    // The failed sign-on leaves the road without a user, so the question itself is refused: 1000
    // and not the 0 set above.
    EXPECT_EQ(other.Invoke(QStringLiteral("AXKQIsSQLServer"), none), 1000) << "not connected as a user";
}

TEST(AppServerRoad, DroppedConnectionReachesTheLostHandlerOnce)
{
    TServed s;
    s.LogIn();
    TLostCounter lost(s.Conn);
    s.Front.DropConnections();
    ASSERT_TRUE(WaitFor([&lost] { return lost.Count > 0; }));
    // Later failures on the same connection report nothing more.
    int id = 0, root = 0;
    // On a dead connection a method still fails with the database exception its callers handle,
    // not with a bare socket error.
    EXPECT_THROW(s.Conn.PhonebookAdd(QStringLiteral("admin"), QString(), QStringLiteral("x"), QStringLiteral("user"), id, root),
                 ERQDatabaseException);
    s.Conn.PingNow();
    // The condition is never true, so the event loop runs for the full time; a second report
    // arriving late would still be counted.
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(lost.Count, 1);
}

TEST(AppServerRoad, FailedPingReachesTheLostHandlerOnce)
{
    TServed s;
    s.LogIn();
    TLostCounter lost(s.Conn);
    s.Conn.PingNow();
    // With the server running a ping must stay silent; this is the control for the failing pings
    // below.
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(lost.Count, 0);
    s.Front.Stop(); // the server goes away: the next request fails at once
    // Two failing pings in a row must still add up to a single report.
    s.Conn.PingNow();
    s.Conn.PingNow();
    ASSERT_TRUE(WaitFor([&lost] { return lost.Count > 0; }));
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(lost.Count, 1);
}

TEST(AppServerRoad, EncryptedConnectionChecksTheServer)
{
    // The certificate is made out to the very address the clients connect to, so that the check of
    // the host's name can succeed.
    const TTestCertificate cert = MakeSelfSignedCertificate(QStringLiteral("127.0.0.1"));
    // Without a certificate the server would start unencrypted and the checks below would mean
    // nothing, so the test stops here.
    ASSERT_FALSE(cert.IsNull());
    TServed s(cert);

    TAppSrvTcpRoad untrusted(AdminRDMName, AdminRDMGuid);
    untrusted.SetInterceptGUID(EncryptedInterceptGuid);
    // The certificate is signed by itself and this client was not told to accept it, so encryption
    // alone is not enough to connect.
    EXPECT_THROW(untrusted.Connect(QStringLiteral("127.0.0.1"), s.Front.Port()), ESocketError);

    // A plain client on the encrypted port fails to connect; that is no lost connection.
    TAppSrvConn plain{
        std::make_unique<TAppSrvTcpRoad>(AdminRDMName, AdminRDMGuid, TAppSrvTransportSettings{5000, {}})};
    TLostCounter lost(plain);
    EXPECT_THROW(plain.ConnectToAppSrv(QStringLiteral("127.0.0.1"), s.Front.Port(), QStringLiteral("1.0.0")),
                 ESocketError);
    WaitFor([] { return false; }, 200);
    // A loss can be reported only for a connection that once stood; a failed attempt shows itself
    // through the exception alone.
    EXPECT_EQ(lost.Count, 0);

    TAppSrvTcpRoad odd(AdminRDMName, AdminRDMGuid);
    odd.SetInterceptGUID(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
    // An intercept GUID the client does not know makes the connect fail; it neither falls back to
    // a plain connection nor counts as the encrypted one.
    EXPECT_THROW(odd.Connect(QStringLiteral("127.0.0.1"), s.Front.Port()), ESocketError);

    TAppSrvTransportSettings trusting;
    // A self-signed certificate is its own issuer, so adding it to the accepted authorities is
    // enough for the check to pass.
    trusting.ExtraCaCertificates << cert.Certificate;
    // The connection below takes ownership of the road. The raw pointer is kept only to ask it
    // about encryption and holds as long as that connection lives.
    auto *road = new TAppSrvTcpRoad(AdminRDMName, AdminRDMGuid, trusting);
    TAppSrvConn conn{std::unique_ptr<IAppSrvRoad>(road)};
    // Set before connecting, since it decides how the connection is opened; the connection hands
    // it on to its road, as Encrypted() shows.
    conn.SetInterceptGUID(EncryptedInterceptGuid);
    conn.ConnectToAppSrv(QStringLiteral("127.0.0.1"), s.Front.Port(), QStringLiteral("1.0.0"));
    EXPECT_TRUE(road->Encrypted());
    EXPECT_TRUE(conn.IsConnected());
    bool forced = false;
    EXPECT_TRUE(conn.RegisterSession(QStringLiteral("admin"), QStringLiteral("pa\u00dfword"), forced, true,
                                     QString(), QString(), QString(), QString()));
}

} // namespace
