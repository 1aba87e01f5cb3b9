/*
 * Gives list windows their shared editing and closing behaviour, mostly through free functions
 * that hang handlers on a grid or line editor the window supplies. The grid asks the window's
 * callbacks for a cell's state and hint and hands them the edited values; at closing, the save
 * function decides whether the window may go. The form class holds plain pointers to its grids,
 * splitter and panel, which have to be registered before layout data is read or applied. The
 * balloon remembers its title and text, so move and resize events can show it again.
 */
#include "servicenodeedits.h"

#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "flows/callparam.h"
#include "shell/core/modalresult.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/gridsformdata.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/ipv4edit.h"
#include "shell/kit/spinedit.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

bool Latin1Text(char16_t C, bool Allow173)
{
    return (C >= 32 && C <= 126) || (C >= 161 && C <= 255 && (Allow173 || C != 173));
}

// The cursor is moved back by one for each character dropped before it. With the cursor at 3 in
// "a", tab, "b", "c", the tab goes, the position becomes 2 and the cursor still stands between "b"
// and "c".
void FilterTyped(QLineEdit *Edit, bool Allow173, bool DropLeading, bool BeepOnDrop)
{
    const QString text = Edit->text();
    const int cursor = Edit->cursorPosition();
    int pos = cursor;
    QString kept;
    kept.reserve(text.size());
    bool leading = DropLeading;
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!(leading && c == u' ') && Latin1Text(c, Allow173)) {
            kept += text.at(i);
            // Only a kept character ends the leading stretch, so in tab, blank, "x" the blank goes
            // too.
            leading = false;
        } else if (i < cursor) {
            --pos;
        }
    }
    // Leaving unchanged text alone matters because setText clears the undo history and the
    // selection.
    if (kept == text)
        return;
    // setText would otherwise emit textChanged and enter this filter again. It also puts the
    // cursor at the end, hence the explicit position afterwards.
    const QSignalBlocker block(Edit);
    Edit->setText(kept);
    Edit->setCursorPosition(std::max(0, pos));
    if (BeepOnDrop)
        Beep();
}

} // namespace

void KeepServiceNodeName(QLineEdit *Edit, bool Allow173)
{
    // textChanged also fires for text set by the program, so a value loaded into the editor is
    // filtered like a typed one, beep included.
    QObject::connect(Edit, &QLineEdit::textChanged, Edit,
                     [Edit, Allow173] { FilterTyped(Edit, Allow173, true, true); });
}

void KeepServiceNodeText(QLineEdit *Edit)
{
    QObject::connect(Edit, &QLineEdit::textChanged, Edit, [Edit] { FilterTyped(Edit, true, false, false); });
}

bool SaveServiceNodeGrid(TRQGridFrame *Grid, int Result, bool Pending)
{
    if (!Pending)
        return true;
    int mode = 2; // OK: the filter goes, every row is saved
    if (!IsOkResult(Result)) {
        switch (RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes:
            mode = 1; // asks when the filter hides changed rows
            break;
        case QMessageBox::No:
            // Returns before the required cells are checked, so an incomplete new row does not
            // stop the user from discarding.
            return true;
        default:
            return false;
        }
    }
    // A required cell left empty in a new row: shown and opened, nothing is sent.
    if (!Grid->RequiredCellsFilled())
        return false;
    const TSaveResult saved = Grid->SaveObjects(mode, true);
    // A cancelled save keeps the window open without the discard question, which is left for real
    // failures.
    if (saved.Kind == TSaveResult::srCancelled)
        return false;
    if (!saved.Ok())
        return AskDiscardChanges(saved.Error);
    return true;
}

void SetUpServiceNodeGrid(TRQGridFrame *Grid, const QString &ExportName)
{
    Grid->SetEmptyEnding(true);
    Grid->SetButtons(gbAdd | gbDel | gbExport);
    Grid->SetButtonsMode(gbmClosed);
    Grid->SetExportFileName(ExportName);
}

// The handler serves two calls: with Query it answers aaAdd and touches nothing; without it, it
// answers aaNone and opens the editor itself. The last row is the blank one because
// SetUpServiceNodeGrid turns the empty ending on.
void AddOnBlankRow(TRQGridFrame *Grid, int Col)
{
    Grid->SetOnAdd([Col](TRQGridFrame *Sender, int, bool Query, TAddAction &Action) {
        Action = Query ? aaAdd : aaNone;
        if (!Query) {
            Sender->GoToCell(Col, Sender->RowCount() - 1);
            Sender->Edit(Col, Sender->RowCount() - 1);
        }
    });
}

