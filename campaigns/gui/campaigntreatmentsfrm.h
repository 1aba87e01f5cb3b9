// The window "Treatments": what a campaign does after each call feedback, in three grids: the
// treatments of all records, the special treatments of personal campaign records and the rule-based
// treatments. Every edit changes the treatment at once; OK saves the changed ones in one bundle.
#pragma once

#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class TCampaign;
class TCampFeedback;
class TCampFeedbackList;
class TCampTreatment;
class TListEditor;
class TPrioDeltaBox;
class TSpinEdit;

// A treatment grid: its priority column is drawn with the change's arrow and absolute value.
class TTreatmentGrid : public TRQGridFrame
{
    Q_OBJECT
public:
    explicit TTreatmentGrid(QWidget *Parent = nullptr) : TRQGridFrame(Parent) {}
    int PrioCol = -1;

protected:
    void DoGetDisplayText(int ACol, int ARow, const QRect &Rect, TGridDrawState State, QString &Text) override;
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override;
};

class TCampaignTreatmentsFrm : public TStandardForm
{
    Q_OBJECT
public:
    // The logical columns.
    enum TLogical { lcFeedback, lcTreatment, lcPrio, lcMin, lcMax, lcThreshold, lcPrebook, lcNumSel };
    // The actions, by the index of their captions.
    enum TAction { taNone, taClose, taPause, taChangePrio, taDelay, taIntervalDelay, taPrebook };
    enum TGridKind { gkAgent, gkPCR, gkSystem };

    class TMyFormData : public TFormData
    {
    public:
        int Gridlines = -1;
    };

    explicit TCampaignTreatmentsFrm(QWidget *Owner = nullptr);
    ~TCampaignTreatmentsFrm() override;

    // The list window's hook.
    static void Install();
    // Loads the campaign's feedbacks, fills the three grids and shows the window modally.
    int Execute(TCampaign *Campaign);
    // Execute without showing.
    void Load(TCampaign *Campaign);

    static int ActionIndex(const QString &Text);
    static const QStringList &ActionTexts();

    TCampFeedbackList *Feedbacks() const { return FFeedbacks.get(); }
    bool Dialer() const { return FDialer; }
    TTreatmentGrid *Grid(TGridKind Kind) const { return FSets[Kind].Grid; }
    TListEditor *Binding(TGridKind Kind) const { return FSets[Kind].Binding; }
    // The grid column of a logical column (-1 where the grid has none), and the reverse.
    int ColOf(TGridKind Kind, int Logical) const;
    int LogicalOf(TGridKind Kind, int ACol) const;
    // The row of a feedback in its grid (by object).
    int RowOf(TGridKind Kind, const TCampFeedback *Feedback) const;
    // The text of a logical column for a feedback whose row shows the action Action.
    QString CellText(TGridKind Kind, int Logical, TCampFeedback &Feedback, const QString &Action) const;
    // Saves the changed treatments (asking first when a filter hides changes); false keeps the window.
    bool FormCloseQuery();

    QLabel *lblAgentTreatments = nullptr;
    QLabel *lblPCRTreatments = nullptr;
    QLabel *lblSysTreatments = nullptr;
    TTreatmentGrid *cggAgent = nullptr;
    TTreatmentGrid *cggAgentsPCR = nullptr;
    TTreatmentGrid *cggSystem = nullptr;
    QComboBox *cbAction = nullptr;
    QComboBox *cbPCRAction = nullptr;
    QComboBox *cbSystemAction = nullptr;
    TPrioDeltaBox *cbPrioDelta = nullptr;
    TPrioDeltaBox *cbPCRPrio = nullptr;
    TPrioDeltaBox *cbSysPrioDelta = nullptr;
    TSpinEdit *sedMin = nullptr;
    TSpinEdit *sedPCRMin = nullptr;
    TSpinEdit *sedSystemMin = nullptr;
    TSpinEdit *sedMax = nullptr;
    TSpinEdit *sedPCRMax = nullptr;
    TSpinEdit *sedSystemMax = nullptr;
    TSpinEdit *sedLimit = nullptr;
    QComboBox *cbNumCycle = nullptr;
    QComboBox *cbPCRNumCycle = nullptr;
    QComboBox *cbSysNumCycle = nullptr;

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    struct TGridSet
    {
        TTreatmentGrid *Grid = nullptr;
        TListEditor *Binding = nullptr;
        QComboBox *Action = nullptr;
        TPrioDeltaBox *Prio = nullptr;
        TSpinEdit *Min = nullptr;
        TSpinEdit *Max = nullptr;
        QComboBox *NumCycle = nullptr;
        std::vector<int> Logical; // by grid column
    };

    void SetUpGrid(TGridKind Kind);
    // Whether the action is one of the feedback's treatment choices.
    static bool HasChoice(const TCampFeedback &Feedback, const QString &Action);
    void ApplyAction(TGridKind Kind, TCampFeedback &Feedback, const QString &Action);
    void PreviewAction(TGridKind Kind, const QString &Action);
    void FillActions(TGridKind Kind, TCampFeedback *Feedback);
    int CellValue(TGridKind Kind, int Logical, const TCampFeedback &Feedback) const;
    void ColumnResized(TGridKind Kind, int ACol);
    void GridlinesToggled(TGridKind Kind);
    void FitHeights();

    TCampaign *FCampaign = nullptr;
    std::unique_ptr<TCampFeedbackList> FFeedbacks;
    bool FDialer = false;
    bool FAligning = false;
    std::array<TGridSet, 3> FSets;
};
