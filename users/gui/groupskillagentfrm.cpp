/*
 * Edits which users belong to a group or skill of an organisation area, either for a whole area
 * with tabs, filter and combo box, or for one object handed in by the caller. The lists are built
 * from the users of the chosen sub area and the member relation of FCurrent. Moving users changes
 * only the lists; CollectChanges carries the moves into the relation and SaveCurrent sends them.
 * Every refill reads the relation again, so open moves must be saved, discarded or collected
 * before FCurrent, the tab or the sub area changes. AskSave, SaveCurrent and DiscardCurrent all
 * work on FCurrent, which therefore has to stay the old object until they are done.
 */
#include "groupskillagentfrm.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "areasubareas.h"
#include "gridlayout.h"
#include "connection/session/rquser.h"
#include "model/groupskill.h"
#include "model/orgarea.h"
#include "shell/core/modalresult.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/selectionlistframe.h"
#include "shell/kit/spinedit.h"
#include "shell/kit/tableaving.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The address is stored as that of the TRQObject base and AgentFrmObj casts it straight to T, so
// the pair relies on that base lying at the start of T. Stored as a number, it also lets findData
// locate an entry by its object.
QVariant AgentFrmPtr(TRQObject *Obj)
{
    return QVariant::fromValue(reinterpret_cast<quintptr>(Obj));
}

// Index -1, a box without a choice, gives null.
template <class T> T *AgentFrmObj(const QComboBox *Box, int Index)
{
    return Index < 0 ? nullptr : reinterpret_cast<T *>(Box->itemData(Index).value<quintptr>());
}

} // namespace

TGroupSkillAgentFrm::TGroupSkillAgentFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("GroupSkillAgentFrm"));
    // Before the area filter lists them.
    LoadAreaSubAreas(CurrentUser()->GetAccessibleAreas());
    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetShowAllSubs(false);
    layout->addWidget(AreaFilter);
    tcTabs = new QTabBar(pnlMain);
    tcTabs->setObjectName(QStringLiteral("tcTabs"));
    tcTabs->addTab(QStringLiteral("Groups"));
    tcTabs->addTab(QStringLiteral("Skills"));
    layout->addWidget(tcTabs);
    cbGroupSkill = new QComboBox(pnlMain);
    cbGroupSkill->setObjectName(QStringLiteral("cbGroupSkill"));
    layout->addWidget(cbGroupSkill);
    auto *lists = new QHBoxLayout;
    SelectionList = new TSelectionListFrame(pnlMain);
    SelectionList->setObjectName(QStringLiteral("SelectionList"));
    SelectionList->lblAvailable->setText(QStringLiteral("Available users"));
    SelectionList->lblSelected->setText(QStringLiteral("Selected users"));
    SelectionList->sedtValue->SetMinValue(1);
    SelectionList->sedtValue->SetMaxValue(9);
    SelectionList->sedtValue->SetValue(1);
    // The chosen set goes to the member relation; the shared user objects keep their state.
    SelectionList->SetNoTracking(true);
    lists->addWidget(SelectionList, 3);
    auto *right = new QVBoxLayout;
    lblNotInSub = new QLabel(QStringLiteral("Selected - not in subarea"), pnlMain);
    lbSelectedNotInSub = new QListWidget(pnlMain);
    lbSelectedNotInSub->setObjectName(QStringLiteral("lbSelectedNotInSub"));
    right->addWidget(lblNotInSub);
    right->addWidget(lbSelectedNotInSub, 1);
    lists->addLayout(right, 1);
    layout->addLayout(lists, 1);
    for (TRQObjectList *l : {&FAvailable, &FSelected, &FNotInSubArea})
        l->SetSorted(true);
    // The frame gets the addresses of the form's own lists, so they are refilled in place and
    // UpdateLists must follow each refill.
    SelectionList->SetAvailableList(&FAvailable);
    SelectionList->SetSelectedList(&FSelected);

    connect(cbGroupSkill, &QComboBox::currentIndexChanged, this, [this](int Index) { ChooseGroupSkill(Index); });
    connect(tcTabs, &QTabBar::currentChanged, this, [this](int Index) {
        if (FIgnoreTab)
            return;
        // FTab still names the old tab while LeaveTab runs, so the question and the saving concern
        // the group or skill being left. ShowTab moves it on only after consent.
        if (AskLeavingTab(tcTabs, FTab, [this] { return LeaveTab(); }))
            ShowTab(Index);
    });
    // Runs before the change. For a new organisation area any answer but Cancel lets it through,
    // including NoButton when nothing was changed; the saving has to happen here because
    // ReloadArea drops the old objects.
    AreaFilter->OnAreaChanging = [this](QObject *, bool IsOrg, bool &Allow, TRQObject *New) {
        if (!IsOrg) {
            Allow = ChangeSubArea(static_cast<TSubArea *>(New));
            return;
        }
        const QMessageBox::StandardButton answer = AskSave();
        Allow = answer != QMessageBox::Cancel;
        if (answer == QMessageBox::Yes)
            SaveCurrent();
        else if (answer == QMessageBox::No)
            DiscardCurrent();
    };
    // A new organisation area needs its users, groups and skills loaded again; a new sub area only
    // filters what is already loaded.
    AreaFilter->OnAreaChange = [this](QObject *, bool IsOrg) {
        if (IsOrg)
            ReloadArea();
        else
            RefreshLists();
    };
    resize(ScaleByDPI(640), ScaleByDPI(420));
}

