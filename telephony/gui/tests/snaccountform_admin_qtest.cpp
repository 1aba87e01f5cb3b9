// "AppSrv/IVR accounts" inside Admin, logged in with elevated access, against the test servers: both
// grids filled by kind, predefined accounts locked, the password typed twice, the refusals on OK, the
// upper grid saved before the lower one, and passwords kept out of the log and the exports.
#include "telephony/gui/snaccountform.h"

#include "base/gui/messagedialogs.h"
#include "base/logger.h"
#include "base/masterlogger.h"
#include "model/textprotect.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/exportdialog.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/hintwindow.h"
#include "telephony/gui/tests/servicenodetest_helper.h"
#include "telephony/servicenodeaccount.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QPushButton>
#include <QAction>
#include <QMenu>
#include <QTest>

#include <memory>

namespace {

// Puts in the logins that the expected values below rely on. Rows with client_application_id 12
// are expected in the upper grid and those with 11 in the lower one, while 'reports' with 13 must
// turn up in neither. The two rows with user_type 3, 'appsrv1' and '0000', are the ones tested as
// predefined. A changed name, time or password here has to be followed through the literals of the
// tests.
void AccSeed(TSpHost &Host)
{
    // The passwords of the two application server rows go in through XorToHex with the row's own
    // user name as key, those of the other rows as plain text. 'appsrv1' has a login time later
    // than its logout time, which the form reports as being logged in; 'voicegw' logged out twelve
    // hours after its login and gets no such hint. NULL times stand for accounts that have not
    // logged in yet.
    Host.Exec(QStringLiteral("INSERT INTO sn_login (login_id, client_application_id, user_name, password, first_name, "
                             "last_name, last_login_time, last_logout_time, last_work_station_name, user_type) VALUES "
                             "(1, 12, 'appsrv1', '%1', '', 'AS north', '20261217 08:00:00', '20261216 17:00:00', "
                             "'WS1', 3), "
                             "(2, 12, 'voicegw', '%2', '', 'AS south', '20261210 07:00:00', '20261210 19:00:00', "
                             "'WS2', 1), "
                             "(3, 11, '0000', '000000', 'Service', 'Tech', NULL, NULL, '', 3), "
                             "(4, 11, '1001', '123456', 'Anna', 'Berg', '20261215 10:00:00', '20261215 10:20:00', "
                             "'IVR-1', 1), "
                             "(5, 11, '1002', '808080', 'Lars', 'Dahl', NULL, NULL, '', 1), "
                             "(6, 13, 'reports', 'r3port', '', '', NULL, NULL, '', 1)")
                  .arg(XorToHex(QStringLiteral("Gateway#1"), QStringLiteral("appsrv1")),
                       XorToHex(QStringLiteral("Nordic-9"), QStringLiteral("voicegw"))));
}

void AccSettle()
{
    // Handling one event may post another, for instance when a commit moves the focus and that
    // opens the next editor. Three rounds let such short chains run out; timers due later are not
    // waited for.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Fills one cell as a user would: go there, open the editor, replace its text, commit. If the cell
// opens no line edit, the text is dropped without a message, so a test has to check the outcome
// itself.
void AccType(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    // Moving to the cell may already open the editor, so Edit is called just when none is there.
    Grid->GoToCell(Col, Row);
    if (!Grid->CurrentEditor())
        Grid->Edit(Col, Row);
    AccSettle();
    // The editor is asked for after the events have run, since these may have opened it or put
    // another in its place.
    if (auto *le = qobject_cast<QLineEdit *>(Grid->CurrentEditor()))
        le->setText(Text);
    Grid->CommitEditor();
    AccSettle();
}

// Types into the open password editor and leaves it.
void AccTypePassword(TRQGridFrame *Grid, const QString &Text)
{
    // There is no move and no Edit call here: the caller must have the password editor open. This
    // is what lets a second call in a row land in the editor that the form reopens for the
    // repetition, where going to the cell anew could disturb the pending entry.
    AccSettle();
    if (auto *le = qobject_cast<QLineEdit *>(Grid->CurrentEditor()))
        le->setText(Text);
    Grid->CommitEditor();
    AccSettle();
}

// Returns the shown texts of one column, top to bottom. Row 0 is the header, and rows without an
// object, such as the blank row for new entries, are left out, so an index in the result is not a
// grid row number.
QStringList AccColumn(TRQGridFrame *Grid, int Col)
{
    QStringList texts;
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (Grid->RQObjects(r))
            texts << Grid->Cells(Col, r);
    return texts;
}

// The log entries of the run at DEBUG level, into a folder of their own.
class TAccLogCapture
{
public:
    // Sets the folder, level and ini file before the logger is installed and the log created, so
    // that entries made from then on land in the temporary folder at DEBUG level. The logger
    // installed before is kept in FPrevious for the destructor.
    TAccLogCapture() : FMaster(std::make_unique<TRQMasterLogger>(QStringLiteral("AccountTests")))
    {
        FMaster->SetStartupFolder(FDir.path());
        // The wait callback returns at once, so a wait that goes through it costs the test no
        // time.
        FMaster->SetWaitFunction([](int) {});
        FMaster->SetLoglevel(LOG_LVL_DEBUG);
        FMaster->InitIniFile(FDir.filePath(QStringLiteral("AccountTests.ini")));
        FPrevious = InstallMasterLogger(FMaster.get());
        FLog = FMaster->CreateLog(QStringLiteral("AccountTests"));
    }
    // The thread is taken off the log and the former logger put back while FMaster still exists;
    // the members are destroyed after this body, so the global logger is not left pointing at a
    // deleted object.
    ~TAccLogCapture()
    {
        FMaster->RemoveThreadFromLog();
        InstallMasterLogger(FPrevious);
    }
    // The buffer and every file of the folder.
    QString All() const
    {
        // Must be called while the capture is alive, because the folder and its files go with it.
        // A file that cannot be opened adds nothing to the result.
        QString all = FLog ? FLog->LogBuffer() : QString();
        QDirIterator it(FDir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }

private:
    // Declared before FMaster on purpose: members are destroyed in reverse order, so the logger is
    // gone before its folder is removed.
    QTemporaryDir FDir;
    std::unique_ptr<TRQMasterLogger> FMaster;
    TRQMasterLogger *FPrevious = nullptr;
    TRQLogger *FLog = nullptr;
};

} // namespace

// Each test hands Run a lambda that works on the open form. A failing QVERIFY or QCOMPARE inside
// it returns from the lambda alone, and for that reason the call to Run is itself wrapped in
// QVERIFY. Values that are to be checked after the form has closed are collected in variables
// declared outside the lambda.
class TSNAccountFormTest : public TServiceNodeWindowTest<TSNAccountForm>
{
    Q_OBJECT

public:
    TSNAccountFormTest() : TServiceNodeWindowTest(QStringLiteral("actSnAccounts")) {}

protected:
    void Seed(TSpHost &Host) override { AccSeed(Host); }

private slots:
    void showsBothKindsWithPredefinedAccountsLocked()
    {
        QVERIFY(Run([&](TSNAccountForm &Form) {
            QCOMPARE(Form.windowTitle(), QStringLiteral("AppSrv/IVR accounts"));
            QCOMPARE(Form.lblAppSrv->text(), QStringLiteral("Application Server accounts"));
            // The exact lists also prove what is absent: 'reports' belongs to neither kind, and
            // the blank row is skipped by AccColumn.
            QCOMPARE(AccColumn(Form.rqgAppSrv, 0), (QStringList{"appsrv1", "voicegw"}));
            QCOMPARE(AccColumn(Form.rqgIVR, 0), (QStringList{"0000", "1001", "1002"}));
            // The mask has seven stars whatever the password: 'Gateway#1' has nine characters and
            // 'Nordic-9' eight, so the grid does not give away the length.
            QCOMPARE(AccColumn(Form.rqgAppSrv, 1), (QStringList{"*******", "*******"}));
            QCOMPARE(AccColumn(Form.rqgAppSrv, 2), (QStringList{"AS north", "AS south"}));
            // Never logged in: empty time cells.
            QCOMPARE(AccColumn(Form.rqgIVR, 4).last(), QString());
            // Index 1 is '1001', which has a login time in the seed; the last entry, '1002', has
            // none.
            QVERIFY(!AccColumn(Form.rqgIVR, 4).at(1).isEmpty());
            const int as1 = GridRowOfName(Form.rqgAppSrv, QStringLiteral("appsrv1"));
            QCOMPARE(Form.CellHint(Form.rqgAppSrv, 0, as1),
                     QStringLiteral("The account is predefined and cannot be altered or deleted"));
            QCOMPARE(Form.CellHint(Form.rqgAppSrv, 3, as1), QStringLiteral("Currently logged in"));
            // The logout at 19:00 is later than the login at 07:00 on the same day, so the hint
            // stays empty.
            QCOMPARE(Form.CellHint(Form.rqgAppSrv, 3, GridRowOfName(Form.rqgAppSrv, QStringLiteral("voicegw"))),
                     QString());
            // Predefined accounts: no cell editable, Delete does nothing, in either grid.
            for (TRQGridFrame *g : {Form.rqgAppSrv, Form.rqgIVR}) {
                const int row = GridRowOfName(g, g == Form.rqgAppSrv ? QStringLiteral("appsrv1") : QStringLiteral("0000"));
                for (int c = 0; c < 4; ++c) {
                    // The flag goes in as true, so the handler has to write the refusal itself;
                    // one that left it alone would fail here.
                    bool can = true;
                    g->OnEditQuery()(g, c, row, can);
                    QVERIFY(!can);
                }
                g->GoToCell(0, row);
                // Delete is called on the current row, hence the move before it. The row must keep
                // its object, not marked as deleted.
                g->StdDelete();
                QVERIFY(!g->RQObjects(row)->IsDeleted());
            }
            // The blank row takes only a user name; the last-login column never.
            bool can = false;
            // Here the flag starts as false, so the permission for the user name has to come from
            // the handler. It is then true when it enters the next query, on the password column,
            // and that query must turn it back.
            Form.rqgIVR->OnEditQuery()(Form.rqgIVR, 0, Form.rqgIVR->RowCount() - 1, can);
            QVERIFY(can);
            Form.rqgIVR->OnEditQuery()(Form.rqgIVR, 1, Form.rqgIVR->RowCount() - 1, can);
            QVERIFY(!can);
        }));
    }

    void thePasswordIsTypedTwice()
    {
        // Collects what the balloon says at four points; the whole sequence is compared once the
        // form has closed.
        QStringList titles;
        QVERIFY(Run([&](TSNAccountForm &Form) {
            TRQGridFrame *g = Form.rqgIVR;
            const int row = GridRowOfName(g, QStringLiteral("1002"));
            // The cast is unchecked and relies on the grid's rows holding TSnAccount objects. The
            // pointer is used to follow the account's saved or changed state through the steps
            // below.
            auto *account = static_cast<TSnAccount *>(g->RQObjects(row));
            g->GoToCell(1, row);
            g->Edit(1, row);
            AccSettle();
            titles << Form.BalloonTitle();
            // The current password: nothing changes, no repetition asked.
            AccTypePassword(g, QStringLiteral("808080"));
            QVERIFY(account->IsSaved());
            QVERIFY(!Form.AwaitsRepetition());
            // A first entry, then a different repetition: asked again.
            g->Edit(1, row);
            // '4711#*' has exactly six characters, the shortest length the rule accepts, so it
            // gets as far as the repetition.
            AccTypePassword(g, QStringLiteral("4711#*"));
            titles << Form.BalloonTitle();
            QVERIFY(Form.AwaitsRepetition());
            // The repetition is taken in the same editor widget, emptied first; the text of the
            // first entry left standing there would make the second one pointless.
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.edtIvrPwd));
            QCOMPARE(Form.edtIvrPwd->text(), QString());
            AccTypePassword(g, QStringLiteral("4711#0"));
            titles << Form.BalloonTitle();
            QVERIFY(Form.AwaitsRepetition());
            // Escape abandons the change.
            QTest::keyClick(Form.edtIvrPwd, Qt::Key_Escape);
            AccSettle();
            QVERIFY(!Form.AwaitsRepetition());
            // Two entries have been made by now, yet the account counts as unchanged: a new
            // password reaches it only with a matching repetition.
            QVERIFY(account->IsSaved());
            // Too short: refused with the rule's message, the typed text kept.
            g->Edit(1, row);
            // Five characters, one below the minimum. The refusal comes at the first entry, before
            // a repetition is asked for.
            AccTypePassword(g, QStringLiteral("12345"));
            titles << Form.BalloonTitle() + QLatin1Char('|') + Form.BalloonText();
            QCOMPARE(Form.edtIvrPwd->text(), QStringLiteral("12345"));
            // The cursor stands behind the fifth character, so the user can go on typing where the
            // entry was too short.
            QCOMPARE(Form.edtIvrPwd->cursorPosition(), 5);
            // Twice the same: set.
            AccTypePassword(g, QStringLiteral("4711#*"));
            AccTypePassword(g, QStringLiteral("4711#*"));
            QVERIFY(account->IsChanged());
            QCOMPARE(g->Cells(1, row), QStringLiteral("*******"));
            g->HideEditor();
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        QCOMPARE(titles, (QStringList{"Change password", "Repeat password", "The passwords did not match - try again",
                                      "Invalid password|Value is too short; it must be at least 6 valid characters."}));
        // Login 5 is '1002'. An IVR password is stored as typed, unlike that of an application
        // server account, which goes through XorToHex.
        QCOMPARE(Stored("SELECT password FROM sn_login WHERE login_id = 5"), QStringLiteral("4711#*"));
    }

    // Each answer of the password editor is still on screen after the Enter that brought it is released.
    void thePasswordBalloonOutlivesTheKey_data()
    {
        // An empty 'first' means that 'typed' is itself the first entry; otherwise 'first' is
        // entered beforehand and 'typed' is its repetition.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("title");
        QTest::newRow("first entry") << QString() << "4711#*"
                                     << "Repeat password";
        QTest::newRow("different repetition") << "4711#*"
                                              << "4711#0"
                                              << "The passwords did not match - try again";
        QTest::newRow("too short") << QString() << "12345"
                                   << "Invalid password";
    }
    void thePasswordBalloonOutlivesTheKey()
    {
        QFETCH(QString, first);
        QFETCH(QString, typed);
        QFETCH(QString, title);
        QString shown;
        QVERIFY(Run([&](TSNAccountForm &Form) {
            // The window is shown and exposed first, because the test depends on real focus and on
            // a balloon that is on the screen.
            Form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            TRQGridFrame *g = Form.rqgIVR;
            const int row = GridRowOfName(g, QStringLiteral("1002"));
            g->GoToCell(1, row);
            g->Edit(1, row);
            if (!first.isEmpty())
                AccTypePassword(g, first);
            AccSettle();
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.edtIvrPwd));
            Form.edtIvrPwd->setText(typed);
            // Press and release are sent apart, as on a keyboard. The press commits the entry and
            // may move the focus, so the release goes to the widget that has the focus by then,
            // and that late release is what must not close the balloon.
            QTest::keyPress(Form.edtIvrPwd, Qt::Key_Return);
            AccSettle();
            QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Return);
            AccSettle();
            // Read after the release and before Escape. With no balloon showing the text is empty,
            // and the comparison with the title fails.
            shown = ShownBalloon() ? ShownBalloon()->HintText() : QString();
            // Ends the unfinished password entry before the form is closed.
            QTest::keyClick(Form.edtIvrPwd, Qt::Key_Escape);
            AccSettle();
        }));
        // Compares the beginning only, since the balloon may carry an explanation after its title,
        // as the one for a password that is too short does.
        QVERIFY2(shown.startsWith(title), qPrintable(shown));
    }

