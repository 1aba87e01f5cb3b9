// The grid frame's header drawing and the hints of its header cells: column
// groups across their columns, the sorted column's gradient and arrow, raised
// and pressed borders, embossed captions of a disabled frame, and the hint
// window over group captions and long captions.
#include "accessiblegrid.h"
#include "gridcolors.h"
#include "gridframe.h"
#include "gridheader.h"
#include "hintwindow.h"
#include "rqobject.h"

#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// The coordinates are image pixels. The tests pass header viewport coordinates straight in, so
// both agree only while the grabbed image has one pixel for each logical pixel.
TColor At(const QImage &Img, int X, int Y)
{
    return QColorToColor(Img.pixelColor(X, Y));
}

// Text edges are antialiased, so the tests look for ink by a drop in brightness and keep exact
// colour comparison for lines and flat areas.
int Luma(TColor C)
{
    return ColorLuminance(C);
}

// A shown frame of four columns, 120 pixels wide each; column groups and sorting by the test.
struct THeaderFixture
{
    QWidget Form;
    TRQGridFrame *Frame;
    // Form is the parent of the frame and deletes it, so Frame is a plain pointer. The four
    // columns take 4 * 120 = 480 pixels and fit into the 560 pixels of the form without scrolling.
    THeaderFixture()
    {
        auto *layout = new QVBoxLayout(&Form);
        Frame = new TRQGridFrame(&Form);
        layout->addWidget(Frame);
        Frame->SetColCount(4);
        Frame->SetCaptions(
            {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        for (int c = 0; c < 4; ++c)
            Frame->SetColWidth(c, 120);
        Form.resize(560, 200);
    }
    // Gives false when the window is not exposed in time. Tests call it before they read sections
    // or grab, because the layout has given the header its final size only by then.
    bool Show()
    {
        Form.show();
        return QTest::qWaitForWindowExposed(&Form);
    }
    // The cast gives null if the grid has some other kind of header; the group caption test checks
    // for that once before it relies on the result.
    TRQGridHeader *Header() const { return qobject_cast<TRQGridHeader *>(Frame->Grid()->horizontalHeader()); }
    // Renders the header anew on each call, so a change of state shows without waiting for a paint
    // event. An image taken earlier stays as it was and has to be grabbed again.
    QImage Grab() const { return Header()->viewport()->grab().toImage(); }
    // The rectangle is in viewport coordinates, the same as those of Grab(). QRect::right() is the
    // last pixel inside: a section at 120 with width 120 has right() 239, which is where the tests
    // look for the right border.
    QRect Section(int ACol) const
    {
        QHeaderView *h = Header();
        return QRect(h->sectionViewportPosition(ACol), 0, h->sectionSize(ACol), h->height());
    }
};

} // namespace

// Qt Test runs each private slot as a test, calls initTestCase once before them, and feeds a test
// from the slot of the same name with _data added. Renaming one of such a pair without the other
// cuts the test off from its rows.
class GridHeaderTest : public QObject
{
    Q_OBJECT
private slots:
    // Has to run before the tests, which turn named colours such as clBtnFace into RGB values to
    // compare with pixels.
    void initTestCase() { InstallPaletteColorResolver(); }
    void groupCaptionSpansItsColumns();
    void sortedColumnGradientAndArrow_data();
    void sortedColumnGradientAndArrow();
    void captionAlignment_data();
    void captionAlignment();
    void pressedColumnIsSunken();
    void disabledCaptionsAreEmbossed_data();
    void disabledCaptionsAreEmbossed();
    void headerCellsGoThroughTheDrawHook();
    void hintOverGroupCaption();
    void hintWindowFollowsTheMouse();
};

void GridHeaderTest::groupCaptionSpansItsColumns()
{
    THeaderFixture fx;
    // A group caption longer than its first column runs on into the second.
    fx.Frame->AddColumnGroup(QStringLiteral("Group caption running across both columns"), 1, 2);
    QVERIFY(fx.Show());
    QVERIFY(fx.Header());
    const QImage img = fx.Grab();
    const QRect c0 = fx.Section(0), c1 = fx.Section(1), c2 = fx.Section(2);
    const int split = TRQGridHeader::SplitLine(c1);
    QVERIFY(split >= 10); // two caption lines
    const TColor face = ColorToRGB(clBtnFace), shadow = ColorToRGB(clBtnShadow),
                 light = ColorToRGB(clBtnHighlight);
    // The rectangle covers rows 0 to split - 1, so its last row is the dark line of the etched
    // pair and the light line lies just below it, in row split.
    QCOMPARE(fx.Header()->GroupCaptionRect(1), QRect(c1.left(), 0, c1.width() + c2.width(), split));
    // Any column of a group leads to the same rectangle, while a column outside a group gives an
    // empty one.
    QCOMPARE(fx.Header()->GroupCaptionRect(2), fx.Header()->GroupCaptionRect(1));
    QVERIFY(fx.Header()->GroupCaptionRect(0).isEmpty());

    // The etched line under the group caption, 3 pixels short of the group's ends, and none elsewhere.
    for (int x : {c1.left() + 3, c1.right() - 1, c2.left() + 1, c2.right() - 3}) {
        QCOMPARE(At(img, x, split - 1), shadow);
        QCOMPARE(At(img, x, split), light);
    }
    // One pixel inside the group's left end is still before the start of the etched line; this is
    // what proves the line is shortened.
    QVERIFY(At(img, c1.left() + 1, split - 1) != shadow);
    QVERIFY(At(img, c0.left() + 60, split - 1) != shadow);

    // Between the group's columns the side lines stop at the group caption; at its ends they run the full
    // height.
    const int upperMid = split / 2;
    QVERIFY(At(img, c1.right(), upperMid) != shadow);
    // Three rows below the split is clear of the etched pair, so a dark pixel here can only come
    // from the side line.
    QCOMPARE(At(img, c1.right(), split + 3), shadow);
    QCOMPARE(At(img, c2.right(), upperMid), shadow);
    QCOMPARE(At(img, c1.left(), upperMid), light);

    // The bold group caption is written in the upper half of both columns; the captions in the lower half.
    auto inked = [&](int x0, int x1, int y0, int y1) {
        // Stops at the first pixel more than 60 darker than the button face. Border and etched
        // lines may pass that limit too, so the areas handed in leave them out.
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (Luma(At(img, x, y)) < Luma(face) - 60)
                    return true;
        return false;
    };
    QVERIFY(inked(c1.left() + 3, c1.right() - 1, 1, split - 2));
    // Ink in the first 40 pixels of the second column shows that the caption is not clipped at the
    // boundary between the columns.
    QVERIFY(inked(c2.left() + 1, c2.left() + 40, 1, split - 2));
    QVERIFY(inked(c1.left() + 3, c1.left() + 15, split + 1, c1.bottom() - 1));
    // An ungrouped column's caption stays vertically centred across the whole height.
    const int textTop = (c0.height() - fx.Header()->fontMetrics().height()) / 2;
    QVERIFY(inked(c0.left() + 3, c0.left() + 15, textTop, textTop + fx.Header()->fontMetrics().height()));
}

void GridHeaderTest::sortedColumnGradientAndArrow_data()
{
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<bool>("black");
    QTest::newRow("ascending") << true << false;
    QTest::newRow("descending") << false << false;
    QTest::newRow("ascending, black arrow") << true << true;
}

void GridHeaderTest::sortedColumnGradientAndArrow()
{
    QFETCH(bool, ascending);
    QFETCH(bool, black);
    THeaderFixture fx;
    // Keeps the row objects alive while the frame sorts and draws them; the frame is handed plain
    // pointers.
    std::vector<std::unique_ptr<TRQObject>> objs;
    for (const char *name : {"b", "a", "c"}) {
        objs.push_back(std::make_unique<TRQObject>(QString(), QString::fromUtf8(name), nullptr,
                                                   QString::fromUtf8(name), false));
        // AddRow gives the index of the new row, which SetCells needs at once to fill column 0.
        fx.Frame->SetCells(0, fx.Frame->AddRow(objs.back().get()), QString::fromUtf8(name));
    }
    fx.Frame->SetBlackSortArrow(black);
    fx.Frame->Sort(1, ascending);
    QVERIFY(fx.Show());
    const QImage img = fx.Grab();
    const QRect c1 = fx.Section(1);
    const TColor face = ColorToRGB(clBtnFace), tinted = GetCellBackColour(gcsReadOnly, 128);
    // If both colours were equal, the gradient checks below would pass on a plain cell as well.
    QVERIFY(face != tinted);
    // The gradient runs from button face to the read-only background at level 128, swapped when descending.
    const TColor top = At(img, c1.left() + 100, 1), bottom = At(img, c1.left() + 100, c1.bottom() - 1);
    // The sample column at 100 is clear of the arrow, which covers 58 to 62, and of the short
    // caption at the left.
    const TColor wantTop = ascending ? face : tinted, wantBottom = ascending ? tinted : face;
    // A tolerance is needed because the sampled rows lie one pixel inside the cell, where the
    // gradient has already moved a little from its end colour.
    QVERIFY2(ColorDistance(top, wantTop) < 0.08, qPrintable(QString::number(top, 16)));
    QVERIFY2(ColorDistance(bottom, wantBottom) < 0.08, qPrintable(QString::number(bottom, 16)));
    // Other header cells are plain.
    QCOMPARE(At(img, fx.Section(2).left() + 100, 1), At(img, fx.Section(2).left() + 100, c1.bottom() - 1));

    // The arrow: 5 by 3 pixels, centred at the top, its point up when ascending.
    const int cx = c1.left() + c1.width() / 2, y = 1;
    const TColor text = ColorToRGB(clBtnText);
    // Ascending puts the tip in row 1 and the base in row 3; descending swaps them, with the tip
    // in row 3 and the base in row 1.
    const int tip = ascending ? y : y + 2, base = ascending ? y + 2 : y;
    QCOMPARE(At(img, cx, tip), text);
    QCOMPARE(At(img, cx - 2, base), text);
    QCOMPARE(At(img, cx + 2, base), text);
    // The corner beside the tip must be empty; without this check a filled 5 by 3 block would pass
    // for an arrow.
    QVERIFY(At(img, cx - 2, tip) != text);
    // Its inside: button face, or the outline colour with BlackSortArrow.
    if (!black)
        QVERIFY(At(img, cx, y + 1) != text);
    else
        QCOMPARE(At(img, cx, y + 1), text);
    // No arrow on an unsorted column.
    QVERIFY(At(img, fx.Section(2).left() + 60, tip) != text);
}

void GridHeaderTest::captionAlignment_data()
{
    QTest::addColumn<int>("align");
    QTest::addColumn<bool>("grouped");
    // Three alignments, each with and without a group, give six rows. Both kinds must follow the
    // alignment of the column.
    for (bool grouped : {false, true}) {
        const char *g = grouped ? ", group caption" : "";
        QTest::newRow(qPrintable(QStringLiteral("left%1").arg(QString::fromUtf8(g))))
            << int(Qt::AlignLeft) << grouped;
        QTest::newRow(qPrintable(QStringLiteral("right%1").arg(QString::fromUtf8(g))))
            << int(Qt::AlignRight) << grouped;
        QTest::newRow(qPrintable(QStringLiteral("centre%1").arg(QString::fromUtf8(g))))
            << int(Qt::AlignHCenter) << grouped;
    }
}

void GridHeaderTest::captionAlignment()
{
    QFETCH(int, align);
    QFETCH(bool, grouped);
    THeaderFixture fx;
    // In the grouped rows the column's own caption is emptied and the same text goes to a group of
    // one column, so the ink found belongs to the group caption alone.
    fx.Frame->SetCaptions(1, grouped ? QString() : QStringLiteral("MMMM"));
    fx.Frame->SetAlignment(1, Qt::Alignment(align));
    if (grouped)
        fx.Frame->AddColumnGroup(QStringLiteral("MMMM"), 1, 1);
    QVERIFY(fx.Show());
    const QImage img = fx.Grab();
    const QRect c1 = fx.Section(1);
    // The borders are cut off, since they could count as ink. The group rectangle loses one row
    // more at the bottom: it ends at split - 1, the dark etched row, and the scan ends at split -
    // 3.
    const QRect area =
        grouped ? fx.Header()->GroupCaptionRect(1).adjusted(1, 1, -1, -2) : c1.adjusted(1, 1, -1, -1);
    const int face = Luma(ColorToRGB(clBtnFace));
    // Scans column by column: first becomes the leftmost column with ink and last the rightmost,
    // both staying -1 when nothing is drawn. One dark pixel settles a column, hence the break.
    int first = -1, last = -1;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (Luma(At(img, x, y)) < face - 60) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    QVERIFY(first >= 0);
    const int gap = 3;
    switch (align) {
    case Qt::AlignLeft:
        // The 2 pixels of slack allow for the blank space beside the letter itself. With the
        // section at 120, the first ink must lie from 123 to 125.
        QVERIFY2(first >= c1.left() + gap && first <= c1.left() + gap + 2,
                 qPrintable(QString::number(first)));
        break;
    case Qt::AlignRight:
        // Mirrors the left case: with right() at 239 the last ink must lie from 234 to 236.
        QVERIFY2(last <= c1.right() - gap && last >= c1.right() - gap - 2, qPrintable(QString::number(last)));
        break;
    default: {
        // For a section from 120 to 239 the centre is 180, so the middle of the ink may lie from
        // 178 to 182.
        const int mid = (first + last) / 2, centre = c1.left() + c1.width() / 2;
        QVERIFY2(std::abs(mid - centre) <= 2, qPrintable(QString::number(mid)));
    }
    }
}

void GridHeaderTest::pressedColumnIsSunken()
{
    THeaderFixture fx;
    QVERIFY(fx.Show());
    const QRect c1 = fx.Section(1);
    const int mid = c1.height() / 2;
    QImage img = fx.Grab();
    QCOMPARE(At(img, c1.left(), mid), ColorToRGB(clBtnHighlight));
    QCOMPARE(At(img, c1.right(), mid), ColorToRGB(clBtnShadow));
    // The press lands in the middle of the section, well away from the edges where a header would
    // start resizing instead.
    QTest::mousePress(fx.Header()->viewport(), Qt::LeftButton, {}, c1.center());
    QCOMPARE(fx.Frame->DownCol(), 1);
    img = fx.Grab();
    QCOMPARE(At(img, c1.left(), mid), ColorToRGB(cl3DDkShadow));
    QCOMPARE(At(img, c1.right(), mid), ColorToRGB(cl3DLight));
    // The neighbour stays raised.
    QCOMPARE(At(img, fx.Section(2).right(), mid), ColorToRGB(clBtnShadow));
    QTest::mouseRelease(fx.Header()->viewport(), Qt::LeftButton, {}, c1.center());
    // -1 means no column is held down, so column 0 stays distinct from none.
    QCOMPARE(fx.Frame->DownCol(), -1);
    QCOMPARE(At(fx.Grab(), c1.left(), mid), ColorToRGB(clBtnHighlight));
}

void GridHeaderTest::disabledCaptionsAreEmbossed_data()
{
    QTest::addColumn<int>("how");
    // The number selects the branch of the switch in the test; 0 matches no case and leaves the
    // frame as it is.
    QTest::newRow("enabled") << 0;
    QTest::newRow("read-only") << 1;
    QTest::newRow("grid disabled") << 2;
    QTest::newRow("frame disabled") << 3;
}

void GridHeaderTest::disabledCaptionsAreEmbossed()
{
    QFETCH(int, how);
    THeaderFixture fx;
    fx.Frame->SetCaptions(0, QStringLiteral("MMMM"));
    // The last two arguments are the first column and the number of columns, so this group covers
    // columns 2 and 3.
    fx.Frame->AddColumnGroup(QStringLiteral("WWWW"), 2, 2);
    QVERIFY(fx.Show());
    // The state changes after the window is shown, so the header has to pick it up at drawing time
    // and not only when it is set up.
    switch (how) {
    case 1:
        fx.Frame->SetReadOnly(true);
        break;
    case 2:
        fx.Frame->Grid()->setEnabled(false);
        break;
    case 3:
        fx.Frame->setEnabled(false);
        break;
    }
    const QImage img = fx.Grab();
    const TColor shadow = ColorToRGB(clBtnShadow), light = ColorToRGB(clBtnHighlight);
    // The darkest ink and whether the light copy shows, inside a caption (borders left out).
    auto scan = [&](const QRect &r, int &darkest, bool &hasShadow, bool &hasLight) {
        darkest = 255;
        hasShadow = hasLight = false;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const TColor c = At(img, x, y);
                darkest = std::min(darkest, Luma(c));
                hasShadow |= c == shadow;
                hasLight |= c == light;
            }
    };
    // Cuts a 120 pixel cell down to its pixels 2 to 59, which hold the start of the left-aligned
    // caption and no border.
    const QRect c0 = fx.Section(0).adjusted(2, 2, -60, -2);
    // The area runs from 2 to 179 of the 240 pixel group and so crosses the boundary of its two
    // columns. The enabled case finds no light pixel there only because side lines stop below the
    // group caption.
    const QRect g = fx.Header()->GroupCaptionRect(2).adjusted(2, 1, -60, -3);
    for (const QRect &r : {c0, g}) {
        int darkest = 0;
        bool hasShadow = false, hasLight = false;
        scan(r, darkest, hasShadow, hasLight);
        if (how == 0) {
            // Normal text must be clearly darker than the shadow colour, so a caption drawn in
            // shadow colour would fail here.
            QVERIFY2(darkest < Luma(shadow) - 20, qPrintable(QString::number(darkest)));
            QVERIFY(!hasLight);
        } else {
            // An embossed caption has no ink darker than the shadow colour, apart from rounding,
            // and must show both the shadow text and its light copy.
            QVERIFY2(darkest >= Luma(shadow) - 2, qPrintable(QString::number(darkest)));
            QVERIFY(hasShadow);
            QVERIFY(hasLight);
        }
    }
}