TGroupSkillAgentFrm::~TGroupSkillAgentFrm()
{
    // The lists, one of them filled from the member relation of FCurrent, are emptied before
    // FGroupSkills is released.
    FAvailable.Clear();
    FSelected.Clear();
    FNotInSubArea.Clear();
    FGroupSkills.reset();
}

TOrgArea *TGroupSkillAgentFrm::OrgArea() const
{
    return FStandAlone ? AreaFilter->OrgArea() : FOneArea;
}

// For a single object this is the sub area last accepted, not what the box shows, so during a
// change it still gives the one being left.
TSubArea *TGroupSkillAgentFrm::ChosenSubArea() const
{
    return FStandAlone ? AreaFilter->SubArea() : FShownSubArea;
}

bool TGroupSkillAgentFrm::OnSkills() const
{
    return FTab == 1;
}

void TGroupSkillAgentFrm::PrepareStandAlone()
{
    FStandAlone = true;
    setWindowTitle(QStringLiteral("Users with skills and groups"));
    if (TOrgArea *area = OrgArea()) {
        area->ClearSubAreaObjects(true);
        FTab = 0;
        tcTabs->setCurrentIndex(0);
        ReloadArea();
    }
    FReadOnly = !CurrentUser()->HasAccess(2, QStringLiteral("agent"));
    // Without this access users cannot be moved, as the panels for it are hidden, and done takes
    // the discarding path even on OK.
    if (FReadOnly) {
        SelectionList->pnlLeft->hide();
        SelectionList->pnlMid->hide();
    }
}

int TGroupSkillAgentFrm::Execute()
{
    PrepareStandAlone();
    const int result = exec();
    // The lists point at users taken from the area's sub areas, so they and the group list are let
    // go before the area clears those objects.
    if (TOrgArea *area = OrgArea()) {
        FAvailable.Clear();
        FSelected.Clear();
        FNotInSubArea.Clear();
        FGroupSkills.reset();
        area->ClearSubAreaObjects(true);
    }
    return result;
}

