// The week grid: one week of minute spans as 7 day columns and 48 half-hour rows. A rectangle of days and
// half-hours is selected with the mouse or the keys; the frame around it schedules its highlight object
// in the selection or erases the selection, with a day header, a time ruler, two buttons and a menu.
// The grid edits the day lists it is given in place; it owns none of them.
#pragma once

#include "model/minutespans.h"

#include <QFrame>
#include <QWidget>

#include <array>
#include <functional>

class QAction;
class QMenu;
class QPushButton;
class TRQObject;

class TWeekGrid : public QWidget
{
    Q_OBJECT
public:
    using TGetTextEvent = std::function<void(QObject *Sender, TRQObject *Object, QString &Text)>;
    using THintEvent = std::function<void(QObject *Sender, TRQObject *Object, QString &Hint, int Day, int EndMinute,
                                          int StartMinute)>;

    explicit TWeekGrid(QWidget *Parent = nullptr);

    int ColCount() const { return FColCount; }
    void SetColCount(int Value);
    int RowCount() const { return FRowCount; }
    void SetRowCount(int Value);
    MinuteSpans::TSpanList *Day(int Index) const;
    void SetDay(int Index, MinuteSpans::TSpanList *List);
    void Clear();
    TRQObject *Highlight() const { return FHighlight; }
    void SetHighlight(TRQObject *Object);

    int Col() const { return FCol; }
    int Row() const { return FRow; }
    int AnchorCol() const { return FAnchorCol; }
    int AnchorRow() const { return FAnchorRow; }
    // Moves the current cell (Extend: the anchor stays).
    void SetCurrent(int Col, int Row, bool Extend);
    // The selection: columns and rows, min..max of anchor and current cell.
    QRect Selection() const;

    // The coordinates (MulDiv as the integer rounding of a * b / c).
    int XOf(int Col) const;
    int YOf(int Row) const;
    int MinuteY(int Minute) const;
    int RowMinute(int Row) const;
    bool CellAt(const QPoint &Pos, int &Col, int &Row) const;
    // The hint at a point and the rectangle it is bound to; empty for none.
    QString HintAt(const QPoint &Pos, QRect &Rect) const;

    TGetTextEvent OnGetText;
    THintEvent OnHint;
    std::function<void()> OnSelect;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;
    bool event(QEvent *Event) override;

private:
    int FColCount = 7;
    int FRowCount = 48;
    std::array<MinuteSpans::TSpanList *, 7> FDays{};
    TRQObject *FHighlight = nullptr;
    int FCol = 0;
    int FRow = 0;
    int FAnchorCol = 0;
    int FAnchorRow = 0;
};

class TWeekGridFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TWeekGridFrame(QWidget *Parent = nullptr);

    TWeekGrid *Grid() const { return FGrid; }
    void SetWeekDay(int Index, MinuteSpans::TSpanList *List);
    MinuteSpans::TSpanList *GetWeekDay(int Index) const { return FGrid->Day(Index); }
    void Clear();
    void SetHighlight(TRQObject *Object);
    void SetTextCallback(TWeekGrid::TGetTextEvent Callback) { FGrid->OnGetText = std::move(Callback); }
    void SetHintCallback(TWeekGrid::THintEvent Callback) { FGrid->OnHint = std::move(Callback); }
    void InvalidateSpan(int Day, int Start, int End);
    // Schedule needs a highlight object that is not deleted.
    bool NeedsHighlight() const { return FNeedsHighlight; }
    void SetNeedsHighlight(bool Value);
    // The day captions (the locale's short day names, Monday first).
    QStringList Captions() const { return FCaptions; }

    void actAddExecute();
    void actDelExecute();
    void UpdateActions();
    // The menu prepared as it pops up.
    void pumGridPopup();

    QWidget *pbHeader;
    QWidget *pbTime;
    QWidget *pnlTools;
    QPushButton *btnAdd;
    QPushButton *btnDel;
    QMenu *pumGrid;
    QAction *actAdd;
    QAction *actDel;
    QAction *miAdd;
    QAction *miDelete;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void changeEvent(QEvent *Event) override;

private:
    void PaintHeader();
    void PaintTime();
    void SelectedMinutes(int &Start, int &End) const;

    TWeekGrid *FGrid;
    QStringList FCaptions;
    bool FNeedsHighlight = false;
};
