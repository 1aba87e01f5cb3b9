/*
 * Edits template days, the sets of open hours that exception dates share, in an editor with two
 * helper dialogs. The editor copies the editable template days of the filter's area into
 * FTemplateDays, offers them in a combo and draws the chosen one as a column of 48 half hours. A
 * grid selection goes to the span dialog, which writes the new interval straight into the day.
 * Deleting a template day in use first asks what becomes of its dates: they are marked deleted, or
 * moved to another template day and saved at once. Changes to the template days themselves are
 * written by SaveAll, on OK or before another area is chosen. Prepare has to run first, since it
 * sets the manager that loading and saving rely on.
 */
#include "ivrtemplatedayform.h"

#include "daygrid.h"
#include "ivrscheduledetails.h"
#include "ivrscheduleform.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "shell/core/adminrights.h"
#include "shell/core/colour.h"
#include "shell/kit/hmedit.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The distance in minutes that the two time fields keep from each other when one of them is
// changed.
constexpr int TDayGap = 5;

QToolButton *TDayArrow(Qt::ArrowType Type, QWidget *Parent)
{
    auto *b = new QToolButton(Parent);
    b->setArrowType(Type);
    // A held arrow emits clicked repeatedly, so the step handlers go on running while it is
    // pressed.
    b->setAutoRepeat(true);
    b->setFixedSize(16, 11);
    return b;
}

// Resolves a system colour to its RGB value before it is blended.
TColor TDaySys(TColor Colour)
{
    return ColorToRGB(Colour);
}

} // namespace

// ---- Span dialog ---------------------------------------------------------------------------------------

TScheduleSetTimeFrm::TScheduleSetTimeFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("ScheduleSetTimeFrm"));
    setWindowTitle(QStringLiteral("Edit opening hours"));
    auto *grid = new QGridLayout(pnlMain);
    lblStart = new QLabel(QStringLiteral("From time"), pnlMain);
    lblStop = new QLabel(QStringLiteral("To time"), pnlMain);
    FStartEdit = new THMEdit(pnlMain);
    FStartEdit->setObjectName(QStringLiteral("FStartEdit"));
    FStartEdit->SetMinValue(0);
    // Start ends at 1435 and stop begins at 5, so either field can push the other by the gap
    // without leaving the day. Stop may be 1440, the midnight that ends the day.
    FStartEdit->SetMaxValue(1440 - TDayGap);
    FStopEdit = new THMEdit(pnlMain);
    FStopEdit->setObjectName(QStringLiteral("FStopEdit"));
    FStopEdit->SetMinValue(TDayGap);
    FStopEdit->SetMaxValue(1440);
    udStartUp = TDayArrow(Qt::UpArrow, pnlMain);
    udStartDown = TDayArrow(Qt::DownArrow, pnlMain);
    udStopUp = TDayArrow(Qt::UpArrow, pnlMain);
    udStopDown = TDayArrow(Qt::DownArrow, pnlMain);
    const auto arrows = [](QToolButton *Up, QToolButton *Down) {
        auto *v = new QVBoxLayout;
        v->setSpacing(0);
        v->addWidget(Up);
        v->addWidget(Down);
        return v;
    };
    grid->addWidget(lblStart, 0, 0, 1, 2);
    grid->addWidget(FStartEdit, 1, 0);
    grid->addLayout(arrows(udStartUp, udStartDown), 1, 1);
    grid->addWidget(lblStop, 2, 0, 1, 2);
    grid->addWidget(FStopEdit, 3, 0);
    grid->addLayout(arrows(udStopUp, udStopDown), 3, 1);
    rbOpen = new QRadioButton(QStringLiteral("Open"), pnlMain);
    rbOpen->setObjectName(QStringLiteral("rbOpen"));
    rbClosed = new QRadioButton(QStringLiteral("Closed"), pnlMain);
    rbClosed->setObjectName(QStringLiteral("rbClosed"));
    rbOpen->setChecked(true);
    grid->addWidget(rbOpen, 0, 2);
    grid->addWidget(rbClosed, 1, 2);
    chlWeekDays = new QListWidget(pnlMain);
    for (const char *d : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"})
        chlWeekDays->addItem(QString::fromLatin1(d));
    chlWeekDays->hide();
    setTabOrder(FStartEdit, FStopEdit);
    connect(FStartEdit, &THMEdit::OnChange, this, [this] { StartChanged(); });
    connect(FStopEdit, &THMEdit::OnChange, this, [this] { StopChanged(); });
    const auto step = [](THMEdit *Edit, bool Up) {
        const int next = Edit->Value() + (Up ? 1 : -1) * std::max(1, Edit->StepSize());
        // A step that would pass the limit is dropped, not shortened: with a step size of 10, a
        // start of 1430 stays there because 1440 is above 1435.
        if (next < Edit->MinValue() || next > Edit->MaxValue())
            return;
        Edit->setFocus();
        Edit->SetValue(next);
    };
    connect(udStartUp, &QToolButton::clicked, this, [this, step] { step(FStartEdit, true); });
    connect(udStartDown, &QToolButton::clicked, this, [this, step] { step(FStartEdit, false); });
    connect(udStopUp, &QToolButton::clicked, this, [this, step] { step(FStopEdit, true); });
    connect(udStopDown, &QToolButton::clicked, this, [this, step] { step(FStopEdit, false); });
    AssignAccelerators(this);
}

