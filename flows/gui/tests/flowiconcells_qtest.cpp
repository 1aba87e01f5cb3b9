// A flow grid's cell with icons at its right end, its column fitted: the text is drawn whole beside the
// icons (neither shortened nor under them), and one pixel less cuts it both in the drawing and in the grid's
// cut-cell check (the fit, the drawing and the check measure the same room), whether the text is left,
// centred or right aligned.
#include "flows/gui/flowimages.h"
#include "shell/kit/tests/drawntexts_helper.h"

#include "base/rqobject.h"

#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

class TFlowIconCellsTest : public QObject
{
    Q_OBJECT

private slots:
    void aFittedCellShowsItsTextBesideItsIcons_data()
    {
        QTest::addColumn<int>("icons");
        QTest::addColumn<int>("align");
        QTest::newRow("no icon") << 0 << int(Qt::AlignLeft);
        QTest::newRow("one icon") << 1 << int(Qt::AlignLeft);
        QTest::newRow("three icons") << 3 << int(Qt::AlignLeft);
        QTest::newRow("two icons, centred") << 2 << int(Qt::AlignHCenter);
        QTest::newRow("two icons, right aligned") << 2 << int(Qt::AlignRight);
    }
    void aFittedCellShowsItsTextBesideItsIcons()
    {
        QFETCH(int, icons);
        QFETCH(int, align);
        const QString text = QStringLiteral("Where the main number enters");
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *grid = new TFlowIconGrid(&form);
        layout->addWidget(grid);
        grid->SetColCount(3);
        grid->SetCaptions({QStringLiteral("ID"), QStringLiteral("Description"), QStringLiteral("Type")});
        grid->SetAlignment(1, Qt::Alignment(align) | Qt::AlignVCenter);
        TRQObject object(QString(), QStringLiteral("Welcome"), nullptr, QStringLiteral("Welcome"), false);
        const int row = grid->AddRow(&object);
        grid->SetCells(0, row, QStringLiteral("1"));
        grid->SetCells(1, row, text);
        grid->SetCells(2, row, QStringLiteral("Start"));
        grid->DrawIcons = [icons](QPainter &Painter, QRect &Rect, int ACol, int, bool Selected) {
            for (int i = 0; ACol == 1 && i < icons; ++i)
                DrawFlowCellIcon(Painter, Rect, Selected, true, i, FlowTypeImages());
        };
        grid->IconsWidth = [icons](int ACol, int) {
            return ACol == 1 ? icons * (FlowTypeImages().ImageSize().width() + 1) : 0;
        };
        form.resize(700, 200);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        grid->FitColumns(true, true);
        const int fitted = grid->ColWidth(1);
        QVERIFY(fitted > 0);
        int col = -1, cutRow = -1;
        QVERIFY2(!grid->FindCutCell(col, cutRow),
                 qPrintable(QStringLiteral("column %1 row %2").arg(col).arg(cutRow)));
        QCOMPARE(CellsNotShownWhole(*grid), QStringList());
        const auto hint = [&] {
            TGridHintInfo info;
            const QRect cell = grid->Grid()->visualRect(grid->Model()->index(row - 1, 1));
            grid->GridHintShow(1, row, cell.center(), info);
            return info.HintStr;
        };
        QCOMPARE(hint(), QString());
        // One pixel less: the drawing shortens the text, the check sees it and the hint shows it whole.
        grid->SetColWidth(1, fitted - 1);
        QCoreApplication::processEvents();
        QVERIFY(grid->FindCutCell(col, cutRow));
        QCOMPARE(col, 1);
        QCOMPARE(cutRow, row);
        QCOMPARE(CellsNotShownWhole(*grid).size(), 1);
        QCOMPARE(hint(), text);
    }
};

QTEST_MAIN(TFlowIconCellsTest)
#include "flowiconcells_qtest.moc"
