// The timers of a phrase slot or a menu outlet inside an object editor: one row per timer with its action
// ("Active") and its six fields as text, and a blank last row for typing a new one. A field is typed in
// place; its text is checked on every change and a hint under the faulty character tells what is wrong.
// Delete marks a stored timer deleted (a new one goes at once); Ctrl+Z takes that back, or removes a
// timer just typed. The owning editor sets the flow object, the owner and the action type of new timers,
// binds the owner's timer list with SetTimers and listens to OnChange.
//
// Below the grid an optional timeline (switched on from the grid's menu) draws over a window of days when
// the timers fire and when the owner is on: a scale row and a timer row. Its menu, keys, wheel and mouse pan
// and zoom the window, which never starts before today. The calendar fills the current row's timer from a
// range of days or moves the timeline to a day. "Now" and "today" come from the program's clock (Now()).
#pragma once

#include "base/datetime.h"
#include "shell/kit/gridframe.h"

#include <QSet>
#include <QWidget>

#include <functional>

class QAction;
class QLineEdit;
class QMenu;
class QTimer;
class TCalendarDlgForm;
class THintEx;
class TCron;
class TCronList;
class TDlgStdCronFrame;
class TFlowObject;

// The timeline's two rows (row 0 the scale, row 1 the timers), each one cell as wide as the widget; the
// frame draws them and handles their mouse, keys and wheel.
class TCronTimeLine : public QWidget
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 17;
    explicit TCronTimeLine(TDlgStdCronFrame *Frame);
    QRect CellRect(int ARow) const { return QRect(0, ARow * RowHeight, width(), RowHeight); }
    int RowAt(int Y) const { return Y < RowHeight ? 0 : 1; }
    QSize sizeHint() const override { return QSize(200, 2 * RowHeight); }

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;

private:
    TDlgStdCronFrame *FFrame;
};

class TDlgStdCronFrame : public TRQGridFrame
{
    Q_OBJECT
public:
    explicit TDlgStdCronFrame(QWidget *Parent = nullptr);
    ~TDlgStdCronFrame() override;

    TCronTimeLine *dgTimeLine = nullptr;
    // The timeline's menu: Pan left, Pan right, Zoom in, Zoom out, Reset zoom, Timeline, Calendar.
    QMenu *pmTimeLine = nullptr;
    QAction *pmiPanL = nullptr;
    QAction *pmiPanR = nullptr;
    QAction *pmiZoomIn = nullptr;
    QAction *pmiZoomOut = nullptr;
    QAction *pmiZoom0 = nullptr;
    // The in-place editor of the field columns.
    QLineEdit *edtField = nullptr;
    // Redraws the shown timeline every minute.
    QTimer *tmrTick = nullptr;
    // Timeline and Calendar of the grid's menu and of the timeline's.
    QAction *pmiTimeLine = nullptr;
    QAction *pmiCalendar = nullptr;
    QAction *pmiTimeLine2 = nullptr;
    QAction *pmiCalendar2 = nullptr;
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
    void SelectionChanged() override;

    // --- The timeline (crontimeline.cpp) ---
    TDateTime WindowStart() const { return FWinStart; }
    TDateTime WindowEnd() const { return FWinEnd; }
    // Direction -1 or 1: by the whole days of a quarter of the window, never before today.
    void Pan(int Direction);
    void ZoomIn();
    // Only while the window spans fewer than three years.
    void ZoomOut();
    // Today for twelve months.
    void ResetZoom();
    // Shows or hides the timeline (either Timeline item).
    void TimeLineClick();
    // The timeline's menu as it is about to pop up: what it offers for the window shown.
    void pmTimeLinePopup();
    // Draws a row of the timeline into Rect (the widget's cells, or an image in the tests).
    void TimeLineDrawCell(QPainter &Painter, int ARow, const QRect &Rect);

    // --- The calendar (crontimeline.cpp) ---
    TCalendarDlgForm *CalendarDlg() const { return FCalendar; }
    // Opens the calendar at the current cell: with the timer panel (from the grid's menu) it fills the
    // current row's timer, without it (from the timeline's menu) it moves the timeline.
    void CalendarClick(bool WithTimerPanel);
    void CalendarClosed(int Result);
    // The days of a month the current timer fires on.
    void BoldCalendarDays(int Year, int Month, QSet<int> &Days);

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

    friend class TCronTimeLine;
    // The timeline's part of the construction.
    void CreateTimeLine();
    void SetWindow(TDateTime Start, TDateTime End);
    // Redraws a shown timeline.
    void RedrawTimeLine();
    void UpdateTimeLineItems();
    static TDateTime Today();
    bool SpansThreeYears() const;
    void DrawScaleRow(QPainter &Painter, const QRect &Rect);
    void DrawTimerRow(QPainter &Painter, const QRect &Rect);
    void dgTimeLineMouseDown(QMouseEvent *Event);
    void dgTimeLineMouseMove(QMouseEvent *Event);
    void dgTimeLineMouseUp(QMouseEvent *Event);
    void dgTimeLineKeyDown(QKeyEvent *Event);
    void dgTimeLineWheel(QWheelEvent *Event);
    void tmrTickTimer();

    TCronList *FTimers = nullptr;
    TFlowObject *FFlowObject = nullptr;
    TRQObject *FOwner = nullptr;
    int FActionType = 0;
    bool FEditable = false;
    bool FFieldError = false;
    THintEx *FHint = nullptr;
    // Stored timers that were changed before they were marked deleted.
    QSet<TCron *> FChangedBeforeDelete;

    TDateTime FWinStart = 0;
    TDateTime FWinEnd = 0;
    // A drag on the timeline: where it began, the window then, and whether it pans (middle third) or
    // stretches.
    bool FDragging = false;
    bool FDragPans = false;
    int FDragX = 0;
    int FDragY = 0;
    TDateTime FDragStart = 0;
    TDateTime FDragLength = 0;
    TCalendarDlgForm *FCalendar = nullptr;
    // The width reserved for a year number, measured on the first drawing.
    int FYearLabelWidth = 0;
};
