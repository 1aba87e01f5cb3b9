// "Schedules": the IVR schedules of one organisation area. A week grid of half hours shows each
// schedule's weekly open spans, a grid of exception dates gives single days the spans of a template
// day, and national holidays become exception dates. Schedules are made, renamed and moved through
// the details dialog, template days through their own editor; everything else waits until Apply.
#pragma once

#include "base/datetime.h"
#include "schedules/schedule.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPointer>

// The columns of the exception dates' grid.
enum TIvrXDayCol { ixcDate = 0, ixcTemplate = 1, ixcDescription = 2 };

class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TDayGrid;
class THolidayFetchSettings;
class TOpenHourSetTimeForm;
class TScheduleAddTDayFrm;
class TScheduleDetailsFrm;
class TScheduleUsageForm;

// The organisation-area filter of the schedule windows: "[None]" for users who may change global
// schedules; the form may veto a change of area.
class TScheduleAreaFilterFrame : public TAreaFilterFrame
{
    Q_OBJECT
public:
    explicit TScheduleAreaFilterFrame(QWidget *Parent = nullptr, TAreaFilterLayout Layout = aflHorisontal);
    // Chooses the area whose key name is Name (searched from the last item); false when none has it.
    bool SelectAreaByName(const QString &Name);
    // The sub area whose key name is Name (pseudo sub areas too); false when the list has none.
    bool SelectSubAreaByName(const QString &Name);

private:
    TScheduleAreaFilterFrame(QWidget *Parent, TAreaFilterLayout Layout, TOrgArea *Kept);
};

// Key name of the pseudo sub area of the filter (empty without one).
QString ScheduleFilterSubKey(const TAreaFilterFrame *Filter);
// Whether an object of the filter's area is shown under the filter's sub area.
bool ScheduleVisibleUnderSubArea(TScheduleBase *Object, const TAreaFilterFrame *Filter, bool NoSubsNeedsNone);
// The area is "[None]" (or none at all).
bool IsScheduleNoneArea(const TRQObject *Area);
// "Note! %s \"%s\" is not shown with the current setting of organisation area and subarea".
QString ScheduleNotShownText(const QString &What, const QString &Name);
// The images of template days: 0 the lock, 1 global, 2 of an organisation area, 3 with sub areas.
QPixmap TemplateDayImage(int Index);
// The image of a template day by its area kind.
int TemplateDayImageIndex(const TScheduleBase *Day);

// "hh:nn-" and "hh:nn" of the open span of the day at the day fraction T; empty when closed there.
QString ScheduleSpanHint(const TScheduleDay *Day, double T);
// Shows a changed hint of a day grid at once.
void ShowScheduleGridHint(TDayGrid *Grid, const QPoint &Pos, const QString &Hint);
// The hour ruler beside a day grid: each hour's text (Format takes the hour) on a line at the top of
// the hour's two rows, drawn from the text to the right border.
void DrawScheduleHourRuler(QLabel *Ruler, TDayGrid *Grid, const char *Format);
// A button with its caption and object name.
QPushButton *ScheduleButton(const QString &Caption, const char *Name, QWidget *Parent);

// The combo of schedules or template days, drawn with the object state colours; template days get
// their image and, when not editable, the lock.
class TScheduleObjectCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit TScheduleObjectCombo(bool TemplateImages, QWidget *Parent = nullptr);
    TScheduleBase *ObjectAt(int Index) const;
    TScheduleBase *Current() const { return ObjectAt(currentIndex()); }
    void AddObject(TScheduleBase *Object);
    int IndexOfObject(const TScheduleBase *Object) const;
    int IndexOfKey(const QString &Key) const;
    // The drop-down width (0: the combo's own).
    int FDropWidth = 0;

protected:
    void showPopup() override;

private:
    bool FTemplateImages;
};

// The picker of exception dates: no day before today; tells the form when it shows or hides.
class TScheduleDateEdit : public QDateEdit
{
    Q_OBJECT
public:
    using QDateEdit::QDateEdit;
signals:
    void Shown();
    void Hidden();

protected:
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
};

// The exception dates: the lock over template days the user may not change.
class TScheduleXDayGrid : public TRQGridFrame
{
    Q_OBJECT
public:
    using TRQGridFrame::TRQGridFrame;
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override;
    // The lock's place in a cell of column 1 (empty for others).
    QRect LockRect(int ARow) const;
};

class TScheduleFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TScheduleFrm(QWidget *Owner = nullptr, TScheduleManager *Manager = nullptr);
    ~TScheduleFrm() override;

    // Selects the schedule's area, a sub area that shows it and the schedule, then shows the form
    // modally; 0 without showing when the schedule is not among the area's.
    int ShowSchedule(TSchedule *Schedule);

    // Rights.
    bool FMayAdd = false;
    bool FGlobalOwn = false;
    bool FGlobalModify = false;

    TScheduleAreaFilterFrame *AreaFilter = nullptr;
    QLabel *lblSchedule = nullptr;
    TScheduleObjectCombo *cbSchedule = nullptr;
    QPushButton *btnAddSched = nullptr;
    QPushButton *btnDelSched = nullptr;
    QPushButton *btnDetailsSched = nullptr;
    QPushButton *btnTemplateDays = nullptr;
    QPushButton *btnUsage = nullptr;
    QPushButton *btnApply = nullptr;
    QWidget *pnlDays = nullptr;
    QList<QLabel *> lblDays;
    QLabel *imgHrs1 = nullptr;
    TDayGrid *dgStdScheme = nullptr;
    QLabel *lblDescription = nullptr;
    QPlainTextEdit *memDescription = nullptr;
    QGroupBox *gbExceptions = nullptr;
    TScheduleXDayGrid *rqgXDays = nullptr;
    TScheduleDateEdit *dtpExceptionDate = nullptr;
    TScheduleObjectCombo *cbTDays = nullptr;
    QLineEdit *edtXDateDescr = nullptr;
    QPushButton *btnAddXDay = nullptr;
    QPushButton *btnDelXday = nullptr;
    QLabel *lblTemplate = nullptr;
    QLabel *imgTemplate = nullptr;
    QToolButton *bbnHolidays = nullptr;
    QMenu *pumHolidays = nullptr;
    QAction *miHolidays = nullptr;
    QAction *miHolidaySettings = nullptr;

    TScheduleManager *FManager = nullptr;
    TScheduleList FSchedules;
    TTemplateDayList FTemplateDays;
    TOpenHourSetTimeForm *FSpanDialog = nullptr;
    TScheduleAddTDayFrm *FTemplateDayDialog = nullptr;
    TScheduleDetailsFrm *FDetailsDialog = nullptr;
    QPointer<TScheduleUsageForm> FUsageForm;
    TTemplateDay *FHolidayTemplateDay = nullptr;

    TSchedule *Selected() const;
    TExceptionDay *CurrentXDay() const;
    // The template day the picture shows (the combo's while it is open, else the row's).
    TTemplateDay *ShownTemplateDay() const;

    void LoadArea(const QString &Name);
    void FillScheduleCombo();
    void ScheduleSelected();
    void FillExceptionDates();
    void UpdateXDayButtons();
    void DrawTemplatePicture();
    void EditWeekSelection();
    QString WeekGridHint(const QPoint &Pos) const;

    // The in-place editors were left.
    void ControlExit(QWidget *Control, const QString &OldText, const QString &NewText);
    void edtXDateDescrExit(const QString &OldText, const QString &NewText);
    void XDaysAdd();
    void btnDelXdayClick();

    void btnAddSchedClick();
    void btnDelSchedClick();
    void btnDetailsSchedClick();
    // Takes the description typed; false when it is refused and the user goes back to it.
    bool memDescriptionExit();
    void btnTemplateDaysClick(TTemplateDay *Shown = nullptr, QWidget *From = nullptr);
    void btnUsageClick();

    TTemplateDay *HolidayTemplateDay();
    void miHolidaysClick();
    void miHolidaySettingsClick();
    void AddHolidays(const THolidayFetchSettings &Settings);

    void AreaChanging(bool IsOrg, bool &Allow);
    void AreaChanged(bool IsOrg);
    bool Apply();
    bool SchedulesSaved() const;

    void done(int Result) override;
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void LayoutWeekGrid();
    void DrawHourRuler();
    void DrawWeekCell(QPainter &P, int Col, int Row, const QRect &Rect, bool Selected);
    int AddXDayRow(TExceptionDay *Day);
    // The cells of the day's row: Row when known, else where it stands, shown or hidden by the find bar.
    void SetXDayRow(TExceptionDay *Day, int Row = -1);
    // Asks to save the schedules first when Dirty; false when refused or the save failed.
    bool SaveFirst(bool Dirty);
    void SetSchedulesEnabled();
    bool FOwnsManager = false;
    bool FPicturePosted = false;
    TRQObject *FEditedXDay = nullptr;
    int FEditedRow = -1;
    bool FLoading = false;
};
