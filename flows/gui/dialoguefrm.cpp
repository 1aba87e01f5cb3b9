/*
 * Shows and edits the dialogue flows, their objects and the access numbers in one window. The
 * constructor reads the user's rights and builds the controls; the data come after the first show,
 * when a queued WMInit runs LoadAll behind a covering panel. From then on the selection in the
 * flows grid drives the detail side: a flow with loaded objects appears at once, another one after
 * a short delay. Edits stay in FFlowList and the access panel until SaveAll, run by OK and Apply,
 * stores the flows first and the numbers after them. Layout settings pass through the form data.
 */
#include "dialoguefrm.h"

#include "accessnrpanel.h"
#include "assignmentframe.h"
#include "copyflowform.h"
#include "dialogobjectform.h"
#include "flowimages.h"
#include "flowobjrefform.h"
#include "ivrstatparamsform.h"
#include "querydataform.h"
#include "shell/kit/accessiblegrid.h"
#include "subroutinesform.h"
#include "paramassignmentsform.h"
#include "toolsform.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "connection/session/rquser.h"
#include "flows/callparam.h"
#include "flows/dialogflow.h"
#include "model/modelsession.h"
#include "model/sysparams.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/editleft.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/pulltab.h"
#include "shell/kit/transparentpanel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Null while no window exists. The constructor sets it, and the destructor clears it just when it
// still points to the window being destroyed, so a newer window stays reachable.
TDialogueFrm *DialogueFrmInstance = nullptr;

const char *const DialogueHiddenFlowHint = "This flow is hidden from most users\r\nand by default when opening "
                                           "this form.\r\nMost likely this is an advanced flow, so be careful.";

// The layout kept between two uses of the window. An empty list means that nothing was stored, and
// SetFormData or the grid fills then fall back to the starting sizes or to fitted columns.
class TDialogueFormData : public TFormData
{
public:
    QList<int> SplitMain;
    QList<int> SplitFlows;
    bool ShowHidden = false;
    bool DeferLoading = true;
    bool AreaTabOpen = true;
    QList<int> AccessWidths;
    QList<int> AssignmentWidths;
    QList<int> FlowWidths;
    QList<int> ObjectWidths;
    int FlowId = 0;
};

// The position in the list is the column number, so the widths fit again only as long as the
// columns keep their order.
QList<int> DialogueColumnWidths(const TRQGridFrame *Grid)
{
    QList<int> widths;
    for (int c = 0; c < Grid->ColCount(); ++c)
        widths << Grid->ColWidth(c);
    return widths;
}

void DialogueApplyWidths(TRQGridFrame *Grid, const QList<int> &Widths)
{
    // The shorter of the two counts limits the loop. Three widths stored while the Hidden column
    // was shown set just columns 0 and 1 of a grid with two columns. A stored width of 0 leaves
    // the column as it is, so no column vanishes.
    for (int c = 0; c < std::min(int(Widths.size()), Grid->ColCount()); ++c)
        if (Widths.at(c) > 0)
            Grid->SetColWidth(c, Widths.at(c));
}

// The system parameter "CallFlowConfigEnabled" of the IVR settings is "1"; any failure means no.
bool DialogueCallFlowConfigEnabled()
{
    try {
        std::unique_ptr<TSysParamTab> tab(TSysParamTab::CreateXKQTab());
        if (!tab)
            return false;
        for (int i = 0; i < tab->Params().Count(); ++i) {
            TSysParamBase *p = tab->GetParam(i);
            // The name matches in any letter case and the first match decides; a value other than
            // exactly "1", such as "true", gives false.
            if (p && p->DBName().compare(QLatin1String("CallFlowConfigEnabled"), Qt::CaseInsensitive) == 0)
                return p->AsString() == QLatin1String("1");
        }
    } catch (const std::exception &) {
    }
    return false;
}

} // namespace

TDialogueFrm *DialogueFrm()
{
    return DialogueFrmInstance;
}

// The order matters here: BuildControls reads the rights and flags to decide what is shown or
// editable and hands FFlowList to the grid's editor, and SetStartingSize needs the splitters that
// BuildControls makes.
TDialogueFrm::TDialogueFrm(QWidget *Owner) : TStandardForm(Owner)
{
    // Not ready until the end of the construction.
    setProperty("Tag", 110);
    setObjectName(QStringLiteral("DialogueFrm"));
    setWindowTitle(QStringLiteral("Dialogue flows"));
    SetHelpKeyword(this, QStringLiteral("DlgFlowMain"));
    setMinimumSize(600, 400);
    DialogueFrmInstance = this;

    TModelSession &session = ModelSession();
    FRight = session.AccessLevel(QStringLiteral("dialogueFlow"));
    FElevated = session.HasElevatedAccess();
    // With a current user the connection must be configured, open and on SQL Server. Without one,
    // the session's word that it is configured is enough.
    if (TAdminUser *user = CurrentUser()) {
        try {
            FXkqReady = user->XKQConfigured() && user->IsXKQConnected() && user->XKQIsSQLServer();
        } catch (const std::exception &) {
            // A connection that cannot even be asked counts as not ready; the window still opens,
            // without the parts that need it.
            FXkqReady = false;
        }
    } else {
        FXkqReady = session.XKQConfigured();
    }
    FCanEditNumbers = FXkqReady && FElevated && FRight >= alModify;
    // The parameter is read only when the numbers may be edited, which spares the query for the
    // others. The result decides in IsLockedFlow whether flows of the agent tool can be changed.
    FCallFlowConfig = FCanEditNumbers && DialogueCallFlowConfigEnabled();

    // Owned by this window and deleted in its destructor, after the grids that point into it are
    // emptied.
    FFlowList = new TDialogFlowList;
    BuildControls();
    SetStartingSize();
    RegisterStandardObjectEditors();
    OnShowUsage = [this](TFlowObject *Object) { TFlowObjRefForm::ShowFor(Object, this); };
    setProperty("Tag", 0);
}

TDialogueFrm::~TDialogueFrm()
{
    // The timers stop first, so that no tick loads or shows a flow while the grids and the list
    // are taken down.
    tmrLoad->stop();
    tmrSelDelay->stop();
    rqgFlowsGrid->HideEditor();
    // The rows refer to flows and objects of FFlowList, so the grids must be empty before the list
    // is deleted. An open editor is hidden before its grid loses the rows.
    rqgFlowsGrid->Clear();
    rqgObjects->Clear();
    rqgAccess->HideEditor();
    rqgAccess->Clear();
    delete FFlowList;
    if (DialogueFrmInstance == this)
        DialogueFrmInstance = nullptr;
}

