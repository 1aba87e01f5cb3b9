// The value sets of an organisation area: per contact-data key (every key that is not permanent, and
// "outcome") the values the agent clients offer, each with a short name, a name, whether new task types
// include it and the task types that include it now. OK saves; any other close and the area change ask
// before discarding.
#pragma once

#include "shell/kit/standardform.h"

#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class TSelListFrame;
class QSplitter;
class QTabWidget;
class TAreaFilterFrame;
class TListEditor;
class TRQGridFrame;
class TRQObject;
class TTaskList;
class TValueSet;
class TValueSetList;

enum TValueSetColumn { vscKey, vscValues };
enum TValueSetValueColumn { vvcDBName, vvcGuiName, vvcInclude, vvcInTasks };

class TValueSetFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TValueSetFrm(QWidget *Owner = nullptr);
    ~TValueSetFrm() override;
    void done(int Result) override;

    TValueSetList *Sets() const { return FSets.get(); }
    TValueSet *CurrentSet() const;
    TListEditor *SetsBinding() const { return FSetsBinding; }
    TListEditor *ValuesBinding() const { return FValuesBinding; }
    // The area's values, exclusions and task types; both grids rebuilt.
    void LoadArea();
    // The chosen set's values in cggValues.
    void ShowSet();
    bool Modified() const;
    // Asked before the window closes (not with OK) or the area changes: true to go on.
    bool LeaveChanges(bool ClosingWithOk);
    // "All", "None" or "Some (%d)" for a value, from its exclusions not marked deleted.
    QString InTasksText(const TRQObject &Value) const;
    // The same from the exclusions stored on the server (those not added in this window).
    QString StoredInTasksText(const TRQObject &Value) const;
    // The text the "In tasks" cell shows: stored until the value's exclusions were refreshed after changes.
    QString InTasksCell(const TRQObject &Value) const;
    // The hint of a value's "In tasks" cell with that text.
    QString InTasksHint(const TRQObject &Value, const QString &CellText) const;
    // The entries cbState offers for a value.
    QStringList StateEntries(const TRQObject &Value) const;
    // The effect of choosing an entry of cbState ("All", "None" or a "Some" entry).
    void ApplyState(TRQObject &Value, const QString &Entry);
    // The per-task lists of the chosen set and task type.
    void ShowTaskLists();
    // The chosen task type's id (empty when none).
    QString CurrentTaskId() const;
    // After a move in slfInTask: the exclusions follow the two lists.
    void TaskListsMoved();
    // The counts of the leave question over the sets with changes.
    struct TLeaveCounts
    {
        int Included = 0;   // i: now included in every task type
        int Excluded = 0;   // j: now excluded from every task type
        int Operations = 0; // d: unsaved exclusion objects
        int Values = 0;     // v: the values of the changed sets
    };
    TLeaveCounts LeaveCounts() const;
    // The confirmation text of those counts (empty when nothing needs confirming).
    static QString LeaveText(const TLeaveCounts &Counts);
    // Called after every value saved on the progress path (tests).
    std::function<void(int Step)> OnSaveStep;
    // The short name itself, or the first "%s_%d" no value of the set has as its name.
    static QString NameForKey(const TValueSet &Set, const QString &Key, const TRQObject *Skip);

    TAreaFilterFrame *AreaFilter;
    QSplitter *sptValues;
    TRQGridFrame *cggSets;
    QTabWidget *pcTabs;
    QWidget *tsBase;
    QWidget *tsTasks;
    TRQGridFrame *cggValues;
    QComboBox *cbState;
    QLabel *lblTask;
    QComboBox *cbTask;
    TSelListFrame *slfInTask;
    QProgressBar *pbProgress;
    QLineEdit *edtDBName;
    QLineEdit *edtGuiName;
    // "Undo delete" (Ctrl+Z): the current value's deleted mark taken back.
    QAction *miUndo;

private:
    void SetUpSets();
    void SetUpValues();
    void UndoDelete();
    bool Save();
    bool SaveValueByValue(int Steps);
    void SetUpTasks();
    void FillTasks(const QString &ChosenId);
    void TabChanged();
    void Touched();
    // The rows of the shown set in the order its values are kept (by name): after a value was added or
    // renamed, once no editor is open.
    void KeepValueOrder();

    std::unique_ptr<TValueSetList> FSets;
    std::unique_ptr<TTaskList> FTasks;
    TListEditor *FSetsBinding = nullptr;
    TListEditor *FValuesBinding = nullptr;
    TValueSet *FShownSet = nullptr;
    // Changes since the last tab switch.
    bool FChangedSinceTab = false;
    // Values whose "In tasks" cell shows the live exclusions.
    QSet<const TRQObject *> FLive;
};
