// The appointment timeline: one callback appointment schedule along a zoomable time axis from the start
// of today to twelve months ahead. The bookable blocks of each day are areas as high as their parallel
// appointments, with their slots; the booked appointments are stacked per slot, black up to the block's
// capacity and red above it or outside every block; exception dates are tinted blue and the time the
// appointment list was read is a line. The header shows the dates and the selected days. Keys, wheel and
// mouse pan and zoom; double clicks and the right-click menu hand a day or block to the editor.
#pragma once

#include "base/datetime.h"

#include <QFrame>
#include <QList>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class TCBApptDay;
class TCBApptSchedule;
class TCBApptSpan;

namespace ApptTimeLine {

constexpr int HeaderHeight = 20;
constexpr TDateTime OneMinute = 1.0 / 1440;
// The scroll and scale steps, in days: 1, 5 and 15 minutes, 1 and 6 hours, 1, 7, 30, 90 and 365 days.
constexpr int LevelCount = 10;
extern const double Levels[LevelCount];
// The major step (the greatest level the length reaches) and the minor step two levels below it.
void StepsFor(double Length, double &Minor, double &Major);

// The vertical grid lines at a number of pixels a day, widest first.
enum TGridKind { gkYear, gkMonth, gkWeek, gkDay, gkHour, gk30Min, gk15Min, gk5Min, gk1Min };
struct TGridLines
{
    TGridKind Kind;
    int Alpha;
    int FromY;
};
QList<TGridLines> GridLinesFor(double PixelsPerDay);
// The minutes between hour labels at a number of pixels a day; 0 when no hours are labelled.
int HourLabelStep(double PixelsPerDay);
// The format of the day labels ("d mmm" with hours, "d"), else empty; weeks and months are labelled
// when days are not.
QString DayLabelFormat(double PixelsPerDay);
bool WeekLabels(double PixelsPerDay);
// The step of the capacity axis for the greatest capacity shown.
int CapacityStep(int YMax);

// A stack of bookings drawn as one bar: inside a block up to its capacity, outside every block all red.
struct TBookingGroup
{
    TDateTime Start = 0;
    TDateTime End = 0;
    int Count = 0;
    // The block's parallel appointments; -1 outside every block.
    int Capacity = -1;
};

} // namespace ApptTimeLine

// The block editor's event: the day, whether a slot is to be created, the moment and the block (or none).
using TEditBlockEvent =
    std::function<void(QObject *Sender, TCBApptDay *Day, bool Create, TDateTime DateTime, TCBApptSpan *Span)>;
using TTimeLineNotify = std::function<void(QObject *Sender)>;

class TApptTimeLine : public QWidget
{
    Q_OBJECT
public:
    explicit TApptTimeLine(QWidget *Parent = nullptr);

    TCBApptSchedule *Schedule() const { return FSchedule; }
    void SetSchedule(TCBApptSchedule *Value);

    TDateTime ViewStart() const { return FViewStart; }
    TDateTime ViewEnd() const { return FViewEnd; }
    double PixelsPerDay() const { return FPixelsPerDay; }
    double MinorStep() const { return FMinorStep; }
    double MajorStep() const { return FMajorStep; }
    int YMax() const { return FYMax; }
    TDateTime SelStart() const { return FSelStart; }
    TDateTime SelEnd() const { return FSelEnd; }
    bool Autoscale() const;
    void SetAutoscale(bool On);

    // The start of today: from the appointment list's time stamp with a schedule, else from the clock.
    TDateTime Today() const;
    TDateTime Earliest() const { return Today(); }
    TDateTime Latest() const;

    void SetView(TDateTime End, TDateTime Start);
    void SetViewStart(TDateTime Value);
    void SetViewEnd(TDateTime Value);
    void Scroll(double Days);
    void Zoom(double Factor);
    void ResetView();
    void SetSelectedDays(TDateTime Start, TDateTime End);
    void SetYMax(int Value);
    void UpdateScale();

