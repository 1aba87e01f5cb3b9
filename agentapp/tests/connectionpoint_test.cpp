// Connection endpoints: the node-name and DNS rules with their messages; against the test server the
// endpoints read, what an add, a change and a delete send (a change only the node name, max clients and
// the account), a delete of a missing endpoint counting as done, a node name in use refused, and the
// password kept out of the call's logged parameters.
#include "agentapp/connectionpoint.h"
#include "agentappbed_helper.h"
#include "base/exceptions.h"
#include "base/logger.h"
#include "base/masterlogger.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Tests how connection endpoints are validated, saved and logged. The name rules are static calls
// and need no server. The fixture tests load a TConnectionList from one seeded row, add or edit
// endpoints, save them, and compare the server's row, the recorded calls or the failures. A save
// through the list collects refusals in the failure list, while a save on a single endpoint
// throws, and the last test takes that second way to inspect the exception along with a captured
// log.
TEST(ConnectionNames, TheNodeAndDnsRules)
{
    const QString sample = QStringLiteral("\nSample value: \"server@domain\"");
    const struct
    {
        const char *Name;
        const char *Message; // empty: accepted
    } nodes[] = {
        {"server@domain", ""},
        {"sn-1.a/b_c@x.example", ""},
        {"serverdomain", "Missing \"@\" in node name."},
        {"@server", "Character \"@\" at position 1 is not allowed."},
        {"server@", "Character \"@\" at position 7 is not allowed."},
        {"a@b@c", "Character \"@\" at position 4 is not allowed."},
        {"se rver@x", "Character \" \" at position 3 is not allowed."},
    };
    // Positions in the messages count from 1: in a@b@c the first @ is accepted and the second, the
    // fourth character, is reported. A refused name gets the message followed by the sample line,
    // and an accepted one must leave err empty.
    for (const auto &c : nodes) {
        QString err;
        EXPECT_EQ(TConnection::ValidateName(QString::fromUtf8(c.Name), err), !*c.Message) << c.Name;
        EXPECT_EQ(err, *c.Message ? QString::fromUtf8(c.Message) + sample : QString()) << c.Name;
    }
    const struct
    {
        const char *Name;
        bool Ok;
    } dns[] = {{"sn1.quor.example", true}, {"sn1 quor", false}, {"host:80", false}, {"a@b", true}};
    // Only the verdict is compared here, not the message. The rules differ from those for node
    // names: a@b passes, while a space or a colon is refused, so a port cannot be written into the
    // name.
    for (const auto &c : dns) {
        QString err;
        EXPECT_EQ(TConnection::ValidateDnsName(QString::fromUtf8(c.Name), err), c.Ok) << c.Name;
    }
}

namespace {

// The log entries of the test's thread while it lives.
class TCpLogCapture
{
public:
    // Puts its own master logger in place of the installed one and remembers the old one. The
    // empty wait function keeps logger waits from slowing the test, and the debug level lets
    // detailed entries through.
    TCpLogCapture() : FMaster(std::make_unique<TRQMasterLogger>(QStringLiteral("CpTests")))
    {
        FMaster->SetStartupFolder(FDir.path());
        FMaster->SetWaitFunction([](int) {});
        FMaster->SetLoglevel(LOG_LVL_DEBUG);
        FMaster->InitIniFile(FDir.filePath(QStringLiteral("CpTests.ini")));
        FPrevious = InstallMasterLogger(FMaster.get());
        FLog = FMaster->CreateLog(QStringLiteral("CpTests"));
    }
    // The thread is detached and the previous logger put back before the members are destroyed, so
    // the installed pointer never refers to a logger that is gone.
    ~TCpLogCapture()
    {
        FMaster->RemoveThreadFromLog();
        InstallMasterLogger(FPrevious);
    }
    QString Text() const { return FLog ? FLog->LogBuffer() : QString(); }

private:
    // Declared before the logger and therefore destroyed after it: the folder holding the ini file
    // outlives the logger that was set up with it.
    QTemporaryDir FDir;
    std::unique_ptr<TRQMasterLogger> FMaster;
    TRQMasterLogger *FPrevious = nullptr;
    TRQLogger *FLog = nullptr;
};

class ConnectionEndpoints : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Bed.Ready()) << Bed.Error().toStdString();
        ASSERT_TRUE(Bed.Require(QStringLiteral("agentapp_integration"))) << Bed.Error().toStdString();
        Bed.SetRight(QStringLiteral("systemParam"), QStringLiteral("modify"));
        Bed.Exec(QStringLiteral("INSERT INTO cp_connection (node_name, dns_name, port, appsrv_port, max_clients, "
                                "sn_username, sn_password) VALUES ('sn1@q.example', 'sn1.q.example', 14711, 211, 100, "
                                "'svc', '918273645')"));
    }
    void TearDown() override
    {
        EXPECT_TRUE(Bed.MalformedCalls().isEmpty()) << Bed.MalformedCalls().join(QLatin1Char('\n')).toStdString();
    }
    // Joins the columns into one text, so a single comparison covers the whole row. An empty user
    // name shows as two bars in a row, as in 100||5550001.
    QString Row(const QString &Node)
    {
        return Bed.Value(QStringLiteral("SELECT dns_name || '|' || port || '|' || appsrv_port || '|' || max_clients || "
                                        "'|' || sn_username || '|' || sn_password FROM cp_connection WHERE node_name = :n"),
                         {{QStringLiteral("n"), Node}});
    }

    TAgentAppBed Bed;
};

} // namespace

