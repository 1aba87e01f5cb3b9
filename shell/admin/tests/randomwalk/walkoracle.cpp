// The random walk's oracle: what a window showed at an accepted OK or Apply, compared with the window
// opened again or after a restart; Escape on a question; the work at the start; written-out steps; the
// find bar and an emptied number before the end; the screen fit; the dialogs a window opens, compared
// with the same dialog opened again.
#include "walker.h"

#include "shell/kit/findbar.h"

#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QTableWidget>

namespace randomwalk {

// --- The oracle ---------------------------------------------------------------------------------
// The drop-downs and radio buttons seen choosing what their window shows (window class/key), for
// the run: they are chosen again before a comparison and are no values of their own.
QSet<QString> &TWalker::Choosers()
{
    static QSet<QString> choosers;
    return choosers;
}

// A choice the walk made in the window: when more than the control changed, it is a chooser.
void TWalker::LearnChooser(QWidget *window, QWidget *control)
{
    if (!FPreStep || window != FWindow || !control || QApplication::activeModalWidget() != window ||
        FModalChanges != FPreStepChanges)
        return;
    const QString key = WidgetKey(window, control);
    if (Choosers().contains(FPreStep->Window + QLatin1Char('/') + key))
        return; // (known already: nothing to learn)
    QStringList changed = CompareSnapshots(*FPreStep, TakeSnapshot(window), 1000);
    changed.removeIf([&key](const QString &line) { return line.startsWith(key + QLatin1Char(':')); });
    if (!changed.isEmpty())
        Choosers().insert(FPreStep->Window + QLatin1Char('/') + key);
}

// The window's hiding after OK keeps what it showed; its tab bars tell which tabs were shown.
void TWalker::WatchWindow(QWidget *window)
{
    window->installEventFilter(this);
    FTabsShown.clear();
    for (QTabBar *bar : window->findChildren<QTabBar *>()) {
        if (bar->window() != window)
            continue;
        const QString key = WidgetKey(window, bar);
        FTabsShown[key] << bar->currentIndex();
        connect(bar, &QTabBar::currentChanged, this, [this, key](int i) {
            if (!FTabsShown[key].contains(i))
                FTabsShown[key] << i;
        });
    }
}

TWindowSnapshot TWalker::Shoot(QWidget *window)
{
    TWindowSnapshot shot = TakeSnapshot(window);
    if (FOpenShot)
        MarkOpened(shot, *FOpenShot);
    shot.Tabs = FTabsShown;
    for (QTabBar *bar : window->findChildren<QTabBar *>()) {
        const QString key = WidgetKey(window, bar);
        if (bar->window() == window && shot.Tabs.contains(key)) {
            shot.Tabs[key].removeAll(bar->currentIndex());
            shot.Tabs[key] << bar->currentIndex();
        }
    }
    return shot;
}

// The rows a window showed when it was opened, kept in a shot of it (a grid read sorted may show the
// others elsewhere).
void TWalker::MarkOpened(TWindowSnapshot &shot, const TWindowSnapshot &opened)
{
    if (opened.Window != shot.Window)
        return;
    for (auto it = shot.Grids.begin(); it != shot.Grids.end(); ++it) {
        const auto was = opened.Grids.constFind(it.key());
        if (was == opened.Grids.cend())
            continue;
        it->OpenedKnown = true;
        for (const TGridRowShot &row : was->Rows)
            it->Opened.insert(OpenedRow(row));
    }
}

bool TWalker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && watched == FDialog && FDialogAtOk && FDialogAtOkChanges == FModalChanges) {
        auto *d = qobject_cast<QDialog *>(FDialog.data());
        if (d && IsOkResult(d->result()) && FDialogOpener.Valid()) {
            FDialogExpect = std::move(FDialogAtOk);
            FDialogExpectOpener = FDialogOpener;
            FDialogExpectRows = FDialogRows;
            // A picker, opened for a row's cell: one list to pick from (read-only), beside at most a filter
            // line and a choice of what it lists. Its current row is the value its OK takes.
            FDialogPick.clear();
            QList<const TRQGridFrame *> grids;
            for (const TRQGridFrame *g : d->findChildren<TRQGridFrame *>())
                if (g->window() == d && g->isVisible())
                    grids << g;
            if (FDialogOpener.View && grids.size() == 1 && grids.first()->ReadOnly() &&
                FDialogExpect->Values.size() <= 2)
                FDialogPick << WidgetKey(d, grids.first());
            FDialogStage = 0;
            Log(QStringLiteral("OK accepted in %1: what it shows is kept, to compare when it is opened again")
                    .arg(Describe(d)));
        }
        FDialogAtOk.reset();
    }
    if (event->type() == QEvent::Hide && watched == FWindow && (FPhase == Walking || FPhase == Ending) &&
        !FCloseToCheck && FSpec.Compare) {
        auto *d = qobject_cast<QDialog *>(FWindow.data());
        if (d && IsOkResult(d->result()))
            CheckFitsScreen(FWindow);
        if (d && IsOkResult(d->result()) && FPreOk && FPreOkChanges == FModalChanges && !FEmptiedShows.isEmpty())
            Fail(FEmptiedShows);
        if (d && IsOkResult(d->result()) && FPreOk && FPreOkChanges == FModalChanges) {
            FExpect = std::move(FPreOk);
            FPreOk.reset();
            FExpectWhy = QStringLiteral("OK");
            Log(QStringLiteral("OK accepted: what the window shows is kept (%1 values, %2 grids; %3x%4 px)")
                    .arg(FExpect->Values.size())
                    .arg(FExpect->Grids.size())
                    .arg(FWindow->width())
                    .arg(FWindow->height()));
            if (qEnvironmentVariableIsSet("QUOR_WALK_SHOW_KEPT")) {
                for (auto it = FExpect->Values.cbegin(); it != FExpect->Values.cend(); ++it)
                    Log(QStringLiteral("  %1 = %2").arg(it.key(), Quoted(it.value())));
                for (auto it = FExpect->Grids.cbegin(); it != FExpect->Grids.cend(); ++it)
                    Log(QStringLiteral("  %1: %2 rows (%3 hidden by the find bar), current: %4")
                            .arg(it.key())
                            .arg(it->Rows.size())
                            .arg(it->Filtered)
                            .arg(it->CurrentRow.join(QLatin1Char('|')).left(60)));
            for (auto it = FExpect->Grids.cbegin(); it != FExpect->Grids.cend(); ++it)
                for (const TGridRowShot &row : it->Rows)
                    Log(QStringLiteral("    %1%2").arg(row.Hidden ? QStringLiteral("(hidden) ") : QString(),
                                                      row.Cells.join(QLatin1Char('|')).left(80)));
            }
        }
    }
    return false;
}

