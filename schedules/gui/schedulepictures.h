// The pictures of the schedule windows that the program draws: the snap mark of the span dialog, the
// three status icons of opening hours (always open, by schedule, always closed), and the shared hint
// icon that warns and informs.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>

// A magnet-like mark: the times snap to steps.
QPixmap SnapPicture();
// The shared hint icon number 2.
QPixmap WarningPicture();
// 16x16: 0 a green open circle, 1 a clock, 2 a red bar.
QPixmap StatusPicture(int Status);

// A paint box: the owner paints it.
class TPaintBox : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    std::function<void(QPainter &)> OnPaint;

protected:
    void paintEvent(QPaintEvent *) override;
};
