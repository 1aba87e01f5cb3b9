/*
 * Tests the message boxes along two paths: through MessageBoxHook, which answers in the user's
 * place and records what was asked, and on real QMessageBox windows driven from a timer. Hooked
 * tests queue their answers first, ask, and then read the record. Real-box tests must call
 * OnNextBox before they ask, because asking blocks until the box is closed. The hook and the
 * unattended switch are global state, so each test has to leave both as it found them.
 */
#include "base/gui/messagedialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

using Button = QMessageBox::StandardButton;

class MessageDialogsTest : public QObject
{
    Q_OBJECT

private:
    // Runs action on the box that the next exec() shows (the real, unhooked path).
    void OnNextBox(std::function<void(QMessageBox *)> action)
    {
        // The zero timer fires once an event loop runs, and here that is the box's own exec(), so
        // it must be armed before the call that shows the box. A failing QVERIFY leaves only the
        // lambda; the test function itself goes on.
        QTimer::singleShot(0, this, [action] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            action(box);
        });
    }

private slots:
    // QtTest runs this after every test function and every data row, also when a failed check
    // returned early, so queued answers and recorded boxes do not reach the next test.
    void cleanup() { MessageBoxHook::Reset(); }

    void answersOfEachBox_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("expected");
        QTest::newRow("yes/no Yes") << "yesno" << int(QMessageBox::Yes) << true;
        QTest::newRow("yes/no No") << "yesno" << int(QMessageBox::No) << false;
        QTest::newRow("ok/cancel OK") << "okcancel" << int(QMessageBox::Ok) << true;
        QTest::newRow("ok/cancel Cancel") << "okcancel" << int(QMessageBox::Cancel) << false;
        QTest::newRow("discard Abort") << "discard" << int(QMessageBox::Abort) << true;
        QTest::newRow("discard Retry") << "discard" << int(QMessageBox::Retry) << false;
        // NoButton stands for a box that went away without a click; it has to count as keeping the
        // data, like Retry.
        QTest::newRow("discard closed") << "discard" << int(QMessageBox::NoButton) << false;
    }

    void answersOfEachBox()
    {
        QFETCH(QString, kind);
        QFETCH(int, answer);
        QFETCH(bool, expected);
        // One answer is queued for one box, so a single recorded box and no pending answer below
        // show that the call asked exactly once and took its answer from the queue.
        MessageBoxHook::SetNextAnswers({Button(answer)});
        bool result = false;
        if (kind == "yesno")
            result = AskYesNo("Question?");
        else if (kind == "okcancel")
            result = AskOkCancel("Question?");
        else
            result = AskDiscardChanges("The data is invalid.");
        QCOMPARE(result, expected);
        QCOMPARE(MessageBoxHook::Shown().size(), 1);
        QCOMPARE(MessageBoxHook::Shown().first().Icon, QMessageBox::Question);
        QCOMPARE(MessageBoxHook::PendingAnswers(), 0);
    }

    void queuedAnswersAreTakenInOrderThenDefaults()
    {
        // Two answers for five boxes: the first two calls use up the queue and the other three
        // have to fall back on their default buttons.
        MessageBoxHook::SetNextAnswers({QMessageBox::No, QMessageBox::Yes});
        QVERIFY(!AskYesNo("first"));
        QVERIFY(AskYesNo("second"));
        // The queue is empty: the default button answers, so a test never blocks.
        QVERIFY(AskOkCancel("third"));
        // False because this box's default is Retry, as the record confirms below; an Abort
        // default would throw away data whenever nobody answers.
        QVERIFY(!AskDiscardChanges("fourth"));
        ShowInfo("fifth");
        const QList<MessageBoxHook::TShownBox> shown = MessageBoxHook::Shown();
        QCOMPARE(shown.size(), 5);
        QCOMPARE(MessageBoxHook::ShownTexts().first(), QString("first"));
        QVERIFY(shown.at(1).Queued);
        QVERIFY(!shown.at(2).Queued);
        QCOMPARE(shown.at(2).Answer, QMessageBox::Ok);
        QCOMPARE(shown.at(3).DefaultButton, QMessageBox::Retry);
        QCOMPARE(shown.at(4).Icon, QMessageBox::Information);
        // The explicit StandardButtons is needed because QCOMPARE wants the same type on both
        // sides, and a single button is a plain enum value.
        QCOMPARE(shown.at(4).Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

        // Reset has to drop the record and also switch the hook off, or later calls would still be
        // answered without showing a real box.
        MessageBoxHook::Reset();
        QVERIFY(!MessageBoxHook::IsActive());
        QVERIFY(MessageBoxHook::Shown().isEmpty());
    }

    void discardTextNamesTheButtonsWithoutHotKeys()
    {
        // Activated without queued answers: the default button answers, and the result is ignored
        // because only the text and the buttons matter here.
        MessageBoxHook::Activate();
        AskDiscardChanges("The name is empty.");
        QCOMPARE(MessageBoxHook::ShownTexts().first(),
                 QString("The name is empty.\n"
                         "[Abort] closes the window and discards any changes,\n"
                         "[Retry] keeps the window to let you edit the data and try again."));
        QCOMPARE(MessageBoxHook::Shown().first().Buttons, QMessageBox::Abort | QMessageBox::Retry);
    }

    void formattedFormsFillInOnePass()
    {
        // One answer per box in call order, the information box included: the first Ok belongs to
        // ShowInfoFmt and the Yes to AskYesNoFmt.
        MessageBoxHook::SetNextAnswers({QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Ok});
        ShowInfoFmt("Your password expires in %1 days. Do you want to change it now?", 3);
        // The first argument holds a "%2" of its own. Filling the places one after another would
        // turn it into "Delete rows 7 of 7?"; a single pass leaves it alone and gives "Delete rows
        // %2 of 7?".
        QVERIFY(AskYesNoFmt("Delete %1 of %2?", QString("rows %2"), 7));
        QVERIFY(AskOkCancelFmt("No placeholders"));
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 QStringList({"Your password expires in 3 days. Do you want to change it now?",
                              "Delete rows %2 of 7?", "No placeholders"}));
    }

    // The real boxes, as the user sees them.
    void realBoxClickedAndEscaped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<int>("click");
        QTest::addColumn<bool>("expected");
        QTest::newRow("yes/no clicked Yes") << "yesno" << false << int(QMessageBox::Yes) << true;
        // With escape set, the click column is not read, so its 0 is only a filler.
        QTest::newRow("yes/no escaped") << "yesno" << true << 0 << false;
        QTest::newRow("discard clicked Abort") << "discard" << false << int(QMessageBox::Abort) << true;
        // Escape keeps the window: it must not mean Abort.
        QTest::newRow("discard escaped") << "discard" << true << 0 << false;
        QTest::newRow("ok/cancel escaped") << "okcancel" << true << 0 << false;
    }

    void realBoxClickedAndEscaped()
    {
        QFETCH(QString, kind);
        QFETCH(bool, escape);
        QFETCH(int, click);
        QFETCH(bool, expected);
        bool plainText = false;
        // Capturing the locals by reference works because the ask call below returns only after
        // the box has closed, so they are still alive when the lambda runs.
        OnNextBox([&](QMessageBox *box) {
            plainText = box->textFormat() == Qt::PlainText;
            if (escape)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(Button(click))->click();
        });
        bool result;
        if (kind == "yesno")
            result = AskYesNo("<b>Question</b>?");
        else if (kind == "okcancel")
            result = AskOkCancel("Question?");
        else
            result = AskDiscardChanges("Invalid.");
        QCOMPARE(result, expected);
        // Stays false also when the lambda found no box, so this check proves both that a real box
        // was up and that markup such as the <b> above is shown as typed.
        QVERIFY(plainText);
    }

    // Escape and the close box answer with the button that changes nothing, on the real box, through
    // the test hook's Escape, and (where no one answers) the one that lets the window close.
    void escapeAnswersWithTheButtonThatChangesNothing_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("escaped");
        // The expected answer when nobody is there, which may differ from Escape: for
        // yes/no/cancel, Escape gives Cancel, while the unattended box gives No.
        QTest::addColumn<int>("unattended");
        const int ync = int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QTest::newRow("yes/no/cancel") << ync << int(QMessageBox::Cancel) << int(QMessageBox::No);
        QTest::newRow("yes/no") << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::No)
                                << int(QMessageBox::No);
        QTest::newRow("ok/cancel") << int(QMessageBox::Ok | QMessageBox::Cancel) << int(QMessageBox::Cancel)
                                   << int(QMessageBox::Cancel);
        QTest::newRow("retry/cancel") << int(QMessageBox::Retry | QMessageBox::Cancel)
                                      << int(QMessageBox::Cancel) << int(QMessageBox::Retry);
        QTest::newRow("abort/retry") << int(QMessageBox::Abort | QMessageBox::Retry) << int(QMessageBox::Retry)
                                     << int(QMessageBox::Retry);
        QTest::newRow("yes/no/cancel/retry")
            << int(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Retry)
            << int(QMessageBox::Cancel) << int(QMessageBox::Retry);
        QTest::newRow("ok") << int(QMessageBox::Ok) << int(QMessageBox::Ok) << int(QMessageBox::Ok);
    }

    void escapeAnswersWithTheButtonThatChangesNothing()
    {
        QFETCH(int, buttons);
        QFETCH(int, escaped);
        QFETCH(int, unattended);
        const auto set = QMessageBox::StandardButtons(buttons);
        // Keeps only the lowest set bit, that is the button with the smallest value: Yes | No is
        // 0x14000 and gives 0x4000, Yes. In the rows with several buttons this is never the
        // expected Escape answer, so a box that merely returned this button would fail.
        const auto firstButton = QMessageBox::StandardButton(set.toInt() & -set.toInt());
        const auto ask = [&] { return RunMessageBox(QMessageBox::Question, "Save?", set, firstButton); };
        // The Escape key and the window's close box reach QMessageBox by different ways, so both
        // are tried on a real box.
        for (const bool closeBox : {false, true}) {
            OnNextBox([closeBox](QMessageBox *box) {
                if (closeBox)
                    box->close();
                else
                    QTest::keyClick(box, Qt::Key_Escape);
            });
            QCOMPARE(int(ask()), escaped);
        }
        MessageBoxHook::SetNextAnswers({MessageBoxHook::Escape});
        QCOMPARE(int(ask()), escaped);
        QVERIFY(MessageBoxHook::Shown().first().Escaped);
        // Switches the hook off; otherwise the next call would be answered by the hook and not by
        // the unattended rule.
        MessageBoxHook::Reset();
        SetBoxesUnattended(true);
        // The answer is kept and compared only after the switch is off again: a failing QCOMPARE
        // returns at once, and cleanup() resets the hook but not the unattended mode.
        const int answer = int(ask());
        SetBoxesUnattended(false);
        QCOMPARE(answer, unattended);
    }

    void realDiscardBoxDefaultsToRetry()
    {
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        OnNextBox([&](QMessageBox *box) {
            // Read while the box is still open; Return then presses that same default button, so
            // the result and the recorded button must agree.
            defaultButton = box->standardButton(box->defaultButton());
            QTest::keyClick(box, Qt::Key_Return);
        });
        QVERIFY(!AskDiscardChanges("Invalid."));
        QCOMPARE(defaultButton, QMessageBox::Retry);
    }

    // A text's line ends, however written, show as one line break each on the real box (a CR beside an LF
    // is no empty line); an empty line written as two line ends stays.
    void realBoxShowsOneBreakPerLineEnd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("LF CR") << "This name already exists,\n\rplease use another one."
                               << "This name already exists,\nplease use another one.";
        QTest::newRow("CR LF") << "First\r\nSecond" << "First\nSecond";
        QTest::newRow("CR") << "First\rSecond" << "First\nSecond";
        QTest::newRow("LF") << "First\nSecond" << "First\nSecond";
        // Two CR LF pairs are two line ends, so one empty line stays: "\r\n\r\n" becomes "\n\n",
        // neither one break nor four.
        QTest::newRow("an empty line") << "First\r\n\r\nSecond" << "First\n\nSecond";
    }
    void realBoxShowsOneBreakPerLineEnd()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QString onBox;
        OnNextBox([&](QMessageBox *box) {
            // The text is read before the click, since the click ends exec() and the box is gone
            // afterwards.
            onBox = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        ShowInfo(text);
        QCOMPARE(onBox, shown);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included here,
// after the class, or the link fails for lack of the meta-object.
QTEST_MAIN(MessageDialogsTest)
#include "messagedialogs_qtest.moc"
