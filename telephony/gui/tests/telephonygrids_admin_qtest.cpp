// What the grids of the telephony and service-node windows share, inside Admin on the demo's rows, logged
// in with elevated access: a stored row deleted with the grid's Delete keeps its row until OK and is drawn
// in the deleted state (text colour and locked cells), in every grid whose deletions wait for the save; an
// address column opens its mask editor wide enough for a whole address.
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/ipv4edit.h"
#include "telephony/gui/tests/servicenodetest_helper.h"

#include <QComboBox>
#include <QDialog>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The first row whose object the servers hold and the window lets be deleted, or -1.
int FirstStoredRow(TRQGridFrame *Grid)
{
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r) {
        const TRQObject *obj = Grid->RQObjects(r);
        if (!obj || obj->IsNew() || obj->IsDeleted())
            continue;
        TDelAction action = daMark;
        if (Grid->OnDel())
            Grid->OnDel()(Grid, r, true, action);
        if (action != daNone)
            return r;
    }
    return -1;
}

} // namespace

class TTelephonyGridsTest : public TServiceNodeTestBase
{
    Q_OBJECT
    TAdminStartBed FBed;

    TAdminStartBed &StartBed() override { return FBed; }

private slots:
    void init()
    {
        Elevate();
        QCOMPARE(FBed.StartOnDemoData(), QString());
    }

