// Admin's start: from process start to the main window shown and enabled, against the local test
// back end (three servers in this process), with the time of each step of the start.
#include "benchmain.h"
#include "benchtools.h"
#include "shell/admin/mainfrm.h"

#include "base/gui/messagedialogs.h"
#include "testserver/fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <map>
#include <unistd.h>

namespace admin_start_bench {

namespace {

// Milliseconds since the process started (from /proc/self/stat).
double MsSinceProcessStart()
{
    // Returns -1 when either proc file cannot be opened, and Main then prints that value as the
    // time.
    QFile f(QStringLiteral("/proc/self/stat"));
    QFile up(QStringLiteral("/proc/uptime"));
    if (!f.open(QIODevice::ReadOnly) || !up.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The process name stands in parentheses and may itself hold blanks or a ')', so the split
    // starts two characters after the last ')'. The list then begins with field 3 of the line,
    // which puts field 22 at index 19.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble(); // field 22 of the whole line
    const double uptime = up.readAll().split(' ').value(0).toDouble();
    // Uptime is in seconds and the start time in clock ticks since boot. With 100 ticks a second,
    // an uptime of 5000.50 and a start at tick 500000 give 0.5 s, so 500 ms.
    return (uptime - startTicks / double(sysconf(_SC_CLK_TCK))) * 1000.0;
}

// Samples in milliseconds by phase text, filled by TTimedSession and shared by the sessions of all
// runs, so they add up over the whole process. The map sorts by text, so the report lists phases
// alphabetically and not in call order.
std::map<QString, std::vector<double>> gPhases;

// Times each call of the session the main window makes.
class TTimedSession : public IAdminSession
{
public:
    // Takes ownership of the real session; each override forwards to it.
    explicit TTimedSession(std::unique_ptr<IAdminSession> inner) : FInner(std::move(inner)) {}
    // Runs f and files its duration under name. The sample is stored by a destructor, so one body
    // serves calls with and without a result, and a call left by an exception is counted too.
    template <typename F> auto Time(const char *name, F f)
    {
        QElapsedTimer t;
        t.start();
        struct TRec
        {
            const char *N;
            QElapsedTimer &T;
            // Runs after the return value of f has been made. rec is declared after t and so
            // destroyed before it, which keeps the reference T valid here.
            ~TRec() { gPhases[QString::fromLatin1(N)].push_back(T.nsecsElapsed() / 1e6); }
        } rec{name, t};
        return f();
    }
    void Create() override
    {
        Time("session Create (connect, log-in, REST)", [&] { FInner->Create(); });
    }
    void LoadAccess() override
    {
        Time("LoadAccess (areas, rights)", [&] { FInner->LoadAccess(); });
    }
    // Plain getters such as this one are forwarded without timing; only the overrides that go
    // through Time appear as phases in the report.
    bool ElevatedAccess() const override { return FInner->ElevatedAccess(); }
    bool XKQIsNotSQLServer() override
    {
        return Time("XKQIsNotSQLServer", [&] { return FInner->XKQIsNotSQLServer(); });
    }
    QString CompanyName() const override { return FInner->CompanyName(); }
    QString UserId() const override { return FInner->UserId(); }
    bool Connected() const override { return FInner->Connected(); }
    QString OnlineHelpBaseUrl() const override { return FInner->OnlineHelpBaseUrl(); }
    void FillRights(TAdminRightsInput &in) override
    {
        Time("FillRights (agent flag, second db)", [&] { FInner->FillRights(in); });
    }
    QString ReadSystemType() override
    {
        return Time("ReadSystemType (system parameters)", [&] { return FInner->ReadSystemType(); });
    }
    // Not timed, so its cost shows only in the total if it is called during the start.
    void HandleMessages() override { FInner->HandleMessages(); }
    void UnregisterClient() override
    {
        Time("UnregisterClient (at close)", [&] { FInner->UnregisterClient(); });
    }
    bool ChangePasswordDialog() override { return FInner->ChangePasswordDialog(); }
    void SetCurrentArea(TOrgArea *area) override { FInner->SetCurrentArea(area); }
    TAreaFilterSession *AreaFilter() override { return FInner->AreaFilter(); }
    TAdminUser *User() override { return FInner->User(); }

private:
    std::unique_ptr<IAdminSession> FInner;
};

// "12.3 ms (11.9-13.0 over 10)" of a phase's samples.
QString StatText(const std::vector<double> &Samples)
{
    return BenchStatText(BenchStatOf(QList<double>(Samples.begin(), Samples.end())));
}

} // namespace

int Main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Both variables point into the temporary directory, which is deleted at the end of Main. They
    // are set before the servers and the form exist, so that code reading them later finds these
    // paths.
    qputenv("QUOR_USER_HIVE", dir.filePath(QStringLiteral("user.json")).toLocal8Bit());
    qputenv("QUOR_MACHINE_HIVE", dir.filePath(QStringLiteral("machine.json")).toLocal8Bit());
    MessageBoxHook::Activate();
    // Text that is not a number gives 0 from atoi and is raised to 1; without an argument there
    // are 10 runs.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QTextStream out(stdout);
    std::vector<double> total;
    std::vector<double> create;
    double firstFromProcess = -1;
    for (int run = 0; run < runs; ++run) {
        // Servers, user and form are new in each run. The form is declared later and so destroyed
        // first, which matters because its session callbacks hold a reference to servers.
        TQuorTestServers servers;
        TFixtureUser user;
        user.Name = QStringLiteral("admin");
        user.Password = QStringLiteral("bench-Pass1");
        servers.AddUser(user);
        if (!servers.Start()) {
            out << "test servers did not start\n";
            return 1;
        }
        servers.ConfigureConnection();
        // Started only now, so bringing up the servers is not part of the form's times.
        QElapsedTimer t;
        t.start();
        // The form gets a factory in place of a finished session. The factory copies the form's
        // hooks, adds the log-in arguments and the registration callback, and wraps the real
        // session for timing.
        TMainFrm frm([&servers](const TAdminSessionHooks &hooks) -> std::unique_ptr<IAdminSession> {
            TAdminSessionHooks h = hooks;
            h.Arguments = {QStringLiteral("-autoregister"), QStringLiteral("-l"), QStringLiteral("admin"),
                           QStringLiteral("-p"), QStringLiteral("bench-Pass1")};
            // Hands the session id and key from the registration to the test servers, which run in
            // this same process.
            h.Registered = [&servers](const QString &ts, const QByteArray &key) {
                servers.SetGatewaySession(ts, key);
            };
            return std::make_unique<TTimedSession>(CreateAdminUserSession(h));
        });
        // The terminate callback does nothing, because the process has to live on for the next
        // run.
        frm.SetTerminate([] {});
        frm.FormCreate();
        // Covers the form's constructor as well as FormCreate, as the timer was started before
        // both.
        create.push_back(t.nsecsElapsed() / 1e6);
        QSignalSpy spy(&frm, &TMainFrm::StartFinished);
        frm.show();
        // wait runs the event loop for up to 30 seconds and counts only signals that arrive while
        // it waits, so the start has to finish after show has returned. Started is checked as
        // well, since the signal alone does not prove success.
        if (!spy.wait(30000) || !frm.Started()) {
            out << "start failed: " << MessageBoxHook::ShownTexts().join(QStringLiteral(" | ")) << "\n";
            return 1;
        }
        total.push_back(t.nsecsElapsed() / 1e6);
        // Only the first run can be measured from process start. The figure also holds the set-up
        // of the first test servers.
        if (run == 0)
            firstFromProcess = MsSinceProcessStart();
        // Closed after the total was taken, so the work of closing does not count as start time.
        frm.close();
    }
    out << "Admin start against the local test servers, " << runs
        << " runs, medians with their spread (no floor: the start has none)\n";
    out << QStringLiteral("  process start to first main window enabled: %1 (first run, includes loading)\n")
               .arg(firstFromProcess, 0, 'f', 1);
    out << QStringLiteral("  main window created to enabled:              %1\n").arg(StatText(total));
    out << QStringLiteral("    FormCreate (splash, captions, position):   %1\n").arg(StatText(create));
    // The negative width pads the name on the right to 44 characters, which lines up the figures.
    // A phase called several times in one run has more samples than there are runs.
    for (const auto &[name, v] : gPhases)
        out << QStringLiteral("    %1 %2\n").arg(name + QLatin1Char(':'), -44).arg(StatText(v));
    return 0;
}

} // namespace admin_start_bench

QUOR_BENCH_MAIN(admin_start_bench)
