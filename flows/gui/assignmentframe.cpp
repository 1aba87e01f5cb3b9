/*
 * Edits a list of call parameter assignments in a grid with the columns parameter, data type and
 * value, each filled row carrying its assignment object. The list, the parameters to choose from
 * and the owner arrive through separate setters, and each setter recomputes the grid's state in
 * UpdateState, so their order is free. The owner leads to a flow and an object type, which decide
 * what is offered, editable or marked invalid. A new assignment leaves the list as soon as it is
 * removed, a stored one is only marked deleted, and changes are reported through OnChange.
 */
#include "assignmentframe.h"

#include "callparameditor.h"
#include "dialoguefrm.h"

#include "flows/accessnumber.h"
#include "flows/assignment.h"
#include "flows/callparam.h"
#include "flows/dialogflow.h"
#include "model/modelsession.h"
#include "model/udata.h"
#include "shell/kit/gridframe.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace {

// Why an empty value of the parameter is missing: the parameter's own missing text where its check
// gives one (an integer's), else the column named.
QString MissingValueText(TCallParameter *P, const QString &Caption)
{
    // The check runs on an empty text, and its message counts only with result 2. With any other
    // result the column is named, so the caption "Value" gives "Missing value for Value".
    QString message;
    if (TfmeCallParamEditor::ValidateText(P, QString(), message) == 2 && !message.isEmpty())
        return message;
    return QStringLiteral("Missing value for %1").arg(Caption);
}

// The parameters an access number of the agent tool's flow may take without elevated access.
bool AfAgentToolParameter(int Id)
{
    return Id == 46 || Id == 47 || Id == 91;
}

// This parameter can be chosen under the rule above, but CanEditCell refuses its value in an agent
// tool flow, with or without elevated access.
constexpr int AfReadOnlyToolParameter = 47;

} // namespace

