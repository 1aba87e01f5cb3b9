/*
 * Fills the form's access grid with B-numbers and their A-numbers, lets the user edit them in
 * place, and validates and saves them. A filled row carries its number object, so the grid
 * callbacks installed by BuildControls go from the row through RowNumber to the object, change it,
 * refill the row and emit Changed. A-numbers come late: UpdateANumberRows inserts those of the
 * current B-number and hides others. New numbers need an entry in FBNoStartObjects, whose objects
 * belong to the flow list's index and must be dropped before that is freed. SaveNumbers takes
 * removed numbers out of the grid before it deletes them.
 */
#include "accessnrpanel.h"

#include <QPointer>

#include "accessnrareasform.h"
#include "assignmentframe.h"
#include "callparameditor.h"
#include "dialoguefrm.h"
#include "flowimages.h"
#include "startobjectsform.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "flows/accessnumber.h"
#include "flows/assignment.h"
#include "flows/callparam.h"
#include "flows/dialogflow.h"
#include "flows/ivrpool.h"
#include "model/modelsession.h"
#include "shell/core/modalresult.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridmodel.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/spinedit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The invisible prefix of a cell that is shown without being a link.
const QChar AnrNoLink(0x200D);

// The start category of the start objects access numbers may lead to.
constexpr int AnrBNoStartCategory = 11;

const char *const AnrNoBNoStart = "There are no start objects with the category BNoStart.";

// An id below 1 gives an empty text, so 0 leaves the cell blank while 7 shows as "7".
QString AnrIdText(int Id)
{
    return Id < 1 ? QString() : QString::number(Id);
}

// The cell text behind a check box: "x" for ticked, empty for not ticked.
QString AnrBool(bool Value)
{
    return Value ? QStringLiteral("x") : QString();
}

} // namespace

// The panel works on the grid, timer and access panel of the form, so the form must have created
// them before it constructs this object.
TAccessNrPanel::TAccessNrPanel(TDialogueFrm *Form) : QObject(Form), FForm(Form), FGrid(Form->rqgAccess)
{
    setObjectName(QStringLiteral("AccessNrPanel"));
    FTimer = Form->tmrAccessNr;
    connect(FTimer, &QTimer::timeout, this, &TAccessNrPanel::tmrAccessNrTimer);
    BuildControls();
}

TAccessNrPanel::~TAccessNrPanel()
{
    HideBalloon();
}

// The description is the last column, and its index moves with the two ring time columns: of 13
// columns it is number 12, of 11 it is number 10, counted from 0. Code has to compare with this
// method, not with a fixed index.
int TAccessNrPanel::DescrCol() const
{
    return FForm->XkqReady() ? 12 : 10;
}

void TAccessNrPanel::BuildControls()
{
    QWidget *panel = FForm->pnlAccess;
    // The grid leaves the panel's layout, moves into a splitter beside the assignment frame, and
    // the splitter takes its place. This needs a panel that already has a QVBoxLayout.
    auto *layout = qobject_cast<QVBoxLayout *>(panel->layout());
    layout->removeWidget(FGrid);
    splAccess = new QSplitter(Qt::Horizontal, panel);
    splAccess->setObjectName(QStringLiteral("splAccess"));
    splAccess->addWidget(FGrid);
    auto *side = new QWidget(splAccess);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    fraAssignments = new TDlgAssignmentFrame(side);
    sideLayout->addWidget(fraAssignments, 1);
    btnNrAreas = new QPushButton(QStringLiteral("Organisation areas"), side);
    btnNrAreas->setObjectName(QStringLiteral("btnNrAreas"));
    btnNrAreas->setToolTip(QStringLiteral("Configure for which organisation areas the access number should be "
                                          "selectable/visible in Quor Harnel"));
    btnNrAreas->setVisible(FForm->XkqReady() && FForm->Right() >= alModify);
    // Stays disabled until SelectionChanged finds a B-number in the current row.
    btnNrAreas->setEnabled(false);
    sideLayout->addWidget(btnNrAreas, 0, Qt::AlignRight);
    splAccess->addWidget(side);
    splAccess->setStretchFactor(0, 3);
    splAccess->setStretchFactor(1, 1);
    layout->addWidget(splAccess, 1);
    connect(btnNrAreas, &QPushButton::clicked, this, &TAccessNrPanel::btnNrAreasClick);

    fraAssignments->SetReadOnly(!(FForm->XkqReady() && FForm->Right() >= alModify));
    // The frame has already changed the assignments when it calls this; the change is passed on
    // only if it leaves the number of the current row unsaved.
    fraAssignments->OnChange = [this](TDlgAssignmentFrame *) {
        if (TAccessNumber *n = RowNumber(FGrid->Row()); n && !n->IsSaved())
            emit Changed();
    };

    // The edit controls.
    auto phone = [this](const char *Name) {
        // The phone fields are children of the grid and stay hidden until a cell is edited. They
        // listen to textEdited, which typing fires but setText does not, so PhoneNrChange can
        // rewrite the text without being called again. The event filter sits on all three fields
        // but acts on edtAccessNr alone.
        auto *e = new QLineEdit(FGrid);
        e->setObjectName(QString::fromLatin1(Name));
        e->hide();
        e->installEventFilter(this);
        connect(e, &QLineEdit::textEdited, this, [this, e] { PhoneNrChange(e); });
        return e;
    };
    edtAccessNr = phone("edtAccessNr");
    edtAliasNr = phone("edtAliasNr");
    edtMrgncNr = phone("edtMrgncNr");
    edtAccessDescr = new QLineEdit(FGrid);
    edtAccessDescr->setObjectName(QStringLiteral("edtAccessDescr"));
    // Admits printable ASCII and the characters A1 to FF of Latin-1, and also an empty text. An
    // "é" (E9) passes, while the euro sign (20AC) cannot be typed.
    edtAccessDescr->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[\\x20-\\x7E\\xA1-\\xFF]*")), edtAccessDescr));
    edtAccessDescr->hide();
    auto spin = [this](const char *Name, int Max) {
        auto *s = new TSpinEdit(FGrid);
        s->setObjectName(QString::fromLatin1(Name));
        s->SetMinValue(0);
        s->SetMaxValue(Max);
        s->hide();
        return s;
    };
    // The upper bound is the largest int, so the line count has no practical limit, whereas both
    // ring times end at 180.
    sedAccessLines = spin("sedAccessLines", 2147483647);
    sedRingTime = spin("sedRingTime", 180);
    sedRingTimeX = spin("sedRingTimeX", 180);
    cbIvrPool = new QComboBox(FGrid);
    cbIvrPool->setObjectName(QStringLiteral("cbIvrPool"));
    cbIvrPool->hide();

    // The menu items.
    pmiAddANum = new QAction(QStringLiteral("Add A-number"), this);
    pmiAddANum->setObjectName(QStringLiteral("pmiAddANum"));
    pmiAddANum->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    // With this context the shortcut works while the grid or one of its child widgets has the
    // focus. It needs the action to be added to the grid itself, as done below, and not just to
    // the popup menu.
    pmiAddANum->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    pmiAddANum->setVisible(false);
    FGrid->addAction(pmiAddANum);
    pmiShowANrs = new QAction(QStringLiteral("Show all A-numbers"), this);
    pmiShowANrs->setObjectName(QStringLiteral("pmiShowANrs"));
    pmiShowANrs->setCheckable(true);
    pmiGroupNrs = new QAction(QStringLiteral("Group access numbers"), this);
    pmiGroupNrs->setObjectName(QStringLiteral("pmiGroupNrs"));
    connect(pmiAddANum, &QAction::triggered, this, &TAccessNrPanel::pmiAddANumClick);
    connect(pmiShowANrs, &QAction::triggered, this, &TAccessNrPanel::pmiShowANrsClick);
    connect(pmiGroupNrs, &QAction::triggered, this, &TAccessNrPanel::pmiGroupNrsClick);
    FGrid->OnMenuPopup = [this](QMenu *Menu) {
        // A menu that already holds the actions is left alone, so they are not appended a second
        // time.
        if (Menu->actions().contains(pmiShowANrs))
            return;
        Menu->addSeparator();
        Menu->addAction(pmiAddANum);
        Menu->addAction(pmiShowANrs);
        Menu->addAction(pmiGroupNrs);
        pmiAddANum->setEnabled(RowNumber(FGrid->Row()) != nullptr);
    };

    // Comes after the editors are built, because SetColumns hands them to the grid.
    SetColumns();

    TRQGridFrame *g = FGrid;
    g->SetReadOnly(!(FForm->XkqReady() && FForm->Right() >= alModify));
    g->SetEmptyEnding(false);
    g->SetNoLinkPrefix(QString(AnrNoLink));
    g->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) { CanEdit = CanEditCell(ACol, ARow); });
    // Flow and object have no editor in the cell: Editor is cleared and a dialog for the start
    // object opens instead. For the pool the combo box is set to the cell's text; an unknown name
    // gives index -1, which leaves the box without a selection.
    g->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&Editor) {
        if (ACol == anFlow || ACol == anObject) {
            Editor = nullptr;
            StartObjectCell(ACol, ARow);
        } else if (ACol == anPool) {
            cbIvrPool->setCurrentIndex(cbIvrPool->findText(FGrid->Cells(ACol, ARow)));
        }
    });
    g->OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &, const QString &NewVal,
                              TValueState) { Edited(ACol, ARow, NewVal); };
    g->OnCheckToggle = [this](TRQGridFrame *, int ACol, int ARow, bool &Checked) { CheckToggled(ACol, ARow, Checked); };
    g->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        State = static_cast<TValueState>(CellState(ACol, ARow));
    };
    g->OnCellHint = [this](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Info) {
        if (ARow < TRQGridFrame::FixedRows()) {
            Info.HintStr = HeaderHint(ACol, true);
            return;
        }
        // Cell hints differ when the pointer is over the icon, taken as the rightmost
        // FHeaderIconWidth pixels of the cell. The view's model does not count the fixed header
        // rows, hence the subtraction before asking for the rectangle.
        const QPoint pos = Sender->Grid()->viewport()->mapFromGlobal(QCursor::pos());
        const QRect rect = Sender->Grid()->visualRect(Sender->Model()->index(ARow - TRQGridFrame::FixedRows(), ACol));
        Info.HintStr = CellHint(ACol, ARow, pos.x() >= rect.right() - FHeaderIconWidth);
    };
    g->OnLinkClick = [this](TRQGridFrame *, int ACol, int ARow, bool) { LinkClicked(ACol, ARow); };
    g->OnSelChanged = [this](TRQGridFrame *) { SelectionChanged(); };
    // AddRequested and DeleteRequested take the action as an int reference, so the enum value goes
    // through a local copy and must be written back to reach the grid.
    g->SetOnAdd([this](TRQGridFrame *, int ARow, bool Query, TAddAction &Action) {
        int a = Action;
        AddRequested(ARow, Query, a);
        Action = static_cast<TAddAction>(a);
    });
    g->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        int a = Action;
        DeleteRequested(ARow, Query, a);
        Action = static_cast<TDelAction>(a);
    });
    // An A-number row has no text in the indirect column, only the drawn tree line, so the export
    // names its B-number there instead. The size test covers rows exported with fewer items.
    g->SetOnExportRow([this](TRQGridFrame *, int ARow, QStringList &Items) {
        if (auto *a = dynamic_cast<TANumber *>(RowNumber(ARow)); a && Items.size() > anIndirect)
            Items[anIndirect] = QStringLiteral("The A-number belongs to B-Number %1").arg(
                TRQObject::SafeValue(a->Owner()));
    });
    if (auto *icons = dynamic_cast<TFlowIconGrid *>(g)) {
        icons->DrawIcons = [this](QPainter &p, QRect &r, int col, int row, bool selected) {
            TAccessNumber *n = RowNumber(row);
            if (!n)
                return;
            const bool enabled = FGrid->isEnabled();
            // These three columns hold check boxes for B-numbers only. On an A-number row the cell
            // is painted over with the background, and the indirect column then gets its tree
            // line.
            if (dynamic_cast<TANumber *>(n)) {
                if (col == anActive || col == anIndirect || col == anUse) {
                    p.fillRect(r.adjusted(0, 0, 1, 0), p.background());
                    if (col == anIndirect)
                        DrawANumberTree(p, r, row);
                }
                return;
            }
            if (col == anFlow && Dedicated(n) && IconList())
                DrawFlowCellIcon(p, r, selected, enabled, 0, IconList()->ilHintIcons);
            // The cast is unchecked and relies on a number that is not an A-number being a
            // B-number.
            auto *b = static_cast<TBNumber *>(n);
            if (col == anIndirect && FForm->CanEditNumbers() && NoBNoStart() && !b->IndirectAccess() && IconList())
                DrawFlowCellIcon(p, r, selected, enabled, 2, IconList()->ilHintIcons);
        };
        // The room of the icons drawn above.
        icons->IconsWidth = [this](int col, int row) {
            auto *b = dynamic_cast<TBNumber *>(RowNumber(row));
            if (!b || !IconList())
                return 0;
            const bool drawn =
                (col == anFlow && Dedicated(b)) ||
                (col == anIndirect && FForm->CanEditNumbers() && NoBNoStart() && !b->IndirectAccess());
            return drawn ? FlowCellIconWidth(IconList()->ilHintIcons) : 0;
        };
    }
}

