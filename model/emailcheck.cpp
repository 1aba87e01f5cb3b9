/*
 * Decides whether a text has the form of an e-mail address by scanning its characters, without
 * regular expressions or lookups. The full check cuts the text at the separating "@" and hands
 * each half to its own validator, which tries the plain dotted form and the quoted or bracketed
 * one. A stricter check shares only the character-set test and takes neither dots nor quoting. No
 * state is kept apart from two constant character sets, each built on first use.
 */
#include "emailcheck.h"

namespace {

const TCharSet &EmailAtextChars()
{
    // The dot is left out on purpose: IsDotAtom handles it as a separator with position rules of
    // its own.
    static const TCharSet chars = [] {
        TCharSet set({{'0', '9'}, {'A', 'Z'}, {'a', 'z'}});
        set.AddChars(u"!#$%&'*+-/=?^_`{|}~");
        return set;
    }();
    return chars;
}

const TCharSet &EmailSimpleChars()
{
    static const TCharSet chars({{'-', '-'}, {'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}});
    return chars;
}

bool EmailIsWhite(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\n');
}

} // namespace

bool AllCharsInSet(const QString &Text, const TCharSet &Set)
{
    for (QChar c : Text) {
        if (!Set.Contains(c))
            return false;
    }
    return true;
}

bool IsSimpleAddressPart(const QString &Text)
{
    return AllCharsInSet(Text, EmailSimpleChars());
}

bool IsDotAtom(const QString &Text)
{
    const qsizetype n = Text.size();
    if (n == 0)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text[i];
        if (c == QLatin1Char('.')) {
            // Testing i == 0 first keeps Text[i - 1] in range; "a..b" fails at i = 2.
            if (i == 0 || i == n - 1 || Text[i - 1] == QLatin1Char('.'))
                return false;
        } else if (!EmailAtextChars().Contains(c)) {
            return false;
        }
    }
    return true;
}

bool IsQuotedLocalPart(const QString &Text)
{
    const qsizetype n = Text.size();
    if (n < 2 || Text[0] != QLatin1Char('"'))
        return false;
    qsizetype i = 1;
    while (i < n) {
        if (Text[i] == QLatin1Char('\\'))
            i += 2;
        else if (Text[i] == QLatin1Char('"'))
            break;
        else
            ++i;
    }
    return i == n - 1 && Text[i] == QLatin1Char('"');
}

bool IsDomainLiteral(const QString &Text)
{
    const qsizetype n = Text.size();
    if (n <= 1)
        return false;
    qsizetype i = 0;
    while (i < n && EmailIsWhite(Text[i]))
        ++i;
    if (i >= n || Text[i] != QLatin1Char('['))
        return false;
    ++i;
    while (i < n) {
        const QChar c = Text[i];
        if (c == QLatin1Char('[') || c == QLatin1Char(']') || c.unicode() > 126)
            break;
        i += c == QLatin1Char('\\') ? 2 : 1;
    }
    if (i >= n || Text[i] != QLatin1Char(']'))
        return false;
    ++i;
    while (i < n && EmailIsWhite(Text[i]))
        ++i;
    return i == n;
}

bool IsValidLocalPart(const QString &Text)
{
    // The 64 counts the enclosing quotes and backslashes as well.
    if (Text.isEmpty() || Text.size() > 64 || Text.startsWith(QLatin1Char('.')))
        return false;
    return IsQuotedLocalPart(Text) || IsDotAtom(Text);
}

bool IsValidDomain(const QString &Text)
{
    return Text.size() < 256 && (IsDotAtom(Text) || IsDomainLiteral(Text));
}

bool IsValidEmailAddress(const QString &Text)
{
    const qsizetype n = Text.size();
    qsizetype at = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text[i];
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char('@') && !quoted) {
            at = i;
            break;
        }
    }
    // Without a separating "@" the domain stays empty, which IsValidDomain refuses. For "a@b"@c.d,
    // quotes included, the cut is at index 5.
    const QString local = at < 0 ? Text : Text.left(at);
    const QString domain = at < 0 ? QString() : Text.mid(at + 1);
    return IsValidLocalPart(local) && IsValidDomain(domain);
}

bool IsSimpleEmailAddress(const QString &Text)
{
    const qsizetype at = Text.indexOf(QLatin1Char('@'));
    const QString first = at < 0 ? Text : Text.left(at);
    const QString second = at < 0 ? QString() : Text.mid(at + 1);
    // The emptiness tests are needed because IsSimpleAddressPart passes an empty text; a second
    // "@" lands in the second part and fails there.
    return !first.isEmpty() && !second.isEmpty() && IsSimpleAddressPart(first) && IsSimpleAddressPart(second);
}
