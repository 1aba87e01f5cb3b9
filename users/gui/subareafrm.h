// The window "Subareas": the sub areas of every organisation area the administrator has access to,
// one a row; new sub areas are typed on the blank row (moved to another area while new), renamed and
// deleted, and saved with OK or Apply in one bundle. The contents panel beside the grid lists what the
// current sub area holds: its queues, users, skills and task types.
#pragma once

#include "base/rqobjectlist.h"
#include "shell/kit/standardform.h"

#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTabBar;
class TListEditor;
class TOrgArea;
class TPrefixEdit;
class TRQGridFrame;
class TRQObject;
class TSubArea;

namespace SubAreaForm {
// The sub areas the window shows (not owned: they belong to their areas, new ones to the window).
class TSubAreaList : public TRQObjectList
{
public:
    TSubAreaList() { SetSorted(false); }
    TSubArea *GetItem(int Index) const;
};
} // namespace SubAreaForm

enum TSubAreaCol { sacOrgArea = 0, sacShortName = 1, sacName = 2 };

class TSubAreaFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TSubAreaFrm(QWidget *Owner = nullptr);
    ~TSubAreaFrm() override;

    // 0 valid, 1 invalid, 2 missing, 3 duplicate (rows with a sub area only).
    int ValidateCell(int ACol, int ARow, QString *Message = nullptr) const;
    // OK when every unsaved, not deleted row passes; Apply when moreover something is unsaved; the
    // warning when the find bar hides an unsaved sub area.
    void UpdateButtons();
    // A new sub area of the area for new rows, with Key as its whole key.
    TSubArea *NewSubArea(const QString &Key);
    // Moves a new sub area to Area: its key's prefix becomes the area's key.
    void MoveToArea(TSubArea *SubArea, TOrgArea *Area);
    // Saves from Apply (the shown rows) or OK (all rows, the find bar closed first).
    bool SaveChanges(bool FromOK);
    // The contents panel: shown or hidden, filled for the current sub area and tab.
    void ShowContents(bool Show);
    void FillContents();
    TOrgArea *NewArea() const { return FNewArea; }
    TSubArea *SubAreaOfRow(int ARow) const;

    TRQGridFrame *rqgSub;
    TRQGridFrame *rqgItems;
    QComboBox *cbOrgArea;
    TPrefixEdit *FShortNameEdit;
    QLineEdit *edtName;
    QPushButton *btnApply;
    QPushButton *btnItems;
    QLabel *imgWarning;
    QLabel *lblItems;
    QTabBar *tcTabs;
    QWidget *pnlItems;
    QSplitter *sptDetails;
    TListEditor *Binding;
    SubAreaForm::TSubAreaList *SubAreas() { return &FSubAreas; }

    void done(int Result) override;
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

private:
    bool AnyUnsaved() const;
    TOrgArea *AreaByName(const QString &GuiName) const;
    QString KeyPrefixOfRow(int ARow) const;
    void FreeSubArea(TRQObject *Obj);
    void ReleaseSubAreas();

    SubAreaForm::TSubAreaList FSubAreas;
    TOrgArea *FNewArea = nullptr;
    bool FCanEdit = false;
    bool FLoadingKey = false;
    int FItemsWidth = 0;
    // How much the window widened to show the contents panel, given back when it is hidden.
    int FGrownForItems = 0;
    TSubArea *FContentsOf = nullptr;
    bool FReleased = false;
};
