// The window "Functions and external services for Quor Harnel": the subroutines the agent tool offers, with
// their start objects, descriptions, organisation areas and the call parameters the agent fills in.
#pragma once

#include "shell/kit/standardform.h"

class QLabel;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class TCallParamList;
class TCallParameter;
class TDialogFlowList;
class TFlowRoutine;
class TFlowRoutines;
class TRQGridFrame;
class TRQObject;
class TRoutineParam;
class TSelListFrame;
class TStartObject;
class TStartObjectList;

class TSubroutinesForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TSubroutinesForm(TDialogFlowList *FlowList, QWidget *Owner = nullptr);
    ~TSubroutinesForm() override;

    TRQGridFrame *rqgRoutines = nullptr;
    QLineEdit *edtName = nullptr;
    QSplitter *sptDetails = nullptr;
    QWidget *pnlDetail = nullptr;
    QLabel *lblDescription = nullptr;
    QPlainTextEdit *memDescription = nullptr;
    QLabel *lblAreas = nullptr;
    TSelListFrame *slfAreas = nullptr;
    TRQGridFrame *rqgParams = nullptr;
    QComboBox *cbParam = nullptr;
    QLineEdit *sedMin = nullptr;
    QLineEdit *sedMax = nullptr;
    QLineEdit *edtParamLabel = nullptr;

    enum TRoutineColumn { rcId = 0, rcInUse = 1, rcName = 2, rcFlowName = 3, rcObjectName = 4, rcCategories = 5 };
    enum TParamColumn { pcParameter = 0, pcMandatory = 1, pcMin = 2, pcMax = 3, pcLabel = 4 };

    TFlowRoutines *Routines() const { return FRoutines; }
    const TStartObjectList &StartObjects() const { return *FStartObjects; }
    // The offered call parameters: not read-only, hidden or call-flow-only, data type I or S.
    TCallParamList *OfferedParams() const { return FOffered; }
    TFlowRoutine *CurrentRoutine() const;
    TRoutineParam *CurrentParam() const;

    void FillRoutines();
    void ShowRoutineRow(int Row);
    void ShowParamRow(int Row);
    void RoutineChanged();
    // The cell's validation message (empty when valid).
    QString RoutineCellError(int Col, int Row) const;
    QString ParamCellError(int Col, int Row) const;
    QString ParamHint(const TRoutineParam *Param) const;
    // A copy of the current subroutine named "<name>_Copy" (made unique with "(n)").
    TFlowRoutine *DuplicateRoutine();
    bool CanDeselectArea(TRQObject *Area) const;
    void slfAreasExit();
    void memDescriptionExit();
    // Saves the subroutines; false (the message shown) when refused.
    bool SaveRoutines();
    bool HasChanges() const;

    void done(int Result) override;
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void RoutineEditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal);
    void ParamEditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal);
    void ChooseStart(int Col, int Row);
    void FillParamChoices(int Row);
    void SetLimitRanges(const TRoutineParam *Param);
    bool TextParam(const TRoutineParam *Param) const;
    bool NameTaken(const TFlowRoutine *Routine, const QString &Name) const;

    TDialogFlowList *FFlowList = nullptr;
    TStartObjectList *FStartObjects = nullptr;
    TFlowRoutines *FRoutines = nullptr;
    TCallParamList *FOffered = nullptr;
    bool FFitted = false;
};