void TAccessNrPanel::SetColumns()
{
    TRQGridFrame *g = FGrid;
    const bool xkq = FForm->XkqReady();
    g->SetColCount(xkq ? 13 : 11);
    // The order must follow the column constants. The ring time captions go in before the
    // description, which therefore stays last, as DescrCol expects.
    QStringList captions = {"Active", "Indirect access", "A/B", "Alias", "Lines", "IVR pool", "Use", "Number",
                            "Flow", "Object"};
    if (xkq)
        captions << QStringLiteral("Internal") << QStringLiteral("External");
    captions << QStringLiteral("Description");
    g->SetCaptions(captions);
    // Each super caption spans two neighbouring columns from the one given: "Access number" stands
    // over A/B and Alias, "Emergency number" over Use and Number.
    g->AddSuperCaption(QStringLiteral("Access number"), anNumber, 2);
    g->AddSuperCaption(QStringLiteral("Emergency number"), anUse, 2);
    g->AddSuperCaption(QStringLiteral("Start"), anFlow, 2);
    if (xkq)
        g->AddSuperCaption(QStringLiteral("Ring time"), anRingTime, 2);
    // All columns lose their elasticity first, so that the description alone takes up the spare
    // width.
    for (int c = 0; c < g->ColCount(); ++c)
        g->SetElastic(c, 0);
    g->SetElastic(DescrCol(), 1);
    // Asked for each row: A-number rows and the blank ending row get no check box.
    const TMixModeCheckEvent onlyB = [this](TRQGridFrame *, int, int ARow, bool &Checkbox) {
        Checkbox = RowBNumber(ARow) != nullptr;
    };
    for (int c : {int(anActive), int(anIndirect), int(anUse)})
        g->AddCheckBox(c, false, onlyB);
    g->SetLink(anFlow, true);
    g->SetLink(anObject, true);

    // Two separate rights govern the columns. Number, alias, pool and ring times follow
    // CanEditNumbers; lines, emergency number and description need XkqReady and the modify right.
    // A column that passes here is still checked cell by cell in CanEditCell.
    const bool numbers = FForm->CanEditNumbers();
    const bool details = xkq && FForm->Right() >= alModify;
    auto control = [g](int Col, QWidget *Editor, bool Allowed) {
        if (Allowed)
            g->SetControl(Col, Editor);
        else
            g->SetNoEdit(Col, true);
    };
    control(anNumber, edtAccessNr, numbers);
    control(anAlias, edtAliasNr, numbers);
    control(anPool, cbIvrPool, numbers);
    control(anLines, sedAccessLines, details);
    control(anEmergency, edtMrgncNr, details);
    control(DescrCol(), edtAccessDescr, details);
    if (xkq) {
        control(anRingTime, sedRingTime, numbers);
        control(anRingTimeX, sedRingTimeX, numbers);
    }
}

// --- Rows ---

TAccessNumber *TAccessNrPanel::RowNumber(int Row) const
{
    // Null for a row without a number, such as the blank ending row, so callers have to test the
    // result. RowBNumber is narrower and gives null for A-numbers as well.
    return dynamic_cast<TAccessNumber *>(FGrid->RQObjects(Row));
}

TBNumber *TAccessNrPanel::RowBNumber(int Row) const
{
    return dynamic_cast<TBNumber *>(FGrid->RQObjects(Row));
}

bool TAccessNrPanel::Dedicated(TAccessNumber *Number)
{
    return Number && Number->StartsInDedicatedFlow();
}

void TAccessNrPanel::GiveParameters()
{
    fraAssignments->SetParameters(FForm->FlowList()->CallParams().GetList(0));
}

