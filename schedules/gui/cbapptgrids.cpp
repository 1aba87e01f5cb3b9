// The callback appointment window's grids: the schedules with their state, name and task type, and
// the selected schedule's exception dates.
#include "cbapptform.h"

#include "appttimeline.h"
#include "cbapptformparts.h"
#include "cbapptframe.h"
#include "cbapptsettimeform.h"
#include "holidayfetchsettingsform.h"
#include "ivrscheduleform.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "campaigns/callrecord.h"
#include "model/orgarea.h"
#include "model/task.h"
#include "schedules/cbappt.h"
#include "schedules/holidays.h"
#include "shell/core/adminrights.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/hintwindow.h"
#include "shell/kit/richedit.h"
#include "shell/kit/sellistframe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Wires the schedule grid to the schedules through callbacks: a query decides whether a cell may
// be edited, the edit-cell callback prepares the editor, and the edit-done callback writes the
// text back to the schedule and refreshes the row and buttons. The exception date grid below is
// built the same way, but shows the days of the current schedule and passes the selected one to
// the day frame. Changes made by code run under FLoading, which keeps the selection callbacks
// quiet. Steps that open an editor from within a callback are queued with a zero timer, so that
// the running edit ends first.
void TCBApptForm::SetupItems()
{
    rqgItems->SetButtonsMode(gbmNone);
    rqgItems->SetShowObjectState(true); // deleted rows drawn and locked as such
    rqgItems->SetColCount(3);
    rqgItems->SetCaptions({QStringLiteral("State"), QStringLiteral("Schedule"), QStringLiteral("Task type")});
    rqgItems->SetElastic(colName, 1);
    // The add handler below counts on this blank last row: with three schedules the rows are head
    // 0, schedules 1 to 3 and blank 4.
    rqgItems->SetEmptyEnding(true);
    rqgItems->SetControl(colState, cbState);
    rqgItems->SetControl(colTask, cbTask);
    rqgItems->SetControl(colName, edtName);
    rqgItems->OnSelChanged = [this](TRQGridFrame *) {
        if (!FLoading)
            UpdateDetails();
    };
    // A row without a schedule is the blank one, where typing a name is the only edit allowed. The
    // name is open on new schedules too; state and task type need a schedule that is not deleted.
    rqgItems->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        auto *s = dynamic_cast<TCBApptSchedule *>(rqgItems->RQObjects(ARow));
        if (ACol == colName)
            CanEdit = !s || s->IsNew();
        else
            CanEdit = s && !s->IsDeleted();
    });
    rqgItems->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&Editor) {
        auto *s = dynamic_cast<TCBApptSchedule *>(rqgItems->RQObjects(ARow));
        if (!s)
            return;
        // The date picker serves the one edit after "Other..."; the state list every other.
        if (ACol == colState && FStopEndOpening) {
            Editor = dtpStopEnd;
        } else if (ACol == colState) {
            int current = 0;
            // Refilling the list would otherwise emit index changes as if the user had chosen a
            // state.
            const QSignalBlocker block(cbState);
            cbState->clear();
            cbState->addItems(StateItems(s, current));
            cbState->setCurrentIndex(current);
        } else if (ACol == colTask) {
            const QSignalBlocker block(cbTask);
            // Without a task type the index is -1, so the list opens with nothing chosen.
            cbTask->setCurrentIndex(s->Task() ? cbTask->findText(s->Task()->GuiName()) : -1);
        }
    });
    rqgItems->OnEditDone = [this](TRQGridFrame *, int ACol, int ARow, const QString &Old,
                                  const QString &NewVal) {
        auto *s = dynamic_cast<TCBApptSchedule *>(rqgItems->RQObjects(ARow));
        if (ACol == colName) {
            NameEdited(ARow, Old, NewVal);
        } else if (s && ACol == colState) {
            // The state column has two editors, so the text may be an ISO date from the picker or
            // an entry of the state list. "2031-05-09" parses and becomes the stop date; a text
            // that does not parse is looked up in cbState, which still holds the entries filled in
            // for this edit.
            const QDate picked = QDate::fromString(NewVal, QStringLiteral("yyyy-MM-dd"));
            const int item = cbState->findText(NewVal);
            if (picked.isValid()) {
                // The stop date picked with "Other...": the column gets its list back.
                s->SetStopDate(QDateToDateTime(picked));
            } else if (item >= 0) {
                ApplyStateItem(s, item);
            }
            // Runs even when neither reading matched, so that the typed text is not left standing
            // in the cell.
            FillStateRow(ARow);
            // Entry 7 needs a second edit for its date. The cell gets the stop value in the same
            // yyyy-MM-dd form that this handler parses, and the picker starts at tomorrow, one day
            // after CBApptToday().
            if (item == 7) {
                const TDateTime tomorrow = CBApptToday() + 1;
                rqgItems->SetCells(colState, ARow, DateToIsoStr(s->StopValue()));
                dtpStopEnd->setMinimumDate(DateTimeToQDate(tomorrow));
                QTimer::singleShot(0, this, [this, s] {
                    // The row is looked up again by its schedule, since rows may have moved or
                    // gone before the timer fires; a negative result opens nothing.
                    const int row = rqgItems->RowOf(s);
                    // The flag is up just for the Edit call, during which the edit-cell callback
                    // reads it to choose the date picker. Left set, it would put the picker in
                    // place of the state list on later edits.
                    FStopEndOpening = true;
                    if (row >= 0)
                        rqgItems->Edit(colState, row, nullptr);
                    FStopEndOpening = false;
                });
            }
        } else if (s && ACol == colTask) {
            // The list carries each task type as a pointer in its item data. A text not in the
            // list gives a null task, which clears the schedule's task type.
            const int index = cbTask->findText(NewVal);
            auto *task = index >= 0 ? static_cast<TTask *>(cbTask->itemData(index).value<void *>()) : nullptr;
            if (task != s->Task())
                s->SetTask(task);
        }
        // Done for every column, because an edit in one cell can change what the row shows and
        // whether saving is possible.
        rqgItems->InvalidateRow(ARow);
        UpdateButtons();
    };
    rqgItems->OnValueCheck = [this](TRQGridFrame *, int ACol, int ARow, TValueState &State) {
        auto *s = dynamic_cast<TCBApptSchedule *>(rqgItems->RQObjects(ARow));
        if (!s)
            return;
        // Only a new schedule's name is checked, as that of an existing one cannot be edited. The
        // tests run in order: empty, not a valid name, then equal to another schedule's name
        // without regard to case, so "Sales" is a duplicate of "sales". The schedule itself is
        // skipped, or it would match its own name.
        if (ACol == colName && s->IsNew()) {
            const QString name = rqgItems->Cells(colName, ARow);
            if (name.isEmpty())
                State = vsMissing;
            else if (!TRQObject::ValidGuiName(name))
                State = vsInvalid;
            else
                for (int i = 0; i < FSchedules->Count(); ++i)
                    if (FSchedules->GetItem(i) != s &&
                        FSchedules->GetItem(i)->GuiName().compare(name, Qt::CaseInsensitive) == 0)
                        State = vsDuplicate;
        } else if (ACol == colTask) {
            // The cell's text is judged (a task type just chosen is not yet the schedule's): none, or
            // one the area does not have, blocks the save.
            const QString text = rqgItems->Cells(colTask, ARow);
            // findText matches the whole text and its case, so a name that differs just in case
            // counts as missing too.
            if (text.isEmpty() || cbTask->findText(text) < 0)
                State = vsMissing;
        }
    };
    // ItemsGetHint: the stop text of a stopped schedule, the missing task type, and the headers' texts.
    rqgItems->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        // Row 0 is the head and has no schedule, so s is null there and the head's hints are
        // chosen by row number. A stop value below 0 means there is no stop to tell of, and the
        // state cell gets no hint.
        auto *s = dynamic_cast<TCBApptSchedule *>(rqgItems->RQObjects(ARow));
        const QString caption = rqgItems->Cells(ACol, 0);
        if (ACol == colState && ARow == 0)
            Info.HintStr = caption + QStringLiteral("\n") +
                           QStringLiteral("Current state of the appointment schedule (active or stopped)");
        else if (ACol == colState && s && s->StopValue() >= 0)
            Info.HintStr = rqgItems->Cells(ACol, ARow);
        else if (ACol == colTask && s && !s->Task())
            Info.HintStr = QStringLiteral("You must assign a default task type to this schedule.");
        else if (ACol == colName && ARow == 0)
            Info.HintStr =
                caption + QStringLiteral("\n") +
                QStringLiteral("Default value, used when not set either by the dialogue flow,\r\nor by "
                               "manual bookings via Quor Mistrow.");
    };
    // Add is allowed and opens the name editor on the blank last row.
    rqgItems->SetOnAdd([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
        // The grid calls twice: with Query to learn whether adding is possible, then to do it. The
        // second call answers aaNone because the row to fill is already there.
        if (Query) {
            Action = aaAdd;
            return;
        }
        Action = aaNone;
        const int blank = rqgItems->RowCount() - 1;
        rqgItems->GoToCell(colName, blank);
        rqgItems->Edit(colName, blank, edtName);
    });
    rqgItems->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        ItemsDelete(ARow, Query, Action);
    });
}

