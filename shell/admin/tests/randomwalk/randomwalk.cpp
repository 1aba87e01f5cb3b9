/*
 * Plays a seeded walk through one Admin window in this process and collects what went wrong.
 * RunRandomWalk settles how the walk ends, builds the line that replays it, gives the program
 * empty settings and test servers, and then runs the main window with a TWalker taking steps from
 * a timer inside the event loop. A second session follows when the walker asked for a restart to
 * compare what was saved. The replay line, the quiet log and Qt's message handler are
 * process-wide, so walks must run one after another. The small functions above it name ends,
 * derive seeds, list actions and record event nesting.
 */
#include "randomwalk.h"
#include "walker.h"

#include "schedules/holidays.h"

using namespace randomwalk;

namespace {
// What a run of the program keeps in the process for its later openings (the windows' layouts, the holidays
// read and their fetch settings), forgotten as a new start of the program has never had it: every walk, and
// the start after a restart, begin as the program does (walks of one process do not lead each other).
void ForgetTheRun()
{
    ClearFormDataList();
    FreeHolidayCache();
    FreeHolidayFetchSettings();
}
// The event loop level at which each event being handled in this thread was delivered, outermost
// first (the test servers deliver theirs in threads of their own).
thread_local std::vector<int> gDeliveryLevels;
} // namespace

// Records the loop level for the time of the delivery, so a handler that lets further events
// through finds its own level still on the stack below theirs.
bool TWalkApplication::notify(QObject *receiver, QEvent *event)
{
    gDeliveryLevels.push_back(QThread::currentThread()->loopLevel());
    // Popped by a destructor, so the entry goes on a normal return and also when an exception
    // leaves the handler; a leftover entry would distort later answers of InsideProgramCode.
    struct TPop
    {
        ~TPop() { gDeliveryLevels.pop_back(); }
    } pop;
    return TExceptionApplication::notify(receiver, event);
}

// Compares the two innermost deliveries. Levels 1, 1 mean the inner event came without a new loop,
// so the answer is true; levels 1, 2 mean a loop was started in between, such as a dialog's, and
// the answer is false. With fewer than two deliveries it is false.
bool TWalkApplication::InsideProgramCode()
{
    const std::size_t n = gDeliveryLevels.size();
    return n >= 2 && gDeliveryLevels[n - 2] == gDeliveryLevels[n - 1];
}

QString WalkEndName(TWalkEnd end)
{
    switch (end) {
    case TWalkEnd::Seeded:
        return QStringLiteral("seeded");
    case TWalkEnd::Apply:
        return QStringLiteral("apply");
    case TWalkEnd::Ok:
        return QStringLiteral("ok");
    case TWalkEnd::Cancel:
        return QStringLiteral("cancel");
    case TWalkEnd::Lost:
        return QStringLiteral("lost");
    case TWalkEnd::Sigterm:
        return QStringLiteral("sigterm");
    case TWalkEnd::Sighup:
        return QStringLiteral("sighup");
    }
    return QString();
}

// Searches through WalkEndName, so the spelling is kept in one place; a new end must be added to
// this list as well to be found. The match is exact, case included. Since "seeded" and an unknown
// name both return Seeded, only ok tells them apart.
TWalkEnd WalkEndFromName(const QString &name, bool *ok)
{
    for (TWalkEnd e : {TWalkEnd::Seeded, TWalkEnd::Apply, TWalkEnd::Ok, TWalkEnd::Cancel, TWalkEnd::Lost,
                       TWalkEnd::Sigterm, TWalkEnd::Sighup}) {
        if (WalkEndName(e) == name) {
            if (ok)
                *ok = true;
            return e;
        }
    }
    if (ok)
        *ok = false;
    return TWalkEnd::Seeded;
}

