// A narrow column of buttons beside a grid frame: Up and Down move the selected rows one step (Ctrl+Up
// and Ctrl+Down in the grid too), Add and Delete mirror the grid frame's own buttons. Attaching takes
// over the grid frame's key and selection-change events (running the previous handlers first) and
// detaching gives them back.
#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>

#include "gridframe.h"

class QToolButton;
class QVBoxLayout;

// After every move: the moved row's old and new row.
using TRowMoveEvent = std::function<void(QObject *Sender, int FromRow, int ToRow)>;

class TGridRowMoveFrame : public QFrame
{
    Q_OBJECT
public:
    static constexpr int FrameWidth = 17;

    explicit TGridRowMoveFrame(QWidget *Parent = nullptr);
    ~TGridRowMoveFrame() override;

    QToolButton *btnUp;
    QToolButton *btnDown;
    QToolButton *btnAdd;
    QToolButton *btnDel;

    TRQGridFrame *Grid() const { return FGrid; }
    // Attaches to a grid frame (right of its grid, or left with AlignLeft), or detaches with null.
    void SetGrid(TRQGridFrame *Grid);
    bool AlignLeft() const { return FAlignLeft; }
    void SetAlignLeft(bool Value) { FAlignLeft = Value; }
    bool AllowMove() const { return FAllowMove; }
    void SetAllowMove(bool Value);
    TRowMoveEvent OnMove;

    // The button states and hints from the grid now.
    void UpdateAddDelButtons();
    void UpdateMoveButtons();

protected:
    void changeEvent(QEvent *Event) override;

private:
    void btnClick(QToolButton *Button);
    void GridKeyDown(TRQGridFrame *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void GridSelChanged(TRQGridFrame *Sender);
    void Detach();

    QPointer<TRQGridFrame> FGrid;
    QVBoxLayout *FLayout;
    bool FAllowMove = true;
    bool FAlignLeft = false;
    bool FAddShown = true;
    // Hidden by the frame itself (no grid, or one without the button), not by the form.
    bool FAddHiddenHere = false;
    bool FDelHiddenHere = false;
    bool FDelShown = true;
    TGridKeyEvent FOldKeyDown;
    TNotifyEvent FOldSelChanged;
};