// Builds the grid and its two editors and hangs the editing rules on the grid's events.
// AttachToGrid has to run before OnEditChecked is replaced below, because the replacement passes
// the Value column on to the handler it finds there.
TDlgAssignmentFrame::TDlgAssignmentFrame(QWidget *Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("DlgAssignmentFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rqgAssignments = new TRQGridFrame(this);
    rqgAssignments->setObjectName(QStringLiteral("rqgAssignments"));
    layout->addWidget(rqgAssignments);
    cbParameter = new QComboBox(this);
    cbParameter->setObjectName(QStringLiteral("cbParameter"));
    cbParameter->setFocusPolicy(Qt::ClickFocus);
    cbParameter->hide();
    cpeValue = new TfmeCallParamEditor(this);
    cpeValue->hide();

    TRQGridFrame *g = rqgAssignments;
    g->SetColCount(3);
    g->SetCaptions({QStringLiteral("Parameter"), QStringLiteral("Data type"), QStringLiteral("Value")});
    g->SetColWidth(acParameter, 100);
    g->SetColWidth(acDataType, 24);
    g->SetColWidth(acValue, 294);
    g->SetElastic(acValue, 1);
    g->SetNoEdit(acDataType, true);
    g->SetControl(acParameter, cbParameter);
    cpeValue->AttachToGrid(g, acValue);
    cpeValue->OnChange = [this](TfmeCallParamEditor *) { Changed(); };

    g->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) { CanEdit = CanEditCell(ACol, ARow); });
    // The parameter list is filled anew each time the cell opens, since what it may offer depends
    // on the other rows at that moment. The data type column gets no editor.
    g->SetOnEditCell([this](TRQGridFrame *Sender, int ACol, int ARow, QWidget *&Editor) {
        Editor = nullptr;
        if (ACol == acParameter) {
            FillParameters(ARow);
            Editor = cbParameter;
        } else if (ACol == acValue) {
            Editor = cpeValue->BindObject(Sender, RowAssignment(ARow), ARow, ACol);
        }
    });
    // The value editor's handler came first and takes the Value column; the Parameter column is ours.
    TEditCheckedEvent valueDone = g->OnEditChecked;
    // The earlier handler is captured as a copy: this assignment overwrites the member it came
    // from, and calling the member from inside would call this handler again.
    g->OnEditChecked = [this, valueDone](TRQGridFrame *Sender, int ACol, int ARow, const QString &OldVal,
                                         const QString &NewVal, TValueState State) {
        if (ACol == acParameter)
            cbParameterExit(ARow);
        else if (valueDone)
            valueDone(Sender, ACol, ARow, OldVal, NewVal, State);
    };
    g->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        const int result = ValidateCell(ACol, ARow);
        State = result == 1 ? vsInvalid : result == 2 ? vsMissing : vsNormal;
    };
    g->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        Info.HintStr = GetCellHint(ACol, ARow);
    };
    // A value the parameter's check refuses empty is missing, named by its column: OK and Apply stop on it.
    g->SetColRequired(acValue, [this, g](int ARow) {
        // Asks whether the row needs a value at all, so an empty text is checked and not the
        // cell's content. An empty answer means that the row may stay without a value.
        TParamAssignment *a = RowAssignment(ARow);
        QString message;
        if (TCallParameter *p = a ? a->CallParameter() : nullptr;
            p && TfmeCallParamEditor::ValidateText(p, QString(), message) != 0)
            return MissingValueText(p, g->Captions(acValue));
        return QString();
    });
    g->OnGridKeyDown = [this](TRQGridFrame *Sender, int &Key, Qt::KeyboardModifiers) {
        if (Key == Qt::Key_Delete && Sender->Col() == acParameter && !Sender->ReadOnly()) {
            DeleteCurrent();
            Key = 0;
        }
    };
    g->SetOnAdd([](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        // Adding depends on the blank last row. A query only reports whether it is there; the real
        // call opens its parameter cell, and the assignment comes into being in cbParameterExit
        // once a parameter is chosen.
        const bool blank = Sender->EmptyEnding() && !Sender->ReadOnly();
        if (Query || !blank) {
            Action = blank ? aaAdd : aaNone;
            return;
        }
        // The blank last row takes the new assignment.
        Action = aaNone;
        Sender->Edit(acParameter, Sender->RowCount() - 1);
    });
    g->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        TParamAssignment *a = RowAssignment(ARow);
        TCallParameter *p = a ? a->CallParameter() : nullptr;
        // Refused are rows without an assignment, grids without the blank last row, and, on an
        // agent tool number without elevated access, stored assignments whose parameter is for
        // call flows only.
        const bool refused = !Sender->EmptyEnding() || !a ||
                             (FAgentToolNumber && !Elevated() && !a->IsNew() && p && p->CallFlowOnly());
        if (refused) {
            Action = daNone;
            return;
        }
        // A permitted query leaves Action as the caller set it; DeleteCurrent relies on this and
        // looks only for daNone.
        if (Query)
            return;
        if (a->IsNew()) {
            FList->DeleteIndex(FList->IndexOfObject(a));
            Action = daFree;
        } else {
            Action = daMark;
        }
        Changed();
    });

    auto *flows = DialogueFrm();
    // Without the flow window or the right to modify, the frame starts read-only; SetReadOnly can
    // change that later.
    FReadOnly = !flows || flows->Right() < alModify;
    UpdateState();
}

// Looks only at assignments that are unsaved and not deleted, so a stored one with an empty value
// does not count. A value of blanks alone is treated as empty, and a null list lacks nothing.
bool TDlgAssignmentFrame::LacksRequiredValue(const TAssignmentList *List)
{
    for (int i = 0; List && i < List->Count(); ++i) {
        TParamAssignment *a = List->GetAssignment(i);
        QString message;
        if (a && !a->IsSaved() && !a->IsDeleted() && a->CallParameter() && a->GetValue().trimmed().isEmpty() &&
            TfmeCallParamEditor::ValidateText(a->CallParameter(), QString(), message) != 0)
            return true;
    }
    return false;
}

bool TDlgAssignmentFrame::Elevated() const
{
    return ModelSession().HasElevatedAccess();
}

// Gives null for a row that carries no assignment; the callers take this as the blank row.
TParamAssignment *TDlgAssignmentFrame::RowAssignment(int Row) const
{
    return dynamic_cast<TParamAssignment *>(rqgAssignments->RQObjects(Row));
}

TParamAssignment *TDlgAssignmentFrame::CurrentAssignment() const
{
    return RowAssignment(rqgAssignments->Row());
}

