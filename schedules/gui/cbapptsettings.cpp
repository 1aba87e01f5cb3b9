// The callback appointment window's settings page (a schedule's IVR settings, subareas and comment) and
// its holidays: the link to them and their fetch into the exception dates.
#include "cbapptform.h"

#include "appttimeline.h"
#include "cbapptformparts.h"
#include "cbapptframe.h"
#include "cbapptsettimeform.h"
#include "holidayfetchsettingsform.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "campaigns/callrecord.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "schedules/cbappt.h"
#include "schedules/holidays.h"
#include "shell/core/adminrights.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/richedit.h"
#include "shell/kit/sellistframe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Indexed by the position in cbChangeOpt, so the order must match that of CBAppt::ChangeOption. If
// ChangeOptionCount grew without a new text here, the added entry would be null and its tooltip
// empty.
const char *const CBApptChangeExplanations[CBAppt::ChangeOptionCount] = {
    "Callers are not allowed to alter the booked time.",
    "Callers are allowed to request an earlier appoinment.",
    "Callers are allowed to request a later appoinment.",
    "Callers are allowed to request an earlier or a later appoinment.",
    "Callers are allowed to enter an arbitrary appoinment time.",
    ("Callers are allowed to enter an arbitrary appoinment time, which is then read back to the caller "
     "verbally by "
     "the IVR."),
};

} // namespace

// Builds the label that acts as a link and its context menu. The link and the first menu entry
// both lead to miHolidaysClick, and the second entry opens the settings.
void TCBApptForm::SetupHolidays(QWidget *Parent)
{
    txtHolidays = new QLabel(QStringLiteral("Add holidays"), Parent);
    txtHolidays->setObjectName(QStringLiteral("txtHolidays"));
    // Without this policy the label wouldn't emit customContextMenuRequested, and the menu below
    // would never open.
    txtHolidays->setContextMenuPolicy(Qt::CustomContextMenu);
    pumHolidays = new QMenu(this);
    pumHolidays->setObjectName(QStringLiteral("pumHolidays"));
    miHolidays = pumHolidays->addAction(QStringLiteral("Add holidays"));
    miHolidaySettings = pumHolidays->addAction(QStringLiteral("Holidays") + QStringLiteral("..."));
    connect(miHolidays, &QAction::triggered, this, [this] { miHolidaysClick(); });
    connect(miHolidaySettings, &QAction::triggered, this, [this] { miHolidaySettingsClick(); });
    connect(txtHolidays, &QLabel::linkActivated, this, [this] { miHolidaysClick(); });
    // The menu needs a current schedule. The position arrives in the label's own coordinates and
    // has to be mapped to the screen for the popup.
    connect(txtHolidays, &QWidget::customContextMenuRequested, this, [this](const QPoint &Pos) {
        if (CurrentSchedule())
            pumHolidays->popup(txtHolidays->mapToGlobal(Pos));
    });
    UpdateHolidayLink();
}

// Gives the label one of three states: a link for a live schedule, enabled plain text for a
// deleted one, and disabled text when there is none. Plain text emits no linkActivated, so a click
// on it does nothing. The tooltip shows the fetch settings, which is why this also runs after they
// change.
void TCBApptForm::UpdateHolidayLink()
{
    TCBApptSchedule *s = CurrentSchedule();
    const bool link = s && !s->IsDeleted();
    txtHolidays->setText(link ? QStringLiteral("<a href=\"holidays\">Add holidays</a>")
                              : QStringLiteral("Add holidays"));
    txtHolidays->setTextFormat(link ? Qt::RichText : Qt::PlainText);
    txtHolidays->setEnabled(s != nullptr);
    txtHolidays->setToolTip(THolidayFetchSettingsForm::Summary());
}

