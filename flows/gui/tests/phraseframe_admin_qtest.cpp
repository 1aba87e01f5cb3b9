// The phrase frame and the phrase item frames in Admin against the test servers, with the fake player: the
// uploads and their refusals, new items, saving copies, the right levels, the shared-phrase warning, the
// private folder and playing.
#include "flowwindow_helper.h"
#include "phraseplayer_helper.h"

#include "base/gui/messagedialogs.h"
#include "connection/appsrvconn.h"
#include "connection/appsrvdm.h"
#include "flows/dialogflow.h"
#include "flows/gui/dlgobjbaseform.h"
#include "flows/gui/ivritemeditorframe.h"
#include "flows/gui/phraseframe.h"
#include "flows/phrase.h"
#include "flows/voxwav.h"
#include "shell/kit/spinedit.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// Drives the phrase widgets of Admin through their buttons, with file dialogs, message boxes and
// the player replaced by fakes, and checks the outcome on three sides: the widget's state, the
// calls and rows on the test server, and the files on disk. Most tests go through WithFrame, which
// grants a right, starts Admin, puts a frame on the flow editor's phrase directory and hands both
// to the test body. A test sets the prepared answers first and then clicks, because the click runs
// the whole action before it returns. Rows are read from the server after the window has closed,
// while the bed is still up.
class TPhraseFrameAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;
    TPhraseTestFakes Fakes;
    // A shorthand into Fakes, so it has to stay declared after it: members are initialised in the
    // order of their declaration.
    TPhraseDialogAnswers &Answers = Fakes.Answers;
    // One folder for the whole run, removed with the test object. Files made by an earlier test
    // are still there in a later one, and Local overwrites a file of the same name.
    QTemporaryDir Files;

    // The tests compare this and Downloads with absolute numbers, so the host's counts have to
    // start from zero in each test.
    int Uploads() { return Bed.Servers->Host().CallCount(QStringLiteral("AXkqSendPhraseFile_3")); }
    int Downloads() { return Bed.Servers->Host().CallCount(QStringLiteral("AXkqGetPhraseFile_3")); }
    // Makes a file of exactly Size bytes in the temporary folder and returns its path, or an empty
    // string if it cannot be opened for writing. The QFile closes as the function returns, so the
    // bytes are on disk before the caller passes the path on.
    QString Local(const QString &Name, qint64 Size)
    {
        const QString path = Files.filePath(Name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(QByteArray(Size, '\x11'));
        return path;
    }
    // A file that cannot be opened reads as empty, just like an empty one. Two equal results
    // therefore show a copy only when one side is known to have content, which is why some checks
    // compare with literal bytes or call IsValidWav first.
    static QByteArray Read(const QString &Path)
    {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The flow editor with the given right, and a frame of the given kind shown in a window of its own.
    template <class F>
    bool WithFrame(const QString &Right, const std::function<void(F &, TIvrItemList &)> &Inside)
    {
        // The right is granted before Admin starts, so the session begins with it. A test that
        // needs a second right has to end the bed and begin it again, as the read-only test does.
        GrantDialogueFlows(Bed, Right);
        if (!Bed.Start())
            return false;
        return Bed.InWindow([&](TDialogueFrm &Form) {
            // The directory belongs to the flow editor's list, so it and the items taken from it
            // are used only inside this callback, while the window exists.
            TIvrItemList &dir = Form.FlowList()->GetPhraseDirectory();
            QWidget host;
            // The frame is owned by host, which lives on the stack. Both go when the callback
            // ends, also when a failed check leaves Inside early, so a test must not keep the
            // frame beyond Inside.
            auto *frame = new F(&host);
            // The directory is set before Inside runs, so a test can choose items, or have Change
            // create one, straight away.
            frame->SetIvrItems(&dir);
            // The host is taller than the one-line frame needs, which leaves room for the error
            // phrases frame that its test enlarges to 420 by 110.
            host.resize(520, 120);
            frame->resize(500, 25);
            // Shown before Inside because isVisible() is true only for a widget whose window is
            // shown.
            host.show();
            Inside(*frame, dir);
        });
    }
    // Returns the first item whose displayed name matches exactly, or null. Null is also how the
    // tests say "no item" to SetIvrItem, so a misspelt name leaves the frame empty instead of
    // failing here.
    static TIvrItem *ItemNamed(TIvrItemList &Dir, const QString &Name)
    {
        for (int i = 0; i < Dir.Count(); ++i)
            if (Dir.GetItem(i)->GuiName() == Name)
                return Dir.GetItem(i);
        return nullptr;
    }
    // The buttons a user could click now, in the order of the list below and not of the layout;
    // expected lists must follow that order. isVisibleTo asks about the button relative to the
    // frame, so the answer does not depend on the window being on screen.
    static QList<QToolButton *> Usable(TPhraseFrame &Frame)
    {
        QList<QToolButton *> usable;
        for (QToolButton *b : {Frame.btnChange, Frame.btnClear, Frame.btnPhraseDB, Frame.btnSave,
                               Frame.btnPlay, Frame.btnPause, Frame.btnStop})
            if (b->isVisibleTo(&Frame) && b->isEnabled() && b->parentWidget()->isEnabled())
                usable << b;
        return usable;
    }

private slots:
    void initTestCase()
    {
        Bed.UseTemporaryHives();
        // A failure in initTestCase keeps Qt Test from running the tests, so none of them starts
        // without a folder to write to.
        QVERIFY(Files.isValid());
    }
    void init()
    {
        // The fakes go in before the bed begins and come out after it has ended, so no real dialog
        // or player can open while Admin is up.
        Fakes.Install();
        QVERIFY(Bed.Begin());
    }
    void cleanup()
    {
        Bed.EndChecked();
        TPhraseTestFakes::Uninstall();
    }

    // 1 MiB is uploaded and stored; one byte more is refused naming both sizes, nothing sent.
    void theSizeLimitOfAnUpload()
    {
        QVERIFY(WithFrame<TPhraseFrame>(QStringLiteral("modify"), [&](TPhraseFrame &Frame,
                                                                      TIvrItemList &Dir) {
            // This is the item with phrase_id 5 and target file ph00005, which the queries at the
            // end of the test read.
            Frame.SetIvrItem(ItemNamed(Dir, QStringLiteral("Unused prompt")));
            Answers.File = Local(QStringLiteral("big.vox"), 1048577);
            Frame.btnChange->click();
            QCOMPARE(Uploads(), 0);
            QCOMPARE(
                MessageBoxHook::ShownTexts(),
                QStringList({"The file is too large (1048577 bytes) - max allowed size is 1048576 bytes."}));
            Answers.File = Local(QStringLiteral("max.vox"), 1048576);
            bool changed = false;
            // Set only after the refused attempt, so the flag can come from nothing but the
            // accepted upload.
            Frame.OnPhraseChanged = [&](TPhraseFrame *, TIvrItem *) { changed = true; };
            Frame.btnChange->click();
            QCOMPARE(Uploads(), 1);
            QVERIFY(changed);
            QCOMPARE(Answers.Asked.last().Title, QStringLiteral("Open phrase file"));
            QCOMPARE(Answers.Asked.last().Filters.size(), 4);
            QVERIFY(Answers.Asked.last().Filters.first().startsWith(QStringLiteral("All supported files")));
        }));
        // The size and the name are kept in different tables: the byte count belongs to the target
        // file, the original name to the phrase. Only the plain file name is stored, without the
        // local folder.
        QCOMPARE(Bed.Value(QStringLiteral(
                     "SELECT byte_count FROM phrase_audio WHERE target_phrase_file = 'ph00005'")),
                 QStringLiteral("1048576"));
        QCOMPARE(
            Bed.Value(QStringLiteral("SELECT source_phrase_file FROM phrase_directory WHERE phrase_id = 5")),
            QStringLiteral("max.vox"));
    }

    // A character above 255 in the name asks, naming it and its 1-based place; Cancel sends nothing, OK
    // stores the name in the code page.
    void aFileNameOutsideTheCodePageAsks()
    {
        QVERIFY(WithFrame<TPhraseFrame>(QStringLiteral("modify"), [&](TPhraseFrame &Frame,
                                                                      TIvrItemList &Dir) {
            Frame.SetIvrItem(ItemNamed(Dir, QStringLiteral("Unused prompt")));
            Answers.File = Local(QStringLiteral("caf\u00e9\u20ac\u0142.vox"), 10);
            // The answer has to be queued before the click, because the box opens and is answered
            // inside it.
            MessageBoxHook::SetNextAnswers({QMessageBox::Cancel});
            Frame.btnChange->click();
            QCOMPARE(Uploads(), 0);
            QCOMPARE(MessageBoxHook::ShownTexts(),
                     QStringList(
                         {"Character at position 5 (\"\u20ac\") is invalid in code page 28591.\r\nAudio file "
                          "name will be stored as \"caf\u00e9??.vox\" instead."}));
            MessageBoxHook::SetNextAnswers({QMessageBox::Ok});
            Frame.btnChange->click();
            QCOMPARE(Uploads(), 1);
        }));
        QCOMPARE(
            Bed.Value(QStringLiteral("SELECT source_phrase_file FROM phrase_directory WHERE phrase_id = 5")),
            QStringLiteral("caf\u00e9??.vox"));
        // U+2028 would not be visible in a message, so the question gives its code point instead
        // of the character. An empty result, as for plain.vox, means there is nothing to ask.
        QVERIFY(PhraseFileNameQuestion(QStringLiteral("a\u2028b.vox"))
                    .contains(QStringLiteral("whitespace character U+2028")));
        QVERIFY(PhraseFileNameQuestion(QStringLiteral("plain.vox")).isEmpty());
    }

    // Change without an item makes Phrase, then Phrase(1), Phrase(2), before the dialog; a cancelled dialog
    // keeps the item. A refused insert leaves no item and sends no audio.
    void changeWithoutAnItemMakesOne()
    {
        QVERIFY(
            WithFrame<TPhraseFrame>(QStringLiteral("modify"), [&](TPhraseFrame &Frame, TIvrItemList &Dir) {
                const int before = Dir.Count();
                // A filter of -1 makes the fake file dialog answer as if cancelled. The dialog is
                // still recorded in Asked, which is how the three openings are counted below.
                Answers.Filter = -1;
                QStringList made;
                for (int i = 0; i < 3; ++i) {
                    // Dropping the item makes the next Change create another. The items made
                    // before stay in the directory, so the rounds find Phrase taken, then
                    // Phrase(1) as well.
                    Frame.SetIvrItem(nullptr);
                    Frame.btnChange->click();
                    QVERIFY(Frame.GetIvrItem());
                    made << Frame.GetIvrItem()->GuiName();
                    // The item is already stored on the server although its dialog was cancelled:
                    // creation comes before the choice of a file and is not undone.
                    QVERIFY(!Frame.GetIvrItem()->IsNew());
                }
                QCOMPARE(made, QStringList({"Phrase", "Phrase(1)", "Phrase(2)"}));
                QCOMPARE(Answers.Asked.size(), 3);
                QCOMPARE(Dir.Count(), before + 3);

                // Refuses one insert only. The file dialog is set to succeed this time, so if the
                // frame went on after the refusal, Asked would grow to 4 and an upload would be
                // counted; both staying put shows that it stops at the insert.
                RefuseNextCall(Bed.Servers->Host(), QStringLiteral("RQInsPhraseDirectory_2"), 140332,
                               QStringLiteral("A phrase of that name exists"));
                Answers.Filter = 0;
                Answers.File = Local(QStringLiteral("new.vox"), 10);
                Frame.SetIvrItem(nullptr);
                Frame.btnChange->click();
                QVERIFY(!Frame.GetIvrItem());
                QCOMPARE(Dir.Count(), before + 3);
                QCOMPARE(Answers.Asked.size(), 3);
                QCOMPARE(MessageBoxHook::ShownTexts().size(), 1);
                // The name in the message continues the series, so it was chosen before the insert
                // was tried.
                QVERIFY2(MessageBoxHook::ShownTexts().first().startsWith(QStringLiteral(
                             "Failed to create phrase \"Phrase(3)\" (class TIvrItem). Error: \"")),
                         qPrintable(MessageBoxHook::ShownTexts().first()));
            }));
        QCOMPARE(Uploads(), 0);
        QCOMPARE(Bed.Value(QStringLiteral(
                     "SELECT COUNT(*) FROM phrase_directory WHERE phrase_name LIKE 'Phrase%'")),
                 QStringLiteral("3"));
    }

    // Saving a VOX phrase: the WAV type copies the converted file, the VOX type the downloaded one; a WAV
    // item offers WAV only, an MP3 item MP3 only.
    void savedCopiesAndTheirTypes()
    {
        QVERIFY(
            WithFrame<TPhraseFrame>(QStringLiteral("modify"), [&](TPhraseFrame &Frame, TIvrItemList &Dir) {
                Frame.SetIvrItem(ItemNamed(Dir, QStringLiteral("Welcome")));
                Answers.File = Files.filePath(QStringLiteral("copy.wav"));
                // Filter is the zero-based place in the offered list: 1 picks the WAV entry here,
                // and 0 picks the VOX entry further down.
                Answers.Filter = 1;
                Frame.btnSave->click();
                QCOMPARE(Answers.Asked.last().Filters,
                         QStringList({"Dialogic ADPCM file (*.vox)", "WAV file (*.wav)"}));
                QCOMPARE(Answers.Asked.last().FileName, QStringLiteral("welcome.vox"));
                QCOMPARE(Answers.Asked.last().Title, QStringLiteral("Save phrase as file"));
                QVERIFY(IsValidWav(Answers.File));
                // The WAV copy must equal the converted file the frame holds for its player, byte
                // for byte.
                QCOMPARE(Read(Answers.File), Read(Frame.Audio().PlayerFile()));
                Answers.File = Files.filePath(QStringLiteral("copy.vox"));
                Answers.Filter = 0;
                Frame.btnSave->click();
                QCOMPARE(Read(Answers.File), QByteArray::fromHex("72617465401F2002088077FF"));
                // Two copies in two formats cost one download, so the second save uses the file
                // already fetched.
                QCOMPARE(Downloads(), 1);

                Frame.SetIvrItem(ItemNamed(Dir, QStringLiteral("Closed notice")));
                // Filter is still 0 from the save before. For this item that is the WAV entry, the
                // only one offered.
                Answers.File = Files.filePath(QStringLiteral("closed.wav"));
                Frame.btnSave->click();
                QCOMPARE(Answers.Asked.last().Filters, QStringList({"WAV file (*.wav)"}));
                QCOMPARE(Read(Answers.File).left(4), QByteArray("RIFF"));

                Frame.SetIvrItem(ItemNamed(Dir, QStringLiteral("Hold music")));
                // Cancelled on purpose: only the offered type and the default suffix matter here,
                // and no file is written.
                Answers.Filter = -1;
                Frame.btnSave->click();
                QCOMPARE(Answers.Asked.last().Filters, QStringList({"MP3 file (*.mp3)"}));
                QCOMPARE(Answers.Asked.last().DefaultSuffix, QStringLiteral("mp3"));
                QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
            }));
    }

    // Without the modify right only Play and Save; the same in a read-only editor, where Play and Save stay.
    void viewRightAndReadOnlyEditorOfferPlayAndSave()
    {
        QVERIFY(WithFrame<TPhraseFrame>(QStringLiteral("view"), [&](TPhraseFrame &Frame, TIvrItemList &Dir) {
            Frame.SetIvrItem(ItemNamed(Dir, QStringLiteral("Welcome")));
            QCOMPARE(Usable(Frame), QList<QToolButton *>({Frame.btnSave, Frame.btnPlay}));
            // The phrase database button is missing from the usable ones yet visible, so without
            // the right it is disabled, not hidden.
            QVERIFY(Frame.btnPhraseDB->isVisible());
        }));
        // WithFrame has already started Admin with the view right. The second half needs "own", so
        // the bed is begun anew; cleanup then ends this second one.
        Bed.End();
        QVERIFY(Bed.Begin());
        GrantDialogueFlows(Bed, QStringLiteral("own"));
        QVERIFY(Bed.Start());
        QVERIFY(Bed.InWindow([&](TDialogueFrm &Form) {
            TIvrItemList &dir = Form.FlowList()->GetPhraseDirectory();
            for (bool readOnly : {false, true}) {
                TDlgObjBaseForm editor(&Form);
                // The editor is made read-only before the frames exist, so they have to pick up
                // the state from the form they are placed in.
                if (readOnly)
                    editor.SetReadOnly();
                auto *frame = new TPhraseFrame(editor.pnlClient);
                auto *item = new TIvrItemEditorFrame(editor.pnlClient);
                frame->SetIvrItems(&dir);
                frame->SetIvrItem(ItemNamed(dir, QStringLiteral("Welcome")));
                item->SetIvrItems(&dir);
                item->SetIvrItem(ItemNamed(dir, QStringLiteral("Welcome")));
                editor.show();
                // No event loop runs between show and the checks, so calls queued for the editor
                // are delivered by hand. Without this the buttons could be checked before their
                // state has settled.
                QCoreApplication::sendPostedEvents(&editor, QEvent::MetaCall);
                if (readOnly) {
                    QCOMPARE(Usable(*frame), QList<QToolButton *>({frame->btnSave, frame->btnPlay}));
                    QVERIFY(!item->btnEdit->isEnabled());
                    QVERIFY(!item->btnClear->isVisibleTo(item));
                } else {
                    QCOMPARE(Usable(*frame),
                             QList<QToolButton *>({frame->btnChange, frame->btnClear, frame->btnPhraseDB,
                                                   frame->btnSave, frame->btnPlay}));
                    QVERIFY(item->btnEdit->isEnabled());
                }
                // Checked in both rounds: listening and saving a copy change nothing on the
                // server, so a read-only editor keeps them.
                QVERIFY(item->mpPlay->isEnabled());
                QVERIFY(item->btnSave->isEnabled());
                editor.hide();
            }
        }));
    }

    // An item used by three objects: the warning icon and 3 in Change's hint; one used by none: no icon.
    void aSharedPhraseWarns()
    {
        QVERIFY(WithFrame<TPhraseFrame>(QStringLiteral("modify"), [&](TPhraseFrame &Frame,
                                                                      TIvrItemList &Dir) {
            Frame.SetIvrItem(ItemNamed(Dir, QStringLiteral("Menu prompt")));
            QCOMPARE(Frame.GetIvrItem()->GetRefCount(), 3);
            QVERIFY(!Frame.btnChange->icon().isNull());
            QVERIFY(Frame.btnChange->toolTip().contains(
                QStringLiteral("This phrase is used by 3 dialogue objects")));
            // The same frame goes from a shared to an unused item, so this also shows that the
            // icon and the warning text are taken away again.
            Frame.SetIvrItem(ItemNamed(Dir, QStringLiteral("Unused prompt")));
            QVERIFY(Frame.btnChange->icon().isNull());
            QVERIFY(Frame.btnChange->toolTip().startsWith(QStringLiteral("Change the phrase by uploading")));
            QVERIFY(!Frame.btnChange->toolTip().contains(QStringLiteral("Warning")));
        }));
    }

    // Play: the converted file goes to the player, Pause and Stop are offered, the rest waits; the end of
    // playback leaves Play alone on the player.
    void playUntilTheEnd()
    {
        QVERIFY(
            WithFrame<TPhraseFrame>(QStringLiteral("modify"), [&](TPhraseFrame &Frame, TIvrItemList &Dir) {
                Frame.SetIvrItem(ItemNamed(Dir, QStringLiteral("Welcome")));
                // Choosing an item makes no player; the first Play does. That is why last() is
                // called only after the click, as it needs a list that is not empty.
                QVERIFY(TFakePhrasePlayer::Players().isEmpty());
                Frame.btnPlay->click();
                TFakePhrasePlayer *player = TFakePhrasePlayer::Players().last();
                QCOMPARE(QFileInfo(player->Opened).fileName(), QStringLiteral("AdminTmpPhrase.wav"));
                QVERIFY(IsValidWav(player->Opened));
                QCOMPARE(player->State(), ppsPlaying);
                QCOMPARE(Usable(Frame), QList<QToolButton *>({Frame.btnPause, Frame.btnStop}));
                // Pause is a toggle: the first click pauses, the second resumes, and Stop stays on
                // offer in both states.
                Frame.btnPause->click();
                QCOMPARE(player->State(), ppsPaused);
                QCOMPARE(Usable(Frame), QList<QToolButton *>({Frame.btnPause, Frame.btnStop}));
                Frame.btnPause->click();
                QCOMPARE(player->State(), ppsPlaying);
                // Stands for the recording running out by itself, as opposed to the Stop button
                // used at the end of the test.
                player->End();
                QCOMPARE(Usable(Frame), QList<QToolButton *>({Frame.btnChange, Frame.btnPhraseDB,
                                                              Frame.btnSave, Frame.btnPlay}));
                // The file at hand plays again without a download.
                Frame.btnPlay->click();
                QCOMPARE(Downloads(), 1);
                Frame.btnStop->click();
                QCOMPARE(player->State(), ppsStopped);
                QVERIFY(!Frame.btnStop->isEnabled());
                QVERIFY(Frame.btnPlay->isEnabled());
            }));
    }

    // Play right after an upload fetches the uploaded file from the service node, connecting it again when
    // it was closed meanwhile.
    void playRightAfterAnUpload()
    {
        QVERIFY(WithFrame<TPhraseFrame>(QStringLiteral("modify"), [&](TPhraseFrame &Frame, TIvrItemList &Dir) {
            Frame.SetIvrItem(ItemNamed(Dir, QStringLiteral("Unused prompt")));
            Answers.File = Local(QStringLiteral("fresh.vox"), 4000);
            Frame.btnChange->click();
            QCOMPARE(Uploads(), 1);
            QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
            // The service-node module closes after a while without use (what its idle timer does).
            QVERIFY(AppSrvConn());
            // The order matters: the upload has used the connection, the module is then closed,
            // and Play has to open it again by itself and without a message box.
            AppSrvConn()->SNDM().Disconnect();
            QVERIFY(!AppSrvConn()->SNDM().IsConnected());
            Frame.btnPlay->click();
            QVERIFY2(MessageBoxHook::ShownTexts().isEmpty(), qPrintable(MessageBoxHook::ShownTexts().join('|')));
            // One download shows that Play fetched the stored audio and did not use the local file
            // that was uploaded.
            QCOMPARE(Downloads(), 1);
            QVERIFY(!TFakePhrasePlayer::Players().isEmpty());
            QCOMPARE(TFakePhrasePlayer::Players().last()->State(), ppsPlaying);
        }));
    }

    // The item frame: its file is named after the target file, reduced to a plain name, inside the private
    // folder; a deleted file is fetched again on Play; the copies as in the phrase frame; Clear deletes the
    // files.
    void theItemFrameKeepsToThePrivateFolder()
    {
        // Both rows go in before WithFrame starts Admin, so the directory it loads already holds
        // the item. Taken literally, the target name would lead two folders up from the private
        // one.
        Bed.Servers->Host().Exec(QStringLiteral(
            "INSERT INTO phrase_directory (phrase_id, phrase_name, source_phrase_file, target_phrase_file, "
            "source_phrase_file_format) VALUES (4601, 'Escape', 'escape.vox', '../../x', 'vox')"));
        Bed.Servers->Host().Exec(
            QStringLiteral("INSERT INTO phrase_audio (target_phrase_file, phrase_format, "
                           "byte_count, data) VALUES ('../../x', 'vox', 4, X'08807700')"));
        QVERIFY(WithFrame<TIvrItemEditorFrame>(QStringLiteral("modify"), [&](TIvrItemEditorFrame &Frame,
                                                                             TIvrItemList &Dir) {
            const QString folder = PhraseTempFolder();
            QVERIFY(!folder.isEmpty());
            // The mask leaves the read bits for group and others, and the result must be empty:
            // only the owner may read the folder.
            QCOMPARE(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                     QFileDevice::Permissions());
            Frame.SetIvrItem(ItemNamed(Dir, QStringLiteral("Escape")));
            QCOMPARE(Frame.edtName->text(), QStringLiteral("Escape"));
            // "../../x" is reduced to "x". The name carries no suffix; the download adds .vox and
            // the converted file .wav, as the next checks show.
            QCOMPARE(Frame.TempFileName(), folder + QStringLiteral("/x"));
            Frame.mpPlayClick();
            TFakePhrasePlayer *player = TFakePhrasePlayer::Players().last();
            QCOMPARE(Frame.mpPlay->toolTip(), QStringLiteral("Stop playback"));
            QCOMPARE(player->Opened, folder + QStringLiteral("/x.wav"));
            QVERIFY(QFileInfo::exists(folder + QStringLiteral("/x.vox")));
            // The path the unreduced name would have led to, two levels above the folder; no file
            // may appear there.
            QVERIFY(
                !QFileInfo::exists(QFileInfo(folder + QStringLiteral("/../../x.vox")).absoluteFilePath()));
            player->End();
            QCOMPARE(Frame.mpPlay->toolTip(), QStringLiteral("Listen to the phrase"));
            QVERIFY(!Frame.IsPlaying());
            QCOMPARE(Downloads(), 1);
            // Only the converted x.wav is deleted. Its absence alone makes the next Play download
            // again, hence 2.
            QFile::remove(player->Opened);
            Frame.mpPlayClick();
            QCOMPARE(Downloads(), 2);
            // The one button both starts and stops, so a click during playback ends it.
            Frame.mpPlayClick();
            QVERIFY(!Frame.IsPlaying());

            Answers.File = Files.filePath(QStringLiteral("item.wav"));
            Answers.Filter = 1;
            Frame.btnSave->click();
            QCOMPARE(Read(Answers.File), Read(player->Opened));
            Answers.File = Files.filePath(QStringLiteral("item.vox"));
            Answers.Filter = 0;
            Frame.btnSave->click();
            // These are the four bytes inserted at the start of the test, so the VOX copy is the
            // stored audio without conversion.
            QCOMPARE(Read(Answers.File), QByteArray::fromHex("08807700"));

            Frame.SetIvrItem(ItemNamed(Dir, QStringLiteral("Welcome")));
            // The field shows the name followed by a second text in quotes. Escape was inserted
            // without such a text, so its field held the name alone.
            QCOMPARE(Frame.edtName->text(), QStringLiteral("Welcome \"Greeting of the main line\""));
            Frame.btnClear->click();
            QVERIFY(!Frame.IvrItem());
            QVERIFY(Frame.edtName->text().isEmpty());
            QVERIFY(!Frame.mpPlay->isEnabled());
            QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/x.vox")));
            QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/x.wav")));
        }));
        // Backslashes separate folders just as slashes do. When nothing usable follows the last
        // separator, as here, or only "..", as in the next case, the fixed name AdminTmpPhrase is
        // used. A colon is dropped, so "C:evil" becomes "Cevil" and cannot name a drive.
        QCOMPARE(PlainPhraseFileName(QStringLiteral("..\\..\\")), QStringLiteral("AdminTmpPhrase"));
        QCOMPARE(PlainPhraseFileName(QStringLiteral("a/..")), QStringLiteral("AdminTmpPhrase"));
        QCOMPARE(PlainPhraseFileName(QStringLiteral("C:evil")), QStringLiteral("Cevil"));
    }

    // The error phrases frame: with retries 0 the retry arrow and loop are not drawn, the exit arrow is;
    // with retries the retry arrow is, opaque once a retry phrase is chosen.
    void theErrorPhraseArrows()
    {
        QVERIFY(
            WithFrame<TfmeInputErr>(QStringLiteral("modify"), [&](TfmeInputErr &Frame, TIvrItemList &Dir) {
                Frame.resize(420, 110);
                // Lets the layout react to the new size first; the points below are computed from
                // the children's positions and would miss the arrows if those were still the old
                // ones.
                QCoreApplication::processEvents();
                auto picture = [&Frame] {
                    QImage image(Frame.size(), QImage::Format_ARGB32);
                    // The image starts white, so a pixel that nothing paints has a grey value of
                    // 255, well above the limit used by dark.
                    image.fill(Qt::white);
                    Frame.render(&image);
                    return image;
                };
                const QRect spin = Frame.sedMaxErr->geometry();
                const QRect retry = Frame.fmeRetryPhrase->geometry();
                const QRect exitFrame = Frame.fmeExitPhrase->geometry();
                // Halfway across the gap between the spin box and the retry phrase, at the height
                // of the spin box. With the box ending at 60 and the phrase starting at 100, the
                // pixel looked at is x = 80.
                const QPoint retryArrow((spin.right() + retry.left()) / 2, spin.center().y());
                // The loop's rightmost point, beside the retry phrase.
                const QPoint loop(retry.right() + 9, (retry.top() - 16 + retry.center().y()) / 2);
                const QPoint exitArrow((exitFrame.right() + Frame.width()) / 2, exitFrame.center().y());
                auto dark = [](const QImage &Image, QPoint At) { return qGray(Image.pixel(At)) < 200; };
                Frame.SetMaxErr(0);
                QCOMPARE(Frame.GetMaxErr(), 0);
                QImage image = picture();
                QVERIFY(!dark(image, retryArrow));
                QVERIFY(!dark(image, loop));
                QVERIFY(dark(image, exitArrow));
                Frame.SetMaxErr(3);
                image = picture();
                QVERIFY(dark(image, retryArrow));
                QVERIFY(dark(image, loop));
                // With retries but no retry phrase the arrow is already dark enough to count as
                // drawn, yet pale. Its grey value is kept so that the last check can ask for a
                // strictly darker one, without depending on an exact colour.
                const int faint = qGray(image.pixel(retryArrow));
                Frame.SetRetryPhrase(ItemNamed(Dir, QStringLiteral("Welcome")));
                Frame.SetExitPhrase(ItemNamed(Dir, QStringLiteral("Closed notice")));
                QCOMPARE(Frame.GetRetryPhrase()->GuiName(), QStringLiteral("Welcome"));
                QCOMPARE(Frame.GetExitPhrase()->GuiName(), QStringLiteral("Closed notice"));
                image = picture();
                QVERIFY(qGray(image.pixel(retryArrow)) < faint);
            }));
    }
};

// Supplies main with an application object, which widgets need. The include after it brings in the
// meta-object code for the class above, through which Qt Test finds the private slots to run.
QTEST_MAIN(TPhraseFrameAdminTest)
#include "phraseframe_admin_qtest.moc"
