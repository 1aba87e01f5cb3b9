// The window "Prio schedule": the campaigns of the campaign list on the left, the priority strategies
// of the selected campaign with the record selection rules of the selected strategy in the middle and
// the campaign's week schedule on the right. OK saves the changed campaigns (their change save carries
// the schedule); Cancel drops the schedules edited here. "Concurrency check" lists the stored
// scheduling events of every campaign and area in a window of its own.
#pragma once

#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointer>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QGroupBox;
class TCampaign;
class TCampaignList;
class TKeySelector;
class TListEditor;
class TPrioDeltaBox;
class TPrioHeatListForm;
class TPrioHeatMap;
class TPrioSchedule;
class TPrioScheduleForm;
class TPrioStrategy;
class TSpinEdit;
class TUdata;
class TWeekGridFrame;

// The campaigns: a campaign whose unsaved strategies lack rules is drawn cut with the warning icon.
class TPrioCampaignGrid : public TRQGridFrame
{
    Q_OBJECT
public:
    TPrioCampaignGrid(TPrioScheduleForm *Form, QWidget *Parent);
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override;

private:
    TPrioScheduleForm *FForm;
};

// The strategies: the row number in column 0, the arrow and the amount in column 2.
class TPrioStrategyGrid : public TRQGridFrame
{
    Q_OBJECT
public:
    explicit TPrioStrategyGrid(QWidget *Parent);
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override;
    void DoGetDisplayText(int ACol, int ARow, const QRect &Rect, TGridDrawState State, QString &Text) override;
};

class TPrioScheduleForm : public TStandardForm
{
    Q_OBJECT
public:
    class TMyFormData : public TFormData
    {
    public:
        int StratWidth = 0;
        int RulesHeight = 0;
        QList<int> StrategyWidths;
        QList<int> RuleWidths;
    };

    explicit TPrioScheduleForm(QWidget *Owner = nullptr);
    ~TPrioScheduleForm() override;

    // The list window's hook.
    static void Install();

    // Fills the campaigns of the list (those of the session's current sub area), makes the campaign's row
    // current and shows the window modally; the modal result.
    int Execute(TCampaign *Campaign, TCampaignList *Campaigns);
    // The campaign current in the campaigns grid (null without one).
    TCampaign *CurrentCampaign() const;
    // Its key name, or after the window closed the key of the campaign current last.
    QString CurrentCampaignKey() const;
    TPrioStrategy *CurrentStrategy() const;
    TPrioSchedule *CurrentSchedule() const;

    // The handlers of the two selections (both run again when called with the row unchanged).
    void CampaignSelected();
    void StrategySelected();
    // OK enabled and the warning hidden exactly when no unsaved campaign has a strategy lacking rules.
    void UpdateOK();
    // Changed (or new) and one of its schedule's strategies lacks rules.
    bool CampaignInvalid(TCampaign *Campaign) const;
    // Saves every unsaved campaign of the grid that is not marked deleted; false after a refusal (shown).
    bool SaveCampaigns();

    // The objects the blank rows make (the bindings add them to the list and the grid): a strategy of
    // the current schedule with id 0 and the change -1 unless one is given; a rule of the current
    // strategy with the key and the relation (cbCompare's first item when none), without value.
    TPrioStrategy *AddStrategy(const QString &Name, int Delta, const QString &Comment);
    TKeySelector *AddRule(TUdata *Key, const QString &Operator);
    void rbAndOrClick();
    void btnCheckClick();
    // The texts of the week grid: a span's label and its hint.
    QString SpanLabel(TRQObject *Object) const;
    QString SpanHint(TRQObject *Object, int Start, int End) const;
    // The key of a rule row's key text (cbUdata's items), null when none.
    TUdata *KeyOfText(const QString &Text) const;
    // The value editor of a rule (prepared for its key) and the values cbValue offers it.
    QWidget *ValueEditorFor(const TKeySelector &Rule);
    QStringList ValueItemsFor(const TKeySelector &Rule) const;
    // The cell checks of both grids.
    TValueState StrategyCellState(int ACol, int ARow) const;
    TValueState RuleCellState(int ACol, int ARow) const;
    TPrioHeatListForm *HeatList() const { return FHeatList; }

    TPrioCampaignGrid *cggCampaigns = nullptr;
    QSplitter *sptCampaigns = nullptr;
    QGroupBox *pnlStrat = nullptr;
    TPrioStrategyGrid *cggStrategy = nullptr;
    QLineEdit *edtStrategyName = nullptr;
    TPrioDeltaBox *cbPrioDelta = nullptr;
    QLineEdit *edtComment = nullptr;
    QSplitter *sptRules = nullptr;
    QGroupBox *pnlRules = nullptr;
    QRadioButton *rbAnd = nullptr;
    QRadioButton *rbOr = nullptr;
    TRQGridFrame *cggRules = nullptr;
    QComboBox *cbUdata = nullptr;
    QComboBox *cbCompare = nullptr;
    QLineEdit *edtValue = nullptr;
    QComboBox *cbValue = nullptr;
    TSpinEdit *sedValue = nullptr;
    QLineEdit *medDateTime = nullptr;
    TWeekGridFrame *WeekGrid = nullptr;
    QPushButton *btnCheck = nullptr;
    QLabel *imgWarning = nullptr;
    TListEditor *CampaignBinding = nullptr;
    TListEditor *StrategyBinding = nullptr;
    TListEditor *RuleBinding = nullptr;

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;
    void done(int Result) override;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void FillCampaigns();
    // The strategy handling and OK's state again, once, after the current event.
    void PostRecheck();
    void Recheck();
    // A strategy the binding took out: its spans leave the week, then it is freed.
    void FreeStrategy(TRQObject *Object);
    // After an edit: a row made from the blank row opens its next editor.
    void OpenNextEditor(TRQGridFrame *Grid, int ACol, TRQObject *Made);
    void SetRadios(TPrioStrategy *Strategy);
    // Forgets every row of the three grids and the week (before their objects go).
    void ClearGrids();
    // Frees the schedules edited and not saved and gives their campaigns their status back.
    void DiscardEdits();
    void StoreLayout();

    TCampaignList *FCampaigns = nullptr;
    TRQObjectList FShown; // the campaigns of the grid (not owned)
    QHash<TCampaign *, TStatus> FStatusAtStart;
    TCampaign *FSelectedCampaign = nullptr;
    TPrioStrategy *FSelectedStrategy = nullptr;
    QString FLastCampaignKey;
    TPrioHeatListForm *FHeatList = nullptr;
    TRQObject *FMade = nullptr; // the object the blank row just made
    bool FRecheckPosted = false;
    bool FSettingRadios = false;
    bool FFilling = false;
    int FStratWidth = 0;
    int FRulesHeight = 0;
};

// The window "Concurrency check": the stored scheduling events of all campaigns, per event or summed
// over the organisation areas per weekday and half-hour.
class TPrioHeatListForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TPrioHeatListForm(QWidget *Owner = nullptr);
    ~TPrioHeatListForm() override;

    void Fill();
    void miSumAreaClick();
    TPrioHeatMap &HeatMap() { return *FMap; }

    TRQGridFrame *cggEvents = nullptr;
    QAction *miSumArea = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    std::unique_ptr<TPrioHeatMap> FMap;
    bool FLoaded = false;
    // The menu was asked for over the top-left header cell.
    bool FOverCorner = false;
};
