/*
 * Checks the login dialog from single keystrokes to whole runs. The first tests type into the name
 * field and read the filtered text, the cursor and the number of beeps, then which name and
 * password enable OK. The later ones run ExecLogin, which blocks, so a zero timer queued before it
 * clicks the buttons. OK passes the name and password to the function given to SetAttempt: true
 * closes the dialog, false keeps it open for another try, and an exception closes it and reaches
 * the caller.
 */
#include "connection/gui/changepasswordfrm.h"
#include "connection/gui/loginfrm.h"
#include "typing_helper.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class LoginFrmTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { MessageBoxHook::Activate(); }
    void cleanup() { MessageBoxHook::Reset(); }

    // A refused character leaves text and cursor as they were and beeps once, so the beeps in each
    // row equal the characters dropped.
    void typedNameIsFiltered_data()
    {
        QTest::addColumn<QString>("before"); // "|" marks the cursor
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after"); // "|" marks the cursor
        QTest::addColumn<int>("beeps");
        QTest::newRow("space in the middle") << "jo|hn"
                                             << " "
                                             << "jo|hn" << 1;
        QTest::newRow("space at the end") << "john|"
                                          << " "
                                          << "john|" << 1;
        QTest::newRow("all allowed punctuation") << "|"
                                                 << "a-b.c/d@e_f9"
                                                 << "a-b.c/d@e_f9|" << 0;
        // Both spaces are dropped, hence two beeps, while the Nordic letters between them stay.
        QTest::newRow("Nordic letters") << "|" << QString("\u00C5sa \u00D8rn \u00E6\u00F6")
                                        << QString("\u00C5sa\u00D8rn\u00E6\u00F6|") << 2;
        // U+00EB is within Latin-1 and still refused: the name allows fewer letters than the
        // password, which takes any character up to 255.
        QTest::newRow("other Latin-1 letters") << "|" << QString("Zo\u00EB") << "Zo|" << 1;
        QTest::newRow("above 255") << "|" << QString("\u0141ukasz") << "ukasz|" << 1;
        // The "#" and the "$" are dropped one by one and the letters around them kept, so "a#b$c"
        // gives "abc" and two beeps.
        QTest::newRow("symbols") << "|"
                                 << "a#b$c"
                                 << "abc|" << 2;
    }

    void typedNameIsFiltered()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QFETCH(int, beeps);
        TLoginFrm frm;
        frm.SetUserName(QString(before).remove(u'|'));
        // The marker's index is the cursor position, because the text before it is the same with
        // and without the marker: "jo|hn" puts the cursor at 2.
        frm.edtName->setCursorPosition(int(before.indexOf(u'|')));
        // The counter is not reset between rows, so only the difference counts.
        const int beepsBefore = BeepCount();
        TypeText(frm.edtName, typed);
        QCOMPARE(frm.GetUserName(), QString(after).remove(u'|'));
        QCOMPARE(frm.edtName->cursorPosition(), int(after.indexOf(u'|')));
        QCOMPARE(BeepCount() - beepsBefore, beeps);
    }

    void okNeedsANameAndALatin1Password_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("nameError");
        QTest::addColumn<bool>("passwordError");
        QTest::newRow("empty name") << ""
                                    << "secret" << false << true << false;
        // The filter drops the spaces as they are typed, so the name is still empty and gets the
        // same error as in the row before.
        QTest::newRow("only spaces typed") << "   "
                                           << "secret" << false << true << false;
        // An empty password is no error and leaves OK enabled; whether it is right is left to the
        // login attempt.
        QTest::newRow("name, no password") << "anna"
                                           << "" << true << false << false;
        QTest::newRow("Latin-1 password") << "anna" << QString("s\u00E9cr\u00EAt") << true << false << false;
        // U+0161 is 353 and so above 255; the password field shows the error and OK is disabled
        // although the name is fine.
        QTest::newRow("password above 255") << "anna" << QString("pa\u0161\u0161") << false << false << true;
    }

    void okNeedsANameAndALatin1Password()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, ok);
        QFETCH(bool, nameError);
        QFETCH(bool, passwordError);
        TLoginFrm frm;
        // The name is typed so that the filter takes part, while the password is set in one go.
        TypeText(frm.edtName, name);
        frm.edtPassword->setText(password);
        QCOMPARE(frm.btnOk->isEnabled(), ok);
        QCOMPARE(HasErrorColor(frm.edtName), nameError);
        QCOMPARE(frm.edtName->toolTip(),
                 nameError ? QString("You must enter your user name here.") : QString());
        QCOMPARE(HasErrorColor(frm.edtPassword), passwordError);
        QCOMPARE(frm.edtPassword->toolTip(), passwordError ? TChangePasswordFrm::Latin1Hint() : QString());
    }

    void startsWithTheRightTextsAndFocus()
    {
        TLoginFrm frm;
        QCOMPARE(frm.windowTitle(), QString("Login"));
        QCOMPARE(frm.btnOk->text(), QString("&OK"));
        QCOMPARE(frm.btnCancel->text(), QString("&Cancel"));
        // A new dialog has no name yet, so OK starts disabled.
        QVERIFY(!frm.btnOk->isEnabled());
        QCOMPARE(frm.edtPassword->echoMode(), QLineEdit::Password);
        frm.SetStatusText("Connection: Test (localhost)");
        QCOMPARE(frm.GetStatusText(), QString("Connection: Test (localhost)"));

        frm.show();
        // Without a name the focus starts in the name field; once a name is known only the
        // password is missing, so it starts there. The dialog is hidden in between because the
        // focus is chosen when it is shown.
        QCOMPARE(frm.focusWidget(), frm.edtName);
        frm.hide();
        frm.SetUserName("anna");
        frm.show();
        QCOMPARE(frm.focusWidget(), frm.edtPassword);
    }

    // The dialog stays up after a failed attempt and closes after a successful one.
    void attemptsUntilRegistered()
    {
        TLoginFrm frm;
        frm.SetUserName("anna");
        QStringList tried;
        // Every try is recorded before it is answered: the list has one entry after the first,
        // which gives false, and two after the second, which gives true.
        frm.SetAttempt([&tried](const QString &user, const QString &password) {
            tried.append(user + "/" + password);
            return tried.size() == 2;
        });
        bool stayedUp = false;
        // Both tries run in one queued function. Were the dialog to close after the first,
        // stayedUp would remain false.
        QTimer::singleShot(0, &frm, [&] {
            frm.edtPassword->setText("wrong");
            frm.btnOk->click();
            stayedUp = frm.isVisible();
            frm.edtPassword->setText("right");
            frm.btnOk->click();
        });
        QVERIFY(frm.ExecLogin());
        QVERIFY(stayedUp);
        QCOMPARE(tried, QStringList({"anna/wrong", "anna/right"}));
    }

    void cancelAndExceptionsEndTheDialog()
    {
        TLoginFrm frm;
        frm.SetUserName("anna");
        // No attempt function has been set at this point; Cancel has to end the dialog without
        // one.
        QTimer::singleShot(0, &frm, [&] { frm.btnCancel->click(); });
        QVERIFY(!frm.ExecLogin());

        frm.SetAttempt([](const QString &, const QString &) -> bool {
            throw ERQException("TRQUser", "RegisterClient", "Undefined error");
        });
        // The first timer fired only once, so the second run of the same dialog needs its own.
        QTimer::singleShot(0, &frm, [&] { frm.btnOk->click(); });
        bool raised = false;
        try {
            // The exception is thrown while the click is handled, inside the dialog's event loop,
            // yet it must arrive here with its message intact.
            frm.ExecLogin();
        } catch (const ERQException &e) {
            raised = e.Message() == "Undefined error";
        }
        QVERIFY(raised);
        // Passing the exception on is not enough: the dialog must also be gone, or it would stay
        // on the screen with no loop to serve it.
        QVERIFY(!frm.isVisible());
    }
};

QTEST_MAIN(LoginFrmTest)
#include "loginfrm_qtest.moc"
