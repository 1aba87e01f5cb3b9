/*
 * Edits how a distribution in percent is split over outlets, in a grid with a percentage and a
 * weight column, beside a small pie that shows a sum other than 100. The columns feed each other:
 * a percentage edit copies the percentages into the weights, and a weight edit recomputes the
 * percentages so that they sum to 100, unless the weights are all 0. Percentages are stored in the
 * outlets, while weights live only in the grid's cells. The frame caches both sums for painting,
 * so each edit must refresh them before Changed tells the form to renew its hints and the pie.
 */
#include "percentform.h"

#include "branchforms.h"

#include "flows/branchobjects.h"
#include "flows/flowobject.h"
#include "model/modelsession.h"
#include "shell/core/colour.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/groupbox.h"
#include "shell/kit/spinedit.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The error colour of a sum other than 100 (red 255, green 213, blue 215).
constexpr TColor PercentErrorColour = 0xD7D5FF;

// The number a percentage cell's text starts with ("33%" gives 33; none gives 0).
int LeadingPercentNumber(const QString &Text)
{
    int i = 0;
    const QString t = Text.trimmed();
    while (i < t.size() && t.at(i).isDigit())
        ++i;
    // Text without a leading digit converts to 0, and so does a digit run too long for an int. A
    // minus sign stops the scan at once, so "-5" gives 0 as well.
    return t.left(i).toInt();
}

// The edit starts hidden and frameless, since it is shown over a grid cell only while that cell is
// edited.
TSpinEdit *MakePercentSpinEdit(QWidget *Parent, const char *Name, int Max)
{
    auto *e = new TSpinEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->SetMinValue(0);
    e->SetMaxValue(Max);
    e->setFrame(false);
    e->hide();
    return e;
}

// The box the pie is painted in.
class TPercentPaintBox : public QWidget
{
public:
    TPercentPaintBox(TfrmDialogPercent *Form, QWidget *Parent) : QWidget(Parent), FForm(Form) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        FForm->pbxPercentPaint(p);
    }

private:
    TfrmDialogPercent *FForm;
};

} // namespace

// --- TPercentExitsFrame ---

TPercentExitsFrame::TPercentExitsFrame(QWidget *Parent) : TDlgExitsFrame(Parent, 5, pcNext)
{
    setObjectName(QStringLiteral("PercentExitsFrame"));
    SetCaptions(pcPercent, QStringLiteral("%"));
    SetCaptions(pcRelative, QStringLiteral("(Relative distribution)"));
    // A frame that is not editable gets no spin edits, which is why RowWeight and RowPercent test
    // the pointers first.
    if (Editable()) {
        sedPercent = MakePercentSpinEdit(this, "sedPercent", 100);
        // Weights may go far above 100, as only their ratio counts: 1 and 3 become 25 and 75
        // percent.
        sedRelative = MakePercentSpinEdit(this, "sedRelative", 1000000);
        SetControl(pcPercent, sedPercent);
        SetControl(pcRelative, sedRelative);
        // The filter hears when an editor appears over a cell and when it goes away again.
        for (TSpinEdit *e : {sedPercent, sedRelative})
            e->installEventFilter(this);
        connect(sedPercent, &TSpinEdit::OnChange, this, &TPercentExitsFrame::sedPercentChange);
        connect(sedRelative, &TSpinEdit::OnChange, this, &TPercentExitsFrame::sedRelativeChange);
    }
}

QString TPercentExitsFrame::GetCellText(TOutlet *Outlet, int ACol)
{
    if (ACol == pcPercent || ACol == pcRelative) {
        auto *o = dynamic_cast<TPercentOutlet *>(Outlet);
        if (!o)
            return QString();
        // Both columns start from the stored percentage; the weight differs only in lacking the
        // percent sign.
        return ACol == pcPercent ? QStringLiteral("%1%").arg(o->Percentage()) : QString::number(o->Percentage());
    }
    return TDlgExitsFrame::GetCellText(Outlet, ACol);
}

