// The skill combination and the lists of all groups and skills of an area.
#include "agent.h"
#include "base/constants.h"
#include "base/exceptions.h"
#include "base/provider.h"
#include "callrows.h"
#include "groupskill.h"
#include "modelsession.h"
#include "services.h"

namespace {

// Module name handed to the batch and to the provider calls as the caller.
const QString Module = QStringLiteral("TGroupSkillList");

// Reads a level stored as text. Text that is not a whole number, the empty text included, counts
// as level 1: "7" gives 7, "abc" gives 1.
int LevelFrom(const QString &Text)
{
    bool ok = false;
    const int level = Text.toInt(&ok);
    return ok ? level : 1;
}

} // namespace

// FAgentOwner is a marker: LoadMembersOf sets it as the owner of each agent it has to create, and
// the destructor recognises those agents by it.
TGroupSkillList::TGroupSkillList(TOrgArea *OrgArea)
    : FOrgArea(OrgArea),
      FAgentOwner(std::make_unique<TRQObject>(QString(), QString(), OrgArea, QString(), true))
{
    // Kept by key (see Insert): two groups or skills may share a display name, and both stay listed.
    FGroups.SetDuplicates(dupAccept);
    // FindTerm searches the key index and not these lists, so entries of equal name in them do not
    // disturb a lookup by key.
    FSkills.SetDuplicates(dupAccept);
}

// Frees the list's own groups and skills first, then the agents LoadMembersOf created. Those sit
// in agent lists of the area, which live on after this object, so they must leave these lists
// before they are deleted. Without an area no agents were loaded, and ClearAll is enough.
TGroupSkillList::~TGroupSkillList()
{
    ClearAll();
    if (!FOrgArea)
        return;
    // The agents loading made: out of every agent list of the area's sub-areas, then freed.
    TRQObjectList &all = FOrgArea->AllSubArea()->Objects(otAgent);
    // The all-areas sub-area is enough to find them, because LoadMembersOf adds each agent it
    // creates there. An agent with another owner is left alone.
    QList<TRQObject *> mine;
    for (int i = all.Count() - 1; i >= 0; --i) {
        TRQObject *o = all.GetRQObject(i);
        if (o && o->Owner() == FAgentOwner.get())
            mine << o;
    }
    if (mine.isEmpty())
        return;
    // The all-areas and no-sub-area entries are named separately from the two lists of sub-areas
    // walked below, so that an agent is looked for in each of these places.
    QList<TSubArea *> subs{FOrgArea->AllSubArea(), FOrgArea->NoSubArea()};
    for (TRQObjectList *list : {&FOrgArea->SubAreas(), &FOrgArea->ExtraSubAreas()}) {
        for (TRQObject *o : *list)
            subs << static_cast<TSubArea *>(o);
    }
    const QSet<TRQObject *> gone(mine.begin(), mine.end());
    for (TSubArea *s : subs) {
        TRQObjectList &agents = s->Objects(otAgent);
        // Runs from the end, so that taking out an entry does not shift the indexes still to be
        // visited.
        for (int i = agents.Count() - 1; i >= 0; --i) {
            if (gone.contains(agents.GetRQObject(i)))
                agents.DeleteIndex(i);
        }
    }
    qDeleteAll(mine);
}

// Makes an independent copy for the same area, which the caller owns. The groups and skills are
// copied too and belong to the copy, even where Source only borrowed its own through
// SetFromTextShared.
TGroupSkillList *TGroupSkillList::CreateCopy(const TGroupSkillList &Source)
{
    auto *copy = new TGroupSkillList(Source.FOrgArea);
    copy->FLogic = Source.FLogic;
    CopyGroups(*copy, Source);
    CopySkills(*copy, Source);
    return copy;
}

// The caller owns the result. The reply handlers of LoadFromDB hold a pointer to this list, so
// with a Batch that runs later the list must stay alive until it has run.
TGroupSkillList *TGroupSkillList::CreateFromDB(TOrgArea *OrgArea, IBatchCallList *Batch, bool WithSubAreas)
{
    auto list = std::make_unique<TGroupSkillList>(OrgArea);
    list->LoadFromDB(WithSubAreas, Batch);
    return list.release();
}

