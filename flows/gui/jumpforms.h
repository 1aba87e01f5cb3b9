// The editors of Gosub, Goto, routing, customer and drop objects: the category and parameter of a jump, the routing strategy a routing object runs, the customer
// and target of a customer object, and the way a drop object ends the call.
#pragma once

#include "dlgobjbaseform.h"

#include "flows/flowobjtypes.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TCallParameter;
class TCustomerObject;
class TDlgPrmExitsFrame;
class TJumpObjectBase;
class TOutlet;
class TDlgExitsFrame;
class TDropObject;
class TRoutingObject;
class TRoutingStrategy;

// The Gosub and Goto objects (types 3 and 4): the start category their targets carry, whether a call
// parameter chooses the destination, and their exits.
class TfrmDialogJump : public TDlgObjBaseForm
{
    Q_OBJECT
public:
    explicit TfrmDialogJump(QWidget *Owner = nullptr);

    TDlgPrmExitsFrame *fmeExits;
    QWidget *pnlCat;
    QLabel *lblCat;
    QComboBox *cbCat;
    QWidget *pnlParam;
    QCheckBox *chByParam;
    QComboBox *cbParam;

    int SetObject(TBrowseList *List) override;
    void ControlsToObject() override;
    void ClearHint() override;
    void cbCatChange();
    void cbParamChange();
    void chByParamClick();
    // Tells the exits frame the controlled outlet's parameter; the error of the parameter choice (empty).
    QString CheckParameter();
    TJumpObjectBase *JumpObject() const;
    TCallParameter *ChosenParameter() const;

protected:
    // A Gosub object's symbol: the subroutine box with its double sides; a Goto's the base's.
    QPixmap SymbolPicture() const override;

private:
    TOutlet *FControlled = nullptr;
};

// The routing object (type 11): its strategy and its exits.
class TfrmDlgRouting : public TDlgObjBaseForm
{
    Q_OBJECT
public:
    explicit TfrmDlgRouting(QWidget *Owner = nullptr);

    QWidget *pnlParams;
    QLabel *lblStrategy;
    QComboBox *cbStrategy;
    TDlgExitsFrame *fmeExits;

    int SetObject(TBrowseList *List) override;
    void ControlsToObject() override;
    void cbStrategyChange();
    TRoutingObject *RoutingObject() const;
    TRoutingStrategy *ChosenStrategy() const;
};

// The drop object (type 2): one radio button per drop method of the system.
class TfrmDlgDrop : public TDlgObjBaseForm
{
    Q_OBJECT
public:
    explicit TfrmDlgDrop(QWidget *Owner = nullptr);

    QGroupBox *rgMethod;

    int SetObject(TBrowseList *List) override;
    void ControlsToObject() override;
    TDropObject *DropObject() const;
    QList<QRadioButton *> MethodButtons() const;
};

// The customer object (type 17): the customer and the object the call goes on to, "FlowID.ObjectID"; only a
// session with elevated access may change them.
class TfrmDlgCustomer : public TDlgObjBaseForm
{
    Q_OBJECT
public:
    explicit TfrmDlgCustomer(QWidget *Owner = nullptr);

    QLabel *lblCustomer;
    QComboBox *cbCustomer;
    QLabel *lblTarget;
    QLineEdit *edtTarget;
    QComboBox *cbTarget;

    int SetObject(TBrowseList *List) override;
    void ControlsToObject() override;
    void cbCustomerChange();
    void edtTargetChange();
    TCustomerObject *CustomerObject() const;

private:
    TObjectAddress FTarget;
};

// Enters the editors of this file in the editor table (unless a type has one already).
void RegisterJumpObjectEditors();
