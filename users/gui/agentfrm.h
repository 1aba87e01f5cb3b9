// The window "User accounts": the users of one organisation area in a grid, filtered by sub area and
// access role, with a details panel of the current user's access areas, sub areas (team marked),
// groups, skills and e-mail account, and the buttons that open the user dialogs. Grid changes stay in
// the users until Apply or OK; the dialogs save their own changes at once.
#pragma once

#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class TAgent;
class TAgentList;
class TAreaFilterFrame;
class TDomainList;
class TGroupSkillList;
class TImportMapperForm;
class TSaveAgentsDialog;
class TListEditor;
class TOrgArea;
class TRQGridFrame;
class TRQObject;

namespace AgentForm {

// Every piece of user data the window shows or exchanges; the grid shows the items up to diWrapup
// (and diCAS) that are present, in this order.
enum TDataItemType {
    diUsrID,
    diLock,
    diNoSSO,
    diSSOAuthId,
    diUsrName,
    diFirstName,
    diLastName,
    diRole,
    diPrimSub,
    diMobID,
    diMobPIN,
    diDIDCode,
    diDIDNr,
    diDIDTag,
    diVoiceMail,
    diVMailNr,
    diVMailDTMF,
    diVMailDelay,
    diVMailNotify,
    diChats,
    diPrimQ,
    diWrapup,
    diCAS,
    diMailAddr,
    diExtMail,
    diAreas,
    diSubs,
    diSkills,
    diCount
};

// Objects without ownership with update nesting: OnChange fires after a single add or remove, or
// when the outermost update ends with another count than it began with.
class TObjectList
{
public:
    std::function<void()> OnChange;
    int Count() const { return int(FItems.size()); }
    bool Contains(const void *Item) const { return FItems.contains(Item); }
    void AddUnique(const void *Item);
    void Remove(const void *Item);
    // Adds the item when Has and absent; removes it when not Has and present.
    void SetHas(const void *Item, bool Has);
    void Clear();
    void BeginUpdate();
    void EndUpdate();

private:
    void Changed();
    QList<const void *> FItems;
    int FUpdates = 0;
    int FCountAtBegin = 0;
};

} // namespace AgentForm

class TAgentFrm : public TStandardForm
{
    Q_OBJECT
public:
    // ShowRoleForm opens the roles editor on a role key (the main window's); Multitenant: the system is
    // one of several tenants (single sign-on is then switched per organisation area).
    explicit TAgentFrm(QWidget *Owner = nullptr, std::function<void(const QString &)> ShowRoleForm = {},
                       bool Multitenant = false);
    ~TAgentFrm() override;

    TOrgArea *OrgArea() const;
    TAgentList *Agents() const { return FAgents; }
    TAgent *CurrentAgent() const;
    // Grid column of an item, -1 when absent.
    int ColumnOf(AgentForm::TDataItemType Item) const { return FItemCol[std::size_t(Item)]; }
    int InvalidCount() const { return FInvalidUsers.Count(); }
    unsigned AskFlags() const { return FAskFlags; }

    void FillGrid();
    void UpdateDetails();
    void LayoutDetails();
    // Question 0 (switching area or filter), 1 (editing user details) or 2 (access roles); true when
    // the caller may go on (never after saving an Agent marked for deletion: it is freed then).
    bool AskSave(int Question, TAgent *Agent);
    // Saves the shown rows in order (with ShowHidden, the find bar is closed first so hidden rows are
    // saved too); with Agent only that user. The first failure stops, selects its row and is shown.
    bool ApplyChanges(bool ShowHidden, TAgent *Agent = nullptr);
    bool ApplyObject(TAgent *Agent);
    void UpdateApplyButton();
    bool HasUnsavedChanges() const;
    // The case-blind check of a user name against the other loaded users.
    bool NameTaken(const QString &Name, const TRQObject *Own) const;

    // --- Cell rules ---
    // A user the administrator may change: a new one, or one whose role the administrator may assign.
    bool CanModifyUser(TAgent *Agent) const;
    bool GridCanEdit(int ACol, int ARow) const;
    // 0 valid, 1 invalid, 2 missing, 3 already used by another user.
    TValueState GridValidateCell(int ACol, int ARow) const;
    QString GridGetHint(int ACol, int ARow) const;
    // The first of user name, first name, surname and role of the current row that is not valid gets
    // the editor; with all valid the details are refreshed.
    void FocusFirstInvalidCell();
    // Whether single sign-on is on for the chosen organisation area.
    bool SsoEnabled() const;

    // --- Export ---
    // The grid's export: the save dialog, then the files.
    void ExportUsers();
    TSaveAgentsDialog *ExportDialog();
    // The dialog set up for the chosen area (groups and skills loaded); WriteExport writes the shown
    // rows with the dialog's choices (kept in the window's saved state) and frees them again.
    void PrepareExport();
    bool WriteExport(const QString &FileName, QString *Error);
    QStringList OtherDataHeaders() const;
    int SsoConcept() const { return FSsoConcept; }

