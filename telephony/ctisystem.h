// Server-based CTI: the switch types the server knows, the CTI engines, the
// switches (PBXs) and the CTI links that tie an engine to a switch, with the
// one object, TCTISystem, that reads all of them in one bundle and saves
// them in two transactions.
//
// Each end of a link (an engine or a switch, a TLinkedObj) holds the links
// that end at it and owns them; a link enters and leaves its ends' lists when
// an end is set, and leaves every list that holds it when it is freed.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class IBatchCall;
class IBatchCallList;
class TCTISystem;
class TCTLink;

// ---- Switch types ---------------------------------------------------------------------------------------

class TSwitchType : public TRQObject
{
public:
    TSwitchType();

    // Stores the key and sets the three flags from it (the known keys compared exactly).
    void SetDBName(const QString &Value) override;

    // Links to a switch of this type carry a primary and a standby address and port.
    bool HasLinkAddresses() const { return FHasLinkAddresses; }
    // A switch of this type can be the far end of a CTI link.
    bool Linkable() const { return FLinkable; }
    // The two addresses and ports of such a link are mandatory.
    bool NeedsAddresses() const { return FNeedsAddresses; }
    QString SwitchProtocol() const { return FSwitchProtocol; }
    void SetSwitchProtocol(const QString &Value) { FSwitchProtocol = Value; }

private:
    bool FHasLinkAddresses = false;
    bool FLinkable = true;
    bool FNeedsAddresses = false;
    QString FSwitchProtocol;
};

// The switch types, sorted by description; owns them.
class TSwitchTypeList : public TRQObjectList
{
public:
    // With Load: queues the read into Batch, or reads at once in a bundle of its own.
    explicit TSwitchTypeList(IBatchCallList *Batch = nullptr, bool Load = true);
    ~TSwitchTypeList() override;

    // Queues SwitchTypeGetAll2 into Batch, or runs it at once in a bundle of its own.
    void LoadFromDB(IBatchCallList *Batch = nullptr);
    TSwitchType *GetItem(int Index) const { return static_cast<TSwitchType *>(GetRQObject(Index)); }
    // The type with exactly that key; null.
    TSwitchType *FindKey(const QString &Key) const;

private:
    void Read(IBatchCall &Call);
};

// ---- Linked objects -------------------------------------------------------------------------------------

// An end of CTI links: an engine or a switch.
class TLinkedObj : public TRQObject
{
public:
    // Value, the id as decimal text, the name; created new.
    TLinkedObj(const QString &Value, int Id, const QString &Name);
    // Frees every link still ending here.
    ~TLinkedObj() override;

    // The links that end here, in the order they were added, keyed by link name.
    TRQObjectList &Links() { return FLinks; }
    const TRQObjectList &Links() const { return FLinks; }
    TCTLink *Link(int Index) const;

    // A new object becomes saved and frees its links; any other is marked deleted and its links, from
    // the last to the first, are freed when new and marked deleted otherwise.
    void SetDeleted() override;
    // One of the links has Obj as its engine or its switch.
    virtual bool IsLinkedTo(const TRQObject *Obj) const;

private:
    friend class TCTLink;
    TRQObjectList FLinks;
};

class TCTIEngine : public TLinkedObj
{
public:
    // Added to the system's engines (the system owns it).
    TCTIEngine(int Id, const QString &Name, const QString &ServerAddress, TCTISystem *System);
    ~TCTIEngine() override;

    // The node name, "node@engine".
    QString ServerAddress() const { return Value(); }
    bool IsActive() const { return FIsActive; }
    void SetIsActive(bool Value);
    TCTISystem *System() const { return FSystem; }

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

private:
    TCTISystem *FSystem;
    bool FIsActive = false;
};

class TCTSwitch : public TLinkedObj
{
public:
    // Added to the system's switches (the system owns it).
    TCTSwitch(int Id, TCTISystem *System, TSwitchType *Type, const QString &Name);
    // The type looked up by its key among the system's switch types (none when unknown).
    TCTSwitch(int Id, TCTISystem *System, const QString &TypeKey, const QString &Name);
    ~TCTSwitch() override;

    TSwitchType *SwitchType() const { return FSwitchType; }
    // Marks the switch changed and shows the type's description as the value.
    void SetSwitchType(TSwitchType *Value);
    // An extension location uses the switch (as the server read it).
    bool UsedByLocation() const { return FUsedByLocation; }
    QString PbxNetworkName() const { return FPbxNetworkName; }
    // Marks the switch changed when it differs; a non-empty name joins the system's names.
    void SetPbxNetworkName(const QString &Value);
    // The type is none or linkable and no link ends here.
    bool NeedsLink() const;
    TCTISystem *System() const { return FSystem; }

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;

private:
    friend class TCTSwitchList;
    void AddCall(IBatchCallList *Batch, const QString &Proc, bool WithId);

    TCTISystem *FSystem;
    TSwitchType *FSwitchType = nullptr;
    bool FUsedByLocation = false;
    QString FPbxNetworkName;
};

// A host text and a port.
struct TIPAddress
{
    QString Host;
    int Port = 0;
};
// Index 1 primary, 2 standby (the array's slots 0 and 1).
using THostPair = std::array<TIPAddress, 2>;

