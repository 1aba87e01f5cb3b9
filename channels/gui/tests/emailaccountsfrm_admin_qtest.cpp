// The window "Email and work item accounts" inside Admin against the three test servers: the accounts of
// an area with their nodes and the account frame, adding through the dialog, work-item accounts with
// their Facebook settings, the SMTP servers and the nodes, the tabs the rights show, the question before
// leaving pending changes, a failing step of the save, and the frames' rules.
#include "channels/gui/emailaccountframes.h"
#include "channels/gui/emailaccountsfrm.h"

#include "base/gui/controlhelpers.h"
#include "base/logger.h"
#include "base/masterlogger.h"
#include "channels/emailaccount.h"
#include "model/modelsession.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/spinedit.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Looks a row up by the key of its object, with letter case, from row 1 on. Rows without an
// object, such as the blank one for new entries, are passed over. The result -1 is also used by
// the tests themselves to show that a row is not there.
int EafRowOfKey(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// Types into the cell's editor (or picks from its list) and leaves it.
void EafTypeInCell(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    // The move comes before the edit, so leaving the previous row, with the checks that may refuse
    // it, happens first.
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    QWidget *ed = Grid->CurrentEditor();
    // An empty text picks the list's empty item, which is how a test clears a type; a text not in
    // the list gives -1 and clears the selection. If no editor opened, both casts give null and
    // nothing is set.
    if (auto *cb = qobject_cast<QComboBox *>(ed))
        cb->setCurrentIndex(cb->findText(Text));
    else if (auto *le = qobject_cast<QLineEdit *>(ed))
        le->setText(Text);
    Grid->CommitEditor();
}

// Types into an edit as the administrator does and leaves it.
void EafType(QLineEdit *Edit, const QString &Text)
{
    // The old text is removed with selectAll() and del(), so the typed keys replace it; an empty
    // Text therefore just clears the field.
    Edit->selectAll();
    Edit->del();
    // Real key events, unlike setText(), pass through the edit's length limit, validator and key
    // handling.
    QTest::keyClicks(Edit, Text);
    // The edit keeps its focus here, so the signal that normally follows Enter or leaving the
    // field is sent by hand. Rules that act on a finished entry, such as the comparison of
    // password and confirmation, depend on it.
    emit Edit->editingFinished();
}

// The log entries of the test's thread while it lives.
class TGuiLogCapture
{
public:
    // Puts a logger of its own in place of the installed one and keeps the one it replaced for the
    // destructor. The startup folder and the ini file both lie in the temporary directory, so the
    // test leaves no log files elsewhere.
    TGuiLogCapture() : FMaster(std::make_unique<TRQMasterLogger>(QStringLiteral("EmailGuiTests")))
    {
        FMaster->SetStartupFolder(FDir.path());
        // Replaces the logger's waiting with a function that does nothing, so no time is spent on
        // it in the test.
        FMaster->SetWaitFunction([](int) {});
        // Debug level lets the detailed entries through as well; a search for secrets at a higher
        // level would miss what they contain.
        FMaster->SetLoglevel(LOG_LVL_DEBUG);
        FMaster->InitIniFile(FDir.filePath(QStringLiteral("EmailGuiTests.ini")));
        FPrevious = InstallMasterLogger(FMaster.get());
        FLog = FMaster->CreateLog(QStringLiteral("EmailGuiTests"));
    }
    // Takes the thread out of the log and puts the previous logger back before the members are
    // destroyed, so the installed pointer never refers to a logger that is gone.
    ~TGuiLogCapture()
    {
        FMaster->RemoveThreadFromLog();
        InstallMasterLogger(FPrevious);
    }
    QString Text() const { return FLog ? FLog->LogBuffer() : QString(); }

private:
    // Declared before FMaster on purpose of lifetime: members are destroyed in reverse order, so
    // the logger goes first and the directory it was given is removed after it.
    QTemporaryDir FDir;
    std::unique_ptr<TRQMasterLogger> FMaster;
    TRQMasterLogger *FPrevious = nullptr;
    // Made by FMaster and not deleted here; Text() is therefore valid only while the capture
    // lives.
    TRQLogger *FLog = nullptr;
};

} // namespace

