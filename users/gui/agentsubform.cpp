/*
 * Builds the common head of the user dialogs, three read-only name fields above an empty layout
 * for the form's own controls. SetAgent fills the fields and keeps the user, and a null user
 * blanks them. The two static helpers need no form state: one runs a save and reports its outcome,
 * the other sorts objects for display.
 */
#include "agentsubform.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "base/rqobjectlist.h"
#include "model/agent.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

TAgentSubForm::TAgentSubForm(QWidget *Owner) : TStandardForm(Owner)
{
    auto *layout = new QVBoxLayout(pnlMain);
    auto *names = new QFormLayout;
    auto edit = [this](const QString &Name) {
        auto *e = new QLineEdit(pnlMain);
        e->setObjectName(Name);
        e->setReadOnly(true);
        return e;
    };
    edtAgentName = edit(QStringLiteral("edtAgentName"));
    edtGivenName = edit(QStringLiteral("edtGivenName"));
    edtSurName = edit(QStringLiteral("edtSurName"));
    names->addRow(QStringLiteral("Username"), edtAgentName);
    names->addRow(QStringLiteral("First name"), edtGivenName);
    names->addRow(QStringLiteral("Surname"), edtSurName);
    layout->addLayout(names);
    FBody = new QVBoxLayout;
    // The stretch gives the spare height to the form's own controls and none to the names.
    layout->addLayout(FBody, 1);
}

void TAgentSubForm::SetAgent(TAgent *Agent)
{
    FAgent = Agent;
    edtAgentName->setText(Agent ? Agent->DBName() : QString());
    edtGivenName->setText(Agent ? Agent->FirstName() : QString());
    edtSurName->setText(Agent ? Agent->LastName() : QString());
}

bool TAgentSubForm::ReportSave(const std::function<QString()> &Save)
{
    try {
        // An empty text means success; any other text is shown and counts as failure.
        const QString failed = Save();
        if (failed.isEmpty())
            return true;
        ShowInfoFmt(QStringLiteral("The following operations could not be performed: %1"), failed);
    } catch (const std::exception &e) {
        ShowInfoFmt(QStringLiteral("The change could not be saved because: %1"), GetExceptionMessage(e));
    }
    return false;
}

QList<TRQObject *> TAgentSubForm::SortedByName(const TRQObjectList &List)
{
    // Sorting works on a copy, so the given list keeps its order. Objects with equal names stay in
    // the order they had there.
    QList<TRQObject *> items;
    for (TRQObject *o : List)
        items << o;
    std::stable_sort(items.begin(), items.end(), [](const TRQObject *a, const TRQObject *b) {
        return a->GuiName().localeAwareCompare(b->GuiName()) < 0;
    });
    return items;
}
