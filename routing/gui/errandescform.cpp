/*
 * Lets the user edit, for one organisation area and contact source type, the rules that give a
 * task type a queue and a delay, plus one default rule without a task type. The rules of both
 * source types live in one list; the grid shows the matching ones through a list editor, and the
 * panel below writes straight into the default rule. Changing the area saves first and then
 * reloads, while changing the source type only refills the view from the same list. Delays are
 * held in minutes and split into days, hours and minutes for display. A rule is filled in order:
 * task type, queue, delay.
 */
#include "errandescform.h"

#include "base/constants.h"
#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "model/domain.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "routing/errandesc.h"
#include "shell/kit/comboitem.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The list editor hands rows out as const base objects, while its writers must change them. The
// cast is unchecked, so only objects of the escalation list may be passed.
TEscalation &EscRule(const TRQObject &Obj)
{
    return const_cast<TEscalation &>(static_cast<const TEscalation &>(Obj));
}

// The text shown in the ID box; the ID column's Write compares typed text against this same form.
QString EscTaskItem(const TRQObject *Task)
{
    return Task->DBName() + QStringLiteral(": ") + Task->GuiName();
}

// Creates a delay spin box that starts at 0. The upper limit differs per unit, so the callers work
// it out.
TSpinEdit *EscSpin(QWidget *Parent, const QString &Name, int Max, int Step, const QString &Hint)
{
    auto *spin = new TSpinEdit(Parent);
    spin->setObjectName(Name);
    spin->SetMinValue(0);
    spin->SetMaxValue(Max);
    spin->SetIncrement(Step);
    if (!Hint.isEmpty())
        spin->setToolTip(Hint);
    return spin;
}

// "DAYS" reads "Days": each word's first letter upper case, the others lower case.
QString EscHintCase(const QString &Word)
{
    QString text = Word.toLower();
    for (int i = 0; i < text.size(); ++i)
        if (i == 0 || text.at(i - 1) == u' ')
            text[i] = text.at(i).toUpper();
    return text;
}

} // namespace

// Splits minutes into whole days, the hours left within the day and the minutes left within the
// hour: 1590 gives 1 day, 2 hours, 30 minutes.
TDelayParts DelayParts(int Delay)
{
    return {Delay / 1440, (Delay / 60) % 24, Delay % 60};
}

// Joins the parts again without requiring them to be in range: 0 days, 30 hours, 0 minutes is 1800
// minutes, which DelayParts then reads as 1 day 6 hours.
int DelayOfParts(const TDelayParts &Parts)
{
    // The sum is made in 64 bits so that large typed parts cannot overflow before the cap of
    // MaxDays is applied.
    const qint64 minutes = qint64(Parts.Days) * 1440 + qint64(Parts.Hours) * 60 + Parts.Minutes;
    return int(qMin<qint64>(minutes, qint64(TErrandEscForm::MaxDays) * 1440));
}

// Leaves leading zero units blank but keeps zeros after a larger unit: 90 gives blank, "1", "30",
// while 1440 gives "1", "0", "0". A delay of 0 gives three blanks.
QStringList DelayCellTexts(int Delay)
{
    const TDelayParts p = DelayParts(Delay);
    return {p.Days != 0 ? QString::number(p.Days) : QString(),
            p.Days != 0 || p.Hours != 0 ? QString::number(p.Hours) : QString(),
            p.Days != 0 || p.Hours != 0 || p.Minutes != 0 ? QString::number(p.Minutes) : QString()};
}

