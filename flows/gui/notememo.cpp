/*
 * Shows a hint inside an empty multi-line edit, and a borderless read-only note window that fits
 * its height to its text. In the edit the focus handlers merely request a repaint, and paintEvent
 * alone decides whether the hint appears. In the note, setting the lines changes the text edit,
 * whose textChanged signal runs the height check, so a caller needs no resize of its own.
 */
#include "notememo.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextEdit>
#include <QVBoxLayout>

TExMemo::TExMemo(QWidget *Parent) : QPlainTextEdit(Parent)
{
}

void TExMemo::SetTextHint(const QString &Text)
{
    FTextHint = Text;
    viewport()->update();
}

void TExMemo::paintEvent(QPaintEvent *Event)
{
    // The base paints first, so the hint lies on top of the finished background instead of being
    // wiped by it.
    QPlainTextEdit::paintEvent(Event);
    if (hasFocus() || FTextHint.isEmpty() || !document()->isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    const QRect area = viewport()->rect().adjusted(int(document()->documentMargin()),
                                                   int(document()->documentMargin()), 0, 0);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, FTextHint);
}

void TExMemo::focusInEvent(QFocusEvent *Event)
{
    viewport()->update();
    QPlainTextEdit::focusInEvent(Event);
}

void TExMemo::focusOutEvent(QFocusEvent *Event)
{
    // Left empty: the hint is drawn again.
    if (document()->isEmpty())
        viewport()->update();
    QPlainTextEdit::focusOutEvent(Event);
}

TPostItForm::TPostItForm(QWidget *Owner) : QWidget(Owner, Qt::Tool)
{
    setObjectName(QStringLiteral("PostItForm"));
    // Showing the note leaves the keyboard focus where it is, so typing in another window is not
    // interrupted.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    memText = new QTextEdit(this);
    memText->setObjectName(QStringLiteral("memText"));
    memText->setReadOnly(true);
    memText->setAcceptRichText(false);
    memText->setFrameShape(QFrame::NoFrame);
    memText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette note = memText->palette();
    note.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xE1));
    memText->setPalette(note);
    layout->addWidget(memText);
    resize(240, 60);
    connect(memText, &QTextEdit::textChanged, this, [this] { memTextChange(); });
}

QStringList TPostItForm::GetLines() const
{
    return memText->toPlainText().split(QLatin1Char('\n'));
}

void TPostItForm::SetLines(const QStringList &Lines)
{
    memText->setPlainText(Lines.join(QLatin1Char('\n')));
}

void TPostItForm::memTextChange()
{
    // The text's height at the memo's present width, with the memo's frame.
    QTextDocument *doc = memText->document();
    doc->setTextWidth(memText->viewport()->width());
    const int textHeight = int(doc->documentLayout()->documentSize().height()) + 2 * memText->frameWidth();
    // A text 90 pixels high turns the initial height of 60 into 90; a later one needing 40 leaves
    // it at 90.
    if (textHeight > height())
        resize(width(), textHeight);
}
