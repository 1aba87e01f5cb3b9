/*
 * Keeps a group box and the check box in its caption in step: toggling the check box, by click or
 * through SetChecked, runs CheckClick, which shows or hides the direct children, changes the
 * height and then emits OnClick. The caption lives in the check box's text, and paintEvent draws
 * just the frame below it. Sizes are worked out once in the constructor from the screen density.
 */
#include "groupbox.h"

#include "base/gui/controlhelpers.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionFrame>

#include <cmath>

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    return int(std::llround(double(a) * double(b) / double(c)));
}

TDynGroupBox::TDynGroupBox(QWidget *parent) : QGroupBox(parent)
{
    FDpi = ScreenDPI();
    FBoxSize = MulDiv(12, FDpi, 96);
    FBoxMargin = FBoxSize / 4;
    FCaptionOffset = FBoxSize + 2 * FBoxMargin;

    FCheckBox = new QCheckBox(this);
    FCheckBox->setObjectName(QStringLiteral("chkCaption"));
    FCheckBox->setChecked(true);
    FCheckBox->setGeometry(FBoxMargin, 1, FBoxSize, FBoxSize);
    FCheckBox->setText(title());
    FCheckBox->setFocusPolicy(focusPolicy() == Qt::NoFocus ? Qt::NoFocus : Qt::StrongFocus);
    FCheckBox->setAutoFillBackground(true);
    // Connected after setChecked(true), so construction doesn't run CheckClick while
    // FExpandedHeight is still 0.
    connect(FCheckBox, &QCheckBox::toggled, this, &TDynGroupBox::CheckClick);
}

QString TDynGroupBox::Caption() const
{
    return FCheckBox->text();
}

void TDynGroupBox::SetCaption(const QString &caption)
{
    FCheckBox->setText(caption);
    FitCheckBox();
    update();
}

bool TDynGroupBox::Checked() const
{
    return FCheckBox->isChecked();
}

void TDynGroupBox::SetChecked(bool checked)
{
    FCheckBox->setChecked(checked);
}

void TDynGroupBox::SetEnabled(bool enabled)
{
    FCheckBox->setEnabled(enabled);
    setEnabled(enabled);
}

int TDynGroupBox::CollapsedHeight() const
{
    return FCheckBox->y() + FCheckBox->height() + MulDiv(2, FDpi, 96);
}

void TDynGroupBox::CheckClick(bool checked)
{
    const QList<QWidget *> children = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    if (checked) {
        // The maximum must be lifted before the resize, or the height would stay clamped to the
        // collapsed one.
        setMaximumHeight(QWIDGETSIZE_MAX);
        resize(width(), FExpandedHeight);
        for (QWidget *w : children) {
            if (w != FCheckBox)
                w->setVisible(true);
        }
    } else {
        for (QWidget *w : children) {
            if (w != FCheckBox)
                w->setVisible(false);
        }
        const int collapsed = CollapsedHeight();
        // Saved before setMaximumHeight, which shrinks the box at once. A box already at or below
        // the collapsed height keeps the earlier saved value.
        if (height() > collapsed)
            FExpandedHeight = height();
        setMaximumHeight(collapsed);
        resize(width(), collapsed);
    }
    emit OnClick(this);
}

void TDynGroupBox::FitCheckBox()
{
    if (!parentWidget())
        return;
    // The caption text belongs to the check box, so a click on it toggles.
    const int textWidth = Caption().isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(Caption()) + 4;
    // The right edge lands at FCaptionOffset plus the text width; at 96 DPI a 50-pixel text (54
    // with its padding) gives 54 + 18 - 3 = 69.
    FCheckBox->resize(textWidth + FCaptionOffset - FCheckBox->x(), FCheckBox->height());
}

void TDynGroupBox::paintEvent(QPaintEvent *)
{
    // The frame only; the caption is the check box's text.
    QPainter p(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect().adjusted(0, FCheckBox->y() + FCheckBox->height() / 2, 0, 0);
    frame.lineWidth = 1;
    frame.midLineWidth = 0;
    frame.features = QStyleOptionFrame::None;
    style()->drawPrimitive(QStyle::PE_FrameGroupBox, &frame, &p, this);
}