// Runs once, from the constructor. Handlers set up here can refer to members made further down,
// such as FAccessPanel, because they run later or test FLoaded first. SetFlowColumns needs both
// FFlows and pmiShowHidden, so its call stands after them.
void TDialogueFrm::BuildControls()
{
    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);

    // The area filter, for an owner of the flows with more than one area.
    const bool own = FRight >= alOwn;
    // Without the right or with a single area there is nothing to choose: AreaFilter and ptArea
    // are not made here, and later code tests them before use.
    if (own && ModelSession().GetAccessibleAreas().Count() > 1) {
        AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
        AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
        AreaFilter->SetOnlyOrg(true);
        AreaFilter->OnAreaChange = [this](QObject *, bool) {
            // A change reported before LoadAll has finished is ignored, since the load itself
            // reads the parameters and gives them to the panel.
            if (FLoaded) {
                FFlowList->ReloadCallParams();
                FAccessPanel->GiveParameters();
            }
        };
        layout->addWidget(AreaFilter);
        // The filter hangs from a pull tab, open until the administrator closes it.
        ptArea = new TPullTab(pnlMain);
        ptArea->setObjectName(QStringLiteral("ptArea"));
        ptArea->SetDirection(tdDown);
        ptArea->SetBuddy(AreaFilter, baTop);
    }

    // The flows and their objects above, the access numbers below across the window's width.
    splMain = new QSplitter(Qt::Vertical, pnlMain);
    splMain->setObjectName(QStringLiteral("splMain"));
    layout->addWidget(splMain, 1);

    // Above: the flows and their buttons beside the detail panel and the objects.
    auto *left = new QWidget(splMain);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    splFlows = new QSplitter(Qt::Horizontal, left);
    splFlows->setObjectName(QStringLiteral("splFlows"));
    // Dragging the handle ends the automatic widening in GiveObjectsRoom. Qt sends this signal for
    // a moved handle and not for setSizes, so the widening does not switch itself off.
    connect(splFlows, &QSplitter::splitterMoved, this, [this] { FStartingSplit = false; });
    leftLayout->addWidget(splFlows, 1);

    auto *flowsPanel = new QWidget(splFlows);
    auto *flowsLayout = new QVBoxLayout(flowsPanel);
    flowsLayout->setContentsMargins(0, 0, 0, 0);
    rqgFlowsGrid = new TFlowIconGrid(flowsPanel);
    rqgFlowsGrid->setObjectName(QStringLiteral("rqgFlowsGrid"));
    rqgFlowsGrid->SetButtonsMode(gbmNone);
    rqgFlowsGrid->setMinimumHeight(120);
    flowsLayout->addWidget(rqgFlowsGrid, 1);
    auto *flowButtons = new QHBoxLayout;
    btnDelFlow = new QPushButton(QStringLiteral("Delete"), flowsPanel);
    btnDelFlow->setObjectName(QStringLiteral("btnDelFlow"));
    btnDupFlow = new QPushButton(QStringLiteral("Duplicate..."), flowsPanel);
    btnDupFlow->setObjectName(QStringLiteral("btnDupFlow"));
    btnNewFlow = new QPushButton(QStringLiteral("Add..."), flowsPanel);
    btnNewFlow->setObjectName(QStringLiteral("btnNewFlow"));
    flowButtons->addStretch(1);
    for (QPushButton *b : {btnDelFlow, btnDupFlow, btnNewFlow}) {
        flowButtons->addWidget(b);
        b->setVisible(own);
    }
    flowsLayout->addLayout(flowButtons);
    splFlows->addWidget(flowsPanel);

    pnlDetail = new QWidget(splFlows);
    pnlDetail->setObjectName(QStringLiteral("pnlDetail"));
    auto *detail = new QGridLayout(pnlDetail);
    detail->setContentsMargins(0, 0, 0, 0);
    lblDescription = new QLabel(QStringLiteral("Description"), pnlDetail);
    memDescription = new QPlainTextEdit(pnlDetail);
    memDescription->setObjectName(QStringLiteral("memDescription"));
    memDescription->setMaximumHeight(64);
    memDescription->setReadOnly(FRight < alModify);
    // The description is taken over when the focus leaves the edit. SaveAll calls the same method
    // itself, because a button pressed by its shortcut need not move the focus.
    OnEditLeft(memDescription, [this] { memDescriptionExit(); });
    lblDescription->setBuddy(memDescription);
    connect(memDescription, &QPlainTextEdit::textChanged, this, [this] {
        // At most 255 characters.
        const QString text = memDescription->toPlainText();
        if (text.size() > 255) {
            // Blocked signals keep setPlainText from entering this handler again. A pasted text of
            // 300 characters is cut to its first 255, and the cursor, which setPlainText moves to
            // the start, goes back to the end.
            const QSignalBlocker block(memDescription);
            memDescription->setPlainText(text.left(255));
            memDescription->moveCursor(QTextCursor::End);
        }
    });
    lblTemplate = new QLabel(QStringLiteral("Template"), pnlDetail);
    edtTemplate = new QLineEdit(pnlDetail);
    edtTemplate->setObjectName(QStringLiteral("edtTemplate"));
    edtTemplate->setReadOnly(true);
    lblTemplate->setBuddy(edtTemplate);
    imgHidden = new QLabel(pnlDetail);
    imgHidden->setObjectName(QStringLiteral("imgHidden"));
    imgHidden->setPixmap(FlowTypeImages().Image(FlowHiddenImage));
    imgHidden->setToolTip(QString::fromLatin1(DialogueHiddenFlowHint));
    imgHidden->hide();
    lblObjects = new QLabel(QStringLiteral("Flow objects"), pnlDetail);
    rqgObjects = new TFlowIconGrid(pnlDetail);
    rqgObjects->setObjectName(QStringLiteral("rqgObjects"));
    detail->addWidget(lblDescription, 0, 0);
    detail->addWidget(imgHidden, 0, 2, Qt::AlignRight);
    detail->addWidget(memDescription, 1, 0, 1, 3);
    detail->addWidget(lblTemplate, 2, 0);
    detail->addWidget(edtTemplate, 2, 1, 1, 2);
    detail->addWidget(lblObjects, 3, 0, 1, 3);
    detail->addWidget(rqgObjects, 4, 0, 1, 3);
    detail->setRowStretch(4, 1);
    detail->setColumnStretch(1, 1);
    splFlows->addWidget(pnlDetail);
    // The flows keep factor 0, so extra width goes to the detail side when the window grows.
    splFlows->setStretchFactor(1, 1);
    splMain->addWidget(left);

    // Below: the access numbers (their panel fills it).
    pnlAccess = new QWidget(splMain);
    pnlAccess->setObjectName(QStringLiteral("pnlAccess"));
    auto *access = new QVBoxLayout(pnlAccess);
    access->setContentsMargins(0, 0, 0, 0);
    rqgAccess = new TFlowIconGrid(pnlAccess);
    rqgAccess->setObjectName(QStringLiteral("rqgAccess"));
    rqgAccess->SetButtonsMode(gbmNone);
    access->addWidget(rqgAccess, 1);
    splMain->addWidget(pnlAccess);
    // Extra height is shared three to two, the same proportion that SetStartingSize gives the two
    // parts.
    splMain->setStretchFactor(0, 3);
    splMain->setStretchFactor(1, 2);
    // These minimums bound what dragging can take away; GiveObjectsRoom also reads the 150 as the
    // least width it must leave to the flows.
    flowsPanel->setMinimumWidth(150);
    left->setMinimumHeight(200);
    pnlAccess->setMinimumHeight(120);

    // The tool buttons and Apply.
    auto *tools = new QHBoxLayout;
    auto makeButton = [this](const char *Name, const QString &Caption) {
        auto *b = new QPushButton(Caption, pnlMain);
        b->setObjectName(QString::fromLatin1(Name));
        return b;
    };
    btnAssignments = makeButton("btnAssignments", QStringLiteral("Assignments..."));
    btnAssignments->setToolTip(QStringLiteral("View all assignments in separate form."));
    btnIvrStat = makeButton("btnIvrStat", QStringLiteral("IVR statistics..."));
    btnPhrases = makeButton("btnPhrases", QStringLiteral("Phrases..."));
    btnQueryData = makeButton("btnQueryData", QStringLiteral("Query data..."));
    btnRoutines = makeButton("btnRoutines", QStringLiteral("Routines..."));
    btnTools = makeButton("btnTools", QStringLiteral("Tools..."));
    btnTree = makeButton("btnTree", QStringLiteral("Tree..."));
    btnApply = makeButton("btnApply", QStringLiteral("&Apply"));
    for (QPushButton *b : {btnAssignments, btnIvrStat, btnPhrases, btnQueryData, btnRoutines, btnTools, btnTree})
        tools->addWidget(b);
    tools->addStretch(1);
    tools->addWidget(btnApply);
    layout->addLayout(tools);
    btnTools->setVisible(FXkqReady);
    btnRoutines->setVisible(FXkqReady && FElevated);
    // The windows of these buttons open from here once they exist.
    for (QPushButton *b : {btnPhrases, btnQueryData, btnRoutines})
        b->setEnabled(false);
    btnApply->setEnabled(false);
    if (FRight < alModify) {
        btnOK->hide();
        btnApply->hide();
    }

    chkDeferLoading = new QCheckBox(QStringLiteral("Defer loading of objects"), this);
    chkDeferLoading->setObjectName(QStringLiteral("chkDeferLoading"));
    chkDeferLoading->setToolTip(QStringLiteral("Do not load dialogue objects until they are needed in the UI."));
    chkDeferLoading->setChecked(true);
    // Hidden here, the box merely carries the setting: SetFormData fills it, WMInit reads it to
    // decide whether objects are loaded along with the flows, and GetFormData stores it.
    chkDeferLoading->hide();

    pmiShowHidden = new QAction(QStringLiteral("Show hidden flows"), this);
    pmiShowHidden->setObjectName(QStringLiteral("pmiShowHidden"));
    pmiShowHidden->setCheckable(true);
    // Visibility is part of the rule in ShowHiddenFlows: for a user below alOwn hidden flows stay
    // out of the grid whatever the check mark says.
    pmiShowHidden->setVisible(own);
    connect(pmiShowHidden, &QAction::triggered, this, [this] {
        // The columns are set before the rows, as the Hidden column comes or goes with this
        // command. False leaves out the refresh, since FillFlowsGrid below fills the grid anyway.
        UpdateHiddenColumn(false);
        if (FLoaded)
            FAccessPanel->FillAccessGrid();
        FillFlowsGrid();
    });
    rqgFlowsGrid->OnMenuPopup = [this](QMenu *Menu) {
        // The test for the action keeps the separator and the command from being added twice when
        // the same menu pops up again.
        if (pmiShowHidden->isVisible() && !Menu->actions().contains(pmiShowHidden)) {
            Menu->addSeparator();
            Menu->addAction(pmiShowHidden);
        }
    };

    tmrLoad = new QTimer(this);
    tmrLoad->setObjectName(QStringLiteral("tmrLoad"));
    tmrLoad->setInterval(50);
    // One object a tick, started again while objects wait.
    tmrLoad->setSingleShot(true);
    tmrSelDelay = new QTimer(this);
    tmrSelDelay->setObjectName(QStringLiteral("tmrSelDelay"));
    // Each new selection stops this timer and, where needed, starts it again. Moving quickly over
    // ten rows therefore loads the objects of the flow rested on for 300 ms, not those of the nine
    // passed.
    tmrSelDelay->setInterval(300);
    tmrSelDelay->setSingleShot(true);
    tmrAccessNr = new QTimer(this);
    tmrAccessNr->setObjectName(QStringLiteral("tmrAccessNr"));
    tmrAccessNr->setInterval(100);
    connect(tmrSelDelay, &QTimer::timeout, this, &TDialogueFrm::tmrSelDelayTimer);

    // The flows grid.
    FFlows = new TListEditor(rqgFlowsGrid);
    FFlows->SetList(FFlowList);
    // Decides which flows get a row; AddShownFlow asks it too. Flows left out stay in FFlowList,
    // so they still count for the name check, and hidden ones with changes are still saved.
    FFlows->Shows = [this](const TRQObject &o) {
        const auto &flow = static_cast<const TDialogFlow &>(o);
        return flow.FlowType() != dftTemplate && (!flow.IsHidden() || ShowHiddenFlows());
    };
    FFlows->OnChanged = [this] { FlowsChanged(); };
    // A flow the save deleted goes with its objects: no outlet of another flow keeps leading to them.
    FFlows->FreeObject = [this](TRQObject *Obj) {
        // The flow must still exist while its targets are forgotten, and the waiting loads are
        // dropped before the delete so that no later tick works on objects that are gone.
        auto *flow = static_cast<TDialogFlow *>(Obj);
        FFlowList->ForgetTargetsIn(flow);
        ClearPendingLoads();
        delete flow;
    };
    FFlows->CanDelete = [this](const TRQObject &o) {
        return FRight >= alOwn && !o.IsDeleted() && !IsLockedFlow(static_cast<const TDialogFlow *>(&o));
    };
    rqgFlowsGrid->SetRowSelect(false);
    rqgFlowsGrid->OnSelChanged = [this](TRQGridFrame *) { FlowSelected(); };
    rqgFlowsGrid->DrawIcons = [this](QPainter &p, QRect &r, int col, int row, bool selected) {
        auto *flow = dynamic_cast<TDialogFlow *>(rqgFlowsGrid->RQObjects(row));
        // Icons belong to the Name column. A row without a flow, such as the heading, gives null
        // in the cast and is left alone.
        if (col != 1 || !flow)
            return;
        if (flow->HasAccessNumbers())
            DrawFlowCellIcon(p, r, selected, rqgFlowsGrid->isEnabled(), 0, FlowAccessImages());
        // The agent tool's flow: the dedicated-flow icon, the first of the program's small icons.
        if (IsLockedFlow(flow) && IconList())
            DrawFlowCellIcon(p, r, selected, rqgFlowsGrid->isEnabled(), 0, IconList()->ilMisc16x16);
    };
    rqgFlowsGrid->IconsWidth = [this](int col, int row) {
        auto *flow = dynamic_cast<TDialogFlow *>(rqgFlowsGrid->RQObjects(row));
        if (col != 1 || !flow)
            return 0;
        // Must test the same conditions as DrawIcons above, or the space reserved would not match
        // the icons drawn. A locked flow with access numbers needs both widths added; a flow with
        // neither needs 0.
        return (flow->HasAccessNumbers() ? FlowCellIconWidth(FlowAccessImages()) : 0) +
               (IsLockedFlow(flow) && IconList() ? FlowCellIconWidth(IconList()->ilMisc16x16) : 0);
    };
    rqgFlowsGrid->OnCellHint = [this](TRQGridFrame *, int col, int row, TGridHintInfo &Info) {
        auto *flow = dynamic_cast<TDialogFlow *>(rqgFlowsGrid->RQObjects(row));
        if (col == 1 && flow && flow->HasAccessNumbers())
            Info.HintStr = QStringLiteral("The flow has assigned access numbers");
    };
    SetFlowColumns();
    // The grid's own add command makes a flow the way New does.
    rqgFlowsGrid->SetOnAdd([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
        // The menu asks before it shows: only the owner may add, and asking opens nothing.
        if (Query) {
            if (FRight < alOwn)
                Action = aaNone;
            return;
        }
        // The grid must not add a row of its own: btnNewFlowClick opens the form, and AddShownFlow
        // adds the row if a flow results.
        Action = aaNone;
        if (FRight >= alOwn)
            btnNewFlowClick();
    });

    connect(btnNewFlow, &QPushButton::clicked, this, &TDialogueFrm::btnNewFlowClick);
    connect(btnDupFlow, &QPushButton::clicked, this, &TDialogueFrm::btnDupFlowClick);
    connect(btnDelFlow, &QPushButton::clicked, this, &TDialogueFrm::btnDelFlowClick);
    connect(btnApply, &QPushButton::clicked, this, &TDialogueFrm::btnApplyClick);
    connect(btnIvrStat, &QPushButton::clicked, this, &TDialogueFrm::btnIvrStatClick);
    connect(btnTools, &QPushButton::clicked, this, &TDialogueFrm::btnToolsClick);
    connect(btnPhrases, &QPushButton::clicked, this, &TDialogueFrm::btnPhrasesClick);
    btnPhrases->setEnabled(FXkqReady);
    btnRoutines->setEnabled(true);
    connect(btnRoutines, &QPushButton::clicked, this, [this] {
        RunToolWindow(btnRoutines, [this] {
            TSubroutinesForm form(FFlowList, this);
            form.exec();
        });
    });
    connect(btnAssignments, &QPushButton::clicked, this, &TDialogueFrm::btnAssignmentsClick);
    btnQueryData->setEnabled(true);
    connect(btnQueryData, &QPushButton::clicked, this, [this] {
        RunToolWindow(btnQueryData, [this] { TQueryDataForm::Execute(FFlowList, this); });
    });
    SetClickHandler(btnOK, [this] {
        // A result of 0 keeps the window open when the save is refused or fails, so the edits are
        // not lost. Before the load has finished there is nothing to save and OK simply closes.
        if (FLoaded && !SaveAll())
            SetModalResult(0);
    });

    // The loading panel covers the window until everything is read.
    pnlLoading = new TTransparentPanel(this);
    pnlLoading->setObjectName(QStringLiteral("pnlLoading"));
    pnlLoading->SetColor(Qt::white);
    pnlLoading->SetOpacity(220);
    pbLoading = new QProgressBar(pnlLoading);
    pbLoading->setObjectName(QStringLiteral("pbLoading"));
    // The four steps are those counted by LoadAll; a step added there needs a larger range here.
    pbLoading->setRange(0, 4);
    pbLoading->setValue(0);
    pbLoading->setFixedWidth(240);
    pnlLoading->raise();

    SetupObjectsGrid();
    btnTree->setEnabled(false);
    connect(btnTree, &QPushButton::clicked, this, &TDialogueFrm::btnTreeClick);
    FAccessPanel = new TAccessNrPanel(this);
    connect(FAccessPanel, &TAccessNrPanel::Changed, this, &TDialogueFrm::UpdateApply);
    AssignAccelerators(this);
    pnlDetail->setEnabled(false);
    UpdateFlowButtons();
}

