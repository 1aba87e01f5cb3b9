#include "cbapptform.h"

#include "cbapptframe.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "campaigns/callrecord.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "schedules/cbappt.h"
#include "shell/core/adminrights.h"
#include "shell/kit/areafilterframe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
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

    auto *split = new QSplitter(Qt::Horizontal, pnlMain);
    main->addWidget(split, 1);
    rqgItems = new TRQGridFrame(split);
    rqgItems->setObjectName(QStringLiteral("rqgItems"));
    cbState = new QComboBox(rqgItems);
    cbState->setObjectName(QStringLiteral("cbState"));
    cbState->hide();
    cbTask = new QComboBox(rqgItems);
    cbTask->setObjectName(QStringLiteral("cbTask"));
    cbTask->hide();
    split->addWidget(rqgItems);

    pcTime = new QTabWidget(split);
    pcTime->setObjectName(QStringLiteral("pcTime"));
    split->addWidget(pcTime);
    split->setSizes({330, 850});

    // Current view: today's bookable time beside the booked appointments.
    tsCurrent = new QWidget(pcTime);
    tsCurrent->setObjectName(QStringLiteral("tsCurrent"));
    auto *current = new QHBoxLayout(tsCurrent);
    auto *todayCol = new QVBoxLayout;
    txtToday = new QLabel(QStringLiteral("Today"), tsCurrent);
    txtToday->setObjectName(QStringLiteral("txtToday"));
    fmeToday = new TCBApptFrame(tsCurrent);
    fmeToday->setObjectName(QStringLiteral("fmeToday"));
    fmeToday->SetSingleDay(true);
    fmeToday->setMinimumWidth(160);
    todayCol->addWidget(txtToday);
    todayCol->addWidget(fmeToday, 1);
    current->addLayout(todayCol, 1);
    auto *apptCol = new QVBoxLayout;
    txtAppts = new QLabel(tsCurrent);
    txtAppts->setObjectName(QStringLiteral("txtAppts"));
    rqgAppts = new TRQGridFrame(tsCurrent);
    rqgAppts->setObjectName(QStringLiteral("rqgAppts"));
    rqgAppts->SetReadOnly(true);
    apptCol->addWidget(txtAppts);
    apptCol->addWidget(rqgAppts, 1);
    current->addLayout(apptCol, 3);
    pcTime->addTab(tsCurrent, QStringLiteral("Current view"));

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
    rqgXDays = new TRQGridFrame(tsSchedule);
    rqgXDays->setObjectName(QStringLiteral("rqgXDays"));
    sched->addWidget(rqgXDays, 2);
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
    connect(tmrCurrent, &QTimer::timeout, this, [this] {
        tmrCurrent->stop();
        UpdateToday();
        if (CurrentSchedule() && pcTime->currentWidget() == tsCurrent)
            tmrCurrent->start();
    });
    connect(pcTime, &QTabWidget::currentChanged, this, [this] {
        if (pcTime->currentWidget() == tsCurrent && CurrentSchedule()) {
            UpdateToday();
            tmrCurrent->start();
        } else {
            tmrCurrent->stop();
        }
    });

    const TCBApptNotify changed = [this](QObject *Sender) {
        if (Sender == fmeXDay || Sender == fmeXDay->FGrid)
            rqgXDays->InvalidateRow(rqgXDays->Row());
        ScheduleEdited();
    };
    fmeWeek->FOnChange = changed;
    fmeXDay->FOnChange = changed;
    fmeToday->FOnChange = [this](QObject *) {
        ScheduleEdited();
        UpdateToday();
    };

    SetupItems();
    SetupXDays();
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) { Allow = ApplyChanges(true); };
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
    const QString changeHint = QStringLiteral("Options for letting the caller change the suggested appointment time");
    const QString idHint = QStringLiteral("If and how the caller should be identified.");
    lblChangeOpt->setToolTip(changeHint);
    lblIdOpt->setToolTip(idHint);
    cbIdOpt->setToolTip(idHint);
    form->addRow(lblChangeOpt, cbChangeOpt);
    form->addRow(lblIdOpt, cbIdOpt);
    layout->addWidget(gbIvrSettings);
    chRelease = new QCheckBox(QStringLiteral("Release bookings handled in advance"), tsSettings);
    chRelease->setObjectName(QStringLiteral("chRelease"));
    chRelease->setToolTip(QStringLiteral("Appointments handled before the actual booked time are made bookable again."));
    chCancel = new QCheckBox(QStringLiteral("Allow cancel appointment"), tsSettings);
    chCancel->setObjectName(QStringLiteral("chCancel"));
    chCancel->setToolTip(QStringLiteral("Allow caller to cancel a booked appointment"));
    chReschedule = new QCheckBox(QStringLiteral("Allow reschedule appointment"), tsSettings);
    chReschedule->setObjectName(QStringLiteral("chReschedule"));
    chReschedule->setToolTip(QStringLiteral("Allow caller to reschedule a booked appointment"));
    for (QCheckBox *c : {chRelease, chCancel, chReschedule})
        layout->addWidget(c);
    layout->addWidget(new QLabel(QStringLiteral("Comment"), tsSettings));
    memComment = new QPlainTextEdit(tsSettings);
    memComment->setObjectName(QStringLiteral("memComment"));
    layout->addWidget(memComment, 1);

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
    rqgItems->SetColCount(3);
    rqgItems->SetCaptions({QStringLiteral("State"), QStringLiteral("Schedule"), QStringLiteral("Task type")});
    rqgItems->SetElastic(colName, 1);
    rqgItems->SetEmptyEnding(true);
    rqgItems->SetControl(colState, cbState);
    rqgItems->SetControl(colTask, cbTask);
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
    rqgItems->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&) {
        auto *s = dynamic_cast<TCBApptSchedule *>(rqgItems->RQObjects(ARow));
        if (!s)
            return;
        if (ACol == colState) {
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
    rqgItems->OnEditDone = [this](TRQGridFrame *, int ACol, int ARow, const QString &Old, const QString &NewVal) {
        auto *s = dynamic_cast<TCBApptSchedule *>(rqgItems->RQObjects(ARow));
        if (ACol == colName) {
            NameEdited(ARow, Old, NewVal);
        } else if (s && ACol == colState) {
            const int item = cbState->findText(NewVal);
            if (item >= 0 && item < 7)
                ApplyStateItem(s, item);
            FillStateRow(ARow);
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
                    if (FSchedules->GetItem(i) != s && FSchedules->GetItem(i)->GuiName().compare(name, Qt::CaseInsensitive) == 0)
                        State = vsDuplicate;
        } else if (ACol == colTask && !s->Task()) {
            State = vsMissing;
        }
    };
    rqgItems->SetOnAdd([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
        Action = aaNone;
        if (!Query)
            rqgItems->Edit(colName, rqgItems->RowCount() - 1, nullptr);
    });
    rqgItems->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) { ItemsDelete(ARow, Query, Action); });
}

