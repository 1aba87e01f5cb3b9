// The frame the dialogs of one aspect of a user account share: the user's key, first name and surname
// read-only at the top, the form's own controls under them, and the report of a save of the user's
// relations.
#pragma once

#include "shell/kit/standardform.h"

#include <QList>

#include <functional>

class QLineEdit;
class QVBoxLayout;
class TAgent;
class TRQObject;
class TRQObjectList;

class TAgentSubForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TAgentSubForm(QWidget *Owner = nullptr);

    TAgent *Agent() const { return FAgent; }

    QLineEdit *edtAgentName;
    QLineEdit *edtGivenName;
    QLineEdit *edtSurName;

    // Runs the save of the user's relations: its failure lines as "The following operations could not
    // be performed: %s", an exception as "The change could not be saved because: %s". True when
    // everything was saved.
    static bool ReportSave(const std::function<QString()> &Save);
    // The objects of a list by display name (locale order).
    static QList<TRQObject *> SortedByName(const TRQObjectList &List);

protected:
    // Shows the user's names and keeps the user (not owned).
    void SetAgent(TAgent *Agent);
    // The layout under the names that the form fills.
    QVBoxLayout *Body() const { return FBody; }

private:
    TAgent *FAgent = nullptr;
    QVBoxLayout *FBody;
};
