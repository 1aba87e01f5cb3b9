// The window "Routing strategies": every routing strategy of the service node in one grid, by type: to a
// side exit, to the number a call parameter holds, to an automatic service or to a route request. The
// cells that do not apply to a row's type stay empty; typing a new strategy moves along its row to the
// cells still missing. Saved in one bundle on OK.
#pragma once

#include "telephony/gui/servicenodeedits.h"

class QComboBox;
class QLineEdit;
class TCallParameter;
class TDialogFlowList;
class TRQGridFrame;
class TRQObject;
class TRoutingStrategy;
class TRoutingStrategyList;
class TSpinEdit;

class TRoutingStrategiesForm : public TServiceNodeForm
{
    Q_OBJECT
public:
    explicit TRoutingStrategiesForm(QWidget *Owner = nullptr);
    ~TRoutingStrategiesForm() override;

    enum TColumn {
        rcType = 0,
        rcName,
        rcDescr,
        rcRelease,
        rcMaxIter,
        rcSideExit,
        rcService,
        rcMaxInQ,
        rcMaxWait,
        rcQuorRouting,
        rcSubType,
        rcCallParam,
        rcCount
    };

    TRQGridFrame *rqgStrategies = nullptr;
    QComboBox *cbStrategyType = nullptr;
    QLineEdit *edtName = nullptr;
    QLineEdit *edtDescr = nullptr;
    TSpinEdit *sedMaxIter = nullptr;
    QComboBox *cbSideExit = nullptr;
    QComboBox *cbServices = nullptr;
    TSpinEdit *sedMaxInQ = nullptr;
    TSpinEdit *sedMaxWait = nullptr;
    QComboBox *cbQuorRouting = nullptr;
    QComboBox *cbSubType = nullptr;
    QComboBox *cbCallParam = nullptr;

    TDialogFlowList *Flows() const { return FFlows; }
    TRoutingStrategyList *Strategies() const { return FStrategies; }
    TRoutingStrategy *StrategyOfRow(int Row) const;
    QStringList RowTexts(TRoutingStrategy *Strategy) const;
    bool CanEditCell(int Col, int Row) const;
    // 0 valid, 2 missing or wrong, 3 a name taken, as the grid marks the cell.
    int ValidateCell(int Col, int Row) const;
    // The hint over a cell (row 0: the header).
    QString CellHint(int Col, int Row) const;
    // The parameters cbCallParam offers to a strategy.
    QList<TCallParameter *> CallParamChoices(const TRoutingStrategy *Strategy) const;
    // Some row changed and none of the changed rows fails.
    bool CanSave() const;

    static QString TypeText(int Type);
    static QString SubTypeText(int SubType);

    void done(int Result) override;

private:
    void BuildGrid();
    void Fill();
    void RefreshRow(int Row);
    void EditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal);
    void TypeLeft(int Row, const QString &NewVal);
    void TextLeft(int Col, int Row, const QString &OldVal, const QString &NewVal);
    void TargetLeft(int Col, int Row, const QString &NewVal);
    void Accepted(int Col, int Row);
    void GuideFrom(int Col, int Row);
    bool FirstInvalidCell(int &Col, int &Row) const;
    void PostUpdateOk();
    void UpdateOk();
    bool RowChangedValid(int Row) const;
    bool SaveOrAsk(int Result);

    TDialogFlowList *FFlows = nullptr;
    TRoutingStrategyList *FStrategies = nullptr;
    QList<TCallParameter *> FPhoneParams;
    QList<TCallParameter *> FExternalParams;
    QList<TCallParameter *> FStringParams;
    bool FOkPending = false;
};
