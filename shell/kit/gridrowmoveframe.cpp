/*
 * Puts a strip of up, down, add and delete buttons beside a grid frame. SetGrid takes over the
 * grid's key and selection handlers, keeping the old ones, which still run first; Detach hands
 * them back. Ctrl+Up and Ctrl+Down in the grid click the same buttons as the mouse, so both ways
 * end in btnClick, which acts on the grid's current selection. What the buttons allow is worked
 * out afresh from the grid after a click, a selection change or a change of the enabled state.
 */
#include "gridrowmoveframe.h"

#include "accessiblegrid.h"
#include "base/rqobject.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The hints, translatable in the frame's context.
QString MoveHint(const char *Text)
{
    // Text is also the lookup key, so it is shown as it stands when no translation is found.
    return QCoreApplication::translate("TGridRowMoveFrame", Text);
}

enum TGlyph { glUp, glDown, glAdd, glDel };

// The buttons' pictures, drawn here.
QIcon Glyph(TGlyph Kind)
{
    QPixmap pm(13, 13);
    pm.fill(Qt::transparent);
    QPainter g(&pm);
    g.setRenderHint(QPainter::Antialiasing);
    switch (Kind) {
    case glUp:
    case glDown: {
        // The tip lies at y 2 with the base at y 10 for up, and at y 11 with the base at y 3 for
        // down.
        QPainterPath p;
        const bool up = Kind == glUp;
        p.moveTo(6.5, up ? 2 : 11);
        p.lineTo(12, up ? 10 : 3);
        p.lineTo(1, up ? 10 : 3);
        p.closeSubpath();
        g.fillPath(p, QColor(0x2f, 0x5f, 0xa8));
        break;
    }
    case glAdd:
        g.fillRect(QRectF(5.5, 1.5, 2, 10), QColor(0x2e, 0x8d, 0x3e));
        g.fillRect(QRectF(1.5, 5.5, 10, 2), QColor(0x2e, 0x8d, 0x3e));
        break;
    case glDel:
        g.setPen(QPen(QColor(0xc0, 0x30, 0x30), 2));
        g.drawLine(QPointF(2.5, 2.5), QPointF(10.5, 10.5));
        g.drawLine(QPointF(10.5, 2.5), QPointF(2.5, 10.5));
        break;
    }
    return QIcon(pm);
}

// Puts a key name in brackets; two joined give "[Ctrl]+[Up]".
QString KeyLine(const QString &Key)
{
    return QStringLiteral("[%1]").arg(Key);
}

} // namespace

TGridRowMoveFrame::TGridRowMoveFrame(QWidget *Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("GridRowMoveFrame"));
    setFixedWidth(FrameWidth);
    FLayout = new QVBoxLayout(this);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
    const struct
    {
        QToolButton **Button;
        const char *Name;
        TGlyph Glyph;
    } buttons[] = {{&btnUp, "btnUp", glUp},
                   {&btnDown, "btnDown", glDown},
                   {&btnAdd, "btnAdd", glAdd},
                   {&btnDel, "btnDel", glDel}};
    for (const auto &b : buttons) {
        auto *btn = new QToolButton(this);
        btn->setObjectName(QString::fromLatin1(b.Name));
        btn->setIcon(Glyph(b.Glyph));
        btn->setAutoRaise(true);
        // A click leaves the keyboard focus where it was, so the user can go on typing in the
        // grid.
        btn->setFocusPolicy(Qt::NoFocus);
        btn->setFixedSize(FrameWidth, FrameWidth);
        connect(btn, &QToolButton::clicked, this, [this, btn] { btnClick(btn); });
        FLayout->addWidget(btn);
        *b.Button = btn;
    }
    FLayout->addStretch(1);
    btnAdd->setToolTip(MoveHint("Add a new row") + QLatin1Char('\n') + KeyLine(QStringLiteral("Ins")));
    btnDel->setToolTip(MoveHint("Delete row") + QLatin1Char('\n') + KeyLine(QStringLiteral("Del")));
    // Has to come last: it hides and updates the buttons, so all four must exist.
    SetGrid(nullptr);
}

TGridRowMoveFrame::~TGridRowMoveFrame()
{
    Detach();
}

