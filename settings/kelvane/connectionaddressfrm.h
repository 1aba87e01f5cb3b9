// The dialog that creates or changes one endpoint of a connection: a server name and a TCP port.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class TSpinEdit;

// The port of a new endpoint.
inline constexpr int DefaultEndpointPort = 14711;
// TCP ports an endpoint may use.
inline constexpr int MinEndpointPort = 1;
inline constexpr int MaxEndpointPort = 65535;

// Whether text is a port number an endpoint may use.
bool IsValidPortText(const QString &text);

class TConnectionAddressFrm : public QDialog
{
    Q_OBJECT

public:
    explicit TConnectionAddressFrm(QWidget *parent = nullptr);

    // Empty server name, port 14711; shows the dialog modally and returns its result.
    int CreateNewConnectionAddress();
    // The old values in the fields; shows the dialog modally and returns its result.
    int ModifyConnectionAddress(const QString &oldServerName, int oldPort);

    QString ServerName() const;
    int Port() const;

    QLabel *lblServerName;
    QLabel *lblPort;
    QLineEdit *edtServerName;
    TSpinEdit *sedPort;
    QPushButton *btnOK;
    QPushButton *btnCancel;

protected:
    // OK only with a server name and a valid port: otherwise the message, the focus in the field and
    // the dialog stays open. Cancel and closing always close.
    void done(int result) override;

private:
    void SetLabels();
};
