// The look of grid cells: colour tables, object-state colours, selection levels, hints.
// With QUOR_SCREENSHOT_DIR set the screenshot test also writes grid-states.png
// there; docs/screenshots/grid-states.png is taken on a virtual X display:
//   QUOR_SCREENSHOT_DIR=docs/screenshots QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0
//     xvfb-run -a -s "-screen 0 1280x1024x24" <build>/shell/kit/kit_tests_gridlook_qtest
//     screenshotOfEveryState
#include "accessiblegrid.h"
#include "findbar.h"
#include "gridcolors.h"
#include "gridframe.h"
#include "gridheader.h"
#include "rqobject.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QProxyStyle>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Puts the application's palette and the grid colour tables back when a case that changed them ends.
struct TPaletteRestore
{
    // Copied when the guard is constructed, so the guard has to be declared before the case calls
    // setPalette. The cases also start from Saved and change only the roles they care about.
    const QPalette Saved = QApplication::palette();
    ~TPaletteRestore()
    {
        // The palette goes back first, because the tables are then rebuilt from the palette in
        // force. In the opposite order later cases would read tables with this case's colours.
        QApplication::setPalette(Saved);
        BuildGridColourTables();
    }
};

enum TLookState { lsSaved, lsNew, lsChanged, lsDeleted };

// Owns the objects that the grid rows point to. The cases declare it before their form or frame,
// so it is destroyed after them and no row is left with a dangling pointer.
struct TLookObjects
{
    // Held through unique_ptr so that the raw pointers handed to the rows stay valid when the
    // vector grows and moves its elements.
    std::vector<std::unique_ptr<TRQObject>> Items;
    // New is a constructor flag, while changed and deleted are marks set afterwards; lsSaved gets
    // neither. The returned pointer stays owned by Items, and the latest object is at
    // Items.back(), which some cases rely on.
    TRQObject *Make(const QString &Name, TLookState State)
    {
        Items.push_back(std::make_unique<TRQObject>(QString(), Name, nullptr, Name, State == lsNew));
        if (State == lsChanged)
            Items.back()->SetChanged();
        if (State == lsDeleted)
            Items.back()->SetDeleted();
        return Items.back().get();
    }
};

// Degrees on the colour wheel, or -1 for a colour without hue, so a plain grey fails both range
// checks in objectStateColours.
int Hue(TColor c)
{
    return ColorToQColor(c).hsvHue();
}

// Compares red with green and green with blue, each less than 8 apart. Red and blue may therefore
// differ by up to 14: 100, 107, 114 still counts as grey.
bool IsGrey(TColor c)
{
    return std::abs(ColorRed(c) - ColorGreen(c)) < 8 && std::abs(ColorGreen(c) - ColorBlue(c)) < 8;
}

} // namespace

class GridLookTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first case, so the resolver is in place before a case
    // passes a symbolic colour such as clWindowText to ColorToRGB.
    void initTestCase() { InstallPaletteColorResolver(); }
    void colourTablesKeepContrast();
    void objectStateColours_data();
    void objectStateColours();
    void deletedTextIsTheGreyTextWhereReadable_data();
    void deletedTextIsTheGreyTextWhereReadable();
    void invalidValueHasReddishBackground();
    void focusedCellHighlight();
    void dimSelection_data();
    void dimSelection();
    void findBarFocusKeepsSelection();
    void longHeaderCaptionShowsHintOverCell();
    void deadLinkIsNoLink();
    void checkBoxRectPlacement_data();
    void checkBoxRectPlacement();
    void zebraStripesOddRowsButTheCurrent_data();
    void zebraStripesOddRowsButTheCurrent();
    void zebraStrengthFollowsWindowColour_data();
    void zebraStrengthFollowsWindowColour();
    void checkCellDrawing_data();
    void checkCellDrawing();
    void checkBoxSize();
    void fittedColumnShowsItsTextWhole();
    void splitterCaptionFitsAcrossItsHandle_data();
    void splitterCaptionFitsAcrossItsHandle();
    void screenshotOfEveryState();
};

void GridLookTest::colourTablesKeepContrast()
{
    // The lookups below read shared tables, so these have to be built first.
    BuildGridColourTables();
    // Normal text on the normal scheme: window text up to a switch level, then highlight text.
    const std::vector<TTextColourLimit> &normal = GetTextColourLimits(gcsNormal, gtsNormal);
    QCOMPARE(normal.size(), std::size_t(2));
    QCOMPARE(normal.front().Colour, ColorToRGB(clWindowText));
    QCOMPARE(normal.back().Colour, ColorToRGB(clHighlightText));
    // The last limit has to reach 255, the top of the level range, or the highest levels would
    // have no text colour.
    QCOMPARE(normal.back().Level, quint8(255));
    QCOMPARE(GetCellBackColour(gcsNormal, 0), ColorToRGB(clWindow));
    QCOMPARE(GetCellBackColour(gcsNormal, 255), ColorToRGB(clHighlight));
    // Every text colour keeps a readable contrast on every level it is drawn on
    // (deleted rows are drawn on the read-only scheme only).
    for (int scheme = 0; scheme < GridSchemeCount; ++scheme)
        for (int state = 0; state < GridTextStateCount; ++state)
            for (int level = 0; level < 256 && (state != gtsDeleted || scheme == gcsReadOnly); level += 15) {
                // Steps of 15 give 18 levels from 0 to exactly 255 (17 * 15), so both the plain
                // and the fully highlighted background are tested. For deleted text on another
                // scheme the loop condition is false at once and nothing is checked.
                const TColor bg = GetCellBackColour(scheme, level),
                             fg = GetCellTextColour(scheme, state, level);
                // Deleted text is meant to look faint, so it has to reach only 0.03 where the
                // other states need 0.08.
                const double t = state == gtsDeleted ? 0.03 : 0.08;
                QVERIFY2(ContrastScore(ColorToLinear(bg), ColorToLinear(fg)) >= t,
                         qPrintable(QStringLiteral("scheme %1 state %2 level %3")
                                        .arg(QString::number(scheme), QString::number(state),
                                             QString::number(level))));
            }
    // Scheme 1 normal text reads the read-only entry.
    QCOMPARE(GetCellTextColour(gcsReadOnly, gtsNormal, 0), GetCellTextColour(gcsReadOnly, gtsReadOnly, 0));
}

