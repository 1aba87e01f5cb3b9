// The queues and waiting lists a user account serves, shown only.
#pragma once

#include "agentsubform.h"

class QLabel;
class QListWidget;

class TAgentDomainsFrm : public TAgentSubForm
{
    Q_OBJECT
public:
    explicit TAgentDomainsFrm(QWidget *Owner = nullptr);

    // Fills the list for the user (the load's failure raises to the caller).
    void ShowDomains(TAgent *Agent);
    // ShowDomains, then the modal run; the modal result.
    int ExecuteDomains(TAgent *Agent);

    QLabel *lblAdvice;
    QListWidget *lbDomains;
};
