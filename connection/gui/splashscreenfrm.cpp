/*
 * Places four labels over the splash picture and fills two of them; the base draws the visible
 * ones into its off-screen image. The constructor creates the labels before it calls SetTexts,
 * which dereferences them.
 */
#include "splashscreenfrm.h"

#include "base/appinfo.h"

#include <QLabel>
#include <QMouseEvent>

TSplashScreenFrm::TSplashScreenFrm(QWidget *parent) : TSplashBaseFrm(parent)
{
    setObjectName("SplashScreenFrm");
    // A normal window, not kept on top of the others.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);

    auto makeLabel = [this](const char *name, int left, int top) {
        auto *label = new QLabel(this);
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);
        label->move(left, top);
        return label;
    };
    lblVersion = makeLabel("lblVersion", 20, 332);
    lblCopyright = makeLabel("lblCopyright", 20, 354);
    lblInfo1Text = makeLabel("lblInfo1Text", 20, 251);
    lblInfo2Text = makeLabel("lblInfo2Text", 20, 273);
    // The fixed height keeps the two lines apart: the first starts at y 251 and is 22 high, so it
    // ends where the second begins, at 273.
    for (QLabel *info : {lblInfo1Text, lblInfo2Text}) {
        info->setWordWrap(true);
        info->setFixedSize(350, 22);
    }

    SetTexts();
}

void TSplashScreenFrm::SetTexts()
{
    TSplashBaseFrm::SetTexts();
    const TAppVersionInfo info = AppVersionInfo();
    lblVersion->setText(
        tr("Version %1.%2")
            .arg(QString::number(info.AppMajorVersion), QString::number(info.AppMinorVersion)));
    lblCopyright->setText(info.AppLegalCopyright);
    // Setting a text does not resize a label that is in no layout, so both are fitted here; a
    // longer text would be cut off otherwise.
    lblVersion->adjustSize();
    lblCopyright->adjustSize();
}

void TSplashScreenFrm::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        close();
        return;
    }
    TSplashBaseFrm::mousePressEvent(event);
}
