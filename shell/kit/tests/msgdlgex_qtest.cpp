/*
 * Checks the message box in two ways: as a TMessageForm built directly, for its texts, buttons and
 * layout, and as run by MessageDlgEx, for the result and the check box state handed back.
 * MessageDlgEx does not return while its dialog is open, so a test that acts on the dialog queues
 * its action with OnNextDialog before the call. Answers queued in MessageDlgExHook and the
 * unattended switch both give a result without a dialog. Both outlast a single call, so they have
 * to be undone before the next test.
 */
#include "msgdlgex.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <functional>

class MsgDlgExTest : public QObject
{
    Q_OBJECT

    // Runs action on the dialog that the next exec() shows.
    void OnNextDialog(std::function<void(TMessageForm *)> action)
    {
        // The timer cannot fire until an event loop runs, and the next one to run is the dialog's
        // own. That is why this comes before the call that shows the dialog. QVERIFY returns from
        // the lambda only, so a failed check ends the action and not the test that queued it.
        QTimer::singleShot(0, this, [action] {
            auto *form = qobject_cast<TMessageForm *>(QApplication::activeModalWidget());
            QVERIFY(form);
            action(form);
        });
    }

private slots:
    // Runs after each test function and each data row, even a failed one, so an answer left in the
    // queue cannot reach the next test.
    void cleanup() { MessageDlgExHook::Reset(); }