void FitAddressColumn(TRQGridFrame *Grid, int Col, QLineEdit *Edit)
{
    // The earlier handler is copied and called first, so this must run after any plain assignment
    // to OnCellMeasure, which would drop the fitting. Edit is captured as a pointer and has to
    // live as long as the handler is used.
    TCellMeasureEvent inner = Grid->OnCellMeasure;
    Grid->OnCellMeasure = [inner, Col, Edit](TRQGridFrame *Sender, int ACol, int ARow, QSize &Size) {
        if (inner)
            inner(Sender, ACol, ARow, Size);
        if (ACol != Col || ARow < TRQGridFrame::FixedRows())
            return;
        // The widest address with the line edit's text margins and frame around it.
        QStyleOptionFrame option;
        option.initFrom(Edit);
        option.lineWidth = Edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, Edit);
        const QMargins margins = Edit->textMargins();
        const QSize text(Edit->fontMetrics().horizontalAdvance(QStringLiteral("000.000.000.000")) + 4 +
                             margins.left() + margins.right() + 2,
                         Edit->fontMetrics().height());
        const int needed = Edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, Edit).width();
        // A negative width means no earlier handler measured the cell, so its text is measured in
        // the grid's font. The larger width wins: own 70 against needed 110 gives 110, own 130
        // stays 130.
        const int own = Size.width() >= 0
                            ? Size.width()
                            : int(std::ceil(QFontMetricsF(Sender->Grid()->font(), Sender->Grid())
                                                .horizontalAdvance(Sender->Cells(ACol, ARow))));
        Size.setWidth(std::max(own, needed));
    };
}

void ApplyPanelWidth(QSplitter *Splitter, int PanelWidth, int FormWidth)
{
    if (PanelWidth <= 0)
        return;
    // The splitter may still be narrower than the window before its first layout, so the larger
    // width counts. A window of 800 with a panel of 250 gives 550 and 250; at 300 the first pane
    // gets 100, and QSplitter scales the two to fit.
    const int total = std::max(Splitter->width(), FormWidth);
    Splitter->setSizes({std::max(100, total - PanelWidth), PanelWidth});
}

QStringList CallParamNames(TCallParamList *List)
{
    QStringList names;
    for (int i = 0; List && i < List->Count(); ++i)
        names << List->GetItem(i)->GuiName();
    return names;
}

void ChooseCallParams(TCallParamList *List, TRQObjectList &Chosen)
{
    // Chosen is read after List has been emptied, so it has to be a different list.
    while (List->Count() > 0)
        List->ExtractByIndex(List->Count() - 1);
    for (TRQObject *o : Chosen)
        List->Add(o);
}

QLineEdit *NewServiceNodeEdit(QWidget *Parent, const char *Name)
{
    auto *edit = new QLineEdit(Parent);
    edit->setObjectName(QLatin1String(Name));
    // Hidden explicitly, since a child would otherwise appear together with its parent.
    edit->hide();
    return edit;
}

TSpinEdit *NewServiceNodeSpin(QWidget *Parent, const char *Name, int Max)
{
    auto *s = new TSpinEdit(Parent);
    s->setObjectName(QLatin1String(Name));
    s->SetMinValue(0);
    s->SetMaxValue(Max);
    s->hide();
    return s;
}

TIPv4Edit *NewServiceNodeAddress(QWidget *Parent, const char *Name, std::function<void()> Typed)
{
    auto *edit = new TIPv4Edit(Parent);
    edit->setObjectName(QLatin1String(Name));
    edit->hide();
    // textEdited fires for user edits and not for setText, so loading an address does not call
    // Typed. Parent is the connection's context and must not be null.
    QObject::connect(edit, &QLineEdit::textEdited, Parent, [Typed = std::move(Typed)] { Typed(); });
    return edit;
}

void WireServiceNodeCells(
    TRQGridFrame *Grid, std::function<int(int Col, int Row)> Validate,
    std::function<QString(int Col, int Row)> Hint,
    std::function<void(int Col, int Row, const QString &OldVal, const QString &NewVal)> Left)
{
    // These handlers are assigned, not chained: whatever the grid had in them before is replaced.
    Grid->OnValueCheck = [Validate = std::move(Validate)](TRQGridFrame *, int ACol, int ARow,
                                                          TValueState &State) {
        State = TValueState(Validate(ACol, ARow));
    };
    Grid->OnCellHint = [Hint = std::move(Hint)](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        const QString hint = Hint(ACol, ARow);
        // An empty hint leaves the text already in Info untouched.
        if (!hint.isEmpty())
            Info.HintStr = hint;
    };
    // The grid's verdict on the value is not passed on, so Left has to judge refused values
    // itself.
    Grid->OnEditChecked = [Left = std::move(Left)](TRQGridFrame *, int ACol, int ARow, const QString &OldVal,
                                                   const QString &NewVal,
                                                   TValueState) { Left(ACol, ARow, OldVal, NewVal); };
}

