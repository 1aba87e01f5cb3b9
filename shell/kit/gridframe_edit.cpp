// In-place editors, check boxes, links, validation and saving of the grid frame.
#include "gridframe.h"

#include "accessiblegrid.h"
#include "batchcall.h"
#include "exceptions.h"
#include "griddatetimeedit.h"
#include "griddelegate.h"
#include "messagedialogs.h"
#include "rqobject.h"
#include "screenguard.h"
#include "spinedit.h"

#include "base/gui/controlhelpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kPasswordCellLength = 7;
// Marks a date-time editor left with Escape until EndEdit reads it.
const char *const kEscapeProperty = "quorGridEscape";
// The item a combo-box editor opened on (items of equal texts are told apart by it).
const char *const kOpenedItemProperty = "quorGridOpenedItem";

// Whether a combo-box editor was left on another item than it opened on, of the same text.
bool OtherItemOfTheText(const QWidget *Ctrl)
{
    const auto *cb = qobject_cast<const QComboBox *>(Ctrl);
    if (!cb)
        return false;
    bool ok = false;
    const int opened = cb->property(kOpenedItemProperty).toInt(&ok);
    const int now = cb->currentIndex();
    return ok && opened >= 0 && now >= 0 && now != opened && opened < cb->count() &&
           cb->itemText(now) == cb->itemText(opened) && cb->itemData(now) != cb->itemData(opened);
}

bool IsPasswordEdit(const QLineEdit *Edit)
{
    return Edit->echoMode() == QLineEdit::Password || Edit->echoMode() == QLineEdit::PasswordEchoOnEdit;
}

QChar PasswordChar(const QWidget *Edit)
{
    return QChar(static_cast<char16_t>(
        Edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, Edit)));
}

// The format a date-time editor reads and writes its cell text with.
QString DateTimeFormat(const QDateTimeEdit *Dtp)
{
    if (!Dtp->displayFormat().isEmpty())
        return Dtp->displayFormat();
    if (!Dtp->displayedSections().testAnyFlag(QDateTimeEdit::DateSections_Mask))
        return QStringLiteral("hh:mm");
    return QLocale().dateFormat(QLocale::ShortFormat);
}

} // namespace

// --- Which cells may be edited ------------------------------------------------------------------------

bool TRQGridFrame::CanEditCell(int ACol, int ARow)
{
    if (FReadOnly)
        return false;
    if (FShowObjState) {
        const TRQObject *obj = RQObjects(ARow);
        if (obj && obj->IsDeleted())
            return false;
    }
    const TColumnProp *p = ColumnProp(ACol);
    bool can = static_cast<bool>(FOnEditCell) || (p && !p->NoEdit() && (p->Editor() || p->IsCheckBox()));
    DoCanEdit(ACol, ARow, can);
    return can;
}

bool TRQGridFrame::GetCellControl(int ACol, int ARow, QWidget *&Editor)
{
    const TColumnProp *p = ColumnProp(ACol);
    Editor = p ? p->Editor() : nullptr;
    DoGetControl(ACol, ARow, Editor);
    return Editor != nullptr;
}

bool TRQGridFrame::IsCellEditable(int ACol, int ARow)
{
    return !NoEdit(ACol) && CanEditCell(ACol, ARow);
}

// --- Set-up -------------------------------------------------------------------------------------------

void TRQGridFrame::InitEditAndLook()
{
    FEditFilter = new TGridEditFilter(this);
    FDelegate = new TGridDelegate(this, FGrid);
    FGrid->setItemDelegate(FDelegate);
    // Installed after the frame's own filters, so these run first.
    FEditFilter->WatchGrid(FGrid, FGrid->viewport(), FGrid->horizontalHeader()->viewport());
    // The pointer's moves reach the grid without a button held: a cell's hint shows and follows the pointer
    // from the first move on, and the hand shows over links.
    FGrid->viewport()->setMouseTracking(true);
    FGrid->horizontalHeader()->viewport()->setMouseTracking(true);
    // The grid menu opens from the grid's own mouse handling (GridEvent), over data or header.
    FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // An open editor follows its cell.
    for (QHeaderView *h : {FGrid->horizontalHeader(), FGrid->verticalHeader()}) {
        connect(h, &QHeaderView::sectionResized, this, [this] { PlaceEditor(); });
        connect(h, &QHeaderView::sectionMoved, this, [this] { PlaceEditor(); });
    }
    for (QScrollBar *b : {FGrid->horizontalScrollBar(), FGrid->verticalScrollBar()})
        connect(b, &QScrollBar::valueChanged, this, [this] { PlaceEditor(); });
    // Rows come and go before the current row follows them: the editor moves after that.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(
            FModel, signal, this, [this] { PlaceEditor(); }, Qt::QueuedConnection);
    connect(
        FModel, &QAbstractItemModel::rowsMoved, this, [this] { PlaceEditor(); }, Qt::QueuedConnection);
}

void TRQGridFrame::DoneEditAndLook()
{
    delete FEditFilter;
    FEditFilter = nullptr;
}

// --- Editor controls ----------------------------------------------------------------------------------

QWidget *TRQGridFrame::Control(int Column) const
{
    const TColumnProp *p = ColumnProp(Column);
    return p ? p->Editor() : nullptr;
}

void TRQGridFrame::SetControl(int Column, QWidget *Ctrl)
{
    if (Column < 0 || Column >= ColCount() || !CheckColumnProperty(Column, true)) {
        const QString owner = parent() ? QString::fromLatin1(parent()->metaObject()->className()) : QString();
        throw ERQException(QString::fromLatin1(metaObject()->className()), QStringLiteral("SetControl"),
                           QStringLiteral("Can not add %1 to grid in %2")
                               .arg(Ctrl ? Ctrl->objectName() : QStringLiteral("nil"), owner));
    }
    TColumnProp *p = ColumnProp(Column);
    if (p->Editor() && p->Editor() != Ctrl)
        FEditFilter->UnwatchEditor(p->Editor());
    p->SetEditor(Ctrl);
    if (!Ctrl)
        return;
    WatchEditorOnce(Ctrl);
    Ctrl->hide();
    Ctrl->setEnabled(false);
}