void TAccessNrPanel::ForgetBNoStartObjects()
{
    // The loop walks a copy, because Forget changes the list itself.
    for (TStartObject *o : QList<TStartObject *>(FBNoStartObjects.Items()))
        FBNoStartObjects.Forget(o);
}

// Collects the start objects of ordinary flows that are linked to the start category. They are not
// owned here: when the index is about to be freed, the callback empties the list and sets
// FBNoStartStale, and StartObjectCell fills it again before its next use.
void TAccessNrPanel::FillBNoStartObjects()
{
    TDialogFlowList *flows = FForm->FlowList();
    const TStartCategory *category = flows->GetStartCategories().GetById(AnrBNoStartCategory);
    ForgetBNoStartObjects();
    FBNoStartStale = false;
    TStartObjectList &index = flows->GetStartObjects();
    // The index is freed when a flow goes or comes (or all are read again): its objects go from here first.
    flows->OnStartObjectsFreeing = [panel = QPointer<TAccessNrPanel>(this)] {
        // The QPointer turns null when the panel is destroyed, so a callback that outlives it does
        // nothing.
        if (panel) {
            panel->ForgetBNoStartObjects();
            panel->FBNoStartStale = true;
        }
    };
    for (int i = 0; i < index.Count(); ++i) {
        TStartObject *o = index.Get(i);
        if (!o) {
            Beep();
            continue;
        }
        // The index read every link: nothing is read (or marked) here.
        const TStartCategoryList *links = o->Categories();
        // If the category does not exist, no object qualifies and the list stays empty.
        if (category && links && o->Flow() && o->Flow()->FlowType() == dftOrdinary && links->FindLink(category->Id()))
            FBNoStartObjects.Add(o);
    }
    FGrid->Invalidate();
    // Adding a number makes sense only with a start object to lead it to, so the menu item and the
    // blank ending row appear and vanish with the list.
    if (FForm->CanEditNumbers()) {
        const bool any = !NoBNoStart();
        pmiAddANum->setVisible(any);
        FGrid->SetEmptyEnding(any);
        FGrid->SetOnAdd(FGrid->OnAdd());
    }
}

void TAccessNrPanel::FillIvrPools()
{
    cbIvrPool->clear();
    TIvrPoolList &pools = FForm->FlowList()->GetIvrPools();
    // The items carry the pool pointers that Edited casts back, so the box must be filled again
    // whenever the pool objects are replaced.
    for (int i = 0; i < pools.Count(); ++i)
        cbIvrPool->addItem(pools.GetItem(i)->GuiName(), QVariant::fromValue<void *>(pools.GetItem(i)));
}

// Rebuilds the rows, each B-number followed by its A-numbers. Those not loaded yet are left out
// here and come in through InsertANumberRows, when their B-number is selected or all A-numbers are
// asked for.
void TAccessNrPanel::FillAccessGrid()
{
    TRQGridFrame *g = FGrid;
    g->HideEditor();
    g->BeginUpdate();
    g->Clear();
    TBNumberList &numbers = FForm->FlowList()->GetBNumbers();
    for (int i = 0; i < numbers.Count(); ++i) {
        TBNumber *b = numbers.GetItem(i);
        FillAccessRow(g->AddRow(b), b);
        if (b->ANumbersLoaded())
            for (int k = 0; k < b->ANumbers()->Count(); ++k)
                FillAccessRow(g->AddRow(b->ANumbers()->GetItem(k)), b->ANumbers()->GetItem(k));
    }
    g->EndUpdate(true);
    // The columns are fitted only once, on the first fill that has a row. An empty grid leaves
    // FFitted false, so the next fill tries again, and later fills keep widths the user has
    // changed.
    const bool fitting = !FFitted && g->RowCount() > TRQGridFrame::FixedRows();
    if (fitting) {
        g->FitColumns(true, true);
        FFitted = true;
    }
    UpdateANumberRows();
    ShowAssignments();
    // Has to follow ShowAssignments, since it measures the columns of the assignment grid.
    if (fitting)
        GiveAccessRoom();
}

// Moves the splitter so that the access grid gains the width it lacks, as far as the assignment
// side can spare it. With 80 lacking, 50 spare and a side 300 wide that needs at least 200, the
// smallest of 80, 50 and 100 counts: sizes of 600 and 300 become 650 and 250.
void TAccessNrPanel::GiveAccessRoom()
{
    const int lack = FGrid->MissingWidth();
    QList<int> sizes = splAccess->sizes();
    if (lack <= 0 || sizes.size() != 2)
        return;
    // The width the assignments' columns leave free in their view.
    TRQGridFrame *assignments = fraAssignments->rqgAssignments;
    int spare = assignments->Grid()->viewport()->width();
    // An elastic column has stretched over the free width, so its current width would hide the
    // spare room; its relaxed width is subtracted instead. Hidden columns take no room.
    for (int c = 0; c < assignments->ColCount(); ++c)
        if (!assignments->Grid()->isColumnHidden(c))
            spare -= assignments->Elastic(c) > 0 ? assignments->RelaxedWidth(c) : assignments->ColWidth(c);
    if (assignments->Grid()->verticalHeader()->isVisible())
        spare -= assignments->Grid()->verticalHeader()->width();
    const QWidget *side = splAccess->widget(1);
    const int give =
        std::min({lack, spare, sizes[1] - std::max(side->minimumWidth(), side->minimumSizeHint().width())});
    if (give > 0)
        splAccess->setSizes({sizes[0] + give, sizes[1] - give});
}

void TAccessNrPanel::FillAccessRow(int Row, TAccessNumber *Number)
{
    if (!Number || Row < TRQGridFrame::FixedRows())
        return;
    FillAccessCells(Row, Number);
    // A text longer than its column (a number or alias typed) widens the column, never cut.
    TRQGridFrame *g = FGrid;
    for (int c = 0; c < g->ColCount(); ++c)
        if (const int needed = g->NeededColWidth(c, Row, Row); needed > g->ColWidth(c) && !g->Grid()->isColumnHidden(c))
            g->SetColWidth(c, needed);
}

// A row of 0 means that the number has no visible row, and its cells are then addressed through
// the object. RefreshRows uses this for rows that the find bar has taken out of the grid.
void TAccessNrPanel::FillAccessCells(int Row, TAccessNumber *Number)
{
    TRQGridFrame *g = FGrid;
    auto set = [&](int Col, const QString &Text) {
        if (Row > 0)
            g->SetCells(Col, Row, Text);
        else
            g->SetObjectCell(Number, Col, Text);
    };
    set(anNumber, Number->Number());
    set(DescrCol(), Number->Description());
    TDialogFlow *flow = FForm->FlowList()->FindFlow(Number->StartFlowId());
    // Without a flow that can be shown there is nothing to jump to, so the text gets the prefix
    // that keeps it from becoming a link. That covers an unknown flow, and a hidden one while
    // hidden flows are not shown.
    const QString prefix = !flow || (flow->IsHidden() && !FForm->ShowHiddenFlows()) ? QString(AnrNoLink) : QString();
    if (flow) {
        set(anFlow, prefix + flow->GuiName());
        TFlowObject *start = nullptr;
        // While the objects of the flow are not loaded, the name comes from the start object
        // index. If the object is found in neither place its id is shown, and an id below 1 shows
        // nothing.
        if (flow->ObjectsLoaded())
            start = Number->GetStartObject();
        else
            start = FForm->FlowList()->GetStartObjects().GetStartObject(Number->StartFlowId(), Number->StartObjectId());
        set(anObject, prefix + (start ? start->GuiName() : AnrIdText(Number->StartObjectId())));
    } else {
        // Only a text that is not empty gets the prefix, so a blank cell stays truly empty and
        // does not hold one invisible character.
        const QString f = AnrIdText(Number->StartFlowId()), o = AnrIdText(Number->StartObjectId());
        set(anFlow, f.isEmpty() ? QString() : prefix + f);
        set(anObject, o.isEmpty() ? QString() : prefix + o);
    }
    // Null for an A-number, which empties the cells of all columns that only a B-number has.
    auto *b = dynamic_cast<TBNumber *>(Number);
    set(anAlias, b ? b->AliasNo() : QString());
    set(anActive, b ? AnrBool(b->Activated()) : QString());
    set(anIndirect, b ? AnrBool(b->HasANumbers()) : QString());
    set(anLines, b ? QString::number(b->ReservedLines()) : QString());
    set(anUse, b ? AnrBool(b->ActivateRedirectNo()) : QString());
    set(anEmergency, b ? b->RedirectNo() : QString());
    set(anPool, b && b->IvrPool() ? b->IvrPool()->GuiName() : QString());
    if (FForm->XkqReady()) {
        set(anRingTime, b ? QString::number(b->CallRingTime()) : QString());
        set(anRingTimeX, b ? QString::number(b->ExternalRingTime()) : QString());
    }
}

