// IVR schedules and template days with their exception dates, grouped by
// organisation area and loaded once per manager through the stored
// procedures of the REST road. A schedule says when a dialogue flow's switch
// object is open: a weekly pattern of open spans and exception dates, each of
// which takes the open spans of a template day.
#pragma once

#include "scheduleday.h"

#include "model/orgarea.h"
#include "model/xkqobject.h"

#include "base/batchcall.h"
#include "base/datetime.h"
#include "base/rqobjectlist.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <memory>
#include <vector>

class TScheduleManager;
class TSchedule;
class TTemplateDay;
class TExceptionDay;

// The access functions of schedules.
inline const QString ScheduleIvrFunction = QStringLiteral("scheduleIvr");
inline const QString ScheduleIvrGlobFunction = QStringLiteral("scheduleIvrGlob");

// The user's raw level (0 execute, 1 view, 2 modify, 3 own) of "scheduleIvr" (Which 0) or
// "scheduleIvrGlob" (Which 1); 0 when the user lacks it.
int AccessLevel(int Which);

// What schedules and template days share: area and sub areas, days, editability, saving.
class TScheduleBase : public TXKQObject
{
public:
    TScheduleBase(TScheduleManager *Manager, int Id, const QString &Name, TRQObject *Area);
    ~TScheduleBase() override;

    TScheduleManager *FManager = nullptr;
    // May be edited by the user: the object has an area, and the user sees one of its sub areas.
    bool FEditable = false;
    // The days hold the stored times.
    bool FTimesLoaded = false;

    // The area is "[None]" and there are no sub areas.
    bool IsGlobal() const;
    // 255 without area, 2 with sub areas, 1 for an organisation area, 0 for "[None]".
    int AreaKind() const;
    bool HasSubAreas() const;
    // The sub areas the object is restricted to (created on first use; empty: the whole area).
    TRQObjectList &GetSubAreas();
    // The sub areas as last loaded.
    TRQObjectList &LoadedSubAreas() { return FLoadedSubAreas; }
    int DayCount() const { return int(FDays.size()); }

    // Loads the times first when they are not loaded.
    virtual TScheduleDay *GetDay(int Index);
    virtual void LoadTimes() = 0;
    virtual void BatchUpdate(IBatchCallList *Batch) = 0;
    // RQSetSubAreas_2 when the object is not global and its sub areas differ from the loaded ones.
    virtual void BatchSetSubAreas(IBatchCallList *Batch);
    // 1 schedule, 2 template day.
    virtual int ObjectType() const = 0;
    virtual bool IsOpenAt(TDateTime DateTime) const = 0;

    // Each day's save, in day order.
    void BatchSaveDays(IBatchCallList *Batch);

    // Moves the object to its new area's group of the manager.
    void SetOrgArea(TRQObject *Value) override;
    QString GetLogClassName() const override;
    QString GetLogName() const override;
    QString GetLogGuiDescription() const override;

    void BatchMod(IBatchCallList *Batch) override;
    void BatchModDone(IBatchCall &Call) override;
    void SetSaved() override;
    // Whether every call of the batch for the object or its days failed none.
    bool AllOwnCallsSucceeded(const IBatchCallList &Batch) const;

    // Saving alone (SaveToDB, or BatchSaveToDB without a batch) also raises a failed follow-up of an
    // insert (the sub areas and days, for a schedule its exception dates); in a caller's batch the
    // caller takes it with TakeFollowUpFailure.
    using TXKQObject::SaveToDB;
    void SaveToDB(bool Reset) override;
    void BatchSaveToDB(IBatchCallList *Batch) override;
    std::exception_ptr TakeFollowUpFailure();

protected:
    friend class TScheduleManager;
    // The day without loading its times.
    TScheduleDay *Day(int Index) const;
    void AddDay(std::unique_ptr<TScheduleDay> Day);
    // The insert's completion: the returned id, no longer new (a later failure is sent again as a
    // change, never as a second insert), then one "v1/batch" of the sub areas and the days and
    // SaveAfterInsert. False when the insert or a follow-up failed (kept for TakeFollowUpFailure).
    bool StoreInserted(IBatchCall &Call, const QString &IdName);
    virtual void SaveAfterInsert() {}

private:
    std::exception_ptr FFollowUpFailure;
    std::vector<std::unique_ptr<TScheduleDay>> FDays;
    std::unique_ptr<TRQObjectList> FSubAreas;
    TRQObjectList FLoadedSubAreas;
};

