/*
 * Builds the panel by which an organisation area's wrap-up is edited, once per task type and once
 * as the area's default. FList holds the loaded settings and FBinding shows its task types in the
 * grid. A change of row, tab or Default box ends in ShowWrapup, which copies the wrap-up to the
 * radio buttons and spin boxes. A click or a finished number takes the opposite way through
 * PanelEdited, which writes the whole panel into the edited wrap-up and shows it again. Nothing
 * reaches the database before Save, called by OK or by a change of area.
 */
#include "errandwrapupfrm.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "model/orgarea.h"
#include "routing/wrapup.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The static cast checks nothing at run time, so each object the column functions get must be a
// TWrapupTask. The const is dropped so that Text, which is given a const object, and Write, which
// changes its object, can share this one helper.
TWrapupTask &WrfTask(const TRQObject &Obj)
{
    return const_cast<TWrapupTask &>(static_cast<const TWrapupTask &>(Obj));
}

// The whole text of a spin edit is selected when it is entered.
class TWrfSelectOnEntry : public QObject
{
public:
    using QObject::QObject;
    // The selection waits for the next turn of the event loop, because the mouse press that
    // brought the focus is handled after FocusIn and would clear it again. With the spin box as
    // the timer's context the call is dropped if the box is gone by then. Install this on a
    // QSpinBox only: the cast is unchecked.
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::FocusIn) {
            auto *spin = static_cast<QSpinBox *>(Watched);
            QTimer::singleShot(0, spin, [spin] { spin->selectAll(); });
        }
        // False lets the event go on to the spin box, which still needs it for its own focus
        // handling.
        return false;
    }
};

QSpinBox *WrfSpin(QWidget *Parent, const QString &Name)
{
    auto *spin = new QSpinBox(Parent);
    spin->setObjectName(Name);
    // QSpinBox clamps what setValue passes in, so a wrap-up time of 0 would appear as 1 and 12000
    // as 9999.
    spin->setRange(1, 9999);
    spin->installEventFilter(new TWrfSelectOnEntry(spin));
    return spin;
}

// A radio button as wide as its caption needs.
void WrfFitToCaption(QRadioButton *Button)
{
    // The height of the size hint leaves room for the round indicator beside the text: a caption
    // 90 pixels wide with a hint 20 high gives 90 + 20 + 2 = 112.
    const QFontMetrics fm(Button->font());
    Button->setFixedWidth(fm.horizontalAdvance(Button->text()) + Button->sizeHint().height() + 2);
}

} // namespace