// Each test runs between init() and cleanup() on freshly written rows. The usual course is: grant
// rights, start the bed, change something in the form within InWindow(), then compare the tables.
// MessageBoxHook is shared by the tests, which is why they reset it before they compare the list
// of shown texts.
class TEmailAccountsFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TEmailAccountConfigForm> FBed{QStringLiteral("actEmailAccounts"), true};

    TSpHost &Host() { return FBed.Host(); }
    // Passes on an optional step to run before the form is closed. The default is an empty
    // function, so most callers give the lambda alone.
    bool InWindow(const std::function<void(TEmailAccountConfigForm &)> &Inside,
                  const std::function<void()> &BeforeClose = {})
    {
        return FBed.InWindow(Inside, BeforeClose);
    }
    // Writes an "own" right for 'admin' as a database row. Tests call it before FBed.Start(), and
    // the choice of "email" or "emailAccount" decides which tabs the window shows.
    void Grant(const char *Function)
    {
        Host().Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                                   "object_class_name, object_class_gui_description) VALUES ('admin', 'own', 'Own', "
                                   "'%1', '%1')")
                        .arg(QLatin1String(Function)));
    }
    // Goes through the button and not SaveAll(), so an OK disabled by a wrong field stays without
    // effect, as it does for the user.
    void Ok(TEmailAccountConfigForm &Form) { Form.btnOK->click(); }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Writes two e-mail accounts and one work-item account, all in North, with two e-mail nodes
    // and one work-item node. South stays empty. No rights are given here, so that each test picks
    // its own.
    void init()
    {
        QVERIFY(FBed.Begin());
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        Host().Exec("INSERT INTO email_server_node (email_server_node_name, email_server_type) VALUES "
                    "('n1@quor', 'email'), ('n2@quor', 'email'), ('w1@quor', 'workItem')");
        // The first server has authentication with a stored secret, the second has none. The first
        // is also the one that a new account is given.
        Host().Exec("INSERT INTO email_smtp_server (smtp_name, smtp_port, smtp_auth, smtp_user_id, smtp_pwd, smtp_method) "
                    "VALUES ('smtp.a.example', 587, 1, 'u', 'stored-form', 'cram-md5'), "
                    "('smtp.b.example', 25, 0, '', '', 'login')");
        // Both SMTP servers are in use, 'smtp.a.example' by a and 'smtp.b.example' by b. A test
        // that removes the second one first moves the accounts to the first. The return address of
        // b is empty, which is a valid value.
        Host().Exec(
            "INSERT INTO email_account (account, orgarea_name, account_type, user_id, pwd, pop_name, pop_port, smtp_name, "
            "return_address, workitem_type) VALUES "
            "('a@pop.example', 'nor', 'email', 'a', 'enc-a', 'pop.example', 995, 'smtp.a.example', 'a@x.example', ''), "
            "('b@pop.example', 'nor', 'email', 'b', 'enc-b', 'pop.example', 110, 'smtp.b.example', '', ''), "
            "('fb1', 'nor', 'workItem', '', '', '', 0, '', '', 'facebook')");
        Host().Exec("INSERT INTO email_account_address (account, list_order, public_address) VALUES "
                    "('a@pop.example', 1, 'p1@x.example')");
        // The page comes before the token by list_order; the tests read the parameters back in
        // that order.
        Host().Exec("INSERT INTO email_account_param (account, param_name, param_value, list_order) VALUES "
                    "('fb1', 'facebook_page', 'North page', 0), ('fb1', 'facebook_token', 'tok', 1)");
        // The account a is tied to n1 and fb1 to w1, while b has no relation at all. Tests that
        // tick a box for b can therefore count its rows: 0 means that nothing was written.
        Host().Exec("INSERT INTO email_account_relation (account, email_server_node_name, relation_exists) VALUES "
                    "('a@pop.example', 'n1@quor', 1), ('fb1', 'w1@quor', 1)");
    }
    void cleanup() { FBed.EndChecked(); }

    // Follows one visit from reading to saving: the grid and the account frame show the stored
    // rows, a wrong field holds the user on its row, and after OK the tables and a second window
    // show the changes.
    void accountsOfAnAreaWithTheirNodes()
    {
        Grant("email");
        Grant("emailAccount");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAccountConfigForm &form) {
            QCOMPARE(form.windowTitle(), QStringLiteral("Email and work item accounts"));
            QCOMPARE(form.pcTabs->currentWidget(), form.tsAccountInfo);
            ChooseArea(form.AreaFilter, "North");
            TRQGridFrame *grid = form.rqgSrvAccounts;
            // One column for each e-mail node; w1 is missing because it is a work-item node. So n1
            // is column 1 and n2 column 2 in the checks below.
            QCOMPARE(grid->GetCaptions(), (QStringList{"Account (Entrance)", "n1@quor", "n2@quor"}));
            const int a = EafRowOfKey(grid, "a@pop.example");
            const int b = EafRowOfKey(grid, "b@pop.example");
            QVERIFY(a > 0 && b > 0);
            // A ticked box reads as "x" and an empty one as an empty text; a has a relation to n1
            // and none to n2.
            QCOMPARE(grid->Cells(1, a), QStringLiteral("x"));
            QCOMPARE(grid->Cells(2, a), QString());
            // The current account is read in full and shown, its user and POP server locked.
            grid->GoToCell(0, a);
            QCOMPARE(form.frmInfo->Account()->DBName(), QStringLiteral("a@pop.example"));
            QCOMPARE(form.frmInfo->edtUsername->text(), QStringLiteral("a"));
            // Either way of locking is accepted, read-only or disabled; what matters is that the
            // user name, a part of the account's key, cannot be typed.
            QVERIFY(form.frmInfo->edtUsername->isReadOnly() || !form.frmInfo->edtUsername->isEnabled());
            QCOMPARE(form.frmInfo->sedPopPort->Value(), 995);
            QCOMPARE(form.frmInfo->cbSMTPSrvName->currentText(), QStringLiteral("smtp.a.example"));
            QCOMPARE(form.frmInfo->edtAltAddr->text(), QStringLiteral("p1@x.example"));
            QVERIFY(form.frmInfo->Valid());
            QVERIFY(form.btnOK->isEnabled());
            // Several addresses are typed in one field with semicolons and end up as rows of their
            // own, numbered in the order typed.
            EafType(form.frmInfo->edtAltAddr, QStringLiteral("p1@x.example;p2@x.example"));
            // A wrong return address keeps the row: leaving it shows the fields.
            EafType(form.frmInfo->edtReturnAddress, QStringLiteral("not an address"));
            QVERIFY(!form.frmInfo->Valid());
            QVERIFY(!form.btnOK->isEnabled());
            // Empties the record of shown texts, so that the first one below belongs to the
            // refused move.
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            grid->GoToCell(0, b);
            // The current row is still a, so the frame and the grid go on showing the same account
            // while its field is wrong.
            QCOMPARE(grid->Row(), a);
            // Compared by its beginning because the captions of the wrong fields follow it.
            QVERIFY(MessageBoxHook::ShownTexts().value(0).startsWith(
                QStringLiteral("The following fields were not filled in correctly: ")));
            EafType(form.frmInfo->edtReturnAddress, QStringLiteral("ret@x.example"));
            QVERIFY(form.frmInfo->Valid());
            // The check box of b and n2.
            grid->GoToCell(0, b);
            // b had no relation row, so this tick has to create one and not just change a value.
            grid->ToggleCheckState(2, b);
            QCOMPARE(grid->Cells(2, b), QStringLiteral("x"));
            Ok(form);
            QVERIFY(!form.isVisible());
        }));
        // The changes were made to two different accounts, a in the frame and b in the grid, and a
        // single OK has to store both.
        QCOMPARE(FBed.Column("SELECT return_address FROM email_account WHERE account = 'a@pop.example'"),
                 QStringList{"ret@x.example"});
        QCOMPARE(FBed.Column("SELECT public_address FROM email_account_address WHERE account = 'a@pop.example' "
                             "ORDER BY list_order"),
                 (QStringList{"p1@x.example", "p2@x.example"}));
        QCOMPARE(FBed.Value("SELECT relation_exists FROM email_account_relation WHERE account = 'b@pop.example' "
                            "AND email_server_node_name = 'n2@quor'"),
                 QStringLiteral("1"));
        // Reopened, the window shows what the server holds.
        QVERIFY(InWindow([&](TEmailAccountConfigForm &form) {
            // A window opened anew reads from the server, so this tick can no longer come from
            // objects kept in memory.
            ChooseArea(form.AreaFilter, "North");
            QCOMPARE(form.rqgSrvAccounts->Cells(2, EafRowOfKey(form.rqgSrvAccounts, "b@pop.example")),
                     QStringLiteral("x"));
        }));
    }

    void addingAnAccountThroughTheDialog()
    {
        Grant("email");
        Grant("emailAccount");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAccountConfigForm &form) {
            ChooseArea(form.AreaFilter, "North");
            // The click does not return until the dialog is closed, so the steps inside it are
            // handed over as a second function.
            bool opened = RunInModal<TAccountAddForm>([&] { form.btnAdd->click(); }, [&](TAccountAddForm &dialog) {
                TfrmFrame *f = dialog.Frame();
                QCOMPARE(dialog.windowTitle(), QStringLiteral("Add an account"));
                QVERIFY(!dialog.btnOK->isEnabled()); // not valid before a field went wrong and right
                QVERIFY(!f->edtUsername->isReadOnly() && f->edtUsername->isEnabled());
                // Hot keys given when the dialog showed; the captions read without their marks.
                QVERIFY(!HotKeyOf(f->lblUsername->text()).isNull());
                QVERIFY(!HotKeyOf(f->lblPOPSrvName->text()).isNull());
                QCOMPARE(LabelCaption(f->lblUsername), QStringLiteral("Username"));
                EafType(f->edtUsername, QStringLiteral("new"));
                EafType(f->edtPOPSrvName, QStringLiteral("pop.example"));
                EafType(f->edtPassword, QStringLiteral("Secret-9"));
                // A password without its repetition puts the confirmation in error, which keeps OK
                // off.
                QVERIFY(f->InError(f->lblConfirmPass));
                QVERIFY(f->Account()->Password().isEmpty()); // nothing stored before the confirmation
                EafType(f->edtConfirmPass, QStringLiteral("Secret-9"));
                // Once both texts agree the confirmation is locked again, and the account takes
                // the password at that point.
                QVERIFY(!f->edtConfirmPass->isEnabled() || f->edtConfirmPass->isReadOnly());
                QVERIFY(!f->Account()->Password().isEmpty());
                // The account never holds the typed text itself but a converted form of it.
                QVERIFY(f->Account()->Password() != QStringLiteral("Secret-9"));
                QCOMPARE(f->Account()->DBName(), QStringLiteral("new@pop.example"));
                QVERIFY(dialog.btnOK->isEnabled());
                // Shows the same account a second time. The typed password is no longer in the
                // fields then, so OK has to rely on what the account holds; the stored password is
                // checked at the end.
                f->SetAccount(f->Account());
                dialog.btnOK->click();
            });
            QVERIFY(opened);
            const int row = EafRowOfKey(form.rqgSrvAccounts, "new@pop.example");
            QVERIFY(row > 0);
            form.rqgSrvAccounts->GoToCell(0, row);
            QCOMPARE(form.frmInfo->Account()->DBName(), QStringLiteral("new@pop.example"));
            // The key name is made: user and POP server are locked from now on.
            QVERIFY(form.frmInfo->edtUsername->isReadOnly() || !form.frmInfo->edtUsername->isEnabled());
            QVERIFY(form.frmInfo->edtPOPSrvName->isReadOnly() || !form.frmInfo->edtPOPSrvName->isEnabled());
            // The same name in another letter case is refused.
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            opened = RunInModal<TAccountAddForm>([&] { form.btnAdd->click(); }, [&](TAccountAddForm &dialog) {
                TfrmFrame *f = dialog.Frame();
                EafType(f->edtUsername, QStringLiteral("NEW"));
                EafType(f->edtPOPSrvName, QStringLiteral("pop.example"));
                EafType(f->edtPassword, QStringLiteral("x"));
                EafType(f->edtConfirmPass, QStringLiteral("x"));
                // The fields are all filled correctly, so the name is refused by the comparison
                // with the existing accounts and not by a field check.
                dialog.btnOK->click();
            });
            QVERIFY(opened);
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"The account already exists."});
            // a, b and the one new account; fb1 is a work item and not in this list.
            QCOMPARE(form.Accounts()->Count(), 3);
            Ok(form);
        }));
        // The secret is stored, and not as it was typed.
        const QString pwd = FBed.Value("SELECT pwd FROM email_account WHERE account = 'new@pop.example'");
        QVERIFY(!pwd.isEmpty() && pwd != QStringLiteral("Secret-9"));
        QCOMPARE(FBed.Value("SELECT smtp_name FROM email_account WHERE account = 'new@pop.example'"),
                 QStringLiteral("smtp.a.example")); // the first server, given at once
    }

    // Covers the work-item side of the accounts tab: its columns, the Facebook group, an account
    // typed into the blank row, and the question before the kind is switched with changes pending.
    void workItemAccountsAndFacebook()
    {
        Grant("email");
        Grant("emailAccount");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAccountConfigForm &form) {
            ChooseArea(form.AreaFilter, "North");
            // Nothing has been changed yet, so this switch goes through without a question.
            form.rbWIAccounts->click();
            TRQGridFrame *grid = form.rqgSrvAccounts;
            // The Type column stands between the name and the nodes, so w1 is column 2 here,
            // whereas in the e-mail view column 1 is already a node.
            QCOMPARE(grid->GetCaptions(), (QStringList{"Account (Entrance)", "Type", "w1@quor"}));
            const int fb = EafRowOfKey(grid, "fb1");
            QCOMPARE(grid->Cells(1, fb), QStringLiteral("Facebook"));
            // The e-mail view's first node column was a check box; the type column is none.
            QVERIFY(!grid->ColumnProp(form.TypeColumn()) || !grid->ColumnProp(form.TypeColumn())->IsCheckBox());
            QCOMPARE(grid->Cells(2, fb), QStringLiteral("x"));
            grid->GoToCell(0, fb);
            // isVisibleTo() tells whether the group would be seen if the form were shown, so the
            // check does not depend on the form being on screen.
            QVERIFY(form.gbFacebook->isVisibleTo(&form));
            QCOMPARE(form.edtFBRef->text(), QStringLiteral("North page"));
            QCOMPARE(form.edtFBToken->echoMode(), QLineEdit::Password);
            // Without elevated access the page name cannot be typed.
            QVERIFY(!form.edtFBRef->isEnabled());
            // The reason is given in the label next to the locked field, so the user can read why
            // it is disabled.
            QVERIFY(form.lblFBRef->text().contains(QStringLiteral("Requires elevated user privileges to edit.")));
            EafType(form.edtFBNote, QStringLiteral("Our page"));
            // A new account typed into the blank row, with one unchecked relation per work-item node.
            EafTypeInCell(grid, 0, grid->RowCount() - 1, QStringLiteral("wi_new"));
            const int created = EafRowOfKey(grid, "wi_new");
            QVERIFY(created > 0);
            auto *account = static_cast<TAccount *>(grid->RQObjects(created));
            // There is one work-item node, w1; the two e-mail nodes must not be given to a
            // work-item account.
            QCOMPARE(account->Relations().Count(), 1);
            // A name that is no key name asks; Cancel leaves the cell as it was.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            // The blank and the exclamation mark make it no key name. The blank row stays blank:
            // neither a row nor an account is made.
            EafTypeInCell(grid, 0, grid->RowCount() - 1, QStringLiteral("bad name!"));
            QCOMPARE(EafRowOfKey(grid, "bad name!"), -1);
            QCOMPARE(form.Accounts()->Count(), 2); // fb1 and wi_new
            // Pending changes: switching the kind asks, Cancel keeps the work items.
            MessageBoxHook::Reset();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            form.rbMailAccounts->click();
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Do you want to save?"});
            // The click has already moved the radio button when the question comes, so Cancel has
            // to set it back, and the list has to agree with it.
            QVERIFY(form.rbWIAccounts->isChecked());
            QVERIFY(!form.MailAccountsShown());
            Ok(form);
        }));
        // The note was the one field edited here, yet the save writes all four parameters, with
        // the untouched subject as an empty value.
        QCOMPARE(FBed.Column("SELECT param_name || '=' || param_value FROM email_account_param WHERE account = 'fb1' "
                             "ORDER BY list_order"),
                 (QStringList{"facebook_page=North page", "facebook_token=tok", "facebook_subj=",
                              "facebook_note=Our page"}));
        // The new account got its kind and its area from the view in which it was typed; the user
        // entered the name alone.
        QCOMPARE(FBed.Value("SELECT account_type || ' ' || orgarea_name FROM email_account WHERE account = 'wi_new'"),
                 QStringLiteral("workItem nor"));
        // One entry for each changed account; the flag is 0 because the session has no elevated
        // access.
        QCOMPARE(FBed.Column("SELECT object_name || ' ' || required_ticket FROM admin_log WHERE object_class_name = "
                             "'emailAccount' ORDER BY object_name"),
                 (QStringList{"fb1 0", "wi_new 0"}));
    }

    // A Facebook account's type cell shows the icon in a column as wide as the larger of the caption
    // and the icon with 20 pixels, plus 4; the list drops down wide enough for "Facebook" with its icon;
    // no placeholder of the Facebook fields is cut.
    void theTypeAsItsIcon()
    {
        Grant("email");
        Grant("emailAccount");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAccountConfigForm &form) {
            // Widths and pixels are measured below, so the window has to be really laid out and
            // painted.
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, "North");
            form.rbWIAccounts->click();
            TRQGridFrame *grid = form.rqgSrvAccounts;
            const int type = form.TypeColumn();
            const int fb = EafRowOfKey(grid, "fb1");
            // Here 36 stands for the icon with its 20 pixels. A caption 25 pixels wide would give
            // 36 + 4 = 40, one of 50 would give 50 + 4 = 54. Taking the width from the grid's own
            // font keeps the check right on machines with other fonts.
            QCOMPARE(grid->ColWidth(type),
                     std::max(grid->fontMetrics().horizontalAdvance(QStringLiteral("Type")), 36) + 4);
            grid->GoToCell(0, fb);
            QCoreApplication::processEvents();
            QTableView *view = grid->Grid();
            // The grid counts its header as row 0 while the model starts with the first data row,
            // so grid row fb is model row fb - 1.
            const QImage cell =
                view->viewport()->grab(view->visualRect(view->model()->index(fb - 1, type))).toImage();
            // Looks for one pixel of exactly the icon's blue and stops at the first. The position
            // within the cell does not matter, so a shifted icon still passes while a text in its
            // place does not.
            bool blue = false;
            for (int y = 0; y < cell.height() && !blue; ++y)
                for (int x = 0; x < cell.width() && !blue; ++x)
                    blue = cell.pixelColor(x, y) == QColor(59, 89, 152);
            QVERIFY2(blue, "the icon in the cell");
            grid->GoToCell(type, fb);
            grid->Edit(type, fb);
            QCOMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.cbType));
            // The list gets its final width when it drops down, so it is opened before it is
            // measured.
            form.cbType->showPopup();
            // The text in the list's font, 16 pixels for the icon and 4 between and around them.
            const int needed =
                form.cbType->fontMetrics().horizontalAdvance(QStringLiteral("Facebook")) + 16 + 4;
            QVERIFY2(
                form.cbType->view()->viewport()->width() >= needed,
                qPrintable(
                    QStringLiteral("%1 < %2").arg(form.cbType->view()->viewport()->width()).arg(needed)));
            // Closes the list and the editor without a choice, so the account's type stays as it
            // was and no question comes up at the end.
            form.cbType->hidePopup();
            grid->HideEditor();
            // A line edit shows a single line, so a line break in the placeholder is as wrong as a
            // text too wide. The 4 pixels keep the text clear of the frame.
            for (QLineEdit *e : {form.edtFBRef, form.edtFBToken, form.edtFBSubject, form.edtFBNote}) {
                const QString shown = e->placeholderText();
                QVERIFY2(!shown.contains(QLatin1Char('\n')) && !shown.contains(QLatin1Char('\r')),
                         qPrintable(shown));
                QVERIFY2(e->fontMetrics().horizontalAdvance(shown) <= e->contentsRect().width() - 4,
                         qPrintable(shown));
            }
        }));
    }

    // Forty different characters typed into a password and its confirmation, as the administrator types
    // them into the stored secret the fields show: the account's password takes at most 32 (each key after
    // them refused with a beep), the SMTP server's takes them all; neither field empties itself, and OK
    // stores the secret the fields hold.
    void aTypedPasswordIsKeptWhole_data()
    {
        QTest::addColumn<bool>("smtp");
        QTest::addColumn<int>("kept");
        // Of the 40 typed characters the account keeps 32 and the SMTP server all 40. The row
        // names appear in the test output.
        QTest::newRow("account password") << false << 32;
        QTest::newRow("SMTP server password") << true << 40;
    }
    void aTypedPasswordIsKeptWhole()
    {
        QFETCH(bool, smtp);
        QFETCH(int, kept);
        Grant("email");
        Grant("emailAccount");
        QVERIFY(FBed.Start());
        // 26 letters, 10 digits and 4 signs make 40, all different, so a character lost, doubled
        // or moved shows in the comparison.
        const QString typed = QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz0123456789!#%&");
        QStringList held;
        // Starts at a value that no run can produce, so the check after the window fails if the
        // lambda ended early.
        int refused = -1;
        QString expected;
        QVERIFY(InWindow([&](TEmailAccountConfigForm &form) {
            form.show();
            // hasFocus() is true only in the active window, so the focus checks below need this
            // wait.
            QVERIFY(QTest::qWaitForWindowActive(&form));
            QLineEdit *password = nullptr, *confirm = nullptr;
            // The same steps run on either pair of fields. For the SMTP server its tab has to come
            // to the front first, since a field on a hidden tab cannot take the focus.
            if (smtp) {
                form.pcTabs->setCurrentWidget(form.tsSmtpServer);
                form.rqgSmtpServers->GoToCell(0, EafRowOfKey(form.rqgSmtpServers, "smtp.a.example"));
                password = form.fmeSmtp->edtAuthPassword;
                confirm = form.fmeSmtp->edtConfirmPass2;
            } else {
                form.rqgSrvAccounts->GoToCell(0, EafRowOfKey(form.rqgSrvAccounts, "a@pop.example"));
                password = form.frmInfo->edtPassword;
                confirm = form.frmInfo->edtConfirmPass;
            }
            // The counter keeps running through the whole program, so the difference to this value
            // is what counts.
            const int beeps = BeepCount();
            for (QLineEdit *edit : {password, confirm}) {
                QVERIFY(edit->isEnabled());
                edit->setFocus();
                QTRY_VERIFY(edit->hasFocus());
                // Puts the cursor behind the stored secret without selecting it. The new keys then
                // do not simply overwrite a selection; the field itself has to drop the old
                // content at the first key.
                edit->end(false);
                QTest::keyClicks(edit, typed);
                // Read before the field is finished, since a finished confirmation may change what
                // the fields show.
                held << edit->text();
                emit edit->editingFinished();
            }
            refused = BeepCount() - beeps;
            // Converts the characters expected to remain in the same way as the form does, so the
            // stored value can be compared without turning it back. It is done here, while the
            // session is running.
            expected = ModelSession().EncryptWithServerKey(typed.left(kept));
            Ok(form);
        }));
        QCOMPARE(held, QStringList({typed.left(kept), typed.left(kept)}));
        // Both fields refuse the surplus: 2 * (40 - 32) = 16 beeps for the account and 2 * (40 -
        // 40) = 0 for the SMTP server.
        QCOMPARE(refused, 2 * (int(typed.size()) - kept));
        QCOMPARE(FBed.Value(smtp ? "SELECT smtp_pwd FROM email_smtp_server WHERE smtp_name = 'smtp.a.example'"
                                 : "SELECT pwd FROM email_account WHERE account = 'a@pop.example'"),
                 expected);
    }

    // Works with the right "email" alone. A server is changed, one is added and one removed; then
    // nodes of both kinds are added and removed, with the tab change in between saving the SMTP
    // part.
    void smtpServersAndNodes()
    {
        Grant("email");
        Host().Exec("UPDATE email_account SET smtp_name = 'smtp.a.example'"); // smtp.b.example is free
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAccountConfigForm &form) {
            // Without "emailAccount" own the accounts tab is hidden and the SMTP servers come first.
            QVERIFY(!form.pcTabs->isTabVisible(0));
            QCOMPARE(form.pcTabs->currentWidget(), form.tsSmtpServer);
            TRQGridFrame *grid = form.rqgSmtpServers;
            // The header and two servers. This grid has no blank row, because servers are added
            // through the dialog.
            QCOMPARE(grid->RowCount(), 3);
            grid->GoToCell(0, EafRowOfKey(grid, "smtp.a.example"));
            QCOMPARE(form.fmeSmtp->edtSMTPSrvName->text(), QStringLiteral("smtp.a.example"));
            QVERIFY(form.fmeSmtp->edtSMTPSrvName->isReadOnly());
            QVERIFY(form.fmeSmtp->cbSMTPAuthentication->isChecked());
            QCOMPARE(form.fmeSmtp->cbAuthentication->currentText(), QStringLiteral("cram-md5"));
            // Item 0 is 'login', as the stored row shows at the end; the server had 'cram-md5'
            // before.
            form.fmeSmtp->cbAuthentication->setCurrentIndex(0);
            // A new server through the dialog: authentication on marks the empty user and password.
            const bool opened = RunInModal<TSmtpSrvAddForm>([&] { form.btnAddSmtp->click(); }, [&](TSmtpSrvAddForm &dialog) {
                TSmtpFrame *f = dialog.Frame();
                QCOMPARE(dialog.windowTitle(), QStringLiteral("Add an SMTP Server"));
                QVERIFY(f->InError(f->edtAuthUserName) && f->InError(f->edtAuthPassword));
                EafType(f->edtSMTPSrvName, QStringLiteral("smtp.c.example"));
                // The name is right by now, but the empty user and password still count because
                // authentication is on.
                QVERIFY(!dialog.btnOK->isEnabled());
                f->cbSMTPAuthentication->click(); // off: the three edits are no longer wrong
                QVERIFY(!f->InError(f->edtAuthUserName) && !f->InError(f->edtAuthPassword));
                QVERIFY(dialog.btnOK->isEnabled());
                dialog.btnOK->click();
            });
            QVERIFY(opened);
            // The dialog's server stands in the grid at once, before anything is saved.
            QCOMPARE(grid->RowCount(), 4);
            grid->GoToCell(0, EafRowOfKey(grid, "smtp.b.example"));
            form.btnRemSmtp->click();
            // Removing only marks the server; its row stays in the grid until the save has deleted
            // it on the server.
            QVERIFY(grid->RQObject()->IsDeleted());

            // Nodes: a name typed into the blank row of each grid; one without "@" is refused.
            form.pcTabs->setCurrentWidget(form.tsNodeInfo);
            QCOMPARE(form.pcTabs->currentWidget(), form.tsNodeInfo); // SMTP changes saved on the way
            TRQGridFrame *mail = form.rqgEmailServers;
            QCOMPARE(mail->RowCount(), 4); // two nodes and the blank row
            MessageBoxHook::Reset();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            // The name has no "@". The Cancel prepared above answers the message, and the blank
            // row has to be empty again for the next name.
            EafTypeInCell(mail, 0, mail->RowCount() - 1, QStringLiteral("nodename"));
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{"The following fields were not filled in correctly: Quor Email Server Nodes"});
            // n1, n2 and w1: one list holds the nodes of both grids, and the refused name is not
            // in it.
            QCOMPARE(form.Nodes()->Count(), 3);
            EafTypeInCell(mail, 0, mail->RowCount() - 1, QStringLiteral("n3@quor"));
            EafTypeInCell(form.rqgWorkItemServers, 0, form.rqgWorkItemServers->RowCount() - 1,
                          QStringLiteral("w2@quor"));
            // A saved node cannot be renamed.
            QVERIFY(!mail->IsCellEditable(0, EafRowOfKey(mail, "n1@quor")));
            // n2 is not tied to any account in the starting rows, unlike n1 and w1.
            mail->GoToCell(0, EafRowOfKey(mail, "n2@quor"));
            form.btnRemEmailserver->click();
            EafType(form.edtEmailAccountServer, QStringLiteral("accounts@quor"));
            Ok(form);
        }));
        // The first line shows the method changed in the frame, the second the dialog's server
        // without authentication and with its preset method. 'smtp.b.example' is gone.
        QCOMPARE(FBed.Column("SELECT smtp_name || ' ' || smtp_auth || ' ' || smtp_method FROM email_smtp_server "
                             "ORDER BY 1"),
                 (QStringList{"smtp.a.example 1 login", "smtp.c.example 0 cram-md5"}));
        // The type follows from the grid in which the name was typed: n3 from the e-mail grid, w2
        // from the work-item grid.
        QCOMPARE(FBed.Column("SELECT email_server_node_name || ' ' || email_server_type FROM email_server_node "
                             "ORDER BY 1"),
                 (QStringList{"n1@quor email", "n3@quor email", "w1@quor workItem", "w2@quor workItem"}));
        QCOMPARE(FBed.Value("SELECT account_server_node_name FROM email_node_names"), QStringLiteral("accounts@quor"));
    }

    // With a new SMTP server and an account save that fails, OK keeps the window open with the account's
    // row selected, the SMTP server already stored.
    void aFailingStepKeepsTheWindowOpen()
    {
        Grant("email");
        Grant("emailAccount");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAccountConfigForm &form) {
            ChooseArea(form.AreaFilter, "North");
            TRQGridFrame *grid = form.rqgSrvAccounts;
            // The servers the frame offers are the form's list: a new one in it is saved in the first step.
            form.SmtpServers()->Add(new TSmtpServer(QStringLiteral("smtp.d.example")));
            const int b = EafRowOfKey(grid, "b@pop.example");
            grid->GoToCell(0, b);
            // Column 2 is n2; the new relation is what the failing call would have to store.
            grid->ToggleCheckState(2, b);
            // Makes the named procedure answer with result code 3, the number that comes back in
            // the message. The SMTP step before it does not use this procedure and goes through.
            TSpFault fault;
            fault.ResultCode = 3;
            Host().InjectFault("AEmailSetSrvAccountRelation", fault);
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            // Leaves the row that is going to fail. If b is selected after the save, it was the
            // form that went back to it.
            grid->GoToCell(0, EafRowOfKey(grid, "a@pop.example"));
            Ok(form);
            QVERIFY(form.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{"The change could not be saved because: Illegal value (3)."});
            // The form has moved from a to b, the account that could not be saved.
            QCOMPARE(grid->RQObject()->DBName(), QStringLiteral("b@pop.example"));
            // What an earlier step stored counts as saved, so the next OK would not send it again;
            // the accounts are still pending.
            QVERIFY(form.SmtpServers()->IsSaved());
            QVERIFY(!form.Accounts()->IsSaved());
            // From here on the server answers normally again, so closing the window is not
            // disturbed by the fault.
            Host().ClearFaults();
            MessageBoxHook::SetNextAnswers({QMessageBox::No}); // the close question: drop the rest
        }));
        // The finished step is not taken back by the later failure, while the failed one has left
        // no row.
        QCOMPARE(FBed.Value("SELECT smtp_name FROM email_smtp_server WHERE smtp_name = 'smtp.d.example'"),
                 QStringLiteral("smtp.d.example"));
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM email_account_relation WHERE account = 'b@pop.example'"),
                 QStringLiteral("0"));
    }

    // "emailAccount" own alone shows the accounts alone; the kind switch with pending changes asks, Cancel
    // keeps the kind, No drops the changes; a saved work-item account keeps its name; Facebook to the
    // empty type empties the group and sends an empty type and no settings.
    void rightsAndTheKindSwitch()
    {
        Grant("emailAccount");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAccountConfigForm &form) {
            // The tabs are in the order accounts, SMTP servers, nodes; without the right "email"
            // the last two are hidden.
            QVERIFY(form.pcTabs->isTabVisible(0));
            QVERIFY(!form.pcTabs->isTabVisible(1) && !form.pcTabs->isTabVisible(2));
            QCOMPARE(form.pcTabs->currentWidget(), form.tsAccountInfo);
            ChooseArea(form.AreaFilter, "North");
            TRQGridFrame *grid = form.rqgSrvAccounts;
            const int b = EafRowOfKey(grid, "b@pop.example");
            grid->GoToCell(0, b);
            // Column 1 is n1, which b is not tied to, so the tick is a pending change.
            grid->ToggleCheckState(1, b);
            QCOMPARE(grid->Cells(1, b), QStringLiteral("x"));
            MessageBoxHook::Reset();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            // Both the button and the list have to be back at e-mail after Cancel; checking one
            // alone would miss a window that shows one kind and claims the other.
            form.rbWIAccounts->click();
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Do you want to save?"});
            QVERIFY(form.rbMailAccounts->isChecked());
            QVERIFY(form.MailAccountsShown());
            // No: everything read again from the server, nothing written through the dropped objects.
            MessageBoxHook::Reset();
            // This time the answer is No, to the same question with the same change still pending.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            form.rbWIAccounts->click();
            QVERIFY(form.rbWIAccounts->isChecked());
            QVERIFY(!form.MailAccountsShown());
            MessageBoxHook::Reset();
            form.rbMailAccounts->click();
            // The record was emptied just before and no answer is prepared, so a question that
            // came up by mistake would show here.
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{}); // nothing pending, nothing asked
            // The tick set before is gone because the rows were read again, not because the box
            // was cleared by hand.
            QCOMPARE(grid->Cells(1, EafRowOfKey(grid, "b@pop.example")), QString());
            form.rbWIAccounts->click();
            // A saved work-item account's name cannot be typed, its type can.
            const int fb = EafRowOfKey(grid, "fb1");
            // Saved work-item accounts are locked by name, while the blank row below takes one, so
            // the rule has to look at the row and not at the whole column.
            QVERIFY(!grid->IsCellEditable(0, fb));
            QVERIFY(grid->IsCellEditable(form.TypeColumn(), fb));
            QVERIFY(grid->IsCellEditable(0, grid->RowCount() - 1));
            grid->GoToCell(0, fb);
            QVERIFY(form.gbFacebook->isVisibleTo(&form));
            // Picks the empty type. The group is hidden and its fields emptied, so that the old
            // page and token do not remain in the form.
            EafTypeInCell(grid, form.TypeColumn(), fb, QString());
            QCOMPARE(grid->Cells(form.TypeColumn(), fb), QString());
            QVERIFY(!form.gbFacebook->isVisibleTo(&form));
            QCOMPARE(form.edtFBRef->text(), QString());
            QCOMPARE(form.edtFBToken->text(), QString());
            Ok(form);
        }));
        // The brackets make an empty value visible and tell it apart from a missing row, which
        // would give no brackets.
        QCOMPARE(FBed.Value("SELECT '[' || workitem_type || ']' FROM email_account WHERE account = 'fb1'"),
                 QStringLiteral("[]"));
        // Both stored parameters, page and token, were removed along with the type.
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM email_account_param WHERE account = 'fb1'"), QStringLiteral("0"));
        // The tick for b was dropped with No and must not have reached the server through the
        // later OK.
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM email_account_relation WHERE account = 'b@pop.example'"),
                 QStringLiteral("0"));
    }

    // With elevated access the page name can be typed and its change is logged with the ticket flag; the
    // typed token and passwords appear in no log entry and the token edit echoes "*".
    void elevatedPageAndSecrets()
    {
        Grant("email");
        Grant("emailAccount");
        // The ticket argument is what gives this session elevated access. It is cleared right
        // after the start, so the next test starts without it.
        FBed.ExtraArguments = {QStringLiteral("-t"), QStringLiteral("T-1")};
        QVERIFY(FBed.Start());
        FBed.ExtraArguments.clear();
        // Installed before the window is opened and read after it is closed, so the entries of the
        // whole visit are covered.
        TGuiLogCapture log;
        QVERIFY(InWindow([&](TEmailAccountConfigForm &form) {
            ChooseArea(form.AreaFilter, "North");
            TRQGridFrame *grid = form.rqgSrvAccounts;
            grid->GoToCell(0, EafRowOfKey(grid, "a@pop.example"));
            EafType(form.frmInfo->edtPassword, QStringLiteral("Typed-Pass-7"));
            EafType(form.frmInfo->edtConfirmPass, QStringLiteral("Typed-Pass-7"));
            // Yes saves the changed password before the view changes, so the account's save is
            // logged in this capture as well.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.rbWIAccounts->click(); // asks: Yes saves the account first
            QVERIFY(!form.MailAccountsShown());
            grid->GoToCell(0, EafRowOfKey(grid, "fb1"));
            // The counterpart of the check in workItemAccountsAndFacebook(), where the same field
            // is locked.
            QVERIFY(form.edtFBRef->isEnabled());
            QCOMPARE(form.edtFBToken->echoMode(), QLineEdit::Password);
            // The echo mode alone does not settle the sign shown; the style decides it, so the
            // style of this edit is asked directly.
            QCOMPARE(QChar(form.edtFBToken->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                                form.edtFBToken)),
                     QLatin1Char('*'));
            EafType(form.edtFBRef, QStringLiteral("South page"));
            EafType(form.edtFBToken, QStringLiteral("EAAB-typed-token"));
            Ok(form);
        }));
        // The subject and the note follow in the list and are cut off here; the page and the token
        // are what was typed.
        QCOMPARE(FBed.Column("SELECT param_name || '=' || param_value FROM email_account_param WHERE account = 'fb1' "
                             "ORDER BY list_order")
                     .mid(0, 2),
                 (QStringList{"facebook_page=South page", "facebook_token=EAAB-typed-token"}));
        // 1 here and 0 in a session without a ticket, so the flag follows the access and not the
        // kind of change.
        QCOMPARE(FBed.Value("SELECT required_ticket FROM admin_log WHERE object_name = 'fb1'"), QStringLiteral("1"));
        const QString pwd = FBed.Value("SELECT pwd FROM email_account WHERE account = 'a@pop.example'");
        // Differs from the old value, so it was saved, and does not contain the typed text.
        QVERIFY(pwd != QStringLiteral("enc-a") && !pwd.contains(QStringLiteral("Typed-Pass-7")));
        const QString text = log.Text();
        // The converted password is searched for too, so the stored form is kept out of the log
        // just like the typed one.
        for (const QString &secret : {QStringLiteral("Typed-Pass-7"), QStringLiteral("EAAB-typed-token"), pwd})
            QVERIFY2(!text.contains(secret), qPrintable(text));
    }

    // The pair's node name may be left empty and is sent so; a valid name in a node's in-place edit lets
    // the tab change go through; a deleted SMTP server's row leaves after its step and the next OK sends
    // nothing for it.
    void nodesEmptyPairAndDeletedServer()
    {
        Grant("email");
        // Moves b away from 'smtp.b.example', so that no account uses the server removed below.
        Host().Exec("UPDATE email_account SET smtp_name = 'smtp.a.example'");
        // The table may or may not have its row yet. This adds one if it is empty, and the update
        // after it sets the name in either case.
        Host().Exec("INSERT INTO email_node_names (account_server_node_name) SELECT 'old@quor' "
                    "WHERE NOT EXISTS (SELECT 1 FROM email_node_names)");
        Host().Exec("UPDATE email_node_names SET account_server_node_name = 'old@quor'");
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAccountConfigForm &form) {
            TRQGridFrame *grid = form.rqgSmtpServers;
            // Nothing changed: a tab change asks nothing, and coming back reads the servers again.
            Host().Exec("INSERT INTO email_smtp_server (smtp_name, smtp_port, smtp_auth, smtp_user_id, smtp_pwd, "
                        "smtp_method) VALUES ('smtp.z.example', 25, 0, '', '', 'login')");
            // The row was written directly into the database, so the open window cannot know it
            // before it reads again.
            QCOMPARE(EafRowOfKey(grid, "smtp.z.example"), -1);
            MessageBoxHook::Reset();
            form.pcTabs->setCurrentWidget(form.tsNodeInfo);
            form.pcTabs->setCurrentWidget(form.tsSmtpServer);
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{});
            QVERIFY(EafRowOfKey(grid, "smtp.z.example") > 0);
            // Takes the extra server away and reads once more, so the steps below start with the
            // two servers of init().
            Host().Exec("DELETE FROM email_smtp_server WHERE smtp_name = 'smtp.z.example'");
            form.pcTabs->setCurrentWidget(form.tsNodeInfo);
            form.pcTabs->setCurrentWidget(form.tsSmtpServer);
            grid->GoToCell(0, EafRowOfKey(grid, "smtp.b.example"));
            form.btnRemSmtp->click();
            // The count of delete calls below is to start with the save.
            Host().ClearCallLog();
            // SaveAll() runs the same save without closing the window, so the grid can be looked
            // at afterwards and a second save tried.
            QVERIFY(form.SaveAll());
            QCOMPARE(EafRowOfKey(grid, "smtp.b.example"), -1);
            // The deleted server has left the list as well as the grid; 'smtp.a.example' remains.
            QCOMPARE(form.SmtpServers()->Count(), 1);
            QCOMPARE(Host().CallLog().count(QStringLiteral("AEmailDelSmtpServer")), 1);
            Host().ClearCallLog();
            QVERIFY(form.SaveAll());
            // If the deleted server were still kept somewhere, this second save would send its
            // deletion again.
            QCOMPARE(Host().CallLog().count(QStringLiteral("AEmailDelSmtpServer")), 0);

            form.pcTabs->setCurrentWidget(form.tsNodeInfo);
            QCOMPARE(form.edtEmailAccountServer->text(), QStringLiteral("old@quor"));
            MessageBoxHook::Reset();
            // Clears the field and finishes it, which runs the check on the empty name.
            EafType(form.edtEmailAccountServer, QString());
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{}); // empty is accepted
            // A valid name still in the node's in-place edit: the tab change goes through.
            TRQGridFrame *mail = form.rqgEmailServers;
            mail->GoToCell(0, mail->RowCount() - 1);
            mail->Edit(0, mail->RowCount() - 1);
            // The text is set but not committed, so the node does not exist yet while the editor
            // is open. The change of tab has to take it over.
            if (auto *le = qobject_cast<QLineEdit *>(mail->CurrentEditor()))
                le->setText(QStringLiteral("n9@quor"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            // Makes sure that the case is really the intended one: an edit still open when the tab
            // is clicked.
            QVERIFY(mail->CurrentEditor());
            QTabBar *bar = form.pcTabs->tabBar();
            // A mouse click goes the way of the user, through the tab bar, which
            // setCurrentWidget() would pass by.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(form.pcTabs->indexOf(form.tsSmtpServer)).center());
            QCOMPARE(form.pcTabs->currentWidget(), form.tsSmtpServer);
            // One question alone: the valid name caused no message of its own, and the prepared
            // Yes saved the node.
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Do you want to save?"});
            Ok(form);
        }));
        // The empty name was stored and has replaced 'old@quor'; the brackets show that the row is
        // there.
        QCOMPARE(FBed.Value("SELECT '[' || account_server_node_name || ']' FROM email_node_names"), QStringLiteral("[]"));
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM email_server_node WHERE email_server_node_name = 'n9@quor'"),
                 QStringLiteral("1"));
        QCOMPARE(FBed.Column("SELECT smtp_name FROM email_smtp_server"), QStringList{"smtp.a.example"});
    }

    // The application server refusing the accounts' save is shown as any failing step, nothing reported
    // saved and the window kept.
    void aRefusedRightIsShown()
    {
        Grant("email");
        Grant("emailAccount");
        // The database row says "own", so the window offers the accounts for editing, while the
        // application server is given "read" and turns the save down. It is set before Start(),
        // like the other rights.
        FBed.Servers->AppServer().GrantRight(QStringLiteral("admin"), QStringLiteral("emailAccount"),
                                             QStringLiteral("read"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAccountConfigForm &form) {
            ChooseArea(form.AreaFilter, "North");
            TRQGridFrame *grid = form.rqgSrvAccounts;
            const int b = EafRowOfKey(grid, "b@pop.example");
            grid->GoToCell(0, b);
            grid->ToggleCheckState(1, b);
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            Ok(form);
            QVERIFY(form.isVisible());
            // The reason of the server stands in the same sentence as the result code in
            // aFailingStepKeepsTheWindowOpen(), so both kinds of failure look alike to the user.
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList{"The change could not be saved because: User is not authorized for this operation."});
            // The tick is still pending, so the user does not lose it and closing asks about it.
            QVERIFY(!form.Accounts()->IsSaved());
            // Answers the question that comes when the bed closes the window with the change still
            // open.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
        }));
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM email_account_relation WHERE account = 'b@pop.example'"),
                 QStringLiteral("0"));
        // A refused change must not leave an entry in the admin log either.
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM admin_log WHERE object_name = 'b@pop.example'"), QStringLiteral("0"));
    }

    // The account frame's typing rules: what a text in one field does to the error list and the colour.
    void accountTypingRules_data()
    {
        // The column names have to match those fetched with QFETCH in the test.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wrong");
        QTest::newRow("user plain") << "edtUsername" << "support" << false;
        QTest::newRow("user with dots") << "edtUsername" << "first.last" << false;
        QTest::newRow("user empty") << "edtUsername" << "" << true;
        QTest::newRow("user with a space") << "edtUsername" << "sup port" << true;
        QTest::newRow("user with @") << "edtUsername" << "a@b" << true;
        QTest::newRow("pop domain") << "edtPOPSrvName" << "pop.example" << false;
        QTest::newRow("pop empty") << "edtPOPSrvName" << "" << true;
        QTest::newRow("pop with a space") << "edtPOPSrvName" << "pop example" << true;
        QTest::newRow("password") << "edtPassword" << "x" << false;
        QTest::newRow("password empty") << "edtPassword" << "" << true;
        // Latin "p" followed by two Japanese characters; the password accepts no characters that
        // do not fit into a single byte.
        QTest::newRow("password beyond single bytes") << "edtPassword" << QStringLiteral("p\u65e5\u672c") << true;
        QTest::newRow("return address") << "edtReturnAddress" << "a@x.example" << false;
        QTest::newRow("return address empty") << "edtReturnAddress" << "" << false;
        QTest::newRow("return address malformed") << "edtReturnAddress" << "a@" << true;
        QTest::newRow("addresses") << "edtAltAddr" << "a@x.example;b@x.example" << false;
        // Two semicolons in a row leave an empty part, which is passed over and is no error.
        QTest::newRow("addresses empty part") << "edtAltAddr" << "a@x.example;;b@x.example" << false;
        QTest::newRow("addresses with a word") << "edtAltAddr" << "a@x.example;word" << true;
        QTest::newRow("addresses empty") << "edtAltAddr" << "" << false;
    }
    // Tries one field of a frame that stands alone, without the window around it. The other fields
    // are filled correctly first, so the result belongs to the field under test.
    void accountTypingRules()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, wrong);
        QVERIFY(FBed.Start());
        TfrmFrame frame;
        // Owned by the test; the frame is merely shown it. The account is declared after the frame
        // and so destroyed before it, which is why the frame lets go of it at the end.
        std::unique_ptr<TAccountEmail> account(TAccountEmail::Create(nullptr, nullptr, QString()));
        frame.SetAccount(account.get());
        frame.edtUsername->setText(QStringLiteral("u"));
        frame.edtPOPSrvName->setText(QStringLiteral("pop.example"));
        frame.edtPassword->setText(QStringLiteral("p"));
        frame.edtConfirmPass->setText(QStringLiteral("p"));
        auto *edit = frame.findChild<QLineEdit *>(field);
        QVERIFY(edit);
        // setText() with the text already there sends no signal, and the rule would not run. A
        // different text first makes sure of a change: for "x" it is "xx", for all others "x". The
        // empty return address, for one, would otherwise go from empty to empty.
        edit->setText(text == QLatin1String("x") ? QStringLiteral("xx") : QStringLiteral("x"));
        edit->setText(text);
        QLabel *label = nullptr;
        // The frame keeps its errors by label, so the edit's label is found through the buddy link
        // between them. A field without such a label fails the check after the loop.
        for (QLabel *l : frame.findChildren<QLabel *>())
            if (l->buddy() == edit)
                label = l;
        QVERIFY(label);
        QCOMPARE(frame.InError(label), wrong);
        // The list of errors and the colour are two separate signs and have to agree.
        QCOMPARE(HasErrorColor(edit), wrong);
        // The confirmation opens for any password that is not empty, even for one that is refused
        // because of its characters.
        if (field == QLatin1String("edtPassword")) // the confirmation only for a password
            QCOMPARE(frame.edtConfirmPass->isEnabled() && !frame.edtConfirmPass->isReadOnly(), !text.isEmpty());
        if (field == QLatin1String("edtAltAddr") && wrong)
            QCOMPARE(edit->toolTip(), QStringLiteral("Malformed/incomplete e-mail address: \"word\""));
        // Has to happen before the account is destroyed, or the frame would keep a pointer to it.
        frame.SetAccount(nullptr);
    }

    // Checks the address list by itself and then the captions that the two frames report for their
    // wrong fields.
    void frameRules()
    {
        QString result;
        // An empty list is valid, since further addresses are optional.
        QVERIFY(CheckAddressList(QString(), result));
        // Blanks around the addresses and the empty part between the semicolons fall away, and the
        // two that remain are joined with a line break.
        QVERIFY(CheckAddressList(QStringLiteral(" a@x.example ;; b@x.example"), result));
        QCOMPARE(result, QStringLiteral("a@x.example\nb@x.example"));
        // The same argument brings back either the cleaned list or the message, so the return
        // value decides how to read it.
        QVERIFY(!CheckAddressList(QStringLiteral("a@x.example;word"), result));
        QCOMPARE(result, QStringLiteral("Malformed/incomplete e-mail address: \"word\""));

        QVERIFY(FBed.Start());
        TfrmFrame frame;
        std::unique_ptr<TAccountEmail> account(TAccountEmail::Create(nullptr, nullptr, QString()));
        frame.SetAccount(account.get());
        QString captions;
        QVERIFY(!frame.Validate(captions));
        // A new account lacks these three. The return address is not named, because it may stay
        // empty.
        QCOMPARE(captions, QStringLiteral("Username\nPassword\nPOP Server Name")); // no break before the first
        frame.edtUsername->setText(QStringLiteral("u"));
        frame.edtPOPSrvName->setText(QStringLiteral("pop.example"));
        frame.edtPassword->setText(QStringLiteral("p"));
        frame.edtConfirmPass->setText(QStringLiteral("p"));
        QVERIFY(frame.Validate(captions)); // an empty return address and no further addresses
        frame.edtAltAddr->setText(QStringLiteral("bad"));
        QVERIFY(!frame.Validate(captions));
        // The return address and the further addresses share one caption, so it is named although
        // the return address itself is fine.
        QCOMPARE(captions, QStringLiteral("Return Address/Optional addresses"));
        // Detaches the account before the end of the test destroys it; the frame, declared
        // earlier, lives longer.
        frame.SetAccount(nullptr);

        TSmtpFrame smtp;
        std::unique_ptr<TSmtpServer> server(new TSmtpServer);
        smtp.SetServer(server.get());
        QVERIFY(!smtp.Validate(captions));
        // Unlike the account frame, this text starts with a line break; code that puts the
        // captions into a message has to allow for both forms.
        QCOMPARE(captions, QStringLiteral("\nUsername\nPassword\nSMTP Server Name")); // begins with a break
        // The server is destroyed before the frame too, so it is taken out of it first.
        smtp.SetServer(nullptr);
    }

    // Makes the pictures of the tabs and of the dialog for adding an account; without the
    // environment variable it is skipped.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // The colours for the palette and the grids are set up before the window is made, so the
        // pictures are painted with them.
        InstallPaletteColorResolver();
        BuildGridColourTables();
        // Rows that refer to an account go first, then the accounts, then the servers and nodes,
        // so nothing is left pointing to a removed row.
        Host().Exec("DELETE FROM email_account_relation");
        Host().Exec("DELETE FROM email_account_address");
        Host().Exec("DELETE FROM email_account_param");
        Host().Exec("DELETE FROM email_account");
        Host().Exec("DELETE FROM email_smtp_server");
        Host().Exec("DELETE FROM email_server_node");
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TEmailAccountConfigForm &form) {
            // A fixed size keeps the pictures comparable from one run to the next.
            form.resize(760, 560);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.rqgSrvAccounts->GoToCell(0, EafRowOfKey(form.rqgSrvAccounts, "support@pop.north.example"));
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("email-accounts.png"), "PNG"));
            const bool opened = RunInModal<TAccountAddForm>([&] { form.btnAdd->click(); }, [&](TAccountAddForm &dialog) {
                TfrmFrame *f = dialog.Frame();
                EafType(f->edtUsername, QStringLiteral("orders"));
                EafType(f->edtPOPSrvName, QStringLiteral("pop.north.example"));
                // The confirmation is left empty, so the picture shows the dialog halfway, with
                // the password still to be repeated.
                EafType(f->edtPassword, QStringLiteral("Example-1"));
                QCoreApplication::processEvents();
                QVERIFY(dialog.grab().toImage().save(QDir(dir).filePath("email-account-add.png"), "PNG"));
                // Drops the account, so nothing is pending when the kind is switched below and no
                // question gets into the way.
                dialog.reject();
            });
            QVERIFY(opened);
            form.rbWIAccounts->click();
            form.rqgSrvAccounts->GoToCell(0, EafRowOfKey(form.rqgSrvAccounts, "north_fb"));
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("email-workitem-facebook.png"), "PNG"));
            form.pcTabs->setCurrentWidget(form.tsSmtpServer);
            // Row 1 is the first server, which fills the frame beside the grid for the picture.
            form.rqgSmtpServers->GoToCell(0, 1);
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("email-smtp-servers.png"), "PNG"));
            form.pcTabs->setCurrentWidget(form.tsNodeInfo);
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("email-nodes.png"), "PNG"));
        }));
    }
};

// Supplies main() with an application object for the widgets; the .moc file is needed here because
// the test class is defined in this source file.
QTEST_MAIN(TEmailAccountsFrmTest)
#include "emailaccountsfrm_admin_qtest.moc"
