#include "adminsession.h"

#include "connection/gui/dialogloginui.h"
#include "connection/session/rquser.h"
#include "model/accessfunc.h"
#include "model/sysparams.h"

#include <QCoreApplication>

namespace {

class TAdminUserSession : public IAdminSession
{
public:
    explicit TAdminUserSession(const TAdminSessionHooks &hooks)
    {
        FUi.SetSplash(hooks.Splash);
        TSessionEnvironment env;
        env.UI = &FUi;
        env.Arguments = hooks.Arguments.isEmpty() ? QCoreApplication::arguments().mid(1) : hooks.Arguments;
        env.Registered = hooks.Registered;
        env.Terminate = hooks.Terminate;
        env.ConnectionLost = hooks.ConnectionLost;
        env.Version = QCoreApplication::applicationVersion();
        FUser = std::make_unique<TAdminUser>(env);
    }

    void Create() override { FUser->Create(); }
    void LoadAccess() override { FUser->LoadAccess(); }
    bool ElevatedAccess() const override { return FUser->HasElevatedAccess(); }
    bool XKQIsNotSQLServer() override { return FUser->XKQIsNotSQLServer(); }
    QString CompanyName() const override { return FUser->GetConfig(QStringLiteral("companyName")); }
    QString UserId() const override { return FUser->UserIdText(); }
    bool Connected() const override { return FUser->Connected(); }
    QString OnlineHelpBaseUrl() const override { return FUser->OnlineHelpBaseUrl(); }

    void FillRights(TAdminRightsInput &in) override
    {
        in.Rights.clear();
        for (TRQObject *o : FUser->AccessFunctions()) {
            if (auto *f = dynamic_cast<TAccessFunction *>(o)) {
                in.Rights.insert(f->DBName(), std::max(in.Rights.value(f->DBName(), -1), f->Level()));
            }
        }
        in.HasArea = FUser->Areas().Count() > 0;
        in.HasWholeArea = FUser->GetAccessibleAreas().Count() > 0;
        in.SecondDbConfigured = FUser->SecondDatabaseConfigured();
        in.SecondDbSqlServer = in.SecondDbConfigured && FUser->XKQIsSQLServer();
        in.ElevatedAccess = FUser->HasElevatedAccess();
        in.Connected = FUser->Connected();
        // Read from the server on first use: only where a rule can need it.
        in.AgentFlag = in.ElevatedAccess && FUser->AgentFlag();
        in.SingleSignOn = FUser->UseSingleSignOn();
    }

    QString ReadSystemType() override
    {
        TSystemParamList *list = TSystemParamList::CreateFromDB();
        TSysParamBase *p = list->GetByName(QStringLiteral("systemType"));
        const QString value = p ? p->AsString() : QString();
        TRQObjectList::FreeAll(list);
        return value;
    }

    void HandleMessages() override { FUser->HandleMessages(); }
    void UnregisterClient() override { FUser->UnregisterClient(); }
    bool ChangePasswordDialog() override { return FUser->ChangePasswordDialog(); }
    TAdminUser *User() override { return FUser.get(); }

private:
    TDialogLoginUI FUi;
    std::unique_ptr<TAdminUser> FUser;
};

} // namespace

std::unique_ptr<IAdminSession> CreateAdminUserSession(const TAdminSessionHooks &hooks)
{
    return std::make_unique<TAdminUserSession>(hooks);
}