void TAccessNrPanel::RefreshRow(int Row)
{
    FillAccessRow(Row, RowNumber(Row));
    FGrid->InvalidateRow(Row);
}

void TAccessNrPanel::RefreshRows()
{
    for (int r = TRQGridFrame::FixedRows(); r < FGrid->RowCount(); ++r)
        if (RowNumber(r))
            RefreshRow(r);
    // The rows the find bar hides come back as they are now.
    QList<TAccessNumber *> hidden;
    // The numbers are gathered first because filling their cells writes into the same hidden rows
    // that this loop walks.
    for (const TGridRow &row : FGrid->HiddenRows())
        if (auto *n = dynamic_cast<TAccessNumber *>(row.Obj))
            hidden << n;
    for (TAccessNumber *n : hidden)
        FillAccessCells(0, n);
}

// Grid rows include the fixed header rows, while the table view counts data rows from 0.
bool TAccessNrPanel::RowHidden(int Row) const
{
    return FGrid->Grid()->isRowHidden(Row - TRQGridFrame::FixedRows());
}

// Inserts the missing A-number rows below the row given and passes over those the grid already
// has. With the B-number in row 4 and three rows to insert, they go to rows 5, 6 and 7 in list
// order.
void TAccessNrPanel::InsertANumberRows(TBNumber *Number, int Row)
{
    TANumberList *list = Number->GetANumbers();
    int at = Row + 1;
    for (int k = 0; k < list->Count(); ++k) {
        TANumber *a = list->GetItem(k);
        if (FGrid->RowOf(a) > 0)
            continue;
        int r = at;
        FGrid->InsertRow(a, r);
        FillAccessRow(r, a);
        at = r + 1;
    }
}

// Works in two steps: it inserts the rows of the current B-number if its A-numbers are not loaded
// yet, then decides for each row whether it is hidden. On an A-number row the current B-number is
// its owner, so the group stays open while the user moves within it.
void TAccessNrPanel::UpdateANumberRows()
{
    TRQGridFrame *g = FGrid;
    TAccessNumber *n = RowNumber(g->Row());
    TBNumber *current = dynamic_cast<TBNumber *>(n);
    if (auto *a = dynamic_cast<TANumber *>(n))
        current = dynamic_cast<TBNumber *>(a->Owner());
    // HasANumbers can be asked before the A-numbers are loaded. Nothing is inserted while a filter
    // is active.
    if (current && !g->Filter() && !current->ANumbersLoaded() && current->HasANumbers()) {
        const int keepCol = g->Col();
        TBNumber *keep = current;
        InsertANumberRows(current, g->RowOf(current));
        // Inserting rows can move the current cell, so it is put back on the B-number, whose row
        // is looked up again.
        g->GoToCell(keepCol, g->RowOf(keep));
    }
    for (int r = TRQGridFrame::FixedRows(); r < g->RowCount(); ++r) {
        auto *a = dynamic_cast<TANumber *>(RowNumber(r));
        auto *owner = a ? dynamic_cast<TBNumber *>(a->Owner()) : nullptr;
        // An A-number row of another B-number is hidden only if that owner's list is saved. New or
        // changed A-numbers stay in view until they have been saved, wherever the selection goes.
        const bool hide = a && !pmiShowANrs->isChecked() && owner != current && owner && owner->ANumbers() &&
                          owner->ANumbers()->IsSaved();
        g->Grid()->setRowHidden(r - TRQGridFrame::FixedRows(), hide);
    }
}

void TAccessNrPanel::SelectionChanged()
{
    HideBalloon();
    ShowAssignments();
    TAccessNumber *n = RowNumber(FGrid->Row());
    if (btnNrAreas->isVisible())
        btnNrAreas->setEnabled(dynamic_cast<TBNumber *>(n) != nullptr);
    // Inserting and hiding rows during a mouse press would move them under the pointer in the
    // middle of a click. While the left button is down the update is left to the timer.
    if (QApplication::mouseButtons() & Qt::LeftButton)
        FTimer->start();
    else
        UpdateANumberRows();
}

void TAccessNrPanel::tmrAccessNrTimer()
{
    // Returning without stopping the timer lets the next tick try again, which needs a repeating
    // timer.
    if (QApplication::mouseButtons() & Qt::LeftButton)
        return;
    FTimer->stop();
    UpdateANumberRows();
}

void TAccessNrPanel::ShowAssignments()
{
    TAccessNumber *n = RowNumber(FGrid->Row());
    fraAssignments->SetOwner(n);
    try {
        fraAssignments->SetAssignments(n ? n->GetAssignments() : nullptr);
    } catch (const std::exception &e) {
        // Emptied before the message appears, so the frame does not go on showing the assignments
        // of the previous number under the new owner.
        fraAssignments->SetAssignments(nullptr);
        RunMessageBox(QMessageBox::Critical, QString::fromUtf8(e.what()), QMessageBox::Ok, QMessageBox::Ok);
    }
}

// --- Editing ---

bool TAccessNrPanel::CanEditCell(int Col, int Row)
{
    TAccessNumber *n = RowNumber(Row);
    auto *b = dynamic_cast<TBNumber *>(n);
    const bool numbers = FForm->CanEditNumbers();
    const bool dedicated = Dedicated(n);
    if (n && n->IsDeleted())
        return false;
    // Decided before the test for a missing number below, because the blank ending row has no
    // object yet and typing in its number cell is what creates one.
    if (Col == anNumber)
        return ModelSession().HasElevatedAccess() && !NoBNoStart() && !dedicated && numbers;
    if (!(FForm->XkqReady() && FForm->Right() >= alModify))
        return false;
    if (!n)
        return false;
    switch (Col) {
    case anActive:
        // An active number can always be switched off here, but an inactive one needs a start
        // object before it can be switched on.
        return b && !dedicated && (n->StartObjectId() > 0 || b->Activated());
    case anIndirect:
        // Existing A-numbers can still be removed when no start object with the category is left;
        // only the first A-number of a B-number requires one.
        return numbers && b && !dedicated && (b->IndirectAccess() || b->HasANumbers() || !NoBNoStart());
    case anAlias:
    case anPool:
        return numbers && b;
    case anLines:
    case anEmergency:
        return b != nullptr;
    case anUse:
        return b && b->IvrPool() && b->IvrPool()->PoolType() == IvrPoolTypeWithGateways;
    case anFlow:
    case anObject:
        return !NoBNoStart() && !dedicated;
    default:
        return true;
    }
}

// Rewrites the field on each keystroke to a leading plus and digits: "0049 (30) 12" becomes
// "+00493012", a lone "+" stays, and a text with neither plus nor digit becomes empty. The balloon
// only warns while typing; whether the value is taken is decided when the edit ends, in
// NumberExit, AliasExit or EmergencyExit.
void TAccessNrPanel::PhoneNrChange(QLineEdit *Edit)
{
    QString digits;
    // isDigit also accepts digits of other scripts, so the code point test limits them to 0 to 9.
    for (QChar c : Edit->text())
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
    const bool plus = Edit->text().contains(QLatin1Char('+'));
    QString text = (plus || !digits.isEmpty()) ? QStringLiteral("+") + digits : QString();
    if (text != Edit->text()) {
        // setText moves the cursor to the end, so its position is kept and moved by one if a plus
        // was put in front. Typing "4" into an empty field leaves the cursor at 1; the text
        // becomes "+4" and the cursor goes to 2. The minimum caps it when characters were dropped.
        const int cursor = Edit->cursorPosition();
        const bool added = !Edit->text().startsWith(QLatin1Char('+')) && !text.isEmpty();
        Edit->setText(text);
        Edit->setCursorPosition(std::min<int>(int(text.size()), cursor + (added ? 1 : 0)));
    }
    HideBalloon();
    if (text.isEmpty())
        return;
    QString err;
    // The row's own number is left out of the comparison; on the blank row this is null and all
    // numbers count.
    TAccessNumber *own = RowNumber(FGrid->Row());
    TBNumberList &numbers = FForm->FlowList()->GetBNumbers();
    if (!TAccessNumber::ValidValue(text, err))
        ShowBalloon(Edit, QStringLiteral("Invalid phone number"), err);
    else if (Edit == edtAliasNr ? !numbers.IsAliasUnique(text, own) : !numbers.IsNumberUnique(text, own))
        ShowBalloon(Edit, Edit == edtAliasNr ? QStringLiteral("The alias already exists")
                                             : QStringLiteral("The number already exists."),
                    QString());
}