// Loads unchecked: a name the area does not know still becomes a term, with the name itself as its
// key (see AddTerm).
TGroupSkillList *TGroupSkillList::CreateFromText(TOrgArea *OrgArea, const QString &Text)
{
    auto list = std::make_unique<TGroupSkillList>(OrgArea);
    list->SetFromText(Text, true);
    return list.release();
}

// The term lists get the same owner as the combination, so all three refer to one object.
void TGroupSkillList::SetOwner(TRQObject *Owner)
{
    FOwner = Owner;
    FGroupTerms.SetOwner(Owner);
    FSkillTerms.SetOwner(Owner);
}

TRQObjectList &TGroupSkillList::ListOf(TKind Kind)
{
    return Kind == kGroup ? static_cast<TRQObjectList &>(FGroups) : static_cast<TRQObjectList &>(FSkills);
}

// Puts the object in the list and under its key in the index; the two must be changed together,
// since loops walk the list and FindTerm asks the index. Owned decides whether TakeItem and
// ClearAll delete the object later. No term is made here: the caller adds one.
void TGroupSkillList::Insert(TKind Kind, TGroupSkill *Obj, bool Owned)
{
    ListOf(Kind).Add(Obj);
    IndexOf(Kind).insert(Obj->DBName(), Obj);
    if (Owned)
        FOwned.insert(Obj);
}

// Undoes Insert and drops the term as well. The object is deleted last, because its key is still
// needed to find the index entry, and only if this list owns it.
void TGroupSkillList::TakeItem(TKind Kind, TGroupSkill *Obj)
{
    ListOf(Kind).Remove(Obj);
    TermsOf(Kind).Forget(Obj);
    auto &index = IndexOf(Kind);
    const auto it = index.constFind(Obj->DBName());
    // Another object may stand under the same key; its entry must stay.
    if (it != index.constEnd() && *it == Obj)
        index.erase(it);
    if (FOwned.remove(Obj))
        delete Obj;
}

// Finds by exact key, and gives nullptr for a key that is not there. The object's term may be
// marked deleted and is found all the same.
TGroupSkill *TGroupSkillList::FindTerm(TKind Kind, const QString &KeyName) const
{
    const auto &index = Kind == kGroup ? FGroupByKey : FSkillByKey;
    return index.value(KeyName);
}

TGroup *TGroupSkillList::FindGroup(const QString &KeyName) const
{
    return static_cast<TGroup *>(FindTerm(kGroup, KeyName));
}

TSkill *TGroupSkillList::FindSkill(const QString &KeyName) const
{
    return static_cast<TSkill *>(FindTerm(kSkill, KeyName));
}

// Stays true after RemoveGroup, which touches the term alone; the group itself goes when
// SettleTerms runs after a save.
bool TGroupSkillList::HasGroup(const QString &KeyName) const
{
    return FindTerm(kGroup, KeyName) != nullptr;
}

bool TGroupSkillList::HasSkill(const QString &KeyName) const
{
    return FindTerm(kSkill, KeyName) != nullptr;
}

// Gives 0 for a skill that has no term or whose term is marked deleted. A stored level that is not
// a number reads as 1.
int TGroupSkillList::LevelOf(const TRQObject *Skill) const
{
    const TRelationEntry *e = FSkillTerms.Find(Skill);
    return e && !e->IsDeleted() ? LevelFrom(e->Value) : 0;
}

// The level belongs to the term. A skill owned by this list carries it as its own value too, while
// a borrowed one keeps its value, since other combinations may use the same object.
void TGroupSkillList::SetLevel(TRQObject *Skill, int Level)
{
    if (!FSkillTerms.SetValue(Skill, QString::number(Level)))
        return;
    if (FOwned.contains(static_cast<TGroupSkill *>(Skill)))
        Skill->SetValue(QString::number(Level));
}

// Acts on the term alone. The group stays in the list and the index, so that SaveForAgent can
// still pass the object to DisconnectGroup.
void TGroupSkillList::RemoveGroup(TRQObject *Group)
{
    FGroupTerms.Remove(Group);
}

