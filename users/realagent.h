// The live users of the agent applications as the server reports them for a query: who they are, their
// status and work level. A list of its own, apart from the organisation model's user-account list.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

class IBatchCallList;

namespace RealAgentU {

// Key: agent_name; display name: first name, a blank and last name. Made saved.
class TRealAgent : public TRQObject
{
public:
    TRealAgent(const QString &AgentName, const QString &FirstName, const QString &LastName,
               const QString &AgentStatus, const QString &WorkLevel);

    QString FirstName() const { return FFirstName; }
    QString LastName() const { return FLastName; }
    QString AgentStatus() const { return FAgentStatus; }
    QString WorkLevel() const { return FWorkLevel; }
    // The display name followed directly by "(" key ")".
    QString GetDisplayText() const override;

private:
    QString FFirstName, FLastName, FAgentStatus, FWorkLevel;
};

// Owns its users.
class TAgentList : public TRQObjectList
{
public:
    TAgentList();
    ~TAgentList() override;
    TRealAgent *GetItem(int Index) const { return static_cast<TRealAgent *>(GetRQObject(Index)); }

    // One RealGetAllAgents call with the keys of the given objects (empty for none); with a batch it is
    // only added, else it runs at once. The reply replaces the list's users (the old ones are freed).
    static void LoadRealAgents(TAgentList &List, const TRQObject *SubArea, const TRQObject *Queue,
                               const TRQObject *OrgArea, IBatchCallList *Batch, bool IncludePrivate,
                               const TRQObject *Skill, const TRQObject *Group);
};

} // namespace RealAgentU
