// The window "Escalation constraints": one page with the constraints of an
// organisation area and their parameter values, one with the base constraints,
// their descriptions and parameters. Every object is stored when it is left
// (another row, page or area, or the window closing).
#pragma once

#include "shell/kit/standardform.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QWidget;
class TAreaFilterFrame;
class TEscConstr;
class TEscConstrList;
class TEscConstrParam;
class TEscConstrType;
class TRQGridFrame;
class TRQObject;
class TSpinEdit;

class TEscConstrForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TEscConstrForm(QWidget *Owner = nullptr);
    ~TEscConstrForm() override;

    // The name prompt of the Add buttons (caption, prompt, the typed name); false when cancelled. The
    // default is an input dialog; tests put their answers here.
    using TNamePrompt = std::function<bool(const QString &Caption, const QString &Prompt, QString &Name)>;
    static void SetNamePrompt(TNamePrompt Prompt);

    QTabWidget *pcTabs = nullptr;
    QWidget *tsEscConstr = nullptr;
    QWidget *tsBaseConstr = nullptr;
    TAreaFilterFrame *AreaFilter = nullptr;
    TRQGridFrame *rqgConstr = nullptr;
    QComboBox *cbConstrType = nullptr;
    QPushButton *btnAddConstr = nullptr;
    QPushButton *btnDelConstr = nullptr;
    QSplitter *sptConstr = nullptr;
    QWidget *pnlDetails = nullptr;
    QLabel *lblConstrName = nullptr;
    QPlainTextEdit *memConstrTypeDesc = nullptr;
    TRQGridFrame *rqgValues = nullptr;
    TSpinEdit *sedValue = nullptr;
    QLineEdit *edtValue = nullptr;
    TRQGridFrame *rqgBase = nullptr;
    QPushButton *btnAddBase = nullptr;
    QPushButton *btnDelBase = nullptr;
    QSplitter *sptBase = nullptr;
    QWidget *pnlBaseDetail = nullptr;
    QLabel *lblBaseName = nullptr;
    QPlainTextEdit *memBaseTypeDesc = nullptr;
    TRQGridFrame *rqgParams = nullptr;
    QLineEdit *edtParamName = nullptr;
    QComboBox *cbParamType = nullptr;
    QPushButton *btnAddParam = nullptr;
    QPushButton *btnDelParam = nullptr;

    TEscConstrList *List() const { return FList; }
    TEscConstr *CurrentConstr() const { return FConstr; }
    TEscConstrType *CurrentBase() const { return FBase; }
    bool CanModify() const { return FCanModify; }

    void btnAddConstrClick();
    void btnDelConstrClick();
    void btnAddBaseClick();
    void btnDelBaseClick();
    void btnAddParamClick();
    void btnDelParamClick();
    void cbConstrTypeExit();
    void edtValueExit(int Row, const QString &OldVal, const QString &NewVal);
    void memBaseTypeDescExit();
    void edtParamNameExit(int Row, const QString &NewVal);
    void cbParamTypeExit(int Row, const QString &NewVal);
    // Saves the object (add, change or delete by its state); on a failure asks: OK goes on with the
    // object unsaved, Cancel stays (false).
    bool LeaveObject(TRQObject *Obj);
    // Selects a constraint or base row as the administrator does, leaving the current object first.
    void SelectConstr(TEscConstr *Constr);
    void SelectBase(TEscConstrType *Base);

    void done(int Result) override;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void pcTabsChange(int Index);
    void FillConstrPage();
    void FillBasePage();
    void ShowConstr(TEscConstr *Constr);
    void ShowBase(TEscConstrType *Base);
    void ConstrSelChanged();
    void BaseSelChanged();
    void UpdateBaseRow(TEscConstrType *Base);
    void UpdateButtons();
    bool AskName(const QString &Caption, QString &Name);
    TEscConstrParam *ParamAt(int Row) const;
    TEscConstrParam *NewParamInBlankRow(int Row, const QString &TypeText);
    void LoadArea();

    TEscConstrList *FList = nullptr;
    TEscConstr *FConstr = nullptr;
    TEscConstrType *FBase = nullptr;
    bool FCanModify = false;
    bool FSelecting = false;
    int FPage = 0;
};