TErrandWrapupFrm::TErrandWrapupFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("ErrandWrapupFrm"));
    setWindowTitle(QStringLiteral("Wra&pup").remove(QLatin1Char('&')));
    FList = std::make_unique<TErrandWrapupList>();

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    lblInfo = new QLabel(QStringLiteral("The settings below are for email and incoming call with errand."), pnlMain);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    layout->addWidget(lblInfo);
    auto *row = new QHBoxLayout;
    layout->addLayout(row, 1);

    pcWrapup = new QTabWidget(pnlMain);
    pcWrapup->setObjectName(QStringLiteral("pcWrapup"));
    row->addWidget(pcWrapup, 1);
    tsTasks = new QWidget(pcWrapup);
    tsTasks->setObjectName(QStringLiteral("tsTasks"));
    pcWrapup->addTab(tsTasks, QStringLiteral("Task types"));
    tsDefault = new QWidget(pcWrapup);
    tsDefault->setObjectName(QStringLiteral("tsDefault"));
    pcWrapup->addTab(tsDefault, QStringLiteral("Default wrapup"));
    rqgTasks = new TRQGridFrame(tsTasks);
    rqgTasks->setObjectName(QStringLiteral("rqgTasks"));
    (new QVBoxLayout(tsTasks))->addWidget(rqgTasks);

    pnlWrapup = new QWidget(pnlMain);
    pnlWrapup->setObjectName(QStringLiteral("pnlWrapup"));
    row->addWidget(pnlWrapup);
    auto *panel = new QVBoxLayout(pnlWrapup);
    rbNoWrapup = new QRadioButton(QStringLiteral("No wrapup"), pnlWrapup);
    rbNoWrapup->setObjectName(QStringLiteral("rbNoWrapup"));
    rbUnlimitedWrapup = new QRadioButton(QStringLiteral("Unlimited wrapup"), pnlWrapup);
    rbUnlimitedWrapup->setObjectName(QStringLiteral("rbUnlimitedWrapup"));
    rbLimitedWrapup = new QRadioButton(QStringLiteral("Limited wrapup"), pnlWrapup);
    rbLimitedWrapup->setObjectName(QStringLiteral("rbLimitedWrapup"));
    WrfFitToCaption(rbLimitedWrapup);
    panel->addWidget(rbNoWrapup);
    panel->addWidget(rbUnlimitedWrapup);
    auto *grpLimited = new QGroupBox(pnlWrapup);
    grpLimited->setObjectName(QStringLiteral("grpLimited"));
    panel->addWidget(rbLimitedWrapup);
    panel->addWidget(grpLimited);
    auto *limited = new QGridLayout(grpLimited);
    sedWrapupTime = WrfSpin(grpLimited, QStringLiteral("sedWrapupTime"));
    lblWrapupTime = new QLabel(QStringLiteral("seconds"), grpLimited);
    limited->addWidget(sedWrapupTime, 0, 0);
    limited->addWidget(lblWrapupTime, 0, 1);
    rbNoExtensions = new QRadioButton(QStringLiteral("No extensions"), grpLimited);
    rbNoExtensions->setObjectName(QStringLiteral("rbNoExtensions"));
    rbAllowExtensions = new QRadioButton(QStringLiteral("Allow extensions"), grpLimited);
    rbAllowExtensions->setObjectName(QStringLiteral("rbAllowExtensions"));
    WrfFitToCaption(rbAllowExtensions);
    limited->addWidget(rbNoExtensions, 1, 0, 1, 2);
    limited->addWidget(rbAllowExtensions, 2, 0, 1, 2);
    auto *grpExtensions = new QGroupBox(grpLimited);
    grpExtensions->setObjectName(QStringLiteral("grpExtensions"));
    limited->addWidget(grpExtensions, 3, 0, 1, 2);
    auto *ext = new QGridLayout(grpExtensions);
    sedExtensionTime = WrfSpin(grpExtensions, QStringLiteral("sedExtensionTime"));
    lblExtensionTime = new QLabel(QStringLiteral("seconds"), grpExtensions);
    ext->addWidget(sedExtensionTime, 0, 0);
    ext->addWidget(lblExtensionTime, 0, 1);
    rbUnlimitedExtensions = new QRadioButton(QStringLiteral("Unlimited extensions"), grpExtensions);
    rbUnlimitedExtensions->setObjectName(QStringLiteral("rbUnlimitedExtensions"));
    rbNumberOfExtensions = new QRadioButton(QStringLiteral("Number of extensions"), grpExtensions);
    rbNumberOfExtensions->setObjectName(QStringLiteral("rbNumberOfExtensions"));
    sedExtensions = WrfSpin(grpExtensions, QStringLiteral("sedExtensions"));
    ext->addWidget(rbUnlimitedExtensions, 1, 0, 1, 2);
    ext->addWidget(rbNumberOfExtensions, 2, 0);
    ext->addWidget(sedExtensions, 2, 1);
    panel->addStretch(1);
    // Three groups of choices, each exclusive on its own.
    for (const QList<QRadioButton *> &group :
         {QList<QRadioButton *>{rbNoWrapup, rbUnlimitedWrapup, rbLimitedWrapup},
          QList<QRadioButton *>{rbNoExtensions, rbAllowExtensions},
          QList<QRadioButton *>{rbUnlimitedExtensions, rbNumberOfExtensions}}) {
        auto *buttons = new QButtonGroup(pnlWrapup);
        for (QRadioButton *b : group) {
            buttons->addButton(b);
            // Bound to clicked and not to toggled: setChecked, as ShowWrapup calls it, emits no
            // clicked, so filling the panel doesn't count as an edit. The button is passed on
            // because PanelEdited treats two of them specially.
            connect(b, &QRadioButton::clicked, this, [this, b] { PanelEdited(b); });
        }
    }
    // editingFinished comes on Enter or when the box loses the focus, so half-typed numbers are
    // not written. The null tells PanelEdited that no radio button was involved.
    for (QSpinBox *spin : {sedWrapupTime, sedExtensionTime, sedExtensions})
        connect(spin, &QSpinBox::editingFinished, this, [this] { PanelEdited(nullptr); });

    FBinding = new TListEditor(rqgTasks);
    // The rows belong to FList, so the binding must not free them.
    FBinding->FreeObject = [](TRQObject *) {};
    // Task types are kept elsewhere: this window only sets their wrap-up, it never deletes one.
    FBinding->CanDelete = [](const TRQObject &) { return false; };
    TEditorColumn def;
    def.Caption = QStringLiteral("Default");
    def.Kind = eckCheckBox;
    def.CheckedText = QStringLiteral("Yes");
    def.UncheckedText = QStringLiteral("No");
    def.Text = [](const TRQObject &o) {
        return WrfTask(o).UsesDefault() ? QStringLiteral("Yes") : QStringLiteral("No");
    };
    def.Write = [](TRQObject &o, const QString &Value) {
        const bool useDefault = Value == QLatin1String("Yes");
        TWrapupTask &task = WrfTask(o);
        // Written only when the answer really changes. A "No" for a task that already has a
        // wrap-up of its own would otherwise reset its kind to wkNone; a task leaving the default
        // does start at wkNone, until the panel gives it another kind.
        if (useDefault != task.UsesDefault())
            task.Wrapup()->SetKind(useDefault ? wkNotSet : wkNone);
    };
    TEditorColumn name = ReadOnlyColumn(QStringLiteral("Task type"), [](const TRQObject &o) { return o.GuiName(); });
    name.Elastic = 1;
    FBinding->SetColumns(
        {ReadOnlyColumn(QStringLiteral("ID"), [](const TRQObject &o) { return o.DBName(); }), name, def});
    // A ticked or cleared Default box changes which wrap-up the panel shows and whether it can be
    // edited, though the selected row stays the same.
    FBinding->OnChanged = [this] { ShowWrapup(); };
    rqgTasks->OnSelChanged = [this](TRQGridFrame *) { ShowWrapup(); };
    connect(pcWrapup, &QTabWidget::currentChanged, this, [this] { ShowWrapup(); });

    // Asked before the filter moves on. Yes allows the change only if saving succeeds, No lets it
    // happen without saving, and Cancel or closing the box keeps the present area. An area change
    // already refused, or a list without changes, raises no question.
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) {
        if (!Allow || !FList->Modified())
            return;
        switch (RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes:
            Allow = Save();
            break;
        case QMessageBox::No:
            break;
        default:
            Allow = false;
        }
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool) { LoadArea(); };
    SetClickHandler(btnOK, [this] {
        if (!Save())
            SetModalResult(0);
    });
    LoadArea();
}

