// The small frames with which the menu and input editors choose the phrases played on invalid input and on
// time-out: TIvrItemEditorFrame shows one phrase-directory item in one line (its name, choosing another in
// the phrase database window, listening, saving its audio, clearing), TfmeInputErr combines a retry count
// with a retry phrase and an exit phrase and draws arrows that show their sequence.
#pragma once

#include <QFrame>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QToolButton;
class TIvrItem;
class TIvrItemList;
class TPhraseAudio;
class TSpinEdit;

class TIvrItemEditorFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TIvrItemEditorFrame(QWidget *Owner = nullptr);
    ~TIvrItemEditorFrame() override;

    QLineEdit *edtName;
    QToolButton *btnEdit;
    // The player: Play while not playing, Stop while playing.
    QToolButton *mpPlay;
    QToolButton *btnSave;
    QToolButton *btnClear;

    // After the item was shown (chosen, cleared).
    std::function<void(TIvrItemEditorFrame *)> OnItemChanged;

    void SetIvrItem(TIvrItem *Item);
    TIvrItem *IvrItem() const { return FItem; }
    void SetIvrItems(TIvrItemList *Directory);
    void SetReadOnly(bool Value);
    bool ReadOnly() const { return FReadOnly; }
    void ShowItem();
    // The private folder's file for the item: its target file name reduced to a plain name; empty without
    // item or folder.
    QString TempFileName() const;
    bool DownloadPhrase();
    void DeleteTempFile();
    void StopPlayback();
    bool IsPlaying() const { return FPlaying; }
    TPhraseAudio &Audio() const { return *FAudio; }

    void btnEditClick();
    void btnClearClick();
    void mpPlayClick();
    void mpPlayNotify();
    void btnSaveClick();

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    void ShowPlayerState(bool Playing);

    TIvrItem *FItem = nullptr;
    TIvrItemList *FItems = nullptr;
    bool FReadOnly = false;
    bool FPlaying = false;
    std::unique_ptr<TPhraseAudio> FAudio;
};

class TfmeInputErr : public QFrame
{
    Q_OBJECT
public:
    explicit TfmeInputErr(QWidget *Owner = nullptr);

    QLabel *lblRetries;
    TSpinEdit *sedMaxErr;
    QLabel *lblRetryPhrase;
    TIvrItemEditorFrame *fmeRetryPhrase;
    QLabel *lblExitPhrase;
    TIvrItemEditorFrame *fmeExitPhrase;

    void SetMaxErr(int Value);
    int GetMaxErr() const;
    void SetRetryPhrase(TIvrItem *Item);
    void SetExitPhrase(TIvrItem *Item);
    TIvrItem *GetRetryPhrase() const;
    TIvrItem *GetExitPhrase() const;
    void SetIvrItems(TIvrItemList *Directory);

    void sedMaxErrChange();

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    int FLastMaxErr = 0;
};
