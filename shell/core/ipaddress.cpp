/*
 * Turns dotted text into four address bytes and words the first error for the user. ParseIPv4
 * walks the text part by part, stops at the first error and returns its 1-based position, or 0 on
 * success. CheckIPAddress calls it and picks the message from that position and the character
 * found there.
 */
#include "ipaddress.h"

namespace {

bool IsBlank(QChar c)
{
    return c.unicode() <= u' ';
}

} // namespace

int ParseIPv4(const QString &text, bool trimParts, TIPv4Address &address)
{
    address = {0, 0, 0, 0};
    const int len = int(text.size());
    int pos = 1; // 1-based start of the current part
    int parts = 0;
    int error = 0;
    bool endedAtDot = false;
    while (parts < 4 && pos <= len && error == 0) {
        int dot = int(text.indexOf(u'.', pos - 1)) + 1; // 1-based, 0 when none
        const int end = dot > 0 ? dot : len + 1;        // one past the part
        endedAtDot = dot > 0;
        int first = pos, last = end - 1; // the part's characters, 1-based
        // The length is tested before trimming, so " 192" fails at its fourth character even with
        // trimParts. This also limits value to three digits.
        if (last - first + 1 >= 4) {
            error = first + 3;
            break;
        }
        if (trimParts) {
            while (first <= last && IsBlank(text[first - 1]))
                ++first;
            while (last >= first && IsBlank(text[last - 1]))
                --last;
        }
        if (last < first) {
            error = end;
            break;
        }
        int value = 0;
        for (int i = first; i <= last && error == 0; ++i) {
            const QChar c = text[i - 1];
            if (c < u'0' || c > u'9')
                error = i;
            else
                value = value * 10 + (c.unicode() - u'0');
        }
        if (error)
            break;
        if (value > 255) {
            error = pos + 2;
            break;
        }
        address[parts++] = quint8(value);
        pos = end + 1;
    }
    // "1.2.3." leaves the loop with three parts and fails at 7, one past its end; an empty text
    // fails at 1.
    if (error == 0 && parts < 4)
        error = len + 1;
    // Four parts and then a dot: the address goes on where it must not.
    if (error == 0 && endedAtDot)
        error = pos - 1;
    // Parts stored before the error are cleared, so a failed call never leaves half an address.
    if (error)
        address = {0, 0, 0, 0};
    return error;
}

bool CheckIPAddress(const QString &text, bool trimParts, TIPv4Address &address, TSyntaxErrorInfo &err)
{
    const int pos = ParseIPv4(text, trimParts, address);
    if (pos == 0) {
        err = TSyntaxErrorInfo();
        return true;
    }
    QString detail;
    int count = 0;
    // Past the end there is no character to quote, so count stays 0.
    if (pos > text.size()) {
        detail = QStringLiteral("Incomplete IP address");
    } else {
        const QString ch = text.mid(pos - 1, 1);
        if (ch == u".") {
            detail = QStringLiteral("Character \"%1\" at position %2 is not a valid integer digit.")
                         .arg(ch, QString::number(pos));
        } else {
            detail = QStringLiteral("Character \"%1\" at position %2 is not allowed.")
                         .arg(ch, QString::number(pos));
            count = 1;
        }
    }
    err.Msg = QStringLiteral("Invalid IP address") + u'\n' + detail;
    err.Index = pos;
    err.Count = count;
    return false;
}
