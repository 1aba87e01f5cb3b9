// Agent activities (presence types) of an organisation area with their limits and their names in the
// agent clients' languages, and the area's activity settings: the activity dialogue on pause, log-out
// without activity, the log-out default and the three pause limits. Read through named requests of the
// application server, written through its late-bound methods in one transaction.
#pragma once

#include "base/rqobjectlist.h"

#include <QString>

#include <functional>
#include <memory>

class TPresenceSettings;

// ---- Languages and localised names -------------------------------------------------------------------

// Key name langname, display name gui_description, value langcode.
class TLanguage : public TRQObject
{
public:
    TLanguage(const QString &Name = QString(), const QString &GuiName = QString(), const QString &Code = QString());
    QString ClassName() const override { return QStringLiteral("TLanguage"); }
};

class TLanguageList : public TRQObjectList
{
public:
    TLanguageList();
    ~TLanguageList() override;
    QString ClassName() const override { return QStringLiteral("TLanguageList"); }
    // Every client language, named in the client language ClientLangName (ALanguageGetProvider).
    [[nodiscard]] static TLanguageList *CreateFromDB(const QString &ClientLangName);
    TLanguage *GetItem(int Index) const { return static_cast<TLanguage *>(GetRQObject(Index)); }
    TLanguage *FindLanguage(const QString &Name) const;
    QString ClientLangName;
};

// The name of its owner in one language (the display name).
class TLocalisedName : public TRQObject
{
public:
    TLocalisedName() = default;
    TLanguage *Language() const { return FLanguage; }
    void SetLanguage(TLanguage *Language);
    // A stored name whose text is empty is marked deleted first.
    void SaveToDB(bool Reset) override;

private:
    TLanguage *FLanguage = nullptr;
};

// The names of one object, at most one per language; frees them with itself.
class TLocalisedNames : public TRQObjectList
{
public:
    using TItemFactory = std::function<TLocalisedName *()>;
    explicit TLocalisedNames(TRQObject *Owner, TItemFactory ItemClass = {});
    ~TLocalisedNames() override;
    TLocalisedName *GetItem(int Index) const { return static_cast<TLocalisedName *>(GetRQObject(Index)); }
    int IndexOfLanguage(const TLanguage *Language) const;
    TLocalisedName *NameOf(const TLanguage *Language) const;
    // The name in that language takes the text (empty too); without one a new name is made only for a
    // text that is not empty.
    void SetName(TLanguage *Language, const QString &Text);
    // On: the owner kept aside, the list and its names detached (loading marks nothing); off: back again.
    void SetLoading(bool On);

private:
    TItemFactory FItemClass;
    TRQObject *FKeptOwner = nullptr;
    bool FLoading = false;
};

// The localised name of an activity (APresenceTypeGuiDescAdd, Change, Del).
class TLocalisedPresence : public TLocalisedName
{
public:
    QString ClassName() const override { return QStringLiteral("TLocalisedPresence"); }
    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;
};

// ---- Activities ---------------------------------------------------------------------------------------

enum TDurationUnit { duNone, duMinute, duHour, duDay };
// "limited" / "unlimited"; a limit read is on exactly for "limited".
QString LimitText(bool Limited);
bool LimitOfText(const QString &Text);
// "", "minute", "hour", "day"; any other text gives duNone.
QString DurationUnitText(TDurationUnit Unit);
TDurationUnit DurationUnitIndex(const QString &Text);

class TPresenceType : public TRQObject
{
public:
    TPresenceType();
    ~TPresenceType() override;
    QString ClassName() const override { return QStringLiteral("TPresenceType"); }
    // A new activity with the defaults, key name "0".
    static TPresenceType *Create(const QString &Name, TPresenceSettings *Settings);

    TPresenceSettings *Settings() const;
    bool AllowedWhenQueue() const { return FAllowedWhenQueue; }
    bool AllowedWhenInquiry() const { return FAllowedWhenInquiry; }
    bool AllowedWhenPrivate() const { return FAllowedWhenPrivate; }
    bool AllowedWhenLogout() const { return FAllowedWhenLogout; }
    bool DurationLimited() const { return FDurationLimited; }
    TDurationUnit DurationUnit() const { return FDurationUnit; }
    int Duration() const { return FDuration; }
    bool PauseLimited() const { return FPauseLimited; }
    int PauseMax() const { return FPauseMax; }
    QString UcPresenceTypeId() const { return FUcPresenceTypeId; }
    bool DurationHard() const { return FDurationHard; }
    TDurationUnit EffectiveDurationUnit() const { return FDurationLimited ? FDurationUnit : duNone; }
    int EffectiveDuration() const { return FDurationLimited ? FDuration : 0; }
    int EffectivePauseMax() const { return FPauseLimited ? FPauseMax : 0; }
    bool IsLogoutActivity() const;

