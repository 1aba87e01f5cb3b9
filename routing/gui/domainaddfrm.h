// The wizard that makes a queue or waiting list (or the collaborating partner of an incoming call queue),
// the skills-constraint dialog with its confirmation of the agents it reaches, the dialog of a queue's
// sub areas (saved at once) and the list of the agents that can serve a queue.
#pragma once

#include "base/rqobjectlist.h"
#include "shell/kit/standardform.h"

#include <QList>
#include <QStringList>

#include <memory>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TDomain;
class TOrgArea;
class TRQGridFrame;
class TSelListFrame;
class TSelectionListFrame;
class TService;
class TServicesList;
class TSpinEdit;
class TSubArea;

// The modal result of a Back button.
constexpr int DomainBackResult = 4;

// A spin edit of the queue windows (prio, weight, max callbacks) with its limits.
TSpinEdit *NewDomainSpinEdit(QWidget *Parent, const char *Name, int Min, int Max);

class TDomainConfirmFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TDomainConfirmFrm(QWidget *Owner = nullptr);
    // The agents the combination text reaches for the queue's service: 1 OK, 2 Cancel, 4 Back.
    int Execute(const QString &SkillCombText, TDomain *Domain);
    // Fills the dialog without showing it.
    void Prepare(const QString &SkillCombText, TDomain *Domain);

    QLineEdit *edtGuiName;
    QListWidget *lbAgents;
    QPlainTextEdit *memAdvice;
    QPushButton *btnBack;
};

class TDomainSkillCombFrm : public TStandardForm
{
    Q_OBJECT
public:
    TDomainSkillCombFrm(QWidget *Owner, bool WithBack);
    ~TDomainSkillCombFrm() override;
    // Edits the queue's skills constraint: 1 OK, 2 Cancel, 4 Back (wizard only). SubAreas: the sub areas
    // whose groups and skills are offered (the queue's own when not given).
    int Execute(TDomain *Domain, const QList<TSubArea *> *SubAreas = nullptr);
    // Fills the dialog without showing it.
    void Prepare(TDomain *Domain, const QList<TSubArea *> *SubAreas = nullptr);
    // The chosen combination's text (what the confirmation is asked about).
    QString ChosenText() const;
    // Writes the choice into the queue's combination.
    void ApplyToDomain();
    // OK's work: the confirmation, then the dialog's result (0 stays open).
    int Confirm();

    TDomain *Domain() const { return FDomain; }
    QButtonGroup *rgOp;
    QRadioButton *rbAnd;
    QRadioButton *rbOr;
    // Groups without values; skills with the value box "At least" (the level given to a skill selected).
    TSelectionListFrame *slfGroups;
    TSelectionListFrame *slfSkills;
    QLineEdit *edtGuiName;
    QPushButton *btnBack;
    // Tests answer the confirmation through it (shown modally when not set).
    std::function<int(const QString &, TDomain *)> RunConfirm;
    TDomainConfirmFrm *ConfirmForm();

private:
    void ClearProxies();
    TDomain *FDomain = nullptr;
    // One entry per group and skill offered (key, display name; a skill's level as its value).
    TRQObjectList FProxies;
    TRQObjectList FGroupsAvailable, FGroupsSelected, FSkillsAvailable, FSkillsSelected;
    std::unique_ptr<TDomainConfirmFrm> FConfirm;
};

class TDomainAddFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TDomainAddFrm(QWidget *Owner = nullptr);
    ~TDomainAddFrm() override;

    // A new queue (state new) of the area, or null. The task items are those of the editor's combo.
    TDomain *Execute(TOrgArea *OrgArea, TSubArea *SubArea, QComboBox *TaskItems, TServicesList *Services);
    // The new outgoing partner of the incoming call queue, or null (the caller pairs them).
    TDomain *ExecuteForPartner(TOrgArea *OrgArea, TSubArea *SubArea, TDomain *Incoming, QComboBox *TaskItems,
                               TServicesList *Services);
    // The preparations of the two runs without showing the wizard (tests, and the runs above).
    void PrepareNew(TOrgArea *OrgArea, TSubArea *SubArea, QComboBox *TaskItems, TServicesList *Services);
    void PrepareForPartner(TOrgArea *OrgArea, TSubArea *SubArea, TDomain *Incoming, QComboBox *TaskItems,
                           TServicesList *Services);
    // Next's steps; true when the wizard closes for its skills step.
    bool Next();
    // Hands over the queue made (null when none); afterwards the wizard owns nothing.
    TDomain *TakeDomain();
    void ServiceClicked();
    void AnnounceChanged();
    TService *ChosenService() const;
    void SelectService(const QString &GuiName);

    TDomain *Domain() const { return FDomain.get(); }
    TDomainSkillCombFrm *SkillForm() { return FSkillFrm.get(); }

    QLineEdit *edtOrgArea;
    QLineEdit *edtDBName;
    QLineEdit *edtGuiName;
    TSelListFrame *slfSubArea;
    QGroupBox *rgService;
    QButtonGroup *FServiceButtons;
    QComboBox *cbSortAlg;
    QComboBox *cbAgentAlg;
    QComboBox *cbAnnounce;
    QComboBox *cbTask;
    TSpinEdit *sedPrio;
    TSpinEdit *sedWeight;
    TSpinEdit *sedMaxCB;
    QLabel *lblPrio;
    QLabel *lblWeight;
    QLabel *lblAgentAlg;
    QLabel *lblMaxCB;
    QLabel *lblTask;
    QLabel *lblAnnounce;

    void done(int Result) override;

private:
    void Prepare(TOrgArea *OrgArea, TSubArea *SubArea, QComboBox *TaskItems, TServicesList *Services,
                 TDomain *Incoming);
    void FreeDomain();
    bool CanUnselectSubArea();
    void FitSubAreaLists();
    // Shows the wizard and, after a Next, its skills step with the wizard hidden, again after a Back;
    // 1 when the queue is made.
    int RunWizard();

    std::unique_ptr<TDomain> FDomain;
    std::unique_ptr<TDomainSkillCombFrm> FSkillFrm;
    TOrgArea *FOrgArea = nullptr;
    QList<TService *> FServices;
    TRQObjectList FSubsAvailable;
    TRQObjectList FSubsSelected;
    int FRememberedPrio = 5;
    int FShownAnnounce = -1;
    bool FSkillStepDue = false;
    QList<TSubArea *> FSkillStepSubs;
    int FRememberedTask = -1;
    bool FPrioEditable = true;
    bool FWholeArea = true;
    bool FAccepted = false;
};

class TDomainSubAreaFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TDomainSubAreaFrm(QWidget *Owner = nullptr);
    // Edits and saves the queue's sub areas; true when OK was pressed.
    bool Execute(TDomain *Domain);
    void Prepare(TDomain *Domain);
    // OK's work: the new set goes to the queue and is saved at once (a message on failure).
    void Accept();
    void Cancel();

    QLineEdit *edtGuiName;
    TSelListFrame *slfSubs;

private:
    TDomain *FDomain = nullptr;
    bool FWholeArea = true;
    TRQObjectList FAvailable;
    TRQObjectList FSelected;
};

class TDomainAgentsForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TDomainAgentsForm(QWidget *Owner = nullptr);
    // Lists the agents that can serve the queue; their number.
    int Execute(TDomain *Domain);
    int Fill(TDomain *Domain);
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

    TRQGridFrame *rqgAgents;

protected:
    void keyPressEvent(QKeyEvent *Event) override;

private:
    int FSort = 0;
    QList<int> FWidths;
};
