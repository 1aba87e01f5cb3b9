/*
 * Runs the phrase strip: Change, Play and Save work on the item that GetIvrItem returns, which is
 * the bound slot's item or, without a slot, the one chosen directly. SetPhrase and SetIvrItem both
 * forget the audio at hand, clear the playing flag and refresh the buttons, so audio fetched for
 * one item is not played for the next. Play and Save share one download held by FAudio. While
 * FPlaying is set, UpdateButtons leaves Change, Save and Phrase-DB locked, and mpPlayNotify opens
 * them again. What depends on the surrounding window is settled at the first show.
 */
#include "phraseframe.h"

#include "dialoguefrm.h"
#include "dlgobjbaseform.h"
#include "ivrphrasedbform.h"
#include "phraseaudio.h"

#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "base/logger.h"
#include "base/rqobject.h"
#include "flows/flowobject.h"
#include "flows/menuobject.h"
#include "flows/phrase.h"
#include "flows/phraseobject.h"
#include "model/modelsession.h"
#include "shell/core/modalresult.h"
#include "shell/kit/imagelists.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QToolButton>

namespace {

const QString PhraseChangeHint = QStringLiteral(
    "Change the phrase by uploading an audio file from your file system.\r\nOnce a new phrase file has been "
    "selected it is uploaded immediately.\r\nYou can thus not \"undo\" this by other means than uploading "
    "the "
    "original\r\nfile again.");
const QString PhraseSharedHint =
    QStringLiteral("Change the phrase by uploading an audio file from your file system.\r\nWarning: This "
                   "phrase is used by %1 "
                   "dialogue objects, so changing it\r\nwill affect all of them. Beware.");
constexpr int PhrasePlayerButtonWidth = 23;

QToolButton *MakePhraseButton(QWidget *Parent, const char *Name, const QString &Caption)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setText(Caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// The ampersand only marks the shortcut letter and takes no room on screen, so "C&hange..." is
// measured as "Change...". The 12 pixels added leave space around the text.
int PhraseCaptionWidth(const QToolButton *Button)
{
    QString caption = Button->text();
    caption.remove(QLatin1Char('&'));
    return Button->fontMetrics().horizontalAdvance(caption) + 4 + 8;
}

} // namespace

// Checks the bare name without its directory and stops at the first character that does not fit,
// so a name with several of them still gives one question. For "aб.wav" the loop passes "a" and
// stops at i = 1, reported as position 2.
QString PhraseFileNameQuestion(const QString &FileName)
{
    const QString name = QFileInfo(FileName).fileName();
    for (int i = 0; i < name.size(); ++i) {
        // This is a UTF-16 unit, not a whole character, so a character outside the basic plane
        // counts as two in the reported position.
        const char32_t c = name.at(i).unicode();
        // Latin-1 is exactly the first 256 Unicode values, so this comparison needs no trial
        // conversion.
        if (c <= 255)
            continue;
        // Padded to four hex digits: 0x431 becomes "U+0431".
        const QString code = QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        QString what;
        // Control, format and space characters would be invisible between quotes, so they are
        // named by their code. Others are quoted as they are, and a high surrogate takes its
        // partner along so that the pair is not torn apart.
        if (name.at(i).category() == QChar::Other_Control || name.at(i).category() == QChar::Other_Format)
            what = QStringLiteral("control character ") + code;
        else if (name.at(i).isSpace())
            what = QStringLiteral("whitespace character ") + code;
        else
            what = QLatin1Char('"') + name.mid(i, name.at(i).isHighSurrogate() ? 2 : 1) + QLatin1Char('"');
        // The file name is put in last, because a "%1" inside it would otherwise be taken for a
        // placeholder by a later arg call.
        return QStringLiteral(
                   "Character at position %1 (%2) is invalid in code page %3.\r\nAudio file name will be "
                   "stored as \"%4\" instead.")
            .arg(i + 1)
            .arg(what)
            .arg(PhraseFileCodePage)
            .arg(ToLatin1Text(name));
    }
    return QString();
}

TPhraseFrame::TPhraseFrame(QWidget *Owner) : QFrame(Owner), FAudio(std::make_unique<TPhraseAudio>())
{
    setObjectName(QStringLiteral("fmePhrase"));
    btnChange = MakePhraseButton(this, "btnChange", QStringLiteral("C&hange..."));
    btnClear = MakePhraseButton(this, "btnClear", QString());
    btnClear->setIcon(PhraseButtonIcon(pbpClear));
    btnClear->setToolButtonStyle(Qt::ToolButtonIconOnly);
    btnPhraseDB = MakePhraseButton(this, "btnPhraseDB", QStringLiteral("Phrase-DB"));
    btnSave = MakePhraseButton(this, "btnSave", QStringLiteral("&Save..."));
    mpPlay = new QWidget(this);
    mpPlay->setObjectName(QStringLiteral("mpPlay"));
    auto *player = new QHBoxLayout(mpPlay);
    player->setContentsMargins(0, 0, 0, 0);
    player->setSpacing(0);
    btnPlay = MakePhraseButton(mpPlay, "btnPlay", QString());
    btnPause = MakePhraseButton(mpPlay, "btnPause", QString());
    btnStop = MakePhraseButton(mpPlay, "btnStop", QString());
    // Runs parallel to the button list in the loop below, so the two must keep the same order.
    const TPhraseButtonPicture pictures[] = {pbpPlay, pbpPause, pbpStop};
    int k = 0;
    for (QToolButton *b : {btnPlay, btnPause, btnStop}) {
        b->setIcon(PhraseButtonIcon(pictures[k++]));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setToolTip(QStringLiteral("Listen to the selected phrase, and Pause or Stop playback"));
        b->setFixedWidth(PhrasePlayerButtonWidth);
        player->addWidget(b);
    }
    mpPlay->setFixedWidth(3 * PhrasePlayerButtonWidth);
    mpPlay->setEnabled(false);
    SetPlayerButtons(false, false, false);

    for (QToolButton *b : {btnChange, btnSave, btnPhraseDB})
        b->setMinimumWidth(PhraseCaptionWidth(b));
    btnSave->setToolTip(QStringLiteral("Download and save the phrase as an audio file in your file system"));
    btnPhraseDB->setToolTip(QStringLiteral("Access (and select a phrase from) the phrase database"));

    // The right is read once, here. Without a dialogue window there is no right to modify, and the
    // strip can only play and save.
    TDialogueFrm *flows = DialogueFrm();
    FModify = flows && flows->Right() >= alModify;
    if (FModify) {
        btnClear->setToolTip(QStringLiteral("Clear phrase selection - i.e. use no phrase."));
        btnChange->setToolTip(PhraseChangeHint);
    } else {
        btnChange->hide();
        btnClear->hide();
        btnPhraseDB->setEnabled(false);
    }
    // Clear belongs to object editors only; the holder decides when the frame is first shown.
    btnClear->hide();
    setMinimumHeight(25);
    // Clear is not counted, being hidden at this point; ApplyHolderModes sets the minimum again
    // once the holder is known.
    setMinimumWidth(btnPhraseDB->minimumWidth() + btnChange->minimumWidth() + btnSave->minimumWidth() +
                    mpPlay->width());

    connect(btnChange, &QToolButton::clicked, this, &TPhraseFrame::btnChangeClick);
    connect(btnSave, &QToolButton::clicked, this, &TPhraseFrame::btnSaveClick);
    connect(btnClear, &QToolButton::clicked, this, &TPhraseFrame::btnClearClick);
    connect(btnPhraseDB, &QToolButton::clicked, this, &TPhraseFrame::btnPhraseDBClick);
    connect(btnPlay, &QToolButton::clicked, this, &TPhraseFrame::btnPlayClick);
    connect(btnPause, &QToolButton::clicked, this, &TPhraseFrame::btnPauseClick);
    connect(btnStop, &QToolButton::clicked, this, &TPhraseFrame::btnStopClick);
    // The callback captures this frame, so it must not stay registered beyond the frame's life;
    // the destructor removes it.
    FAudio->SetOnEnd([this] { mpPlayNotify(); });
    UpdateButtons();
}

TPhraseFrame::~TPhraseFrame()
{
    // FAudio is destroyed after this body has run, so the callback goes first and nothing done
    // during that destruction can call back into the frame.
    FAudio->SetOnEnd(nullptr);
}

// Waits for the first show because window() gives the final holder only when the frame has been
// placed in it. A read-only object editor loses Change, Clear and Phrase-DB; the phrase database
// window loses Phrase-DB, which would open the same window again; Clear appears only in an object
// editor with the right to modify.
void TPhraseFrame::ApplyHolderModes()
{
    FModesApplied = true;
    TDlgObjBaseForm *editor = nullptr;
    bool inPhraseDB = false;
    // The window that holds the frame (not the windows that opened that one).
    QWidget *holder = window();
    editor = qobject_cast<TDlgObjBaseForm *>(holder);
    inPhraseDB = qobject_cast<TIvrPhraseDBForm *>(holder) != nullptr;
    if (editor && editor->ReadOnlyRequested()) {
        btnChange->hide();
        btnClear->hide();
        btnPhraseDB->hide();
    } else {
        btnPhraseDB->setVisible(!inPhraseDB);
        btnClear->setVisible(editor && FModify);
    }
    const int db = btnPhraseDB->isVisible() ? btnPhraseDB->minimumWidth() : 0;
    setMinimumWidth(db + btnChange->minimumWidth() + btnSave->minimumWidth() + mpPlay->width());
    LayoutButtons();
    UpdateButtons();
}

void TPhraseFrame::showEvent(QShowEvent *Event)
{
    QFrame::showEvent(Event);
    // Hiding and showing the frame again must not bring back buttons whose visibility was settled
    // the first time.
    if (!FModesApplied)
        ApplyHolderModes();
}

void TPhraseFrame::resizeEvent(QResizeEvent *Event)
{
    QFrame::resizeEvent(Event);
    // Queued, so the buttons are placed after the current resize handling has finished.
    // LayoutButtons reads the size when it runs and therefore uses the latest one.
    QMetaObject::invokeMethod(this, &TPhraseFrame::LayoutButtons, Qt::QueuedConnection);
}

// Clear is a square as wide as the strip is high, the player keeps its fixed width, and the rest
// is shared by Change, Phrase-DB and Save, or by two when Phrase-DB is hidden. At 400 by 25 with
// all shown and a player of 69, each share is (400 - 69 - 25) / 3 = 102, and Save starts at 298.
void TPhraseFrame::LayoutButtons()
{
    const int h = height();
    const bool clear = btnClear->isVisibleTo(this);
    const bool db = btnPhraseDB->isVisibleTo(this);
    const int clearWidth = clear ? h : 0;
    const int change = std::max(0, (width() - mpPlay->width() - clearWidth) / (db ? 3 : 2));
    // A control follows another at its left plus its width when that one is visible.
    auto after = [this](QWidget *Prev) {
        return Prev->isVisibleTo(this) ? Prev->x() + Prev->width() : Prev->x();
    };
    btnChange->setGeometry(0, 0, change, h);
    btnClear->setGeometry(after(btnChange), 0, clearWidth, h);
    btnPhraseDB->setGeometry(after(btnClear), 0, change, h);
    mpPlay->setGeometry(after(db ? static_cast<QWidget *>(btnPhraseDB) : btnClear), 0, mpPlay->width(), h);
    const int save = after(mpPlay);
    // Save takes whatever is left, including the pixels lost in the division and the share of a
    // hidden Change.
    btnSave->setGeometry(save, 0, std::max(0, width() - save), h);
}

void TPhraseFrame::SetIvrItems(TIvrItemList *Directory)
{
    FItems = Directory;
}

// Calls neither OnPhraseChanged nor OnPhraseCleared, as binding is the holder's own act. A null
// slot also drops the chosen item.
void TPhraseFrame::SetPhrase(TPhrase *Slot)
{
    FPhrase = Slot;
    FItem = Slot ? Slot->IvrItem() : nullptr;
    FAudio->Forget();
    FPlaying = false;
    SetPlayerButtons(true, false, false);
    UpdateButtons();
}

// Choosing the same item again still has an effect: the slot is left untouched, but the audio is
// forgotten. btnChangeClick relies on this after an upload, so that the next Play fetches the new
// recording.
void TPhraseFrame::SetIvrItem(TIvrItem *Item)
{
    FItem = Item;
    if (FPhrase && FPhrase->IvrItem() != Item)
        FPhrase->SetIvrItem(Item);
    FAudio->Forget();
    FPlaying = false;
    SetPlayerButtons(true, false, false);
    UpdateButtons();
}

TIvrItem *TPhraseFrame::GetIvrItem() const
{
    // A bound slot decides even when it has no item; FItem is not a fallback for an empty slot.
    return FPhrase ? FPhrase->IvrItem() : FItem;
}

void TPhraseFrame::SetPlayerButtons(bool Play, bool Pause, bool Stop)
{
    btnPlay->setEnabled(Play);
    btnPause->setEnabled(Pause);
    btnStop->setEnabled(Stop);
}

void TPhraseFrame::SetChangeHint(int SharedCount)
{
    // The warning starts at two users, since with one user nobody else is affected by an upload.
    // Going back to 0 or 1 takes icon and text away again.
    if (SharedCount > 1) {
        btnChange->setIcon(QIcon(IconList() ? IconList()->ilHintIcons.Image(3) : QPixmap()));
        btnChange->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        btnChange->setToolTip(PhraseSharedHint.arg(SharedCount));
    } else if (btnChange->isVisibleTo(this) || FModify) {
        btnChange->setIcon(QIcon());
        btnChange->setToolButtonStyle(Qt::ToolButtonTextOnly);
        btnChange->setToolTip(PhraseChangeHint);
    }
}

// An item marked deleted counts as absent: Clear, Save and the player are off, while Change
// depends on the right to modify alone. During playback the states set by btnPlayClick are kept.
void TPhraseFrame::UpdateButtons()
{
    TIvrItem *item = FItem;
    const bool present = item && !item->IsDeleted();
    if (btnPhraseDB->isVisibleTo(this) && !FPlaying)
        btnPhraseDB->setEnabled(FModify);
    btnClear->setEnabled(present);
    if (!FPlaying) {
        // Without an item Change makes one first, so it stays usable.
        btnChange->setEnabled(FModify);
        btnSave->setEnabled(present);
    }
    mpPlay->setEnabled(present);
    int count = 0;
    if (present) {
        // The count serves only the hint, so a failure to get it is read as 0 and shows the plain
        // hint instead of disturbing the strip.
        try {
            count = item->GetRefCount();
        } catch (const std::exception &) {
            count = 0;
        }
    }
    SetChangeHint(count);
}

bool TPhraseFrame::StoreNewPhrase(TIvrItem *Item)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    try {
        Item->SaveToDB();
    } catch (const ERQException &e) {
        error = e.Message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // Reached after success and after either caught exception, and before the message box, which
    // should not appear under a wait cursor.
    QGuiApplication::restoreOverrideCursor();
    // A refused insert may leave the item without id or target file: it was not made.
    if (error.isEmpty() && !Item->IsNew() && Item->Id() != 0 && !Item->TargetPhraseFile().isEmpty()) {
        Item->SetSaved();
        return true;
    }
    // Covers a store that raised nothing yet left the item incomplete, so that the message still
    // has a reason to show.
    if (error.isEmpty())
        error = QStringLiteral("The server gave no phrase file for the new phrase.");
    RunMessageBox(QMessageBox::Critical,
                  QStringLiteral("Failed to create %1 \"%2\" (class %3). Error: \"%4\"")
                      .arg(QStringLiteral("phrase"), Item->GuiName(), Item->ClassName(), error),
                  QMessageBox::Ok, QMessageBox::Ok);
    return false;
}

TIvrItem *TPhraseFrame::NewPhrase(const QString &Name)
{
    QString name = Name;
    if (name.isEmpty()) {
        name = QStringLiteral("Phrase");
        // With "Phrase" and "Phrase(1)" taken, the loop tries "Phrase(1)", then "Phrase(2)", and
        // stops there. A name given by the caller is not tested against the directory.
        for (int n = 1; PhraseNameTaken(FItems, name); ++n)
            name = QStringLiteral("Phrase(%1)").arg(n);
    }
    auto *item = new TIvrItem(0, name, FItems);
    // The item enters the directory only once it is stored. After a refusal it belongs to nobody
    // else and is deleted here, as StoreNewPhrase leaves it to its caller.
    if (StoreNewPhrase(item)) {
        if (FItems)
            FItems->Add(item);
    } else {
        delete item;
        item = nullptr;
    }
    // Also runs after a failure, with null, so the earlier choice is dropped and a bound slot is
    // emptied.
    SetIvrItem(item);
    if (item && OnPhraseChanged)
        OnPhraseChanged(this, item);
    return item;
}

// Lets other code press Change, but only when the administrator could press it too.
void TPhraseFrame::ClickChange()
{
    if (btnChange->isVisibleTo(this) && btnChange->isEnabled())
        btnChangeClick();
}

bool TPhraseFrame::AcceptFileName(const QString &FileName)
{
    const QString question = PhraseFileNameQuestion(FileName);
    return question.isEmpty() || AskOkCancel(question);
}

// The item must exist in the database before a file is chosen, because the upload goes to that
// item's phrase file. Cancelling the file dialog therefore leaves a newly made phrase in place.
// When a phrase is made and then filled, OnPhraseChanged is called twice, by NewPhrase and again
// at the end.
void TPhraseFrame::btnChangeClick()
{
    TIvrItem *item = GetIvrItem();
    if (!item) {
        item = NewPhrase();
    } else if (item->IsNew()) {
        try {
            item->SaveToDB();
        } catch (const ERQException &e) {
            RunMessageBox(QMessageBox::Critical, e.Message(), QMessageBox::Ok, QMessageBox::Ok);
            return;
        }
    }
    // NewPhrase has already shown why it failed, so nothing is reported here.
    if (!item)
        return;
    TPhraseFileRequest request;
    request.Title = QStringLiteral("Open phrase file");
    QStringList all;
    for (TPhraseFormat f : {pffVox, pffWav, pffMp3}) {
        request.Filters << AudioFormatFilter(f);
        all << QLatin1Char('*') + AudioFormatData(f).Extension;
    }
    // The combined filter needs the patterns of all three formats, so it is built after the loop
    // and then put in front of the single ones.
    request.Filters.prepend(QStringLiteral("All supported files (%1)").arg(all.join(QLatin1Char(' '))));
    request.DefaultSuffix = QStringLiteral("vox");
    if (!RunPhraseFileDialog(this, request) || request.ChosenFile.isEmpty())
        return;
    const QString file = request.ChosenFile;
    if (!AcceptFileName(file))
        return;
    const qint64 size = QFileInfo(file).size();
    // Checked before the upload starts; a file of exactly the maximum size still passes.
    if (size > MaxPhraseFileSize) {
        RunMessageBox(QMessageBox::Critical,
                      QStringLiteral("The file is too large (%1 bytes) - max allowed size is %2 bytes.")
                          .arg(size)
                          .arg(MaxPhraseFileSize),
                      QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        item->SendToIvr(file);
    } catch (const std::exception &e) {
        // The cursor is restored before the message box. After a failure the choice and the audio
        // at hand stay as they were, and OnPhraseChanged is not called for the upload.
        QGuiApplication::restoreOverrideCursor();
        const auto *rq = dynamic_cast<const ERQException *>(&e);
        const QString text = rq ? rq->Message() : QString::fromUtf8(e.what());
        LogError(QStringLiteral("TPhraseFrame"), QStringLiteral("btnChangeClick"),
                 QStringLiteral("Exception while saving phrase to IVR"),
                 {DemangledClassName(typeid(e)), text, file, item->TargetPhraseFile()});
        QString shown = QStringLiteral("Failed to write/upload the file %1 to the IVR phrase %2.")
                            .arg(file, item->TargetPhraseFile());
        if (!text.isEmpty())
            shown += QStringLiteral("\r\n\"%1\"").arg(text);
        RunMessageBox(QMessageBox::Critical, shown, QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    QGuiApplication::restoreOverrideCursor();
    // The item is usually the one already chosen; the call is needed to discard the old audio and
    // refresh the buttons.
    SetIvrItem(item);
    if (OnPhraseChanged)
        OnPhraseChanged(this, item);
}

bool TPhraseFrame::DownloadPhrase()
{
    TIvrItem *item = GetIvrItem();
    if (!item)
        return false;
    return FAudio->Download(*item, PhraseTempBaseName, QStringLiteral("TPhraseFrame"));
}

void TPhraseFrame::btnPlayClick()
{
    IPhrasePlayer &player = FAudio->Player();
    // Resuming must not open the file again, which would lose the position. FPlaying is still set
    // from the first start, so the other buttons are already locked.
    if (player.State() == ppsPaused) {
        player.Play();
        SetPlayerButtons(false, true, true);
        return;
    }
    // Audio fetched earlier by Play or Save is used again; a failed download leaves the buttons
    // unchanged.
    if (!FAudio->HasFile() && !DownloadPhrase())
        return;
    player.Open(FAudio->PlayerFile());
    player.Play();
    FPlaying = true;
    SetPlayerButtons(false, true, true);
    // These stay off until mpPlayNotify clears FPlaying, so the item and its file cannot be
    // exchanged through the strip during playback.
    btnChange->setEnabled(false);
    btnSave->setEnabled(false);
    btnPhraseDB->setEnabled(false);
}

// Works as a toggle: a second press resumes. FPlaying stays set in both states.
void TPhraseFrame::btnPauseClick()
{
    IPhrasePlayer &player = FAudio->Player();
    if (player.State() == ppsPaused)
        player.Play();
    else
        player.Pause();
    SetPlayerButtons(false, true, true);
}

void TPhraseFrame::btnStopClick()
{
    // The player is stopped first because mpPlayNotify returns at once while the state is paused,
    // and Stop is also offered during a pause.
    FAudio->StopPlayer();
    mpPlayNotify();
}

void TPhraseFrame::mpPlayNotify()
{
    // A notice during a pause is not the end: the other buttons stay locked and Play can resume.
    if (FAudio->State() == ppsPaused)
        return;
    FAudio->StopPlayer();
    FPlaying = false;
    SetPlayerButtons(true, false, false);
    UpdateButtons();
}

void TPhraseFrame::btnSaveClick()
{
    TIvrItem *item = GetIvrItem();
    if (!item)
        return;
    if (!FAudio->HasFile() && !DownloadPhrase())
        return;
    FAudio->SaveCopy(this, *item, QStringLiteral("Save phrase as file"));
}

void TPhraseFrame::btnClearClick()
{
    // With nothing chosen there is nothing to clear, and the holder gets no OnPhraseCleared.
    if (!GetIvrItem())
        return;
    SetIvrItem(nullptr);
    if (OnPhraseCleared)
        OnPhraseCleared(this);
}

void TPhraseFrame::btnPhraseDBClick()
{
    if (!FItems)
        return;
    auto *editor = qobject_cast<TDlgObjBaseForm *>(window());
    TFlowObject *object = editor ? editor->Object() : nullptr;
    // Read before the window opens, because a choice made there may mark the object as changed.
    const bool wasSaved = object && object->IsSaved();
    TIvrPhraseDBForm form(this);
    form.SetIvrItems(FItems);
    form.SetIvrItem(GetIvrItem());
    const bool ok = IsOkResult(form.exec());
    // Where Change is hidden the strip may not alter the choice, so even OK is then treated like
    // Cancel.
    if (ok && btnChange->isVisibleTo(this)) {
        TIvrItem *chosen = form.GetIvrItem();
        // An item deleted in the database window cannot be chosen; null takes its place and
        // empties the slot.
        if (chosen && chosen->IsDeleted())
            chosen = nullptr;
        if (chosen != GetIvrItem()) {
            SetIvrItem(chosen);
            SaveMenuSlot(object, wasSaved);
        } else if (wasSaved) {
            object->SetSaved();
        }
        FAudio->Forget();
        UpdateButtons();
        // Called even when the choice did not change, since the item's contents may have; the
        // holder must accept a null item.
        if (OnPhraseChanged)
            OnPhraseChanged(this, chosen);
    } else {
        // The window's frame may have played into the same file.
        FAudio->Forget();
    }
}

void TPhraseFrame::SaveMenuSlot(TFlowObject *Object, bool WasSaved)
{
    auto *menu = FPhrase ? dynamic_cast<TMenuObject *>(FPhrase->Object()) : nullptr;
    // Without a bound menu slot there is nothing to store here, and a slot or menu not yet in the
    // database waits for the editor's own save.
    if (!menu || FPhrase->IsNew() || menu->IsNew())
        return;
    TPhraseList *menuSlots = menu->GetPhrases();
    for (int i = 0; menuSlots && i < menuSlots->Count(); ++i)
        if (menuSlots->GetItem(i)->IsNew() || menuSlots->GetItem(i)->IsDeleted())
            return;
    try {
        FPhrase->SaveToDB();
    } catch (const std::exception &e) {
        // The editor's object stays changed, so that its OK sends the slot again.
        const auto *rq = dynamic_cast<const ERQException *>(&e);
        RunMessageBox(QMessageBox::Critical, rq ? rq->Message() : QString::fromUtf8(e.what()),
                      QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    // An object with unsaved edits from before must not be marked saved, as that would hide them.
    // A TPhraseObject is left as changed too.
    if (WasSaved && Object && !dynamic_cast<TPhraseObject *>(Object))
        Object->SetSaved();
}
