/*
 * Shows the outlets of one flow object as grid rows and edits their ID, name and next object.
 * SetObject passes the object's outlets to SetOutlets, which picks editors by object type and
 * rights and then fills the grid, each row holding its outlet. RowOutlet leads from a row back to
 * the outlet; accepted edits go straight into it, and rejected ones put the old text back. Modify
 * access makes the frame editable, and elevated access adds new outlets, deletion and a wider
 * choice of targets. The flow list's placeholder object stands for an exit that is not connected.
 */
#include "exitsframe.h"

#include "dialoguefrm.h"
#include "dlgobjbaseform.h"
#include "flowimages.h"
#include "flowtreeform.h"
#include "startobjectsform.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "flows/branchobjects.h"
#include "flows/dialogflow.h"
#include "flows/flowobject.h"
#include "flows/jumpobjects.h"
#include "flows/menuobject.h"
#include "flows/startobject.h"
#include "model/modelsession.h"
#include "shell/kit/accessiblegrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The items of the next-object choices: the type's icon at the right end, the text left-aligned,
// vertically centred and cut with an ellipsis, ampersands as they are.
class TExitsNextObjDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        const bool selected = Option.state.testFlag(QStyle::State_Selected);
        const QPalette &pal = Option.palette;
        Painter->save();
        Painter->fillRect(Option.rect, selected ? pal.highlight() : pal.base());
        // The icon is taken off the right end before the text is measured. In an item 200 wide at
        // x 0 the inner area runs from 2 to 197; a 16 wide icon is drawn at 181 and the text keeps
        // 2 to 179, so the two cannot overlap.
        QRect rect = Option.rect.adjusted(2, 0, -2, 0);
        // The object travels as an untyped pointer in the user role, put there by FillNextObjects;
        // an item without one draws its text only.
        auto *o = static_cast<TFlowObject *>(Index.data(Qt::UserRole).value<void *>());
        const int icon = o ? FlowTypeIconIndex(o->TypeId()) : -1;
        const QPixmap pm = icon >= 0 ? FlowTypeImages().Image(icon) : QPixmap();
        if (!pm.isNull()) {
            // The size in logical pixels keeps the icon in place on scaled screens, where the
            // pixmap itself holds more pixels.
            const QSize size = pm.deviceIndependentSize().toSize();
            Painter->drawPixmap(rect.right() - size.width(), rect.top() + (rect.height() - size.height()) / 2, pm);
            rect.setRight(rect.right() - size.width() - 2);
        }
        Painter->setPen(selected ? pal.highlightedText().color() : pal.text().color());
        const QString text = Option.fontMetrics.elidedText(Index.data(Qt::DisplayRole).toString(), Qt::ElideRight, rect.width());
        Painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        if (Option.state.testFlag(QStyle::State_HasFocus)) {
            QPen pen(selected ? pal.highlightedText().color() : pal.text().color());
            pen.setStyle(Qt::DotLine);
            Painter->setPen(pen);
            Painter->drawRect(Option.rect.adjusted(0, 0, -1, -1));
        }
        Painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        // Room for one icon beside the widest text.
        size.setWidth(size.width() + 20);
        return size;
    }
};

// Outlet names keep the characters 9, 10, 13, 32-127 and 161-255 of code page 28591.
const TCharSet &ExitsNameChars()
{
    static const TCharSet set({{9, 10}, {13, 13}, {32, 127}, {161, 255}});
    return set;
}

// Outlet ids from this value up are left out when AddOutlet looks for the highest id in use.
constexpr int ExitsFixedOutletLimit = 1000;

} // namespace

bool ParseObjectAddress(const QString &Text, QString &FlowKey, QString &ObjectKey)
{
    // The whole text must match, so "12.345" gives the keys "12" and "345", while a blank or line
    // break at either end makes it fail. On failure both results stay as the caller set them.
    static const QRegularExpression address(QStringLiteral("\\A([0-9]+)\\.([0-9]+)\\z"));
    const QRegularExpressionMatch m = address.match(Text);
    if (!m.hasMatch())
        return false;
    FlowKey = m.captured(1);
    ObjectKey = m.captured(2);
    return true;
}

