// The flow editor window in Admin against the test servers, opened from the main window: its loading, the
// rights of the session user, the flows grid with its selection delay, and the stores of Apply and OK.
#include "billingline_helper.h"
#include "flowwindow_helper.h"
#include "flows/gui/accessnrpanel.h"
#include "flows/gui/branchforms.h"
#include "flows/gui/copyflowform.h"
#include "flows/gui/dlgstartform.h"
#include "flows/gui/exitsframe.h"
#include "flows/gui/menuforms.h"
#include "shell/kit/spinedit.h"

#include "base/gui/messagedialogs.h"
#include "flows/dialogflow.h"
#include "flows/startobject.h"
#include "shell/kit/findbar.h"
#include "shell/kit/pulltab.h"
#include "shell/kit/transparentpanel.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class TDialogueFrmAdminTest : public QObject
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
    // Bundles that carried a flow update.
    int FlowBundles()
    {
        int n = 0;
        for (const TGatewayRequest &r : Bed.Servers->Gateway().Requests())
            if (r.Mode == QLatin1String("v2/bundle") && r.Procedures.contains(QStringLiteral("RQUpdDialogFlows_3")))
                ++n;
        return n;
    }
    // Procedures that write, sent since the request index Mark.
    int WriteRequests(int Mark)
    {
        int writes = 0;
        const QList<TGatewayRequest> all = Bed.Servers->Gateway().Requests();
        for (int i = Mark; i < all.size(); ++i)
            for (const QString &p : all.at(i).Procedures)
                if (p.startsWith(QLatin1String("RQUpd")) || p.startsWith(QLatin1String("RQDel")) ||
                    p.startsWith(QLatin1String("RQIns")) || p.startsWith(QLatin1String("RQSet")))
                    ++writes;
        return writes;
    }
    static void SelectFlow(TDialogueFrm &Form, const QString &Name)
    {
        const int row = GridRowOf(*Form.rqgFlowsGrid, 1, Name);
        QVERIFY2(row > 0, qPrintable(Name));
        Form.rqgFlowsGrid->GoToCell(1, row);
    }
    // "Sales line" (flow 4) deleted, "Main line" selected, then Apply.
    static void DeleteSalesLineAndApply(TDialogueFrm &Form)
    {
        SelectFlow(Form, QStringLiteral("Sales line"));
        Form.tmrSelDelayTimer();
        Form.btnDelFlow->click();
        SelectFlow(Form, QStringLiteral("Main line"));
        Form.tmrSelDelayTimer();
        Form.btnApply->click();
    }
    // The start objects the numbers may start at, as "flow.object".
    static QStringList BNoStartKeys(TDialogueFrm &Form)
    {
        QStringList keys;
        const TStartObjectList &list = Form.AccessPanel()->BNoStartObjects();
        for (int i = 0; i < list.Count(); ++i)
            keys << QStringLiteral("%1.%2").arg(list.Get(i)->FlowId()).arg(list.Get(i)->Id());
        keys.sort();
        return keys;
    }
    // Types Text into the name cell of the flow's row and leaves the cell.
    static void TypeName(TDialogueFrm &Form, const QString &Flow, const QString &Text)
    {
        const int row = GridRowOf(*Form.rqgFlowsGrid, 1, Flow);
        QVERIFY(row > 0);
        Form.rqgFlowsGrid->GoToCell(1, row);
        Form.rqgFlowsGrid->Edit(1, row);
        auto *edit = qobject_cast<QLineEdit *>(Form.rqgFlowsGrid->CurrentEditor());
        QVERIFY(edit);
        edit->setText(Text);
        Form.rqgFlowsGrid->CommitEditor();
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup() { Bed.EndChecked(); }

    // Disabled under the loading panel until the flows are read; templates never listed, hidden flows
    // only with the menu item on; the flow selected when the window closed is selected again.
    void loadsThenSelectsTheSavedFlow()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InOtherWindow<TDialogueFrm>(QStringLiteral("actDialogFlows"), [&](TDialogueFrm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("Dialogue flows"));
            QVERIFY(!Form.pnlMain->isEnabled());
            QVERIFY(Form.pnlLoading->isVisible());
            QCOMPARE(Calls("RQGetDialogFlows_4"), 0);
            FinishDialogueLoad(Form);
            QVERIFY(Form.pnlMain->isEnabled());
            QVERIFY(!Form.pnlLoading->isVisible());
            QCOMPARE(Calls("RQGetDialogFlows_4"), 1);
            // Objects wait until a flow is shown.
            QCOMPARE(Calls("RQGetDialogObjects_4"), 0);
            QStringList names = GridColumnTexts(*Form.rqgFlowsGrid, 1);
            names.sort();
            QCOMPARE(names, QStringList({"Harnel desk", "Main line", "Sales line"}));
            QCOMPARE(Form.rqgFlowsGrid->ColCount(), 2);
            SelectFlow(Form, QStringLiteral("Sales line"));
        }));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(Form.SelectedFlow());
            QCOMPARE(Form.SelectedFlow()->GuiName(), QStringLiteral("Sales line"));
            QVERIFY(Form.pmiShowHidden->isVisible());
            Form.pmiShowHidden->trigger();
            QVERIFY(Form.ShowHiddenFlows());
            QCOMPARE(Form.rqgFlowsGrid->ColCount(), 3);
            QCOMPARE(Form.rqgFlowsGrid->Captions(2), QStringLiteral("Hidden"));
            QStringList names = GridColumnTexts(*Form.rqgFlowsGrid, 1);
            names.sort();
            QCOMPARE(names, QStringList({"Harnel desk", "Main line", "Night service", "Sales line"}));
            const int night = GridRowOf(*Form.rqgFlowsGrid, 1, QStringLiteral("Night service"));
            QVERIFY(Form.rqgFlowsGrid->IsChecked(2, night));
            Form.rqgFlowsGrid->GoToCell(1, night);
            QVERIFY(!Form.imgHidden->isHidden());
            // An object of a hidden flow reads as a dead link while hidden flows are not shown.
            Form.tmrSelDelayTimer();
            TFlowObject *start = Form.FlowList()->FindFlow(5)->GetObjects()->GetItem(0);
            QVERIFY(start);
            const QString shown = Form.ObjectAddressText(start, true);
            QVERIFY(!shown.startsWith(QChar(0x200D)));
            QVERIFY(shown.endsWith(QStringLiteral(" (%1)").arg(start->GetShortTypeName())));
            Form.pmiShowHidden->trigger();
            QCOMPARE(Form.ObjectAddressText(start, false), QChar(0x200D) + start->GetDisplayText());
            QCOMPARE(Form.ObjectAddressText(nullptr, true), QString());
        }));
    }

    // A failed read: the message, and the window ends with the abort result.
    void aFailedReadEndsTheWindow()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        TSpFault fault;
        fault.ResultCode = 140001;
        fault.FaultMessage = QStringLiteral("The flows cannot be read");
        Bed.Servers->Host().InjectFault(QStringLiteral("RQGetDialogFlows_4"), fault);
        int result = -1;
        bool visible = true;
        QVERIFY(Bed.InOtherWindow<TDialogueFrm>(QStringLiteral("actDialogFlows"), [&](TDialogueFrm &Form) {
            FinishDialogueLoad(Form);
            visible = Form.isVisible();
            result = Form.result();
        }));
        QVERIFY(!visible);
        QCOMPARE(result, DialogueFrmResultAbort);
        const QStringList shown = MessageBoxHook::ShownTexts();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(QStringLiteral("The flows cannot be read")), qPrintable(shown.first()));
    }

    // What each right gives: view sees no OK or Apply; own the flow buttons and the hidden-flows item;
    // the agent tool's flow is locked without the call-flow configuration.
    void rightsOfTheSessionUser_data()
    {
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("edits");
        QTest::addColumn<bool>("owns");
        QTest::newRow("view") << "view" << false << false;
        QTest::newRow("modify") << "modify" << true << false;
        QTest::newRow("own") << "own" << true << true;
    }
    void rightsOfTheSessionUser()
    {
        QFETCH(QString, right);
        QFETCH(bool, edits);
        QFETCH(bool, owns);
        QVERIFY(StartAs(right));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QCOMPARE(!Form.btnOK->isHidden(), edits);
            QCOMPARE(!Form.btnApply->isHidden(), edits);
            QVERIFY(!Form.btnCancel->isHidden());
            QCOMPARE(!Form.btnNewFlow->isHidden(), owns);
            QCOMPARE(!Form.btnDelFlow->isHidden(), owns);
            QCOMPARE(Form.pmiShowHidden->isVisible(), owns);
            QCOMPARE(Form.memDescription->isReadOnly(), !edits);
            const int main = GridRowOf(*Form.rqgFlowsGrid, 1, QStringLiteral("Main line"));
            QCOMPARE(Form.rqgFlowsGrid->IsCellEditable(1, main), edits);
            // The agent tool's flow: never renamable, never deletable here.
            const int desk = GridRowOf(*Form.rqgFlowsGrid, 1, QStringLiteral("Harnel desk"));
            QVERIFY(!Form.rqgFlowsGrid->IsCellEditable(1, desk));
            Form.rqgFlowsGrid->GoToCell(1, desk);
            QVERIFY(!Form.btnDelFlow->isEnabled());
            Form.rqgFlowsGrid->GoToCell(1, main);
            QCOMPARE(Form.btnDelFlow->isEnabled(), true);
        }));
    }

    // The area filter (on its pull tab) only for an owner with more than one area.
    void areaFilterForOwnersOfSeveralAreas_data()
    {
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("areas");
        QTest::addColumn<bool>("filter");
        QTest::newRow("own, two areas") << "own" << 2 << true;
        QTest::newRow("own, one area") << "own" << 1 << false;
        QTest::newRow("modify, two areas") << "modify" << 2 << false;
    }
    void areaFilterForOwnersOfSeveralAreas()
    {
        QFETCH(QString, right);
        QFETCH(int, areas);
        QFETCH(bool, filter);
        Bed.Servers->Host().Exec(QStringLiteral(
            "INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description, subarea_name, "
            "subarea_gui_description) VALUES ('admin', 'nor', 'North', '', '')%1")
                                     .arg(areas > 1 ? QStringLiteral(", ('admin', 'sou', 'South', '', '')")
                                                    : QString()));
        QVERIFY(StartAs(right));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QCOMPARE(Form.AreaFilter != nullptr, filter);
            QCOMPARE(Form.ptArea != nullptr, filter);
            if (filter)
                QVERIFY(Form.ptArea->Open());
        }));
    }

    // Moving on within the delay reads no objects; the flow shown last is the one read.
    void selectionDelayReadsOnlyTheFlowShown()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            Form.tmrSelDelayTimer();
            const int before = Calls("RQGetDialogObjects_4");
            SelectFlow(Form, QStringLiteral("Main line"));
            SelectFlow(Form, QStringLiteral("Sales line"));
            QVERIFY(Form.tmrSelDelay->isActive());
            QVERIFY(!Form.pnlDetail->isEnabled());
            QCOMPARE(Calls("RQGetDialogObjects_4"), before);
            Form.tmrSelDelayTimer();
            QVERIFY(!Form.tmrSelDelay->isActive());
            QVERIFY(Form.pnlDetail->isEnabled());
            QCOMPARE(Calls("RQGetDialogObjects_4"), before + 1);
            QVERIFY(!Form.FlowList()->FindFlow(1)->ObjectsLoaded());
            QVERIFY(Form.FlowList()->FindFlow(4)->ObjectsLoaded());
            QCOMPARE(Form.rqgObjects->RowCount() - 1, Form.FlowList()->FindFlow(4)->GetObjects()->Count());
            QCOMPARE(Form.memDescription->toPlainText(), QStringLiteral("Calls to sales"));
            QCOMPARE(Form.edtTemplate->text(), QStringLiteral("Standard template"));
            // A loaded flow shows at once.
            SelectFlow(Form, QStringLiteral("Main line"));
            Form.tmrSelDelayTimer();
            SelectFlow(Form, QStringLiteral("Sales line"));
            QVERIFY(!Form.tmrSelDelay->isActive());
            QVERIFY(Form.pnlDetail->isEnabled());
        }));
    }

    // An invalid name answered with Cancel leaves the old name and the flow unchanged.
    void invalidNameCancelledKeepsTheOldName()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            TypeName(Form, QStringLiteral("Main line"), QString());
            QCOMPARE(MessageBoxHook::Shown().size(), 1);
            QVERIFY(GridRowOf(*Form.rqgFlowsGrid, 1, QStringLiteral("Main line")) > 0);
            QVERIFY(Form.FlowList()->FindFlow(1)->IsSaved());
            QCOMPARE(Form.FlowList()->FindFlow(1)->GuiName(), QStringLiteral("Main line"));
            QVERIFY(!Form.btnApply->isEnabled());
        }));
    }

    // A name another flow holds is refused when typed, as creating does; the server refuses it as well, naming
    // its reason, and keeps one flow of each name.
    void renameToAUsedNameIsRefused()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            TypeName(Form, QStringLiteral("Main line"), QStringLiteral("Sales line"));
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            QVERIFY2(MessageBoxHook::ShownTexts().first().contains(QStringLiteral("The name already exists.")),
                     qPrintable(MessageBoxHook::ShownTexts().first()));
            QCOMPARE(Form.FlowList()->FindFlow(1)->GuiName(), QStringLiteral("Main line"));
            QVERIFY(Form.FlowList()->FindFlow(1)->IsSaved());
            QVERIFY(!Form.btnApply->isEnabled());
            // A hidden flow's name is taken too.
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            TypeName(Form, QStringLiteral("Main line"), QStringLiteral("Night service"));
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            QCOMPARE(Form.FlowList()->FindFlow(1)->GuiName(), QStringLiteral("Main line"));
            // Past the grid (another client renamed meanwhile), the server's refusal is shown with its reason.
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            Form.FlowList()->FindFlow(1)->SetGuiName(QStringLiteral("Sales line"));
            Form.btnApplyClick();
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            QVERIFY2(MessageBoxHook::ShownTexts().first().endsWith(QStringLiteral("A dialogue flow of that name exists")),
                     qPrintable(MessageBoxHook::ShownTexts().first()));
            Form.FlowList()->FindFlow(1)->SetGuiName(QStringLiteral("Main line"));
        }));
        QCOMPARE(Bed.Value(QStringLiteral("SELECT COUNT(*) FROM dialog_flow WHERE dialog_flow_name = 'Sales line'")),
                 QStringLiteral("1"));
        QCOMPARE(Bed.Value(QStringLiteral("SELECT dialog_flow_name FROM dialog_flow WHERE dialog_flow_id = 1")),
                 QStringLiteral("Main line"));
    }

    // Rename, describe and hide: one bundle; OK without a change sends nothing.
    void applyStoresTheChangedFlowsInOneBundle()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            Form.pmiShowHidden->trigger();
            TypeName(Form, QStringLiteral("Main line"), QStringLiteral("Main line east"));
            QVERIFY(Form.btnApply->isEnabled());
            SelectFlow(Form, QStringLiteral("Main line east"));
            Form.tmrSelDelayTimer();
            Form.memDescription->setPlainText(QStringLiteral("Calls to the east"));
            Form.memDescriptionExit();
            const int sales = GridRowOf(*Form.rqgFlowsGrid, 1, QStringLiteral("Sales line"));
            Form.rqgFlowsGrid->GoToCell(2, sales);
            Form.rqgFlowsGrid->ToggleCheckState(2, sales);
            QVERIFY(Form.FlowList()->FindFlow(4)->IsHidden());
            // A deleted flow stays listed until the save.
            SelectFlow(Form, QStringLiteral("Night service"));
            Form.btnDelFlow->click();
            QVERIFY(Form.FlowList()->FindFlow(5)->IsDeleted());
            QVERIFY(!Form.btnDelFlow->isEnabled());
            Form.btnApply->click();
            QCOMPARE(FlowBundles(), 1);
            QCOMPARE(Calls("RQUpdDialogFlows_3"), 2);
            QCOMPARE(Calls("RQDelDialogFlows_2"), 1);
            QVERIFY(!Form.FlowList()->FindFlow(5));
            QCOMPARE(GridRowOf(*Form.rqgFlowsGrid, 1, QStringLiteral("Night service")), -1);
            QVERIFY(!Form.btnApply->isEnabled());
            QVERIFY(!Form.HasUnsavedFlows());
        }));
        QCOMPARE(Bed.Column(QStringLiteral("SELECT dialog_flow_name || '|' || description || '|' || is_hidden FROM "
                                           "dialog_flow WHERE dialog_flow_id IN (1, 4) ORDER BY dialog_flow_id")),
                 QStringList({"Main line east|Calls to the east|0", "Sales line|Calls to sales|1"}));
        QVERIFY(Bed.Column(QStringLiteral("SELECT 1 FROM dialog_flow WHERE dialog_flow_id = 5")).isEmpty());

        const int requests = Bed.Servers->Gateway().RequestCount();
        bool closed = false;
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            Form.btnOK->click();
            closed = !Form.isVisible();
        }));
        QVERIFY(closed);
        // Only the window's own reads went out.
        int writes = 0;
        const QList<TGatewayRequest> all = Bed.Servers->Gateway().Requests();
        for (int i = requests; i < all.size(); ++i)
            for (const QString &p : all.at(i).Procedures)
                if (p.startsWith(QLatin1String("RQUpd")) || p.startsWith(QLatin1String("RQDel")))
                    ++writes;
        QCOMPARE(writes, 0);
    }

    // A flow deleted and saved goes with its objects: the outlet of another flow that led to one of them
    // ("Main choice" of the main line to the sales line's start) leads nowhere, and the main line is drawn
    // again from live objects.
    void aDeletedFlowsObjectsAreNoLongerTargets()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            SelectFlow(Form, QStringLiteral("Main line"));
            Form.tmrSelDelayTimer();
            TFlowObject *choice = Form.FlowList()->FindObject(1, 9);
            QVERIFY(choice);
            TOutletList *outlets = choice->GetOutlets();
            QVERIFY(static_cast<TOutlet *>(outlets->GetById(1))->Target() == Form.FlowList()->FindObject(4, 1));
            DeleteSalesLineAndApply(Form);
            QVERIFY(!Form.FlowList()->FindFlow(4));
            QVERIFY(static_cast<TOutlet *>(outlets->GetById(1))->IsDisconnected());
            Form.rqgObjects->Grid()->viewport()->repaint();
        }));
    }

    // A deleted flow that a B-number starts at: after Apply the number's row names the flow as the window
    // opened again names it (by its id, no longer linked), not by the name of the flow that is gone; a row
    // the find bar hides at Apply as well, once it shows again.
    void aDeletedFlowsNumbersShowWhatIsStored_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("shown") << false;
        QTest::newRow("hidden by the find bar") << true;
    }
    void aDeletedFlowsNumbersShowWhatIsStored()
    {
        QFETCH(bool, hidden);
        Bed.Servers->Host().Exec(
            QStringLiteral("INSERT INTO b_number (b_no_id, b_no, description, activated, start_flow_id, start_object_id, "
                           "ivr_pool_id) VALUES (4601, '+46855560', 'Sales east', 1, 4, 1, 1)"));
        Bed.Servers->Host().Exec(QStringLiteral("INSERT INTO number_area VALUES (0, 4601, 1, 'nor')"));
        QVERIFY(StartAs(QStringLiteral("own")));
        auto flowCell = [](TDialogueFrm &Form) {
            const int row = GridRowOf(*Form.rqgAccess, TAccessNrPanel::anNumber, QStringLiteral("+46855560"));
            return row > 0 ? Form.rqgAccess->Cells(TAccessNrPanel::anFlow, row) : QStringLiteral("no row");
        };
        QString before, applied, reopened;
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            before = flowCell(Form);
            if (hidden) {
                Form.rqgAccess->ShowFind(true, false);
                Form.rqgAccess->FindBar()->SetCriterion(TAccessNrPanel::anNumber, QStringLiteral("0000000"));
                QTRY_COMPARE(flowCell(Form), QStringLiteral("no row"));
            }
            DeleteSalesLineAndApply(Form);
            QVERIFY(!Form.FlowList()->FindFlow(4));
            if (hidden)
                Form.rqgAccess->ShowFind(false, false);
            applied = flowCell(Form);
        }));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) { reopened = flowCell(Form); }));
        QCOMPARE(before, QStringLiteral("Sales line"));
        QVERIFY(!reopened.contains(QStringLiteral("Sales line")));
        QCOMPARE(applied, reopened);
    }

    // A flow that comes or goes (duplicated, or deleted and applied) rebuilds the index of start objects: the
    // numbers may start at the BNoStart start objects that the window opened again offers, and their start
    // objects and new numbers can still be given (no "There are no start objects with the category BNoStart").
    void theNumbersStartObjectsAfterAFlowCameOrWent_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("stored flow deleted, Apply") << QStringLiteral("delete");
        QTest::newRow("flow duplicated") << QStringLiteral("duplicate");
    }
    void theNumbersStartObjectsAfterAFlowCameOrWent()
    {
        QFETCH(QString, change);
        QVERIFY(StartAs(QStringLiteral("own"), true));
        QStringList before, after, reopened;
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(Form.CanEditNumbers());
            before = BNoStartKeys(Form);
            QVERIFY(!before.isEmpty());
            if (change == QLatin1String("delete")) {
                DeleteSalesLineAndApply(Form);
                QVERIFY(!Form.FlowList()->FindFlow(4));
            } else {
                SelectFlow(Form, QStringLiteral("Main line"));
                Form.tmrSelDelayTimer();
                QVERIFY(RunInModal<TCopyFlowForm>([&] { Form.btnDupFlow->click(); },
                                                  [&](TCopyFlowForm &Dlg) { Dlg.btnOK->click(); }));
                QCOMPARE(Form.SelectedFlow()->GuiName(), QStringLiteral("Copy of Main line"));
            }
            after = BNoStartKeys(Form);
            TAccessNrPanel &p = *Form.AccessPanel();
            const int main = GridRowOf(*p.Grid(), TAccessNrPanel::anNumber, QStringLiteral("+468555100"));
            QVERIFY(main > 0);
            QVERIFY(p.CanEditCell(TAccessNrPanel::anObject, main));
            QVERIFY(p.Grid()->EmptyEnding());
            QVERIFY(p.pmiAddANum->isVisible());
            QVERIFY(!p.CellHint(TAccessNrPanel::anIndirect, main, true).startsWith(QStringLiteral("There are no")));
        }));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) { reopened = BNoStartKeys(Form); }));
        QCOMPARE(after, reopened);
        QVERIFY(!after.isEmpty());
    }

    // A start object of the category BNoStart deleted from the objects grid (the Del key, OK): the numbers
    // may no longer start at it, and the numbers that started at it show what the window opened again shows.
    void aDeletedStartObjectLeavesTheNumbers()
    {
        // Nothing leads to the main line's start: it may be deleted.
        Bed.Servers->Host().Exec(QStringLiteral(
            "UPDATE object_outlet SET next_flow_id = 0, next_object_id = 0 WHERE next_flow_id = 1 AND next_object_id = 1"));
        QVERIFY(StartAs(QStringLiteral("own"), true));
        auto startCells = [](TDialogueFrm &Form) {
            const int row = GridRowOf(*Form.rqgAccess, TAccessNrPanel::anNumber, QStringLiteral("+468555100"));
            return row > 0 ? Form.rqgAccess->Cells(TAccessNrPanel::anFlow, row) + QLatin1Char('|') +
                                 Form.rqgAccess->Cells(TAccessNrPanel::anObject, row)
                           : QStringLiteral("no row");
        };
        QStringList keys, keysReopened;
        QString cells, cellsBefore, cellsReopened;
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(BNoStartKeys(Form).contains(QStringLiteral("1.1")));
            cellsBefore = startCells(Form);
            SelectFlow(Form, QStringLiteral("Main line"));
            Form.tmrSelDelayTimer();
            const int row = Form.rqgObjects->RowOf(Form.FlowList()->FindObject(1, 1));
            QVERIFY(row > 0);
            Form.rqgObjects->GoToCell(1, row);
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            QTest::keyClick(Form.rqgObjects->Grid(), Qt::Key_Delete);
            QVERIFY(!Form.FlowList()->FindObject(1, 1));
            keys = BNoStartKeys(Form);
            cells = startCells(Form);
        }));
        QCOMPARE(Bed.Column(QStringLiteral(
                     "SELECT COUNT(*) FROM dialog_object WHERE dialog_flow_id = 1 AND dialog_object_id = 1")),
                 QStringList({"0"}));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            keysReopened = BNoStartKeys(Form);
            cellsReopened = startCells(Form);
        }));
        QVERIFY(!keys.contains(QStringLiteral("1.1")));
        QCOMPARE(keys, keysReopened);
        QVERIFY(cellsBefore != cellsReopened);
        QCOMPARE(cells, cellsReopened);
    }

    // A refused update: the error box, OK keeps the window open and the flow keeps its change; Cancel drops.
    void aRefusedUpdateKeepsTheWindowOpen()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        TSpFault fault;
        fault.ResultCode = 140002;
        fault.FaultMessage = QStringLiteral("A dialogue flow needs a name");
        Bed.Servers->Host().InjectFault(QStringLiteral("RQUpdDialogFlows_3"), fault);
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TypeName(Form, QStringLiteral("Sales line"), QStringLiteral("Sales line west"));
            Form.btnOK->click();
            QVERIFY(Form.isVisible());
            QCOMPARE(MessageBoxHook::Shown().size(), 1);
            QVERIFY(!Form.FlowList()->FindFlow(4)->IsSaved());
            QCOMPARE(Form.FlowList()->FindFlow(4)->GuiName(), QStringLiteral("Sales line west"));
            QVERIFY(Form.btnApply->isEnabled());
        }));
        QCOMPARE(Bed.Column(QStringLiteral("SELECT dialog_flow_name FROM dialog_flow WHERE dialog_flow_id = 4")),
                 QStringList({"Sales line"}));
    }

    // A description the code page cannot hold, typed and not left before OK: the refusal is asked at OK. OK on
    // it keeps the window open on the typed text; Cancel puts the stored text back and the window closes. The
    // typed text is never reported saved while the old one stays stored.
    void aRefusedDescriptionAtOk_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("open");
        QTest::newRow("OK: typed on") << int(QMessageBox::Ok) << true;
        QTest::newRow("Cancel: dropped") << int(QMessageBox::Cancel) << false;
    }
    void aRefusedDescriptionAtOk()
    {
        QFETCH(int, answer);
        QFETCH(bool, open);
        QVERIFY(StartAs(QStringLiteral("own")));
        const QString typed = QString::fromUtf8("Calls 日本語");
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            SelectFlow(Form, QStringLiteral("Sales line"));
            Form.tmrSelDelayTimer();
            Form.activateWindow();
            Form.memDescription->setFocus();
            Form.memDescription->setPlainText(typed);
            MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
            Form.btnOK->click();
            QCOMPARE(MessageBoxHook::Shown().size(), 1);
            QCOMPARE(Form.isVisible(), open);
            QCOMPARE(Form.memDescription->toPlainText(), open ? typed : QStringLiteral("Calls to sales"));
            if (open)
                Form.btnCancel->click();
        }));
        QCOMPARE(Bed.Column(QStringLiteral("SELECT description FROM dialog_flow WHERE dialog_flow_id = 4")),
                 QStringList({"Calls to sales"}));
    }

    // With the call-flow configuration on (elevated access, modify) the agent tool's flow is renamed and saved.
    void theAgentToolFlowWithCallFlowConfiguration()
    {
        Bed.Servers->Host().Exec("INSERT INTO xkq_setting (parameter_id, parameter_name, parameter_value) VALUES "
                                 "(901, 'CallFlowConfigEnabled', '1')");
        QVERIFY(StartAs(QStringLiteral("modify"), true));
        bool closed = false;
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(Form.CallFlowConfig());
            TypeName(Form, QStringLiteral("Harnel desk"), QStringLiteral("Harnel desk 2"));
            Form.btnOK->click();
            closed = !Form.isVisible();
        }));
        QVERIFY(closed);
        QCOMPARE(Bed.Column(QStringLiteral("SELECT dialog_flow_name FROM dialog_flow WHERE dialog_flow_id = 2")),
                 QStringList({"Harnel desk 2"}));
    }

    // Showing every object of a flow in an enlarged window reads their details, and reading changes
    // nothing: no flow turns changed, Duplicate stays enabled, and OK closes with nothing sent.
    void viewingAnEnlargedWindowChangesNothing()
    {
        QVERIFY(StartOnBillingLine(Bed, QStringLiteral("own")));
        const int requests = Bed.Servers->Gateway().RequestCount();
        bool closed = false;
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            Form.resize(1400, 1100);
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            SelectFlow(Form, QStringLiteral("Billing line"));
            Form.tmrSelDelayTimer();
            TDialogFlow *billing = Form.SelectedFlow();
            QVERIFY(billing);
            const int objects = billing->GetObjects()->Count();
            QCOMPARE(Form.rqgObjects->RowCount() - 1, objects);
            // Every row is painted: the rows whose cells need details queue their reads.
            Form.grab();
            QVERIFY(!Form.PendingLoads().isEmpty());
            for (int i = 0; i < 100 && !Form.PendingLoads().isEmpty(); ++i) {
                Form.tmrLoadTimer();
                Form.grab();
            }
            QVERIFY(Form.PendingLoads().isEmpty());
            QVERIFY(billing->IsSaved());
            QVERIFY(!Form.HasUnsavedFlows());
            QVERIFY(Form.btnDupFlow->isEnabled());
            QVERIFY(!Form.btnApply->isEnabled());
            Form.btnOK->click();
            closed = !Form.isVisible();
        }));
        QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
        QVERIFY(closed);
        QCOMPARE(WriteRequests(requests), 0);
    }

    // An object its editor stored leaves its flow nothing to store: OK closes the window without a message.
    void okAfterAnObjectEditorStored()
    {
        QVERIFY(StartOnBillingLine(Bed, QStringLiteral("own")));
        bool closed = false;
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InBilling<TfrmDlgDelay>(Form, "Short pause", [&](TfrmDlgDelay &Dlg) {
                Dlg.sedDelay->SetValue(12);
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
            QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
            Form.btnOK->click();
            closed = !Form.isVisible();
        }));
        QVERIFY2(MessageBoxHook::ShownTexts().isEmpty(), qPrintable(MessageBoxHook::ShownTexts().join('|')));
        QVERIFY(closed);
        QCOMPARE(Bed.Value(QStringLiteral("SELECT delay FROM delay_object WHERE dialog_flow_id = 49 AND dialog_object_id = 3")),
                 QStringLiteral("12"));
    }

    // A start object added and applied, then a menu inserted on its Open exit, renamed, applied and closed:
    // Apply in the window stores what is left, or names what is refused, never a reason left empty.
    void applyAfterANewObjectOnAnExit()
    {
        QString error;
        QVERIFY2(Bed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(StartAs(QStringLiteral("own"), true));
        QVERIFY(RunInDialogueFrm(Bed, [&](TDialogueFrm &Form) {
            bool menu = false;
            const TFlowObject *started = nullptr;
            QVERIFY(InNewFlowObject<TfrmDlgStart>(Form, QStringLiteral("Partner line"), fotStart, [&](TfrmDlgStart &Dlg) {
                Dlg.btnApply->click();
                QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
                TDlgExitsFrame &f = *Dlg.fmeExits;
                f.GoToCell(f.NextCol(), GridRowOf(f, 1, QStringLiteral("Open")));
                QVERIFY(RunInEditor<TSelectFlowObjTypeForm>([&] { f.miInsertNewClick(); },
                                                             [&](TSelectFlowObjTypeForm &Chooser) {
                                                                 Chooser.cbObjType->setCurrentIndex(
                                                                     Chooser.cbObjType->findData(int(fotMenu)));
                                                                 WhenShown<TfrmDialogMenu>(
                                                                     [&](TfrmDialogMenu &M) {
                                                                         menu = true;
                                                                         M.edtName->setText(QStringLiteral("Partner menu"));
                                                                         M.btnApply->click();
                                                                         M.btnOK->click();
                                                                     },
                                                                     &Dlg);
                                                                 Chooser.btnOK->click();
                                                             }));
                started = Dlg.Object();
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
            QVERIFY(menu);
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
            // The start object is stored with its exit to the menu.
            QVERIFY(started && started->IsSaved());
            QCOMPARE(Bed.Value(QStringLiteral("SELECT m.dialog_object_name FROM object_outlet o JOIN dialog_object m ON "
                                              "m.dialog_flow_id = o.next_flow_id AND m.dialog_object_id = "
                                              "o.next_object_id WHERE o.dialog_flow_id = 13 AND o.dialog_object_id = %1 "
                                              "AND o.object_outlet_id = 1")
                                   .arg(started->Id())),
                     QStringLiteral("Partner menu"));
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            Form.btnApply->click();
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
            Form.btnOK->click();
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
            QVERIFY(!Form.isVisible());
        }));
    }

    // A right click on the flows grid shows its menu and nothing else; the menu's Add opens the new-flow dialog.
    void rightClickShowsTheMenuOnly()
    {
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            QWidget *viewport = Form.rqgFlowsGrid->Grid()->viewport();
            const QPoint at(viewport->width() / 2, 5);
            bool asked = false;
            QVERIFY(!RunInEditor<TCopyFlowForm>(
                [&] {
                    QContextMenuEvent click(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
                    QCoreApplication::sendEvent(viewport, &click);
                    QCoreApplication::processEvents();
                },
                [&](TCopyFlowForm &) { asked = true; }));
            QVERIFY(!asked);
            QMenu *menu = Form.rqgFlowsGrid->GridMenu();
            QVERIFY(menu->isVisible());
            QAction *add = Form.rqgFlowsGrid->GridMenuItem(QStringLiteral("pmiStdAdd"));
            QVERIFY(add && add->isVisible() && add->isEnabled());
            menu->close();
            QVERIFY(RunInEditor<TCopyFlowForm>([&] { add->trigger(); },
                                               [&](TCopyFlowForm &Dlg) { asked = Dlg.isVisible(); }));
            QVERIFY(asked);
        }));
    }

    // Without stored settings the window starts large enough for its three grids; a size the administrator
    // gives it is kept however the window closes.
    void theWindowSizeIsKeptHoweverItCloses_data()
    {
        QTest::addColumn<QString>("close");
        QTest::newRow("OK") << "OK";
        QTest::newRow("Cancel") << "Cancel";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("window close") << "window close";
    }
    void theWindowSizeIsKeptHoweverItCloses()
    {
        QFETCH(QString, close);
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            // As large as the screen allows, up to a size that shows the grids side by side.
            const QSize room = QGuiApplication::primaryScreen()->availableSize();
            QVERIFY(Form.width() <= room.width() && Form.height() <= room.height());
            QVERIFY(Form.width() >= std::min(1000, room.width() * 8 / 10));
            QVERIFY(Form.height() >= std::min(700, room.height() * 8 / 10));
            // The objects grid shows more rows than the flows grid needs.
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            const int rowHeight = Form.rqgObjects->DefaultRowHeight();
            QVERIFY2(Form.rqgObjects->Grid()->viewport()->height() >= 10 * rowHeight,
                     qPrintable(QString::number(Form.rqgObjects->Grid()->viewport()->height())));
            QVERIFY(Form.rqgFlowsGrid->Grid()->viewport()->height() >= 4 * rowHeight);
            Form.resize(1234, 777);
            if (close == QLatin1String("OK"))
                Form.btnOK->click();
            else if (close == QLatin1String("Cancel"))
                Form.btnCancel->click();
            else if (close == QLatin1String("Escape")) {
                QWidget *focus = QApplication::focusWidget();
                QTest::keyClick(focus && focus->window() == &Form ? focus : &Form, Qt::Key_Escape);
            }
            else
                Form.close();
            QCoreApplication::processEvents();
            QVERIFY(!Form.isVisible());
        }));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) { QCOMPARE(Form.size(), QSize(1234, 777)); }));
    }

    // No procedures: the message with the elevated-access line, and the Tools button stays disabled.
    void toolsWithoutFunctions()
    {
        Bed.Servers->Host().Exec("DELETE FROM admin_procedure");
        QVERIFY(StartAs(QStringLiteral("own")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(Form.btnTools->isVisible());
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus && focus->window() == &Form ? focus : &Form, Qt::Key_F,
                            Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList({"No functions are available!\r\nTry logging in with elevated access (using a "
                                  "one-time ticket)."}));
            QVERIFY(!Form.btnTools->isEnabled());
        }));
    }
};

QTEST_MAIN(TDialogueFrmAdminTest)
#include "dialoguefrm_admin_qtest.moc"
