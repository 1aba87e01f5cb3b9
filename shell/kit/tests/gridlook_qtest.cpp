// The look of grid cells: colour tables, object-state colours, selection levels, hints.
// With QUOR_SCREENSHOT_DIR set the screenshot test also writes grid-states.png
// there; docs/screenshots/grid-states.png is taken on a virtual X display:
//   QUOR_SCREENSHOT_DIR=docs/screenshots QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0
//     xvfb-run -a -s "-screen 0 1280x1024x24" <build>/shell/kit/kit_tests_gridlook_qtest
//     screenshotOfEveryState
#include "accessiblegrid.h"
#include "gridcolors.h"
#include "gridframe.h"
#include "rqobject.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace {

enum TObjState { osSaved, osNew, osChanged, osDeleted };

struct TObjects
{
    std::vector<std::unique_ptr<TRQObject>> Items;
    TRQObject *Make(const QString &Name, TObjState State)
    {
        Items.push_back(std::make_unique<TRQObject>(QString(), Name, nullptr, Name, State == osNew));
        if (State == osChanged)
            Items.back()->SetChanged();
        if (State == osDeleted)
            Items.back()->SetDeleted();
        return Items.back().get();
    }
};

int Hue(TColor c)
{
    return ColorToQColor(c).hsvHue();
}

bool IsGrey(TColor c)
{
    return std::abs(ColorRed(c) - ColorGreen(c)) < 8 && std::abs(ColorGreen(c) - ColorBlue(c)) < 8;
}

} // namespace

class GridLookTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { InstallPaletteColorResolver(); }
    void colourTablesKeepContrast();
    void objectStateColours_data();
    void objectStateColours();
    void invalidValueHasReddishBackground();
    void focusedCellHighlight();
    void dimSelection_data();
    void dimSelection();
    void longHeaderCaptionShowsHintOverCell();
    void deadLinkIsNoLink();
    void checkBoxRectPlacement_data();
    void checkBoxRectPlacement();
    void screenshotOfEveryState();
};

void GridLookTest::colourTablesKeepContrast()
{
    BuildGridColourTables();
    // Normal text on the normal scheme: window text up to a switch level, then highlight text.
    const std::vector<TTextColourLimit> &normal = GetTextColourLimits(gcsNormal, gtsNormal);
    QCOMPARE(normal.size(), std::size_t(2));
    QCOMPARE(normal.front().Colour, ColorToRGB(clWindowText));
    QCOMPARE(normal.back().Colour, ColorToRGB(clHighlightText));
    QCOMPARE(normal.back().Level, quint8(255));
    QCOMPARE(GetCellBackColour(gcsNormal, 0), ColorToRGB(clWindow));
    QCOMPARE(GetCellBackColour(gcsNormal, 255), ColorToRGB(clHighlight));
    // Every text colour keeps a readable contrast on every level it is drawn on
    // (deleted rows are drawn on the read-only scheme only).
    for (int scheme = 0; scheme < GridSchemeCount; ++scheme)
        for (int state = 0; state < GridTextStateCount; ++state)
            for (int level = 0; level < 256 && (state != gtsDeleted || scheme == gcsReadOnly); level += 15) {
                const TColor bg = GetCellBackColour(scheme, level),
                             fg = GetCellTextColour(scheme, state, level);
                const double t = state == gtsDeleted ? 0.03 : 0.08;
                QVERIFY2(ContrastScore(ColorToLinear(bg), ColorToLinear(fg)) >= t,
                         qPrintable(QStringLiteral("scheme %1 state %2 level %3")
                                        .arg(QString::number(scheme), QString::number(state),
                                             QString::number(level))));
            }
    // Scheme 1 normal text reads the read-only entry.
    QCOMPARE(GetCellTextColour(gcsReadOnly, gtsNormal, 0), GetCellTextColour(gcsReadOnly, gtsReadOnly, 0));
}

void GridLookTest::objectStateColours_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("scheme");
    QTest::addColumn<int>("textState");
    QTest::newRow("new: green") << int(osNew) << int(gcsNormal) << int(gtsNew);
    QTest::newRow("changed: purple") << int(osChanged) << int(gcsNormal) << int(gtsChanged);
    QTest::newRow("deleted: grey on read-only") << int(osDeleted) << int(gcsReadOnly) << int(gtsDeleted);
    QTest::newRow("saved: plain") << int(osSaved) << int(gcsNormal) << int(gtsNormal);
}