    void aDeletedRowIsDrawnDeleted_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("grid");
        QTest::newRow("servers") << "actSnServers"
                                 << "rqgSvr";
        QTest::newRow("gateways") << "actSnGateways"
                                  << "rqgGW";
        QTest::newRow("accounts") << "actSnAccounts"
                                  << "rqgAppSrv";
        QTest::newRow("ivr accounts") << "actSnAccounts"
                                      << "rqgIVR";
        QTest::newRow("routings") << "actSnRouting"
                                  << "rqgItems";
        QTest::newRow("call parameters") << "actSnParams"
                                         << "rqgParams";
        QTest::newRow("automatic services") << "actSnAS"
                                            << "rqgSvc";
        QTest::newRow("side exits") << "actSnSideExits"
                                    << "rqgExits";
        QTest::newRow("routing strategies") << "actSnStrategies"
                                            << "rqgStrategies";
        QTest::newRow("sip trunks") << "actSipTrunks"
                                    << "rqgSip";
        QTest::newRow("direct routing") << "actDirectRouting"
                                        << "rqgRows";
        QTest::newRow("query-call urls") << "actQueryCallUrls"
                                         << "rqgUrls";
        QTest::newRow("extensions") << "actExtentions"
                                    << "sgDn";
    }

    void aDeletedRowIsDrawnDeleted()
    {
        QFETCH(QString, action);
        QFETCH(QString, grid);
        QString problem = QStringLiteral("not opened");
        const bool opened = RunInActionWindow<QDialog>(*FBed.Main, action, [&](QDialog &Form) {
            auto *g = Form.findChild<TRQGridFrame *>(grid);
            if (!g) {
                problem = QStringLiteral("no grid");
                return;
            }
            const int row = FirstStoredRow(g);
            if (row < 0) {
                problem = QStringLiteral("no stored row");
                return;
            }
            const TRQObject *obj = g->RQObjects(row);
            g->GoToCell(0, row);
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            g->ExecuteDelete();
            QApplication::processEvents();
            const int now = g->RowOf(obj);
            int scheme = 0, text = 0;
            if (now >= TRQGridFrame::FixedRows())
                g->CellLook(0, now, scheme, text);
            if (now < TRQGridFrame::FixedRows() || !obj->IsDeleted())
                problem = QStringLiteral("the row left before the save");
            else if (text != gtsDeleted || scheme != gcsReadOnly)
                problem = QStringLiteral("drawn with text state %1, scheme %2").arg(text).arg(scheme);
            else
                problem.clear();
            // Closed without saving.
            MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::No});
        });
        QVERIFY2(opened, qPrintable(action));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // At the starting size, the address cell's editor shows the widest address without scrolling it.
    void theAddressEditorShowsAWholeAddress_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("col");
        QTest::newRow("servers") << "actSnServers"
                                 << "rqgSvr" << 3;
        QTest::newRow("gateways") << "actSnGateways"
                                  << "rqgGW" << 3;
    }
    void theAddressEditorShowsAWholeAddress()
    {
        QFETCH(QString, action);
        QFETCH(QString, grid);
        QFETCH(int, col);
        QString problem = QStringLiteral("not opened");
        const bool opened = RunInActionWindow<QDialog>(*FBed.Main, action, [&](QDialog &Form) {
            auto *g = Form.findChild<TRQGridFrame *>(grid);
            const int row = g ? FirstStoredRow(g) : -1;
            if (row < 0) {
                problem = QStringLiteral("no stored row");
                return;
            }
            g->GoToCell(col, row);
            g->Edit(col, row);
            QApplication::processEvents();
            auto *ed = qobject_cast<TIPv4Edit *>(g->CurrentEditor());
            if (!ed) {
                problem = QStringLiteral("no address editor");
                return;
            }
            // The cursor at the end stands where it stands in an editor with room to spare.
            const auto cursorAtEnd = [](TIPv4Edit &Edit) {
                Edit.SetAddress(QStringLiteral("255.255.255.255"));
                Edit.setCursorPosition(int(Edit.displayText().size()));
                QApplication::processEvents();
                return Edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
            };
            TIPv4Edit roomy(&Form);
            roomy.setFont(ed->font());
            roomy.setGeometry(0, 0, 1000, ed->height());
            roomy.show();
            const int expected = cursorAtEnd(roomy);
            const int shown = cursorAtEnd(*ed);
            if (shown != expected)
                problem = QStringLiteral("the address is scrolled: cursor at %1, not %2, editor %3 px")
                              .arg(shown)
                              .arg(expected)
                              .arg(ed->width());
            else
                problem.clear();
            g->HideEditor();
            MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::No});
        });
        QVERIFY2(opened, qPrintable(action));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // Each demo trunk chosen in turn: its options and billing numbers show with no caption or cell cut (on a
    // screen too narrow for both grids, the last column may be short).
    void everyTrunksDetailsShowWhole()
    {
        QStringList cut;
        const bool opened =
            RunInActionWindow<QDialog>(*FBed.Main, QStringLiteral("actSipTrunks"), [&](QDialog &Form) {
                QVERIFY(QTest::qWaitForWindowExposed(&Form));
                auto *trunks = Form.findChild<TRQGridFrame *>(QStringLiteral("rqgSip"));
                QVERIFY(trunks);
                for (int r = TRQGridFrame::FixedRows(); r < trunks->RowCount(); ++r) {
                    if (!trunks->RQObjects(r))
                        continue;
                    trunks->GoToCell(1, r);
                    QApplication::processEvents();
                    for (const char *name : {"rqgOpt", "rqgBilling"}) {
                        auto *g = Form.findChild<TRQGridFrame *>(QLatin1String(name));
                        int col = -1, row = -1;
                        // Only a window as wide as the screen may leave the last column short.
                        const bool screenWide =
                            Form.frameGeometry().width() >= Form.screen()->availableGeometry().width();
                        if (g && g->FindCutCell(col, row) && !(screenWide && col == g->ColCount() - 1))
                            cut << QStringLiteral("%1 on %2: column %3 row %4 \"%5\"")
                                       .arg(QLatin1String(name), trunks->Cells(1, r))
                                       .arg(col)
                                       .arg(row)
                                       .arg(g->Cells(col, row));
                    }
                }
                MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::No});
            });
        QVERIFY(opened);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }

    // SIP trunks opened again on the demo's trunks: the window, the trunk grid and the details keep the sizes
    // of the first opening, and no trunk's text is cut.
    void theTrunksKeepTheirRoomWhenReopened()
    {
        QList<QSize> sizes;
        QList<QList<int>> splits;
        QStringList cut;
        for (int round = 0; round < 3; ++round) {
            const bool opened =
                RunInActionWindow<QDialog>(*FBed.Main, QStringLiteral("actSipTrunks"), [&](QDialog &Form) {
                    QVERIFY(QTest::qWaitForWindowExposed(&Form));
                    SettleEvents();
                    auto *trunks = Form.findChild<TRQGridFrame *>(QStringLiteral("rqgSip"));
                    auto *split = Form.findChild<QSplitter *>(QStringLiteral("sptDetails"));
                    QVERIFY(trunks && split);
                    sizes << Form.size();
                    splits << split->sizes();
                    int col = -1, row = -1;
                    if (trunks->FindCutCell(col, row))
                        cut << QStringLiteral("round %1: column %2 row %3 \"%4\"")
                                   .arg(round)
                                   .arg(col)
                                   .arg(row)
                                   .arg(trunks->Cells(col, row));
                    MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::No});
                });
            QVERIFY(opened);
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
        for (int round = 1; round < sizes.size(); ++round) {
            QCOMPARE(sizes.at(round), sizes.first());
            QCOMPARE(splits.at(round), splits.first());
        }
    }

    // Each demo area chosen in turn in the locations window: the extension locations show with no caption or
    // cell cut, and without scrolling sideways unless the window fills the screen.
    void everyAreasLocationsShowWhole()
    {
        QStringList cut;
        const bool opened = RunInActionWindow<QDialog>(
            *FBed.Main, QStringLiteral("actLocationAndAccess"), [&](QDialog &Form) {
                QVERIFY(QTest::qWaitForWindowExposed(&Form));
                auto *filter = Form.findChild<TAreaFilterFrame *>(QStringLiteral("AreaFilter1"));
                auto *g = Form.findChild<TRQGridFrame *>(QStringLiteral("sgLocations"));
                QVERIFY(filter && g);
                QStringList areas;
                for (int i = 0; i < filter->cbOrgArea->count(); ++i)
                    areas << filter->cbOrgArea->itemText(i);
                for (const QString &area : areas) {
                    MessageBoxHook::SetNextAnswers({QMessageBox::No});
                    ChooseArea(filter, area);
                    QApplication::processEvents();
                    const bool screenWide =
                        Form.frameGeometry().width() >= Form.screen()->availableGeometry().width();
                    int col = -1, row = -1;
                    if (g->FindCutCell(col, row))
                        cut << QStringLiteral("%1: column %2 row %3").arg(area).arg(col).arg(row);
                    if (g->MissingWidth() > 0 && !screenWide)
                        cut << QStringLiteral("%1: lacks %2 px").arg(area).arg(g->MissingWidth());
                }
                MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::No});
            });
        QVERIFY(opened);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }
};

// A desktop's screen: the windows' widths are judged against what an administrator's screen offers.
QTEST_MAIN_WRAPPER(TTelephonyGridsTest, QTemporaryDir screenDir;
                   qputenv("QT_QPA_PLATFORM", OffscreenDesktopPlatform(screenDir));
                   QApplication app(argc, argv);)
#include "telephonygrids_admin_qtest.moc"
