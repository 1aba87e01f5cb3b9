// The timers of a phrase slot or a menu outlet inside an object editor: one row per timer with its action
// ("Active") and its six fields as text, and a blank last row for typing a new one. A field is typed in
// place; its text is checked on every change and a hint under the faulty character tells what is wrong.
// Delete marks a stored timer deleted (a new one goes at once); Ctrl+Z takes that back, or removes a
// timer just typed. The owning editor sets the flow object, the owner and the action type of new timers,
// binds the owner's timer list with SetTimers and listens to OnChange.
#pragma once

#include "shell/kit/gridframe.h"

#include <QSet>

#include <functional>

class QLineEdit;
class THintEx;
class TCron;
class TCronList;
class TFlowObject;

class TDlgStdCronFrame : public TRQGridFrame
{
    Q_OBJECT
public:
    explicit TDlgStdCronFrame(QWidget *Parent = nullptr);
    ~TDlgStdCronFrame() override;

    // The in-place editor of the field columns.
    QLineEdit *edtField = nullptr;
    std::function<void(TDlgStdCronFrame *Sender)> OnChange;

    void SetFlowObject(TFlowObject *Value) { FFlowObject = Value; }
    void SetOwner(TRQObject *Value) { FOwner = Value; }
    void SetActionType(int Value) { FActionType = Value; }

    // Shows the list's timers (null: none, the frame disabled).
    void SetTimers(TCronList *List);
    TCronList *Timers() const { return FTimers; }
    // -1: the current row.
    void ShowRow(int ARow);
    void AddTimer(TCron *Timer);
    // Null: the current row's timer.
    void RemoveTimer(TCron *Timer);
    // Ctrl+Z on the current row.
    void Undelete();
    TCron *RowTimer(int ARow) const;
    bool Editable() const { return FEditable; }
    THintEx *FieldHint() const { return FHint; }
    // The text shown in an empty cell of a row with a timer ("[Every]", "[Any]"), empty for none.
    QString EmptyCellText(int ACol, int ARow) const;

    bool CanEditCell(int ACol, int ARow) override;
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override;
    // The grid's delete hook: a new timer goes at once, a stored one is marked deleted.
    void DeleteTimer(int ARow, bool Query, TDelAction &Action);

protected:
    void DoGetDisplayText(int ACol, int ARow, const QRect &Rect, TGridDrawState State, QString &Text) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    // The grid's check-state hook of column 0: the timer's action follows.
    void CheckStateChanging(int ACol, int ARow, TCheckBoxState State);
    void edtFieldEnter();
    void edtFieldChange();
    void EditorLeft(int ACol, int ARow, const QString &OldVal, const QString &NewVal);
    void Changed();

    TCronList *FTimers = nullptr;
    TFlowObject *FFlowObject = nullptr;
    TRQObject *FOwner = nullptr;
    int FActionType = 0;
    bool FEditable = false;
    bool FFieldError = false;
    THintEx *FHint = nullptr;
    // Stored timers that were changed before they were marked deleted.
    QSet<TCron *> FChangedBeforeDelete;
};
