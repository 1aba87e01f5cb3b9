/*
 * Plays, downloads, converts and saves phrase audio for the GUI. A download goes into a private
 * temporary folder, a VOX file is converted to WAV beside it, and the playable file is opened in a
 * player that is made on first need. Saving then copies either the file as downloaded or the
 * playable one, so it depends on an earlier successful download. Player maker, dialog hook and
 * folder are held in function statics shared by the whole process, while each audio object tracks
 * its own files and its own player.
 */
#include "phraseaudio.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "base/logger.h"
#include "base/rqobject.h"
#include "flows/voxwav.h"

#include <QApplication>
#include <QAudioOutput>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMediaPlayer>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Adapts QMediaPlayer to IPhrasePlayer. Two signals lead to OnEnd, the change to the stopped state
// and EndOfMedia, so one natural end may call it twice and the handler has to bear repeated calls.
class TQtPhrasePlayer : public IPhrasePlayer
{
public:
    TQtPhrasePlayer()
    {
        FPlayer.setAudioOutput(&FOutput);
        // Reads OnEnd when the signal arrives, not here, so the callback can be set after
        // construction.
        auto ended = [this] {
            if (OnEnd)
                OnEnd();
        };
        // Queued, so the handler runs from the event loop after the player has finished its own
        // state change and may call back into it. With FPlayer as context, a call still waiting is
        // dropped once the player is destroyed.
        QObject::connect(
            &FPlayer, &QMediaPlayer::playbackStateChanged, &FPlayer,
            [ended](QMediaPlayer::PlaybackState State) {
                if (State == QMediaPlayer::StoppedState)
                    ended();
            },
            Qt::QueuedConnection);
        QObject::connect(
            &FPlayer, &QMediaPlayer::mediaStatusChanged, &FPlayer,
            [ended](QMediaPlayer::MediaStatus Status) {
                if (Status == QMediaPlayer::EndOfMedia)
                    ended();
            },
            Qt::QueuedConnection);
    }
    void Open(const QString &FileName) override { FPlayer.setSource(QUrl::fromLocalFile(FileName)); }
    void Play() override { FPlayer.play(); }
    void Pause() override { FPlayer.pause(); }
    void Stop() override { FPlayer.stop(); }
    void Close() override { FPlayer.setSource(QUrl()); }
    TPhrasePlayerState State() const override
    {
        switch (FPlayer.playbackState()) {
        case QMediaPlayer::PlayingState:
            return ppsPlaying;
        case QMediaPlayer::PausedState:
            return ppsPaused;
        default:
            return ppsStopped;
        }
    }

private:
    QMediaPlayer FPlayer;
    QAudioOutput FOutput;
};

// A static inside a function is built on the first call, so the order in which other globals are
// initialised doesn't matter.
TPhrasePlayerMaker &PlayerMaker()
{
    static TPhrasePlayerMaker maker;
    return maker;
}

TPhraseFileDialogHook &FileDialogHook()
{
    static TPhraseFileDialogHook hook;
    return hook;
}

// The folder lives until the program ends; its destructor removes it with its files.
std::unique_ptr<QTemporaryDir> &TempDirHolder()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

// The result of the removal is ignored; a file that can't be deleted now remains in the temporary
// folder.
void RemoveFileQuietly(const QString &Name)
{
    if (!Name.isEmpty() && QFileInfo::exists(Name))
        QFile::remove(Name);
}

} // namespace

std::unique_ptr<IPhrasePlayer> CreatePhrasePlayer()
{
    // An empty std::function tests false, which is how setting an empty maker brings back the Qt
    // player.
    if (PlayerMaker())
        return PlayerMaker()();
    return std::make_unique<TQtPhrasePlayer>();
}

void SetPhrasePlayerMaker(TPhrasePlayerMaker Maker)
{
    PlayerMaker() = std::move(Maker);
}