// Builds the controls, then the column rules, then wraps the grid's handlers, and loads the first
// area last, when everything LoadArea touches exists.
TErrandEscForm::TErrandEscForm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("ErrandEscForm"));
    setWindowTitle(QStringLiteral("Es&calation from predefined personal queue").remove(QLatin1Char('&')));
    FList = std::make_unique<TErrandEscalationList>();
    FCanModify = ModelSession().HasAccess(alModify, QStringLiteral("routing"));

    auto *layout = new QVBoxLayout(pnlMain);
    auto *top = new QHBoxLayout;
    layout->addLayout(top);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    top->addWidget(AreaFilter, 1);
    top->addWidget(new QLabel(QStringLiteral("Contact source type"), pnlMain));
    cbSourceType = new QComboBox(pnlMain);
    cbSourceType->setObjectName(QStringLiteral("cbSourceType"));
    cbSourceType->addItem(QStringLiteral("Callback"), int(cstCallback));
    cbSourceType->addItem(QStringLiteral("Email"), int(cstMail));
    top->addWidget(cbSourceType);

    rqgEsc = new TRQGridFrame(pnlMain);
    rqgEsc->setObjectName(QStringLiteral("rqgEsc"));
    layout->addWidget(rqgEsc, 1);
    // The cell editors are children of the grid and start hidden, since they belong to a cell
    // being edited and not to a layout.
    cbTaskId = new QComboBox(rqgEsc);
    cbTaskId->setObjectName(QStringLiteral("cbTaskId"));
    cbTaskName = new QComboBox(rqgEsc);
    cbTaskName->setObjectName(QStringLiteral("cbTaskName"));
    cbQueue = new QComboBox(rqgEsc);
    cbQueue->setObjectName(QStringLiteral("cbQueue"));
    TellEqualItemsApart(cbQueue);
    sedDays = EscSpin(rqgEsc, QStringLiteral("sedDays"), MaxDays, 1, QString());
    // Hours and minutes reach up to the whole of MaxDays, so a delay may be typed in a single unit
    // and is carried into the larger ones afterwards.
    sedHours = EscSpin(rqgEsc, QStringLiteral("sedHours"), MaxDays * 24, 1, QString());
    sedMinutes = EscSpin(rqgEsc, QStringLiteral("sedMinutes"), MaxDays * 1440, 5, QString());
    for (QWidget *w : {static_cast<QWidget *>(cbTaskId), static_cast<QWidget *>(cbTaskName),
                       static_cast<QWidget *>(cbQueue), static_cast<QWidget *>(sedDays),
                       static_cast<QWidget *>(sedHours), static_cast<QWidget *>(sedMinutes)})
        w->hide();

    pnlDefault = new QWidget(pnlMain);
    pnlDefault->setObjectName(QStringLiteral("pnlDefault"));
    layout->addWidget(pnlDefault);
    lblDefault = new QLabel(QStringLiteral("Default escalation"), pnlDefault);
    lblDefault->setObjectName(QStringLiteral("lblDefault"));
    cbDefQueue = new QComboBox(pnlDefault);
    cbDefQueue->setObjectName(QStringLiteral("cbDefQueue"));
    TellEqualItemsApart(cbDefQueue);
    cbDefQueue->setToolTip(QStringLiteral("Queue or waiting list"));
    sedDefDays = EscSpin(pnlDefault, QStringLiteral("sedDefDays"), MaxDays, 1, EscHintCase(QStringLiteral("DAYS")));
    sedDefHours = EscSpin(pnlDefault, QStringLiteral("sedDefHours"), MaxDays * 24, 1, EscHintCase(QStringLiteral("HOURS")));
    sedDefMinutes =
        EscSpin(pnlDefault, QStringLiteral("sedDefMinutes"), MaxDays * 1440, 5, EscHintCase(QStringLiteral("MINUTES")));
    pnlDefault->setMinimumHeight(cbDefQueue->sizeHint().height() + 4);
    pnlDefault->setEnabled(FCanModify);

    // The grid: the rules of single task types of the chosen contact source type.
    FBinding = new TListEditor(rqgEsc);
    FBinding->FreeObject = [](TRQObject *) {}; // the list frees what leaves it
    FBinding->UseBatch = false;
    // The list also holds the default rules, which have no task type, and the rules of the other
    // source type; both are kept out of the grid, as are removed rules.
    FBinding->Shows = [this](const TRQObject &o) {
        const TEscalation &r = EscRule(o);
        return r.Task() && r.SourceType() == SourceType() && !o.IsRemoved();
    };
    // A new rule takes the source type chosen at that moment, which Shows compares later, and
    // starts at the minimum delay.
    FBinding->CreateObject = [this] {
        return new TEscalation(AreaFilter->OrgArea(), TEscalation::MinDelay, nullptr, SourceType(), nullptr);
    };
    // Builds the ID and the name column alike; both set the same task type and differ only in
    // text, width and matching.
    auto taskColumn = [this](const QString &Caption, QComboBox *Box, bool WithId) {
        TEditorColumn c;
        c.Caption = Caption;
        c.Editor = Box;
        c.Elastic = WithId ? 0 : 1;
        c.Text = [WithId](const TRQObject &o) {
            const TTask *t = EscRule(o).Task();
            return t ? (WithId ? t->DBName() : t->GuiName()) : QString();
        };
        // The task type can be chosen only while the rule is new; a stored rule keeps the one it
        // has.
        c.CanEdit = [](const TRQObject &o) { return o.IsNew(); };
        const auto taskChosen = [this](TRQObject &o, TTask *t) {
            EscRule(o).SetTask(t);
            if (!EscRule(o).Queue()) {
                // A new rule wants its queue next.
                TRQObject *rule = &o;
                // Delayed until control returns to the event loop, so the current edit can finish
                // first. The row is looked up again by its object because it may have moved or
                // gone by then, and the grid as context drops the call if it is destroyed.
                QTimer::singleShot(0, rqgEsc, [this, rule] {
                    const int row = rqgEsc->RowOf(rule);
                    if (row > 0 && rqgEsc->isVisible()) {
                        rqgEsc->GoToCell(2, row);
                        rqgEsc->Edit(2, row);
                    }
                });
            }
        };
        // Matches typed text, first hit wins. The ID column takes the full item or the ID alone:
        // for ID "A" and name "B", both "A: B" and "A" match. Text that matches nothing leaves the
        // rule as it was.
        c.Write = [this, WithId, taskChosen](TRQObject &o, const QString &Value) {
            for (TRQObject *t : FList->Tasks())
                if ((WithId ? EscTaskItem(t) : t->GuiName()) == Value || (WithId && t->DBName() == Value)) {
                    taskChosen(o, static_cast<TTask *>(t));
                    break;
                }
        };
        // The chosen item's task type itself: task types of equal names stay apart.
        c.WriteItem = [taskChosen](TRQObject &o, const QVariant &Item) {
            if (auto *t = static_cast<TTask *>(static_cast<TRQObject *>(Item.value<void *>())))
                taskChosen(o, t);
        };
        return c;
    };
    TEditorColumn queue;
    queue.Caption = QStringLiteral("Queue or waiting list");
    queue.Editor = cbQueue;
    queue.Text = [](const TRQObject &o) { return EscRule(o).Queue() ? EscRule(o).Queue()->GuiName() : QString(); };
    // The queue opens for editing once a task type is set, and the delay columns in turn once a
    // queue is set.
    queue.CanEdit = [](const TRQObject &o) { return EscRule(o).Task() != nullptr; };
    queue.Write = [this](TRQObject &o, const QString &Value) { EscRule(o).SetQueue(QueueOfText(Value)); };
    // The chosen item's queue itself: queues of equal names stay apart.
    queue.WriteItem = [](TRQObject &o, const QVariant &Item) {
        // The pointer was stored as a TRQObject, so it must be read back as one before the cast
        // down. The empty first item carries no pointer and clears the queue.
        EscRule(o).SetQueue(static_cast<TBasicDomain *>(static_cast<TRQObject *>(Item.value<void *>())));
    };
    std::vector<TEditorColumn> columns{taskColumn(QStringLiteral("ID"), cbTaskId, true),
                                       taskColumn(QStringLiteral("Task type"), cbTaskName, false), queue};
    const QStringList units{QStringLiteral("Days"), QStringLiteral("Hours"), QStringLiteral("Minutes")};
    TSpinEdit *spins[3] = {sedDays, sedHours, sedMinutes};
    for (int u = 0; u < 3; ++u) {
        TEditorColumn c;
        c.Caption = units.at(u);
        c.Editor = spins[u];
        c.Align = Qt::AlignRight;
        // Without a queue the delay has no meaning, so its cells stay blank whatever the rule
        // holds.
        c.Text = [u](const TRQObject &o) {
            return EscRule(o).Queue() ? DelayCellTexts(EscRule(o).Delay()).at(u) : QString();
        };
        c.CanEdit = [](const TRQObject &o) { return EscRule(o).Queue() != nullptr; };
        // Days past the most the delay holds are cut to it.
        c.OwnNumberRule = u == 0;
        // Replaces one unit of the present delay and recombines all three, so an excess carries
        // over: with 1 hour 30 minutes, typing 75 in Minutes makes 135 minutes, shown as 2 hours
        // 15.
        c.Write = [u](TRQObject &o, const QString &Value) {
            TDelayParts p = DelayParts(EscRule(o).Delay());
            const qint64 v = Value.toLongLong();
            // Bounded before narrowing to int, so a very long number cannot wrap around.
            const int value = int(qBound<qint64>(0, v, qint64(MaxDays) * 1440));
            (u == 0 ? p.Days : u == 1 ? p.Hours : p.Minutes) = value;
            if (u == 0 && p.Days > MaxDays)
                p.Days = MaxDays;
            EscRule(o).SetDelay(DelayOfParts(p));
        };
        columns.push_back(c);
    }
    // Prepares the shared editors for the row about to be edited; the boxes are refilled each time
    // because what they may offer depends on the rule and the source type.
    FBinding->EditorFor = [this](const TRQObject &o, int ACol) -> QWidget * {
        const TEscalation &rule = EscRule(o);
        if (ACol <= 1)
            FillTaskItems(&rule);
        else if (ACol == 2) {
            FillQueueItems(cbQueue);
            // Refilling drops the selection, so the rule's queue is selected again, found by
            // pointer and not by name. The cast to TRQObject gives the same address form the items
            // were stored with.
            if (rule.Queue())
                cbQueue->setCurrentIndex(cbQueue->findData(QVariant::fromValue<void *>(
                    static_cast<TRQObject *>(const_cast<TBasicDomain *>(rule.Queue())))));
        } else if (ACol == 5)
            sedMinutes->SetMinValue(rule.Delay() < 60 ? TEscalation::MinDelay : 0);
        return nullptr;
    };
    FBinding->SetColumns(columns);
    rqgEsc->AddSuperCaption(QStringLiteral("Delay"), 3, 3);
    rqgEsc->SetReadOnly(!FCanModify);
    rqgEsc->SetHideSelection(true);
    // The blank row's task-type lists offer what no row has yet; Add only when there is such a task type.
    const TAddEvent bindingAdd = rqgEsc->OnAdd();
    rqgEsc->SetOnAdd([this, bindingAdd](TRQGridFrame *Sender, int ARow, bool Query, TAddAction &Action) {
        if (!HasUnusedTask()) {
            Action = aaNone;
            return;
        }
        // A query only asks whether adding is possible, so the lists are filled just for a real
        // add.
        if (!Query)
            FillTaskItems(nullptr);
        bindingAdd(Sender, ARow, Query, Action);
    });
    const TCellEditEvent bindingEditor = rqgEsc->OnEditCell();
    rqgEsc->SetOnEditCell([this, bindingEditor](TRQGridFrame *Sender, int ACol, int ARow, QWidget *&Editor) {
        // The blank row has no object yet, so its task type lists are filled here without a rule.
        if (!rqgEsc->RQObjects(ARow) && ACol <= 1)
            FillTaskItems(nullptr);
        if (bindingEditor)
            bindingEditor(Sender, ACol, ARow, Editor);
    });
    rqgEsc->OnColResized = [this](TRQGridFrame *, int) { AlignDefaultPanel(); };
    rqgEsc->OnGridlineToggle = [this](TRQGridFrame *) { AlignDefaultPanel(); };

    connect(cbSourceType, &QComboBox::currentIndexChanged, this, [this] { SourceTypeChanged(); });
    // Filling the box also changes its index; the flag keeps those changes from being written into
    // the default rule.
    connect(cbDefQueue, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            DefaultQueueChanged();
    });
    for (TSpinEdit *s : {sedDefDays, sedDefHours, sedDefMinutes})
        connect(s, &QLineEdit::editingFinished, this, [this] { DefaultDelayEdited(); });

    // The area may change only when the present rules are saved; a failed save keeps the user on
    // the old area with the edits intact.
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) {
        if (Allow)
            Allow = Save();
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool) { LoadArea(); };
    // A modal result of 0 keeps the dialog open after a failed save.
    SetClickHandler(btnOK, [this] {
        if (!Save())
            SetModalResult(0);
    });
    LoadArea();
}

