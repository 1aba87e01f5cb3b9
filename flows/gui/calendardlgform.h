// The calendar of the timer frame: a month calendar in which a range of days is picked (a click picks a
// day, Shift with a click or the arrow keys or dragging the mouse stretches the range from it), and below it
// the time and the action a timer filled from the range gets. It opens without being modal at a point of
// the screen and closes by Enter or a double click (OK), Escape (cancel) or when it loses the focus (no
// result); the owner hears of the closing through OnClose and tells which days of a shown month are bold
// through OnGetMonthInfo.
#pragma once

#include <QDate>
#include <QSet>
#include <QWidget>

#include <functional>

class QCalendarWidget;
class QComboBox;
class QLabel;
class QTableView;
class QTimeEdit;

// How the calendar was closed.
enum TCalendarResult { crNone = 0, crOk = 1, crCancel = 2, crAbort = 3 };

class TCalendarDlgForm : public QWidget
{
    Q_OBJECT
public:
    explicit TCalendarDlgForm(QWidget *Parent = nullptr);

    QCalendarWidget *mcCal = nullptr;
    QWidget *pnlCron = nullptr;
    QLabel *lblAt = nullptr;
    QTimeEdit *dtpTime = nullptr;
    // Item 0 "Deactivate", item 1 "Activate".
    QComboBox *cbCronAction = nullptr;

    std::function<void(TCalendarDlgForm *Sender, int Result)> OnClose;
    // The bold days of the month shown (Year, Month); asked whenever another month is shown.
    std::function<void(TCalendarDlgForm *Sender, int Year, int Month, QSet<int> &BoldDays)> OnGetMonthInfo;

    // Opens at a screen point with the days First to Last to pick from, First picked.
    void Popup(const QPoint &At, const QDate &First, const QDate &Last);
    // Closes with a result (once; OnClose follows).
    void CloseWith(int Result);
    int Result() const { return FResult; }
    QDate RangeStart() const { return FFrom; }
    QDate RangeEnd() const { return FTo; }
    // Picks the days From to To as the administrator would.
    void SelectRange(const QDate &From, const QDate &To);
    // The bold days of the shown month asked for again.
    void RefreshBoldDays();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;

private:
    void mcCalSelectionChanged();
    void mcCalGetMonthInfo(int Year, int Month);
    // The formats of the shown page's days: trailing days, bold days, the picked range.
    void PaintDays();

    QTableView *FView = nullptr;
    QDate FAnchor;
    QDate FFrom;
    QDate FTo;
    // The next selection change stretches the range (Shift held, or the mouse dragged).
    bool FStretch = false;
    bool FDragging = false;
    bool FOpen = false;
    int FResult = crNone;
    QSet<int> FBold;
};
