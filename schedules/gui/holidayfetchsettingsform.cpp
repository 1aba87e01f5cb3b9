/*
 * Runs the dialog that edits the program's holiday fetch settings, and reads the holidays those
 * settings select. Execute loads the settings into the controls, shows the dialog and stores them
 * back after OK. The three period buttons share one pair of date pickers: YearsClick fills them
 * with computed dates or with the range the user last chose, which is remembered apart from the
 * pickers. SetDates raises FUpdating while it writes, so the date handlers react to the user's
 * changes and not to the form's own.
 */
#include "holidayfetchsettingsform.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/exceptions.h"
#include "schedules/holidays.h"
#include "schedules/schedule.h"
#include "shell/kit/imagelists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <cmath>

namespace {

TDateTime HolidayFormToday()
{
    return DateOf(Now());
}

TDateTime HolidayFormAddMonths(TDateTime Value, int Months)
{
    // QDate moves a day that the target month lacks to that month's last day: 29 February 2024
    // plus 12 months gives 28 February 2025.
    return QDateToDateTime(DateTimeToQDate(Value).addMonths(Months));
}

TDateTime HolidayFormEndOfYear(TDateTime Value)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(Value, y, m, d);
    return EncodeDate(y, 12, 31);
}

// The flag of each country, in the table's order, from the program's country pictures.
QIcon HolidayFlag(int Number)
{
    const TCountryData &c = HolidayCountry(Number);
    const TImageList &flags = IconList()->pilCountry;
    // The picture is looked up by a key of name, two-letter code and calling code, so these must
    // match the image list's own names. A country without a match gets the first picture.
    const int i = flags.IndexOf(QStringLiteral("%1 %2 %3")
                                    .arg(QString::fromUtf8(c.Name), QString::fromLatin1(c.Alpha2))
                                    .arg(c.CallingCode));
    return QIcon(flags.Image(i >= 0 ? i : 0));
}

} // namespace