// The window opened again: made to show what it showed (the areas, tabs and rows), then compared.
// A drop-down or radio button that differs is chosen as it was: when that changes what the window
// shows, it was a choice of what to show (an area, a kind of objects); when not, its difference
// stands.
void TWalker::Verify()
{
    if (FVerifyStage == 1 || FVerifyStage == 3) {
        // Again while it changes something (a row chosen in one grid fills another), at most 3 times.
        // A copy: a question the alignment brings up ends the comparison (and frees what it kept) from
        // within.
        const TWindowSnapshot expect = *FExpect;
        const QStringList done = AlignWindowTo(FWindow, expect, FAlignPasses == 0 && FVerifyStage == 1);
        if (!FExpect || FVerifyStage == 0)
            return;
        if (FVerifyStage == 1 && FAlignPasses == 0)
            Log(QStringLiteral("compare with what %1 saved%2")
                    .arg(FExpectWhy, done.isEmpty() ? QString() : QStringLiteral("; choose ") + done.join(QStringLiteral(", "))));
        else if (!done.isEmpty())
            Log(QStringLiteral("choose ") + done.join(QStringLiteral(", ")));
        if (!done.isEmpty() && ++FAlignPasses < 3)
            return;
        FAlignPasses = 0;
        ++FVerifyStage;
        return;
    }
    // A window that shows a chosen row after a pause (a single-shot timer of its own running) is
    // given the pause, within 3 s.
    if (Settling(FWindow)) {
        if (!FSettleSince.isValid())
            FSettleSince.start();
        if (FSettleSince.elapsed() < 3000) {
            FTimer.start(10);
            return;
        }
    }
    FSettleSince.invalidate();
    TWindowSnapshot now = Shoot(FWindow);
    if (FVerifyStage == 4 && FBeforeChoice) {
        // After a choice: did it change anything else? Then it chose what the window shows; if not,
        // it is put back and compared as a value.
        QStringList changed = CompareSnapshots(*FBeforeChoice, now, 1000);
        changed.removeIf([this](const QString &line) { return line.startsWith(FChoice + QLatin1Char(':')); });
        if (!changed.isEmpty()) {
            Log(QStringLiteral("%1 chooses what the window shows").arg(FChoice));
            Choosers().insert(FExpect->Window + QLatin1Char('/') + FChoice);
            FBeforeChoice.reset();
        } else {
            const QString back = FBeforeChoice->Values.value(FChoice);
            FBeforeChoice.reset();
            // Nothing else changed: a choice between views of the same content or a value of its own;
            // it is given the benefit of the doubt (the values it would show are compared anyway).
            Log(QStringLiteral("%1 shows the same either way: left out").arg(FChoice));
            FExpect->Values.remove(FChoice);
        }
    }
    QList<QPair<QString, QString>> choices = ChoicesToMake(FWindow, *FExpect, now);
    choices.removeIf([this](const QPair<QString, QString> &c) { return FTried.contains(c.first); });
    // The controls known to choose what the window shows first.
    std::stable_partition(choices.begin(), choices.end(), [this](const QPair<QString, QString> &c) {
        return Choosers().contains(FExpect->Window + QLatin1Char('/') + c.first);
    });
    if (!choices.isEmpty() && FTried.size() < 6 && !CompareSnapshots(*FExpect, now, 12, false, true).isEmpty()) {
        FChoice = choices.first().first;
        FTried << FChoice;
        FBeforeChoice = now;
        Log(QStringLiteral("choose \"%1\" in %2").arg(choices.first().second, FChoice));
        MakeChoice(FWindow, QString(FChoice), choices.first().second);
        // (A question the choice brings up may have ended the comparison meanwhile.)
        if (FExpect && FVerifyStage != 0)
            FVerifyStage = 3;
        return;
    }
    for (const QString &chooser : Choosers())
        if (chooser.startsWith(FExpect->Window + QLatin1Char('/')))
            FExpect->Values.remove(chooser.mid(FExpect->Window.size() + 1));
    const QStringList diff = CompareSnapshots(*FExpect, now, 12, false, true);
    // A window may be caught in the middle of showing a row (a load of its own that lets events
    // through): a difference counts once it is still there after two pauses.
    if (!diff.isEmpty() && FLookedAgain < 2) {
        ++FLookedAgain;
        FTimer.start(100);
        return;
    }
    FLookedAgain = 0;
    ++FResult.Compared;
    FResult.Restarted += FRestarted ? 1 : 0;
    if (!diff.isEmpty())
        Fail(QStringLiteral("the window opened again%1 does not show what %2 saved: %3")
                 .arg(FRestarted ? QStringLiteral(" after a restart") : QString(), FExpectWhy,
                      diff.join(QStringLiteral("; "))));
    else
        Log(QStringLiteral("the same as saved"));
    FExpect.reset();
    FTried.clear();
    FVerifyStage = 0;
    if (FPhase == Ending || FResult.StepsTaken >= FSpec.Steps) {
        // The walk is over: the window is left as it is.
        FFinalChecked = true;
        FPhase = Ending;
        FEnd = TWalkEnd::Cancel;
        FEndAttempts = 0;
    }
}

bool TWalker::Settling(QWidget *window)
{
    if (TWalkApplication::InsideProgramCode())
        return true;
    for (QTimer *t : window->findChildren<QTimer *>())
        if (t->isActive() && t->isSingleShot() && t->interval() > 0)
            return true;
    return false;
}

