// "Edit template day": the template days of one organisation area with their open spans on a
// half-hour grid; the small span dialog of one template day, and the question what becomes of the
// exception dates of a template day that is deleted.
#pragma once

#include "schedules/schedule.h"
#include "shell/kit/standardform.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QListWidget;
class QFrame;
class THMEdit;
class TDayGrid;
class TScheduleAreaFilterFrame;
class TScheduleDetailsFrm;
class TScheduleObjectCombo;

// "Edit opening hours" of one template day: a span set open or closed, start and stop at least five
// minutes apart.
class TScheduleSetTimeFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TScheduleSetTimeFrm(QWidget *Owner = nullptr);
    // Shows the span (day fractions); OK sets it open or closed on the day.
    int EditDay(TScheduleDay *Day, TDateTime Start, TDateTime Stop);

    QLabel *lblStart;
    QLabel *lblStop;
    THMEdit *FStartEdit;
    THMEdit *FStopEdit;
    QToolButton *udStartUp;
    QToolButton *udStartDown;
    QToolButton *udStopUp;
    QToolButton *udStopDown;
    QRadioButton *rbOpen;
    QRadioButton *rbClosed;
    QListWidget *chlWeekDays;
    TScheduleDay *FDay = nullptr;

    // The other edit follows so that the two stay five minutes apart.
    void StartChanged();
    void StopChanged();
    void done(int Result) override;

private:
    bool FAdjusting = false;
};

// "Delete template day": the exception dates that use it are deleted or moved to another template day.
class THandleReferenceForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit THandleReferenceForm(QWidget *Owner = nullptr);
    // True when the caller may go on deleting.
    bool Execute(TTemplateDay *TemplateDay, TTemplateDayList &TemplateDays);
    // The texts before the dialog is shown (Execute without the modal part).
    void Prepare(TTemplateDay *TemplateDay, TTemplateDayList &TemplateDays);
    // What OK does with the choice.
    bool Carry(TTemplateDay *TemplateDay);
    void rbOpChange();

    QLabel *lblIntro;
    QPlainTextEdit *memReferees;
    QLabel *lblQuestion;
    QRadioButton *rbReplace;
    QComboBox *cbTemplates;
    QRadioButton *rbDelete;
    QFrame *bvlReplace;
    QFrame *bvlDelete;
    QList<TTemplateDay *> FChoices;
};

class TScheduleAddTDayFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TScheduleAddTDayFrm(QWidget *Owner = nullptr);
    ~TScheduleAddTDayFrm() override;

    // The area shown: the template day's, else the schedule's, else Area; modal.
    int Execute(TScheduleManager *Manager, TSchedule *Schedule, TTemplateDay *TemplateDay, TRQObject *Area);
    // Execute without the modal part.
    void Prepare(TScheduleManager *Manager, TSchedule *Schedule, TTemplateDay *TemplateDay, TRQObject *Area);

    TScheduleAreaFilterFrame *AreaFilter;
    QLabel *lblTemplateDay;
    TScheduleObjectCombo *cbTDay;
    QPushButton *btnAdd;
    QPushButton *btnDetails;
    QPushButton *btnDel;
    QLabel *imgHrs;
    TDayGrid *dgTemplDay;
    QPlainTextEdit *memWarning;

    TScheduleManager *FManager = nullptr;
    TSchedule *FSchedule = nullptr;
    TTemplateDayList FTemplateDays;
    TScheduleDetailsFrm *FDetailsDialog = nullptr;
    TScheduleSetTimeFrm *FSetTimeDialog = nullptr;
    THandleReferenceForm *FReferenceDialog = nullptr;
    bool FMayModify = false;

    TTemplateDay *Selected() const;
    void AreaChanging(bool &Allow);
    void AreaChanged(bool NewArea);
    void FillTDayCombo();
    void cbTDayChange();
    void UpdateWarning();
    void EditSelection();
    QString GridHint(const QPoint &Pos) const;
    void btnAddClick();
    void btnDetailsClick();
    void btnDelClick();
    bool SaveAll();
    bool TemplateDaysSaved() const;
    void done(int Result) override;

private:
    void DrawCell(QPainter &P, int Row, const QRect &Rect, bool Selected, bool Focused);
    void DrawHourRuler();
    void LoadEditable(TRQObject *Area);
    std::unique_ptr<TScheduleManager> FOwnManager;
    TRQObject *FShownArea = nullptr;
};
