/*
 * Lets the user move objects between an Available and a Selected box, order the chosen ones and
 * edit a number on each. FAvailable and FSelected hold the objects without owning them, while the
 * rows carry object addresses, so the objects must outlive both. Buttons, Alt keys and drops all
 * end in the same click methods, which change box and lists together, then call OnChange. Where
 * rows are inserted or reordered, FSelected is rebuilt from the rows of lbSelected, which makes
 * the box the source of the order. The event filter feeds drags, mouse and keys into these methods
 * and runs the value editor that floats over a row.
 */
#include "shell/kit/sellistframe.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/rqobject.h"
#include "base/textutils.h"
#include "shell/kit/filterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/spinedit.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// Holds the address of the row's TRQObject as a quintptr. NewItem writes it; ObjectOf and the
// delegate read it back and must use the same type.
constexpr int ObjectRole = Qt::UserRole;

// Rows of lbSelected: the text cut before the value area, the value right-aligned, hidden objects in italics.
class TSelectedDelegate : public QStyledItemDelegate
{
public:
    // Both boxes get a delegate of their own, since the colours, italics and value area depend on
    // which box a row belongs to. The frame is the parent and frees it.
    TSelectedDelegate(TSelListFrame *frame, QListWidget *box)
        : QStyledItemDelegate(frame), FFrame(frame), FBox(box)
    {
    }

    // Paints the background itself with the colours from RowColours and then lets Qt draw only the
    // text on top. Rows of both boxes pass through here, but only lbSelected gets italics and
    // values.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        auto *obj = reinterpret_cast<TRQObject *>(index.data(ObjectRole).value<quintptr>());
        QColor back, text;
        FFrame->RowColours(FBox, index.row(), back, text);
        painter->fillRect(option.rect, back);
        // Without this the style would paint its own highlight over the background filled above.
        opt.state &= ~QStyle::State_Selected;
        opt.palette.setColor(QPalette::Text, text);
        opt.palette.setColor(QPalette::HighlightedText, text);
        opt.backgroundBrush = Qt::NoBrush;
        opt.rect.adjust(1, 0, 0, 0);
        opt.textElideMode = Qt::ElideRight;
        if (FBox == FFrame->lbSelected && obj && FFrame->IsHidden(obj)) {
            opt.font.setItalic(true);
        }
        const bool value = FBox == FFrame->lbSelected && obj && FFrame->ShowsValue(obj);
        if (value) {
            // Keeps the text out of the value area. With a right edge of 199 and an editor 40 wide
            // the text ends at 159, and the number below is drawn right-aligned up to 197.
            opt.rect.setRight(opt.rect.right() - FFrame->sedValue->width());
        }
        QStyledItemDelegate::paint(painter, opt, index);
        if (value) {
            QRect area = option.rect;
            area.setLeft(option.rect.right() - FFrame->sedValue->width());
            area.adjust(0, 0, -2, 0);
            painter->save();
            painter->setPen(text);
            painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter, TSelListFrame::ValueText(obj));
            painter->restore();
        }
    }

private:
    TSelListFrame *FFrame;
    QListWidget *FBox;
};

QColor ToQColor(TColor c)
{
    return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c));
}

// The lists must not sort themselves, because RebuildSelected relies on FSelected keeping the
// order in which rows are added. Objects with equal texts are all kept.
void SetupList(TRQObjectList &list)
{
    list.SetSorted(false);
    list.SetDuplicates(dupAccept);
    list.SetOwnsObjects(false);
}

// The row under the point (1, 1), or 0 when no item lies there.
int FirstVisibleRow(const QListWidget *box)
{
    const QListWidgetItem *top = box->itemAt(1, 1);
    return top ? box->row(top) : 0;
}

// Holds the row within the box, which may have become shorter: row 9 with 7 rows left scrolls to
// row 6. An empty box has no item 0, so nothing happens.
void RestoreFirstVisibleRow(QListWidget *box, int row)
{
    if (QListWidgetItem *item = box->item(qMin(row, qMax(box->count() - 1, 0)))) {
        box->scrollToItem(item, QAbstractItemView::PositionAtTop);
    }
}

// The rows come in ascending order. Callers that take rows out walk the result backwards, so the
// numbers still to come stay valid.
QList<int> SelectedRows(const QListWidget *box)
{
    QList<int> rows;
    for (int i = 0; i < box->count(); ++i) {
        if (box->item(i)->isSelected()) {
            rows.append(i);
        }
    }
    return rows;
}

} // namespace

// A list of the frame: its drags run through the frame, and lbSelected draws the insert position.
class TSelListBox : public QListWidget
{
public:
    TSelListBox(TSelListFrame *frame, QWidget *parent) : QListWidget(parent), FFrame(frame) {}

protected:
    // Replaces Qt's own drag, which takes the dragged rows out of the list itself after a move.
    void startDrag(Qt::DropActions) override { FFrame->StartListDrag(this); }
    // The line comes after the rows, otherwise they would paint over it.
    void paintEvent(QPaintEvent *event) override
    {
        QListWidget::paintEvent(event);
        FFrame->PaintInsertLine(this);
    }

private:
    TSelListFrame *FFrame;
};