// After Apply the window is closed to look (no question answered Yes, no step in it).
void TWalker::CloseToCheck(QWidget *modal)
{
    if (++FCloseAttempts > 6) {
        Log(QStringLiteral("the window did not close to compare: no comparison"));
        FCloseToCheck = false;
        FExpect.reset();
        return;
    }
    if (modal != FWindow) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            QAbstractButton *no = box->button(QMessageBox::No);
            if (!no)
                no = box->button(QMessageBox::Cancel);
            Log(QStringLiteral("answer %1 with %2").arg(Quoted(box->text().simplified()), Describe(no)));
            if (no)
                no->click();
            else
                QTest::keyClick(box, Qt::Key_Escape);
        } else if (auto *d = qobject_cast<QDialog *>(modal)) {
            Log(QStringLiteral("Escape in %1").arg(Describe(modal)));
            d->reject();
        }
        return;
    }
    QAbstractButton *cancel = nullptr;
    if (auto *f = qobject_cast<TStandardForm *>(modal))
        cancel = f->btnCancel;
    if (!cancel || !cancel->isVisible() || !cancel->isEnabled())
        cancel = ButtonByText(modal, {QStringLiteral("Cancel"), QStringLiteral("Close")});
    if (cancel) {
        Click(cancel);
    } else {
        Log(QStringLiteral("Escape in %1").arg(Describe(modal)));
        QTest::keyClick(modal, Qt::Key_Escape);
    }
}

// Apply clicked in the window: accepted when it asked nothing and the window stays.
void TWalker::AfterApply(int changesBefore)
{
    if (!FWindow || QApplication::activeModalWidget() != FWindow || FModalChanges != changesBefore ||
        FPhase != Walking || !OracleChance(FSpec.CheckShare) || !OpenCellEditor(FWindow).isEmpty() ||
        Settling(FWindow))
        return;
    // Apply saves the rows the find bar shows; while it hides changes the window says so, and they wait
    // for OK.
    for (const QLabel *warning : FWindow->findChildren<QLabel *>(QStringLiteral("imgWarning")))
        if (warning->isVisible() && warning->toolTip().contains(QLatin1String("only saves visible rows"))) {
            Log(QStringLiteral("Apply accepted with changes the find bar hides (they wait for OK): no comparison"));
            return;
        }
    FExpect = Shoot(FWindow);
    FExpectWhy = QStringLiteral("Apply");
    FCloseToCheck = true;
    FCloseAttempts = 0;
    Log(QStringLiteral("Apply accepted: the window is closed to compare what it shows"));
}

// A question with a Cancel over the window, asked by the step just taken in it: Escape, and the
// window must be as before the step.
bool TWalker::EscapeQuestion(QWidget *modal)
{
    auto *box = qobject_cast<QMessageBox *>(modal);
    // A window about to change by itself when the step began (a row left, removed by a timer) is not
    // compared with what it showed then.
    if (!box || !FPreStep || FPreStepChanges + 1 != FModalChanges || ModalDepth() != 2 || !FWindow ||
        !FWindow->isVisible() || FPreStepSettling)
        return false;
    // A question (Yes or No) with a Cancel: a refusal's OK and Cancel (OK opens the editor again,
    // Cancel puts the old value back and lets the step go on) is none.
    bool cancel = false;
    bool question = false;
    for (QAbstractButton *b : box->buttons()) {
        cancel = cancel || box->buttonRole(b) == QMessageBox::RejectRole;
        question = question || box->buttonRole(b) == QMessageBox::YesRole || box->buttonRole(b) == QMessageBox::NoRole;
    }
    if (!cancel || !question || !OracleChance(FSpec.EscapeShare))
        return false;
    Log(QStringLiteral("Escape at the question %1").arg(Quoted(box->text().simplified())));
    FEscapeBefore = std::move(FPreStep);
    FPreStep.reset();
    FEscapeChanges = FModalChanges;
    FEscapeQuestion = box->text().simplified();
    FEscapeAnswer.clear();
    FEscapeCancelled = true; // until a button says otherwise
    connect(box, &QMessageBox::buttonClicked, this, [this, box](QAbstractButton *b) {
        FEscapeAnswer = b->text().remove(QLatin1Char('&'));
        FEscapeCancelled = box->buttonRole(b) == QMessageBox::RejectRole;
        if (!FEscapeCancelled)
            FEscapeAnswer += QStringLiteral(", not Cancel");
    });
    QPointer<QMessageBox> guard(box);
    QTest::keyClick(box, Qt::Key_Escape);
    if (guard && guard->isVisible()) {
        Fail(QStringLiteral("Escape did not answer the question %1").arg(Quoted(FEscapeQuestion)));
        FEscapeBefore.reset();
    }
    return true;
}

void TWalker::CompareAfterEscape()
{
    // Escape that gave an answer of its own (No, where the question's other way out is no Cancel) did
    // what that answer does: a deleted row kept, say. Only a Cancel leaves the window as it was.
    if (FModalChanges == FEscapeChanges + 1 && !FEscapeCancelled) {
        Log(QStringLiteral("Escape answered %1: no comparison, the answer does what it does").arg(FEscapeAnswer));
    } else if (FModalChanges == FEscapeChanges + 1) {
        const QStringList diff = CompareSnapshots(*FEscapeBefore, TakeSnapshot(FWindow), 12, true);
        if (!diff.isEmpty())
            Fail(QStringLiteral("after Escape on the question %1 (it answered %2) the window is not as before: %3")
                     .arg(Quoted(FEscapeQuestion), FEscapeAnswer, diff.join(QStringLiteral("; "))));
    }
    FEscapeBefore.reset();
}

