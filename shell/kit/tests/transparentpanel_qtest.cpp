/*
 * Checks the tint and blur of ProcessTransparentBackground against numbers worked out by hand,
 * then checks TTransparentPanel on a visible parent. The panel captures what its parent paints
 * beneath it, signals BackgroundCaptured and offers the processed picture through Background().
 * Captures may come late, so the test waits for the signal after showing or moving, but expects
 * changes of colour and opacity to take effect at once.
 */
#include "transparentpanel.h"

#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Neighbouring pixels differ, so a shifted or mixed pixel would show: (1, 0) is (37, 5, 0) and (0,
// 1) is (11, 53, 0). The remainder keeps each channel within 0 to 255.
QImage Gradient(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y) % 256));
    return img;
}

// A parent painted in two colours: red on the left half, blue on the right.
class TTwoColourForm : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width() / 2, height()), QColor(200, 0, 0));
        // Taking the rest of the width leaves no gap when it is odd: 201 splits into 100 and 101.
        p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), QColor(0, 0, 200));
    }
};

} // namespace

class TransparentPanelTest : public QObject
{
    Q_OBJECT

private slots:
    void processing_data()
    {
        QTest::addColumn<int>("opacity");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QRgb>("in");
        QTest::addColumn<QRgb>("out");
        QTest::newRow("opacity 0 unchanged")
            << 0 << QColor(Qt::black) << qRgb(10, 120, 250) << qRgb(10, 120, 250);
        // 200 * 127 / 255 = 99, plus white * 128 / 255 = 128
        QTest::newRow("white at 128")
            << 128 << QColor(Qt::white) << qRgb(200, 100, 0) << qRgb(99 + 128, 49 + 128, 128);
        QTest::newRow("opacity 255 plain colour")
            << 255 << QColor(10, 20, 30) << qRgb(200, 100, 0) << qRgb(10, 20, 30);
        // Black adds nothing, so the picture's share remains: 255 * (255 - 64) / 255 = 191.
        QTest::newRow("black at 64") << 64 << QColor(Qt::black) << qRgb(255, 255, 255) << qRgb(191, 191, 191);
    }

    void processing()
    {
        QFETCH(int, opacity);
        QFETCH(QColor, colour);
        QFETCH(QRgb, in);
        QFETCH(QRgb, out);
        QImage img(3, 2, QImage::Format_RGB32);
        img.fill(in);
        const QImage result = ProcessTransparentBackground(img, colour, opacity, 0);
        // The mask drops the alpha byte, so only red, green and blue are compared.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                QCOMPARE(result.pixel(x, y) & 0xFFFFFF, out & 0xFFFFFF);
    }

    void blurAveragesTheNeighbours()
    {
        // A single white pixel on black spreads with weights (r + 1 - |k|)^2.
        QImage img(5, 1, QImage::Format_RGB32);
        img.fill(qRgb(0, 0, 0));
        img.setPixel(2, 0, qRgb(255, 255, 255));
        const QImage r = ProcessTransparentBackground(img, QColor(Qt::white), 0, 1);
        // Centre: weights 1, 4, 1 -> 255 * 4 / 6 = 170; beside it 255 * 1 / 6 = 43 (rounded).
        QCOMPARE(qRed(r.pixel(2, 0)), 170);
        QCOMPARE(qRed(r.pixel(1, 0)), 43);
        QCOMPARE(qRed(r.pixel(3, 0)), 43);
        // Two pixels from the white one, beyond the radius of 1, so nothing reaches it.
        QCOMPARE(qRed(r.pixel(0, 0)), 0);
        // A flat picture stays flat (edges use only the neighbours inside).
        QImage flat(6, 6, QImage::Format_RGB32);
        flat.fill(qRgb(90, 90, 90));
        // With radius 2 the weights are 9, 4 and 1. At an edge they add up to 14, and dividing by
        // that keeps 90; dividing by the full 19 would darken it to 66.
        const QImage f = ProcessTransparentBackground(flat, QColor(Qt::black), 0, 2);
        QCOMPARE(f, flat);
        // Blur and tint together: the tint is added once.
        const QImage t = ProcessTransparentBackground(flat, QColor(Qt::white), 128, 2);
        // 90 * 127 / 255 = 44, plus 128 gives 172.
        QCOMPARE(qRed(t.pixel(0, 0)), 90 * 127 / 255 + 128);
        QCOMPARE(ProcessTransparentBackground(Gradient(7, 5), Qt::white, 0, 0), Gradient(7, 5));
    }

    void panelShowsWhatLiesUnderIt()
    {
        TTwoColourForm form;
        form.resize(200, 100);
        auto *panel = new TTransparentPanel(&form);
        panel->setGeometry(10, 10, 40, 40); // over the red half
        panel->SetColor(Qt::white);
        panel->SetOpacity(128);
        QSignalSpy captured(panel, &TTransparentPanel::BackgroundCaptured);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The first capture may already have come during the wait for exposure, and waiting alone
        // would then miss it.
        QVERIFY(captured.count() > 0 || captured.wait(5000));
        QCOMPARE(panel->Background().size(), QSize(40, 40));
        QCOMPARE(panel->Background().pixel(5, 5) & 0xFFFFFF,
                 qRgb(200 * 127 / 255 + 128, 128, 128) & 0xFFFFFF);

        // Moved over the blue half: the new background, not the old picture.
        captured.clear();
        // The panel now covers x from 150 to 189, wholly inside the blue half, which starts at
        // 100.
        panel->move(150, 10);
        QVERIFY(captured.wait(5000));
        QCOMPARE(panel->Background().pixel(5, 5) & 0xFFFFFF,
                 qRgb(128, 128, 200 * 127 / 255 + 128) & 0xFFFFFF);

        // Opacity 0: exactly the parent's picture.
        panel->SetOpacity(0);
        // Read without waiting for a signal, so the new opacity must already show in the picture.
        QCOMPARE(panel->Background().pixel(5, 5) & 0xFFFFFF, qRgb(0, 0, 200) & 0xFFFFFF);
        const QImage shot = form.grab().toImage();
        // Point (160, 20) of the form is point (10, 10) of the panel, so this checks what is drawn
        // on screen and not just the stored image.
        QCOMPARE(shot.pixel(160, 20) & 0xFFFFFF, qRgb(0, 0, 200) & 0xFFFFFF);

        // Opacity 255: a plain coloured panel.
        panel->SetColor(QColor(0, 160, 0));
        panel->SetOpacity(255);
        QCOMPARE(form.grab().toImage().pixel(160, 20) & 0xFFFFFF, qRgb(0, 160, 0) & 0xFFFFFF);
    }
};

QTEST_MAIN(TransparentPanelTest)
#include "transparentpanel_qtest.moc"
