// What the logged-in administrator may do and where: the access functions
// (each object class with the highest right granted), the organisation areas
// and sub-areas, the current area, the roles the user may hand out, and the
// service-node checks; with the small services editors call (may the user
// administer an agent, encryption with the server's key). The session object
// derives from it; it answers the organisation model as its session.
#pragma once

#include "model/accessfunc.h"
#include "model/agent.h"
#include "model/modelsession.h"
#include "model/orgarea.h"

#include "base/batchcall.h"
#include "base/rqobjectlist.h"

#include <QString>

#include <functional>
#include <memory>

class TAppSrvConn;
class TRowSet;

// Hook of the GUI: shows a failed load to the user.
using TRightsErrorBox = std::function<void(const QString &message)>;
void SetRightsErrorBox(TRightsErrorBox box);

class TSessionRights : public TModelSession
{
public:
    TSessionRights();
    ~TSessionRights() override;
    TSessionRights(const TSessionRights &) = delete;
    TSessionRights &operator=(const TSessionRights &) = delete;

    // --- Session facts the checks need ---
    void SetActiveUser(const QString &userName) { FActiveUser = userName; }
    QString ActiveUser() const override { return FActiveUser; }
    // The user id the servers know the user by (the log-in's user name); the service node is
    // connected with it.
    void SetUserId(const QString &id) { FUserId = id; }
    QString UserId() const { return FUserId; }
    // The server's public key "{n,e}" from the connectClient reply.
    void SetServerPublicKey(const QString &key) { FPublicKey = key; }
    QString ServerPublicKey() const { return FPublicKey; }
    // The application-server connection; null: the process's one (AppSrvConn()).
    void SetAppSrvConnection(TAppSrvConn *conn) { FAppSrv = conn; }

    // --- Rights ---
    TRQObjectList &AccessFunctions() { return FAccessFunctions; }
    TAccessFunction *FindAccessFunction(const QString &name) const;
    // The user's function of that name exists and its level is at least level.
    bool HasAccess(int level, const QString &functionName) const override;
    // The level of the user's function of that name; -1 without it.
    int AccessLevel(const QString &functionName) const override;
    // The function exists and Allows the right (a right text without a level allows nothing).
    bool HasRight(const QString &right, const QString &functionName) const;

    // --- Areas ---
    TOrgAreaList &Areas() { return FAreas; }
    TRQObjectList &GetAccessibleAreas() override;
    void RefreshAccessibleAreas();
    void AddArea(TOrgArea *area);
    // Removes the area from both lists without freeing it (the caller owns it then); the current area
    // becomes null when it was that one.
    void RemoveArea(TOrgArea *area);
    TOrgArea *CurrentArea() const { return FCurrentArea; }
    TOrgArea *CurrentOrgArea() const override { return FCurrentArea; }
    void SetCurrentArea(TOrgArea *area) { FCurrentArea = area; }
    TOrgArea *NoneArea() const override { return FNoneArea.get(); }
    TOrgArea *AllArea() const override { return FAllArea.get(); }
    TOrgArea *FindArea(const QString &name) const override;

    // --- Loading ---
    // Areas and access functions in one "v2/bundle" batch without the busy cursor.
    void LoadAccess();
    // The areas again, keeping the current area and sub-area by key.
    void ReloadAreas() override;
    // AccessFunctionGetByCurrent / AreaAccessGetByCurrent with their handlers; a null batch makes,
    // executes ("v1/batch", no busy cursor) and frees one.
    void AddAccessFunctionCall(IBatchCallList *batch);
    void AddAreaAccessCall(IBatchCallList *batch);
    // The handlers, also for rows that come another way.
    void AccessFunctionsLoaded(const TRowSet &rows);
    void AreaAccessLoaded(int resultCode, const TRowSet &rows);

    // --- Roles ---
    TRoleList &Roles() { return FRoles; }
    TRole *FindRoleByGuiName(const QString &guiName) const override;
    // RoleTreeGetByCurrent; roles no longer given are removed. A failed call keeps the roles.
    void LoadRoles();
    void RolesLoaded(int resultCode, const TRowSet &rows);

    // The user has "own" on "agent", holds every access area of the agent (a limited one with all its
    // sub-areas) and may hand out the agent's role.
    bool CanAdministerAgent(const TAgent *agent) const;

    // --- The application server: late-bound calls (the active user first), transactions and the
    // datasets of the administration module; ERQException without a connection. ---
    int AppServerCall(const QString &method, QVariantList &args) override;
    int AppServerInvoke(const QString &method, TAppSrvArgs &args) override;
    int AppServerInvokeWithoutUser(const QString &method, TAppSrvArgs &args) override;
    int ServiceNodeInvoke(const QString &method, TAppSrvArgs &args) override;
    // Through the logged-in user's socket; the default without one.
    std::unique_ptr<TRQMessage> SendSync(std::unique_ptr<TSyncMsg> Msg) override;
    void BeginTransaction() override;
    void CommitTransaction() override;
    // Without a connection there is nothing to undo.
    void RollbackTransaction() override;
    IProviderDataSet &DataSet(const QString &name) override;

    // The text encrypted with the server's public key (RSA); ERQException without a usable key.
    QString EncryptWithServerKey(const QString &text) const override;
    bool ServerKeyTakes(const QString &text) const override;
    int ServerKeyTextLimit() const override;

    // --- Service node ---
    // AXKQIsConfigured at log-in: configured when it answers 0.
    void CheckXKQConfigured();
    bool XKQConfigured() const override { return FXKQConfigured; }
    void SetXKQConfigured(bool value) { FXKQConfigured = value; }
    // Connects the service-node module when it is not connected (token from the administration module).
    void ConnectXKQ();
    bool IsXKQConnected() override;
    bool XKQIsSQLServer() override;
    bool XKQIsNotSQLServer();

protected:
    // Frees objects other parts cache from the accessible areas (the session overrides it).
    virtual void AccessibleAreasChanged() {}

private:
    TAppSrvConn *AppSrv() const;
    TAppSrvConn &ConnectedAppSrv(const QString &function, const QString &what) const;
    void ClearAreas(QString &areaKey, QString &subKey);
    void RestoreCurrent(const QString &areaKey, const QString &subKey);
    void ReportLoadError(const QString &function, const QString &what, const QString &detail);

    QString FActiveUser;
    QString FUserId;
    QString FPublicKey;
    TAppSrvConn *FAppSrv = nullptr;
    // Held while the session lives: the service-node module's reconnect asks it before using the session.
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
    TRQObjectList FAccessFunctions;
    TOrgAreaList FAreas;
    TRQObjectList FAccessibleAreas;
    TOrgArea *FCurrentArea = nullptr;
    std::unique_ptr<TOrgArea> FNoneArea;
    std::unique_ptr<TOrgArea> FAllArea;
    TRoleList FRoles;
    bool FXKQConfigured = false;
};
