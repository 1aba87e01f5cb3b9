// The editors of the counter, parameter, delay and assignment objects, the counter's exits frame with one
// pass limit per outlet and the parameter object's exits frame with one condition per outlet.
#pragma once

#include "dlgobjbaseform.h"
#include "exitsframe.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMoveEvent;
class TCallParameter;
class TCounterObject;
class TDelayObject;
class TFlowObject;
class TDlgAssignmentFrame;
class THintEx;
class TParameterObject;
class TSpinEdit;

// The exits of a counter object: the outlet's id, its pass limit ("Counter limit") and the next object.
class TCounterExitsFrame : public TDlgExitsFrame
{
    Q_OBJECT
public:
    explicit TCounterExitsFrame(QWidget *Parent = nullptr);

    TSpinEdit *sedCount;

    // The last grid row, searched upwards, that holds an outlet (-1 for none).
    int LastOutletRow() const;
    // The lowest limit the row's outlet may take: 1 while the limits of all other outlets add up to 0.
    int LowestLimit(int ARow) const;

    QString GetCellText(TOutlet *Outlet, int ACol) override;
    void EditorLeft(int ACol, int ARow, const QString &OldVal, const QString &NewVal) override;
    bool CanEditCell(int ACol, int ARow) override;
    void DoGetControl(int ACol, int ARow, QWidget *&Editor) override;
    // A limit below the lowest is raised to it (sedCountExit).
    bool DoOwnNumberRule(int ACol, int ARow, const QString &Typed) override;

private:
    void sedCountExit(int ARow, const QString &OldVal, const QString &NewVal);
};

// The exits of a parameter object: the outlet's name, its condition on the object's call parameter
// ("Condition") and the next object; the "Default" outlet's name stays.
class TfmeCondExits : public TDlgExitsFrame
{
    Q_OBJECT
public:
    explicit TfmeCondExits(QWidget *Parent = nullptr);

    QLineEdit *edtCond;
    THintEx *FHint;

    void SetParameter(TCallParameter *Param);
    TCallParameter *Parameter() const { return FParam; }
    // The x position of the editor's character Index (from 0); past the end one pixel right of the last one.
    int CharX(int Index) const;

    QString GetCellText(TOutlet *Outlet, int ACol) override;
    void EditorLeft(int ACol, int ARow, const QString &OldVal, const QString &NewVal) override;
    bool CanEditCell(int ACol, int ARow) override;
    void DoValidateCell(int ACol, int ARow, TValueState &State) override;
    bool GridHintShow(int ACol, int ARow, const QPoint &Pos, TGridHintInfo &HintInfo) override;
    void edtCondChange();

protected:
    void moveEvent(QMoveEvent *Event) override;

private:
    TCallParameter *FParam = nullptr;
};

// The parameter object (type 7): the call parameter it branches on and its conditional exits.
class TfrmDlgParameter : public TDlgObjBaseForm
{
    Q_OBJECT
public:
    explicit TfrmDlgParameter(QWidget *Owner = nullptr);

    QWidget *pnlParameter;
    QLabel *lblParameter;
    QComboBox *cbParameter;
    TfmeCondExits *fmeExits;

    int SetObject(TBrowseList *List) override;
    void ControlsToObject() override;
    void ClearHint() override;
    void cbParameterChange();
    TCallParameter *ChosenParameter() const;
    TParameterObject *ParameterObject() const;
};

// The counter object (type 6): its initial value, whether it loops back to the first exit, and its exits.
class TfrmDlgCounter : public TDlgObjBaseForm
{
    Q_OBJECT
public:
    explicit TfrmDlgCounter(QWidget *Owner = nullptr);

    QWidget *pnlData;
    QLabel *lblStart;
    TSpinEdit *sedStart;
    QCheckBox *chLoopback;
    TCounterExitsFrame *fmeExits;

    int SetObject(TBrowseList *List) override;
    void ControlsToObject() override;
    void chLoopbackClick();
    TCounterObject *CounterObject() const;
};

// The delay object (type 12): the seconds it waits, and its exits.
class TfrmDlgDelay : public TDlgObjBaseForm
{
    Q_OBJECT
public:
    explicit TfrmDlgDelay(QWidget *Owner = nullptr);

    QWidget *pnlParams;
    QLabel *lblDelay;
    TSpinEdit *sedDelay;
    TDlgExitsFrame *fmeExits;

    int SetObject(TBrowseList *List) override;
    void ControlsToObject() override;
    TDelayObject *DelayObject() const;
};

// The assignment object (type 15): its call-parameter assignments and its exits.
class TfrmDlgAssign : public TDlgObjBaseForm
{
    Q_OBJECT
public:
    explicit TfrmDlgAssign(QWidget *Owner = nullptr);

    QGroupBox *gbAssignments;
    TDlgAssignmentFrame *fmeAssignments;
    TDlgExitsFrame *fmeExits;

    int SetObject(TBrowseList *List) override;
};

// Reads an editor's object again from the server; a failure is shown and the stored values stay.
void ReloadObjectForEditor(TFlowObject *Object);

// Enters the editors of this file in the editor table (unless a type has one already).
void RegisterBranchObjectEditors();