void TPercentExitsFrame::SetOutlets(TOutletList *Outlets)
{
    TDlgExitsFrame::SetOutlets(Outlets);
    // Room for "100%" beside the weight bar's ends.
    const int percentWidth = Grid()->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 16;
    if (ColWidth(pcPercent) < percentWidth)
        SetColWidth(pcPercent, percentWidth);
    // Until the first edit recounts the rows, the sum comes from the object itself; an object of
    // another type counts as 0.
    auto *po = dynamic_cast<TPercentObject *>(Object());
    FPercentSum = po ? po->GetPercentSum() : 0;
    RelativeFromPercent();
}

bool TPercentExitsFrame::CanEditCell(int ACol, int ARow)
{
    if (ACol == pcPercent || ACol == pcRelative) {
        const TOutlet *outlet = RowOutlet(ARow);
        return Editable() && !ReadOnly() && dynamic_cast<const TPercentOutlet *>(outlet) && !outlet->IsDeleted();
    }
    return TDlgExitsFrame::CanEditCell(ACol, ARow);
}

// While the weight editor is open on the row, its value counts, because the cell's text is still
// the old one. Otherwise the cell is read, with negative or unreadable text taken as 0.
int TPercentExitsFrame::RowWeight(int ARow) const
{
    if (sedRelative && CurrentEditor() == sedRelative && ARow == Row())
        return sedRelative->Value();
    return std::max(0, Cells(pcRelative, ARow).trimmed().toInt());
}

// An open percentage editor takes precedence over the outlet, so sums follow the typing before
// anything is stored.
int TPercentExitsFrame::RowPercent(int ARow) const
{
    if (sedPercent && CurrentEditor() == sedPercent && ARow == Row())
        return sedPercent->Value();
    const auto *o = dynamic_cast<const TPercentOutlet *>(RowOutlet(ARow));
    return o ? o->Percentage() : 0;
}

int TPercentExitsFrame::PercentSum()
{
    FPercentSum = 0;
    for (int row = FixedRows(); row < RowCount(); ++row)
        if (dynamic_cast<TPercentOutlet *>(RowOutlet(row)))
            FPercentSum += RowPercent(row);
    return FPercentSum;
}

int TPercentExitsFrame::RelativeSum()
{
    FRelativeSum = 0;
    for (int row = FixedRows(); row < RowCount(); ++row)
        if (dynamic_cast<TPercentOutlet *>(RowOutlet(row)))
            FRelativeSum += RowWeight(row);
    // The weight bars of the percentage column follow every weight.
    InvalidateCol(pcPercent, false);
    return FRelativeSum;
}

// Adds to the cached sum without taking off the row's former share, so the caller must set
// FPercentSum to 0 and then visit each row once, as Distribute does.
void TPercentExitsFrame::SetRowPercent(int ARow, int Percent)
{
    auto *o = dynamic_cast<TPercentOutlet *>(RowOutlet(ARow));
    if (!o)
        return;
    FPercentSum += Percent;
    SetCells(pcPercent, ARow, QStringLiteral("%1%").arg(Percent));
    o->SetPercentage(Percent);
}

// Turns the weights into whole percentages and stores them in the outlets. The last percentage row
// receives what is left instead of its own share, so rounding cannot spoil the total: weights 1, 1
// and 1 give 33, 33 and 34.
void TPercentExitsFrame::Distribute()
{
    RelativeSum();
    FPercentSum = 0;
    int last = -1;
    // Searched from the bottom, because rows that are no percentage outlets may follow the last
    // one that is.
    for (int row = RowCount() - 1; row >= FixedRows() && last < 0; --row)
        if (dynamic_cast<TPercentOutlet *>(RowOutlet(row)))
            last = row;
    int rest = 100;
    for (int row = FixedRows(); row < RowCount(); ++row) {
        if (!dynamic_cast<TPercentOutlet *>(RowOutlet(row)))
            continue;
        // Without any weight there is nothing to divide by, so each share becomes 0 and the sum is
        // 0, not 100.
        if (FRelativeSum < 1) {
            SetRowPercent(row, 0);
        } else if (row == last) {
            SetRowPercent(row, rest);
        } else {
            // The cap at the rest keeps the remainder from going negative if earlier shares were
            // rounded up.
            const int share = std::min(MulDiv(100, RowWeight(row), FRelativeSum), rest);
            rest -= share;
            SetRowPercent(row, share);
        }
    }
    InvalidateCol(pcPercent, false);
}

