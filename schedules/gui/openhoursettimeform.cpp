/*
 * Makes one span of a day open or closed and writes it straight into one opening-hours day, or
 * into the checked weekdays of an item or a schedule. EditDay and EditWeekdays set FDay or FTarget
 * and clear the other; ShowForSpan then fills the two time edits and runs the dialog modally.
 * Changes in the edits go through UpdateControls, which sets OK, the warning and the bar that
 * PaintSpan draws. On OK, done calls FormCloseQuery, which checks the times and applies the span
 * before the base class closes the dialog.
 */
#include "openhoursettimeform.h"

#include "schedulepictures.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "model/openhours.h"
#include "schedules/schedule.h"
#include "shell/core/colour.h"
#include "shell/kit/hmedit.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString SetTimeStartBeforeStop = QStringLiteral("Start time must be before stop time.");
const QString SetTimeInvalidTime = QStringLiteral("Invalid time '%1' (generic format error).");

// Without a focus policy the arrow leaves the focus alone, and StepEdit moves it to the edit.
// Auto-repeat sends clicked again and again while the button is held, so the time keeps stepping.
QToolButton *SetTimeArrow(QWidget *Parent, Qt::ArrowType Arrow, const QString &Name)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(Name);
    b->setArrowType(Arrow);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRepeat(true);
    b->setFixedSize(16, 11);
    return b;
}

} // namespace

int MinuteOfFraction(TDateTime Fraction)
{
    int h = 0, m = 0, s = 0, ms = 0;
    // Half a millisecond is added first, so that a time stored a hair below its minute, such as
    // 09:20 as 560/1440, is not read as 09:19. TimeOf drops the whole day, so 1.0 gives 0, which
    // ShowForSpan turns back into 24:00.
    DecodeTime(TimeOf(Fraction + 1.0 / (1440.0 * 60 * 1000 * 2)), h, m, s, ms);
    return h * 60 + m;
}

