// "Call parameters" inside Admin against the test servers, once without and once with elevated access: the
// rows and their attributes, protected parameters, the contact-data keys offered per data type, a new
// parameter typed cell by cell, the events' parameter lists with a refused order sent again, and a save
// with a deletion and a refused insert.
#include "telephony/gui/callparamform.h"

#include "base/gui/messagedialogs.h"
#include "flows/callparam.h"
#include "flows/objectrefs.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/sellistframe.h"
#include "telephony/gui/tests/servicenodetest_helper.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>

namespace {

// Several passes, because work done in one may leave more for the next: committing a cell can open
// the next editor or a balloon.
void CpSettle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The row of the parameter with this name; -1.
int CpRowOf(TCallParamForm &Form, const QString &Name)
{
    return GridRowOfName(Form.rqgParams, Name);
}

QStringList CpListTexts(const QListWidget *Box)
{
    QStringList texts;
    for (int i = 0; i < Box->count(); ++i)
        texts << Box->item(i)->text();
    return texts;
}

} // namespace

// Unlike a fixture that starts in init, these tests start the application themselves through
// StartElevated. That leaves room to add rows or faults first and to choose the access level. As
// elsewhere in QtTest, a check that fails inside a Run lambda leaves just that lambda.
class TCallParamFormTest : public TServiceNodeWindowTest<TCallParamForm>
{
    Q_OBJECT

public:
    TCallParamFormTest() : TServiceNodeWindowTest(QStringLiteral("actSnParams")) {}

private:
    // Elevation has to be asked for before Start, since it is part of how the application is
    // started. Calling it without elevation is a plain start.
    bool StartElevated(bool Elevated)
    {
        if (Elevated)
            Elevate();
        return FBed.Start();
    }

private slots:
    // Runs before each test and prepares the bed without starting it; the test does that itself
    // once its data is ready.
    void init()
    {
        // The bed lives as long as the test object, so arguments added for one test would
        // otherwise still be there for the next.
        FBed.ExtraArguments.clear();
        QVERIFY(FBed.Begin());
    }