// Builds the three panels and wires the events. The boxes stay empty until the end, because a
// change of highlight calls UpdateButtons, which uses buttons created further down.
TSelListFrame::TSelListFrame(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SelListFrame"));
    setFocusPolicy(Qt::StrongFocus);
    SetupList(FAvailable);
    SetupList(FSelected);

    pnlAvailable = new QWidget(this);
    pnlButtons = new QWidget(this);
    pnlSelected = new QWidget(this);
    lblAvailable = new QLabel(tr("Available"), pnlAvailable);
    lbAvailable = new TSelListBox(this, pnlAvailable);
    lblSelected = new QLabel(tr("Selected"), pnlSelected);
    lbSelected = new TSelListBox(this, pnlSelected);
    lbSelected->setItemDelegate(new TSelectedDelegate(this, lbSelected));
    lbSelected->setMouseTracking(true); // the hot row follows the mouse
    lbAvailable->setItemDelegate(new TSelectedDelegate(this, lbAvailable));
    for (QListWidget *box : {lbAvailable, lbSelected}) {
        box->setSelectionMode(QAbstractItemView::ExtendedSelection);
        box->setUniformItemSizes(true);
        // Keys arrive at the list itself, while mouse, drag and tooltip events arrive at its
        // viewport, so eventFilter has to watch both.
        box->installEventFilter(this);
        box->viewport()->installEventFilter(this);
        box->setDragEnabled(true);
        box->setAcceptDrops(true);
        box->setDragDropMode(QAbstractItemView::DragDrop);
        box->setDefaultDropAction(Qt::CopyAction);
        connect(box, &QListWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
        connect(box, &QListWidget::itemClicked, this, [this, box] {
            // When objects are not marked by moves, a click takes the highlight off rows whose
            // object is already deleted, so such a row cannot be moved along with a clicked
            // selection.
            if (FNoTracking) {
                for (int i = 0; i < box->count(); ++i) {
                    if (TRQObject *obj = ObjectOf(box->item(i)); obj && obj->IsDeleted()) {
                        box->item(i)->setSelected(false);
                    }
                }
            }
            UpdateButtons();
        });
    }
    // A child of the viewport, so StartValueEdit can place it with the coordinates of
    // visualItemRect.
    sedValue = new TSpinEdit(lbSelected->viewport());
    sedValue->SetMinValue(1);
    sedValue->SetMaxValue(9);
    sedValue->setFixedWidth(40);
    sedValue->hide();
    // Enter, Escape and loss of focus end the edit through eventFilter.
    sedValue->installEventFilter(this);

    auto make = [this](const QString &text, const QString &name) {
        auto *b = new QPushButton(text, pnlButtons);
        b->setObjectName(name);
        return b;
    };
    btnSelect = make(QStringLiteral(">"), QStringLiteral("btnSelect"));
    btnUnselect = make(QStringLiteral("<"), QStringLiteral("btnUnselect"));
    btnUp = make(QStringLiteral("\u2191"), QStringLiteral("btnUp"));
    btnDown = make(QStringLiteral("\u2193"), QStringLiteral("btnDown"));
    btnAutoHideOn = make(QStringLiteral("\u25c1"), QStringLiteral("btnAutoHideOn"));
    btnAutoHideOff = make(QStringLiteral("\u25b7"), QStringLiteral("btnAutoHideOff"));
    const QString hideHint = tr("Activates/inactivates automatic hiding of the \"Available\" list.");
    btnAutoHideOn->setToolTip(hideHint + QStringLiteral("\n") +
                              tr("Automatic hiding is not activated. Click here to activate."));
    btnAutoHideOff->setToolTip(hideHint + QStringLiteral("\n") +
                               tr("Automatic hiding is activated. Click here to inactivate."));
    btnUp->hide();
    btnDown->hide();
    btnAutoHideOff->hide();

    auto *left = new QVBoxLayout(pnlAvailable);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(lblAvailable);
    left->addWidget(lbAvailable);
    ffmAvailable = new TFilterFrame(pnlAvailable);
    ffmAvailable->setObjectName(QStringLiteral("ffmAvailable"));
    ffmAvailable->hide();
    left->addWidget(ffmAvailable);
    // The switches of automatic hiding stand beside the "Selected" caption: they stay within reach while the
    // Available side (with the button panel) is hidden.
    auto *right = new QVBoxLayout(pnlSelected);
    right->setContentsMargins(0, 0, 0, 0);
    auto *caption = new QHBoxLayout;
    caption->setContentsMargins(0, 0, 0, 0);
    caption->addWidget(lblSelected, 1);
    const int switchSize = lblSelected->sizeHint().height() + ScaleByDPI(2);
    // The switches were made for the button panel and move to the Selected panel here, before the
    // caption row takes them in.
    for (QPushButton *b : {btnAutoHideOn, btnAutoHideOff}) {
        b->setParent(pnlSelected);
        b->setFixedSize(switchSize, switchSize);
        b->setFlat(true);
        caption->addWidget(b);
    }
    btnAutoHideOff->hide();
    right->addLayout(caption);
    right->addWidget(lbSelected);
    // The move buttons are spread over the button panel's height on every resize.
    const int buttonWidth = ScaleByDPI(24);
    for (QPushButton *b : {btnSelect, btnUnselect, btnUp, btnDown}) {
        b->setGeometry(ScaleByDPI(2), 0, buttonWidth, buttonWidth);
    }
    // Leaves the same margin on both sides of a button. Relayout reads this width to place the
    // panels.
    pnlButtons->setFixedWidth(buttonWidth + ScaleByDPI(4));
    setMinimumHeight(51);

    connect(btnSelect, &QPushButton::clicked, this, [this] { SelectClick(); });
    connect(btnUnselect, &QPushButton::clicked, this, [this] { UnselectClick(); });
    connect(btnUp, &QPushButton::clicked, this, [this] { UpClick(); });
    connect(btnDown, &QPushButton::clicked, this, [this] { DownClick(); });
    connect(btnAutoHideOn, &QPushButton::clicked, this, [this] {
        // SetAutoHide hides the switch that was just clicked, so the focus goes to the one that
        // takes its place. This keeps the focus inside the frame and the Available side open.
        SetAutoHide(true);
        btnAutoHideOff->setFocus();
    });
    connect(btnAutoHideOff, &QPushButton::clicked, this, [this] {
        SetAutoHide(false);
        btnAutoHideOn->setFocus();
    });
    // The signal of the application tells of focus moving to or from any child, which the frame's
    // own focus events would not.
    connect(qApp, &QApplication::focusChanged, this, &TSelListFrame::FocusChanged);
    UpdateButtons();
}

// The children are destroyed after this body, in the base class. A focus change at that point must
// no longer reach a frame whose own members are gone.
TSelListFrame::~TSelListFrame()
{
    disconnect(qApp, &QApplication::focusChanged, this, &TSelListFrame::FocusChanged);
}

// Gives null for a null item, so the result of itemAt can be passed on unchecked.
TRQObject *TSelListFrame::ObjectOf(const QListWidgetItem *item)
{
    return item ? reinterpret_cast<TRQObject *>(item->data(ObjectRole).value<quintptr>()) : nullptr;
}

// The text is fixed when the row is made, so a changed show mode needs new rows. FAvailable
// supplies the text for rows of either box, and the caller must insert the item into one.
QListWidgetItem *TSelListFrame::NewItem(TRQObject *obj) const
{
    auto *item = new QListWidgetItem(FAvailable.ShowText(obj));
    item->setData(ObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(obj)));
    return item;
}

// Finds the first row with a greater text, so an equal text goes behind those already there. For
// "b" in a, B, c the result is 2. The box must already be in this order.
int TSelListFrame::SortedRow(QListWidget *box, const QString &text) const
{
    int row = 0;
    while (row < box->count() &&
           (FNaturalSort ? CompareNatural(box->item(row)->text(), text)
                         : QString::compare(box->item(row)->text(), text, Qt::CaseInsensitive)) <= 0) {
        ++row;
    }
    return row;
}

