/*
 * Shows the user accounts of one organisation area in a grid with a details panel, and adds,
 * edits, copies, deletes and saves them. LoadAgents fills FAgents for the chosen area, Binding
 * puts the users that pass the filter into the grid, and UpdateDetails shows the current one
 * below. Edits mark a user as unsaved and are written row by row by ApplyChanges or singly by
 * ApplyObject. The grid, Binding and FInvalidUsers hold plain pointers into FAgents, so they must
 * let go of a user before it is freed.
 */
#include "agentfrm.h"

#include "agentaccessfrm.h"
#include "agentdomainsfrm.h"
#include "agentskillcombfrm.h"
#include "copyprofilefrm.h"
#include "agentsubareafrm.h"
#include "areasubareas.h"
#include "securityfrm.h"
#include "gridlayout.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "connection/session/rquser.h"
#include "model/accessfunc.h"
#include "model/agent.h"
#include "model/agentlist.h"
#include "model/domain.h"
#include "model/groupskill.h"
#include "model/orgarea.h"
#include "model/relationlist.h"
#include "model/ucconfig.h"
#include "saveagentsdlg.h"
#include "shell/core/modalresult.h"
#include "shell/kit/comboitem.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/editleft.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/msgdlgex.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QEvent>
#include <QSplitter>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <utility>
#include <vector>

using namespace AgentForm;

// --- TObjectList ------------------------------------------------------------------------------------

void TObjectList::Changed()
{
    // Silent inside an update; EndUpdate then reports for the whole bracket.
    if (FUpdates == 0 && OnChange)
        OnChange();
}

void TObjectList::AddUnique(const void *Item)
{
    if (FItems.contains(Item))
        return;
    FItems.append(Item);
    Changed();
}

void TObjectList::Remove(const void *Item)
{
    // An item that was not in the list causes no call of OnChange.
    if (FItems.removeAll(Item) > 0)
        Changed();
}

void TObjectList::SetHas(const void *Item, bool Has)
{
    if (Has)
        AddUnique(Item);
    else
        Remove(Item);
}

void TObjectList::Clear()
{
    // The bracket makes OnChange run once, and not at all when the list was empty already.
    BeginUpdate();
    FItems.clear();
    EndUpdate();
}

void TObjectList::BeginUpdate()
{
    // Only the outermost BeginUpdate notes the count, so nested brackets end in one comparison
    // with the state before all of them.
    if (FUpdates++ == 0)
        FCountAtBegin = Count();
}

void TObjectList::EndUpdate()
{
    // The counts are compared, not the items: taking one out and putting another in within a
    // bracket calls nothing. A surplus EndUpdate is ignored.
    if (FUpdates > 0 && --FUpdates == 0 && FCountAtBegin != Count() && OnChange)
        OnChange();
}

// --- The window -------------------------------------------------------------------------------------

namespace {

const QString kAgentFrmSaveFailed = QStringLiteral("The change could not be saved because: %1");
const QString kAgentFrmYesNoCancel = QStringLiteral("Save changes [%1], discard changes [%2], or cancel [%3]?");

TAgent *AgentFrmAgentOf(const TRQObject *Obj)
{
    // Gives null for a null pointer and for an object that is no TAgent, so callers can test for
    // both at once.
    return dynamic_cast<TAgent *>(const_cast<TRQObject *>(Obj));
}

QString AgentFrmBtnText(TMsgDlgBtn Btn)
{
    // The ampersand marks the hot key on a button and would show as a plain character in a message
    // text.
    return MsgDlgBtnCaption(Btn).remove(QLatin1Char('&'));
}

// The window's settings between two openings: GetFormData fills them and SetFormData takes them
// back.
class TAgentFormData : public TGridsFormData
{
public:
    // One bit per question of AskSave, set while the question is still asked. 7 has bits 0, 1 and
    // 2 set; suppressing question 1 leaves 5.
    unsigned AskFlags = 7;
    // A negative value means that no height was saved, and showEvent then leaves the splitter
    // alone.
    int DetailsHeight = -1;
    // The export's blocks: sub areas, groups, skills, other data.
    std::array<int, 4> ExportModes{1, 1, 1, 0};
};

} // namespace

namespace {

// Runs its action whenever the watched widget is resized.
class TResizeFollower : public QObject
{
public:
    TResizeFollower(QObject *Parent, std::function<void()> Action) : QObject(Parent), FAction(std::move(Action)) {}
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::Resize && FAction)
            FAction();
        // The base class returns false, so the watched widget still gets the event itself.
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void()> FAction;
};

} // namespace