    double XOf(TDateTime T) const { return (T - FViewStart) * FPixelsPerDay; }
    TDateTime TimeAt(double X) const { return FViewStart + X / FPixelsPerDay; }
    double YOf(double Capacity) const { return height() - Capacity * FPixelsPerUnit; }

    // The day shown for a date: its exception date, else its weekday.
    TCBApptDay *DayFor(TDateTime Date) const;
    // The block of the day holding the minute, or none.
    static TCBApptSpan *BlockAt(TCBApptDay *Day, int Minute);
    // The booking bars of the appointments, in time order.
    QList<ApptTimeLine::TBookingGroup> BookingGroups() const;
    // The hint at a point and the rectangle it holds for; empty for none.
    QString HintAt(QPoint Pos, QRect &Rect) const;

    // The right-click menu for a point of the plot, without showing it.
    void PrepareMenu(QPoint Pos);
    QMenu *PopupMenu() const { return FMenu; }
    QAction *BlockItem() const { return FBlockItem; }
    QAction *CreateSlotItem() const { return FCreateSlotItem; }
    QAction *AutoscaleItem() const { return FAutoscaleItem; }
    TCBApptDay *FMenuDay = nullptr;
    TCBApptSpan *FMenuSpan = nullptr;
    TDateTime FMenuDate = 0;
    TDateTime FSlotStart = 0;
    TDateTime FSlotEnd = 0;

    TEditBlockEvent OnEditBlock;
    TTimeLineNotify OnHelp;
    TTimeLineNotify OnSelectDays;

    // The program's own zoom cursor, shown while Ctrl is held.
    static QCursor ZoomCursor();

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void keyReleaseEvent(QKeyEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;
    bool event(QEvent *Event) override;

private:
    void PaintHeader(QPainter &P);
    void PaintLabels(QPainter &P);
    void PaintGridLines(QPainter &P);
    void PaintCapacityAxis(QPainter &P);
    // Returns the greatest capacity or group noted.
    int PaintSchedule(QPainter &P);
    // The capacity at a height of the plot.
    double CapacityAt(int Y) const;
    bool AppointmentsBefore() const;
    bool AppointmentsAfter() const;

    TCBApptSchedule *FSchedule = nullptr;
    TDateTime FViewStart = 0;
    TDateTime FViewEnd = 1;
    TDateTime FMinLength = 1.0 / 24;
    TDateTime FMaxLength = 90;
    double FPixelsPerDay = 1;
    double FMinorStep = 1.0 / 24;
    double FMajorStep = 1;
    int FYMax = 10;
    double FPixelsPerUnit = 1;
    TDateTime FSelStart = 0;
    TDateTime FSelEnd = 1;
    int FDragX = 0;
    int FDragY = 0;
    QMenu *FMenu;
    QAction *FBlockItem;
    QAction *FCreateSlotItem;
    QAction *FAutoscaleItem;
};

class TApptTimeLineFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TApptTimeLineFrame(QWidget *Parent = nullptr);

    QLabel *txtHeader;
    QToolButton *btnHelp;
    TApptTimeLine *FTimeLine;

    void SetCaption(const QString &Text);
    void SetSchedule(TCBApptSchedule *Schedule);
    void Refresh();
    TDateTime GetViewStart() const;
    void SetViewStart(TDateTime Value);
    double GetViewLength() const;
    void SetViewLength(double Days);
    int GetYMax() const;
    void SetYMax(int Value);
    bool GetAutoscale() const;
    void SetAutoscale(bool On);
    void GetSelectedDays(TDateTime &Start, TDateTime &End) const;
    void SetOnEditBlock(TEditBlockEvent Event);
    void SetOnSelectDays(TTimeLineNotify Event);
    // The help event also answers the "?" button, shown exactly while an event is set.
    void SetOnHelp(TTimeLineNotify Event);

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    void PlaceHelpButton();
};