THolidayFetchSettingsForm::THolidayFetchSettingsForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("HolidayFetchSettingsForm"));
    setWindowTitle(QStringLiteral("Holidays"));

    auto *lblCountry = new QLabel(QStringLiteral("Country"), pnlMain);
    cbCountry = new QComboBox(pnlMain);
    cbCountry->setObjectName(QStringLiteral("cbCountry"));
    for (int i = 0; i < HolidayCountryCount; ++i)
        cbCountry->addItem(HolidayFlag(i), QString::fromUtf8(HolidayCountry(i).Name));
    lblCountry->setBuddy(cbCountry);
    rbCurrent = new QRadioButton(QStringLiteral("Current year"), pnlMain);
    rbCurrent->setObjectName(QStringLiteral("rbCurrent"));
    rbYears = new QRadioButton(QStringLiteral("Years") + QLatin1Char(':'), pnlMain);
    rbYears->setObjectName(QStringLiteral("rbYears"));
    sedYears = new QSpinBox(pnlMain);
    sedYears->setObjectName(QStringLiteral("sedYears"));
    sedYears->setRange(1, 10);
    sedYears->setValue(1);
    rbRange = new QRadioButton(QStringLiteral("From") + QLatin1Char(':'), pnlMain);
    rbRange->setObjectName(QStringLiteral("rbRange"));
    dtpFrom = new QDateEdit(pnlMain);
    dtpFrom->setObjectName(QStringLiteral("dtpFrom"));
    lblUnto = new QLabel(QStringLiteral("To") + QLatin1Char(':'), pnlMain);
    dtpUnto = new QDateEdit(pnlMain);
    dtpUnto->setObjectName(QStringLiteral("dtpUnto"));
    lblUnto->setBuddy(dtpUnto);
    for (QDateEdit *e : {dtpFrom, dtpUnto})
        e->setCalendarPopup(true);
    chOverwrite = new QCheckBox(QStringLiteral("Overwrite existing dates"), pnlMain);
    chOverwrite->setObjectName(QStringLiteral("chOverwrite"));
    lblTemplate = new QLabel(QStringLiteral("Template day"), pnlMain);
    cbTemplate = new QComboBox(pnlMain);
    cbTemplate->setObjectName(QStringLiteral("cbTemplate"));
    lblTemplate->setBuddy(cbTemplate);

    auto *grid = new QGridLayout(pnlMain);
    grid->addWidget(lblCountry, 0, 0);
    grid->addWidget(cbCountry, 0, 1, 1, 3);
    grid->addWidget(rbCurrent, 1, 0, 1, 4);
    grid->addWidget(rbYears, 2, 0);
    grid->addWidget(sedYears, 2, 1);
    grid->addWidget(rbRange, 3, 0);
    grid->addWidget(dtpFrom, 3, 1);
    grid->addWidget(lblUnto, 3, 2);
    grid->addWidget(dtpUnto, 3, 3);
    grid->addWidget(chOverwrite, 4, 0, 1, 4);
    grid->addWidget(lblTemplate, 5, 0);
    grid->addWidget(cbTemplate, 5, 1, 1, 3);
    grid->setRowStretch(6, 1);

    // Today up to the end of the year ten years on; the end another ten years further.
    const TDateTime today = HolidayFormToday();
    // On 15 May 2024 this is 31 December 2034, and the end date may then go up to 31 December
    // 2044.
    const TDateTime fromMax = HolidayFormEndOfYear(HolidayFormAddMonths(today, 120));
    dtpFrom->setDateRange(DateTimeToQDate(today), DateTimeToQDate(fromMax));
    dtpUnto->setDateRange(DateTimeToQDate(today), DateTimeToQDate(HolidayFormAddMonths(fromMax, 120)));
    // The remembered range starts as today to the end of this year, so the range option has
    // sensible dates before the user has picked any.
    SetDates(today, HolidayFormEndOfYear(today));
    FRangeFrom = FromDate();
    FRangeUnto = UntoDate();
    ComputeSpan();

    for (QRadioButton *rb : {rbCurrent, rbYears, rbRange})
        connect(rb, &QRadioButton::toggled, this, [this](bool On) {
            // A change of choice also reports the button that goes off; only the one that goes on
            // is acted on.
            if (On)
                YearsClick();
        });
    connect(sedYears, &QSpinBox::valueChanged, this, [this] { sedYearsChange(); });
    connect(dtpFrom, &QDateEdit::dateChanged, this, [this] { dtpFromChange(); });
    connect(dtpUnto, &QDateEdit::dateChanged, this, [this] { dtpUntoChange(); });
    connect(cbTemplate, &QComboBox::currentIndexChanged, this, [this] { cbTemplateChange(); });
    rbCurrent->setChecked(true);
    // Called directly as well, so the enabled states and dates are right whatever the button
    // reported.
    YearsClick();
}

int THolidayFetchSettingsForm::Execute(THolidayFetchSettings *&Settings, TTemplateDayList *TemplateDays,
                                       QWidget *Owner)
{
    // Settings points at the program's own object, not at a copy, so after OK the change holds for
    // the whole program. After a cancel the caller still gets the pointer, with the values
    // untouched.
    Settings = &GetHolidayFetchSettings();
    THolidayFetchSettingsForm form(Owner);
    form.LoadSettings(*Settings, TemplateDays);
    AssignAccelerators(&form);
    const int result = form.exec();
    if (IsOkResult(result))
        form.StoreSettings(*Settings);
    return result;
}

QString THolidayFetchSettingsForm::Summary()
{
    return HolidaySummary(GetHolidayFetchSettings());
}

