// The password policy of the system: minimum counts read from six system parameters, and the checks a
// new password must pass before it is sent.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class IBatchCallList;

// Six minimums; as counts of a candidate password the same fields hold its length and its characters
// by kind.
struct TPwdMin
{
    int MinLength = 0;
    int MinCharTypes = 0;
    int MinUpper = 0;
    int MinLower = 0;
    int MinDigits = 0;
    int MinSpecialChars = 0;

    bool AllZero() const
    {
        return MinLength == 0 && MinCharTypes == 0 && MinUpper == 0 && MinLower == 0 && MinDigits == 0 &&
               MinSpecialChars == 0;
    }
    bool operator==(const TPwdMin &) const = default;
};

// The names of the six policy parameters, in the order of TPwdMin's fields.
QStringList PasswordPolicyParamNames();

// The policy read from the system parameters in one batch. No value (std::nullopt) when all six are 0:
// there is no policy. Raises when the parameters cannot be read.
std::optional<TPwdMin> ReadPasswordPolicy();

// The counts of a text: its length in UTF-16 units, lower-case (Ll), upper-case (Lu) letters, digits
// (Nd) and other visible characters (every category but Cc, Cf, Cn, Cs, Zl, Zp, Zs); MinCharTypes is
// the number of the four kinds present.
TPwdMin CountPasswordChars(const QString &Password);

// Fails with the hint text for a character above 255; an empty Hint when it passes.
bool CheckLatin1(const QString &Password, QString &Hint);

// The six checks in order (length, digits, upper, lower, non-alphanumeric, categories); the first that
// fails gives its text. Without a policy every non-empty text passes. The empty text never passes (no
// hint: the administrator has typed nothing yet), whatever the policy.
bool CheckPasswordPolicy(const QString &Password, const std::optional<TPwdMin> &Policy, QString &Hint);

// CheckLatin1 and then CheckPasswordPolicy.
bool PasswordAcceptable(const QString &Password, const std::optional<TPwdMin> &Policy, QString &Hint);
