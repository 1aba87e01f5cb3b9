// Locations where calls are handled: extension locations of an organisation
// area (a site with extensions, a switch, a country, number formats and
// dialling prefixes), IVR locations and IVR groups (IVR locations that share
// the capacity to park calls and place them in queue), which belong to no
// area. They are read and saved over the REST road (GetAllLocations2,
// AddLocation2, ChangeLocation2, RemoveLocation).
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>

#include <functional>
#include <memory>

class IBatchCall;
class IBatchCallList;
class TCountry;
class TCountryList;
class TCTSwitch;
class TCTSwitchList;
class TOrgArea;

// The kind of a location.
enum TLocationType : quint8 {
    ltExtension = 0, // "dn"
    ltIvr = 1,       // "ivr"
    ltIvrGroup = 2   // "ivr_group"
};

// The server's text of a kind ("dn", "ivr", "ivr_group").
QString LocationTypeText(TLocationType Type);
// The administration-log class name of a kind ("locationDns", "locationIVR", "ivrGroup"); the first
// two are also the access functions of the locations.
QString LocationLogClassName(TLocationType Type);

// How the server presents an extension number.
enum TDnFormat : quint8 { dfShortNumber = 0, dfNational = 1, dfInternational = 2 };
// How the server presents an external number.
enum TExternalNumberFormat : quint8 { enShortest = 0, enAlwaysNational = 1, enCanonical = 2 };

// Server texts ("short_number", ...) and the texts shown ("Short number", ...).
QString DnFormatText(quint8 Value);
QString DnFormatGuiText(quint8 Value);
QString ExternalNumberFormatText(quint8 Value);
QString ExternalNumberFormatGuiText(quint8 Value);
// A server text looked up exactly; an unknown text (also one differing in case) gives 0.
quint8 DnFormatFromText(const QString &Text);
quint8 ExternalNumberFormatFromText(const QString &Text);

// The ids and names of the locations of one kind, for a choice of locations. Its objects are plain
// TRQObjects: the id as key name, the name as display name, the list's area as their area. The list
// owns what it holds.
class TLocationBaseList : public TRQObjectList
{
public:
    // Queues GetAllLocations2 of the area (none: the empty area) and kind into Batch, or into a
    // bundle of its own executed at once. A failed read leaves the list empty (the failure is logged).
    TLocationBaseList(TOrgArea *Area, IBatchCallList *Batch, TLocationType Type);
    ~TLocationBaseList() override;

    TOrgArea *OrgArea() const { return FOrgArea; }
    TLocationType LocationType() const { return FLocationType; }
    // The location whose key name is the id's decimal text; null.
    TRQObject *FindById(int Id) const;

protected:
    // An empty list of that area and kind; nothing is read.
    TLocationBaseList(TOrgArea *Area, TLocationType Type);
    // The call that reads the locations, with Done as its completion.
    void QueueRead(IBatchCallList *Batch, const std::function<void(IBatchCall &)> &Done);

    TOrgArea *FOrgArea = nullptr;
    TLocationType FLocationType = ltExtension;

private:
    void ReadPlain(IBatchCall &Call);
};

// One location. The id (location_id) is the key name, sent as its integer; the name is the display name;
// an extension location has its organisation area, the other kinds none; the value is always empty.
class TLocation : public TRQObject
{
public:
    // Every field; Country starts null.
    TLocation(const QString &Id, bool AsNew, bool AlwaysAllowParkAndQueue, TLocationType Type, int MaxParkedIvrCalls,
              int MaxQueuedIvrCalls, const QString &SwitchCustomerId, const QString &AssocDnNumber,
              TLocation *IvrGroup, TCTSwitch *Switch, quint8 DnFormat, quint8 ExternalNumberFormat,
              const QString &PrefixDn, const QString &AreaCode, const QString &CountryName,
              const QString &StartupSequence, const QString &Comment, const QString &NoPrefixOut,
              const QString &Name, TOrgArea *Area);
    // The editor's new location: empty id, no limits (-1), formats 0, no switch, no group, empty texts.
    TLocation(TLocationType Type, TOrgArea *Area);

