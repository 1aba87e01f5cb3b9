// Phrase audio on the workstation, shared by the phrase frame and the phrase item frames: the player seam
// (the program plays through Qt Multimedia, tests put a fake in), the run's private folder for downloaded
// phrase files, the open and save dialogs, and TPhraseAudio, which downloads an item's audio, hands a
// playable file to its player and saves copies of what it downloaded.
#pragma once

#include "flows/phrase.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

// --- The player ---
enum TPhrasePlayerState { ppsStopped = 0, ppsPlaying = 1, ppsPaused = 2 };

// What the frames ask of a media player. OnEnd runs when playback stops by itself or reaches its end.
class IPhrasePlayer
{
public:
    virtual ~IPhrasePlayer() = default;
    virtual void Open(const QString &FileName) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void Close() = 0;
    virtual TPhrasePlayerState State() const = 0;
    std::function<void()> OnEnd;
};

// Makes the players of the frames; the program's plays through QMediaPlayer with QAudioOutput.
using TPhrasePlayerMaker = std::function<std::unique_ptr<IPhrasePlayer>()>;
std::unique_ptr<IPhrasePlayer> CreatePhrasePlayer();
// Tests put their own maker here (an empty one restores the program's).
void SetPhrasePlayerMaker(TPhrasePlayerMaker Maker);

// --- The private folder ---
// The run's folder for downloaded phrase files: made on first use, readable by the owner only, removed with
// everything in it when the program ends. Empty when it cannot be made.
QString PhraseTempFolder();
// A server file name reduced to a plain base name: no folder part, no "..", no separators; "AdminTmpPhrase"
// when nothing is left.
QString PlainPhraseFileName(const QString &Name);
inline const QString PhraseTempBaseName = QStringLiteral("AdminTmpPhrase");

// --- Formats and dialogs ---
struct TAudioFormatData
{
    QString Caption;   // "Dialogic ADPCM file", ...
    QString Extension; // ".vox", ...
};
const TAudioFormatData &AudioFormatData(TPhraseFormat Format);
// "Caption (*.ext)" of a format.
QString AudioFormatFilter(TPhraseFormat Format);

// One open or save dialog of the frames.
struct TPhraseFileRequest
{
    bool Save = false;
    QString Title;
    QStringList Filters;
    int FilterIndex = 0;   // 0-based
    QString DefaultSuffix; // without the dot
    QString FileName;
    // The answer.
    QString ChosenFile;
    int ChosenFilter = -1;
};
// Shows the dialog (QFileDialog); true when a file was chosen. Tests answer through the hook instead.
bool RunPhraseFileDialog(QWidget *Parent, TPhraseFileRequest &Request);
using TPhraseFileDialogHook = std::function<bool(TPhraseFileRequest &)>;
void SetPhraseFileDialogHook(TPhraseFileDialogHook Hook);

// --- Download, play, save ---
class TPhraseAudio
{
public:
    TPhraseAudio();
    ~TPhraseAudio();

    // The player, made on first use (a frame that never plays makes none).
    IPhrasePlayer &Player();
    // The player's state; stopped while there is none.
    TPhrasePlayerState State() const;
    // Runs when playback stops by itself or reaches its end.
    void SetOnEnd(std::function<void()> OnEnd);
    // The file handed to the player (the WAV conversion of a VOX download); empty when none.
    QString PlayerFile() const { return FPlayerFile; }
    // The file as it came from the IVR.
    QString DownloadedFile() const { return FDownloadedFile; }
    // The player's file is set and on disk.
    bool HasFile() const;

    // Deletes the earlier files, downloads the item's audio into the private folder under BaseName (the
    // delivered format's extension added), stops and closes the player and hands it the playable file (a VOX
    // download converted to WAV beside it). A failure is logged for Module and shown; false then, and when
    // the conversion failed.
    bool Download(TIvrItem &Item, const QString &BaseName, const QString &Module);
    // Stops and closes the player, errors ignored.
    void StopPlayer();
    // Stops the player and forgets its file (the files stay).
    void Forget();
    // Deletes every file downloaded or converted so far and forgets them.
    void DeleteFiles();
    // The save dialog for the item's audio at hand (Download must have succeeded): the formats at hand only
    // (VOX item: VOX and WAV; WAV: WAV; MP3: MP3), then the copy, replacing the chosen file; a failed copy is
    // shown. True when a file was written.
    bool SaveCopy(QWidget *Parent, const TIvrItem &Item, const QString &Title);

private:
    std::unique_ptr<IPhrasePlayer> FPlayer;
    std::function<void()> FOnEnd;
    QString FPlayerFile;
    QString FDownloadedFile;
    QStringList FFiles;
};

// The pictures of the frames' buttons, drawn by the program: play, pause, stop, clear, edit, save.
enum TPhraseButtonPicture { pbpPlay, pbpPause, pbpStop, pbpClear, pbpEdit, pbpSave };
class QIcon;
QIcon PhraseButtonIcon(TPhraseButtonPicture Picture);
// Whether the directory holds another item (not Except, not deleted) of that name, case ignored.
bool PhraseNameTaken(const TIvrItemList *Directory, const QString &Name, const TIvrItem *Except = nullptr);
