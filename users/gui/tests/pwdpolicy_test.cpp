// The password policy checks on texts: the counts by Unicode category, the six checks in order with
// their texts, the Latin-1 limit, and no policy.
#include "users/gui/pwdpolicy.h"

#include <gtest/gtest.h>

namespace {

TPwdMin PwdPolicy(int Length, int CharTypes, int Upper, int Lower, int Digits, int Special)
{
    return TPwdMin{Length, CharTypes, Upper, Lower, Digits, Special};
}

} // namespace

TEST(PasswordPolicy, CountsByCategory)
{
    struct Case
    {
        QString Text;
        TPwdMin Counts; // length, kinds, upper, lower, digits, non-alphanumeric
    } cases[] = {
        {QStringLiteral("abc 12"), PwdPolicy(6, 2, 0, 3, 2, 0)},
        {QStringLiteral("Ab1!"), PwdPolicy(4, 4, 1, 1, 1, 1)},
        {QString(QChar(233)), PwdPolicy(1, 1, 0, 1, 0, 0)},                     // e acute: lower case
        {QString(QChar(178)) + QChar(215), PwdPolicy(2, 1, 0, 0, 0, 2)},        // superscript two, times
        {QString(QChar(160)) + QChar(173), PwdPolicy(2, 0, 0, 0, 0, 0)},        // no-break space, soft hyphen
        {QStringLiteral("\t_"), PwdPolicy(2, 1, 0, 0, 0, 1)},                   // control not counted
        {QString(), PwdPolicy(0, 0, 0, 0, 0, 0)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CountPasswordChars(c.Text), c.Counts) << c.Text.toStdString();
}

TEST(PasswordPolicy, ChecksInOrderWithTheirTexts)
{
    const QString categories = QStringLiteral(
        "The password must contain characters from at least 3 different categories (numeric, uppercase, "
        "lowercase, non-alphanumeric).");
    struct Case
    {
        TPwdMin Policy;
        QString Text;
        bool Passes;
        QString Hint;
    } cases[] = {
        // A space counts towards the length but is not a non-alphanumeric character.
        {PwdPolicy(6, 0, 0, 0, 0, 0), QStringLiteral("abc 12"), true, QString()},
        {PwdPolicy(6, 0, 0, 0, 0, 1), QStringLiteral("abc 12"), false,
         QStringLiteral("The password must contain at least 1 non-alphanumeric characters.")},
        {PwdPolicy(0, 3, 0, 0, 0, 0), QStringLiteral("abc123"), false, categories},
        {PwdPolicy(0, 3, 0, 0, 0, 0), QStringLiteral("abc123."), true, QString()},
        // The first failing check names itself: length before digits before upper before lower.
        {PwdPolicy(10, 4, 1, 1, 2, 1), QStringLiteral("abc"), false,
         QStringLiteral("The password must be at least 10 characters long.")},
        {PwdPolicy(2, 4, 1, 1, 2, 1), QStringLiteral("abc"), false,
         QStringLiteral("The password must contain at least 2 digits.")},
        {PwdPolicy(2, 4, 1, 1, 0, 1), QStringLiteral("abc"), false,
         QStringLiteral("The password must contain at least 1 uppercase letters.")},
        {PwdPolicy(0, 0, 0, 2, 0, 0), QStringLiteral("ABc"), false,
         QStringLiteral("The password must contain at least 2 lowercase letters.")},
        {PwdPolicy(0, 0, 0, 1, 0, 0), QString(QChar(233)), true, QString()},
        {PwdPolicy(0, 0, 0, 0, 0, 2), QString(QChar(178)) + QChar(215), true, QString()},
        {PwdPolicy(2, 0, 0, 0, 0, 1), QString(QChar(160)) + QChar(173), false,
         QStringLiteral("The password must contain at least 1 non-alphanumeric characters.")},
        {PwdPolicy(2, 0, 0, 0, 0, 0), QString(QChar(160)) + QChar(173), true, QString()},
    };
    for (const Case &c : cases) {
        QString hint = QStringLiteral("stale");
        EXPECT_EQ(CheckPasswordPolicy(c.Text, c.Policy, hint), c.Passes) << c.Text.toStdString();
        EXPECT_EQ(hint, c.Hint) << c.Text.toStdString();
    }
}

TEST(PasswordPolicy, Latin1AndNoPolicy)
{
    const QString latin1 = QStringLiteral("The password cannot contain other characters than ISO-8859-1 (\"Latin-1\").");
    struct Case
    {
        std::optional<TPwdMin> Policy;
        QString Text;
        bool Passes;
        QString Hint;
    } cases[] = {
        // Above 255 is refused before the policy is looked at.
        {PwdPolicy(20, 0, 0, 0, 0, 0), QStringLiteral("ab\u20ACcd"), false, latin1},
        {std::nullopt, QStringLiteral("\u0100"), false, latin1},
        {std::nullopt, QString(QChar(255)), true, QString()},
        {std::nullopt, QStringLiteral(" "), true, QString()},
        // Nothing typed is never a password, whatever the policy.
        {std::nullopt, QString(), false, QString()},
        {PwdPolicy(1, 0, 0, 0, 0, 0), QString(), false, QString()},
    };
    for (const Case &c : cases) {
        QString hint = QStringLiteral("stale");
        EXPECT_EQ(PasswordAcceptable(c.Text, c.Policy, hint), c.Passes) << c.Text.toStdString();
        EXPECT_EQ(hint, c.Hint) << c.Text.toStdString();
    }
    EXPECT_TRUE(PwdPolicy(0, 0, 0, 0, 0, 0).AllZero());
    EXPECT_FALSE(PwdPolicy(0, 0, 0, 0, 0, 1).AllZero());
}