    QString AreaCode() const { return FAreaCode; }
    void SetAreaCode(const QString &Value) { SetStringField(Value, FAreaCode); }
    // Shown as "Switch domain".
    QString SwitchCustomerId() const { return FSwitchCustomerId; }
    void SetSwitchCustomerId(const QString &Value) { SetStringField(Value, FSwitchCustomerId); }
    QString Comment() const { return FComment; }
    void SetComment(const QString &Value) { SetStringField(Value, FComment); }
    TCountry *Country() const { return FCountry; }
    // Null is ignored; a country of another key stores the key and the object and marks the location
    // changed (one of the same key is only remembered).
    void SetCountry(TCountry *Value);
    QString CountryName() const { return FCountryName; }
    void SetCountryName(const QString &Value) { SetStringField(Value, FCountryName); }
    quint8 DnFormat() const { return FDnFormat; }
    void SetDnFormat(quint8 Value);
    // Shown as "Prefix DN".
    QString PrefixDn() const { return FPrefixDn; }
    void SetPrefixDn(const QString &Value) { SetStringField(Value, FPrefixDn); }
    QString StartupSequence() const { return FStartupSequence; }
    void SetStartupSequence(const QString &Value) { SetStringField(Value, FStartupSequence); }
    TLocation *IvrGroup() const { return FIvrGroup; }
    void SetIvrGroup(TLocation *Value) { SetObjectField(Value, FIvrGroup); }
    // Shown as "Association number".
    QString AssocDnNumber() const { return FAssocDnNumber; }
    void SetAssocDnNumber(const QString &Value) { SetStringField(Value, FAssocDnNumber); }
    TLocationType LocationType() const { return FLocationType; }
    void SetLocationType(TLocationType Value);
    // -1: no limit.
    int MaxParkedIvrCalls() const { return FMaxParkedIvrCalls; }
    void SetMaxParkedIvrCalls(int Value);
    int MaxQueuedIvrCalls() const { return FMaxQueuedIvrCalls; }
    void SetMaxQueuedIvrCalls(int Value);
    // Shown as "Prefix for call out".
    QString NoPrefixOut() const { return FNoPrefixOut; }
    void SetNoPrefixOut(const QString &Value) { SetStringField(Value, FNoPrefixOut); }
    TCTSwitch *Switch() const { return FSwitch; }
    void SetSwitch(TCTSwitch *Value) { SetObjectField(Value, FSwitch); }
    quint8 ExternalNumberFormat() const { return FExternalNumberFormat; }
    void SetExternalNumberFormat(quint8 Value);
    bool AlwaysAllowParkAndQueue() const { return FAlwaysAllowParkAndQueue; }
    void SetAlwaysAllowParkAndQueue(bool Value);
    // The name RemoveLocation sends: the one the location was read or last saved with.
    QString StoredName() const { return FStoredName; }

    // The values both saves send.
    int ConnectToIvrGroup() const;
    int IvrGroupId() const;
    int SwitchId() const;
    QString AreaCodeSent() const;

    void BatchAdd(IBatchCallList *Batch) override;
    // An administration-log entry (the ticket required when the switch domain is set), then saved.
    void BatchAddDone(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchModDone(IBatchCall &Call) override;
    // Result code 3 (already gone) counts as success.
    void BatchDel(IBatchCallList *Batch) override;
    QString GetLogClassName() const override { return LocationLogClassName(FLocationType); }

    // The id: 1 to 16 digits, not above 2147483647.
    static bool ValidDBName(const QString &Name);
    static bool ValidDBName(const QString &Name, QString &Err);
    static bool ValidDBName(const QString &Name, TSyntaxErrorInfo &Err);
    bool CheckDBName(const QString &Name, QString &Err) const override { return ValidDBName(Name, Err); }
    static QString DBNameChars();
    // The allowed characters of the numeric fields.
    static QString NumberChars();
    // Empty or digits only (the association number any length; a limit not above 2147483647; a prefix at
    // most 16 digits); a startup sequence empty or at most 16 of "#", "*", "0"-"9", "A"-"D". Counted in
    // the ANSI code page.
    static bool ValidAssocNumber(const QString &Text);
    static bool ValidMaxCalls(const QString &Text);
    static bool ValidPrefix(const QString &Text);
    static bool ValidStartupSequence(const QString &Text);

private:
    friend class TLocationList;
    QVariantList CommonParams() const;

    QString FAreaCode;
    QString FSwitchCustomerId;
    QString FComment;
    TCountry *FCountry = nullptr;
    QString FCountryName;
    quint8 FDnFormat = 0;
    QString FPrefixDn;
    QString FStartupSequence;
    TLocation *FIvrGroup = nullptr;
    QString FAssocDnNumber;
    TLocationType FLocationType = ltExtension;
    int FMaxParkedIvrCalls = -1;
    int FMaxQueuedIvrCalls = -1;
    QString FNoPrefixOut;
    TCTSwitch *FSwitch = nullptr;
    quint8 FExternalNumberFormat = 0;
    bool FAlwaysAllowParkAndQueue = false;
    QString FStoredName;
};

// The full locations of one kind; owns them. An extension or IVR location list has the IVR groups its
// locations refer to (an owned list of its own, read in the same batch before the list itself); switch
// ids are resolved in Switches and country keys in Countries (neither owned, either may be null).
class TLocationList : public TLocationBaseList
{
public:
    TLocationList(TOrgArea *Area, TCountryList *Countries, TLocationType Type, TCTSwitchList *Switches);
    // The same, then LoadFromDB(Batch).
    TLocationList(TOrgArea *Area, IBatchCallList *Batch, TCountryList *Countries, TLocationType Type,
                  TCTSwitchList *Switches);
    ~TLocationList() override;

    TLocationList *IvrGroups() const { return FIvrGroups.get(); }
    TCTSwitchList *Switches() const { return FSwitches; }
    TCountryList *Countries() const { return FCountries; }
    TLocation *GetItem(int Index) const { return static_cast<TLocation *>(GetRQObject(Index)); }

    // Frees the locations held; the IVR groups first (made and queued once, for extension and IVR
    // location lists), then GetAllLocations2 of the area and kind; into Batch, or a bundle of its own run
    // at once.
    void LoadFromDB(IBatchCallList *Batch = nullptr);

private:
    void OnLocationsLoaded(IBatchCall &Call);

    std::unique_ptr<TLocationList> FIvrGroups;
    TCTSwitchList *FSwitches = nullptr;
    TCountryList *FCountries = nullptr;
};