void WireServiceNodeGrid(
    TRQGridFrame *Grid, std::function<int(int Col, int Row)> Validate,
    std::function<QString(int Col, int Row)> Hint, std::function<void()> Selected,
    std::function<void(int Col, int Row, const QString &OldVal, const QString &NewVal)> Left)
{
    WireServiceNodeCells(Grid, std::move(Validate), std::move(Hint), std::move(Left));
    Grid->OnSelChanged = [Selected = std::move(Selected)](TRQGridFrame *) { Selected(); };
}

QVBoxLayout *TServiceNodeForm::BuildGridAndPanel(const QString &GridName, QSplitter *&Splitter,
                                                 TRQGridFrame *&Grid, QWidget *&Panel)
{
    auto *layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter = new QSplitter(Qt::Horizontal, pnlMain);
    Splitter->setObjectName(QStringLiteral("sptParams"));
    layout->addWidget(Splitter);
    Grid = new TRQGridFrame(Splitter);
    Grid->SetShowObjectState(true);
    Grid->setObjectName(GridName);
    Splitter->addWidget(Grid);
    Panel = new QWidget(Splitter);
    Panel->setObjectName(QStringLiteral("pnlParams"));
    Splitter->addWidget(Panel);
    // Extra width goes to pane 0, the grid. ApplyPanelWidth relies on the panel being the second
    // pane.
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    auto *params = new QVBoxLayout(Panel);
    params->setContentsMargins(4, 0, 0, 0);
    return params;
}

TFormData *TServiceNodeForm::GetFormData()
{
    // Data already present is kept, so a derived window can install its own type first; its grid
    // layout is stored if that type derives from TGridsFormData.
    if (!FormData())
        NewFormData(new TGridsFormData);
    if (auto *my = dynamic_cast<TGridsFormData *>(FormData())) {
        ReadGridsLayout(*my, FLayoutGrids);
        if (FPanel)
            my->PanelWidth = FPanel->width();
    }
    return TStandardForm::GetFormData();
}

void TServiceNodeForm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    // Null data or data of another type gives null here, and the layout stays as built.
    auto *my = dynamic_cast<TGridsFormData *>(Data);
    if (!my)
        return;
    ApplyGridsLayout(*my, FLayoutGrids);
    if (FSplitter)
        ApplyPanelWidth(FSplitter, my->PanelWidth, width());
}

void TServiceNodeForm::KeepLayoutOf(const QList<TRQGridFrame *> &Grids, QSplitter *Splitter, QWidget *Panel)
{
    FLayoutGrids = Grids;
    FSplitter = Splitter;
    FPanel = Panel;
}

void TServiceNodeBalloon::Show(QWidget *Control, const QString &Title, const QString &Text)
{
    FTitle = Title;
    FText = Text;
    ShowBalloonAt(TBalloonHint{Title, Text}, Control, 0, Control->height());
}

void TServiceNodeBalloon::Hide()
{
    // HideBalloon takes no argument to say whose balloon is meant, so it is not called when this
    // object shows none.
    if (FTitle.isEmpty() && FText.isEmpty())
        return;
    FTitle.clear();
    FText.clear();
    HideBalloon();
}

void TServiceNodeBalloon::Follow(QWidget *Focus)
{
    if (!FTitle.isEmpty() && Focus)
        ShowBalloonAt(TBalloonHint{FTitle, FText}, Focus, 0, Focus->height());
}

void TServiceNodeBalloonForm::ShowBalloon(QWidget *Control, const QString &Title, const QString &Text)
{
    FBalloon.Show(Control, Title, Text);
}

void TServiceNodeBalloonForm::HideBalloon()
{
    FBalloon.Hide();
}

void TServiceNodeBalloonForm::hideEvent(QHideEvent *Event)
{
    HideBalloon();
    TServiceNodeForm::hideEvent(Event);
}

void TServiceNodeBalloonForm::moveEvent(QMoveEvent *Event)
{
    // The base class handles the event first, then the balloon is placed. focusWidget can be null,
    // in which case Follow does nothing.
    TServiceNodeForm::moveEvent(Event);
    FBalloon.Follow(focusWidget());
}

void TServiceNodeBalloonForm::resizeEvent(QResizeEvent *Event)
{
    TServiceNodeForm::resizeEvent(Event);
    FBalloon.Follow(focusWidget());
}
