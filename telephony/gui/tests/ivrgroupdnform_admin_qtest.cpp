// "Numbers for park and place in queue" inside Admin against the test servers: the opening read, the
// typed-number check, single numbers and runs added at once, the answers of the server, deleting with
// a refused removal, the bound of a run's start, and the export's header line.
#include "telephony/gui/ivrgroupdnform.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/kit/exportdialog.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"
#include "telephony/dn.h"
#include "telephony/gui/tests/servicenodetest_helper.h"
#include "telephony/location.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// The tests count on exactly these rows: two groups and three numbers, two of them in one group
// and one in the other. An added row would break the exact lists and the totals of 3 and 6 further
// down.
void SeedNumbers(TSpHost &Host)
{
    Host.Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, object_class_name, "
              "object_class_gui_description) VALUES ('admin', 'own', 'Own', 'locationIVR', 'IVR locations')");
    // "IVR north" has another location type than the two groups. It is there so that the tests
    // notice if the window offers it as a group.
    Host.Exec("INSERT INTO location (location_id, location_name, orgarea_name, location_type) VALUES "
              "(30, 'Park group', '', 'ivr_group'), (31, 'Queue group', '', 'ivr_group'), "
              "(20, 'IVR north', '', 'ivr')");
    // The ids are fixed because one test deletes number 3 by its id. "0050" has leading zeros,
    // which must live through reading and comparing: numbers are text here.
    Host.Exec("INSERT INTO dn (dn_id, dn_number, location_id) VALUES (1, '3000', 30), (2, '3001', 30), "
              "(3, '0050', 31)");
}

// Gives each row below the header as "group/number", in the order of the grid. That order is not
// by number, so the result cannot be compared directly with Stored(), which sorts.
QStringList GridRows(const TRQGridFrame *Grid)
{
    QStringList rows;
    for (int r = 1; r < Grid->RowCount(); ++r)
        rows << Grid->Cells(0, r) + QLatin1Char('/') + Grid->Cells(1, r);
    return rows;
}

// Compares as text, so "50" does not find "0050". Gives -1 when the number is not shown, also when
// the group filter leaves it out.
int NumberRow(const TRQGridFrame *Grid, const QString &Number)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (Grid->Cells(1, r) == Number)
            return r;
    return -1;
}

} // namespace

// Most tests build the form directly and drive its widgets; the ones that go through
// FBed.InWindow() open it from Admin. Each change is then looked at from several sides: the grid,
// the table through Stored(), the bundles the gateway received, and the texts kept by
// MessageBoxHook. Answers to questions must be queued before the click that raises them, because
// the click returns only after the boxes are done.
class TIvrGroupDnFrmTest : public TServiceNodeWindowTest<TIvrGroupDnFrm>
{
    Q_OBJECT

public:
    TIvrGroupDnFrmTest() : TServiceNodeWindowTest(QStringLiteral("actIvrGroupDns"), true)
    {
        // The flag belongs to the base class, so it cannot be set in the initializer list and is
        // assigned here, before any test runs.
        FElevated = false;
    }

protected:
    void Seed(TSpHost &Host) override { SeedNumbers(Host); }

private:
    // Reads the tables and not the form, sorted by group and then by number, so the order in which
    // numbers were added plays no part. The join leaves out a number whose location does not
    // exist.
    QStringList Stored()
    {
        QStringList rows;
        for (const QVariantList &r :
             FBed.Host().Query("SELECT l.location_name || '/' || d.dn_number FROM dn d JOIN location l ON "
                               "l.location_id = d.location_id ORDER BY l.location_name, d.dn_number"))
            rows << r.value(0).toString();
        return rows;
    }
    static void Choose(QComboBox *Box, const QString &Text)
    {
        // Setting the index by code sends currentIndexChanged but not activated, and the tests
        // rely on the form to follow that. A text not in the box gives -1, which clears the
        // choice.
        Box->setCurrentIndex(Box->findText(Text));
    }

private slots:

    void opensFromItsAction()
    {
        QStringList rows;
        QVERIFY(FBed.InWindow([&](TIvrGroupDnFrm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("Numbers for park and place in queue"));
            // Copied out of the lambda, since the form is only at hand while the lambda runs.
            rows = GridRows(Form.sgDn);
        }));
        QCOMPARE(rows, (QStringList{"Park group/3000", "Park group/3001", "Queue group/0050"}));
    }

    void opensWithTheNumbersOfAllGroups()
    {
        // The form reads its data in the constructor, so the requests are cleared before it is
        // built and not after.
        FBed.Servers->Gateway().ClearRequests();
        TIvrGroupDnFrm form;
        // One bundle: switch types, the groups, the numbers.
        QCOMPARE(FBed.Servers->Gateway().Requests().size(), 1);
        QCOMPARE(FBed.Servers->Gateway().Requests().first().Procedures,
                 (QStringList{"SwitchTypeGetAll2", "GetAllLocations2", "GetAllIvrGroupDns"}));
        QCOMPARE(form.windowTitle(), QStringLiteral("Numbers for park and place in queue"));
        // The filter has one entry more than the box for adding, the one for all groups, so the
        // same group has different indexes in the two boxes. "IVR north" is in neither.
        QCOMPARE(ComboItems(form.cbShowIvrGroup), (QStringList{"All IVR groups", "Park group", "Queue group"}));
        QCOMPARE(form.cbShowIvrGroup->currentIndex(), 0);
        QCOMPARE(ComboItems(form.cbIvrGroup), (QStringList{"Park group", "Queue group"}));
        QCOMPARE(form.cbIvrGroup->currentIndex(), -1);
        QCOMPARE(form.sgDn->Captions(0), QStringLiteral("IVR group"));
        QCOMPARE(form.sgDn->Captions(1), QStringLiteral("Extension"));
        QCOMPARE(GridRows(form.sgDn), (QStringList{"Park group/3000", "Park group/3001", "Queue group/0050"}));
        // Nothing is chosen and nothing typed yet, so there is nothing to add.
        QVERIFY(!form.btnAdd->isEnabled());
        QCOMPARE(form.sedCount->Value(), 1);
        QCOMPARE(form.edtDNNumber->maxLength(), 16);
        // The filter by group.
        Choose(form.cbShowIvrGroup, QStringLiteral("Queue group"));
        // The filter works on what was read at the opening; the group's single number is left in
        // the grid.
        QCOMPARE(GridRows(form.sgDn), (QStringList{"Queue group/0050"}));
    }

    void aNumberOfAnotherGroupIsRefusedAsYouType()
    {
        TIvrGroupDnFrm form;
        Choose(form.cbIvrGroup, QStringLiteral("Park group"));
        form.edtDNNumber->setText(QStringLiteral("0050"));
        // The check goes over the numbers of all groups, not only the chosen one: "0050" belongs
        // to the queue group while the park group is selected. The hint therefore names the group
        // that has it.
        QCOMPARE(form.NumberHint(), QStringLiteral("The number \"0050\" already exists in group \"Queue group\"."));
        QCOMPARE(form.edtDNNumber->palette().color(QPalette::Base), ErrorFieldColor());
        // Compared once with the shared colour and once with its fixed value, so a change of the
        // shared colour is noticed here too.
        QCOMPARE(form.edtDNNumber->palette().color(QPalette::Base), QColor(255, 213, 215));
        QVERIFY(!form.btnAdd->isEnabled());
        form.edtDNNumber->setText(QStringLiteral("0051"));
        QCOMPARE(form.NumberHint(), QString());
        QVERIFY(form.btnAdd->isEnabled());
        // Letters are filtered out as typed.
        form.edtDNNumber->setText(QStringLiteral("12a3"));
        QCOMPARE(form.edtDNNumber->text(), QStringLiteral("123"));
        // No group chosen: no Add.
        form.cbIvrGroup->setCurrentIndex(-1);
        // "123" is taken by no group, so the missing choice of a group is the only thing that
        // keeps Add off.
        QVERIFY(!form.btnAdd->isEnabled());
    }

    void aSingleNumberIsAddedAtOnce()
    {
        TIvrGroupDnFrm form;
        Choose(form.cbShowIvrGroup, QStringLiteral("Queue group"));
        // The filter and the group to add to are different on purpose. Only so can the test see
        // that the filter moves to the group that was used.
        Choose(form.cbIvrGroup, QStringLiteral("Park group"));
        form.edtDNNumber->setText(QStringLiteral("0007"));
        MessageBoxHook::Activate();
        FBed.Servers->Gateway().ClearRequests();
        form.btnAdd->click();
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        QVERIFY(Stored().contains(QStringLiteral("Park group/0007")));
        // Its own bundle, then the numbers read again; the filter follows the group used.
        QCOMPARE(FBed.Servers->Gateway().Requests().size(), 2);
        QCOMPARE(FBed.Servers->Gateway().Requests().at(0).Procedures, QStringList{"AddIvrGroupDn"});
        QCOMPARE(FBed.Servers->Gateway().Requests().at(1).Procedures, QStringList{"GetAllIvrGroupDns"});
        QCOMPARE(form.cbShowIvrGroup->currentText(), QStringLiteral("Park group"));
        // The new number stands last although 0007 is the smallest, so the grid does not sort by
        // number.
        QCOMPARE(GridRows(form.sgDn), (QStringList{"Park group/3000", "Park group/3001", "Park group/0007"}));
        // The text stays in the field after the adding. The list read again now holds it, so the
        // field collides with the number it has just added.
        QCOMPARE(form.NumberHint(), QStringLiteral("The number \"0007\" already exists in group \"Park group\"."));
        QCOMPARE(form.sedCount->Value(), 1);
    }

    void aNumberTakenMeanwhileIsTakenAsAdded()
    {
        TIvrGroupDnFrm form;
        Choose(form.cbIvrGroup, QStringLiteral("Park group"));
        form.edtDNNumber->setText(QStringLiteral("4000"));
        // The form read its numbers before the other user's insert, so 4000 still looks free and
        // Add is open. The clash can only come to light on the server.
        QVERIFY(form.btnAdd->isEnabled());
        // Another user adds it first: the server answers 3, nothing is shown and the list is read again.
        FBed.Host().Exec("INSERT INTO dn (dn_number, location_id) VALUES ('4000', 31)");
        MessageBoxHook::Activate();
        form.btnAdd->click();
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        // The number appears under the other group, the one the insert gave it to. The window
        // shows what is stored and not what was asked for here.
        QVERIFY(GridRows(form.sgDn).contains(QStringLiteral("Queue group/4000")));
        QVERIFY(form.isVisible() || form.result() == 0);
    }

    void aRunOfThreeAfterTheQuestion()
    {
        TIvrGroupDnFrm form;
        Choose(form.cbIvrGroup, QStringLiteral("Queue group"));
        form.edtDNNumber->setText(QStringLiteral("0098"));
        form.sedCount->SetValue(3);
        // The answer is queued before the click, because the question comes up while click() is
        // still running.
        MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
        FBed.Servers->Gateway().ClearRequests();
        form.btnAdd->click();
        // The last number is the first plus the count less one: 98 + 3 - 1 = 100, filled with
        // zeros to the four digits of the first, so 0098 leads to 0100.
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 QStringList{"Do you want to add group numbers 0098 to 0100 for IVR group Queue group?"});
        QCOMPARE(Stored(), (QStringList{"Park group/3000", "Park group/3001", "Queue group/0050", "Queue group/0098",
                                        "Queue group/0099", "Queue group/0100"}));
        // The three numbers go in one bundle, not in three requests one after the other.
        QCOMPARE(FBed.Servers->Gateway().Requests().first().Procedures,
                 (QStringList{"AddIvrGroupDn", "AddIvrGroupDn", "AddIvrGroupDn"}));
        // The count goes back to 1, so the next number typed is not added as a run by mistake.
        QCOMPARE(form.sedCount->Value(), 1);
        QCOMPARE(GridRows(form.sgDn).size(), 6);
    }

    // A run over numbers already there, known to the list or stored meanwhile by someone else: the first
    // number taken is named, nothing of the run is stored, and the window stays open with the run marked.
    void aRunOverTakenNumbersNamesTheFirst_data()
    {
        QTest::addColumn<QString>("storedMeanwhile");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("shown");
        // The run goes from 2998 to 3002 and meets 3000 and 3001. The smaller one is named, and as
        // the list already knows it, the question is not asked.
        QTest::newRow("known") << QString() << QStringLiteral("2998")
                               << QStringList{"The number \"3000\" already exists in group \"Park group\"."};
        // The run goes from 3998 to 4002. At the time of the click the list does not know 4000, so
        // the question comes first and the refusal after the Yes.
        QTest::newRow("stored meanwhile")
            << QStringLiteral("4000") << QStringLiteral("3998")
            << QStringList{"Do you want to add group numbers 3998 to 4002 for IVR group Park group?",
                           "The number \"4000\" already exists in group \"Queue group\"."};
    }
    void aRunOverTakenNumbersNamesTheFirst()
    {
        QFETCH(QString, storedMeanwhile);
        QFETCH(QString, first);
        QFETCH(QStringList, shown);
        TIvrGroupDnFrm form;
        // Shown here because the test checks later that the window is still visible, which a form
        // that was never shown could not be.
        form.show();
        Choose(form.cbIvrGroup, QStringLiteral("Park group"));
        form.edtDNNumber->setText(first);
        form.sedCount->SetValue(5);
        // Checks at this point look at the first number alone: 2998 is free, so Add is open even
        // though 3000 lies within the run.
        QVERIFY(form.btnAdd->isEnabled());
        if (!storedMeanwhile.isEmpty())
            FBed.Host().Exec(QStringLiteral("INSERT INTO dn (dn_number, location_id) VALUES ('%1', 31)")
                                 .arg(storedMeanwhile));
        // Taken after the other user's insert, so that number is part of the state that must not
        // change.
        const QStringList before = Stored();
        MessageBoxHook::SetNextAnswers({QMessageBox::Yes, QMessageBox::Ok});
        form.btnAdd->click();
        QCOMPARE(MessageBoxHook::ShownTexts(), shown);
        QVERIFY(form.isVisible());
        // The text of the last box stays as the hint, and Add is closed until the user changes
        // something. The first number is left in the field to be corrected.
        QCOMPARE(form.NumberHint(), shown.last());
        QVERIFY(!form.btnAdd->isEnabled());
        QCOMPARE(form.edtDNNumber->text(), first);
        // The whole run is dropped, also the part before the taken number: 3998 and 3999 would
        // have been free and still must not be stored.
        QCOMPARE(Stored(), before);
    }

    void decliningTheRunAddsNothing()
    {
        TIvrGroupDnFrm form;
        Choose(form.cbIvrGroup, QStringLiteral("Queue group"));
        form.edtDNNumber->setText(QStringLiteral("0098"));
        form.sedCount->SetValue(3);
        MessageBoxHook::SetNextAnswers({QMessageBox::No});
        form.btnAdd->click();
        QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
        // The count goes back to 1 after a No as well, just as after an adding.
        QCOMPARE(form.sedCount->Value(), 1);
        QCOMPARE(Stored().size(), 3);
    }

    // A run whose last number has more digits than a number may: refused naming that number, nothing sent.
    void aRunPastTheDigitsIsRefusedNamingItsLast_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("last");
        // The first number has the full 16 digits and is accepted in the field. One more makes
        // 9999999999999999 + 1 = 10000000000000000, which has 17.
        QTest::newRow("16 nines twice") << QStringLiteral("9999999999999999") << 2 << QStringLiteral("10000000000000000");
        // The number named is the last of the run, not the first that is too long:
        // 9999999999999998 + 5 - 1 = 10000000000000002, while the third one already has 17 digits.
        QTest::newRow("five from ...98") << QStringLiteral("9999999999999998") << 5 << QStringLiteral("10000000000000002");
    }
    void aRunPastTheDigitsIsRefusedNamingItsLast()
    {
        QFETCH(QString, first);
        QFETCH(int, count);
        QFETCH(QString, last);
        QStringList shown;
        QVERIFY(FBed.InWindow([&](TIvrGroupDnFrm &form) {
            Choose(form.cbIvrGroup, QStringLiteral("Queue group"));
            form.edtDNNumber->setText(first);
            form.sedCount->SetValue(count);
            MessageBoxHook::Activate();
            FBed.Servers->Gateway().ClearRequests();
            form.btnAdd->click();
            shown = MessageBoxHook::ShownTexts();
        }));
        QCOMPARE(shown, QStringList{QStringLiteral("Value for extension %1 is not valid: Value is too long; it can be no "
                                                   "more than 16 characters.")
                                        .arg(last)});
        // Refused before anything goes out: no adding, and no new read of the list either.
        QVERIFY(FBed.Servers->Gateway().Requests().isEmpty());
        QCOMPARE(Stored().size(), 3);
    }

    void deletingAsksAndRemovesAtOnce()
    {
        TIvrGroupDnFrm form;
        const int row = NumberRow(form.sgDn, QStringLiteral("3001"));
        QVERIFY(row > 0);
        form.sgDn->GoToCell(1, row);
        // What the buttons allow depends on the current row, so they are refreshed after the move
        // and before they are checked.
        form.sgDn->RefreshButtons();
        QVERIFY(form.sgDn->Button(gbDel) && form.sgDn->Button(gbDel)->isEnabled());
        QVERIFY(!form.sgDn->Button(gbAdd) || !form.sgDn->Button(gbAdd)->isVisible());
        // No cell opens an editor.
        form.sgDn->Edit(1, row);
        // Even a direct call of Edit() opens nothing: numbers are added and deleted here, but not
        // changed in the grid.
        QVERIFY(!form.sgDn->CurrentEditor());
        // No: nothing happens.
        MessageBoxHook::SetNextAnswers({QMessageBox::No});
        form.sgDn->StdDel();
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Do you want to delete 3001?"});
        QCOMPARE(GridRows(form.sgDn).size(), 3);
        // Drops the texts of the first round, so that the answer queued next belongs to a new
        // question.
        MessageBoxHook::Reset();
        MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
        form.sgDn->GoToCell(1, NumberRow(form.sgDn, QStringLiteral("3001")));
        form.sgDn->StdDel();
        QCOMPARE(GridRows(form.sgDn), (QStringList{"Park group/3000", "Queue group/0050"}));
        QCOMPARE(Stored(), (QStringList{"Park group/3000", "Queue group/0050"}));
        QCOMPARE(form.Numbers()->Count(), 2);
        // The row is gone from the grid, the table and the object list, and nothing is left
        // waiting. The delete was sent with the answer and does not need the OK button.
        QVERIFY(form.Numbers()->IsSaved());
    }

    void aRefusedRemovalKeepsTheRow()
    {
        TIvrGroupDnFrm form;
        // Removed by someone else: the server answers 2.
        FBed.Host().Exec("DELETE FROM dn WHERE dn_id = 3");
        form.sgDn->GoToCell(1, NumberRow(form.sgDn, QStringLiteral("0050")));
        // Two boxes are expected: the question before the delete and the report of the refusal.
        MessageBoxHook::SetNextAnswers({QMessageBox::Yes, QMessageBox::Ok});
        form.sgDn->StdDel();
        const QStringList texts = MessageBoxHook::ShownTexts();
        QCOMPARE(texts.size(), 2);
        // Only the fixed start is compared, because the reason after it comes from the server's
        // answer.
        QVERIFY2(texts.at(1).startsWith(QStringLiteral("The change could not be saved because: ")),
                 qPrintable(texts.at(1)));
        QCOMPARE(GridRows(form.sgDn).size(), 3);
        TRQObject *dn = form.sgDn->RQObjects(NumberRow(form.sgDn, QStringLiteral("0050")));
        QVERIFY(dn);
        // The object must not stay marked as deleted. With a mark left behind, the list would
        // count as unsaved and closing the window would ask about changes.
        QVERIFY(dn->IsSaved());
        QVERIFY(form.Numbers()->IsSaved());
        // Closing asks nothing.
        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
        form.btnOK->click();
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    void closingWithUnsavedNumbersAsks()
    {
        TIvrGroupDnFrm form;
        TDn *dn = form.Numbers()->GetItem(0);
        // The change is made on the object, because the grid offers no editor that could leave an
        // unsaved number.
        dn->SetGuiName(QStringLiteral("3005"));
        // Cancel keeps the window open; Yes saves and closes.
        MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
        form.show();
        form.btnOK->click();
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Do you want to save changes?"});
        // Cancel stops the closing and keeps the change, so the second click on the same form asks
        // again.
        QVERIFY(form.isVisible());
        MessageBoxHook::Reset();
        MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
        form.btnOK->click();
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // The first item belongs to the park group, and its new number is in the table only
        // because Yes saved before closing.
        QVERIFY(Stored().contains(QStringLiteral("Park group/3005")));
    }

    void theExportNamesTheFilter()
    {
        TIvrGroupDnFrm form;
        Choose(form.cbShowIvrGroup, QStringLiteral("Park group"));
        QTemporaryDir dir;
        QString proposed;
        // Stands in for the file dialog: it keeps the proposed name, puts in a path in the
        // temporary folder and returns true for a dialog that was accepted. It captures local
        // variables by reference, so it must not outlive this test.
        SetExportDialogHook([&](TExportDialogRequest &Request) {
            proposed = Request.FileName;
            Request.ChosenFile = dir.filePath(QStringLiteral("numbers.txt"));
            return true;
        });
        form.sgDn->StdExport();
        // Removed right after the export, before the captured variables go out of scope, so a
        // later export does not call into them.
        SetExportDialogHook(nullptr);
        QVERIFY2(proposed.startsWith(QStringLiteral("Numbers for park and place in queue")), qPrintable(proposed));
        // Declared after the folder and so destroyed before it: the file is closed by the time the
        // temporary folder is deleted.
        QFile file(dir.filePath(QStringLiteral("numbers.txt")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Takes both kinds of line end and drops empty lines, so the positions below count only
        // lines with text.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QRegularExpression(QStringLiteral("\\r?\\n")),
                                                                         Qt::SkipEmptyParts);
        QVERIFY(lines.size() >= 4);
        // After the file's title and date: the one header line, then the captions.
        const int header = int(lines.indexOf(QStringLiteral("IVR group: Park group")));
        // Greater than 0 covers two cases: the line is missing (-1), or nothing stands above it
        // (0). A line must also follow, since the captions are read from there.
        QVERIFY2(header > 0 && header + 1 < lines.size(), qPrintable(lines.join(QLatin1Char('|'))));
        QVERIFY2(lines.at(header + 1).startsWith(QStringLiteral("IVR group\tExtension")),
                 qPrintable(lines.at(header + 1)));
        // The file ends with the last number of the filtered group. Without the filter the queue
        // group's 0050 would come after it.
        QVERIFY2(lines.last().contains(QStringLiteral("3001")), qPrintable(lines.last()));
    }

    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR not set");
        TIvrGroupDnFrm form;
        form.show();
        Choose(form.cbIvrGroup, QStringLiteral("Queue group"));
        // 3001 belongs to the park group while the queue group is chosen, so the picture shows the
        // field in its refused state with the hint.
        form.edtDNNumber->setText(QStringLiteral("3001"));
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        QVERIFY(form.grab().save(QDir(dir).filePath(QStringLiteral("ivr-group-numbers.png"))));
    }
};

// Supplies main() with an application object and runs the private slots in the order of their
// declaration.
QTEST_MAIN(TIvrGroupDnFrmTest)
#include "ivrgroupdnform_admin_qtest.moc"
