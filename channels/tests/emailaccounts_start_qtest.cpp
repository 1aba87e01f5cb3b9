// E-mail and work-item accounts, SMTP servers, nodes and the node-name pair in Admin's own session
// against the test servers: what loading reads, what each save sends and what the server holds
// afterwards, the transaction around each list (a refused call undoes the whole save), the rights, and
// the secrets kept out of error texts and the log.
#include "emailaccount.h"

#include "base/exceptions.h"
#include "base/logger.h"
#include "base/masterlogger.h"
#include "model/modelsession.h"
#include "model/emailcheck.h"
#include "model/orgarea.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "testserver/fixture.h"

#include <QTest>

#include <functional>
#include <memory>

namespace {

// Drives the e-mail account model, its SMTP servers, nodes and node-name pair, in a live Admin
// session against in-process test servers. Each test starts from the same rows, written by init
// before the session starts, loads lists from them, edits objects and saves. It then compares
// three records: the calls the server host logged, the rows in its tables, and the admin_log
// entries. Faults injected into single calls show what a refused save leaves behind on the server
// and in the objects' statuses. The helpers clear the call log after loading, so that a test sees
// only its own calls.
struct TFreeList
{
    void operator()(TRQObjectList *List) const { TRQObjectList::FreeAll(List); }
};
// Works for every list type here, since the deleter takes the base pointer. A node list is
// declared before the account list made with it, so the account list is freed first.
template <class T> using TListPtr = std::unique_ptr<T, TFreeList>;

// The log entries of the test's thread while it lives.
class TEmailLogCapture
{
public:
    // From here until the destructor this logger stands in for the installed one. The log is
    // created only after the installation.
    TEmailLogCapture() : FMaster(std::make_unique<TRQMasterLogger>(QStringLiteral("EmailTests")))
    {
        FMaster->SetStartupFolder(FDir.path());
        // Replaces the logger's waiting with nothing, so the tests are not held up.
        FMaster->SetWaitFunction([](int) {});
        // Debug level, so that the detailed entries are caught too; a secret could show up in any
        // of them.
        FMaster->SetLoglevel(LOG_LVL_DEBUG);
        FMaster->InitIniFile(FDir.filePath(QStringLiteral("EmailTests.ini"))); // entries are written
        FPrevious = InstallMasterLogger(FMaster.get());
        FLog = FMaster->CreateLog(QStringLiteral("EmailTests"));
    }
    // The former logger is put back in the body, before FMaster is destroyed, so the installed
    // pointer never refers to a dead logger.
    ~TEmailLogCapture()
    {
        FMaster->RemoveThreadFromLog();
        InstallMasterLogger(FPrevious);
    }
    QString Text() const { return FLog ? FLog->LogBuffer() : QString(); }

private:
    // Declared before FMaster and therefore destroyed after it: the folder outlives the logger
    // that writes into it.
    QTemporaryDir FDir;
    std::unique_ptr<TRQMasterLogger> FMaster;
    // Borrowed from whoever installed it and only handed back, never deleted here.
    TRQMasterLogger *FPrevious = nullptr;
    TRQLogger *FLog = nullptr;
};

// The message of what Run raised (empty when nothing was raised).
QString RaisedText(const std::function<void()> &Run, QString *ParamText = nullptr)
{
    // Database errors are caught apart from the rest because they carry the parameter and log
    // texts that ParamText collects. For other exceptions ParamText is left untouched.
    try {
        Run();
    } catch (const ERQDatabaseException &e) {
        if (ParamText)
            *ParamText = e.ParamText() + QLatin1Char('\n') + e.LogText();
        return e.Message();
    } catch (const std::exception &e) {
        return GetExceptionMessage(e);
    }
    return QString();
}

} // namespace

// The test bed for the accounts. QtTest calls init and cleanup around every test and every data
// row, so none of them sees another's changes.
class TEmailAccountsStartTest : public QObject
{
    Q_OBJECT

    TAdminStartBed FBed;