void TDialogueFrm::SetStartingSize()
{
    // Without stored settings: room for the flows beside a flow's objects, and for the access numbers
    // beside their assignments below them, within the screen's free area; the flows a fifth of the
    // width, the access numbers two fifths of the height.
    QSize size(1120, 760);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableSize() * 9 / 10;
        if (room.width() >= minimumWidth() && room.height() >= minimumHeight())
            size = size.boundedTo(room);
    }
    resize(size);
    // At the full 1120 the width is 1096, which gives the flows 219 and the details 877.
    const int width = size.width() - 24;
    splFlows->setSizes({width / 5, width - width / 5});
    const int height = std::max(splMain->sizeHint().height(), size.height() - 120);
    // At the full height of 760, with a size hint of at most 640, the height is 640: 384 above and
    // 256 for the access numbers.
    splMain->setSizes({height - height * 2 / 5, height * 2 / 5});
    FStartingSplit = true;
}

// Widens the detail side at the cost of the flows when the object columns do not fit. It works
// only while the starting split stands, so a position that the user dragged or that was stored is
// left alone. FillObjectsGrid and resizeEvent call it; a hidden window is skipped, as its viewport
// has no final width yet.
void TDialogueFrm::GiveObjectsRoom()
{
    if (!FStartingSplit || !isVisible())
        return;
    int needed = 0;
    // For each column the larger of its present width and the width its contents need is counted,
    // so a column already made wider is not planned too narrow.
    for (int c = 0; c < rqgObjects->ColCount(); ++c)
        needed +=
            std::max(rqgObjects->ColWidth(c), rqgObjects->NeededColWidth(c, 0, rqgObjects->RowCount() - 1));
    const int lack = needed - rqgObjects->Grid()->viewport()->width();
    QList<int> sizes = splFlows->sizes();
    if (lack <= 0 || sizes.size() != 2)
        return;
    const QWidget *flows = splFlows->widget(0);
    // The flows give no more than they have above their least width. With sizes of 219 and 877, a
    // lack of 100 and a least width of 150, they give 69, and the split becomes 150 and 946.
    const int give =
        std::min(lack, sizes[0] - std::max(flows->minimumWidth(), flows->minimumSizeHint().width()));
    if (give <= 0)
        return;
    splFlows->setSizes({sizes[0] - give, sizes[1] + give});
    rqgObjects->ResizeElasticColumns(-1);
}

