// The window "Phrase-database": the whole phrase directory in a grid, with the current item's description,
// manuscript and the dialogue objects that use it, a phrase frame to upload and play its audio, and (with
// the modify right) adding, renaming, describing and deleting items. On OK the current item is the one
// chosen; the changes are stored in one batch.
#pragma once

#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QTimer;
class TIvrItem;
class TIvrItemList;
class TListEditor;
class TPhraseFrame;

// The phrase grid: the source and changed-by icons, the highlighted initial item, and the audio-file column,
// which opens no editor but asks for a new file.
class TPhraseDBGrid : public TRQGridFrame
{
    Q_OBJECT
public:
    using TRQGridFrame::TRQGridFrame;
    const TIvrItem *Highlighted = nullptr;
    std::function<void()> OnAudioFileEdit;

protected:
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override;
    void DoGetControl(int ACol, int ARow, QWidget *&Editor) override;
};

class TIvrPhraseDBForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TIvrPhraseDBForm(QWidget *Owner = nullptr);
    ~TIvrPhraseDBForm() override;

    // --- Controls ---
    TPhraseDBGrid *rqgPhrases = nullptr;
    QSplitter *sptDetails = nullptr;
    QWidget *pnlDetails = nullptr;
    QLabel *lblDescription = nullptr;
    QPlainTextEdit *memDescription = nullptr;
    QLabel *lblManus = nullptr;
    QPlainTextEdit *memManus = nullptr;
    QLabel *lblRefs = nullptr;
    TRQGridFrame *rqgRefs = nullptr;
    QWidget *pnlButtons = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnDel = nullptr;
    TPhraseFrame *fmePhrase = nullptr;
    QLineEdit *edtPhrase = nullptr;
    QTimer *tmrSelDelay = nullptr;

    // --- Operations ---
    void SetIvrItems(TIvrItemList *Directory);
    // The highlighted initial item, given to the phrase frame and selected (the last row for none).
    void SetIvrItem(TIvrItem *Item);
    // The item of the current row.
    TIvrItem *GetIvrItem() const;
    TIvrItem *InitialItem() const { return FInitial; }
    TListEditor *Binding() const { return FBinding; }
    int RightLevel() const { return FRight; }

    // --- Handlers ---
    void RowChanged();
    void tmrSelDelayTimer();
    void memDescriptionExit();
    void edtPhraseChange();

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;
    void done(int Result) override;

private:
    void ShowReferences(TIvrItem *Item);
    void RefreshRow(TIvrItem *Item);
    // OK: the directory's changes in one batch; false when something was refused (the message shown).
    bool SaveChanges();
    void DropChanges();
    bool NameRule(const TIvrItem &Item, const QString &Name, QString &Err) const;

    TIvrItemList *FItems = nullptr;
    TIvrItem *FInitial = nullptr;
    TListEditor *FBinding = nullptr;
    int FRight = 0;
    bool FClosing = false;
};
