#include "standardform.h"

#include "accessiblegrid.h"
#include "gridframe.h"
#include "screenguard.h"
#include "sellistframe.h"
#include "spinedit.h"
#include "wheelguard.h"
#include <QLayout>
#include <QScreen>
#include <QSplitter>

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QApplication>
#include <QResizeEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcutEvent>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <cstdlib>
#include <limits>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

const char *const kModalResultProperty = "quorModalResult";
const char *const kHelpContextProperty = "quorHelpContext";
const char *const kHelpKeywordProperty = "quorHelpKeyword";

int GHintHidePause = 2500;

struct TFormDataEntry
{
    QString Key; // lower-case class name
    std::unique_ptr<TFormData> Data;
};

std::vector<TFormDataEntry> &FormDataList()
{
    static std::vector<TFormDataEntry> list;
    return list;
}

bool IsGrid(const QWidget *w)
{
    return qobject_cast<const QAbstractItemView *>(w) != nullptr;
}

// A grid at the screen point, searched from w down through its visible, enabled
// children, topmost first.
QAbstractItemView *GridAt(QWidget *w, const QPoint &globalPos)
{
    if (auto *grid = qobject_cast<QAbstractItemView *>(w))
        return grid;
    const QObjectList &children = w->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto *child = qobject_cast<QWidget *>(*it);
        if (!child || child->isWindow() || !child->isVisible() || !child->isEnabled())
            continue;
        if (!child->rect().contains(child->mapFromGlobal(globalPos)))
            continue;
        if (QAbstractItemView *grid = GridAt(child, globalPos))
            return grid;
    }
    return nullptr;
}

} // namespace

// --- Layout list ---------------------------------------------------------------------------------------

TFormData *FindFormData(const QString &className)
{
    const QString key = className.toLower();
    for (const TFormDataEntry &e : FormDataList()) {
        if (e.Key == key)
            return e.Data.get();
    }
    return nullptr;
}

void StoreFormData(const QString &className, TFormData *data)
{
    if (!data)
        return;
    FormDataList().push_back({className.toLower(), std::unique_ptr<TFormData>(data)});
}

void ClearFormDataList()
{
    FormDataList().clear();
}

// --- Control properties --------------------------------------------------------------------------------

void SetHelpContext(QWidget *control, int context)
{
    if (control)
        control->setProperty(kHelpContextProperty, context);
}

int HelpContext(const QWidget *control)
{
    return control ? control->property(kHelpContextProperty).toInt() : 0;
}

void SetHelpKeyword(QWidget *control, const QString &keyword)
{
    if (control)
        control->setProperty(kHelpKeywordProperty, keyword);
}

QString HelpKeyword(const QWidget *control)
{
    return control ? control->property(kHelpKeywordProperty).toString() : QString();
}

void SetButtonModalResult(QAbstractButton *button, int modalResult)
{
    if (button)
        button->setProperty(kModalResultProperty, modalResult);
}

int ButtonModalResult(const QAbstractButton *button)
{
    return button ? button->property(kModalResultProperty).toInt() : 0;
}

// --- THelpPopup ----------------------------------------------------------------------------------------

THelpPopup::THelpPopup(QWidget *parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint), FTitle(new QLabel(this)),
      FText(new QLabel(this)), FTimer(new QTimer(this))
{
    setFrameShape(QFrame::Box);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    QFont bold = FTitle->font();
    bold.setBold(true);
    FTitle->setFont(bold);
    FTitle->setText(tr("What's this?"));
    FText->setWordWrap(true);
    FText->setMaximumWidth(320);
    layout->addWidget(FTitle);
    layout->addWidget(FText);
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, &QWidget::hide);
}

QString THelpPopup::Title() const
{
    return FTitle->text();
}

QString THelpPopup::Description() const
{
    return FText->text();
}

void THelpPopup::SetDescription(const QString &text)
{
    FText->setText(text);
}

void THelpPopup::ShowAt(const QPoint &globalPos)
{
    adjustSize();
    move(globalPos);
    FShownAt = globalPos;
    show();
    raise();
    FTimer->start(FHideAfter);
}