// Builds the whole column set anew, for the start and whenever the Hidden column comes or goes.
// Other code counts on the numbers: 0 is the ID, 1 the name with its icons and editor, 2 the
// Hidden box when it is there.
void TDialogueFrm::SetFlowColumns()
{
    std::vector<TEditorColumn> columns;
    columns.push_back(ReadOnlyColumn(QStringLiteral("ID"), [](const TRQObject &o) { return QString::number(o.Id()); }));
    TEditorColumn name = GuiNameColumn(QStringLiteral("Name"));
    // The server refuses a second flow of a name, created or renamed: refused here before the save.
    name.Rule = [this](const TRQObject &o, const QString &Value, QString &Err) {
        if (!o.CheckGuiName(Value, Err))
            return false;
        // The whole list is searched, not just the rows shown, so the name of a template, a hidden
        // flow or a flow marked as deleted but not yet saved is refused as well. The flow being
        // renamed is skipped, or keeping its own name would fail.
        for (int i = 0; i < FFlowList->Count(); ++i) {
            const TDialogFlow *other = FFlowList->GetItem(i);
            if (other != &o && other->GuiName() == Value) {
                Err = QStringLiteral("The name already exists.");
                return false;
            }
        }
        return true;
    };
    if (FRight >= alModify)
        name.CanEdit = [this](const TRQObject &o) {
            return !o.IsDeleted() && !IsLockedFlow(static_cast<const TDialogFlow *>(&o));
        };
    else
        name.Write = nullptr;
    // Without a Write function the column cannot be edited; this is the case below alModify.
    name.Elastic = 1;
    columns.push_back(name);
    if (ShowHiddenFlows()) {
        TEditorColumn hidden = CheckBoxColumn(
            QStringLiteral("Hidden"), [](const TRQObject &o) { return static_cast<const TDialogFlow &>(o).IsHidden(); },
            [this](TRQObject &o, bool Checked) {
                static_cast<TDialogFlow &>(o).SetHidden(Checked);
                // The icon in the detail panel belongs to the selected flow, so it is worked out
                // from the selection and not from the row whose box was clicked.
                imgHidden->setVisible(SelectedFlow() && SelectedFlow()->IsHidden());
            });
        hidden.CanEdit = [this](const TRQObject &o) {
            return FRight >= alModify && !o.IsDeleted() && !IsLockedFlow(static_cast<const TDialogFlow *>(&o));
        };
        columns.push_back(hidden);
    }
    FFlows->SetColumns(std::move(columns));
    // The name editor takes at most 50 characters.
    if (auto *edit = qobject_cast<QLineEdit *>(rqgFlowsGrid->Control(1)))
        edit->setMaxLength(50);
    // As wide as a row is high, which is enough for a check box.
    if (ShowHiddenFlows())
        rqgFlowsGrid->SetColWidth(2, rqgFlowsGrid->DefaultRowHeight());
}