TDlgExitsFrame::TDlgExitsFrame(QWidget *Parent, int ColCount, int NextCol, int SecondLinkCol) : TRQGridFrame(Parent)
{
    setObjectName(QStringLiteral("DlgExitsFrame"));
    // A negative NextCol puts the next object in the last column, and the frame has at least
    // three: a ColCount of 2 or 3 gives column 2, a ColCount of 5 gives column 4.
    FNextCol = NextCol >= 0 ? NextCol : std::max(ColCount, 3) - 1;
    FSecondLinkCol = SecondLinkCol;

    miPaste = new QAction(this);
    miPaste->setObjectName(QStringLiteral("miPaste"));
    lblExits = new QLabel(QStringLiteral("Exits"), this);
    lblExits->setObjectName(QStringLiteral("lblExits"));
    QFont bold = lblExits->font();
    bold.setBold(true);
    lblExits->setFont(bold);
    lblExits->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (auto *box = qobject_cast<QVBoxLayout *>(layout()))
        box->insertWidget(0, lblExits);
    miInsertNew = new QAction(this);
    miInsertNew->setObjectName(QStringLiteral("miInsertNew"));
    edtNext = new QLineEdit(this);
    edtNext->setObjectName(QStringLiteral("edtNext"));
    edtNext->hide();
    cbNextObj = new QComboBox(this);
    cbNextObj->setObjectName(QStringLiteral("cbNextObj"));
    cbNextObj->setItemDelegate(new TExitsNextObjDelegate(cbNextObj));
    cbNextObj->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbNextObj->setFocusPolicy(Qt::ClickFocus);
    cbNextObj->hide();
    sedID = new QLineEdit(this);
    sedID->setObjectName(QStringLiteral("sedID"));
    sedID->setValidator(new QIntValidator(1, 2147483647, sedID));
    sedID->hide();
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->hide();
    miDisconnect = new QAction(this);
    miDisconnect->setObjectName(QStringLiteral("miDisconnect"));
    for (QWidget *w : {static_cast<QWidget *>(cbNextObj), static_cast<QWidget *>(sedID), static_cast<QWidget *>(edtName)})
        w->installEventFilter(this);

    // The frame's items go first in the grid's menu.
    QMenu *menu = GridMenu();
    // With an empty grid menu this is null, and Qt then appends the items instead of inserting
    // them.
    QAction *first = menu->actions().value(0);
    menu->insertActions(first, {miPaste, miInsertNew, miDisconnect});
    menu->insertSeparator(first);
    connect(miPaste, &QAction::triggered, this, &TDlgExitsFrame::miPasteClick);
    connect(miInsertNew, &QAction::triggered, this, &TDlgExitsFrame::miInsertNewClick);
    connect(miDisconnect, &QAction::triggered, this, &TDlgExitsFrame::miDisconnectClick);
    connect(sedID, &QLineEdit::textChanged, this, &TDlgExitsFrame::sedIDChange);
    connect(edtName, &QLineEdit::textChanged, this, &TDlgExitsFrame::edtNameChange);

    TDialogueFrm *frm = DialogueFrm();
    // Without a dialogue form there is no right to ask for, so the frame is read-only.
    FEditable = frm && frm->Right() >= alModify;
    if (FEditable) {
        miInsertNew->setText(QStringLiteral("Insert new..."));
        miDisconnect->setText(QStringLiteral("Disconnect (clear)"));
        if (Elevated()) {
            SetControl(0, sedID);
            SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
                DeleteOutlet(Sender, ARow, Query, Action);
            });
        }
    } else {
        SetReadOnly(true);
        for (QAction *a : {miPaste, miInsertNew, miDisconnect})
            a->setVisible(false);
    }

    SetColCount(std::max(ColCount, 3));
    SetButtonsMode(gbmNone);
    SetCaptions(0, QStringLiteral("ID"));
    SetCaptions(1, QStringLiteral("Name"));
    SetCaptions(FNextCol, QStringLiteral("Next object"));
    SetColWidth(0, 34);
    SetColWidth(1, 215);
    SetColWidth(FNextCol, 64);
    SetElastic(ColCount - 1, 1);
    // This only marks the column as having an editor; GetCellControl swaps in the object list or
    // the start object chooser when a cell is opened.
    SetControl(FNextCol, edtNext);
    SetLink(FNextCol, true);
    // The second link column is optional and has to lie right of the next-object column to become
    // a link; a negative value means none.
    if (FSecondLinkCol > FNextCol)
        SetLink(FSecondLinkCol, true);
    SetNoLinkPrefix(QString(QChar(0x200D)));

    // A new outlet whose name is typed here needs one, however its editor was left: the window's OK and
    // Apply stop at the empty cell.
    SetColRequired(1, [this](int) {
        return Control(1) == edtName ? QStringLiteral("Missing value for %1").arg(Captions(1)) : QString();
    });

    OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &OldVal, const QString &NewVal,
                           TValueState) { EditorLeft(ACol, ARow, OldVal, NewVal); };
    OnGridKeyDown = [this](TRQGridFrame *, int &Key, Qt::KeyboardModifiers Shift) {
        // No menu has opened on this path, so PreparePaste has to bring miPaste up to date before
        // its state is asked. The key is swallowed even if nothing could be pasted, which keeps
        // the grid's own handling of Ctrl+V from running on an outlet row.
        if (Key == Qt::Key_V && (Shift & Qt::ControlModifier) && FObject) {
            TOutlet *outlet = RowOutlet(Row());
            if (Col() == FNextCol && outlet && PreparePaste(outlet) && miPaste->isEnabled())
                miPasteClick();
            Key = 0;
        }
    };
}