    TSpHost &Host() { return FBed.Servers->Host(); }
    TAppServerFrontEnd &AppServer() { return FBed.Servers->AppServer(); }
    // Looked up in the session on each call, so it gives an area only after the bed has started.
    TRQObject *North() { return ModelSession().FindArea(QStringLiteral("nor")); }
    void Grant(const char *Function, const char *Right)
    {
        AppServer().GrantRight(QStringLiteral("admin"), QString::fromLatin1(Function), QString::fromLatin1(Right));
    }
    // The e-mail writes the server received since the last call, in order.
    QStringList EmailCalls()
    {
        QStringList calls;
        for (const QString &name : Host().CallLog()) {
            // The prefix also fits reads such as AEmailGetAccount3. The log therefore has to be
            // cleared after loading if only the writes are wanted.
            if (name.startsWith(QLatin1String("AEmail")))
                calls << name;
        }
        Host().ClearCallLog();
        return calls;
    }
    QStringList Log() { return FBed.Column("SELECT operation || ' ' || object_class_name || ' ' || object_name || ' ' || "
                                           "object_category || ' ' || required_ticket FROM admin_log ORDER BY id"); }
    TListPtr<TEmailServerList> EmailNodes()
    {
        TListPtr<TEmailServerList> nodes(new TEmailServerList);
        nodes->UpdateFromDB(seEmail);
        return nodes;
    }
    // Loads North's accounts of the kind and forgets the calls that took. Nodes stays the
    // caller's, and may be null for accounts without relations.
    TListPtr<TAccountList> Accounts(int Kind, const TRQObjectList *Nodes)
    {
        TListPtr<TAccountList> list(new TAccountList);
        list->UpdateFromDB(Kind, North(), Nodes);
        Host().ClearCallLog();
        return list;
    }
    // Null when the list has no such account. The cast is unchecked, so callers that need a
    // particular account type cast further themselves.
    static TAccount *Find(const TAccountList &List, const char *Name)
    {
        return static_cast<TAccount *>(List.GetByDBName(QString::fromLatin1(Name)));
    }
    static QStringList Names(const TRQObjectList &List)
    {
        QStringList names;
        for (TRQObject *o : List)
            names << o->DBName();
        return names;
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        // Three areas: North for most tests, South for an account that must not turn up in North,
        // and East, which stays empty until the demo data is loaded.
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
                    "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', ''), ('admin', 'sou', 'South', '', ''), "
                    "('admin', 'est', 'East', '', '')");
        Host().Exec("INSERT INTO email_server_node (email_server_node_name, email_server_type) VALUES "
                    "('n1@quor', 'email'), ('n2@quor', 'email'), ('w1@quor', 'workItem')");
        // The second server has a method the model does not know. The first is used by account a@,
        // which matters when it is to be deleted.
        Host().Exec("INSERT INTO email_smtp_server (smtp_name, smtp_port, smtp_auth, smtp_user_id, smtp_pwd, smtp_method) "
                    "VALUES ('smtp.a.example', 587, 1, 'u', 'stored-form', 'cram-md5'), "
                    "('smtp.b.example', 25, 0, '', '', 'ntlm')");
        // Besides the plain cases: b@ is an e-mail account marked 'facebook', which changes how
        // its addresses are read; wi2 has an unknown type; fax1 is of a kind no list shows; s@
        // lies in South.
        Host().Exec(
            "INSERT INTO email_account (account, orgarea_name, account_type, user_id, pwd, pop_name, pop_port, smtp_name, "
            "return_address, workitem_type) VALUES "
            "('a@pop.example', 'nor', 'email', 'a', 'enc-a', 'pop.example', 995, 'smtp.a.example', 'a@x.example', ''), "
            "('b@pop.example', 'nor', 'email', 'b', '', 'pop.example', 110, '', '', 'facebook'), "
            "('fb1', 'nor', 'workItem', '', '', '', 0, '', '', 'facebook'), "
            "('wi2', 'nor', 'workItem', '', '', '', 0, '', '', 'twitter'), "
            "('fax1', 'nor', 'fax', '', '', '', 0, '', '', ''), "
            "('s@pop.example', 'sou', 'email', 's', '', 'pop.example', 110, '', '', '')");
        Host().Exec("INSERT INTO email_account_address (account, list_order, public_address) VALUES "
                    "('a@pop.example', 1, 'p1@x.example'), ('a@pop.example', 2, 'p2@x.example'), "
                    "('b@pop.example', 1, 'q1@x.example')");
        // 'Page~1' contains the character that separates the parameters, and wi2's value contains
        // backslashes, so both depend on the escaping.
        Host().Exec("INSERT INTO email_account_param (account, param_name, param_value, list_order) VALUES "
                    "('fb1', 'facebook_page', 'Page~1', 0), ('fb1', 'facebook_token', 'tok', 1), "
                    "('wi2', 'twitter_handle', 'h\\\\x', 0)");
        // A row for a node that does not exist and one for an account that does not exist are
        // there to be ignored. South's s@ holds n1 as a@ does.
        Host().Exec("INSERT INTO email_account_relation (account, email_server_node_name, relation_exists) VALUES "
                    "('a@pop.example', 'n1@quor', 1), ('a@pop.example', 'n2@quor', 0), "
                    "('a@pop.example', 'gone@quor', 1), ('ghost@pop.example', 'n1@quor', 1), "
                    "('fb1', 'w1@quor', 1), ('s@pop.example', 'n1@quor', 1)");
        // Both rights are at "own", under which the saves of the other tests go through. The
        // rights test lowers them.
        Grant("email", "own");
        Grant("emailAccount", "own");
        QVERIFY(FBed.Start());
        QVERIFY(North());
        Host().ClearCallLog();
    }
    void cleanup()
    {
        Host().ClearFaults();
        FBed.EndChecked();
    }

    void loadingByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("names");
        // An account of another type is skipped for every kind.
        QTest::newRow("e-mail") << int(seEmail) << QStringList{"a@pop.example", "b@pop.example"};
        QTest::newRow("work items") << int(seWorkItem) << QStringList{"fb1", "wi2"};
        QTest::newRow("both") << int(seAll) << QStringList{"a@pop.example", "b@pop.example", "fb1", "wi2"};
    }
    void loadingByKind()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, names);
        TListPtr<TEmailServerList> nodes(new TEmailServerList);
        // Nodes of every type are passed on purpose: each account gets one relation per node
        // given, so 3, whatever the node's type.
        nodes->UpdateFromDB(seAll);
        QCOMPARE(Names(*nodes), (QStringList{"n1@quor", "n2@quor", "w1@quor"}));
        Host().ClearCallLog();
        TListPtr<TAccountList> list(new TAccountList);
        list->UpdateFromDB(kind, North(), nodes.get());
        QCOMPARE(Names(*list), names);
        QVERIFY(list->IsSaved());
        // Work items read their type at once, e-mail accounts only when asked.
        int workItems = 0;
        for (TRQObject *o : *list) {
            auto *account = static_cast<TAccount *>(o);
            QCOMPARE(account->Relations().Count(), 3);
            if (auto *wi = dynamic_cast<TAccountWorkItem *>(account)) {
                ++workItems;
                QVERIFY(wi->Loaded());
            } else {
                QVERIFY(!account->Loaded());
            }
        }
        // None for the e-mail kind and two for the others, one each for fb1 and wi2.
        QCOMPARE(Host().CallCount("AEmailGetAccount3"), workItems);
        // The work-item kind does not load this account, so the checks are passed over there.
        if (TAccount *a = Find(*list, "a@pop.example")) {
            // The relations of the area; rows of unknown accounts and nodes ignored.
            QVERIFY(a->RelationOf("n1@quor")->RelationExists());
            QVERIFY(!a->RelationOf("n2@quor")->RelationExists());
            // The stored row for this node has no counterpart in the node list and makes no
            // relation.
            QVERIFY(!a->RelationOf("gone@quor"));
            QVERIFY(a->IsSaved());
        }
        if (auto *fb = dynamic_cast<TAccountWorkItem *>(Find(*list, "fb1"))) {
            QCOMPARE(fb->WorkItemType(), int(wiFacebook));
            QVERIFY(fb->RelationOf("w1@quor")->RelationExists());
            auto *wi2 = static_cast<TAccountWorkItem *>(Find(*list, "wi2"));
            // The unknown type reads as none, but its text is kept so that a later save can send
            // it back.
            QCOMPARE(wi2->WorkItemType(), int(wiNone));
            QCOMPARE(wi2->UnknownWorkItemType(), QStringLiteral("twitter"));
        }
    }

    // Both a null node list and an empty one must load the accounts in the normal way, just
    // without relations.
    void noNodesGiveNoRelations()
    {
        TListPtr<TEmailServerList> none(new TEmailServerList);
        for (const TRQObjectList *nodes : {static_cast<const TRQObjectList *>(nullptr),
                                           static_cast<const TRQObjectList *>(none.get())}) {
            auto list = Accounts(seAll, nodes);
            // Two e-mail accounts and two work items.
            QCOMPARE(list->Count(), 4);
            for (TRQObject *o : *list)
                QCOMPARE(static_cast<TAccount *>(o)->Relations().Count(), 0);
        }
        // The work-item nodes alone.
        TListPtr<TEmailServerList> wiNodes(new TEmailServerList);
        wiNodes->UpdateFromDB(seWorkItem);
        QCOMPARE(Names(*wiNodes), QStringList{"w1@quor"});
        QCOMPARE(wiNodes->Node(0)->ServerType(), int(seWorkItem));
    }

    void readingAnEmailAccountInFull()
    {
        auto nodes = EmailNodes();
        auto list = Accounts(seEmail, nodes.get());
        auto *a = static_cast<TAccountEmail *>(Find(*list, "a@pop.example"));
        auto *b = static_cast<TAccountEmail *>(Find(*list, "b@pop.example"));
        // Addresses held before the read: replaced, unless the server says "facebook", then appended.
        a->SetPublicAddresses({"old@x.example"});
        b->SetPublicAddresses({"old@x.example"});
        // The list load brought only the names, so this is the read that fetches the fields and
        // addresses.
        a->FillFromDB();
        b->FillFromDB();
        QCOMPARE(a->PublicAddresses(), (QStringList{"p1@x.example", "p2@x.example"}));
        // The server's row for b@ says 'facebook', so q1 is added behind the address held before.
        // For a@ the old one is gone.
        QCOMPARE(b->PublicAddresses(), (QStringList{"old@x.example", "q1@x.example"}));
        QVERIFY(a->Loaded());
        QVERIFY(a->IsSaved());
        QCOMPARE(a->UserId(), QStringLiteral("a"));
        // The password is held in the form the server stores, not as plain text.
        QCOMPARE(a->Password(), QStringLiteral("enc-a"));
        QCOMPARE(a->PopName(), QStringLiteral("pop.example"));
        QCOMPARE(a->PopPort(), 995);
        QCOMPARE(a->SmtpName(), QStringLiteral("smtp.a.example"));
        QCOMPARE(a->ReturnAddress(), QStringLiteral("a@x.example"));
        // The user and the POP server of a stored account stay as read.
        a->SetUserId("z");
        a->SetPopName("other.example");
        QCOMPARE(a->UserId(), QStringLiteral("a"));
        QVERIFY(a->IsSaved());
        // An account that is gone: the text registered for the call's former version.
        Host().Exec("DELETE FROM email_account WHERE account = 'a@pop.example'");
        // The call's result is turned into a readable text, and it is this text the user gets.
        QCOMPARE(RaisedText([a] { a->FillFromDB(); }), QStringLiteral("The e-mail account does not exist."));
    }

    // Follows the method 'ntlm' through a load and a save. It has no number in the model, so only
    // its text can carry it back.
    void smtpServersWithAnUnknownMethod()
    {
        TListPtr<TSmtpServerList> servers(new TSmtpServerList);
        servers->UpdateFromDB();
        QCOMPARE(Names(*servers), (QStringList{"smtp.a.example", "smtp.b.example"}));
        QVERIFY(servers->IsSaved());
        Host().ClearCallLog();
        TSmtpServer *a = servers->Server(0);
        TSmtpServer *b = servers->Server(1);
        QCOMPARE(a->Port(), 587);
        QVERIFY(a->Auth());
        QCOMPARE(a->Method(), int(smCramMd5));
        QCOMPARE(a->Password(), QStringLiteral("stored-form"));
        QVERIFY(!b->Auth());
        QCOMPARE(b->Method(), -1);
        QCOMPARE(b->MethodText(), QStringLiteral("ntlm"));
        // Changed elsewhere, the unknown method goes back as it was.
        b->SetPort(2525);
        // Only the authentication is set. Port 25 and cram-md5 in the stored row come from the
        // constructor.
        auto *c = new TSmtpServer(QStringLiteral("smtp.c.example"));
        c->SetAuth(false);
        servers->Add(c);
        servers->SaveAll(true);
        // Server a was not changed and sends nothing. One call each goes out for b and c.
        QCOMPARE(EmailCalls(), (QStringList{"AEmailChangeSmtpServer", "AEmailAddSmtpServer"}));
        QCOMPARE(FBed.Column("SELECT smtp_name || ' ' || smtp_port || ' ' || smtp_auth || ' ' || smtp_method "
                             "FROM email_smtp_server ORDER BY smtp_name"),
                 (QStringList{"smtp.a.example 587 1 cram-md5", "smtp.b.example 2525 0 ntlm",
                              "smtp.c.example 25 0 cram-md5"}));
        QVERIFY(servers->IsSaved());
        // SMTP servers write no log entries.
        QVERIFY(Log().isEmpty());
    }

    void addressesAreTidiedOnSave()
    {
        auto nodes = EmailNodes();
        auto list = Accounts(seEmail, nodes.get());
        TAccountEmail *account = TAccountEmail::Create(North(), nodes.get(), QStringLiteral("new@pop.example"));
        // The account is new, so the user and the POP server can still be set. Once it is stored,
        // these setters have no effect.
        account->SetUserId("new");
        account->SetPopName("pop.example");
        account->SetReturnAddress("ret@x.example");
        account->SetPublicAddresses({"  pub@x.example ", "", "ret@x.example"});
        account->SetRelation("n1@quor", true);
        account->SetRelation("n2@quor", true);
        list->Add(account);
        list->SaveAll(true);
        // The model is tidied as well as the server, so the two agree after the save without
        // another read.
        QCOMPARE(account->PublicAddresses(), QStringList{"pub@x.example"});
        QCOMPARE(FBed.Column("SELECT public_address FROM email_account_address WHERE account = 'new@pop.example'"),
                 QStringList{"pub@x.example"});
        // The port was never set: 110 is what a new account starts with.
        QCOMPARE(FBed.Column("SELECT user_id || ' ' || pop_name || ' ' || pop_port || ' ' || account_type || ' ' || "
                             "orgarea_name FROM email_account WHERE account = 'new@pop.example'"),
                 QStringList{"new pop.example 110 email nor"});
        QCOMPARE(FBed.Column("SELECT email_server_node_name || '=' || relation_exists FROM email_account_relation "
                             "WHERE account = 'new@pop.example' ORDER BY 1"),
                 (QStringList{"n1@quor=1", "n2@quor=1"}));
        // Two relations were stored along with the account, yet there is one log entry for the
        // whole of it.
        QCOMPARE(Log(), QStringList{"new emailAccount new@pop.example  0"});
        QVERIFY(account->IsSaved());
        QVERIFY(account->RelationOf("n1@quor")->IsSaved());
    }

    // The list load leaves a@ without its fields. Sending the full account now would overwrite the
    // stored ones with blanks, so only the relation may go out.
    void relationOnlyChangeSendsTheRelation()
    {
        auto nodes = EmailNodes();
        auto list = Accounts(seEmail, nodes.get());
        TAccount *a = Find(*list, "a@pop.example");
        a->SetRelation("n2@quor", true);
        list->SaveAll(true);
        // One call, though the account has a relation to each of two nodes: n1 was not changed and
        // is not sent.
        QCOMPARE(EmailCalls(), QStringList{"AEmailSetSrvAccountRelation"});
        QCOMPARE(Log(), QStringList{"modify emailAccount a@pop.example  0"});
        QCOMPARE(FBed.Value("SELECT relation_exists FROM email_account_relation WHERE account = 'a@pop.example' AND "
                            "email_server_node_name = 'n2@quor'"),
                 QStringLiteral("1"));
        // The account was never read in full: its fields on the server are untouched.
        QCOMPARE(FBed.Value("SELECT pwd || ' ' || pop_port FROM email_account WHERE account = 'a@pop.example'"),
                 QStringLiteral("enc-a 995"));
        QVERIFY(list->IsSaved());
    }

    // Saves three work items at once: a new one, a stored one with an edited setting, and one of
    // an unknown type. They differ in whether settings are read first and whether the log entry
    // needs a ticket.
    void facebookAccounts()
    {
        auto list = Accounts(seWorkItem, nullptr);
        // A new account reads no settings; its empty loaded page makes the entry need a ticket.
        TAccountWorkItem *fresh = TAccountWorkItem::Create(North(), nullptr, QStringLiteral("fb2"));
        // The type comes first, because an account without one has no settings object to return.
        fresh->SetWorkItemType(wiFacebook);
        auto *data = static_cast<TFacebookWIData *>(fresh->GetWIData());
        // The page and the token hold the separator and the escape character, so the stored rows
        // show whether both survive the trip.
        data->SetPage(QStringLiteral("a~b"));
        data->SetToken(QStringLiteral("\\~"));
        data->SetSubject(QStringLiteral("From $NAME"));
        list->Add(fresh);
        // A stored one reads its settings once; a note change needs no ticket.
        auto *fb1 = static_cast<TAccountWorkItem *>(Find(*list, "fb1"));
        auto *stored = static_cast<TFacebookWIData *>(fb1->GetWIData());
        QCOMPARE(stored->Page(), QStringLiteral("Page~1"));
        QCOMPARE(stored->Token(), QStringLiteral("tok"));
        // Asked for again only to show, by the count further down, that the settings are not read
        // twice.
        fb1->GetWIData();
        stored->SetNote(QStringLiteral("note"));
        // A type this program does not know goes back with its settings.
        auto *wi2 = static_cast<TAccountWorkItem *>(Find(*list, "wi2"));
        // Nothing is edited. The mark alone forces a save, which must not lose settings the
        // program cannot interpret.
        wi2->SetChanged();
        list->SaveAll(true);
        // One read for fb1 and one for wi2, made so that its settings can be sent back. The new
        // fb2 adds none.
        QCOMPARE(Host().CallCount("AEmailGetAccountParamsProvider"), 2); // fb1, and wi2's own settings
        // The escapes are gone again on the server: the page is a~b, and the token a backslash and
        // a tilde. The note was never set and is stored empty.
        QCOMPARE(FBed.Column("SELECT param_name || '=' || param_value FROM email_account_param WHERE account = 'fb2' "
                             "ORDER BY list_order"),
                 (QStringList{"facebook_page=a~b", "facebook_token=\\~", "facebook_subj=From $NAME", "facebook_note="}));
        QCOMPARE(FBed.Column("SELECT param_name || '=' || param_value FROM email_account_param WHERE account = 'wi2'"),
                 QStringList{"twitter_handle=h\\\\x"});
        QCOMPARE(FBed.Column("SELECT account || ' ' || workitem_type || ' ' || account_type || ' ' || pop_port FROM "
                             "email_account WHERE account_type = 'workItem' ORDER BY account"),
                 (QStringList{"fb1 facebook workItem 0", "fb2 facebook workItem 0", "wi2 twitter workItem 0"}));
        // The last digit is the ticket flag. Only fb2 has it, because its page differs from the
        // loaded one, which is empty for a new account.
        QCOMPARE(Log(), (QStringList{"modify emailAccount fb1 Work item 0", "new emailAccount fb2 Work item 1",
                                     "modify emailAccount wi2 Work item 0"}));
        // After the save the page counts as loaded, so the next change is measured against it.
        QVERIFY(!data->PageChanged());
        QVERIFY(list->IsSaved());
    }

    // Marks an e-mail account and a work item and deletes both in one save.
    void deletingAnAccount()
    {
        auto nodes = EmailNodes();
        auto list = Accounts(seAll, nodes.get());
        for (const char *name : {"a@pop.example", "fb1"})
            Find(*list, name)->SetDeleted();
        list->SaveAll(true);
        // One call per account: the addresses, parameters and relations go on the server without
        // calls of their own.
        QCOMPARE(EmailCalls(), (QStringList{"AEmailDelAccount", "AEmailDelAccount"}));
        for (const char *table : {"email_account", "email_account_address", "email_account_param",
                                  "email_account_relation"})
            QVERIFY(FBed.Column(QStringLiteral("SELECT account FROM %1 WHERE account IN ('a@pop.example', 'fb1')")
                                    .arg(QLatin1String(table)))
                        .isEmpty());
        QCOMPARE(Log(), (QStringList{"delete emailAccount a@pop.example  0", "delete emailAccount fb1 Work item 0"}));
        // Left in the list, removed and never saved, for the caller to drop.
        QVERIFY(Find(*list, "a@pop.example")->IsRemoved());
        QVERIFY(!Find(*list, "a@pop.example")->IsSaved());
        // Only this takes the removed accounts out of the list. Pointers to them must not be used
        // afterwards.
        list->RemoveDeleted(true);
        QCOMPARE(Names(*list), (QStringList{"b@pop.example", "wi2"}));
    }

    void nothingPendingStillOneTransaction()
    {
        auto list = Accounts(seEmail, nullptr);
        // The start may have used transactions already, so the counts are compared with those
        // taken here and not with fixed numbers.
        const int begins = AppServer().CallCount("ABeginTransaction");
        const int commits = AppServer().CallCount("ACommitTransaction");
        list->SaveAll(true);
        QCOMPARE(AppServer().CallCount("ABeginTransaction"), begins + 1);
        QCOMPARE(AppServer().CallCount("ACommitTransaction"), commits + 1);
        QVERIFY(EmailCalls().isEmpty());
    }

    // Lets the first account through and refuses the second, so the test can tell a full rollback
    // from a mere stop. It then repeats the save without the fault, and goes on to refused and
    // accepted deletes of SMTP servers.
    void aRefusedCallUndoesTheWholeSave()
    {
        auto nodes = EmailNodes();
        auto list = Accounts(seEmail, nodes.get());
        auto *a = static_cast<TAccountEmail *>(Find(*list, "a@pop.example"));
        a->FillFromDB();
        // The leading 0 sorts this account to the front, so it is the one already written when a@
        // is refused.
        TAccountEmail *first = TAccountEmail::Create(North(), nodes.get(), QStringLiteral("0first@pop.example"));
        first->SetRelation("n1@quor", true);
        list->Add(first);
        // a@ was read in full just before, so this is a true change and the account is sent with
        // all its fields.
        a->SetSmtpName(QString());
        TAccountEmail *third = TAccountEmail::Create(North(), nodes.get(), QStringLiteral("c@pop.example"));
        list->Add(third);
        QCOMPARE(Names(*list), (QStringList{"0first@pop.example", "a@pop.example", "b@pop.example", "c@pop.example"}));
        const QList<TStatus> before{first->Status(), a->Status(), third->Status()};
        TSpFault fault;
        fault.ResultCode = 4;
        // The first AEmailSetAccount3 passes, which is 0first's, and the second, for a@, is
        // refused. b@ is unchanged and makes no call.
        fault.Skip = 1;
        fault.Times = 1;
        Host().InjectFault("AEmailSetAccount3", fault);
        const QString message = RaisedText([&] { list->SaveAll(true); });
        QCOMPARE(message, QStringLiteral("Illegal value (4)."));
        // Nothing of the three on the server, no log entry, every status as before.
        QVERIFY(FBed.Column("SELECT account FROM email_account WHERE account IN ('0first@pop.example', "
                            "'c@pop.example')")
                    .isEmpty());
        // The relation of the account that had gone through is undone too.
        QVERIFY(FBed.Column("SELECT 1 FROM email_account_relation WHERE account = '0first@pop.example'").isEmpty());
        QCOMPARE(FBed.Value("SELECT smtp_name FROM email_account WHERE account = 'a@pop.example'"),
                 QStringLiteral("smtp.a.example"));
        QVERIFY(Log().isEmpty());
        // 0first was written and then rolled back, so it must count as new again. Had it been
        // marked saved, the repeated save would leave it out.
        QCOMPARE((QList<TStatus>{first->Status(), a->Status(), third->Status()}), before);
        QVERIFY(!first->RelationOf("n1@quor")->IsSaved());
        // The same save once the fault is gone.
        Host().ClearFaults();
        list->SaveAll(true);
        QCOMPARE(FBed.Column("SELECT account || ' ' || smtp_name FROM email_account WHERE orgarea_name = 'nor' AND "
                             "account_type = 'email' ORDER BY account"),
                 (QStringList{"0first@pop.example ", "a@pop.example ", "b@pop.example ", "c@pop.example "}));
        // Two new accounts and one changed. The refused attempt added nothing to the log.
        QCOMPARE(Log().size(), 3);
        QVERIFY(list->IsSaved());

        // A deleted SMTP server ends removed, not saved.
        TListPtr<TSmtpServerList> servers(new TSmtpServerList);
        servers->UpdateFromDB();
        // smtp.b.example, which no account uses.
        servers->Server(1)->SetDeleted();
        servers->SaveAll(true);
        QVERIFY(servers->Server(1)->IsRemoved());
        QVERIFY(!servers->Server(1)->IsSaved());
        QCOMPARE(FBed.Column("SELECT smtp_name FROM email_smtp_server"), QStringList{"smtp.a.example"});
        // One in use cannot be deleted.
        servers->Server(0)->SetDeleted();
        // The save above took this server away from a@, its only user, so it is given to b@ to be
        // in use again.
        Host().Exec("UPDATE email_account SET smtp_name = 'smtp.a.example' WHERE account = 'b@pop.example'");
        QCOMPARE(RaisedText([&] { servers->SaveAll(true); }),
                 QStringLiteral("The SMTP server is in use and cannot be deleted."));
        // The refusal leaves the mark in place but the server is not taken as removed.
        QVERIFY(servers->Server(0)->IsDeleted() && !servers->Server(0)->IsRemoved());
    }

    // Covers the rules for deleting nodes and then the pair of node names, which is a single
    // object and not a list.
    void nodesAndTheNodeNamePair()
    {
        auto nodes = EmailNodes();
        nodes->Add(new TEmailServer(QStringLiteral("n3@quor")));
        nodes->Add(new TEmailServer(QStringLiteral("w2@quor"), seWorkItem));
        // A relation that is set blocks the delete, even when it belongs to an account of another
        // area, such as s@ in South.
        nodes->Node(0)->SetDeleted(); // n1, set for a@ and s@
        QCOMPARE(RaisedText([&] { nodes->SaveAll(true); }),
                 QStringLiteral("The server node name is in use and cannot be deleted."));
        // Takes the deletion mark off again, so that the next save leaves n1 alone.
        nodes->Node(0)->SetNew(); // kept after all
        nodes->Node(0)->SetSaved();
        nodes->Node(1)->SetDeleted(); // n2: only an unset flag
        // n3 and w2 are still pending from the refused save and are stored only now, together with
        // the delete of n2.
        nodes->SaveAll(true);
        QCOMPARE(FBed.Column("SELECT email_server_node_name || ' ' || email_server_type FROM email_server_node "
                             "ORDER BY 1"),
                 (QStringList{"n1@quor email", "n3@quor email", "w1@quor workItem",
                              "w2@quor workItem"}));
        // a@ had a row for n2 with the flag off. Such a row does not block the delete and goes
        // with the node.
        QVERIFY(FBed.Column("SELECT 1 FROM email_account_relation WHERE email_server_node_name = 'n2@quor'")
                    .isEmpty());
        QVERIFY(Log().isEmpty());
        // A node without a name is refused before any call.
        Host().ClearCallLog();
        TEmailServer unnamed;
        QString params;
        QCOMPARE(RaisedText([&] { unnamed.AddToDB(); }, &params), QStringLiteral("Unknown error (1)."));
        // RaisedText puts ParamText first, so this is the reason given with the general message.
        QVERIFY(params.startsWith(QStringLiteral("empty dbname")));
        QVERIFY(EmailCalls().isEmpty());

        TAccountServer pair;
        pair.ReadNodeNames();
        // Nothing has been stored yet: that is no error, and the name stays empty.
        QCOMPARE(pair.DBName(), QString());
        pair.SetDBName(QStringLiteral("accounts@quor"));
        pair.SetEmailServerNodeName(QStringLiteral("n1@quor"));
        pair.SaveToDB();
        // A second object, so that the names checked below come from the server and not from what
        // was set above.
        TAccountServer again;
        again.ReadNodeNames();
        QCOMPARE(again.DBName(), QStringLiteral("accounts@quor"));
        QCOMPARE(again.EmailServerNodeName(), QStringLiteral("n1@quor"));
        QVERIFY(again.IsSaved());
        // A refused read is an error, not empty names.
        TSpFault fault;
        fault.ResultCode = 2;
        Host().InjectFault("AEmailGetSrvNodeNames", fault);
        QCOMPARE(RaisedText([&] { again.ReadNodeNames(); }), QStringLiteral("The organisation area does not exist."));
        // The failed read leaves the names that were read before.
        QCOMPARE(again.DBName(), QStringLiteral("accounts@quor"));
    }

    // Lowers each right in turn and expects the save to be refused.
    void rightsOfTheWrites()
    {
        // Takes the place of the "own" given in init. The refused save shows that "modify" is not
        // enough.
        Grant("emailAccount", "modify");
        auto list = Accounts(seEmail, nullptr);
        list->Add(TAccountEmail::Create(North(), nullptr, QStringLiteral("new@pop.example")));
        QCOMPARE(RaisedText([&] { list->SaveAll(true); }), QStringLiteral("User is not authorized for this operation."));
        // After the refusal the account still counts as new.
        QVERIFY(list->GetByDBName(QStringLiteral("new@pop.example"))->IsNew());
        // "email" own alone is enough for the SMTP servers.
        TListPtr<TSmtpServerList> servers(new TSmtpServerList);
        servers->UpdateFromDB();
        servers->Server(0)->SetPort(465);
        servers->SaveAll(true);
        QCOMPARE(FBed.Value("SELECT smtp_port FROM email_smtp_server WHERE smtp_name = 'smtp.a.example'"),
                 QStringLiteral("465"));
        // The same server and the same kind of change as just before; only the right differs, so
        // the refusal comes from the right alone.
        Grant("email", "modify");
        servers->Server(0)->SetPort(25);
        QCOMPARE(RaisedText([&] { servers->SaveAll(true); }),
                 QStringLiteral("User is not authorized for this operation."));
    }

    // Refuses the save of an e-mail account with a password and of a work item with a token, then
    // searches both the error's texts and the debug log for the secrets.
    void secretsStayOutOfErrorsAndTheLog()
    {
        auto list = Accounts(seAll, nullptr);
        const QString encrypted = ModelSession().EncryptWithServerKey(QStringLiteral("Typed-Secret-1"));
        // An empty result would make the search below pointless, because every text contains the
        // empty string.
        QVERIFY(!encrypted.isEmpty());
        auto *a = static_cast<TAccountEmail *>(Find(*list, "a@pop.example"));
        // Reads the account first, so that the stored password enc-a has been in the model too and
        // is among the texts searched for.
        a->FillFromDB();
        a->SetPassword(encrypted);
        auto *fb1 = static_cast<TAccountWorkItem *>(Find(*list, "fb1"));
        static_cast<TFacebookWIData *>(fb1->GetWIData())->SetToken(QStringLiteral("EAAB-secret-token"));
        TSpFault fault;
        // Not limited to a number of calls, because both accounts have to run into it.
        fault.ResultCode = 4;
        Host().InjectFault("AEmailSetAccount3", fault);
        for (TAccount *account : {static_cast<TAccount *>(a), static_cast<TAccount *>(fb1)}) {
            // A new capture for each account, so that the entries of the first cannot satisfy the
            // checks of the second.
            TEmailLogCapture log;
            QString params;
            // Saves the account directly and not through the list.
            const QString message = RaisedText([account] { account->SaveToDB(false); }, &params);
            QCOMPARE(message, QStringLiteral("Illegal value (4)."));
            const QString all = params + QLatin1Char('\n') + log.Text();
            // The mask must be there in both texts. Without this, the search would also pass if
            // the parameters were not written at all.
            QVERIFY2(params.contains(QStringLiteral("*****")) && log.Text().contains(QStringLiteral("*****")), qPrintable(all));
            // Looks for the encrypted and the typed form of the new password, the token, and the
            // password stored before.
            for (const QString &secret : {encrypted, QStringLiteral("EAAB-secret-token"), QStringLiteral("enc-a"),
                                          QStringLiteral("Typed-Secret-1")})
                QVERIFY2(!all.contains(secret), qPrintable(all));
            QVERIFY2(all.contains(QStringLiteral("AEmailSetAccount3")), qPrintable(all));
            QVERIFY2(log.Text().contains(QStringLiteral("AddToDB")), qPrintable(log.Text()));
        }
        // The refused saves left no entry in the admin log.
        QVERIFY(Log().isEmpty());
    }

    // The demo's rows, read by the program's own readers and checked by its rules.
    void demoRowsPassTheReaders()
    {
        // The demo rows are added to those of init, so the counts and lookups below have to allow
        // for both.
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        TListPtr<TSmtpServerList> servers(new TSmtpServerList);
        servers->UpdateFromDB();
        int authenticated = 0;
        for (TRQObject *o : *servers) {
            auto *s = static_cast<TSmtpServer *>(o);
            // The test's own server b, with its unknown method, is the one exception.
            QVERIFY2(s->Method() >= 0 || s->DBName() == QLatin1String("smtp.b.example"), qPrintable(s->DBName()));
            authenticated += s->Auth() ? 1 : 0;
        }
        QCOMPARE(servers->Count(), 4); // the demo's two and the test's two
        // The test's server a and one of the demo's two.
        QCOMPARE(authenticated, 2);
        TListPtr<TEmailServerList> nodes(new TEmailServerList);
        nodes->UpdateFromDB(seAll);
        for (TRQObject *n : *nodes)
            QVERIFY2(IsSimpleEmailAddress(n->DBName()), qPrintable(n->DBName()));
        TListPtr<TEmailServerList> mailNodes(new TEmailServerList);
        mailNodes->UpdateFromDB(seEmail);
        TAccountServer pair;
        pair.ReadNodeNames();
        QVERIFY(IsSimpleEmailAddress(pair.DBName()));
        // The pair must name a node of the e-mail type, so it is looked up in that list and not in
        // the list of all nodes.
        QVERIFY(mailNodes->GetByDBName(pair.EmailServerNodeName()));

        const QStringList demoNorth{"billing@pop.north.example", "info@pop.north.example", "north_fb",
                                    "sales@pop.north.example", "support@pop.north.example"};
        TListPtr<TAccountList> north(new TAccountList);
        north->UpdateFromDB(seAll, North(), mailNodes.get());
        // Counts the relations that are set over all five accounts, to be compared once after the
        // loop.
        int related = 0;
        for (const QString &name : demoNorth) {
            // Looked up by name, because North also holds the accounts from init.
            auto *account = static_cast<TAccount *>(north->GetByDBName(name));
            QVERIFY2(account, qPrintable(name));
            for (TRQObject *r : account->Relations())
                related += static_cast<TAccountSrvRel *>(r)->RelationExists() ? 1 : 0;
            if (auto *mail = dynamic_cast<TAccountEmail *>(account)) {
                mail->FillFromDB();
                QCOMPARE(mail->DBName(), mail->UserId() + QLatin1Char('@') + mail->PopName());
                // Each demo account must name an SMTP server that exists.
                QVERIFY(servers->GetByDBName(mail->SmtpName()));
                QVERIFY(mail->ReturnAddress().isEmpty() || IsValidEmailAddress(mail->ReturnAddress()));
                for (const QString &a : mail->PublicAddresses())
                    QVERIFY2(IsValidEmailAddress(a), qPrintable(a));
            } else {
                auto *wi = static_cast<TAccountWorkItem *>(account);
                QVERIFY(TRQObject::ValidDBName(wi->DBName()));
                auto *fb = dynamic_cast<TFacebookWIData *>(wi->GetWIData());
                // Every demo work item must be a Facebook account; for an unknown type this cast
                // would give null.
                QVERIFY(fb);
                QVERIFY(!fb->Page().isEmpty() && !fb->Token().isEmpty() && !fb->Subject().isEmpty() &&
                        !fb->Note().isEmpty());
            }
        }
        QCOMPARE(related, 4);
        TListPtr<TAccountList> east(new TAccountList);
        east->UpdateFromDB(seAll, ModelSession().FindArea(QStringLiteral("est")), mailNodes.get());
        // init puts no account into East, so the demo's is the only one.
        QCOMPARE(Names(*east), QStringList{"orders@pop.east.example"});
    }
};

// Makes main() for this test program. The moc output follows because the class with Q_OBJECT is
// declared in this source.
QTEST_MAIN(TEmailAccountsStartTest)
#include "emailaccounts_start_qtest.moc"
