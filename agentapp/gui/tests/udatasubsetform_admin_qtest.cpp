// The window "Contact data, per contact type" inside Admin against the three test servers: moves stored
// on OK in one transaction, a membership the server has already, the type change answered No, Yes with a
// refusal, and Cancel.
#include "agentapp/gui/udatasubsetform.h"

#include "model/udata.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/selectionlistframe.h"
#include "shell/kit/spinedit.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// The texts come in the order shown, so comparing with a list checks the order as well as the
// contents.
QStringList UssTexts(const QListWidget *Box)
{
    QStringList texts;
    for (int i = 0; i < Box->count(); ++i)
        texts << Box->item(i)->text();
    return texts;
}

// Select moves an entry from the available list to the selected one; false moves it back. The old
// selection is cleared first, because the button moves whatever is selected. The text must match
// exactly one entry, otherwise the helper fails and returns before it clicks.
void UssMove(TSelectionListFrame *Frame, const QString &Text, bool Select)
{
    QListWidget *box = Select ? Frame->lbAvailable : Frame->lbSelected;
    box->clearSelection();
    const QList<QListWidgetItem *> found = box->findItems(Text, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(Text));
    found.first()->setSelected(true);
    (Select ? Frame->btnSelect : Frame->btnDeselect)->click();
}

// The box's change signal is handled inside setCurrentIndex, and with it the question about
// unsaved moves. Answers must therefore be queued before this is called. Choosing the entry that
// is already current emits no change.
void UssChooseType(QComboBox *Box, const QString &Text)
{
    const int index = Box->findText(Text);
    QVERIFY2(index >= 0, qPrintable(Text));
    Box->setCurrentIndex(index);
}

} // namespace

