// The dialog "Tools and functions": the administrator procedures the session may run, an argument row to
// fill in, and the result rows and messages of a run.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TFlowFunc;
class TFlowFuncList;
class TRQGridFrame;
class TSpinEdit;

class TToolsForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TToolsForm(QWidget *Owner = nullptr);
    ~TToolsForm() override;

    QLabel *lblFunction;
    QComboBox *cbFunc;
    QPlainTextEdit *memDescription;
    QLabel *lblInput;
    TRQGridFrame *rqgInput;
    QLineEdit *edtValue;
    TSpinEdit *sedValue;
    QComboBox *cbValue;
    QPushButton *btnGo;
    QLabel *lblOutput;
    QPlainTextEdit *memReply;
    TRQGridFrame *rqgOutput;

    TFlowFuncList *Functions() const { return FFuncs.get(); }
    // False, showing nothing, when no procedure is offered; else shows the dialog modally.
    bool Execute();

    void cbFuncChange();
    void edtValueChange();
    void sedValueEnter();
    void btnGoClick();
    // The reply box shows red text (a run that failed).
    bool ReplyIsError() const { return FReplyError; }

private:
    TFlowFunc *ChosenFunc() const;
    void ShowReply(const QString &Text, bool Error);

    std::unique_ptr<TFlowFuncList> FFuncs;
    bool FReplyError = false;
};
