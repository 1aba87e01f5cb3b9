// The dialog "Select object type": the type and the id of a new flow object, chosen before the flow
// editor creates it. The id starts at the flow's first free id; ids other objects of the flow hold are
// skipped when stepping with the arrows and refused when typed or pasted.
#pragma once

#include "shell/kit/standardform.h"

class QComboBox;
class QLabel;
class TDialogFlow;
class TOutlet;
class TSpinEdit;

class TSelectFlowObjTypeForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TSelectFlowObjTypeForm(QWidget *Owner = nullptr);

    QLabel *lblObjType = nullptr;
    QComboBox *cbObjType = nullptr;
    QLabel *lblID = nullptr;
    TSpinEdit *sedID = nullptr;

    // TypeSet: bit n allows type n (1 to 17). Outlet: where the object is inserted, or null. The modal result.
    int Execute(quint32 TypeSet, TDialogFlow *Flow, TOutlet *Outlet);
    // The type number of the chosen entry; 0 when none is chosen.
    int GetObjectType() const;
    int GetObjectId() const;

    // The type list from a type set, without showing the dialog.
    void FillTypes(quint32 TypeSet);
    // The check of the id after a change in the spin edit.
    void sedIDChange();
    // Whether the id shown is acceptable (OK is enabled).
    bool IdValid() const { return FIdValid; }

    void done(int Result) override;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void SetIdValid(bool Valid);
    bool IdTaken(int Id) const;

    TDialogFlow *FFlow = nullptr;
    TOutlet *FOutlet = nullptr;
    int FLastId = 0;
    bool FTyped = false;
    bool FIdValid = true;
    bool FChecking = false;
};
