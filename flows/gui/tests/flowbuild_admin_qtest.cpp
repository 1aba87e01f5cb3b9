// A flow built in the flow editor the way an administrator builds one, in Admin against the test servers:
// new objects made from the objects grid's Add, their editors' Apply and OK, and what the server and the
// grids hold afterwards.
#include "flowwindow_helper.h"
#include "objecteditor_helper.h"
#include "billingline_helper.h"
#include "base/logger.h"

#include "flows/dialogflow.h"
#include "flows/gui/menuforms.h"
#include "flows/gui/selectflowobjtypeform.h"
#include "flows/menuobject.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

class TFlowBuildAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    bool StartElevated()
    {
        GrantDialogueFlows(Bed, QStringLiteral("own"));
        QString error;
        if (!Bed.Servers->LoadDemoData(&error)) {
            qWarning() << error;
            return false;
        }
        Bed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
        return Bed.Start();
    }
    static void SelectFlow(TDialogueFrm &Form, const QString &Flow)
    {
        Form.rqgFlowsGrid->GoToCell(1, GridRowOf(*Form.rqgFlowsGrid, 1, Flow));
        if (Form.tmrSelDelay->isActive())
            Form.tmrSelDelayTimer();
    }
    // The objects grid's Add with the chosen type, Inside run on the new object's editor (of type T).
    template <class T> static bool AddNewObject(TDialogueFrm &Form, int Type, const std::function<void(T &)> &Inside)
    {
        TRQGridFrame &grid = *Form.rqgObjects;
        bool shown = false;
        const bool chooser = RunInEditor<TSelectFlowObjTypeForm>(
            [&] {
                TAddAction action = aaInsert;
                grid.OnAdd()(&grid, grid.Row(), false, action);
            },
            [&](TSelectFlowObjTypeForm &Chooser) {
                Chooser.cbObjType->setCurrentIndex(Chooser.cbObjType->findData(Type));
                WhenShown<T>([&](T &Editor) {
                    shown = true;
                    Inside(Editor);
                });
                Chooser.btnOK->click();
            });
        return chooser && shown;
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup() { Bed.EndChecked(); }

    // The start on the demo's rows and the opening of the flow editor log no error: an error entry is for
    // the administrator to look at, never routine.
    void aDemoStartLogsNoError()
    {
        QVERIFY(StartElevated());
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) { QVERIFY(Form.rqgFlowsGrid->RowCount() > 1); }));
        TRQLogger *log = MyLog();
        QVERIFY(log);
        QFile file(log->FileName());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(log->FileName()));
        const QString text = log->LogBuffer() + QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(QStringLiteral("<Loglevel>")));
        QStringList errors;
        for (const QString &entry : text.split(QStringLiteral("<Loglevel>: ")))
            if (entry.startsWith(QLatin1String("ERROR")))
                errors << entry.simplified();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    }

    // A new menu object's Apply stores it with its outlets; the exits grid then shows the outlets the save
    // left, so a click on any of its rows (and the repaint) reads live outlets; OK after that adds nothing.
    void newMenuAppliedThenItsExitsClicked()
    {
        QVERIFY(StartElevated());
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            SelectFlow(Form, Form.rqgFlowsGrid->Cells(1, 1));
            bool applied = false;
            QVERIFY(AddNewObject<TfrmDialogMenu>(Form, fotMenu, [&](TfrmDialogMenu &Editor) {
                Editor.pcPages->setCurrentWidget(Editor.tabExits);
                TDlgObjMenuExitsFrame &exits = *Editor.fmeExits;
                QVERIFY(exits.RowCount() > 2);
                Editor.btnApply->click();
                applied = !Editor.btnApply->isVisible();
                // The flow editor's reading of its rows runs while the editor is open.
                QTRY_VERIFY(Form.PendingLoads().isEmpty());
                SettleEvents();
                TOutletList *outlets = Editor.fmeExits->Object()->GetOutlets();
                for (int r = TRQGridFrame::FixedRows(); r < exits.RowCount(); ++r) {
                    // The row's object is compared, never followed, before it is known to be alive.
                    QVERIFY2(outlets->IndexOfObject(exits.RQObjects(r)) >= 0, qPrintable(QString::number(r)));
                    for (int c = 0; c < exits.ColCount(); ++c)
                        exits.CanEditCell(c, r);
                    QTest::mouseClick(exits.Grid()->viewport(), Qt::LeftButton, {},
                                      exits.Grid()->visualRect(exits.Grid()->model()->index(r - 1, 1)).center());
                    exits.Grid()->viewport()->repaint();
                }
                Editor.btnOK->click();
            }));
            QVERIFY(applied);
        }));
        QCOMPARE(Bed.Value(QStringLiteral("SELECT COUNT(*) FROM dialog_object WHERE dialog_object_name = '[New Menu]'")),
                 QStringLiteral("1"));
    }
};

QTEST_MAIN(TFlowBuildAdminTest)
#include "flowbuild_admin_qtest.moc"