void TGroupSkillAgentFrm::PrepareOne(TOrgArea *OrgArea, TGroupSkill *Object, bool IsSkill)
{
    FStandAlone = false;
    FOneArea = OrgArea;
    FCurrent = Object;
    setWindowTitle(IsSkill ? QStringLiteral("Change the skill's users") : QStringLiteral("Change the group's users"));
    {
        // Removing a tab can change the bar's current index. The tab handler must not react, since
        // FCurrent is already set but the sub area and lists are not ready.
        const QSignalBlocker block(tcTabs);
        FIgnoreTab = true;
        tcTabs->removeTab(IsSkill ? 0 : 1);
        FIgnoreTab = false;
    }
    // FTab keeps the meaning 0 groups, 1 skills, whatever the bar says: for a skill the only tab
    // left has bar index 0, yet FTab is 1 and OnSkills holds.
    FTab = IsSkill ? 1 : 0;
    SelectionList->lblValue->setVisible(IsSkill);
    SelectionList->sedtValue->setVisible(IsSkill);
    AreaFilter->cbOrgArea->setEnabled(false);
    {
        const QSignalBlocker block(cbGroupSkill);
        cbGroupSkill->clear();
        cbGroupSkill->addItem(Object->GuiName(), AgentFrmPtr(Object));
        // Being disabled also protects the single entry: FillGroupSkillCombo returns at once for a
        // disabled box, so RefreshLists leaves it and FCurrent alone.
        cbGroupSkill->setEnabled(false);
    }
    OrgArea->LoadAgents(); // a failure goes to the caller
    for (TRQObject *u : OrgArea->AllSubArea()->Objects(otAgent))
        u->SetSaved();
    // The sub areas the object is in, by name; without any only "[Without subarea]", fixed.
    QList<TSubArea *> subs;
    for (TRQObject *s : Object->SubAreas().Objects())
        subs << static_cast<TSubArea *>(s);
    std::sort(subs.begin(), subs.end(), [](const TSubArea *a, const TSubArea *b) {
        return a->GuiName().compare(b->GuiName(), Qt::CaseInsensitive) < 0;
    });
    if (subs.isEmpty()) {
        SetOneSubAreaChoice({OrgArea->NoSubArea()}, OrgArea->NoSubArea(), false);
    } else {
        // The area's current sub area is kept if the object is in it, otherwise the first by name
        // is taken: with East and West to choose from and North current, East is shown.
        TSubArea *current = OrgArea->CurrentSubArea();
        SetOneSubAreaChoice(subs, subs.contains(current) ? current : subs.first(), true);
    }
    FReadOnly = false;
    RefreshLists();
}

void TGroupSkillAgentFrm::SetOneSubAreaChoice(const QList<TSubArea *> &Choices, TSubArea *Chosen, bool Enabled)
{
    QComboBox *box = AreaFilter->cbSubArea;
    const QSignalBlocker block(box);
    box->clear();
    for (TSubArea *s : Choices)
        box->addItem(s->GuiName(), AgentFrmPtr(s));
    box->setCurrentIndex(int(Choices.indexOf(Chosen)));
    box->setEnabled(Enabled);
    FShownSubArea = Chosen;
    // Drops the handler of an earlier call, so that one choice is not handled twice. Connections
    // from the box to other receivers stay.
    disconnect(box, nullptr, this, nullptr);
    connect(box, &QComboBox::currentIndexChanged, this, [this, box](int Index) {
        TSubArea *chosen = AgentFrmObj<TSubArea>(box, Index);
        // ChangeSubArea must run while FShownSubArea is still the old one, because it compares and
        // collects against the users shown. On refusal the box is set back with its signals
        // blocked, or the question would come again.
        if (!ChangeSubArea(chosen)) {
            const QSignalBlocker b(box);
            box->setCurrentIndex(box->findData(AgentFrmPtr(FShownSubArea)));
            return;
        }
        FShownSubArea = chosen;
        RefreshLists();
    });
}

int TGroupSkillAgentFrm::EditGroupUsers(TOrgArea *OrgArea, TGroupSkill *Group)
{
    PrepareOne(OrgArea, Group, false);
    return exec();
}

int TGroupSkillAgentFrm::EditSkillUsers(TOrgArea *OrgArea, TGroupSkill *Skill)
{
    PrepareOne(OrgArea, Skill, true);
    return exec();
}

void TGroupSkillAgentFrm::ReloadArea()
{
    {
        // Emptying the box with signals on would run ChooseGroupSkill and ask about the object
        // that is being dropped.
        const QSignalBlocker block(cbGroupSkill);
        cbGroupSkill->clear();
    }
    FAvailable.Clear();
    FSelected.Clear();
    FNotInSubArea.Clear();
    // Cleared before FGroupSkills is reset, so it does not outlive the list it was chosen from.
    // FillGroupSkillCombo then picks the first entry.
    FCurrent = nullptr;
    FGroupSkills.reset();
    TOrgArea *area = OrgArea();
    if (!area) {
        FillLists();
        return;
    }
    // A failed user load is reported but does not stop the reload; groups and skills are still
    // read and shown with the users the area has.
    try {
        area->LoadAgents();
    } catch (const ERQException &e) {
        ShowInfo(QStringLiteral("Could not download user in the organisation area %1 because: %2")
                     .arg(area->GuiName(), e.Message()));
    }
    FGroupSkills.reset(TGroupSkillList::CreateFromDB(area, nullptr, true));
    FGroupSkills->LoadMembers();
    for (TRQObject *u : area->AllSubArea()->Objects(otAgent))
        u->SetSaved();
    FillSubAreas();
}