TOpenHourSetTimeForm::TOpenHourSetTimeForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("OpenHourSetTimeForm"));
    setWindowTitle(QStringLiteral("Edit opening hours"));
    setWindowFlag(Qt::Tool, true);

    rbOpen = new QRadioButton(QStringLiteral("Open"), pnlMain);
    rbOpen->setObjectName(QStringLiteral("rbOpen"));
    rbClosed = new QRadioButton(QStringLiteral("Closed"), pnlMain);
    rbClosed->setObjectName(QStringLiteral("rbClosed"));
    rbOpen->setChecked(true);
    lblStart = new QLabel(QStringLiteral("From time"), pnlMain);
    lblStop = new QLabel(QStringLiteral("To time"), pnlMain);
    FStartEdit = new THMEdit(pnlMain);
    FStartEdit->setObjectName(QStringLiteral("FStartEdit"));
    FStopEdit = new THMEdit(pnlMain);
    FStopEdit->setObjectName(QStringLiteral("FStopEdit"));
    for (THMEdit *e : {FStartEdit, FStopEdit}) {
        e->SetMinValue(0);
        // 1440 is 24:00, which lets a span run to the end of the day. The limits are set before
        // the connect, so no change signal from them can reach UpdateControls while pbxSpan and
        // imgWarning are still null.
        e->SetMaxValue(1440);
        connect(e, &THMEdit::OnChange, this, [this] { UpdateControls(); });
        // A time typed that no time is: said at once, the text kept in the edit as typed.
        connect(e, &THMEdit::OnRefused, this, [this](const QString &Text) {
            UpdateControls();
            ShowInfo(SetTimeInvalidTime.arg(Text));
        });
        e->installEventFilter(this);
    }
    lblStart->setBuddy(FStartEdit);
    lblStop->setBuddy(FStopEdit);
    udStartUp = SetTimeArrow(pnlMain, Qt::UpArrow, QStringLiteral("udStartUp"));
    udStartDown = SetTimeArrow(pnlMain, Qt::DownArrow, QStringLiteral("udStartDown"));
    udStopUp = SetTimeArrow(pnlMain, Qt::UpArrow, QStringLiteral("udStopUp"));
    udStopDown = SetTimeArrow(pnlMain, Qt::DownArrow, QStringLiteral("udStopDown"));
    connect(udStartUp, &QToolButton::clicked, this, [this] { StepEdit(FStartEdit, true); });
    connect(udStartDown, &QToolButton::clicked, this, [this] { StepEdit(FStartEdit, false); });
    connect(udStopUp, &QToolButton::clicked, this, [this] { StepEdit(FStopEdit, true); });
    connect(udStopDown, &QToolButton::clicked, this, [this] { StepEdit(FStopEdit, false); });

    pbxSpan = new TSpanBar(pnlMain);
    pbxSpan->setObjectName(QStringLiteral("pbxSpan"));
    pbxSpan->setMinimumWidth(12);
    pbxSpan->OnPaint = [this](QPainter &p) { PaintSpan(p); };
    imgSnap = new QLabel(pnlMain);
    imgSnap->setObjectName(QStringLiteral("imgSnap"));
    imgSnap->setPixmap(SnapPicture());
    imgSnap->setToolTip(QStringLiteral("The times snap to steps."));
    imgSnap->setVisible(false);

    chlWeekDays = new QListWidget(pnlMain);
    chlWeekDays->setObjectName(QStringLiteral("chlWeekDays"));
    for (const char *d : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"}) {
        auto *item = new QListWidgetItem(QString::fromLatin1(d), chlWeekDays);
        // The items are not selectable, so a weekday has just its check mark as state, and
        // CheckedWeekDays reads that.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    chlWeekDays->setFixedWidth(chlWeekDays->sizeHintForColumn(0) + 36);

    // Times on the left, the day bar between the arrows, the weekdays on the right.
    auto *times = new QGridLayout;
    times->addWidget(rbOpen, 0, 0, 1, 3);
    times->addWidget(rbClosed, 1, 0, 1, 3);
    times->addWidget(lblStart, 2, 0, 1, 3);
    auto *startArrows = new QVBoxLayout;
    startArrows->setSpacing(0);
    startArrows->addWidget(udStartUp);
    startArrows->addWidget(udStartDown);
    times->addWidget(FStartEdit, 3, 0);
    times->addLayout(startArrows, 3, 1);
    times->addWidget(imgSnap, 4, 1, Qt::AlignCenter);
    times->addWidget(lblStop, 5, 0, 1, 2);
    auto *stopArrows = new QVBoxLayout;
    stopArrows->setSpacing(0);
    stopArrows->addWidget(udStopUp);
    stopArrows->addWidget(udStopDown);
    times->addWidget(FStopEdit, 6, 0);
    times->addLayout(stopArrows, 6, 1);
    // The bar covers rows 3 to 6, from the start edit down to the stop edit.
    times->addWidget(pbxSpan, 3, 2, 4, 1);
    times->setRowStretch(7, 1);
    auto *main = new QHBoxLayout(pnlMain);
    main->addLayout(times);
    main->addWidget(chlWeekDays);

    imgWarning = new QLabel(this);
    imgWarning->setObjectName(QStringLiteral("imgWarning"));
    imgWarning->setPixmap(WarningPicture());
    imgWarning->setToolTip(SetTimeStartBeforeStop);
    imgWarning->setVisible(false);
    if (auto *row = qobject_cast<QHBoxLayout *>(btnOK->parentWidget()->layout()->itemAt(2)->layout())) {
        const int at = row->indexOf(btnOK);
        row->insertWidget(at, imgWarning, 0, Qt::AlignVCenter);
        // The icon took OK's old index and pushed OK to at + 1, so the gap of 4 pixels lands
        // between the two.
        row->insertSpacing(at + 1, 4);
    }

    setTabOrder(rbOpen, rbClosed);
    setTabOrder(rbClosed, FStartEdit);
    setTabOrder(FStartEdit, FStopEdit);
    setTabOrder(FStopEdit, chlWeekDays);
    // Needs pbxSpan, which it repaints, so it comes after the controls are made.
    ComputeColours();
    AssignAccelerators(this);
    UpdateControls();
}

void TOpenHourSetTimeForm::ComputeColours()
{
    const TColor panel = QColorToColor(palette().color(QPalette::Window));
    FOutsideColour = BlendColors(panel, clBlack, 240);
    FRangeColour = BlendColors(panel, clBlack, 200);
    FSpanColour = BlendColors(panel, clBlack, 55);
    pbxSpan->update();
}

void TOpenHourSetTimeForm::changeEvent(QEvent *Event)
{
    TStandardForm::changeEvent(Event);
    // The flag keeps a palette change that arrives during the recolouring from starting it again.
    if (Event->type() == QEvent::PaletteChange && !FInColourChange) {
        FInColourChange = true;
        ComputeColours();
        FInColourChange = false;
    }
}

