// "Opening hours": when the entrances and menu choices of one organisation area are open. Each item
// has a status (always open, according to schedule, always closed), a general weekly schedule drawn
// on a week grid of half hours, and exception dates with their own hours and a comment; national
// holidays become exception dates. Everything is saved through the opening-hours model.
#pragma once

#include "base/rqobjectlist.h"
#include "base/textutils.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"

#include <QComboBox>
#include <QDateEdit>

#include <memory>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QToolButton;
class TAreaFilterFrame;
class TCallFlowEntranceNameList;
class TDayGrid;
class THolidayFetchSettings;
class TOpenHourSetTimeForm;

namespace OpenHours {
class TOpenHourDay;
class TOpenHourItem;
class TOpenHours;
class TOpenHourXDay;
} // namespace OpenHours

// The texts of the three statuses: "Always open", "According to schedule", "Always closed".
QString OpenHourModeText(int Status);

// The item grid: the status column shows the status icon.
class TOpenHourItemGrid : public TRQGridFrame
{
    Q_OBJECT
public:
    using TRQGridFrame::TRQGridFrame;
    void GridDrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, int ACol, int ARow) override;
};

// The in-place status list: its items show icon and text, the closed list the icon only.
class TStatusCombo : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
};

// The in-place date editor of the exception dates; tells the form when the grid hides it.
class TXDateEdit : public QDateEdit
{
    Q_OBJECT
public:
    using QDateEdit::QDateEdit;
signals:
    void Hidden();

protected:
    void hideEvent(QHideEvent *Event) override
    {
        QDateEdit::hideEvent(Event);
        emit Hidden();
    }
};

class TOpenHourForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TOpenHourForm(QWidget *Owner = nullptr);
    ~TOpenHourForm() override;

    // Opens the tab and row of an entrance or menu choice and shows the form modally; 3 when the item
    // is of neither kind, its tab is missing or no item has its name.
    int ShowForItem(TRQObject *Item);

    TAreaFilterFrame *AreaFilter = nullptr;
    QTabBar *tcTabs = nullptr;
    QWidget *pbxTopLine = nullptr;
    QWidget *pnlBody = nullptr;
    TOpenHourItemGrid *rqgItems = nullptr;
    TStatusCombo *cbMode = nullptr;
    QLabel *txtDefaultSchedule = nullptr;
    QList<QLabel *> lblDays;
    QLabel *imgHrs1 = nullptr;
    TDayGrid *dgWeek = nullptr;
    QLabel *txtException = nullptr;
    QLabel *imgHrs2 = nullptr;
    TDayGrid *dgXDay = nullptr;
    TRQGridFrame *rqgXDays = nullptr;
    TXDateEdit *dtpXDate = nullptr;
    QPushButton *btnAddXDay = nullptr;
    QPushButton *btnDelXDay = nullptr;
    QToolButton *bbnHolidays = nullptr;
    QLabel *imgInfo = nullptr;
    QLabel *txtComment = nullptr;
    QPlainTextEdit *memComment = nullptr;
    QMenu *pumSchedule = nullptr;
    QAction *miSetOpen = nullptr;
    QAction *miSetClosed = nullptr;
    QAction *miEditSelection = nullptr;
    QMenu *pumHolidays = nullptr;
    QAction *miHolidays = nullptr;
    QAction *miHolidaySettings = nullptr;

    OpenHours::TOpenHours *FOpenHours = nullptr;
    TOpenHourSetTimeForm *FSpanDialog = nullptr;
    int FEntranceTab = -1;
    int FMenuTab = -1;
    std::unique_ptr<TCallFlowEntranceNameList> FFlowEntrances;

    // The item of the current row, the exception date of the current row (null on the blank row).
    OpenHours::TOpenHourItem *CurrentItem() const;
    OpenHours::TOpenHourXDay *CurrentXDay() const;
    // The item list of a tab (null past the last tab).
    TRQObjectList *TabList(int Tab) const;

    // Whether the area shown may be left for New (its unsaved changes asked about).
    bool MayLeaveArea(const TRQObject *New);
    void OrgAreaChanged();
    void ItemTypeClick();
    void ItemSelected();
    void ExceptionDateSelected();
    // Insert and Delete on a day grid.
    void SetSelectionOpen(TDayGrid *Grid, bool Open);
    // The span dialog on the selection of the grid.
    void EditSelection(TDayGrid *Grid);
    void DrawDayCell(TDayGrid *Grid, QPainter &P, int Col, int Row, const QRect &Rect, bool Selected, bool Focused);
    // The hint over a point of a day grid: "HH:mm-" and "HH:mm" of the open span there, else empty.
    QString DayGridHint(TDayGrid *Grid, const QPoint &Pos);
    void LayoutDayGrid(TDayGrid *Grid);
    void DrawHourRuler();

    void AddExceptionDate();
    // Escape in the date editor Add opened: the date Add made goes with its row.
    void DropEscapedXDay();
    // The picker was left: the duplicate test, then the date of the row.
    // What the date editor held as it was hidden: the date it was opened on (none on the blank row),
    // its row, the cell's text then, and the date it showed.
    struct TXDateExit {
        TRQObject *XDay = nullptr;
        int Row = -1;
        QString Text;
        QDate Picked;
    };
    // False when Now and the date is one the item holds already: its question waits for the events
    // in hand to be done (the editor is left inside a move of the grid's).
    bool dtpXDateExit(const TXDateExit &Exit, bool Now = false);
    // The edits that ended and are not taken in yet: the last one at once (the grid hands its value
    // over), all of them after the events in hand or before a question; false when there were none.
    bool TakeXDateExits(bool LastNow);
    // A date whose row the find bar hides, when it is a new one on a day its item holds: taken out.
    void DropHiddenRepeatedXDay(OpenHours::TOpenHourXDay *Day);
    QList<TXDateExit> FXDateExits;
    void memCommentChange();
    void UpdateHolidayHint();
    void miHolidaysClick();
    void miHolidaySettingsClick();
    void FetchHolidays(const THolidayFetchSettings &Settings);
    void RefreshTabImages();
    bool SaveOpenHours();

    // The date's text in the grid: stored dates "yyyy-mm-dd", dates entered here the short date form.
    QString XDayText(const OpenHours::TOpenHourXDay *Day) const;
    // The format of the date picker and of the dates entered here.
    static QString XDateFormat();

    void done(int Result) override;

protected:
    bool FormKeyDown(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void SetupItemGrid();
    void SetupXDayGrid();
    void SetupDayGrid(TDayGrid *Grid);
    OpenHours::TOpenHourDay *DayOfCell(TDayGrid *Grid, int Col) const;
    TDayGrid *ActiveDayGrid() const;
    int AddXDayRow(OpenHours::TOpenHourXDay *Day);
    void SortXDayRows();
    // Takes out the new dates on a day their item holds already; true when the grid lost a row.
    bool DropRepeatedNewDates();
    // Both lists of the shown tabs without unsaved changes (only loaded lists can have any).
    bool ItemListsSaved() const;
    // Yes/No/Cancel on unsaved changes: true to go on (saved, or dropped with No).
    bool AskSaveChanges();
    void StatusEdited(int Row, const QString &Text);
    void XDaysDelete(int Row, bool Query, TDelAction &Action);

    TDayGrid *FLastGrid = nullptr;
    TRQObject *FEditedXDay = nullptr;
    // The date Add made while its editor is open, and whether that editor was left with Escape.
    TRQObject *FAddedXDay = nullptr;
    bool FAddEscaped = false;
    int FEditedRow = -1;
    QString FEditedText;
    bool FLoading = false;
};
