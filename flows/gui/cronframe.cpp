/*
 * Edits a list of timers in a grid where each filled row carries its TCron and the blank row
 * carries none. Typed text runs from edtField through edtFieldChange, which checks it and shows
 * the hint, to EditorLeft, which checks it again and stores it in the timer, creating one if the
 * row was blank. Edits, check marks, deletion and undo all end in Changed, which redraws the
 * timeline and calls OnChange. The flow object, owner and action type must be set before the user
 * can type a new timer, because EditorLeft hands them to its constructor.
 */
#include "cronframe.h"

#include "calendardlgform.h"
#include "dialoguefrm.h"

#include "base/gui/controlhelpers.h"
#include "flows/cron.h"
#include "flows/flowobject.h"
#include "model/modelsession.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/hintwindow.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTimer>

namespace {

constexpr int CronFrameColCount = 7;

// Column 1 is field 0 and column 6 is field 5, so the captions must keep the order of TCronField.
// Call it only for columns that CronIsFieldCol accepts: column 0 would give -1.
TCronField CronColField(int ACol)
{
    return TCronField(ACol - 1);
}

bool CronIsFieldCol(int ACol)
{
    return ACol >= 1 && ACol < CronFrameColCount;
}

} // namespace

TDlgStdCronFrame::TDlgStdCronFrame(QWidget *Parent) : TRQGridFrame(Parent)
{
    setObjectName(QStringLiteral("DlgStdCronFrame"));
    TDialogueFrm *frm = DialogueFrm();
    // Read once, at construction: a later change of the right does not reach this frame. Without a
    // dialogue frame the grid is read-only.
    FEditable = frm && frm->Right() >= alModify;
    // Must come before SetTimers below, which looks at dgTimeLine.
    CreateTimeLine();
    edtField = new QLineEdit(this);
    edtField->setObjectName(QStringLiteral("edtField"));
    edtField->hide();
    FHint = new THintEx(this);
    FHint->SetDelay(1500);
    FHint->SetShape(hsPoint);

    SetColCount(CronFrameColCount);
    SetButtonsMode(gbmNone);
    SetCaptions({QStringLiteral("Active"), QStringLiteral("Year"), QStringLiteral("Month"), QStringLiteral("Day"),
                 QStringLiteral("Weekday"), QStringLiteral("Hour"), QStringLiteral("Minute")});
    for (int c = 1; c < CronFrameColCount; ++c)
        SetElastic(c, 1);
    SetEmptyEnding(true);

    AddCheckBox(0);
    if (FEditable) {
        // One line edit serves all six field columns, so its handlers ask for the current column
        // to know which rules apply.
        for (int c = 1; c < CronFrameColCount; ++c)
            SetControl(c, edtField);
        connect(edtField, &QLineEdit::textChanged, this, &TDlgStdCronFrame::edtFieldChange);
        OnEditChecked = [this](TRQGridFrame *, int ACol, int ARow, const QString &OldVal, const QString &NewVal,
                               TValueState) { EditorLeft(ACol, ARow, OldVal, NewVal); };
        SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) { DeleteTimer(ARow, Query, Action); });
        OnCheckChange = [this](TRQGridFrame *, int ACol, int ARow, TCheckBoxState &State) {
            CheckStateChanging(ACol, ARow, State);
        };
        OnGridKeyDown = [this](TRQGridFrame *, int &Key, Qt::KeyboardModifiers Shift) {
            if (Key == Qt::Key_Z && (Shift & Qt::ControlModifier)) {
                Undelete();
                Key = 0;
            }
        };
        Grid()->installEventFilter(this);
        edtField->installEventFilter(this);
    } else {
        SetReadOnly(true);
    }
    FitColumns(true, true);
    // The frame starts empty and disabled until its owner binds a list.
    SetTimers(nullptr);
}

TDlgStdCronFrame::~TDlgStdCronFrame()
{
    // A calendar still open closes with the frame without filling anything.
    FCalendar->OnClose = nullptr;
    FCalendar->OnGetMonthInfo = nullptr;
    // The filters are taken off here because the grid and the editor outlive this part of the
    // object and may still receive events while they are destroyed.
    if (Grid())
        Grid()->removeEventFilter(this);
    edtField->removeEventFilter(this);
}

// Null for the header, for a row out of range and for the blank row. Callers rely on this to tell
// a timer's row from the others.
TCron *TDlgStdCronFrame::RowTimer(int ARow) const
{
    return ARow >= FixedRows() && ARow < RowCount() ? dynamic_cast<TCron *>(RQObjects(ARow)) : nullptr;
}

