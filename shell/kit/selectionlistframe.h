#pragma once

#include <functional>

// The simple two-list picker: the objects that can be chosen stand in the
// "Available" list, the chosen ones in the "Selected" list, and two buttons
// move the highlighted entries across. Selecting marks an object new and gives
// it the spin edit's value; deselecting marks it deleted. Entries are moved by
// the object they carry, so two objects with the same text stay distinct.

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class TRQObject;
class TRQObjectList;
class TSpinEdit;

class TSelectionListFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TSelectionListFrame(QWidget *parent = nullptr);
    ~TSelectionListFrame() override;

    TRQObjectList *SelectedList() const { return FSelectedList; }
    TRQObjectList *AvailableList() const { return FAvailableList; }
    // The lists are the editor's; the frame never frees them.
    void SetAvailableList(TRQObjectList *List);
    void SetSelectedList(TRQObjectList *List);
    // Both list boxes loaded again from their lists.
    void UpdateLists();
    // The text of an entry of the selected list (empty hook: the list's own text).
    std::function<QString(const TRQObject *)> SelectedText;

    void btnSelectClick();
    void btnDeselectClick();

    // The frame and every control inside it, at every depth.
    void SetEnabled(bool Value);
    // Off (the default): a moved object is marked new (and takes the level box's value) or deleted.
    // On: moves change only the two lists; the editor reads the chosen set from them.
    bool NoTracking() const { return FNoTracking; }
    void SetNoTracking(bool Value) { FNoTracking = Value; }

    QLabel *lblAvailable = nullptr;
    QLabel *lblSelected = nullptr;
    QLabel *lblValue = nullptr;
    QListWidget *lbAvailable = nullptr;
    QListWidget *lbSelected = nullptr;
    TSpinEdit *sedtValue = nullptr;
    QPushButton *btnSelect = nullptr;
    QPushButton *btnDeselect = nullptr;
    QWidget *pnlLeft = nullptr;
    QWidget *pnlMid = nullptr;
    QWidget *pnlRight = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void FrameResize();
    void LoadBox(QListWidget *box, const TRQObjectList *list);
    // Moves the highlighted objects of box from one list to the other; select tells the direction.
    void MoveHighlighted(QListWidget *box, TRQObjectList *from, TRQObjectList *to, bool select);

    TRQObjectList *FOwnSelected;
    TRQObjectList *FOwnAvailable;
    TRQObjectList *FSelectedList;
    TRQObjectList *FAvailableList;
    bool FNoTracking = false;
};
