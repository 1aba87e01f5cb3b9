/*
 * Checks typed numbers and telephone numbers character by character, and passes model messages on
 * to an information box. The two checks that fill an info structure reset it first, so a result
 * from an earlier call does not linger, and they report the first offending character by its
 * position counted from 1. The box is one shared function guarded by BoxMutex; database errors go
 * both there and to the log.
 */
#include "model/textchecks.h"

#include "base/errortexts.h"
#include "base/logger.h"
#include "base/masterlogger.h"

#include <QMutex>

namespace {

QMutex BoxMutex;
// Created on first use, so it exists even when it is needed while other static objects are still
// being set up.
TModelInfoBox &Box()
{
    static TModelInfoBox box;
    return box;
}

// ASCII digits only. QChar's own test also accepts digits of other scripts, for which subtracting
// u'0' would give wrong values.
bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

bool CheckInteger(const QString &Text, TIntCheckInfo &Info)
{
    Info = TIntCheckInfo();
    if (Text.isEmpty()) {
        Info.Kind = ickEmpty;
        return false;
    }
    qsizetype i = 0;
    bool negative = false;
    if (Text.at(0) == u'+' || Text.at(0) == u'-') {
        negative = Text.at(0) == u'-';
        i = 1;
    }
    qint64 value = 0;
    // The negative range reaches one further, so -2147483648 passes and +2147483648 does not.
    const qint64 limit = negative ? 2147483648LL : 2147483647LL;
    const qsizetype first = i;
    for (; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (!IsDigit(c))
            break;
        value = value * 10 + (c.unicode() - u'0');
        // Checking after each digit keeps value far below the 64-bit range however long the text
        // is. For 2147483648 the loop stops at index 9, reported as position 10.
        if (value > limit)
            break;
    }
    // The second condition catches a sign without digits: a lone + is reported at position 2.
    // Positions are capped at 32767 to fit the 16-bit field.
    if (i < Text.size() || i == first) {
        Info.Kind = ickInvalidChar;
        Info.Position = qint16(qMin<qsizetype>(i + 1, 32767));
        return false;
    }
    return true;
}

bool IsDecimalNumber(const QString &Text)
{
    QString s = Text;
    if (s.startsWith(u'+') || s.startsWith(u'-'))
        s.remove(0, 1);
    // Only the first dot is taken out, so 1.2.3 becomes 12.3 and fails below. A text of .5 passes,
    // and a lone dot is left empty and refused.
    const qsizetype dot = s.indexOf(u'.');
    if (dot >= 0)
        s.remove(dot, 1);
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!IsDigit(c))
            return false;
    }
    return true;
}

bool IsValidPhoneNumber(const QString &Text)
{
    bool plus = false, dash = false, digit = false;
    int counted = 0;
    for (QChar c : Text) {
        if (c == u'\t' || c == u' ')
            continue;
        ++counted;
        if (IsDigit(c)) {
            digit = true;
        } else if (c == u'+' && !plus) {
            plus = true;
        } else if (c == u'-' && !dash && digit) {
            dash = true;
        } else {
            return false;
        }
    }
    // Signs count too: +12-3 has five characters and passes, 12 34 has four and fails. A text of
    // blanks alone passes.
    return counted == 0 || counted >= 5;
}

bool CheckPhoneNumber(const QString &Text, TPhoneCheckInfo &Info)
{
    Info = TPhoneCheckInfo();
    if (Text.isEmpty())
        return true;
    qsizetype i = 0;
    if (Text.at(0) == u'+') {
        i = 1;
    } else if (Text.at(0) == u'-') {
        Info.Position = 1;
        Info.Kind = pckDashAllowed;
        return false;
    }
    bool before = false, dash = false;
    int counted = 0;
    for (; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c == u'\t' || c == u' ' || IsDigit(c) || c == u'#' || c == u'*') {
            before = true;
            ++counted;
        } else if (c == u'-' && before && !dash) {
            dash = true;
        } else {
            Info.Position = qint16(qMin<qsizetype>(i + 1, 32767));
            // The kind depends on what came before: 1a gives pckDashAllowed at position 2, 1-2a
            // gives pckInvalidChar at position 4.
            Info.Kind = (before && !dash) ? pckDashAllowed : pckInvalidChar;
            return false;
        }
    }
    // Blanks count here, but a leading + and the dash do not, so +12 and 1-2 are both too short.
    if (counted == 1 || counted == 2) {
        Info.Kind = pckTooShort;
        Info.Minimum = 3;
        return false;
    }
    return true;
}

void SetModelInfoBox(TModelInfoBox NewBox)
{
    QMutexLocker lock(&BoxMutex);
    Box() = std::move(NewBox);
}

void ShowModelInfo(const QString &Message)
{
    TModelInfoBox box;
    {
        QMutexLocker lock(&BoxMutex);
        // The function is copied under the lock and called outside it, so a box that installs
        // another box does not block on this mutex.
        box = Box();
    }
    if (box)
        box(Message);
}

void ShowDatabaseError(int Code, const QString &ProcedureName, const QString &ParamsText)
{
    if (Code == 0)
        return;
    const QString text = ErrorCodeText(ProcedureName, Code);
    ShowModelInfo(QStringLiteral("An error occurred while accessing the database: %1").arg(text));
    // The message and the parameters go in through one arg call, so a percent marker inside the
    // message is not replaced by the parameters.
    MasterLogger().WriteToLog(QStringLiteral("Udata"), LOG_LVL_WARNING,
                              QStringLiteral("Error in: %1 (%2)  Message: %3  Params: %4")
                                  .arg(ProcedureName)
                                  .arg(Code)
                                  .arg(text, ParamsText));
}