TAgentFrm::TAgentFrm(QWidget *Owner, std::function<void(const QString &)> ShowRoleForm, bool Multitenant)
    : TStandardForm(Owner), FShowRoleForm(std::move(ShowRoleForm)), FMultitenant(Multitenant)
{
    setObjectName(QStringLiteral("AgentFrm"));
    setWindowTitle(QStringLiteral("User accounts"));
    SetHelpKeyword(this, QStringLiteral("Users"));
    TAdminUser *user = CurrentUser();
    // FCanOwn allows adding, deleting, importing and copying users, FCanModify changing them;
    // SetUpBinding and UpdateDetails draw the limits from both.
    FCanOwn = user->HasAccess(3, QStringLiteral("agent"));
    FCanModify = user->HasAccess(2, QStringLiteral("agent"));
    FElevated = user->HasElevatedAccess();
    // Set before the first FillGrid, so the state of OK and the filters follows the list from the
    // start.
    FInvalidUsers.OnChange = [this] { InvalidUsersChanged(); };
    FItemCol.fill(-1);
    FFieldIndex.fill(-1);
    // Before the area filter lists them.
    LoadAreaSubAreas(user->GetAccessibleAreas());

    auto *layout = new QVBoxLayout(pnlMain);
    auto *top = new QHBoxLayout;
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetShowAllSubs(true);
    AreaFilter->SetShowNoSub(true);
    top->addWidget(AreaFilter, 1);
    lblFilterRole = new QLabel(QStringLiteral("Access role"), pnlMain);
    cbFilterRole = new QComboBox(pnlMain);
    cbFilterRole->setObjectName(QStringLiteral("cbFilterRole"));
    lblFilterRole->setBuddy(cbFilterRole);
    top->addWidget(lblFilterRole);
    top->addWidget(cbFilterRole);
    imgWarning = new QLabel(QStringLiteral("\u26a0"), pnlMain);
    imgWarning->setObjectName(QStringLiteral("imgWarning"));
    imgWarning->setToolTip(QStringLiteral("The filter is hiding new, modified or deleted rows.\r\n\"Apply\" only "
                                          "saves visible rows, while OK also saves hidden changes."));
    imgWarning->hide();
    top->addWidget(imgWarning);
    layout->addLayout(top);

    sptDetails = new QSplitter(Qt::Vertical, pnlMain);
    sptDetails->setObjectName(QStringLiteral("sptDetails"));
    sptDetails->setToolTip(QStringLiteral("Details"));
    layout->addWidget(sptDetails, 1);
    RQGrid = new TRQGridFrame(sptDetails);
    RQGrid->setObjectName(QStringLiteral("RQGrid"));
    sptDetails->addWidget(RQGrid);

    pnlDetails = new QWidget(sptDetails);
    pnlDetails->setObjectName(QStringLiteral("pnlDetails"));
    pnlDetails->setMinimumHeight(156);
    sptDetails->addWidget(pnlDetails);
    // The panel's controls follow its size, whoever gives it (the splitter at the first showing too).
    pnlDetails->installEventFilter(new TResizeFollower(pnlDetails, [this] { LayoutDetails(); }));
    sptDetails->setStretchFactor(0, 3);
    sptDetails->setStretchFactor(1, 1);
    auto makeTrio = [this](const QString &Caption, const QString &Name, QLabel *&Label, QListWidget *&List,
                           QPushButton *&Button) {
        Label = new QLabel(Caption, pnlDetails);
        List = new QListWidget(pnlDetails);
        List->setObjectName(Name);
        Button = new QPushButton(QStringLiteral("Edit..."), pnlDetails);
        // mid(2) drops the "lb", so lbGroups gives btnModGroups. lbSkill would give btnModSkill,
        // which is why that button is named again below.
        Button->setObjectName(QStringLiteral("btnMod") + Name.mid(2));
    };
    makeTrio(QStringLiteral("Access areas"), QStringLiteral("lbAreaAccess"), lblAreaAccess, lbAreaAccess, btnModAreaAccess);
    makeTrio(QStringLiteral("Belongs to subarea"), QStringLiteral("lbArea"), lblArea, lbArea, btnModArea);
    makeTrio(QStringLiteral("Groups"), QStringLiteral("lbGroups"), lblGroups, lbGroups, btnModGroups);
    makeTrio(QStringLiteral("Skills"), QStringLiteral("lbSkill"), lblSkill, lbSkill, btnModSkills);
    btnModAreaAccess->setObjectName(QStringLiteral("btnModAreaAccess"));
    btnModArea->setObjectName(QStringLiteral("btnModArea"));
    btnModSkills->setObjectName(QStringLiteral("btnModSkills"));
    lblEmail = new QLabel(QStringLiteral("Email account"), pnlDetails);
    edtEmail = new QLineEdit(pnlDetails);
    edtEmail->setObjectName(QStringLiteral("edtEmail"));
    lblEmail->setBuddy(edtEmail);
    chExtMailReader = new QCheckBox(QStringLiteral("Do not use the integrated mail reader for this agent"), pnlDetails);
    chExtMailReader->setObjectName(QStringLiteral("chExtMailReader"));
    btnSecurity = new QPushButton(QStringLiteral("Security"), pnlDetails);
    btnSecurity->setObjectName(QStringLiteral("btnSecurity"));
    btnRole = new QPushButton(QStringLiteral("Access roles"), pnlDetails);
    btnRole->setObjectName(QStringLiteral("btnRole"));
    btnDomains = new QPushButton(QStringLiteral("Serves"), pnlDetails);
    btnDomains->setObjectName(QStringLiteral("btnDomains"));

    btnApply = new QPushButton(QStringLiteral("&Apply"), pnlMain);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setEnabled(false);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnApply);
    layout->addLayout(bottom);
    btnProfile = new QPushButton(QStringLiteral("Copy profile..."), RQGrid);
    btnProfile->setObjectName(QStringLiteral("btnProfile"));
    btnProfile->setToolTip(QStringLiteral(
        "Copy attributes from the selected user account to multiple other accounts in one operation."));
    btnProfile->setVisible(FCanOwn);

    cbRole = new QComboBox(RQGrid);
    cbRole->setObjectName(QStringLiteral("cbRole"));
    cbRole->hide();
    cbPrimSub = new QComboBox(RQGrid);
    TellEqualItemsApart(cbPrimSub);
    cbPrimSub->setObjectName(QStringLiteral("cbPrimSub"));
    cbPrimSub->hide();
    cbPrimaryQueue = new QComboBox(RQGrid);
    TellEqualItemsApart(cbPrimaryQueue);
    cbPrimaryQueue->setObjectName(QStringLiteral("cbPrimaryQueue"));
    cbPrimaryQueue->hide();

    Binding = new TListEditor(RQGrid);
    Binding->UseBatch = false;
    // The UC system type gives the alias column.
    try {
        TUcConfig uc(FMultitenant);
        uc.LoadFromDB();
        if (TCASType *type = uc.SystemType(); type && type->KnownIndex() != 0) {
            FCasType = type->DBName();
            FCasCaption = type->GuiName();
        }
    } catch (const ERQException &) {
        // Without a readable configuration there is no alias column.
    }
    CheckSsoSettings();
    LoadRoleFilter();
    SetUpBinding();
    BuildColumns();

    connect(btnModAreaAccess, &QPushButton::clicked, this, [this] { btnModAreaAccessClick(); });
    connect(btnModArea, &QPushButton::clicked, this, [this] { btnModAreaClick(); });
    connect(btnModGroups, &QPushButton::clicked, this, [this] { btnModGroupsClick(); });
    connect(btnModSkills, &QPushButton::clicked, this, [this] { btnModSkillsClick(); });
    connect(btnDomains, &QPushButton::clicked, this, [this] { btnDomainsClick(); });
    connect(btnSecurity, &QPushButton::clicked, this, [this] { btnSecurityClick(); });
    connect(btnRole, &QPushButton::clicked, this, [this] { btnRoleClick(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
    for (const auto &entry : std::initializer_list<std::pair<QListWidget *, void (TAgentFrm::*)()>>{
             {lbAreaAccess, &TAgentFrm::btnModAreaAccessClick},
             {lbArea, &TAgentFrm::btnModAreaClick},
             {lbGroups, &TAgentFrm::btnModGroupsClick},
             {lbSkill, &TAgentFrm::btnModSkillsClick}}) {
        QListWidget *list = entry.first;
        void (TAgentFrm::*handler)() = entry.second;
        connect(list, &QListWidget::itemDoubleClicked, this, [this, list, handler] {
            if (list->isEnabled())
                (this->*handler)();
        });
    }
    // A click on the team's row shows its hint at the row's centre.
    connect(lbArea, &QListWidget::itemClicked, this, [this](QListWidgetItem *Item) {
        if (Item && !Item->toolTip().isEmpty())
            QToolTip::showText(lbArea->viewport()->mapToGlobal(lbArea->visualItemRect(Item).center()), Item->toolTip(), lbArea);
    });
    connect(edtEmail, &QLineEdit::textEdited, this, [this] { edtEmailChange(); });
    // The address is taken when the edit is left for another control of the window (or Enter is pressed).
    // A menu opening over the window, or another window coming to the front, takes the keys for a while
    // only: the edit is not left, and no question may come between a menu and its opening.
    OnEditLeft(
        edtEmail, [this] { edtEmailExit(); }, TEditLeft::Always);
    connect(chExtMailReader, &QCheckBox::clicked, this, [this] { StoreExtMail(); });
    connect(cbFilterRole, QOverload<int>::of(&QComboBox::activated), this, [this](int Index) {
        // activated also comes when the present entry is picked again; nothing has to be saved or
        // refilled then.
        if (Index == FRememberedRole)
            return;
        const int now = Index;
        QSignalBlocker block(cbFilterRole);
        // The old role is shown again until the question is answered. The filter in force thus
        // stays the one the rows were filled with while AskSave runs, and after a cancel nothing
        // has to be undone.
        cbFilterRole->setCurrentIndex(FRememberedRole);
        if (!AskSave(0, nullptr))
            return;
        cbFilterRole->setCurrentIndex(now);
        FRememberedRole = now;
        FillGrid();
    });
    RQGrid->OnSelChanged = [this](TRQGridFrame *) { UpdateDetails(); };
    RQGrid->OnFilter = [this](TRQGridFrame *) { GridFilterChange(); };
    RQGrid->SetOnExport([this](TRQGridFrame *) { ExportUsers(); });
    if (FCanOwn) {
        RQGrid->SetOnImportInit([this](TRQGridFrame *, TImportMapperForm *Mapper) { ImportInit(Mapper); });
        RQGrid->SetOnImportRow([this](QObject *, TImportMapperForm *, const QStringList &Values, QString &Err,
                                      bool &Reject) { ImportUserRow(Values, Err, Reject); });
    }
    connect(btnProfile, &QPushButton::clicked, this, [this] { btnProfileClick(); });
    Binding->OnChanged = [this] {
        // The counts and the validity are brought up to date at once, so OK is never enabled for
        // an invalid user while the queued part is still waiting.
        FCountsValid = false;
        RefreshInvalid();
        // One refresh for a burst of changes.
        if (FRefreshQueued)
            return;
        FRefreshQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the work, so that a change made during the refresh can queue
                // another one.
                FRefreshQueued = false;
                UpdateApplyButton();
                // A new role or team shows in the details.
                UpdateDetails();
            },
            Qt::QueuedConnection);
    };
    SetClickHandler(btnOK, [this] {
        // A result of 0 keeps the window open after a failed save. After a good one
        // FClosingChecked tells done that the changes are written, so they are not saved a second
        // time.
        if (!ApplyChanges(true))
            SetModalResult(0);
        else
            FClosingChecked = true;
    });

    // AskSave returns false on cancel or a failed save, and the area then stays as it is.
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) { Allow = AskSave(0, nullptr); };
    AreaFilter->OnAreaChange = [this](QObject *, bool IsOrg) {
        // The key is kept instead of the pointer, because LoadAgents frees the old users; the same
        // user is looked up by it in the new list at the end.
        const QString key = CurrentAgent() ? CurrentAgent()->DBName() : QString();
        const int col = RQGrid->Col();
        if (IsOrg) {
            // The editor, the rows and the invalid users point to objects that LoadAgents is about
            // to free, so they are dropped first.
            RQGrid->HideEditor();
            RQGrid->Clear();
            FInvalidUsers.Clear();
            // The same users as at opening, whatever the rights.
            LoadAgents(FCanModify);
            LoadQueues();
            // Single sign-on is switched per area in a multitenant system.
            if (FMultitenant)
                BuildColumns();
        }
        FillGrid();
        // Without stored widths the columns are fitted anew to the new area's users; with them
        // they keep their width and only grow where needed.
        if (IsOrg && !FWidthsStored) {
            FitGridColumns(RQGrid);
            // Columns that came back keep the width they had.
            for (auto it = FRestoredWidths.cbegin(); it != FRestoredWidths.cend(); ++it)
                if (ColumnOf(TDataItemType(it.key())) >= 0)
                    RQGrid->SetColWidth(ColumnOf(TDataItemType(it.key())), it.value());
        }
        else if (IsOrg)
            WidenToRows();
        FRestoredWidths.clear();
        // Row 0 is the caption, so RowOf must be above 0. A user that is gone or hidden by the
        // filter is not selected again.
        if (!key.isEmpty() && FAgents)
            if (TRQObject *obj = FAgents->GetByDBName(key); obj && RQGrid->RowOf(obj) > 0)
                RQGrid->SelectCell(col, RQGrid->RowOf(obj));
    };
    // The button bar starts open; the copy-profile button stands right after its Delete.
    RQGrid->SetButtonsMode(gbmOpen);
    if (auto *bar = RQGrid->findChild<QWidget *>(QStringLiteral("pnlBtns")); bar && FCanOwn) {
        if (auto *row = qobject_cast<QHBoxLayout *>(bar->layout())) {
            // Without a Delete button the index is -1 and the copy button goes to the end of the
            // bar.
            const int del = RQGrid->Button(gbDel) ? row->indexOf(RQGrid->Button(gbDel)) : -1;
            btnProfile->setParent(bar);
            row->insertWidget(del >= 0 ? del + 1 : row->count(), btnProfile);
            btnProfile->show();
        }
    } else {
        btnProfile->hide();
    }
    // Runs after SetUpBinding and BuildColumns, as the fill needs the callbacks and the columns to
    // be in place.
    LoadAgents(FCanModify);
    LoadQueues();
    FillGrid();
    FitGridColumns(RQGrid);
    // Hot keys for the visible buttons that have none yet.
    AddAccelerators({btnModAreaAccess, btnModArea, btnModGroups, btnModSkills, btnSecurity, btnRole, btnDomains, btnProfile});
    resize(ScaleByDPI(1000), ScaleByDPI(620));
    LayoutDetails();
}

