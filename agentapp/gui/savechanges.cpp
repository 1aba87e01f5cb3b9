#include "savechanges.h"

#include "base/gui/messagedialogs.h"

#include <QMessageBox>

QString SaveFailedText(const QString &Why)
{
    return QStringLiteral("The change could not be saved because: %1").arg(Why);
}

void ShowSaveFailed(const QString &Why)
{
    RunMessageBox(QMessageBox::Critical, SaveFailedText(Why), QMessageBox::Ok, QMessageBox::Ok);
}

bool AskSaveChanges(const std::function<bool(QString &Error)> &Save, const std::function<void()> &Discard)
{
    const auto answer = RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::No) {
        if (Discard)
            Discard();
        return true;
    }
    if (answer != QMessageBox::Yes)
        return false;
    QString error;
    if (Save(error))
        return true;
    ShowSaveFailed(error);
    return false;
}