TDlgExitsFrame::~TDlgExitsFrame()
{
    // The tree form may still have this frame as its target and must let go of it before the frame
    // is gone.
    if (TDialogueFrm *frm = DialogueFrm())
        if (TDialogueFlowTreeFrm *tree = frm->TreeForm())
            tree->CancelTarget(this);
}

bool TDlgExitsFrame::Elevated() const
{
    return ModelSession().HasElevatedAccess();
}

// Exit 1 of a Gosub or Goto object is the one that jumps to a start object. It has rules of its
// own: it can be changed without elevated access, but then only through start objects.
bool TDlgExitsFrame::IsJumpEntry(const TOutlet *Outlet)
{
    const TFlowObject *o = Outlet ? Outlet->Object() : nullptr;
    return o && Outlet->Id() == 1 && (o->TypeId() == fotGosub || o->TypeId() == fotGoto);
}

// Null when the frame sits in no object editor; link clicks then go to the base grid.
TDlgObjBaseForm *TDlgExitsFrame::OwnerForm() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *form = qobject_cast<TDlgObjBaseForm *>(w))
            return form;
    return nullptr;
}

// Caption rows and rows without an outlet give null, so callers test the result before using it.
TOutlet *TDlgExitsFrame::RowOutlet(int ARow) const
{
    return ARow >= FixedRows() ? dynamic_cast<TOutlet *>(RQObjects(ARow)) : nullptr;
}

QString TDlgExitsFrame::TargetText(TFlowObject *Target) const
{
    // The placeholder reads as an empty cell, so an exit that is not connected looks the same
    // whether its target is null or the placeholder.
    if (!Target || Target->TypeId() == fotPlaceholder)
        return QString();
    if (TDialogueFrm *frm = DialogueFrm())
        return frm->ObjectAddressText(Target, false);
    return Target->GetDisplayText();
}

// --- Virtual operations ---

TFlowObject *TDlgExitsFrame::GetTarget(int ACol, int ARow)
{
    TOutlet *outlet = ACol >= 0 ? RowOutlet(ARow) : nullptr;
    if (!outlet)
        return nullptr;
    if (ACol == FNextCol)
        return outlet->Target();
    if (ACol == FSecondLinkCol)
        return outlet->GetGotoTarget();
    return nullptr;
}

// The order counts: the choices and editors must be ready before FillGrid makes the rows they
// serve.
void TDlgExitsFrame::SetOutlets(TOutletList *Outlets)
{
    FOutlets = Outlets;
    if (FObject)
        FillNextObjects();
    if (FEditable && FObject) {
        const int type = FObject->TypeId();
        if (Elevated() && FObject->CanAddOutlets())
            SetOnAdd([this](TRQGridFrame *Sender, int ARow, bool Query, TAddAction &Action) {
                AddOutlet(Sender, ARow, Query, Action);
            });
        // Switch and parameter exits can be renamed with the modify right alone, menu and percent
        // exits only with elevated access; for other types the name column gets no editor here.
        if (type == fotSwitch || type == fotParameter || (Elevated() && (type == fotMenu || type == fotPercent)))
            SetControl(1, edtName);
    }
    FillGrid();
}

void TDlgExitsFrame::SetTarget(int ACol, int ARow, TFlowObject *Object)
{
    TOutlet *outlet = RowOutlet(ARow);
    if (!outlet || ACol != FNextCol)
        return;
    outlet->SetTarget(Object);
    SetCells(ACol, ARow, TargetText(Object));
}

QString TDlgExitsFrame::GetCellText(TOutlet *Outlet, int ACol)
{
    if (!Outlet)
        return QString();
    if (ACol == 0)
        return Outlet->DBName();
    if (ACol == 1)
        return Outlet->GuiName();
    if (ACol == FNextCol)
        return TargetText(Outlet->Target());
    if (ACol == FSecondLinkCol)
        return TargetText(Outlet->GetGotoTarget());
    return QString();
}

