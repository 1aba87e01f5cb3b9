// The test server's pairing of a list sent as "type~name~type~name..." (or "name~value~..."): a quick text
// stored with 1,000, 8,000 and 64,000 macros (QuicktextAdd, then QuicktextChange with as many), and an
// e-mail account stored with as many parameters (AEmailSetAccount3). Each size is timed as the median of
// alternating samples; the ratio of each size's time to the one before is printed (8 for a pairing linear
// in the list's length, 64 for one that pairs every item with every other).
#include "benchmain.h"
#include "benchtools.h"

#include "sphost.h"
#include "gatewaytestbed.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTextStream>

#include <memory>

namespace pairing_bench {

namespace {

// The session every timed call below runs under. Its agent name admin has to match the agent row
// and the quicktext right that Main inserts.
const TSpSession BenchAdmin{QStringLiteral("admin"), QStringLiteral("Bench Co")};

// "a~b~a~b..." with Pairs pairs.
QString PairList(int Pairs, const QString &First, const QString &Second)
{
    // The tilde goes before every pair but the first, so the list neither starts nor ends with
    // one. PairList(2, "p%1", "v%1") gives "p0~v0~p1~v1", and 0 pairs give an empty string.
    QString list;
    // The 8 extra characters per pair pay for two tildes and the digits, so the string need not
    // grow while it is filled. At 64,000 pairs of "p%1" and "v%1" that is 3 + 3 + 8 = 14, just
    // what "p63999~v63999~" takes.
    list.reserve(Pairs * (First.size() + Second.size() + 8));
    for (int i = 0; i < Pairs; ++i) {
        if (i > 0)
            list += QLatin1Char('~');
        // A text without a %1 is used as it stands. Calling arg on it would leave it unchanged but
        // print a Qt warning for each pair.
        list += (First.contains(QLatin1String("%1")) ? First.arg(i) : First) + QLatin1Char('~') +
                (Second.contains(QLatin1String("%1")) ? Second.arg(i) : Second);
    }
    return list;
}

// Turns a result into a yes or no: code 0 passes silently, any other code is printed after the
// name of the call.
bool Ok(const TSpResult &Result, const char *What, QTextStream &Out)
{
    if (Result.Code == 0)
        return true;
    Out << What << " failed: " << Result.Code << '\n';
    return false;
}

} // namespace

int Main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    TSpHost host;
    // OR IGNORE lets the setup go on when an agent row that conflicts with this one is already
    // there.
    host.Exec(QStringLiteral("INSERT OR IGNORE INTO agent (agent_name, first_name, last_name) VALUES ('admin', 'A', 'B')"));
    // The agent gets the right own on the object class quicktext, before the first quick text is
    // added.
    host.Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                             "object_class_name, object_class_gui_description) VALUES ('admin', 'own', 'Own', "
                             "'quicktext', 'Quick texts')"));
    out << "pairing_bench: the test server's pairing of listed items; load " << BenchLoadText() << '\n';
    // Medians of the size before. Zero means there is none yet, so the first size prints no ratio.
    double previousText = 0, previousAccount = 0;
    // Runs on over all sizes and is never set back, so the 3 sizes of 5 samples use the numbers 1
    // to 15. Each sample thus stores a quick text and an account of its own instead of meeting one
    // from an earlier sample.
    int round = 0;
    // Each size must stay 8 times the one before, as the ratios 8 and 64 (8 squared) in the
    // closing line rest on that step.
    for (const int items : {1000, 8000, 64000}) {
        // These texts have no %1, so the same pair is repeated throughout; the parameters below
        // are numbered and all differ.
        const QString macros = PairList(items, QStringLiteral("builtinMacro"), QStringLiteral("agentFirstName"));
        const QString params = PairList(items, QStringLiteral("p%1"), QStringLiteral("v%1"));
        QList<double> textMs, accountMs;
        bool failed = false;
        // A failure ends the loop after the current sample, and the exit code is then decided
        // below it.
        for (int sample = 0; sample < 5 && !failed; ++sample) {
            ++round;
            QElapsedTimer clock;
            clock.start();
            // The reply's quicktext_name is asked for because the change below has to address the
            // quick text just stored.
            const TSpResult added = host.Call(
                TSpCall{QStringLiteral("QuicktextAdd"),
                        ClientInputs(QStringLiteral("QuicktextAdd"),
                                     {{QStringLiteral("orgarea_name"), QStringLiteral("nor")},
                                      {QStringLiteral("acronym"), QStringLiteral("bench%1").arg(round)},
                                      {QStringLiteral("quicktext"), QStringLiteral("text")},
                                      {QStringLiteral("macro_list"), macros}}),
                        {QStringLiteral("quicktext_name")},
                        {}},
                BenchAdmin);
            failed = !Ok(added, "QuicktextAdd", out);
            // Sends the same number of macros again to the quick text named in the reply above, so
            // one sample pairs the list twice.
            const TSpResult changed = host.Call(
                TSpCall{QStringLiteral("QuicktextChange"),
                        ClientInputs(QStringLiteral("QuicktextChange"),
                                     {{QStringLiteral("quicktext_name"),
                                       added.OutParams.value(QStringLiteral("quicktext_name")).toString()},
                                      {QStringLiteral("acronym"), QStringLiteral("bench%1").arg(round)},
                                      {QStringLiteral("quicktext"), QStringLiteral("text changed")},
                                      {QStringLiteral("macro_list"), macros}}),
                        {},
                        {}},
                BenchAdmin);
            // With the add already failed, the short circuit skips Ok here, so only the first
            // failure of a sample is printed. The same holds for the account below.
            failed = failed || !Ok(changed, "QuicktextChange", out);
            // One figure for the add and the change together, with the building of their inputs.
            textMs << clock.nsecsElapsed() / 1e6;
            // Starts anew so that the account's time holds nothing of the two quick text calls.
            clock.restart();
            // Of the inputs only the numbered address and param_list vary, so param_list is the
            // one input that grows with the size.
            const TSpResult account = host.Call(
                TSpCall{QStringLiteral("AEmailSetAccount3"),
                        ClientInputs(QStringLiteral("AEmailSetAccount3"),
                                     {{QStringLiteral("active_user"), QStringLiteral("admin")},
                                      {QStringLiteral("orgarea_name"), QStringLiteral("nor")},
                                      {QStringLiteral("account"), QStringLiteral("bench%1@quor.test").arg(round)},
                                      {QStringLiteral("user_id"), QStringLiteral("bench")},
                                      {QStringLiteral("pwd"), QString()},
                                      {QStringLiteral("pop_name"), QStringLiteral("pop.quor.test")},
                                      {QStringLiteral("pop_port"), QStringLiteral("110")},
                                      {QStringLiteral("smtp_name"), QString()},
                                      {QStringLiteral("email_server_type"), QStringLiteral("email")},
                                      {QStringLiteral("return_address"), QString()},
                                      {QStringLiteral("public_address_list"), QString()},
                                      {QStringLiteral("workitem_type"), QString()},
                                      {QStringLiteral("param_list"), params}}),
                        {},
                        {}},
                BenchAdmin);
            failed = failed || !Ok(account, "AEmailSetAccount3", out);
            accountMs << clock.nsecsElapsed() / 1e6;
        }
        // Leaves before any statistics, so a size with a failed call prints no figures.
        if (failed)
            return 1;
        const TBenchStat text = BenchStatOf(textMs), acc = BenchStatOf(accountMs);
        out << items << " macros, added and changed: " << BenchStatText(text);
        // A median of 16 ms after one of 2 ms prints "8.00x the size before".
        if (previousText > 0)
            out << ", " << QString::number(text.Median / previousText, 'f', 2) << "x the size before";
        out << '\n' << items << " e-mail parameters: " << BenchStatText(acc);
        if (previousAccount > 0)
            out << ", " << QString::number(acc.Median / previousAccount, 'f', 2) << "x the size before";
        out << '\n';
        // Shows this size's lines before the next size, with 8 times the items, starts.
        out.flush();
        previousText = text.Median;
        previousAccount = acc.Median;
    }
    out << "(8x the size: 8 for a pairing linear in the list's length, 64 for one quadratic)\n";
    return 0;
}

} // namespace pairing_bench

QUOR_BENCH_MAIN(pairing_bench)
