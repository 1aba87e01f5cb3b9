// The window "Contact data, exception names" inside Admin against the three test servers: choosing a key
// by its short name and by its name, typing, clearing and deleting exception names, Escape in the
// editors, the area question's three answers, a refused save on OK, and a key chosen again after its
// exception was deleted.
#include "agentapp/gui/tests/gridcut_helper.h"
#include "agentapp/gui/udataexceptionform.h"

#include "model/orgarea.h"
#include "model/udatasubset.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// Gives the grid row whose object has this key, or -1. Row 0 is not searched, and rows without an
// object, such as the blank row, are passed over. Tests look the row up again for each step,
// because choosing and deleting keys can move the others.
int UeRowOfKey(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// Chooses in the blank row's combo box of the column.
void UeChoose(TUdataExceptionFrm &Form, int Col, const QString &Text)
{
    TRQGridFrame *grid = Form.cggExceptions;
    // The blank row is taken to be the last one, so it is worked out anew on each call: a grid
    // with 4 rows has it at index 3.
    const int blank = grid->RowCount() - 1;
    grid->GoToCell(Col, blank);
    grid->Edit(Col, blank);
    auto *box = qobject_cast<QComboBox *>(grid->CurrentEditor());
    // A failed check here leaves only this helper. The calling test is marked as failed but runs
    // on, so later messages may just follow from this one.
    QVERIFY(box);
    const int index = box->findText(Text);
    QVERIFY2(index >= 0, qPrintable(Text));
    box->setCurrentIndex(index);
    // The choice reaches the grid only with the commit; until then it stands in the combo box
    // alone.
    grid->CommitEditor();
}

// Types a name as a user would: go to the cell, open its editor, set the text, commit. If no line
// edit opens, nothing is typed and no check fails here; the caller's later comparison has to show
// it.
void UeType(TRQGridFrame *Grid, int Row, const QString &Text)
{
    Grid->GoToCell(uecException, Row);
    Grid->Edit(uecException, Row);
    if (auto *le = qobject_cast<QLineEdit *>(Grid->CurrentEditor()))
        le->setText(Text);
    Grid->CommitEditor();
}

} // namespace