// An outlet stands for the object it belongs to, an access number for its start object. Null for
// no owner, another kind of owner or a number without a start object.
TFlowObject *TDlgAssignmentFrame::OwnerObject() const
{
    if (auto *o = dynamic_cast<TFlowObject *>(FOwner))
        return o;
    if (auto *outlet = dynamic_cast<TOutlet *>(FOwner))
        return outlet->Object();
    if (auto *number = dynamic_cast<TAccessNumber *>(FOwner))
        return number->GetStartObject();
    return nullptr;
}

TDialogFlow *TDlgAssignmentFrame::OwnerFlow() const
{
    TFlowObject *o = OwnerObject();
    return o ? o->Flow() : nullptr;
}

bool TDlgAssignmentFrame::OwnerFlowDedicated() const
{
    TDialogFlow *flow = OwnerFlow();
    return flow && flow->FlowType() == dftAgentTool;
}

// An access number counts as a start object even while it has none assigned. 0 means that the type
// is unknown, and NotOffered then objects to nothing.
int TDlgAssignmentFrame::OwnerTypeId() const
{
    if (dynamic_cast<TAccessNumber *>(FOwner))
        return fotStart;
    TFlowObject *o = OwnerObject();
    return o ? o->TypeId() : 0;
}

bool TDlgAssignmentFrame::NotOffered(TCallParameter *Param) const
{
    return FOwner && Param && OwnerTypeId() > 0 && !Param->OfferedTo(OwnerTypeId());
}

// The value set decides first, then the contact key's type, then the parameter's own type. An
// integer parameter with a value set therefore shows "E" and not "I".
QString TDlgAssignmentFrame::DataTypeCode(TCallParameter *Param)
{
    if (!Param)
        return QString();
    if (Param->ValueSetSource() != stNone)
        return QStringLiteral("E");
    if (TUdata *key = Param->GetContactKey()) {
        switch (key->GetDataType()) {
        case udInteger:
            return QStringLiteral("I");
        case udBoolean:
            return QStringLiteral("B");
        case udValueSet:
            return QStringLiteral("E");
        case udDateTime:
            return QStringLiteral("T");
        case udPhoneNumber:
            return QStringLiteral("P");
        default:
            return QStringLiteral("S");
        }
    }
    switch (Param->DataType()) {
    case cpdDateTime:
        return QStringLiteral("T");
    case cpdInteger:
        return QStringLiteral("I");
    case cpdPhone:
        return QStringLiteral("P");
    default:
        return QStringLiteral("S");
    }
}

QString TDlgAssignmentFrame::DataTypeText(const QString &Code)
{
    // A code outside this table, such as the empty one of a row without a parameter, gives an
    // empty text and so no hint.
    static const QHash<QString, QString> texts = {
        {QStringLiteral("S"), QStringLiteral("String")},
        {QStringLiteral("I"), QStringLiteral("Integer")},
        {QStringLiteral("B"), QStringLiteral("Boolean value (0|1)")},
        {QStringLiteral("E"), QStringLiteral("Value in a set")},
        {QStringLiteral("T"), QStringLiteral("Date and time")},
        {QStringLiteral("P"), QStringLiteral("Phone number")}};
    return texts.value(Code);
}

// Rewrites the row's three texts from its assignment. A row without an assignment keeps the texts
// it has.
void TDlgAssignmentFrame::ShowRow(int Row)
{
    TParamAssignment *a = RowAssignment(Row);
    if (!a)
        return;
    TCallParameter *p = a->CallParameter();
    rqgAssignments->SetCells(acParameter, Row, p ? p->GetDisplayText() : QString());
    rqgAssignments->SetCells(acDataType, Row, DataTypeCode(p));
    rqgAssignments->SetCells(acValue, Row, a->GetValue());
    rqgAssignments->InvalidateRow(Row);
}

void TDlgAssignmentFrame::SetAssignments(TAssignmentList *List)
{
    TRQGridFrame *g = rqgAssignments;
    // An open editor belongs to a row of the previous list, so it is closed before the rows are
    // cleared.
    g->HideEditor();
    g->BeginUpdate();
    g->Clear();
    FList = List;
    if (List) {
        for (int i = 0; i < List->Count(); ++i) {
            TParamAssignment *a = List->GetAssignment(i);
            // Deleted assignments stay in the list without a row, so a row number says nothing
            // about the position in the list; removals look the object up with IndexOfObject.
            if (!a->IsDeleted())
                ShowRow(g->AddRow(a));
        }
    }
    g->EndUpdate(true);
    UpdateState();
    // Until the first rows are shown the columns fit their captions; with them, captions and texts.
    if (!FFitted) {
        g->FitColumns(true, true);
        FFitted = g->RowCount() > TRQGridFrame::FixedRows() && !g->RowIsBlank(TRQGridFrame::FixedRows());
    }
}

