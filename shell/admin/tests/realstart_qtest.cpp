// What a real start of Admin must have done, through the program's own session (CreateAdminUserSession
// on a command line, nothing wired by hand) against the three test servers with the demo's rows:
// the service node connected once with the user's id and AXKQIsSQLServer asked, the second
// database's state, rights and areas loaded, a model call on every road answered, the ticket prompt,
// the application-server ping, and the registration ended when a start fails after registerClient.
// Every road added later gets a line in realStartDoesWhatTheProgramMust.
#include "shell/admin/adminsession.h"
#include "shell/admin/mainfrm.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "base/provider.h"
#include "base/providerdataset.h"
#include "base/textutils.h"
#include "connection/appsrvconn.h"
#include "connection/session/rquser.h"
#include "connection/vqconnection.h"
#include "model/modelsession.h"
#include "settings/registry.h"
#include "settings/rqregistry.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "testserver/fixture.h"
#include "testserver/loginrelays.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

class TRealStartTest : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    std::unique_ptr<TQuorTestServers> FServers;
    int FTerminated = 0;

    void StartServers(const TFixtureUser &user = TestAdmin())
    {
        FServers = std::make_unique<TQuorTestServers>();
        FServers->AddUser(user);
        QString error;
        QVERIFY2(FServers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FServers->Start());
        FServers->ConfigureConnection();
    }

    // The program's own session on Admin's command line: nothing else is handed in.
    std::unique_ptr<TMainFrm> StartAdmin(const QStringList &extra = {})
    {
        const QStringList arguments =
            QStringList{QStringLiteral("-autoregister"), QStringLiteral("-l"), QStringLiteral("admin"),
                        QStringLiteral("-p"), TestAdminPassword} +
            extra;
        auto frm = std::make_unique<TMainFrm>([arguments](const TAdminSessionHooks &hooks) {
            TAdminSessionHooks h = hooks;
            h.Arguments = arguments;
            return CreateAdminUserSession(h);
        });
        frm->SetTerminate([this] { ++FTerminated; });
        if (!frm->FormCreate())
            return frm;
        QSignalSpy spy(frm.get(), &TMainFrm::StartFinished);
        frm->show();
        if (!spy.wait(30000))
            qWarning("start did not finish");
        return frm;
    }

    // Answers the modal dialogs of the start as they come (from a timer of their own loop).
    struct TDialogAnswers
    {
        QTimer Poll;
        QStringList Seen;
        QList<std::function<void(QWidget *)>> Answers;
    };
    void AnswerDialogs(TDialogAnswers &a)
    {
        connect(&a.Poll, &QTimer::timeout, this, [&a] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || a.Answers.isEmpty() || qobject_cast<TMainFrm *>(modal))
                return;
            if (auto *input = qobject_cast<QInputDialog *>(modal))
                a.Seen << input->windowTitle() + QStringLiteral(" | ") + input->labelText();
            else
                a.Seen << QString::fromLatin1(modal->metaObject()->className());
            a.Answers.takeFirst()(modal);
        });
        a.Poll.start(5);
    }

    static std::function<void(QWidget *)> EnterTicket(const QString &ticket)
    {
        return [ticket](QWidget *w) {
            auto *input = qobject_cast<QInputDialog *>(w);
            QVERIFY(input);
            // A ticket is a secret: typed masked.
            QCOMPARE(input->textEchoMode(), QLineEdit::Password);
            input->setTextValue(ticket);
            input->accept();
        };
    }
    static std::function<void(QWidget *)> Cancel()
    {
        return [](QWidget *w) {
            if (auto *dlg = qobject_cast<QDialog *>(w))
                dlg->reject();
        };
    }

