/*
 * Keeps named pairs of counters in a list sorted by name, so a lookup is a binary search and a
 * missing name goes in at its place. The text form sorts a copy, which leaves that order intact.
 */
#include "stringcounters.h"

#include <QStringList>

#include <algorithm>

// The reference points into the list itself: a later call that inserts another name can invalidate
// it.
TStringCounters::TCounters &TStringCounters::GetCounters(const QString &Name)
{
    auto it = std::lower_bound(FEntries.begin(), FEntries.end(), Name,
                               [](const TEntry &e, const QString &n) { return e.Name < n; });
    if (it == FEntries.end() || it->Name != Name)
        it = FEntries.insert(it, TEntry{Name, {}});
    return it->Counters;
}

QList<QString> TStringCounters::Names() const
{
    QList<QString> names;
    for (const TEntry &e : FEntries)
        names << e.Name;
    return names;
}

QString TStringCounters::AsText(int Indent) const
{
    if (FEntries.isEmpty())
        return QString();
    QList<TEntry> sorted = FEntries;
    std::stable_sort(sorted.begin(), sorted.end(), [](const TEntry &a, const TEntry &b) {
        if (a.Counters.Total != b.Counters.Total)
            return a.Counters.Total > b.Counters.Total;
        if (a.Counters.Dedicated != b.Counters.Dedicated)
            return a.Counters.Dedicated > b.Counters.Dedicated;
        return a.Name < b.Name;
    });
    const int largest = sorted.first().Counters.Total;
    // Both number columns share this width: with totals 120 and 7 it is 3, so 7 gets two blanks in
    // front.
    const int width = int(QString::number(std::max(largest, 0)).size());
    QStringList lines;
    for (const TEntry &e : sorted)
        lines << QStringLiteral("%1%2 (%3 dedicated) %4")
                     .arg(QString(Indent, QLatin1Char(' ')))
                     .arg(e.Counters.Total, width)
                     .arg(e.Counters.Dedicated, width)
                     .arg(e.Name);
    return lines.join(QStringLiteral("\r\n"));
}
