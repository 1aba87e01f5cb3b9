// Callback appointment schedules: for each weekday the bookable spans, each
// divided into slots of a fixed length with a number of appointments allowed
// in parallel and a booking horizon in days; exception dates replace the
// weekly pattern on single days. A schedule also carries the options the IVR
// offers the caller, a default task type, a stop state and its sub areas.
// The booked appointments are callback call records found by a search.
#pragma once

#include "base/datetime.h"
#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "model/minutespans.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class IProviderDataSet;
class TCallRecord;
class TCallRecordList;
class TCBApptDay;
class TCBApptSchedule;
class TCBApptScheduleList;
class TOrgArea;
class TSubArea;
class TTask;
class TTaskList;
class TUdataList;

namespace CBAppt {

// The sub areas of a schedule (shared objects, not owned).
class TSubAreaList : public TRQObjectList
{
public:
    TSubAreaList();
    QString ClassName() const override { return QStringLiteral("TSubAreaList"); }
    TSubArea *GetItem(int Index) const;
};

// The change options: server text, with the present-time flag, and the text shown.
struct TChangeOption
{
    const char *DBText;
    bool PresentTime;
    const char *Caption;
};
constexpr int ChangeOptionCount = 6;
constexpr int ChangeOptionAll = 4;
constexpr int ChangeOptionAllPresentTime = 5;
const TChangeOption &ChangeOption(int Index);
// The caller-identification options: server text and the text shown.
struct TCidOption
{
    const char *DBText;
    const char *Caption;
};
constexpr int CidOptionCount = 4;
const TCidOption &CidOption(int Index);

// "hh:mm" of a minute of the day (1440 is "24:00"); the minute of such a text, -1 when not one.
QString MinuteText(int Minute);
int MinuteOfText(const QString &Text);

} // namespace CBAppt

class TCBApptSpanList;

// One bookable span [start, stop) of a day.
class TCBApptSpan : public MinuteSpans::TMinuteSpan
{
public:
    TCBApptSpan(TCBApptSpanList *List, int Start, int End, int SlotsInParallel = 0, int BookingHorizon = 0,
                int SlotLength = 0);

    TCBApptSpanList *SpanList() const;
    int SlotsInParallel() const { return FSlotsInParallel; }
    int BookingHorizon() const { return FBookingHorizon; }
    int SlotLength() const { return FSlotLength; }
    // Each stores a different value and marks the day child-changed.
    void SetSlotsInParallel(int Value);
    void SetBookingHorizon(int Value);
    void SetSlotLength(int Value);

    // Whole slots; 0 when the slot length is 0.
    int SlotCount() const;
    // The minutes after the last whole slot.
    int TrailingMinutes() const;
    // Slot length, start, stop, slots in parallel and horizon joined by "~".
    QString DBString() const;
    // The same three numbers.
    bool SameNumbers(const TCBApptSpan &Other) const;
    // After an edit: merges with the previous and next spans that touch it and have the same numbers.
    void JoinNeighbours();

private:
    int FSlotsInParallel;
    int FBookingHorizon;
    int FSlotLength;
};

// The spans of one day, sorted by start, never overlapping.
class TCBApptSpanList : public MinuteSpans::TSpanList
{
public:
    explicit TCBApptSpanList(TRQObject *Owner = nullptr) : TSpanList(Owner) {}
    TCBApptSpan *GetSpan(int Index) const override;
    // Cuts what [A, B) overlaps, inserts it and merges equal touching neighbours; A = B adds nothing.
    TCBApptSpan *AddSpan(int A, int B, int SlotsInParallel, int BookingHorizon, int SlotLength);
    // Appends a span as it comes (exception rows), without cutting or merging.
    TCBApptSpan *AppendSpan(int A, int B, int SlotsInParallel, int BookingHorizon, int SlotLength);
    // Cuts [A, B) out of the spans (A < B); a span cut in two keeps its numbers in both parts.
    void ClearRange(int A, int B);
    // Replaces the spans by copies of List's.
    void CopyFrom(const TCBApptSpanList &List);
    int IndexOfSpan(const TCBApptSpan *Span) const;
    // Removes and frees a span.
    void RemoveSpan(int Index) { RemoveAt(Index); }

protected:
    MinuteSpans::TMinuteSpan *CreateSpan(int Start, int End, TRQObject *Object) override;
    void CutSpans(int Start, int End) override;
};

// One weekday of a schedule.
class TCBApptDay : public TRQObject
{
public:
    explicit TCBApptDay(TRQObject *Owner = nullptr);
    ~TCBApptDay() override;
    QString ClassName() const override { return QStringLiteral("TCBApptDay"); }

