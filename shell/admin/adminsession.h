// What Admin's main window needs of the session: log-in, the facts behind the enabling of the
// actions, the socket thread's messages and the end of the session. TAdminUserSession is the
// real one over TAdminUser; tests give the window a fake.
#pragma once

#include "shell/core/adminrights.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TAdminUser;
class TAreaFilterFrame;
class TAreaFilterSession;
class TChooseAreaForm;
class TOrgArea;
class TSplashBaseFrm;
class QWidget;

class IAdminSession
{
public:
    virtual ~IAdminSession() = default;

    // Connection choice, socket connection, log-in, application-server and REST connections;
    // raises on failure (ESessionAbort when the user cancelled).
    virtual void Create() = 0;
    // Areas and access functions.
    virtual void LoadAccess() = 0;
    virtual bool ElevatedAccess() const = 0;
    // The second database is configured and connected but not of the SQL-server kind.
    virtual bool XKQIsNotSQLServer() = 0;
    virtual QString CompanyName() const = 0;
    virtual QString UserId() const = 0;
    virtual bool Connected() const = 0;
    virtual QString OnlineHelpBaseUrl() const = 0;
    // Every fact of the rules except multitenancy and the help address.
    virtual void FillRights(TAdminRightsInput &in) = 0;
    // The value of the system parameter systemType (empty when there is none); raises when the
    // system parameters cannot be read.
    virtual QString ReadSystemType() = 0;
    // Drains the socket thread's queue of messages for the GUI.
    virtual void HandleMessages() = 0;
    // unregisterClient through the socket thread, waited for.
    virtual void UnregisterClient() = 0;
    virtual bool ChangePasswordDialog() = 0;
    // The session's current organisation area (null: none).
    virtual void SetCurrentArea(TOrgArea *area) = 0;
    // What the area filters of the editors work on (installed by the main window after log-in);
    // null when the session has no areas to offer.
    virtual TAreaFilterSession *AreaFilter() { return nullptr; }
    // The TAdminUser behind it, or null (fake sessions).
    virtual TAdminUser *User() { return nullptr; }
    // Whether one of its own calls is below on the stack (a message's box open in it): it is then
    // not freed until that call has returned.
    virtual bool InUse() const { return false; }
};

// What the main window hands the session it creates.
struct TAdminSessionHooks
{
    QWidget *Splash = nullptr;
    std::function<void()> ConnectionLost; // posted to the main window
    std::function<void()> Terminate;      // asks the application to end
    // The command line without the program name; empty: the application's.
    QStringList Arguments;
    // After each successful registerClient (test back ends take the session key).
    std::function<void(const QString &timeStamp, const QByteArray &sessionKey)> Registered;
    // Whether the program has been asked to end (a stop signal): the start then shows no further
    // dialog and ends silently.
    std::function<bool()> EndRequested;
};

using TAdminSessionFactory = std::function<std::unique_ptr<IAdminSession>(const TAdminSessionHooks &hooks)>;

// The area chooser of the log-in (created by the program at start, owned by it); null: the log-in
// makes its own.
void SetAreaChooser(TChooseAreaForm *form);
TChooseAreaForm *AreaChooser();

// The real session: a TAdminUser on the program's command line with the log-in dialogs.
std::unique_ptr<IAdminSession> CreateAdminUserSession(const TAdminSessionHooks &hooks);
