// The opening hours of an organisation area's menu choices and entrances:
// each one's status (always open, by schedule, always closed), the open
// spans of each weekday, and exception dates with a comment and their own
// spans. Everything loads on first use from the application server's named
// requests and is written back through its late-bound methods.
#pragma once

#include "base/datetime.h"
#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QList>
#include <QString>
#include <QVector>

#include <array>
#include <memory>

class TCallFlowEntranceNameList;

namespace OpenHours {

enum TWeekDay { wdMonday, wdTuesday, wdWednesday, wdThursday, wdFriday, wdSaturday, wdSunday };
// "monday" ... "sunday".
QString WeekDayText(TWeekDay Day);
// The weekday of a text (case does not count); false for any other text.
bool WeekDayOfText(const QString &Text, TWeekDay &Day);

// The kind of item.
enum TItemKind : quint8 { ikMenu = 0, ikEntrance = 1 };
// The status of an item.
enum TItemStatus : quint8 { isOpen = 0, isSchedule = 1, isClosed = 2 };
QString StatusText(TItemStatus Status); // "open", "schedule", "closed"
// Exactly "open", "schedule", "closed"; any other text is closed.
TItemStatus StatusOfText(const QString &Text);

// One open span [Start, End) in minutes after midnight, 0 to 1440.
struct TIntPair
{
    qint32 Start = 0;
    qint32 End = 0;
};

// The open spans of one day in ascending order of start: opening keeps them disjoint and not touching,
// closing keeps them disjoint.
class TSpanList
{
public:
    int Count() const { return int(FSpans.size()); }
    TIntPair GetSpan(int Index) const { return FSpans.at(Index); }
    void Clear() { FSpans.clear(); }
    // The last span whose start is below Minute, -1.
    int IndexBefore(int Minute) const;
    void OpenInterval(int Start, int End);
    void CloseInterval(int Start, int End);

private:
    QList<TIntPair> FSpans;
};

class TOpenHourItem;
class TOpenHourXDay;

// The open spans of one weekday (key name the weekday text) or of one exception date (empty key).
class TOpenHourDay : public TRQObject
{
public:
    TOpenHourDay(const QString &DBName, TItemKind Kind, TRQObject *Owner);

    QString ClassName() const override { return QStringLiteral("TOpenHourDay"); }
    TItemKind Kind() const { return FKind; }
    const TSpanList &Spans() const { return FSpans; }
    // The starts of the spans stored on the server (the keys their deletion needs).
    const QVector<qint32> &StoredStarts() const { return FStoredStarts; }

    // Marks [StartTime, EndTime) open or closed (times of day; an end of 00:00 is the end of the day).
    // An end not after the start changes nothing. Loading: the start is a stored start and nothing is
    // marked; otherwise the day is changed and its owner told.
    void SetInterval(bool Open, bool Loading, TDateTime StartTime, TDateTime EndTime);
    // A stored span (minutes); nothing is marked.
    void AddLoadedSpan(int Start, int End);
    // No spans (the stored starts stay, so the next save deletes them); the day is changed.
    void ClearSpans();
    int EventCount() const { return 2 * FSpans.Count(); }
    // Even: the start of span Index / 2; odd: its end (minutes).
    int GetEvent(int Index) const;
    // True with the open span holding the time, else false with the closed gap around it (day fractions;
    // 1 is the end of the day).
    bool GetIntervalAt(TDateTime Time, TDateTime &From, TDateTime &To) const;

    // The span read stopped at a failure: a save raises instead of deleting only the spans read.
    bool ReadIncomplete() const { return FReadIncomplete; }
    void SetReadIncomplete(const QString &Reason);

    // Weekday storage: every call is made, the failures raised together (ERQException).
    void AddToDB() override;
    void DelInDB() override;
    // DelInDB then AddToDB in one transaction; afterwards the stored starts are the current ones.
    void ChangeInDB() override;
    // The current starts become the stored starts (after a successful save).
    void SettleStoredStarts();

    // The item whose hours these are (for an exception date through its date).
    TOpenHourItem *Item() const;

private:
    friend class TOpenHourXDay;
    void CheckComplete(const QString &Operation) const;
    TSpanList FSpans;
    QVector<qint32> FStoredStarts;
    TItemKind FKind;
    bool FReadIncomplete = false;
    QString FIncompleteReason;
};

// Marks the interval on the day as TOpenHourDay::SetInterval does.
void SetOpenHourInterval(TOpenHourDay *Day, bool Open, bool Loading, TDateTime StartTime, TDateTime EndTime);

class TOpenHourXDay : public TRQObject
{
public:
    // DateText "yyyymmdd". New; owner the item.
    TOpenHourXDay(const QString &DateText, const QString &Comment, TOpenHourItem *Item);
    static TOpenHourXDay *CreateForDate(TDateTime Date, const QString &Comment, TOpenHourItem *Item);
    ~TOpenHourXDay() override;

