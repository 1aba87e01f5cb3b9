// Message code against the size of what it handles: cutting many messages out of one read
// (TParser::GetNextMsg) and writing a long literal full of characters to escape (TKeyValueList to
// text). Each is timed at a small and an eight times larger size, next to a floor measured in the
// same run (a plain scan or copy of the same bytes). Linear code keeps the time per byte (or per
// message) about the same at both sizes: the ratios of the larger to the smaller stay near 1.
#include "benchmain.h"
#include "benchtools.h"
#include "connection/gravonmsg.h"
#include "connection/msgparser.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <functional>
#include <utility>

namespace message_bench {

namespace {

const QByteArray OneMessage = "{[event~ok~F]~keepAlive=[(a=1~b=\"x\")]}";

double CutMs(int messages)
{
    QByteArray data;
    data.reserve(OneMessage.size() * messages);
    for (int i = 0; i < messages; ++i)
        data += OneMessage;
    QByteArray buffer;
    QString text;
    int cut = 0;
    QElapsedTimer clock;
    clock.start();
    while (TParser::GetNextMsg(text, data, buffer))
        ++cut;
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (cut != messages)
        qFatal("cut %d of %d messages", cut, messages);
    return ms;
}

// The floor: finding each message's end in the same bytes.
double ScanMs(int messages)
{
    QByteArray data;
    for (int i = 0; i < messages; ++i)
        data += OneMessage;
    QElapsedTimer clock;
    clock.start();
    qsizetype from = 0;
    int found = 0;
    QString text;
    while ((from = data.indexOf('}', from)) >= 0) {
        ++from;
        ++found;
        text = QString::fromUtf8(data.constData(), qMin<qsizetype>(from, 64));
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (found < messages)
        qFatal("scan found %d", found);
    return ms;
}

QString EscapedText(qsizetype size)
{
    // Every other character needs an escape on the wire (quotes, braces, backslashes).
    static const QString pattern = QStringLiteral("a\"b{c}d\\");
    QString text;
    text.reserve(size);
    while (text.size() < size)
        text += pattern;
    return text;
}

double LiteralMs(qsizetype size)
{
    const QString value = EscapedText(size);
    TKeyValueList kv;
    kv.SetAsLiteral("text", value);
    QElapsedTimer clock;
    clock.start();
    const QString wire = kv.ToText();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (wire.size() < value.size())
        qFatal("short wire text");
    return ms;
}

// The floor: one copy of the text with a character appended per character.
double CopyMs(qsizetype size)
{
    const QString value = EscapedText(size);
    QElapsedTimer clock;
    clock.start();
    QString copy;
    copy.reserve(value.size() * 2);
    for (QChar c : value) {
        if (c == QLatin1Char('"'))
            copy += QLatin1Char('\\');
        copy += c;
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (copy.size() < value.size())
        qFatal("short copy");
    return ms;
}

// Side and Floor (each timing itself, without its set-up) alternately, five times each after one
// untimed run of each, which goes first alternating too.
std::pair<TBenchStat, TBenchStat> AlternateTimed(const std::function<double()> &Side,
                                                 const std::function<double()> &Floor)
{
    Side();
    Floor();
    QList<double> a, b;
    for (int i = 0; i < 5; ++i) {
        for (int k = 0; k < 2; ++k) {
            if ((i + k) % 2 == 0)
                a << Side();
            else
                b << Floor();
        }
    }
    return {BenchStatOf(a), BenchStatOf(b)};
}

} // namespace

int Main(int, char **)
{
    QTextStream out(stdout);
    const int small = 10000, large = 80000;
    out << "medians of five alternating runs of each side and its floor\n";
    const auto [cutS, scanS] = AlternateTimed([&] { return CutMs(small); }, [&] { return ScanMs(small); });
    const auto [cutL, scanL] = AlternateTimed([&] { return CutMs(large); }, [&] { return ScanMs(large); });
    const double cutSmall = cutS.Median, cutLarge = cutL.Median, scanSmall = scanS.Median,
                 scanLarge = scanL.Median;
    out << QString("GetNextMsg: %1 messages %2 ms, %3 messages %4 ms; per message larger/smaller %5 "
                   "(floor %6); against the floor %7x at %3\n")
               .arg(small)
               .arg(cutSmall, 0, 'f', 1)
               .arg(large)
               .arg(cutLarge, 0, 'f', 1)
               .arg((cutLarge / large) / (cutSmall / small), 0, 'f', 2)
               .arg((scanLarge / large) / (scanSmall / small), 0, 'f', 2)
               .arg(cutLarge / scanLarge, 0, 'f', 1);
    out << "  at " << large << ": " << BenchVersusText(cutL, scanL) << "\n";
    const qsizetype textSmall = 1 << 20, textLarge = 8 << 20;
    const auto [litS, copyS] =
        AlternateTimed([&] { return LiteralMs(textSmall); }, [&] { return CopyMs(textSmall); });
    const auto [litL, copyL] =
        AlternateTimed([&] { return LiteralMs(textLarge); }, [&] { return CopyMs(textLarge); });
    const double litSmall = litS.Median, litLarge = litL.Median, copySmall = copyS.Median,
                 copyLarge = copyL.Median;
    out << QString("Literal to wire: 1 MB %1 ms, 8 MB %2 ms; per byte larger/smaller %3 (floor %4); "
                   "against the floor %5x at 8 MB\n")
               .arg(litSmall, 0, 'f', 1)
               .arg(litLarge, 0, 'f', 1)
               .arg((litLarge / 8) / litSmall, 0, 'f', 2)
               .arg((copyLarge / 8) / copySmall, 0, 'f', 2)
               .arg(litLarge / copyLarge, 0, 'f', 1);
    out << "  at 8 MB: " << BenchVersusText(litL, copyL) << "\n";
    return 0;
}

} // namespace message_bench

QUOR_BENCH_MAIN(message_bench)