    TCBApptSpanList &Spans() { return *FSpans; }
    const TCBApptSpanList &Spans() const { return *FSpans; }
    // The schedule owning the day, or null.
    TCBApptSchedule *Schedule() const;
    // The spans' texts joined by "~"; empty without spans.
    QString DBString() const;
    // Sum over the spans of slots in parallel times whole slots.
    int Capacity() const;
    // Copies the spans of another day.
    void Assign(const TRQObject &Source) override;
    // A weekday only marks itself saved.
    virtual void ReadFromDataSet(const IProviderDataSet &Row);

private:
    std::unique_ptr<TCBApptSpanList> FSpans;
};

// An exception date of a schedule: key name the stored date "yyyymmdd", display name the current date
// "yyyy-mm-dd".
class TCBApptXDay : public TCBApptDay
{
public:
    explicit TCBApptXDay(TRQObject *Owner = nullptr);
    // A new exception date of the schedule on Date.
    static TCBApptXDay *Create(TCBApptSchedule *Schedule, const QString &Description, TDateTime Date);
    QString ClassName() const override { return QStringLiteral("TCBApptXDay"); }

    TDateTime StoredDate() const { return FStoredDate; }
    TDateTime Date() const { return FDate; }
    QString Description() const { return FDescription; }
    // Moves the date; a new exception date whose spans were not touched takes the new weekday's spans.
    void SetDate(TDateTime Date);
    void SetDescription(const QString &Text);
    // Loading: both dates, key and display names.
    void SetLoadedDate(TDateTime Date);

    void Assign(const TRQObject &Source) override;
    QString GetCategory() const override { return QStringLiteral("Exception day"); }
    QString GetLogClassName() const override { return QStringLiteral("apptSchedule"); }
    QString GetLogName() const override;
    QString GetLogGuiDescription() const override;

private:
    TDateTime FStoredDate = 0;
    TDateTime FDate = 0;
    QString FDescription;
};

class TCBApptXDayList : public TRQObjectList
{
public:
    TCBApptXDayList();
    QString ClassName() const override { return QStringLiteral("TCBApptXDayList"); }
    TCBApptXDay *GetItem(int Index) const { return static_cast<TCBApptXDay *>(GetRQObject(Index)); }
    void SortByDate();
    // From the last entry back: the exception date whose current date is that day; -1.
    int IndexOfDate(TDateTime Date) const;
    // The earliest day from Date on that no exception date other than Skip holds.
    TDateTime FirstFreeDate(const TCBApptXDay *Skip, TDateTime Date);
};

// One booked appointment: a callback record with its start and duration.
class TCBAppt : public TRQObject
{
public:
    explicit TCBAppt(TCallRecord *Record = nullptr);
    ~TCBAppt() override;
    QString ClassName() const override { return QStringLiteral("TCBAppt"); }
    TDateTime Start() const { return FStart; }
    int Duration() const { return FDuration; }
    TCallRecord *Record() const { return FRecord; }

private:
    TDateTime FStart = DateTimeNotSet;
    int FDuration = 0;
    TCallRecord *FRecord; // owned
};

// The appointments of a schedule in start order.
class TCBApptList : public TRQObjectList
{
public:
    TCBApptList();
    ~TCBApptList() override;
    QString ClassName() const override { return QStringLiteral("TCBApptList"); }
    TCBAppt *GetItem(int Index) const { return static_cast<TCBAppt *>(GetRQObject(Index)); }
    void SortByStart();
    // The appointment starting exactly then, else the last one starting before; -1.
    int IndexOfTime(TDateTime DateTime) const;
    TDateTime RefreshTime() const { return FRefreshTime; }
    void SetRefreshTime(TDateTime Value) { FRefreshTime = Value; }

private:
    TDateTime FRefreshTime = DateTimeNotSet;
};

class TCBApptSchedule : public TRQObject
{
public:
    explicit TCBApptSchedule(TCBApptScheduleList *List = nullptr);
    ~TCBApptSchedule() override;
    QString ClassName() const override { return QStringLiteral("TCBApptSchedule"); }

    TCBApptScheduleList *List() const { return FList; }
    TCBApptDay *GetDay(int Index) const { return FDays.at(size_t(Index)).get(); }
    TCBApptXDayList &ExceptionDays() { return FXDays; }
    TCBApptList &Appointments() { return FAppts; }
    CBAppt::TSubAreaList &SubAreas() { return FSubAreas; }
    CBAppt::TSubAreaList &StoredSubAreas() { return FStoredSubAreas; }