TAgentFrm::~TAgentFrm()
{
    // The editor and the rows go before the users they refer to are freed.
    RQGrid->HideEditor();
    RQGrid->Clear();
    if (FAgents)
        TRQObjectList::FreeAll(FAgents);
    if (FQueues) {
        FQueues->FreeObjects();
        delete FQueues;
    }
    delete FAllRoles;
}

TOrgArea *TAgentFrm::OrgArea() const
{
    return AreaFilter->OrgArea();
}

TAgent *TAgentFrm::CurrentAgent() const
{
    return AgentFrmAgentOf(RQGrid->RQObject());
}

void TAgentFrm::LoadAgents(bool Modify)
{
    if (FAgents) {
        // Binding must not keep the old list while it is freed; it gets the new one at the end on
        // either path.
        Binding->SetList(nullptr);
        TRQObjectList::FreeAll(FAgents);
        FAgents = nullptr;
    }
    TOrgArea *area = OrgArea();
    if (!area) {
        // Without an area an empty list stands in, so Binding still has a list to work on.
        FAgents = new TAgentList;
        Binding->SetList(FAgents);
        return;
    }
    area->ClearSubAreaObjects(true);
    FAgents = TAgentList::Create(area, Modify ? 1 : 0);
    FAgents->SetSorted(false);
    Binding->SetList(FAgents);
}

