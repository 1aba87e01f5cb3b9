// The week grid on the day lists of a campaign's schedule read from the test server: scheduling up to
// midnight, cutting another strategy's span and merging with the same one's, erasing inside a span,
// the selection by Shift and the arrows, the actions' enabling, the menu text, the span hint, and the
// pixels of a deleted strategy's span and of a header without captions.
#include "campaigns/gui/weekgrid.h"

#include "campaignbed_helper.h"
#include "campaigns/prioschedule.h"
#include "shell/core/colour.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <memory>

using MinuteSpans::TMinuteSpan;

namespace {

QStringList SpansOf(const TPrioDay &Day)
{
    QStringList out;
    for (int i = 0; i < Day.Count(); ++i) {
        const TMinuteSpan *s = Day.GetSpan(i);
        out << QStringLiteral("%1-%2:%3").arg(s->Start()).arg(s->End()).arg(s->Object() ? s->Object()->DBName() : "-");
    }
    return out;
}

} // namespace

class TWeekGridTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TCampaignBed> FBed;
    TPrioSchedule *FSchedule = nullptr;
    std::unique_ptr<TWeekGridFrame> FFrame;

    TPrioStrategy *Strategy(const char *Id) { return FSchedule->FindStrategy(QString::fromLatin1(Id)); }
    void Select(int Col, int Row, int ToCol, int ToRow)
    {
        FFrame->Grid()->SetCurrent(Col, Row, false);
        FFrame->Grid()->SetCurrent(ToCol, ToRow, true);
    }

