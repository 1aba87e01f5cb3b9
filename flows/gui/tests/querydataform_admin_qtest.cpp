// The query data window, opened with the flow editor's Query data button in Admin against the test servers:
// the tables and their rows, the note of a table without labels, rows made and removed by their values, the
// table delete question, saving with and without a refusal, and the tables read-only without own on
// "queryTable".
#include "objecteditor_helper.h"

#include "base/gui/messagedialogs.h"
#include "flows/dialogflow.h"
#include "flows/gui/querydataform.h"
#include "flows/querydata.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "shell/kit/gridrowmoveframe.h"

class TQueryDataFormAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    // With Zones the query line's table too: three input labels and no output label.
    bool Start(bool TableOwner, bool Zones = false)
    {
        GrantDialogueFlows(Bed, QStringLiteral("own"));
        if (TableOwner)
            Bed.Servers->Host().Exec(QStringLiteral(
                "INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                "object_class_name, object_class_gui_description) VALUES ('admin', 'own', 'own', "
                "'queryTable', 'Query tables')"));
        QString error;
        if (!Bed.Servers->Host().LoadCatalogue(QStringLiteral(":/catalogue/demo_ivr_query.json"), &error))
            return false;
        if (Zones &&
            !Bed.Servers->Host().LoadCatalogue(QStringLiteral(":/catalogue/demo_ivr_queryedit.json"), &error))
            return false;
        return Bed.Start();
    }
    static bool InQueryData(TDialogueFrm &Form, const std::function<void(TQueryDataForm &)> &Inside)
    {
        if (!Form.btnQueryData->isEnabled())
            return false;
        return RunInModal<TQueryDataForm>([&] { Form.btnQueryData->click(); }, Inside);
    }
    static TQueryDataTable *Select(TQueryDataForm &Dlg, const QString &Name)
    {
        Dlg.rqgTables->GoToCell(TQueryDataForm::tcName,
                                GridRowOf(*Dlg.rqgTables, TQueryDataForm::tcName, Name));
        return Dlg.CurrentTable();
    }
    static void Type(TRQGridFrame &Grid, int Col, int Row, const QString &Text)
    {
        const QString old = Grid.Cells(Col, Row);
        Grid.SetCells(Col, Row, Text);
        Grid.OnEditChecked(&Grid, Col, Row, old, Text, vsNormal);
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup()
    {
        MessageBoxHook::Reset();
        Bed.Servers->Host().ClearFaults();
        Bed.EndChecked();
    }

    // The rows of a table under its labels; rows made and removed by their values; a new table without labels
    // shows the note; a table with rows is deleted only when confirmed.
    void editingRules()
    {
        QVERIFY(Start(true));
        const QString storedRows = Bed.Value(QStringLiteral("SELECT COUNT(*) FROM query_data"));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InQueryData(Form, [&](TQueryDataForm &Dlg) {
                QCOMPARE(Dlg.windowTitle(), QStringLiteral("Query data"));
                QVERIFY(!Dlg.TablesReadOnly());
                TQueryDataTable *codes = Select(Dlg, QStringLiteral("Service codes"));
                QVERIFY(codes);
                QCOMPARE(Dlg.rqgData->ColCount(), 3);
                QCOMPARE(Dlg.rqgData->Cells(0, 0), QStringLiteral("Number"));
                QCOMPARE(Dlg.rqgData->Cells(2, 0), QStringLiteral("Language"));
                QCOMPARE(GridColumnTexts(*Dlg.rqgData, 0), QStringList({"0800100", "0800200"}));
                QVERIFY(!Dlg.lblNoLabels->isVisible());
                TQueryDataList &rows = Dlg.FlowList()->GetQueryData();
                const int stored = rows.Count();

                // A value on the blank row makes a row; emptying its only cell removes it and frees it.
                const int blank = Dlg.rqgData->RowCount() - 1;
                Type(*Dlg.rqgData, 1, blank, QStringLiteral("billing"));
                QCOMPARE(rows.Count(), stored + 1);
                auto *made = dynamic_cast<TQueryData *>(Dlg.rqgData->RQObjects(blank));
                QVERIFY(made && made->IsNew() && made->Table() == codes);
                QCOMPARE(made->Get(2, 1), QStringLiteral("billing"));
                Type(*Dlg.rqgData, 1, blank, QString());
                QCOMPARE(rows.Count(), stored);
                QCOMPARE(codes->Rows().size(), 2);
                // Emptying every cell of a stored row marks it deleted.
                auto *first = dynamic_cast<TQueryData *>(Dlg.rqgData->RQObjects(1));
                QVERIFY(first);
                for (int c = 0; c < 3; ++c)
                    Type(*Dlg.rqgData, c, 1, QString());
                QVERIFY(first->IsDeleted());
                QCOMPARE(rows.Count(), stored);

                // Deleting a table with rows asks; Cancel keeps it.
                Select(Dlg, QStringLiteral("Service codes"));
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                Dlg.rqgTables->StdDelete();
                QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
                QVERIFY(!codes->IsDeleted());
                MessageBoxHook::Reset();

                // A new table without labels shows the note instead of the data grid.
                const int newRow = Dlg.rqgTables->RowCount() - 1;
                Type(*Dlg.rqgTables, TQueryDataForm::tcName, newRow, QStringLiteral("Opening hours"));
                Dlg.rqgTables->GoToCell(TQueryDataForm::tcName, newRow);
                QVERIFY(Dlg.CurrentTable() && Dlg.CurrentTable()->IsNew());
                // Its labels can be given.
                QCOMPARE(Dlg.qpfIn->Table(), Dlg.CurrentTable());
                QCOMPARE(Dlg.qpfOut->Table(), Dlg.CurrentTable());
                QVERIFY(!Dlg.qpfIn->IsReadOnly() && !Dlg.qpfOut->IsReadOnly());
                QVERIFY(Dlg.lblNoLabels->isVisible());
                QVERIFY(!Dlg.rqgData->isVisible());
                // A taken name is marked.
                Type(*Dlg.rqgTables, TQueryDataForm::tcName, newRow, QStringLiteral("service codes"));
                QVERIFY(!Dlg.TableCellError(TQueryDataForm::tcName, newRow).isEmpty());
                Dlg.reject();
                QVERIFY(!Dlg.isVisible());
                // Any close but OK drops both catalogues.
                QVERIFY(!Dlg.FlowList()->HasQueryDataTables());
                QVERIFY(!Dlg.FlowList()->HasQueryData());
            }));
        }));
        QCOMPARE(Bed.Value(QStringLiteral("SELECT COUNT(*) FROM query_data")), storedRows);
    }

    // OK saves the rows; a refused save shows the error: OK keeps the window, Ignore closes it.
    void saving()
    {
        QVERIFY(Start(true));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InQueryData(Form, [&](TQueryDataForm &Dlg) {
                QVERIFY(Select(Dlg, QStringLiteral("Service codes")));
                const int blank = Dlg.rqgData->RowCount() - 1;
                Type(*Dlg.rqgData, 0, blank, QStringLiteral("0800300"));
                Type(*Dlg.rqgData, 1, blank, QStringLiteral("billing"));
                Bed.Servers->Host().InjectFault(
                    QStringLiteral("RQInsQueryData_3"),
                    TSpFault{141399, false, QStringLiteral("The table is locked")});
                MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
                Dlg.btnOK->click();
                QVERIFY(Dlg.isVisible());
                QVERIFY(
                    MessageBoxHook::ShownTexts().value(0).endsWith(QStringLiteral("The table is locked")));
                MessageBoxHook::Reset();
                Bed.Servers->Host().ClearFaults();
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
                QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
            }));
            QCOMPARE(Bed.Value(QStringLiteral(
                         "SELECT out_parameter_1 FROM query_data WHERE in_parameter_1 = '0800300'")),
                     QStringLiteral("billing"));
            QVERIFY(InQueryData(Form, [&](TQueryDataForm &Dlg) {
                QVERIFY(Select(Dlg, QStringLiteral("Service codes")));
                QCOMPARE(GridColumnTexts(*Dlg.rqgData, 0), QStringList({"0800100", "0800200", "0800300"}));
                Type(*Dlg.rqgData, 2, 1, QStringLiteral("sv"));
                Bed.Servers->Host().InjectFault(
                    QStringLiteral("RQUpdQueryData_3"),
                    TSpFault{141399, false, QStringLiteral("The table is locked")});
                MessageBoxHook::SetNextAnswers({QMessageBox::Ignore});
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
        }));
        QCOMPARE(Bed.Value(QStringLiteral(
                     "SELECT out_parameter_2 FROM query_data WHERE in_parameter_1 = '0800100'")),
                 QStringLiteral("en"));
    }

    // A confirmed delete of a table with rows: saved, its rows leave the row catalogue and the server.
    void deletingTable()
    {
        QVERIFY(Start(true));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InQueryData(Form, [&](TQueryDataForm &Dlg) {
                TQueryDataTable *codes = Select(Dlg, QStringLiteral("Service codes"));
                QVERIFY(codes);
                QCOMPARE(codes->Rows().size(), 2);
                TQueryDataList &rows = Dlg.FlowList()->GetQueryData();
                const int before = rows.Count();
                MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
                Dlg.rqgTables->StdDelete();
                QVERIFY(codes->IsDeleted());
                bool ignored = false;
                QVERIFY(Dlg.SaveAll(ignored));
                QCOMPARE(rows.Count(), before - 2);
                for (int i = 0; i < rows.Count(); ++i)
                    QVERIFY(rows.GetItem(i)->Table() != codes);
                Dlg.accept();
                QVERIFY(!Dlg.isVisible());
            }));
        }));
        QCOMPARE(Bed.Value(QStringLiteral(
                     "SELECT COUNT(*) FROM query_data_key WHERE query_data_key_name = 'Service codes'")),
                 QStringLiteral("0"));
        QCOMPARE(
            Bed.Value(QStringLiteral("SELECT COUNT(*) FROM query_data WHERE in_parameter_1 LIKE '0800%'")),
            QStringLiteral("0"));
    }

    // The labels page: twenty numbered labels per direction; Up on label 3 swaps positions 2 and 3 in the
    // table; a label emptied before a later one is flagged; the change notice comes once per table shown; the
    // data grid follows the labels when its page opens again, and typed values lose the characters data
    // cannot hold.
    void labelFrames()
    {
        QVERIFY(Start(true, true));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InQueryData(Form, [&](TQueryDataForm &Dlg) {
                QVERIFY(Dlg.pcPage->isTabVisible(Dlg.pcPage->indexOf(Dlg.tsLabels)));
                TQueryDataTable *zones = Select(Dlg, QStringLiteral("Zones"));
                QVERIFY(zones);
                TQueryKeyHdrFrame &in = *Dlg.qpfIn;
                QCOMPARE(in.Table(), zones);
                QVERIFY(!in.IsReadOnly());
                QCOMPARE(in.Grid->RowCount(), 21);
                QCOMPARE(in.Grid->Cells(1, 0), QStringLiteral("Data label"));
                QCOMPARE(in.Grid->Cells(0, 20), QStringLiteral("20"));
                const auto labels = [&in] {
                    QStringList texts;
                    for (int r = 1; r <= 5; ++r)
                        texts << in.Grid->Cells(1, r);
                    return texts;
                };
                QCOMPARE(labels(), QStringList({"Prefix", "Hour", "Day", "", ""}));
                QCOMPARE(Dlg.qpfOut->Grid->Cells(1, 1), QString());
                int notices = 0;
                in.OnChange = [&](TQueryKeyHdrFrame *) { ++notices; };

                Dlg.pcPage->setCurrentWidget(Dlg.tsLabels);
                in.Grid->GoToCell(1, 3);
                QVERIFY(in.rmfUpDown->btnUp->isEnabled());
                in.rmfUpDown->btnUp->click();
                QCOMPARE(zones->GetHeader(1), QStringList({"Prefix", "Day", "Hour"}));
                QCOMPARE(in.Grid->Cells(0, 2), QStringLiteral("2"));
                QCOMPARE(in.Grid->Cells(0, 3), QStringLiteral("3"));
                QVERIFY(zones->IsChanged());

                in.Grid->GoToCell(1, 2);
                in.Grid->StdDel();
                QCOMPARE(in.Grid->RowCount(), 21);
                QCOMPARE(zones->GetHeader(1), QStringList({"Prefix", "", "Hour"}));
                QVERIFY(in.LabelMissing(2));
                QVERIFY(!in.LabelMissing(4));
                TGridHintInfo hint;
                in.Grid->OnCellHint(in.Grid, 1, 2, hint);
                QCOMPARE(hint.HintStr,
                         QStringLiteral(
                             "The label is missing.\r\nIt is not an error, but perhaps not what you want?"));
                QCOMPARE(notices, 1);

                in.Grid->SetCells(1, 5, QStringLiteral("Week"));
                in.edtTextExit(5, QString(), QStringLiteral("Week"));
                QCOMPARE(zones->GetHeader(1).value(4), QStringLiteral("Week"));
                QCOMPARE(notices, 1);

                // Back on the data page the columns follow the labels.
                Dlg.pcPage->setCurrentWidget(Dlg.tsData);
                QCOMPARE(Dlg.rqgData->GetCaptions(), QStringList({"Prefix", "Hour", "Week"}));
                Dlg.edtValue->setText(QStringLiteral("08(00);[x]"));
                QCOMPARE(Dlg.edtValue->text(), QStringLiteral("0800x"));
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
        }));
        QCOMPARE(
            Bed.Value(QStringLiteral(
                "SELECT heading_in_1 || '/' || heading_in_2 || '/' || heading_in_3 || '/' || heading_in_4 "
                "|| '/' || heading_in_5 FROM query_data_key WHERE query_data_key_id = 50")),
            QStringLiteral("Prefix//Hour//Week"));
    }

    // The label lists keep their twenty positions: neither frame opens a find bar, so no position can be
    // hidden, and choosing another table after a find attempt fills every position of both lists again.
    void labelListsKeepTheirPositions()
    {
        QVERIFY(Start(true, true));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InQueryData(Form, [&](TQueryDataForm &Dlg) {
                QVERIFY(Select(Dlg, QStringLiteral("Zones")));
                Dlg.pcPage->setCurrentWidget(Dlg.tsLabels);
                for (TQueryKeyHdrFrame *frame : {Dlg.qpfIn, Dlg.qpfOut}) {
                    TRQGridFrame &grid = *frame->Grid;
                    grid.ShowFind(true, false);
                    QVERIFY(!grid.GetFindVisible());
                    grid.ToggleFind(false);
                    QVERIFY(!grid.GetFindVisible());
                    QCOMPARE(grid.RowCount(), 21);
                }
                QVERIFY(Select(Dlg, QStringLiteral("Service codes")));
                QVERIFY(Dlg.CurrentTable());
                QCOMPARE(Dlg.qpfIn->Table(), Dlg.CurrentTable());
                QCOMPARE(Dlg.qpfIn->Grid->RowCount(), 21);
                QCOMPARE(Dlg.qpfOut->Grid->Cells(0, 20), QStringLiteral("20"));
                Dlg.btnCancel->click();
                // Closed, the lists hold no table: the tables are read again next time.
                QVERIFY(!Dlg.qpfIn->Table());
                QVERIFY(!Dlg.qpfOut->Grid->RQObjects(1));
            }));
        }));
    }

    // Without own on "queryTable" the tables are read-only while the data stays editable.
    void tablesReadOnly()
    {
        QVERIFY(Start(false));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            QVERIFY(InQueryData(Form, [&](TQueryDataForm &Dlg) {
                QVERIFY(Dlg.TablesReadOnly());
                QVERIFY(!Dlg.pcPage->isTabVisible(Dlg.pcPage->indexOf(Dlg.tsLabels)));
                QVERIFY(Dlg.qpfIn->IsReadOnly());
                QVERIFY(Select(Dlg, QStringLiteral("Service codes")));
                QVERIFY(!Dlg.rqgTables->CanEditCell(TQueryDataForm::tcName, 1));
                QVERIFY(!Dlg.rqgTables->CanEditCell(TQueryDataForm::tcDescription, 1));
                QCOMPARE(Dlg.rqgTables->ProposeDelete(false, false), daNone);
                QVERIFY(Dlg.rqgData->CanEditCell(1, 1));
            }));
        }));
    }
};

QTEST_MAIN(TQueryDataFormAdminTest)
#include "querydataform_admin_qtest.moc"
