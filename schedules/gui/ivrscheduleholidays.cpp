// The schedule window's holidays: the template day they take, their settings, and the exception dates they add.
#include "ivrscheduleform.h"

#include "holidayfetchsettingsform.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "model/orgarea.h"
#include "schedules/holidays.h"

#include <QPushButton>
#include <QToolButton>

TTemplateDay *TScheduleFrm::HolidayTemplateDay()
{
    // A remembered template day of another area is forgotten for good, unless that area is
    // "[None]". One that is merely absent from FTemplateDays is kept and only withheld from this
    // call, so it counts again once the list holds it.
    if (FHolidayTemplateDay && FHolidayTemplateDay->OrgArea() != AreaFilter->OrgArea() &&
        !IsScheduleNoneArea(FHolidayTemplateDay->OrgArea()))
        FHolidayTemplateDay = nullptr;
    // A template day the schedule may not use is never given.
    if (FHolidayTemplateDay && FTemplateDays.IndexOfObject(FHolidayTemplateDay) < 0)
        return nullptr;
    return FHolidayTemplateDay;
}

void TScheduleFrm::miHolidaysClick()
{
    THolidayFetchSettings &settings = GetHolidayFetchSettings();
    if (settings.FCountry >= 0 && HolidayTemplateDay())
        AddHolidays(settings);
    else
        miHolidaySettingsClick();
}

void TScheduleFrm::miHolidaySettingsClick()
{
    THolidayFetchSettings *settings = nullptr;
    if (THolidayFetchSettingsForm::Execute(settings, &FTemplateDays, this) != ModalResultOk || !settings)
        return;
    // Stored before AddHolidays runs, because that method takes its template day from
    // HolidayTemplateDay() and does nothing when it gets null.
    FHolidayTemplateDay = settings->FTemplateDay;
    bbnHolidays->setToolTip(THolidayFetchSettingsForm::Summary());
    AddHolidays(*settings);
}

void TScheduleFrm::AddHolidays(const THolidayFetchSettings &Settings)
{
    TSchedule *s = Selected();
    TTemplateDay *td = HolidayTemplateDay();
    if (!s || !td)
        return;
    const TDateTime first = Settings.FirstDate();
    const TDateTime last = Settings.LastDate();
    TNamedDayList *holidays = nullptr;
    try {
        // Fetched before the grid is touched, so a failure can return here with no BeginUpdate
        // left open.
        holidays = &GetHolidays(Settings.CountryCode(), first, last);
    } catch (const std::exception &e) {
        ShowInfo(GetExceptionMessage(e));
        return;
    }
    rqgXDays->HideEditor();
    int done = 0;
    rqgXDays->BeginUpdate(true);
    for (int i = 0; i < holidays->Count(); ++i) {
        const TNamedDay &h = holidays->Get(i);
        // Dates are compared as whole days, so the first and the last day both count: with a last
        // date of 45000.25, a holiday at 45000.75 is still taken.
        if (h.FDate < 0 || int(h.FDate) < int(DateOf(first)) || int(h.FDate) > int(DateOf(last)))
            continue;
        TExceptionDay *x = s->FindExceptionDate(h.FDate);
        if (x) {
            // A date left alone is not counted in done, so a run that finds only existing dates
            // ends with the question about changing the settings.
            if (!Settings.FOverwrite)
                continue;
            x->SetTemplateDay(td);
            x->SetDescription(h.FName);
            ++done;
            // Its row may be one the find bar hides: it is changed where it stands, never doubled.
            if (rqgXDays->HoldsObject(x))
                SetXDayRow(x);
            else
                AddXDayRow(x);
        } else {
            x = s->AddExceptionDate(td, h.FName, DateOf(h.FDate));
            AddXDayRow(x);
            ++done;
        }
    }
    rqgXDays->Sort(ixcDate, true);
    rqgXDays->EndUpdate(false, true);
    UpdateXDayButtons();
    DrawTemplatePicture();
    if (done > 0) {
        btnApply->setEnabled(true);
        cbSchedule->update();
    } else if (THolidayFetchSettingsForm::AskToChangeSettings()) {
        // This calls AddHolidays again with the new settings, so the round repeats until a date is
        // set, the question is declined or the settings are cancelled.
        miHolidaySettingsClick();
    }
}