private slots:
    void initTestCase() { InstallPaletteColorResolver(); }
    void init()
    {
        FBed = std::make_unique<TCampaignBed>();
        QVERIFY2(FBed->Ready(), qPrintable(FBed->Error()));
        TCampaign *sales = FBed->Load(FBed->North()).FindCampaign(QStringLiteral("northSales"));
        QVERIFY(sales);
        FSchedule = &sales->GetPrioSchedule();
        FFrame = std::make_unique<TWeekGridFrame>();
        FFrame->resize(560, 600);
        FFrame->SetNeedsHighlight(true);
        for (int d = 0; d < 7; ++d)
            FFrame->SetWeekDay(d, &FSchedule->GetDay(d));
        FFrame->show();
        QVERIFY(QTest::qWaitForWindowExposed(FFrame.get()));
    }
    void cleanup()
    {
        FFrame.reset();
        QCOMPARE(FBed->MalformedCalls(), QStringList());
        FBed.reset();
    }

    // A selection ending in the last row schedules up to 1440; over another strategy's span it cuts
    // that span, next to the same strategy's it merges.
    void scheduleCutsAndMerges()
    {
        FFrame->SetHighlight(Strategy("12"));
        Select(0, 46, 0, 47);
        QVERIFY(FFrame->actAdd->isEnabled());
        FFrame->actAdd->trigger();
        // Monday: 12 08:00-09:30, 13 18:00-23:00 cut by 12 from 23:00 to midnight.
        QCOMPARE(SpansOf(FSchedule->GetDay(0)), (QStringList{"480-570:12", "1080-1380:13", "1380-1440:12"}));
        Select(0, 19, 0, 20);
        FFrame->actAdd->trigger();
        QCOMPARE(SpansOf(FSchedule->GetDay(0)), (QStringList{"480-630:12", "1080-1380:13", "1380-1440:12"}));
        QVERIFY(!FSchedule->IsSaved());
        QVERIFY(FSchedule->GetScheduleText().contains(QStringLiteral("12~480~629~1")));
    }

    // Erasing inside a span keeps both ends; Erase is enabled only over a span.
    void eraseSplits()
    {
        Select(2, 0, 2, 10);
        QVERIFY(!FFrame->actDel->isEnabled());
        Select(2, 17, 2, 17);
        QVERIFY(FFrame->actDel->isEnabled());
        FFrame->actDel->trigger();
        QCOMPARE(SpansOf(FSchedule->GetDay(2)), (QStringList{"480-510:12", "540-600:12"}));
        QVERIFY(!FFrame->actDel->isEnabled());
    }

    // Shift with the arrows grows the selection from the anchor; an arrow alone collapses it.
    void keysSelect()
    {
        TWeekGrid *g = FFrame->Grid();
        g->setFocus();
        g->SetCurrent(1, 10, false);
        QTest::keyClick(g, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(g, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(g, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(g->Selection(), QRect(QPoint(1, 10), QPoint(2, 12)));
        QTest::keyClick(g, Qt::Key_Up);
        QCOMPARE(g->Selection(), QRect(QPoint(2, 11), QPoint(2, 11)));
        // The mouse: a press selects, Shift extends from the anchor.
        QTest::mouseClick(g, Qt::LeftButton, Qt::NoModifier, QPoint(g->XOf(4) + 5, g->YOf(20) + 2));
        QTest::mouseClick(g, Qt::LeftButton, Qt::ShiftModifier, QPoint(g->XOf(5) + 5, g->YOf(22) + 2));
        QCOMPARE(g->Selection(), QRect(QPoint(4, 20), QPoint(5, 22)));
    }

    // Schedule needs a highlight that is not deleted; the menu names it; the hint names the span.
    void actionsMenuAndHint()
    {
        FFrame->SetHighlight(nullptr);
        QVERIFY(!FFrame->actAdd->isEnabled());
        TPrioStrategy *evening = Strategy("13");
        FFrame->SetHighlight(evening);
        QVERIFY(FFrame->actAdd->isEnabled());
        FFrame->pumGridPopup();
        QCOMPARE(FFrame->miAdd->text(), QStringLiteral("&Schedule \"Evening push\""));
        evening->SetDeleted();
        FFrame->SetHighlight(evening);
        QVERIFY(!FFrame->actAdd->isEnabled());
        QCOMPARE(FFrame->btnAdd->text(), QStringLiteral("&Schedule"));
        QCOMPARE(FFrame->btnDel->text(), QStringLiteral("&Erase"));
        TWeekGrid *g = FFrame->Grid();
        QRect r;
        const QString hint = g->HintAt(QPoint(g->XOf(0) + 5, g->MinuteY(500)), r);
        QCOMPARE(hint, QStringLiteral("08:00-09:30\nMornings first"));
        QCOMPARE(r.top(), g->MinuteY(480));
        QCOMPARE(r.bottom(), g->MinuteY(570));
        QCOMPARE(g->HintAt(QPoint(g->XOf(1) + 5, g->MinuteY(500)), r), QString());
    }

    // Pixels: a deleted strategy's span is outlined only; fewer than 2 columns show no captions.
    void pixels()
    {
        TWeekGrid *g = FFrame->Grid();
        const QPoint inside(g->XOf(0) + 10, g->MinuteY(1200));
        const QImage before = g->grab().toImage();
        const QColor filled = before.pixelColor(inside);
        Strategy("13")->SetDeleted();
        g->update();
        const QImage after = g->grab().toImage();
        const QColor outlined = after.pixelColor(inside);
        QVERIFY2(filled == QColor(128, 128, 128), qPrintable(filled.name()));
        QVERIFY2(outlined != filled, qPrintable(outlined.name()));
        // The outline itself is still drawn at the span's top.
        const int top = g->MinuteY(1080);
        bool edge = false;
        for (int y = top - 1; y <= top + 1; ++y)
            edge = edge || after.pixelColor(g->XOf(0) + 20, y).lightness() < 100;
        QVERIFY(edge);
        const QImage seven = FFrame->pbHeader->grab().toImage();
        g->SetColCount(1);
        FFrame->pbHeader->update();
        const QImage one = FFrame->pbHeader->grab().toImage();
        const QColor background = one.pixelColor(1, 1);
        bool text = false;
        for (int y = 0; y < one.height(); ++y)
            for (int x = 0; x < one.width(); ++x)
                text = text || one.pixelColor(x, y) != background;
        QVERIFY(!text);
        QVERIFY(seven != one);
    }
};

QTEST_MAIN(TWeekGridTest)
#include "weekgrid_qtest.moc"