// Sets up the exception date grid. A date typed in column 0 goes through MoveExceptionDate, which
// creates the day or moves it; a description in column 1 is written straight to the day. Either
// way, a refused value puts the old text back in the cell.
void TCBApptForm::SetupXDays()
{
    rqgXDays->SetButtonsMode(gbmNone);
    rqgXDays->SetShowObjectState(true);
    rqgXDays->SetColCount(2);
    rqgXDays->SetCaptions({QStringLiteral("Date"), QStringLiteral("Description")});
    rqgXDays->SetElastic(1, 1);
    rqgXDays->SetEmptyEnding(true);
    auto *date = new TScheduleDateEdit(rqgXDays);
    dtpXDate = date;
    dtpXDate->setObjectName(QStringLiteral("dtpXDate"));
    dtpXDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpXDate->setCalendarPopup(true);
    dtpXDate->hide();
    edtXDayDescr = new QLineEdit(rqgXDays);
    edtXDayDescr->setObjectName(QStringLiteral("edtXDayDescr"));
    edtXDayDescr->hide();
    rqgXDays->SetControl(0, dtpXDate);
    rqgXDays->SetControl(1, edtXDayDescr);
    rqgXDays->SetOnEditCell([this](TRQGridFrame *, int ACol, int ARow, QWidget *&Editor) {
        if (ACol != 0) {
            Editor = edtXDayDescr;
            return;
        }
        // The earliest date: the first that no other exception date of the schedule uses, from today.
        TCBApptSchedule *s = CurrentSchedule();
        auto *x = dynamic_cast<TCBApptXDay *>(rqgXDays->RQObjects(ARow));
        // The row's own day is passed along so that its date does not count as used. If today is
        // the 10th and other days hold the 10th and 11th, the picker starts at the 12th. Used
        // dates after that can still be picked, and MoveExceptionDate refuses them.
        const TDateTime first = s ? s->ExceptionDays().FirstFreeDate(x, CBApptToday()) : CBApptToday();
        dtpXDate->setMinimumDate(DateTimeToQDate(std::max(first, CBApptToday())));
        Editor = dtpXDate;
    });
    // The blank row offers the first free date.
    connect(date, &TScheduleDateEdit::Shown, this, [this] {
        // Applies to the blank row alone; a row with a day keeps the date the editor was given.
        if (TCBApptSchedule *s = CurrentSchedule(); s && !rqgXDays->RQObjects(rqgXDays->Row()))
            dtpXDate->setDate(DateTimeToQDate(s->ExceptionDays().FirstFreeDate(nullptr, CBApptToday())));
    });
    rqgXDays->OnSelChanged = [this](TRQGridFrame *) {
        if (!FLoading)
            XDaySelected();
    };
    rqgXDays->SetOnEditQuery([this](TRQGridFrame *, int ACol, int ARow, bool &CanEdit) {
        auto *x = dynamic_cast<TCBApptXDay *>(rqgXDays->RQObjects(ARow));
        if (!x) {
            // The blank row takes a date first: a description has no day to belong to until
            // MoveExceptionDate has created one.
            CanEdit = ACol == 0 && CurrentSchedule();
            return;
        }
        // Past and deleted days are locked. From today on, the description stays open, but the
        // date just while the day is new: a saved exception for tomorrow can be described anew,
        // not moved.
        CanEdit = !x->IsDeleted() && x->Date() >= CBApptToday() && (ACol == 1 || x->IsNew());
    });
    rqgXDays->OnEditDone = [this](TRQGridFrame *, int ACol, int ARow, const QString &Old,
                                  const QString &NewVal) {
        auto *x = dynamic_cast<TCBApptXDay *>(rqgXDays->RQObjects(ARow));
        if (Old == NewVal)
            return;
        if (ACol == 1) {
            if (!x)
                return;
            if (TRQObject::ValidValue(NewVal))
                x->SetDescription(NewVal);
            else
                rqgXDays->SetCells(1, ARow, Old);
        } else {
            const TDateTime date = IsoStrToDate(NewVal);
            // An unreadable date stops at the first test and does not reach MoveExceptionDate. On
            // false the cell gets its old text, which on the blank row leaves it blank again.
            if (date <= 0 || !MoveExceptionDate(ARow, date))
                rqgXDays->SetCells(0, ARow, Old);
        }
        ScheduleEdited();
    };
    rqgXDays->SetOnAdd([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
        if (!CurrentSchedule()) {
            Action = aaNone;
            return;
        }
        // Action keeps the value the grid came with, so the query is answered by the grid's own
        // default once a schedule is selected.
        if (Query)
            return;
        Action = aaNone;
        AddExceptionDate();
    });
    rqgXDays->SetOnDel([this](TRQGridFrame *, int ARow, bool Query, TDelAction &Action) {
        XDaysDelete(ARow, Query, Action);
    });
}

