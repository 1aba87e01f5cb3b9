// The about box: the splash picture as a borderless window that can be dragged anywhere, with the
// product name and version, the copyright, the comment lines and the build flags of the program's
// version values, and a painted close button at the top right.
#pragma once

#include "connection/gui/splashbasefrm.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <array>

class QEventLoop;
class QLabel;
struct TAppVersionInfo;

class TAboutFrm : public TSplashBaseFrm
{
    Q_OBJECT

public:
    // States of the close button.
    enum class TBtnState { bsGray, bsNormal, bsHot, bsDown };

    explicit TAboutFrm(QWidget *parent = nullptr);
    ~TAboutFrm() override;

    // lblVersion, lblCopyright, lblBuildInfo and one label per comment line.
    void SetTexts() override;
    // The picture, then the close button of the current state.
    void Render() override;

    // Shows the window modally and returns when it is closed.
    void ShowModal();

    // ", Debug", ", Private", ", Pre-release", ", Patched", ", Special" for the set flags, without the
    // leading ", "; an em dash without flags.
    static QString BuildFlagsText(const TAppVersionInfo &info);
    // The comment text cut at each two-character sequence backslash-n.
    static QStringList CommentLines(const QString &comments);

    QRect CloseButtonRect() const { return FXRect; }
    TBtnState ButtonState() const { return FXState; }
    QString CloseHint() const { return FXHint; }
    QList<QLabel *> CommentLabels() const { return FCommentLabels; }

    QLabel *lblVersion;
    QLabel *lblCopyright;
    QLabel *lblBuildInfo;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void PlaceCloseButton();
    void PaintButtonBitmaps();
    void SetState(TBtnState state);

    QRect FXRect;
    QString FXHint;
    std::array<QImage, 4> FXBtnBM;
    TBtnState FXState = TBtnState::bsNormal;
    QList<QLabel *> FCommentLabels;
    QPoint FDragOffset;
    bool FDragging = false;
    QImage FBase; // the picture with its labels, before the button
    QEventLoop *FModalLoop = nullptr;
};