// As RemoveGroup: the skill object stays until the removal has been saved.
void TGroupSkillList::RemoveSkill(TRQObject *Skill)
{
    FSkillTerms.Remove(Skill);
}

// Back to an empty combination with AND logic that owns its objects. Borrowed objects are only
// taken out of the lists, owned ones are deleted as well.
void TGroupSkillList::ClearAll()
{
    for (TRQObjectList *list :
         {static_cast<TRQObjectList *>(&FGroups), static_cast<TRQObjectList *>(&FSkills)}) {
        // The pointers are noted before the list is emptied, so that no object is deleted while
        // the list still holds it.
        QList<TRQObject *> objects;
        for (TRQObject *o : *list)
            objects << o;
        list->Clear();
        for (TRQObject *o : objects) {
            if (FOwned.remove(static_cast<TGroupSkill *>(o)))
                delete o;
        }
    }
    FOwned.clear();
    FGroupTerms.Clear();
    FSkillTerms.Clear();
    FGroupByKey.clear();
    FSkillByKey.clear();
    FOwnsObjects = true;
    FLogic = LogicAnd;
}

void TGroupSkillList::NotifyOwner()
{
    if (FOwner)
        FOwner->SetChildChanged();
}

// Tells the owner only about a real change. Loading and copying write FLogic directly and so do
// not report the logic as changed.
void TGroupSkillList::SetLogic(int Logic)
{
    if (Logic == FLogic)
        return;
    FLogic = Logic;
    NotifyOwner();
}

// Anything but LogicOr is written as AND.
QString TGroupSkillList::LogicName(int Logic)
{
    return Logic == LogicOr ? QStringLiteral("OR") : QStringLiteral("AND");
}

// Ignores case: "or" gives LogicOr. A word that is neither of the two gives Default.
int TGroupSkillList::LogicFromName(const QString &Name, int Default)
{
    if (Name.compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0)
        return LogicAnd;
    if (Name.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0)
        return LogicOr;
    return Default;
}

// ---- Reading ----------------------------------------------------------------------------------------

void TGroupSkillList::LoadFromDB(bool WithSubAreas, IBatchCallList *Batch)
{
    // Without an area there is nothing to ask for, and the list stays as it is.
    if (!FOrgArea)
        return;
    TCallerOrOwnBatch batch(Batch, Module, QStringLiteral("LoadFromDB"));
    // One call for the groups and one for the skills; they differ only in the object class asked
    // for.
    for (const TKind kind : {kGroup, kSkill}) {
        batch->AddCall(
            QStringLiteral("SubareaObjectGet"),
            {QStringLiteral("orgarea_name"), FOrgArea->DBName(), QStringLiteral("subarea_name"), QString(),
             QStringLiteral("area_filter"), QStringLiteral("filterByOrg"),
             QStringLiteral("object_class_name"), RQObjectTypeName(kind == kGroup ? otGroup : otSkill)},
            QString(), 0,
            [this, kind, WithSubAreas](IBatchCall &Call) {
                // Runs when the reply is there. If one call fails, its kind is left as it was and
                // the other is still read.
                if (Call.ResultCode() == 0)
                    ReadObjects(kind, TRowSet::FromCall(Call), WithSubAreas);
            },
            FOrgArea);
    }
    batch.Run();
}

void TGroupSkillList::ReadGroups(const TRowSet &Rows, bool WithSubAreas)
{
    ReadObjects(kGroup, Rows, WithSubAreas);
}

void TGroupSkillList::ReadSkills(const TRowSet &Rows, bool WithSubAreas)
{
    ReadObjects(kSkill, Rows, WithSubAreas);
}