// Searches by identity, not by text. Returns -1 when the object has no row, which is also so for a
// hidden object on the Available side.
int TSelListFrame::RowOf(QListWidget *box, TRQObject *obj) const
{
    for (int i = 0; i < box->count(); ++i) {
        if (ObjectOf(box->item(i)) == obj) {
            return i;
        }
    }
    return -1;
}

// Adds only the row; the caller keeps FAvailable in step. The highlight is set after the insertion
// because an item outside a list cannot be selected.
void TSelListFrame::AddAvailableItem(TRQObject *obj, bool select)
{
    QListWidgetItem *item = NewItem(obj);
    lbAvailable->insertItem(SortedRow(lbAvailable, item->text()), item);
    item->setSelected(select);
}

// Makes FSelected follow the rows from top to bottom. Nothing gets lost by it, since hidden
// objects keep their row in lbSelected.
void TSelListFrame::RebuildSelected()
{
    FSelected.Clear();
    for (int i = 0; i < lbSelected->count(); ++i) {
        FSelected.Add(ObjectOf(lbSelected->item(i)));
    }
}

// Makes all rows anew from the two lists, so highlights are lost. A hidden object gets no row on
// the Available side but stays in FAvailable, from where ApplyHidden can bring it back. On the
// Selected side it is shown.
void TSelListFrame::FillBoxes()
{
    lbAvailable->clear();
    lbSelected->clear();
    for (TRQObject *obj : FAvailable) {
        if (!IsHidden(obj)) {
            AddAvailableItem(obj, false);
        }
    }
    for (TRQObject *obj : FSelected) {
        QListWidgetItem *item = NewItem(obj);
        lbSelected->insertItem(FOrdered ? lbSelected->count() : SortedRow(lbSelected, item->text()), item);
    }
    // The rows were inserted by text, so the list has to take over their order. With ordering on,
    // rows and list already agree.
    if (!FOrdered) {
        RebuildSelected();
    }
    UpdateButtons();
}

void TSelListFrame::DropValueEdit()
{
    // The object being edited may be freed with the lists it came from: let go of it before the editor
    // hides (its focus-out then writes nothing).
    FEditing = nullptr;
    sedValue->hide();
}

// Takes over the objects of both lists without calling OnChange. A null list counts as empty.
void TSelListFrame::Load(const TRQObjectList *Available, const TRQObjectList *Selected)
{
    DropValueEdit();
    FAvailable.Clear();
    FSelected.Clear();
    if (Available) {
        for (TRQObject *obj : *Available) {
            FAvailable.Add(obj);
        }
    }
    if (Selected) {
        for (TRQObject *obj : *Selected) {
            FSelected.Add(obj);
            // Selected wins: an object found in both lists stands only on the Selected side.
            FAvailable.Remove(obj);
        }
    }
    FillBoxes();
}

// Swaps the set of objects but keeps the choice as far as the new set holds it. With Values A, B,
// C and B, D selected before, A and C become available, B stays selected and D is dropped.
// OnChange is not called.
void TSelListFrame::SetItems(const TRQObjectList *Values)
{
    DropValueEdit();
    FAvailable.Clear();
    if (Values) {
        for (TRQObject *obj : *Values) {
            FAvailable.Add(obj);
        }
    }
    // Runs backwards because DeleteIndex moves the later entries up.
    for (int i = FSelected.Count() - 1; i >= 0; --i) {
        TRQObject *obj = FSelected.GetRQObject(i);
        if (FAvailable.Contains(obj)) {
            FAvailable.Remove(obj);
        } else {
            FSelected.DeleteIndex(i);
        }
    }
    FillBoxes();
}

// Empties lists and boxes without calling OnChange.
void TSelListFrame::Clear()
{
    DropValueEdit();
    FAvailable.Clear();
    FSelected.Clear();
    lbAvailable->clear();
    lbSelected->clear();
    UpdateButtons();
}

// The hook decides at each call and nothing is stored, so ApplyHidden has to run when its answer
// would change. Without a hook no object is hidden.
bool TSelListFrame::IsHidden(TRQObject *Object)
{
    bool hide = false;
    if (OnHideObject) {
        OnHideObject(this, Object, hide);
    }
    return hide;
}

// Selects objects from code rather than by the user: it does not look at FReadOnly and does not
// mark objects as new. OnChange comes once at the end, and only if something moved.
void TSelListFrame::SelectList(const TRQObjectList &List)
{
    bool moved = false;
    for (TRQObject *obj : List) {
        const int row = RowOf(lbAvailable, obj);
        // No row on the Available side means the object is unknown, hidden or already selected, so
        // it is passed over.
        if (row < 0) {
            continue;
        }
        // takeItem hands the row over to the caller, so it has to be deleted here. NewItem makes a
        // fresh one for the other box.
        delete lbAvailable->takeItem(row);
        FAvailable.Remove(obj);
        QListWidgetItem *item = NewItem(obj);
        lbSelected->insertItem(FOrdered ? lbSelected->count() : SortedRow(lbSelected, item->text()), item);
        moved = true;
    }
    if (moved) {
        RebuildSelected();
    }
    UpdateButtons();
    if (moved && OnChange) {
        OnChange(this);
    }
}

// Moves one object back in both boxes and both lists, without a mark and without OnChange, which
// are left to UnselectClick. A hidden object gets no row but does enter FAvailable. The returned
// row is highlighted so the user sees where it went.
void TSelListFrame::UnselectObject(TRQObject *Object)
{
    const int row = RowOf(lbSelected, Object);
    if (row >= 0) {
        delete lbSelected->takeItem(row);
    }
    if (!IsHidden(Object) && RowOf(lbAvailable, Object) < 0) {
        AddAvailableItem(Object, true);
    }
    // Guards against adding the object to FAvailable twice when it was no longer selected.
    if (FSelected.Contains(Object)) {
        FSelected.Remove(Object);
        FAvailable.Add(Object);
    }
}

// Asks the hook again for each available object and adds or takes out single rows, so the other
// rows keep their highlight. The lists do not change. On the Selected side a repaint is enough,
// because hidden objects only look different there.
void TSelListFrame::ApplyHidden()
{
    if (OnHideObject) {
        for (int i = lbAvailable->count() - 1; i >= 0; --i) {
            if (IsHidden(ObjectOf(lbAvailable->item(i)))) {
                delete lbAvailable->takeItem(i);
            }
        }
        for (TRQObject *obj : FAvailable) {
            if (!IsHidden(obj) && RowOf(lbAvailable, obj) < 0) {
                AddAvailableItem(obj, false);
            }
        }
    }
    lbSelected->viewport()->update();
    UpdateButtons();
}