// The walk starts where an administrator is after some work: a new object typed on a grid's blank
// row (its first typed cell, a plausible value, another if refused) and applied.
void TWalker::Work(QWidget *modal)
{
    if (modal != FWindow) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            Log(QStringLiteral("work: Escape at %1").arg(Quoted(box->text().simplified())));
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (auto *d = qobject_cast<QDialog *>(modal)) {
            Log(QStringLiteral("work: Escape in %1").arg(Describe(modal)));
            d->reject();
        }
        return;
    }
    if (FWorkStage == 2) {
        // Typed: a new row came, or another value is tried.
        if (FWorkGrid && FWorkGrid->RowCount() > FWorkRows) {
            FWorkStage = 3;
        } else if (++FWorkTries >= 4) {
            Log(QStringLiteral("work: no value was taken"));
            FWorkStage = 0;
            return;
        } else {
            FWorkStage = 1;
        }
    }
    if (FWorkStage == 3) {
        FWorkStage = 0;
        if (QAbstractButton *apply = ButtonByText(modal, {QStringLiteral("Apply")})) {
            const int changes = FModalChanges;
            Click(apply);
            AfterApply(changes);
        }
        return;
    }
    TRQGridFrame *grid = nullptr;
    int col = -1;
    for (TRQGridFrame *g : Visible<TRQGridFrame>(modal)) {
        if (!g->EmptyEnding() || g->ReadOnly() || g->RowCount() < 2 || !g->Grid()->isVisible())
            continue;
        const int blank = g->RowCount() - 1;
        if (!g->RowIsBlank(blank))
            continue;
        for (int c = 0; c < g->ColCount() && col < 0; ++c)
            if (qobject_cast<QLineEdit *>(g->Control(c)) && !g->IsCheckBox(c) && g->IsCellEditable(c, blank))
                col = c;
        if (col >= 0) {
            grid = g;
            break;
        }
    }
    if (!grid) {
        Log(QStringLiteral("work: no blank row to add on"));
        FWorkStage = 0;
        return;
    }
    const QString values[] = {QStringLiteral("walk%1").arg(FSpec.Seed % 1000),
                              QStringLiteral("+46405551%1").arg(FSpec.Seed % 900 + 100),
                              QStringLiteral("W%1").arg(FSpec.Seed % 90 + 10), QStringLiteral("7")};
    const QString value = values[FWorkTries % 4];
    FWorkGrid = grid;
    FWorkRows = grid->RowCount();
    QAbstractItemView *view = grid->Grid();
    const QModelIndex index = view->model()->index(view->model()->rowCount() - 1, col); // the blank row
    view->scrollTo(index);
    const QRect r = view->visualRect(index);
    FWorkStage = 2;
    if (!r.isValid()) {
        FWorkStage = 0;
        return;
    }
    Log(QStringLiteral("work: type %1 into the blank row of %2, column \"%3\", and Enter")
            .arg(Quoted(value), Describe(grid), grid->Captions(col)));
    ActivateWindow(modal);
    const int changes = FModalChanges;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    if (FModalChanges != changes || QApplication::activeModalWidget() != modal)
        return;
    // F2 opens the cell's editor (typing on a grid with none open goes to its find bar).
    QTest::keyClick(view, Qt::Key_F2);
    if (FModalChanges != changes || QApplication::activeModalWidget() != modal)
        return;
    Type(modal, value);
    if (FModalChanges != changes || QApplication::activeModalWidget() != modal)
        return;
    if (QWindow *handle = modal->windowHandle())
        QTest::keyClick(handle, Qt::Key_Return);
}

// The oracle's own steps go where they are meant: the window is made active first.
void TWalker::ActivateWindow(QWidget *window)
{
    if (QApplication::activeWindow() != window) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }
}

// One step of a written-out walk.
void TWalker::ScriptStep(QWidget *modal)
{
    const QString step = FScript.takeFirst();
    ActivateWindow(modal);
    static const QRegularExpression typeInto(QStringLiteral("^type (.*) into (\\S+)$"));
    static const QRegularExpression choose(QStringLiteral("^choose (.*) in (\\S+)$"));
    static const QRegularExpression cellIn(QStringLiteral("^cell (.*) in (\\S+)$"));
    if (const auto m = typeInto.match(step); m.hasMatch()) {
        auto *w = modal->findChild<QWidget *>(m.captured(2));
        if (!w) {
            Fail(QStringLiteral("script: no %1 in the window").arg(m.captured(2)));
            return;
        }
        w->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        Log(QStringLiteral("type %1 into %2").arg(Quoted(m.captured(1)), Describe(w)));
        Type(modal, m.captured(1));
    } else if (const auto g = cellIn.match(step); g.hasMatch()) {
        auto *grid = modal->findChild<TRQGridFrame *>(g.captured(2));
        QAbstractItemView *view = grid ? grid->Grid() : nullptr;
        QModelIndex at;
        for (int r = 0; view && r < view->model()->rowCount() && !at.isValid(); ++r)
            for (int c = 0; c < view->model()->columnCount() && !at.isValid(); ++c)
                if (view->model()->index(r, c).data().toString() == g.captured(1))
                    at = view->model()->index(r, c);
        if (!at.isValid()) {
            Fail(QStringLiteral("script: no cell %1 in %2").arg(g.captured(1), g.captured(2)));
            return;
        }
        view->scrollTo(at);
        Log(QStringLiteral("click cell \"%1\" of %2").arg(g.captured(1), Describe(grid)));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(at).center());
    } else if (step == QLatin1String("wait")) {
        // The window's own pause (a find bar following the typing): the next step comes after it.
        LetFindBarsFollow(modal);
    } else if (step.startsWith(QLatin1String("type "))) {
        Log(QStringLiteral("type %1 at %2").arg(Quoted(step.mid(5)), Describe(QApplication::focusWidget())));
        Type(modal, step.mid(5));
    } else if (const auto c = choose.match(step); c.hasMatch()) {
        auto *box = modal->findChild<QComboBox *>(c.captured(2));
        const int i = box ? box->findText(c.captured(1)) : -1;
        if (i < 0) {
            Fail(QStringLiteral("script: no %1 in %2").arg(c.captured(1), c.captured(2)));
            return;
        }
        Log(QStringLiteral("choose \"%1\" in %2").arg(c.captured(1), Describe(box)));
        box->setFocus(Qt::OtherFocusReason);
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
    } else if (step.startsWith(QLatin1String("key "))) {
        const QString name = step.mid(4);
        const QKeySequence seq(name);
        if (seq.isEmpty()) {
            Fail(QStringLiteral("script: no key %1").arg(name));
            return;
        }
        Log(QStringLiteral("key %1").arg(name));
        const QKeyCombination k = seq[0];
        if (QWindow *handle = modal->windowHandle())
            QTest::keyClick(handle, k.key(), k.keyboardModifiers());
    } else if (step.startsWith(QLatin1String("click "))) {
        QAbstractButton *b = ButtonByText(modal, {step.mid(6)});
        if (!b) {
            Fail(QStringLiteral("script: no button %1").arg(step.mid(6)));
            return;
        }
        Click(b);
    } else if (step.startsWith(QLatin1String("tab "))) {
        for (QTabBar *bar : Visible<QTabBar>(modal)) {
            for (int i = 0; i < bar->count(); ++i) {
                if (bar->tabText(i).remove(QLatin1Char('&')) == step.mid(4)) {
                    Log(QStringLiteral("tab \"%1\"").arg(step.mid(4)));
                    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                    return;
                }
            }
        }
        Fail(QStringLiteral("script: no tab %1").arg(step.mid(4)));
    } else {
        Fail(QStringLiteral("script: a step not known: ") + step);
    }
}