// Makes each weight equal to its percentage, whatever the sum. Percentages 30 and 30 give weights
// 30 and 30, so each bar fills half its cell although the sum is only 60.
void TPercentExitsFrame::RelativeFromPercent()
{
    FRelativeSum = 0;
    for (int row = FixedRows(); row < RowCount(); ++row) {
        if (!dynamic_cast<TPercentOutlet *>(RowOutlet(row)))
            continue;
        const int percent = RowPercent(row);
        SetCells(pcRelative, row, QString::number(percent));
        FRelativeSum += percent;
    }
    InvalidateCol(pcPercent, false);
    InvalidateCol(pcRelative, false);
}

void TPercentExitsFrame::Changed()
{
    if (OnChanged)
        OnChanged();
}

// Runs while the number is being typed and does not touch the outlet; EditorLeft stores the value.
void TPercentExitsFrame::sedPercentChange()
{
    PercentSum();
    RelativeFromPercent();
    Changed();
}

// Unlike a percentage being typed, each step of a weight writes new percentages to the outlets at
// once.
void TPercentExitsFrame::sedRelativeChange()
{
    Distribute();
    Changed();
}

void TPercentExitsFrame::EditorLeft(int ACol, int ARow, const QString &OldVal, const QString &NewVal)
{
    if (ACol == pcPercent) {
        auto *o = dynamic_cast<TPercentOutlet *>(RowOutlet(ARow));
        // Out-of-range entries are pulled in and not refused: "250%" becomes 100, and text without
        // a number becomes 0.
        const int typed = std::clamp(LeadingPercentNumber(NewVal), 0, 100);
        if (o && typed != o->Percentage())
            o->SetPercentage(typed);
        SetCells(pcPercent, ARow, QStringLiteral("%1%").arg(o ? o->Percentage() : typed));
        PercentSum();
        RelativeFromPercent();
        Changed();
    } else if (ACol == pcRelative) {
        // The cell must be written before Distribute runs, since RowWeight reads the weight from
        // there once the editor is closed.
        SetCells(pcRelative, ARow, QString::number(std::max(0, NewVal.trimmed().toInt())));
        Distribute();
        Changed();
    } else {
        TDlgExitsFrame::EditorLeft(ACol, ARow, OldVal, NewVal);
    }
}

// Fills the percentage editor when it appears and recomputes the sums when either editor
// disappears. A hide that comes with the whole window being hidden is ignored. The event always
// goes on to the base as well.
bool TPercentExitsFrame::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == sedPercent && Event->type() == QEvent::Show) {
        // The editor takes the number the cell's text starts with.
        const QSignalBlocker block(sedPercent);
        // Signals are blocked here because loading the value would otherwise run sedPercentChange
        // as if the user had typed it.
        sedPercent->SetValue(LeadingPercentNumber(Cells(pcPercent, Row())));
    } else if ((Watched == sedPercent || Watched == sedRelative) && Event->type() == QEvent::Hide && window()->isVisible()) {
        // Left unchanged: the other column shows the stored values again (a change follows in EditorLeft).
        if (Watched == sedPercent) {
            PercentSum();
            RelativeFromPercent();
        } else {
            Distribute();
        }
        Changed();
    }
    return TDlgExitsFrame::eventFilter(Watched, Event);
}

