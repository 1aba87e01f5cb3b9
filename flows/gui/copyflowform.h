// The dialog "Create new flow": a new dialogue flow made on the server as a copy of a chosen flow, or of a
// template flow picked from the list of templates, with its name, description, hidden flag and what to
// keep of the source.
#pragma once

#include "shell/kit/standardform.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class TDialogFlow;
class TDialogFlowList;
class TFlowIconGrid;
class TRQGridFrame;

class TCopyFlowForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TCopyFlowForm(QWidget *Owner = nullptr);
    ~TCopyFlowForm() override;

    QLineEdit *edtName;
    QPlainTextEdit *memDescription;
    QCheckBox *chkHidden;
    QGroupBox *grpKeep;
    QCheckBox *chkKeepParams;
    QCheckBox *chkKeepPhrases;
    QCheckBox *chkKeepJumps;
    QCheckBox *chkKeepTimeControl;
    QCheckBox *chkKeepStrategies;
    TRQGridFrame *rqgTemplates;
    TFlowIconGrid *rqgFlowGrid;

    // The new flow (already in FlowList) when the dialog ended with OK and the flow was made, else null.
    // Without Source the dialog offers the templates of FlowList.
    TDialogFlow *Execute(TDialogFlowList *FlowList, TDialogFlow *Source);

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

    void edtNameChange();
    void TemplateSelected();

private:
    bool CreateFlow();
    void ShowObjects(TDialogFlow *Flow);
    TDialogFlow *ChosenTemplate() const;

    TDialogFlowList *FList = nullptr;
    TDialogFlow *FSource = nullptr;
    TDialogFlow *FResult = nullptr;
    QString FProposedName;
    bool FDescriptionTouched = false;
    bool FSettingText = false;
};