bool THolidayFetchSettingsForm::HolidaysInRange(const THolidayFetchSettings &Settings, QList<TNamedDay> &Holidays)
{
    const TDateTime start = Settings.FirstDate();
    const TDateTime end = Settings.LastDate();
    // A pointer, because a reference could not be bound inside the try block and used after it.
    TNamedDayList *list = nullptr;
    try {
        list = &GetHolidays(Settings.CountryCode(), start, end);
    } catch (const std::exception &e) {
        ShowInfo(GetExceptionMessage(e));
        return false;
    }
    for (int i = 0; i < list->Count(); ++i) {
        const TNamedDay &h = list->Get(i);
        // Both ends count, and times of day are cut off, so a holiday at any hour of the last day
        // is still included. Negative dates are skipped. Matches are added to what the caller's
        // list already holds.
        if (h.FDate >= 0 && int(h.FDate) >= int(DateOf(start)) && int(h.FDate) <= int(DateOf(end)))
            Holidays.append(h);
    }
    return true;
}

bool THolidayFetchSettingsForm::AskToChangeSettings()
{
    return AskYesNo(QStringLiteral("No holidays were added or changed with the current setings.\r\nWould you like "
                                   "to change the settings and try again?"));
}

void THolidayFetchSettingsForm::LoadSettings(const THolidayFetchSettings &Settings, TTemplateDayList *TemplateDays)
{
    cbCountry->setCurrentIndex(Settings.FCountry);
    cbTemplate->clear();
    const bool withTemplates = TemplateDays != nullptr;
    lblTemplate->setVisible(withTemplates);
    cbTemplate->setVisible(withTemplates);
    if (withTemplates) {
        for (int i = 0; i < TemplateDays->Count(); ++i) {
            TTemplateDay *t = TemplateDays->GetTemplate(i);
            AddComboItem(cbTemplate, t->GuiName(), t);
        }
        // Adding the first item to an empty combo box makes it current. Setting the index to -1
        // when the stored template day is not in the list undoes that, so the user has to choose
        // and OK stays disabled until then.
        int at = -1;
        for (int i = 0; i < TemplateDays->Count(); ++i)
            if (TemplateDays->GetTemplate(i) == Settings.FTemplateDay)
                at = i;
        cbTemplate->setCurrentIndex(at);
    }
    // The sign of FPeriod holds the kind of period: above zero a number of years, zero the current
    // year, below zero the range of dates. StoreSettings writes the same code back.
    if (Settings.FPeriod > 0) {
        sedYears->setValue(Settings.FPeriod);
        rbYears->setChecked(true);
    } else if (Settings.FPeriod < 0) {
        // A start in the past is lifted to the earliest date the picker allows, and the end is
        // never before the start. A stored range of 1 to 20 March opened on 10 March becomes 10 to
        // 20 March; opened on 25 March it becomes that single day.
        FRangeFrom = std::max(DateOf(Settings.FFrom), QDateToDateTime(dtpFrom->minimumDate()));
        FRangeUnto = std::max(DateOf(Settings.FUnto), FRangeFrom);
        ComputeSpan();
        rbRange->setChecked(true);
    } else {
        rbCurrent->setChecked(true);
    }
    // Checking a button that is already checked sends no signal, so the pickers are brought into
    // step here.
    YearsClick();
    chOverwrite->setChecked(Settings.FOverwrite);
    // The index may not have changed while the visibility did, so the OK button is set directly.
    cbTemplateChange();
    adjustSize();
}

void THolidayFetchSettingsForm::StoreSettings(THolidayFetchSettings &Settings) const
{
    Settings.SetCountry(cbCountry->currentIndex());
    // The dates are stored for each kind of period, as the pickers show them, not just for a
    // range.
    Settings.SetFrom(FromDate());
    Settings.SetUnto(UntoDate());
    Settings.SetPeriod(rbCurrent->isChecked() ? 0 : rbYears->isChecked() ? sedYears->value() : -1);
    Settings.SetOverwrite(chOverwrite->isChecked());
    // Without a template list the choice is hidden, and the template day already in the settings
    // is left alone. The test is isVisibleTo because isVisible also depends on whether the dialog
    // itself is showing.
    if (cbTemplate->isVisibleTo(const_cast<THolidayFetchSettingsForm *>(this)))
        Settings.SetTemplateDay(ComboSelectedObject<TTemplateDay>(cbTemplate));
}

