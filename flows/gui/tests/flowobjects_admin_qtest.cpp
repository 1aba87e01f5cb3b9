// The objects grid of the flow editor in Admin against the test servers: the rows of the fixture flow that
// holds an object of every type, the reading of drawn rows one per tick of the load timer, the hints, the
// single-click setting, deleting, and the read-only editors of the agent tool's flow.
#include "billingline_helper.h"
#include "flowwindow_helper.h"
#include "objecteditor_helper.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "flows/dialogflow.h"
#include "flows/menuobject.h"
#include "flows/gui/dlgobjbaseform.h"
#include "flows/gui/flowobjectsgrid.h"
#include "flows/gui/selectflowobjtypeform.h"
#include "shell/kit/accessiblegrid.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

class TFlowObjectsAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    bool StartAs(const QString &Right, bool Elevated = false)
    {
        GrantDialogueFlows(Bed, Right);
        Bed.ExtraArguments = Elevated ? QStringList{QStringLiteral("-t"), QStringLiteral("T-4711")} : QStringList();
        return Bed.Start();
    }
    int Calls(const char *Proc) { return Bed.Servers->Host().CallCount(QString::fromLatin1(Proc)); }
    static void ShowFlow(TDialogueFrm &Form, const QString &Name)
    {
        const int row = GridRowOf(*Form.rqgFlowsGrid, 1, Name);
        QVERIFY2(row > 0, qPrintable(Name));
        Form.rqgFlowsGrid->GoToCell(1, row);
        if (Form.tmrSelDelay->isActive())
            Form.tmrSelDelayTimer();
    }
    static TFlowObject *RowObject(TDialogueFrm &Form, int Row)
    {
        return dynamic_cast<TFlowObject *>(Form.rqgObjects->RQObjects(Row));
    }
    // Paints the grid's visible rows as the screen would.
    static void Paint(TDialogueFrm &Form)
    {
        QCoreApplication::processEvents();
        (void)Form.rqgObjects->Grid()->viewport()->grab();
    }
    static QList<int> PendingIds(TDialogueFrm &Form)
    {
        QList<int> ids;
        for (TFlowObject *o : Form.PendingLoads())
            ids << o->Id();
        return ids;
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup() { Bed.EndChecked(); }

    // One row per object with its type; Gosub and Goto rows read their outlets only when drawn, one per
    // tick; rows never drawn queue nothing; another flow empties the queue.
    void rowsFillAsTheyAreDrawn()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            Form.resize(900, 600);
            ShowFlow(Form, QStringLiteral("Main line"));
            TFlowIconGrid &grid = *Form.rqgObjects;
            QCOMPARE(grid.ColCount(), 5);
            QCOMPARE(GridColumnTexts(grid, 3).size(), 18);
            QCOMPARE(grid.Cells(3, 0), QStringLiteral("Info"));
            QCOMPARE(GridColumnTexts(grid, 2).mid(0, 5),
                     (QStringList{QStringLiteral("Start"), QStringLiteral("Drop"), QStringLiteral("Gosub"),
                                  QStringLiteral("Goto"), QStringLiteral("Switch")}));
            // Every known type has its icon in the type cell; the unknown one none.
            for (int r = 1; r < grid.RowCount(); ++r)
                QCOMPARE(grid.IconsWidth(2, r) > 0, RowObject(Form, r)->TypeId() <= 17);
            // Only the rows at the bottom are on view: nothing of Gosub (3) and Goto (4) is queued.
            const int outletReads = Calls("RQGetObjectOutlets_2");
            grid.Grid()->setFixedHeight(grid.Grid()->horizontalHeader()->height() + 4 * grid.DefaultRowHeight());
            grid.Grid()->scrollToBottom();
            Paint(Form);
            QVERIFY(!PendingIds(Form).contains(3));
            QVERIFY(!PendingIds(Form).contains(4));
            grid.Grid()->scrollToTop();
            Paint(Form);
            QCOMPARE(PendingIds(Form), (QList<int>{3, 4}));
            QVERIFY(Form.tmrLoad->isActive());
            QCOMPARE(grid.Cells(3, 3), QString());
            // One object per tick.
            Form.tmrLoadTimer();
            QCOMPARE(Calls("RQGetObjectOutlets_2"), outletReads + 1);
            QCOMPARE(grid.Cells(3, 3), QStringLiteral(".4 \".Jump to hours\""));
            QCOMPARE(PendingIds(Form), QList<int>{4});
            Form.tmrLoadTimer();
            QCOMPARE(Calls("RQGetObjectOutlets_2"), outletReads + 2);
            QVERIFY(Form.PendingLoads().isEmpty());
            // The Goto leads nowhere: no Info, and its description shows the disconnected exit.
            QCOMPARE(grid.Cells(3, 4), QString());
            QVERIFY(RowObject(Form, 4)->HasDisconnectedExits());
            QVERIFY(grid.IconsWidth(4, 4) > 0);
            // Drawn rows that are read need nothing more.
            Paint(Form);
            QVERIFY(Form.PendingLoads().isEmpty());
            Form.tmrLoadTimer();
            QCOMPARE(Calls("RQGetObjectOutlets_2"), outletReads + 2);

            // Another flow empties the queue before its objects are read.
            ShowFlow(Form, QStringLiteral("Sales line"));
            ShowFlow(Form, QStringLiteral("Main line"));
            Form.QueueObjectLoad(RowObject(Form, 5));
            QVERIFY(Form.tmrLoad->isActive());
            ShowFlow(Form, QStringLiteral("Sales line"));
            QVERIFY(Form.PendingLoads().isEmpty());
            QVERIFY(!Form.tmrLoad->isActive());
        }));
    }

    // The hints of the Info cell and of the status icons, from the right in their drawing order.
    void hintsOfInfoAndIcons()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            Form.resize(900, 600);
            ShowFlow(Form, QStringLiteral("Main line"));
            TFlowIconGrid &grid = *Form.rqgObjects;
            Paint(Form);
            while (!Form.PendingLoads().isEmpty())
                Form.tmrLoadTimer();
            QCOMPARE(Form.ObjectCellHint(3, 3, QPoint()), QStringLiteral("Gosub .4 \".Jump to hours\""));
            // The start object: access numbers at the right end, then assignments, then IVR statistics.
            const QTableView *view = grid.Grid();
            const int right = view->columnViewportPosition(4) + view->columnWidth(4) - 1;
            const QString access = Form.ObjectCellHint(4, 1, QPoint(right - 4, 5));
            QVERIFY2(access.startsWith(QStringLiteral("Access numbers:")), qPrintable(access));
            QCOMPARE(Form.ObjectCellHint(4, 1, QPoint(right - 17 - 4, 5)), QStringLiteral("The object has assignments"));
            QCOMPARE(Form.ObjectCellHint(4, 1, QPoint(right - 34 - 4, 5)),
                     QStringLiteral("The object gathers IVR statistics"));
            QCOMPARE(Form.ObjectCellHint(4, 1, QPoint(right - 200, 5)), QString());
            // The Goto's disconnected exit names its outlet.
            QCOMPARE(Form.ObjectCellHint(4, 4, QPoint(right - 3, 5)),
                     QStringLiteral("The object has disconnected exits:\r\nNext outlet"));
        }));
    }

    // A drawn menu row reads the menu's details, outlets and phrases in one tick; then its Info lists the
    // enabled choices and the sounding phrases, its state icon and the hints follow; input and query rows
    // have no Info. A disabled menu names where the flow goes instead.
    void menuRowAfterItsRead()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            Form.resize(900, 600);
            ShowFlow(Form, QStringLiteral("Main line"));
            TFlowIconGrid &grid = *Form.rqgObjects;
            const int menu = GridRowOf(grid, 1, QStringLiteral("Main choice"));
            QVERIFY(menu > 0);
            QCOMPARE(grid.Cells(3, menu), QString());
            // Every row on view.
            grid.Grid()->setFixedHeight(grid.Grid()->horizontalHeader()->height() + (grid.RowCount() + 1) * grid.DefaultRowHeight());
            Paint(Form);
            QVERIFY(PendingIds(Form).contains(9));
            const int phraseReads = Calls("RQGetMenuPhrases_4"), detailReads = Calls("RQGetMenuObjects_4");
            while (!Form.PendingLoads().isEmpty())
                Form.tmrLoadTimer();
            QCOMPARE(Calls("RQGetMenuPhrases_4"), phraseReads + 1);
            QCOMPARE(Calls("RQGetMenuObjects_4"), detailReads + 1);
            // Choices 1 and 2; Intro and Choices sound, Goodbye is inactive.
            QCOMPARE(grid.Cells(3, menu), QStringLiteral("[1] [2] | 2 (3)"));
            QCOMPARE(Form.ObjectCellHint(3, menu, QPoint()),
                     QStringLiteral("Active DTMF choices:\r\n[1]->#1 \"Sales\"\r\n[2]->#2 \"Support\"\r\n") +
                         QString(30, QLatin1Char('_')) +
                         QStringLiteral("\r\nPhrases:\r\nIntro welcome.vox\r\nChoices menu.vox\r\nGoodbye closed.wav (Inactive)"));
            // The state icon is the leftmost, next to the IVR statistics icon.
            const QTableView *view = grid.Grid();
            const int right = view->columnViewportPosition(4) + view->columnWidth(4) - 1;
            QStringList icons;
            for (int x = right - 4; x > right - 200; x -= 17) {
                const QString hint = Form.ObjectCellHint(4, menu, QPoint(x, 5));
                if (hint.isEmpty())
                    break;
                icons << hint;
            }
            QVERIFY(icons.size() >= 2);
            QCOMPARE(icons.mid(icons.size() - 2),
                     (QStringList{QStringLiteral("The object gathers IVR statistics"),
                                  QStringLiteral("The menu object has active phrases")}));
            // Read rows queue nothing again.
            Paint(Form);
            QVERIFY(!PendingIds(Form).contains(9));
            for (const char *name : {"Customer number", "Look up customer"})
                QCOMPARE(grid.Cells(3, GridRowOf(grid, 1, QString::fromLatin1(name))), QString());

            // The sales menu: its one choice is off; switched off it is "Inactive".
            auto *sales = dynamic_cast<TMenuObject *>(Form.FlowList()->FindObject(4, 2));
            QVERIFY(sales);
            sales->ReloadDetails(nullptr);
            sales->GetPhrases();
            // No enabled choice: the phrase count alone.
            QCOMPARE(FlowObjectRowRule(fotMenu).Info(*sales), QStringLiteral("1 (1)"));
            sales->SetEnabled(false);
            QVERIFY(FlowObjectRowRule(fotMenu).Info(*sales).startsWith(QStringLiteral("Inactive")));
            QVERIFY(FlowObjectRowRule(fotMenu).InfoHint(*sales).startsWith(QStringLiteral("The menu object is disabled.")));
        }));
    }

    // "Single click to open/edit" is on without a stored setting, stored when switched, and read by the
    // next window.
    void singleClickSettingIsStored()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        const int saves = Calls("AgentSessionCacheSetValuesByCurrent");
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(Form.pmiOldEdit->isChecked());
            Form.pmiOldEdit->trigger();
            QVERIFY(!Form.pmiOldEdit->isChecked());
        }));
        QCOMPARE(Calls("AgentSessionCacheSetValuesByCurrent"), saves + 1);
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) { QVERIFY(!Form.pmiOldEdit->isChecked()); }));
    }

    // Deleting: a referenced object is refused without a question; a confirmed delete is stored at once; a
    // refused one keeps the row and takes the mark back.
    void deleteObjects()
    {
        QVERIFY(StartAs(QStringLiteral("own"), true));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            ShowFlow(Form, QStringLiteral("Main line"));
            TFlowIconGrid &grid = *Form.rqgObjects;
            QVERIFY(grid.OnDel());
            auto propose = [&](int Row) {
                TDelAction action = daMark;
                grid.OnDel()(&grid, Row, true, action);
                return action;
            };
            MessageBoxHook::SetNextAnswers({});
            const int hangUp = GridRowOf(grid, 1, QStringLiteral("Hang up"));
            QCOMPARE(propose(hangUp), daNone);
            QVERIFY(MessageBoxHook::ShownTexts().isEmpty());

            // Nothing leads to "Office open?".
            const int office = GridRowOf(grid, 1, QStringLiteral("Office open?"));
            QVERIFY(propose(office) != daNone);
            TSpFault fault;
            fault.ResultCode = 50001;
            fault.FaultMessage = QStringLiteral("locked");
            Bed.Servers->Host().InjectFault(QStringLiteral("RQDelDialogObjects"), fault);
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok, QMessageBox::Ok});
            TDelAction action = daMark;
            grid.OnDel()(&grid, office, false, action);
            QCOMPARE(MessageBoxHook::ShownTexts().value(0), QStringLiteral("Do you want to delete Switch \"Office open?\"?"));
            QCOMPARE(GridRowOf(grid, 1, QStringLiteral("Office open?")), office);
            QVERIFY(!RowObject(Form, office)->IsDeleted());
            Bed.Servers->Host().ClearFaults();

            MessageBoxHook::Reset();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            const int deletes = Calls("RQDelDialogObjects");
            grid.OnDel()(&grid, office, false, action);
            QCOMPARE(Calls("RQDelDialogObjects"), deletes + 1);
            QCOMPARE(GridRowOf(grid, 1, QStringLiteral("Office open?")), -1);
            QCOMPARE(Bed.Servers->Host().Query(QStringLiteral("SELECT COUNT(*) FROM dialog_object WHERE "
                                                              "dialog_flow_id = 1 AND dialog_object_id = 5"))
                         .value(0)
                         .value(0)
                         .toInt(),
                     0);
        }));
    }

    // The grid's add item offers every type but Customer; a new object whose editor is cancelled leaves
    // neither a row nor an object.
    void addThenCancel()
    {
        QVERIFY(StartAs(QStringLiteral("own"), true));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            ShowFlow(Form, QStringLiteral("Main line"));
            TFlowIconGrid &grid = *Form.rqgObjects;
            QVERIFY(grid.OnAdd());
            const int rows = grid.RowCount();
            const int objects = Form.SelectedFlow()->GetObjects()->Count();
            QStringList offered;
            bool edited = false;
            QVERIFY(RunInEditor<TSelectFlowObjTypeForm>(
                [&] {
                    TAddAction action = aaInsert;
                    grid.OnAdd()(&grid, grid.Row(), false, action);
                },
                [&](TSelectFlowObjTypeForm &Chooser) {
                    for (int i = 0; i < Chooser.cbObjType->count(); ++i)
                        offered << QString::number(Chooser.cbObjType->itemData(i).toInt());
                    Chooser.cbObjType->setCurrentIndex(Chooser.cbObjType->findData(int(fotDelay)));
                    WhenShown<TDlgObjBaseForm>([&](TDlgObjBaseForm &Dlg) {
                        edited = true;
                        QCOMPARE(Dlg.edtName->text(), QStringLiteral("[New Delay]"));
                        QVERIFY(Dlg.btnApply->isVisible());
                        QCOMPARE(grid.RowCount(), rows + 1);
                        Dlg.btnCancel->click();
                    });
                    Chooser.btnOK->click();
                }));
            QCOMPARE(offered.size(), 16);
            QVERIFY(!offered.contains(QStringLiteral("17")));
            QVERIFY(edited);
            QCOMPARE(grid.RowCount(), rows);
            QCOMPARE(Form.SelectedFlow()->GetObjects()->Count(), objects);
            QCOMPARE(Calls("RQInsDialogObjects"), 0);
        }));
    }

    // A new menu whose row was drawn while its editor was open, then given up with Escape: the load timer
    // forgets it (it read the freed object before).
    void newMenuGivenUpWithEscapeIsNotRead()
    {
        QVERIFY(StartOnBillingLine(Bed, QStringLiteral("own"), true));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            Form.resize(900, 600);
            const TFlowObject *given = nullptr;
            bool queued = false;
            QVERIFY(InNewBillingObject<TDlgObjBaseForm>(Form, fotMenu, [&](TDlgObjBaseForm &Dlg) {
                for (int row = 1; row < Form.rqgObjects->RowCount(); ++row)
                    if (RowObject(Form, row) && RowObject(Form, row)->IsNew())
                        given = RowObject(Form, row);
                Paint(Form);
                queued = given && Form.PendingLoads().contains(given);
                QTest::keyClick(&Dlg, Qt::Key_Escape);
            }));
            QVERIFY(given);
            QVERIFY(queued);
            QVERIFY(!Form.PendingLoads().contains(given));
            while (!Form.PendingLoads().isEmpty())
                Form.tmrLoadTimer();
            Paint(Form);
        }));
    }

    // An object of the agent tool's flow opens read-only (CallFlowConfig is off); Enter opens the editor.
    void agentToolObjectsOpenReadOnly()
    {
        QVERIFY(StartAs(QStringLiteral("own"), true));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(!Form.CallFlowConfig());
            ShowFlow(Form, QStringLiteral("Harnel desk"));
            Form.rqgObjects->GoToCell(1, 1);
            bool readOnly = false;
            QVERIFY(RunInEditor<TDlgObjBaseForm>(
                [&] { QTest::keyClick(Form.rqgObjects->Grid(), Qt::Key_Return); },
                [&](TDlgObjBaseForm &Dlg) {
                    QCoreApplication::sendPostedEvents(&Dlg, QEvent::MetaCall);
                    readOnly = Dlg.ReadOnlyRequested() && Dlg.edtName->isReadOnly() && !Dlg.btnOK->isEnabled();
                    QCOMPARE(Dlg.windowTitle(), QStringLiteral("Start object (2.1)"));
                }));
            QVERIFY(readOnly);
            // An ordinary flow's object is editable.
            ShowFlow(Form, QStringLiteral("Main line"));
            Form.rqgObjects->GoToCell(1, 2);
            QVERIFY(RunInEditor<TDlgObjBaseForm>([&] { QTest::keyClick(Form.rqgObjects->Grid(), Qt::Key_Return); },
                                                [&](TDlgObjBaseForm &Dlg) {
                                                    QVERIFY(!Dlg.ReadOnlyRequested());
                                                    QVERIFY(!Dlg.edtName->isReadOnly());
                                                }));
        }));
    }
};

QTEST_MAIN(TFlowObjectsAdminTest)
#include "flowobjects_admin_qtest.moc"