bool TOpenHourSetTimeForm::eventFilter(QObject *Watched, QEvent *Event)
{
    auto *edit = qobject_cast<THMEdit *>(Watched);
    if (edit && (edit == FStartEdit || edit == FStopEdit)) {
        if (Event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent *>(Event)->text();
            // Typing ends snapping for the dialog.
            if (text.size() == 1 && text.at(0).isDigit())
                SetStepSize(1);
        } else if (Event->type() == QEvent::FocusIn || Event->type() == QEvent::FocusOut) {
            // PaintSpan shades the span towards the focused edit. update() only queues the
            // painting, so it sees the focus where it ended up.
            pbxSpan->update();
        }
    }
    return TStandardForm::eventFilter(Watched, Event);
}

void TOpenHourSetTimeForm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    // The same dialog object can be shown again, so a Closed left over from the last use is put
    // back to Open here.
    rbOpen->setChecked(true);
    rbOpen->setFocus();
}

int TOpenHourSetTimeForm::EditDay(OpenHours::TOpenHourDay *Day, int Start, int Stop)
{
    chlWeekDays->setVisible(false);
    FDay = Day;
    // Exactly one target counts: FormCloseQuery looks at FDay first and at FTarget only when FDay
    // is null.
    FTarget = nullptr;
    return ShowForSpan(Start, Stop);
}

// The last day comes before the first in the parameters, and as both are ints a swap compiles.
// First 0 and last 4 check Monday to Friday; with the first above the last, no day is checked.
int TOpenHourSetTimeForm::EditWeekdays(TRQObject *Target, int Start, int LastDay, int FirstDay, int Stop)
{
    chlWeekDays->setVisible(true);
    FTarget = Target;
    FDay = nullptr;
    for (int i = 0; i < chlWeekDays->count(); ++i)
        chlWeekDays->item(i)->setCheckState(i >= FirstDay && i <= LastDay ? Qt::Checked : Qt::Unchecked);
    return ShowForSpan(Start, Stop);
}

// The end comes before the start here, while EditDay takes the start first; the call below turns
// them round.
int TOpenHourSetTimeForm::EditDayFractions(OpenHours::TOpenHourDay *Day, TDateTime EndFraction,
                                           TDateTime StartFraction)
{
    return EditDay(Day, MinuteOfFraction(StartFraction), MinuteOfFraction(EndFraction));
}

int TOpenHourSetTimeForm::EditWeekdaysFractions(TRQObject *Target, int FirstDay, int LastDay,
                                                TDateTime EndFraction, TDateTime StartFraction)
{
    return EditWeekdays(Target, MinuteOfFraction(StartFraction), LastDay, FirstDay, MinuteOfFraction(EndFraction));
}

int TOpenHourSetTimeForm::ShowForSpan(int Start, int Stop)
{
    FStartEdit->SetValue(Start);
    // A stop of 0 is midnight at the end of the day. Left at 0 it could not lie after any start,
    // and OK would be off.
    FStopEdit->SetValue(Stop == 0 ? 1440 : Stop);
    UpdateControls();
    // The weekday list is shown or hidden by the caller, so the size is worked out again for each
    // use.
    adjustSize();
    return exec();
}

// Both edits share one step, and the snap mark shows while it is above one minute.
void TOpenHourSetTimeForm::SetStepSize(int Minutes)
{
    FStartEdit->SetStepSize(Minutes);
    FStopEdit->SetStepSize(Minutes);
    imgSnap->setVisible(Minutes > 1);
}

int TOpenHourSetTimeForm::GetStepSize() const
{
    return FStartEdit->StepSize();
}

void TOpenHourSetTimeForm::UpdateControls()
{
    const bool ok = FStartEdit->Value() < FStopEdit->Value();
    // While a refused text is on show, OK stays on to say why it is not taken.
    const bool refused = !FStartEdit->RefusedText().isEmpty() || !FStopEdit->RefusedText().isEmpty();
    btnOK->setEnabled(ok || refused);
    imgWarning->setVisible(!ok);
    pbxSpan->setToolTip(ok ? QString() : SetTimeStartBeforeStop);
    pbxSpan->update();
    QWidget *focused = QApplication::focusWidget();
    auto *edit = focused == FStartEdit || focused == FStopEdit ? static_cast<THMEdit *>(focused) : nullptr;
    // When the focused edit has dropped to single minutes, the other edit follows and the snap
    // mark goes.
    if (edit && edit->StepSize() == 1)
        SetStepSize(1);
}