// Lets the base decide on its own hint first, then adds the message about the sum on a new line
// below it. With no message set, the base's answer stands.
bool TPercentExitsFrame::GridHintShow(int ACol, int ARow, const QPoint &Pos, TGridHintInfo &HintInfo)
{
    const bool shown = TDlgExitsFrame::GridHintShow(ACol, ARow, Pos, HintInfo);
    if (ACol != pcPercent || ARow < FixedRows() || FHintText.isEmpty() || !RowOutlet(ARow))
        return shown;
    HintInfo.HintStr = HintInfo.HintStr.isEmpty() ? FHintText : HintInfo.HintStr + QLatin1Char('\n') + FHintText;
    // The base showed nothing, so the hint is placed at the cell's top left corner here.
    if (!shown)
        HintInfo.HintPos = CellScreenRect(ACol, ARow).topLeft();
    return true;
}

void TPercentExitsFrame::GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow)
{
    TOutlet *outlet = ARow >= FixedRows() ? RowOutlet(ARow) : nullptr;
    if (ACol != pcPercent || !dynamic_cast<TPercentOutlet *>(outlet)) {
        TDlgExitsFrame::GridDrawCell(Painter, Option, ACol, ARow);
        return;
    }
    const bool current = ARow == Row();
    TColor fill = 0;
    // The cells all take the error colour together, since it is the sum that is off and not a
    // particular row.
    if (FPercentSum == 100)
        fill = current ? clHighlight : clWindow;
    else
        fill = current ? BlendColors(PercentErrorColour, ColorToRGB(clHighlight), 200) : PercentErrorColour;
    const QRect r = Option.rect;
    Painter->save();
    Painter->fillRect(r, ColorToQColor(fill));
    if ((Option.state & QStyle::State_HasFocus) && current) {
        Painter->setPen(QPen(ColorToQColor(clWindowText), 1, Qt::DotLine));
        Painter->drawRect(r.adjusted(0, 0, -1, -1));
    }
    if (FRelativeSum > 0) {
        // The bar is the row's part of all weights: in a cell 80 pixels wide, weights 1 and 3 give
        // bars of 20 and 60. It is painted before the text so that the number stays readable.
        const int width = MulDiv(r.width(), RowWeight(ARow), FRelativeSum);
        Painter->fillRect(QRect(r.left(), r.top() + 4, width, std::max(0, r.height() - 8)),
                          ColorToQColor(BlendColors(ColorToRGB(clWindow), ColorToRGB(clWindowText), 220)));
    }
    Painter->setPen(ColorToQColor(GetObjectTextColour(outlet, current)));
    Painter->drawText(r.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Cells(ACol, ARow));
    Painter->restore();
}

// --- The pie ---

void DrawPercentPie(QPainter &Painter, const QRect &Box, int Sum, int Outlets)
{
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.fillRect(Box, Qt::white);
    // At least 1, as the blend steps below divide by it.
    const int n = std::max(1, Outlets);
    QColor disc, slice, text;
    if (Sum >= 100) {
        // Counts the hundreds completed below the sum, limited to the number of outlets. A sum of
        // 250 with 5 outlets gives 2, so the disc blends at 102 and the slice, one step further,
        // at 153 of 255. Subtracting 1 keeps exactly 200 in the second hundred.
        const int k = std::min((Sum - 1) / 100, n - 1);
        disc = ColorToQColor(BlendColors(clRed, clBlack, MulDiv(255, k, n)));
        slice = ColorToQColor(BlendColors(clRed, clBlack, MulDiv(255, k + 1, n)));
        text = Qt::white;
    } else {
        disc = ColorToQColor(PercentErrorColour);
        slice = Qt::black;
        text = ColorToQColor(clRed);
    }
    const QRectF ellipse = QRectF(Box).adjusted(0.5, 0.5, -0.5, -0.5);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(disc);
    Painter.drawEllipse(ellipse);
    // At exactly 100, and at 0, the plain disc is shown without slice or number.
    if (Sum > 0 && Sum != 100) {
        // From straight up clockwise; a whole number of turns is the whole disc.
        int span = int((qint64(Sum) * 360 * 16 / 100) % (360 * 16));
        // Qt measures angles in sixteenths of a degree, so a turn is 5760. A sum of 125 gives
        // 7200, which leaves 1440 or 90 degrees; 200 leaves 0, which would draw nothing.
        if (span == 0)
            span = 360 * 16;
        Painter.setBrush(slice);
        Painter.drawPie(ellipse, 90 * 16, -span);
        QFont f = Painter.font();
        f.setBold(true);
        f.setPixelSize(std::max(8, Box.height() / 4));
        Painter.setFont(f);
        Painter.setPen(text);
        Painter.drawText(Box, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, QString::number(Sum));
    }
    Painter.restore();
}