    void withoutElevatedAccessNoEventsAndProtectedOnRequest()
    {
        // The elevated access is left out on purpose: there are then no events to edit, and the
        // panel for their parameter order stays hidden.
        QVERIFY(StartElevated(false));
        QStringList rows;
        QVERIFY(Run([&](TCallParamForm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("Call parameters"));
            QVERIFY(!Form.Events());
            QVERIFY(Form.pnlOrder->isHidden());
            TRQGridFrame *g = Form.rqgParams;
            // Row 0 is the heading. The blank row at the end has no object and is left out, so
            // nine stored parameters give nine strings such as "WR|Language|S".
            for (int r = 1; r < g->RowCount(); ++r)
                if (g->RQObjects(r))
                    rows << QStringList{g->Cells(0, r), g->Cells(1, r), g->Cells(2, r)}.join(QLatin1Char('|'));
            QCOMPARE(ComboItems(Form.cbType), (QStringList{"DT (Date and time)", "I (Integer)",
                                                           "P (Telephone number)", "S (String)"}));
            // The cells show short codes and the hints spell them out: P becomes "Telephone
            // number".
            const int caller = CpRowOf(Form, QStringLiteral("Caller number"));
            QCOMPARE(Form.CellHint(TCallParamForm::pcAttributes, caller), QStringLiteral("Readable"));
            QCOMPARE(Form.CellHint(TCallParamForm::pcType, caller), QStringLiteral("Telephone number"));
            // A stored parameter's type is never editable; its name, key and description are.
            QVERIFY(!Form.CanEdit(TCallParamForm::pcType, caller));
            QVERIFY(Form.CanEdit(TCallParamForm::pcName, caller));
            QVERIFY(Form.CanEdit(TCallParamForm::pcKey, caller));
            QVERIFY(!Form.CanEdit(TCallParamForm::pcAttributes, caller));

            // The protected parameter shows once asked for, and is then neither editable nor deletable.
            QCOMPARE(CpRowOf(Form, QStringLiteral("Service key")), -1);
            // Makes Caller number current before the list is filled again, so the check below can
            // tell whether the current parameter survives the new rows.
            g->GoToCell(TCallParamForm::pcName, caller);
            // Triggers the menu's action directly, with the same effect as choosing it.
            Form.miShowProtected->trigger();
            const int key = CpRowOf(Form, QStringLiteral("Service key"));
            // Above 0 and not merely different from -1, as row 0 is the heading.
            QVERIFY(key > 0);
            QCOMPARE(g->RQObject()->GuiName(), QStringLiteral("Caller number")); // the current one kept
            QCOMPARE(g->Cells(TCallParamForm::pcAttributes, key), QStringLiteral("PW"));
            QCOMPARE(Form.CellHint(TCallParamForm::pcAttributes, key), QStringLiteral("Protected, Writeable"));
            // Goes through all the columns, since a protected parameter must not be editable even
            // in those that are open for Caller number.
            for (int c = 0; c < TCallParamForm::pcCount; ++c)
                QVERIFY(!Form.CanEdit(c, key));
            // Starts as a deletion that would be allowed, so daNone afterwards can only come from
            // the handler refusing it.
            TDelAction del = daMark;
            // Calls the grid's deletion handler itself, which gives its answer without a deletion
            // being carried out.
            g->OnDel()(g, key, true, del);
            QCOMPARE(del, daNone);
        }));
        // The rows were collected before the protected parameter was shown, so it is not among the
        // nine.
        QCOMPARE(rows.size(), 9);
        QCOMPARE(rows.at(0), QStringLiteral("WR|Language|S"));
        QVERIFY(rows.contains(QStringLiteral("WR|Callback time|DT")));
        QVERIFY(rows.contains(QStringLiteral("HR|Menu path|S")));
        QVERIFY(rows.contains(QStringLiteral("W|Visit time|DT")));
        // The order of events is not even requested from the servers when access is not elevated.
        QCOMPARE(FBed.Servers->Host().CallCount(QStringLiteral("RQGetCPDistOrder_3")), 0);
    }

    // A new parameter: name, then type, then key, then description; the keys offered follow the type and a
    // string key of a date-time parameter opens the key cell with the mismatch balloon.
    void aNewParameterIsTypedCellByCell()
    {
        // Adds a date-time key before the start, so the form finds it when it reads the keys. The
        // test needs one that must be missing for a string parameter and offered for a date-time
        // one.
        FBed.Servers->Host().Exec(
            "INSERT INTO udata (udata_key, gui_description) VALUES ('dateTimeStart', 'Start time')");
        QVERIFY(StartElevated(false));
        QVERIFY(Run([&](TCallParamForm &Form) {
            TRQGridFrame *g = Form.rqgParams;
            // The new parameter will live in this row, so the index is used through the whole
            // test.
            const int blank = g->RowCount() - 1;
            // A taken name is refused with the balloon and the blank row stays blank.
            g->GoToCell(TCallParamForm::pcName, blank);
            // Opens the cell's editor, as its text can be set and committed only while it is the
            // grid's current one.
            g->Edit(TCallParamForm::pcName, blank);
            Form.edtName->setText(QStringLiteral("Language"));
            g->CommitEditor();
            CpSettle();
            QCOMPARE(Form.BalloonTitle(), QStringLiteral("Invalid value"));
            QCOMPARE(Form.BalloonText(), QStringLiteral("The name or short name is already in use in the database."));
            // A refused name creates no parameter. The editor stays open, which is why the next
            // name is set without calling Edit again.
            QVERIFY(!g->RQObjects(blank));
            Form.edtName->setText(QStringLiteral("Order number"));
            g->CommitEditor();
            CpSettle();
            // The accepted name has turned the blank row into a new parameter. The pointer is kept
            // and used below to see what each later cell writes into it.
            auto *p = dynamic_cast<TCallParameter *>(g->RQObjects(blank));
            QVERIFY(p && p->IsNew());
            // The values a parameter starts with when just its name is known: a string, both
            // readable and writeable.
            QCOMPARE(p->DataType(), int(cpdString));
            QVERIFY(p->Readable() && p->Writeable());
            // Already in the form's store before saving, which is where a later check for names in
            // use can find it.
            QVERIFY(Form.Store().GetAll()->IndexOfObject(p) >= 0);
            // Committing one cell opens the next one by itself. The cast gives both sides of the
            // comparison the same pointer type.
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.cbType));
            // The type can be chosen while the parameter is new; for a stored one the same column
            // is closed.
            QVERIFY(Form.CanEdit(TCallParamForm::pcType, blank));
            // The data type constants double as positions in the type list. String is already the
            // type here, and committing it unchanged still moves on to the key.
            Form.cbType->setCurrentIndex(cpdString);
            g->CommitEditor();
            CpSettle();
            // A new parameter without key: the key cell next, with the string keys only.
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.cbUData));
            const QStringList keys = ComboItems(Form.cbUData);
            // The first entry is blank and stands for no key.
            QCOMPARE(keys.value(0), QString());
            QVERIFY(keys.contains(QStringLiteral("Customer name")));
            QVERIFY(keys.contains(QStringLiteral("Second phone number"))); // a phone key fits a string
            QVERIFY(keys.contains(QStringLiteral("Language")));            // a value set
            QVERIFY(!keys.contains(QStringLiteral("Start time")));         // date and time
            QVERIFY(!keys.contains(QStringLiteral("Priority")));           // integer
            // Chosen by the description shown to the user, while the parameter takes the key's
            // short name, customerName.
            Form.cbUData->setCurrentIndex(keys.indexOf(QStringLiteral("Customer name")));
            g->CommitEditor();
            CpSettle();
            QCOMPARE(p->ContactKeyShortName(), QStringLiteral("customerName"));
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.edtDescr));
            g->HideEditor();

            // Date and time with a string key: the key cell opens with the balloon, and is marked.
            g->GoToCell(TCallParamForm::pcType, blank);
            g->Edit(TCallParamForm::pcType, blank);
            // The key from before is kept when the type changes, so a date-time parameter now has
            // a string key.
            Form.cbType->setCurrentIndex(cpdDateTime);
            g->CommitEditor();
            CpSettle();
            // The new type is accepted in spite of the mismatch. The key cell is the one opened
            // and marked, so the user settles it there.
            QCOMPARE(g->Cells(TCallParamForm::pcType, blank), QStringLiteral("DT"));
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.cbUData));
            QCOMPARE(Form.BalloonTitle(), QStringLiteral("Data type mismatch"));
            QCOMPARE(Form.BalloonText(), QStringLiteral("Invalid contact data key for selected data type.\r\n"
                                                        "Select a different contact data key (or set to blank)"));
            QCOMPARE(Form.ValidateCell(TCallParamForm::pcKey, blank), int(vsInvalid));
            QVERIFY(Form.CellHint(TCallParamForm::pcKey, blank)
                        .endsWith(QStringLiteral("The call parameter data type does not match the data type of "
                                                 "the selected contact data key")));
            // The date-time key list holds the own key second; an integer key makes the type fit.
            QCOMPARE(ComboItems(Form.cbUData).value(1), QStringLiteral("Customer name"));
            QVERIFY(ComboItems(Form.cbUData).contains(QStringLiteral("Start time")));
            g->HideEditor();
            g->GoToCell(TCallParamForm::pcType, blank);
            g->Edit(TCallParamForm::pcType, blank);
            // Third type for the same parameter: the key cell opens again, now with integer keys
            // such as Priority on offer.
            Form.cbType->setCurrentIndex(cpdInteger);
            g->CommitEditor();
            CpSettle();
            Form.cbUData->setCurrentIndex(ComboItems(Form.cbUData).indexOf(QStringLiteral("Priority")));
            g->CommitEditor();
            CpSettle();
            QCOMPARE(p->DataType(), int(cpdInteger));
            // With type and key both integer the mark is gone, which shows that validation looks
            // at the present pair and not at an earlier result.
            QCOMPARE(Form.ValidateCell(TCallParamForm::pcKey, blank), int(vsNormal));
            Form.edtDescr->clear();
            // Typed key by key instead of set at once, so the leading blanks are refused as they
            // arrive and the rest follows unharmed.
            QTest::keyClicks(Form.edtDescr, QStringLiteral("  The caller's order"));
            QCOMPARE(Form.edtDescr->text(), QStringLiteral("The caller's order"));
            g->CommitEditor();
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        QCOMPARE(FBed.Value(QStringLiteral("SELECT data_type || '|' || contact_key_short_name || '|' || description "
                                           "FROM call_parameter WHERE call_parameter_name = 'Order number'")),
                 QStringLiteral("I|prio|The caller's order"));
    }

    void withElevatedAccessTheEventsListsAreEditedAndARefusedOrderIsSentAgain()
    {
        QVERIFY(StartElevated(true));
        TSpFault fault;
        fault.ResultCode = 50001;
        fault.FaultMessage = QStringLiteral("The event order is locked");
        // The fault is used up by one call, so the second accept succeeds without the test
        // clearing anything.
        fault.Times = 1;
        FBed.Servers->Host().InjectFault(QStringLiteral("RQSetCPDistOrder_2"), fault);
        QStringList shown;
        bool openAfterRefusal = false;
        QString label;
        QVERIFY(Run([&](TCallParamForm &Form) {
            QVERIFY(Form.Events());
            QVERIFY(!Form.pnlOrder->isHidden());
            QCOMPARE(ComboItems(Form.cbEvt), QStringList{"Call offered"});
            QCOMPARE(CpListTexts(Form.slfOrder->lbSelected), QStringList{"Service key"});
            QVERIFY(CpListTexts(Form.slfOrder->lbAvailable).contains(QStringLiteral("Caller number")));
            QCOMPARE(Form.lblOrder->text(), QStringLiteral("Parameter events"));
            QListWidget *available = Form.slfOrder->lbAvailable;
            // Starts from an empty selection, so SelectClick moves Caller number and nothing that
            // happened to be selected before.
            available->clearSelection();
            for (int i = 0; i < available->count(); ++i)
                if (available->item(i)->text() == QStringLiteral("Caller number"))
                    available->item(i)->setSelected(true);
            Form.slfOrder->SelectClick();
            // The label carries an asterisk while an event has a changed list, and is read here
            // before saving can take it away.
            label = Form.lblOrder->text();
            QVERIFY(Form.CurrentEvent()->IsChanged());
            Form.accept();
            // The refused order must keep the form open, or the change would be lost with it.
            openAfterRefusal = Form.isVisible();
            shown = MessageBoxHook::ShownTexts();
            // The event still counts as changed after the refusal. Without that the second accept
            // would have nothing to send.
            QVERIFY(Form.CurrentEvent()->IsChanged());
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        QCOMPARE(label, QStringLiteral("Parameter events*"));
        QVERIFY(openAfterRefusal);
        QCOMPARE(shown, QStringList{"The change could not be saved because: The event order is locked"});
        // One refused call and one repeated call.
        QCOMPARE(FBed.Servers->Host().CallCount(QStringLiteral("RQSetCPDistOrder_2")), 2);
        // Read by position, so the list and its order are both checked after the second attempt.
        QCOMPARE(FBed.Column(QStringLiteral("SELECT call_parameter_id FROM server_event_param WHERE event_id = 3123 "
                                            "ORDER BY position")),
                 (QStringList{"4", "8"}));
    }

    void aDeletionIsSavedAndARefusedInsertKeepsItsRow()
    {
        QVERIFY(StartElevated(true));
        TSpFault fault;
        fault.ResultCode = 50002;
        fault.FaultMessage = QStringLiteral("No more parameters allowed");
        // Refuses inserts and leaves deletions alone, so one save contains a change that works and
        // one that does not.
        FBed.Servers->Host().InjectFault(QStringLiteral("RQInsCallParameters_2"), fault);
        QVERIFY(Run(
            [&](TCallParamForm &Form) {
                TRQGridFrame *g = Form.rqgParams;
                const int visit = CpRowOf(Form, QStringLiteral("Visit time"));
                g->GoToCell(TCallParamForm::pcName, visit);
                g->StdDelete();
                // A stored parameter stays in its row, marked as deleted, until OK sends the
                // deletion.
                QVERIFY(g->RQObjects(visit)->IsDeleted());
                const int blank = g->RowCount() - 1;
                g->GoToCell(TCallParamForm::pcName, blank);
                g->Edit(TCallParamForm::pcName, blank);
                Form.edtName->setText(QStringLiteral("Refused"));
                g->CommitEditor();
                // Committing the name opens the next cell, and this closes it again so that no
                // editor is open when the form is saved.
                g->HideEditor();
                // Remembered as an object, because row numbers shift once the deleted parameter
                // leaves the grid.
                TRQObject *refused = g->RQObjects(blank);
                QVERIFY(refused);
                Form.accept();
                QVERIFY(Form.isVisible());
                QCOMPARE(MessageBoxHook::ShownTexts(),
                         QStringList{"The change could not be saved because: No more parameters allowed"});
                // The grid stands on the parameter that could not be saved, and it is the same
                // object as before, still new and ready for another try.
                QCOMPARE(g->RQObject(), refused);
                QVERIFY(refused->IsNew());
                // The deletion went through although the insert failed: the parameter, id 10, is
                // gone from the grid and from the store.
                QCOMPARE(CpRowOf(Form, QStringLiteral("Visit time")), -1);
                QVERIFY(!Form.Store().FindById(10));
            },
            [] {}));
        // Confirms in the database that the deletion was not undone because of the refused insert.
        QCOMPARE(FBed.Value(QStringLiteral("SELECT COUNT(*) FROM call_parameter WHERE call_parameter_id = 10")),
                 QStringLiteral("0"));
    }

    // Widths, the button bar, the grid lines and the events panel's height are kept for the run.
    void theLayoutIsKeptForTheNextOpening()
    {
        QVERIFY(StartElevated(true));
        // Shared by both openings. The width fitted at the first one depends on the font, so the
        // test stores an offset from it and not a fixed number.
        int fitted = 0;
        QVERIFY(Run([&](TCallParamForm &Form) {
            fitted = Form.rqgParams->ColWidth(TCallParamForm::pcName);
            QVERIFY(fitted > 0);
            // Thirty pixels wider than the fitted width, so a second opening that simply fitted
            // the column again would not match.
            Form.rqgParams->SetColWidth(TCallParamForm::pcName, fitted + 30);
            Form.rqgParams->SetButtonsMode(gbmOpen);
            Form.rqgParams->SetGridlines(false);
        }));
        // A second window within the same start: the settings must come from what the first one
        // left when it closed.
        QVERIFY(Run([&](TCallParamForm &Form) {
            QCOMPARE(Form.rqgParams->ColWidth(TCallParamForm::pcName), fitted + 30);
            QCOMPARE(Form.rqgParams->ButtonsMode(), gbmOpen);
            QVERIFY(!Form.rqgParams->Gridlines());
        }));
    }

    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        // No picture is made, and the application is not started, unless the variable names a
        // folder.
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR not set");
        // The demo rows have to be there before the start, so the window shows them.
        QVERIFY(FBed.Servers->LoadDemoData());
        QVERIFY(StartElevated(true));
        QVERIFY(Run([&](TCallParamForm &Form) {
            CpSettle();
            QVERIFY(Form.grab().save(QDir(dir).filePath(QStringLiteral("sn-callparams.png"))));
        }));
    }
};

// Provides main() for the private slots; the moc output is included afterwards because the class
// is declared in this source file.
QTEST_MAIN(TCallParamFormTest)
#include "callparamform_admin_qtest.moc"