// Expects a row for each pair of object and sub-area, and adds to what the list already holds. The
// rows (G1, A), (G1, B), (G2, A) give two groups, G1 linked to A and B, and G2 to A. Without a
// name column nothing is read.
void TGroupSkillList::ReadObjects(TKind Kind, const TRowSet &Rows, bool WithSubAreas)
{
    if (!Rows.HasRows())
        return;
    const int name = Rows.Column(QStringLiteral("object_name"));
    const int text = Rows.Column(QStringLiteral("object_gui_description"));
    const int sub = Rows.Column(QStringLiteral("subarea_name"));
    const int subText = Rows.Column(QStringLiteral("subarea_gui_description"));
    if (name < 0)
        return;
    const TRQObjectType type = Kind == kGroup ? otGroup : otSkill;
    TGroupSkill *obj = nullptr;
    QString previous;
    for (int r = 0; r < Rows.RowCount(); ++r) {
        const QString key = Rows.Str(r, name);
        // Rows of one object in a run reuse the last one found. If the same key comes back later,
        // FindTerm finds it again, so rows in another order make no second object.
        if (!obj || key != previous) {
            previous = key;
            obj = FindTerm(Kind, key);
            // An object already listed keeps its display name and its term; a new one takes its
            // name from its first row.
            if (!obj) {
                const QString gui = Rows.Str(r, text);
                obj = Kind == kGroup ? static_cast<TGroupSkill *>(new TGroup(key, FOrgArea, gui, false))
                                     : static_cast<TGroupSkill *>(new TSkill(key, FOrgArea, gui, false));
                Insert(Kind, obj, true);
                TermsOf(Kind).AddSaved(obj);
            }
        }
        if (!WithSubAreas || sub < 0)
            continue;
        const QString subName = Rows.Str(r, sub);
        if (subName.isEmpty())
            continue;
        TSubArea *s = FOrgArea->FindOrAddSubArea(subName, Rows.Str(r, subText));
        // The link is made on both sides: the object learns its sub-area, and the sub-area lists
        // the object.
        obj->SubAreas().AddSaved(s);
        s->Objects(type).Add(obj);
    }
}

// Load the groups and skills first: a member row whose group or skill is not in this list is
// passed over.
void TGroupSkillList::LoadMembers()
{
    LoadGroupMembers();
    LoadSkillMembers();
}

void TGroupSkillList::LoadGroupMembers()
{
    LoadMembersOf(kGroup);
}

void TGroupSkillList::LoadSkillMembers()
{
    LoadMembersOf(kSkill);
}

// Links agents to the groups or skills of this list, one row for each pair. An agent the area
// already has is used as it is; others are created here and freed by the destructor.
void TGroupSkillList::LoadMembersOf(TKind Kind)
{
    if (!FOrgArea)
        return;
    const bool groups = Kind == kGroup;
    IProviderDataSet &ds = ModelSession().DataSet(groups ? QStringLiteral("cdsAgentGroupGet")
                                                         : QStringLiteral("cdsAgentSkillGet"));
    OpenCds(ds, TCdsCaller(Module),
            groups ? QStringLiteral("GetAgentsInGroups") : QStringLiteral("GetAgentsWithSkills"),
            QStringLiteral("agent_name"),
            {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
             FOrgArea->DBName(), QStringLiteral("subarea_name"), QString(), QStringLiteral("area_filter"),
             QStringLiteral("filterByOrg")});
    // Indexed by key once, so that the loop below need not search the whole agent list for each
    // new name.
    TRQObjectList &all = FOrgArea->AllSubArea()->Objects(otAgent);
    QHash<QString, TRQObject *> agents;
    agents.reserve(all.Count());
    for (TRQObject *o : all)
        agents.insert(o->DBName(), o);
    const QString column = groups ? QStringLiteral("group_name") : QStringLiteral("skill_name");
    QString previous;
    TRQObject *agent = nullptr;
    for (; !ds.Eof(); ds.Next()) {
        const QString name = FieldStrDef(ds, QStringLiteral("agent_name"), QString());
        // Consecutive rows of one agent skip the lookup.
        if (!agent || name != previous) {
            previous = name;
            agent = agents.value(name);
            if (!agent) {
                agent =
                    new TAgentBase(name, FieldStrDef(ds, QStringLiteral("first_name"), QString()),
                                   FieldStrDef(ds, QStringLiteral("last_name"), QString()), FOrgArea, false);
                // The mark by which the destructor finds this agent again. It is entered in the
                // hash as well, so a later row with the same name does not create it twice.
                agent->SetOwner(FAgentOwner.get());
                all.Add(agent);
                agents.insert(name, agent);
            }
        }
        // The agent has been added to the area by now, even if its group or skill turns out to be
        // missing from this list.
        TGroupSkill *obj = FindTerm(Kind, FieldStrDef(ds, column, QString()));
        if (!obj)
            continue;
        // The agents created above are plain TAgentBase objects, so this is null for them and they
        // get the member link alone. A TAgent also records the group or skill on its own side.
        auto *full = dynamic_cast<TAgent *>(agent);
        if (groups) {
            obj->Members().AddSaved(agent);
            if (full)
                full->AddGroup(obj);
        } else {
            // A row without a level counts as level 1. The level is kept with the member link, as
            // text.
            const int level = FieldIntDef(ds, QStringLiteral("skill_level"), 1);
            obj->Members().AddSaved(agent, QString::number(level));
            if (full)
                full->SkillComb().AddSkillSaved(obj->DBName(), obj->GuiName(), level);
        }
    }
    ds.Close();
}

