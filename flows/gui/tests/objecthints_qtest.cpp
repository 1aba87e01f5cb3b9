// A parameter object editor's outlet hint as a display server shows it: the real pointer rests on the destination
// cell of an outlet that leads nowhere, and "Missing valid destination" shows over that cell, inside the
// editor, not at a corner of the screen. Offscreen no pointer moves, so this runs only on a real X server
// (ctest runs it under Xvfb).
#include "objecteditor_helper.h"

#include "flows/gui/branchforms.h"
#include "flows/gui/exitsframe.h"
#include "shell/kit/hintwindow.h"

#include <QGuiApplication>

class TObjectHintsTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("the pointer moves only on a display server");
        Bed.UseTemporaryHives();
    }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup() { Bed.EndChecked(); }

    void anUnconnectedOutletsHintShowsOverItsCell()
    {
        GrantDialogueFlows(Bed, QStringLiteral("own"));
        QString error;
        QVERIFY2(Bed.Servers->Host().LoadCatalogue(QStringLiteral(":/catalogue/demo_ivr_exits.json"), &error),
                 qPrintable(error));
        QVERIFY(Bed.Start());
        QString text;
        QRect cell, shownAt, editor;
        QVERIFY(Bed.InShownWindow([&](TDialogueFrm &Form) {
            QVERIFY(OpenObjectEditor<TfrmDlgParameter>(
                Form, QStringLiteral("Support line"), QStringLiteral("Contract level"), [&](TfrmDlgParameter &Dlg) {
                    Dlg.activateWindow();
                    QVERIFY(QTest::qWaitForWindowActive(&Dlg));
                    TDlgExitsFrame &f = *Dlg.fmeExits;
                    const int row = GridRowOf(f, 0, QStringLiteral("2"));
                    QVERIFY(row > 0);
                    QVERIFY(!f.IsConnected(row));
                    RestPointerOn([&] { return f.CellScreenRect(f.NextCol(), row); });
                    auto shown = [&f]() -> THintEx * {
                        auto *hint = f.findChild<THintEx *>(QStringLiteral("GridHint"));
                        return hint && hint->isVisible() ? hint : nullptr;
                    };
                    QVERIFY(QTest::qWaitFor([&] { return shown() != nullptr; }, 5000));
                    text = shown()->HintText();
                    shownAt = shown()->geometry();
                    cell = f.CellScreenRect(f.NextCol(), row);
                    editor = QRect(Dlg.mapToGlobal(QPoint(0, 0)), Dlg.size());
                }));
        }));
        QCOMPARE(text, QStringLiteral("Missing valid destination"));
        QVERIFY2(editor.contains(shownAt.topLeft()) && shownAt.intersects(cell),
                 qPrintable(QStringLiteral("hint at %1,%2, cell at %3,%4 %5x%6")
                                .arg(shownAt.x())
                                .arg(shownAt.y())
                                .arg(cell.x())
                                .arg(cell.y())
                                .arg(cell.width())
                                .arg(cell.height())));
    }
};

QTEST_MAIN(TObjectHintsTest)
#include "objecthints_qtest.moc"