// Pushes the stop time ahead of a start time that comes too close: with stop at 450, a start of
// 480 moves stop to 485. FAdjusting keeps that SetValue from running StopChanged in turn.
void TScheduleSetTimeFrm::StartChanged()
{
    if (FAdjusting)
        return;
    FAdjusting = true;
    if (FStartEdit->Value() >= FStopEdit->Value() - TDayGap)
        FStopEdit->SetValue(FStartEdit->Value() + TDayGap);
    FAdjusting = false;
}

// The mirror of StartChanged: with start at 400, a stop of 300 moves start back to 295. The lowest
// stop, 5, gives a start of 0.
void TScheduleSetTimeFrm::StopChanged()
{
    if (FAdjusting)
        return;
    FAdjusting = true;
    if (FStopEdit->Value() <= FStartEdit->Value() + TDayGap)
        FStartEdit->SetValue(FStopEdit->Value() - TDayGap);
    FAdjusting = false;
}

int TScheduleSetTimeFrm::EditDay(TScheduleDay *Day, TDateTime Start, TDateTime Stop)
{
    FDay = Day;
    // Both fields are loaded with the adjusting switched off. Otherwise the new start would be
    // matched against the stop left from the previous use, and the fields could shift each other.
    FAdjusting = true;
    // Day fractions become minutes by rounding, so a floating-point value just under a whole
    // minute is not cut down: 17/48 gives 510, which is 08:30. The clamp keeps a start of midnight
    // at the day's end within the field's range.
    FStartEdit->SetValue(std::clamp(int(std::lround(Start * 1440)), 0, 1440 - TDayGap));
    FStopEdit->SetValue(std::clamp(int(std::lround(Stop * 1440)), TDayGap, 1440));
    FAdjusting = false;
    return exec();
}

// Returning without calling the base keeps the dialog open on a wrong interval. The day is written
// only for an OK result, so Cancel leaves it untouched.
void TScheduleSetTimeFrm::done(int Result)
{
    if (IsOkResult(Result)) {
        if (FStartEdit->Value() >= FStopEdit->Value()) {
            ShowInfo(QStringLiteral("Start time must be before stop time."));
            FStartEdit->setFocus();
            return;
        }
        if (FDay) {
            // Minutes go back to day fractions, 510 becoming 510/1440 or about 0.354. The radio
            // buttons decide whether the interval is opened or closed, and SetChanged marks the
            // day as having something to save.
            FDay->SetInterval(rbOpen->isChecked(), FStartEdit->Value() / 1440.0, FStopEdit->Value() / 1440.0);
            FDay->SetChanged();
        }
    }
    TStandardForm::done(Result);
}

// ---- References of a deleted template day --------------------------------------------------------------