// Builds the rows again from the outlet list. Removed outlets are skipped, so a row number is no
// index into the list: if the second of three outlets is removed, the third stands in the second
// data row. Go through RowOutlet or RowOf instead.
void TDlgExitsFrame::FillGrid()
{
    BeginUpdate();
    Clear();
    for (int i = 0; FOutlets && i < FOutlets->Count(); ++i) {
        TOutlet *outlet = FOutlets->GetItem(i);
        if (outlet->IsRemoved())
            continue;
        ShowRow(AddRQObject(outlet), outlet);
    }
    EndUpdate(true);
    // The first fill fits the columns to their captions and texts.
    if (!FFitted && FOutlets) {
        FFitted = true;
        FitColumns(true, true);
    }
}

void TDlgExitsFrame::ShowRow(int ARow, TOutlet *Outlet)
{
    QStringList texts;
    texts.reserve(ColCount());
    for (int c = 0; c < ColCount(); ++c)
        texts.append(GetCellText(Outlet, c));
    SetRowCells(ARow, texts);
}

// ID and name edits count only while their own editor is installed in the column. The next-object
// column ignores the texts, since the chosen object is held by the combo box entry.
void TDlgExitsFrame::EditorLeft(int ACol, int ARow, const QString &OldVal, const QString &NewVal)
{
    if (ACol == 0 && Control(0) == sedID)
        sedIDExit(ARow, OldVal, NewVal);
    else if (ACol == 1 && Control(1) == edtName)
        edtNameExit(ARow, OldVal, NewVal);
    else if (ACol == FNextCol)
        cbNextObjExit(ARow);
}

// --- Other operations ---

void TDlgExitsFrame::SetObject(TFlowObject *Object)
{
    FObject = Object;
    // The flow list of the first object is kept for later ones. It must be known before
    // SetOutlets, which fills the next-object choices from it.
    if (!FFlowList && Object)
        FFlowList = Object->FlowList();
    SetOutlets(Object ? Object->GetOutlets() : nullptr);
}

// Fills the combo box without raising change signals. The placeholder goes first, so entry 0 is
// the choice for no connection, and cbNextObjEnter falls back on it.
void TDlgExitsFrame::FillNextObjects()
{
    const QSignalBlocker block(cbNextObj);
    cbNextObj->clear();
    if (FFlowList && FFlowList->Placeholder())
        cbNextObj->addItem(FFlowList->Placeholder()->GuiName(), QVariant::fromValue<void *>(FFlowList->Placeholder()));
    TDialogFlow *flow = FObject ? FObject->Flow() : nullptr;
    TFlowObjectList *objects = flow ? flow->GetObjects() : nullptr;
    for (int i = 0; objects && i < objects->Count(); ++i) {
        auto *o = static_cast<TFlowObject *>(objects->GetRQObject(i));
        // An exit cannot lead to its own object by this list, nor to one that is not saved yet or
        // is marked as deleted.
        if (o == FObject || o->IsNew() || o->IsDeleted())
            continue;
        cbNextObj->addItem(o->GetDisplayText() + QLatin1Char(' ') + o->GuiName(), QVariant::fromValue<void *>(o));
    }
}

int TDlgExitsFrame::NextObjectIndex(const TFlowObject *Object) const
{
    for (int i = 0; i < cbNextObj->count(); ++i)
        if (cbNextObj->itemData(i).value<void *>() == Object)
            return i;
    return -1;
}

// Tells whether another outlet that is not removed has this id. The outlet being edited is left
// out, so typing its own id again is no clash, and the id of a removed outlet can be used anew.
bool TDlgExitsFrame::IdTaken(int Id, const TOutlet *Outlet) const
{
    TOutletList *outlets = FObject ? FObject->Outlets() : FOutlets;
    const QString key = QString::number(Id);
    for (int i = 0; outlets && i < outlets->Count(); ++i) {
        const TOutlet *o = outlets->GetItem(i);
        if (o != Outlet && !o->IsRemoved() && o->DBName() == key)
            return true;
    }
    return false;
}

bool TDlgExitsFrame::IsConnected(int ARow) const
{
    const TOutlet *outlet = RowOutlet(ARow);
    return outlet && outlet->Target() && outlet->Target()->TypeId() != fotPlaceholder;
}

// Adds up the height down to the last row, which the start editor uses as the frame's fixed
// height. With the grid at y 20, a header of 24, three rows of 18 below one fixed row, gridlines
// and borders of 1, this gives 20 + 24 + 54 + 4 + 4 = 106.
int TDlgExitsFrame::ContentBottom() const
{
    const QWidget *grid = Grid();
    int bottom = grid->mapTo(this, QPoint(0, 0)).y();
    const QHeaderView *hh = Grid()->horizontalHeader();
    bottom += hh->isHidden() ? 0 : hh->height();
    const QHeaderView *vh = Grid()->verticalHeader();
    const int rows = RowCount() - FixedRows();
    for (int r = 0; r < rows; ++r)
        bottom += vh->sectionSize(r);
    bottom += Gridlines() ? RowCount() : 1;
    // The borders of the frame and of the grid.
    return bottom + 2 * frameWidth() + 2 * Grid()->frameWidth();
}