// Each row pairs an object state with the scheme and text state that CellLook must report. Only a
// deleted object changes the scheme as well; new and changed objects differ from a saved one in
// the text state alone.
void GridLookTest::objectStateColours_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("scheme");
    QTest::addColumn<int>("textState");
    QTest::newRow("new: green") << int(lsNew) << int(gcsNormal) << int(gtsNew);
    QTest::newRow("changed: purple") << int(lsChanged) << int(gcsNormal) << int(gtsChanged);
    QTest::newRow("deleted: grey on read-only") << int(lsDeleted) << int(gcsReadOnly) << int(gtsDeleted);
    QTest::newRow("saved: plain") << int(lsSaved) << int(gcsNormal) << int(gtsNormal);
}

void GridLookTest::objectStateColours()
{
    QFETCH(int, state);
    QFETCH(int, scheme);
    QFETCH(int, textState);
    TLookObjects objs;
    QWidget form;
    auto *f = new TRQGridFrame(&form);
    // Declared after form, so it is destroyed first and detaches itself from its parent; form then
    // does not try to delete a stack object. The frame f is on the heap and is deleted by form.
    QLineEdit editor(&form);
    f->SetColCount(2);
    f->SetGridlines(true); // no striping
    f->SetShowObjectState(true);
    // Column 0 needs an editor: a column without one gets the read-only scheme, which would hide
    // the difference between the states.
    f->SetControl(0, &editor);
    // The row added first is the current one. Keeping it apart from the tested row leaves that row
    // at highlight level 0, the level used in the colour lookups below.
    f->SetCells(0, f->AddRow(objs.Make("current", lsSaved)), QStringLiteral("current"));
    const int row = f->AddRow(objs.Make("x", static_cast<TLookState>(state)));
    f->SetCells(0, row, QStringLiteral("x"));
    // Starts at -1, which is no valid scheme or text state, so a value that CellLook failed to set
    // cannot pass as 0.
    int s = -1, t = -1;
    f->CellLook(0, row, s, t);
    QCOMPARE(s, scheme);
    QCOMPARE(t, textState);
    TColor bg = 0, fg = 0;
    f->CalcCellColors(0, row, bg, fg);
    QCOMPARE(bg, GetCellBackColour(scheme, 0));
    QCOMPARE(fg, GetCellTextColour(scheme, textState, 0));
    switch (state) {
    case lsNew:
        // Pure green lies at 120 degrees, so this allows 30 to either side.
        QVERIFY2(Hue(fg) >= 90 && Hue(fg) <= 150, qPrintable(QString::number(Hue(fg))));
        // The colour offered for the object outside a cell must be the one the grid draws.
        // Items.back() is the tested object, since it was made last.
        QCOMPARE(fg, GetObjectTextColour(objs.Items.back().get(), false));
        break;
    case lsChanged:
        // Between blue at 240 and red at 360 degrees, around the magenta side of purple.
        QVERIFY2(Hue(fg) >= 270 && Hue(fg) <= 310, qPrintable(QString::number(Hue(fg))));
        break;
    case lsDeleted:
        QVERIFY(IsGrey(fg));
        QVERIFY(bg != GetCellBackColour(gcsNormal, 0));
        // A deleted object's cells are not edited.
        QVERIFY(!f->CanEditCell(0, row));
        break;
    default:
        QCOMPARE(fg, ColorToRGB(clWindowText));
    }
}

// The candidates are tried in the order disabled text, placeholder text, black, and each row makes
// one of them the first that is readable. The faint greys, 225 and 230, lie close to the 240 set
// for window and button.
void GridLookTest::deletedTextIsTheGreyTextWhereReadable_data()
{
    QTest::addColumn<QColor>("grey");        // the disabled text
    QTest::addColumn<QColor>("placeholder"); // the placeholder text
    QTest::addColumn<QString>("expected");   // "grey", "placeholder" or "black"
    QTest::newRow("a readable grey") << QColor(109, 109, 109) << QColor(0, 0, 0, 128) << "grey";
    QTest::newRow("a faint grey gives way to the placeholder grey")
        << QColor(225, 225, 225) << QColor(0, 0, 0, 128) << "placeholder";
    QTest::newRow("both faint: black") << QColor(225, 225, 225) << QColor(230, 230, 230) << "black";
}

