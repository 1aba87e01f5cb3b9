/*
 * Picks the comparison for a filter mode and builds a mode from its options. The mode numbers are
 * sums of flags, so the order of the enumeration and the sums in MakeMatchMode must stay in step.
 * The caller gets a plain function pointer, which takes the filter text first and the item text
 * second.
 */
#include "matchmode.h"

#include "base/exceptions.h"

#include <QCollator>

namespace {

bool SameText(const QString &f, const QString &s)
{
    return QString::compare(f, s, Qt::CaseInsensitive) == 0;
}

bool SameStr(const QString &f, const QString &s)
{
    return f == s;
}

// Begins-with compares the item's head with the filter in the user's locale.
bool StartsWith(const QString &f, const QString &s, Qt::CaseSensitivity cs)
{
    if (f.isEmpty())
        return true;
    // The head compared is as long as the filter, so a shorter item cannot match.
    if (s.size() < f.size())
        return false;
    QCollator collator;
    collator.setCaseSensitivity(cs);
    return collator.compare(s.left(f.size()), f) == 0;
}

bool StartsText(const QString &f, const QString &s)
{
    return StartsWith(f, s, Qt::CaseInsensitive);
}

bool StartsStr(const QString &f, const QString &s)
{
    return StartsWith(f, s, Qt::CaseSensitive);
}

bool SubText(const QString &f, const QString &s)
{
    return s.contains(f, Qt::CaseInsensitive);
}

bool SubStr(const QString &f, const QString &s)
{
    return s.contains(f, Qt::CaseSensitive);
}

} // namespace

TMatchFunction MatchFunctionOf(int modeNumber)
{
    switch (modeNumber) {
    case mmSameText:
        return SameText;
    case mmSameStr:
        return SameStr;
    case mmStartsText:
        return StartsText;
    case mmStartsStr:
        return StartsStr;
    case mmSubText:
        return SubText;
    case mmSubStr:
        return SubStr;
    default:
        throw ERQException(QStringLiteral("TFilterFrame"), QStringLiteral("MatchFunctionOf"),
                           QStringLiteral("Invalid filter mode"));
    }
}

TMatchMode MakeMatchMode(bool caseSensitive, bool beginsWith, bool contains)
{
    int n = caseSensitive ? 1 : 0;
    // Contains wins when both are set: with case sensitivity that gives 1 + 4 = 5, mmSubStr.
    // Adding 2 as well would give a number no mode has.
    if (contains)
        n += 4;
    else if (beginsWith)
        n += 2;
    return TMatchMode(n);
}

bool IsCaseSensitive(TMatchMode mode)
{
    // The case-sensitive modes are the odd numbers 1, 3 and 5.
    return int(mode) & 1;
}
