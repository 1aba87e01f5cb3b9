// The window "Contact data, basic configuration" inside Admin against the three test servers: new keys
// and the short-name and name rules, what cannot be edited or deleted, the save with a key a flow has
// started to use meanwhile, a refused save, the keys whose delete went through before a refusal, and
// the layout kept for the session.
#include "agentapp/gui/udataform.h"

#include "model/udata.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// Row 0 holds the captions, so the search starts at row 1. Rows without an object behind them are
// passed over, and the short name is compared exactly. The result is -1 when no row matches, so a
// caller that passes it straight on to the grid needs the key to be there.
int UdkRowOfKey(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// The text goes through the cell's own editor, so committing runs the form's rules. setText
// replaces the whole text at once and sends no key events; the typing filters are therefore tried
// with QTest::keyClicks instead. Where no line editor opens, the text is dropped without a failure
// and the caller's next check has to notice.
void UdkType(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    if (auto *le = qobject_cast<QLineEdit *>(Grid->CurrentEditor()))
        le->setText(Text);
    Grid->CommitEditor();
}

// A new key typed on the blank row: short name, then its name in the editor that opens.
void UdkAddKey(TUdataFrm &Form, const QString &Key, const QString &Name)
{
    TRQGridFrame *grid = Form.cggKeys;
    // The last row is the blank one. Its index is taken before the commit, because the commit
    // makes a key and the row count may change with it.
    UdkType(grid, udcDBName, grid->RowCount() - 1, Key);
    // Anything the form queued while taking the short name has to run before the current cell is
    // read below.
    QCoreApplication::processEvents();
    // The row is looked up by key, as a new key need not stand on the row where it was typed.
    const int row = UdkRowOfKey(grid, Key);
    QVERIFY2(row > 0, qPrintable(Key));
    // The form is expected to have moved on to the name column by itself. A failed check in this
    // helper returns from the helper and not from the test that called it.
    QCOMPARE(grid->Col(), int(udcGuiName));
    QCOMPARE(grid->Row(), row);
    UdkType(grid, udcGuiName, row, Name);
}

// Deleting acts on the current row, so the cell is chosen first. The Yes is queued before StdDel
// because the question is asked inside that call. A stored key is only marked by this, while a key
// not yet saved leaves the grid at once.
void UdkDelete(TRQGridFrame *Grid, const QString &Key)
{
    MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
    Grid->GoToCell(udcGuiName, UdkRowOfKey(Grid, Key));
    Grid->StdDel();
}

} // namespace