void THolidayFetchSettingsForm::YearsClick()
{
    sedYears->setEnabled(rbYears->isChecked());
    dtpFrom->setEnabled(rbRange->isChecked());
    dtpUnto->setEnabled(rbRange->isChecked());
    lblUnto->setEnabled(rbRange->isChecked());
    if (rbRange->isChecked()) {
        // Brings back the user's own range, which survives a visit to the other two options
        // because SetDates does not touch it.
        SetDates(FRangeFrom, FRangeUnto);
        return;
    }
    const TDateTime today = HolidayFormToday();
    if (rbYears->isChecked())
        SetDates(today, HolidayFormAddMonths(today, 12 * sedYears->value()));
    else
        SetDates(today, HolidayFormEndOfYear(today));
}

void THolidayFetchSettingsForm::sedYearsChange()
{
    // LoadSettings sets the number before it checks the button; the pickers are left alone until
    // the years option is the chosen one.
    if (FUpdating == 0 && rbYears->isChecked())
        SetDates(FromDate(), HolidayFormAddMonths(FromDate(), 12 * sedYears->value()));
}

void THolidayFetchSettingsForm::dtpFromChange()
{
    if (FUpdating > 0)
        return;
    FRangeFrom = FromDate();
    // A start moved past the end pushes the end along by the last span. With 1 to 10 June the span
    // is 9, so a start of 20 June gives an end of 29 June, or the picker's latest date if that
    // comes first.
    if (UntoDate() < FromDate()) {
        const TDateTime unto = std::min(FromDate() + FSpanDays, QDateToDateTime(dtpUnto->maximumDate()));
        SetDates(FromDate(), unto);
        FRangeUnto = UntoDate();
    }
    ComputeSpan();
}

void THolidayFetchSettingsForm::dtpUntoChange()
{
    if (FUpdating > 0)
        return;
    FRangeUnto = UntoDate();
    // The mirror case: with 10 to 20 June the span is 10, so an end of 5 June moves the start to
    // 26 May, but not before the earliest date allowed.
    if (FromDate() > UntoDate()) {
        const TDateTime from = std::max(UntoDate() - FSpanDays, QDateToDateTime(dtpFrom->minimumDate()));
        SetDates(from, UntoDate());
        FRangeFrom = FromDate();
    }
    // Taken last, so that the next push uses the span now on screen, including one cut short by a
    // limit.
    ComputeSpan();
}

void THolidayFetchSettingsForm::cbTemplateChange()
{
    // OK needs a template day only when that choice is offered.
    btnOK->setEnabled(!cbTemplate->isVisibleTo(this) || cbTemplate->currentIndex() >= 0);
}

void THolidayFetchSettingsForm::SetDates(TDateTime From, TDateTime Unto)
{
    // A counter rather than a flag, so that nested calls would not switch the handlers back on too
    // early. Both pickers are written under it; otherwise the first one could make a handler move
    // the second.
    ++FUpdating;
    dtpFrom->setDate(DateTimeToQDate(From));
    dtpUnto->setDate(DateTimeToQDate(Unto));
    --FUpdating;
}

TDateTime THolidayFetchSettingsForm::FromDate() const
{
    return QDateToDateTime(dtpFrom->date());
}

TDateTime THolidayFetchSettingsForm::UntoDate() const
{
    return QDateToDateTime(dtpUnto->date());
}

void THolidayFetchSettingsForm::ComputeSpan()
{
    // The distance between the ends, not the number of days covered: 1 to 10 June gives 9.
    FSpanDays = int(std::ceil(UntoDate() - FromDate()));
}
