/*
 * Lets the user choose an area, lists its callback schedules and edits the selected one on tab
 * pages. AreaChanged loads the schedules into FSchedules, FillSchedules lists those matching the
 * sub area filter, and UpdateDetails hands the selected one to the frames and ends in
 * RefreshCurrent. Edits go straight into the schedule objects, and SaveAll later writes those not
 * yet saved. Grids and frames hold plain pointers to these objects, so they must let go before a
 * schedule is freed. FLoading is raised while code, not the user, fills the controls.
 */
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
#include "model/modelsession.h"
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
#include "users/gui/areasubareas.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QLineEdit>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---- Texts -------------------------------------------------------------------------------------------

QString TCBApptForm::StopText(const TCBApptSchedule *Schedule)
{
    // The stop value carries three states: below 0 the schedule is active, 0 to 1 means stopped
    // with no end date, and above 1 it is the date the stop lasts until. StateIndex and StateItems
    // read it the same way.
    const TDateTime v = Schedule->StopValue();
    if (v < 0)
        return QString();
    if (v <= 1)
        return QStringLiteral("Stopped until further notice; activate manually");
    return QStringLiteral("Stopped until %1").arg(FormatDateTime(QStringLiteral("ddddd"), v));
}

// The year is left out only when it is the current one. On 31 December the next day is still
// called tomorrow, since that is tested first, while 2 January gets the full date.
QString TCBApptForm::DayText(TDateTime Date)
{
    const TDateTime today = CBApptToday();
    const TDateTime day = DateOf(Date);
    if (day == today)
        return QStringLiteral("Today");
    if (day == today + 1)
        return QStringLiteral("Tomorrow");
    if (DateTimeToQDate(day).year() == DateTimeToQDate(today).year())
        return FormatDateTime(QStringLiteral("d mmm"), day);
    return FormatDateTime(QStringLiteral("ddddd"), day);
}

// Gives 0 for active, 1 for stopped without an end and 2 for stopped until a date.
int TCBApptForm::StateIndex(const TCBApptSchedule *Schedule)
{
    const TDateTime v = Schedule->StopValue();
    return v < 0 ? 0 : v <= 1 ? 1 : 2;
}

// Builds the choices for the state editor and sets Current to the one that applies now. The
// positions are fixed and ApplyStateItem depends on them: 0 is active, 1 is without an end, 2 to 6
// are one to five days ahead, and 7 is another date.
QStringList TCBApptForm::StateItems(const TCBApptSchedule *Schedule, int &Current)
{
    const bool active = Schedule->StopValue() < 0;
    const TDateTime today = CBApptToday();
    QStringList items;
    items << (active ? QStringLiteral("Active") : QStringLiteral("Activate"));
    items << (active ? QStringLiteral("Stop until further notice; activate manually")
                     : QStringLiteral("Stopped until further notice; activate manually"));
    for (int i = 1; i <= 5; ++i) {
        // Both dates are rounded to whole days, so the comparison does not hang on tiny
        // differences between floating point values. The day that matches is worded as the present
        // state, the rest as actions.
        const bool isStop = !active && std::lround(Schedule->StopValue()) == std::lround(today + i);
        items << (isStop ? QStringLiteral("Stopped until %1") : QStringLiteral("Stop until %1"))
                     .arg(DayText(today + i).toLower());
    }
    items << QStringLiteral("Other") + QStringLiteral("...");
    // For a date the position is one more than the number of days ahead: three days ahead gives 4,
    // the entry for today + 3. Ten days ahead is cut to 6 and gives 7, the entry for another date.
    // The lower limit keeps a date from landing on the first two entries.
    if (active)
        Current = 0;
    else if (Schedule->StopValue() <= 1)
        Current = 1;
    else
        Current = 1 + std::clamp(int(std::lround(DateOf(Schedule->StopValue()) - today)), 1, 6);
    return items;
}

// The counterpart of StateItems. Item 1 stores 0.5, which lies in the range read as stopped
// without an end; item 4 stores today + 3, the day shown at that position.
void TCBApptForm::ApplyStateItem(TCBApptSchedule *Schedule, int Item)
{
    Schedule->SetStopped(Item != 0);
    if (Item == 1)
        Schedule->SetStopDate(0.5);
    else if (Item >= 2)
        Schedule->SetStopDate(CBApptToday() + (Item - 1));
}