void TAccessNrPanel::ShowBalloon(QWidget *Control, const QString &Title, const QString &Text)
{
    // The members keep the text of the balloon now showing, and HideBalloon clears them again.
    BalloonTitle = Title;
    BalloonText = Text;
    ShowBalloonAt(TBalloonHint{Title, Text}, Control, 0, Control->height());
}

// The leading colons in the last call reach the global function; without them the method would
// call itself without end.
void TAccessNrPanel::HideBalloon()
{
    BalloonTitle.clear();
    BalloonText.clear();
    ::HideBalloon();
}

// Puts the user back into a cell whose value was refused. If the grid opens no line edit there, no
// balloon is shown.
void TAccessNrPanel::Reopen(int Col, int Row, const QString &Title, const QString &Text)
{
    FGrid->Edit(Col, Row);
    if (auto *e = qobject_cast<QLineEdit *>(FGrid->CurrentEditor()))
        ShowBalloon(e, Title, Text);
}

// Takes over a value the grid has accepted. The three phone columns have methods of their own that
// can refuse it; the others are stored directly. A column that does not apply, such as the line
// count of an A-number, ends without a change being reported.
void TAccessNrPanel::Edited(int Col, int Row, const QString &NewVal)
{
    TAccessNumber *n = RowNumber(Row);
    auto *b = dynamic_cast<TBNumber *>(n);
    if (Col == anNumber) {
        NumberExit(Row, NewVal);
        return;
    }
    if (Col == anAlias) {
        AliasExit(Row, NewVal);
        return;
    }
    if (Col == anEmergency) {
        EmergencyExit(Row, NewVal);
        return;
    }
    if (!n)
        return;
    if (Col == DescrCol()) {
        n->SetDescription(NewVal);
    } else if (b && Col == anLines) {
        b->SetReservedLines(NewVal.toInt());
    } else if (b && FForm->XkqReady() && Col == anRingTime) {
        b->SetCallRingTime(NewVal.toInt());
    } else if (b && FForm->XkqReady() && Col == anRingTimeX) {
        b->SetExternalRingTime(NewVal.toInt());
    } else if (b && Col == anPool) {
        TIvrPool *pool = nullptr;
        // The pool is found again by its displayed name, and a name not in the box clears the
        // pool.
        const int index = cbIvrPool->findText(NewVal);
        if (index >= 0)
            pool = static_cast<TIvrPool *>(cbIvrPool->itemData(index).value<void *>());
        b->SetIvrPool(pool);
    } else {
        return;
    }
    RefreshRow(Row);
    emit Changed();
}

void TAccessNrPanel::NumberExit(int Row, const QString &NewVal)
{
    TAccessNumber *n = RowNumber(Row);
    TBNumberList &numbers = FForm->FlowList()->GetBNumbers();
    // Emptying the number means something different for each kind of row: an A-number is removed,
    // a B-number gets its old text back and is opened again with a warning, and the blank row just
    // stays blank.
    if (NewVal.isEmpty()) {
        if (auto *a = dynamic_cast<TANumber *>(n)) {
            RemoveANumberRow(Row);
            (void)a;
        } else if (n) {
            FGrid->SetCells(anNumber, Row, n->Number());
            Reopen(anNumber, Row, QStringLiteral("Invalid phone number"), QStringLiteral("Missing value"));
        }
        return;
    }
    QString err;
    if (!TAccessNumber::ValidValue(NewVal, err)) {
        Reopen(anNumber, Row, QStringLiteral("Invalid phone number"), err);
        return;
    }
    // Every row's number must stay unique, an edited one's as well as a new one's.
    if (!numbers.IsNumberUnique(NewVal, n)) {
        Reopen(anNumber, Row, QStringLiteral("The number already exists."), QString());
        return;
    }
    if (n) {
        n->SetNumber(NewVal);
        RefreshRow(Row);
    } else {
        // A number typed into the blank ending row creates a B-number. It joins the list before
        // its row is filled, so the row is built from an object the list already knows.
        auto *b = new TBNumber(NewVal, 0, FForm->FlowList());
        numbers.Add(b);
        // The blank row stays blank below the new number's row.
        FGrid->SetCells(anNumber, Row, QString());
        const int row = FGrid->AddRow(b);
        FillAccessRow(row, b);
        FGrid->GoToCell(anNumber, row);
        FGrid->InvalidateBtns();
    }
    // Nothing is reported if the edit leaves the whole list saved.
    if (!numbers.IsSaved())
        emit Changed();
}

void TAccessNrPanel::AliasExit(int Row, const QString &NewVal)
{
    auto *b = RowBNumber(Row);
    if (!b)
        return;
    QString err;
    // An empty alias skips the format test, so the user can clear it.
    if (!NewVal.isEmpty() && !TAccessNumber::ValidValue(NewVal, err)) {
        Reopen(anAlias, Row, QStringLiteral("Invalid phone number"), err);
        return;
    }
    if (!FForm->FlowList()->GetBNumbers().IsAliasUnique(NewVal, b)) {
        Reopen(anAlias, Row, QStringLiteral("The number already exists."), QString());
        return;
    }
    b->SetAliasNo(NewVal);
    RefreshRow(Row);
    emit Changed();
}

void TAccessNrPanel::EmergencyExit(int Row, const QString &NewVal)
{
    auto *b = RowBNumber(Row);
    if (!b)
        return;
    QString err;
    if (!NewVal.isEmpty() && !TAccessNumber::ValidValue(NewVal, err)) {
        Reopen(anEmergency, Row, QStringLiteral("Invalid phone number"), err);
        return;
    }
    b->SetRedirectNo(NewVal);
    // Without a number the redirect has no target. Left switched on, it would make CellState
    // report the cell as missing.
    if (NewVal.isEmpty())
        b->SetActivateRedirectNo(false);
    RefreshRow(Row);
    emit Changed();
}

// Checked goes both ways: it brings the state the user asked for and takes back the one the box is
// to show. Rows without a B-number have it forced to false.
void TAccessNrPanel::CheckToggled(int Col, int Row, bool &Checked)
{
    auto *b = RowBNumber(Row);
    if (!b) {
        Checked = false;
        return;
    }
    if (Col == anActive) {
        // A number without a start object cannot be activated, so the tick is taken back and the
        // object stays as it is.
        if (Checked && b->StartObjectId() < 1)
            Checked = false;
        else
            b->SetActivated(Checked);
    } else if (Col == anUse) {
        b->SetActivateRedirectNo(Checked);
    } else if (Col == anIndirect) {
        if (Checked) {
            // Leaves early, because AddANumber has already emitted Changed and opened the number
            // editor in the new row.
            AddANumber(b, Row);
            Checked = true;
            return;
        }
        if (!AskOkCancel(QStringLiteral("Really remove all A-numbers from this B-number?"))) {
            Checked = b->HasANumbers();
            return;
        }
        TANumberList *list = b->GetANumbers();
        // Runs backwards, as DeleteIndex moves the later entries down. An A-number never saved is
        // deleted at once with its row, while a saved one is only marked and keeps its row until
        // SaveNumbers has removed it.
        for (int k = list->Count() - 1; k >= 0; --k) {
            TANumber *a = list->GetItem(k);
            const int r = FGrid->RowOf(a);
            if (a->IsNew()) {
                if (r > 0)
                    FGrid->DelRow(r);
                list->DeleteIndex(k);
                delete a;
            } else {
                a->SetDeleted();
                if (r > 0)
                    FGrid->InvalidateRow(r);
            }
        }
        Checked = b->HasANumbers();
    }
    // The row is looked up again, since the deleted rows may have shifted it.
    FillAccessRow(FGrid->RowOf(b), b);
    FGrid->InvalidateRow(FGrid->RowOf(b));
    emit Changed();
}

// Adds an A-number that has no number yet and opens the editor on it straight away. If the field
// closes empty, SweepEmptyANumbers removes the row again. AfterRow should lie within the group of
// the B-number, because LastRowOfGroup stops at the first row that belongs to another.
void TAccessNrPanel::AddANumber(TBNumber *Number, int AfterRow)
{
    auto *a = new TANumber(QString(), 0, FForm->FlowList());
    a->SetOwner(Number);
    Number->GetANumbers()->Add(a);
    int row = AfterRow + 1;
    FGrid->InsertRow(a, row);
    FillAccessRow(row, a);
    FGrid->SetCells(anIndirect, FGrid->RowOf(Number), AnrBool(true));
    FGrid->Edit(anNumber, row);
    emit Changed();
}