// ---- The text -----------------------------------------------------------------------------------------

bool TGroupSkillList::SetFromText(const QString &Text, bool Unchecked)
{
    QStringList list;
    ParseSkillComb(Text, list); // a text that does not parse leaves the combination as it was
    // From here the old terms are gone and the logic is AND. An empty list therefore leaves an
    // empty combination, and that counts as success.
    ClearAll();
    bool result = true;
    if (list.isEmpty())
        return true;
    // A first word that is neither AND nor OR leaves the AND that ClearAll has just set.
    FLogic = LogicFromName(list.at(0), FLogic);
    // After the logic word come pairs of name and priority, and the priority tells the kind. The
    // list AND, Sales, 0, English, 3 gives the group Sales and the skill English at level 3. A
    // name at the end without its priority is ignored.
    for (qsizetype i = 1; i + 1 < list.size(); i += 2) {
        const QString &name = list.at(i);
        const QString &priority = list.at(i + 1);
        const bool skill = priority != QLatin1String("0");
        // Left empty when unchecked; AddTerm then looks for the key itself.
        QString key;
        if (!Unchecked) {
            const TRQObject *known =
                FOrgArea ? FOrgArea->AllSubArea()->Objects(skill ? otSkill : otGroup).GetByGuiName(name)
                         : nullptr;
            // An unknown name is skipped and makes the result false, but the remaining terms are
            // still loaded. Without an area no name is known.
            if (!known) {
                result = false;
                continue;
            }
            key = known->DBName();
        }
        if (skill)
            AddSkillSaved(key, name, LevelFrom(priority));
        else
            AddGroupSaved(key, name);
    }
    return result;
}

// Builds the combination from Master's own objects instead of new ones. They are borrowed, so
// Master must keep them alive for as long as this list uses them. Names Master does not have are
// left out without a report.
void TGroupSkillList::SetFromTextShared(const QString &Text, const TGroupSkillList &Master)
{
    QStringList list;
    ParseSkillComb(Text, list);
    ClearAll();
    // Must follow ClearAll, which sets it back to true.
    FOwnsObjects = false;
    if (list.isEmpty())
        return;
    FLogic = LogicFromName(list.at(0), FLogic);
    for (qsizetype i = 1; i + 1 < list.size(); i += 2) {
        const QString &name = list.at(i);
        const QString &priority = list.at(i + 1);
        const bool skill = priority != QLatin1String("0");
        const TRQObjectList &source = skill ? static_cast<const TRQObjectList &>(Master.FSkills)
                                            : static_cast<const TRQObjectList &>(Master.FGroups);
        auto *obj = static_cast<TGroupSkill *>(source.GetByGuiName(name));
        if (!obj)
            continue;
        const TKind kind = skill ? kSkill : kGroup;
        // A name that occurs twice must not put the same object in the list twice; its term is
        // simply written again.
        if (!FindTerm(kind, obj->DBName()))
            Insert(kind, obj, false);
        // The level is this combination's: Master's skill keeps its own value.
        TermsOf(kind).AddSaved(obj, skill ? QString::number(LevelFrom(priority)) : QString());
    }
}