// ---- Creation ----------------------------------------------------------------------------------------

TCBApptForm::TCBApptForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("CBApptForm"));
    setWindowTitle(StripHotKey(QStringLiteral("Callback &appointment schedule")));
    resize(1180, 760);
    // Created ahead of the widgets because the fill and update methods use it without a null
    // check.
    FSchedules = std::make_unique<TCBApptScheduleList>();

    auto *main = new QVBoxLayout(pnlMain);
    main->setContentsMargins(0, 0, 0, 0);
    // Every sub area of an area held whole is offered in the filter and on the Settings page, not only
    // those a schedule is connected to.
    LoadAreaSubAreas(ModelSession().GetAccessibleAreas());
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    // These two settings add entries for all sub areas and for none. FillSchedules compares
    // against both before it treats the choice as a real sub area.
    AreaFilter->SetShowAllSubs(true);
    AreaFilter->SetShowNoSub(true);
    main->addWidget(AreaFilter);

    auto *split = FSplitItems = new QSplitter(Qt::Horizontal, pnlMain);
    main->addWidget(split, 1);
    rqgItems = new TRQGridFrame(split);
    rqgItems->setObjectName(QStringLiteral("rqgItems"));
    // The four editors below are children of the grid and start hidden. The tasks in cbTask are
    // not filled in here but by AreaChanged, since they depend on the area.
    cbState = new QComboBox(rqgItems);
    cbState->setObjectName(QStringLiteral("cbState"));
    cbState->hide();
    cbTask = new QComboBox(rqgItems);
    cbTask->setObjectName(QStringLiteral("cbTask"));
    cbTask->hide();
    edtName = new QLineEdit(rqgItems);
    edtName->setObjectName(QStringLiteral("edtName"));
    // Typed names keep to the characters 32-126, 161-172 and 174-255.
    edtName->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[\\x{20}-\\x{7E}\\x{A1}-\\x{AC}\\x{AE}-\\x{FF}]*")), edtName));
    edtName->hide();
    dtpStopEnd = new QDateEdit(rqgItems);
    dtpStopEnd->setObjectName(QStringLiteral("dtpStopEnd"));
    dtpStopEnd->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpStopEnd->setCalendarPopup(true);
    // The width is meant for 96 dpi and scaled to the screen: at 144 dpi it becomes 138 pixels.
    dtpStopEnd->setFixedWidth(92 * logicalDpiX() / 96);
    dtpStopEnd->hide();
    split->addWidget(rqgItems);

    pcTime = new QTabWidget(split);
    pcTime->setObjectName(QStringLiteral("pcTime"));
    split->addWidget(pcTime);
    split->setSizes({330, 850});

    SetupCurrent();

    // Schedule: the weekly pattern, the exception dates and the selected one.
    tsSchedule = new QWidget(pcTime);
    tsSchedule->setObjectName(QStringLiteral("tsSchedule"));
    auto *sched = new QHBoxLayout(tsSchedule);
    auto *weekCol = new QVBoxLayout;
    fmeWeek = CBApptCaptionedFrame(tsSchedule, weekCol, txtWeek, QStringLiteral("General weekly schedule"),
                                   QStringLiteral("txtWeek"), QStringLiteral("fmeWeek"), false);
    sched->addLayout(weekCol, 5);
    auto *xDaysCol = new QVBoxLayout;
    rqgXDays = new TRQGridFrame(tsSchedule);
    rqgXDays->setObjectName(QStringLiteral("rqgXDays"));
    xDaysCol->addWidget(rqgXDays, 1);
    // Has to come before the next line, which places the txtHolidays label in the column.
    SetupHolidays(tsSchedule);
    xDaysCol->addWidget(txtHolidays);
    sched->addLayout(xDaysCol, 2);
    auto *xCol = new QVBoxLayout;
    fmeXDay = CBApptCaptionedFrame(tsSchedule, xCol, txtException, QStringLiteral("Exception date"),
                                   QStringLiteral("txtException"), QStringLiteral("fmeXDay"), true);
    fmeXDay->setMinimumWidth(140);
    sched->addLayout(xCol, 1);
    pcTime->addTab(tsSchedule, QStringLiteral("Schedule"));

    tsSettings = new QWidget(pcTime);
    tsSettings->setObjectName(QStringLiteral("tsSettings"));
    pcTime->addTab(tsSettings, QStringLiteral("Settings"));
    SetupSettings();

    auto *buttons = new QHBoxLayout;
    btnApply = new QPushButton(QStringLiteral("&Apply"), pnlMain);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnReport = new QPushButton(QStringLiteral("&Report"), pnlMain);
    btnReport->setObjectName(QStringLiteral("btnReport"));
    btnReport->setToolTip(
        QStringLiteral("Create a report of configurations for the listed callback appointment schedules"));
    connect(btnReport, &QPushButton::clicked, this, [this] { btnReportClick(); });
    buttons->addWidget(btnReport);
    buttons->addStretch(1);
    buttons->addWidget(btnApply);
    main->addLayout(buttons);
    connect(btnApply, &QPushButton::clicked, this, [this] {
        // Switched off while saving. UpdateButtons turns it on again if something is still
        // unsaved, such as a schedule that failed to save or was skipped as invalid.
        btnApply->setEnabled(false);
        if (ApplyChanges(false))
            FillSchedules();
        UpdateButtons();
    });

    tmrCurrent = new QTimer(this);
    tmrCurrent->setObjectName(QStringLiteral("tmrCurrent"));
    tmrCurrent->setInterval(60000);
    connect(tmrCurrent, &QTimer::timeout, this, [this] { RefreshCurrent(); });
    // Connected only now because QTabWidget already signals a change when its first tab is added,
    // and RefreshCurrent needs the timer and the frames created above.
    connect(pcTime, &QTabWidget::currentChanged, this, [this] { RefreshCurrent(); });

    // Shared by the weekly and the exception frame. The sender may be the frame or the grid inside
    // it; only for the exception frame is the row of the selected date redrawn as well.
    const TCBApptNotify changed = [this](QObject *Sender) {
        if (Sender == fmeXDay || Sender == fmeXDay->FGrid)
            rqgXDays->InvalidateRow(rqgXDays->Row());
        ScheduleEdited();
    };
    fmeWeek->FOnChange = changed;
    fmeXDay->FOnChange = changed;
    fmeToday->FOnChange = [this](QObject *) { TodayChanged(); };
    // The frame is captured by value, so each handler keeps its own one after the loop variable
    // has gone.
    for (TCBApptFrame *f : {fmeToday, fmeWeek, fmeXDay})
        f->SetOnHelp([this, f](QObject *) { ShowGridHelp(f); });

    SetupItems();
    SetupXDays();
    // The area changes only if ApplyChanges agrees. It refuses when the user cancels or when
    // saving fails, so edits are not lost by a reload the user did not accept.
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) {
        Allow = ApplyChanges(true);
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool IsOrg) { AreaChanged(IsOrg); };
    AssignAccelerators(this);
    // Comes last because the first load runs through FillSchedules and UpdateDetails, which touch
    // the controls on all pages.
    AreaChanged(true);
}

