// The window "Campaign details": every setting of one campaign (name, short name, status and its two
// programmed changes, distribution with the queue or dialer values, dial intermission, personal-record
// rules, keys, sub areas and the skill constraint with a live count of the agents it reaches). Opened
// modally by the campaign list for a new campaign, a copy or the selected campaign; OK writes the values
// into the campaign and saves it.
#pragma once

#include <QDate>

#include "shell/kit/standardform.h"

#include "base/rqobjectlist.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class TAgentList;
class TCampaign;
class TCampaignList;
class TCampaignStateBox;
class TDynGroupBox;
class TGroupSkillList;
class THMEdit;
class TOrgArea;
class TSelListFrame;
class TSpinEdit;

class TfrmCampaign : public TStandardForm
{
    Q_OBJECT

public:
    class TMyFormData : public TFormData
    {
    public:
        bool AutoHide[4] = {false, false, false, false};
        int GroupsWidth = 0;
    };

    explicit TfrmCampaign(QWidget *Owner = nullptr);
    ~TfrmCampaign() override;

    // Fills the window from the campaign and shows it modally; the modal result. Campaign may be null
    // afterwards (a new campaign whose add failed was freed).
    static int Edit(QWidget *Owner, TCampaign *&Campaign, TCampaignList &List);
    // A copy of Template named "Copy of %s", or a new campaign of the list's area with its permanent
    // keys; the campaign when the window closed with OK, else null (and the campaign freed).
    static TCampaign *EditNew(QWidget *Owner, TCampaign *Template, TCampaignList &List);
    // The list window's hooks.
    static void Install();

    // For a form made by hand (tests): fill, then OK's handler does the rest.
    void LoadForm(TCampaign *Campaign, TCampaignList *List);
    void SaveToCampaign();
    TCampaign *Campaign() const { return FCampaign; }

    // The count as last fetched; -1 while unknown.
    int AgentCount() const { return FAgentCount; }
    bool CountPending() const;
    // The timer's work at once (tests and the details button).
    void FetchCount();
    void ShowDetails();
    void HideDetails();
    bool EscalationValid() const;
    void UpdateOK();

    static const QColor BadColour;

    QLineEdit *ledCampaignName = nullptr;
    QLineEdit *edtPrefix = nullptr;
    QLineEdit *edtDBName = nullptr;
    QLabel *lblState = nullptr;
    TCampaignStateBox *cbState = nullptr;
    QLineEdit *edtStarted = nullptr;
    QLineEdit *edtEnded = nullptr;
    QLabel *imgStarted = nullptr;
    QLabel *imgEnded = nullptr;
    QGroupBox *gbAutoChanges = nullptr;
    TCampaignStateBox *cbStateA = nullptr;
    TCampaignStateBox *cbStateB = nullptr;
    QDateEdit *dtpDateA = nullptr;
    QDateEdit *dtpDateB = nullptr;
    THMEdit *hmeTimeA = nullptr;
    THMEdit *hmeTimeB = nullptr;
    QLabel *lblNotConfA = nullptr;
    QLabel *lblNotConfB = nullptr;
    QGroupBox *gbDefRedialDelay = nullptr;
    TSpinEdit *sedRedialDays = nullptr;
    THMEdit *hmeRedialTime = nullptr;
    TDynGroupBox *dgbEscalatePCR = nullptr;
    TSpinEdit *sedEscalateDays = nullptr;
    THMEdit *hmeEscalateTime = nullptr;
    TDynGroupBox *dgbIntermission = nullptr;
    THMEdit *hmeIntermFrom = nullptr;
    THMEdit *hmeIntermTo = nullptr;
    QCheckBox *chIntermPCR = nullptr;
    QGroupBox *gbDistrib = nullptr;
    QRadioButton *rbQueue = nullptr;
    QRadioButton *rbWaitingList = nullptr;
    QRadioButton *rbDialer = nullptr;
    QWidget *pnlQueue = nullptr;
    TSpinEdit *sedPrio = nullptr;
    TSpinEdit *sedWeight = nullptr;
    QWidget *pnlDialer = nullptr;
    QComboBox *cbLocation = nullptr;
    TSpinEdit *sedSilent = nullptr;
    TSpinEdit *sedOverdial = nullptr;
    TSpinEdit *sedNoAnswer = nullptr;
    QComboBox *cbCallerId = nullptr;
    QCheckBox *chPCR = nullptr;
    QGroupBox *gbKeys = nullptr;
    TSelListFrame *slfKeys = nullptr;
    QGroupBox *gbSubAreas = nullptr;
    TSelListFrame *slfSubAreas = nullptr;
    QGroupBox *gbSkillConstraints = nullptr;
    QWidget *pnlGroups = nullptr;
    TSelListFrame *slfGroups = nullptr;
    TSelListFrame *slfSkills = nullptr;
    QRadioButton *rbAnd = nullptr;
    QRadioButton *rbOr = nullptr;
    QLabel *lblAgentCount = nullptr;
    QLineEdit *edtAgentCount = nullptr;
    QPushButton *btnMore = nullptr;
    QPushButton *btnLess = nullptr;
    QWidget *pnlDetails = nullptr;
    QPlainTextEdit *memSkillComb = nullptr;
    QListWidget *lvAgents = nullptr;
    QTimer *tmrCount = nullptr;

protected:
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;
    void showEvent(QShowEvent *Event) override;

private:
    void BuildControls();
    int CheckedDistribution() const;
    void DistributionClick();
    void ShowDistribution();
    void ChangeRowChanged(int Row);
    void SubAreaChange();
    void RestartCount();
    void FreeAgents();
    void CountTick();
    void ShowCount(int Count);
    void UpdateCallerIdHint();
    void NameEdited();
    void ShortNameEdited();
    void OkClick();
    void SetReadOnlyAll();

    TCampaign *FCampaign = nullptr;
    TCampaignList *FList = nullptr;
    TOrgArea *FArea = nullptr;
    bool FNew = false;
    bool FLoading = false;
    // The earliest day each programmed-change row may take; kept here, not in the pickers, so that the
    // day's digits can be typed one by one.
    QDate FEarliest[2];
    bool FFreed = false;
    std::unique_ptr<TGroupSkillList> FCatalogue;
    std::unique_ptr<TGroupSkillList> FConstraint;
    TRQObjectList FWithoutSubAreaGroups;
    TRQObjectList FWithoutSubAreaSkills;
    TRQObjectList FGroupChoice;
    TRQObjectList FSkillChoice;
    std::unique_ptr<TAgentList> FAgents;
    int FAgentCount = -1;
    int FTicks = 0;
    bool FWidthFixed = false;
};
