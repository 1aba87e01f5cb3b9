/*
 * Wraps a TAdminUser as the IAdminSession that the rest of the program works with. The constructor
 * hands the user object an environment with the dialogs, arguments and callbacks; Create and
 * LoadAccess are separate calls made afterwards, and most other methods pass straight on to the
 * user. Every dialog of the session goes through TAdminLoginUI::Guard, which stops the start when
 * the program is asked to end. The area chooser is shared through one pointer that SetAreaChooser
 * sets.
 */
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

// Does not own the form. The QPointer turns null when the form is deleted, and ChooseArea then
// falls back to the dialog of the base class.
QPointer<TChooseAreaForm> gAreaChooser;

// The log-in dialogs, with the program's own area chooser when it has one. Once the program is asked
// to end, no further dialog is shown and the start ends silently: the outermost dialog that is open
// (or would open) then raises ESessionAbort; one inside another only answers Cancel, so that the
// outer one sees the request as it closes.
class TAdminLoginUI : public TDialogLoginUI
{
public:
    void SetEndRequested(std::function<bool()> endRequested) { FEndRequested = std::move(endRequested); }

    bool ChooseConnection(const QStringList &names, QString &name) override
    {
        return Guard(false, [&] { return TDialogLoginUI::ChooseConnection(names, name); });
    }
    bool Login(const QString &userName, const QString &statusText, const TLoginAttempt &attempt) override
    {
        return Guard(false, [&] { return TDialogLoginUI::Login(userName, statusText, attempt); });
    }
    bool ChangePassword(IPasswordChanger &session) override
    {
        return Guard(false, [&] { return TDialogLoginUI::ChangePassword(session); });
    }
    bool ForcePasswordChange(const QString &message, IPasswordChanger &session) override
    {
        return Guard(false, [&] { return TDialogLoginUI::ForcePasswordChange(message, session); });
    }
    bool ChooseArea(QString &orgArea, const TRQObjectList &areas) override
    {
        return Guard(false, [&] {
            return gAreaChooser ? gAreaChooser->Execute(orgArea, areas) : TDialogLoginUI::ChooseArea(orgArea, areas);
        });
    }
    void ShowInfo(const QString &text) override
    {
        // Guard wants a bool, so the lambda returns true and the result is dropped. The call can
        // still raise ESessionAbort.
        Guard(false, [&] {
            TDialogLoginUI::ShowInfo(text);
            return true;
        });
    }
    bool AskYesNo(const QString &text) override
    {
        return Guard(false, [&] { return TDialogLoginUI::AskYesNo(text); });
    }

    // Any dialog of the start, the session's text prompt too.
    template <class Dialog> bool Guard(bool cancelled, Dialog &&dialog)
    {
        // Suppose ChooseArea opens inside Login and the end is requested there. FDepth goes from 2
        // back to 1, so the inner call returns cancelled; Login then closes, FDepth reaches 0 and
        // the exception is raised. The dialog's own answer is discarded in both.
        if (!EndRequested()) {
            ++FDepth;
            struct TDepth
            {
                int &Depth;
                // A destructor does the counting down, so the depth is also right when a dialog
                // throws. It runs at the end of the if block, before FDepth is compared with 0.
                ~TDepth() { --Depth; }
            } depth{FDepth};
            const bool result = dialog();
            if (!EndRequested())
                return result;
        }
        if (FDepth == 0)
            throw ESessionAbort(QStringLiteral("TAdminUser"), QStringLiteral("Create"),
                                QStringLiteral("The program is asked to end"));
        return cancelled;
    }

private:
    // Without a callback the end is never requested, and Guard just runs the dialog.
    bool EndRequested() const { return FEndRequested && FEndRequested(); }

    std::function<bool()> FEndRequested;
    int FDepth = 0;
};

// The session's text prompt (the one-time ticket): a modal input dialog with masked input, over the
// splash while the start runs; false on Cancel.
bool AskSessionText(QWidget *parent, const QString &title, const QString &prompt, QString &value)
{
    // The parent can be null, for instance once the splash is gone; the active window then takes
    // its place.
    QInputDialog dialog(parent ? parent : QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("SessionTextPrompt"));
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setTextValue(value);
    // On Cancel the caller's value stays as it was.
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
        FUi.SetEndRequested(hooks.EndRequested);
        TSessionEnvironment env;
        env.UI = &FUi;
        // An empty list in the hooks means the process's own arguments, where mid(1) drops the
        // program name.
        env.Arguments = hooks.Arguments.isEmpty() ? QCoreApplication::arguments().mid(1) : hooks.Arguments;
        env.Registered = hooks.Registered;
        env.Terminate = hooks.Terminate;
        env.ConnectionLost = hooks.ConnectionLost;
        // The splash is held by a QPointer because it may be deleted before a prompt comes up.
        // Going through Guard gives this prompt the same depth count and end handling as the
        // log-in dialogs.
        env.AskText = [this, splash = QPointer<QWidget>(hooks.Splash)](const QString &title,
                                                                       const QString &prompt, QString &value) {
            return FUi.Guard(false, [&] { return AskSessionText(splash, title, prompt, value); });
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
                // Keeps the highest level when a function is listed more than once: levels 1 and 3
                // give max(-1, 1) = 1, then max(1, 3) = 3. The -1 stands for a function not yet
                // seen.
                in.Rights.insert(f->DBName(), std::max(in.Rights.value(f->DBName(), -1), f->Level()));
            }
        }
        in.HasArea = FUser->Areas().Count() > 0;
        in.HasWholeArea = FUser->GetAccessibleAreas().Count() > 0;
        in.SecondDbConfigured = FUser->SecondDatabaseConfigured();
        // The kind of the second database is asked for only when one is configured.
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
        // The text is copied out before the list is freed, as the parameter belongs to the list. A
        // missing parameter gives an empty text.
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
    bool InUse() const override { return FUser->HandlingMessages(); }

private:
    // The order of these members matters. They are destroyed from the last to the first, so the
    // area filter goes before the user it was built on, and the user before the dialogs its
    // environment points to.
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

// The caller owns the session and still has to call Create on it.
std::unique_ptr<IAdminSession> CreateAdminUserSession(const TAdminSessionHooks &hooks)
{
    return std::make_unique<TAdminUserSession>(hooks);
}
