// Two small pieces of the query editors: a multi-line edit that shows its hint in grey while it is empty
// and not focused, and a small non-modal note that shows a text and grows (never shrinks) to fit it.
#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

class QTextEdit;

class TExMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TExMemo(QWidget *Parent = nullptr);

    // The hint shown while the memo is empty and not focused.
    QString TextHint() const { return FTextHint; }
    void SetTextHint(const QString &Text);

protected:
    void paintEvent(QPaintEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;

private:
    QString FTextHint;
};

class TPostItForm : public QWidget
{
    Q_OBJECT
public:
    explicit TPostItForm(QWidget *Owner = nullptr);

    QTextEdit *memText;

    // The note's lines; setting them shows the text (the window grows when it needs to).
    QStringList GetLines() const;
    void SetLines(const QStringList &Lines);

    // The window's height becomes at least the height of the text.
    void memTextChange();
};