THandleReferenceForm::THandleReferenceForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("HandleReferenceForm"));
    setWindowTitle(QStringLiteral("Delete template day"));
    auto *v = new QVBoxLayout(pnlMain);
    lblIntro = new QLabel(pnlMain);
    lblIntro->setWordWrap(true);
    memReferees = new QPlainTextEdit(pnlMain);
    memReferees->setObjectName(QStringLiteral("memReferees"));
    memReferees->setReadOnly(true);
    lblQuestion = new QLabel(QStringLiteral("What would you like to do with these dates?"), pnlMain);
    rbReplace = new QRadioButton(QStringLiteral("&Use another template:"), pnlMain);
    rbReplace->setObjectName(QStringLiteral("rbReplace"));
    cbTemplates = new QComboBox(pnlMain);
    cbTemplates->setObjectName(QStringLiteral("cbTemplates"));
    rbDelete = new QRadioButton(QStringLiteral("&Delete them."), pnlMain);
    rbDelete->setObjectName(QStringLiteral("rbDelete"));
    const auto bevel = [this] {
        auto *f = new QFrame(pnlMain);
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        return f;
    };
    bvlReplace = bevel();
    bvlDelete = bevel();
    for (QRadioButton *rb : {rbReplace, rbDelete})
        rb->setFixedWidth(rb->fontMetrics().horizontalAdvance(StripHotKey(rb->text())) + 20 +
                          rb->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth));
    v->addWidget(lblIntro);
    v->addWidget(memReferees, 1);
    v->addWidget(lblQuestion);
    auto *replace = new QHBoxLayout;
    replace->addWidget(rbReplace);
    replace->addWidget(cbTemplates, 1);
    v->addLayout(replace);
    v->addWidget(bvlReplace);
    v->addWidget(rbDelete);
    v->addWidget(bvlDelete);
    // A switch between the two buttons fires both signals. That does no harm, since rbOpChange
    // works only from the buttons' present state.
    connect(rbReplace, &QRadioButton::toggled, this, [this] { rbOpChange(); });
    connect(rbDelete, &QRadioButton::toggled, this, [this] { rbOpChange(); });
    resize(420, 320);
}

void THandleReferenceForm::rbOpChange()
{
    cbTemplates->setEnabled(rbReplace->isChecked());
    bvlReplace->setVisible(rbReplace->isChecked());
    bvlDelete->setVisible(rbDelete->isChecked());
}

// Fills the dialog anew for each deletion, as the same form is used again. FChoices runs parallel
// to the combo's items, and Carry relies on this to turn the combo's index into a template day.
void THandleReferenceForm::Prepare(TTemplateDay *TemplateDay, TTemplateDayList &TemplateDays)
{
    FChoices.clear();
    cbTemplates->clear();
    for (int i = 0; i < TemplateDays.Count(); ++i)
        if (TTemplateDay *td = TemplateDays.GetTemplate(i); td && td != TemplateDay && !td->IsDeleted()) {
            FChoices << td;
            cbTemplates->addItem(td->GuiName());
        }
    cbTemplates->setCurrentIndex(FChoices.isEmpty() ? -1 : 0);
    cbTemplates->setVisible(!FChoices.isEmpty());
    // With no other template day left, the combo is hidden and deleting the dates is the only
    // choice.
    rbReplace->setEnabled(!FChoices.isEmpty());
    lblIntro->setText(QStringLiteral("\"%1\" is currently in use. Deleting it will affect the following exception "
                                     "date(s):")
                          .arg(TemplateDay->GuiName()));
    // One line per schedule, in the order the dates meet them.
    QList<TSchedule *> schedules;
    // The map is ordered by pointer, so the separate list of schedules keeps the order in which
    // they were met.
    QMap<TSchedule *, QStringList> dates;
    // A date deleted in its schedule no longer uses the template day.
    for (TRQObject *o : TemplateDay->FUsers)
        if (auto *x = dynamic_cast<TExceptionDay *>(o); x && x->Schedule() && !x->IsDeleted()) {
            if (!schedules.contains(x->Schedule()))
                schedules << x->Schedule();
            dates[x->Schedule()] << x->GuiName();
        }
    QStringList lines;
    for (TSchedule *s : schedules)
        lines << s->GuiName() + QLatin1Char(':') + QLatin1Char(' ') + dates[s].join(QLatin1Char(' '));
    memReferees->setPlainText(lines.join(QLatin1Char('\n')));
    rbDelete->setChecked(true);
    // Called directly, because toggled is not emitted when rbDelete was already checked from the
    // last use.
    rbOpChange();
}

