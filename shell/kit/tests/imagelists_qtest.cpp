/*
 * Checks the picture lists of TIconList, the choice of service icons and the drag cursor. QtTest
 * runs a test once for each row of its _data function. The expected numbers in the service table
 * are positions in the "icons" list, so the order of names checked by the first test also decides
 * which picture the second one means. Both fetch their lists through IconList(), and
 * cleanupTestCase frees them at the end.
 */
#include "imagelists.h"

#include <QImage>
#include <QtTest>

class ImageListsTest : public QObject
{
    Q_OBJECT

private slots:
    void listsHaveTheirItemsAndSizes_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("misc") << "misc" << QSize(16, 16)
                              << QStringList{"239", "154", "shiny ticket", "141", "141_2b", "propagate"};
        QTest::newRow("hint") << "hint" << QSize(9, 9) << QStringList{"408", "407", "219_c_9x9", "220"};
        // Names need not be unique: "63" stands at positions 5 and 6. A picture is therefore
        // identified by its position, and inserting a name here shifts the numbers that
        // serviceIcons_data expects.
        QTest::newRow("icons") << "icons" << QSize(16, 16)
                               << QStringList{"73", "68",  "69",  "61",  "62",  "63",  "63", "66", "72",
                                              "99", "106", "100", "171", "209", "102", "75", "77", "79"};
        QTest::newRow("splitter") << "splitter" << QSize(3, 30)
                                  << QStringList{"splitter arrows-0-0", "splitter arrows-1-0"};
        QTest::newRow("tab") << "tab" << QSize(4, 12) << QStringList{"154_4x12"};
        QTest::newRow("actions") << "actions" << QSize(16, 16)
                                 << QStringList{"200_Copy",  "201_Cut",  "202_Del",      "203_Undo",
                                                "204_Paste", "206_Find", "206_FindNext", "208_Print",
                                                "209_Open",  "210_Save"};
        QTest::newRow("countries") << "countries" << QSize(16, 16)
                                   << QStringList{"flag",
                                                  "Bosna_i_Hercegovina BA 387",
                                                  "Danmark DK 45",
                                                  QString::fromUtf8("F\u00E6r\u00F8erne FO 298"),
                                                  QString::fromUtf8("\u00CDsland IS 354"),
                                                  "Latvija LV 371",
                                                  "Lietuva LT 370",
                                                  "Norge NO 47",
                                                  "Polska PL 48",
                                                  "Suomi FI 358",
                                                  "Sverige SE 46",
                                                  "Eesti EE 372",
                                                  QString::fromUtf8("T\u00FCrkiye TR 90"),
                                                  "Deutschland DE 49"};
    }

    void listsHaveTheirItemsAndSizes()
    {
        QFETCH(QString, list);
        QFETCH(QSize, size);
        QFETCH(QStringList, names);
        TIconList *icons = IconList();
        const QHash<QString, const TImageList *> lists{
            {"misc", &icons->ilMisc16x16},    {"hint", &icons->ilHintIcons},
            {"icons", &icons->ilIcons},       {"splitter", &icons->ilVSplitterArrows},
            {"tab", &icons->ilTabSignal},     {"actions", &icons->ilStdAct},
            {"countries", &icons->pilCountry}};
        // A row whose name is not in the table gives a null pointer, which the next check reports
        // before it could be dereferenced.
        const TImageList *l = lists.value(list);
        QVERIFY(l);
        QCOMPARE(l->ImageSize(), size);
        QCOMPARE(l->Names(), names);
        for (int i = 0; i < l->Count(); ++i) {
            const QImage img = l->Image(i).toImage();
            QCOMPARE(img.size(), size);
            // A picture of the right size could still be empty, so at least one pixel must not be
            // fully transparent. Both loops end at the first such pixel.
            bool drawn = false;
            for (int y = 0; y < img.height() && !drawn; ++y)
                for (int x = 0; x < img.width() && !drawn; ++x)
                    drawn = qAlpha(img.pixel(x, y)) > 0;
            QVERIFY2(drawn, qPrintable(names[i]));
        }
        // One past the last index must give a null picture.
        QVERIFY(l->Image(l->Count()).isNull());
    }

    void serviceIcons_data()
    {
        QTest::addColumn<int>("media");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("distribution");
        QTest::addColumn<int>("icon");  // index of the icon's image, -1 for none
        QTest::addColumn<int>("image"); // GetServiceImageIndex
        // Rows with the same number in parentheses expect the same icon: the three with (10) give
        // 15 and the three with (15) give 3, although their inputs differ.
        QTest::newRow("voice in (0)") << 1 << 1 << 0 << 5 << 5;
        QTest::newRow("voice in, dist 2 (1)") << 2 << 1 << 2 << 7 << 7;
        // The two lookups differ here: the icon is the picture at 6, but the image index is -1.
        // One cannot be replaced by the other.
        QTest::newRow("voice in, dist 5 (4)") << 1 << 1 << 5 << 6 << -1;
        QTest::newRow("voice out (5)") << 1 << 2 << 0 << 8 << 8;
        QTest::newRow("voice both (10)") << 1 << 3 << 0 << 15 << 15;
        QTest::newRow("media 6 (10)") << 6 << 1 << 0 << 15 << 15;
        QTest::newRow("media 6, both (10)") << 6 << 3 << 0 << 15 << 15;
        QTest::newRow("media 6, out (15)") << 6 << 2 << 0 << 3 << 3;
        QTest::newRow("media 3 (15)") << 3 << 1 << 0 << 3 << 3;
        QTest::newRow("media 5 (30)") << 5 << 1 << 0 << 1 << 1;
        QTest::newRow("media 5 dist 2 (31)") << 5 << 1 << 2 << 2 << 2;
        QTest::newRow("direction 9 ends (15)") << 3 << 9 << 3 << 3 << 3;
        QTest::newRow("media without icon") << 4 << 1 << 0 << -1 << -1;
        QTest::newRow("number without icon (2)") << 1 << 1 << 3 << -1 << -1;
    }

    void serviceIcons()
    {
        QFETCH(int, media);
        QFETCH(int, direction);
        QFETCH(int, distribution);
        QFETCH(int, icon);
        QFETCH(int, image);
        TIconList *icons = IconList();
        const QIcon *got = icons->GetServiceIcon(media, direction, distribution);
        if (icon < 0) {
            QVERIFY(!got);
        } else {
            QVERIFY(got);
            // QImage also compares the pixel format, so both sides are brought to ARGB32 first;
            // otherwise equal pictures could count as different.
            QCOMPARE(got->pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
                     icons->ilIcons.Image(icon).toImage().convertToFormat(QImage::Format_ARGB32));
        }
        QCOMPARE(icons->GetServiceImageIndex(media, direction, distribution), image);
    }

    void dragCopyCursor()
    {
        // Without an installed cursor, ScreenCursor falls back to the arrow. The test needs this
        // starting state, and the release at the end restores it.
        QVERIFY(!HasScreenCursor(crDragCopy));
        QCOMPARE(ScreenCursor(crDragCopy).shape(), Qt::ArrowCursor);
        InstallDragCopyCursor();
        QVERIFY(HasScreenCursor(crDragCopy));
        const QCursor c = ScreenCursor(crDragCopy);
        QCOMPARE(c.shape(), Qt::BitmapCursor);
        QCOMPARE(c.pixmap().size(), QSize(32, 32));
        ReleaseDragCopyCursor();
        QVERIFY(!HasScreenCursor(crDragCopy));
    }

    // QtTest calls this once, after the last test and while the application object still exists,
    // which pixmaps need.
    void cleanupTestCase() { FreeIconList(); }
};

QTEST_MAIN(ImageListsTest)
#include "imagelists_qtest.moc"
