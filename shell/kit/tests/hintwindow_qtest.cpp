/*
 * Checks where hint windows are placed and how they are drawn, when a hint appears and goes, and
 * how help text is parsed, measured and shown. The layout tests call LayoutHint with plain sizes
 * and need no window, while the timing tests drive a THintEx through its delay and pause and count
 * its OnHide signals. Qt Test runs the private slots as tests, with layoutByShape_data supplying
 * the rows for layoutByShape.
 */
#include "hintwindow.h"

#include <QFontMetrics>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

class HintWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void layoutByShape_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("text");
        // Text 100 x 20 at anchor (500, 400) on a large screen.
        QTest::newRow("regular") << int(hsRegular) << QRect(500, 400, 108, 24) << QRect(4, 2, 100, 20);
        // The height of 54 leaves 17 above and below the text. The rounded window in the next row
        // starts 10 left of the anchor and ends at its height: 355 + 45 = 400.
        QTest::newRow("point") << int(hsPoint) << QRect(500, 400, 108, 54) << QRect(4, 17, 100, 20);
        QTest::newRow("rounded") << int(hsRounded) << QRect(490, 355, 114, 45) << QRect(7, 5, 100, 20);
        // c = round(100 * 0.414) = 41, d = round(20 * 0.414) = 8
        QTest::newRow("bubble") << int(hsBubble) << QRect(500, 368, 149, 32) << QRect(24, 6, 100, 20);
    }

    void layoutByShape()
    {
        QFETCH(int, shape);
        QFETCH(QRect, window);
        QFETCH(QRect, text);
        // The screen is large enough that no edge moves the window, so the rows show the plain
        // placement.
        const THintLayout l =
            LayoutHint(THintShape(shape), QSize(100, 20), QPoint(500, 400), QRect(0, 0, 1920, 1080));
        QCOMPARE(l.Window, window);
        QCOMPARE(l.Text, text);
        QVERIFY(l.Outline.boundingRect().width() > 0);
        // The text lies inside the outline.
        QVERIFY(l.Outline.contains(QPointF(l.Text.center())));
    }

    void bubbleNearTheRightSideMovesLeft()
    {
        const QRect screen(0, 0, 800, 600);
        const THintLayout l = LayoutHint(hsBubble, QSize(200, 40), QPoint(780, 300), screen);
        // QRect::right() is left + width - 1, here 799, so the window's last column must be the
        // screen's last.
        QCOMPARE(l.Window.right(), screen.right());
        QVERIFY(l.Window.left() < 780);
        const THintLayout low = LayoutHint(hsRegular, QSize(100, 40), QPoint(100, 590), screen);
        QCOMPARE(low.Window.bottom(), screen.bottom());
    }

    void outlinesPointWhereTheyShould()
    {
        // An empty screen rectangle must still give a usable outline.
        const THintLayout point = LayoutHint(hsPoint, QSize(100, 20), QPoint(0, 0), QRect());
        QVERIFY(point.Outline.contains(QPointF(1.5, 1.5)) || point.Outline.contains(QPointF(2, 3)));
        const THintLayout rounded = LayoutHint(hsRounded, QSize(100, 20), QPoint(0, 0), QRect());
        const int h = rounded.Window.height();
        // Outline coordinates are relative to the window. It starts 10 left of the anchor, so x =
        // 10 lies below the anchor's column, where the tip is.
        QVERIFY(rounded.Outline.contains(QPointF(10, h - 3)));  // near the tip at the bottom left
        QVERIFY(!rounded.Outline.contains(QPointF(80, h - 3))); // not along the bottom
    }

    void displayHintSchedulesAndRestarts()
    {
        THintEx hint;
        hint.SetDelay(60000); // fired by hand below
        hint.DisplayHint(QStringLiteral("First"), QPoint(100, 100), false);
        QVERIFY(hint.IsDelayRunning());
        QVERIFY(!hint.isVisible());
        // A second call during the delay replaces text and warning flag and leaves the hint
        // waiting.
        hint.DisplayHint(QStringLiteral("Second"), QPoint(120, 100), true);
        QVERIFY(hint.IsDelayRunning());
        QCOMPARE(hint.HintText(), QStringLiteral("Second"));
        QVERIFY(hint.IsWarning());
        hint.DelayExpired();
        QVERIFY(hint.isVisible());
        QVERIFY(!hint.IsDelayRunning());
        QVERIFY(hint.IsPauseRunning());
        QCOMPARE(hint.geometry(), hint.Layout().Window);

        // Created after the hint is shown, so it counts only the hiding below. Empty text hides at
        // once and stops both delay and pause; the later HideHint finds nothing to hide and must
        // not signal again.
        QSignalSpy hidden(&hint, &THintEx::OnHide);
        hint.DisplayHint(QString(), QPoint(0, 0), false);
        QVERIFY(!hint.isVisible());
        QVERIFY(!hint.IsDelayRunning());
        QVERIFY(!hint.IsPauseRunning());
        hint.HideHint();
        QCOMPARE(hidden.count(), 1);
    }

    void hintHidesAfterThePause()
    {
        THintEx hint;
        hint.SetDelay(0);
        hint.SetPause(10);
        QSignalSpy hidden(&hint, &THintEx::OnHide);
        hint.DisplayHint(QStringLiteral("Soon gone"), QPoint(50, 50), false);
        // Waiting runs the event loop, which the delay and pause need to expire, and fails after
        // five seconds.
        QVERIFY(hidden.wait(5000));
        QVERIFY(!hint.isVisible());
    }

    void helpTextLines()
    {
        // The closing "|" yields a third line, a gap. A final colon marks a heading and is
        // dropped.
        const QList<THelpLine> lines = ParseHelpText(QStringLiteral("Settings:|* Note: plain|"));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0].Text, QStringLiteral("Settings"));
        QVERIFY(lines[0].Heading);
        QCOMPARE(lines[1].Text, QStringLiteral("Note: plain"));
        QVERIFY(!lines[1].Heading);
        QVERIFY(lines[2].Gap);
        const QList<THelpLine> right = ParseHelpText(QStringLiteral(":Total:|plain"));
        QVERIFY(right[0].Heading && right[0].RightAlign);
        QCOMPARE(right[0].Text, QStringLiteral("Total"));
        QVERIFY(!right[1].Heading && !right[1].RightAlign);
    }

    void helpFormSizesItselfToTheText()
    {
        TToolHelpForm form;
        form.SetHelpText(QStringLiteral("Settings:|* Note: plain|"));
        const int lh = form.LineHeight();
        QCOMPARE(lh, QFontMetrics(form.pbxText->font()).boundingRect(QStringLiteral("8y")).height() + 2);
        // Two text lines plus 8 for the gap.
        QCOMPARE(form.TextSize().height(), 2 * lh + 8);
        QFont bold = form.pbxText->font();
        bold.setBold(true);
        bold.setUnderline(true);
        // The heading is measured in bold, as bold text is usually wider.
        const int widest =
            qMax(QFontMetrics(bold).horizontalAdvance(QStringLiteral("Settings")),
                 QFontMetrics(form.pbxText->font()).horizontalAdvance(QStringLiteral("Note: plain")));
        QCOMPARE(form.TextSize().width(), widest);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.pbxText->size(), form.TextSize());
        QCOMPARE(form.pbxText->pos(), QPoint(3, 3));
    }

    void balloonCoversTheControl()
    {
        QWidget w;
        w.resize(120, 30);
        w.move(200, 200);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect r = ShowBalloonAt({QStringLiteral("Title"), QStringLiteral("Text")}, &w, 10, 5);
        // Expects the position one less than the given 10 and 5, with the control's size. It is
        // taken from where the window really is, as the window system may not honour the move.
        QCOMPARE(r, QRect(w.mapToGlobal(QPoint(9, 4)), QSize(120, 30)));
    }
};

// Creates the application object that widgets need. The moc file follows because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(HintWindowTest)
#include "hintwindow_qtest.moc"