void TRQGridFrame::WatchEditorOnce(QWidget *Ctrl)
{
    if (FEditFilter->IsWatching(Ctrl))
        return;
    FEditFilter->WatchEditor(Ctrl);
    // The drop-down list of a combo box is as wide as its widest item (cbDropDown).
    if (auto *cb = qobject_cast<QComboBox *>(Ctrl))
        cb->view()->window()->installEventFilter(this);
}

bool TRQGridFrame::EditorGeometry(QWidget *Ed, QRect &Rect) const
{
    QRect cell = FGrid->visualRect(FModel->index(Row() - FixedRows(), Col()));
    if (cell.isEmpty())
        return false;
    // Into the coordinates of the editor's parent.
    const QPoint topLeft = FGrid->viewport()->mapToGlobal(cell.topLeft());
    cell.moveTopLeft(Ed->parentWidget() ? Ed->parentWidget()->mapFromGlobal(topLeft) : topLeft);
    const auto centred = [&cell](int Height, int Left, int Width) {
        return QRect(Left, cell.top() + (cell.height() - Height) / 2, Width, Height);
    };
    if (qobject_cast<QComboBox *>(Ed)) {
        Rect = centred(Ed->sizeHint().height(), cell.left() - 1, cell.width() + 2);
    } else if (auto *dtp = qobject_cast<QDateTimeEdit *>(Ed);
               dtp && !dtp->displayedSections().testAnyFlag(QDateTimeEdit::TimeSections_Mask)) {
        // A date picker keeps its height like a combo box.
        Rect = centred(Ed->sizeHint().height(), cell.left(), cell.width() + 1);
    } else {
        Rect = cell.adjusted(0, -1, 1, 1);
        // A line edit's cue, and a spin edit's numbers up to its limits beside its buttons, are shown whole:
        // the edit reaches over the next cells as far as the grid's data area goes. (A line edit's size hint
        // is 17 "x" wide besides its margins, its frame and a spin edit's buttons.)
        if (auto *le = qobject_cast<QLineEdit *>(Ed)) {
            const QFontMetrics fm(le->font());
            int text = le->placeholderText().isEmpty() ? 0 : fm.horizontalAdvance(le->placeholderText());
            if (auto *spin = qobject_cast<TSpinEdit *>(le))
                text = std::max({text, fm.horizontalAdvance(QString::number(spin->MinValue())),
                                 fm.horizontalAdvance(QString::number(spin->MaxValue()))});
            if (text > 0) {
                const int need = text + le->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
                const QWidget *vp = FGrid->viewport();
                const QPoint right = vp->mapToGlobal(QPoint(vp->width(), 0));
                const int room =
                    (Ed->parentWidget() ? Ed->parentWidget()->mapFromGlobal(right) : right).x() - Rect.left();
                Rect.setWidth(std::max(Rect.width(), std::min(need, room)));
            }
        }
    }
    return true;
}

void TRQGridFrame::PlaceEditor()
{
    QWidget *ed = FEditor;
    if (!ed || ed->isHidden() || FUpdate > 0 || FModel->InBulk())
        return;
    QRect r;
    if (EditorGeometry(ed, r))
        ed->setGeometry(r);
    // Only the part over the grid's data area shows.
    QWidget *vp = FGrid->viewport();
    QRect clip(vp->mapToGlobal(QPoint(0, 0)), vp->size());
    clip.adjust(-1, -1, 1, 1);
    if (ed->parentWidget())
        clip.moveTopLeft(ed->parentWidget()->mapFromGlobal(clip.topLeft()));
    const QRect geom = ed->geometry();
    if (!r.isEmpty() && clip.contains(geom)) {
        ed->clearMask();
        return;
    }
    const QRect shown = r.isEmpty() ? QRect() : clip.intersected(geom).translated(-geom.topLeft());
    // An empty mask would show all of it: a point outside the control shows nothing.
    ed->setMask(shown.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(shown));
}

void TRQGridFrame::EditorTabOrder(QWidget *Ed)
{
    QWidget *parent = Ed->parentWidget();
    QWidget *anchor = !parent                    ? nullptr
                      : parent == this           ? static_cast<QWidget *>(FGrid)
                      : parent == parentWidget() ? this
                                                 : nullptr;
    if (!anchor)
        return;
    // Where the two stand in the window's focus chain.
    QWidget *win = window();
    int anchorAt = -1, editorAt = -1, i = 0;
    for (QWidget *w = win->nextInFocusChain(); w && w != win; w = w->nextInFocusChain(), ++i) {
        if (w == anchor)
            anchorAt = i;
        else if (w == Ed)
            editorAt = i;
    }
    if (anchorAt < 0 || editorAt < 0)
        return;
    // Only a widget that takes the focus can stand before another in the tab order.
    const auto takesFocus = [](const QWidget *w) { return w->focusPolicy() != Qt::NoFocus; };
    if (editorAt > anchorAt) {
        // Right after the anchor and everything in it.
        QWidget *last = takesFocus(anchor) ? anchor : nullptr;
        for (QWidget *w = anchor->nextInFocusChain(); w != Ed && anchor->isAncestorOf(w);
             w = w->nextInFocusChain())
            if (takesFocus(w))
                last = w;
        if (last && last->nextInFocusChain() != Ed)
            QWidget::setTabOrder(last, Ed);
        return;
    }
    QWidget *prev = anchor->previousInFocusChain();
    while (prev != win && prev != Ed && !takesFocus(prev))
        prev = prev->previousInFocusChain();
    if (prev != win && prev != Ed)
        QWidget::setTabOrder(prev, Ed);
}

