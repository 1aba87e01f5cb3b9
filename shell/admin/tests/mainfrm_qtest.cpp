/*
 * Runs the administration main window against a scripted session and checks its start, layout,
 * menus, editors, help and end. A test sets the fake state first, then Make() builds the window
 * with a factory that hands out a session reading that same state, so changes made later still
 * reach the running window. The window's outward effects are caught as counters, lists of opened
 * addresses and recorded message texts, which the tests compare. Every test starts from fresh
 * state and an empty editor registry, but the settings folder is shared by the whole run.
 */
#include "shell/admin/mainfrm.h"

#include "base/gui/messagedialogs.h"
#include "connection/session/rquser.h"
#include "model/orgarea.h"
#include "model/udata.h"
#include "settings/registry.h"
#include "shell/kit/standardform.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

namespace {

// The script and the record of the fake session in one place: strings, flags and rights are what
// the session answers, the counters and CurrentArea are what the window did to it. It lives
// outside the session because the window owns the session, and the tests must still read the
// counts after the session has ended.
struct TFakeState
{
    int Unregistered = 0;
    int Created = 0;
    int SystemTypeReads = 0;
    bool FailSystemType = false;
    QString SystemType = QStringLiteral("single");
    QString Company = QStringLiteral("Acme");
    QString User = QStringLiteral("admin");
    // Chooses how Create() ends: Ok returns, Abort asks for the end and throws ESessionAbort, Fail
    // throws ERQException without asking for anything.
    enum { Ok, Abort, Fail } CreateResult = Ok;
    // Filled when the window calls its session factory, so it is empty before that. Tests call
    // ConnectionLost through it to play the part of the session reporting a loss.
    TAdminSessionHooks Hooks;
    TOrgArea *CurrentArea = nullptr;
    int CurrentAreaSets = 0;
    QString HelpBase = QStringLiteral("https://help.example/");
    // Added to the two rights that FillRights always grants; an entry with the same key replaces
    // the fixed one.
    QHash<QString, int> ExtraRights;
    bool Elevated = false;
    bool Connected = true;
};

// A desktop that hides hot-key underlines.
class TNoCueStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    // Only the underline hint is overridden and everything else goes to the base style. A menu
    // that still answers 1 for this hint must therefore have a style of its own, which is what
    // keyboardCues relies on.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_UnderlineShortcut)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Stands in for the server session. It keeps no data itself: each answer is read from the shared
// state at the moment of the call, so a test can change, say, FailSystemType while the window is
// running.
class TFakeSession : public IAdminSession
{
public:
    explicit TFakeSession(TFakeState &s) : S(s) {}
    void Create() override
    {
        // Counted before the result is chosen, so failed and cancelled log-ins count too.
        ++S.Created;
        if (S.CreateResult == TFakeState::Abort) {
            // As the log-in does: the end is asked for, then the abort raised.
            if (S.Hooks.Terminate)
                S.Hooks.Terminate();
            throw ESessionAbort(QStringLiteral("T"), QStringLiteral("Create"), QStringLiteral("cancelled"));
        }
        // Unlike the abort above, no end is requested here; the single termination that
        // failedLoginTellsAndEnds expects has to come from the window.
        if (S.CreateResult == TFakeState::Fail)
            throw ERQException(QStringLiteral("T"), QStringLiteral("Create"), QStringLiteral("no server"));
    }
    void LoadAccess() override {}
    bool ElevatedAccess() const override { return S.Elevated; }
    bool XKQIsNotSQLServer() override { return false; }
    QString CompanyName() const override { return S.Company; }
    QString UserId() const override { return S.User; }
    bool Connected() const override { return S.Connected; }
    QString OnlineHelpBaseUrl() const override { return S.HelpBase; }
    // Describes a connected or offline administrator who owns agents and chat engines and has an
    // area, but not a whole area. Actions that need more are disabled by the rules unless a test
    // adds rights or enables the action itself.
    void FillRights(TAdminRightsInput &in) override
    {
        in.Rights.insert(QStringLiteral("agent"), rlOwn);
        in.Rights.insert(QStringLiteral("chatEngine"), rlOwn);
        // Runs after the fixed entries because insert() overwrites: a test can lower "agent" as
        // well as add new keys.
        for (auto it = S.ExtraRights.constBegin(); it != S.ExtraRights.constEnd(); ++it)
            in.Rights.insert(it.key(), it.value());
        in.HasArea = true;
        in.HasWholeArea = false;
        in.Connected = S.Connected;
        // Fixed, and not tied to S.Elevated, which is only reported by ElevatedAccess(). The
        // elevated rows of startLayout thus change the bar and not the input to the rights rules.
        in.ElevatedAccess = true;
        in.AgentFlag = true;
    }
    QString ReadSystemType() override
    {
        // Raised before the possible throw, so that a failed read is counted as an attempt.
        // systemParamsFailureAfterStart needs this to see that the read is tried again.
        ++S.SystemTypeReads;
        if (S.FailSystemType)
            throw ERQException(QStringLiteral("T"), QStringLiteral("Read"), QStringLiteral("no reply"));
        return S.SystemType;
    }
    void HandleMessages() override {}
    void UnregisterClient() override { ++S.Unregistered; }
    bool ChangePasswordDialog() override { return true; }
    // Stores the bare pointer and counts the call. The count is needed because a call with null
    // would otherwise look the same as no call at all.
    void SetCurrentArea(TOrgArea *area) override
    {
        S.CurrentArea = area;
        ++S.CurrentAreaSets;
    }
    // A reference, so the state must outlive the session. It does: the state is a member of the
    // test class, while the windows that own the sessions are local to the test functions.
    TFakeState &S;
};

} // namespace