// Index 0 already adds one full increment, so the first walk does not simply mix the run's seed.
// The arithmetic is unsigned and wraps on overflow by design.
std::uint64_t WalkSeed(std::uint64_t seed, int index)
{
    std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL * std::uint64_t(index + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    // Keeps the low 48 bits, so a seed has at most 15 decimal digits.
    return (z ^ (z >> 31)) & 0xffffffffffffULL; // short enough to type
}

// Registers into a registry of its own, so the global one that a walk uses stays untouched.
QStringList WalkableActions(QStringList *skipped)
{
    TEditorRegistry registry;
    RegisterAdminEditors(registry);
    QStringList walkable;
    for (const TAdminActionDef &d : AdminActions()) {
        const QString name = QString::fromLatin1(d.Name);
        // The class is what stands before the first colon: "TFoo:x" gives "TFoo", and a text
        // without a colon is taken whole.
        const QString formClass = QString::fromLatin1(d.Editor).section(QLatin1Char(':'), 0, 0);
        // actExit is sorted out before the registry is asked; actChangePasswd is accepted by name,
        // whether or not a class is registered for it.
        if (name == QLatin1String("actExit")) {
            if (skipped)
                *skipped << name + QStringLiteral(": leaves the program");
        } else if (name == QLatin1String("actChangePasswd") || registry.IsRegistered(formClass)) {
            walkable << name;
        } else if (skipped) {
            *skipped << name + QStringLiteral(": no window registered (") + formClass + QLatin1Char(')');
        }
    }
    return walkable;
}

TWalkResult RunRandomWalk(const TWalkSpec &spec, TSignalHandOff &endRequests)
{
    TWalkResult result;
    // The end is drawn from a generator of its own. The walker seeds its step generator from the
    // same seed, so a replay that names the end explicitly still draws the same steps.
    std::mt19937_64 ends(spec.Seed ^ 0x5eedULL);
    result.End = spec.End;
    if (result.End == TWalkEnd::Seeded) {
        static const TWalkEnd all[] = {TWalkEnd::Apply, TWalkEnd::Ok, TWalkEnd::Cancel, TWalkEnd::Lost,
                                       TWalkEnd::Sigterm, TWalkEnd::Sighup};
        // Six ends: a draw of 8 gives index 2, Cancel.
        result.End = all[ends() % std::size(all)];
    }
    // Carries the end that was drawn, not "seeded".
    result.Replay = QStringLiteral("admin_random_walk --action %1 --seed %2 --steps %3 --end %4")
                        .arg(spec.Action)
                        .arg(spec.Seed)
                        .arg(spec.Steps)
                        .arg(WalkEndName(result.End));
    // The oracle's settings, where they are not the defaults.
    const TWalkSpec defaults;
    if (!spec.Compare)
        result.Replay += QStringLiteral(" --no-oracle");
    else if (!spec.Active)
        result.Replay += QStringLiteral(" --passive");
    // A share is written only where it differs: a RestartShare of 100 against the default 25 adds
    // " --restart-share 100".
    for (const auto &[value, standard, name] :
         {std::tuple{spec.RestartShare, defaults.RestartShare, "--restart-share"},
          std::tuple{spec.CheckShare, defaults.CheckShare, "--check-share"},
          std::tuple{spec.WorkShare, defaults.WorkShare, "--work-share"},
          std::tuple{spec.EscapeShare, defaults.EscapeShare, "--escape-share"}})
        if (value != standard)
            result.Replay += QStringLiteral(" %1 %2").arg(QLatin1String(name)).arg(value);
    // Quoted because a script holds blanks and semicolons, which a shell would split at.
    if (!spec.Script.isEmpty())
        result.Replay += QStringLiteral(" --script '%1'").arg(spec.Script);
    // Copied into a fixed buffer, cut at 1023 bytes, so that it can still be written while the
    // process is dying.
    SetReplay(result.Replay);
#ifdef QUOR_WALK_ASAN
    // Registered once per process; the callback reads the globals when it runs, so it serves later
    // walks too.
    static bool deathCallback = false;
    if (!deathCallback) {
        __sanitizer_set_death_callback(&PrintReplayOnDeath);
        deathCallback = true;
    }
#endif
    if (!spec.Quiet)
        std::fprintf(stderr, "walk: %s\n", qPrintable(result.Replay));
    else
        gQuietLog = &result.Log;

    // A fresh program: its own settings hives, no stored layouts, real message boxes, nothing
    // opened outside it.
    QTemporaryDir hives;
    // The directory lasts until this function returns, so a second session finds the settings the
    // first one left.
    qputenv("QUOR_USER_HIVE", hives.filePath(QStringLiteral("user.json")).toLocal8Bit());
    qputenv("QUOR_MACHINE_HIVE", hives.filePath(QStringLiteral("machine.json")).toLocal8Bit());
    ForgetTheRun();
    MessageBoxHook::Reset();
    SetUrlOpener([](const QUrl &) { return true; });
    SetCommandRunner([](const QString &, const QStringList &) { return true; });

    QStringList qtProblems;
    QStringList exceptions;
    gQtProblems = &qtProblems;
    gPreviousHandler = qInstallMessageHandler(WalkMessageHandler);
    // Null when the application is of another class; exceptions are then not collected here.
    auto *app = qobject_cast<TExceptionApplication *>(qApp);
    {
        // The servers live in this inner block so that they are gone before the message handler is
        // put back: a Qt warning from their teardown still passes through it.
        TQuorTestServers servers;
        servers.AddUser(TestAdmin());
        QString error;
        if (!servers.LoadDemoData(&error) || !servers.Start()) {
            result.Failures << QStringLiteral("the test servers did not start: ") + error;
        } else {
            servers.ConfigureConnection();
            // Provisioning is offered on a multitenant system only.
            if (spec.Action == QLatin1String("actProvision"))
                servers.Host().Exec(QStringLiteral("UPDATE param SET param_value = 'multitenant' WHERE param_name = 'systemType'"));
            EditorRegistry().Clear();
            RegisterAdminEditors(EditorRegistry());
            // One watch spans both sessions. The walkers hold a reference to it, so it must be
            // declared outside the loop.
            THangWatch watch(spec.HangSeconds);
            std::optional<TWindowSnapshot> restartExpect;
            QString restartWhy;
            for (int session = 1; session <= 2; ++session) {
                if (session == 2) {
                    // The second session needs a snapshot to compare with and a first session
                    // without failures.
                    if (!restartExpect || !result.Failures.isEmpty())
                        break;
                    // As after a restart: what the run kept in the process is gone, the hives stay.
                    ForgetTheRun();
                    EditorRegistry().Clear();
                    RegisterAdminEditors(EditorRegistry());
                    exceptions.clear();
                }
                // Started with a ticket (elevated access), so the windows only elevated access opens are
                // walked too, and every window shows all it can do.
                TMainFrm frm(TestServerSessionFactory(servers, {QStringLiteral("-t"), QStringLiteral("T-4711")}));
                frm.SetDocumentOpener([](const QString &) { return true; });
                TWalker walker(frm, servers, spec, result.End, watch, result);
                // Must come before Begin: it puts the walker in its ending phase, so its first
                // steps open the window to compare instead of walking.
                if (session == 2)
                    walker.CompareAfterRestart(*restartExpect, restartWhy);
                if (app) {
                    app->SetHandler([&exceptions, &walker](const std::exception *e, const QString &trace) {
                        // A database exception counts as the server's refusal, not as a failure.
                        // An exception of unknown type arrives as null, fits neither exemption and
                        // is therefore reported.
                        const bool refusal = e && dynamic_cast<const ERQDatabaseException *>(e);
                        // Once the server has dropped the session, a window still running finds no
                        // connection: that is the lost connection told once more, logged while the program
                        // ends.
                        const bool afterLoss = e && walker.SessionDropped() && dynamic_cast<const ERQException *>(e);
                        const QString what = e ? QString::fromLatin1(typeid(*e).name()) + QStringLiteral(": ") +
                                                     QString::fromUtf8(e->what())
                                               : QStringLiteral("an exception of unknown type");
                        if (afterLoss)
                            walker.Log(QStringLiteral("after the lost connection: ") + what);
                        else if (!refusal)
                            exceptions << what + QStringLiteral("\n") + trace;
                        // Counted or not, the exception still goes on to the Admin event
                        // functions.
                        if (e)
                            AdminEventsException(*e, trace);
                        else
                            AdminEventsUnknownException(trace);
                    });
                }
                // Marks that the program ended itself, which the check after the loop asks for,
                // and leaves exec().
                frm.SetTerminate([&walker] {
                    walker.SetTerminated();
                    QCoreApplication::exit(0);
                });
                // With frm as the context object the connection goes when frm does; endRequests
                // outlives it and serves later sessions and walks.
                QObject::connect(&endRequests, &TSignalHandOff::Requested, &frm,
                                 [&frm](int) { frm.CloseOnRequest(); });
                // Until Started is called the walker only answers message boxes, so a log-in that
                // failed must leave the loop here.
                QObject::connect(&frm, &TMainFrm::StartFinished, &walker, [&walker, &frm](bool ok) {
                    if (!ok || !frm.Started()) {
                        walker.Fail(QStringLiteral("the log-in did not succeed"));
                        QCoreApplication::exit(1);
                        return;
                    }
                    walker.Started();
                });
                // Called before the window is created, and from the level that will call exec():
                // the walker takes the current level plus one as the program's own loop, 0 giving
                // 1. Its timer is then already armed for a box shown during the start.
                walker.Begin();
                const bool created = frm.FormCreate();
                {
                    TAdminDesktop desktop;
                    if (created) {
                        frm.show();
                        QCoreApplication::exec();
                    } else {
                        walker.Fail(QStringLiteral("the main window was not created"));
                    }
                }
                // Interrupted holds while the walker is still in its signalled or lost phase. When
                // its own 30 s bound ran out it has moved to Closing and reported that itself, so
                // the failure is not told twice.
                if (walker.Interrupted() && result.End != TWalkEnd::Lost && !walker.Terminated())
                    walker.Fail(QStringLiteral("the program did not end itself after %1").arg(WalkEndName(result.End)));
                // Not asked after a lost connection, where the server dropped the session itself.
                // The same servers run through both sessions, hence the session number in the
                // call.
                if (result.End != TWalkEnd::Lost &&
                    !servers.Central().WaitForReceived(QStringLiteral("unregisterClient"), session, 10000))
                    walker.Fail(QStringLiteral("the central server received no unregisterClient"));
                for (const TSpMalformedCall &c : servers.Host().MalformedCalls())
                    walker.Fail(QStringLiteral("malformed call ") + c.Procedure + QLatin1Char(' ') + c.Parameter +
                                QStringLiteral(": ") + c.Problem);
                for (const QString &p : std::as_const(qtProblems))
                    walker.Fail(QStringLiteral("Qt: ") + p);
                for (const QString &e : std::as_const(exceptions))
                    walker.Fail(QStringLiteral("exception at the last handler: ") + e);
                // Emptied after reporting, as are the malformed calls, so that the second session
                // does not report them again.
                qtProblems.clear();
                servers.Host().ClearMalformedCalls();
                // Copied out because the walker is destroyed at the end of this pass, before the
                // next one needs them.
                restartExpect = walker.RestartExpect();
                restartWhy = walker.RestartWhy();
                if (restartExpect)
                    walker.Log(QStringLiteral("the program is started again"));
            }
            // The handler writes to exceptions, a local here, so the application must not keep it
            // past the walk.
            if (app)
                app->SetHandler({});
        }
    }
    qInstallMessageHandler(gPreviousHandler);
    // The list it points to is a local of this function.
    gQtProblems = nullptr;
    SetUrlOpener({});
    SetCommandRunner({});
    ClearFormDataList();
    result.Ok = result.Failures.isEmpty();
    // A failure is said before the steps too: a test log cut in its middle still names it.
    if (!result.Ok && spec.Quiet)
        std::fprintf(stderr, "random walk FAILED (%s)\n", qPrintable(result.Failures.join(QStringLiteral("; "))));
    // A walk that is not quiet has printed its steps as they were taken.
    if (!result.Ok && spec.Quiet)
        for (const QString &line : std::as_const(result.Log))
            std::fprintf(stderr, "%s\n", qPrintable(line));
    if (!result.Ok)
        std::fprintf(stderr, "random walk FAILED (%s); replay: %s\n", qPrintable(result.Failures.join(QStringLiteral("; "))),
                     qPrintable(result.Replay));
    // Cleared so that a death after this walk does not name it, and so that gQuietLog does not
    // point into a result that has been handed to the caller.
    gReplay[0] = 0;
    gQuietLog = nullptr;
    return result;
}