// --- TStandardForm -------------------------------------------------------------------------------------

TStandardForm::TStandardForm(QWidget *parent) : QDialog(parent)
{
    setSizeGripEnabled(false);
    resize(792, 571);

    pnlMain = new QFrame(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    pnlMain->setFrameShape(QFrame::NoFrame);

    btnOK = new QPushButton(tr("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(tr("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *b : {btnOK, btnCancel}) {
        b->setMinimumSize(75, 25);
        // Enter is not an implicit OK: only the buttons' own clicks close the form.
        b->setAutoDefault(false);
        b->setDefault(false);
        connect(b, &QAbstractButton::clicked, this, [this, b] { ButtonClicked(b); });
    }
    SetButtonModalResult(btnOK, ModalResultOk);
    SetButtonModalResult(btnCancel, ModalResultCancel);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pnlMain, 1);
    layout->addWidget(line);
    layout->addLayout(buttons);

    FHelpPopup = new THelpPopup(this);
    FHelpPopup->SetHideAfter(HintHidePause());

    qApp->installEventFilter(this);
    InstallWheelGuard();
    InstallScreenGuard();
}

TStandardForm::~TStandardForm()
{
    if (qApp)
        qApp->removeEventFilter(this);
    if (FOwnsFormData)
        delete FFormData;
}

int TStandardForm::HintHidePause()
{
    return GHintHidePause;
}

void TStandardForm::SetHintHidePause(int ms)
{
    GHintHidePause = ms;
}

QString TStandardForm::FormClassName() const
{
    const char *mangled = typeid(*this).name();
    int status = 0;
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return name;
}

void TStandardForm::SetModalResult(int modalResult)
{
    FModalResult = modalResult;
    if (modalResult != 0 && FButtonDepth == 0 && isModal() && isVisible())
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (FModalResult != 0 && isVisible())
                    done(FModalResult);
            },
            Qt::QueuedConnection);
}

void TStandardForm::SetClickHandler(QAbstractButton *button, std::function<void()> handler)
{
    for (auto &entry : FClickHandlers) {
        if (entry.first == button) {
            entry.second = std::move(handler);
            return;
        }
    }
    FClickHandlers.append({button, std::move(handler)});
}

bool TStandardForm::HasClickHandler(QAbstractButton *button) const
{
    for (const auto &entry : FClickHandlers) {
        if (entry.first == button && entry.second)
            return true;
    }
    return false;
}

void TStandardForm::ButtonClicked(QAbstractButton *button)
{
    // OK stores nothing while a grid of the window has a required cell left empty: it is shown and opened.
    if (button == btnOK && !TRQGridFrame::RequiredCellsFilled(this))
        return;
    // Nor while a number edit holds a number past a limit it was never left with (the window came back
    // without the focus, or the click came from the keyboard): it is refused as leaving refuses it.
    if (button == btnOK) {
        for (TSpinEdit *spin : findChildren<TSpinEdit *>())
            if (spin->window() == this && spin->isVisible() && spin->isEnabled() && !spin->RangeRefusal().isEmpty() &&
                !spin->FinishTyping())
                return;
    }
    std::function<void()> handler;
    for (const auto &entry : FClickHandlers) {
        if (entry.first == button)
            handler = entry.second;
    }
    const bool modal = isModal();
    if (!modal && !handler) {
        btnClick(button);
        return;
    }
    ++FButtonDepth;
    FModalResult = ButtonModalResult(button);
    if (handler)
        handler();
    --FButtonDepth;
    if (modal && FModalResult != 0 && isVisible())
        done(FModalResult);
}

void TStandardForm::btnClick(QAbstractButton *button)
{
    FModalResult = ButtonModalResult(button);
    done(FModalResult);
}

void TStandardForm::done(int result)
{
    FModalResult = result;
    if (FHelpPopup)
        FHelpPopup->hide();
    QDialog::done(result);
}

