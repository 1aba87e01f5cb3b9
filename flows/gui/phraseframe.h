// The one-line strip with which the administrator chooses, uploads, downloads and plays the audio of one
// phrase-directory item, bound (when it is given one) to the phrase slot of a flow object that points at the
// item: Change (upload), Clear, Phrase-DB (the phrase database window), Play/Pause/Stop and Save.
#pragma once

#include <QFrame>
#include <QString>

#include <functional>
#include <memory>

class QToolButton;
class TFlowObject;
class QWidget;
class TIvrItem;
class TIvrItemList;
class TPhrase;
class TPhraseAudio;

class TPhraseFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TPhraseFrame(QWidget *Owner = nullptr);
    ~TPhraseFrame() override;

    // --- Controls ---
    // The media player: Play, Pause and Stop.
    QWidget *mpPlay;
    QToolButton *btnPlay;
    QToolButton *btnPause;
    QToolButton *btnStop;
    QToolButton *btnPhraseDB;
    QToolButton *btnClear;
    QToolButton *btnSave;
    QToolButton *btnChange;

    // --- Events ---
    // After a new item was made, after an upload and after a choice in the phrase database.
    std::function<void(TPhraseFrame *, TIvrItem *)> OnPhraseChanged;
    std::function<void(TPhraseFrame *)> OnPhraseCleared;

    // --- Operations ---
    void SetIvrItems(TIvrItemList *Directory);
    TIvrItemList *IvrItems() const { return FItems; }
    // Binds the slot (or none) and takes its item.
    void SetPhrase(TPhrase *Slot);
    TPhrase *Phrase() const { return FPhrase; }
    // The chosen item; a bound slot is pointed at it too.
    void SetIvrItem(TIvrItem *Item);
    // The bound slot's item, else the chosen one.
    TIvrItem *GetIvrItem() const;
    // Makes and stores a new directory item (Name, or "Phrase", "Phrase(1)", ...) and chooses it; null when
    // it could not be made (the failure shown).
    TIvrItem *NewPhrase(const QString &Name = QString());
    // NewPhrase's store of a made item: inserted at once and marked saved; a refusal (or an item left without
    // id or target file) is shown and false. The caller keeps the item either way.
    bool StoreNewPhrase(TIvrItem *Item);
    void ClickChange();
    // Fetches the chosen item's audio for the player; true when the player has a playable file.
    bool DownloadPhrase();
    void UpdateButtons();
    // The audio at hand (for the tests: the files handed to the player).
    TPhraseAudio &Audio() const { return *FAudio; }
    // The frame's modes, fixed when it is first shown.
    bool ModifyRight() const { return FModify; }

    // --- Handlers ---
    void btnChangeClick();
    void btnSaveClick();
    void btnClearClick();
    void btnPhraseDBClick();
    void btnPlayClick();
    void btnPauseClick();
    void btnStopClick();
    // The player stopped or reached its end.
    void mpPlayNotify();

protected:
    void showEvent(QShowEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void ApplyHolderModes();
    // After a choice in the phrase database: a stored menu's stored slot is saved at once (when no slot of
    // the menu is new or deleted); the editor's object, saved before, is marked saved again only then.
    void SaveMenuSlot(TFlowObject *Object, bool WasSaved);
    void LayoutButtons();
    void SetPlayerButtons(bool Play, bool Pause, bool Stop);
    void SetChangeHint(int SharedCount);
    // The name, checked against the code page; false when the administrator cancelled.
    bool AcceptFileName(const QString &FileName);

    TIvrItem *FItem = nullptr;
    TIvrItemList *FItems = nullptr;
    TPhrase *FPhrase = nullptr;
    std::unique_ptr<TPhraseAudio> FAudio;
    bool FModify = false;
    bool FModesApplied = false;
    bool FPlaying = false;
};

// The character set name of the code page the IVR stores audio file names in.
inline constexpr int PhraseFileCodePage = 28591;
// The question about a file name with a character outside the code page (empty when it has none).
QString PhraseFileNameQuestion(const QString &FileName);
