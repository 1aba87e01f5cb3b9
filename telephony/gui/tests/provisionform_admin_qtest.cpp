// "Provisioning" inside Admin started with a one-time ticket on a multitenant system against the test
// servers: the typing rules, a start that completes, refusals before and after the first step, the log's
// locks, and closing with records still to provision.
#include "shell/kit/accessiblegrid.h"
#include "telephony/gui/provisionform.h"

#include "base/gui/messagedialogs.h"
#include "model/modelsession.h"
#include "shell/admin/tests/findbar_helper.h"
#include "shell/kit/gridframe.h"
#include "telephony/gui/tests/servicenodetest_helper.h"
#include "telephony/provision.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the event loop a fixed three times, since handling an event can post further work. The
// checks after each call read widgets and records that such work may still be changing. It waits
// for nothing outside the event loop.
void PvSettle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Typed into the detail edit as a user would, then left.
void PvType(QLineEdit *Edit, const QString &Text)
{
    // The old text is selected and deleted first, so the keys land in an empty edit. Real key
    // events matter: setText() would not emit textEdited and would pass by a validator.
    Edit->setFocus();
    Edit->selectAll();
    QTest::keyClick(Edit, Qt::Key_Delete);
    QTest::keyClicks(Edit, Text);
    // The focus has not left the edit yet, so the signal is emitted by hand to run what the form
    // does on leaving a field. Qt may emit it again when the next edit takes the focus, so the
    // form's handlers have to bear it twice.
    emit Edit->editingFinished();
    PvSettle();
}

// Picks an entry as a user would. A text the box lacks fails the test here with that text as the
// message, and the box keeps its old choice.
void PvChoose(QComboBox *Box, const QString &Text)
{
    const int i = Box->findText(Text);
    QVERIFY2(i >= 0, qPrintable(Text));
    // The index is set before the signal so that a handler reading the box finds the new entry.
    // setCurrentIndex() alone does not emit activated, which Qt keeps for choices made by the
    // user.
    Box->setCurrentIndex(i);
    emit Box->activated(i);
    PvSettle();
}

} // namespace

// Each test puts its rows into the server's database, calls FBed.Start() and then drives the
// window in a lambda given to Run. QVERIFY and QCOMPARE return from the function they stand in, so
// a failed check in such a lambda leaves only the lambda. Results needed afterwards are therefore
// kept in locals of the test. A second Run in the same test is a second opening of the window in
// the same session.
class TProvisionFormTest : public TServiceNodeWindowTest<TProvisionForm>
{
    Q_OBJECT

public:
    TProvisionFormTest() : TServiceNodeWindowTest(QStringLiteral("actProvision")) {}

private:
    // Searches by record instead of using a fixed index. Row 0 is the header and is skipped. While
    // nothing is current, the first row without a record matches, and -1 means that no row did.
    static int RowOfCurrent(TProvisionForm &Form)
    {
        for (int r = 1; r < Form.rqgItems->RowCount(); ++r)
            if (Form.RecordOfRow(r) == Form.Current())
                return r;
        return -1;
    }

    // A record of the details: template North, then the texts.
    static void Fill(TProvisionForm &Form, const QString &Name, const QString &Url, const QString &Number)
    {
        // The template goes first because choosing it is what creates the record the later texts
        // belong to. The switch id is left out, as leaving the domain fills it. With Url
        // "firstltd" the domain becomes "firstltd.example.com", and the number "4687100400" is
        // stored with a plus in front.
        PvChoose(Form.cbTemplate, QStringLiteral("North"));
        PvType(Form.edtGuiName, Name);
        PvType(Form.edtURLName, Url);
        PvType(Form.edtDomain, Url + QStringLiteral(".example.com"));
        PvType(Form.edtAccessNum1, Number);
    }

private slots:
    // Qt Test calls this before every test slot, so each one begins from the same system type,
    // areas and rights.
    void init()
    {
        QVERIFY(FBed.Begin());
        FBed.Servers->Host().Exec("UPDATE param SET param_value = 'multitenant' WHERE param_name = 'systemType'");
        // The window offers templates by description while the log stores the short name: choosing
        // "North" stands for 'nor'. 'sou' serves the tests as the other area, the one that already
        // holds a name or a number.
        FBed.Servers->Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                                  "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        // Deleting before inserting leaves admin with exactly one right on org. areas, whatever
        // the database held before.
        FBed.Servers->Host().Exec("DELETE FROM appsrv_user_function WHERE agent_name = 'admin' AND object_class_name = "
                                  "'orgArea'");
        FBed.Servers->Host().Exec("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                                  "object_class_name, object_class_gui_description) VALUES ('admin', 'own', 'own', "
                                  "'orgArea', 'orgArea')");
        Elevate();
    }