TCBApptForm::~TCBApptForm()
{
    // FSchedules is a member and is destroyed before the base class deletes the child widgets. The
    // frames and grids would otherwise outlive the schedules they point to, so they are detached
    // here, after the timer is stopped and the editors are closed.
    tmrCurrent->stop();
    rqgItems->HideEditor();
    rqgXDays->HideEditor();
    fmeWeek->SetSchedule(nullptr);
    fmeToday->SetDay(nullptr);
    fmeXDay->SetDay(nullptr);
    rqgAppts->Clear();
    rqgXDays->Clear();
    rqgItems->Clear();
    if (FSchedules->Area())
        FSchedules->Area()->ClearSubAreaObjects(false);
}

// ---- Area and schedules ------------------------------------------------------------------------------

TCBApptSchedule *TCBApptForm::CurrentSchedule() const
{
    // Null when no row is selected or the row has no schedule behind it, as with the row where a
    // new name is typed. Callers must check for it.
    return dynamic_cast<TCBApptSchedule *>(rqgItems->RQObject());
}

TCBApptXDay *TCBApptForm::CurrentXDay() const
{
    return dynamic_cast<TCBApptXDay *>(rqgXDays->RQObject());
}

// With Reload the schedules and tasks of the chosen area are loaded afresh. Without it only the
// sub area has changed, so the loaded schedules and their unsaved edits stay and just the list is
// filtered again.
void TCBApptForm::AreaChanged(bool Reload)
{
    FLoading = true;
    rqgItems->HideEditor();
    rqgXDays->HideEditor();
    rqgXDays->Clear();
    rqgItems->Clear();
    FLoading = false;
    if (Reload) {
        // No frame nor appointment row may keep a schedule the new area's load frees.
        ReleaseScheduleViews();
        TOrgArea *area = AreaFilter->OrgArea();
        // The area being left has its sub area objects cleared. If the same area is loaded again,
        // they are kept.
        if (FSchedules->Area() && FSchedules->Area() != area)
            FSchedules->Area()->ClearSubAreaObjects(false);
        // A failed load is reported and the form carries on with whatever FSchedules then holds,
        // so it stays usable for choosing another area.
        try {
            FSchedules->SetOrgArea(area);
        } catch (const std::exception &e) {
            ShowInfo(GetExceptionMessage(e));
        }
        // Clearing and filling a combo box changes its current index. Blocking its signals until
        // the end of this block keeps that from passing as a choice by the user.
        const QSignalBlocker block(cbTask);
        cbTask->clear();
        // Each entry carries its task as a plain pointer, which is why the box is emptied and
        // filled again on every reload.
        if (TTaskList *tasks = FSchedules->Tasks())
            for (int i = 0; i < tasks->Count(); ++i)
                cbTask->addItem(tasks->GetItem(i)->GuiName(),
                                QVariant::fromValue(static_cast<void *>(tasks->GetItem(i))));
    }
    FillSchedules();
}

