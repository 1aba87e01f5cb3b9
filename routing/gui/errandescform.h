// The editor of an organisation area's escalation from predefined personal queues: per contact source
// type (callback or e-mail) the rules of single task types in a grid and the default rule below it, each
// with its queue and its delay in days, hours and minutes.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>

class QComboBox;
class QLabel;
class TAreaFilterFrame;
class TBasicDomain;
class TErrandEscalationList;
class TEscalation;
class TListEditor;
class TRQGridFrame;
class TSpinEdit;

// A delay's days, hours and minutes.
struct TDelayParts
{
    int Days = 0;
    int Hours = 0;
    int Minutes = 0;
};
TDelayParts DelayParts(int Delay);
// The minutes of the parts, days cut at 65536.
int DelayOfParts(const TDelayParts &Parts);
// The grid's texts of a delay: leading units that are 0 stay empty.
QStringList DelayCellTexts(int Delay);

class TErrandEscForm : public TStandardForm
{
    Q_OBJECT
public:
    static constexpr int MaxDays = 65536;

    explicit TErrandEscForm(QWidget *Owner = nullptr);
    ~TErrandEscForm() override;

    void LoadArea();
    // The grid, the queue lists and the default panel for the chosen contact source type.
    void SourceTypeChanged();
    int SourceType() const;
    // Everything unsaved sent; a failure is shown (false).
    bool Save();
    TErrandEscalationList *List() const { return FList.get(); }
    TEscalation *DefaultRule() const;
    // The default panel after its queue changed, and after one of its spin edits was left.
    void DefaultQueueChanged();
    void DefaultDelayEdited();
    // Places the default panel's controls under the grid's queue and delay columns.
    void AlignDefaultPanel();

    TAreaFilterFrame *AreaFilter;
    QComboBox *cbSourceType;
    TRQGridFrame *rqgEsc;
    QComboBox *cbTaskId;
    QComboBox *cbTaskName;
    QComboBox *cbQueue;
    TSpinEdit *sedDays;
    TSpinEdit *sedHours;
    TSpinEdit *sedMinutes;
    QWidget *pnlDefault;
    QLabel *lblDefault;
    QComboBox *cbDefQueue;
    TSpinEdit *sedDefDays;
    TSpinEdit *sedDefHours;
    TSpinEdit *sedDefMinutes;

private:
    void FillTaskItems(const TEscalation *Rule);
    void FillQueueItems(QComboBox *Box);
    TBasicDomain *QueueOfText(const QString &Text) const;
    bool HasUnusedTask() const;

    std::unique_ptr<TErrandEscalationList> FList;
    TListEditor *FBinding = nullptr;
    bool FCanModify = false;
    bool FFilling = false;
};