void GridLookTest::objectStateColours()
{
    QFETCH(int, state);
    QFETCH(int, scheme);
    QFETCH(int, textState);
    TObjects objs;
    QWidget form;
    auto *f = new TRQGridFrame(&form);
    QLineEdit editor(&form);
    f->SetColCount(2);
    f->SetGridlines(true); // no striping
    f->SetShowObjectState(true);
    f->SetControl(0, &editor);
    f->SetCells(0, f->AddRow(objs.Make("current", osSaved)), QStringLiteral("current"));
    const int row = f->AddRow(objs.Make("x", static_cast<TObjState>(state)));
    f->SetCells(0, row, QStringLiteral("x"));
    int s = -1, t = -1;
    f->CellLook(0, row, s, t);
    QCOMPARE(s, scheme);
    QCOMPARE(t, textState);
    TColor bg = 0, fg = 0;
    f->CalcCellColors(0, row, bg, fg);
    QCOMPARE(bg, GetCellBackColour(scheme, 0));
    QCOMPARE(fg, GetCellTextColour(scheme, textState, 0));
    switch (state) {
    case osNew:
        QVERIFY2(Hue(fg) >= 90 && Hue(fg) <= 150, qPrintable(QString::number(Hue(fg))));
        QCOMPARE(fg, GetObjectTextColour(objs.Items.back().get(), false));
        break;
    case osChanged:
        QVERIFY2(Hue(fg) >= 270 && Hue(fg) <= 310, qPrintable(QString::number(Hue(fg))));
        break;
    case osDeleted:
        QVERIFY(IsGrey(fg));
        QVERIFY(bg != GetCellBackColour(gcsNormal, 0));
        // A deleted object's cells are not edited.
        QVERIFY(!f->CanEditCell(0, row));
        break;
    default:
        QCOMPARE(fg, ColorToRGB(clWindowText));
    }
}

void GridLookTest::invalidValueHasReddishBackground()
{
    TObjects objs;
    QWidget form;
    auto *f = new TRQGridFrame(&form);
    QLineEdit editor(&form);
    f->SetColCount(2);
    f->SetGridlines(true);
    f->SetControl(1, &editor);
    f->AddRow(objs.Make("a", osSaved));
    const int row = f->AddRow(objs.Make("b", osSaved));
    f->OnValueCheck = [](TRQGridFrame *, int c, int, TValueState &s) {
        if (c == 1)
            s = vsMissing;
    };
    TColor bg = 0, fg = 0;
    f->CalcCellColors(1, row, bg, fg);
    QCOMPARE(bg, GetCellBackColour(gcsInvalid, 0));
    QVERIFY(ColorRed(bg) > ColorGreen(bg) + 30 && ColorRed(bg) > ColorBlue(bg) + 30);
    // Column 0 has no editor: read-only look, not invalid.
    f->CalcCellColors(0, row, bg, fg);
    QCOMPARE(bg, GetCellBackColour(gcsReadOnly, 0));
}

void GridLookTest::focusedCellHighlight()
{
    TObjects objs;
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *f = new TRQGridFrame(&form);
    layout->addWidget(f);
    QLineEdit editor(&form);
    f->SetColCount(3);
    for (int c = 0; c < 3; ++c)
        f->SetControl(c, c == 2 ? nullptr : &editor);
    f->AddRow(objs.Make("a", osSaved));
    f->AddRow(objs.Make("b", osSaved));
    f->GoToCell(1, 2);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    f->SetFocus();
    QTRY_VERIFY_WITH_TIMEOUT(f->Grid()->hasFocus(), 2000);
    QCOMPARE(f->GetCellHighlightLevel(1, 2), 255);
    QCOMPARE(f->GetCellHighlightLevel(0, 2), 128);
    QCOMPARE(f->GetCellHighlightLevel(0, 1), 0);
    TColor bg = 0, fg = 0;
    f->CalcCellColors(1, 2, bg, fg);
    QCOMPARE(bg, ColorToRGB(clHighlight));
    QCOMPARE(fg, ColorToRGB(clHighlightText));
    // The current cell is drawn in those colours, with a focus frame.
    const QImage img = f->Grid()->viewport()->grab().toImage();
    const QRect cell = f->Grid()->visualRect(f->Model()->index(1, 1));
    QCOMPARE(TColor(QColorToColor(img.pixelColor(cell.center() + QPoint(cell.width() / 2 - 4, 0)))),
             ColorToRGB(clHighlight));
}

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
    TObjects objs;
    TRQGridFrame f; // never focused
    f.AddRow(objs.Make("a", osSaved));
    f.SetDimSelection(dim);
    QCOMPARE(f.HideSelection(), dim != 0);
    QCOMPARE(f.GetCellHighlightLevel(0, 1), level);
}

