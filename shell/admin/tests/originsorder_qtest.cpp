// The allowed-origins grids of the web channels, as a table over their windows in Admin against the test
// servers with the demo's rows: a new origin typed on the blank row and taken with Return is shown where
// the list holds it, the newest first, and the window opened again after OK shows the origins in the
// order the window showed at OK.
#include "shell/admin/mainfrm.h"

#include "base/gui/messagedialogs.h"
#include "shell/admin/tests/adminstart_helper.h"
#include "shell/kit/gridframe.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

struct TOriginsCase
{
    const char *Action;
    const char *Grid;
    const char *Origin;
    // What the window needs first (the engine whose origins are edited).
    std::function<void(QDialog &)> Prepare = {};
};

// The engine of that key chosen in the chat engines' grid.
std::function<void(QDialog &)> ChooseEngine(const char *Key)
{
    return [Key](QDialog &w) {
        auto *engines = w.findChild<TRQGridFrame *>(QStringLiteral("rqgEngines"));
        QVERIFY(engines);
        for (int r = TRQGridFrame::FixedRows(); r < engines->RowCount(); ++r)
            if (const TRQObject *o = engines->RQObjects(r); o && o->DBName() == QLatin1String(Key))
                engines->GoToCell(0, r);
        QVERIFY(engines->RQObject() && engines->RQObject()->DBName() == QLatin1String(Key));
    };
}

QList<TOriginsCase> Cases()
{
    return {
        {"actWebSDK", "rqgOrigins", "https://sdk.quor.example"},
        {"actChatEngines", "rqgOrigins", "https://new.quor.example", ChooseEngine("web2")},
        {"actJSAPI", "cggItems", "https://walk.example.com"},
    };
}

QStringList Shown(const TRQGridFrame &Grid)
{
    QStringList texts;
    for (int r = TRQGridFrame::FixedRows(); r < Grid.RowCount(); ++r)
        if (Grid.RQObjects(r))
            texts << Grid.Cells(0, r);
    return texts;
}

} // namespace

class TOriginsOrderTest : public QObject
{
    Q_OBJECT
    TAdminStartBed FBed;

    bool InWindow(const TOriginsCase &Case, const std::function<void(QDialog &, TRQGridFrame &)> &Inside)
    {
        return RunInActionWindow<QDialog>(
            *FBed.Main, QString::fromLatin1(Case.Action),
            [&](QDialog &w) {
                w.show();
                if (!QTest::qWaitForWindowActive(&w))
                    qWarning("the window was not activated");
                SettleEvents();
                if (Case.Prepare)
                    Case.Prepare(w);
                SettleEvents();
                auto *grid = w.findChild<TRQGridFrame *>(QString::fromLatin1(Case.Grid));
                QVERIFY(grid);
                Inside(w, *grid);
            },
            true, [] { MessageBoxHook::SetNextAnswers({QMessageBox::No}); });
    }

private slots:
    void initTestCase() { FBed.UseTemporaryHives(); }
    void init()
    {
        QVERIFY(FBed.Begin());
        QString error;
        QVERIFY2(FBed.Servers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FBed.Start());
        MessageBoxHook::Activate();
    }
    void cleanup()
    {
        MessageBoxHook::Reset();
        FBed.EndForTheNextRow();
    }

    void aNewOriginIsShownWhereItIsStored_data() { AddCaseRows(Cases(), &TOriginsCase::Grid); }
    void aNewOriginIsShownWhereItIsStored()
    {
        QFETCH(int, index);
        const TOriginsCase c = Cases().at(index);
        const QString origin = QString::fromLatin1(c.Origin);
        QStringList atOk;
        QVERIFY(InWindow(c, [&](QDialog &w, TRQGridFrame &grid) {
            const QStringList before = Shown(grid);
            const int blank = grid.RowCount() - 1;
            grid.GoToCell(0, blank);
            grid.Edit(0, blank);
            auto *edit = qobject_cast<QLineEdit *>(grid.CurrentEditor());
            QVERIFY(edit);
            edit->setFocus();
            QTest::keyClicks(edit, origin);
            QTest::keyClick(edit, Qt::Key_Return);
            SettleEvents();
            atOk = Shown(grid);
            QCOMPARE(atOk, QStringList{origin} + before);
            auto *ok = w.findChild<QPushButton *>(QStringLiteral("btnOK"));
            QVERIFY(ok && ok->isEnabled());
            ok->click();
            QVERIFY(!w.isVisible());
        }));
        QVERIFY(InWindow(c, [&](QDialog &, TRQGridFrame &grid) { QCOMPARE(Shown(grid), atOk); }));
    }
};

QTEST_MAIN(TOriginsOrderTest)
#include "originsorder_qtest.moc"