void TDlgAssignmentFrame::SetParameters(TCallParamList *Params)
{
    FParams = Params;
    UpdateState();
}

void TDlgAssignmentFrame::SetOwner(TRQObject *Owner)
{
    FOwner = Owner;
    UpdateState();
}

void TDlgAssignmentFrame::SetReadOnly(bool Value)
{
    if (Value == FReadOnly)
        return;
    FReadOnly = Value;
    UpdateState();
}

void TDlgAssignmentFrame::SetAllowReadOnlyParams(bool Value)
{
    cpeValue->SetAllowReadOnly(Value);
}

void TDlgAssignmentFrame::UpdateState()
{
    auto *number = dynamic_cast<TAccessNumber *>(FOwner);
    // The agent tool restrictions apply only when the shown list is the access number's own, not
    // merely when such a number is the owner.
    FAgentToolNumber = number && FList && FList->Owner() == number && OwnerFlowDedicated();
    // With no parameters to choose from the whole grid is read-only, values included.
    const bool editable = !FReadOnly && FList && FParams && FParams->Count() > 0;
    rqgAssignments->SetReadOnly(!editable);
    rqgAssignments->SetBlankRow(editable && (Elevated() || !FAgentToolNumber));
}

bool TDlgAssignmentFrame::CanEditCell(int Col, int Row) const
{
    if (!FList || FReadOnly || rqgAssignments->ReadOnly())
        return false;
    TParamAssignment *a = RowAssignment(Row);
    switch (Col) {
    case acParameter:
        // The parameter can be chosen on the blank row, on an unsaved assignment and on one that
        // has none; a stored assignment keeps its parameter.
        return FParams && FParams->Count() > 0 && (!a || a->IsNew() || !a->CallParameter());
    case acValue: {
        // The parameter decides how a value is checked, so there is no value to edit before one is
        // chosen.
        if (!a || !a->CallParameter())
            return false;
        if (OwnerFlowDedicated() && a->CallParameter()->Id() == AfReadOnlyToolParameter)
            return false;
        return cpeValue->CanEdit(a, true);
    }
    default:
        return false;
    }
}

void TDlgAssignmentFrame::FillParameters(int Row)
{
    cbParameter->clear();
    TParamAssignment *own = RowAssignment(Row);
    TCallParameter *current = own ? own->CallParameter() : nullptr;
    const bool toolOnly = FAgentToolNumber && !Elevated();
    const bool dedicated = OwnerFlowDedicated();
    // Each parameter may be assigned once in the list. The row's own is left out here so that it
    // stays selectable, and a deleted assignment frees its parameter for use again.
    QSet<const TCallParameter *> taken;
    if (FList) {
        for (int i = 0; i < FList->Count(); ++i) {
            TParamAssignment *a = FList->GetAssignment(i);
            if (a != own && !a->IsDeleted() && a->CallParameter())
                taken.insert(a->CallParameter());
        }
    }
    for (int i = 0; FParams && i < FParams->Count(); ++i) {
        TCallParameter *p = FParams->GetItem(i);
        // On an agent tool number without elevated access only the three listed ids pass, whatever
        // else the parameter says: 46 is offered, 48 is not. Otherwise call-flow-only parameters
        // are left out unless the owner's flow is an agent tool flow.
        if (toolOnly ? !AfAgentToolParameter(p->Id()) : (!dedicated && p->CallFlowOnly()))
            continue;
        if (taken.contains(p))
            continue;
        cbParameter->addItem(p->GetDisplayText(), QVariant::fromValue<void *>(p));
    }
    // The rules above may have dropped the parameter the row already has. It is put back so that
    // opening and leaving the cell can keep it.
    if (current && cbParameter->findData(QVariant::fromValue<void *>(current)) < 0)
        cbParameter->insertItem(0, current->GetDisplayText(), QVariant::fromValue<void *>(current));
    // Choosing no parameter takes the row's assignment away.
    cbParameter->addItem(QString(), QVariant::fromValue<void *>(nullptr));
}

