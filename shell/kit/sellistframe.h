#pragma once

// The two-list picker with ordering: "Available" on the left, "Selected" on
// the right, buttons between them. It moves administered objects between two
// object lists, marks moved objects new or deleted (unless NoTracking), can keep
// the Selected list in the user's order, shows and edits a small number per
// selected object, hides the Available side when the frame loses the focus, and
// turns read-only. The form decides through the events what may be moved,
// ordered, edited or shown. Entries are moved by their object, never by text.

#include "base/rqobjectlist.h"

#include <QWidget>

#include <functional>

class QDrag;
class QDropEvent;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TRQObject;
class TFilterFrame;
class TSpinEdit;
class TSelListBox;

class TSelListFrame : public QWidget
{
    Q_OBJECT

public:
    enum TCanKind { ckUnselect = 0, ckEditValue = 1, ckOrder = 2 };
    using TAvailableVisibleEvent = std::function<void(QObject *Sender, bool Visible)>;
    using TChangeEvent = std::function<void(QObject *Sender)>;
    using TCanEvent = std::function<void(QObject *Sender, TRQObject *Object, bool &Allow, int Kind)>;
    using TUnselectListEvent =
        std::function<void(QObject *Sender, const QList<TRQObject *> &List, bool &Allow, int Kind)>;
    using THideObjectEvent = std::function<void(QObject *Sender, TRQObject *Object, bool &Hide)>;

    explicit TSelListFrame(QWidget *parent = nullptr);
    ~TSelListFrame() override;

    TRQObjectList &AvailableObjects() { return FAvailable; }
    TRQObjectList &SelectedObjects() { return FSelected; }

    virtual void SetItems(const TRQObjectList *Values);
    virtual bool IsHidden(TRQObject *Object);
    virtual void UnselectObject(TRQObject *Object);
    virtual void Clear();
    virtual void Load(const TRQObjectList *Available, const TRQObjectList *Selected);

    void SelectList(const TRQObjectList &List);
    void ApplyHidden();

    // The moves as the buttons do them.
    void SelectClick();
    void UnselectClick();
    void UpClick();
    void DownClick();

    // The row of lbSelected before which an ordered select inserts; -1: the end.
    int InsertPosition() const { return FInsertPos; }
    // Sets it and repaints the strips round the old and the new position.
    void SetInsertPosition(int Row);
    // The line drawn for the insert position: y of the line in lbSelected's viewport, -1 when none.
    int InsertLineY() const;
    static QColor InsertLineColour();

    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    bool NoTracking() const { return FNoTracking; }
    void SetNoTracking(bool Value) { FNoTracking = Value; }
    bool Ordered() const { return FOrdered; }
    void SetOrdered(bool Value);
    bool ShowValues() const { return FShowValues; }
    void SetShowValues(bool Value);
    void SetAutoHide(bool Value);
    void SetAutoHideButton(bool Value);
    bool IsAutoHide() const;
    void SetSortByName(TShowMode Mode);
    // On: the lists sort their texts in natural order (numbers by value: "Field 9" before "Field 10").
    void SetNaturalSort(bool Value) { FNaturalSort = Value; }

    // The drag loop of a list drag (tests replace it to drive the drop events); without it QDrag::exec.
    std::function<Qt::DropAction(QDrag *)> ExecDrag;
    // The list whose drag is running, nullptr when none.
    QListWidget *DragSource() const { return FDragBox; }

    // Drag and drop between and inside the lists: whether target takes a drag from source with the
    // pointer at pos (viewport coordinates; sets the insert position), and the drop itself.
    bool AcceptsDrag(QListWidget *Target, QListWidget *Source, const QPoint &Pos);
    void DropOn(QListWidget *Target, QListWidget *Source);

    // The width the frame lacks for its shown lists to show their longest texts whole (each list has half
    // of the frame's width, so the frame lacks twice what the shorter list lacks); 0: none.
    int MissingWidth() const;
    // The width the frame has beyond what its shown lists need for their longest texts; 0: none.
    int SpareWidth() const;

    bool CanUnselect();
    bool CanOrder();
    // Whether the row of lbSelected shows (and may edit) its value.
    bool ShowsValue(TRQObject *Object);
    // The value as shown: the Value text, "0" when it is no number.
    static QString ValueText(const TRQObject *Object);
    // The look of a row: colour scheme, text state and highlight level of the grid colour tables.
    void RowLook(const QListWidget *Box, int Row, int &Scheme, int &State, int &Level);
    // The colours a row is drawn in: from the row's look, the text greyed while the frame is disabled.
    void RowColours(const QListWidget *Box, int Row, QColor &Back, QColor &Text);
    // Editing the value of the selected row (exactly one): the spin edit over the row.
    void StartValueEdit();
    void EndValueEdit(bool Keep);

    TAvailableVisibleEvent OnAvailableVisible;
    TChangeEvent OnChange;
    TCanEvent OnCanUnselect;
    TCanEvent OnCanEditValue;
    TCanEvent OnCanOrder;
    TUnselectListEvent OnUnselectList;
    THideObjectEvent OnHideObject;

    QWidget *pnlAvailable = nullptr;
    QWidget *pnlButtons = nullptr;
    QWidget *pnlSelected = nullptr;
    QLabel *lblAvailable = nullptr;
    QLabel *lblSelected = nullptr;
    TFilterFrame *ffmAvailable = nullptr; // hidden filter bar under the Available list
    QListWidget *lbAvailable = nullptr;
    QListWidget *lbSelected = nullptr;
    QPushButton *btnSelect = nullptr;
    QPushButton *btnUnselect = nullptr;
    QPushButton *btnUp = nullptr;
    QPushButton *btnDown = nullptr;
    QPushButton *btnAutoHideOn = nullptr;
    QPushButton *btnAutoHideOff = nullptr;
    TSpinEdit *sedValue = nullptr;

    void UpdateButtons();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class TSelListBox;
    void StartListDrag(QListWidget *box);
    void PaintInsertLine(QListWidget *box);
    void RepaintInsertStrip(int row);
    QListWidget *DragSourceOf(const QDropEvent *event) const;
    static TRQObject *ObjectOf(const QListWidgetItem *item);
    QListWidgetItem *NewItem(TRQObject *obj) const;
    void AddAvailableItem(TRQObject *obj, bool select);
    int SortedRow(QListWidget *box, const QString &text) const;
    int RowOf(QListWidget *box, TRQObject *obj) const;
    void RebuildSelected();
    void FillBoxes();
    bool Allowed(const TCanEvent &event, TRQObject *obj, int kind);
    void ShowAvailable(bool Visible);
    void Relayout();
    void FocusChanged(QWidget *old, QWidget *now);
    bool HandleListKey(QListWidget *box, QKeyEvent *key);
    // Ends an open value edit without writing it (its object may be going with a reload).
    void DropValueEdit();

    TRQObjectList FAvailable;
    TRQObjectList FSelected;
    int FInsertPos = -1;
    bool FReadOnly = false;
    bool FNoTracking = false;
    bool FOrdered = false;
    bool FShowValues = false;
    bool FNaturalSort = false;
    bool FAutoHide = false;
    TShowMode FShowMode = smDisplay;
    TRQObject *FEditing = nullptr;
    int FHotRow = -1;
    QListWidget *FDragBox = nullptr;
    // The last press on lbSelected: where, with which keys, and whether it was on an editable value.
    QPoint FPressPos;
    Qt::KeyboardModifiers FPressMods;
    bool FPressOnValue = false;
};
