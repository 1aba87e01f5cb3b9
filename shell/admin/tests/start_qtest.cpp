// Admin's start against the three test servers: logged in with the caption and the actions of the
// rules, a lost central-server connection told once before the end, and unregisterClient on close.
#include "shell/admin/adminlogfrm.h"
#include "shell/admin/mainfrm.h"

#include "base/gui/messagedialogs.h"
#include "connection/gui/chooseareaform.h"
#include "connection/session/rquser.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "testserver/fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TStartTest : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    std::unique_ptr<TQuorTestServers> FServers;
    int FTerminated = 0;

    std::unique_ptr<TMainFrm> Start()
    {
        return StartTestMainFrm(*FServers, [this] { ++FTerminated; });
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
        FServers = std::make_unique<TQuorTestServers>();
        FServers->AddUser(TestAdmin());
        QVERIFY(FServers->Start());
        FServers->ConfigureConnection();
    }
    void cleanup()
    {
        FServers.reset();
        MessageBoxHook::Reset();
    }

    void startsLoggedInAndClosesCleanly()
    {
        auto frm = Start();
        QVERIFY2(frm->Started(), qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));
        QVERIFY(frm->windowTitle().startsWith(QStringLiteral("Quor Admin [")));
        QVERIFY(frm->windowTitle().endsWith(QStringLiteral(": admin]")));
        QVERIFY(CurrentUser() != nullptr);
        // Every action stands as the rules give it for this session.
        TAdminRightsInput in;
        frm->Session()->FillRights(in);
        in.Multitenant = frm->MultitenantState() == 255 ? -1 : frm->MultitenantState();
        in.HelpAddress = !frm->HelpAddress().isEmpty();
        const auto states = AdminActionStates(in);
        for (const auto &d : AdminActions()) {
            const QString name = QString::fromLatin1(d.Name);
            QCOMPARE(frm->Action(name)->isEnabled(), states.value(name).Enabled);
        }
        QVERIFY(frm->Action(QStringLiteral("actVersions"))->isEnabled());
        QCOMPARE(FTerminated, 0);
        // Every area filter lists the session's areas until the session ends.
        QCOMPARE(&AreaFilterSession()->FilterAreas(), static_cast<TRQObjectList *>(&CurrentUser()->Areas()));
        QCOMPARE(AreaFilterSession()->FilterAllArea(), CurrentUser()->AllArea());

        const int before = FServers->Central().ReceivedCount(QStringLiteral("unregisterClient"));
        frm->close();
        QVERIFY(FServers->Central().WaitForReceived(QStringLiteral("unregisterClient"), before + 1, 10000));
        QVERIFY(CurrentUser() == nullptr);
        QVERIFY(AreaFilterSession()->FilterAllArea() == nullptr);
    }

    // The log window searches the server's log: empty texts without filters, the dates as yyyymmdd,
    // the events joined with "~"; a search for one object type that finds nothing shows the note.
    void adminLogSearch()
    {
        auto frm = Start();
        QVERIFY(frm->Started());
        TAdminLogFrm::TOptions o = TAdminLogFrm::OptionsOfSession();
        o.Connection = CurrentUser()->Rest();
        TAdminLogFrm log(o);
        QVERIFY(log.StartText().isEmpty());
        QVERIFY(log.StopText().isEmpty());
        QVERIFY(log.EventText().isEmpty());
        log.btnSearchClick();
        QVERIFY(!log.pnlNote->isVisibleTo(&log));
        log.chkFromDate->setChecked(true);
        log.dtpFromDate->setDate(QDate(2026, 1, 2));
        QCOMPARE(log.StartText(), QStringLiteral("20260102"));
        // The to date cannot lie before the from date, nor after today.
        log.chkToDate->setChecked(true);
        log.dtpToDate->setDate(QDate(2025, 1, 1));
        QCOMPARE(log.dtpToDate->date(), QDate(2026, 1, 2));
        log.dtpToDate->setDate(QDate::currentDate().addDays(3));
        QCOMPARE(log.dtpToDate->date(), QDate::currentDate());
        if (log.clbEvent->count() >= 2) {
            log.clbEvent->item(0)->setCheckState(Qt::Checked);
            log.clbEvent->item(1)->setCheckState(Qt::Checked);
            QCOMPARE(log.EventText(), log.clbEvent->item(0)->text() + "~" + log.clbEvent->item(1)->text());
        }
        if (log.cbClass->count() > 1) {
            log.cbClass->setCurrentIndex(1);
            log.chkFromDate->setChecked(true);
            log.dtpFromDate->setDate(QDate::currentDate());
            log.btnSearchClick();
            QCOMPARE(log.pnlNote->isVisibleTo(&log), log.cggLog->RQObjects(1) == nullptr);
        }
        frm->close();
    }

    // A user of more than one area chooses it in the program's own area chooser; aborting the choice
    // ends the program without a message.
    void areaChoiceInTheProgramsChooser()
    {
        FServers.reset();
        FServers = std::make_unique<TQuorTestServers>();
        TFixtureUser user = TestAdmin();
        user.CentralResult = QStringLiteral("ssoMultipleAgents");
        user.Areas = {{QStringLiteral("sal"), QStringLiteral("Sales")},
                      {QStringLiteral("sup"), QStringLiteral("Support")}};
        FServers->AddUser(user);
        QVERIFY(FServers->Start());
        FServers->ConfigureConnection();
        TChooseAreaForm chooser;
        SetAreaChooser(&chooser);
        QStringList offered;
        // The chooser runs modally inside the log-in: answered from a timer of that loop.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (!chooser.isVisible())
                return;
            poll.stop();
            for (int i = 0; i < chooser.cbArea->count(); ++i)
                offered << chooser.cbArea->itemText(i);
            chooser.btnAbort->click();
        });
        poll.start(5);
        auto frm = Start();
        SetAreaChooser(nullptr);
        QCOMPARE(offered, (QStringList{"Sales", "Support"}));
        QVERIFY(!frm->Started());
        QCOMPARE(FTerminated, 1); // the session asks to end first; the window does not ask again
        QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
    }

    void lostConnectionTellsOnceAndEnds()
    {
        auto frm = Start();
        QVERIFY(frm->Started());
        FServers->Central().CloseClients();
        QTRY_COMPARE_WITH_TIMEOUT(FTerminated, 1, 30000);
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 QStringList{"Connection to Quor Server has been lost. Quor Admin is terminated."});
        QVERIFY(!frm->isVisible());
        // A later loss report (application-server ping) changes nothing.
        frm->LostConnection();
        QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
    }
};

QTEST_MAIN(TStartTest)
#include "start_qtest.moc"