void TCBApptForm::ReleaseScheduleViews(const TCBApptSchedule *Schedule)
{
    // When a particular schedule is given, nothing happens unless it is the one on show. Asking
    // the weekly frame is enough, as UpdateDetails gives the same schedule to the other views too.
    if (Schedule && fmeWeek->FGrid->Schedule() != Schedule)
        return;
    rqgAppts->HideEditor();
    rqgAppts->Clear();
    fmeWeek->SetSchedule(nullptr);
    fmeToday->SetDay(nullptr);
    fmeXDay->SetDay(nullptr);
    fmeTimeLine->SetSchedule(nullptr);
}

void TCBApptForm::FillStateRow(int Row)
{
    if (auto *s = dynamic_cast<TCBApptSchedule *>(rqgItems->RQObjects(Row)))
        rqgItems->SetCells(colState, Row, StopText(s));
}

// Rebuilds the list for the chosen sub area, returns to the schedule that was selected and reloads
// its details. Callers that need another row selected must move there after this call.
void TCBApptForm::FillSchedules()
{
    // Taken before Clear, which drops the row it is read from.
    TCBApptSchedule *current = CurrentSchedule();
    TSubArea *sub = AreaFilter->SubArea();
    TOrgArea *area = FSchedules->Area();
    FLoading = true;
    rqgItems->HideEditor();
    rqgItems->BeginUpdate();
    rqgItems->Clear();
    for (int i = 0; i < FSchedules->Count(); ++i) {
        TCBApptSchedule *s = FSchedules->GetItem(i);
        bool show = true;
        // The entry for no sub area shows schedules connected to none. A real sub area shows those
        // connected to it. With no choice, or the entry for all, everything is listed.
        if (sub && area && sub == area->NoSubArea())
            show = s->SubAreas().Count() == 0;
        else if (sub && !(area && sub == area->AllSubArea()))
            show = s->SubAreas().IndexOfObject(sub) >= 0;
        if (!show)
            continue;
        const int row = rqgItems->AddRow(s);
        rqgItems->SetCells(colState, row, StopText(s));
        rqgItems->SetCells(colName, row, s->GuiName());
        rqgItems->SetCells(colTask, row, s->Task() ? s->Task()->GuiName() : QString());
    }
    rqgItems->EndUpdate(true);
    rqgItems->FitColumn(colName, true, true);
    rqgItems->FitColumn(colTask, true, true);
    // Measured from a sample text with a short date in the current font, plus 8 pixels of margin,
    // rather than fitted to the contents.
    rqgItems->SetColWidth(colState,
                          fontMetrics().horizontalAdvance(QStringLiteral("Stopped until 30/12")) + 8);
    if (current)
        rqgItems->GoToObject(current);
    FLoading = false;
    UpdateDetails();
    UpdateButtons();
}