void TRQGridFrame::Edit(int ACol, int ARow, QWidget *Editor)
{
    if (FReadOnly)
        return;
    if (ARow < FixedRows() || ARow >= RowCount())
        ARow = Row();
    if (ACol < FixedCols() || ACol >= ColCount())
        ACol = Col();
    bool checkCell = IsCheckBox(ACol);
    if (checkCell) {
        const TBoolCtrl *cb = ColumnProp(ACol)->CheckBox();
        if (cb->OnMixCheck)
            cb->OnMixCheck(this, ACol, ARow, checkCell);
    }
    GoToCell(ACol, ARow);
    if (Col() != ACol || Row() != ARow)
        return; // the cell could not be selected
    if (!checkCell && !IsCellEditable(ACol, ARow))
        return; // F2 or the menu on a cell that may not be edited opens nothing
    QWidget *ed = Editor && !checkCell ? Editor : nullptr;
    if (!ed && !GetCellControl(ACol, ARow, ed))
        return;
    if (FEditor && FEditor != ed)
        HideEditor();
    QRect r;
    if (!EditorGeometry(ed, r))
        return;
    const QString text = Cells(ACol, ARow);
    if (auto *cb = qobject_cast<QComboBox *>(ed)) {
        // An item of the cell's text the form chose stays chosen (items of equal texts stay apart).
        int index = cb->currentIndex();
        if (index < 0 || cb->itemText(index) != text)
            index = cb->findText(text, Qt::MatchExactly);
        cb->setCurrentIndex(index);
        cb->setProperty(kOpenedItemProperty, index);
        if (index < 0 && cb->isEditable())
            cb->setEditText(QString());
        SetComboDropWidth(cb, 0);
    } else if (auto *le = qobject_cast<QLineEdit *>(ed)) {
        le->setText(text);
    } else if (auto *dtp = qobject_cast<QDateTimeEdit *>(ed)) {
        // With a check box: ticked exactly when the cell holds a value, and only then is it read.
        auto *boxed = qobject_cast<TCheckedDateTimeEdit *>(dtp);
        const bool ticked = !text.trimmed().isEmpty();
        const bool read = !boxed || !boxed->ShowCheckbox() || ticked;
        QDateTime dt;
        if (read)
            dt = QLocale().toDateTime(text, DateTimeFormat(dtp));
        if (read && !dt.isValid()) {
            // A time alone reads on today's date.
            const QTime t = QLocale().toTime(text, DateTimeFormat(dtp));
            if (t.isValid())
                dt = QDateTime(QDate::currentDate(), t);
        }
        if (!dt.isValid()) {
            dt = QDateTime::currentDateTime();
            if (dtp->maximumDateTime().isValid() && dt > dtp->maximumDateTime())
                dt = dtp->maximumDateTime();
            else if (dtp->minimumDateTime().isValid() && dt < dtp->minimumDateTime())
                dt = dtp->minimumDateTime();
        }
        dtp->setDateTime(dt);
        if (boxed)
            boxed->SetChecked(ticked);
        dtp->setProperty(kEscapeProperty, false);
    } else {
        return; // other kinds are never shown
    }
    // A control the form supplies for this cell only gets the keys and the focus handling too.
    WatchEditorOnce(ed);
    EditorTabOrder(ed);
    // The editor follows its cell when anything between it and the grid moves or resizes.
    // (The grid's viewport is watched from the start.)
    for (QWidget *w = this; w && w != ed->parentWidget(); w = w->parentWidget())
        w->installEventFilter(this);
    ed->setGeometry(r);
    ed->setEnabled(true);
    ed->show();
    ed->raise();
    FEditor = ed;
    FEditCol = ACol;
    FEditObj = RQObjects(ARow);
    FEditOnNewRow = ARow == NewRow();
    PlaceEditor();
    ed->setFocus(Qt::OtherFocusReason);
}

QString TRQGridFrame::WinControlExit(QWidget *Ctrl)
{
    if (!Ctrl)
        return QString();
    QString value;
    bool password = false;
    if (auto *cb = qobject_cast<QComboBox *>(Ctrl)) {
        // A list without a selection (opened on a text not among its items) keeps the cell's text.
        value = !cb->isEditable() && cb->currentIndex() < 0 ? SelectedCell() : cb->currentText();
    } else if (auto *le = qobject_cast<QLineEdit *>(Ctrl)) {
        value = le->text();
        password = IsPasswordEdit(le);
    } else if (auto *dtp = qobject_cast<QDateTimeEdit *>(Ctrl)) {
        const auto *boxed = qobject_cast<const TCheckedDateTimeEdit *>(dtp);
        if (!boxed || boxed->Checked())
            value = QLocale().toString(dtp->dateTime(), DateTimeFormat(dtp));
    } else {
        return QString();
    }
    const bool wasCurrent = FEditor == Ctrl;
    if (wasCurrent)
        FEditor = nullptr;
    Ctrl->hide();
    Ctrl->setEnabled(false);
    Ctrl->clearMask();
    if (wasCurrent && Ctrl->hasFocus() && FGrid)
        FGrid->setFocus(Qt::OtherFocusReason);
    SetCells(Col(), Row(),
             password && !value.isEmpty() ? QString(kPasswordCellLength, PasswordChar(Ctrl)) : value);
    FLastAccTick = 0;
    InvalidateRow(Row());
    return value;
}

bool TRQGridFrame::EndEdit(QWidget *Editor, QString &OldVal, QString &NewVal, bool DoTrim)
{
    OldVal = SelectedCell();
    NewVal = WinControlExit(Editor);
    if (Editor && Editor->property(kEscapeProperty).toBool()) {
        Editor->setProperty(kEscapeProperty, false);
        NewVal = OldVal;
        SetCells(Col(), Row(), OldVal);
    } else if (DoTrim) {
        const QString trimmed = NewVal.trimmed();
        // The cell keeps what was kept (a password cell keeps its mask).
        if (trimmed != NewVal && SelectedCell() == NewVal)
            SetCells(Col(), Row(), trimmed);
        NewVal = trimmed;
    }
    return NewVal != OldVal;
}

bool TRQGridFrame::EndEdit(QString &OldVal, QString &NewVal, bool DoTrim)
{
    return EndEdit(FEditor, OldVal, NewVal, DoTrim);
}

