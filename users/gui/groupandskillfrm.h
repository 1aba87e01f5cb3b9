// The window "Groups and skills": the groups and the skills of one organisation area on two tabs, shown
// by sub area, with the sub areas and users of the current one. New groups and skills are made (with
// their sub areas) in a dialog that saves at once; renames, imported skills and deletions are saved on
// OK or before another organisation area is chosen.
#pragma once

#include "shell/kit/standardform.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabBar;
class TAreaFilterFrame;
class TGroupSkill;
class TGroupSkillList;
class TImportMapperForm;
class TListEditor;
class TOrgArea;
class TPrefixEdit;
class TRQGridFrame;
class TRQObject;
class TRQObjectList;

class TGroupAndSkillFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TGroupAndSkillFrm(QWidget *Owner = nullptr);
    ~TGroupAndSkillFrm() override;

    // The tab shown: 0 groups, 1 skills.
    bool OnSkills() const;
    TOrgArea *OrgArea() const;
    TGroupSkillList *GroupSkills() const { return FGroupSkills.get(); }
    bool CanEdit() const { return FCanEdit; }

    void LoadGroupsAndSkills();
    // The rows of the tab by the filter's sub area, then the details.
    void FillGrid();
    void UpdateDetails();
    // The new-group (skill) dialog; the object it saved joins the list and the grid.
    TGroupSkill *GridAdd();
    // Groups, then skills: each object's call, and right after its success the object is settled (a
    // deleted one leaves), so a save after a failure sends only what is pending. False on a failure
    // (its message shown).
    bool SaveChanges();
    // One line of a skill import (values: short name, name); ErrorText rejects the line.
    void ImportSkillRow(const QStringList &Values, QString &ErrorText, bool &Reject);
    // The current row's sub areas in the dialog; the users dialog of the current row.
    void ChangeSubAreas();
    void ChangeUsers();
    // The texts of the short-name edit's uniqueness mark (empty: none).
    QString ShortNameMark() const { return FShortNameMark; }

    TAreaFilterFrame *AreaFilter;
    QTabBar *tcTabs;
    TRQGridFrame *rqg;
    TRQGridFrame *rqgAgents;
    QListWidget *lbSub;
    QLabel *lblSub;
    QLabel *lblAgents;
    QPushButton *btnAdd;
    QPushButton *btnDelete;
    QPushButton *btnImport;
    QPushButton *btnModSubs;
    QPushButton *btnModAgents;
    TPrefixEdit *FShortNameEdit;
    QLineEdit *edtGuiName;
    TListEditor *Binding;
    void done(int Result) override;
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

protected:
    bool FormKeyDown(QKeyEvent *Event) override;

private:
    TRQObjectList *TabList() const;
    TGroupSkill *CurrentObject() const;
    void ShortNameChanged();
    bool KeyShownElsewhere(const QString &Key, const TRQObject *Own) const;
    bool SaveList(TRQObjectList &List);
    void ClearSubAreaLists();
    void GridExport();

    std::unique_ptr<TGroupSkillList> FGroupSkills;
    // What the window made (freed by it) and what the area's list read but the window took out.
    std::unique_ptr<TRQObjectList> FOwn;
    std::unique_ptr<TRQObjectList> FKept;
    bool FCanEdit = false;
    bool FAgentModify = false;
    QString FShortNameMark;
};