// Turns the choice into a change of the list: a parameter changes the row's assignment or adds one
// on the blank row, no parameter removes it. The combo box must still hold what FillParameters put
// there for this row, as its data are plain pointers to the parameters.
void TDlgAssignmentFrame::cbParameterExit(int Row)
{
    auto *p = static_cast<TCallParameter *>(cbParameter->currentData().value<void *>());
    TParamAssignment *a = RowAssignment(Row);
    TRQGridFrame *g = rqgAssignments;
    if (p) {
        if (a) {
            a->SetCallParameter(p);
            ShowRow(Row);
        } else if (FList) {
            // The new assignment starts with an empty value, so its value cell counts as missing
            // at once if the parameter's check refuses an empty text.
            a = FList->AddAssignment(p, QString());
            ShowRow(g->AddRow(a));
        }
    } else if (a) {
        // DeleteIndex only takes the assignment out of the list. The row goes next and the object
        // last, so that neither list nor grid is left pointing at a freed object.
        if (a->IsNew()) {
            FList->DeleteIndex(FList->IndexOfObject(a));
            g->DelRow(Row);
            delete a;
        } else {
            // A stored assignment is only marked; its row stays until SetAssignments fills the
            // grid again, which passes over deleted ones.
            a->SetDeleted();
            ShowRow(Row);
        }
    } else {
        g->SetCells(acParameter, Row, QString());
    }
    Changed();
}

void TDlgAssignmentFrame::DeleteCurrent()
{
    TRQGridFrame *g = rqgAssignments;
    TParamAssignment *a = CurrentAssignment();
    if (!a || !FList)
        return;
    // Asks the grid's own delete handler as a query, so the Delete key obeys the same refusals.
    // The handler changes nothing in a query; the removal is done here.
    TDelAction action = daDelete;
    g->OnDel()(g, g->Row(), true, action);
    if (action == daNone)
        return;
    const int row = g->Row();
    g->DelRow(row);
    if (a->IsNew()) {
        FList->DeleteIndex(FList->IndexOfObject(a));
        delete a;
    } else {
        // Stored: it stays in the list, marked, until its delete is saved.
        a->SetDeleted();
    }
    Changed();
}

QString TDlgAssignmentFrame::GetCellHint(int Col, int Row) const
{
    TParamAssignment *a = RowAssignment(Row);
    TCallParameter *p = a ? a->CallParameter() : nullptr;
    switch (Col) {
    case acParameter:
        if (NotOffered(p))
            return p->GetDisplayText() + QStringLiteral("\r\nThis parameter is not allowed for this dialog flow "
                                                        "object type.");
        return CallParamHint(p);
    case acDataType:
        return DataTypeText(rqgAssignments->Cells(acDataType, Row));
    case acValue: {
        QString message;
        // The hint checks the text in the cell, as ValidateCell does, so the hint and the cell's
        // marking agree.
        const QString value = rqgAssignments->Cells(acValue, Row);
        if (p && TfmeCallParamEditor::ValidateText(p, value, message) != 0)
            return QStringLiteral("\r\n") +
                   (value.trimmed().isEmpty() ? MissingValueText(p, rqgAssignments->Captions(acValue)) : message);
        return QString();
    }
    default:
        return QString();
    }
}

// Returns 0 for a good cell, 1 for an invalid and 2 for a missing one, which OnValueCheck turns
// into the grid's states.
int TDlgAssignmentFrame::ValidateCell(int Col, int Row) const
{
    TParamAssignment *a = RowAssignment(Row);
    TCallParameter *p = a ? a->CallParameter() : nullptr;
    // FillParameters does not filter by object type, so a parameter the owner's type does not take
    // can be chosen and is then marked here.
    if (Col == acParameter)
        return NotOffered(p) ? 1 : 0;
    if (Col == acValue && p) {
        // An empty value that the parameter's check refuses is missing.
        QString message;
        const QString value = rqgAssignments->Cells(acValue, Row);
        const int result = TfmeCallParamEditor::ValidateText(p, value, message);
        // A refused empty text becomes 2 even where the check itself says 1, while a refused text
        // such as "abc" keeps the check's own result.
        return result != 0 && value.trimmed().isEmpty() ? 2 : result;
    }
    return 0;
}

void TDlgAssignmentFrame::Changed()
{
    if (OnChange)
        OnChange(this);
}