void TDlgStdCronFrame::SetTimers(TCronList *List)
{
    BeginUpdate();
    Clear();
    FTimers = List;
    // The set holds plain pointers to timers of the previous list, which mean nothing for the new
    // one.
    FChangedBeforeDelete.clear();
    if (List) {
        for (int i = 0; i < List->Count(); ++i)
            ShowRow(AddRow(List->GetItem(i)));
    }
    EndUpdate(true, false);
    setEnabled(List != nullptr);
    // Without a list the timeline has nothing to show, so an open one is switched off through the
    // same toggle as its menu item.
    if (List)
        FitColumns(true, true);
    else if (!dgTimeLine->isHidden())
        TimeLineClick();
    RedrawTimeLine();
}

void TDlgStdCronFrame::ShowRow(int ARow)
{
    if (ARow < 0)
        ARow = Row();
    if (ARow < FixedRows() || ARow >= RowCount())
        return;
    TCron *t = RowTimer(ARow);
    if (!t) {
        for (int c = 0; c < CronFrameColCount; ++c)
            SetCells(c, ARow, QString());
        return;
    }
    // Action 1 is shown as active and any other value as inactive.
    SetIsChecked(0, ARow, t->Action() == 1);
    for (int c = 1; c < CronFrameColCount; ++c)
        SetCells(c, ARow, t->GetFieldText(CronColField(c)));
    InvalidateRow(ARow);
}

// Does not mark the flow object as changed; the methods that need that do it before calling here.
void TDlgStdCronFrame::Changed()
{
    RedrawTimeLine();
    if (OnChange)
        OnChange(this);
}

// The timer joins the list first and then gets a row. Without a bound list nothing happens, and
// the timer stays with the caller.
void TDlgStdCronFrame::AddTimer(TCron *Timer)
{
    if (!FTimers || !Timer)
        return;
    FTimers->Add(Timer);
    // The blank row the timer was typed into takes it.
    int row = Row();
    if (row >= FixedRows() && row < RowCount() && !RQObjects(row))
        SetRQObjects(row, Timer);
    else
        row = AddRow(Timer, true);
    if (FFlowObject)
        FFlowObject->SetChanged();
    Changed();
    ShowRow(row);
}

void TDlgStdCronFrame::RemoveTimer(TCron *Timer)
{
    if (!Timer)
        Timer = RowTimer(Row());
    if (!Timer || !FTimers)
        return;
    const int row = RowOf(Timer);
    // The row goes before the timer is freed, so that the grid never holds a pointer to a dead
    // object. The set below is cleaned for the same reason.
    if (row >= FixedRows())
        DelRow(row);
    FChangedBeforeDelete.remove(Timer);
    // An owning list frees the timer in Remove, so it is deleted here only when the list does not
    // own it; doing both would free it twice. In either case the caller's pointer is dead
    // afterwards.
    const bool owned = FTimers->OwnsObjects();
    FTimers->Remove(Timer);
    if (!owned)
        delete Timer;
    if (FFlowObject)
        FFlowObject->SetChanged();
    Changed();
}

void TDlgStdCronFrame::Undelete()
{
    TCron *t = RowTimer(Row());
    if (!t)
        return;
    if (t->IsNew()) {
        RemoveTimer(t);
        return;
    }
    if (!t->IsDeleted())
        return;
    // SetSaved drops the deleted mark and with it any trace of earlier edits. A timer that was
    // changed and then deleted is found in the set and marked changed again; otherwise its edits
    // would pass as stored.
    t->SetSaved();
    if (FChangedBeforeDelete.remove(t))
        t->SetChanged();
    ShowRow(Row());
    Changed();
}

// The grid calls this in two steps: with Query it only asks what a deletion would do, without
// Query the deletion is carried out.
void TDlgStdCronFrame::DeleteTimer(int ARow, bool Query, TDelAction &Action)
{
    TCron *t = RowTimer(ARow);
    if (!t || t->IsDeleted()) {
        Action = daNone;
        return;
    }
    // Offered for a new timer too: it is removed at once.
    if (Query) {
        Action = daMark;
        return;
    }
    // The work is done in this method, so daNone leaves the grid nothing more to do with the row.
    Action = daNone;
    if (t->IsNew()) {
        RemoveTimer(t);
        return;
    }
    // Marked here, so that those told of the change see the timer deleted.
    if (t->IsChanged())
        FChangedBeforeDelete.insert(t);
    t->SetDeleted();
    InvalidateRow(ARow);
    Changed();
}

void TDlgStdCronFrame::SelectionChanged()
{
    TRQGridFrame::SelectionChanged();
    RedrawTimeLine();
}