class TCTLink : public TRQObject
{
public:
    // Added to the system's links; its ends own it once set.
    TCTLink(int Id, TCTISystem *System, const QString &Name);
    // Leaves both ends' links and the system's links.
    ~TCTLink() override;

    TCTIEngine *Engine() const { return FEngine; }
    TCTSwitch *Switch() const { return FSwitch; }
    // Moves the link from the old end's links to the new end's; marks it changed.
    void SetEngine(TCTIEngine *Value);
    void SetSwitch(TCTSwitch *Value);
    // Leaves the end's links and clears the end.
    void DetachEngine();
    void DetachSwitch();

    // Index 1 primary, 2 standby.
    QString GetHost(int Index) const;
    void SetHost(int Index, const QString &Value);
    int GetPort(int Index) const;
    // A changed port also fills the other one while that is 0 or less.
    void SetPort(int Index, int Value);
    // The switch's type carries (needs) addresses.
    bool HasAddresses() const;
    bool NeedsAddresses() const;
    TCTISystem *System() const { return FSystem; }

    // 1 to 15 of 0-9, A-Z, _, a-z, not trimmed.
    static bool ValidGuiName(const QString &Name);
    static bool ValidGuiName(const QString &Name, QString &Err);
    static bool ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err);
    bool CheckGuiName(const QString &Name, QString &Err) const override { return ValidGuiName(Name, Err); }

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchDel(IBatchCallList *Batch) override;

private:
    TCTISystem *FSystem;
    TCTIEngine *FEngine = nullptr;
    TCTSwitch *FSwitch = nullptr;
    THostPair FHosts;
};

// ---- The lists of the system ----------------------------------------------------------------------------

// Unsorted lists that know their system and read their objects over the REST road. LoadFromDB queues
// the read into Batch, or runs it at once in a bundle of its own. A read runs only when its call
// succeeded and every column was found; a failed read leaves the list as it was (the failure logged).
class TCTIEngineList : public TRQObjectList
{
public:
    explicit TCTIEngineList(TCTISystem *System);
    TCTISystem *System() const { return FSystem; }
    TCTIEngine *GetItem(int Index) const { return static_cast<TCTIEngine *>(GetRQObject(Index)); }
    void LoadFromDB(IBatchCallList *Batch = nullptr);

private:
    void Read(IBatchCall &Call);
    TCTISystem *FSystem;
};

class TCTSwitchList : public TRQObjectList
{
public:
    explicit TCTSwitchList(TCTISystem *System);
    TCTISystem *System() const { return FSystem; }
    TCTSwitch *GetItem(int Index) const { return static_cast<TCTSwitch *>(GetRQObject(Index)); }
    void LoadFromDB(IBatchCallList *Batch = nullptr);

private:
    void Read(IBatchCall &Call);
    TCTISystem *FSystem;
};

class TCTLinkList : public TRQObjectList
{
public:
    explicit TCTLinkList(TCTISystem *System);
    TCTISystem *System() const { return FSystem; }
    TCTLink *GetItem(int Index) const { return static_cast<TCTLink *>(GetRQObject(Index)); }
    void LoadFromDB(IBatchCallList *Batch = nullptr);

private:
    void Read(IBatchCall &Call);
    TCTISystem *FSystem;
};

// ---- The system -----------------------------------------------------------------------------------------

class TCTISystem : public TRQObject
{
public:
    TCTISystem();
    // Frees the engines (with their links), the switches, the switch types, the links left and the names.
    ~TCTISystem() override;

    TCTLinkList &Links() { return FLinks; }
    TCTIEngineList &Engines() { return FEngines; }
    // Created and read on first use.
    TCTSwitchList &GetSwitches();
    TSwitchTypeList &GetSwitchTypes();
    // The distinct PBX network names of the switches, sorted; the switches read on first use.
    const QStringList &GetPbxNetworkNames();
    // A link whose switch's type carries addresses.
    bool HasAddressLinks() const;

    // The objects by id; null.
    TCTIEngine *FindEngine(int Id) const;
    TCTSwitch *FindSwitch(int Id) const;

    // Nothing when switch types, switches and names are there and Force is off; else every list
    // emptied (its objects freed) and engines, switch types, switches and links read in one bundle.
    void LoadAll(bool Force);
    // Engines and switches in one transaction, then the links whose two ends are set and not deleted
    // in a second one with the new ids; the removed objects freed; the system marked saved. A failed
    // transaction raises ERQDatabaseException and changes no status of its objects.
    void SaveToDB(bool Reset) override;
    using TRQObject::SaveToDB;

private:
    friend class TCTSwitch;
    friend class TCTSwitchList;
    void AddPbxNetworkName(const QString &Name);
    void ClearPbxNetworkNames();
    void FreeLinkedObjects(TRQObjectList &List);

    TCTLinkList FLinks;
    std::unique_ptr<TCTSwitchList> FSwitches;
    TCTIEngineList FEngines;
    std::unique_ptr<TSwitchTypeList> FSwitchTypes;
    std::unique_ptr<QStringList> FPbxNetworkNames;
};
