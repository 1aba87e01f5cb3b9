/*
 * Turns program arguments into a list of key and value entries and answers questions about them. A
 * fixed table maps each option to its key and says whether it takes a value; the constructor walks
 * the arguments once against it, and the query methods search the resulting list. An option that
 * was given without its value still leaves an entry, so Has and Value can differ.
 */
#include "cmdline.h"

namespace {

struct TOptionDef
{
    const char *Option;
    const char *Key;
    bool TakesValue;
};

constexpr TOptionDef OptionDefs[] = {
    {"-autologin", "autoLogin", false},
    {"-autoregister", "autoRegister", false},
    {"-l", "userId", true},
    {"-p", "pwd", true},
    {"-e", "extension", true},
    {"-c", "connection", true},
    {"-t", "ticket", true},
    {"-m", "monitorOnly", false},
    {"-sso", "EnableSingleSignOn", false},
    {"-nosso", "DisableSingleSignOn", false},
};

// Compares the whole argument regardless of case: "-L" matches "-l", but "-lanna" matches nothing.
// The result points into the static table, or is null.
const TOptionDef *FindOption(const QString &Argument)
{
    for (const TOptionDef &def : OptionDefs) {
        if (Argument.compare(QLatin1String(def.Option), Qt::CaseInsensitive) == 0) {
            return &def;
        }
    }
    return nullptr;
}

} // namespace

TCommandLine::TCommandLine(const QStringList &Arguments)
{
    // Arguments that match no option are skipped. "-l anna -m" gives userId = "anna" and
    // monitorOnly = "true".
    for (int i = 0; i < Arguments.size(); ++i) {
        const TOptionDef *def = FindOption(Arguments.at(i));
        if (!def) {
            continue;
        }
        TEntry entry{QLatin1String(def->Key), QString()};
        if (!def->TakesValue) {
            entry.Value = QStringLiteral("true");
        } else if (i + 1 < Arguments.size()) {
            const bool isTicket = entry.Key == QLatin1String("ticket");
            // A value is normally taken even if it looks like an option, so "-l -m" gives userId =
            // "-m". A ticket is the exception: "-t -m" leaves the ticket empty and -m is read as
            // an option of its own.
            if (!isTicket || !FindOption(Arguments.at(i + 1))) {
                // Advancing i here keeps the value from being examined as an option in the next
                // round.
                entry.Value = Arguments.at(++i);
            }
        }
        FEntries.append(entry);
    }
}

TCommandLine TCommandLine::FromArguments(const QStringList &ArgumentsWithProgram)
{
    // Drops the program name, which is the first argument.
    return TCommandLine(ArgumentsWithProgram.mid(1));
}

const QStringList &TCommandLine::Options()
{
    static const QStringList options = [] {
        QStringList list;
        for (const TOptionDef &def : OptionDefs) {
            list.append(QLatin1String(def.Option));
        }
        return list;
    }();
    return options;
}

QString TCommandLine::Value(const QString &Key) const
{
    QString value;
    for (const TEntry &entry : FEntries) {
        if (entry.Key == Key) {
            // The search goes on after a match, so the last occurrence of a repeated option wins.
            // An absent key gives an empty string, as does an option without its value.
            value = entry.Value;
        }
    }
    return value;
}

bool TCommandLine::Has(const QString &Key) const
{
    for (const TEntry &entry : FEntries) {
        if (entry.Key == Key) {
            return true;
        }
    }
    return false;
}

bool TCommandLine::GetAutoRegisterCredentials(QString &UserName, QString &Password) const
{
    // Both -autoregister and -l are needed; otherwise the output parameters stay untouched. The
    // password may come back empty, since -p is not checked.
    if (Value(QStringLiteral("autoRegister")) != QLatin1String("true") || !Has(QStringLiteral("userId"))) {
        return false;
    }
    UserName = Value(QStringLiteral("userId"));
    Password = Value(QStringLiteral("pwd"));
    return true;
}

bool TCommandLine::SsoRequestedOnCommandLine() const
{
    return Value(QStringLiteral("EnableSingleSignOn")) == QLatin1String("true");
}

bool TCommandLine::SsoRefusedOnCommandLine() const
{
    return Value(QStringLiteral("DisableSingleSignOn")) == QLatin1String("true");
}

QString TCommandLine::GetCommandLineConnection() const
{
    return Value(QStringLiteral("connection"));
}

bool TCommandLine::GetTicket(QString &Ticket) const
{
    // Tests presence rather than content, so a bare -t returns true with an empty Ticket.
    if (!Has(QStringLiteral("ticket"))) {
        return false;
    }
    Ticket = Value(QStringLiteral("ticket"));
    return true;
}
