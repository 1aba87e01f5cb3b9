/*
 * Runs a modal window with tabs for the entrances, menu choices and task types of an organisation
 * area, edited in grids and written to the database. OpenOnTab and changes of tab or area lead to
 * LoadTab, which reads the lists and hands them to the tab's TListEditor; SaveChanges commits the
 * open cell, validates the rows and saves them. The lists own the objects and the grids show
 * pointers to them, so a row leaves its grid before its object is freed. FLoadedTag tells
 * SaveChanges which list to work on, and FPanelTask is the task type shown in the sub area panel.
 */
#include "entrmenutaskfrm.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "connection/session/rights.h"
#include "flows/callflowitems.h"
#include "model/entrance.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/imagelists.h"
#include "shell/kit/importmapper.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/sellistframe.h"
#include "users/gui/areasubareas.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

template <typename... Args> QString EmtFmt(const QString &Text, const Args &...Values)
{
    return messagedialogs_detail::Format(Text, Values...);
}

const QString EmtSubAreaWarning = QStringLiteral(
    "This task type has assigned sub areas.\r\nDeleting the task or removing all sub areas from it may cause "
    "information leakage (\"Personal Data Breach\").");
// CellHint indexes this by UsedInCallFlow: 0 gives the sub area warning, 1 the call flow text. The
// array has to stay below EmtSubAreaWarning, which its first element copies during static
// initialisation.
const QString EmtTaskInUse[2] = {
    EmtSubAreaWarning,
    QStringLiteral("This task type is used by a call flow and not be deleted unless disconnected from its call "
                   "flow in Quor Harnel.")};

// These casts are unchecked. Callers go by the tag of the grid the object came from, and a wrong
// tag would read the object as the wrong class.
TEntrance &EmtEntrance(TRQObject &Obj)
{
    return static_cast<TEntrance &>(Obj);
}
const TEntrance &EmtEntrance(const TRQObject &Obj)
{
    return static_cast<const TEntrance &>(Obj);
}
const TTask &EmtTask(const TRQObject &Obj)
{
    return static_cast<const TTask &>(Obj);
}

// A true answer has three effects: CanDeleteObject refuses the row, IconOf marks it, and CellState
// accepts its text without checking it.
bool EmtEntranceInUse(const TEntrance &E)
{
    return E.EmailEntrance() || E.ChatEntrance() || E.UsedInCallFlow();
}

// A new task type is left out even when sub areas are chosen for it, so it shows no warning icon
// and is deleted without the extra question.
bool EmtSavedWithSubAreas(const TTask &T)
{
    return !T.IsNew() && !T.SubAreas().isEmpty();
}

