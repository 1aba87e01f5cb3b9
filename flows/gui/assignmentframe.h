// The frame that edits a list of call-parameter assignments: of a start, assignment or delay object, of a
// menu outlet or of an access number. One row per assignment: the parameter (chosen from those offered to
// the owner's object type), a one-letter data type code and the value, edited with the value editor of
// the parameter's type.
#pragma once

#include <QFrame>

#include <functional>

class QComboBox;
class TAssignmentList;
class TCallParamList;
class TCallParameter;
class TDialogFlow;
class TFlowObject;
class TParamAssignment;
class TRQGridFrame;
class TRQObject;
class TfmeCallParamEditor;

class TDlgAssignmentFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TDlgAssignmentFrame(QWidget *Parent = nullptr);

    TRQGridFrame *rqgAssignments;
    QComboBox *cbParameter;
    TfmeCallParamEditor *cpeValue;

    // After every change of an assignment.
    std::function<void(TDlgAssignmentFrame *Sender)> OnChange;

    enum TColumn { acParameter = 0, acDataType = 1, acValue = 2 };

    void SetAssignments(TAssignmentList *List);
    void SetParameters(TCallParamList *Params);
    void SetOwner(TRQObject *Owner);
    void SetReadOnly(bool Value);
    void SetAllowReadOnlyParams(bool Value);
    TParamAssignment *CurrentAssignment() const;
    void UpdateState();

    bool ReadOnly() const { return FReadOnly; }
    // The owner's flow is dedicated to the agent tool and the list is an access number's.
    bool AgentToolNumberMode() const { return FAgentToolNumber; }

    // "E", "S", "I", "B", "T" or "P"; and the text of a code.
    static QString DataTypeCode(TCallParameter *Param);
    static QString DataTypeText(const QString &Code);

    bool CanEditCell(int Col, int Row) const;
    // The cell's hint; empty for none.
    QString GetCellHint(int Col, int Row) const;
    // 0 good, 1 invalid, 2 missing.
    int ValidateCell(int Col, int Row) const;
    // Fills cbParameter with the parameters the row may choose from.
    void FillParameters(int Row);
    // Leaving cbParameter with a changed choice.
    void cbParameterExit(int Row);
    // Removes the current row's assignment (a new one is freed, a stored one marked deleted).
    void DeleteCurrent();
    // Whether an unsaved assignment of the list has an empty value its parameter refuses (the grid's required
    // Value cell, for a list the grid does not show).
    static bool LacksRequiredValue(const TAssignmentList *List);

private:
    TParamAssignment *RowAssignment(int Row) const;
    void ShowRow(int Row);
    // The flow object the assignments are of (an outlet's object, an access number's start object).
    TFlowObject *OwnerObject() const;
    TDialogFlow *OwnerFlow() const;
    bool OwnerFlowDedicated() const;
    int OwnerTypeId() const;
    bool NotOffered(TCallParameter *Param) const;
    bool Elevated() const;
    void Changed();

    TAssignmentList *FList = nullptr;
    TCallParamList *FParams = nullptr;
    TRQObject *FOwner = nullptr;
    bool FReadOnly = false;
    bool FAgentToolNumber = false;
    bool FFitted = false;
};