// Gives the grid its earlier handlers back, overwriting whatever is set there now. Others that
// chain onto the same grid therefore have to detach in the reverse order of attaching.
void TGridRowMoveFrame::Detach()
{
    if (!FGrid)
        return;
    disconnect(FGrid, &TRQGridFrame::Destroying, this, nullptr);
    FGrid->OnGridKeyDown = std::move(FOldKeyDown);
    FGrid->OnSelChanged = std::move(FOldSelChanged);
    FOldKeyDown = nullptr;
    FOldSelChanged = nullptr;
    FGrid = nullptr;
}

void TGridRowMoveFrame::SetGrid(TRQGridFrame *Grid)
{
    // Only a repeated grid is skipped; a null one goes on, as the constructor needs.
    if (Grid && Grid == FGrid)
        return;
    Detach();
    FGrid = Grid;
    // A button the form hid stays hidden; one the frame hid (no grid, or a grid without it) may show again.
    const bool addWanted = !btnAdd->isHidden() || FAddHiddenHere;
    const bool delWanted = !btnDel->isHidden() || FDelHiddenHere;
    if (!Grid) {
        FLayout->setContentsMargins(0, 0, 0, 0);
        btnAdd->hide();
        btnDel->hide();
        FAddHiddenHere = addWanted;
        FDelHiddenHere = delWanted;
        FAddShown = FDelShown = false;
        UpdateMoveButtons();
        return;
    }
    // Saved before the grid's handlers are replaced below, otherwise the new ones would call
    // themselves.
    FOldKeyDown = Grid->OnGridKeyDown;
    FOldSelChanged = Grid->OnSelChanged;
    Grid->OnGridKeyDown = [this](TRQGridFrame *Sender, int &Key, Qt::KeyboardModifiers Shift) {
        GridKeyDown(Sender, Key, Shift);
    };
    Grid->OnSelChanged = [this](TRQGridFrame *Sender) { GridSelChanged(Sender); };
    // A grid frame that goes takes its handlers with it.
    connect(Grid, &TRQGridFrame::Destroying, this, [this, Grid] {
        // The handlers are dropped, not handed back, and with FGrid null a later Detach does
        // nothing.
        if (FGrid == Grid) {
            FGrid = nullptr;
            FOldKeyDown = nullptr;
            FOldSelChanged = nullptr;
        }
    });
    // Beside the grid, its first button level with the first data row.
    if (Grid->GridRowLayout()->indexOf(this) < 0) {
        if (FAlignLeft)
            Grid->GridRowLayout()->insertWidget(0, this);
        else
            Grid->GridRowLayout()->addWidget(this);
    }
    QHeaderView *header = Grid->Grid()->horizontalHeader();
    // The larger height counts, as the header may not have its final size yet: height 20, hint 24
    // and frame width 1 give a top margin of 25.
    const int top = header->isHidden() ? 0 : std::max(header->height(), header->sizeHint().height());
    FLayout->setContentsMargins(0, top + Grid->Grid()->frameWidth(), 0, 0);
    // Add and Delete as the grid frame offers them.
    const bool addOffered = (Grid->Buttons() & gbAdd) && Grid->OnAdd();
    const bool delOffered = (Grid->Buttons() & gbDel) && Grid->OnDel();
    // Example: a wanted Add button meets a grid without OnAdd, so it is hidden and FAddHiddenHere
    // is set. At the next grid that flag makes it wanted again although it is hidden.
    FAddShown = addWanted && addOffered;
    FDelShown = delWanted && delOffered;
    FAddHiddenHere = addWanted && !addOffered;
    FDelHiddenHere = delWanted && !delOffered;
    btnAdd->setVisible(FAddShown);
    btnDel->setVisible(FDelShown);
    show();
    UpdateAddDelButtons();
    UpdateMoveButtons();
}

void TGridRowMoveFrame::SetAllowMove(bool Value)
{
    FAllowMove = Value;
    UpdateMoveButtons();
}

