// What the service node's list windows share: the typing rules of their name and text editors, the
// buttons and addition of their list grid, the balloon at a refused value, the layout they keep (their
// grids' and the parameters panel's width), and the closing of a window whose grid saves its rows in one
// bundle.
#pragma once

#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"

#include <QList>
#include <QString>

class QLineEdit;
class QSplitter;
class QWidget;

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
    // The grids whose layout is kept and, where given, the parameters panel (the second pane of Splitter)
    // whose width is.
    void KeepLayoutOf(const QList<TRQGridFrame *> &Grids, QSplitter *Splitter = nullptr, QWidget *Panel = nullptr);

private:
    QList<TRQGridFrame *> FLayoutGrids;
    QSplitter *FSplitter = nullptr;
    QWidget *FPanel = nullptr;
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