// Writes what SetFromText reads: the logic word, then the groups with priority 0, then the skills
// with their level. Terms marked deleted are left out, although their objects are still listed.
QString TGroupSkillList::GetSkillCombText() const
{
    QStringList list{LogicName(FLogic)};
    for (TRQObject *o : FGroups) {
        const TRelationEntry *e = FGroupTerms.Find(o);
        if (e && !e->IsDeleted())
            list << o->GuiName() << QStringLiteral("0");
    }
    for (TRQObject *o : FSkills) {
        const TRelationEntry *e = FSkillTerms.Find(o);
        if (e && !e->IsDeleted())
            list << o->GuiName() << QString::number(LevelFrom(e->Value));
    }
    // Only the logic word is there, so there are no terms and the logic is not written either.
    if (list.size() == 1)
        return QStringLiteral("{}");
    return SkillCombToText(list);
}

// ---- Terms ----------------------------------------------------------------------------------------------

TGroupSkill *TGroupSkillList::AddTerm(TKind Kind, QString KeyName, const QString &GuiName,
                                      const QString &Level, bool Saved)
{
    const TRQObjectType type = Kind == kGroup ? otGroup : otSkill;
    QString name = GuiName;
    // Without a key the name is looked up among the area's display names first. If the area shows
    // "Sales" for the key G7, the name Sales gives G7. A name found in neither way serves as its
    // own key.
    if (KeyName.isEmpty()) {
        const TRQObjectList *all = FOrgArea ? &FOrgArea->AllSubArea()->Objects(type) : nullptr;
        const TRQObject *known = all ? all->GetByGuiName(GuiName) : nullptr;
        // Older texts name their terms by key: such a name is the key of the area's group (skill),
        // which then carries its own display name (the key when it has none).
        if (!known && all && (known = all->GetByDBName(GuiName)) && !known->GuiName().isEmpty())
            name = known->GuiName();
        KeyName = known ? known->DBName() : GuiName;
    }
    // A key that is already here reuses its object, so adding it again updates the term and makes
    // no duplicate.
    TGroupSkill *obj = FindTerm(Kind, KeyName);
    if (!obj) {
        obj = Kind == kGroup ? static_cast<TGroupSkill *>(new TGroup(KeyName, FOrgArea, name, !Saved))
                             : static_cast<TGroupSkill *>(new TSkill(KeyName, FOrgArea, name, !Saved));
        Insert(Kind, obj, true);
    }
    if (Kind == kSkill && FOwned.contains(obj)) {
        // Setting the value may change the skill's status. It is put back only where there was no
        // change before, so that a change still waiting in the skill is not hidden.
        const TStatus before = obj->Status();
        obj->SetValue(Level);
        if (before == TStatus())
            obj->SetSaved(); // the level is the combination's, not a change of the skill
    }
    if (Saved)
        TermsOf(Kind).AddSaved(obj, Level);
    else
        TermsOf(Kind).Add(obj, Level);
    return obj;
}

// Groups have no level, so their term carries an empty value.
TGroup *TGroupSkillList::AddGroup(const QString &KeyName, const QString &GuiName)
{
    return static_cast<TGroup *>(AddTerm(kGroup, KeyName, GuiName, QString(), false));
}

TSkill *TGroupSkillList::AddSkill(const QString &KeyName, const QString &GuiName, int Level)
{
    return static_cast<TSkill *>(AddTerm(kSkill, KeyName, GuiName, QString::number(Level), false));
}

// For a group the agent or text already has: its term is entered as saved, so SaveForAgent does
// not connect it again.
TGroup *TGroupSkillList::AddGroupSaved(const QString &KeyName, const QString &GuiName)
{
    return static_cast<TGroup *>(AddTerm(kGroup, KeyName, GuiName, QString(), true));
}

TSkill *TGroupSkillList::AddSkillSaved(const QString &KeyName, const QString &GuiName, int Level)
{
    return static_cast<TSkill *>(AddTerm(kSkill, KeyName, GuiName, QString::number(Level), true));
}

