// What the service node's list windows share: the typing rules of their name and text editors, the
// buttons and addition of their list grid, the balloon at a refused value, the layout they keep (their
// grids' and the parameters panel's width), and the closing of a window whose grid saves its rows in one
// bundle.
#pragma once

#include "model/xkqobject.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QSplitter;
class QVBoxLayout;
class QWidget;
class TCallParamList;
class TDialogFlowList;
class TIPv4Edit;
class TSelListFrame;
class TSpinEdit;

// From now on typing into Edit drops leading blanks and every character outside 32 to 126 and 161 to 255
// of ISO-8859-1 (173 only with Allow173), with a beep when something went.
void KeepServiceNodeName(QLineEdit *Edit, bool Allow173);
// Characters outside 32 to 126 and 161 to 255 are dropped; leading blanks are kept, no beep.
void KeepServiceNodeText(QLineEdit *Edit);

// Whether a window closing with Result may close: nothing pending closes; Cancel (or Escape, or the close
// button) asks "Do you want to save changes?" (No closes, Cancel stays, Yes saves asking first when the
// filter hides changed rows); OK saves every row with the filter removed. A failed save is shown in the
// discard question: discard closes, the other answer keeps the window.
bool SaveServiceNodeGrid(TRQGridFrame *Grid, int Result, bool Pending);

// Whether one item of List is not saved.
template <class TList> bool AnyUnsaved(const TList &List)
{
    for (int i = 0; i < List.Count(); ++i)
        if (!List.GetItem(i)->IsSaved())
            return true;
    return false;
}

// The grid shows List's items (none without a list), a row each with the texts RowTexts gives it.
template <class TList, class TRowTexts>
void FillServiceNodeGrid(TRQGridFrame *Grid, TList *List, TRowTexts RowTexts)
{
    Grid->BeginUpdate();
    Grid->Clear();
    for (int i = 0; List && i < List->Count(); ++i)
        Grid->AddRow(List->GetItem(i), RowTexts(List->GetItem(i)));
    Grid->EndUpdate(true);
}

// The list grid's empty last row, its Add, Delete and Export buttons (shown closed) and the export's name.
void SetUpServiceNodeGrid(TRQGridFrame *Grid, const QString &ExportName);
// Add opens the editor of column Col on the empty last row.
void AddOnBlankRow(TRQGridFrame *Grid, int Col);
// Column Col, edited with the address mask Edit, is fitted wide enough for the editor to show a whole
// address ("255.255.255.255") unscrolled.
void FitAddressColumn(TRQGridFrame *Grid, int Col, QLineEdit *Edit);
// The splitter gives its second pane (the parameters panel) the stored width, the first what is left of
// the window's width (at least 100); nothing without a stored width.
void ApplyPanelWidth(QSplitter *Splitter, int PanelWidth, int FormWidth);

// The names of a list of call parameters in its order (none without a list).
QStringList CallParamNames(TCallParamList *List);
// The list takes the chosen parameters in their order. Its owner is told even when none is left (the
// list's Clear tells nobody), so that an object left without parameters is saved so.
void ChooseCallParams(TCallParamList *List, TRQObjectList &Chosen);
// A hidden line editor, and a hidden whole-number editor from 0 to Max, for a column of a list grid.
QLineEdit *NewServiceNodeEdit(QWidget *Parent, const char *Name);
TSpinEdit *NewServiceNodeSpin(QWidget *Parent, const char *Name, int Max);
// A hidden address editor for the IP address column of a list grid; Typed is told of each edit typed into it.
TIPv4Edit *NewServiceNodeAddress(QWidget *Parent, const char *Name, std::function<void()> Typed);

// A grid's value check, cell hints and the values left in its cells handed to the window: Validate gives a
// cell's state (a TValueState), Hint its hint (none when empty).
void WireServiceNodeCells(
    TRQGridFrame *Grid, std::function<int(int Col, int Row)> Validate,
    std::function<QString(int Col, int Row)> Hint,
    std::function<void(int Col, int Row, const QString &OldVal, const QString &NewVal)> Left);
// The same for the list grid, and its selection handed to Selected.
void WireServiceNodeGrid(
    TRQGridFrame *Grid, std::function<int(int Col, int Row)> Validate,
    std::function<QString(int Col, int Row)> Hint, std::function<void()> Selected,
    std::function<void(int Col, int Row, const QString &OldVal, const QString &NewVal)> Left);