// Another object of the list with that key, ignoring case.
bool EmtKeyTaken(const TRQObjectList *List, const TRQObject *Self, const QString &Key)
{
    // Objects marked as deleted still hold their key; removed ones do not. With Self null, as
    // ImportRow passes it, no object is exempt from the comparison.
    for (TRQObject *o : *List)
        if (o != Self && !o->IsRemoved() && o->DBName().compare(Key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The name column of the entrance and menu-choice grids: the key is the name, unique in its list.
// List gives the grid's list of the moment (a new area reads a new one).
TEditorColumn EmtNameColumn(const QString &Caption, QLineEdit *Editor, std::function<const TRQObjectList *()> List,
                            std::function<bool(const TRQObject &)> CanEdit)
{
    TEditorColumn name;
    name.Caption = Caption;
    name.Editor = Editor;
    name.Elastic = 1;
    name.Text = [](const TRQObject &o) { return o.DBName(); };
    name.CanEdit = std::move(CanEdit);
    // Syntax is checked before uniqueness, so a name that fails both gets the syntax message.
    name.Rule = [List](const TRQObject &o, const QString &v, QString &Err) {
        TSyntaxErrorInfo info;
        if (!EntranceNames::Valid(v, info)) {
            Err = info.Msg;
            return false;
        }
        if (EmtKeyTaken(List(), &o, v)) {
            Err = EmtFmt(QStringLiteral("The name \"%1\" is already in use."), v);
            return false;
        }
        return true;
    };
    // Key and shown name are written together, because the column shows and checks DBName while
    // the message about kept deletions uses GuiName.
    name.Write = [](TRQObject &o, const QString &v) {
        o.SetDBName(v);
        o.SetGuiName(v);
    };
    return name;
}

// Unlike EmtKeyTaken, this compares the shown name and respects case: with "Mail" in the list,
// "mail" still counts as free.
bool EmtNameTaken(const TRQObjectList *List, const TRQObject *Self, const QString &Name)
{
    for (TRQObject *o : *List)
        if (o != Self && !o->IsRemoved() && o->GuiName() == Name)
            return true;
    return false;
}

// A line edit's typing filter: the characters Keep refuses are dropped (with a beep), the caret stays
// behind the characters that stood before it.
void EmtFilterTyping(QLineEdit *Edit, std::function<bool(const QString &Kept, QChar C)> Keep)
{
    // The handler gets the whole text after each edit, so pasted text is filtered too. Keep is
    // given what was accepted so far, which lets a rule depend on the position.
    QObject::connect(Edit, &QLineEdit::textEdited, Edit, [Edit, Keep](const QString &Text) {
        QString kept;
        const int oldCaret = Edit->cursorPosition();
        int caret = oldCaret;
        // A blank typed in front of "ab" gives " ab" with the caret at 1. The name edits refuse
        // it, so kept is "ab" and the caret returns to 0.
        for (int i = 0; i < Text.size(); ++i) {
            if (Keep(kept, Text.at(i)))
                kept += Text.at(i);
            else if (i < oldCaret)
                --caret;
        }
        if (kept != Text) {
            Edit->setText(kept);
            Edit->setCursorPosition(caret);
            QApplication::beep();
        }
    });
}

bool EmtIdChar(QChar C)
{
    return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || C == u'_';
}

// Refused are the codes below 32, 127 to 160, 173 (the soft hyphen) and everything above 255.
bool EmtTaskNameChar(QChar C)
{
    const ushort c = C.unicode();
    return (c >= 32 && c <= 126) || (c >= 161 && c <= 172) || (c >= 174 && c <= 255);
}

// Whether the pointer of a hint is over the icon at the right end of its cell.
bool EmtOverIcon(const TGridHintInfo &Info)
{
    // With an icon 16 pixels wide and a cell whose right edge is 199, positions from 181 on count
    // as over the icon.
    const int iconWidth = IconList()->ilMisc16x16.ImageSize().width() + 2;
    QWidget *area = QApplication::widgetAt(Info.HintPos);
    // With no widget of the application under the point, the answer is yes, so CellHint explains
    // the icon if the cell has one.
    if (!area)
        return true;
    return area->mapFromGlobal(Info.HintPos).x() >= Info.CursorRect.right() - iconWidth;
}

// Names joined by commas; a name holding a blank, a comma or a quote is quoted.
QString EmtCommaText(QStringList Names)
{
    // Sorting comes before quoting, so the added quotes do not influence the order. The names b,
    // c"d and a b give "a b",b,"c""d". Names is a copy, so the caller's list stays as it was.
    std::sort(Names.begin(), Names.end());
    for (QString &n : Names)
        if (n.contains(u' ') || n.contains(u',') || n.contains(u'"'))
            n = u'"' + QString(n).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return Names.join(u',');
}

} // namespace

// ---- TEntrMenuTaskGrid ------------------------------------------------------------------------------

void TEntrMenuTaskGrid::GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow)
{
    // The base class paints first, which puts the icon on top of the cell's background and text.
    TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
    if (!IconOf || ARow < FixedRows())
        return;
    const QPixmap icon = IconOf(ACol, ARow);
    if (icon.isNull())
        return;
    const QSize size = IconList()->ilMisc16x16.ImageSize();
    // moveCenter sets both axes and moveRight then replaces the horizontal one, so the icon is
    // centred in height and ends one pixel before the cell's right edge: with an edge of 99 its
    // last column is 98.
    QRect r(QPoint(0, 0), size);
    r.moveCenter(Option.rect.center());
    r.moveRight(Option.rect.right() - 1);
    Painter->drawPixmap(r, icon);
}

void TEntrMenuTaskGrid::DoGetDisplayText(int ACol, int ARow, const QRect &Rect, TGridDrawState State, QString &Text)
{
    TRQGridFrame::DoGetDisplayText(ACol, ARow, Rect, State, Text);
    if (IconOf && ARow >= FixedRows() && !IconOf(ACol, ARow).isNull()) {
        // The text keeps clear of the icon, cut with an ellipsis.
        QRect textRect = Rect.adjusted(0, 0, -IconSlot, 0);
        FitCellText(fontMetrics(), textRect, Text, false);
    }
}

// Adds the same IconSlot that DoGetDisplayText takes off the text's width, so a column fitted to
// its cells has room for both text and icon. The two must change together, or text that was
// measured to fit would be cut.
void TEntrMenuTaskGrid::DoMeasureCell(int ACol, int ARow, QSize &Size)
{
    TRQGridFrame::DoMeasureCell(ACol, ARow, Size);
    if (IconOf && ARow >= FixedRows() && !IconOf(ACol, ARow).isNull())
        Size.setWidth(Size.width() + IconSlot);
}

// ---- TEntrMenuTaskFrm -------------------------------------------------------------------------------

TEntrMenuTaskFrm::TEntrMenuTaskFrm(QWidget *Owner) : TStandardForm(Owner)
{
    setObjectName(QStringLiteral("EntrMenuTaskFrm"));
    setWindowTitle(QStringLiteral("Entrances, menu choices and task types"));
    FAvailableSubs.SetShowMode(smGui);
    FSelectedSubs.SetShowMode(smGui);

    // What call flows use, once for the window's life.
    FCallFlowEntrances = std::make_unique<TCallFlowEntranceNameList>();
    FCallFlowTasks = std::make_unique<TCallFlowTaskList>();
    // FSubAreaFunction switches the whole sub area feature: the panel, the reaction to a new grid
    // selection and the write-back of the chosen sub areas all test it. It is looked up only when
    // the session is a TSessionRights.
    if (auto *rights = dynamic_cast<TSessionRights *>(&ModelSession()))
        FSubAreaFunction = rights->FindAccessFunction(QStringLiteral("ivByErrand"));
    // The sub areas of areas held whole, for the panel.
    if (FSubAreaFunction)
        LoadAreaSubAreas(ModelSession().GetAccessibleAreas());

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    pcMain = new QTabWidget(pnlMain);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    layout->addWidget(pcMain, 1);

    // Tabs must be added in the order of their tags: ActiveTag returns the tab index as the tag,
    // and shown and FBindings are indexed by it as well. A tab inserted in between would pair
    // grids with the wrong lists.
    auto makeTab = [this](const QString &Name, const QString &Caption, int Tag) {
        auto *tab = new QWidget(pcMain);
        tab->setObjectName(Name);
        tab->setProperty("Tag", Tag);
        pcMain->addTab(tab, Caption);
        return tab;
    };
    tsEntrance = makeTab(QStringLiteral("tsEntrance"), QStringLiteral("Entrances"), ttEntrance);
    tsMenu = makeTab(QStringLiteral("tsMenu"), QStringLiteral("Menu choices"), ttMenu);
    tsTask = makeTab(QStringLiteral("tsTask"), QStringLiteral("Task types"), ttTask);

    rqgEntrance = new TEntrMenuTaskGrid(tsEntrance);
    rqgEntrance->setObjectName(QStringLiteral("rqgEntrance"));
    (new QVBoxLayout(tsEntrance))->addWidget(rqgEntrance);
    rqgMenu = new TEntrMenuTaskGrid(tsMenu);
    rqgMenu->setObjectName(QStringLiteral("rqgMenu"));
    (new QVBoxLayout(tsMenu))->addWidget(rqgMenu);
    splTask = new QSplitter(Qt::Horizontal, tsTask);
    splTask->setObjectName(QStringLiteral("splTask"));
    (new QVBoxLayout(tsTask))->addWidget(splTask);
    rqgTask = new TEntrMenuTaskGrid(splTask);
    rqgTask->setObjectName(QStringLiteral("rqgTask"));
    splTask->addWidget(rqgTask);
    pnlSubAreas = new QWidget(splTask);
    pnlSubAreas->setObjectName(QStringLiteral("pnlSubAreas"));
    splTask->addWidget(pnlSubAreas);
    auto *subs = new QVBoxLayout(pnlSubAreas);
    subs->setContentsMargins(0, 0, 0, 0);
    lblSubAreas = new QLabel(pnlSubAreas);
    lblSubAreas->setObjectName(QStringLiteral("lblSubAreas"));
    subs->addWidget(lblSubAreas);
    slfSubAreas = new TSelListFrame(pnlSubAreas);
    slfSubAreas->setObjectName(QStringLiteral("slfSubAreas"));
    subs->addWidget(slfSubAreas, 1);
    splTask->setStretchFactor(0, 3);
    splTask->setStretchFactor(1, 2);

    edtEntranceName = new QLineEdit(rqgEntrance);
    edtEntranceName->setObjectName(QStringLiteral("edtEntranceName"));
    edtMenuName = new QLineEdit(rqgMenu);
    edtMenuName->setObjectName(QStringLiteral("edtMenuName"));
    edtTaskID = new QLineEdit(rqgTask);
    edtTaskID->setObjectName(QStringLiteral("edtTaskID"));
    // The two length limits act on typing. Imported values do not pass through these edits and
    // depend on ValidDBName and ValidGuiName instead.
    edtTaskID->setMaxLength(3);
    edtTaskName = new QLineEdit(rqgTask);
    edtTaskName->setObjectName(QStringLiteral("edtTaskName"));
    edtTaskName->setMaxLength(16);
    for (QLineEdit *e : {edtEntranceName, edtMenuName, edtTaskID, edtTaskName})
        e->hide();
    // Names never begin with a blank or a control character.
    for (QLineEdit *e : {edtEntranceName, edtMenuName})
        EmtFilterTyping(e, [](const QString &Kept, QChar C) { return !Kept.isEmpty() || C.unicode() > 32; });
    EmtFilterTyping(edtTaskID, [](const QString &, QChar C) { return EmtIdChar(C); });
    EmtFilterTyping(edtTaskName, [](const QString &, QChar C) { return EmtTaskNameChar(C); });

    SetUpSubAreaPanel();

    // Each tab only for an owner of its access function.
    const TModelSession &session = ModelSession();
    // A tab without access is not only hidden: its set-up method is skipped too, so it has no
    // binding and LoadTab returns early for it.
    const bool shown[3] = {session.HasAccess(alOwn, QStringLiteral("entrance")),
                           session.HasAccess(alOwn, QStringLiteral("menu")),
                           session.HasAccess(alOwn, QStringLiteral("errand"))};
    for (int tag = 0; tag < 3; ++tag)
        pcMain->setTabVisible(tag, shown[tag]);
    if (shown[ttEntrance])
        SetUpEntranceGrid();
    if (shown[ttMenu])
        SetUpMenuGrid();
    if (shown[ttTask])
        SetUpTaskGrid();
    // The first permitted tab is selected before currentChanged is connected, so the constructor
    // reads no list. The first load comes from OpenOnTab.
    for (int tag = 0; tag < 3; ++tag)
        if (shown[tag]) {
            pcMain->setCurrentIndex(tag);
            break;
        }
    FShownIndex = pcMain->currentIndex();
    connect(pcMain, &QTabWidget::currentChanged, this, [this](int Index) { TabChanged(Index); });

    // A change that is already refused asks no second question. Otherwise the area changes only if
    // SaveChanges agrees, because the LoadTab that follows replaces the rows of the old area.
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) {
        if (Allow)
            Allow = SaveChanges(true);
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool) { LoadTab(); };
    // OK saves without asking. When something could not be saved, the modal result goes back to 0,
    // so that the user can correct the row.
    SetClickHandler(btnOK, [this] {
        if (!SaveChanges(false))
            SetModalResult(0);
    });
}

