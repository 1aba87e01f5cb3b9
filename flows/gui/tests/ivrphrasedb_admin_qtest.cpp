// The phrase database window opened with the flow editor's Phrases button in Admin against the test
// servers: the view right, deleting, renaming, the references and their links, Cancel and OK, a refused
// save and the delayed reading of references; the phrase frame's Phrase-DB button and the item frame's
// Edit button choosing in it.
#include "flowwindow_helper.h"
#include "objecteditor_helper.h"
#include "phraseplayer_helper.h"

#include "base/gui/messagedialogs.h"
#include "flows/dialogflow.h"
#include "flows/gui/ivritemeditorframe.h"
#include "flows/gui/ivrphrasedbform.h"
#include "flows/gui/phraseframe.h"
#include "flows/menuobject.h"
#include "flows/phrase.h"
#include "shell/kit/listeditor.h"
#include "testserver/gateway.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// Drives the phrase window as a user would, through the real flow editor, and then compares what
// the grid shows with the calls and rows on the test servers. A test first grants a right with
// Start and then opens the window through InPhraseDB, whose callback runs while the window is
// modal; server counts and stored values are mostly compared after it closes. A failed QVERIFY
// inside a callback leaves that callback and not the test function. Changes pass from the grid to
// a phrase item and, for renames, descriptions and deletions, to the server when OK is clicked.
class TIvrPhraseDBAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;
    TPhraseTestFakes Fakes;
    // A reference into Fakes, so Fakes must stay declared above it: members are initialised in the
    // order of their declaration.
    TPhraseDialogAnswers &Answers = Fakes.Answers;

    // Reads a running count of calls to one stored procedure. Where opening the window may itself
    // call the procedure, a test keeps an earlier reading and compares the difference.
    int Calls(const char *Name) { return Bed.Servers->Host().CallCount(QString::fromLatin1(Name)); }
    // Asks the server's database and not the window, so it shows what was really saved. A phrase
    // that is gone reads as an empty string, which the deletion test uses for phrase 5.
    QString Stored(int Id)
    {
        return Bed.Value(
            QStringLiteral("SELECT phrase_name FROM phrase_directory WHERE phrase_id = %1").arg(Id));
    }
    bool Start(const QString &Right)
    {
        // The right is put in place before the bed starts. Fixture rows that a test adds by SQL,
        // as in the deletion test, also go in before this call.
        GrantDialogueFlows(Bed, Right);
        return Bed.Start();
    }
    // The window from the Phrases button.
    bool InPhraseDB(const std::function<void(TIvrPhraseDBForm &, TDialogueFrm &)> &Inside)
    {
        // Stays false until RunInModal reports the phrase window, so the result is true when both
        // the flow editor and the phrase window were opened. Callers wrap the call in QVERIFY,
        // otherwise a window that never appeared would let the checks in the callback pass unrun.
        bool opened = false;
        const bool frm = Bed.InWindow([&](TDialogueFrm &Form) {
            opened = RunInModal<TIvrPhraseDBForm>([&] { Form.btnPhrases->click(); },
                                                  [&](TIvrPhraseDBForm &Dlg) { Inside(Dlg, Form); });
        });
        return frm && opened;
    }
    // Looks in column 2, the phrase's name. Row 0 is the header, so a caller that must be sure of
    // a hit checks for a row greater than 0.
    static int RowNamed(TIvrPhraseDBForm &Dlg, const QString &Name)
    {
        return GridRowOf(*Dlg.rqgPhrases, 2, Name);
    }
    // Types Text into the name cell of Row and leaves the editor.
    static bool TypeName(TIvrPhraseDBForm &Dlg, int Row, const QString &Text)
    {
        // The cell is made current first, then its editor is opened. A cell that opens no line
        // edit gives false here, before anything is typed.
        Dlg.rqgPhrases->GoToCell(2, Row);
        Dlg.rqgPhrases->Edit(2, Row);
        auto *edit = qobject_cast<QLineEdit *>(Dlg.rqgPhrases->CurrentEditor());
        if (!edit)
            return false;
        // Selecting the old name makes the typed text replace it; without this the keys would be
        // added to what the cell already holds.
        edit->selectAll();
        QTest::keyClicks(edit, Text);
        // Commits and then lets queued events run, so that the grid has settled before the caller
        // looks at it. The true returned below means the text was typed and committed, not that
        // the name was accepted: typing a name already taken also returns true, and the cell then
        // shows the old name again.
        Dlg.rqgPhrases->CommitEditor();
        QCoreApplication::processEvents();
        return true;
    }