void TAccessNrPanel::pmiAddANumClick()
{
    TAccessNumber *n = RowNumber(FGrid->Row());
    if (!n || !pmiAddANum->isVisible())
        return;
    auto *b = dynamic_cast<TBNumber *>(n);
    // On an A-number row the new one joins the same B-number and lands directly below the current
    // row.
    if (!b)
        b = dynamic_cast<TBNumber *>(n->Owner());
    if (b)
        AddANumber(b, FGrid->Row());
}

// The order matters: the editor closes, the row goes, the entry leaves the owner's list, and only
// then is the object deleted. Neither the grid nor the list is left holding a freed pointer.
void TAccessNrPanel::RemoveANumberRow(int Row)
{
    auto *a = dynamic_cast<TANumber *>(RowNumber(Row));
    if (!a)
        return;
    auto *b = dynamic_cast<TBNumber *>(a->Owner());
    FGrid->HideEditor();
    FGrid->DelRow(Row);
    if (b && b->ANumbers())
        b->ANumbers()->DeleteIndex(b->ANumbers()->IndexOfObject(a));
    delete a;
    // The row above becomes current, but never one in the header: after removing the first data
    // row, the selection stays on that row.
    FGrid->GoToCell(FGrid->Col(), std::max(TRQGridFrame::FixedRows(), Row - 1));
    if (b) {
        const int br = FGrid->RowOf(b);
        if (!b->HasANumbers())
            FGrid->SetCells(anIndirect, br, QString());
        FGrid->InvalidateRow(br);
    }
    emit Changed();
}

void TAccessNrPanel::SweepEmptyANumbers()
{
    // Cleared first, so that the next closing of the field can post a new sweep even if this one
    // returns at once.
    FSweepPosted = false;
    // An open editor may belong to an A-number that is still empty, for instance after a refused
    // value. Its row is left to the sweep that follows when that editor closes.
    if (FGrid->CurrentEditor())
        return;
    for (int r = FGrid->RowCount() - 1; r >= TRQGridFrame::FixedRows(); --r) {
        auto *a = dynamic_cast<TANumber *>(RowNumber(r));
        if (a && a->IsNew() && a->Number().isEmpty())
            RemoveANumberRow(r);
    }
}

bool TAccessNrPanel::eventFilter(QObject *Watched, QEvent *Event)
{
    // The number field closed without a value: a new A-number left empty goes once the edit has ended.
    if (Watched == edtAccessNr && Event->type() == QEvent::Hide && !FSweepPosted) {
        FSweepPosted = true;
        // Queued, because the hide event arrives while the grid is still closing its editor, and
        // removing the row and its number at that point would pull them away from running code.
        // The flag allows one pending sweep at a time.
        QMetaObject::invokeMethod(this, &TAccessNrPanel::SweepEmptyANumbers, Qt::QueuedConnection);
    }
    return QObject::eventFilter(Watched, Event);
}

void TAccessNrPanel::AddRequested(int Row, bool Query, int &Action)
{
    const bool can = FForm->CanEditNumbers() && !NoBNoStart() && FGrid->EmptyEnding();
    // A query only asks whether adding is possible and must change nothing.
    if (Query || !can) {
        Action = can ? aaAdd : aaNone;
        return;
    }
    // The row is added here, so the grid is told to do nothing itself. On an A-number a further
    // one is added at the end of its group; on other rows the user is led to the blank last row,
    // which is why EmptyEnding is part of the condition above.
    Action = aaNone;
    TAccessNumber *n = RowNumber(Row);
    if (auto *a = dynamic_cast<TANumber *>(n)) {
        if (auto *b = dynamic_cast<TBNumber *>(a->Owner()))
            AddANumber(b, LastRowOfGroup(FGrid->RowOf(b)));
        return;
    }
    FGrid->Edit(anNumber, FGrid->RowCount() - 1);
}

void TAccessNrPanel::DeleteRequested(int Row, bool Query, int &Action)
{
    TAccessNumber *n = RowNumber(Row);
    if (!n || Dedicated(n) || n->IsDeleted() || !(FForm->XkqReady() && FForm->Right() >= alModify)) {
        Action = daNone;
        return;
    }
    // Leaves the action as the grid set it, which lets the deletion go ahead.
    if (Query)
        return;
    Action = daNone;
    auto *b = dynamic_cast<TBNumber *>(n);
    if (n->IsNew()) {
        if (b) {
            // The A-number rows of a B-number that was never saved go first, from the bottom up,
            // so that Row stays valid. With the B-number in row 5 and its last A-number in row 8,
            // rows 8, 7 and 6 are deleted before row 5.
            for (int r = LastRowOfGroup(Row); r > Row; --r)
                FGrid->DelRow(r);
            FForm->FlowList()->GetBNumbers().DeleteIndex(FForm->FlowList()->GetBNumbers().IndexOfObject(b));
            FGrid->DelRow(Row);
            delete b;
        } else {
            // RemoveANumberRow deletes the number and emits Changed itself, so nothing further may
            // touch it here.
            RemoveANumberRow(Row);
            return;
        }
    } else {
        // A saved number is only marked, together with its loaded A-numbers. The rows stay in the
        // grid until SaveNumbers has carried out the deletion.
        n->SetDeleted();
        if (b && b->ANumbersLoaded())
            for (int k = 0; k < b->ANumbers()->Count(); ++k)
                b->ANumbers()->GetItem(k)->SetDeleted();
        FGrid->Invalidate();
    }
    ShowAssignments();
    emit Changed();
}

// With a B-number in row 3, its A-numbers in rows 4 and 5 and another B-number in row 6, the
// result is 5. A B-number without A-number rows, or a row of another kind, gives the row itself.
int TAccessNrPanel::LastRowOfGroup(int Row) const
{
    int last = Row;
    TBNumber *b = RowBNumber(Row);
    for (int r = Row + 1; b && r < FGrid->RowCount(); ++r) {
        auto *a = dynamic_cast<TANumber *>(RowNumber(r));
        if (!a || a->Owner() != b)
            break;
        last = r;
    }
    return last;
}

void TAccessNrPanel::StartObjectCell(int Col, int Row)
{
    TAccessNumber *n = RowNumber(Row);
    if (!n || !CanEditCell(Col, Row))
        return;
    // The index was freed since the last fill, which emptied the list, so it is filled again
    // before the dialog offers it.
    if (FBNoStartStale)
        FillBNoStartObjects();
    TStartObjectsForm form(FForm);
    // Goes into the dialog as the present choice and holds the picked object afterwards. Null on
    // OK means that nothing was picked and the number keeps its start.
    auto *start = dynamic_cast<TStartObject *>(n->GetStartObject());
    const QRect cell = FGrid->Grid()->visualRect(FGrid->Model()->index(Row - TRQGridFrame::FixedRows(), Col));
    form.move(FGrid->Grid()->viewport()->mapToGlobal(cell.bottomLeft()));
    if (!IsOkResult(form.Select(&FBNoStartObjects, start)) || !start)
        return;
    n->SetStartObject(start);
    RefreshRow(Row);
    ShowAssignments();
    emit Changed();
}

void TAccessNrPanel::LinkClicked(int Col, int Row)
{
    TAccessNumber *n = RowNumber(Row);
    if (!n)
        return;
    TFlowObject *start = n->GetStartObject();
    if (Col == anFlow) {
        FForm->SelectFlow(FForm->FlowList()->FindFlow(n->StartFlowId()));
    } else if (Col == anObject && start) {
        // The start object of a B-number in a dedicated flow is shown but not opened for editing,
        // unless the form is in its call flow configuration.
        if (dynamic_cast<TBNumber *>(n) && Dedicated(n) && !FForm->CallFlowConfig())
            FForm->ShowObject(start);
        else
            FForm->EditObject(start);
    }
}

// --- Commands ---