TEntrMenuTaskFrm::~TEntrMenuTaskFrm()
{
    // The focus watch goes first, because hiding editors and destroying widgets can move the
    // focus, and its handler would then call ApplySubAreas on a form that is being taken down.
    disconnect(FFocusWatch);
    slfSubAreas->Clear();
    for (TEntrMenuTaskGrid *g : {rqgEntrance, rqgMenu, rqgTask}) {
        g->HideEditor();
        g->Clear();
    }
    // The lists are members and are freed before the base class destroys the child widgets.
    // Clearing the grids and detaching the bindings here keeps them from holding pointers to freed
    // objects in between.
    for (TListEditor *b : FBindings)
        if (b)
            b->SetList(nullptr);
}

TOrgArea *TEntrMenuTaskFrm::Area() const
{
    return AreaFilter->OrgArea();
}

int TEntrMenuTaskFrm::ActiveTag() const
{
    return pcMain->currentIndex();
}

// Any tag other than ttEntrance and ttMenu gives the task grid, even -1, so SaveChanges tests for
// a negative tag before it calls this.
TRQGridFrame *TEntrMenuTaskFrm::GridOf(int Tag) const
{
    switch (Tag) {
    case ttEntrance:
        return rqgEntrance;
    case ttMenu:
        return rqgMenu;
    default:
        return rqgTask;
    }
}

// Null for a tag outside 0 to 2 and for a tab whose set-up method did not run for lack of access.
TListEditor *TEntrMenuTaskFrm::BindingOf(int Tag) const
{
    return Tag >= 0 && Tag < 3 ? FBindings[Tag] : nullptr;
}

// Null until LoadTab has created the list in question; SaveChanges takes that as nothing to save.
TRQObjectList *TEntrMenuTaskFrm::ListOf(int Tag) const
{
    switch (Tag) {
    case ttEntrance:
        return FEntrances.get();
    case ttMenu:
        return FMenus.get();
    case ttTask:
        return FTasks.get();
    default:
        return nullptr;
    }
}

// Null on the blank row and when the grid has no current object. RefreshSubAreas then disables the
// panel.
TTask *TEntrMenuTaskFrm::CurrentTask() const
{
    return dynamic_cast<TTask *>(rqgTask->RQObject());
}

// ---- Grids ------------------------------------------------------------------------------------------

void TEntrMenuTaskFrm::SetUpEntranceGrid()
{
    auto *b = FBindings[ttEntrance] = new TListEditor(rqgEntrance);
    b->FreeObject = [](TRQObject *) {}; // the list owns its objects and frees what leaves it
    // Area() is read when the row is created, so a new entrance belongs to the area selected at
    // that moment and not to the one from set-up time.
    b->CreateObject = [this] { return new TEntrance(Area(), QString(), QStringLiteral("open")); };
    b->CanDelete = [this](const TRQObject &o) { return CanDeleteObject(ttEntrance, o); };
    // An entrance can be renamed until it is saved, and an e-mail entrance not at all.
    b->SetColumns({EmtNameColumn(QStringLiteral("Entrance"), edtEntranceName,
                                 [this]() -> const TRQObjectList * { return FEntrances.get(); },
                                 [](const TRQObject &o) { return o.IsNew() && !EmtEntrance(o).EmailEntrance(); })});
    rqgEntrance->SetButtonsMode(gbmOpen);
    rqgEntrance->IconOf = [this](int ACol, int ARow) { return IconOf(ttEntrance, ACol, ARow); };
    rqgEntrance->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        State = CellState(ttEntrance, ACol, ARow);
    };
    // When CellHint has nothing to say, the hint text the grid came with is left in place.
    rqgEntrance->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        const QString hint = CellHint(ttEntrance, ACol, ARow, EmtOverIcon(Info));
        if (!hint.isEmpty())
            Info.HintStr = hint;
    };
    rqgEntrance->SetOnExport([this](TRQGridFrame *) { ExportGrid(ttEntrance); });
    SetUpImport(ttEntrance);
}

