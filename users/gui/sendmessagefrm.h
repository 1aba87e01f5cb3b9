// "Send message": a text message to the users of the agent applications, to a whole organisation area,
// to chosen sub areas, groups or skills, or to chosen users (read live from the server). The message
// goes to the central server over the logged-in user's socket connection; no reply is awaited.
#pragma once

#include "base/rqobjectlist.h"
#include "shell/kit/standardform.h"

#include <QList>

#include <functional>
#include <memory>

class QComboBox;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QTabBar;
class TAreaFilterFrame;
class TGroupSkillList;
class TSelListFrame;

namespace RealAgentU {
class TAgentList;
}

class TSendMessageFrm : public TStandardForm
{
    Q_OBJECT
public:
    // Connected: whether the session's socket connection is up (the state that enables the action);
    // without it the session is asked.
    explicit TSendMessageFrm(QWidget *Owner = nullptr, std::function<bool()> Connected = {});
    ~TSendMessageFrm() override;

    enum TKind { mkOrgArea = 1, mkSubArea = 2, mkGroup = 3, mkSkill = 4, mkAgent = 5 };
    static constexpr int MaxMessageLength = 2000;

    // The kind of the chosen tab.
    int Kind() const;
    // The tab of a kind, -1 when the form has none.
    int TabOf(int Kind) const;
    void LoadGroupSkills();
    void RefreshRecipients();
    void LoadRealAgents();
    // The memo's lines, each followed by CR LF.
    QString MessageText() const;
    RealAgentU::TAgentList *RealAgents() const { return FRealAgents.get(); }
    TGroupSkillList *GroupSkills() const { return FGroupSkills.get(); }

    QTabBar *tcTabs;
    TAreaFilterFrame *AreaFilter;
    QWidget *pnlGroupSkill;
    QLabel *lblGroup, *lblSkill;
    QComboBox *cbGroup, *cbSkill;
    TSelListFrame *slfSelection;
    QLabel *lblMessage;
    QPlainTextEdit *memMessage;

    void done(int Result) override;

protected:
    bool FormKeyDown(QKeyEvent *Event) override;

private:
    void AreaChanged(bool IsOrg);
    void FillGroupSkillBox(QComboBox *Box, const TRQObjectList &Items);
    void ForgetKeptAgents();
    // The checks before sending and the sending; false keeps the form open.
    bool FormCloseQuery();
    bool FormClose();
    void ClearAreaObjects();

    QList<int> FKinds;
    std::unique_ptr<TGroupSkillList> FGroupSkills;
    std::unique_ptr<RealAgentU::TAgentList> FRealAgents;
    // Chosen users kept while the offered users are read again (owned).
    std::unique_ptr<RealAgentU::TAgentList> FKeptAgents;
    // The candidate groups and skills of the chosen sub area.
    TRQObjectList FGroups, FSkills;
    std::function<bool()> FConnected;
};
