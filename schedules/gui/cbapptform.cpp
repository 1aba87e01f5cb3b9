#include "cbapptform.h"

#include "appttimeline.h"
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

namespace {

const char *const CBApptChangeExplanations[CBAppt::ChangeOptionCount] = {
    "Callers are not allowed to alter the booked time.",
    "Callers are allowed to request an earlier appoinment.",
    "Callers are allowed to request a later appoinment.",
    "Callers are allowed to request an earlier or a later appoinment.",
    "Callers are allowed to enter an arbitrary appoinment time.",
    ("Callers are allowed to enter an arbitrary appoinment time, which is then read back to the caller verbally by "
     "the IVR."),
};

TDateTime CBApptToday()
{
    return DateOf(Now());
}

} // namespace

// ---- Texts -------------------------------------------------------------------------------------------

QString TCBApptForm::StopText(const TCBApptSchedule *Schedule)
{
    const TDateTime v = Schedule->StopValue();
    if (v < 0)
        return QString();
    if (v <= 1)
        return QStringLiteral("Stopped until further notice; activate manually");
    return QStringLiteral("Stopped until %1").arg(FormatDateTime(QStringLiteral("ddddd"), v));
}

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

int TCBApptForm::StateIndex(const TCBApptSchedule *Schedule)
{
    const TDateTime v = Schedule->StopValue();
    return v < 0 ? 0 : v <= 1 ? 1 : 2;
}

QStringList TCBApptForm::StateItems(const TCBApptSchedule *Schedule, int &Current)
{
    const bool active = Schedule->StopValue() < 0;
    const TDateTime today = CBApptToday();
    QStringList items;
    items << (active ? QStringLiteral("Active") : QStringLiteral("Activate"));
    items << (active ? QStringLiteral("Stop until further notice; activate manually")
                     : QStringLiteral("Stopped until further notice; activate manually"));
    for (int i = 1; i <= 5; ++i) {
        const bool isStop = !active && std::lround(Schedule->StopValue()) == std::lround(today + i);
        items << (isStop ? QStringLiteral("Stopped until %1") : QStringLiteral("Stop until %1"))
                     .arg(DayText(today + i).toLower());
    }
    items << QStringLiteral("Other") + QStringLiteral("...");
    if (active)
        Current = 0;
    else if (Schedule->StopValue() <= 1)
        Current = 1;
    else
        Current = 1 + std::clamp(int(std::lround(DateOf(Schedule->StopValue()) - today)), 1, 6);
    return items;
}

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
    FSchedules = std::make_unique<TCBApptScheduleList>();

    auto *main = new QVBoxLayout(pnlMain);
    main->setContentsMargins(0, 0, 0, 0);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetShowAllSubs(true);
    AreaFilter->SetShowNoSub(true);
    main->addWidget(AreaFilter);

    auto *split = FSplitItems = new QSplitter(Qt::Horizontal, pnlMain);
    main->addWidget(split, 1);
    rqgItems = new TRQGridFrame(split);
    rqgItems->setObjectName(QStringLiteral("rqgItems"));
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
    txtWeek = new QLabel(QStringLiteral("General weekly schedule"), tsSchedule);
    txtWeek->setObjectName(QStringLiteral("txtWeek"));
    fmeWeek = new TCBApptFrame(tsSchedule);
    fmeWeek->setObjectName(QStringLiteral("fmeWeek"));
    fmeWeek->SetSingleDay(false);
    weekCol->addWidget(txtWeek);
    weekCol->addWidget(fmeWeek, 1);
    sched->addLayout(weekCol, 5);
    auto *xDaysCol = new QVBoxLayout;
    rqgXDays = new TRQGridFrame(tsSchedule);
    rqgXDays->setObjectName(QStringLiteral("rqgXDays"));
    xDaysCol->addWidget(rqgXDays, 1);
    SetupHolidays(tsSchedule);
    xDaysCol->addWidget(txtHolidays);
    sched->addLayout(xDaysCol, 2);
    auto *xCol = new QVBoxLayout;
    txtException = new QLabel(QStringLiteral("Exception date"), tsSchedule);
    txtException->setObjectName(QStringLiteral("txtException"));
    fmeXDay = new TCBApptFrame(tsSchedule);
    fmeXDay->setObjectName(QStringLiteral("fmeXDay"));
    fmeXDay->SetSingleDay(true);
    fmeXDay->setMinimumWidth(140);
    xCol->addWidget(txtException);
    xCol->addWidget(fmeXDay, 1);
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
        btnApply->setEnabled(false);
        if (ApplyChanges(false))
            FillSchedules();
        UpdateButtons();
    });

    tmrCurrent = new QTimer(this);
    tmrCurrent->setObjectName(QStringLiteral("tmrCurrent"));
    tmrCurrent->setInterval(60000);
    connect(tmrCurrent, &QTimer::timeout, this, [this] { RefreshCurrent(); });
    connect(pcTime, &QTabWidget::currentChanged, this, [this] { RefreshCurrent(); });

    const TCBApptNotify changed = [this](QObject *Sender) {
        if (Sender == fmeXDay || Sender == fmeXDay->FGrid)
            rqgXDays->InvalidateRow(rqgXDays->Row());
        ScheduleEdited();
    };
    fmeWeek->FOnChange = changed;
    fmeXDay->FOnChange = changed;
    fmeToday->FOnChange = [this](QObject *) { TodayChanged(); };
    for (TCBApptFrame *f : {fmeToday, fmeWeek, fmeXDay})
        f->SetOnHelp([this, f](QObject *) { ShowGridHelp(f); });

    SetupItems();
    SetupXDays();
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) {
        Allow = ApplyChanges(true);
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool IsOrg) { AreaChanged(IsOrg); };
    AssignAccelerators(this);
    AreaChanged(true);
}

