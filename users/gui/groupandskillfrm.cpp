/*
 * Edits the groups and skills of one organisation area: a grid lists those of the current tab, and
 * a details pane shows the sub areas and users of the current row. An area change loads a new list
 * from the database, while a tab or sub-area change only refills the grid from the list in memory.
 * Edits stay in the objects until SaveChanges sends them, which happens on OK, before another area
 * is loaded and before the user dialog opens. Grid, list and details share the same object
 * pointers, so rows are cleared before the objects behind them are freed.
 */
#include "groupandskillfrm.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "connection/session/rquser.h"
#include "groupskillagentfrm.h"
#include "groupskillsubareafrm.h"
#include "areasubareas.h"
#include "gridlayout.h"
#include "model/agent.h"
#include "model/groupskill.h"
#include "model/orgarea.h"
#include "shell/core/importlogic.h"
#include "shell/core/modalresult.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/importmapper.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/prefixedit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Shared by the cell rule, the mark shown while typing and the import, so a clash reads the same
// in all three.
const QString kGroupSkillKeyExists = QStringLiteral("The short name already exists.");

// Null for a row without an object, such as the blank row, as well as for an object of another
// class.
TGroupSkill *GroupSkillOf(TRQObject *Obj)
{
    return dynamic_cast<TGroupSkill *>(Obj);
}

// Adds nothing to its base, but gives this window's layout a type of its own, which the casts in
// GetFormData and SetFormData test for.
class TGroupAndSkillFormData : public TGridsFormData
{
};

} // namespace