void GridLookTest::deletedTextIsTheGreyTextWhereReadable()
{
    QFETCH(QColor, grey);
    QFETCH(QColor, placeholder);
    QFETCH(QString, expected);
    // Declared before the objects and the frame, so the palette is put back only after the frame
    // is gone.
    const TPaletteRestore restore;
    QPalette pal = restore.Saved;
    pal.setColor(QPalette::Window, QColor(240, 240, 240));
    pal.setColor(QPalette::Button, QColor(240, 240, 240));
    pal.setColor(QPalette::Disabled, QPalette::Text, grey);
    pal.setColor(QPalette::PlaceholderText, placeholder);
    QApplication::setPalette(pal);
    // Must follow setPalette, since the tables are derived from the palette and do not pick up
    // this case's greys until rebuilt.
    BuildGridColourTables();
    TLookObjects objs;
    TRQGridFrame f;
    f.SetColCount(2);
    f.SetGridlines(true);
    f.SetShowObjectState(true);
    f.AddRow(objs.Make("current", lsSaved));
    // Not the first row, so it is not current and its colours are those of level 0.
    const int row = f.AddRow(objs.Make("gone", lsDeleted));
    TColor bg = 0, fg = 0;
    f.CalcCellColors(0, row, bg, fg);
    QCOMPARE(bg, GetCellBackColour(gcsReadOnly, 0));
    QCOMPARE(GetObjectTextColour(objs.Items.back().get(), false), fg);
    if (expected == QLatin1String("grey")) {
        QCOMPARE(fg, QColorToColor(grey));
    } else if (expected == QLatin1String("black")) {
        QCOMPARE(fg, ColorToRGB(clBlack));
    } else {
        // Half-transparent black over the background: a middle grey that reads.
        QVERIFY(IsGrey(fg));
        // Black with alpha 128 leaves 127/255 of the background: about 120 over 240 and 127 over
        // white, both well inside 90 to 150.
        QVERIFY2(ColorRed(fg) > 90 && ColorRed(fg) < 150, qPrintable(QString::number(ColorRed(fg))));
        QVERIFY(ContrastScore(ColorToLinear(bg), ColorToLinear(fg)) >= 0.07);
    }
}

void GridLookTest::invalidValueHasReddishBackground()
{
    TLookObjects objs;
    QWidget form;
    auto *f = new TRQGridFrame(&form);
    QLineEdit editor(&form);
    f->SetColCount(2);
    f->SetGridlines(true);
    // Only column 1 gets an editor. Column 0 stays without one for the read-only check at the end.
    f->SetControl(1, &editor);
    f->AddRow(objs.Make("a", lsSaved));
    const int row = f->AddRow(objs.Make("b", lsSaved));
    // Flags column 1 whatever the row and leaves s as it came for the others. The check is made on
    // the second row because the first is current and would mix in the highlight.
    f->OnValueCheck = [](TRQGridFrame *, int c, int, TValueState &s) {
        if (c == 1)
            s = vsMissing;
    };
    TColor bg = 0, fg = 0;
    f->CalcCellColors(1, row, bg, fg);
    QCOMPARE(bg, GetCellBackColour(gcsInvalid, 0));
    // Red must lead both other channels by more than 30, so a slight tint does not pass.
    QVERIFY(ColorRed(bg) > ColorGreen(bg) + 30 && ColorRed(bg) > ColorBlue(bg) + 30);
    // Column 0 has no editor: read-only look, not invalid.
    f->CalcCellColors(0, row, bg, fg);
    QCOMPARE(bg, GetCellBackColour(gcsReadOnly, 0));
}

void GridLookTest::focusedCellHighlight()
{
    TLookObjects objs;
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *f = new TRQGridFrame(&form);
    layout->addWidget(f);
    QLineEdit editor(&form);
    f->SetColCount(3);
    for (int c = 0; c < 3; ++c)
        f->SetControl(c, c == 2 ? nullptr : &editor);
    f->AddRow(objs.Make("a", lsSaved));
    f->AddRow(objs.Make("b", lsSaved));
    // The arguments are column, then row, with rows counted from 1: this is column 1 of the second
    // row.
    f->GoToCell(1, 2);
    form.show();
    // A widget gets the keyboard focus only in an active window, so waiting for exposure would not
    // be enough here.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    f->SetFocus();
    QTRY_VERIFY_WITH_TIMEOUT(f->Grid()->hasFocus(), 2000);
    // With the focus in the grid the current cell has the full level 255, the other cells of its
    // row about half, 128, and other rows 0.
    QCOMPARE(f->GetCellHighlightLevel(1, 2), 255);
    QCOMPARE(f->GetCellHighlightLevel(0, 2), 128);
    QCOMPARE(f->GetCellHighlightLevel(0, 1), 0);
    TColor bg = 0, fg = 0;
    f->CalcCellColors(1, 2, bg, fg);
    QCOMPARE(bg, ColorToRGB(clHighlight));
    QCOMPARE(fg, ColorToRGB(clHighlightText));
    // The current cell is drawn in those colours, with a focus frame.
    const QImage img = f->Grid()->viewport()->grab().toImage();
    // The model takes the row first and counts it from 0, so column 1 of grid row 2 is index(1,
    // 1).
    const QRect cell = f->Grid()->visualRect(f->Model()->index(1, 1));
    // Samples half way down the cell, about 4 pixels in from its right edge. There the background
    // shows, clear of the short text at the left and of the focus frame along the border.
    QCOMPARE(TColor(QColorToColor(img.pixelColor(cell.center() + QPoint(cell.width() / 2 - 4, 0)))),
             ColorToRGB(clHighlight));
}

