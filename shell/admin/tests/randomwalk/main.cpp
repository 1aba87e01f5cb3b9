// admin_random_walk: seeded random walks through Admin's windows against the test servers.
//
//     admin_random_walk --list                                  the actions a walk can open
//     admin_random_walk --action actDomains --seed 80 --steps 60 --end ok
//     admin_random_walk --action actDomains,actRoles --seed 80 --ends ui,signal
//
// --end names one end (apply, ok, cancel, lost, sigterm, sighup, seeded); --ends gives one per walk
// and an action is walked once per entry, where "ui" is one of apply, ok, cancel and lost and
// "signal" one of sigterm and sighup, as each walk's seed chooses. With one walk an action its seed is
// the one given; with more each gets its own from it, as with that action alone. Every walk prints the
// line that replays it alone.
//
//     admin_random_walk --replay "actDomains 4711 100 ok oracle" --replay "actDomains 815 100 lost"
//
// replays kept walks (the lines of walk_replays in the CMakeLists.txt) one after another in this
// process, each as its own command line would, and names the line of a walk that failed.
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
#include <vector>

namespace {

// The options of a walk: those of the command line, and of each kept walk that --replay names.
struct TWalkOptions
{
    QCommandLineOption Action{QStringLiteral("action"), QStringLiteral("Actions to walk (comma-separated, or all)."),
                              QStringLiteral("names"), QStringLiteral("all")};
    QCommandLineOption Seed{QStringLiteral("seed"), QStringLiteral("The seed (default: a fresh one)."),
                            QStringLiteral("n")};
    QCommandLineOption Steps{QStringLiteral("steps"), QStringLiteral("Steps in the window."), QStringLiteral("n"),
                             QStringLiteral("60")};
    QCommandLineOption End{QStringLiteral("end"), QStringLiteral("How the walk ends."), QStringLiteral("end")};
    QCommandLineOption Ends{QStringLiteral("ends"), QStringLiteral("One end per walk of each action."),
                            QStringLiteral("ends")};
    QCommandLineOption Hang{QStringLiteral("hang"), QStringLiteral("Seconds without a step that count as a hang."),
                            QStringLiteral("s"), QStringLiteral("90")};
    QCommandLineOption Quiet{QStringLiteral("quiet"), QStringLiteral("Log the steps of failed walks only.")};
    QCommandLineOption Passive{QStringLiteral("passive"),
                               QStringLiteral("The oracle compares only; it takes no steps of its own.")};
    QCommandLineOption NoOracle{QStringLiteral("no-oracle"),
                                QStringLiteral("No oracle: the walk asserts only that the program stays sound.")};
    QCommandLineOption Restart{QStringLiteral("restart-share"),
                               QStringLiteral("Percent of the last comparisons made after a restart."),
                               QStringLiteral("percent"), QString::number(TWalkSpec().RestartShare)};
    QCommandLineOption Check{QStringLiteral("check-share"),
                             QStringLiteral("Percent of the accepted Apply after which the window is closed to compare."),
                             QStringLiteral("percent"), QString::number(TWalkSpec().CheckShare)};
    QCommandLineOption Work{QStringLiteral("work-share"), QStringLiteral("Percent of the walks that start by adding an object."),
                            QStringLiteral("percent"), QString::number(TWalkSpec().WorkShare)};
    QCommandLineOption Escape{QStringLiteral("escape-share"),
                              QStringLiteral("Percent of the questions answered with Escape and checked."),
                              QStringLiteral("percent"), QString::number(TWalkSpec().EscapeShare)};
    QCommandLineOption Script{QStringLiteral("script"),
                              QStringLiteral("Steps written out, separated by ';', instead of random ones."),
                              QStringLiteral("steps")};
    QCommandLineOption Replay{QStringLiteral("replay"),
                              QStringLiteral("A kept walk, \"ACTION SEED STEPS END [OPTIONS]\" (OPTIONS: the oracle's, "
                                             "\"oracle\" for their defaults; none: --passive); repeated, each "
                                             "replays in turn in this process, before any --action."),
                              QStringLiteral("line")};

    QList<QCommandLineOption> All() const
    {
        return {Action, Seed, Steps, End, Ends, Hang, Quiet, Passive, NoOracle, Restart, Check, Work, Escape, Script, Replay};
    }

    // The walk the parsed options describe, its action, seed and end aside.
    TWalkSpec Spec(const QCommandLineParser &Parser) const
    {
        TWalkSpec spec;
        spec.Action = Parser.value(Action);
        spec.Seed = Parser.value(Seed).toULongLong();
        spec.Steps = Parser.value(Steps).toInt();
        spec.HangSeconds = Parser.value(Hang).toInt();
        spec.Quiet = Parser.isSet(Quiet);
        spec.Compare = !Parser.isSet(NoOracle);
        spec.Active = spec.Compare && !Parser.isSet(Passive);
        spec.RestartShare = Parser.value(Restart).toInt();
        spec.CheckShare = Parser.value(Check).toInt();
        spec.WorkShare = Parser.value(Work).toInt();
        spec.EscapeShare = Parser.value(Escape).toInt();
        spec.Script = Parser.value(Script);
        if (!spec.Script.isEmpty())
            spec.Steps = int(spec.Script.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts).size());
        return spec;
    }
};