namespace {

// A frame whose own drawing routine sees the header cells too.
class TCountingFrame : public TRQGridFrame
{
public:
    using TRQGridFrame::TRQGridFrame;
    // Counts drawing calls, not distinct cells, so repaints raise it further; the test therefore
    // asks for at least 2.
    int HeaderCells = 0;
    // Row 0 is the header in the frame's numbering. The call to the base class must stay, as it
    // does the actual drawing.
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override
    {
        if (ARow == 0)
            ++HeaderCells;
        TRQGridFrame::GridDrawCell(Painter, Option, ACol, ARow);
    }
};

} // namespace

void GridHeaderTest::headerCellsGoThroughTheDrawHook()
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *f = new TCountingFrame(&form);
    layout->addWidget(f);
    f->SetColCount(2);
    f->SetCaptions({QStringLiteral("Name"), QStringLiteral("Kind")});
    f->SetColWidth(0, 200);
    TGridDrawState state = 0;
    // Text comes by reference, so the handler can replace what is drawn. It is set before the
    // window is shown and touches only the first header cell, leaving the second caption alone.
    f->OnDrawCell = [&](TRQGridFrame *, int ACol, int ARow, const QRect &, TGridDrawState State,
                        QString &Text) {
        if (ARow == 0 && ACol == 0) {
            state = State;
            Text = QString();
        }
    };
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QHeaderView *h = f->Grid()->horizontalHeader();
    const QImage img = h->viewport()->grab().toImage();
    QVERIFY(f->HeaderCells >= 2);
    QVERIFY(state & gdFixed);
    // OnDrawCell emptied the first caption: nothing but the cell's colour inside it.
    const TColor bg = At(img, 100, 2);
    // Column 0 is 200 pixels wide, so the area from 2 to 149 stays inside it, and two rows are
    // left out at the top and bottom for the borders.
    for (int y = 2; y < h->height() - 2; ++y)
        for (int x = 2; x < 150; ++x)
            QCOMPARE(At(img, x, y), bg);
}