void TGroupSkillAgentFrm::FillSubAreas()
{
    TOrgArea *area = OrgArea();
    const TOrgArea *own = area ? CurrentUser()->FindArea(area->DBName()) : nullptr;
    // Only a user with all sub areas of this area gets the box rebuilt, with the entry for no sub
    // area first and the others by name. For anyone else the filter's own choices stay.
    if (area && own && own->AllSubAreas()) {
        QList<TSubArea *> subs{area->NoSubArea()};
        QList<TSubArea *> sorted;
        for (TRQObject *s : area->SubAreas())
            sorted << static_cast<TSubArea *>(s);
        std::sort(sorted.begin(), sorted.end(), [](const TSubArea *a, const TSubArea *b) {
            return a->GuiName().compare(b->GuiName(), Qt::CaseInsensitive) < 0;
        });
        subs += sorted;
        QComboBox *box = AreaFilter->cbSubArea;
        {
            const QSignalBlocker block(box);
            box->clear();
            for (TSubArea *s : subs)
                box->addItem(s->GuiName(), AgentFrmPtr(s));
            TSubArea *current = area->CurrentSubArea();
            // A current sub area that is not among the choices falls back to index 0, the entry
            // for no sub area.
            const int index = subs.contains(current) ? int(subs.indexOf(current)) : 0;
            box->setCurrentIndex(index);
            area->SetCurrentSubArea(subs.at(index));
        }
        // The filter reads its choice from the box.
        AreaFilter->SetSubArea(subs.at(box->currentIndex()));
        if (FGroupSkills) {
            // This entry's groups and skills are worked out from FGroupSkills. Clearing first
            // keeps a repeated reload from adding them twice.
            TSubArea *none = area->NoSubArea();
            none->Objects(otGroup).Clear();
            none->Objects(otSkill).Clear();
            FGroupSkills->CollectGroupsWithoutSubArea(none->Objects(otGroup));
            FGroupSkills->CollectSkillsWithoutSubArea(none->Objects(otSkill));
        }
    }
    RefreshLists();
}

void TGroupSkillAgentFrm::RefreshLists()
{
    FillGroupSkillCombo();
    FillLists();
}

void TGroupSkillAgentFrm::FillGroupSkillCombo()
{
    if (!cbGroupSkill->isEnabled())
        return;
    const QSignalBlocker block(cbGroupSkill);
    cbGroupSkill->clear();
    TSubArea *sub = ChosenSubArea();
    QList<TRQObject *> items;
    if (sub && FGroupSkills) {
        const TRQObjectList &all = OnSkills() ? static_cast<TRQObjectList &>(FGroupSkills->Skills())
                                              : static_cast<TRQObjectList &>(FGroupSkills->Groups());
        for (TRQObject *o : all) {
            const auto *gs = static_cast<TGroupSkill *>(o);
            // The entry for no sub area lists objects with zero sub areas; a real sub area lists
            // those that contain it. An object in two sub areas thus appears under both, but never
            // under the first entry.
            const bool none = sub == OrgArea()->NoSubArea();
            if (none ? gs->SubAreas().ObjectCount() == 0 : gs->SubAreas().Contains(sub))
                items << o;
        }
    }
    std::sort(items.begin(), items.end(), [](const TRQObject *a, const TRQObject *b) {
        return a->GuiName().compare(b->GuiName(), Qt::CaseInsensitive) < 0;
    });
    for (TRQObject *o : items)
        cbGroupSkill->addItem(o->GuiName(), AgentFrmPtr(o));
    // The current object is kept while it is still listed; otherwise the first by name replaces it
    // without a question, so callers settle its changes beforehand. With no items FCurrent is
    // null, indexOf gives -1 and the box shows no choice.
    if (!items.contains(FCurrent))
        FCurrent = items.isEmpty() ? nullptr : static_cast<TGroupSkill *>(items.first());
    cbGroupSkill->setCurrentIndex(int(items.indexOf(FCurrent)));
}

QList<TRQObject *> TGroupSkillAgentFrm::UsersOf(TSubArea *SubArea) const
{
    TOrgArea *area = OrgArea();
    if (!SubArea || !area)
        return {};
    // "[Without subarea]" offers every user of the area.
    TSubArea *source = SubArea == area->NoSubArea() ? area->AllSubArea() : SubArea;
    QList<TRQObject *> users;
    for (TRQObject *u : source->Objects(otAgent))
        users << u;
    return users;
}

