/*
 * Draws up to seven day columns of minute spans and lets the user select a block of time cells to
 * schedule or erase. The grid holds pointers to the day lists, which belong to others, and turns
 * cells and minutes into pixels with one rounding helper. Mouse and keys both go through
 * SetCurrent, which calls OnSelect, and the frame uses that to enable its two actions. The actions
 * turn the selected rows into minutes, change the list of each selected day, then repaint and
 * check the enabling again. Buttons and menu items only trigger these actions, and the header and
 * time scale are painted from the frame's event filter to line up with the grid.
 */
#include "weekgrid.h"

#include "base/rqobject.h"
#include "base/textutils.h"
#include "shell/core/colour.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using MinuteSpans::TMinuteSpan;
using MinuteSpans::TSpanList;

namespace {

// Computes A * B / C with a 64-bit product, so large factors do not overflow before the division.
// 5 * 1 / 2 gives 3 and -5 * 1 / 2 gives -3. A zero divisor gives -1.
int WgMulDiv(int A, int B, int C)
{
    if (C == 0)
        return -1;
    const qint64 p = qint64(A) * B;
    // Rounded half away from zero, as the platform's MulDiv.
    const qint64 q = (std::llabs(p) * 2 + std::llabs(C)) / (2 * std::llabs(qint64(C)));
    return int(((p < 0) != (C < 0)) ? -q : q);
}

// W is the share of A out of 255: 255 gives A, 0 gives B and 128 about half of each. Alpha is not
// carried over.
QColor WgBlend(const QColor &A, const QColor &B, int W)
{
    auto m = [W](int a, int b) { return (W * a + (255 - W) * b) / 255; };
    return QColor(m(A.red(), B.red()), m(A.green(), B.green()), m(A.blue(), B.blue()));
}

QColor WgSys(TColor C)
{
    return ColorToQColor(C);
}

double WgDistance(const QColor &A, const QColor &B)
{
    return ColorDistance(QColorToColor(A), QColorToColor(B));
}

// Builds the outline clockwise from the left edge. The corner arcs lie in boxes 6 wide and r high,
// and r is at most half the height, so the arcs of a short span do not overlap: a span 8 pixels
// high gets r = 4.
QPainterPath WgRoundedRect(double L, double T, double R, double B)
{
    const double r = std::min((B - T) / 2, 6.0);
    QPainterPath p;
    p.arcMoveTo(QRectF(L, T, 6, r), 180);
    p.arcTo(QRectF(L, T, 6, r), 180, -90);
    p.arcTo(QRectF(R - 6, T, 6, r), 90, -90);
    p.arcTo(QRectF(R - 6, B - r, 6, r), 0, -90);
    p.arcTo(QRectF(L, B - r, 6, r), 270, -90);
    p.closeSubpath();
    return p;
}

QFont WgSmallFont(const QFont &Base)
{
    QFont f(Base);
    f.setPixelSize(11);
    return f;
}

} // namespace

// --- TWeekGrid --------------------------------------------------------------------------------------