void TDlgExitsFrame::AddOutlet(TRQGridFrame *, int, bool Query, TAddAction &Action)
{
    // The grid calls twice, first with Query to learn whether adding is possible, then to do it.
    // The second call leaves aaNone standing, because the row is added right here and the grid has
    // nothing more to do.
    Action = aaNone;
    if (!FObject || !FObject->CanAddOutlets() || !Elevated())
        return;
    if (Query) {
        Action = aaAdd;
        return;
    }
    TOutletList *outlets = FObject->GetOutlets();
    // The new id follows the highest one below the limit: with 1, 2, 5 and 1000 in use it is 6, so
    // gaps are not filled. Removed outlets and the one named "-" do not count.
    int highest = 0;
    for (int i = 0; i < outlets->Count(); ++i) {
        const TOutlet *o = outlets->GetItem(i);
        if (!o->IsRemoved() && o->DBName() != QLatin1String("-") && o->Id() < ExitsFixedOutletLimit)
            highest = std::max(highest, o->Id());
    }
    const int id = highest + 1;
    TOutlet *outlet = nullptr;
    switch (FObject->TypeId()) {
    case fotCounter:
        outlet = new TCounterOutlet(id);
        break;
    case fotParameter:
        outlet = new TParameterOutlet(id, QString());
        break;
    case fotMenu: {
        auto *m = new TMenuOutlet(id, QString());
        // A new menu exit starts with its id as the choice, so exit 3 is chosen by "3".
        m->SetChoice(QString::number(id));
        outlet = m;
        break;
    }
    case fotPercent:
        outlet = new TPercentOutlet(id, QString());
        break;
    default:
        // Other object types stop here, before anything has been created or added to the list.
        return;
    }
    outlet->SetOwner(FObject);
    outlet->SetStoredTarget(FFlowList ? FFlowList->Placeholder() : nullptr);
    // The new mark decides what follows: CanEditCell opens the ID only for new outlets, and
    // DeleteOutlet takes them out at once instead of marking them.
    outlet->SetNew();
    outlets->Add(outlet);
    FObject->SetChildChanged(outlet);
    const int row = AddRQObject(outlet, true);
    ShowRow(row, outlet);
    // The editor opens once the add command is done (unless the outlet went again by then).
    FEditAfterAdd = outlet;
    // The row is looked up again when the timer fires, as rows may have moved since. Passing the
    // frame as context cancels the call if the frame is destroyed first.
    QTimer::singleShot(0, this, [this] {
        TOutlet *added = FEditAfterAdd;
        FEditAfterAdd = nullptr;
        const int r = added ? RowOf(added) : -1;
        // The first editable cell from the left is opened, so the column order decides where
        // typing starts.
        for (int c = 0; r > 0 && c < ColCount(); ++c)
            if (IsCellEditable(c, r)) {
                Edit(c, r);
                break;
            }
    });
}

void TDlgExitsFrame::DeleteOutlet(TRQGridFrame *, int ARow, bool Query, TDelAction &Action)
{
    // Refusal is the default, and a connected exit has to be disconnected before it can go. As
    // with adding, Query only asks and must change nothing.
    Action = daNone;
    TOutlet *outlet = RowOutlet(ARow);
    if (!FObject || !outlet || !FObject->CanAddOutlets() || !Elevated() || !outlet->CanBeDeleted() ||
        IsConnected(ARow))
        return;
    TOutletList *outlets = FObject->GetOutlets();
    // At least one outlet has to stay. Those already marked do not count: of two outlets with one
    // marked, the other cannot be deleted.
    int live = 0;
    for (int i = 0; i < outlets->Count(); ++i)
        if (!outlets->GetItem(i)->IsDeleted())
            ++live;
    if (live <= 1)
        return;
    if (outlet->IsNew()) {
        // A new outlet is unknown to the server, so it leaves the list at once and the grid is
        // told to free it. FEditAfterAdd must forget it too, or the waiting timer would use a
        // freed object.
        Action = daFree;
        if (!Query) {
            outlets->ExtractByIndex(outlets->IndexOfObject(outlet));
            if (FEditAfterAdd == outlet)
                FEditAfterAdd = nullptr;
        }
        return;
    }
    // The object's save deletes it on the server.
    Action = daMark;
    if (!Query)
        FObject->SetChildChanged(outlet);
}

// --- Paste, insert and disconnect ---