    bool CancellingEnabled() const { return FCancellingEnabled; }
    bool RebookingEnabled() const { return FRebookingEnabled; }
    bool FreePrehandledSlots() const { return FFreePrehandledSlots; }
    // 0 to 5; -1 while the server's text is none of the table's (kept in ChangeOptionText).
    int ChangeOption() const { return FChangeOption; }
    QString ChangeOptionText() const;
    int CidOption() const { return FCidOption; }
    QString CidOptionText() const;
    QString Comment() const { return FComment; }
    TTask *Task() const { return FTask; }
    // Below 0 active, 0 to 1 stopped until further notice, else stopped until that date.
    TDateTime StopValue() const { return FStopValue; }

    void SetCancellingEnabled(bool Value);
    void SetRebookingEnabled(bool Value);
    void SetFreePrehandledSlots(bool Value);
    void SetChangeOption(int Value);
    void SetCidOption(int Value);
    void SetComment(const QString &Value);
    void SetTask(TTask *Value);
    void SetStopped(bool On);
    void SetStopDate(TDateTime Value);
    // "yyyymmdd" of the last stopped day when stopped until a date, else empty.
    QString StopDateText() const;
    bool PresentTime() const { return FChangeOption == CBAppt::ChangeOptionAllPresentTime; }

    void ReadFromDataSet(const IProviderDataSet &Row, TTaskList *Tasks);
    // Writes the schedule, its exception dates and sub areas; leaves its own status to the caller.
    void Save();
    void DelInDB() override;
    // The sub area becomes current (with Loaded also stored and saved, else new).
    void AddSubArea(TSubArea *SubArea, bool Loaded);
    bool IsValid() const;
    bool DaysChanged() const;
    // The exception date on that day, else the weekday.
    TCBApptDay *DayForDate(TDateTime Date);
    // The span in force at that moment (or the next one with SearchAhead, up to a week ahead).
    TCBApptSpan *FindBookableSpan(TDateTime DateTime, bool SearchAhead, bool &IsException, int &DaysAhead);
    // The search constraint of the schedule's appointments from yesterday's end on.
    QString AppointmentConstraint() const;
    // Refreshes the appointments; false (and an empty list) on failure.
    bool LoadAppointments();

    void SetSaved() override;
    void Assign(const TRQObject &Source) override;
    QString GetLogClassName() const override { return QStringLiteral("apptSchedule"); }
    // The seven day texts, Monday first.
    QStringList DayTexts() const;

private:
    void SaveSchedule();
    void SaveExceptionDays();
    void SaveSubAreas();

    TCBApptScheduleList *FList;
    std::array<std::unique_ptr<TCBApptDay>, 7> FDays;
    TCBApptXDayList FXDays;
    TCBApptList FAppts;
    CBAppt::TSubAreaList FSubAreas;
    CBAppt::TSubAreaList FStoredSubAreas;
    bool FCancellingEnabled = false;
    bool FRebookingEnabled = false;
    bool FFreePrehandledSlots = false;
    int FChangeOption = 0;
    QString FUnknownChangeOption;
    int FCidOption = 0;
    QString FUnknownCidOption;
    QString FComment;
    TTask *FTask = nullptr;
    TDateTime FStopValue = DateTimeNotSet;
};

// The schedules of one organisation area.
class TCBApptScheduleList : public TRQObjectList
{
public:
    TCBApptScheduleList();
    ~TCBApptScheduleList() override;
    QString ClassName() const override { return QStringLiteral("TCBApptScheduleList"); }
    TCBApptSchedule *GetItem(int Index) const { return static_cast<TCBApptSchedule *>(GetRQObject(Index)); }
    TOrgArea *Area() const { return FArea; }
    TTaskList *Tasks() const { return FTasks.get(); }
    TUdataList *UdataList();

    // Nothing for the current area; else drops the call-record list and loads the area.
    void SetOrgArea(TOrgArea *Area);
    void LoadAll();
    TCallRecordList *CallRecords();
    // The record fields the appointment list shows.
    TRQObjectList *AppointmentFields();
    TCBApptSchedule *FindSchedule(const QString &Name) const;

private:
    void ReadIntervals();
    void FreeSchedules();

    TOrgArea *FArea = nullptr;
    std::unique_ptr<TTaskList> FTasks;
    std::unique_ptr<TUdataList> FUdataList;
    std::unique_ptr<TCallRecordList> FCallRecords;
    std::unique_ptr<TRQObjectList> FAppointmentFields;
};