// --- The work before the end --------------------------------------------------------------------
// Before an ending OK or Apply, in seeded shares of the walks: the find bar used as a user uses it (a
// cell clicked, the start of another row's text typed, Enter, then the bar closed or its criterion
// deleted), and a number cell emptied (its editor opened, Ctrl+A, Backspace, Enter). One stage a step.
bool TWalker::WorkBeforeEnd(QWidget *modal)
{
    if (!FSpec.Active || !FSpec.Script.isEmpty() || FEndWorkStage < 0 || (FEnd != TWalkEnd::Ok && FEnd != TWalkEnd::Apply) ||
        FEndAttempts > 0 || modal != FWindow)
        return false;
    if (FEndWorkStage == 0) {
        FEndWorkFind = int(FEndRng() % 100) < FSpec.FindShare;
        FEndWorkEmpty = int(FEndRng() % 100) < FSpec.EmptyShare;
        FEndWorkStage = 1;
    }
    ActivateWindow(modal);
    if (FEndWorkStage == 1) {
        FEndWorkStage = 2;
        if (FEndWorkFind && FindBarType(modal))
            return true;
    }
    if (FEndWorkStage == 2) {
        FEndWorkStage = 3;
        if (FFindGrid && FFindGrid->Filter()) {
            // Closed (Escape), or its criterion emptied (Backspace in its editor, Delete on the bar).
            const bool close = FEndRng() % 2 == 0;
            QTableWidget *table = FFindGrid->FindBar()->Table();
            QLineEdit *editor = FFindGrid->FindBar()->CellEditor();
            const bool editing = editor && editor->isVisible();
            Log(QStringLiteral("find bar of %1: %2")
                    .arg(Describe(FFindGrid), close      ? QStringLiteral("Escape closes it")
                                              : editing ? QStringLiteral("Ctrl+A, Backspace empties its criterion")
                                                        : QStringLiteral("Delete empties its criterion")));
            if (close) {
                QTest::keyClick(editing ? static_cast<QWidget *>(editor) : table, Qt::Key_Escape);
            } else if (editing) {
                QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(editor, Qt::Key_Backspace);
                LetFindBarsFollow(modal);
            } else {
                table->setFocus(Qt::OtherFocusReason);
                QTest::keyClick(table, Qt::Key_Delete);
            }
            FFindGrid = nullptr;
            return true;
        }
    }
    if (FEndWorkStage == 3) {
        FEndWorkStage = -1;
        if (FEndWorkEmpty && EmptyNumberCell(modal))
            return true;
    }
    FEndWorkStage = -1;
    return false;
}

namespace {

// The last row with an object or a text (the blank row at the end aside).
int LastRow(const TRQGridFrame *grid)
{
    const int last = grid->RowCount() - 1;
    return last >= TRQGridFrame::FixedRows() && grid->RowIsBlank(last) ? last - 1 : last;
}

QModelIndex ViewIndex(TRQGridFrame *grid, int col, int row)
{
    QAbstractItemView *view = grid->Grid();
    return view->model()->index(row - TRQGridFrame::FixedRows(), col);
}

} // namespace

bool TWalker::FindBarType(QWidget *modal)
{
    QList<TRQGridFrame *> grids = Visible<TRQGridFrame>(modal);
    grids.removeIf([](TRQGridFrame *g) {
        return !g->EnableFind() || !g->FastFind() || g->Filter() || g->IsEmpty() || !g->Grid()->isVisible() ||
               LastRow(g) < TRQGridFrame::FixedRows() + 1;
    });
    if (grids.isEmpty())
        return false;
    TRQGridFrame *grid = grids.at(qsizetype(FEndRng() % std::uint64_t(grids.size())));
    const int first = TRQGridFrame::FixedRows();
    const int rows = LastRow(grid) - first + 1;
    const int row = first + int(FEndRng() % std::uint64_t(rows));
    // The start of a text of another row, in the column of the cell clicked.
    QString criterion;
    int col = -1;
    for (int tries = 0; tries < 8 && criterion.isEmpty(); ++tries) {
        col = int(FEndRng() % std::uint64_t(std::max(1, grid->ColCount())));
        const int other = first + int(FEndRng() % std::uint64_t(rows));
        if (!grid->IsCheckBox(col))
            criterion = grid->Cells(col, other).trimmed().left(2);
    }
    if (criterion.isEmpty())
        return false;
    QAbstractItemView *view = grid->Grid();
    const QModelIndex index = ViewIndex(grid, col, row);
    view->scrollTo(index);
    const QRect r = view->visualRect(index);
    if (!r.isValid())
        return false;
    Log(QStringLiteral("find bar of %1: click cell %2,%3 and type %4")
            .arg(Describe(grid))
            .arg(row)
            .arg(col)
            .arg(Quoted(criterion)));
    const int changes = FModalChanges;
    QPointer<TRQGridFrame> guard(grid);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    if (!guard || FModalChanges != changes || QApplication::activeModalWidget() != modal ||
        (grid->CurrentEditor() && grid->CurrentEditor()->isVisible()))
        return true; // (an editor opened on the click: the typing would go into the cell)
    Type(modal, criterion);
    if (!guard || FModalChanges != changes || QApplication::activeModalWidget() != modal || !grid->Filter())
        return true;
    FFindGrid = grid;
    // The filter follows the typing after a pause: the next step comes after it, as the user's look.
    LetFindBarsFollow(modal);
    return true;
}

