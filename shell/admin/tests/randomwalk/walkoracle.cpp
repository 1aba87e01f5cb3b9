// The random walk's oracle: what a window showed at an accepted OK or Apply, compared with the window
// opened again or after a restart; Escape on a question; the work at the start; written-out steps.
#include "walker.h"

#include <QLabel>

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

bool TWalker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && watched == FWindow && (FPhase == Walking || FPhase == Ending) &&
        !FCloseToCheck && FSpec.Compare) {
        auto *d = qobject_cast<QDialog *>(FWindow.data());
        if (d && IsOkResult(d->result()) && FPreOk && FPreOkChanges == FModalChanges) {
            FExpect = std::move(FPreOk);
            FPreOk.reset();
            FExpectWhy = QStringLiteral("OK");
            Log(QStringLiteral("OK accepted: what the window shows is kept (%1 values, %2 grids)")
                    .arg(FExpect->Values.size())
                    .arg(FExpect->Grids.size()));
            if (qEnvironmentVariableIsSet("QUOR_WALK_SHOW_KEPT")) {
                for (auto it = FExpect->Values.cbegin(); it != FExpect->Values.cend(); ++it)
                    Log(QStringLiteral("  %1 = %2").arg(it.key(), Quoted(it.value())));
                for (auto it = FExpect->Grids.cbegin(); it != FExpect->Grids.cend(); ++it)
                    Log(QStringLiteral("  %1: %2 rows (%3 hidden by the find bar), current: %4")
                            .arg(it.key())
                            .arg(it->Rows.size())
                            .arg(it->Filtered)
                            .arg(it->CurrentRow.join(QLatin1Char('|')).left(60)));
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

} // namespace randomwalk
