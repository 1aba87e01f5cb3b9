// The window "Objects using object ...": the objects whose outlets, jumps or the like lead to one flow
// object, each opened in the flow editor with a click. Non-modal beside the flow editor, one reused instance.
#pragma once

#include "shell/kit/standardform.h"

class QLabel;
class TDialogFlowList;
class TFlowObject;
class TObjectRefList;
class TRQGridFrame;
class TRQObject;

// The flow object an entry of a reference list stands for: the entry itself when it is a flow object, else
// the reference row's object looked up in List (its flow's objects read when needed); null when gone.
TFlowObject *ResolveObjectReference(const TObjectRefList &Refs, TRQObject *Entry, TDialogFlowList *List);

class TFlowObjRefForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TFlowObjRefForm(QWidget *Owner = nullptr);
    ~TFlowObjRefForm() override;

    TRQGridFrame *rqgItems;
    QPushButton *btnRefresh;
    QLabel *txtNoObject;

    // The window for Object, reusing the open one (a child of Owner when made); shown, not modal.
    static TFlowObjRefForm *ShowFor(TFlowObject *Object, QWidget *Owner);
    // The open window (null).
    static TFlowObjRefForm *Instance();

    void SetObject(TFlowObject *Object);
    void Refresh();
    void btnRefreshClick() { Refresh(); }
    void rqgItemsLinkClick(int ACol, int ARow);
    TObjectRefList *References() const { return FRefs; }

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

private:
    // The object found again by its flow id and object id (null when gone).
    TFlowObject *LookUp() const;

    TDialogFlowList *FFlowList = nullptr;
    TFlowObject *FObject = nullptr;
    int FFlowId = 0;
    int FObjectId = 0;
    TObjectRefList *FRefs = nullptr;
    // Stored widths were applied or the columns were fitted once.
    bool FWidthsKept = false;
};