// Builds the page and connects it to the current schedule. The edit handlers share one pattern:
// they do nothing without a schedule or while FLoading is set, since filling the controls fires
// the same signals as the user does, and otherwise they store the value and call ScheduleEdited.
void TCBApptForm::SetupSettings()
{
    auto *layout = new QVBoxLayout(tsSettings);
    gbIvrSettings = new QGroupBox(QStringLiteral("IVR settings"), tsSettings);
    gbIvrSettings->setObjectName(QStringLiteral("gbIvrSettings"));
    auto *form = new QFormLayout(gbIvrSettings);
    cbChangeOpt = new QComboBox(gbIvrSettings);
    cbChangeOpt->setObjectName(QStringLiteral("cbChangeOpt"));
    // An item's position equals its option index, and the handlers below pass that position
    // straight to the schedule. Sorting the list or leaving out an option would store the wrong
    // one. The same goes for cbIdOpt.
    for (int i = 0; i < CBAppt::ChangeOptionCount; ++i)
        cbChangeOpt->addItem(QString::fromUtf8(CBAppt::ChangeOption(i).Caption), i);
    cbIdOpt = new QComboBox(gbIvrSettings);
    cbIdOpt->setObjectName(QStringLiteral("cbIdOpt"));
    for (int i = 0; i < CBAppt::CidOptionCount; ++i)
        cbIdOpt->addItem(QString::fromUtf8(CBAppt::CidOption(i).Caption), i);
    auto *lblChangeOpt = new QLabel(QStringLiteral("Time change"), gbIvrSettings);
    auto *lblIdOpt = new QLabel(QStringLiteral("Identification"), gbIvrSettings);
    lblChangeOpt->setBuddy(cbChangeOpt);
    lblIdOpt->setBuddy(cbIdOpt);
    const QString changeHint =
        QStringLiteral("Options for letting the caller change the suggested appointment time");
    const QString idHint = QStringLiteral("If and how the caller should be identified.");
    lblChangeOpt->setToolTip(changeHint);
    lblIdOpt->setToolTip(idHint);
    cbIdOpt->setToolTip(idHint);
    form->addRow(lblChangeOpt, cbChangeOpt);
    form->addRow(lblIdOpt, cbIdOpt);
    layout->addWidget(gbIvrSettings);
    chRelease = new QCheckBox(QStringLiteral("Release bookings handled in advance"), tsSettings);
    chRelease->setObjectName(QStringLiteral("chRelease"));
    chRelease->setToolTip(
        QStringLiteral("Appointments handled before the actual booked time are made bookable again."));
    chCancel = new QCheckBox(QStringLiteral("Allow cancel appointment"), tsSettings);
    chCancel->setObjectName(QStringLiteral("chCancel"));
    chCancel->setToolTip(QStringLiteral("Allow caller to cancel a booked appointment"));
    chReschedule = new QCheckBox(QStringLiteral("Allow reschedule appointment"), tsSettings);
    chReschedule->setObjectName(QStringLiteral("chReschedule"));
    chReschedule->setToolTip(QStringLiteral("Allow caller to reschedule a booked appointment"));
    for (QCheckBox *c : {chRelease, chCancel, chReschedule})
        layout->addWidget(c);
    gbSubArea = new QGroupBox(QStringLiteral("Subareas"), tsSettings);
    gbSubArea->setObjectName(QStringLiteral("gbSubArea"));
    auto *subs = new QVBoxLayout(gbSubArea);
    slfSubs = new TSelListFrame(gbSubArea);
    slfSubs->setObjectName(QStringLiteral("slfSubs"));
    slfSubs->SetAutoHideButton(false);
    slfSubs->SetShowValues(false);
    slfSubs->SetOrdered(false);
    // The sub areas are the area's, shared with every window: a move is the schedule's change, not theirs.
    slfSubs->SetNoTracking(true);
    subs->addWidget(slfSubs);
    layout->addWidget(gbSubArea, 1);
    slfSubs->OnChange = [this](QObject *) {
        TCBApptSchedule *s = CurrentSchedule();
        if (!s || FLoading)
            return;
        // The selection replaces the schedule's whole list of subareas. The change lies in that
        // list and not in a property of the schedule, so it's reported with SetChildChanged.
        s->SubAreas().Assign(slfSubs->SelectedObjects());
        s->SetChildChanged();
        ScheduleEdited();
    };
    // A selected sub area may go while another stays, or when the user has the whole area.
    slfSubs->OnCanUnselect = [this](QObject *, TRQObject *, bool &Allow, int) {
        // With two subareas selected either may go. The last one may go only if there is an area
        // and AllSubAreas holds for it, so without an area it stays.
        TOrgArea *area = AreaFilter->OrgArea();
        Allow = slfSubs->SelectedObjects().Count() > 1 || (area && area->AllSubAreas());
    };
    layout->addWidget(new QLabel(QStringLiteral("Comment"), tsSettings));
    memComment = new QPlainTextEdit(tsSettings);
    memComment->setObjectName(QStringLiteral("memComment"));
    layout->addWidget(memComment, 1);
    memComment->setMaximumHeight(120);

    // Connected after the items were added, because the first item added to an empty combo box
    // becomes current and would set off the handler. The tooltip is updated outside the FLoading
    // test, so it also follows the schedule being loaded, and an index of -1 clears it.
    connect(cbChangeOpt, &QComboBox::currentIndexChanged, this, [this](int Index) {
        cbChangeOpt->setToolTip(Index >= 0 && Index < CBAppt::ChangeOptionCount
                                    ? QString::fromUtf8(CBApptChangeExplanations[Index])
                                    : QString());
        if (TCBApptSchedule *s = CurrentSchedule(); s && !FLoading) {
            s->SetChangeOption(Index);
            ScheduleEdited();
        }
    });
    connect(cbIdOpt, &QComboBox::currentIndexChanged, this, [this](int Index) {
        if (TCBApptSchedule *s = CurrentSchedule(); s && !FLoading) {
            s->SetCidOption(Index);
            ScheduleEdited();
        }
    });
    // Connects a check box to the setter that stores its state, so the three boxes share one
    // handler. The inner lambda copies the setter's pointer, as it outlives this function and a
    // reference to the parameter would dangle.
    const auto check = [this](QCheckBox *Box, void (TCBApptSchedule::*Set)(bool)) {
        connect(Box, &QCheckBox::toggled, this, [this, Set](bool On) {
            if (TCBApptSchedule *s = CurrentSchedule(); s && !FLoading) {
                (s->*Set)(On);
                ScheduleEdited();
            }
        });
    };
    check(chRelease, &TCBApptSchedule::SetFreePrehandledSlots);
    check(chCancel, &TCBApptSchedule::SetCancellingEnabled);
    check(chReschedule, &TCBApptSchedule::SetRebookingEnabled);
    // Every change stores the complete text, and text set by the program raises this signal too,
    // so loading depends on the FLoading test here as well.
    connect(memComment, &QPlainTextEdit::textChanged, this, [this] {
        if (TCBApptSchedule *s = CurrentSchedule(); s && !FLoading) {
            s->SetComment(memComment->toPlainText());
            ScheduleEdited();
        }
    });
}

