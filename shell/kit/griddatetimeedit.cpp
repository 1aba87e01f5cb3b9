/*
 * Puts a tick box inside a date-time edit to say whether a date is set, and makes digits typed
 * after a click replace the clicked section. The box itself is the stored state: its toggled
 * signal leads to ShowState, which dims or restores the text, and SetChecked, the Space key and
 * edits made by the user all go through it. PlaceBox keeps the box in the left margin on every
 * resize. The click handling is a separate event filter, so TypeDigitsAfterClick can also be given
 * to a plain edit.
 */
#include "griddatetimeedit.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

// Watches the edit and its text: a click arms it, the next key press either
// selects the section under the cursor first (a digit while nothing is
// selected) or disarms it.
class TClickTypingFilter : public QObject
{
public:
    // The edit is the filter's parent and deletes it, so the filter needs no other owner and FEdit
    // does not outlive its use.
    TClickTypingFilter(QDateTimeEdit *Edit, QLineEdit *Text) : QObject(Edit), FEdit(Edit), FText(Text)
    {
        Edit->installEventFilter(this);
        Text->installEventFilter(this);
    }

    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        switch (Event->type()) {
        case QEvent::MouseButtonRelease:
            // A release on the text arms the filter, while one on the edit itself, outside the
            // text, disarms it.
            FClicked = Watched == FText;
            break;
        case QEvent::MouseButtonDblClick:
        case QEvent::FocusOut:
            FClicked = false;
            break;
        case QEvent::KeyPress:
            if (Watched == FEdit && FClicked) {
                const auto *key = static_cast<QKeyEvent *>(Event);
                const QString text = key->text();
                if (text.size() == 1 && text.at(0).isDigit() && !FText->hasSelectedText()
                    && FEdit->currentSection() != QDateTimeEdit::NoSection)
                    FEdit->setSelectedSection(FEdit->currentSection());
                FClicked = false;
            }
            break;
        default:
            break;
        }
        // Nothing is consumed: the edit still receives the digit and handles it with the section
        // now selected.
        return false;
    }

private:
    QDateTimeEdit *FEdit;
    QLineEdit *FText;
    bool FClicked = false;
};

} // namespace

void TypeDigitsAfterClick(QDateTimeEdit *Edit)
{
    // The mark is a dynamic property on the edit, so a second call installs no second filter. It
    // is set only once a line edit was found, so an edit without one can be tried again.
    static const char *const kMark = "typeDigitsAfterClick";
    if (!Edit || Edit->property(kMark).toBool())
        return;
    if (auto *text = Edit->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly)) {
        new TClickTypingFilter(Edit, text);
        Edit->setProperty(kMark, true);
    }
}

TCheckedDateTimeEdit::TCheckedDateTimeEdit(QWidget *Parent) : QDateTimeEdit(Parent), FBox(new QCheckBox(this))
{
    TypeDigitsAfterClick(this);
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
    // The text colour follows through the toggled signal, which the box sends only when its state
    // really changes.
    FBox->setChecked(Value);
}

void TCheckedDateTimeEdit::resizeEvent(QResizeEvent *Event)
{
    QDateTimeEdit::resizeEvent(Event);
    PlaceBox();
}

void TCheckedDateTimeEdit::keyPressEvent(QKeyEvent *Event)
{
    // Space with a modifier goes on to the edit; plain Space stops here and is not typed into the
    // text.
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
    // The box is centred by height: a height of 24 and an indicator of 13 give a top of 5. The
    // text then starts w + 4 further in, 17 for a width of 13, so it does not run under the box.
    FBox->setGeometry(left, (height() - h) / 2, w, h);
    lineEdit()->setTextMargins(FShowCheckbox ? w + 4 : 0, 0, 0, 0);
}

void TCheckedDateTimeEdit::ShowState()
{
    // An unset date shows faintly.
    QPalette p = lineEdit()->palette();
    // The colours come from the edit's own palette, not from the line edit's, which an earlier
    // call may have dimmed; otherwise the normal colour could not be brought back.
    const QPalette base = palette();
    p.setColor(QPalette::Active, QPalette::Text,
               Checked() ? base.color(QPalette::Active, QPalette::Text)
                         : base.color(QPalette::Disabled, QPalette::Text));
    p.setColor(QPalette::Inactive, QPalette::Text,
               Checked() ? base.color(QPalette::Inactive, QPalette::Text)
                         : base.color(QPalette::Disabled, QPalette::Text));
    lineEdit()->setPalette(p);
}