// Each private slot is a test run by Qt Test; a slot with a _data twin runs once per row of that
// table. Windows are locals of the tests, so each is destroyed before init() resets the state for
// the next one.
class TMainFrmTest : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    TFakeState FState;
    // Counts requests to end the program instead of quitting, which would stop the test run.
    // Comparing with 1 shows that an end was asked for, and also that it was not asked for twice.
    int FTerminated = 0;

    // Addresses the window wanted to open, in order; nothing is really opened.
    QStringList FOpened;

    // Builds a window wired to the fakes and, with start set, runs it through FormCreate() and
    // show() until StartFinished. The state must be scripted before the call. prepare runs before
    // FormCreate(), for settings that must be in place when the window is set up. If FormCreate()
    // refuses, the window is returned unstarted so that the test can look at what happened.
    std::unique_ptr<TMainFrm> Make(bool start = true, std::function<void(TMainFrm &)> prepare = {})
    {
        auto frm = std::make_unique<TMainFrm>([this](const TAdminSessionHooks &h) {
            FState.Hooks = h;
            return std::make_unique<TFakeSession>(FState);
        });
        frm->SetTerminate([this] { ++FTerminated; });
        // Answers true, so the window takes the opening as successful.
        frm->SetDocumentOpener([this](const QString &name) {
            FOpened << name;
            return true;
        });
        if (prepare)
            prepare(*frm);
        // The window gets a pointer to the member, not a copy, so editors registered after Make()
        // are found when an action is triggered.
        TEditorRegistry *reg = &Registry;
        frm->SetEditorRegistry(reg);
        if (start) {
            if (!frm->FormCreate())
                return frm;
            // Created before show() to be connected in time. wait() reports only a signal emitted
            // while it runs the event loop, so the start has to finish from there and not inside
            // show().
            QSignalSpy spy(frm.get(), &TMainFrm::StartFinished);
            frm->show();
            // Only a warning, since this helper cannot fail the test by itself; the test's own
            // check of Started() or of the counters decides.
            if (!spy.wait(5000))
                qWarning("start did not finish");
        }
        return frm;
    }

public:
    TEditorRegistry Registry;

