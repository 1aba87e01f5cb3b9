// "Edit opening hours": the small dialog in which one span of a day, from a start to a stop time, is
// made open or closed, on one day or on the checked weekdays of an opening-hours item or an IVR
// schedule. It applies the span to its target itself when it is closed with OK.
#pragma once

#include "base/datetime.h"
#include "base/textutils.h"
#include "schedulepictures.h"
#include "shell/kit/standardform.h"

class QLabel;
class QListWidget;
class QRadioButton;
class QToolButton;
class THMEdit;
class TRQObject;

namespace OpenHours {
class TOpenHourDay;
}

// The bar that pictures the day: the dialog paints it.
class TSpanBar : public TPaintBox
{
    Q_OBJECT
public:
    using TPaintBox::TPaintBox;
    QSize sizeHint() const override { return QSize(14, 120); }
};

class TOpenHourSetTimeForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TOpenHourSetTimeForm(QWidget *Owner = nullptr);

    QRadioButton *rbOpen = nullptr;
    QRadioButton *rbClosed = nullptr;
    QLabel *lblStart = nullptr;
    QLabel *lblStop = nullptr;
    THMEdit *FStartEdit = nullptr;
    THMEdit *FStopEdit = nullptr;
    QToolButton *udStartUp = nullptr;
    QToolButton *udStartDown = nullptr;
    QToolButton *udStopUp = nullptr;
    QToolButton *udStopDown = nullptr;
    TSpanBar *pbxSpan = nullptr;
    QLabel *imgSnap = nullptr;
    QLabel *imgWarning = nullptr;
    QListWidget *chlWeekDays = nullptr;

    TColor FOutsideColour = 0;
    TColor FRangeColour = 0;
    TColor FSpanColour = 0;

    // The span on one day.
    int EditDay(OpenHours::TOpenHourDay *Day, int Start, int Stop);
    // The span on the checked weekdays (0 Monday) of a TOpenHourItem or a TSchedule; First to Last
    // are checked.
    int EditWeekdays(TRQObject *Target, int Start, int LastDay, int FirstDay, int Stop);
    int EditDayFractions(OpenHours::TOpenHourDay *Day, TDateTime EndFraction, TDateTime StartFraction);
    int EditWeekdaysFractions(TRQObject *Target, int FirstDay, int LastDay, TDateTime EndFraction,
                              TDateTime StartFraction);
    // Start and stop (0 shows 24:00), then modal.
    int ShowForSpan(int Start, int Stop);
    void SetStepSize(int Minutes);
    int GetStepSize() const;
    // OK, the warning and the bar after a change of either time.
    virtual void UpdateControls();

    // The pressed arrow's edit gets the focus and steps (Up later, else earlier).
    void StepEdit(THMEdit *Edit, bool Up);
    // The bar's colours from the panel colour.
    void ComputeColours();
    // The checked weekdays as indexes 0 (Monday) to 6.
    QList<int> CheckedWeekDays() const;

    OpenHours::TOpenHourDay *FDay = nullptr;
    TRQObject *FTarget = nullptr;

    void done(int Result) override;

protected:
    void changeEvent(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    // Applies the span to the target; false keeps the dialog open.
    virtual bool FormCloseQuery();
    // A target the dialog does not know (derived dialogs).
    virtual void ApplyToOtherTarget(bool Open, int Start, int Stop);

private:
    void PaintSpan(QPainter &P);
    bool FInColourChange = false;
};

// A minute of the day from a day fraction (1.0 gives 0).
int MinuteOfFraction(TDateTime Fraction);