    QString ClassName() const override { return QStringLiteral("TOpenHourXDay"); }
    TOpenHourItem *Item() const { return FItem; }
    TDateTime Date() const { return FDate; }
    QString Comment() const { return FComment; }
    TItemKind Kind() const { return FKind; }
    // Only while new and when it differs; no change mark.
    void SetDate(TDateTime Date);
    void SetComment(const QString &Text);
    // Created on first use; a stored date's spans are read then.
    TOpenHourDay *GetHours();
    bool HoursLoaded() const { return bool(FHours); }

    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;
    // Deletes the stored spans and adds the current ones in one transaction.
    void SaveHoursToDB();

private:
    void LoadHoursFromDB();
    void Call(const QString &Method, const QVariantList &Args, const QStringList &Names,
              const QString &Operation, bool TwoIsOk);
    TOpenHourItem *FItem;
    TDateTime FDate = 0;
    QString FComment;
    TItemKind FKind;
    std::unique_ptr<TOpenHourDay> FHours;
};

class TOpenHours;

class TOpenHourItem : public TRQObject
{
public:
    // New; the seven days made (new).
    TOpenHourItem(TOpenHours *Hours, TItemKind Kind, const QString &StatusText, const QString &Key);
    ~TOpenHourItem() override;

    QString ClassName() const override { return QStringLiteral("TOpenHourItem"); }
    QString GetLogClassName() const override;
    TItemKind Kind() const { return FKind; }
    TItemStatus Status() const { return FStatus; }
    void SetStatus(TItemStatus Status);
    bool UsedInCallFlow() const { return FUsedInCallFlow; }
    void SetUsedInCallFlow(bool Value) { FUsedInCallFlow = Value; }
    // Entrances: whether some call flow uses the entrance ("used" when the question fails). Built with
    // the flow model (quor_flows).
    bool CheckCallFlowUse();

    // The weekday; the first call reads all seven.
    TOpenHourDay *GetDay(TWeekDay Day);
    bool DaysLoaded() const { return FDaysLoaded; }
    // The exception dates; the first call reads them.
    TRQObjectList *GetExceptionDates();
    bool ExceptionDatesLoaded() const { return bool(FXDays); }

    // Saves the weekdays, the exception dates and the status; log entries "Exception" and "Regular hours".
    void ChangeInDB() override;
    void AddToDB() override { ChangeInDB(); }
    bool SaveDays();
    void SaveStatusToDB();
    void SaveExceptionDates();

    // Provider and method names of the item's kind.
    QString KeyParam() const;
    QString Method(const char *MenuName, const char *EntranceName) const;

private:
    void LoadDaysFromDB();
    void LoadXDaysFromDB();
    TItemKind FKind;
    TItemStatus FStatus;
    bool FUsedInCallFlow = false;
    bool FDaysLoaded = false;
    std::array<std::unique_ptr<TOpenHourDay>, 7> FDays;
    std::unique_ptr<TRQObjectList> FXDays;
    QString FXDaysIncomplete;
};

class TOpenHours : public TRQObject
{
public:
    explicit TOpenHours(TRQObject *OrgArea);
    ~TOpenHours() override;

    QString ClassName() const override { return QStringLiteral("TOpenHours"); }
    TRQObjectList *GetMenuItems();
    TRQObjectList *GetEntranceItems();
    bool EntrancesLoaded() const { return bool(FEntrances); }
    // Another area frees both lists.
    void SetOrgArea(TRQObject *Value) override;

    void LoadItems(const QString &DataSetName, TItemKind Kind, TRQObjectList &List);
    // Built with the flow model (quor_flows).
    void MarkCallFlowUse(const TCallFlowEntranceNameList &EntranceNames);
    void SaveToDB(bool Reset) override;
    // The deleted exception dates of entrances a call flow uses are taken back and listed (the caller
    // frees the list, not the dates); null when the entrances were never read. Built with the flow model.
    std::unique_ptr<TRQObjectList> DeletedExceptionDatesInUse();

private:
    std::unique_ptr<TRQObjectList> FMenus;
    std::unique_ptr<TRQObjectList> FEntrances;
};

} // namespace OpenHours
