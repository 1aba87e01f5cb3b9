/*
 * Checks phone numbers in three forms and filters the text of an edit down to a canonical number.
 * Each Check function stops at the first error, fills err with a message, a 1-based position and a
 * count of characters, and returns false; on success it resets err. The Is functions run the same
 * checks and drop the details, so both always agree. FilterPhoneText stands apart: it reports no
 * errors but removes what does not belong and moves the selection along.
 */
#include "phonesyntax.h"

namespace {

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Returns false so that a check can fill err and leave in one statement.
bool PhoneSyntaxFail(TSyntaxErrorInfo &err, const QString &msg, int index, int count)
{
    err.Msg = msg;
    err.Index = index;
    err.Count = count;
    return false;
}

bool NotAllowed(TSyntaxErrorInfo &err, const QString &text, int pos)
{
    return PhoneSyntaxFail(err,
                           QStringLiteral("Character \"%1\" at position %2 is not allowed.")
                               .arg(text.mid(pos - 1, 1), QString::number(pos)),
                           pos, 1);
}

bool TooShort(TSyntaxErrorInfo &err, const QString &text)
{
    // The position is one past the end, where the next digit would go, and no character is marked.
    return PhoneSyntaxFail(err, QStringLiteral("Too short telephone number"), int(text.size()) + 1, 0);
}

bool Passed(TSyntaxErrorInfo &err)
{
    err = TSyntaxErrorInfo();
    return true;
}

} // namespace

bool CheckCanonicalPhoneNumber(const QString &text, TSyntaxErrorInfo &err)
{
    const int len = int(text.size());
    const bool plus = text.startsWith(u'+');
    // The length is tested first, not counting the plus: "12345" is too short, while "123456" is
    // told that its plus is missing. It also guarantees that text[1] exists below.
    if (len - (plus ? 1 : 0) <= 5)
        return TooShort(err, text);
    if (!plus)
        return PhoneSyntaxFail(err, QStringLiteral("Missing leading \"+\""), 1, 0);
    if (text[1] == u'0')
        return NotAllowed(err, text, 2);
    for (int i = 2; i <= len; ++i) {
        if (!IsDigit(text[i - 1]))
            return NotAllowed(err, text, i);
    }
    return Passed(err);
}

bool IsCanonicalPhoneNumber(const QString &text)
{
    TSyntaxErrorInfo err;
    return CheckCanonicalPhoneNumber(text, err);
}

bool CheckInternationalNumber(const QString &text, TSyntaxErrorInfo &err)
{
    const int len = int(text.size());
    if (len <= 5)
        return TooShort(err, text);
    // The length test above has ruled out an empty text, so text[0] can be read.
    if (text[0] == u'0')
        return NotAllowed(err, text, 1);
    for (int i = 1; i <= len; ++i) {
        if (!IsDigit(text[i - 1]))
            return NotAllowed(err, text, i);
    }
    return Passed(err);
}

bool IsInternationalNumber(const QString &text)
{
    TSyntaxErrorInfo err;
    return CheckInternationalNumber(text, err);
}

bool CheckPhoneNumberSyntax(const QString &text, TSyntaxErrorInfo &err)
{
    const int len = int(text.size());
    if (len == 0)
        return PhoneSyntaxFail(err, QStringLiteral("Invalid phone number"), 0, 0);
    bool open = false;
    bool anyDigit = false;
    // Digits since the last opening parenthesis, or since the start when there is none; anyDigit
    // covers the whole text and is never reset.
    int digits = 0;
    for (int i = 1; i <= len; ++i) {
        const QChar c = text[i - 1];
        const QChar before = i > 1 ? text[i - 2] : QChar();
        if (IsDigit(c)) {
            if (c == u'0' && i == 2 && before == u'+')
                return NotAllowed(err, text, i);
            ++digits;
            anyDigit = true;
        } else if (c == u' ') {
            if (i == 1 || before == u' ' || before == u'+')
                return NotAllowed(err, text, i);
        } else if (c == u'(') {
            // Parentheses do not nest, and one needs a digit somewhere before it, so "(030) 12"
            // fails at position 1.
            if (open || !anyDigit)
                return NotAllowed(err, text, i);
            open = true;
            // Counting starts again here, so "12 ()" ends with 0 digits and is refused, while "12
            // ()34" ends with 2 and passes.
            digits = 0;
        } else if (c == u')') {
            if (!open)
                return NotAllowed(err, text, i);
            open = false;
        } else if (c == u'+') {
            if (i != 1)
                return NotAllowed(err, text, i);
        } else {
            return NotAllowed(err, text, i);
        }
    }
    if (open)
        return PhoneSyntaxFail(err, QStringLiteral("Mismatched parenthesis"), len, 0);
    if (digits == 0)
        return PhoneSyntaxFail(err, QStringLiteral("Invalid phone number"), len, 0);
    return Passed(err);
}

bool IsPhoneNumberSyntaxValid(const QString &text)
{
    TSyntaxErrorInfo err;
    return CheckPhoneNumberSyntax(text, err);
}

TPhoneFilterResult FilterPhoneText(const QString &text, int selStart, int selLength, bool addPlus)
{
    TPhoneFilterResult r;
    QString source = text;
    int start = selStart;
    int length = selLength;
    if (addPlus && !source.isEmpty()) {
        // A text that already starts with a plus has two for a moment; the loop keeps just the
        // first. The start moves by one to stay on the same character.
        source.prepend(u'+');
        ++start;
    }
    const qsizetype plus = source.indexOf(u'+');
    if (plus < 0) {
        r.Emptied = true;
        return r;
    }
    QString kept;
    kept.reserve(source.size());
    // Selection bounds are measured in the source; each dropped character moves them.
    const int origStart = start;
    const int origEnd = start + length;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        bool keep;
        if (i < plus)
            keep = false;
        else if (i == plus)
            keep = true;
        else
            keep = (c >= u'1' && c <= u'9') || (c == u'0' && kept.size() > 1);
        if (keep) {
            kept.append(c);
            continue;
        }
        // A character dropped before the selection shifts its start, one dropped inside shortens
        // it, and one after it changes nothing. With "0046", the cursor at 4 and addPlus, the
        // start goes to 5, then back to 3, the end of "+46".
        if (i < origStart)
            --start;
        else if (i < origEnd)
            --length;
    }
    r.Text = kept;
    r.SelStart = qBound(0, start, int(kept.size()));
    r.SelLength = qBound(0, length, int(kept.size()) - r.SelStart);
    return r;
}
