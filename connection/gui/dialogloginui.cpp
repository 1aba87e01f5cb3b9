/*
 * Answers the session's log-in questions with modal dialogs. The forms are built on the stack for
 * a single call, so nothing typed into one carries over to the next. FParent and FSplash are
 * QPointers: a window destroyed in the meantime reads as null, and the forms then open without a
 * parent or without the placement below the splash.
 */
#include "dialogloginui.h"

#include "changepasswordfrm.h"
#include "chooseareaform.h"
#include "chooseconnectionfrm.h"
#include "loginfrm.h"

#include "base/gui/messagedialogs.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

TDialogLoginUI::TDialogLoginUI(QWidget *parent) : FParent(parent)
{
}

void TDialogLoginUI::SetSplash(QWidget *splash)
{
    FSplash = splash;
}

// For a splash with top 200 and height 300, a dialog 400 wide and a screen from 0 to 1920, the
// result is (760, 500).
QPoint TDialogLoginUI::PlaceBelow(const QRect &splash, const QSize &dialog, const QRect &screen)
{
    return QPoint(screen.left() + (screen.width() - dialog.width()) / 2, splash.top() + splash.height());
}

bool TDialogLoginUI::ChooseConnection(const QStringList &names, QString &name)
{
    TChooseConnectionFrm frm(FParent);
    frm.SetConnections(names);
    if (frm.exec() != QDialog::Accepted || frm.GetConnection().isEmpty())
        return false;
    name = frm.GetConnection();
    return true;
}

bool TDialogLoginUI::Login(const QString &userName, const QString &statusText, const TLoginAttempt &attempt)
{
    TLoginFrm frm(FParent);
    frm.SetUserName(userName);
    frm.SetStatusText(statusText);
    frm.SetAttempt(attempt);
    if (FSplash && FSplash->isVisible()) {
        // The form has not been laid out before its first show; PlaceBelow needs its real width to
        // centre it.
        frm.adjustSize();
        const QScreen *screen = FSplash->screen() ? FSplash->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->geometry() : FSplash->frameGeometry();
        frm.move(PlaceBelow(FSplash->frameGeometry(), frm.frameGeometry().size(), area));
    }
    return frm.ExecLogin();
}

bool TDialogLoginUI::ChangePassword(IPasswordChanger &session)
{
    TChangePasswordFrm frm(FParent);
    return frm.Execute(session);
}

bool TDialogLoginUI::ForcePasswordChange(const QString &message, IPasswordChanger &session)
{
    TChangePasswordFrm frm(FParent);
    return frm.ExecuteForced(message, session);
}

bool TDialogLoginUI::ChooseArea(QString &orgArea, const TRQObjectList &areas)
{
    TChooseAreaForm frm(FParent);
    return frm.Execute(orgArea, areas);
}

void TDialogLoginUI::ShowInfo(const QString &text)
{
    ::ShowInfo(text);
}

bool TDialogLoginUI::AskYesNo(const QString &text)
{
    // The :: selects the global function; without it the name would find this method, which would
    // call itself endlessly.
    return ::AskYesNo(text);
}
