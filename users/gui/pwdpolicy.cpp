/*
 * Loads the minimums a new password has to meet and judges a typed text against them. The same
 * struct holds the minimums and the counts of a text, so each check compares one field of two
 * TPwdMin values. ReadPasswordPolicy does the loading; the checks take its result as an argument,
 * so they can run on every keystroke without a read. A verdict comes back as the return value, its
 * reason through Hint, and nothing is kept between calls.
 */
#include "pwdpolicy.h"

#include "base/textutils.h"
#include "model/modelsession.h"
#include "model/sysparams.h"

#include <QChar>

QStringList PasswordPolicyParamNames()
{
    // ReadPasswordPolicy fetches the values by position, 0 to 5, so a name moved here must move
    // there too, or one minimum lands in another's field.
    return {QStringLiteral("pwdMinLength"), QStringLiteral("pwdMinCharTypes"), QStringLiteral("pwdMinUpper"),
            QStringLiteral("pwdMinLower"),  QStringLiteral("pwdMinDigits"),    QStringLiteral("pwdMinSpecialChars")};
}

std::optional<TPwdMin> ReadPasswordPolicy()
{
    TNamedParamList params;
    // The list owns the parameters added below, so they go with it on a normal return and when
    // LoadFromDB raises.
    params.SetOwnsObjects(true);
    for (const QString &name : PasswordPolicyParamNames())
        params.Add(name, ModelSession().AllArea());
    params.LoadFromDB(nullptr);
    auto value = [&params](int index) { return int(TSysParamBase::AsInteger(params.GetItem(index))); };
    TPwdMin policy;
    policy.MinLength = value(0);
    policy.MinCharTypes = value(1);
    policy.MinUpper = value(2);
    policy.MinLower = value(3);
    policy.MinDigits = value(4);
    policy.MinSpecialChars = value(5);
    if (policy.AllZero())
        return std::nullopt;
    return policy;
}

TPwdMin CountPasswordChars(const QString &Password)
{
    TPwdMin counts;
    counts.MinLength = int(Password.size());
    for (const QChar c : Password) {
        switch (c.category()) {
        case QChar::Letter_Lowercase:
            ++counts.MinLower;
            break;
        case QChar::Letter_Uppercase:
            ++counts.MinUpper;
            break;
        case QChar::Number_DecimalDigit:
            ++counts.MinDigits;
            break;
        // These kinds add to the length alone. "Ab1 c" gives length 5, one upper, two lower, one
        // digit, no special character and three kinds. A character outside the BMP is two
        // surrogates: two more in length, nothing else.
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_NotAssigned:
        case QChar::Other_Surrogate:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Separator_Space:
            break;
        default:
            ++counts.MinSpecialChars;
            break;
        }
    }
    counts.MinCharTypes = int(counts.MinDigits > 0) + int(counts.MinLower > 0) + int(counts.MinUpper > 0) +
                          int(counts.MinSpecialChars > 0);
    return counts;
}

bool CheckLatin1(const QString &Password, QString &Hint)
{
    if (FirstCharAbove255(Password) > 0) {
        Hint = QStringLiteral("The password cannot contain other characters than ISO-8859-1 (\"Latin-1\").");
        return false;
    }
    Hint.clear();
    return true;
}

bool CheckPasswordPolicy(const QString &Password, const std::optional<TPwdMin> &Policy, QString &Hint)
{
    Hint.clear();
    if (Password.isEmpty())
        return false;
    if (!Policy)
        return true;
    const TPwdMin counts = CountPasswordChars(Password);
    struct TPwdCheck
    {
        int Count;
        int Minimum;
        const char *Text;
    };
    const TPwdCheck checks[] = {
        {counts.MinLength, Policy->MinLength, "The password must be at least %1 characters long."},
        {counts.MinDigits, Policy->MinDigits, "The password must contain at least %1 digits."},
        {counts.MinUpper, Policy->MinUpper, "The password must contain at least %1 uppercase letters."},
        {counts.MinLower, Policy->MinLower, "The password must contain at least %1 lowercase letters."},
        {counts.MinSpecialChars, Policy->MinSpecialChars,
         "The password must contain at least %1 non-alphanumeric characters."},
        {counts.MinCharTypes, Policy->MinCharTypes,
         "The password must contain characters from at least %1 different categories (numeric, uppercase, "
         "lowercase, non-alphanumeric)."},
    };
    for (const TPwdCheck &check : checks) {
        // A minimum of 0 switches its check off. With minimums of 8 characters and 2 digits,
        // "abc1" fails both, but Hint names the 8 characters, as the loop stops at the first
        // failure.
        if (check.Minimum > 0 && check.Count < check.Minimum) {
            Hint = QString::fromLatin1(check.Text).arg(check.Minimum);
            return false;
        }
    }
    return true;
}

bool PasswordAcceptable(const QString &Password, const std::optional<TPwdMin> &Policy, QString &Hint)
{
    // The order matters: CheckPasswordPolicy clears Hint at its start, so run after a failed
    // CheckLatin1 it would wipe that hint. The && keeps it from running then.
    return CheckLatin1(Password, Hint) && CheckPasswordPolicy(Password, Policy, Hint);
}
