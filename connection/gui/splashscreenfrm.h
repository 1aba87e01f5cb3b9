// Admin's splash screen: the splash picture with the program's version and copyright. A left click
// closes it.
#pragma once

#include "splashbasefrm.h"

class QLabel;

class TSplashScreenFrm : public TSplashBaseFrm
{
    Q_OBJECT

public:
    explicit TSplashScreenFrm(QWidget *parent = nullptr);

    // lblVersion := "Version <major>.<minor>" of the program's file version; lblCopyright := its
    // copyright text.
    void SetTexts() override;

    QLabel *lblVersion;
    QLabel *lblCopyright;
    QLabel *lblInfo1Text;
    QLabel *lblInfo2Text;

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