// Whether an item of List other than Item, and not deleted, has the name.
template <class TList>
bool ServiceNodeNameTaken(const TList &List, const TRQObject *Item, const QString &Name)
{
    for (int i = 0; i < List.Count(); ++i)
        if (List.GetItem(i) != Item && !List.GetItem(i)->IsDeleted() && List.GetItem(i)->GuiName() == Name)
            return true;
    return false;
}

// How the grid marks the name cell of Item: missing, invalid, taken by another item, or normal.
template <class TList> int ServiceNodeNameState(const TList &List, const TRQObject *Item)
{
    const QString name = Item->GuiName();
    if (name.isEmpty())
        return vsMissing;
    if (!TXKQObject::ValidGuiName(name))
        return vsInvalid;
    if (ServiceNodeNameTaken(List, Item, name))
        return vsDuplicate;
    return vsNormal;
}

// Whether a name typed for Item (null: on the blank row) is accepted; Err says why not.
template <class TList>
bool ServiceNodeNameAccepted(const TList &List, const TRQObject *Item, const QString &Name, QString &Err)
{
    if (!TXKQObject::ValidGuiName(Name, Err))
        return false;
    if (ServiceNodeNameTaken(List, Item, Name)) {
        Err = QStringLiteral("The name already exists.");
        return false;
    }
    return true;
}

// A service node list window: the layout it keeps between openings is that of its grids (column widths,
// button bar, grid lines) and, where it has a parameters panel beside them, the panel's width.
class TServiceNodeForm : public TStandardForm
{
    Q_OBJECT
public:
    using TStandardForm::TStandardForm;

    // The result that closes a window whose closing saves or asks at once, without a question.
    static constexpr int ResultAbort = 4;

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

protected:
    // The list grid (object name GridName) and the parameters panel beside it, in a splitter that fills
    // the window: the grid takes what the window's width gives, the panel keeps its own. The panel's
    // layout, for its labels and frames.
    QVBoxLayout *BuildGridAndPanel(const QString &GridName, QSplitter *&Splitter, TRQGridFrame *&Grid,
                                   QWidget *&Panel);
    // The grids whose layout is kept and, where given, the parameters panel (the second pane of Splitter)
    // whose width is.
    void KeepLayoutOf(const QList<TRQGridFrame *> &Grids, QSplitter *Splitter = nullptr, QWidget *Panel = nullptr);

private:
    QList<TRQGridFrame *> FLayoutGrids;
    QSplitter *FSplitter = nullptr;
    QWidget *FPanel = nullptr;
};

// A service node list window whose rows are edited in its grid and whose call parameters are chosen in the
// panel beside it (sptParams): the grid's name and description editors, the panel's input parameters, and
// the flows list the rows are read from (made and freed by the window).
class TServiceNodeParamsForm : public TServiceNodeForm
{
    Q_OBJECT
public:
    using TServiceNodeForm::TServiceNodeForm;

    QSplitter *sptParams = nullptr;
    QWidget *pnlParams = nullptr;
    QLabel *lblInParams = nullptr;
    TSelListFrame *slfIn = nullptr;
    QLineEdit *edtName = nullptr;
    QLineEdit *edtDescr = nullptr;

    TDialogFlowList *Flows() const { return FFlows; }

protected:
    TDialogFlowList *FFlows = nullptr;
};

// The balloon a window shows at a control whose value was refused; it stands again at the focused control
// when the window moves or resizes.
class TServiceNodeBalloon
{
public:
    const QString &Title() const { return FTitle; }
    const QString &Text() const { return FText; }
    void Show(QWidget *Control, const QString &Title, const QString &Text);
    // Nothing when none is shown.
    void Hide();
    // Shown again at Focus (when one is shown and Focus is set).
    void Follow(QWidget *Focus);

private:
    QString FTitle;
    QString FText;
};

// A service node list window that shows a balloon at a refused value: hidden with the window, standing again
// at the focused control when the window moves or resizes.
class TServiceNodeBalloonForm : public TServiceNodeForm
{
    Q_OBJECT
public:
    using TServiceNodeForm::TServiceNodeForm;

    // The balloon last shown (empty when hidden).
    QString BalloonTitle() const { return FBalloon.Title(); }
    QString BalloonText() const { return FBalloon.Text(); }

protected:
    void ShowBalloon(QWidget *Control, const QString &Title, const QString &Text);
    void HideBalloon();
    void hideEvent(QHideEvent *Event) override;
    void moveEvent(QMoveEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    TServiceNodeBalloon FBalloon;
};