bool TDlgStdCronFrame::CanEditCell(int ACol, int ARow)
{
    if (!FEditable)
        return false;
    // The check box needs a timer that is not marked deleted, so the blank row cannot be ticked.
    // Its field cells can be edited, as typing there is what creates a timer.
    if (ACol == 0) {
        TCron *t = RowTimer(ARow);
        return t && !t->IsDeleted();
    }
    return CronIsFieldCol(ACol);
}

void TDlgStdCronFrame::CheckStateChanging(int ACol, int ARow, TCheckBoxState State)
{
    TCron *t = ACol == 0 ? RowTimer(ARow) : nullptr;
    const int action = State == cbChecked ? 1 : 0;
    // The comparison keeps a state that merely repeats the timer's action from marking the flow
    // object as changed.
    if (!t || t->IsDeleted() || t->Action() == action)
        return;
    t->SetAction(action);
    if (FFlowObject)
        FFlowObject->SetChanged();
    InvalidateRow(ARow);
    Changed();
}

QString TDlgStdCronFrame::EmptyCellText(int ACol, int ARow) const
{
    if (!RowTimer(ARow) || !Cells(ACol, ARow).isEmpty())
        return QString();
    switch (ACol) {
    case 1:
    case 2:
        return QStringLiteral("[Every]");
    case 3:
        // The day's text depends on the weekday: with both empty it is "[Every]", but with a
        // weekday of 1 the empty day reads "[Any]", since the weekday then picks the days.
        return Cells(4, ARow).isEmpty() ? QStringLiteral("[Every]") : QStringLiteral("[Any]");
    case 4:
        return QStringLiteral("[Any]");
    default:
        return QString();
    }
}

// The placeholder exists only in the displayed text. The cell itself stays empty, which the tests
// on Cells and the in-place editor depend on.
void TDlgStdCronFrame::DoGetDisplayText(int ACol, int ARow, const QRect &Rect, TGridDrawState State, QString &Text)
{
    TRQGridFrame::DoGetDisplayText(ACol, ARow, Rect, State, Text);
    if (Text.isEmpty() && ACol >= 1 && ACol <= 4)
        Text = EmptyCellText(ACol, ARow);
}

void TDlgStdCronFrame::GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow)
{
    TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
    // A timer needs an hour and a minute: their empty cells show the error colour.
    if ((ACol == 5 || ACol == 6) && RowTimer(ARow) && Cells(ACol, ARow).isEmpty()) {
        QColor c = HintWarningColor();
        const QColor bg = Option.palette.base().color();
        if (Option.state.testFlag(QStyle::State_Selected)) {
            const QColor row = Option.palette.highlight().color();
            // One part warning colour to three parts highlight, so the row still looks selected: a
            // red of 255 over a highlight red of 55 gives (255 + 165) / 4 = 105.
            c = QColor((c.red() + 3 * row.red()) / 4, (c.green() + 3 * row.green()) / 4,
                       (c.blue() + 3 * row.blue()) / 4);
        }
        Q_UNUSED(bg);
        Painter->fillRect(Option.rect.adjusted(1, 1, -1, -1), c);
    }
}

void TDlgStdCronFrame::edtFieldEnter()
{
    // Ahead of the grid's own watch, so that a faulty text keeps the focus here.
    edtField->removeEventFilter(this);
    // Qt asks the filter installed last first, so installing it again moves it to the front.
    edtField->installEventFilter(this);
    FFieldError = false;
    edtFieldChange();
}

