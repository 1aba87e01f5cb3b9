#pragma once

// How a filter text is matched against an item text: equal, begins with or
// contains, each ignoring case (…Text) or not (…Str). The number of a mode is
// 1 when case-sensitive, plus 2 for "begins with", plus 4 for "contains".

#include <QString>

enum TMatchMode { mmSameText, mmSameStr, mmStartsText, mmStartsStr, mmSubText, mmSubStr };

// Match(FilterText, ItemText).
using TMatchFunction = bool (*)(const QString &filterText, const QString &itemText);

// The match function of a mode number; a number outside 0..5 raises
// ERQException "Invalid filter mode".
TMatchFunction MatchFunctionOf(int modeNumber);

// The mode from its parts, and the parts of a mode.
TMatchMode MakeMatchMode(bool caseSensitive, bool beginsWith, bool contains);
bool IsCaseSensitive(TMatchMode mode);