void TCBApptForm::SetupXDays()
{
    rqgXDays->SetButtonsMode(gbmNone);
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
    rqgXDays->OnEditDone = [this](TRQGridFrame *, int ACol, int ARow, const QString &Old, const QString &NewVal) {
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
    rqgXDays->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) { XDaysDelete(ARow, Query, Action); });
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
                cbTask->addItem(tasks->GetItem(i)->GuiName(), QVariant::fromValue(static_cast<void *>(tasks->GetItem(i))));
    }
    FillSchedules();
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
    rqgItems->SetColWidth(colState, fontMetrics().horizontalAdvance(QStringLiteral("Stopped until 30/12")) + 8);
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
        taken = taken || (FSchedules->GetItem(i) != s && FSchedules->GetItem(i)->GuiName().compare(Text, Qt::CaseInsensitive) == 0);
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
    FLoading = true;
    tsSettings->setEnabled(s != nullptr);
    if (s) {
        memComment->setPlainText(s->Comment());
        cbChangeOpt->setCurrentIndex(std::max(0, s->ChangeOption()));
        cbIdOpt->setCurrentIndex(std::max(0, s->CidOption()));
        chRelease->setChecked(s->FreePrehandledSlots());
        chCancel->setChecked(s->CancellingEnabled());
        chReschedule->setChecked(s->RebookingEnabled());
    } else {
        memComment->clear();
        cbChangeOpt->setCurrentIndex(0);
        cbIdOpt->setCurrentIndex(0);
    }
    FLoading = false;
    XDaySelected();
    fmeWeek->SetSchedule(s);
    const bool editable = s && !s->IsDeleted();
    fmeWeek->SetEditable(editable);
    fmeToday->SetEditable(editable);
    rqgXDays->setEnabled(editable);
    tmrCurrent->stop();
    UpdateToday();
    if (s && pcTime->currentWidget() == tsCurrent)
        tmrCurrent->start();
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

