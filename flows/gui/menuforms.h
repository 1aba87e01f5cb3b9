// The menu object editor: the common input editor with the menu's exits (one row per outlet with its key
// choice), the call parameters an exit sets, the timers of an exit and of a phrase slot, and the copying of
// timers between an exit and a slot.
#pragma once

#include "exitsframe.h"
#include "inputbaseform.h"

#include <QList>

class QGroupBox;
class QSplitter;
class TCronList;
class TDlgAssignmentFrame;
class TDlgStdCronFrame;
class TMenuObject;
class TMenuOutlet;

// The exits of a menu: id (shown with elevated access only), name, description, whether the choice is
// active, its DTMF keys, the next object and, through a Goto object, that object's own target. Names and
// choices must be unique; outlet 1004 must lead somewhere.
class TDlgObjMenuExitsFrame : public TDlgExitsFrame
{
    Q_OBJECT
public:
    enum TMenuExitColumn { mcId = 0, mcName = 1, mcDescr = 2, mcActive = 3, mcDtmf = 4, mcNext = 5, mcGotoStart = 6 };

    explicit TDlgObjMenuExitsFrame(QWidget *Parent = nullptr);

    QLineEdit *edtDescr = nullptr;
    QLineEdit *edtDTMF = nullptr;
    QMenu *pmiSyncTo = nullptr;
    QMenu *pmiSyncFrom = nullptr;

    // After a row's outlet changed (name, description, choice, its timers).
    std::function<void(TDlgObjMenuExitsFrame *Sender, TMenuOutlet *Outlet)> OnRowChanged;

    TMenuOutlet *MenuOutlet(int ARow) const;
    // The choice outlets whose choice repeats that of an outlet before them.
    const QList<TMenuOutlet *> &DuplicateChoices() const { return FDuplicates; }
    void FindDuplicateChoices();
    // No other outlet of the object bears the name; else false with "The name already exists.".
    bool NameIsUnique(TMenuOutlet *Outlet, const QString &Name, QString &Err) const;
    void IdChanged();
    void RowChanged(int ARow);
    // Dest's new timers go, its stored ones are marked deleted; then a new copy of every timer of Source
    // that is not deleted, owned by NewOwner (action type 3 for an outlet, 2 for a slot).
    static void CopyTimers(TCronList *Source, TCronList *Dest, TRQObject *NewOwner);
    // Rebuilds the two timer sub-menus for the current row (empty and disabled when nothing fits).
    void FillSyncMenus();
    // Copy (To) the outlet's timers onto the slot at Position of the menu's list, or fetch (!To) the slot's.
    void SyncClick(bool To, int Position);
    static bool HasLiveTimers(TCronList *Timers);

    QString GetCellText(TOutlet *Outlet, int ACol) override;
    void SetOutlets(TOutletList *Outlets) override;
    void EditorLeft(int ACol, int ARow, const QString &OldVal, const QString &NewVal) override;
    bool CanEditCell(int ACol, int ARow) override;
    void DoValidateCell(int ACol, int ARow, TValueState &State) override;
    bool GridHintShow(int ACol, int ARow, const QPoint &Pos, TGridHintInfo &HintInfo) override;
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override;
    void DoPopup(QMenu *Menu) override;

private:
    bool NameTaken(const TOutlet *Outlet, const QString &Name) const;
    void ReopenCell(int ACol, int ARow);
    TMenuObject *Menu() const;

    QList<TMenuOutlet *> FDuplicates;
};

class TfrmDialogMenu : public TfrmDialogInputBase
{
    Q_OBJECT
public:
    explicit TfrmDialogMenu(QWidget *Owner = nullptr);
    ~TfrmDialogMenu() override;

    QGroupBox *gbMaxLimits = nullptr;
    QWidget *tsPhrsCron = nullptr;
    TDlgStdCronFrame *fmePhrsCron = nullptr;
    QSplitter *splExits = nullptr;
    QTabWidget *pcExitSettings = nullptr;
    QWidget *tsAssgn = nullptr;
    TDlgAssignmentFrame *fmeAssignments = nullptr;
    QWidget *tsXitCron = nullptr;
    TDlgStdCronFrame *fmeXitCron = nullptr;
    TDlgObjMenuExitsFrame *fmeExits = nullptr;

    // Reads the menu again from the server and binds the exits and timer frames before the input base fills.
    int SetObject(TBrowseList *List) override;
    void PhraseSelected() override;
    void ObjectSaved() override;
    void ExitSelected();
    void UpdateExitsTabIcon();
    void UpdatePhrasesTabIcon();
    TMenuObject *Menu() const { return FMenu; }

protected:
    void ReleaseObjects() override;
    // Every exit's assignments, not only those of the exit shown.
    bool RequiredValuesGiven() override;

private:
    TMenuObject *FMenu = nullptr;
};

// Registers the editors of types 9 (menu) and 10 (input) unless forms are registered for them already.
void RegisterMenuInputObjectEditors();
