// The editor of an organisation area's entrances, menu choices and task types: one tab per list, each
// shown only to an owner of its access function; the sub areas of the current task type beside the task
// grid for a holder of "ivByErrand"; entries used by a call flow or made for e-mail and chat are drawn with
// the "in use" icon and cannot be deleted here.
#pragma once

#include "base/rqobjectlist.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"

#include <memory>

class QLabel;
class QLineEdit;
class QSplitter;
class QTabWidget;
class TAccessFunction;
class TAreaFilterFrame;
class TCallFlowEntranceNameList;
class TCallFlowTaskList;
class TEntranceList;
class TListEditor;
class TMenuList;
class TOrgArea;
class TSelListFrame;
class TTask;
class TTaskList;

// A grid whose cells may end in a small icon (the form tells which).
class TEntrMenuTaskGrid : public TRQGridFrame
{
    Q_OBJECT
public:
    using TIconOf = std::function<QPixmap(int ACol, int ARow)>;
    explicit TEntrMenuTaskGrid(QWidget *Owner = nullptr) : TRQGridFrame(Owner) {}
    TIconOf IconOf;
    // The width kept free at a cell's right end for its icon.
    static constexpr int IconSlot = 17;

    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override;
    void DoGetDisplayText(int ACol, int ARow, const QRect &Rect, TGridDrawState State, QString &Text) override;
    void DoMeasureCell(int ACol, int ARow, QSize &Size) override;
};

class TEntrMenuTaskFrm : public TStandardForm
{
    Q_OBJECT
public:
    // The tab tags.
    enum TTabTag { ttEntrance = 0, ttMenu = 1, ttTask = 2 };

    explicit TEntrMenuTaskFrm(QWidget *Owner = nullptr);
    ~TEntrMenuTaskFrm() override;

    // "errand", "entrance" or "menu" selects that tab (when it is shown), anything else keeps the active
    // one; the tab is loaded; then the window runs modally.
    int ShowModalOnTab(const QString &TabName);
    // The tab selected and loaded as ShowModalOnTab does, without running the window.
    void OpenOnTab(const QString &TabName);
    // Reloads the active tab's list for the selected area.
    void LoadTab();
    // True when the form may go on: the active tab's list saved, or with Ask the question answered No.
    bool SaveChanges(bool Ask);
    void done(int Result) override;

    int ActiveTag() const;
    TRQGridFrame *GridOf(int Tag) const;
    TListEditor *BindingOf(int Tag) const;
    TRQObjectList *ListOf(int Tag) const;
    TTask *CurrentTask() const;
    bool HasSubAreaPanel() const { return FSubAreaFunction != nullptr; }
    // The Selected list becomes the current task type's sub areas.
    void ApplySubAreas();
    // The validate-cell rules of the three grids.
    TValueState CellState(int Tag, int ACol, int ARow) const;
    QString CellHint(int Tag, int ACol, int ARow, bool OverIcon) const;
    // One row of an import into the tab's list (Reject: the mapper writes refused rows to its file, and
    // the values are checked first); the error text of a refused row, empty when the row was added.
    QString ImportRow(int Tag, const QStringList &Values, bool Reject);

    TAreaFilterFrame *AreaFilter;
    QTabWidget *pcMain;
    QWidget *tsEntrance;
    QWidget *tsMenu;
    QWidget *tsTask;
    TEntrMenuTaskGrid *rqgEntrance;
    TEntrMenuTaskGrid *rqgMenu;
    TEntrMenuTaskGrid *rqgTask;
    QSplitter *splTask;
    QWidget *pnlSubAreas;
    QLabel *lblSubAreas;
    TSelListFrame *slfSubAreas;
    QLineEdit *edtEntranceName;
    QLineEdit *edtMenuName;
    QLineEdit *edtTaskID;
    QLineEdit *edtTaskName;

private:
    void SetUpEntranceGrid();
    void SetUpMenuGrid();
    void SetUpTaskGrid();
    void SetUpSubAreaPanel();
    void TabChanged(int Index);
    bool CanDeleteObject(int Tag, const TRQObject &Obj) const;
    bool AskDeleteTask(const TTask &Task) const;
    void RefreshSubAreas();
    bool CanUnselectSubArea(TRQObject *SubArea) const;
    bool ValidateGrid(int Tag);
    QList<TRQObject *> KeepUsedDeletions(int Tag);
    bool SaveTasks();
    bool SaveOneByOne(int Tag);
    void ExportGrid(int Tag);
    void SetUpImport(int Tag);
    QPixmap IconOf(int Tag, int ACol, int ARow) const;
    TOrgArea *Area() const;

    std::unique_ptr<TEntranceList> FEntrances;
    std::unique_ptr<TMenuList> FMenus;
    std::unique_ptr<TTaskList> FTasks;
    std::unique_ptr<TCallFlowEntranceNameList> FCallFlowEntrances;
    std::unique_ptr<TCallFlowTaskList> FCallFlowTasks;
    TAccessFunction *FSubAreaFunction = nullptr;
    TListEditor *FBindings[3] = {nullptr, nullptr, nullptr};
    TRQObjectList FAvailableSubs;
    TRQObjectList FSelectedSubs;
    TTask *FPanelTask = nullptr;
    int FLoadedTag = -1;
    int FShownIndex = -1;
    bool FSwitching = false;
    QMetaObject::Connection FFocusWatch;
};