void GridHeaderTest::hintOverGroupCaption()
{
    THeaderFixture fx;
    // Two columns of 40 pixels leave only 80 for the group caption, which makes it too long to fit
    // and so gives it a hint.
    fx.Frame->SetColWidth(1, 40);
    fx.Frame->SetColWidth(2, 40);
    fx.Frame->AddColumnGroup(QStringLiteral("A group caption wider than its two columns"), 1, 2);
    fx.Frame->AddColumnGroup(QStringLiteral("G"), 3, 1);
    QVERIFY(fx.Show());
    TRQGridHeader *h = fx.Header();
    const QRect c2 = fx.Section(2);
    const int split = TRQGridHeader::SplitLine(c2);
    // Group captions are drawn bold, so the expected position has to be worked out with the height
    // of the bold font.
    QFont bold = h->font();
    bold.setBold(true);
    const int textH = QFontMetrics(bold).height();

    // Upper half: the group caption, bold, over the whole group, placed over it.
    TGridHintInfo info;
    // Row 0 asks about the header, and the y of the point decides between group caption and column
    // caption. A true result means there is a hint and info is filled.
    QVERIFY(fx.Frame->GridHintShow(2, 0, QPoint(c2.left() + 5, 2), info));
    QCOMPARE(info.HintStr, QStringLiteral("A group caption wider than its two columns"));
    QVERIFY(info.Bold);
    QCOMPARE(info.CursorRect, h->GroupCaptionRect(2));
    // The question was about column 2, yet the hint starts at column 1, where the caption starts.
    // With a split of 20 and a text height of 14, y is (20 - 14) / 2 - 3 = 0.
    QCOMPARE(info.HintPos, h->viewport()->mapToGlobal(QPoint(fx.Section(1).left(), (split - textH) / 2 - 3)));

    // A group caption that fits shows no hint.
    QVERIFY(!fx.Frame->GridHintShow(3, 0, QPoint(fx.Section(3).left() + 5, 2), info));

    // Lower half: the column's caption; the area starts 3 pixels above the middle.
    fx.Frame->SetCaptions(2, QStringLiteral("A long column caption"));
    QVERIFY(fx.Frame->GridHintShow(2, 0, QPoint(c2.left() + 5, split + 3), info));
    QCOMPARE(info.HintStr, QStringLiteral("A long column caption"));
    QVERIFY(!info.Bold);
    // bottom() is the last row inside, hence the + 1. With a header height of 40 and a split of
    // 20, the area starts at row 17 and is 23 high, ending at row 39.
    QCOMPARE(info.CursorRect, QRect(c2.left(), split - 3, c2.width(), c2.bottom() + 1 - (split - 3)));
}

