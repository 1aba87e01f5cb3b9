/*
 * Lets a user edit how a switch object picks its exit and writes each choice to the object as it
 * is made, provided the right level allows changes. Choices cascade: cbControlChange stores the
 * control and calls FillControllers, which fills the controller list and calls SelectController,
 * which ends in cbControllerChange, where the controller is stored and the buttons, exits and
 * filter are brought in line. Opening an object through SetObject enters the same chain at
 * SelectControl. Items hold bare pointers into the cached entrance and menu lists, so the combo
 * must be emptied before such a list is freed.
 */
#include "switchform.h"

#include "branchforms.h"
#include "dialoguefrm.h"
#include "exitsframe.h"

#include "base/datetime.h"
#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "flows/dialogflow.h"
#include "flows/switchobject.h"
#include "model/entrance.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "schedules/gui/ivrscheduleform.h"
#include "schedules/gui/openhourform.h"
#include "schedules/schedule.h"
#include "shell/core/adminrights.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/imagelists.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Draws a controller item: its text elided on one line, vertically centred, and the marker of an object
// without organisation area at the right (picture 0 of the miscellaneous icons when selected or focused,
// else picture 1).
class TSwitchControllerDelegate : public QStyledItemDelegate
{
public:
    // The combo is also the Qt parent, so it deletes the delegate and FCombo stays valid as long
    // as the delegate lives.
    TSwitchControllerDelegate(TSwitchControllerCombo *Combo) : QStyledItemDelegate(Combo), FCombo(Combo) {}

    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QStyleOptionViewItem opt = Option;
        initStyleOption(&opt, Index);
        const QString text = opt.text;
        // The style draws background, selection and focus from an option without text; the text
        // follows below in its own, possibly shortened, rectangle.
        opt.text.clear();
        QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, opt.widget);
        const TRQObject *object = FCombo->ObjectAt(Index.row());
        // Items without an object, such as "[Current entrance]" or the blank one, get no marker.
        const bool marked = object && !object->OrgArea();
        // For a row from x 0 to 199 the text spans 3 to 196, or 3 to 176 when marked; a 16 pixel
        // marker then fills 181 to 196.
        QRect textRect = opt.rect.adjusted(3, 0, -3, 0);
        if (marked)
            textRect.setRight(textRect.right() - TSwitchControllerCombo::MarkerWidth());
        const bool selected = opt.state & (QStyle::State_Selected | QStyle::State_HasFocus);
        // The pen is changed for this item, so the painter's state is saved here and put back at
        // the end.
        Painter->save();
        Painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        Painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          opt.fontMetrics.elidedText(text, Qt::ElideRight, std::max(0, textRect.width())));
        // Without an icon list the room for the marker stays reserved, but nothing is drawn in it.
        if (marked && IconList()) {
            const QPixmap marker = IconList()->ilMisc16x16.Image(selected ? 0 : 1);
            const QRect at(opt.rect.right() - 2 - marker.width(), opt.rect.top() + (opt.rect.height() - marker.height()) / 2,
                           marker.width(), marker.height());
            Painter->drawPixmap(at, marker);
        }
        Painter->restore();
    }

private:
    TSwitchControllerCombo *FCombo;
};

// A row of the panel: a label (or nothing) and the widgets beside it.
QWidget *SwitchPanelRow(QWidget *Parent, std::initializer_list<std::pair<QWidget *, int>> Widgets)
{
    auto *row = new QWidget(Parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const auto &[w, stretch] : Widgets) {
        // The widgets were created on another parent; the row takes them over and owns them from
        // here on.
        w->setParent(row);
        layout->addWidget(w, stretch);
    }
    return row;
}

// A range test: it relies on the entrance and the three menu controls having adjacent values. It
// is true for swcEntrance too, so code that treats entrances differently must test for them first.
bool SwitchIsOpeningHoursControl(int Control)
{
    return Control >= swcEntrance && Control <= swcMenuExtra;
}

} // namespace

// --- TSwitchControllerCombo ---

TSwitchControllerCombo::TSwitchControllerCombo(QWidget *Parent) : QComboBox(Parent)
{
    setItemDelegate(new TSwitchControllerDelegate(this));
}

