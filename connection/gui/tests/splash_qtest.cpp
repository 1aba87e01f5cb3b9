#include "connection/gui/splashscreenfrm.h"

#include "base/appinfo.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

class SplashTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FDataHome;

    QString PictureFile() const { return FDataHome.filePath("Quor/Splash.png"); }

private slots:
    void initTestCase()
    {
        QVERIFY(FDataHome.isValid());
        // The user's XDG data folder is the second place a picture file is looked for.
        qputenv("XDG_DATA_HOME", FDataHome.path().toUtf8());
        QVERIFY(QDir().mkpath(FDataHome.filePath("Quor")));
    }

    void cleanup() { QFile::remove(PictureFile()); }

    void lookupOrder()
    {
        const QStringList candidates = TSplashBaseFrm::PictureCandidates();
        QVERIFY(candidates.size() >= 2);
        QCOMPARE(candidates.at(0), QDir(QCoreApplication::applicationDirPath()).filePath("Splash.png"));
        QCOMPARE(candidates.at(1), PictureFile());
    }

    void pictureFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("used");
        QTest::newRow("no file: built-in") << "none" << 0 << false;
        QTest::newRow("400 x 400 ignored") << "png" << 400 << false;
        QTest::newRow("390 x 390 used") << "png" << 390 << true;
        QTest::newRow("389 x 389 ignored") << "png" << 389 << false;
        QTest::newRow("390 x 390 JPEG named .png ignored") << "jpg" << 390 << false;
        QTest::newRow("not a picture ignored") << "text" << 0 << false;
    }

    void pictureFile()
    {
        QFETCH(QString, kind);
        QFETCH(int, size);
        QFETCH(bool, used);
        const QColor marker(12, 200, 34);
        if (kind == "png" || kind == "jpg") {
            QImage picture(size, size, QImage::Format_RGB32);
            picture.fill(marker);
            QVERIFY(picture.save(PictureFile(), kind == "png" ? "PNG" : "JPG"));
        } else if (kind == "text") {
            QFile file(PictureFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
        }
        TSplashScreenFrm frm;
        QCOMPARE(frm.PictureFileUsed(), used);
        QCOMPARE(frm.Picture().size(), QSize(390, 390));
        QCOMPARE(frm.size(), QSize(390, 390));
        QCOMPARE(frm.Picture().pixelColor(195, 150) == marker, used);
        if (used)
            QCOMPARE(frm.PictureFile(), PictureFile());
    }

    void versionAndCopyright()
    {
        TVersionResource resource = TVersionResource::FromBuild("Quor Admin", "Quor administration");
        resource.FileVersion[0] = 7;
        resource.FileVersion[1] = 3;
        resource.FileVersion[2] = 1;
        resource.FileVersion[3] = 2;
        resource.LegalCopyright = QString("\u00A9 Quor AB");
        SetProgramVersionResource(resource);
        ReadAppVersionInfo();
        TSplashScreenFrm frm;
        QCOMPARE(frm.lblVersion->text(), QString("Version 7.3"));
        QCOMPARE(frm.lblCopyright->text(), QString("\u00A9 Quor AB"));
        QCOMPARE(frm.lblVersion->pos(), QPoint(20, 332));
        QCOMPARE(frm.lblCopyright->pos(), QPoint(20, 354));
    }

    void applyMask_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<QRgb>("pixel");
        QTest::addColumn<QRgb>("expected");
        QTest::newRow("0: transparent and black") << 0 << qRgb(200, 100, 50) << qRgba(0, 0, 0, 0);
        QTest::newRow("255: unchanged") << 255 << qRgb(200, 100, 50) << qRgba(200, 100, 50, 255);
        // 200 * 128 / 255 = 100.39, 100 * 128 / 255 = 50.2, 51 * 128 / 255 = 25.6
        QTest::newRow("128: scaled, rounded") << 128 << qRgb(200, 100, 51) << qRgba(100, 50, 26, 128);
        QTest::newRow("1: white") << 1 << qRgb(255, 255, 255) << qRgba(1, 1, 1, 1);
    }

    void applyMask()
    {
        QFETCH(int, mask);
        QFETCH(QRgb, pixel);
        QFETCH(QRgb, expected);
        QImage image(2, 1, QImage::Format_ARGB32);
        image.fill(pixel);
        QImage grey(2, 1, QImage::Format_Grayscale8);
        grey.fill(0);
        grey.scanLine(0)[0] = uchar(mask);
        grey.scanLine(0)[1] = 255;
        const QImage out = TSplashBaseFrm::ApplyMask(image, grey);
        QCOMPARE(out.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(QString::number(out.pixel(0, 0), 16), QString::number(expected, 16));
        QCOMPARE(out.pixel(1, 0), pixel);
    }

    void labelsAreDrawnIntoThePicture()
    {
        TSplashScreenFrm frm;
        frm.lblInfo1Text->setText("Maintenance tonight");
        frm.Render();
        const QImage plain = TSplashBaseFrm::ApplyMask(frm.Picture(), frm.Mask());
        // Somewhere in each visible label's bounds the picture changed; outside them it did not.
        for (QLabel *label : {frm.lblVersion, frm.lblInfo1Text}) {
            bool changed = false;
            for (int y = label->y(); y < label->y() + label->height() && !changed; ++y)
                for (int x = label->x(); x < label->x() + label->width() && !changed; ++x)
                    changed = frm.Offscreen().pixel(x, y) != plain.pixel(x, y);
            QVERIFY2(changed, qPrintable(label->objectName()));
        }
        QCOMPARE(frm.Offscreen().pixel(300, 20), plain.pixel(300, 20));
        // The mask's transparent corner.
        QCOMPARE(qAlpha(frm.Offscreen().pixel(0, 0)), 0);
        QCOMPARE(qAlpha(frm.Offscreen().pixel(195, 195)), 255);

        frm.lblInfo1Text->hide();
        frm.Render();
        bool anyChange = false;
        for (int y = 251; y < 273 && !anyChange; ++y)
            for (int x = 20; x < 370 && !anyChange; ++x)
                anyChange = frm.Offscreen().pixel(x, y) != plain.pixel(x, y);
        QVERIFY(!anyChange);
    }

    void shownWindowIsThePicture()
    {
        TSplashScreenFrm frm;
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        const QImage shown = frm.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(shown.size(), frm.Offscreen().size());
        QCOMPARE(shown.pixel(195, 150), frm.Offscreen().pixel(195, 150));
        // A version label painting itself would cover the picture with its own background.
        QCOMPARE(shown.pixel(frm.lblVersion->x() + 1, frm.lblVersion->y() + 1),
                 frm.Offscreen().pixel(frm.lblVersion->x() + 1, frm.lblVersion->y() + 1));
    }

    void leftClickCloses_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("closes");
        QTest::newRow("left") << int(Qt::LeftButton) << true;
        QTest::newRow("right") << int(Qt::RightButton) << false;
    }

    void leftClickCloses()
    {
        QFETCH(int, button);
        QFETCH(bool, closes);
        TSplashScreenFrm frm;
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        // On a label as well: labels let clicks through to the picture.
        QTest::mouseClick(frm.windowHandle(), Qt::MouseButton(button), {},
                          frm.lblVersion->geometry().center());
        QCOMPARE(frm.isVisible(), !closes);
    }
};

QTEST_MAIN(SplashTest)
#include "splash_qtest.moc"