TCBApptForm::~TCBApptForm()
{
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

void TCBApptForm::SetupCurrent()
{
    // Current view: today's bookable time beside the booked appointments, the timeline below.
    tsCurrent = new QWidget(pcTime);
    tsCurrent->setObjectName(QStringLiteral("tsCurrent"));
    auto *page = new QVBoxLayout(tsCurrent);
    auto *split = FSplitCurrent = new QSplitter(Qt::Vertical, tsCurrent);
    split->setObjectName(QStringLiteral("splCurrent"));
    page->addWidget(split);
    auto *top = FSplitToday = new QSplitter(Qt::Horizontal, split);
    auto *pnlToday = FTodayPanel = new QWidget(top);
    pnlToday->setObjectName(QStringLiteral("pnlToday"));
    auto *todayCol = new QVBoxLayout(pnlToday);
    todayCol->setContentsMargins(0, 0, 0, 0);
    txtToday = new QLabel(QStringLiteral("Today"), pnlToday);
    txtToday->setObjectName(QStringLiteral("txtToday"));
    fmeToday = new TCBApptFrame(pnlToday);
    fmeToday->setObjectName(QStringLiteral("fmeToday"));
    fmeToday->SetSingleDay(true);
    fmeToday->setMinimumWidth(160);
    txtToday->setBuddy(fmeToday);
    todayCol->addWidget(txtToday);
    todayCol->addWidget(fmeToday, 1);
    top->addWidget(pnlToday);
    auto *pnlAppts = new QWidget(top);
    auto *apptCol = new QVBoxLayout(pnlAppts);
    apptCol->setContentsMargins(0, 0, 0, 0);
    txtAppts = new QLabel(QStringLiteral("Appointments"), pnlAppts);
    txtAppts->setObjectName(QStringLiteral("txtAppts"));
    rqgAppts = new TRQGridFrame(pnlAppts);
    rqgAppts->setObjectName(QStringLiteral("rqgAppts"));
    rqgAppts->SetReadOnly(true);
    rqgAppts->SetButtonsMode(gbmOpen);
    apptCol->addWidget(txtAppts);
    apptCol->addWidget(rqgAppts, 1);
    top->addWidget(pnlAppts);
    top->setSizes({200, 600});
    split->addWidget(top);
    fmeTimeLine = new TApptTimeLineFrame(split);
    fmeTimeLine->SetCaption(QStringLiteral("Overview / timeline"));
    fmeTimeLine->SetOnSelectDays([this](QObject *) { FillAppointments(); });
    fmeTimeLine->SetOnHelp([this](QObject *) { ShowTimelineHelp(); });
    fmeTimeLine->SetOnEditBlock([this](QObject *, TCBApptDay *Day, bool Create, TDateTime At,
                                       TCBApptSpan *Span) { EditTimelineDay(Day, Create, At, Span); });
    split->addWidget(fmeTimeLine);
    split->setSizes({380, 220});
    pcTime->addTab(tsCurrent, QStringLiteral("Current view"));
}

void TCBApptForm::SetupHolidays(QWidget *Parent)
{
    txtHolidays = new QLabel(QStringLiteral("Add holidays"), Parent);
    txtHolidays->setObjectName(QStringLiteral("txtHolidays"));
    txtHolidays->setContextMenuPolicy(Qt::CustomContextMenu);
    pumHolidays = new QMenu(this);
    pumHolidays->setObjectName(QStringLiteral("pumHolidays"));
    miHolidays = pumHolidays->addAction(QStringLiteral("Add holidays"));
    miHolidaySettings = pumHolidays->addAction(QStringLiteral("Holidays") + QStringLiteral("..."));
    connect(miHolidays, &QAction::triggered, this, [this] { miHolidaysClick(); });
    connect(miHolidaySettings, &QAction::triggered, this, [this] { miHolidaySettingsClick(); });
    connect(txtHolidays, &QLabel::linkActivated, this, [this] { miHolidaysClick(); });
    connect(txtHolidays, &QWidget::customContextMenuRequested, this, [this](const QPoint &Pos) {
        if (CurrentSchedule())
            pumHolidays->popup(txtHolidays->mapToGlobal(Pos));
    });
    UpdateHolidayLink();
}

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

void TCBApptForm::SetupSettings()
{
    auto *layout = new QVBoxLayout(tsSettings);
    gbIvrSettings = new QGroupBox(QStringLiteral("IVR settings"), tsSettings);
    gbIvrSettings->setObjectName(QStringLiteral("gbIvrSettings"));
    auto *form = new QFormLayout(gbIvrSettings);
    cbChangeOpt = new QComboBox(gbIvrSettings);
    cbChangeOpt->setObjectName(QStringLiteral("cbChangeOpt"));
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
    subs->addWidget(slfSubs);
    layout->addWidget(gbSubArea, 1);
    slfSubs->OnChange = [this](QObject *) {
        TCBApptSchedule *s = CurrentSchedule();
        if (!s || FLoading)
            return;
        s->SubAreas().Assign(slfSubs->SelectedObjects());
        s->SetChildChanged();
        ScheduleEdited();
    };
    // A selected sub area may go while another stays, or when the user has the whole area.
    slfSubs->OnCanUnselect = [this](QObject *, TRQObject *, bool &Allow, int) {
        TOrgArea *area = AreaFilter->OrgArea();
        Allow = slfSubs->SelectedObjects().Count() > 1 || (area && area->AllSubAreas());
    };
    layout->addWidget(new QLabel(QStringLiteral("Comment"), tsSettings));
    memComment = new QPlainTextEdit(tsSettings);
    memComment->setObjectName(QStringLiteral("memComment"));
    layout->addWidget(memComment, 1);
    memComment->setMaximumHeight(120);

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
    connect(memComment, &QPlainTextEdit::textChanged, this, [this] {
        if (TCBApptSchedule *s = CurrentSchedule(); s && !FLoading) {
            s->SetComment(memComment->toPlainText());
            ScheduleEdited();
        }
    });
}

void TCBApptForm::SetupItems()
{
    rqgItems->SetButtonsMode(gbmNone);
    rqgItems->SetShowObjectState(true); // deleted rows drawn and locked as such
    rqgItems->SetColCount(3);
    rqgItems->SetCaptions({QStringLiteral("State"), QStringLiteral("Schedule"), QStringLiteral("Task type")});
    rqgItems->SetElastic(colName, 1);
    rqgItems->SetEmptyEnding(true);
    rqgItems->SetControl(colState, cbState);
    rqgItems->SetControl(colTask, cbTask);
    rqgItems->SetControl(colName, edtName);
    rqgItems->OnSelChanged = [this](TRQGridFrame *) {
        if (!FLoading)
            UpdateDetails();
    };
    rqgItems->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        auto *s = dynamic_cast<TCBApptSchedule *>(rqgItems->RQObjects(ARow));
        if (ACol == colName)
            CanEdit = !s || s->IsNew();
        else
            CanEdit = s && !s->IsDeleted();
    });
    rqgItems->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&Editor) {
        auto *s = dynamic_cast<TCBApptSchedule *>(rqgItems->RQObjects(ARow));
        if (!s)
            return;
        // The date picker serves the one edit after "Other..."; the state list every other.
        if (ACol == colState && FStopEndOpening) {
            Editor = dtpStopEnd;
        } else if (ACol == colState) {
            int current = 0;
            const QSignalBlocker block(cbState);
            cbState->clear();
            cbState->addItems(StateItems(s, current));
            cbState->setCurrentIndex(current);
        } else if (ACol == colTask) {
            const QSignalBlocker block(cbTask);
            cbTask->setCurrentIndex(s->Task() ? cbTask->findText(s->Task()->GuiName()) : -1);
        }
    });
    rqgItems->OnEditDone = [this](TRQGridFrame *, int ACol, int ARow, const QString &Old,
                                  const QString &NewVal) {
        auto *s = dynamic_cast<TCBApptSchedule *>(rqgItems->RQObjects(ARow));
        if (ACol == colName) {
            NameEdited(ARow, Old, NewVal);
        } else if (s && ACol == colState) {
            const QDate picked = QDate::fromString(NewVal, QStringLiteral("yyyy-MM-dd"));
            const int item = cbState->findText(NewVal);
            if (picked.isValid()) {
                // The stop date picked with "Other...": the column gets its list back.
                s->SetStopDate(QDateToDateTime(picked));
            } else if (item >= 0) {
                ApplyStateItem(s, item);
            }
            FillStateRow(ARow);
            if (item == 7) {
                const TDateTime tomorrow = CBApptToday() + 1;
                rqgItems->SetCells(colState, ARow, DateToIsoStr(s->StopValue()));
                dtpStopEnd->setMinimumDate(DateTimeToQDate(tomorrow));
                QTimer::singleShot(0, this, [this, s] {
                    const int row = rqgItems->RowOf(s);
                    FStopEndOpening = true;
                    if (row >= 0)
                        rqgItems->Edit(colState, row, nullptr);
                    FStopEndOpening = false;
                });
            }
        } else if (s && ACol == colTask) {
            const int index = cbTask->findText(NewVal);
            auto *task = index >= 0 ? static_cast<TTask *>(cbTask->itemData(index).value<void *>()) : nullptr;
            if (task != s->Task())
                s->SetTask(task);
        }
        rqgItems->InvalidateRow(ARow);
        UpdateButtons();
    };
    rqgItems->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        auto *s = dynamic_cast<TCBApptSchedule *>(rqgItems->RQObjects(ARow));
        if (!s)
            return;
        if (ACol == colName && s->IsNew()) {
            const QString name = rqgItems->Cells(colName, ARow);
            if (name.isEmpty())
                State = vsMissing;
            else if (!TRQObject::ValidGuiName(name))
                State = vsInvalid;
            else
                for (int i = 0; i < FSchedules->Count(); ++i)
                    if (FSchedules->GetItem(i) != s &&
                        FSchedules->GetItem(i)->GuiName().compare(name, Qt::CaseInsensitive) == 0)
                        State = vsDuplicate;
        } else if (ACol == colTask) {
            // The cell's text is judged (a task type just chosen is not yet the schedule's): none, or
            // one the area does not have, blocks the save.
            const QString text = rqgItems->Cells(colTask, ARow);
            if (text.isEmpty() || cbTask->findText(text) < 0)
                State = vsMissing;
        }
    };
    // ItemsGetHint: the stop text of a stopped schedule, the missing task type, and the headers' texts.
    rqgItems->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        auto *s = dynamic_cast<TCBApptSchedule *>(rqgItems->RQObjects(ARow));
        const QString caption = rqgItems->Cells(ACol, 0);
        if (ACol == colState && ARow == 0)
            Info.HintStr = caption + QStringLiteral("\n") +
                           QStringLiteral("Current state of the appointment schedule (active or stopped)");
        else if (ACol == colState && s && s->StopValue() >= 0)
            Info.HintStr = rqgItems->Cells(ACol, ARow);
        else if (ACol == colTask && s && !s->Task())
            Info.HintStr = QStringLiteral("You must assign a default task type to this schedule.");
        else if (ACol == colName && ARow == 0)
            Info.HintStr = caption + QStringLiteral("\n") +
                           QStringLiteral("Default value, used when not set either by the dialogue flow,\r\nor by "
                                          "manual bookings via Quor Mistrow.");
    };
    // Add is allowed and opens the name editor on the blank last row.
    rqgItems->SetOnAdd([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
        if (Query) {
            Action = aaAdd;
            return;
        }
        Action = aaNone;
        const int blank = rqgItems->RowCount() - 1;
        rqgItems->GoToCell(colName, blank);
        rqgItems->Edit(colName, blank, edtName);
    });
    rqgItems->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        ItemsDelete(ARow, Query, Action);
    });
}

