// A line edit for dotted IPv4 addresses: four parts of up to three digits behind a fixed mask
// ("099.099.099.099", blanks where no digit is typed), as the servers and gateways editors use it.
#pragma once

#include <QLineEdit>

class TIPv4Edit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TIPv4Edit(QWidget *Parent = nullptr);
    // The typed address without the blanks of the mask ("10.0.0.1").
    QString Address() const;
    // Shows an address: each dot-separated part in its three places (a text without dots goes in whole).
    void SetAddress(const QString &Address);
    // The mask's text of an address, "10 .0  .0  .1  ".
    static QString MaskText(const QString &Address);
};