// The answer starts as true, so an unset hook, or one that leaves it alone, allows the action. The
// kind tells the hook what is asked for.
bool TSelListFrame::Allowed(const TCanEvent &event, TRQObject *obj, int kind)
{
    bool allow = true;
    if (event) {
        event(this, obj, allow, kind);
    }
    return allow;
}

// One highlighted object that may leave is enough. UnselectClick asks again for each object and
// leaves the refused ones where they are.
bool TSelListFrame::CanUnselect()
{
    if (FReadOnly) {
        return false;
    }
    const QList<int> rows = SelectedRows(lbSelected);
    for (int r : rows) {
        if (Allowed(OnCanUnselect, ObjectOf(lbSelected->item(r)), ckUnselect)) {
            return true;
        }
    }
    return false;
}

// Needs ordering switched on and at least one highlighted object that the hook lets through.
bool TSelListFrame::CanOrder()
{
    if (!FOrdered || FReadOnly) {
        return false;
    }
    const QList<int> rows = SelectedRows(lbSelected);
    for (int r : rows) {
        if (Allowed(OnCanOrder, ObjectOf(lbSelected->item(r)), ckOrder)) {
            return true;
        }
    }
    return false;
}

// Turns the state of a row into the scheme, text state and highlight level that GetCellBackColour
// and GetCellTextColour take. A highlight beats the hot row: 255 with focus, 127 without, 32 under
// the mouse, otherwise 0.
void TSelListFrame::RowLook(const QListWidget *Box, int Row, int &Scheme, int &State, int &Level)
{
    const QListWidgetItem *item = Box->item(Row);
    TRQObject *obj = ObjectOf(item);
    Scheme = gcsNormal;
    State = gtsNormal;
    Level = 0;
    if (item && item->isSelected()) {
        Level = Box->hasFocus() ? 255 : 127;
    } else if (Box == lbSelected && Row == FHotRow) {
        Level = 32;
    }
    if (!obj) {
        return;
    }
    if (Box == lbAvailable) {
        if (FReadOnly) {
            Scheme = gcsReadOnly;
            State = gtsReadOnly;
        } else if (FNoTracking && !obj->IsSaved()) {
            if (obj->IsDeleted()) {
                Scheme = gcsReadOnly;
                State = gtsDeleted;
            } else {
                State = obj->IsNew() ? gtsNew : gtsChanged;
            }
        }
        return;
    }
    // The first case that holds wins: hidden before read-only, and read-only before an object that
    // may not be unselected. Without a hook the last case is skipped.
    if (IsHidden(obj)) {
        State = gtsError;
    } else if (FReadOnly) {
        Scheme = gcsReadOnly;
        State = gtsReadOnly;
    } else if (OnCanUnselect && !Allowed(OnCanUnselect, obj, ckUnselect)) {
        Scheme = gcsReadOnly;
        State = gtsDeleted;
    }
}

// Tells whether a drop at this point would do something, and also moves the insert line to match.
// The line disappears as soon as the answer is no.
bool TSelListFrame::AcceptsDrag(QListWidget *Target, QListWidget *Source, const QPoint &Pos)
{
    bool accept = false;
    int row = -1;
    if (Target == lbAvailable) {
        accept = Source == lbSelected && CanUnselect();
    } else if (Target == lbSelected) {
        const QListWidgetItem *over = lbSelected->itemAt(Pos);
        // Over the empty space below the rows the position is the end of the list.
        row = over ? lbSelected->row(over) : lbSelected->count();
        if (Source == lbAvailable) {
            accept = true;
        } else if (Source == lbSelected && FOrdered) {
            // Refuses places beside the highlighted rows. In A, B, C with B highlighted, B and C
            // are refused, since dropping above C would change nothing; A and the end are
            // accepted.
            const bool rowSelected = over && over->isSelected();
            const bool aboveSelected = row > 0 && lbSelected->item(row - 1)->isSelected();
            accept = !rowSelected && !aboveSelected;
        }
    }
    SetInsertPosition(accept && FOrdered && Target == lbSelected ? row : -1);
    return accept;
}

// Runs the same moves as the buttons. Only a drop within lbSelected is worked out here, and only
// with ordering on.
void TSelListFrame::DropOn(QListWidget *Target, QListWidget *Source)
{
    if (FReadOnly) {
        return;
    }
    if (Target == lbSelected && Source == lbAvailable) {
        SelectClick();
    } else if (Target == lbAvailable && Source == lbSelected) {
        UnselectClick();
    } else if (Target == lbSelected && Source == lbSelected && FOrdered) {
        // The position counts rows before any are taken out, so it drops by one for each taken row
        // above it. In A, B, C, D with A and D highlighted and a drop above C, 2 becomes 1 and the
        // result is B, A, D, C.
        int pos = FInsertPos < 0 ? lbSelected->count() : FInsertPos;
        QList<QListWidgetItem *> moved;
        for (int i = lbSelected->count() - 1; i >= 0; --i) {
            if (lbSelected->item(i)->isSelected()) {
                if (i < pos) {
                    --pos;
                }
                moved.prepend(lbSelected->takeItem(i));
            }
        }
        for (QListWidgetItem *item : moved) {
            lbSelected->insertItem(pos++, item);
            // Taking a row out of the list drops its highlight, so it is set again.
            item->setSelected(true);
        }
        RebuildSelected();
        UpdateButtons();
        if (OnChange) {
            OnChange(this);
        }
    }
    // Only now, because SelectClick reads FInsertPos to find its target row.
    SetInsertPosition(-1);
}

// Repaints the strip at the old place as well as at the new one, otherwise the old line would stay
// on the screen. -1 stands for no line.
void TSelListFrame::SetInsertPosition(int Row)
{
    if (Row == FInsertPos) {
        return;
    }
    RepaintInsertStrip(FInsertPos);
    FInsertPos = Row;
    RepaintInsertStrip(FInsertPos);
}

void TSelListFrame::RepaintInsertStrip(int row)
{
    if (row < 0) {
        return;
    }
    // 3 pixels above and below the top of the row (the end: below the last row).
    int y = 0;
    if (row < lbSelected->count()) {
        y = lbSelected->visualItemRect(lbSelected->item(row)).top();
    } else if (lbSelected->count() > 0) {
        y = lbSelected->visualItemRect(lbSelected->item(lbSelected->count() - 1)).bottom() + 1;
    }
    // With a row top at 40 the strip covers 37 to 42, which takes in the line that PaintInsertLine
    // draws at 38 and 39.
    lbSelected->viewport()->update(QRect(0, y - 3, lbSelected->viewport()->width(), 6));
}

