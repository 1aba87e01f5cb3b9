#include "griddatetimeedit.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionButton>

TCheckedDateTimeEdit::TCheckedDateTimeEdit(QWidget *Parent) : QDateTimeEdit(Parent), FBox(new QCheckBox(this))
{
    // The box never takes the focus: clicking it keeps the edit going.
    FBox->setFocusPolicy(Qt::NoFocus);
    FBox->setObjectName(QStringLiteral("chkSet"));
    connect(FBox, &QCheckBox::toggled, this, [this] { ShowState(); });
    // A date the user picks or types is a set date.
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (hasFocus() || isAncestorOf(focusWidget()))
            FBox->setChecked(true);
    });
    PlaceBox();
    ShowState();
}

TCheckedDateTimeEdit *TCheckedDateTimeEdit::DateEdit(QWidget *Parent)
{
    auto *e = new TCheckedDateTimeEdit(Parent);
    e->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    return e;
}

TCheckedDateTimeEdit *TCheckedDateTimeEdit::TimeEdit(QWidget *Parent)
{
    auto *e = new TCheckedDateTimeEdit(Parent);
    e->setDisplayFormat(QStringLiteral("hh:mm"));
    return e;
}

void TCheckedDateTimeEdit::SetShowCheckbox(bool Value)
{
    FShowCheckbox = Value;
    PlaceBox();
    ShowState();
}

bool TCheckedDateTimeEdit::Checked() const
{
    return !FShowCheckbox || FBox->isChecked();
}

void TCheckedDateTimeEdit::SetChecked(bool Value)
{
    FBox->setChecked(Value);
}

void TCheckedDateTimeEdit::resizeEvent(QResizeEvent *Event)
{
    QDateTimeEdit::resizeEvent(Event);
    PlaceBox();
}

void TCheckedDateTimeEdit::keyPressEvent(QKeyEvent *Event)
{
    if (FShowCheckbox && Event->key() == Qt::Key_Space && Event->modifiers() == Qt::NoModifier) {
        FBox->toggle();
        Event->accept();
        return;
    }
    QDateTimeEdit::keyPressEvent(Event);
}

void TCheckedDateTimeEdit::PlaceBox()
{
    FBox->setVisible(FShowCheckbox);
    QStyleOptionButton opt;
    opt.initFrom(FBox);
    const int w = style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, FBox);
    const int h = style()->pixelMetric(QStyle::PM_IndicatorHeight, &opt, FBox);
    const int left = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) + 2;
    FBox->setGeometry(left, (height() - h) / 2, w, h);
    lineEdit()->setTextMargins(FShowCheckbox ? w + 4 : 0, 0, 0, 0);
}

void TCheckedDateTimeEdit::ShowState()
{
    // An unset date shows faintly.
    QPalette p = lineEdit()->palette();
    const QPalette base = palette();
    p.setColor(QPalette::Active, QPalette::Text,
               Checked() ? base.color(QPalette::Active, QPalette::Text)
                         : base.color(QPalette::Disabled, QPalette::Text));
    p.setColor(QPalette::Inactive, QPalette::Text,
               Checked() ? base.color(QPalette::Inactive, QPalette::Text)
                         : base.color(QPalette::Disabled, QPalette::Text));
    lineEdit()->setPalette(p);
}