void TRQGridFrame::HideEditor()
{
    QWidget *ed = FEditor;
    FEditor = nullptr;
    if (ed) {
        const bool focused = ed->hasFocus() || ed->isAncestorOf(QApplication::focusWidget());
        ed->hide();
        ed->setEnabled(false);
        ed->clearMask();
        if (focused && FGrid)
            FGrid->setFocus(Qt::OtherFocusReason);
    }
    // An editor hidden on the row an Insert opened, without its value: the row goes with it.
    if (ed && FEditOnNewRow)
        CloseNewRow();
}

namespace {

// A widget inside the viewport of an item view: an editor that view opened.
bool IsItemViewEditor(const QWidget *W)
{
    for (const QWidget *w = W; w; w = w->parentWidget()) {
        const auto *view = w->parentWidget()
                               ? qobject_cast<const QAbstractItemView *>(w->parentWidget()->parentWidget())
                               : nullptr;
        if (view && view->viewport() == w->parentWidget())
            return true;
    }
    return false;
}

} // namespace

void TRQGridFrame::EditorFocusLost(QWidget *Ctrl)
{
    if (!FGrid || !Ctrl || FEditor != Ctrl)
        return;
    QWidget *now = QApplication::focusWidget();
    // The editor's own parts and pop-ups keep the edit going.
    if (now && (now == Ctrl || Ctrl->isAncestorOf(now)))
        return;
    if (QApplication::activePopupWidget())
        return;
    // The focus went to the editor another item view is opening (a find bar's cell, a list's item): that
    // view goes on with its editor once the focus has moved, so a question this edit asks (a nested
    // loop that may close that editor) waits until it has.
    if (IsItemViewEditor(now)) {
        QTimer::singleShot(0, this, [this, ed = QPointer<QWidget>(Ctrl)] {
            QWidget *focus = QApplication::focusWidget();
            if (ed && FEditor == ed && !(focus && (focus == ed || ed->isAncestorOf(focus))))
                FinishEdit(ed);
        });
        return;
    }
    FinishEdit(Ctrl);
}

void TRQGridFrame::EndEditBeforeMove(int ACol, int &ARow)
{
    if (!FEditor || (ACol == Col() && ARow == Row()))
        return;
    const quint64 closed = FNewRowsClosed;
    CommitEditor();
    // The edit gave up an Insert's row above the cell: the cell moved up with its row.
    if (FNewRowsClosed == closed + 1 && ARow > FClosedNewRow)
        --ARow;
}

bool TRQGridFrame::EditorOnCurrentCell() const
{
    if (Col() != FEditCol)
        return false;
    return FEditObj ? RQObjects(Row()) == FEditObj : !RQObjects(Row());
}

void TRQGridFrame::CommitEditor()
{
    if (QWidget *ed = FEditor)
        FinishEdit(ed);
}

void TRQGridFrame::FinishEdit(QWidget *Ctrl)
{
    ++FFinishedEdits;
    // An editor whose cell is no longer the current one (moved by the form, or the row gone) ends
    // without a value: its text belongs to no cell that stands under it now.
    if (Ctrl && Ctrl == FEditor && !EditorOnCurrentCell()) {
        HideEditor();
        return;
    }
    const int col = Col(), row = Row();
    QString oldVal, newVal;
    const bool escaped = Ctrl && Ctrl->property(kEscapeProperty).toBool();
    // A number typed past its editor's limits that no rule of the form's own judges is refused, never
    // kept as another number: the editor closes on the cell's value; OK reopens it on the typed one,
    // Cancel leaves it.
    // A number cell emptied is missing, never a number nobody typed: refused with the column's missing
    // text as a number past a limit is, the cell keeps its value.
    if (auto *spin = qobject_cast<TSpinEdit *>(Ctrl); spin && !escaped) {
        QString refusal = spin->RangeRefusal();
        const bool emptied = refusal.isEmpty() && spin->text().trimmed().isEmpty() &&
                             !SelectedCell().trimmed().isEmpty() && RQObjects(row);
        if (emptied)
            refusal = EmptyNumberReason(col, row, spin);
        if (!refusal.isEmpty() && (emptied || !DoOwnNumberRule(col, row, spin->text()))) {
            const QString typed = spin->text();
            const TRQObject *obj = RQObjects(row);
            spin->setText(SelectedCell());
            WinControlExit(spin);
            // A warning, as the frames' own limit boxes are, that asks whether to edit again.
            if (ShowMsg(refusal, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) ==
                QMessageBox::Ok)
                EditLater(obj, col, typed);
            return;
        }
    }
    // An editor with the property quorGridKeepBlanks set hands its text on untrimmed, for a rule that
    // refuses blanks at either end.
    const bool trim = !(Ctrl && Ctrl->property("quorGridKeepBlanks").toBool());
    // Another item of the same text chosen is a change too.
    const bool otherItem = !escaped && OtherItemOfTheText(Ctrl);
    if (!EndEdit(Ctrl, oldVal, newVal, trim) && !otherItem) {
        const QPointer<TRQGridFrame> alive(this);
        if (!escaped && OnEditUnchanged)
            OnEditUnchanged(this, col, row, newVal);
        // The row an Insert opened, left without a value: the Insert is given up and its row goes.
        if (alive && row == NewRow())
            CloseNewRow();
        return;
    }
    TValueState state = vsNormal;
    ValidateCellState(col, row, state);
    if (state != vsNormal && FQuietRevert) {
        SetCells(col, row, oldVal);
        InvalidateRow(row);
        return;
    }
    // The form learns the check's result: a failed value stays, drawn invalid, for the form to
    // reopen or put back.
    const QPointer<TRQGridFrame> alive(this);
    if (OnEditChecked)
        OnEditChecked(this, col, row, oldVal, newVal, state);
    if (alive && state == vsNormal && OnEditDone)
        OnEditDone(this, col, row, oldVal, newVal);
    else if (alive)
        InvalidateRow(row);
    // A text longer than its column (the value, or one the form filled in beside it) widens the column
    // instead of being cut.
    if (alive)
        WidenColumnsToRow(row);
}

