/*
 * Fills two list boxes from two object lists and moves highlighted objects between those lists.
 * The lists hold the truth and the boxes are only a view, loaded again after every move. Both
 * buttons end in MoveHighlighted, which changes the lists, marks the objects unless tracking is
 * off, and then calls UpdateLists. Each row carries the address of its object, so an object must
 * outlive the rows that show it. Code that changes one of the lists from outside has to call
 * UpdateLists itself.
 */
#include "shell/kit/selectionlistframe.h"

#include "base/logger.h"
#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "shell/kit/spinedit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

TRQObject *ObjectOf(const QListWidgetItem *item)
{
    return reinterpret_cast<TRQObject *>(item->data(Qt::UserRole).value<quintptr>());
}

// Makes the list the frame falls back on when the editor gives none. It does not own its objects,
// so deleting it leaves them alone.
TRQObjectList *NewOwnList()
{
    auto *list = new TRQObjectList;
    // Equal texts are distinct objects: they are all kept; the same object twice is kept out by the moves.
    list->SetDuplicates(dupAccept);
    list->SetOwnsObjects(false);
    return list;
}

// The row at the top of the visible part, found by the item under the point (1, 1); 0 when no item
// lies there, as in an empty box.
int TopIndex(const QListWidget *box)
{
    const QListWidgetItem *top = box->itemAt(1, 1);
    return top ? box->row(top) : 0;
}

// Scrolls a row back to the top after a reload. The index is held within the box: with top row 8
// and 6 rows left it becomes 5. In an empty box item(0) is null and nothing scrolls.
void SetTopIndex(QListWidget *box, int index)
{
    const int top = qMin(index, qMax(box->count() - 1, 0));
    if (QListWidgetItem *item = box->item(top)) {
        box->scrollToItem(item, QAbstractItemView::PositionAtTop);
    }
}

} // namespace

TSelectionListFrame::TSelectionListFrame(QWidget *parent)
    : QWidget(parent), FOwnSelected(NewOwnList()), FOwnAvailable(NewOwnList()), FSelectedList(FOwnSelected),
      FAvailableList(FOwnAvailable)
{
    setObjectName(QStringLiteral("SelectionListFrame"));
    pnlLeft = new QWidget(this);
    pnlMid = new QWidget(this);
    pnlRight = new QWidget(this);
    lblAvailable = new QLabel(tr("Available"), pnlLeft);
    lbAvailable = new QListWidget(pnlLeft);
    lblSelected = new QLabel(tr("Selected"), pnlRight);
    lbSelected = new QListWidget(pnlRight);
    for (QListWidget *box : {lbAvailable, lbSelected}) {
        box->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    lblValue = new QLabel(tr("Value"), pnlMid);
    sedtValue = new TSpinEdit(pnlMid);
    sedtValue->SetStyleOption(Qt::AlignHCenter | Qt::AlignVCenter);
    lblValue->setBuddy(sedtValue);
    btnSelect = new QPushButton(QStringLiteral(">"), pnlMid);
    btnDeselect = new QPushButton(QStringLiteral("<"), pnlMid);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnDeselect->setObjectName(QStringLiteral("btnDeselect"));

    auto *left = new QVBoxLayout(pnlLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(lblAvailable);
    left->addWidget(lbAvailable);
    auto *right = new QVBoxLayout(pnlRight);
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(lblSelected);
    right->addWidget(lbSelected);
    auto *mid = new QVBoxLayout(pnlMid);
    mid->setContentsMargins(4, 0, 4, 0);
    mid->addStretch();
    mid->addWidget(lblValue);
    mid->addWidget(sedtValue);
    mid->addWidget(btnSelect);
    mid->addWidget(btnDeselect);
    mid->addStretch();
    // FrameResize places the three panels by hand and counts on this width staying the same.
    pnlMid->setFixedWidth(80);

    connect(btnSelect, &QPushButton::clicked, this, [this] { btnSelectClick(); });
    connect(btnDeselect, &QPushButton::clicked, this, [this] { btnDeselectClick(); });
}

// Only the two fallback lists are deleted, since FSelectedList and FAvailableList may point to
// lists of the editor.
TSelectionListFrame::~TSelectionListFrame()
{
    delete FOwnSelected;
    delete FOwnAvailable;
}

// A null List brings back the frame's own fallback list, so FAvailableList can be used without a
// null check.
void TSelectionListFrame::SetAvailableList(TRQObjectList *List)
{
    FAvailableList = List ? List : FOwnAvailable;
    LoadBox(lbAvailable, FAvailableList);
}

void TSelectionListFrame::SetSelectedList(TRQObjectList *List)
{
    FSelectedList = List ? List : FOwnSelected;
    LoadBox(lbSelected, FSelectedList);
}

// Builds the rows in list order, so row i shows entry i until the list changes. Clearing the box
// first also drops its highlights.
void TSelectionListFrame::LoadBox(QListWidget *box, const TRQObjectList *list)
{
    box->clear();
    for (int i = 0; i < list->Count(); ++i) {
        const QString text = box == lbSelected && SelectedText ? SelectedText(list->GetRQObject(i)) : list->Get(i);
        auto *item = new QListWidgetItem(text, box);
        item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(list->GetRQObject(i))));
    }
}

