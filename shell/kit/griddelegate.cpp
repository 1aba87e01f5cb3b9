#include "griddelegate.h"

#include "accessiblegrid.h"
#include "gridframe.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

TGridDelegate::TGridDelegate(TRQGridFrame *Frame, QObject *Parent)
    : QStyledItemDelegate(Parent), FFrame(Frame)
{
}

void TGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    FFrame->GridDrawCell(painter, option, index.column(), index.row() + TRQGridFrame::FixedRows());
}

TGridEditFilter::TGridEditFilter(TRQGridFrame *Frame) : QObject(Frame), FFrame(Frame)
{
}

TGridEditFilter::~TGridEditFilter()
{
    for (const QPointer<QObject> &o : FWatched)
        if (o)
            o->removeEventFilter(this);
}

void TGridEditFilter::WatchGrid(QWidget *Grid, QWidget *Viewport, QWidget *HeaderViewport)
{
    FGrid = Grid;
    FViewport = Viewport;
    FHeaderViewport = HeaderViewport;
    for (QWidget *w : {Grid, Viewport, HeaderViewport}) {
        w->installEventFilter(this);
        FWatched.append(w);
    }
}

bool TGridEditFilter::IsWatching(const QObject *Ctrl) const
{
    for (const QPointer<QObject> &o : FWatched)
        if (o == Ctrl)
            return true;
    return false;
}

void TGridEditFilter::WatchEditor(QWidget *Ctrl)
{
    Ctrl->installEventFilter(this);
    FWatched.append(Ctrl);
    if (auto *cb = qobject_cast<QComboBox *>(Ctrl); cb && cb->lineEdit()) {
        cb->lineEdit()->installEventFilter(this);
        FWatched.append(cb->lineEdit());
    }
}

void TGridEditFilter::UnwatchEditor(QWidget *Ctrl)
{
    Ctrl->removeEventFilter(this);
    FWatched.removeAll(QPointer<QObject>(Ctrl));
    if (auto *cb = qobject_cast<QComboBox *>(Ctrl); cb && cb->lineEdit())
        cb->lineEdit()->removeEventFilter(this);
}

bool TGridEditFilter::eventFilter(QObject *Watched, QEvent *Event)
{
    if (!FFrame->Grid())
        return false;
    if (Watched == FGrid || Watched == FViewport || Watched == FHeaderViewport) {
        FFrame->GridHintTrack(Watched, Event);
        // New system colours: the splitter's tab follows the new highlight colour.
        if (Watched == FGrid && Event->type() == QEvent::PaletteChange)
            FFrame->RepaintSplitter();
        return FFrame->GridEvent(Watched, Event);
    }
    QWidget *w = qobject_cast<QWidget *>(Watched);
    if (!w)
        return false;
    if (w->inherits("QSplitterHandle")) {
        if (Event->type() != QEvent::Paint)
            return false;
        FFrame->PaintSplitterHandle(w);
        return true;
    }
    // An editor or the line edit inside an editable combo box.
    QWidget *ctrl = w;
    if (qobject_cast<QLineEdit *>(w) && qobject_cast<QComboBox *>(w->parentWidget()))
        ctrl = w->parentWidget();
    if (Event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(Event);
        return FFrame->EditorKeyPress(ctrl, ke->key());
    }
    if (Event->type() == QEvent::FocusOut)
        FFrame->EditorFocusLost(ctrl);
    // A cell's drop-down changes its value only by a choice in its list or by the keys: the wheel over
    // the closed list (focused or not) leaves the value alone, as every drop-down of the windows does.
    if (Event->type() == QEvent::Wheel && qobject_cast<QComboBox *>(ctrl))
        return true;
    return false;
}
