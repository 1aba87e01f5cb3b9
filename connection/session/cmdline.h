// The session's command line: the options the client programs share, read
// case-insensitively. Arguments that are not options are skipped; an option
// that takes a value takes the next argument (none at the end). "-t" takes
// the next argument only when that one is not itself an option.
#pragma once

#include <QString>
#include <QStringList>

class TCommandLine
{
public:
    explicit TCommandLine(const QStringList &Arguments = {});

    // The program name first, as QCoreApplication::arguments() gives it.
    static TCommandLine FromArguments(const QStringList &ArgumentsWithProgram);

    // Key set by an option ("autoLogin", "userId", "pwd", "extension", "connection", "ticket",
    // "monitorOnly", "EnableSingleSignOn", "DisableSingleSignOn", "autoRegister"); empty when absent.
    QString Value(const QString &Key) const;
    bool Has(const QString &Key) const;

    // "-autoregister" together with "-l": true with the user name and password.
    bool GetAutoRegisterCredentials(QString &UserName, QString &Password) const;
    bool SsoRequestedOnCommandLine() const;
    bool SsoRefusedOnCommandLine() const;
    // "-c": the named connection; empty when none.
    QString GetCommandLineConnection() const;
    // "-t": true when given; Ticket empty when it has no value (ask for one).
    bool GetTicket(QString &Ticket) const;

    // The ten options.
    static const QStringList &Options();

private:
    struct TEntry
    {
        QString Key;
        QString Value;
    };
    QList<TEntry> FEntries;
};