    void SetAllowedWhenQueue(bool Value);
    void SetAllowedWhenInquiry(bool Value);
    void SetAllowedWhenPrivate(bool Value);
    void SetAllowedWhenLogout(bool Value);
    // On with no unit gives minute.
    void SetDurationLimited(bool Value);
    // With no duration yet: 5 for minutes, 1 for hours and days.
    void SetDurationUnit(TDurationUnit Value);
    void SetDuration(int Value);
    void SetPauseLimited(bool Value);
    void SetPauseMax(int Value);
    void SetUcPresenceTypeId(const QString &Value);
    void SetDurationHard(bool Value);
    // Loading: the fields as the server has them, nothing marked.
    void Read(bool Queue, bool Inquiry, bool Private, bool Logout, bool DurationLimited, TDurationUnit Unit,
              int Duration, bool PauseLimited, int PauseMax, const QString &UcId, bool Hard);

    // Made on first use.
    TLocalisedNames &LocalisedNames();
    TLocalisedNames *LocalisedNamesIfAny() const { return FNames.get(); }
    void SaveLocalisedNames();

    void AddToDB() override;
    void ChangeInDB() override;
    void DelInDB() override;

private:
    QVariantList Pairs(bool ForChange) const;
    bool FAllowedWhenQueue = true;
    bool FAllowedWhenInquiry = true;
    bool FAllowedWhenPrivate = true;
    bool FAllowedWhenLogout = true;
    bool FDurationLimited = false;
    TDurationUnit FDurationUnit = duMinute;
    int FDuration = 5;
    bool FPauseLimited = false;
    int FPauseMax = 0;
    QString FUcPresenceTypeId;
    bool FDurationHard = false;
    std::unique_ptr<TLocalisedNames> FNames;
};

class TPresenceTypeList : public TRQObjectList
{
public:
    TPresenceTypeList();
    TPresenceType *GetItem(int Index) const { return static_cast<TPresenceType *>(GetRQObject(Index)); }
};

class TPresenceSettings : public TRQObject
{
public:
    // A copy of the area (key name the area's); Languages not owned (localised names only with them).
    TPresenceSettings(TRQObject *OrgArea, TLanguageList *Languages);
    ~TPresenceSettings() override;
    QString ClassName() const override { return QStringLiteral("TPresenceSettings"); }
    [[nodiscard]] static TPresenceSettings *CreateFromDB(TRQObject *OrgArea, TLanguageList *Languages);

    TPresenceTypeList &Types() { return FTypes; }
    TLanguageList *Languages() const { return FLanguages; }
    TPresenceType *FindType(const QString &Id) const;
    bool LogoutWithoutActivity() const { return FLogoutWithoutActivity; }
    TPresenceType *LogoutActivity() const { return FLogoutActivity; }
    bool PauseDialog() const { return FPauseDialog; }
    bool ManualPauseLimited() const { return FManualLimited; }
    int ManualPauseMax() const { return FManualLimited ? FManualMax : 0; }
    bool NoAnswerPauseLimited() const { return FNoAnswerLimited; }
    int NoAnswerPauseMax() const { return FNoAnswerLimited ? FNoAnswerMax : 0; }
    bool OtherPauseLimited() const { return FOtherLimited; }
    int OtherPauseMax() const { return FOtherLimited ? FOtherMax : 0; }

    void SetLogoutWithoutActivity(bool Value);
    void SetLogoutActivity(TPresenceType *Value);
    void SetPauseDialog(bool Value);
    void SetManualPauseLimited(bool Value);
    void SetManualPauseMax(int Value);
    void SetNoAnswerPauseLimited(bool Value);
    void SetNoAnswerPauseMax(int Value);
    void SetOtherPauseLimited(bool Value);
    void SetOtherPauseMax(int Value);

    // A stored activity is marked deleted, a new one freed; the log-out default is cleared first.
    void DeleteType(TPresenceType *Type);

    void TypesFromDB();
    void LoadLocalisedTypeNames();
    void SettingsFromDB();
    // One transaction; nothing in memory changes unless it commits.
    void ChangeInDB() override;
    void SaveSelfToDB();
    void SetSaved() override;

private:
    bool SetFlag(bool Value, bool &Field);
    bool SetInt(int Value, int &Field);
    TPresenceTypeList FTypes;
    TLanguageList *FLanguages;
    bool FLogoutWithoutActivity = true;
    TPresenceType *FLogoutActivity = nullptr;
    bool FPauseDialog = false;
    bool FManualLimited = false;
    int FManualMax = 0;
    bool FNoAnswerLimited = false;
    int FNoAnswerMax = 0;
    bool FOtherLimited = false;
    int FOtherMax = 0;
};