// Without focus the level is 255 - dim: 208 leaves 255 - 208 = 47, and 255 leaves nothing.
void GridLookTest::dimSelection_data()
{
    QTest::addColumn<int>("dim");
    QTest::addColumn<int>("level");
    QTest::newRow("no dimming") << 0 << 255;
    QTest::newRow("faint") << 208 << 47;
    QTest::newRow("hidden") << 255 << 0;
}

void GridLookTest::dimSelection()
{
    QFETCH(int, dim);
    QFETCH(int, level);
    TLookObjects objs;
    TRQGridFrame f; // never focused
    // The first row becomes current by itself, so cell (0, 1) is the selected one without a
    // GoToCell.
    f.AddRow(objs.Make("a", lsSaved));
    f.SetDimSelection(dim);
    // True for a partial dimming such as 208 too, not just when the selection vanishes.
    QCOMPARE(f.HideSelection(), dim != 0);
    QCOMPARE(f.GetCellHighlightLevel(0, 1), level);
}

void GridLookTest::findBarFocusKeepsSelection()
{
    TLookObjects objs;
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *f = new TRQGridFrame(&form);
    layout->addWidget(f);
    QLineEdit elsewhere(&form);
    layout->addWidget(&elsewhere);
    f->AddRow(objs.Make("a", lsSaved));
    // Full dimming makes the two outcomes as far apart as they can be: 0 with the focus elsewhere,
    // 255 with it in the frame.
    f->SetDimSelection(255);
    f->ShowFind(true, false);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Moves the focus out of the frame first, to prove that the selection does vanish; otherwise
    // the 255 below could come from a selection that was never dimmed.
    elsewhere.setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(elsewhere.hasFocus(), 2000);
    QCOMPARE(f->GetCellHighlightLevel(0, 1), 0);
    // The find bar's field is not the grid itself, yet focus in it must count as focus in the
    // frame, so that the found cell stays visible while the user types.
    QWidget *field = f->FindBar()->Table();
    field->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), 2000);
    QCOMPARE(f->GetCellHighlightLevel(0, 1), 255);
}

void GridLookTest::longHeaderCaptionShowsHintOverCell()
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *f = new TRQGridFrame(&form);
    layout->addWidget(f);
    f->SetColCount(2);
    f->SetCaptions({QStringLiteral("A caption much longer than its column"), QStringLiteral("B")});
    // Far narrower than the caption of column 0, so it is cut off; column 1 keeps its width and
    // shows "B" whole.
    f->SetColWidth(0, 40);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QHeaderView *hh = f->Grid()->horizontalHeader();
    TGridHintInfo info;
    // Row 0 stands for the header, as data rows count from 1.
    QVERIFY(f->GridHintShow(0, 0, QPoint(10, 5), info));
    QCOMPARE(info.HintStr, QStringLiteral("A caption much longer than its column"));
    QCOMPARE(info.CursorRect.left(), hh->sectionViewportPosition(0));
    // Centres a line of the header's font in the section and lifts it by 3 pixels. With a section
    // 24 high and a font 16 high, y is (24 - 16) / 2 - 3 = 1.
    const int y = (info.CursorRect.height() - hh->fontMetrics().height()) / 2 - 3;
    // CursorRect is in the header viewport's coordinates, while HintPos is in screen coordinates,
    // hence the mapping.
    QCOMPARE(info.HintPos, hh->viewport()->mapToGlobal(QPoint(info.CursorRect.left(), y)));
    // A caption that fits shows no hint.
    QVERIFY(!f->GridHintShow(1, 0, QPoint(50, 5), info));
    // OnInfoTip may change the text.
    f->OnInfoTip = [](TRQGridFrame *, int, int, QString &Tip) { Tip = QStringLiteral("Tip"); };
    // The same cell that gave no hint a moment ago now gives one, because a text from the handler
    // is shown even where the caption fits.
    QVERIFY(f->GridHintShow(1, 0, QPoint(50, 5), info));
    QCOMPARE(info.HintStr, QStringLiteral("Tip"));
}

void GridLookTest::deadLinkIsNoLink()
{
    TLookObjects objs;
    TRQGridFrame f;
    f.SetColCount(2);
    f.SetLink(1, true);
    // In a link column a text starting with this prefix is treated as plain text, as the second
    // row shows.
    f.SetDeadLinkPrefix(QStringLiteral("~"));
    f.SetCells(1, f.AddRow(objs.Make("a", lsSaved)), QStringLiteral("http://live"));
    f.SetCells(1, f.AddRow(objs.Make("b", lsSaved)), QStringLiteral("~dead"));
    int s = 0, t = 0;
    f.CellLook(1, 1, s, t);
    QCOMPARE(t, int(gtsLink));
    f.CellLook(1, 2, s, t);
    QVERIFY(t != gtsLink);
    TAccessibleGrid *g = f.Grid();
    // What assistive technology is told has to match the drawing: the live cell is a link, the
    // dead one an ordinary cell.
    QCOMPARE(g->AccRole(g->CellToChildId(1, 1)), ROLE_SYSTEM_LINK);
    QVERIFY(g->AccState(g->CellToChildId(1, 1)) & STATE_SYSTEM_LINKED);
    QCOMPARE(g->AccRole(g->CellToChildId(1, 2)), ROLE_SYSTEM_CELL);
    int clicks = 0;
    // Counts only calls with Key set, so the final check also proves that ActivateCell reports the
    // activation as coming from the keyboard.
    f.OnLinkClick = [&](TRQGridFrame *, int, int, bool Key) { clicks += Key ? 1 : 0; };
    f.GoToCell(1, 2);
    // On the dead link the activation must not reach the handler; the same call on the live one
    // below must reach it once.
    f.ActivateCell(false, false);
    QCOMPARE(clicks, 0);
    f.GoToCell(1, 1);
    f.ActivateCell(false, false);
    QCOMPARE(clicks, 1);
}