// Refills the caller's list with pointers to objects that still belong here. Sub-areas are linked
// only by a load with WithSubAreas, so after a load without them the groups it created are listed
// too.
void TGroupSkillList::CollectGroupsWithoutSubArea(TRQObjectList &List) const
{
    List.Clear();
    for (TRQObject *o : FGroups) {
        if (static_cast<TGroupSkill *>(o)->SubAreas().ObjectCount() == 0)
            List.Add(o);
    }
}

void TGroupSkillList::CollectSkillsWithoutSubArea(TRQObjectList &List) const
{
    List.Clear();
    for (TRQObject *o : FSkills) {
        if (static_cast<TGroupSkill *>(o)->SubAreas().ObjectCount() == 0)
            List.Add(o);
    }
}

namespace {

// Copies each object as its real class T and passes the copy to Put together with the source's
// term, or null if there is none. Put has to insert the copy in Dest, which from then on must free
// it.
template <class T>
void CopyTerms(TGroupSkillList &Dest, const TRQObjectList &Source, const TRelationList &SourceTerms,
               bool Group, const std::function<void(TGroupSkill *, const TRelationEntry *)> &Put)
{
    Q_UNUSED(Dest)
    Q_UNUSED(Group)
    for (TRQObject *o : Source) {
        T *copy = TRQObject::CreateCopy<T>(*static_cast<T *>(o), Dest.Owner());
        // Only a copy that came without an area takes that of Dest.
        if (!copy->OrgArea())
            copy->SetOrgArea(Dest.OrgArea());
        Put(copy, SourceTerms.Find(o));
    }
}

} // namespace

// Replaces the groups of Dest. TakeItem removes the last one each time, so the loop ends, and it
// deletes only what Dest owns.
void TGroupSkillList::CopyGroups(TGroupSkillList &Dest, const TGroupSkillList &Source)
{
    while (Dest.FGroups.Count() > 0)
        Dest.TakeItem(kGroup, static_cast<TGroupSkill *>(Dest.FGroups.GetRQObject(Dest.FGroups.Count() - 1)));
    CopyTerms<TGroup>(
        Dest, Source.FGroups, Source.FGroupTerms, true, [&Dest](TGroupSkill *copy, const TRelationEntry *e) {
            Dest.Insert(kGroup, copy, true);
            // The state goes along: a group not yet saved, or marked deleted, in Source is the
            // same in the copy. One without a term counts as saved.
            Dest.FGroupTerms.Put(copy, e ? e->State : TRelationState::Saved, e ? e->Value : QString());
        });
}

void TGroupSkillList::CopySkills(TGroupSkillList &Dest, const TGroupSkillList &Source)
{
    while (Dest.FSkills.Count() > 0)
        Dest.TakeItem(kSkill, static_cast<TGroupSkill *>(Dest.FSkills.GetRQObject(Dest.FSkills.Count() - 1)));
    CopyTerms<TSkill>(
        Dest, Source.FSkills, Source.FSkillTerms, false, [&Dest](TGroupSkill *copy, const TRelationEntry *e) {
            Dest.Insert(kSkill, copy, true);
            // A skill without a term takes its level from the value of the skill itself.
            Dest.FSkillTerms.Put(copy, e ? e->State : TRelationState::Saved, e ? e->Value : copy->Value());
        });
}

// Asks the server how many agents match the given text for the service's media, direction and
// distribution. The terms of this list play no part; only its area does. No row counts as 0.
int TGroupSkillList::AgentCountFromGrammar(const QString &SkillCombText, const TService &Service) const
{
    IProviderDataSet &ds = ModelSession().DataSet(QStringLiteral("cdsAgentCountGetBySkillComb"));
    OpenCds(ds, TCdsCaller(Module), QStringLiteral("AgentCountFromGrammar"), QString(),
            {QStringLiteral("active_user"), ModelSession().ActiveUser(), QStringLiteral("orgarea_name"),
             FOrgArea ? FOrgArea->DBName() : QString(), QStringLiteral("skill_comb"), SkillCombText,
             QStringLiteral("media"), Service.GetMediaName(), QStringLiteral("direction"),
             Service.GetDirectionName(), QStringLiteral("distribution"), Service.GetDistributionName()});
    const int count = ds.Eof() ? 0 : FieldIntDef(ds, QStringLiteral("agent_count"), 0);
    ds.Close();
    return count;
}

