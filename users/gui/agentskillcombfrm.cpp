/*
 * Edits which groups and skills a user has, on two tabs that share one selection list.
 * PrepareSkillComb fills four lists, the available and the selected groups and skills, from the
 * area's list and the user's own combination; ShowTab then connects one pair of them to the view.
 * Moves between the lists and the levels in FLevels stay inside the dialog until ApplySkillComb
 * compares the selected lists with the combination, changes it and saves it. If the save raises an
 * exception, the combination is rebuilt from a copy taken beforehand.
 */
#include "agentskillcombfrm.h"

#include "model/agent.h"
#include "model/groupskill.h"
#include "model/orgarea.h"
#include "model/relationlist.h"
#include "shell/kit/selectionlistframe.h"
#include "shell/kit/spinedit.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QVBoxLayout>

#include <tuple>

namespace {

// The user's sub areas hold the group or skill.
bool SkillCombInUserSubArea(TGroupSkill *Object, TAgent *Agent)
{
    // Sub areas are matched by key, since the two sides come from separately loaded lists. An
    // object without sub areas gives false; PrepareSkillComb collects those separately.
    for (TRQObject *s : Object->SubAreas().Objects())
        if (Agent->SubAreas().GetByDBName(s->DBName()))
            return true;
    return false;
}

// The groups and skills of a combination as the server holds them: every term but the new ones, a
// skill with its level.
struct TStoredTerms
{
    // Key and display name.
    QList<std::pair<QString, QString>> Groups;
    // Key, display name and level.
    QList<std::tuple<QString, QString, int>> Skills;
};

// Copies strings and levels instead of pointers, so the copy stays usable after terms are removed
// from the combination. It has to be taken before any change, because it reads the level each
// entry has at that moment.
TStoredTerms StoredTerms(const TGroupSkillList &Comb)
{
    TStoredTerms stored;
    for (const TRelationEntry &e : Comb.GroupTerms().Entries())
        if (!e.IsNew())
            stored.Groups.append({e.Object->DBName(), e.Object->GuiName()});
    for (const TRelationEntry &e : Comb.SkillTerms().Entries())
        if (!e.IsNew())
            stored.Skills.append({e.Object->DBName(), e.Object->GuiName(), e.Value.toInt()});
    return stored;
}

// The combination made the stored one again, every term saved (a save the server rolled back).
void PutBack(TGroupSkillList &Comb, const TStoredTerms &Stored)
{
    // Works in three steps: remove what was not stored, add what was stored together with its
    // level, then settle both kinds so that nothing is left pending. The sets hold the stored keys
    // for the first step.
    QSet<QString> groups, skills;
    for (const auto &[key, name] : Stored.Groups)
        groups.insert(key);
    for (const auto &[key, name, level] : Stored.Skills)
        skills.insert(key);
    for (TRQObject *o : Comb.CurrentGroups())
        if (!groups.contains(o->DBName()))
            Comb.RemoveGroup(o);
    for (TRQObject *o : Comb.CurrentSkills())
        if (!skills.contains(o->DBName()))
            Comb.RemoveSkill(o);
    for (const auto &[key, name] : Stored.Groups)
        Comb.AddGroup(key, name);
    for (const auto &[key, name, level] : Stored.Skills)
        Comb.AddSkill(key, name, level);
    Comb.SettleGroups();
    Comb.SettleSkills();
}

} // namespace

