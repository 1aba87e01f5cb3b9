/*
 * Reads a switch's settings from one server row, changes them in memory and writes them back as a
 * single update call. The control kind decides which of the schedule, entrance and menu slots
 * counts; the other slots may keep old content, so readers and the update look at the kind first.
 * An update carries every setting, so BatchMod makes sure that details and outlets are read before
 * it builds one. The outlet names last known to the server are kept beside the live ones, which is
 * how a renamed outlet triggers an update.
 */
#include "switchobject.h"

#include "dialogflow.h"

#include "connection/vqconnection.h"
#include "schedules/schedule.h"

namespace {

// Kinds 4 to 6 share the menu slot. The range test relies on the three menu values staying
// adjacent in the enum.
bool SwitchIsMenuControl(int Control)
{
    return Control >= swcMenu && Control <= swcMenuExtra;
}

} // namespace

QString SwitchControlText(int Control)
{
    switch (Control) {
    case swcManual:
        return QStringLiteral("Manual");
    case swcSchedule:
        return QStringLiteral("Schedule");
    case swcEntrance:
        return QStringLiteral("Entrance");
    case swcMenu:
        return QStringLiteral("Menu choice");
    case swcMenuCallback:
        return QStringLiteral("Menu choice callback");
    case swcMenuExtra:
        return QStringLiteral("Menu choice extra");
    default:
        return QString();
    }
}

TSwitchObject::TSwitchObject(int Id, TDialogFlow *Flow, const QString &TypeName)
    : TFlowObject(Id, Flow, TypeName, fotSwitch)
{
}

TSwitchObject::~TSwitchObject() = default;

// Changes the kind only: the schedule, entrance and menu slots keep their content. After a move
// from schedule to manual FSchedule is still set, but GetControlObject returns null and BatchMod
// sends schedule id 0.
void TSwitchObject::SetSwitchControl(int Value)
{
    if (Value == FSwitchControl)
        return;
    FSwitchControl = Value;
    SetChanged();
}

void TSwitchObject::SetScheduleInverted(bool Value)
{
    if (Value == FScheduleInverted)
        return;
    FScheduleInverted = Value;
    SetChanged();
}

void TSwitchObject::SetActiveExit(int Value)
{
    if (Value == FActiveExit)
        return;
    FActiveExit = Value;
    SetChanged();
}

TRQObject *TSwitchObject::GetControlObject() const
{
    if (FSwitchControl == swcSchedule)
        return FSchedule;
    if (FSwitchControl == swcEntrance)
        return FEntrance;
    if (SwitchIsMenuControl(FSwitchControl))
        return FMenu;
    return nullptr;
}

void TSwitchObject::SetControlObject(TRQObject *Object)
{
    if (FSwitchControl == swcManual)
        return;
    TRQObject *current = GetControlObject();
    if (Object == current || TRQObject::SafeDBName(Object) == TRQObject::SafeDBName(current))
        return;
    // An entrance or menu choice is kept as a copy of its key: the lists it comes from (an editor's) are
    // freed long before the switch is saved.
    if (FSwitchControl == swcSchedule) {
        SetSchedule(dynamic_cast<TSchedule *>(Object));
    } else if (FSwitchControl == swcEntrance) {
        // The old copy is freed by the reset, so the plain pointer has to be set again at once or
        // it would dangle. An empty key name leaves both null.
        FEntranceName.reset(MakeNamedRef(TRQObject::SafeDBName(Object)));
        FEntrance = FEntranceName.get();
    } else if (SwitchIsMenuControl(FSwitchControl)) {
        FMenuName.reset(MakeNamedRef(TRQObject::SafeDBName(Object)));
        FMenu = FMenuName.get();
    } else {
        return;
    }
    SetChanged();
}

QString TSwitchObject::GetControlName() const
{
    return TRQObject::SafeGuiName(FControlName);
}

TRQObject *TSwitchObject::MakeNamedRef(const QString &Name)
{
    if (Name.isEmpty())
        return nullptr;
    // The caller owns the result; the callers here hand it to a unique_ptr. The name serves as
    // both key and display name.
    auto *ref = new TRQObject(QString(), Name, nullptr, Name);
    ref->SetSaved();
    return ref;
}