bool TDialogueFrm::ShowHiddenFlows() const
{
    return pmiShowHidden->isVisible() && pmiShowHidden->isChecked();
}

// Flows of the agent tool are open to changes only when FCallFlowConfig is set. Null counts as not
// locked, so callers that need a flow must test for one themselves.
bool TDialogueFrm::IsLockedFlow(const TDialogFlow *Flow) const
{
    return Flow && Flow->FlowType() == dftAgentTool && !FCallFlowConfig;
}

TDialogFlow *TDialogueFrm::SelectedFlow() const
{
    return dynamic_cast<TDialogFlow *>(rqgFlowsGrid->RQObject());
}

void TDialogueFrm::showEvent(QShowEvent *Event)
{
    TStandardForm::showEvent(Event);
    pnlLoading->setGeometry(rect());
    pbLoading->move((width() - pbLoading->width()) / 2, (height() - pbLoading->height()) / 2);
    // The load is posted once, however often the window is shown again. The queued call runs after
    // this event has returned, so the window can appear with its loading panel before the reading
    // starts.
    if (!FInitPosted) {
        FInitPosted = true;
        pnlMain->setEnabled(false);
        pnlLoading->show();
        pnlLoading->raise();
        QMetaObject::invokeMethod(this, &TDialogueFrm::WMInit, Qt::QueuedConnection);
    }
}

void TDialogueFrm::resizeEvent(QResizeEvent *Event)
{
    TStandardForm::resizeEvent(Event);
    pnlLoading->setGeometry(rect());
    pbLoading->move((width() - pbLoading->width()) / 2, (height() - pbLoading->height()) / 2);
    GiveObjectsRoom();
}

// A failed load is reported and closes the window with DialogueFrmResultAbort, so that the opener
// can tell it from OK and Cancel and no half-filled window stays open.
void TDialogueFrm::WMInit()
{
    try {
        LoadAll(!chkDeferLoading->isChecked());
    } catch (const ERQException &e) {
        RunMessageBox(QMessageBox::Critical, e.Message(), QMessageBox::Ok, QMessageBox::Ok);
        TStandardForm::done(DialogueFrmResultAbort);
    } catch (const std::exception &e) {
        RunMessageBox(QMessageBox::Critical, QString::fromUtf8(e.what()), QMessageBox::Ok, QMessageBox::Ok);
        TStandardForm::done(DialogueFrmResultAbort);
    }
}

// The steps build on each other: the flows come first, then the access panel gets its parameters
// and the choices of start objects, and the grids are filled from these. An exception at any step
// goes to WMInit.
void TDialogueFrm::LoadAll(bool WithObjects)
{
    // Waiting events are handled first so that the loading panel gets painted; the reads that
    // follow hold up the event loop.
    QApplication::processEvents();
    FFlowList->LoadFlows(WithObjects);
    pbLoading->setValue(1);
    FAccessPanel->GiveParameters();
    FAccessPanel->FillBNoStartObjects();
    pbLoading->setValue(2);
    FillFlowsGrid();
    pbLoading->setValue(3);
    FAccessPanel->FillIvrPools();
    FAccessPanel->FillAccessGrid();
    pbLoading->setValue(4);
    // Set after the last step, because the handlers that test it use the lists and the access
    // panel as complete.
    FLoaded = true;
    pnlLoading->hide();
    // The controls are enabled before the focus is set, as a disabled widget cannot take the
    // focus.
    pnlMain->setEnabled(true);
    if (AreaFilter && ptArea && ptArea->Open())
        AreaFilter->setFocus();
    else
        rqgAccess->SetFocus();
    if (OnLoaded)
        OnLoaded();
}