void TAgentFrm::LoadQueues()
{
    if (FQueues) {
        FQueues->FreeObjects();
        delete FQueues;
        FQueues = nullptr;
    }
    if (OrgArea())
        FQueues = TDomainList::CreateForMedia(OrgArea(), QStringLiteral("incoming"), QStringLiteral("call"));
    // The items carry the addresses of the queues just freed, so the combo is emptied before it is
    // filled. The first, empty item stands for no primary queue.
    cbPrimaryQueue->clear();
    cbPrimaryQueue->addItem(QString());
    // Each item holds its queue: queues of equal names stay apart.
    for (int i = 0; FQueues && i < FQueues->Count(); ++i)
        cbPrimaryQueue->addItem(FQueues->GetRQObject(i)->GuiName(),
                                QVariant::fromValue<void *>(FQueues->GetRQObject(i)));
}

void TAgentFrm::LoadRoleFilter()
{
    TRoleList &roles = CurrentUser()->Roles();
    // The choice is kept by its text, since the items are built anew. A role that was renamed or
    // deleted is no longer found and the filter falls back to the first item.
    const QString previous = cbFilterRole->currentText();
    cbFilterRole->clear();
    cbRole->clear();
    if (!FAllRoles)
        FAllRoles = new TRQObject(QString(), QString(), nullptr, QStringLiteral("[All]"));
    for (int i = 0; i < roles.Count(); ++i) {
        cbFilterRole->addItem(roles.GetRQObject(i)->GuiName());
        cbRole->addItem(roles.GetRQObject(i)->GuiName());
    }
    // With fewer than two roles there is nothing to filter by. The entry for all roles is added to
    // the filter alone, not to cbRole, as it is no role a user can have.
    const bool filter = roles.Count() >= 2;
    lblFilterRole->setVisible(filter);
    cbFilterRole->setVisible(filter);
    if (filter)
        cbFilterRole->insertItem(0, FAllRoles->GuiName());
    const int again = cbFilterRole->findText(previous);
    cbFilterRole->setCurrentIndex(again >= 0 ? again : 0);
    FRememberedRole = cbFilterRole->currentIndex();
}

void TAgentFrm::SetUpBinding()
{
    if (FCanOwn) {
        Binding->CreateObject = [this]() -> TRQObject * {
            auto *a = new TAgent(QString(), QString(), QString(), OrgArea(), true);
            // With a single role to choose from, a new user gets it at once.
            if (CurrentUser()->Roles().Count() == 1)
                a->SetRoleName(CurrentUser()->Roles().GetRQObject(0)->GuiName());
            // Once its name is in, the first cell still to fill gets the editor.
            QMetaObject::invokeMethod(this, [this] { FocusFirstInvalidCell(); }, Qt::QueuedConnection);
            return a;
        };
        Binding->CanDelete = [](const TRQObject &Obj) {
            const TAgent *a = AgentFrmAgentOf(&Obj);
            // A new user is not on the server yet, so it can be dropped without the right to
            // administer it.
            return a && (a->IsNew() || CurrentUser()->CanAdministerAgent(a));
        };
    } else {
        Binding->CanDelete = [](const TRQObject &) { return false; };
    }
    Binding->Shows = [this](const TRQObject &Obj) { return PassesFilter(Obj); };
    // The team list holds the user's own sub areas the administrator can see (and the team).
    Binding->EditorFor = [this](const TRQObject &Obj, int ACol) -> QWidget * {
        TAgent *a = AgentFrmAgentOf(&Obj);
        if (!a)
            return nullptr;
        // The user's own item is chosen: items of equal names stay apart.
        if (ColumnOf(diPrimQ) == ACol) {
            // The queue is looked up by its key and then by its address. If there is none with
            // this key, the stored value is searched as a text, and a value not found at all shows
            // the empty item.
            const TRQObject *q = FQueues ? FQueues->GetByDBName(a->PrimaryDomain()) : nullptr;
            const int at = q ? cbPrimaryQueue->findData(QVariant::fromValue<void *>(const_cast<TRQObject *>(q)))
                             : cbPrimaryQueue->findText(a->PrimaryDomain());
            cbPrimaryQueue->setCurrentIndex(std::max(0, at));
            return cbPrimaryQueue;
        }
        if (ColumnOf(diPrimSub) != ACol)
            return nullptr;
        const QSignalBlocker block(cbPrimSub);
        cbPrimSub->clear();
        cbPrimSub->addItem(QString());
        for (int i = 0; i < a->SubAreas().Count(); ++i) {
            TRQObject *sub = a->SubAreas().GetRQObject(i);
            // Sub areas outside the administrator's view are left out, except the present team:
            // without it the combo could not show what the user has.
            if (sub == a->PrimarySubArea() || (OrgArea() && OrgArea()->SubAreas().Contains(sub)))
                cbPrimSub->addItem(sub->GuiName(), QVariant::fromValue<void *>(sub));
        }
        const int at = a->PrimarySubArea() ? cbPrimSub->findData(QVariant::fromValue<void *>(a->PrimarySubArea())) : 0;
        cbPrimSub->setCurrentIndex(std::max(0, at));
        return cbPrimSub;
    };
    Binding->FreeObject = [this](TRQObject *Obj) {
        // A freed user left in FInvalidUsers would keep its count above 0, and OK and the filters
        // would stay disabled.
        FInvalidUsers.Remove(Obj);
        delete Obj;
    };
    if (!FCanModify) {
        RQGrid->SetReadOnly(true);
        for (QPushButton *b : {btnModAreaAccess, btnModArea, btnModGroups, btnModSkills})
            b->setEnabled(false);
    }
    if (FCanOwn) {
        RQGrid->SetOnDuplicate([this](TRQGridFrame *, int ARow, bool Query, TAddAction &Action) {
            // A row of 0 or less means the current row.
            TAgent *src = AgentFrmAgentOf(RQGrid->RQObjects(ARow > 0 ? ARow : RQGrid->Row()));
            const bool allowed = src && !src->IsNew() && CanModifyUser(src);
            // With Query set the grid only asks whether duplicating is possible, so nothing may be
            // created yet.
            if (Query || !allowed) {
                Action = allowed ? aaAdd : aaNone;
                return;
            }
            // The copy is added here, so the grid is told to add nothing of its own.
            Action = aaNone;
            TAgent *copy = TAgent::CreateCopy(*src);
            // The copy has to be in FAgents as well as in the grid, because validity and unsaved
            // changes are checked on FAgents.
            FAgents->Add(copy);
            Binding->AddObject(copy);
            RefreshInvalid();
            UpdateApplyButton();
            // On to the copy's first invalid cell: its empty user name.
            const int row = RQGrid->RowOf(copy);
            const int col = ColumnOf(diUsrName);
            if (row > 0 && col >= 0)
                RQGrid->GoToCell(col, row);
        });
    }
}