// A dialogue-flow object that uses a schedule.
class TSimpleFlowObject : public TRQObject
{
public:
    TSimpleFlowObject(int FlowId, int ObjectId, const QString &Name);
    int FFlowId = 0;
    int FObjectId = 0;
};

// Sorted by display name, duplicates accepted, not owning.
class TScheduleList : public TXKQObjectList
{
public:
    TScheduleList();
    TSchedule *GetSchedule(int Index) const;
    void Sort() override { TRQObjectList::Sort(); }
};

class TTemplateDayList : public TXKQObjectList
{
public:
    TTemplateDayList();
    TTemplateDay *GetTemplate(int Index) const;
    void Sort() override { TRQObjectList::Sort(); }
};

class TSchedule : public TScheduleBase
{
public:
    // New, with its seven week days (saved).
    TSchedule(TScheduleManager *Manager, int Id, const QString &Name, TRQObject *Area);
    ~TSchedule() override;

    QString FDescription;
    // The loaded schedule_status was 1.
    bool FOpenNow = false;

    QString Description() const { return FDescription; }
    void SetDescription(const QString &Text);

    // 1 Monday .. 7 Sunday; null otherwise.
    ScheduleU::TWeekDay *GetWeekDay(int Number);
    // Nothing for a new schedule; otherwise the stored times again, and the schedule saved.
    void ReloadTimes();
    // RQGetScheduleOpeningTimes_2 into the week days.
    void LoadOpeningTimes();
    // The days' stored times, once (GetDay): emptied days and LoadOpeningTimes; nothing for a new one.
    void LoadTimes() override;

    // RQGetScheduleReferences_2, the list emptied and refilled on every call.
    TRQObjectList &GetReferences();
    // Loads the exception dates of all schedules once.
    TRQObjectList &GetExceptionDates();
    // The list as it is, without loading.
    TRQObjectList &ExceptionDates() { return FExceptionDates; }
    TExceptionDay *AddExceptionDate(TTemplateDay *TemplateDay, const QString &Description, TDateTime Date);
    // The first exception date shown as that date (short date format); null.
    TExceptionDay *FindExceptionDate(TDateTime Date) const;
    // Today, or the day after the latest exception date that lies today or later.
    TDateTime NextFreeDate() const;
    TTemplateDayList &GetUsableTemplateDays();
    // The list as last built.
    TTemplateDayList &UsableTemplateDays() { return FUsableTemplateDays; }
    void RemoveUsableTemplateDay(TTemplateDay *TemplateDay);
    // Deleted dates in a "v1/batch" of their own (only those whose delete succeeded are freed), then
    // the pending ones in one "v2/transaction". Raises ERQDatabaseException when a call failed.
    void SaveExceptionDates();

    int ObjectType() const override { return 1; }
    bool IsOpenAt(TDateTime DateTime) const override { return FOpenNow; }

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchUpdate(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    QString GetCategory() const override;
    void SetSaved() override;

protected:
    void SaveAfterInsert() override;

private:
    std::unique_ptr<TRQObjectList> FReferences;
    TTemplateDayList FUsableTemplateDays;
    TRQObjectList FExceptionDates;
};

class TTemplateDay : public TScheduleBase
{
public:
    TTemplateDay(TScheduleManager *Manager, int Id, const QString &Name, TRQObject *Area);
    // Detaches every exception date that points to it.
    ~TTemplateDay() override;

    // The exception dates that point to it (not owned).
    TRQObjectList FUsers;

    // Loads the times of all template days once.
    void LoadTimes() override;
    int ObjectType() const override { return 2; }
    // The day's state at the time of day of the value.
    bool IsOpenAt(TDateTime DateTime) const override;

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchUpdate(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchDelDone(IBatchCall &Call) override;
    QString GetCategory() const override;
};

class TExceptionDay : public TXKQObject
{
public:
    TExceptionDay(TTemplateDay *TemplateDay, TSchedule *Schedule, const QString &Description, TDateTime Date);
    // The date as "yyyy-mm-dd".
    TExceptionDay(TTemplateDay *TemplateDay, TSchedule *Schedule, const QString &Description,
                  const QString &IsoDate);
    ~TExceptionDay() override;

    TRQDateTime FDate;
    QString FDescription;
    TTemplateDay *FTemplateDay = nullptr;
    QString FTemplateDayKey;

