// The flow editor at the size it starts with on an administrator's screen, in Admin against the test
// servers with the demo's rows: whichever flow of whichever area it shows, no grid of it (the objects,
// the access numbers) cuts a caption or a text in view, the texts read only when their rows are drawn
// included, what is found uncut is drawn whole beside the icons of its cell, and every grid shows all its
// columns without scrolling sideways.
#include "flowwindow_helper.h"
#include "objecteditor_helper.h"

#include "flows/gui/dialoguefrm.h"
#include "flows/gui/flowimages.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/tests/drawntexts_helper.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TFlowObjectColumnsAdminTest : public QObject
{
    Q_OBJECT
    TAdminStartBed Bed;

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup() { Bed.EndChecked(); }

    void noObjectCellIsCutAtTheStartingSize()
    {
        QString error;
        QVERIFY2(Bed.Servers->LoadDemoData(&error), qPrintable(error));
        GrantDialogueFlows(Bed, QStringLiteral("own"));
        Bed.ExtraArguments = QStringList{QStringLiteral("-t"), QStringLiteral("T-4711")};
        QVERIFY(Bed.Start());
        QStringList cut, shown;
        QVERIFY(RunInDialogueFrm(Bed, [&](TDialogueFrm &Form) {
            TFlowIconGrid &grid = *Form.rqgObjects;
            for (const QString &area : ComboItems(Form.AreaFilter->cbOrgArea)) {
                ChooseArea(Form.AreaFilter, area);
                (void)QTest::qWaitFor([&Form] { return Form.rqgFlowsGrid->RQObjects(1) != nullptr; }, 5000);
                for (const QString &flow : GridColumnTexts(*Form.rqgFlowsGrid, 1)) {
                    Form.rqgFlowsGrid->GoToCell(1, GridRowOf(*Form.rqgFlowsGrid, 1, flow));
                    if (Form.tmrSelDelay->isActive())
                        Form.tmrSelDelayTimer();
                    shown << flow;
                    // The rows in view are drawn, and what they queue is read.
                    for (int pass = 0; pass < 2; ++pass) {
                        QCoreApplication::processEvents();
                        (void)grid.Grid()->viewport()->grab();
                        while (!Form.PendingLoads().isEmpty())
                            Form.tmrLoadTimer();
                    }
                    for (TRQGridFrame *g : Form.findChildren<TRQGridFrame *>()) {
                        if (!g->isVisibleTo(&Form))
                            continue;
                        const QString where = QStringLiteral("%1x%2 %3, %4 %5")
                                                  .arg(Form.width())
                                                  .arg(Form.height())
                                                  .arg(area, flow, g->objectName());
                        // Every grid (the objects, the access numbers and their assignments) shows all its
                        // columns.
                        if (const int missing = g->MissingWidth(); missing > 0)
                            cut << where +
                                       QStringLiteral(" lacks %1 pixels to show its columns").arg(missing);
                        // What the check finds uncut is drawn whole (beside the icons of its cell).
                        for (const QString &c : CellsNotShownWhole(*g))
                            cut << where + QStringLiteral(" column ") + c;
                        int col = -1, row = -1;
                        if (g->FindCutCell(col, row))
                            cut << where + QStringLiteral(" column %1 row %2: \"%3\" needs %4, has %5")
                                               .arg(QString::number(col), QString::number(row),
                                                    g->Cells(col, row),
                                                    QString::number(g->NeededColWidth(col, row, row)),
                                                    QString::number(g->ColWidth(col)));
                    }
                }
            }
        }));
        QVERIFY2(shown.size() >= 5, qPrintable(shown.join(QStringLiteral(", "))));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // A name or a description an object's editor made longer than its column: after OK the objects grid
    // shows it whole, without the window opened again.
    void anEditorsLongerTextIsShownWholeAfterOK_data()
    {
        QTest::addColumn<int>("column");
        QTest::newRow("the name") << 1;
        QTest::newRow("the description") << 4;
    }
    void anEditorsLongerTextIsShownWholeAfterOK()
    {
        QFETCH(int, column);
        QString error;
        QVERIFY2(Bed.Servers->LoadDemoData(&error), qPrintable(error));
        GrantDialogueFlows(Bed, QStringLiteral("own"));
        QVERIFY(Bed.Start());
        QString text = QStringLiteral("Greets every caller of the support line before the queue choice");
        QStringList cut;
        QVERIFY(RunInDialogueFrm(Bed, [&](TDialogueFrm &Form) {
            QVERIFY(OpenObjectEditor<TDlgObjBaseForm>(
                Form, QStringLiteral("Support line"), QStringLiteral("Support start"), [&](TDlgObjBaseForm &Editor) {
                    if (column == 1) {
                        // As much of it as the name takes.
                        Editor.edtName->setText(text);
                        text = Editor.edtName->text();
                    }
                    else
                        Editor.memDescription->setPlainText(text);
                    Editor.btnOK->click();
                    QVERIFY(!Editor.isVisible());
                }));
            TFlowIconGrid &grid = *Form.rqgObjects;
            const int row = GridRowOf(grid, column, text);
            QVERIFY(row > 0);
            QCoreApplication::processEvents();
            (void)grid.Grid()->viewport()->grab();
            if (const int needed = grid.NeededColWidth(column, row, row); needed > grid.ColWidth(column))
                cut << QStringLiteral("needs %1, has %2").arg(needed).arg(grid.ColWidth(column));
            for (const QString &c : CellsNotShownWhole(grid))
                cut << c;
        }));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }
};

// A desktop's screen: the starting size is judged against what an administrator's screen offers.
QTEST_MAIN_WRAPPER(TFlowObjectColumnsAdminTest, QTemporaryDir screenDir;
                   qputenv("QT_QPA_PLATFORM", OffscreenDesktopPlatform(screenDir));
                   QApplication app(argc, argv);)
#include "flowobjectcolumns_admin_qtest.moc"
