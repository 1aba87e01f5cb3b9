// The appointment schedule grid: the bookable spans of a callback appointment schedule as rounded boxes
// on a time-of-day axis, for a week (seven columns under a head of weekday names) or for one day. The
// administrator selects half-hour cells or a span with mouse and keys and opens the bookable span dialog
// for the selection, the selected span or a new slot.
#pragma once

#include "base/datetime.h"
#include "base/textutils.h"

#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QTimer;
class TCBApptDay;
class TCBApptSchedule;
class TCBApptSpan;
class TPaintBox;

using TCBApptNotify = std::function<void(QObject *Sender)>;

class TApptGrid : public QWidget
{
    Q_OBJECT
public:
    explicit TApptGrid(QWidget *Parent = nullptr);

    int ColCount() const { return FColCount; }
    void SetColCount(int Value);
    int RowCount() const { return FRowCount; }
    TCBApptSchedule *Schedule() const { return FSchedule; }
    // Both let go of the spans held (under the menu; the selected one unless the days shown still hold
    // it), also when the object is the one shown: another frame may have edited it.
    void SetSchedule(TCBApptSchedule *Value);
    TCBApptDay *Day() const { return FDay; }
    // Also sets the schedule when the day belongs to one.
    void SetDay(TCBApptDay *Value);
    QPoint Cell() const { return FCell; }
    QPoint Anchor() const { return FAnchor; }
    // Moves the cell; unless Extend, the anchor follows. Then the span at the cell is selected.
    void SetCell(QPoint Value, bool Extend = false);
    // Least column, least row, greatest column, greatest row.
    QRect Selection() const;
    void SetSelection(const QRect &Value);
    TCBApptSpan *Span() const { return FSpan; }
    void SetSpan(TCBApptSpan *Value);
    void SelectSpanAtCell();
    // One of the days shown holds the span (compared by address: a freed span is never read).
    bool HoldsSpan(const TCBApptSpan *Span) const;

    TCBApptNotify OnEdit;
    TCBApptNotify OnHelp;
    TCBApptDay *FMenuDay = nullptr;
    TCBApptSpan *FMenuSpan = nullptr;
    int FSlotStart = 0;
    int FSlotEnd = 0;
    QMenu *PopupMenu() const { return FMenu; }
    QAction *HelpItem() const { return FHelpItem; }
    QAction *CreateSlotItem() const { return FCreateSlotItem; }

    // The day a column shows: the day in one-column mode, else the schedule's weekday.
    TCBApptDay *DayOfColumn(int Column) const;
    // The span of the column's day holding the minute (start included, end excluded).
    TCBApptSpan *SpanAt(int Column, int Minute) const;
    // The hint of a span.
    static QString SpanHint(const TCBApptSpan &Span);
    // The right-click menu for that point, without showing it.
    void PrepareMenu(QPoint Pos);
    // Drawn in the active colours: editable, enabled and the day or schedule not deleted.
    bool IsActive() const;

    int ColX(int Column) const;
    int RowY(int Row) const;
    QRect CellRect(int Column, int Row) const;
    QPoint CellAt(QPoint Pos) const;
    int MinuteAt(int Y) const;
    // The box of a span in its column.
    QRectF SpanRect(int Column, const TCBApptSpan &Span) const;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;
    bool event(QEvent *Event) override;

private:
    void LetGoOfSpans();
    void PageSpan(bool Down, bool Extend);
    void RepaintSelection(const QRect &Sel);
    void Edit(QObject *Sender);

    int FColCount = 7;
    int FRowCount = 48;
    TCBApptSchedule *FSchedule = nullptr;
    TCBApptDay *FDay = nullptr;
    QPoint FCell;
    QPoint FAnchor;
    TCBApptSpan *FSpan = nullptr;
    bool FDragging = false;
    QMenu *FMenu = nullptr;
    QAction *FHelpItem = nullptr;
    QAction *FCreateSlotItem = nullptr;
};

class TCBApptFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TCBApptFrame(QWidget *Parent = nullptr);

    TPaintBox *pbHead = nullptr;
    TPaintBox *pbRuler = nullptr;
    QTimer *tmrMinute = nullptr;
    TApptGrid *FGrid = nullptr;
    bool FSingleDay = false;
    TDateTime FDate = 0;
    TCBApptNotify FOnChange;

    void SetSingleDay(bool Flag);
    void SetSchedule(TCBApptSchedule *Schedule);
    void SetDay(TCBApptDay *Day);
    void SetEditable(bool Flag);
    void SetOnHelp(TCBApptNotify Event);
    // Opens the span dialog for the selection, the selected span or (CreateSlot) the menu's slot.
    void EditSpan(bool CreateSlot);
    void GridEdit(QObject *Sender);
    // The head's hint at a point of the head, with the rectangle it holds for.
    QString HeadHint(QPoint Pos, QRect &Rect) const;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;

private:
    void PaintHead(QPainter &P);
    void PaintRuler(QPainter &P);
};