void TDlgStdCronFrame::edtFieldChange()
{
    // Text put into an editor that is neither shown nor focused is not checked here; edtFieldEnter
    // repeats the check once the editor has the focus.
    if (!edtField->isVisible() && !edtField->hasFocus())
        return;
    QString text = edtField->text();
    QString kept;
    for (const QChar ch : text)
        if (ch.isDigit() || ch == QLatin1Char(',') || ch == QLatin1Char('-'))
            kept += ch;
    if (kept != text) {
        // The cursor moves back by the number of characters dropped: "12x" with the cursor at 3
        // becomes "12" with the cursor at 2. The signal is blocked below so that setText does not
        // call this method again.
        const int pos = std::max(0, edtField->cursorPosition() - int(text.size() - kept.size()));
        const QSignalBlocker block(edtField);
        edtField->setText(kept);
        edtField->setCursorPosition(std::min(pos, int(kept.size())));
    }
    const int col = Col();
    if (!CronIsFieldCol(col))
        return;
    const TCronField field = CronColField(col);
    const TCronTextCheck check = CheckCronFieldText(kept, field);
    FFieldError = check.Kind != ctGood;
    SetErrorColor(edtField, FFieldError);
    if (!FFieldError) {
        FHint->HideHint();
        return;
    }
    const TCronFieldRange range = CronFieldRange(field);
    QString msg;
    switch (check.Kind) {
    case ctMissing:
        msg = QStringLiteral("Missing a value. Range is from %1 to %2.").arg(range.First).arg(range.Last);
        break;
    case ctTooLow:
        msg = QStringLiteral("To low value. Min is %1").arg(range.First);
        break;
    default:
        msg = QStringLiteral("To high value. Max is %1").arg(range.Last);
        break;
    }
    // The hint points at the right edge unless the check names a character. Positions count from
    // 1: for position 4 in "12,99" the width of "12," is measured, which places the hint under the
    // first 9.
    int x = edtField->width();
    if (check.Position >= 1 && check.Position <= kept.size()) {
        const QMargins m = edtField->textMargins();
        x = m.left() + edtField->fontMetrics().horizontalAdvance(kept.left(check.Position - 1)) + 4;
    }
    FHint->DisplayHint(msg, edtField->mapToGlobal(QPoint(x, edtField->height())), true);
}

// Leaving a cell unchanged does nothing, so a visit to the blank row creates no timer. A faulty
// text is replaced by the old one.
void TDlgStdCronFrame::EditorLeft(int ACol, int ARow, const QString &OldVal, const QString &NewVal)
{
    FHint->HideHint();
    if (!CronIsFieldCol(ACol) || OldVal == NewVal)
        return;
    const TCronField field = CronColField(ACol);
    if (CheckCronFieldText(NewVal, field).Kind != ctGood) {
        SetCells(ACol, ARow, OldVal);
        return;
    }
    TCron *t = RowTimer(ARow);
    if (!t) {
        if (!FTimers)
            return;
        t = new TCron(FFlowObject, FActionType, FOwner);
        AddTimer(t);
        // AddTimer may have used the current blank row or added another, so the row is looked up
        // again.
        ARow = RowOf(t);
    }
    t->SetFieldText(field, NewVal);
    if (FFlowObject)
        FFlowObject->SetChanged();
    ShowRow(ARow);
    Changed();
}

bool TDlgStdCronFrame::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edtField) {
        // Deferred until the focus event has been delivered, so that edtFieldEnter runs after
        // filters installed while the editor was opening.
        if (Event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, this, [this] { edtFieldEnter(); });
        else if (Event->type() == QEvent::Hide)
            FHint->HideHint();
        else if (Event->type() == QEvent::FocusOut && FFieldError && edtField->isVisible()) {
            // A faulty text is not left.
            QTimer::singleShot(0, edtField, [this] { edtField->setFocus(); });
            // Swallowing the event keeps the editor, and the filters behind this one, from seeing
            // the focus leave. The focus is set again from a timer, once the current focus change
            // is over.
            return true;
        }
    } else if (Watched == static_cast<QObject *>(Grid())) {
        // The grid's own events are the kit's; only a typed digit is ours.
        if (Event->type() != QEvent::KeyPress || !FEditable)
            return false;
        auto *ke = static_cast<QKeyEvent *>(Event);
        const QString text = ke->text();
        // A digit typed with no editor open starts editing. With an editor open the key takes its
        // normal way.
        if (text.size() == 1 && text.at(0).isDigit() && CronIsFieldCol(Col()) && !CurrentEditor()) {
            Edit(Col(), Row());
            if (CurrentEditor() == edtField) {
                // The key press is consumed here, so the digit is entered by hand and replaces the
                // old text: typing 3 on a cell with 15 leaves 3. The editor is compared first
                // because Edit may have refused the cell.
                edtField->setText(text);
                edtField->setFocus();
            }
            return true;
        }
        return false;
    }
    return TRQGridFrame::eventFilter(Watched, Event);
}

void TDlgStdCronFrame::resizeEvent(QResizeEvent *Event)
{
    TRQGridFrame::resizeEvent(Event);
    if (CurrentEditor() == edtField) {
        const int col = Col(), row = Row();
        // The editor is placed again only after the resize has been handled. By then it may have
        // closed or the current cell may have moved, so both are checked against the captured
        // cell, and an editor that no longer matches is hidden.
        QTimer::singleShot(0, this, [this, col, row] {
            if (CurrentEditor() != edtField)
                return;
            if (col == Col() && row == Row())
                ShowCell(col, row);
            else
                HideEditor();
        });
    }
}
