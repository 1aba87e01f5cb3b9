/*
 * Links contact-data keys to the IVR flows, by a question for single keys and by marking whole
 * lists.
 */
#include "flows/udataflowuse.h"

#include "flows/callflowitems.h"
#include "model/udata.h"

void InstallUdataCallFlowUse()
{
    SetUdataCallFlowQuestion([](const QString &Key) { return TCallFlowUdataList::IsUsedInFlow(Key); });
}

void MarkCallFlowUse(TUdataList &Keys, const TCallFlowUdataList &Used)
{
    Keys.MarkCallFlowUse(Used.Texts());
}