void TStandardForm::reject()
{
    // A window closed from below while one of its own handlers waits in a loop of its own (a question it
    // asked, a server call it waits for) is closed once that handler has returned: the handler still
    // holds the window's objects.
    if (isVisible() && FLoopLevel >= 0 && QThread::currentThread()->loopLevel() > FLoopLevel + 1) {
        if (!FRejectPending) {
            FRejectPending = true;
            QTimer::singleShot(10, this, [this] {
                FRejectPending = false;
                if (isVisible())
                    reject();
            });
        }
        return;
    }
    done(ModalResultEscape);
}

void TStandardForm::setVisible(bool visible)
{
    if (visible && !FCreated) {
        FormCreate();
    } else if (visible && !isVisible()) {
        // A window kept for its next opening opens where it stood when it was closed, as a new window of its
        // kind would (not where its owner's centre puts it, which the window manager's frame shifts once the
        // window has been framed).
        if (const TFormData *stored = FindFormData(FormClassName()); stored && !stored->Maximized)
            setGeometry(QRect(QPoint(stored->Left, stored->Top), size()));
    }
    if (!visible && isVisible())
        FormDestroy();
    if (visible)
        FModalResult = 0;
    // The loop level the window was shown from: a modal run's own loop is the next one.
    FLoopLevel = visible ? QThread::currentThread()->loopLevel() : -1;
    QDialog::setVisible(visible);
    if (visible && !FFitted) {
        FFitted = true;
        if (!FHadStoredLayout) {
            FitGridsToContents();
        } else {
            // The kept size and widths stay, but no caption is cut, nor a text of a key column.
            for (TRQGridFrame *grid : findChildren<TRQGridFrame *>())
                grid->WidenToCaptionsAndKeys();
            RestoreSplits();
        }
    }
}

QList<QSplitter *> TStandardForm::Splitters() const
{
    QList<QSplitter *> own;
    for (QSplitter *s : findChildren<QSplitter *>())
        if (s->window() == this)
            own << s;
    return own;
}

void TStandardForm::RestoreSplits()
{
    const QList<QSplitter *> splitters = Splitters();
    if (!FFormData || FFormData->Splits.size() != splitters.size())
        return;
    if (QLayout *l = layout())
        l->activate();
    for (int i = 0; i < splitters.size(); ++i) {
        const QList<int> &sizes = FFormData->Splits.at(i);
        if (sizes.size() == splitters.at(i)->count() && std::accumulate(sizes.cbegin(), sizes.cend(), 0) > 0)
            splitters.at(i)->setSizes(sizes);
    }
}


void TStandardForm::FitGridsToContents()
{
    const QList<TRQGridFrame *> grids = findChildren<TRQGridFrame *>();
    int missing = 0;
    for (TRQGridFrame *grid : grids) {
        grid->WidenColumnsToFit();
        if (grid->isVisibleTo(this))
            missing = std::max(missing, grid->MissingWidth());
    }
    // The selection lists want the room for their longest texts too.
    int listsMissing = 0;
    for (TSelListFrame *lists : findChildren<TSelListFrame *>())
        if (lists->isVisibleTo(this))
            listsMissing = std::max(listsMissing, lists->MissingWidth());
    missing += listsMissing;
    if (missing <= 0)
        return;
    const int w = std::min(width() + missing, RoomOnScreen(this).width());
    if (w > width() && !isMaximized()) {
        resize(w, height());
        if (QLayout *l = layout())
            l->activate();
    }
    GiveGridsTheirSplitterRoom(this);
}

void TStandardForm::FormCreate()
{
    if (FCreated)
        return;
    FCreated = true;
    btnOK->setText(tr("&OK"));
    btnCancel->setText(tr("&Cancel"));
    FHelpPopup->SetHideAfter(HintHidePause());
    if (TFormData *stored = FindFormData(FormClassName())) {
        FHadStoredLayout = true;
        SetFormData(stored);
    }
}

