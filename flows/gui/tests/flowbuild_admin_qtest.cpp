// A flow built in the flow editor the way an administrator builds one, in Admin against the test servers:
// new objects made from the objects grid's Add, their editors' Apply and OK, and what the server and the
// grids hold afterwards.
#include "flowwindow_helper.h"
#include "objecteditor_helper.h"
#include "billingline_helper.h"
#include "base/logger.h"

#include "flows/accessnumber.h"
#include "flows/dialogflow.h"
#include "flows/gui/accessnrpanel.h"
#include "flows/gui/copyflowform.h"
#include "flows/gui/dlgstartform.h"
#include "flows/gui/startobjectsform.h"
#include "flows/gui/subroutinesform.h"
#include "flows/gui/dlgqueryform.h"
#include "flows/gui/jumpforms.h"
#include "flows/gui/menuforms.h"
#include "flows/gui/selectflowobjtypeform.h"
#include "flows/menuobject.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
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
private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup() { Bed.EndChecked(); }

    // The start on the demo's rows, the opening of the flow editor and of its routines log no error: an
    // error entry is for the administrator to look at, never routine.
    void aDemoStartLogsNoError()
    {
        QVERIFY(StartElevated());
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(Form.rqgFlowsGrid->RowCount() > 1);
            QVERIFY(Form.btnRoutines->isVisible() && Form.btnRoutines->isEnabled());
            QVERIFY(RunInModal<TSubroutinesForm>([&] { Form.btnRoutines->click(); },
                                                 [&](TSubroutinesForm &Dlg) { QVERIFY(Dlg.rqgRoutines->RowCount() > 1); }));
        }));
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

    // The demo's access numbers pass the program's own checks: no cell of the numbers grid is refused, and
    // every number is stored as the program writes it.
    void theDemoNumbersPassTheOwnChecks()
    {
        QVERIFY(StartElevated());
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TRQGridFrame &g = *Form.AccessPanel()->Grid();
            QVERIFY(g.RowCount() > 2);
            bool found = false;
            int col = 0, row = 0;
            g.FindInvalidCell(found, col, row);
            QVERIFY2(!found, qPrintable(QStringLiteral("%1: %2").arg(g.Captions(col), g.Cells(col, row))));
            for (int r = 1; r < g.RowCount(); ++r) {
                if (!g.RQObjects(r))
                    continue; // the blank row
                QString err;
                QVERIFY2(TAccessNumber::ValidValue(g.Cells(TAccessNrPanel::anNumber, r), err),
                         qPrintable(g.Cells(TAccessNrPanel::anNumber, r) + QLatin1Char(' ') + err));
                for (int c : {int(TAccessNrPanel::anAlias), int(TAccessNrPanel::anEmergency)})
                    QVERIFY2(Form.AccessPanel()->CellHint(c, r, false).isEmpty(),
                             qPrintable(g.Cells(c, r) + QLatin1Char(' ') + Form.AccessPanel()->CellHint(c, r, false)));
            }
        }));
        QCOMPARE(Bed.Value(QStringLiteral("SELECT COUNT(*) FROM b_number WHERE b_no LIKE '% %' OR alias_no LIKE '% %' "
                                          "OR redirect_no LIKE '% %'")),
                 QStringLiteral("0"));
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

    // A flow holds a change only when one of its parts does: an existing object's editor only cancelled,
    // or a new object's editor left with Escape, leaves the flow saved and Apply disabled.
    void cancelledEditorsLeaveTheFlowSaved_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("an existing object's editor") << 0;
        QTest::newRow("a new menu's editor") << int(fotMenu);
        QTest::newRow("a new phrase's editor") << int(fotPhrase);
    }
    void cancelledEditorsLeaveTheFlowSaved()
    {
        QFETCH(int, type);
        QVERIFY(StartElevated());
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            SelectFlow(Form, Form.rqgFlowsGrid->Cells(1, 1));
            TDialogFlow *flow = Form.SelectedFlow();
            QVERIFY(flow && flow->IsSaved());
            const int objects = flow->GetObjects()->Count();
            if (type == 0) {
                Form.rqgObjects->GoToCell(1, 1);
                QVERIFY(RunInEditor<TDlgObjBaseForm>(
                    [&] { QTest::keyClick(Form.rqgObjects->Grid(), Qt::Key_Return); },
                    [&](TDlgObjBaseForm &Editor) { Editor.btnCancel->click(); }));
            } else {
                QVERIFY(AddNewObject<TDlgObjBaseForm>(Form, type, [&](TDlgObjBaseForm &Editor) {
                    QTest::keyClick(&Editor, Qt::Key_Escape);
                }));
            }
            SettleEvents();
            QCOMPARE(flow->GetObjects()->Count(), objects);
            QVERIFY2(flow->IsSaved(), qPrintable(QString::number(int(flow->Status()))));
            QVERIFY(!Form.btnApply->isEnabled());
        }));
    }

    // A flow made from an empty template and built in the editor (a start, a menu with two outlets of its
    // own, a query with its procedure, a phrase, a Goto, an access number to the start), the menu's outlets
    // connected, saved with OK; Admin started again on
    // the same database reads every object and outlet back as built.
    void aFlowBuiltFromNothingReadsBackAfterARestart()
    {
        QString error;
        // The procedures a query object may call.
        QVERIFY2(Bed.Servers->Host().LoadCatalogue(QStringLiteral(":/catalogue/demo_ivr_queryedit.json"), &error),
                 qPrintable(error));
        Bed.Servers->Host().Exec("INSERT INTO dialog_flow (dialog_flow_id, dialog_flow_name, description, "
                                 "dialog_flow_type_id, is_hidden, dialog_template_id, has_access_numbers) VALUES "
                                 "(60, 'Empty template', 'Nothing yet', 1, 0, NULL, 0)");
        QVERIFY(StartElevated());
        const struct
        {
            int Type;
            const char *Name;
        } objects[] = {{fotStart, "Built start"}, {fotPhrase, "Built phrase"}, {fotQuery, "Built query"},
                       {fotGoto, "Built goto"}, {fotMenu, "Built menu"}};
        QStringList built;
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(RunInModal<TCopyFlowForm>([&] { Form.btnNewFlow->click(); }, [&](TCopyFlowForm &Dlg) {
                const int row = GridRowOf(*Dlg.rqgTemplates, 0, QStringLiteral("Empty template"));
                QVERIFY(row > 0);
                Dlg.rqgTemplates->GoToCell(0, row);
                Dlg.edtName->setText(QStringLiteral("Built line"));
                Dlg.btnOK->click();
            }));
            TDialogFlow *flow = Form.SelectedFlow();
            QVERIFY(flow);
            QCOMPARE(flow->GuiName(), QStringLiteral("Built line"));
            QCOMPARE(flow->GetObjects()->Count(), 0);
            for (const auto &o : objects) {
                QVERIFY(AddNewObject<TDlgObjBaseForm>(Form, o.Type, [&](TDlgObjBaseForm &Editor) {
                    Editor.edtName->setText(QString::fromLatin1(o.Name));
                    if (auto *start = qobject_cast<TfrmDlgStart *>(&Editor)) {
                        // A start of access numbers (category 11).
                        QListWidget &categories = *start->clbCategories;
                        for (int i = 0; i < categories.count(); ++i)
                            if (categories.item(i)->data(Qt::UserRole).toInt() == 11)
                                categories.item(i)->setCheckState(Qt::Checked);
                    }
                    if (auto *jump = qobject_cast<TfrmDialogJump *>(&Editor))
                        jump->cbCat->setCurrentIndex(0);
                    if (auto *query = qobject_cast<TfrmDlgQuery *>(&Editor)) {
                        // The query's procedure, with its parameters.
                        for (int i = 0; i < query->cbDest->count() && query->cbProc->count() == 0; ++i)
                            query->cbDest->setCurrentIndex(i);
                        QVERIFY(query->cbProc->count() > 0);
                        query->cbProc->setCurrentIndex(0);
                    }
                    if (auto *menu = qobject_cast<TfrmDialogMenu *>(&Editor)) {
                        // Two outlets of its own, named, the first to the phrase, the second to the Goto.
                        TDlgObjMenuExitsFrame &f = *menu->fmeExits;
                        for (const char *name : {"Orders", "Returns"}) {
                            f.GoToCell(TDlgObjMenuExitsFrame::mcName, 1);
                            TAddAction add = aaAdd;
                            f.OnAdd()(&f, f.Row(), false, add);
                            QCoreApplication::processEvents();
                            f.HideEditor();
                            int added = -1;
                            for (int r = 1; r < f.RowCount(); ++r)
                                if (f.RowOutlet(r) && f.RowOutlet(r)->IsNew() && f.RowOutlet(r)->GuiName().isEmpty())
                                    added = r;
                            QVERIFY(added > 0);
                            TypeIntoCell(&f, TDlgObjMenuExitsFrame::mcName, added, QString::fromLatin1(name));
                            const char *target = QByteArray(name) == "Orders" ? "Built phrase" : "Built goto";
                            f.RowOutlet(added)->SetTarget(Form.SelectedFlow()->GetObjects()->GetItem(
                                Form.SelectedFlow()->GetObjects()->IndexOf(QString::fromLatin1(target), nullptr)));
                        }
                    }
                    QVERIFY2(Editor.btnOK->isEnabled(), o.Name);
                    Editor.btnOK->click();
                    QVERIFY2(!Editor.isVisible(), qPrintable(MessageBoxHook::ShownTexts().join(" / ")));
                }));
            }
            // An access number leading to the new start.
            TAccessNrPanel &p = *Form.AccessPanel();
            TRQGridFrame &g = *p.Grid();
            g.GoToCell(TAccessNrPanel::anNumber, g.RowCount() - 1);
            g.Edit(TAccessNrPanel::anNumber, g.RowCount() - 1);
            auto *edit = qobject_cast<QLineEdit *>(g.CurrentEditor());
            QVERIFY(edit);
            QTest::keyClicks(edit, QStringLiteral("46855577"));
            g.CommitEditor();
            QCoreApplication::processEvents();
            const int number = GridRowOf(g, TAccessNrPanel::anNumber, QStringLiteral("+46855577"));
            QVERIFY(number > 0);
            QVERIFY(RunInModal<TStartObjectsForm>([&] { g.Edit(TAccessNrPanel::anObject, number); },
                                                  [&](TStartObjectsForm &Dlg) {
                                                      const int built = GridRowOf(*Dlg.rqgItems, TStartObjectsForm::scFlowName,
                                                                                  QStringLiteral("Built line"));
                                                      QVERIFY(built > 0);
                                                      Dlg.rqgItems->GoToCell(TStartObjectsForm::scFlowName, built);
                                                      Dlg.btnOK->click();
                                                  }));
            g.Edit(TAccessNrPanel::anPool, number);
            QCOMPARE(g.CurrentEditor(), p.cbIvrPool);
            p.cbIvrPool->setCurrentIndex(0);
            g.CommitEditor();
            Form.btnOK->click();
        }));
        QCOMPARE(Bed.Value(QStringLiteral("SELECT f.dialog_flow_name || '.' || o.dialog_object_name FROM b_number b JOIN "
                                          "dialog_flow f ON f.dialog_flow_id = b.start_flow_id JOIN dialog_object o ON "
                                          "o.dialog_flow_id = b.start_flow_id AND o.dialog_object_id = b.start_object_id "
                                          "WHERE b.b_no = '+46855577'")),
                 QStringLiteral("Built line.Built start"));
        auto readBack = [&](TDialogueFrm &Form) {
            QStringList texts;
            TDialogFlow *flow = nullptr;
            for (int i = 0; i < Form.FlowList()->Count(); ++i)
                if (Form.FlowList()->GetItem(i)->GuiName() == QLatin1String("Built line"))
                    flow = Form.FlowList()->GetItem(i);
            if (!flow)
                return texts;
            TFlowObjectList *list = flow->GetObjects();
            for (int i = 0; i < list->Count(); ++i) {
                TFlowObject *o = list->GetItem(i);
                QStringList outlets;
                for (int k = 0; k < o->GetOutlets()->Count(); ++k) {
                    TOutlet *out = o->GetOutlets()->GetItem(k);
                    outlets << out->GuiName() + QStringLiteral("->") +
                                   (out->IsDisconnected() ? QStringLiteral("-") : out->Target()->GuiName());
                }
                texts << QStringLiteral("%1 %2 [%3]").arg(o->TypeId()).arg(o->GuiName(), outlets.join(u','));
            }
            texts.sort();
            return texts;
        };
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) { built = readBack(Form); }));
        QCOMPARE(built.size(), 5);
        for (const auto &o : objects)
            QVERIFY2(built.join(u'|').contains(QStringLiteral("%1 %2 [").arg(o.Type).arg(QString::fromLatin1(o.Name))),
                     qPrintable(built.join(u'|')));
        QVERIFY2(built.join(u'|').contains(QStringLiteral("Orders->Built phrase")), qPrintable(built.join(u'|')));
        QVERIFY2(built.join(u'|').contains(QStringLiteral("Returns->Built goto")), qPrintable(built.join(u'|')));
        // The query with the procedure chosen.
        QVERIFY(Bed.Value(QStringLiteral("SELECT query_call_id FROM query_object WHERE dialog_flow_id = (SELECT "
                                         "dialog_flow_id FROM dialog_flow WHERE dialog_flow_name = 'Built line')"))
                    .toInt() > 0);

        // Admin again on the same servers and database.
        Bed.Main->close();
        Bed.Main.reset();
        QVERIFY(Bed.Start());
        QStringList read;
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) { read = readBack(Form); }));
        QCOMPARE(read, built);
    }
};

QTEST_MAIN(TFlowBuildAdminTest)
#include "flowbuild_admin_qtest.moc"