// The walk's end from its name: "ui" is one of apply, ok, cancel and lost, "signal" one of sigterm and
// sighup, as the walk's seed chooses. False for an unknown name.
bool ChooseEnd(TWalkSpec &Spec, const QString &End)
{
    std::mt19937_64 pick(Spec.Seed ^ 0xe4dULL);
    if (End == QLatin1String("ui")) {
        static const TWalkEnd ui[] = {TWalkEnd::Apply, TWalkEnd::Ok, TWalkEnd::Cancel, TWalkEnd::Lost};
        Spec.End = ui[pick() % std::size(ui)];
        return true;
    }
    if (End == QLatin1String("signal")) {
        Spec.End = pick() % 2 ? TWalkEnd::Sighup : TWalkEnd::Sigterm;
        return true;
    }
    bool ok = true;
    Spec.End = WalkEndFromName(End, &ok);
    return ok;
}

} // namespace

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

    const TWalkOptions options;
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions(options.All());
    parser.process(app);

    const QStringList known = WalkableActions();
    std::vector<TWalkSpec> specs;
    QStringList lines; // per spec: the kept line it replays, or nothing
    const QStringList replays = parser.values(options.Replay);
    for (const QString &line : replays) {
        // ACTION SEED STEPS END [OPTIONS]: the oracle's options of the walk, "oracle" alone for their
        // defaults; none: it compares only.
        QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 4) {
            std::fprintf(stderr, "a replay line is ACTION SEED STEPS END [OPTIONS]: %s\n", qPrintable(line));
            return 2;
        }
        QStringList args{QCoreApplication::arguments().value(0), QStringLiteral("--action"), fields.at(0),
                         QStringLiteral("--seed"), fields.at(1), QStringLiteral("--steps"), fields.at(2),
                         QStringLiteral("--end"), fields.at(3)};
        QStringList own = fields.mid(4);
        if (parser.isSet(options.NoOracle))
            own = {QStringLiteral("--no-oracle")};
        else if (own.isEmpty())
            own = {QStringLiteral("--passive")};
        own.removeAll(QStringLiteral("oracle"));
        QCommandLineParser one;
        one.addOptions(options.All());
        if (!one.parse(args + own) || !one.positionalArguments().isEmpty() || one.isSet(options.Replay) ||
            one.isSet(options.Ends)) {
            std::fprintf(stderr, "replay line %s: %s\n", qPrintable(line), qPrintable(one.errorText()));
            return 2;
        }
        TWalkSpec spec = options.Spec(one);
        spec.Quiet = parser.isSet(options.Quiet);
        spec.HangSeconds = parser.value(options.Hang).toInt();
        if (!known.contains(spec.Action) || !ChooseEnd(spec, one.value(options.End))) {
            std::fprintf(stderr, "replay line %s: no walkable action or end of that name (see --list)\n",
                         qPrintable(line));
            return 2;
        }
        specs.push_back(spec);
        lines << line;
    }

    QStringList actions = parser.value(options.Action).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!replays.isEmpty() && !parser.isSet(options.Action))
        actions.clear(); // the kept walks alone
    else if (actions == QStringList{QStringLiteral("all")})
        actions = known;
    for (const QString &a : std::as_const(actions)) {
        if (!known.contains(a)) {
            std::fprintf(stderr, "no walkable action %s (see --list)\n", qPrintable(a));
            return 2;
        }
    }
    const std::uint64_t seed = parser.isSet(options.Seed) ? parser.value(options.Seed).toULongLong()
                                                          : QRandomGenerator::system()->generate64() & 0xffffffffffffULL;
    QStringList ends = parser.value(options.Ends).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (ends.isEmpty())
        ends << (parser.isSet(options.End) ? parser.value(options.End) : QStringLiteral("seeded"));
    // Each action's walks take their seeds from the seed as they would with that action alone, so an
    // action walks the same steps whichever actions share its process.
    for (const QString &action : std::as_const(actions)) {
        int index = 0;
        for (const QString &end : std::as_const(ends)) {
            TWalkSpec spec = options.Spec(parser);
            spec.Action = action;
            spec.Seed = ends.size() == 1 ? seed : WalkSeed(seed, index);
            ++index;
            if (!ChooseEnd(spec, end)) {
                std::fprintf(stderr, "unknown end %s\n", qPrintable(end));
                return 2;
            }
            specs.push_back(spec);
            lines << QString();
        }
    }

    // One walk after another in this process, each on test servers and settings of its own.
    TSignalHandOff endRequests;
    int walks = 0;
    int failed = 0;
    int steps = 0;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const TWalkResult r = RunRandomWalk(specs[i], endRequests);
        ++walks;
        steps += r.StepsTaken;
        if (!r.Ok)
            ++failed;
        std::fprintf(stderr, "walk %s %s: %d steps, %d reopened, %d compared (%d after a restart), %s\n",
                     qPrintable(specs[i].Action), qPrintable(WalkEndName(r.End)), r.StepsTaken, r.Reopened,
                     r.Compared, r.Restarted, r.Ok ? "sound" : "FAILED");
        if (!r.Ok && !lines.at(qsizetype(i)).isEmpty())
            std::fprintf(stderr, "the kept walk \"%s\" FAILED\n", qPrintable(lines.at(qsizetype(i))));
    }
    std::fprintf(stderr, "random walk: %d walks, %d steps, seed %llu\n", walks, steps,
                 static_cast<unsigned long long>(seed));
    std::printf("%d passed, %d failed\n", walks - failed, failed);
    return failed ? 1 : 0;
}