    // --- Import ---
    // The mapper's fields: the importable items with their names; the reject option on.
    void ImportInit(TImportMapperForm *Mapper);
    // One line: a new user in the list and the grid (Reject false), or the reason in ErrorText (Reject
    // true). Reject comes in as the reject option and makes the checks strict.
    void ImportUserRow(const QStringList &Values, QString &ErrorText, bool &Reject);
    QList<AgentForm::TDataItemType> ImportItems() const { return FImportItems; }
    QString ItemFieldName(AgentForm::TDataItemType Item) const;
    // A new user's row; its validity is tracked.
    void AddAgentRow(TAgent *Agent);

    // Copies attributes of the current user to others (the rows are refilled after OK).
    void btnProfileClick();

    TAreaFilterFrame *AreaFilter;
    QComboBox *cbPrimSub, *cbPrimaryQueue;
    QLabel *lblFilterRole;
    QComboBox *cbFilterRole;
    QComboBox *cbRole;
    TRQGridFrame *RQGrid;
    TListEditor *Binding;
    QSplitter *sptDetails;
    QWidget *pnlDetails;
    QLabel *lblAreaAccess, *lblArea, *lblGroups, *lblSkill, *lblEmail;
    QListWidget *lbAreaAccess, *lbArea, *lbGroups, *lbSkill;
    QPushButton *btnModAreaAccess, *btnModArea, *btnModGroups, *btnModSkills;
    QPushButton *btnSecurity, *btnRole, *btnDomains, *btnApply, *btnProfile;
    QLineEdit *edtEmail;
    QCheckBox *chExtMailReader;
    QLabel *imgWarning;

    void btnModAreaAccessClick();
    void btnModAreaClick();
    void btnModGroupsClick() { OpenSkillComb(0); }
    void btnModSkillsClick() { OpenSkillComb(1); }
    void btnDomainsClick();
    void btnSecurityClick();
    void btnRoleClick();
    void btnApplyClick();
    void GridFilterChange();

    void done(int Result) override;
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

protected:
    void resizeEvent(QResizeEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    // The grid's columns for the items present now (single sign-on of the chosen area, the UC system
    // type); the widths of columns that stay, and of columns that come back, are kept.
    void BuildColumns();
    void SetUpBinding();
    void CheckSsoSettings();
    void WidenIdColumn();
    QWidget *ItemEditor(AgentForm::TDataItemType Item);
    // How many loaded users have each value of the unique items (counted when asked after a change).
    int ValueCount(AgentForm::TDataItemType Item, const QString &Value) const;
    QString ItemText(TAgent &Agent, AgentForm::TDataItemType Item) const;
    AgentForm::TDataItemType ItemAt(int ACol) const;
    void LoadAgents(bool Modify);
    void LoadQueues();
    void LoadRoleFilter();
    bool PassesFilter(const TRQObject &Obj) const;
    void InvalidUsersChanged();
    void RefreshInvalid();
    void StoreExtMail();
    void OpenSkillComb(int Tab);
    void edtEmailChange();
    // Takes the address typed; false when it is refused and the user goes back to it.
    bool edtEmailExit();
    void ShowSaveError(const QString &Message, int Row);
    bool FormCloseQuery();

    TAgentList *FAgents = nullptr;
    TDomainList *FQueues = nullptr;
    AgentForm::TObjectList FInvalidUsers;
    std::array<int, AgentForm::diCount> FItemCol{};
    QList<AgentForm::TDataItemType> FColItem;
    TRQObject *FAllRoles = nullptr;
    bool FCanOwn = false;
    bool FCanModify = false;
    unsigned FAskFlags = 7;
    int FRememberedRole = 0;
    bool FClosingChecked = false;
    bool FWidthsStored = false;
    void WidenToRows();
    int FDetailsHeight = -1;
    // One refresh of the buttons per burst of grid changes.
    bool FRefreshQueued = false;
    std::function<void(const QString &)> FShowRoleForm;
    bool FMultitenant = false;
    bool FElevated = false;
    bool FSsoSystem = false;
    QStringList FSsoAreas;
    int FSsoConcept = 0;
    QString FSsoIdCaption;
    QString FCasType, FCasCaption;
    // Widths of columns taken out, by item.
    QHash<int, int> FRemovedWidths;
    // Widths of columns the last rebuild brought back, by item.
    QHash<int, int> FRestoredWidths;
    QHash<int, QWidget *> FEditors;
    mutable std::array<QHash<QString, int>, AgentForm::diCount> FValueCounts;
    mutable bool FCountsValid = false;
    TSaveAgentsDialog *FExportDialog = nullptr;
    std::array<int, 4> FExportModes{1, 1, 1, 0};
    std::unique_ptr<TGroupSkillList> FExportGroupSkills;
    QList<AgentForm::TDataItemType> FImportItems;
    std::array<int, AgentForm::diCount> FFieldIndex{};
};