void TCBApptForm::SetupXDays()
{
    rqgXDays->SetButtonsMode(gbmNone);
    rqgXDays->SetShowObjectState(true);
    rqgXDays->SetColCount(2);
    rqgXDays->SetCaptions({QStringLiteral("Date"), QStringLiteral("Description")});
    rqgXDays->SetElastic(1, 1);
    rqgXDays->OnSelChanged = [this](TRQGridFrame *) {
        if (!FLoading)
            XDaySelected();
    };
    rqgXDays->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        auto *x = dynamic_cast<TCBApptXDay *>(rqgXDays->RQObjects(ARow));
        if (!x) {
            CanEdit = ACol == 0 && CurrentSchedule();
            return;
        }
        CanEdit = !x->IsDeleted() && x->Date() >= CBApptToday() && (ACol == 1 || x->IsNew());
    });
    rqgXDays->OnEditDone = [this](TRQGridFrame *, int ACol, int ARow, const QString &Old,
                                  const QString &NewVal) {
        auto *x = dynamic_cast<TCBApptXDay *>(rqgXDays->RQObjects(ARow));
        if (!x || Old == NewVal)
            return;
        if (ACol == 1) {
            if (TRQObject::ValidValue(NewVal))
                x->SetDescription(NewVal);
            else
                rqgXDays->SetCells(1, ARow, Old);
        } else {
            const TDateTime date = IsoStrToDate(NewVal);
            if (date <= 0 || !MoveExceptionDate(ARow, date))
                rqgXDays->SetCells(0, ARow, Old);
        }
        ScheduleEdited();
    };
    rqgXDays->SetOnAdd([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
        Action = aaNone;
        if (!Query && CurrentSchedule())
            AddExceptionDate();
    });
    rqgXDays->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        XDaysDelete(ARow, Query, Action);
    });
}

