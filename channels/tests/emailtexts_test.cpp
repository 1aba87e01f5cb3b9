// The text tables of e-mail accounts: exact matches only.
#include "emailtexts.h"

#include <gtest/gtest.h>

namespace {

// Pairs the two directions of one text table: Of turns a text into its index and Text turns the
// index back. An Index of -1 means that the text is not in the table.
struct TTextCase
{
    int (*Of)(const QString &);
    QString (*Text)(int);
    const char *Input;
    int Index;
};

} // namespace

// Other letter cases are unknown texts, so "Login" gives -1 where "login" is found.
TEST(EmailTexts, LookedUpExactly)
{
    const TTextCase cases[] = {
        {SmtpMethodOf, SmtpMethodText, "login", smLogin},
        {SmtpMethodOf, SmtpMethodText, "plain", smPlain},
        {SmtpMethodOf, SmtpMethodText, "cram-md5", smCramMd5},
        {SmtpMethodOf, SmtpMethodText, "CRAM-MD5", -1},
        {SmtpMethodOf, SmtpMethodText, "Login", -1},
        {SmtpMethodOf, SmtpMethodText, "", -1},
        {SmtpMethodOf, SmtpMethodText, "ntlm", -1},
        {EmailServerTypeOf, EmailServerTypeText, "email", seEmail},
        {EmailServerTypeOf, EmailServerTypeText, "workItem", seWorkItem},
        {EmailServerTypeOf, EmailServerTypeText, "all", seAll},
        {EmailServerTypeOf, EmailServerTypeText, "workitem", -1},
        {EmailServerTypeOf, EmailServerTypeText, "Email", -1},
        {WorkItemTypeOf, WorkItemTypeText, "", wiNone},
        {WorkItemTypeOf, WorkItemTypeText, "facebook", wiFacebook},
        {WorkItemTypeOf, WorkItemTypeText, "Facebook", -1},
        {WorkItemTypeOf, WorkItemTypeText, "twitter", -1},
    };
    for (const TTextCase &c : cases) {
        const QString input = QString::fromUtf8(c.Input);
        EXPECT_EQ(c.Of(input), c.Index) << c.Input;
        // The way back is tried only for texts that were found, because -1 has no text.
        if (c.Index >= 0) {
            EXPECT_EQ(c.Text(c.Index), input) << c.Input;
        }
    }
    // An index below or past the table gives an empty text. For work items that is also the text
    // of wiNone, so there an empty result alone does not tell a bad index.
    EXPECT_TRUE(SmtpMethodText(-1).isEmpty());
    EXPECT_TRUE(SmtpMethodText(3).isEmpty());
    EXPECT_TRUE(WorkItemTypeText(2).isEmpty());
}
