// The product-versions window against the test servers' REST gateway: both lists as the server
// gives them, an empty history, and a failed load that raises out of the window's creation.
#include "shell/admin/productversions.h"

#include "base/exceptions.h"
#include "shell/kit/gridframe.h"
#include "testserver/gatewaytestbed.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTest>

// Each test runs on a fresh bed and connection from init, builds the window on the stack and
// compares its two grids with rows fetched by calling the same procedures on the bed's host.
// Expected and Shown bring both sides to one form, a list of four-text rows, so a plain QCOMPARE
// covers content and order. The window loads in its constructor, so data changes and injected
// faults have to be in place before it is built.
class TProductVersionsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TGatewayTestBed> FBed;
    std::unique_ptr<TVQConnection> FConnection;

    // The rows of one procedure as product, version, first detected, last detected (the grid's order).
    QList<QStringList> Expected(const QString &procedure)
    {
        // Asks the host itself and not FConnection, so the expectation does not pass through the
        // code under test.
        const TSpResult r = FBed->Host().Call(TSpCall{procedure, {}, {}, {}}, TSpSession{TestBedUser, TestBedCompany});
        QList<QStringList> rows;
        for (const QJsonValue &v : r.Rows) {
            const QJsonArray a = v.toArray();
            // Columns: product_name, product_version, last_detected_time, first_detected_time.
            rows << QStringList{a.at(0).toString(), a.at(1).toString(), a.at(3).toString(), a.at(2).toString()};
        }
        return rows;
    }
    static QList<QStringList> Shown(const TRQGridFrame *grid)
    {
        QList<QStringList> rows;
        for (int r = 1; r < grid->RowCount(); ++r) {
            if (!grid->RQObjects(r))
                continue; // an empty ending row
            QStringList cells;
            for (int c = 0; c < grid->ColCount(); ++c)
                cells << grid->Cells(c, r);
            rows << cells;
        }
        return rows;
    }

private slots:
    void init()
    {
        FBed = std::make_unique<TGatewayTestBed>();
        QVERIFY(FBed->IsListening());
        FConnection = FBed->Connect();
    }
    void cleanup()
    {
        // The connection goes before the bed that made it, the reverse of init.
        FConnection.reset();
        FBed.reset();
    }

    void showsTheCurrentVersionsAndTheHistory()
    {
        TProductVersionFrm frm(nullptr, FConnection.get());
        QCOMPARE(frm.windowTitle(), QStringLiteral("Product versions"));
        QCOMPARE(frm.minimumSize(), QSize(602, 200));
        QCOMPARE(frm.pgcTabs->count(), 2);
        QCOMPARE(frm.pgcTabs->currentIndex(), 0);
        QCOMPARE(frm.pgcTabs->tabText(0), QStringLiteral("Versions most recently used"));
        QCOMPARE(frm.pgcTabs->tabText(1), QStringLiteral("Product history"));
        // isVisibleTo tells whether the button would show if the window did; the window is never
        // shown here, so isVisible would be false for both buttons.
        QVERIFY(!frm.btnCancel->isVisibleTo(&frm));
        QVERIFY(frm.btnOK->isVisibleTo(&frm));
        const QStringList captions{"Component", "Version", "First used", "Most recently used"};
        for (TRQGridFrame *grid : {frm.cggVersions, frm.cggHistory}) {
            QCOMPARE(grid->ColCount(), 4);
            for (int c = 0; c < 4; ++c)
                QCOMPARE(grid->Captions(c), captions.at(c));
            QVERIFY(grid->Elastic(3) > 0);
            QVERIFY(grid->Elastic(0) == 0);
        }
        const QList<QStringList> current = Expected(QStringLiteral("ProductVersionGetCurrent"));
        const QList<QStringList> history = Expected(QStringLiteral("ProductVersionGetHistory"));
        // These two guards give the comparison its force: empty lists would match trivially, and
        // with equal sizes a window that filled both grids from one procedure might pass.
        QVERIFY(!current.isEmpty());
        QVERIFY(history.size() > current.size());
        // Every row of the server, in the order of the version lists (by product and version).
        for (const auto &[grid, rows] : {std::pair{frm.cggVersions, current}, std::pair{frm.cggHistory, history}}) {
            const QList<QStringList> shown = Shown(grid);
            QList<QStringList> expected = rows;
            // The key is product and version joined without a separator and compared as text,
            // ignoring case: "Core10" sorts before "Core9". Keys have to be distinct, since
            // std::sort leaves equal ones in no fixed order.
            std::sort(expected.begin(), expected.end(), [](const QStringList &a, const QStringList &b) {
                return QString::compare(a.at(0) + a.at(1), b.at(0) + b.at(1), Qt::CaseInsensitive) < 0;
            });
            QCOMPARE(shown, expected);
        }
        // Each row keeps its version object, named after product and version.
        const QStringList top = Shown(frm.cggVersions).first();
        auto *first = dynamic_cast<TProductVersion *>(frm.cggVersions->RQObjects(1));
        QVERIFY(first != nullptr);
        QCOMPARE(first->DBName(), top.at(0) + top.at(1));
        QCOMPARE(first->GuiName(), top.at(0) + top.at(1));
        QCOMPARE(first->FirstDetectedTime, top.at(2));
        QCOMPARE(first->LastDetectedTime, top.at(3));
        QCOMPARE(frm.cggVersions->Row(), 1);
    }

    void anEmptyHistoryIsNoError()
    {
        // Emptied before the window is built, because its constructor does the reading. An
        // exception from a load without rows would escape the test and fail it.
        FBed->Host().Exec(QStringLiteral("DELETE FROM product_version"));
        TProductVersionFrm frm(nullptr, FConnection.get());
        QVERIFY(Shown(frm.cggVersions).isEmpty());
        QVERIFY(Shown(frm.cggHistory).isEmpty());
    }

    void aFailedLoadRaises_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::newRow("current") << QStringLiteral("ProductVersionGetCurrent");
        QTest::newRow("history") << QStringLiteral("ProductVersionGetHistory");
    }
    void aFailedLoadRaises()
    {
        QFETCH(QString, procedure);
        TSpFault fault;
        fault.ResultCode = 2000;
        // The fault is tied to one procedure name, so each data row breaks one list while the
        // other can still be read.
        FBed->Host().InjectFault(procedure, fault);
        // Without this flag a constructor that raised nothing would skip the catch block and its
        // checks, and the test would pass.
        bool raised = false;
        try {
            TProductVersionFrm frm(nullptr, FConnection.get());
        } catch (const ERQDatabaseException &e) {
            raised = true;
            QCOMPARE(e.ErrorCode(), 2000);
            QCOMPARE(e.SPName(), procedure);
            QCOMPARE(e.Message(), QStringLiteral("The database is currently blocked due to maintenance."));
        }
        QVERIFY(raised);
        // The other list alone loads as before.
        FBed->Host().ClearFaults();
        // Reads over the same connection that carried the failed call, so the failure must not
        // have left it unusable.
        QVERIFY(!TLatestVersionList(FConnection.get()).IsEmpty());
    }
};

QTEST_MAIN(TProductVersionsTest)
#include "productversions_qtest.moc"