// ---- Area and schedules ------------------------------------------------------------------------------

TCBApptSchedule *TCBApptForm::CurrentSchedule() const
{
    return dynamic_cast<TCBApptSchedule *>(rqgItems->RQObject());
}

TCBApptXDay *TCBApptForm::CurrentXDay() const
{
    return dynamic_cast<TCBApptXDay *>(rqgXDays->RQObject());
}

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
        if (FSchedules->Area() && FSchedules->Area() != area)
            FSchedules->Area()->ClearSubAreaObjects(false);
        try {
            FSchedules->SetOrgArea(area);
        } catch (const std::exception &e) {
            ShowInfo(GetExceptionMessage(e));
        }
        const QSignalBlocker block(cbTask);
        cbTask->clear();
        if (TTaskList *tasks = FSchedules->Tasks())
            for (int i = 0; i < tasks->Count(); ++i)
                cbTask->addItem(tasks->GetItem(i)->GuiName(),
                                QVariant::fromValue(static_cast<void *>(tasks->GetItem(i))));
    }
    FillSchedules();
}

void TCBApptForm::ReleaseScheduleViews(const TCBApptSchedule *Schedule)
{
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

void TCBApptForm::FillSchedules()
{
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
    rqgItems->SetColWidth(colState,
                          fontMetrics().horizontalAdvance(QStringLiteral("Stopped until 30/12")) + 8);
    if (current)
        rqgItems->GoToObject(current);
    FLoading = false;
    UpdateDetails();
    UpdateButtons();
}

void TCBApptForm::NameEdited(int Row, const QString &Old, const QString &Text)
{
    if (Text == Old)
        return;
    auto *s = dynamic_cast<TCBApptSchedule *>(rqgItems->RQObjects(Row));
    bool taken = false;
    for (int i = 0; i < FSchedules->Count(); ++i)
        taken = taken || (FSchedules->GetItem(i) != s &&
                          FSchedules->GetItem(i)->GuiName().compare(Text, Qt::CaseInsensitive) == 0);
    QString err;
    if (!TRQObject::ValidGuiName(Text, err) || taken) {
        rqgItems->SetCells(colName, Row, Old);
        if (RunMessageBox(QMessageBox::Warning, taken ? QStringLiteral("The name already exists.") : err,
                          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok)
            QTimer::singleShot(0, this, [this, Row] { rqgItems->Edit(colName, Row, nullptr); });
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
    if (sub && area && sub != area->AllSubArea() && sub != area->NoSubArea())
        s->AddSubArea(sub, false);
    QTimer::singleShot(0, this, [this, s] {
        rqgItems->HideEditor();
        FillSchedules();
        rqgItems->GoToObject(s);
        UpdateDetails();
        pcTime->setCurrentWidget(tsSchedule);
        rqgItems->Edit(colTask, rqgItems->RowOf(s), nullptr);
    });
}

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
    if (Action == daFree)
        FSchedules->Remove(s);
    QTimer::singleShot(0, this, [this] {
        UpdateDetails();
        UpdateButtons();
    });
}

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
    const bool editable = s && !s->IsDeleted();
    fmeWeek->SetEditable(editable);
    fmeToday->SetEditable(editable);
    rqgXDays->setEnabled(editable);
    btnReport->setEnabled(editable);
    fmeTimeLine->SetSchedule(s);
    RefreshCurrent();
}

// ---- Exception dates ---------------------------------------------------------------------------------

int TCBApptForm::AddXDayRow(TCBApptXDay *Day, bool Select)
{
    const int row = rqgXDays->AddRow(Day, Select);
    rqgXDays->SetCells(0, row, DateToIsoStr(Day->Date()));
    rqgXDays->SetCells(1, row, Day->Description());
    return row;
}

void TCBApptForm::FillExceptionDates()
{
    TCBApptSchedule *s = CurrentSchedule();
    FLoading = true;
    rqgXDays->HideEditor();
    rqgXDays->BeginUpdate();
    rqgXDays->Clear();
    if (s) {
        s->ExceptionDays().SortByDate();
        for (int i = 0; i < s->ExceptionDays().Count(); ++i)
            AddXDayRow(s->ExceptionDays().GetItem(i));
    }
    rqgXDays->EndUpdate(true);
    rqgXDays->FitColumn(0, true, true);
    // Wide enough for the dates and their descriptions uncut, beside a scroll bar.
    const int frame = rqgXDays->Grid()->frameWidth() * 2 +
                      rqgXDays->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, rqgXDays) + 2;
    rqgXDays->setMinimumWidth(std::max(rqgXDays->minimumWidth(),
                                       rqgXDays->ColWidth(0) + rqgXDays->NeededColWidth(1, 0, rqgXDays->RowCount() - 1) + frame));
    FLoading = false;
}

