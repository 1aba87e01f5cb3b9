// The window "Email automatic answer" inside Admin against the three test servers: the missing always
// answer, a new condition deleted before Apply, the page change answered No, the memo's character
// filter, an answer file written by an outside writer, and a refused save.
#include "channels/gui/autoanswerfrm.h"

#include "base/gui/messagedialogs.h"
#include "channels/autoanswer.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "shell/kit/gridframe.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Runs python3 with the program and gives what it printed (empty when it failed).
QString AafPython(const QString &Program, const QStringList &Args = {})
{
    // Failing to start, running past 20 seconds and a non-zero exit code all give an empty string.
    // A program whose success matters must therefore print something.
    QProcess p;
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), Program} + Args);
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Opens the cell's drop-down or edit, sets the text and leaves it.
void AafSetCell(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    // The editor's type decides how the text is set. A text missing from a combo box gives index
    // -1, which clears the choice instead of reporting an error, so callers must pass an existing
    // entry.
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    QWidget *ed = Grid->CurrentEditor();
    if (auto *cb = qobject_cast<QComboBox *>(ed))
        cb->setCurrentIndex(cb->findText(Text, Qt::MatchExactly));
    else if (auto *le = qobject_cast<QLineEdit *>(ed))
        le->setText(Text);
    Grid->CommitEditor();
}

// Qt emits activated for a user's choice but not for setCurrentIndex, so the signal is emitted by
// hand to run the handlers a real choice would run.
void AafChoose(QComboBox *Box, const QString &Text)
{
    Box->setCurrentIndex(Box->findText(Text, Qt::MatchExactly));
    emit Box->activated(Box->currentIndex());
}

} // namespace

// Every test starts from the rows written by init, calls FBed.Start and drives the form inside the
// InWindow callback. Most then read the database after the callback to see what was really saved.
// Rows the tests need changed "from outside" are written through Host() while the window is open.
class TAutoAnswerFrmTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TAutoAnswerForm> FBed{QStringLiteral("actAutoReply"), true};

    TSpHost &Host() { return FBed.Host(); }
    bool InWindow(const std::function<void(TAutoAnswerForm &)> &Inside) { return FBed.InWindow(Inside); }
    // One string per condition, such as "mail_lang=sv>swedish", in id order, so a comparison also
    // checks the order in which conditions were added.
    QStringList Conditions()
    {
        return FBed.Column("SELECT udata_key || '=' || udata_value || '>' || answer_name FROM "
                           "email_auto_answer_condition ORDER BY id");
    }

