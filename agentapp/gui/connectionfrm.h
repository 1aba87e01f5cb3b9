// "Connection endpoints": the server nodes the client programs connect to, with their DNS names, ports,
// client limits and service-node accounts. Apply saves and stays; OK saves and closes; Cancel discards.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>

class QLineEdit;
class QPushButton;
class TConnection;
class TConnectionList;
class TRQGridFrame;
class TSpinEdit;

class TConnectionFrm : public TStandardForm
{
    Q_OBJECT
public:
    enum { colNode, colDns, colPort, colAppPort, colMax, colUser, colPassword };

    explicit TConnectionFrm(QWidget *Owner = nullptr);
    ~TConnectionFrm() override;

    TConnectionList *Connections() const { return FList.get(); }
    // 0 valid, or vsInvalid, vsMissing, vsDuplicate; Err the rule's message where there is one.
    int CellState(const TConnection &Obj, int ACol, QString *Err = nullptr) const;
    // The OK and Apply rule now, and once after the current event.
    void Revalidate();
    void QueueRevalidate();
    // The seven steps; false when something was not saved (or Abort).
    bool Save();

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

    TRQGridFrame *rqgConnections;
    QLineEdit *edtNode;
    QLineEdit *edtDns;
    TSpinEdit *sedPort;
    TSpinEdit *sedAppPort;
    TSpinEdit *sedMax;
    QLineEdit *edtUser;
    QLineEdit *edtPassword;
    QPushButton *btnApply;

private:
    void SetUpGrid();
    QStringList RowTexts(const TConnection &C) const;
    void CellEdited(int ACol, int ARow, const QString &OldVal, const QString &NewVal);
    bool Ask(const QString &Message, int ACol, int ARow, const QString &Typed);

    std::unique_ptr<TConnectionList> FList;
    bool FRevalidatePending = false;
};