void GridHeaderTest::hintWindowFollowsTheMouse()
{
    THeaderFixture fx;
    fx.Frame->SetColWidth(1, 40);
    fx.Frame->SetCaptions(1, QStringLiteral("A caption longer than its column"));
    QVERIFY(fx.Show());
    QWidget *vp = fx.Header()->viewport();
    const QRect c1 = fx.Section(1);
    // Sending the help event directly spares the test the wait for Qt's tooltip timer. sendEvent
    // returns after the event is handled, so the hint can be read right away.
    QHelpEvent help(QEvent::ToolTip, c1.center(), vp->mapToGlobal(c1.center()));
    QCoreApplication::sendEvent(vp, &help);
    THintEx *hint = fx.Frame->GridHint();
    QVERIFY(hint);
    QCOMPARE(hint->HintText(), QStringLiteral("A caption longer than its column"));
    QVERIFY(!hint->font().bold());
    // Without a group the caption is centred over the whole header height, so that height takes
    // the place of the split here.
    const int y = (c1.height() - fx.Header()->fontMetrics().height()) / 2 - 3;
    QCOMPARE(hint->Anchor(), vp->mapToGlobal(QPoint(c1.left(), y)));
    // Ends the delay at once instead of waiting for it; up to here the hint is prepared with its
    // text and anchor.
    hint->DelayExpired();
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->Layout().Window.topLeft(), hint->Anchor());

    // Moving inside the caption keeps the hint; leaving the caption ends it.
    QSignalSpy hidden(hint, &THintEx::OnHide);
    // The section is 40 pixels wide, so 5 pixels right of its centre is still over the same
    // caption.
    QTest::mouseMove(vp, c1.center() + QPoint(5, 0));
    QCOMPARE(hidden.count(), 0);
    QTest::mouseMove(vp, fx.Section(2).center());
    // The spy counts from its creation, so 1 means that leaving the caption hid the hint exactly
    // once.
    QCOMPARE(hidden.count(), 1);
    QVERIFY(!hint->isVisible());

    // Over a caption that fits, no hint shows.
    QHelpEvent none(QEvent::ToolTip, fx.Section(0).center(), vp->mapToGlobal(fx.Section(0).center()));
    QCoreApplication::sendEvent(vp, &none);
    QVERIFY(!hint->isVisible());
    // Being invisible is not enough: a delay still running would bring the hint up later.
    QVERIFY(!hint->IsDelayRunning());
}

QTEST_MAIN(GridHeaderTest)
#include "gridheader_qtest.moc"
