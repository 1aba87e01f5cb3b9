#include "adminsession.h"

#include "connection/gui/chooseareaform.h"
#include "connection/gui/dialogloginui.h"
#include "connection/session/rquser.h"
#include "model/accessfunc.h"
#include "model/sysparams.h"
#include "shell/kit/areafilterframe.h"

#include <QApplication>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>

namespace {

QPointer<TChooseAreaForm> gAreaChooser;

// The log-in dialogs, with the program's own area chooser when it has one.
class TAdminLoginUI : public TDialogLoginUI
{
public:
    bool ChooseArea(QString &orgArea, const TRQObjectList &areas) override
    {
        if (gAreaChooser) {
            return gAreaChooser->Execute(orgArea, areas);
        }
        return TDialogLoginUI::ChooseArea(orgArea, areas);
    }
};

// The session's text prompt (the one-time ticket): a modal input dialog with masked input, over the
// splash while the start runs; false on Cancel.
bool AskSessionText(QWidget *parent, const QString &title, const QString &prompt, QString &value)
{
    QInputDialog dialog(parent ? parent : QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("SessionTextPrompt"));
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setTextValue(value);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    return true;
}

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
        env.AskText = [splash = QPointer<QWidget>(hooks.Splash)](const QString &title, const QString &prompt,
                                                                 QString &value) {
            return AskSessionText(splash, title, prompt, value);
        };
        env.Version = QCoreApplication::applicationVersion();
        FUser = std::make_unique<TAdminUser>(env);
        FAreaFilter = std::make_unique<TAreaFilterSessionOf<TSessionRights>>(*FUser);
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
    void SetCurrentArea(TOrgArea *area) override { FUser->SetCurrentArea(area); }
    TAreaFilterSession *AreaFilter() override { return FAreaFilter.get(); }
    TAdminUser *User() override { return FUser.get(); }

private:
    TAdminLoginUI FUi;
    std::unique_ptr<TAdminUser> FUser;
    std::unique_ptr<TAreaFilterSession> FAreaFilter;
};

} // namespace

void SetAreaChooser(TChooseAreaForm *form)
{
    gAreaChooser = form;
}

TChooseAreaForm *AreaChooser()
{
    return gAreaChooser;
}

std::unique_ptr<IAdminSession> CreateAdminUserSession(const TAdminSessionHooks &hooks)
{
    return std::make_unique<TAdminUserSession>(hooks);
}