    void kindsCaptionsAndIcons_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("icon");
        QTest::newRow("warning") << int(mtWarning) << "Warning" << true;
        QTest::newRow("error") << int(mtError) << "Error" << true;
        QTest::newRow("information") << int(mtInformation) << "Information" << true;
        QTest::newRow("confirmation") << int(mtConfirmation) << "Confirm" << true;
        // A custom box has no caption of its own kind and takes the application's display name,
        // which the test sets before it builds the form. It is also the one kind here without an
        // icon.
        QTest::newRow("custom") << int(mtCustom) << "Quor Admin" << false;
    }

    void kindsCaptionsAndIcons()
    {
        QFETCH(int, type);
        QFETCH(QString, caption);
        QFETCH(bool, icon);
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Quor Admin"));
        TMessageForm form(QStringLiteral("Text"), TMsgDlgType(type), MsgDlgButtons({mbOK}), mbOK, QString(),
                          QStringLiteral("Don't show this message again"));
        QCOMPARE(form.windowTitle(), caption);
        // Without an icon Image is null, not an empty label, so code that uses it has to test it
        // first.
        QCOMPARE(form.Image != nullptr, icon);
        QCOMPARE(form.Checked->text(), QStringLiteral("Don't show this message again"));
        QVERIFY(!form.Checked->isChecked());
    }

    void buttonsInOrderWithTheirResults()
    {
        // The set is written out of order on purpose of the check: it carries no order, and the
        // form puts the buttons in its own. No is asked for as the default although Yes comes
        // first in the row.
        TMessageForm form(QStringLiteral("Text"), mtConfirmation,
                          MsgDlgButtons({mbClose, mbYes, mbYesToAll, mbNo, mbCancel, mbNoToAll}), mbNo,
                          QString(), QString());
        QStringList names;
        QList<int> results;
        for (QPushButton *b : form.Buttons) {
            names.append(b->objectName());
            results.append(b->property("modalResult").toInt());
        }
        QCOMPARE(names, (QStringList{"Yes", "No", "Cancel", "NoToAll", "YesToAll", "Close"}));
        // The numbers pair up with the names above: Yes 6, No 7, Cancel 2, NoToAll 13, YesToAll
        // 14, Close 8. A result belongs to its button and not to the place in the row.
        QCOMPARE(results, (QList<int>{6, 7, 2, 13, 14, 8}));
        QVERIFY(form.DefaultButton && form.DefaultButton->objectName() == QStringLiteral("No"));
        QVERIFY(form.DefaultButton->isDefault());
        QCOMPARE(form.CancelButton->objectName(), QStringLiteral("Cancel"));
        // Buttons share one width and sit in one centred row.
        const int w = form.Buttons.first()->width();
        for (QPushButton *b : form.Buttons)
            QCOMPARE(b->width(), w);
        const int left = form.Buttons.first()->x();
        // QRect::right() is x + width - 1, so the further 1 gives the free pixels right of the
        // last button. An odd number of free pixels cannot be halved, hence the tolerance of one
        // below.
        const int right = form.width() - form.Buttons.last()->geometry().right() - 1;
        QVERIFY(qAbs(left - right) <= 1);
    }

    void escapeGivesTheCancelResultAndTheBoxState_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("expected");
        QTest::newRow("OK, Cancel") << int(MsgDlgButtons({mbOK, mbCancel})) << 2;
        // With no Cancel in the set, Escape counts as No.
        QTest::newRow("Yes, No") << int(MsgDlgButtons({mbYes, mbNo})) << 7;
        // With OK alone, Escape gives the same result as the button.
        QTest::newRow("OK") << int(MsgDlgButtons({mbOK})) << 1;
        // This set holds neither Cancel, No nor OK. Escape still closes the box and gives Cancel's
        // result, 2, though no such button is shown.
        QTest::newRow("Abort, Retry") << int(MsgDlgButtons({mbAbort, mbRetry})) << 2;
    }

    void escapeGivesTheCancelResultAndTheBoxState()
    {
        QFETCH(int, buttons);
        QFETCH(int, expected);
        OnNextDialog([](TMessageForm *form) {
            QCOMPARE(form->windowTitle(), QStringLiteral("Confirm"));
            QVERIFY(form->Image);
            // Ticked before Escape is pressed, so the test shows that the box state is handed back
            // on the cancel path too.
            form->Checked->setChecked(true);
            QTest::keyClick(form, Qt::Key_Escape);
        });
        // Starts as false, so the true checked at the end can only come from the dialog.
        bool checked = false;
        // OK is passed as the default button even for the rows whose set lacks it, and Escape's
        // result does not depend on it: Yes, No still gives 7.
        const int result = MessageDlgEx(QStringLiteral("Location changes must be saved first."),
                                        mtConfirmation, TMsgDlgButtons(buttons), mbOK, 0, checked, QString(),
                                        QStringLiteral("Don't remind me again"));
        QCOMPARE(result, expected);
        QVERIFY(checked);
    }

    void aButtonGivesItsResult()
    {
        OnNextDialog([](TMessageForm *form) {
            for (QPushButton *b : form->Buttons) {
                if (b->objectName() == QStringLiteral("Retry"))
                    b->click();
            }
        });
        // Starts as true and comes back false, since nobody ticks the box: the argument is
        // overwritten on return and does not preset the box.
        bool checked = true;
        QCOMPARE(MessageDlgEx(QStringLiteral("Again?"), mtError, MsgDlgButtons({mbAbort, mbRetry, mbIgnore}),
                              mbRetry, 0, checked, QString(), QStringLiteral("x")),
                 4);
        QVERIFY(!checked);
    }

    void longMessageWrapsAndMovesTheCheckBoxDown()
    {
        TMessageForm shortForm(QStringLiteral("Short."), mtInformation, MsgDlgButtons({mbOK}), mbOK,
                               QString(), QStringLiteral("c"));
        // 39 characters repeated 60 times make 2340, far more than one line of half a screen can
        // hold.
        const QString longText =
            QString(QStringLiteral("A rather long sentence of the message. ")).repeated(60);
        TMessageForm longForm(longText, mtInformation, MsgDlgButtons({mbOK}), mbOK, QString(),
                              QStringLiteral("c"));
        const int half = QGuiApplication::primaryScreen()->availableGeometry().width() / 2;
        QVERIFY(longForm.Message->width() <= half);
        QVERIFY(longForm.Message->height() > 3 * shortForm.Message->height());
        QVERIFY(longForm.Checked->y() > longForm.Message->geometry().bottom());
        // The check box moves down by at least as much as the message grew, less one pixel for
        // rounding. With messages 13 and 130 pixels high, it would have to move 116 or more.
        QVERIFY(longForm.Checked->y() - shortForm.Checked->y() >=
                longForm.Message->height() - shortForm.Message->height() - 1);
        QVERIFY(longForm.Buttons.first()->y() > longForm.Checked->geometry().bottom());
    }

    void ctrlCCopiesTheLayout()
    {
        TMessageForm form(QStringLiteral("Delete the queue?"), mtConfirmation,
                          MsgDlgButtons({mbYes, mbNo, mbCancel}), mbYes, QString(), QStringLiteral("c"));
        form.show();
        QApplication::clipboard()->clear();
        // The count runs on through the program, so only the difference from this value says
        // anything.
        const int beeps = BeepCount();
        QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier);
        // The copied text has the caption, the message and the buttons between rules of 27 dashes.
        // Lines end in CR LF, and each button text is followed by three spaces, the last one too.
        const QString dashes = QString(27, QLatin1Char('-'));
        QCOMPARE(QApplication::clipboard()->text(), dashes + "\r\nConfirm\r\n" + dashes +
                                                        "\r\nDelete the queue?\r\n" + dashes +
                                                        "\r\nYes   No   Cancel   \r\n" + dashes + "\r\n");
        QCOMPARE(BeepCount(), beeps + 1);
        // Ctrl with another modifier copies nothing.
        QApplication::clipboard()->clear();
        // The clipboard has just been cleared, so an empty text shows that nothing was written to
        // it.
        QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString());
    }

    void hookAnswersWithoutShowing()
    {
        // Each queued answer is a result and a box state: 6 is the result of Yes, and true comes
        // back through checked. No action is queued for a dialog, because none opens; the question
        // is still recorded in Asked().
        MessageDlgExHook::SetNextAnswers({{6, true}});
        bool checked = false;
        QCOMPARE(MessageDlgEx(QStringLiteral("Go?"), mtWarning, MsgDlgButtons({mbYes, mbNo}), mbYes, 0,
                              checked, QString(), QStringLiteral("c")),
                 6);
        QVERIFY(checked);
        QCOMPARE(MessageDlgExHook::Asked().size(), 1);
        QCOMPARE(MessageDlgExHook::Asked().first().Message, QStringLiteral("Go?"));
    }

    // While the program ends by itself no box waits for an answer: each gives what Escape gives (the
    // standard boxes too), and none is shown.
    void unattendedBoxesAnswerAsEscapeAtOnce()
    {
        // Switched on only around the calls and off again before the first check. A failed
        // QCOMPARE leaves the function at once and would otherwise keep the switch on for the
        // tests that follow.
        SetBoxesUnattended(true);
        // Starts as true so that the false expected below shows the state of an unticked box being
        // written back.
        bool checked = true;
        const int ex = MessageDlgEx(QStringLiteral("Save?"), mtConfirmation, MsgDlgButtons({mbYes, mbNo, mbCancel}),
                                    mbYes, 0, checked, QString(), QStringLiteral("Don't show this message again"));
        const bool yes = AskYesNo(QStringLiteral("Exit without saving?"));
        const bool discard = AskDiscardChanges(QStringLiteral("Unsaved"));
        const QWidget *modal = QApplication::activeModalWidget();
        SetBoxesUnattended(false);
        QCOMPARE(ex, MsgDlgBtnModalResult(mbCancel));
        QVERIFY(!checked);
        QVERIFY(!yes);
        QVERIFY(!discard);
        QVERIFY(!modal);
    }
};

QTEST_MAIN(MsgDlgExTest)
#include "msgdlgex_qtest.moc"
