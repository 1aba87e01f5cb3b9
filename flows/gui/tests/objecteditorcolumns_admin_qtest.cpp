// The object editors opened from the flow editor in Admin against the test servers with the demo's rows:
// every object of every flow of every area, one after the other as an administrator opens them, on each
// page of its editor no grid cuts a caption or a text in view, and what is found uncut is drawn whole.
#include "objecteditor_helper.h"

#include "flows/gui/assignmentframe.h"
#include "flows/gui/dlgstartform.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/tests/drawntexts_helper.h"

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// The cut texts of the grids shown in Window, each after Where.
inline QStringList CutGridTexts(QWidget &Window, const QString &Where)
{
    QStringList cut;
    for (TRQGridFrame *g : Window.findChildren<TRQGridFrame *>()) {
        if (!g->isVisibleTo(&Window) || g->width() <= 0)
            continue;
        const QString where = Where + QLatin1Char(' ') + g->objectName();
        for (const QString &c : CellsNotShownWhole(*g))
            cut << where + QStringLiteral(" column ") + c;
        int col = -1, row = -1;
        if (g->FindCutCell(col, row))
            cut << where + QStringLiteral(" column %1 row %2: \"%3\" needs %4, has %5")
                               .arg(QString::number(col), QString::number(row), g->Cells(col, row),
                                    QString::number(g->NeededColWidth(col, row, row)),
                                    QString::number(g->ColWidth(col)));
    }
    return cut;
}

class TObjectEditorColumnsAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup() { Bed.EndChecked(); }

    void noEditorCutsACellAtItsOpening()
    {
        QString error;
        QVERIFY2(Bed.Servers->LoadDemoData(&error), qPrintable(error));
        GrantDialogueFlows(Bed, QStringLiteral("own"));
        QVERIFY(Bed.Start());
        QStringList cut, opened;
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            for (const QString &area : ComboItems(Form.AreaFilter->cbOrgArea)) {
                ChooseArea(Form.AreaFilter, area);
                (void)QTest::qWaitFor([&Form] { return Form.rqgFlowsGrid->RQObjects(1) != nullptr; }, 5000);
                for (const QString &flow : GridColumnTexts(*Form.rqgFlowsGrid, 1))
                    for (const QString &name : [&] {
                             Form.rqgFlowsGrid->GoToCell(1, GridRowOf(*Form.rqgFlowsGrid, 1, flow));
                             if (Form.tmrSelDelay->isActive())
                                 Form.tmrSelDelayTimer();
                             return GridColumnTexts(*Form.rqgObjects, 1);
                         }())
                        (void)OpenObjectEditor<TDlgObjBaseForm>(Form, flow, name, [&](TDlgObjBaseForm &Editor) {
                            opened << name;
                            for (QTabWidget *pages : Editor.findChildren<QTabWidget *>())
                                for (int i = 0; i < pages->count(); ++i) {
                                    if (!pages->isTabVisible(i))
                                        continue;
                                    pages->setCurrentIndex(i);
                                    QCoreApplication::processEvents();
                                    cut << CutGridTexts(Editor, QStringLiteral("%1, %2, %3 page %4")
                                                                    .arg(area, flow, name, pages->tabText(i)));
                                }
                            Editor.btnCancel->click();
                        });
            }
        }));
        QVERIFY2(opened.size() >= 10, qPrintable(opened.join(QStringLiteral(", "))));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    // A parameter chosen in the start editor's assignments, the longest one it offers: the row's cells
    // (the parameter, its type) are shown whole without the editor opened again.
    void noCellIsCutAfterAParameterIsChosen()
    {
        QString error;
        QVERIFY2(Bed.Servers->LoadDemoData(&error), qPrintable(error));
        GrantDialogueFlows(Bed, QStringLiteral("own"));
        QVERIFY(Bed.Start());
        QStringList cut;
        QString chosen;
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(OpenObjectEditor<TfrmDlgStart>(
                Form, QStringLiteral("Support line"), QStringLiteral("Support start"), [&](TfrmDlgStart &Editor) {
                    TDlgAssignmentFrame &frame = *Editor.fmeAssignments;
                    TRQGridFrame &g = *frame.rqgAssignments;
                    QVERIFY(g.isVisibleTo(&Editor));
                    const int row = g.RowCount() - 1;
                    QVERIFY(g.RowIsBlank(row));
                    g.Edit(TDlgAssignmentFrame::acParameter, row);
                    QCOMPARE(g.CurrentEditor(), static_cast<QWidget *>(frame.cbParameter));
                    int longest = -1;
                    for (int i = 0; i < frame.cbParameter->count(); ++i)
                        if (longest < 0 || frame.cbParameter->itemText(i).size() >
                                               frame.cbParameter->itemText(longest).size())
                            longest = i;
                    QVERIFY(longest >= 0);
                    chosen = frame.cbParameter->itemText(longest);
                    frame.cbParameter->setCurrentIndex(longest);
                    g.CommitEditor();
                    QCOMPARE(g.Cells(TDlgAssignmentFrame::acParameter, row), chosen);
                    QCoreApplication::processEvents();
                    cut << CutGridTexts(Editor, chosen);
                    Editor.btnCancel->click();
                }));
        }));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }
};

// A desktop's screen: the editors open at the sizes an administrator's screen gives them.
QTEST_MAIN_WRAPPER(TObjectEditorColumnsAdminTest, QTemporaryDir screenDir;
                   qputenv("QT_QPA_PLATFORM", OffscreenDesktopPlatform(screenDir));
                   QApplication app(argc, argv);)
#include "objecteditorcolumns_admin_qtest.moc"
