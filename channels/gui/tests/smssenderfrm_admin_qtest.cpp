// The window "SMS sender addresses" inside Admin (elevated) against the three test servers: the address
// rule, the default rule and its save, the default's delete rule, case-only duplicates, a refused call of
// the bundle, and the area change question.
#include "channels/gui/smssenderfrm.h"

#include "channels/smssender.h"
#include "model/orgarea.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// Row number of the sender whose DBName equals Key, or -1 when no row shows it. The search starts
// at row 1 because row 0 is the heading, and rows without an object, such as one for new input,
// are passed over. The match is case-sensitive. Callers hand the result straight to GoToCell, so
// the key has to be on view.
int SmsRowOfKey(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// Enters Text the way the window receives it: select the cell, open its editor, fill it, commit.
// The commit runs the form's checks, so expected message box answers must be set before this call.
// If the cell opens no line edit, nothing is typed and the failure shows only in the caller's next
// check.
void SmsTypeInCell(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    if (auto *le = qobject_cast<QLineEdit *>(Grid->CurrentEditor()))
        le->setText(Text);
    Grid->CommitEditor();
}

} // namespace

// The tests share one pattern: insert rows into sms_sender, start the bed, work in the window
// inside a lambda, then read the table back once the window is done. Rows go in before Start so
// that the window finds them when an area is chosen.
class TSmsSenderFormTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TSmsSenderForm> FBed{QStringLiteral("actSmsSenders"), true};

    TSpHost &Host() { return FBed.Host(); }
    bool Start()
    {
        // The arguments must be in place before the bed starts; cleanup() empties them again.
        FBed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-4711")};
        return FBed.Start();
    }
    // A failed QVERIFY or QCOMPARE inside the lambda leaves only the lambda, not the test method,
    // so callers wrap this call in QVERIFY as well.
    bool InWindow(const std::function<void(TSmsSenderForm &)> &Inside) { return FBed.InWindow(Inside); }
    // One string per sender of the area in the form address:description:default, ordered by seq,
    // for example "First:One:1".
    QStringList Stored(const QString &Area)
    {
        return FBed.Column(QStringLiteral("SELECT sender_address || ':' || description || ':' || default_address FROM "
                                          "sms_sender WHERE orgarea_name = '%1' ORDER BY seq")
                               .arg(Area));
    }
    // Keeps only the logged calls whose name starts with SmsAccount, in their order, so that other
    // server traffic does not disturb a comparison.
    QStringList SmsCalls()
    {
        QStringList calls;
        for (const QString &c : Host().CallLog())
            if (c.startsWith(QLatin1String("SmsAccount")))
                calls << c;
        return calls;
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Runs before every test. Two areas are given to the admin agent because the area change test
    // needs somewhere to switch to.
    void init()
    {
        QVERIFY(FBed.Begin());
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
    }
    // Qt runs this after a failed test too, so an injected fault that was not used up cannot hit
    // the next test.
    void cleanup()
    {
        Host().ClearFaults();
        FBed.ExtraArguments.clear();
        FBed.EndChecked();
    }

    // The message column has three meanings: empty for a valid address, "?" for an address that is
    // refused without its text being compared, and anything else for the exact text expected.
    void addressRule_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");
        const QString noLetter = QStringLiteral("Missing at least 1 character(s) of type \"Letter\" (a-z).");
        // Eleven characters, the same length as the valid "Quor Sender", so the missing letter is
        // what refuses it.
        QTest::newRow("digits") << QStringLiteral("46701234567") << noLetter;
        QTest::newRow("digits and blanks") << QStringLiteral("070 123 45") << noLetter;
        QTest::newRow("blank only") << QStringLiteral(" ") << noLetter;
        // The longest valid case: 4 letters, a blank and 6 letters make 11. The row "twelve" adds
        // one letter and is refused.
        QTest::newRow("eleven") << QStringLiteral("Quor Sender") << QString();
        // One letter is enough, wherever it stands.
        QTest::newRow("letter last") << QStringLiteral("0701234567x") << QString();
        QTest::newRow("letter first") << QStringLiteral("Q") << QString();
        QTest::newRow("twelve") << QStringLiteral("Quor Senders") << QStringLiteral("?");
        QTest::newRow("dash") << QStringLiteral("Quor-1") << QStringLiteral("?");
    }
    void addressRule()
    {
        QFETCH(QString, address);
        QFETCH(QString, message);
        QString err;
        const bool ok = TSmsSender::ValidDBName(address, err);
        QCOMPARE(ok, message.isEmpty());
        if (message != QLatin1String("?"))
            QCOMPARE(err, message);
    }

    void typingAndTheNewSender()
    {
        QVERIFY(Start());
        QVERIFY(InWindow([&](TSmsSenderForm &form) {
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("SMS sender addresses"));
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // The last row is the empty one for a new sender.
            const int blank = form.rqgSenders->RowCount() - 1;
            form.rqgSenders->GoToCell(sscAddress, blank);
            form.rqgSenders->Edit(sscAddress, blank);
            QCOMPARE(form.rqgSenders->CurrentEditor(), static_cast<QWidget *>(form.edtAddr));
            // Real key strokes, because the editor filters while typing: the dash is dropped and
            // input stops at 11 characters, so "Quor-Info 1234" becomes "QuorInfo 12".
            QTest::keyClicks(form.edtAddr, QStringLiteral("Quor-Info 1234"));
            QCOMPARE(form.edtAddr->text(), QStringLiteral("QuorInfo 12"));
            // Digits only: refused with the rule's message.
            form.edtAddr->setText(QStringLiteral("4670"));
            // Set before the commit, since the message box opens within it.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            form.rqgSenders->CommitEditor();
            // value(0) gives an empty string when no box was shown, so the comparison fails
            // instead of reading past the end of the list.
            QCOMPARE(MessageBoxHook::ShownTexts().value(0),
                     QStringLiteral("Missing at least 1 character(s) of type \"Letter\" (a-z)."));
            // A refused address creates no sender in the list.
            QCOMPARE(form.List()->Count(), 0);
            // A valid one: the first sender is the default; the description editor opens.
            SmsTypeInCell(form.rqgSenders, sscAddress, form.rqgSenders->RowCount() - 1, QStringLiteral("QuorInfo"));
            QCOMPARE(form.List()->Count(), 1);
            // Polls, because the description editor may open only after the commit has returned
            // and events have run.
            QTRY_COMPARE(form.rqgSenders->CurrentEditor(), static_cast<QWidget *>(form.edtDescr));
            form.edtDescr->setText(QStringLiteral("Information"));
            form.rqgSenders->CommitEditor();
            // Row 1 holds the new sender; it is checked although the test never touched the check
            // box.
            QCOMPARE(form.rqgSenders->CheckState(sscDefault, 1), cbChecked);
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored(QStringLiteral("nor")), QStringList{QStringLiteral("QuorInfo:Information:1")});
    }

    // The only sender of an area counts as the default even when the table says 0. The grid shows
    // it checked at once, and saving another change writes the 1 along with it.
    void singleSenderIsTheDefault()
    {
        Host().Exec("INSERT INTO sms_sender (orgarea_name, sender_address, description, default_address) VALUES "
                    "('nor', 'Solo', 'Only one', 0)");
        QVERIFY(Start());
        QVERIFY(InWindow([&](TSmsSenderForm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            const int solo = SmsRowOfKey(form.rqgSenders, "Solo");
            QCOMPARE(form.rqgSenders->CheckState(sscDefault, solo), cbChecked);
            QCOMPARE(form.rqgSenders->Cells(sscDefault, solo), QStringLiteral("x"));
            // The address of a stored sender is its key and is locked; the description stays open
            // to editing.
            QVERIFY(!form.rqgSenders->IsCellEditable(sscAddress, solo));
            SmsTypeInCell(form.rqgSenders, sscDesc, solo, QStringLiteral("Still one"));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored(QStringLiteral("nor")), QStringList{QStringLiteral("Solo:Still one:1")});
    }

    void theDefaultOfSeveralStays()
    {
        Host().Exec("INSERT INTO sms_sender (orgarea_name, sender_address, description, default_address) VALUES "
                    "('nor', 'First', 'One', 1), ('nor', 'Second', 'Two', 0)");
        QVERIFY(Start());
        QVERIFY(InWindow([&](TSmsSenderForm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.rqgSenders->GoToCell(sscAddress, SmsRowOfKey(form.rqgSenders, "First"));
            form.rqgSenders->StdDel();
            // Deleting the default is refused while another sender exists, and the object stays
            // unmarked.
            QVERIFY(!form.List()->GetItem(0)->IsDeleted());
            form.rqgSenders->GoToCell(sscAddress, SmsRowOfKey(form.rqgSenders, "Second"));
            form.rqgSenders->StdDel();
            // Deletion only marks the object, so it is still at index 1 here; the row leaves the
            // table on OK.
            QVERIFY(form.List()->GetItem(1)->IsDeleted());
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored(QStringLiteral("nor")), QStringList{QStringLiteral("First:One:1")});
    }

    void caseOnlyDuplicates()
    {
        Host().Exec("INSERT INTO sms_sender (orgarea_name, sender_address, description, default_address) VALUES "
                    "('nor', 'Alpha', 'One', 1), ('nor', 'Beta', 'Two', 0)");
        QVERIFY(Start());
        QVERIFY(InWindow([&](TSmsSenderForm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            // Differs from "Beta" only in case. Alpha is in row 1 and Beta in row 2, which is the
            // row the message names.
            SmsTypeInCell(form.rqgSenders, sscAddress, form.rqgSenders->RowCount() - 1, QStringLiteral("BETA"));
            QCOMPARE(MessageBoxHook::ShownTexts().value(0),
                     QStringLiteral("\"BETA\" already exists for Sender address\n(Beta, row 2)"));
            QCOMPARE(form.List()->Count(), 2);
            // The other row hidden by the find filter.
            const TSmsSender probe(form.AreaFilter->OrgArea(), form.List(), QString(), QString());
            // Hides Beta from the grid while it stays in the list, to show that the duplicate
            // check searches the list and not the visible rows.
            form.rqgSenders->SetOnFilterRQObject(
                [](TRQGridFrame *, TRQObject *Obj, bool &Accept) { Accept = Obj->DBName() != QLatin1String("Beta"); });
            form.rqgSenders->ApplyFilter();
            // A hidden object has no data row, so RowOf gives a value below 1.
            QVERIFY(form.rqgSenders->RowOf(form.List()->GetItem(1)) < 1);
            // With no row to name, the message says "hidden" in its place.
            QCOMPARE(form.AddressMessage(probe, QStringLiteral("beta")),
                     QStringLiteral("\"beta\" already exists for Sender address\n(Beta, hidden)"));
            // With identical spelling the second line is left out, as it would only repeat the
            // address.
            QCOMPARE(form.AddressMessage(probe, QStringLiteral("Beta")),
                     QStringLiteral("\"Beta\" already exists for Sender address"));
            QCOMPARE(form.DescriptionMessage(probe, QStringLiteral("One")),
                     QStringLiteral("\"One\" already exists for Description"));
            // An empty description is never a duplicate, so several senders may go without one.
            QCOMPARE(form.DescriptionMessage(probe, QString()), QString());
            form.rqgSenders->SetOnFilterRQObject(nullptr);
            form.rqgSenders->ApplyFilter();
        }));
    }

    void anotherDefaultSendsOnlyIt()
    {
        Host().Exec("INSERT INTO sms_sender (orgarea_name, sender_address, description, default_address) VALUES "
                    "('nor', 'First', 'One', 1), ('nor', 'Second', 'Two', 0), ('nor', 'Third', 'Three', 0)");
        QVERIFY(Start());
        QVERIFY(InWindow([&](TSmsSenderForm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            const int second = SmsRowOfKey(form.rqgSenders, "Second");
            form.rqgSenders->ToggleCheckState(sscDefault, second);
            QCOMPARE(form.rqgSenders->CheckState(sscDefault, second), cbChecked);
            QCOMPARE(form.rqgSenders->CheckState(sscDefault, SmsRowOfKey(form.rqgSenders, "First")), cbUnchecked);
            // First lost its check mark in the grid but is not marked as changed, so it will not
            // be sent.
            QVERIFY(form.List()->GetItem(0)->IsSaved());
            // Cleared right before OK, so the log holds just the calls made by saving.
            Host().ClearCallLog();
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // Two rows change in the table, yet one call is made: storing Second as the default also
        // sets First to 0.
        QCOMPARE(SmsCalls(), QStringList{QStringLiteral("SmsAccountSet")});
        QCOMPARE(Stored(QStringLiteral("nor")), (QStringList{QStringLiteral("First:One:0"), QStringLiteral("Second:Two:1"),
                                                             QStringLiteral("Third:Three:0")}));
    }

    void refusedCallOfTheBundle()
    {
        Host().Exec("INSERT INTO sms_sender (orgarea_name, sender_address, description, default_address) VALUES "
                    "('nor', 'First', 'One', 1), ('nor', 'Second', 'Two', 0)");
        QVERIFY(Start());
        TSpFault fault;
        fault.ResultCode = 5;
        fault.FaultMessage = QStringLiteral("The SMS gateway refused the sender.");
        // Only the first SmsAccountSet fails; the call for the second sender goes through.
        fault.Times = 1;
        Host().InjectFault(QStringLiteral("SmsAccountSet"), fault);
        QVERIFY(InWindow([&](TSmsSenderForm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            SmsTypeInCell(form.rqgSenders, sscDesc, SmsRowOfKey(form.rqgSenders, "First"), QStringLiteral("One+"));
            SmsTypeInCell(form.rqgSenders, sscDesc, SmsRowOfKey(form.rqgSenders, "Second"), QStringLiteral("Two+"));
            // Puts the cursor on Second, so that finding it on First afterwards proves the form
            // moved it to the refused row.
            form.rqgSenders->GoToCell(sscDesc, SmsRowOfKey(form.rqgSenders, "Second"));
            form.btnOK->click();
            QVERIFY(form.isVisible());
            QVERIFY2(MessageBoxHook::ShownTexts().value(0).startsWith(
                         QStringLiteral("The change could not be saved because: ")),
                     qPrintable(MessageBoxHook::ShownTexts().value(0)));
            QVERIFY2(MessageBoxHook::ShownTexts().value(0).contains(QStringLiteral("refused the sender")),
                     qPrintable(MessageBoxHook::ShownTexts().value(0)));
            QCOMPARE(form.rqgSenders->Row(), SmsRowOfKey(form.rqgSenders, "First"));
            // One refusal neither stops nor undoes the others: First stays pending with its edit,
            // Second is already stored.
            QVERIFY(!form.List()->GetItem(0)->IsSaved());
            QVERIFY(form.List()->GetItem(1)->IsSaved());
            // Cancel discards the pending "One+" but cannot take back "Two+", as the table shows
            // below.
            form.btnCancel->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored(QStringLiteral("nor")), (QStringList{QStringLiteral("First:One:1"), QStringLiteral("Second:Two+:0")}));
    }

    void areaChangeYesNoCancel()
    {
        Host().Exec("INSERT INTO sms_sender (orgarea_name, sender_address, description, default_address) VALUES "
                    "('nor', 'North', 'N', 1), ('sou', 'South', 'S', 1)");
        QVERIFY(Start());
        QVERIFY(InWindow([&](TSmsSenderForm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            SmsTypeInCell(form.rqgSenders, sscDesc, SmsRowOfKey(form.rqgSenders, "North"), QStringLiteral("N1"));
            // Cancel keeps both the area and the unsaved edit.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("nor"));
            QCOMPARE(form.rqgSenders->Cells(sscDesc, 1), QStringLiteral("N1"));
            // No changes the area and drops "N1"; coming back to North shows the stored "N" again.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("sou"));
            QVERIFY(SmsRowOfKey(form.rqgSenders, "South") > 0);
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            QCOMPARE(form.rqgSenders->Cells(sscDesc, 1), QStringLiteral("N"));
            SmsTypeInCell(form.rqgSenders, sscDesc, 1, QStringLiteral("N2"));
            // Yes stores "N2" before the area changes.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("sou"));
        }));
        // Five area choices but three questions: the first choice and the return to North had no
        // unsaved change.
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 (QStringList{QStringLiteral("Do you want to save changes?"), QStringLiteral("Do you want to save changes?"),
                              QStringLiteral("Do you want to save changes?")}));
        QCOMPARE(Stored(QStringLiteral("nor")), QStringList{QStringLiteral("North:N2:1")});
    }

    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // QSKIP leaves the method, so a normal run neither loads demo data nor opens the window
        // here.
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // The colours are set up before the window exists, so that it is painted with them.
        InstallPaletteColorResolver();
        BuildGridColourTables();
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(Start());
        QVERIFY(InWindow([&](TSmsSenderForm &form) {
            form.resize(560, 300);
            form.show();
            // The window must be on screen and its events handled before grab(), or the picture
            // could show an unfinished state.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            SettleEvents();
            // The folder must already exist; save() does not create it and returns false.
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("sms-senders.png"), "PNG"));
        }));
    }
};

// Supplies main() with an application object and runs the private slots in the order of their
// declaration. The moc include after it is needed because the Q_OBJECT class is defined in a
// source file.
QTEST_MAIN(TSmsSenderFormTest)
#include "smssenderfrm_admin_qtest.moc"