// ---- Holidays ----------------------------------------------------------------------------------------

void TCBApptForm::miHolidaysClick()
{
    // A country of -1 gives nothing to fetch yet, so the settings dialog comes first and does the
    // fetch itself once it's accepted.
    THolidayFetchSettings &settings = GetHolidayFetchSettings();
    if (settings.FCountry == -1)
        miHolidaySettingsClick();
    else
        FetchHolidays(settings);
}

void TCBApptForm::miHolidaySettingsClick()
{
    // Execute supplies the pointer, which is used only after the dialog returns OK. Cancelling
    // leaves the schedule and the link as they were.
    THolidayFetchSettings *settings = nullptr;
    if (THolidayFetchSettingsForm::Execute(settings, nullptr, this) == ModalResultOk) {
        UpdateHolidayLink();
        FetchHolidays(*settings);
    }
}

// Turns the holidays in the configured range into exception dates of the current schedule. It
// stops without a change if there is no schedule, if it's deleted, or if HolidaysInRange returns
// false.
void TCBApptForm::FetchHolidays(const THolidayFetchSettings &Settings)
{
    TCBApptSchedule *s = CurrentSchedule();
    if (!s || s->IsDeleted())
        return;
    QList<TNamedDay> holidays;
    if (!THolidayFetchSettingsForm::HolidaysInRange(Settings, holidays))
        return;
    int done = 0;
    for (const TNamedDay &h : holidays) {
        // The time is cut off, so holidays and exceptions are matched by date alone. When two
        // holidays share a date, the second finds the exception made for the first: with
        // FOverwrite its name replaces the first one, and without it the first stays.
        const int at = s->ExceptionDays().IndexOfDate(DateOf(h.FDate));
        if (at < 0) {
            // A holiday is a day without bookable time.
            TCBApptXDay *x = TCBApptXDay::Create(s, h.FName, DateOf(h.FDate));
            // Create starts the exception as a copy of its weekday, so the bookable spans have to
            // be removed before the day counts as closed.
            x->Spans().Clear();
            s->ExceptionDays().Add(x);
            s->SetChildChanged();
            ++done;
        } else if (Settings.FOverwrite) {
            // The existing exception stays in the list with its date, but loses its bookable time
            // and takes the holiday's name. Without FOverwrite it's left alone and not counted in
            // done.
            TCBApptXDay *x = s->ExceptionDays().GetItem(at);
            x->Spans().Clear();
            x->SetDescription(h.FName);
            x->SetChanged();
            s->SetChildChanged();
            ++done;
        }
    }
    // The date list and the selected day are refreshed once, after the loop, however many days
    // changed.
    if (done > 0) {
        FillExceptionDates();
        XDaySelected();
        ScheduleEdited();
        return;
    }
    // Nothing changed, either because no holiday was found or because each date already had an
    // exception that may not be overwritten. Accepting new settings calls FetchHolidays again, so
    // the question can return until a day is changed or the user declines.
    if (THolidayFetchSettingsForm::AskToChangeSettings())
        miHolidaySettingsClick();
}