// Gives -1 when there is no line to draw. Without ordering there is none, since the text then
// decides where a row goes.
int TSelListFrame::InsertLineY() const
{
    if (FInsertPos < 0 || !FOrdered) {
        return -1;
    }
    if (FInsertPos == 0 || lbSelected->count() == 0) {
        // Across the top of the first row.
        return lbSelected->count() > 0 ? lbSelected->visualItemRect(lbSelected->item(0)).top() : 0;
    }
    // Across the bottom of the row above.
    const int above = qMin(FInsertPos, lbSelected->count()) - 1;
    return lbSelected->visualItemRect(lbSelected->item(above)).bottom();
}

QColor TSelListFrame::InsertLineColour()
{
    return ToQColor(GetCellTextColour(gcsNormal, gtsError, 0));
}

// Both boxes call this after painting; only lbSelected ever has a line. The lower bound of 0 keeps
// the full two pixels visible at the top edge.
void TSelListFrame::PaintInsertLine(QListWidget *box)
{
    const int y = box == lbSelected ? InsertLineY() : -1;
    if (y < 0) {
        return;
    }
    QPainter painter(box->viewport());
    painter.fillRect(QRect(0, qMax(y - 1, 0), box->viewport()->width(), 2), InsertLineColour());
}

// Runs a whole drag from start to end. It relies on the press position, keys and value flag that
// eventFilter stored at the last mouse press.
void TSelListFrame::StartListDrag(QListWidget *box)
{
    if (FReadOnly || box->selectedItems().isEmpty()) {
        return;
    }
    QListWidgetItem *pressed = box->itemAt(FPressPos);
    if (box == lbSelected) {
        // A left press without other keys, not on the value, on an object that may leave or be ordered.
        TRQObject *obj = ObjectOf(pressed);
        // With ordering on, an object that may not be unselected can still be dragged to another
        // place in its own box.
        if (FPressMods != Qt::NoModifier || FPressOnValue || !obj ||
            !(FOrdered || Allowed(OnCanUnselect, obj, ckUnselect))) {
            return;
        }
    }
    // Marks the drag as one of ours for DragSourceOf. It has to be set before the drag runs,
    // because the drop is handled while it is still running.
    FDragBox = box;
    auto *drag = new QDrag(box);
    drag->setMimeData(box->model()->mimeData(box->selectionModel()->selectedIndexes()));
    if (pressed) {
        const QRect r = box->visualItemRect(pressed);
        drag->setPixmap(box->viewport()->grab(r));
        if (box == lbSelected) {
            // Holds the picture of the row under the mouse at the point where it was pressed.
            drag->setHotSpot(FPressPos - r.topLeft());
        }
    }
    // The hook takes the place of exec, which returns only when the drag has ended.
    if (ExecDrag) {
        ExecDrag(drag);
    } else {
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    }
    drag->deleteLater();
    // The end of any drag.
    FDragBox = nullptr;
    SetInsertPosition(-1);
    UpdateButtons();
}

// A disabled frame takes the text colour from the palette but keeps the background of the row's
// state.
void TSelListFrame::RowColours(const QListWidget *Box, int Row, QColor &Back, QColor &Text)
{
    int scheme = 0, state = 0, level = 0;
    RowLook(Box, Row, scheme, state, level);
    Back = ToQColor(GetCellBackColour(scheme, level));
    Text = isEnabled() ? ToQColor(GetCellTextColour(scheme, state, level))
                       : Box->palette().color(QPalette::Disabled, QPalette::Text);
}

// RowColours asks isEnabled, so the rows have to be painted again when that changes.
void TSelListFrame::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        lbAvailable->viewport()->update();
        lbSelected->viewport()->update();
    }
}

// Has to run after every change of rows, highlights or read-only state, because UpClick, DownClick
// and the Alt keys take the button states as their permission.
void TSelListFrame::UpdateButtons()
{
    btnSelect->setEnabled(!FReadOnly && !lbAvailable->selectedItems().isEmpty());
    btnUnselect->setEnabled(CanUnselect());
    const bool order = CanOrder();
    const int n = lbSelected->count();
    // A highlighted first row cannot go further up, so the whole move is off; the same holds for
    // the last row and Down.
    btnUp->setEnabled(order && n > 0 && !lbSelected->item(0)->isSelected());
    btnDown->setEnabled(order && n > 0 && !lbSelected->item(n - 1)->isSelected());
}

// Moves the highlighted rows over, whether by button, key or drop. The row items themselves change
// boxes, so their objects go along.
void TSelListFrame::SelectClick()
{
    if (FReadOnly) {
        return;
    }
    const QList<int> rows = SelectedRows(lbAvailable);
    if (rows.isEmpty()) {
        return;
    }
    int target = lbSelected->count();
    // During a drop the insert line gives the target. At any other time FInsertPos is -1 and the
    // rows go to the end.
    if (FOrdered && FInsertPos >= 0 && FInsertPos < lbSelected->count()) {
        target = FInsertPos;
    }
    const int top = FirstVisibleRow(lbAvailable);
    lbSelected->clearSelection();
    // Going backwards keeps the remaining row numbers valid and the order right: with B and D
    // going to row 2, D is inserted first and B then pushes it down.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        QListWidgetItem *item = lbAvailable->takeItem(rows[i]);
        TRQObject *obj = ObjectOf(item);
        FAvailable.Remove(obj);
        const int row = FOrdered ? target : SortedRow(lbSelected, item->text());
        lbSelected->insertItem(row, item);
        item->setSelected(true);
        // With tracking off the objects keep their marks and only the lists tell what was chosen.
        if (!FNoTracking) {
            obj->SetNew();
        }
    }
    // Before OnChange, so that a handler already finds the new rows in FSelected.
    RebuildSelected();
    RestoreFirstVisibleRow(lbAvailable, top);
    if (OnChange) {
        OnChange(this);
    }
    UpdateButtons();
}