// ---- Exception dates ---------------------------------------------------------------------------------

int TCBApptForm::AddXDayRow(TCBApptXDay *Day, bool Select)
{
    // The row is appended without regard to date order. FillExceptionDates sorts the days
    // beforehand, and MoveExceptionDate calls PlaceXDayRow afterwards.
    const int row = rqgXDays->AddRow(Day, Select);
    rqgXDays->SetCells(0, row, DateToIsoStr(Day->Date()));
    rqgXDays->SetCells(1, row, Day->Description());
    return row;
}

// Moves a day's row to its place by date: row 1 plus the number of other days that are earlier.
// With 3 May and 9 May in rows 1 and 2 and a new 5 May in row 3, one day is earlier, so the row
// goes to 2. Rows without a day, such as the head and the blank row, are not counted. Callers set
// FLoading around it, so that the move is not taken for a selection by the user.
void TCBApptForm::PlaceXDayRow(const TCBApptXDay *Day)
{
    const int from = rqgXDays->RowOf(Day);
    // Row 0 is the head, so anything below 1 means the day has no row.
    if (from < 1)
        return;
    int to = 1;
    for (int r = 1; r < rqgXDays->RowCount(); ++r) {
        const auto *other = dynamic_cast<const TCBApptXDay *>(rqgXDays->RQObjects(r));
        if (other && other != Day && other->Date() < Day->Date())
            ++to;
    }
    rqgXDays->MoveRow(from, to);
}

