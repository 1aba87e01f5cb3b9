/*
 * Paints a grey prefix inside a line edit and keeps the typed text clear of it. PrefixWidth gives
 * both the left text margin and the painted area, so a new prefix needs a new layout as well as a
 * repaint. Line breaks are filtered on two ways in, key presses and input methods.
 */
#include "prefixedit.h"

#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

TPrefixEdit::TPrefixEdit(QWidget *parent) : QLineEdit(parent)
{
    LayoutText();
}

void TPrefixEdit::SetPrefix(const QString &value)
{
    FPrefix = value;
    LayoutText();
    update();
}

int TPrefixEdit::PrefixWidth() const
{
    return FPrefix.isEmpty() ? 0 : QFontMetrics(PrefixFont()).horizontalAdvance(FPrefix);
}

void TPrefixEdit::LayoutText()
{
    // The typed text starts right of the prefix; no extra left margin.
    setTextMargins(PrefixWidth(), 0, 0, 0);
}

void TPrefixEdit::keyPressEvent(QKeyEvent *event)
{
    // Line breaks never enter the text; Enter itself still reaches the form.
    if (event->text() == QLatin1String("\r") || event->text() == QLatin1String("\n")) {
        // Other keys that produce a line break character end here; being accepted, they reach
        // neither the edit nor its parent.
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TPrefixEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (event->commitString().contains(QLatin1Char('\n')) ||
        event->commitString().contains(QLatin1Char('\r'))) {
        // The commit string is cleaned in a new event that keeps the preedit text, attributes and
        // replacement range, so a composition goes on as before.
        QInputMethodEvent filtered(event->preeditString(), event->attributes());
        QString commit = event->commitString();
        commit.remove(QLatin1Char('\r'));
        commit.remove(QLatin1Char('\n'));
        filtered.setCommitString(commit, event->replacementStart(), event->replacementLength());
        QLineEdit::inputMethodEvent(&filtered);
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void TPrefixEdit::paintEvent(QPaintEvent *event)
{
    // The base class paints first, because its background would otherwise cover the prefix.
    QLineEdit::paintEvent(event);
    if (FPrefix.isEmpty())
        return;
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    QPainter p(this);
    p.setFont(PrefixFont());
    p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    const QRect area(contents.left(), contents.top(), PrefixWidth() + 1, contents.height());
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FPrefix);
}
