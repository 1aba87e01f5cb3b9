// The window "Chat entrances" inside Admin against the three test servers: the Active cell and the engine,
// the engine picker and the right behind it, the area change question, filling without marking, the mail
// checks, mandatory phrases and the text rule, and the copy dialog.
#include "channels/gui/chatentrancesfrm.h"

#include "channels/chatengine.h"
#include "channels/chatentrance.h"
#include "channels/gui/chatentrancecopyfrm.h"
#include "channels/gui/chatenginesfrm.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/windowtestbed.h"
#include "shell/core/colour.h"
#include "model/orgarea.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/gridframe.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Finds an entrance by its key, not by what a cell shows. The scan starts at row 1, and a row
// without an object, such as the blank last row, is passed over. The match is exact, letter case
// included. -1 means not found, so callers test for a result above 0 before they use the row.
int CeRowOfKey(TRQGridFrame *Grid, const QString &Key)
{
    for (int r = 1; r < Grid->RowCount(); ++r)
        if (TRQObject *o = Grid->RQObjects(r); o && o->DBName() == Key)
            return r;
    return -1;
}

// Edits a cell through its real editor: move there, open it, set the value, commit. A cell that
// opens neither a combo box nor a line edit keeps its value and nothing is reported, so the caller
// has to check the outcome.
void CeTypeInCell(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    // The cell is made current first because the tests then read CurrentEntrance(), which has to
    // be the entrance of this row.
    Grid->GoToCell(Col, Row);
    Grid->Edit(Col, Row);
    QWidget *ed = Grid->CurrentEditor();
    // findText() matches the whole text, letter case included. A text that is not in the list
    // gives -1, which clears the selection instead of failing.
    if (auto *cb = qobject_cast<QComboBox *>(ed))
        cb->setCurrentIndex(cb->findText(Text));
    else if (auto *le = qobject_cast<QLineEdit *>(ed))
        le->setText(Text);
    // setText() and setCurrentIndex() change the editor alone; committing is what ends the edit as
    // leaving the cell would.
    Grid->CommitEditor();
}

// Reads a field's warning from its background, the Base colour of its palette. The comparison is
// exact, so a change of the warning shade in the form has to be repeated here, or the checks for a
// warning fail and those for no warning pass unnoticed.
bool Warned(const QWidget *Control)
{
    return Control->palette().color(QPalette::Base) == QColor(255, 213, 215);
}

} // namespace

// The tests share one test bed but no data: Qt Test calls init() before and cleanup() after each
// of them. A test grants further rights, starts the bed, works on the form inside InWindow() and
// then reads the stored rows with SQL. A QVERIFY that fails inside the lambda leaves the lambda
// and not the test, so the checks after the window still run.
class TChatEntrancesFormTest : public QObject
{
    Q_OBJECT
    TWindowTestBed<TChatEntrancesForm> FBed{QStringLiteral("actChatEntrances")};

