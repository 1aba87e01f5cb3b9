#pragma once

// TDynGroupBox: a group box with a check box in its caption. Unchecking
// collapses the box to its caption line and hides everything inside;
// checking restores the height it had and shows the contents again.
//
// Sizes follow the screen density: box size MulDiv(12, DPI, 96), margin box
// size div 4, caption offset box size + 2 * margin, collapsed height check box
// top (1) + box size + MulDiv(2, DPI, 96).

#include <QGroupBox>

class QCheckBox;

class TDynGroupBox : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
public:
    explicit TDynGroupBox(QWidget *parent = nullptr);

    QString Caption() const;
    // Sets the caption and fits the check box to it (when the box has a parent).
    void SetCaption(const QString &caption);
    bool Checked() const;
    // A different value acts like a user click.
    void SetChecked(bool checked);
    // The check box first, then the group box.
    void SetEnabled(bool enabled);

    QCheckBox *CheckBox() const { return FCheckBox; }
    int BoxSize() const { return FBoxSize; }
    int BoxMargin() const { return FBoxMargin; }
    int CaptionOffset() const { return FCaptionOffset; }
    int CollapsedHeight() const;
    int ExpandedHeight() const { return FExpandedHeight; }

signals:
    // After every change of the check box, once the box has collapsed or expanded.
    void OnClick(TDynGroupBox *sender);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void CheckClick(bool checked);
    void FitCheckBox();

    int FExpandedHeight = 0;
    QCheckBox *FCheckBox;
    int FDpi = 96;
    int FBoxSize = 12;
    int FBoxMargin = 3;
    int FCaptionOffset = 18;
};

// a * b / c rounded to the nearest integer (halves away from zero).
int MulDiv(int a, int b, int c);