TFlowObject *TDlgExitsFrame::ClipboardObject(TDialogFlowList *List) const
{
    // A copied flow object has precedence over text. Plain text counts if it is an address such as
    // "12.345" that the flow list can find.
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (TFlowObject *o = FlowObjectFromMimeData(data); o && o->Flow())
        return o;
    if (!data || !data->hasText() || !List)
        return nullptr;
    QString flowKey, objectKey;
    if (!ParseObjectAddress(data->text(), flowKey, objectKey))
        return nullptr;
    return List->FindObjectByKey(flowKey, objectKey);
}

// Decides whether the outlet may be connected to the candidate; the menu, Ctrl+V and the paste
// itself all go by this rule. The outlet's own object, its present target and the placeholder are
// refused from the start.
bool TDlgExitsFrame::PasteAllowed(TOutlet *Outlet, TFlowObject *Candidate) const
{
    TFlowObject *owner = Outlet ? Outlet->Object() : nullptr;
    if (!FEditable || !owner || !Candidate || Candidate == owner || Candidate == Outlet->Target() ||
        Candidate->TypeId() == fotPlaceholder)
        return false;
    // With elevated access any object of the same flow will do; what follows concerns start
    // objects as targets of a jump entry.
    if (Elevated() && FObject && Candidate->Flow() == FObject->Flow())
        return true;
    auto *start = dynamic_cast<TStartObject *>(Candidate);
    if (!start || !IsJumpEntry(Outlet))
        return false;
    // A jump limited to its own flow takes no start object of another one.
    auto *jump = dynamic_cast<TJumpObjectBase *>(owner);
    if (jump && jump->LocalOnly() && start->Flow() != owner->Flow())
        return false;
    // IsJumpEntry leaves just Goto and Gosub here: Goto takes any start object, Gosub only one
    // that carries the Gosub category.
    return owner->TypeId() == fotGoto || start->HasCategory(GosubEntryCategoryId());
}

TFlowObject *TDlgExitsFrame::PreparePaste(TOutlet *Outlet)
{
    // The last candidate is dropped first, so a refused paste leaves null behind and not an object
    // from an earlier menu.
    FPasteCandidate = nullptr;
    TFlowObject *owner = Outlet ? Outlet->Object() : nullptr;
    TFlowObject *candidate = owner ? ClipboardObject(owner->FlowList()) : nullptr;
    const bool enabled = PasteAllowed(Outlet, candidate);
    miPaste->setEnabled(enabled);
    miPaste->setText(enabled ? QStringLiteral("Connect to %1 \"%2\"").arg(candidate->GetDisplayText(), candidate->GuiName())
                             : QString());
    miPaste->setVisible(enabled);
    if (enabled)
        FPasteCandidate = candidate;
    return FPasteCandidate;
}

void TDlgExitsFrame::miPasteClick()
{
    TOutlet *outlet = RowOutlet(Row());
    if (!FObject || !outlet || Col() != FNextCol)
        return;
    TFlowObject *owner = outlet->Object();
    // The clipboard may have changed since the menu opened: the rule is asked again.
    TFlowObject *candidate = ClipboardObject(owner ? owner->FlowList() : nullptr);
    if (!candidate || candidate == FObject || !candidate->Flow() || !PasteAllowed(outlet, candidate))
        return;
    SetTarget(FNextCol, Row(), candidate);
    // SetTarget has written the next-object cell only; the whole row is shown again because other
    // cells may depend on the target too.
    ShowRow(Row(), outlet);
    InvalidateRow(Row());
}

void TDlgExitsFrame::miInsertNewClick()
{
    TOutlet *outlet = RowOutlet(Row());
    TDialogueFrm *frm = DialogueFrm();
    if (!outlet || !frm || !FObject)
        return;
    if (!frm->AddObject(FObject->Flow(), outlet, 0))
        return;
    // The row is looked up afresh, as the grid may have changed while the object was being added.
    // The choices are then rebuilt from the flow's present objects.
    const int row = RowOf(outlet);
    if (row > 0)
        ShowRow(row, outlet);
    FillNextObjects();
}

void TDlgExitsFrame::miDisconnectClick()
{
    TOutlet *outlet = RowOutlet(Row());
    if (!outlet)
        return;
    SetCells(FNextCol, Row(), QString());
    // The target becomes the placeholder rather than null whenever a flow list is known.
    outlet->SetTarget(FFlowList ? FFlowList->Placeholder() : nullptr);
    InvalidateRow(Row());
}