// Items carry a bare pointer that the combo does not own. An index outside the list, such as -1
// for no current item, gives null, so callers can pass currentIndex() unchecked.
TRQObject *TSwitchControllerCombo::ObjectAt(int Index) const
{
    return Index >= 0 && Index < count() ? static_cast<TRQObject *>(itemData(Index).value<void *>()) : nullptr;
}

bool TSwitchControllerCombo::HasAreaLessItem() const
{
    for (int i = 0; i < count(); ++i)
        if (const TRQObject *o = ObjectAt(i); o && !o->OrgArea())
            return true;
    return false;
}

int TSwitchControllerCombo::MarkerWidth()
{
    // 16 pixels for the icon and 4 for the gap between it and the text.
    return 16 + 4;
}

void TSwitchControllerCombo::showPopup()
{
    // Set again at each opening because the items change with control and area; 0 takes back an
    // earlier widening.
    SetComboDropWidth(this, HasAreaLessItem() ? MarkerWidth() : 0);
    QComboBox::showPopup();
}

// --- TfrmDlgSwitch ---

TfrmDlgSwitch::TfrmDlgSwitch(QWidget *Owner) : TDlgObjBaseForm(Owner)
{
    setObjectName(QStringLiteral("frmDlgSwitch"));
    // Both rights are read once here and later decide, per kind of controller, whether the edit
    // button is enabled.
    FMayChangeEntrances = ModelSession().HasAccess(alModify, QStringLiteral("entrance"));
    FMayChangeMenus = ModelSession().HasAccess(alModify, QStringLiteral("menu"));

    // The header's compact copy of the active-exit choice.
    rb1 = new QRadioButton(QStringLiteral("1"), pnlHeader);
    rb1->setObjectName(QStringLiteral("rb1"));
    rb2 = new QRadioButton(QStringLiteral("2"), pnlHeader);
    rb2->setObjectName(QStringLiteral("rb2"));
    auto *headerRadios = new QWidget(pnlHeader);
    auto *radios = new QHBoxLayout(headerRadios);
    radios->setContentsMargins(0, 0, 0, 0);
    radios->addWidget(rb1);
    radios->addWidget(rb2);
    radios->addStretch(1);
    // Each radio is a button of its own: both mirror the choice below.
    rb1->setAutoExclusive(false);
    rb2->setAutoExclusive(false);
    if (auto *header = qobject_cast<QGridLayout *>(pnlHeader->layout()))
        header->addWidget(headerRadios, 5, 0);

    auto *layout = new QVBoxLayout(pnlClient);
    layout->setContentsMargins(6, 0, 6, 0);
    pnlParams = new QWidget(pnlClient);
    pnlParams->setObjectName(QStringLiteral("pnlParams"));
    auto *params = new QGridLayout(pnlParams);
    params->setContentsMargins(0, 0, 0, 0);
    lblControl = new QLabel(QStringLiteral("Switch control"), pnlParams);
    lblControl->setObjectName(QStringLiteral("lblControl"));
    cbControl = new QComboBox(pnlParams);
    cbControl->setObjectName(QStringLiteral("cbControl"));
    lblControl->setBuddy(cbControl);
    // Manual must stay first: SelectControl falls back to item 0 when no other item matches. The
    // control's value is kept as item data, so leaving out the entrance and menu controls shifts
    // nothing.
    QList<int> controls{swcManual, swcSchedule};
    if (ModelSession().XKQIsSQLServer())
        controls << swcEntrance << swcMenu << swcMenuCallback << swcMenuExtra;
    for (int c : controls)
        cbControl->addItem(SwitchControlText(c), c);
    cbController = new TSwitchControllerCombo(pnlParams);
    cbController->setObjectName(QStringLiteral("cbController"));
    btnEditSchedule = new QPushButton(QStringLiteral("Edit..."), pnlParams);
    btnEditSchedule->setObjectName(QStringLiteral("btnEditSchedule"));
    // Keeps Enter in the dialog from pressing this button.
    btnEditSchedule->setAutoDefault(false);
    rgActiveExit = new QGroupBox(QStringLiteral("Currently active exit"), pnlParams);
    rgActiveExit->setObjectName(QStringLiteral("rgActiveExit"));
    auto *exits = new QVBoxLayout(rgActiveExit);
    FExitGroup = new QButtonGroup(rgActiveExit);
    for (int i = 0; i < 2; ++i) {
        FExitItems[i] = new QRadioButton(rgActiveExit);
        FExitItems[i]->setObjectName(QStringLiteral("rbExit%1").arg(i + 1));
        // The button id equals the item index, so checkedId() can be used directly as the
        // active-exit item: 0 for exit 1, 1 for exit 2.
        FExitGroup->addButton(FExitItems[i], i);
        exits->addWidget(FExitItems[i]);
    }
    chInvSchedCtrl = new QCheckBox(QStringLiteral("Inverted operation"), pnlParams);
    chInvSchedCtrl->setObjectName(QStringLiteral("chInvSchedCtrl"));
    AreaFilter = new TAreaFilterFrame(pnlParams, nullptr, aflNormal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    AreaFilter->SetFillClient(true);
    AreaFilter->hide();
    params->addWidget(lblControl, 0, 0);
    params->addWidget(cbControl, 0, 1);
    params->addWidget(SwitchPanelRow(pnlParams, {{cbController, 1}, {btnEditSchedule, 0}}), 1, 1);
    params->addWidget(rgActiveExit, 2, 0, 1, 2);
    params->addWidget(chInvSchedCtrl, 3, 1);
    params->addWidget(AreaFilter, 4, 0, 1, 2);
    params->setColumnStretch(1, 1);

    fmeExits = new TDlgExitsFrame(pnlClient);
    fmeExits->setObjectName(QStringLiteral("fmeExits"));
    fmeExits->setMinimumHeight(100);
    layout->addWidget(pnlParams);
    layout->addWidget(fmeExits, 1);

    // UpdateHeaderRadios sets the enabled state of rb1 and rb2 again later, which is why it tests
    // the right level as well.
    if (RightLevel() < alModify) {
        pnlParams->setEnabled(false);
        rb1->setEnabled(false);
        rb2->setEnabled(false);
    }
    // The cached entrance and menu lists belong to one area, so a new area has to discard them:
    // hence the reload.
    AreaFilter->OnAreaChange = [this](QObject *, bool) { FillControllers(true); };
    // Connected after the items were added: the first addItem on an empty combo already changes
    // the current index and would run the handler on a half-built form.
    connect(cbControl, &QComboBox::currentIndexChanged, this, &TfrmDlgSwitch::cbControlChange);
    connect(cbController, &QComboBox::currentIndexChanged, this, &TfrmDlgSwitch::cbControllerChange);
    connect(chInvSchedCtrl, &QCheckBox::clicked, this, &TfrmDlgSwitch::chInvSchedCtrlClick);
    connect(FExitGroup, &QButtonGroup::idClicked, this, &TfrmDlgSwitch::rgActiveExitClick);
    connect(rb1, &QRadioButton::clicked, this, &TfrmDlgSwitch::rb1Click);
    connect(rb2, &QRadioButton::clicked, this, &TfrmDlgSwitch::rb2Click);
    connect(btnEditSchedule, &QPushButton::clicked, this, &TfrmDlgSwitch::btnEditScheduleClick);
    resize(480, 520);
}

// Must be defined in this file, where the list types are complete; the header just declares them,
// and a unique_ptr cannot delete an incomplete type.
TfrmDlgSwitch::~TfrmDlgSwitch()
{
    ReleaseCurrent(FEntrances);
    ReleaseCurrent(FMenus);
}

TSwitchObject *TfrmDlgSwitch::SwitchObject() const
{
    return FSwitch;
}

int TfrmDlgSwitch::ChosenControl() const
{
    return cbControl->currentIndex() >= 0 ? cbControl->currentData().toInt() : 0;
}

TRQObject *TfrmDlgSwitch::ChosenController() const
{
    return cbController->ObjectAt(cbController->currentIndex());
}

int TfrmDlgSwitch::ActiveExitItem() const
{
    return FExitGroup->checkedId();
}

// An exclusive group refuses to uncheck its checked button, so with -1 one of the two would stay
// on. Item 1 unchecks the first and checks the second. The group reports idClicked for clicks, not
// for setChecked, so nothing is written to the switch.
void TfrmDlgSwitch::SetActiveExitItem(int Item)
{
    // Set without the click handler; no item needs the group open for a moment.
    FExitGroup->setExclusive(false);
    for (int i = 0; i < 2; ++i)
        FExitItems[i]->setChecked(i == Item);
    FExitGroup->setExclusive(true);
}

// The leading space lets the result be appended directly: "[Current menu choice%1]" becomes
// "[Current menu choice callback]", or "[Current menu choice]" for the plain menu control.
QString TfrmDlgSwitch::ControlSuffix(int Control)
{
    if (Control == swcMenuCallback)
        return QStringLiteral(" callback");
    if (Control == swcMenuExtra)
        return QStringLiteral(" extra");
    return QString();
}

bool TfrmDlgSwitch::HasAreaLessItem() const
{
    return cbController->HasAreaLessItem();
}

int TfrmDlgSwitch::SetObject(TBrowseList *List)
{
    // A missing list or a current object of another type leaves FSwitch null; the other methods
    // test for that, and the base is still called.
    FSwitch = List ? dynamic_cast<TSwitchObject *>(List->Current()) : nullptr;
    if (FSwitch) {
        // Reloading comes first, so that the exits, captions and controller list below are built
        // from the reloaded object.
        ReloadObjectForEditor(FSwitch);
        fmeExits->SetObject(FSwitch);
        // Renaming an exit in the frame changes the captions and tool tips of the active-exit
        // choice at once.
        fmeExits->OnNameChanged = [this](TDlgExitsFrame *) { UpdateExitCaptions(); };
        UpdateExitCaptions();
        SelectControl();
        // The base names the window after the object's type and address.
        setWindowTitle(QStringLiteral("Switch object"));
    }
    return TDlgObjBaseForm::SetObject(List);
}

// Outlet ids count from 1, the radio items from 0. The group shows the full caption, for example
// "1 (Open)" for an outlet named Open, while the narrow header radios carry it as a tool tip.
void TfrmDlgSwitch::UpdateExitCaptions()
{
    TOutletList *outlets = FSwitch ? FSwitch->GetOutlets() : nullptr;
    for (int id = 1; id <= 2; ++id) {
        const TRQObject *outlet = outlets ? outlets->GetById(id) : nullptr;
        const QString caption = QStringLiteral("%1 (%2)").arg(id).arg(TRQObject::SafeGuiName(outlet));
        FExitItems[id - 1]->setText(caption);
        (id == 1 ? rb1 : rb2)->setToolTip(caption);
    }
}

void TfrmDlgSwitch::SelectControl()
{
    int index = 0;
    // Item 0 is not compared, because it is the result anyway when nothing else matches.
    for (int i = cbControl->count() - 1; i >= 1; --i)
        if (FSwitch && cbControl->itemData(i).toInt() == FSwitch->SwitchControl()) {
            index = i;
            break;
        }
    {
        // setCurrentIndex reports a change just when the index differs. Blocking it and calling
        // the handler by hand makes the handler run exactly once, also when the right item was
        // current already.
        const QSignalBlocker block(cbControl);
        cbControl->setCurrentIndex(index);
    }
    cbControlChange();
}

// Stores the control before the list is filled, since FillControllers asks the switch for its
// control object. The cached lists are reused, so going between the menu controls does not create
// the menu list anew.
void TfrmDlgSwitch::cbControlChange()
{
    if (FSwitch && RightLevel() >= alModify)
        FSwitch->SetSwitchControl(ChosenControl());
    FillControllers(false);
}

void TfrmDlgSwitch::AddCurrent(TRQObjectList &List)
{
    // Compared by key, not by pointer, because the list's entries are other objects than the one
    // the switch holds.
    const QString key = TRQObject::SafeDBName(FSwitch ? FSwitch->GetControlObject() : nullptr);
    if (key.isEmpty() || List.GetByDBName(key))
        return;
    // Held without area: drawn with the marker of an object outside the filter's area.
    List.Add(TSwitchObject::MakeNamedRef(key));
}

// Rebuilds the items for the chosen control, then selects the one that matches the switch's
// control object. Reload discards what is cached first; it is used after an area change and after
// editing a controller.
void TfrmDlgSwitch::FillControllers(bool Reload)
{
    const int control = ChosenControl();
    TDialogFlowList *flows = FSwitch ? FSwitch->FlowList() : nullptr;
    {
        // Clearing and adding items moves the current index. Unblocked, each move would run
        // cbControllerChange and write a passing controller to the switch, losing the one that is
        // still to be looked up below.
        const QSignalBlocker block(cbController);
        // Must come before ReleaseCurrent, as the old items point into the lists freed there.
        cbController->clear();
        try {
            if (control == swcSchedule && flows) {
                if (Reload)
                    flows->ReloadSchedules();
                TScheduleList &offered = flows->GetIvrSchedules();
                for (int i = 0; i < offered.Count(); ++i)
                    cbController->addItem(offered.GetSchedule(i)->GuiName(), QVariant::fromValue<void *>(offered.GetSchedule(i)));
                // A schedule that is in use but no longer offered is added at the end, so that it
                // can be selected instead of giving way to another one.
                TRQObject *current = FSwitch->GetControlObject();
                if (current && offered.IndexOfObject(current) < 0)
                    cbController->addItem(current->GuiName(), QVariant::fromValue<void *>(current));
            } else if (control == swcEntrance) {
                if (Reload)
                    ReleaseCurrent(FEntrances);
                // Created on first use and kept until a reload. If creating it throws, the pointer
                // stays null and the next fill tries again.
                if (!FEntrances)
                    FEntrances = std::make_unique<TEntranceList>(AreaFilter->OrgArea());
                // Done before the items are added, so the current entrance appears in the combo
                // even if the area's list lacks it.
                AddCurrent(*FEntrances);
                // This item has no object: choosing it stores a null control object. It stands at
                // index 0, where the search below does not look.
                cbController->addItem(QStringLiteral("[Current entrance]"), QVariant::fromValue<void *>(nullptr));
                for (int i = 0; i < FEntrances->Count(); ++i)
                    cbController->addItem(FEntrances->GetRQObject(i)->GuiName(), QVariant::fromValue<void *>(FEntrances->GetRQObject(i)));
            } else if (SwitchIsOpeningHoursControl(control)) {
                if (Reload)
                    ReleaseCurrent(FMenus);
                if (!FMenus)
                    FMenus = std::make_unique<TMenuList>(AreaFilter->OrgArea());
                AddCurrent(*FMenus);
                cbController->addItem(QStringLiteral("[Current menu choice%1]").arg(ControlSuffix(control)),
                                      QVariant::fromValue<void *>(nullptr));
                for (int i = 0; i < FMenus->Count(); ++i)
                    cbController->addItem(FMenus->GetRQObject(i)->GuiName(), QVariant::fromValue<void *>(FMenus->GetRQObject(i)));
            }
        } catch (const ERQException &e) {
            // A failed load is reported and the method goes on with the items added so far, so the
            // controls still reach a consistent state.
            ShowInfo(e.Message());
        }
    }
    // 0 is the answer for no match, so the search can stop at 1: a schedule at index 0 is selected
    // through this default.
    int position = 0;
    const TRQObject *current = FSwitch ? FSwitch->GetControlObject() : nullptr;
    if (current) {
        for (int i = cbController->count() - 1; i >= 1; --i)
            if (TRQObject::SafeDBName(cbController->ObjectAt(i)) == current->DBName()) {
                position = i;
                break;
            }
    } else if (control == swcSchedule && FSwitch && !FSwitch->IsNew()) {
        // A stored switch without a schedule gets a blank item at index 0, which is then selected.
        // Otherwise opening it would store the first schedule in the list. A new switch gets no
        // blank item and starts with the first schedule.
        const QSignalBlocker block(cbController);
        cbController->insertItem(0, QString(), QVariant::fromValue<void *>(nullptr));
    }
    cbController->setEnabled(cbController->count() > 0);
    cbController->setVisible(control != swcManual);
    btnEditSchedule->setVisible(control != swcManual);
    SelectController(position);
}

// An empty list gives index -1. For manual control nothing is filled, so position 0 is not below
// count 0, ChosenController returns null and the switch's control object is cleared. The handler
// is called by hand because an unchanged index would not report.
void TfrmDlgSwitch::SelectController(int Position)
{
    {
        const QSignalBlocker block(cbController);
        cbController->setCurrentIndex(Position < cbController->count() ? Position : -1);
    }
    cbControllerChange();
}

int TfrmDlgSwitch::ScheduleExitItem() const
{
    const auto *schedule = dynamic_cast<const TSchedule *>(ChosenController());
    if (!schedule)
        return 0;
    const bool open = schedule->IsOpenAt(Now());
    // Open and not inverted gives true != false, so item 0, the first exit; closed and not
    // inverted gives false != false, so item 1. Inversion swaps the two. Without a chosen schedule
    // the method has already returned 0.
    return open != (FSwitch && FSwitch->ScheduleInverted()) ? 0 : 1;
}

void TfrmDlgSwitch::cbControllerChange()
{
    const int control = ChosenControl();
    TRQObject *controller = ChosenController();
    // Stored first, since the steps below read the switch again; users with a lower right level
    // can look without changing it.
    if (FSwitch && RightLevel() >= alModify)
        FSwitch->SetControlObject(controller);
    // 1. What the edit button opens.
    if (control == swcSchedule) {
        if (auto *schedule = dynamic_cast<TSchedule *>(controller)) {
            try {
                // Loaded before step 3 asks whether the schedule is open now. If loading fails,
                // the message is shown and the remaining steps still run.
                schedule->LoadTimes();
            } catch (const ERQException &e) {
                ShowInfo(e.Message());
            }
        }
        btnEditSchedule->setToolTip(QStringLiteral("Edit schedule"));
    } else if (SwitchIsOpeningHoursControl(control)) {
        // One arg() call with three values replaces all markers in one pass, so a "%1" inside a
        // controller's name is left as it is.
        btnEditSchedule->setToolTip(QStringLiteral("Edit %1 for %2 \"%3\"")
                                        .arg(StripHotKey(QStringLiteral("&Opening hours")).toLower(),
                                             SwitchControlText(control).toLower(), TRQObject::SafeGuiName(controller)));
    }
    // 2. Whether it may.
    bool editable = controller && controller->OrgArea() && control != swcManual;
    // Entrances also pass the opening-hours test, so they are tested first; in the other order the
    // menu right would decide about them.
    if (control == swcEntrance)
        editable = editable && FMayChangeEntrances;
    else if (SwitchIsOpeningHoursControl(control))
        editable = editable && FMayChangeMenus;
    btnEditSchedule->setEnabled(editable);
    // 3. The active exit: chosen by hand, shown for a schedule.
    const bool exitShown = control == swcManual || control == swcSchedule;
    rgActiveExit->setVisible(exitShown);
    rgActiveExit->setEnabled(control == swcManual && RightLevel() > alView);
    if (exitShown) {
        // Active exit 2 selects the second item; any other value, or no switch, selects the first.
        if (control == swcManual)
            SetActiveExitItem(FSwitch && FSwitch->ActiveExit() == 2 ? 1 : 0);
        else
            SetActiveExitItem(ScheduleExitItem());
    }
    // 4. The header's copy, the area filter and the inversion.
    UpdateHeaderRadios();
    AreaFilter->setVisible(SwitchIsOpeningHoursControl(control));
    chInvSchedCtrl->setVisible(control == swcSchedule);
    chInvSchedCtrl->setEnabled(controller != nullptr);
    // Set silently, because this shows the stored state and is not a click by the user.
    SetCheckedSilently(chInvSchedCtrl, FSwitch && FSwitch->ScheduleInverted());
}

void TfrmDlgSwitch::chInvSchedCtrlClick()
{
    // Written before the exit is worked out again, as ScheduleExitItem reads the inversion from
    // the switch and not from the check box.
    if (FSwitch && RightLevel() >= alModify)
        FSwitch->SetScheduleInverted(chInvSchedCtrl->isChecked());
    if (rgActiveExit->isVisibleTo(this) && ChosenControl() == swcSchedule && dynamic_cast<TSchedule *>(ChosenController()))
        SetActiveExitItem(ScheduleExitItem());
    UpdateHeaderRadios();
}

void TfrmDlgSwitch::rgActiveExitClick()
{
    const int item = ActiveExitItem();
    if (FSwitch && RightLevel() >= alModify)
        FSwitch->SetActiveExit(item == 0 ? 1 : item == 1 ? 2 : 0);
    UpdateHeaderRadios();
}

void TfrmDlgSwitch::rb1Click()
{
    // The click goes to the real choice, whose group then runs rgActiveExitClick and stores the
    // exit. The header radios are not exclusive, so a click on a checked one turns it off; the
    // update afterwards restores it from the choice.
    FExitItems[0]->click();
    UpdateHeaderRadios();
}

void TfrmDlgSwitch::rb2Click()
{
    FExitItems[1]->click();
    UpdateHeaderRadios();
}

void TfrmDlgSwitch::UpdateHeaderRadios()
{
    const int control = ChosenControl();
    const bool shown = control == swcManual || control == swcSchedule;
    rb1->setVisible(shown);
    rb2->setVisible(shown);
    SetCheckedSilently(rb1, FExitItems[0]->isChecked());
    SetCheckedSilently(rb2, FExitItems[1]->isChecked());
    // isEnabled() is also false when a parent is disabled. For a schedule the group is disabled,
    // so the header shows the exit but does not let it be changed.
    const bool enabled = rgActiveExit->isEnabled() && RightLevel() >= alModify;
    rb1->setEnabled(enabled);
    rb2->setEnabled(enabled);
}

void TfrmDlgSwitch::btnEditScheduleClick()
{
    TRQObject *controller = ChosenController();
    if (!controller || !controller->OrgArea())
        return;
    TAreaFilterSession *session = AreaFilterSession();
    // The session's current area is switched to the controller's area while its window is used and
    // set back afterwards.
    TOrgArea *before = session ? session->FilterCurrentArea() : nullptr;
    if (session)
        if (auto *area = dynamic_cast<TOrgArea *>(controller->OrgArea()))
            session->SetFilterCurrentArea(area);
    if (auto *schedule = dynamic_cast<TSchedule *>(controller)) {
        TDialogFlowList *flows = FSwitch ? FSwitch->FlowList() : nullptr;
        TScheduleFrm *form = nullptr;
        // Reuses a schedule window that exists but is hidden; with several, the last one found is
        // taken. Visible ones are left alone.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *open = qobject_cast<TScheduleFrm *>(w); open && !open->isVisible())
                form = open;
        // Owns a window made here, which is destroyed at the end of this block, after ShowSchedule
        // has returned. A reused window is not owned.
        std::unique_ptr<TScheduleFrm> made;
        if (!form) {
            made = std::make_unique<TScheduleFrm>(this, flows ? &flows->GetScheduleManager() : nullptr);
            form = made.get();
        }
        form->ShowSchedule(schedule);
    } else {
        // Any controller that is not a schedule comes here, with the same search for a hidden
        // window.
        TOpenHourForm *form = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *open = qobject_cast<TOpenHourForm *>(w); open && !open->isVisible())
                form = open;
        std::unique_ptr<TOpenHourForm> made;
        if (!form) {
            made = std::make_unique<TOpenHourForm>(this);
            form = made.get();
        }
        form->ShowForItem(controller);
    }
    if (session)
        session->SetFilterCurrentArea(before);
    // The edit may have changed names or schedules, so the lists are read anew. This can free the
    // object behind the controller variable, which must not be used after this call.
    FillControllers(true);
}

void TfrmDlgSwitch::done(int Result)
{
    TDlgObjBaseForm::done(Result);
    // Still visible after the base's done means the dialog did not close, so the areas are left as
    // they are.
    if (isVisible())
        return;
    // The flow editor's area filter and the user's current area agree again.
    auto *flowEditor = qobject_cast<TDialogueFrm *>(parentWidget() ? parentWidget()->window() : nullptr);
    TAreaFilterSession *session = AreaFilterSession();
    if (!flowEditor || !flowEditor->AreaFilter || !session)
        return;
    // OK carries the session's area over to the flow editor's filter; any other result sets the
    // session back to the filter's area.
    if (ModalResult() == DlgResultOk)
        flowEditor->AreaFilter->SetOrgArea(session->FilterCurrentArea());
    else
        session->SetFilterCurrentArea(flowEditor->AreaFilter->OrgArea());
}

void RegisterSwitchObjectEditor()
{
    // An editor entered earlier for this type is kept, so calling this twice changes nothing. Each
    // request makes a new form with the given owner as parent.
    if (!FlowObjectEditor(fotSwitch))
        RegisterFlowObjectEditor(fotSwitch, [](QWidget *Owner) { return new TfrmDlgSwitch(Owner); });
}