// Carries out the choice made in the dialog. False means there was no valid target, and
// btnDelClick then leaves the template day undeleted.
bool THandleReferenceForm::Carry(TTemplateDay *TemplateDay)
{
    // A copy is walked instead of FUsers itself, which changes while the dates are moved to
    // another template day.
    QList<TExceptionDay *> users;
    for (TRQObject *o : TemplateDay->FUsers)
        if (auto *x = dynamic_cast<TExceptionDay *>(o); x && !x->IsDeleted())
            users << x;
    if (rbDelete->isChecked()) {
        for (TExceptionDay *x : users)
            x->SetDeleted();
        return true;
    }
    const int choice = cbTemplates->currentIndex();
    if (!rbReplace->isChecked() || choice < 0 || choice >= FChoices.size())
        return false;
    TTemplateDay *target = FChoices[choice];
    // From the last: each date leaves the template day's users as it moves.
    for (int i = int(users.size()) - 1; i >= 0; --i) {
        TExceptionDay *x = users[i];
        x->SetTemplateDay(target);
        // Each moved date is saved on its own. If this throws, the dates before it stay moved and
        // saved, and btnDelClick reports the error and keeps the template day.
        x->SaveToDB(true);
        x->SetSaved();
    }
    return true;
}

// False both on Cancel and when Carry could not act, so the caller needs only one test before it
// deletes.
bool THandleReferenceForm::Execute(TTemplateDay *TemplateDay, TTemplateDayList &TemplateDays)
{
    Prepare(TemplateDay, TemplateDays);
    if (!IsOkResult(exec()))
        return false;
    return Carry(TemplateDay);
}

// ---- Template-day editor -------------------------------------------------------------------------------