// The grid is a child widget and is destroyed only after this body and the members, FList among
// them. Editor, rows and binding must therefore let go of the list's objects here, or the grid
// would keep pointers to freed tasks.
TErrandWrapupFrm::~TErrandWrapupFrm()
{
    rqgTasks->HideEditor();
    rqgTasks->Clear();
    FBinding->SetList(nullptr);
}

void TErrandWrapupFrm::LoadArea()
{
    rqgTasks->BeginUpdate();
    rqgTasks->Clear();
    if (TOrgArea *area = AreaFilter->OrgArea()) {
        // The binding is detached before the assignment below frees the list it points to.
        FBinding->SetList(nullptr);
        try {
            FList = TErrandWrapupList::CreateFromDB(area);
        } catch (const std::exception &e) {
            // A throw leaves FList on the previous area's list. An empty one replaces it, so that
            // the former tasks are not shown, or saved, under the new area, and FList is never
            // null for the methods that use it unchecked.
            FList = std::make_unique<TErrandWrapupList>();
            RunMessageBox(QMessageBox::Critical, GetExceptionMessage(e), QMessageBox::Ok, QMessageBox::Ok);
        }
        FBinding->SetList(FList.get());
        FBinding->Fill(true);
    }
    rqgTasks->EndUpdate(true);
    rqgTasks->FitColumns(true, true);
    ShowWrapup();
}

