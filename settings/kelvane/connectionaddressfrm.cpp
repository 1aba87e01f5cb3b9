/*
 * Lets the user enter a server name and a port, and accepts them only when both pass a check.
 * CreateNewConnectionAddress and ModifyConnectionAddress prime the fields and run the dialog. The
 * check sits in done, between the buttons and QDialog, so a refused entry leaves the dialog open
 * with the typing in place. After an accepted result the caller reads ServerName and Port from the
 * fields, which live as long as the dialog object.
 */
#include "connectionaddressfrm.h"

#include "base/gui/messagedialogs.h"
#include "shell/core/spinvalue.h"
#include "shell/kit/spinedit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Parsed as 64 bits, so a number far above the port range is still read as a number and then fails
// the range test. Empty text or "12a" leaves ok false; "0" and "65536" are refused, " 80 " passes
// because the blanks are trimmed.
bool IsValidPortText(const QString &text)
{
    bool ok = false;
    const qint64 port = text.trimmed().toLongLong(&ok);
    return ok && port >= MinEndpointPort && port <= MaxEndpointPort;
}

TConnectionAddressFrm::TConnectionAddressFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConnectionAddressFrm"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("Connection Address"));

    lblServerName = new QLabel(this);
    lblServerName->setObjectName(QStringLiteral("lblServerName"));
    lblPort = new QLabel(this);
    lblPort->setObjectName(QStringLiteral("lblPort"));
    edtServerName = new QLineEdit(this);
    edtServerName->setObjectName(QStringLiteral("edtServerName"));
    edtServerName->setMinimumWidth(220);
    sedPort = new TSpinEdit(this);
    sedPort->setObjectName(QStringLiteral("sedPort"));
    sedPort->SetMinValue(MinEndpointPort);
    sedPort->SetMaxValue(MaxEndpointPort);
    sedPort->SetValue(DefaultEndpointPort);
    sedPort->setFixedWidth(90);
    lblServerName->setBuddy(edtServerName);
    lblPort->setBuddy(sedPort);

    btnOK = new QPushButton(tr("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *fields = new QGridLayout;
    fields->addWidget(lblServerName, 0, 0);
    fields->addWidget(edtServerName, 1, 0);
    fields->addWidget(lblPort, 0, 1);
    fields->addWidget(sedPort, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // accept and reject both call the virtual done, so the checks there cover the button and the
    // Enter key alike.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    SetLabels();
}

void TConnectionAddressFrm::SetLabels()
{
    lblServerName->setText(tr("Server name"));
    lblPort->setText(tr("Port"));
}

int TConnectionAddressFrm::CreateNewConnectionAddress()
{
    SetLabels();
    sedPort->SetValue(DefaultEndpointPort);
    setWindowTitle(tr("New connection endpoint"));
    edtServerName->clear();
    edtServerName->setFocus();
    return exec();
}

int TConnectionAddressFrm::ModifyConnectionAddress(const QString &oldServerName, int oldPort)
{
    SetLabels();
    setWindowTitle(tr("Modify connection endpoint"));
    edtServerName->setText(oldServerName);
    sedPort->SetValue(oldPort);
    edtServerName->setFocus();
    return exec();
}

QString TConnectionAddressFrm::ServerName() const
{
    // The name as typed, outer blanks included; done trims a copy for its blank test only.
    return edtServerName->text();
}

int TConnectionAddressFrm::Port() const
{
    return sedPort->Value();
}

void TConnectionAddressFrm::done(int result)
{
    if (result != QDialog::Rejected) {
        // Blank is empty or nothing but blanks; a name with a blank inside ("srv one") is not blank.
        if (edtServerName->text().trimmed().isEmpty()) {
            ShowInfo(tr("Server name must not be blank"));
            edtServerName->setFocus();
            return;
        }
        // The typed text is tested, not the control's number, so an empty field or letters are
        // caught as well as a number out of range.
        if (!IsValidPortText(sedPort->text())) {
            // Refused as the number editors refuse a number past a limit; the typing stays to be mended.
            const QString refusal = SpinRangeRefusal(sedPort->text(), MinEndpointPort, MaxEndpointPort);
            // An empty refusal gives no text to show, so the general message stands in for it.
            ShowInfo(refusal.isEmpty() ? tr("Invalid integer.") : refusal);
            sedPort->setFocus();
            sedPort->selectAll();
            return;
        }
    }
    QDialog::done(result);
}