void TCBApptForm::XDaySelected()
{
    TCBApptXDay *x = CurrentXDay();
    TCBApptSchedule *s = CurrentSchedule();
    fmeXDay->SetDay(s ? x : nullptr);
    fmeXDay->SetEditable(s && x && !x->IsDeleted() && x->Date() >= CBApptToday());
    txtException->setText(x ? QStringLiteral("Exception date") + QStringLiteral(" ") + DateToIsoStr(x->Date())
                            : QStringLiteral("Exception date"));
}

void TCBApptForm::AddExceptionDate()
{
    TCBApptSchedule *s = CurrentSchedule();
    if (!s)
        return;
    const TDateTime date = s->ExceptionDays().FirstFreeDate(nullptr, CBApptToday());
    TCBApptXDay *x = TCBApptXDay::Create(s, QString(), date);
    s->ExceptionDays().Add(x);
    s->SetChildChanged();
    FLoading = true;
    AddXDayRow(x, true);
    FLoading = false;
    XDaySelected();
    ScheduleEdited();
}

bool TCBApptForm::MoveExceptionDate(int Row, TDateTime Date)
{
    TCBApptSchedule *s = CurrentSchedule();
    auto *x = dynamic_cast<TCBApptXDay *>(rqgXDays->RQObjects(Row));
    if (!s || !x)
        return false;
    const int used = s->ExceptionDays().IndexOfDate(DateOf(Date));
    if ((used >= 0 && s->ExceptionDays().GetItem(used) != x) || DateOf(Date) < CBApptToday()) {
        RunMessageBox(QMessageBox::Critical, QStringLiteral("The exception day already exists"),
                      QMessageBox::Cancel | QMessageBox::Retry, QMessageBox::Cancel);
        return false;
    }
    x->SetDate(DateOf(Date));
    rqgXDays->SetCells(0, Row, DateToIsoStr(x->Date()));
    XDaySelected();
    return true;
}

void TCBApptForm::XDaysDelete(int Row, bool Query, TDelAction &Action)
{
    auto *x = dynamic_cast<TCBApptXDay *>(rqgXDays->RQObjects(Row));
    TCBApptSchedule *s = CurrentSchedule();
    if (!x || !s) {
        Action = daNone;
        return;
    }
    if (Query)
        return;
    if (Action == daMark) {
        x->SetChanged();
        fmeXDay->update();
    } else if (Action == daDelete || Action == daFree) {
        s->ExceptionDays().Remove(x);
        s->SetChildChanged();
        Action = daFree;
    }
    QTimer::singleShot(0, this, [this] { ScheduleEdited(); });
}

// ---- Current view ------------------------------------------------------------------------------------

void TCBApptForm::RefreshCurrent()
{
    tmrCurrent->stop();
    TCBApptSchedule *s = CurrentSchedule();
    if (s && pcTime->currentWidget() == tsCurrent) {
        rqgAppts->setEnabled(true);
        s->LoadAppointments();
        fmeTimeLine->Refresh();
        UpdateToday();
        tmrCurrent->start();
    } else {
        rqgAppts->setEnabled(false);
        UpdateToday();
    }
    FillAppointments();
}

void TCBApptForm::UpdateToday()
{
    TCBApptSchedule *s = CurrentSchedule();
    const TDateTime today = CBApptToday();
    TCBApptDay *day = s ? s->DayForDate(today) : nullptr;
    fmeToday->FDate = today;
    fmeToday->SetDay(day);
    fmeToday->setEnabled(day != nullptr);
    if (!day) {
        txtToday->setText(QStringLiteral("Today"));
        txtToday->setToolTip(QString());
        return;
    }
    TCBApptList &appts = s->Appointments();
    appts.SortByStart();
    // first and last are the appointments at or before the day's first and last minute; -1 when none
    // starts that early, and then nothing is read there.
    const int first = appts.IndexOfTime(today);
    const int last = appts.IndexOfTime(today + 1 - 1.0 / 1440);
    const int count = last - std::max(first, 0) + 1;
    bool approx = first >= 0 && appts.GetItem(first)->Start() < today;
    if (!approx && last >= 0 && day->Spans().Count() > 0) {
        const TCBApptSpan *lastSpan = day->Spans().GetSpan(day->Spans().Count() - 1);
        approx = appts.GetItem(last)->Start() + lastSpan->SlotLength() / 1440.0 > today + 1;
    }
    const QString mark = approx ? QStringLiteral("~") : QString();
    txtToday->setText(QStringLiteral("Today") +
                      QStringLiteral(" - %1%2/%3").arg(mark).arg(count).arg(day->Capacity()));
    txtToday->setToolTip(QStringLiteral("%1%2 bookings of %3 available bookings today.")
                             .arg(mark)
                             .arg(count)
                             .arg(day->Capacity()));
}