void TAccessNrPanel::pmiShowANrsClick()
{
    // The A-numbers are read the first time the item is checked; FAllANumbersShown spares later
    // clicks the work, and the rows are then only shown or hidden.
    if (pmiShowANrs->isChecked() && !FAllANumbersShown) {
        // One read of every A-number for all B-numbers that have some.
        TBNumberList &numbers = FForm->FlowList()->GetBNumbers();
        // Gathered before any row is inserted, because ANumbersLoaded changes once the reading
        // starts.
        QList<TBNumber *> pending;
        for (int i = 0; i < numbers.Count(); ++i)
            if (!numbers.GetItem(i)->ANumbersLoaded() && numbers.GetItem(i)->HasANumbers())
                pending << numbers.GetItem(i);
        FGrid->BeginUpdate(true);
        // Goes from the bottom up, so rows inserted below a B-number do not shift the ones still
        // to be visited.
        for (int r = FGrid->RowCount() - 1; r >= TRQGridFrame::FixedRows(); --r)
            if (TBNumber *b = RowBNumber(r); b && pending.contains(b))
                InsertANumberRows(b, r);
        FGrid->EndUpdate(FGrid->Row(), false);
        FAllANumbersShown = true;
    }
    UpdateANumberRows();
}

void TAccessNrPanel::pmiGroupNrsClick()
{
    TRQGridFrame *g = FGrid;
    // Puts each B-number's A-numbers directly below it and otherwise keeps the present order. Rows
    // B1, A2 (of B2), B2, A1 (of B1) become B1, A1, B2, A2.
    QList<TRQObject *> order;
    for (int r = TRQGridFrame::FixedRows(); r < g->RowCount(); ++r)
        if (g->RQObjects(r))
            order << g->RQObjects(r);
    QList<TRQObject *> grouped;
    for (TRQObject *o : order)
        if (dynamic_cast<TBNumber *>(o)) {
            grouped << o;
            for (TRQObject *x : order)
                if (dynamic_cast<TANumber *>(x) && x->Owner() == o)
                    grouped << x;
        }
    // Whatever no B-number claimed goes to the end, so no row is lost in the rebuild.
    for (TRQObject *o : order)
        if (!grouped.contains(o))
            grouped << o;
    if (grouped == order)
        return;
    TRQObject *current = g->RQObject();
    g->BeginUpdate();
    // Only rows with an object are deleted; the blank ending row stays and is pushed down by the
    // rows inserted above it.
    for (int r = g->RowCount() - 1; r >= TRQGridFrame::FixedRows(); --r)
        if (g->RQObjects(r))
            g->DelRow(r);
    for (int i = 0; i < grouped.size(); ++i) {
        int row = TRQGridFrame::FixedRows() + i;
        g->InsertRow(grouped.at(i), row);
        FillAccessRow(row, static_cast<TAccessNumber *>(grouped.at(i)));
    }
    g->EndUpdate(false);
    if (current)
        g->GoToObject(current);
    UpdateANumberRows();
}

void TAccessNrPanel::btnNrAreasClick()
{
    auto *b = RowBNumber(FGrid->Row());
    if (!b)
        return;
    // Disabled while the dialog is open. The inner block destroys the form before the button is
    // enabled again.
    btnNrAreas->setEnabled(false);
    {
        TAccessNrAreasForm form(FForm);
        form.Execute(b);
    }
    btnNrAreas->setEnabled(true);
    // The dialog saves the areas itself, so a change is reported only if the number still has
    // something to save, such as one that was never inserted.
    if (!b->IsSaved())
        emit Changed();
}

bool TAccessNrPanel::SelectNumber(int BNoId)
{
    // Looks at B-number rows only, so an A-number with the same id is not taken for a match.
    for (int r = TRQGridFrame::FixedRows(); r < FGrid->RowCount(); ++r)
        if (TBNumber *b = RowBNumber(r); b && b->GetId() == BNoId) {
            FGrid->GoToCell(anNumber, r);
            return true;
        }
    return false;
}

// --- Hints, drawing, states ---

QString TAccessNrPanel::HeaderHint(int Col, bool OnIcon) const
{
    if (Col == anAlias)
        return QStringLiteral("The dialled number that is routed to the access number");
    if (Col == anObject && FForm->CanEditNumbers() && NoBNoStart() && OnIcon)
        return QString::fromLatin1(AnrNoBNoStart) +
               QStringLiteral("\r\nAdd the category BNoStart to at least one start object to be able to change the "
                              "access number start object.");
    return QString();
}

QString TAccessNrPanel::CellHint(int Col, int Row, bool OnIcon)
{
    TAccessNumber *n = RowNumber(Row);
    if (!n)
        return QString();
    auto *b = dynamic_cast<TBNumber *>(n);
    const auto missing = [](const char *What) { return QStringLiteral("Missing value for %1").arg(QLatin1String(What)); };
    QString err;
    switch (Col) {
    case anActive:
        return b && n->StartObjectId() < 1 ? missing("Start object") : QString();
    case anIndirect:
        if (!b)
            return QString();
        // Indirect access counts even when the A-numbers are not loaded; otherwise loaded ones
        // decide.
        if (b->IndirectAccess() || (b->ANumbersLoaded() && b->HasANumbers()))
            return QStringLiteral("The B-number is an indirect number, accessed via the assigned A-numbers");
        if (FForm->CanEditNumbers() && NoBNoStart() && OnIcon)
            return QString::fromLatin1(AnrNoBNoStart) +
                   QStringLiteral("\r\nYou cannot add any new access numbers unless at least one start object has "
                                  "the BNoStart category.");
        return QStringLiteral("Check this to add an A-number to this B-number, making the B-number indirect");
    case anNumber: {
        QString text;
        if (n->Number().isEmpty())
            text = missing("Access number");
        else if (!TAccessNumber::ValidValue(n->Number(), err))
            text = err;
        if (!b)
            text += (text.isEmpty() ? QString() : QStringLiteral("\r\n")) +
                    QStringLiteral("The A-number belongs to B-Number %1").arg(TRQObject::SafeValue(n->Owner()));
        return text;
    }
    case anAlias:
        if (b && !b->AliasNo().isEmpty()) {
            if (!TAccessNumber::ValidValue(b->AliasNo(), err))
                return err;
            if (!FForm->FlowList()->GetBNumbers().IsAliasUnique(b->AliasNo(), b))
                return QStringLiteral("The alias already exists");
        }
        return QString();
    case anPool:
        return b && !b->IvrPool() ? missing("IVR pool") : QString();
    case anUse:
        return b && !b->ActivateRedirectNo() ? QStringLiteral("Check this box to use an emergency number") : QString();
    case anEmergency:
        return b && !b->RedirectNo().isEmpty() && !TAccessNumber::ValidValue(b->RedirectNo(), err) ? err : QString();
    case anFlow:
    case anObject:
        // An A-number always needs a start object, a B-number only once it is activated. CellState
        // applies the same rule, so the hint and the marking of the cell agree.
        if (n->StartObjectId() < 1 && (!b || b->Activated()))
            return missing("Start object");
        if (Col == anFlow && Dedicated(n) && OnIcon)
            return QStringLiteral("This flow is dedicated to Quor Harnel");
        return QString();
    default:
        return QString();
    }
}

int TAccessNrPanel::NumberColumnState(int Col, int Row)
{
    const QString text = FGrid->Cells(Col, Row);
    // The tests run from empty through invalid to duplicate, so only a well-formed number is
    // compared with the others. The cell's text is judged, not the value in the object.
    if (text.isEmpty())
        return vsMissing;
    if (!TAccessNumber::ValidValue(text))
        return vsInvalid;
    return FForm->FlowList()->GetBNumbers().IsNumberUnique(text, RowNumber(Row)) ? vsNormal : vsDuplicate;
}

int TAccessNrPanel::CellState(int Col, int Row)
{
    TAccessNumber *n = RowNumber(Row);
    auto *b = dynamic_cast<TBNumber *>(n);
    const QString text = FGrid->Cells(Col, Row);
    // In a row without a number object only the format counts; it is reported neither as missing
    // nor as duplicate.
    if (Col == anNumber)
        return n ? NumberColumnState(Col, Row) : TAccessNumber::ValidValue(text) ? vsNormal : vsInvalid;
    if (!n)
        return vsNormal;
    switch (Col) {
    case anEmergency:
        if (!b)
            return vsNormal;
        // An empty emergency number is an error only while its use is switched on.
        if (text.isEmpty())
            return b->ActivateRedirectNo() ? vsMissing : vsNormal;
        return TAccessNumber::ValidValue(text) ? vsNormal : vsInvalid;
    case anAlias:
        if (!b || text.isEmpty())
            return vsNormal;
        if (!TAccessNumber::ValidValue(text))
            return vsInvalid;
        return FForm->FlowList()->GetBNumbers().IsAliasUnique(text, b) ? vsNormal : vsDuplicate;
    case anPool:
        return b && text.isEmpty() ? vsMissing : vsNormal;
    case anFlow:
    case anObject:
        return n->StartObjectId() < 1 && (!b || b->Activated()) ? vsMissing : vsNormal;
    default:
        return vsNormal;
    }
}

