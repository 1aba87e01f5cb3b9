// The window "Automatic services": the services a call can be handed to, each with its estimated call
// time, maximum queue time, the pool that runs it, the IVR service started for it, and the call
// parameters passed in and returned, chosen in order in the two frames beside the grid. Saved in one
// bundle on OK.
#pragma once

#include "telephony/gui/servicenodeedits.h"

class QComboBox;
class QLabel;
class QLineEdit;
class TAutoService;
class TAutoServiceList;
class TRQGridFrame;
class TRQObject;
class TSelListFrame;
class TSpinEdit;

class TAutoSvcForm : public TServiceNodeParamsForm
{
    Q_OBJECT
public:
    explicit TAutoSvcForm(QWidget *Owner = nullptr);
    ~TAutoSvcForm() override;

    enum TColumn {
        acName = 0,
        acDescr,
        acEstCallTime,
        acMaxQTime,
        acPool,
        acStartStr,
        acInParams,
        acOutParams,
        acCount
    };

    TRQGridFrame *rqgSvc = nullptr;
    QLabel *lblOutParams = nullptr;
    TSelListFrame *slfOut = nullptr;
    TSpinEdit *sedEstCalltime = nullptr;
    TSpinEdit *sedMaxQTime = nullptr;
    QComboBox *cbPool = nullptr;
    QLineEdit *edtStartStr = nullptr;

    TAutoServiceList *Services() const { return FServices; }
    TAutoService *ServiceOfRow(int Row) const;
    QStringList RowTexts(TAutoService *Service) const;
    // 0 valid, 1 invalid, 2 missing, 3 taken, as the grid marks the cell.
    int ValidateCell(int Col, int Row) const;
    QString CellHint(int Col, int Row) const;

    void done(int Result) override;

private:
    void BuildGrid();
    void Fill();
    void RefreshRow(int Row);
    void SelectionChanged(bool Force = false);
    void ParamsChosen(TSelListFrame *Frame);
    void EditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal);
    bool TextRefused(int Col, int Row, const QString &OldVal, const QString &NewVal);
    bool SaveOrAsk(int Result);

    TAutoServiceList *FServices = nullptr;
    int FShownRow = -1;
    TRQObject *FShownObject = nullptr;
};
