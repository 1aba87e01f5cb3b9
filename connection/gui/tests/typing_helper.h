// Typing into widgets as a user does, including characters beyond ASCII (QTest::keyClicks takes ASCII
// only).
#pragma once

#include <QString>
#include <QWidget>
#include <QtTest>

inline void TypeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget,
                                c.unicode() < 256 ? Qt::Key(c.unicode()) : Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
    }
}
