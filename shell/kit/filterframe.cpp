/*
 * Provides a filter edit with a menu of match modes that can be folded away to a small button.
 * Typing and mode clicks go through RestartDelay, so OnFilterChange comes once the input has
 * rested; folding and unfolding signal at once. The listener then reads Text and tests its items
 * with Match, which uses the function kept in FMatch. The menu's check marks hold the mode, so
 * FMatch has to be chosen again whenever they change.
 */
#include "filterframe.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int kFrameHeight = 21;
constexpr int kImageWidth = 21;

// A small funnel.
QPixmap FilterPicture()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(QColor(120, 150, 200));
    const QPolygonF funnel({QPointF(2, 3), QPointF(14, 3), QPointF(9.5, 8.5), QPointF(9.5, 13),
                            QPointF(6.5, 14.5), QPointF(6.5, 8.5)});
    p.drawPolygon(funnel);
    return pm;
}

// Splits a hint at its first bar: "Copy|Copies the selection" gives the tool tip "Copy" and the
// status tip "Copies the selection". Without a bar both get the whole text.
void SetHintOf(QAction *action, const QString &hint)
{
    const qsizetype bar = hint.indexOf(u'|');
    action->setToolTip(bar < 0 ? hint : hint.left(bar));
    action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

} // namespace

TFilterFrame::TFilterFrame(QWidget *parent) : QFrame(parent)
{
    setFixedHeight(kFrameHeight);
    // As narrow as the image, so that the folded frame can shrink to it.
    setMinimumWidth(kFrameHeight);
    resize(185, kFrameHeight);

    edtFilter = new QLineEdit(this);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets the frame see Escape before the edit does.
    edtFilter->installEventFilter(this);

    imgFilter = new QLabel(this);
    imgFilter->setObjectName(QStringLiteral("imgFilter"));
    imgFilter->setFixedWidth(kImageWidth);
    imgFilter->setAlignment(Qt::AlignCenter);
    imgFilter->setPixmap(FilterPicture());

    btnFilter = new QToolButton(this);
    btnFilter->setObjectName(QStringLiteral("btnFilter"));
    btnFilter->setFixedSize(kFrameHeight, kFrameHeight);
    btnFilter->setIcon(QIcon(imgFilter->pixmap()));
    // The button and the image take turns at the right end; the image is shown first.
    btnFilter->hide();
    connect(btnFilter, &QToolButton::clicked, this, &TFilterFrame::btnFilterClick);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(edtFilter, 1);
    layout->addWidget(btnFilter);
    layout->addWidget(imgFilter);

    tmrDelay = new QTimer(this);
    tmrDelay->setSingleShot(true);
    tmrDelay->setInterval(300);
    connect(tmrDelay, &QTimer::timeout, this, &TFilterFrame::DelayElapsed);

    pumMode = new QMenu(this);
    miCase = pumMode->addAction(tr("Case sensitive"));
    miCase->setCheckable(true);
    pumMode->addSeparator();
    auto *group = new QActionGroup(this);
    group->setExclusive(true);
    miEquals = pumMode->addAction(tr("Equals"));
    miBegins = pumMode->addAction(tr("Begins with"));
    miContains = pumMode->addAction(tr("Contains"));
    for (QAction *a : {miEquals, miBegins, miContains}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    miBegins->setChecked(true);
    for (QAction *a : {miCase, miEquals, miBegins, miContains})
        connect(a, &QAction::triggered, this, &TFilterFrame::ModeItemClick);
    pumMode->addSeparator();
    miUndo = pumMode->addAction(tr("&Undo"));
    miUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    SetHintOf(miUndo, tr("Undo|Reverts the last action"));
    pumMode->addSeparator();
    miCut = pumMode->addAction(tr("Cu&t"));
    miCut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    SetHintOf(miCut, tr("Cut|Cuts the selection and puts it on the Clipboard"));
    miCopy = pumMode->addAction(tr("&Copy"));
    miCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    SetHintOf(miCopy, tr("Copy|Copies the selection and puts it on the Clipboard"));
    miPaste = pumMode->addAction(tr("&Paste"));
    miPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    SetHintOf(miPaste, tr("Paste|Inserts Clipboard contents"));
    pumMode->addSeparator();
    miSelAll = pumMode->addAction(tr("Select &All"));
    miSelAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    SetHintOf(miSelAll, tr("Select All|Selects the entire document"));
    // The shortcuts are the edit's own; the menu items do the same for the mouse.
    for (QAction *a : {miUndo, miCut, miCopy, miPaste, miSelAll})
        a->setShortcutContext(Qt::WidgetShortcut);
    connect(miUndo, &QAction::triggered, edtFilter, &QLineEdit::undo);
    connect(miCut, &QAction::triggered, edtFilter, &QLineEdit::cut);
    connect(miCopy, &QAction::triggered, edtFilter, &QLineEdit::copy);
    connect(miPaste, &QAction::triggered, edtFilter, &QLineEdit::paste);
    connect(miSelAll, &QAction::triggered, edtFilter, &QLineEdit::selectAll);
    // Undo, Cut and Copy are enabled or disabled afresh at each opening, from the state the edit
    // is in at that moment.
    connect(edtFilter, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        miUndo->setEnabled(edtFilter->isUndoAvailable());
        miCut->setEnabled(edtFilter->hasSelectedText());
        miCopy->setEnabled(edtFilter->hasSelectedText());
        pumMode->popup(edtFilter->mapToGlobal(pos));
    });

    connect(edtFilter, &QLineEdit::textChanged, this, &TFilterFrame::RestartDelay);
    setFocusPolicy(Qt::NoFocus);
    setFocusProxy(edtFilter);
    // Gives FMatch its first value from the marks set above, so Match can be used as soon as the
    // frame exists.
    ChooseMatchFunction();
}