TWeekGrid::TWeekGrid(QWidget *Parent) : QWidget(Parent)
{
    // Strong focus lets both Tab and a click bring the arrow keys here.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setFont(WgSmallFont(font()));
    // Qt no longer clears the background first, so paintEvent must fill the whole clip itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TWeekGrid::SetColCount(int Value)
{
    // At least one column keeps the divisions by FColCount valid, and seven is the number of day
    // slots. Cursor and anchor are pulled in too, so the selection stays inside the grid: column 5
    // becomes 2 when three columns remain.
    FColCount = std::clamp(Value, 1, 7);
    FCol = std::min(FCol, FColCount - 1);
    FAnchorCol = std::min(FAnchorCol, FColCount - 1);
    update();
}

void TWeekGrid::SetRowCount(int Value)
{
    FRowCount = std::max(1, Value);
    FRow = std::min(FRow, FRowCount - 1);
    FAnchorRow = std::min(FAnchorRow, FRowCount - 1);
    update();
}

TSpanList *TWeekGrid::Day(int Index) const
{
    // An index outside 0 to 6 gives null, the same as a day without a list, so callers need only
    // one test.
    return Index >= 0 && Index < 7 ? FDays[std::size_t(Index)] : nullptr;
}

// The list is not copied or owned. It must outlive its place here, until SetDay replaces it or
// Clear drops it, as painting and hints read it directly.
void TWeekGrid::SetDay(int Index, TSpanList *List)
{
    if (Index < 0 || Index >= 7)
        return;
    FDays[std::size_t(Index)] = List;
    update(QRect(XOf(Index), 0, XOf(Index + 1) - XOf(Index), height()));
}

void TWeekGrid::Clear()
{
    FDays.fill(nullptr);
    update();
}

void TWeekGrid::SetHighlight(TRQObject *Object)
{
    // Spans are matched to this object by pointer, and null lights none.
    FHighlight = Object;
    update();
}

int TWeekGrid::XOf(int Col) const
{
    // Each border is rounded from the full width rather than by adding up column widths, so errors
    // do not build up. At width 500 with seven columns the borders are 71, 143 and so on to
    // exactly 500.
    return WgMulDiv(Col, width(), FColCount);
}

int TWeekGrid::YOf(int Row) const
{
    return WgMulDiv(Row, height(), FRowCount);
}

int TWeekGrid::MinuteY(int Minute) const
{
    // Minutes 0 to 1440 span the full height: minute 480 in a height of 600 lies at 200.
    return WgMulDiv(Minute, height(), 1440);
}

int TWeekGrid::RowMinute(int Row) const
{
    // With 48 rows, row 17 begins at 510. Passing the row count itself gives 1440, the end of the
    // day.
    return WgMulDiv(Row, 1440, FRowCount);
}

bool TWeekGrid::CellAt(const QPoint &Pos, int &Col, int &Row) const
{
    // Outside the grid the result is false, and Col and Row are left as they were.
    if (width() <= 0 || height() <= 0 || !rect().contains(Pos))
        return false;
    Col = std::clamp(Pos.x() * FColCount / width(), 0, FColCount - 1);
    Row = std::clamp(Pos.y() * FRowCount / height(), 0, FRowCount - 1);
    return true;
}

QRect TWeekGrid::Selection() const
{
    // Cursor and anchor may lie in either order, so they are sorted here. The corners are
    // inclusive: right() and bottom() are the last selected column and row.
    return QRect(QPoint(std::min(FCol, FAnchorCol), std::min(FRow, FAnchorRow)),
                 QPoint(std::max(FCol, FAnchorCol), std::max(FRow, FAnchorRow)));
}

void TWeekGrid::SetCurrent(int Col, int Row, bool Extend)
{
    // Callers may pass a cell beyond the edge, as the arrow keys do, and it stops at the last one.
    Col = std::clamp(Col, 0, FColCount - 1);
    Row = std::clamp(Row, 0, FRowCount - 1);
    // Nothing is repainted or reported when nothing changes. A plain arrow against the edge still
    // passes while a larger range is selected, because the anchor differs and the range must
    // collapse.
    if (Col == FCol && Row == FRow && (Extend || (FAnchorCol == Col && FAnchorRow == Row)))
        return;
    FCol = Col;
    FRow = Row;
    // The anchor stays put while extending, so the range can grow, shrink and flip around it.
    if (!Extend) {
        FAnchorCol = Col;
        FAnchorRow = Row;
    }
    update();
    // Called last, because the handler reads the new selection.
    if (OnSelect)
        OnSelect();
}

QString TWeekGrid::HintAt(const QPoint &Pos, QRect &Rect) const
{
    int col = 0, row = 0;
    if (!CellAt(Pos, col, row))
        return {};
    TSpanList *day = Day(col);
    if (!day)
        return {};
    const int minute = WgMulDiv(Pos.y(), 1440, std::max(1, height()));
    for (int i = 0; i < day->Count(); ++i) {
        const TMinuteSpan *s = day->GetSpan(i);
        // Both ends count as inside, so on the border between two touching spans the one earlier
        // in the list wins.
        if (s->Start() > minute || s->End() < minute)
            continue;
        // A span from 480 to 570 reads "08:00-09:30", and an end of 1440 reads "24:00".
        QString hint = QString::asprintf("%.2d:%.2d-%.2d:%.2d", s->Start() / 60, s->Start() % 60, s->End() / 60, s->End() % 60);
        if (s->Object())
            hint += QLatin1Char('\n') + s->Object()->DisplayText();
        // The callback gets the end minute before the start minute.
        if (OnHint)
            OnHint(const_cast<TWeekGrid *>(this), s->Object(), hint, col, s->End(), s->Start());
        // Rect is set only together with a text, so callers must not use it when the hint is
        // empty.
        if (!hint.isEmpty())
            Rect = QRect(QPoint(XOf(col), MinuteY(s->Start())), QPoint(XOf(col + 1) - 1, MinuteY(s->End())));
        return hint;
    }
    return {};
}

bool TWeekGrid::event(QEvent *Event)
{
    if (Event->type() == QEvent::ToolTip) {
        auto *he = static_cast<QHelpEvent *>(Event);
        QRect r;
        const QString hint = HintAt(he->pos(), r);
        if (hint.isEmpty()) {
            QToolTip::hideText();
            Event->ignore();
        } else {
            // The tip is centred on the span at the mouse's height. Passing the span's rectangle
            // lets Qt hide the tip once the mouse leaves it.
            QToolTip::showText(mapToGlobal(QPoint(r.center().x(), he->pos().y())), hint, this, r);
        }
        return true;
    }
    return QWidget::event(Event);
}

void TWeekGrid::mousePressEvent(QMouseEvent *Event)
{
    // Other buttons leave the selection alone, so the context menu acts on the block already
    // selected.
    if (Event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(Event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    int col = 0, row = 0;
    if (CellAt(Event->position().toPoint(), col, row))
        SetCurrent(col, row, Event->modifiers() & Qt::ShiftModifier);
}

void TWeekGrid::mouseMoveEvent(QMouseEvent *Event)
{
    int col = 0, row = 0;
    // Dragging extends from the cell pressed. Outside the grid CellAt fails and the selection
    // keeps its last cell.
    if ((Event->buttons() & Qt::LeftButton) && CellAt(Event->position().toPoint(), col, row))
        SetCurrent(col, row, true);
}

void TWeekGrid::keyPressEvent(QKeyEvent *Event)
{
    const bool shift = Event->modifiers() & Qt::ShiftModifier;
    switch (Event->key()) {
    case Qt::Key_Left:
        SetCurrent(FCol - 1, FRow, shift);
        break;
    case Qt::Key_Right:
        SetCurrent(FCol + 1, FRow, shift);
        break;
    case Qt::Key_Up:
        SetCurrent(FCol, FRow - 1, shift);
        break;
    case Qt::Key_Down:
        SetCurrent(FCol, FRow + 1, shift);
        break;
    default:
        // Keys not used here go on to the base class, so that a parent can still handle them.
        QWidget::keyPressEvent(Event);
        return;
    }
    Event->accept();
}

void TWeekGrid::focusInEvent(QFocusEvent *Event)
{
    QWidget::focusInEvent(Event);
    // The selection's colours and the dotted cell depend on the focus, so both focus events
    // repaint.
    update();
}

void TWeekGrid::focusOutEvent(QFocusEvent *Event)
{
    QWidget::focusOutEvent(Event);
    update();
}

void TWeekGrid::paintEvent(QPaintEvent *Event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const QRect clip = Event->rect();
    const QColor window = WgSys(clWindow);
    const QColor windowText = WgSys(clWindowText);
    const QColor highlight = WgSys(clHighlight);
    const QColor highlightText = WgSys(clHighlightText);
    const int h = std::max(1, height());
    // 1. The background.
    p.fillRect(clip, window);
    // 2. Row lines: every 2 hours the strongest, every hour a medium one, every half hour a faint one.
    static const int weights[4] = {128, 16, 64, 16};
    // Only lines near the clip are drawn, and row 0 is left out as the top edge. The weights
    // repeat every four rows, which is two hours at 48 rows.
    for (int r = std::max(1, WgMulDiv(FRowCount, clip.top(), h)); r <= WgMulDiv(FRowCount, clip.bottom(), h); ++r) {
        p.setPen(QPen(WgBlend(windowText, window, weights[r % 4]), 1));
        // The half pixel centres the line on a pixel row. On the border between two rows,
        // antialiasing would smear it over both.
        const double y = YOf(r) + 0.5;
        p.drawLine(QPointF(clip.left(), y), QPointF(clip.right() + 1, y));
    }
    // 3. The spans.
    const QColor grey(128, 128, 128);
    for (int d = 0; d < FColCount; ++d) {
        const int left = XOf(d);
        // Two pixels less than the next column's start, which leaves the pixel before that start
        // free for the line between the days.
        const int right = XOf(d + 1) - 2;
        if (right < clip.left() || left > clip.right())
            continue;
        TSpanList *day = Day(d);
        if (!day)
            continue;
        for (int i = 0; i < day->Count(); ++i) {
            const TMinuteSpan *s = day->GetSpan(i);
            // Fractions are kept here, unlike in MinuteY, since the shapes are antialiased: minute
            // 570 at height 500 lies at about 197.9.
            const double top = s->Start() * double(h) / 1440;
            const double bottom = s->End() * double(h) / 1440;
            if (bottom < clip.top() || top > clip.bottom() + 1)
                continue;
            // The first test keeps spans without an object from lighting up when nothing is
            // highlighted.
            const bool lit = FHighlight && s->Object() == FHighlight;
            const QColor fill = lit ? WgBlend(grey, highlight, 128) : grey;
            const QColor outline = lit ? WgBlend(QColor(Qt::black), highlight, 128) : QColor(Qt::black);
            QColor text = lit ? highlightText : QColor(Qt::white);
            const bool deleted = s->Object() && s->Object()->IsDeleted();
            const QPainterPath path = WgRoundedRect(left, top, right, bottom);
            if (!deleted)
                p.fillPath(path, fill);
            p.setPen(QPen(outline, 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
            if (!s->Object())
                continue;
            // A deleted object's span has no fill behind its label, so the text takes the fill
            // colour to show against the window.
            if (deleted)
                text = fill;
            QString label = s->Object()->DisplayText();
            if (OnGetText)
                OnGetText(this, s->Object(), label);
            // A blank label after the callback leaves the span without text.
            if (label.trimmed().isEmpty())
                continue;
            const QRect box(QPoint(left, int(std::lround(top))), QPoint(right, int(std::lround(bottom))));
            p.setPen(text);
            p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                       p.fontMetrics().elidedText(label, Qt::ElideRight, std::max(0, box.width() - 2)));
        }
    }
    // 4. Lines between the days.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(grey);
    for (int d = 0; d + 1 < FColCount; ++d)
        p.drawLine(XOf(d + 1) - 1, clip.top(), XOf(d + 1) - 1, clip.bottom());
    p.setRenderHint(QPainter::Antialiasing, true);
    // 5. The selection, half transparent, one piece per column.
    const QRect sel = Selection();
    QColor selFill, selLine;
    // When the highlight is close to the window colour, blending the two would hardly show, so the
    // plain highlight is used with an edge drawn towards the text colour.
    if (WgDistance(window, highlight) <= 0.6) {
        selFill = highlight;
        selLine = WgBlend(highlight, windowText, 192);
    } else {
        selFill = WgBlend(highlight, window, 128);
        selLine = highlight;
    }
    // Without focus both colours become greys of the same luminance.
    if (!hasFocus()) {
        const int lf = ColorLuminance(QColorToColor(selFill));
        const int ll = ColorLuminance(QColorToColor(selLine));
        selFill = QColor(lf, lf, lf);
        selLine = QColor(ll, ll, ll);
    }
    // The top moves one pixel down to leave the row line visible. Row 0 has no line and needs no
    // shift.
    const int selTop = YOf(sel.top()) + (sel.top() > 0 ? 1 : 0);
    const int selBottom = YOf(sel.bottom() + 1);
    int pieceLeft = XOf(sel.left());
    for (int c = sel.left(); c <= sel.right(); ++c) {
        const int pieceRight = XOf(c + 1) - 2;
        const QPainterPath path = WgRoundedRect(pieceLeft, selTop, pieceRight, selBottom);
        QColor f = selFill, l = selLine;
        // Half transparency lets the spans and their labels show through.
        f.setAlpha(128);
        l.setAlpha(128);
        p.fillPath(path, f);
        p.setPen(QPen(l, 1));
        p.drawPath(path);
        // The next piece starts on the pixel of the day line, so the pieces of neighbouring
        // columns join without a gap.
        pieceLeft = pieceRight + 1;
    }
    // 6. The current cell, dotted in the selection fill's inverse.
    if (hasFocus()) {
        const QColor inverse(255 - selFill.red(), 255 - selFill.green(), 255 - selFill.blue());
        p.setPen(QPen(inverse, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // This is the moving end of the selection, not the anchor, so it shows which cell the next
        // Shift and arrow starts from.
        p.drawPath(WgRoundedRect(XOf(FCol), YOf(FRow), XOf(FCol + 1) - 2, YOf(FRow + 1) - 1));
    }
}

// --- TWeekGridFrame ---------------------------------------------------------------------------------

TWeekGridFrame::TWeekGridFrame(QWidget *Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("WeekGridFrame"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(0);
    auto *corner = new QWidget(this);
    // As wide as the time scale below, so that the header begins above the grid.
    corner->setFixedWidth(40);
    pbHeader = new QWidget(this);
    pbHeader->setObjectName(QStringLiteral("pbHeader"));
    pbHeader->setFixedHeight(18);
    QFont bold = pbHeader->font();
    bold.setBold(true);
    pbHeader->setFont(bold);
    top->addWidget(corner);
    top->addWidget(pbHeader, 1);
    outer->addLayout(top);
    auto *middle = new QHBoxLayout;
    middle->setSpacing(0);
    pbTime = new QWidget(this);
    pbTime->setObjectName(QStringLiteral("pbTime"));
    pbTime->setFixedWidth(40);
    pbTime->setFont(WgSmallFont(pbTime->font()));
    FGrid = new TWeekGrid(this);
    FGrid->setObjectName(QStringLiteral("WeekGrid"));
    middle->addWidget(pbTime);
    middle->addWidget(FGrid, 1);
    outer->addLayout(middle, 1);
    pnlTools = new QWidget(this);
    pnlTools->setObjectName(QStringLiteral("pnlTools"));
    auto *tools = new QHBoxLayout(pnlTools);
    tools->setContentsMargins(0, 2, 0, 0);
    tools->setSpacing(0);
    btnAdd = new QPushButton(pnlTools);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnDel = new QPushButton(pnlTools);
    btnDel->setObjectName(QStringLiteral("btnDel"));
    // Each takes half of the panel.
    tools->addWidget(btnAdd, 1);
    tools->addWidget(btnDel, 1);
    outer->addWidget(pnlTools);

    actAdd = new QAction(QStringLiteral("&Schedule"), this);
    actAdd->setObjectName(QStringLiteral("actAdd"));
    actAdd->setShortcut(QKeySequence(Qt::Key_Insert));
    actAdd->setToolTip(QStringLiteral("Add events to the schedule at the selected time/day area."));
    actDel = new QAction(QStringLiteral("&Erase"), this);
    actDel->setObjectName(QStringLiteral("actDel"));
    actDel->setShortcut(QKeySequence(Qt::Key_Delete));
    actDel->setToolTip(QStringLiteral("Erase all events in the selected time/day area."));
    for (QAction *a : {actAdd, actDel}) {
        // Insert and Delete then act only while the focus is in this frame, not elsewhere in the
        // window. It works only because addAction below attaches the actions to the frame.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        a->setEnabled(false);
        addAction(a);
    }
    connect(actAdd, &QAction::triggered, this, [this] { actAddExecute(); });
    connect(actDel, &QAction::triggered, this, [this] { actDelExecute(); });
    // Copies the action's text, tool tip and enabling to the button, once now and again on each
    // change, so code should change the action and not the button.
    auto bind = [](QPushButton *b, QAction *a) {
        auto sync = [b, a] {
            b->setText(a->text());
            b->setToolTip(a->toolTip());
            b->setEnabled(a->isEnabled());
        };
        sync();
        QObject::connect(a, &QAction::changed, b, sync);
        QObject::connect(b, &QPushButton::clicked, a, &QAction::trigger);
    };
    bind(btnAdd, actAdd);
    bind(btnDel, actDel);

    pumGrid = new QMenu(this);
    pumGrid->setObjectName(QStringLiteral("pumGrid"));
    // The menu has items of its own, so pumGridPopup can name the highlighted object in the menu
    // while the button keeps the action's short text.
    miAdd = pumGrid->addAction(actAdd->text());
    miAdd->setObjectName(QStringLiteral("miAdd"));
    miDelete = pumGrid->addAction(actDel->text());
    miDelete->setObjectName(QStringLiteral("miDelete"));
    connect(miAdd, &QAction::triggered, actAdd, &QAction::trigger);
    connect(miDelete, &QAction::triggered, actDel, &QAction::trigger);
    FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &Pos) {
        // Text and enabling are brought up to date just before the menu shows.
        pumGridPopup();
        pumGrid->popup(FGrid->mapToGlobal(Pos));
    });

    const QLocale locale;
    // Qt counts days from 1 for Monday, so caption 0 is Monday's.
    for (int d = 1; d <= 7; ++d)
        FCaptions << locale.dayName(d, QLocale::ShortFormat);
    FGrid->SetColCount(7);
    // 48 rows make each row half an hour.
    FGrid->SetRowCount(48);
    FGrid->OnSelect = [this] { UpdateActions(); };
    pbHeader->installEventFilter(this);
    pbTime->installEventFilter(this);
    setFocusProxy(FGrid);
}

void TWeekGridFrame::SetWeekDay(int Index, MinuteSpans::TSpanList *List)
{
    FGrid->SetDay(Index, List);
    // Erase depends on the spans in the selected days, so a new list can change its enabling.
    UpdateActions();
}

void TWeekGridFrame::Clear()
{
    FGrid->Clear();
    UpdateActions();
}

void TWeekGridFrame::SetNeedsHighlight(bool Value)
{
    FNeedsHighlight = Value;
    UpdateActions();
}

void TWeekGridFrame::SetHighlight(TRQObject *Object)
{
    FGrid->SetHighlight(Object);
    UpdateActions();
}

void TWeekGridFrame::InvalidateSpan(int Day, int Start, int End)
{
    FGrid->update(QRect(QPoint(FGrid->XOf(Day), FGrid->MinuteY(Start)), QPoint(FGrid->XOf(Day + 1), FGrid->MinuteY(End))));
}

void TWeekGridFrame::SelectedMinutes(int &Start, int &End) const
{
    const QRect sel = FGrid->Selection();
    // The end is the start of the row after the last one: rows 46 to 47 of 48 give 1380 to 1440.
    Start = FGrid->RowMinute(sel.top());
    End = FGrid->RowMinute(sel.bottom() + 1);
}

void TWeekGridFrame::actAddExecute()
{
    // The method can also be called directly, so it keeps to the action's rule itself.
    if (!actAdd->isEnabled())
        return;
    int start = 0, end = 0;
    SelectedMinutes(start, end);
    end = std::min(end, 1440);
    const QRect sel = FGrid->Selection();
    // The same minutes are added in each selected day, and days without a list are skipped.
    for (int c = sel.left(); c <= sel.right(); ++c)
        if (MinuteSpans::TSpanList *day = FGrid->Day(c))
            day->AddSpan(start, end, FGrid->Highlight());
    // The grid is repainted here because the change was made in the list, past the grid's own
    // setters.
    FGrid->update();
    UpdateActions();
}

void TWeekGridFrame::actDelExecute()
{
    if (!actDel->isEnabled())
        return;
    int start = 0, end = 0;
    SelectedMinutes(start, end);
    const QRect sel = FGrid->Selection();
    for (int c = sel.left(); c <= sel.right(); ++c)
        if (MinuteSpans::TSpanList *day = FGrid->Day(c))
            day->CutOut(start, end);
    FGrid->update();
    UpdateActions();
}

void TWeekGridFrame::UpdateActions()
{
    const bool enabled = isEnabled();
    TRQObject *h = FGrid->Highlight();
    // A missing or deleted highlight blocks scheduling only where one is required.
    actAdd->setEnabled(enabled && !(FNeedsHighlight && (!h || h->IsDeleted())));
    // Erase: some selected day has a span overlapping the selected minutes.
    const QRect sel = FGrid->Selection();
    const int step = 1440 / std::max(1, FGrid->RowCount());
    const int lower = step * sel.top();
    // The upper bound is the last selected minute. For row 17 of 48 the range is 510 to 539, so
    // spans 480-510 and 540-600, which merely touch it, do not enable Erase.
    const int upper = step * (sel.bottom() + 1) - 1;
    bool overlap = false;
    for (int c = sel.left(); c <= sel.right() && !overlap; ++c) {
        MinuteSpans::TSpanList *day = FGrid->Day(c);
        if (!day)
            continue;
        for (int i = 0; i < day->Count() && !overlap; ++i) {
            const TMinuteSpan *s = day->GetSpan(i);
            overlap = s->Start() < upper && s->End() > lower;
        }
    }
    actDel->setEnabled(enabled && overlap);
}

void TWeekGridFrame::pumGridPopup()
{
    TRQObject *h = FGrid->Highlight();
    miAdd->setText(h ? QStringLiteral("&Schedule \"%1\"").arg(h->DisplayText()) : QStringLiteral("&Schedule"));
    miAdd->setEnabled(actAdd->isEnabled());
    miDelete->setEnabled(actDel->isEnabled());
}

void TWeekGridFrame::changeEvent(QEvent *Event)
{
    QFrame::changeEvent(Event);
    // The base class has handled the event, and isEnabled, read by UpdateActions, already gives
    // the new state.
    if (Event->type() == QEvent::EnabledChange)
        UpdateActions();
}

bool TWeekGridFrame::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::Paint) {
        if (Watched == pbHeader)
            PaintHeader();
        else if (Watched == pbTime)
            PaintTime();
        else
            return QFrame::eventFilter(Watched, Event);
        // True stops the widget's own painting, which would otherwise follow this one.
        return true;
    }
    return QFrame::eventFilter(Watched, Event);
}

void TWeekGridFrame::PaintHeader()
{
    QPainter p(pbHeader);
    p.fillRect(pbHeader->rect(), pbHeader->palette().color(QPalette::Window));
    const int cols = FGrid->ColCount();
    // A single column gets no caption, and the background filled above clears what was drawn
    // before.
    if (cols < 2)
        return;
    // The header lies over the grid: the same borders.
    const int shift = FGrid->x() - pbHeader->x();
    for (int c = 0; c < cols; ++c) {
        const int l = FGrid->XOf(c) + shift;
        const int r = FGrid->XOf(c + 1) + shift;
        p.setPen(pbHeader->palette().color(QPalette::WindowText));
        // A column beyond the captions gets an empty text instead of an index error.
        p.drawText(QRect(l, 2, r - l, pbHeader->height() - 2), Qt::AlignHCenter | Qt::AlignTop, FCaptions.value(c));
        if (c > 0) {
            p.setPen(QColor(128, 128, 128));
            p.drawLine(l - 1, 0, l - 1, pbHeader->height());
        }
    }
}

void TWeekGridFrame::PaintTime()
{
    QPainter p(pbTime);
    const QColor face = WgSys(clBtnFace);
    const QColor text = WgSys(clWindowText);
    p.fillRect(pbTime->rect(), face);
    const int rows = FGrid->RowCount();
    const int h = FGrid->height();
    const int off = FGrid->y() - pbTime->y();
    static const int weights[4] = {220, 25, 80, 25};
    for (int n = 1; n < rows; ++n) {
        // The same four-row rhythm as the grid's lines, with weights of its own.
        p.setPen(WgBlend(text, face, weights[n % 4]));
        // Rounded as in the grid's YOf and shifted by the offset between the widgets, so the lines
        // continue those of the grid.
        const int y = WgMulDiv(n, h, rows) + off;
        p.drawLine(0, y, pbTime->width(), y);
    }
    p.setPen(text);
    // Labels stand every two hours from 02:00 to 22:00. Midnight at either end is left out, as a
    // text centred on the edge would be cut in half.
    for (int n = 1; n <= 11; ++n) {
        const int y = WgMulDiv(n, h, 12) + off;
        const QString label = QStringLiteral("%1:00").arg(2 * n, 2, 10, QLatin1Char('0'));
        p.drawText(QRect(0, y - 8, pbTime->width(), 16), Qt::AlignCenter, label);
    }
}
