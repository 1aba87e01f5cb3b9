// The window "Quor servers": the servers of the service node in one grid, with their addresses, the IVR
// location each serves, the exclusive time master and the offsets the servers report. Saved on OK.
#pragma once

#include "telephony/gui/servicenodeedits.h"

class QComboBox;
class QLineEdit;
class TIPv4Edit;
class TLocationBaseList;
class TQuorServer;
class TQuorServerList;
class TRQGridFrame;
class TSpinEdit;

class TQuorSvrForm : public TServiceNodeBalloonForm
{
    Q_OBJECT
public:
    explicit TQuorSvrForm(QWidget *Owner = nullptr);
    ~TQuorSvrForm() override;

    enum TColumn {
        scActive = 0,
        scName,
        scDescription,
        scAddress,
        scPort,
        scLocation,
        scProtocol,
        scMaster,
        scOffset,
        scStatistics,
        scCount
    };

    TRQGridFrame *rqgSvr = nullptr;
    QLineEdit *edtName = nullptr;
    QLineEdit *edtDescr = nullptr;
    TIPv4Edit *medIP = nullptr;
    TSpinEdit *sedPort = nullptr;
    QComboBox *cbLoc = nullptr;
    QLineEdit *edtProtocol = nullptr;

    TQuorServerList *Servers() const { return FServers; }
    TQuorServer *ServerOfRow(int Row) const;
    // The row's texts from its server.
    QStringList RowTexts(const TQuorServer *Server) const;
    // 0 valid, 1 invalid, 2 missing, 3 not unique, as the grid marks the cell.
    int ValidateCell(int Col, int Row) const;
    QString CellHint(int Col, int Row) const;

    void done(int Result) override;

private:
    void BuildGrid();
    void Fill();
    void EditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal);
    void NameLeft(int Row, const QString &OldVal, const QString &NewVal);
    void AddressLeft(int Row, const QString &OldVal, const QString &NewVal);
    void PortLeft(int Row, const QString &OldVal, const QString &NewVal);
    void LocationLeft(int Row, const QString &OldVal, const QString &NewVal);
    void EditFirstInvalid(int Row);
    void RefreshRow(int Row);
    void AddressTyped();
    QString LocationText(int LocationId) const;

    TQuorServerList *FServers = nullptr;
    TLocationBaseList *FLocations = nullptr;
};