void TSelectionListFrame::UpdateLists()
{
    LoadBox(lbAvailable, FAvailableList);
    LoadBox(lbSelected, FSelectedList);
}

// Works on the lists alone and leaves the box as it is until the loop is over. Row numbers and the
// count taken before the loop therefore stay valid while objects leave the source list.
void TSelectionListFrame::MoveHighlighted(QListWidget *box, TRQObjectList *from, TRQObjectList *to,
                                          bool select)
{
    const int top = TopIndex(box);
    const int count = box->count();
    for (int i = 0; i < count; ++i) {
        QListWidgetItem *item = box->item(i);
        if (!item->isSelected()) {
            continue;
        }
        TRQObject *obj = ObjectOf(item);
        // An object the source list no longer holds (moved already) is skipped.
        if (!obj || !from->Contains(obj)) {
            continue;
        }
        // A target list that ignores equal texts would drop the object: it stays where it is.
        if (to->Sorted() && to->Duplicates() != dupAccept && to->IndexOf(to->ShowText(obj)) >= 0) {
            LogDebug(QStringLiteral("TSelectionListFrame"), QStringLiteral("MoveHighlighted"),
                     QStringLiteral("An entry with the text %1 is already there").arg(to->ShowText(obj)));
            continue;
        }
        // Taken out by identity and never freed: the editor's list may own its objects.
        from->ExtractByIndex(from->IndexOfObject(obj));
        if (FNoTracking) {
            // The editor reads the chosen set from the lists.
        } else if (select) {
            obj->SetNew();
            obj->SetValue(QString::number(sedtValue->Value()));
        } else {
            obj->SetDeleted();
        }
        if (!to->Contains(obj)) {
            to->Add(obj);
        }
    }
    // The box is emptied and refilled here, so the top row has to be read before the loop and set
    // again afterwards.
    UpdateLists();
    SetTopIndex(box, top);
}

void TSelectionListFrame::btnSelectClick()
{
    MoveHighlighted(lbAvailable, FAvailableList, FSelectedList, true);
}

void TSelectionListFrame::btnDeselectClick()
{
    MoveHighlighted(lbSelected, FSelectedList, FAvailableList, false);
}

// Each child gets the flag directly, so enabling the frame also enables a child that had been
// disabled on its own.
void TSelectionListFrame::SetEnabled(bool Value)
{
    setEnabled(Value);
    for (QWidget *w : findChildren<QWidget *>()) {
        w->setEnabled(Value);
    }
}

void TSelectionListFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FrameResize();
}

// Splits the width around the middle panel and gives an odd pixel to the right side. With a width
// of 401 and 80 for the middle, the left gets 160 and the right 161.
void TSelectionListFrame::FrameResize()
{
    const int w = contentsRect().width();
    const int half = (w - pnlMid->width()) / 2;
    const int h = contentsRect().height();
    pnlLeft->setGeometry(0, 0, half, h);
    pnlMid->setGeometry(half, 0, pnlMid->width(), h);
    pnlRight->setGeometry(half + pnlMid->width(), 0, w - half - pnlMid->width(), h);
}