void TEntrMenuTaskFrm::SetUpMenuGrid()
{
    // Menu choices have no check for use in a call flow, so CanDelete and OnCellHint are not set.
    // IconOf stays unset as well, which makes TEntrMenuTaskGrid paint and measure these cells like
    // its base class.
    auto *b = FBindings[ttMenu] = new TListEditor(rqgMenu);
    b->FreeObject = [](TRQObject *) {}; // the list owns its objects and frees what leaves it
    b->CreateObject = [this] { return new TMenu(Area(), QString(), QStringLiteral("open")); };
    b->SetColumns({EmtNameColumn(QStringLiteral("Menu choice"), edtMenuName,
                                 [this]() -> const TRQObjectList * { return FMenus.get(); },
                                 [](const TRQObject &o) { return o.IsNew(); })});
    rqgMenu->SetButtonsMode(gbmOpen);
    rqgMenu->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        State = CellState(ttMenu, ACol, ARow);
    };
    rqgMenu->SetOnExport([this](TRQGridFrame *) { ExportGrid(ttMenu); });
    SetUpImport(ttMenu);
}

void TEntrMenuTaskFrm::SetUpTaskGrid()
{
    auto *b = FBindings[ttTask] = new TListEditor(rqgTask);
    b->FreeObject = [](TRQObject *) {}; // the list owns its objects and frees what leaves it
    b->CreateObject = [this] {
        return new TTask(QString(), QString(), Area(), FTasks.get(), -1, -1, true);
    };
    b->CanDelete = [this](const TRQObject &o) { return CanDeleteObject(ttTask, o); };
    TEditorColumn id;
    id.Caption = QStringLiteral("ID");
    id.Editor = edtTaskID;
    id.Text = [](const TRQObject &o) { return o.DBName(); };
    // The ID is the key in the database, so it can be edited only until the task type is saved.
    id.CanEdit = [](const TRQObject &o) { return o.IsNew(); };
    id.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        TSyntaxErrorInfo info;
        if (!TTask::ValidDBName(v, info)) {
            Err = info.Msg;
            return false;
        }
        if (EmtKeyTaken(FTasks.get(), &o, v)) {
            Err = EmtFmt(QStringLiteral("The name \"%1\" is already in use."), v);
            return false;
        }
        return true;
    };
    id.Write = [this](TRQObject &o, const QString &v) {
        o.SetDBName(v);
        TSyntaxErrorInfo info;
        if (!TTask::ValidGuiName(o.GuiName(), info)) {
            // A new task type needs its name next.
            rqgTask->EditLater(&o, 1);
        }
    };
    TEditorColumn name;
    name.Caption = QStringLiteral("Task type");
    name.Editor = edtTaskName;
    name.Elastic = 1;
    name.Text = [](const TRQObject &o) { return o.GuiName(); };
    // A new row can be named at any time, even before it has an ID. A saved one can be renamed
    // unless it is marked as deleted or its ID fails the syntax check.
    name.CanEdit = [](const TRQObject &o) {
        TSyntaxErrorInfo info;
        return o.IsNew() || (!o.IsDeleted() && TTask::ValidDBName(o.DBName(), info));
    };
    name.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        TSyntaxErrorInfo info;
        if (!TTask::ValidGuiName(v, info)) {
            Err = info.Msg;
            return false;
        }
        if (EmtNameTaken(FTasks.get(), &o, v)) {
            Err = QStringLiteral("The name already exists.");
            return false;
        }
        return true;
    };
    name.Write = [](TRQObject &o, const QString &v) { o.SetGuiName(v); };
    // The order is relied on elsewhere: CellState treats column 0 as the ID, IconOf paints in
    // column 1, and the ID's Write sends the user on to column 1.
    b->SetColumns({id, name});
    rqgTask->SetButtonsMode(gbmOpen);
    rqgTask->IconOf = [this](int ACol, int ARow) { return IconOf(ttTask, ACol, ARow); };
    rqgTask->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        State = CellState(ttTask, ACol, ARow);
    };
    rqgTask->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        const QString hint = CellHint(ttTask, ACol, ARow, EmtOverIcon(Info));
        if (!hint.isEmpty())
            Info.HintStr = hint;
    };
    rqgTask->SetOnExport([this](TRQGridFrame *) { ExportGrid(ttTask); });
    SetUpImport(ttTask);
    // A saved task type with sub areas is deleted only after the question.
    const TDelEvent bindingDelete = rqgTask->OnDel();
    // This wraps the delete handler the binding installed, so it has to be set after the binding
    // is created. The question comes in the call with Query false; answering No sets daNone and
    // the binding does not hear of the deletion. Other rows, the blank one included, go straight
    // through to it.
    rqgTask->SetOnDel([this, bindingDelete](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        if (!Query) {
            if (const TTask *task = dynamic_cast<TTask *>(rqgTask->RQObjects(ARow));
                task && EmtSavedWithSubAreas(*task) && !AskDeleteTask(*task)) {
                Action = daNone;
                return;
            }
        }
        bindingDelete(Sender, ARow, Query, Action);
    });
    // Selection changes matter only to the sub area panel, which SetUpSubAreaPanel has hidden when
    // there is no access function.
    if (FSubAreaFunction) {
        rqgTask->OnSelChanged = [this](TRQGridFrame *) { RefreshSubAreas(); };
        rqgTask->SetSplitter(splTask, QString());
    }
}

// The bindings ask this when a row is to be deleted. It relies on the marks set while loading;
// KeepUsedDeletions looks the names up once more at save time.
bool TEntrMenuTaskFrm::CanDeleteObject(int Tag, const TRQObject &Obj) const
{
    if (Tag == ttEntrance)
        return !EmtEntranceInUse(EmtEntrance(Obj));
    if (Tag == ttTask)
        return !EmtTask(Obj).UsedInCallFlow();
    return true;
}