// A test seeds the tables, calls Start and then works on the form in a function given to InWindow.
// A failed check in that function leaves the function, not the test slot itself. What reached the
// server is checked after the window is done, through Stored for the rows and KeyCalls for the
// calls.
class TUdataFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TUdataFrm> FBed{QStringLiteral("actUdata"), true};

    TSpHost &Host() { return FBed.Host(); }
    bool InWindow(const std::function<void(TUdataFrm &)> &Inside) { return FBed.InWindow(Inside); }
    // Gives one string per key, such as "custKey|Customer key|store". Sorting by key makes the
    // comparison independent of the order in which rows were inserted.
    QStringList Stored()
    {
        return FBed.Column(QStringLiteral(
            "SELECT udata_key || '|' || gui_description || '|' || stat_mode FROM udata ORDER BY udata_key"));
    }
    // The expression is anchored at both ends, so just the calls that add, change or delete a key
    // are kept. They stay in the order they were logged, which lets a test check that a delete
    // went before an add.
    QStringList KeyCalls()
    {
        return Host().CallLog().filter(QRegularExpression(QStringLiteral("^AUdata(Add|Change|Del)Key$")));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Qt Test runs this before every test and again before every data row, so a test may change
    // the tables freely and the next one still meets the same four keys.
    void init()
    {
        QVERIFY(FBed.Begin());
        Host().Exec("DELETE FROM udata");
        Host().Exec("DELETE FROM flow_udata");
        // The four keys differ in what decides their handling: sysKey is permanent, flowKey is
        // used by a flow through the row inserted below, and custKey and spare are free. Of the
        // free ones custKey is stored and spare is thrown away, so a switched mode can be told
        // apart.
        Host().Exec("INSERT INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                    "('sysKey', 'System key', 'write', 'store', 1), ('flowKey', 'Flow key', 'read', 'throw', 0), "
                    "('custKey', 'Customer key', 'write', 'store', 0), ('spare', 'Spare', 'read', 'throw', 0)");
        Host().Exec("INSERT INTO flow_udata (dialog_flow_id, dialog_object_id, udata_key) VALUES (1, 10, 'flowKey')");
    }
    void cleanup()
    {
        // Injected faults are taken back first, so that ending the test bed does not run into a
        // refusal meant for the test. Qt Test calls this after a failed test as well.
        Host().ClearFaults();
        FBed.EndChecked();
    }

    // Cells takes the column before the row. The expected marks come from the seeded columns:
    // stat_mode gives column 2, type gives column 3 and is_permanent gives column 4.
    void columnsAndWhatCannotBeChanged()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUdataFrm &form) {
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("Contact data, basic configuration"));
            TRQGridFrame *grid = form.cggKeys;
            QCOMPARE((QStringList{grid->Cells(0, 0), grid->Cells(1, 0), grid->Cells(2, 0), grid->Cells(3, 0),
                                  grid->Cells(4, 0)}),
                     (QStringList{"Short name", "Contact data key", "Historic data/Interaction data", "Editable",
                                  "Customer specific"}));
            const int sys = UdkRowOfKey(grid, QStringLiteral("sysKey"));
            const int flow = UdkRowOfKey(grid, QStringLiteral("flowKey"));
            const int cust = UdkRowOfKey(grid, QStringLiteral("custKey"));
            // sysKey is seeded with 'write', 'store' and permanent 1: "store" gives the x in
            // column 2, "write" the x in column 3, and a permanent key is not customer specific,
            // so column 4 is blank.
            QCOMPARE((QStringList{grid->Cells(2, sys), grid->Cells(3, sys), grid->Cells(4, sys)}),
                     (QStringList{"x", "x", ""}));
            // flowKey is the opposite in all three: 'throw' and 'read' leave columns 2 and 3
            // blank, and permanent 0 gives the x in column 4.
            QCOMPARE((QStringList{grid->Cells(2, flow), grid->Cells(3, flow), grid->Cells(4, flow)}),
                     (QStringList{"", "", "x"}));
            // A stored key's short name, the editable and customer columns are never typed in.
            QVERIFY(!grid->IsCellEditable(udcDBName, cust));
            QVERIFY(grid->IsCellEditable(udcGuiName, cust));
            QVERIFY(!grid->IsCellEditable(udcEditable, cust));
            QVERIFY(!grid->IsCellEditable(udcCustomer, cust));
            // The blank row has no key yet, so its name stays closed until a short name has been
            // given.
            QVERIFY(!grid->IsCellEditable(udcGuiName, grid->RowCount() - 1));
            // Add and Delete only.
            QVERIFY(grid->Button(gbAdd)->isVisibleTo(&form));
            QVERIFY(grid->Button(gbDel)->isVisibleTo(&form));
            // A button may be missing altogether or exist and be hidden; both count as not
            // offered. The null test has to come first for the missing ones.
            for (TGridButton other : {gbDup, gbEdit, gbImport, gbExport})
                QVERIFY(!grid->Button(other) || !grid->Button(other)->isVisibleTo(&form));
            // Permanent keys and keys a flow uses are not offered for deletion; the flow key says why.
            TListEditor *binding = form.Binding();
            QVERIFY(!binding->CanDelete(*grid->RQObjects(sys)));
            QVERIFY(!binding->CanDelete(*grid->RQObjects(flow)));
            QVERIFY(binding->CanDelete(*grid->RQObjects(cust)));
            QCOMPARE(form.CellHint(udcGuiName, flow),
                     QStringLiteral("As long as this key is used in a call flow, it cannot be deleted."));
            // sysKey cannot be deleted either, but it gets no hint: the text belongs to use in a
            // call flow, not to being permanent.
            QCOMPARE(form.CellHint(udcGuiName, sys), QString());
            // The typing filters drop what a key or a name cannot hold.
            grid->GoToCell(udcDBName, grid->RowCount() - 1);
            grid->Edit(udcDBName, grid->RowCount() - 1);
            // keyClicks sends one key event per character, so the filter sees them as from a
            // keyboard. Of "a b-c_1" the space and the hyphen are dropped, which leaves "abc_1".
            QTest::keyClicks(form.edtDBName, QStringLiteral("a b-c_1"));
            QCOMPARE(form.edtDBName->text(), QStringLiteral("abc_1"));
            // The text is emptied before the editor is hidden, so that no half-typed key is left
            // behind when the window ends.
            form.edtDBName->clear();
            grid->HideEditor();
        }));
    }

    // Each row runs the test below once, with init and cleanup around it. The value in "step"
    // picks the branch; the row's title just names the case in the output.
    void editingRules_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("added and deleted again: no call") << "addDelete";
        QTest::newRow("renamed to its own text: no change") << "sameName";
        QTest::newRow("another key's short name is refused") << "dupKey";
        QTest::newRow("another key's short name in another case is refused") << "dupKeyCase";
        QTest::newRow("another key's name is refused") << "dupName";
    }
    // All five cases end alike: OK closes the window, no key call is sent and the table is as
    // before. What differs is how the input comes to nothing, by being undone, by changing nothing
    // or by being refused.
    void editingRules()
    {
        QFETCH(QString, step);
        QVERIFY(FBed.Start());
        const QStringList before = Stored();
        // The log is cleared after Start, so that KeyCalls at the end sees nothing from before the
        // window was opened.
        Host().ClearCallLog();
        QVERIFY(InWindow([&](TUdataFrm &form) {
            form.show();
            TRQGridFrame *grid = form.cggKeys;
            const int cust = UdkRowOfKey(grid, QStringLiteral("custKey"));
            if (step == "addDelete") {
                UdkAddKey(form, QStringLiteral("tmpKey"), QStringLiteral("Temporary"));
                UdkDelete(grid, QStringLiteral("tmpKey"));
                // The key was never stored, so there is nothing to mark for the server: its row
                // and its list entry are both gone at once.
                QCOMPARE(UdkRowOfKey(grid, QStringLiteral("tmpKey")), -1);
                QVERIFY(!form.List()->FindKey(QStringLiteral("tmpKey")));
            } else if (step == "sameName") {
                UdkType(grid, udcGuiName, cust, QStringLiteral("Customer key"));
                // Committing a text equal to the present name must not mark the key as changed, or
                // OK would send a needless call.
                QVERIFY(grid->RQObjects(cust)->IsSaved());
            } else if (step == "dupKey" || step == "dupKeyCase") {
                // Cancel answers the refusal by giving the input up. "CUSTKEY" has to be refused
                // like "custKey", since short names are compared without regard to case.
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                UdkType(grid, udcDBName, grid->RowCount() - 1,
                        step == "dupKey" ? QStringLiteral("custKey") : QStringLiteral("CUSTKEY"));
                QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("The short name already exists."));
                // After the refusal the blank row is blank again and the list still holds the four
                // seeded keys.
                QCOMPARE(grid->Cells(udcDBName, grid->RowCount() - 1), QString());
                QCOMPARE(form.List()->Count(), 4);
            } else if (step == "dupName") {
                MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
                UdkType(grid, udcGuiName, cust, QStringLiteral("Spare"));
                QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("The name \"Spare\" is already in use."));
                // The refused name is not kept: the cell shows the key's former name again.
                QCOMPARE(grid->Cells(udcGuiName, cust), QStringLiteral("Customer key"));
            }
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(KeyCalls(), QStringList());
        QCOMPARE(Stored(), before);
    }

    void savingKeepsAKeyAFlowStartedToUse()
    {
        // The name gets a comma before the window reads it. In the message further down the name
        // stands in quotes, so it still reads as one object and the count says 1.
        Host().Exec("UPDATE udata SET gui_description = 'Customer, key' WHERE udata_key = 'custKey'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUdataFrm &form) {
            form.show();
            TRQGridFrame *grid = form.cggKeys;
            UdkDelete(grid, QStringLiteral("custKey"));
            // A stored key that is deleted keeps its row, marked, until the save.
            QVERIFY(grid->RQObjects(UdkRowOfKey(grid, QStringLiteral("custKey")))->IsDeleted());
            const int spare = UdkRowOfKey(grid, QStringLiteral("spare"));
            UdkType(grid, udcGuiName, spare, QStringLiteral("Spare part"));
            // spare starts as 'throw', so its cell is blank; toggling gives the x and 'store' in
            // the table after the save.
            grid->ToggleCheckState(udcStatMode, spare);
            QCOMPARE(grid->Cells(udcStatMode, spare), QStringLiteral("x"));
            UdkAddKey(form, QStringLiteral("newKey"), QStringLiteral("New key"));
            // Meanwhile a flow starts to use the deleted key.
            Host().Exec("INSERT INTO flow_udata (dialog_flow_id, dialog_object_id, udata_key) VALUES (2, 1, 'custKey')");
            // This Ok is for the closing message, which tells of a save that went through except
            // for the key in use.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnOK->click();
            QVERIFY(!form.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts().last(),
                     QStringLiteral("The save operation was successful,\r\nexcept for the following 1 objects that "
                                    "could not be deleted: \r\n\"Customer, key\".\r\nIt/they must first be "
                                    "disconnected from the corresponding call flow in Quor Harnel."));
        }));
        // The rename, the switched mode and the new key are all stored although the delete was
        // held back. newKey got no mode in the window and is stored as 'throw'.
        QCOMPARE(Stored(), (QStringList{"custKey|Customer, key|store", "flowKey|Flow key|throw", "newKey|New key|throw",
                                        "spare|Spare part|store", "sysKey|System key|store"}));
        // No delete call was counted: the new use of custKey is found before the delete would be
        // sent, not from a refusal of it.
        QCOMPARE(Host().CallCount(QStringLiteral("AUdataDelKey")), 0);
    }

    void aRefusedSaveKeepsTheWindow()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUdataFrm &form) {
            form.show();
            TRQGridFrame *grid = form.cggKeys;
            UdkType(grid, udcGuiName, UdkRowOfKey(grid, QStringLiteral("spare")), QStringLiteral("Spare part"));
            TSpFault fault;
            fault.ResultCode = 3;
            fault.FaultMessage = QStringLiteral("Refused by the test");
            Host().InjectFault(QStringLiteral("AUdataChangeKey"), fault);
            // The number of boxes shown so far is noted, so that mid() below gives just the texts
            // of this save, and exactly one is expected.
            const int shown = MessageBoxHook::ShownTexts().size();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            const QStringList texts = MessageBoxHook::ShownTexts().mid(shown);
            QCOMPARE(texts.size(), 1);
            QVERIFY2(texts.first().startsWith(QStringLiteral("The change could not be saved because: ")),
                     qPrintable(texts.first()));
            // The change must still count as unsaved after the refusal. Were it marked as saved,
            // the second OK would close the window without sending it.
            QVERIFY(!form.List()->FindKey(QStringLiteral("spare"))->IsSaved());
            // The fault is taken back by hand here, and the same OK then goes through with the
            // change still held in the form.
            Host().ClearFaults();
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QVERIFY(Stored().contains(QStringLiteral("spare|Spare part|throw")));
    }

    void aDeleteThatWentThroughLeavesTheGridWhenALaterAddIsRefused()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUdataFrm &form) {
            form.show();
            TRQGridFrame *grid = form.cggKeys;
            UdkDelete(grid, QStringLiteral("custKey"));
            UdkAddKey(form, QStringLiteral("zNew"), QStringLiteral("Z new"));
            TSpFault fault;
            fault.ResultCode = 3;
            // The fault works for one call only, so the second OK succeeds without the faults
            // being cleared.
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("AUdataAddKey"), fault);
            Host().ClearCallLog();
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            // The delete goes to the server before the add, so it has already gone through when
            // the add is refused.
            QCOMPARE(KeyCalls(), (QStringList{"AUdataDelKey", "AUdataAddKey"}));
            // The deleted key has to leave both the grid and the list although the save as a whole
            // did not succeed. If it stayed marked, the next OK would ask the server to delete a
            // key that is gone.
            QCOMPARE(UdkRowOfKey(grid, QStringLiteral("custKey")), -1);
            QVERIFY(!form.List()->FindKey(QStringLiteral("custKey")));
            QVERIFY(form.List()->FindKey(QStringLiteral("zNew"))->IsNew());
            Host().ClearCallLog();
            form.btnOK->click();
            QVERIFY(!form.isVisible());
            // The second save sends the add alone, which shows that the finished delete is not
            // repeated.
            QCOMPARE(KeyCalls(), (QStringList{"AUdataAddKey"}));
        }));
        QCOMPARE(Stored(), (QStringList{"flowKey|Flow key|throw", "spare|Spare|throw", "sysKey|System key|store",
                                        "zNew|Z new|throw"}));
    }

    // Both windows are opened after a single Start, so the second one belongs to the same session
    // and has to find the layout the first one left.
    void theLayoutComesBackInTheSession()
    {
        QVERIFY(FBed.Start());
        QList<int> widths;
        QVERIFY(InWindow([&](TUdataFrm &form) {
            form.show();
            form.cggKeys->SetColWidth(udcDBName, 150);
            form.cggKeys->SetColWidth(udcGuiName, 170);
            form.cggKeys->SetButtonsMode(gbmClosed);
            form.cggKeys->SetGridLineWidth(0);
            // The widths are read back from the grid instead of being taken as 150 and 170, so any
            // adjustment the grid made is part of the comparison. The loop stops before the
            // customer column, whose width is not compared.
            for (int c = 0; c < udcCustomer; ++c)
                widths << form.cggKeys->ColWidth(c);
            form.btnOK->click();
        }));
        QVERIFY(InWindow([&](TUdataFrm &form) {
            form.show();
            QList<int> again;
            for (int c = 0; c < udcCustomer; ++c)
                again << form.cggKeys->ColWidth(c);
            QCOMPARE(again, widths);
            QCOMPARE(form.cggKeys->ButtonsMode(), gbmClosed);
            // Gridlines() has to be false because the line width was set to 0 in the first window.
            QVERIFY(!form.cggKeys->Gridlines());
        }));
    }

    void screenshot()
    {
        // The picture is made just when this variable names a folder; otherwise the test is
        // skipped. The folder must exist, since saving an image does not create it.
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        InstallPaletteColorResolver();
        BuildGridColourTables();
        QString error;
        // The rows from init are removed first, so that the picture shows the demo data without
        // the test keys.
        Host().Exec("DELETE FROM udata");
        Host().Exec("DELETE FROM flow_udata");
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUdataFrm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // The picture is to show a key marked as deleted and one just added. "comment" must be
            // among the demo keys, as UdkDelete does not check the row it finds.
            UdkDelete(form.cggKeys, QStringLiteral("comment"));
            UdkType(form.cggKeys, udcDBName, form.cggKeys->RowCount() - 1, QStringLiteral("orderNo"));
            QCoreApplication::processEvents();
            // Giving the short name opens the name editor, which is closed again before the
            // picture is taken.
            form.cggKeys->HideEditor();
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("contact-data-keys.png"), "PNG"));
        }));
    }
};

// The class has Q_OBJECT in a .cpp file, so moc's output for it is included after the class;
// without that include the program would not link.
QTEST_MAIN(TUdataFrmTest)
#include "udataform_admin_qtest.moc"