private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init()
    {
        Fakes.Install();
        QVERIFY(Bed.Begin());
    }
    void cleanup()
    {
        // Undoes init in reverse: the bed ends while the fakes are still installed, and they go
        // last.
        Bed.EndChecked();
        TPhraseTestFakes::Uninstall();
    }

    // The view right: no Add, Delete or OK, no blank row, no editing; playing and saving still work.
    void theViewRightOnlyShows()
    {
        QVERIFY(Start(QStringLiteral("view")));
        QTemporaryDir files;
        QVERIFY(InPhraseDB([&](TIvrPhraseDBForm &Dlg, TDialogueFrm &) {
            QCOMPARE(Dlg.windowTitle(), QStringLiteral("Phrase-database"));
            QCOMPARE(HelpKeyword(&Dlg), QStringLiteral("DlgPhraseDB"));
            QCOMPARE(Dlg.minimumSize(), QSize(430, 180));
            QVERIFY(!Dlg.btnAdd->isVisible());
            QVERIFY(!Dlg.btnDel->isVisible());
            QVERIFY(!Dlg.btnOK->isVisible());
            QVERIFY(!Dlg.fmePhrase->btnPhraseDB->isVisible());
            const int welcome = RowNamed(Dlg, QStringLiteral("Welcome"));
            QVERIFY(welcome > 0);
            // With the view right the last row is a phrase. In the tests with the modify right the
            // same index, RowCount() - 1, is the blank row on which a new phrase is typed.
            QVERIFY(!Dlg.rqgPhrases->RowIsBlank(Dlg.rqgPhrases->RowCount() - 1));
            // Columns 2 and 5 are the name and the audio file, the two through which other tests
            // change a phrase from the grid.
            QVERIFY(!Dlg.rqgPhrases->IsCellEditable(2, welcome));
            QVERIFY(!Dlg.rqgPhrases->IsCellEditable(5, welcome));
            QVERIFY(Dlg.memDescription->isReadOnly());
            Dlg.rqgPhrases->GoToCell(2, welcome);
            // The phrase frame gets the row's item as soon as the row becomes current. No timer
            // handler is run here, unlike for the references list, which waits for the selection
            // delay.
            QCOMPARE(Dlg.fmePhrase->GetIvrItem()->GuiName(), QStringLiteral("Welcome"));
            QVERIFY(Dlg.fmePhrase->btnPlay->isEnabled());
            Dlg.fmePhrase->btnPlay->click();
            QCOMPARE(TFakePhrasePlayer::Players().last()->State(), ppsPlaying);
            TFakePhrasePlayer::Players().last()->End();
            // The path has to be set before Save is clicked, because the fake answers the file
            // question during the click. It lies in the temporary directory, which outlives the
            // callback and removes the file at the end of the test.
            Answers.File = files.filePath(QStringLiteral("w.vox"));
            Dlg.fmePhrase->btnSave->click();
            QVERIFY(QFileInfo::exists(Answers.File));
        }));
        QCOMPARE(Calls("RQUpdPhraseDirectory_2"), 0);
    }

    // An item in use cannot be deleted; an unused one can, and OK deletes it on the server. The references
    // are links, one in a hidden flow only while the flow editor shows hidden flows.
    void deletingAndTheReferences()
    {
        // Gives phrase 3, the \"Closed notice\", a second user in flow 5, which the references
        // list shows as \"Night service\". It is inserted before Start so that it is there when
        // the editor reads its data.
        Bed.Servers->Host().Exec(QStringLiteral(
            "INSERT INTO input_phrase (dialog_flow_id, dialog_object_id, input_phrase_id, input_phrase_name, "
            "phrase_enabled, phrase_id, source_phrase_file) VALUES (5, 4, 46, 'Night notice', 1, 3, "
            "'closed.wav')"));
        QVERIFY(Start(QStringLiteral("own")));
        // Both passes run on one started bed and the same data. The first one leaves the phrases
        // as they were, so the second finds \"Unused prompt\" still present and can delete it.
        for (bool showHidden : {false, true}) {
            QVERIFY(InPhraseDB([&](TIvrPhraseDBForm &Dlg, TDialogueFrm &Form) {
                Form.pmiShowHidden->setChecked(showHidden);
                const int menu = RowNamed(Dlg, QStringLiteral("Menu prompt"));
                Dlg.rqgPhrases->GoToCell(2, menu);
                // Runs the timer's handler directly instead of waiting for the delay; the
                // references of the current row are in the grid when it returns.
                Dlg.tmrSelDelayTimer();
                QVERIFY(!Dlg.btnDel->isEnabled());
                // Each text names a flow and an object before the colon and a slot after it: 1.9:2
                // is in object 9 of flow 1, the menu that a later test finds with FindObject(1,
                // 9).
                QCOMPARE(GridColumnTexts(*Dlg.rqgRefs, 2), QStringList({"1.9:2", "1.10:2", "4.2:1"}));
                QVERIFY(Dlg.rqgRefs->IsLiveLink(2, 1));
                // Calls the grid's deletion past the disabled button, so the refusal for a phrase
                // in use has to hold in the grid too and not just in the button's state.
                Dlg.rqgPhrases->StdDel();
                QVERIFY(!Dlg.GetIvrItem()->IsDeleted());

                const int closed = RowNamed(Dlg, QStringLiteral("Closed notice"));
                Dlg.rqgPhrases->GoToCell(2, closed);
                Dlg.tmrSelDelayTimer();
                const int night = GridRowOf(*Dlg.rqgRefs, 1, QStringLiteral("Input"));
                QStringList flows = GridColumnTexts(*Dlg.rqgRefs, 0);
                QVERIFY2(flows.contains(QStringLiteral("Night service")), qPrintable(flows.join(',')));
                const int row = GridRowOf(*Dlg.rqgRefs, 0, QStringLiteral("Night service"));
                (void)night;
                // For the hidden flow's row, being a live link and beginning with the character
                // 0x200D exclude each other: the first holds while hidden flows are shown, the
                // second while they are not.
                QCOMPARE(Dlg.rqgRefs->IsLiveLink(2, row), showHidden);
                QCOMPARE(Dlg.rqgRefs->Cells(2, row).startsWith(QChar(0x200D)), !showHidden);
                // Column 3 is the phrase's reference count and must equal the rows of the
                // references grid less its header. The hidden flow's reference counts in both
                // passes, so the number does not depend on the menu setting: the menu's 1.9:3 and
                // the inserted slot make 3 rows, less the header 2.
                QCOMPARE(Dlg.rqgPhrases->Cells(3, closed), QString::number(Dlg.rqgRefs->RowCount() - 1));

                const int unused = RowNamed(Dlg, QStringLiteral("Unused prompt"));
                Dlg.rqgPhrases->GoToCell(2, unused);
                QVERIFY(Dlg.btnDel->isEnabled());
                // Leaves the callback, not the loop: the first pass ends here with nothing marked
                // for deletion.
                if (!showHidden)
                    return;
                // The answer is queued before the click, since the confirmation is asked and
                // answered while the click is still running.
                MessageBoxHook::SetNextAnswers({QMessageBox::Yes});
                Dlg.btnDel->click();
                // Delete marks the item and empties the phrase frame. The window stays open, and
                // the button goes off because the marked item cannot be deleted a second time.
                QVERIFY(Dlg.GetIvrItem()->IsDeleted());
                QVERIFY(!Dlg.btnDel->isEnabled());
                QVERIFY(!Dlg.fmePhrase->GetIvrItem());
                Dlg.btnOK->click();
                QVERIFY(!Dlg.isVisible());
            }));
        }
        QCOMPARE(Stored(5), QString());
        // One call for both passes together: the first pass, with its refused StdDel, must not
        // have reached the server.
        QCOMPARE(Calls("RQDelPhraseDirectory_2"), 1);
    }

    // Renaming to another item's name is refused and the old name stays; Cancel restores the stored names;
    // OK sends the renames and the description in one batch.
    void renamingCancelAndOk()
    {
        QVERIFY(Start(QStringLiteral("modify")));
        QVERIFY(InPhraseDB([&](TIvrPhraseDBForm &Dlg, TDialogueFrm &) {
            const int welcome = RowNamed(Dlg, QStringLiteral("Welcome"));
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            // The lower-case \"menu prompt\" collides with the stored \"Menu prompt\", so names
            // are compared without regard to case. The Cancel queued above answers the message.
            QVERIFY(TypeName(Dlg, welcome, QStringLiteral("menu prompt")));
            QCOMPARE(MessageBoxHook::ShownTexts(), QStringList({"A phrase with that name already exists"}));
            QCOMPARE(Dlg.rqgPhrases->Cells(2, welcome), QStringLiteral("Welcome"));
            QVERIFY(TypeName(Dlg, welcome, QStringLiteral("Hello")));
            QCOMPARE(Dlg.rqgPhrases->Cells(2, welcome), QStringLiteral("Hello"));
            // \"Hello\" was accepted in the grid, but closing by reject must not send it; the
            // count of 0 after the window shows that.
            Dlg.reject();
        }));
        QCOMPARE(Calls("RQUpdPhraseDirectory_2"), 0);
        // Despite its name this holds the number of directory reads so far, taken before the
        // second window opens. The later check asks for more than that, not for an exact number.
        const int batches = Calls("RQGetPhraseDirectory_2");
        QVERIFY(InPhraseDB([&](TIvrPhraseDBForm &Dlg, TDialogueFrm &) {
            QVERIFY(RowNamed(Dlg, QStringLiteral("Welcome")) > 0);
            QVERIFY(TypeName(Dlg, RowNamed(Dlg, QStringLiteral("Welcome")), QStringLiteral("Hello")));
            QVERIFY(TypeName(Dlg, RowNamed(Dlg, QStringLiteral("Menu prompt")), QStringLiteral("Choices")));
            Dlg.memDescription->setPlainText(QStringLiteral("What the menu offers"));
            // Called by hand because setPlainText moves no focus, so the memo is never left. This
            // handler is the step that hands the text over to the item.
            Dlg.memDescriptionExit();
            Dlg.btnOK->click();
            QVERIFY(!Dlg.isVisible());
        }));
        QVERIFY(Calls("RQGetPhraseDirectory_2") > batches);
        // Three changes make two calls, one for each changed phrase: \"Hello\" for phrase 1, and
        // \"Choices\" together with the new description for phrase 2.
        QCOMPARE(Calls("RQUpdPhraseDirectory_2"), 2);
        // Both in one request.
        QList<QStringList> sent;
        // Collects the procedure list of each request that contains an update. Two separate
        // requests would give two lists of one name each and fail the comparison, although the
        // call count would still be 2.
        for (const TGatewayRequest &r : Bed.Servers->Gateway().Requests())
            if (r.Procedures.contains(QStringLiteral("RQUpdPhraseDirectory_2")))
                sent << r.Procedures;
        QCOMPARE(sent, QList<QStringList>({{"RQUpdPhraseDirectory_2", "RQUpdPhraseDirectory_2"}}));
        QCOMPARE(Stored(1), QStringLiteral("Hello"));
        QCOMPARE(Stored(2), QStringLiteral("Choices"));
        QCOMPARE(Bed.Value(QStringLiteral("SELECT description FROM phrase_directory WHERE phrase_id = 2")),
                 QStringLiteral("What the menu offers"));
    }

    // The description belongs to the current row's item: on the blank row, which has none, the memo takes
    // no typing (what it showed at OK would be kept nowhere); on a phrase's row it does, and OK stores it.
    void theDescriptionNeedsAPhrase()
    {
        QVERIFY(Start(QStringLiteral("modify")));
        const QString typed = QStringLiteral("2026-12-24");
        const QString count = QStringLiteral("SELECT COUNT(*) FROM phrase_directory WHERE description = '%1'");
        QString shownAtOk;
        QVERIFY(InPhraseDB([&](TIvrPhraseDBForm &Dlg, TDialogueFrm &) {
            // The window opened from the Phrases button starts on the blank row, with no current
            // item, so no move is needed to reach the case under test.
            QVERIFY(!Dlg.GetIvrItem());
            QVERIFY(Dlg.rqgPhrases->RowIsBlank(Dlg.rqgPhrases->Row()));
            Dlg.memDescription->setFocus();
            QTest::keyClicks(Dlg.memDescription, typed);
            // Copied while the window is open, because the memo cannot be read after OK has closed
            // it.
            shownAtOk = Dlg.memDescription->toPlainText();
            Dlg.btnOK->click();
            QVERIFY(!Dlg.isVisible());
        }));
        QCOMPARE(shownAtOk, QString());
        // Counts over the whole table, so the text would also be found if it had been stored with
        // some other phrase.
        QCOMPARE(Bed.Value(count.arg(typed)), QStringLiteral("0"));
        QVERIFY(InPhraseDB([&](TIvrPhraseDBForm &Dlg, TDialogueFrm &) {
            QCOMPARE(Dlg.memDescription->toPlainText(), shownAtOk);
            Dlg.rqgPhrases->GoToCell(2, RowNamed(Dlg, QStringLiteral("Welcome")));
            // The selection makes the typed text replace whatever description the phrase already
            // has.
            Dlg.memDescription->selectAll();
            QTest::keyClicks(Dlg.memDescription, typed);
            QCOMPARE(Dlg.memDescription->toPlainText(), typed);
            // A click made by the program moves no focus. Without this line the memo would not be
            // left before OK runs, and leaving it is what hands its text to the item.
            Dlg.btnOK->setFocus();
            Dlg.btnOK->click();
            QVERIFY(!Dlg.isVisible());
        }));
        QCOMPARE(Bed.Value(QStringLiteral("SELECT description FROM phrase_directory WHERE phrase_id = 1")), typed);
        QVERIFY(InPhraseDB([&](TIvrPhraseDBForm &Dlg, TDialogueFrm &) {
            Dlg.rqgPhrases->GoToCell(2, RowNamed(Dlg, QStringLiteral("Welcome")));
            QCOMPARE(Dlg.memDescription->toPlainText(), typed);
            // Going from a phrase to the blank row has to clear the memo and lock it again;
            // otherwise the text of \"Welcome\" would seem to belong to a row without an item.
            Dlg.rqgPhrases->GoToCell(2, Dlg.rqgPhrases->RowCount() - 1);
            QCOMPARE(Dlg.memDescription->toPlainText(), QString());
            QVERIFY(Dlg.memDescription->isReadOnly());
            Dlg.reject();
        }));
    }

    // A refused rename keeps the window open and the item changed; the next OK sends it again. A name typed
    // on the blank row makes an item at once.
    void aRefusedRenameKeepsTheWindow()
    {
        QVERIFY(Start(QStringLiteral("modify")));
        QVERIFY(InPhraseDB([&](TIvrPhraseDBForm &Dlg, TDialogueFrm &) {
            const int before = Dlg.rqgPhrases->RowCount();
            // The blank row is the last, at before - 1. Once it has become a phrase the grid has
            // one row more, which leaves room for the next new phrase.
            QVERIFY(TypeName(Dlg, before - 1, QStringLiteral("Fresh prompt")));
            QCOMPARE(Dlg.rqgPhrases->RowCount(), before + 1);
            // Asked while the window is still open and before OK: a new phrase is stored as soon
            // as its name is entered, whereas a rename waits for OK.
            QVERIFY(!Bed.Value(QStringLiteral("SELECT phrase_id FROM phrase_directory WHERE phrase_name = "
                                              "'Fresh prompt'"))
                         .isEmpty());
            QCOMPARE(Dlg.fmePhrase->GetIvrItem()->GuiName(), QStringLiteral("Fresh prompt"));

            QVERIFY(TypeName(Dlg, RowNamed(Dlg, QStringLiteral("Welcome")), QStringLiteral("Hello")));
            // The refusal is meant for the next call alone, so the first OK fails and the second,
            // with nothing typed in between, goes through.
            RefuseNextCall(Bed.Servers->Host(), QStringLiteral("RQUpdPhraseDirectory_2"), 140342,
                           QStringLiteral("The phrase does not exist"));
            Dlg.btnOK->click();
            QVERIFY(Dlg.isVisible());
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            QVERIFY(MessageBoxHook::ShownTexts().first().startsWith(
                QStringLiteral("The change could not be saved because: ")));
            // The grid hands out its row object under a general type, and the cast is right
            // because the rows of this grid stand for phrase items. The item must still count as
            // changed after the refusal; that state is what makes the second OK send the rename
            // again.
            TIvrItem *hello = Dlg.Binding()->List() ? static_cast<TIvrItem *>(Dlg.rqgPhrases->RQObjects(
                                                          RowNamed(Dlg, QStringLiteral("Hello"))))
                                                    : nullptr;
            QVERIFY(hello && hello->IsChanged());
            Dlg.btnOK->click();
            QVERIFY(!Dlg.isVisible());
        }));
        QCOMPARE(Stored(1), QStringLiteral("Hello"));
    }

    // A phrase just made has its id and no users (the slots without a phrase are no users of it): its
    // reference count is 0, its Used-by list empty, and it can be deleted.
    void aNewPhraseHasNoUsers()
    {
        QVERIFY(Start(QStringLiteral("modify")));
        QVERIFY(InPhraseDB([&](TIvrPhraseDBForm &Dlg, TDialogueFrm &) {
            const int blank = Dlg.rqgPhrases->RowCount() - 1;
            QVERIFY(TypeName(Dlg, blank, QStringLiteral("Fresh prompt")));
            // The id is read from the database, so the item and the grid are compared with the
            // server's key and not just with each other.
            const QString id =
                Bed.Value(QStringLiteral("SELECT phrase_id FROM phrase_directory WHERE phrase_name = 'Fresh prompt'"));
            QVERIFY(!id.isEmpty());
            const int row = RowNamed(Dlg, QStringLiteral("Fresh prompt"));
            QVERIFY(row > 0);
            Dlg.rqgPhrases->GoToCell(2, row);
            // The timer may be idle if the references are already known. Its handler is run by
            // hand when it is waiting, so the list is up to date in both cases.
            if (Dlg.tmrSelDelay->isActive())
                Dlg.tmrSelDelayTimer();
            auto *item = static_cast<TIvrItem *>(Dlg.rqgPhrases->RQObjects(row));
            QCOMPARE(QString::number(item->Id()), id);
            QCOMPARE(Dlg.rqgPhrases->Cells(0, row), id);
            QCOMPARE(item->GetRefCount(), 0);
            QCOMPARE(Dlg.rqgPhrases->Cells(3, row), QStringLiteral("0"));
            QVERIFY(GridColumnTexts(*Dlg.rqgRefs, 2).isEmpty());
            // Asks the grid what a deletion would do instead of clicking Delete. daMark fits the
            // deletion test, where the button marked the item and OK then made the server call.
            QCOMPARE(Dlg.rqgPhrases->ProposeDelete(false, false), daMark);
        }));
    }

    // Moving over several rows reads the references only of the row that stays for the timer's 300 ms.
    void referencesWaitForTheRowToStay()
    {
        QVERIFY(Start(QStringLiteral("modify")));
        QVERIFY(InPhraseDB([&](TIvrPhraseDBForm &Dlg, TDialogueFrm &) {
            // Taken inside the window, so that reads made while it opened do not count.
            const int reads = Calls("RQGetPhraseReferences_2");
            QCOMPARE(Dlg.tmrSelDelay->interval(), 300);
            for (const char *name : {"Welcome", "Menu prompt", "Closed notice"}) {
                Dlg.rqgPhrases->GoToCell(2, RowNamed(Dlg, QString::fromLatin1(name)));
                // A move to a row whose references are unknown leaves the timer running and reads
                // nothing yet; the count is checked after all three moves.
                QVERIFY(Dlg.tmrSelDelay->isActive());
            }
            QCOMPARE(Calls("RQGetPhraseReferences_2"), reads);
            Dlg.tmrSelDelayTimer();
            // One read for three rows visited, and the list shown belongs to the last one,
            // \"Closed notice\".
            QCOMPARE(Calls("RQGetPhraseReferences_2"), reads + 1);
            QCOMPARE(GridColumnTexts(*Dlg.rqgRefs, 2), QStringList({"1.9:3"}));
            // Known references show at once.
            Dlg.rqgPhrases->GoToCell(2, RowNamed(Dlg, QStringLiteral("Unused prompt")));
            // \"Unused prompt\" was not visited in this window before, yet its empty list needs
            // neither timer nor read. \"Closed notice\" comes back from the read already made, so
            // the total stays at reads + 1.
            QVERIFY(!Dlg.tmrSelDelay->isActive());
            QVERIFY(GridColumnTexts(*Dlg.rqgRefs, 2).isEmpty());
            Dlg.rqgPhrases->GoToCell(2, RowNamed(Dlg, QStringLiteral("Closed notice")));
            QVERIFY(!Dlg.tmrSelDelay->isActive());
            QCOMPARE(Calls("RQGetPhraseReferences_2"), reads + 1);
        }));
    }

    // The audio-file column opens no editor: it uploads a new file through the phrase frame.
    void theAudioFileColumnUploads()
    {
        QVERIFY(Start(QStringLiteral("modify")));
        QTemporaryDir files;
        QFile audio(files.filePath(QStringLiteral("fresh.wav")));
        QVERIFY(audio.open(QIODevice::WriteOnly));
        // Twelve equal bytes are no real audio. They suffice because the checks look at the call,
        // the file name and the type column, not at the sound.
        audio.write(QByteArray(12, '\x22'));
        audio.close();
        QVERIFY(InPhraseDB([&](TIvrPhraseDBForm &Dlg, TDialogueFrm &) {
            const int row = RowNamed(Dlg, QStringLiteral("Unused prompt"));
            // Set before Edit, which asks for the file at once. The same answer serves the Change
            // button further down, so the new phrase also shows fresh.wav.
            Answers.File = audio.fileName();
            Dlg.rqgPhrases->GoToCell(5, row);
            Dlg.rqgPhrases->Edit(5, row);
            QCoreApplication::processEvents();
            QVERIFY(!Dlg.rqgPhrases->CurrentEditor());
            QCOMPARE(Calls("AXkqSendPhraseFile_3"), 1);
            QCOMPARE(Dlg.rqgPhrases->Cells(5, row), QStringLiteral("fresh.wav"));
            QCOMPARE(Dlg.rqgPhrases->Cells(6, row), QStringLiteral("wav"));
            // Change on the blank row makes an item, which gets its row.
            const int rows = Dlg.rqgPhrases->RowCount();
            Dlg.rqgPhrases->GoToCell(2, rows - 1);
            QVERIFY(!Dlg.fmePhrase->GetIvrItem());
            Dlg.fmePhrase->btnChange->click();
            QCOMPARE(Dlg.rqgPhrases->RowCount(), rows + 1);
            // A phrase made by Change has had no name typed, so it appears under the name
            // \"Phrase\".
            QCOMPARE(Dlg.GetIvrItem()->GuiName(), QStringLiteral("Phrase"));
            QCOMPARE(Dlg.rqgPhrases->Cells(5, Dlg.rqgPhrases->Row()), QStringLiteral("fresh.wav"));
        }));
    }

    // A choice in the phrase database for a stored menu's slot is saved at once; a refused save is shown
    // and leaves the slot changed, so that the editor's OK sends it.
    void aMenuSlotChoiceIsSavedAtOnce()
    {
        QVERIFY(Start(QStringLiteral("modify")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            auto *menu = dynamic_cast<TMenuObject *>(Form.FlowList()->FindObject(1, 9));
            QVERIFY(menu);
            // Index 0 is the slot stored as menu_phrase_id 1, the row that the query at the end of
            // the test reads.
            TPhrase *slot = menu->GetPhrases()->GetItem(0);
            QCOMPARE(slot->GuiName(), QStringLiteral("Intro"));
            QWidget host;
            // The frame stands alone in a plain widget, without the menu's editor around it, so a
            // save must come from the choice itself. The host owns the frame and deletes it when
            // the callback ends.
            auto *frame = new TPhraseFrame(&host);
            frame->resize(480, 25);
            host.show();
            // The frame gets the directory, the list its items come from, before the slot that
            // refers to one of them.
            frame->SetIvrItems(&Form.FlowList()->GetPhraseDirectory());
            frame->SetPhrase(slot);
            auto choose = [&](const QString &Name) {
                return RunInModal<TIvrPhraseDBForm>([&] { frame->btnPhraseDB->click(); },
                                                    [&](TIvrPhraseDBForm &Dlg) {
                                                        Dlg.rqgPhrases->GoToCell(2, RowNamed(Dlg, Name));
                                                        Dlg.btnOK->click();
                                                    });
            };
            QVERIFY(choose(QStringLiteral("Unused prompt")));
            QCOMPARE(slot->IvrItem()->GuiName(), QStringLiteral("Unused prompt"));
            QCOMPARE(Calls("RQUpdMenuPhrases_4"), 1);
            QVERIFY(slot->IsSaved());
            // Set up after the first choice, which must reach the server. The second one is
            // refused, so memory and server now differ: the slot and the frame hold \"Closed
            // notice\".
            RefuseNextCall(Bed.Servers->Host(), QStringLiteral("RQUpdMenuPhrases_4"), 140071,
                           QStringLiteral("The menu phrase is locked"));
            QVERIFY(choose(QStringLiteral("Closed notice")));
            QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
            QVERIFY(slot->IsChanged());
            QCOMPARE(frame->GetIvrItem()->GuiName(), QStringLiteral("Closed notice"));
        }));
        // Still 5, the \"Unused prompt\" of the first choice; the refused second choice would have
        // stored 3.
        QCOMPARE(Bed.Value(QStringLiteral("SELECT phrase_id FROM menu_phrase WHERE dialog_flow_id = 1 AND "
                                          "dialog_object_id = 9 AND menu_phrase_id = 1")),
                 QStringLiteral("5"));
    }

    // The phrase frame's Phrase-DB button opens the window on its item, highlighted; OK takes the chosen
    // one. The item frame's Edit: the same item again keeps the downloaded file, another one replaces it.
    void choosingInTheWindow()
    {
        QVERIFY(Start(QStringLiteral("modify")));
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TIvrItemList &dir = Form.FlowList()->GetPhraseDirectory();
            QWidget host;
            auto *frame = new TPhraseFrame(&host);
            auto *itemFrame = new TIvrItemEditorFrame(&host);
            itemFrame->move(0, 40);
            frame->resize(480, 25);
            host.show();
            frame->SetIvrItems(&dir);
            TIvrItem *welcome = dir.FindItem(1);
            frame->SetIvrItem(welcome);
            TIvrItem *changed = nullptr;
            // Keeps the item passed to the callback, so that the check below can tell that the
            // frame reported the same item it now holds.
            frame->OnPhraseChanged = [&](TPhraseFrame *, TIvrItem *Item) { changed = Item; };
            QVERIFY(RunInModal<TIvrPhraseDBForm>([&] { frame->btnPhraseDB->click(); },
                                                 [&](TIvrPhraseDBForm &Dlg) {
                                                     // The item handed to the window and the one on its
                                                     // current row must both be \"Welcome\": the window
                                                     // has to move from the blank row to that item by
                                                     // itself.
                                                     QCOMPARE(Dlg.InitialItem(), welcome);
                                                     QCOMPARE(Dlg.GetIvrItem(), welcome);
                                                     Dlg.rqgPhrases->GoToCell(
                                                         2, RowNamed(Dlg, QStringLiteral("Hold music")));
                                                     Dlg.btnOK->click();
                                                 }));
            QCOMPARE(frame->GetIvrItem()->GuiName(), QStringLiteral("Hold music"));
            QCOMPARE(changed, frame->GetIvrItem());

            itemFrame->SetIvrItems(&dir);
            itemFrame->SetIvrItem(welcome);
            QVERIFY(itemFrame->DownloadPhrase());
            // The path is kept as a string, since the file has to be looked for after the frame
            // has gone on to another phrase.
            const QString file = itemFrame->Audio().PlayerFile();
            QVERIFY(QFileInfo::exists(file));
            QVERIFY(RunInModal<TIvrPhraseDBForm>([&] { itemFrame->btnEdit->click(); },
                                                 [&](TIvrPhraseDBForm &Dlg) {
                                                     QCOMPARE(Dlg.GetIvrItem(), welcome);
                                                     Dlg.btnOK->click();
                                                 }));
            QCOMPARE(itemFrame->IvrItem(), welcome);
            // OK on the unchanged row returns the same item, which must not count as a new choice:
            // the downloaded file stays. The next round picks another phrase, and there the old
            // file has to be gone.
            QVERIFY(QFileInfo::exists(file));
            QVERIFY(RunInModal<TIvrPhraseDBForm>([&] { itemFrame->btnEdit->click(); },
                                                 [&](TIvrPhraseDBForm &Dlg) {
                                                     Dlg.rqgPhrases->GoToCell(
                                                         2, RowNamed(Dlg, QStringLiteral("Closed notice")));
                                                     Dlg.btnOK->click();
                                                 }));
            QCOMPARE(itemFrame->IvrItem()->GuiName(), QStringLiteral("Closed notice"));
            QVERIFY(!QFileInfo::exists(file));
        }));
    }
};

// The test class with Q_OBJECT is defined in this .cpp file, so its moc output has to be included
// after it; without that include the program does not link.
QTEST_MAIN(TIvrPhraseDBAdminTest)
#include "ivrphrasedb_admin_qtest.moc"