// No is the default button, so pressing Enter by habit keeps the task type.
bool TEntrMenuTaskFrm::AskDeleteTask(const TTask &) const
{
    return RunMessageBox(QMessageBox::Warning,
                         EmtSubAreaWarning + QStringLiteral("\r\n") +
                             QStringLiteral("Are sure you want to delete the task type?"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// The single judgement of a cell: the grids use it to mark values, CellHint to word its text and
// ValidateGrid to stop a save. A new rule added here therefore takes effect in all three. The
// blank row has no object and counts as normal.
TValueState TEntrMenuTaskFrm::CellState(int Tag, int ACol, int ARow) const
{
    TRQGridFrame *grid = GridOf(Tag);
    TRQObject *obj = grid->RQObjects(ARow);
    if (!obj)
        return vsNormal;
    const QString text = grid->Cells(ACol, ARow);
    TSyntaxErrorInfo info;
    switch (Tag) {
    case ttEntrance: {
        const TEntrance &e = EmtEntrance(*obj);
        // This test comes before the others, so the name of an e-mail, chat or call flow entrance
        // cannot hold up a save, whatever it looks like.
        if (EmtEntranceInUse(e))
            return vsNormal;
        if (text.isEmpty())
            return vsMissing;
        if (!EntranceNames::Valid(text, info))
            return vsInvalid;
        // Duplicates are looked for on new rows alone, since the name of a saved entrance cannot
        // be edited.
        if (e.IsNew() && EmtKeyTaken(FEntrances.get(), obj, text))
            return vsInvalid;
        return vsNormal;
    }
    case ttMenu:
        if (text.isEmpty())
            return vsMissing;
        return EntranceNames::Valid(text, info) ? vsNormal : vsInvalid;
    default:
        if (text.isEmpty())
            return vsMissing;
        // Column 0 is the key, with its own syntax and the search for duplicates. The name column
        // below is checked for syntax only; its uniqueness is tested by the column's Rule when a
        // value is entered.
        if (ACol == 0) {
            if (!TTask::ValidDBName(text, info))
                return vsInvalid;
            if (obj->IsNew() && EmtKeyTaken(FTasks.get(), obj, text))
                return vsInvalid;
            return vsNormal;
        }
        return TTask::ValidGuiName(text, info) ? vsNormal : vsInvalid;
    }
}

QPixmap TEntrMenuTaskFrm::IconOf(int Tag, int ACol, int ARow) const
{
    const TRQObject *obj = GridOf(Tag)->RQObjects(ARow);
    if (!obj)
        return {};
    if (Tag == ttEntrance)
        return EmtEntranceInUse(EmtEntrance(*obj)) ? IconList()->ilMisc16x16.Image(0) : QPixmap();
    if (Tag == ttTask && ACol == 1) {
        const TTask &t = EmtTask(*obj);
        // Use in a call flow goes before sub areas when both apply, in step with the text CellHint
        // picks for the icon.
        if (t.UsedInCallFlow())
            return IconList()->ilMisc16x16.Image(0);
        if (EmtSavedWithSubAreas(t))
            return IconList()->ilHintIcons.Image(2);
    }
    return {};
}

QString TEntrMenuTaskFrm::CellHint(int Tag, int ACol, int ARow, bool OverIcon) const
{
    TRQGridFrame *grid = GridOf(Tag);
    const TRQObject *obj = grid->RQObjects(ARow);
    if (!obj)
        return {};
    // OverIcon tells only where the pointer is, so the cell must also have an icon. In the rest of
    // the cell the hint is about the value.
    if (OverIcon && !IconOf(Tag, ACol, ARow).isNull()) {
        // Over the icon: why the row cannot go.
        if (Tag == ttEntrance) {
            const TEntrance &e = EmtEntrance(*obj);
            if (e.EmailEntrance())
                return QStringLiteral("E-mail entrances cannot be deleted here.\r\nTo delete it, you must delete "
                                      "the\r\ne-mail account.");
            if (e.ChatEntrance())
                return QStringLiteral("Chat entrances cannot be deleted here.\r\nTo manage chat entrances, open "
                                      "the chat entrances form.");
            return QStringLiteral("This entrance is used by a call flow and can not be deleted unless "
                                  "disconnected from its call flow in Quor Harnel.");
        }
        return EmtTaskInUse[EmtTask(*obj).UsedInCallFlow() ? 1 : 0];
    }
    const TValueState state = CellState(Tag, ACol, ARow);
    const QString caption = grid->Captions(ACol);
    if (state == vsMissing)
        return EmtFmt(QStringLiteral("Missing value for %1"), caption);
    if (state != vsInvalid)
        return {};
    TSyntaxErrorInfo info;
    // A task type ID that passes ValidDBName and is still vsInvalid must be a duplicate, as
    // CellState makes no other test on it.
    if (Tag == ttEntrance || (Tag == ttTask && ACol == 0 && TTask::ValidDBName(grid->Cells(ACol, ARow), info)))
        return EmtFmt(QStringLiteral("The name \"%1\" is already in use."), grid->Cells(ACol, ARow));
    return EmtFmt(QStringLiteral("Invalid value for %1"), caption);
}

// ---- Sub areas --------------------------------------------------------------------------------------

void TEntrMenuTaskFrm::SetUpSubAreaPanel()
{
    // handle(1) is the bar in front of the splitter's second widget, so it is hidden together with
    // the panel. No handlers are connected in this case, and FFocusWatch stays unconnected.
    if (!FSubAreaFunction) {
        pnlSubAreas->hide();
        splTask->handle(1)->hide();
        return;
    }
    const QString label =
        EmtFmt(QStringLiteral("Sub areas for access function \"%1\""), FSubAreaFunction->ObjectClassGuiDescription());
    lblSubAreas->setText(label);
    lblSubAreas->setToolTip(label);
    slfSubAreas->SetAutoHide(false);
    slfSubAreas->SetAutoHideButton(false);
    slfSubAreas->SetShowValues(false);
    slfSubAreas->SetOrdered(false);
    slfSubAreas->SetNoTracking(true);
    // Asked for one sub area at a time; a refusal made earlier is kept.
    slfSubAreas->OnCanUnselect = [this](QObject *, TRQObject *Obj, bool &Allow, int) {
        Allow = Allow && CanUnselectSubArea(Obj);
    };
    slfSubAreas->OnUnselectList = [this](QObject *, const QList<TRQObject *> &List, bool &Allow, int) {
        TTask *task = FPanelTask;
        // The question comes only when the whole selection of a saved task type would go: with
        // three sub areas selected, removing two passes without it and removing all three asks.
        // The early return leaves Allow as it came in.
        if (!Allow || !task || task->IsNew() || List.size() < slfSubAreas->SelectedObjects().Count())
            return;
        Allow = RunMessageBox(QMessageBox::Warning,
                              EmtSubAreaWarning + QStringLiteral("\r\n") +
                                  QStringLiteral("Are sure you want to remove all sub areas from the task type?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    // The selection is written to the task type when the focus leaves the panel, not at each
    // click. Moves between widgets inside the panel are ignored, while a focus that goes nowhere,
    // with Now null, counts as leaving.
    FFocusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *Old, QWidget *Now) {
        if (Old && slfSubAreas->isAncestorOf(Old) && !(Now && slfSubAreas->isAncestorOf(Now)))
            ApplySubAreas();
    });
}

bool TEntrMenuTaskFrm::CanUnselectSubArea(TRQObject *SubArea) const
{
    // A sub area the area does not hold cannot be taken off the task type. The last one selected
    // can go only if the area has all sub areas; otherwise a selection of two may shrink to one
    // but not to none.
    TOrgArea *area = Area();
    if (!area || !area->SubAreas().Contains(SubArea))
        return false;
    return area->AllSubAreas() || slfSubAreas->SelectedObjects().Count() > 1;
}

void TEntrMenuTaskFrm::RefreshSubAreas()
{
    if (!FSubAreaFunction)
        return;
    // This must come before FPanelTask changes: the panel still shows the previous task type's
    // selection, which would otherwise be lost or end up on the wrong task type.
    ApplySubAreas();
    TTask *task = CurrentTask();
    FPanelTask = task;
    pnlSubAreas->setEnabled(task != nullptr);
    FAvailableSubs.Clear();
    FSelectedSubs.Clear();
    if (task) {
        for (TRQObject *s : task->SubAreas())
            FSelectedSubs.Add(s);
        // Sub areas the task type already has were put on the selected side above, even deleted
        // ones or ones from outside the area. The available side gets the rest of the area's sub
        // areas, without the deleted ones.
        if (TOrgArea *area = Area())
            for (TRQObject *s : area->SubAreas())
                if (!s->IsDeleted() && !FSelectedSubs.Contains(s))
                    FAvailableSubs.Add(s);
    }
    slfSubAreas->Load(&FAvailableSubs, &FSelectedSubs);
}

void TEntrMenuTaskFrm::ApplySubAreas()
{
    // FPanelTask may be a task type that is no longer in the list, so its membership is checked
    // before the object is used.
    TTask *task = FPanelTask;
    if (!FSubAreaFunction || !task || !FTasks || FTasks->IndexOfObject(task) < 0)
        return;
    QList<TRQObject *> selected;
    for (TRQObject *s : slfSubAreas->SelectedObjects())
        selected << s;
    QList<TRQObject *> now = task->SubAreas();
    // Both lists are sorted by address so that they compare as sets. The same sub areas in another
    // order count as no change, and SetSubAreas is not called for a task type the user did not
    // alter.
    auto byPtr = [](TRQObject *a, TRQObject *b) { return a < b; };
    QList<TRQObject *> a = selected, b = now;
    std::sort(a.begin(), a.end(), byPtr);
    std::sort(b.begin(), b.end(), byPtr);
    if (a == b)
        return;
    task->SetSubAreas(selected);
    if (FBindings[ttTask])
        FBindings[ttTask]->RefreshObject(task);
    rqgTask->InvalidateRow(rqgTask->RowOf(task));
}

// ---- Loading ----------------------------------------------------------------------------------------

void TEntrMenuTaskFrm::OpenOnTab(const QString &TabName)
{
    int index = -1;
    if (TabName == QLatin1String("errand"))
        index = ttTask;
    else if (TabName == QLatin1String("entrance"))
        index = ttEntrance;
    else if (TabName == QLatin1String("menu"))
        index = ttMenu;
    // An unknown name, a hidden tab and the tab already in front all load the current tab
    // directly. For the last of these, setCurrentIndex would emit no currentChanged and nothing
    // would be read.
    if (index < 0 || !pcMain->isTabVisible(index) || index == pcMain->currentIndex())
        LoadTab();
    else
        pcMain->setCurrentIndex(index); // loaded by the tab change
}

int TEntrMenuTaskFrm::ShowModalOnTab(const QString &TabName)
{
    OpenOnTab(TabName);
    return exec();
}

void TEntrMenuTaskFrm::TabChanged(int Index)
{
    if (FSwitching)
        return;
    const int old = FShownIndex;
    // By the time this signal arrives the new tab is already in front. The old one is brought back
    // with signals blocked, so that the question and any faulty cell appear over the rows they
    // concern. A tab that was not loaded has nothing to ask about.
    if (old >= 0 && old != Index && FLoadedTag == old) {
        // The tab that was shown keeps its changes only when they are saved or dropped.
        pcMain->blockSignals(true);
        pcMain->setCurrentIndex(old);
        pcMain->blockSignals(false);
        const bool go = SaveChanges(true);
        // This move does emit currentChanged, and FSwitching makes the nested call return at once.
        // When the user stays, FShownIndex keeps the old tab and nothing is reloaded, so the
        // unsaved rows survive.
        FSwitching = true;
        pcMain->setCurrentIndex(go ? Index : old);
        FSwitching = false;
        if (!go)
            return;
    }
    FShownIndex = Index;
    LoadTab();
}

// Reads the current area's data anew and drops what the list held, so pending changes have to be
// settled through SaveChanges beforehand. After a failed read the error is shown, and the grid is
// still filled with whatever the list then holds.
void TEntrMenuTaskFrm::LoadTab()
{
    const int tag = ActiveTag();
    TListEditor *binding = BindingOf(tag);
    if (!binding)
        return;
    TRQGridFrame *grid = GridOf(tag);
    TOrgArea *area = Area();
    // The panel is emptied and FPanelTask reset before the list is read again, so neither keeps a
    // pointer to a task type of the old contents.
    if (tag == ttTask) {
        ApplySubAreas();
        FPanelTask = nullptr;
        slfSubAreas->Clear();
    }
    // The other tabs show nothing while this one's lists are read (they share the entrances).
    for (TEntrMenuTaskGrid *g : {rqgEntrance, rqgMenu, rqgTask}) {
        g->HideEditor();
        if (g != grid)
            g->Clear();
    }
    // The rows are cleared before the read because they point to objects the read replaces.
    // BeginUpdate holds until the grid has been filled again.
    grid->BeginUpdate();
    grid->Clear();
    try {
        switch (tag) {
        case ttEntrance:
            if (!FEntrances)
                FEntrances = std::make_unique<TEntranceList>(area);
            else
                FEntrances->LoadFromDB(area);
            // The marks sit on the objects just read, so they have to be set again after each
            // load.
            FEntrances->MarkCallFlowUse(*FCallFlowEntrances);
            break;
        case ttMenu:
            if (!FMenus)
                FMenus = std::make_unique<TMenuList>(area);
            else
                FMenus->LoadFromDB(area);
            break;
        default:
            if (!FTasks)
                FTasks = std::make_unique<TTaskList>();
            // A call flow reaches a task type through one of the area's entrances.
            if (FCallFlowTasks->Count() > 0) {
                if (!FEntrances)
                    FEntrances = std::make_unique<TEntranceList>(area);
                else
                    FEntrances->LoadFromDB(area);
            }
            FTasks->LoadFromDB(area);
            // This needs both lists freshly read for the same area, which is why the entrances are
            // loaded before the task types when any call flow uses a task type.
            if (FCallFlowTasks->Count() > 0)
                FTasks->MarkCallFlowUse(FCallFlowTasks.get(), FEntrances.get());
            break;
        }
    } catch (const std::exception &e) {
        RunMessageBox(QMessageBox::Critical, GetExceptionMessage(e), QMessageBox::Ok, QMessageBox::Ok);
    }
    FLoadedTag = tag;
    binding->SetList(ListOf(tag));
    binding->Fill(true);
    grid->EndUpdate(true);
    grid->FitColumns(true, true);
    if (tag == ttTask)
        RefreshSubAreas();
}

// ---- Saving -----------------------------------------------------------------------------------------

bool TEntrMenuTaskFrm::ValidateGrid(int Tag)
{
    TRQGridFrame *grid = GridOf(Tag);
    for (int row = grid->FixedRows(); row < grid->RowCount(); ++row) {
        TRQObject *obj = grid->RQObjects(row);
        // Only new and changed rows are examined, so an old value that would fail the check does
        // not stand in the way of saving other rows.
        if (!obj || !(obj->IsNew() || obj->IsChanged()))
            continue;
        for (int col = grid->FixedCols(); col < grid->ColCount(); ++col) {
            const TValueState state = CellState(Tag, col, row);
            if (state == vsNormal)
                continue;
            // The search ends at the first faulty cell. It is selected before the message box
            // appears, so the user sees which one is meant, and opened for editing afterwards.
            grid->GoToCell(col, row);
            RunMessageBox(QMessageBox::Critical,
                          EmtFmt(state == vsMissing ? QStringLiteral("Missing value for %1")
                                                    : QStringLiteral("Invalid value for %1"),
                                 grid->Captions(col)),
                          QMessageBox::Ok, QMessageBox::Ok);
            if (grid->isVisible())
                grid->Edit(col, row);
            return false;
        }
    }
    return true;
}

// Takes back deletions of entrances and task types whose names are used in a call flow, and
// returns them so that SaveChanges can list them. It must run before the save, which would
// otherwise send these deletions to the server.
QList<TRQObject *> TEntrMenuTaskFrm::KeepUsedDeletions(int Tag)
{
    QList<TRQObject *> kept;
    TRQObjectList *list = ListOf(Tag);
    if (Tag == ttTask && FCallFlowTasks->Count() > 0) {
        for (TRQObject *o : *list)
            if (o->IsDeleted() && !o->IsRemoved() && TCallFlowTaskList::IsUsedInFlow(o->DBName()))
                kept << o;
    } else if (Tag == ttEntrance && FCallFlowEntrances->Count() > 0) {
        for (TRQObject *o : *list)
            if (o->IsDeleted() && !o->IsRemoved() && TCallFlowEntranceNameList::IsUsedInFlow(o->DBName()))
                kept << o;
    }
    for (TRQObject *o : kept)
        o->SetSaved(); // not deleted after all
    return kept;
}

bool TEntrMenuTaskFrm::SaveTasks()
{
    // Unlike SaveOneByOne, this does not stop at the first refusal: the failures are collected and
    // shown together in one box.
    TSaveFailures failures;
    FTasks->SaveAllCollecting(failures);
    // Task types the server deleted leave the grid.
    QList<TRQObject *> gone;
    for (TRQObject *o : *FTasks)
        if (o->IsRemoved())
            gone << o;
    // Done before the objects are freed below, so that no pointer to a freed task type is left for
    // ApplySubAreas.
    if (gone.contains(FPanelTask))
        FPanelTask = nullptr;
    // The grid lets go of the row first, because Remove frees the object. The objects were
    // gathered beforehand so that the list is not changed while it is being walked.
    for (TRQObject *o : gone) {
        rqgTask->DelObject(o);
        FTasks->Remove(o); // the list frees it
    }
    FBindings[ttTask]->Refresh();
    if (failures.isEmpty())
        return true;
    QString text = QStringLiteral("The following errors occurred when saving:");
    for (const TSaveFailure &f : failures) {
        QString message = f.FaultText;
        QString what;
        // The object's state picks the sentence, with new tested before deleted and changed. A
        // failure without an object shows the bare fault text.
        if (const TRQObject *o = f.Object) {
            what = o->GetDisplayText();
            if (o->IsNew())
                message = EmtFmt(QStringLiteral("The object could not be created because: %1"), f.FaultText);
            else if (o->IsDeleted())
                message = EmtFmt(QStringLiteral("Could not be deleted because: %1"), f.FaultText);
            else if (o->IsChanged())
                message = EmtFmt(QStringLiteral("The change could not be saved because: %1"), f.FaultText);
        }
        text += QStringLiteral("\r\n") + what + QStringLiteral(" - ") + message;
    }
    RunMessageBox(QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
    // The cursor goes to the first failure that has an object, in the column it was in; later
    // failures are only named in the text.
    for (const TSaveFailure &f : failures)
        if (f.Object) {
            const int row = rqgTask->RowOf(f.Object);
            if (row > 0)
                rqgTask->GoToCell(rqgTask->Col(), row);
            break;
        }
    return false;
}

bool TEntrMenuTaskFrm::SaveOneByOne(int Tag)
{
    TRQGridFrame *grid = GridOf(Tag);
    TRQObjectList *list = ListOf(Tag);
    // From the first row on, as the administrator sees them.
    QList<TRQObject *> pending;
    // The objects are collected before any is saved, because a deletion takes its row out of the
    // grid and would shift the rows still to be visited.
    for (int row = grid->FixedRows(); row < grid->RowCount(); ++row)
        if (TRQObject *o = grid->RQObjects(row); o && !o->IsSaved() && !o->IsRemoved() && list->Contains(o))
            pending << o;
    for (TRQObject *o : pending) {
        try {
            // A deletion is sent only for an object the database already has; anything else goes
            // through SaveToDB, and its row is then refreshed.
            if (o->IsDeleted() && !o->IsNew()) {
                o->DelInDB();
                // Gone on the server: it leaves the window at once, so no later save repeats the call.
                grid->DelObject(o);
                list->Remove(o); // the list frees it
            } else {
                o->SaveToDB(true);
                FBindings[Tag]->RefreshObject(o);
            }
        } catch (const ERQDatabaseException &e) {
            // Saving ends at the first refusal. Rows saved before it stay saved and are skipped
            // next time, so a new attempt takes up the refused row and those after it.
            if (const int row = grid->RowOf(o); row > 0)
                grid->GoToCell(grid->Col(), row);
            RunMessageBox(QMessageBox::Critical,
                          EmtFmt(QStringLiteral("The change could not be saved because: %1"), e.Message()),
                          QMessageBox::Ok, QMessageBox::Ok);
            return false;
        } catch (const std::exception &e) {
            RunMessageBox(QMessageBox::Critical,
                          EmtFmt(QStringLiteral("The change could not be saved because: %1"),
                                 GetExceptionMessage(e)),
                          QMessageBox::Ok, QMessageBox::Ok);
            return false;
        }
    }
    return true;
}

bool TEntrMenuTaskFrm::SaveChanges(bool Ask)
{
    // FLoadedTag is used instead of ActiveTag, since the rows at stake are those last loaded,
    // whichever tab is in front.
    const int tag = FLoadedTag;
    TRQObjectList *list = ListOf(tag);
    TRQGridFrame *grid = tag >= 0 ? GridOf(tag) : nullptr;
    if (!list || !grid)
        return true;
    // The open cell and the sub area selection are written to their objects first; otherwise the
    // test below would miss a change the user has just made.
    grid->CommitEditor();
    if (tag == ttTask)
        ApplySubAreas();
    bool saved = true;
    for (TRQObject *o : *list)
        if (!o->IsSaved() && !o->IsRemoved())
            saved = false;
    if (saved)
        return true;
    if (Ask) {
        switch (RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes:
            break;
        // No returns true without undoing anything in the list. Both callers that ask go on to
        // LoadTab, and its fresh read replaces the changed objects.
        case QMessageBox::No:
            return true;
        default:
            return false;
        }
    }
    // Validation comes before KeepUsedDeletions, so a save stopped by a faulty cell leaves the
    // deletion marks as they were.
    if (!ValidateGrid(tag))
        return false;
    const QList<TRQObject *> kept = KeepUsedDeletions(tag);
    bool ok = true;
    // Refused rows are reported inside the two save methods, which then return false. This handler
    // is for exceptions that escape them.
    try {
        ok = tag == ttTask ? SaveTasks() : SaveOneByOne(tag);
    } catch (const std::exception &e) {
        RunMessageBox(QMessageBox::Critical,
                      EmtFmt(QStringLiteral("The change could not be saved because: %1"), GetExceptionMessage(e)),
                      QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    if (!kept.isEmpty()) {
        // The kept objects lost their deletion mark without their rows being refreshed, so the
        // grid is repainted.
        grid->Invalidate();
        QStringList names;
        for (TRQObject *o : kept)
            names << o->GuiName();
        RunMessageBox(QMessageBox::Information,
                      EmtFmt(QStringLiteral("The save operation was successful,\r\nexcept for the following %1 "
                                            "objects that could not be deleted: \r\n%2.\r\nIt/they must first be "
                                            "disconnected from the corresponding call flow in Quor Harnel."),
                             kept.size(), EmtCommaText(names)),
                      QMessageBox::Ok, QMessageBox::Ok);
    }
    return ok;
}

void TEntrMenuTaskFrm::done(int Result)
{
    // Cancel and the close box leave without a question; OK saved before (its click handler).
    for (TEntrMenuTaskGrid *g : {rqgEntrance, rqgMenu, rqgTask})
        g->HideEditor();
    TStandardForm::done(Result);
}

void TEntrMenuTaskFrm::SetUpImport(int Tag)
{
    TRQGridFrame *grid = GridOf(Tag);
    // Each import starts with rejection of faulty rows switched on. The setting in force reaches
    // ImportRow as Reject for every row.
    grid->SetOnImportInit([](TRQGridFrame *, TImportMapperForm *Mapper) { Mapper->SetReject(true); });
    grid->SetOnImportRow([this, Tag](QObject *, TImportMapperForm *, const QStringList &Values, QString &Err,
                                     bool &Reject) { Err = ImportRow(Tag, Values, Reject); });
}

QString TEntrMenuTaskFrm::ImportRow(int Tag, const QStringList &Values, bool Reject)
{
    auto missing = [](const QString &Field) { return EmtFmt(QStringLiteral("Missing value for %1"), Field); };
    auto invalid = [](const QString &Field, const QString &Value) {
        return EmtFmt(QStringLiteral("Invalid value for %1"), Field) + QStringLiteral(": \"") + Value +
               QStringLiteral("\"");
    };
    // QStringList::value gives an empty string for an index beyond the end, so a short row is
    // reported as missing a value instead of reading past the list.
    const QString first = Values.value(0);
    TSyntaxErrorInfo info;
    TRQObject *obj = nullptr;
    if (Tag == ttTask) {
        if (first.isEmpty())
            return missing(QStringLiteral("Short name"));
        const QString name = Values.value(1);
        // Without Reject only an empty first value turns a row away. A row with an ID but no name
        // is then added, and CellState shows the name as missing until it is filled in; with
        // Reject the same row is refused here.
        if (Reject) {
            if (!TTask::ValidDBName(first, info))
                return invalid(QStringLiteral("Short name"), first);
            if (name.isEmpty())
                return missing(QStringLiteral("Task type"));
            if (!TTask::ValidGuiName(name, info))
                return invalid(QStringLiteral("Task type"), name);
            // Self is null because the new task type does not exist yet. A key used twice within
            // one import is found as well, since each accepted row joins the list before the next
            // is checked.
            if (EmtKeyTaken(FTasks.get(), nullptr, first))
                return QStringLiteral("The name already exists. (\"") + first + QStringLiteral("\")");
        }
        obj = new TTask(first, name, Area(), FTasks.get(), -1, -1, true);
    } else {
        const QString field = Tag == ttEntrance ? QStringLiteral("Entrance") : QStringLiteral("Menu choice");
        if (first.isEmpty())
            return missing(field);
        if (Reject && !EntranceNames::Valid(first, info))
            return invalid(field, first);
        if (Tag == ttEntrance)
            obj = new TEntrance(Area(), first, QStringLiteral("open"));
        else
            obj = new TMenu(Area(), first, QStringLiteral("open"));
        obj->SetDBName(first);
    }
    // The list takes ownership before the binding shows the row, matching the bindings'
    // FreeObject, which frees nothing. The empty result tells the import that the row was
    // accepted.
    ListOf(Tag)->Add(obj);
    BindingOf(Tag)->AddObject(obj);
    return {};
}

void TEntrMenuTaskFrm::ExportGrid(int Tag)
{
    TRQGridFrame *grid = GridOf(Tag);
    grid->SetExportFileName(windowTitle());
    // The area and the tab's caption go along as two lines of text with the export; without an
    // area the name after the colon is empty. Tag serves as the tab index here.
    grid->FileExport(QString(), {EmtFmt(QStringLiteral("%1: %2"), QStringLiteral("Organisation area"),
                                        Area() ? Area()->GuiName() : QString()),
                                 pcMain->tabText(Tag)});
}