void TCBApptForm::FillExceptionDates()
{
    TCBApptSchedule *s = CurrentSchedule();
    // Clearing and refilling changes the selection; under the flag XDaySelected is not run for it,
    // so the day frame is not updated from here.
    FLoading = true;
    // The editor is closed before the rows go, as it would otherwise stay open on a row that no
    // longer exists.
    rqgXDays->HideEditor();
    rqgXDays->BeginUpdate();
    rqgXDays->Clear();
    if (s) {
        s->ExceptionDays().SortByDate();
        for (int i = 0; i < s->ExceptionDays().Count(); ++i)
            AddXDayRow(s->ExceptionDays().GetItem(i));
    }
    rqgXDays->EndUpdate(true);
    rqgXDays->FitColumn(0, true, true);
    // Wide enough for the dates and their descriptions uncut, beside a scroll bar.
    const int frame = rqgXDays->Grid()->frameWidth() * 2 +
                      rqgXDays->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, rqgXDays) + 2;
    // The width only grows: a schedule with short descriptions does not narrow the grid again.
    // With a date column of 80, descriptions needing 200 and 20 for frame and scroll bar, the
    // minimum becomes 300 unless it was already larger.
    rqgXDays->setMinimumWidth(
        std::max(rqgXDays->minimumWidth(),
                 rqgXDays->ColWidth(0) + rqgXDays->NeededColWidth(1, 0, rqgXDays->RowCount() - 1) + frame));
    FLoading = false;
}

// Shows the selected exception date in the day frame. Without a schedule or a day the frame gets
// null and is locked; a deleted or past day is shown but cannot be edited.
void TCBApptForm::XDaySelected()
{
    TCBApptXDay *x = CurrentXDay();
    TCBApptSchedule *s = CurrentSchedule();
    fmeXDay->SetDay(s ? x : nullptr);
    fmeXDay->SetEditable(s && x && !x->IsDeleted() && x->Date() >= CBApptToday());
    txtException->setText(x ? QStringLiteral("Exception date") + QStringLiteral(" ") + DateToIsoStr(x->Date())
                            : QStringLiteral("Exception date"));
}

