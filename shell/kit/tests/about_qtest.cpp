// The about box's painted close button: its states under the mouse and the window's activation, and
// when a press on it closes the window.
#include "shell/kit/about.h"

#include <QMouseEvent>
#include <QtTest>

namespace {

using TState = TAboutFrm::TBtnState;

// One mouse step on the window; a press holds the left button down until the release.
void Step(TAboutFrm &w, const QString &step, Qt::MouseButtons &held)
{
    const QStringList parts = step.split(QLatin1Char(':'));
    const QPoint pos = parts.value(1) == QLatin1String("in") ? w.CloseButtonRect().center() : QPoint(40, 40);
    const QString what = parts.value(0);
    if (what == QLatin1String("leave")) {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(&w, &e);
        return;
    }
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton button = Qt::NoButton;
    if (what == QLatin1String("press")) {
        type = QEvent::MouseButtonPress;
        button = Qt::LeftButton;
        held = Qt::LeftButton;
    } else if (what == QLatin1String("release")) {
        type = QEvent::MouseButtonRelease;
        button = Qt::LeftButton;
        held = Qt::NoButton;
    }
    QMouseEvent e(type, QPointF(pos), QPointF(w.mapToGlobal(pos)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

} // namespace

Q_DECLARE_METATYPE(TAboutFrm::TBtnState)

class AboutKitTest : public QObject
{
    Q_OBJECT

private slots:
    // Mouse steps ("move", "press", "release" at "in" = on the button or "out" = elsewhere on the
    // window, "leave" = out of the window), whether the window is still open and then the button's
    // state.
    void closeButtonMouse_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<TState>("state");
        QTest::addColumn<bool>("open");
        QTest::newRow("hot over the button") << "move:in" << TState::bsHot << true;
        QTest::newRow("hot, then the mouse leaves the window") << "move:in leave" << TState::bsNormal << true;
        QTest::newRow("a press without hot does nothing") << "move:out press:in" << TState::bsNormal << true;
        QTest::newRow("pressed") << "move:in press:in" << TState::bsDown << true;
        QTest::newRow("press and release on it closes") << "move:in press:in release:in" << TState::bsDown
                                                        << false;
        QTest::newRow("pressed, dragged away, released there")
            << "move:in press:in move:out release:out" << TState::bsNormal << true;
        QTest::newRow("pressed, dragged away and back: hot, and the release keeps it open")
            << "move:in press:in move:out move:in release:in" << TState::bsHot << true;
        QTest::newRow("pressed, released outside without a move") << "move:in press:in release:out"
                                                                  << TState::bsNormal << true;
        QTest::newRow("a press elsewhere drags, the release there keeps it open")
            << "move:out press:out move:out release:out" << TState::bsNormal << true;
        QTest::newRow("after a drag the button gets hot again") << "press:out move:out release:out move:in"
                                                                << TState::bsHot << true;
    }
    void closeButtonMouse()
    {
        QFETCH(QString, steps);
        QFETCH(TState, state);
        QFETCH(bool, open);
        TAboutFrm about;
        about.show();
        about.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&about));
        QCOMPARE(about.ButtonState(), TState::bsNormal);
        const QPoint at = about.pos();
        Qt::MouseButtons held = Qt::NoButton;
        for (const QString &step : steps.split(QLatin1Char(' ')))
            Step(about, step, held);
        QCOMPARE(about.isVisible(), open);
        if (open)
            QCOMPARE(about.ButtonState(), state);
        // The picture of the close button is the state's own.
        if (open && state != TState::bsNormal) {
            const QImage now = about.Offscreen().copy(about.CloseButtonRect());
            Step(about, QStringLiteral("move:out"), held);
            QVERIFY(about.Offscreen().copy(about.CloseButtonRect()) != now);
        }
        // Mouse steps off the button never move the window unless a press began there.
        if (!steps.contains(QLatin1String("press:out")))
            QCOMPARE(about.pos(), at);
    }

    // Another window active greys the button; coming back makes it normal again.
    void activationGreysTheButton()
    {
        TAboutFrm about;
        about.show();
        about.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&about));
        QCOMPARE(about.ButtonState(), TState::bsNormal);
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(about.ButtonState(), TState::bsGray);
        // Moving over the window while it is inactive: grey off the button, hot on it.
        Qt::MouseButtons held = Qt::NoButton;
        Step(about, QStringLiteral("move:out"), held);
        QCOMPARE(about.ButtonState(), TState::bsGray);
        Step(about, QStringLiteral("move:in"), held);
        QCOMPARE(about.ButtonState(), TState::bsHot);
        Step(about, QStringLiteral("move:out"), held);
        QCOMPARE(about.ButtonState(), TState::bsGray);
        about.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&about));
        QCOMPARE(about.ButtonState(), TState::bsNormal);
    }

    // Escape closes the window only without modifiers.
    void escape_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("open");
        QTest::newRow("plain") << int(Qt::NoModifier) << false;
        QTest::newRow("ctrl") << int(Qt::ControlModifier) << true;
        QTest::newRow("shift") << int(Qt::ShiftModifier) << true;
        QTest::newRow("alt") << int(Qt::AltModifier) << true;
    }
    void escape()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, open);
        TAboutFrm about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QTest::keyClick(&about, Qt::Key_Escape, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(about.isVisible(), open);
    }
};

QTEST_MAIN(AboutKitTest)
#include "about_qtest.moc"