// Finds the relation's own object for a user, by address or by DBName, as the relation may hold
// another object for the same user. Entries also covers members marked as deleted, so a hit alone
// does not prove membership.
TRQObject *TGroupSkillAgentFrm::MemberObject(const TRQObject *User) const
{
    if (!FCurrent || !User)
        return nullptr;
    for (const TRelationEntry &e : FCurrent->Members().Entries())
        if (e.Object == User || e.Object->DBName() == User->DBName())
            return e.Object;
    return nullptr;
}

// Contains decides on the object the relation itself holds, not on the one passed in.
bool TGroupSkillAgentFrm::IsMember(const TRQObject *User) const
{
    TRQObject *m = MemberObject(User);
    return m && FCurrent->Members().Contains(m);
}

// Splits the users three ways, discarding moves not yet collected. With users A, B and C in the
// sub area and members B and D, A and C become available, B selected, and D goes to the list of
// members outside the sub area.
void TGroupSkillAgentFrm::FillLists()
{
    FAvailable.Clear();
    FSelected.Clear();
    FNotInSubArea.Clear();
    TSubArea *sub = ChosenSubArea();
    if (sub && FCurrent) {
        const QList<TRQObject *> users = UsersOf(sub);
        QSet<QString> keys;
        for (TRQObject *u : users) {
            keys.insert(u->DBName());
            (IsMember(u) ? FSelected : FAvailable).Add(u);
        }
        for (TRQObject *m : FCurrent->Members().Objects())
            if (!keys.contains(m->DBName()))
                FNotInSubArea.Add(m);
    }
    SelectionList->UpdateLists();
    lbSelectedNotInSub->clear();
    for (TRQObject *m : FNotInSubArea)
        lbSelectedNotInSub->addItem(m->GetDisplayText());
}

// Compares the two lists with the relation, so moves already collected no longer count. Members
// outside the sub area are left out because they cannot be moved here.
bool TGroupSkillAgentFrm::HasChanges() const
{
    if (!FCurrent || !ChosenSubArea())
        return false;
    for (TRQObject *u : FAvailable)
        if (IsMember(u))
            return true;
    for (TRQObject *u : FSelected)
        if (!IsMember(u))
            return true;
    return false;
}

// Turns the lists into a complete new member set. If A, B and C are shown, the members are B and D
// and only A is now selected, the result is D and A: D is kept as not shown, B drops out.
void TGroupSkillAgentFrm::CollectChanges()
{
    if (!FCurrent || !ChosenSubArea() || !HasChanges())
        return;
    // The members outside the shown sub area stay; those shown are the selected list.
    QList<TRQObject *> members;
    QSet<QString> shown;
    for (TRQObject *u : UsersOf(ChosenSubArea()))
        shown.insert(u->DBName());
    for (TRQObject *m : FCurrent->Members().Objects())
        if (!shown.contains(m->DBName()))
            members << m;
    for (TRQObject *u : FSelected) {
        // Reusing the relation's own object, even one marked as deleted, keeps a user who is
        // selected again from entering as a second object.
        TRQObject *m = MemberObject(u);
        members << (m ? m : u);
    }
    // SetObjects takes the whole set, so a member missing from it would be lost. The value text is
    // the number from 1 to 9 for a skill and empty for a group.
    FCurrent->Members().SetObjects(members, OnSkills() ? QString::number(SelectionList->sedtValue->Value())
                                                       : QString());
}

