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

class IBatchCall;
class IBatchCallList;
class TCountry;
class TCountryList;
class TCTSwitch;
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
