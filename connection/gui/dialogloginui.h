// The log-in UI of the programs: the Qt dialogs behind ILoginUI.
#pragma once

#include "loginui.h"

#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;

class TDialogLoginUI : public ILoginUI
{
public:
    // Dialogs are created with parent as their parent (none: centred on the screen).
    explicit TDialogLoginUI(QWidget *parent = nullptr);

    // While this window is visible the log-in dialog appears just below it, centred on the screen.
    void SetSplash(QWidget *splash);

    bool ChooseConnection(const QStringList &names, QString &name) override;
    bool Login(const QString &userName, const QString &statusText, const TLoginAttempt &attempt) override;
    bool ChangePassword(IPasswordChanger &session) override;
    bool ForcePasswordChange(const QString &message, IPasswordChanger &session) override;
    bool ChooseArea(QString &orgArea, const TRQObjectList &areas) override;
    void ShowInfo(const QString &text) override;
    bool AskYesNo(const QString &text) override;

    // Top-left of a dialog placed just below the splash and centred horizontally on the screen.
    static QPoint PlaceBelow(const QRect &splash, const QSize &dialog, const QRect &screen);

private:
    QPointer<QWidget> FParent;
    QPointer<QWidget> FSplash;
};
