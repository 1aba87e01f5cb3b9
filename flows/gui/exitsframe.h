// The grid of a flow object's exits inside an object editor: one row per outlet with its id, its name and
// the object it leads to. The administrator follows a connection by clicking the target, connects an outlet
// to another object of the flow, disconnects it, pastes an object copied elsewhere in the program, or
// inserts a new object behind it. Which edits are possible follows the right for dialogue flows and whether
// the session has elevated access.
//
// Subclassing (the menu, input, switch, percentage, counter, parameter and query editors):
// - pass a larger ColCount and the next column (the target's column) and the second link column (the final
//   target through a Goto object) to the constructor; the caption of any column of your own is yours to set;
// - GetCellText: call the inherited one for columns 0, 1, the next and the second link column, answer yours;
// - ShowRow / FillGrid: the inherited ones fill every column from GetCellText;
// - CanEditCell / GetCellControl: the inherited ones rule columns 0, 1 and the next column; for your own
//   columns set an editor with SetControl (the grid's inherited rule then allows it) or override both;
// - EditorLeft: called when an editor of a cell was left with a changed value; call the inherited one for the
//   frame's columns;
// - SetOutlets / SetObject / SetTarget / GetTarget: override to follow the binding or target changes;
// - OnNameChanged / OnIdChanged: the owning editor's events after an outlet's name or id was written.
#pragma once

#include "shell/kit/gridframe.h"

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class TDialogFlowList;
class TDlgObjBaseForm;
class TFlowObject;
class TOutlet;
class TOutletList;

// A flow object's address as text, "flow.object": a run of digits, one point and a run of digits and
// nothing else; false for any other text.
bool ParseObjectAddress(const QString &Text, QString &FlowKey, QString &ObjectKey);

class TDlgExitsFrame : public TRQGridFrame
{
    Q_OBJECT
public:
    // NextCol < 0: the last column.
    explicit TDlgExitsFrame(QWidget *Parent = nullptr, int ColCount = 3, int NextCol = -1, int SecondLinkCol = -1);
    ~TDlgExitsFrame() override;

    // --- Controls ---
    QAction *miPaste = nullptr;
    QLabel *lblExits = nullptr;
    QAction *miInsertNew = nullptr;
    // The next column's declared editor; the per-cell choice always replaces it.
    QLineEdit *edtNext = nullptr;
    QComboBox *cbNextObj = nullptr;
    // The id editor (1 to 2147483647).
    QLineEdit *sedID = nullptr;
    QLineEdit *edtName = nullptr;
    QAction *miDisconnect = nullptr;

    // --- Events of the owner ---
    std::function<void(TDlgExitsFrame *Sender)> OnNameChanged;
    std::function<void(TDlgExitsFrame *Sender)> OnIdChanged;

    // --- Virtual operations ---
    // The object shown in a link cell: the outlet's target in the next column, where it leads through a Goto
    // object in the second link column; null elsewhere.
    virtual TFlowObject *GetTarget(int ACol, int ARow);
    virtual void SetOutlets(TOutletList *Outlets);
    virtual void SetTarget(int ACol, int ARow, TFlowObject *Object);
    virtual QString GetCellText(TOutlet *Outlet, int ACol);
    virtual void FillGrid();
    virtual void ShowRow(int ARow, TOutlet *Outlet);
    // An editor of the cell was left with a changed value (OldVal is the cell's text before).
    virtual void EditorLeft(int ACol, int ARow, const QString &OldVal, const QString &NewVal);

    // --- Other operations ---
    // Binds the object (and its flow's flow list when none was given) and shows its outlets.
    void SetObject(TFlowObject *Object);
    void SetFlowList(TDialogFlowList *List) { FFlowList = List; }
    // The next-object choices: the placeholder, then every stored object of the flow but the edited one.
    void FillNextObjects();
    // Another outlet of the edited object has Id as key name.
    bool IdTaken(int Id, const TOutlet *Outlet) const;
    // The row's outlet leads to a real object.
    bool IsConnected(int ARow) const;
    // Where the grid's rows end, in the frame's pixels.
    int ContentBottom() const;
    // The grid's add and delete handlers (elevated access, types that take added outlets).
    void AddOutlet(TRQGridFrame *Sender, int ARow, bool Query, TAddAction &Action);
    void DeleteOutlet(TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action);

    // The paste candidate for the row's outlet from the clipboard (null when Paste is not offered).
    TFlowObject *PreparePaste(TOutlet *Outlet);
    void miPasteClick();
    void miInsertNewClick();
    void miDisconnectClick();
    void pumGridPopup(QMenu *Menu);

    TFlowObject *Object() const { return FObject; }
    TOutletList *Outlets() const { return FOutlets; }
    TDialogFlowList *FlowList() const { return FFlowList; }
    TOutlet *RowOutlet(int ARow) const;
    int NextCol() const { return FNextCol; }
    int SecondLinkCol() const { return FSecondLinkCol; }
    bool Editable() const { return FEditable; }
    // The item of the next-object choices that holds Object (-1).
    int NextObjectIndex(const TFlowObject *Object) const;

    // --- Overrides of the grid frame's hooks ---
    bool CanEditCell(int ACol, int ARow) override;
    bool GetCellControl(int ACol, int ARow, QWidget *&Editor) override;
    void DoLinkClick(int ACol, int ARow, bool KeyClick) override;
    void DoValidateCell(int ACol, int ARow, TValueState &State) override;
    bool GridHintShow(int ACol, int ARow, const QPoint &Pos, TGridHintInfo &HintInfo) override;
    void DoPopup(QMenu *Menu) override;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    bool Elevated() const;
    // Outlet 1 of a Gosub or Goto object.
    static bool IsJumpEntry(const TOutlet *Outlet);
    // The editor form the frame sits in (null).
    TDlgObjBaseForm *OwnerForm() const;

private:
    void cbNextObjEnter();
    void cbNextObjExit(int ARow);
    void sedIDChange();
    void sedIDExit(int ARow, const QString &OldVal, const QString &NewVal);
    void edtNameChange();
    void edtNameExit(int ARow, const QString &OldVal, const QString &NewVal);
    void ReopenEditor(int ACol, int ARow);
    // The clipboard's flow object: the program's own reference, else an exact "flow.object" text looked up
    // in List.
    TFlowObject *ClipboardObject(TDialogFlowList *List) const;
    // Whether Candidate may be pasted into the outlet (the rule of the item and of the click).
    bool PasteAllowed(TOutlet *Outlet, TFlowObject *Candidate) const;
    QString TargetText(TFlowObject *Target) const;

    TOutletList *FOutlets = nullptr;
    TFlowObject *FObject = nullptr;
    TDialogFlowList *FFlowList = nullptr;
    TFlowObject *FPasteCandidate = nullptr;
    TOutlet *FEditAfterAdd = nullptr;
    int FNextCol = 2;
    int FSecondLinkCol = -1;
    bool FEditable = false;
    bool FFitted = false;
};