// Moves back those highlighted objects that OnCanUnselect lets go. OnChange is called once, and
// only if at least one moved.
void TSelListFrame::UnselectClick()
{
    if (FReadOnly) {
        return;
    }
    const int top = FirstVisibleRow(lbSelected);
    // Leaves just the returned objects highlighted on the Available side afterwards.
    lbAvailable->clearSelection();
    const QList<int> rows = SelectedRows(lbSelected);
    bool moved = false;
    // With this hook the objects that passed the single check are put to it as one group, and its
    // one answer holds for all of them. Without it each object is decided alone.
    if (OnUnselectList) {
        QList<TRQObject *> allowed;
        for (int r : rows) {
            TRQObject *obj = ObjectOf(lbSelected->item(r));
            if (Allowed(OnCanUnselect, obj, ckUnselect)) {
                allowed.append(obj);
            }
        }
        if (!allowed.isEmpty()) {
            bool allow = true;
            OnUnselectList(this, allowed, allow, ckUnselect);
            if (allow) {
                for (TRQObject *obj : allowed) {
                    UnselectObject(obj);
                    if (!FNoTracking) {
                        obj->SetDeleted();
                    }
                }
                moved = true;
            }
        }
    } else {
        // Backwards, because UnselectObject takes a row out and moves up those below it.
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            TRQObject *obj = ObjectOf(lbSelected->item(rows[i]));
            if (Allowed(OnCanUnselect, obj, ckUnselect)) {
                UnselectObject(obj);
                if (!FNoTracking) {
                    obj->SetDeleted();
                }
                moved = true;
            }
        }
    }
    if (moved) {
        RestoreFirstVisibleRow(lbSelected, top);
        UpdateButtons();
        if (OnChange) {
            OnChange(this);
        }
    }
}

// Moves each highlighted row up by one. The button state is checked here as well, since the method
// can be called without the button.
void TSelListFrame::UpClick()
{
    if (!btnUp->isEnabled()) {
        return;
    }
    QListWidgetItem *current = lbSelected->currentItem();
    // Going downwards keeps a block together. In A, b, c, D with b and c highlighted, b passes A
    // first, then c finds A above it and passes too: b, c, A, D.
    for (int i = 1; i < lbSelected->count(); ++i) {
        if (lbSelected->item(i)->isSelected() && !lbSelected->item(i - 1)->isSelected()) {
            QListWidgetItem *item = lbSelected->takeItem(i);
            lbSelected->insertItem(i - 1, item);
            item->setSelected(true);
        }
    }
    // Taking the current row out makes Qt choose another one. The item still exists, so it becomes
    // current again without touching the highlights.
    if (current) {
        lbSelected->setCurrentItem(current, QItemSelectionModel::NoUpdate);
    }
    RebuildSelected();
    UpdateButtons();
    if (OnChange) {
        OnChange(this);
    }
}

void TSelListFrame::DownClick()
{
    if (!btnDown->isEnabled()) {
        return;
    }
    QListWidgetItem *current = lbSelected->currentItem();
    // The mirror of UpClick, from the bottom up. In A, b, c, D first c passes D and then b does,
    // giving A, D, b, c.
    for (int i = lbSelected->count() - 2; i >= 0; --i) {
        if (lbSelected->item(i)->isSelected() && !lbSelected->item(i + 1)->isSelected()) {
            QListWidgetItem *item = lbSelected->takeItem(i);
            lbSelected->insertItem(i + 1, item);
            item->setSelected(true);
        }
    }
    if (current) {
        lbSelected->setCurrentItem(current, QItemSelectionModel::NoUpdate);
    }
    RebuildSelected();
    UpdateButtons();
    if (OnChange) {
        OnChange(this);
    }
}

// Switching on keeps the present row order as the starting point; switching off sorts by text and
// the manual order is lost. The greater minimum height makes room for four buttons instead of two.
void TSelListFrame::SetOrdered(bool Value)
{
    FOrdered = Value;
    setMinimumHeight(Value ? 107 : 51);
    btnUp->setVisible(Value);
    btnDown->setVisible(Value);
    if (!Value) {
        // The Selected box sorted again.
        FillBoxes();
    }
    UpdateButtons();
    Relayout();
}

void TSelListFrame::SetShowValues(bool Value)
{
    FShowValues = Value;
    lbSelected->setMouseTracking(true);
    if (!Value) {
        // No value area any more: the default cursor and automatic dragging again.
        lbSelected->viewport()->unsetCursor();
        lbSelected->setDragEnabled(!FReadOnly);
    }
    lbSelected->viewport()->update();
    Relayout();
}

// Beyond the colours this stops dragging and leaves single selection, so a row can still be picked
// but not moved.
void TSelListFrame::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    if (Value) {
        // Opens the Available side before the switches go away, otherwise the user could not bring
        // it back. FReadOnly is already set, so SetAutoHide does not show the switch again.
        SetAutoHide(false);
        btnAutoHideOn->hide();
        btnAutoHideOff->hide();
    } else {
        btnAutoHideOn->show();
    }
    for (QListWidget *box : {lbAvailable, lbSelected}) {
        QPalette pal = box->palette();
        pal.setColor(QPalette::Base,
                     Value ? palette().color(QPalette::Button) : palette().color(QPalette::Base));
        box->setPalette(pal);
        box->setSelectionMode(Value ? QAbstractItemView::SingleSelection
                                    : QAbstractItemView::ExtendedSelection);
        box->setDragEnabled(!Value);
    }
    UpdateButtons();
}

bool TSelListFrame::IsAutoHide() const
{
    return FAutoHide;
}

// When the focus is inside the frame the Available side stays open for now; FocusChanged closes it
// once the focus leaves.
void TSelListFrame::SetAutoHide(bool Value)
{
    FAutoHide = Value;
    btnAutoHideOn->setVisible(!Value && !FReadOnly);
    btnAutoHideOff->setVisible(Value);
    ShowAvailable(!Value || isAncestorOf(QApplication::focusWidget()));
}

// Only decides whether the switch is offered. Automatic hiding is off afterwards either way, and
// the Available side is shown.
void TSelListFrame::SetAutoHideButton(bool Value)
{
    FAutoHide = false;
    btnAutoHideOn->setVisible(Value);
    btnAutoHideOff->hide();
    ShowAvailable(true);
}

void TSelListFrame::ShowAvailable(bool Visible)
{
    // isVisibleTo also answers correctly while the frame itself is not shown yet. Leaving early
    // keeps OnAvailableVisible to real changes.
    if (pnlAvailable->isVisibleTo(this) == Visible && pnlButtons->isVisibleTo(this) == Visible) {
        return;
    }
    // Holds back painting so that the panels do not flicker between the old and the new layout.
    setUpdatesEnabled(false);
    pnlAvailable->setVisible(Visible);
    pnlButtons->setVisible(Visible);
    Relayout();
    setUpdatesEnabled(true);
    update();
    if (OnAvailableVisible) {
        OnAvailableVisible(this, Visible);
    }
}