// Handles a name typed in the list. A bad or taken name is put back, an existing schedule is
// renamed, and a name typed in a row without a schedule creates one.
void TCBApptForm::NameEdited(int Row, const QString &Old, const QString &Text)
{
    if (Text == Old)
        return;
    auto *s = dynamic_cast<TCBApptSchedule *>(rqgItems->RQObjects(Row));
    bool taken = false;
    // Compares with the whole area, including schedules the filter hides, and ignores case. The
    // schedule itself is left out, so changing "Support" to "SUPPORT" is accepted.
    for (int i = 0; i < FSchedules->Count(); ++i)
        taken = taken || (FSchedules->GetItem(i) != s &&
                          FSchedules->GetItem(i)->GuiName().compare(Text, Qt::CaseInsensitive) == 0);
    QString err;
    if (!TRQObject::ValidGuiName(Text, err) || taken) {
        rqgItems->SetCells(colName, Row, Old);
        // OK opens the editor again with the rejected text so it can be corrected; Cancel leaves
        // the old name in place.
        if (RunMessageBox(QMessageBox::Warning, taken ? QStringLiteral("The name already exists.") : err,
                          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok)
            rqgItems->EditLater(s, colName, Text); // the editor again, holding the typed name
        return;
    }
    if (s) {
        s->SetGuiName(Text);
        s->SetDBName(Text);
        return;
    }
    s = new TCBApptSchedule(FSchedules.get());
    s->SetDBName(Text);
    s->SetGuiName(Text);
    FSchedules->Add(s);
    TSubArea *sub = AreaFilter->SubArea();
    TOrgArea *area = FSchedules->Area();
    // Connecting the new schedule to the filtered sub area makes it match the filter; otherwise
    // FillSchedules would leave it out of the list.
    if (sub && area && sub != area->AllSubArea() && sub != area->NoSubArea())
        s->AddSubArea(sub, false);
    // Delayed until the name editor has finished, because FillSchedules clears the rows, including
    // the one being edited. The user is then taken to the task cell, since UpdateButtons keeps OK
    // and Apply off while an unsaved schedule has no task.
    QTimer::singleShot(0, this, [this, s] {
        rqgItems->HideEditor();
        FillSchedules();
        rqgItems->GoToObject(s);
        UpdateDetails();
        pcTime->setCurrentWidget(tsSchedule);
        rqgItems->Edit(colTask, rqgItems->RowOf(s), nullptr);
    });
}

// Called with Query to ask whether the row may be deleted, and without it to carry the deletion
// out. A row without a schedule is refused both times.
void TCBApptForm::ItemsDelete(int Row, bool Query, TDelAction &Action)
{
    auto *s = dynamic_cast<TCBApptSchedule *>(rqgItems->RQObjects(Row));
    if (!s) {
        Action = daNone;
        return;
    }
    if (Query)
        return;
    if (Action == daDelete)
        Action = daFree;
    // Remove takes the schedule off the list without freeing it, as the separate delete in SaveAll
    // shows. With other actions it stays listed, and if it is marked as deleted, SaveAll disposes
    // of it.
    if (Action == daFree)
        FSchedules->Remove(s);
    // Delayed until the grid has finished the deletion, because UpdateDetails goes by the row
    // selected afterwards.
    QTimer::singleShot(0, this, [this] {
        UpdateDetails();
        UpdateButtons();
    });
}

// Passes the selected schedule, or null, to the pages. Each control is set in both cases, or
// disabled with its page, so the previous schedule's data does not stay open for editing.
void TCBApptForm::UpdateDetails()
{
    TCBApptSchedule *s = CurrentSchedule();
    FillExceptionDates();
    UpdateHolidayLink();
    FLoading = true;
    tsSettings->setEnabled(s != nullptr);
    TOrgArea *area = FSchedules->Area();
    if (s) {
        memComment->setPlainText(s->Comment());
        // A negative option shows the first entry; passing -1 on would leave the box blank.
        cbChangeOpt->setCurrentIndex(std::max(0, s->ChangeOption()));
        cbIdOpt->setCurrentIndex(std::max(0, s->CidOption()));
        chRelease->setChecked(s->FreePrehandledSlots());
        chCancel->setChecked(s->CancellingEnabled());
        chReschedule->setChecked(s->RebookingEnabled());
        slfSubs->Load(area ? &area->SubAreas() : nullptr, &s->SubAreas());
    } else {
        memComment->clear();
        cbChangeOpt->setCurrentIndex(0);
        cbIdOpt->setCurrentIndex(0);
        slfSubs->Load(nullptr, nullptr);
    }
    memComment->setBackgroundRole(s ? QPalette::Base : QPalette::Button);
    FLoading = false;
    XDaySelected();
    fmeWeek->SetSchedule(s);
    // A schedule marked as deleted stays visible until it is saved, but can no longer be edited.
    const bool editable = s && !s->IsDeleted();
    fmeWeek->SetEditable(editable);
    fmeToday->SetEditable(editable);
    rqgXDays->setEnabled(editable);
    btnReport->setEnabled(editable);
    // Has to precede RefreshCurrent, which redraws the timeline and reads its selected days.
    fmeTimeLine->SetSchedule(s);
    RefreshCurrent();
}

// ---- Editing and saving ------------------------------------------------------------------------------

void TCBApptForm::ScheduleEdited()
{
    // Called after each edit: the schedule's row is redrawn, the buttons follow its unsaved state
    // and the timeline shows the new bookable time. Appointments are not loaded again.
    rqgItems->InvalidateRow(rqgItems->Row());
    UpdateButtons();
    fmeTimeLine->Refresh();
}

// Apply needs something to save, whereas OK is also available when nothing has changed. Both are
// off while an unsaved schedule lacks a task, unless it is marked as deleted and so needs none.
void TCBApptForm::UpdateButtons()
{
    bool unsaved = false, missingTask = false;
    for (int i = 0; i < FSchedules->Count(); ++i) {
        TCBApptSchedule *s = FSchedules->GetItem(i);
        if (s->IsSaved())
            continue;
        unsaved = true;
        if (!s->Task() && !s->IsDeleted())
            missingTask = true;
    }
    btnOK->setEnabled(!missingTask);
    btnApply->setEnabled(unsaved && !missingTask);
}

// Returns true when the caller may go on: nothing was unsaved, the user chose not to save, or
// saving worked. False means stay, after a cancel or a failed save.
bool TCBApptForm::ApplyChanges(bool Ask)
{
    // Text still in an open cell editor is stored first; otherwise the check below could find
    // everything saved and miss it.
    rqgItems->CommitEditor();
    rqgXDays->CommitEditor();
    bool allSaved = true, invalid = false;
    for (int i = 0; i < FSchedules->Count(); ++i) {
        TCBApptSchedule *s = FSchedules->GetItem(i);
        if (!s->IsSaved()) {
            allSaved = false;
            invalid = invalid || (!s->IsDeleted() && !s->IsValid());
        }
    }
    if (allSaved)
        return true;
    if (Ask) {
        const auto answer =
            RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::Cancel)
            return false;
        // Nothing is saved or undone here. The edits remain in the schedule objects until the
        // caller replaces them.
        if (answer == QMessageBox::No)
            return true;
    }
    // OK goes on to save the valid schedules only. The invalid ones are skipped by SaveAll(false)
    // and keep their unsaved state.
    if (invalid &&
        RunMessageBox(
            QMessageBox::Warning,
            QStringLiteral("There are errors on this page.\r\nClick OK to discard the errors (not saving the "
                           "faulty item),\r\nor Cancel to go back and correct the errors before trying to "
                           "save again."),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) != QMessageBox::Ok)
        return false;
    btnApply->setEnabled(false);
    return SaveAll(false);
}