private slots:
    void initTestCase()
    {
        // Points both settings stores into the temporary folder before any window exists, so that
        // the tests neither read nor change the settings of the person running them.
        qputenv("QUOR_USER_HIVE", FDir.filePath(QStringLiteral("user.json")).toLocal8Bit());
        qputenv("QUOR_MACHINE_HIVE", FDir.filePath(QStringLiteral("machine.json")).toLocal8Bit());
    }
    // Resets what the previous test scripted or recorded. The settings files are not cleared: a
    // window position saved by one test is still there for the next, so a test that depends on the
    // position writes its own.
    void init()
    {
        FState = TFakeState();
        FTerminated = 0;
        FOpened.clear();
        Registry.Clear();
        // Must be active before a window is made: message boxes are then recorded and answered by
        // the hook, where a real modal box would block the run.
        MessageBoxHook::Activate();
    }
    void cleanup() { MessageBoxHook::Reset(); }

    void caption_data()
    {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("caption");
        QTest::newRow("both") << "Acme"
                              << "admin"
                              << "Quor Admin [Acme: admin]";
        QTest::newRow("no company") << ""
                                    << "admin"
                                    << "Quor Admin [admin]";
        QTest::newRow("no user") << "Acme"
                                 << ""
                                 << "Quor Admin [Acme]";
        // The brackets stay even with nothing to put in them; the separator ": " appears only when
        // company and user are both given.
        QTest::newRow("neither") << ""
                                 << ""
                                 << "Quor Admin []";
    }
    void caption()
    {
        QFETCH(QString, company);
        QFETCH(QString, user);
        QFETCH(QString, caption);
        QCOMPARE(MainCaption(company, user), caption);
    }

    void hintTime_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("expected");
        // The time is a multiple of the second argument. With 1000 passed, 90 characters give 3 *
        // 1000 = 3000, while 20 characters still get one full unit. 150 is the last length with a
        // limit; from 151 the result is -1 instead of a time.
        QTest::newRow("90") << 90 << 3 * 1000;
        QTest::newRow("20") << 20 << 1000;
        QTest::newRow("150") << 150 << 5 * 1000;
        QTest::newRow("151") << 151 << -1;
    }
    void hintTime()
    {
        QFETCH(int, length);
        QFETCH(int, expected);
        QCOMPARE(HintDisplayTime(length, 1000), expected);
    }

    // Only the exact lower-case word gives 1. Another spelling or an empty text gives 0, which
    // means "not multi-tenant" and differs from the 255 the window keeps while the type could not
    // be read.
    void systemTypeIsCaseSensitive()
    {
        QCOMPARE(MultitenantFromSystemType(QStringLiteral("multitenant")), 1);
        QCOMPARE(MultitenantFromSystemType(QStringLiteral("MultiTenant")), 0);
        QCOMPARE(MultitenantFromSystemType(QString()), 0);
    }

    // The window starts logged in: caption, actions by the rules, splash gone.
    void startEnablesActions()
    {
        auto frm = Make();
        QVERIFY(frm->Started());
        QCOMPARE(frm->windowTitle(), QStringLiteral("Quor Admin [Acme: admin]"));
        QVERIFY(frm->Action("actUserAccounts")->isEnabled());
        QVERIFY(!frm->Action("actRouting")->isEnabled());
        // Not multi-tenant: chat engines without a whole area are allowed.
        QVERIFY(frm->Action("actChatEngines")->isEnabled());
        QVERIFY(!frm->Action("actProvision")->isVisible());
        QVERIFY(frm->HelpItem()->isEnabled());
        QVERIFY(!frm->Splash());
        // No room below the tool bar: the window is the menu bar over one row of tool buttons.
        QCOMPARE(frm->centralWidget()->height(), frm->ToolBar()->height());
        QCOMPARE(frm->height(), frm->menuBar()->height() + frm->ToolBar()->height());
        // A fixed border: no maximise box, and a resize leaves the size as it is.
        QVERIFY(!(frm->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(frm->windowFlags() & Qt::WindowMinimizeButtonHint);
        // Minimum and maximum both equal the current size, so Qt clamps the larger resize() below
        // back to it.
        const QSize size = frm->size();
        QCOMPARE(frm->minimumSize(), size);
        QCOMPARE(frm->maximumSize(), size);
        frm->resize(size + QSize(200, 100));
        QCOMPARE(frm->size(), size);
        QCOMPARE(FTerminated, 0);
        QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
    }

    // The elevated-access bar and the offline note follow the session; the fixed window holds the
    // menu bar, the bar when shown and one row of tool buttons.
    void startLayout_data()
    {
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<bool>("connected");
        QTest::newRow("plain") << false << true;
        QTest::newRow("elevated") << true << true;
        QTest::newRow("not connected") << false << false;
        QTest::newRow("elevated, not connected") << true << false;
    }
    void startLayout()
    {
        QFETCH(bool, elevated);
        QFETCH(bool, connected);
        FState.Elevated = elevated;
        FState.Connected = connected;
        // Grants the right to send messages in every row, so that a disabled actSendMessage can
        // only be due to the missing connection.
        FState.ExtraRights.insert(QStringLiteral("message"), rlExecute);
        auto frm = Make();
        QVERIFY(frm->Started());
        // isVisibleTo() asks whether the panel would show if the window does, so the answer does
        // not depend on the window itself being on the screen.
        QCOMPARE(frm->ElevatedAccessPanel()->isVisibleTo(frm.get()), elevated);
        QCOMPARE(frm->OfflinePanel()->isVisibleTo(frm.get()), !connected);
        QCOMPARE(frm->Action("actSendMessage")->isEnabled(), connected);
        // The elevated bar adds its 5 pixels to the window height only when shown. The offline
        // note adds nothing: the height checked below is the same sum with and without a
        // connection.
        const int bar = elevated ? frm->ElevatedAccessPanel()->height() : 0;
        QCOMPARE(bar, elevated ? 5 : 0);
        QCOMPARE(frm->height(), frm->menuBar()->height() + bar + frm->ToolBar()->height());
        QCOMPARE(frm->minimumSize(), frm->maximumSize());
    }

    void cancelledLoginEndsSilently()
    {
        FState.CreateResult = TFakeState::Abort;
        auto frm = Make();
        QVERIFY(!frm->Started());
        // The fake session asks for the end and then throws. A count of 1 shows that the window
        // does not ask a second time when it catches the abort.
        QCOMPARE(FTerminated, 1);
        QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
    }

    void failedLoginTellsAndEnds()
    {
        FState.CreateResult = TFakeState::Fail;
        auto frm = Make();
        QCOMPARE(FTerminated, 1);
        QCOMPARE(
            MessageBoxHook::ShownTexts(),
            QStringList{"Quor Admin could not be started. Please check the logfile or try again later."});
    }

    // Two loss reports give one message, one close and one end; the session is unregistered.
    void lostConnectionOnce()
    {
        auto frm = Make();
        FState.Hooks.ConnectionLost();
        FState.Hooks.ConnectionLost();
        // The end comes later from the event loop, not inside the hook, hence the waiting
        // comparison.
        QTRY_COMPARE_WITH_TIMEOUT(FTerminated, 1, 5000);
        // Runs what is still queued, so that a second message or a second unregistration from the
        // repeated report would show in the checks below.
        QCoreApplication::processEvents();
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 QStringList{"Connection to Quor Server has been lost. Quor Admin is terminated."});
        QCOMPARE(FState.Unregistered, 1);
        QVERIFY(!frm->isVisible());
    }

    // Also while a modal editor is open: the editor closes and is freed before the session ends (its
    // window points into the session's catalogues), then the program ends.
    void lostConnectionDuringEditor()
    {
        auto frm = Make();
        QPointer<QDialog> editor;
        Registry.Register(QStringLiteral("TAgentFrm"), [&](TMainFrm &main, const QString &) {
            return main.ShowEditorForm([&] {
                editor = new QDialog;
                // Queued, so the loss is reported only once an event loop runs, which is when the
                // editor is open. With the editor as context object the call is dropped if the
                // editor is deleted first.
                QMetaObject::invokeMethod(
                    editor, [this] { FState.Hooks.ConnectionLost(); }, Qt::QueuedConnection);
                return editor.data();
            });
        });
        // Returns only after the editor has closed, because ShowEditorForm runs it modally. The
        // loss has been reported by then, but the session must still be registered; unregistering
        // follows in the event loop.
        frm->Action("actUserAccounts")->trigger();
        QVERIFY(editor.isNull()); // shown, then released
        QCOMPARE(FState.Unregistered, 0);
        QTRY_COMPARE_WITH_TIMEOUT(FTerminated, 1, 5000);
        QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
        QCOMPARE(FState.Unregistered, 1);
    }

    void cleanCloseUnregistersAndSavesPosition()
    {
        auto frm = Make();
        frm->move(40, 50);
        frm->close();
        QCOMPARE(FState.Unregistered, 1);
        TRegistry reg(KEY_READ);
        QVERIFY(reg.OpenKeyReadOnly(QString::fromLatin1(TMainFrm::PositionKey)));
        // Compared with the position the window really has, not with 40, as the window system may
        // place it elsewhere than move() asked.
        QCOMPARE(reg.ReadInteger(QStringLiteral("AdminXPosition")), frm->x());
        // Closing a second time must not unregister the session again: the count stays 1.
        frm->close();
        QCOMPARE(FState.Unregistered, 1);
    }

    void positionKeptOnScreen()
    {
        {
            // The inner block ends this writer before the window reads the same key.
            TRegistry reg;
            QVERIFY(reg.OpenKey(QString::fromLatin1(TMainFrm::PositionKey), true));
            reg.WriteInteger(QStringLiteral("AdminXPosition"), 5000);
            reg.WriteInteger(QStringLiteral("AdminYPosition"), 10);
        }
        // Not started: FormCreate() alone is enough to place the window, and it is called here so
        // that its result can be checked.
        auto frm = Make(false);
        QVERIFY(frm->FormCreate());
        // The stored value is returned as it was written; the correction is made to the window's
        // placement, not to the setting. With x = 5000 on a 1920 pixel wide screen the frame must
        // still end at the right edge.
        QCOMPARE(frm->LoadWindowPosition(), QPoint(5000, 10));
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(frm->frameGeometry().right() <= work.right() + 1, qPrintable(QString::number(frm->x())));
    }

    // init() has emptied the registry, so the action finds no editor and the user is told so by
    // the action's name.
    void unregisteredEditorIsNotAvailable()
    {
        auto frm = Make();
        frm->Action("actUserAccounts")->trigger();
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 QStringList{"User accounts is not available in this version."});
    }

    void registeredEditorGetsItsTab()
    {
        auto frm = Make();
        QString got;
        Registry.Register(QStringLiteral("TParamFrm"), [&](TMainFrm &, const QString &arg) {
            got = arg;
            return 1;
        });
        // QAction::trigger() does nothing on a disabled action, so it is enabled by hand; the test
        // is about the argument passed to the editor and not about the rights.
        frm->Action("actClassicSysParams")->setEnabled(true);
        frm->Action("actClassicSysParams")->trigger();
        QCOMPARE(got, QStringLiteral("class"));
    }

    // Entrances and menu choices open on the entrances' tab only for an owner of entrances.
    void entranceMenuTab_data()
    {
        QTest::addColumn<int>("entrance");
        QTest::addColumn<QString>("tab");
        QTest::newRow("owns entrances") << int(rlOwn) << "entrance";
        QTest::newRow("modifies entrances") << int(rlModify) << "menu";
        QTest::newRow("menus only") << -1 << "menu";
    }
    void entranceMenuTab()
    {
        QFETCH(int, entrance);
        QFETCH(QString, tab);
        FState.ExtraRights.insert(QStringLiteral("menu"), rlOwn);
        // A row with -1 leaves the key out altogether, which is the case of a user without any
        // right on entrances. The rights have to be in the state before Make(), because the start
        // evaluates them.
        if (entrance >= 0)
            FState.ExtraRights.insert(QStringLiteral("entrance"), entrance);
        auto frm = Make();
        QString got;
        Registry.Register(QStringLiteral("TEntrMenuTaskFrm"), [&](TMainFrm &, const QString &arg) {
            got = arg;
            return 1;
        });
        QAction *a = frm->Action("actEntranceMenuChoice");
        a->setEnabled(true); // the fake user has no whole area
        a->trigger();
        QCOMPARE(got, tab);
    }

    void editorNotReadyIsNotShownButReleased()
    {
        auto frm = Make();
        QPointer<QDialog> dlg;
        // The true flag asks for the ready check. The dialog it refuses gives 0, and the QPointer
        // turning null shows that ShowEditorForm deleted it all the same, so a caller must not
        // keep or delete the dialog itself.
        const int r = frm->ShowEditorForm(
            [&] {
                dlg = new QDialog;
                dlg->setProperty("Tag", 110);
                return dlg.data();
            },
            true);
        QCOMPARE(r, 0);
        QVERIFY(dlg.isNull());
    }

    // After start a failed read asks nothing, stays unknown (rules fail closed) and is tried again.
    void systemParamsFailureAfterStart()
    {
        FState.FailSystemType = true;
        // One answer only, for the question during the start. Without it the default No would end
        // the program, as in systemParamsNoAtStartEnds.
        MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
        auto frm = Make();
        QVERIFY(frm->Started());
        QCOMPARE(MessageBoxHook::ShownTexts().size(), 1); // the start's question, answered Yes
        // 255 stands for "not known yet", apart from 0 and 1. Chat engines, enabled for the same
        // user in startEnablesActions, are disabled in this state.
        QCOMPARE(frm->MultitenantState(), 255);
        QVERIFY(!frm->Action("actChatEngines")->isEnabled()); // fail closed
        const int reads = FState.SystemTypeReads;
        // While the state is unknown, asking reads again: the read counter goes up by one, the
        // answer is false, and no further message is shown.
        QVERIFY(!frm->IsMultitenant());
        QCOMPARE(FState.SystemTypeReads, reads + 1);
        QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
        FState.FailSystemType = false;
        FState.SystemType = QStringLiteral("multitenant");
        // Now the read succeeds, so the state goes from 255 to 1 and the action for multi-tenant
        // systems appears without a restart.
        frm->EnableActionsByRights();
        QCOMPARE(frm->MultitenantState(), 1);
        QVERIFY(frm->Action("actProvision")->isVisible());
        QCOMPARE(FTerminated, 0);
    }

    void systemParamsNoAtStartEnds()
    {
        FState.FailSystemType = true;
        auto frm = Make(); // default answer No
        QCOMPARE(FTerminated, 1);
        QVERIFY(!frm->Started());
    }

    void shortNamesToggle()
    {
        auto frm = Make();
        QVERIFY(!ShowUdataDBNames());
        // One menu item drives two program-wide switches, for database names and for key names.
        // The second trigger below tests switching off and also restores the default for the tests
        // that follow.
        frm->ShortNamesItem()->trigger();
        QVERIFY(ShowUdataDBNames());
        QVERIFY(ShowUdataKeyNames());
        {
            TUdata prio(QString(), QStringLiteral("prio"), QStringLiteral("Priority"), true);
            QCOMPARE(prio.DisplayText(), QStringLiteral("prio \"Priority\""));
        }
        frm->ShortNamesItem()->trigger();
        QVERIFY(!ShowUdataDBNames());
        QVERIFY(!ShowUdataKeyNames());
    }

    // The help address from the server opens only when it is a web address.
    void helpOpensOnlyWebAddresses_data()
    {
        // The start of the address as the server gives it; the page name is appended to it. An
        // empty "opened" means that nothing may reach the document opener.
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("opened");
        QTest::newRow("https") << "https://help.example/"
                               << "https://help.example/c202-quor-admin";
        QTest::newRow("http") << "http://help.example/doc/"
                              << "http://help.example/doc/c202-quor-admin";
        // The scheme is compared without regard to case, and the address that is opened carries it
        // in lower case.
        QTest::newRow("upper-case scheme") << "HTTPS://help.example/"
                                           << "https://help.example/c202-quor-admin";
        QTest::newRow("file") << "file:///usr/bin/"
                              << "";
        QTest::newRow("local program") << "/usr/bin/"
                                       << "";
        QTest::newRow("javascript") << "javascript:alert(1);//"
                                    << "";
        QTest::newRow("mail") << "mailto:help@example.com?"
                              << "";
        QTest::newRow("none") << ""
                              << "";
    }
    void helpOpensOnlyWebAddresses()
    {
        QFETCH(QString, base);
        QFETCH(QString, opened);
        FState.HelpBase = base;
        auto frm = Make();
        QVERIFY(frm->Started());
        frm->HelpItem()->trigger();
        // Compares the whole list, so a second opening would fail as well as a wrong address.
        QCOMPARE(FOpened, opened.isEmpty() ? QStringList() : QStringList{opened});
    }

    // F1 in another (modal) window of the program opens the online help, except on a base dialog's
    // control that shows its own hint (a hint and no help topic) and with a modifier held.
    void helpRequestFromOtherWindows_data()
    {
        QTest::addColumn<bool>("standardForm");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("opened");
        QTest::newRow("plain window") << false << "" << "" << int(Qt::NoModifier) << true;
        QTest::newRow("plain window, control with a hint") << false << "A hint" << "" << int(Qt::NoModifier)
                                                           << true;
        QTest::newRow("base dialog, no hint") << true << "" << "" << int(Qt::NoModifier) << true;
        QTest::newRow("base dialog, hint: its pop-up") << true << "A hint" << "" << int(Qt::NoModifier) << false;
        // A help keyword outweighs the hint: the control then has a help topic, and F1 goes to the
        // online help instead of the pop-up.
        QTest::newRow("base dialog, hint and keyword") << true << "A hint" << "OpenSrcLicenses"
                                                       << int(Qt::NoModifier) << true;
        QTest::newRow("ctrl") << false << "" << "" << int(Qt::ControlModifier) << false;
    }
    void helpRequestFromOtherWindows()
    {
        QFETCH(bool, standardForm);
        QFETCH(QString, hint);
        QFETCH(QString, keyword);
        QFETCH(int, modifiers);
        QFETCH(bool, opened);
        auto frm = Make();
        QVERIFY(frm->Started());
        std::unique_ptr<QWidget> window(standardForm ? new TStandardForm : new QWidget);
        // In a base dialog the control goes into its main panel, where that dialog's controls
        // belong; a plain window takes it directly.
        auto *edit = new QLineEdit(standardForm ? static_cast<TStandardForm *>(window.get())->pnlMain
                                                : window.get());
        edit->setToolTip(hint);
        if (!keyword.isEmpty())
            SetHelpKeyword(edit, keyword);
        // Modal, as the editors are: the main window's own F1 item is out of reach.
        window->setWindowModality(Qt::ApplicationModal);
        window->show();
        window->activateWindow();
        // Focus takes effect only in an active window, so the test waits for activation before
        // setting the focus and pressing the key.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F1, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(FOpened, opened ? QStringList{"https://help.example/c202-quor-admin"} : QStringList());
    }

    // With the desktop's keyboard cues on, every menu down to the submenus underlines its hot keys even
    // where the application style would hide them; off, the menus keep the application's look.
    void keyboardCues_data()
    {
        QTest::addColumn<bool>("cues");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void keyboardCues()
    {
        QFETCH(bool, cues);
        // Set before the window is made, so that its menus start from a style that hides the
        // underlines. QApplication takes ownership of the style and deletes it when the next one
        // is set.
        QApplication::setStyle(new TNoCueStyle(QStyleFactory::create(QStringLiteral("fusion"))));
        {
            // The query is replaced through prepare, before FormCreate(), because the menus get
            // their style during the set-up. The inner block destroys the window before the
            // application style is exchanged below.
            auto frm = Make(true, [cues](TMainFrm &m) { m.SetKeyboardCuesQuery([cues] { return cues; }); });
            QVERIFY(frm->Started());
            QCOMPARE(frm->MenuStyle() != nullptr, cues);
            QList<QWidget *> menus{frm->menuBar()};
            // findChildren() searches recursively, so submenus are included. The size check below
            // makes sure that the loop really covers them and does not pass on an almost empty
            // list.
            for (QMenu *m : frm->menuBar()->findChildren<QMenu *>())
                menus << m;
            QVERIFY(menus.size() > 10);
            QVERIFY(menus.contains(frm->ServiceNodeMenu()));
            for (QWidget *m : menus)
                QCOMPARE(m->style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, m), cues ? 1 : 0);
        }
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    }

    // A window too narrow for its menu bar is widened until the last menu sits on the first line.
    void menuBarFitsOnOneLine()
    {
        auto frm = Make();
        QVERIFY(frm->Started());
        QMenuBar *bar = frm->menuBar();
        const QList<QAction *> menus = bar->actions();
        // A menu bar that is too narrow wraps its entries or hides them. The last entry must
        // therefore have a valid rectangle, the same top as the first and its right edge inside
        // the bar.
        auto fits = [&] {
            const QRect first = bar->actionGeometry(menus.first());
            const QRect last = bar->actionGeometry(menus.last());
            return last.isValid() && last.top() == first.top() && last.right() < bar->width();
        };
        QVERIFY(fits());
        // The fixed window is widened as well, and stays fixed at its new width.
        frm->setFixedWidth(150);
        QVERIFY(!fits());
        QVERIFY(frm->FitMenuWidth());
        QVERIFY(fits());
        // FitMenuWidth() has to raise both limits with the width; otherwise the window would stay
        // at 150 or become resizable.
        QCOMPARE(frm->minimumWidth(), frm->width());
        QCOMPARE(frm->maximumWidth(), frm->width());
        // Lifts the lower limit so that the window can be narrowed by resize(), which tries the
        // case of a window that is not fixed.
        frm->setMinimumWidth(0);
        frm->resize(150, frm->height());
        QVERIFY(!fits());
        QVERIFY(frm->FitMenuWidth());
        QVERIFY(fits());
        // This is the width that FitMenuWidth() chose. Failing at one pixel less proves that it is
        // the smallest that fits, not merely a generous one.
        const int width = frm->width();
        // One pixel less does not fit.
        frm->resize(width - 1, frm->height());
        QVERIFY(!fits());
        frm->resize(width, frm->height());
        // With fewer than two menus nothing can be measured: the width stays.
        for (int i = 1; i < menus.size(); ++i)
            menus.at(i)->setVisible(false);
        // With a single visible menu there is no last entry to compare with the first, so the call
        // returns false and leaves the width at 100.
        frm->resize(100, frm->height());
        QVERIFY(!frm->FitMenuWidth());
        QCOMPARE(frm->width(), 100);
    }

    // The address book hands back the area chosen in it: the session's current area, null for none.
    void addressBookHandsBackItsArea()
    {
        auto frm = Make();
        TOrgArea sales(QStringLiteral("sal"), QStringLiteral("Sales"));
        TOrgArea *give = &sales;
        // The editor hands back its choice through the reference parameter. Capturing give by
        // reference lets one registration serve both triggers: first Sales, then null.
        Registry.RegisterWithArea(QStringLiteral("TPhonebookAdminFrm"),
                                  [&give](TMainFrm &, TOrgArea *&chosen) {
                                      chosen = give;
                                      return 1;
                                  });
        frm->Action("actPhonebookAdmin")->trigger();
        QCOMPARE(FState.CurrentArea, &sales);
        give = nullptr;
        frm->Action("actPhonebookAdmin")->trigger();
        QCOMPARE(FState.CurrentArea, nullptr);
        // Null is passed on as well and not skipped, so both triggers count. It also clears the
        // earlier choice, and no pointer to the local area is left in the state.
        QCOMPARE(FState.CurrentAreaSets, 2);
        QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
    }

    void menusAndToolBar()
    {
        // Neither FormCreate() nor a start is needed: actions, menus and tool tips exist once the
        // window is constructed.
        auto frm = Make(false);
        int count = 0;
        for (const auto &d : AdminActions())
            count += frm->Action(QString::fromLatin1(d.Name)) != nullptr;
        // Counts the table entries for which the window has an action. An action added to or
        // removed from the table needs this number changed too.
        QCOMPARE(count, 87);
        QVERIFY(!frm->ServiceNodeMenu()->menuAction()->isVisible());
        QCOMPARE(frm->Action("actSendMessage")->toolTip(), QStringLiteral("Send message"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The generated moc code is included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TMainFrmTest)
#include "mainfrm_qtest.moc"