// Sets the visibility and state of the frame's items for the current cell each time the menu
// opens.
void TDlgExitsFrame::pumGridPopup(QMenu *)
{
    TOutlet *outlet = RowOutlet(Row());
    const bool nextCol = Col() == FNextCol;
    if ((!outlet || !outlet->Object()) && FEditable) {
        for (QAction *a : {miInsertNew, miPaste}) {
            a->setVisible(false);
            a->setEnabled(false);
        }
    }
    if (!FEditable) {
        miDisconnect->setVisible(false);
        return;
    }
    const bool canEdit = outlet && nextCol && IsCellEditable(Col(), Row());
    miInsertNew->setVisible(Elevated() && outlet && nextCol);
    // A new object can be inserted behind an exit only when the object owning that exit has been
    // saved.
    miInsertNew->setEnabled(miInsertNew->isVisible() && outlet->Object() && !outlet->Object()->IsNew());
    miDisconnect->setVisible(nextCol && outlet && FObject);
    miDisconnect->setEnabled(miDisconnect->isVisible() && IsConnected(Row()) && canEdit);
    TFlowObject *owner = outlet ? outlet->Object() : nullptr;
    const bool paste = canEdit && outlet->Target() && owner->Flow() && owner->FlowList() &&
                       (Elevated() || IsJumpEntry(outlet));
    miPaste->setVisible(paste);
    // The test above is only the first hurdle: PreparePaste looks at the clipboard and hides the
    // item again if its content does not fit.
    if (paste)
        PreparePaste(outlet);
    else
        miPaste->setEnabled(false);
}

// --- Hooks of the grid frame ---

bool TDlgExitsFrame::CanEditCell(int ACol, int ARow)
{
    if (!FEditable)
        return TRQGridFrame::CanEditCell(ACol, ARow);
    TOutlet *outlet = RowOutlet(ARow);
    if (!outlet || outlet->IsDeleted() || ReadOnly())
        return false;
    // The ID of a saved outlet is fixed; only new ones can be renumbered.
    if (ACol == 0)
        return Elevated() && outlet->IsNew() && TRQGridFrame::CanEditCell(ACol, ARow);
    if (ACol == FNextCol)
        return Elevated() || IsJumpEntry(outlet);
    return TRQGridFrame::CanEditCell(ACol, ARow);
}

bool TDlgExitsFrame::GetCellControl(int ACol, int ARow, QWidget *&Editor)
{
    TOutlet *outlet = RowOutlet(ARow);
    if (FEditable && FObject && FFlowList && outlet) {
        if (ACol == 0) {
            Editor = outlet->IsNew() ? sedID : nullptr;
            return Editor != nullptr;
        }
        // This case comes before the combo box, so a jump entry gets the start object chooser even
        // with elevated access.
        if (ACol == FNextCol && IsJumpEntry(outlet) && outlet->Object() == FObject) {
            Editor = nullptr;
            TStartObjectsForm chooser(this);
            PlaceAtGridCell(&chooser, this, ACol, ARow);
            if (chooser.SelectForOutlet(&FFlowList->GetStartObjects(), outlet) == QDialog::Accepted) {
                SetCells(ACol, ARow, TargetText(outlet->Target()));
                InvalidateRow(ARow);
            }
            // The choice has already been made in the dialog, and false tells the grid that there
            // is no editor to open in the cell.
            return false;
        }
        if (ACol == FNextCol && Elevated()) {
            Editor = cbNextObj;
            return true;
        }
    }
    return TRQGridFrame::GetCellControl(ACol, ARow, Editor);
}

void TDlgExitsFrame::DoLinkClick(int ACol, int ARow, bool KeyClick)
{
    TFlowObject *target = GetTarget(ACol, ARow);
    TDlgObjBaseForm *form = OwnerForm();
    // An unconnected exit has nothing to browse to, so the click is left to the base grid.
    if (target && target->TypeId() != fotPlaceholder && form) {
        form->BrowseTo(target);
        return;
    }
    TRQGridFrame::DoLinkClick(ACol, ARow, KeyClick);
}

void TDlgExitsFrame::DoValidateCell(int ACol, int ARow, TValueState &State)
{
    // An exit without a real target is marked as a missing value; GridHintShow uses the same test,
    // so the mark and its hint appear together.
    if (ACol == FNextCol && RowOutlet(ARow) && !IsConnected(ARow)) {
        State = vsMissing;
        return;
    }
    TRQGridFrame::DoValidateCell(ACol, ARow, State);
}

bool TDlgExitsFrame::GridHintShow(int ACol, int ARow, const QPoint &Pos, TGridHintInfo &HintInfo)
{
    if (ACol == FNextCol && RowOutlet(ARow) && !IsConnected(ARow)) {
        HintInfo.HintStr = QStringLiteral("Missing valid destination");
        HintInfo.HintPos = CellScreenRect(ACol, ARow).topLeft();
        return true;
    }
    return TRQGridFrame::GridHintShow(ACol, ARow, Pos, HintInfo);
}

