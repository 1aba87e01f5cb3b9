// The Log settings page: the sensitive-logging end time capped at now + 24 h, folders with variable
// heads, refused folders, the folder that is missing at load.
#include "kelvane_helper.h"

#include "base/datetime.h"
#include "base/gui/messagedialogs.h"
#include "settings/kelvane/folderlists.h"
#include "settings/kelvane/mainfrm.h"
#include "settings/rqregistry.h"
#include "shell/kit/spinedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QtTest>

#include <memory>

namespace {

// The same key that TKelvaneHives seeds with a LogFilePath under both roots. A test that stores
// its own folder here replaces that seed.
const QString LogKey = QStringLiteral("Software\\Quor\\Logging");
// The instant the tests take as now. The texts expected by sensitiveEndTime_data are worked out
// from it by hand, for example 2026-03-11 09:30:00 for now + 24 h, so a change here means changing
// those too.
const QDateTime FixedNow(QDate(2026, 3, 10), QTime(9, 30, 0));

} // namespace

// Each test, and each data row, runs between init and cleanup on hives of its own. What a window
// should find at load has to be stored before its TMainFrm is built, because the constructor
// already reads the hives and may ask about the log folder. Answers to such questions are queued
// in MessageBoxHook beforehand.
class LogPageTest : public QObject
{
    Q_OBJECT

private slots:
    // Everything the TMainFrm constructor depends on is in place before a test body starts: hives,
    // administrator check and clocks.
    void init()
    {
        FHives = std::make_unique<TKelvaneHives>();
        // An administrator would get the modal mode dialog while TMainFrm is being constructed,
        // and no watcher here would answer it.
        SetUserAdminCheck([] { return false; });
        // The window and TRQRegistry have a clock each. Both are set to the same instant, so
        // results do not depend on the time of the run.
        TMainFrm::SetClock([] { return FixedNow; });
        TRQRegistry::SetClock([] { return FixedNow; });
    }
    // Qt Test calls this after a failed test as well. The clocks are static and would carry over
    // to the next test if they were not cleared. FHives goes last; its destructor resets the
    // message hook, the administrator check and the environment variables.
    void cleanup()
    {
        StopModalWatchers();
        TMainFrm::SetClock({});
        TRQRegistry::SetClock({});
        FHives.reset();
    }

    void sensitiveEndTime_data()
    {
        QTest::addColumn<QDateTime>("chosen");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("stored");
        // Chosen is 2026-03-12 09:30, which is 48 hours ahead; what is stored is now + 24 h.
        QTest::newRow("two days ahead is cut to 24 hours")
            << FixedNow.addDays(2) << true << QStringLiteral("2026-03-11 09:30:00");
        QTest::newRow("three hours ahead")
            << FixedNow.addSecs(3 * 3600) << true << QStringLiteral("2026-03-10 12:30:00");
        // Midnight is 14.5 hours ahead and so within the cap. The stored text then has no time
        // part, a second form that the load has to accept.
        QTest::newRow("midnight is the date alone")
            << QDateTime(QDate(2026, 3, 11), QTime(0, 0)) << true << QStringLiteral("2026-03-11");
        // Chosen is 09:29:00, one minute before now. The box is checked, yet an empty value is
        // stored.
        QTest::newRow("in the past turns it off") << FixedNow.addSecs(-60) << true << QString();
        // The time itself would be valid; the unchecked box alone decides that the value is empty.
        QTest::newRow("box unchecked") << FixedNow.addSecs(3600) << false << QString();
    }
    // Sets the box and the two time fields, saves, and compares the stored text and then the box
    // after the save. An empty expected text stands for logging turned off.
    void sensitiveEndTime()
    {
        QFETCH(QDateTime, chosen);
        QFETCH(bool, checked);
        QFETCH(QString, stored);
        TMainFrm frm;
        frm.cbLogSensitiveData->setChecked(checked);
        // In Qt, setChecked does not emit clicked, so the click handler is called by hand. The
        // caption and the enabled state of the date checked below depend on it.
        frm.cbLogSensitiveDataClick();
        QCOMPARE(frm.cbLogSensitiveData->text(),
                 checked ? QStringLiteral("Turned on until") : QStringLiteral("Turned off"));
        QCOMPARE(frm.dtpUntilDate->isEnabled(), checked);
        frm.dtpUntilDate->setDate(chosen.date());
        frm.dtpUntilTime->setTime(chosen.time());
        QVERIFY(frm.Touched());
        QVERIFY(frm.SaveSettings());
        // GetString returns an empty string for a missing value too, so the rows that expect an
        // empty text pass whether the value is empty or absent.
        QCOMPARE(TKelvaneHives::GetString(HKEY_CURRENT_USER, LogKey, QStringLiteral("LogSensitive")), stored);
        // Read back at the next load.
        QCOMPARE(frm.cbLogSensitiveData->isChecked(), !stored.isEmpty());
    }