// FOwn holds the objects created here by dialog or import, and FKept the deleted ones that came
// from the database. Both are freed only after FGroupSkills is gone. The constructor builds the
// controls first, then the binding and its rules, then connects the events, and loads and fills
// last.
TGroupAndSkillFrm::TGroupAndSkillFrm(QWidget *Owner)
    : TStandardForm(Owner), FOwn(std::make_unique<TRQObjectList>()), FKept(std::make_unique<TRQObjectList>())
{
    FOwn->SetSorted(false);
    FKept->SetSorted(false);
    setObjectName(QStringLiteral("GroupAndSkillFrm"));
    setWindowTitle(QStringLiteral("Groups and skills"));
    TAdminUser *user = CurrentUser();
    // Editing needs at least one accessible area. Without one, the columns get no editors, the
    // grid is read-only and the Add, Delete, Import and Change buttons are off or hidden.
    FCanEdit = !user->GetAccessibleAreas().IsEmpty();
    FAgentModify = user->HasAccess(2, QStringLiteral("agent"));
    // Before the area filter lists them.
    LoadAreaSubAreas(user->GetAccessibleAreas());

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetShowAllSubs(true);
    AreaFilter->SetShowNoSub(true);
    layout->addWidget(AreaFilter);
    tcTabs = new QTabBar(pnlMain);
    tcTabs->setObjectName(QStringLiteral("tcTabs"));
    tcTabs->addTab(QStringLiteral("Groups"));
    tcTabs->addTab(QStringLiteral("Skills"));
    layout->addWidget(tcTabs);

    auto *split = new QSplitter(Qt::Horizontal, pnlMain);
    layout->addWidget(split, 1);
    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    rqg = new TRQGridFrame(left);
    rqg->setObjectName(QStringLiteral("rqg"));
    leftLayout->addWidget(rqg, 1);
    auto *leftButtons = new QHBoxLayout;
    btnAdd = new QPushButton(QStringLiteral("Create new..."), left);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDelete = new QPushButton(QStringLiteral("Delete"), left);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnImport = new QPushButton(QStringLiteral("Import..."), left);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnImport->setToolTip(QStringLiteral("Import"));
    leftButtons->addWidget(btnAdd);
    leftButtons->addWidget(btnDelete);
    leftButtons->addWidget(btnImport);
    leftButtons->addStretch(1);
    leftLayout->addLayout(leftButtons);
    split->addWidget(left);

    auto *details = new QWidget(split);
    auto *detailLayout = new QVBoxLayout(details);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    lblSub = new QLabel(details);
    lbSub = new QListWidget(details);
    lbSub->setObjectName(QStringLiteral("lbSub"));
    btnModSubs = new QPushButton(QStringLiteral("Change..."), details);
    btnModSubs->setObjectName(QStringLiteral("btnModSubs"));
    lblAgents = new QLabel(details);
    rqgAgents = new TRQGridFrame(details);
    rqgAgents->setObjectName(QStringLiteral("rqgAgents"));
    rqgAgents->SetColCount(3);
    rqgAgents->SetCells(0, 0, QStringLiteral("Username"));
    rqgAgents->SetCells(1, 0, QStringLiteral("First name"));
    rqgAgents->SetCells(2, 0, QStringLiteral("Surname"));
    rqgAgents->SetElastic(2, 1);
    rqgAgents->SetReadOnly(true);
    btnModAgents = new QPushButton(QStringLiteral("Change..."), details);
    btnModAgents->setObjectName(QStringLiteral("btnModAgents"));
    detailLayout->addWidget(lblSub);
    detailLayout->addWidget(lbSub, 1);
    detailLayout->addWidget(btnModSubs, 0, Qt::AlignRight);
    detailLayout->addWidget(lblAgents);
    detailLayout->addWidget(rqgAgents, 2);
    detailLayout->addWidget(btnModAgents, 0, Qt::AlignRight);
    split->addWidget(details);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    FShortNameEdit = new TPrefixEdit(rqg);
    FShortNameEdit->setObjectName(QStringLiteral("FShortNameEdit"));
    FShortNameEdit->setMaxLength(13);
    FShortNameEdit->hide();
    connect(FShortNameEdit, &QLineEdit::textChanged, this, [this] { ShortNameChanged(); });
    edtGuiName = new QLineEdit(rqg);
    edtGuiName->setObjectName(QStringLiteral("edtGuiName"));
    edtGuiName->setMaxLength(30);
    edtGuiName->hide();

    Binding = new TListEditor(rqg);
    // An object the window made is freed at once; one the area's list read is kept until that list
    // goes (the list still knows it).
    Binding->FreeObject = [this](TRQObject *Obj) {
        if (FOwn->Contains(Obj)) {
            FOwn->Remove(Obj);
            delete Obj;
        } else {
            FKept->Add(Obj);
        }
    };
    // Decides which objects of the list get a row. With no sub area chosen, or with the area's
    // "all" entry, everything not removed is shown; the "no sub area" entry shows objects
    // belonging to none; any other choice shows its members. An object marked deleted but not yet
    // saved keeps its row, since only IsRemoved hides it.
    Binding->Shows = [this](const TRQObject &Obj) {
        const auto *gs = dynamic_cast<const TGroupSkill *>(&Obj);
        if (!gs || Obj.IsRemoved())
            return false;
        const TSubArea *sub = AreaFilter->SubArea();
        const TOrgArea *area = OrgArea();
        if (!sub || !area || sub == area->AllSubArea())
            return true;
        if (sub == area->NoSubArea())
            return gs->SubAreas().ObjectCount() == 0;
        return gs->SubAreas().Contains(sub);
    };
    Binding->CanDelete = [this](const TRQObject &) { return FCanEdit && OrgArea(); };
    // Called for its side effect: the short-name editor gets the current area's prefix before it
    // is used. It returns null because it has no editor of its own to offer.
    Binding->EditorFor = [this](const TRQObject &, int ACol) -> QWidget * {
        if (ACol == 0)
            FShortNameEdit->SetPrefix(OrgArea() ? OrgArea()->DBName() : QString());
        return nullptr;
    };
    TEditorColumn key;
    key.Caption = QStringLiteral("Short name");
    key.Text = [](const TRQObject &Obj) { return Obj.DBName(); };
    TEditorColumn name = GuiNameColumn(QStringLiteral("Group"));
    name.Elastic = 1;
    if (FCanEdit) {
        key.Editor = FShortNameEdit;
        // The short name can be typed only until the object is first saved; afterwards it is
        // fixed.
        key.CanEdit = [](const TRQObject &Obj) { return Obj.IsNew(); };
        // The area prefix may be typed or left out. With prefix "AB", both "X1" and "ABX1" are
        // checked as "ABX1". Write below completes the value in the same way, so the name stored
        // is the name that was checked; change the two together.
        key.Rule = [this](const TRQObject &Obj, const QString &Value, QString &Err) {
            const QString prefix = FShortNameEdit->Prefix();
            const QString full = Value.startsWith(prefix) ? Value : prefix + Value;
            if (!Obj.CheckDBName(full, Err))
                return false;
            if (KeyShownElsewhere(full, &Obj)) {
                Err = kGroupSkillKeyExists;
                return false;
            }
            return true;
        };
        key.Write = [this](TRQObject &Obj, const QString &Value) {
            const QString prefix = FShortNameEdit->Prefix();
            Obj.SetDBName(Value.startsWith(prefix) ? Value : prefix + Value);
        };
        name.Editor = edtGuiName;
        // Two of one area never share a display name: the new-group dialog and the import refuse it too.
        name.Rule = [this, valid = name.Rule](const TRQObject &Obj, const QString &Value, QString &Err) {
            // The rule that came with the column was copied into the lambda before being replaced,
            // so it still runs, and runs first.
            if (valid && !valid(Obj, Value, Err))
                return false;
            // Searches the whole list of the tab, not just the grid rows, so a name is also
            // refused when its holder is hidden by the sub-area filter. The object itself is left
            // out, otherwise confirming an unchanged name would fail.
            if (const TRQObjectList *list = TabList())
                for (const TRQObject *o : *list)
                    if (o != &Obj && o->GuiName() == Value) {
                        Err = QStringLiteral("The name already exists. (\"%1\")").arg(Value);
                        return false;
                    }
            return true;
        };
    } else {
        key.Kind = eckReadOnly;
        name.Kind = eckReadOnly;
        name.Write = nullptr;
    }
    Binding->SetColumns({key, name});
    if (FCanEdit) {
        rqg->SetBlankRow(true);
        // The blank row and the Add command open the new-group (skill) dialog.
        rqg->SetOnAdd([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
            // The grid calls this twice over: as a query, to learn whether adding is possible (it
            // needs an area), and then to add. The second call answers aaNone because GridAdd puts
            // in the row itself.
            if (Query) {
                Action = OrgArea() ? aaAdd : aaNone;
                return;
            }
            Action = aaNone;
            // The zero timer lets the grid finish its own event before the modal dialog opens and
            // the rows change.
            QTimer::singleShot(0, this, [this] { GridAdd(); });
        });
        // The handler already on the grid is kept and called for rows that have an object; only
        // rows without one are dealt with here. This has to come after the binding is set up, or
        // there would be nothing to pass on to.
        const TEditQueryEvent bindingQuery = rqg->OnEditQuery();
        rqg->SetOnEditQuery([this, bindingQuery](TRQGridFrame *Sender, int ACol, int ARow, bool &Can) {
            if (!rqg->RQObjects(ARow)) {
                // Of the rows without an object, only the last one, the blank row, may be entered,
                // and only while an area is chosen.
                Can = ARow == rqg->RowCount() - 1 && OrgArea();
                return;
            }
            if (bindingQuery)
                bindingQuery(Sender, ACol, ARow, Can);
        });
        const TCellEditEvent bindingControl = rqg->OnEditCell();
        rqg->SetOnEditCell([this, bindingControl](TRQGridFrame *Sender, int ACol, int ARow, QWidget *&Editor) {
            // Trying to edit the blank row opens the new-object dialog instead of a cell editor,
            // again after the grid's event has ended.
            if (!rqg->RQObjects(ARow)) {
                Editor = nullptr;
                QTimer::singleShot(0, this, [this] { GridAdd(); });
                return;
            }
            if (bindingControl)
                bindingControl(Sender, ACol, ARow, Editor);
        });
    } else {
        rqg->SetReadOnly(true);
    }
    rqg->SetOnExport([this](TRQGridFrame *) { GridExport(); });
    rqg->OnSelChanged = [this](TRQGridFrame *) { UpdateDetails(); };
    Binding->OnChanged = [this] { UpdateDetails(); };

    btnModAgents->setEnabled(FCanEdit && FAgentModify);
    btnModSubs->setEnabled(FCanEdit);
    connect(btnAdd, &QPushButton::clicked, this, [this] { GridAdd(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { rqg->StdDel(); });
    connect(btnImport, &QPushButton::clicked, this, [this] { rqg->StdImport(); });
    connect(btnModSubs, &QPushButton::clicked, this, [this] { ChangeSubAreas(); });
    connect(btnModAgents, &QPushButton::clicked, this, [this] { ChangeUsers(); });
    // SaveChanges has already shown the reason when it returns false. Putting the modal result
    // back to 0 keeps the window open, with the unsaved changes still in it.
    SetClickHandler(btnOK, [this] {
        if (!SaveChanges())
            SetModalResult(0);
    });
    // Connected late on purpose: QTabBar emits currentChanged when its first tab is added, and
    // FillGrid needs the grid and Binding to exist.
    connect(tcTabs, &QTabBar::currentChanged, this, [this] { FillGrid(); });

    // The area events are attached only after this, so the first load and the first FillGrid are
    // called by hand. A database error is shown and the window still opens.
    try {
        LoadGroupsAndSkills();
    } catch (const ERQDatabaseException &e) {
        ShowInfo(e.Message());
    }
    // Loading another area frees the current objects, so their changes are saved first and a
    // failed save refuses the move. A sub-area change is always allowed, as it only filters what
    // is loaded.
    AreaFilter->OnAreaChanging = [this](QObject *, bool IsOrg, bool &Allow, TRQObject *) {
        Allow = !IsOrg || SaveChanges();
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool IsOrg) {
        if (IsOrg) {
            try {
                LoadGroupsAndSkills();
            } catch (const ERQDatabaseException &e) {
                ShowInfo(e.Message());
            }
        }
        FillGrid();
    };
    FillGrid();
    FitGridColumns(rqg);
    FitGridColumns(rqgAgents);
    resize(ScaleByDPI(760), ScaleByDPI(480));
}

// The order matters: the grids drop their object pointers, then the area's lists and FGroupSkills
// go, and only then are the objects in FKept and FOwn freed, when nothing here refers to them any
// more. Unsaved changes are lost.
TGroupAndSkillFrm::~TGroupAndSkillFrm()
{
    rqg->HideEditor();
    rqg->Clear();
    rqgAgents->Clear();
    ClearSubAreaLists();
    FGroupSkills.reset();
    FKept->FreeObjects();
    FOwn->FreeObjects();
}

bool TGroupAndSkillFrm::OnSkills() const
{
    return tcTabs->currentIndex() == 1;
}

TOrgArea *TGroupAndSkillFrm::OrgArea() const
{
    return AreaFilter->OrgArea();
}

// Null until a load has succeeded, which also covers having no area chosen; callers have to allow
// for that.
TRQObjectList *TGroupAndSkillFrm::TabList() const
{
    if (!FGroupSkills)
        return nullptr;
    return OnSkills() ? static_cast<TRQObjectList *>(&FGroupSkills->Skills())
                      : static_cast<TRQObjectList *>(&FGroupSkills->Groups());
}

TGroupSkill *TGroupAndSkillFrm::CurrentObject() const
{
    return GroupSkillOf(rqg->RQObjects(rqg->Row()));
}

void TGroupAndSkillFrm::ClearSubAreaLists()
{
    // The area is taken from the loaded list, not from the filter: after an area change the filter
    // already names the new area, while the lists to empty are those of the old one. It must be
    // read before the reset.
    TOrgArea *area = FGroupSkills ? FGroupSkills->OrgArea() : nullptr;
    // The list frees the users its loading made while they are still in the area's lists.
    FGroupSkills.reset();
    if (area) {
        area->ClearSubAreaObjects(true);
        for (TRQObjectType t : {otGroup, otSkill, otAgent})
            area->AllSubArea()->Objects(t).Clear();
    }
}

// Replaces everything loaded, including unsaved objects, so callers save first. Grid rows go
// first, then the list, then the objects held in FKept and FOwn. Without an area it ends with no
// list. A database error passes to the caller; if reading the list itself fails, FGroupSkills
// stays null and the grid is then filled from no list.
void TGroupAndSkillFrm::LoadGroupsAndSkills()
{
    rqg->HideEditor();
    rqg->Clear();
    rqgAgents->Clear();
    ClearSubAreaLists();
    FGroupSkills.reset();
    FKept->FreeObjects();
    FOwn->FreeObjects();
    TOrgArea *area = OrgArea();
    FShortNameEdit->SetPrefix(area ? area->DBName() : QString());
    if (!area)
        return;
    FGroupSkills.reset(TGroupSkillList::CreateFromDB(area, nullptr, true));
    FGroupSkills->LoadMembers();
}

void TGroupAndSkillFrm::FillGrid()
{
    const bool skills = OnSkills();
    lblSub->setText(skills ? QStringLiteral("Subareas with the skill") : QStringLiteral("Subareas with the group"));
    lblAgents->setText(skills ? QStringLiteral("Users with the skill") : QStringLiteral("Users in the group"));
    rqg->SetCells(1, 0, skills ? QStringLiteral("Skill") : QStringLiteral("Group"));
    // Only skills can be imported. The tabs share one grid, so the import handlers are set or
    // removed on each fill to match the tab.
    const bool import = skills && FCanEdit;
    btnImport->setVisible(import);
    if (import) {
        rqg->SetOnImportInit([](TRQGridFrame *, TImportMapperForm *Mapper) { Mapper->SetReject(true); });
        rqg->SetOnImportRow([this](QObject *, TImportMapperForm *, const QStringList &Values, QString &Err,
                                   bool &Reject) { ImportSkillRow(Values, Err, Reject); });
    } else {
        rqg->SetOnImportRow(nullptr);
        rqg->SetOnImportInit(nullptr);
    }
    Binding->SetList(TabList());
    Binding->Fill(true);
    UpdateDetails();
}

void TGroupAndSkillFrm::UpdateDetails()
{
    TGroupSkill *obj = CurrentObject();
    lbSub->clear();
    rqgAgents->Clear();
    // Sub areas and users can be assigned only once the object has been saved, so both buttons
    // stay off for a new one. Delete is off for an object already marked deleted.
    btnModSubs->setEnabled(obj && FCanEdit && !obj->IsNew());
    btnDelete->setEnabled(obj && FCanEdit && !obj->IsDeleted());
    btnModAgents->setEnabled(obj && FCanEdit && FAgentModify && !obj->IsNew());
    btnAdd->setEnabled(FCanEdit && OrgArea());
    if (!obj)
        return;
    // Names are gathered and sorted here, ignoring case, so that the order does not depend on how
    // the sub areas are stored.
    QStringList subs;
    for (TRQObject *s : obj->SubAreas().Objects())
        subs << s->GuiName();
    subs.sort(Qt::CaseInsensitive);
    lbSub->addItems(subs);
    int row = TRQGridFrame::FixedRows();
    for (TRQObject *m : obj->Members().Objects()) {
        // The grid grows by one row per member, starting below the fixed rows, so an object
        // without members leaves it empty.
        rqgAgents->SetRowCount(row + 1);
        rqgAgents->SetRQObjects(row, m);
        rqgAgents->SetCells(0, row, m->DBName());
        // A member that is not a TAgentBase still gets its row, with the username alone.
        if (auto *agent = dynamic_cast<TAgentBase *>(m)) {
            rqgAgents->SetCells(1, row, agent->FirstName());
            rqgAgents->SetCells(2, row, agent->LastName());
        }
        ++row;
    }
}

bool TGroupAndSkillFrm::KeyShownElsewhere(const QString &Key, const TRQObject *Own) const
{
    for (int r = TRQGridFrame::FixedRows(); r < rqg->RowCount(); ++r) {
        const TRQObject *o = GroupSkillOf(rqg->RQObjects(r));
        // Own is skipped so that an object does not clash with its own short name. The blank row
        // gives null and is passed over.
        if (o && o != Own && o->DBName() == Key)
            return true;
    }
    return false;
}

// Runs on each change of the text and only warns, by tooltip and colour; the refusal itself comes
// from the column's rule. With prefix "AB" and "X1" typed, the key looked up is "ABX1".
void TGroupAndSkillFrm::ShortNameChanged()
{
    FilterEditText(KeyNameChars(), FShortNameEdit, 0, 0, true, CodePageDefault);
    const QString key = FShortNameEdit->Prefix() + FShortNameEdit->text();
    FShortNameMark = KeyShownElsewhere(key, rqg->RQObjects(rqg->Row())) ? kGroupSkillKeyExists : QString();
    FShortNameEdit->setToolTip(FShortNameMark);
    FShortNameEdit->setStyleSheet(FShortNameMark.isEmpty() ? QString()
                                                            : QStringLiteral("QLineEdit { background: #ffc8c8; }"));
}

// Returns the new object, or null when editing is not possible or the dialog gave none. The object
// is only held in memory and reaches the database with the next SaveChanges.
TGroupSkill *TGroupAndSkillFrm::GridAdd()
{
    TOrgArea *area = OrgArea();
    if (!FCanEdit || !area || !FGroupSkills)
        return nullptr;
    TGroupSkillSubAreaFrm dialog(this);
    dialog.SetSiblings(TabList());
    TGroupSkill *obj = OnSkills() ? static_cast<TGroupSkill *>(dialog.NewSkill(area))
                                  : static_cast<TGroupSkill *>(dialog.NewGroup(area));
    if (!obj)
        return nullptr;
    (*FOwn).Add(obj);
    // It joins FOwn first, which makes the window its owner and lets Binding->FreeObject delete
    // it. The list always takes it, but a row appears only if it passes the filter: a group
    // created without sub area "North" stays unseen while "North" is selected, yet is still saved.
    TabList()->Add(obj);
    if (Binding->Shows(*obj))
        Binding->AddObject(obj);
    UpdateDetails();
    return obj;
}

void TGroupAndSkillFrm::ChangeSubAreas()
{
    TGroupSkill *obj = CurrentObject();
    if (!obj || !FCanEdit || !OrgArea())
        return;
    {
        TGroupSkillSubAreaFrm dialog(this);
        if (OnSkills())
            dialog.ChangeSkillSubAreas(OrgArea(), obj);
        else
            dialog.ChangeGroupSubAreas(OrgArea(), obj);
    }
    // Refilled because the object's new sub areas may take it out of the current filter. The block
    // above has ended the dialog by then.
    FillGrid();
}

// Works on the saved state: pending changes go to the database, the dialog edits the users, and
// the whole area is read again, whether or not the dialog failed. A failed save stops it before
// the dialog opens.
void TGroupAndSkillFrm::ChangeUsers()
{
    if (!CurrentObject() || !FCanEdit || !FAgentModify || !OrgArea())
        return;
    // Pending changes are saved first: the list is read again after the dialog.
    if (!SaveChanges())
        return;
    // The editor's value went through and the save ran: the object is the current one now (the one
    // asked for may have been taken out or freed by them).
    TGroupSkill *obj = CurrentObject();
    if (!obj)
        return;
    try {
        TGroupSkillAgentFrm dialog(this);
        if (OnSkills())
            dialog.EditSkillUsers(OrgArea(), obj);
        else
            dialog.EditGroupUsers(OrgArea(), obj);
    } catch (const ERQException &e) {
        ShowInfo(QStringLiteral("The window could not be opened because: %1").arg(e.Message()));
    }
    // Copied before the reload, which frees obj. The row is then found again by short name,
    // because the reloaded list holds different objects; if the filter hides it, no row is
    // selected.
    const QString key = obj->DBName();
    try {
        LoadGroupsAndSkills();
    } catch (const ERQDatabaseException &e) {
        ShowInfo(e.Message());
    }
    FillGrid();
    for (int r = TRQGridFrame::FixedRows(); r < rqg->RowCount(); ++r)
        if (TRQObject *o = rqg->RQObjects(r); o && o->DBName() == key)
            rqg->SelectRow(r);
}

// Sends each changed object in turn. An exception from SaveToDB leaves the loop at once: objects
// before it are settled, while it and those after it keep their pending state for the next try.
bool TGroupAndSkillFrm::SaveList(TRQObjectList &List)
{
    // The loop runs over a copy, since deleted objects are taken out of List on the way.
    QList<TRQObject *> objects;
    for (TRQObject *o : List)
        objects << o;
    for (TRQObject *o : objects) {
        auto *gs = GroupSkillOf(o);
        if (!gs || gs->IsSaved() || gs->IsRemoved())
            continue;
        if (gs->IsNew() && gs->IsDeleted()) {
            // Never on the server: it simply goes.
            rqg->DelObject(gs);
            List.Remove(gs);
            Binding->FreeObject(gs);
            continue;
        }
        // Read before the save, so that the choice below rests on the state in which the object
        // was sent.
        const bool deleting = gs->IsDeleted();
        gs->SaveToDB(false);
        // Settled right away: a later failure must not send this object's call again.
        if (deleting) {
            // The object leaves its sub areas, the grid and the list before FreeObject, which may
            // delete it at once; any of them would otherwise keep a dangling pointer.
            gs->RemoveFromSubAreas();
            rqg->DelObject(gs);
            List.Remove(gs);
            Binding->FreeObject(gs);
        } else {
            gs->SetSaved();
            Binding->RefreshObject(gs);
        }
    }
    return true;
}

// Saves both tabs, whichever is shown, groups before skills. True means there was nothing to save
// or all of it went through. On failure the message is shown here, so callers only need to stop.
bool TGroupAndSkillFrm::SaveChanges()
{
    // Brings a value still open in the cell editor into its object; without this the IsSaved tests
    // below could miss it.
    rqg->CommitEditor();
    if (!FGroupSkills)
        return true;
    if (FGroupSkills->Groups().IsSaved() && FGroupSkills->Skills().IsSaved())
        return true;
    try {
        if (!FGroupSkills->Groups().IsSaved())
            SaveList(FGroupSkills->Groups());
        if (!FGroupSkills->Skills().IsSaved())
            SaveList(FGroupSkills->Skills());
    } catch (const ERQException &e) {
        QString text = e.Message();
        if (dynamic_cast<const ERQDatabaseException *>(&e) && e.ObjRef())
            text += QStringLiteral("\nObject name %1\nShort name %2").arg(e.ObjRef()->GuiName(), e.ObjRef()->DBName());
        if (e.ObjRef()) {
            const int row = rqg->RowOf(e.ObjRef());
            // The failing object may have no row, being on the other tab or hidden by the filter;
            // the selection then stays where it is.
            if (row >= TRQGridFrame::FixedRows())
                rqg->SelectRow(row);
        }
        RunMessageBox(QMessageBox::Critical, QStringLiteral("The change could not be saved because: %1").arg(text),
                      QMessageBox::Ok, QMessageBox::Ok);
        UpdateDetails();
        return false;
    }
    UpdateDetails();
    return true;
}

// Takes one imported line: short name first, display name second. Any failed check throws, and the
// catch turns that into a rejected line with its error text, so other lines are not affected.
void TGroupAndSkillFrm::ImportSkillRow(const QStringList &Values, QString &ErrorText, bool &Reject)
{
    TOrgArea *area = OrgArea();
    TSkill *skill = nullptr;
    try {
        if (!area || !FGroupSkills)
            throw ERQException(QStringLiteral("TGroupAndSkillFrm"), QStringLiteral("ImportSkillRow"),
                               QStringLiteral("No organisation area"));
        const QString keyCaption = rqg->Cells(0, 0);
        const QString nameCaption = rqg->Cells(1, 0);
        // QStringList::value gives an empty string for a missing column, so a line that is too
        // short is reported as a missing value.
        QString key = Values.value(0).trimmed();
        if (key.isEmpty())
            throw EMissingValue(keyCaption);
        // Adds the area prefix when absent: in area "AB", "X1" becomes "ABX1" and "ABX1" stays as
        // it is.
        if (!key.startsWith(area->DBName()))
            key = area->DBName() + key;
        if (!TSkill::ValidDBName(key))
            throw EInvalidValue(keyCaption, key);
        // Compared without regard to case, so "ABx1" is refused beside "ABX1". Skills taken from
        // earlier lines are already in this list, so a repeat within the same import is caught
        // too.
        for (TRQObject *o : FGroupSkills->Skills())
            if (o->DBName().compare(key, Qt::CaseInsensitive) == 0)
                throw ERQException(QStringLiteral("TGroupAndSkillFrm"), QStringLiteral("ImportSkillRow"),
                                   QStringLiteral("%1 (\"%2\")").arg(kGroupSkillKeyExists, key));
        const QString name = Values.value(1);
        if (name.isEmpty())
            throw EMissingValue(nameCaption);
        if (!TGroupSkill::ValidGuiName(name))
            throw EInvalidValue(nameCaption, name);
        for (TRQObject *o : FGroupSkills->Skills())
            if (o->GuiName() == name)
                throw ERQException(QStringLiteral("TGroupAndSkillFrm"), QStringLiteral("ImportSkillRow"),
                                   QStringLiteral("The name already exists. (\"%1\")").arg(name));
        skill = new TSkill(key, area, name, true);
        (*FOwn).Add(skill);
        FGroupSkills->Skills().Add(skill);
        if (Binding->Shows(*skill))
            Binding->AddObject(skill);
    } catch (const ERQException &e) {
        Reject = true;
        ErrorText = e.Message();
        // Null while the checks run, so there is something to undo only if adding failed. The
        // skill is in FOwn, so FreeObject deletes it; it must leave the grid and the list first.
        if (skill) {
            rqg->DelObject(skill);
            FGroupSkills->Skills().Remove(skill);
            Binding->FreeObject(skill);
        }
    }
}

void TGroupAndSkillFrm::GridExport()
{
    // With no area or sub area chosen, the heading line is still written, with an empty name.
    const QString area = OrgArea() ? OrgArea()->GuiName() : QString();
    const QString sub = AreaFilter->SubArea() ? AreaFilter->SubArea()->GuiName() : QString();
    rqg->SetExportFileName(OnSkills() ? QStringLiteral("Skills") : QStringLiteral("Groups"));
    rqg->FileExport(QString(), {QStringLiteral("%1: %2").arg(QStringLiteral("Organisation area"), area),
                                QStringLiteral("%1: %2").arg(QStringLiteral("Subarea"), sub)});
}

void TGroupAndSkillFrm::done(int Result)
{
    // Every way of closing comes through here, so no cell editor stays open behind a closed
    // window. On OK its value has already been committed by SaveChanges.
    rqg->HideEditor();
    TStandardForm::done(Result);
}

TFormData *TGroupAndSkillFrm::GetFormData()
{
    // Created before the base is asked, so that the data it returns has this window's type and the
    // cast below finds it.
    if (!FormData())
        NewFormData(new TGroupAndSkillFormData);
    TFormData *data = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TGroupAndSkillFormData *>(data))
        ReadGridsLayout(*my, {rqg, rqgAgents});
    return data;
}

void TGroupAndSkillFrm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    if (auto *my = dynamic_cast<TGroupAndSkillFormData *>(Data))
        ApplyGridsLayout(*my, {rqg, rqgAgents});
}

bool TGroupAndSkillFrm::FormKeyDown(QKeyEvent *Event)
{
    // The tab keys are tried before the base class; accepting the event ends its handling here.
    // Other keys go on to the base.
    if (CycleTabBarByKey(tcTabs, Event)) {
        Event->accept();
        return true;
    }
    return TStandardForm::FormKeyDown(Event);
}