// The boxes belong to a cell at (10, 20), 60 wide and 17 high. The top is 20 + (17 - 15) / 2 = 21.
// Left starts at 10 + 2 = 12, right at 10 + 60 - 15 - 2 = 53, and centre at 10 + 47 / 2 = 33, with
// the division rounding down.
void GridLookTest::checkBoxRectPlacement_data()
{
    QTest::addColumn<int>("align");
    QTest::addColumn<QRect>("box");
    QTest::newRow("left") << int(Qt::AlignLeft) << QRect(12, 21, 15, 15);
    QTest::newRow("right") << int(Qt::AlignRight) << QRect(10 + 60 - 15 - 2, 21, 15, 15);
    QTest::newRow("centre") << int(Qt::AlignHCenter) << QRect(10 + (60 - 15 + 2) / 2, 21, 15, 15);
}

void GridLookTest::checkBoxRectPlacement()
{
    QFETCH(int, align);
    QFETCH(QRect, box);
    QCOMPARE(TRQGridFrame::CheckBoxRect(QRect(10, 20, 60, 17), Qt::Alignment(align)), box);
}

// Rows count from 1, so the first data row is striped. The current row is never striped, and
// moving it does not shift the stripes of the others.
void GridLookTest::zebraStripesOddRowsButTheCurrent_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("striped");
    QTest::newRow("first row") << 4 << 1 << true;
    QTest::newRow("second row") << 4 << 2 << false;
    QTest::newRow("third row") << 4 << 3 << true;
    QTest::newRow("fifth row") << 4 << 5 << true;
    QTest::newRow("current odd row") << 3 << 3 << false;
    QTest::newRow("current even row") << 2 << 2 << false;
    QTest::newRow("first row while another is current") << 2 << 1 << true;
}

void GridLookTest::zebraStripesOddRowsButTheCurrent()
{
    QFETCH(int, current);
    QFETCH(int, row);
    QFETCH(bool, striped);
    TLookObjects objs;
    QWidget form;
    auto *f = new TRQGridFrame(&form);
    QLineEdit editor(&form);
    f->SetColCount(2);
    f->SetControl(0, &editor);
    for (int i = 0; i < 5; ++i)
        f->AddRow(objs.Make(QString::number(i), lsSaved));
    f->GoToCell(1, current);
    QCOMPARE(f->Zebra(), 6); // no grid lines, light window
    // Fetches two backgrounds for a cell: plain, the scheme's colour at the cell's highlight
    // level, and bg, the colour really used. Taking the level into account keeps the highlight of
    // the current row from being mistaken for a stripe.
    auto colours = [&](int col, TColor &plain, TColor &bg) {
        int scheme = 0, state = 0;
        f->CellLook(col, row, scheme, state);
        plain = GetCellBackColour(scheme, f->GetCellHighlightLevel(col, row));
        TColor fg = 0;
        f->CalcCellColors(col, row, bg, fg);
    };
    for (int col : {0, 1}) { // an editable and a read-only column
        TColor plain = 0, bg = 0;
        colours(col, plain, bg);
        // A stripe is the cell's own background with a little window text colour mixed in, so
        // editable and read-only columns keep their different looks on striped rows.
        QCOMPARE(bg, striped ? BlendColors(clWindowText, plain, 6) : plain);
    }
    // Grid lines take the stripes away.
    f->SetGridlines(true);
    QCOMPARE(f->Zebra(), 0);
    TColor plain = 0, bg = 0;
    // Reads the same cell again, as nothing but the grid lines has changed.
    colours(0, plain, bg);
    QCOMPARE(bg, plain);
}

void GridLookTest::zebraStrengthFollowsWindowColour_data()
{
    QTest::addColumn<QColor>("window");
    QTest::addColumn<int>("zebra");
    QTest::newRow("white") << QColor(255, 255, 255) << 6;
    // By the sRGB curve 200 is about 0.58 in linear light and the 160 below about 0.35, so these
    // two rows hold the switch from 6 to 18 between them.
    QTest::newRow("light grey") << QColor(200, 200, 200) << 6;
    // Bright by the 8-bit average, yet below half in linear light.
    QTest::newRow("mid grey") << QColor(160, 160, 160) << 18;
    QTest::newRow("dark") << QColor(30, 30, 30) << 18;
}

