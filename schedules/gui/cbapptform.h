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
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QMenu;
class QAction;
class QSplitter;
class QTimer;
class TApptTimeLineFrame;
class TAreaFilterFrame;
class TCBApptDay;
class TCBApptSpan;
class THolidayFetchSettings;
class TSelListFrame;
class TExRichEdit;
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

    // The layout kept for the run of the program.
    class TMyFormData : public TFormData
    {
    public:
        int ItemsWidth = 0;
        int TodayWidth = 0;
        int TimeLineHeight = 0;
        double ViewLength = 1;
        TDateTime ViewStart = 0;
        // Negative while the scale follows what is shown.
        int YMax = -10;
        QList<int> ItemsWidths, ApptWidths, XDaysWidths;
        int ItemsBar = 0, ApptBar = 2, XDaysBar = 0;
    };

    TAreaFilterFrame *AreaFilter;
    TRQGridFrame *rqgItems;
    QComboBox *cbState;
    QComboBox *cbTask;
    QLineEdit *edtName;
    // The state column's editor for a stop date of one's own choice ("Other...").
    QDateEdit *dtpStopEnd;
    QTabWidget *pcTime;
    QWidget *tsCurrent;
    QWidget *tsSchedule;
    QWidget *tsSettings;
    QLabel *txtToday;
    TCBApptFrame *fmeToday;
    QLabel *txtAppts;
    TRQGridFrame *rqgAppts;
    TApptTimeLineFrame *fmeTimeLine;
    QLabel *txtWeek;
    TCBApptFrame *fmeWeek;
    TRQGridFrame *rqgXDays;
    // The exception dates' editors: the date, and the description.
    QDateEdit *dtpXDate;
    QLineEdit *edtXDayDescr;
    QLabel *txtException;
    TCBApptFrame *fmeXDay;
    QLabel *txtHolidays;
    QMenu *pumHolidays;
    QAction *miHolidays;
    QAction *miHolidaySettings;
    QGroupBox *gbIvrSettings;
    QComboBox *cbChangeOpt;
    QComboBox *cbIdOpt;
    QCheckBox *chRelease;
    QCheckBox *chCancel;
    QCheckBox *chReschedule;
    QGroupBox *gbSubArea;
    TSelListFrame *slfSubs;
    QPlainTextEdit *memComment;
    QPushButton *btnApply;
    QPushButton *btnReport;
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
    // The week, day and time-line frames and the appointment rows let go of the schedule (any: null)
    // before it, or the whole list, is freed.
    void ReleaseScheduleViews(const TCBApptSchedule *Schedule = nullptr);
    void FillSchedules();
    void UpdateDetails();
    void FillExceptionDates();
    void XDaySelected();
    // The current view's refresh: the appointments read again, the timeline, today and the list.
    void RefreshCurrent();
    void UpdateToday();
    void FillAppointments();
    // The span dialog for a day of the timeline (its date that of DateTime).
    void EditTimelineDay(TCBApptDay *Day, bool NewSlot, TDateTime DateTime, TCBApptSpan *Span);
    void TodayChanged();
    void FetchHolidays(const THolidayFetchSettings &Settings);
    void miHolidaysClick();
    void miHolidaySettingsClick();
    // The configuration report of the listed schedules.
    void FillReport(TExRichEdit *Edit);
    void btnReportClick();
    // The help windows of the schedule control and the timeline, found again by their names.
    void ShowGridHelp(QWidget *Control);
    void ShowTimelineHelp();
    void ScheduleEdited();
    void UpdateButtons();
    // True when nothing is left unsaved (saved, or dropped with No); Ask puts the question first.
    bool ApplyChanges(bool Ask);
    bool SaveAll(bool SaveInvalid);
    // Add: the blank row's date editor opens on the first free day from today; the exception date is made
    // when a date is chosen there (Escape leaves none).
    void AddExceptionDate();
    // The row's exception date moves to Date, or on the blank row a new one is made on Date; false (with the
    // message, whose Retry opens the date editor again) when that day is taken.
    bool MoveExceptionDate(int Row, TDateTime Date);

    void done(int Result) override;
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

protected:
    bool FormKeyDown(QKeyEvent *Event) override;

private:
    void SetupCurrent();
    void SetupHolidays(QWidget *Parent);
    void UpdateHolidayLink();
    void SetupItems();
    void SetupXDays();
    void SetupSettings();
    void NameEdited(int Row, const QString &Old, const QString &Text);
    void ItemsDelete(int Row, bool Query, TDelAction &Action);
    void XDaysDelete(int Row, bool Query, TDelAction &Action);
    int AddXDayRow(TCBApptXDay *Day, bool Select = false);
    // Moves the day's row among the others to the place of its date, as the list is read back.
    void PlaceXDayRow(const TCBApptXDay *Day);
    void FillStateRow(int Row);
    bool FLoading = false;
    QSplitter *FSplitItems = nullptr;
    QSplitter *FSplitCurrent = nullptr;
    QSplitter *FSplitToday = nullptr;
    QWidget *FTodayPanel = nullptr;
    bool FApptWidthsApplied = false;
    bool FStopEndOpening = false;
};