TScheduleAddTDayFrm::TScheduleAddTDayFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("ScheduleAddTDayFrm"));
    setWindowTitle(QStringLiteral("Edit template day"));
    // Either right is enough. In this form the flag governs deleting, in the button's state and
    // again in btnDelClick.
    FMayModify = ModelSession().HasAccess(alModify, ScheduleIvrFunction) ||
                 ModelSession().HasAccess(alModify, ScheduleIvrGlobFunction);
    FTemplateDays.SetShowMode(smGui);
    auto *main = new QVBoxLayout(pnlMain);
    AreaFilter = new TScheduleAreaFilterFrame(pnlMain, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    main->addWidget(AreaFilter);
    auto *top = new QHBoxLayout;
    lblTemplateDay = new QLabel(QStringLiteral("Template day"), pnlMain);
    cbTDay = new TScheduleObjectCombo(true, pnlMain);
    cbTDay->setObjectName(QStringLiteral("cbTDay"));
    lblTemplateDay->setBuddy(cbTDay);
    btnAdd = ScheduleButton(QStringLiteral("Add..."), "btnAdd", pnlMain);
    btnDetails = ScheduleButton(QStringLiteral("Details"), "btnDetails", pnlMain);
    btnDel = ScheduleButton(QStringLiteral("Delete"), "btnDel", pnlMain);
    top->addWidget(lblTemplateDay);
    top->addWidget(cbTDay, 1);
    top->addWidget(btnAdd);
    top->addWidget(btnDetails);
    top->addWidget(btnDel);
    main->addLayout(top);
    auto *body = new QHBoxLayout;
    imgHrs = new QLabel(pnlMain);
    imgHrs->setObjectName(QStringLiteral("imgHrs"));
    imgHrs->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 12);
    imgHrs->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Drawn to the grid's height: the picture must not hold the window taller than the grid is.
    imgHrs->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    dgTemplDay = new TDayGrid(1, pnlMain);
    dgTemplDay->setObjectName(QStringLiteral("dgTemplDay"));
    dgTemplDay->setMinimumWidth(80);
    body->setSpacing(0);
    body->addWidget(imgHrs);
    body->addWidget(dgTemplDay, 1);
    body->addSpacing(8);
    memWarning = new QPlainTextEdit(pnlMain);
    memWarning->setObjectName(QStringLiteral("memWarning"));
    memWarning->setReadOnly(true);
    body->addWidget(memWarning, 2);
    main->addLayout(body, 1);
    resize(560, 620);

    dgTemplDay->OnDrawCell = [this](QPainter &p, int, int r, const QRect &rect, bool sel, bool foc) {
        DrawCell(p, r, rect, sel, foc);
    };
    dgTemplDay->OnHover = [this](const QPoint &Pos) { ShowScheduleGridHint(dgTemplDay, Pos, GridHint(Pos)); };
    connect(dgTemplDay, &TDayGrid::EditRequested, this, [this] { EditSelection(); });
    // The cells are laid out before the ruler is drawn, because the ruler's lines follow the
    // grid's rows.
    connect(dgTemplDay, &TDayGrid::Resized, this, [this] {
        dgTemplDay->LayoutCells();
        DrawHourRuler();
    });
    // QComboBox emits activated only for a choice by the user. Code that sets the index itself
    // therefore has to call cbTDayChange afterwards.
    connect(cbTDay, &QComboBox::activated, this, [this] { cbTDayChange(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnDetails, &QPushButton::clicked, this, [this] { btnDetailsClick(); });
    connect(btnDel, &QPushButton::clicked, this, [this] { btnDelClick(); });
    // Only a change of organisation area can be vetoed. Another sub area merely filters the loaded
    // template days again, so unsaved changes stay in the list.
    AreaFilter->OnAreaChanging = [this](QObject *, bool IsOrg, bool &Allow, TRQObject *) {
        if (IsOrg)
            AreaChanging(Allow);
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool IsOrg) { AreaChanged(IsOrg); };
    AssignAccelerators(this);
}

TScheduleAddTDayFrm::~TScheduleAddTDayFrm()
{
    delete FDetailsDialog;
    FTemplateDays.Clear();
}

TTemplateDay *TScheduleAddTDayFrm::Selected() const
{
    return static_cast<TTemplateDay *>(cbTDay->Current());
}

// Sets the editor up for one use and must precede any action that needs FManager. Without a
// manager from the caller the form makes its own once and keeps it for later calls.
void TScheduleAddTDayFrm::Prepare(TScheduleManager *Manager, TSchedule *Schedule, TTemplateDay *TemplateDay,
                                  TRQObject *Area)
{
    FManager = Manager;
    if (!FManager) {
        if (!FOwnManager)
            FOwnManager = std::make_unique<TScheduleManager>(this);
        FManager = FOwnManager.get();
    }
    FSchedule = Schedule;
    // The template day's own area comes first, then the schedule's, and the area passed in counts
    // only when neither object is given.
    TRQObject *area = TemplateDay ? TemplateDay->OrgArea() : Schedule ? Schedule->OrgArea() : Area;
    // Forgetting the shown area makes AreaChanged load again even when the area is the same as
    // last time.
    FShownArea = nullptr;
    AreaFilter->SetOrgArea(dynamic_cast<TOrgArea *>(area));
    // If SetOrgArea has already reported the change, FShownArea matches by now and this call only
    // fills the combo again.
    AreaChanged(true);
    const int index = cbTDay->IndexOfObject(TemplateDay);
    // A template day that is not in the combo, for example one that is not editable, leaves the
    // first item chosen.
    if (index >= 0) {
        cbTDay->setCurrentIndex(index);
        cbTDayChange();
    }
}

int TScheduleAddTDayFrm::Execute(TScheduleManager *Manager, TSchedule *Schedule, TTemplateDay *TemplateDay,
                                 TRQObject *Area)
{
    Prepare(Manager, Schedule, TemplateDay, Area);
    return exec();
}

bool TScheduleAddTDayFrm::TemplateDaysSaved() const
{
    for (int i = 0; i < FTemplateDays.Count(); ++i)
        if (!FTemplateDays.GetRQObject(i)->IsSaved())
            return false;
    return true;
}

void TScheduleAddTDayFrm::AreaChanging(bool &Allow)
{
    if (TemplateDaysSaved())
        return;
    if (AskOkCancel(QStringLiteral("There are unsaved changes,\r\nwould you like to save them now?")))
        Allow = SaveAll();
}

void TScheduleAddTDayFrm::LoadEditable(TRQObject *Area)
{
    // Cleared before the manager is asked, so that an exception leaves an empty list and not the
    // template days of the previous area.
    FTemplateDays.Clear();
    if (!Area)
        return;
    TTemplateDayList &days = FManager->TemplateDaysOfArea(Area);
    for (int i = 0; i < days.Count(); ++i)
        if (TTemplateDay *td = days.GetTemplate(i); td && td->FEditable)
            FTemplateDays.Add(td);
}

void TScheduleAddTDayFrm::AreaChanged(bool NewArea)
{
    TRQObject *area = AreaFilter->OrgArea();
    if (NewArea && area != FShownArea) {
        if (auto *a = dynamic_cast<TOrgArea *>(area))
            a->ClearSubAreaObjects(false);
        try {
            LoadEditable(area);
        } catch (const std::exception &e) {
            ShowInfo(GetExceptionMessage(e));
        }
        // Set after a failed load too, so that a second call for the same area does not try again
        // and show the message twice.
        FShownArea = area;
    }
    FillTDayCombo();
}

// Offers the loaded template days that fit the filter's sub area and selects the first. Callers
// that want another one selected must set it after this call.
void TScheduleAddTDayFrm::FillTDayCombo()
{
    {
        const QSignalBlocker block(cbTDay);
        cbTDay->clear();
        for (int i = 0; i < FTemplateDays.Count(); ++i) {
            TTemplateDay *td = FTemplateDays.GetTemplate(i);
            // The pseudo sub area for none shows only template days without sub areas; an empty
            // key or the one for all shows everything. A real sub area shows just the template
            // days that name it, so one without sub areas is left out.
            const QString sub = ScheduleFilterSubKey(AreaFilter);
            bool shown = true;
            if (sub == NoSubAreaName)
                shown = !td->HasSubAreas();
            else if (!sub.isEmpty() && sub != AllSubAreaName)
                shown = td->HasSubAreas() && td->GetSubAreas().GetByDBName(sub);
            if (shown)
                cbTDay->AddObject(td);
        }
        cbTDay->setCurrentIndex(cbTDay->count() > 0 ? 0 : -1);
    }
    cbTDay->setEnabled(cbTDay->count() > 0);
    lblTemplateDay->setEnabled(cbTDay->count() > 0);
    cbTDayChange();
}

// Brings the buttons, the grid and the warning into line with the combo. A template day marked
// deleted can still be selected, but its controls are off.
void TScheduleAddTDayFrm::cbTDayChange()
{
    TTemplateDay *t = Selected();
    const bool on = t && !t->IsDeleted();
    btnDetails->setEnabled(on);
    dgTemplDay->setEnabled(on);
    btnDel->setEnabled(on && FMayModify);
    dgTemplDay->update();
    UpdateWarning();
}

void TScheduleAddTDayFrm::UpdateWarning()
{
    memWarning->clear();
    TTemplateDay *t = Selected();
    if (!t || t->IsDeleted() || t->FUsers.Count() == 0)
        return;
    QStringList names;
    // Several dates of one schedule, or schedules of the same name, give a single entry.
    for (TRQObject *o : t->FUsers)
        if (auto *x = dynamic_cast<TExceptionDay *>(o); x && x->Schedule() && !names.contains(x->Schedule()->GuiName()))
            names << x->Schedule()->GuiName();
    memWarning->setPlainText(QStringLiteral("Note! Changing a template day affects every exception date in all "
                                            "schedules that uses this template day.\n\nTemplate is used by:\n") +
                             names.join(QLatin1Char(',')));
}

void TScheduleAddTDayFrm::DrawHourRuler()
{
    DrawScheduleHourRuler(imgHrs, dgTemplDay, "%.2d:00");
}

void TScheduleAddTDayFrm::DrawCell(QPainter &P, int Row, const QRect &Rect, bool Selected, bool Focused)
{
    // The parameter Selected hides the method of that name, hence the explicit this.
    TTemplateDay *t = this->Selected();
    TColor colour = (!t || t->IsDeleted()) ? TDaySys(clBtnFace) : QColorToColor(palette().color(QPalette::Base));
    if (t && !t->IsDeleted()) {
        try {
            // Each row is half an hour: row 17 asks about 17/48 to 18/48, which is 08:30 to 09:00.
            if (t->GetDay(0)->IsOpenInSpan(Row / 48.0, (Row + 1) / 48.0))
                colour = BlendColors(colour, clBlack, 64);
        } catch (const std::exception &) {
        }
    }
    // The disabled look comes first, so a selection left in the grid is not highlighted while it
    // is off.
    if (!dgTemplDay->isEnabled())
        colour = BlendColors(colour, TDaySys(clBtnFace), 128);
    else if (Selected)
        colour = BlendColors(colour, TDaySys(clHighlight), 64);
    P.fillRect(Rect, ColorToQColor(colour));
    if (Focused && dgTemplDay->isEnabled()) {
        P.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        // With a pen one pixel wide, drawRect reaches one pixel beyond the rectangle to the right
        // and below; the adjustment keeps the frame inside the cell.
        P.drawRect(Rect.adjusted(0, 0, -1, -1));
    }
}

QString TScheduleAddTDayFrm::GridHint(const QPoint &Pos) const
{
    TTemplateDay *t = Selected();
    if (!t || !dgTemplDay->isEnabled())
        return QString();
    // The height of the grid stands for the whole day: y 240 of 480 is 0.5, or 12:00. The lower
    // bound of 1 prevents a division by zero.
    return ScheduleSpanHint(t->GetDay(0), double(Pos.y()) / std::max(1, dgTemplDay->height()));
}

void TScheduleAddTDayFrm::EditSelection()
{
    TTemplateDay *t = Selected();
    if (!t || t->IsDeleted())
        return;
    if (!FSetTimeDialog)
        FSetTimeDialog = new TScheduleSetTimeFrm(this);
    const TDaySelection s = dgTemplDay->Selection();
    const QRect a = dgTemplDay->CellRect(0, s.Top).united(dgTemplDay->CellRect(0, s.Bottom));
    // The size is settled before the dialog is shown, since centring it over the selected cells
    // needs its final width and height.
    FSetTimeDialog->adjustSize();
    FSetTimeDialog->move(dgTemplDay->mapToGlobal(a.center()) -
                         QPoint(FSetTimeDialog->width() / 2, FSetTimeDialog->height() / 2));
    // Bottom is the last selected row, so its end is one row further: rows 16 to 19 give 16/48 to
    // 20/48, or 08:00 to 10:00.
    FSetTimeDialog->EditDay(t->GetDay(0), s.Top / 48.0, (s.Bottom + 1) / 48.0);
    dgTemplDay->update();
    // The combo draws its items in state colours, so a changed day has to be repainted there as
    // well.
    cbTDay->update();
}

void TScheduleAddTDayFrm::btnAddClick()
{
    TRQObject *area = AreaFilter->OrgArea();
    const TRQObjectList *subs = nullptr;
    // When the editor was opened for a schedule, the new template day is offered that schedule's
    // area and sub areas, not the filter's. This does not apply while the filter stands on
    // "[None]".
    if (!IsScheduleNoneArea(area) && FSchedule) {
        area = FSchedule->OrgArea();
        subs = FSchedule->HasSubAreas() ? &FSchedule->GetSubAreas() : nullptr;
    }
    if (!FDetailsDialog)
        FDetailsDialog = new TScheduleDetailsFrm(this);
    TTemplateDay *td = FDetailsDialog->NewTemplateDay(FManager, area, subs);
    if (!td)
        return;
    FManager->AddTemplateDay(td);
    // A template day made for another area is given to the manager but not to this list, which
    // holds only the filter's area. The selection stays as it was.
    if (td->OrgArea() != AreaFilter->OrgArea()) {
        ShowInfo(ScheduleNotShownText(QStringLiteral("The template day"), td->GuiName()));
        cbTDayChange();
        return;
    }
    FTemplateDays.Add(td);
    if (ScheduleVisibleUnderSubArea(td, AreaFilter, true)) {
        const QSignalBlocker block(cbTDay);
        cbTDay->clear();
        // The combo takes the whole list here, without the sub-area test of FillTDayCombo.
        for (int i = 0; i < FTemplateDays.Count(); ++i)
            cbTDay->AddObject(FTemplateDays.GetTemplate(i));
        cbTDay->setCurrentIndex(cbTDay->IndexOfObject(td));
        cbTDay->setEnabled(true);
        lblTemplateDay->setEnabled(true);
    } else {
        ShowInfo(ScheduleNotShownText(QStringLiteral("The template day"), td->GuiName()));
    }
    cbTDayChange();
}

void TScheduleAddTDayFrm::btnDetailsClick()
{
    TTemplateDay *t = Selected();
    if (!t)
        return;
    if (!FDetailsDialog)
        FDetailsDialog = new TScheduleDetailsFrm(this);
    TRQObject *oldArea = t->OrgArea();
    // Taken as texts before the dialog opens, because Edit changes this same object and the old
    // sub areas could not be compared afterwards.
    const QStringList oldSubs = t->HasSubAreas() ? t->GetSubAreas().Texts() : QStringList();
    if (!FDetailsDialog->Edit(FManager, t))
        return;
    const QStringList newSubs = t->HasSubAreas() ? t->GetSubAreas().Texts() : QStringList();
    if (t->OrgArea() == oldArea && newSubs == oldSubs) {
        FTemplateDays.Sort();
        // Only the name changed: the items are every template day, the renamed one chosen again.
        const QSignalBlocker block(cbTDay);
        cbTDay->clear();
        for (int i = 0; i < FTemplateDays.Count(); ++i)
            cbTDay->AddObject(FTemplateDays.GetTemplate(i));
        cbTDay->setEnabled(cbTDay->count() > 0);
        lblTemplateDay->setEnabled(cbTDay->count() > 0);
        cbTDay->setCurrentIndex(std::max(0, cbTDay->IndexOfObject(t)));
    } else {
        // Only a move to another area needs the list loaded again; after a change of sub areas,
        // AreaChanged just filters what is there.
        if (t->OrgArea() != oldArea)
            FShownArea = nullptr;
        AreaChanged(true);
        // Found again as itself: template days of one name stay apart.
        const int index = cbTDay->IndexOfObject(t);
        if (index < 0) {
            ShowInfo(ScheduleNotShownText(QStringLiteral("The template day"), t->GuiName()));
            cbTDay->setCurrentIndex(cbTDay->count() > 0 ? 0 : -1);
        } else {
            cbTDay->setCurrentIndex(index);
        }
    }
    cbTDayChange();
}

// Marks the template day deleted once its exception dates are dealt with; the deletion itself is
// written by SaveAll. Cancelling the reference dialog, or an error in it, leaves the template day
// as it was.
void TScheduleAddTDayFrm::btnDelClick()
{
    TTemplateDay *t = Selected();
    if (!t || t->IsDeleted() || !FMayModify)
        return;
    try {
        if (t->FUsers.Count() > 0) {
            if (!FReferenceDialog)
                FReferenceDialog = new THandleReferenceForm(this);
            if (!FReferenceDialog->Execute(t, FTemplateDays))
                return;
        }
    } catch (const std::exception &e) {
        ShowInfo(QStringLiteral("The change could not be saved because: %1").arg(GetExceptionMessage(e)));
        // Some dates may already have moved before the error, so the list of users is built again.
        UpdateWarning();
        return;
    }
    t->SetDeleted();
    cbTDay->update();
    cbTDayChange();
}

// Saves the list as a batch, then rebuilds the list and the combo whether or not that worked.
// Failures from the batch, from follow-up work and from exceptions all end in one message, and
// true means there was none.
bool TScheduleAddTDayFrm::SaveAll()
{
    TSaveFailures failures;
    bool ok = true;
    QString message;
    TTemplateDay *failed = nullptr;
    try {
        FTemplateDays.SaveAllInBatch(false, &failures);
        for (int i = 0; i < FTemplateDays.Count(); ++i)
            if (std::exception_ptr f = FTemplateDays.GetTemplate(i)->TakeFollowUpFailure()) {
                failed = FTemplateDays.GetTemplate(i);
                // Rethrown so that the handlers below word the message; the template day is noted
                // first, because the exception need not refer to it.
                std::rethrow_exception(f);
            }
        message = TRQObjectList::FailureMessage(failures);
        ok = message.isEmpty();
    } catch (const ERQDatabaseException &e) {
        ok = false;
        message = GetExceptionMessage(e);
        // The template day noted above has precedence. The cast gives null when the exception
        // refers to another kind of object.
        if (!failed)
            failed = dynamic_cast<TTemplateDay *>(e.ObjRef());
    } catch (const std::exception &e) {
        ok = false;
        message = GetExceptionMessage(e);
    }
    // Removed template days go whatever else failed.
    for (int i = FTemplateDays.Count() - 1; i >= 0; --i)
        if (FTemplateDays.GetRQObject(i)->IsRemoved())
            FTemplateDays.DeleteIndex(i);
    {
        const QSignalBlocker block(cbTDay);
        // The combo is emptied before the manager drops removed template days, so that no item
        // still refers to one of them.
        cbTDay->clear();
    }
    // Asked before the manager drops the removed ones; after that the pointer may no longer be
    // used.
    if (failed && failed->IsRemoved())
        failed = nullptr;
    FManager->DropRemovedTemplateDays();
    try {
        LoadEditable(AreaFilter->OrgArea());
    } catch (const std::exception &) {
    }
    FillTDayCombo();
    if (!ok) {
        ShowInfo(QStringLiteral("The change could not be saved because: %1").arg(message));
        // Comes after FillTDayCombo, which selects the first item, so that the user ends up at the
        // template day that failed.
        if (failed && cbTDay->IndexOfObject(failed) >= 0) {
            cbTDay->setCurrentIndex(cbTDay->IndexOfObject(failed));
            cbTDayChange();
        }
    }
    return ok;
}

void TScheduleAddTDayFrm::done(int Result)
{
    // A failed save keeps the dialog open with its message shown. Cancel skips SaveAll and closes
    // at once.
    if (IsOkResult(Result) && !SaveAll())
        return;
    TStandardForm::done(Result);
}