// NoButton means there was nothing to ask. Callers stop only on Cancel, save on Yes, discard on No
// and otherwise simply go on.
QMessageBox::StandardButton TGroupSkillAgentFrm::AskSave()
{
    if (!FCurrent || !HasChanges())
        return QMessageBox::NoButton;
    return RunMessageBox(QMessageBox::Question,
                         OnSkills() ? QStringLiteral("Save changes made in previously chosen skill")
                                    : QStringLiteral("Save changes made in previously chosen group"),
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
}

void TGroupSkillAgentFrm::SaveCurrent()
{
    if (!FCurrent)
        return;
    try {
        CollectChanges();
        // The relation is tested, not the lists, so marks collected earlier by ChangeSubArea are
        // sent as well when the object is current again.
        if (FCurrent->Members().IsSaved())
            return;
        // The returned text names operations that failed while the call itself went through; it is
        // shown and nothing is rolled back here. An exception instead discards the pending
        // entries.
        const QString failed = FCurrent->SaveMembers();
        if (!failed.isEmpty())
            ShowInfo(QStringLiteral("The following operations could not be performed: %1").arg(failed));
    } catch (const ERQException &e) {
        DiscardCurrent();
        ShowInfo(QStringLiteral("The changes could not be executed because: %1").arg(e.Message()));
    }
}

void TGroupSkillAgentFrm::DiscardCurrent()
{
    if (FCurrent) {
        // New entries go, removed ones come back, whatever their place in the list.
        const QList<TRelationEntry> entries = FCurrent->Members().Entries();
        for (const TRelationEntry &e : entries) {
            if (e.IsNew())
                FCurrent->Members().Remove(e.Object);
            else if (e.IsDeleted() || e.IsChanged())
                FCurrent->Members().SetSaved(e.Object);
        }
    }
    if (TOrgArea *area = OrgArea())
        for (TRQObject *u : area->AllSubArea()->Objects(otAgent))
            u->SetSaved();
}

void TGroupSkillAgentFrm::ChooseGroupSkill(int Index)
{
    auto *chosen = AgentFrmObj<TGroupSkill>(cbGroupSkill, Index);
    if (chosen == FCurrent)
        return;
    const QMessageBox::StandardButton answer = AskSave();
    // FCurrent was not touched yet, so on Cancel it still tells which entry the box must return
    // to.
    if (answer == QMessageBox::Cancel) {
        const QSignalBlocker block(cbGroupSkill);
        cbGroupSkill->setCurrentIndex(cbGroupSkill->findData(AgentFrmPtr(FCurrent)));
        return;
    }
    if (answer == QMessageBox::Yes)
        SaveCurrent();
    else if (answer == QMessageBox::No)
        DiscardCurrent();
    FCurrent = chosen;
    FillLists();
}

bool TGroupSkillAgentFrm::LeaveTab()
{
    const QMessageBox::StandardButton answer = AskSave();
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::Yes)
        SaveCurrent();
    else if (answer == QMessageBox::No)
        DiscardCurrent();
    return true;
}

void TGroupSkillAgentFrm::ShowTab(int Index)
{
    // Set first, because FillGroupSkillCombo chooses between groups and skills by it. The former
    // object is not in the other list, so the first entry there becomes current.
    FTab = Index;
    SelectionList->lblValue->setVisible(Index == 1);
    SelectionList->sedtValue->setVisible(Index == 1);
    FillGroupSkillCombo();
    FillLists();
}

// Decides whether the sub area may be left; false keeps the old one. If the new sub area does not
// list the current object, the moves are only collected into its relation, without a question or a
// save, and the refresh then picks another object. Otherwise the user is asked.
bool TGroupSkillAgentFrm::ChangeSubArea(TSubArea *SubArea)
{
    if (FCurrent && SubArea) {
        // An object without sub areas belongs only to the entry for no sub area: moving from there
        // to a real one takes the collecting path.
        const bool lists = SubArea == OrgArea()->NoSubArea() ? FCurrent->SubAreas().ObjectCount() == 0
                                                              : FCurrent->SubAreas().Contains(SubArea);
        if (!lists) {
            // The marks stay pending on the object until the administrator comes back to it.
            CollectChanges();
            return true;
        }
    }
    const QMessageBox::StandardButton answer = AskSave();
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::Yes)
        SaveCurrent();
    else if (answer == QMessageBox::No)
        DiscardCurrent();
    return true;
}

void TGroupSkillAgentFrm::done(int Result)
{
    // Runs before the base class finishes the dialog. Closing by anything other than an OK result
    // puts the current object's relation back.
    if (IsOkResult(Result) && !FReadOnly)
        SaveCurrent();
    else
        DiscardCurrent();
    TStandardForm::done(Result);
}

bool TGroupSkillAgentFrm::FormKeyDown(QKeyEvent *Event)
{
    // Keys that switch tabs are used up here; the base form sees only the rest.
    if (CycleTabBarByKey(tcTabs, Event)) {
        Event->accept();
        return true;
    }
    return TStandardForm::FormKeyDown(Event);
}
