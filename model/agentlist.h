// Lists of user accounts: every agent of an area with its settings, access
// areas, sub-areas, groups, skills and aliases (one bundle); the agents that
// match a skill combination and service; the agents of an area with their
// settings alone. The list does not own its agents: whoever makes a list
// frees it with its agents (TRQObjectList::FreeAll).
#pragma once

#include "agent.h"
#include "base/rqobjectlist.h"

#include <QHash>
#include <QString>

class TDomain;
class TOrgArea;
class TRowSet;
class TService;

class TAgentListBase : public TRQObjectList
{
public:
    TOrgArea *OrgArea() const { return FOrgArea; }
    void SetOrgArea(TOrgArea *Area) { FOrgArea = Area; }

private:
    TOrgArea *FOrgArea = nullptr;
};

class TAgentList : public TAgentListBase
{
public:
    // Every agent of the area with everything the user-account editor shows; FilterIndex into
    // AgentAreaFilterNames(). Raises Exception "Unable to fetch user accounts from DB." without a reply.
    static TAgentList *Create(TOrgArea *Area, int FilterIndex);
    // The agents the combination reaches for the service, as light references.
    static TAgentList *CreateFromSkillComb(const QString &SkillCombText, TOrgArea *Area,
                                           const TService &Service);
    // CreateFromSkillComb with the queue's combination, service and area.
    static TAgentList *CreateForDomain(const TDomain &Domain);

    TAgent *GetAgent(int Index) const { return dynamic_cast<TAgent *>(GetRQObject(Index)); }
    // The agent of that key among those the readers made; null.
    TAgent *FindAgent(const QString &Name) const { return FByKey.value(Name); }

    // The readers of one call's rows each; rows of agents not in the list are skipped.
    void ReadAgents(const TRowSet &Rows);
    void ReadAccess(const TRowSet &Rows);
    void ReadSubAreas(const TRowSet &Rows);
    void ReadGroups(const TRowSet &Rows);
    void ReadSkills(const TRowSet &Rows);
    void ReadExtIds(const TRowSet &Rows);

private:
    friend void LoadAgentsForRouting(TAgentList &List, TOrgArea *Area, int FilterIndex);
    // Routing: a primary sub-area found among the area's members is settled at once.
    void ReadAgentRows(const TRowSet &Rows, bool Routing);
    QHash<QString, TAgent *> FByKey;
};

// Fills List with the agents of the area and their settings alone (AgentGet).
void LoadAgentsForRouting(TAgentList &List, TOrgArea *Area, int FilterIndex);