// ---- Saving for an agent ----------------------------------------------------------------------------

void TGroupSkillList::SettleTerms(TKind Kind, const QSet<const TRQObject *> &Keep)
{
    // Run after the commit: terms marked deleted leave together with their objects, the others
    // become saved, and those in Keep remain as they are.
    TRelationList &terms = TermsOf(Kind);
    // A copy of the entries, because TakeItem and SetSaved change the list during the loop.
    const QList<TRelationEntry> entries = terms.Entries();
    for (const TRelationEntry &e : entries) {
        if (e.IsDeleted())
            TakeItem(Kind, static_cast<TGroupSkill *>(e.Object));
        else if (!Keep.contains(e.Object))
            terms.SetSaved(e.Object);
    }
}

// Sends the pending terms to the agent in one transaction and brings the term states up to date
// only after the commit. Certain refusals become lines of the returned text while the rest is
// still saved; an empty text means there were none. Other errors roll everything back and are
// thrown on, with the terms still pending.
QString TGroupSkillList::SaveForAgent(ISkillCombUser &User)
{
    QStringList messages;
    QSet<const TRQObject *> keepNew;
    // Indexed by TKind, so kGroup and kSkill must have the values 0 and 1.
    QList<TRQObject *> refusedNew[2];
    ModelSession().BeginTransaction();
    try {
        const QList<TRelationEntry> groups = FGroupTerms.Entries();
        for (const TRelationEntry &e : groups) {
            auto *g = static_cast<TGroup *>(e.Object);
            // A group has no level that could change, so only new and deleted terms are sent.
            if (!e.IsNew() && !e.IsDeleted())
                continue;
            try {
                if (e.IsNew())
                    User.ConnectGroup(g);
                else
                    User.DisconnectGroup(g);
            } catch (const ERQDatabaseException &ex) {
                messages
                    << QStringLiteral("Could not connect %1 because: %2").arg(g->GuiName(), ex.Message());
                if (ex.ErrorCode() == 3) {
                    if (e.IsNew())
                        refusedNew[kGroup] << g; // the server has no such group: it leaves the combination
                } else if (ex.ErrorCode() == 5) {
                    // Stays new, so that the next save tries it again. A refused removal with this
                    // code is only reported, and the term still goes afterwards.
                    if (e.IsNew())
                        keepNew.insert(g);
                } else {
                    // Leaves the loop for the outer handler, which undoes what has been sent so
                    // far.
                    throw;
                }
            }
        }
        const QList<TRelationEntry> skills = FSkillTerms.Entries();
        for (const TRelationEntry &e : skills) {
            auto *s = static_cast<TSkill *>(e.Object);
            // Unlike a group, a skill is also sent when only its level has changed; ConnectSkill
            // then gets the new level.
            if (e.IsSaved())
                continue;
            try {
                if (e.IsDeleted())
                    User.DisconnectSkill(s);
                else
                    User.ConnectSkill(s, LevelFrom(e.Value));
            } catch (const ERQDatabaseException &ex) {
                messages
                    << QStringLiteral("Could not connect %1 because: %2").arg(s->GuiName(), ex.Message());
                if (ex.ErrorCode() == 3) {
                    // A new or changed skill refused with code 3 leaves the combination; a removal
                    // so refused goes ahead here as well.
                    if (!e.IsDeleted())
                        refusedNew[kSkill] << s;
                } else if (!(ex.ErrorCode() == 4 && e.IsDeleted())) {
                    throw;
                }
            }
        }
        ModelSession().CommitTransaction();
    } catch (...) {
        ModelSession().RollbackTransaction();
        throw;
    }
    // Reached only after the commit. Refused terms are first marked deleted, so that SettleTerms
    // takes them out along with the real removals.
    for (const TKind kind : {kGroup, kSkill}) {
        for (TRQObject *o : refusedNew[kind])
            TermsOf(kind).Put(o, TRelationState::Deleted, TermsOf(kind).Find(o)->Value);
        SettleTerms(kind, keepNew);
    }
    return messages.join(QStringLiteral("\r\n"));
}
