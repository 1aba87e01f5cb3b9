// The value sets of an organisation area: per contact-data key (every key that is not permanent, and
// "outcome") the values the agent clients offer, each with a short name, a name, whether new task types
// include it and the task types that include it now. OK saves; any other close and the area change ask
// before discarding.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>

class QAction;
class QLineEdit;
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
    // The short name itself, or the first "%s_%d" no value of the set has as its name.
    static QString NameForKey(const TValueSet &Set, const QString &Key, const TRQObject *Skip);

    TAreaFilterFrame *AreaFilter;
    QSplitter *sptValues;
    TRQGridFrame *cggSets;
    QTabWidget *pcTabs;
    QWidget *tsBase;
    TRQGridFrame *cggValues;
    QLineEdit *edtDBName;
    QLineEdit *edtGuiName;
    // "Undo delete" (Ctrl+Z): the current value's deleted mark taken back.
    QAction *miUndo;

private:
    void SetUpSets();
    void SetUpValues();
    void UndoDelete();
    bool Save();

    std::unique_ptr<TValueSetList> FSets;
    std::unique_ptr<TTaskList> FTasks;
    TListEditor *FSetsBinding = nullptr;
    TListEditor *FValuesBinding = nullptr;
    TValueSet *FShownSet = nullptr;
};