void TDialogueFrm::FillFlowsGrid()
{
    FFlows->Fill(true);
    // Row 0 is the heading, so a position above 0 means a real row. A stored flow that no longer
    // exists or is not shown is passed over, and the selection made by the fill stands.
    if (TDialogFlow *saved = FFlowList->FindFlow(FSavedFlowId); saved && rqgFlowsGrid->RowOf(saved) > 0)
        rqgFlowsGrid->GoToObject(saved);
    if (FSavedFlowWidths.isEmpty())
        rqgFlowsGrid->FitColumns(true, true);
    else
        DialogueApplyWidths(rqgFlowsGrid, FSavedFlowWidths);
    // Done after both cases above, since neither fitted nor stored widths need give the Hidden
    // column its own width.
    if (ShowHiddenFlows())
        rqgFlowsGrid->SetColWidth(2, rqgFlowsGrid->DefaultRowHeight());
    // Called directly, so the details match the grid even when the fill caused no change of
    // selection.
    FlowSelected();
}

// Reacts to a new selection and is also called after fills and saves. With loaded objects, or with
// no flow at all, the details are shown now. Otherwise the detail panel is switched off and
// emptied of objects, and tmrSelDelayTimer shows the flow later.
void TDialogueFrm::FlowSelected()
{
    tmrSelDelay->stop();
    TDialogFlow *flow = SelectedFlow();
    if (!flow || flow->ObjectsLoaded()) {
        pnlDetail->setEnabled(true);
        ShowSelected();
    } else {
        // Objects still waiting belong to the flow just left, so their loading is dropped before
        // the delay for the new one begins.
        ClearPendingLoads();
        pnlDetail->setEnabled(false);
        rqgObjects->Clear();
        tmrSelDelay->start();
    }
    imgHidden->setVisible(flow && flow->IsHidden());
    UpdateFlowButtons();
    const bool active = flow && !IsLockedFlow(flow);
    for (QWidget *w : {static_cast<QWidget *>(lblDescription), static_cast<QWidget *>(memDescription),
                       static_cast<QWidget *>(lblObjects)})
        w->setEnabled(active);
}

void TDialogueFrm::tmrSelDelayTimer()
{
    tmrSelDelay->stop();
    pnlDetail->setEnabled(true);
    ShowSelected();
}

void TDialogueFrm::ShowSelected()
{
    ClearPendingLoads();
    rqgObjects->Clear();
    TDialogFlow *flow = SelectedFlow();
    if (!flow) {
        memDescription->clear();
        edtTemplate->clear();
        pnlDetail->setEnabled(false);
        return;
    }
    // Keys and clicks that are waiting get handled before the slow part. If they select another
    // flow, the check below gives way to it.
    if (!flow->ObjectsLoaded())
        QApplication::processEvents();
    // The selection may have moved on meanwhile.
    if (flow != SelectedFlow())
        return;
    ShowFlow(flow);
    rqgObjects->setEnabled(true);
}

// Selects a flow and shows it without the delay, for callers that need its details right away. It
// returns false for null and for a flow without a row, such as a hidden one that is not shown.
bool TDialogueFrm::SelectFlow(TDialogFlow *Flow)
{
    if (Flow && Flow == SelectedFlow() && tmrSelDelay->isActive()) {
        // Selected but not shown yet: shown now.
        tmrSelDelayTimer();
        return true;
    }
    if (Flow == SelectedFlow())
        return Flow != nullptr;
    ClearPendingLoads();
    if (rqgFlowsGrid->RowOf(Flow) <= 0)
        return false;
    rqgFlowsGrid->GoToObject(Flow);
    // Moving to the row can run FlowSelected, which starts the delay and disables the panel for a
    // flow not loaded yet. Both are undone, because ShowFlow follows at once.
    tmrSelDelay->stop();
    pnlDetail->setEnabled(true);
    ShowFlow(Flow);
    return true;
}

void TDialogueFrm::ShowFlow(TDialogFlow *Flow)
{
    {
        // Filling the edit is no typing: without the block the limit of 255 characters would cut a
        // longer stored text, and leaving the edit would then take the cut text as a change.
        const QSignalBlocker block(memDescription);
        memDescription->setPlainText(Flow->Description());
    }
    edtTemplate->setText(TRQObject::SafeGuiName(Flow->Template()));
    const bool live = !Flow->IsDeleted();
    for (QWidget *w : {static_cast<QWidget *>(lblDescription), static_cast<QWidget *>(memDescription),
                       static_cast<QWidget *>(lblObjects), static_cast<QWidget *>(rqgObjects),
                       static_cast<QWidget *>(edtTemplate)})
        w->setEnabled(live && (w == edtTemplate || w == rqgObjects || !IsLockedFlow(Flow)));
    FillObjectsGrid(Flow);
    ShowFlowInTree(Flow);
}

void TDialogueFrm::FillObjectsGrid(TDialogFlow *Flow)
{
    rqgObjects->BeginUpdate();
    rqgObjects->Clear();
    TFlowObjectList *objects = Flow->GetObjects();
    // A flow without an object list leaves the grid empty.
    for (int i = 0; objects && i < objects->Count(); ++i) {
        TFlowObject *o = objects->GetItem(i);
        FillObjectRow(rqgObjects->AddRow(o));
    }
    rqgObjects->EndUpdate(true);
    // Goes to the first row below the headings, provided there is one.
    if (rqgObjects->RowCount() > TRQGridFrame::FixedRows())
        rqgObjects->GoToCell(0, TRQGridFrame::FixedRows());
    if (FSavedObjectWidths.isEmpty())
        rqgObjects->FitColumns(true, true);
    else
        DialogueApplyWidths(rqgObjects, FSavedObjectWidths);
    // The widths kept from another flow are widened where this flow's captions and texts need more.
    WidenObjectColumns(0, rqgObjects->RowCount() - 1);
    GiveObjectsRoom();
}

// The selection and its state decide: a deleted or locked flow cannot be deleted, and one with
// unsaved changes cannot be duplicated. It has to run again whenever either changes.
void TDialogueFrm::UpdateFlowButtons()
{
    TDialogFlow *flow = SelectedFlow();
    btnDelFlow->setEnabled(flow && !flow->IsDeleted() && !IsLockedFlow(flow));
    btnDupFlow->setEnabled(flow && flow->IsSaved());
    btnNewFlow->setEnabled(true);
    btnTree->setEnabled(flow != nullptr);
}

void TDialogueFrm::UpdateHiddenColumn(bool Fill)
{
    SetFlowColumns();
    if (Fill)
        FFlows->Refresh();
}

bool TDialogueFrm::HasUnsavedFlows() const
{
    for (int i = 0; i < FFlowList->Count(); ++i) {
        TDialogFlow *flow = FFlowList->GetItem(i);
        // Templates are in the list but are not edited here, so their state must not enable Apply.
        // Hidden flows do count, even without a row in the grid.
        if (flow->FlowType() != dftTemplate && !flow->IsSaved())
            return true;
    }
    return false;
}