// The list is a member and dies before the child widgets, which the base class deletes later. Grid
// and binding must therefore let go of its rules here, and the source type box is silenced so that
// clearing it does not start a refill.
TErrandEscForm::~TErrandEscForm()
{
    rqgEsc->HideEditor();
    rqgEsc->Clear();
    FBinding->SetList(nullptr);
    cbSourceType->blockSignals(true);
    cbSourceType->clear();
}

int TErrandEscForm::SourceType() const
{
    return cbSourceType->currentData().toInt();
}

TEscalation *TErrandEscForm::DefaultRule() const
{
    return FList->GetDef(SourceType());
}

// The editor, the rows and the binding are released before loading, as they point to rules the
// load may replace. After a failed load the error is shown and the view is still bound and
// refreshed.
void TErrandEscForm::LoadArea()
{
    rqgEsc->HideEditor();
    rqgEsc->Clear();
    FBinding->SetList(nullptr);
    if (TOrgArea *area = AreaFilter->OrgArea()) {
        try {
            FList->LoadFromDB(area);
        } catch (const std::exception &e) {
            RunMessageBox(QMessageBox::Critical, GetExceptionMessage(e), QMessageBox::Ok, QMessageBox::Ok);
        }
    }
    FBinding->SetList(FList.get());
    SourceTypeChanged();
}