void TStandardForm::FormDestroy()
{
    TFormData *data = GetFormData();
    if (!data)
        return;
    const QString name = FormClassName();
    TFormData *stored = FindFormData(name);
    if (!stored) {
        if (data == FFormData && FOwnsFormData) {
            FOwnsFormData = false;
            StoreFormData(name, data);
        } else if (data != FFormData) {
            StoreFormData(name, data);
        }
    }
}

void TStandardForm::NewFormData(TFormData *data)
{
    if (data == FFormData)
        return;
    if (FOwnsFormData)
        delete FFormData;
    FFormData = data;
    FOwnsFormData = data != nullptr;
}

void TStandardForm::SetFormData(TFormData *data)
{
    if (!data)
        return;
    if (data != FFormData) {
        if (FOwnsFormData)
            delete FFormData;
        FFormData = data;
        FOwnsFormData = false;
    }
    // The normal bounds first, so that a restored window returns to them.
    setWindowState(windowState() & ~Qt::WindowMaximized);
    // The place of the client area, as it was stored: whether or not the window manager has framed the window.
    setGeometry(QRect(QPoint(data->Left, data->Top), size()));
    resize(data->ClientWidth, data->ClientHeight);
    if (data->Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

TFormData *TStandardForm::GetFormData()
{
    if (!FFormData)
        NewFormData(new TFormData);
    FFormData->Maximized = isMaximized();
    FFormData->Splits.clear();
    for (QSplitter *s : Splitters())
        FFormData->Splits << s->sizes();
    if (!FFormData->Maximized) {
        // A window a grid widened to show a text keeps the width it had (it is widened again when the text
        // comes back), unless it was sized otherwise since.
        const QVariant grownFrom = property(kGrownFromWidthProperty);
        const bool grownOnly = grownFrom.isValid() && property(kGrownToSizeProperty).toSize() == size();
        FFormData->ClientWidth = grownOnly ? std::min(width(), grownFrom.toInt()) : width();
        FFormData->ClientHeight = height();
        // The client area's place: a frame's place moved back there would shift by the frame while the window
        // manager has not framed the window yet.
        FFormData->Left = geometry().x();
        FFormData->Top = geometry().y();
    }
    return FFormData;
}

bool TStandardForm::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Sized otherwise than a grid widened it: the size is the user's (or the window's own) again.
    if (type == QEvent::Resize && watched == this && property(kGrownFromWidthProperty).isValid() &&
        static_cast<QResizeEvent *>(event)->size() != property(kGrownToSizeProperty).toSize()) {
        setProperty(kGrownFromWidthProperty, QVariant());
        setProperty(kGrownToSizeProperty, QVariant());
    }
    if (type == QEvent::Show && FShortcutFocusing && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->isWindow() && static_cast<QWidget *>(watched)->isModal())
        FShortcutAsked = true;
    if (type == QEvent::Shortcut && !static_cast<QShortcutEvent *>(event)->isAmbiguous())
        if (auto *button = qobject_cast<QAbstractButton *>(watched); button && ShortcutTakesFocus(button))
            return true;
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWidgetType()) {
        auto *target = static_cast<QWidget *>(watched);
        // Only the first delivery, to the focused control (or the form itself).
        QWidget *focus = QApplication::focusWidget();
        const bool first = focus ? target == focus : target == this;
        if (first && target->window() == this && isVisible()) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (type == QEvent::KeyPress ? FormKeyDown(key) : FormKeyUp(key))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A button's shortcut does what the mouse's press on it does before the click: the focus goes to the button,
// so the control left (an edit, a grid's editor) takes or refuses what was typed into it. A question that
// leaving asks, or the focus kept where it was, stops the click as it stops the mouse's. True when the
// shortcut is taken here (the click, if any, follows once the leaving is done).
bool TStandardForm::ShortcutTakesFocus(QAbstractButton *button)
{
    QWidget *focus = QApplication::focusWidget();
    if (FShortcutFocusing || !isVisible() || button->window() != this || !button->isEnabled() ||
        !button->isVisible() || button->focusPolicy() == Qt::NoFocus || !focus || focus == button ||
        focus->window() != this)
        return false;
    FShortcutFocusing = true;
    FShortcutAsked = false;
    FShortcutBoxes = BoxesAsked();
    button->setFocus(Qt::ShortcutFocusReason);
    // What the leaving queued (a question asked a moment later) comes first.
    QTimer::singleShot(0, this, [this, button = QPointer<QAbstractButton>(button)] {
        const bool asked = FShortcutAsked || BoxesAsked() != FShortcutBoxes;
        FShortcutFocusing = false;
        FShortcutAsked = false;
        if (button && !asked && isVisible() && QApplication::focusWidget() == button && button->isEnabled() &&
            button->isVisible())
            button->click();
    });
    return true;
}

bool TStandardForm::FormKeyDown(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (!btnCancel->isVisibleTo(this) || !btnCancel->isEnabled())
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (focus && IsEditorOverGrid(focus))
        return false;
    // In a grid frame whose find bar is open, Escape closes the bar, not the form.
    for (QWidget *w = focus; w && w != this; w = w->parentWidget())
        if (auto *frame = qobject_cast<TRQGridFrame *>(w)) {
            if (frame->Filter())
                return false;
            break;
        }
    // With the focus nowhere in such a frame (on another control, or on none: the control that had it was
    // hidden), an open find bar still hides rows of the form: Escape closes it, and the form stays.
    bool closedBar = false;
    for (TRQGridFrame *frame : findChildren<TRQGridFrame *>())
        if (frame->window() == this && frame->Filter() && frame->isVisible()) {
            frame->SetFilter(false);
            closedBar = true;
        }
    if (closedBar)
        return true;
    if (auto *combo = qobject_cast<QComboBox *>(focus)) {
        if (combo->view() && combo->view()->isVisible())
            return false;
    }
    // The key goes no further; Cancel reports the Escape result.
    const int previous = ButtonModalResult(btnCancel);
    SetButtonModalResult(btnCancel, ModalResultEscape);
    btnCancel->click();
    SetButtonModalResult(btnCancel, previous);
    return true;
}

bool TStandardForm::FormKeyUp(QKeyEvent *event)
{
    if (event->key() != Qt::Key_F1 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (!focus || focus->window() != this)
        return false;
    if (focus->toolTip().isEmpty() || HelpContext(focus) != 0 || !HelpKeyword(focus).isEmpty())
        return false;
    ShowHelpFor(focus);
    return true;
}

void TStandardForm::ShowHelpFor(QWidget *control)
{
    const QString hint = control->toolTip();
    const double factor = std::max(1.0, double(hint.size()) / 64.0);
    FHelpPopup->SetDescription(hint);
    FHelpPopup->SetHideAfter(int(std::lround(HintHidePause() * factor)));
    FHelpPopup->ShowAt(control->mapToGlobal(RectCenter(control->rect())));
}

void TStandardForm::keyPressEvent(QKeyEvent *event)
{
    // Escape was the preview's to handle; what reaches the form here stays unused.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TStandardForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && FHelpPopup)
        FHelpPopup->hide();
    QDialog::changeEvent(event);
}

void TStandardForm::moveEvent(QMoveEvent *event)
{
    if (FHelpPopup)
        FHelpPopup->hide();
    QDialog::moveEvent(event);
}

// --- IsEditorOverGrid ----------------------------------------------------------------------------------

bool IsEditorOverGrid(QWidget *control, QAbstractItemView **grid)
{
    if (grid)
        *grid = nullptr;
    if (!control)
        return false;
    QWidget *parent = control->parentWidget();
    if (parent) {
        // An in-place editor sits on the grid's viewport.
        if (IsGrid(parent) ||
            (parent->parentWidget() && IsGrid(parent->parentWidget()) &&
             static_cast<QAbstractItemView *>(parent->parentWidget())->viewport() == parent))
            return true;
    }
    if (IsGrid(control) || !parent)
        return false;
    const QPoint centre = control->mapToGlobal(QPoint(control->width() / 2, control->height() / 2));
    QAbstractItemView *found = GridAt(parent, centre);
    if (!found)
        return false;
    if (grid)
        *grid = found;
    return !control->isAncestorOf(found);
}

namespace {

// The pane of a horizontal splitter of Window that holds Control (nullptr when none).
QWidget *SplitterPaneOf(QWidget *Window, QWidget *Control, QSplitter *&Splitter)
{
    QWidget *pane = Control;
    Splitter = qobject_cast<QSplitter *>(pane->parentWidget());
    while (!Splitter && pane->parentWidget() && pane->parentWidget() != Window) {
        pane = pane->parentWidget();
        Splitter = qobject_cast<QSplitter *>(pane->parentWidget());
    }
    return Splitter && Splitter->orientation() == Qt::Horizontal ? pane : nullptr;
}

// The width a grid has beyond its columns' needs.
int GridSpareWidth(TRQGridFrame *Grid)
{
    QTableView *view = Grid->Grid();
    int sum = view->verticalHeader()->isVisible() ? view->verticalHeader()->width() : 0;
    for (int c = 0; c < Grid->ColCount(); ++c)
        if (!view->isColumnHidden(c))
            sum += Grid->Elastic(c) > 0 ? Grid->RelaxedWidth(c) : view->columnWidth(c);
    return std::max(0, view->viewport()->width() - sum);
}

// The width a pane can give without cutting the grids and selection lists shown in it.
int PaneSpareWidth(QWidget *Window, QWidget *Pane)
{
    int spare = std::numeric_limits<int>::max();
    for (TRQGridFrame *grid : Pane->findChildren<TRQGridFrame *>())
        if (grid->isVisibleTo(Window))
            spare = std::min(spare, GridSpareWidth(grid));
    for (TSelListFrame *lists : Pane->findChildren<TSelListFrame *>())
        if (lists->isVisibleTo(Window))
            spare = std::min(spare, lists->SpareWidth());
    return spare;
}

// Pane, at Index of Splitter, takes Lack from the other panes, each down to its least width and, when
// Keep, not below what its own grids and lists need.
void TakeSplitterRoom(QWidget *Window, QSplitter *Splitter, int Index, int Lack, bool Keep)
{
    QList<int> sizes = Splitter->sizes();
    for (int i = 0; i < sizes.size() && Lack > 0; ++i) {
        if (i == Index)
            continue;
        QWidget *other = Splitter->widget(i);
        const int least = std::max(other->minimumSizeHint().width(), other->minimumWidth());
        int can = std::max(0, sizes.at(i) - least);
        if (Keep)
            can = std::min(can, PaneSpareWidth(Window, other));
        const int give = std::min(Lack, can);
        sizes[i] -= give;
        sizes[Index] += give;
        Lack -= give;
    }
    Splitter->setSizes(sizes);
}

} // namespace

void TStandardForm::GiveGridsTheirSplitterRoom(QWidget *Window)
{
    // A grid beside other panes of a splitter takes the width it still lacks from them, as far as they
    // can give it.
    for (TRQGridFrame *grid : Window->findChildren<TRQGridFrame *>()) {
        if (!grid->isVisibleTo(Window))
            continue;
        const int lack = grid->MissingWidth();
        QSplitter *splitter = nullptr;
        QWidget *pane = SplitterPaneOf(Window, grid, splitter);
        if (lack > 0 && pane)
            TakeSplitterRoom(Window, splitter, splitter->indexOf(pane), lack, false);
    }
    // Then selection lists the same, from what the other panes have beyond their grids' and lists' needs.
    for (TSelListFrame *lists : Window->findChildren<TSelListFrame *>()) {
        if (!lists->isVisibleTo(Window))
            continue;
        const int lack = lists->MissingWidth();
        QSplitter *splitter = nullptr;
        QWidget *pane = SplitterPaneOf(Window, lists, splitter);
        if (lack > 0 && pane)
            TakeSplitterRoom(Window, splitter, splitter->indexOf(pane), lack, true);
    }
}
