/*
 * Shows the names of the queues and waiting lists a user serves, loaded anew at each call of
 * ShowDomains and sorted by the rules of the locale.
 */
#include "agentdomainsfrm.h"

#include "model/agent.h"
#include "model/domain.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

TAgentDomainsFrm::TAgentDomainsFrm(QWidget *Owner) : TAgentSubForm(Owner)
{
    setObjectName(QStringLiteral("AgentDomainsFrm"));
    setWindowTitle(QStringLiteral("Serves"));
    // Nothing can be changed here, so there is nothing to cancel.
    btnCancel->hide();
    lblAdvice = new QLabel(QStringLiteral("The agent serves the following queues and waiting lists"), pnlMain);
    lblAdvice->setObjectName(QStringLiteral("lblAdvice"));
    lbDomains = new QListWidget(pnlMain);
    lbDomains->setObjectName(QStringLiteral("lbDomains"));
    Body()->addWidget(lblAdvice);
    Body()->addWidget(lbDomains, 1);
    resize(360, 380);
}

void TAgentDomainsFrm::ShowDomains(TAgent *Agent)
{
    SetAgent(Agent);
    lbDomains->clear();
    if (!Agent)
        return;
    std::unique_ptr<TDomainList> domains(TDomainList::CreateFromAgent(Agent));
    QStringList names;
    for (TRQObject *d : *domains)
        names << d->GuiName();
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.localeAwareCompare(b) < 0; });
    lbDomains->addItems(names);
    // The names were copied before the objects are freed. release() hands the list to FreeAll, as
    // the unique_ptr would otherwise free the list a second time.
    TRQObjectList::FreeAll(domains.release());
}

int TAgentDomainsFrm::ExecuteDomains(TAgent *Agent)
{
    ShowDomains(Agent);
    return exec();
}