void TDialogueFrm::UpdateApply()
{
    // The panel is asked about its numbers only after the load; until then only the flows are
    // looked at.
    btnApply->setEnabled(HasUnsavedFlows() || (FLoaded && !FAccessPanel->NumbersSaved()));
}

void TDialogueFrm::FlowsChanged()
{
    UpdateApply();
    UpdateFlowButtons();
}

// Takes the changed mark off a flow that bears it only because of its objects, once each of them
// is saved. With five objects of which one is still unsaved it returns and the mark stays. New,
// deleted and directly edited flows are left for SaveAll.
void TDialogueFrm::SettleFlow(TDialogFlow *Flow)
{
    if (!Flow || Flow->IsNew() || Flow->IsDeleted() || Flow->IsSelfChanged() || !Flow->IsChildChanged() ||
        !Flow->ObjectsLoaded())
        return;
    TFlowObjectList *objects = Flow->GetObjects();
    for (int i = 0; i < objects->Count(); ++i)
        if (!objects->GetItem(i)->IsSaved())
            return;
    Flow->SetSaved();
    FFlows->RefreshObject(Flow);
    if (const int row = rqgFlowsGrid->RowOf(Flow); row > 0)
        rqgFlowsGrid->InvalidateRow(row);
    FlowsChanged();
}

void TDialogueFrm::AddShownFlow(TDialogFlow *Flow)
{
    // The new flow's start objects (and the index rebuilt for it) are the numbers' choices too.
    FAccessPanel->FillBNoStartObjects();
    // A flow that the grid does not show, such as a hidden one, gets no row and leaves the
    // selection alone.
    if (!FFlows->Shows(*Flow))
        return;
    FFlows->AddObject(Flow);
    FlowSelected();
}

// Returns true when nothing needed saving or everything was stored, and false when an edit was
// refused or a save failed. The open edits are taken first, then the numbers are checked, the
// flows stored and the numbers stored.
bool TDialogueFrm::SaveAll()
{
    // A description typed and not taken yet (the edit still focused, or left while a question or another
    // window held the keys) is taken now; refused and kept for editing, nothing is saved.
    if (!memDescriptionExit())
        return false;
    // A value still in an open cell editor has not reached its object yet; committed later, it
    // would be missed by the tests for unsaved changes below.
    rqgFlowsGrid->CommitEditor();
    rqgAccess->CommitEditor();
    const bool numbers = FAccessPanel->NumbersSaved();
    if (!HasUnsavedFlows() && numbers)
        return true;
    // Checked before anything is stored, so a refused number holds back the flows as well and does
    // not leave half of the changes saved.
    if (!FAccessPanel->ValidateAccessNumbers())
        return false;
    // Flows hidden from the grid are stored as well; the numbers then name the flows as they are now.
    const bool flows = HasUnsavedFlows();
    bool ok = !flows || FFlows->Apply();
    if (flows) {
        // A flow the save deleted took the index of start objects with it: the numbers' choices come again.
        FAccessPanel->FillBNoStartObjects();
        FAccessPanel->RefreshRows();
        // The tree shown beside holds the flows' objects: it is built again from those the save left.
        ShowFlowInTree(SelectedFlow());
    }
    // After a failed save of the flows the numbers are left unsaved, since they may refer to flows
    // that were not stored. They remain marked as changed for the next try.
    if (ok && !numbers) {
        const QString failures = FAccessPanel->SaveNumbers();
        if (!failures.isEmpty()) {
            RunMessageBox(QMessageBox::Critical, failures, QMessageBox::Ok, QMessageBox::Ok);
            ok = false;
        }
    }
    UpdateApply();
    UpdateFlowButtons();
    // The save may have removed the selected flow or changed its state, so the details are shown
    // anew.
    FlowSelected();
    return ok;
}

void TDialogueFrm::btnApplyClick()
{
    // Off during the save against a second click. SaveAll can return false before it reaches
    // UpdateApply, so the button is enabled again here; after a success its state is left as it
    // is.
    btnApply->setEnabled(false);
    if (!SaveAll())
        btnApply->setEnabled(true);
}

void TDialogueFrm::btnNewFlowClick()
{
    TCopyFlowForm form(this);
    // A null source asks for a new flow, where btnDupFlowClick passes the one to copy. A null
    // result means that no flow was made.
    if (TDialogFlow *flow = form.Execute(FFlowList, nullptr))
        AddShownFlow(flow);
}

void TDialogueFrm::btnDupFlowClick()
{
    TDialogFlow *source = SelectedFlow();
    if (!source)
        return;
    btnDupFlow->setEnabled(false);
    TCopyFlowForm form(this);
    TDialogFlow *flow = form.Execute(FFlowList, source);
    // Brings the Duplicate button back whether or not the form returned a flow.
    UpdateFlowButtons();
    if (flow)
        AddShownFlow(flow);
}

// A flow that was never stored goes at once. A stored one is only marked, keeps its row and is
// deleted by the next save; closing with Cancel leaves it in the database.
void TDialogueFrm::btnDelFlowClick()
{
    TDialogFlow *flow = SelectedFlow();
    if (!flow || flow->IsDeleted() || IsLockedFlow(flow))
        return;
    if (flow->IsNew()) {
        // The row, the targets that lead into the flow and the waiting loads are dropped before
        // Remove takes the flow from the list. The choices of start objects are built afterwards,
        // so they no longer offer its objects.
        rqgFlowsGrid->DelObject(flow);
        FFlowList->ForgetTargetsIn(flow);
        ClearPendingLoads();
        FFlowList->Remove(flow);
        FAccessPanel->FillBNoStartObjects();
        FlowSelected();
    } else {
        flow->SetDeleted();
        FFlows->RefreshObject(flow);
        rqgFlowsGrid->InvalidateRow(rqgFlowsGrid->Row());
        for (QWidget *w : {static_cast<QWidget *>(lblDescription), static_cast<QWidget *>(memDescription),
                           static_cast<QWidget *>(lblObjects), static_cast<QWidget *>(rqgObjects)})
            w->setEnabled(false);
    }
    FlowsChanged();
}

// Takes the typed description over into the flow. False means the text was refused and the user
// wants to go on editing, which makes SaveAll stop; in the other cases the caller may continue.
bool TDialogueFrm::memDescriptionExit()
{
    TDialogFlow *flow = SelectedFlow();
    // While the selection delay runs the edit still shows the flow selected before (or nothing).
    if (!flow || memDescription->isReadOnly() || tmrSelDelay->isActive())
        return true;
    const QString text = memDescription->toPlainText();
    // An unchanged text must not mark the flow as changed, as merely leaving the edit also comes
    // here.
    if (text == flow->Description())
        return true;
    QString err;
    if (flow->CheckValue(text, err)) {
        flow->SetDescription(text);
        FFlows->RefreshObject(flow);
        UpdateApply();
        return true;
    }
    // OK goes back to the edit with the refused text still in it; Cancel puts the flow's own
    // description back.
    if (AskOkCancel(err)) {
        memDescription->setFocus();
        return false;
    }
    const QSignalBlocker block(memDescription);
    memDescription->setPlainText(flow->Description());
    return true;
}