    TDateTime Date() const { return FDate.Value(); }
    QString Description() const { return FDescription; }
    TTemplateDay *TemplateDay() const { return FTemplateDay; }
    TSchedule *Schedule() const;

    void SetTemplateDay(TTemplateDay *TemplateDay);
    void SetDate(TDateTime Date);
    void SetDescription(const QString &Text);
    // The template day forgets the date (it is freed, or deleted on the server).
    void Detach() { FTemplateDay = nullptr; }

    bool LogsChanges() const override { return false; }
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchModDone(IBatchCall &Call) override;

private:
    void Init(TTemplateDay *TemplateDay, TSchedule *Schedule, const QString &Description, TDateTime Date);
};

// The schedules and template days of one area ("[None]" too).
class TScheduleArea
{
public:
    explicit TScheduleArea(TRQObject *Area) : FArea(Area) {}
    TRQObject *FArea = nullptr;
    // Created on first use.
    TScheduleList &Schedules();
    TTemplateDayList &TemplateDays();
    bool HasSchedules() const { return bool(FSchedules); }
    bool HasTemplateDays() const { return bool(FTemplateDays); }
    // Nothing when already there.
    void Add(TScheduleBase *Object);
    void Remove(TScheduleBase *Object);

private:
    std::unique_ptr<TScheduleList> FSchedules;
    std::unique_ptr<TTemplateDayList> FTemplateDays;
};

// Owns its groups.
class TScheduleAreaList
{
public:
    // The group of the area by identity, from the end; created when missing. Null for a null area.
    TScheduleArea *GetArea(TRQObject *Area);
    // The same without creating.
    TScheduleArea *FindArea(TRQObject *Area) const;
    int Count() const { return int(FItems.size()); }

private:
    std::vector<std::unique_ptr<TScheduleArea>> FItems;
};

// Loads the schedules, template days, their times and the exception dates once each and owns them.
class TScheduleManager
{
public:
    enum TLoadState { lsNotLoaded = 0, lsLoading = 1, lsLoaded = 2 };

    // OwnerForm: the form that created the manager and frees it; null for the dialogue-flow model.
    explicit TScheduleManager(QObject *OwnerForm = nullptr);
    ~TScheduleManager();
    TScheduleManager(const TScheduleManager &) = delete;
    TScheduleManager &operator=(const TScheduleManager &) = delete;

    QPointer<QObject> FOwnerForm;
    // The user's raw levels of scheduleIvr and scheduleIvrGlob at creation.
    int FAccessLevel = 0;
    int FGlobalAccessLevel = 0;

    TScheduleList &GetSchedules();
    TTemplateDayList &GetTemplateDays();
    TScheduleList &SchedulesOfArea(TRQObject *Area);
    TTemplateDayList &TemplateDaysOfArea(TRQObject *Area);
    TScheduleAreaList &Areas() { return FAreas; }
    // The session's "[None]" area.
    TRQObject *NoneArea() const;

    void AddSchedule(TSchedule *Schedule);
    void AddTemplateDay(TTemplateDay *TemplateDay);
    void MoveToArea(TScheduleBase *Object, TRQObject *OldArea);
    void DropRemovedSchedules();
    void DropRemovedTemplateDays();

    void LoadSchedules();
    void LoadTemplateDays();
    void LoadExceptionDates();
    void LoadTemplateDayTimes();
    TLoadState SchedulesState() const { return FSchedulesState; }
    TLoadState TemplateDaysState() const { return FTemplateDaysState; }
    TLoadState TemplateDayTimesState() const { return FTemplateDayTimesState; }
    TLoadState ExceptionDatesState() const { return FExceptionDatesState; }

private:
    // The area of a loaded row and the sub area of that row (null when the user has none of them).
    TRQObject *RowArea(const QString &Name) const;
    TSubArea *RowSubArea(TRQObject *Area, const QString &Name) const;
    // Not editable when the user, limited to sub areas of the object's area, sees none of the object's.
    static void ApplyEditability(TScheduleBase *Object);

    TScheduleList FSchedules;
    TTemplateDayList FTemplateDays;
    TScheduleAreaList FAreas;
    TScheduleList FNoSchedules; // the empty answer for no area
    TTemplateDayList FNoTemplateDays;
    TLoadState FSchedulesState = lsNotLoaded;
    TLoadState FTemplateDaysState = lsNotLoaded;
    TLoadState FTemplateDayTimesState = lsNotLoaded;
    TLoadState FExceptionDatesState = lsNotLoaded;
};