// Opens the date editor on the blank row and creates nothing yet: the day comes into being in
// MoveExceptionDate once a date is entered, so an abandoned edit leaves no trace.
void TCBApptForm::AddExceptionDate()
{
    if (!CurrentSchedule())
        return;
    const int blank = rqgXDays->RowCount() - 1;
    QTimer::singleShot(0, this, [this, blank] {
        // By the time this runs another schedule may have been loaded or a row added, so the row
        // must still be the last one and still be blank.
        if (CurrentSchedule() && blank == rqgXDays->RowCount() - 1 && !rqgXDays->RQObjects(blank))
            rqgXDays->Edit(0, blank);
    });
}

// Gives the row's day a new date, or creates a day when the row is the blank one. Returns false
// when nothing was changed, and the caller then restores the cell.
bool TCBApptForm::MoveExceptionDate(int Row, TDateTime Date)
{
    TCBApptSchedule *s = CurrentSchedule();
    auto *x = dynamic_cast<TCBApptXDay *>(rqgXDays->RQObjects(Row));
    if (!s)
        return false;
    // The time of day is cut off here and below, so that dates compare as whole days.
    const int used = s->ExceptionDays().IndexOfDate(DateOf(Date));
    // Finding the row's own day is no conflict, so re-entering its date passes. On the blank row x
    // is null, and any day found counts as another one. Dates before today are refused as well.
    if ((used >= 0 && s->ExceptionDays().GetItem(used) != x) || DateOf(Date) < CBApptToday()) {
        const TRQObject *edited = x;
        if (RunMessageBox(QMessageBox::Critical, QStringLiteral("The exception day already exists"),
                          QMessageBox::Cancel | QMessageBox::Retry, QMessageBox::Cancel) == QMessageBox::Retry)
            QTimer::singleShot(0, this, [this, Row, edited] {
                // The edit is reopened only if the row still holds the same object, compared by
                // address; for the blank row both sides are null.
                if (Row < rqgXDays->RowCount() && rqgXDays->RQObjects(Row) == edited)
                    rqgXDays->Edit(0, Row);
            });
        return false;
    }
    if (!x) {
        // The blank row: a new exception date of that day, with its weekday's pattern.
        x = TCBApptXDay::Create(s, QString(), DateOf(Date));
        // The day joins the schedule before its row is built and selected, so that XDaySelected
        // finds both in step.
        s->ExceptionDays().Add(x);
        s->SetChildChanged();
        // Adding with selection and moving the row would each trigger the selection callback; it
        // is held back and XDaySelected is called once, when the row is in its final place.
        FLoading = true;
        // The date was typed into the blank row, but the new day gets a row of its own, so the
        // blank one is emptied for the next entry.
        rqgXDays->SetCells(0, Row, QString());
        AddXDayRow(x, true);
        PlaceXDayRow(x);
        FLoading = false;
        XDaySelected();
        // Its description is typed next.
        rqgXDays->EditLater(x, 1);
        return true;
    }
    x->SetDate(DateOf(Date));
    // Must come before the move, since Row may point at another day afterwards.
    rqgXDays->SetCells(0, Row, DateToIsoStr(x->Date()));
    FLoading = true;
    PlaceXDayRow(x);
    FLoading = false;
    XDaySelected();
    return true;
}

// Answers the grid's delete request for an exception date. Rows without a day refuse with daNone;
// a query leaves Action as the grid proposed it.
void TCBApptForm::XDaysDelete(int Row, bool Query, TDelAction &Action)
{
    auto *x = dynamic_cast<TCBApptXDay *>(rqgXDays->RQObjects(Row));
    TCBApptSchedule *s = CurrentSchedule();
    if (!x || !s) {
        Action = daNone;
        return;
    }
    if (Query)
        return;
    if (Action == daMark) {
        // A marked day stays in the list and the grid, so the day itself is flagged as changed and
        // the frame is redrawn to show its new state.
        x->SetChanged();
        fmeXDay->update();
    } else if (Action == daDelete || Action == daFree) {
        // Both remaining actions take the day out of the schedule and report daFree. The change is
        // noted on the schedule, because the day is no longer among its children.
        s->ExceptionDays().Remove(x);
        s->SetChildChanged();
        Action = daFree;
    }
    // Queued because the grid acts on Action only after this handler returns; the form is then
    // updated from the final rows.
    QTimer::singleShot(0, this, [this] { ScheduleEdited(); });
}