    // The typing rules of the details, then a start that completes; the session has the new area after.
    void aStartThatCompletes()
    {
        QVERIFY(FBed.Start());
        // Filled inside the lambda and compared after the window has closed.
        QStringList shown;
        QVERIFY(Run([&](TProvisionForm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("Provisioning"));
            QVERIFY(!Form.edtAccessNum2->isEnabled()); // number 1 is empty
            PvChoose(Form.cbTemplate, QStringLiteral("North"));
            // The template alone makes a record, current but not yet saved, before any text is
            // typed.
            QVERIFY(Form.Current() && Form.Current()->IsNew());
            PvType(Form.edtGuiName, QStringLiteral("Nordic Foods"));
            // Typed with capitals on purpose: the edit and the record must both end up with the
            // lower-case form, not just the edit.
            PvType(Form.edtURLName, QStringLiteral("NordicFoods"));
            QCOMPARE(Form.edtURLName->text(), QStringLiteral("nordicfoods"));
            QCOMPARE(Form.Current()->CompanyUrlName(), QStringLiteral("nordicfoods"));
            // The doubled dot is reduced to one, and the empty switch id then takes the corrected
            // domain, not the text as typed.
            PvType(Form.edtDomain, QStringLiteral("nordic..foods.example"));
            QCOMPARE(Form.edtDomain->text(), QStringLiteral("nordic.foods.example"));
            QCOMPARE(Form.edtSwitchId->text(), QStringLiteral("nordic.foods.example")); // filled on leaving
            QCOMPARE(Form.Current()->SwitchCustomerId(), QStringLiteral("nordic.foods.example"));
            // Typed without the plus, which the form adds: "4687100100" becomes "+4687100100".
            // With number 1 filled, number 2 opens.
            PvType(Form.edtAccessNum1, QStringLiteral("4687100100"));
            QCOMPARE(Form.edtAccessNum1->text(), QStringLiteral("+4687100100"));
            QVERIFY(Form.edtAccessNum2->isEnabled());
            // Create is open although number 2 is still empty, so one access number is enough.
            QVERIFY(Form.btnCreate->isEnabled());
            MessageBoxHook::Reset();
            // The hook has to be armed before the click, because the result box comes up while the
            // start is being handled and would otherwise wait for a user.
            MessageBoxHook::Activate();
            Form.btnCreate->click();
            PvSettle();
            shown = MessageBoxHook::ShownTexts();
            QVERIFY(Form.Current()->Complete());
            QVERIFY(!Form.btnCreate->isEnabled());
            QVERIFY(Form.btnOK->isEnabled());
            Form.accept();
        }));
        // The whole list is compared, so a second box, even a harmless one, would fail the test as
        // well.
        QCOMPARE(shown, QStringList{"Successfully provisioned org. area Nordic Foods (with short name nordicfoods)!"});
        // Read from the database to show that the record's completion is also in the log and not
        // only in the window.
        QCOMPARE(FBed.Value(QStringLiteral("SELECT complete FROM tenant_provision WHERE orgarea_name = 'nordicfoods'")),
                 QStringLiteral("1"));
        // The running session must know the new area without a new login.
        QVERIFY(ModelSession().FindArea(QStringLiteral("nordicfoods")));
    }

    // Refused with a code before any step: "step 0" and Create again; stopped at the first step with a
    // text: the early-fail text and Retry; the log record neither edited nor deleted.
    void refusalsAndTheLogLocks()
    {
        FBed.Servers->Host().Exec("INSERT INTO entrance (entrance_desc, orgarea_name, status) VALUES "
                                  "('+4687100200', 'sou', 'closed')");
        // 'sou' may or may not have a property row already. The conflict clause makes the
        // statement work in both cases, so 'takenname' belongs to South either way.
        FBed.Servers->Host().Exec("INSERT INTO orgarea_property (orgarea_name, pellor_url_company_name) VALUES "
                                  "('sou', 'takenname') ON CONFLICT (orgarea_name) DO UPDATE SET "
                                  "pellor_url_company_name = excluded.pellor_url_company_name");
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TProvisionForm &Form) {
            // A description another area has: refused with a code, nothing made.
            Fill(Form, QStringLiteral("North"), QStringLiteral("northcopy"), QStringLiteral("4687100300"));
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            Form.btnCreate->click();
            PvSettle();
            // The pointer is kept because the same record is mended and started again below.
            TProvision *first = Form.Current();
            QVERIFY(first->IsNew());
            // -1 means that not even the first step was entered. The text names the step after the
            // last completed one, so -1 gives "step 0", just as 1 gives "step 2" further down.
            QCOMPARE(first->CompletedStep(), -1);
            QVERIFY(TProvisionForm::ResultText(first).startsWith(QStringLiteral("Fail during step 0: ")));
            // Create and Retry are never offered together here: an unsaved record gets Create, a
            // saved one gets Retry.
            QVERIFY(Form.btnCreate->isVisible());
            QVERIFY(!Form.btnRetry->isVisible());
            // The tables hold no texts for the method: its code reads as a missing text.
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{"Failed to provision org. area North. Error message: \"Text missing for procedure "
                                 "ATenantAddFromTemplate and error 3\""});

            // The company name in URLs another area has: stopped in step 2, nothing after step 1.
            PvType(Form.edtGuiName, QStringLiteral("Taken Ltd"));
            PvType(Form.edtURLName, QStringLiteral("takenname"));
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            Form.btnCreate->click();
            PvSettle();
            // Step 1 has been done and stays done, so the record now has its row in the log
            // although step 2 was refused.
            QVERIFY(first->IsSaved());
            QCOMPARE(first->CompletedStep(), 1);
            QVERIFY(Form.btnRetry->isVisible());
            QVERIFY(!Form.btnCreate->isVisible());
            QVERIFY(Form.imgErr->isVisible());
            // value(0) gives an empty string when no box was shown, so a missing box fails the
            // check instead of reading past the end of the list.
            QVERIFY(MessageBoxHook::ShownTexts().value(0).startsWith(QStringLiteral("Failed to provision org. area Taken Ltd.")));
            QCOMPARE(TProvisionForm::ResultText(first),
                     QStringLiteral("Fail during step 2: \"Step 2: the company name in URLs \"takenname\" belongs to "
                                    "another organisation area\""));
            // A saved record: no cell editable, not deletable, the template locked.
            const int row = Form.rqgItems->RowCount() - 2;
            // This concerns the cells of the grid only. At the same completed step the details
            // still let the refused name be mended, as aMendedFieldIsRetried shows.
            for (int c = 0; c < TProvisionForm::pcCount; ++c)
                QVERIFY(!Form.CanEdit(c, row));
            // StdDelete() takes no row, so the grid is first moved to the record that must survive
            // it.
            Form.rqgItems->GoToCell(TProvisionForm::pcName, row);
            Form.rqgItems->StdDelete();
            PvSettle();
            QVERIFY(Form.List()->Contains(first));
            QVERIFY(!Form.cbTemplate->isEnabled());
            Form.reject();
        }));
        // The log on the server must agree with the record in the window: step 1 completed and no
        // further.
        QCOMPARE(FBed.Value(QStringLiteral("SELECT completed_step FROM tenant_provision WHERE orgarea_gui_description "
                                           "= 'Taken Ltd'")),
                 QStringLiteral("1"));
    }

    // Stopped at step 2 by a taken company name: the row has no time until the log is read again, the name is
    // mended, and Retry, still offered, finishes the record.
    void aMendedFieldIsRetried()
    {
        FBed.Servers->Host().Exec(
            "INSERT INTO orgarea_property (orgarea_name, pellor_url_company_name) VALUES "
            "('sou', 'takenname') ON CONFLICT (orgarea_name) DO UPDATE SET "
            "pellor_url_company_name = excluded.pellor_url_company_name");
        QVERIFY(FBed.Start());
        QStringList shown;
        QVERIFY(Run([&](TProvisionForm &Form) {
            Form.SetWide(true);
            // The URL name is the one South holds, so step 1 completes and step 2 is refused.
            Fill(Form, QStringLiteral("Taken Ltd"), QStringLiteral("takenname"),
                 QStringLiteral("4687100300"));
            MessageBoxHook::Activate();
            Form.btnCreate->click();
            PvSettle();
            TProvision *r = Form.Current();
            QVERIFY(r && !r->IsNew() && !r->Complete());
            QCOMPARE(Form.rqgItems->Cells(TProvisionForm::pcTime, RowOfCurrent(Form)), QString());
            // Kept to show that a retry does not move the time of the last attempt backwards.
            const TDateTime failedAt = r->LastAttempt();
            // The record is saved, yet this field is still open after step 1. Changing it must not
            // turn the record back into a new one, so Retry stays and Create does not return.
            PvType(Form.edtURLName, QStringLiteral("freename"));
            QVERIFY(Form.btnRetry->isVisible());
            QVERIFY(Form.btnRetry->isEnabled());
            QVERIFY(!Form.btnCreate->isVisible());
            // Drops the text of the refused start, so that only the retry's box is compared below.
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            Form.btnRetry->click();
            PvSettle();
            shown = MessageBoxHook::ShownTexts();
            QVERIFY(r->Complete());
            QVERIFY(r->LastAttempt() >= failedAt);
            Form.reject();
        }));
        // The short name is still "takenname": the area was made under it in step 1, and mending
        // the field does not rename the area.
        QCOMPARE(shown,
                 QStringList{"Successfully provisioned org. area Taken Ltd (with short name takenname)!"});
        // Only the company name in URLs follows the mended field. The joined value "1:freename"
        // checks the completion and the new name in one query.
        QCOMPARE(FBed.Value(
                     QStringLiteral("SELECT complete || ':' || pellor_url_company_name FROM tenant_provision "
                                    "WHERE orgarea_gui_description = 'Taken Ltd'")),
                 QStringLiteral("1:freename"));
    }

    // The last attempt is the log's: none after a start or a retry (the client's clock is no one's record),
    // the server's time once the log is read again.
    void theLastAttemptIsReadFromTheLog()
    {
        QVERIFY(FBed.Start());
        // -1 differs from the expected 0, so a lambda that ended early cannot pass for a record
        // without a time.
        TDateTime afterStart = -1;
        QString cellAfterStart;
        QVERIFY(Run([&](TProvisionForm &Form) {
            Fill(Form, QStringLiteral("Nordic Foods"), QStringLiteral("nordicfoods"), QStringLiteral("4687100100"));
            MessageBoxHook::Activate();
            Form.btnCreate->click();
            PvSettle();
            QVERIFY(Form.Current() && Form.Current()->Complete());
            // Both the record and its cell are read before closing, since the form and its records
            // belong to this opening.
            afterStart = Form.Current()->LastAttempt();
            cellAfterStart = Form.rqgItems->Cells(TProvisionForm::pcTime, RowOfCurrent(Form));
            Form.accept();
        }));
        // A time of 0 stands for no attempt read yet, and the cell shows it as empty.
        QCOMPARE(afterStart, TDateTime(0));
        QCOMPARE(cellAfterStart, QString());
        // A fixed time replaces the server's own, so the expected cell does not depend on when the
        // test runs. It is written between the two openings because opening the window is what
        // reads the log.
        FBed.Host().Exec("UPDATE tenant_provision SET last_attempt = '20261201 08:30:00' WHERE orgarea_name = "
                         "'nordicfoods'");
        QString reopened;
        QVERIFY(Run([&](TProvisionForm &Form) {
            // Found by short name, so the order of the log does not matter. The blank row has no
            // record, hence the null test before DBName().
            for (int r = 1; r < Form.rqgItems->RowCount(); ++r)
                if (Form.RecordOfRow(r) && Form.RecordOfRow(r)->DBName() == QLatin1String("nordicfoods"))
                    reopened = Form.rqgItems->Cells(TProvisionForm::pcTime, r);
        }));
        // The cell follows the user's locale, so the expected text is built with the same short
        // format instead of being written out.
        QCOMPARE(reopened, QLocale().toString(QDateTime(QDate(2026, 12, 1), QTime(8, 30)), QLocale::ShortFormat));
    }

    // A log record past step 1: its fields locked, and their labels with them.
    void theLabelsFollowTheirLockedFields()
    {
        // completed_step is 3 and the error names step 4, so the record is well past the point
        // where its details could still be changed.
        FBed.Servers->Host().Exec(
            "INSERT INTO tenant_provision (orgarea_name, orgarea_gui_description, pellor_url_company_name, "
            "company_domain, switch_customer_id, entrance_list, template_orgarea_name, active_user, "
            "completed_step, "
            "complete, last_attempt, last_error_message) VALUES ('farther', 'Farther Ltd', 'farther', "
            "'farther.example', 'farther', '+4687100600', 'nor', 'admin', 3, 0, '20261202 09:00:00', 'Step "
            "4: refused')");
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TProvisionForm &Form) {
            Form.SetWide(true);
            // Row 1 is the first below the header and holds the record just inserted.
            Form.rqgItems->SelectRow(1);
            PvSettle();
            QVERIFY(Form.Current());
            // The labels are reached through the form layout, so the details panel has to keep a
            // QFormLayout. Any other layout gives null here and the test stops.
            auto *form = qobject_cast<QFormLayout *>(Form.pnlDetails->layout());
            QVERIFY(form);
            for (QLineEdit *e : {Form.edtGuiName, Form.edtURLName, Form.edtDomain, Form.edtSwitchId,
                                 Form.edtAccessNum1, Form.edtAccessNum2}) {
                QVERIFY2(!e->isEnabled(), qPrintable(e->objectName()));
                QVERIFY2(form->labelForField(e) && !form->labelForField(e)->isEnabled(),
                         qPrintable(e->objectName()));
            }
            // The blank row has nothing to lock. Its label must come back enabled, which shows
            // that the state is set anew for each row and not left from the last one.
            Form.rqgItems->SelectRow(Form.rqgItems->RowCount() - 1);
            PvSettle();
            QVERIFY(form->labelForField(Form.edtGuiName)->isEnabled());
            Form.reject();
        }));
    }

    // A failed record of the log whose step ends at 0: the early-fail text, and only Retry.
    void aLogRecordAtStepZero()
    {
        // The row exists but completed_step is 0, the case between the two others: -1 reads "Fail
        // during step 0", 1 reads "Fail during step 2", and 0 has the early-fail text of its own.
        FBed.Servers->Host().Exec(
            "INSERT INTO tenant_provision (orgarea_name, orgarea_gui_description, pellor_url_company_name, "
            "company_domain, switch_customer_id, entrance_list, template_orgarea_name, active_user, completed_step, "
            "complete, last_attempt, last_error_message) VALUES ('halfway', 'Halfway Ltd', 'halfway', "
            "'halfway.example', 'halfway', '+4687100500', 'nor', 'admin', 0, 0, '20261202 09:00:00', 'Step 1: refused')");
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TProvisionForm &Form) {
            Form.SetWide(true);
            Form.rqgItems->SelectRow(1);
            PvSettle();
            TProvision *r = Form.Current();
            QVERIFY(r && r->IsSaved());
            QCOMPARE(TProvisionForm::ResultText(r),
                     QStringLiteral("Early fail - nothing has been created yet. Please revise your data and try "
                                    "again.\r\nError \"Step 1: refused\"."));
            // The record is saved, so it is retried and not created, even though no step has been
            // completed.
            QVERIFY(Form.btnRetry->isVisible() && Form.btnRetry->isEnabled());
            QVERIFY(!Form.btnCreate->isVisible());
            // The icon's tooltip and the result text have to come from the same wording.
            QCOMPARE(Form.imgErr->toolTip(), TProvisionForm::ResultText(r));
            // The row stores 'nor', and the cell shows that area's description.
            QCOMPARE(Form.rqgItems->Cells(TProvisionForm::pcTemplate, 1), QStringLiteral("North"));
            Form.reject();
        }));
    }

    // OK in the wide state with two records to provision: in order, stopping at the first failure with
    // its row selected.
    void closingProvisionsInOrder()
    {
        // The number of the second record below. Typed as "4687100200", it gains its plus and
        // meets this entrance of South, so that record is refused while the first goes through.
        FBed.Servers->Host().Exec("INSERT INTO entrance (entrance_desc, orgarea_name, status) VALUES "
                                  "('+4687100200', 'sou', 'closed')");
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TProvisionForm &Form) {
            Form.SetWide(true);
            QCOMPARE(Form.pnlShowItems->toolTip(), QStringLiteral("Hide log of provisions"));
            Fill(Form, QStringLiteral("First Ltd"), QStringLiteral("firstltd"), QStringLiteral("4687100400"));
            TProvision *first = Form.Current();
            // The blank row: the details empty, a second record.
            Form.rqgItems->SelectRow(Form.rqgItems->RowCount() - 1);
            PvSettle();
            QVERIFY(!Form.Current());
            Fill(Form, QStringLiteral("Second Ltd"), QStringLiteral("secondltd"), QStringLiteral("4687100200"));
            TProvision *second = Form.Current();
            QVERIFY(second != first);
            // With the header, two records and the blank row, RowCount() is 4, so this is row 1,
            // the first record. Moving away from the second lets the later check prove that
            // accept() itself selected it.
            Form.rqgItems->SelectRow(Form.rqgItems->RowCount() - 3);
            PvSettle();
            QCOMPARE(Form.Current(), first);
            MessageBoxHook::Reset();
            // Answers the question asked before closing. Without the Yes, the records would not be
            // provisioned by accept().
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            MessageBoxHook::Activate();
            Form.accept();
            PvSettle();
            // The refusal keeps the window open, so the failed record can be seen and mended.
            QVERIFY(Form.isVisible());
            QVERIFY(first->Complete());
            QVERIFY(!second->Complete());
            QCOMPARE(Form.Current(), second);
            // The current record and the grid's selected row are compared separately, since the
            // details and the grid could point to different records.
            QCOMPARE(Form.RecordOfRow(Form.rqgItems->Row()), second);
            QCOMPARE(MessageBoxHook::ShownTexts().value(0), QStringLiteral("Apply all changes before closing?"));
            Form.reject();
        }));
    }

    // A record made in the grid: the template from the blank row, the values copied to the details, a
    // refused number put back after its box.
    void aRecordMadeInTheGrid()
    {
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TProvisionForm &Form) {
            Form.SetWide(true);
            TRQGridFrame *g = Form.rqgItems;
            // Taken before the edit: once the blank row becomes a record, a new blank row follows
            // it and the last index moves on.
            const int blank = g->RowCount() - 1;
            g->GoToCell(TProvisionForm::pcTemplate, blank);
            g->Edit(TProvisionForm::pcTemplate, blank);
            // This only sets the editor's choice. The record is made when the editor is committed.
            Form.cbGridTemplate->setCurrentIndex(Form.cbGridTemplate->findText(QStringLiteral("South")));
            g->CommitEditor();
            PvSettle();
            TProvision *r = Form.Current();
            QVERIFY(r && r->IsNew());
            QCOMPARE(Form.cbTemplate->currentText(), QStringLiteral("South"));
            // Committing moves on to the next cell that still needs a value. The cast is there
            // because QCOMPARE wants both sides of one type.
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.edtGridGuiName)); // the next invalid cell
            QTest::keyClicks(Form.edtGridGuiName, QStringLiteral("Grid Ltd"));
            g->CommitEditor();
            PvSettle();
            QCOMPARE(Form.edtGuiName->text(), QStringLiteral("Grid Ltd"));
            // The commit may have opened another cell's editor, so it is closed before the domain
            // cell is opened out of turn.
            g->HideEditor();
            g->Edit(TProvisionForm::pcDomain, RowOfCurrent(Form));
            Form.edtGridDomain->setText(QStringLiteral("grid.example"));
            g->CommitEditor();
            PvSettle();
            // The domain entered in the grid fills the empty switch id just as the details do, in
            // the record and in the details' edit.
            QCOMPARE(r->SwitchCustomerId(), QStringLiteral("grid.example"));
            QCOMPARE(Form.edtSwitchId->text(), QStringLiteral("grid.example"));
            g->HideEditor();
            MessageBoxHook::Reset();
            // Cancel is the answer to the box about the number, upon which the cell goes back to
            // its old value, here empty.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            MessageBoxHook::Activate();
            g->Edit(TProvisionForm::pcAccess1, RowOfCurrent(Form));
            Form.edtGridAccess1->setText(QStringLiteral("+0123"));
            g->CommitEditor();
            PvSettle();
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Invalid phone number"});
            QCOMPARE(g->Cells(TProvisionForm::pcAccess1, RowOfCurrent(Form)), QString());
            // Index 0 is access number 1. The refused text must not have reached the record
            // either.
            QVERIFY(r->GetAccessNum(0).isEmpty());
            QVERIFY(!Form.btnOK->isEnabled()); // the record is not valid yet
            Form.reject();
        }));
    }

    // Reopened: narrow again, the log's widths and the wide size as they were left.
    void theLayoutIsKept()
    {
        QVERIFY(FBed.Start());
        int width = 0;
        QVERIFY(Run([&](TProvisionForm &Form) {
            QVERIFY(!Form.Wide());
            // Measured before the log is first shown, as the width that hiding it has to restore.
            const int narrow = Form.width();
            Form.SetWide(true);
            QVERIFY(Form.width() > narrow);
            // 50 pixels more than the window chose for itself, so a return to the automatic width
            // cannot pass for the kept one.
            Form.resize(Form.width() + 50, Form.height());
            width = Form.width();
            Form.rqgItems->SetColWidth(TProvisionForm::pcName, 140);
            Form.SetWide(false);
            QCOMPARE(Form.width(), narrow);
            Form.SetWide(true);
            QCOMPARE(Form.width(), width);
            // Closed by reject(), so the layout has to be kept even when the changes to the
            // records are dropped.
            Form.reject();
        }));
        QVERIFY(Run([&](TProvisionForm &Form) {
            QVERIFY(!Form.Wide());
            QVERIFY(Form.width() < width);
            // Read while the log is still hidden: the column widths are restored at opening, not
            // only when the log is shown.
            QCOMPARE(Form.rqgItems->ColWidth(TProvisionForm::pcName), 140);
            Form.SetWide(true);
            QCOMPARE(Form.width(), width);
            Form.reject();
        }));
    }

    // The log hidden after its button bar was opened and its find bar used: the window is as narrow as
    // before it was shown, and after Cancel it opens again no wider than at its first opening (the hidden
    // log's least width, grown with its bars, held the window wider).
    void hidingTheLogNarrowsTheWindowAgain()
    {
        // Loaded before the session starts, so that the log has rows and its columns a realistic
        // width.
        QVERIFY(FBed.Servers->LoadDemoData());
        QVERIFY(FBed.Start());
        int first = 0;
        QVERIFY(Run([&](TProvisionForm &Form) {
            // Sizes are reliable only once the window is really shown, so the first width is not
            // read earlier.
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            first = Form.width();
            Form.pnlShowItems->click();
            PvSettle();
            QVERIFY(Form.Wide());
            auto *bar = Form.rqgItems->findChild<QAbstractButton *>(QStringLiteral("ptbBtns"));
            QVERIFY(bar);
            bar->click();
            PvSettle();
            QCOMPARE(Form.rqgItems->ButtonsMode(), gbmOpen);
            // 120 characters are far more than an ordinary switch id, so the find bar is well
            // filled when the log is hidden.
            QVERIFY(TypeFindCriterion(*Form.rqgItems, TProvisionForm::pcSwitch, QString(120, QLatin1Char('x'))));
            PvSettle();
            Form.pnlShowItems->click();
            PvSettle();
            QVERIFY(!Form.Wide());
            QCOMPARE(Form.width(), first);
            // A second round of showing and hiding catches a width that grows a little each time.
            Form.pnlShowItems->click();
            PvSettle();
            Form.pnlShowItems->click();
            PvSettle();
            QCOMPARE(Form.width(), first);
            // Closed with the button as a user would, so the next opening starts from what an
            // ordinary Cancel keeps.
            Form.btnCancel->click();
        }));
        QVERIFY(Run([&](TProvisionForm &Form) {
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            QVERIFY2(Form.width() <= first, qPrintable(QStringLiteral("%1 px, %2 at first").arg(Form.width()).arg(first)));
            Form.reject();
        }));
    }

    // A record typed into the details with the log shown: its row is whole in every column at once (the
    // switch id filled from the domain, the access numbers), after its provisioning, and in the log opened
    // again.
    void aNewRowIsWholeInItsColumns()
    {
        QVERIFY(FBed.Servers->LoadDemoData());
        QVERIFY(FBed.Start());
        // Lists the cells whose text needs more than their column offers. Each row is measured
        // alone by passing it as both first and last row. A row without an object, such as the
        // blank one, ends the inner loop at once. A column of 80 pixels whose text needs 120 is
        // listed as "text (80 px of 120)", and an exact fit is not cut.
        const auto cutCells = [](TProvisionForm &Form) {
            QStringList cut;
            TRQGridFrame *g = Form.rqgItems;
            for (int r = TRQGridFrame::FixedRows(); r < g->RowCount(); ++r)
                for (int c = 0; g->RQObjects(r) && c < g->ColCount(); ++c)
                    if (g->NeededColWidth(c, r, r) > g->ColWidth(c))
                        cut << QStringLiteral("%1 (%2 px of %3)")
                                   .arg(g->Cells(c, r))
                                   .arg(g->ColWidth(c))
                                   .arg(g->NeededColWidth(c, r, r));
            return cut;
        };
        // Long on purpose, and it counts twice: the switch id is filled from it, so a column the
        // user never typed into has to widen too.
        const QString domain = QStringLiteral("orders.nordic-foods-incorporated.example.com");
        QVERIFY(Run([&](TProvisionForm &Form) {
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            Form.pnlShowItems->click();
            PvSettle();
            PvChoose(Form.cbTemplate, QStringLiteral("North"));
            PvType(Form.edtGuiName, QStringLiteral("Nordic Foods Incorporated"));
            PvType(Form.edtURLName, QStringLiteral("nordicfoodsincorporated"));
            PvType(Form.edtDomain, domain);
            PvType(Form.edtAccessNum1, QStringLiteral("+46871001001234567"));
            PvType(Form.edtAccessNum2, QStringLiteral("+46871001001234568"));
            QCOMPARE(Form.Current()->SwitchCustomerId(), domain);
            // Checked before the start, when the row has been changed only by typing, and again
            // after it, when the result has been written to the row.
            QVERIFY2(cutCells(Form).isEmpty(), qPrintable(cutCells(Form).join(QStringLiteral(", "))));
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            Form.btnCreate->click();
            PvSettle();
            QVERIFY(Form.Current()->Complete());
            QVERIFY2(cutCells(Form).isEmpty(), qPrintable(cutCells(Form).join(QStringLiteral(", "))));
            Form.btnCancel->click();
        }));
        QVERIFY(Run([&](TProvisionForm &Form) {
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            Form.pnlShowItems->click();
            PvSettle();
            QVERIFY2(cutCells(Form).isEmpty(), qPrintable(cutCells(Form).join(QStringLiteral(", "))));
            int col = -1, row = -1;
            // The grid's own search for a cut cell must agree with the measuring above.
            QVERIFY2(!Form.rqgItems->FindCutCell(col, row), qPrintable(QStringLiteral("%1,%2").arg(col).arg(row)));
            Form.reject();
        }));
    }

    // Widths kept from an opening whose log had no time and a short switch id: the next opening's rows are not
    // cut in those columns.
    void keptWidthsWidenToTheLogsRows()
    {
        QVERIFY(FBed.Start());
        // Shown and closed with an empty log, so the widths kept are those of columns without any
        // contents.
        QVERIFY(Run([&](TProvisionForm &Form) {
            Form.SetWide(true);
            Form.reject();
        }));
        // Inserted between the openings in the running session, so the second one restores the
        // narrow widths and then meets a time and a long switch id.
        FBed.Host().Exec(
            "INSERT INTO tenant_provision (orgarea_name, orgarea_gui_description, pellor_url_company_name, "
            "company_domain, switch_customer_id, entrance_list, template_orgarea_name, active_user, completed_step, "
            "complete, last_attempt, last_error_message) VALUES ('nordicnet', 'Nordic Net', 'nordicnet', "
            "'nordicnet.example.com', 'nordicnet.switch.example.com', '+4687100700', 'nor', 'admin', 5, 1, "
            "'20261225 00:22:41', '')");
        QStringList cut;
        QVERIFY(Run([&](TProvisionForm &Form) {
            Form.SetWide(true);
            SettleEvents();
            TRQGridFrame *g = Form.rqgItems;
            for (int r = 1; r < g->RowCount(); ++r)
                for (int c : {int(TProvisionForm::pcTime), int(TProvisionForm::pcSwitch)})
                    if (g->RQObjects(r) && g->NeededColWidth(c, r, r) > g->ColWidth(c))
                        cut << g->Cells(c, r);
            Form.reject();
        }));
        // Comparing the lists, instead of testing for empty, puts the text of a cut cell into the
        // failure message.
        QCOMPARE(cut, QStringList());
    }

    // On the demo's log, the first opening of the log shows every column whole without sideways scrolling,
    // or as many as the screen's width allows.
    void theLogOpensWideEnoughForItsColumns()
    {
        QVERIFY(FBed.Servers->LoadDemoData());
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TProvisionForm &Form) {
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            Form.pnlShowItems->click();
            PvSettle();
            QVERIFY(Form.Wide());
            TRQGridFrame *g = Form.rqgItems;
            // Only a screen too narrow for the columns leaves some to scroll to.
            const int screen = Form.screen()->availableGeometry().width();
            // Either no width is missing, or the window with its frame already takes up the whole
            // available screen. With 200 pixels missing, a window of 900 on a screen of 1920 would
            // fail.
            QVERIFY2(g->MissingWidth() == 0 || Form.frameGeometry().width() >= screen,
                     qPrintable(QStringLiteral("%1 px missing, the window %2 px of %3")
                                    .arg(g->MissingWidth())
                                    .arg(Form.frameGeometry().width())
                                    .arg(screen)));
            // Widening must not push the left edge off the screen, where the title bar and the
            // details would be out of reach.
            QVERIFY(Form.frameGeometry().left() >= Form.screen()->availableGeometry().left());
            QCOMPARE(g->Grid()->horizontalScrollBar()->value(), 0);
            int col = -1, row = -1;
            QVERIFY2(!g->FindCutCell(col, row), qPrintable(QStringLiteral("%1,%2").arg(col).arg(row)));
            Form.reject();
        }));
    }

    // Makes a picture and compares nothing. It runs only when the environment variable names a
    // directory, and otherwise counts as skipped.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR not set");
        QVERIFY(FBed.Servers->LoadDemoData());
        QVERIFY(FBed.Start());
        QVERIFY(Run([&](TProvisionForm &Form) {
            Form.SetWide(true);
            // The loop does not stop at the first match, so the last incomplete record stays
            // selected and its result is what the picture shows.
            for (int r = 1; r < Form.rqgItems->RowCount(); ++r)
                if (Form.RecordOfRow(r) && !Form.RecordOfRow(r)->Complete())
                    Form.rqgItems->SelectRow(r);
            PvSettle();
            QVERIFY(Form.grab().save(QDir(dir).filePath(QStringLiteral("provisioning.png"))));
            Form.reject();
        }));
    }
};

// A desktop's screen: the log's width is judged against what an administrator's screen offers.
QTEST_MAIN_WRAPPER(TProvisionFormTest, QTemporaryDir screenDir;
                   qputenv("QT_QPA_PLATFORM", OffscreenDesktopPlatform(screenDir));
                   QApplication app(argc, argv);)
#include "provisionform_admin_qtest.moc"