bool TAgentFrm::NameTaken(const QString &Name, const TRQObject *Own) const
{
    if (!FAgents)
        return false;
    for (int i = 0; i < FAgents->Count(); ++i) {
        const TRQObject *o = FAgents->GetRQObject(i);
        // The user being edited is left out, or its own name would count as taken. Removed users
        // free their name, and case makes no difference: "abc" clashes with "ABC".
        if (o != Own && !o->IsRemoved() && o->DBName().compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool TAgentFrm::PassesFilter(const TRQObject &Obj) const
{
    TAgent *a = AgentFrmAgentOf(&Obj);
    TOrgArea *area = OrgArea();
    const TSubArea *sub = AreaFilter->SubArea();
    if (!a || a->IsRemoved() || !area || !sub)
        return false;
    // A new user is shown under any filter, as it may not have the sub area or role yet that the
    // filter asks for and would vanish while being filled in.
    if (a->IsNew())
        return true;
    // NoSubArea shows users without any sub area, AllSubArea puts no limit, and a real sub area
    // shows only its members.
    if (sub == area->NoSubArea()) {
        if (a->SubAreas().Count() > 0)
            return false;
    } else if (sub != area->AllSubArea() && !a->IsInSubArea(sub)) {
        return false;
    }
    // isVisible is false until the window is shown, while isHidden tells whether the combo itself
    // was hidden. The second test lets the filter count in the constructor's fill too.
    if (cbFilterRole->isVisible() || !cbFilterRole->isHidden()) {
        const int idx = cbFilterRole->currentIndex();
        // Index 0 is the entry for all roles, so only later entries are compared with the user's
        // role.
        if (cbFilterRole->count() > 1 && idx > 0 && a->RoleName() != cbFilterRole->currentText())
            return false;
    }
    return true;
}

void TAgentFrm::FillGrid()
{
    FCountsValid = false;
    // Clearing and collecting again run in one bracket, so OK and the filters do not switch on for
    // a moment between the two.
    FInvalidUsers.BeginUpdate();
    FInvalidUsers.Clear();
    Binding->Fill(true);
    RefreshInvalid();
    FInvalidUsers.EndUpdate();
    UpdateDetails();
    UpdateApplyButton();
}

void TAgentFrm::RefreshInvalid()
{
    if (!FAgents)
        return;
    FInvalidUsers.BeginUpdate();
    for (int i = 0; i < FAgents->Count(); ++i)
        if (TAgent *a = FAgents->GetAgent(i))
            FInvalidUsers.SetHas(a, !a->IsRemoved() && !a->IsValid());
    FInvalidUsers.EndUpdate();
    // Called directly, because EndUpdate reports nothing when the number of invalid users stays
    // the same, and not at all inside the bracket of FillGrid.
    InvalidUsersChanged();
}

void TAgentFrm::InvalidUsersChanged()
{
    // One invalid user is enough to block OK and a change of area or role filter. Apply is not
    // handled here but by UpdateApplyButton.
    const bool ok = FInvalidUsers.Count() == 0;
    btnOK->setEnabled(ok);
    AreaFilter->setEnabled(ok);
    cbFilterRole->setEnabled(ok);
    lblFilterRole->setEnabled(ok);
}

void TAgentFrm::UpdateDetails()
{
    TAgent *u = CurrentAgent();
    for (QListWidget *l : {lbAreaAccess, lbArea, lbGroups, lbSkill})
        l->clear();
    const QSignalBlocker block(edtEmail);
    // With no user selected the whole panel is emptied and disabled, so no handler can act on a
    // user that is not there.
    if (!u) {
        edtEmail->clear();
        for (QWidget *w : std::initializer_list<QWidget *>{lblAreaAccess, lbAreaAccess, btnModAreaAccess, lblArea, lbArea,
                                                           btnModArea, lblGroups, lbGroups, btnModGroups, lblSkill,
                                                           lbSkill, btnModSkills, lblEmail, edtEmail, chExtMailReader,
                                                           btnSecurity, btnDomains, btnRole, btnProfile})
            w->setEnabled(false);
        return;
    }
    TAdminUser *user = CurrentUser();
    // A user whose role is not among the administrator's own can be looked at but not changed. A
    // new user may have no role yet and is let through.
    const bool canModifyUser = u->IsNew() || user->Roles().IndexOf(u->RoleName(), nullptr) >= 0;
    const bool modifiable = canModifyUser && FCanModify && !u->IsDeleted();
    const bool administrable = FCanOwn && user->CanAdministerAgent(u);
    // The list belongs to this method and goes at its end; only the texts are copied into the box.
    std::unique_ptr<TRQObjectList> access(u->GetAccessObjects());
    for (int i = 0; access && i < access->Count(); ++i)
        lbAreaAccess->addItem(access->GetRQObject(i)->GetDisplayText());
    for (int i = 0; i < u->SubAreas().Count(); ++i) {
        TRQObject *sub = u->SubAreas().GetRQObject(i);
        auto *item = new QListWidgetItem(sub->GuiName(), lbArea);
        if (sub == u->PrimarySubArea()) {
            item->setText(sub->GuiName() + QStringLiteral("  \u2605"));
            item->setToolTip(QStringLiteral("This is the user's team"));
        }
        // A sub area the administrator cannot see is still listed, but greyed out.
        if (OrgArea() && !OrgArea()->SubAreas().Contains(sub))
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
    // The user's groups and skills are the terms of the combination that are not taken away (an object
    // of its lists may be one a refused save left without a term).
    TGroupSkillList &comb = u->SkillComb();
    for (TRQObject *g : comb.Groups())
        if (!g->IsDeleted() && comb.GroupTerms().Contains(g))
            lbGroups->addItem(g->GuiName());
    for (TRQObject *k : comb.Skills())
        if (!k->IsDeleted() && comb.SkillTerms().Contains(k))
            lbSkill->addItem(k->GuiName());
    for (QWidget *w : std::initializer_list<QWidget *>{lblAreaAccess, lbAreaAccess, btnModAreaAccess})
        w->setEnabled(administrable);
    for (QWidget *w : std::initializer_list<QWidget *>{lblArea, lbArea, btnModArea, lblGroups, lbGroups, btnModGroups,
                                                       lblSkill, lbSkill, btnModSkills, lblEmail, edtEmail})
        w->setEnabled(modifiable);
    edtEmail->setReadOnly(!modifiable);
    edtEmail->setText(u->EmailAccount());
    // Has to follow the enabling of edtEmail and the setting of its text, because both decide
    // whether the mail reader box is enabled.
    edtEmailChange();
    if (!modifiable)
        chExtMailReader->setEnabled(false);
    btnProfile->setEnabled(canModifyUser && u->IsValid() && FCanOwn);
    btnSecurity->setEnabled(true);
    btnDomains->setEnabled(true);
    btnRole->setEnabled(user->HasAccess(1, QStringLiteral("role")));
    // This only switches Apply on. Switching it off is left to UpdateApplyButton, which looks at
    // all rows, since another user may still be unsaved.
    if (!u->IsSaved())
        btnApply->setEnabled(true);
}

void TAgentFrm::LayoutDetails()
{
    // Four trios side by side: three of (W - 5M) / 4 and the last up to the right margin.
    const int m = ScaleByDPI(8);
    const int w = pnlDetails->width();
    // With m = 8 and a width of 1003, each is 963 / 4 = 240. The trios begin at 8, 256, 504 and
    // 752, and the last is 1003 - 8 - 752 = 243 wide, so it takes up what the division leaves
    // over.
    const int each = (w - 5 * m) / 4;
    const int h = pnlDetails->height();
    const int lineH = lblArea->sizeHint().height();
    const int btnH = btnModArea->sizeHint().height();
    const int emailH = edtEmail->sizeHint().height();
    const int listTop = m + lineH;
    // The lists get what the label, the button, the address line and four margins leave. With h =
    // 156, m = 8, a label of 16, a button of 24 and an edit of 22 that is 156 - 24 - 24 - 22 - 32
    // = 54. In a low panel they keep at least 20 and the lower controls are pushed out of view.
    const int listH = std::max(20, h - listTop - btnH - emailH - 4 * m);
    const std::array<std::tuple<QLabel *, QListWidget *, QPushButton *>, 4> trios = {
        std::tuple{lblAreaAccess, lbAreaAccess, btnModAreaAccess}, std::tuple{lblArea, lbArea, btnModArea},
        std::tuple{lblGroups, lbGroups, btnModGroups}, std::tuple{lblSkill, lbSkill, btnModSkills}};
    for (int i = 0; i < 4; ++i) {
        const int x = m + i * (each + m);
        const int width = i < 3 ? each : w - m - x;
        auto [label, list, button] = trios[std::size_t(i)];
        label->setGeometry(x, m, width, lineH);
        list->setGeometry(x, listTop, width, listH);
        const int bw = button->sizeHint().width();
        button->setGeometry(x + width - bw, listTop + listH + m / 2, bw, btnH);
    }
    const int y = listTop + listH + btnH + m;
    const int lw = lblEmail->sizeHint().width();
    lblEmail->setGeometry(m, y + m, lw, emailH);
    edtEmail->setGeometry(2 * m + lw, y + m, each, emailH);
    const int cx = 3 * m + lw + each;
    chExtMailReader->setGeometry(cx, y + m, chExtMailReader->sizeHint().width(), emailH);
    // Placed from the right edge to the left, so btnRole ends up outermost and btnDomains
    // innermost.
    int bx = w - m;
    for (QPushButton *b : {btnRole, btnSecurity, btnDomains}) {
        const int bw = b->sizeHint().width();
        bx -= bw;
        b->setGeometry(bx, y + m, bw, btnH);
        bx -= m;
    }
}

void TAgentFrm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    // The details panel takes its saved height; 0 puts the splitter at the top.
    if (FDetailsHeight >= 0) {
        // The splitter has its real height only now, which is why SetFormData just remembers the
        // value. With 500 in all and 180 saved, the grid gets 320 and the panel 180.
        const int total = sptDetails->height();
        if (FDetailsHeight == 0)
            sptDetails->setSizes({0, total});
        else
            sptDetails->setSizes({std::max(0, total - FDetailsHeight), FDetailsHeight});
        // Used up after the first showing, so a later one does not undo a splitter the user has
        // moved.
        FDetailsHeight = -1;
    }
}

void TAgentFrm::resizeEvent(QResizeEvent *Event)
{
    TStandardForm::resizeEvent(Event);
    LayoutDetails();
}

void TAgentFrm::edtEmailChange()
{
    TAgent *u = CurrentAgent();
    QString msg;
    const QString text = edtEmail->text();
    const bool valid = TAgent::ValidateEmail(text, msg);
    edtEmail->setStyleSheet(valid ? QString() : QStringLiteral("background-color: #FFD5D7;"));
    edtEmail->setToolTip(valid ? QString() : msg);
    // The mail reader choice needs a valid address that is not empty, in an edit that is itself
    // enabled.
    const bool enable = valid && !text.isEmpty() && edtEmail->isEnabled();
    chExtMailReader->setEnabled(enable);
    if (u) {
        // While the box is disabled a stored choice shows as partially checked, so it remains
        // visible without looking like a setting in force. StoreExtMail does not read the box in
        // this state, so the stored choice is kept.
        if (enable)
            chExtMailReader->setCheckState(u->UseExternalEmailClient() ? Qt::Checked : Qt::Unchecked);
        else
            chExtMailReader->setCheckState(u->UseExternalEmailClient() ? Qt::PartiallyChecked : Qt::Unchecked);
    }
}

bool TAgentFrm::edtEmailExit()
{
    TAgent *u = CurrentAgent();
    // True means that the edit may be left: there is no user, nothing can be changed or nothing
    // was changed.
    if (!u || edtEmail->isReadOnly() || edtEmail->text() == u->EmailAccount())
        return true;
    QString msg;
    if (TAgent::ValidateEmail(edtEmail->text(), msg)) {
        u->SetEmailAccount(edtEmail->text());
    } else if (AskOkCancel(QStringLiteral("Value for %1 is not valid: %2").arg(lblEmail->text(), msg))) {
        // The focus is just moving to another control, so it is set back only once that has
        // finished. False tells ApplyChanges to stop, as the user wants to correct the address.
        QTimer::singleShot(0, edtEmail, [this] { edtEmail->setFocus(); });
        return false;
    } else {
        // On cancel the edit returns to the stored address, and edtEmailChange takes the error
        // colour away and sets the box again.
        const QSignalBlocker block(edtEmail);
        edtEmail->setText(u->EmailAccount());
        edtEmailChange();
    }
    FInvalidUsers.SetHas(u, !u->IsValid());
    Binding->RefreshObject(u);
    UpdateApplyButton();
    return true;
}

void TAgentFrm::StoreExtMail()
{
    TAgent *u = CurrentAgent();
    // A disabled box shows a state derived from the user, not a choice, and must not be written
    // back.
    if (u && chExtMailReader->isEnabled())
        u->SetUseExternalEmailClient(chExtMailReader->checkState() == Qt::Checked);
    if (u && !u->IsSaved())
        btnApply->setEnabled(true);
}

bool TAgentFrm::HasUnsavedChanges() const
{
    if (!FAgents)
        return false;
    // Looks at the whole list, including users that the filter or the find bar hides from the
    // grid; UpdateApplyButton looks at the rows alone.
    for (int i = 0; i < FAgents->Count(); ++i)
        if (!FAgents->GetRQObject(i)->IsSaved())
            return true;
    return false;
}

bool TAgentFrm::AskSave(int Question, TAgent *Agent)
{
    // Must come before the test below, because storing the box can turn a saved user into an
    // unsaved one.
    StoreExtMail();
    if (Agent ? Agent->IsSaved() : !HasUnsavedChanges())
        return true;
    int result = 1; // a suppressed question answers Yes
    // Question 0 uses bit 1, question 1 bit 2 and question 2 bit 4. Suppressing question 2 turns
    // flags of 7 into 3.
    const unsigned bit = 1u << Question;
    if (FAskFlags & bit) {
        const QString line = kAgentFrmYesNoCancel.arg(AgentFrmBtnText(mbYes), AgentFrmBtnText(mbNo), AgentFrmBtnText(mbCancel));
        QString text;
        TMsgDlgButtons buttons = MsgDlgButtons({mbYes, mbNo, mbCancel});
        TMsgDlgBtn def = mbYes;
        if (Question == 0) {
            text = QStringLiteral("Before switching org. area, sub area or role filter, changes need to be saved.") +
                   QStringLiteral("\r\n") + line;
        } else if (Question == 1) {
            text = QStringLiteral("Before editing user details, the user needs to be saved.");
            // Here there is no "No": the dialogs behind this question need the user saved, so the
            // choice is to save or to stay.
            buttons = MsgDlgButtons({mbOK, mbCancel});
            def = mbOK;
        } else {
            text = QStringLiteral("Before managing access roles, all changes must be saved.") + QStringLiteral("\r\n") + line;
        }
        bool dontShow = false;
        result = MessageDlgEx(text, mtConfirmation, buttons, def, 0, dontShow, QString(),
                              QStringLiteral("Don't show this message again"));
        if (dontShow)
            FAskFlags &= ~bit;
    }
    if (result == MsgDlgBtnModalResult(mbYes) || result == MsgDlgBtnModalResult(mbOK)) {
        // A user marked for deletion is gone once saved (and freed): nothing is left to edit.
        const bool goes = Agent && Agent->IsDeleted();
        // The deletion mark was read before the save, because ApplyObject frees a deleted user and
        // Agent may not be touched afterwards.
        return ApplyChanges(true, Agent) && !goes;
    }
    // "No" lets the caller go on with the changes unsaved; cancel stops it.
    return result == MsgDlgBtnModalResult(mbNo);
}

void TAgentFrm::ShowSaveError(const QString &Message, int Row)
{
    // A user without a row in the grid cannot be selected; the message is shown all the same.
    if (Row > 0)
        RQGrid->SelectCell(std::max(0, RQGrid->Col()), Row);
    ShowInfo(kAgentFrmSaveFailed.arg(Message));
}

bool TAgentFrm::ApplyChanges(bool ShowHidden, TAgent *Agent)
{
    // An address still in its edit is taken (or questioned) first: the edit's own exit may not come
    // before the save, and the window must not close showing an address it did not store.
    if (!edtEmailExit())
        return false;
    if (Agent)
        return ApplyObject(Agent);
    RQGrid->HideEditor();
    // The loop below walks the rows of the grid, so the find bar is closed first to bring back the
    // rows it hides. With ShowHidden false their changes stay unsaved.
    if (ShowHidden && RQGrid->GetFindVisible())
        RQGrid->ShowFindBar(false);
    int row = 1;
    while (row < RQGrid->RowCount()) {
        TAgent *a = AgentFrmAgentOf(RQGrid->RQObjects(row));
        // The row number advances only past a user that stays. When row 2 is deleted, the former
        // row 3 moves up to 2 and would be skipped by a counting loop.
        if (!a || a->IsSaved()) {
            ++row;
            continue;
        }
        try {
            a->SaveToDB(false);
        } catch (const std::exception &e) {
            // Whatever stopped the save, the row stays unsaved and Apply stays on for it.
            ShowSaveError(GetExceptionMessage(e), row);
            UpdateApplyButton();
            // The first failure ends the run: rows above it are saved already, rows below it keep
            // their changes for the next try.
            return false;
        }
        if (a->IsDeleted()) {
            // The user leaves the grid, the list and FInvalidUsers before it is freed, as each of
            // them holds its address.
            RQGrid->DelRow(row);
            FAgents->Remove(a);
            FInvalidUsers.Remove(a);
            delete a;
            continue;
        }
        a->SetSaved();
        // Saved, the user is no longer one that blocks OK and the filters.
        FInvalidUsers.SetHas(a, !a->IsValid());
        Binding->RefreshRow(row);
        ++row;
    }
    WidenIdColumn();
    UpdateDetails();
    UpdateApplyButton();
    return true;
}

bool TAgentFrm::ApplyObject(TAgent *Agent)
{
    StoreExtMail();
    // Nothing to write, and the caller may go on.
    if (Agent->IsSaved())
        return true;
    const bool deleted = Agent->IsDeleted();
    try {
        Agent->SaveToDB(true);
    } catch (const std::exception &e) {
        // The user is still alive here, as it is freed only after a successful save; RowOf can
        // therefore find its row.
        ShowSaveError(GetExceptionMessage(e), RQGrid->RowOf(Agent));
        UpdateApplyButton();
        return false;
    }
    if (deleted) {
        RQGrid->DelObject(Agent);
        FAgents->Remove(Agent);
        FInvalidUsers.Remove(Agent);
        // The caller's pointer is dangling from here on, so a caller that passes a user marked for
        // deletion must not use it again.
        delete Agent;
    } else {
        FInvalidUsers.SetHas(Agent, !Agent->IsValid());
        Binding->RefreshObject(Agent);
        WidenIdColumn();
    }
    UpdateApplyButton();
    return true;
}

void TAgentFrm::WidenIdColumn()
{
    // The ids added users got may need a wider ID column than the one fitted before.
    const int col = ColumnOf(diUsrID);
    if (col < 0)
        return;
    // Row 0 is measured too, so the caption counts. The column only grows, and a width the user
    // made larger is kept.
    const int needed = RQGrid->NeededColWidth(col, 0, RQGrid->RowCount() - 1);
    if (needed > RQGrid->ColWidth(col))
        RQGrid->SetColWidth(col, needed);
}

void TAgentFrm::UpdateApplyButton()
{
    bool unsaved = false;
    // Row 0 is the caption; the loop ends at the first unsaved row.
    for (int r = 1; r < RQGrid->RowCount() && !unsaved; ++r)
        if (TRQObject *o = RQGrid->RQObjects(r))
            unsaved = !o->IsSaved();
    btnApply->setEnabled(unsaved);
    // The warning appears only when no row shown is unsaved, the find bar is open and the list
    // still has changes. With an unsaved row in view Apply is enabled instead.
    imgWarning->setVisible(!unsaved && RQGrid->GetFindVisible() && HasUnsavedChanges());
}

void TAgentFrm::GridFilterChange()
{
    UpdateApplyButton();
}

void TAgentFrm::btnApplyClick()
{
    // Off during the save, so it cannot be pressed again; UpdateApplyButton then sets it by what
    // is still unsaved, for instance after a failure.
    btnApply->setEnabled(false);
    ApplyChanges(false);
    UpdateApplyButton();
}

void TAgentFrm::btnModAreaAccessClick()
{
    TAgent *u = CurrentAgent();
    // AskSave also returns false when the user was marked for deletion and has just been freed, so
    // u is not used after it.
    if (!u || !AskSave(1, u))
        return;
    TAgentAccessFrm form(this);
    form.ExecuteAccess(u);
    UpdateDetails();
}

void TAgentFrm::btnModAreaClick()
{
    TAgent *u = CurrentAgent();
    // Only a new user has to be saved first. For a user already on the server the dialog opens
    // with other changes still pending, and Apply is brought up to date afterwards.
    if (!u || (u->IsNew() && !AskSave(1, u)))
        return;
    TAgentSubAreaFrm form(this);
    if (IsOkResult(form.ExecuteSubAreas(u))) {
        Binding->RefreshObject(u);
        lbArea->update();
    }
    UpdateDetails();
    UpdateApplyButton();
}

void TAgentFrm::OpenSkillComb(int Tab)
{
    TAgent *u = CurrentAgent();
    // The combination is edited only for a user that is saved; Tab tells the dialog which page to
    // open.
    if (!u || !AskSave(1, u))
        return;
    TAgentSkillCombFrm form(this);
    form.ExecuteSkillComb(u, Tab);
    UpdateDetails();
}

void TAgentFrm::btnDomainsClick()
{
    TAgent *u = CurrentAgent();
    if (!u || !AskSave(1, u))
        return;
    TAgentDomainsFrm form(this);
    form.ExecuteDomains(u);
}

void TAgentFrm::btnSecurityClick()
{
    TAgent *u = CurrentAgent();
    if (!u || !AskSave(1, u))
        return;
    TSecurityFrm form(this);
    form.Execute(u);
    // The row is drawn again from the user, as the dialog may have changed what its cells show.
    Binding->RefreshObject(u);
}

void TAgentFrm::btnProfileClick()
{
    if (!CurrentAgent())
        return;
    TCopyProfileFrm form(this);
    if (!IsOkResult(form.ExecuteCopy(RQGrid, FQueues, QString(), QStringLiteral("x"))))
        return;
    // The copy can reach several users, so all rows are refreshed instead of the current one.
    Binding->Refresh();
    FCountsValid = false;
    UpdateDetails();
    UpdateApplyButton();
}

void TAgentFrm::btnRoleClick()
{
    // Everything is saved or knowingly left before the roles are edited. The current user and the
    // held keys are read only after this, because the save may free users marked for deletion.
    if (!AskSave(2, nullptr))
        return;
    TAgent *u = CurrentAgent();
    const QString key = u ? u->RoleKeyName() : QString();
    // The role each user holds, by its key: the editor may rename or delete it on the server.
    std::vector<std::pair<TAgent *, QString>> held;
    for (int i = 0; FAgents && i < FAgents->Count(); ++i)
        if (auto *a = dynamic_cast<TAgent *>(FAgents->GetRQObject(i)))
            if (const QString k = a->RoleKeyName(); !k.isEmpty())
                held.emplace_back(a, k);
    if (FShowRoleForm)
        FShowRoleForm(key);
    // Without this right the roles cannot have been changed from here, so the users' role names
    // are left alone.
    if (CurrentUser()->HasAccess(3, QStringLiteral("role"))) {
        // Each user shows its role as the server now holds it: renamed, or none when it was deleted. The
        // user's own changes stay as they were (a saved user stays saved).
        TRoleList &roles = CurrentUser()->Roles();
        for (const auto &[a, k] : held) {
            // The key outlives a renaming. A key that is no longer found gives an empty name,
            // which leaves the user without a role.
            const TRQObject *role = roles.GetByDBName(k);
            const QString name = role ? role->GuiName() : QString();
            if (name == a->RoleName())
                continue;
            // SetRoleName can mark the user as changed, though the server already holds the new
            // name; a user that was saved is therefore marked saved again.
            const bool saved = a->IsSaved();
            a->SetRoleName(name);
            if (saved)
                a->SetSaved();
        }
        if (FAllRoles)
            FAllRoles->SetGuiName(QStringLiteral("All roles"));
        // The filter is rebuilt before the grid, because PassesFilter compares the users' role
        // names with the text of the chosen entry.
        LoadRoleFilter();
        FillGrid();
    }
}

bool TAgentFrm::FormCloseQuery()
{
    StoreExtMail();
    if (!HasUnsavedChanges())
        return true;
    // Cancelling asks only when the warning is showing, that is, when the unsaved changes are out
    // of view. Changes in visible rows are dropped without a question.
    if (imgWarning->isVisible())
        return AskYesNo(QStringLiteral("There are \"hidden\" changes, are sure you want to discard them?"));
    return true;
}

void TAgentFrm::done(int Result)
{
    RQGrid->HideEditor();
    // OK has saved already and set FClosingChecked. A close with another accepting result is saved
    // here, and a return before the base class's done keeps the window open.
    if (!IsCancelResult(Result) && !FClosingChecked) {
        if (!ApplyChanges(true))
            return;
    } else if (IsCancelResult(Result) && !FormCloseQuery()) {
        return;
    }
    TStandardForm::done(Result);
}

void TAgentFrm::WidenToRows()
{
    // Kept widths stay, but never narrower than the caption and the rows shown need.
    RQGrid->WidenColumnsToFit();
}

TFormData *TAgentFrm::GetFormData()
{
    // The data object is made at the first call and used again later.
    if (!FormData())
        NewFormData(new TAgentFormData);
    TFormData *data = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TAgentFormData *>(data)) {
        ReadGridsLayout(*my, {RQGrid});
        my->AskFlags = FAskFlags;
        my->DetailsHeight = pnlDetails->height();
        my->ExportModes = FExportModes;
    }
    return data;
}

void TAgentFrm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    if (auto *my = dynamic_cast<TAgentFormData *>(Data)) {
        // Widths of another column set (the single sign-on columns of another area) are not applied.
        const bool sameColumns = !my->Grids.isEmpty() && my->Grids.first().Widths.size() == RQGrid->ColCount();
        // ApplyGridsLayout stands first in the condition and so runs whatever sameColumns says.
        // FWidthsStored is true only when both hold, and an area change then widens the columns
        // instead of fitting them anew.
        FWidthsStored = ApplyGridsLayout(*my, {RQGrid}) && sameColumns;
        WidenToRows();
        FAskFlags = my->AskFlags;
        // Only remembered here; showEvent applies it once the splitter has its height.
        FDetailsHeight = my->DetailsHeight;
        FExportModes = my->ExportModes;
    }
}