bool TCBApptForm::SaveAll(bool SaveInvalid)
{
    rqgItems->CommitEditor();
    rqgXDays->CommitEditor();
    QStringList failures;
    TCBApptSchedule *firstFailed = nullptr;
    // Runs backwards because deleted schedules are removed on the way: taking out index 3 does not
    // shift 2, 1 and 0.
    for (int i = FSchedules->Count() - 1; i >= 0; --i) {
        TCBApptSchedule *s = FSchedules->GetItem(i);
        if (s->IsSaved() || (!SaveInvalid && !s->IsDeleted() && !s->IsValid()))
            continue;
        // Noted before Save, so that the clean-up and the error text go by the state the schedule
        // had beforehand.
        const bool deleted = s->IsDeleted(), isNew = s->IsNew();
        try {
            s->Save();
            if (deleted) {
                // The order matters: the row goes, the views let go, the list drops the schedule,
                // and only then is it freed. FillSchedules below reads the selected row, which
                // must not lead to a freed object.
                if (const int row = rqgItems->RowOf(s); row >= 0)
                    rqgItems->DeleteRow(row);
                ReleaseScheduleViews(s);
                FSchedules->Remove(s);
                delete s;
            } else {
                // Reached only if Save did not throw. A schedule that failed stays unsaved, so it
                // is tried again next time, and the loop goes on with the others.
                s->SetSaved();
            }
        } catch (const std::exception &e) {
            const QString text = deleted ? QStringLiteral("Could not be deleted because: %1")
                                 : isNew ? QStringLiteral("The object could not be created because: %1")
                                         : QStringLiteral("The change could not be saved because: %1");
            failures << s->GuiName() + QStringLiteral(" - ") + text.arg(GetExceptionMessage(e));
            // As the loop runs backwards, the last one stored is the topmost failure: with
            // failures at 4 and 1 the form goes to 1.
            firstFailed = s;
        }
    }
    // Must come before GoToObject, since it rebuilds the rows.
    FillSchedules();
    if (!failures.isEmpty()) {
        rqgItems->GoToObject(firstFailed);
        ShowInfo(failures.join(QLatin1Char('\n')));
    }
    UpdateButtons();
    // Invalid schedules that were skipped do not count as failures, so the result can be true
    // while some remain unsaved.
    return failures.isEmpty();
}