// Each test starts from the rows that init() writes, drives the real window inside a function
// handed to InWindow, and mostly compares the table through Stored afterwards. Checks inside such
// a function return from that function only, not from the test.
class TUdataExceptionFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TUdataExceptionFrm> FBed{QStringLiteral("actUdataExceptions"), true};

    TSpHost &Host() { return FBed.Host(); }
    bool InWindow(const std::function<void(TUdataExceptionFrm &)> &Inside) { return FBed.InWindow(Inside); }
    // Reads one area's IVR exceptions straight from the table, not from the window, as "key|name"
    // sorted by key. The seeded North gives the single entry "ani|Number". The sorting lets tests
    // compare whole lists.
    QStringList Stored(const QString &Area)
    {
        return FBed.Column(QStringLiteral("SELECT udata_key || '|' || gui_description FROM udata_gui_exception "
                                          "WHERE orgarea_name = '%1' AND contact_source_type = 'ivr' ORDER BY udata_key")
                               .arg(Area));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        // The areas have two names: tests choose by the shown one, "North", and query by the
        // stored one, "nor".
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        // The three tables are emptied first, so that the combo boxes offer exactly the keys
        // inserted below and can be compared as whole lists.
        Host().Exec("DELETE FROM udata");
        Host().Exec("DELETE FROM udata_subset");
        Host().Exec("DELETE FROM udata_gui_exception");
        Host().Exec("INSERT INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                    "('ani', 'Caller number', 'read', 'store', 1), ('comment', 'Comment', 'write', 'throw', 0), "
                    "('segment', 'Segment', 'write', 'store', 0)");
        Host().Exec("INSERT INTO udata_subset (contact_source_type, udata_key) VALUES ('ivr', 'ani'), "
                    "('ivr', 'comment'), ('ivr', 'segment')");
        // Each area gets one exception on a different key. A row for "ani" therefore shows that
        // North is loaded, a row for "comment" that South is.
        Host().Exec("INSERT INTO udata_gui_exception (orgarea_name, contact_source_type, udata_key, gui_description) "
                    "VALUES ('nor', 'ivr', 'ani', 'Number'), ('sou', 'ivr', 'comment', 'Note')");
    }
    void cleanup()
    {
        // Runs after a failed test too, so a fault that was injected but not used up cannot reach
        // the next test.
        Host().ClearFaults();
        FBed.EndChecked();
    }

    // Escape closes the window wherever the focus is outside the cell editors.
    void escapeCloses_data()
    {
        // The widgets do not exist until the window is open, so the rows carry names, which the
        // test turns into widgets.
        QTest::addColumn<QString>("focus");
        QTest::newRow("the grid") << "cggExceptions";
        QTest::newRow("OK") << "btnOK";
        QTest::newRow("Cancel") << "btnCancel";
        QTest::newRow("the type choice") << "cbContactSourceType";
    }
    void escapeCloses()
    {
        QFETCH(QString, focus);
        QVERIFY(FBed.Start());
        bool closed = false;
        QVERIFY(InWindow([&](TUdataExceptionFrm &form) {
            form.show();
            // Keyboard focus can only be given within an active window, so this wait has to come
            // before setFocus.
            QVERIFY(QTest::qWaitForWindowActive(&form));
            QHash<QString, QWidget *> widgets;
            // The focus goes to the grid widget inside the frame, not to the frame itself.
            widgets.insert(QStringLiteral("cggExceptions"), form.cggExceptions->Grid());
            widgets.insert(QStringLiteral("btnOK"), form.btnOK);
            widgets.insert(QStringLiteral("btnCancel"), form.btnCancel);
            widgets.insert(QStringLiteral("cbContactSourceType"), form.cbContactSourceType);
            QWidget *w = widgets.value(focus);
            // A name in the data table that is missing from the hash gives a null pointer, which
            // is caught here.
            QVERIFY(w);
            w->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), w);
            QTest::keyClick(w, Qt::Key_Escape);
            // The result is noted before the fallback closes the window, so that a window Escape
            // left open is still closed, yet counts as a failure at the end.
            closed = !form.isVisible();
            if (!closed)
                form.reject();
        }));
        QVERIFY(closed);
    }

    void choosingTypingClearingAndDeleting()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUdataExceptionFrm &form) {
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("Contact data, exception names"));
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            QCOMPARE(form.cbContactSourceType->currentText(), QStringLiteral("IVR calls"));
            TRQGridFrame *grid = form.cggExceptions;
            QVERIFY(UeRowOfKey(grid, QStringLiteral("ani")) > 0);
            // "ani" already has an exception in North, so only the other two of the three keys are
            // offered.
            QCOMPARE(ComboItems(form.cbDBName), (QStringList{"comment", "segment"}));
            QCOMPARE(ComboItems(form.cbGuiName), (QStringList{"Comment", "Segment"}));
            // By short name and by name; each chosen key leaves both combo boxes.
            UeChoose(form, uecDBName, QStringLiteral("comment"));
            UeChoose(form, uecGuiName, QStringLiteral("Segment"));
            QVERIFY(ComboItems(form.cbDBName).isEmpty());
            UeType(grid, UeRowOfKey(grid, QStringLiteral("comment")), QStringLiteral("Remark"));
            UeType(grid, UeRowOfKey(grid, QStringLiteral("segment")), QStringLiteral("Class"));
            // Escape in the editor goes back to the grid and leaves the window open.
            grid->GoToCell(uecException, UeRowOfKey(grid, QStringLiteral("segment")));
            grid->Edit(uecException, UeRowOfKey(grid, QStringLiteral("segment")));
            // The form's own edit field serves as the cell editor of the name column, so it shows
            // once that cell is being edited.
            QVERIFY(form.edtException->isVisible());
            form.edtException->setFocus();
            QTest::keyClick(form.edtException, Qt::Key_Escape);
            QVERIFY(form.isVisible());
            // btnDelete takes a chosen key's row away and offers the key again.
            grid->GoToCell(uecException, UeRowOfKey(grid, QStringLiteral("segment")));
            form.btnDelete->click();
            QCOMPARE(UeRowOfKey(grid, QStringLiteral("segment")), -1);
            // Only "segment" comes back, since "comment" is still chosen in its own row.
            QCOMPARE(ComboItems(form.cbDBName), (QStringList{"segment"}));
            // The grid's Delete on a chosen key does the same.
            UeChoose(form, uecGuiName, QStringLiteral("Segment"));
            // The answer has to be set before StdDel, which asks within the call.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            grid->GoToCell(uecException, UeRowOfKey(grid, QStringLiteral("segment")));
            grid->StdDel();
            QCOMPARE(UeRowOfKey(grid, QStringLiteral("segment")), -1);
            QCOMPARE(ComboItems(form.cbGuiName), (QStringList{"Segment"}));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // "segment" had the name "Class" for a while, but its row was removed before OK, so
        // nothing of it is stored.
        QCOMPARE(Stored(QStringLiteral("nor")), (QStringList{"ani|Number", "comment|Remark"}));
        // Clearing a name and the grid's Delete on a stored entry delete the area's exceptions.
        QVERIFY(InWindow([&](TUdataExceptionFrm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            TRQGridFrame *grid = form.cggExceptions;
            UeType(grid, UeRowOfKey(grid, QStringLiteral("comment")), QString());
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            grid->GoToCell(uecException, UeRowOfKey(grid, QStringLiteral("ani")));
            grid->StdDel();
            // Unlike a key just chosen, a stored entry keeps its row and is only marked as deleted
            // until the save.
            QVERIFY(grid->RQObjects(UeRowOfKey(grid, QStringLiteral("ani")))->IsDeleted());
            QString error;
            // Save is called directly because OK would close the window, and the grid is still to
            // be looked at after saving.
            QVERIFY2(form.Save(error), qPrintable(error));
            QCOMPARE(UeRowOfKey(grid, QStringLiteral("ani")), -1);
            // Chosen again, the key starts from what the server holds: no name.
            UeChoose(form, uecDBName, QStringLiteral("ani"));
            QCOMPARE(grid->Cells(uecException, UeRowOfKey(grid, QStringLiteral("ani"))), QString());
            // The deletion has already been saved, so the entry must count as new; the old name
            // "Number" must not return with it.
            QVERIFY(form.List()->FindKey(QStringLiteral("ani"))->IsNew());
            UeType(grid, UeRowOfKey(grid, QStringLiteral("ani")), QStringLiteral("Caller"));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored(QStringLiteral("nor")), (QStringList{"ani|Caller"}));
        // South has an exception on "comment", the key just cleared in North, so this shows that
        // the deletion was limited to one area.
        QCOMPARE(Stored(QStringLiteral("sou")), (QStringList{"comment|Note"}));
    }

    void theAreaQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes saves and goes on") << int(QMessageBox::Yes);
        QTest::newRow("No goes on without saving") << int(QMessageBox::No);
        QTest::newRow("Cancel keeps the area") << int(QMessageBox::Cancel);
    }
    void theAreaQuestion()
    {
        QFETCH(int, answer);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUdataExceptionFrm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            UeChoose(form, uecDBName, QStringLiteral("segment"));
            UeType(form.cggExceptions, UeRowOfKey(form.cggExceptions, QStringLiteral("segment")), QStringLiteral("Class"));
            // Set before the area is chosen, because the question appears during ChooseArea.
            MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Do you want to save changes?"));
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), answer == QMessageBox::Cancel ? QStringLiteral("nor")
                                                                                         : QStringLiteral("sou"));
            // After a move the grid must show South's stored "comment"; after Cancel it must still
            // hold North's unsaved "segment".
            if (answer != QMessageBox::Cancel)
                QVERIFY(UeRowOfKey(form.cggExceptions, QStringLiteral("comment")) > 0);
            else
                QVERIFY(UeRowOfKey(form.cggExceptions, QStringLiteral("segment")) > 0);
            // After Cancel the change is still unsaved, so a question on closing gets No and the
            // entry must not be stored.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            form.reject();
        }));
        // Holds for all three answers: "segment|Class" is in the table after Yes and absent after
        // No and Cancel.
        QCOMPARE(Stored(QStringLiteral("nor")).contains(QStringLiteral("segment|Class")), answer == QMessageBox::Yes);
    }

    void aRefusedSaveOnOk()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUdataExceptionFrm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            TRQGridFrame *grid = form.cggExceptions;
            UeType(grid, UeRowOfKey(grid, QStringLiteral("ani")), QStringLiteral("Phone"));
            UeChoose(form, uecDBName, QStringLiteral("segment"));
            UeType(grid, UeRowOfKey(grid, QStringLiteral("segment")), QStringLiteral("Class"));
            TSpFault fault;
            fault.ResultCode = 3;
            fault.FaultMessage = QStringLiteral("Refused by the test");
            // Two entries are to be saved. Skip 1 lets the first call through and Times 1 refuses
            // the next one, so the save fails halfway.
            fault.Skip = 1;
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("AUdataAddGuiException"), fault);
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QVERIFY2(MessageBoxHook::ShownTexts().last().startsWith(QStringLiteral("The change could not be saved because: ")),
                     qPrintable(MessageBoxHook::ShownTexts().last()));
            // Both entries must keep their state after the refusal, or the next save would have
            // nothing to send.
            QVERIFY(form.List()->FindKey(QStringLiteral("segment"))->IsNew());
            QVERIFY(form.List()->FindKey(QStringLiteral("ani"))->IsChanged());
            // The old name is still stored although one call went through, so a refused save
            // leaves no part of itself behind.
            QCOMPARE(Stored(QStringLiteral("nor")), (QStringList{"ani|Number"}));
            // The fault is used up by now, so the same entries are saved without being typed
            // again.
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored(QStringLiteral("nor")), (QStringList{"ani|Phone", "segment|Class"}));
    }

    // The demo's East at the window's starting size, in a window opened before on West: no short name or
    // other cell cut short.
    void theDemoExceptionsFitAtTheStartingSize()
    {
        // The rows from init() are removed first, so that they do not mix with the demo data.
        Host().Exec("DELETE FROM udata");
        Host().Exec("DELETE FROM udata_subset");
        Host().Exec("DELETE FROM udata_gui_exception");
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        // Opened first on another area, then again: East's rows fit the reopened window too.
        QVERIFY(InWindow([&](TUdataExceptionFrm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("West"));
        }));
        QVERIFY(InWindow([&](TUdataExceptionFrm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            // Pending events are handled before measuring, so that the cells have their final
            // sizes.
            SettleEvents();
            for (TRQGridFrame *grid : form.findChildren<TRQGridFrame *>()) {
                if (!grid->isVisibleTo(&form))
                    continue;
                const QString cut = GridCutText(grid);
                // An empty text means that nothing is cut; otherwise the message names the grid
                // and the text found.
                QVERIFY2(cut.isEmpty(), qPrintable(grid->objectName() + QStringLiteral(" ") + cut));
            }
        }));
    }

    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // The picture is made only on request; a normal run reports this test as skipped.
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // The colours are set up before the window is created, so that it is painted with them.
        InstallPaletteColorResolver();
        BuildGridColourTables();
        Host().Exec("DELETE FROM udata");
        Host().Exec("DELETE FROM udata_subset");
        Host().Exec("DELETE FROM udata_gui_exception");
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUdataExceptionFrm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("East"));
            QCoreApplication::processEvents();
            // Saving returns false when the directory does not exist, and the test then fails.
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("contact-data-exceptions.png"), "PNG"));
        }));
    }
};

// The class is declared in a source file, so its generated moc code has to be included at the end
// of this same file.
QTEST_MAIN(TUdataExceptionFrmTest)
#include "udataexceptionform_admin_qtest.moc"
