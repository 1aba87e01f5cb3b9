// "Edit bookable time": the span dialog of callback appointment schedules. It edits one bookable span,
// or makes a time range of a day or of checked weekdays bookable or unbookable, with the concurrent
// appointments per slot, the slot length and the booking horizon, and a live count of the slots.
#pragma once

#include "openhoursettimeform.h"

class TSpinEdit;
class TCBApptDay;
class TCBApptSchedule;
class TCBApptSpan;

// The values the dialog proposes at its next opening in this program run.
class TCBApptSetTimeFormData : public TFormData
{
public:
    int Start = 480;
    int Stop = 1020;
    int Capacity = 1;
    int Length = 5;
    int Horizon = 0;
};

class TCBApptSetTimeForm : public TOpenHourSetTimeForm
{
    Q_OBJECT
public:
    explicit TCBApptSetTimeForm(QWidget *Owner = nullptr);

    QLabel *lblCapacity;
    TSpinEdit *sedCapacity;
    QLabel *lblMinutes;
    QLabel *lblMins;
    TSpinEdit *sedLength;
    QLabel *lblSlots;
    QLabel *lblHorizon;
    QLabel *lblDays;
    TSpinEdit *sedHorizon;
    QLabel *lblEditing;

    // The span being edited (or none) and the date the edit is for (0: none).
    TCBApptSpan *FSpan = nullptr;
    TDateTime FDate = 0;
    // The day edited (a weekday or an exception date), or the schedule whose weekdays are edited.
    TCBApptDay *FCBDay = nullptr;
    TCBApptSchedule *FSchedule = nullptr;

    // One day with the proposed minutes; Span the span edited or none; Date the day's date or 0.
    int EditDayAt(TCBApptDay *Day, int Start, int Stop, TCBApptSpan *Span, TDateTime Date);
    // The weekdays FirstDay to LastDay (0 Monday) of the schedule, checked in the weekday list.
    int EditWeek(TCBApptSchedule *Schedule, int Start, int Stop, int FirstDay, int LastDay, TCBApptSpan *Span);
    void ShowSlotInfo();
    void UpdateControls() override;

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

protected:
    void showEvent(QShowEvent *Event) override;
    bool FormCloseQuery() override;
    void ApplyToOtherTarget(bool Open, int Start, int Stop) override;

private:
    // The remembered values (the defaults before the first OK); the proposed minutes fall back on them.
    TCBApptSetTimeFormData Remembered() const;
    void Prepare(int &Start, int &Stop);
    void ApplyToDay(TCBApptDay *Day, bool Open, int Start, int Stop);
    void SetSpins(const TCBApptSpan *Span);
};