    void valuesReadBack()
    {
        {
            // This window is destroyed at the end of the block, before the hive is changed
            // directly and the second window loads it.
            TMainFrm frm;
            frm.sedLogSize->SetValue(2048);
            frm.sedNoOfLogFiles->SetValue(7);
            frm.cbLogLevel->setCurrentIndex(frm.cbLogLevel->findText(QStringLiteral("Debug")));
            QVERIFY(frm.SaveSettings());
        }
        QCOMPARE(TKelvaneHives::GetInteger(HKEY_CURRENT_USER, LogKey, QStringLiteral("LogSize")), 2048);
        // Stored in lower case, while the list has "Error": the load has to match the level
        // without regard to case.
        TKelvaneHives::PutString(HKEY_CURRENT_USER, LogKey, QStringLiteral("LogLevel"),
                                 QStringLiteral("error"));
        TMainFrm again;
        QCOMPARE(again.sedLogSize->Value(), 2048);
        QCOMPARE(again.sedNoOfLogFiles->Value(), 7);
        QCOMPARE(again.cbLogLevel->currentText(), QStringLiteral("Error"));
        // Taking "error" for "Error" at load does not count as an edit.
        QVERIFY(!again.Touched());
    }

    // A number typed past its limit into the log sizes and left by Tab is refused with the limit named and
    // changes nothing: the number from before stays, the window is not marked changed, Save stays off.
    void aRefusedLogNumberChangesNothing_data()
    {
        // The column holds object names, which findChild resolves to the two spin edits.
        QTest::addColumn<QString>("edit");
        QTest::newRow("Maximum log file size") << "sedLogSize";
        QTest::newRow("Number of log files") << "sedNoOfLogFiles";
    }
    void aRefusedLogNumberChangesNothing()
    {
        QFETCH(QString, edit);
        TMainFrm frm;
        frm.show();
        // Keyboard focus needs an active window, and further down the page with the edit has to be
        // the current one.
        QVERIFY(QTest::qWaitForWindowActive(&frm));
        auto *spin = frm.findChild<TSpinEdit *>(edit);
        QVERIFY(spin);
        frm.pcMain->setCurrentWidget(frm.tsLogging);
        const QString title = frm.windowTitle();
        const QString before = spin->text();
        QVERIFY(!frm.Touched());
        spin->setFocus();
        QTRY_VERIFY(spin->hasFocus());
        // With the old text selected, the typed digits replace it instead of being added to it.
        spin->selectAll();
        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
        // Eleven digits, more than a 32-bit integer can hold (at most 2147483647). The refusal
        // therefore has to work on text that cannot be converted to an int at all.
        QTest::keyClicks(spin, QStringLiteral("99999999999"));
        QTest::keyClick(spin, Qt::Key_Tab);
        // The texts are copied before the hook is reset, and the checks then use the copy.
        const QStringList shown = MessageBoxHook::ShownTexts();
        MessageBoxHook::Reset();
        QCOMPARE(shown, QStringList{QStringLiteral("Integer is too large: it can be no larger than %1.").arg(spin->MaxValue())});
        QCOMPARE(spin->text(), before);
        QVERIFY(!frm.Touched());
        QCOMPARE(frm.windowTitle(), title);
        QVERIFY(!frm.btnSave->isEnabled());
    }