// A null widget means that the application has no focus, which closes the Available side too.
void TSelListFrame::FocusChanged(QWidget *, QWidget *now)
{
    if (!FAutoHide) {
        return;
    }
    ShowAvailable(now && isAncestorOf(now));
}

void TSelListFrame::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    ShowAvailable(true);
}

// Both lists get the same mode, and the rows are made again because their texts were fixed when
// they were created.
void TSelListFrame::SetSortByName(TShowMode Mode)
{
    FShowMode = Mode;
    FAvailable.SetShowMode(Mode);
    FSelected.SetShowMode(Mode);
    FillBoxes();
}

// Read-only beats everything, then the hook decides for each object. With a hook set, FShowValues
// only affects the layout and the width sums.
bool TSelListFrame::ShowsValue(TRQObject *Object)
{
    if (FReadOnly) {
        return false;
    }
    if (OnCanEditValue) {
        return Allowed(OnCanEditValue, Object, ckEditValue);
    }
    return FShowValues;
}

// Shows a whole number without spaces around it: " 7 " becomes "7". A null object or a value that
// is no number gives "0".
QString TSelListFrame::ValueText(const TRQObject *Object)
{
    bool ok = false;
    const int v = Object ? Object->Value().trimmed().toInt(&ok) : 0;
    return QString::number(ok ? v : 0);
}

// Opens the editor over the row, but only when exactly one row is highlighted and its object shows
// a value.
void TSelListFrame::StartValueEdit()
{
    const QList<QListWidgetItem *> sel = lbSelected->selectedItems();
    if (sel.size() != 1) {
        return;
    }
    TRQObject *obj = ObjectOf(sel.first());
    if (!ShowsValue(obj)) {
        return;
    }
    FEditing = obj;
    bool ok = false;
    const int v = obj->Value().trimmed().toInt(&ok);
    // A value that is no number starts at the editor's lowest number.
    sedValue->SetValue(ok ? v : sedValue->MinValue());
    const QRect r = lbSelected->visualItemRect(sel.first());
    // At the right edge and one pixel beyond the row above and below: a row at 20 with height 18
    // gives an editor at 19 with height 20.
    sedValue->setGeometry(lbSelected->viewport()->width() - sedValue->width(), r.top() - 1, sedValue->width(),
                          r.height() + 2);
    sedValue->show();
    // The editor needs the focus, because losing it is one of the ways an edit ends.
    sedValue->setFocus();
}

// Closes the editor and, with Keep, writes its number to the object. FEditing is cleared first:
// hiding the editor makes it lose the focus, which calls this method again, and that second call
// then finds nothing to do.
void TSelListFrame::EndValueEdit(bool Keep)
{
    TRQObject *obj = FEditing;
    FEditing = nullptr;
    if (!obj) {
        return;
    }
    // A number past the editor's limits is refused with its reason: the object keeps its value.
    const QString refusal = Keep ? sedValue->RangeRefusal() : QString();
    if (!refusal.isEmpty()) {
        sedValue->hide();
        lbSelected->viewport()->update();
        RunMessageBox(QMessageBox::Warning, refusal, QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    const QString text = QString::number(sedValue->Value());
    // Compares as text, so OnChange stays silent when the stored value already reads the same.
    if (Keep && obj->Value() != text) {
        obj->SetValue(text);
        if (OnChange) {
            OnChange(this);
        }
    }
    sedValue->hide();
    lbSelected->viewport()->update();
}

// Returns true when the key is used up and the list must not see it. The caller does not come here
// while the frame is read-only.
bool TSelListFrame::HandleListKey(QListWidget *box, QKeyEvent *key)
{
    // Leaves out the keypad flag, otherwise Enter on the number pad would not count as a key
    // without modifiers.
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier);
    if (mods == Qt::AltModifier) {
        switch (key->key()) {
        case Qt::Key_Right:
            SelectClick();
            return true;
        case Qt::Key_Left:
            UnselectClick();
            return true;
        case Qt::Key_Up:
            if (box == lbSelected && btnUp->isEnabled()) {
                UpClick();
            }
            // Used up even when nothing can move, so that the list does not act on it in its own
            // way.
            return true;
        case Qt::Key_Down:
            if (box == lbSelected && btnDown->isEnabled()) {
                DownClick();
            }
            return true;
        default:
            break;
        }
    } else if (mods == Qt::ControlModifier) {
        if (key->key() == Qt::Key_Space && box->currentItem()) {
            box->currentItem()->setSelected(!box->currentItem()->isSelected());
            return true;
        }
        if (key->key() == Qt::Key_A) {
            box->selectAll();
            return true;
        }
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            const int row = box->currentRow() + (key->key() == Qt::Key_Up ? -1 : 1);
            if (row >= 0 && row < box->count()) {
                // Moves only the current row and leaves the highlights, so that Ctrl+Space can
                // then pick single rows.
                box->setCurrentRow(row, QItemSelectionModel::NoUpdate);
            }
            return true;
        }
    } else if (mods == Qt::NoModifier) {
        if (key->key() == Qt::Key_Right && box == lbAvailable) {
            lbSelected->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Left && box == lbSelected) {
            lbAvailable->setFocus();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && box == lbSelected) {
            StartValueEdit();
            return true;
        }
    }
    return false;
}

QListWidget *TSelListFrame::DragSourceOf(const QDropEvent *event) const
{
    // Only a drag of one of our lists; a drag from elsewhere has no rows here.
    if (!FDragBox || (event->source() && event->source() != FDragBox)) {
        return nullptr;
    }
    return FDragBox;
}