void TCBApptForm::FillAppointments()
{
    TCBApptSchedule *s = CurrentSchedule();
    rqgAppts->BeginUpdate();
    rqgAppts->Clear();
    const bool shown = s && pcTime->currentWidget() == tsCurrent;
    TDateTime from = 0, to = 0;
    fmeTimeLine->GetSelectedDays(from, to);
    QString caption = QStringLiteral("Appointments") + QStringLiteral(": ") +
                      (DateOf(from) == CBApptToday() ? QStringLiteral("Today")
                                                     : FormatDateTime(QStringLiteral("ddddd"), from));
    if (DateOf(to - 1.0 / 1440) > DateOf(from))
        caption += QStringLiteral(" - ") + FormatDateTime(QStringLiteral("ddddd"), DateOf(to - 1.0 / 1440));
    txtAppts->setText(caption);
    TRQObjectList *fields = shown ? FSchedules->AppointmentFields() : nullptr;
    if (fields) {
        rqgAppts->SetColCount(std::max(1, fields->Count()));
        for (int c = 0; c < fields->Count(); ++c)
            rqgAppts->SetCaptions(c, fields->GetRQObject(c)->GuiName());
        TCBApptList &appts = s->Appointments();
        for (int i = 0; i < appts.Count(); ++i) {
            TCBAppt *a = appts.GetItem(i);
            if (a->Start() < from)
                continue;
            if (a->Start() >= to)
                break;
            const int row = rqgAppts->AddRow(a);
            if (a->Record())
                for (int c = 0; c < fields->Count(); ++c)
                    rqgAppts->SetCells(c, row, a->Record()->FieldValue(fields->GetRQObject(c)->DBName()));
        }
    }
    rqgAppts->EndUpdate(true);
    // Fitted until the user set widths; saved widths come back on the first fill.
    auto *data = dynamic_cast<TMyFormData *>(FormData());
    if (!FApptWidthsApplied && data && data->ApptWidths.size() == rqgAppts->ColCount() && fields) {
        for (int c = 0; c < rqgAppts->ColCount(); ++c)
            rqgAppts->SetColWidth(c, data->ApptWidths.at(c));
        FApptWidthsApplied = true;
    } else if (!FApptWidthsApplied) {
        rqgAppts->FitColumns(true, true);
    }
}

void TCBApptForm::EditTimelineDay(TCBApptDay *Day, bool NewSlot, TDateTime DateTime, TCBApptSpan *Span)
{
    if (!Day)
        return;
    const int minute = int(std::floor((DateTime - std::floor(DateTime)) * 1440 + 1e-6));
    int start = -1, stop = -1;
    TCBApptSpanList &spans = Day->Spans();
    if (Span && NewSlot) {
        start = minute;
        stop = start + Span->SlotLength();
    } else if (Span) {
        start = Span->Start();
        stop = Span->End();
    } else if (spans.Count() > 0) {
        // The gap around the minute.
        const TCBApptSpan *lastSpan = spans.GetSpan(spans.Count() - 1);
        if (minute >= lastSpan->End()) {
            start = lastSpan->End();
            stop = 1440;
        } else {
            int next = 0;
            while (next < spans.Count() && spans.GetSpan(next)->End() <= minute)
                ++next;
            start = next > 0 ? spans.GetSpan(next - 1)->End() : 0;
            stop = spans.GetSpan(next)->Start();
        }
    }
    TCBApptSetTimeForm dialog(this);
    dialog.setWindowTitle(QStringLiteral("Edit bookable time"));
    const QSize size = dialog.sizeHint();
    dialog.move(mapToGlobal(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2)));
    dialog.EditDayAt(Day, start, stop, NewSlot ? nullptr : Span, DateOf(DateTime));
    TCBApptSpan *edited = dialog.FSpan;
    if (edited && edited->SpanList() && edited->SpanList()->IndexOfSpan(edited) >= 0)
        edited->JoinNeighbours();
    TCBApptXDay *x = CurrentXDay();
    FillExceptionDates();
    if (x)
        rqgXDays->GoToObject(x);
    XDaySelected();
    UpdateToday();
    ScheduleEdited();
}

void TCBApptForm::TodayChanged()
{
    TCBApptXDay *x = CurrentXDay();
    FillExceptionDates();
    if (x)
        rqgXDays->GoToObject(x);
    XDaySelected();
    UpdateToday();
    ScheduleEdited();
}

// ---- Holidays ----------------------------------------------------------------------------------------

void TCBApptForm::miHolidaysClick()
{
    THolidayFetchSettings &settings = GetHolidayFetchSettings();
    if (settings.FCountry == -1)
        miHolidaySettingsClick();
    else
        FetchHolidays(settings);
}

void TCBApptForm::miHolidaySettingsClick()
{
    THolidayFetchSettings *settings = nullptr;
    if (THolidayFetchSettingsForm::Execute(settings, nullptr, this) == ModalResultOk) {
        UpdateHolidayLink();
        FetchHolidays(*settings);
    }
}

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
        const int at = s->ExceptionDays().IndexOfDate(DateOf(h.FDate));
        if (at < 0) {
            // A holiday is a day without bookable time.
            TCBApptXDay *x = TCBApptXDay::Create(s, h.FName, DateOf(h.FDate));
            x->Spans().Clear();
            s->ExceptionDays().Add(x);
            s->SetChildChanged();
            ++done;
        } else if (Settings.FOverwrite) {
            TCBApptXDay *x = s->ExceptionDays().GetItem(at);
            x->Spans().Clear();
            x->SetDescription(h.FName);
            x->SetChanged();
            s->SetChildChanged();
            ++done;
        }
    }
    if (done > 0) {
        FillExceptionDates();
        XDaySelected();
        ScheduleEdited();
        return;
    }
    if (THolidayFetchSettingsForm::AskToChangeSettings())
        miHolidaySettingsClick();
}

// ---- Editing and saving ------------------------------------------------------------------------------