    TSpHost &Host() { return FBed.Host(); }
    bool InWindow(const std::function<void(TChatEntrancesForm &)> &Inside) { return FBed.InWindow(Inside); }
    // Gives the user 'admin' the right "own" on one object class, using the same text as name and
    // description. The tests call it before FBed.Start(), so the row is there when the session
    // begins. The name goes into the SQL as it stands and must hold no quote.
    void Grant(const QString &Function)
    {
        Host().Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, right_gui_description, "
                                   "object_class_name, object_class_gui_description) VALUES ('admin', 'own', 'Own', "
                                   "'%1', '%1')")
                        .arg(Function));
    }
    // Column is put into the statement as an SQL expression, so several columns can be read at
    // once: "is_active || ':' || chat_engine_name" gives "0:" for an inactive entrance without an
    // engine. Both arguments are filled in one pass, so a percent sign in the first is not taken
    // for a second place marker.
    QString Setting(const QString &Entrance, const QString &Column)
    {
        return FBed.Value(QStringLiteral("SELECT %1 FROM chat_entrance_setting WHERE entrance_desc = '%2'")
                              .arg(Column, Entrance));
    }
    // For tests that depend on focus moving between fields: focus events need an active window,
    // which show() alone does not promise. QVERIFY returns from this function alone, so a failure
    // here is recorded but the calling test goes on.
    static void Activate(QWidget &Form)
    {
        Form.show();
        QApplication::setActiveWindow(&Form);
        QVERIFY(QTest::qWaitForWindowActive(&Form));
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    // Writes the starting rows the tests count on. North holds 'Shop chat', active with the engine
    // 'web1', and 'Idle chat', active but without an engine. South holds 'South chat', which gets
    // no settings row. The right "chatEngine" is left out, so a test that needs the create-new
    // item has to grant it itself.
    void init()
    {
        QVERIFY(FBed.Begin());
        Grant(QStringLiteral("chatEntrance"));
        Host().Exec("INSERT INTO appsrv_user_area (agent_name, orgarea_name, org_gui_description) VALUES "
                    "('admin', 'nor', 'North'), ('admin', 'sou', 'South')");
        Host().Exec("INSERT INTO chat_engine (chat_engine_name, comment) VALUES ('web1', 'Public')");
        Host().Exec("INSERT INTO entrance (entrance_desc, orgarea_name, status, chat_entrance) VALUES "
                    "('Shop chat', 'nor', 'open', 1), ('Idle chat', 'nor', 'open', 1), ('South chat', 'sou', 'open', 1)");
        // The list counts in the tests rest on the entrances inserted above: one in South, and
        // three in North once 'Shop copy' has joined the two there.
        Host().Exec("DELETE FROM entrance WHERE entrance_desc = 'Web entrance'");
        // 'Idle chat' is stored as active with an empty engine name, the pair that the test of the
        // Active cell starts from.
        Host().Exec("INSERT INTO chat_entrance_setting (entrance_desc, is_active, chat_engine_name) VALUES "
                    "('Shop chat', 1, 'web1'), ('Idle chat', 1, '')");
        // The positions give the grid rows: the mandatory 'greeting' stands in row 1 of the
        // phrases and the optional 'bye', sent by 'system', in row 2.
        Host().Exec("INSERT INTO chat_phrase_config (phrase_name, phrase_gui_description, sender, mandatory, position) "
                    "VALUES ('greeting', 'Greeting', 'agent', 1, 1), ('bye', 'Farewell', 'system', 0, 2)");
        Host().Exec("INSERT INTO chat_message_config (message_name, message_gui_description, mandatory, position) "
                    "VALUES ('queued', 'In queue', 1, 1)");
        // The two North entrances have different greetings, 'Welcome' and 'Hi', so a grid that
        // still shows the previous entrance's text is noticed.
        Host().Exec("INSERT INTO chat_entrance_phrase (entrance_desc, phrase_name, phrase_text) VALUES "
                    "('', 'greeting', 'Hello'), ('Shop chat', 'greeting', 'Welcome'), ('Idle chat', 'greeting', 'Hi')");
    }
    // Qt Test calls this after a failed test too, so faults and rows of one test do not reach the
    // next.
    void cleanup()
    {
        Host().ClearFaults();
        FBed.EndChecked();
    }

    // 'Idle chat' goes from no engine to 'web1' and back. The Active cell follows from grayed to
    // checked to grayed without being clicked, and what OK stores shows which state counted.
    void engineDecidesTheActiveCell()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TChatEntrancesForm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            QCOMPARE(form.windowTitle(), QStringLiteral("Chat entrances"));
            const int idle = CeRowOfKey(form.rqgEntrances, "Idle chat");
            QVERIFY(idle > 0);
            QCOMPARE(form.rqgEntrances->CheckState(ecActive, idle), cbGrayed);
            QVERIFY(!form.rqgEntrances->IsCellEditable(ecActive, idle));
            // DoValidateCell() answers through its reference argument. Starting from vsNormal
            // makes sure that vsInvalid comes from the call.
            TValueState state = vsNormal;
            form.rqgEntrances->DoValidateCell(ecEngine, idle, state);
            QCOMPARE(state, vsInvalid);
            CeTypeInCell(form.rqgEntrances, ecEngine, idle, QStringLiteral("web1"));
            // The cell comes up checked because the entrance was stored with is_active 1; the
            // missing engine had merely covered that.
            QCOMPARE(form.rqgEntrances->CheckState(ecActive, idle), cbChecked);
            CeTypeInCell(form.rqgEntrances, ecEngine, idle, QString());
            QCOMPARE(form.rqgEntrances->CheckState(ecActive, idle), cbGrayed);
            // init() grants "chatEntrance" but not "chatEngine", so the picker's entry must be
            // missing from the list and not just refuse to work.
            QVERIFY2(!form.CanCreateEngines(), "no create-new item without the right");
            QCOMPARE(form.cbEngine->findText(ChatEngineCreateNewText()), -1);
            form.btnOK->click();
        }));
        // The row started with is_active 1. Saved without an engine it holds 0 and an empty name,
        // which the expression joins to "0:".
        QCOMPARE(Setting(QStringLiteral("Idle chat"), QStringLiteral("is_active || ':' || chat_engine_name")),
                 QStringLiteral("0:"));
    }

    // Opens the engine window from the cell twice, first cancelled and then confirmed.
    // RunInModal() takes the action that opens the dialog and the steps to run inside it, since
    // the opening call does not return before the dialog is closed.
    void pickerMakesTheEngine()
    {
        Grant(QStringLiteral("chatEngine"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TChatEntrancesForm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // Above 0 means that the item is there and is not the first of the list.
            QVERIFY(form.cbEngine->findText(ChatEngineCreateNewText()) > 0);
            const int shop = CeRowOfKey(form.rqgEntrances, "Shop chat");
            // Cancelled: the engine stays.
            QVERIFY(RunInModal<TChatEnginesFrm>(
                [&] { CeTypeInCell(form.rqgEntrances, ecEngine, shop, ChatEngineCreateNewText()); },
                [&](TChatEnginesFrm &picker) { picker.btnCancel->click(); }));
            // The create-new text was chosen in the cell, yet it must not stay as the engine:
            // after Cancel the entrance has 'web1' again.
            QCOMPARE(TRQObject::SafeDBName(form.CurrentEntrance()->Engine()), QStringLiteral("web1"));
            // OK: the engine typed there is saved on the server and assigned.
            QVERIFY(RunInModal<TChatEnginesFrm>(
                [&] { CeTypeInCell(form.rqgEntrances, ecEngine, shop, ChatEngineCreateNewText()); },
                [&](TChatEnginesFrm &picker) {
                    // Waits until the picker has opened its editor on the name cell; without the
                    // wait the text could be set before there is an edit to commit. The cast gives
                    // both sides the same pointer type, which QCOMPARE asks for.
                    QTRY_COMPARE(picker.rqgEngines->CurrentEditor(),
                                 static_cast<QWidget *>(picker.edtChatEngingeName));
                    picker.edtChatEngingeName->setText(QStringLiteral("fresh"));
                    picker.rqgEngines->CommitEditor();
                    picker.btnOK->click();
                }));
            // Read while the entrance form is still open and before its own OK, so the row can
            // only come from the picker's save.
            QCOMPARE(FBed.Value("SELECT COUNT(*) FROM chat_engine WHERE chat_engine_name = 'fresh'"),
                     QStringLiteral("1"));
            QCOMPARE(TRQObject::SafeDBName(form.CurrentEntrance()->Engine()), QStringLiteral("fresh"));
            QCOMPARE(form.rqgEntrances->Cells(ecEngine, shop), QStringLiteral("fresh"));
            // The open form's list must have taken in the new engine too, or the cell would name
            // an engine that cannot be picked.
            QVERIFY(form.cbEngine->findText(QStringLiteral("fresh")) > 0);
            form.btnOK->click();
        }));
        // The engine row was stored by the picker, but its assignment to the entrance is stored by
        // the form's OK.
        QCOMPARE(Setting(QStringLiteral("Shop chat"), QStringLiteral("chat_engine_name")), QStringLiteral("fresh"));
    }

    // The create-new item, the list's last, opens the picker as it is chosen, not when the cell is left.
    void theLastItemTakesEffectAtOnce()
    {
        Grant(QStringLiteral("chatEngine"));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TChatEntrancesForm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            const int shop = CeRowOfKey(form.rqgEntrances, "Shop chat");
            form.rqgEntrances->GoToCell(ecEngine, shop);
            form.rqgEntrances->Edit(ecEngine, shop);
            // The End key below is sent to cbEngine, so the combo box must really be the open
            // editor.
            QCOMPARE(form.rqgEntrances->CurrentEditor(), static_cast<QWidget *>(form.cbEngine));
            // End moves a closed combo box to its last item. CeTypeInCell() is not used here
            // because it commits the editor, and the picker has to open without that.
            QVERIFY(RunInModal<TChatEnginesFrm>([&] { QTest::keyClick(form.cbEngine, Qt::Key_End); },
                                                [&](TChatEnginesFrm &picker) { picker.btnCancel->click(); }));
            // The editor must be gone after the picker closes, or the create-new text would still
            // stand in an open cell and could be committed later.
            QVERIFY(!form.rqgEntrances->CurrentEditor());
            QCOMPARE(TRQObject::SafeDBName(form.CurrentEntrance()->Engine()), QStringLiteral("web1"));
        }));
    }

    // A new entrance is pending when the area is changed twice: Cancel has to keep both the area
    // and the entrance, No has to drop the entrance and load the other area.
    void areaChangeAsksFirst()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TChatEntrancesForm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            // The last row is the blank one; a name typed there makes a new entrance.
            CeTypeInCell(form.rqgEntrances, ecName, form.rqgEntrances->RowCount() - 1, QStringLiteral("New chat"));
            QVERIFY(CeRowOfKey(form.rqgEntrances, "New chat") > 0);
            // The answer is set beforehand because the question is asked, and answered, inside
            // ChooseArea().
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            // The filter itself has to go back to North, or it would name an area whose entrances
            // are not the ones in the grid.
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("nor"));
            QVERIFY(CeRowOfKey(form.rqgEntrances, "New chat") > 0);
            MessageBoxHook::SetNextAnswers({QMessageBox::No});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("sou"));
            QVERIFY(CeRowOfKey(form.rqgEntrances, "South chat") > 0);
            // Just 'South chat': the dropped 'New chat' was not carried over into the new list.
            QCOMPARE(form.List()->Count(), 1);
        }));
        // value(0) gives an empty text when no box was shown, so a missing question fails the
        // comparison instead of reading past the list.
        QCOMPARE(MessageBoxHook::ShownTexts().value(0), QStringLiteral("Do you want to save?"));
        QCOMPARE(FBed.Value("SELECT COUNT(*) FROM entrance WHERE entrance_desc = 'New chat'"), QStringLiteral("0"));
    }

    // A name taken on the blank row shows the new entrance's details as it is taken, before anything else
    // runs: the area question asked next stands before the window as it stays after Cancel.
    void anEntranceMadeOnTheBlankRowIsShownAtOnce()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TChatEntrancesForm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            CeTypeInCell(form.rqgEntrances, ecName, form.rqgEntrances->RowCount() - 1, QStringLiteral("New chat"));
            // Checked right after the cell is committed and before any events are processed, so
            // details filled by a delayed call would be caught here.
            QVERIFY(form.CurrentEntrance() && form.CurrentEntrance()->DBName() == QLatin1String("New chat"));
            QCOMPARE(form.rqgPhrases->Cells(0, 1), QStringLiteral("Greeting"));
            QCOMPARE(form.rqgMessages->Cells(0, 1), QStringLiteral("In queue"));
            QVERIFY(form.rqgPhrases->isEnabled() && form.memMessageText->isEnabled());
            // The row counts from before the question are the measure for the comparison after
            // Cancel: no phrase or message row may be added or lost.
            const int phrases = form.rqgPhrases->RowCount();
            const int messages = form.rqgMessages->RowCount();
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            ChooseArea(form.AreaFilter, QStringLiteral("South"));
            // Lets a refresh that is still queued run first, so the checks below see the window in
            // its settled state.
            QCoreApplication::processEvents();
            QCOMPARE(form.AreaFilter->OrgArea()->DBName(), QStringLiteral("nor"));
            QCOMPARE(form.CurrentEntrance()->DBName(), QStringLiteral("New chat"));
            QCOMPARE(form.rqgPhrases->RowCount(), phrases);
            QCOMPARE(form.rqgMessages->RowCount(), messages);
        }));
        QCOMPARE(MessageBoxHook::ShownTexts().value(0), QStringLiteral("Do you want to save?"));
    }

    // Selecting an entrance fills the phrases, messages and fields, and those edits must not count
    // as changes. Otherwise looking at an entrance would make OK write it or a question appear.
    void fillingMarksNothing()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TChatEntrancesForm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.rqgEntrances->GoToCell(ecName, CeRowOfKey(form.rqgEntrances, "Shop chat"));
            QCOMPARE(form.rqgPhrases->Cells(2, 1), QStringLiteral("Welcome"));
            QCOMPARE(form.rqgPhrases->Cells(1, 2), QStringLiteral("system"));
            // Going away and back fills the details twice more, once for an entrance other than
            // the first one shown.
            form.rqgEntrances->GoToCell(ecName, CeRowOfKey(form.rqgEntrances, "Idle chat"));
            form.rqgEntrances->GoToCell(ecName, CeRowOfKey(form.rqgEntrances, "Shop chat"));
            for (int i = 0; i < form.List()->Count(); ++i)
                QVERIFY2(form.List()->GetItem(i)->IsSaved(), qPrintable(form.List()->GetItem(i)->DBName()));
            // Drops the calls made while loading, so that the log holds what OK and closing cause.
            Host().ClearCallLog();
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList());
        // Calls whose name starts with "ChatEntrance" may be reads, recognised by "Get" in the
        // name; one without it would be a write although nothing was changed. Calls with other
        // names are not judged.
        for (const QString &c : Host().CallLog())
            QVERIFY2(!c.startsWith(QLatin1String("ChatEntrance")) || c.contains(QLatin1String("Get")), qPrintable(c));
    }

    // The same wrong values are looked at with the mail request off, on and off again. setText()
    // sends no editingFinished, so the colour has to follow the text itself and not wait until the
    // field is left.
    void mailChecksOnlyWhileEnabled()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TChatEntrancesForm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.rqgEntrances->GoToCell(ecName, CeRowOfKey(form.rqgEntrances, "Shop chat"));
            form.edtMailSender->setText(QStringLiteral("not-an-address"));
            QVERIFY(!Warned(form.edtMailSender));
            QVERIFY(!Warned(form.edtMailSubject));
            // click() switches the box over: this first click turns the request on, the one
            // further down turns it off again.
            form.chMailRequest->click();
            QVERIFY(Warned(form.edtMailSender));
            QCOMPARE(form.edtMailSender->toolTip(), QStringLiteral("Invalid email address syntax."));
            // The subject was never filled, so switching the request on must check both fields and
            // not just the one edited last.
            QVERIFY(Warned(form.edtMailSubject));
            QCOMPARE(form.edtMailSubject->toolTip(), QStringLiteral("Email subject cannot be left blank"));
            form.edtMailSender->setText(QStringLiteral("chat@north.example"));
            form.edtMailSubject->setText(QStringLiteral("Your chat"));
            QVERIFY(!Warned(form.edtMailSender) && !Warned(form.edtMailSubject));
            form.edtMailSender->setText(QStringLiteral("x"));
            QVERIFY(Warned(form.edtMailSender));
            form.chMailRequest->click();
            QVERIFY(!Warned(form.edtMailSender));
            // The tooltip has to go with the colour, or a field without a warning would still
            // explain an error.
            QCOMPARE(form.edtMailSender->toolTip(), QString());
            QVERIFY(!form.CurrentEntrance()->EmailRequest());
        }));
    }

    // Two rules for the phrase memo, both applied as it loses focus: a forbidden character is
    // refused with a question, while an empty mandatory phrase is marked but may be saved.
    void mandatoryPhraseAndTextRule()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TChatEntrancesForm &form) {
            Activate(form);
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            const int shop = CeRowOfKey(form.rqgEntrances, "Shop chat");
            form.rqgEntrances->GoToCell(ecName, shop);
            // Row 1 is the mandatory greeting and column 2 its text; the memo edits the phrase of
            // the current row.
            form.rqgPhrases->GoToCell(2, 1);
            QCOMPARE(form.memPhraseText->toPlainText(), QStringLiteral("Welcome"));
            // A control character: refused with the rule's message; Cancel restores the text.
            form.memPhraseText->setFocus();
            form.memPhraseText->setPlainText(QStringLiteral("Bell\x07"));
            // Has to come before the focus moves, since the message appears within setFocus() on
            // the next field.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            form.edtMailSubject->setFocus();
            // Positions count from 1: "Bell" takes 1 to 4, so the control character is at 5.
            QCOMPARE(MessageBoxHook::ShownTexts().value(0), QStringLiteral("Character \"\x07\" at position 5 is not allowed."));
            QCOMPARE(form.memPhraseText->toPlainText(), QStringLiteral("Welcome"));
            QCOMPARE(form.rqgPhrases->Cells(2, 1), QStringLiteral("Welcome"));
            // An empty mandatory phrase: the memo coloured, the cells flagged, and the save still goes.
            form.memPhraseText->setFocus();
            // Two blanks count as empty for the mandatory check, though the text itself is not
            // trimmed.
            form.memPhraseText->setPlainText(QStringLiteral("  "));
            form.edtMailSubject->setFocus();
            QVERIFY(Warned(form.memPhraseText));
            TValueState state = vsNormal;
            form.rqgPhrases->DoValidateCell(2, 1, state);
            QCOMPARE(state, vsInvalid);
            // The assignment inside the call resets state first and passes the same variable on,
            // so the vsInvalid of the phrase cell cannot be mistaken for that of the entrance
            // cell.
            form.rqgEntrances->DoValidateCell(ecName, shop, state = vsNormal);
            QCOMPARE(state, vsInvalid);
            form.btnOK->click();
            QVERIFY(!form.isVisible());
        }));
        // The two blanks arrive in the database as typed, which shows that the warning did not
        // stop or change the save.
        QCOMPARE(FBed.Value("SELECT phrase_text FROM chat_entrance_phrase WHERE entrance_desc = 'Shop chat' AND "
                            "phrase_name = 'greeting'"),
                 QStringLiteral("  "));
    }

    // A copy under a free name joins the list and is stored with its phrases. One under a name
    // already in use gets past the dialog and is refused afterwards.
    void copyDialogAndRefusedCopy()
    {
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TChatEntrancesForm &form) {
            form.show();
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.rqgEntrances->GoToCell(ecName, CeRowOfKey(form.rqgEntrances, "Shop chat"));
            // The dialog's OK follows the name check.
            QVERIFY(RunInModal<TChatEntranceCopy>([&] { form.CopyCurrent(); },
                                                  [&](TChatEntranceCopy &dialog) {
                                                      QCOMPARE(dialog.windowTitle(),
                                                               QStringLiteral("Copying of Shop chat"));
                                                      QCOMPARE(dialog.edtName->text(), QStringLiteral("Shop chat"));
                                                      // The dialog starts with the source's own name,
                                                      // which cannot serve for the copy, so OK stays off
                                                      // until the name is changed.
                                                      QVERIFY(!dialog.btnOK->isEnabled());
                                                      dialog.edtName->setText(QString());
                                                      QVERIFY(!dialog.btnOK->isEnabled());
                                                      QVERIFY(!dialog.edtName->toolTip().isEmpty());
                                                      dialog.edtName->setText(QStringLiteral("Shop copy"));
                                                      QVERIFY(dialog.btnOK->isEnabled());
                                                      dialog.btnOK->click();
                                                  }));
            QVERIFY(CeRowOfKey(form.rqgEntrances, "Shop copy") > 0);
            // 'Shop chat', 'Idle chat' and the copy.
            QCOMPARE(form.List()->Count(), 3);
            // A taken name: the message, the list unchanged.
            QVERIFY(RunInModal<TChatEntranceCopy>([&] { form.CopyCurrent(); },
                                                  [&](TChatEntranceCopy &dialog) {
                                                      dialog.edtName->setText(QStringLiteral("Idle chat"));
                                                      // click() does nothing on a disabled button, so the
                                                      // message checked below also shows that the dialog
                                                      // itself accepted this name.
                                                      dialog.btnOK->click();
                                                  }));
            QCOMPARE(form.List()->Count(), 3);
        }));
        const QString shown = MessageBoxHook::ShownTexts().value(0);
        QVERIFY2(shown.startsWith(QStringLiteral("Failed to create Chat entrance \"Idle chat\" (class TChatEntrance). "
                                                 "Error: \"")),
                 qPrintable(shown));
        // The server's reason for a taken name, read from the copy's own table.
        QVERIFY2(shown.contains(QStringLiteral("The name already exists.")), qPrintable(shown));
        // The phrase text of the source went along with the copy, not just the entrance row.
        QCOMPARE(FBed.Value("SELECT phrase_text FROM chat_entrance_phrase WHERE entrance_desc = 'Shop copy'"),
                 QStringLiteral("Welcome"));
    }

    // Writes pictures of the window and the copy dialog, and runs only when the environment
    // variable names a directory; otherwise it is skipped and not counted as passed.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("QUOR_SCREENSHOT_DIR is not set");
        InstallPaletteColorResolver();
        BuildGridColourTables();
        // The rows from init() are removed before the demo data is loaded, so the pictures show
        // the demo entrances and the two sets cannot meet on the same key.
        Host().Exec("DELETE FROM entrance");
        Host().Exec("DELETE FROM chat_entrance_setting");
        Host().Exec("DELETE FROM chat_entrance_phrase");
        Host().Exec("DELETE FROM chat_phrase_config");
        Host().Exec("DELETE FROM chat_message_config");
        Host().Exec("DELETE FROM chat_engine");
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QVERIFY(InWindow([&](TChatEntrancesForm &form) {
            form.resize(980, 780);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            ChooseArea(form.AreaFilter, QStringLiteral("North"));
            form.rqgEntrances->GoToCell(ecName, CeRowOfKey(form.rqgEntrances, "Web shop"));
            form.rqgPhrases->GoToCell(2, 1);
            form.rqgMessages->GoToCell(1, 1);
            // Works off the pending paint and layout events, so the picture shows the rows just
            // selected.
            QCoreApplication::processEvents();
            QVERIFY(form.grab().toImage().save(QDir(dir).filePath("chat-entrances.png"), "PNG"));
            QVERIFY(RunInModal<TChatEntranceCopy>([&] { form.CopyCurrent(); },
                                                  [&](TChatEntranceCopy &dialog) {
                                                      dialog.edtName->setText(QStringLiteral("Web shop 2"));
                                                      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
                                                      QCoreApplication::processEvents();
                                                      QVERIFY(dialog.grab().toImage().save(
                                                          QDir(dir).filePath("chat-entrance-copy.png"), "PNG"));
                                                      // Cancel leaves the list as it was; the dialog was
                                                      // opened for its picture.
                                                      dialog.btnCancel->click();
                                                  }));
        }));
    }
};

// Makes a main() with the application object that widgets need. The .moc file is included because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TChatEntrancesFormTest)
#include "chatentrancesfrm_admin_qtest.moc"