bool TSwitchObject::ReadDetails(const TRowSet &Reply, int Row)
{
    // The order of this list fixes the indexes used below: c[2] is the schedule id, c[3] the
    // control kind and c[4] the current outlet.
    const QStringList names{QStringLiteral("schedule_control"), QStringLiteral("schedule_inverted"),
                            QStringLiteral("schedule_id"),      QStringLiteral("switch_control"),
                            QStringLiteral("current_outlet"),   QStringLiteral("entrance_name"),
                            QStringLiteral("menu_name")};
    QList<int> c;
    for (const QString &n : names) {
        // All columns are looked up before anything is stored, so a reply that lacks one leaves
        // the switch as it was and its details still count as unread.
        const int col = Reply.Column(n);
        if (col < 0)
            return false;
        c << col;
    }
    if (!TFlowObject::ReadDetails(Reply, Row))
        return false;
    FDetailsRead = true;
    FScheduleControl = Reply.Int(Row, c[0]) != 0;
    FScheduleInverted = Reply.Int(Row, c[1]) != 0;
    FSwitchControl = int(Reply.Int(Row, c[3]));
    FEntranceName.reset(MakeNamedRef(Reply.Str(Row, c[5])));
    FMenuName.reset(MakeNamedRef(Reply.Str(Row, c[6])));
    FEntrance = FEntranceName.get();
    FMenu = FMenuName.get();
    const int scheduleId = int(Reply.Int(Row, c[2]));
    // With an id of 0 or less, or without a flow list, the schedule becomes null and its key is
    // emptied too, so RebindSchedule has nothing to look for.
    SetSchedule(scheduleId > 0 && FlowList()
                    ? dynamic_cast<TSchedule *>(FlowList()->GetSchedules().GetById(scheduleId))
                    : nullptr);
    const int current = int(Reply.Int(Row, c[4]));
    // Needs the control kind and the slots filled above. An entrance gives 3 even without a name,
    // while a schedule must have been found and a menu choice must have a name. Otherwise the
    // stored outlet counts: kind 2 without its schedule and current_outlet 2 gives 2, and a
    // current_outlet of 5 gives 0.
    if ((FSwitchControl == swcSchedule && FSchedule) || FSwitchControl == swcEntrance ||
        (SwitchIsMenuControl(FSwitchControl) && !TRQObject::SafeDBName(FMenu).isEmpty()))
        FActiveExit = 3;
    else
        FActiveExit = current == 1 || current == 2 ? current : 0;
    return true;
}

QString TSwitchObject::OutletText(int OutletId) const
{
    const TOutletList *outlets = Outlets();
    return TRQObject::SafeGuiName(outlets ? outlets->GetById(OutletId) : nullptr);
}

bool TSwitchObject::OutletTextsChanged() const
{
    // Without an outlet list both names read as empty, which would look like a rename; the first
    // test prevents that.
    return Outlets() && (OutletText(1) != FStoredOutletText[0] || OutletText(2) != FStoredOutletText[1]);
}

void TSwitchObject::KeepOutletTexts()
{
    FStoredOutletText[0] = OutletText(1);
    FStoredOutletText[1] = OutletText(2);
}

void TSwitchObject::LoadOutletsOK(IBatchCall &Call)
{
    // The base class takes in the outlets first; names kept before that would be the old ones, and
    // the next save would see a false rename.
    TFlowObject::LoadOutletsOK(Call);
    KeepOutletTexts();
}

void TSwitchObject::EnsureDetails()
{
    // A new switch has no stored row to read, and details already read must not overwrite later
    // changes.
    if (FDetailsRead || IsNew())
        return;
    const TFlowReadScope reading(*this);
    // LoadDetails overwrites these three, so the pending values are set aside here and put back
    // after the read.
    const QString name = GuiName();
    const QString description = Description();
    const bool statistics = GetIvrStatistics();
    LoadDetails(nullptr);
    SetGuiName(name);
    SetDescription(description);
    SetIvrStatistics(statistics);
}