bool TRQGridFrame::WidenColumnsToRow(int ARow)
{
    if (!FWidenOnEdit || !FGrid || ARow < FixedRows() || ARow >= RowCount())
        return false;
    // What the grid lacked before (a table the window showed scrolled) is not the text's to widen for.
    const int lacked = MissingWidth();
    bool widened = false;
    for (int c = 0; c < ColCount(); ++c)
        if (const int needed = NeededColWidth(c, ARow, ARow); !FGrid->isColumnHidden(c) && needed > ColWidth(c)) {
            SetColWidth(c, needed);
            if (TColumnProp *p = ColumnProp(c))
                p->FRelWidth = needed;
            widened = true;
        }
    if (widened)
        GiveElasticColumnsRoom(lacked);
    return widened;
}

void TRQGridFrame::GiveElasticColumnsRoom(int Lacked)
{
    // Elastic columns share the view's width and would be narrowed below what their texts need: each
    // relaxes to at least that width, and the window widens by what the grid then lacks beyond what it
    // lacked before (as far as the screen allows), as when it was first shown.
    if (!IsElastic())
        return;
    // The rows just added laid out first: the scroll bar they call for takes its width from the view.
    FGrid->doItemsLayout();
    for (int c = FixedCols(); c < ColCount(); ++c)
        if (TColumnProp *p = ColumnProp(c); p && Elastic(c) > 0 && !FGrid->isColumnHidden(c))
            p->FRelWidth = std::max(RelaxedWidth(c), NeededColWidth(c, 0, RowCount() - 1));
    const int missing = MissingWidth() - std::max(0, Lacked);
    QWidget *top = window();
    if (missing > 0 && top && top != this && !top->isMaximized() && !top->isFullScreen()) {
        int w = top->width() + missing;
        if (const QScreen *s = top->screen())
            w = std::min(w, s->availableGeometry().width() - (top->frameGeometry().width() - top->width()));
        if (w > top->width()) {
            // The width the window had before the program widened it for a text is the one it keeps, unless
            // the user sizes it otherwise.
            GrowWindowForText(top, w);
            // Widened past the screen's right side: moved left as far as the screen allows.
            if (const QScreen *s = top->screen(); s && top->isVisible()) {
                const QRect area = s->availableGeometry();
                if (const int past = top->frameGeometry().right() - area.right(); past > 0)
                    top->move(std::max(area.left() + (top->x() - top->frameGeometry().x()), top->x() - past), top->y());
            }
        }
    }
    ResizeElasticColumns(-1);
}

bool TRQGridFrame::EditorKeyPress(QWidget *Ctrl, int Key)
{
    if (!FGrid)
        return false;
    const QString cellText = SelectedCell();
    if (auto *cb = qobject_cast<QComboBox *>(Ctrl)) {
        switch (Key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            LeaveEditor(Ctrl);
            return true;
        case Qt::Key_Escape: {
            bool opened = false;
            const int index = cb->property(kOpenedItemProperty).toInt(&opened);
            cb->setCurrentIndex(opened && index < cb->count() && cb->itemText(index) == cellText
                                    ? index
                                    : cb->findText(cellText, Qt::MatchExactly));
            if (cb->isEditable() && cb->currentIndex() < 0)
                cb->setEditText(QString());
            LeaveEditor(Ctrl);
            return true;
        }
        case Qt::Key_Left:
        case Qt::Key_Right:
            if (!cb->isEditable()) {
                const int col = Col() + (Key == Qt::Key_Left ? -1 : 1);
                if (col >= FixedCols() && col < ColCount())
                    FocusCell(col, Row());
                return true;
            }
            return false;
        default:
            return false;
        }
    }
    if (auto *dtp = qobject_cast<QDateTimeEdit *>(Ctrl)) {
        if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
            LeaveEditor(Ctrl);
            return true;
        }
        if (Key == Qt::Key_Escape) {
            dtp->setProperty(kEscapeProperty, true);
            LeaveEditor(Ctrl);
            SetCells(Col(), Row(), cellText);
            return true;
        }
        return false;
    }
    if (auto *le = qobject_cast<QLineEdit *>(Ctrl)) {
        const bool spin = le->inherits("TSpinEdit");
        switch (Key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            LeaveEditor(Ctrl);
            return true;
        case Qt::Key_Escape: {
            const QSignalBlocker block(le);
            le->setText(cellText);
            LeaveEditor(Ctrl);
            return true;
        }
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (spin)
                return false; // the spin edit steps its value
            {
                const int row = Row() + (Key == Qt::Key_Up ? -1 : 1);
                if (row >= FixedRows() && row < RowCount())
                    FocusCell(Col(), row);
            }
            return true;
        default:
            return false;
        }
    }
    return false;
}

void TRQGridFrame::LeaveEditor(QWidget *Ctrl)
{
    // The grid's focus ends the edit through the editor's focus-out (which an editor may refuse, keeping a
    // faulty text). An editor that held no focus (its window not active, as just after a box over it
    // closed) loses none: its edit is ended here, once.
    const bool focused = Ctrl && (Ctrl->hasFocus() || Ctrl->isAncestorOf(QApplication::focusWidget()));
    const quint64 finished = FFinishedEdits;
    SetFocus();
    if (!focused && FFinishedEdits == finished && Ctrl && FEditor == Ctrl)
        FinishEdit(Ctrl);
}

void TRQGridFrame::EditNextCell()
{
    const int row = Row();
    const TRQObject *obj = RQObjects(row);
    const int n = ColCount();
    for (int i = 1; i <= n; ++i) {
        const int col = (Col() + i) % n;
        if (IsCheckBox(col))
            continue;
        TValueState state = vsNormal;
        if (obj && obj->IsNew() && Cells(col, row).trimmed().isEmpty())
            state = vsMissing;
        else
            ValidateCellState(col, row, state);
        if (state != vsNormal) {
            Edit(col, row, nullptr);
            return;
        }
    }
}