// Creates the folder once and returns the same path afterwards. A failed attempt clears the
// holder, so the next call tries again.
QString PhraseTempFolder()
{
    std::unique_ptr<QTemporaryDir> &dir = TempDirHolder();
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        if (!dir->isValid()) {
            dir.reset();
            return QString();
        }
        // The execute right is what lets the owner enter a directory on Unix-like systems.
        QFile::setPermissions(dir->path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Removed when the program ends (the statics' end too, should the application object be missing).
        if (QCoreApplication *app = QCoreApplication::instance()) {
            // Two signals are used because an application object can be destroyed without its
            // event loop ever quitting. Resetting an already empty holder does nothing.
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { TempDirHolder().reset(); });
            QObject::connect(app, &QObject::destroyed, [] { TempDirHolder().reset(); });
        }
    }
    return dir->path();
}

// Works in steps: "C:\snd\..welcome:1.vox" is cut to "..welcome:1.vox", loses the colon, then the
// leading dots, and comes out as "welcome1.vox". A name of ".." alone becomes empty and gives
// PhraseTempBaseName.
QString PlainPhraseFileName(const QString &Name)
{
    QString base = Name;
    // Backslashes are unified first so that one search finds the last separator in either style.
    // Without a separator lastIndexOf gives -1, and mid(0) keeps the whole name.
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    base = base.mid(base.lastIndexOf(QLatin1Char('/')) + 1);
    QString plain;
    for (const QChar c : base)
        if (c.unicode() >= 32 && c != QLatin1Char(':'))
            plain += c;
    while (plain.startsWith(QLatin1Char('.')))
        plain.remove(0, 1);
    plain = plain.trimmed();
    return plain.isEmpty() ? PhraseTempBaseName : plain;
}

// The enum's number is the row index, so the rows must stay in the order of TPhraseFormat. A
// number outside 0 to 2 falls back to the first row.
const TAudioFormatData &AudioFormatData(TPhraseFormat Format)
{
    static const TAudioFormatData formats[3] = {
        {QStringLiteral("Dialogic ADPCM file"), QStringLiteral(".vox")},
        {QStringLiteral("WAV file"), QStringLiteral(".wav")},
        {QStringLiteral("MP3 file"), QStringLiteral(".mp3")},
    };
    const int i = int(Format);
    return formats[i >= 0 && i < 3 ? i : 0];
}

// The WAV row gives "WAV file (*.wav)". RunPhraseFileDialog reads the suffix back out of this
// text, so the "*." has to stay.
QString AudioFormatFilter(TPhraseFormat Format)
{
    const TAudioFormatData &f = AudioFormatData(Format);
    return QStringLiteral("%1 (*%2)").arg(f.Caption, f.Extension);
}

