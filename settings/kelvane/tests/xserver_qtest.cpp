// Kelvane's lists as a real X server shows them: the pixels on the screen, read back, hold the header
// on its button colour and every row's text on the palette's base colour. The kelvane_tests_xserver
// entry runs this file under xvfb-run; on any other platform it is skipped.
#include "kelvane_helper.h"

#include "settings/kelvane/choosemodefrm.h"
#include "settings/kelvane/mainfrm.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"

#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <map>
#include <memory>

namespace {

const QString ListConnKey = QStringLiteral("Software\\Quor\\Connections");

bool Near(QRgb a, QRgb b, int tolerance = 8)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The grid's stripes are the base colour darkened by a little.
constexpr int StripeTolerance = 32;

// The colour most pixels of the area have, and how many pixels differ from it.
std::pair<QRgb, int> Dominant(const QImage &image, const QRect &area)
{
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) & 0xFFFFFFu];
    QRgb best = 0;
    int most = -1;
    for (const auto &[rgb, n] : counts)
        if (n > most) {
            best = rgb;
            most = n;
        }
    int other = 0;
    for (const auto &[rgb, n] : counts)
        other += Near(rgb, best) ? 0 : n;
    return {best, other};
}

// What is wrong with the list as the screen shows it; empty when the caption band is not dark and
// every row but the current one shows its text on the base colour.
QString ListFault(const TRQGridFrame *frame)
{
    const TAccessibleGrid *grid = frame->Grid();
    const QPoint origin = grid->mapToGlobal(QPoint(0, 0));
    QScreen *screen = grid->screen();
    const QImage image = screen
                             ->grabWindow(0, origin.x() - screen->geometry().x(),
                                          origin.y() - screen->geometry().y(), grid->width(), grid->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32)
                             .scaled(grid->size());
    const QRgb base = QApplication::palette().color(QPalette::Active, QPalette::Base).rgb() & 0xFFFFFFu;
    const QRect header = grid->CellRect(0, 0).adjusted(1, 1, -1, -1);
    const QRgb band = Dominant(image, header).first;
    if (qGray(band) < 64)
        return QStringLiteral("the caption band is drawn in %1").arg(QColor(band).name());
    for (int row = 1; row < frame->RowCount(); ++row) {
        if (row == frame->Row() || frame->Cells(0, row).isEmpty())
            continue;
        const auto [colour, text] = Dominant(image, grid->CellRect(0, row).adjusted(1, 1, -1, -1));
        if (!Near(colour, base, StripeTolerance))
            return QStringLiteral("row %1 is drawn in %2, not the base colour %3")
                .arg(QString::number(row), QColor(colour).name(), QColor(base).name());
        if (text == 0)
            return QStringLiteral("row %1 shows no text").arg(row);
    }
    return {};
}

// The rows below the header that name something (an empty list shows one blank row).
int NamedRows(const TRQGridFrame *frame)
{
    int rows = 0;
    for (int row = 1; row < frame->RowCount(); ++row)
        rows += frame->Cells(0, row).isEmpty() ? 0 : 1;
    return rows;
}

// Waits (bounded) until the list is painted right, and gives the last fault seen.
QString ShownFault(const TRQGridFrame *frame)
{
    QString fault;
    (void)QTest::qWaitFor([&] { return (fault = ListFault(frame)).isEmpty(); }, 5000);
    return fault;
}

void StoreConnections(const QStringList &names)
{
    for (const QString &name : names)
        TKelvaneHives::PutInteger(HKEY_CURRENT_USER,
                                  ListConnKey + "\\" + name + "\\" + name.toLower() + ".example.com", "Port",
                                  14711);
}

} // namespace

class XServerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server: the kelvane_tests_xserver entry runs it under xvfb-run");
    }
    void init() { FHives = std::make_unique<TKelvaneHives>(); }
    void cleanup()
    {
        StopModalWatchers();
        SetUserAdminCheck({});
        FHives.reset();
    }

    void modeDialogList_data()
    {
        QTest::addColumn<QStringList>("connections");
        QTest::newRow("three connections") << QStringList{"Production", "Test", "Training"};
        QTest::newRow("no connection yet") << QStringList{};
    }
    void modeDialogList()
    {
        QFETCH(QStringList, connections);
        StoreConnections(connections);
        SetUserAdminCheck([] { return true; });
        QString fault = QStringLiteral("the mode dialog never showed");
        int rows = -1;
        WhenModal<TFormChooseMode>([&](TFormChooseMode *dlg) {
            QVERIFY(QTest::qWaitForWindowExposed(dlg));
            rows = NamedRows(dlg->cggConfConn);
            fault = ShownFault(dlg->cggConfConn);
            dlg->btnCancel->click();
        });
        TMainFrm frm;
        QVERIFY(frm.Terminated());
        QCOMPARE(rows, int(connections.size()));
        QCOMPARE(fault, QString());
    }

    void mainWindowLists_data()
    {
        QTest::addColumn<QStringList>("connections");
        QTest::newRow("two connections") << QStringList{"Production", "Test"};
        QTest::newRow("no connection yet") << QStringList{};
    }
    void mainWindowLists()
    {
        QFETCH(QStringList, connections);
        StoreConnections(connections);
        SetUserAdminCheck([] { return false; });
        TMainFrm frm;
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        QCOMPARE(NamedRows(frm.cggConnections), int(connections.size()));
        QCOMPARE(ShownFault(frm.cggConnections), QString());
        if (!connections.isEmpty()) {
            // The endpoints of the second connection, with the first row current in the connections.
            frm.SelectConnectionRow(2);
            frm.SelectConnectionRow(1);
            QCOMPARE(ShownFault(frm.cggConnections), QString());
            QCOMPARE(ShownFault(frm.cggDetails), QString());
        }
    }

private:
    std::unique_ptr<TKelvaneHives> FHives;
};

QTEST_MAIN(XServerTest)
#include "xserver_qtest.moc"