void GridLookTest::zebraStrengthFollowsWindowColour()
{
    QFETCH(QColor, window);
    QFETCH(int, zebra);
    const TPaletteRestore restore;
    QPalette pal = restore.Saved;
    // Only the base colour differs between the rows, so it alone accounts for the change in
    // strength.
    pal.setColor(QPalette::Base, window);
    QApplication::setPalette(pal);
    // Rebuilt before the frame is made, so that the frame works with the tables of the new
    // palette.
    BuildGridColourTables();
    TRQGridFrame f;
    QCOMPARE(f.Zebra(), zebra);
}

namespace {

// Records the indicators the style is asked to draw.
class TRecordingStyle : public QProxyStyle
{
public:
    struct TCall
    {
        PrimitiveElement Element;
        QStyle::State State;
    };
    // Mutable because drawPrimitive is const. The calls are kept in painting order, the latest at
    // the back.
    mutable std::vector<TCall> Calls;
    bool NoIndicatorSize = false;
    // With NoIndicatorSize set, the width and height of both check box and radio button read 0, as
    // from a style that does not define them. Other metrics still come from the underlying style.
    int pixelMetric(PixelMetric pm, const QStyleOption *opt, const QWidget *w) const override
    {
        if (NoIndicatorSize && (pm == PM_IndicatorWidth || pm == PM_IndicatorHeight ||
                                pm == PM_ExclusiveIndicatorWidth || pm == PM_ExclusiveIndicatorHeight))
            return 0;
        return QProxyStyle::pixelMetric(pm, opt, w);
    }
    void drawPrimitive(PrimitiveElement pe, const QStyleOption *opt, QPainter *p,
                       const QWidget *w) const override
    {
        // Copies the state out of the option, because the pointer is good only during the call.
        // Drawing then goes on as usual.
        if (pe == PE_IndicatorCheckBox || pe == PE_IndicatorRadioButton)
            Calls.push_back({pe, opt->state});
        QProxyStyle::drawPrimitive(pe, opt, p, w);
    }
};

} // namespace

// The column picks the kind of box: 1 has two states, 2 also has a grayed text, 3 is a radio
// button. Read-only, disabled and deleted cells keep their check state and lose only the enabled
// flag.
void GridLookTest::checkCellDrawing_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("how"); // 0 enabled, 1 read-only, 2 grid disabled, 3 frame disabled, 4 deleted row
    QTest::addColumn<bool>("radio");
    QTest::addColumn<int>("checked"); // QStyle::State_On, State_Off or State_NoChange
    QTest::addColumn<bool>("active");
    QTest::newRow("checked") << 1 << "x" << 0 << false << int(QStyle::State_On) << true;
    QTest::newRow("unchecked") << 1 << "" << 0 << false << int(QStyle::State_Off) << true;
    QTest::newRow("grayed") << 2 << "?" << 0 << false << int(QStyle::State_NoChange) << true;
    QTest::newRow("unknown text reads grayed")
        << 2 << "what" << 0 << false << int(QStyle::State_NoChange) << true;
    QTest::newRow("radio") << 3 << "x" << 0 << true << int(QStyle::State_On) << true;
    QTest::newRow("read-only frame") << 1 << "x" << 1 << false << int(QStyle::State_On) << false;
    QTest::newRow("grid disabled") << 1 << "x" << 2 << false << int(QStyle::State_On) << false;
    QTest::newRow("frame disabled") << 3 << "x" << 3 << true << int(QStyle::State_On) << false;
    QTest::newRow("deleted row") << 1 << "x" << 4 << false << int(QStyle::State_On) << false;
}

void GridLookTest::checkCellDrawing()
{
    QFETCH(int, col);
    QFETCH(QString, text);
    QFETCH(int, how);
    QFETCH(bool, radio);
    QFETCH(int, checked);
    QFETCH(bool, active);
    TLookObjects objs;
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *f = new TRQGridFrame(&form);
    layout->addWidget(f);
    f->SetColCount(4);
    f->AddCheckBox(1);
    f->AddCheckBox(2, QStringLiteral("x"), QString(), QStringLiteral("?"));
    f->AddCheckBox(3, QStringLiteral("x"), QString(), true);
    f->SetShowObjectState(true);
    const int row = f->AddRow(objs.Make("a", how == 4 ? lsDeleted : lsSaved));
    f->SetCells(col, row, text);
    f->AddRow(objs.Make("b", lsSaved));
    // Moves the current cell to the second row and to a column without a box, so the tested cell
    // is drawn without selection.
    f->GoToCell(0, 2);
    auto *style = new TRecordingStyle;
    // QWidget::setStyle does not take ownership, so the frame is made the parent that deletes the
    // style.
    style->setParent(f);
    f->Grid()->setStyle(style);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    switch (how) {
    case 1:
        f->SetReadOnly(true);
        break;
    case 2:
        f->Grid()->setEnabled(false);
        break;
    case 3:
        f->setEnabled(false);
        break;
    }
    // Showing the window has already painted boxes. Clearing here, after the state change, leaves
    // only the calls made by the grab below.
    style->Calls.clear();
    // AddRow returns rows counted from 1 while the model counts from 0, hence row - 1.
    const QRect cell = f->Grid()->visualRect(f->Model()->index(row - 1, col));
    // Painting is limited to this cell, so the boxes in the neighbouring columns do not end up
    // last in the record.
    f->Grid()->viewport()->grab(cell);
    // Checked first because back() on an empty vector is undefined.
    QVERIFY(!style->Calls.empty());
    const TRecordingStyle::TCall call = style->Calls.back();
    QCOMPARE(call.Element, radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox);
    // Masks out the other flags, such as enabled or focus, which would spoil the comparison.
    QCOMPARE(int(call.State & (QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange)), checked);
    QCOMPARE(bool(call.State & QStyle::State_Enabled), active);
}

