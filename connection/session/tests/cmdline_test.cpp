// The command line: options in any case, values, the ticket's special rule.
#include "cmdline.h"

#include <gtest/gtest.h>

TEST(CommandLine, OptionsAndValues)
{
    // The key asked for is not always the switch: "-c" is read as connection, "-m" as monitorOnly.
    // Options that expect a value read as empty without one, while plain switches read as "true".
    struct
    {
        QStringList Args;
        QString Key;
        bool Present;
        QString Value;
    } cases[] = {
        {{"-C", "Prod"}, "connection", true, "Prod"},
        {{"junk", "-c", "Prod", "more"}, "connection", true, "Prod"},
        {{"-c"}, "connection", true, ""},
        {{"-AutoRegister"}, "autoRegister", true, "true"},
        {{"-l", "anna", "-P", "pw"}, "pwd", true, "pw"},
        {{"-e", "1234"}, "extension", true, "1234"},
        {{"-m"}, "monitorOnly", true, "true"},
        {{"-autologin"}, "autoLogin", true, "true"},
        {{"-t", "abc"}, "ticket", true, "abc"},
        {{"-t"}, "ticket", true, ""},
        {{"-t", "-sso"}, "ticket", true, ""},
        {{"-t", "-SSO"}, "EnableSingleSignOn", true, "true"},
        {{"-nosso"}, "DisableSingleSignOn", true, "true"},
        // Only the ticket refuses an option as its value.
        {{"-l", "-sso"}, "userId", true, "-sso"},
        {{"sso"}, "EnableSingleSignOn", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        const TCommandLine line(c.Args);
        // Presence and value are checked separately, because a present option may have an empty
        // value, as "-c" alone does.
        EXPECT_EQ(line.Has(c.Key), c.Present);
        EXPECT_EQ(line.Value(c.Key), c.Value);
    }
}

TEST(CommandLine, Readers)
{
    QString user, pwd, ticket;
    // The switch without credentials is refused, and so is a user name without the switch.
    EXPECT_FALSE(TCommandLine({"-autoregister"}).GetAutoRegisterCredentials(user, pwd));
    EXPECT_FALSE(TCommandLine({"-l", "anna"}).GetAutoRegisterCredentials(user, pwd));
    ASSERT_TRUE(
        TCommandLine({"-autoregister", "-l", "anna", "-p", "pw"}).GetAutoRegisterCredentials(user, pwd));
    EXPECT_EQ(user, "anna");
    EXPECT_EQ(pwd, "pw");
    EXPECT_FALSE(TCommandLine(QStringList()).GetTicket(ticket));
    // True means only that the option was given; the caller must check for an empty ticket itself.
    EXPECT_TRUE(TCommandLine({"-t"}).GetTicket(ticket));
    EXPECT_TRUE(ticket.isEmpty());
    EXPECT_TRUE(TCommandLine({"-sso"}).SsoRequestedOnCommandLine());
    EXPECT_FALSE(TCommandLine({"-sso"}).SsoRefusedOnCommandLine());
    // FromArguments takes the list with the program name first, the constructor takes it without.
    EXPECT_EQ(TCommandLine::FromArguments({"/usr/bin/admin", "-c", "X"}).GetCommandLineConnection(), "X");
    // Adding or removing an option means changing this count.
    EXPECT_EQ(TCommandLine::Options().size(), 10);
}