void TSwitchObject::BatchMod(IBatchCallList *Batch)
{
    // The update carries all settings and the outlet names: they are read first when they are not yet.
    EnsureDetails();
    // Fetches the outlets before their names are compared and sent.
    GetOutlets();
    BatchModOutlets(Batch);
    BatchModTimers(Batch);
    // A renamed outlet does not count as a change of the switch itself here, so it is tested
    // separately.
    if (IsNew() || IsSelfChanged() || OutletTextsChanged()) {
        // Only a manual switch with exit 2 sends 2. Exits 0 and 3, and every other control kind,
        // send 1.
        const int currentOutlet = FSwitchControl == swcManual && FActiveExit == 2 ? 2 : 1;
        // Only the slot of the current kind is sent. What another kind left behind goes out as 0
        // or an empty text.
        const int scheduleId = FSwitchControl == swcSchedule && FSchedule ? FSchedule->Id() : 0;
        const QString entrance = FSwitchControl == swcEntrance ? TRQObject::SafeDBName(FEntrance) : QString();
        const QString menu = SwitchIsMenuControl(FSwitchControl) ? TRQObject::SafeDBName(FMenu) : QString();
        Batch->AddCall(QStringLiteral("RQUpdSwitchObjects_3"),
                       {QStringLiteral("DialogFlowId"), FlowId(), QStringLiteral("DialogObjectId"), Id(),
                        QStringLiteral("DialogObjectName"), GuiName(), QStringLiteral("Description"), Description(),
                        QStringLiteral("CurrentOutlet"), currentOutlet, QStringLiteral("SwitchControl"),
                        FSwitchControl, QStringLiteral("Outlet1Text"), OutletText(1), QStringLiteral("Outlet2Text"),
                        OutletText(2), QStringLiteral("ScheduleControl"), FScheduleControl ? 1 : 0,
                        QStringLiteral("ScheduleId"), scheduleId, QStringLiteral("ScheduleInverted"),
                        FScheduleInverted ? 1 : 0, QStringLiteral("EntranceName"), entrance,
                        QStringLiteral("MenuName"), menu, QStringLiteral("IvrStatistics"),
                        GetIvrStatistics() ? 1 : 0},
                       QString(), 0,
                       [this, wasNew = IsNew()](IBatchCall &Call) {
                           // After a failure the kept outlet names stay the old ones, so the next
                           // save still sees the rename and sends it again.
                           if (!Call.Succeeded())
                               return;
                           SetHasCron(FSwitchControl != swcManual);
                           KeepOutletTexts();
                           // The server holds what the switch holds: a later save has nothing to read first.
                           FDetailsRead = true;
                           // A new object's insert had its own completion; a stored one's update is its change.
                           if (!wasNew)
                               TFlowObject::BatchModDone(Call);
                       },
                       this, {}, {DBParam::FaultMessage});
    }
    // Queued last and outside the condition, so it is added even when only outlets or timers, or
    // nothing at all, had calls to send.
    AddSettleMarker(Batch);
}

void TSwitchObject::SetSchedule(TSchedule *Schedule)
{
    // Pointer and key change together; RebindSchedule relies on the key naming the schedule last
    // chosen.
    FSchedule = Schedule;
    FScheduleKey = Schedule ? Schedule->DBName() : QString();
}

void TSwitchObject::RebindSchedule(const TScheduleList &Schedules)
{
    if (FScheduleKey.isEmpty())
        return;
    // The key is kept even when the lookup gives no schedule, so a later list that holds it can
    // bind the switch again. The switch is not marked changed, because its setting is the same.
    FSchedule = dynamic_cast<TSchedule *>(Schedules.GetByDBName(FScheduleKey));
}

void RegisterSwitchObjectClass()
{
    // A second call does nothing, and a class registered earlier for this type stays in place.
    if (!FlowObjectClass(fotSwitch))
        RegisterFlowObjectClass(fotSwitch, [](int Id, TDialogFlow *Flow, const QString &TypeName) -> TFlowObject * {
            return new TSwitchObject(Id, Flow, TypeName);
        });
}