bool RunPhraseFileDialog(QWidget *Parent, TPhraseFileRequest &Request)
{
    // The hook replaces the whole dialog and must fill in ChosenFile and ChosenFilter itself.
    if (FileDialogHook())
        return FileDialogHook()(Request);
    QFileDialog dlg(Parent, Request.Title);
    dlg.setAcceptMode(Request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(Request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setNameFilters(Request.Filters);
    if (Request.FilterIndex >= 0 && Request.FilterIndex < Request.Filters.size())
        dlg.selectNameFilter(Request.Filters.at(Request.FilterIndex));
    dlg.setDefaultSuffix(Request.DefaultSuffix);
    if (!Request.FileName.isEmpty())
        dlg.selectFile(Request.FileName);
    if (Request.Save) {
        // The suffix follows the chosen type.
        QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg](const QString &Filter) {
            // For "WAV file (*.wav)" this skips the two characters "*." and takes the next three,
            // "wav". Extensions of another length would need a different cut.
            const qsizetype dot = Filter.indexOf(QStringLiteral("*."));
            if (dot >= 0)
                dlg.setDefaultSuffix(Filter.mid(dot + 2, 3));
        });
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    Request.ChosenFile = dlg.selectedFiles().first();
    // The index is -1 when the selected filter isn't in the request's list.
    Request.ChosenFilter = int(Request.Filters.indexOf(dlg.selectedNameFilter()));
    return true;
}

void SetPhraseFileDialogHook(TPhraseFileDialogHook Hook)
{
    FileDialogHook() = std::move(Hook);
}

TPhraseAudio::TPhraseAudio() = default;

IPhrasePlayer &TPhraseAudio::Player()
{
    if (!FPlayer) {
        FPlayer = CreatePhrasePlayer();
        // Looks up FOnEnd at call time, so SetOnEnd works before or after the player exists. The
        // lambda holds this, so the object must stay at its address while the player lives.
        FPlayer->OnEnd = [this] {
            if (FOnEnd)
                FOnEnd();
        };
    }
    return *FPlayer;
}

TPhrasePlayerState TPhraseAudio::State() const
{
    return FPlayer ? FPlayer->State() : ppsStopped;
}

void TPhraseAudio::SetOnEnd(std::function<void()> OnEnd)
{
    FOnEnd = std::move(OnEnd);
}

TPhraseAudio::~TPhraseAudio()
{
    // Cleared first, so stopping the player can't call into an owner that is itself being
    // destroyed. The files are not deleted here; they go with the temporary folder.
    FOnEnd = nullptr;
    StopPlayer();
}

bool TPhraseAudio::HasFile() const
{
    return !FPlayerFile.isEmpty() && QFileInfo::exists(FPlayerFile);
}

void TPhraseAudio::StopPlayer()
{
    // Returns early rather than calling Player(), which would create a player just to stop it.
    if (!FPlayer)
        return;
    try {
        FPlayer->Stop();
        FPlayer->Close();
    } catch (const std::exception &) {
    }
}

// FFiles is kept on purpose of later cleanup: DeleteFiles can still remove what was forgotten
// here.
void TPhraseAudio::Forget()
{
    StopPlayer();
    FPlayerFile.clear();
    FDownloadedFile.clear();
}

void TPhraseAudio::DeleteFiles()
{
    // The player must let go of its file first, since some platforms refuse to delete an open one.
    StopPlayer();
    for (const QString &f : std::as_const(FFiles))
        RemoveFileQuietly(f);
    FFiles.clear();
    FPlayerFile.clear();
    FDownloadedFile.clear();
}

// The folder is checked before anything is deleted, so without one the earlier audio stays usable.
// After that point the previous files are gone even if the new download fails.
bool TPhraseAudio::Download(TIvrItem &Item, const QString &BaseName, const QString &Module)
{
    const QString folder = PhraseTempFolder();
    if (folder.isEmpty())
        return false;
    DeleteFiles();
    QString fileName = folder + QLatin1Char('/') + PlainPhraseFileName(BaseName);
    // Override cursors stack, so this needs exactly one restore on each way out; the error path
    // restores before its message box appears.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = false;
    try {
        Item.LoadFromIvr(fileName);
        FFiles << fileName;
        StopPlayer();
        FDownloadedFile = fileName;
        // The suffix is taken from the name as it stands after LoadFromIvr, in lower case, so
        // "VOX" counts too.
        if (QFileInfo(fileName).suffix().toLower() != QStringLiteral("vox")) {
            FPlayerFile = fileName;
            ok = true;
        } else {
            const QString wav = ReplaceFileExtension(fileName, QStringLiteral(".wav"));
            TVoxWavCodec codec;
            ok = codec.Convert(fileName, wav);
            // Recorded even when the conversion failed, so that a partial WAV is removed by the
            // next DeleteFiles. FPlayerFile then stays empty and HasFile reports false.
            if (QFileInfo::exists(wav))
                FFiles << wav;
            if (ok)
                FPlayerFile = wav;
        }
    } catch (const std::exception &e) {
        QGuiApplication::restoreOverrideCursor();
        // An ERQException carries its own Message, which is preferred for the log over what().
        const auto *rq = dynamic_cast<const ERQException *>(&e);
        LogError(Module, QStringLiteral("DownloadPhrase"),
                 QStringLiteral("Exception while loading phrase from IVR"),
                 {DemangledClassName(typeid(e)), rq ? rq->Message() : QString::fromUtf8(e.what()), fileName,
                  Item.TargetPhraseFile()});
        RunMessageBox(QMessageBox::Critical,
                      QStringLiteral("Failed to read/download the phrase %1 from the IVR.")
                          .arg(Item.TargetPhraseFile()),
                      QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    QGuiApplication::restoreOverrideCursor();
    if (ok)
        Player().Open(FPlayerFile);
    return ok;
}

bool TPhraseAudio::SaveCopy(QWidget *Parent, const TIvrItem &Item, const QString &Title)
{
    if (!HasFile())
        return false;
    TPhraseFileRequest request;
    request.Save = true;
    request.Title = Title;
    request.FileName = Item.SourcePhraseFile();
    const TPhraseFormat format = Item.Format();
    if (format == pffVox)
        request.Filters = {AudioFormatFilter(pffVox), AudioFormatFilter(pffWav)};
    else
        request.Filters = {AudioFormatFilter(format)};
    // The item's own format comes first. For a VOX item an answer of 0, or -1 for an unknown
    // filter, saves the download itself, and 1 saves the WAV conversion.
    request.FilterIndex = 0;
    request.DefaultSuffix = AudioFormatData(format).Extension.mid(1);
    if (!RunPhraseFileDialog(Parent, request) || request.ChosenFile.isEmpty())
        return false;
    // VOX chosen for a VOX item: the file as downloaded; else the player's (the WAV conversion, or the file).
    const QString source = format == pffVox && request.ChosenFilter <= 0 ? FDownloadedFile : FPlayerFile;
    // Stays empty on success. Choosing the source file itself counts as saved without copying,
    // because the replacement step would otherwise delete the source. canonicalFilePath resolves
    // links and is empty for a file that doesn't exist yet, so a new target passes as different.
    QString error;
    if (!QFileInfo::exists(source))
        error = QStringLiteral("The downloaded file is gone.");
    else if (QFileInfo(source).canonicalFilePath() != QFileInfo(request.ChosenFile).canonicalFilePath()) {
        // QFile::copy never overwrites, so an existing target has to be removed beforehand.
        if (QFileInfo::exists(request.ChosenFile) && !QFile::remove(request.ChosenFile))
            error = QStringLiteral("The file cannot be replaced.");
        else {
            QFile file(source);
            if (!file.copy(request.ChosenFile))
                error = file.errorString();
        }
    }
    if (!error.isEmpty()) {
        RunMessageBox(QMessageBox::Critical,
                      QStringLiteral("Failed to save the phrase as the file %1.\r\n\"%2\"")
                          .arg(request.ChosenFile, error),
                      QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    return true;
}

QIcon PhraseButtonIcon(TPhraseButtonPicture Picture)
{
    QPixmap pix(16, 16);
    // A new pixmap has undefined content, so it is cleared before drawing.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    switch (Picture) {
    case pbpPlay:
        p.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(13, 8), QPointF(4, 14)}));
        break;
    case pbpPause:
        p.drawRect(QRectF(4, 3, 3, 10));
        p.drawRect(QRectF(9, 3, 3, 10));
        break;
    case pbpStop:
        p.drawRect(QRectF(4, 4, 8, 8));
        break;
    case pbpClear:
        // The cross is made of lines, which need a pen; the other pictures are filled shapes drawn
        // with none.
        p.setPen(QPen(QColor(200, 40, 40), 2));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case pbpEdit:
        p.drawEllipse(QPointF(3.5, 8), 1.5, 1.5);
        p.drawEllipse(QPointF(8, 8), 1.5, 1.5);
        p.drawEllipse(QPointF(12.5, 8), 1.5, 1.5);
        break;
    case pbpSave:
        p.drawRect(QRectF(2, 12, 12, 2));
        p.drawPolygon(QPolygonF({QPointF(8, 11), QPointF(3, 6), QPointF(6, 6), QPointF(6, 2), QPointF(10, 2),
                                 QPointF(10, 6), QPointF(13, 6)}));
        break;
    }
    // Painting must end before the pixmap is handed to the icon.
    p.end();
    return QIcon(pix);
}

// With "Hello" in the directory, "hello" is taken. Passing the item being renamed as Except lets
// it keep its own name, a deleted item frees its name, and a null directory gives false.
bool PhraseNameTaken(const TIvrItemList *Directory, const QString &Name, const TIvrItem *Except)
{
    for (int i = 0; Directory && i < Directory->Count(); ++i) {
        const TIvrItem *item = Directory->GetItem(i);
        if (item != Except && !item->IsDeleted() && item->GuiName().compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