private slots:
    void initTestCase()
    {
        qputenv("QUOR_USER_HIVE", FDir.filePath(QStringLiteral("user.json")).toLocal8Bit());
        qputenv("QUOR_MACHINE_HIVE", FDir.filePath(QStringLiteral("machine.json")).toLocal8Bit());
    }
    void init()
    {
        FTerminated = 0;
        MessageBoxHook::Activate();
    }
    void cleanup()
    {
        FServers.reset();
        MessageBoxHook::Reset();
    }

    void realStartDoesWhatTheProgramMust()
    {
        StartServers();
        // The second database: configured, of the SQL-server kind.
        FServers->AppServer().SetXKQConfigured(0);
        FServers->AppServer().SetXKQIsSQLServer(1);
        auto frm = StartAdmin();
        QVERIFY2(frm->Started(), qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));
        TAdminUser *user = CurrentUser();
        QVERIFY(user);

        // The service node: connected once, with the user's id, and its kind asked once.
        QCOMPARE(FServers->AppServer().CallCount(QStringLiteral("AXKQIsConfigured")), 1);
        QCOMPARE(FServers->AppServer().CallCount(QStringLiteral("ACreateServiceNodeToken")), 1);
        QCOMPARE(FServers->AppServer().CallCount(QStringLiteral("AConnectServiceNode")), 1);
        QVERIFY(user->AppServer()->SNDM().IsConnected());
        QCOMPARE(FServers->AppServer().CallCount(QStringLiteral("AXKQIsSQLServer")), 1);
        TAdminRightsInput in;
        frm->Session()->FillRights(in);
        QVERIFY(in.SecondDbConfigured);
        QVERIFY(in.SecondDbSqlServer);
        QCOMPARE(FServers->AppServer().CallCount(QStringLiteral("AConnectServiceNode")), 1);
        QCOMPARE(FServers->AppServer().CallCount(QStringLiteral("AXKQIsSQLServer")), 1);

        // Rights and areas of the demo's administrator.
        QVERIFY(user->FindAccessFunction(QStringLiteral("systemParam")));
        QVERIFY(user->HasAccess(3, QStringLiteral("agent")));
        QVERIFY(user->Areas().Count() >= 4);
        QVERIFY(user->FindArea(QStringLiteral("est")));
        QCOMPARE(user->GetAccessibleAreas().Count(), user->Areas().Count());

        // The application-server ping runs at the central server's interval.
        QCOMPARE(user->PingInterval(), 60);
        QVERIFY(user->AppServer()->PingActive());

        // A model call on each road.
        // REST procedure:
        QCOMPARE(frm->Session()->ReadSystemType(), QStringLiteral("single"));
        // Late-bound application-server method (the active user goes first), its row in the database:
        QVariantList args{QStringLiteral("est"), QStringLiteral("e2e_group"), QStringLiteral("End to end")};
        QCOMPARE(ModelSession().AppServerCall(QStringLiteral("AGroupAdd"), args), 0);
        QCOMPARE(
            FServers->Host()
                .Query(QStringLiteral("SELECT gui_description FROM grp_group WHERE group_name = 'e2e_group'"))
                .value(0)
                .value(0)
                .toString(),
            QStringLiteral("End to end"));
        // Provider (a dataset of the administration module):
        IProviderDataSet &skills = ModelSession().DataSet(QStringLiteral("cdsSkillGet"));
        OpenCds(skills, "TRealStartTest", QStringLiteral("skills"), QStringLiteral("skill_name"),
                {QStringLiteral("active_user"), user->UserIdText(), QStringLiteral("orgarea_name"),
                 QStringLiteral("Sales")});
        QStringList names;
        for (; !skills.Eof(); skills.Next())
            names << skills.FieldValue(QStringLiteral("skill_name")).toString();
        skills.Close();
        QCOMPARE(names, (QStringList{"english", "french"}));

        const int before = FServers->Central().ReceivedCount(QStringLiteral("unregisterClient"));
        frm->close();
        QVERIFY(FServers->Central().WaitForReceived(QStringLiteral("unregisterClient"), before + 1, 10000));
        QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
    }

    // The start's log-in in its fewest turns: every connection of it through counting relays, the client
    // told their addresses as it is told the servers' (the connection's endpoint, connectClient's port,
    // registerClient's gateway address) and checking the gateway's certificate through them. A change that
    // adds a turn or a connection fails here.
    void theStartsLogInTakesItsFewestTurns()
    {
        StartServers();
        TLoginRelays relays(*FServers);
        QVERIFY(relays.Start());
        FServers->ConfigureConnection();
        auto frm = StartAdmin();
        QVERIFY2(frm->Started(), qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));
        const QString counted = relays.Text();
        // A keep-alive's answer is no part of the log-in, should a slow start reach its time.
        const int keepAlives = FServers->Central().ReceivedCount(QStringLiteral("keepAlive"));
        qInfo("%s", qPrintable(counted));
        QCOMPARE(CurrentUser()->RestBaseAddress(), FServers->ClientGatewayAddress());
        for (const TGatewayRequest &request : FServers->Gateway().Requests())
            QVERIFY2(request.Rejection.isEmpty(), qPrintable(request.Rejection));
        // initRequest, connectClient, registerClient.
        QCOMPARE(relays.Central().Connections, 1);
        QVERIFY2(relays.Central().Turns == 3 + keepAlives, qPrintable(counted));
        // The administration module: AConnect2, ARegister4, the application's parameters, is the service
        // node configured, its token; the service node's: AConnectServiceNode, AXKQIsSQLServer (each open
        // and the providers' parameter names riding with a call).
        QCOMPARE(relays.AppServer().Connections, 2);
        QVERIFY2(relays.AppServer().Turns == 7, qPrintable(counted));
        // One connection: its handshake (one turn in TLS 1.3), then the roles, the bundle of rights and
        // areas, the system parameters.
        QCOMPARE(relays.Gateway().Connections, 1);
        QVERIFY2(relays.Gateway().Turns == 4, qPrintable(counted));
        QVERIFY2(relays.Total().Turns == 14 + keepAlives, qPrintable(counted));
        QCOMPARE(relays.Total().Connections, 4);
        frm->close();
    }

    // A connectClient reply without appSrvPingTime keeps the 60-second ping.
    void pingWithoutAnIntervalFromTheServer()
    {
        StartServers();
        FServers->Central().SetAppSrvPingTime(-1);
        auto frm = StartAdmin();
        QVERIFY(frm->Started());
        QCOMPARE(CurrentUser()->PingInterval(), 60);
        QVERIFY(CurrentUser()->AppServer()->PingActive());
        frm->close();
    }

    // A central server that names code page 65001 (UTF-8): it is taken, and the REST queries go out
    // in UTF-8 (the company's "ö" as two bytes, not Latin-1's one).
    void utf8CodePageOfTheServer()
    {
        StartServers();
        FServers->Central().SetCodePage(65001);
        TCentralRule init;
        init.ReplyText = TQuorTestServers::InitReplyText(QStringLiteral("ok"), FServers->EndPointList(), {})
                             .replace(QLatin1String("Quor Test"), QStringLiteral("Qu\u00f6r Test"));
        FServers->Central().SetRule(QStringLiteral("initRequest"), init);
        auto frm = StartAdmin();
        QVERIFY(frm->Started());
        QCOMPARE(ProgramAnsiCodePage(), 65001);
        const QList<TGatewayRequest> requests = FServers->Gateway().Requests();
        QVERIFY(!requests.isEmpty());
        for (const TGatewayRequest &r : requests)
            QVERIFY2(r.Target.contains(QLatin1String("company=Qu%c3%b6r%20Test"), Qt::CaseInsensitive),
                     qPrintable(r.Target));
        frm->close();
        SetProgramAnsiCodePage(CodePageLatin1);
    }

    // "-t" without a value asks for the ticket (masked) and sends it; elevated access follows.
    void ticketPromptOfABareT()
    {
        StartServers();
        TDialogAnswers answers;
        answers.Answers = {EnterTicket(QStringLiteral("T-4711"))};
        AnswerDialogs(answers);
        auto frm = StartAdmin({QStringLiteral("-t")});
        QCOMPARE(answers.Seen, QStringList{"One-time ticket for elevated access | Enter ticket"});
        QVERIFY(frm->Started());
        QVERIFY(frm->Session()->ElevatedAccess());
        const QStringList received = FServers->Central().Received();
        QVERIFY(std::any_of(received.begin(), received.end(), [](const QString &m) {
            return m.contains(QLatin1String("connectClient")) && m.contains(QLatin1String("T-4711"));
        }));
        frm->close();
    }

    // A refused ticket asks again; Cancel there ends the start (the server is not connected) without
    // a registration to end.
    void invalidTicketAsksAgainAndCancelEndsTheStart()
    {
        StartServers();
        FServers->SetConnectResult(QStringLiteral("ticketInvalid"));
        TDialogAnswers answers;
        answers.Answers = {EnterTicket(QStringLiteral("wrong")), Cancel()};
        AnswerDialogs(answers);
        auto frm = StartAdmin({QStringLiteral("-t")});
        QCOMPARE(
            answers.Seen,
            (QStringList{"One-time ticket for elevated access | Enter ticket",
                         "One-time ticket for elevated access | The ticket is invalid.\r\nPlease enter a "
                         "valid ticket and click OK,\r\nor Cancel to cancel login."}));
        QVERIFY(!frm->Started());
        QCOMPARE(FTerminated, 1);
        QCOMPARE(FServers->Central().ReceivedCount(QStringLiteral("connectClient")), 1);
        QCOMPARE(FServers->Central().ReceivedCount(QStringLiteral("registerClient")), 0);
        QCOMPARE(FServers->Central().ReceivedCount(QStringLiteral("unregisterClient")), 0);
    }

    // A start that fails after registerClient (the forced password change closed) ends the
    // registration it made.
    void failedStartAfterRegisterUnregisters()
    {
        TFixtureUser user = TestAdmin();
        user.CentralResult = QStringLiteral("passwordExpired");
        StartServers(user);
        TDialogAnswers answers;
        answers.Answers = {Cancel()};
        AnswerDialogs(answers);
        auto frm = StartAdmin();
        QCOMPARE(answers.Seen, QStringList{"TChangePasswordFrm"});
        QVERIFY(!frm->Started());
        QCOMPARE(FServers->Central().ReceivedCount(QStringLiteral("registerClient")), 1);
        QVERIFY(FServers->Central().WaitForReceived(QStringLiteral("unregisterClient"), 1, 10000));
        QCOMPARE(FTerminated, 1);
    }

    // A gateway whose certificate the connection does not accept: the start fails after
    // registerClient, the user is told why the certificate was refused, and the registration ends.
    void refusedGatewayCertificateEndsTheRegistration()
    {
        StartServers();
        TRegistry reg(KEY_ALL_ACCESS);
        reg.SetRootKey(HKEY_CURRENT_USER);
        QVERIFY(reg.OpenKey(RQRegKeyConnections + QLatin1String(TQuorTestServers::ConnectionName), false));
        reg.WriteString(RQRegValAcceptSelfSigned, QStringLiteral("false"));
        reg.CloseKey();
        auto frm = StartAdmin();
        const QString shown = MessageBoxHook::ShownTexts().join(QLatin1Char('|'));
        QVERIFY2(!frm->Started(), qPrintable(shown));
        QVERIFY2(shown.contains(
                     QLatin1String("The certificate of the REST gateway was refused: the certificate is "
                                   "not trusted")),
                 qPrintable(shown));
        QCOMPARE(FServers->Central().ReceivedCount(QStringLiteral("registerClient")), 1);
        QVERIFY(FServers->Central().WaitForReceived(QStringLiteral("unregisterClient"), 1, 10000));
        QCOMPARE(FServers->Gateway().RequestCount(), 0);
    }
};

QTEST_MAIN(TRealStartTest)
#include "realstart_qtest.moc"