// --- TfrmDialogPercent ---

TfrmDialogPercent::TfrmDialogPercent(QWidget *Owner) : TDlgObjBaseForm(Owner)
{
    setObjectName(QStringLiteral("frmDialogPercent"));
    // Until an object is shown: the base then names the window after the object's type and address.
    setWindowTitle(QStringLiteral("Percentage distribution"));
    pbxPercent = new TPercentPaintBox(this, pnlHeader);
    pbxPercent->setObjectName(QStringLiteral("pbxPercent"));
    pbxPercent->setFixedSize(48, 48);
    if (auto *header = qobject_cast<QGridLayout *>(pnlHeader->layout()))
        header->addWidget(pbxPercent, 4, 0, 2, 1, Qt::AlignRight | Qt::AlignTop);
    auto *layout = new QVBoxLayout(pnlClient);
    layout->setContentsMargins(6, 0, 6, 0);
    fmeExits = new TPercentExitsFrame(pnlClient);
    fmeExits->setObjectName(QStringLiteral("fmeExits"));
    fmeExits->setMinimumHeight(150);
    layout->addWidget(fmeExits, 1);
    fmeExits->OnChanged = [this] { UpdateSumHint(); };
    resize(520, 440);
}

// The object is reloaded before the exits are bound, so that the frame works on the outlets
// present after the reload. With no list or another kind of object FPercent becomes null, and the
// base still runs.
int TfrmDialogPercent::SetObject(TBrowseList *List)
{
    FPercent = List ? dynamic_cast<TPercentObject *>(List->Current()) : nullptr;
    if (FPercent) {
        ReloadObjectForEditor(FPercent);
        fmeExits->SetObject(FPercent);
        UpdateSumHint();
    }
    return TDlgObjBaseForm::SetObject(List);
}

// At exactly 100 the text is cleared, which also ends the extra hint in the grid. The pie has no
// stored state and reads the sum when it paints, so it needs the update.
void TfrmDialogPercent::UpdateSumHint()
{
    const int sum = fmeExits->PercentSumValue();
    if (sum < 100)
        FSumHint = QStringLiteral("The sum of all exits is %1 than 100 %").arg(QStringLiteral("less"));
    else if (sum > 100)
        FSumHint = QStringLiteral("The sum of all exits is %1 than 100 %").arg(QStringLiteral("more"));
    else
        FSumHint.clear();
    imgSymbol->setToolTip(FSumHint);
    pbxPercent->setToolTip(FSumHint);
    fmeExits->SetHintText(FSumHint);
    pbxPercent->update();
}

void TfrmDialogPercent::pbxPercentPaint(QPainter &Painter)
{
    TOutletList *outlets = FPercent ? FPercent->Outlets() : nullptr;
    int count = 0;
    // Only percentage outlets count, because the others carry no share and would shift the pie's
    // colour steps.
    for (int i = 0; outlets && i < outlets->Count(); ++i)
        if (dynamic_cast<TPercentOutlet *>(outlets->GetItem(i)))
            ++count;
    DrawPercentPie(Painter, pbxPercent->rect(), fmeExits->PercentSumValue(), count);
}

// An editor already registered for the type is kept, so a form registered earlier takes precedence
// over this one.
void RegisterPercentObjectEditor()
{
    if (!FlowObjectEditor(fotPercent))
        RegisterFlowObjectEditor(fotPercent, [](QWidget *Owner) { return new TfrmDialogPercent(Owner); });
}