private slots:
    void initTestCase()
    {
        FBed.UseTemporaryHives();
        InstallPaletteColorResolver(); // the grid's colours from the palette, as Admin's start does
    }
    // Gives every test the same start: two keys, the answers 'thanks' and 'swedish', one condition
    // leading to 'swedish', and 'thanks' as the catch-all. The tests see choice 3 as the condition
    // button and choice 1 as "always".
    void init()
    {
        QVERIFY(FBed.Begin());
        FBed.Servers->AppServer().GrantRight(QStringLiteral("admin"), QStringLiteral("email"), QStringLiteral("own"));
        Host().Exec("INSERT INTO udata (udata_key, gui_description) VALUES ('mail_lang', 'Language'), "
                    "('mail_country', 'Country')");
        Host().Exec("INSERT INTO udata_subset (contact_source_type, udata_key) VALUES ('emailserver', 'mail_lang'), "
                    "('emailserver', 'mail_country')");
        // The doubled backslash stores the two characters backslash and n, not a line feed. The
        // memo turns them into line breaks and drops the last one, which is why expected memo
        // texts end without it.
        Host().Exec("INSERT INTO email_auto_answer (answer_name, answer_text) VALUES "
                    "('thanks', 'Thank you.\\nWe answer soon.\\n'), ('swedish', 'Tack.\\n')");
        Host().Exec("INSERT INTO email_auto_answer_condition (udata_key, udata_value, answer_name) VALUES "
                    "('mail_lang', 'sv', 'swedish')");
        Host().Exec("UPDATE email_auto_answer_settings SET choice = 3, catchall_auto_answer_name = 'thanks', "
                    "use_catch_all = 1, include_original_mail = 2, line_prefix = '>'");
        // Clearing the hook makes ShownTexts start at index 0 in each test, which the checks with
        // value(0) and value(1) rely on.
        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
    }
    void cleanup()
    {
        MessageBoxHook::Reset();
        FBed.EndChecked();
    }

    // The loaded state; "Always automatic answer" without an answer: Apply and OK name it and stay open.
    void alwaysWithoutAnswer()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAutoAnswerForm &form) {
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("Email automatic answer"));
            QVERIFY(form.rbAnswerTypeCondition->isChecked());
            QCOMPARE(form.cbDefaultAnswer->currentText(), QStringLiteral("thanks"));
            // Row 0 holds the captions, so row 1 is the first condition. The key column shows the
            // description "Language", not the stored key 'mail_lang'.
            QCOMPARE(form.rqgTypeCondition->Cells(cocKey, 1), QStringLiteral("Language"));
            QCOMPARE(form.rqgTypeCondition->Cells(cocAnswer, 1), QStringLiteral("swedish"));
            QVERIFY(!form.btnApply->isEnabled());
            form.rbAnswerTypeAlways->click();
            QVERIFY(form.btnApply->isEnabled());
            form.btnApply->click();
            // value(0) gives an empty string when no message was shown, so the comparison fails
            // cleanly instead of reading past the end of the list.
            QCOMPARE(MessageBoxHook::ShownTexts().value(0), QStringLiteral("Enter Always automatic answer!"));
            QVERIFY(form.btnApply->isEnabled());
            // OK must run the same check as Apply: a second message appears and the window stays
            // open.
            form.btnOK->click();
            QCOMPARE(MessageBoxHook::ShownTexts().value(1), QStringLiteral("Enter Always automatic answer!"));
            QVERIFY(form.isVisible());
            AafChoose(form.cbAlwaysAnswerAnswer, QStringLiteral("swedish"));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // Choice and name are joined into one value: 1 followed by "swedish".
        QCOMPARE(FBed.Value("SELECT choice || always_auto_answer_name FROM email_auto_answer_settings"),
                 QStringLiteral("1swedish"));
    }

    // A condition made in the blank row and deleted again is not sent; one added is.
    void newConditionDeleted()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAutoAnswerForm &form) {
            form.show();
            TRQGridFrame *grid = form.rqgTypeCondition;
            for (const char *value : {"no", "fi"}) {
                // The blank row is the last one. With the captions and one loaded condition there
                // are 3 rows, so "no" goes into row 2; the grid then has 4 rows and "fi" goes into
                // row 3.
                const int blank = grid->RowCount() - 1;
                AafSetCell(grid, cocKey, blank, QStringLiteral("Country"));
                // The next cell's editor opens after the commit has returned, so the test has to
                // let events run until it appears. Setting the value at once would address the
                // wrong editor.
                QTRY_COMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.edtCondValue));
                form.edtCondValue->setText(QString::fromLatin1(value));
                grid->CommitEditor();
                QTRY_COMPARE(grid->CurrentEditor(), static_cast<QWidget *>(form.cbCondAnswer));
                form.cbCondAnswer->setCurrentIndex(form.cbCondAnswer->findText(QStringLiteral("thanks")));
                grid->CommitEditor();
            }
            // One loaded condition and the two just made.
            QCOMPARE(form.Model()->GetConditions()->Count(), 3);
            QVERIFY(form.btnApply->isEnabled());
            grid->GoToCell(cocValue, 3); // fi
            // The answer is queued beforehand because StdDel asks its question before it returns.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            grid->StdDel();
            QCOMPARE(form.Model()->GetConditions()->Count(), 2);
            form.btnApply->click();
            QVERIFY(!form.btnApply->isEnabled());
        }));
        // "fi" never reached the table, while "no" was added after the loaded condition.
        QCOMPARE(Conditions(), (QStringList{"mail_lang=sv>swedish", "mail_country=no>thanks"}));
    }

    // Leaving a page with changes and answering No reads everything again from the server.
    void pageChangeAnsweredNo()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAutoAnswerForm &form) {
            form.show();
            form.rbAnswerTypeNever->click();
            // The prefix is changed behind the open window. Showing '|' later proves a fresh read
            // from the server, since restoring the loaded values would bring back '>'.
            Host().Exec("UPDATE email_auto_answer_settings SET line_prefix = '|'");
            // Cancel must put the first page back with the edits kept; the second attempt then has
            // something to ask about again.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            form.pgcAutoAnswer->setCurrentWidget(form.tsEdit);
            QCOMPARE(form.pgcAutoAnswer->currentWidget(), form.tsChoice);
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            form.pgcAutoAnswer->setCurrentWidget(form.tsEdit);
            QCOMPARE(form.pgcAutoAnswer->currentWidget(), form.tsEdit);
            QCOMPARE(MessageBoxHook::ShownTexts().last(), QStringLiteral("Do you want to save changes?"));
            // The button had been moved to "never"; the reload brings back the stored choice.
            QVERIFY(form.rbAnswerTypeCondition->isChecked());
            QCOMPARE(form.edtPrefix->text(), QStringLiteral("|"));
            QVERIFY(!form.btnApply->isEnabled());
            QCOMPARE(form.cbShowAutoAnswer->currentText(), QStringLiteral("thanks")); // the catch-all answer
            QCOMPARE(form.memAutoAnswer->toPlainText(), QStringLiteral("Thank you.\nWe answer soon."));
        }));
        // The discarded "never" must not have been written on the way.
        QCOMPARE(FBed.Value("SELECT choice FROM email_auto_answer_settings"), QStringLiteral("3"));
    }

    // The conditions read again after a page change show their values uncut.
    void reloadedValuesFit()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAutoAnswerForm &form) {
            form.show();
            // Column widths are measured on a window that is really shown.
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            form.rbAnswerTypeNever->click();
            // The new value is much longer than both 'sv' and the column's caption, so widths kept
            // from the first load would cut it.
            Host().Exec(
                "UPDATE email_auto_answer_condition SET udata_value = 'a value longer than its caption'");
            // One answer is enough: No discards the change, so going back to the first page has
            // nothing left to ask about.
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            form.pgcAutoAnswer->setCurrentWidget(form.tsEdit);
            form.pgcAutoAnswer->setCurrentWidget(form.tsChoice);
            // Lets pending layout work finish before the widths are checked.
            QCoreApplication::processEvents();
            TRQGridFrame *grid = form.rqgTypeCondition;
            QCOMPARE(grid->Cells(cocValue, 1), QStringLiteral("a value longer than its caption"));
            int col = -1, row = -1;
            QVERIFY2(!grid->FindCutCell(col, row),
                     qPrintable(QStringLiteral("column %1 row %2").arg(col).arg(row)));
            QCOMPARE(grid->MissingWidth(), 0);
        }));
    }

    // Characters outside the set never reach the memo; the text typed is saved with its line ends.
    void memoFilteredAndSaved()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAutoAnswerForm &form) {
            form.show();
            form.pgcAutoAnswer->setCurrentWidget(form.tsEdit);
            AafChoose(form.cbShowAutoAnswer, QStringLiteral("swedish"));
            form.memAutoAnswer->moveCursor(QTextCursor::End);
            // U+20AC and U+0100 are dropped while U+00E5 stays. The escape takes exactly four
            // digits, so the "d" after 0100 is an ordinary letter that must survive.
            form.memAutoAnswer->insertPlainText(QStringLiteral("\nHej \u20ac\u0100d\u00e5!"));
            QCOMPARE(form.memAutoAnswer->toPlainText(), QStringLiteral("Tack.\nHej d\u00e5!"));
            QVERIFY(form.MemoModified() && form.btnApply->isEnabled());
            form.edtPrefix->setText(QStringLiteral("#")); // still in the edit when Apply is pressed
            form.btnApply->click();
            QVERIFY(!form.MemoModified() && !form.btnApply->isEnabled());
        }));
        // The line break is stored as backslash and n, and one more is added at the end although
        // the memo shows none.
        QCOMPARE(FBed.Value("SELECT answer_text FROM email_auto_answer WHERE answer_name = 'swedish'"),
                 QStringLiteral("Tack.\\nHej d\u00e5!\\n"));
        QCOMPARE(FBed.Value("SELECT line_prefix FROM email_auto_answer_settings"), QStringLiteral("#"));
    }

    // A file written by Python (UTF-8, CR LF) opened into the memo and saved back in the code page.
    void answerFiles()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString in = dir.filePath(QStringLiteral("in.txt"));
        const QString out = dir.filePath(QStringLiteral("out.txt"));
        // With this newline setting Python writes each line feed as CR LF. The printed "ok" is
        // what lets the test tell success from the empty string of a failed run.
        QVERIFY(!AafPython(QStringLiteral("import sys; open(sys.argv[1], 'w', encoding='utf-8', newline='\\r\\n')"
                                          ".write('Tack f\\u00f6r ditt brev.\\nV\\u00e4nliga h\\u00e4lsningar\\n'); print('ok')"),
                           {in})
                     .isEmpty());
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAutoAnswerForm &form) {
            form.show();
            form.pgcAutoAnswer->setCurrentWidget(form.tsEdit);
            // The click blocks while the dialog is open, so the second callback works inside it.
            // done is called through QDialog because QFileDialog declares it protected; the
            // virtual call still reaches QFileDialog's version, without the checks of accept.
            QVERIFY(RunInModal<QFileDialog>([&] { form.pbnOpen->click(); }, [&](QFileDialog &d) {
                d.selectFile(in);
                static_cast<QDialog &>(d).done(QDialog::Accepted); // the toolkit's own checks are not under test
            }));
            QCOMPARE(form.memAutoAnswer->toPlainText(),
                     QStringLiteral("Tack f\u00f6r ditt brev.\nV\u00e4nliga h\u00e4lsningar"));
            QVERIFY(form.MemoModified() && form.btnApply->isEnabled());
            QCOMPARE(form.memAutoAnswer->palette().color(QPalette::Text), QColor(Qt::blue));
            QVERIFY(RunInModal<QFileDialog>([&] { form.pbnSave->click(); }, [&](QFileDialog &d) {
                d.selectFile(out);
                static_cast<QDialog &>(d).done(QDialog::Accepted);
            }));
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // Reading as Latin-1 shows that the saved file is in the single-byte code page: UTF-8
        // bytes would come out as two characters per accented letter. splitlines makes the check
        // independent of the kind of line end.
        QCOMPARE(AafPython(QStringLiteral("import sys; print(open(sys.argv[1], encoding='latin-1').read().splitlines())"),
                           {out})
                     .trimmed(),
                 QStringLiteral("['Tack för ditt brev.', 'Vänliga hälsningar']"));
        // No answer was picked in the drop-down, so the file's text replaced the one shown first,
        // the catch-all 'thanks'.
        QCOMPARE(FBed.Value("SELECT answer_text FROM email_auto_answer WHERE answer_name = 'thanks'"),
                 QStringLiteral("Tack f\u00f6r ditt brev.\\nV\u00e4nliga h\u00e4lsningar\\n"));
    }

    // A file is opened whole or refused with the length rule's message: never cut.
    void longAnswerFiles_data()
    {
        // The cases sit on both sides of 7500 characters, counted without the last line feed: one
        // line of 7500 just fits and one of 7501 does not. 750 lines of 9 characters make 750 * 10
        // = 7500 with line feeds and 7499 without the last. 10,000 lines of 20 give 209,999.
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("lineLength");
        QTest::addColumn<bool>("opened");
        QTest::newRow("7,500 characters") << 1 << 7500 << true;
        QTest::newRow("750 lines within the limit") << 750 << 9 << true; // the last line feed is dropped
        QTest::newRow("7,501 characters") << 1 << 7501 << false;
        QTest::newRow("10,000 lines") << 10000 << 20 << false;
    }
    void longAnswerFiles()
    {
        QFETCH(int, lines);
        QFETCH(int, lineLength);
        QFETCH(bool, opened);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString in = dir.filePath(QStringLiteral("long.txt"));
        QString text;
        // The letter changes from line to line, so a lost or misplaced line shows up in the
        // comparison.
        for (int i = 0; i < lines; ++i)
            text += QString(lineLength, QLatin1Char('a' + i % 26)) + QLatin1Char('\n');
        {
            // The inner block closes the file, and so flushes it, before the dialog opens it.
            QFile f(in);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text.toLatin1());
        }
        // From here on text is what the memo should show, without the last line feed.
        text.chop(1);
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAutoAnswerForm &form) {
            form.show();
            form.pgcAutoAnswer->setCurrentWidget(form.tsEdit);
            QVERIFY(RunInModal<QFileDialog>([&] { form.pbnOpen->click(); }, [&](QFileDialog &d) {
                d.selectFile(in);
                static_cast<QDialog &>(d).done(QDialog::Accepted);
            }));
            if (opened) {
                QCOMPARE(form.memAutoAnswer->toPlainText(), text);
                QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
            } else {
                // A refused file leaves the former answer in the memo and does not mark it as
                // modified, so OK below has nothing of it to save.
                QCOMPARE(form.memAutoAnswer->toPlainText(), QStringLiteral("Thank you.\nWe answer soon."));
                QCOMPARE(MessageBoxHook::ShownTexts(),
                         QStringList{"Value is too long; it can be no more than 7500 characters."});
                QVERIFY(!form.MemoModified());
            }
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // For an opened file the expected value is rebuilt from the memo's form: line feeds become
        // backslash and n, and the chopped one is added again. The replacement works on a copy
        // because replace changes its string.
        QCOMPARE(FBed.Value("SELECT answer_text FROM email_auto_answer WHERE answer_name = 'thanks'"),
                 opened ? QString(text).replace(QLatin1Char('\n'), QStringLiteral("\\n")) + QStringLiteral("\\n")
                        : QStringLiteral("Thank you.\\nWe answer soon.\\n"));
    }

    // A file name completed in the open dialog leaves no completion over the window.
    void noCompletionStaysAfterTheFileDialog()
    {
        QTemporaryDir dir;
        // Both names begin with "ans", the prefix completed below, so the popup has entries to
        // show.
        for (const char *name : {"answer.txt", "answerold.txt"}) {
            QFile f(dir.filePath(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Thanks\n");
        }
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAutoAnswerForm &form) {
            form.show();
            form.pgcAutoAnswer->setCurrentWidget(form.tsEdit);
            QVERIFY(RunInModal<QFileDialog>([&] { form.pbnOpen->click(); }, [&](QFileDialog &d) {
                d.setDirectory(dir.path());
                // This is the object name of the name field in Qt's own file dialog; a native
                // dialog would have no such child.
                auto *name = d.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(name && name->completer());
                QCompleter *completer = name->completer();
                // The dialog's file model reads the directory in the background, so completion is
                // tried again until the popup has something to show.
                QTRY_VERIFY([&] {
                    completer->setCompletionPrefix(QStringLiteral("ans"));
                    completer->complete();
                    return completer->popup()->isVisible();
                }());
                d.selectFile(dir.filePath(QStringLiteral("answer.txt")));
                static_cast<QDialog &>(d).done(QDialog::Accepted);
            }));
            // dlgOpen belongs to the form and outlives its closing, so its completers can still be
            // examined here.
            for (QCompleter *c : form.dlgOpen->findChildren<QCompleter *>())
                QVERIFY(!c->popup() || !c->popup()->isVisible());
            form.btnCancel->click();
        }));
    }

    // A refused save shows its reason and keeps Apply enabled; answers in use cannot be deleted.
    void refusedSaveAndDeletion()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAutoAnswerForm &form) {
            form.show();
            form.rbAnswerTypeNever->click();
            // The injected fault makes the settings call answer with result code 3 until
            // ClearFaults is called.
            TSpFault fault;
            fault.ResultCode = 3;
            Host().InjectFault("AEmailSetAutoAnswerProperties", fault);
            form.btnApply->click();
            QVERIFY(MessageBoxHook::ShownTexts().value(0).startsWith(
                QStringLiteral("The change could not be saved because: ")));
            QVERIFY(form.btnApply->isEnabled());
            Host().ClearFaults();
            // The second Apply sends the same change without a new edit, which shows that the
            // refused save kept it pending.
            form.btnApply->click();
            QVERIFY(!form.btnApply->isEnabled());
            // The catch-all answer stays chosen although the choice is "never".
            form.pgcAutoAnswer->setCurrentWidget(form.tsEdit);
            AafChoose(form.cbShowAutoAnswer, QStringLiteral("thanks"));
            // Yes answers the question before the deletion; the refusal comes as a later message,
            // hence last() below.
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
            form.btnDelAutoAnswer->click();
            QCOMPARE(MessageBoxHook::ShownTexts().last(),
                     QStringLiteral("The automatic answer \"thanks\" could not be deleted because the following "
                                    "occurred:\"thanks\" is used as an alternative for routing."));
            QCOMPARE(form.ShownAnswer()->DBName(), QStringLiteral("thanks"));
        }));
        // Both answers from init are still stored.
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM email_auto_answer"), QStringLiteral("2"));
    }

    // Makes pictures, and runs only when the environment names a folder for them; otherwise it is
    // reported as skipped.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        // The rows from init are removed so that the demo data provides the conditions and answers
        // in the pictures. Conditions go first because they refer to answers by name.
        Host().Exec("DELETE FROM email_auto_answer_condition");
        Host().Exec("DELETE FROM email_auto_answer");
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TAutoAnswerForm &form) {
            form.resize(640, 480);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // The caption row makes up the fourth row of the count.
            QCOMPARE(form.rqgTypeCondition->RowCount(), 4); // the two conditions and the blank row
            SettleEvents();

            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("autoanswer-conditions.png"), "PNG"));
            form.pgcAutoAnswer->setCurrentWidget(form.tsEdit);
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("autoanswer-text.png"), "PNG"));
        }));
    }
};

// Supplies main with an application object and runs the private slots as tests. The moc file has
// to be included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TAutoAnswerFrmTest)
#include "autoanswerfrm_admin_qtest.moc"
