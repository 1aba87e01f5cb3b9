// The window "Procedures": the query calls of one receiver with their descriptions and long descriptions.
// With own on dialogue flows new calls are added and deleted; stored calls are only shown (and deleted).
#pragma once

#include "shell/kit/standardform.h"

class QLineEdit;
class QSplitter;
class TDialogFlowList;
class TExMemo;
class TQueryCall;
class TRQGridFrame;

class TfrmQueryCall : public TStandardForm
{
    Q_OBJECT
public:
    TfrmQueryCall(TDialogFlowList *FlowList, QWidget *Owner = nullptr);
    ~TfrmQueryCall() override;
    // Shows the calls of Receiver modally; returns the modal result.
    int Execute(int Receiver);

    enum TCallColumn { ccName = 0, ccDescription = 1 };

    QSplitter *splExpander = nullptr;
    TRQGridFrame *rqgQCalls = nullptr;
    QLineEdit *edtName = nullptr;
    QLineEdit *edtDescr = nullptr;
    TExMemo *memLongDescr = nullptr;

    int Receiver() const { return FReceiver; }
    bool ReadOnly() const { return FReadOnly; }
    TQueryCall *CurrentCall() const;
    void FillCalls();
    void memLongDescrExit();

    void done(int Result) override;
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void NameLeft(int Row, const QString &OldVal, const QString &NewVal);
    void DescriptionLeft(int Row, const QString &OldVal, const QString &NewVal);
    void RowChanged();

    TDialogFlowList *FFlowList = nullptr;
    int FReceiver = 0;
    bool FReadOnly = true;
};