void TCBApptForm::ScheduleEdited()
{
    rqgItems->InvalidateRow(rqgItems->Row());
    UpdateButtons();
    fmeTimeLine->Refresh();
}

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

bool TCBApptForm::ApplyChanges(bool Ask)
{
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
        if (answer == QMessageBox::No)
            return true;
    }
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
    for (int i = FSchedules->Count() - 1; i >= 0; --i) {
        TCBApptSchedule *s = FSchedules->GetItem(i);
        if (s->IsSaved() || (!SaveInvalid && !s->IsDeleted() && !s->IsValid()))
            continue;
        const bool deleted = s->IsDeleted(), isNew = s->IsNew();
        try {
            s->Save();
            if (deleted) {
                if (const int row = rqgItems->RowOf(s); row >= 0)
                    rqgItems->DeleteRow(row);
                ReleaseScheduleViews(s);
                FSchedules->Remove(s);
                delete s;
            } else {
                s->SetSaved();
            }
        } catch (const std::exception &e) {
            const QString text = deleted ? QStringLiteral("Could not be deleted because: %1")
                                 : isNew ? QStringLiteral("The object could not be created because: %1")
                                         : QStringLiteral("The change could not be saved because: %1");
            failures << s->GuiName() + QStringLiteral(" - ") + text.arg(GetExceptionMessage(e));
            firstFailed = s;
        }
    }
    FillSchedules();
    if (!failures.isEmpty()) {
        rqgItems->GoToObject(firstFailed);
        ShowInfo(failures.join(QLatin1Char('\n')));
    }
    UpdateButtons();
    return failures.isEmpty();
}

void TCBApptForm::done(int Result)
{
    rqgItems->CommitEditor();
    rqgXDays->CommitEditor();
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
        my->YMax = fmeTimeLine->GetAutoscale() ? -fmeTimeLine->GetYMax() : fmeTimeLine->GetYMax();
        my->ItemsWidths = widths(rqgItems);
        my->XDaysWidths = widths(rqgXDays);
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
        const int total = std::max(FSplitItems->width(), my->ItemsWidth + 200);
        FSplitItems->setSizes({my->ItemsWidth, total - my->ItemsWidth});
    }
    if (my->TimeLineHeight > 0) {
        const int total = std::max(FSplitCurrent->height(), my->TimeLineHeight + 120);
        FSplitCurrent->setSizes({total - my->TimeLineHeight, my->TimeLineHeight});
    }
    if (my->TodayWidth > 0) {
        const int total = std::max(FSplitToday->width(), my->TodayWidth + 200);
        FSplitToday->setSizes({my->TodayWidth, total - my->TodayWidth});
    }
    const auto apply = [](TRQGridFrame *Grid, const QList<int> &Widths) {
        for (int c = 0; c < Widths.size() && c < Grid->ColCount(); ++c)
            Grid->SetColWidth(c, Widths.at(c));
    };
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
    if (Event->key() == Qt::Key_F5 && (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        CurrentSchedule()) {
        RefreshCurrent();
        return true;
    }
    return TStandardForm::FormKeyDown(Event);
}

// ---- Report ------------------------------------------------------------------------------------------

namespace {

// Writes the report's runs: labels in the default colour followed by ":" and a tab, values bold.
class TCBApptReportWriter
{
public:
    TCBApptReportWriter(QTextDocument *Document, QPaintDevice *Device)
        : FCursor(Document), FMetrics(Document->defaultFont(), Device)
    {
        FBase.setFontPointSize(8);
    }
    void Text(const QString &Value, bool Bold = false, bool Underline = false,
              const QColor &Colour = QColor())
    {
        QTextCharFormat f = FBase;
        f.setFontWeight(Bold ? QFont::Bold : QFont::Normal);
        f.setFontUnderline(Underline);
        if (Colour.isValid())
            f.setForeground(Colour);
        FCursor.insertText(Value, f);
    }
    // A label that starts its line sets the width of the label column.
    void Label(const QString &Name)
    {
        if (FCursor.atBlockStart())
            FWidest = std::max(FWidest, FMetrics.horizontalAdvance(Name + QStringLiteral(":")));
        Text(Name + QStringLiteral(":\t"));
    }
    void Labelled(const QString &Name, const QString &Value, const QColor &Colour = QColor())
    {
        Label(Name);
        Text(Value, true, false, Colour);
    }
    void Line() { FCursor.insertBlock(FBlock); }
    void Heading(const QString &Name)
    {
        Line();
        Text(Name, false, true);
        Line();
    }
    void SetBlockFormat(const QTextBlockFormat &Format)
    {
        FBlock = Format;
        FCursor.setBlockFormat(Format);
    }
    void SetBase(const QTextCharFormat &Format) { FBase = Format; }
    QTextCharFormat Base() const { return FBase; }
    int Widest() const { return FWidest; }

private:
    QTextCursor FCursor;
    QTextCharFormat FBase;
    QTextBlockFormat FBlock;
    QFontMetrics FMetrics;
    int FWidest = 0;
};

QString CBApptReportMinute(int Minute)
{
    return QString::asprintf("%.2d:%.2d", Minute / 60, Minute % 60);
}

void CBApptReportDay(TCBApptReportWriter &W, const QString &Name, const TCBApptDay &Day)
{
    W.Text(Name, true);
    W.Text(QStringLiteral(", "));
    W.Labelled(QStringLiteral("Possible bookings"), QString::number(Day.Capacity()));
    W.Line();
    for (int i = 0; i < Day.Spans().Count(); ++i) {
        const TCBApptSpan *span = Day.Spans().GetSpan(i);
        W.Text(QStringLiteral("  "), false, false, QColor(Qt::gray));
        W.Text(CBApptReportMinute(span->Start()) + QString(QChar(0x2013)) + CBApptReportMinute(span->End()),
               true);
        W.Text(QStringLiteral("  "));
        W.Labelled(QStringLiteral("Concurrent appointments"), QString::number(span->SlotsInParallel()));
        W.Text(QStringLiteral("  "));
        W.Labelled(QStringLiteral("Slot length"),
                   QString::number(span->SlotLength()) + QStringLiteral(" minutes"));
        W.Text(QStringLiteral("  "));
        W.Labelled(QStringLiteral("Booking horizon"),
                   QString::number(span->BookingHorizon()) + QStringLiteral(" days"));
        if (span->SlotCount() > 0) {
            W.Text(QStringLiteral("  "));
            W.Labelled(QStringLiteral("Slots"), QString::number(span->SlotCount()));
        }
        if (span->TrailingMinutes() > 0)
            W.Text(QStringLiteral(" (") + QStringLiteral("%1 trailing minutes").arg(span->TrailingMinutes()) +
                   QStringLiteral(")"));
        W.Line();
    }
}

} // namespace