    void variableFolderSavedAsTyped()
    {
        TMainFrm frm;
        // A precondition of the test: APPDATA is offered because TKelvaneHives set it to a folder
        // that it had created.
        QVERIFY(frm.OfferedVariables().contains(QStringLiteral("APPDATA")));
        const QString text = QStringLiteral("%APPDATA%/Logs");
        frm.edtLogFilePath->setText(text);
        // Only the variable at the head is replaced; the tail "/Logs" stays as typed.
        QCOMPARE(frm.ExpandLogFilePath(), FHives->AppData() + QStringLiteral("/Logs"));
        QVERIFY(frm.chbVariables->isChecked());
        QCOMPARE(frm.cbVariables->currentText(), QStringLiteral("APPDATA"));
        QVERIFY(frm.btnCreateFolder->isEnabled());
        // The answer is queued before the save, since the question comes up inside SaveSettings.
        MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
        QVERIFY(frm.SaveSettings());
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 QStringList{QStringLiteral("The folder %1/Logs does not exist. Do you want to create it?")
                                 .arg(FHives->AppData())});
        // The expanded folder is the one created; the text is stored as typed.
        QVERIFY(QFileInfo(FHives->AppData() + QStringLiteral("/Logs")).isDir());
        QCOMPARE(TKelvaneHives::GetString(HKEY_CURRENT_USER, LogKey, QStringLiteral("LogFilePath")), text);
    }

    void refusedFolders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("variable not offered") << QStringLiteral("%NO_SUCH_QUOR_VARIABLE%/Logs");
        // The store and the programs that read it take the name as it stands: no such variable.
        QTest::newRow("offered variable in another case") << QStringLiteral("%appdata%/Logs");
        QTest::newRow("no root") << QStringLiteral("Logs");
        QTest::newRow("relative with dots") << QStringLiteral("../Logs");
    }
    void refusedFolders()
    {
        QFETCH(QString, text);
        TMainFrm frm;
        // The snapshot is taken after the window is built, because loading may write to the hive
        // by itself.
        const QByteArray before = TKelvaneHives::FileBytes(FHives->UserHive());
        frm.edtLogFilePath->setText(text);
        QVERIFY(!frm.SaveSettings());
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 QStringList{QStringLiteral("'%1' is not a valid folder name.").arg(text)});
        QCOMPARE(TKelvaneHives::FileBytes(FHives->UserHive()), before);
        QVERIFY(!frm.chbVariables->isChecked());
    }

    void missingFolderCreatedOnSaveCancelRefuses()
    {
        TMainFrm frm;
        // Neither "new" nor "new/logs" exists, so the creation has to make both levels.
        const QString folder = FHives->Path(QStringLiteral("new/logs"));
        frm.edtLogFilePath->setText(folder);
        const QByteArray before = TKelvaneHives::FileBytes(FHives->UserHive());
        MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
        QVERIFY(!frm.SaveSettings());
        QCOMPARE(TKelvaneHives::FileBytes(FHives->UserHive()), before);
        QVERIFY(!QFileInfo(folder).exists());
        // The refused save left the folder text in the edit. The second save asks the same
        // question again and goes through with OK.
        MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
        QVERIFY(frm.SaveSettings());
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(TKelvaneHives::GetString(HKEY_CURRENT_USER, LogKey, QStringLiteral("LogFilePath")), folder);
    }

    void missingFolderAtLoad_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("created");
        QTest::newRow("OK creates it") << int(QMessageBox::Ok) << true;
        QTest::newRow("Cancel stores the default folder") << int(QMessageBox::Cancel) << false;
    }
    void missingFolderAtLoad()
    {
        QFETCH(int, answer);
        QFETCH(bool, created);
        const QString missing = FHives->Path(QStringLiteral("gone/logs"));
        TKelvaneHives::PutString(HKEY_CURRENT_USER, LogKey, QStringLiteral("LogFilePath"), missing);
        // The question is asked while TMainFrm is being constructed, so the answer has to be
        // waiting before that.
        MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
        TMainFrm frm;
        QCOMPARE(MessageBoxHook::ShownTexts(),
                 QStringList{
                     QStringLiteral("The folder %1 does not exist. Do you want to create it?").arg(missing)});
        QCOMPARE(QFileInfo(missing).isDir(), created);
        // On Cancel the load itself stores the default folder, Quor below APPDATA, without a save.
        // This is why the window counts as unchanged below.
        const QString expected = created ? missing : FHives->AppData() + QStringLiteral("/Quor");
        QCOMPARE(TKelvaneHives::GetString(HKEY_CURRENT_USER, LogKey, QStringLiteral("LogFilePath")),
                 expected);
        QCOMPARE(frm.edtLogFilePath->text(), expected);
        QVERIFY(!frm.Touched());
    }

    void browsingUnderAVariableKeepsTheWholePath()
    {
        // A folder deeper than a hundred characters below the variable's folder.
        QString tail;
        // Pieces 0 to 9 have 17 characters and pieces 10 and 11 have 18, so the tail is 206
        // characters long.
        for (int i = 0; i < 12; ++i)
            tail += QStringLiteral("/level-%1-abcdefgh").arg(i);
        QVERIFY(QDir().mkpath(FHives->AppData() + tail));
        TMainFrm frm;
        frm.chbVariables->setChecked(true);
        // The index in OfferedVariables serves as the index in the list, so both have to keep the
        // same order.
        frm.cbVariables->setCurrentIndex(frm.OfferedVariables().indexOf(QStringLiteral("APPDATA")));
        // setChecked and setCurrentIndex do not emit clicked; the handler is called once both are
        // set and then finds APPDATA chosen.
        frm.chbVariablesClick();
        QCOMPARE(frm.edtLogFilePath->text(), QStringLiteral("%APPDATA%"));
        QCOMPARE(frm.dlbLogFilePath->Directory(), FHives->AppData());
        QVERIFY(frm.dlbLogFilePath->SetDirectory(FHives->AppData() + tail));
        QVERIFY(tail.size() > 100);
        QCOMPARE(frm.edtLogFilePath->text(), QStringLiteral("%APPDATA%") + tail);
        QCOMPARE(frm.ExpandLogFilePath(), FHives->AppData() + tail);
        // Leaving the variable's folder unchecks "Use variables" and shows the plain folder.
        QVERIFY(frm.dlbLogFilePath->SetDirectory(FHives->LogFolder()));
        QVERIFY(!frm.chbVariables->isChecked());
        QCOMPARE(frm.edtLogFilePath->text(), FHives->LogFolder());
    }

    void offeredVariablesAreExistingRootedFolders()
    {
        // One variable for each case: an existing folder, an absolute path that does not exist,
        // and a relative path. They are set before the window is built.
        qputenv("QUOR_TEST_FOLDER_VAR", FHives->LogFolder().toLocal8Bit());
        qputenv("QUOR_TEST_MISSING_VAR", FHives->Path(QStringLiteral("missing")).toLocal8Bit());
        qputenv("QUOR_TEST_RELATIVE_VAR", "logs");
        TMainFrm frm;
        const QStringList offered = frm.OfferedVariables();
        QVERIFY(offered.contains(QStringLiteral("QUOR_TEST_FOLDER_VAR")));
        QVERIFY(!offered.contains(QStringLiteral("QUOR_TEST_MISSING_VAR")));
        QVERIFY(!offered.contains(QStringLiteral("QUOR_TEST_RELATIVE_VAR")));
        // The environment belongs to the whole process, so variables left set would be seen by the
        // tests that follow.
        for (const char *name : {"QUOR_TEST_FOLDER_VAR", "QUOR_TEST_MISSING_VAR", "QUOR_TEST_RELATIVE_VAR"})
            qunsetenv(name);
    }

private:
    // Held by pointer so that each test gets a new temporary folder; empty between cleanup and the
    // next init.
    std::unique_ptr<TKelvaneHives> FHives;
};

// Supplies main with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(LogPageTest)
#include "logpage_qtest.moc"