void GridLookTest::checkBoxSize()
{
    // Declared before the widget that uses it later, so it outlives that widget.
    TRecordingStyle style;
    QWidget w;
    QSize size;
    // True means that the style supplied the size; for a radio button that is the exclusive
    // indicator's size.
    QVERIFY(TRQGridFrame::GetCheckBoxSize(&w, true, size));
    QCOMPARE(size, QSize(w.style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, &w),
                         w.style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, &w)));
    // A style without indicator sizes: the menu check mark's size, 13 pixels at 96 dots per inch.
    style.NoIndicatorSize = true;
    w.setStyle(&style);
    // False tells the caller that the style has no size of its own, yet size is still filled with
    // the fallback.
    QVERIFY(!TRQGridFrame::GetCheckBoxSize(&w, false, size));
    // Scales with the screen and rounds to the nearest pixel: at 144 dots per inch 13 * 144 / 96 =
    // 19.5 gives 20.
    const int side = int(std::lround(13 * w.logicalDpiX() / 96.0));
    QCOMPARE(size, QSize(side, side));
}

void GridLookTest::fittedColumnShowsItsTextWhole()
{
    // Texts of many widths, so that some end on a fraction of a pixel.
    const QStringList texts{
        "Queue",       "Agent", "Group",         "Password",      "Web page",
        "illimitable", "WWWWW", "Deleted queue", "Changed group", QString(7, QChar(0x25CF)),
        "a.b,c;d"};
    TLookObjects objs;
    TRQGridFrame f;
    f.SetColCount(texts.size());
    const int row = f.AddRow(objs.Make("a", lsSaved));
    for (int c = 0; c < texts.size(); ++c)
        f.SetCells(c, row, texts.at(c));
    f.FitColumns(false, true);
    // Used only in the failure message, to show the fractional width that a whole-pixel measure
    // would hide.
    const QFontMetricsF fm(f.Grid()->font(), f.Grid());
    for (int c = 0; c < texts.size(); ++c) {
        // Drawn 3 pixels in from either side of the cell.
        const QString shown = QFontMetrics(f.Grid()->font(), f.Grid())
                                  .elidedText(texts.at(c), Qt::ElideRight, f.ColWidth(c) - 6);
        // elidedText returns the text unchanged when it fits, so equality means that no ellipsis
        // was put in. A column of 46 leaves 40 pixels for the text.
        QVERIFY2(shown == texts.at(c),
                 qPrintable(QStringLiteral("%1: %2 in %3")
                                .arg(texts.at(c), QString::number(fm.horizontalAdvance(texts.at(c))),
                                     QString::number(f.ColWidth(c)))));
    }
}

// 6 is thinner than a line of text and 40 is meant to be wider than one, so only the first row
// should make the handle grow.
void GridLookTest::splitterCaptionFitsAcrossItsHandle_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<QString>("caption");
    QTest::newRow("thin handle, caption") << 6 << QStringLiteral("Details");
    QTest::newRow("wide handle, caption") << 40 << QStringLiteral("Details");
    QTest::newRow("thin handle, no caption") << 6 << QString();
}

// The caption written along a grid's splitter handle is a whole line of the grid's font across the handle;
// a handle wider already, or one without a caption, keeps its width.
void GridLookTest::splitterCaptionFitsAcrossItsHandle()
{
    QFETCH(int, handle);
    QFETCH(QString, caption);
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *splitter = new QSplitter(Qt::Vertical, &form);
    auto *f = new TRQGridFrame(splitter);
    splitter->addWidget(f);
    splitter->addWidget(new QWidget(splitter));
    splitter->setHandleWidth(handle);
    layout->addWidget(splitter);
    // Called after setHandleWidth, because the width already set is the lower limit. With a font
    // 16 high, a handle of 6 grows to 18 and one of 40 stays.
    f->AssociateSplitter(splitter, caption);
    const int line = QFontMetrics(f->font()).height();
    if (caption.isEmpty())
        QCOMPARE(splitter->handleWidth(), handle);
    else
        QCOMPARE(splitter->handleWidth(), std::max(handle, line + 2));
}

