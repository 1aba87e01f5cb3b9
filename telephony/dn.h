// Extensions (directory numbers): the single extensions of the extension
// locations of an organisation area and the park and place-in-queue numbers of
// IVR groups. A TDnGroup lets an editor treat a run or list of numbers
// ("1147-1167", "1147+19", "1147,1150-1160,1242") as one row while the server
// only ever sees single extensions. Numbers are texts: leading zeros stay.
#pragma once

#include "location.h"

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>

#include <memory>

class IBatchCall;
class IBatchCallList;
class TLocation;
class TLocationList;
class TOrgArea;

// One extension: its id (dn_id, empty while not stored) as key name, its number as display name.
class TDn : public TRQObject
{
public:
    TDn() = default;
    // Created new.
    TDn(TOrgArea *Area, TLocation *Location, const QString &Number);

    TLocation *Location() const { return FLocation; }
    // Marks the extension changed when it differs.
    virtual void SetLocation(TLocation *Value);
    // The name the calls send: the location's, or the one the extension was read with when its location
    // is not among the list's.
    QString LocationName() const;
    void SetReadLocationName(const QString &Value) { FReadLocationName = Value; }
    // Also the location and the status.
    void Assign(const TRQObject &Template) override;

    // 0 to 17 digits, not trimmed.
    static bool ValidGuiName(const QString &Name);
    static bool ValidGuiName(const QString &Name, QString &Err);
    static bool ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err);
    bool CheckGuiName(const QString &Name, QString &Err) const override { return ValidGuiName(Name, Err); }
    static QString GuiNameChars();

    // AddDN for an extension location, AddIvrGroupDn for an IVR group, nothing for an IVR location.
    void BatchAdd(IBatchCallList *Batch) override;
    // ChangeDN and RemoveDN need the id: an extension saved without learning it sends neither.
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

private:
    TLocation *FLocation = nullptr;
    QString FReadLocationName;
};

// A set of extensions edited as one text. Items is null while the text holds at most one number: the group
// then stands for one extension itself.
class TDnGroup : public TDn
{
public:
    // The most extensions one text may expand to, and the longest number.
    static constexpr int MaxItems = 10000;
    static constexpr int MaxDigits = 17;

    TDnGroup() = default;
    TDnGroup(TOrgArea *Area, TLocation *Location, const QString &Text);
    ~TDnGroup() override;

    // Frees the items and expands the new text.
    void SetGuiName(const QString &Value) override;
    // When stale, the text is rebuilt from the items first (without a change mark).
    QString GetDisplayText() const override;
    TRQObjectList *Items() const { return FItems.get(); }
    bool TextStale() const { return FTextStale; }
    // The number of items (0 while the text holds at most one number).
    int Count();
    TDn *Item(int Index) const;
    // Takes the item out and hands it over.
    TDn *ExtractDn(int Index);
    // Adds an extension (the group follows its status when it is not saved); its index, the existing one
    // when it is in already, -1 for null.
    int AddDn(TDn *Dn);
    // The items' calls, or the group's own as one extension.
    void BatchSaveToDB(IBatchCallList *Batch) override;
    // After its items were saved: saved when all are saved, removed when all were removed.
    void FollowItems();
    void SetLocation(TLocation *Value) override;
    void SetDeleted() override;

    // The sequence syntax; a text that expands to no number or beyond the bounds is refused too.
    static bool ValidGuiName(const QString &Name);
    static bool ValidGuiName(const QString &Name, QString &Err);
    static bool ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err);
    bool CheckGuiName(const QString &Name, QString &Err) const override { return ValidGuiName(Name, Err); }

    // The numbers a text expands to (at most Limit of them; Overflow set when there were more), in
    // the order of CompareDnNumbers.
    static QStringList Expand(const QString &Text, int Limit, bool *Overflow = nullptr);

private:
    void ExpandText();
    QString RebuildText() const;

    std::unique_ptr<TRQObjectList> FItems;
    bool FTextStale = false;
};

// The extensions of one read, in the order read; owns them.
class TDnList : public TRQObjectList
{
public:
    // The kind from the first location of the list (0 without one).
    TDnList(TOrgArea *Area, IBatchCallList *Batch, TLocationList *Locations);
    // Kind 0 reads GetAllDns of the area, 2 GetAllIvrGroupDns, 1 nothing. With a batch the read is only
    // queued (the locations must be read by an earlier call of the same batch); else it runs at once.
    TDnList(TOrgArea *Area, IBatchCallList *Batch, TLocationList *Locations, TLocationType Type);
    ~TDnList() override;

    TOrgArea *OrgArea() const { return FOrgArea; }
    TLocationList *Locations() const { return FLocations; }
    TDn *GetItem(int Index) const { return static_cast<TDn *>(GetRQObject(Index)); }

private:
    void Read(IBatchCall &Call);

    TOrgArea *FOrgArea = nullptr;
    TLocationList *FLocations = nullptr;
};

// The sign of the difference of two numbers (both read as 64-bit integers); a text that is not a number
// compares the texts without regard to case.
int CompareDnNumbers(const QString &A, const QString &B);
int CompareDnNumbers(const TDn *A, const TDn *B);
// The number plus one, with at least as many digits: "0099" gives "0100", "99" gives "100".
QString NextDnNumber(const QString &Number);
// "low-high": the part before the first "-" (-1 when not a number) and after it; true when a "-" was found
// and High is not negative.
bool ParseDnRange(const QString &Text, qint64 &Low, qint64 &High);
// A non-negative number within a range text.
bool DnInRange(const QString &Number, const QString &Range);

// The entries of a list of extensions as single extensions: each group replaced where it stands by its items
// in their order (a group without items by a single copy), the group freed; the order of the rows is kept.
void UngroupDns(TRQObjectList &Dns);
// The unsaved extensions of the list, a group's items each on its own, in list order.
QList<TRQObject *> UnsavedDns(const TRQObjectList &Dns);
// How many calls one request of a save carries at most.
constexpr int DnSaveBundleSize = 1000;
// Saves the unsaved extensions in bundles ("v2/bundle") of at most BundleSize calls, one after the other:
// each call succeeds or fails alone, failures collected with their objects. Progress, when given, learns
// after each bundle how many of the calls have been sent.
void SaveDnsInBundles(const TRQObjectList &Dns, TSaveFailures *Failures, int BundleSize = DnSaveBundleSize,
                      const std::function<void(int Sent, int Total)> &Progress = {});
// Ungrouped first; then per location (in the order the locations first stand in the list), the extensions sorted by number
// and runs of the same state whose numbers follow each other (NextDnNumber) made one group, a copy of the
// run's first extension; a run of one stays a single extension.
void GroupDns(TRQObjectList &Dns);
