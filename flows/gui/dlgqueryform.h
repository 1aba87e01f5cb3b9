// The editor of a query object: where the query goes (the receiver) and which procedure it runs, a new
// procedure typed for an external database or URL, its exits, the call parameters feeding its twenty inputs
// and taking its twenty outputs (or the labelled positions of a query data table), and the connection of an
// external database or URL. A typed procedure is one pending new call, owned by the form until it is saved.
#pragma once

#include "dlgobjbaseform.h"
#include "notememo.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSplitter;
class QTabWidget;
class QToolButton;
class TDlgExitsFrame;
class TfmeCallParamEditor;
class TPullTab;
class TQueryCall;
class TQueryObject;
class TQueryParameter;
class TRQGridFrame;

// The editor's size record: the base's size, the exits frame's widths, the parameter panes, whether the
// help tab is open and the width of the output grid's first column.
class TDlgQueryFormData : public TDlgFormData
{
public:
    QList<int> ExitWidths;
    // The parameter splitter's panes (input grid, output grid); empty until the editor closed once.
    QList<int> ParamPanes;
    bool HelpOpen = true;
    int OutCol0Width = 0;
};

class TfrmDlgQuery : public TDlgObjBaseForm
{
    Q_OBJECT
public:
    explicit TfrmDlgQuery(QWidget *Owner = nullptr);
    ~TfrmDlgQuery() override;

    enum TParamColumn { pcPos = 0, pcParam = 1, pcDefault = 2 };

    QTabWidget *pcPages = nullptr;
    QWidget *tabCommon = nullptr;
    QWidget *tabParams = nullptr;
    QWidget *tabExt = nullptr;
    QLabel *lblDestination = nullptr;
    QComboBox *cbDest = nullptr;
    QLabel *lblProc = nullptr;
    QComboBox *cbProc = nullptr;
    QPushButton *btnQCalls = nullptr;
    QLineEdit *edtDescription = nullptr;
    TExMemo *memProcHint = nullptr;
    QCheckBox *chEnabled = nullptr;
    TDlgExitsFrame *fmeExits = nullptr;
    QWidget *pnlQueryKey = nullptr;
    QLabel *lblTable = nullptr;
    QComboBox *cbTable = nullptr;
    QCheckBox *chAdvanced = nullptr;
    QSplitter *sptParams = nullptr;
    TRQGridFrame *rqgInParams = nullptr;
    TRQGridFrame *rqgOutParams = nullptr;
    QComboBox *cbInParam = nullptr;
    QComboBox *cbOutParam = nullptr;
    QWidget *pnlHelp = nullptr;
    QLabel *lblQCallHelp = nullptr;
    QToolButton *btnHelp = nullptr;
    TPullTab *ptbHelp = nullptr;
    TfmeCallParamEditor *cpeValue = nullptr;
    QLabel *lblExtDBServer = nullptr;
    QLineEdit *edtExtDBServer = nullptr;
    QLabel *lblExtDBName = nullptr;
    QLineEdit *edtExtDBName = nullptr;
    QLabel *lblExtUrl = nullptr;
    QComboBox *cbExtUrl = nullptr;
    QLabel *lblExtUser = nullptr;
    QLineEdit *edtExtUser = nullptr;
    QLabel *lblExtPwd = nullptr;
    QLineEdit *edtExtPwd = nullptr;
    QCheckBox *chShowPwd = nullptr;

    int SetObject(TBrowseList *List) override;
    void ControlsToObject() override;
    void ClearHint() override;
    TDlgFormData *GetFormData() override;
    void SetFormData(TDlgFormData *Data) override;

    // The receiver chosen in cbDest; 0 for none.
    int Receiver() const;
    // The call chosen in cbProc (the pending new call too); null for none.
    TQueryCall *ChosenCall() const { return FChosen; }
    // The new call typed in cbProc, not yet saved; null for none.
    TQueryCall *PendingCall() const { return FNewCall; }
    // Whether the parameters' tab shows the mark of a changed procedure.
    bool ParamsMarked() const;
    TPostItForm *NotePopup() const { return FNote; }

    void cbDestChange();
    void cbProcChange();
    void cbProcExit();
    void edtDescriptionExit();
    void memProcHintExit();
    void btnQCallsClick();
    void btnHelpClick();
    void chAdvancedClick();
    void cbTableChange();
    void cbExtUrlChange();
    void chShowPwdClick();
    void pcPagesChange();
    // The parameter grids as the query-key panel and "Expert" say.
    void ShowParams();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void FillProcedures();
    void SelectCall(TQueryCall *Call);
    void FillParamGrid(TRQGridFrame *Grid, int Direction, const QStringList &Labels, bool ByLabels);
    void ShowParamRow(TRQGridFrame *Grid, int Row);
    void FillOutParamCombo(int Row);
    void ParamComboLeft(TRQGridFrame *Grid, QComboBox *Combo, int Row);
    void DefaultValueLeft(int Row, const QString &OldVal, const QString &NewVal);
    void UnbindRow(TRQGridFrame *Grid, int Row);
    int DefaultValueState(int Row) const;
    bool Editable() const;
    // Takes the pending call out of the catalogue and frees it (the object lets go of it first).
    void DropPendingCall();

    TQueryObject *FQuery = nullptr;
    TQueryCall *FChosen = nullptr;
    TQueryCall *FNewCall = nullptr;
    QPointer<TPostItForm> FNote;
    bool FFilling = false;
    bool FPwdTyped = false;
    TDlgQueryFormData *FMyData = nullptr;
};

// Registers the editor for type 13 unless a form is registered for it already.
void RegisterQueryObjectEditor();
