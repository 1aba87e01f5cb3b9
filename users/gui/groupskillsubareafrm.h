// The dialog that creates a group or skill of an organisation area together with its sub areas, or
// changes the sub areas of one; it writes to the server at once when OK is pressed.
#pragma once

#include "base/rqobjectlist.h"
#include "shell/kit/standardform.h"

class QLineEdit;
class QLabel;
class TGroup;
class TGroupSkill;
class TOrgArea;
class TSelectionListFrame;
class TSkill;

class TGroupSkillSubAreaFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TGroupSkillSubAreaFrm(QWidget *Owner = nullptr);
    ~TGroupSkillSubAreaFrm() override;

    // A new group (skill) of the area, saved with its sub areas on OK; null when cancelled. The caller
    // takes the object.
    TGroup *NewGroup(TOrgArea *OrgArea);
    TSkill *NewSkill(TOrgArea *OrgArea);
    // The sub areas of a stored group (skill), written on OK; true when OK was pressed.
    bool ChangeGroupSubAreas(TOrgArea *OrgArea, TGroupSkill *Group);
    bool ChangeSkillSubAreas(TOrgArea *OrgArea, TGroupSkill *Skill);

    // Prepares the dialog without showing it (tests and the four runs above).
    void Prepare(TOrgArea *OrgArea, TGroupSkill *Object, bool IsNew, bool IsGroup);
    // The checks and the save of OK; false keeps the dialog open (a message was shown).
    bool Accept();
    // The groups (skills) a new one must not share its display name with (not owned).
    void SetSiblings(const TRQObjectList *Siblings) { FSiblings = Siblings; }

    TGroupSkill *Object() const { return FObject; }
    QLineEdit *edtOrgArea;
    QLineEdit *edtDBName;
    QLineEdit *edtGuiName;
    QLabel *lblGuiName;
    TSelectionListFrame *SelectionList;
    TRQObjectList *Available() { return &FAvailable; }
    TRQObjectList *Selected() { return &FSelected; }

    void done(int Result) override;

private:
    TGroupSkill *Run(TOrgArea *OrgArea, TGroupSkill *Object, bool IsNew, bool IsGroup);

    TOrgArea *FOrgArea = nullptr;
    TGroupSkill *FObject = nullptr;
    bool FIsNew = false;
    bool FAccepted = false;
    const TRQObjectList *FSiblings = nullptr;
    TRQObjectList FAvailable;
    TRQObjectList FSelected;
};