void TRQGridFrame::ActivateCell(bool Mouse, bool OpenEditor, const QPoint &Pos)
{
    if (FUpdate > 0)
        return;
    const int col = Col(), row = Row();
    bool toggled = false;
    const bool looseRow = !RQObjects(row) && !FEmptyEnding;
    // The edit a double-click opens replaces the link its first click would follow.
    if (OpenEditor)
        ++FLinkClickTicket;
    if (!FReadOnly && !looseRow && IsCellEditable(col, row)) {
        if (!IsCheckCell(col, row)) {
            if (OpenEditor) {
                QWidget *ed = nullptr;
                if (GetCellControl(col, row, ed))
                    Edit(col, row, ed);
            }
        } else {
            const QRect cell = FGrid->visualRect(FModel->index(row - FixedRows(), col));
            // The box where it is drawn: the column's alignment places it.
            if (!Mouse || CheckBoxRect(cell, Alignment(col)).contains(Pos)) {
                ToggleCheckState(col, row);
                toggled = true;
            }
        }
    }
    DoActivateCell(col, row);
    if (OpenEditor || toggled || !IsLiveLink(col, row) || (Mouse && !LinkHitTest(col, row, Pos)))
        return;
    // A cell a double-click edits: its first click is the double-click's too, so the link waits until
    // no second click followed.
    if (Mouse && !FReadOnly && !looseRow && IsCellEditable(col, row) && !IsCheckCell(col, row)) {
        const quint64 ticket = ++FLinkClickTicket;
        const TRQObject *obj = RQObjects(row);
        QTimer::singleShot(QApplication::doubleClickInterval(), this, [this, ticket, obj, col, row] {
            const int now = obj ? RowOf(obj) : row;
            if (ticket == FLinkClickTicket && now >= FixedRows() && IsLiveLink(col, now))
                DoLinkClick(col, now, false);
        });
        return;
    }
    DoLinkClick(col, row, !Mouse);
}

// --- Check boxes --------------------------------------------------------------------------------------

bool TRQGridFrame::IsCheckCell(int ACol, int ARow)
{
    if (ARow < FixedRows() || ARow >= RowCount() || !RQObjects(ARow))
        return false;
    const TColumnProp *p = ColumnProp(ACol);
    if (!p || !p->IsCheckBox())
        return false;
    bool checkbox = true;
    if (p->CheckBox()->OnMixCheck)
        p->CheckBox()->OnMixCheck(this, ACol, ARow, checkbox);
    return checkbox;
}

TCheckBoxState TRQGridFrame::CheckState(int ACol, int ARow)
{
    if (!IsCheckCell(ACol, ARow))
        return cbGrayed;
    const TBoolCtrl *cb = ColumnProp(ACol)->CheckBox();
    const QString text = Cells(ACol, ARow);
    for (int s = cbUnchecked; s <= cbGrayed; ++s)
        if (cb->S[static_cast<std::size_t>(s)] == text)
            return static_cast<TCheckBoxState>(s);
    return cbGrayed;
}

void TRQGridFrame::SetCheckState(int ACol, int ARow, TCheckBoxState State)
{
    if (!IsCheckCell(ACol, ARow) || CheckState(ACol, ARow) == State)
        return;
    if (OnCheckChange) {
        DoCheckStateChanging(ACol, ARow, State);
    } else if (OnCheckToggle) {
        bool checked = State == cbChecked;
        DoCheckChanging(ACol, ARow, checked);
        State = checked ? cbChecked : cbUnchecked;
    }
    const TBoolCtrl *cb = ColumnProp(ACol)->CheckBox();
    if (cb->Radio) {
        if (State != cbChecked)
            return;
        // Only rows that show a check box take part (the blank row stays blank).
        for (int r = FixedRows(); r < RowCount(); ++r)
            if (r != ARow && RQObjects(r))
                SetCells(ACol, r, cb->S[cbUnchecked]);
    }
    SetCells(ACol, ARow, cb->S[static_cast<std::size_t>(State)]);
    FLastAccTick = 0;
    InvalidateCol(ACol, false);
    FGrid->NotifyAccEvent(EVENT_TOGGLE_STATE, FGrid->CellToChildId(ACol, ARow));
}

void TRQGridFrame::ToggleCheckState(int ACol, int ARow, QWidget *)
{
    if (!IsCheckCell(ACol, ARow))
        return;
    const TBoolCtrl *cb = ColumnProp(ACol)->CheckBox();
    TCheckBoxState next = cbUnchecked;
    switch (CheckState(ACol, ARow)) {
    case cbUnchecked:
        next = cbChecked;
        break;
    case cbChecked:
        next = cb->S[cbGrayed].isEmpty() ? cbUnchecked : cbGrayed;
        break;
    case cbGrayed:
        next = cbUnchecked;
        break;
    }
    if (cb->Radio && next != cbChecked)
        return;
    SetCheckState(ACol, ARow, next);
}

// --- Links --------------------------------------------------------------------------------------------

bool TRQGridFrame::Link(int Column) const
{
    const TColumnProp *p = ColumnProp(Column);
    return p && p->Link;
}

bool TRQGridFrame::AnyLink() const
{
    for (int c = 0; c < ColCount(); ++c)
        if (Link(c))
            return true;
    return false;
}

void TRQGridFrame::SetLink(int Column, bool Value)
{
    if (!Value && !ColumnProp(Column))
        return;
    if (!CheckColumnProperty(Column, true))
        return;
    ColumnProp(Column)->Link = Value;
    if (!AnyLink())
        FGrid->viewport()->unsetCursor();
    InvalidateCol(Column, false);
}

void TRQGridFrame::SetDeadLinkPrefix(const QString &Value)
{
    FDeadLinkPfx = Value;
    Invalidate();
}

bool TRQGridFrame::IsLiveLink(int ACol, int ARow) const
{
    if (ARow < FixedRows() || ARow >= RowCount() || !Link(ACol))
        return false;
    return FDeadLinkPfx.isEmpty() || !Cells(ACol, ARow).startsWith(FDeadLinkPfx, Qt::CaseSensitive);
}