void TOpenHourSetTimeForm::StepEdit(THMEdit *Edit, bool Up)
{
    Edit->setFocus();
    // The arrow acts as an Up or Down key press, so it steps by the edit's own rules. The event
    // carries no text, so eventFilter does not take it for typing and snapping stays on.
    QKeyEvent key(QEvent::KeyPress, Up ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(Edit, &key);
}

QList<int> TOpenHourSetTimeForm::CheckedWeekDays() const
{
    QList<int> days;
    for (int i = 0; i < chlWeekDays->count(); ++i)
        if (chlWeekDays->item(i)->checkState() == Qt::Checked)
            days << i;
    return days;
}

void TOpenHourSetTimeForm::PaintSpan(QPainter &P)
{
    const int h = pbxSpan->height();
    const int w = pbxSpan->width();
    // Scales a minute to the bar's height: at 120 pixels, 09:00 (540) is at 45 and 17:00 (1020) at
    // 85.
    auto y = [h](int Minute) { return int(qint64(Minute) * h / 1440); };
    // With the limits set in the constructor, 0 and 1440, neither outside band below is drawn.
    const int minV = FStartEdit->MinValue();
    const int maxV = FStopEdit->MaxValue();
    const int start = FStartEdit->Value();
    const int stop = FStopEdit->Value();
    P.fillRect(0, 0, w, h, ColorToQColor(FRangeColour));
    if (minV > 0)
        P.fillRect(0, 0, w, y(minV), ColorToQColor(FOutsideColour));
    if (maxV < 1440)
        P.fillRect(0, y(maxV), w, h - y(maxV), ColorToQColor(FOutsideColour));
    // A stop before the start still gives a proper rectangle, drawn in red, and equal times give a
    // line one pixel high.
    const int top = std::min(y(start), y(stop));
    const int bottom = std::max(y(start), y(stop));
    const QRect span(0, top, w, std::max(1, bottom - top));
    const QColor spanColour = start < stop ? ColorToQColor(FSpanColour) : QColor(Qt::red);
    QWidget *focused = QApplication::focusWidget();
    if (focused == FStartEdit || focused == FStopEdit) {
        QLinearGradient g(0, span.top(), 0, span.bottom());
        const QColor highlight = palette().color(QPalette::Highlight);
        // The highlight is at the top of the span while the start edit has the focus, at the
        // bottom for the stop edit.
        g.setColorAt(focused == FStartEdit ? 0 : 1, highlight);
        g.setColorAt(focused == FStartEdit ? 1 : 0, spanColour);
        P.fillRect(span, g);
    } else {
        P.fillRect(span, spanColour);
    }
}

void TOpenHourSetTimeForm::done(int Result)
{
    // Cancel and Escape skip the check and leave the target unchanged.
    if (IsOkResult(Result) && !FormCloseQuery())
        return;
    TStandardForm::done(Result);
}

bool TOpenHourSetTimeForm::FormCloseQuery()
{
    // A refused text still on show is not taken as the time the edit holds.
    for (THMEdit *e : {FStartEdit, FStopEdit}) {
        if (!e->RefusedText().isEmpty()) {
            ShowInfo(SetTimeInvalidTime.arg(e->RefusedText()));
            e->setFocus();
            return false;
        }
    }
    const int start = FStartEdit->Value();
    const int stop = FStopEdit->Value();
    // The same test that turns OK off in UpdateControls, made again here so that no empty or
    // reversed span reaches SetInterval.
    if (start >= stop) {
        ShowInfo(SetTimeStartBeforeStop);
        FStartEdit->setFocus();
        return false;
    }
    const bool open = rbOpen->isChecked();
    // The target takes day fractions: 09:00 is 540/1440 = 0.375, and 24:00 is 1.0, not 0.
    const TDateTime from = start / 1440.0;
    const TDateTime to = stop / 1440.0;
    if (FDay) {
        FDay->SetInterval(open, false, from, to);
    } else if (auto *item = dynamic_cast<OpenHours::TOpenHourItem *>(FTarget)) {
        for (int d : CheckedWeekDays())
            item->GetDay(OpenHours::TWeekDay(d))->SetInterval(open, false, from, to);
    } else if (auto *schedule = dynamic_cast<TSchedule *>(FTarget)) {
        // The schedule counts weekdays from 1, the list from 0, so Monday is 0 + 1. A weekday the
        // schedule returns null for is passed over.
        for (int d : CheckedWeekDays())
            if (ScheduleU::TWeekDay *day = schedule->GetWeekDay(d + 1))
                day->SetInterval(open, from, to);
    } else {
        // Also reached when FTarget is null, since the casts then give null. The dialog closes as
        // with any other target.
        ApplyToOtherTarget(open, start, stop);
    }
    return true;
}

// Does nothing here; a derived dialog overrides it to apply the span to its own kind of target.
void TOpenHourSetTimeForm::ApplyToOtherTarget(bool, int, int)
{
}