// Asks whether the edit would show if the frame did, so an unfolded frame in a window that is
// still hidden counts as active.
bool TFilterFrame::Active() const
{
    return edtFilter->isVisibleTo(const_cast<TFilterFrame *>(this));
}

void TFilterFrame::SetActive(bool active)
{
    if (active == Active())
        return;
    // A folded frame needs the button, as the user's way to unfold it again.
    if (!active && btnFilter->isHidden())
        SetShowBtn(true);
    // The click toggles; since the state was found to differ, it ends in the wanted one.
    btnFilterClick();
}

// A folded frame filters nothing: the text reads as empty, but the edit keeps it for the next
// unfolding.
QString TFilterFrame::Text() const
{
    return Active() ? edtFilter->text() : QString();
}

void TFilterFrame::SetText(const QString &text)
{
    edtFilter->setText(text);
}

TMatchMode TFilterFrame::Mode() const
{
    return MakeMatchMode(miCase->isChecked(), miBegins->isChecked(), miContains->isChecked());
}

// Bit 0 is the case flag and the rest picks the function: 0 and 1 are Equals, 2 and 3 Begins with,
// higher ones Contains. So 3 means Begins with, case sensitive. Unlike SetCaseSens, this does not
// start the delay, so no OnFilterChange follows from it.
void TFilterFrame::SetMode(int mode)
{
    // The function first: an invalid number changes nothing.
    const TMatchFunction match = MatchFunctionOf(mode);
    // setChecked does not trigger the items' click handlers.
    miCase->setChecked(mode & 1);
    if (mode <= 1)
        miEquals->setChecked(true);
    else if (mode <= 3)
        miBegins->setChecked(true);
    else
        miContains->setChecked(true);
    FMatch = match;
}

bool TFilterFrame::CaseSens() const
{
    return miCase->isChecked();
}

void TFilterFrame::SetCaseSens(bool caseSens)
{
    if (caseSens == CaseSens())
        return;
    miCase->setChecked(caseSens);
    ChooseMatchFunction();
    RestartDelay();
}

int TFilterFrame::Delay() const
{
    return tmrDelay->interval();
}

// A change still waiting is not lost: it waits the new interval from the start, or is signalled at
// once when that is 0. A negative value counts as 0.
void TFilterFrame::SetDelay(int ms)
{
    const bool running = tmrDelay->isActive();
    tmrDelay->stop();
    tmrDelay->setInterval(std::max(0, ms));
    if (!running)
        return;
    if (tmrDelay->interval() > 0)
        tmrDelay->start();
    else
        emit OnFilterChange();
}