// Offers the queues of the current source type after an empty item for "no queue". The previous
// flag value is restored instead of false, so a caller that is itself filling stays guarded.
void TErrandEscForm::FillQueueItems(QComboBox *Box)
{
    const bool filling = FFilling;
    FFilling = true;
    Box->clear();
    Box->addItem(QString()); // no queue
    for (TRQObject *q : FList->GetDomains(SourceType()))
        Box->addItem(q->GuiName(), QVariant::fromValue<void *>(q));
    FFilling = filling;
}

// Finds a queue by its name alone, so the first of several equal names wins; WriteItem is the path
// that tells them apart. Empty or unknown text gives null.
TBasicDomain *TErrandEscForm::QueueOfText(const QString &Text) const
{
    if (Text.isEmpty())
        return nullptr;
    for (TRQObject *q : FList->GetDomains(SourceType()))
        if (q->GuiName() == Text)
            return static_cast<TBasicDomain *>(q);
    return nullptr;
}

// True as soon as one task type has no live rule for the current source type. A removed rule frees
// its task type again, and a rule of the other source type does not occupy it.
bool TErrandEscForm::HasUnusedTask() const
{
    for (TRQObject *t : FList->Tasks()) {
        bool used = false;
        for (TRQObject *o : *FList) {
            const TEscalation &r = EscRule(*o);
            if (r.Task() == t && r.SourceType() == SourceType() && !o->IsRemoved())
                used = true;
        }
        if (!used)
            return true;
    }
    return false;
}

