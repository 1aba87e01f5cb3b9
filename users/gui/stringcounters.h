// Counters by name: how many access functions of a role apply to each client type, and how many of
// them to that client type alone.
#pragma once

#include <QList>
#include <QString>

class TStringCounters
{
public:
    struct TCounters
    {
        int Total = 0;
        int Dedicated = 0;
    };

    // The counters of a name, made (both 0) on first use.
    TCounters &GetCounters(const QString &Name);
    int Count() const { return int(FEntries.size()); }
    bool IsEmpty() const { return FEntries.isEmpty(); }
    // The names in ordinal (case-sensitive) order.
    QList<QString> Names() const;

    // One line per name, by Total descending, then Dedicated descending, then name: Indent blanks, Total
    // and Dedicated right-aligned to the digits of the largest Total, "(n dedicated)" and the name;
    // lines joined by CR LF. Empty for no names.
    QString AsText(int Indent) const;

private:
    struct TEntry
    {
        QString Name;
        TCounters Counters;
    };
    QList<TEntry> FEntries; // sorted by name
};