TEST_F(ConnectionEndpoints, ReadAddedChangedAndDeleted)
{
    std::unique_ptr<TConnectionList> list(TConnectionList::Create());
    ASSERT_EQ(list->Count(), 1);
    TConnection *stored = list->GetItem(0);
    EXPECT_EQ(stored->NodeName(), QStringLiteral("sn1@q.example"));
    EXPECT_EQ(stored->SnPassword(), QStringLiteral("918273645"));
    EXPECT_TRUE(stored->IsSaved());

    auto *added = new TConnection();
    // A new endpoint starts with usable port and client numbers, so the test sets a port of its
    // own and leaves the other two to reach the server as defaults.
    EXPECT_EQ(QStringList({QString::number(added->Port()), QString::number(added->AppSrvPort()),
                           QString::number(added->MaxClients())}),
              (QStringList{QStringLiteral("14711"), QStringLiteral("211"), QStringLiteral("100")}));
    added->SetDBName(QStringLiteral("sn2@q.example"));
    added->SetGuiName(QStringLiteral("sn2.q.example"));
    added->SetPort(15000);
    added->SetSnPassword(QStringLiteral("5550001"));
    list->Add(added);
    // A change sends the node name, max clients and the account only: a port changed here stays unsent.
    stored->SetMaxClients(150);
    stored->SetSnUserName(QStringLiteral("svc2"));
    stored->SetPort(1);
    list->SaveAllInBatch(false);
    EXPECT_EQ(Row(QStringLiteral("sn2@q.example")), QStringLiteral("sn2.q.example|15000|211|100||5550001"));
    EXPECT_EQ(Row(QStringLiteral("sn1@q.example")), QStringLiteral("sn1.q.example|14711|211|150|svc2|918273645"));
    // The save follows list order: the stored endpoint's change goes out before the add. The first
    // call is the read made by Create, since the recorded calls were not cleared.
    EXPECT_EQ(Bed.Calls(), (QStringList{QStringLiteral("ConnectionPointGet"), QStringLiteral("ConnectionPointChange2"),
                                        QStringLiteral("ConnectionPointAdd2")}));

    // Deleting one the server lost already counts as done.
    Bed.Exec(QStringLiteral("DELETE FROM cp_connection WHERE node_name = 'sn1@q.example'"));
    // The row was removed behind the list's back, so the list still holds an endpoint that the
    // server no longer knows.
    stored->SetDeleted();
    TSaveFailures failures;
    list->SaveAllInBatch(false, &failures);
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_TRUE(stored->IsRemoved());
}

TEST_F(ConnectionEndpoints, ANodeNameInUseAndTheRightsAreRefused)
{
    std::unique_ptr<TConnectionList> list(TConnectionList::Create());
    auto *twin = new TConnection();
    twin->SetDBName(QStringLiteral("sn1@q.example"));
    twin->SetGuiName(QStringLiteral("other"));
    twin->SetSnPassword(QStringLiteral("1"));
    list->Add(twin);
    TSaveFailures failures;
    list->SaveAllInBatch(false, &failures);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.at(0).FaultText, QStringLiteral("The name already exists."));
    // After the refusal the twin still counts as new, so the next save tries to add it again.
    EXPECT_TRUE(twin->IsNew());

    Bed.SetRight(QStringLiteral("systemParam"), QString());
    list->GetItem(0)->SetMaxClients(5);
    failures.clear();
    list->SaveAllInBatch(false, &failures);
    // Two failures: the change of the stored endpoint and the repeated add of the twin. The row
    // keeps its 100 clients, so the attempted 5 never arrived.
    ASSERT_EQ(failures.size(), 2);
    EXPECT_EQ(Row(QStringLiteral("sn1@q.example")), QStringLiteral("sn1.q.example|14711|211|100|svc|918273645"));
}

TEST_F(ConnectionEndpoints, ThePasswordStaysOutOfTheFailureAndTheLog)
{
    std::unique_ptr<TConnectionList> list(TConnectionList::Create());
    const QString secret = QStringLiteral("60504030201");
    const struct
    {
        const char *Name;
        std::function<TConnection *()> Make;
    } cases[] = {
        {"a refused add",
         [&] {
             auto *c = new TConnection();
             // This name belongs to the seeded row, so the server itself refuses the add and no
             // injected fault is needed.
             c->SetDBName(QStringLiteral("sn1@q.example")); // in use
             c->SetGuiName(QStringLiteral("x"));
             c->SetSnPassword(secret);
             list->Add(c);
             return c;
         }},
        {"a refused change",
         [&] {
             Bed.Fail(QStringLiteral("ConnectionPointChange2"), 2, 0, 1);
             list->GetItem(0)->SetSnPassword(secret);
             return list->GetItem(0);
         }},
    };
    for (const auto &c : cases) {
        TConnection *endpoint = c.Make();
        // Created after the endpoint is prepared, so the captured text covers the save alone, and
        // each case starts with an empty log.
        TCpLogCapture log;
        QString params;
        try {
            endpoint->BatchSaveToDB(nullptr);
            ADD_FAILURE() << c.Name << ": not refused";
        } catch (const ERQDatabaseException &e) {
            params = e.ParamText() + QLatin1Char('\n') + e.LogText();
        }
        const QString all = params + QLatin1Char('\n') + log.Text();
        // Finding the parameter name first proves that the call's parameters were written out at
        // all; otherwise the two checks for missing passwords would also pass on an empty text.
        EXPECT_TRUE(all.contains(QStringLiteral("sn_password"))) << c.Name << all.toStdString();
        EXPECT_FALSE(all.contains(secret)) << c.Name << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("918273645"))) << c.Name;
    }
}