// Offers the task types without a rule for this source type. The given rule does not count as a
// user, so its own task type stays in the list and is selected; with null, only unused ones
// remain.
void TErrandEscForm::FillTaskItems(const TEscalation *Rule)
{
    cbTaskId->clear();
    cbTaskName->clear();
    for (TRQObject *t : FList->Tasks()) {
        bool used = false;
        for (TRQObject *o : *FList) {
            const TEscalation &r = EscRule(*o);
            if (&r != Rule && r.Task() == t && r.SourceType() == SourceType() && !o->IsRemoved())
                used = true;
        }
        if (used)
            continue;
        // Both boxes are filled in step, so an index means the same task type in either.
        cbTaskId->addItem(EscTaskItem(t), QVariant::fromValue<void *>(t));
        cbTaskName->addItem(t->GuiName(), QVariant::fromValue<void *>(t));
        if (Rule && Rule->Task() == t) {
            cbTaskId->setCurrentIndex(cbTaskId->count() - 1);
            cbTaskName->setCurrentIndex(cbTaskName->count() - 1);
        }
    }
}

// Refills both queue boxes first, since the queues depend on the source type, then the grid and
// the default panel. The alignment comes last because it reads the column widths that FitColumns
// has just set.
void TErrandEscForm::SourceTypeChanged()
{
    FillQueueItems(cbQueue);
    FillQueueItems(cbDefQueue);
    rqgEsc->HideEditor();
    FBinding->Fill(true);
    rqgEsc->FitColumns(true, true);
    if (FList->OrgArea()) {
        TEscalation *def = DefaultRule();
        FFilling = true;
        cbDefQueue->setCurrentIndex(def->Queue() ? qMax(0, cbDefQueue->findData(QVariant::fromValue<void *>(
                                                               static_cast<TRQObject *>(def->Queue()))))
                                                 : 0);
        FFilling = false;
    }
    // Called directly because the index changes above were held back by the flag.
    DefaultQueueChanged();
    AlignDefaultPanel();
}