void TCBApptForm::done(int Result)
{
    rqgItems->CommitEditor();
    rqgXDays->CommitEditor();
    // OK tries the invalid schedules too, so their errors are reported rather than passed over,
    // and a failure keeps the form open. With another result the form closes without saving.
    if (IsOkResult(Result) && !SaveAll(true))
        return;
    TStandardForm::done(Result);
}

TFormData *TCBApptForm::GetFormData()
{
    if (!FormData())
        NewFormData(new TMyFormData);
    if (auto *my = dynamic_cast<TMyFormData *>(FormData())) {
        const auto widths = [](TRQGridFrame *Grid) {
            QList<int> list;
            for (int c = 0; c < Grid->ColCount(); ++c)
                list << Grid->ColWidth(c);
            return list;
        };
        my->ItemsWidth = rqgItems->width();
        my->TodayWidth = FTodayPanel->width();
        my->TimeLineHeight = fmeTimeLine->height();
        my->ViewLength = fmeTimeLine->GetViewLength();
        my->ViewStart = fmeTimeLine->GetViewStart();
        // The sign holds the autoscale setting: a maximum of 20 is stored as -20 when autoscale is
        // on. SetFormData takes it apart again.
        my->YMax = fmeTimeLine->GetAutoscale() ? -fmeTimeLine->GetYMax() : fmeTimeLine->GetYMax();
        my->ItemsWidths = widths(rqgItems);
        my->XDaysWidths = widths(rqgXDays);
        // With a single column the grid may not have been filled with appointment fields, so the
        // widths saved earlier are kept.
        if (rqgAppts->ColCount() > 1)
            my->ApptWidths = widths(rqgAppts);
        my->ItemsBar = rqgItems->ButtonsMode();
        my->ApptBar = rqgAppts->ButtonsMode();
        my->XDaysBar = rqgXDays->ButtonsMode();
    }
    return TStandardForm::GetFormData();
}

void TCBApptForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TMyFormData *>(Data);
    if (!my)
        return;
    if (my->ItemsWidth > 0) {
        // Leaves at least 200 pixels for the other side. A saved width of 900 in a splitter 640
        // wide gives 900 and 200, which QSplitter then scales to the room it has.
        const int total = std::max(FSplitItems->width(), my->ItemsWidth + 200);
        FSplitItems->setSizes({my->ItemsWidth, total - my->ItemsWidth});
    }
    if (my->TimeLineHeight > 0) {
        const int total = std::max(FSplitCurrent->height(), my->TimeLineHeight + 120);
        // The timeline is the lower pane, so its saved height goes second here.
        FSplitCurrent->setSizes({total - my->TimeLineHeight, my->TimeLineHeight});
    }
    if (my->TodayWidth > 0) {
        const int total = std::max(FSplitToday->width(), my->TodayWidth + 200);
        FSplitToday->setSizes({my->TodayWidth, total - my->TodayWidth});
    }
    const auto apply = [](TRQGridFrame *Grid, const QList<int> &Widths) {
        // Stops at the shorter of the two, so widths saved for another number of columns do no
        // harm.
        for (int c = 0; c < Widths.size() && c < Grid->ColCount(); ++c)
            Grid->SetColWidth(c, Widths.at(c));
    };
    // The appointment widths are not applied here, because that grid gets its columns from the
    // fields; FillAppointments does it on the first fill that has them.
    apply(rqgItems, my->ItemsWidths);
    apply(rqgXDays, my->XDaysWidths);
    rqgItems->SetButtonsMode(TGridButtonsMode(my->ItemsBar));
    rqgAppts->SetButtonsMode(TGridButtonsMode(my->ApptBar));
    rqgXDays->SetButtonsMode(TGridButtonsMode(my->XDaysBar));
    // The view never starts before today.
    fmeTimeLine->SetAutoscale(my->YMax < 0);
    fmeTimeLine->SetYMax(std::abs(my->YMax));
    fmeTimeLine->SetViewStart(my->ViewStart);
    fmeTimeLine->SetViewLength(my->ViewLength);
}

bool TCBApptForm::FormKeyDown(QKeyEvent *Event)
{
    // The keypad flag is ignored, but F5 with Shift, Ctrl or Alt goes to the base class, as does
    // F5 with no schedule selected.
    if (Event->key() == Qt::Key_F5 && (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        CurrentSchedule()) {
        RefreshCurrent();
        return true;
    }
    return TStandardForm::FormKeyDown(Event);
}

// ---- Help windows ------------------------------------------------------------------------------------

namespace {

const char *const CBApptGridHelp =
    "Using the mouse:|* Click a half hour to select it, drag to select several.|* Double-click a span or the "
    "selection to edit its bookable time.|* Right-click for the menu: edit the span or create a slot.||Using "
    "the "
    "keyboard:|* Arrow keys move the selection, with Shift they extend it.|* Enter edits the selected span "
    "or "
    "time.|* ? shows this help.";
const char *const CBApptTimelineHelp =
    "Using the mouse:|* Drag to move the view in time.|* Hold Ctrl and drag to zoom.|* Turn the wheel to "
    "zoom.|* "
    "Double-click a date in the header to show its appointments, with Shift to add days.|* Double-click a "
    "block "
    "to edit the bookable time of that day.|* Right-click for the menu: edit a block, create a slot, "
    "autoscale.||Using the keyboard:|* Left and Right move the view, Page Up and Page Down further.|* "
    "Ctrl+Left "
    "and Ctrl+Right, Ctrl+- and Ctrl++ zoom out and in.|* Ctrl+Up and Ctrl+Down lower and raise the capacity "
    "scale.|* Home or 0 shows today, End up to the last appointment.|* ? shows this help.";

void CBApptShowHelp(QWidget *Owner, QWidget *Control, const QString &Name, const QString &Caption,
                    const char *Text)
{
    // Only one window per name is open at a time. A second request brings the open one forward
    // where it stands, even if it came from another control.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == Name && w->isVisible()) {
            w->raise();
            w->activateWindow();
            return;
        }
    auto *help = new TToolHelpForm(Owner);
    // The tool flag makes it a window of its own although it has an owner, so the search above can
    // find it. It deletes itself on closing, so the next request builds a new one.
    help->setWindowFlags(Qt::Tool);
    help->setAttribute(Qt::WA_DeleteOnClose);
    help->setObjectName(Name);
    help->setWindowTitle(Caption);
    help->SetHelpText(QString::fromUtf8(Text));
    help->adjustSize();
    help->move(Control->mapToGlobal(QPoint(Control->width(), 0)));
    help->show();
}

} // namespace

// The three schedule frames share one name and text, so they also share one help window.
void TCBApptForm::ShowGridHelp(QWidget *Control)
{
    CBApptShowHelp(this, Control, QStringLiteral("apptframehelp"),
                   QStringLiteral("Help for the schedule control"), CBApptGridHelp);
}

void TCBApptForm::ShowTimelineHelp()
{
    CBApptShowHelp(this, fmeTimeLine, QStringLiteral("timelinehelp"), QStringLiteral("Help for the timeline"),
                   CBApptTimelineHelp);
}
