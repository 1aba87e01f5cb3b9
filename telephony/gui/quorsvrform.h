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

class TQuorSvrForm : public TServiceNodeForm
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
    // The balloon last shown (empty when hidden).
    QString BalloonTitle() const { return FBalloon.Title(); }
    QString BalloonText() const { return FBalloon.Text(); }

    void done(int Result) override;

protected:
    void hideEvent(QHideEvent *Event) override;
    void moveEvent(QMoveEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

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
    void ShowBalloon(QWidget *Control, const QString &Title, const QString &Text);
    void HideBalloon();

    TQuorServerList *FServers = nullptr;
    TLocationBaseList *FLocations = nullptr;
    TServiceNodeBalloon FBalloon;
};