bool TRQGridFrame::LinkHitTest(int ACol, int ARow, const QPoint &Pos) const
{
    if (!IsLiveLink(ACol, ARow))
        return false;
    const QRect cell = FGrid->visualRect(FModel->index(ARow - FixedRows(), ACol));
    const QFontMetrics fm = FGrid->fontMetrics();
    const QRect hit(cell.topLeft(), QSize(fm.horizontalAdvance(Cells(ACol, ARow)) - 2, fm.height() - 2));
    return hit.contains(Pos - QPoint(2, 2));
}

void TRQGridFrame::UpdateLinkCursor(const QPoint &Pos)
{
    int col = -1, row = -1;
    const bool over =
        FGrid->MouseCoord(FGrid->viewport()->mapTo(FGrid, Pos), col, row) && LinkHitTest(col, row, Pos);
    if (over)
        FGrid->viewport()->setCursor(Qt::PointingHandCursor);
    else
        FGrid->viewport()->unsetCursor();
}

// --- Required cells -----------------------------------------------------------------------------------

void TRQGridFrame::SetColRequired(int ACol, std::function<QString(int ARow)> Reason)
{
    if (!CheckColumnProperty(ACol, true))
        return;
    if (!Reason)
        Reason = [this, ACol](int) { return QStringLiteral("Missing value for %1").arg(Captions(ACol)); };
    ColumnProp(ACol)->Required = std::move(Reason);
    Invalidate();
}

QString TRQGridFrame::EmptyNumberReason(int ACol, int ARow, const QWidget *Editor) const
{
    if ((Editor && Editor->property(kNumberMayBeEmptyProperty).toBool()) ||
        (OnNumberMayBeEmpty && OnNumberMayBeEmpty(ACol, ARow)))
        return QString();
    const TColumnProp *prop = ACol >= 0 && ACol < ColCount() ? ColumnProp(ACol) : nullptr;
    if (prop && prop->Required)
        return ARow >= FixedRows() && ARow < RowCount() ? prop->Required(ARow) : QString();
    return QStringLiteral("Missing value for %1").arg(Captions(ACol));
}

QString TRQGridFrame::MissingReason(int ACol, int ARow) const
{
    const TColumnProp *prop = ACol >= 0 && ACol < ColCount() ? ColumnProp(ACol) : nullptr;
    if (!prop || !prop->Required || ARow < FixedRows() || ARow >= RowCount())
        return QString();
    const TRQObject *obj = RQObjects(ARow);
    if (!obj || obj->IsSaved() || obj->IsDeleted() || !Cells(ACol, ARow).trimmed().isEmpty())
        return QString();
    return prop->Required(ARow);
}

void TRQGridFrame::ValidateCellState(int ACol, int ARow, TValueState &State)
{
    DoValidateCell(ACol, ARow, State);
    if (State == vsNormal && !MissingReason(ACol, ARow).isEmpty())
        State = vsMissing;
}

bool TRQGridFrame::RequiredCellsFilled()
{
    // The cell of an open editor holding a text is not missing: the text goes to the cell as the editor
    // is left, as the window's own OK handling leaves it.
    const auto typedInEditor = [this](int c, int r) {
        QWidget *ed = CurrentEditor();
        if (!ed || c != Col() || r != Row())
            return false;
        if (const auto *le = qobject_cast<const QLineEdit *>(ed))
            return !le->text().trimmed().isEmpty();
        if (const auto *cb = qobject_cast<const QComboBox *>(ed))
            return !cb->currentText().trimmed().isEmpty();
        return true;
    };
    for (int r = FixedRows(); r < RowCount(); ++r) {
        for (int c = FixedCols(); c < ColCount(); ++c) {
            const QString reason = MissingReason(c, r);
            if (reason.isEmpty() || typedInEditor(c, r))
                continue;
            GoToCell(c, r);
            ShowMsg(reason, QMessageBox::Warning, QMessageBox::Ok);
            EditLater(RQObjects(r), c, std::nullopt);
            return false;
        }
    }
    return true;
}

bool TRQGridFrame::RequiredCellsFilled(QWidget *Window)
{
    if (!Window)
        return true;
    const QList<TRQGridFrame *> grids = Window->findChildren<TRQGridFrame *>();
    for (TRQGridFrame *grid : grids)
        if (!grid->RequiredCellsFilled())
            return false;
    return true;
}

// --- Validation and saving ----------------------------------------------------------------------------

TValueState TRQGridFrame::CheckGrid(bool &Modified, int &ErrCol, int &ErrRow)
{
    Modified = false;
    ErrCol = -1;
    ErrRow = -1;
    for (int r = FixedRows(); r < RowCount(); ++r) {
        const TRQObject *obj = RQObjects(r);
        if (!obj || obj->IsSaved())
            continue;
        Modified = true;
        if (obj->IsDeleted())
            continue;
        for (int c = FixedCols(); c < ColCount(); ++c) {
            TValueState state = vsNormal;
            ValidateCellState(c, r, state);
            if (state != vsNormal) {
                ErrCol = c;
                ErrRow = r;
                return state;
            }
        }
    }
    return vsNormal;
}

bool TRQGridFrame::CheckGrid(bool &Modified)
{
    int col = 0, row = 0;
    return CheckGrid(Modified, col, row) == vsNormal;
}

namespace {

QString SaveVerb(const TRQObject *Obj)
{
    if (Obj->IsNew())
        return QStringLiteral("create");
    if (Obj->IsDeleted())
        return QStringLiteral("Delete").toLower();
    return QStringLiteral("update");
}

QString SaveFailure(const QString &Verb, const TRQObject *Obj, int Row, const QString &Error)
{
    return QStringLiteral("Failed to %1 %2\"%3\" on row %4: %5")
        .arg(Verb, QString(), Obj->GuiName(), QString::number(Row), Error);
}

} // namespace

