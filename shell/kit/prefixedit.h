#pragma once

// TPrefixEdit: a one-line edit that shows a fixed grey prefix in front of the
// text the user types. The prefix is shown but is not part of text(): editors
// use it where a key name is built from a fixed part and a typed part.

#include <QLineEdit>

class TPrefixEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString Prefix READ Prefix WRITE SetPrefix)
public:
    explicit TPrefixEdit(QWidget *parent = nullptr);

    QString Prefix() const { return FPrefix; }
    // Stores the prefix, lays the text out again and repaints.
    void SetPrefix(const QString &value);
    // Width of the prefix in the prefix's font (0 for an empty prefix).
    int PrefixWidth() const;
    // The font of the prefix: the default font, not the edit's.
    QFont PrefixFont() const { return QFont(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    void LayoutText();

    QString FPrefix;
};
