// The common editor of menu and input objects: the DTMF settings with the call parameter that takes the
// input, the phrase slots the object plays (with the recording of the current slot), the exits (filled by
// the menu and input editors) and the error handling on invalid input and on time-out.
#pragma once

#include "dlgobjbaseform.h"

#include "shell/kit/gridframe.h"

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class TCallParameter;
class TCallParamList;
class TFlowIconGrid;
class TInputObjectBase;
class TPhrase;
class TPhraseFrame;
class TSpinEdit;
class TfmeInputErr;

class TfrmDialogInputBase : public TDlgObjBaseForm
{
    Q_OBJECT
public:
    explicit TfrmDialogInputBase(QWidget *Owner = nullptr);
    ~TfrmDialogInputBase() override;

    // The columns of the phrase grid.
    enum TPhraseColumn { pcId = 0, pcName = 1, pcDescr = 2, pcActive = 3, pcRepeat = 4, pcAudio = 5, pcPhraseName = 6 };

    // --- Controls ---
    QTabWidget *pcPages = nullptr;
    QWidget *tabMisc = nullptr;
    QLabel *lblCallParam = nullptr;
    QComboBox *cbCallParam = nullptr;
    QCheckBox *chFlushDTMF = nullptr;
    QLabel *txtMaxFirst = nullptr;
    TSpinEdit *sedMaxFirst = nullptr;
    QLabel *txtMaxSpace = nullptr;
    TSpinEdit *sedMaxSpace = nullptr;
    QLabel *txtMaxChars = nullptr;
    TSpinEdit *sedMaxChars = nullptr;
    QGroupBox *gbCharacters = nullptr;
    QLabel *lblStopChar = nullptr;
    QLineEdit *edtStop = nullptr;
    QLabel *lblRepeatChar = nullptr;
    QLineEdit *edtRepeat = nullptr;
    QWidget *tabPhrases = nullptr;
    TFlowIconGrid *rqgPhrases = nullptr;
    QLineEdit *edtPhraseName = nullptr;
    QLineEdit *edtPhraseDescr = nullptr;
    QTabWidget *tcPhrsCron = nullptr;
    QWidget *tsRec = nullptr;
    TPhraseFrame *fmePhrase = nullptr;
    QWidget *tabExits = nullptr;
    QWidget *tabErr = nullptr;
    QGroupBox *gbInvalid = nullptr;
    TfmeInputErr *fmeInvalidInput = nullptr;
    QGroupBox *gbTimeout = nullptr;
    TfmeInputErr *fmeInputTimeout = nullptr;
    QCheckBox *chActive = nullptr;

    // --- Virtual operations ---
    // An input object without call parameter shows "Please select a call parameter." and keeps OK disabled.
    void ClearHint() override;
    void ControlsToObject() override;
    // Fills the controls from the browse list's current object (the descendants read it again first).
    int SetObject(TBrowseList *List) override;
    bool SaveChanges() override;
    void ObjectSaved() override;
    // Binds the phrase frame to the current row's slot; the timers page follows once the events are done.
    virtual void PhraseSelected();
    // The timers page of the phrase slots shows only for a slot that is not deleted.
    virtual void UpdatePhraseTimersTab();
    // The call-parameter choices: for a menu an empty first item, the parameters offered to the type, the
    // object's own inserted first when it is not among them; the object's is selected.
    virtual void FillCallParams();
    // A new choice of parameter.
    virtual void cbCallParamChange();

    // --- Phrase rows ---
    // Appends a row for the slot, selects and fills it; the row.
    int AddPhraseRow(TPhrase *Slot);
    // A new slot before Before (appended without); its row is selected and every slot row refilled, as the
    // later ids moved. The row.
    int InsertPhraseSlot(TPhrase *Before);
    void FillPhraseRow(int Row, TPhrase *Slot);
    // The audio file and phrase name of the row's item (-1: the current row).
    void FillAudioCells(int Row = -1);
    // Deletes the files the phrase frame downloaded and lets its player forget them.
    void DeleteTempFile();
    TPhrase *RowPhrase(int Row) const;
    // The slot has timers that are not deleted.
    static bool SlotHasTimers(TPhrase *Slot);
    // The phrase grid's hint of a cell (HintPos: the mouse, global): the repeat column's header and the timer
    // icon of the "Active" column.
    void PhraseHint(int ACol, int ARow, TGridHintInfo &Info) const;
    // The right end of a cell where its timer icon is drawn (viewport coordinates).
    static QRect IconArea(const QRect &Cell);

    // --- Handlers ---
    // The stop or repetition edit changed: filtered, selected, and the conflict colour on a transition.
    void DTMFChange(QLineEdit *Edit);
    // The stop and repetition characters are the same (and not empty).
    bool DtmfConflict() const;
    // The name editor was left with a changed text (the blank row makes a new slot); false when refused.
    bool edtPhraseNameExit(int Row, const QString &OldVal, const QString &NewVal);
    bool edtPhraseDescrExit(int Row, const QString &OldVal, const QString &NewVal);

    TInputObjectBase *InputObject() const { return FInput; }
    bool MayModify() const;
    bool IsMenu() const;
    // The parameter chosen in cbCallParam (none for the empty item).
    TCallParameter *ChosenParameter() const;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    // Whether ControlsToObject writes flush DTMF and the three timings from their controls (the input
    // editor's voice page writes them by its own rule).
    virtual bool WritesDtmfControls() const { return true; }
    // Adds a parameter to cbCallParam (First: at the top, after a menu's empty item).
    void AddCallParamItem(TCallParameter *Param, bool First);
    // Selects the parameter in cbCallParam, inserting it first when it is missing.
    void SelectCallParam(TCallParameter *Param);
    // The form closes: the grids and frames let go of the object's slots, outlets and timers (an edit given
    // up was read again and freed them).
    virtual void ReleaseObjects();
    void FillPhraseRows();
    void QueuePhraseTimersTab();
    // Reads the object again as the server holds it, the slots and timers with it (a failure is shown).
    static void ReadAgain(TInputObjectBase *Object);
    // Moves the labels and spin edits of the three timings into Grid, one row each from FirstRow (label in
    // column 0, spin edit in column 1).
    void MoveTimings(QGridLayout *Grid, int FirstRow);
    // The grid of tabMisc: row 0 the call parameter, row 1 flush DTMF, row 2 the timings and the control
    // characters.
    QGridLayout *MiscLayout() const { return FMisc; }
    QWidget *TimingsPanel() const { return FTimings; }

private:
    void SetupPhraseGrid();
    void PhraseCheckChanged(int ACol, int ARow, bool Checked);
    void DeletePhrase(int ARow, bool Query, TDelAction &Action);
    void AddPhrase(int ARow, bool Query, TAddAction &Action);
    void RefillSlotRows();
    void ReopenPhraseEditor(int ACol, int ARow);
    // Moves the timings into the base layout.

    TInputObjectBase *FInput = nullptr;
    bool FUserSorted = false;
    bool FTimersTabQueued = false;
    QString FPagesHint;
    QGridLayout *FMisc = nullptr;
    QWidget *FTimings = nullptr;
};
