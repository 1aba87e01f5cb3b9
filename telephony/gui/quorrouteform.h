// The window "Quor routings": the route requests the service node polls, each with its description, the
// priority used when a call is not answered, the polling interval and the call parameters passed to the
// request, chosen in the panel beside the grid. Saved in one bundle on OK.
#pragma once

#include "telephony/gui/servicenodeedits.h"

class TQuorRouting;
class TQuorRoutingList;
class TRQGridFrame;
class TSpinEdit;

class TQuorRouteForm : public TServiceNodeParamsForm
{
    Q_OBJECT
public:
    explicit TQuorRouteForm(QWidget *Owner = nullptr);
    ~TQuorRouteForm() override;

    enum TColumn { qcName = 0, qcDescr, qcPrio, qcInterval, qcParams, qcCount };

    TRQGridFrame *rqgItems = nullptr;
    TSpinEdit *sedPrio = nullptr;
    TSpinEdit *sedInterval = nullptr;

    TQuorRoutingList *Routings() const { return FRoutings; }
    TQuorRouting *RoutingOfRow(int Row) const;
    QStringList RowTexts(TQuorRouting *Routing) const;
    // 0 valid, 1 invalid, 2 missing, 3 taken, as the grid marks the cell.
    int ValidateCell(int Col, int Row) const;
    QString CellHint(int Col, int Row) const;

    void done(int Result) override;

private:
    void BuildGrid();
    void Fill();
    void RefreshRow(int Row);
    void SelectionChanged();
    void ParamsChosen();
    void EditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal);
    void NameLeft(int Row, const QString &OldVal, const QString &NewVal);
    bool SaveOrAsk(int Result);

    TQuorRoutingList *FRoutings = nullptr;
};