// Puts the column kinds and object states together in one window. The pixel checks at the end run
// in each case; only writing the picture depends on the environment variable.
void GridLookTest::screenshotOfEveryState()
{
    TLookObjects objs;
    QWidget form;
    form.setWindowTitle(QStringLiteral("Grid states"));
    auto *layout = new QVBoxLayout(&form);
    auto *splitter = new QSplitter(&form);
    auto *side = new QWidget(splitter);
    side->setMinimumWidth(60);
    auto *f = new TRQGridFrame(splitter);
    // Adding side before the grid fixes their order, so handle(1), examined below, is the one
    // between them.
    splitter->addWidget(side);
    splitter->addWidget(f);
    splitter->setHandleWidth(14);
    layout->addWidget(splitter);
    QLineEdit nameEdit(&form), passEdit(&form);
    passEdit.setEchoMode(QLineEdit::Password);
    QComboBox kindCombo(&form);
    kindCombo.addItems({"Queue", "Agent", "Group"});
    f->SetColCount(7);
    f->SetCaptions({"Name", "Kind", "Password", "Active", "Default", "Mode", "Web page"});
    f->SetControl(0, &nameEdit);
    f->SetControl(1, &kindCombo);
    f->SetControl(2, &passEdit);
    f->AddCheckBox(3);
    f->AddCheckBox(4, QStringLiteral("yes"), QStringLiteral("no"), true);
    f->AddCheckBox(5, QStringLiteral("on"), QStringLiteral("off"), "mixed");
    f->SetLink(6, true);
    f->SetNoEdit(6, true);
    f->SetDeadLinkPrefix(QStringLiteral("~"));
    f->SetShowObjectState(true);
    f->SetEmptyEnding(true);
    // Marks an empty name as missing, which the last of the rows below has, so the picture also
    // shows an invalid cell.
    f->OnValueCheck = [f](TRQGridFrame *, int c, int r, TValueState &s) {
        if (c == 0 && f->Cells(c, r).isEmpty())
            s = vsMissing;
    };
    const struct
    {
        const char *Name;
        TLookState State;
        const char *Kind, *Active, *Def, *Mode, *Link;
    } rows[] = {{"Saved queue", lsSaved, "Queue", "x", "yes", "on", "http://quor/queue"},
                {"New agent", lsNew, "Agent", "", "no", "off", "http://quor/agent"},
                {"Changed group", lsChanged, "Group", "x", "no", "mixed", "~http://quor/gone"},
                {"Deleted queue", lsDeleted, "Queue", "", "no", "off", "http://quor/old"},
                {"", lsNew, "Queue", "", "no", "off", ""}};
    for (const auto &r : rows) {
        const int row = f->AddRow(objs.Make(QString::fromUtf8(r.Name), r.State));
        // The order has to match the captions set above, since the position in the list is the
        // column number. The empty third entry is the password.
        const QStringList cells{
            QString::fromUtf8(r.Name),   QString::fromUtf8(r.Kind), QString(),
            QString::fromUtf8(r.Active), QString::fromUtf8(r.Def),  QString::fromUtf8(r.Mode),
            QString::fromUtf8(r.Link)};
        for (int c = 0; c < cells.size(); ++c)
            f->SetCells(c, row, cells.at(c));
    }
    // Fills the password of the first row with seven U+25CF circles. It comes before the sort,
    // while row 1 is still the row added first.
    f->SetCells(2, 1, QString(7, QChar(0x25CF)));
    // The header: the check-box columns under one group caption, the rows sorted by name.
    f->AddColumnGroup(QStringLiteral("Settings"), 3, 3);
    f->FitColumns(true, true);
    // Comes after FitColumns, which would otherwise replace this width with one of its own.
    f->SetColWidth(6, 150);
    // Sorting waits until the cells are filled, because the loop above addresses rows by the
    // numbers AddRow returned.
    f->Sort(0, true);
    f->AssociateSplitter(splitter, QStringLiteral("Queues"));
    f->SetButtonsMode(gbmOpen);
    f->SetOnAdd([](TRQGridFrame *, int, bool, TAddAction &) {});
    // Only answers the query, turning an undecided daNone into daMark; a call with Query false
    // changes nothing.
    f->SetOnDel([](TRQGridFrame *, int, bool Query, TDelAction &a) {
        if (Query && a == daNone)
            a = daMark;
    });
    form.resize(820, 260);
    f->GoToCell(1, 2);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    f->SetFocus();
    f->RefreshButtons();
    // Lets pending layout and paint events run, so that the grab shows the buttons and focus as
    // just set.
    QCoreApplication::processEvents();
    const QImage shot = form.grab().toImage();
    QVERIFY(!shot.isNull());
    // The tab of the splitter points at the current row: something besides the handle colour is drawn.
    QSplitterHandle *handle = splitter->handle(1);
    const QImage h = handle->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < h.height(); ++y)
        for (int x = 0; x < h.width(); ++x)
            colours.insert(h.pixel(x, y));
    // The set drops repeated pixels, so its size is the number of different colours; a bare handle
    // would have very few.
    QVERIFY(colours.size() > 3);
    // The header shows the group's etched line across the three check-box columns.
    auto *header = qobject_cast<TRQGridHeader *>(f->Grid()->horizontalHeader());
    // qobject_cast gives null for any other header type, so this has to hold before header is
    // used.
    QVERIFY(header);
    // Column 4 is the middle one of the group, which starts at column 3 and spans three.
    const QRect group = header->GroupCaptionRect(4);
    const QImage head = header->viewport()->grab().toImage();
    // QRect::bottom() is the last pixel row inside the rectangle, and that is where the line is
    // expected.
    QCOMPARE(QColorToColor(head.pixelColor(group.center().x(), group.bottom())), ColorToRGB(clBtnShadow));
    // Unset or empty means that no file is written. The directory must already exist, since save
    // does not create it and its failure fails the case.
    const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(shot.save(QDir(dir).filePath(QStringLiteral("grid-states.png"))));
}

// Supplies main with a QApplication, which the widgets need. The moc include after it is required
// because a class with Q_OBJECT is defined in a source file.
QTEST_MAIN(GridLookTest)
#include "gridlook_qtest.moc"