bool TErrandWrapupFrm::Save()
{
    if (!FList->Modified())
        return true;
    try {
        FList->SaveAll();
    } catch (const std::exception &e) {
        RunMessageBox(QMessageBox::Critical,
                      messagedialogs_detail::Format(QStringLiteral("The change could not be saved because: %1"),
                                                    GetExceptionMessage(e)),
                      QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    FBinding->Refresh();
    return true;
}

// Null without a selected row; the callers test for it.
TWrapupTask *TErrandWrapupFrm::CurrentTask() const
{
    return dynamic_cast<TWrapupTask *>(rqgTasks->RQObject());
}

bool TErrandWrapupFrm::OnDefaultTab() const
{
    return pcWrapup->currentWidget() == tsDefault;
}

// Falls back to the area's default when no task is selected or the task uses it. ShowWrapup can
// therefore rely on a wrap-up to show, and recognises the fallback by comparing the pointer with
// DefaultWrapup.
TWrapup *TErrandWrapupFrm::ShownWrapup() const
{
    TWrapupTask *task = CurrentTask();
    if (!OnDefaultTab() && task && !task->UsesDefault())
        return task->Wrapup();
    return FList->DefaultWrapup();
}

// Unlike ShownWrapup it gives null instead of the fallback, so an edit made on the task tab can't
// change the default for the whole area.
TWrapup *TErrandWrapupFrm::EditedWrapup() const
{
    if (OnDefaultTab())
        return FList->DefaultWrapup();
    TWrapupTask *task = CurrentTask();
    return task && !task->UsesDefault() ? task->Wrapup() : nullptr;
}

void TErrandWrapupFrm::ShowWrapup()
{
    if (FShowing)
        return;
    // Disabling a spin box that has the focus makes it lose it and emit editingFinished. The flag
    // keeps PanelEdited from then writing a half-filled panel back, and keeps this method from
    // entering itself.
    FShowing = true;
    TWrapup *shown = ShownWrapup();
    // A task type on the default shows the default's values.
    const TWrapup *values = shown->Kind() == wkNotSet ? FList->DefaultWrapup() : shown;
    const int kind = values->Kind();
    // Limited is the starting point, and the exclusive group clears it again for wkNone and
    // wkUnlimited. With wkUnlimitedExtensions the three groups end on Limited, Allow extensions
    // and Unlimited extensions; with wkNone on No wrapup, No extensions and Unlimited extensions.
    // Each group thus always has one button checked.
    rbLimitedWrapup->setChecked(true);
    if (kind == wkNone)
        rbNoWrapup->setChecked(true);
    else if (kind == wkUnlimited)
        rbUnlimitedWrapup->setChecked(true);
    (kind == wkCountedExtensions || kind == wkUnlimitedExtensions ? rbAllowExtensions : rbNoExtensions)
        ->setChecked(true);
    (kind == wkCountedExtensions ? rbNumberOfExtensions : rbUnlimitedExtensions)->setChecked(true);
    sedWrapupTime->setValue(values->WrapupTime());
    sedExtensionTime->setValue(values->ExtensionTime());
    sedExtensions->setValue(values->Extensions());

    // On the task tab the default's values are only there to be read: the panel is enabled only
    // when the selected task has a wrap-up of its own.
    const bool panel = OnDefaultTab() || shown != FList->DefaultWrapup();
    pnlWrapup->setEnabled(panel);
    const bool limited = panel && rbLimitedWrapup->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(sedWrapupTime), static_cast<QWidget *>(lblWrapupTime),
                       static_cast<QWidget *>(rbNoExtensions), static_cast<QWidget *>(rbAllowExtensions)})
        w->setEnabled(limited);
    const bool extensions = limited && rbAllowExtensions->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(sedExtensionTime), static_cast<QWidget *>(lblExtensionTime),
                       static_cast<QWidget *>(rbUnlimitedExtensions), static_cast<QWidget *>(rbNumberOfExtensions)})
        w->setEnabled(extensions);
    sedExtensions->setEnabled(extensions && rbNumberOfExtensions->isChecked());
    FShowing = false;
}

void TErrandWrapupFrm::PanelEdited(QRadioButton *Clicked)
{
    if (FShowing)
        return;
    TWrapup *target = EditedWrapup();
    if (!target)
        return;
    // A click on Limited starts without extensions, and one on Allow extensions starts with an
    // unlimited number. setChecked emits no clicked, so this doesn't call PanelEdited again.
    if (Clicked == rbLimitedWrapup)
        rbNoExtensions->setChecked(true);
    else if (Clicked == rbAllowExtensions)
        rbUnlimitedExtensions->setChecked(true);
    int kind = wkNotSet;
    // The outer group must be asked first, since the inner ones keep a checked button even when
    // they are disabled. With No wrapup chosen, No extensions may still be checked, and asking it
    // first would give wkLimited.
    if (rbNoWrapup->isChecked())
        kind = wkNone;
    else if (rbUnlimitedWrapup->isChecked())
        kind = wkUnlimited;
    else if (rbNoExtensions->isChecked())
        kind = wkLimited;
    else if (rbUnlimitedExtensions->isChecked())
        kind = wkUnlimitedExtensions;
    else if (rbNumberOfExtensions->isChecked())
        kind = wkCountedExtensions;
    target->SetKind(kind);
    target->SetWrapupTime(sedWrapupTime->value());
    target->SetExtensionTime(sedExtensionTime->value());
    target->SetExtensions(sedExtensions->value());
    FBinding->Refresh();
    // Shown again because the new kind decides which of the controls are enabled.
    ShowWrapup();
}