// The find bars that follow the typing after a pause do so at once (the user's look at the bar, taken
// as the next thing): the pause's timer fires at the next turn of the loop, before the next step, and
// gets its interval back once it has fired (RestoreHurried, at the next step).
void TWalker::LetFindBarsFollow(QWidget *window)
{
    bool any = false;
    for (TRQGridFrame *g : window->findChildren<TRQGridFrame *>()) {
        QTimer *t = g->FindBar() ? g->FindBar()->KeyStrokeTimer() : nullptr;
        if (!t || !t->isActive())
            continue;
        any = true;
        FHurried << qMakePair(QPointer<QTimer>(t), t->interval());
        t->start(0);
    }
    if (any) {
        Log(QStringLiteral("the find bar follows the typing"));
        FTimer.start(0); // (after the bar's own turn)
    }
}

// The next step after the window's own pauses (its single-shot timers running now), within 3 s.
void TWalker::WaitForWindowTimers(QWidget *window)
{
    int wait = -1;
    for (QTimer *t : window->findChildren<QTimer *>())
        if (t->isActive() && t->isSingleShot() && t->interval() > 0)
            wait = std::max(wait, t->remainingTime());
    if (wait >= 0) {
        Log(QStringLiteral("wait %1 ms for the window").arg(wait));
        FTimer.start(std::min(wait, 3000) + 5);
    }
}

// A saved row's number cell emptied: at an OK accepted then it must still show nothing (a number nobody
// typed is none the window may store), and the window opened again compares it so.
bool TWalker::EmptyNumberCell(QWidget *modal)
{
    static const QRegularExpression number(QStringLiteral("^-?\\d+$"));
    struct TCell
    {
        TRQGridFrame *Grid;
        int Col;
        int Row;
    };
    QList<TCell> cells;
    for (TRQGridFrame *g : Visible<TRQGridFrame>(modal)) {
        if (g->ReadOnly() || g->IsEmpty() || !g->Grid()->isVisible())
            continue;
        for (int c = 0; c < g->ColCount(); ++c) {
            if (g->IsCheckBox(c) || g->NoEdit(c))
                continue;
            QList<int> filled;
            bool numbers = true;
            for (int r = TRQGridFrame::FixedRows(); r <= LastRow(g) && numbers; ++r) {
                const TRQObject *o = g->RQObjects(r);
                const QString text = g->Cells(c, r).trimmed();
                if (text.isEmpty() || !o)
                    continue;
                numbers = number.match(text).hasMatch();
                if (!o->IsNew() && !o->IsDeleted())
                    filled << r;
            }
            if (numbers)
                for (int r : filled)
                    cells << TCell{g, c, r};
        }
    }
    if (cells.isEmpty())
        return false;
    const TCell cell = cells.at(qsizetype(FEndRng() % std::uint64_t(cells.size())));
    if (!cell.Grid->IsCellEditable(cell.Col, cell.Row))
        return false;
    QAbstractItemView *view = cell.Grid->Grid();
    const QModelIndex index = ViewIndex(cell.Grid, cell.Col, cell.Row);
    view->scrollTo(index);
    const QRect r = view->visualRect(index);
    if (!r.isValid())
        return false;
    Log(QStringLiteral("empty the number cell %1,%2 of %3 (\"%4\"): F2, Ctrl+A, Backspace, Enter")
            .arg(cell.Row)
            .arg(cell.Col)
            .arg(Describe(cell.Grid), cell.Grid->Captions(cell.Col)));
    const int changes = FModalChanges;
    QPointer<TRQGridFrame> guard(cell.Grid);
    const TRQObject *obj = cell.Grid->RQObjects(cell.Row);
    auto still = [&] { return guard && FModalChanges == changes && QApplication::activeModalWidget() == modal; };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    if (!still() || cell.Grid->Row() != cell.Row || cell.Grid->Col() != cell.Col)
        return true;
    if (!cell.Grid->CurrentEditor() || !cell.Grid->CurrentEditor()->isVisible())
        QTest::keyClick(view, Qt::Key_F2);
    QWidget *editor = cell.Grid->CurrentEditor();
    if (!still() || !editor || !editor->isVisible() || !qobject_cast<QLineEdit *>(editor))
        return true;
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    if (!still() || !qobject_cast<QLineEdit *>(editor)->text().isEmpty())
        return true;
    if (QWindow *handle = modal->windowHandle())
        QTest::keyClick(handle, Qt::Key_Return);
    // Refused with a word (a box came): nothing is kept.
    if (still() && cell.Grid->RQObjects(cell.Row) == obj)
        FEmptied = TEmptiedCell{cell.Grid, cell.Col, cell.Row, obj, WidgetKey(modal, cell.Grid)};
    return true;
}

// At OK: an emptied number cell that shows a number again (0, the minimum, the old value) shows what
// nobody typed; kept, it fails the walk when the OK is accepted.
void TWalker::CheckEmptiedAtOk()
{
    FEmptiedShows.clear();
    if (!FEmptied.Grid || FEmptied.Grid->RQObjects(FEmptied.Row) != FEmptied.Obj)
        return;
    const QString shown = FEmptied.Grid->Cells(FEmptied.Col, FEmptied.Row).trimmed();
    if (!shown.isEmpty())
        FEmptiedShows = QStringLiteral("%1/%2: emptied and left with Enter, shows \"%3\" at OK (a number nobody typed)")
                            .arg(FEmptied.Key, FEmptied.Grid->Captions(FEmptied.Col), shown);
}