// Draws the branch from a B-number to one of its A-numbers: an arm from the middle to the right
// edge, a line up to the row above, and one down if the group goes on. The last A-number thus ends
// in a corner.
void TAccessNrPanel::DrawANumberTree(QPainter &Painter, const QRect &Rect, int Row)
{
    auto *a = dynamic_cast<TANumber *>(RowNumber(Row));
    if (!a)
        return;
    const QPoint centre = Rect.center();
    Painter.save();
    Painter.setPen(QPen(FGrid->palette().color(QPalette::Mid), 1));
    Painter.drawLine(Rect.right(), centre.y(), centre.x(), centre.y());
    TAccessNumber *above = RowNumber(Row - 1);
    // Joined when the row above is the B-number itself or another of its A-numbers. Otherwise the
    // rows have been separated and a fading stub shows that the owner is elsewhere.
    const bool joined = above && (above == a->Owner() || above->Owner() == a->Owner());
    if (joined) {
        Painter.drawLine(centre.x(), Rect.top(), centre.x(), centre.y());
    } else {
        QLinearGradient fade(centre.x(), Rect.top(), centre.x(), centre.y());
        fade.setColorAt(0, Qt::transparent);
        fade.setColorAt(1, FGrid->palette().color(QPalette::Mid));
        Painter.setPen(QPen(QBrush(fade), 1));
        // In a row 20 pixels high the stub is 5 pixels long. It starts about half faded, because
        // the gradient spans the whole way from the top edge to the centre.
        Painter.drawLine(centre.x(), centre.y() - Rect.height() / 4, centre.x(), centre.y());
        Painter.setPen(QPen(FGrid->palette().color(QPalette::Mid), 1));
    }
    TAccessNumber *below = RowNumber(Row + 1);
    if (below && below != a && below->Owner() == a->Owner() && dynamic_cast<TANumber *>(below))
        Painter.drawLine(centre.x(), centre.y(), centre.x(), Rect.bottom());
    Painter.restore();
}

// --- Validation and saving ---

bool TAccessNrPanel::ValidateAccessNumbers()
{
    TRQGridFrame *g = FGrid;
    // Ends an open edit first, so that the value being typed is judged too.
    g->CommitEditor();
    bool found = false;
    int col = 0, row = 0;
    const TValueState state = g->FindInvalidCell(found, col, row);
    if (found) {
        const QString caption = g->Captions(col);
        const QString text = state == vsMissing     ? QStringLiteral("Missing value for %1").arg(caption)
                             : state == vsDuplicate ? QStringLiteral("Duplicate %1").arg(caption)
                                                    : QStringLiteral("Invalid value for %1").arg(caption);
        // OK takes the user into the faulty cell and Cancel leaves the grid alone; the validation
        // has failed either way.
        if (RunMessageBox(QMessageBox::Critical, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) ==
            QMessageBox::Ok)
            g->Edit(col, row);
        return false;
    }
    // Every assignment of the unsaved numbers through the value editor.
    TBNumberList &numbers = FForm->FlowList()->GetBNumbers();
    QList<TAccessNumber *> all;
    for (int i = 0; i < numbers.Count(); ++i) {
        TBNumber *b = numbers.GetItem(i);
        all << b;
        // A-numbers not loaded have not been edited here, so they are not read just for the check.
        for (int k = 0; b->ANumbersLoaded() && k < b->ANumbers()->Count(); ++k)
            all << b->ANumbers()->GetItem(k);
    }
    for (TAccessNumber *n : all) {
        if (n->IsSaved() || n->IsDeleted() || !n->Assignments())
            continue;
        TAssignmentList *list = n->Assignments();
        for (int i = 0; i < list->Count(); ++i) {
            TParamAssignment *a = list->GetAssignment(i);
            if (a->IsDeleted())
                continue;
            QString message;
            // The result is 0 for a good value and 2 for a missing one; the rest counts as
            // invalid. An assignment without a call parameter is treated as missing.
            const int result = a->CallParameter()
                                   ? TfmeCallParamEditor::ValidateText(a->CallParameter(), a->GetValue(), message)
                                   : 2;
            if (result == 0)
                continue;
            const QString text = result == 2 ? QStringLiteral("Missing value for %1").arg(QStringLiteral("Call parameter"))
                                             : QStringLiteral("Invalid value for %1").arg(QStringLiteral("Call parameter"));
            // Going to the number's row makes SelectionChanged load its assignments into the
            // frame. This must happen before the assignment's own row is looked up there.
            const int r = g->RowOf(n);
            if (r > 0)
                g->GoToCell(anNumber, r);
            const bool ok = RunMessageBox(QMessageBox::Critical, text, QMessageBox::Ok | QMessageBox::Cancel,
                                          QMessageBox::Ok) == QMessageBox::Ok;
            TRQGridFrame *ag = fraAssignments->rqgAssignments;
            const int ar = ag->RowOf(a);
            if (ar > 0) {
                ag->GoToCell(TDlgAssignmentFrame::acValue, ar);
                if (ok)
                    ag->Edit(TDlgAssignmentFrame::acValue, ar);
            }
            return false;
        }
    }
    return true;
}

bool TAccessNrPanel::NumbersSaved() const
{
    return FForm->FlowList()->GetBNumbers().IsSaved();
}

// Saves all numbers in one batch and returns the error texts, empty if there were none. The
// tidying below runs after a failure as well, because part of the numbers may have been saved or
// removed.
QString TAccessNrPanel::SaveNumbers()
{
    TBNumberList &numbers = FForm->FlowList()->GetBNumbers();
    TSaveFailures failures;
    QString text;
    try {
        numbers.SaveAllInBatch(false, &failures);
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    }
    for (const TSaveFailure &f : failures) {
        auto *n = dynamic_cast<TAccessNumber *>(f.Object);
        // What failed may be an object below a number rather than the number itself; the message
        // then names its owner.
        if (!n)
            n = f.Object ? dynamic_cast<TAccessNumber *>(f.Object->Owner()) : nullptr;
        const bool isA = dynamic_cast<TANumber *>(n) != nullptr;
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += (isA ? QStringLiteral("Error saving A-number %1: ") : QStringLiteral("Error saving B-number %1: "))
                    .arg(TRQObject::SafeValue(n)) +
                f.FaultText;
    }
    // Removed numbers leave the grid and the list; so do the A-number rows of a removed B-number, whose
    // A-numbers are freed with it.
    for (int r = FGrid->RowCount() - 1; r >= TRQGridFrame::FixedRows(); --r) {
        TAccessNumber *n = RowNumber(r);
        auto *owner = dynamic_cast<TANumber *>(n) ? dynamic_cast<TBNumber *>(n->Owner()) : nullptr;
        // IsRemoved decides, not IsDeleted: a number that is still only marked for deletion keeps
        // its row.
        if (n && (n->IsRemoved() || (owner && owner->IsRemoved())))
            FGrid->DelRow(r);
    }
    // Those the find bar hides as well: their rows would come back holding the freed numbers.
    QList<TRQObject *> gone;
    for (const TGridRow &row : FGrid->HiddenRows()) {
        auto *n = dynamic_cast<TAccessNumber *>(row.Obj);
        auto *owner = dynamic_cast<TANumber *>(n) ? dynamic_cast<TBNumber *>(n->Owner()) : nullptr;
        if (n && (n->IsRemoved() || (owner && owner->IsRemoved())))
            gone << n;
    }
    for (TRQObject *n : gone)
        FGrid->DelObject(n);
    // The objects are deleted only now that no visible or hidden row refers to them, since
    // RowNumber would otherwise cast a freed pointer. The loop runs backwards because DeleteIndex
    // moves the later entries.
    for (int i = numbers.Count() - 1; i >= 0; --i) {
        TBNumber *b = numbers.GetItem(i);
        if (b->IsRemoved()) {
            numbers.DeleteIndex(i);
            delete b;
        } else {
            // A B-number that stays may have lost single A-numbers, whose rows have already gone
            // above.
            b->PurgeRemovedANumbers();
        }
    }
    FGrid->Invalidate();
    // The frame may still refer to the assignments of a number that was just deleted, so it is
    // loaded again for the current row.
    ShowAssignments();
    return text;
}