void TGridRowMoveFrame::UpdateAddDelButtons()
{
    // The tests below reach FGrid only when this holds.
    const bool on = isEnabled() && FGrid;
    btnAdd->setEnabled(on && FAddShown && FGrid->ProposeAdd() != aaNone);
    bool del = false;
    if (on && FDelShown) {
        const TRQObject *obj = FGrid->RQObject();
        del = obj && !obj->IsDeleted() && FGrid->ProposeDelete(false, true) != daNone;
    }
    btnDel->setEnabled(del);
}

void TGridRowMoveFrame::UpdateMoveButtons()
{
    const bool active = isEnabled() && FAllowMove && FGrid && FGrid->RQObject();
    TGridRect sel;
    if (FGrid)
        sel = FGrid->Selection();
    btnUp->setEnabled(active && sel.Top > TRQGridFrame::FixedRows());
    // The row below must have an object, so a block cannot pass the blank row. With RowCount 5 and
    // rows 2 to 3 selected, row 4 is asked; with row 4 selected the first test already fails.
    btnDown->setEnabled(active && sel.Bottom < FGrid->RowCount() - 1 && FGrid->RQObjects(sel.Bottom + 1));
    const bool block = FGrid && FGrid->RangeSelect() && sel.Bottom > sel.Top;
    const QString ctrl = KeyLine(QStringLiteral("Ctrl")) + QLatin1Char('+');
    btnUp->setToolTip((block ? MoveHint("Move selected rows up one step") : MoveHint("Move row up one step")) + QLatin1Char('\n') + ctrl +
                      KeyLine(QStringLiteral("Up")));
    btnDown->setToolTip((block ? MoveHint("Move selected rows down one step") : MoveHint("Move row down one step")) + QLatin1Char('\n') + ctrl +
                        KeyLine(QStringLiteral("Down")));
}

void TGridRowMoveFrame::changeEvent(QEvent *Event)
{
    QFrame::changeEvent(Event);
    // Both updates read isEnabled, which also changes when a parent is enabled or disabled.
    if (Event->type() == QEvent::EnabledChange) {
        UpdateAddDelButtons();
        UpdateMoveButtons();
    }
}

void TGridRowMoveFrame::btnClick(QToolButton *Button)
{
    if (!FGrid)
        return;
    if (Button == btnAdd) {
        FGrid->StdAdd();
    } else if (Button == btnDel) {
        FGrid->StdDel();
    } else {
        FGrid->HideEditor();
        const TGridRect sel = FGrid->Selection();
        // Example with rows 2 to 4 selected: up moves row 1 to 4, leaving the block at 1 to 3;
        // down moves row 5 to 2, leaving it at 3 to 5. One move does it for a block of any size.
        int from = 0, to = 0;
        if (Button == btnUp) {
            from = sel.Top - 1;
            to = sel.Bottom;
        } else {
            from = sel.Bottom + 1;
            to = sel.Top;
        }
        // The block moves one step: the passed row goes to its other end. A move the grid refuses (the
        // blank row) reports nothing.
        if (FGrid->MoveRow(from, to)) {
            // The grid is told before OnMove runs. OnMove gets the places of the passed row, not
            // those of the block.
            FGrid->DoRowsReordered();
            if (OnMove)
                OnMove(this, from, to);
        }
    }
    UpdateAddDelButtons();
    UpdateMoveButtons();
}

void TGridRowMoveFrame::GridKeyDown(TRQGridFrame *Sender, int &Key, Qt::KeyboardModifiers Shift)
{
    // The earlier handler may use up the key by setting it to 0. Ctrl must be the only modifier.
    if (FOldKeyDown)
        FOldKeyDown(Sender, Key, Shift);
    if (Key == 0 || Shift != Qt::ControlModifier)
        return;
    QToolButton *btn = Key == Qt::Key_Up ? btnUp : Key == Qt::Key_Down ? btnDown : nullptr;
    if (!btn)
        return;
    // Taken even when the button is disabled, so the grid does not handle Ctrl+Up or Ctrl+Down
    // itself at the first or last row.
    Key = 0;
    if (btn->isEnabled())
        btn->click();
}

void TGridRowMoveFrame::GridSelChanged(TRQGridFrame *Sender)
{
    if (FOldSelChanged)
        FOldSelChanged(Sender);
    UpdateAddDelButtons();
    UpdateMoveButtons();
}