// --- The screen fit -----------------------------------------------------------------------------
// A window fits its screen, and opened again it is no wider and no taller than at its first opening
// with the same splitter panes shown (the walk never resizes a window; a pane shown, as a sub area's
// contents, is kept by the window for its next opening and widens it).
void TWalker::CheckOpeningSize(QWidget *window)
{
    QString panes;
    for (const QSplitter *s : window->findChildren<QSplitter *>())
        if (s->window() == window)
            for (int i = 0; i < s->count(); ++i)
                panes += s->widget(i)->isVisibleTo(window) ? QLatin1Char('1') : QLatin1Char('0');
    const QSize size = window->size();
    if (FOpened == 1)
        FFirstSizes.clear();
    if (!FFirstSizes.contains(panes)) {
        FFirstSizes.insert(panes, size);
        return;
    }
    const QSize first = FFirstSizes.value(panes);
    if (size.width() > first.width() || size.height() > first.height())
        Fail(QStringLiteral("the window opened again is %1x%2 px, larger than at its first opening (%3x%4 px)")
                 .arg(size.width())
                 .arg(size.height())
                 .arg(first.width())
                 .arg(first.height()));
}

void TWalker::CheckFitsScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    // Offscreen the screen is a fixed 800x800 no administrator has: the window is measured against the
    // screen of the X server the windows are looked at on (xvfb-run's 1280x1024).
    const QRect room = QGuiApplication::platformName() == QLatin1String("offscreen") ? QRect(0, 0, 1280, 1024)
                                                                                    : screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (frame.width() > room.width() || frame.height() > room.height())
        Fail(QStringLiteral("at OK the window is %1x%2 px, larger than its screen's %3x%4 px")
                 .arg(frame.width())
                 .arg(frame.height())
                 .arg(room.width())
                 .arg(room.height()));
}

// --- The dialogs a window opens -------------------------------------------------------------------
void TWalker::DialogAppeared(QWidget *modal, QWidget *under)
{
    if (!FSpec.Compare || qobject_cast<QMessageBox *>(modal) || IsOutsideWindow(modal) || !qobject_cast<QDialog *>(modal))
        return;
    if (FDialogStage == 1 && under == FDialogExpectOpener.Window) {
        FDialogStage = 2;
        return;
    }
    // Opened for a row (a grid frame's cell double-clicked) or by a button of the window.
    const TRQGridFrame *frame = nullptr;
    for (QObject *p = FLastOpener.View ? FLastOpener.View->parent() : nullptr; p && !frame; p = p->parent())
        frame = qobject_cast<const TRQGridFrame *>(p);
    const bool ofRow = frame && frame->Grid() == FLastOpener.View;
    if (FLastOpener.Valid() && (FLastOpener.Button || ofRow) && FLastOpener.Window == under && under &&
        modal != FWindow) {
        FDialog = modal;
        FDialogUnder = under;
        FDialogOpener = FLastOpener;
        FDialogOpenShot = TakeSnapshot(modal);
        FDialogRows = CurrentObjects(under);
        modal->installEventFilter(this);
    } else if (modal == FDialog) {
        // The dialog watched, kept by its window, shown again by something else (a key, a menu): opened
        // for what is current now, not for what its first opening was for.
        FDialog = nullptr;
        FDialogOpener = TOpener();
    }
}

// What a dialog's OK was kept from.
void TWalker::KeepDialogAtOk(QAbstractButton *b)
{
    FDialogAtOk.reset();
    QWidget *window = b->window();
    if (!FDialog || window != FDialog || window == FWindow || !IsOkButton(window, b) || FPhase != Walking ||
        !FSpec.Compare || !OpenCellEditor(window).isEmpty() || Settling(window))
        return;
    FDialogAtOk = TakeSnapshot(window);
    // The tab shown is shown again first (one list may show what its tab chooses).
    for (QTabBar *bar : window->findChildren<QTabBar *>())
        if (bar->window() == window && bar->isVisible())
            FDialogAtOk->Tabs[WidgetKey(window, bar)] = {bar->currentIndex()};
    if (FDialogOpenShot)
        MarkOpened(*FDialogAtOk, *FDialogOpenShot);
    FDialogAtOkChanges = FModalChanges;
}

// The window under a dialog whose OK was accepted: the dialog opened again as it was opened (the same
// button, the same cell double-clicked), then compared and left with Escape.
bool TWalker::DialogAgain(QWidget *modal)
{
    if (!FDialogExpect)
        return false;
    if (!FDialogExpectOpener.Valid() || !FSpec.Active || FPhase != Walking) {
        FDialogExpect.reset();
        FDialogStage = 0;
        return false;
    }
    if (FDialogStage == 0) {
        if (modal != FDialogExpectOpener.Window)
            return false;
        return ReopenDialog(modal);
    }
    if (FDialogStage == 1) {
        // Opened nothing (the button now does something else, the row moved).
        Log(QStringLiteral("the dialog did not open again: no comparison"));
        FDialogExpect.reset();
        FDialogStage = 0;
        return false;
    }
    // Opened again: looked at once its own pauses have run.
    auto *d = qobject_cast<QDialog *>(modal);
    if (!d || QString::fromLatin1(modal->metaObject()->className()) != FDialogExpect->Window) {
        Log(QStringLiteral("%1 came instead of the dialog opened again: no comparison").arg(Describe(modal)));
        FDialogExpect.reset();
        FDialogStage = 0;
        return false;
    }
    if (Settling(modal) && FDialogStage < 4) {
        ++FDialogStage;
        WaitForWindowTimers(modal);
        return true;
    }
    const TWindowSnapshot expect = *FDialogExpect;
    FDialogExpect.reset();
    FDialogStage = 0;
    QStringList diff;
    // A list picked from shows the object picked current (its current row is the value its OK takes).
    const TWindowSnapshot first = TakeSnapshot(modal);
    for (const QString &key : std::as_const(FDialogPick)) {
        const auto was = expect.Grids.constFind(key);
        const auto now = first.Grids.constFind(key);
        if (was == expect.Grids.cend() || now == first.Grids.cend() || was->CurrentRow.isEmpty() ||
            was->CurrentRow == now->CurrentRow)
            continue;
        QStringList w = was->CurrentRow, n = now->CurrentRow;
        w.removeAll(QString());
        n.removeAll(QString());
        diff << QStringLiteral("%1: the current row is \"%2\", at OK \"%3\"")
                    .arg(key, n.join(QStringLiteral(" / ")).left(60), w.join(QStringLiteral(" / ")).left(60));
    }
    AlignWindowTo(modal, expect);
    // A drop-down or radio button that differs is chosen as it was (a choice of what the dialog shows, as
    // in the window's comparison) and left out.
    TWindowSnapshot kept = expect;
    TWindowSnapshot now = TakeSnapshot(modal);
    const int changes = FModalChanges;
    QPointer<QWidget> guard(modal);
    for (int tries = 0; tries < 4; ++tries) {
        const QList<QPair<QString, QString>> choices = ChoicesToMake(modal, kept, now);
        if (choices.isEmpty())
            break;
        Log(QStringLiteral("choose \"%1\" in %2").arg(choices.first().second, choices.first().first));
        MakeChoice(modal, choices.first().first, choices.first().second);
        kept.Values.remove(choices.first().first);
        if (!guard || FModalChanges != changes || QApplication::activeModalWidget() != modal) {
            Log(QStringLiteral("the choice asked something: no comparison"));
            return true;
        }
        now = TakeSnapshot(modal);
    }
    diff << CompareSnapshots(kept, now, 12, false, true);
    ++FResult.Compared;
    if (!diff.isEmpty())
        Fail(QStringLiteral("the dialog %1 opened again does not show what its OK took: %2")
                 .arg(Describe(modal), diff.join(QStringLiteral("; "))));
    else
        Log(QStringLiteral("the dialog shows what its OK took"));
    Log(QStringLiteral("Escape in %1").arg(Describe(modal)));
    d->reject();
    return true;
}