    void aNewAppSrvAccountIsStoredUnderItsName()
    {
        QVERIFY(Run([&](TSNAccountForm &Form) {
            TRQGridFrame *g = Form.rqgAppSrv;
            // The last row is the blank one. Once a name is typed there it holds the new account,
            // and the same index is used below for its last name.
            const int blank = g->RowCount() - 1;
            AccType(g, 0, blank, QStringLiteral("gateway"));
            // The password editor comes next.
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.edtAppSrvPwd));
            // The editor was opened by the commit of the name, so the two password entries follow
            // directly, the second as the repetition.
            AccTypePassword(g, QStringLiteral("pa55word"));
            AccTypePassword(g, QStringLiteral("pa55word"));
            g->HideEditor();
            AccType(g, 2, blank, QStringLiteral("AS west"));
            // The new account takes its place among the others by user name.
            QStringList order;
            for (int i = 0; i < Form.Accounts()->Count(); ++i)
                order << Form.Accounts()->GetItem(i)->GuiName();
            // The list holds the accounts of both kinds in one order, digits before letters, so
            // 'gateway' stands between 'appsrv1' and 'voicegw' although it was added last.
            QCOMPARE(order, (QStringList{"0000", "1001", "1002", "appsrv1", "gateway", "voicegw"}));
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        // The key is the user name just typed: the same password under another name would be
        // stored as a different text.
        QCOMPARE(Stored("SELECT password FROM sn_login WHERE user_name = 'gateway' AND client_application_id = 12"),
                 XorToHex(QStringLiteral("pa55word"), QStringLiteral("gateway")));
        QCOMPARE(Stored("SELECT last_name FROM sn_login WHERE user_name = 'gateway'"), QStringLiteral("AS west"));
    }

    // A stored password that decrypts but that today's rule refuses (too short) belongs to the server: a
    // rename keeps it, under the new name's key, with no question and no warning.
    void aRenameKeepsAStoredPasswordTheRuleRefuses()
    {
        // Done before Run so that the form loads this value. 'gw1' has three characters, below the
        // minimum of six, but decrypts with the key 'voicegw'.
        FBed.Servers->Host().Exec(QStringLiteral("UPDATE sn_login SET password = '%1' WHERE user_name = 'voicegw'")
                                      .arg(XorToHex(QStringLiteral("gw1"), QStringLiteral("voicegw"))));
        MessageBoxHook::Activate();
        QVERIFY(Run([&](TSNAccountForm &Form) {
            TRQGridFrame *g = Form.rqgAppSrv;
            int row = -1;
            for (int r = 1; r < g->RowCount(); ++r)
                if (g->Cells(0, r) == QLatin1String("voicegw"))
                    row = r;
            QVERIFY(row > 0);
            QCOMPARE(g->Cells(1, row), QStringLiteral("*******"));
            // The user name is the key of the stored password, so a rename must encode it again:
            // 'gw1' under 'voicegw' becomes 'gw1' under 'voicegw2'. Left as it was, the stored
            // text would no longer decrypt to the same password.
            AccType(g, 0, row, QStringLiteral("voicegw2"));
            g->HideEditor();
            QCOMPARE(g->Cells(1, row), QStringLiteral("*******"));
            Form.accept();
            QVERIFY(!Form.isVisible());
        }));
        // The hook was switched on before the form opened, so an empty list covers loading,
        // renaming and saving alike.
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        QCOMPARE(Stored("SELECT password FROM sn_login WHERE user_name = 'voicegw2'"),
                 XorToHex(QStringLiteral("gw1"), QStringLiteral("voicegw2")));
    }

    // A new IVR account takes the blank row and a new blank row follows: Add opens it, and what is typed
    // there is a second account rather than the first renamed.
    void theBlankRowFollowsEveryNewAccount()
    {
        QStringList names;
        QVERIFY(Run([&](TSNAccountForm &Form) {
            TRQGridFrame *g = Form.rqgIVR;
            const int blank = g->RowCount() - 1;
            AccType(g, 0, blank, QStringLiteral("2001"));
            g->HideEditor();
            QVERIFY(g->RQObjects(blank));
            // The count was blank + 1 before. The new account keeps the row at 'blank' and one
            // more row follows, which makes blank + 2.
            QCOMPARE(g->RowCount(), blank + 2);
            QVERIFY(!g->RQObjects(g->RowCount() - 1));
            // Starts from the account just added, so that Add really has to move to the new blank
            // row; staying put would make the next name a rename.
            g->GoToCell(0, blank);
            g->StdAddAction(g->ProposeAdd());
            AccSettle();
            QCOMPARE(g->Row(), g->RowCount() - 1);
            AccType(g, 0, g->RowCount() - 1, QStringLiteral("2002"));
            g->HideEditor();
            // Reads from the former blank row to the end. A rename instead of a second account
            // would give the single name '2002'.
            for (int r = blank; r < g->RowCount(); ++r)
                if (const TRQObject *o = g->RQObjects(r))
                    names << o->GuiName();
            // Both accounts are still unsaved when the lambda ends; this answers the question that
            // closing the form may bring.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
        }));
        QCOMPARE(names, (QStringList{QStringLiteral("2001"), QStringLiteral("2002")}));
    }

    // A taken user name typed on the blank row, OK answered: the editor opens again on the typed name;
    // Escape then ends it, with nothing left over the blank row.
    void escapeAfterATakenNameLeavesNoEditor()
    {
        QString asked;
        bool editorShown = true;
        // A marker that is not null and is never dereferenced: the null expected at the end can
        // then come only from the assignment inside the lambda. The true in editorShown serves the
        // same purpose.
        QWidget *editor = reinterpret_cast<QWidget *>(1);
        bool reopened = false;
        QVERIFY(Run([&](TSNAccountForm &Form) {
            Form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            TRQGridFrame *g = Form.rqgIVR;
            const int blank = g->RowCount() - 1;
            g->GoToCell(0, blank);
            g->Edit(0, blank);
            AccSettle();
            QCOMPARE(g->CurrentEditor(), static_cast<QWidget *>(Form.edtIvrUsername));
            QTest::keyClicks(Form.edtIvrUsername, QStringLiteral("1001"));
            // The question is a real box, answered with OK as the administrator does.
            MessageBoxHook::Reset();
            QTimer answer;
            // The modal box runs an event loop inside the keyClick below, which does not return
            // until the box is closed. The timer with interval 0 fires in that inner loop, finds
            // the box and answers it; without it the test would hang.
            QObject::connect(&answer, &QTimer::timeout, &Form, [&] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    asked = box->text();
                    // Stopped before the click, so that the timer does not go on firing after the
                    // answer.
                    answer.stop();
                    box->button(QMessageBox::Ok)->click();
                }
            });
            answer.start(0);
            QTest::keyClick(Form.edtIvrUsername, Qt::Key_Return);
            AccSettle();
            // Records that the editor is open again on the refused name, so the user can correct
            // it instead of typing it anew.
            reopened = g->CurrentEditor() == Form.edtIvrUsername && Form.edtIvrUsername->text() == "1001";
            // Escape in the editor standing there (its window may not be active again yet).
            QTest::keyClick(Form.edtIvrUsername, Qt::Key_Escape);
            AccSettle();
            editor = g->CurrentEditor();
            editorShown = Form.edtIvrUsername->isVisible();
            // Hands further questions back to the hook, so that none raised on closing waits for a
            // user.
            MessageBoxHook::Activate();
            QVERIFY(Form.isVisible());
            // The refused name must not have turned the blank row into an account.
            QVERIFY(!g->RQObjects(g->RowCount() - 1));
        }));
        QCOMPARE(asked, QStringLiteral("The username already exists"));
        QVERIFY(reopened);
        QCOMPARE(editor, static_cast<QWidget *>(nullptr));
        QVERIFY(!editorShown);
    }

    void aNewAccountWithoutPasswordIsRefusedOnOk()
    {
        QStringList shown;
        bool open = false;
        QWidget *editor = nullptr;
        QVERIFY(Run([&](TSNAccountForm &Form) {
            TRQGridFrame *g = Form.rqgIVR;
            const int blank = g->RowCount() - 1;
            AccType(g, 0, blank, QStringLiteral("2001"));
            // Closes the editor, which leaves '2001' with a name but no password.
            g->HideEditor();
            AccSettle();
            Form.accept();
            open = Form.isVisible();
            editor = g->CurrentEditor();
            shown = MessageBoxHook::ShownTexts();
        }));
        QVERIFY(open);
        // Besides staying open, the form has an editor open again after the refusal.
        QVERIFY(editor);
        QCOMPARE(shown, QStringList{"Missing value for Password"});
        // The check comes before anything is sent: the insert procedure was not called at all.
        QCOMPARE(FBed.Servers->Host().CallCount(QStringLiteral("RQInsLogins_2")), 0);
    }

    void aFailedUpperBundleSendsNothingOfTheLowerGrid()
    {
        TSpFault fault;
        fault.ResultCode = 50002;
        fault.FaultMessage = QStringLiteral("Locked by the service node");
        // Both grids save changed accounts through this same procedure, so the number of calls
        // shows whether the lower grid was reached.
        FBed.Servers->Host().InjectFault(QStringLiteral("RQUpdLogins_2"), fault);
        QStringList shown;
        QVERIFY(Run([&](TSNAccountForm &Form) {
            AccType(Form.rqgAppSrv, 2, GridRowOfName(Form.rqgAppSrv, QStringLiteral("voicegw")), QStringLiteral("AS new"));
            AccType(Form.rqgIVR, 2, GridRowOfName(Form.rqgIVR, QStringLiteral("1001")), QStringLiteral("Annika"));
            Form.rqgIVR->HideEditor();
            // Retry returns to the open form and does not send the call again at once, which is
            // why the count below is 1 and not 2.
            MessageBoxHook::SetNextAnswers({QMessageBox::Retry});
            Form.accept();
            QVERIFY(Form.isVisible());
            shown = MessageBoxHook::ShownTexts();
            // The fault is lifted and Abort queued so that the form, which still holds both
            // changes, can be closed.
            FBed.Servers->Host().ClearFaults();
            MessageBoxHook::SetNextAnswers({QMessageBox::Abort});
        }));
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(QStringLiteral("Locked by the service node")), qPrintable(shown.first()));
        // Only the upper grid's call went out.
        QCOMPARE(FBed.Servers->Host().CallCount(QStringLiteral("RQUpdLogins_2")), 1);
        // Login 4 is '1001', whose first name was changed to 'Annika' in the lower grid; the
        // database must still have the seeded one.
        QCOMPARE(Stored("SELECT first_name FROM sn_login WHERE login_id = 4"), QStringLiteral("Anna"));
    }

    void passwordsStayOutOfTheLogAndTheExports()
    {
        QTemporaryDir dir;
        QStringList files;
        QString logged;
        {
            // The capture lives in a block of its own, so the former logger is back in place
            // before the results are examined. The form is opened, edited, exported and saved
            // while the capture is active.
            TAccLogCapture log;
            QVERIFY(Run([&](TSNAccountForm &Form) {
                TRQGridFrame *ivr = Form.rqgIVR;
                const int row = GridRowOfName(ivr, QStringLiteral("1002"));
                ivr->GoToCell(1, row);
                ivr->Edit(1, row);
                AccTypePassword(ivr, QStringLiteral("*#*#9191"));
                AccTypePassword(ivr, QStringLiteral("*#*#9191"));
                ivr->HideEditor();
                TRQGridFrame *as = Form.rqgAppSrv;
                const int vg = GridRowOfName(as, QStringLiteral("voicegw"));
                as->GoToCell(1, vg);
                as->Edit(1, vg);
                AccTypePassword(as, QStringLiteral("Typed-Secret-7"));
                AccTypePassword(as, QStringLiteral("Typed-Secret-7"));
                as->HideEditor();
                for (TRQGridFrame *g : {as, ivr}) {
                    // The object name gives each grid its own file, so the second export does not
                    // overwrite the first.
                    const QString file = dir.filePath(g->objectName() + QStringLiteral(".csv"));
                    files << file;
                    // Takes the place of the export dialog. The CSV filter is looked up by type,
                    // not by a fixed position; if it is not offered, indexOf gives -1 and the hook
                    // returns false.
                    SetExportDialogHook([&](TExportDialogRequest &Request) {
                        Request.ChosenFile = file;
                        Request.ChosenFilter = int(Request.TypeMap.indexOf(ftCSV));
                        return Request.ChosenFilter >= 0;
                    });
                    g->StdExport();
                    // The hook refers to 'file', which ends with this pass of the loop, so it has
                    // to be removed before then.
                    SetExportDialogHook(nullptr);
                }
                // Saving belongs to the test: this is when the new passwords are sent to the
                // server, with logging at DEBUG level.
                Form.accept();
                QVERIFY(!Form.isVisible());
            }));
            // Read here, before the capture is destroyed together with its folder.
            logged = log.All();
        }
        // Both typed passwords, the encoded form of the new one and the encoded form of the old
        // one: the encoded text counts as a secret too. The order matters, as index 2 is used
        // below as the expected stored value.
        const QStringList secrets{QStringLiteral("*#*#9191"), QStringLiteral("Typed-Secret-7"),
                                  XorToHex(QStringLiteral("Typed-Secret-7"), QStringLiteral("voicegw")),
                                  XorToHex(QStringLiteral("Nordic-9"), QStringLiteral("voicegw"))};
        QVERIFY(!logged.isEmpty());
        for (const QString &s : secrets)
            QVERIFY2(!logged.contains(s), qPrintable(s));
        // Shows that the password was really changed and saved, so its absence from the log is not
        // due to a change that did not happen.
        QCOMPARE(Stored("SELECT password FROM sn_login WHERE login_id = 2"), secrets.at(2));
        // Read back by Python's csv module: the password column holds the mask only.
        const QString script = QStringLiteral(
            "import csv,sys\n"
            "text=open(sys.argv[1],encoding='utf-8-sig').read()\n"
            "rows=list(csv.reader(text.splitlines(),delimiter=';' if ';' in text else ','))\n"
            "head=[i for i,r in enumerate(rows) if r and r[0]=='Username'][0]\n"
            "for r in rows[head+1:]:\n"
            " print(r[1])\n");
        for (const QString &file : files) {
            QProcess python;
            python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
            QVERIFY(python.waitForFinished(30000));
            QCOMPARE(python.exitCode(), 0);
            const QStringList cells =
                QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QVERIFY(!cells.isEmpty());
            for (const QString &c : cells)
                QCOMPARE(c, QStringLiteral("*******"));
            // The file is searched as a whole as well, because a secret could stand outside the
            // password column that the script prints.
            QFile raw(file);
            QVERIFY(raw.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(raw.readAll());
            for (const QString &s : secrets)
                QVERIFY2(!text.contains(s), qPrintable(s));
        }
    }

    // Each grid's pop-up menu has its own "Show passwords": asked first (No leaves the mask), then the grid's
    // passwords on the screen and in its editor, the other grid masked; its export keeps the mask; unchecked
    // the mask again, and a new opening starts masked.
    // The grid menu's "Show passwords" as it pops up.
    static QAction *ShowPasswordsItem(TRQGridFrame *Grid)
    {
        // The menu is brought up to date first, as it would be when it pops up, and only then
        // searched by its text. Returns null if the grid has no such item.
        Grid->PrepareGridMenu();
        for (QAction *a : Grid->GridMenu()->actions())
            if (a->text() == QLatin1String("Show passwords"))
                return a;
        return nullptr;
    }
    void eachGridShowsItsPasswordsOnAsking_data()
    {
        QTest::addColumn<bool>("appSrv");
        QTest::addColumn<QStringList>("plain");
        // The passwords stand in the order of the grid's rows, decoded for the application server
        // accounts, because they are compared with the whole column.
        QTest::newRow("application server") << true << QStringList{"Gateway#1", "Nordic-9"};
        QTest::newRow("IVR") << false << QStringList{"000000", "123456", "808080"};
    }
    void eachGridShowsItsPasswordsOnAsking()
    {
        QFETCH(bool, appSrv);
        QFETCH(QStringList, plain);
        // One mask for each expected password: two for the upper grid, three for the lower.
        const QStringList masked(plain.size(), QStringLiteral("*******"));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("shown.csv"));
        QVERIFY(Run([&](TSNAccountForm &Form) {
            TRQGridFrame *g = appSrv ? Form.rqgAppSrv : Form.rqgIVR;
            TRQGridFrame *other = appSrv ? Form.rqgIVR : Form.rqgAppSrv;
            QLineEdit *editor = appSrv ? Form.edtAppSrvPwd : Form.edtIvrPwd;
            QAction *item = ShowPasswordsItem(g);
            QVERIFY(item);
            QVERIFY(item->isCheckable() && !item->isChecked());
            MessageBoxHook::Reset();
            MessageBoxHook::Activate();
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            // Triggering a checkable action flips its check mark before the handler is told, so
            // after a No the form has to take the mark off again.
            item->trigger();
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{"Really show passwords?"});
            QVERIFY(!item->isChecked());
            QCOMPARE(AccColumn(g, 1), masked);
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            item->trigger();
            QVERIFY(item->isChecked());
            QCOMPARE(AccColumn(g, 1), plain);
            // The editor has to follow the grid; otherwise a password readable in its cell would
            // turn into dots when edited.
            QCOMPARE(editor->echoMode(), QLineEdit::Normal);
            for (const QString &c : AccColumn(other, 1))
                QCOMPARE(c, QStringLiteral("*******"));
            SetExportDialogHook([&](TExportDialogRequest &Request) {
                Request.ChosenFile = file;
                Request.ChosenFilter = int(Request.TypeMap.indexOf(ftCSV));
                return Request.ChosenFilter >= 0;
            });
            g->StdExport();
            SetExportDialogHook(nullptr);
            QFile raw(file);
            QVERIFY(raw.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(raw.readAll());
            QVERIFY(text.contains(QStringLiteral("*******")));
            // The passwords are in plain view in the grid at this moment, so the export must not
            // simply take over the texts of the cells.
            for (const QString &p : plain)
                QVERIFY2(!text.contains(p), qPrintable(p));
            item->trigger();
            QVERIFY(!item->isChecked());
            // Two questions so far, one answered No and one Yes; hiding the passwords again asks
            // nothing.
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 2);
            QCOMPARE(AccColumn(g, 1), masked);
            QCOMPARE(editor->echoMode(), QLineEdit::Password);
            // Left switched on when the form is closed, so that the second opening below can prove
            // the choice is not carried over.
            item->trigger();
            QVERIFY(item->isChecked());
            Form.reject();
        }));
        QVERIFY(Run([&](TSNAccountForm &Form) {
            TRQGridFrame *g = appSrv ? Form.rqgAppSrv : Form.rqgIVR;
            QCOMPARE(AccColumn(g, 1), masked);
            QAction *item = ShowPasswordsItem(g);
            QVERIFY(item && !item->isChecked());
        }));
    }

    // Opened four times: the splitter and the two grids as they were the first time, within the window, the
    // IVR grid showing rows under its header.
    void theGridsKeepTheirSharesOverReopenings()
    {
        // The figures of all four openings are collected first and compared afterwards, with the
        // first one as the measure.
        QList<QList<int>> sizes;
        QList<int> ivrHeights, rowHeights;
        bool within = true;
        for (int round = 0; round < 4; ++round) {
            QVERIFY(Run([&](TSNAccountForm &Form) {
                QVERIFY(QTest::qWaitForWindowExposed(&Form));
                AccSettle();
                sizes << Form.spt1->sizes();
                // The splitter's two shares may not add up to more than its own height, or part of
                // a grid would lie outside the window.
                within = within && sizes.last().value(0) + sizes.last().value(1) <= Form.spt1->height();
                ivrHeights << Form.rqgIVR->Grid()->viewport()->height();
                rowHeights << Form.rqgIVR->Grid()->rowHeight(0);
                Form.reject();
            }));
        }
        QVERIFY(within);
        for (int round = 1; round < sizes.size(); ++round)
            QCOMPARE(sizes.at(round), sizes.first());
        // The IVR grid must have room for at least three times the height of row 0 in every round.
        // Equal shares alone would not show this, as a grid squeezed flat each time would pass
        // that check too.
        for (int round = 0; round < ivrHeights.size(); ++round)
            QVERIFY2(ivrHeights.at(round) >= 3 * rowHeights.at(round),
                     qPrintable(QStringLiteral("round %1: %2 px").arg(round).arg(ivrHeights.at(round))));
    }

    void screenshot()
    {
        // Runs only when a target folder is given in the environment; otherwise the test is
        // skipped and not counted as failed.
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR not set");
        QVERIFY(Run([&](TSNAccountForm &Form) {
            AccSettle();
            TRQGridFrame *g = Form.rqgIVR;
            const int row = GridRowOfName(g, QStringLiteral("1001"));
            g->GoToCell(1, row);
            g->Edit(1, row);
            // A valid first entry, deliberately left without its repetition, so that the balloon
            // asking for it is in the picture.
            AccTypePassword(g, QStringLiteral("246810"));
            AccSettle();
            // The balloon is a window of its own: the screen is taken with it once it shows.
            QVERIFY(QTest::qWaitFor([] { return ShownBalloon() && ShownBalloon()->isVisible(); }, 5000));
            QVERIFY(QTest::qWaitForWindowExposed(&Form));
            const QRect frame = Form.frameGeometry();
            // Window 0 stands for the whole screen, cut down to the form's frame including its
            // title bar. Grabbing the form itself would leave the balloon out.
            const QPixmap shot =
                QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
            QVERIFY(shot.save(QDir(dir).filePath(QStringLiteral("sn-accounts.png"))));
        }));
    }
};

// Supplies main with a QApplication and runs the private slots as tests. The class with Q_OBJECT
// is defined in this source file, so the generated moc code has to be included after it.
QTEST_MAIN(TSNAccountFormTest)
#include "snaccountform_admin_qtest.moc"