bool TDialogueFrm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (ObjectsGridEvent(Watched, Event))
        return true;
    return TStandardForm::eventFilter(Watched, Event);
}

// Run has to return only when its window is closed, as the modal forms do. The button is off for
// that time, so its window cannot be opened twice.
void TDialogueFrm::RunToolWindow(QPushButton *Button, const std::function<void()> &Run)
{
    Button->setEnabled(false);
    Run();
    Button->setEnabled(true);
}

void TDialogueFrm::btnIvrStatClick()
{
    RunToolWindow(btnIvrStat, [this] {
        TIvrStatParamsForm form(this);
        form.ShowForStore(FFlowList->CallParams());
    });
}

void TDialogueFrm::btnAssignmentsClick()
{
    RunToolWindow(btnAssignments, [this] {
        // Caught inside the run, so that RunToolWindow still reaches the line that enables the
        // button again.
        try {
            TParamAssignmentsForm form(this);
            form.exec();
        } catch (const std::exception &e) {
            RunMessageBox(QMessageBox::Critical, QString::fromUtf8(e.what()), QMessageBox::Ok, QMessageBox::Ok);
        }
    });
}

void TDialogueFrm::btnToolsClick()
{
    TToolsForm form(this);
    if (form.Execute())
        return;
    QString text = QStringLiteral("No functions are available!");
    if (!FElevated)
        text += QStringLiteral("\r\nTry logging in with elevated access (using a one-time ticket).");
    ShowInfo(text);
    // A further click would only bring the same message.
    btnTools->setEnabled(false);
}

bool TDialogueFrm::FormKeyDown(QKeyEvent *Event)
{
    if (TStandardForm::FormKeyDown(Event))
        return true;
    // Ctrl and Shift must both be down and Alt must not. Other modifiers, such as the keypad's,
    // are masked out and do not matter.
    if ((Event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) !=
        (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    QPushButton *button = nullptr;
    switch (Event->key()) {
    case Qt::Key_A: button = btnAssignments; break;
    case Qt::Key_F: button = btnTools; break;
    case Qt::Key_P: button = btnPhrases; break;
    case Qt::Key_Q: button = btnQueryData; break;
    case Qt::Key_R: button = btnRoutines; break;
    case Qt::Key_T: button = btnTree; break;
    default: return false;
    }
    // The key counts as handled even if the button is hidden or disabled: Ctrl+Shift+F without a
    // visible Tools button does nothing and is not passed on.
    if (button->isVisible() && button->isEnabled())
        button->click();
    return true;
}

void TDialogueFrm::done(int Result)
{
    // Cancel drops unsaved changes; OK goes through its click handler first.
    TStandardForm::done(Result);
}

int TDialogueFrm::TypeIconIndex(int TypeId)
{
    return FlowTypeIconIndex(TypeId);
}

QString TDialogueFrm::ObjectAddressText(const TFlowObject *Object, bool WithType) const
{
    if (!Object)
        return QString();
    QString text = Object->GetDisplayText();
    if (WithType)
        text += QStringLiteral(" (%1)").arg(Object->GetShortTypeName());
    const TDialogFlow *flow = Object->Flow();
    // U+200D, the zero-width joiner, takes no room on the screen but marks an object whose flow is
    // missing or not shown. Code can test the first character for it, and a comparison with the
    // plain text will fail.
    if (!flow || (flow->IsHidden() && !ShowHiddenFlows()))
        text.prepend(QChar(0x200D));
    return text;
}

void TDialogueFrm::FillQueryReceivers(QComboBox *Box)
{
    // The order is that of the list on screen, not that of the numbers, so a choice must be read
    // and set by its item data. The second entry has index 1 but stands for 7.
    static const std::pair<int, const char *> Receivers[] = {
        {1, "Local database"}, {7, "Local query data"}, {2, "External database"}, {3, "QDM/AC"},
        {4, "Process function"}, {5, "Quor"}, {6, "IVR"}, {8, "External URL"}};
    Box->clear();
    for (const auto &[number, name] : Receivers)
        Box->addItem(QString::fromLatin1(name), number);
}

TFormData *TDialogueFrm::GetFormData()
{
    // The data object is made on the first call, before the base class is asked, so that it has
    // the type with this window's own fields.
    if (!FormData())
        NewFormData(new TDialogueFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TDialogueFormData *>(d)) {
        my->SplitMain = splMain->sizes();
        my->SplitFlows = splFlows->sizes();
        my->ShowHidden = pmiShowHidden->isChecked();
        // Without the area tab the value from earlier data is kept. The same holds for FlowId
        // below when no flow is selected.
        if (ptArea)
            my->AreaTabOpen = ptArea->Open();
        my->DeferLoading = chkDeferLoading->isChecked();
        my->FlowWidths = DialogueColumnWidths(rqgFlowsGrid);
        my->ObjectWidths = DialogueColumnWidths(rqgObjects);
        my->AccessWidths = DialogueColumnWidths(rqgAccess);
        if (TDialogFlow *flow = SelectedFlow())
            my->FlowId = flow->Id();
    }
    return d;
}

void TDialogueFrm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TDialogueFormData *>(Data);
    if (!my)
        return;
    if (!my->SplitMain.isEmpty()) {
        splMain->setSizes(my->SplitMain);
    }
    if (!my->SplitFlows.isEmpty()) {
        splFlows->setSizes(my->SplitFlows);
        // Stored sizes are the user's choice, so GiveObjectsRoom must no longer shift the
        // splitter.
        FStartingSplit = false;
    }
    // WMInit reads this box, so the setting takes effect only if the data arrive before the queued
    // load runs.
    chkDeferLoading->setChecked(my->DeferLoading);
    if (ptArea)
        ptArea->SetOpen(my->AreaTabOpen);
    if (pmiShowHidden->isVisible() && my->ShowHidden != pmiShowHidden->isChecked()) {
        // setChecked does not send triggered, so the handler of the command does not run and the
        // columns are rebuilt here. The rows follow when the flows grid is filled.
        pmiShowHidden->setChecked(my->ShowHidden);
        SetFlowColumns();
    }
    // Kept for later, because FillFlowsGrid and FillObjectsGrid set the widths after adding their
    // rows and would fit the columns to the contents if these lists were empty.
    FSavedFlowWidths = my->FlowWidths;
    FSavedObjectWidths = my->ObjectWidths;
    DialogueApplyWidths(rqgAccess, my->AccessWidths);
    FSavedFlowId = my->FlowId;
}
