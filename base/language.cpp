/*
 * Turns small values into translated texts, and some texts back into values. The translations are
 * looked up at each call, except for the directory captions, which are kept in one shared list.
 * That list is filled by FillDirAttributeCaptions or, if still empty, by the first reader.
 */
#include "language.h"

#include "constants.h"

#include <QCoreApplication>

namespace {

// Built on the first call, so it does not depend on the order in which statics are initialised.
QStringList &CaptionTable()
{
    static QStringList table;
    return table;
}

} // namespace

QString YesNoText(bool value)
{
    return value ? QCoreApplication::translate("Language", "Yes")
                 : QCoreApplication::translate("Language", "No");
}

bool IsYesText(const QString &text)
{
    // Compares with the language in force now; a "Yes" made under another translation does not
    // match.
    return text == QCoreApplication::translate("Language", "Yes");
}

QString WeekdayName(int day)
{
    switch (day) {
    case 1:
        return QCoreApplication::translate("Language", "Monday");
    case 2:
        return QCoreApplication::translate("Language", "Tuesday");
    case 3:
        return QCoreApplication::translate("Language", "Wednesday");
    case 4:
        return QCoreApplication::translate("Language", "Thursday");
    case 5:
        return QCoreApplication::translate("Language", "Friday");
    case 6:
        return QCoreApplication::translate("Language", "Saturday");
    case 7:
        return QCoreApplication::translate("Language", "Sunday");
    default:
        return QString();
    }
}

bool IsDigitsOnly(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        // An explicit range, because QChar::isDigit would also accept the digits of other scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

TConnectResult ConnectResultFromText(const QString &text)
{
    static const struct
    {
        const char *Word;
        TConnectResult Result;
    } words[] = {{"none", TConnectResult::none},
                 {"error", TConnectResult::error},
                 {"connectionRefused", TConnectResult::connectionRefused},
                 {"protocolVersionNotSupported", TConnectResult::protocolVersionNotSupported},
                 {"maxConcurrentConn", TConnectResult::maxConcurrentConn},
                 {"unknownClient", TConnectResult::unknownClient}};
    for (const auto &w : words) {
        if (text == QLatin1String(w.Word))
            return w.Result;
    }
    return TConnectResult::none;
}

void FillDirAttributeCaptions()
{
    // Assigns the whole list, so a repeated call replaces the captions and does not append to
    // them.
    CaptionTable() = DirAttributeCaptions();
}

const QStringList &DirAttributeCaptionTable()
{
    if (CaptionTable().isEmpty())
        FillDirAttributeCaptions();
    return CaptionTable();
}

QString DirAttributeCaptionAt(int index)
{
    const QStringList &table = DirAttributeCaptionTable();
    return index >= 0 && index < table.size() ? table[index] : QString();
}
