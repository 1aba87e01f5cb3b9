// admin_random_walk: seeded random walks through Admin's windows against the test servers.
//
//     admin_random_walk --list                                  the actions a walk can open
//     admin_random_walk --action actDomains --seed 80 --steps 60 --end ok
//     admin_random_walk --action actDomains,actRoles --seed 80 --ends ui,signal
//
// --end names one end (apply, ok, cancel, lost, sigterm, sighup, seeded); --ends gives one per walk
// and an action is walked once per entry, where "ui" is one of apply, ok, cancel and lost and
// "signal" one of sigterm and sighup, as each walk's seed chooses. With one walk its seed is the one
// given; with more each gets its own from it. Every walk prints the line that replays it alone.
#include "randomwalk.h"

#include "base/appinfo.h"
#include "shell/admin/adminprogram.h"
#include "shell/kit/signalhandoff.h"
#include "shell/kit/errorhandler.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstdio>
#include <random>

int main(int argc, char *argv[])
{
    // What to do is read before the application object: the list needs none.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--list") == 0) {
            QStringList skipped;
            for (const QString &a : WalkableActions(&skipped))
                std::printf("%s\n", qPrintable(a));
            if (i + 1 < argc && qstrcmp(argv[i + 1], "--skipped") == 0)
                for (const QString &s : std::as_const(skipped))
                    std::printf("skipped %s\n", qPrintable(s));
            return 0;
        }
    }

    SetProgramIdentity(QStringLiteral("Quor Admin"), QStringLiteral("Quor administration client"));
    // The program's log files go to its start-up folder: a folder of the run's own.
    QTemporaryDir workFolder;
    if (workFolder.isValid())
        QDir::setCurrent(workFolder.path());
    TWalkApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quor Admin"));
    ReadAppVersionInfo();
    SetUpAdminProgram();

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption actionOpt(QStringLiteral("action"), QStringLiteral("Actions to walk (comma-separated, or all)."),
                                       QStringLiteral("names"), QStringLiteral("all"));
    const QCommandLineOption seedOpt(QStringLiteral("seed"), QStringLiteral("The seed (default: a fresh one)."),
                                     QStringLiteral("n"));
    const QCommandLineOption stepsOpt(QStringLiteral("steps"), QStringLiteral("Steps in the window."),
                                      QStringLiteral("n"), QStringLiteral("60"));
    const QCommandLineOption endOpt(QStringLiteral("end"), QStringLiteral("How the walk ends."),
                                    QStringLiteral("end"));
    const QCommandLineOption endsOpt(QStringLiteral("ends"), QStringLiteral("One end per walk of each action."),
                                     QStringLiteral("ends"));
    const QCommandLineOption hangOpt(QStringLiteral("hang"), QStringLiteral("Seconds without a step that count as a hang."),
                                     QStringLiteral("s"), QStringLiteral("90"));
    const QCommandLineOption quietOpt(QStringLiteral("quiet"), QStringLiteral("Log the steps of failed walks only."));
    const QCommandLineOption passiveOpt(QStringLiteral("passive"),
                                        QStringLiteral("The oracle compares only; it takes no steps of its own."));
    const QCommandLineOption noOracleOpt(QStringLiteral("no-oracle"),
                                         QStringLiteral("No oracle: the walk asserts only that the program stays sound."));
    const QCommandLineOption restartOpt(QStringLiteral("restart-share"),
                                        QStringLiteral("Percent of the last comparisons made after a restart."),
                                        QStringLiteral("percent"), QString::number(TWalkSpec().RestartShare));
    const QCommandLineOption checkOpt(QStringLiteral("check-share"),
                                      QStringLiteral("Percent of the accepted Apply after which the window is closed to compare."),
                                      QStringLiteral("percent"), QString::number(TWalkSpec().CheckShare));
    const QCommandLineOption workOpt(QStringLiteral("work-share"),
                                     QStringLiteral("Percent of the walks that start by adding an object."),
                                     QStringLiteral("percent"), QString::number(TWalkSpec().WorkShare));
    const QCommandLineOption escapeOpt(QStringLiteral("escape-share"),
                                       QStringLiteral("Percent of the questions answered with Escape and checked."),
                                       QStringLiteral("percent"), QString::number(TWalkSpec().EscapeShare));
    const QCommandLineOption scriptOpt(QStringLiteral("script"),
                                       QStringLiteral("Steps written out, separated by ';', instead of random ones."),
                                       QStringLiteral("steps"));
    parser.addOptions({actionOpt, seedOpt, stepsOpt, endOpt, endsOpt, hangOpt, quietOpt, passiveOpt, noOracleOpt, restartOpt,
                       checkOpt, workOpt, escapeOpt, scriptOpt});
    parser.process(app);

    QStringList actions = parser.value(actionOpt).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (actions == QStringList{QStringLiteral("all")})
        actions = WalkableActions();
    const QStringList known = WalkableActions();
    for (const QString &a : std::as_const(actions)) {
        if (!known.contains(a)) {
            std::fprintf(stderr, "no walkable action %s (see --list)\n", qPrintable(a));
            return 2;
        }
    }
    const std::uint64_t seed = parser.isSet(seedOpt) ? parser.value(seedOpt).toULongLong()
                                                     : QRandomGenerator::system()->generate64() & 0xffffffffffffULL;
    QStringList ends = parser.value(endsOpt).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (ends.isEmpty())
        ends << (parser.isSet(endOpt) ? parser.value(endOpt) : QStringLiteral("seeded"));

    TSignalHandOff endRequests;
    int walks = 0;
    int failed = 0;
    int steps = 0;
    for (const QString &action : std::as_const(actions)) {
        for (int i = 0; i < ends.size(); ++i) {
            TWalkSpec spec;
            spec.Action = action;
            spec.Seed = actions.size() == 1 && ends.size() == 1 ? seed : WalkSeed(seed, walks);
            spec.Steps = parser.value(stepsOpt).toInt();
            spec.HangSeconds = parser.value(hangOpt).toInt();
            spec.Quiet = parser.isSet(quietOpt);
            spec.Compare = !parser.isSet(noOracleOpt);
            spec.Active = spec.Compare && !parser.isSet(passiveOpt);
            spec.RestartShare = parser.value(restartOpt).toInt();
            spec.CheckShare = parser.value(checkOpt).toInt();
            spec.WorkShare = parser.value(workOpt).toInt();
            spec.EscapeShare = parser.value(escapeOpt).toInt();
            spec.Script = parser.value(scriptOpt);
            if (!spec.Script.isEmpty())
                spec.Steps = int(spec.Script.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts).size());
            std::mt19937_64 pick(spec.Seed ^ 0xe4dULL);
            const QString end = ends.at(i);
            bool ok = true;
            if (end == QLatin1String("ui")) {
                static const TWalkEnd ui[] = {TWalkEnd::Apply, TWalkEnd::Ok, TWalkEnd::Cancel, TWalkEnd::Lost};
                spec.End = ui[pick() % std::size(ui)];
            } else if (end == QLatin1String("signal")) {
                spec.End = pick() % 2 ? TWalkEnd::Sighup : TWalkEnd::Sigterm;
            } else {
                spec.End = WalkEndFromName(end, &ok);
            }
            if (!ok) {
                std::fprintf(stderr, "unknown end %s\n", qPrintable(end));
                return 2;
            }
            const TWalkResult r = RunRandomWalk(spec, endRequests);
            ++walks;
            steps += r.StepsTaken;
            if (!r.Ok)
                ++failed;
            std::fprintf(stderr, "walk %s %s: %d steps, %d reopened, %d compared (%d after a restart), %s\n",
                         qPrintable(action), qPrintable(WalkEndName(r.End)), r.StepsTaken, r.Reopened, r.Compared,
                         r.Restarted, r.Ok ? "sound" : "FAILED");
        }
    }
    std::fprintf(stderr, "random walk: %d walks, %d steps, seed %llu\n", walks, steps,
                 static_cast<unsigned long long>(seed));
    std::printf("%d passed, %d failed\n", walks - failed, failed);
    return failed ? 1 : 0;
}
