#pragma once

// Small language routines every editor uses: localised yes/no and weekday
// texts, a digits check, the connect-reply word of the central server, and
// the table of directory attribute captions.

#include <QString>
#include <QStringList>

// "Yes" or "No", translated.
QString YesNoText(bool value);
// Whether the text is exactly the translated "Yes".
bool IsYesText(const QString &text);
// 1 "Monday" .. 7 "Sunday", translated; any other number gives an empty text.
QString WeekdayName(int day);
// True when the text is not empty and holds only the digits 0 to 9.
bool IsDigitsOnly(const QString &text);

// The outcome word of the server's connect reply, with its ordinal (scoped:
// error and none would clash with common global names).
enum class TConnectResult {
    maxConcurrentConn = 0,
    connectionRefused = 1,
    protocolVersionNotSupported = 2,
    unknownClient = 3,
    error = 4,
    none = 5
};
// Exact, case-sensitive comparison; an unknown word gives none.
TConnectResult ConnectResultFromText(const QString &text);

// The captions of the 59 directory attributes, indexed like their names.
// Filled (translated) at program start by FillDirAttributeCaptions; before
// that the table is filled on first use.
void FillDirAttributeCaptions();
const QStringList &DirAttributeCaptionTable();
// The caption at the index, empty outside 0..58.
QString DirAttributeCaptionAt(int index);