// The memberships moved in the form stay pending until OK or until another type is chosen, and the
// tests follow both ways. Stored shows what the table holds after that.
class TUdataSubsetFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TUdataSubsetFrm> FBed{QStringLiteral("actUdataSubset"), true};

    TSpHost &Host() { return FBed.Host(); }
    bool InWindow(const std::function<void(TUdataSubsetFrm &)> &Inside) { return FBed.InWindow(Inside); }
    // Takes the type as the table keeps it, such as "ivr", and not the caption "IVR calls" shown
    // in the form. The keys come sorted by name.
    QStringList Stored(const QString &Type)
    {
        return FBed.Column(
            QStringLiteral("SELECT udata_key FROM udata_subset WHERE contact_source_type = '%1' ORDER BY udata_key")
                .arg(Type));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        Host().Exec("DELETE FROM udata");
        Host().Exec("DELETE FROM udata_subset");
        // The three keys are chosen for their memberships below: ani belongs to 'ivr' alone,
        // comment to both 'ivr' and 'emailserver', and segment to neither, which makes segment the
        // one to move in.
        Host().Exec("INSERT INTO udata (udata_key, gui_description, type, stat_mode, is_permanent) VALUES "
                    "('ani', 'Caller number', 'read', 'store', 1), ('comment', 'Comment', 'write', 'throw', 0), "
                    "('segment', 'Segment', 'write', 'store', 0)");
        Host().Exec("INSERT INTO udata_subset (contact_source_type, udata_key) VALUES ('ivr', 'ani'), "
                    "('ivr', 'comment'), ('emailserver', 'comment')");
    }
    void cleanup()
    {
        // Faults go first, so that ending the test bed meets none of them. Some tests leave theirs
        // in place and rely on this.
        Host().ClearFaults();
        FBed.EndChecked();
    }

    // One key is moved in and one out, so the save has both an add and a delete to send.
    void movesAreStoredOnOkInOneTransaction()
    {
        QVERIFY(FBed.Start());
        Host().ClearCallLog();
        QVERIFY(InWindow([&](TUdataSubsetFrm &form) {
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("Contact data, per contact type"));
            // The window opens on this type without a choice being made; the tests below count on
            // it when they start moving entries at once.
            QCOMPARE(form.cbContactSourceType->currentText(), QStringLiteral("IVR calls"));
            QVERIFY(!form.slSubset->sedtValue->isEnabled());
            QCOMPARE(UssTexts(form.slSubset->lbSelected), (QStringList{"Caller number", "Comment"}));
            QCOMPARE(UssTexts(form.slSubset->lbAvailable), (QStringList{"Segment"}));
            UssMove(form.slSubset, QStringLiteral("Segment"), true);
            UssMove(form.slSubset, QStringLiteral("Comment"), false);
            // The keys themselves are not touched: only the memberships are pending.
            QVERIFY(form.Keys()->IsSaved());
            // The pending moves are kept in the subset and not in the keys, so OK has memberships
            // to store while no key counts as changed.
            QVERIFY(!form.Subset()->EntriesSaved());
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored(QStringLiteral("ivr")), (QStringList{"ani", "segment"}));
        // "Subset$" picks the membership calls by their ending, and "ransaction" without its first
        // letter matches the word with a large or a small T. The picked calls are printed if the
        // check fails.
        const QStringList calls = Host().CallLog().filter(QRegularExpression(QStringLiteral("Subset$|ransaction")));
        QVERIFY2(calls.contains(QStringLiteral("AUdataAddSubset")) && calls.contains(QStringLiteral("AUdataDelSubset")),
                 qPrintable(calls.join(QLatin1Char(','))));
    }

    // Result code 2 from the add means that the membership is there already. What the user wanted
    // holds, so it is treated as done. Code 3 in the tests below is a real refusal.
    void aMembershipTheServerHasAlreadyIsSettled()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUdataSubsetFrm &form) {
            form.show();
            UssMove(form.slSubset, QStringLiteral("Segment"), true);
            TSpFault fault;
            fault.ResultCode = 2;
            fault.Times = 1;
            Host().InjectFault(QStringLiteral("AUdataAddSubset"), fault);
            const int shown = MessageBoxHook::ShownTexts().size();
            form.btnOK->click();
            QVERIFY(!form.isVisible());
            // The count is the same as before the click: the window closes without any message.
            QCOMPARE(MessageBoxHook::ShownTexts().size(), shown);
        }));
    }

    // The answers are kept as int, which needs no registration with Qt's meta types, and are
    // turned back into a button where they are queued.
    void changingTheType_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("No: the subset as the server holds it") << int(QMessageBox::No);
        QTest::newRow("Cancel: the previous type stays") << int(QMessageBox::Cancel);
        QTest::newRow("Yes: saved, then the new type") << int(QMessageBox::Yes);
    }
    // Segment is moved in for IVR calls and then Email is chosen, which brings up the question.
    // Coming back to IVR calls shows whether the move was kept, and the table shows whether it was
    // stored.
    void changingTheType()
    {
        QFETCH(int, answer);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUdataSubsetFrm &form) {
            form.show();
            UssMove(form.slSubset, QStringLiteral("Segment"), true);
            MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
            UssChooseType(form.cbContactSourceType, QStringLiteral("Email"));
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Do you want to save changes?"));
            // Cancel puts the box back to the former type and leaves the move pending, so Segment
            // still stands among the selected keys.
            if (answer == QMessageBox::Cancel) {
                QCOMPARE(form.cbContactSourceType->currentText(), QStringLiteral("IVR calls"));
                QCOMPARE(UssTexts(form.slSubset->lbSelected), (QStringList{"Caller number", "Comment", "Segment"}));
                // This leaves the function given to InWindow, not the test; the check of the table
                // at the end covers this case too.
                return;
            }
            // For Email just comment was seeded, so a list still showing Segment would mean that
            // the move had been carried over to the new type.
            QCOMPARE(UssTexts(form.slSubset->lbSelected), (QStringList{"Comment"}));
            // No answer is queued for this change: after Yes the move is stored and after No it is
            // dropped, so nothing is pending any more.
            UssChooseType(form.cbContactSourceType, QStringLiteral("IVR calls"));
            const QStringList expected = answer == QMessageBox::Yes
                                             ? QStringList{"Caller number", "Comment", "Segment"}
                                             : QStringList{"Caller number", "Comment"};
            QCOMPARE(UssTexts(form.slSubset->lbSelected), expected);
        }));
        // Both sides are truth values: segment has to be in the table after Yes and must not be
        // there after No or Cancel.
        QCOMPARE(Stored(QStringLiteral("ivr")).contains(QStringLiteral("segment")), answer == QMessageBox::Yes);
    }

    void aRefusedSaveOnTheTypeChangeKeepsThePreviousType()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUdataSubsetFrm &form) {
            form.show();
            UssMove(form.slSubset, QStringLiteral("Segment"), true);
            TSpFault fault;
            fault.ResultCode = 3;
            fault.FaultMessage = QStringLiteral("Refused by the test");
            Host().InjectFault(QStringLiteral("AUdataAddSubset"), fault);
            // Two boxes come up one after the other: Yes answers the question about saving, and Ok
            // closes the message about the refusal.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes, QMessageBox::Ok});
            UssChooseType(form.cbContactSourceType, QStringLiteral("Email"));
            QVERIFY2(MessageBoxHook::ShownTexts().last().startsWith(QStringLiteral("The change could not be saved because: ")),
                     qPrintable(MessageBoxHook::ShownTexts().last()));
            // Had the form gone on to Email, the move that was not stored would have been lost
            // from sight. The former type therefore comes back with the move still pending.
            QCOMPARE(form.cbContactSourceType->currentText(), QStringLiteral("IVR calls"));
            QVERIFY(!form.Subset()->EntriesSaved());
            // OK refused as well: the window stays.
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            form.btnOK->click();
            QVERIFY(form.isVisible());
            Host().ClearFaults();
            // With the fault gone, the same pending move is stored without being made again, as
            // the table shows afterwards.
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(Stored(QStringLiteral("ivr")), (QStringList{"ani", "comment", "segment"}));
    }

    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        InstallPaletteColorResolver();
        BuildGridColourTables();
        // The seeded keys and memberships are removed before the demo data is loaded, and both
        // happen before Start.
        Host().Exec("DELETE FROM udata");
        Host().Exec("DELETE FROM udata_subset");
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TUdataSubsetFrm &form) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCoreApplication::processEvents();
            // The folder from the variable must exist already: save() does not create it and
            // returns false, which fails the test.
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("contact-data-subsets.png"), "PNG"));
        }));
    }
};

QTEST_MAIN(TUdataSubsetFrmTest)
#include "udatasubsetform_admin_qtest.moc"