TSaveResult TRQGridFrame::SaveAllRows(int Mode, bool UseBatch)
{
    TSaveResult result;
    int hiddenChanged = 0;
    for (const TGridRow &row : FHiddenRows)
        if (row.Obj && !row.Obj->IsSaved())
            ++hiddenChanged;
    if (Mode == 1) {
        Mode = 0;
        if (hiddenChanged > 0) {
            const QString text =
                QStringLiteral("The filter is hiding modified rows. Remove filter before saving?\r\n"
                               "[%1] will close the filter and save everything,\r\n"
                               "[%2] will not save hidden rows, only the displayed rows,\r\n"
                               "[%3] will cancel save operation.")
                    .arg(QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel"));
            switch (ShowMsg(text, QMessageBox::Question,
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
            case QMessageBox::Yes:
                Mode = 2;
                break;
            case QMessageBox::No:
                break;
            default:
                result.Kind = TSaveResult::srCancelled;
                return result;
            }
        }
    }
    if (Mode == 2)
        ClearFilter();
    // The objects to save, in row order. Rows the filter still hides after
    // clearing it are saved too when everything was asked for.
    std::vector<TRQObject *> objects;
    for (int r = FixedRows(); r < RowCount(); ++r)
        if (TRQObject *obj = RQObjects(r))
            objects.push_back(obj);
    int notSaved = 0;
    for (const TGridRow &row : FHiddenRows) {
        if (!row.Obj || row.Obj->IsSaved())
            continue;
        if (Mode == 2)
            objects.push_back(row.Obj);
        else
            ++notSaved;
    }
    const auto rowOf = [this](const TRQObject *obj) { return std::max(RowOf(obj), 0); };

    std::unique_ptr<IBatchCallList> batch = UseBatch ? NewBatchCallList() : nullptr;
    if (batch) {
        std::vector<std::pair<TRQObject *, QString>> verbs;
        for (TRQObject *obj : objects) {
            if (obj->IsSaved())
                continue;
            const QString verb = SaveVerb(obj);
            try {
                obj->BatchSaveToDB(batch.get());
            } catch (const std::exception &e) {
                // An object that cannot make its call (incomplete, say) fails the save as a refused one
                // does; nothing of the batch is sent.
                const QString msg = dynamic_cast<const ERQException *>(&e)
                                        ? static_cast<const ERQException &>(e).Message()
                                        : QString::fromLocal8Bit(e.what());
                GoToObject(obj);
                result.Kind = TSaveResult::srFailed;
                result.Error = SaveFailure(verb, obj, rowOf(obj), msg);
                return result;
            }
            verbs.emplace_back(obj, verb);
        }
        try {
            batch->Execute(bmBundle, false);
        } catch (const std::exception &e) {
            const QString msg = dynamic_cast<const ERQException *>(&e)
                                    ? static_cast<const ERQException &>(e).Message()
                                    : QString::fromLocal8Bit(e.what());
            result.Kind = TSaveResult::srFailed;
            result.Error = verbs.empty() ? msg
                                         : SaveFailure(verbs.front().second, verbs.front().first,
                                                       rowOf(verbs.front().first), msg);
            return result;
        }
        for (int i = 0; i < batch->Count(); ++i) {
            IBatchCall *call = batch->GetItem(i);
            TRQObject *owner = call ? call->OwnerObject() : nullptr;
            if (!owner)
                continue;
            if (!call->HasCompletionHandler())
                owner->AfterBatchSave(*call);
            if (!call->Succeeded() && result.Kind != TSaveResult::srFailed) {
                QString verb = SaveVerb(owner);
                for (const auto &v : verbs)
                    if (v.first == owner)
                        verb = v.second;
                GoToObject(owner);
                result.Kind = TSaveResult::srFailed;
                result.Error = SaveFailure(verb, owner, Row(), call->ErrorText());
            }
        }
        if (result.Kind == TSaveResult::srFailed)
            return result;
    } else {
        // One by one (also when no batch maker is installed).
        for (TRQObject *obj : objects) {
            const QString verb = SaveVerb(obj);
            try {
                obj->SaveToDB(true);
            } catch (const std::exception &e) {
                const QString msg = dynamic_cast<const ERQException *>(&e)
                                        ? static_cast<const ERQException &>(e).Message()
                                        : QString::fromLocal8Bit(e.what());
                GoToObject(obj);
                result.Kind = TSaveResult::srFailed;
                result.Error = SaveFailure(verb, obj, rowOf(obj), msg);
                return result;
            }
        }
    }
    Invalidate();
    if (notSaved > 0) {
        result.Kind = TSaveResult::srPartial;
        result.NotSaved = notSaved;
    }
    return result;
}

void TRQGridFrame::EditLater(const TRQObject *Obj, int ACol, const std::optional<QString> &Text)
{
    // The blank row is known by its place: the last row, still without an object; an Insert's row as
    // the row that still waits.
    const bool onNewRow = !Obj && NewRow() >= FixedRows();
    const int blankRow = Obj || onNewRow ? -1 : RowCount() - 1;
    QTimer::singleShot(0, this, [this, Obj, ACol, Text, blankRow, onNewRow] {
        int row = -1;
        if (Obj)
            row = RowOf(Obj);
        else if (onNewRow)
            row = NewRow();
        else if (HasBlankRow() && RowCount() - 1 == blankRow && !RQObjects(blankRow))
            row = blankRow;
        if (row < FixedRows() || ACol < 0 || ACol >= ColCount())
            return;
        GoToCell(ACol, row);
        if (!isVisible())
            return;
        Edit(ACol, row);
        if (!Text)
            return;
        QWidget *ed = CurrentEditor();
        if (auto *le = qobject_cast<QLineEdit *>(ed))
            le->setText(*Text);
        else if (auto *cb = qobject_cast<QComboBox *>(ed); cb && cb->isEditable())
            cb->setEditText(*Text);
    });
}

void TRQGridFrame::EditInvalidCellLater(const TRQObject *Obj)
{
    QTimer::singleShot(0, this, [this, Obj] {
        if (CurrentEditor())
            return;
        const int row = RowOf(Obj);
        if (row >= FixedRows() && row == Row())
            EditInvalidCell();
    });
}
