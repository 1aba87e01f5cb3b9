// "Callback appointment schedule": the callback appointment schedules of one organisation area, with
// their state, name and default task type; the selected schedule's current view (today's bookable time
// and the booked appointments), its weekly pattern and exception dates, its IVR settings and comment.
#pragma once

#include "base/datetime.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class TAreaFilterFrame;
class TCBApptFrame;
class TCBApptSchedule;
class TCBApptScheduleList;
class TCBApptXDay;

class TCBApptForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TCBApptForm(QWidget *Owner = nullptr);
    ~TCBApptForm() override;

    enum { colState = 0, colName = 1, colTask = 2 };

    TAreaFilterFrame *AreaFilter;
    TRQGridFrame *rqgItems;
    QComboBox *cbState;
    QComboBox *cbTask;
    QTabWidget *pcTime;
    QWidget *tsCurrent;
    QWidget *tsSchedule;
    QWidget *tsSettings;
    QLabel *txtToday;
    TCBApptFrame *fmeToday;
    QLabel *txtAppts;
    TRQGridFrame *rqgAppts;
    QLabel *txtWeek;
    TCBApptFrame *fmeWeek;
    TRQGridFrame *rqgXDays;
    QLabel *txtException;
    TCBApptFrame *fmeXDay;
    QGroupBox *gbIvrSettings;
    QComboBox *cbChangeOpt;
    QComboBox *cbIdOpt;
    QCheckBox *chRelease;
    QCheckBox *chCancel;
    QCheckBox *chReschedule;
    QPlainTextEdit *memComment;
    QPushButton *btnApply;
    QTimer *tmrCurrent;

    std::unique_ptr<TCBApptScheduleList> FSchedules;

    TCBApptSchedule *CurrentSchedule() const;
    TCBApptXDay *CurrentXDay() const;

    // Empty when active, else the kind of stop.
    static QString StopText(const TCBApptSchedule *Schedule);
    // "Today", "Tomorrow", "d mmm" in the current year, else the short date.
    static QString DayText(TDateTime Date);
    // 0 active, 1 stopped until further notice, 2 stopped until a date.
    static int StateIndex(const TCBApptSchedule *Schedule);
    // The items of the state list for a schedule and the item it stands at.
    static QStringList StateItems(const TCBApptSchedule *Schedule, int &Current);
    // Applies the chosen item of the state list.
    static void ApplyStateItem(TCBApptSchedule *Schedule, int Item);

    void AreaChanged(bool Reload);
    void FillSchedules();
    void UpdateDetails();
    void FillExceptionDates();
    void XDaySelected();
    void UpdateToday();
    void FillAppointments();
    void ScheduleEdited();
    void UpdateButtons();
    // True when nothing is left unsaved (saved, or dropped with No); Ask puts the question first.
    bool ApplyChanges(bool Ask);
    bool SaveAll(bool SaveInvalid);
    // A new exception date on the first free day from today.
    void AddExceptionDate();
    // The row's exception date moves to Date; false (with the message) when that day is taken.
    bool MoveExceptionDate(int Row, TDateTime Date);

    void done(int Result) override;

private:
    void SetupItems();
    void SetupXDays();
    void SetupSettings();
    void NameEdited(int Row, const QString &Old, const QString &Text);
    void ItemsDelete(int Row, bool Query, TDelAction &Action);
    void XDaysDelete(int Row, bool Query, TDelAction &Action);
    int AddXDayRow(TCBApptXDay *Day, bool Select = false);
    void FillStateRow(int Row);
    bool FLoading = false;
};
