// What the organisation model needs of the logged-in session: rights, the
// session's areas, the server's public key, the second database, the
// administration log, single REST calls and late-bound application-server
// methods. The session object implements it and installs itself; tests
// install small fakes. Without an installed session a default one answers:
// no rights, no areas, no second database, REST calls through VQConnection().
#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include "base/batchcall.h"
#include "connection/appsrvroad.h"

#include <memory>

class TRQMessage;
class TSyncMsg;

class IProviderDataSet;
class TRQObject;
class TRQObjectList;
class TOrgArea;
class TRole;
struct TJSONHandle;

// Access levels of the rights "execute", "view", "modify" and "own".
enum TAccessLevel { alExecute = 0, alView = 1, alModify = 2, alOwn = 3 };

class TModelSession
{
public:
    virtual ~TModelSession() = default;

    // --- Rights ---
    // The user's access function of that object class grants at least the level.
    virtual bool HasAccess(int Level, const QString &FunctionName) const;
    // The user's level (0 execute .. 3 own) of the access function of that object class; -1 when the
    // user lacks it.
    virtual int AccessLevel(const QString &FunctionName) const;
    // Logged in with a one-time ticket for elevated access.
    virtual bool HasElevatedAccess() const;

    // --- Areas and roles ---
    // The all-areas area (empty key name, "[All]"); system parameters carry it. May be null.
    virtual TOrgArea *AllArea() const;
    // One of the session's organisation areas by key name; null when the session does not hold it.
    virtual TOrgArea *FindArea(const QString &Name) const;
    // Reads the session's areas again (the current area kept by key). The default does nothing.
    virtual void ReloadAreas() {}
    // The pseudo area "[None]" (empty key name) of system-wide objects. May be null.
    virtual TOrgArea *NoneArea() const;
    // The area the user works in now (the area filter's choice); null when none is chosen.
    virtual TOrgArea *CurrentOrgArea() const { return nullptr; }
    // One of the user's roles by display name; null.
    virtual TRole *FindRoleByGuiName(const QString &GuiName) const;
    // The organisation areas the user may work in, refreshed; empty by default.
    virtual TRQObjectList &GetAccessibleAreas();
    virtual QString ActiveUser() const;
    virtual QString WorkPlaceId() const;
    // A client parameter of the session (empty when it has none of that name).
    virtual QString ClientParameter(const QString &Name) const { (void)Name; return QString(); }

    // --- Secrets ---
    // The text encrypted with the central server's public key, as text. The default refuses
    // (ERQException): no secret leaves the program in clear.
    virtual QString EncryptWithServerKey(const QString &Text) const;
    // Whether EncryptWithServerKey takes the text: a secret too long for the key (or with a character it
    // cannot hold) is refused where it is typed. The default knows no key and asks the characters only.
    virtual bool ServerKeyTakes(const QString &Text) const;
    // The most characters of which the server's key takes every text (0: no key known).
    virtual int ServerKeyTextLimit() const;

    // --- The second (IVR) database ---
    virtual bool XKQConfigured() const;
    virtual bool IsXKQConnected();
    // Configured, connected and of the SQL-server kind.
    virtual bool XKQIsSQLServer() { return false; }

    // --- Administration log ---
    // One entry for the object: "new" when new, "delete" when deleted, else "modify".
    virtual void LogObjectChange(TRQObject *Obj, const QString &Category);
    virtual void AddAdminLog(TRQObject *Obj, const QString &OrgName, bool RequiredTicket, const QString &Name,
                             const QString &GuiDescription, const QString &Operation, const QString &Category,
                             const QString &ClassName);

    // --- Single REST calls (VQConnection() by default; ERQException when there is none) ---
    virtual int CallSPOut(const QString &SPName, const QVariantList &InParams,
                          const QList<TDBParamDef> &OutParams, TJSONHandle &Reply);

    // --- Late-bound application-server methods: the active user goes first, Args follow. Returns the
    // result code. The default raises ERQException (no application server). ---
    // Every argument by value.
    virtual int AppServerCall(const QString &Method, QVariantList &Args);
    // Arguments marked TAppSrvArg::Ref receive the server's values. The default hands the values to
    // AppServerCall and takes the marked ones back from there.
    virtual int AppServerInvoke(const QString &Method, TAppSrvArgs &Args);
    // A method of the application server that takes no active user: exactly the given arguments. The
    // default passes them to AppServerInvoke.
    virtual int AppServerInvokeWithoutUser(const QString &Method, TAppSrvArgs &Args);
    // A method of the service-node module, with exactly the given arguments (no active user); marked
    // ones receive the server's values. The default raises ERQException (no service-node connection).
    virtual int ServiceNodeInvoke(const QString &Method, TAppSrvArgs &Args);
    // Transactions of the application server; the administration-log entries made inside one wait for
    // the outermost commit and are dropped on rollback. The default does nothing.
    virtual void BeginTransaction();
    virtual void CommitTransaction();
    virtual void RollbackTransaction();

    // --- The central server's socket ---
    // Sends the request and waits for its reply. The default (no connection) logs "Cannot send while
    // not connected" and gives a plain message, which answers no request.
    virtual std::unique_ptr<TRQMessage> SendSync(std::unique_ptr<TSyncMsg> Msg);

    // --- Named requests of the application server ---
    // The dataset of a provider by its dataset name (cdsAgentGroupGet, ...), for OpenCds. The default
    // raises ERQException (no application server).
    virtual IProviderDataSet &DataSet(const QString &Name);
};

// The installed session, or the default one. Never null.
TModelSession &ModelSession();
// Installs a session (null: the default again). The caller keeps ownership.
void SetModelSession(TModelSession *Session);
