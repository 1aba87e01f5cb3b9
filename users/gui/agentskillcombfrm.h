// The groups and skills of a user account (its skills profile), chosen among the organisation area's:
// those in no sub area, and those of the user's sub areas. Written to the server on OK.
#pragma once

#include "agentsubform.h"

#include "base/rqobjectlist.h"

#include <QHash>

#include <memory>

class QTabBar;
class TGroupSkillList;
class TOrgArea;
class TSelectionListFrame;

class TAgentSkillCombFrm : public TAgentSubForm
{
    Q_OBJECT
public:
    enum TSkillCombTab { tabGroups = 0, tabSkills = 1 };

    explicit TAgentSkillCombFrm(QWidget *Owner = nullptr);
    ~TAgentSkillCombFrm() override;

    // Fills the lists for the user (the area's groups and skills are read once per area) and shows the
    // tab.
    void PrepareSkillComb(TAgent *Agent, int Tab);
    // PrepareSkillComb, then the modal run (OK writes the change); the modal result.
    int ExecuteSkillComb(TAgent *Agent, int Tab);
    // The chosen groups and skills handed to the user's combination and written (with the messages);
    // true when everything was saved.
    bool ApplySkillComb();
    void ShowTab(int Tab);
    // The move of the highlighted available entries, each new skill with the level field's value.
    void SelectClick();

    TGroupSkillList *OrgGroupSkills() const { return FOrgGroupSkills.get(); }
    TRQObjectList &AvailableGroups() { return FAvailableGroups; }
    TRQObjectList &AvailableSkills() { return FAvailableSkills; }
    TRQObjectList &SelectedGroups() { return FSelectedGroups; }
    TRQObjectList &SelectedSkills() { return FSelectedSkills; }

    QTabBar *tcTabs;
    TSelectionListFrame *SelectionList;

private:
    TOrgArea *FOrgArea = nullptr;
    std::unique_ptr<TGroupSkillList> FOrgGroupSkills;
    TRQObjectList FAvailableGroups;
    TRQObjectList FAvailableSkills;
    TRQObjectList FSelectedGroups;
    TRQObjectList FSelectedSkills;
    QHash<const TRQObject *, int> FLevels;
};
