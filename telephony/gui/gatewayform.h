// The window "Gateways": the service node's media gateways in one grid and, on a second page, which
// gateways each IVR pool (of the pool type with gateways) holds. Saved on OK.
#pragma once

#include "telephony/gui/servicenodeedits.h"

class IBatchCallList;
class QComboBox;
class QLabel;
class QLineEdit;
class QSplitter;
class QTabWidget;
class TGatewayList;
class TIPv4Edit;
class TIvrPool;
class TIvrPoolList;
class TMediaGateway;
class TRQGridFrame;
class TSelListFrame;
class TSpinEdit;

class TGatewayForm : public TServiceNodeBalloonForm
{
    Q_OBJECT
public:
    explicit TGatewayForm(QWidget *Owner = nullptr);
    ~TGatewayForm() override;

    enum TColumn { gcActive = 0, gcName, gcType, gcIP, gcGroup, gcRelay, gcPools, gcCount };

    QTabWidget *pcTabs = nullptr;
    QWidget *tsGateways = nullptr;
    QWidget *tsPools = nullptr;
    TRQGridFrame *rqgGW = nullptr;
    TRQGridFrame *rqgPools = nullptr;
    QSplitter *sptGWs = nullptr;
    QWidget *pnlGWs = nullptr;
    QLabel *lblGWs = nullptr;
    TSelListFrame *slfGWs = nullptr;
    QLineEdit *edtName = nullptr;
    QComboBox *cbType = nullptr;
    TIPv4Edit *medIP = nullptr;
    TSpinEdit *sedGroup = nullptr;

    TGatewayList *Gateways() const { return FGateways; }
    TIvrPoolList *Pools() const { return FPools; }
    TMediaGateway *GatewayOfRow(int Row) const;
    TIvrPool *PoolOfRow(int Row) const;
    QStringList RowTexts(const TMediaGateway *Gateway) const;
    QString PoolNames(const TMediaGateway *Gateway) const;
    bool CanEdit(int Col, int Row) const;
    // 0 valid, 1 invalid, 2 missing, 3 not unique.
    int ValidateCell(int Col, int Row) const;
    QString CellHint(int Col, int Row) const;

    void ShowPool(TIvrPool *Pool);
    bool Save();
    void done(int Result) override;

private:
    void BuildGatewayGrid();
    void BuildPoolsPage();
    void RefreshRow(int Row);
    void RefreshPoolCells();
    bool NameTaken(const TMediaGateway *Own, const QString &Name) const;
    bool AddressTaken(const TMediaGateway *Own, const QString &Address) const;
    void EditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal);
    void NameLeft(int Row, const QString &OldVal, const QString &NewVal);
    void AddressLeft(int Row, const QString &OldVal);
    void AddressTyped();
    void MembersChanged();
    void EditFirstInvalid(int Row);
    // Shows the batch's refused call; false when there was one.
    bool ReportFailure(const IBatchCallList &Batch, int Code);
    // The message's first line as the balloon's title, the rest as its text.
    void ShowBalloon(QWidget *Control, const QString &Message);

    TIvrPoolList *FPools = nullptr;
    TGatewayList *FGateways = nullptr;
    bool FMembershipsChanged = false;
    bool FShowingPool = false;
};