void TCBApptForm::UpdateToday()
{
    TCBApptSchedule *s = CurrentSchedule();
    const TDateTime today = CBApptToday();
    fmeToday->FDate = today;
    fmeToday->SetDay(s ? s->DayForDate(today) : nullptr);
    if (!s) {
        txtToday->setText(QStringLiteral("Today"));
        rqgAppts->Clear();
        return;
    }
    if (pcTime->currentWidget() == tsCurrent)
        s->LoadAppointments();
    TCBApptList &appts = s->Appointments();
    // The appointments starting today; "~" when one began before today or runs past midnight. Without
    // any appointment before the moment the index is -1 and nothing is read there.
    const int first = appts.IndexOfTime(today);
    const int last = appts.IndexOfTime(today + 1);
    int count = 0;
    bool approx = false;
    if (last >= 0) {
        for (int i = std::max(0, first); i <= last && i < appts.Count(); ++i) {
            const TCBAppt *a = appts.GetItem(i);
            const TDateTime end = a->Start() + a->Duration() / 1440.0;
            if (a->Start() >= today + 1 || end <= today)
                continue;
            if (a->Start() < today || end > today + 1)
                approx = true;
            ++count;
        }
    }
    const TCBApptDay *day = s->DayForDate(today);
    txtToday->setText(QStringLiteral("Today - %1%2/%3")
                          .arg(approx ? QStringLiteral("~") : QString())
                          .arg(count)
                          .arg(day ? day->Capacity() : 0));
    FillAppointments();
}

void TCBApptForm::FillAppointments()
{
    TCBApptSchedule *s = CurrentSchedule();
    rqgAppts->BeginUpdate();
    rqgAppts->Clear();
    const TDateTime today = CBApptToday();
    txtAppts->setText(DayText(today));
    TRQObjectList *fields = s ? FSchedules->AppointmentFields() : nullptr;
    QStringList captions{QStringLiteral("Time")};
    if (fields)
        for (TRQObject *f : *fields)
            captions << f->GuiName();
    rqgAppts->SetColCount(int(captions.size()));
    rqgAppts->SetCaptions(captions);
    if (s) {
        TCBApptList &appts = s->Appointments();
        for (int i = 0; i < appts.Count(); ++i) {
            TCBAppt *a = appts.GetItem(i);
            if (DateOf(a->Start()) != today)
                continue;
            const int row = rqgAppts->AddRow(a);
            rqgAppts->SetCells(0, row, FormatDateTime(QStringLiteral("hh:nn"), a->Start()));
            if (fields && a->Record())
                for (int c = 0; c < fields->Count(); ++c)
                    rqgAppts->SetCells(c + 1, row, a->Record()->FieldValue(fields->GetRQObject(c)->DBName()));
        }
    }
    rqgAppts->EndUpdate(true);
    rqgAppts->FitColumns(true, true);
}

// ---- Editing and saving ------------------------------------------------------------------------------

void TCBApptForm::ScheduleEdited()
{
    rqgItems->InvalidateRow(rqgItems->Row());
    UpdateButtons();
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
        const auto answer = RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::Cancel)
            return false;
        if (answer == QMessageBox::No)
            return true;
    }
    if (invalid &&
        RunMessageBox(QMessageBox::Warning,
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