TAgentSkillCombFrm::TAgentSkillCombFrm(QWidget *Owner) : TAgentSubForm(Owner)
{
    setObjectName(QStringLiteral("AgentSkillCombFrm"));
    setWindowTitle(QStringLiteral("Skills profile for agent"));
    tcTabs = new QTabBar(pnlMain);
    tcTabs->setObjectName(QStringLiteral("tcTabs"));
    tcTabs->addTab(QStringLiteral("Groups"));
    tcTabs->addTab(QStringLiteral("Skills"));
    SelectionList = new TSelectionListFrame(pnlMain);
    SelectionList->setObjectName(QStringLiteral("SelectionList"));
    SelectionList->SetNoTracking(true);
    SelectionList->lblValue->setText(QStringLiteral("Level"));
    // A skill's level is 1 to 9: a level past them is refused as typed, never sent to the server.
    SelectionList->sedtValue->SetMinValue(1);
    SelectionList->sedtValue->SetMaxValue(9);
    // A selected skill shows the user's level: "name (level)"; a group its name.
    SelectionList->SelectedText = [this](const TRQObject *O) {
        // Available entries and groups show their ordinary text. The cast is there because
        // Contains takes a pointer to a non-const object.
        if (!FSelectedSkills.Contains(const_cast<TRQObject *>(O)))
            return O->DisplayText();
        TAgent *agent = Agent();
        // A level chosen in this dialog takes precedence over the one the user holds, so "Sales"
        // held at 3 and chosen again at 5 reads "Sales (5)". Level 0 shows the name alone.
        const int level = FLevels.contains(O) ? FLevels.value(O)
                                              : agent ? agent->SkillComb().LevelOf(O) : 0;
        return level > 0 ? QStringLiteral("%1 (%2)").arg(O->GuiName()).arg(level) : O->GuiName();
    };
    Body()->addWidget(tcTabs);
    Body()->addWidget(SelectionList, 1);
    for (TRQObjectList *list : {&FAvailableGroups, &FAvailableSkills}) {
        list->SetSorted(true);
        list->SetShowMode(smGui);
    }
    for (TRQObjectList *list : {&FSelectedGroups, &FSelectedSkills}) {
        list->SetSorted(true);
        list->SetShowMode(smDisplay);
    }
    // SelectClick calls the frame's own handler itself. If the frame stayed connected too, one
    // click would run the move twice.
    QObject::disconnect(SelectionList->btnSelect, nullptr, SelectionList, nullptr);
    connect(SelectionList->btnSelect, &QPushButton::clicked, this, [this] { SelectClick(); });
    connect(tcTabs, &QTabBar::currentChanged, this, [this](int Tab) { ShowTab(Tab); });
    SetClickHandler(btnOK, [this] { ApplySkillComb(); });
    resize(520, 440);
}

// The lists refer to objects that belong to FOrgGroupSkills or to the user's combination, so they
// are emptied before the members are destroyed.
TAgentSkillCombFrm::~TAgentSkillCombFrm()
{
    for (TRQObjectList *list : {&FAvailableGroups, &FAvailableSkills, &FSelectedGroups, &FSelectedSkills})
        list->Clear();
}

// Starts the dialog afresh for a user: earlier moves and levels are dropped, and all four lists
// are filled again. Without a user they stay empty.
void TAgentSkillCombFrm::PrepareSkillComb(TAgent *Agent, int Tab)
{
    SetAgent(Agent);
    // The available lists point into FOrgGroupSkills, so they are emptied before that list can be
    // replaced below.
    for (TRQObjectList *list : {&FAvailableGroups, &FAvailableSkills, &FSelectedGroups, &FSelectedSkills})
        list->Clear();
    FLevels.clear();
    if (Agent) {
        auto *area = dynamic_cast<TOrgArea *>(Agent->OrgArea());
        // The area's groups and skills are loaded once and reused for further users of the same
        // area.
        if (!FOrgGroupSkills || area != FOrgArea) {
            FOrgGroupSkills.reset();
            FOrgArea = area;
            FOrgGroupSkills.reset(TGroupSkillList::CreateFromDB(area));
        }
        TGroupSkillList &own = Agent->SkillComb();
        // Available is what has no sub area or shares one with the user, less what the user
        // already holds. With group A in no sub area, B in North and C in South, a user in North
        // who holds B is offered A alone.
        FOrgGroupSkills->CollectGroupsWithoutSubArea(FAvailableGroups);
        FOrgGroupSkills->CollectSkillsWithoutSubArea(FAvailableSkills);
        for (TRQObject *o : FOrgGroupSkills->Groups())
            if (!FAvailableGroups.Contains(o) && SkillCombInUserSubArea(static_cast<TGroupSkill *>(o), Agent))
                FAvailableGroups.Add(o);
        for (TRQObject *o : FOrgGroupSkills->Skills())
            if (!FAvailableSkills.Contains(o) && SkillCombInUserSubArea(static_cast<TGroupSkill *>(o), Agent))
                FAvailableSkills.Add(o);
        // Runs backwards because taking an entry out shifts the ones after it.
        for (int i = FAvailableGroups.Count() - 1; i >= 0; --i)
            if (own.HasGroup(FAvailableGroups.GetRQObject(i)->DBName()))
                FAvailableGroups.ExtractByIndex(i);
        for (int i = FAvailableSkills.Count() - 1; i >= 0; --i)
            if (own.HasSkill(FAvailableSkills.GetRQObject(i)->DBName()))
                FAvailableSkills.ExtractByIndex(i);
        // The selected lists hold the user's own objects, the available ones those of the area.
        // Later comparisons between the two therefore go by key.
        for (TRQObject *o : own.CurrentGroups())
            FSelectedGroups.Add(o);
        for (TRQObject *o : own.CurrentSkills())
            FSelectedSkills.Add(o);
    }
    ShowTab(Tab);
}