// The objects of the current rows of a window's grids, and of its drop-downs of objects (a schedule
// chosen in its drop-down): a dialog opened by a button is for them.
QList<quintptr> TWalker::CurrentObjects(QWidget *window)
{
    QList<quintptr> objects;
    for (TRQGridFrame *g : window->findChildren<TRQGridFrame *>())
        if (g->window() == window)
            objects << quintptr(g->RQObject());
    for (QComboBox *c : window->findChildren<QComboBox *>()) {
        const QVariant data = c->currentData();
        if (c->window() == window && c->isVisible() && data.metaType() == QMetaType::fromType<quintptr>())
            objects << data.value<quintptr>();
    }
    return objects;
}

bool TWalker::ReopenDialog(QWidget *modal)
{
    const TOpener o = FDialogExpectOpener;
    FDialogStage = 1;
    // Another row current (the window filled its grid again), another object chosen in a drop-down (a
    // schedule moved out of the area shown): the dialog would open for another object.
    if (CurrentObjects(modal) != FDialogExpectRows) {
        Log(QStringLiteral("the window shows another row or object current than when the dialog was opened: no "
                           "comparison"));
        FDialogExpect.reset();
        FDialogStage = 0;
        return false;
    }
    FPreStep.reset(); // (an oracle's step: no question it asks is compared)
    FDialogChanges = FModalChanges;
    // An opener that adds (a new object's dialog) opens an empty one: nothing to compare.
    static const QRegularExpression adds(
        QStringLiteral("^(Add|New|Insert|Copy|Duplicate|Clone|Create|Generate|Import|Export|Delete|Remove|Search|"
                       "Find|Test|Send|Print|Run|Start|Execute|Check|Refresh|Reload)"),
        QRegularExpression::CaseInsensitiveOption);
    if (o.Button) {
        const QString text = o.Button->text().remove(QLatin1Char('&')).trimmed();
        if (!o.Button->isVisible() || !o.Button->isEnabled() || adds.match(text).hasMatch() ||
            IsClosingButton(modal, o.Button)) {
            FDialogExpect.reset();
            FDialogStage = 0;
            return false;
        }
        Log(QStringLiteral("open the dialog again to compare what its OK took:"));
        FLastOpener = o;
        Click(o.Button);
        return true;
    }
    QAbstractItemView *view = o.View;
    const QModelIndex index = view->model() ? view->model()->index(o.Row, o.Col, view->rootIndex()) : QModelIndex();
    const QRect r = index.isValid() ? view->visualRect(index) : QRect();
    if (!view->isVisible() || !r.isValid()) {
        FDialogExpect.reset();
        FDialogStage = 0;
        return false;
    }
    view->scrollTo(index);
    Log(QStringLiteral("open the dialog again to compare what its OK took: double-click cell %1,%2 of %3")
            .arg(o.Row)
            .arg(o.Col)
            .arg(Describe(view)));
    FLastOpener = o;
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    return true;
}

bool TWalker::AnswerFileDialog(QWidget *modal)
{
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    if (!dialog || !FSpec.Active || !FSpec.Script.isEmpty() || dialog->acceptMode() != QFileDialog::AcceptOpen ||
        (dialog->fileMode() != QFileDialog::ExistingFile && dialog->fileMode() != QFileDialog::ExistingFiles) ||
        FEndRng() % 2 != 0)
        return false;
    if (!FFiles) {
        FFiles = std::make_unique<QTemporaryDir>();
        QFile file(FFiles->filePath(QStringLiteral("records.csv")));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("Name;Phone number;Comment\r\nAnna Berg;+46405551001;first\r\nBo Ek;+46405551002;\r\n"
                   "Cecilia Lund;0405551003;third row\r\n");
    }
    const QString path = FFiles->filePath(QStringLiteral("records.csv"));
    Log(QStringLiteral("answer %1 with the walk's records file").arg(Describe(modal)));
    FFileAnswered = true;
    dialog->selectFile(path);
    static_cast<QDialog *>(dialog)->accept(); // (its own accept: the file is taken as chosen)
    return true;
}

void TWalker::RestoreHurried()
{
    FHurried.removeIf([](const QPair<QPointer<QTimer>, int> &h) {
        if (h.first && h.first->isActive())
            return false;
        if (h.first)
            h.first->setInterval(h.second);
        return true;
    });
}

} // namespace randomwalk