// Handles three kinds of objects in turn: the value editor, the viewports and the lists. True
// stops the event; for most mouse events the list still does its own part, such as highlighting
// the pressed row.
bool TSelListFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == sedValue) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Only Escape gives up the typed number. The edit is over before the focus moves,
                // so the focus loss that follows writes nothing.
                EndValueEdit(key->key() != Qt::Key_Escape);
                lbSelected->setFocus();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            EndValueEdit(true);
        }
        return false;
    }
    for (QListWidget *box : {lbAvailable, lbSelected}) {
        if (watched != box->viewport()) {
            continue;
        }
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // Qt derives the enter event from the move event, so one cast serves both.
            auto *drag = static_cast<QDragMoveEvent *>(event);
            QListWidget *source = DragSourceOf(drag);
            const bool here = !FReadOnly && source && AcceptsDrag(box, source, drag->position().toPoint());
            // Entering takes every drag the list may take somewhere (a drag inside lbSelected starts over a
            // refused row); without it no moves would follow. Each move then tells whether a drop fits there.
            const bool enter = event->type() == QEvent::DragEnter && !FReadOnly && source &&
                               (box == lbSelected ? source == lbAvailable || FOrdered : CanUnselect());
            if (here || enter) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            QListWidget *source = DragSourceOf(drop);
            // Asks again at the drop point, which also sets the insert position that DropOn is
            // about to use.
            if (!FReadOnly && source && AcceptsDrag(box, source, drop->position().toPoint())) {
                // Copy: the dragging list must not take the rows out itself.
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                DropOn(box, source);
            } else {
                drop->ignore();
            }
            SetInsertPosition(-1);
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // Remembers the press for StartListDrag, which runs only after the mouse has moved on.
            // A press of another button is stored as if Alt were held, so that it cannot start a
            // drag from lbSelected.
            FPressPos = mouse->position().toPoint();
            FPressMods = mouse->button() == Qt::LeftButton ? mouse->modifiers()
                                                           : Qt::KeyboardModifiers(Qt::AltModifier);
            const QListWidgetItem *item = box->itemAt(FPressPos);
            FPressOnValue = box == lbSelected && item && ShowsValue(ObjectOf(item)) &&
                            FPressPos.x() >= box->viewport()->width() - sedValue->width();
        }
        if (event->type() == QEvent::ToolTip) {
            // A cut-off text is shown whole as the hint; otherwise the list's own hint.
            auto *help = static_cast<QHelpEvent *>(event);
            const QListWidgetItem *item = box->itemAt(help->pos());
            QString tip = box->toolTip();
            if (item && box->fontMetrics().horizontalAdvance(item->text()) > box->viewport()->width() - 2) {
                tip = item->text();
            }
            if (tip.isEmpty()) {
                QToolTip::hideText();
            } else {
                QToolTip::showText(help->globalPos(), tip, box);
            }
            return true;
        }
        if (box == lbSelected && event->type() == QEvent::MouseMove && !FReadOnly) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QListWidgetItem *item = box->itemAt(mouse->position().toPoint());
            const int row = item ? box->row(item) : -1;
            if (row != FHotRow) {
                FHotRow = row;
                box->viewport()->update();
            }
            const bool overValue = item && ShowsValue(ObjectOf(item)) &&
                                   mouse->position().x() >= box->viewport()->width() - sedValue->width();
            box->viewport()->setCursor(overValue ? Qt::PointingHandCursor : Qt::ArrowCursor);
            // Over the value a press belongs to the editor, so moving the mouse there must not
            // start a drag.
            box->setDragEnabled(!overValue);
        }
        if (box == lbSelected && event->type() == QEvent::MouseButtonRelease && !FReadOnly) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            QListWidgetItem *item = box->itemAt(mouse->position().toPoint());
            if (item && mouse->button() == Qt::LeftButton && ShowsValue(ObjectOf(item)) &&
                mouse->position().x() >= box->viewport()->width() - sedValue->width()) {
                // StartValueEdit works only with a single highlighted row, so the others lose
                // their highlight first.
                box->clearSelection();
                item->setSelected(true);
                StartValueEdit();
                return true;
            }
        }
        if (event->type() == QEvent::Leave && box == lbSelected && FHotRow >= 0) {
            FHotRow = -1;
            box->viewport()->update();
        }
        if (event->type() == QEvent::DragLeave) {
            SetInsertPosition(-1);
        }
    }
    if ((watched == lbAvailable || watched == lbSelected) && event->type() == QEvent::KeyPress &&
        !FReadOnly) {
        return HandleListKey(static_cast<QListWidget *>(watched), static_cast<QKeyEvent *>(event));
    }
    return QWidget::eventFilter(watched, event);
}

void TSelListFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Relayout();
}

namespace {

// What the list's viewport has beyond its longest text (negative: what it lacks).
int TextRoom(const QListWidget *Box, int ValueWidth)
{
    // An empty list sets no limit. A quarter of the largest int can still be doubled in SpareWidth
    // without overflowing.
    if (Box->count() == 0)
        return std::numeric_limits<int>::max() / 4;
    // The delegate draws a row one pixel in from the left.
    return Box->viewport()->width() - (Box->sizeHintForColumn(0) + 1 + ValueWidth);
}

} // namespace

// Tells how much wider the frame must become so that no text is cut. Each side gets about half of
// the frame, so the lack of the tighter list counts twice: 15 missing pixels give 30.
int TSelListFrame::MissingWidth() const
{
    int room = TextRoom(lbSelected, FShowValues ? sedValue->width() : 0);
    if (pnlAvailable->isVisibleTo(this))
        room = std::min(room, TextRoom(lbAvailable, 0));
    return room < 0 ? -2 * room : 0;
}

// The counterpart of MissingWidth: 30 free pixels in the tighter list give 60. The frame's own
// width is the upper limit, which matters above all when the boxes are empty.
int TSelListFrame::SpareWidth() const
{
    int room = TextRoom(lbSelected, FShowValues ? sedValue->width() : 0);
    if (pnlAvailable->isVisibleTo(this))
        room = std::min(room, TextRoom(lbAvailable, 0));
    return room > 0 ? std::min(2 * room, width()) : 0;
}

// Places the panels by hand from the current size. It has to run after anything that changes their
// visibility, the values or the ordering.
void TSelListFrame::Relayout()
{
    const int w = width();
    const int h = height();
    int x = 0;
    if (pnlAvailable->isVisibleTo(this)) {
        // With a width of 400 and a button panel of 28, Available gets 172 and Selected starts at
        // 200. With values shown, Available gets 160 and Selected starts at 188, which leaves it
        // 212.
        const int half = w / 2 - pnlButtons->width() - (FShowValues ? 12 : 0);
        // In a very narrow frame the half becomes negative and is held at 0.
        pnlAvailable->setGeometry(0, 0, qMax(half, 0), h);
        pnlButtons->setGeometry(pnlAvailable->width(), 0, pnlButtons->width(), h);
        x = pnlAvailable->width() + pnlButtons->width();
    }
    pnlSelected->setGeometry(x, 0, w - x, h);
    // The move buttons share the button panel's height from the Select button's top down.
    QList<QWidget *> buttons{btnSelect, btnUnselect};
    if (FOrdered) {
        buttons << btnUp << btnDown;
    }
    DistributeControls(buttons, btnSelect->y(), ScaleByDPI(2), true, pnlButtons->height());
}