void TCBApptForm::FillReport(TExRichEdit *Edit)
{
    Edit->BeginUpdate();
    Edit->clear();
    QTextDocument *doc = Edit->document();
    QFont font = doc->defaultFont();
    font.setPointSize(8);
    doc->setDefaultFont(font);
    TCBApptReportWriter w(doc, Edit->viewport());
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    w.SetBlockFormat(centred);
    QTextCharFormat big = w.Base();
    big.setFontPointSize(12);
    const QTextCharFormat normal = w.Base();
    w.SetBase(big);
    w.Text(QStringLiteral("Organisation area") + QStringLiteral(": "), false, true);
    w.Text(FSchedules->Area() ? FSchedules->Area()->GuiName() : QString(), true, true);
    w.SetBase(normal);
    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft);
    w.Line();
    w.SetBlockFormat(left);
    w.Line();
    const QColor yes(0, 100, 0), no(128, 0, 0);
    const auto yesNo = [&](const QString &Name, bool Value) {
        w.Labelled(Name, Value ? QStringLiteral("Yes") : QStringLiteral("No"), Value ? yes : no);
        w.Line();
    };
    static const char *const dayNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                            "Friday", "Saturday", "Sunday"};
    for (int r = 1; r < rqgItems->RowCount(); ++r) {
        auto *s = dynamic_cast<TCBApptSchedule *>(rqgItems->RQObjects(r));
        if (!s)
            continue;
        w.Text(QStringLiteral("Schedule") + QStringLiteral(": "));
        w.Text(s->GuiName(), true, true);
        w.Line();
        if (s->StopValue() >= 0) {
            w.Text(StopText(s));
            w.Line();
        }
        if (s->Task()) {
            w.Labelled(QStringLiteral("Task type"), s->Task()->GuiName());
            w.Line();
        }
        if (!s->Comment().isEmpty()) {
            w.Labelled(QStringLiteral("Comment"), s->Comment());
            w.Line();
        }
        w.Heading(QStringLiteral("IVR settings"));
        const int change = s->ChangeOption();
        w.Labelled(QStringLiteral("Time change"),
                   change >= 0 ? QString::fromUtf8(CBAppt::ChangeOption(change).Caption)
                               : s->ChangeOptionText());
        w.Line();
        const int cid = s->CidOption();
        w.Labelled(QStringLiteral("Identification"),
                   cid >= 0 ? QString::fromUtf8(CBAppt::CidOption(cid).Caption) : s->CidOptionText());
        w.Line();
        yesNo(QStringLiteral("Release bookings handled in advance"), s->FreePrehandledSlots());
        yesNo(QStringLiteral("Allow cancel appointment"), s->CancellingEnabled());
        yesNo(QStringLiteral("Allow reschedule appointment"), s->RebookingEnabled());
        if (s->SubAreas().Count() > 0) {
            QStringList names;
            for (int i = 0; i < s->SubAreas().Count(); ++i)
                names << s->SubAreas().GetRQObject(i)->GuiName();
            w.Labelled(QStringLiteral("Subareas"), names.join(QStringLiteral(", ")));
            w.Line();
        }
        w.Heading(QStringLiteral("General weekly schedule"));
        for (int d = 0; d < 7; ++d)
            CBApptReportDay(w, QString::fromLatin1(dayNames[d]), *s->GetDay(d));
        if (s->ExceptionDays().Count() > 0) {
            s->ExceptionDays().SortByDate();
            w.Heading(QStringLiteral("Exceptions"));
            for (int i = 0; i < s->ExceptionDays().Count(); ++i) {
                const TCBApptXDay *x = s->ExceptionDays().GetItem(i);
                CBApptReportDay(w, FormatDateTime(QStringLiteral("ddddd"), x->Date()), *x);
            }
        }
        w.Line();
        w.Line();
    }
    // The label column just past the widest label that starts a line; the labels inside a line move
    // on by small steps.
    const int first = w.Widest() > 0 ? w.Widest() + 8 : 193;
    QTextOption option = doc->defaultTextOption();
    option.setTabStopDistance(8);
    doc->setDefaultTextOption(option);
    QTextBlockFormat tabs;
    tabs.setTabPositions(
        {QTextOption::Tab(first, QTextOption::LeftTab), QTextOption::Tab(first + 53, QTextOption::LeftTab)});
    QTextCursor all(doc);
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(tabs);
    Edit->EndUpdate();
    QTextCursor start(doc);
    Edit->setTextCursor(start);
}

void TCBApptForm::btnReportClick()
{
    TRichTextForm report(this);
    report.setWindowTitle(StripHotKey(QStringLiteral("Callback &appointment schedule")));
    report.resize(820, 640);
    FillReport(report.RichEdit());
    report.exec();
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
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == Name && w->isVisible()) {
            w->raise();
            w->activateWindow();
            return;
        }
    auto *help = new TToolHelpForm(Owner);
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
