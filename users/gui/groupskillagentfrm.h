// The users of a group or skill, sub area by sub area: on its own for any group or skill of the chosen
// organisation area ("Users with skills and groups"), or from the groups and skills window for one.
// The changes of the current group or skill are written on OK or when it is left with Yes.
#pragma once

#include "base/rqobjectlist.h"
#include "shell/kit/standardform.h"

#include <QMessageBox>

#include <memory>

class QComboBox;
class QKeyEvent;
class QLabel;
class QListWidget;
class QTabBar;
class TAreaFilterFrame;
class TGroupSkill;
class TGroupSkillList;
class TOrgArea;
class TSelectionListFrame;
class TSubArea;

class TGroupSkillAgentFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TGroupSkillAgentFrm(QWidget *Owner = nullptr);
    ~TGroupSkillAgentFrm() override;

    // The stand-alone run; the modal result.
    int Execute();
    // The users of one group or skill of the area (loading failures raise to the caller).
    int EditGroupUsers(TOrgArea *OrgArea, TGroupSkill *Group);
    int EditSkillUsers(TOrgArea *OrgArea, TGroupSkill *Skill);

    // The parts of the runs (tests prepare a run without showing it).
    void PrepareStandAlone();
    void PrepareOne(TOrgArea *OrgArea, TGroupSkill *Object, bool IsSkill);
    void ReloadArea();
    void FillSubAreas();
    void RefreshLists();
    void FillGroupSkillCombo();
    void FillLists();
    bool HasChanges() const;
    void CollectChanges();
    // No answer (NoButton) when there is nothing to ask.
    QMessageBox::StandardButton AskSave();
    void SaveCurrent();
    void DiscardCurrent();
    // Leaving the current group or skill for another combo entry, tab, sub area or area.
    void ChooseGroupSkill(int Index);
    bool LeaveTab();
    void ShowTab(int Index);
    bool ChangeSubArea(TSubArea *SubArea);

    TGroupSkill *Current() const { return FCurrent; }
    TSubArea *ChosenSubArea() const;
    TOrgArea *OrgArea() const;
    bool OnSkills() const;
    bool ReadOnly() const { return FReadOnly; }

    TAreaFilterFrame *AreaFilter;
    QTabBar *tcTabs;
    QComboBox *cbGroupSkill;
    TSelectionListFrame *SelectionList;
    QListWidget *lbSelectedNotInSub;
    QLabel *lblNotInSub;
    TRQObjectList *Available() { return &FAvailable; }
    TRQObjectList *Selected() { return &FSelected; }
    TRQObjectList *NotInSubArea() { return &FNotInSubArea; }

    void done(int Result) override;

protected:
    bool FormKeyDown(QKeyEvent *Event) override;

private:
    bool IsMember(const TRQObject *User) const;
    TRQObject *MemberObject(const TRQObject *User) const;
    QList<TRQObject *> UsersOf(TSubArea *SubArea) const;
    void SetOneSubAreaChoice(const QList<TSubArea *> &Choices, TSubArea *Chosen, bool Enabled);

    std::unique_ptr<TGroupSkillList> FGroupSkills;
    TGroupSkill *FCurrent = nullptr;
    TOrgArea *FOneArea = nullptr;
    bool FStandAlone = true;
    bool FReadOnly = false;
    bool FIgnoreTab = false;
    int FTab = 0;
    TSubArea *FShownSubArea = nullptr;
    TRQObjectList FAvailable;
    TRQObjectList FSelected;
    TRQObjectList FNotInSubArea;
};
