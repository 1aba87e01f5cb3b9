/*
 * Asks the server for the agents matching a set of organisational filters and turns each reply row
 * into an object. LoadRealAgents only queues the call with a callback; the list is filled when
 * that callback runs, which with a caller's batch can be after the function has returned. The list
 * must therefore outlive the batch.
 */
#include "realagent.h"

#include "model/callrows.h"

namespace RealAgentU {

TRealAgent::TRealAgent(const QString &AgentName, const QString &FirstName, const QString &LastName,
                       const QString &AgentStatus, const QString &WorkLevel)
    : TRQObject(QString(), AgentName, nullptr, FirstName + QLatin1Char(' ') + LastName),
      FFirstName(FirstName), FLastName(LastName), FAgentStatus(AgentStatus), FWorkLevel(WorkLevel)
{
    SetSaved();
}

QString TRealAgent::GetDisplayText() const
{
    return GuiName() + QLatin1Char('(') + DBName() + QLatin1Char(')');
}

TAgentList::TAgentList()
{
    // LoadRealAgents adds users made with new and keeps no other pointer to them, so the list has
    // to own them.
    SetOwnsObjects(true);
}

TAgentList::~TAgentList()
{
    FreeObjects();
}

void TAgentList::LoadRealAgents(TAgentList &List, const TRQObject *SubArea, const TRQObject *Queue,
                                const TRQObject *OrgArea, IBatchCallList *Batch, bool IncludePrivate,
                                const TRQObject *Skill, const TRQObject *Group)
{
    TCallerOrOwnBatch batch(Batch, QStringLiteral("RealAgentU"), QStringLiteral("LoadRealAgents"));
    TAgentList *list = &List;
    batch->AddCall(QStringLiteral("RealGetAllAgents"),
                   {QStringLiteral("orgarea_name"), TRQObject::SafeDBName(OrgArea), QStringLiteral("subarea_name"),
                    TRQObject::SafeDBName(SubArea), QStringLiteral("domain_name"), TRQObject::SafeDBName(Queue),
                    QStringLiteral("group_name"), TRQObject::SafeDBName(Group), QStringLiteral("skill_name"),
                    TRQObject::SafeDBName(Skill), QStringLiteral("include_worklevel_private"), IncludePrivate ? 1 : 0},
                   QString(), 0,
                   [list](IBatchCall &Call) {
                       // A failed call leaves the users of the previous load in place.
                       if (Call.ResultCode() != 0)
                           return;
                       // Pointers taken from GetItem earlier dangle from here on. As this comes
                       // before the column mapping, a reply whose columns cannot be mapped leaves
                       // the list empty.
                       list->FreeObjects();
                       const TRowSet rows = TRowSet::FromCall(Call);
                       QList<int> c;
                       // c takes the column positions in the order of these names, so c[0] is
                       // agent_name and c[4] worklevel; the constructor call below relies on it.
                       if (!rows.MapColumns({QStringLiteral("agent_name"), QStringLiteral("first_name"),
                                             QStringLiteral("last_name"), QStringLiteral("agent_status"),
                                             QStringLiteral("worklevel")},
                                            c))
                           return;
                       for (int r = 0; r < rows.RowCount(); ++r)
                           list->Add(new TRealAgent(rows.Str(r, c[0]), rows.Str(r, c[1]), rows.Str(r, c[2]),
                                                    rows.Str(r, c[3]), rows.Str(r, c[4])));
                   },
                   nullptr);
    batch.Run();
}

} // namespace RealAgentU
