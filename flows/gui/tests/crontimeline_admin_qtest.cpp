// The timer frame's timeline and calendar inside the flow editor of Admin against the test servers, with the
// program's clock standing on Monday 11 January 2027, 10:00: the firing bands and strokes drawn for a week,
// panning and zooming with their limits by menu, keys, wheel and mouse, and the calendar filling a timer
// from a range of days or moving the timeline.
#include "cronframe_helper.h"

#include "base/gui/messagedialogs.h"
#include "flows/gui/calendardlgform.h"
#include "shell/kit/accessiblegrid.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

const QDateTime CronTimeLineTestNow(QDate(2027, 1, 11), QTime(10, 0));
// The drawings are 700 pixels wide: 100 pixels a day in the first week.
constexpr int CronTimeLineTestWidth = 700;

bool Greenish(QRgb C)
{
    return qGreen(C) - qRed(C) > 40 && qGreen(C) - qBlue(C) > 40;
}

bool Greyish(QRgb C)
{
    return std::abs(qRed(C) - qGreen(C)) < 12 && std::abs(qGreen(C) - qBlue(C)) < 12;
}

} // namespace

class TCronTimeLineAdminTest : public QObject
{
    Q_OBJECT
    TDialogueBed Bed;

    void InFrame(const std::function<void(TDlgStdCronFrame &, TCronList &)> &Inside)
    {
        RunInCronFrame(Bed, QStringLiteral("modify"), Inside, CronTimeLineTestNow);
    }
    static QImage TimerRow(TDlgStdCronFrame &Frame)
    {
        QImage image(CronTimeLineTestWidth, TCronTimeLine::RowHeight, QImage::Format_RGB32);
        QPainter p(&image);
        Frame.TimeLineDrawCell(p, 1, image.rect());
        return image;
    }
    // Days since today 00:00 of the window's start and its length in days.
    static double StartDay(const TDlgStdCronFrame &Frame)
    {
        return Frame.WindowStart() - QDateToDateTime(CronTimeLineTestNow.date());
    }
    static double Length(const TDlgStdCronFrame &Frame) { return Frame.WindowEnd() - Frame.WindowStart(); }
    // The timeline switched on from the grid's menu, laid out.
    static void ShowTimeLine(TDlgStdCronFrame &Frame)
    {
        Frame.PrepareGridMenu();
        Frame.pmiTimeLine->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
private slots:
    void initTestCase() { Bed.UseTemporaryHives(); }
    void init() { QVERIFY(Bed.Begin()); }
    void cleanup()
    {
        MessageBoxHook::Reset();
        Bed.End();
    }

    // Daily on at 08:00 and off at 20:00: green between them every day of the week (today from now on, the
    // morning's firing being past), a green stroke from the top at 08:00 and a maroon one to the bottom at
    // 20:00. A timer without hour draws nothing; a deleted timer's strokes are grey and change no band.
    void FiringBands()
    {
        InFrame([&](TDlgStdCronFrame &Frame, TCronList &List) {
            QCOMPARE(StartDay(Frame), 0.0);
            QCOMPARE(Length(Frame), 7.0);
            const QImage empty = TimerRow(Frame);

            TCron *on = StoredTimer(9481, {"", "", "", "", "8", "0"}, 1);
            List.Add(on);
            List.Add(StoredTimer(9482, {"", "", "", "", "20", "0"}, 0));
            Frame.SetTimers(&List);
            Frame.GoToCell(1, Frame.RowCount() - 1);
            const QImage week = TimerRow(Frame);
            const int mid = TCronTimeLine::RowHeight / 2;
            QVERIFY(Greenish(week.pixel(60, mid)));
            QVERIFY(!Greenish(week.pixel(30, mid)));
            QVERIFY(Greyish(week.pixel(33, 2)));
            for (int day = 1; day < 7; ++day) {
                const int x8 = day * 100 + 33, x20 = day * 100 + 83;
                for (int x = x8 + 1; x < x20; x += 7)
                    QVERIFY2(Greenish(week.pixel(x, mid)),
                             qPrintable(QStringLiteral("day %1, x %2").arg(day).arg(x)));
                for (int x = x20 + 1; x < std::min(x8 + 100, CronTimeLineTestWidth); x += 7)
                    QVERIFY2(!Greenish(week.pixel(x, mid)),
                             qPrintable(QStringLiteral("day %1, x %2").arg(day).arg(x)));
                QCOMPARE(QColor(week.pixel(x8, 1)), QColor(0, 128, 0));
                QCOMPARE(QColor(week.pixel(x20, TCronTimeLine::RowHeight - 2)), QColor(128, 0, 0));
                // The strokes keep to their half.
                QVERIFY(!Greenish(week.pixel(x8, TCronTimeLine::RowHeight - 1)));
                QVERIFY(QColor(week.pixel(x20, 1)) != QColor(128, 0, 0));
            }

            // The 08:00 timer without its hour never fires.
            Frame.SetTimers(nullptr);
            List.Remove(List.GetItem(1));
            on->SetFieldText(cfHour, QString());
            Frame.SetTimers(&List);
            QVERIFY(TimerRow(Frame) == empty);

            // Deleted, the 08:00 timer (back with its hour) leaves the owner off and marks its firings grey.
            on->SetFieldText(cfHour, QStringLiteral("8"));
            on->SetSaved();
            Frame.SetTimers(&List);
            Frame.GoToCell(1, Frame.RowOf(on));
            MessageBoxHook::SetNextAnswers({QMessageBox::Yes, QMessageBox::Yes});
            QTest::keyClick(Frame.Grid(), Qt::Key_Delete);
            QVERIFY(on->IsDeleted());
            Frame.GoToCell(1, Frame.RowCount() - 1);
            const QImage deleted = TimerRow(Frame);
            for (int day = 1; day < 7; ++day) {
                const QRgb stroke = deleted.pixel(day * 100 + 33, 1);
                QVERIFY(Greyish(stroke) && qRed(stroke) < 200);
                QVERIFY(!Greenish(deleted.pixel(day * 100 + 60, mid)));
            }
        });
    }

    // Shown from the grid's menu the timeline ticks every minute; hidden it stops, and a frame without
    // timers switches it off.
    void ShowAndHide()
    {
        InFrame([&](TDlgStdCronFrame &Frame, TCronList &List) {
            QVERIFY(Frame.dgTimeLine->isHidden());
            QVERIFY(Frame.GridMenu()->actions().contains(Frame.pmiTimeLine));
            QVERIFY(Frame.pmiCalendar->isVisible());
            ShowTimeLine(Frame);
            QVERIFY(!Frame.dgTimeLine->isHidden());
            QVERIFY(Frame.pmiTimeLine->isChecked() && Frame.pmiTimeLine2->isChecked());
            QVERIFY(Frame.tmrTick->isActive());
            QCOMPARE(Frame.tmrTick->interval(), 60000);
            QCOMPARE(Frame.dgTimeLine->width(), Frame.Grid()->width());
            // The widget's own drawing is the one the tests read.
            const QImage shown = Frame.dgTimeLine->grab().toImage();
            QCOMPARE(shown.height(), 2 * TCronTimeLine::RowHeight);
            Frame.pmiTimeLine2->trigger();
            QVERIFY(Frame.dgTimeLine->isHidden());
            QVERIFY(!Frame.pmiTimeLine->isChecked());
            QVERIFY(!Frame.tmrTick->isActive());
            Frame.pmiTimeLine->trigger();
            Frame.SetTimers(nullptr);
            QVERIFY(Frame.dgTimeLine->isHidden());
            QVERIFY(!Frame.tmrTick->isActive());
            Frame.SetTimers(&List);
        });
    }

    // Panning never starts before today, and Pan left is offered only while the window starts after now;
    // zooming out stops once the window spans three years, zooming in at one day; Reset zoom shows a year
    // and is not offered then.
    void PanAndZoomLimits()
    {
        InFrame([&](TDlgStdCronFrame &Frame, TCronList &) {
            ShowTimeLine(Frame);
            Frame.pmTimeLinePopup();
            QVERIFY(!Frame.pmiPanL->isEnabled());
            QVERIFY(Frame.pmiZoomIn->isEnabled() && Frame.pmiZoomOut->isEnabled() &&
                    Frame.pmiZoom0->isVisible());
            QVERIFY(Frame.CalendarDlg()->pnlCron->isHidden());

            Frame.pmiPanR->trigger();
            QCOMPARE(StartDay(Frame), 1.0);
            QVERIFY(Frame.pmiPanL->isEnabled());
            Frame.pmiPanL->trigger();
            Frame.pmiPanL->trigger();
            QCOMPARE(StartDay(Frame), 0.0);
            QCOMPARE(Length(Frame), 7.0);
            QVERIFY(!Frame.pmiPanL->isEnabled());

            // Ctrl with minus zooms out, doubling, until three years are reached.
            QList<double> lengths;
            for (int i = 0; i < 12; ++i) {
                QTest::keyClick(Frame.dgTimeLine, Qt::Key_Minus, Qt::ControlModifier);
                lengths << Length(Frame);
            }
            QCOMPARE(lengths.mid(0, 9), QList<double>({14, 28, 56, 112, 224, 448, 896, 1792, 1792}));
            QVERIFY(!Frame.pmiZoomOut->isEnabled());
            QCOMPARE(StartDay(Frame), 0.0);

            // Ctrl with the wheel turned down zooms in, up out.
            QWheelEvent down(QPointF(250, 25), Frame.dgTimeLine->mapToGlobal(QPointF(250, 25)), QPoint(),
                             QPoint(0, -120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(Frame.dgTimeLine, &down);
            QCOMPARE(Length(Frame), 896.0);
            QVERIFY(Frame.pmiZoomOut->isEnabled());

            // A double click on the scale row shows the coming year.
            QTest::mouseDClick(Frame.dgTimeLine, Qt::LeftButton, Qt::NoModifier, QPoint(100, 5));
            QCOMPARE(Frame.WindowEnd(), QDateToDateTime(QDate(2028, 1, 11)));
            Frame.pmTimeLinePopup();
            QVERIFY(!Frame.pmiZoom0->isVisible());

            for (int i = 0; i < 12; ++i)
                Frame.pmiZoomIn->trigger();
            QCOMPARE(Length(Frame), 1.0);
            QVERIFY(!Frame.pmiZoomIn->isEnabled());
            Frame.pmiZoom0->trigger();
            QCOMPARE(Length(Frame), 365.0);
        });
    }

    // Dragging over the middle third pans (never before today), over the outer thirds stretches the
    // window so that the point grabbed follows the mouse, from one day to six years; the mouse stays with
    // the timeline while it is dragged.
    void Dragging_data()
    {
        QTest::addColumn<int>("From");
        QTest::addColumn<int>("To");
        QTest::addColumn<double>("Start");
        QTest::addColumn<double>("Length");
        QTest::newRow("pan later") << 250 << 150 << 1.4 << 7.0;
        QTest::newRow("pan before today") << 250 << 350 << 0.0 << 7.0;
        QTest::newRow("stretch longer") << 400 << 200 << 0.0 << 14.0;
        QTest::newRow("stretch shorter") << 100 << 400 << 0.0 << 1.75;
        QTest::newRow("beyond six years") << 400 << 1 << 0.0 << 7.0;
        QTest::newRow("below a day") << 50 << 480 << 0.0 << 7.0;
    }
    void Dragging()
    {
        QFETCH(int, From);
        QFETCH(int, To);
        QFETCH(double, Start);
        QFETCH(double, Length);
        InFrame([&](TDlgStdCronFrame &Frame, TCronList &) {
            ShowTimeLine(Frame);
            QCOMPARE(Frame.dgTimeLine->width(), 500);
            QWidget *line = Frame.dgTimeLine;
            // Hovering shows what a drag would do.
            QMouseEvent hover(QEvent::MouseMove, QPointF(From, 25), line->mapToGlobal(QPointF(From, 25)),
                              Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(line, &hover);
            QCOMPARE(line->cursor().shape(), From > 166 && From < 333 ? Qt::SizeHorCursor : Qt::BitmapCursor);
            QTest::mousePress(line, Qt::LeftButton, Qt::NoModifier, QPoint(From, 25));
            QCOMPARE(QWidget::mouseGrabber(), line);
            QTest::mouseMove(line, QPoint(To, 25));
            QTest::mouseRelease(line, Qt::LeftButton, Qt::NoModifier, QPoint(To, 25));
            QVERIFY(!QWidget::mouseGrabber());
            QVERIFY(std::abs(StartDay(Frame) - Start) < 1e-6);
            QVERIFY(std::abs(this->Length(Frame) - Length) < 1e-6);
        });
    }

    // 30 January to 2 February at 08:00, Activate, fills the blank row's new timer: the months and days (or,
    // with the Weekday column current, the weekdays) of the range, the year, the time and the action.
    void CalendarFillsTimer_data()
    {
        QTest::addColumn<int>("Col");
        QTest::addColumn<QStringList>("Fields");
        QTest::newRow("days") << 3 << QStringList({"2027", "1,2", "1,2,30,31", "", "8", "0"});
        QTest::newRow("weekdays") << 4 << QStringList({"2027", "1,2", "", "1,2,6,7", "8", "0"});
    }
    void CalendarFillsTimer()
    {
        QFETCH(int, Col);
        QFETCH(QStringList, Fields);
        InFrame([&](TDlgStdCronFrame &Frame, TCronList &List) {
            int changes = 0;
            Frame.OnChange = [&](TDlgStdCronFrame *) { ++changes; };
            const int blank = Frame.RowCount() - 1;
            Frame.GoToCell(Col, blank);
            Frame.PrepareGridMenu();
            Frame.pmiCalendar->trigger();
            TCalendarDlgForm *cal = Frame.CalendarDlg();
            QVERIFY(cal->isVisible());
            QVERIFY(!cal->pnlCron->isHidden());
            QCOMPARE(cal->mcCal->minimumDate(), QDate(2027, 1, 11));
            QCOMPARE(cal->mcCal->maximumDate(), QDate(2032, 1, 11));
            QCOMPARE(cal->cbCronAction->currentText(), QStringLiteral("Activate"));
            PickCalendarDays(*cal, QDate(2027, 1, 30), 3, QTime(8, 0));
            QCOMPARE(cal->RangeStart(), QDate(2027, 1, 30));
            QCOMPARE(cal->RangeEnd(), QDate(2027, 2, 2));
            QVERIFY(cal->mcCal->dateTextFormat(QDate(2027, 1, 31)).background().style() != Qt::NoBrush);
            QTest::keyClick(CalendarView(*cal), Qt::Key_Return);
            QVERIFY(!cal->isVisible());
            QCOMPARE(List.Count(), 1);
            TCron *t = List.GetItem(0);
            QStringList fields;
            for (int f = 0; f < CronFieldCount; ++f)
                fields << t->GetFieldText(TCronField(f));
            QCOMPARE(fields, Fields);
            QCOMPARE(t->Action(), 1);
            QVERIFY(t->IsNew());
            QCOMPARE(Frame.RowTimer(blank), t);
            QCOMPARE(Frame.Cells(2, blank), QStringLiteral("1,2"));
            QVERIFY(Frame.IsChecked(0, blank));
            QVERIFY(changes > 0);
            QVERIFY(!cal->pnlCron->isHidden());
        });
    }

    // Escape changes nothing; with a field editor open nothing is filled; opened from the timeline's menu the
    // calendar moves the window to the day picked, keeping its length. The current timer's days are bold.
    void CalendarOtherwise()
    {
        InFrame([&](TDlgStdCronFrame &Frame, TCronList &List) {
            List.Add(StoredTimer(9483, {"", "", "", "1-5", "8", "0"}, 1));
            Frame.SetTimers(&List);
            TCron *stored = List.GetItem(0);
            Frame.GoToCell(3, 1);
            Frame.pmiCalendar->trigger();
            TCalendarDlgForm *cal = Frame.CalendarDlg();
            QCOMPARE(cal->mcCal->dateTextFormat(QDate(2027, 1, 15)).fontWeight(), int(QFont::Bold));
            QVERIFY(cal->mcCal->dateTextFormat(QDate(2027, 1, 16)).fontWeight() != int(QFont::Bold));
            QTest::keyClick(CalendarView(*cal), Qt::Key_Escape);
            QVERIFY(!cal->isVisible());
            QCOMPARE(stored->GetFieldText(cfWDay), QStringLiteral("1-5"));
            QVERIFY(stored->IsSaved());

            Frame.Edit(5, 1);
            QVERIFY(Frame.CurrentEditor());
            Frame.CalendarClick(true);
            QTest::keyClick(cal->dtpTime, Qt::Key_Return);
            QCOMPARE(stored->GetFieldText(cfHour), QStringLiteral("8"));
            QVERIFY(stored->IsSaved());
            QTest::keyClick(Frame.edtField, Qt::Key_Escape);

            ShowTimeLine(Frame);
            Frame.ZoomIn();
            Frame.pmTimeLinePopup();
            Frame.pmiCalendar2->trigger();
            QVERIFY(cal->pnlCron->isHidden());
            cal->mcCal->setSelectedDate(QDate(2027, 1, 20));
            QTest::keyClick(CalendarView(*cal), Qt::Key_Return);
            QCOMPARE(StartDay(Frame), 9.0);
            QCOMPARE(Length(Frame), 4.0);
            QVERIFY(stored->IsSaved());
            QVERIFY(!cal->pnlCron->isHidden());
        });
    }
};

QTEST_MAIN(TCronTimeLineAdminTest)
#include "crontimeline_admin_qtest.moc"
