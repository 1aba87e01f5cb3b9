/*
 * Runs a window's save and turns its exceptions into a result plus a reason text. The question
 * calls the save it is given only on Yes and shows a failure itself, so its caller gets just one
 * answer: go on or stay.
 */
#include "savechanges.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"

#include <QMessageBox>

#include <exception>

QString SaveFailedText(const QString &Why)
{
    return QStringLiteral("The change could not be saved because: %1").arg(Why);
}

void ShowSaveFailed(const QString &Why)
{
    RunMessageBox(QMessageBox::Critical, SaveFailedText(Why), QMessageBox::Ok, QMessageBox::Ok);
}

// Error and Own are written only on failure, so a caller reads them after false; an exception of
// another kind than these two passes through.
bool RunSave(const std::function<void()> &Write, QString &Error, bool *Own)
{
    try {
        Write();
    } catch (const ERQException &e) {
        Error = e.Message();
        if (Own)
            *Own = true;
        return false;
    } catch (const std::exception &e) {
        Error = QString::fromUtf8(e.what());
        if (Own)
            *Own = false;
        return false;
    }
    return true;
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
    // Cancel ends here without calling Save or Discard.
    if (answer != QMessageBox::Yes)
        return false;
    QString error;
    if (Save(error))
        return true;
    ShowSaveFailed(error);
    return false;
}
