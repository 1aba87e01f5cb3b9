// The editor of a percentage object: the share of calls each exit takes, typed as percentages or as relative
// weights that the exits frame turns into percentages summing to 100, with a pie in the header that shows
// the sum. A sum other than 100 is shown in colours and hints; it does not stop the object from saving.
#pragma once

#include "dlgobjbaseform.h"
#include "exitsframe.h"

#include <functional>

class TPercentObject;
class TSpinEdit;

// The exits of a percentage object: id, name, "%" (the outlet's percentage), "(Relative distribution)" (a
// weight) and the next object. Typing either column updates the other while typing.
class TPercentExitsFrame : public TDlgExitsFrame
{
    Q_OBJECT
public:
    enum { pcPercent = 2, pcRelative = 3, pcNext = 4 };
    explicit TPercentExitsFrame(QWidget *Parent = nullptr);

    TSpinEdit *sedPercent = nullptr;
    TSpinEdit *sedRelative = nullptr;
    // A percentage or weight changed (the owner form's sum hint follows).
    std::function<void()> OnChanged;

    // Turns the weights into percentages: the last row with an outlet takes the rest to 100.
    void Distribute();
    // Each outlet's weight becomes its percentage.
    void RelativeFromPercent();
    // The outlets' percentages added up (the one being typed counts with its typed value).
    int PercentSum();
    // The weights added up (the one being typed counts with its typed value).
    int RelativeSum();
    int PercentSumValue() const { return FPercentSum; }
    int RelativeSumValue() const { return FRelativeSum; }
    // The text added to the hints of the percentage cells.
    void SetHintText(const QString &Text) { FHintText = Text; }
    QString HintText() const { return FHintText; }

    QString GetCellText(TOutlet *Outlet, int ACol) override;
    void SetOutlets(TOutletList *Outlets) override;
    void EditorLeft(int ACol, int ARow, const QString &OldVal, const QString &NewVal) override;
    bool CanEditCell(int ACol, int ARow) override;
    bool GridHintShow(int ACol, int ARow, const QPoint &Pos, TGridHintInfo &HintInfo) override;
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void sedPercentChange();
    void sedRelativeChange();
    // The row's percentage shown, stored in its outlet and added to the sum.
    void SetRowPercent(int ARow, int Percent);
    // The row's weight (the editor's while it is open on the row).
    int RowWeight(int ARow) const;
    // The row's percentage (the editor's while it is open on the row).
    int RowPercent(int ARow) const;
    void Changed();

    int FPercentSum = 0;
    int FRelativeSum = 0;
    QString FHintText;
};

// The pie of a percentage sum over Outlets exits, painted into Box (white behind it).
void DrawPercentPie(QPainter &Painter, const QRect &Box, int Sum, int Outlets);

class TfrmDialogPercent : public TDlgObjBaseForm
{
    Q_OBJECT
public:
    explicit TfrmDialogPercent(QWidget *Owner = nullptr);

    QWidget *pbxPercent = nullptr;
    TPercentExitsFrame *fmeExits = nullptr;

    int SetObject(TBrowseList *List) override;
    void UpdateSumHint();
    void pbxPercentPaint(QPainter &Painter);
    // The hint of the sum ("The sum of all exits is less than 100 %"; empty at 100).
    QString SumHint() const { return FSumHint; }
    TPercentObject *PercentObject() const { return FPercent; }

private:
    TPercentObject *FPercent = nullptr;
    QString FSumHint;
};

// Enters the percentage editor in the editor table (unless type 16 has one already).
void RegisterPercentObjectEditor();
