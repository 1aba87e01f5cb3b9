// "Holidays": the dialog of the holiday fetch settings of the run: the country, the period (the current
// year, a number of years, a range of dates), whether existing dates are overwritten and, for the
// schedule editor, the template day the new exception dates get.
#pragma once

#include "base/datetime.h"
#include "shell/kit/standardform.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QSpinBox;
class THolidayFetchSettings;
class TNamedDay;
class TTemplateDay;
class TTemplateDayList;

class THolidayFetchSettingsForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit THolidayFetchSettingsForm(QWidget *Owner = nullptr);

    // Shows the dialog on the program's settings (given back in Settings) and returns the modal result;
    // TemplateDays null hides the template-day choice. OK stores the choice in the settings.
    static int Execute(THolidayFetchSettings *&Settings, TTemplateDayList *TemplateDays, QWidget *Owner = nullptr);
    // The hint of a holiday button from the program's settings.
    static QString Summary();
    // The holidays of the settings' country from their first to their last date; false, with the error
    // shown, when they cannot be read.
    static bool HolidaysInRange(const THolidayFetchSettings &Settings, QList<TNamedDay> &Holidays);
    // After a fetch that added or changed nothing: whether to change the settings and try again.
    static bool AskToChangeSettings();

    QComboBox *cbCountry;
    QRadioButton *rbCurrent;
    QRadioButton *rbYears;
    QSpinBox *sedYears;
    QRadioButton *rbRange;
    QDateEdit *dtpFrom;
    QLabel *lblUnto;
    QDateEdit *dtpUnto;
    QCheckBox *chOverwrite;
    QLabel *lblTemplate;
    QComboBox *cbTemplate;

    // The dialog's controls from the settings (the template choice hidden without a list).
    void LoadSettings(const THolidayFetchSettings &Settings, TTemplateDayList *TemplateDays);
    // The choice into the settings (what OK does).
    void StoreSettings(THolidayFetchSettings &Settings) const;
    // Any of the three period buttons was chosen.
    void YearsClick();
    void sedYearsChange();
    void dtpFromChange();
    void dtpUntoChange();
    void cbTemplateChange();

    // The range the user last chose and the days between its ends.
    TDateTime FRangeFrom = 0;
    TDateTime FRangeUnto = 0;
    int FSpanDays = 0;

private:
    void SetDates(TDateTime From, TDateTime Unto);
    TDateTime FromDate() const;
    TDateTime UntoDate() const;
    void ComputeSpan();
    int FUpdating = 0;
};