void GridLookTest::longHeaderCaptionShowsHintOverCell()
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *f = new TRQGridFrame(&form);
    layout->addWidget(f);
    f->SetColCount(2);
    f->SetCaptions({QStringLiteral("A caption much longer than its column"), QStringLiteral("B")});
    f->SetColWidth(0, 40);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QHeaderView *hh = f->Grid()->horizontalHeader();
    TGridHintInfo info;
    QVERIFY(f->GridHintShow(0, 0, QPoint(10, 5), info));
    QCOMPARE(info.HintStr, QStringLiteral("A caption much longer than its column"));
    QCOMPARE(info.CursorRect.left(), hh->sectionViewportPosition(0));
    const int y = (info.CursorRect.height() - hh->fontMetrics().height()) / 2 - 3;
    QCOMPARE(info.HintPos, hh->viewport()->mapToGlobal(QPoint(info.CursorRect.left(), y)));
    // A caption that fits shows no hint.
    QVERIFY(!f->GridHintShow(1, 0, QPoint(50, 5), info));
    // OnInfoTip may change the text.
    f->OnInfoTip = [](TRQGridFrame *, int, int, QString &Tip) { Tip = QStringLiteral("Tip"); };
    QVERIFY(f->GridHintShow(1, 0, QPoint(50, 5), info));
    QCOMPARE(info.HintStr, QStringLiteral("Tip"));
}

void GridLookTest::deadLinkIsNoLink()
{
    TObjects objs;
    TRQGridFrame f;
    f.SetColCount(2);
    f.SetLink(1, true);
    f.SetDeadLinkPrefix(QStringLiteral("~"));
    f.SetCells(1, f.AddRow(objs.Make("a", osSaved)), QStringLiteral("http://live"));
    f.SetCells(1, f.AddRow(objs.Make("b", osSaved)), QStringLiteral("~dead"));
    int s = 0, t = 0;
    f.CellLook(1, 1, s, t);
    QCOMPARE(t, int(gtsLink));
    f.CellLook(1, 2, s, t);
    QVERIFY(t != gtsLink);
    TAccessibleGrid *g = f.Grid();
    QCOMPARE(g->AccRole(g->CellToChildId(1, 1)), ROLE_SYSTEM_LINK);
    QVERIFY(g->AccState(g->CellToChildId(1, 1)) & STATE_SYSTEM_LINKED);
    QCOMPARE(g->AccRole(g->CellToChildId(1, 2)), ROLE_SYSTEM_CELL);
    int clicks = 0;
    f.OnLinkClick = [&](TRQGridFrame *, int, int, bool Key) { clicks += Key ? 1 : 0; };
    f.GoToCell(1, 2);
    f.ActivateCell(false, false);
    QCOMPARE(clicks, 0);
    f.GoToCell(1, 1);
    f.ActivateCell(false, false);
    QCOMPARE(clicks, 1);
}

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

void GridLookTest::screenshotOfEveryState()
{
    TObjects objs;
    QWidget form;
    form.setWindowTitle(QStringLiteral("Grid states"));
    auto *layout = new QVBoxLayout(&form);
    auto *splitter = new QSplitter(&form);
    auto *side = new QWidget(splitter);
    side->setMinimumWidth(60);
    auto *f = new TRQGridFrame(splitter);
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
    f->OnValueCheck = [f](TRQGridFrame *, int c, int r, TValueState &s) {
        if (c == 0 && f->Cells(c, r).isEmpty())
            s = vsMissing;
    };
    const struct
    {
        const char *Name;
        TObjState State;
        const char *Kind, *Active, *Def, *Mode, *Link;
    } rows[] = {{"Saved queue", osSaved, "Queue", "x", "yes", "on", "http://quor/queue"},
                {"New agent", osNew, "Agent", "", "no", "off", "http://quor/agent"},
                {"Changed group", osChanged, "Group", "x", "no", "mixed", "~http://quor/gone"},
                {"Deleted queue", osDeleted, "Queue", "", "no", "off", "http://quor/old"},
                {"", osNew, "Queue", "", "no", "off", ""}};
    for (const auto &r : rows) {
        const int row = f->AddRow(objs.Make(QString::fromUtf8(r.Name), r.State));
        const QStringList cells{
            QString::fromUtf8(r.Name),   QString::fromUtf8(r.Kind), QString(),
            QString::fromUtf8(r.Active), QString::fromUtf8(r.Def),  QString::fromUtf8(r.Mode),
            QString::fromUtf8(r.Link)};
        for (int c = 0; c < cells.size(); ++c)
            f->SetCells(c, row, cells.at(c));
    }
    f->SetCells(2, 1, QString(7, QChar(0x25CF)));
    f->FitColumns(true, true);
    f->SetColWidth(6, 150);
    f->AssociateSplitter(splitter, QStringLiteral("Queues"));
    f->SetButtonsMode(gbmOpen);
    f->SetOnAdd([](TRQGridFrame *, int, bool, TAddAction &) {});
    f->SetOnDel([](TRQGridFrame *, int, bool, TDelAction &) {});
    form.resize(820, 260);
    f->GoToCell(1, 2);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    f->SetFocus();
    f->RefreshButtons();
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
    QVERIFY(colours.size() > 3);
    const QString dir = qEnvironmentVariable("QUOR_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(shot.save(QDir(dir).filePath(QStringLiteral("grid-states.png"))));
}

QTEST_MAIN(GridLookTest)
#include "gridlook_qtest.moc"