// Takes the box's queue into the default rule, if the user may modify it, and shows the rule's
// delay. The spin boxes are hidden while there is no queue or no loaded area.
void TErrandEscForm::DefaultQueueChanged()
{
    TEscalation *def = FList->OrgArea() ? DefaultRule() : nullptr;
    if (def && FCanModify)
        def->SetQueue(
            static_cast<TBasicDomain *>(static_cast<TRQObject *>(cbDefQueue->currentData().value<void *>())));
    const bool withQueue = def && def->Queue();
    const TDelayParts p = withQueue ? DelayParts(def->Delay()) : TDelayParts{};
    TSpinEdit *spins[3] = {sedDefDays, sedDefHours, sedDefMinutes};
    const int values[3] = {p.Days, p.Hours, p.Minutes};
    for (int i = 0; i < 3; ++i) {
        spins[i]->blockSignals(true);
        spins[i]->SetValue(values[i]);
        spins[i]->blockSignals(false);
        spins[i]->setVisible(withQueue);
    }
}

// Normalises what was typed: 25 hours and 90 minutes make 1590 minutes and come back as 1 day, 2
// hours, 30 minutes. Empty or non-numeric text counts as 0.
void TErrandEscForm::DefaultDelayEdited()
{
    TEscalation *def = FList->OrgArea() ? DefaultRule() : nullptr;
    if (!def || !def->Queue())
        return;
    TDelayParts p{sedDefDays->text().toInt(), sedDefHours->text().toInt(), sedDefMinutes->text().toInt()};
    if (p.Days > MaxDays)
        p.Days = MaxDays;
    def->SetDelay(DelayOfParts(p));
    // Read back from the rule and not from the typed parts, so the boxes show the delay that was
    // really kept.
    const TDelayParts back = DelayParts(def->Delay());
    TSpinEdit *spins[3] = {sedDefDays, sedDefHours, sedDefMinutes};
    const int values[3] = {back.Days, back.Hours, back.Minutes};
    for (int i = 0; i < 3; ++i) {
        spins[i]->blockSignals(true);
        spins[i]->SetValue(values[i]);
        spins[i]->blockSignals(false);
    }
}

void TErrandEscForm::AlignDefaultPanel()
{
    // Under the grid's queue and delay columns, as wide as they are.
    const int line = rqgEsc->Gridlines() ? 1 : 0;
    // Both origins are mapped to pnlMain to get the grid's offset from the panel, then the two
    // task type columns are skipped. With no offset, widths 60 and 200 and gridlines on, the queue
    // box starts at 262.
    int x = rqgEsc->mapTo(pnlMain, QPoint(0, 0)).x() - pnlDefault->mapTo(pnlMain, QPoint(0, 0)).x() +
            rqgEsc->ColWidth(0) + rqgEsc->ColWidth(1) + 2 * line;
    const int h = cbDefQueue->sizeHint().height();
    lblDefault->setGeometry(0, 2, qMax(0, x - 4), h);
    QWidget *controls[4] = {cbDefQueue, sedDefDays, sedDefHours, sedDefMinutes};
    for (int c = 0; c < 4; ++c) {
        // Each control takes its column plus one gridline, so the next starts where the next
        // column does; this relies on the delay columns following the queue at index 2.
        const int w = rqgEsc->ColWidth(2 + c) + line;
        controls[c]->setGeometry(x, 2, w, h);
        x += w;
    }
}

// Returns true when nothing is left unsaved, which lets the area change or the dialog close; false
// means the error was already shown.
bool TErrandEscForm::Save()
{
    // Must come before the IsSaved test: text still in an open cell editor is not in the rule yet
    // and would be missed.
    rqgEsc->CommitEditor();
    if (FList->IsSaved())
        return true;
    try {
        FList->SaveAll2DB(true);
    } catch (const std::exception &e) {
        RunMessageBox(QMessageBox::Critical,
                      messagedialogs_detail::Format(QStringLiteral("The change could not be saved because: %1"),
                                                    GetExceptionMessage(e)),
                      QMessageBox::Ok, QMessageBox::Ok);
        // The rows are redrawn after a failure too, so the grid shows the rules as the attempt
        // left them.
        FBinding->Refresh();
        return false;
    }
    FBinding->Refresh();
    return true;
}