QString TFilterFrame::EditHint() const
{
    return edtFilter->toolTip();
}

void TFilterFrame::SetEditHint(const QString &hint)
{
    edtFilter->setToolTip(hint);
}

QString TFilterFrame::TextHint() const
{
    return edtFilter->placeholderText();
}

void TFilterFrame::SetTextHint(const QString &hint)
{
    edtFilter->setPlaceholderText(hint);
}

bool TFilterFrame::ShowBtn() const
{
    return !btnFilter->isHidden();
}

void TFilterFrame::SetShowBtn(bool show)
{
    btnFilter->setVisible(show);
    imgFilter->setVisible(!show);
}

bool TFilterFrame::Match(const QString &filterText, const QString &itemText) const
{
    return FMatch(filterText, itemText);
}

void TFilterFrame::ChooseMatchFunction()
{
    FMatch = MatchFunctionOf(Mode());
}

void TFilterFrame::ModeItemClick()
{
    ChooseMatchFunction();
    RestartDelay();
}

// Each call starts the wait over, so quick typing ends in one signal, 300 ms after the last key by
// default. With an interval of 0 the signal is sent from within the call.
void TFilterFrame::RestartDelay()
{
    tmrDelay->stop();
    if (tmrDelay->interval() == 0)
        emit OnFilterChange();
    else
        tmrDelay->start();
}

void TFilterFrame::DelayElapsed()
{
    tmrDelay->stop();
    emit OnFilterChange();
}

// A layout sets the geometry of its widgets itself, so btnFilterClick resizes the frame by hand
// just when this is false.
bool TFilterFrame::ManagedByLayout() const
{
    const QWidget *parent = parentWidget();
    return parent && parent->layout() && parent->layout()->indexOf(const_cast<TFilterFrame *>(this)) >= 0;
}

// Folds or unfolds the edit, for the button and for SetActive alike. Text changes between the
// edit's content and empty here, so the signal goes out without the delay.
void TFilterFrame::btnFilterClick()
{
    const bool show = !Active();
    const bool manual = !ManagedByLayout();
    if (show) {
        edtFilter->setVisible(true);
        if (manual && FExpandedBounds.isValid()) {
            const QRect now = geometry();
            // Left edge and width come back from before the folding; top and height stay as they
            // are now, so a vertical move made while folded is kept.
            setGeometry(FExpandedBounds.left(), now.top(), FExpandedBounds.width(), now.height());
        }
        setFocusProxy(edtFilter);
        if (!btnFilter->hasFocus() && isVisible())
            edtFilter->setFocus();
    } else {
        // Taken before the frame shrinks, as the bounds to return to.
        if (manual)
            FExpandedBounds = geometry();
        edtFilter->setVisible(false);
        // A hidden edit cannot take the focus, so the button stands in for it until the unfolding.
        setFocusProxy(btnFilter->isHidden() ? nullptr : btnFilter);
        if (manual) {
            // The frame shrinks to the image's width at its right end.
            const QRect kept = FExpandedBounds;
            // With left 100 and width 185 the folded frame starts at 100 + 185 - 21 = 264 and is
            // 21 wide, so its right end stays in place.
            setGeometry(kept.left() + kept.width() - kImageWidth, kept.top(), kImageWidth, kept.height());
        }
    }
    emit OnFilterChange();
}

bool TFilterFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtFilter && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Escape folds the frame when the button is there to unfold it; otherwise the key goes on
        // to the edit. The keypad flag is ignored, but Shift, Ctrl or Alt rule it out. Returning
        // true uses the key up, so the edit does not get it.
        if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            Active() && ShowBtn()) {
            SetActive(false);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Hands the focus on with its original reason, since the edit acts on it: reached by Tab, a line
// edit selects its text.
void TFilterFrame::focusInEvent(QFocusEvent *event)
{
    QFrame::focusInEvent(event);
    if (edtFilter->isVisible() && edtFilter->isEnabled())
        edtFilter->setFocus(event->reason());
}
