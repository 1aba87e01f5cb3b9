// The contact-data keys that IVR flows use, as the key model asks for them.
#pragma once

class TCallFlowUdataList;
class TUdataList;

// Installs the flows' question of whether a flow uses a contact-data key (TUdata::CheckCallFlowUse).
void InstallUdataCallFlowUse();
// Every key's flag from the flows' list of used keys (nothing when that list is empty).
void MarkCallFlowUse(TUdataList &Keys, const TCallFlowUdataList &Used);