int TAgentSkillCombFrm::ExecuteSkillComb(TAgent *Agent, int Tab)
{
    PrepareSkillComb(Agent, Tab);
    return exec();
}

// Points the shared selection list at the groups or the skills. The level controls are shown for
// skills alone.
void TAgentSkillCombFrm::ShowTab(int Tab)
{
    const bool skills = Tab == tabSkills;
    // The tab differs when PrepareSkillComb asks for another one. Signals are blocked because
    // currentChanged would call this method a second time.
    if (tcTabs->currentIndex() != Tab) {
        tcTabs->blockSignals(true);
        tcTabs->setCurrentIndex(Tab);
        tcTabs->blockSignals(false);
    }
    SelectionList->SetAvailableList(skills ? &FAvailableSkills : &FAvailableGroups);
    SelectionList->SetSelectedList(skills ? &FSelectedSkills : &FSelectedGroups);
    SelectionList->lblValue->setVisible(skills);
    SelectionList->sedtValue->setVisible(skills);
    SelectionList->sedtValue->setEnabled(skills);
    // The level starts at 1 whenever the skills are shown, the same value ApplySkillComb uses when
    // none was noted.
    if (skills)
        SelectionList->sedtValue->SetValue(1);
}

// Moves the marked entries to the selected list and, for skills, notes the level from the spin box
// for all of them. Marking two skills with the box at 4 gives both level 4.
void TAgentSkillCombFrm::SelectClick()
{
    const bool skills = tcTabs->currentIndex() == tabSkills;
    // Collected before the move, which takes the entries out of the box. The item data holds the
    // object's address as an integer.
    QList<TRQObject *> moving;
    QListWidget *box = SelectionList->lbAvailable;
    for (int i = 0; i < box->count(); ++i)
        if (box->item(i)->isSelected())
            moving << reinterpret_cast<TRQObject *>(box->item(i)->data(Qt::UserRole).value<quintptr>());
    SelectionList->btnSelectClick();
    if (skills) {
        for (TRQObject *o : moving)
            FLevels.insert(o, int(SelectionList->sedtValue->Value()));
        // The move drew the entries before their levels were noted, so they are drawn again to
        // show them.
        SelectionList->UpdateLists();
    }
}

// Brings the user's combination in line with the selected lists and saves it. Removals come first,
// then additions and changed levels. The result is that of ReportSave, or true when there is no
// user and nothing to do.
bool TAgentSkillCombFrm::ApplySkillComb()
{
    TAgent *agent = Agent();
    if (!agent)
        return true;
    TGroupSkillList &own = agent->SkillComb();
    // Both the saved state and the stored terms have to be read before the changes below alter
    // them.
    const bool wasSaved = agent->IsSaved();
    const TStoredTerms stored = StoredTerms(own);
    // Comparing by pointer works here because a held group or skill is in the selected list as the
    // user's own object.
    for (TRQObject *o : own.CurrentGroups())
        if (!FSelectedGroups.Contains(o))
            own.RemoveGroup(o);
    for (TRQObject *o : own.CurrentSkills())
        if (!FSelectedSkills.Contains(o))
            own.RemoveSkill(o);
    for (TRQObject *o : FSelectedGroups)
        if (!own.HasGroup(o->DBName()))
            own.AddGroup(o->DBName(), o->GuiName());
    for (TRQObject *o : FSelectedSkills) {
        if (!own.HasSkill(o->DBName())) {
            // A skill without a noted level gets 1.
            own.AddSkill(o->DBName(), o->GuiName(), FLevels.value(o, 1));
        } else if (FLevels.contains(o)) {
            // A skill the user holds, taken away and chosen again with another level: the level shown.
            TRQObject *held = own.FindSkill(o->DBName());
            // Setting the level only when it differs keeps an unchanged skill from being touched.
            if (own.LevelOf(held) != FLevels.value(o))
                own.SetLevel(held, FLevels.value(o));
        }
    }
    // Becomes true once SaveSkillCombToDB returns, even if it returns an error text. It stays
    // false when the call raises an exception, and that case alone can lead to PutBack.
    bool written = false;
    const bool ok = ReportSave([agent, &written] {
        const QString failed = agent->SaveSkillCombToDB(true);
        written = true;
        return failed;
    });
    // A save that raised before it settled anything was rolled back as a whole: the user's groups and
    // skills are again those the server holds.
    if (!written && !own.IsSaved())
        PutBack(own, stored);
    // The user's relations are written by this dialog, not by the editor's Apply: a user that was saved
    // is saved again when nothing of the combination is left unsettled.
    if (wasSaved && own.IsSaved())
        agent->SetSaved();
    return ok;
}
