// The agent applications' list windows inside Admin on the demo's rows: a value typed into a cell that
// is longer than its column widens the column, as in the program's other grids, instead of being cut, and
// narrows no other column (the columns that share the spare width) below what its texts need.
#include "agentapp/gui/tests/gridcut_helper.h"
#include "shell/admin/mainfrm.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct TWidenCase
{
    const char *Name;
    const char *Action;
    const char *Grid;
    // The area chosen first (empty: the one the window opens on); the text typed (empty: the widest item of
    // the cell's list).
    const char *Area;
    int Col;
    const char *Text;
    // Typed first in the same row, in a column that shares the spare width (none when negative).
    int PriorCol = -1;
    const char *PriorText = "";
};

const QList<TWidenCase> &WidenCases()
{
    static const QList<TWidenCase> cases{
        {"a portal's name", "actFAQ", "cggPortals", "", 0, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"},
        {"a portal's address", "actFAQ", "cggPortals", "", 1, "knowledge-base-of-the-northern-sales-teams-and-partners"},
        {"a portal's widget name", "actFAQ", "cggPortals", "", 2,
         "widget-of-the-northern-sales-teams-and-partners-and-their-customers-online"},
        {"an activity's name", "actPresence", "cggTypes", "", 1, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"},
        {"an activity's name beside a long UC activity", "actPresence", "cggTypes", "", 1,
         "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 2, "WWWWWWWWWWWWWWWWWWWWWWWWWW"},
        {"an interaction key's source key", "actInteractionView", "cggIV", "North", 2, ""},
    };
    return cases;
}

// The widest item of a list editor, by the grid's font.
QString WidestItem(const TRQGridFrame *Grid, const QComboBox *Box)
{
    const QFontMetrics fm(Grid->font());
    QString widest;
    for (int i = 0; i < Box->count(); ++i)
        if (fm.horizontalAdvance(Box->itemText(i)) > fm.horizontalAdvance(widest))
            widest = Box->itemText(i);
    return widest;
}

} // namespace

class TGridWidenTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void cleanup() { FBed.EndForTheNextRow(); }

    void aLongerValueWidensItsColumn_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < WidenCases().size(); ++i)
            QTest::newRow(WidenCases().at(i).Name) << i;
    }
    void aLongerValueWidensItsColumn()
    {
        QFETCH(int, index);
        const TWidenCase &c = WidenCases().at(index);
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        QString text, after, cut;
        int widthBefore = 0, needed = 0, width = 0;
        const bool opened = RunInActionWindow<TStandardForm>(
            *FBed.Main, QString::fromLatin1(c.Action),
            [&](TStandardForm &form) {
                form.show();
                QVERIFY(QTest::qWaitForWindowExposed(&form));
                SettleEvents();
                auto *filter = form.findChild<TAreaFilterFrame *>();
                QVERIFY(filter);
                if (*c.Area)
                    ChooseArea(filter, QString::fromLatin1(c.Area));
                SettleEvents();
                auto *grid = form.findChild<TRQGridFrame *>(QString::fromLatin1(c.Grid));
                QVERIFY(grid);
                // The first row whose cell opens an editor.
                int row = -1;
                for (int r = TRQGridFrame::FixedRows(); r < grid->RowCount() && row < 0; ++r)
                    if (grid->RQObjects(r)) {
                        grid->GoToCell(c.Col, r);
                        grid->Edit(c.Col, r);
                        if (grid->CurrentEditor())
                            row = r;
                    }
                QVERIFY2(row >= 0, qPrintable(QStringLiteral("no row of column %1 can be edited (%2 rows, %3 columns)")
                                                  .arg(c.Col)
                                                  .arg(grid->RowCount())
                                                  .arg(grid->ColCount())));
                text = QString::fromLatin1(c.Text);
                if (text.isEmpty())
                    if (auto *box = qobject_cast<QComboBox *>(grid->CurrentEditor()))
                        text = WidestItem(grid, box);
                if (c.PriorCol >= 0) {
                    TypeIntoCell(grid, c.PriorCol, row, QString::fromLatin1(c.PriorText));
                    QCOMPARE(grid->Cells(c.PriorCol, row), QString::fromLatin1(c.PriorText));
                    QCOMPARE(GridCutText(grid), QString());
                    grid->GoToCell(c.Col, row);
                    grid->Edit(c.Col, row);
                }
                widthBefore = grid->ColWidth(c.Col);
                TypeIntoCell(grid, c.Col, row, text);
                after = grid->Cells(c.Col, row);
                needed = grid->NeededColWidth(c.Col, row, row);
                width = grid->ColWidth(c.Col);
                cut = GridCutText(grid);
            },
            true);
        QVERIFY(opened);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(after, text);
        QVERIFY2(needed > widthBefore, qPrintable(QStringLiteral("\"%1\" fitted the column already").arg(text)));
        QVERIFY2(needed <= width, qPrintable(QStringLiteral("\"%1\" needs %2, the column has %3 (had %4)")
                                                 .arg(text)
                                                 .arg(needed)
                                                 .arg(width)
                                                 .arg(widthBefore)));
        // Nor is another column narrowed for it.
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
    }
};

// A desktop's screen: the window may widen as far as an administrator's screen allows.
QTEST_MAIN_WRAPPER(TGridWidenTest, QTemporaryDir screenDir;
                   qputenv("QT_QPA_PLATFORM", OffscreenDesktopPlatform(screenDir));
                   QApplication app(argc, argv);)
#include "gridwiden_admin_qtest.moc"