void TDlgExitsFrame::DoPopup(QMenu *Menu)
{
    pumGridPopup(Menu);
    TRQGridFrame::DoPopup(Menu);
}

// --- Editors ---

bool TDlgExitsFrame::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == cbNextObj && Event->type() == QEvent::FocusIn)
        cbNextObjEnter();
    return TRQGridFrame::eventFilter(Watched, Event);
}

void TDlgExitsFrame::cbNextObjEnter()
{
    // The shared combo box still shows the choice of the last edited row, so it is set to this
    // row's target on entry. Signals are blocked, since this is no choice by the user.
    TOutlet *outlet = RowOutlet(Row());
    const int index = outlet ? NextObjectIndex(outlet->Target()) : -1;
    const QSignalBlocker block(cbNextObj);
    cbNextObj->setCurrentIndex(index >= 0 ? index : 0);
}

void TDlgExitsFrame::cbNextObjExit(int ARow)
{
    TOutlet *outlet = RowOutlet(ARow);
    if (!outlet)
        return;
    const int index = cbNextObj->currentIndex();
    auto *chosen = index >= 0 ? static_cast<TFlowObject *>(cbNextObj->itemData(index).value<void *>()) : nullptr;
    // Nothing changed, so the outlet is left untouched. The row is still shown again, because the
    // combo box entry also contains the object's name, which the cell does not show.
    if (chosen == outlet->Target()) {
        ShowRow(ARow, outlet);
        return;
    }
    const bool disconnect = !chosen || chosen->TypeId() == fotPlaceholder;
    // Only cutting an existing connection needs a question; switching to another object does not.
    // On Cancel the outlet keeps its target and the row gets its old text back.
    if (disconnect && IsConnected(ARow) && !AskOkCancel(QStringLiteral("Disconnect the exit?"))) {
        ShowRow(ARow, outlet);
        InvalidateRow(ARow);
        return;
    }
    outlet->SetTarget(chosen ? chosen : (FFlowList ? FFlowList->Placeholder() : nullptr));
    ShowRow(ARow, outlet);
    InvalidateRow(ARow);
}

void TDlgExitsFrame::sedIDChange()
{
    // Marks a clash while typing. Text that is no number is not marked here; sedIDExit turns it
    // down.
    bool ok = false;
    const int id = sedID->text().toInt(&ok);
    SetErrorColor(sedID, ok && IdTaken(id, RowOutlet(Row())));
}

void TDlgExitsFrame::ReopenEditor(int ACol, int ARow)
{
    // The grid is still busy closing the editor when this is called, so the cell is opened again
    // from the event loop.
    QTimer::singleShot(0, this, [this, ACol, ARow] { Edit(ACol, ARow); });
}

void TDlgExitsFrame::sedIDExit(int ARow, const QString &OldVal, const QString &NewVal)
{
    TOutlet *outlet = RowOutlet(ARow);
    bool ok = false;
    const int id = NewVal.toInt(&ok);
    // The validator lets unfinished input such as an empty field stand while typing, so the value
    // is tested again; a bad one gives way to the old ID without a message.
    if (!outlet || !ok || id < 1) {
        SetCells(0, ARow, OldVal);
        return;
    }
    if (!IdTaken(id, outlet)) {
        outlet->SetId(id);
        SetCells(0, ARow, outlet->DBName());
        if (OnIdChanged)
            OnIdChanged(this);
        return;
    }
    // The old ID goes back before the question is asked, so Cancel needs no further step and the
    // cell never shows the duplicate behind the message.
    SetCells(0, ARow, OldVal);
    InvalidateRow(ARow);
    if (RunMessageBox(QMessageBox::Warning, QStringLiteral("ID %1 already exists!").arg(NewVal),
                      QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry) == QMessageBox::Retry)
        ReopenEditor(0, ARow);
}

void TDlgExitsFrame::edtNameChange()
{
    // Runs on each change, so pasted text is filtered like typed text; the beep tells that
    // characters were refused.
    if (FilterEditText(ExitsNameChars(), edtName, 0, 0, false, CodePageLatin1))
        Beep();
}

void TDlgExitsFrame::edtNameExit(int ARow, const QString &OldVal, const QString &NewVal)
{
    TOutlet *outlet = RowOutlet(ARow);
    if (!outlet)
        return;
    QString err;
    if (outlet->CheckGuiName(NewVal, err)) {
        outlet->SetGuiName(NewVal);
        if (OnNameChanged)
            OnNameChanged(this);
        return;
    }
    // A refused name is replaced by the old one first. OK then opens the editor again, while
    // Cancel leaves the old name in place.
    SetCells(1, ARow, OldVal);
    InvalidateRow(ARow);
    if (AskOkCancel(err))
        ReopenEditor(1, ARow);
}
